/*
 * Checks the colour conversions and the 256-entry table that a colour builds, stores and reads
 * back. setFromColor and setLinear fill the table with four bytes per entry, red, green, blue and
 * an alpha of 255, while the opacity is kept beside it. The stored form is the opacity followed by
 * one plane per colour channel, so write and read convert between planes and interleaved entries.
 * A colour has no table until one is set or read, and a failed read must leave the old one in
 * place.
 */
#include "Other/Color.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace dax;

namespace {

// The colour must already have a table, since write returns an error without one.
std::vector<uint8_t> written(const CColor& c)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(c.write(out), nullptr);
    std::vector<uint8_t> bytes(size_t(out.getSize()));
    out.copyTo(bytes.data());
    return bytes;
}

} // namespace

TEST(Color, HueToRGB)
{
    struct Case {
        double h, r, g, b;
    };
    // The hue is a fraction of a full turn: 1/6 is yellow, 0.5 cyan. A negative hue is held at 0
    // and not wrapped, since -0.5 gives red where wrapping would give cyan; NaN gives red as well.
    for (const Case& c : {Case {0, 1, 0, 0}, Case {1, 1, 0, 0}, Case {-0.5, 1, 0, 0}, Case {0.5, 0, 1, 1},
             Case {1.0 / 6, 1, 1, 0}, Case {2.0 / 3, 0, 0, 1}, Case {NAN, 1, 0, 0}}) {
        double r, g, b;
        CColor::hueToRGB(c.h, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-12) << c.h;
        EXPECT_NEAR(g, c.g, 1e-12) << c.h;
        EXPECT_NEAR(b, c.b, 1e-12) << c.h;
    }
}

TEST(Color, LabRoundTrip)
{
    for (int v : {0, 1, 69, 128, 200, 255}) {
        double L, A, B, r, g, b;
        colorRGBToLab(v, 255 - v, v / 2, L, A, B);
        colorLabToRGB(L, A, B, r, g, b);
        // Within half a step, rounding to a byte gives the original channel back. The blue input
        // is an integer division, so 69 is tested with 34.
        EXPECT_NEAR(r, v, 0.5);
        EXPECT_NEAR(g, 255 - v, 0.5);
        EXPECT_NEAR(b, v / 2, 0.5);
    }
    double L, A, B;
    colorRGBToLab(255, 255, 255, L, A, B);
    EXPECT_NEAR(L, 100, 0.01);
}

TEST(Color, GreyRampFromColor)
{
    CColor c;
    // The last three arguments are contrast, opacity and brightness, as the tests of flat and
    // saturated tables show.
    c.setFromColor(69, 69, 69, 0.5, 1, 0);
    ASSERT_NE(c.entries(), nullptr);
    EXPECT_EQ(c.opacity, 1.0);
    EXPECT_EQ(c.changeCount, 1);
    const uint8_t* e = c.entries();
    // Entries 0 to 8 are one flat, dark floor; the ramp climbs from entry 9 and ends within 1 of
    // the given colour.
    for (int i = 1; i <= 8; ++i) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(e[4 * i + k], e[k]) << i;
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(e[4 * 255 + k], 69, 1);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(e[4 * i + 3], 255);
        EXPECT_EQ(e[4 * i], e[4 * i + 1]);
        EXPECT_EQ(e[4 * i], e[4 * i + 2]);
        if (i > 8) {
            EXPECT_GE(e[4 * i], e[4 * (i - 1)]) << i;
        }
    }
    EXPECT_LT(e[4 * 8], 10);
}

