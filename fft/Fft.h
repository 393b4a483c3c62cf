// The real-FFT engine for 64-bit floats: entry operations, processor
// dispatch and the engine's own 64-byte aligned memory.
//
// Every caller goes through the six entry operations; each one jumps to the
// member of the kernel set chosen for the running processor. The engine keeps
// no state after start-up apart from the dispatch index and two caches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dax {

// The int32 result of every FFT operation: 0 success, negative errors,
// positive warnings (the operation did its work).
using FftStatus = int32_t;

namespace fftStatus {
inline constexpr FftStatus ok = 0;
inline constexpr FftStatus badLength = -6;
inline constexpr FftStatus nullPointer = -8;
inline constexpr FftStatus noMemory = -9;
inline constexpr FftStatus badOrder = -15;
inline constexpr FftStatus badScaleFlag = -16;
inline constexpr FftStatus badSpec = -17;
inline constexpr FftStatus warnVendorNotVerified = 20;
inline constexpr FftStatus warnCpuTypeUnknown = 21;
inline constexpr FftStatus warnCpuNotSupported = 36;
inline constexpr FftStatus warnCacheSizeUnknown = 37;
}  // namespace fftStatus

// Scale flag of the size query and set-up.
enum FftScaleFlag : int32_t {
    scaleForwardByN = 1,
    scaleInverseByN = 2,
    scaleBySqrtN = 4,
    scaleNone = 8,
};

// Bits of the processor feature mask.
namespace fftCpuFeature {
inline constexpr uint64_t mmx = 1ull << 0;
inline constexpr uint64_t sse = 1ull << 1;
inline constexpr uint64_t sse2 = 1ull << 2;
inline constexpr uint64_t sse3 = 1ull << 3;
inline constexpr uint64_t ssse3 = 1ull << 4;
inline constexpr uint64_t movbe = 1ull << 5;
inline constexpr uint64_t sse41 = 1ull << 6;
inline constexpr uint64_t sse42 = 1ull << 7;
inline constexpr uint64_t avx = 1ull << 8;
inline constexpr uint64_t avxOsSupport = 1ull << 9;
inline constexpr uint64_t aes = 1ull << 10;
inline constexpr uint64_t pclmul = 1ull << 11;
inline constexpr uint64_t family11Ext = 1ull << 12;
inline constexpr uint64_t rdrand = 1ull << 13;
inline constexpr uint64_t f16c = 1ull << 14;
inline constexpr uint64_t avx2 = 1ull << 15;
}  // namespace fftCpuFeature

// One CPUID query: EAX, EBX, ECX, EDX. On a request the first word is the
// leaf and the third the sub-leaf.
struct FftCpuInfo {
    uint32_t words[4];
};

// The request tag of fftQueryCpuFeatures: the eight bytes "getinfoa" read as
// a little-endian number.
inline constexpr uint64_t fftCpuInfoRequestTag = 0x616f666e69746567ull;

// The set-up record of one transform order, at a 64-byte boundary of the
// caller's spec memory and followed there by its tables. Read only once built.
struct FftSpec {
    int32_t tag;            // 9 when complete
    int32_t order;          // log2 N, 0 to 28
    int32_t scaleForward;   // 1 when forward results are multiplied by scaleFactor
    int32_t scaleInverse;   // 1 when inverse results are multiplied by scaleFactor
    double scaleFactor;     // 1/N, 1/sqrt(N) or 0
    int32_t hint;           // stored, never read
    int32_t workSize;       // work-buffer bytes a transform needs, 0 when none
    int32_t reserved;       // 0
    int32_t builtBy;        // the kernel set that built the spec (1 to 4)
    const int32_t* bitRevTable;
    const double* twiddleTable;
    const double* joinTable;       // always null
    const double* joinTableOuter;  // always null
    const double* splitTableForward;
    const double* splitTableInverse;
    uint8_t zero[24];
    const double* levelTwiddles[3];
};
static_assert(sizeof(FftSpec) == 136);
static_assert(offsetof(FftSpec, scaleFactor) == 16);
static_assert(offsetof(FftSpec, builtBy) == 36);
static_assert(offsetof(FftSpec, bitRevTable) == 40);
static_assert(offsetof(FftSpec, splitTableInverse) == 80);
static_assert(offsetof(FftSpec, levelTwiddles) == 112);

inline constexpr int32_t fftSpecTag = 9;

// Entry operations (each jumps to the member of the current kernel set).
FftStatus fftComplexMulAdd(const double* a, const double* b, double* dst, int32_t n);
FftStatus fftRealForward(const double* src, double* dst, const FftSpec* spec, uint8_t* work);
FftStatus fftRealGetSizes(int32_t order, int32_t flag, int32_t hint, int32_t* specSize,
                          int32_t* initSize, int32_t* workSize);
FftStatus fftRealInit(FftSpec** spec, int32_t order, int32_t flag, int32_t hint, uint8_t* specMem,
                      uint8_t* initBuf);
FftStatus fftRealInverse(const double* src, double* dst, const FftSpec* spec, uint8_t* work);
FftStatus fftPackedMultiply(const double* a, const double* b, double* dst, int32_t n);

// Processor operations.
FftStatus fftInitDispatch();
FftStatus fftSelectCpuVariant();
FftStatus fftSelectCpuType(int32_t type);
// Stores the feature mask in *mask; when info is given, fills it with one
// CPUID query: the one its words ask for when request is
// fftCpuInfoRequestTag, else leaf 1. The caller's *mask is never read.
FftStatus fftQueryCpuFeatures(uint64_t* mask, FftCpuInfo* info, uint64_t request = 0);
FftStatus fftMaxCacheSize(int32_t* size);

// The kernel set in use: 0 and 1 Sse2, 2 Ssse3, 3 Sse41, 4 Avx.
int32_t fftKernelSetIndex();
uint64_t fftEnabledFeatures();

// The engine's own memory: n usable bytes at a multiple of 64, or null.
void* fftAlignedAlloc(int32_t n);
void fftAlignedFree(void* p);

}  // namespace dax
