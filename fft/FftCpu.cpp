// Processor detection, kernel-set choice and the largest-cache-size query.
#include "fft/FftCpu.h"

#include <atomic>
#include <cpuid.h>

#include "fft/Fft.h"
#include "fft/FftKernelSet.h"

namespace dax {

namespace {

// Fills regs in the order EAX, EBX, ECX, EDX. The callers below rely on it: r[1] is EBX, r[2] ECX
// and r[3] EDX.
void hardwareCpuId(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]) {
    __cpuid_count(leaf, subLeaf, regs[0], regs[1], regs[2], regs[3]);
}

// The processor returns the 64-bit register split over EDX:EAX. The instruction faults unless the
// operating system has enabled it, so detectFeatures tests CPUID leaf 1, ECX bit 27 before it
// calls this.
uint64_t hardwareXgetbv(uint32_t index) {
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
    return (uint64_t(hi) << 32) | lo;
}

const FftCpuIdProvider hardwareProvider = {hardwareCpuId, hardwareXgetbv};
// Every CPUID and XGETBV query of this code goes through this pointer, so a substitute provider
// can describe a different processor. Only the address is stored: a provider must outlive its use
// here.
std::atomic<const FftCpuIdProvider*> activeProvider{&hardwareProvider};

// Each cache is one word, so a reader never sees a valid flag without its
// value. Concurrent first calls compute equal values; the first store wins.
constexpr uint64_t featureCacheValid = 1ull << 63;
// Zero means "not yet read". The flag in bit 63 cannot meet a feature, as those end at bit 15.
std::atomic<uint64_t> featureCache{0};

// Cache-size state: status in the high half, size in the low half; the
// status 1 means "not yet asked".
constexpr uint64_t packCacheState(int32_t status, int32_t size) {
    // The cast of size to uint32_t keeps a sign from spreading into the status half. For example,
    // status 36 with size 0 packs to 0x2400000000.
    return (uint64_t(uint32_t(status)) << 32) | uint32_t(size);
}
// computeCacheState answers with status 0, 36 or 37, so no real result can be mistaken for this
// mark.
constexpr uint64_t cacheStateUnasked = packCacheState(1, 0);
std::atomic<uint64_t> cacheSizeState{cacheStateUnasked};

// Until a selection runs, the baseline holds: set 0 with mmx, sse and sse2.
std::atomic<int32_t> kernelSetIndex{0};
std::atomic<uint64_t> enabledFeatures{fftCpuFeature::mmx | fftCpuFeature::sse | fftCpuFeature::sse2};

bool bit(uint32_t word, int n) {
    return (word >> n) & 1u;
}

uint64_t detectFeatures() {
    uint32_t r0[4], r1[4];
    fftCpuId(0, 0, r0);
    fftCpuId(1, 0, r1);
    const uint32_t edx = r1[3], ecx = r1[2];
    uint64_t mask = 0;
    auto set = [&mask](uint64_t f, bool on) {
        if (on) mask |= f;
    };
    using namespace fftCpuFeature;
    set(mmx, bit(edx, 23));
    set(sse, bit(edx, 25));
    set(sse2, bit(edx, 26));
    set(sse3, bit(ecx, 0));
    set(ssse3, bit(ecx, 9));
    set(movbe, bit(ecx, 22));
    set(sse41, bit(ecx, 19));
    set(sse42, bit(ecx, 20));
    set(avx, bit(ecx, 28));
    // Bit 27 says XGETBV may be executed, bit 28 that the processor has AVX. Bits 1 and 2 of XCR0
    // (mask 6) must both be set: the system then saves the SSE and the AVX registers on a context
    // switch. avx alone therefore does not mean AVX is usable.
    if (bit(ecx, 27) && bit(ecx, 28)) {
        const uint64_t xcr0 = activeProvider.load()->xgetbv(0);
        set(avxOsSupport, (xcr0 & 6) == 6);
    }
    set(aes, bit(ecx, 25));
    set(pclmul, bit(ecx, 1));
    // Bits 8 to 11 of EAX are the base family; the extra leaf is asked only when it is 11.
    if (((r1[0] >> 8) & 15) == 11) {
        uint32_t rx[4];
        fftCpuId(0x20000001, 0, rx);
        set(family11Ext, bit(rx[3], 1));
    }
    set(rdrand, bit(ecx, 30));
    set(f16c, bit(ecx, 29));
    // The avx2 bit promises more than its name: FMA (leaf 1, ECX bit 12) and, from leaf 7 EBX,
    // AVX2 (5), BMI1 (3) and BMI2 (8). The highest leaf is tested first because a query beyond it
    // does not give leaf 7 data.
    if (bit(ecx, 12) && r0[0] >= 7) {
        uint32_t r7[4];
        fftCpuId(7, 0, r7);
        set(avx2, bit(r7[1], 5) && bit(r7[1], 3) && bit(r7[1], 8));
    }
    return mask;
}

uint64_t cachedFeatures() {
    uint64_t word = featureCache.load(std::memory_order_acquire);
    if (word & featureCacheValid) return word & ~featureCacheValid;
    const uint64_t mask = detectFeatures();
    uint64_t expected = word;
    // When another thread stored first, the exchange fails and leaves that thread's word in
    // expected. It is returned without the flag, so the caller agrees with what is cached, even if
    // that is a mask forced meanwhile by fftSelectCpuType.
    if (featureCache.compare_exchange_strong(expected, mask | featureCacheValid,
                                             std::memory_order_acq_rel)) {
        return mask;
    }
    return expected & ~featureCacheValid;
}

// Collects the leaf-2 descriptor bytes; false when the leaf does not report
// AL = 1. Registers with bit 31 set carry no descriptors; the low byte of
// EAX is the repeat count, not a descriptor.
bool leaf2Descriptors(uint8_t bytes[16], int& count) {
    uint32_t r[4];
    fftCpuId(2, 0, r);
    count = 0;
    if ((r[0] & 0xff) != 1) return false;
    for (int reg = 0; reg < 4; ++reg) {
        if (r[reg] & 0x80000000u) continue;
        for (int b = reg == 0 ? 1 : 0; b < 4; ++b) {
            const uint8_t d = uint8_t(r[reg] >> (8 * b));
            // Zero bytes are empty slots. At most 3 + 4 + 4 + 4 = 15 descriptors arrive, which
            // fits the 16 bytes.
            if (d) bytes[count++] = d;
        }
    }
    return true;
}

bool hasDescriptor(const uint8_t* bytes, int count, uint32_t descriptor) {
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == descriptor) return true;
    }
    return false;
}

