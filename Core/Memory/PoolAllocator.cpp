#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/StartupSteps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>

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

// A chunk is one malloc: its first 8 bytes link it to the chunk made before
// it in its class (or, on reserve, to the next reserve chunk), the next 4
// hold its block count, and its blocks follow from the first 16-byte
// boundary past them.
constexpr size_t kChunkCountAt = 8;

uint64_t chunkBytes(const PoolSizeClass& cls, uint64_t count)
{
    return cls.stride * count + 24;
}

uint64_t chunkBlockCount(const uint8_t* chunk)
{
    uint32_t count;
    std::memcpy(&count, chunk + kChunkCountAt, sizeof count);
    return count;
}

// Makes a chunk of count blocks ready to join its class: every block tagged,
// the blocks after the first linked into one chain, the highest first, so
// that joining is one push. Touches nothing of the class but its constants,
// so any thread makes one without the class's lock.
uint8_t* makeChunk(const PoolSizeClass& cls, uint64_t count)
{
    const uint64_t bytes = chunkBytes(cls, count);
    uint8_t* chunk = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    if (!chunk)
        poolOutOfMemory(bytes);
    const uint32_t stored = uint32_t(count);
    std::memcpy(chunk + kChunkCountAt, &stored, sizeof stored);
    uint8_t* first = blockAfterHeader(chunk);
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* block = first + i * cls.stride;
        block[-1] = cls.classIndex;
        if (i >= 2)
            *reinterpret_cast<void**>(block) = block - cls.stride;
    }
    return chunk;
}

// Under the class's lock: the chunk becomes the class's newest, its first
// block is the caller's and the others go onto the free list (the highest on
// top); the next chunk grows until the cap.
void* joinChunk(PoolSizeClass& cls, uint8_t* chunk)
{
    std::memcpy(chunk, &cls.chunks, sizeof(void*));
    __atomic_store_n(&cls.chunks, static_cast<void*>(chunk), __ATOMIC_RELEASE);
    const uint64_t count = chunkBlockCount(chunk);
    uint8_t* first = blockAfterHeader(chunk);
    if (count > 1)
        cls.freeList.pushChain(first + (count - 1) * cls.stride, first + cls.stride);
    const uint64_t next = cls.chunkBlocks;
    if (next < cls.chunkCap)
        __atomic_store_n(&cls.chunkBlocks, next + next * 10 / 16, __ATOMIC_RELAXED);
    return first;
}

// The refill thread, its wake-up and its work: reserve top-ups and block
// orders. The mutex serialises top-ups and the thread's start and stop; it
// is a leaf (only malloc runs under it) and no marked thread takes it.
struct RefillThread {
    std::mutex mutex;
    sem_t wake {};
    pthread_t thread {};
    // Atomic access: marked threads read it before they post or order.
    bool running = false;
    bool stopping = false;
    // Set at unload: nothing starts the thread again.
    bool closed = false;
    platform::LockFreeLifo orders;
    // Bytes of the chunks on reserve (atomic access).
    uint64_t reserveBytes = 0;
    // Blocks on each class's reserve (atomic access): its chunks keep the
    // size they had when made, so the reserve is measured in blocks.
    uint64_t reserveBlocks[kPoolClassCount] {};
};

constinit RefillThread refill;

bool refillRunning()
{
    return __atomic_load_n(&refill.running, __ATOMIC_ACQUIRE);
}

// Never blocks: a semaphore post is an atomic add and, with the thread
// asleep, one futex wake.
void wakeRefill()
{
    if (refillRunning())
        sem_post(&refill.wake);
}

// A chunk of the class's reserve, or null when it has none.
uint8_t* takeReserveChunk(PoolSizeClass& cls)
{
    uint8_t* chunk = static_cast<uint8_t*>(cls.reserve.pop());
    if (!chunk)
        return nullptr;
    const uint64_t count = chunkBlockCount(chunk);
    __atomic_sub_fetch(&cls.reserveCount, 1u, __ATOMIC_RELAXED);
    __atomic_sub_fetch(&refill.reserveBlocks[cls.classIndex], count, __ATOMIC_RELAXED);
    __atomic_sub_fetch(&refill.reserveBytes, chunkBytes(cls, count), __ATOMIC_RELAXED);
    return chunk;
}

// Blocks the class's reserve lacks: it holds kPoolReserveDepth of the
// class's next chunk, so that a class that grew from the system since its
// reserve was made (its next chunk is larger now) is short too.
uint64_t reserveShortfall(const PoolSizeClass& cls)
{
    const uint64_t want = kPoolReserveDepth * __atomic_load_n(&cls.chunkBlocks, __ATOMIC_RELAXED);
    const uint64_t have = __atomic_load_n(&refill.reserveBlocks[cls.classIndex], __ATOMIC_RELAXED);
    return have < want ? want - have : 0;
}

