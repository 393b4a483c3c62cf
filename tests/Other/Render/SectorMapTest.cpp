#include "Other/SectorMap.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dax;

namespace {

// A view as the grid sees it: a rectangle, flags and children.
struct FakeView : CTiledView {
    PixelRect rect;
    int32_t z = 0;
    bool visible = true, dynamic = false, decorative = false, clickThrough = false, hint = false;
    double opacity = 1.0;
    FakeView* parent = nullptr;
    std::vector<FakeView*> children;

    FakeView(PixelRect r, FakeView* p = nullptr, int32_t zIndex = 0) : rect(r), z(zIndex), parent(p) {
        if (p)
            p->children.push_back(this);
    }
    PixelRect tileRect() const override { return rect; }
    bool isTileVisible() const override { return visible; }
    int32_t tileZIndex() const override { return z; }
    bool isTileDynamic() const override { return dynamic; }
    bool isTileDecorative() const override { return decorative; }
    bool isTileClickThrough() const override { return clickThrough; }
    double tileOpacity() const override { return opacity; }
    bool hasTileHint() const override { return hint; }
    CTiledView* tileParent() const override { return parent; }
    int32_t tileChildCount() const override { return int32_t(children.size()); }
    CTiledView* tileChild(int32_t i) const override { return children[size_t(i)]; }
    void renderIntoTile(RenderTile&) override {}
};

std::vector<int32_t> dirtyKeys(const CSectorMap& map)
{
    std::vector<int32_t> keys;
    for (auto* n = map.dirtyTiles.first(); n; n = CIntSet::next(n))
        keys.push_back(n->key);
    return keys;
}

std::vector<CTiledView*> layerOf(const RenderTile& tile, int32_t z)
{
    std::vector<CTiledView*> out;
    if (auto* layer = tile.layers.find(z))
        for (CTiledView* v : layer->value)
            out.push_back(v);
    return out;
}

} // namespace

TEST(SectorMap, ScaleSteps)
{
    EXPECT_EQ(scaleStep(1.0), 1);
    EXPECT_EQ(scaleStep(2.0), 2);
    EXPECT_EQ(scaleStep(1.5), 15);
    EXPECT_EQ(scaleStep(1.25), 125);
}

TEST(SectorMap, LayoutOfTheGrid)
{
    struct Case {
        double w, h, scale;
        int32_t tileW, tileH, columns, rows, lastW, lastH, windowW, windowH;
    } cases[] = {
        {600, 400, 1.0, 240, 144, 3, 3, 120, 112, 600, 400},
        {400, 900, 1.5, 150, 240, 3, 4, 100, 180, 405, 900},
        {1000, 1000, 1.25, 250, 250, 4, 4, 250, 250, 1000, 1000},
    };
    for (const Case& c : cases) {
        CSectorMap map;
        map.resize(nullptr, c.w, c.h, c.scale);
        SCOPED_TRACE(c.w);
        EXPECT_EQ(map.tileWidth, c.tileW);
        EXPECT_EQ(map.tileHeight, c.tileH);
        EXPECT_EQ(map.columns, c.columns);
        EXPECT_EQ(map.rows, c.rows);
        const RenderTile& last = *map.tileAt(c.columns - 1, c.rows - 1);
        EXPECT_EQ(last.area.width, c.lastW);
        EXPECT_EQ(last.area.height, c.lastH);
        EXPECT_EQ(last.origin.x, (c.columns - 1) * c.tileW);
        // Its bitmap waits for the tile's first draw.
        EXPECT_EQ(last.blit.width, 0);
        EXPECT_EQ(last.blit.step, scaleStep(c.scale));
        EXPECT_EQ(map.windowBitmap.rect.width, c.windowW);
        EXPECT_EQ(map.windowBitmap.rect.height, c.windowH);
        EXPECT_EQ(map.dirtyTiles.count(), c.columns * c.rows);
    }
}

