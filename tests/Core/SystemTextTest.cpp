/*
 * Checks the conversion between CString and UTF-8 in a std::string, in both directions. On the way
 * out, surrogates and values above U+10FFFF are dropped; on the way in, malformed bytes become
 * U+FFFD. Valid text survives both steps, as the last test shows.
 */
#include "Core/Text/SystemText.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace dax;

using dax::test::wideOf;
using dax::test::codePoints;

TEST(SystemText, ToUtf8) {
    EXPECT_EQ(strToPlatformText(CString("plain")), "plain");
    EXPECT_EQ(strToPlatformText(CString("\xE9")), "\xC3\xA9");
    EXPECT_EQ(strToPlatformText(wideOf(U"a\U0001F600")), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(strToPlatformText(wideOf(std::u32string{U'a', char32_t(0xD800), U'b'})), "ab");
    EXPECT_EQ(strToPlatformText(wideOf(std::u32string{char32_t(0x110000), U'\u20AC'})), "\xE2\x82\xAC");
    EXPECT_EQ(strToPlatformText(CString()), "");
}

TEST(SystemText, FromUtf8PicksTheStorageWidth) {
    CString out;
    platformTextToString(out, "ascii only");
    EXPECT_FALSE(out.isWide());
    EXPECT_EQ(out, "ascii only");

    // The accented letter would fit narrow storage, yet the result is wide; strAssignUtf8Len keeps
    // the same text narrow.
    platformTextToString(out, "caf\xC3\xA9");
    EXPECT_TRUE(out.isWide());
    EXPECT_EQ(codePoints(out), U"caf\u00E9");

    platformTextToString(out, "\xF0\x9F\x98\x80");
    EXPECT_EQ(codePoints(out), U"\U0001F600");
}

TEST(SystemText, FromUtf8ReplacesMalformedBytes) {
    struct Case { std::string bytes; std::u32string chars; };
    // Each bad byte gives one replacement character, not each broken sequence, so ED A0 80 gives
    // three. A zero byte is ordinary text here and does not end the string.
    const Case cases[] = {
        {"a\x80" "b", U"a\uFFFDb"},              // stray continuation
        {"\xC0\xAF", U"\uFFFD\uFFFD"},           // overlong "/"
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"x\xE2\x82", U"x\uFFFD\uFFFD"},         // cut off at the end
        {"\xFF", U"\uFFFD"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const Case& c : cases) {
        CString out;
        platformTextToString(out, c.bytes);
        EXPECT_EQ(codePoints(out), c.chars);
    }
}

TEST(SystemText, RoundTrip) {
    const CString text = wideOf(U"\u00C9t\u00E9 \u2013 \U0001D11E");
    CString back;
    platformTextToString(back, strToPlatformText(text));
    EXPECT_EQ(back, text);
}