// Under the refill mutex: every class in use gets its reserve back to its
// depth, in chunks of the size its next chunk has now.
void topUpReserves()
{
    for (PoolSizeClass& cls : poolSizeClasses) {
        if (!__atomic_load_n(&cls.chunks, __ATOMIC_ACQUIRE))
            continue;
        while (reserveShortfall(cls) > 0) {
            const uint64_t count = __atomic_load_n(&cls.chunkBlocks, __ATOMIC_RELAXED);
            cls.reserve.push(makeChunk(cls, count));
            __atomic_add_fetch(&cls.reserveCount, 1u, __ATOMIC_RELAXED);
            __atomic_add_fetch(&refill.reserveBlocks[cls.classIndex], count, __ATOMIC_RELAXED);
            __atomic_add_fetch(&refill.reserveBytes, chunkBytes(cls, count), __ATOMIC_RELAXED);
        }
    }
}

// Every class grows here when its free list ran empty, under its lock: on a
// marked thread by a chunk of its reserve while it has one, else by one from
// the system heap.
void* addChunk(PoolSizeClass& cls)
{
    uint8_t* chunk = poolTakesReserve ? takeReserveChunk(cls) : nullptr;
    if (!chunk)
        chunk = makeChunk(cls, cls.chunkBlocks);
    return joinChunk(cls, chunk);
}

// After a class grew, out of its lock: a class short of its reserve (it
// just gave a chunk, its next chunk grew, or it was first used after the
// last top-up, on whatever thread) wakes the refill thread, so that the audio thread finds
// the reserve full at the class's next growth.
void refillIfShort(const PoolSizeClass& cls)
{
    if (reserveShortfall(cls) > 0)
        wakeRefill();
}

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

void serveBlockOrders();

void* refillMain(void*)
{
    for (;;) {
        while (sem_wait(&refill.wake) != 0 && errno == EINTR) {
        }
        if (__atomic_load_n(&refill.stopping, __ATOMIC_ACQUIRE))
            break;
        {
            std::lock_guard<std::mutex> guard(refill.mutex);
            topUpReserves();
        }
        serveBlockOrders();
    }
    // Orders dropped just before the stop still hold memory.
    serveBlockOrders();
    return nullptr;
}

// Under the refill mutex. The thread runs at normal priority whatever the
// caller's: it must never compete with a host's audio thread.
void startRefillThread()
{
    if (refill.running || refill.closed)
        return;
    if (sem_init(&refill.wake, 0, 0) != 0)
        return;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    sched_param param {};
    pthread_attr_setschedparam(&attr, &param);
    refill.stopping = false;
    const bool started = pthread_create(&refill.thread, &attr, &refillMain, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (!started) {
        sem_destroy(&refill.wake);
        return;
    }
    pthread_setname_np(refill.thread, "pool-refill");
    __atomic_store_n(&refill.running, true, __ATOMIC_RELEASE);
}

// At unload: the thread is module code and must be gone before the module
// is unmapped, so it is joined here; nothing starts it again.
void stopRefillThread()
{
    pthread_t thread;
    {
        std::lock_guard<std::mutex> guard(refill.mutex);
        refill.closed = true;
        if (!refill.running)
            return;
        __atomic_store_n(&refill.running, false, __ATOMIC_RELEASE);
        __atomic_store_n(&refill.stopping, true, __ATOMIC_RELEASE);
        thread = refill.thread;
    }
    sem_post(&refill.wake);
    pthread_join(thread, nullptr);
    sem_destroy(&refill.wake);
}

// Frees the chunks a class holds on reserve.
void releaseReserve(PoolSizeClass& cls)
{
    while (void* chunk = cls.reserve.pop())
        std::free(chunk);
    cls.reserveCount = 0;
    refill.reserveBlocks[cls.classIndex] = 0;
}

// Closes the thread caches and releases the classes at unload, last class
// first. Constructed before every static object that may hold a pooled
// block, so it runs after their exits.
// The table itself needs no start-up: it is filled in at compile time.
struct PoolUnloader {
    PoolUnloader() {}
    ~PoolUnloader()
    {
        stopRefillThread();
        closeThreadCaches();
        for (PoolSizeClass& cls : poolSizeClasses)
            releaseReserve(cls);
        refill.reserveBytes = 0;
        for (unsigned c = kPoolClassCount; c-- > 0;)
            releasePoolSizeClass(poolSizeClasses[c]);
    }
};

__attribute__((init_priority(kStepPoolRelease))) PoolUnloader poolUnloader;

} // namespace

constinit std::array<PoolSizeClass, kPoolClassCount> poolSizeClasses = makePoolSizeClasses();

[[gnu::tls_model("initial-exec")]] constinit __thread bool poolTakesReserve = false;

#ifdef DAX_POOL_PASSTHROUGH
namespace {
// The mode, chosen at the first call: 0 not yet, 1 pass through, 2 pooled.
// getenv allocates nothing, so the choice may come at the very first block.
constinit uint8_t poolMode = 0;
} // namespace

