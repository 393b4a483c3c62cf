// The colour fill and the gradient: the multiply mode's 16.16 factor on
// the bytes below it (worked values), the rows' positions between the
// stops, the RGB mode's exact stops, a draw opacity of 0, and the fill's
// white and disabled colours.
#include "ControlsTestSupport.h"

#include "UI/Controls/Buttons/ColorFill.h"
#include "UI/Controls/Values/GradientBase.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// A gradient of 20 x 100 units at the window's top-left, drawn once into a
// tile of its own over pixels of (r, g, b).
struct GradientCase : ControlsTree {
    explicit GradientCase(const ViewAttrs& extra)
    {
        EXPECT_EQ(loadError, "");
        ViewAttrs attrs = {{"placement", "overlay"}, {"width", "20"}, {"height", "100"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        EXPECT_EQ(addView(root(), "ui:gradient-base", "gradient", attrs, &gradient), "");
        EXPECT_EQ(frame(), "");
    }
    void draw(TestTile& tile)
    {
        tile.clipTo(*gradient);
        gradient->prepareContent();
        gradient->drawContent(tile.tile);
    }
    CGradientBase* gradient = nullptr;
};

std::string rgbText(const uint8_t* p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
}

} // namespace

TEST(Gradient, MultiplyModeScalesTheBytesBelowByItsTruncatedFactor)
{
    struct Case {
        const char* mult;
        const char* opacity;
        int below;
        int after;
    };
    const Case cases[] = {
        {"1.2", "1", 230, 255}, // 275, clamped
        {"1.2", "1", 100, 119}, // the factor truncated to 78643, not 120
        {"1.2", "0.5", 100, 109},
        {"0.9", "1", 100, 89},
        {"-3", "1", 100, 0}, // a factor below 0 gives 0
    };
    for (const Case& c : cases) {
        GradientCase t({{"mult-top", c.mult}, {"mult-center", c.mult}, {"mult-bottom", c.mult}, {"draw-opacity", c.opacity}});
        ASSERT_NE(t.gradient, nullptr);
        TestTile tile(30, 110, c.below, c.below, c.below);
        t.draw(tile);
        const std::string want = std::to_string(c.after) + " " + std::to_string(c.after) + " " + std::to_string(c.after);
        for (const int row : {0, 50, 99})
            EXPECT_EQ(rgbText(tile.at(10, row)), want + " 255") << c.mult << " at " << c.opacity << " row " << row;
        // Outside the area nothing changes.
        EXPECT_EQ(tile.at(20, 0)[0], c.below);
        EXPECT_EQ(tile.at(0, 100)[0], c.below);
    }
}

TEST(Gradient, RowsTakeTheirPlaceBetweenTheStops)
{
    // Row 50 of 100 is the centre stop exactly; row 0 the top one; row 99 is
    // just short of the bottom one.
    GradientCase t({{"mult-top", "0.5"}, {"mult-center", "1.0"}, {"mult-bottom", "2.0"}});
    ASSERT_NE(t.gradient, nullptr);
    TestTile tile(30, 110, 100, 100, 100);
    t.draw(tile);
    EXPECT_EQ(tile.at(5, 0)[0], 50);
    EXPECT_EQ(tile.at(5, 25)[0], 75);
    EXPECT_EQ(tile.at(5, 50)[0], 100);
    EXPECT_EQ(tile.at(5, 75)[0], 150);
    EXPECT_EQ(tile.at(5, 99)[0], 197); // m = 1.98
}

TEST(Gradient, RGBModePaintsTheStopsExactly)
{
    GradientCase t({{"is-rgb-mode", "true"}, {"color-top", "0x102030"}, {"color-center", "0x405060"},
        {"color-bottom", "0xA0B0C0"}, {"draw-opacity", "0.5"}});
    ASSERT_NE(t.gradient, nullptr);
    TestTile tile(30, 110, 1, 2, 3);
    t.draw(tile);
    EXPECT_EQ(rgbText(tile.at(0, 0)), "16 32 48 255");
    EXPECT_EQ(rgbText(tile.at(19, 25)), "40 56 72 255");
    EXPECT_EQ(rgbText(tile.at(7, 50)), "64 80 96 255");
    EXPECT_EQ(rgbText(tile.at(7, 75)), "112 128 144 255");
    EXPECT_EQ(rgbText(tile.at(20, 50)), "1 2 3 255");
}

TEST(Gradient, DrawOpacityZeroLeavesTheTileUntouched)
{
    for (const char* rgbMode : {"false", "true"}) {
        GradientCase t({{"is-rgb-mode", rgbMode}, {"mult-top", "2"}, {"mult-center", "2"}, {"mult-bottom", "2"},
            {"color-top", "0xFFFFFF"}, {"draw-opacity", "0"}});
        ASSERT_NE(t.gradient, nullptr);
        TestTile tile(30, 110, 100, 110, 120);
        t.draw(tile);
        for (const int row : {0, 50, 99})
            EXPECT_EQ(rgbText(tile.at(10, row)), "100 110 120 255") << rgbMode;
    }
}

TEST(ColorFill, PaintsWhiteUntilColouredAndItsDisabledColourWhenDisabled)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    t.color("Disabled", 90, 90, 90);
    CView* box = nullptr;
    ASSERT_EQ(t.addView(t.root(), "ui:view", "box",
                  {{"placement", "overlay"}, {"outer-border", "L10 T10"}, {"width", "50"}, {"height", "40"}}, &box),
        "");
    CColorFill* fill = nullptr;
    ASSERT_EQ(t.addView(box, "ui:color-fill", "hue",
                  {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"draw-opacity", "0.5"}}, &fill),
        "");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(t.frame(), "");
    // White at half opacity over (24, 28, 36), rounded.
    EXPECT_EQ(t.surface().rgbAt(30, 30), rgb(140, 142, 146));
    fill->color.setFromColor(255, 0, 0, 0.5, 1.0, 0.0);
    fill->redraw();
    EXPECT_EQ(t.frame(), "");
    const uint8_t* red = fill->color.entries() + 4 * 255;
    EXPECT_EQ(t.surface().rgbAt(30, 30),
        rgb((24 + red[0] + 1) / 2, (28 + red[1]) / 2, (36 + red[2]) / 2));
    // The parent disabled: the fill takes the palette's "Disabled".
    EXPECT_EQ(takeText(box->setAttribute("is-disabled", "true", true)), "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.surface().rgbAt(30, 30), rgb(57, 59, 63));
}
