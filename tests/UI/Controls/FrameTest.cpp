// The frame view: the nine pieces laid over the view (corners kept, shrunk
// evenly when they do not fit), the gap in the top edge for a caption, the
// corners-only and textured looks, the fill and its opacity, and every
// frame set of the product drawn in order.
#include "ControlsTestSupport.h"

#include "Other/Color.h"
#include "UI/Controls/Buttons/Frame.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// A frame placed at (x, y) in the main window, w x h layout units, with the
// extra attributes.
CFrame* addFrame(ControlsTree& t, const char* name, int x, int y, int w, int h, ViewAttrs attrs)
{
    attrs.push_back({"placement", "overlay"});
    attrs.push_back({"outer-border", "L" + std::to_string(x) + " T" + std::to_string(y)});
    attrs.push_back({"width", std::to_string(w)});
    attrs.push_back({"height", std::to_string(h)});
    CFrame* frame = nullptr;
    EXPECT_EQ(t.addView(t.root(), "ui:frame-base", name, attrs, &frame), "");
    return frame;
}

// A piece's region relative to the frame's area, as "x,y wxh" ("empty"
// when it has no pixel).
std::string pieceRect(const CFrame& f, int32_t column, int32_t row)
{
    const IntRect r = f.updateRegions[f.pieceRegions[column][row]]->clippedRect;
    if (r.isEmpty())
        return "empty";
    return std::to_string(r.x - viewPixel(f.lastAreaRect.x)) + "," + std::to_string(r.y - viewPixel(f.lastAreaRect.y)) +
        " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

// The drawing of the sets' shapes is symmetric to a unit or two of a
// channel; a piece in the wrong place is far off.
bool nearly(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 24)
            return false;
    return true;
}

const ViewAttrs kEditBox = {{"image-set", "shared::is.editbox"}, {"has-borders", "true"}, {"has-center", "true"},
    {"color", "FrameFill"}, {"second-layer-color", "Edge"}};

} // namespace

TEST(Frame, PlainFrameIsOpaqueOnlyAboveNinetyNinePercent)
{
    struct Case {
        double opacity;
        double contentOpacity;
    };
    for (const Case c : {Case {1.0, 1.0}, Case {0.99, 0.0}}) {
        ControlsTree t;
        ASSERT_EQ(t.loadError, "");
        t.color("Plain", 200, 100, 50, c.opacity);
        CFrame* f = addFrame(t, "plain", 10, 10, 50, 30, {{"image-set", "shared::is.editbox"}, {"color", "Plain"}});
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(f->getContentOpacity(), c.contentOpacity) << c.opacity;
        // The whole view in the fill colour (entry 255 of image 5's first
        // layer's colour).
        if (c.opacity == 1.0) {
            EXPECT_EQ(t.surface().rgbAt(10, 10), rgb(200, 100, 50));
            EXPECT_EQ(t.surface().rgbAt(59, 39), rgb(200, 100, 50));
            EXPECT_EQ(t.surface().rgbAt(60, 40), rgb(24, 28, 36));
        }
    }
}

TEST(Frame, CaptionOpensTheTopEdge)
{
    // 200 px wide, 4-px corners, scale 1: the top edge's middle is
    // 192 px; a caption of 40 px leaves 96 - 20 - 5 = 71 px on either side.
    struct Case {
        const char* title;
        int captionWidth;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"Title", 40, "4,0 71x4", "125,0 71x4"},
        {"Title", 200, "empty", "empty"}, // wider than the edge
        {"", 40, "4,0 192x4", "empty"}, // no title: the edge whole
    };
    for (const Case& c : cases) {
        ControlsTree t;
        ASSERT_EQ(t.loadError, "");
        t.color("FrameFill", 60, 90, 120);
        t.color("Edge", 240, 240, 240);
        ASSERT_EQ(t.addView(t.root(), "test:fill", "cap",
                      {{"placement", "overlay"}, {"outer-border", "L300 T200"}, {"width", std::to_string(c.captionWidth)},
                          {"height", "10"}, {"title", c.title}}),
            "");
        ViewAttrs attrs = kEditBox;
        attrs.push_back({"path-caption", "^.cap"});
        CFrame* f = addFrame(t, "box", 100, 20, 200, 60, attrs);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(pieceRect(*f, 1, 0), c.left) << c.title << " " << c.captionWidth;
        EXPECT_EQ(pieceRect(*f, 3, 0), c.right) << c.title << " " << c.captionWidth;
        // The corners stay.
        EXPECT_EQ(pieceRect(*f, 0, 0), "0,0 4x4");
        EXPECT_EQ(pieceRect(*f, 2, 0), "196,0 4x4");
        // The top edge (its border row) left of the gap and in it: the
        // edge where it is drawn, else the gap, filled as the centre is;
        // never what lies behind the frame.
        const bool edgeLeft = std::string(c.left) != "empty";
        const bool split = *c.title != 0;
        const uint32_t back = rgb(24, 28, 36);
        const uint32_t centre = t.surface().rgbAt(100 + 100, 20 + 30);
        ASSERT_NE(centre, back);
        EXPECT_EQ(t.surface().rgbAt(100 + 50, 20) == centre, !edgeLeft) << c.title;
        EXPECT_EQ(t.surface().rgbAt(100 + 100, 20) == centre, split) << c.title;
        EXPECT_NE(t.surface().rgbAt(100 + 50, 20), back) << c.title;
        EXPECT_NE(t.surface().rgbAt(100 + 100, 20), back) << c.title;
    }
}

