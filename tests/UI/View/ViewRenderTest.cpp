#include "ViewRenderSupport.h"

#include "support/WritePng.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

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
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(left->updateRegions[1]->clippedRect.width, 100);
    EXPECT_EQ(left->updateRegions[1]->clippedRect.height, 200);
}

TEST(ViewRender, HeadlessFrameAndPartialRepaint)
{
    RenderTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    platform::HeadlessSurface& surface = t.surface();
    ASSERT_EQ(surface.pixelWidth(), 300);
    writePng(surface, "ViewRender-1.png");
    EXPECT_EQ(t.tilesRendered(), 4); // 2 x 2 tiles of 240 x 144
    EXPECT_EQ(surface.rgbAt(10, 10), rgb(200, 0, 0));
    EXPECT_EQ(surface.rgbAt(10, 190), rgb(200, 0, 0));
    EXPECT_EQ(surface.rgbAt(299, 199), rgb(20, 40, 60));
    // Half opacity: blue over the background.
    const uint32_t half = surface.rgbAt(150, 10);
    EXPECT_NE(half, rgb(20, 40, 60));
    EXPECT_NE(half, rgb(0, 0, 200));
    EXPECT_EQ(surface.rgbAt(299, 49), half);
    EXPECT_EQ(surface.rgbAt(299, 50), rgb(20, 40, 60));
    const uint64_t first = surface.hashRGB();
    EXPECT_EQ(first, 15928599297117198019ull); // the stored frame

    // A change that repaints one view redraws only the tiles it touches.
    auto* half_ = dynamic_cast<CView*>(t.find("ui.main.half"));
    ASSERT_NE(half_, nullptr);
    const int64_t before = t.tilesRendered();
    surface.resetCounters();
    EXPECT_EQ(takeText(half_->setAttribute("opacity", "1", true)), "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.tilesRendered() - before, 2); // the top row only
    EXPECT_EQ(surface.rgbAt(150, 10), rgb(0, 0, 200));
    EXPECT_EQ(surface.rgbAt(10, 10), rgb(200, 0, 0));
    EXPECT_NE(surface.hashRGB(), first);
    EXPECT_EQ(surface.hashRGB(), 1179579609541529219ull);
    writePng(surface, "ViewRender-2.png");

    // Back to half opacity: the first frame again.
    EXPECT_EQ(takeText(half_->setAttribute("opacity", "0.5", true)), "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(surface.hashRGB(), first);
}

// The grid laid out again at scale 2 for the same pixel size keeps its
// tiles and their pictures: nothing is drawn again, and a paint of the
// window blits every kept tile on the step-2 grid.
TEST(ViewRender, ScaleTwoKeepsTheTilesAndTheirPixels)
{
    RenderTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    platform::HeadlessSurface& surface = t.surface();
    const uint64_t one = surface.hashRGB();
    const int64_t before = t.tilesRendered();
    t.main->sectorMap->resize(t.main, 300, 200, 2.0);
    EXPECT_TRUE(t.main->sectorMap->dirtyTiles.isEmpty());
    surface.resize(300, 200); // wiped: only the blit brings the pixels back
    EXPECT_EQ(takeText(t.renderer->renderWindow(platform::PointRect {0, 0, 300, 200})), "");
    EXPECT_EQ(t.tilesRendered(), before);
    EXPECT_EQ(surface.hashRGB(), one);
    for (RenderTile* tile : t.main->sectorMap->tiles)
        EXPECT_EQ(tile->blit.step, 2);
    writePng(surface, "ViewRender-scale2.png");

    // A fresh window whose grid is at scale 2 before its first paint draws
    // the same pixels.
    RenderTree fresh;
    ASSERT_EQ(fresh.loadError, "");
    fresh.main->sectorMap->resize(fresh.main, 300, 200, 2.0);
    EXPECT_EQ(fresh.frame(), "");
    EXPECT_EQ(fresh.tilesRendered(), 4);
    EXPECT_EQ(fresh.surface().hashRGB(), one);
}

TEST(ViewRender, ADetachedViewLeavesTheGrid)
{
    RenderTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    auto* left = dynamic_cast<CView*>(t.find("ui.main.left"));
    ASSERT_NE(left, nullptr);
    const CTiledView* gone = left;
    left->destroy();
    for (RenderTile* tile : t.main->sectorMap->tiles)
        for (auto* layer = tile->layers.first(); layer; layer = tile->layers.next(layer))
            for (CTiledView* v : layer->value)
                EXPECT_NE(v, gone);
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.surface().rgbAt(10, 190), rgb(20, 40, 60));
}

// A translucent dynamic view redrawn in parts: each part comes back from the
// tile's background cache and the view is drawn in it once, so the picture
// stays that of the full frame (a part drawn twice would blend the view over
// itself); only the parts are drawn, not what lies between them.
TEST(ViewRender, PartsOfADynamicViewRedrawOnlyThemselves)
{
    struct Case {
        const char* name;
        std::vector<ViewRect> rects; // relative to the view "half" (100, 0, 200 x 50)
        int64_t work;                // pixels drawn + 400 per view drawn in a part
    };
    std::vector<ViewRect> many;
    // One more than a tile keeps apart, all in the view's part of tile 0
    // (view x 0 .. 140).
    static_assert(10 + 5 * RenderTile::kDirtyParts + 2 <= 140);
    for (int32_t i = 0; i <= RenderTile::kDirtyParts; ++i)
        many.push_back(ViewRect {10.0 + 5 * i, 5, 2, 2});
    const Case cases[] = {
        {"apart", {{10, 5, 10, 10}, {90, 30, 10, 10}}, 200 + 2 * 400},
        {"overlapping", {{10, 5, 20, 20}, {20, 15, 20, 20}}, 900 + 400},
        {"across two tiles", {{130, 5, 20, 10}}, 200 + 2 * 400},
        {"more than a tile keeps apart", many, int64_t(5 * RenderTile::kDirtyParts + 2) * 2 + 400},
    };
    for (const Case& c : cases) {
        RenderTree t;
        ASSERT_EQ(t.loadError, "");
        CView* half = t.view("ui.main.half");
        ASSERT_NE(half, nullptr);
        half->isDynamic = true;
        EXPECT_EQ(t.frame(), "");
        const uint64_t full = t.surface().hashRGB();
        EXPECT_EQ(full, 15928599297117198019ull) << c.name;
        for (const ViewRect& r : c.rects)
            half->redrawRect(r);
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(t.main->sectorMap->workEstimate, c.work) << c.name;
        EXPECT_EQ(t.surface().hashRGB(), full) << c.name;
    }
}

// A dynamic view that stops being drawn (hidden, or too faint to draw) over
// a tile with a background cache: nothing is drawn over its place, but the
// place still comes back from the cache, so the picture is the one a fresh
// window shows without the view.
TEST(ViewRender, ADynamicViewThatGoesLeavesTheBackground)
{
    struct Case {
        const char* attr;
        const char* value;
    };
    const Case cases[] = {{"is-hidden", "1"}, {"opacity", "0.004"}};
    for (const Case& c : cases) {
        RenderTree fresh;
        ASSERT_EQ(fresh.loadError, "");
        EXPECT_EQ(takeText(fresh.view("ui.main.half")->setAttribute(c.attr, c.value, true)), "");
        EXPECT_EQ(fresh.frame(), "");
        const uint64_t without = fresh.surface().hashRGB();

        RenderTree t;
        ASSERT_EQ(t.loadError, "");
        CView* half = t.view("ui.main.half");
        half->isDynamic = true;
        EXPECT_EQ(t.frame(), "");
        ASSERT_NE(t.surface().hashRGB(), without) << c.attr;
        ASSERT_GT(t.main->sectorMap->tileAt(0, 0)->cacheViews.count, 0);
        EXPECT_EQ(takeText(half->setAttribute(c.attr, c.value, true)), "");
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(t.surface().hashRGB(), without) << c.attr;
        EXPECT_EQ(t.surface().rgbAt(150, 10), rgb(20, 40, 60)) << c.attr;
    }
}

// Two changes apart: the render tick asks the window for each of them, not
// for their union, and the paint shows exactly them: on a wiped framebuffer
// every pixel between them stays black, every pixel in them is the full
// frame's.
TEST(ViewRender, APaintShowsOnlyTheChangedParts)
{
    for (const double scale : {1.0, 2.0}) {
        RenderTree t("ViewRender.xml", scale);
        ASSERT_EQ(t.loadError, "");
        CView* half = t.view("ui.main.half");
        half->isDynamic = true;
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        platform::HeadlessSurface full(s.pixelWidth(), s.pixelHeight());
        full.blitRGBX(0, 0, s.pixelWidth(), s.pixelHeight(), s.pixels(), s.stride());
        s.resize(s.pixelWidth(), s.pixelHeight());
        s.resetCounters();

        half->redrawRect(ViewRect {10 * scale, 5 * scale, 10 * scale, 10 * scale});
        half->redrawRect(ViewRect {90 * scale, 30 * scale, 10 * scale, 10 * scale});
        EXPECT_EQ(t.frame(), "");
        const std::vector<platform::PointRect> parts {{110, 5, 10, 10}, {190, 30, 10, 10}};
        EXPECT_EQ(RenderTree::windowOf(t.renderer)->lastPaintRects(), parts) << scale;
        EXPECT_EQ(s.blittedPixels(), int64_t(2 * 100 * scale * scale)) << scale;
        int32_t wrong = 0;
        for (int32_t y = 0; y < s.pixelHeight(); ++y)
            for (int32_t x = 0; x < s.pixelWidth(); ++x) {
                bool inPart = false;
                for (const platform::PointRect& p : parts)
                    inPart |= p.contains(x / scale, y / scale);
                const uint32_t expected = inPart ? full.rgbAt(x, y) : 0u;
                if (s.rgbAt(x, y) != expected && wrong++ < 5)
                    ADD_FAILURE() << "scale " << scale << " pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << scale;
    }
}

namespace {

// The tile of the background cache tests' window holding the design point
// (x, y) at the tree's scale.
RenderTile& tileAtPoint(RenderTree& t, double x, double y, double scale)
{
    CSectorMap& map = *t.main->sectorMap;
    return *map.tileAt(int32_t(x * scale) / map.tileWidth, int32_t(y * scale) / map.tileHeight);
}

bool holds(const TiledViewList& list, const CView* view)
{
    for (const CTiledView* v : list)
        if (v == view)
            return true;
    return false;
}

} // namespace

// A still view after a dynamic one that meets no view drawn every frame
// comes back with the cache: an animated frame neither lists nor draws it.
// A still view over the dynamic one, and one over that, are drawn every
// frame in their order, so frames keep the full frame's picture.
TEST(ViewRender, StillViewsAfterADynamicOneComeBackWithTheCache)
{
    for (const double scale : {1.0, 2.0}) {
        RenderTree t("ViewCache.xml", scale);
        ASSERT_EQ(t.loadError, "");
        CView* moving = t.view("ui.main.moving");
        CView* cover = t.view("ui.main.cover");
        CView* topping = t.view("ui.main.topping");
        CView* apart = t.view("ui.main.apart");
        ASSERT_TRUE(moving && cover && topping && apart);
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        const uint64_t full = s.hashRGB();
        // Each view over the one before it.
        EXPECT_EQ(s.rgbAt(int32_t(60 * scale), int32_t(45 * scale)), rgb(200, 200, 0)) << scale;
        EXPECT_EQ(s.rgbAt(int32_t(95 * scale), int32_t(65 * scale)), rgb(0, 200, 200)) << scale;
        EXPECT_EQ(s.rgbAt(int32_t(150 * scale), int32_t(30 * scale)), rgb(200, 0, 0)) << scale;

        RenderTile& tile = tileAtPoint(t, 140, 20, scale);
        EXPECT_TRUE(holds(tile.cacheViews, apart)) << scale;
        for (const CView* v : {moving, cover, topping})
            EXPECT_FALSE(holds(tileAtPoint(t, 50, 40, scale).cacheViews, v)) << scale;

        for (CView* changed : {moving, cover, topping, moving}) {
            changed->redraw();
            for (RenderTile* each : t.main->sectorMap->tiles)
                each->renderList.count = 0; // what this frame lists
            EXPECT_EQ(t.frame(), "");
            // (Where "cover" or "topping" is cached itself, its change
            // draws that tile whole.)
            if (changed == moving) {
                for (const RenderTile* each : t.main->sectorMap->tiles)
                    EXPECT_FALSE(holds(each->renderList, apart)) << scale;
            }
            EXPECT_TRUE(holds(tile.cacheViews, apart)) << scale;
            EXPECT_EQ(s.hashRGB(), full) << scale << " " << changed->getFullName().c_str();
        }
    }
}

// A cached view that asks for part of itself to be drawn again is drawn
// again there only, with the cached views under and over it, and that part
// goes back into the cache: the rest of the tile keeps its pixels, and a
// later frame restoring the place from the cache shows the new part.
TEST(ViewRender, ACachedViewsChangedPartIsMendedInTheCache)
{
    for (const double scale : {1.0, 2.0}) {
        RenderTree t("ViewCache.xml", scale);
        ASSERT_EQ(t.loadError, "");
        auto* apart = dynamic_cast<CFillView*>(t.view("ui.main.apart"));
        ASSERT_NE(apart, nullptr);
        EXPECT_EQ(t.frame(), "");
        RenderTile& tile = tileAtPoint(t, 140, 20, scale);
        const int32_t cached = tile.cacheViews.count;
        ASSERT_TRUE(holds(tile.cacheViews, apart)) << scale;
        platform::HeadlessSurface& s = t.surface();
        auto at = [&](double x, double y) { return s.rgbAt(int32_t(x * scale), int32_t(y * scale)); };

        // The fill's colour changes, but only (150, 30) .. (160, 40) is
        // asked for.
        apart->rgb[0] = 0;
        apart->rgb[1] = 200;
        apart->redrawRect(ViewRect {10 * scale, 10 * scale, 10 * scale, 10 * scale});
        for (RenderTile* each : t.main->sectorMap->tiles)
            each->renderList.count = 0;
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(tile.cacheViews.count, cached) << scale;
        EXPECT_FALSE(tile.cacheStale) << scale;
        // The root and the fill, each once, in the part alone.
        ASSERT_EQ(tile.renderList.count, 2) << scale;
        EXPECT_EQ(tile.renderList[0], static_cast<CTiledView*>(t.main)) << scale;
        EXPECT_EQ(tile.renderList[1], static_cast<CTiledView*>(apart)) << scale;
        const IntRect part {int32_t(150 * scale) - tile.origin.x, int32_t(30 * scale) - tile.origin.y,
            int32_t(10 * scale), int32_t(10 * scale)};
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(tile.drawRects[i].x, part.x) << scale;
            EXPECT_EQ(tile.drawRects[i].y, part.y) << scale;
            EXPECT_EQ(tile.drawRects[i].width, part.width) << scale;
            EXPECT_EQ(tile.drawRects[i].height, part.height) << scale;
        }
        EXPECT_EQ(at(155, 35), rgb(0, 200, 0)) << scale;
        EXPECT_EQ(at(145, 25), rgb(200, 0, 0)) << scale;
        EXPECT_EQ(at(159.5, 39.5), rgb(0, 200, 0)) << scale;
        EXPECT_EQ(at(160.5, 39.5), rgb(200, 0, 0)) << scale;
        const uint64_t mended = s.hashRGB();

        // The whole fill's place comes back from the cache (no view is
        // asked to draw): the mended part is there.
        t.main->sectorMap->invalidateRect(
            PixelRect {140 * scale, 20 * scale, 60 * scale, 40 * scale}, nullptr);
        s.resize(s.pixelWidth(), s.pixelHeight());
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(at(155, 35), rgb(0, 200, 0)) << scale;
        EXPECT_EQ(at(145, 25), rgb(200, 0, 0)) << scale;
        EXPECT_EQ(at(130, 25), 0u) << scale; // outside: not painted
        s.resize(s.pixelWidth(), s.pixelHeight());
        t.main->sectorMap->invalidateRect(PixelRect {0, 0, 240 * scale, 144 * scale}, nullptr);
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(s.hashRGB(), mended) << scale;
    }
}

// A still view that asks to be drawn again the next time its tile is drawn
// (a meter fed every frame) leaves the cache, which is made anew once
// without it; from then on its changes are drawn over the cache, alone,
// and the picture stays the one a fresh window shows.
TEST(ViewRender, AStillViewChangingFrameAfterFrameIsDrawnOverTheCache)
{
    for (const double scale : {1.0, 2.0}) {
        RenderTree t("ViewCache.xml", scale);
        ASSERT_EQ(t.loadError, "");
        auto* apart = dynamic_cast<CFillView*>(t.view("ui.main.apart"));
        ASSERT_NE(apart, nullptr);
        EXPECT_EQ(t.frame(), "");
        RenderTile& tile = tileAtPoint(t, 140, 20, scale);
        const uint8_t colours[][3] = {{0, 200, 0}, {0, 100, 200}, {90, 90, 90}};
        for (int32_t f = 0; f < 3; ++f) {
            std::copy(colours[f], colours[f] + 3, apart->rgb);
            apart->redraw();
            for (RenderTile* each : t.main->sectorMap->tiles)
                each->renderList.count = 0;
            EXPECT_EQ(t.frame(), "");
            // Mended first, then out of the cache.
            EXPECT_EQ(holds(tile.cacheViews, apart), f == 0) << scale << " frame " << f;
            EXPECT_EQ(holds(tile.frameViews, apart), f > 0) << scale << " frame " << f;
            if (f == 2) {
                ASSERT_EQ(tile.renderList.count, 1) << scale;
                EXPECT_EQ(tile.renderList[0], static_cast<CTiledView*>(apart)) << scale;
                EXPECT_GT(tile.cacheViews.count, 0) << scale;
            }
            RenderTree fresh("ViewCache.xml", scale);
            ASSERT_EQ(fresh.loadError, "");
            auto* freshApart = dynamic_cast<CFillView*>(fresh.view("ui.main.apart"));
            std::copy(colours[f], colours[f] + 3, freshApart->rgb);
            EXPECT_EQ(fresh.frame(), "");
            EXPECT_EQ(t.surface().hashRGB(), fresh.surface().hashRGB()) << scale << " frame " << f;
        }
    }
}

// The whole window drawn anew in two frames running (a palette or scale
// change, a host asking twice) makes its root a view drawn every frame in
// every tile, and with it every view over it. Once the root no longer asks,
// the tiles take it back into their caches: a view changing frame after
// frame is then drawn alone again, and the picture stays the one a fresh
// window shows.
TEST(ViewRender, AfterTwoWholeRepaintsAChangingViewIsDrawnAloneAgain)
{
    for (const double scale : {1.0, 2.0}) {
        RenderTree t("ViewCache.xml", scale);
        ASSERT_EQ(t.loadError, "");
        auto* apart = dynamic_cast<CFillView*>(t.view("ui.main.apart"));
        ASSERT_NE(apart, nullptr);
        EXPECT_EQ(t.frame(), "");
        RenderTile& tile = tileAtPoint(t, 140, 20, scale);
        for (int32_t f = 0; f < 2; ++f) {
            t.main->redraw();
            EXPECT_EQ(t.frame(), "");
        }
        ASSERT_TRUE(holds(tile.frameViews, t.main)) << scale;
        const int32_t frames = RenderTile::kFrameViewIdlePlans + 5;
        for (int32_t f = 0; f < frames; ++f) {
            apart->rgb[1] = uint8_t(f * 10);
            apart->redraw();
            for (RenderTile* each : t.main->sectorMap->tiles)
                each->renderList.count = 0;
            EXPECT_EQ(t.frame(), "");
        }
        EXPECT_FALSE(holds(tile.frameViews, t.main)) << scale;
        EXPECT_TRUE(holds(tile.cacheViews, t.main)) << scale;
        ASSERT_EQ(tile.renderList.count, 1) << scale;
        EXPECT_EQ(tile.renderList[0], static_cast<CTiledView*>(apart)) << scale;
        RenderTree fresh("ViewCache.xml", scale);
        ASSERT_EQ(fresh.loadError, "");
        auto* freshApart = dynamic_cast<CFillView*>(fresh.view("ui.main.apart"));
        freshApart->rgb[1] = uint8_t((frames - 1) * 10);
        EXPECT_EQ(fresh.frame(), "");
        EXPECT_EQ(t.surface().hashRGB(), fresh.surface().hashRGB()) << scale;
    }
}

// Whatever may change what a tile's cache holds makes it anew: a cached view
// that changes, moves or hides, a view drawn every frame that moves under a
// cached one, a view under a cached one that starts to draw. The picture is
// then the one a fresh window shows with the same change, in that frame and
// in the next animated one.
TEST(ViewRender, TheCacheIsMadeAnewWhenWhatItHoldsMayChange)
{
    struct Change {
        const char* view;
        const char* attr;
        const char* value;
    };
    struct Case {
        const char* name;
        std::vector<Change> before; // set before the first frame
        std::vector<Change> change;
    };
    const Case cases[] = {
        {"a cached view changes", {}, {{"apart", "opacity", "0.5"}}},
        {"a cached view moves", {}, {{"apart", "outer-border", "l150 t80"}}},
        {"a cached view hides", {}, {{"apart", "is-hidden", "1"}}},
        {"a dynamic view moves under a cached one", {}, {{"moving", "outer-border", "l120 t10"}}},
        {"a still view drawn every frame moves under a cached one", {}, {{"cover", "outer-border", "l130 t30"}}},
        {"a view under a cached one starts to draw",
            {{"moving", "outer-border", "l120 t10"}, {"moving", "opacity", "0.004"}},
            {{"moving", "opacity", "0.5"}}},
    };
    auto apply = [](RenderTree& tree, const std::vector<Change>& changes) {
        for (const Change& c : changes) {
            const std::string path = std::string("ui.main.") + c.view;
            EXPECT_EQ(takeText(tree.view(path.c_str())->setAttribute(c.attr, c.value, true)), "") << c.view;
        }
    };
    for (const double scale : {1.0, 2.0}) {
        for (const Case& c : cases) {
            RenderTree fresh("ViewCache.xml", scale);
            ASSERT_EQ(fresh.loadError, "");
            apply(fresh, c.before);
            apply(fresh, c.change);
            EXPECT_EQ(fresh.frame(), "");
            const uint64_t expected = fresh.surface().hashRGB();

            RenderTree t("ViewCache.xml", scale);
            ASSERT_EQ(t.loadError, "");
            CView* moving = t.view("ui.main.moving");
            apply(t, c.before);
            EXPECT_EQ(t.frame(), "");
            ASSERT_TRUE(holds(tileAtPoint(t, 140, 20, scale).cacheViews, t.view("ui.main.apart"))) << c.name;
            ASSERT_NE(t.surface().hashRGB(), expected) << c.name;
            moving->redraw();
            EXPECT_EQ(t.frame(), "");
            apply(t, c.change);
            EXPECT_EQ(t.frame(), "");
            EXPECT_EQ(t.surface().hashRGB(), expected) << c.name << " at scale " << scale;
            moving->redraw();
            EXPECT_EQ(t.frame(), "");
            EXPECT_EQ(t.surface().hashRGB(), expected) << c.name << " at scale " << scale << ", next frame";
        }
    }
}
