/*
 * Checks how CString text is turned into UTF-8 bytes and back, how a ByteBuffer grows, and how the
 * free functions search, append, replace and copy strings and string lists. The encoder fills a
 * buffer with zero-ended bytes, and the decoder reads a counted byte range into a string that
 * stays narrow until a character above 0xFF needs wide storage. Fixed tables pin down the edge
 * cases of each direction. The random test at the end sends text through both, so a change to one
 * that the other does not share shows up there.
 */
#include "Core/Text/StringUtils.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;

namespace {

using dax::test::wideOf;
using dax::test::codePoints;

// The copy runs over the full size, which counts the terminating zero, so expected byte lists have
// to end in 0.
std::vector<uint8_t> bytesOf(const ByteBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.size); }

using Bytes = std::vector<uint8_t>;

// The target starts out holding "stale", so a decoder that appended, or that left the old text
// alone for empty input, would fail the table.
CString decode(const std::string& bytes) {
    CString s("stale");
    strAssignUtf8Len(s, bytes.data(), int32_t(bytes.size()));
    return s;
}

} // namespace

TEST(StringUtf8, EncodeTable) {
    struct Case { CString text; Bytes bytes; };
    // U+00E9 is 11 101001 in binary, which gives C3 A9. U+07FF and U+0800 sit on either side of
    // the step from two bytes to three. A lone surrogate and a value above U+10FFFF disappear
    // without a replacement character, and a zero character ends the output. Empty text still
    // yields one byte, the terminator.
    const Case cases[] = {
        {CString(), {0}},
        {CString("\xE9"), {0xC3, 0xA9, 0}},
        {CString("abc"), {'a', 'b', 'c', 0}},
        {wideOf(std::u32string{U'a', char32_t(0xD800), U'b'}), {'a', 'b', 0}},
        {wideOf(U"\U0001F600"), {0xF0, 0x9F, 0x98, 0x80, 0}},
        {wideOf(U"\u20AC"), {0xE2, 0x82, 0xAC, 0}},
        {wideOf(U"\u07FF\u0800"), {0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0}},
        {wideOf(std::u32string{char32_t(0x110000), U'x'}), {'x', 0}},
        {wideOf(std::u32string(U"a\0b", 3)), {'a', 0}},
    };
    for (const Case& c : cases) {
        ByteBuffer buffer;
        strToUTF8(buffer, c.text);
        EXPECT_EQ(bytesOf(buffer), c.bytes);
    }
}

TEST(StringUtf8, EncodeLongTextGrowsIntoABlock) {
    std::string latin(300, '\xE9');
    ByteBuffer buffer;
    strToUTF8(buffer, CString(latin.c_str()));
    // 300 characters of two bytes each plus the terminating zero make 601, too many for the
    // buffer's inline storage.
    ASSERT_EQ(buffer.size, 601u);
    EXPECT_FALSE(buffer.isInline());
    // The last character has index 299, so its pair of bytes starts at 2 * 299 = 598.
    EXPECT_EQ(buffer.data[598], 0xC3);
    EXPECT_EQ(buffer.data[599], 0xA9);
    EXPECT_EQ(buffer.data[600], 0);
}

TEST(StringUtf8, DecodeTable) {
    struct Case { std::string bytes; std::u32string chars; bool wide; };
    // The flag depends on the largest character decoded: U+00E9 fits one byte and stays narrow,
    // U+2013 does not. The literal before "b" is split because the hex escape would otherwise take
    // the b as a further digit.
    const Case cases[] = {
        {"plain", U"plain", false},
        {"caf\xC3\xA9", U"caf\u00E9", false},
        {"a\xE2\x80\x93z", U"a\u2013z", true},
        {"\xF0\x9F\x98\x80", U"\U0001F600", true},
        {std::string("ab\0cd", 5), U"ab", false},          // stops at a zero byte
        {"ab\xE2\x80", U"ab", false},                       // cut-off sequence ends the text
        {"a\x80\xFF" "b", U"ab", false},                    // stray bytes are skipped
        {"", U"", false},
    };
    for (const Case& c : cases) {
        const CString s = decode(c.bytes);
        EXPECT_EQ(codePoints(s), c.chars);
        EXPECT_EQ(s.isWide(), c.wide);
    }
}

