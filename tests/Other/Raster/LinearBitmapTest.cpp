/*
 * Checks the exact bytes that sizing, fills, lines, xor, copies and blends leave in small bitmaps,
 * where results can be worked out by hand. A test sizes a bitmap, paints it or leaves it cleared,
 * makes a call, then reads pixels inside and just outside the affected area. An opacity from 0 to
 * 1 becomes a factor out of 32768: a very small one draws nothing, one of 32640 or more stores the
 * colour, and those between blend. The blend rules are tested on the kernels directly, the
 * thresholds through the bitmap with each runnable kernel set forced in turn.
 */
#include "Other/LinearBitmap.h"

#include "support/ErrorText.h"

#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using daxtest::pixel;
using daxtest::rgba;

// Half away from zero, saturating at the 32-bit range; not a number gives 0.
TEST(LinearBitmap, RasterRoundTable)
{
    // The halves at the ends still fit: 2147483646.5 goes up to 2147483647 and -2147483647.5 down
    // to INT32_MIN. Larger magnitudes and infinities must be caught before the conversion to
    // int32_t, which is undefined for a double out of range.
    const struct {
        double x;
        int32_t rounded;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999999999999996, 2}, {-2.4999999999999996, -2},
        {-0.0, 0}, {0.5, 1}, {-0.5, -1}, {2147483646.5, 2147483647},
        {2147483647.4, 2147483647}, {-2147483647.5, INT32_MIN}, {-2147483648.4, INT32_MIN}, {1e300, INT32_MAX},
        {-1e300, INT32_MIN}, {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(rasterRound(c.x), c.rounded) << c.x;
}

TEST(LinearBitmap, SetSize)
{
    CLinearBitmap b;
    EXPECT_EQ(b.pixels, nullptr);
    ASSERT_EQ(b.setSize(8, 4, true), nullptr);
    EXPECT_EQ(b.width, 8);
    EXPECT_EQ(b.height, 4);
    EXPECT_EQ(b.stride, 32);
    EXPECT_EQ(pixel(b, 7, 3), rgba(0, 0, 0, 0));
    daxtest::paint(b, 1, 2, 3, 4);
    uint8_t* before = b.pixels;
    // The same size keeps the buffer and its pixels, even when asked to clear.
    ASSERT_EQ(b.setSize(8, 4, true), nullptr);
    EXPECT_EQ(b.pixels, before);
    EXPECT_EQ(pixel(b, 5, 2), rgba(1, 2, 3, 4));

    struct Case {
        int32_t w, h;
    };
    for (const Case& c : {Case {0, 5}, Case {5, 0}, Case {-3, 5}, Case {5, -1}, Case {-1, -1}}) {
        // Each case starts from a live 8 x 4 bitmap, so the null buffer and zero sizes below come
        // from this call. A zero or negative size asks for an empty bitmap and is no error.
        ASSERT_EQ(b.setSize(8, 4, false), nullptr);
        EXPECT_EQ(b.setSize(c.w, c.h, true), nullptr) << c.w << " " << c.h;
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.width, 0);
        EXPECT_EQ(b.height, 0);
        EXPECT_EQ(b.stride, 0);
    }
}

TEST(LinearBitmap, OversizedBitmapIsRefusedAndLeftEmpty)
{
    struct Case {
        int32_t w, h;
    };
    // 16385 x 16384 is one column more than 2^28 pixels, or just over 2^30 bytes. The other
    // products exceed signed 32 bits: 65536 x 65536 would wrap to 0 and pass for an empty bitmap,
    // so the size must be judged in wider arithmetic.
    for (const Case& c : {Case {16385, 16384}, Case {65536, 65536}, Case {2147483647, 2}, Case {2, 2147483647}}) {
        CLinearBitmap b;
        // A refusal also gives up the 4 x 4 buffer held before; the bitmap does not fall back to
        // its old size.
        ASSERT_EQ(b.setSize(4, 4, false), nullptr);
        EXPECT_EQ(daxtest::messageOf(b.setSize(c.w, c.h, false)),
            "Bitmap of " + std::to_string(c.w) + " x " + std::to_string(c.h) + " pixels is too large.");
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.width, 0);
        EXPECT_EQ(b.stride, 0);
    }
}

