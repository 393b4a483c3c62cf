/*
 * Checks a string type that keeps its characters either as 8-bit or as 32-bit codes, and either
 * inside the object or in a separate block. The tests cover storage and growth, then building new
 * strings, then changing strings in place, and last comparing them. Most operations are tried on
 * both widths, because the two must give the same text while their sizes in bytes differ.
 * Capacities are counted in bytes and include the terminator, so the exact numbers here change
 * with the inline size or the growth rule.
 */
#include "Core/Text/String.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace dax;

namespace {

using dax::test::wideOf;
using dax::test::codePoints;

// Uses EXPECT because the ASSERT macros need a function that returns void. The text is taken by
// its length, so a zero inside it would not cut it short.
std::string narrowText(const CString& s) {
    EXPECT_FALSE(s.isWide());
    return std::string(s.c_str(), size_t(s.length()));
}

} // namespace

TEST(StringStorage, DefaultAndEmptyStringAreInlineNarrowAndTerminated) {
    CString s;
    EXPECT_TRUE(s.isInline());
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.c_str()[0], 0);
    EXPECT_TRUE(emptyString.isInline());
    EXPECT_EQ(emptyString.length(), 0);
    EXPECT_EQ(emptyString, "");
}

// The limit is in bytes, terminator included. 26 narrow characters take 27 bytes and fit, while 27
// take 28 and need a block. Five wide characters take 6 * 4 = 24 bytes and fit, while six take 28
// and do not.
TEST(StringStorage, InlineLimitsForBothWidths) {
    CString narrow26(std::string(26, 'x').c_str());
    EXPECT_TRUE(narrow26.isInline());
    CString narrow27(std::string(27, 'x').c_str());
    EXPECT_FALSE(narrow27.isInline());
    EXPECT_EQ(narrow27.capacity(), 28);

    CString wide5 = wideOf(U"abcde");
    EXPECT_TRUE(wide5.isWide());
    EXPECT_TRUE(wide5.isInline());
    CString wide6 = wideOf(U"abcdef");
    EXPECT_FALSE(wide6.isInline());
    EXPECT_EQ(wide6.capacity(), 28);
    EXPECT_EQ(wide6.chars32()[6], 0u);
}

// The first block is exact; growing a block adds a quarter of the old capacity plus 8 units.
// Narrow: 101 characters need 102 bytes, so 102 + 25 + 8 = 135. Wide, in units of four bytes: 31
// needed, plus 25 / 4 rounded down to 6, plus 8 makes 45 units, or 180 bytes.
TEST(StringStorage, GrowthRuleForBothWidths) {
    CString narrow;
    strSetLength(narrow, 99, false);          // exactly 100 bytes
    ASSERT_EQ(narrow.capacity(), 100);
    strSetLength(narrow, 101, true);
    EXPECT_EQ(narrow.capacity(), 102 + 25 + 8);

    CString wide;
    // Makes the empty string wide before it has any text, so that the lengths set below count
    // 32-bit characters.
    strWiden(wide, 0);
    strSetLength(wide, 24, false);            // exactly 100 bytes
    ASSERT_EQ(wide.capacity(), 100);
    strSetLength(wide, 30, true);
    EXPECT_EQ(wide.capacity(), 124 + 24 + 32);
}

TEST(StringStorage, ShrinkingKeepsTheBlockAndGrowingKeepsText) {
    CString s(std::string(40, 'a').c_str());
    const int32_t cap = s.capacity();
    // Three characters would fit inline, but the string stays in its block, so shrinking and
    // growing again costs no new block.
    strSetLength(s, 3, true);
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.capacity(), cap);
    EXPECT_EQ(narrowText(s), "aaa");

    CString t("hello");
    strSetLength(t, 200, true);
    EXPECT_EQ(std::string(t.c_str(), 5), "hello");
    // The terminator is placed at the new length; what lies between the old text and it is not
    // checked.
    EXPECT_EQ(t.c_str()[200], 0);
}

TEST(StringStorage, CopiesAndMovesOwnTheirCharacters) {
    // The first text fits inline and the second needs a block, so each copy and move is tried on
    // both kinds of storage.
    for (const char* text : {"short", "a text long enough to need its own pooled block"}) {
        CString a(text);
        CString b(a);
        b.setCharAt(0, 'X');
        EXPECT_EQ(a, text);
        CString c(std::move(b));
        EXPECT_EQ(c.charAt(0), U'X');
        // The source of a move must end up empty and inline, or it would still refer to the block
        // that now belongs to the target.
        EXPECT_TRUE(b.isEmpty());
        EXPECT_TRUE(b.isInline());
        CString d;
        d = std::move(c);
        EXPECT_EQ(strCompare(d, strConstructWithSuffix(CString("X"), text + 1)), 0);
        if (d.isInline()) {
            // An inline string points into itself, so a move has to set this pointer anew; copied
            // as it is, it would point into the source object.
            EXPECT_EQ(d.m_data, static_cast<void*>(d.m_inline));
        }
        // Through a reference, so that no compiler calls it a mistake.
        const CString& self = d;
        d = self;
        EXPECT_EQ(d.length(), int32_t(std::strlen(text)));
    }
}

