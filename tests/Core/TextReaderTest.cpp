/*
 * Writes small byte strings to temporary files, reads them back through CTextReader and compares
 * the outcome with literal expectations. The Reader fixture stacks a CFileReader and a CTextReader
 * on such a file, so a test only picks the bytes, the encoding and whether comments are
 * recognised. The tests then pull raw characters, decoded characters or whole identifiers, strings
 * and words, and look at positions, error texts and the character left to read next. Errors arrive
 * as ErrorChain pointers, null for success, and messageOf consumes them. A subclass at the end
 * shows that directives reach an override.
 */
#include "Core/Streams/TextReader.h"

#include "Core/Text/NumberText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace dax;
using daxtest::messageOf;
using daxtest::TempFolder;

namespace {

// A reader opened on a file holding bytes.
struct Reader {
    explicit Reader(const std::string& bytes, int32_t encoding = 0, bool noComments = false)
        : path(dir / "t.txt")
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        // The size is passed explicitly because the encoding cases contain zero bytes, which a
        // string function would take for the end.
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        // EXPECT is used since gtest's fatal assertions do not work in a constructor; a failed
        // open is reported and the test body still runs.
        EXPECT_EQ(messageOf(file.open(CString(path.c_str()))), "");
        EXPECT_EQ(messageOf(r.open(file, noComments, encoding)), "");
    }
    // Characters through readChar until the end or an error.
    std::u32string chars(std::string* error = nullptr)
    {
        // Characters read before an error are still returned, so a case can check both the text
        // and the message. Without an error pointer the failure is charged to the running test.
        std::u32string out;
        for (;;) {
            int32_t c = 0;
            if (ErrorChain* e = r.readChar(c)) {
                if (error)
                    *error = messageOf(e);
                else
                    ADD_FAILURE() << messageOf(e);
                return out;
            }
            // Zero is the end mark, so a zero character in the input would stop the loop here as
            // well.
            if (c == 0)
                return out;
            out.push_back(char32_t(c));
        }
    }
    std::string pos() const { return std::to_string(r.line) + ":" + std::to_string(r.column); }

    // The order of these members matters: the constructor builds path from dir, and destruction in
    // reverse order ends the reader and the file before the folder is removed.
    TempFolder dir;
    std::string path;
    CFileReader file;
    CTextReader r;
};

std::u32string text32(const CString& s)
{
    // Going through charAt lets narrow and wide strings be compared with the same kind of literal.
    std::u32string out;
    for (int32_t i = 0; i < s.length(); ++i)
        out.push_back(s.charAt(i));
    return out;
}

} // namespace

TEST(TextReader, RawCharactersCarryLineAndColumn)
{
    Reader t("a\tb\r c\n\tx\n\n  y");
    std::vector<std::string> seen;
    for (int32_t c = t.r.getRawChar(); c != 0; c = t.r.getRawChar())
        seen.push_back(std::string(1, char(c)) + "@" + t.pos() + (t.r.firstOnLine ? "*" : ""));
    // The tab lands on column 4 (one at a line start stays on column 1), the
    // carriage return counts one column, tabs and spaces at a line start
    // vanish, line feeds vanish in free-form mode.
    EXPECT_EQ(seen, (std::vector<std::string>{"a@1:1*", "\t@1:4", "b@1:5", " @1:7", "c@1:8", "x@2:2*", "y@4:3*"}));
}

TEST(TextReader, LineModeHandsOutLineFeeds)
{
    Reader t("ab\n  cd\n");
    // The argument says whether line feeds are skipped, so false turns line mode on. The
    // indentation before cd vanishes in both modes.
    t.r.setLineFeedMode(false);
    EXPECT_EQ(t.chars(), U"ab\ncd\n");
    Reader f("ab\n  cd");
    EXPECT_EQ(f.chars(), U"abcd");
}

