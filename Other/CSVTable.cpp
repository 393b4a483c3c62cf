/*
 * Holds a table as rows of text cells, read from lines with commas or semicolons between cells and
 * written back with semicolons. readFile hands each line to parseLine, which appends one row of
 * trimmed cells. sortByColumn rebuilds the rows in the order of a numeric key, and write quotes
 * the cells whose characters parseLine would otherwise act on. The table owns its rows, which are
 * made by newRow and destroyed by deleteRow.
 */
#include "Other/CSVTable.h"

#include "Core/Text/NumberText.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Core/Text/StringUtils.h"
#include "Core/Streams/TextReaderLine.h"

#include <cstdlib>
#include <new>

namespace dax {

namespace {

constexpr char32_t kQuote = 34;

bool isSeparator(char32_t c)
{
    return c == ',' || c == ';';
}

// The row is constructed in pool memory, so it has to go back through deleteRow and not through a
// plain delete.
CStringList* newRow()
{
    return new (poolAlloc(sizeof(CStringList))) CStringList();
}

void deleteRow(CStringList* row)
{
    row->~CStringList();
    freePoolBlock(row);
}

bool containsChar(const CString& s, char32_t c)
{
    for (int32_t i = 0; i < s.length(); ++i)
        if (s.charAt(i) == c)
            return true;
    return false;
}

struct SortEntry {
    int32_t row;
    double key;
};
static_assert(sizeof(SortEntry) == 16);

// Equal keys keep the rows' order: the sort is stable.
int byRow(const void* a, const void* b)
{
    // qsort promises no order for equal elements, so the original row index breaks the tie;
    // descending sorts use it unreversed as well.
    const int32_t x = static_cast<const SortEntry*>(a)->row, y = static_cast<const SortEntry*>(b)->row;
    return x > y ? 1 : (y > x ? -1 : 0);
}

int compareSortKeyAscending(const void* a, const void* b)
{
    const double x = static_cast<const SortEntry*>(a)->key, y = static_cast<const SortEntry*>(b)->key;
    return x > y ? 1 : (y > x ? -1 : byRow(a, b));
}

int compareSortKeyDescending(const void* a, const void* b)
{
    const double x = static_cast<const SortEntry*>(a)->key, y = static_cast<const SortEntry*>(b)->key;
    return x > y ? -1 : (y > x ? 1 : byRow(a, b));
}

} // namespace

CCSVTable::CCSVTable(const CCSVTable& src)
{
    rows.resize(src.rows.count);
    for (int32_t i = 0; i < src.rows.count; ++i) {
        CStringList* copy = newRow();
        strListCopy(*copy, *src.rows[i]);
        rows[i] = copy;
        // count grows with each stored row, so it covers only slots that already hold one.
        rows.count = i + 1;
    }
}

CCSVTable::~CCSVTable()
{
    destroyRows();
}

void CCSVTable::destroyRows()
{
    while (rows.count > 0)
        deleteRow(rows[--rows.count]);
}

void CCSVTable::growForOneMore()
{
    if (rows.count < rows.capacity)
        return;
    int32_t capacity = rows.capacity;
    while (capacity <= rows.count)
        capacity = inlineArrayGrownCapacity(capacity);
    rows.resize(capacity);
}

// The table keeps ownership of the returned row. Growing the array moves only pointers, so the row
// stays valid until destroyRows, which sortByColumn also calls.
CStringList* CCSVTable::addRow()
{
    growForOneMore();
    CStringList* row = newRow();
    rows[rows.count++] = row;
    return row;
}

CStringList* CCSVTable::addRowCopy(const CStringList& source)
{
    growForOneMore();
    CStringList* row = newRow();
    strListCopy(*row, source);
    rows[rows.count++] = row;
    return row;
}

// Appends to the rows already present; when a read fails, the rows parsed before it stay. "a\nb"
// and "a\nb\n" both give two rows.
ErrorChain* CCSVTable::readFile(const CString& path)
{
    CTextReaderLine reader;
    DAX_TRY(reader.open(path, 1, 16384));
    CString line;
    for (;;) {
        int32_t terminator = 0;
        DAX_TRY(reader.readLine(line, terminator));
        // The text after the last line feed is a line too when it is not
        // empty: a file need not end with a line feed.
        if (terminator == 0 && line.isEmpty())
            return nullptr;
        parseLine(line);
        if (terminator == 0)
            return nullptr;
    }
}

// Always adds exactly one row, since the last cell is ended after the loop: an empty line, or one
// that starts with "#", gives a row with one empty cell. Quotes may open and close anywhere in a
// cell, so a"b;c"d is the single cell ab;cd. A quote still open at the end of the line ends with
// it.
void CCSVTable::parseLine(const CString& line)
{
    CStringList* row = nullptr;
    CString cell;
    bool inQuotes = false;
    bool justClosed = false;
    auto endCell = [&] {
        if (!row)
            row = addRow();
        // Trimming comes after the quotes are resolved, so spaces at the ends of a quoted cell go
        // as well.
        strListAdd(*row, strConstructTrimmed(cell));
        strAssign(cell, emptyString);
    };
    for (int32_t i = 0; i < line.length(); ++i) {
        const char32_t c = line.charAt(i);
        if (c == kQuote) {
            if (inQuotes) {
                inQuotes = false;
                // Remembered for one character only: in "a""b" the second quote closes, the third
                // adds a quote and opens again, which gives a"b.
                justClosed = true;
            } else {
                // A quote right after a closing one stands for itself.
                if (justClosed)
                    strAppendCodePoint(cell, kQuote);
                inQuotes = true;
                justClosed = false;
            }
            continue;
        }
        justClosed = false;
        if (inQuotes) {
            strAppendCodePoint(cell, c);
        } else if (c == '#') {
            // The rest of the line is a comment; the cell collected so far is still ended below.
            break;
        } else if (isSeparator(c)) {
            endCell();
        } else {
            strAppendCodePoint(cell, c);
        }
    }
    endCell();
}

// Sorts by the column's numeric value. A missing column, a row too short for it and a text that is
// not a number count as 0, so ascending keys 5, x, -1 come out as -1, x, 5. Row pointers obtained
// earlier are invalid afterwards.
void CCSVTable::sortByColumn(int32_t column, bool ascending)
{
    const int32_t n = rows.count;
    if (n == 0)
        return;
    // Small tables sort in place on the stack.
    SortEntry inlineEntries[4];
    SortEntry* entries = n <= 4 ? inlineEntries : static_cast<SortEntry*>(poolAlloc(sizeof(SortEntry) * size_t(n)));
    for (int32_t i = 0; i < n; ++i) {
        const CStringList& r = *rows[i];
        double key = 0.0;
        if (column >= 0 && r.count() > column) {
            bool ok = false;
            key = strToDouble(r[column], &ok);
            if (!ok)
                key = 0.0;
        }
        entries[i] = SortEntry{i, key};
    }
    std::qsort(entries, size_t(n), sizeof(SortEntry), ascending ? compareSortKeyAscending : compareSortKeyDescending);

    // The entries hold row indexes from before the sort, so the old order is kept in a copy while
    // the table is refilled from it.
    CCSVTable copy(*this);
    destroyRows();
    for (int32_t i = 0; i < n; ++i)
        addRowCopy(*copy.rows[entries[i].row]);
    if (entries != inlineEntries)
        freePoolBlock(entries);
}

void CCSVTable::write(COutputStream& out)
{
    CString line;
    const CString quote("\"");
    const CString twoQuotes("\"\"");
    for (int32_t r = 0; r < rows.count; ++r) {
        const CStringList& row = *rows[r];
        strAssign(line, emptyString);
        for (int32_t j = 0; j < row.count(); ++j) {
            if (j > 0)
                strAppendCodePoint(line, ';');
            const CString& cell = row[j];
            // Tested first, because a cell with a quote needs its quotes doubled as well as the
            // outer pair: a"b is written as "a""b", which parseLine turns back into a"b.
            if (containsChar(cell, kQuote)) {
                strAppend(line, quote);
                strAppend(line, strConstructReplaced(cell, quote, twoQuotes));
                strAppend(line, quote);
            } else if (containsChar(cell, ',') || containsChar(cell, ';') || containsChar(cell, '#')) {
                strAppend(line, quote);
                strAppend(line, cell);
                strAppend(line, quote);
            } else {
                strAppend(line, cell);
            }
        }
        // Each row ends with carriage return and line feed, the last one included.
        strAppendCodePoint(line, 13);
        strAppendCodePoint(line, 10);
        // One wide cell is enough to make the whole line wide, so the storage is checked for each
        // line.
        ErrorChain* e = line.isWide() ? out.writeText32(line.chars32(), false) : out.writeText8(line.c_str(), false);
        if (e) {
            logAndFree(e);
        }
    }
}

} // namespace dax
