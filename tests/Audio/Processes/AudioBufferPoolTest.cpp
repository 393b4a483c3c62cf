// The audio block pool: size classes, reference counts, reuse of freed
// blocks, the free blocks kept, rows and tear-down.
#include "Audio/Processes/AudioBufferPool.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace dax;

namespace {

struct Pool {
    Pool()
    {
        bufferPoolInit(pool);
        row = bufferPoolGetRow(pool, 0);
    }
    ~Pool() { bufferPoolDestroy(pool); }
    AudioBufferPool pool;
    AudioPoolRow* row;
};

} // namespace

TEST(AudioBufferPool, RequestsGetTheirClassAndCapacity)
{
    struct Case {
        int32_t length;
        int32_t capacity;
        int32_t classIndex;
    };
    const Case cases[] = {{1, 512, 0}, {512, 512, 0}, {513, 1024, 1}, {65536, 65536, 127}, {65537, 65537, 128}};
    for (const Case& c : cases) {
        Pool p;
        void* block = bufferPoolAlloc(p.row, c.length);
        const AudioBufferHeader* h = audioBlockHeader(block);
        EXPECT_EQ(h->capacity, c.capacity) << c.length;
        EXPECT_EQ(h->classIndex, c.classIndex) << c.length;
        EXPECT_EQ(h->refCount, 1) << c.length;
        EXPECT_EQ(h->owner, p.row) << c.length;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << c.length;
        releaseRefBlock(block);
    }
}

TEST(AudioBufferPool, LastReleaseReturnsTheBlockForReuse)
{
    Pool p;
    void* block = bufferPoolAlloc(p.row, 1000);
    retainRefBlock(block);
    releaseRefBlock(block);
    EXPECT_EQ(audioBlockHeader(block)->refCount, 1);
    EXPECT_EQ(p.row->heads[1], nullptr) << "still held";
    releaseRefBlock(block);
    EXPECT_EQ(p.row->heads[1], block);
    EXPECT_EQ(audioBlockHeader(block)->refCount, 1);
    EXPECT_EQ(bufferPoolAlloc(p.row, 600), block);
    EXPECT_EQ(p.row->heads[1], nullptr);
    double* holder = static_cast<double*>(block);
    releaseRefBlock(&holder);
    EXPECT_EQ(holder, block) << "the holder keeps its pointer";
    releaseRefBlock(static_cast<double* const*>(nullptr));
}

TEST(AudioBufferPool, AnEmptyClassTakesAFreeLargerBlock)
{
    // Sub-blocks of any length reuse what full-length blocks left: no new
    // block while a larger one is free, and it goes back to its own list.
    Pool p;
    void* big = bufferPoolAlloc(p.row, 8192);
    releaseRefBlock(big);
    ASSERT_EQ(p.row->heads[15], big);
    void* small = bufferPoolAlloc(p.row, 3000);
    EXPECT_EQ(small, big);
    EXPECT_EQ(audioBlockHeader(small)->classIndex, 15);
    EXPECT_EQ(audioBlockHeader(small)->capacity, 8192);
    releaseRefBlock(small);
    EXPECT_EQ(p.row->heads[15], big);
    EXPECT_EQ(p.row->heads[5], nullptr);
    // A smaller free block does not serve a larger request; once a larger
    // block was made, new blocks for smaller requests are made that large.
    void* again = bufferPoolAlloc(p.row, 8192);
    void* larger = bufferPoolAlloc(p.row, 9000);
    EXPECT_NE(larger, again);
    EXPECT_EQ(audioBlockHeader(larger)->classIndex, 17);
    void* third = bufferPoolAlloc(p.row, 100);
    EXPECT_EQ(audioBlockHeader(third)->classIndex, 17);
    EXPECT_EQ(audioBlockHeader(third)->capacity, 9216);
    releaseRefBlock(third);
    releaseRefBlock(again);
    releaseRefBlock(larger);
}

TEST(AudioBufferPool, RequestsTakeTheNearestFreeClassAtOrAboveTheirOwn)
{
    // Free blocks of classes 3, 63, 64 and 127 (both words of the row's
    // class bits): each request takes the smallest free one that fits, the
    // lists emptied on the way are passed over, and none too small is taken.
    Pool p;
    void* made[] = {bufferPoolAlloc(p.row, 2048), bufferPoolAlloc(p.row, 32768), bufferPoolAlloc(p.row, 33280),
        bufferPoolAlloc(p.row, 65536)};
    const int32_t classes[] = {3, 63, 64, 127};
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(audioBlockHeader(made[i])->classIndex, classes[i]);
        releaseRefBlock(made[i]);
    }
    EXPECT_EQ(bufferPoolAlloc(p.row, 1), made[0]);
    EXPECT_EQ(bufferPoolAlloc(p.row, 1), made[1]);
    EXPECT_EQ(bufferPoolAlloc(p.row, 33000), made[2]);
    EXPECT_EQ(bufferPoolAlloc(p.row, 1), made[3]);
    void* fresh = bufferPoolAlloc(p.row, 1);
    EXPECT_EQ(audioBlockHeader(fresh)->classIndex, 127) << "nothing free: made at the row's largest class";
    releaseRefBlock(made[1]);
    void* wide = bufferPoolAlloc(p.row, 40000);
    EXPECT_NE(wide, made[1]) << "a class-63 block does not serve a class-78 request";
    EXPECT_EQ(bufferPoolAlloc(p.row, 40000 - 512 * 20), made[1]);
    for (void* b : made)
        releaseRefBlock(b);
    releaseRefBlock(fresh);
    releaseRefBlock(wide);
}

