#pragma once
// The tree-change count: one process-wide number that moves whenever some
// object tree changes shape (a child attached or removed, an object made a
// tree root or destroyed, the shared root replaced). A look-up that keeps its
// answer (CTarget) keeps it only while the count holds, so a path always
// leads where the tree says now.
//
// Ownership: a process-wide value. Threads: any; the count is atomic. Each
// tree changes on its own thread, before that thread's next look-up; a change
// on another thread's tree only costs a kept answer a fresh look-up.
#include <atomic>
#include <cstdint>

namespace dax {

inline std::atomic<uint64_t> gTreeChangeCount {1};

inline uint64_t treeChangeCount()
{
    return gTreeChangeCount.load(std::memory_order_relaxed);
}

inline void noteTreeChange()
{
    gTreeChangeCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace dax
