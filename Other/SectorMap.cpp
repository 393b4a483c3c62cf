#include "Other/SectorMap.h"

#include "Core/System/ErrorChain.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace dax {

void PixelRect::unite(const PixelRect& other)
{
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    const double l = std::min(x, other.x), t = std::min(y, other.y);
    const double r = std::max(x + width, other.x + other.width);
    const double b = std::max(y + height, other.y + other.height);
    *this = PixelRect {l, t, r - l, b - t};
}

void RenderTile::addDirty(const PixelRect& rect)
{
    if (rect.isEmpty())
        return;
    dirty.unite(rect);
    for (const PixelRect& part : dirtyParts) {
        const bool inside = rect.x >= part.x && rect.y >= part.y && rect.x + rect.width <= part.x + part.width &&
            rect.y + rect.height <= part.y + part.height;
        if (inside)
            return;
    }
    if (dirtyParts.count == kDirtyParts) {
        // Too many apart: the union holds them all.
        dirtyParts.count = 1;
        dirtyParts[0] = dirty;
        return;
    }
    dirtyParts.append(rect);
}

void RenderTile::clearDirty()
{
    dirty = {};
    dirtyParts.count = 0;
}

namespace {

// Adds r to parts, merged with every part it overlaps (repeatedly, since a
// merged part may reach others), so that no two parts share a pixel.
void addClipPart(CInlineArray<IntRect, RenderTile::kDirtyParts>& parts, IntRect r)
{
    if (r.isEmpty())
        return;
    for (int32_t i = 0; i < parts.count;) {
        if (intersectRect(parts[i], r).isEmpty()) {
            ++i;
            continue;
        }
        r = boundingRect(parts[i], r);
        parts.removeAt(i);
        i = 0;
    }
    parts.append(r);
}

// What drawing a part costs besides its pixels, in pixels: each of its rows
// is a copy from the cache, a blend per view and a copy to the window, each
// with a start-up of its own, and the part a call per view over it.
constexpr int64_t kPartRowPixels = 32;
constexpr int64_t kPartPixels = 256;

int64_t partCost(const IntRect& r)
{
    return int64_t(r.width) * r.height + kPartRowPixels * r.height + kPartPixels;
}

// Joins parts whose bounding rectangle (with every other part it then
// meets) costs no more to draw than they do apart: changes side by side,
// such as a meter's stripes that change along the same lamps, are drawn in
// long rows instead of many short ones. Parts far apart stay apart, and no
// two parts come to share a pixel.
void joinCheapParts(CInlineArray<IntRect, RenderTile::kDirtyParts>& parts)
{
    static_assert(RenderTile::kDirtyParts <= 32);
    bool joined = true;
    while (joined) {
        joined = false;
        for (int32_t i = 0; i < parts.count && !joined; ++i)
            for (int32_t j = i + 1; j < parts.count && !joined; ++j) {
                IntRect box = boundingRect(parts[i], parts[j]);
                int64_t apart = partCost(parts[i]) + partCost(parts[j]);
                // The parts the box takes in with them; bits of at most
                // kDirtyParts entries.
                uint32_t taken = (1u << i) | (1u << j);
                for (bool grew = true; grew;) {
                    grew = false;
                    for (int32_t k = 0; k < parts.count; ++k)
                        if (!(taken & (1u << k)) && !intersectRect(parts[k], box).isEmpty()) {
                            taken |= 1u << k;
                            apart += partCost(parts[k]);
                            box = boundingRect(box, parts[k]);
                            grew = true;
                        }
                }
                if (partCost(box) > apart)
                    continue;
                // In place of the first part taken, the others dropped.
                const int32_t first = std::countr_zero(taken);
                parts[first] = box;
                for (int32_t k = parts.count - 1; k > first; --k)
                    if (taken & (1u << k))
                        parts.removeAt(k);
                joined = true;
            }
    }
}

} // namespace

void RenderTile::planClip()
{
    clipParts.count = 0;
    clipFromCache = cacheViews.count > 0;
    if (!clipFromCache) {
        clip = area;
        if (!area.isEmpty())
            clipParts.append(area);
        return;
    }
    for (const PixelRect& d : dirtyParts) {
        addClipPart(clipParts,
            intersectRect(
                enclosingRect(d.x - origin.x, d.y - origin.y, d.x + d.width - origin.x, d.y + d.height - origin.y),
                area));
    }
    joinCheapParts(clipParts);
    clip = IntRect {0, 0, 0, 0};
    for (int32_t i = 0; i < clipParts.count; ++i)
        clip = i == 0 ? clipParts[0] : boundingRect(clip, clipParts[i]);
}