TEST(AudioBufferPool, LargeBlocksAreReusedOnlyWhenBigEnough)
{
    Pool p;
    void* a = bufferPoolAlloc(p.row, 70000);
    releaseRefBlock(a);
    void* b = bufferPoolAlloc(p.row, 80000);
    EXPECT_EQ(audioBlockHeader(b)->capacity, 80000);
    EXPECT_EQ(p.row->heads[128], nullptr) << "the small one was dropped, not kept";
    void* c = bufferPoolAlloc(p.row, 75000);
    EXPECT_NE(c, b);
    EXPECT_EQ(audioBlockHeader(c)->capacity, 75000);
    releaseRefBlock(b);
    EXPECT_EQ(bufferPoolAlloc(p.row, 75000), b) << "80000 bytes serve 75000";
    releaseRefBlock(b);
    releaseRefBlock(c);
}

TEST(AudioBufferPool, KeepingBlocksFreeMakesTheMissingOnesAtTheLargestClass)
{
    // A row that has made blocks of up to 2000 bytes (class 3), two of its
    // three held: kept at four free blocks, it makes three of 2048 bytes,
    // which serve its largest requests; kept at fewer than it has free, it
    // makes none.
    Pool p;
    void* held[2] = {bufferPoolAlloc(p.row, 2000), bufferPoolAlloc(p.row, 100)};
    releaseRefBlock(bufferPoolAlloc(p.row, 700));
    EXPECT_EQ(bufferPoolFreeBlockCount(*p.row), 1);
    bufferPoolKeepFree(p.row, 4);
    EXPECT_EQ(bufferPoolFreeBlockCount(*p.row), 4);
    EXPECT_EQ(p.row->blockCount, 6);
    EXPECT_NE(p.row->heads[3], nullptr);
    void* taken[4];
    for (void*& block : taken) {
        block = bufferPoolAlloc(p.row, 2000);
        EXPECT_EQ(audioBlockHeader(block)->capacity, 2048);
    }
    EXPECT_EQ(p.row->blockCount, 6) << "all four were free";
    EXPECT_EQ(bufferPoolFreeBlockCount(*p.row), 0);
    for (void* block : taken)
        releaseRefBlock(block);
    bufferPoolKeepFree(p.row, 2);
    EXPECT_EQ(bufferPoolFreeBlockCount(*p.row), 4);
    EXPECT_EQ(p.row->blockCount, 6);
    for (void* block : held)
        releaseRefBlock(block);
}

TEST(AudioBufferPool, RowsAreMadeWhenFirstAskedFor)
{
    AudioBufferPool pool;
    bufferPoolInit(pool);
    AudioPoolRow* five = bufferPoolGetRow(pool, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(pool.rows.count, 6);
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(pool.rows[k], nullptr) << k;
    for (void* head : five->heads)
        EXPECT_EQ(head, nullptr);
    AudioPoolRow* two = bufferPoolGetRow(pool, 2);
    EXPECT_NE(two, nullptr);
    EXPECT_EQ(pool.rows[2], two);
    EXPECT_EQ(bufferPoolGetRow(pool, 5), five);
    AudioPoolRow* twenty = bufferPoolGetRow(pool, 20);
    EXPECT_EQ(pool.rows.count, 21) << "beyond the inline room";
    EXPECT_EQ(pool.rows[20], twenty);
    EXPECT_EQ(pool.rows[5], five);
    bufferPoolDestroy(pool);
}

namespace {
int gWorkspacesDestroyed = 0;
struct CountingWorkspace : CAudioPoolWorkspace {
    ~CountingWorkspace() override { ++gWorkspacesDestroyed; }
};
} // namespace

TEST(AudioBufferPool, DestroyFreesFreeBlocksWorkspacesAndCallRecords)
{
    // Under AddressSanitizer a block left behind shows as a leak.
    AudioBufferPool pool;
    bufferPoolInit(pool);
    for (int32_t r = 0; r < 3; ++r) {
        AudioPoolRow* row = bufferPoolGetRow(pool, r);
        for (int32_t length : {100, 4000, 9000, 65536, 100000}) {
            void* a = bufferPoolAlloc(row, length);
            void* b = bufferPoolAlloc(row, length);
            releaseRefBlock(a);
            releaseRefBlock(b);
        }
    }
    pool.workspaces.findOrInsert(65535)->value = new CountingWorkspace();
    pool.workspaces.findOrInsert(1)->value = new CountingWorkspace();
    for (int32_t k = 0; k < 3; ++k) {
        auto* record = static_cast<AudioPoolCallRecord*>(poolAlloc(64));
        record->next = pool.callRecords;
        pool.callRecords = record;
    }
    gWorkspacesDestroyed = 0;
    bufferPoolDestroy(pool);
    EXPECT_EQ(gWorkspacesDestroyed, 2);
    EXPECT_TRUE(pool.workspaces.isEmpty());
    EXPECT_EQ(pool.callRecords, nullptr);
    EXPECT_EQ(pool.rows.count, 0);
}