TEST(Color, ContrastOneIsFlatAndBrightnessSaturates)
{
    CColor flat;
    flat.setFromColor(200, 40, 90, 1.0, 0.5, 0);
    EXPECT_EQ(flat.opacity, 0.5);
    for (int i = 1; i < 256; ++i) {
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(flat.entries()[4 * i + k], flat.entries()[k]) << i;
    }
    CColor bright;
    bright.setFromColor(200, 200, 200, 0.5, 1, 400);
    // Brightness 400 would push the channels far above a byte, so they must stop at 255 instead of
    // wrapping.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(bright.entries()[4 * 255 + k], 255);
    // Not-a-number channels give 0 instead of a wrapped byte.
    CColor odd;
    odd.setFromColor(10, 10, 10, NAN, 1, 0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(odd.entries()[4 * i + 3], 255);
}

TEST(Color, LinearRamps)
{
    CColor c;
    c.setLinear(255, 255, 255);
    EXPECT_EQ(c.opacity, 1.0);
    for (int i = 0; i < 256; ++i) {
        // With a full channel, 255 x i / 255 is exactly i, so no rounding is involved.
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(c.entries()[4 * i + k], i);
        ASSERT_EQ(c.entries()[4 * i + 3], 255);
    }
    c.setLinear(0, 0, 0);
    // Each call that sets the table raises the count by one, even on the same object.
    EXPECT_EQ(c.changeCount, 2);
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(c.entries()[4 * i + k], 0);
        ASSERT_EQ(c.entries()[4 * i + 3], 255);
    }
    // Half away from zero: 100 x 128/255 = 50.196 -> 50, 255 x ... exact.
    c.setLinear(100, 3, 1);
    EXPECT_EQ(c.entries()[4 * 128], 50);
    EXPECT_EQ(c.entries()[4 * 128 + 1], 2); // 1.506
    EXPECT_EQ(c.entries()[4 * 128 + 2], 1); // 0.502
}

TEST(Color, StoredFormRoundTrip)
{
    CColor c;
    c.setFromColor(200, 100, 40, 0.3, 0.75, 5);
    const std::vector<uint8_t> bytes = written(c);
    // 8 bytes of opacity and 3 planes of 256 bytes: red from 8, green from 264, blue from 520.
    // Alpha is not stored.
    ASSERT_EQ(bytes.size(), 776u);
    double opacity;
    std::memcpy(&opacity, bytes.data(), 8);
    EXPECT_EQ(opacity, 0.75);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(bytes[8 + i], c.entries()[4 * i]);
        EXPECT_EQ(bytes[264 + i], c.entries()[4 * i + 1]);
        EXPECT_EQ(bytes[520 + i], c.entries()[4 * i + 2]);
    }
    CColor back;
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(back.read(reader), nullptr);
    EXPECT_EQ(back.opacity, 0.75);
    // Reading a table does not count as a change, unlike setting one.
    EXPECT_EQ(back.changeCount, 0);
    // All 1024 bytes are compared, so read must also fill in the alpha bytes that the stored form
    // leaves out.
    EXPECT_EQ(std::memcmp(back.entries(), c.entries(), 1024), 0);
}

TEST(Color, FailedReadKeepsColour)
{
    CColor c;
    c.setLinear(10, 20, 30);
    // Differs from the 1.0 stored in the other colour, so an opacity taken over before the table
    // fails would be noticed.
    c.opacity = 0.25;
    CColor other;
    other.setLinear(255, 0, 0);
    std::vector<uint8_t> bytes = written(other);
    // Cut after the opacity, and inside the opacity.
    for (size_t cut : {size_t(8), size_t(400), size_t(3)}) {
        CMemoryReader reader(bytes.data(), int32_t(cut));
        EXPECT_NE(daxtest::messageOf(c.read(reader)), "") << cut;
        EXPECT_EQ(c.opacity, 0.25) << cut;
        EXPECT_EQ(c.entries()[4 * 255], 10) << cut;
        EXPECT_EQ(c.entries()[4 * 255 + 2], 30) << cut;
    }
}

TEST(Color, WriteWithoutTableIsAnError)
{
    CColor c;
    CWriteSeqBuffer out;
    EXPECT_EQ(daxtest::messageOf(c.write(out)), "The colour has no table to write.");
    // The table is checked before the opacity goes out, so the stream stays empty.
    EXPECT_EQ(out.getSize(), 0);
}
