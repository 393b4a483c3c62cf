#pragma once
// A lock-free last-in-first-out queue of memory blocks. The first 8 bytes of a
// queued block hold the link to the next one; the rest of the block is left
// as it was. The head pairs the top block with a count of pops, exchanged
// together with one 16-byte compare-and-swap, so a pop whose top block was
// popped, reused and pushed again in between fails and retries instead of
// installing a stale link. A pop may read the link of a block that another
// thread has just taken, so queued memory must stay mapped while the queue is
// in use (the allocator never returns a chunk before unload).
//
// Any thread calls any operation at any time. Chains (blocks already linked
// to each other through their first 8 bytes) move on and off in one exchange,
// so a caller that moves many blocks at once pays for one contended operation.
#include <cstdint>

namespace dax::platform {

struct alignas(16) LockFreeLifo {
    void* top = nullptr;
    uint64_t generation = 0;

    // Pushes a block.
    void push(void* block);
    // Pops the most recently pushed block, or null when the queue is empty.
    void* pop();

    // Pushes a chain whose first block links through to last; last's link is
    // overwritten, and first ends on top.
    void pushChain(void* first, void* last);
    // Pops up to maxCount blocks (at least 1) from the top as one chain, in
    // queue order, its last link null; count receives their number. Null (and
    // count 0) when the queue is empty.
    void* popChain(uint32_t maxCount, uint32_t& count);
};

} // namespace dax::platform
