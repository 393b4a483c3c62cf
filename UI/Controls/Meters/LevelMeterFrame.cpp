// The level meter's frame: the steps of a frame prepared on the main thread
// (regions, shared strip layers, the groups by stripe) and drawn into the
// tiles, the runs of one strip gathered into batches of parts.
//
// Ownership: the steps, regions and prepared layers belong to the meter.
// Threads: prepareContent on the main thread; drawContent on the tile's
// thread, reading only what prepareContent made.
#include "UI/Controls/Meters/LevelMeterInternal.h"

#include "Core/System/Log.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Params/MinMax.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>
#include <iterator>

namespace dax {

namespace {

// A step's pixels (its region and the layer's bounds, made when it was
// prepared) within the part of the tile drawn: all the step may set.
IntRect pixelsInPart(const RenderTile& tile, const LevelMeterDrawItem& item)
{
    const IntRect& p = item.pixels;
    return intersectRect(IntRect {p.x - tile.origin.x, p.y - tile.origin.y, p.width, p.height}, tile.clip);
}

} // namespace

// ---------------------------------------------------------------- the frame

bool CLevelMeter::prepareContent()
{
    CViewColorTable* rootTable = rootViewOf && rootViewOf->colorTable ? rootViewOf->colorTable : colorTable;
    if (rootTable && rootTable->updateTime > paletteStamp) {
        paletteStamp = rootTable->updateTime;
        logAndFree(updateLampColors());
    }
    if (isDirty) {
        isDirty = false;
        logAndFree(refreshLayout());
    }
    if (!canDraw()) {
        hasDrawnItems = false;
        hasFrameItems = false;
        return false;
    }
    // A frame that comes before the window's "render" (a paint of its own)
    // must not hide changes that no one has marked yet.
    if (ErrorChain* e = onRepaintChanges())
        logAndFree(e);
    // The comparison at the window's "render" built this frame's steps.
    const bool compared = hasFrameItems && frameItemsKeyOf(frameItemsKey, true);
    if (!compared)
        buildDrawItems();
    hasFrameItems = false;
    runLayerCount = 0;
    const IntRect viewPixels = updateRegions.count > 0 ? updateRegions[0]->clippedRect : IntRect {};
    // A step's region keeps the rectangle the last frame gave it while the
    // view stays in place (layout passes clip every region again).
    const ViewRect& a = lastAreaRect;
    const bool samePlace = hasDrawnItems && a == regionsArea;
    regionsArea = a;
    const bool matched = samePlace && compared && frameMatches.size() == size_t(drawItems.count);
    if (matched)
        takeMatchedRegions();
    // The runs of a strip come one after another: its shared layer is
    // looked up once for them.
    const CImageLayer* runLayer = nullptr;
    const CColor* runColor = nullptr;
    PreparedLayer* runShared = nullptr;
    // A step the comparison found the pixels of, in an epoch that still
    // holds (the view's region and place as it saw them), has them already:
    // its region, holding its rectangle, gives the same within the layer's
    // bounds, so the region is not read again.
    const bool epochHolds = viewPixels == pixelsRegion && a.x == pixelsArea.x && a.y == pixelsArea.y;
    const bool factorsMoved = builtFactorOpacity != effectiveDrawOpacity;
    // Each group is made as soon as its steps are prepared, while they are
    // still at hand.
    drawGroups.clear();
    int32_t groupFirst = 0;
    // Held in locals, which the steps written cannot alias (the steps stay
    // where they are meanwhile).
    LevelMeterDrawItem* items = drawItems.begin();
    const int32_t count = drawItems.count;
    const int32_t epoch = pixelsEpoch;
    const int32_t* matches = frameMatches.data();
    for (int32_t i = 0; i < count; ++i) {
        LevelMeterDrawItem& item = items[i];
        const bool known = epochHolds && item.pixelsEpoch == epoch;
        IntRect pixels = known ? item.comparedPixels : viewPixels;
        if (item.hasOwnRegion) {
            const bool sameRect = matched ? matches[i] >= 0
                                          : samePlace && i < drawRegions.count && i < drawnItems.count &&
                    drawnItems[i].hasOwnRegion && std::equal(item.rect, item.rect + 4, drawnItems[i].rect);
            while (drawRegions.count <= i)
                drawRegions.append(addUpdateRegion());
            if (!sameRect)
                setRegionRect(drawRegions[i], item.rect[0], item.rect[1], item.rect[2], item.rect[3]);
            if (!known)
                pixels = updateRegions[drawRegions[i]]->clippedRect;
        }
        if (item.layer && !known)
            pixels = intersectRect(pixels, layerPixels(item));
        item.pixels = pixels;
        if (item.layer) {
            // A run blends its strip as a layer prepared at its own opacity
            // would (the view's draw opacity included).
            PreparedLayer* shared = nullptr;
            if (isLampRun(item)) {
                if (item.layer != runLayer || item.color != runColor) {
                    runLayer = item.layer;
                    runColor = item.color;
                    runShared = runLayerFor(item.layer, item.color);
                }
                shared = runShared;
            }
            if (shared) {
                item.prepared = shared;
                // Worked out when the run was built, unless the draw opacity
                // moved since.
                if (factorsMoved)
                    item.blend = blendFactor(item.opacity * effectiveDrawOpacity);
            } else {
                item.blend = 0;
                prepareImageLayer(item.prepared, item.layer, item.color, /*textColor=*/false,
                    /*opacityIsFinal=*/true, item.opacity);
            }
        }
        if (i + 1 == count || items[i + 1].group != item.group) {
            addDrawGroup(groupFirst, i + 1);
            groupFirst = i + 1;
        }
    }
    // What is drawn now stays in drawItems until the next steps are built.
    drawnInDrawItems = true;
    drawnFactorOpacity = effectiveDrawOpacity;
    hasDrawnItems = true;
    return true;
}

PreparedLayer* CLevelMeter::runLayerFor(CImageLayer* layer, CColor* color)
{
    for (int32_t i = 0; i < runLayerCount; ++i)
        if (runLayers[i].layer == layer && runLayers[i].color == color)
            return runLayers[i].prepared;
    if (runLayerCount == int32_t(std::size(runLayers)))
        return nullptr;
    // At full opacity: each run sets its own factor when it draws.
    RunLayer& r = runLayers[runLayerCount++];
    r.layer = layer;
    r.color = color;
    prepareImageLayer(r.prepared, layer, color, /*textColor=*/false, /*opacityIsFinal=*/true, 1.0);
    return r.prepared;
}

void CLevelMeter::takeMatchedRegions()
{
    // A match counts when its drawn step had a region of its own, which then
    // holds that step's rectangle, equal to the new step's.
    const size_t regions = size_t(drawRegions.count);
    // Grown by doubling, as the steps are.
    if (regionScratch.capacity() < regions) {
        regionScratch.reserve(std::max(regions, 2 * regionScratch.capacity()));
        regionTaken.reserve(std::max(regions, 2 * regionTaken.capacity()));
    }
    // The steps of a match both have a region of their own or neither (the
    // comparison listed the latter), so the steps need not be read here.
    for (int32_t j : regionlessMatches)
        frameMatches[size_t(j)] = -1;
    bool inPlace = frameMatches.size() <= regions;
    int32_t* matches = frameMatches.data();
    const int32_t count = int32_t(frameMatches.size());
    // A match counts when its drawn step (below this) has a region.
    const uint32_t limit = uint32_t(std::min(int64_t(regions), int64_t(drawnItems.count)));
    // Without branches, as one pass over the matches.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t q = matches[i];
        const bool counts = uint32_t(q) < limit;
        matches[i] = counts ? q : -1;
        inPlace &= !counts || q == i;
    }
    // Every match at its own place (a frame where no run split or merged):
    // each step without one finds its own place's region the first one
    // left, so every region stays where it is.
    if (inPlace)
        return;
    regionTaken.assign(regions, 0);
    for (int32_t i = 0; i < count; ++i)
        if (matches[i] >= 0)
            regionTaken[size_t(matches[i])] = 1;
    regionScratch.assign(drawRegions.begin(), drawRegions.end());
    // The steps without a match take the regions left in order; the regions
    // still left stay after them for later frames.
    size_t next = 0;
    auto nextFree = [&]() {
        while (next < regions && regionTaken[next])
            ++next;
        return next < regions ? regionScratch[next++] : -1;
    };
    drawRegions.count = 0;
    for (size_t i = 0; i < frameMatches.size(); ++i) {
        const int32_t q = frameMatches[i];
        int32_t region = q >= 0 ? regionScratch[size_t(q)] : nextFree();
        if (region < 0)
            region = addUpdateRegion();
        drawRegions.append(region);
    }
    for (int32_t region = nextFree(); region >= 0; region = nextFree())
        drawRegions.append(region);
}