TEST(StringUtf8, DecodeWidensWhatCameBefore) {
    std::string text;
    // These forty characters would fit narrow storage by themselves. Only the dash after them
    // needs wide storage, so the checks at 0, 39 and 40 show that widening loses and shifts
    // nothing.
    for (int i = 0; i < 40; ++i) text += "\xC3\xA9";
    text += "\xE2\x80\x93";
    const CString s = decode(text);
    ASSERT_EQ(s.length(), 41);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.charAt(0), U'\u00E9');
    EXPECT_EQ(s.charAt(39), U'\u00E9');
    EXPECT_EQ(s.charAt(40), U'\u2013');

    // Width follows the new text and not the old target: a wide string that receives "ok" becomes
    // narrow again.
    CString wide = wideOf(U"\u0100\u0101");
    strAssignUtf8Len(wide, "ok", 2);
    EXPECT_FALSE(wide.isWide());
    EXPECT_EQ(wide, "ok");
    // A null source empties the target even though the length says 5, so the length must not be
    // trusted before the pointer is checked.
    strAssignUtf8Len(wide, nullptr, 5);
    EXPECT_TRUE(wide.isEmpty());
}

TEST(ByteBufferResize, KeepsBytesAcrossStorageChanges) {
    ByteBuffer buffer;
    byteBufResize(buffer, 10);
    // Values start at 1 so that zeroed storage cannot pass for bytes that were kept.
    for (int i = 0; i < 10; ++i) buffer.data[i] = uint8_t(i + 1);
    byteBufResize(buffer, 100);
    EXPECT_FALSE(buffer.isInline());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer.data[i], i + 1);
    byteBufResize(buffer, 5000);
    EXPECT_EQ(buffer.data[9], 10);
    // Shrinking lowers the size but stays in the heap block; the bytes do not move back inline.
    byteBufResize(buffer, 20);
    EXPECT_FALSE(buffer.isInline());
    EXPECT_EQ(buffer.size, 20u);
    EXPECT_EQ(buffer.data[0], 1);
}

TEST(StringUtils, AppendCharAndSubstring) {
    CString wide = wideOf(U"\u0100");
    // The byte 0xE9 must arrive as 233; a sign-extended char would give a different character.
    strAppendChar(wide, 0xE9);
    EXPECT_EQ(wide.charAt(1), char32_t(233));
    CString narrow("a");
    EXPECT_EQ(strAppendChar(narrow, 'b'), "ab");

    CString target("x");
    // The last two arguments are a start and a count: two characters from index 2 are "cd". A
    // count of -1 takes the rest, so index 4 adds "ef".
    strAppendSubstring(target, CString("abcdef"), 2, 2);
    EXPECT_EQ(target, "xcd");
    strAppendSubstring(target, CString("abcdef"), 4, -1);
    EXPECT_EQ(target, "xcdef");
    // A start at the end or beyond it appends nothing.
    strAppendSubstring(target, CString("abc"), 7, 1);
    strAppendSubstring(target, CString("abc"), 3, -1);
    EXPECT_EQ(target, "xcdef");
    // A count that runs past the end is cut: five are asked for from index 1, and one is there.
    // The wide source also widens the target.
    strAppendSubstring(target, wideOf(U"\u2013\u2014"), 1, 5);
    EXPECT_TRUE(target.isWide());
    EXPECT_EQ(codePoints(target), U"xcdef\u2014");
    strAppendSubstring(target, CString("\xE9"), 0, -1);
    EXPECT_EQ(target.charAt(6), char32_t(0xE9));
}

