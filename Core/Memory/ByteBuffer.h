#pragma once
// ByteBuffer: the framework's byte block, owning its storage. Up to 64 bytes
// live inside the record; up to 4080 bytes in a block of the pooled
// allocator's size class; beyond that in a big block. Sizes stay below 2^31.
// Where a block travels inside a stream as a counted raw value it goes by the
// name CRawData; the two names denote one type.
#include <cstdint>

namespace dax {

struct ByteBuffer {
    static constexpr uint32_t kInlineBytes = 64;
    // Largest size a block may have (sizes are below 2^31).
    static constexpr uint32_t kMaxSize = 0x7FFFFFFF;

    uint32_t size = 0;
    uint8_t* data = inlineBytes;
    alignas(16) uint8_t inlineBytes[kInlineBytes];

    ByteBuffer() = default;
    // A block of size bytes (content undefined).
    explicit ByteBuffer(uint32_t size);
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    bool isInline() const { return data == inlineBytes; }
};

using CRawData = ByteBuffer;

// Releases the old storage (the content is not kept) and gives the block
// storage for size bytes by the rule above. size must be at most kMaxSize.
void byteBufAllocate(ByteBuffer& block, uint32_t size);
// Releases the storage: an empty block in inline storage.
void byteBufRelease(ByteBuffer& block);
// Storage for size bytes holding a copy of src.
void byteBufAssign(ByteBuffer& block, const void* src, uint32_t size);

} // namespace dax