TEST(StringConstruct, SubstringCases) {
    const CString src("abcdef");
    // A count of -1 means up to the end, and a count that is too large is cut there. A start at or
    // past the end gives an empty string.
    EXPECT_EQ(strConstructSubstring(src, 2, -1), "cdef");
    EXPECT_EQ(strConstructSubstring(src, 4, 10), "ef");
    EXPECT_EQ(strConstructSubstring(src, 1, 2), "bc");
    EXPECT_TRUE(strConstructSubstring(src, 6, -1).isEmpty());
    EXPECT_TRUE(strConstructSubstring(src, 9, 2).isEmpty());

    const CString wide = wideOf(U"abcdef");
    const CString wideEmpty = strConstructSubstring(wide, 6, -1);
    EXPECT_TRUE(wideEmpty.isEmpty());
    // An empty piece of a wide string comes back narrow, while a piece with text keeps the width
    // of its source.
    EXPECT_FALSE(wideEmpty.isWide());
    const CString wideTail = strConstructSubstring(wide, 2, -1);
    EXPECT_TRUE(wideTail.isWide());
    EXPECT_EQ(codePoints(wideTail), U"cdef");
}

TEST(StringConstruct, SuffixConcatAndNarrowing) {
    EXPECT_EQ(strConstructWithSuffix(CString("ab"), "cd"), "abcd");
    EXPECT_EQ(strConstructConcat("ab", CString("cd")), "abcd");
    EXPECT_EQ(strConcat(CString("ab"), CString("cd")), "abcd");

    const CString wideSuffix = strConstructWithSuffix(wideOf(U"\u0100"), "x");
    EXPECT_TRUE(wideSuffix.isWide());
    EXPECT_EQ(codePoints(wideSuffix), U"\u0100x");
    const CString widePrefix = strConstructConcat("x", wideOf(U"\u0100"));
    EXPECT_TRUE(widePrefix.isWide());
    EXPECT_EQ(codePoints(widePrefix), U"x\u0100");

    // Narrowing keeps the low byte of each code and loses the rest: 0x141 becomes 0x41, the letter
    // A.
    const CString narrowed = strConstructNarrowed(wideOf(U"a\u0141"));
    EXPECT_FALSE(narrowed.isWide());
    EXPECT_EQ(narrowed.charAt(1), char32_t(0x41));
}

TEST(StringConstruct, TrimmedDropsSpaceTabCrLfOnly) {
    EXPECT_EQ(strConstructTrimmed(CString(" \tx y\r\n")), "x y");
    EXPECT_TRUE(strConstructTrimmed(CString("\t\t")).isEmpty());
    EXPECT_TRUE(strConstructTrimmed(CString("")).isEmpty());
    // Vertical tab and form feed count as text here, unlike in the standard isspace.
    EXPECT_EQ(strConstructTrimmed(CString("\vx\f")), "\vx\f");
    const CString wideTrim = strConstructTrimmed(wideOf(U" \u0100 "));
    EXPECT_TRUE(wideTrim.isWide());
    EXPECT_EQ(codePoints(wideTrim), U"\u0100");
}

TEST(StringConstruct, ToLowerChangesOnlyAsciiCapitals) {
    EXPECT_EQ(strToLower(CString("ABC xyZ")), "abc xyz");
    // A hex escape takes in every hex digit that follows it, so the character after \xE9 has to be
    // one that is not a hex digit, such as Z.
    const CString latin("\xC9\xE9Z");
    const CString lower = strToLower(latin);
    EXPECT_EQ(lower.charAt(0), char32_t(0xC9));
    EXPECT_EQ(lower.charAt(1), char32_t(0xE9));
    EXPECT_EQ(lower.charAt(2), U'z');
    EXPECT_EQ(codePoints(strToLower(wideOf(U"A\u00C9\u0130"))), U"a\u00C9\u0130");
}

