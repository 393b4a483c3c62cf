#pragma once
// CWriteSeqBuffer: the growable in-memory output stream. Bytes once written
// never move: the buffer grows by adding segments (1024 bytes inside the
// object, then 2048-byte pooled segments, then 32768-byte ones), so each byte
// is copied once and the first kilobyte needs no allocation. The content is
// then moved into a ByteBuffer, copied out, or written to another stream.
#include "Core/Streams/OutputStream.h"
#include "Core/Memory/PoolAllocator.h"

#include <cstdint>

namespace dax {

class CWriteSeqBuffer : public CDaxMemAllocator, public COutputStream {
public:
    static constexpr int32_t kFirstSegmentBytes = 1024;
    static constexpr int32_t kSmallSegmentBytes = 2048;
    static constexpr int32_t kLargeSegmentBytes = 32768;
    // Segments below this count are added at the small size.
    static constexpr int32_t kSmallSegmentCount = 6;

    struct Segment {
        uint8_t* bytes;
        int32_t used; // kept for every segment but the current one
    };

    CWriteSeqBuffer();
    CWriteSeqBuffer(const CWriteSeqBuffer&) = delete;
    CWriteSeqBuffer& operator=(const CWriteSeqBuffer&) = delete;
    ~CWriteSeqBuffer() override;

    // Appends count bytes; never fails.
    ErrorChain* write(const void* src, int32_t count) override;
    // Append text as UTF-8 straight into the segments; never fail.
    ErrorChain* writeText8(const char* text, bool withTerminator) override;
    ErrorChain* writeText32(const char32_t* text, bool withTerminator) override;

    // Total bytes written.
    int32_t getSize() const;
    // Frees every segment after the first and starts again empty.
    void clear();
    // Moves the whole content into block (its old storage released) and
    // leaves this buffer empty.
    void moveToBuffer(ByteBuffer& block);
    // Copies the whole content to dest, which holds at least getSize() bytes.
    void copyTo(void* dest) const;
    // Writes the content to stream; the first failure is returned at once.
    ErrorChain* writeToStream(COutputStream& stream) const;
    // Writes the content to the process's standard output.
    ErrorChain* writeToStdout() const;

    int32_t segmentCount() const { return m_segCount; }
    // Capacity of segment i and the bytes written into it.
    int32_t segmentCapacity(int32_t i) const;
    int32_t segmentUsed(int32_t i) const;
    const uint8_t* segmentBytes(int32_t i) const { return m_segments[i].bytes; }
    int32_t segmentArrayCapacity() const { return m_segCapacity; }

private:
    // Closes the current segment with `used` bytes and adds one of size bytes.
    void addSegment(int32_t size);
    // Sets the capacity of the entry array, keeping its entries.
    void inlineSegmentArrayResize(int32_t capacity);
    // Makes sure that `need` bytes are free for the next text character.
    void reserveForText(int32_t need);
    void freeAddedSegments();

    int32_t m_segSize;
    int32_t m_segFree;
    uint8_t* m_cur;
    // Segment entries: inside the object up to kInlineSegments.
    static constexpr int32_t kInlineSegments = 4;
    int32_t m_segCapacity;
    Segment* m_segments;
    Segment m_inlineSegments[kInlineSegments];
    int32_t m_segCount;
    uint8_t m_firstSegment[kFirstSegmentBytes];
};

} // namespace dax
