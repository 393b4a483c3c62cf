// What the audio thread does with parameters allocates nothing from the
// system once warmed up: the queue's side (taking the queue away, applying
// it, raising the watchers, freeing it, appending a batch, the immediate
// hand-over), host automation, the parameter-filter runs it starts, and a
// store preset that a selector's write applies. Nor does the pooled
// allocator on a thread after its first call, nor when a class runs empty
// on the audio thread.
//
// The program counts system allocations (AllocCounting.h).
#include "../CollectorTestSupport.h"
#include "../ParamFilterTestSupport.h"
#include "../RegistryTestSupport.h"
#include "AllocCounting.h"
#include "Audio/AudioExtParam.h"
#include "Audio/AudioParamFilter.h"
#include "Core/Memory/PoolAllocator.h"
#include "support/PoolReserves.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// Runs body once per round on this thread, the first rounds as warm-up, and
// gives the system allocations of the rounds after it.
template <class Body>
long allocationsAfterWarmUp(int rounds, Body body)
{
    long total = 0;
    for (int round = 0; round < rounds; ++round) {
        long n;
        {
            Counting c;
            body(round);
            n = c.count();
        }
        if (round >= 20)
            total += n;
    }
    return total;
}

// Takes the queue away, applies it and frees it, as the audio thread does
// once per block (unused where the sanitizers leave the hook out).
[[maybe_unused]] void drainQueue(CAudioParamCollector* collector)
{
    ParamUpdateQueue* q = collector->takeUpdateQueue();
    collector->applyQueuedUpdates(q);
    paramUpdateQueueFree(q);
    delete q;
}

} // namespace

TEST(AudioThreadAlloc, HostAutomationAllocatesNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    // Each host change built its update in a std::vector.
    h15test::Instance in;
    CObject* list = nullptr;
    ASSERT_EQ(daxtest::makeObject(in.plugin, "audio:ext-param-list", "ext-param-list", {}, &list), "");
    CObject* obj = nullptr;
    ASSERT_EQ(daxtest::makeObject(list, "audio:ext-param", "Gain",
                                  {{"ext-name", "Gain"},
                                   {"param-name", "plugin.modMain.gain"},
                                   {"param-collector", "^^param-collector"},
                                   {"group", "0"},
                                   {"element-index", "0"}},
                                  &obj),
              "");
    auto* host = dynamic_cast<CAudioExtParam*>(obj);
    ASSERT_NE(host, nullptr);
    in.collector->env->isProcessing = true;
    const long n = allocationsAfterWarmUp(1920, [&](int round) {
        host->setNormValue(double(round % 100) / 100.0);
        drainQueue(in.collector);
    });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(in.value("gain"), in.param("gain")->audioStorage.getGroup(0)[0]);
#endif
}

TEST(AudioThreadAlloc, FilterRunsOfAnAutomatedSourceAllocateNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    daxtest::ParamInstance inst;
    CAudioParam* a = inst.real("a", "1,1,1");
    inst.real("b", "2,2,2");
    CAudioParam* prod = inst.real("prod", "0");
    CAudioParam* inverse = inst.real("inverse", "0");
    CObject* obj = nullptr;
    ASSERT_EQ(daxtest::makeObject(inst.tree.root, "audio:param-filter-mult", "fm", {{"src", "a,b"}, {"dst", "prod"}},
                                  &obj),
              "");
    auto* def = dynamic_cast<CAudioParamFilterDef*>(obj);
    ASSERT_NE(def, nullptr);
    CAudioParamFilter* filter = def->createFilter();
    ASSERT_EQ(daxtest::takeText(filter->init(def, inst.collector, def->srcNames, def->dstNames)), "");
    filter->attach();
    ASSERT_EQ(daxtest::makeObject(inst.tree.root, "audio:param-filter-invert", "fi",
                                  {{"src", "prod"}, {"dst", "inverse"}}, &obj),
              "");
    auto* invertDef = dynamic_cast<CAudioParamFilterDef*>(obj);
    ASSERT_NE(invertDef, nullptr);
    CAudioParamFilter* invert = invertDef->createFilter();
    ASSERT_EQ(daxtest::takeText(invert->init(invertDef, inst.collector, invertDef->srcNames, invertDef->dstNames)),
              "");
    invert->attach();
    const long n = allocationsAfterWarmUp(1920, [&](int round) {
        const double values[3] = {double(round % 7), 0.5, 2.0};
        CAudioParamUpdate u;
        u.group = 0;
        u.elementCount = 3;
        u.isReplacing = true;
        u.setFormat(a->storage);
        u.values = values;
        a->applyUpdate(u, nullptr, CAudioParamChangeContext());
        drainQueue(inst.collector);
    });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(daxtest::valuesOf(prod), (std::vector<double>{double(1919 % 7) * 2, 1.0, 4.0}));
    EXPECT_EQ(daxtest::valuesOf(inverse).size(), 3u);
    delete invert;
    delete filter;
#endif
}