bool poolPassesThrough()
{
    uint8_t mode = __atomic_load_n(&poolMode, __ATOMIC_RELAXED);
    if (mode == 0) {
        // Threads that race here read the same environment and agree.
        const char* asked = std::getenv("DAX_POOL_MODE");
        mode = asked && std::strcmp(asked, "pooled") == 0 ? 2 : 1;
        __atomic_store_n(&poolMode, mode, __ATOMIC_RELAXED);
    }
    return mode == 1;
}
#endif

// An order's state moves from placed to made on the refill thread, or to
// dropped by its holder; whichever thread loses that race frees the order.
enum : uint32_t { kOrderPlaced, kOrderMade, kOrderDropped };

struct PoolBlockOrder {
    PoolBlockOrder* next; // link on the refill thread's queue
    uint64_t bytes;
    void* block;
    uint32_t state; // atomic access
};

namespace {

void freeOrder(PoolBlockOrder* order)
{
    if (order->block)
        freePoolBlock(order->block);
    freePoolBlock(order);
}

// On the refill thread: makes the blocks of placed orders, and frees
// dropped ones with what they hold.
void serveBlockOrders()
{
    while (auto* order = static_cast<PoolBlockOrder*>(refill.orders.pop())) {
        if (__atomic_load_n(&order->state, __ATOMIC_ACQUIRE) == kOrderDropped) {
            freeOrder(order);
            continue;
        }
        order->block = poolAlloc(size_t(order->bytes));
        uint32_t placed = kOrderPlaced;
        if (!__atomic_compare_exchange_n(&order->state, &placed, kOrderMade, false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE))
            freeOrder(order);
    }
}

// Whether work for the refill thread goes to it: on a marked thread while
// it runs.
bool handsToRefill()
{
    return poolTakesReserve && refillRunning();
}

} // namespace

PoolBlockOrder* poolPlaceBlockOrder(uint64_t bytes)
{
    auto* order = static_cast<PoolBlockOrder*>(poolAlloc(sizeof(PoolBlockOrder)));
    order->next = nullptr;
    order->bytes = bytes;
    order->block = nullptr;
    if (handsToRefill()) {
        order->state = kOrderPlaced;
        refill.orders.push(order);
        wakeRefill();
        return order;
    }
    order->block = poolAlloc(size_t(bytes));
    order->state = kOrderMade;
    return order;
}

void* poolOrderedBlock(PoolBlockOrder* order)
{
    return __atomic_load_n(&order->state, __ATOMIC_ACQUIRE) == kOrderMade ? order->block : nullptr;
}

void poolDropBlockOrder(PoolBlockOrder* order)
{
    if (!order)
        return;
    // Still placed: the refill thread frees it when it comes to it.
    uint32_t placed = kOrderPlaced;
    if (__atomic_compare_exchange_n(&order->state, &placed, kOrderDropped, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return;
    if (handsToRefill()) {
        __atomic_store_n(&order->state, kOrderDropped, __ATOMIC_RELAXED);
        refill.orders.push(order);
        wakeRefill();
        return;
    }
    freeOrder(order);
}

void poolTopUpReserves()
{
    if (poolPassesThrough())
        return;
    std::lock_guard<std::mutex> guard(refill.mutex);
    if (refill.closed)
        return;
    topUpReserves();
    startRefillThread();
}

PoolReserveState poolReserveState()
{
    PoolReserveState state;
    for (const PoolSizeClass& cls : poolSizeClasses) {
        state.chunks += __atomic_load_n(&cls.reserveCount, __ATOMIC_RELAXED);
        if (__atomic_load_n(&cls.chunks, __ATOMIC_ACQUIRE))
            state.missing += reserveShortfall(cls);
    }
    state.bytes = __atomic_load_n(&refill.reserveBytes, __ATOMIC_RELAXED);
    return state;
}

[[gnu::tls_model("initial-exec")]] constinit __thread PoolThreadCache* poolThreadCache = nullptr;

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

void poolReturnThreadCache()
{
    PoolThreadCache* cache = poolThreadCache;
    if (!cache || cache == &noCache)
        return;
    for (unsigned c = 0; c < kPoolClassCount; ++c)
        returnBin(cache->bins[c], poolSizeClasses[c]);
}

void* allocPoolBlock(PoolSizeClass& cls)
{
    if (poolPassesThrough())
        return allocSeparateBlock((uint64_t(cls.classIndex) + 1) * 16, cls.classIndex);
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
    refillIfShort(cls);
    return block;
}

void* allocBigBlock(uint64_t n)
{
    return allocSeparateBlock(n, kBigBlockTag);
}

void freeUncachedBlock(void* block)
{
    uint8_t* p = static_cast<uint8_t*>(block);
    uint8_t tag = p[-1];
    // A big block is its own malloc, and so is every block in pass-through mode.
    if (tag == kBigBlockTag || poolPassesThrough()) {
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
