// The window renderer's paint pipeline: the render timer's tick, the dirty
// areas views marked collected into the tile grid, the tiles rendered on the
// main thread and on render jobs of the worker pool, and the blit of what
// changed into the window's surface. Main thread only, but for the tiles a
// render job takes (each tile on exactly one thread, the main thread
// waiting before it blits).
#include "UI/Window/WindowRenderer.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/App/Startup.h"
#include "Platform/Clock.h"
#include "Platform/HostLoopPump.h"
#include "Platform/ThreadRules.h"
#include "UI/Window/UpdateTimer.h"
#include "UI/View/View.h"
#include "UI/Window/WindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

PixelRect toPixelRect(const ViewRect& r)
{
    return PixelRect {r.x, r.y, r.width, r.height};
}

// The tile a key of the dirty set names; null when the grid no longer has it.
RenderTile* dirtyTileAt(CSectorMap& map, int32_t key)
{
    const int32_t row = key >> 16, column = key & 0xFFFF;
    return column < map.columns && row < map.rows ? map.tileAt(column, row) : nullptr;
}

// The tile's own pixels in the grid.
IntRect tilePixels(const RenderTile& tile)
{
    return IntRect {tile.origin.x, tile.origin.y, tile.area.width, tile.area.height};
}

// Work units (paintThreadCount's) one thread draws in a pass of a paint
// inside a host: a few milliseconds; with two workers the default window at
// scale 2 is one pass, 2400 x 1500 pixels two.
constexpr int64_t kPassWorkPerThread = 800000;
// Work units a view's draw counts besides its pixels.
constexpr int64_t kViewDrawWork = 400;
// Inside a host, the threads of a paint take no further tile this long after
// the paint began (a loaded machine draws slower than its work says); the
// tiles left wait for the next paint.
constexpr double kPassSeconds = 0.008;
// Nor one that, taking as long as the longest tile of the last pass, would
// end later than this after the paint began: a tile drawn for the first time
// (new bitmaps, first writes) takes several milliseconds, and the host's
// thread waits for every tile of the pass.
constexpr double kPassLimitSeconds = 0.014;

} // namespace

// ---------------------------------------------------------------- render timer

