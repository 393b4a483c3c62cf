// Hue, saturation and value of RGB colours, luma normalisation and tinted
// ramps with their cache record.
#include "Other/ColorConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace dax;

namespace {

// Reads bytes 1020 to 1022, the colour of the last of 256 four-byte entries, where a linear ramp
// has reached its full colour. The fourth byte is left out, and the table must exist.
std::vector<int> top(const CColor& c)
{
    const uint8_t* e = c.entries() + 4 * 255;
    return {e[0], e[1], e[2]};
}

} // namespace

// Hue is a fraction of a full turn. For 0.2, 0.4, 0.6 blue is largest and the spread is 0.4, so
// hue is (4 + (0.2 - 0.4) / 0.4) / 6 = 0.5833 and saturation is 0.4 / 0.6 = 0.6667. Greys have no
// spread and black has no maximum to divide by, so these results are fixed at 0.
TEST(ColorConversions, RgbToHsv)
{
    struct Case {
        ColorRGB in;
        ColorHSV out;
    };
    const Case cases[] = {
        {{0.2, 0.4, 0.6}, {0.58333333333333337, 0.66666666666666663, 0.6}},
        {{1, 0, 0}, {0, 1, 1}},
        {{1, 1, 0}, {1.0 / 6, 1, 1}},
        {{0, 1, 1}, {0.5, 1, 1}},
        {{1, 0, 1}, {5.0 / 6, 1, 1}}, // wrapped from below 0
        {{0.5, 0.5, 0.5}, {0, 0, 0.5}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ColorHSV hsv;
        colorRgbToHsv(c.in, hsv);
        EXPECT_NEAR(hsv.hue, c.out.hue, 1e-12) << c.in.red << " " << c.in.green << " " << c.in.blue;
        EXPECT_NEAR(hsv.saturation, c.out.saturation, 1e-12);
        EXPECT_NEAR(hsv.value, c.out.value, 1e-12);
    }
}

TEST(ColorConversions, NormalizeLuma)
{
    ColorRGB red {1, 0, 0};
    // The call returns the luma and scales the colour in place. Red divided by its luma would be 1
    // / 0.5776552, about 1.73, hence the clamp.
    EXPECT_NEAR(colorNormalizeLuma(red), 0.5776552, 1e-7);
    EXPECT_EQ(red.red, 1.0) << "clamped to 1";
    EXPECT_EQ(red.green, 0.0);

    ColorRGB dim {0.25, 0.25, 0.25};
    EXPECT_NEAR(colorNormalizeLuma(dim), 0.25, 1e-12);
    EXPECT_NEAR(dim.red, 1.0, 1e-12);

    // Nothing to divide by: black, and colours that give no positive luma.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each colour is taken by value because the call overwrites it. Not a number fails every
    // ordering test, so it has to end on the same path as zero and negative luma.
    for (ColorRGB c : {ColorRGB {0, 0, 0}, ColorRGB {-1, -1, -1}, ColorRGB {nan, 0.5, 0.5}}) {
        EXPECT_EQ(colorNormalizeLuma(c), 0.0);
        EXPECT_EQ(c.red, 0.0);
        EXPECT_EQ(c.green, 0.0);
        EXPECT_EQ(c.blue, 0.0);
    }
}

TEST(ColorConversions, ColorizeWithoutTintIsTheInput)
{
    CColorizeCache cache;
    colorizeFromTint(cache, {0.2, 0.4, 0.6}, nullptr, false);
    ASSERT_NE(cache.color.entries(), nullptr);
    EXPECT_EQ(top(cache.color), (std::vector<int> {51, 102, 153}));
    EXPECT_EQ(cache.color.opacity, 1.0);
    EXPECT_EQ(cache.tintCounter, 0);
}

TEST(ColorConversions, ColorizeTurnsTheHueByTheTint)
{
    CColor cyan;
    cyan.setLinear(0, 255, 255); // hue 0.5, full saturation and value
    cyan.opacity = 0.75;
    double r, g, b;
    CColor::hueToRGB(0.75, r, g, b);
    CColorizeCache cache;
    colorizeFromTint(cache, {r, g, b}, &cyan, false);
    // Hue 0.75 + 0.5 wraps to 0.25: setLinear(128, 255, 0).
    CColor expected;
    // Hue 0.25 at full saturation is red 0.5, green 1 and blue 0, and 0.5 * 255 = 127.5 is rounded
    // up to 128.
    expected.setLinear(128, 255, 0);
    ASSERT_NE(cache.color.entries(), nullptr);
    EXPECT_EQ(0, std::memcmp(cache.color.entries(), expected.entries(), CColor::kTableBytes));
    EXPECT_EQ(cache.color.opacity, 0.75);

    // A tint without a table counts as white: no hue, no saturation.
    CColor blank;
    // The opacity comes from the tint even when it has no table.
    blank.opacity = 0.5;
    CColorizeCache white;
    colorizeFromTint(white, {r, g, b}, &blank, false);
    EXPECT_EQ(top(white.color), (std::vector<int> {255, 255, 255}));
    EXPECT_EQ(white.color.opacity, 0.5);
}

TEST(ColorConversions, ColorizeRebuildsOnlyWhenAnInputChanged)
{
    CColor tint;
    tint.setLinear(255, 0, 0);
    CColorizeCache cache;
    const ColorRGB in {0.0, 0.5, 1.0};
    colorizeFromTint(cache, in, &tint, false);
    const int32_t built = cache.color.changeCount;
    EXPECT_EQ(built, 1) << "a fresh record never matches";

    colorizeFromTint(cache, in, &tint, false);
    EXPECT_EQ(cache.color.changeCount, built) << "same tint, counter, flag and input";

    struct Change {
        const char* what;
        void (*apply)(CColor& tint, ColorRGB& input, bool& normalize);
    };
    const Change changes[] = {
        {"flag", [](CColor&, ColorRGB&, bool& n) { n = true; }},
        {"tint counter", [](CColor& t, ColorRGB&, bool&) { t.setLinear(255, 0, 0); }},
        {"input", [](CColor&, ColorRGB& i, bool&) { i.green = 0.25; }},
    };
    for (const Change& c : changes) {
        ColorRGB input = in;
        bool normalize = false;
        // The rounds share one tint, while input and flag are fresh copies. The tint round sets
        // the same red again, so only the counter differs, and that alone has to cause a rebuild.
        c.apply(tint, input, normalize);
        const int32_t before = cache.color.changeCount;
        colorizeFromTint(cache, input, &tint, normalize);
        EXPECT_EQ(cache.color.changeCount, before + 1) << c.what;
        colorizeFromTint(cache, in, &tint, false); // back to the first inputs
    }
}
