#pragma once
// The pooled allocator: every block up to 4080 bytes comes from one of 255
// size classes (16 to 4080 bytes in steps of 16), larger blocks from the system
// heap. The byte just before every block (its tag) names its class, or 255 for
// a big block, so freeing needs no size. Allocation and freeing never block:
// free blocks sit on lock-free queues, and a class's lock is held only while
// it grows by a chunk. Pooled memory stays with its class until unload.
//
// In front of the shared queues each thread keeps a cache of free blocks per
// class (PoolThreadCache), so the common allocation and free touch only memory
// of the calling thread. Blocks move between a cache and its class's shared
// queue in chains of several at once: a cache that runs empty takes a batch,
// one that runs full gives a batch back, and so a block freed on another
// thread comes back through the shared queue. A thread gets its cache at its
// first call into the pool, one of a few made ahead (or one an ended thread
// left) while there are any, so that a host's audio thread takes nothing
// from the system for it; the cache's blocks go back to the shared queues
// when the thread ends. Any thread calls any function here.
//
// A thread that must take nothing from the system (a host's audio thread
// while it processes, marked by PoolRealtimeScope) never waits for a chunk
// from the system heap either: when a class runs empty there, it grows by a
// chunk made ahead, one of the class's reserve, and wakes the refill thread
// with a semaphore post, which never blocks. The refill thread, a plain
// thread of the module at normal priority, makes the next chunk. Every class
// in use keeps as many blocks on reserve as kPoolReserveDepth of its next
// chunks hold (a class that grew since its reserve was made gets more); a
// class no thread has used keeps none. Blocks of any size that such a
// thread needs are ordered (PoolBlockOrder) and made by the same thread. The
// refill thread starts at the first poolTopUpReserves (a set-up, never at
// load) and is joined at unload.
//
// In pass-through mode every block is its own malloc (same header bytes) and
// there are no caches, reserves or refill thread, so memory checkers see each
// block. Builds for the checkers (DAX_POOL_PASSTHROUGH) pass through unless
// the environment holds DAX_POOL_MODE=pooled (poolPassesThrough).
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Core/Memory/CheckedObject.h"
#include "Platform/LockFreeLifo.h"
#include "Platform/SpinLock.h"

