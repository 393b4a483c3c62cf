#include "Core/Memory/PoolAllocator.h"
#include "support/PoolReserves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace dax;

namespace {

#define SKIP_IF_PASSTHROUGH() \
    if (poolPassesThrough()) GTEST_SKIP() << "chunk layout does not exist in pass-through mode"

uint8_t tagOf(const void* block) { return static_cast<const uint8_t*>(block)[-1]; }
uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Blocks of the chunk sequence of a class (4, 6, 9, ... up to its cap).
std::vector<uint64_t> chunkSequence(uint64_t cap, size_t count)
{
    std::vector<uint64_t> sizes;
    uint64_t blocks = 4;
    for (size_t i = 0; i < count; ++i) {
        sizes.push_back(blocks);
        if (blocks < cap)
            blocks += blocks * 10 / 16;
    }
    return sizes;
}

size_t chunkCount(const PoolSizeClass& cls)
{
    size_t n = 0;
    for (void* c = cls.chunks; c; c = *static_cast<void**>(c))
        ++n;
    return n;
}

uint64_t blocksOwned(const PoolSizeClass& cls)
{
    uint64_t total = 0;
    for (uint64_t b : chunkSequence(cls.chunkCap, chunkCount(cls)))
        total += b;
    return total;
}

// Counts the free list by draining it and putting the blocks back in their order.
uint64_t freeCount(PoolSizeClass& cls)
{
    std::vector<void*> blocks;
    while (void* b = cls.freeList.pop())
        blocks.push_back(b);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        cls.freeList.push(*it);
    return blocks.size();
}

// Blocks of class c in the calling thread's cache.
uint64_t cachedCount(unsigned c)
{
    return poolThreadCache ? poolThreadCache->bins[c].count : 0;
}

// Blocks of class c that the calling thread's cache keeps at most.
uint64_t cacheLimit(unsigned c)
{
    return poolThreadCache ? poolThreadCache->bins[c].limit : 0;
}

// Blocks of class c that are neither on its shared queue nor in the calling
// thread's cache: held by users, or cached by other threads.
uint64_t outstanding(unsigned c)
{
    PoolSizeClass& cls = poolSizeClasses[c];
    return blocksOwned(cls) - freeCount(cls) - cachedCount(c);
}

// A private class for layout tests, released at the end.
struct LocalClass {
    PoolSizeClass cls;
    LocalClass(uint64_t blockSize, uint8_t index) { initPoolSizeClass(cls, blockSize, index); }
    ~LocalClass() { releasePoolSizeClass(cls); }
};

} // namespace

TEST(PoolAllocator, SizeClassTable)
{
    struct Row { unsigned cls; uint64_t stride, cap; };
    const Row rows[] = {
        {0, 32, 512},   {1, 48, 512},   {13, 240, 512}, {14, 256, 256}, {29, 496, 256},
        {30, 512, 64},  {61, 1008, 64}, {62, 1024, 48}, {254, 4096, 48},
    };
    for (const Row& r : rows) {
        const PoolSizeClass& c = poolSizeClasses[r.cls];
        EXPECT_EQ(c.stride, r.stride) << "class " << r.cls;
        EXPECT_EQ(c.chunkCap, r.cap) << "class " << r.cls;
        EXPECT_EQ(c.classIndex, r.cls);
    }
    for (unsigned i = 0; i < kPoolClassCount; ++i) {
        EXPECT_EQ(poolSizeClasses[i].stride, (i + 1) * 16u + 16u);
        EXPECT_EQ(poolSizeClasses[i].classIndex, i);
        EXPECT_EQ(addr(&poolSizeClasses[i].freeList) % 16, 0u);
    }
}

