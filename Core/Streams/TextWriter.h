#pragma once
// CTextWriter: a small buffered line writer over a file. It opens a path for
// rewriting, or takes over a file that another object holds open (and
// locked); lines are written as UTF-8 with an optional line end.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/File.h"
#include "Core/Streams/OutputBufStream.h"
#include "Core/Text/String.h"

namespace dax {

class CTextWriter {
public:
    CTextWriter();
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;
    // Flushes; an error is logged and dropped. The file is closed.
    ~CTextWriter();

    // Opens path for rewriting (created or emptied).
    ErrorChain* open(const CString& path);
    // Takes over source's open, writable file and its lock, at offset 0;
    // source is left closed.
    ErrorChain* openFile(CFileBase& source);
    ErrorChain* writeLine(const CString& text, bool addLineEnd);
    // Flushes, cuts the file at the current position when asked, and closes
    // it (which releases a held lock).
    ErrorChain* close(bool truncate);
    ErrorChain* flush();

    CString lineEnd;
    CFileWriter file;
    COutputBufStream out;

private:
    ErrorChain* writeText(const CString& text);
};

} // namespace dax