TEST(Frame, TitleChangeOfTheCaptionLaysTheFrameOutAgain)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    CView* caption = nullptr;
    ASSERT_EQ(t.addView(t.root(), "test:fill", "cap",
                  {{"placement", "overlay"}, {"outer-border", "L300 T200"}, {"width", "40"}, {"height", "10"}}, &caption),
        "");
    ViewAttrs attrs = kEditBox;
    attrs.push_back({"path-caption", "^.cap"});
    CFrame* f = addFrame(t, "box", 100, 20, 200, 60, attrs);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(pieceRect(*f, 1, 0), "4,0 192x4");
    EXPECT_EQ(takeText(caption->setAttribute("title", "Title", true)), "");
    EXPECT_EQ(takeText(caption->notifyListeners(CString("title-changed"), false)), "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(pieceRect(*f, 1, 0), "4,0 71x4");
    EXPECT_EQ(pieceRect(*f, 3, 0), "125,0 71x4");
}

TEST(Frame, CornersOnlyDrawTheFourCornersAndTheFillOnRequest)
{
    for (const bool centre : {false, true}) {
        ControlsTree t;
        ASSERT_EQ(t.loadError, "");
        t.color("FrameFill", 60, 90, 120);
        t.color("Edge", 240, 240, 240);
        CFrame* f = addFrame(t, "corners", 100, 20, 100, 50,
            {{"image-set", "shared::is.editbox"}, {"has-corners-only", "true"}, {"has-center", centre ? "true" : "false"},
                {"color", "FrameFill"}, {"second-layer-color", "Edge"}});
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        // Inside each corner (past its border line) the fill colour.
        for (const auto& [x, y] : {std::pair {102, 22}, std::pair {197, 22}, std::pair {102, 67}, std::pair {197, 67}})
            EXPECT_EQ(s.rgbAt(x, y), rgb(60, 90, 120)) << x << "," << y;
        // No edge: the top, bottom, left and right border lines stay empty.
        for (const auto& [x, y] : {std::pair {150, 20}, std::pair {150, 69}, std::pair {100, 45}, std::pair {199, 45}})
            EXPECT_EQ(s.rgbAt(x, y), rgb(24, 28, 36)) << x << "," << y;
        EXPECT_EQ(s.rgbAt(150, 45), centre ? rgb(60, 90, 120) : rgb(24, 28, 36));
    }
}

TEST(Frame, CornersWiderThanTheViewShrinkEvenly)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    t.color("FrameFill", 60, 90, 120);
    t.color("Edge", 240, 240, 240);
    CFrame* f = addFrame(t, "narrow", 100, 20, 6, 40, kEditBox);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t.frame(), "");
    // 4 + 4 > 6: each corner column loses 1; the middle column is empty.
    EXPECT_EQ(pieceRect(*f, 0, 0), "0,0 3x4");
    EXPECT_EQ(pieceRect(*f, 2, 0), "3,0 3x4");
    EXPECT_EQ(pieceRect(*f, 1, 0), "empty");
    EXPECT_EQ(pieceRect(*f, 1, 1), "empty");
    EXPECT_EQ(pieceRect(*f, 1, 2), "empty");
    EXPECT_TRUE(f->isDrawable);
    // The corners still draw: the left one's fill inside its border.
    EXPECT_EQ(t.surface().rgbAt(102, 22), rgb(60, 90, 120));
}

