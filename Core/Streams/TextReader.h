#pragma once
// CTextReader: reads a whole text file into memory and hands it out a
// character at a time with the line and column of each character; on top of
// that it reads the tokens of the framework's hand-written text files:
// identifiers, quoted strings with backslash escapes, plain words, line
// comments ("//"), block comments ("/* */") and directive lines ("//$").
//
// Two modes: free-form (after open) drops line feeds, and only firstOnLine
// tells where a line began; line mode hands line feeds out as 10. The token
// operations make line feeds visible for their own duration and restore the
// mode afterwards. Blanks at the start of a line are skipped.
//
// Encodings: 0 UTF-8, 2 32-bit units, 3 8-bit text, anything else 16-bit
// units. A 0 character ends the text.
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/File.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

// Where a token started.
struct TextPosition {
    int32_t line = 0;
    int32_t column = 0;
    const CString* fileName = nullptr;
};

class CTextReader {
public:
    struct PushbackEntry {
        int32_t c;
        int32_t line;
        int32_t column;
        uint8_t firstOnLine;
    };

    CTextReader() = default;
    CTextReader(const CTextReader&) = delete;
    CTextReader& operator=(const CTextReader&) = delete;
    virtual ~CTextReader();

    // Reads the whole of file (from its current position) and starts at its
    // first character in free-form mode.
    ErrorChain* open(CFileReader& file, bool noComments, int32_t encoding);

    // The next character without comments or escapes; 0 at the end.
    int32_t getRawChar();
    // The next character after comments and escapes.
    ErrorChain* readChar(int32_t& c);
    // An identifier: ASCII letters, "_", extra1 and extra2, and digits after
    // the first character. Leading blanks are skipped.
    ErrorChain* parseId(CString& result, TextPosition* position, int32_t extra1, int32_t extra2);
    // One or more adjacent quoted strings of the same quote character, joined;
    // with allowWord an unquoted word is accepted instead.
    ErrorChain* parseStr(CString& result, TextPosition* position, bool allowWord);
    // ASCII letters, digits, "-" and "_"; may be empty.
    ErrorChain* parseWord(CString& result, TextPosition* position);
    // Value of digitCount hexadecimal digits (-1: one or more).
    ErrorChain* readHex(int32_t digitCount, uint32_t& value, const TextPosition& escapeStart);
    ErrorChain* skipCommentBlock(const TextPosition& commentStart);
    // Called after "//$"; the default skips the rest of the line.
    virtual ErrorChain* parseDirective();

    // Pushes a character back with the current position.
    void pushBack(int32_t c);
    // Both line-feed flags: 1 free-form, 0 line mode.
    void setLineFeedMode(bool skip) { skipNextLineFeed = skipLineFeeds = skip; }

    bool atLineStart = false;
    bool noComments = false;
    bool firstOnLine = false;
    CString fileName;
    int32_t (*decoder)(CTextReader& reader) = nullptr;
    ByteBuffer buffer;
    const uint8_t* cursor = nullptr;
    int32_t bytesLeft = 0;
    int32_t line = 1;
    int32_t column = 0;
    bool newlinePending = false;
    bool lineBegins = false;
    bool inDirective = false;
    bool skipNextLineFeed = false;
    bool skipLineFeeds = false;
    bool escaped = false;

    // The pushback stack: 4 entries inline, then a pooled block.
    PushbackEntry pushbackInline[4];
    PushbackEntry* pushbackItems = pushbackInline;
    int32_t pushbackCapacity = 4;
    int32_t pushbackCount = 0;

private:
    TextPosition here() const { return TextPosition{line, column, &fileName}; }
    ErrorChain* positionError(const char* file, int32_t srcLine, const char* message, const TextPosition& at);
};

} // namespace dax
