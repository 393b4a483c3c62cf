/*
 * Serves bytes from a memory block through one position that reads, skips and seeks share. Moves
 * are checked before the position changes, so a refused call leaves it where it was and the
 * position stays between 0 and the size. Errors carry the position, count or size involved.
 */
#include "Core/Streams/MemoryReader.h"

#include "Core/System/ErrorChain.h"
#include "Core/Text/NumberText.h"

#include <cstring>

namespace dax {

// Positions are checked in 64 bits so that no count can wrap them; a count
// that would move before the start is refused like one past the end.
static bool fits(int32_t position, int64_t count, int32_t size)
{
    // At position 10 a count of 2147483647 gives 2147483657, which 32 bits could not hold; a count
    // of -11 gives -1. Both are refused.
    const int64_t end = int64_t(position) + count;
    return end >= 0 && end <= size;
}

ErrorChain* CMemoryReader::skip(int32_t count)
{
    // A negative count steps back: from position 10, -4 leads to 6.
    if (!fits(m_position, count, m_size))
        return DAX_NEW_ERROR("@daxstr_CMemoryReader_skip_EOF Premature end of memory resource while skipping (pos %1, count %2, size %3).",
                             strConstructFromInt(m_position), strConstructFromInt(count), strConstructFromInt(m_size));
    m_position += count;
    return nullptr;
}

ErrorChain* CMemoryReader::read(void* dest, int32_t count)
{
    // Unlike in skip, a negative count does nothing here and still succeeds.
    if (count <= 0)
        return nullptr;
    if (!fits(m_position, count, m_size))
        return DAX_NEW_ERROR("@daxstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, count %2, size %3).",
                             strConstructFromInt(m_position), strConstructFromInt(count), strConstructFromInt(m_size));
    std::memcpy(dest, m_data + m_position, size_t(count));
    m_position += count;
    return nullptr;
}

ErrorChain* CMemoryReader::readUpTo(void* dest, int32_t& count)
{
    const int32_t left = m_position < m_size ? m_size - m_position : 0;
    if (count > left)
        count = left;
    // Also catches a negative count, which the clamp above lets through.
    if (count <= 0) {
        count = 0;
        return nullptr;
    }
    std::memcpy(dest, m_data + m_position, size_t(count));
    m_position += count;
    return nullptr;
}

ErrorChain* CMemoryReader::getPosition(int64_t& pos)
{
    pos = m_position;
    return nullptr;
}

ErrorChain* CMemoryReader::setPosition(int64_t pos)
{
    // Tested in 64 bits, before the cast below could cut off high bits.
    if (pos > m_size || pos < 0)
        return DAX_NEW_ERROR("@daxstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, size %2).",
                             strConstructFromInt64(pos), strConstructFromInt(m_size));
    m_position = int32_t(pos);
    return nullptr;
}

ErrorChain* CMemoryReader::getSize(int64_t& size)
{
    size = m_size;
    return nullptr;
}

} // namespace dax
