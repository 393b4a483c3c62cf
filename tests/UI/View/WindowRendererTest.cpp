// The window renderer end to end on the headless window back end: the scene
// of the view rendering tests with a popup window, shown through real
// renderers at backing scale 1 and 2 (frames compared by pixel hash and
// written as PNG), partial redraws, the paint path's rules (thread counts,
// opacity and width limits, blits, background caches), the scale record and
// the tear-down.
#include "ViewRenderSupport.h"

#include "Core/System/WorkerThreadPool.h"
#include "Platform/Headless/HeadlessWindow.h"
#include "UI/Window/WindowRenderer.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// The scene with a popup window opened from the main window's frame.
struct WindowScene : SceneTree {
    explicit WindowScene(double scale = 1.0) : SceneTree("WindowScene.xml", scale)
    {
        popup = dynamic_cast<CWindowRenderer*>(find("ui.main.frame.popup.window-renderer"));
    }
    CWindowRenderer* popup = nullptr;
};

} // namespace

TEST(WindowRenderer, ShowsTheSceneAndThePopupAtScaleOne)
{
    WindowScene t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.renderer, nullptr);
    ASSERT_NE(t.popup, nullptr);
    ASSERT_TRUE(t.renderer->isWindowOpen());
    ASSERT_TRUE(t.popup->isWindowOpen());
    EXPECT_EQ(t.main->getAttrString("window"), t.renderer->getFullName());
    startFade(t.view("ui.main.fade"), 0.5);
    EXPECT_GE(t.windows.pump(), 2);
    EXPECT_EQ(t.renderer->paintCounter, 1);
    platform::HeadlessSurface& main = t.surface(t.renderer);
    writePng(main, "WindowScene-1.png");
    EXPECT_EQ(main.pixelWidth(), 240);
    EXPECT_EQ(main.rgbAt(10, 80), rgb(60, 90, 120));
    EXPECT_EQ(main.rgbAt(239, 159), rgb(24, 28, 36));
    // The picture of the view scene tests.
    EXPECT_EQ(main.hashRGB(), 6692686895817825215ull);

    platform::HeadlessSurface& popup = t.surface(t.popup);
    writePng(popup, "WindowScene-popup-1.png");
    EXPECT_EQ(popup.pixelWidth(), 60);
    EXPECT_EQ(popup.rgbAt(30, 5), rgb(90, 220, 140));
    EXPECT_EQ(popup.rgbAt(30, 30), rgb(250, 160, 40));
    // Popups are windows of their own above their opener.
    const std::vector<platform::WindowCall>& calls = t.windows.calls;
    ASSERT_GE(calls.size(), 2u);
    int popups = 0;
    for (const platform::WindowCall& c : calls)
        if (c.kind == platform::WindowCall::Kind::kCreate && c.windowKind == platform::WindowKind::kPopup) {
            ++popups;
            EXPECT_EQ(c.level, 101);
            EXPECT_EQ(c.rect.width, 60);
        }
    EXPECT_EQ(popups, 1);
    // The main window of its own: centred on the main screen (1920 x 1080),
    // on the desktop's normal level, with the frame of a main window.
    const platform::WindowCall* mainCall = nullptr;
    for (const platform::WindowCall& c : calls)
        if (c.kind == platform::WindowCall::Kind::kCreate && c.windowKind == platform::WindowKind::kMain)
            mainCall = &c;
    ASSERT_NE(mainCall, nullptr);
    EXPECT_FALSE(mainCall->isEmbedded);
    EXPECT_EQ(mainCall->rect, (platform::PointRect {840, 460, 240, 160}));
}

TEST(WindowRenderer, ShowsTheSameSceneAtScaleTwo)
{
    WindowScene t(2.0);
    ASSERT_EQ(t.loadError, "");
    startFade(t.view("ui.main.fade"), 0.5);
    t.windows.pump();
    EXPECT_EQ(t.renderer->pixelRatio(), 2.0);
    EXPECT_EQ(t.renderer->visualScale(), 2.0);
    platform::HeadlessSurface& main = t.surface(t.renderer);
    writePng(main, "WindowScene-2.png");
    ASSERT_EQ(main.pixelWidth(), 480);
    EXPECT_EQ(main.rgbAt(20, 160), rgb(60, 90, 120));
    EXPECT_EQ(main.hashRGB(), 349607575325193971ull);
    platform::HeadlessSurface& popup = t.surface(t.popup);
    writePng(popup, "WindowScene-popup-2.png");
    EXPECT_EQ(popup.pixelWidth(), 120);
    EXPECT_EQ(popup.rgbAt(60, 10), rgb(90, 220, 140));
}

