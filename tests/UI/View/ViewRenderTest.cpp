#include "ViewRenderSupport.h"

#include "Other/PngFile.h"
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

TEST(ViewRender, RootViewOwnsTheGridAndViewsTakeTheirRegions)
{
    RenderTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.main, nullptr);
    ASSERT_NE(t.main->sectorMap, nullptr);
    auto* left = dynamic_cast<CView*>(t.find("ui.main.left"));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->sectorMap, nullptr);
    EXPECT_EQ(left->rootViewOf, t.main);
    EXPECT_EQ(left->parentViewOf, t.main);
    ASSERT_EQ(left->updateRegions.count, 2);
    FrameDriver d(t.main);
    EXPECT_EQ(d.resize(300, 200, 1.0), "");
    EXPECT_EQ(left->updateRegions[1]->clippedRect.width, 100);
    EXPECT_EQ(left->updateRegions[1]->clippedRect.height, 200);
}

TEST(ViewRender, HeadlessFrameAndPartialRepaint)
{
    RenderTree t;
    ASSERT_EQ(t.loadError, "");
    FrameDriver d(t.main);
    EXPECT_EQ(d.resize(300, 200, 1.0), "");
    writePng(d, "ViewRender-1.png");
    EXPECT_EQ(d.tilesDrawn, 4); // 2 x 2 tiles of 240 x 144
    EXPECT_EQ(d.surface.rgbAt(10, 10), rgb(200, 0, 0));
    EXPECT_EQ(d.surface.rgbAt(10, 190), rgb(200, 0, 0));
    EXPECT_EQ(d.surface.rgbAt(299, 199), rgb(20, 40, 60));
    // Half opacity: blue over the background.
    const uint32_t half = d.surface.rgbAt(150, 10);
    EXPECT_NE(half, rgb(20, 40, 60));
    EXPECT_NE(half, rgb(0, 0, 200));
    EXPECT_EQ(d.surface.rgbAt(299, 49), half);
    EXPECT_EQ(d.surface.rgbAt(299, 50), rgb(20, 40, 60));
    const uint64_t first = d.surface.hashRGB();
    EXPECT_EQ(first, 15928599297117198019ull); // the stored frame

    // A change that repaints one view redraws only the tiles it touches.
    auto* half_ = dynamic_cast<CView*>(t.find("ui.main.half"));
    ASSERT_NE(half_, nullptr);
    d.tilesDrawn = 0;
    d.surface.resetCounters();
    EXPECT_EQ(takeText(half_->setAttribute("opacity", "1", true)), "");
    d.frame();
    EXPECT_EQ(d.tilesDrawn, 2); // the top row only
    EXPECT_EQ(d.surface.rgbAt(150, 10), rgb(0, 0, 200));
    EXPECT_EQ(d.surface.rgbAt(10, 10), rgb(200, 0, 0));
    EXPECT_NE(d.surface.hashRGB(), first);
    EXPECT_EQ(d.surface.hashRGB(), 1179579609541529219ull);
    writePng(d, "ViewRender-2.png");

    // Back to half opacity: the first frame again.
    EXPECT_EQ(takeText(half_->setAttribute("opacity", "0.5", true)), "");
    d.frame();
    EXPECT_EQ(d.surface.hashRGB(), first);
}

TEST(ViewRender, ScaleTwoKeepsTheTilesAndTheirPixels)
{
    RenderTree t;
    ASSERT_EQ(t.loadError, "");
    FrameDriver d(t.main);
    EXPECT_EQ(d.resize(300, 200, 1.0), "");
    const uint64_t one = d.surface.hashRGB();
    d.tilesDrawn = 0;
    // Same pixel size: the grid stays, nothing is redrawn, every tile is
    // blitted on the step-2 grid.
    EXPECT_EQ(d.resize(300, 200, 2.0), "");
    EXPECT_EQ(d.tilesDrawn, 0);
    EXPECT_EQ(d.surface.hashRGB(), one);
    for (RenderTile* tile : t.main->sectorMap->tiles)
        EXPECT_EQ(tile->blit.step, 2);
    writePng(d, "ViewRender-scale2.png");

    // A fresh window at scale 2 draws the same pixels.
    RenderTree fresh;
    FrameDriver d2(fresh.main);
    EXPECT_EQ(d2.resize(300, 200, 2.0), "");
    EXPECT_EQ(d2.tilesDrawn, 4);
    EXPECT_EQ(d2.surface.hashRGB(), one);
}

TEST(ViewRender, ADetachedViewLeavesTheGrid)
{
    RenderTree t;
    ASSERT_EQ(t.loadError, "");
    FrameDriver d(t.main);
    EXPECT_EQ(d.resize(300, 200, 1.0), "");
    auto* left = dynamic_cast<CView*>(t.find("ui.main.left"));
    ASSERT_NE(left, nullptr);
    const CTiledView* gone = left;
    left->destroy();
    for (RenderTile* tile : t.main->sectorMap->tiles)
        for (auto* layer = tile->layers.first(); layer; layer = tile->layers.next(layer))
            for (CTiledView* v : layer->value)
                EXPECT_NE(v, gone);
    d.frame();
    EXPECT_EQ(d.surface.rgbAt(10, 190), rgb(20, 40, 60));
}