// Chooses the source by the highest leaf: below 2, or another vendor, gives a warning; 2 or 3 uses
// the descriptor table; from 4 on the cache geometry is read directly. Both warnings carry size 0.
uint64_t computeCacheState() {
    uint32_t r0[4];
    fftCpuId(0, 0, r0);
    if (r0[0] < 2 || !fftCpuVendorIsIntel()) return packCacheState(fftStatus::warnCpuNotSupported, 0);
    if (r0[0] < 4) {
        uint8_t bytes[16];
        int count;
        if (leaf2Descriptors(bytes, count)) {
            // The table runs from large to small, so the first row the processor reports is its
            // largest listed cache, whatever the order of the descriptor bytes.
            for (const FftCacheDescriptor* row = fftCacheDescriptorTable; row->descriptor; ++row) {
                if (hasDescriptor(bytes, count, row->descriptor)) return packCacheState(0, row->size);
            }
        }
        return packCacheState(fftStatus::warnCacheSizeUnknown, 0);
    }
    int64_t largest = 0;
    // Each sub-leaf describes one cache, and type 0 ends the list. The bound of 32 ends the loop
    // even if a provider never reports type 0. Type 2, an instruction cache, is passed over.
    for (uint32_t sub = 0; sub < 32; ++sub) {
        uint32_t r[4];
        fftCpuId(4, sub, r);
        const uint32_t type = r[0] & 31;
        if (type == 0) break;
        if (type == 2) continue;
        // Each field holds its value minus one. Fields of 15 ways, 0 partitions, 63 line bytes and
        // 8191 sets give 16 * 1 * 64 * 8192 = 8388608 bytes. The product is 64-bit so that a size
        // such as 4 GiB reaches the range check below unwrapped.
        const int64_t ways = (r[1] >> 22) + 1;
        const int64_t partitions = ((r[1] >> 12) & 0x3ff) + 1;
        const int64_t line = (r[1] & 0xfff) + 1;
        const int64_t sets = int64_t(r[2]) + 1;
        const int64_t size = ways * partitions * line * sets;
        if (size > largest) largest = size;
    }
    // A size beyond the int32 answer cannot be reported; treat it as unknown.
    if (largest == 0 || largest > INT32_MAX) return packCacheState(fftStatus::warnCacheSizeUnknown, 0);
    return packCacheState(0, int32_t(largest));
}

}  // namespace

