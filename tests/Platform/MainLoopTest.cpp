/*
 * Drives a MainLoop by hand: posted calls queue until runPending or runUntilIdle runs them, and
 * the tests check their order, their thread and the wakes sent to a back end. The callbacks log
 * into a shared Record, whose loop pointer must be set before the pump because the callbacks read
 * it. The thread that builds a loop counts as its loop thread until another calls setLoopThread.
 */
#include "Platform/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using dax::platform::MainLoop;
using dax::platform::MainLoopBackend;

namespace {

struct Record {
    std::vector<uint64_t> values;
    std::vector<bool> onLoopThread;
    MainLoop* loop = nullptr;
};

void recordCall(void* context, uint64_t arg)
{
    auto* r = static_cast<Record*>(context);
    r->values.push_back(arg);
    r->onLoopThread.push_back(r->loop->isLoopThread());
}

// Posts itself again with arg + 1 while arg is below 3, so a first post of 1 leaves 1, 2, 3, one
// value per pass.
void repost(void* context, uint64_t arg)
{
    auto* r = static_cast<Record*>(context);
    r->values.push_back(arg);
    if (arg < 3)
        r->loop->post(repost, r, arg + 1);
}

struct CountingBackend : MainLoopBackend {
    std::atomic<int> wakes{0};
    void wake() override { ++wakes; }
};

} // namespace

TEST(MainLoop, HeadlessLoopRunsNothingUntilPumpedThenRunsInPostOrder)
{
    MainLoop loop;
    Record r;
    r.loop = &loop;
    for (uint64_t i = 1; i <= 5; ++i)
        loop.post(recordCall, &r, i);
    EXPECT_TRUE(r.values.empty());
    EXPECT_EQ(loop.pendingCount(), 5u);
    EXPECT_EQ(loop.runPending(), 5);
    EXPECT_EQ(r.values, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(loop.runPending(), 0);
}

TEST(MainLoop, CallPostedDuringAPassWaitsForTheNextPass)
{
    MainLoop loop;
    Record r;
    r.loop = &loop;
    loop.post(repost, &r, 1);
    EXPECT_EQ(loop.runPending(), 1);
    EXPECT_EQ(r.values, (std::vector<uint64_t>{1}));
    // The first pass left 2 queued; running it posts 3, which runUntilIdle runs too, hence two
    // calls.
    EXPECT_EQ(loop.runUntilIdle(), 2);
    EXPECT_EQ(r.values, (std::vector<uint64_t>{1, 2, 3}));
}

TEST(MainLoop, CallsFromOtherThreadsRunOnTheLoopThreadKeepingEachThreadsOrder)
{
    MainLoop loop;
    Record r;
    r.loop = &loop;
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&loop, &r, t] {
            // The thread number sits in the upper 32 bits and the post's index in the lower 32, so
            // thread 2's post 5 is 0x200000005.
            for (int i = 0; i < kEach; ++i)
                loop.post(recordCall, &r, uint64_t(t) << 32 | uint64_t(i));
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(loop.runUntilIdle(), kThreads * kEach);
    ASSERT_EQ(r.values.size(), size_t(kThreads * kEach));
    // Threads may interleave in any way, so order is checked per thread: next[t] is the index due
    // from thread t.
    std::vector<int> next(kThreads, 0);
    for (size_t k = 0; k < r.values.size(); ++k) {
        int t = int(r.values[k] >> 32), i = int(r.values[k] & 0xffffffffu);
        EXPECT_EQ(i, next[t]++) << "thread " << t;
        EXPECT_TRUE(r.onLoopThread[k]);
    }
}

TEST(MainLoop, BackendIsWokenForEveryPost)
{
    MainLoop loop;
    CountingBackend backend;
    loop.setBackend(&backend);
    Record r;
    r.loop = &loop;
    loop.post(recordCall, &r, 7);
    loop.post(recordCall, &r, 8);
    EXPECT_EQ(backend.wakes.load(), 2);
    loop.setBackend(nullptr);
    loop.post(recordCall, &r, 9);
    EXPECT_EQ(backend.wakes.load(), 2);
    loop.runPending();
    EXPECT_EQ(r.values, (std::vector<uint64_t>{7, 8, 9}));
}

TEST(MainLoop, LoopThreadCanBeHandedToAnotherThread)
{
    MainLoop loop;
    EXPECT_TRUE(loop.isLoopThread());
    bool otherIsLoop = true;
    std::thread([&] {
        loop.setLoopThread();
        otherIsLoop = loop.isLoopThread();
    }).join();
    EXPECT_TRUE(otherIsLoop);
    EXPECT_FALSE(loop.isLoopThread());
}