TEST(AudioThreadAlloc, SelectorsApplyStorePresetsWithoutAllocating)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    // A preset selector written from the audio side applies one of its
    // registry's store presets.
    h15test::Instance in;
    CAudioParamRegistry* r = in.routing;
    r->storeBank = new CAudioPresetBank();
    for (double v : {1.0, 2.0, 3.0}) {
        in.set("io-params.grouping", v);
        std::lock_guard<std::recursive_mutex> guard(r->mutex);
        r->storeCurrentValues(*presetArrayAddNew(r->storeBank->presets), -1);
    }
    in.collector->env->isProcessing = true;
    const long n = allocationsAfterWarmUp(1920, [&](int round) {
        const double index = double(round % 3);
        CAudioParamUpdate u;
        u.group = 0;
        u.elementCount = 1;
        u.values = &index;
        r->applySelectorUpdate(u, CAudioParamChangeContext());
        drainQueue(in.collector);
    });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(in.value("io-params.grouping"), double(1919 % 3 + 1));
#endif
}

// The pool's tests need its own chunks, reserves and refill thread. Under
// the sanitizers they run where the pool keeps its own mode
// (DAX_POOL_MODE=pooled), for the thread checker's sake: there nothing is
// counted, and they check all but the counts.
#define SKIP_IF_POOL_PASSES_THROUGH() \
    if (poolPassesThrough()) GTEST_SKIP() << "needs the pool's own chunks"

// A thread's first call into the pooled allocator sets up its cache; after
// that its allocations and frees never reach the system heap: not when its
// cache runs empty or full and blocks move to and from the shared queues, and
// not when it frees blocks that another thread allocated.
TEST(AudioThreadAlloc, PooledBlocksAllocateNothingAfterTheThreadsFirstCall)
{
    SKIP_IF_POOL_PASSES_THROUGH();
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
    if (kAllocHookActive) {
        EXPECT_EQ(total, 0);
    }
}

// A host's audio thread reaches the pooled allocator for the first time at
// some change in the middle of processing: its cache is one made ahead, or
// one an ended thread left, so that first call takes nothing from the system
// either, for any number of threads one after another.
TEST(AudioThreadAlloc, AThreadsFirstPoolCallTakesNothingFromTheSystem)
{
    SKIP_IF_POOL_PASSES_THROUGH();
    // The classes have blocks to give (made on this thread): more than a
    // thread's cache keeps, so that the rest go back to the shared queues
    // whatever earlier tests of the program left in them.
    for (size_t n : {16, 200}) {
        std::vector<void*> warm(1024);
        for (void*& block : warm)
            block = poolAlloc(n);
        for (void* block : warm)
            freePoolBlock(block);
    }
    std::string where;
    for (int t = 0; t < 40; ++t) {
        long count = -1;
        std::thread([&] {
            Counting c;
            void* a = poolAlloc(16);
            void* b = poolAlloc(200);
            freePoolBlock(a);
            freePoolBlock(b);
            count = c.count();
        }).join();
        if (count != 0)
            where += "thread " + std::to_string(t) + ": " + std::to_string(count) + "; ";
    }
    if (kAllocHookActive) {
        EXPECT_EQ(where, "");
    }
}

namespace {

std::vector<void*> chunksOf(const PoolSizeClass& cls)
{
    std::vector<void*> chunks;
    for (void* c = cls.chunks; c; c = *static_cast<void**>(c))
        chunks.push_back(c);
    return chunks;
}

size_t chunkCount(const PoolSizeClass& cls)
{
    size_t n = 0;
    for (void* c = cls.chunks; c; c = *static_cast<void**>(c))
        ++n;
    return n;
}

// The chunk on top of the class's reserve, read while the refill thread may
// push onto it.
void* reserveTop(const PoolSizeClass& cls)
{
    return __atomic_load_n(&cls.reserve.top, __ATOMIC_ACQUIRE);
}

} // namespace