TEST(StringUtils, FindTable) {
    struct Case { CString s; CString pattern; int32_t start; int32_t found; };
    // An empty pattern is not found, unlike with std::string::find. A start at or past the end
    // gives -1, and a start of 2 skips the match at 1. Narrow and wide operands may be mixed in
    // either order.
    const Case cases[] = {
        {CString("abcb"), CString("b"), 2, 3},       {CString("abcb"), CString(""), 0, -1},
        {CString("abcb"), CString("b"), 4, -1},      {CString("abcb"), CString("b"), 9, -1},
        {CString("abcb"), CString("cb"), 0, 2},      {CString("abcb"), CString("x"), 0, -1},
        {wideOf(U"a\u2013b"), wideOf(U"\u2013"), 0, 1},
        {wideOf(U"abcb"), CString("cb"), 1, 2},      {CString("abcb"), wideOf(U"cb"), 1, 2},
        {CString("\xE9x"), wideOf(U"\u00E9"), 0, 0}, {CString("abc"), CString("abcd"), 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(strFind(c.s, c.pattern, c.start), c.found);
}

TEST(StringUtils, CharSearchAndPrefix) {
    const CString path("a.b.c");
    const CString wide = wideOf(U"x\u20ACy\u20AC");
    // The backward search takes no start, so "last" stays 3 even in the row where the forward
    // search from 4 finds nothing.
    struct Case { const CString* s; char32_t c; int32_t from, first, last; } cases[] = {
        {&path, '.', 0, 1, 3},
        {&path, '.', 2, 3, 3},
        {&path, '.', 4, -1, 3},
        {&path, '.', -5, 1, 3},     // a start before the text searches from 0
        {&path, '/', 0, -1, -1},
        {&wide, U'\u20AC', 0, 1, 3},
        {&wide, U'\u20AC', 2, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strFindChar(*c.s, c.c, c.from), c.first) << int(c.c) << " from " << c.from;
        EXPECT_EQ(strFindLastChar(*c.s, c.c), c.last) << int(c.c);
    }
    EXPECT_EQ(strFindChar(CString(), 'a'), -1);
    EXPECT_EQ(strFindLastChar(CString(), 'a'), -1);

    EXPECT_TRUE(strStartsWith(CString("--help"), "--"));
    // An empty prefix matches, whereas strFind reports an empty pattern as not found.
    EXPECT_TRUE(strStartsWith(CString("x"), ""));
    EXPECT_TRUE(strStartsWith(CString("\xE9t\xE9"), "\xE9"));
    EXPECT_FALSE(strStartsWith(CString("-"), "--"));
    EXPECT_FALSE(strStartsWith(CString(), "a"));
    EXPECT_TRUE(strStartsWith(wideOf(U"ab\u20AC"), "ab"));
    EXPECT_TRUE(strStartsWith(CString("abc"), CString("")));
    EXPECT_FALSE(strStartsWith(CString("ab"), CString("abc")));
    EXPECT_TRUE(strStartsWith(wideOf(U"\u20ACab"), wideOf(U"\u20AC")));
    EXPECT_FALSE(strStartsWith(CString("plugin"), CString("plugx")));
}

TEST(StringUtils, FindLastTable)
{
    struct Case {
        CString s;
        CString pattern;
        int32_t found;
    };
    // Matches may overlap: in "aaa" the last "aa" starts at 1, although it shares a character with
    // the one at 0.
    const Case cases[] = {
        {CString("a::b::c"), CString("::"), 4},
        {CString("abc"), CString("x"), -1},
        {CString("abc"), CString(""), -1},
        {CString("aaa"), CString("aa"), 1},
        {wideOf(U"x\u2013y\u2013"), wideOf(U"\u2013"), 3},
        {CString(), CString("a"), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strFindLast(c.s, c.pattern), c.found);
}

TEST(StringUtils, ConstructReplaced) {
    EXPECT_EQ(strConstructReplaced(CString("a,b,c"), CString(","), CString("..")), "a..b..c");
    EXPECT_EQ(strConstructReplaced(CString("a,b,"), CString(","), CString("-")), "a-b-");
    // The scan goes from left to right and resumes after each match, so the first two letters
    // become "b" and the third is left over.
    EXPECT_EQ(strConstructReplaced(CString("aaa"), CString("aa"), CString("b")), "ba");
    EXPECT_EQ(strConstructReplaced(CString("abc"), CString(""), CString("x")), "abc");
    // With an empty pattern the source comes back as it was, and its width is kept too.
    const CString wideKept = strConstructReplaced(wideOf(U"x\u0100"), CString(""), CString("y"));
    EXPECT_TRUE(wideKept.isWide());
    const CString widened = strConstructReplaced(CString("a-b"), CString("-"), wideOf(U"\u2013"));
    EXPECT_TRUE(widened.isWide());
    EXPECT_EQ(codePoints(widened), U"a\u2013b");
}

TEST(StringUtils, ListRemoveAtAndCopy) {
    CStringList list;
    for (const char* t : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) strListAddCStr(list, t);
    const int32_t capacity = list.capacity();
    // Removing index 0 leaves b to i. Index 3 is then "e", so "f" moves into its place and seven
    // items remain.
    strListRemoveAt(list, 0);
    strListRemoveAt(list, 3);
    ASSERT_EQ(list.count(), 7);
    EXPECT_EQ(list.capacity(), capacity);
    EXPECT_EQ(list[0], "b");
    EXPECT_EQ(list[3], "f");
    EXPECT_EQ(list[6], "i");

    CStringList copy;
    strListAddCStr(copy, "old");
    // The copy replaces "old" and reserves just the seven slots it needs, not the capacity of the
    // source.
    strListCopy(copy, list);
    EXPECT_EQ(copy.count(), 7);
    EXPECT_EQ(copy.capacity(), 7);
    EXPECT_TRUE(copy.items.usesInline());
    EXPECT_EQ(copy[6], "i");
    EXPECT_NE(&copy[0], &list[0]);

    for (int i = 0; i < 600; ++i) strListAddCStr(list, "z");
    strListCopy(copy, list);
    EXPECT_EQ(copy.capacity(), 607);
    EXPECT_EQ(static_cast<const uint8_t*>(static_cast<const void*>(copy.items.items))[-1], 255);
}

TEST(StringUtf8, RandomTextsRoundTrip) {
    // A fixed seed makes each run produce the same texts. It must not be zero, because this
    // xorshift would then yield only zeros.
    uint32_t seed = 2463534242u;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int round = 0; round < 200; ++round) {
        std::u32string chars;
        const int n = int(next() % 40);
        for (int i = 0; i < n; ++i) {
            // Picking an upper bound first gives short encodings a fair share; drawing from the
            // full range would yield mostly four-byte characters. Adding 1 keeps out zero, which
            // would end the text early.
            const uint32_t ranges[] = {0x7F, 0xFF, 0x7FF, 0xFFFF, 0x10FFFF};
            char32_t c = char32_t(1 + next() % ranges[next() % 5]);
            // The encoder drops surrogates, so they could not survive the round trip.
            if (c >= 0xD800 && c <= 0xDFFF) c = U'?';
            chars.push_back(c);
        }
        const CString text = wideOf(chars);
        ByteBuffer buffer;
        strToUTF8(buffer, text);
        ASSERT_EQ(buffer.data[buffer.size - 1], 0);
        CString back;
        // The size counts the terminator, which is not part of the text to decode.
        strAssignUtf8Len(back, buffer.data, int32_t(buffer.size - 1));
        ASSERT_EQ(codePoints(back), chars);
        bool needsWide = false;
        for (char32_t c : chars) needsWide = needsWide || c > 0xFF;
        EXPECT_EQ(back.isWide(), needsWide);
    }
}
