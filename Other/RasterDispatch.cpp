// Choice of the raster kernel set: the widest set the processor runs, taken
// once on first use. Tests and benchmarks may force another.
#include "Other/RasterKernels.h"

#include <atomic>

namespace dax {

namespace {

constinit const RasterKernelSet* const setsById[kRasterSetCount] = {
    &rasterKernelSetScalar,
    &rasterKernelSetSse2,
    &rasterKernelSetAvx2,
};

std::atomic<const RasterKernelSet*> activeSet {nullptr};

const RasterKernelSet* processorChoice()
{
    return rasterKernelSetSupported(kRasterSetAvx2) ? &rasterKernelSetAvx2 : &rasterKernelSetSse2;
}

} // namespace

bool rasterKernelSetSupported(int32_t setId)
{
    switch (setId) {
    case kRasterSetScalar:
    case kRasterSetSse2: // part of every x86-64 processor
        return true;
    case kRasterSetAvx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    default:
        return false;
    }
}

const RasterKernelSet& rasterKernelSetById(int32_t setId)
{
    return *setsById[setId >= 0 && setId < kRasterSetCount ? setId : kRasterSetScalar];
}

const RasterKernelSet& rasterKernels()
{
    const RasterKernelSet* set = activeSet.load(std::memory_order_acquire);
    if (!set) {
        // Concurrent first calls compute the same choice; any store wins.
        set = processorChoice();
        activeSet.store(set, std::memory_order_release);
    }
    return *set;
}

bool rasterForceKernelSet(int32_t setId)
{
    if (setId < 0) {
        activeSet.store(processorChoice(), std::memory_order_release);
        return true;
    }
    if (setId >= kRasterSetCount || !rasterKernelSetSupported(setId))
        return false;
    activeSet.store(setsById[setId], std::memory_order_release);
    return true;
}

} // namespace dax
