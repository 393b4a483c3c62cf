// The record of one theme colour: when it refills its ramps, how a gradient
// runs between its tones, the hover ramp, and its stored form.
#include "ThemeTestSupport.h"

#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace dax;
using themetest::entry;

namespace {

// The ramp setFromColor makes of one colour with the record's shaping.
CColor ramp(int32_t r, int32_t g, int32_t b, double contrast, double opacity, double brightness)
{
    CColor c;
    // The order here is contrast, opacity, brightness, while update takes brightness, contrast,
    // opacity and hover brightness after the tones. So update(..., 2.0, 0.5, 0.8, 0.0) matches
    // ramp(..., 0.5, 0.8, 2.0).
    c.setFromColor(r, g, b, contrast, opacity, brightness);
    return c;
}

bool sameTable(const CColor* a, const CColor& b)
{
    // A missing colour or table compares as different, so a check fails instead of reading through
    // null. Opacity is a field beside the table and needs its own comparison.
    return a && a->table && b.table && std::memcmp(a->table, b.table, CColor::kTableBytes) == 0 &&
        a->opacity == b.opacity;
}

std::vector<uint8_t> stored(const CDynamicColorData& d)
{
    CWriteSeqBuffer w;
    EXPECT_EQ(daxtest::takeText(d.write(w)), "");
    ByteBuffer b;
    w.moveToBuffer(b);
    return themetest::bytesOf(b);
}

} // namespace

