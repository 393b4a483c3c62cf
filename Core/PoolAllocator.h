#pragma once
// The pooled allocator: every block up to 4080 bytes comes from one of 255
// size classes (16 to 4080 bytes in steps of 16), larger blocks from the system
// heap. The byte just before every block (its tag) names its class, or 255 for
// a big block, so freeing needs no size. Allocation and freeing never block:
// free blocks sit on lock-free queues, and a class's lock is held only while
// it grows by a chunk. Pooled memory stays with its class until unload.
//
// With DAX_POOL_PASSTHROUGH every block is its own malloc (same header bytes),
// so memory checkers see each block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Core/CheckedObject.h"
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

// Gives a block of the class; called when its free list was found empty.
void* allocPoolBlock(PoolSizeClass& cls);
// Gives a big block of n bytes from the system heap.
void* allocBigBlock(uint64_t n);
// Gives back any block of this allocator; block must not be null.
void freePoolBlock(void* block);
// Gives a block of n bytes holding the first min(capacity, n) bytes of block
// (which may be null) and frees block.
void* reallocPoolBlock(void* block, size_t n);
// Frees every chunk of a class, newest first, and leaves it empty.
void releasePoolSizeClass(PoolSizeClass& cls);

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
// mode, a malloc) otherwise.
inline void* allocFromPoolClass(PoolSizeClass& cls)
{
#ifndef DAX_POOL_PASSTHROUGH
    if (void* block = cls.freeList.pop())
        return block;
#endif
    return allocPoolBlock(cls);
}

// The allocation sequence: never returns null.
inline void* poolAlloc(size_t n)
{
    uint64_t c = poolClassOf(n);
    if (c >= kPoolClassCount)
        return allocBigBlock(n);
    return allocFromPoolClass(poolSizeClasses[c]);
}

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
