// End to end: a panel of the controls from its definition (a group box
// whose caption opens its top edge, captions in three of the product's
// fonts with a shadow and an inline image, a tiled and a cropped picture,
// the product's panel overlays over a view that changes, a label whose
// notifier hands its clicks to a logging button) drawn by its window
// renderer with render workers on the headless back end at scale 1 and 2,
// each frame compared with its stored pixel hash and written as PNG.
#include "ControlsTestSupport.h"

#include "UI/Controls/Buttons/Caption.h"
#include "UI/Controls/Buttons/Frame.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace dax;
using namespace daxtest;

namespace {

struct PanelTree : ControlsTree {
    explicit PanelTree(double scale) : ControlsTree("ControlsPanel.xml", scale)
    {
        EXPECT_EQ(loadError, "");
        color("Group", 60, 90, 120);
        color("Edge", 200, 200, 180);
        color("PanelText", 230, 230, 210);
        color("Shadow", 0, 0, 0);
        color("Ink", 230, 230, 210);
        color("Accent", 250, 160, 40);
        color("Under", 40, 160, 90);
        color("Other", 220, 40, 60);
        color("SpotlightColor", 250, 240, 220);
        // Render workers whatever the machine: the paints of scale 2 are
        // large enough to share.
        if (main)
            main->processors = 8;
    }
};

// The tiles of the window that meet the rectangle (window pixels).
int32_t tilesMeeting(CView& root, const std::vector<IntRect>& rects)
{
    int32_t n = 0;
    for (const RenderTile* tile : root.sectorMap->tiles)
        for (const IntRect& r : rects)
            if (!intersectRect(tile->origin, r).isEmpty()) {
                ++n;
                break;
            }
    return n;
}

} // namespace

TEST(ControlsPanel, DrawsThePanelAtScaleOneAndTwo)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    for (const Case c : {Case {1.0, "ControlsPanel-1.png", 566776618627343590ull},
             Case {2.0, "ControlsPanel-2.png", 7697010755450630656ull}}) {
        PanelTree t(c.scale);
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        ASSERT_EQ(s.pixelWidth(), int32_t(400 * c.scale));
        daxtest::writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash) << c.png;
        // The caption sits in the middle of the gap in the group box's top
        // edge, 5 units from either part.
        auto* group = t.get<CFrame>("ui.main.group");
        auto* title = t.get<CCaption>("ui.main.group.group-title");
        ASSERT_TRUE(group && title);
        const IntRect left = group->updateRegions[group->pieceRegions[1][0]]->clippedRect;
        const IntRect right = group->updateRegions[group->pieceRegions[3][0]]->clippedRect;
        const IntRect caption = title->updateRegions[1]->clippedRect;
        EXPECT_GT(left.width, 0);
        EXPECT_NEAR(double(left.right()) + 5 * c.scale, caption.x, 1.0);
        EXPECT_NEAR(double(caption.right()) + 5 * c.scale, right.x, 1.0);
        if (c.scale == 2.0) {
            EXPECT_GT(t.main->lastPaintThreads, 0);
        }
    }
}

// The caption's gap in the group box's top edge shows the box's inside
// below the caption, as the top edge beside it does under its line: no
// strip of what lies behind the box, at scale 1 and 2.
TEST(ControlsPanel, TheCaptionsGapShowsTheBoxsInsideNotWhatIsBehindIt)
{
    auto distance = [](uint32_t a, uint32_t b) {
        int32_t d = 0;
        for (int32_t shift = 0; shift < 24; shift += 8)
            d += std::abs(int32_t((a >> shift) & 255) - int32_t((b >> shift) & 255));
        return d;
    };
    for (const int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        PanelTree t(scale);
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        auto* group = t.get<CFrame>("ui.main.group");
        ASSERT_NE(group, nullptr);
        const IntRect left = group->updateRegions[group->pieceRegions[1][0]]->clippedRect;
        const IntRect right = group->updateRegions[group->pieceRegions[3][0]]->clippedRect;
        ASSERT_GT(left.width, 0);
        // Every row of the top edge under its line: the gap's pixels 2 units
        // from either side, where no letter is, against the edge's pixels
        // beside them.
        const int32_t gapStart = int32_t(left.right());
        for (int32_t y = left.y + 2 * scale; y < left.y + left.height; ++y) {
            EXPECT_LE(distance(s.rgbAt(gapStart + 2 * scale, y), s.rgbAt(gapStart - 2 * scale, y)), 9)
                << "row " << y - left.y;
            EXPECT_LE(distance(s.rgbAt(right.x - 2 * scale, y), s.rgbAt(right.x + 2 * scale, y)), 9)
                << "row " << y - left.y;
        }
    }
}

TEST(ControlsPanel, AClickOnTheLabelReachesTheLoggingButton)
{
    PanelTree t(1.0);
    EXPECT_EQ(t.frame(), "");
    t.clear();
    t.press("ui.main.label", 4, 4);
    t.release("ui.main.label", 4, 4);
    EXPECT_EQ(t.clicks(), (std::vector<std::string> {"button mouse-press", "button mouse-release"}));
}

TEST(ControlsPanel, ATitleChangeRedrawsOnlyItsCaptionsAndFramesTiles)
{
    PanelTree t(1.0);
    EXPECT_EQ(t.frame(), "");
    auto* group = t.get<CFrame>("ui.main.group");
    auto* title = t.get<CCaption>("ui.main.group.group-title");
    ASSERT_TRUE(group && title && t.root()->sectorMap);
    const IntRect before = title->updateRegions[1]->clippedRect;
    const int64_t tiles = t.tilesRendered();
    EXPECT_EQ(takeText(title->setAttribute("title", "Group of four", true)), "");
    EXPECT_EQ(t.frame(), "");
    const int32_t expected = tilesMeeting(
        *t.root(), {group->updateRegions[1]->clippedRect, before, title->updateRegions[1]->clippedRect});
    EXPECT_EQ(t.tilesRendered() - tiles, expected);
    EXPECT_LT(expected, t.root()->sectorMap->tiles.count);
    daxtest::writePng(t.surface(), "ControlsPanel-title.png");
}

TEST(ControlsPanel, AChangeUnderTheOverlaysDrawsAsAFreshWindowDoes)
{
    for (const double scale : {1.0, 2.0}) {
        PanelTree changed(scale);
        EXPECT_EQ(changed.frame(), "");
        const uint64_t first = changed.surface().hashRGB();
        EXPECT_EQ(takeText(changed.get<CView>("ui.main.changing")->setAttribute("color", "Other", true)), "");
        EXPECT_EQ(changed.frame(), "");
        EXPECT_NE(changed.surface().hashRGB(), first);

        PanelTree fresh(scale);
        EXPECT_EQ(takeText(fresh.get<CView>("ui.main.changing")->setAttribute("color", "Other", true)), "");
        EXPECT_EQ(fresh.frame(), "");
        EXPECT_EQ(changed.surface().hashRGB(), fresh.surface().hashRGB()) << scale;
    }
}
