#pragma once
// COutputStream: the abstract sink of bytes under every writer of the
// framework. Text is written as UTF-8; strings, raw blocks and compressed
// records have their own writers here. Every fallible operation returns an
// ErrorChain (null on success); nothing throws.
#include "Core/Streams/PosStream.h"

#include <cstdint>

namespace dax {

class CString;
struct ByteBuffer;

class COutputStream {
public:
    virtual ~COutputStream() = default;

    // Writes count bytes.
    virtual ErrorChain* write(const void* src, int32_t count) = 0;
    // A plain value in its memory form (little-endian here).
    template <typename T> ErrorChain* writeValue(const T& value) { return write(&value, int32_t(sizeof value)); }
    // Writes a NUL-terminated text of 8-bit characters (code points 0 to 255)
    // as UTF-8; a 0 byte follows when withTerminator is set.
    virtual ErrorChain* writeText8(const char* text, bool withTerminator);
    // The same for 0-terminated 32-bit code points; surrogates and values
    // above 0x10FFFF write nothing.
    virtual ErrorChain* writeText32(const char32_t* text, bool withTerminator);

    // A u32 byte count and the UTF-8 bytes, no terminator.
    ErrorChain* writeString(const CString& str);
    // A u32 size and the bytes.
    ErrorChain* writeRawData(const ByteBuffer& block);
    // A compressed record: zlib form (deflate level 5) or LZQK form.
    ErrorChain* writeCompressedData(const ByteBuffer& block, uint32_t id);
    ErrorChain* writeCompressedDataLZQK(const ByteBuffer& block, uint32_t id);
};

// An output stream with a position (files).
class CPosOutputStream : public COutputStream, public virtual CPosStream {
};

} // namespace dax