bool RenderTile::addBlitPart(const IntRect& part)
{
    const IntRect r = intersectRect(part, area);
    if (r.isEmpty())
        return false;
    auto holds = [](const IntRect& outer, const IntRect& inner) {
        return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
            inner.bottom() <= outer.bottom();
    };
    for (const IntRect& kept : blitParts)
        if (holds(kept, r))
            return true;
    for (int32_t i = 0; i < blitParts.count;)
        if (holds(r, blitParts[i]))
            blitParts.removeAt(i);
        else
            ++i;
    if (blitParts.count == kDirtyParts) {
        // Too many apart: their union.
        IntRect u = r;
        for (const IntRect& kept : blitParts)
            u = boundingRect(u, kept);
        blitParts.count = 1;
        blitParts[0] = u;
        return true;
    }
    blitParts.append(r);
    return true;
}

int32_t RenderTile::cachedIndex(const CTiledView* view) const
{
    for (int32_t i = 0; i < cacheViews.count; ++i)
        if (cacheViews[i] == view)
            return i;
    return -1;
}

namespace {

bool listHolds(const TiledViewList& list, const CTiledView* view)
{
    for (const CTiledView* v : list)
        if (v == view)
            return true;
    return false;
}

void removeFromList(TiledViewList& list, const CTiledView* view)
{
    for (int32_t i = 0; i < list.count;)
        if (list[i] == view)
            list.removeAt(i);
        else
            ++i;
}

} // namespace

bool RenderTile::isFrameView(const CTiledView* view) const
{
    return frameViews.count > 0 && listHolds(frameViews, view);
}

void RenderTile::cachedViewChanged(CTiledView* view)
{
    if (listHolds(mendedLast, view)) {
        if (!listHolds(frameViews, view)) {
            frameViews.append(view);
            frameIdlePlans.append(0);
        }
        removeFromList(mendedLast, view);
        dropCache();
        return;
    }
    cacheStale = true;
    if (!listHolds(staleBy, view))
        staleBy.append(view);
}

void RenderTile::frameViewChanged(CTiledView* view)
{
    if (!listHolds(frameAsked, view))
        frameAsked.append(view);
}

void RenderTile::clearFrameViews()
{
    frameViews.count = 0;
    frameIdlePlans.count = 0;
    frameAsked.count = 0;
}

void RenderTile::beginPlan()
{
    mendedLast.count = 0;
    for (CTiledView* v : staleBy)
        mendedLast.append(v);
    staleBy.count = 0;
    bool returned = false;
    for (int32_t i = frameViews.count - 1; i >= 0; --i) {
        if (listHolds(frameAsked, frameViews[i])) {
            frameIdlePlans[i] = 0;
        } else if (++frameIdlePlans[i] >= kFrameViewIdlePlans) {
            frameViews.removeAt(i);
            frameIdlePlans.removeAt(i);
            returned = true;
        }
    }
    frameAsked.count = 0;
    // Drawn whole, the tile takes the view back into its cache.
    if (returned)
        dropCache();
}

void RenderTile::forgetView(const CTiledView* view)
{
    for (int32_t i = 0; i < frameViews.count;)
        if (frameViews[i] == view) {
            frameViews.removeAt(i);
            frameIdlePlans.removeAt(i);
        } else {
            ++i;
        }
    removeFromList(frameAsked, view);
    removeFromList(mendedLast, view);
    removeFromList(staleBy, view);
}

bool RenderTile::removeFromLayer(int32_t z, const CTiledView* view)
{
    auto* layer = layers.find(z);
    if (!layer)
        return false;
    for (int32_t i = 0; i < layer->value.count; ++i) {
        if (layer->value[i] == view) {
            layer->value.removeAt(i);
            return true;
        }
    }
    return false;
}

