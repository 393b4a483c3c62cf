/*
 * Narrows 64-bit positions and sizes to int32_t for callers that work in 32 bits, leaving the
 * caller's variable untouched on failure.
 */
#include "Core/Streams/PosStream.h"

#include "Core/System/ErrorChain.h"

namespace dax {

ErrorChain* CPosStream::getPositionInt(int32_t& pos)
{
    int64_t value = 0;
    DAX_TRY(getPosition(value));
    // The unsigned compare also refuses negative values; 2147483647 is the largest that passes.
    if (uint64_t(value) >= 0x80000000u)
        return DAX_NEW_ERROR("@daxstr_CPosStream_getPositionInt_Greater2GB The size of the stream is above allowed 2 GB.");
    pos = int32_t(value);
    return nullptr;
}

ErrorChain* CPosStream::getSizeInt(int32_t& size)
{
    int64_t value = 0;
    DAX_TRY(getSize(value));
    if (uint64_t(value) >= 0x80000000u)
        return DAX_NEW_ERROR("@daxstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB.");
    size = int32_t(value);
    return nullptr;
}

} // namespace dax
