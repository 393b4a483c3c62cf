// The audio thread's side of the parameter queue allocates nothing from the
// system once warmed up: taking the queue away, applying it, raising the
// watchers, freeing it, appending a batch and the immediate hand-over. Nor
// does the pooled allocator on a thread after its first call.
//
// The program counts system allocations (AllocCounting.h).
#include "../CollectorTestSupport.h"
#include "AllocCounting.h"
#include "Core/PoolAllocator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace alloccount;
using namespace dax;
using namespace h13test;

TEST(AudioThreadAlloc, HookCountsAllocations)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    long n;
    {
        Counting c;
        void* p = gMalloc(24);
        gFree(p);
        n = c.count();
    }
    EXPECT_EQ(n, 1);
#endif
}

TEST(AudioThreadAlloc, AudioSideOfTheQueueAllocatesNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    CollectorFixture f;
    f.env->isProcessing = true;
    CAudioParam* gain = f.param("gain");
    CAudioParam* curve = f.param("curve", 2);
    uint8_t flags[2] = {0, 0};
    uint32_t masks[2] = {0, 0};
    CAudioParamWatcher* w0 = f.collector->allocWatcher();
    *w0 = CAudioParamWatcher{gain, &flags[0], &masks[0], -1, -1, nullptr, nullptr};
    gain->watchersHead = gain->watchersTail = w0;
    CAudioParamWatcher* w1 = f.collector->allocWatcher();
    *w1 = CAudioParamWatcher{curve, &flags[1], &masks[1], 1, -1, nullptr, nullptr};
    curve->watchersHead = curve->watchersTail = w1;

    long total = 0;
    for (int round = 0; round < 200; ++round) {
        // Producer side (not counted): changes queued one by one and in a batch.
        for (int k = 0; k < 3; ++k)
            f.collector->enqueueUpdate(gain, NumUpdate(0, 0, {double(round + k)}, true), false);
        auto* batch = new ParamUpdateQueue();
        CAudioParamChangeContext ctx;
        ctx.queue = batch;
        std::vector<double> points(20);
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = double(round) + double(i);
        curve->applyUpdate(NumUpdate(1, 0, points, true, 2), nullptr, ctx);
        ParamUpdateQueue* pending = batch;
        NumUpdate immediate(0, 0, {double(round)}, true);

        // Audio side.
        long n;
        {
            Counting c;
            f.collector->transferUpdates(pending);
            ParamUpdateQueue* q = f.collector->takeUpdateQueue();
            f.collector->applyQueuedUpdates(q);
            paramUpdateQueueFree(q);
            delete q;
            f.collector->enqueueUpdate(gain, immediate, true);
            n = c.count();
        }
        if (pending) {
            paramUpdateQueueFree(pending);
            delete pending;
        }
        if (round >= 10) // after warm-up
            total += n;
        ASSERT_EQ(flags[0], 1);
        ASSERT_EQ(flags[1], 1);
        ASSERT_EQ(masks[1], 2u);
        flags[0] = flags[1] = 0;
    }
    EXPECT_EQ(total, 0);
    EXPECT_EQ(gain->audioStorage.getGroup(0)[0], 199.0);
    EXPECT_EQ(curve->audioStorage.getElementCount(1), 10);
    gain->watchersHead = gain->watchersTail = nullptr;
    curve->watchersHead = curve->watchersTail = nullptr;
#endif
}

// A thread's first call into the pooled allocator sets up its cache; after
// that its allocations and frees never reach the system heap: not when its
// cache runs empty or full and blocks move to and from the shared queues, and
// not when it frees blocks that another thread allocated.
TEST(AudioThreadAlloc, PooledBlocksAllocateNothingAfterTheThreadsFirstCall)
{
#if !H13_ALLOC_HOOK || defined(DAX_POOL_PASSTHROUGH)
    GTEST_SKIP() << "needs the allocation hook and the pool's own chunks";
#else
    constexpr int kBlocks = 1000;
    const size_t sizes[] = {16, 200, 1000};
    // Grow the classes on this thread, then keep some of their blocks here for
    // the other thread to free.
    std::vector<void*> handed;
    for (size_t n : sizes) {
        std::vector<void*> warm;
        for (int i = 0; i < 3 * kBlocks; ++i)
            warm.push_back(poolAlloc(n));
        for (void* b : warm)
            freePoolBlock(b);
        for (int i = 0; i < kBlocks; ++i)
            handed.push_back(poolAlloc(n));
    }

    long total = -1;
    std::thread([&] {
        std::vector<void*> mine(kBlocks);
        void* first = poolAlloc(16);
        freePoolBlock(first);
        Counting c;
        for (void* b : handed)
            freePoolBlock(b);
        for (int round = 0; round < 5; ++round)
            for (size_t n : sizes) {
                for (void*& b : mine)
                    b = poolAlloc(n);
                for (void* b : mine)
                    freePoolBlock(b);
            }
        total = c.count();
    }).join();
    EXPECT_EQ(total, 0);
#endif
}