TEST(LinearBitmap, BlendRulesOfEveryKernelSet)
{
    // 255 over 0 at 16384: rounded 128, truncating 127, alpha blend with
    // coverage 255 gives 254.
    for (int32_t id : daxtest::runnableKernelSets()) {
        const RasterKernelSet& k = rasterKernelSetById(id);
        const uint32_t white = 0xFFFFFFFFu;
        // Eleven pixels are no multiple of 4 or 8, so a kernel working in such groups must also
        // get the remaining pixels right.
        uint8_t row[4 * 11];
        std::memset(row, 0, sizeof row);
        // (255 x 16384 + 16384) / 32768 is exactly 128, and the fourth byte is blended like the
        // others.
        k.blendRowColour(row, 11, white, 16384);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(row[4 * i], 128) << daxtest::setName(id);
        EXPECT_EQ(row[3], 128);
        std::memset(row, 0, sizeof row);
        // Without the added half, 127.5 drops to 127. This rule leaves the fourth byte alone,
        // hence the 0 below.
        k.blendRowColourTrunc(row, 11, white, 16384);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(row[4 * i + 2], 127) << daxtest::setName(id);
        EXPECT_EQ(row[3], 0);
        std::memset(row, 0, sizeof row);
        uint8_t cover[11];
        std::memset(cover, 255, sizeof cover);
        // 255 x 255 / 256 rounds down to 254. The factor 32767 does not enter here: multiplied in
        // as well, it would give 253.
        k.spans[0][0][0](cover, row, 11, 32767, whiteColourEntries);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(row[4 * i + 1], 254) << daxtest::setName(id);
        EXPECT_EQ(row[3], 0);
        // Black into white by 255: c - 1 only when c > d.
        std::memset(row, 255, sizeof row);
        const uint8_t black[1024] = {};
        // -255 x 255 / 256 is about -254.004 and rounds down to -255, so white reaches 0; rounding
        // towards zero would leave 1.
        k.spans[0][0][0](cover, row, 11, 32767, black);
        EXPECT_EQ(row[0], 0);
    }
}

TEST(LinearBitmap, FillRectIndexedThresholds)
{
    CColor table;
    daxtest::testTable(table, 7);
    struct Case {
        double opacity;
        int expected; // red byte after filling entry 200 over red 0
    };
    // 0.0039 is factor 128: nothing; 0.994 is 32571: a blend; 0.9961 is
    // 32640: the colour is stored.
    for (const Case& c : {Case {0.0039, 0}, Case {0.994, (200 * 32571 + 16384) >> 15}, Case {0.9961, 200}}) {
        // At 0.0039 the blend formula would still give (200 x 128 + 16384) >> 15 = 1, so the
        // expected 0 shows that nothing is blended at all.
        for (int32_t id : daxtest::runnableKernelSets()) {
            daxtest::ForcedKernelSet forced(id);
            CLinearBitmap b;
            ASSERT_EQ(b.setSize(12, 3, true), nullptr);
            b.fillRectIndexed(IntRect {1, 1, 10, 1}, table, 200, c.opacity);
            EXPECT_EQ(pixel(b, 5, 1)[0], c.expected) << c.opacity << " " << daxtest::setName(id);
            EXPECT_EQ(pixel(b, 0, 1), rgba(0, 0, 0, 0));
            EXPECT_EQ(pixel(b, 5, 0), rgba(0, 0, 0, 0));
            if (c.expected == 200) {
                // The entry's fourth byte (7) is replaced by 255.
                EXPECT_EQ(pixel(b, 10, 1), rgba(200, 55, 100, 255));
            }
        }
    }
    // The table's opacity multiplies in: 0.5 x 0.5 blends by a quarter.
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(2, 2, true), nullptr);
    table.opacity = 0.5;
    // The factor is 8192, and (200 x 8192 + 16384) >> 15 = 50.
    b.fillRectIndexed(IntRect {0, 0, 2, 2}, table, 200, 0.5);
    EXPECT_EQ(pixel(b, 1, 1)[0], 50);
}