void CLevelMeter::addDrawGroup(int32_t first, int32_t end)
{
    // One pass over the group's steps, summed in locals (the group itself is
    // handed on by reference): the bounds of their pixels and the leading
    // runs' order along the axis.
    const LevelMeterDrawItem* items = drawItems.begin();
    DrawGroup group;
    group.first = first;
    group.end = end;
    // Runs that set no pixel lead a stripe whose lamps start beyond the
    // view's end (the run from lamp -1): they are passed over.
    int32_t i = first;
    while (i < end && isLampRun(items[i]) && items[i].pixels.isEmpty())
        ++i;
    group.runsBegin = i;
    // The runs with pixels after them, and whether they follow one another
    // along the axis (the first one follows whatever came before).
    IntRect bounds;
    bool ascending = true, descending = true;
    int64_t prevStart = INT64_MAX, prevEnd = INT64_MIN;
    for (; i < end && isLampRun(items[i]) && !items[i].pixels.isEmpty(); ++i) {
        const IntRect& p = items[i].pixels;
        bounds = boundingRect(bounds, p);
        const int64_t start = isVertical ? p.y : p.x;
        const int64_t stop = isVertical ? p.bottom() : p.right();
        ascending = ascending && prevEnd <= start;
        descending = descending && stop <= prevStart;
        prevStart = start;
        prevEnd = stop;
    }
    group.runsEnd = i;
    for (; i < end; ++i)
        bounds = boundingRect(bounds, items[i].pixels);
    group.bounds = bounds;
    // A few runs are walked as they are.
    if (group.runsEnd - group.runsBegin >= 8)
        group.order = ascending ? 1 : descending ? -1 : 0;
    drawGroups.push_back(group);
}

