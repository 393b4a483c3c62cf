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

    // Table builders; each returns the 64-aligned end of what it wrote.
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
