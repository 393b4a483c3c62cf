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

// The work buffer of a transform above the direct kernels: the caller's,
// rounded up to 64 bytes, or one taken for this call (owned is then set).
template <class V>
FftStatus transformWork(const FftSpec* spec, uint8_t* given, uint8_t*& work, bool& owned) {
    work = nullptr, owned = false;
    if (spec->workSize <= 0) return fftStatus::ok;
    if (given) {
        work = alignUp64(given);
        return fftStatus::ok;
    }
    work = fftWorkAlloc<V>(spec->workSize);
    if (!work) return fftStatus::noMemory;
    owned = true;
    return fftStatus::ok;
}

template <class V>
FftStatus fftRealForward(const double* src, double* dst, const FftSpec* spec, uint8_t* givenWork) {
    if (const FftStatus status = checkTransformArguments<V>(src, dst, spec)) return status;
    const int32_t order = spec->order;
    const FftPath path = pathForOrder<V>(order);
    if (path == FftPath::direct) {
        if (spec->scaleForward) {
            DirectKernelTables<V>::fwdScaled[order](src, dst, spec->scaleFactor);
        } else {
            DirectKernelTables<V>::fwd[order](src, dst);
        }
        return fftStatus::ok;
    }
    uint8_t* work;
    bool owned;
    if (const FftStatus status = transformWork<V>(spec, givenWork, work, owned)) return status;
    const int32_t m = order - 1;
    const int64_t half = int64_t(1) << m;
    if (path == FftPath::small) {
        if (spec->scaleForward) {
            SmallKernelTables<V>::fwdScaled[m](src, dst, spec->scaleFactor);
        } else {
            SmallKernelTables<V>::fwd[m](src, dst);
        }
    } else if (path == FftPath::mid) {
        fftComplexMidFwd<V>(src, dst, half, spec->twiddleTable, spec->bitRevTable, work);
        if (spec->scaleForward) fftScaleVector<V>(dst, int32_t(2 * half), spec->scaleFactor);
    } else {
        // Scales its segments itself, once each.
        fftComplexLargeFwd<V>(spec, src, dst, m, work);
    }
    const double re = dst[0], im = dst[1];
    dst[0] = re + im;
    dst[1] = re - im;
    fftRealSplitFwd<V>(dst, int32_t(half), spec->splitTableForward);
    if (owned) fftWorkFree<V>(work);
    return fftStatus::ok;
}

template <class V>
FftStatus fftRealInverse(const double* src, double* dst, const FftSpec* spec, uint8_t* givenWork) {
    if (const FftStatus status = checkTransformArguments<V>(src, dst, spec)) return status;
    const int32_t order = spec->order;
    const FftPath path = pathForOrder<V>(order);
    if (path == FftPath::direct) {
        if (spec->scaleInverse) {
            DirectKernelTables<V>::invScaled[order](src, dst, spec->scaleFactor);
        } else {
            DirectKernelTables<V>::inv[order](src, dst);
        }
        return fftStatus::ok;
    }
    uint8_t* work;
    bool owned;
    if (const FftStatus status = transformWork<V>(spec, givenWork, work, owned)) return status;
    const int32_t m = order - 1;
    const int64_t half = int64_t(1) << m;
    // Bin 0 of the source is read before dst[0..1] is written, so src may
    // be dst; the split step reads only bins 1 .. half-1.
    const double r0 = src[0], rn = src[1];
    dst[0] = r0 + rn;
    dst[1] = r0 - rn;
    fftRealSplitInv<V>(src, dst, int32_t(half), spec->splitTableInverse);
    if (path == FftPath::small) {
        if (spec->scaleInverse) {
            SmallKernelTables<V>::invScaled[m](dst, dst, spec->scaleFactor);
        } else {
            SmallKernelTables<V>::inv[m](dst, dst);
        }
    } else if (path == FftPath::mid) {
        fftComplexMidInv<V>(dst, dst, half, spec->twiddleTable, spec->bitRevTable, work);
        if (spec->scaleInverse) fftScaleVector<V>(dst, int32_t(2 * half), spec->scaleFactor);
    } else {
        fftComplexLargeInv<V>(spec, dst, dst, m, work);
    }
    if (owned) fftWorkFree<V>(work);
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
    for (int i = 0; i < 7; ++i) {
        const bool present = i < SmallKernelTables<V>::count;
        t.complexFwdKernels[i] = present ? SmallKernelTables<V>::fwd[i] : nullptr;
        t.complexFwdScaledKernels[i] = present ? SmallKernelTables<V>::fwdScaled[i] : nullptr;
        t.complexInvKernels[i] = present ? SmallKernelTables<V>::inv[i] : nullptr;
        t.complexInvScaledKernels[i] = present ? SmallKernelTables<V>::invScaled[i] : nullptr;
    }
    t.complexMidFwd = fftComplexMidFwd<V>;
    t.complexMidInv = fftComplexMidInv<V>;
    t.midPlan = midPlan<V>;
    t.complexLargeFwd = fftComplexLargeFwd<V>;
    t.complexLargeInv = fftComplexLargeInv<V>;
    t.largeBitReverse = largeBitReverse<V>;
    t.complexBlockFwd = fftComplexBlockFwd<V>;
    t.complexBlockInv = fftComplexBlockInv<V>;
    t.radix4PassFwd = fftRadix4PassFwd<V>;
    t.radix4PassInv = fftRadix4PassInv<V>;
    t.radix8PassFwd = fftRadix8PassFwd<V>;
    t.radix8PassInv = fftRadix8PassInv<V>;
    t.bitRevPermuteInPlace = fftBitRevPermuteInPlace<V>;
    t.bitRevPermuteCopy = fftBitRevPermuteCopy<V>;
    t.bitRevPermuteBlock = fftBitRevPermuteBlock<V>;
    t.gatherBlock = fftGatherBlock<V>;
    t.scatterBlock = fftScatterBlock<V>;
    t.realSplitFwd = fftRealSplitFwd<V>;
    t.realSplitInv = fftRealSplitInv<V>;
    t.initSplitTableFwd = fftInitSplitTableFwd<V>;
    t.initSplitTableInv = fftInitSplitTableInv<V>;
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
