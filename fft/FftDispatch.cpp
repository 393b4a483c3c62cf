// The entry operations and the engine's aligned memory.
//
// An entry operation costs one load of the dispatch index and one indirect
// call; the member it reaches makes every check.
#include <cstdlib>
#include <cstring>

#include "fft/Fft.h"
#include "fft/FftKernelSet.h"

namespace dax {

namespace {

// Columns of the dispatch table: indices 0 and 1 are both the Sse2 set
// (1 for processors with SSE3, 0 for those without).
constinit const FftKernelSetTable* const dispatchColumns[5] = {
    &fftKernelSetSse2, &fftKernelSetSse2, &fftKernelSetSsse3, &fftKernelSetSse41, &fftKernelSetAvx,
};

// The engine's memory functions, bound at load and never changed.
using MallocFunction = void* (*)(size_t);
using FreeFunction = void (*)(void*);
constinit const MallocFunction engineMalloc = std::malloc;
constinit const FreeFunction engineFree = std::free;

const FftKernelSetTable& activeSet() {
    return *dispatchColumns[fftKernelSetIndex()];
}

}  // namespace

const FftKernelSetTable& fftKernelSetByIndex(int32_t index) {
    return *dispatchColumns[index];
}

FftStatus fftComplexMulAdd(const double* a, const double* b, double* dst, int32_t n) {
    return activeSet().complexMulAdd(a, b, dst, n);
}

FftStatus fftRealForward(const double* src, double* dst, const FftSpec* spec, uint8_t* work) {
    return activeSet().realForward(src, dst, spec, work);
}

FftStatus fftRealGetSizes(int32_t order, int32_t flag, int32_t hint, int32_t* specSize, int32_t* initSize,
                          int32_t* workSize) {
    return activeSet().realGetSizes(order, flag, hint, specSize, initSize, workSize);
}

FftStatus fftRealInit(FftSpec** spec, int32_t order, int32_t flag, int32_t hint, uint8_t* specMem,
                      uint8_t* initBuf) {
    return activeSet().realInit(spec, order, flag, hint, specMem, initBuf);
}

FftStatus fftRealInverse(const double* src, double* dst, const FftSpec* spec, uint8_t* work) {
    return activeSet().realInverse(src, dst, spec, work);
}

FftStatus fftPackedMultiply(const double* a, const double* b, double* dst, int32_t n) {
    return activeSet().packedMultiply(a, b, dst, n);
}

void* fftAlignedAlloc(int32_t n) {
    if (n < 1) return nullptr;
    // The size in size_t: the 72 bytes of slack cannot wrap it around.
    const size_t bytes = size_t(n) + 72;
    if (bytes < size_t(n)) return nullptr;
    uint8_t* raw = static_cast<uint8_t*>(engineMalloc(bytes));
    if (!raw) return nullptr;
    uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 71) & ~uintptr_t(63));
    std::memcpy(p - 8, &raw, sizeof raw);
    return p;
}

void fftAlignedFree(void* p) {
    if (!p) return;
    void* raw;
    std::memcpy(&raw, static_cast<uint8_t*>(p) - 8, sizeof raw);
    engineFree(raw);
}

}  // namespace dax
