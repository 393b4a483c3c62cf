#include "Core/PoolAllocator.h"
#include "Core/StartupSteps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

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

#ifndef DAX_POOL_PASSTHROUGH
// Blocks a thread keeps of class c: about 32 KiB worth, at least 8 and at
// most 256, so a busy thread rarely reaches the shared queue and an idle one
// holds back little from other threads.
constexpr uint32_t cacheLimitOf(unsigned c)
{
    uint64_t n = 32768 / ((uint64_t(c) + 1) * 16);
    return uint32_t(n < 8 ? 8 : n > 256 ? 256 : n);
}

// Blocks moved between a bin and the shared queue at once: half a bin, so that
// a thread that allocates and frees around a bin's edge moves no batch on
// every call.
inline uint32_t batchOf(const PoolThreadCache::Bin& bin)
{
    return bin.limit / 2;
}

// The open caches, and the key whose destructor gives a cache back when its
// thread ends. Every field is guarded by the lock, which is held for a list
// update, or while one ending thread's blocks go back.
struct CacheRegistry {
    platform::SpinLock lock;
    PoolThreadCache* first = nullptr;
    // Caches no thread holds, linked through next: those made ahead and
    // those of ended threads.
    PoolThreadCache* ready = nullptr;
    bool readyMade = false;
    pthread_key_t key = 0;
    bool keyMade = false;
    // Set at unload (or when no key could be made): no cache opens after it.
    bool closed = false;
};

constinit CacheRegistry cacheRegistry;

// Caches made ahead, in static storage: a thread's first call into the pool
// (a host's audio thread's first change, say) takes one of these, or one an
// ended thread left, and nothing from the system heap. Only when more
// threads than this use the pool at once is a cache allocated.
constexpr unsigned kCachesMadeAhead = 16;
constinit PoolThreadCache cachesMadeAhead[kCachesMadeAhead] {};

bool isMadeAhead(const PoolThreadCache* cache)
{
    return cache >= cachesMadeAhead && cache < cachesMadeAhead + kCachesMadeAhead;
}

// A cache no thread holds, or null; under the registry's lock.
PoolThreadCache* takeReadyCache()
{
    if (!cacheRegistry.readyMade) {
        for (PoolThreadCache& cache : cachesMadeAhead) {
            cache.next = cacheRegistry.ready;
            cacheRegistry.ready = &cache;
        }
        cacheRegistry.readyMade = true;
    }
    PoolThreadCache* cache = cacheRegistry.ready;
    if (cache)
        cacheRegistry.ready = cache->next;
    return cache;
}

// Stands for "this thread works on the shared queues": after its own cache
// went back at thread exit (later exit handlers may still free blocks), after
// unload, or when caches could not be set up. Its bins are empty with no room,
// so both fast paths fall through to the shared queues, and no new cache is
// made, so none is left behind that no destructor would give back.
constinit PoolThreadCache noCache {};

// Puts a bin's blocks back on its class's shared queue as one chain.
void returnBin(PoolThreadCache::Bin& bin, PoolSizeClass& cls)
{
    if (!bin.head)
        return;
    void* last = bin.head;
    for (uint32_t i = 1; i < bin.count; ++i)
        last = *static_cast<void**>(last);
    cls.freeList.pushChain(bin.head, last);
    bin.head = nullptr;
    bin.count = 0;
}

// Destructor of the key: runs when a thread that has a cache ends, and gives
// every cached block back to the shared queues.
void closeThreadCache(void* opaque)
{
    PoolThreadCache* cache = static_cast<PoolThreadCache*>(opaque);
    poolThreadCache = &noCache;
    {
        platform::SpinLockGuard guard(cacheRegistry.lock);
        // Unload frees every cache; a thread already on its way out when the
        // key was deleted may still get here, and then has nothing to give.
        if (cacheRegistry.closed)
            return;
        for (unsigned c = 0; c < kPoolClassCount; ++c)
            returnBin(cache->bins[c], poolSizeClasses[c]);
        if (cache->previous)
            cache->previous->next = cache->next;
        else
            cacheRegistry.first = cache->next;
        if (cache->next)
            cache->next->previous = cache->previous;
        // Kept for the next thread, empty.
        cache->previous = nullptr;
        cache->next = cacheRegistry.ready;
        cacheRegistry.ready = cache;
    }
}

