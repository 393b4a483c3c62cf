/*
 * Sends lines through an output buffer bound to a file, flushing before the file is switched or
 * closed so that pending text reaches the file it was written for.
 */
#include "Core/Streams/TextWriter.h"

namespace dax {

CTextWriter::CTextWriter() : lineEnd("\n") {}

CTextWriter::~CTextWriter()
{
    logAndFree(flush());
}

ErrorChain* CTextWriter::flush()
{
    DAX_TRY(out.flush());
    return nullptr;
}

ErrorChain* CTextWriter::open(const CString& path)
{
    DAX_TRY(flush());
    DAX_TRY(file.open(path, false));
    DAX_TRY(out.open(file));
    return nullptr;
}

ErrorChain* CTextWriter::openFile(CFileBase& source)
{
    DAX_TRY(flush());
    DAX_TRY(file.inherit(source));
    DAX_TRY(out.open(file));
    return nullptr;
}

ErrorChain* CTextWriter::writeText(const CString& text)
{
    if (text.isWide())
        DAX_TRY(out.writeText32(text.chars32(), false));
    else
        DAX_TRY(out.writeText8(text.c_str(), false));
    return nullptr;
}

ErrorChain* CTextWriter::writeLine(const CString& text, bool addLineEnd)
{
    DAX_TRY(writeText(text));
    if (addLineEnd)
        DAX_TRY(writeText(lineEnd));
    return nullptr;
}

ErrorChain* CTextWriter::close(bool truncate)
{
    // Buffered text must reach the file before truncate(), which cuts at the file's current
    // position; cutting first would measure from a stale position.
    DAX_TRY(flush());
    if (truncate)
        DAX_TRY(file.truncate());
    DAX_TRY(file.close());
    return nullptr;
}

} // namespace dax
