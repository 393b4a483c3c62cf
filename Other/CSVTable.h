#pragma once
// CCSVTable: a table of text cells, each row a CStringList. It reads comma-
// or semicolon-separated text files, sorts rows by the number in one column,
// and writes the table back as semicolon-separated text. Cells are plain text;
// the table's users interpret them.
//
// Reading (8-bit text, one byte a character): every line gives one row. A
// comma or semicolon outside quotes separates cells, "#" outside quotes ends
// the line, cells are trimmed of blanks, a quoted section may start anywhere
// in a cell and two quotes inside one stand for a quote. Quotes never join
// lines. Writing quotes cells that hold a quote, comma, semicolon or "#",
// doubles their quotes, and ends each line with CR LF.
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CCSVTable {
public:
    CCSVTable() = default;
    // A deep copy whose row array is exactly as large as the row count.
    CCSVTable(const CCSVTable& src);
    CCSVTable& operator=(const CCSVTable&) = delete;
    ~CCSVTable();

    // Appends the rows of the file at path; rows already there stay, and so
    // do the rows read before a read error.
    ErrorChain* readFile(const CString& path);
    // Appends an empty row and returns it (owned by the table).
    CStringList* addRow();
    // Appends a deep copy of row and returns the copy.
    CStringList* addRowCopy(const CStringList& row);
    // Orders the rows by the number in cell column (0 where the cell is
    // missing or no number). Rows with equal keys keep their order.
    void sortByColumn(int32_t column, bool ascending);
    // Writes every row as one line. A line that cannot be written is logged
    // and dropped; the following lines are still written.
    void write(COutputStream& out);

    int32_t rowCount() const { return rows.count; }
    CStringList& row(int32_t i) { return *rows[i]; }
    const CStringList& row(int32_t i) const { return *rows[i]; }

    // Row pointers; 8 slots inline.
    CInlineArray<CStringList*> rows;

private:
    // Makes room for one more row by the list growth rule.
    void growForOneMore();
    // Destroys every row, last first; the row array stays.
    void destroyRows();
    // Parses one line of text into one new row.
    void parseLine(const CString& line);
};

} // namespace dax
