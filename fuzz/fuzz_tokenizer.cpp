// Hand-written text files through the tokenizer (identifiers, quoted
// strings with escapes, words, comments, directives) and through the line
// reader, in the encoding the selector names.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/File.h"
#include "Core/Text/String.h"
#include "Core/Streams/TextReader.h"
#include "Core/Streams/TextReaderLine.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>

namespace {

void tokens(const dax::CString& path, uint8_t selector)
{
    dax::CFileReader file;
    if (dax::ErrorChain* e = file.open(path, false)) {
        dax::freeErrorChain(e);
        return;
    }
    dax::CTextReader reader;
    if (dax::ErrorChain* e = reader.open(file, (selector & 4) != 0, selector & 3)) {
        dax::freeErrorChain(e);
        return;
    }
    // Each token kind in turn until the text ends or a token fails; a
    // bounded number of rounds, since a failed token reads nothing.
    for (int round = 0; round < 100000; ++round) {
        dax::CString text;
        dax::TextPosition at;
        dax::ErrorChain* e = nullptr;
        switch (round % 4) {
        case 0: e = reader.parseId(text, &at, '.', '-'); break;
        case 1: e = reader.parseStr(text, &at, true); break;
        case 2: e = reader.parseWord(text, &at); break;
        default: {
            int32_t c = 0;
            e = reader.readChar(c);
            if (!e && c == 0) return;
            break;
        }
        }
        if (e) {
            dax::freeErrorChain(e);
            int32_t c = reader.getRawChar();
            if (c == 0)
                return;
        }
    }
}

void lines(const dax::CString& path, uint8_t selector)
{
    dax::CTextReaderLine reader;
    // Small blocks make every character cross refills.
    const int32_t blockSize = (selector & 0x20) ? 7 : 4096;
    if (dax::ErrorChain* e = reader.open(path, (selector >> 3) & 3, blockSize)) {
        dax::freeErrorChain(e);
        return;
    }
    for (int k = 0; k < 1000000; ++k) {
        dax::CString line;
        int32_t terminator = 0;
        if (dax::ErrorChain* e = reader.readLine(line, terminator)) {
            dax::freeErrorChain(e);
            return;
        }
        if (terminator == 0)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    daxfuzz::MemoryFile file(in.data, in.size);
    if (!file.ok())
        return 0;
    if (in.selector & 0x80)
        lines(file.path(), in.selector);
    else
        tokens(file.path(), in.selector);
    return 0;
}