TEST(PoolAllocator, InitRoundsBlockSizeDownWithSixteenAtLeast)
{
    struct Row { uint64_t size, stride, cap; };
    const Row rows[] = {{0, 32, 512}, {5, 32, 512}, {20, 32, 512}, {40, 48, 512},
                        {240, 256, 256}, {500, 512, 64}, {1008, 1024, 48}};
    for (const Row& r : rows) {
        PoolSizeClass c;
        initPoolSizeClass(c, r.size, 7);
        EXPECT_EQ(c.stride, r.stride) << r.size;
        EXPECT_EQ(c.chunkCap, r.cap) << r.size;
        EXPECT_EQ(c.chunkBlocks, 4u);
        EXPECT_EQ(c.classIndex, 7);
    }
}

TEST(PoolAllocator, RequestSizeChoosesClassAndCapacity)
{
    struct Row { size_t n; uint8_t tag; size_t capacity; };
    const Row rows[] = {{0, 0, 16},      {1, 0, 16},      {16, 0, 16},       {17, 1, 32},
                        {32, 1, 32},     {33, 2, 48},     {4065, 254, 4080}, {4080, 254, 4080},
                        {4081, 255, 4081}, {5000, 255, 5000}, {100000, 255, 100000}};
    for (const Row& r : rows) {
        void* b = poolAlloc(r.n);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(tagOf(b), r.tag) << r.n;
        EXPECT_EQ(poolBlockCapacity(b), r.capacity) << r.n;
        std::memset(b, 0xAB, poolBlockCapacity(b));
        freePoolBlock(b);
    }
}

TEST(PoolAllocator, EveryBlockIsSixteenByteAligned)
{
    std::vector<void*> blocks;
    for (size_t n = 0; n <= 4200; n += 7)
        blocks.push_back(poolAlloc(n));
    for (void* b : blocks) {
        EXPECT_EQ(addr(b) % 16, 0u);
        freePoolBlock(b);
    }
}

TEST(PoolAllocator, FreshClassHandsOutFirstThenLastBlockOfFirstChunk)
{
    SKIP_IF_PASSTHROUGH();
    LocalClass local(48, 2);
    PoolSizeClass& cls = local.cls;
    uint8_t* first = static_cast<uint8_t*>(allocFromPoolClass(cls));
    ASSERT_NE(cls.chunks, nullptr);
    EXPECT_EQ(addr(first), (addr(cls.chunks) + 25) & ~uintptr_t(15));
    EXPECT_EQ(cls.chunkBlocks, 6u);
    const uint64_t s = cls.stride;
    EXPECT_EQ(allocFromPoolClass(cls), first + 3 * s);
    EXPECT_EQ(allocFromPoolClass(cls), first + 2 * s);
    EXPECT_EQ(allocFromPoolClass(cls), first + 1 * s);
    for (uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ((first + i * s)[-1], 2) << "tag of block " << i;
    EXPECT_EQ(cls.freeList.pop(), nullptr);

    // The chunk after it links back to the first one.
    void* firstChunk = cls.chunks;
    uint8_t* fifth = static_cast<uint8_t*>(allocFromPoolClass(cls));
    EXPECT_EQ(*static_cast<void**>(cls.chunks), firstChunk);
    EXPECT_EQ(addr(fifth), (addr(cls.chunks) + 25) & ~uintptr_t(15));
    EXPECT_EQ(freeCount(cls), 5u);
}

TEST(PoolAllocator, ChunkGrowthStopsAtFirstSizeNotBelowCap)
{
    SKIP_IF_PASSTHROUGH();
    struct Row { uint64_t blockSize; uint64_t last; };
    const Row rows[] = {{16, 627}, {240, 386}, {500, 91}, {4080, 56}};
    const uint64_t growth[] = {4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386, 627};
    for (const Row& r : rows) {
        LocalClass local(r.blockSize, 9);
        std::vector<uint64_t> seen;
        uint64_t freeBlocks = 0;
        for (int i = 0; i < 14; ++i) {
            seen.push_back(local.cls.chunkBlocks);
            allocPoolBlock(local.cls); // each call adds a chunk when the lock is free
            freeBlocks += seen.back() - 1;
        }
        std::vector<uint64_t> expected;
        for (uint64_t g : growth) {
            expected.push_back(g);
            if (g == r.last)
                break;
        }
        while (expected.size() < seen.size())
            expected.push_back(r.last);
        EXPECT_EQ(seen, expected) << "block size " << r.blockSize;
        EXPECT_EQ(freeCount(local.cls), freeBlocks);
        EXPECT_EQ(chunkCount(local.cls), 14u);
    }
}

// Threads that find the class lock taken keep polling the free list; every
// block they get, from a new chunk or from the list, is handed out once.
TEST(PoolAllocator, ConcurrentGrowthOfOneClassHandsOutEachBlockOnce)
{
    SKIP_IF_PASSTHROUGH();
    LocalClass local(32, 1);
    constexpr int kThreads = 8, kBlocks = 300;
    std::vector<std::vector<void*>> got(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kBlocks; ++i)
                got[t].push_back(allocFromPoolClass(local.cls));
        });
    go = true;
    for (auto& th : threads)
        th.join();

    std::vector<void*> all;
    for (auto& g : got)
        all.insert(all.end(), g.begin(), g.end());
    for (void* b : all)
        ASSERT_EQ(tagOf(b), 1);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(freeCount(local.cls) + all.size(), blocksOwned(local.cls));
}

