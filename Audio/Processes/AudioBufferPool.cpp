#include "Audio/Processes/AudioBufferPool.h"

#include <cstring>

namespace dax {

namespace {

// A row as this file makes it: the row, then a bit per size class telling
// which class lists hold a block, so that a request finds the first one at
// or above its class without walking the empty lists in between (a row
// whose blocks are all of its largest class serves every smaller request
// from there). Every row comes from bufferPoolGetRow.
struct MarkedRow {
    AudioPoolRow row;
    uint64_t filled[kAudioPoolClassCount / 64]; // bit c: row.heads[c] is not null
};
static_assert(kAudioPoolClassCount % 64 == 0);

uint64_t* filledBits(AudioPoolRow* row)
{
    return reinterpret_cast<MarkedRow*>(row)->filled;
}

// Room for the header and up to 16 bytes of alignment slack.
constexpr int32_t kBlockOverhead = 48;
static_assert(sizeof(AudioBufferHeader) <= 32);

void* createBlock(AudioPoolRow* row, int32_t classIndex, int32_t capacity)
{
    void* raw = poolAlloc(size_t(capacity) + kBlockOverhead);
    uintptr_t data = reinterpret_cast<uintptr_t>(raw) + sizeof(AudioBufferHeader);
    data = (data + 15) & ~uintptr_t(15);
    AudioBufferHeader* h = audioBlockHeader(reinterpret_cast<void*>(data));
    h->rawStorage = raw;
    h->owner = row;
    h->classIndex = classIndex;
    h->capacity = capacity;
    h->refCount = 1;
    ++row->blockCount;
    return reinterpret_cast<void*>(data);
}

void* popFree(AudioPoolRow* row, int32_t list)
{
    void* block = row->heads[list];
    if (block) {
        std::memcpy(&row->heads[list], block, sizeof(void*));
        if (!row->heads[list] && list < kAudioPoolClassCount)
            filledBits(row)[list / 64] &= ~(uint64_t(1) << (list % 64));
    }
    return block;
}

// The first class list at or above k that holds a block, or -1.
int32_t firstFilled(AudioPoolRow* row, int32_t k)
{
    const uint64_t* filled = filledBits(row);
    for (int32_t w = k / 64; w < kAudioPoolClassCount / 64; ++w) {
        uint64_t bits = filled[w];
        if (w == k / 64)
            bits &= ~uint64_t(0) << (k % 64);
        if (bits)
            return w * 64 + __builtin_ctzll(bits);
    }
    return -1;
}

// A free block taken off its list goes back to the system.
void freeBlock(AudioPoolRow* row, void* block)
{
    --row->blockCount;
    freePoolBlock(audioBlockHeader(block)->rawStorage);
}

void freeRow(AudioPoolRow* row)
{
    for (void*& head : row->heads) {
        while (void* block = head) {
            std::memcpy(&head, block, sizeof(void*));
            freePoolBlock(audioBlockHeader(block)->rawStorage);
        }
    }
    freePoolBlock(row);
}

} // namespace

CAudioPoolWorkspace::~CAudioPoolWorkspace() = default;

void bufferPoolInit(AudioBufferPool& pool)
{
    pool.rows.count = 0;
    pool.callRecords = nullptr;
    pool.workspaces.clear();
}

AudioPoolRow* bufferPoolGetRow(AudioBufferPool& pool, int32_t n)
{
    if (n < 0)
        return nullptr;
    if (n >= pool.rows.count) {
        if (n >= pool.rows.capacity) {
            int32_t capacity = pool.rows.capacity;
            while (n >= capacity)
                capacity = inlineArrayGrownCapacity(capacity);
            pool.rows.resize(capacity);
        }
        for (int32_t k = pool.rows.count; k <= n; ++k)
            pool.rows[k] = nullptr;
        pool.rows.count = n + 1;
    }
    if (!pool.rows[n]) {
        auto* marked = static_cast<MarkedRow*>(poolAlloc(sizeof(MarkedRow)));
        std::memset(marked, 0, sizeof(MarkedRow));
        pool.rows[n] = &marked->row;
    }
    return pool.rows[n];
}

void* bufferPoolAlloc(AudioPoolRow* row, int32_t length)
{
    if (length < 1)
        length = 1;
    if (length <= kAudioPoolMaxClassBytes) {
        const int32_t k = (length - 1) / kAudioPoolClassBytes;
        // A free block of a larger class serves too (it returns to its own
        // list), and a new block is made at least as large as the largest
        // the row has made: the blocks of a row stay interchangeable, so
        // sub-blocks of every length, as parameter changes at random offsets
        // cut them, reuse what full-length blocks left instead of taking
        // memory from the system on the audio thread.
        if (const int32_t j = firstFilled(row, k); j >= 0)
            return popFree(row, j);
        const int32_t c = k > row->largestClass ? k : row->largestClass;
        row->largestClass = c;
        return createBlock(row, c, (c + 1) * kAudioPoolClassBytes);
    }
    // Large blocks: only the most recently freed one is tried; one too small
    // is dropped rather than kept, so the list does not fill with blocks no
    // request fits.
    if (void* block = popFree(row, kAudioPoolLargeList)) {
        AudioBufferHeader* h = audioBlockHeader(block);
        if (h->capacity >= length)
            return block;
        freeBlock(row, block);
    }
    return createBlock(row, kAudioPoolLargeList, length);
}

void bufferPoolRaiseClass(AudioPoolRow* row, int32_t length)
{
    if (length < 1 || length > kAudioPoolMaxClassBytes)
        return;
    const int32_t k = (length - 1) / kAudioPoolClassBytes;
    if (k > row->largestClass)
        row->largestClass = k;
    for (int32_t j = 0; j < k; ++j) {
        while (void* block = popFree(row, j))
            freeBlock(row, block);
    }
}

void releaseRefBlock(const void* data)
{
    AudioBufferHeader* h = audioBlockHeader(data);
    if (h->refCount > 1) {
        --h->refCount;
        return;
    }
    void* block = const_cast<void*>(data);
    AudioPoolRow* row = h->owner;
    void*& head = row->heads[h->classIndex];
    std::memcpy(block, &head, sizeof(void*));
    head = block;
    if (h->classIndex < kAudioPoolClassCount)
        filledBits(row)[h->classIndex / 64] |= uint64_t(1) << (h->classIndex % 64);
}

void releaseRefBlock(double* const* holder)
{
    if (holder && *holder)
        releaseRefBlock(static_cast<const void*>(*holder));
}

int64_t bufferPoolBlockCount(const AudioBufferPool& pool)
{
    int64_t n = 0;
    for (int32_t k = 0; k < pool.rows.count; ++k)
        if (pool.rows[k])
            n += pool.rows[k]->blockCount;
    return n;
}

int64_t bufferPoolFreeBlockCount(const AudioPoolRow& row)
{
    int64_t n = 0;
    for (void* block : row.heads) {
        for (; block; ++n)
            std::memcpy(&block, block, sizeof(void*));
    }
    return n;
}

void bufferPoolKeepFree(AudioPoolRow* row, int64_t count)
{
    const int32_t c = row->largestClass;
    for (int64_t n = bufferPoolFreeBlockCount(*row); n < count; ++n)
        releaseRefBlock(createBlock(row, c, (c + 1) * kAudioPoolClassBytes));
}

void bufferPoolDestroy(AudioBufferPool& pool)
{
    for (auto* n = pool.workspaces.first(); n; n = pool.workspaces.next(n))
        delete n->value;
    pool.workspaces.clear();
    while (AudioPoolCallRecord* record = pool.callRecords) {
        pool.callRecords = record->next;
        freePoolBlock(record);
    }
    for (int32_t k = pool.rows.count - 1; k >= 0; --k)
        if (pool.rows[k])
            freeRow(pool.rows[k]);
    pool.rows.count = 0;
}

} // namespace dax