TEST(SectorMap, TileRanges)
{
    CSectorMap map;
    map.resize(nullptr, 600, 400, 1.0);
    struct Case {
        PixelRect rect;
        TileRange expected;
    } cases[] = {
        {{0, 0, 240, 10}, {0, 0, 0, 0}},          // ends on a tile border
        {{0, 0, 240.5, 144.5}, {0, 1, 0, 1}},
        {{0, 0, 1e-6, 10}, {0, -1, 0, -1}},       // empty
        {{500, 300, 900, 900}, {2, 2, 2, 2}},     // clamped
        {{-50, -50, 60, 60}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TileRange r = map.getTileRange(c.rect);
        EXPECT_EQ(r.firstColumn, c.expected.firstColumn);
        EXPECT_EQ(r.lastColumn, c.expected.lastColumn);
        EXPECT_EQ(r.firstRow, c.expected.firstRow);
        EXPECT_EQ(r.lastRow, c.expected.lastRow);
    }
    CSectorMap empty;
    EXPECT_TRUE(empty.getTileRange({0, 0, 10, 10}).isEmpty());
}

TEST(SectorMap, ResizeWithinTheGridTouchesTheLastColumnOnly)
{
    CSectorMap map;
    map.resize(nullptr, 600, 400, 1.0);
    std::vector<RenderTile*> before(map.tiles.begin(), map.tiles.end());
    map.dirtyTiles.clear();
    map.dirtyRect = {};
    map.resize(nullptr, 610, 400, 1.0);
    EXPECT_EQ(std::vector<RenderTile*>(map.tiles.begin(), map.tiles.end()), before);
    EXPECT_EQ(map.tileAt(2, 0)->area.width, 130);
    EXPECT_EQ(map.tileAt(1, 0)->area.width, 240);
    EXPECT_EQ(dirtyKeys(map), (std::vector<int32_t> {2, 65536 + 2, 2 * 65536 + 2}));
    EXPECT_DOUBLE_EQ(map.dirtyRect.x, 480);
    EXPECT_DOUBLE_EQ(map.dirtyRect.width, 130);
    EXPECT_DOUBLE_EQ(map.dirtyRect.height, 400);

    // Scale 1 -> 2 at the same pixel size: step 2 keeps 240 x 144 tiles.
    map.dirtyTiles.clear();
    map.resize(nullptr, 610, 400, 2.0);
    EXPECT_EQ(std::vector<RenderTile*>(map.tiles.begin(), map.tiles.end()), before);
    for (RenderTile* tile : map.tiles) {
        EXPECT_EQ(tile->blit.scale, 2.0);
        EXPECT_EQ(tile->blit.step, 2);
    }
    EXPECT_TRUE(dirtyKeys(map).empty());
}

TEST(SectorMap, RegistersViewsByZIndexInTreeOrder)
{
    FakeView root({0, 0, 600, 400});
    FakeView a({10, 10, 100, 100}, &root);
    FakeView b({50, 50, 300, 50}, &root, 2);
    FakeView c({20, 20, 10, 10}, &a);
    FakeView hidden({0, 0, 50, 50}, &root);
    hidden.visible = false;
    CSectorMap map;
    map.resize(&root, 600, 400, 1.0);
    const RenderTile& t00 = *map.tileAt(0, 0);
    EXPECT_EQ(layerOf(t00, 0), (std::vector<CTiledView*> {&root, &a, &c}));
    EXPECT_EQ(layerOf(t00, 2), (std::vector<CTiledView*> {&b}));
    EXPECT_EQ(layerOf(*map.tileAt(1, 0), 2), (std::vector<CTiledView*> {&b}));
    EXPECT_EQ(layerOf(*map.tileAt(2, 0), 2), (std::vector<CTiledView*> {}));
}

TEST(SectorMap, MovingAViewUpdatesItsTiles)
{
    FakeView root({0, 0, 600, 400});
    FakeView v({10, 10, 20, 20}, &root);
    CSectorMap map;
    map.resize(&root, 600, 400, 1.0);
    map.dirtyTiles.clear();
    const PixelRect old = v.rect;
    v.rect = {250, 10, 20, 20};
    map.updateViewArea(&v, old, v.rect);
    EXPECT_EQ(layerOf(*map.tileAt(0, 0), 0), (std::vector<CTiledView*> {&root}));
    EXPECT_EQ(layerOf(*map.tileAt(1, 0), 0), (std::vector<CTiledView*> {&root, &v}));
    EXPECT_EQ(dirtyKeys(map), (std::vector<int32_t> {0, 1}));
    EXPECT_DOUBLE_EQ(map.tileAt(0, 0)->dirty.x, 10);
    EXPECT_DOUBLE_EQ(map.tileAt(1, 0)->dirty.x, 250);

    // A repaint request marks the tiles of its rectangle and keeps a cache
    // that holds the (static) view, stale where the view changed; a request
    // of a view the cache does not hold leaves it as it is.
    map.dirtyTiles.clear();
    RenderTile& t1 = *map.tileAt(1, 0);
    t1.cacheViews.append(&v);
    map.invalidateRect({250, 10, 20, 20}, &root);
    EXPECT_FALSE(t1.cacheStale);
    map.invalidateRect({250, 10, 20, 20}, &v);
    EXPECT_EQ(t1.cacheViews.count, 1);
    EXPECT_TRUE(t1.cacheStale);
    EXPECT_EQ(dirtyKeys(map), (std::vector<int32_t> {1}));
    t1.dropCache();
    EXPECT_FALSE(t1.cacheStale);

    t1.cacheViews.append(&v);
    EXPECT_TRUE(map.isViewCached(t1, &v));
    v.dynamic = true;
    EXPECT_FALSE(map.isViewCached(t1, &v));
    map.markViewTilesDirty({250, 10, 20, 20}, &v);
    EXPECT_EQ(t1.cacheViews.count, 0);
}

// A view hidden and shown again (or moved back into a tile) takes the place
// a fresh registration gives it: a button's shadow shown after the press
// draws under the caption that follows it, not over it.
TEST(SectorMap, AViewThatComesBackKeepsItsPlaceInTreeOrder)
{
    FakeView root({0, 0, 600, 400});
    FakeView button({10, 10, 100, 40}, &root);
    FakeView shadow({10, 10, 100, 40}, &button);
    FakeView caption({20, 20, 60, 20}, &button);
    FakeView after({30, 30, 10, 10}, &root);
    CSectorMap map;
    map.resize(&root, 600, 400, 1.0);
    const std::vector<CTiledView*> fresh {&root, &button, &shadow, &caption, &after};
    EXPECT_EQ(layerOf(*map.tileAt(0, 0), 0), fresh);
    for (FakeView* v : {&shadow, &root, &after, &button}) {
        map.invalidateViewRect(v, v->rect);
        map.updateViewArea(v, PixelRect {}, v->rect);
        EXPECT_EQ(layerOf(*map.tileAt(0, 0), 0), fresh);
    }
    // Moved out of the tile and back.
    map.updateViewArea(&shadow, shadow.rect, PixelRect {300, 10, 100, 40});
    map.updateViewArea(&shadow, PixelRect {300, 10, 100, 40}, shadow.rect);
    EXPECT_EQ(layerOf(*map.tileAt(0, 0), 0), fresh);
}

TEST(SectorMap, ALeavingViewLeavesEveryLayerThatHoldsIt)
{
    FakeView root({0, 0, 600, 400});
    FakeView v({100, 10, 300, 20}, &root, 3);
    CSectorMap map;
    map.resize(&root, 600, 400, 1.0);
    map.dirtyTiles.clear();
    // The z-index changed after registration: the view still leaves.
    v.z = 7;
    map.invalidateViewRect(&v, v.rect);
    for (RenderTile* tile : map.tiles)
        EXPECT_EQ(layerOf(*tile, 3), (std::vector<CTiledView*> {}));
    EXPECT_EQ(dirtyKeys(map), (std::vector<int32_t> {0, 1}));
    // The tiles without it stay clean.
    map.dirtyTiles.clear();
    map.invalidateViewRect(&v, v.rect);
    EXPECT_TRUE(dirtyKeys(map).empty());
}

TEST(SectorMap, FindsTheViewUnderAPixel)
{
    FakeView root({0, 0, 600, 400});
    FakeView first({10, 10, 50, 50}, &root);
    FakeView second({10, 10, 50, 50}, &root);
    FakeView deco({0, 0, 100, 100}, &root, 5);
    deco.decorative = true;
    deco.hint = true;
    CSectorMap map;
    map.resize(&root, 600, 400, 1.0);

    EXPECT_EQ(map.findHintViewAt(false, false, 20, 20), &second); // registered later
    EXPECT_EQ(map.findHintViewAt(true, false, 20, 20), &deco);    // only with hint only
    second.clickThrough = true;
    EXPECT_EQ(map.findHintViewAt(false, true, 20, 20), &first);
    second.opacity = 0.0;
    EXPECT_EQ(map.findHintViewAt(false, false, 20, 20), &first);
    EXPECT_EQ(map.findHintViewAt(false, false, 60, 20), &root); // right edge is outside
    EXPECT_EQ(map.findHintViewAt(false, false, 700, 20), nullptr);

    // Hint only: a view without a hint answers for its nearest hinted ancestor.
    deco.visible = false;
    root.hint = true;
    EXPECT_EQ(map.findHintViewAt(true, false, 20, 20), &root);
    root.hint = false;
    EXPECT_EQ(map.findHintViewAt(true, false, 20, 20), nullptr);
}

// A tile keeps the changes apart so that its clip holds only what changed:
// a rectangle inside a kept one adds nothing, too many fall back to their
// union, parts that meet once rounded to pixels become one (a view is
// drawn once in each part), and so do parts side by side where one
// rectangle costs no more to draw.
TEST(SectorMap, DirtyPartsAndTheClipOfATileWithABackgroundCache)
{
    struct Case {
        const char* name;
        std::vector<PixelRect> changes; // window pixels; the tile is at 240, 144
        std::vector<IntRect> parts;     // tile-relative, in order
        IntRect clip;
    };
    std::vector<IntRect> many;
    const Case cases[] = {
        {"apart", {{250, 150, 10, 10}, {400, 250, 20, 5}}, {{10, 6, 10, 10}, {160, 106, 20, 5}}, {10, 6, 170, 105}},
        {"inside a kept one", {{250, 150, 40, 40}, {260, 160, 5, 5}}, {{10, 6, 40, 40}}, {10, 6, 40, 40}},
        {"overlapping", {{250, 150, 20, 20}, {260, 160, 20, 20}}, {{10, 6, 30, 30}}, {10, 6, 30, 30}},
        // 0.3 apart: both round out to the shared pixel column 20.
        {"meeting once rounded", {{250, 150, 10.5, 4}, {260.8, 150, 4, 4}}, {{10, 6, 15, 4}}, {10, 6, 15, 4}},
        // A merged part reaching a third one takes it too.
        {"merged chain", {{250, 150, 4, 4}, {270, 150, 4, 4}, {252, 150, 20, 2}}, {{10, 6, 24, 4}}, {10, 6, 24, 4}},
        {"cut to the tile", {{230, 140, 20, 20}}, {{0, 0, 10, 16}}, {0, 0, 10, 16}},
        {"outside the tile", {{10, 10, 5, 5}}, {}, {0, 0, 0, 0}},
        // Parts whose bounding box costs no more to draw than they do apart
        // (a band meter's stripes changing along the same lamps) become one,
        // drawn in long rows; far apart, or a short one beside a long one,
        // they stay apart.
        {"stripes side by side", {{250, 150, 26, 120}, {276, 150, 26, 120}, {302, 150, 26, 120}},
            {{10, 6, 78, 120}}, {10, 6, 78, 120}},
        {"stripes of near lengths", {{250, 150, 26, 120}, {276, 160, 26, 100}}, {{10, 6, 52, 120}},
            {10, 6, 52, 120}},
        {"one under the other, far apart", {{250, 150, 10, 4}, {250, 250, 10, 4}},
            {{10, 6, 10, 4}, {10, 106, 10, 4}}, {10, 6, 10, 104}},
        {"a short change beside a long one", {{250, 150, 26, 120}, {276, 150, 26, 4}},
            {{10, 6, 26, 120}, {36, 6, 26, 4}}, {10, 6, 52, 120}},
        // Joining the last two takes in the first, which lies between them.
        {"a joined box taking in an earlier part", {{276, 150, 26, 2}, {250, 150, 26, 120}, {302, 150, 26, 120}},
            {{10, 6, 78, 120}}, {10, 6, 78, 120}},
    };
    for (const Case& c : cases) {
        RenderTile tile;
        tile.area = IntRect {0, 0, 240, 144};
        tile.origin = IntRect {240, 144, 240, 144};
        FakeView cached({240, 144, 240, 144});
        tile.cacheViews.append(&cached);
        for (const PixelRect& r : c.changes)
            tile.addDirty(r);
        tile.planClip();
        std::vector<IntRect> parts(tile.clipParts.begin(), tile.clipParts.end());
        ASSERT_EQ(parts.size(), c.parts.size()) << c.name;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].x, c.parts[i].x) << c.name << " " << i;
            EXPECT_EQ(parts[i].y, c.parts[i].y) << c.name << " " << i;
            EXPECT_EQ(parts[i].width, c.parts[i].width) << c.name << " " << i;
            EXPECT_EQ(parts[i].height, c.parts[i].height) << c.name << " " << i;
        }
        EXPECT_EQ(tile.clip.x, c.clip.x) << c.name;
        EXPECT_EQ(tile.clip.y, c.clip.y) << c.name;
        EXPECT_EQ(tile.clip.width, c.clip.width) << c.name;
        EXPECT_EQ(tile.clip.height, c.clip.height) << c.name;
    }
}

