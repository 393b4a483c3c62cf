// The picture: its clip inset by "crop" at the window's scale (a region of
// its own unless "crop" is "0"), tiling from the top-left, alignment where
// another view aligns its first image, and its compact size.
#include "ControlsTestSupport.h"

#include "UI/Controls/Buttons/Picture.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

CPicture* addPicture(ControlsTree& t, CObject* parent, const char* name, ViewAttrs attrs)
{
    CPicture* picture = nullptr;
    EXPECT_EQ(t.addView(parent, "ui:picture", name, attrs, &picture), "");
    return picture;
}

// The clip region relative to the picture's area, as "x,y wxh".
std::string clipOf(const CPicture& p)
{
    const IntRect r = p.updateRegions[p.clipRegion]->unclippedRect;
    return std::to_string(r.x - viewPixel(p.lastAreaRect.x)) + "," + std::to_string(r.y - viewPixel(p.lastAreaRect.y)) +
        " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

} // namespace

TEST(Picture, CropInsetsItsClipAtTheWindowScale)
{
    // A 40 x 30 unit picture at scale 2: 80 x 60 pixels.
    struct Case {
        const char* crop; // null: no attribute
        bool ownRegion;
        const char* clip;
    };
    const Case cases[] = {
        {"TB2", true, "0,4 80x52"},
        {"LR2", true, "4,0 72x60"},
        {nullptr, true, "0,0 80x60"}, // no "crop": cropped by nothing
        {"", true, "0,0 80x60"},
        {"0", false, "0,0 80x60"},
    };
    for (const Case& c : cases) {
        ControlsTree t("Controls.xml", 2.0);
        ASSERT_EQ(t.loadError, "");
        ViewAttrs attrs = {{"placement", "overlay"}, {"outer-border", "L10 T10"}, {"width", "40"}, {"height", "30"},
            {"image-set", "/is.pictures"}, {"pic-alignment-h", "center"}, {"pic-alignment-v", "center"}};
        if (c.crop)
            attrs.push_back({"crop", c.crop});
        CPicture* p = addPicture(t, t.root(), "track", attrs);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(p->clipRegion >= 2, c.ownRegion) << (c.crop ? c.crop : "none");
        EXPECT_EQ(clipOf(*p), c.clip) << (c.crop ? c.crop : "none");
        // Image 0 (4 x 6 units, 8 x 12 pixels) centred in the clip.
        const IntRect clip = p->updateRegions[p->clipRegion]->unclippedRect;
        EXPECT_EQ(p->imagePos[0], clip.x + (clip.width - 8) / 2);
        EXPECT_EQ(p->imagePos[1], clip.y + (clip.height - 12) / 2);
    }
}

TEST(Picture, TilesFromTheTopLeftAndDrawsOnlyInsideItsClip)
{
    ControlsTree t("Controls.xml", 2.0);
    ASSERT_EQ(t.loadError, "");
    t.color("Ink", 230, 230, 210);
    CPicture* p = addPicture(t, t.root(), "texture",
        {{"placement", "overlay"}, {"outer-border", "L10 T10"}, {"width", "30"}, {"height", "20"},
            {"image-set", "/is.pictures"}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"}, {"color-slots", "/Ink"},
            {"crop", "B4"}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(t.frame(), "");
    platform::HeadlessSurface& s = t.surface();
    const uint32_t ink = rgb(230, 230, 210), back = rgb(24, 28, 36);
    // Image 0 is 8 x 12 pixels at scale 2, its last two columns empty:
    // copies every 8 pixels from (20, 20) across the 60 pixels of the
    // width, down to the crop 8 pixels above the bottom (row 52).
    for (int copy = 0; copy < 8; ++copy) {
        EXPECT_EQ(s.rgbAt(20 + 8 * copy, 20), ink) << copy;
        EXPECT_EQ(s.rgbAt(20 + 8 * copy + 6, 20), back) << copy;
    }
    EXPECT_EQ(s.rgbAt(79, 20), ink); // the last copy, cut at the right
    EXPECT_EQ(s.rgbAt(80, 20), back);
    EXPECT_EQ(s.rgbAt(20, 31), ink);
    EXPECT_EQ(s.rgbAt(20, 32), ink); // the second row of copies
    EXPECT_EQ(s.rgbAt(20, 51), ink);
    EXPECT_EQ(s.rgbAt(20, 52), back); // cropped
    EXPECT_EQ(s.rgbAt(19, 20), back);
}

TEST(Picture, AlignsWhereItsTargetAlignsItsOwnImage)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    CView* parent = nullptr;
    ASSERT_EQ(t.addView(t.root(), "test:fill", "knob",
                  {{"placement", "overlay"}, {"outer-border", "L100 T50"}, {"width", "41"}, {"height", "31"},
                      {"image-set", "/is.pictures"}, {"image-set-range", "Pushed"}},
                  &parent),
        "");
    ASSERT_NE(parent, nullptr);
    CPicture* p = addPicture(t, parent, "mark",
        {{"placement", "overlay"}, {"width", "10"}, {"height", "10"}, {"image-set", "/is.pictures"},
            {"pic-alignment-target", "^"}, {"pic-alignment-h", "center"}, {"pic-alignment-v", "center"}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(t.frame(), "");
    // The parent's first image is image 4 (its range "Pushed"): 8 x 6 at
    // scale 1, centred in 41 x 31: (100 + 16.5, 50 + 12.5) rounded half
    // away from zero.
    EXPECT_EQ(p->imagePos[0], 117);
    EXPECT_EQ(p->imagePos[1], 63);
}

TEST(Picture, CompactSizeIsItsImageInLayoutUnits)
{
    for (const double scale : {1.0, 2.0}) {
        ControlsTree t("Controls.xml", scale);
        ASSERT_EQ(t.loadError, "");
        CPicture* p = addPicture(t, t.root(), "logo",
            {{"placement", "overlay"}, {"width", "compact"}, {"height", "compact"}, {"image-set", "/is.sized"}});
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(p->getAttrDouble("compact-width"), 20.0);
        EXPECT_EQ(p->getAttrDouble("compact-height"), 12.0);
        EXPECT_EQ(p->lastAreaRect.width, 20.0 * scale);
        EXPECT_EQ(p->lastAreaRect.height, 12.0 * scale);
    }
}