TEST(StringChange, AppendSwitchesWidthAsNeeded) {
    CString target("ab");
    strAppend(target, wideOf(U"\u0100c"));
    EXPECT_TRUE(target.isWide());
    EXPECT_EQ(codePoints(target), U"ab\u0100c");

    CString wide = wideOf(U"\u0100");
    // The byte 0xE9 has to widen to U+00E9; extended as a signed char it would become a huge code.
    strAppend(wide, CString("\xE9z"));
    EXPECT_EQ(codePoints(wide), U"\u0100\u00E9z");

    CString self("abc");
    // The source grows along with the target here, so the append must work with the length from
    // before the change, or it would not end at six characters.
    strAppend(self, self);
    EXPECT_EQ(self, "abcabc");

    // The target is already in a block here: 30 narrow characters become 31 wide ones. Indexes 29
    // and 30 check both sides of the seam.
    CString longer(std::string(30, 'q').c_str());
    strAppend(longer, wideOf(U"\u2013"));
    EXPECT_EQ(longer.length(), 31);
    EXPECT_EQ(longer.charAt(29), U'q');
    EXPECT_EQ(longer.charAt(30), U'\u2013');
}

TEST(StringChange, AssignTakesTheSourceWidth) {
    CString target = wideOf(U"\u0100\u0101");
    // Unlike an append, an assignment does not keep a wide target wide; it takes over the width of
    // the source.
    strAssign(target, CString("plain"));
    EXPECT_FALSE(target.isWide());
    EXPECT_EQ(target, "plain");

    CString narrow("abc");
    strAssign(narrow, wideOf(U"x\u0100"));
    EXPECT_TRUE(narrow.isWide());
    EXPECT_EQ(codePoints(narrow), U"x\u0100");

    CString fromC = wideOf(U"\u0100");
    strAssignCStr(fromC, "text");
    EXPECT_FALSE(fromC.isWide());
    EXPECT_EQ(fromC, "text");
}

TEST(StringChange, WidenKeepsTheCharactersInPlace) {
    CString s(std::string("0123456789abcdefghij").c_str());
    strWiden(s, s.length());
    EXPECT_TRUE(s.isWide());
    // Twenty characters and the terminator take 21 bytes inline but 21 * 4 = 84 when wide, so
    // widening moves the text to a block of exactly that size.
    EXPECT_EQ(s.capacity(), 84);
    EXPECT_EQ(codePoints(s), U"0123456789abcdefghij");
    EXPECT_EQ(s.chars32()[20], 0u);
}

TEST(StringChange, ReplaceRangeAndSplitAtColon) {
    CString s("abcdef");
    strReplaceRange(s, 1, 2, CString("XY"));
    EXPECT_EQ(s, "aXYdef");
    CString t("abcdef");
    // A start past the end is pulled back to the end, which turns the replacement into an append.
    strReplaceRange(t, 10, 0, CString("XY"));
    EXPECT_EQ(t, "abcdefXY");

    struct Case { const char* src; const char* head; const char* tail; };
    // Only the first colon splits, so "a:b:c" gives "a" and "b:c". Without a colon the whole text
    // goes to the tail and the head is emptied. Both targets start as "old" to show that they are
    // overwritten in each case.
    for (const Case& c : {Case{"12:Init", "12", "Init"}, Case{"Init", "", "Init"},
                          Case{":x", "", "x"}, Case{"a:b:c", "a", "b:c"}}) {
        CString head("old"), tail("old");
        strSplitAtColon(CString(c.src), head, tail);
        EXPECT_EQ(head, c.head) << c.src;
        EXPECT_EQ(tail, c.tail) << c.src;
    }
}

TEST(StringCompare, OrderIsByCodePointAcrossWidths) {
    EXPECT_EQ(strCompare(CString("abc"), wideOf(U"abc")), 0);
    EXPECT_EQ(CString("abc"), wideOf(U"abc"));
    EXPECT_LT(strCompare(CString("ab"), CString("abc")), 0);
    EXPECT_GT(strCompare(CString("abc"), CString("ab")), 0);
    EXPECT_LT(strCompare(wideOf(U"ab"), wideOf(U"abc")), 0);
    EXPECT_LT(strCompare(CString("ab"), wideOf(U"abc")), 0);
    // 0xE9 is 233 and z is 122, so the accented letter comes after z in either width. A signed
    // comparison of narrow characters would turn this round.
    EXPECT_GT(strCompare(CString("\xE9"), CString("z")), 0);
    EXPECT_GT(strCompare(wideOf(U"\u00E9"), wideOf(U"z")), 0);
    EXPECT_GT(strCompare(CString("\xE9"), wideOf(U"z")), 0);
    EXPECT_LT(strCompare(CString("\xE9"), wideOf(U"\u0100")), 0);
    EXPECT_LT(strCompare(CString("abc"), CString("abd")), 0);

    EXPECT_TRUE(strEqualsCStr(wideOf(U"\u00E9x"), "\xE9x"));
    EXPECT_TRUE(strDiffersFromCStr(wideOf(U"\u0100"), "\x01"));
    EXPECT_TRUE(strDiffersFromCStr(CString("ab"), "abc"));
    // A null pointer counts as the empty text.
    EXPECT_TRUE(strEqualsCStr(CString(), nullptr));
}