TEST(SectorMap, TooManyDirtyPartsFallBackToTheirUnion)
{
    RenderTile tile;
    tile.area = IntRect {0, 0, 240, 144};
    FakeView cached({0, 0, 240, 144});
    tile.cacheViews.append(&cached);
    // Apart and all inside the tile, however many a tile keeps.
    static_assert(8 * (RenderTile::kDirtyParts - 1) + 4 < 200);
    for (int32_t i = 0; i < RenderTile::kDirtyParts; ++i)
        tile.addDirty(PixelRect {double(8 * i), 0, 4, 4});
    EXPECT_EQ(tile.dirtyParts.count, RenderTile::kDirtyParts);
    tile.addDirty(PixelRect {200, 100, 4, 4});
    ASSERT_EQ(tile.dirtyParts.count, 1);
    EXPECT_DOUBLE_EQ(tile.dirtyParts[0].width, 204);
    EXPECT_DOUBLE_EQ(tile.dirtyParts[0].height, 104);
    tile.planClip();
    ASSERT_EQ(tile.clipParts.count, 1);
    EXPECT_EQ(tile.clip.width, 204);
    EXPECT_EQ(tile.clip.height, 104);
    // Without a cache the whole tile is drawn, whatever changed.
    tile.dropCache();
    tile.planClip();
    ASSERT_EQ(tile.clipParts.count, 1);
    EXPECT_EQ(tile.clip.width, 240);
    EXPECT_EQ(tile.clip.height, 144);
    tile.clearDirty();
    EXPECT_TRUE(tile.dirty.isEmpty());
    EXPECT_EQ(tile.dirtyParts.count, 0);
}

