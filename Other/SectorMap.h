#pragma once
// CSectorMap: the render tile grid of one window. The window is cut into
// tiles (RenderTile), each with its own blit bitmap and its
// views sorted into layers by z-index, so that tiles can be drawn apart (on
// several threads) and only the tiles a change touched are drawn again. The
// map also gathers what changed since the last frame: a dirty rectangle for
// the window, one per tile, and the ordered set of dirty tiles.
//
// The grid sits below the views: it reads a view through CTiledView, which
// the view class implements.
//
// Ownership: the root view owns the map; the map owns its tiles and their
// bitmaps, the spare ones too (a new tile has none until the thread that
// first draws it makes it); the views in the layers are not owned (a view
// leaves through invalidateViewRect or updateViewArea before it is
// destroyed). Threads:
// every operation on the main thread, with the render threads stopped; while
// a frame is drawn each tile belongs to the one thread that took it from the
// render queue (queueLock guards the queue).
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"
#include "Other/LinearBitmapDC.h"
#include "Platform/SpinLock.h"

namespace dax {

// A rectangle in window pixels; empty when a side is below 1e-5.
struct PixelRect {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;

    bool isEmpty() const { return width < 1e-5 || height < 1e-5; }
    // Becomes the smallest rectangle holding both (an empty one is replaced;
    // an empty other changes nothing).
    void unite(const PixelRect& other);
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// What the grid reads of a view.
class CTiledView {
public:
    virtual ~CTiledView() = default;
    // The view's clip rectangle in window pixels.
    virtual PixelRect tileRect() const = 0;
    virtual bool isTileVisible() const = 0; // the area is effectively visible
    virtual int32_t tileZIndex() const = 0;
    virtual bool isTileDynamic() const = 0;
    virtual bool isTileDecorative() const = 0;
    virtual bool isTileClickThrough() const = 0;
    virtual double tileOpacity() const = 0;
    virtual bool hasTileHint() const = 0; // the "hint" attribute is not empty
    virtual CTiledView* tileParent() const = 0;
    // The children that are views with their parent set, in child order.
    virtual int32_t tileChildCount() const = 0;
    virtual CTiledView* tileChild(int32_t index) const = 0;
    // Draws the view into the tile (the tile's clip is set).
    virtual void renderIntoTile(struct RenderTile& tile) = 0;
};

using TiledViewList = CInlineArray<CTiledView*, 8>;

struct RenderTile : CDaxMemAllocator {
    int32_t column = 0, row = 0;
    IntRect area;   // the part inside the window, x and y 0
    IntRect origin; // window pixels: column x tile width, row x tile height, tile size
    IntRect clip;   // relative to the tile: redrawn in this frame
    CLinearBitmapDC blit;
    CLinearBitmap* target = nullptr;
    // Set while a view is composed when target holds, within clip, exactly
    // this bitmap's pixels (the background just restored, nothing drawn
    // over it yet): a translucent view may draw on target and fade it
    // towards these, with no copy of what lies below.
    const CLinearBitmap* underPixels = nullptr;
    CIntKeyMap<TiledViewList> layers;
    // The background cache: the tile with its still views drawn, except
    // those that meet an earlier view drawn every frame (a dynamic view, or
    // a still one that met such a view). A still view that meets none of
    // them gives the same pixels drawn before them or after, so it comes
    // back with the cache. cacheViews: the views it holds, in the tile's
    // order; empty: no cache. cacheRects: their rectangles when cached
    // (tile-relative, within the tile; a cached view that changes drops
    // the cache).
    CLinearBitmap cache;
    TiledViewList cacheViews;
    CInlineArray<IntRect, 8> cacheRects;
    // A cached view asked to be drawn again, in place: the next frame draws
    // the cached views anew within the changed parts only and puts those
    // parts back into the cache, the rest of the cache staying as it is.
    // staleBy: the cached views that asked since the tile was planned;
    // mendedLast: those the last planned frame mended.
    bool cacheStale = false;
    TiledViewList staleBy;
    TiledViewList mendedLast;
    // Still views that asked again the next time the tile was drawn (a
    // meter, an animation): they stay out of the cache and are drawn over
    // it wherever the tile changes, as a dynamic view is, so that their
    // changes no longer draw what lies below them again. One that stops
    // asking goes back into the cache after kFrameViewIdlePlans plans of
    // the tile without a request of its own (a whole-window repaint in two
    // frames running must not leave every view drawn every frame for good).
    // frameIdlePlans: per frame view, the plans in a row it did not ask in;
    // frameAsked: the frame views that asked since the tile was planned.
    static constexpr int32_t kFrameViewIdlePlans = 4;
    TiledViewList frameViews;
    CInlineArray<int32_t, 8> frameIdlePlans;
    TiledViewList frameAsked;
    // What changed since the tile was drawn (window pixels): the union, and
    // the changes apart (at most kDirtyParts; more fall back to the union),
    // so that a few small changes far apart do not redraw all between them.
    // Room for a change in each stripe of a band meter across a tile.
    static constexpr int32_t kDirtyParts = 24;
    PixelRect dirty;
    CInlineArray<PixelRect, kDirtyParts> dirtyParts;
    // The parts of clip drawn again in this frame: tile-relative, whole
    // pixels, none overlapping another (a view is drawn once in each part it
    // meets, and a translucent one drawn twice over a pixel would darken it).
    CInlineArray<IntRect, kDirtyParts> clipParts;
    // planClip took the changed parts (the tile had a background cache);
    // false: the whole tile is drawn again.
    bool clipFromCache = false;
    // What the paint shows of this tile (tile-relative, whole pixels, none
    // inside another; more than kDirtyParts fall back to their union).
    CInlineArray<IntRect, kDirtyParts> blitParts;
    TiledViewList renderList; // the views drawn in this frame, once per part they meet
    CInlineArray<IntRect, 8> drawRects; // each entry's part of the tile, tile-relative
    // Drawn whole without a cache: per entry, whether the view goes into
    // the cache made in this frame.
    CInlineArray<bool, 8> joinsCache;
    // While the frame is planned: the rectangles (tile-relative, within the
    // tile) of the views listed so far that are drawn every frame.
    CInlineArray<IntRect, 8> frameRects;
    // The colour state of the look being drawn; set per call by the view
    // that draws, so that no shared colour table is written while drawing.
    int32_t colorState = 0;
    // The window surface's generation whose pixels hold this tile's bitmap
    // (its direct writes); 0: none does.
    uint64_t surfaceGeneration = 0;
    RenderTile* next = nullptr;

