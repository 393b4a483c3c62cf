/*
 * Chooses storage by where the items lie now: nowhere, in the inline area or in a pool block.
 */
#include "Core/Memory/InlineArray.h"

#include "Core/Memory/PoolAllocator.h"

#include <cstring>

namespace dax {

void* inlineStorageResize(
    void* items, void* inlineArea, int32_t oldCapacity, int32_t newCapacity, size_t elementSize, int32_t inlineCount)
{
    const size_t bytes = size_t(newCapacity < 0 ? 0 : newCapacity) * elementSize;
    if (items == nullptr)
        return newCapacity <= inlineCount ? inlineArea : poolAlloc(bytes);
    if (items == inlineArea) {
        if (newCapacity <= inlineCount) return inlineArea;
        void* block = poolAlloc(bytes);
        // The count is unknown here, so the whole old capacity is copied: growing 8-byte elements
        // from 7 to 12 copies 56 bytes into a 96-byte block.
        std::memcpy(block, inlineArea, size_t(oldCapacity) * elementSize);
        return block;
    }
    // A separate block stays a separate block, even when it shrinks.
    return reallocPoolBlock(items, bytes);
}

void inlineStorageFree(void* items, const void* inlineArea) {
    if (items && items != inlineArea) freePoolBlock(items);
}

} // namespace dax