int32_t CLevelMeter::firstRunAlong(const DrawGroup& group, int32_t lo, int32_t hi) const
{
    // Ascending: the first run ending past lo; descending: the first run
    // starting before hi.
    int32_t a = group.runsBegin, b = group.runsEnd;
    while (a < b) {
        const int32_t m = a + (b - a) / 2;
        const IntRect& p = drawItems[m].pixels;
        const bool before = group.order > 0 ? (isVertical ? p.bottom() : p.right()) <= lo
                                            : (isVertical ? p.y : p.x) >= hi;
        if (before)
            a = m + 1;
        else
            b = m;
    }
    return a;
}

bool CLevelMeter::canDraw()
{
    return minMax.resolve() && rulerScale.resolve() && hasRange && stripeCount > 0 && maskWidth > 0 &&
        maskHeight > 0;
}

struct CLevelMeter::RunParts {
    // A stripe meets a tile part in up to a few dozen runs; a full batch is
    // drawn and a new one begun, so the set-up is paid once per 8 runs at
    // most, and the batch stays small on the tile thread's stack.
    static constexpr int32_t kCapacity = 8;
    const PreparedLayer* prepared = nullptr;
    int32_t x = 0, y = 0;
    int32_t count = 0;
    LayerDrawPart parts[kCapacity];

    void flush(CLinearBitmap& target)
    {
        if (count > 0)
            target.drawLayerParts(prepared->op, x, y, parts, count);
        count = 0;
    }
    // Adds a run's part of the strip layer placed at (x, y) in the tile,
    // drawing the batch first when it is full or holds another strip or
    // place.
    void add(CLinearBitmap& target, const PreparedLayer* layer, int32_t atX, int32_t atY, const LayerDrawPart& part)
    {
        if (count == kCapacity || (count > 0 && (prepared != layer || x != atX || y != atY)))
            flush(target);
        prepared = layer;
        x = atX, y = atY;
        parts[count++] = part;
    }
};

void CLevelMeter::drawContent(RenderTile& tile)
{
    // Most stripes lie in other tiles or outside the part drawn: their
    // groups' bounds tell without looking at their steps.
    const IntRect clip {tile.clip.x + tile.origin.x, tile.clip.y + tile.origin.y, tile.clip.width, tile.clip.height};
    const int32_t lo = isVertical ? clip.y : clip.x;
    const int32_t hi = int32_t(isVertical ? clip.bottom() : clip.right());
    RunParts runs;
    for (const DrawGroup& group : drawGroups) {
        if (intersectRect(group.bounds, clip).isEmpty())
            continue;
        int32_t i = group.first;
        if (group.order != 0 && group.runsEnd <= drawItems.count) {
            // Only the runs along the part drawn (those before them set no
            // pixel); then the other steps.
            i = firstRunAlong(group, lo, hi);
            if (isVertical)
                drawOrderedRuns<true>(tile, clip, group, i, runs);
            else
                drawOrderedRuns<false>(tile, clip, group, i, runs);
            i = group.runsEnd;
        }
        for (; i < group.end && i < drawItems.count; ++i)
            drawItem(tile, i, runs);
    }
    if (tile.target)
        runs.flush(*tile.target);
}

