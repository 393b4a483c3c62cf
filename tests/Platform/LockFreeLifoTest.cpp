#include "Platform/LockFreeLifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using dax::platform::LockFreeLifo;

namespace {
// A queued block: the link in its first 8 bytes, then the holder's data.
struct alignas(16) Block {
    void* link;
    std::atomic<int> owner;
};
} // namespace

TEST(LockFreeLifo, LastInFirstOutWithLinkInFirstWord)
{
    LockFreeLifo q;
    EXPECT_EQ(q.pop(), nullptr);
    Block a{}, b{}, c{};
    q.push(&a);
    q.push(&b);
    q.push(&c);
    EXPECT_EQ(c.link, &b);
    EXPECT_EQ(b.link, &a);
    EXPECT_EQ(q.pop(), &c);
    EXPECT_EQ(q.pop(), &b);
    q.push(&c);
    EXPECT_EQ(q.pop(), &c);
    EXPECT_EQ(q.pop(), &a);
    EXPECT_EQ(q.pop(), nullptr);
}

// Threads pop and push the same few blocks as fast as they can, which is
// where a queue without the pop count loses or duplicates blocks. A block held
// by two threads at once shows up in its owner field.
TEST(LockFreeLifo, ConcurrentPopPushKeepsEveryBlockOnce)
{
    constexpr int kBlocks = 16, kThreads = 8;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int kRounds = 5000;
#else
    constexpr int kRounds = 100000;
#endif
    std::vector<Block> blocks(kBlocks);
    LockFreeLifo q;
    for (Block& b : blocks)
        q.push(&b);

    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                Block* b = static_cast<Block*>(q.pop());
                if (!b)
                    continue;
                int expected = 0;
                if (!b->owner.compare_exchange_strong(expected, t + 1))
                    ++clashes;
                b->owner.store(0);
                q.push(b);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(clashes.load(), 0);

    std::vector<void*> seen;
    while (void* b = q.pop())
        seen.push_back(b);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.size(), size_t(kBlocks));
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}