TEST(TextReader, CommentsAndSlashes)
{
    // A line comment takes its line feed with it even in line mode, so a and b end up on one line.
    // In a block comment a star followed by a blank and a slash does not close it. A slash pair
    // followed by a dollar sign goes to parseDirective, whose base version drops the rest of the
    // line.
    struct Case {
        std::string text;
        bool lineMode;
        std::u32string chars;
    } cases[] = {
        {"a/b", false, U"a/b"},
        {"a // note\nb", false, U"a b"},
        {"a // note\nb", true, U"a b"},
        {"a //\nb", true, U"a b"},
        {"a /* x\n y */ b", false, U"a b"},
        {"a /* ** / */b", true, U"a b"},
        {"x//", false, U"x"},
        {"a//$ directive line\nb", true, U"ab"},
    };
    for (const Case& c : cases) {
        Reader t(c.text);
        t.r.setLineFeedMode(!c.lineMode);
        EXPECT_EQ(t.chars(), c.chars) << c.text;
    }
    // The b after a slash is read again at its own place.
    Reader t("a/b");
    int32_t c;
    ASSERT_EQ(t.r.readChar(c), nullptr);
    ASSERT_EQ(t.r.readChar(c), nullptr);
    EXPECT_EQ(c, '/');
    // The character after the slash had to be looked at to rule out a comment, yet the position
    // still names the slash in column 2.
    EXPECT_EQ(t.pos(), "1:2");
    ASSERT_EQ(t.r.readChar(c), nullptr);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(t.pos(), "1:3");
    // Without comments a slash pair is text.
    Reader raw("a//b", 0, true);
    EXPECT_EQ(raw.chars(), U"a//b");
}

TEST(TextReader, UnfinishedBlockCommentNamesItsStart)
{
    Reader t("x\n  /* unclosed *");
    std::string err;
    EXPECT_EQ(t.chars(&err), U"x");
    EXPECT_EQ(err, "Unfinished comment (file '" + t.path + "', line 2, pos 3).");
}

TEST(TextReader, Escapes)
{
    // An unknown letter after a backslash stands for itself, so q comes out as q. Error positions
    // name the backslash: in the case starting with ab that is column 3, not the column of the bad
    // digit G. The colon is the ASCII character right after 9 and G the letter after F, so both
    // test the edges of the digit ranges.
    struct Case {
        std::string text;
        std::u32string chars;
        std::string error;
    } cases[] = {
        {"\\u004A", U"J", ""},
        {"\\x4Az", U"Jz", ""},
        {"\\U0001F600!", U"\U0001F600!", ""},
        {"\\b\\n\\r\\t\\q\\\\\\\"", U"\b\n\r\tq\\\"", ""},
        {"\\xz", U"", "Empty hexadecimal value (file '%F', line 1, pos 1)."},
        {"ab\\u00G1", U"ab", "Invalid hexadecimal value (file '%F', line 1, pos 3)."},
        {"\\u00:1", U"", "Invalid hexadecimal value (file '%F', line 1, pos 1)."},
        {"a\\", U"a", "Premature end of file (file '%F', line 1, pos 2)."},
    };
    for (const Case& c : cases) {
        Reader t(c.text);
        std::string err;
        EXPECT_EQ(t.chars(&err), c.chars) << c.text;
        std::string expected = c.error;
        // The temporary path differs from run to run, so the tables hold %F and the real path is
        // put in before comparing.
        if (size_t at = expected.find("%F"); at != std::string::npos)
            expected.replace(at, 2, t.path);
        EXPECT_EQ(err, expected) << c.text;
    }
}

TEST(TextReader, BackslashesJoinLines)
{
    // A backslash before the line feed drops it; a backslash before trailing
    // blanks drops the next line feed.
    Reader t("a\\\nb\\  \nc\nd");
    t.r.setLineFeedMode(false);
    // The first backslash joins a and b. The second removes the line feed beyond the two blanks,
    // of which one is left before c. The line feed before d has no backslash and stays.
    EXPECT_EQ(t.chars(), U"ab c\nd");
    int32_t c;
    Reader e("\\q");
    ASSERT_EQ(e.r.readChar(c), nullptr);
    // The flag lets a caller tell an escaped q from a plain one, although the character is the
    // same.
    EXPECT_TRUE(e.r.escaped);
}