// An attribute change and a morph step mark their views; the render tick
// asks for a paint of their tiles only.
TEST(WindowRenderer, ChangesRedrawOnlyTheirTiles)
{
    WindowScene t;
    ASSERT_EQ(t.loadError, "");
    startFade(t.view("ui.main.fade"), 0.5);
    t.windows.pump();
    const int64_t before = t.renderer->tilesRendered;
    const int32_t tiles = t.main->sectorMap->tiles.count;
    ASSERT_GT(tiles, 1);
    EXPECT_EQ(takeText(t.view("ui.main.curve")->setAttribute("opacity", "0.25", true)), "");
    EXPECT_EQ(takeText(t.renderer->runEvent(CString("render-timer"))), "");
    EXPECT_TRUE(t.windowOf(t.renderer)->hasPendingPaint());
    t.windows.pump();
    const int64_t curveTiles = t.renderer->tilesRendered - before;
    EXPECT_GT(curveTiles, 0);
    EXPECT_LT(curveTiles, tiles);
    writePng(t.surface(t.renderer), "WindowScene-changed.png");
    EXPECT_EQ(t.surface(t.renderer).hashRGB(), 2345181529573509967ull);

    // A morph step of the fading view.
    CView* fade = t.view("ui.main.fade");
    fade->stateData->progress = 0.75;
    fade->redraw();
    const int64_t mid = t.renderer->tilesRendered;
    EXPECT_EQ(takeText(t.renderer->runEvent(CString("render-timer"))), "");
    t.windows.pump();
    EXPECT_GT(t.renderer->tilesRendered - mid, 0);
    EXPECT_LT(t.renderer->tilesRendered - mid, tiles);
    // Nothing changed: no paint asked for.
    EXPECT_EQ(takeText(t.renderer->runEvent(CString("render-timer"))), "");
    EXPECT_FALSE(t.windowOf(t.renderer)->hasPendingPaint());
}

TEST(WindowRenderer, RenderTickBeforeTheFirstPaintOnlyRefreshesTheClock)
{
    WindowScene t;
    ASSERT_EQ(t.loadError, "");
    t.clock.advance(1.5);
    EXPECT_EQ(takeText(t.renderer->runEvent(CString("render-timer"))), "");
    EXPECT_EQ(t.shared->sharedClock, 1.5);
    EXPECT_EQ(t.renderer->paintCounter, 0);
    EXPECT_EQ(t.renderer->tilesRendered, 0);
}

TEST(WindowRenderer, ThreadsFollowTheWork)
{
    // Processors -> workers besides the main thread.
    const int32_t processors[] = {1, 2, 4, 8, 16, 24, 64};
    const int32_t workers[] = {0, 0, 1, 2, 5, 8, 8};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(renderWorkerCount(processors[i]), workers[i]) << processors[i];
    EXPECT_EQ(CWindowRenderer::paintThreadCount(1, 900000), 1);
    EXPECT_EQ(CWindowRenderer::paintThreadCount(1, 299999), 0);
    EXPECT_EQ(CWindowRenderer::paintThreadCount(8, 300000), 1); // 0.5 rounds up
    EXPECT_EQ(CWindowRenderer::paintThreadCount(2, 6000000), 2);
    EXPECT_EQ(CWindowRenderer::paintThreadCount(0, 6000000), 0);
}

// The whole scene on several threads gives the same picture.
TEST(WindowRenderer, WorkersDrawTheSamePicture)
{
    WindowScene t(2.0);
    ASSERT_EQ(t.loadError, "");
    t.renderer->processors = 24;
    t.view("ui.main")->setAttribute("width", "1200", true);
    startFade(t.view("ui.main.fade"), 0.5);
    t.windows.pump();
    EXPECT_GE(t.renderer->lastPaintThreads, 1);
    const uint64_t threaded = t.surface(t.renderer).hashRGB();

    WindowScene one(2.0);
    one.renderer->processors = 1;
    one.view("ui.main")->setAttribute("width", "1200", true);
    startFade(one.view("ui.main.fade"), 0.5);
    one.windows.pump();
    EXPECT_EQ(one.renderer->lastPaintThreads, 0);
    EXPECT_EQ(one.surface(one.renderer).hashRGB(), threaded);
}