// Null restores the hardware provider. The caches are cleared because they hold the previous
// provider's answers, but the kernel set stays as it was until a selection runs again.
void fftSetCpuIdProvider(const FftCpuIdProvider* provider) {
    activeProvider.store(provider ? provider : &hardwareProvider);
    fftResetCpuCaches();
}

void fftResetCpuCaches() {
    featureCache.store(0);
    cacheSizeState.store(cacheStateUnasked);
}

void fftCpuId(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]) {
    activeProvider.load()->cpuid(leaf, subLeaf, regs);
}

bool fftCpuVendorIsIntel() {
    uint32_t r[4];
    fftCpuId(0, 0, r);
    // "GenuineIntel" in EBX, EDX, ECX.
    return r[1] == 0x756e6547u && r[3] == 0x49656e69u && r[2] == 0x6c65746eu;
}

// Returns bytes, or -1 for another vendor or when no listed descriptor is found. It reads leaf 2
// even where leaf 4 exists, so its answer can differ from fftMaxCacheSize. With perCore the size
// is divided by the core count from leaf 4, EAX bits 26 to 31 plus one.
int64_t fftKernelCacheSize(bool perCore) {
    if (!fftCpuVendorIsIntel()) return -1;
    int64_t cores = 1;
    if (perCore) {
        uint32_t r0[4];
        fftCpuId(0, 0, r0);
        if (r0[0] >= 4) {
            uint32_t r4[4];
            fftCpuId(4, 0, r4);
            cores = int64_t(r4[0] >> 26) + 1;
        }
    }
    uint8_t bytes[16];
    int count;
    if (!leaf2Descriptors(bytes, count)) return -1;
    for (const FftCacheDescriptorCode* row = fftCacheDescriptorCodes; row->descriptor; ++row) {
        if (hasDescriptor(bytes, count, row->descriptor)) {
            // The high digit is multiplied by two to the power of the low digit plus 18: code 0x34
            // gives 3 << 22 = 12582912, the size the other table lists for the same descriptor
            // 0xEA.
            const int64_t size = int64_t(row->sizeCode >> 4) << ((row->sizeCode & 15) + 18);
            return size / cores;
        }
    }
    return -1;
}

FftStatus fftQueryCpuFeatures(uint64_t* mask, FftCpuInfo* info, uint64_t request) {
    const uint64_t features = cachedFeatures();
    // A null mask fails before info is touched, though the features have been detected and cached
    // by then.
    if (!mask) return fftStatus::nullPointer;
    *mask = features;
    // These words come from a fresh CPUID query, so a set forced by fftSelectCpuType changes *mask
    // but not them.
    if (info) {
        uint32_t r[4];
        if (request == fftCpuInfoRequestTag) {
            fftCpuId(info->words[0], info->words[2], r);
        } else {
            fftCpuId(1, 0, r);
        }
        for (int i = 0; i < 4; ++i) info->words[i] = r[i];
    }
    return fftStatus::ok;
}

