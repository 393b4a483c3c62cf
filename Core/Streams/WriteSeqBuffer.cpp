/*
 * Collects output in a chain of memory segments and hands it on as one block or segment by
 * segment. Both the raw and the text writers append at m_cur and take from m_segFree; when room
 * runs out, addSegment closes the current segment and starts another. The current segment's fill
 * is always m_segSize - m_segFree, while closed segments carry theirs in the entry array, so
 * readers must go through segmentUsed. Segment 0 lives inside the object and must never be given
 * to the pool.
 */
#include "Core/Streams/WriteSeqBuffer.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/Utf8Char.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dax {

CWriteSeqBuffer::CWriteSeqBuffer()
    : m_segSize(kFirstSegmentBytes),
      m_segFree(kFirstSegmentBytes),
      m_cur(m_firstSegment),
      m_segCapacity(1),
      m_segments(m_inlineSegments),
      m_segCount(1)
{
    m_segments[0] = {m_firstSegment, 0};
}

CWriteSeqBuffer::~CWriteSeqBuffer()
{
    freeAddedSegments();
    // The entry array belongs to the pool only once it has outgrown the inline entries.
    if (m_segments != m_inlineSegments)
        freePoolBlock(m_segments);
}

void CWriteSeqBuffer::freeAddedSegments()
{
    for (int32_t i = 1; i < m_segCount; ++i)
        freePoolBlock(m_segments[i].bytes);
}

void CWriteSeqBuffer::inlineSegmentArrayResize(int32_t capacity)
{
    const size_t bytes = size_t(capacity) * sizeof(Segment);
    // Capacity starts at 1 although four entries fit inline, so growth up to 4 only changes the
    // number. The first capacity above 4 copies the entries to a pooled array, and later ones
    // reallocate that array.
    if (m_segments == m_inlineSegments) {
        if (capacity > kInlineSegments) {
            auto* moved = static_cast<Segment*>(poolAlloc(bytes));
            std::memcpy(moved, m_inlineSegments, size_t(m_segCount) * sizeof(Segment));
            m_segments = moved;
        }
    } else {
        m_segments = static_cast<Segment*>(reallocPoolBlock(m_segments, bytes));
    }
    m_segCapacity = capacity;
}

void CWriteSeqBuffer::addSegment(int32_t size)
{
    // The fill of the outgoing segment must be stored before m_segSize and m_segFree are
    // overwritten below, because it can't be worked out afterwards.
    m_segments[m_segCount - 1].used = m_segSize - m_segFree;
    if (m_segCount == m_segCapacity) {
        int32_t capacity = m_segCapacity;
        // The new entry goes to index m_segCount, so the capacity must end up above it: with 4
        // entries in 4 places, at least 5 are needed.
        while (capacity <= m_segCount)
            capacity = inlineArrayGrownCapacity(capacity);
        inlineSegmentArrayResize(capacity);
    }
    auto* bytes = static_cast<uint8_t*>(poolAlloc(size_t(size)));
    m_segments[m_segCount++] = {bytes, 0};
    m_cur = bytes;
    m_segSize = size;
    m_segFree = size;
}

// Segments 1 to 5 are small pooled blocks, later ones large blocks.
static int32_t newSegmentSize(int32_t segCount)
{
    return segCount < CWriteSeqBuffer::kSmallSegmentCount ? CWriteSeqBuffer::kSmallSegmentBytes
                                                          : CWriteSeqBuffer::kLargeSegmentBytes;
}

ErrorChain* CWriteSeqBuffer::write(const void* src, int32_t count)
{
    if (count <= 0)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(src);
    if (count <= m_segFree) {
        std::memcpy(m_cur, bytes, size_t(count));
        m_cur += count;
        m_segFree -= count;
        return nullptr;
    }
    // Fills the current segment to its last byte, then puts everything left into one new segment,
    // enlarged if need be. From empty, 1500 bytes split into 1024 and 476, the latter in a
    // 2048-byte segment; 5000 bytes split into 1024 and 3976, which gets a segment of exactly 3976
    // bytes.
    const int32_t head = m_segFree;
    std::memcpy(m_cur, bytes, size_t(head));
    // Marks the segment as full, so that addSegment records its whole size as used.
    m_segFree = 0;
    const int32_t rest = count - head;
    const int32_t size = newSegmentSize(m_segCount);
    addSegment(rest > size ? rest : size);
    std::memcpy(m_cur, bytes + head, size_t(rest));
    m_cur += rest;
    m_segFree -= rest;
    return nullptr;
}

