// The members of every FFT family for one kernel set, as a table of entry
// points. Each kernel set is compiled in its own translation unit with its
// own instruction-set flags; callers reach its code only through its table,
// so no code of a wider set runs unless that set was chosen.
#pragma once

#include <cstdint>

#include "fft/Fft.h"

namespace dax {

using FftRealKernel = void (*)(const double* src, double* dst);
using FftRealScaledKernel = void (*)(const double* src, double* dst, double scale);
// A complex transform of n points over the spec's twiddle and bit-reversal
// tables, with a 64-byte aligned work buffer of 16 n bytes.
using FftComplexMidKernel = void (*)(const double* src, double* dst, int64_t n, const double* twiddles,
                                     const int32_t* bitRev, uint8_t* work);

struct FftKernelSetTable {
    const char* name;
    int32_t setId;  // 1 Sse2, 2 Ssse3, 3 Sse41, 4 Avx

    // The six entry operations, in dispatch-row order.
    FftStatus (*complexMulAdd)(const double* a, const double* b, double* dst, int32_t n);
    FftStatus (*realForward)(const double* src, double* dst, const FftSpec* spec, uint8_t* work);
    FftStatus (*realGetSizes)(int32_t order, int32_t flag, int32_t hint, int32_t* specSize,
                              int32_t* initSize, int32_t* workSize);
    FftStatus (*realInit)(FftSpec** spec, int32_t order, int32_t flag, int32_t hint,
                          uint8_t* specMem, uint8_t* initBuf);
    FftStatus (*realInverse)(const double* src, double* dst, const FftSpec* spec, uint8_t* work);
    FftStatus (*packedMultiply)(const double* a, const double* b, double* dst, int32_t n);

    // Products.
    FftStatus (*mulPackedInPlace)(const double* src, double* srcDst, int32_t n);
    void (*mulComplex)(const double* a, const double* b, double* dst, uint32_t n);
    void (*mulComplexInPlace)(const double* src, double* srcDst, uint32_t n);
    void (*complexMulAddKernel)(const double* a, const double* b, double* dst, int32_t n);
    // Single-precision accumulation (no operation of the engine calls it;
    // null in the Avx set).
    void (*complexMulAddKernelF32)(const float* a, const float* b, float* dst, int64_t n);

    // Vector and memory primitives.
    FftStatus (*scaleVector)(double* p, int32_t n, double factor);
    FftStatus (*zeroVector)(double* p, int32_t n);
    FftStatus (*zeroBytes)(uint8_t* p, int32_t n);
    FftStatus (*copyBytes)(const uint8_t* src, uint8_t* dst, int32_t n);
    void (*zeroBytesKernel)(uint8_t* p, int32_t n);
    void (*copyBytesKernel)(const uint8_t* src, uint8_t* dst, int32_t n);
    uint8_t* (*workAlloc)(int32_t n);
    void (*workFree)(uint8_t* p);

    // Direct real kernels, indexed by order 0 to 5.
    FftRealKernel realFwdKernels[6];
    FftRealScaledKernel realFwdScaledKernels[6];
    FftRealKernel realInvKernels[6];
    FftRealScaledKernel realInvScaledKernels[6];

    // Small complex kernels of 2^k points, indexed by k (0 to 5, Avx 0 to 6;
    // null beyond): interleaved complex values in natural order.
    FftRealKernel complexFwdKernels[7];
    FftRealScaledKernel complexFwdScaledKernels[7];
    FftRealKernel complexInvKernels[7];
    FftRealScaledKernel complexInvScaledKernels[7];

    // Mid-order complex transform and its pass plan (radix bits of each
    // pass, first pass first; returns the number of passes).
    FftComplexMidKernel complexMidFwd;
    FftComplexMidKernel complexMidInv;
    int32_t (*midPlan)(int32_t m, int32_t* radixBits);