TEST(PoolAllocator, FreedBlockIsReusedFirst)
{
    SKIP_IF_PASSTHROUGH();
    void* a = poolAlloc(72);
    freePoolBlock(a);
    void* b = poolAlloc(80);
    EXPECT_EQ(a, b);
    freePoolBlock(b);
}

TEST(PoolAllocator, BigBlockHeader)
{
    for (uint64_t n : {4081ull, 5000ull, 65536ull}) {
        uint8_t* b = static_cast<uint8_t*>(allocBigBlock(n));
        EXPECT_EQ(addr(b) % 16, 0u);
        EXPECT_EQ(b[-1], 255);
        uint64_t stored;
        std::memcpy(&stored, b - 9, 8);
        EXPECT_EQ(stored, n);
        uint8_t k = b[-10];
        const uint8_t* m = b - 10 - k;
        EXPECT_GE(b - m, 10);
        EXPECT_LE(b - m, 25);
        // The ladder is intact up to where the stored size begins.
        for (const uint8_t* p = m; p < b - 9; ++p)
            EXPECT_EQ(*p, uint8_t(p - m));
        std::memset(b, 0x5A, n);
        freePoolBlock(b);
    }
}

TEST(PoolAllocator, ReallocCases)
{
    auto fill = [](void* b, size_t n) {
        for (size_t i = 0; i < n; ++i)
            static_cast<uint8_t*>(b)[i] = uint8_t(i * 7 + 1);
    };
    auto holds = [](const void* b, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (static_cast<const uint8_t*>(b)[i] != uint8_t(i * 7 + 1))
                return false;
        return true;
    };

    // Same capacity: same block.
    void* b = poolAlloc(48);
    fill(b, 48);
    EXPECT_EQ(reallocPoolBlock(b, 48), b);

    // Same class, other size: a new block of that class, the first 40 bytes copied.
    void* c = reallocPoolBlock(b, 40);
    EXPECT_EQ(tagOf(c), 2);
    EXPECT_TRUE(holds(c, 40));
    if (!poolPassesThrough()) {
        EXPECT_NE(c, b) << "a fresh block is taken while the old one is still held";
    }

    // Growing into a big block copies the whole capacity.
    void* big = reallocPoolBlock(c, 5000);
    EXPECT_EQ(tagOf(big), 255);
    EXPECT_EQ(poolBlockCapacity(big), 5000u);
    EXPECT_TRUE(holds(big, 40));

    // A big block shrunk to 100 bytes lands in class 6.
    fill(big, 5000);
    void* small = reallocPoolBlock(big, 100);
    EXPECT_EQ(tagOf(small), 6);
    EXPECT_TRUE(holds(small, 100));

    // Big to big keeps min(old, new) bytes.
    void* big2 = reallocPoolBlock(nullptr, 9000);
    fill(big2, 9000);
    void* big3 = reallocPoolBlock(big2, 6000);
    EXPECT_EQ(poolBlockCapacity(big3), 6000u);
    EXPECT_TRUE(holds(big3, 6000));

    // Null is a plain allocation.
    void* fresh = reallocPoolBlock(nullptr, 5000);
    EXPECT_EQ(tagOf(fresh), 255);
    EXPECT_EQ(poolBlockCapacity(fresh), 5000u);
    void* tiny = reallocPoolBlock(nullptr, 0);
    EXPECT_EQ(tagOf(tiny), 0);

    for (void* p : {small, big3, fresh, tiny})
        freePoolBlock(p);
}