// Whatever changes a tile gathers, its parts hold every changed pixel, lie
// in the tile, share no pixel (a translucent view drawn twice over one
// would darken it) and reach no further than the changes' bounding box.
TEST(SectorMap, JoinedPartsCoverEveryChangeOnceAndNoMore)
{
    uint32_t seed = 12345;
    auto next = [&seed](int32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % uint32_t(n));
    };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        RenderTile tile;
        tile.area = IntRect {0, 0, 240, 144};
        tile.origin = IntRect {0, 0, 240, 144};
        FakeView cached({0, 0, 240, 144});
        tile.cacheViews.append(&cached);
        std::vector<uint8_t> changed(240 * 144, 0), covered(240 * 144, 0);
        IntRect bounds;
        const int32_t count = 1 + next(16);
        for (int32_t k = 0; k < count; ++k) {
            // Stripes, dots and bars, some running out of the tile.
            const int32_t w = 1 + next(k % 3 == 0 ? 30 : 120), h = 1 + next(k % 3 == 1 ? 8 : 150);
            const int32_t x = next(250) - 5, y = next(150) - 5;
            tile.addDirty(PixelRect {double(x), double(y), double(w), double(h)});
            const IntRect r = intersectRect(IntRect {x, y, w, h}, tile.area);
            bounds = boundingRect(bounds, r);
            for (int32_t row = r.y; row < r.bottom(); ++row)
                for (int32_t col = r.x; col < r.right(); ++col)
                    changed[size_t(row * 240 + col)] = 1;
        }
        tile.planClip();
        for (const IntRect& part : tile.clipParts) {
            ASSERT_TRUE(intersectRect(part, tile.area) == part);
            ASSERT_TRUE(intersectRect(part, bounds) == part);
            for (int32_t row = part.y; row < part.bottom(); ++row)
                for (int32_t col = part.x; col < part.right(); ++col)
                    ASSERT_EQ(covered[size_t(row * 240 + col)]++, 0) << "a pixel in two parts";
        }
        for (size_t i = 0; i < changed.size(); ++i)
            ASSERT_TRUE(!changed[i] || covered[i]) << "a changed pixel in no part";
    }
}

