/*
 * Drives CCSVTable and the line reader CTextReaderLine through real files in a temporary folder.
 * Helpers turn tables and expected values into the same nested vectors of code points, so one
 * comparison covers row count, cell count and text. Writing tests send a table into StringOut,
 * which keeps the bytes and can refuse chosen writes, and one of them reads the result back. The
 * reader tests open a file with an encoding number and call readLine until the terminator is 0.
 */
#include "Other/CSVTable.h"

#include "Core/System/ErrorChain.h"
#include "Core/System/Log.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Core/Streams/TextReaderLine.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace dax;

namespace {

using Rows = std::vector<std::vector<std::u32string>>;

// One code point for each stored character, so a string in 8-bit storage and one in wide storage
// compare equal when their text is equal.
std::u32string text32(const CString& s)
{
    std::u32string out;
    for (int32_t i = 0; i < s.length(); ++i)
        out.push_back(s.charAt(i));
    return out;
}

// Each byte becomes the code point of the same value. Going through unsigned char matters: a
// signed char 0xE9 would turn into a huge value. Expected CSV cells built this way say that the
// table reads single bytes and does not decode UTF-8, so the three bytes EF BB BF stay three
// characters.
std::u32string u32(const std::string& s)
{
    std::u32string out;
    for (unsigned char c : s)
        out.push_back(c);
    return out;
}

// A row without cells stays an empty vector, which differs from a row holding one empty cell.
// Several tests depend on that difference.
Rows rowsOf(const CCSVTable& t)
{
    Rows rows;
    for (int32_t i = 0; i < t.rowCount(); ++i) {
        rows.emplace_back();
        for (int32_t j = 0; j < t.row(i).count(); ++j)
            rows.back().push_back(text32(t.row(i)[j]));
    }
    return rows;
}

Rows rowsOf(std::initializer_list<std::vector<std::string>> rows)
{
    Rows out;
    for (const auto& r : rows) {
        out.emplace_back();
        for (const auto& c : r)
            out.back().push_back(u32(c));
    }
    return out;
}

using TempDir = daxtest::TempFolder;

// Gives an empty text for a null error, so comparing with "" checks for success and prints the
// whole message on failure.
std::string errorText(ErrorChain* e)
{
    CString out;
    takeErrorText(out, e);
    return std::string(strConstructNarrowed(out).c_str());
}

// The folder and the table live only during the call; the rows returned are copies.
Rows readCsv(const std::string& bytes)
{
    TempDir dir;
    CCSVTable t;
    EXPECT_EQ(errorText(t.readFile(CString(dir.write("t.csv", bytes).c_str()))), "");
    return rowsOf(t);
}

// Collects what is written; fails the writes whose number is in failAt.
class StringOut : public COutputStream {
public:
    // Calls are numbered from 1 and refused ones count too. A refused write leaves bytes as it
    // was, so failAt = {2} drops exactly the second call and lets the third through.
    ErrorChain* write(const void* src, int32_t count) override
    {
        ++writes;
        for (int f : failAt)
            if (f == writes)
                return DAX_NEW_ERROR("@daxstr_Test_write_Full Disk full.");
        bytes.append(static_cast<const char*>(src), size_t(count));
        return nullptr;
    }
    std::string bytes;
    std::vector<int> failAt;
    int writes = 0;
};

// Takes over the console sink for its lifetime and puts the earlier one back at the end, so log
// lines can be examined. Nested objects must end in reverse order, or a dead sink would be
// restored.
class LogLines : public CConsole {
public:
    LogLines() { previous = setConsoleSink(this); }
    ~LogLines() override { setConsoleSink(previous); }
    void clear() override {}
    void writeLine(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
    CConsole* previous;
};

} // namespace

// The expected rows spell out the rules. Semicolon and comma both separate, and quotes may open in
// the middle of a cell. An unquoted # drops the rest of the line, and carriage returns vanish even
// inside quotes. Blanks at the ends of a cell are cut, quoted or not. A quote left open ends with
// its line, so "open;still and 2 become two rows. A line with nothing on it still gives one empty
// cell.
TEST(CSVTable, ReadingLinesIntoCells)
{
    struct Case {
        std::string text;
        Rows rows;
    } cases[] = {
        {"1;2;3\n", rowsOf({{"1", "2", "3"}})},
        {"1,2,3\n", rowsOf({{"1", "2", "3"}})},
        {"1;2;\n", rowsOf({{"1", "2", ""}})},
        {" a ; \"b;c\" ;d\n", rowsOf({{"a", "b;c", "d"}})},
        {"\"a\"\"b\"\n", rowsOf({{"a\"b"}})},
        {"\"\"\n", rowsOf({{""}})},
        {"\"\"\"a\"\"\"\n", rowsOf({{"\"a\""}})},
        {"x\"y;z\"w\n", rowsOf({{"xy;zw"}})},
        {"1;2 # note\n", rowsOf({{"1", "2"}})},
        {"# comment\n", rowsOf({{""}})},
        {"\"#\";1\n", rowsOf({{"#", "1"}})},
        {"\r\n", rowsOf({{""}})},
        {"\"a\rb\"\n", rowsOf({{"ab"}})},
        {"\n", rowsOf({{""}})},
        {"   \t\n", rowsOf({{""}})},
        {"\" a \"\n", rowsOf({{"a"}})},
        {"\"open;still\n2\n", rowsOf({{"open;still"}, {"2"}})},
        {"a\r;b\n", rowsOf({{"a", "b"}})},
        {"", {}},
        {"\xEF\xBB\xBFx;y\n", rowsOf({{"\xEF\xBB\xBFx", "y"}})},
        {"\xE9t\xE9\n", rowsOf({{"\xE9t\xE9"}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readCsv(c.text), c.rows) << "text: " << c.text;
}

TEST(CSVTable, LastLineWithoutLineFeedIsKept)
{
    EXPECT_EQ(readCsv("1;2\n3;4"), rowsOf({{"1", "2"}, {"3", "4"}}));
    EXPECT_EQ(readCsv("only"), rowsOf({{"only"}}));
    EXPECT_EQ(readCsv("a\r\nb\r"), rowsOf({{"a"}, {"b"}}));
    EXPECT_EQ(readCsv("\"q;x"), rowsOf({{"q;x"}}));
    // A line end at the very end adds no row; an empty file gives none.
    EXPECT_EQ(readCsv("a\n"), rowsOf({{"a"}}));
    // The second line feed ends an empty line, which counts as a row. In the next case a lone
    // carriage return is left after the last line feed; it leaves no text, so no row is added.
    EXPECT_EQ(readCsv("a\n\n"), rowsOf({{"a"}, {""}}));
    EXPECT_EQ(readCsv("a\n\r"), rowsOf({{"a"}}));
    // Text after a 0 byte is not text.
    EXPECT_EQ(readCsv(std::string("a;b\0c\n", 6)), rowsOf({{"a", "b"}}));
}

TEST(CSVTable, ReadAppendsAndKeepsTheTableOnAMissingFile)
{
    TempDir dir;
    CCSVTable t;
    strListAddCStr(*t.addRow(), "kept");
    ASSERT_EQ(errorText(t.readFile(dir.write("a.csv", "1;2\n").c_str())), "");
    // The folder exists and only the file is missing, so it is the opening that fails.
    const std::string missing = dir.write("x", "") + ".none";
    std::string err = errorText(t.readFile(CString(missing.c_str())));
    EXPECT_NE(err.find("Unable to open file"), std::string::npos) << err;
    // The error names the source files of both the table and the line reader, so each layer must
    // add its own entry to the chain.
    EXPECT_NE(err.find("CSVTable.cpp"), std::string::npos) << err;
    EXPECT_NE(err.find("TextReaderLine.cpp"), std::string::npos) << err;
    EXPECT_EQ(rowsOf(t), rowsOf({{"kept"}, {"1", "2"}}));
}

TEST(CSVTable, LongFileAcrossManyReadBlocks)
{
    // Line lengths vary with i % 97, so line ends fall at shifting places within the read blocks.
    // Row 2999 ends in 2999 % 97 = 89 letters, and the last line has no line feed but still makes
    // row 3001.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += std::to_string(i) + ";" + std::string(size_t(i % 97), 'x') + "\n";
    text += "last;" + std::string(300, 'y');
    Rows rows = readCsv(text);
    ASSERT_EQ(rows.size(), 3001u);
    EXPECT_EQ(rows[2999], (std::vector<std::u32string>{U"2999", std::u32string(2999 % 97, U'x')}));
    EXPECT_EQ(rows[3000][1].size(), 300u);
}

TEST(CSVTable, WritingQuotesAndRoundTrips)
{
    CCSVTable t;
    CStringList* r = t.addRow();
    strListAddCStr(*r, "a\"b");
    strListAddCStr(*r, "c;d");
    strListAddCStr(*r, "e");
    r = t.addRow();
    strListAddCStr(*r, "x,y");
    strListAddCStr(*r, "#");
    strListAddCStr(*r, "  lead");
    t.addRow();  // no cells: an empty line
    StringOut out;
    t.write(out);
    // Cells holding a quote, either separator or # are quoted, and inner quotes are doubled.
    // Leading blanks are written without quotes.
    EXPECT_EQ(out.bytes, "\"a\"\"b\";\"c;d\";e\r\n\"x,y\";\"#\";  lead\r\n\r\n");

    TempDir dir;
    CCSVTable back;
    ASSERT_EQ(errorText(back.readFile(dir.write("rt.csv", out.bytes).c_str())), "");
    // Two things do not survive the round trip: the leading blanks of "  lead" are cut on reading,
    // and the row without cells returns as a row with one empty cell.
    EXPECT_EQ(rowsOf(back), rowsOf({{"a\"b", "c;d", "e"}, {"x,y", "#", "lead"}, {""}}));
}

TEST(CSVTable, WritingWideCellsAsUtf8AndGoingOnAfterAFailedLine)
{
    CCSVTable t;
    CString wide("n");
    // A code point above 255 does not fit 8-bit storage, so this cell is wide while the other two
    // rows are not.
    strAppendCodePoint(wide, 0x263A);
    strListAdd(*t.addRow(), wide);
    strListAddCStr(*t.addRow(), "\xE9");
    strListAddCStr(*t.addRow(), "ok");
    StringOut out;
    // Each row goes out as one write together with its line end, so refusing write 2 loses the
    // second row as a whole. The caller learns of it only through the log.
    out.failAt = {2};
    LogLines log;
    t.write(out);
    // The first line in UTF-8, the second lost and logged, the third written.
    EXPECT_EQ(out.bytes, "n\xE2\x98\xBA\r\nok\r\n");
    bool logged = false;
    for (const std::string& l : log.lines)
        logged |= l.find("Disk full.") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(CSVTable, SortByColumn)
{
    CCSVTable t;
    // The sort key is the number in the cell, and text that is no number counts as 0.
    for (const char* v : {"3", "x", "1", ""})
        strListAddCStr(*t.addRow(), v);
    t.addRow();  // too short for column 0: key 0
    t.sortByColumn(0, true);
    Rows rows = rowsOf(t);
    ASSERT_EQ(rows.size(), 5u);
    // Three rows with key 0 first (in no fixed order), then 1 and 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(rows[i].empty() || rows[i][0] == U"x" || rows[i][0] == U"") << i;
    EXPECT_EQ(rows[3], (std::vector<std::u32string>{U"1"}));
    EXPECT_EQ(rows[4], (std::vector<std::u32string>{U"3"}));

    CCSVTable big;
    for (int i = 0; i < 40; ++i) {
        CStringList* r = big.addRow();
        strListAddCStr(*r, "id");
        // 17 and 40 share no factor, so i * 17 % 40 takes every value from 0 to 39 once, in mixed
        // order. Sorted downwards, row i must hold 39 - i; comparing as text would put "9" before
        // "39" and fail.
        strListAdd(*r, CString(std::to_string((i * 17) % 40).c_str()));
    }
    big.sortByColumn(1, false);
    ASSERT_EQ(big.rowCount(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(text32(big.row(i)[1]), u32(std::to_string(39 - i)));
    CCSVTable empty;
    empty.sortByColumn(0, true);
    EXPECT_EQ(empty.rowCount(), 0);
}

TEST(CSVTable, RowArrayGrowthAndExactCopy)
{
    CCSVTable t;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 21; ++i) {
        strListAdd(*t.addRow(), CString(std::to_string(i).c_str()));
        // Notes a capacity only when it changes. The 21st row no longer fits 20 and forces the
        // step to 33.
        if (capacities.empty() || capacities.back() != t.rows.capacity)
            capacities.push_back(t.rows.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 7, 12, 20, 33}));
    CCSVTable copy(t);
    // A copy is allocated for exactly the 21 rows in use and not for the source's capacity of 33.
    // Its cells are separate objects.
    EXPECT_EQ(copy.rows.capacity, 21);
    EXPECT_EQ(rowsOf(copy), rowsOf(t));
    EXPECT_NE(&copy.row(0)[0], &t.row(0)[0]);
}

TEST(TextReaderLine, EncodingsAndLineEnds)
{
    TempDir dir;
    struct Case {
        int32_t encoding;
        std::string bytes;
        // The cases fix what each number does: 0 decodes UTF-8, 1 takes single bytes, 2 and 3 take
        // units of two and four bytes, low byte first. Stray or cut-off bytes are dropped, as with
        // the last z of the seven-byte case for 2, and a 0 unit ends the text.
        std::vector<std::u32string> lines;  // the last one ended by the end of the text
    } cases[] = {
        {0, "\xC3\xA9t\xC3\xA9\nx", {U"\u00e9t\u00e9", U"x"}},
        {0, "a\xA9" "b\n", {U"ab", U""}},
        {0, "ab\xC3", {U"ab"}},
        {0, "\xE2\x98\xBA\xF0\x9F\x98\x80", {U"\u263a\U0001F600"}},
        {1, "\xC3\xA9\r\n", {U"\u00c3\u00a9", U""}},
        {2, std::string("a\0\xFF\xFF\n\0z", 7), {U"a\uffff", U""}},
        {2, std::string("q\0r", 3), {U"q"}},
        {3, std::string("\x3A\x26\0\0\n\0\0\0\x01", 9), {U"\u263a", U""}},
        {1, std::string("a\0b", 3), {U"a"}},
    };
    for (const Case& c : cases) {
        CTextReaderLine r;
        ASSERT_EQ(errorText(r.open(dir.write("e.txt", c.bytes).c_str(), c.encoding, 16384)), "");
        std::vector<std::u32string> lines;
        CString line;
        for (;;) {
            // Starting from -1 shows that readLine sets the value itself: 10 after a line feed, 0
            // at the end of the text.
            int32_t terminator = -1;
            ASSERT_EQ(errorText(r.readLine(line, terminator)), "");
            // The line is stored before the end is tested, because the last call also delivers
            // text. A text ending in a line feed therefore gives one more, empty line here, unlike
            // in the table.
            lines.push_back(text32(line));
            if (terminator == 0)
                break;
            EXPECT_EQ(terminator, 10);
        }
        EXPECT_EQ(lines, c.lines) << "encoding " << c.encoding << " bytes " << c.bytes;
    }
}

TEST(TextReaderLine, SequencesCutByTheBlockEndAreCompletedAndLinesGrow)
{
    TempDir dir;
    // Block of 5 bytes: the 3-byte character straddles two refills.
    std::string bytes = "abcd\xE2\x98\xBA" "e\n" + std::string(500, 'z');
    CTextReaderLine r;
    // The first block holds abcd and the byte E2, and the next one begins with 98 BA. The reader
    // must carry the started character over to the refill.
    ASSERT_EQ(errorText(r.open(dir.write("b.txt", bytes).c_str(), 0, 5)), "");
    CString line;
    int32_t terminator = -1;
    ASSERT_EQ(errorText(r.readLine(line, terminator)), "");
    EXPECT_EQ(text32(line), U"abcd\u263ae");
    EXPECT_TRUE(line.isWide());
    ASSERT_EQ(errorText(r.readLine(line, terminator)), "");
    EXPECT_EQ(terminator, 0);
    EXPECT_FALSE(line.isWide()) << "each line starts in 8-bit storage";
    EXPECT_EQ(line.length(), 500);
    // Reopening with another encoding replaces the line reader.
    auto* before = r.reader;
    ASSERT_EQ(errorText(r.open(dir.write("c.txt", "x").c_str(), 0, 64)), "");
    // With the same encoding the line reader object is kept and used again. After a change of
    // encoding a new object could get the old address, so there the encoding field and the text
    // read are checked.
    EXPECT_EQ(r.reader, before);
    ASSERT_EQ(errorText(r.open(dir.write("c.txt", "x").c_str(), 1, 64)), "");
    EXPECT_EQ(r.encoding, 1);
    ASSERT_EQ(errorText(r.readLine(line, terminator)), "");
    EXPECT_EQ(text32(line), U"x");
}