// Gives the calling thread its cache at its first call into the pool: one
// made ahead or left by an ended thread, else the only time a thread
// allocates for the pool's own use, whatever it allocates later.
PoolThreadCache* openThreadCache()
{
    PoolThreadCache* cache = nullptr;
    {
        platform::SpinLockGuard guard(cacheRegistry.lock);
        if (!cacheRegistry.closed)
            cache = takeReadyCache();
    }
    if (!cache) {
        // Taken from the system heap outside the lock: that may take its time.
        cache = static_cast<PoolThreadCache*>(std::malloc(sizeof(PoolThreadCache)));
        if (!cache)
            poolOutOfMemory(sizeof(PoolThreadCache));
    }
    new (cache) PoolThreadCache;
    for (unsigned c = 0; c < kPoolClassCount; ++c)
        cache->bins[c].limit = cacheLimitOf(c);

    bool opened = false;
    {
        platform::SpinLockGuard guard(cacheRegistry.lock);
        if (!cacheRegistry.closed && !cacheRegistry.keyMade) {
            // Without a key no cache could go back at thread exit: then every
            // thread works on the shared queues.
            cacheRegistry.keyMade = pthread_key_create(&cacheRegistry.key, &closeThreadCache) == 0;
            cacheRegistry.closed = !cacheRegistry.keyMade;
        }
        if (!cacheRegistry.closed && pthread_setspecific(cacheRegistry.key, cache) == 0) {
            cache->next = cacheRegistry.first;
            if (cache->next)
                cache->next->previous = cache;
            cacheRegistry.first = cache;
            opened = true;
        }
    }
    if (!opened) {
        if (!isMadeAhead(cache))
            std::free(cache);
        cache = &noCache;
    }
    poolThreadCache = cache;
    return cache;
}

// At unload: no key destructor may run module code once the module is gone,
// so the key goes first; then every cache still open (of threads that outlive
// the unload) is freed. Their blocks lie in chunks that are freed next.
void closeThreadCaches()
{
    platform::SpinLockGuard guard(cacheRegistry.lock);
    cacheRegistry.closed = true;
    if (cacheRegistry.keyMade)
        pthread_key_delete(cacheRegistry.key);
    cacheRegistry.keyMade = false;
    for (PoolThreadCache* list : {cacheRegistry.first, cacheRegistry.ready}) {
        while (list) {
            PoolThreadCache* next = list->next;
            if (!isMadeAhead(list))
                std::free(list);
            list = next;
        }
    }
    cacheRegistry.first = nullptr;
    cacheRegistry.ready = nullptr;
    // Late calls on this thread (exit handlers that run after this one) go
    // to the shared queues.
    poolThreadCache = &noCache;
}
#endif

// Closes the thread caches and releases the classes at unload, last class
// first. Constructed before every static object that may hold a pooled
// block, so it runs after their exits.
// The table itself needs no start-up: it is filled in at compile time.
struct PoolUnloader {
    PoolUnloader() {}
    ~PoolUnloader()
    {
#ifndef DAX_POOL_PASSTHROUGH
        closeThreadCaches();
#endif
        for (unsigned c = kPoolClassCount; c-- > 0;)
            releasePoolSizeClass(poolSizeClasses[c]);
    }
};

__attribute__((init_priority(kStepPoolRelease))) PoolUnloader poolUnloader;

} // namespace

constinit std::array<PoolSizeClass, kPoolClassCount> poolSizeClasses = makePoolSizeClasses();

#ifndef DAX_POOL_PASSTHROUGH
constinit __thread PoolThreadCache* poolThreadCache = nullptr;

void* allocCachedBlock(uint64_t c)
{
    PoolSizeClass& cls = poolSizeClasses[c];
    PoolThreadCache* cache = poolThreadCache;
    if (!cache)
        cache = openThreadCache();
    if (cache == &noCache)
        return allocFromPoolClass(cls);
    PoolThreadCache::Bin& bin = cache->bins[c];
    uint32_t taken;
    if (void* block = cls.freeList.popChain(batchOf(bin), taken)) {
        bin.head = *static_cast<void**>(block);
        bin.count = taken - 1;
        return block;
    }
    return allocPoolBlock(cls);
}
#endif

void poolReturnThreadCache()
{
#ifndef DAX_POOL_PASSTHROUGH
    PoolThreadCache* cache = poolThreadCache;
    if (!cache || cache == &noCache)
        return;
    for (unsigned c = 0; c < kPoolClassCount; ++c)
        returnBin(cache->bins[c], poolSizeClasses[c]);
#endif
}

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

void freeUncachedBlock(void* block)
{
    uint8_t* p = static_cast<uint8_t*>(block);
#ifdef DAX_POOL_PASSTHROUGH
    freeSeparateBlock(p);
#else
    uint8_t tag = p[-1];
    if (tag == kBigBlockTag) {
        freeSeparateBlock(p);
        return;
    }
    PoolSizeClass& cls = poolSizeClasses[tag];
    PoolThreadCache* cache = poolThreadCache;
    if (!cache)
        cache = openThreadCache();
    if (cache == &noCache) {
        cls.freeList.push(p);
        return;
    }
    PoolThreadCache::Bin& bin = cache->bins[tag];
    *static_cast<void**>(block) = bin.head;
    bin.head = block;
    if (++bin.count <= bin.limit)
        return;
    // The bin is full: the newest blocks, this one first, go to the shared
    // queue as one chain.
    uint32_t give = batchOf(bin);
    void* last = block;
    for (uint32_t i = 1; i < give; ++i)
        last = *static_cast<void**>(last);
    bin.head = *static_cast<void**>(last);
    bin.count -= give;
    cls.freeList.pushChain(block, last);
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
