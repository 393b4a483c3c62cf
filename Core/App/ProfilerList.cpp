/*
 * Keeps a two-way table of names and ids that is stored in a text file. The order of use is
 * open(), getId() for the names, then save(). An open with a timeout of zero or more keeps the
 * locked file for save(), while a negative timeout only reads it. namesById points at keys owned
 * by idsByName, so the two maps must be filled and cleared together.
 */
#include "Core/App/ProfilerList.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Core/Streams/TextReader.h"
#include "Core/Streams/TextWriter.h"

#include <algorithm>

namespace dax {

CProfilerList::~CProfilerList()
{
    delete file;
}

void CProfilerList::closeFileObject()
{
    delete file;
    file = nullptr;
}

ErrorChain* CProfilerList::open(int32_t timeoutMs)
{
    namesById.clear();
    idsByName.clear();
    // getId() counts up from here, so an empty list hands out 0 first.
    maxId = -1;
    closeFileObject();
    if (path.isEmpty())
        return nullptr;
    file = new CFileReader();
    ErrorChain* e = file->open(path, true);
    bool locked = false;
    if (!e)
        e = file->lock(locked, timeoutMs, 10);
    if (!e && !locked) {
        e = file->close();
        closeFileObject();
        if (e)
            return DAX_PASS_ERROR(e);
        return DAX_NEW_ERROR("@daxstr_CProfilerList_open File was not locked.");
    }
    if (!e)
        e = readEntries();
    // A failed open does not keep the file (nor its lock); a read-only open
    // is done with it.
    if (e || timeoutMs < 0) {
        ErrorChain* closing = file->close();
        closeFileObject();
        // The earlier error is the one returned; a failure to close after it is only logged.
        if (e) {
            logAndFree(closing);
            return DAX_PASS_ERROR(e);
        }
        if (closing)
            return DAX_PASS_ERROR(closing);
    }
    return nullptr;
}

// Lines of "id;name": a semicolon always closes a field, a line end closes a
// non-empty one; the first field is the id, the second the name, more are
// ignored. Carriage returns and leading blanks are dropped.
ErrorChain* CProfilerList::readEntries()
{
    CTextReader reader;
    DAX_TRY(reader.open(*file, false, 0));
    reader.setLineFeedMode(false);
    CString field;
    CString name;
    int32_t id = 0;
    int32_t fields = 0;
    for (;;) {
        const int32_t c = reader.getRawChar();
        if (c != ';' && c != 10 && c != 0) {
            strAppendCodePoint(field, char32_t(uint32_t(c)));
            continue;
        }
        // For "3;gain" and a line end, the semicolon closes 3 as the id and the line end closes
        // gain as the name. A blank line closes no field and stores nothing.
        if (c == ';' || !field.isEmpty()) {
            if (fields == 0)
                id = strToInt(field, 0);
            else if (fields == 1)
                name = field;
            ++fields;
            strAssign(field, emptyString);
        }
        if (c == ';')
            continue;
        if (fields > 0) {
            auto* node = idsByName.findOrInsert(name);
            // A repeated name takes the later id, but the earlier id still leads to that name in
            // namesById.
            node->value = id;
            namesById.findOrInsert(id)->value = &node->key;
            maxId = std::max(maxId, id);
        }
        fields = 0;
        id = 0;
        strAssign(name, emptyString);
        if (c == 0)
            return nullptr;
    }
}

int32_t CProfilerList::getId(const CString& name)
{
    bool inserted = false;
    auto* node = idsByName.findOrInsert(name, &inserted);
    if (!inserted)
        return node->value;
    node->value = ++maxId;
    namesById.findOrInsert(maxId)->value = &node->key;
    return maxId;
}

ErrorChain* CProfilerList::save()
{
    CTextWriter writer;
    // Writes through the file that open() kept locked; without one the path is opened anew, and an
    // empty path means there is nowhere to store the table.
    if (file)
        DAX_TRY(writer.openFile(*file));
    else if (path.isEmpty())
        return nullptr;
    else
        DAX_TRY(writer.open(path));
    for (auto* n = namesById.first(); n; n = CIntKeyMap<const CString*>::next(n)) {
        CString line = strConstructFromInt(n->key);
        strAppendCodePoint(line, ';');
        strAppend(line, *n->value);
        DAX_TRY(writer.writeLine(line, true));
    }
    DAX_TRY(writer.close(true));
    // Deleted after the writer has closed, because the writer works on this object. A failed write
    // returns earlier and leaves it to the next open() or the destructor.
    closeFileObject();
    return nullptr;
}

} // namespace dax