// The size is written along with a warning too, and is then 0. The result is computed once and
// kept until fftResetCpuCaches.
FftStatus fftMaxCacheSize(int32_t* size) {
    if (!size) return fftStatus::nullPointer;
    uint64_t state = cacheSizeState.load(std::memory_order_acquire);
    if (state == cacheStateUnasked) {
        const uint64_t computed = computeCacheState();
        uint64_t expected = cacheStateUnasked;
        state = cacheSizeState.compare_exchange_strong(expected, computed, std::memory_order_acq_rel)
                    ? computed
                    : expected;
    }
    *size = int32_t(uint32_t(state));
    return int32_t(uint32_t(state >> 32));
}

// Takes the best set the cached mask allows. After fftSelectCpuType that is the forced mask;
// fftInitDispatch clears it first.
FftStatus fftSelectCpuVariant() {
    uint64_t mask = 0;
    fftQueryCpuFeatures(&mask, nullptr);
    using namespace fftCpuFeature;
    int32_t index;
    uint64_t enabled;
    FftStatus status = fftStatus::ok;
    if ((mask & avx) && (mask & avxOsSupport)) {
        index = 4;
        // 0x6FDF drops movbe, family11Ext and avx2 from the enabled features.
        enabled = mask & 0x6FDF;
    } else if (mask & sse41) {
        index = 3;
        // 0xCDF also drops both AVX bits: a processor with AVX but no system support lands here
        // and must not report AVX as enabled.
        enabled = mask & 0xCDF;
    } else if (mask & ssse3) {
        index = 2;
        enabled = mask & 0x1F;
    } else if (mask & sse3) {
        index = 1;
        enabled = mask & 0xF;
    } else {
        index = 0;
        enabled = mask & 0x7;
        status = fftStatus::warnCpuNotSupported;
    }
    kernelSetIndex.store(index, std::memory_order_release);
    enabledFeatures.store(enabled, std::memory_order_release);
    // The set is already stored, so another vendor's processor still gets one matching its
    // features. This warning replaces warnCpuNotSupported when both apply.
    if (!fftCpuVendorIsIntel()) return fftStatus::warnVendorNotVerified;
    return status;
}

FftStatus fftInitDispatch() {
    // A forced set leaves its own mask in the feature cache; the automatic
    // choice must follow the processor, so it is read again.
    featureCache.store(0, std::memory_order_release);
    return fftSelectCpuVariant();
}

// Forces a set by type number without asking the processor: the caller must know that it can run
// that set. Type -1 returns to the automatic choice.
FftStatus fftSelectCpuType(int32_t type) {
    int32_t index = -1;
    uint64_t enabled = 0;
    switch (type) {
    case -1:
        return fftInitDispatch();
    case 0: case 32: case 66:
        index = 1, enabled = 0xF;
        break;
    case 33: case 34: case 36: case 67:
        index = 2, enabled = 0x1F;
        break;
    case 35: case 68:
        index = 3, enabled = 0x5F;
        break;
    case 37: case 69:
        index = 3, enabled = 0xDF;
        break;
    case 38: case 71:
        index = 3, enabled = 0xCDF;
        break;
    case 70: case 73: case 74:
        index = 4, enabled = 0xFDF;
        break;
    // Known types without a set: the selection stays and a warning is returned, yet the feature
    // cache is still overwritten below. An unknown type returns earlier and changes nothing.
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 64: case 65: case 96:
        break;
    default:
        return fftStatus::warnCpuTypeUnknown;
    }
    if (index >= 0) {
        kernelSetIndex.store(index, std::memory_order_release);
        enabledFeatures.store(enabled, std::memory_order_release);
    }
    // Later queries report the enabled set instead of the detected one.
    featureCache.store(enabledFeatures.load() | featureCacheValid, std::memory_order_release);
    return index >= 0 ? fftStatus::ok : fftStatus::warnCpuNotSupported;
}

