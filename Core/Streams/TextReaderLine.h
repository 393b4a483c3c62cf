#pragma once
// CTextReaderLine: reads a text file line by line, decoding one of four
// encodings (0 UTF-8, 1 8-bit, 2 16-bit units, anything else 32-bit units)
// into CString lines. The file is read in blocks into one reused buffer.
// Carriage returns are dropped wherever they stand; a line ends at a line
// feed or at the end of the text (a 0 character ends the text too).
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/File.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CTextReaderLine {
public:
    // The interface of a line reader of one encoding.
    class CLineReaderBase : public CDaxMemAllocator {
    public:
        virtual ~CLineReaderBase() = default;
        // Starts reading stream through buffer; the first character read
        // fills the buffer.
        virtual void init(CInputStream* stream, ByteBuffer* buffer) = 0;
        // line = the next line without its end; terminator = 10 when a line
        // feed ended it, 0 when the end of the text did.
        virtual ErrorChain* readLine(CString& line, int32_t& terminator) = 0;
    };

    // The buffer state shared by the character readers.
    struct CCharReader {
        CInputStream* stream = nullptr;
        ByteBuffer* buffer = nullptr;
        uint8_t* cursor = nullptr;
        int32_t bytesLeft = 0;
        // Moves the unread bytes to the front and reads behind them.
        ErrorChain* fillBuffer();
    };
    // Each readChar gives the next character, 0 at the end of the text.
    struct CCharReaderUTF8 : CCharReader {
        ErrorChain* readChar(int32_t& c);
    };
    struct CCharReaderASCII : CCharReader {
        ErrorChain* readChar(int32_t& c);
    };
    struct CCharReader16 : CCharReader {
        ErrorChain* readChar(int32_t& c);
    };
    struct CCharReader32 : CCharReader {
        ErrorChain* readChar(int32_t& c);
    };

    // One line reader for every character reader.
    template <class Chars>
    class CLineReader : public CLineReaderBase, public Chars {
    public:
        void init(CInputStream* stream, ByteBuffer* buffer) override;
        ErrorChain* readLine(CString& line, int32_t& terminator) override;
    };
    class CLineReaderUTF8 final : public CLineReader<CCharReaderUTF8> {};
    class CLineReaderASCII final : public CLineReader<CCharReaderASCII> {};
    class CLineReader16 final : public CLineReader<CCharReader16> {};
    class CLineReader32 final : public CLineReader<CCharReader32> {};

    CTextReaderLine() = default;
    CTextReaderLine(const CTextReaderLine&) = delete;
    CTextReaderLine& operator=(const CTextReaderLine&) = delete;
    ~CTextReaderLine();

    // Opens path for reading with the encoding and a read buffer of blockSize
    // bytes (at least 4). Opening again keeps the line reader unless the
    // encoding changes.
    ErrorChain* open(const CString& path, int32_t encoding, int32_t blockSize);
    // The current line reader's readLine (open must have succeeded).
    ErrorChain* readLine(CString& line, int32_t& terminator) { return reader->readLine(line, terminator); }

    int32_t encoding = -1;
    ByteBuffer buffer;
    CFileReader file;
    CLineReaderBase* reader = nullptr;
};

} // namespace dax