    // Large-order complex transform and its building blocks.
    void (*complexLargeFwd)(const FftSpec* spec, const double* src, double* dst, int32_t m, uint8_t* work);
    void (*complexLargeInv)(const FftSpec* spec, const double* src, double* dst, int32_t m, uint8_t* work);
    // The transform's first step: dst[i] = src[rev_m(i)], directly or by
    // tiles through the work buffer, as the order and the set decide.
    void (*largeBitReverse)(const FftSpec* spec, const double* src, double* dst, int32_t m, uint8_t* work);
    // In place, n points from bit-reversed interleaved input to natural
    // order in the split layout; work (16 n bytes) only for blocks off the
    // vector alignment.
    void (*complexBlockFwd)(double* data, int64_t n, const double* twiddles, uint8_t* work);
    void (*complexBlockInv)(double* data, int64_t n, const double* twiddles, uint8_t* work);
    // One pass over t groups of radix x u split-layout values, in place.
    void (*radix4PassFwd)(double* block, double* other, int32_t u, int32_t t, const double* tw);
    void (*radix4PassInv)(double* block, double* other, int32_t u, int32_t t, const double* tw);
    void (*radix8PassFwd)(double* block, double* other, int32_t u, int32_t t, const double* tw);
    void (*radix8PassInv)(double* block, double* other, int32_t u, int32_t t, const double* tw);
    void (*bitRevPermuteInPlace)(double* data, int64_t count, const int32_t* table);
    void (*bitRevPermuteCopy)(const double* src, double* dst, int64_t count, const int32_t* table);
    void (*bitRevPermuteBlock)(double* buf, int32_t n, const int32_t* list);
    void (*gatherBlock)(const double* data, double* buf, int64_t stride, int32_t lines, int32_t count);
    void (*scatterBlock)(double* data, const double* buf, int64_t stride, int32_t lines, int32_t count,
                         int32_t convert);

    // Real split steps over m = N/2 complex values.
    void (*realSplitFwd)(double* data, int32_t m, const double* table);
    void (*realSplitInv)(const double* src, double* dst, int32_t m, const double* table);

    // Table builders; each returns the 64-aligned end of what it wrote.
    uint8_t* (*initSplitTableFwd)(int32_t order, const double* sine, int32_t sineOrder, uint8_t* dest);
    uint8_t* (*initSplitTableInv)(int32_t order, const double* sine, int32_t sineOrder, uint8_t* dest);
    uint8_t* (*initSineTable)(int32_t order, uint8_t* dest);
    uint8_t* (*initBitRevTable)(int32_t m, uint8_t* dest);
    uint8_t* (*initBitRevSwapTable)(int32_t a, uint8_t* dest);
    uint8_t* (*initBlockBitRevTable)(int32_t m, int32_t e, uint8_t* dest);
    uint8_t* (*initTwiddles)(int32_t m, const double* sine, int32_t sineOrder, uint8_t* dest);
    uint8_t* (*initLargeTwiddles)(FftSpec* spec, int32_t m, const double* sine, int32_t sineOrder,
                                  int32_t level, uint8_t* dest);
    void (*bitRevPermuteInPlaceF32)(float* data, int64_t count, const int32_t* swapList);

    // The set's order ranges and constants.
    int32_t directMaxOrder;
    int32_t smallMaxOrder;
    int32_t midMaxOrder;
    int32_t leafLimit;
    int32_t blockedSplitOrder;
    int32_t blockedBitRevM;
    int32_t blockEdgeBits;
    int32_t workFloor;
    int32_t groupWidth;
    int32_t levelRadixBits[33];  // by complex order m; 0 outside the large orders
    int32_t levelWorkBits[33];
};

extern const FftKernelSetTable fftKernelSetSse2;
extern const FftKernelSetTable fftKernelSetSsse3;
extern const FftKernelSetTable fftKernelSetSse41;
extern const FftKernelSetTable fftKernelSetAvx;

// The table behind a dispatch index (0 and 1 both Sse2).
const FftKernelSetTable& fftKernelSetByIndex(int32_t index);

// The stored quarter wave of a 1024-point circle: sin(2 pi k / 1024),
// k = 0 .. 256.
extern const double fftSineTable1024[257];

}  // namespace dax