TEST(LinearBitmap, FillColourOutsideTheTableIsWhite)
{
    CColor table;
    daxtest::testTable(table);
    CColor empty;
    struct Case {
        const CColor* table;
        int32_t index;
    };
    // 256 is the first index past the table. At four bytes an entry, the lowest 32-bit index would
    // wrap to offset 0 if scaled in 32 bits, so the range check has to come first. The last case
    // has a valid index but no entries.
    for (const Case& c : {Case {&table, 256}, Case {&table, -1}, Case {&table, -2147483647 - 1}, Case {&empty, 3}}) {
        CLinearBitmap b;
        ASSERT_EQ(b.setSize(3, 3, true), nullptr);
        b.fillRectIndexed(IntRect {0, 0, 3, 3}, *c.table, c.index, 1.0);
        EXPECT_EQ(pixel(b, 2, 2), rgba(255, 255, 255, 255)) << c.index;
    }
}

TEST(LinearBitmap, RectanglesAreCutToTheBitmap)
{
    CColor table;
    daxtest::testTable(table);
    struct Case {
        IntRect rect;
        int32_t filled; // pixels of the 10 x 6 bitmap that change
    };
    // A rectangle from column -3 with width 4 ends at column 0, leaving one pixel. The one at
    // 2147483600 has its right edge at 2147485600, beyond the 32-bit range; a wrapped, negative
    // edge must not bring it back into view.
    for (const Case& c : {Case {{-5, -5, 100, 100}, 60}, Case {{8, 4, 5, 5}, 4}, Case {{-3, 0, 4, 1}, 1},
             Case {{10, 0, 5, 5}, 0}, Case {{0, 6, 5, 5}, 0}, Case {{2147483600, 0, 2000, 3}, 0},
             Case {{-1000, -5, 2147483647, 2147483647}, 60}, Case {{3, 3, 0, 9}, 0}}) {
        CLinearBitmap b;
        ASSERT_EQ(b.setSize(10, 6, true), nullptr);
        b.fillRectIndexed(c.rect, table, 100, 1.0);
        int32_t changed = 0;
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 10; ++x)
                changed += pixel(b, x, y)[3] != 0;
        }
        EXPECT_EQ(changed, c.filled) << c.rect.x << "," << c.rect.y;
        // The first value goes into the fourth byte, where 255 ^ 255 = 0. A filled pixel that the
        // xor missed would keep 255 and an extra one would become 255, so a count of 0 proves that
        // both calls cut the rectangle alike.
        b.xorRect(c.rect, 255, 0, 0, 0);
        changed = 0;
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 10; ++x)
                changed += pixel(b, x, y)[3] != 0;
        }
        EXPECT_EQ(changed, 0) << c.rect.x << "," << c.rect.y;
    }
}

