/*
 * Checks that the clipboard groups flavours into items by id and that type conformance is
 * directional. Puts and reads share one clipboard behind free functions, so the first test clears
 * it before and after its own puts.
 */
#include "Platform/Clipboard.h"

#include <gtest/gtest.h>

using namespace dax::platform;

TEST(PlatformClipboard, ItemsKeepFlavoursInOrderAndReplaceSameType)
{
    clipboardClear();
    EXPECT_TRUE(clipboardItems().empty());
    clipboardPutFlavour(1, "public.utf16-plain-text", "a\0", 2);
    clipboardPutFlavour(1, "public.utf8-plain-text", "a", 1);
    clipboardPutFlavour(2, "public.png", "x", 1);
    // Item 1 already holds this type, so its bytes are replaced in place: the item keeps two
    // flavours, with UTF-8 still second.
    clipboardPutFlavour(1, "public.utf8-plain-text", "bc", 2);
    auto items = clipboardItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 1u);
    ASSERT_EQ(items[0].flavours.size(), 2u);
    EXPECT_EQ(items[0].flavours[0].type, "public.utf16-plain-text");
    EXPECT_EQ(items[0].flavours[1].data, (std::vector<uint8_t>{'b', 'c'}));
    EXPECT_EQ(items[1].id, 2u);
    clipboardClear();
    EXPECT_TRUE(clipboardItems().empty());
}

TEST(PlatformClipboard, PlainTextEncodingsConformToPlainText)
{
    EXPECT_TRUE(clipboardTypeConformsTo("public.utf8-plain-text", "public.utf8-plain-text"));
    EXPECT_TRUE(clipboardTypeConformsTo("public.utf8-plain-text", "public.plain-text"));
    EXPECT_TRUE(clipboardTypeConformsTo("public.utf16-plain-text", "public.plain-text"));
    EXPECT_TRUE(clipboardTypeConformsTo("public.plain-text", "public.plain-text"));
    // Conformance leads from a specific encoding to the general type, not back, and not between
    // sibling encodings.
    EXPECT_FALSE(clipboardTypeConformsTo("public.plain-text", "public.utf8-plain-text"));
    EXPECT_FALSE(clipboardTypeConformsTo("public.utf8-plain-text", "public.utf16-plain-text"));
    EXPECT_FALSE(clipboardTypeConformsTo("public.png", "public.plain-text"));
}
