// End to end: a small tree with a colour-slot frame, pictures from an image
// set, glyphs of a font, a curve, a view at half opacity and a cross-fade is
// drawn by its window renderer on the headless back end at scale 1 and 2;
// each frame is compared with its stored pixel hash and written as PNG to
// look at.
#include "ViewRenderSupport.h"

#include "UI/View/ViewColorTable.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

TEST(ViewScene, DrawsEveryKindOfContentAtScaleOne)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    startFade(t.view("ui.main.fade"), 0.5);
    EXPECT_EQ(t.frame(), "");
    platform::HeadlessSurface& surface = t.surface();
    ASSERT_EQ(surface.pixelWidth(), 240);
    writePng(surface, "ViewScene-1.png");

    // Layout: frame 0..40 on the left; the top rows from 40 on.
    EXPECT_EQ(surface.rgbAt(10, 80), rgb(60, 90, 120)); // colour slot, absolute name
    // Picture 1 (5 x 6 at scale 1, resampled from its scale-2 layers;
    // centred at 138, 3; copies every 5 pixels): layer 0
    // in slot 1 "Accent", layer 1 (2 x 2) in slot 0 "Ink"; the empty last
    // column.
    EXPECT_EQ(surface.rgbAt(138, 3), rgb(230, 230, 210));
    EXPECT_EQ(surface.rgbAt(139, 4), rgb(230, 230, 210));
    EXPECT_EQ(surface.rgbAt(139, 5), rgb(250, 160, 40));
    EXPECT_EQ(surface.rgbAt(144, 5), rgb(250, 160, 40));
    // The empty column (the scaled copy rings a little at the edge).
    EXPECT_NE(surface.rgbAt(142, 5), rgb(250, 160, 40));
    EXPECT_NE(surface.rgbAt(47, 5), rgb(250, 160, 40));
    EXPECT_EQ(surface.rgbAt(139, 2), rgb(24, 28, 36));
    EXPECT_EQ(surface.rgbAt(239, 159), rgb(24, 28, 36)); // background
    // Half opacity over the background, rounded per channel.
    const uint32_t half = surface.rgbAt(100, 70);
    EXPECT_NE(half, rgb(220, 40, 60));
    EXPECT_NE(half, rgb(24, 28, 36));
    // The shared table draws the owner's colour.
    EXPECT_EQ(surface.rgbAt(100, 105), rgb(220, 40, 60));
    // The cross-fade at 0.5 lies between both looks.
    const uint32_t fade = surface.rgbAt(100, 90);
    EXPECT_NE(fade, rgb(40, 60, 220));
    EXPECT_NE(fade, rgb(250, 250, 40));
    EXPECT_EQ(surface.hashRGB(), 6692686895817825215ull);
}

TEST(ViewScene, AttributeChangeRedrawsOnlyItsTiles)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    startFade(t.view("ui.main.fade"), 0.5);
    EXPECT_EQ(t.frame(), "");
    const int64_t before = t.tilesRendered();
    CView* curve = t.view("ui.main.curve");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(takeText(curve->setAttribute("opacity", "0.25", true)), "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_GT(t.tilesRendered() - before, 0);
    EXPECT_LT(t.tilesRendered() - before, int64_t(t.main->sectorMap->tiles.count));
    writePng(t.surface(), "ViewScene-changed.png");
    EXPECT_EQ(t.surface().hashRGB(), 2345181529573509967ull);
}

TEST(ViewScene, DrawsTheSameSceneAtScaleTwo)
{
    SceneTree t("ViewScene.xml", 2.0);
    ASSERT_EQ(t.loadError, "");
    startFade(t.view("ui.main.fade"), 0.5);
    EXPECT_EQ(t.frame(), "");
    platform::HeadlessSurface& surface = t.surface();
    ASSERT_EQ(surface.pixelWidth(), 480);
    writePng(surface, "ViewScene-2.png");
    EXPECT_EQ(surface.rgbAt(20, 160), rgb(60, 90, 120));
    EXPECT_EQ(surface.rgbAt(479, 319), rgb(24, 28, 36));
    EXPECT_EQ(surface.hashRGB(), 349607575325193971ull);
}
