// Forward and inverse real transform drivers of one kernel set.
// Part of the kernel-set body: included inside the set's own namespace.

template <class V>
struct DirectKernelTables {
    static constexpr FftRealKernel fwd[6] = {
        fftRealCopy1<V>, fftRealFwdDirect<V, 2>, fftRealFwdDirect<V, 4>,
        fftRealFwdDirect<V, 8>, fftRealFwdDirect<V, 16>, fftRealFwdDirect<V, 32>,
    };
    static constexpr FftRealScaledKernel fwdScaled[6] = {
        fftRealCopy1Scaled<V>, fftRealFwdDirectScaled<V, 2>, fftRealFwdDirectScaled<V, 4>,
        fftRealFwdDirectScaled<V, 8>, fftRealFwdDirectScaled<V, 16>, fftRealFwdDirectScaled<V, 32>,
    };
    // One and two points are their own inverses: the same kernels.
    static constexpr FftRealKernel inv[6] = {
        fftRealCopy1<V>, fftRealFwdDirect<V, 2>, fftRealInvDirect<V, 4>,
        fftRealInvDirect<V, 8>, fftRealInvDirect<V, 16>, fftRealInvDirect<V, 32>,
    };
    static constexpr FftRealScaledKernel invScaled[6] = {
        fftRealCopy1Scaled<V>, fftRealFwdDirectScaled<V, 2>, fftRealInvDirectScaled<V, 4>,
        fftRealInvDirectScaled<V, 8>, fftRealInvDirectScaled<V, 16>, fftRealInvDirectScaled<V, 32>,
    };
};

// The checks shared by both directions, in their order. A spec built by
// another kernel set has other tables and thresholds, so it is refused like
// a spec that was never built.
template <class V>
FftStatus checkTransformArguments(const double* src, const double* dst, const FftSpec* spec) {
    if (!spec) return fftStatus::nullPointer;
    if (spec->tag != fftSpecTag || spec->builtBy != V::setId) return fftStatus::badSpec;
    if (!src || !dst) return fftStatus::nullPointer;
    return fftStatus::ok;
}

template <class V>
FftStatus fftRealForward(const double* src, double* dst, const FftSpec* spec, uint8_t* /*work*/) {
    if (const FftStatus status = checkTransformArguments<V>(src, dst, spec)) return status;
    const int32_t order = spec->order;
    if (order > V::directMaxOrder) {
        // These orders run through the complex transforms and split steps,
        // which this engine does not have yet: refuse rather than guess.
        return fftStatus::badOrder;
    }
    if (spec->scaleForward) {
        DirectKernelTables<V>::fwdScaled[order](src, dst, spec->scaleFactor);
    } else {
        DirectKernelTables<V>::fwd[order](src, dst);
    }
    return fftStatus::ok;
}

template <class V>
FftStatus fftRealInverse(const double* src, double* dst, const FftSpec* spec, uint8_t* /*work*/) {
    if (const FftStatus status = checkTransformArguments<V>(src, dst, spec)) return status;
    const int32_t order = spec->order;
    if (order > V::directMaxOrder) return fftStatus::badOrder;
    if (spec->scaleInverse) {
        DirectKernelTables<V>::invScaled[order](src, dst, spec->scaleFactor);
    } else {
        DirectKernelTables<V>::inv[order](src, dst);
    }
    return fftStatus::ok;
}

// ---- the set's table -----------------------------------------------------

template <class V>
constexpr FftKernelSetTable makeKernelSetTable() {
    FftKernelSetTable t{};
    t.name = V::name;
    t.setId = V::setId;
    t.complexMulAdd = fftComplexMulAdd<V>;
    t.realForward = fftRealForward<V>;
    t.realGetSizes = fftRealGetSizes<V>;
    t.realInit = fftRealInit<V>;
    t.realInverse = fftRealInverse<V>;
    t.packedMultiply = fftPackedMultiply<V>;
    t.mulPackedInPlace = fftMulPackedInPlace<V>;
    t.mulComplex = fftMulComplex<V>;
    t.mulComplexInPlace = fftMulComplexInPlace<V>;
    t.complexMulAddKernel = fftComplexMulAddKernel<V>;
    t.complexMulAddKernelF32 = V::avx ? nullptr : fftComplexMulAddKernelF32<V>;
    t.scaleVector = fftScaleVector<V>;
    t.zeroVector = fftZeroVector<V>;
    t.zeroBytes = fftZeroBytes<V>;
    t.copyBytes = fftCopyBytes<V>;
    if constexpr (V::avx) {
        t.zeroBytesKernel = fftZeroBytesKernelAvx<V>;
    } else {
        t.zeroBytesKernel = fftFillBytes<V>;
    }
    t.copyBytesKernel = fftCopyBytesKernel<V>;
    t.workAlloc = fftWorkAlloc<V>;
    t.workFree = fftWorkFree<V>;
    for (int i = 0; i < 6; ++i) {
        t.realFwdKernels[i] = DirectKernelTables<V>::fwd[i];
        t.realFwdScaledKernels[i] = DirectKernelTables<V>::fwdScaled[i];
        t.realInvKernels[i] = DirectKernelTables<V>::inv[i];
        t.realInvScaledKernels[i] = DirectKernelTables<V>::invScaled[i];
    }
    t.initSineTable = fftInitSineTable<V>;
    t.initBitRevTable = fftInitBitRevTable<V>;
    t.initBitRevSwapTable = fftInitBitRevSwapTable<V>;
    t.initBlockBitRevTable = fftInitBlockBitRevTable<V>;
    t.initTwiddles = fftInitTwiddles<V>;
    t.initLargeTwiddles = fftInitLargeTwiddles<V>;
    t.bitRevPermuteInPlaceF32 = fftBitRevPermuteInPlaceF32<V>;
    t.directMaxOrder = V::directMaxOrder;
    t.smallMaxOrder = V::smallMaxOrder;
    t.midMaxOrder = V::midMaxOrder;
    t.leafLimit = V::leafLimit;
    t.blockedSplitOrder = V::blockedSplitOrder;
    t.blockedBitRevM = V::blockedBitRevM;
    t.blockEdgeBits = V::blockEdgeBits;
    t.workFloor = V::workFloor;
    t.groupWidth = V::groupWidth;
    for (int m = 0; m <= 32; ++m) {
        t.levelRadixBits[m] = V::levelRadixBits(m);
        t.levelWorkBits[m] = V::levelWorkBits(m);
    }
    return t;
}