namespace {
struct Pooled : CDaxMemAllocator {
    char payload[40];
};
} // namespace

TEST(PoolAllocator, MemAllocatorObjectsLiveInPooledBlocks)
{
    Pooled* p = new Pooled;
    EXPECT_EQ(tagOf(p), poolClassOf(sizeof(Pooled)));
    std::memset(p->payload, 1, sizeof p->payload);
    delete p;

    void* block = poolAlloc(sizeof(Pooled));
    Pooled* q = new (block) Pooled;
    EXPECT_EQ(static_cast<void*>(q), block);
    delete q;
}

// Eight threads allocate, hand blocks to each other and free them. Every block
// is filled with a pattern of its owner and sequence number, checked before it
// is freed: a block handed out twice would have been overwritten. The set of
// live addresses catches a second hand-out directly. In the second case each
// of the eight places runs a row of short threads one after another, so
// threads end while blocks they allocated (and blocks in their caches) are
// still around; what an ended thread cached must be back on the shared queue,
// which the per-class counts of blocks in use check at the end.
TEST(PoolAllocator, ThreadsShareBlocksWithoutLossOrDuplication)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int kIterations = 3000;
#else
    constexpr int kIterations = 20000;
#endif
    constexpr int kThreads = 8;
    const size_t sizes[] = {8, 24, 40, 100, 300, 1000, 2000, 4080, 5000};

    struct Case {
        const char* name;
        int threadsInARow;
    };
    const Case cases[] = {{"threads live to the end", 1}, {"threads end on the way", 20}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        struct Item {
            uint8_t* block;
            size_t n;
            uint8_t pattern;
        };
        std::mutex mutex;
        std::vector<Item> exchange;
        std::set<void*> live;
        std::atomic<int> failures {0};

        std::vector<uint64_t> baseline;
        for (size_t n : sizes)
            if (poolClassOf(n) < kPoolClassCount)
                baseline.push_back(outstanding(unsigned(poolClassOf(n))));

        auto check = [&](const Item& it) {
            for (size_t i = 0; i < it.n; ++i)
                if (it.block[i] != uint8_t(it.pattern + i)) {
                    ++failures;
                    return;
                }
        };

        std::atomic<bool> go {false};
        auto worker = [&](int t, int first, int count) {
            std::mt19937 rng(t * 7919 + first + 1);
            for (int i = first; i < first + count; ++i) {
                size_t n = sizes[rng() % std::size(sizes)];
                Item mine {static_cast<uint8_t*>(poolAlloc(n)), n, uint8_t(t * 37 + i)};
                for (size_t k = 0; k < n; ++k)
                    mine.block[k] = uint8_t(mine.pattern + k);
                Item other {};
                {
                    std::lock_guard<std::mutex> g(mutex);
                    if (!live.insert(mine.block).second)
                        ++failures;
                    exchange.push_back(mine);
                    if (exchange.size() > 64 || (rng() & 1)) {
                        size_t j = rng() % exchange.size();
                        other = exchange[j];
                        exchange[j] = exchange.back();
                        exchange.pop_back();
                        live.erase(other.block);
                    }
                }
                if (other.block) {
                    check(other);
                    freePoolBlock(other.block);
                }
            }
        };
        // One place: its share of the iterations, on threadsInARow threads
        // that run one after the other. The place itself allocates nothing.
        auto place = [&](int t) {
            while (!go.load())
                std::this_thread::yield();
            const int each = kIterations / tc.threadsInARow;
            for (int r = 0; r < tc.threadsInARow; ++r) {
                if (tc.threadsInARow == 1)
                    worker(t, 0, kIterations);
                else
                    std::thread(worker, t, r * each, each).join();
            }
        };

        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(place, t);
        go = true;
        for (auto& th : threads)
            th.join();
        for (const Item& it : exchange) {
            check(it);
            freePoolBlock(it.block);
        }
        EXPECT_EQ(failures.load(), 0);

        if (!poolPassesThrough()) {
            size_t j = 0;
            for (size_t n : sizes) {
                if (poolClassOf(n) < kPoolClassCount) {
                    EXPECT_EQ(outstanding(unsigned(poolClassOf(n))), baseline[j++]) << "class of " << n;
                }
            }
        }
    }
}