void CWriteSeqBuffer::reserveForText(int32_t need)
{
    // An encoded character is not split between segments. With 3 bytes free and 4 needed, a new
    // segment starts and those 3 bytes stay unused, which the recorded fill accounts for.
    if (m_segFree < need)
        addSegment(newSegmentSize(m_segCount));
}

ErrorChain* CWriteSeqBuffer::writeText8(const char* text, bool withTerminator)
{
    // Null text counts as empty, but the terminator is still written when asked for.
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); p && *p; ++p) {
        reserveForText(2);
        const int32_t n = utf8EncodeChar8(*p, m_cur);
        m_cur += n;
        m_segFree -= n;
    }
    if (withTerminator) {
        const uint8_t zero = 0;
        write(&zero, 1);
    }
    return nullptr;
}

ErrorChain* CWriteSeqBuffer::writeText32(const char32_t* text, bool withTerminator)
{
    for (const char32_t* p = text; p && *p; ++p) {
        reserveForText(4);
        const int32_t n = utf8EncodeChar32(*p, m_cur);
        m_cur += n;
        m_segFree -= n;
    }
    if (withTerminator) {
        const uint8_t zero = 0;
        write(&zero, 1);
    }
    return nullptr;
}

int32_t CWriteSeqBuffer::segmentCapacity(int32_t i) const
{
    if (i == 0)
        return kFirstSegmentBytes;
    if (i == m_segCount - 1)
        return m_segSize;
    // The requested size of a closed segment isn't kept, so the pool is asked about its block.
    return int32_t(poolBlockCapacity(m_segments[i].bytes));
}

int32_t CWriteSeqBuffer::segmentUsed(int32_t i) const
{
    return i == m_segCount - 1 ? m_segSize - m_segFree : m_segments[i].used;
}

int32_t CWriteSeqBuffer::getSize() const
{
    int32_t total = m_segSize - m_segFree;
    for (int32_t i = 0; i + 1 < m_segCount; ++i)
        total += m_segments[i].used;
    return total;
}

void CWriteSeqBuffer::clear()
{
    // A grown entry array is kept for reuse; only the segments' own blocks are freed.
    freeAddedSegments();
    m_segCount = 1;
    m_segments[0] = {m_firstSegment, 0};
    m_cur = m_firstSegment;
    m_segSize = kFirstSegmentBytes;
    m_segFree = kFirstSegmentBytes;
}

void CWriteSeqBuffer::moveToBuffer(ByteBuffer& block)
{
    const int32_t total = getSize();
    byteBufAllocate(block, uint32_t(total));
    uint8_t* dest = block.data;
    for (int32_t i = 0; i < m_segCount; ++i) {
        const int32_t used = segmentUsed(i);
        std::memcpy(dest, m_segments[i].bytes, size_t(used));
        dest += used;
        if (i > 0)
            freePoolBlock(m_segments[i].bytes);
    }
    // The added blocks were freed in the loop, so the count must drop to 1 before clear(), which
    // would otherwise free them again.
    m_segCount = 1;
    clear();
}

void CWriteSeqBuffer::copyTo(void* dest) const
{
    auto* out = static_cast<uint8_t*>(dest);
    for (int32_t i = 0; i < m_segCount; ++i) {
        const int32_t used = segmentUsed(i);
        std::memcpy(out, m_segments[i].bytes, size_t(used));
        out += used;
    }
}

ErrorChain* CWriteSeqBuffer::writeToStream(COutputStream& stream) const
{
    for (int32_t i = 0; i < m_segCount; ++i) {
        const int32_t used = segmentUsed(i);
        if (used > 0)
            DAX_TRY(stream.write(m_segments[i].bytes, used));
    }
    return nullptr;
}

ErrorChain* CWriteSeqBuffer::writeToStdout() const
{
    for (int32_t i = 0; i < m_segCount; ++i) {
        const uint8_t* p = m_segments[i].bytes;
        size_t left = size_t(segmentUsed(i));
        // A pipe may take less than asked, and a signal may interrupt.
        while (left > 0) {
            const ssize_t n = ::write(1, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            // A return of 0 is also an error, reported with code 0, since retrying without
            // progress might never end.
            if (n <= 0)
                return DAX_NEW_ERROR("@daxstr_CWriteSeqBuffer_writeToStdout_WriteError Unable to write to the standard output (error %1).",
                                     strConstructFromInt(n < 0 ? errno : 0));
            p += n;
            left -= size_t(n);
        }
    }
    return nullptr;
}

} // namespace dax
