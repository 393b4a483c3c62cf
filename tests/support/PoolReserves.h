#pragma once
// Waiting for the pooled allocator's refill thread, as a host's audio thread
// does between blocks: tests poll (a millisecond apart, for ten seconds at
// most) until the reserves are back at their depth or an order is made.
#include "Core/Memory/PoolAllocator.h"

#include <chrono>
#include <thread>

namespace daxtest {

// Polls done() until it holds; false when ten seconds passed first.
template <class Done> bool pollUntil(Done done)
{
    for (int i = 0; i < 10000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Whether every class in use has its reserve again.
inline bool reservesRefilled()
{
    return pollUntil([] { return dax::poolReserveState().missing == 0; });
}

// The block of an order once the refill thread has made it, else null.
inline void* orderedBlock(dax::PoolBlockOrder* order)
{
    void* block = nullptr;
    pollUntil([&] { return (block = dax::poolOrderedBlock(order)) != nullptr; });
    return block;
}

} // namespace daxtest
