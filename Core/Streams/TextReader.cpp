/*
 * Turns the bytes of a text file into characters and these into tokens, in layers. The decoder
 * chosen by open takes code points from the memory buffer; getRawChar numbers them by line and
 * column, filters blanks and line feeds, and serves pushed-back characters first; readChar removes
 * comments and resolves escapes for parseId, parseStr and parseWord. The layers steer one another
 * through shared members: the line-feed flags, atLineStart, noComments, inDirective and escaped.
 * open has to come before the first read, because it sets the decoder.
 */
#include "Core/Streams/TextReader.h"

#include "Core/Text/NumberText.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StrAppendCodePoint.h"

#include <cstring>

namespace dax {

namespace {

// Gives the byte itself, 0 to 255, with no code page applied. Callers take a 0 byte for the end of
// the text.
int32_t decode8Bit(CTextReader& r)
{
    if (r.bytesLeft < 1)
        return 0;
    --r.bytesLeft;
    return *r.cursor++;
}

// One 16-bit or 32-bit unit in the machine's order; 0 when too few bytes
// are left.
template <typename Unit>
int32_t decodeUnit(CTextReader& r)
{
    // A partial unit at the end is left unread, so a further call gives 0 again.
    if (r.bytesLeft < int32_t(sizeof(Unit)))
        return 0;
    Unit unit;
    std::memcpy(&unit, r.cursor, sizeof(Unit));
    r.cursor += sizeof(Unit);
    r.bytesLeft -= int32_t(sizeof(Unit));
    return int32_t(unit);
}

// Continuation bytes are not validated; a sequence cut by the end of the
// text ends it; stray bytes are skipped.
int32_t decodeUTF8(CTextReader& r)
{
    while (r.bytesLeft > 0) {
        const uint32_t b = r.cursor[0];
        int32_t need;
        uint32_t value;
        // The lead byte gives the length and the top bits, and each continuation byte adds six
        // more. For E2 82 AC the value goes from 2 to 0x82 to 0x20AC.
        if (b < 0x80) {
            need = 1;
            value = b;
        } else if (b >= 0xC0 && b <= 0xDF) {
            need = 2;
            value = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 3;
            value = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            need = 4;
            value = b & 0x07;
        } else {
            // 80 to BF and F8 to FF can't start a character.
            ++r.cursor;
            --r.bytesLeft;
            continue;
        }
        if (r.bytesLeft < need)
            return 0;
        for (int32_t i = 1; i < need; ++i)
            value = (value << 6) | (r.cursor[i] & 0x3F);
        r.cursor += need;
        r.bytesLeft -= need;
        return int32_t(value);
    }
    return 0;
}

// Compares with the ASCII ranges directly, so the result does not depend on the locale and
// accented letters don't count.
bool isAsciiLetter(int32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(int32_t c)
{
    return c >= '0' && c <= '9';
}

// Gives 0 to 15, for example 'c' - 'a' + 10 = 12, or -1 for other characters. The end of the text
// (0) also gives -1, which stops readHex.
int32_t hexDigit(int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

CTextReader::~CTextReader()
{
    // pushbackItems points into the object itself until pushBack outgrows the inline entries; the
    // pool must get back only a block it handed out.
    if (pushbackItems != pushbackInline)
        freePoolBlock(pushbackItems);
}

// Supplies file name, line and column as %1, %2 and %3, so messages must use them in that order.
// The name comes from this reader's fileName, not from at.fileName.
ErrorChain* CTextReader::positionError(const char* file, int32_t srcLine, const char* message, const TextPosition& at)
{
    return createError(nullptr, file, srcLine, emptyString, message, fileName, strConstructFromInt(at.line),
                       strConstructFromInt(at.column));
}

ErrorChain* CTextReader::open(CFileReader& file, bool noComments_, int32_t encoding)
{
    fileName = file.name();
    noComments = noComments_;
    switch (encoding) {
    case 0: decoder = decodeUTF8; break;
    case 2: decoder = decodeUnit<uint32_t>; break;
    case 3: decoder = decode8Bit; break;
    default: decoder = decodeUnit<uint16_t>; break;
    }
    int32_t size = 0;
    DAX_TRY(file.getSizeInt(size));
    int64_t pos = 0;
    DAX_TRY(file.getPosition(pos));
    // What lies before the current position is not part of the text.
    if (pos > 0)
        size = pos < size ? size - int32_t(pos) : 0;
    byteBufAllocate(buffer, uint32_t(size));
    DAX_TRY(file.read(buffer.data, size));
    // The cursor points into buffer, which must not be reallocated while the text is being read.
    cursor = buffer.data;
    bytesLeft = size;
    atLineStart = true;
    line = 1;
    column = 0;
    newlinePending = false;
    lineBegins = true;
    inDirective = false;
    skipNextLineFeed = true;
    skipLineFeeds = true;
    return nullptr;
}

// Stores the current line, column and firstOnLine with the character, so call it before these move
// on. The position itself does not change, and getRawChar takes the newest entry first.
void CTextReader::pushBack(int32_t c)
{
    if (pushbackCount == pushbackCapacity) {
        int32_t capacity = pushbackCapacity;
        // Grows by ten sixteenths plus one: 4 becomes 4 + 40 / 16 + 1 = 7, then 7 + 70 / 16 + 1 =
        // 12.
        while (capacity <= pushbackCount)
            capacity = capacity + capacity * 10 / 16 + 1;
        auto* items = static_cast<PushbackEntry*>(poolAlloc(sizeof(PushbackEntry) * size_t(capacity)));
        std::memcpy(items, pushbackItems, sizeof(PushbackEntry) * size_t(pushbackCount));
        if (pushbackItems != pushbackInline)
            freePoolBlock(pushbackItems);
        pushbackItems = items;
        pushbackCapacity = capacity;
    }
    pushbackItems[pushbackCount++] = PushbackEntry{c, line, column, uint8_t(firstOnLine)};
}

// Loops past carriage returns, leading blanks and unwanted line feeds until a character is left to
// hand out. When the decoder reports the end, the position stays at the last character.
int32_t CTextReader::getRawChar()
{
    for (;;) {
        int32_t c;
        if (pushbackCount > 0) {
            // Setting lineBegins back makes firstOnLine come out as it did on the first reading.
            const PushbackEntry& e = pushbackItems[--pushbackCount];
            c = e.c;
            line = e.line;
            column = e.column;
            lineBegins = e.firstOnLine != 0;
        } else {
            c = decoder(*this);
            if (c == 0)
                return 0;
            // A line feed belongs to the line it ends, so the count moves on with the character
            // after it. For "a", line feed, "b" the positions are 1:1, 1:2 and 2:1.
            if (newlinePending) {
                ++line;
                column = 1;
                newlinePending = false;
            } else {
                ++column;
            }
        }
        // Dropped before firstOnLine is touched, so a carriage return can't pass for the first
        // character of a line, though it has advanced the column.
        if (c == 13)
            continue;
        firstOnLine = lineBegins;
        if (c == 9) {
            // Moves up to a multiple of 4: 2 gives (2 + 3) / 4 * 4 = 4, and 5 gives 8. A multiple
            // of 4 stays put, so a pushed-back tab keeps its column when read again.
            if (column != 1)
                column = (column + 3) / 4 * 4;
            if (atLineStart)
                continue;
            lineBegins = false;
            return c;
        }
        if (c == 10) {
            newlinePending = true;
            lineBegins = true;
            atLineStart = true;
            // Decided before the flag is reloaded, so a skip requested for one line feed, as
            // readChar does after a backslash and a blank, ends with that line feed.
            const bool handOut = !skipNextLineFeed;
            skipNextLineFeed = skipLineFeeds;
            if (handOut)
                return c;
            continue;
        }
        // Leading blanks leave lineBegins set, so an indented character still counts as first on
        // its line. parseId and parseStr set atLineStart themselves to skip blanks in mid-line
        // too.
        if (atLineStart) {
            if (c == ' ')
                continue;
            atLineStart = false;
        }
        lineBegins = false;
        return c;
    }
}

// Loops because a comment or a joined line leaves nothing to return. escaped tells the caller that
// the character came from a backslash; parseStr needs it to tell a quote in the text from the
// closing one.
ErrorChain* CTextReader::readChar(int32_t& out)
{
    for (;;) {
        int32_t c = getRawChar();
        if (!noComments && !inDirective && c == '/') {
            const TextPosition slash = here();
            const bool slashFirst = firstOnLine;
            const bool savedSkip = skipLineFeeds;
            // Line feeds must be visible from here, because one ends a line comment or a
            // directive.
            setLineFeedMode(false);
            const int32_t c2 = getRawChar();
            if (c2 == '/') {
                int32_t c3 = getRawChar();
                if (c3 == '$') {
                    // While this is set, readChar treats a slash as an ordinary character, so an
                    // override of parseDirective can call it.
                    inDirective = true;
                    ErrorChain* e = parseDirective();
                    inDirective = false;
                    if (e) {
                        setLineFeedMode(savedSkip);
                        return DAX_PASS_ERROR(e);
                    }
                } else {
                    // The line feed that ends the comment goes with it.
                    while (c3 != 10 && c3 != 0)
                        c3 = getRawChar();
                }
            } else if (c2 == '*') {
                if (ErrorChain* e = skipCommentBlock(slash)) {
                    setLineFeedMode(savedSkip);
                    return DAX_PASS_ERROR(e);
                }
            } else {
                // A lone slash. The next character goes back with its own position first, and then
                // the position returns to the slash, so that here() names the character handed
                // out.
                pushBack(c2);
                line = slash.line;
                column = slash.column;
                firstOnLine = slashFirst;
                escaped = false;
                setLineFeedMode(savedSkip);
                out = '/';
                return nullptr;
            }
            setLineFeedMode(savedSkip);
            continue;
        }
        if (c != '\\') {
            escaped = false;
            out = c;
            return nullptr;
        }
        const TextPosition backslash = here();
        const bool savedSkip = skipLineFeeds;
        // Even in free-form mode the line feed must arrive as 10 here, or a joined line would not
        // be recognised.
        setLineFeedMode(false);
        const int32_t c2 = getRawChar();
        setLineFeedMode(savedSkip);
        escaped = true;
        uint32_t value = 0;
        switch (c2) {
        case 'b': out = 8; return nullptr;
        case 'n': out = 10; return nullptr;
        case 'r': out = 13; return nullptr;
        case 't': out = 9; return nullptr;
        case 'u':
        case 'U':
        case 'x':
            DAX_TRY(readHex(c2 == 'u' ? 4 : (c2 == 'U' ? 8 : -1), value, backslash));
            out = int32_t(value);
            return nullptr;
        case 9:
        case ' ':
            // A backslash before trailing blanks joins the next line.
            skipNextLineFeed = true;
            continue;
        // The line feed is used up and reading goes on with the next line, whose leading blanks
        // getRawChar drops.
        case 10:
            continue;
        case 0:
            return positionError(__FILE__, __LINE__,
                                 "@daxstr_CTextReader_readChar_PrematureEOF Premature end of file (file '%1', line %2, pos %3).",
                                 backslash);
        // Other characters stand for themselves, so a backslash takes the special meaning from a
        // quote, a slash or another backslash.
        default:
            out = c2;
            return nullptr;
        }
    }
}

ErrorChain* CTextReader::skipCommentBlock(const TextPosition& commentStart)
{
    int32_t c = getRawChar();
    for (;;) {
        if (c == 0)
            return positionError(__FILE__, __LINE__,
                                 "@daxstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished comment (file '%1', "
                                 "line %2, pos %3).",
                                 commentStart);
        if (c == '*') {
            c = getRawChar();
            if (c == '/') {
                // Makes getRawChar drop the blanks that follow the comment.
                atLineStart = true;
                return nullptr;
            }
            continue;  // examine it again: it may be another "*"
        }
        c = getRawChar();
    }
}

// With a fixed count, another character before the last digit is an error; with -1 it ends the
// number and is pushed back. "1F" gives 1, then 1 * 16 + 15 = 31. Past eight digits the 32-bit
// value keeps the last eight.
ErrorChain* CTextReader::readHex(int32_t digitCount, uint32_t& value, const TextPosition& escapeStart)
{
    uint32_t v = 0;
    int32_t digits = 0;
    for (;;) {
        const int32_t c = getRawChar();
        const int32_t d = hexDigit(c);
        if (d < 0) {
            if (digitCount >= 0)
                return positionError(__FILE__, __LINE__,
                                     "@daxstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file '%1', "
                                     "line %2, pos %3).",
                                     escapeStart);
            pushBack(c);
            if (digits == 0)
                return positionError(__FILE__, __LINE__,
                                     "@daxstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file '%1', line "
                                     "%2, pos %3).",
                                     escapeStart);
            value = v;
            return nullptr;
        }
        v = v * 16 + uint32_t(d);
        if (++digits == digitCount) {
            value = v;
            return nullptr;
        }
    }
}

// Collects characters while they belong to the identifier. The first one decides between success
// and an error: "x1" is read whole, "1x" is refused.
ErrorChain* CTextReader::parseId(CString& result, TextPosition* position, int32_t extra1, int32_t extra2)
{
    strAssign(result, emptyString);
    const bool savedSkip = skipLineFeeds;
    setLineFeedMode(false);
    atLineStart = true;
    for (;;) {
        int32_t c;
        if (ErrorChain* e = readChar(c)) {
            setLineFeedMode(savedSkip);
            return DAX_PASS_ERROR(e);
        }
        // result is empty only at the first character, so the position stays that of the start.
        if (result.isEmpty() && position)
            *position = here();
        // The test for 0 keeps the end of the text from matching an extra that the caller passed
        // as 0.
        const bool belongs = c != 0 && (isAsciiLetter(c) || c == '_' || c == extra1 || c == extra2 ||
                                        (isDigit(c) && !result.isEmpty()));
        if (belongs) {
            strAppendCodePoint(result, char32_t(uint32_t(c)));
            continue;
        }
        if (!result.isEmpty()) {
            // Free-form callers don't expect a line feed, so it is dropped; in line mode it goes
            // back to be read as 10.
            if (!(c == 10 && savedSkip))
                pushBack(c);
            setLineFeedMode(savedSkip);
            return nullptr;
        }
        setLineFeedMode(savedSkip);
        const TextPosition start = here();
        if (c == 0)
            return positionError(__FILE__, __LINE__,
                                 "@daxstr_CTextReader_parseId_prematureEOF Premature end of file (file '%1', line %2, pos %3).",
                                 start);
        // These messages take a fourth value, the character's decimal code as %1, so positionError
        // does not fit.
        const char* message =
            isDigit(c) ? "@daxstr_CTextReader_parseId_InvalidChar Invalid character '%1' encountered (file '%2', line "
                         "%3, pos %4)."
                       : "@daxstr_CTextReader_parseId_IdExpected Identifier expected, character '%1' found (file '%2', "
                         "line %3, pos %4).";
        return createError(nullptr, __FILE__, __LINE__, emptyString, message, strConstructFromInt(c), fileName,
                           strConstructFromInt(start.line), strConstructFromInt(start.column));
    }
}

// Switches between collecting text inside quotes and looking for a further string outside them.
// The first quote fixes the kind: 'a' 'b' gives ab, while a double-quoted piece after 'a' is left
// for the next call.
ErrorChain* CTextReader::parseStr(CString& result, TextPosition* position, bool allowWord)
{
    strAssign(result, emptyString);
    const bool savedNoComments = noComments;
    const bool savedSkip = skipLineFeeds;
    setLineFeedMode(false);
    int32_t quote = '"';
    int32_t strings = 0;
    bool inString = false;
    atLineStart = true;
    // Errors leave through here, because both the comment setting and the line-feed mode have to
    // be put back for the caller.
    auto fail = [&](ErrorChain* e) {
        noComments = savedNoComments;
        setLineFeedMode(savedSkip);
        return e;
    };
    for (;;) {
        int32_t c;
        if (ErrorChain* e = readChar(c))
            return fail(DAX_PASS_ERROR(e));
        if (inString) {
            if (c == quote && !escaped) {
                inString = false;
                // Back to the caller's setting, so that comments between two joined strings can be
                // skipped.
                noComments = savedNoComments;
                atLineStart = true;
                continue;
            }
            if (c == 0)
                return fail(positionError(__FILE__, __LINE__,
                                          "@daxstr_CTextReader_parseStr_PrematureEOF Premature end of file when reading "
                                          "string (file '%1', line %2, pos %3).",
                                          here()));
            if (c == 10)
                return fail(positionError(__FILE__, __LINE__,
                                          "@daxstr_CTextReader_parseStr_UnfinishedLine Unfinished line when reading "
                                          "string (file '%1', line %2, pos %3).",
                                          here()));
            strAppendCodePoint(result, char32_t(uint32_t(c)));
            continue;
        }
        if ((c == '"' || c == '\'') && (strings == 0 || c == quote)) {
            quote = c;
            if (escaped) {
                strAppendCodePoint(result, char32_t(c));
                continue;
            }
            if (strings == 0 && position)
                *position = here();
            noComments = true;
            ++strings;
            inString = true;
            continue;
        }
        if (strings == 0) {
            if (!allowWord)
                return fail(positionError(__FILE__, __LINE__,
                                          "@daxstr_CTextReader_parseStr_StringStartExpected String's starting quote "
                                          "expected (file '%1', line %2, pos %3).",
                                          here()));
            // parseWord reads this character again as its first, and here() still names it, so the
            // reported start is right. At the end of the text the result is an empty word, not an
            // error.
            pushBack(c);
            if (ErrorChain* e = parseWord(result, position))
                return fail(DAX_PASS_ERROR(e));
            break;
        }
        // In free-form mode the next piece may stand on a following line; in line mode the line
        // feed ends the token.
        if (c == 10 && savedSkip)
            continue;
        pushBack(c);
        break;
    }
    setLineFeedMode(savedSkip);
    return nullptr;
}

// Skips no blanks and reports the position of the last character read. A caller that wants the
// word's start therefore reads its first character and pushes it back beforehand, as parseStr
// does.
ErrorChain* CTextReader::parseWord(CString& result, TextPosition* position)
{
    strAssign(result, emptyString);
    const bool savedSkip = skipLineFeeds;
    setLineFeedMode(false);
    if (position)
        *position = here();
    for (;;) {
        int32_t c;
        if (ErrorChain* e = readChar(c)) {
            setLineFeedMode(savedSkip);
            return DAX_PASS_ERROR(e);
        }
        if (isAsciiLetter(c) || isDigit(c) || c == '-' || c == '_') {
            strAppendCodePoint(result, char32_t(c));
            continue;
        }
        // A line feed that ends the word is used up in both modes, unlike in parseId.
        if (c != 0 && c != 10)
            pushBack(c);
        break;
    }
    setLineFeedMode(savedSkip);
    return nullptr;
}

// Relies on readChar having made line feeds visible. It reads through the line feed because
// readChar goes on right behind it; what an override leaves unread is taken as ordinary text.
ErrorChain* CTextReader::parseDirective()
{
    for (int32_t c = getRawChar(); c != 10 && c != 0; c = getRawChar()) {
    }
    return nullptr;
}

} // namespace dax