TEST(DynamicColorData, UpdatesOnlyWhenAnInputChanged)
{
    CDynamicColorData d;
    d.reset(1, false);
    EXPECT_FALSE(d.hasTables());
    EXPECT_TRUE(d.update(0x3f3e2b, -1, -1, 0.0, 0.5, 1.0, 6.0));
    EXPECT_TRUE(d.hasTables());
    const int32_t count = d.gradientColors[0]->changeCount;
    EXPECT_FALSE(d.update(0x3f3e2b, -1, -1, 0.0, 0.5, 1.0, 6.0));
    EXPECT_EQ(d.gradientColors[0]->changeCount, count) << "the tables stay untouched";

    // Within the relative tolerance a real is unchanged; not a number always
    // counts as a change.
    EXPECT_TRUE(d.update(0x3f3e2b, -1, -1, 10.0, 0.5, 1.0, 6.0));
    // The neighbour of 10.0 is only about 1.8e-15 away. The base is 10 because a relative
    // tolerance leaves no room around 0.
    EXPECT_FALSE(d.update(0x3f3e2b, -1, -1, std::nextafter(10.0, 11.0), 0.5, 1.0, 6.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(d.update(0x3f3e2b, -1, -1, nan, 0.5, 1.0, 6.0));
    // The record already holds not a number here, and since that never equals itself this call
    // refills again. The call before could not show this, as it came from 10.0.
    EXPECT_TRUE(d.update(0x3f3e2b, -1, -1, nan, 0.5, 1.0, 6.0));
    // Tones compare exactly; tone2 and tone3 are inputs even at size 1, but
    // the ramp uses tone alone.
    EXPECT_TRUE(d.update(0x3f3e2b, 0x000000, 0xffffff, 0.0, 0.5, 1.0, 6.0));
    EXPECT_TRUE(sameTable(d.gradientColors[0], ramp(0x3f, 0x3e, 0x2b, 0.5, 1.0, 0.0)));
}

TEST(DynamicColorData, GradientsRunBetweenTheirTones)
{
    struct Case {
        const char* what;
        int32_t size;
        int32_t tone, tone2, tone3;
        std::vector<std::vector<int32_t>> stops; // rgb of each entry before shaping
    };
    // Entry i of n sits at i / (n - 1) along the stops. With five entries over three stops, entry
    // 1 is halfway from 0 to 128, which is 64, and entry 3 halfway from 128 to 255, which is 191.5
    // and rounds to 192. A tone3 of -1 leaves two stops.
    const Case cases[] = {
        {"two stops, three steps", 3, 0x000000, 0x204080, -1, {{0, 0, 0}, {16, 32, 64}, {32, 64, 128}}},
        {"three stops", 3, 0xff0000, 0x00ff00, 0x0000ff, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},
        {"no second tone ends white", 2, 0x102030, -1, -1, {{16, 32, 48}, {255, 255, 255}}},
        {"halves of three stops", 5, 0x000000, 0x808080, 0xffffff,
            {{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}}},
    };
    for (const Case& c : cases) {
        CDynamicColorData d;
        d.reset(c.size, false);
        ASSERT_TRUE(d.update(c.tone, c.tone2, c.tone3, 2.0, 0.5, 0.8, 0.0)) << c.what;
        // Stops the test before the loop can index past the colours the record holds.
        ASSERT_EQ(d.gradientSize(), c.size);
        for (int32_t i = 0; i < c.size; ++i) {
            const auto& s = c.stops[size_t(i)];
            EXPECT_TRUE(sameTable(d.gradientColors[i], ramp(s[0], s[1], s[2], 0.5, 0.8, 2.0))) << c.what << " " << i;
        }
    }
}

TEST(DynamicColorData, HoverRampUsesTheFirstToneWithMoreBrightness)
{
    CDynamicColorData d;
    d.reset(16, true);
    ASSERT_TRUE(d.update(0xf6edce, 0x000000, -1, 4.0, 0.6, 1.0, 6.0));
    // Brightness 4 plus hover brightness 6 gives 10. The second tone has no part in it, though it
    // ends the gradient at entry 15.
    EXPECT_TRUE(sameTable(d.hoverColor, ramp(0xf6, 0xed, 0xce, 0.6, 1.0, 10.0)));
    EXPECT_TRUE(sameTable(d.gradientColors[0], ramp(0xf6, 0xed, 0xce, 0.6, 1.0, 4.0)));
    EXPECT_TRUE(sameTable(d.gradientColors[15], ramp(0, 0, 0, 0.6, 1.0, 4.0)));
    // The hover brightness alone is a change.
    EXPECT_TRUE(d.update(0xf6edce, 0x000000, -1, 4.0, 0.6, 1.0, 0.0));
    EXPECT_TRUE(sameTable(d.hoverColor, ramp(0xf6, 0xed, 0xce, 0.6, 1.0, 4.0)));
}

TEST(DynamicColorData, StoredFormRoundTrips)
{
    CDynamicColorData d;
    d.reset(1, false);
    d.update(0x3f3e2b, -1, 0x123456, -3.0, 0.7, 0.9, 6.0);
    const std::vector<uint8_t> one = stored(d);
    EXPECT_EQ(one.size(), 825u) << "49 + 776 bytes for one colour";

    CDynamicColorData hover;
    hover.reset(2, true);
    hover.update(0x102030, 0x405060, -1, 1.0, 0.5, 1.0, 6.0);
    const std::vector<uint8_t> two = stored(hover);
    EXPECT_EQ(two.size(), 49u + 3 * 776u);

    // Read back: the same fields, tables and bytes; a record without hover
    // read into one with hover loses its hover colour.
    const ByteBuffer block = themetest::bufferOf(one);
    CMemoryReader reader(block.data, int32_t(block.size));
    // The target has two colours and a hover ramp from its earlier reset, so the read has to take
    // the shape from the data.
    ASSERT_EQ(daxtest::takeText(hover.read(reader)), "");
    EXPECT_EQ(hover.hoverColor, nullptr);
    EXPECT_EQ(hover.gradientSize(), 1);
    EXPECT_EQ(hover.tone, 0x3f3e2b);
    EXPECT_EQ(hover.tone3, 0x123456);
    EXPECT_EQ(hover.contrast, 0.7);
    EXPECT_EQ(stored(hover), one);
    // A stored colour takes 776 bytes, fewer than 256 entries of four, so it is no plain copy of
    // the table and alpha has to be back after reading.
    EXPECT_EQ(hover.gradientColors[0]->table[3], 255) << "alpha";
}

TEST(DynamicColorData, DamagedCountsAreReadErrors)
{
    CDynamicColorData source;
    source.reset(1, true);
    source.update(0x3f3e2b, -1, -1, 0.0, 0.5, 1.0, 6.0);
    const std::vector<uint8_t> good = stored(source);
    struct Case {
        const char* what;
        int32_t count;
        size_t cut; // bytes dropped from the end
    };
    // The good record holds one gradient colour and a hover colour, 1601 bytes. A count of 2 would
    // need 2377, and 0x7fffffff times 776 does not fit 32 bits, so a size check must not wrap.
    const Case cases[] = {
        {"negative count", -1, 0},
        {"count past the bytes left", 2, 0},
        {"absurd count", 0x7fffffff, 0},
        {"truncated hover colour", 1, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // The count sits at byte 44 of the stored form, and memcpy can write it there whatever the
        // alignment.
        std::memcpy(bytes.data() + 44, &c.count, 4);
        bytes.resize(bytes.size() - c.cut);
        CDynamicColorData d;
        // Shape and tone differ from the source, so a read that changed the record before failing
        // would show in the stored bytes.
        d.reset(3, false);
        d.update(0x010203, -1, -1, 0.0, 0.5, 1.0, 0.0);
        const std::vector<uint8_t> before = stored(d);
        const ByteBuffer block = themetest::bufferOf(bytes);
        CMemoryReader reader(block.data, int32_t(block.size));
        EXPECT_NE(daxtest::takeText(d.read(reader)), "") << c.what;
        EXPECT_EQ(stored(d), before) << c.what << ": the record stays as it was";
    }
}
