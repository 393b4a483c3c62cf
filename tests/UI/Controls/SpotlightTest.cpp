// The spotlight: its falloff table and worked weights, the centre and the
// radius from their lengths, the table rebuilt only when the peak weight
// changes, and what it draws when the radius or the light's strength are
// out of their range.
#include "ControlsTestSupport.h"

#include "UI/Controls/Buttons/SpotlightBase.h"

#include <gtest/gtest.h>

#include <utility>

using namespace dax;
using namespace daxtest;

namespace {

// A spotlight of the window's size in "Light" (200, 150, 100).
struct SpotlightCase : ControlsTree {
    explicit SpotlightCase(const ViewAttrs& extra, double scale = 1.0, double opacity = 1.0)
        : ControlsTree("Controls.xml", scale)
    {
        EXPECT_EQ(loadError, "");
        color("Light", 200, 150, 100, opacity);
        ViewAttrs attrs = {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"color", "Light"},
            {"brightness", "1.0"}, {"center-x", "100"}, {"center-y", "50"}, {"radius", "40"}};
        for (const auto& entry : extra) {
            // Named apart: clang 14 cannot capture a structured binding.
            const auto& name = entry.first;
            const auto& value = entry.second;
            auto same = std::find_if(attrs.begin(), attrs.end(), [&](const auto& a) { return std::string(a.first) == name; });
            if (same != attrs.end())
                same->second = value;
            else
                attrs.push_back({name, value});
        }
        EXPECT_EQ(addView(root(), "ui:spotlight-base", "light", attrs, &light), "");
        EXPECT_EQ(frame(), "");
    }
    void draw(TestTile& tile)
    {
        tile.clipTo(*light);
        light->prepareContent();
        light->drawContent(tile.tile);
    }
    CSpotlightBase* light = nullptr;
};

std::string rgbText(const uint8_t* p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

} // namespace

TEST(Spotlight, TheCentreTakesTheLightsColourAndTheTailMovesOnlyBrighterBytes)
{
    SpotlightCase t(ViewAttrs {});
    ASSERT_NE(t.light, nullptr);
    EXPECT_EQ(t.light->peakWeight, 32768.0);
    EXPECT_EQ(int(t.light->falloffTable[100]), 56);
    // Bytes above and below the light's channels (200, 150, 100).
    TestTile tile(400, 200, 250, 40, 100);
    t.draw(tile);
    EXPECT_EQ(rgbText(tile.at(100, 50)), "200 150 100");
    // Beyond 1.76 radii the tail weight 56: 250 - 1, 40 kept.
    EXPECT_EQ(rgbText(tile.at(300, 150)), "249 40 100");
    // One radius away about 10.5 % of the way.
    const uint8_t* r = tile.at(140, 50);
    EXPECT_NEAR(r[0], 250 - 0.105 * 50, 1.0);
    EXPECT_NEAR(r[1], 40 + 0.105 * 110, 1.0);
}

TEST(Spotlight, TheTableFollowsTheBellWithinItsTolerance)
{
    SpotlightCase t(ViewAttrs {});
    ASSERT_NE(t.light, nullptr);
    for (int i = 0; i <= 100; ++i)
        EXPECT_NEAR(t.light->falloffTable[i] / 32768.0, std::exp(-0.07 * i), 0.0014) << i;
    // The weights between table steps are interpolated and truncated.
    EXPECT_EQ(t.light->weightAt(0.0), 32768);
    EXPECT_EQ(t.light->weightAt(0.5), int32_t((t.light->falloffTable[0] + t.light->falloffTable[1]) / 2));
    EXPECT_EQ(t.light->weightAt(1e30), 56);
}