namespace {

// The view's path from the root: its child position at every level, the
// root's first, in at most 64 levels (deeper ones compare as equal).
int32_t treePath(const CTiledView* view, int32_t (&path)[64])
{
    int32_t depth = 0;
    for (const CTiledView* v = view; v && v->tileParent(); v = v->tileParent()) {
        const CTiledView* parent = v->tileParent();
        int32_t index = 0;
        while (index < parent->tileChildCount() && parent->tileChild(index) != v)
            ++index;
        if (depth < 64)
            path[depth++] = index;
    }
    std::reverse(path, path + depth);
    return depth;
}

// Whether a comes before b in the order the tiles register views: a parent
// before its children, siblings in their order.
bool precedesInTree(const CTiledView* a, const CTiledView* b)
{
    int32_t pathA[64], pathB[64];
    const int32_t depthA = treePath(a, pathA), depthB = treePath(b, pathB);
    for (int32_t i = 0; i < depthA && i < depthB; ++i)
        if (pathA[i] != pathB[i])
            return pathA[i] < pathB[i];
    return depthA < depthB;
}

} // namespace

void RenderTile::addToLayer(int32_t z, CTiledView* view, bool unique)
{
    TiledViewList& list = layers.findOrInsert(z)->value;
    if (!unique) {
        list.append(view);
        return;
    }
    for (const CTiledView* v : list)
        if (v == view)
            return;
    // A view that comes back (shown again, or moved into the tile) takes the
    // place a fresh registration gives it, so it draws under the siblings
    // that follow it in the tree, as it did before.
    int32_t at = 0;
    while (at < list.count && precedesInTree(list[at], view))
        ++at;
    list.append(view);
    for (int32_t i = list.count - 1; i > at; --i)
        list[i] = list[i - 1];
    list[at] = view;
}

int32_t scaleStep(double scale)
{
    const int32_t s = rasterRound(scale * 100.0);
    if (s % 100 == 0)
        return std::max(s / 100, 1);
    if (s % 10 == 0)
        return s / 10;
    return std::max(s, 1);
}

namespace {

int32_t roundUpTo(int32_t v, int32_t step)
{
    return (v + step - 1) / step * step;
}

int32_t clampIndex(int32_t v, int32_t count)
{
    return std::clamp(v, 0, count - 1);
}

// A coordinate as a 32-bit integer for the tile arithmetic; the window is far
// smaller than the range, so only a wild rectangle is cut.
int32_t toTileInt(double v)
{
    return int32_t(std::clamp(v, -1.0e9, 1.0e9));
}

} // namespace

CSectorMap::CSectorMap() = default;

CSectorMap::~CSectorMap()
{
    destroyTiles();
    windowBitmap.releaseImage();
}

void CSectorMap::destroyTiles()
{
    for (RenderTile* tile : tiles)
        delete tile;
    tiles.count = 0;
    for (RenderTile* tile : spareTiles)
        delete tile;
    spareTiles.count = 0;
}

void CSectorMap::forgetViews(RenderTile& tile)
{
    tile.dropCache();
    tile.clearFrameViews();
    tile.mendedLast.count = 0;
    tile.layers.clear();
}

TileRange CSectorMap::getTileRange(const PixelRect& rect) const
{
    TileRange range;
    if (rect.isEmpty() || columns <= 0 || rows <= 0)
        return range;
    range.firstColumn = clampIndex(toTileInt(std::floor(rect.x)) / tileWidth, columns);
    range.lastColumn = clampIndex((toTileInt(std::ceil(rect.x + rect.width)) - 1) / tileWidth, columns);
    range.firstRow = clampIndex(toTileInt(std::floor(rect.y)) / tileHeight, rows);
    range.lastRow = clampIndex((toTileInt(std::ceil(rect.y + rect.height)) - 1) / tileHeight, rows);
    return range;
}