// The grid's invalidations feed the parts of every tile they reach.
TEST(SectorMap, InvalidationsRecordTheirPartsPerTile)
{
    FakeView root({0, 0, 480, 288});
    FakeView dynamic({0, 0, 480, 288}, &root);
    dynamic.dynamic = true;
    CSectorMap map;
    map.resize(&root, 480, 288, 1.0);
    map.invalidateRect(PixelRect {10, 10, 5, 5}, &dynamic);
    map.invalidateRect(PixelRect {230, 10, 20, 5}, &dynamic); // across two tiles
    EXPECT_EQ(map.tileAt(0, 0)->dirtyParts.count, 2);
    EXPECT_EQ(map.tileAt(1, 0)->dirtyParts.count, 1);
    EXPECT_EQ(map.tileAt(0, 1)->dirtyParts.count, 0);
}

// A cached still view that asks again after the tile was planned once is
// drawn every frame from then on: the cache goes (made anew without it);
// asking twice before one plan only mends. A view that leaves the window is
// forgotten by every tile that drew it every frame.
TEST(SectorMap, AViewAskingAgainTheNextFrameLeavesTheCache)
{
    FakeView root({0, 0, 240, 144});
    FakeView v({10, 10, 20, 20}, &root);
    CSectorMap map;
    map.resize(&root, 240, 144, 1.0);
    RenderTile& tile = *map.tileAt(0, 0);
    tile.cacheViews.append(&root);
    tile.cacheViews.append(&v);
    map.invalidateRect({10, 10, 5, 5}, &v);
    map.invalidateRect({20, 20, 5, 5}, &v);
    EXPECT_TRUE(tile.cacheStale);
    EXPECT_EQ(tile.cacheViews.count, 2);
    EXPECT_FALSE(tile.isFrameView(&v));
    tile.beginPlan();
    tile.cacheStale = false; // as rendering leaves it
    map.invalidateRect({10, 10, 5, 5}, &v);
    EXPECT_EQ(tile.cacheViews.count, 0);
    EXPECT_FALSE(tile.cacheStale);
    EXPECT_TRUE(tile.isFrameView(&v));
    EXPECT_FALSE(tile.isFrameView(&root));
    // A plan in which it did not ask: the next request only mends.
    FakeView w({50, 10, 20, 20}, &root);
    tile.cacheViews.append(&w);
    map.invalidateRect({50, 10, 5, 5}, &w);
    tile.beginPlan();
    tile.cacheStale = false;
    tile.beginPlan();
    map.invalidateRect({50, 10, 5, 5}, &w);
    EXPECT_TRUE(tile.cacheStale);
    EXPECT_FALSE(tile.isFrameView(&w));

    map.invalidateViewRect(&v, v.rect);
    EXPECT_FALSE(tile.isFrameView(&v));
}

