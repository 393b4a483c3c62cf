#pragma once
// The audio block pool of one plug-in instance: reference-counted blocks of
// samples that processes hand to each other by pointer. A block released by
// its last holder goes onto a free list of its row, so once the graph has
// run a block or two at a format, allocation only pops free lists.
//
// Rows: every process allocates from one row (129 list heads: 128 size
// classes of 512-byte steps up to 64 KB, and one list of larger blocks).
// The pool also owns the workspaces and the free call records that the
// filter op library keeps per instance.
//
// Threads: one thread at a time (the audio thread while processing runs, the
// main thread while the instance is built or torn down). No locks, no atomic
// operations: a block is never shared across threads.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"

#include <cstddef>
#include <cstdint>

namespace dax {

constexpr int32_t kAudioPoolClassCount = 128;
constexpr int32_t kAudioPoolLargeList = 128;
constexpr int32_t kAudioPoolClassBytes = 512;
constexpr int32_t kAudioPoolMaxClassBytes = kAudioPoolClassCount * kAudioPoolClassBytes;

// The free-list heads of one row; a free block is linked through the first
// 8 bytes of its data. New blocks are made at the largest class the row has
// made so far, so that any free block serves any request up to it.
struct AudioPoolRow {
    void* heads[kAudioPoolClassCount + 1];
    int32_t largestClass; // the largest size class the row has made (0..127)
    int32_t blockCount; // blocks made and not given back to the system, held or free
};

// Lies immediately in front of the data of every block; the data starts on
// a 16-byte boundary.
struct AudioBufferHeader {
    void* rawStorage; // what the allocator returned; freed at the end
    AudioPoolRow* owner; // the row whose lists the block returns to
    int32_t classIndex; // 0..127, or 128 for a large block
    int32_t capacity; // usable bytes of the data
    int32_t refCount; // holders; 1 also while on a free list
};

// A workspace kept per instance by id (the filter op library's).
class CAudioPoolWorkspace : public CDaxMemAllocator {
public:
    virtual ~CAudioPoolWorkspace();
};

// The head of a call record kept on the pool's free list.
struct AudioPoolCallRecord {
    AudioPoolCallRecord* next;
};

struct AudioBufferPool : CDaxMemAllocator {
    AudioBufferPool() = default;
    AudioBufferPool(const AudioBufferPool&) = delete;
    AudioBufferPool& operator=(const AudioBufferPool&) = delete;

    // Row pointers (null until first asked for); rows.count is the row count.
    CInlineArray<AudioPoolRow*> rows;
    AudioPoolCallRecord* callRecords = nullptr;
    CIntKeyMap<CAudioPoolWorkspace*> workspaces;
};

inline AudioBufferHeader* audioBlockHeader(const void* data)
{
    return reinterpret_cast<AudioBufferHeader*>(
        const_cast<char*>(static_cast<const char*>(data)) - sizeof(AudioBufferHeader));
}

// No rows, no call records, no workspaces.
void bufferPoolInit(AudioBufferPool& pool);
// Row n, made on first use (rows before it are left null until asked for).
AudioPoolRow* bufferPoolGetRow(AudioBufferPool& pool, int32_t n);
// The data of a block of at least length bytes (length >= 1) with one holder.
// Its contents are whatever was last written into it.
void* bufferPoolAlloc(AudioPoolRow* row, int32_t length);
// A block of count samples.
inline double* allocSampleBlock(AudioPoolRow* row, int32_t count)
{
    return static_cast<double*>(bufferPoolAlloc(row, count > 0 ? count * int32_t(sizeof(double)) : 1));
}
// Off the audio thread: from now on the row makes blocks of at least length
// bytes, and its free blocks smaller than that go back to the system, so
// that every block it holds later serves a request of that length.
void bufferPoolRaiseClass(AudioPoolRow* row, int32_t length);
// One more holder.
inline void retainRefBlock(const void* data)
{
    ++audioBlockHeader(data)->refCount;
}
// One holder less; the last one puts the block on its row's free list.
void releaseRefBlock(const void* data);
// The same through a holder; a null holder does nothing. The holder keeps
// its pointer.
void releaseRefBlock(double* const* holder);
// The blocks the pool's rows hold from the system now, held or free.
int64_t bufferPoolBlockCount(const AudioBufferPool& pool);
// The blocks on a row's free lists now (walks them: off the audio thread).
int64_t bufferPoolFreeBlockCount(const AudioPoolRow& row);
// Off the audio thread: makes blocks of the row's largest class onto its
// free lists until it holds count free ones.
void bufferPoolKeepFree(AudioPoolRow* row, int64_t count);
// Frees the workspaces, the call records and every free block, then the rows.
// Blocks still held are not the pool's to free: holders release first.
void bufferPoolDestroy(AudioBufferPool& pool);

} // namespace dax
