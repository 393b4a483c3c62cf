/*
 * Turns text, strings and raw blocks into calls of the virtual write, so a derived stream has to
 * supply only that one. Text is encoded in a stack buffer and leaves in pieces of up to 512 bytes;
 * an error ends the call, with earlier pieces already written.
 */
#include "Core/Streams/OutputStream.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"
#include "Core/Text/Utf8Char.h"
#include "Core/Streams/WriteSeqBuffer.h"

namespace dax {

namespace {

// Text is collected in a small local buffer and passed on in pieces.
constexpr int32_t kTextBuffer = 512;

template <typename Char, int32_t MaxBytes, typename Encode>
ErrorChain* writeTextChunked(COutputStream& out, const Char* text, bool withTerminator, Encode encode)
{
    uint8_t buffer[kTextBuffer];
    int32_t held = 0;
    for (const Char* p = text; p && *p; ++p) {
        const bool ascii = uint32_t(*p) < 0x80;
        // An ASCII character needs one free byte, others are given room for MaxBytes. With
        // MaxBytes 4 and 509 bytes held, an ASCII character still fits, but any other sends the
        // buffer first.
        if (ascii ? held == kTextBuffer : held > kTextBuffer - MaxBytes) {
            DAX_TRY(out.write(buffer, held));
            held = 0;
        }
        held += encode(*p, buffer + held);
    }
    // A null text with a terminator still writes the single 0 byte.
    if (withTerminator) {
        if (held == kTextBuffer) {
            DAX_TRY(out.write(buffer, held));
            held = 0;
        }
        buffer[held++] = 0;
    }
    if (held > 0)
        DAX_TRY(out.write(buffer, held));
    return nullptr;
}

} // namespace

ErrorChain* COutputStream::writeText8(const char* text, bool withTerminator)
{
    return writeTextChunked<uint8_t, 2>(*this, reinterpret_cast<const uint8_t*>(text), withTerminator,
                                        [](uint8_t c, uint8_t* o) { return utf8EncodeChar8(c, o); });
}

ErrorChain* COutputStream::writeText32(const char32_t* text, bool withTerminator)
{
    return writeTextChunked<char32_t, 4>(*this, text, withTerminator,
                                         [](char32_t c, uint8_t* o) { return utf8EncodeChar32(c, o); });
}

ErrorChain* COutputStream::writeString(const CString& str)
{
    // The count precedes the text and is in encoded bytes, not characters, so the whole string is
    // encoded first: a lone U+00E9 gives a count of 2.
    CWriteSeqBuffer utf8;
    if (str.isWide())
        utf8.writeText32(str.chars32(), false);
    else
        utf8.writeText8(str.c_str(), false);
    const uint32_t count = uint32_t(utf8.getSize());
    DAX_TRY(write(&count, 4));
    DAX_TRY(utf8.writeToStream(*this));
    return nullptr;
}

ErrorChain* COutputStream::writeRawData(const ByteBuffer& block)
{
    DAX_TRY(write(&block.size, 4));
    // An empty block is just its four size bytes.
    if (block.size)
        DAX_TRY(write(block.data, int32_t(block.size)));
    return nullptr;
}

} // namespace dax
