#include "Core/PoolAllocator.h"
#include "Core/StartupSteps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dax {

namespace {

constexpr std::array<PoolSizeClass, kPoolClassCount> makePoolSizeClasses()
{
    std::array<PoolSizeClass, kPoolClassCount> table{};
    for (unsigned i = 0; i < kPoolClassCount; ++i)
        initPoolSizeClass(table[i], (uint64_t(i) + 1) * 16, uint8_t(i));
    return table;
}

// Callers take every block as valid, so there is nothing to hand a failure
// back to: stop with a message rather than return null.
[[noreturn]] void poolOutOfMemory(uint64_t bytes)
{
    std::fprintf(stderr, "dax: out of memory allocating %llu bytes\n", (unsigned long long)bytes);
    std::abort();
}

// First 16-byte boundary at least 10 bytes past p: room for the header bytes
// that lie in front of a block.
inline uint8_t* blockAfterHeader(void* p)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 25) & ~uintptr_t(15));
}

// One malloc holding one block with the big-block header: the offset ladder,
// the stored size and the tag.
uint8_t* allocSeparateBlock(uint64_t bytes, uint8_t tag)
{
    if (bytes > uint64_t(SIZE_MAX) - 25)
        poolOutOfMemory(bytes);
    uint8_t* m = static_cast<uint8_t*>(std::malloc(size_t(bytes) + 25));
    if (!m)
        poolOutOfMemory(bytes + 25);
    for (uint8_t i = 0; i < 16; ++i)
        m[i] = i;
    uint8_t* block = blockAfterHeader(m);
    std::memcpy(block - 9, &bytes, sizeof bytes);
    block[-1] = tag;
    return block;
}

// The ladder byte 10 bytes before a separate block is its distance from the
// malloc address.
inline void freeSeparateBlock(uint8_t* block)
{
    std::free(block - 10 - block[-10]);
}

#ifndef DAX_POOL_PASSTHROUGH
void* addChunk(PoolSizeClass& cls)
{
    uint64_t count = cls.chunkBlocks;
    uint64_t bytes = cls.stride * count + 24;
    uint8_t* chunk = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    if (!chunk)
        poolOutOfMemory(bytes);
    std::memcpy(chunk, &cls.chunks, sizeof(void*));
    cls.chunks = chunk;

    uint8_t* first = blockAfterHeader(chunk);
    first[-1] = cls.classIndex;
    // Ascending order leaves the highest block on top of the queue.
    for (uint64_t i = 1; i < count; ++i) {
        uint8_t* block = first + i * cls.stride;
        block[-1] = cls.classIndex;
        cls.freeList.push(block);
    }
    if (count < cls.chunkCap)
        cls.chunkBlocks = count + count * 10 / 16;
    return first;
}
#endif

// Releases the classes at unload, last class first. Constructed before every
// static object that may hold a pooled block, so it runs after their exits.
// The table itself needs no start-up: it is filled in at compile time.
struct PoolUnloader {
    PoolUnloader() {}
    ~PoolUnloader()
    {
        for (unsigned c = kPoolClassCount; c-- > 0;)
            releasePoolSizeClass(poolSizeClasses[c]);
    }
};

__attribute__((init_priority(kStepPoolRelease))) PoolUnloader poolUnloader;

} // namespace

constinit std::array<PoolSizeClass, kPoolClassCount> poolSizeClasses = makePoolSizeClasses();

void* allocPoolBlock(PoolSizeClass& cls)
{
#ifdef DAX_POOL_PASSTHROUGH
    return allocSeparateBlock((uint64_t(cls.classIndex) + 1) * 16, cls.classIndex);
#else
    // Whoever holds the lock is adding a chunk; meanwhile a block may come
    // back to the free list (freed, or pushed by that chunk), so poll it
    // instead of waiting.
    while (!cls.lock.tryLock()) {
        if (void* block = cls.freeList.pop())
            return block;
        __builtin_ia32_pause();
    }
    void* block = addChunk(cls);
    cls.lock.unlock();
    return block;
#endif
}

void* allocBigBlock(uint64_t n)
{
    return allocSeparateBlock(n, kBigBlockTag);
}

void freePoolBlock(void* block)
{
    uint8_t* p = static_cast<uint8_t*>(block);
#ifdef DAX_POOL_PASSTHROUGH
    freeSeparateBlock(p);
#else
    uint8_t tag = p[-1];
    if (tag == kBigBlockTag)
        freeSeparateBlock(p);
    else
        poolSizeClasses[tag].freeList.push(p);
#endif
}

void* reallocPoolBlock(void* block, size_t n)
{
    if (!block)
        return poolAlloc(n);
    size_t capacity = poolBlockCapacity(block);
    if (capacity == n)
        return block;
    void* fresh = poolAlloc(n);
    std::memcpy(fresh, block, capacity < n ? capacity : n);
    freePoolBlock(block);
    return fresh;
}

void releasePoolSizeClass(PoolSizeClass& cls)
{
    void* chunk = cls.chunks;
    while (chunk) {
        void* previous;
        std::memcpy(&previous, chunk, sizeof previous);
        std::free(chunk);
        chunk = previous;
    }
    // Leave the class as new, so that a late allocation after unload gets
    // fresh memory instead of a block of a freed chunk.
    cls.chunks = nullptr;
    cls.freeList = platform::LockFreeLifo{};
    cls.chunkBlocks = 4;
}

} // namespace dax