template <bool kVertical>
void CLevelMeter::drawOrderedRuns(
    RenderTile& tile, const IntRect& clip, const DrawGroup& group, int32_t from, RunParts& runs)
{
    if (from >= group.runsEnd || !tile.target)
        return;
    // What drawRun tells for each run is told once for the runs that share
    // the first one's prepared strip, its place and its pixels across the
    // axis (a stripe's runs do); any other run is drawn by drawRun.
    const LevelMeterDrawItem* items = drawItems.begin();
    const LevelMeterDrawItem& model = items[from];
    const PreparedLayer* prepared = model.prepared;
    const bool drawable = prepared && prepared->isReady && prepared->op.layer;
    const IntRect& m = model.pixels;
    const int32_t modelAcross = kVertical ? m.x : m.y, modelAcrossSize = kVertical ? m.width : m.height;
    const int64_t acrossLo = std::max<int64_t>(modelAcross, kVertical ? clip.x : clip.y);
    const int64_t acrossHi = std::min(int64_t(modelAcross) + modelAcrossSize, kVertical ? clip.right() : clip.bottom());
    const int64_t clipLo = kVertical ? clip.y : clip.x;
    const int64_t clipHi = kVertical ? clip.bottom() : clip.right();
    const int32_t x = model.x - tile.origin.x, y = model.y - tile.origin.y;
    // In the tile's pixels.
    const int32_t acrossAt = int32_t(acrossLo - (kVertical ? tile.origin.x : tile.origin.y));
    const int32_t acrossSize = int32_t(acrossHi - acrossLo);
    const int32_t alongOrigin = kVertical ? tile.origin.y : tile.origin.x;
    for (int32_t i = from; i < group.runsEnd; ++i) {
        const LevelMeterDrawItem& item = items[i];
        const IntRect& p = item.pixels;
        const int64_t start = kVertical ? p.y : p.x;
        const int64_t stop = start + (kVertical ? p.height : p.width);
        if (group.order > 0 ? start >= clipHi : stop <= clipLo)
            break;
        if (!drawable || item.prepared != prepared || item.x != model.x || item.y != model.y ||
            (kVertical ? p.x : p.y) != modelAcross || (kVertical ? p.width : p.height) != modelAcrossSize) {
            drawRun(tile, item, runs);
            continue;
        }
        const int64_t l = std::max(start, clipLo), r = std::min(stop, clipHi);
        if (r <= l || acrossHi <= acrossLo || item.blend <= 0)
            continue;
        const int32_t along = int32_t(l - alongOrigin), size = int32_t(r - l);
        runs.add(*tile.target, prepared, x, y,
            LayerDrawPart {
                kVertical ? IntRect {acrossAt, along, acrossSize, size} : IntRect {along, acrossAt, size, acrossSize},
                item.blend});
    }
}

void CLevelMeter::drawItem(RenderTile& tile, int32_t i, RunParts& runs)
{
    const LevelMeterDrawItem& item = drawItems[i];
    if (isLampRun(item)) {
        drawRun(tile, item, runs);
        return;
    }
    if (tile.target)
        runs.flush(*tile.target);
    if (!item.layer) {
        if (item.color)
            fillRegion(tile, item.hasOwnRegion ? drawRegions[i] : 1, *item.color, 255);
        return;
    }
    const IntRect clip = pixelsInPart(tile, item);
    if (clip.isEmpty() || !tile.target || !item.prepared || !item.prepared->isReady)
        return;
    tile.target->drawLayer(item.prepared->op, item.x - tile.origin.x, item.y - tile.origin.y, clip);
}

// A run draws its strip's shared layer with its own factor, gathered with
// the runs before it that draw the same strip at the same place.
inline void CLevelMeter::drawRun(RenderTile& tile, const LevelMeterDrawItem& item, RunParts& runs)
{
    // Most runs of a stripe lie outside the part drawn, and they are told
    // by their pixels without a look at their region or prepared layer.
    const IntRect clip = pixelsInPart(tile, item);
    if (clip.isEmpty() || !tile.target || item.blend <= 0 || !item.prepared || !item.prepared->isReady ||
        !item.prepared->op.layer)
        return;
    runs.add(
        *tile.target, item.prepared, item.x - tile.origin.x, item.y - tile.origin.y, LayerDrawPart {clip, item.blend});
}

} // namespace dax