namespace dax {

// Descriptor of one size class.
struct PoolSizeClass {
    platform::SpinLock lock;        // held only while a chunk is added
    uint64_t chunkCap = 0;          // chunk size (blocks) at which growth stops
    uint64_t stride = 0;            // distance between blocks: block size + 16
    uint64_t chunkBlocks = 0;       // blocks of the next chunk
    void* chunks = nullptr;         // newest chunk; each links to the one before
    platform::LockFreeLifo freeList; // free blocks, link at offset 0
    platform::LockFreeLifo reserve; // chunks made ahead, not yet part of the class
    uint32_t reserveCount = 0;      // chunks on reserve (atomic access)
    uint8_t classIndex = 0;         // written into the tag byte of each block
};

constexpr unsigned kPoolClassCount = 255;
constexpr uint64_t kPoolMaxBlock = 4080;
constexpr uint8_t kBigBlockTag = 255;

// Sets a descriptor up for blocks of blockSize bytes, class number classIndex.
constexpr void initPoolSizeClass(PoolSizeClass& cls, uint64_t blockSize, uint8_t classIndex)
{
    cls.classIndex = classIndex;
    cls.chunkBlocks = 4;
    cls.stride = ((blockSize < 16 ? 16 : blockSize) & ~uint64_t(15)) + 16;
    cls.chunkCap = cls.stride >= 1024 ? 48 : cls.stride >= 512 ? 64 : cls.stride >= 256 ? 256 : 512;
}

// The class table, indexed by class number; class c serves (c + 1) x 16 bytes.
// It is filled in at compile time, so it is valid before any code runs.
extern std::array<PoolSizeClass, kPoolClassCount> poolSizeClasses;

// One thread's free blocks: per class a list linked through the blocks' first
// 8 bytes, as on the shared queues. Its own memory is static (the caches made
// ahead) or from the system heap, never from the pool. Only its thread
// touches the bins.
struct PoolThreadCache {
    struct Bin {
        void* head = nullptr; // most recently cached block, null when empty
        uint32_t count = 0; // blocks on the list
        uint32_t limit = 0; // blocks kept at most; a free past it gives a batch back
    };
    Bin bins[kPoolClassCount];
    // Every open cache is on one list, so that unload can free them all.
    PoolThreadCache* next = nullptr;
    PoolThreadCache* previous = nullptr;
};

// The calling thread's cache; null before its first call into the pool. A
// plain pointer: it has no destructor, so nothing runs at thread exit from
// here, and the cache is given back through a thread-specific key instead.
// Every per-thread value of the library is of the initial-exec model: in the
// bundle, which a host loads with dlopen, one of the default model has its
// memory made by malloc at a thread's first use of it, and the first process
// call of a host's new audio thread must take nothing from the system.
[[gnu::tls_model("initial-exec")]] extern __thread PoolThreadCache* poolThreadCache;

// Gives a block of class classIndex when the calling thread's bin for it is
// empty (or the thread has no cache yet): a batch from the shared queue, else a
// chunk.
void* allocCachedBlock(uint64_t classIndex);
// Puts the calling thread's cached blocks back on their classes' shared
// queues, where every thread finds them (after work whose blocks another
// thread will need, such as preparing an instance for its audio thread).
void poolReturnThreadCache();
// Gives back a block that the fast path of freePoolBlock did not keep: a big
// block, or a pooled one when the thread's bin is full or not made yet.
void freeUncachedBlock(void* block);

// Gives a block of the class; called when its free list was found empty.
void* allocPoolBlock(PoolSizeClass& cls);
// Gives a big block of n bytes from the system heap.
void* allocBigBlock(uint64_t n);
// Gives a block of n bytes holding the first min(capacity, n) bytes of block
// (which may be null) and frees block.
void* reallocPoolBlock(void* block, size_t n);
// Frees every chunk of a class, newest first, and leaves it empty.
void releasePoolSizeClass(PoolSizeClass& cls);

// Whether every block is its own malloc. The checkers' builds pass through so
// that each block is seen, yet the thread checker must also watch the caches,
// the shared queues and the refill thread: there DAX_POOL_MODE=pooled in the
// environment keeps the pool's own mode. The environment is read at the first
// call, before the first block, and the answer holds for the process, since a
// block must go back the way it came. Other builds always pool: a constant
// false, so their fast paths below stay as they are.
#ifdef DAX_POOL_PASSTHROUGH
bool poolPassesThrough();
#else
constexpr bool poolPassesThrough() { return false; }
#endif

// Class number for a request of n bytes; above 254 means a big block.
constexpr uint64_t poolClassOf(uint64_t n) { return n ? (n - 1) >> 4 : 0; }

// Usable bytes of a block: its class's block size, or a big block's size.
inline size_t poolBlockCapacity(const void* block)
{
    const uint8_t* p = static_cast<const uint8_t*>(block);
    uint8_t tag = p[-1];
    if (tag != kBigBlockTag)
        return (size_t(tag) + 1) * 16;
    uint64_t n;
    __builtin_memcpy(&n, p - 9, sizeof n);
    return size_t(n);
}

// One block from a class: its free list first, a new chunk (or, in pass-through
// mode, a malloc) otherwise. Works on the shared queue alone, past any thread
// cache.
inline void* allocFromPoolClass(PoolSizeClass& cls)
{
    if (!poolPassesThrough())
        if (void* block = cls.freeList.pop())
            return block;
    return allocPoolBlock(cls);
}

// The allocation sequence: never returns null.
inline void* poolAlloc(size_t n)
{
    uint64_t c = poolClassOf(n);
    if (c >= kPoolClassCount)
        return allocBigBlock(n);
    if (poolPassesThrough())
        return allocPoolBlock(poolSizeClasses[c]);
    if (PoolThreadCache* cache = poolThreadCache) {
        PoolThreadCache::Bin& bin = cache->bins[c];
        if (void* block = bin.head) [[likely]] {
            bin.head = *static_cast<void**>(block);
            --bin.count;
            return block;
        }
    }
    return allocCachedBlock(c);
}

// Gives back any block of this allocator; block must not be null.
inline void freePoolBlock(void* block)
{
    uint8_t tag = static_cast<const uint8_t*>(block)[-1];
    if (PoolThreadCache* cache = poolThreadCache; !poolPassesThrough() && cache && tag != kBigBlockTag) {
        PoolThreadCache::Bin& bin = cache->bins[tag];
        if (bin.count < bin.limit) [[likely]] {
            *static_cast<void**>(block) = bin.head;
            bin.head = block;
            ++bin.count;
            return;
        }
    }
    freeUncachedBlock(block);
}

// Next chunks' worth of blocks every class in use keeps on reserve. A change
// on the audio thread (a routing preset's new channel group, meters first
// watched, an instance's first use of what another one primed) grows a class
// by two of its chunks at most before the refill thread catches up.
constexpr uint32_t kPoolReserveDepth = 2;

// Set while the calling thread takes from the reserves (PoolRealtimeScope).
[[gnu::tls_model("initial-exec")]] extern __thread bool poolTakesReserve;

// Marks the calling thread, for the life of the scope, as one that must take
// nothing from the system: a class that runs empty takes a chunk of its
// reserve, and block orders go to the refill thread. Scopes nest.
class PoolRealtimeScope {
public:
    PoolRealtimeScope() : outer(poolTakesReserve) { poolTakesReserve = true; }
    ~PoolRealtimeScope() { poolTakesReserve = outer; }
    PoolRealtimeScope(const PoolRealtimeScope&) = delete;
    PoolRealtimeScope& operator=(const PoolRealtimeScope&) = delete;

private:
    bool outer;
};

// Off the audio thread, after work that brought the classes to their peak
// (an instance's set-up): fills every reserve to its depth on the calling
// thread and starts the refill thread if it is not running. Until the first
// call, a class that runs empty on a marked thread grows from the system.
void poolTopUpReserves();

// What the reserves hold, read while other threads may move them.
struct PoolReserveState {
    uint64_t chunks = 0; // chunks on reserve
    uint64_t bytes = 0; // their memory
    uint64_t missing = 0; // blocks the classes in use lack to their depth
};
PoolReserveState poolReserveState();

// An order for one block of any size from a thread that must take nothing
// from the system; its memory comes from the pooled allocator (a big block
// from the system heap) on the refill thread. Dropping an order there gives
// its block back there too, so the audio thread never frees to the system.
struct PoolBlockOrder;
// Places an order for a block of at least bytes bytes; never null. Off a
// marked thread, or while the refill thread does not run, the block is made
// at once.
PoolBlockOrder* poolPlaceBlockOrder(uint64_t bytes);
// The ordered block once it is made (on a later call, after a marked thread
// placed it), else null. It stays the order's until the order is dropped.
void* poolOrderedBlock(PoolBlockOrder* order);
// Gives back an order and its block, made or not; a null order does nothing.
void poolDropBlockOrder(PoolBlockOrder* order);

// Base of classes whose objects live in pooled blocks.
class CDaxMemAllocator : public CCheckedObject {
public:
    static void* operator new(size_t n) { return poolAlloc(n); }
    static void operator delete(void* p)
    {
        if (p)
            freePoolBlock(p);
    }
    // Constructing in a block obtained elsewhere (creators by tag).
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

// A plain container (a map, an inline array) made with new from the pooled
// allocator, for code that keeps one behind a pointer: the container types
// themselves allocate their nodes from the pool but are made by value.
template <class T> struct CPooled : T, CDaxMemAllocator {
    using T::T;
};

} // namespace dax
