/*
 * Reads a file in blocks and cuts the decoded characters into lines. CTextReaderLine owns the
 * file, the buffer and a line reader, a template built on the character reader of one encoding.
 * readLine pulls characters one by one, and the character reader calls fillBuffer when the buffer
 * holds too few bytes for the next one, keeping the bytes of a split character.
 */
#include "Core/Streams/TextReaderLine.h"

#include "Core/Text/StringUtils.h"

#include <cstring>
#include <new>

namespace dax {

// ---- character readers ----

ErrorChain* CTextReaderLine::CCharReader::fillBuffer()
{
    uint8_t* start = buffer->data;
    // The start of a split character moves to the front so the next block completes it: with a
    // 4096-byte buffer and 1 byte left, 4095 are requested. The ranges may overlap, hence memmove.
    if (bytesLeft > 0 && cursor != start)
        std::memmove(start, cursor, size_t(bytesLeft));
    int32_t count = int32_t(buffer->size) - bytesLeft;
    if (ErrorChain* e = stream->readUpTo(start + bytesLeft, count))
        return DAX_PASS_ERROR(e);
    bytesLeft += count;
    cursor = start;
    return nullptr;
}

ErrorChain* CTextReaderLine::CCharReaderASCII::readChar(int32_t& c)
{
    if (bytesLeft == 0)
        DAX_TRY(fillBuffer());
    if (bytesLeft == 0) {
        c = 0;
        return nullptr;
    }
    c = *cursor++;
    --bytesLeft;
    return nullptr;
}

ErrorChain* CTextReaderLine::CCharReader16::readChar(int32_t& c)
{
    if (bytesLeft < 2)
        DAX_TRY(fillBuffer());
    // Still short after a refill means the text is over; a single odd byte is ignored.
    if (bytesLeft < 2) {
        c = 0;
        return nullptr;
    }
    uint16_t unit;
    std::memcpy(&unit, cursor, 2);
    c = unit;
    cursor += 2;
    bytesLeft -= 2;
    return nullptr;
}

ErrorChain* CTextReaderLine::CCharReader32::readChar(int32_t& c)
{
    if (bytesLeft < 4)
        DAX_TRY(fillBuffer());
    if (bytesLeft < 4) {
        c = 0;
        return nullptr;
    }
    uint32_t unit;
    std::memcpy(&unit, cursor, 4);
    c = int32_t(unit);
    cursor += 4;
    bytesLeft -= 4;
    return nullptr;
}

namespace {

// Decodes one UTF-8 character at the cursor. A sequence that the buffer cuts
// short decodes nothing and consumes nothing, so that it is completed after a
// refill; stray bytes are skipped. Continuation bytes are not validated.
bool decodeUtf8(uint8_t*& cursor, int32_t& bytesLeft, int32_t& c)
{
    while (bytesLeft > 0) {
        const uint8_t* p = cursor;
        const uint32_t b = p[0];
        int32_t need;
        uint32_t value;
        if (b < 0x80) {
            need = 1;
            value = b;
        } else if ((b & 0xE0) == 0xC0) {
            need = 2;
            value = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            need = 3;
            value = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            need = 4;
            value = b & 0x07;
        } else {
            ++cursor;
            --bytesLeft;
            continue;
        }
        if (bytesLeft < need)
            return false;
        for (int32_t i = 1; i < need; ++i)
            value = (value << 6) | (p[i] & 0x3F);
        cursor += need;
        bytesLeft -= need;
        c = int32_t(value);
        return true;
    }
    return false;
}

} // namespace

ErrorChain* CTextReaderLine::CCharReaderUTF8::readChar(int32_t& c)
{
    // Fails when the buffer is empty or cuts a character. With E2 82 left, the refill puts AC
    // behind them and the second try gives 0x20AC. A sequence cut by the end of the file gives 0.
    if (decodeUtf8(cursor, bytesLeft, c))
        return nullptr;
    DAX_TRY(fillBuffer());
    if (!decodeUtf8(cursor, bytesLeft, c))
        c = 0;
    return nullptr;
}

// ---- line readers ----

template <class Chars>
void CTextReaderLine::CLineReader<Chars>::init(CInputStream* stream, ByteBuffer* buffer)
{
    this->stream = stream;
    this->buffer = buffer;
    this->cursor = buffer->data;
    // Bytes that an earlier file left in the buffer are thus ignored.
    this->bytesLeft = 0;
}

// The text "a" plus a line feed gives "a" with 10, then an empty line with 0, so callers must stop
// on the terminator, not on an empty line. After an error the line holds what was read so far.
template <class Chars>
ErrorChain* CTextReaderLine::CLineReader<Chars>::readLine(CString& line, int32_t& terminator)
{
    strAssign(line, emptyString);
    // Working room, grown by half when full and cut to length at the end.
    int32_t room = 80;
    strSetLength(line, room, false);
    int32_t pos = 0;
    for (;;) {
        int32_t c;
        if (ErrorChain* e = this->readChar(c)) {
            strSetLength(line, pos, true);
            return DAX_PASS_ERROR(e);
        }
        if (c == 13)
            continue;
        if (c == 0 || c == 10) {
            terminator = c;
            strSetLength(line, pos, true);
            return nullptr;
        }
        if (pos == room) {
            // 80 becomes 120, then 180.
            room = room * 3 / 2;
            strSetLength(line, room, true);
        }
        // The string stays narrow until the first character above 0xFF; pos is the number of
        // characters written by then.
        if (!line.isWide() && uint32_t(c) > 0xFF)
            strWiden(line, pos);
        line.setCharAt(pos, char32_t(uint32_t(c)));
        ++pos;
    }
}

// The template bodies stand in this file, so these lines give other users of the header something
// to link to. A new character reader needs its own line here and a case in open.
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderUTF8>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderASCII>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader16>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader32>;

// ---- the owner ----

CTextReaderLine::~CTextReaderLine()
{
    delete reader;
}

ErrorChain* CTextReaderLine::open(const CString& path, int32_t newEncoding, int32_t blockSize)
{
    // encoding starts at -1; the null test covers a first open with that same value.
    if (newEncoding != encoding || !reader) {
        CLineReaderBase* created;
        switch (newEncoding) {
        case 0: created = new CLineReaderUTF8(); break;
        case 1: created = new CLineReaderASCII(); break;
        case 2: created = new CLineReader16(); break;
        default: created = new CLineReader32(); break;
        }
        delete reader;
        reader = created;
        encoding = newEncoding;
    }
    // Room for at least one unit of any encoding, so a refill always
    // makes progress.
    if (blockSize < 4)
        blockSize = 4;
    // A larger buffer keeps its memory and just gets a smaller size, which is the limit fillBuffer
    // reads up to.
    if (buffer.size < uint32_t(blockSize))
        byteBufResize(buffer, blockSize);
    else
        buffer.size = uint32_t(blockSize);
    if (ErrorChain* e = file.open(path, false))
        return DAX_PASS_ERROR(e);
    // Comes last, because init takes the buffer's data pointer, which the resize may have changed.
    reader->init(&file, &buffer);
    return nullptr;
}

} // namespace dax