// A class that runs empty on a host's audio thread grows by a chunk of its
// reserve there, and the refill thread makes the next one: a burst of
// changes takes nothing from the system on the audio thread. Elsewhere (a
// set-up, the editor) the class grows from the system and leaves the
// reserve to the audio thread.
TEST(AudioThreadAlloc, AClassThatRunsEmptyOnTheAudioThreadGrowsFromItsReserve)
{
    SKIP_IF_POOL_PASSES_THROUGH();
    constexpr size_t kBytes = 3000;
    PoolSizeClass& cls = poolSizeClasses[poolClassOf(kBytes)];
    freePoolBlock(poolAlloc(kBytes));
    poolTopUpReserves();
    ASSERT_TRUE(daxtest::reservesRefilled());
    std::vector<void*> held;
    held.reserve(200000);
    // Takes blocks on a thread of its own until the class has grown by
    // `chunks` chunks; gives the system allocations made there.
    auto grow = [&](bool audioThread, size_t chunks) {
        long count = -1;
        std::thread([&] {
            const size_t target = chunkCount(cls) + chunks;
            auto take = [&] {
                Counting c;
                while (chunkCount(cls) < target && held.size() < held.capacity())
                    held.push_back(poolAlloc(kBytes));
                count = c.count();
            };
            if (audioThread) {
                PoolRealtimeScope scope;
                take();
            } else {
                take();
            }
        }).join();
        return count;
    };

    for (int round = 0; round < 3; ++round) {
        void* onReserve = reserveTop(cls);
        ASSERT_NE(onReserve, nullptr);
        const long count = grow(true, kPoolReserveDepth);
        if (kAllocHookActive) {
            EXPECT_EQ(count, 0) << "round " << round;
        }
        const std::vector<void*> chunks = chunksOf(cls);
        EXPECT_NE(std::find(chunks.begin(), chunks.end(), onReserve), chunks.end()) << "round " << round;
        ASSERT_TRUE(daxtest::reservesRefilled()) << "round " << round;
    }

    void* onReserve = reserveTop(cls);
    const long count = grow(false, 1);
    if (kAllocHookActive) {
        EXPECT_GT(count, 0);
    }
    const std::vector<void*> chunks = chunksOf(cls);
    EXPECT_EQ(std::find(chunks.begin(), chunks.end(), onReserve), chunks.end()) << "the reserve is the audio thread's";
    for (void* b : held)
        freePoolBlock(b);
}

// A class that grew from the system off the audio thread since its reserve
// was made (its chunks are larger now) has its reserve grown with it: a burst
// of two of its present chunks' worth of blocks on the audio thread still
// takes nothing from the system.
TEST(AudioThreadAlloc, AClassThatGrewElsewhereHasItsReserveGrownWithIt)
{
    SKIP_IF_POOL_PASSES_THROUGH();
    constexpr size_t kBytes = 3504;
    PoolSizeClass& cls = poolSizeClasses[poolClassOf(kBytes)];
    std::vector<void*> held;
    // Takes n blocks on a thread of its own; gives the system allocations
    // made there.
    auto take = [&](bool audioThread, uint64_t n) {
        long count = -1;
        std::thread([&] {
            auto run = [&] {
                Counting c;
                for (uint64_t i = 0; i < n; ++i)
                    held.push_back(poolAlloc(kBytes));
                count = c.count();
            };
            if (audioThread) {
                PoolRealtimeScope scope;
                run();
            } else {
                run();
            }
        }).join();
        return count;
    };
    held.reserve(4096);
    take(false, 1);
    poolTopUpReserves();
    ASSERT_TRUE(daxtest::reservesRefilled());
    // The editor, say, takes many blocks: the class grows from the system.
    take(false, 64);
    ASSERT_TRUE(daxtest::reservesRefilled());
    const uint64_t burst = kPoolReserveDepth * cls.chunkBlocks;
    const long count = take(true, burst);
    if (kAllocHookActive) {
        EXPECT_EQ(count, 0) << burst << " blocks";
    }
    for (void* b : held)
        freePoolBlock(b);
}