ErrorChain* CWindowRenderer::onRenderTimer()
{
    // Inside a host every timer of the editor waits for the main window's
    // frames to wake the host's loop (the frame rate may have changed).
    if (isMainWindow && renderTimer && renderTimer->period > 0)
        platform::setMainLoopBeat(double(renderTimer->period) * 0.001);
    CWindowSharedData* shared = sharedData.resolve();
    if (shared)
        shared->updateClock();
    if (paintCounter == 0)
        return nullptr;
    if (ErrorChain* e = notifyListeners(CString("render"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = collectDirtyAreas())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (sizeChangePending) {
        if (ErrorChain* e = applyWindowFrame())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    } else if (!sectorMap->dirtyTiles.isEmpty()) {
        invalidateDirtyRegion();
    }
    return nullptr;
}

void CWindowRenderer::invalidateDirtyRegion()
{
    if (!window)
        return;
    const IntRect dirty = getDirtyPixelRect();
    const IntRect bounds = sectorMap->windowBitmap.rect;
    CSectorMap& map = *sectorMap;
    for (auto* n = map.dirtyTiles.first(); n; n = CIntSet::next(n)) {
        const RenderTile* at = dirtyTileAt(map, n->key);
        if (!at)
            continue;
        const RenderTile& tile = *at;
        if (tile.cacheViews.count == 0) {
            // Drawn whole; what changed of it lies in the dirty rectangle.
            invalidatePixels(intersectRect(tilePixels(tile), dirty));
            continue;
        }
        // Only its changed parts are drawn again. A change reaching over
        // several tiles is one rectangle in each: the window keeps one.
        for (const PixelRect& d : tile.dirtyParts)
            invalidatePixels(intersectRect(enclosingRect(d.x, d.y, d.x + d.width, d.y + d.height), bounds));
    }
}

void CWindowRenderer::invalidatePixels(const IntRect& r)
{
    if (r.isEmpty() || !window)
        return;
    // Outwards to whole points, so that the paint covers every pixel.
    const double k = scaleRecord[1];
    const double left = std::floor(r.x * k), top = std::floor(r.y * k);
    const double right = std::ceil(double(r.right()) * k), bottom = std::ceil(double(r.bottom()) * k);
    window->invalidate(platform::PointRect {left, top, right - left, bottom - top});
}

void CWindowRenderer::invalidateContentRect(const IntRect& rect)
{
    const double k = scaleRecord[1];
    const int32_t x = roundHalfAwayToInt32(rect.x * k), y = roundHalfAwayToInt32(rect.y * k);
    const int32_t w = roundHalfAwayToInt32(rect.width * k), h = roundHalfAwayToInt32(rect.height * k);
    if (w < 1 || h < 1 || !window)
        return;
    // Top-left origin: no flip.
    window->invalidate(platform::PointRect {double(x), double(y), double(w), double(h)});
}

IntRect CWindowRenderer::getDirtyPixelRect() const
{
    const double s = scaleStep(sectorMap->scale);
    const PixelRect& d = sectorMap->dirtyRect;
    const double left = std::floor(d.x / s) * s, top = std::floor(d.y / s) * s;
    const double right = std::ceil((d.x + d.width) / s) * s, bottom = std::ceil((d.y + d.height) / s) * s;
    const IntRect bounds = sectorMap->windowBitmap.rect;
    const IntRect r {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    const IntRect cut = intersectRect(r, bounds);
    if (cut.isEmpty())
        return IntRect {int32_t(left), int32_t(top), 0, 0};
    return cut;
}

ErrorChain* CWindowRenderer::collectDirtyAreas()
{
    if (!rootView)
        return nullptr;
    if (ErrorChain* e = rootView->updateViewArea())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CPlacementGraph* context = rootView->area ? rootView->area->context : nullptr;
    if (!context || !context->redrawQueue)
        return nullptr;
    ViewAreaQueue* queue = context->redrawQueue;
    context->redrawQueue = nullptr;
    for (CViewArea* area : queue->areas) {
        auto* view = dynamic_cast<CView*>(static_cast<CViewAreaUpdateHandler*>(area->handler));
        if (!view)
            continue;
        if (view->isFullyDirty || view->dirtyRects.count == 0) {
            sectorMap->invalidateRect(toPixelRect(area->areaRect), view);
        } else {
            for (const ViewRect& r : view->dirtyRects)
                sectorMap->invalidateRect(PixelRect {r.x, r.y, r.width, r.height}, view);
        }
        view->isFullyDirty = false;
        view->dirtyRects.count = 0;
    }
    delete queue;
    return nullptr;
}

// ---------------------------------------------------------------- paint

ErrorChain* CWindowRenderer::onPaint(CAttrMap& args)
{
    const platform::PointRect rect {attrArgDouble(args, "x"), attrArgDouble(args, "y"), attrArgDouble(args, "width"),
        attrArgDouble(args, "height")};
    return paintRequested(rect);
}

void CWindowRenderer::onPaintRequest(platform::PlatformWindow&, const platform::PointRect& rect)
{
    if (ErrorChain* e = paintRequested(rect))
        logAndFree(DAX_PASS_ERROR_OBJ(e, getFullName()));
}

ErrorChain* CWindowRenderer::paintRequested(const platform::PointRect& rect)
{
    // The rectangles of a paint the window raises now; a paint asked for
    // otherwise paints its rectangle.
    if (window && !window->paintRects().empty())
        return renderWindow(rect, &window->paintRects());
    return renderWindow(rect);
}

ErrorChain* CWindowRenderer::renderWindow(
    const platform::PointRect& rect, const std::vector<platform::PointRect>* region)
{
    DAX_ASSERT_MAIN_THREAD();
    const double start = platform::monotonicRawSeconds();
    CWindowSharedData* shared = sharedData.resolve();
    if (shared) {
        shared->updateClock();
        shared->hidSnapshot.trackedPosition[0] = shared->hidSnapshot.position[0];
        shared->hidSnapshot.trackedPosition[1] = shared->hidSnapshot.position[1];
    }
    // Counted now, as the paint's own steps expect; taken back when the
    // picture is not whole yet (holdPicture).
    ++paintCounter;
    ++planCounter;
    const bool firstPaint = paintCounter == 1 && !pictureHeld;
    if (firstPaint) {
        if (ErrorChain* e = updateScale(false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = notifyListeners(CString("render"), false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (ErrorChain* e = collectDirtyAreas())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (firstPaint)
        if (ErrorChain* e = applyWindowFrame())
            return DAX_PASS_ERROR_OBJ(e, getFullName());

    CSectorMap& map = *sectorMap;
    const double e = scaleRecord[0];
    const IntRect dirty = getDirtyPixelRect();
    // What the window asked for is shown from the tiles as they are after
    // this paint, whether redrawn or kept.
    if (region) {
        for (const platform::PointRect& r : *region)
            queueBlit(enclosingRect(r.x * e, r.y * e, (r.x + r.width) * e, (r.y + r.height) * e));
    } else {
        queueBlit(IntRect {roundHalfAwayToInt32(rect.x * e), roundHalfAwayToInt32(rect.y * e),
            roundHalfAwayToInt32(rect.width * e), roundHalfAwayToInt32(rect.height * e)});
    }

    const bool inPasses = window && window->surface().paintsInPasses();
    const int64_t budget = inPasses ? passWorkBudget(renderWorkerCount(processors)) : INT64_MAX;
    const double passStart = platform::monotonicSeconds();
    passDeadline = inPasses ? passStart + kPassSeconds : 0.0;
    passLimit = inPasses ? passStart + kPassLimitSeconds : 0.0;
    bool whole = planDirtyTiles(dirty, budget);
    if (map.renderQueue.count > 0) {
        beginDirectWrites();
        ErrorChain* err = renderPendingTiles();
        directSurface = nullptr;
        // Tiles the pass had no time for are drawn by the next paint.
        if (map.renderQueue.count > 0) {
            for (RenderTile* tile : map.renderQueue)
                map.markTileDirty(*tile);
            map.renderQueue.count = 0;
            whole = false;
        }
        if (err) {
            dropBlits();
            return DAX_PASS_ERROR_OBJ(err, getFullName());
        }
    }
    if (!whole) {
        holdPicture();
        return nullptr;
    }
    map.dirtyRect = {};
    showHeldPicture();
    blitTiles();

    if (paintCounter == 1)
        writeObjectLogLine(getFullName(), "First render time: %.4f s @ %.4f s", platform::monotonicRawSeconds() - start,
            secondsSinceLoad());
    layerFlag = false;
    return nullptr;
}

int64_t CWindowRenderer::passWorkBudget(int32_t workers)
{
    return kPassWorkPerThread * (int64_t(std::max(workers, 0)) + 1);
}

bool CWindowRenderer::planDirtyTiles(const IntRect& dirty, int64_t budget)
{
    CSectorMap& map = *sectorMap;
    map.renderQueue.count = 0;
    map.queuedViews = 0;
    map.workEstimate = 0;
    CInlineArray<int32_t, 64> planned;
    bool whole = true;
    for (auto* n = map.dirtyTiles.first(); n; n = CIntSet::next(n)) {
        // A tile the grid no longer has leaves the set whatever the budget:
        // a picture is held only for tiles still to draw.
        RenderTile* at = dirtyTileAt(map, n->key);
        if (at && map.workEstimate + kViewDrawWork * map.queuedViews >= budget) {
            whole = false;
            break;
        }
        planned.append(n->key);
        if (!at)
            continue;
        RenderTile& tile = *at;
        prepareTile(tile);
        // A tile with a background cache restores its changed parts even
        // when no view is drawn over them (a dynamic view hidden or gone);
        // a tile without its bitmap yet is drawn to have it, cleared, even
        // under no view. Making the bitmap writes each of its pixels once.
        const bool unsized = tile.blit.width != map.tileWidth || tile.blit.height != map.tileHeight;
        if (unsized)
            map.workEstimate += int64_t(tile.area.width) * tile.area.height;
        if (tile.renderList.count > 0 || (tile.clipFromCache && tile.clipParts.count > 0) || unsized) {
            map.renderQueue.append(&tile);
            map.queuedViews += tile.renderList.count;
        }
        // What changed of the tile is shown: its planned parts, or, drawn
        // whole, the tile within the dirty rectangle.
        if (tile.clipFromCache) {
            for (const IntRect& part : tile.clipParts)
                queueTileBlit(tile, part);
        } else {
            queueTileBlit(tile, IntRect {dirty.x - tile.origin.x, dirty.y - tile.origin.y, dirty.width, dirty.height});
        }
    }
    if (whole) {
        map.dirtyTiles.clear();
        return true;
    }
    for (int32_t key : planned)
        map.dirtyTiles.erase(key);
    return false;
}

void CWindowRenderer::holdPicture()
{
    // What this paint drew and was asked to show waits, in window pixels
    // (the grid may change size before the picture is whole), and the
    // window is asked for the next paint of what is left.
    for (RenderTile* tile : blitList) {
        for (const IntRect& part : tile->blitParts)
            heldBlits.push_back(IntRect {part.x + tile->origin.x, part.y + tile->origin.y, part.width, part.height});
        tile->blitParts.count = 0;
    }
    blitList.count = 0;
    if (!pictureHeld && window)
        window->surface().holdShown(true);
    pictureHeld = true;
    --paintCounter;
    // The tiles left whole: a paint asked for is never empty.
    CSectorMap& map = *sectorMap;
    for (auto* n = map.dirtyTiles.first(); n; n = CIntSet::next(n))
        if (const RenderTile* tile = dirtyTileAt(map, n->key))
            invalidatePixels(intersectRect(tilePixels(*tile), map.windowBitmap.rect));
}

void CWindowRenderer::showHeldPicture()
{
    if (!pictureHeld)
        return;
    pictureHeld = false;
    for (const IntRect& r : heldBlits)
        queueBlit(r);
    heldBlits.clear();
    if (window)
        window->surface().holdShown(false);
}

void CWindowRenderer::beginDirectWrites()
{
    directSurface = nullptr;
    directGeneration = 0;
    if (!window)
        return;
    platform::WindowSurface& surface = window->surface();
    const uint64_t generation = surface.directGeneration();
    if (generation == 0)
        return;
    surface.beginDirectWrites();
    directSurface = &surface;
    directGeneration = generation;
}

void CWindowRenderer::queueBlit(const IntRect& pixels)
{
    const IntRect r = intersectRect(pixels, sectorMap->windowBitmap.rect);
    if (r.isEmpty())
        return;
    const TileRange range = sectorMap->getTileRange(PixelRect {double(r.x), double(r.y), double(r.width), double(r.height)});
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            RenderTile& tile = *sectorMap->tileAt(column, row);
            queueTileBlit(tile, IntRect {r.x - tile.origin.x, r.y - tile.origin.y, r.width, r.height});
        }
}

void CWindowRenderer::queueTileBlit(RenderTile& tile, const IntRect& part)
{
    const bool listed = tile.blitParts.count > 0;
    if (tile.addBlitPart(part) && !listed)
        blitList.append(&tile);
}

void CWindowRenderer::dropBlits()
{
    for (RenderTile* tile : blitList)
        tile->blitParts.count = 0;
    blitList.count = 0;
}

void CWindowRenderer::blitTiles()
{
    if (!window || blitList.count == 0) {
        dropBlits();
        return;
    }
    platform::WindowSurface& surface = window->surface();
    const uint64_t generation = surface.directGeneration();
    bool writable = false;
    for (RenderTile* tile : blitList) {
        for (const IntRect& part : tile->blitParts) {
            const IntRect pixels {part.x + tile->origin.x, part.y + tile->origin.y, part.width, part.height};
            if (generation == 0) {
                tile->blit.drawToContext(&surface, pixels);
                continue;
            }
            const IntRect shown = tile->blit.blitPixels(pixels);
            if (shown.isEmpty())
                continue;
            // Pixels the surface does not hold yet (a new surface or size,
            // a tile not shown since): the whole tile goes in once.
            if (tile->surfaceGeneration != generation) {
                if (!writable) {
                    surface.beginDirectWrites();
                    writable = true;
                }
                tile->blit.writeToSurface(surface, tile->blit.bounds());
                tile->surfaceGeneration = generation;
            }
            surface.showWritten(shown.x, shown.y, shown.width, shown.height);
        }
        tile->blitParts.count = 0;
    }
    blitList.count = 0;
    surface.flush();
}

int32_t CWindowRenderer::paintThreadCount(int32_t workers, int64_t work)
{
    const int64_t byWork = int64_t(std::round(double(work) / 600000.0));
    return int32_t(std::min<int64_t>(workers, byWork));
}

ErrorChain* CWindowRenderer::renderPendingTiles()
{
    CSectorMap& map = *sectorMap;
    const int32_t workers = renderWorkerCount(processors);
    // Images that take the pass's time leave its tiles to the next paint,
    // and a pass that prepared images takes no tile it has no room for.
    passBegun = false;
    if (CWindowSharedData* shared = sharedData.resolve()) {
        if (!shared->prepareImages(workers, passDeadline))
            return nullptr;
        passBegun = shared->layersTakenInCall > 0;
    }
    if (passDeadline > 0.0 && passBegun && !passTileFits(platform::monotonicSeconds()))
        return nullptr;
    passLongestTile = 0.0;
    map.workEstimate += kViewDrawWork * map.queuedViews;
    const int32_t threads = paintThreadCount(workers, map.workEstimate);
    // A picture drawn over several paints counts the most threads any of
    // its paints used.
    if (!pictureHeld)
        lastPaintThreads = 0;
    tilesTakenInPass = 0;
    if (threads <= 0) {
        while (renderNextTile()) {
        }
        endPass();
        return nullptr;
    }
    CWorkerThreadPool pool;
    for (int32_t i = 0; i < threads; ++i)
        if (ErrorChain* e = pool.addThread(new CWindowRendererThread(this))) {
            pool.releaseWorkers();
            // The tiles left are still drawn, so no tile keeps a stale picture.
            while (renderNextTile()) {
            }
            endPass();
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    lastPaintThreads = std::max(lastPaintThreads, pool.threadCount());
    for (int32_t i = 0; i < pool.threadCount(); ++i)
        pool.threadAt(i)->startJob();
    while (renderNextTile()) {
    }
    ErrorChain* e = pool.waitForWorkers(true);
    pool.releaseWorkers();
    endPass();
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRendererThread::run()
{
    while (renderer->renderNextTile()) {
    }
    return nullptr;
}

bool CWindowRenderer::passTileFits(double now) const
{
    return now < passDeadline && now + tileSeconds < passLimit;
}

void CWindowRenderer::endPass()
{
    tilesRendered += tilesTakenInPass;
    if (passLongestTile > 0.0)
        tileSeconds = passLongestTile;
}

bool CWindowRenderer::renderNextTile()
{
    CSectorMap& map = *sectorMap;
    map.queueLock.lock();
    // Every pass does some work, so that a picture is whole at last.
    const bool passOver = passDeadline > 0.0 && passBegun && !passTileFits(platform::monotonicSeconds());
    if (map.renderQueue.count == 0 || passOver) {
        map.queueLock.unlock();
        return false;
    }
    passBegun = true;
    ++tilesTakenInPass;
    RenderTile* tile = map.renderQueue[--map.renderQueue.count];
    const bool more = map.renderQueue.count > 0;
    map.queueLock.unlock();
    const double start = passDeadline > 0.0 ? platform::monotonicSeconds() : 0.0;
    renderTile(*tile);
    if (passDeadline > 0.0) {
        const double took = platform::monotonicSeconds() - start;
        map.queueLock.lock();
        passLongestTile = std::max(passLongestTile, took);
        map.queueLock.unlock();
    }
    return more;
}

namespace {

// The view's rectangle in the tile (tile-relative, not cut to the tile).
IntRect ownRectInTile(CView& view, const RenderTile& tile)
{
    if (view.updateRegions.count > 0) {
        const IntRect& c = view.updateRegions[0]->clippedRect;
        return IntRect {c.x - tile.origin.x, c.y - tile.origin.y, c.width, c.height};
    }
    const PixelRect r = view.tileRect();
    return IntRect {int32_t(r.x) - tile.origin.x, int32_t(r.y) - tile.origin.y, int32_t(r.width), int32_t(r.height)};
}

IntRect cachedRect(const RenderTile& tile, int32_t at)
{
    if (at < tile.cacheRects.count)
        return tile.cacheRects[at];
    return intersectRect(ownRectInTile(*static_cast<CView*>(tile.cacheViews[at]), tile), tile.area);
}

// Shown, not transparent, not thinner than a tenth of a pixel.
bool isDrawable(CView& view)
{
    if (!view.isEffectivelyShown() || view.effectiveOpacity < 0.005)
        return false;
    const ViewRect& a = view.area->areaRect;
    return a.width > 0.1 && a.height > 0.1;
}

bool meetsAny(const IntRect& rect, const CInlineArray<IntRect, 8>& rects)
{
    for (const IntRect& r : rects)
        if (!intersectRect(rect, r).isEmpty())
            return true;
    return false;
}

} // namespace

void CWindowRenderer::prepareTile(RenderTile& tile)
{
    const int64_t work = sectorMap->workEstimate;
    tile.beginPlan();
    if (listTileViews(tile))
        return;
    tile.dropCache();
    sectorMap->workEstimate = work;
    listTileViews(tile);
}

bool CWindowRenderer::listTileViews(RenderTile& tile)
{
    tile.planClip();
    tile.renderList.count = 0;
    tile.drawRects.count = 0;
    tile.joinsCache.count = 0;
    tile.frameRects.count = 0;
    // The cached views come back with the cache: they are neither listed
    // nor evaluated. They were cached in this order, so a cursor finds them
    // without a search.
    const bool cached = tile.cacheViews.count > 0;
    int32_t cachedNext = 0;
    for (auto* layer = tile.layers.first(); layer; layer = tile.layers.next(layer)) {
        for (CTiledView* tiled : layer->value) {
            auto* view = static_cast<CView*>(tiled);
            // A cached view drawn again into the changed parts of a stale
            // cache; anything about it that is not as when it was cached
            // (hidden, moved, not ready) and the tile is drawn whole.
            int32_t mended = -1;
            if (cached) {
                int32_t at = -1;
                if (cachedNext < tile.cacheViews.count && tile.cacheViews[cachedNext] == tiled)
                    at = cachedNext++;
                else if (!view->isDynamic)
                    at = tile.cachedIndex(view);
                if (at >= 0) {
                    // Under a view of this frame the cache holds what lies
                    // below that view, not this one over it.
                    if (tile.frameRects.count > 0 && meetsAny(cachedRect(tile, at), tile.frameRects))
                        return false;
                    if (!tile.cacheStale)
                        continue;
                    mended = at;
                }
            }
            if (!isDrawable(*view)) {
                if (mended >= 0)
                    return false;
                continue;
            }
            const IntRect own = intersectRect(ownRectInTile(*view, tile), tile.area);
            if (mended >= 0 && own != cachedRect(tile, mended))
                return false;
            if (intersectRect(own, tile.clip).isEmpty())
                continue;
            // Drawn whole, the tile makes its cache anew.
            const bool joins = mended >= 0 ||
                (!cached && !view->isDynamic && !tile.isFrameView(view) && !meetsAny(own, tile.frameRects));
            bool listed = false;
            for (const IntRect& part : tile.clipParts) {
                const IntRect drawRect = intersectRect(own, part);
                if (drawRect.isEmpty())
                    continue;
                if (!listed) {
                    if (view->repaintMarker < planCounter) {
                        view->repaintMarker = -1;
                        view->prepareForFrame();
                        view->repaintMarker = planCounter;
                    }
                    if (!view->contentReady) {
                        if (mended >= 0)
                            return false;
                        break;
                    }
                    listed = true;
                }
                sectorMap->workEstimate += int64_t(drawRect.width) * drawRect.height;
                tile.renderList.append(view);
                tile.drawRects.append(drawRect);
                tile.joinsCache.append(joins);
            }
            if (listed && !joins)
                tile.frameRects.append(own);
        }
    }
    return true;
}

void CWindowRenderer::renderTile(RenderTile& tile)
{
    if (tile.blit.width != sectorMap->tileWidth || tile.blit.height != sectorMap->tileHeight) {
        tile.surfaceGeneration = 0;
        if (ErrorChain* e = tile.blit.setSize(sectorMap->tileWidth, sectorMap->tileHeight, true)) {
            // A tile that cannot have its bitmap keeps its old picture.
            logAndFree(e);
            // The changed parts are forgotten: a cache stale in them goes.
            if (tile.cacheStale)
                tile.dropCache();
            tile.clearDirty();
            return;
        }
    }
    tile.target = &tile.blit;
    const IntRect clip = tile.clip;
    const bool cacheValid = tile.cacheViews.count > 0;
    // A stale cache is mended in the changed parts: they are drawn from
    // clear, as a tile drawn whole is, and then go back into the cache.
    const bool mending = cacheValid && tile.cacheStale;
    if (mending) {
        for (const IntRect& part : tile.clipParts)
            tile.blit.clearRect(part);
    } else if (cacheValid) {
        for (const IntRect& part : tile.clipParts)
            tile.blit.copyRect(tile.cache, part);
    } else {
        // Drawn whole from a clear tile, as a new window is: where no view
        // draws a background (a transparent text over a plain view), the
        // last frame's pixels would stay under the new ones and go into
        // the cache made below.
        tile.blit.clearRect(clip);
    }
    // A cache that cannot have its bitmap is dropped.
    auto snapshot = [&tile]() {
        if (tile.cache.width != tile.blit.width || tile.cache.height != tile.blit.height)
            if (ErrorChain* e = tile.cache.setSize(tile.blit.width, tile.blit.height, false)) {
                logAndFree(e);
                tile.dropCache();
                return;
            }
        tile.cache.copyFrom(tile.blit);
    };
    // Where nothing was drawn yet over the restored parts, a view finds the
    // cache's pixels below it (drawn rectangles are few per tile; past a
    // handful a view no longer looks).
    const bool cacheSized = tile.cache.width == tile.blit.width && tile.cache.height == tile.blit.height;
    const bool underIsCache = cacheValid && !mending && cacheSized;
    constexpr int32_t kDrawnChecked = 16;
    IntRect drawnRects[kDrawnChecked];
    int32_t drawn = 0;
    auto underPixels = [&](const IntRect& rect) -> const CLinearBitmap* {
        if (!underIsCache || drawn > kDrawnChecked)
            return nullptr;
        for (int32_t j = 0; j < drawn; ++j)
            if (!intersectRect(drawnRects[j], rect).isEmpty())
                return nullptr;
        return &tile.cache;
    };
    auto draw = [&](int32_t i) {
        tile.clip = tile.drawRects[i];
        tile.underPixels = underPixels(tile.clip);
        static_cast<CView*>(tile.renderList[i])->renderView(tile);
        tile.underPixels = nullptr;
        if (drawn < kDrawnChecked)
            drawnRects[drawn] = tile.clip;
        ++drawn;
    };
    if (mending) {
        // The cached views first (they meet no view drawn every frame
        // before them), the mended parts into the cache, then the rest.
        for (int32_t i = 0; i < tile.renderList.count; ++i)
            if (tile.joinsCache[i])
                draw(i);
        if (cacheSized) {
            for (const IntRect& part : tile.clipParts)
                tile.cache.copyRect(tile.blit, part);
            tile.cacheStale = false;
        } else {
            tile.dropCache();
        }
        for (int32_t i = 0; i < tile.renderList.count; ++i)
            if (!tile.joinsCache[i])
                draw(i);
    } else if (cacheValid) {
        for (int32_t i = 0; i < tile.renderList.count; ++i)
            draw(i);
    } else {
        // Drawn whole, the tile makes its cache: first the views that join
        // it (none meets an earlier view drawn every frame, so the pixels
        // are the same as in the tile's order), a copy of the tile, then
        // the views drawn every frame.
        for (int32_t i = 0; i < tile.renderList.count; ++i)
            if (tile.joinsCache[i]) {
                draw(i);
                tile.cacheViews.append(tile.renderList[i]);
                tile.cacheRects.append(tile.drawRects[i]);
            }
        if (tile.cacheViews.count > 0)
            snapshot();
        for (int32_t i = 0; i < tile.renderList.count; ++i)
            if (!tile.joinsCache[i])
                draw(i);
    }
    tile.clip = clip;
    tile.clearDirty();
    // What this frame redrew goes into the surface while it is still in
    // this thread's cache; the blit then only shows it. A surface that does
    // not hold the tile yet (new, or of a new size) takes it whole, here
    // rather than in the blit: its first writes touch new pages, which
    // costs a large window tens of milliseconds on one thread.
    if (directSurface && tile.surfaceGeneration != directGeneration) {
        tile.blit.writeToSurface(*directSurface, tile.blit.bounds());
        tile.surfaceGeneration = directGeneration;
    } else if (directSurface) {
        if (tile.clipFromCache)
            for (const IntRect& part : tile.clipParts)
                tile.blit.writeToSurface(*directSurface, part);
        else
            tile.blit.writeToSurface(*directSurface, clip);
    }
}

} // namespace dax