TEST(TextReader, Identifiers)
{
    // The extra character is accepted inside a name, so with a dot a.b is one identifier. Messages
    // give the character code in decimal, 57 for the digit 9 and 43 for the plus sign. Empty input
    // reports column 0 because nothing was read.
    struct Case {
        std::string text;
        int32_t extra;
        std::u32string id;
        std::string error;
        int32_t next;  // read after the identifier
    } cases[] = {
        {"abc+", 0, U"abc", "", '+'},
        {"a.b c", '.', U"a.b", "", ' '},
        {"  _x9 y", 0, U"_x9", "", ' '},
        {"9lives", 0, U"", "Invalid character '57' encountered (file '%F', line 1, pos 1).", 0},
        {"", 0, U"", "Premature end of file (file '%F', line 1, pos 0).", 0},
        {"   +x", 0, U"", "Identifier expected, character '43' found (file '%F', line 1, pos 4).", 0},
    };
    for (const Case& c : cases) {
        Reader t(c.text);
        CString id;
        TextPosition at;
        std::string expected = c.error;
        if (size_t p = expected.find("%F"); p != std::string::npos)
            expected.replace(p, 2, t.path);
        EXPECT_EQ(messageOf(t.r.parseId(id, &at, c.extra, 0)), expected) << c.text;
        EXPECT_EQ(text32(id), c.id) << c.text;
        if (!expected.empty())
            continue;
        EXPECT_EQ(at.line, 1);
        // Leading blanks are not part of the identifier: for the _x9 case the search gives index
        // 2, so column 3 is expected.
        EXPECT_EQ(at.column, int32_t(c.text.find_first_not_of(' ')) + 1) << c.text;
        // The position points at the reader's own fileName, so it can be used only while the
        // reader lives.
        EXPECT_EQ(at.fileName, &t.r.fileName);
        int32_t next = -1;
        // The character that ended the identifier must still be there for the next read.
        ASSERT_EQ(t.r.readChar(next), nullptr);
        EXPECT_EQ(next, c.next) << c.text;
    }
    // In free-form mode the line feed that ends an identifier is dropped.
    Reader f("ab\ncd");
    CString id;
    ASSERT_EQ(f.r.parseId(id, nullptr, 0, 0), nullptr);
    ASSERT_EQ(f.r.parseId(id, nullptr, 0, 0), nullptr);
    EXPECT_EQ(text32(id), U"cd");
}

TEST(TextReader, Strings)
{
    // Neighbouring pieces with the same quote are joined, but in line mode a line feed ends the
    // string and stays unread. A piece with the other quote is left alone. Comment marks inside
    // quotes are plain text. After an error the result keeps what was read so far, such as ab.
    struct Case {
        std::string text;
        bool lineMode;
        bool allowWord;
        std::u32string result;
        std::string error;
        int32_t next;
    } cases[] = {
        {"\"ab\" \"cd\";", false, false, U"abcd", "", ';'},
        {"\"ab\"\n\"cd\"", false, false, U"abcd", "", 0},
        {"\"ab\"\n\"cd\"", true, false, U"ab", "", '\n'},
        {"\"a\\\"b\"", false, false, U"a\"b", "", 0},
        {"'x' \"y\"", false, false, U"x", "", '"'},
        {"'it''s'", false, false, U"its", "", 0},
        {"\"a//b/*c\"", false, false, U"a//b/*c", "", 0},
        {"  \"\\u00e9\"", false, false, U"\u00e9", "", 0},
        {"word rest", false, true, U"word", "", ' '},
        {"\"ab\ncd\"", false, false, U"ab", "Unfinished line when reading string (file '%F', line 1, pos 4).", 0},
        {"\"ab", false, false, U"ab", "Premature end of file when reading string (file '%F', line 1, pos 3).", 0},
        {"word", false, false, U"", "String's starting quote expected (file '%F', line 1, pos 1).", 0},
    };
    for (const Case& c : cases) {
        Reader t(c.text);
        t.r.setLineFeedMode(!c.lineMode);
        CString s;
        TextPosition at;
        std::string expected = c.error;
        if (size_t p = expected.find("%F"); p != std::string::npos)
            expected.replace(p, 2, t.path);
        EXPECT_EQ(messageOf(t.r.parseStr(s, &at, c.allowWord)), expected) << c.text;
        EXPECT_EQ(text32(s), c.result) << c.text;
        if (!expected.empty())
            continue;
        // A line feed inside quotes is an error even in free-form mode, which otherwise hides line
        // feeds; however parseStr gets to see it, the caller's mode has to be back afterwards.
        EXPECT_EQ(t.r.skipLineFeeds, !c.lineMode) << "mode restored";
        int32_t next = -1;
        ASSERT_EQ(t.r.readChar(next), nullptr);
        EXPECT_EQ(next, c.next) << c.text;
    }
    Reader p("x  \"s\"");
    CString s;
    TextPosition at;
    // The word ends at the blank in column 2, so parseStr still has two blanks to skip before the
    // quote.
    ASSERT_EQ(p.r.parseWord(s, nullptr), nullptr);
    ASSERT_EQ(p.r.parseStr(s, &at, false), nullptr);
    EXPECT_EQ(at.column, 4) << "the opening quote";
}