void CSectorMap::resize(CTiledView* root, double width, double height, double newScale)
{
    scale = newScale;
    const int32_t step = scaleStep(newScale);
    int32_t tw = 240, th = 144;
    if (height > width)
        std::swap(tw, th);
    tw = roundUpTo(tw, step);
    th = roundUpTo(th, step);
    const int32_t W = rasterRound(width), H = rasterRound(height);
    const int32_t newColumns = W > 0 ? (W + tw - 1) / tw : 0;
    const int32_t newRows = H > 0 ? (H + th - 1) / th : 0;

    windowBitmap.scale = newScale;
    windowBitmap.step = step;
    windowBitmap.rect = IntRect {0, 0, roundUpTo(std::max(W, 0), step), roundUpTo(std::max(H, 0), step)};

    if (tw == tileWidth && th == tileHeight && newColumns == columns && newRows == rows && columns > 0 && rows > 0) {
        // Same grid: only the edge tiles change.
        const int32_t lastWidth = W - tw * (columns - 1);
        const int32_t lastHeight = H - th * (rows - 1);
        auto touch = [&](RenderTile& tile) {
            tile.dropCache();
            if (tile.area.width > 0 && tile.area.height > 0)
                dirtyRect.unite(PixelRect {double(tile.origin.x), double(tile.origin.y), double(tile.area.width),
                    double(tile.area.height)});
            markTileDirty(tile);
        };
        if (tileAt(columns - 1, 0)->area.width != lastWidth)
            for (int32_t r = 0; r < rows; ++r) {
                RenderTile& tile = *tileAt(columns - 1, r);
                tile.area.width = lastWidth;
                touch(tile);
            }
        if (tileAt(0, rows - 1)->area.height != lastHeight)
            for (int32_t c = 0; c < columns; ++c) {
                RenderTile& tile = *tileAt(c, rows - 1);
                tile.area.height = lastHeight;
                touch(tile);
            }
        for (RenderTile* tile : tiles) {
            tile->blit.scale = newScale;
            tile->blit.step = step;
        }
        return;
    }

    // Keep the old tiles by their place when only the counts changed.
    CInlineArray<RenderTile*, 8> old;
    const int32_t oldColumns = columns, oldRows = rows;
    if (tw != tileWidth || th != tileHeight) {
        destroyTiles();
    } else {
        old = std::move(tiles);
    }
    tileWidth = tw;
    tileHeight = th;
    columns = newColumns;
    rows = newRows;
    dirtyRect = PixelRect {0.0, 0.0, width, height};
    dirtyTiles.clear();
    tiles.resize(columns * rows);
    tiles.count = columns * rows;

    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            RenderTile* tile = nullptr;
            if (c < oldColumns && r < oldRows && old.count) {
                tile = old[c + r * oldColumns];
                old[c + r * oldColumns] = nullptr;
            }
            if (!tile && spareTiles.count > 0)
                tile = spareTiles[--spareTiles.count];
            // A new tile gets its bitmap from the thread that first draws
            // it: made and cleared here, the bitmaps of a large window held
            // the host's thread tens of milliseconds in first writes.
            if (!tile)
                tile = new RenderTile;
            tiles[c + r * columns] = tile;
            tile->column = c;
            tile->row = r;
            tile->area = IntRect {0, 0, c == columns - 1 ? W - c * tw : tw, r == rows - 1 ? H - r * th : th};
            tile->origin = IntRect {c * tw, r * th, tw, th};
            tile->blit.scale = newScale;
            tile->blit.step = step;
            tile->blit.rect = IntRect {c * tw, r * th, tw, th};
            forgetViews(*tile);
            if (root)
                registerView(*tile, root);
            markTileDirty(*tile);
        }
    }
    for (RenderTile* tile : old) {
        if (!tile)
            continue;
        if (spareTiles.count >= kSpareTiles) {
            delete tile;
            continue;
        }
        // A spare tile keeps its bitmaps and no view: views may go while it
        // waits.
        forgetViews(*tile);
        tile->renderList.count = 0;
        spareTiles.append(tile);
    }
}

void CSectorMap::registerView(RenderTile& tile, CTiledView* view)
{
    const PixelRect rect = view->tileRect();
    if (view->isTileVisible() && !rect.isEmpty() && getTileRange(rect).has(tile.column, tile.row))
        tile.addToLayer(view->tileZIndex(), view, false);
    const int32_t n = view->tileChildCount();
    for (int32_t i = 0; i < n; ++i)
        if (CTiledView* child = view->tileChild(i))
            registerView(tile, child);
}

void CSectorMap::invalidateRect(const PixelRect& rect, const CTiledView* view)
{
    dirtyRect.unite(rect);
    const TileRange range = getTileRange(rect);
    for (int32_t r = range.firstRow; r <= range.lastRow; ++r) {
        for (int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
            RenderTile& tile = *tileAt(c, r);
            // The cache is mended where the view changed, not thrown away:
            // a small change costs in proportion to its size.
            if (view && !view->isTileDynamic()) {
                if (tile.isCached(view))
                    tile.cachedViewChanged(const_cast<CTiledView*>(view));
                else if (tile.isFrameView(view))
                    tile.frameViewChanged(const_cast<CTiledView*>(view));
            }
            tile.addDirty(rect);
            markTileDirty(tile);
        }
    }
}