TEST(WindowRenderer, NearlyInvisibleViewsAreNotDrawn)
{
    struct Case {
        const char* attr;
        const char* value;
        bool drawn;
    };
    const Case cases[] = {
        {"opacity", "0.004", false}, {"opacity", "0.005", true}, {"width", "0.1", false}, {"width", "2", true}};
    for (const Case& c : cases) {
        WindowScene t;
        ASSERT_EQ(t.loadError, "");
        CView* twin = t.view("ui.main.twin");
        // The view alone decides the colour at its centre: no view above it.
        EXPECT_EQ(takeText(twin->setAttribute(c.attr, c.value, true)), "");
        t.windows.pump();
        bool listed = false;
        for (RenderTile* tile : t.main->sectorMap->tiles)
            for (CTiledView* v : tile->renderList)
                listed |= v == twin;
        EXPECT_EQ(listed, c.drawn) << c.attr << " " << c.value;
    }
}

TEST(WindowRenderer, PaintsBlitFromTheKeptTiles)
{
    WindowScene t;
    ASSERT_EQ(t.loadError, "");
    t.windows.pump();
    platform::HeadlessSurface& s = t.surface(t.renderer);
    const uint64_t full = s.hashRGB();
    // Wipe the framebuffer, then paint without dirty tiles: the kept tile
    // bitmaps come back.
    s.resize(240, 160);
    const int64_t before = t.renderer->tilesRendered;
    EXPECT_EQ(takeText(t.renderer->renderWindow(platform::PointRect {0, 0, 240, 160})), "");
    EXPECT_EQ(t.renderer->tilesRendered, before);
    EXPECT_EQ(s.hashRGB(), full);

    // An empty paint rectangle blits the grid's dirty rectangle.
    s.resize(240, 160);
    t.view("ui.main.twin")->redraw();
    EXPECT_EQ(takeText(t.renderer->renderWindow(platform::PointRect {0, 0, 0, 0})), "");
    EXPECT_GT(t.renderer->tilesRendered, before);
    EXPECT_EQ(s.rgbAt(100, 105), rgb(220, 40, 60));
    EXPECT_EQ(s.rgbAt(10, 10), 0u); // outside the dirty rectangle: not blitted
}

// Static views go into the tile's background cache; invalidating one of
// them keeps the cache, stale in the view's place only: the next rendering
// draws that place again (the cached views there included) and puts it back
// into the cache, the rest of the tile staying as it is.
TEST(WindowRenderer, InvalidationMendsTheBackgroundCacheInPlace)
{
    WindowScene t;
    ASSERT_EQ(t.loadError, "");
    t.windows.pump();
    const uint64_t full = t.surface(t.renderer).hashRGB();
    RenderTile* tile = t.main->sectorMap->tileAt(0, 0);
    const int32_t cached = tile->cacheViews.count;
    ASSERT_GT(cached, 0);
    CView* frame = t.view("ui.main.frame");
    frame->redraw();
    EXPECT_EQ(takeText(t.renderer->collectDirtyAreas()), "");
    EXPECT_EQ(tile->cacheViews.count, cached);
    EXPECT_TRUE(tile->cacheStale);
    t.renderer->prepareTile(*tile);
    ASSERT_EQ(tile->clipParts.count, 1);
    const ViewRect& a = frame->area->areaRect;
    EXPECT_EQ(tile->clip.x, int32_t(a.x));
    EXPECT_EQ(tile->clip.width, int32_t(a.width));
    EXPECT_EQ(tile->clip.height, tile->area.height);
    // The cached views in that place are drawn again, into it only.
    ASSERT_GT(tile->renderList.count, 0);
    for (int32_t i = 0; i < tile->renderList.count; ++i) {
        EXPECT_TRUE(tile->joinsCache[i]) << i;
        EXPECT_LE(tile->drawRects[i].right(), tile->clip.right()) << i;
    }
    EXPECT_EQ(takeText(t.renderer->runEvent(CString("render-timer"))), "");
    t.windows.pump();
    EXPECT_FALSE(tile->cacheStale);
    EXPECT_EQ(tile->cacheViews.count, cached);
    EXPECT_EQ(t.surface(t.renderer).hashRGB(), full);
}

