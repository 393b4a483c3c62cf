/*
 * Checks how clipboard text is read and written by setting up items and flavours through the
 * platform layer and comparing the resulting strings. Reading looks for an item with a text
 * flavour, decodes it by its type, and picks 8-bit or wide storage by the characters found. The
 * clipboard is shared between the tests, so those that put flavours clear it first.
 */
#include "Core/App/Clipboard.h"

#include "Platform/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dax;

namespace {

// Lists the characters as numbers, so that an 8-bit and a wide string with the same content
// compare equal.
std::vector<char32_t> chars(const CString& s)
{
    std::vector<char32_t> out;
    for (int32_t i = 0; i < s.length(); ++i)
        out.push_back(s.charAt(i));
    return out;
}

void putUtf16(uint64_t item, const std::u16string& text)
{
    // The size is given in bytes, two for each UTF-16 unit.
    platform::clipboardPutFlavour(item, "public.utf16-plain-text", text.data(), text.size() * 2);
}

} // namespace

TEST(Clipboard, EmptyClipboardGivesEmptyText)
{
    platform::clipboardClear();
    // The old content shows that a read without any text empties the string instead of leaving it
    // alone.
    CString out("old");
    getClipboardText(out);
    EXPECT_TRUE(out.isEmpty());
    platform::clipboardPutFlavour(1, "public.png", "\x89PNG", 4);
    getClipboardText(out);
    EXPECT_TRUE(out.isEmpty());
}

TEST(Clipboard, SetPutsOneUtf8FlavourAndReadsBack)
{
    CString text("caf\xE9");
    setClipboardText(text);
    auto items = platform::clipboardItems();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].flavours.size(), 1u);
    EXPECT_EQ(items[0].flavours[0].type, "public.utf8-plain-text");
    // The Latin-1 character E9 is stored as the UTF-8 bytes C3 A9.
    EXPECT_EQ(std::string(items[0].flavours[0].data.begin(), items[0].flavours[0].data.end()), "caf\xC3\xA9");
    CString out;
    getClipboardText(out);
    EXPECT_FALSE(out.isWide()); // Latin-1 stays 8-bit
    EXPECT_EQ(chars(out), chars(text));
}

TEST(Clipboard, TextAboveLatin1WidensTheString)
{
    platform::clipboardClear();
    platform::clipboardPutFlavour(1, "public.utf8-plain-text", "a\xE2\x82\xAC", 4);
    CString out;
    getClipboardText(out);
    EXPECT_TRUE(out.isWide());
    // The bytes E2 82 AC decode to 20AC, which does not fit in 8 bits, so the whole string becomes
    // wide.
    EXPECT_EQ(chars(out), (std::vector<char32_t>{U'a', 0x20AC}));
}

TEST(Clipboard, TheFirstTextFlavourOfAnItemIsRead)
{
    platform::clipboardClear();
    putUtf16(1, u"from utf16 \u00e9\u20ac");
    platform::clipboardPutFlavour(1, "public.utf8-plain-text", "from utf8", 9);
    CString out;
    getClipboardText(out);
    EXPECT_TRUE(out.isWide());
    std::vector<char32_t> expected;
    for (char16_t c : std::u16string(u"from utf16 \u00e9\u20ac"))
        expected.push_back(c);
    EXPECT_EQ(chars(out), expected);

    platform::clipboardClear();
    // The same two types in the opposite order: the order within the item decides, not a
    // preference for one encoding.
    platform::clipboardPutFlavour(1, "public.utf8-plain-text", "from utf8", 9);
    putUtf16(1, u"from utf16");
    getClipboardText(out);
    EXPECT_EQ(chars(out), chars(CString("from utf8")));
}

TEST(Clipboard, Utf16KeepsSurrogateHalvesApartAndLatin1Narrow)
{
    platform::clipboardClear();
    putUtf16(1, u"x\U0001F600");
    CString out;
    getClipboardText(out);
    // The character 1F600 arrives as the pair D83D and DE00 and stays two characters, so the
    // length is 3, not 2.
    EXPECT_EQ(chars(out), (std::vector<char32_t>{U'x', 0xD83D, 0xDE00}));

    platform::clipboardClear();
    putUtf16(1, u"\u00e9t\u00e9");
    CString latin;
    getClipboardText(latin);
    EXPECT_FALSE(latin.isWide());
    EXPECT_EQ(chars(latin), (std::vector<char32_t>{0xE9, U't', 0xE9}));
}

TEST(Clipboard, LaterItemsAndPlainBytes)
{
    platform::clipboardClear();
    platform::clipboardPutFlavour(1, "public.png", "img", 3);
    platform::clipboardPutFlavour(2, "public.plain-text", "\xE9t\xE9", 3);
    // The string starts wide, so the check below shows that the read also brings it back to 8-bit
    // storage.
    CString out("\xE9");
    strWiden(out, 1);
    getClipboardText(out);
    EXPECT_FALSE(out.isWide()); // 8-bit text, no conversion
    // Item 1 has no text flavour, so item 2 is read. Its bytes are taken one by one as characters;
    // E9 followed by "t" would not be valid UTF-8.
    EXPECT_EQ(chars(out), (std::vector<char32_t>{0xE9, U't', 0xE9}));
}
