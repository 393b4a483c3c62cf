// The block arithmetic's SSE2 body: BlockArithBody.inl compiled with this
// instruction set's flags (see Audio/CMakeLists.txt), without fused
// multiply-adds. Everything but the set itself has internal linkage, so no
// code built for one instruction set is merged into another's callers.
#include "Audio/Processes/BlockArith.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace dax {

namespace {

using Vec = double __attribute__((vector_size(16)));

#include "Audio/Processes/BlockArithBody.inl"

} // namespace

const BlockArithSet blockArithSse2 = makeSet();

} // namespace dax