TEST(LinearBitmap, Lines)
{
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(8, 8, true), nullptr);
    // Both ends belong to a line: from 5 to 4 is empty, from 4 to 4 is one pixel.
    b.drawHLine(5, 4, 2, 9, 9, 9, 32768);
    EXPECT_EQ(pixel(b, 4, 2), rgba(0, 0, 0, 0));
    EXPECT_EQ(pixel(b, 5, 2), rgba(0, 0, 0, 0));
    b.drawHLine(4, 4, 2, 9, 8, 7, 32768);
    EXPECT_EQ(pixel(b, 4, 2), rgba(9, 8, 7, 255));
    EXPECT_EQ(pixel(b, 3, 2), rgba(0, 0, 0, 0));
    EXPECT_EQ(pixel(b, 5, 2), rgba(0, 0, 0, 0));
    // Blended lines, cut to the bitmap.
    b.drawHLine(-100, 100, 5, 200, 0, 0, 16384);
    // (200 x 16384 + 16384) >> 15 = 100; the fourth byte moves towards 255 and gets 128.
    EXPECT_EQ(pixel(b, 0, 5), rgba(100, 0, 0, 128));
    EXPECT_EQ(pixel(b, 7, 5), rgba(100, 0, 0, 128));
    b.drawVLine(6, -4, 100, 0, 0, 200, 32640);
    EXPECT_EQ(pixel(b, 6, 0), rgba(0, 0, 200, 255));
    EXPECT_EQ(pixel(b, 6, 7), rgba(0, 0, 200, 255));
    b.drawVLine(1, 3, 2, 1, 1, 1, 32768);
    EXPECT_EQ(pixel(b, 1, 3), rgba(0, 0, 0, 0));
    // Column 8 and rows 8 and -1 lie just outside the 8 x 8 pixels, so these calls must return
    // without writing.
    b.drawVLine(8, 0, 7, 1, 1, 1, 32768);
    b.drawHLine(0, 7, 8, 1, 1, 1, 32768);
    b.drawHLine(0, 7, -1, 1, 1, 1, 32768);
}

TEST(LinearBitmap, XorAndLighten)
{
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(4, 4, true), nullptr);
    daxtest::paint(b, 0x0F, 0xF0, 239, 240);
    b.xorRect(IntRect {1, 1, 2, 2}, 0xFF, 0x01, 0x02, 0x03);
    EXPECT_EQ(pixel(b, 1, 1), rgba(0x0E, 0xF2, 239 ^ 3, 240 ^ 255));
    EXPECT_EQ(pixel(b, 0, 0), rgba(0x0F, 0xF0, 239, 240));
    // 0x0F becomes 0x1F and 239 becomes 255, but 240 stays, as 16 more would not fit in a byte.
    b.lighten();
    EXPECT_EQ(pixel(b, 0, 0), rgba(0x1F, 0xF0, 255, 240));
}

TEST(LinearBitmap, CopyRectFromCutsDestinationAndSource)
{
    CLinearBitmap src, dst;
    ASSERT_EQ(src.setSize(10, 4, true), nullptr);
    // The values run from 1 to 40, so a 0 in a destination marks a pixel that was not copied.
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 10; ++x)
            src.pixelAt(x, y)[0] = uint8_t(10 * y + x + 1);
    }
    ASSERT_EQ(dst.setSize(10, 4, true), nullptr);
    // Destination x of -3: the copy starts at the rectangle's fourth column.
    dst.copyRectFrom(src, IntOffset {-3, 0}, IntRect {0, 0, 10, 4});
    for (int32_t x = 0; x < 7; ++x)
        EXPECT_EQ(pixel(dst, x, 2)[0], 20 + x + 3 + 1) << x;
    for (int32_t x = 7; x < 10; ++x)
        EXPECT_EQ(pixel(dst, x, 2)[0], 0) << x;

    // A rectangle reaching beyond the source copies only what the source has.
    CLinearBitmap big;
    ASSERT_EQ(big.setSize(20, 8, true), nullptr);
    big.copyRectFrom(src, IntOffset {5, 2}, IntRect {-4, -1, 30, 30});
    // The source's first pixel lands at the offset itself, not moved on by the four columns and
    // one row cut away. Its last, (9, 3) with value 40, lands at (14, 5).
    EXPECT_EQ(pixel(big, 5, 2)[0], 1);
    EXPECT_EQ(pixel(big, 14, 5)[0], 40);
    EXPECT_EQ(pixel(big, 4, 2)[0], 0);
    EXPECT_EQ(pixel(big, 15, 2)[0], 0);
    EXPECT_EQ(pixel(big, 5, 6)[0], 0);
    // Offsets far out copy nothing and cannot wrap around.
    big.copyRectFrom(src, IntOffset {2147483647, 0}, IntRect {0, 0, 10, 4});
    big.copyRectFrom(src, IntOffset {-2147483647 - 1, -2147483647 - 1}, IntRect {0, 0, 10, 4});
    EXPECT_EQ(pixel(big, 5, 2)[0], 1);
    // Moving within one bitmap, downwards and upwards.
    CLinearBitmap self;
    ASSERT_EQ(self.setSize(10, 4, true), nullptr);
    self.copyFrom(src);
    // Source and destination overlap. Copying rows from the top down would overwrite row 1 before
    // it is read and repeat row 0 throughout.
    self.copyRectFrom(self, IntOffset {0, 1}, IntRect {0, 0, 10, 3});
    for (int32_t y = 1; y < 4; ++y)
        EXPECT_EQ(pixel(self, 0, y)[0], 10 * (y - 1) + 1);
}