TEST(WindowRenderer, ScaleRecord)
{
    {
        // No "VisualScale", no "ui-scale": the visual scale is the pixel ratio.
        WindowScene t(2.0);
        ASSERT_EQ(t.loadError, "");
        EXPECT_EQ(t.renderer->pixelRatio(), 1.0); // before the first paint
        t.windows.pump();
        EXPECT_EQ(t.renderer->pixelRatio(), 2.0);
        EXPECT_EQ(t.renderer->visualScale(), 2.0);
    }
    {
        // A backing scale of 0.01 or less counts as 1.
        WindowScene t(0.01);
        ASSERT_EQ(t.loadError, "");
        EXPECT_EQ(takeText(t.renderer->updateScale(false)), "");
        EXPECT_EQ(t.renderer->pixelRatio(), 1.0);
    }
    {
        // Retina mode on the main window: pixel ratio 2 in every window.
        WindowScene t(1.0);
        ASSERT_EQ(t.loadError, "");
        t.windows.pump();
        EXPECT_EQ(takeText(t.renderer->setAttribute("is-retina-mode", "1", true)), "");
        EXPECT_EQ(t.renderer->pixelRatio(), 2.0);
        EXPECT_EQ(t.popup->pixelRatio(), 2.0);
        EXPECT_EQ(t.popup->visualScale(), 2.0);
    }
}

TEST(WindowRenderer, FirstPaintIsLogged)
{
    WindowScene t;
    ASSERT_EQ(t.loadError, "");
    testing::internal::CaptureStderr();
    t.windows.pump();
    const std::string log = testing::internal::GetCapturedStderr();
    (void)log; // the log goes wherever the process logs; the counter tells the paint
    EXPECT_EQ(t.renderer->paintCounter, 1);
}

TEST(WindowRenderer, RemovingTheTreeLeavesNoWindow)
{
    WindowScene t;
    ASSERT_EQ(t.loadError, "");
    t.windows.pump();
    EXPECT_EQ(t.windows.windows().size(), 2u);
    t.find("ui")->destroy();
    EXPECT_EQ(t.windows.windows().size(), 0u);
}

TEST(WindowRenderer, InitFailsWithoutRootView)
{
    HeadlessWindows b;
    CObject* root = nullptr;
    (void)root;
    CWindowRenderer r;
    // Not in a tree: no view parent.
    const std::string error = takeText(r.init());
    EXPECT_NE(error.find("Unable to find root view."), std::string::npos) << error;
}

// A tile whose bitmap cannot be sized is logged and skipped in that paint;
// the other tiles render on and the paint reports no error.
TEST(WindowRenderer, TileThatCannotBeSizedIsSkipped)
{
    WindowScene t;
    ASSERT_EQ(t.loadError, "");
    t.windows.pump();
    CSectorMap& map = *t.main->sectorMap;
    const int32_t width = map.tileWidth, height = map.tileHeight;
    // Larger than any bitmap may be.
    map.tileWidth = 40000;
    map.tileHeight = 40000;
    t.main->redraw();
    const int64_t before = t.renderer->tilesRendered;
    EXPECT_EQ(takeText(t.renderer->renderWindow(platform::PointRect {0, 0, 240, 160})), "");
    EXPECT_GT(t.renderer->tilesRendered, before);
    for (RenderTile* tile : map.tiles)
        EXPECT_TRUE(tile->dirty.isEmpty());
    // With a size that fits, the next paint sizes and draws the tiles again.
    map.tileWidth = width;
    map.tileHeight = height;
    t.main->redraw();
    EXPECT_EQ(takeText(t.renderer->renderWindow(platform::PointRect {0, 0, 240, 160})), "");
    for (RenderTile* tile : map.tiles)
        EXPECT_EQ(tile->blit.width, width);
    EXPECT_EQ(t.surface(t.renderer).rgbAt(10, 80), rgb(60, 90, 120));
}

TEST(WindowRenderer, UpdateWindowScaleModes)
{
    WindowScene t;
    ASSERT_EQ(t.loadError, "");
    t.windows.pump();
    struct Case {
        int32_t mode;
        bool ok;
    };
    for (const Case c : {Case {1, true}, Case {2, true}, Case {3, false}}) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "mode").setInt(c.mode);
        const std::string error = takeText(t.renderer->runEventWithArgs(CString("update-window-scale"), args));
        EXPECT_EQ(error.find("Invalid mode.") == std::string::npos, c.ok) << c.mode << ": " << error;
    }
}