// A view drawn every frame that stops asking while the tile is drawn for
// others goes back into the cache after a number of plans: the cache is
// dropped so that the next plan makes it anew with the view. One request in
// between starts the count again; a dynamic view's requests count for
// nothing here, and a view that leaves is forgotten with its count.
TEST(SectorMap, AFrameViewThatStopsAskingGoesBackIntoTheCache)
{
    FakeView root({0, 0, 240, 144});
    FakeView meter({10, 10, 20, 20}, &root);
    FakeView quiet({50, 10, 20, 20}, &root);
    CSectorMap map;
    map.resize(&root, 240, 144, 1.0);
    RenderTile& tile = *map.tileAt(0, 0);
    auto makeFrameView = [&](FakeView& v) {
        tile.cacheViews.append(&v);
        map.invalidateRect(v.rect, &v);
        tile.beginPlan();
        map.invalidateRect(v.rect, &v);
        ASSERT_TRUE(tile.isFrameView(&v));
    };
    makeFrameView(meter);
    makeFrameView(quiet);
    tile.cacheViews.append(&root); // made anew without the two
    const int32_t idle = RenderTile::kFrameViewIdlePlans;
    for (int32_t plan = 1; plan < idle; ++plan) {
        map.invalidateRect(meter.rect, &meter);
        if (plan == idle / 2)
            map.invalidateRect(quiet.rect, &quiet);
        tile.beginPlan();
        ASSERT_TRUE(tile.isFrameView(&meter)) << plan;
        ASSERT_TRUE(tile.isFrameView(&quiet)) << plan;
        ASSERT_EQ(tile.cacheViews.count, 1) << plan;
    }
    // "quiet" asked halfway: it stays until its own count runs out.
    for (int32_t plan = 0; plan <= idle / 2; ++plan) {
        map.invalidateRect(meter.rect, &meter);
        tile.beginPlan();
    }
    EXPECT_TRUE(tile.isFrameView(&meter));
    EXPECT_FALSE(tile.isFrameView(&quiet));
    EXPECT_EQ(tile.cacheViews.count, 0);
    EXPECT_EQ(tile.frameIdlePlans.count, tile.frameViews.count);

    // Back in the cache, it is mended once and drawn every frame again
    // when it asks in two plans running.
    tile.cacheViews.append(&root);
    tile.cacheViews.append(&quiet);
    map.invalidateRect(quiet.rect, &quiet);
    EXPECT_TRUE(tile.cacheStale);
    tile.beginPlan();
    map.invalidateRect(quiet.rect, &quiet);
    EXPECT_TRUE(tile.isFrameView(&quiet));

    map.invalidateViewRect(&meter, meter.rect);
    EXPECT_FALSE(tile.isFrameView(&meter));
    EXPECT_EQ(tile.frameIdlePlans.count, tile.frameViews.count);
    for (int32_t plan = 0; plan < idle; ++plan)
        tile.beginPlan();
    EXPECT_EQ(tile.frameViews.count, 0);
    EXPECT_EQ(tile.frameIdlePlans.count, 0);
}