TEST(LinearBitmap, CopiesResizeAndCut)
{
    CLinearBitmap src, dst;
    ASSERT_EQ(src.setSize(6, 5, true), nullptr);
    daxtest::paint(src, 1, 2, 3, 4);
    dst.copyFrom(src);
    EXPECT_EQ(dst.width, 6);
    EXPECT_EQ(dst.height, 5);
    EXPECT_EQ(pixel(dst, 5, 4), rgba(1, 2, 3, 4));
    daxtest::paint(src, 9, 9, 9, 9);
    // The rectangle names the same place in both bitmaps; cut to 6 x 5, it leaves columns 4 and 5
    // of rows 3 and 4.
    dst.copyRect(src, IntRect {4, 3, 50, 50});
    EXPECT_EQ(pixel(dst, 5, 4), rgba(9, 9, 9, 9));
    EXPECT_EQ(pixel(dst, 3, 4), rgba(1, 2, 3, 4));
    dst.copyRect(src, IntRect {0, 0, 6, 5});
    EXPECT_EQ(pixel(dst, 0, 0), rgba(9, 9, 9, 9));
    CLinearBitmap other;
    ASSERT_EQ(other.setSize(2, 2, true), nullptr);
    // On a size mismatch copyRect takes over the source's size, whereas blendRect below does
    // nothing.
    other.copyRect(src, IntRect {0, 0, 1, 1});
    EXPECT_EQ(other.width, 6);
    EXPECT_EQ(pixel(other, 0, 0), rgba(9, 9, 9, 9));
}

TEST(LinearBitmap, BlendRectAndBlendAll)
{
    CLinearBitmap a, b, small;
    ASSERT_EQ(a.setSize(5, 5, true), nullptr);
    ASSERT_EQ(b.setSize(5, 5, true), nullptr);
    ASSERT_EQ(small.setSize(4, 5, true), nullptr);
    daxtest::paint(b, 255, 255, 255, 255);
    daxtest::paint(small, 255, 255, 255, 255);
    // Bitmaps of different sizes: nothing, even opaque.
    a.blendRect(small, IntRect {0, 0, 4, 4}, 1.0);
    EXPECT_EQ(pixel(a, 0, 0), rgba(0, 0, 0, 0));
    a.blendRect(b, IntRect {1, 1, 2, 2}, 0.5);
    EXPECT_EQ(pixel(a, 1, 1), rgba(128, 128, 128, 128));
    EXPECT_EQ(pixel(a, 3, 3), rgba(0, 0, 0, 0));
    a.blendRect(b, IntRect {3, 3, 9, 9}, 1.0);
    EXPECT_EQ(pixel(a, 4, 4), rgba(255, 255, 255, 255));
    a.blendRect(b, IntRect {0, 0, 5, 5}, 0.0039);
    EXPECT_EQ(pixel(a, 0, 0), rgba(0, 0, 0, 0));
    a.blendAll(b, 0.25);
    EXPECT_EQ(pixel(a, 0, 0), rgba(64, 64, 64, 64));
    // Had this call blended, the 64 would have risen to 112.
    a.blendAll(small, 0.25);
    EXPECT_EQ(pixel(a, 0, 0), rgba(64, 64, 64, 64));
    a.blendAll(b, 1.0);
    EXPECT_EQ(pixel(a, 0, 0), rgba(255, 255, 255, 255));
}