// A thread frees many blocks that another thread allocated, more than its
// cache keeps, and ends. Its cache stays within its limit while it runs, and
// after it ends every block is back where the allocating thread can get it:
// allocating as many again adds no chunk to the class.
TEST(PoolAllocator, BlocksFreedOnAnotherThreadComeBackThroughTheSharedQueue)
{
    SKIP_IF_PASSTHROUGH();
    constexpr size_t kSize = 200;
    constexpr int kBlocks = 2000;
    const unsigned c = unsigned(poolClassOf(kSize));
    PoolSizeClass& cls = poolSizeClasses[c];
    const uint64_t before = outstanding(c);

    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(poolAlloc(kSize));
    EXPECT_EQ(outstanding(c), before + kBlocks);
    const size_t chunks = chunkCount(cls);

    uint64_t kept = 0, limit = 0;
    std::thread([&] {
        for (void* b : blocks)
            freePoolBlock(b);
        kept = cachedCount(c);
        limit = cacheLimit(c);
    }).join();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, limit);
    EXPECT_EQ(outstanding(c), before);

    for (void*& b : blocks)
        b = poolAlloc(kSize);
    EXPECT_EQ(chunkCount(cls), chunks);
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(std::unique(blocks.begin(), blocks.end()), blocks.end());
    for (void* b : blocks)
        freePoolBlock(b);
    EXPECT_EQ(outstanding(c), before);
}

// A block of any size for a thread that must take nothing from the system:
// off such a thread it is made at once; on one it is made by the refill
// thread and there on a later look; dropped before or after it is made, it
// goes back.
TEST(PoolAllocator, BlockOrdersAreMadeAtOnceOrByTheRefillThread)
{
    const uint64_t sizes[] = {24, 4000, 100000, 3u << 20};
    for (uint64_t bytes : sizes) {
        PoolBlockOrder* order = poolPlaceBlockOrder(bytes);
        void* block = poolOrderedBlock(order);
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_GE(poolBlockCapacity(block), bytes);
        std::memset(block, 0xA5, size_t(bytes));
        poolDropBlockOrder(order);
    }
    poolDropBlockOrder(nullptr);

    freePoolBlock(poolAlloc(100));
    poolTopUpReserves();
    std::thread([&] {
        PoolRealtimeScope audioThread;
        for (uint64_t bytes : sizes) {
            PoolBlockOrder* order = poolPlaceBlockOrder(bytes);
            void* block = daxtest::orderedBlock(order);
            ASSERT_NE(block, nullptr) << bytes;
            EXPECT_EQ(poolOrderedBlock(order), block) << "the block stays the order's";
            EXPECT_GE(poolBlockCapacity(block), bytes);
            std::memset(block, 0x5A, size_t(bytes));
            poolDropBlockOrder(order);
        }
        for (int i = 0; i < 200; ++i)
            poolDropBlockOrder(poolPlaceBlockOrder(1u << 20));
    }).join();
}