void CSectorMap::updateViewArea(CTiledView* view, const PixelRect& oldRect, const PixelRect& newRect)
{
    dirtyRect.unite(oldRect);
    dirtyRect.unite(newRect);
    const TileRange before = getTileRange(oldRect), after = getTileRange(newRect);
    const int32_t z = view->tileZIndex();
    for (int32_t r = after.firstRow; r <= after.lastRow; ++r) {
        for (int32_t c = after.firstColumn; c <= after.lastColumn; ++c) {
            if (before.has(c, r))
                continue;
            RenderTile& tile = *tileAt(c, r);
            tile.addDirty(newRect);
            tile.addToLayer(z, view, true);
            markTileDirty(tile);
        }
    }
    for (int32_t r = before.firstRow; r <= before.lastRow; ++r) {
        for (int32_t c = before.firstColumn; c <= before.lastColumn; ++c) {
            RenderTile& tile = *tileAt(c, r);
            tile.addDirty(oldRect);
            markTileDirty(tile);
            if (after.has(c, r) || !tile.layers.find(z))
                continue;
            if (!view->isTileDynamic() && tile.isCached(view))
                tile.dropCache();
            tile.removeFromLayer(z, view);
            tile.forgetView(view);
        }
    }
}

void CSectorMap::invalidateViewRect(const CTiledView* view, const PixelRect& rect)
{
    dirtyRect.unite(rect);
    // Every tile that holds the view loses it, in whatever layer it stands:
    // its z-index may have changed since it was registered, and a tile that
    // kept it would draw a destroyed view.
    for (RenderTile* tile : tiles) {
        bool held = false;
        for (auto* layer = tile->layers.first(); layer; layer = tile->layers.next(layer))
            held = tile->removeFromLayer(layer->key, view) || held;
        if (!held)
            continue;
        tile->forgetView(view);
        if (!view->isTileDynamic() && tile->isCached(view))
            tile->dropCache();
        else
            tile->addDirty(rect);
        markTileDirty(*tile);
    }
}

void CSectorMap::markViewTilesDirty(const PixelRect& rect, const CTiledView* view)
{
    const TileRange range = getTileRange(rect);
    for (int32_t r = range.firstRow; r <= range.lastRow; ++r) {
        for (int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
            RenderTile& tile = *tileAt(c, r);
            if (tile.isCached(view))
                tile.dropCache();
            markTileDirty(tile);
        }
    }
}

bool CSectorMap::isViewCached(const RenderTile& tile, const CTiledView* view) const
{
    return !view->isTileDynamic() && tile.isCached(view);
}

CTiledView* CSectorMap::findHintViewAt(bool hintOnly, bool skipClickThrough, double x, double y) const
{
    if (tileWidth <= 0 || tileHeight <= 0)
        return nullptr;
    const int32_t column = rasterRound(x) / tileWidth, row = rasterRound(y) / tileHeight;
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return nullptr;
    const RenderTile& tile = *tileAt(column, row);
    // Layers from the highest z-index down; the tree walks upwards, so the
    // layers are gathered first.
    CInlineArray<const TiledViewList*, 16> order;
    for (auto* layer = tile.layers.first(); layer; layer = tile.layers.next(layer))
        order.append(&layer->value);
    for (int32_t li = order.count - 1; li >= 0; --li) {
        const TiledViewList& list = *order[li];
        for (int32_t i = list.count - 1; i >= 0; --i) {
            CTiledView* view = list[i];
            if (!view->isTileVisible() || view->tileOpacity() == 0.0)
                continue;
            if (view->isTileDecorative() && !(hintOnly && view->hasTileHint()))
                continue;
            if (skipClickThrough && view->isTileClickThrough())
                continue;
            if (!view->tileRect().contains(x, y))
                continue;
            if (!hintOnly)
                return view;
            for (CTiledView* v = view; v; v = v->tileParent())
                if (v->hasTileHint())
                    return v;
        }
    }
    return nullptr;
}

} // namespace dax