TEST(Frame, TextureOffsetMovesTheMiddleColumnAtTheDisplayScale)
{
    // 3 units at scale 2 are 6 pixels; -3 at 1.5 are -4.5, rounded half
    // away from zero to -5.
    struct Case {
        double scale;
        int offset;
        int shift;
    };
    for (const Case c : {Case {2.0, 3, 6}, Case {1.5, -3, -5}}) {
        ControlsTree t("Controls.xml", c.scale);
        ASSERT_EQ(t.loadError, "");
        ViewAttrs attrs = {{"image-set", "shared::is.texture"}, {"has-borders", "true"}, {"has-center", "true"},
            {"is-textured-background", "true"}, {"color", "FrameFill"}};
        CFrame* plain = addFrame(t, "plain", 10, 10, 150, 100, attrs);
        attrs.push_back({"textured-background-offset-x", std::to_string(c.offset)});
        CFrame* moved = addFrame(t, "moved", 10, 150, 150, 100, attrs);
        ASSERT_TRUE(plain && moved);
        EXPECT_EQ(t.frame(), "");
        for (int32_t row = 0; row < 3; ++row) {
            EXPECT_EQ(moved->piecePositions[1][row][0] - plain->piecePositions[1][row][0], c.shift) << row;
            // The corners and sides stay.
            EXPECT_EQ(moved->piecePositions[0][row][0], plain->piecePositions[0][row][0]) << row;
            EXPECT_EQ(moved->piecePositions[2][row][0], plain->piecePositions[2][row][0]) << row;
        }
        // No fill under a textured centre.
        EXPECT_EQ(moved->fillColor, nullptr);
    }
}

TEST(Frame, EveryProductFrameSetDrawsItsPiecesInOrder)
{
    // Each set's nine pieces drawn at scale 2 (their own pixels) make a
    // picture symmetric about both middle lines whose shape runs on across
    // the seams between corners and edges: a piece at the wrong number
    // shows a corner or an edge facing the wrong way.
    const char* const sets[] = {"csurfacebg2", "csurfacebg2b", "editbox", "framedecor", "framex1", "framex2",
        "groupcaption", "instancename", "multichange", "popup", "popup2", "shadow", "shadowhard", "statusbar",
        "texture"};
    ControlsTree t("Controls.xml", 2.0);
    ASSERT_EQ(t.loadError, "");
    t.color("FrameFill", 60, 90, 120);
    t.color("Edge", 240, 200, 40);
    const int w = 60, h = 44;
    for (size_t i = 0; i < std::size(sets); ++i) {
        const int x = 10 + int(i % 7) * 70, y = 10 + int(i / 7) * 60;
        ViewAttrs attrs = kEditBox;
        attrs[0].second = std::string("shared::is.") + sets[i];
        ASSERT_NE(addFrame(t, sets[i], x, y, w, h, attrs), nullptr);
    }
    EXPECT_EQ(t.frame(), "");
    daxtest::writePng(t.surface(), "Controls-frame-sets.png");
    platform::HeadlessSurface& s = t.surface();
    for (size_t i = 0; i < std::size(sets); ++i) {
        CFrame* f = t.get<CFrame>((std::string("ui.main.") + sets[i]).c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isDrawable) << sets[i];
        const int x0 = 2 * (10 + int(i % 7) * 70), y0 = 2 * (10 + int(i / 7) * 60);
        int mismatches = 0, drawn = 0;
        for (int dy = 0; dy < 2 * h; ++dy)
            for (int dx = 0; dx < 2 * w; ++dx) {
                const uint32_t p = s.rgbAt(x0 + dx, y0 + dy);
                drawn += p != rgb(24, 28, 36);
                mismatches += !nearly(p, s.rgbAt(x0 + 2 * w - 1 - dx, y0 + dy));
                mismatches += !nearly(p, s.rgbAt(x0 + dx, y0 + 2 * h - 1 - dy));
            }
        // Across the seams between the corners and the edges the shape runs
        // straight on.
        const IntRect topLeft = f->updateRegions[f->pieceRegions[0][0]]->clippedRect;
        const int left = topLeft.width, top = topLeft.height;
        int seams = 0;
        for (int d = 0; d < top; ++d) {
            seams += !nearly(s.rgbAt(x0 + left - 1, y0 + d), s.rgbAt(x0 + left, y0 + d));
            seams += !nearly(s.rgbAt(x0 + left - 1, y0 + 2 * h - 1 - d), s.rgbAt(x0 + left, y0 + 2 * h - 1 - d));
        }
        for (int d = 0; d < left; ++d) {
            seams += !nearly(s.rgbAt(x0 + d, y0 + top - 1), s.rgbAt(x0 + d, y0 + top));
            seams += !nearly(s.rgbAt(x0 + 2 * w - 1 - d, y0 + top - 1), s.rgbAt(x0 + 2 * w - 1 - d, y0 + top));
        }
        EXPECT_EQ(mismatches, 0) << sets[i];
        EXPECT_EQ(seams, 0) << sets[i];
        EXPECT_GT(drawn, w * h) << sets[i];
    }
}