    bool isCached(const CTiledView* view) const { return cachedIndex(view) >= 0; }
    // The view's place in cacheViews; -1: not cached.
    int32_t cachedIndex(const CTiledView* view) const;
    void dropCache()
    {
        cacheViews.count = 0;
        cacheRects.count = 0;
        cacheStale = false;
        staleBy.count = 0;
    }
    bool isFrameView(const CTiledView* view) const;
    // A frame view asks to be drawn again: it stays a frame view.
    void frameViewChanged(CTiledView* view);
    // No view is drawn every frame any more.
    void clearFrameViews();
    // A still view asks to be drawn again: the cache is mended where it
    // changed, or, when the last frame mended it already, the view is drawn
    // every frame from now on and the cache is made anew without it.
    void cachedViewChanged(CTiledView* view);
    // The tile is planned: the views that asked become the last mended; a
    // frame view idle for kFrameViewIdlePlans plans leaves the frame views
    // and the cache goes, to be made anew with it.
    void beginPlan();
    // view no longer stands in the tile (gone, moved out).
    void forgetView(const CTiledView* view);
    // Records a change of rect (window pixels); an empty one changes nothing.
    void addDirty(const PixelRect& rect);
    void clearDirty();
    // The frame's clip: with a background cache only the changed parts
    // (clipParts, clip their bounding box), else the whole tile.
    void planClip();
    // Adds part (tile-relative) to blitParts, cut to the tile; false when
    // nothing of it lies in the tile.
    bool addBlitPart(const IntRect& part);
    // Removes view from the layer of z (order kept); true when it was there.
    bool removeFromLayer(int32_t z, const CTiledView* view);
    // Appends view to the layer of z unless it is there already.
    void addToLayer(int32_t z, CTiledView* view, bool unique);
};

struct TileRange {
    int32_t firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;

    bool isEmpty() const { return lastColumn < firstColumn || lastRow < firstRow; }
    bool has(int32_t column, int32_t row) const {
        return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
    }
};

class CSectorMap : public CDaxMemAllocator {
public:
    CSectorMap();
    CSectorMap(const CSectorMap&) = delete;
    CSectorMap& operator=(const CSectorMap&) = delete;
    ~CSectorMap();

    // Lays the grid out for a window of width x height pixels at scale.
    void resize(CTiledView* root, double width, double height, double scale);
    TileRange getTileRange(const PixelRect& rect) const;
    void invalidateRect(const PixelRect& rect, const CTiledView* view);
    void updateViewArea(CTiledView* view, const PixelRect& oldRect, const PixelRect& newRect);
    // The view leaves the window: it is taken out of every layer of the
    // tiles of rect that holds it.
    void invalidateViewRect(const CTiledView* view, const PixelRect& rect);
    void markViewTilesDirty(const PixelRect& rect, const CTiledView* view);
    bool isViewCached(const RenderTile& tile, const CTiledView* view) const;
    CTiledView* findHintViewAt(bool hintOnly, bool skipClickThrough, double x, double y) const;

    RenderTile* tileAt(int32_t column, int32_t row) const { return tiles[column + row * columns]; }
    static uint32_t tileKey(int32_t column, int32_t row) { return uint32_t(row) * 65536u + uint32_t(column); }
    void markTileDirty(const RenderTile& tile) { dirtyTiles.findOrInsert(int32_t(tileKey(tile.column, tile.row))); }

    double scale = 1.0;
    int32_t tileWidth = 256, tileHeight = 128;
    int32_t columns = 0, rows = 0;
    bool compositeMode = false;
    CLinearBitmapDC windowBitmap;
    CInlineArray<RenderTile*, 8> tiles;
    platform::SpinLock queueLock;
    RenderTile* finishedHead = nullptr;
    RenderTile* finishedTail = nullptr;
    PixelRect dirtyRect;
    CIntSet dirtyTiles;
    CInlineArray<RenderTile*, 8> renderQueue;
    int64_t workEstimate = 0;
    int32_t queuedViews = 0;
    // Tiles a smaller grid left over, their bitmaps kept for the next larger
    // grid of the same tile size: new bitmaps cost a large window tens of
    // milliseconds in first writes to their pages. At most kSpareTiles.
    CInlineArray<RenderTile*, 8> spareTiles;
    static constexpr int32_t kSpareTiles = 128;

private:
    // Drops a tile's cache and every view it lists (its bitmaps stay).
    static void forgetViews(RenderTile& tile);
    void registerView(RenderTile& tile, CTiledView* view);
    void destroyTiles();
};

// Step grid of a scale: the scale in hundredths with trailing zeros cut
// (1 -> 1, 2 -> 2, 1.5 -> 15, 1.25 -> 125).
int32_t scaleStep(double scale);

} // namespace dax
