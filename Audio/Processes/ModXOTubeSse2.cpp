// The saturator kernel's SSE2 body: the kernel body compiled with this
// instruction set's flags (see Audio/CMakeLists.txt), 2 channels per
// vector, without fused multiply-adds so that every body computes the same
// bits. Only plain data crosses in (ModXOTubeKernel.h) and everything else
// has internal linkage, so no code built for one instruction set is merged
// into another's callers at link time.
#include "Audio/Processes/ModXOTubeKernel.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace dax {

namespace {

using Vec = double __attribute__((vector_size(16)));

#include "Audio/Processes/ModXOTubeCurve.inl"
#include "Audio/Processes/VecTranspose.inl"
#include "Audio/Processes/ModXOTubeKernel.inl"

} // namespace

void xoTubeRunSse2(XOTubeRun& run)
{
    runBody(run);
}

} // namespace dax
