// Processor identification behind a replaceable provider, and the cache-size
// look-ups shared by the kernel sets.
//
// Tests install a provider that plays any processor, so that every selection
// rule and every cache-size path runs on any machine.
#pragma once

#include <cstdint>

namespace dax {

struct FftCpuIdProvider {
    // regs receives EAX, EBX, ECX, EDX of CPUID(leaf, subLeaf).
    void (*cpuid)(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]);
    // XGETBV(index); called only when CPUID reports OSXSAVE.
    uint64_t (*xgetbv)(uint32_t index);
};

// Installs a provider (null: the processor's own instructions) and forgets
// the feature and cache-size caches so that they are filled from it.
void fftSetCpuIdProvider(const FftCpuIdProvider* provider);

// Forgets the feature and cache-size caches; the dispatch index stays.
void fftResetCpuCaches();

// Sets the dispatch index and enabled features directly (tests).
void fftForceKernelSetIndex(int32_t index, uint64_t enabled);

void fftCpuId(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]);
bool fftCpuVendorIsIntel();

// Leaf-2 descriptor tables: the 55-row table of fftMaxCacheSize and the
// 43-row packed table of the zero-fill and copy kernels.
struct FftCacheDescriptor {
    uint32_t descriptor;
    int32_t size;
};
extern const FftCacheDescriptor fftCacheDescriptorTable[56];
struct FftCacheDescriptorCode {
    uint8_t descriptor;
    uint8_t sizeCode;  // (code >> 4) << ((code & 15) + 18) bytes
};
extern const FftCacheDescriptorCode fftCacheDescriptorCodes[44];

// The largest cache that the leaf-2 descriptors name, looked up on every
// call as the memory kernels of the Sse2, Ssse3 and Sse41 sets do: -1 when
// unknown (another vendor, no descriptor leaf, no match). perCore divides by
// the cores per package (the Sse2 copy kernel).
int64_t fftKernelCacheSize(bool perCore);

}  // namespace dax
