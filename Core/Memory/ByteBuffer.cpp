/*
 * Moves a block's bytes between the record itself and a pool block; data pointing at inlineBytes
 * tells which one is in use.
 */
#include "Core/Memory/ByteBuffer.h"

#include "Core/Memory/PoolAllocator.h"

#include <cstring>

namespace dax {

ByteBuffer::ByteBuffer(uint32_t n)
{
    byteBufAllocate(*this, n);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
{
    *this = static_cast<ByteBuffer&&>(other);
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    byteBufRelease(*this);
    size = other.size;
    if (other.isInline()) {
        // Inline bytes must be copied, since their address belongs to other.
        std::memcpy(inlineBytes, other.inlineBytes, size);
    } else {
        data = other.data;
        // Now other's destructor finds inline storage and does not free the block handed over.
        other.data = other.inlineBytes;
    }
    other.size = 0;
    return *this;
}

ByteBuffer::~ByteBuffer()
{
    if (!isInline())
        freePoolBlock(data);
}

void byteBufAllocate(ByteBuffer& block, uint32_t size)
{
    byteBufRelease(block);
    // 64 bytes stay inline, where the release left data; 65 take a pool block.
    if (size > ByteBuffer::kInlineBytes)
        block.data = static_cast<uint8_t*>(poolAlloc(size));
    block.size = size;
}

void byteBufRelease(ByteBuffer& block)
{
    if (!block.isInline())
        freePoolBlock(block.data);
    block.data = block.inlineBytes;
    block.size = 0;
}

// src must not point into block, whose old storage is released before the copy.
void byteBufAssign(ByteBuffer& block, const void* src, uint32_t size)
{
    byteBufAllocate(block, size);
    if (size)
        std::memcpy(block.data, src, size);
}

} // namespace dax