TEST(Spotlight, CentreAndRadiusComeFromTheirLengths)
{
    struct Case {
        double scale;
        ViewAttrs attrs;
        double centreX, radius;
    };
    const Case cases[] = {
        // 30 % of a 1000-pixel window, the view at x 200 shifted by -75 % of
        // that: 300 - 150.
        {1.0,
            {{"width", "500"}, {"outer-border", "L200"}, {"use-window-size-center", "true"}, {"center-x", "30%"},
                {"offset-x", "-75%"}},
            150.0, 40.0},
        {2.0, {{"radius", "320"}}, 200.0, 640.0}, // 100 units at scale 2
        {1.0, {{"width", "400"}, {"height", "300"}, {"radius", "50%"}}, 100.0, 200.0},
        {1.0, {{"center-x", "2,5"}, {"radius", "1e1"}}, 2.5, 10.0}, // the framework's numbers
        {1.0, {{"center-x", "wide"}, {"radius", "12px"}}, 0.0, 0.0}, // no number: 0
    };
    for (const Case& c : cases) {
        SpotlightCase t(c.attrs, c.scale);
        ASSERT_NE(t.light, nullptr);
        EXPECT_DOUBLE_EQ(t.light->centreX, c.centreX) << c.attrs.back().second;
        EXPECT_DOUBLE_EQ(t.light->radius, c.radius) << c.attrs.back().second;
    }
}

TEST(Spotlight, AnOpacityChangeRebuildsTheTableOnce)
{
    SpotlightCase t(ViewAttrs {});
    ASSERT_NE(t.light, nullptr);
    EXPECT_EQ(t.light->peakWeight, 32768.0);
    // The same peak: the table is kept (a value put in stays).
    t.light->falloffTable[3] = -1.0;
    t.light->redraw();
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.light->falloffTable[3], -1.0);
    // A palette change of the colour's opacity: rebuilt at the next frame.
    t.color("Light", 200, 150, 100, 0.5);
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.light->peakWeight, 16384.0);
    EXPECT_NEAR(t.light->falloffTable[3] / 16384.0, std::exp(-0.21), 0.0014);
    t.light->falloffTable[3] = -1.0;
    t.light->redraw();
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.light->falloffTable[3], -1.0);
    // "brightness" is read once.
    EXPECT_EQ(takeText(t.light->setAttribute("brightness", "0.25", true)), "");
    t.light->redraw();
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.light->peakWeight, 16384.0);
}

TEST(Spotlight, DrawsNothingWithoutARadiusAndNeverPastTheLight)
{
    // A radius of 0 (or below) has no fall-off: nothing is drawn. A peak
    // above 32768 or below 0 is held to the range, so every byte stays
    // between the pixel and the light's channel.
    struct Case {
        ViewAttrs attrs;
        const char* centre;
    };
    const Case cases[] = {
        {{{"radius", "0"}}, "120 60 180"},
        {{{"radius", "-40"}}, "120 60 180"},
        {{{"brightness", "3"}}, "200 150 100"},
        {{{"brightness", "-1"}}, "120 60 180"},
    };
    for (const Case& c : cases) {
        SpotlightCase t(c.attrs);
        ASSERT_NE(t.light, nullptr);
        TestTile tile(400, 200, 120, 60, 180);
        t.draw(tile);
        EXPECT_EQ(rgbText(tile.at(100, 50)), c.centre) << c.attrs[0].second;
        for (int x = 90; x <= 160; x += 5) {
            const uint8_t* p = tile.at(x, 50);
            EXPECT_TRUE(p[0] >= 120 && p[0] <= 200 && p[1] >= 60 && p[1] <= 150 && p[2] >= 100 && p[2] <= 180)
                << c.attrs[0].second << " at " << x << ": " << rgbText(p);
        }
    }
}

TEST(Spotlight, WithoutAColourNothingIsDrawn)
{
    // A view whose colours never resolved (no colour table to ask) has no
    // light to blend towards.
    SpotlightCase t(ViewAttrs {});
    ASSERT_NE(t.light, nullptr);
    CViewColorTable* table = std::exchange(t.light->colorTable, nullptr);
    TestTile tile(400, 200, 120, 60, 180);
    t.draw(tile);
    t.light->colorTable = table;
    EXPECT_FALSE(t.light->isLit);
    EXPECT_EQ(rgbText(tile.at(100, 50)), "120 60 180");
}

TEST(Spotlight, DrawOpacityWeighsTheLight)
{
    SpotlightCase t(ViewAttrs {{"draw-opacity", "0.5"}});
    ASSERT_NE(t.light, nullptr);
    EXPECT_EQ(t.light->peakWeight, 16384.0);
    TestTile tile(400, 200, 0, 0, 0);
    t.draw(tile);
    EXPECT_EQ(rgbText(tile.at(100, 50)), "100 75 50");
}