// Unlike fftSelectCpuType it leaves the feature cache alone, so queries keep their mask and a
// later selection replaces the forced set. The index is not range-checked.
void fftForceKernelSetIndex(int32_t index, uint64_t enabled) {
    kernelSetIndex.store(index, std::memory_order_release);
    enabledFeatures.store(enabled, std::memory_order_release);
}

int32_t fftKernelSetIndex() {
    return kernelSetIndex.load(std::memory_order_relaxed);
}

uint64_t fftEnabledFeatures() {
    return enabledFeatures.load(std::memory_order_relaxed);
}

// Sizes must stay in descending order, since the search stops at the first match, and the zero row
// must stay last, since it ends the loop.
const FftCacheDescriptor fftCacheDescriptorTable[56] = {
    {0xEC, 25165824}, {0xEB, 18874368}, {0x4D, 16777216}, {0xEA, 12582912}, {0x4C, 12582912},
    {0xE4, 8388608},  {0xDE, 8388608},  {0x4B, 8388608},  {0x47, 8388608},  {0x4E, 6291456},
    {0x4A, 6291456},  {0xE3, 4194304},  {0xDD, 4194304},  {0xD8, 4194304},  {0x49, 4194304},
    {0x29, 4194304},  {0x46, 4194304},  {0x48, 3145728},  {0xE2, 2097152},  {0xDC, 2097152},
    {0xD7, 2097152},  {0xD2, 2097152},  {0x25, 2097152},  {0x7D, 2097152},  {0x85, 2097152},
    {0x45, 2097152},  {0xD6, 1048576},  {0xD1, 1048576},  {0x23, 1048576},  {0x87, 1048576},
    {0x7C, 1048576},  {0x78, 1048576},  {0x84, 1048576},  {0x44, 1048576},  {0xD0, 524288},
    {0x22, 524288},   {0x7B, 524288},   {0x80, 524288},   {0x86, 524288},   {0x3E, 524288},
    {0x7F, 524288},   {0x83, 524288},   {0x43, 524288},   {0x3D, 393216},   {0x21, 262144},
    {0x7A, 262144},   {0x82, 262144},   {0x3C, 262144},   {0x3F, 262144},   {0x42, 262144},
    {0x3A, 196608},   {0x79, 131072},   {0x39, 131072},   {0x3B, 131072},   {0x41, 131072},
    {0, 0},
};

// The same descriptors in the same order as above, but only down to 524288 bytes (0x11). A
// processor that reports just smaller caches, such as 0x41, gets -1 from fftKernelCacheSize.
const FftCacheDescriptorCode fftCacheDescriptorCodes[44] = {
    {0xEC, 0xC3}, {0xEB, 0x93}, {0x4D, 0x16}, {0xEA, 0x34}, {0x4C, 0x34}, {0xE4, 0x15},
    {0xDE, 0x15}, {0x4B, 0x15}, {0x47, 0x15}, {0x4E, 0x33}, {0x4A, 0x33}, {0xE3, 0x14},
    {0xDD, 0x14}, {0xD8, 0x14}, {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14}, {0x48, 0x32},
    {0xE2, 0x13}, {0xDC, 0x13}, {0xD7, 0x13}, {0xD2, 0x13}, {0x25, 0x13}, {0x7D, 0x13},
    {0x85, 0x13}, {0x45, 0x13}, {0xD6, 0x12}, {0xD1, 0x12}, {0x23, 0x12}, {0x87, 0x12},
    {0x7C, 0x12}, {0x78, 0x12}, {0x84, 0x12}, {0x44, 0x12}, {0xD0, 0x11}, {0x22, 0x11},
    {0x7B, 0x11}, {0x80, 0x11}, {0x86, 0x11}, {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11},
    {0x43, 0x11}, {0, 0},
};

}  // namespace dax
