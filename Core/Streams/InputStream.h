#pragma once
// CInputStream: the abstract source of bytes under every reader of the
// framework (files, memory, zlib, host state). Numbers travel as their
// little-endian in-memory bytes; strings, raw blocks and compressed records
// have their own readers here. Every fallible operation returns an
// ErrorChain (null on success); nothing throws.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/PosStream.h"

#include <cstdint>

namespace dax {

class CString;

class CInputStream {
public:
    // Longest string (in UTF-8 bytes) that readString accepts.
    static constexpr uint32_t kMaxStringBytes = 61440;

    virtual ~CInputStream() = default;

    // The unread bytes at the current position when the stream is memory that
    // a caller may decode in place; else null.
    virtual const uint8_t* getMemoryPointer() { return nullptr; }
    // Advances by count bytes; the default reads and discards in chunks of up
    // to 32768 bytes. A count below 1 does nothing.
    virtual ErrorChain* skip(int32_t count);
    // Reads exactly count bytes.
    virtual ErrorChain* read(void* dest, int32_t count) = 0;
    // Reads up to count bytes and sets count to the number read. The default
    // is read() with count unchanged.
    virtual ErrorChain* readUpTo(void* dest, int32_t& count);
    // A plain value in its memory form (little-endian here).
    template <typename T> ErrorChain* readValue(T& value) { return read(&value, int32_t(sizeof value)); }

    // A u32 byte count and UTF-8 bytes (at most kMaxStringBytes). str is left
    // empty on every failure.
    ErrorChain* readString(CString& str);
    // As readString for data from another side of a channel: a count with
    // the top bit set is refused as too long rather than read as empty, and
    // a count beyond the bytes the stream knows are left is refused before
    // anything is allocated.
    ErrorChain* readStringStrict(CString& str);
    // Exactly count bytes into 8-bit storage, cut at the first 0 byte.
    ErrorChain* readFixedString(int32_t count, CString& str);
    // A u32 size and that many bytes.
    ErrorChain* readRawData(ByteBuffer& block);
    // A compressed record (zlib or LZQK form) whose id must equal id.
    ErrorChain* readCompressedData(ByteBuffer& block, uint32_t id);
    // The largest uncompressed size an LZQK record may announce unless its
    // reader names another bound.
    static constexpr uint32_t kMaxLZQKRecordBytes = 64u << 20;
    // maxSize caps the uncompressed size a record may announce (and its
    // packed size at what the encoder makes of that many bytes). The
    // announced size is taken only when the packed stream produces exactly
    // that many bytes, found before anything is allocated for them.
    ErrorChain* readCompressedDataLZQK(ByteBuffer& block, uint32_t id, uint32_t maxSize = kMaxLZQKRecordBytes);

    // Refuses a byte count read from outside before anything is allocated
    // for it: 2^31 or more, or (where the stream knows its size) more bytes
    // than remain, scaled by maxRatio for data that expands when decoded.
    // A maxRatio of 0 checks only the 2 GB limit (data whose expansion has
    // no bound).
    ErrorChain* checkIncomingSize(uint32_t count, uint32_t maxRatio = 1);
    // Bytes left where the stream knows its position and size; else -1.
    int64_t knownRemaining();
};

// An input stream with a position (files, memory readers).
class CPosInputStream : public CInputStream, public virtual CPosStream {
};

} // namespace dax
