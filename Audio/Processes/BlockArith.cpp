// Choice of the block arithmetic's instruction set: the widest the processor
// runs, taken once on first use. Tests and benchmarks may force another.
#include "Audio/Processes/BlockArith.h"

#include <atomic>

namespace dax {

namespace {

const BlockArithSet* setOf(BlockArithId id)
{
    switch (id) {
    case BlockArithId::avx512:
        return &blockArithAvx512;
    case BlockArithId::avx2:
        return &blockArithAvx2;
    default:
        return &blockArithSse2;
    }
}

BlockArithId processorChoice()
{
    return blockArithSupported(BlockArithId::avx512) ? BlockArithId::avx512
        : blockArithSupported(BlockArithId::avx2)    ? BlockArithId::avx2
                                                     : BlockArithId::sse2;
}

// The set in use: -1 until the first use or choice.
std::atomic<int> activeId {-1};

} // namespace

bool blockArithSupported(BlockArithId id)
{
    __builtin_cpu_init();
    switch (id) {
    case BlockArithId::sse2: // part of every x86-64 processor
        return true;
    case BlockArithId::avx2:
        return __builtin_cpu_supports("avx2");
    case BlockArithId::avx512:
        return __builtin_cpu_supports("avx512f");
    }
    return false;
}

BlockArithId blockArithActive()
{
    int id = activeId.load(std::memory_order_relaxed);
    if (id < 0) {
        // Concurrent first calls compute the same choice; any store wins.
        id = int(processorChoice());
        activeId.store(id, std::memory_order_relaxed);
    }
    return BlockArithId(id);
}

const BlockArithSet& blockArith()
{
    return *setOf(blockArithActive());
}

bool blockArithForce(BlockArithId id)
{
    if (!blockArithSupported(id))
        return false;
    activeId.store(int(id), std::memory_order_relaxed);
    return true;
}

} // namespace dax
