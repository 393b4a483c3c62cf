// End to end: a small tree with a colour-slot frame, pictures from an image
// set, glyphs of a font, a curve, a view at half opacity and a cross-fade is
// drawn headless at scale 1 and 2; each frame is compared with its stored
// pixel hash and written as PNG to look at.
#include "ViewRenderSupport.h"

#include "Other/PngFile.h"
#include "UI/ViewColorTable.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

void writePng(const FrameDriver& d, const char* name)
{
    const std::string path = buildDir() + "/tests/" + name;
    freeErrorChain(CPngFile::writeFileRGBX(CString(path.c_str()), d.surface.pixels(), d.surface.pixelWidth(),
        d.surface.pixelHeight(), d.surface.stride()));
}

} // namespace

TEST(ViewScene, DrawsEveryKindOfContentAtScaleOne)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    FrameDriver d(t.main);
    startFade(t.view("ui.main.fade"), 0.5);
    EXPECT_EQ(d.resize(240, 160, 1.0), "");
    writePng(d, "ViewScene-1.png");

    // Layout: frame 0..40 on the left; the top rows from 40 on.
    EXPECT_EQ(d.surface.rgbAt(10, 80), rgb(60, 90, 120)); // colour slot, absolute name
    // Picture 1 (5 x 6 at scale 1, resampled from its scale-2 layers;
    // centred at 138, 3; copies every 5 pixels): layer 0
    // in slot 1 "Accent", layer 1 (2 x 2) in slot 0 "Ink"; the empty last
    // column.
    EXPECT_EQ(d.surface.rgbAt(138, 3), rgb(230, 230, 210));
    EXPECT_EQ(d.surface.rgbAt(139, 4), rgb(230, 230, 210));
    EXPECT_EQ(d.surface.rgbAt(139, 5), rgb(250, 160, 40));
    EXPECT_EQ(d.surface.rgbAt(144, 5), rgb(250, 160, 40));
    // The empty column (the scaled copy rings a little at the edge).
    EXPECT_NE(d.surface.rgbAt(142, 5), rgb(250, 160, 40));
    EXPECT_NE(d.surface.rgbAt(47, 5), rgb(250, 160, 40));
    EXPECT_EQ(d.surface.rgbAt(139, 2), rgb(24, 28, 36));
    EXPECT_EQ(d.surface.rgbAt(239, 159), rgb(24, 28, 36)); // background
    // Half opacity over the background, rounded per channel.
    const uint32_t half = d.surface.rgbAt(100, 70);
    EXPECT_NE(half, rgb(220, 40, 60));
    EXPECT_NE(half, rgb(24, 28, 36));
    // The shared table draws the owner's colour.
    EXPECT_EQ(d.surface.rgbAt(100, 105), rgb(220, 40, 60));
    // The cross-fade at 0.5 lies between both looks.
    const uint32_t fade = d.surface.rgbAt(100, 90);
    EXPECT_NE(fade, rgb(40, 60, 220));
    EXPECT_NE(fade, rgb(250, 250, 40));
    EXPECT_EQ(d.surface.hashRGB(), 6692686895817825215ull);
}

TEST(ViewScene, AttributeChangeRedrawsOnlyItsTiles)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    FrameDriver d(t.main);
    startFade(t.view("ui.main.fade"), 0.5);
    EXPECT_EQ(d.resize(240, 160, 1.0), "");
    d.tilesDrawn = 0;
    CView* curve = t.view("ui.main.curve");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(takeText(curve->setAttribute("opacity", "0.25", true)), "");
    d.frame();
    EXPECT_GT(d.tilesDrawn, 0);
    EXPECT_LT(d.tilesDrawn, int32_t(t.main->sectorMap->tiles.count));
    writePng(d, "ViewScene-changed.png");
    EXPECT_EQ(d.surface.hashRGB(), 2345181529573509967ull);
}

TEST(ViewScene, DrawsTheSameSceneAtScaleTwo)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    FrameDriver d(t.main);
    startFade(t.view("ui.main.fade"), 0.5);
    d.setViewScale(2.0);
    EXPECT_EQ(d.resize(480, 320, 2.0), "");
    writePng(d, "ViewScene-2.png");
    EXPECT_EQ(d.surface.rgbAt(20, 160), rgb(60, 90, 120));
    EXPECT_EQ(d.surface.rgbAt(479, 319), rgb(24, 28, 36));
    EXPECT_EQ(d.surface.hashRGB(), 349607575325193971ull);
}