TEST(TextReader, Words)
{
    Reader t("my-word_2! next\nlast");
    CString w;
    ASSERT_EQ(t.r.parseWord(w, nullptr), nullptr);
    EXPECT_EQ(text32(w), U"my-word_2");
    int32_t c;
    ASSERT_EQ(t.r.readChar(c), nullptr);
    EXPECT_EQ(c, '!');
    ASSERT_EQ(t.r.parseWord(w, nullptr), nullptr);
    EXPECT_EQ(text32(w), U"") << "a blank ends an empty word";
    // The blank that ended the empty word is still unread. It has to be taken off here, as
    // parseWord does not skip leading blanks and would return another empty word.
    ASSERT_EQ(t.r.readChar(c), nullptr);
    ASSERT_EQ(t.r.parseWord(w, nullptr), nullptr);
    EXPECT_EQ(text32(w), U"next") << "the line feed ends the word and is consumed";
    ASSERT_EQ(t.r.parseWord(w, nullptr), nullptr);
    EXPECT_EQ(text32(w), U"last");
}

namespace {

// Records the identifier after "//$".
class CDirectiveReader : public CTextReader {
public:
    // The directive mark is already consumed on entry, so parseId starts at the name. The base
    // call then drops the rest of the line; without it the X and what follows would come out as
    // text.
    ErrorChain* parseDirective() override
    {
        CString id;
        DAX_TRY(parseId(id, nullptr, 0, 0));
        directives.push_back(text32(id));
        DAX_TRY(CTextReader::parseDirective());
        return nullptr;
    }
    std::vector<std::u32string> directives;
};

} // namespace

TEST(TextReader, DirectivesGoToTheSubclass)
{
    // Reader holds a plain CTextReader, so the file and the subclass are set up by hand. The
    // folder is declared first and therefore removed last.
    TempFolder dir;
    const std::string path = dir / "d.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    // The second directive ends with the file instead of a line feed and must be recorded too.
    std::fputs("a//$define X // not a comment here\nb//$end", f);
    std::fclose(f);
    CFileReader file;
    ASSERT_EQ(file.open(CString(path.c_str())), nullptr);
    CDirectiveReader r;
    ASSERT_EQ(r.open(file, false, 0), nullptr);
    std::u32string chars;
    for (int32_t c = 1; c != 0;) {
        ASSERT_EQ(r.readChar(c), nullptr);
        if (c)
            chars.push_back(char32_t(c));
    }
    EXPECT_EQ(chars, U"ab");
    EXPECT_EQ(r.directives, (std::vector<std::u32string>{U"define", U"end"}));
}

TEST(TextReader, Encodings)
{
    // With 0 the bytes are UTF-8; the stray A9 and the cut-off sequence at the end are dropped.
    // With 3 each byte is one character. With 1 two bytes make a character, low byte first, so AC
    // 20 is U+20AC and the odd last byte is dropped. With 2 four bytes do, so 00 F6 01 00 is
    // U+1F600. Literals holding zeros need their length given.
    struct Case {
        int32_t encoding;
        std::string bytes;
        std::u32string chars;
    } cases[] = {
        {0, "\xC3\xA9\xA9x\xE2\x82", U"\u00e9x"},
        {3, "\xC3\xA9", U"\u00c3\u00a9"},
        {1, std::string("a\0\xAC\x20z", 5), U"a\u20ac"},
        {2, std::string("\x00\xF6\x01\x00", 4), U"\U0001F600"},
    };
    for (const Case& c : cases) {
        Reader t(c.bytes, c.encoding);
        EXPECT_EQ(t.chars(), c.chars) << c.encoding;
    }
}
