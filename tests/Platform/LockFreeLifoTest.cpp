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

// A chain goes on with its first block on top and comes off in queue order,
// cut after as many blocks as asked for (or as there are), its last link null.
TEST(LockFreeLifo, ChainsGoOnAndComeOffInQueueOrder)
{
    LockFreeLifo q;
    uint32_t count = 99;
    EXPECT_EQ(q.popChain(4, count), nullptr);
    EXPECT_EQ(count, 0u);

    Block a {}, b {}, c {}, d {}, e {};
    q.push(&a);
    c.link = &d; // c -> d -> e, e's link overwritten by the push
    d.link = &e;
    e.link = &c;
    q.pushChain(&c, &e);
    q.push(&b);
    EXPECT_EQ(e.link, &a);

    struct Row {
        uint32_t max;
        std::vector<Block*> expected;
    };
    const Row rows[] = {{1, {&b}}, {3, {&c, &d, &e}}, {5, {&a}}};
    for (const Row& r : rows) {
        void* first = q.popChain(r.max, count);
        std::vector<Block*> got;
        for (void* p = first; p; p = static_cast<Block*>(p)->link)
            got.push_back(static_cast<Block*>(p));
        EXPECT_EQ(got, r.expected) << "max " << r.max;
        EXPECT_EQ(count, r.expected.size()) << "max " << r.max;
    }
    EXPECT_EQ(q.pop(), nullptr);
}

// As above, with threads that take chains of one to five blocks and put them
// back, as chains or one by one, beside threads that pop and push singly.
TEST(LockFreeLifo, ConcurrentChainsKeepEveryBlockOnce)
{
    constexpr int kBlocks = 24, kThreads = 8;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int kRounds = 5000;
#else
    constexpr int kRounds = 100000;
#endif
    std::vector<Block> blocks(kBlocks);
    LockFreeLifo q;
    for (Block& b : blocks)
        q.push(&b);

    std::atomic<int> clashes {0}, lengths {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Block* held[5];
            for (int i = 0; i < kRounds; ++i) {
                uint32_t n = 0;
                if (t % 4 == 0) {
                    if (void* b = q.pop())
                        held[n++] = static_cast<Block*>(b);
                } else {
                    const uint32_t want = uint32_t(1 + (i + t) % 5);
                    uint32_t count;
                    Block* b = static_cast<Block*>(q.popChain(want, count));
                    for (; b && n < 5; b = static_cast<Block*>(b->link))
                        held[n++] = b;
                    if (b || n != count || n > want)
                        ++lengths;
                }
                for (uint32_t k = 0; k < n; ++k) {
                    int expected = 0;
                    if (!held[k]->owner.compare_exchange_strong(expected, t + 1))
                        ++clashes;
                }
                for (uint32_t k = 0; k < n; ++k)
                    held[k]->owner.store(0);
                if (n == 0)
                    continue;
                if (t % 2) {
                    for (uint32_t k = 0; k + 1 < n; ++k)
                        held[k]->link = held[k + 1];
                    q.pushChain(held[0], held[n - 1]);
                } else {
                    for (uint32_t k = 0; k < n; ++k)
                        q.push(held[k]);
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(lengths.load(), 0);

    std::vector<void*> seen;
    while (void* b = q.pop())
        seen.push_back(b);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.size(), size_t(kBlocks));
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}
