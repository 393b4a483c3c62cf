// The level meter's comparison of frames: new values are compared with the
// steps drawn last once per frame, when the window raises "render", and
// only the pixels whose light changed are repainted (runs of one strip lamp
// by lamp along it, other steps where they differ).
//
// Ownership: the compared steps and their matches belong to the meter.
// Threads: main thread.
#include "UI/Controls/Meters/LevelMeterInternal.h"

#include "UI/Controls/Meters/Ruler.h"
#include "UI/View/ViewColorTable.h"
#include "UI/View/ViewWindow.h"

#include <algorithm>

namespace dax {

bool LevelMeterDrawItem::drawsAs(const LevelMeterDrawItem& other, double drawOpacity) const
{
    const bool sameOpacity = layer ? blendFactor(opacity * drawOpacity) == blendFactor(other.opacity * drawOpacity)
                                   : opacity == other.opacity;
    return sameOpacity && rect[0] == other.rect[0] && rect[1] == other.rect[1] &&
        rect[2] == other.rect[2] && rect[3] == other.rect[3] && x == other.x && y == other.y &&
        layer == other.layer && color == other.color && hasOwnRegion == other.hasOwnRegion && group == other.group;
}

IntRect CLevelMeter::itemPixels(const LevelMeterDrawItem& item) const
{
    // The region as setRegionRect makes it, within the view's own.
    IntRect r = updateRegions.count > 0 ? updateRegions[0]->clippedRect : IntRect {};
    if (item.hasOwnRegion) {
        IntRect own = viewPixelRect(item.rect[0], item.rect[1], item.rect[2], item.rect[3]);
        own.x += viewPixel(lastAreaRect.x);
        own.y += viewPixel(lastAreaRect.y);
        r = intersectRect(own, r);
    }
    // A layer sets only its own pixels: a run's region reaches across the
    // whole view, its strip covers one stripe.
    if (item.layer)
        r = intersectRect(r, layerPixels(item));
    return r;
}

void CLevelMeter::repaintChangedItems()
{
    if (isFullyDirty)
        return;
    if (isDirty || !hasDrawnItems || !canDraw()) {
        redraw();
        return;
    }
    if (frameSource.isEmpty())
        if (CViewWindow* window = getWindowRenderer()) {
            frameSource = window->windowObject()->getFullName();
            listenObject(frameSource, CString("render"), CString("repaint-changes"));
        }
    if (frameSource.isEmpty()) {
        compareWithDrawnItems();
        return;
    }
    changesPending = true;
}

ErrorChain* CLevelMeter::onRepaintChanges()
{
    if (repaintMarker >= 0 && (lateFullRepaint || !lateRepaints.empty())) {
        if (lateFullRepaint)
            redraw();
        for (const ViewRect& r : lateRepaints)
            redrawRect(r);
        lateFullRepaint = false;
        lateRepaints.clear();
    }
    if (!changesPending)
        return nullptr;
    changesPending = false;
    if (isFullyDirty)
        return nullptr;
    if (isDirty || !hasDrawnItems || !canDraw()) {
        repaintChanges(nullptr);
        return nullptr;
    }
    compareWithDrawnItems();
    return nullptr;
}

void CLevelMeter::repaintChanges(const ViewRect* rect)
{
    if (repaintMarker < 0) {
        if (rect)
            lateRepaints.push_back(*rect);
        else
            lateFullRepaint = true;
        return;
    }
    if (rect)
        redrawRect(*rect);
    else
        redraw();
}

bool CLevelMeter::frameItemsKeyOf(FrameItemsKey& key, bool check)
{
    const CRuler* ruler = rulerScale.resolve();
    const double scale[6] = {ruler ? ruler->scale.pos0 : 0.0, ruler ? ruler->scale.pos1 : 0.0,
        ruler ? ruler->scale.minValue : 0.0, ruler ? ruler->scale.maxValue : 0.0,
        ruler ? ruler->scale.scalePower : 0.0,
        ruler ? double(ruler->scale.isLog) + 2.0 * double(ruler->scale.isWaveform) : 0.0};
    const ViewRect& a = lastAreaRect;
    const int32_t colorState = colorTable ? colorTable->currentColorState : 0;
    if (!check) {
        key.area = a;
        key.disabled = effectivelyDisabled;
        key.colorState = colorState;
        std::copy(scale, scale + 6, key.scale);
        key.hasThresholds = hasThresholdBridge;
        key.thresholds.clear();
        for (auto* n = thresholds.first(); n; n = thresholds.next(n))
            key.thresholds.emplace_back(n->key, n->value);
        return true;
    }
    if (a != key.area || effectivelyDisabled != key.disabled || colorState != key.colorState ||
        hasThresholdBridge != key.hasThresholds || !std::equal(scale, scale + 6, key.scale) || size_t(thresholds.count()) != key.thresholds.size())
        return false;
    size_t i = 0;
    for (auto* n = thresholds.first(); n; n = thresholds.next(n), ++i)
        if (key.thresholds[i].first != n->key || key.thresholds[i].second != n->value)
            return false;
    return true;
}

void CLevelMeter::beginComparedPixels()
{
    const IntRect region = updateRegions.count > 0 ? updateRegions[0]->clippedRect : IntRect {};
    const ViewRect& a = lastAreaRect;
    if (region != pixelsRegion || a.x != pixelsArea.x || a.y != pixelsArea.y) {
        ++pixelsEpoch;
        pixelsRegion = region;
        pixelsArea = a;
    }
    if (frameMatches.capacity() < size_t(drawItems.count))
        frameMatches.reserve(std::max(size_t(drawItems.count), 2 * frameMatches.capacity()));
    frameMatches.assign(size_t(drawItems.count), -1);
    regionlessMatches.clear();
}

void CLevelMeter::compareWithDrawnItems()
{
    buildDrawItems();
    beginComparedPixels();
    // The drawn step the search for the new steps' twins has reached.
    int32_t matchedUpTo = 0;
    hasFrameItems = true;
    frameItemsKeyOf(frameItemsKey, false);
    const LevelMeterDrawItem* now = drawItems.begin();
    const LevelMeterDrawItem* was = drawnItems.begin();
    const int32_t nowCount = drawItems.count, wasCount = drawnItems.count;
    int32_t i = 0, j = 0;
    while (i < wasCount || j < nowCount) {
        // The next group in either list, and its steps in both.
        const int32_t g = std::min(i < wasCount ? was[i].group : INT32_MAX, j < nowCount ? now[j].group : INT32_MAX);
        int32_t wasEnd = i, nowEnd = j;
        while (wasEnd < wasCount && was[wasEnd].group == g)
            ++wasEnd;
        while (nowEnd < nowCount && now[nowEnd].group == g)
            ++nowEnd;
        // The very pixels that may differ, so that the stripes' changes stay
        // apart in the tiles instead of merging across their neighbours.
        IntRect changed;
        if (!(isVertical ? compareGroupSteps<true>(i, wasEnd, j, nowEnd, matchedUpTo, changed)
                         : compareGroupSteps<false>(i, wasEnd, j, nowEnd, matchedUpTo, changed)) &&
            !changedLampPixels(was + i, wasEnd - i, now + j, nowEnd - j, changed))
            changed = changedStepPixels(was + i, wasEnd - i, now + j, nowEnd - j);
        if (!changed.isEmpty()) {
            // Back to view units, a hair inside the pixel edges: the window
            // rounds the rectangle outwards to these same pixels.
            constexpr double kInside = 1.0 / 256.0;
            const ViewRect r {changed.x - lastAreaRect.x + kInside, changed.y - lastAreaRect.y + kInside,
                changed.width - 2.0 * kInside, changed.height - 2.0 * kInside};
            repaintChanges(&r);
        }
        i = wasEnd;
        j = nowEnd;
    }
}

template <bool kVertical>
bool CLevelMeter::compareGroupSteps(
    int32_t wasFirst, int32_t wasEnd, int32_t nowFirst, int32_t nowEnd, int32_t& wasFrom, IntRect& changed)
{
    // The quick answer holds only where every new step of the group has the
    // drawn step at its own place as its twin (a density frame, mostly):
    // then the runs are where they were and a lamp changed where its run's
    // blend factor did, as the sweep along the axis would find. Each step is
    // weighed as soon as its pixels are found, while it is at hand.
    const int32_t count = nowEnd - nowFirst;
    bool twins = wasEnd - wasFirst == count && size_t(nowEnd) <= frameMatches.size();
    const LevelMeterDrawItem* was = drawnItems.begin() + wasFirst;
    LevelMeterDrawItem* now = drawItems.begin() + nowFirst;
    // The search for twins: steps are equal when all that their pixels come
    // from is; within a group the drawn steps are followed in order, a few
    // ahead (a density run that splits or merges shifts the ones after it).
    // Held in locals, which the steps written cannot alias.
    constexpr int32_t kLookAhead = 3;
    const LevelMeterDrawItem* drawn = drawnItems.begin();
    const int32_t drawnCount = drawnItems.count;
    const int32_t epoch = pixelsEpoch;
    int32_t* matches = frameMatches.data();
    int32_t at = wasFrom;
    // The factors the runs got when built or prepared hold while the draw
    // opacity does (a drawn run without a factor had no shared layer).
    const double drawOpacity = effectiveDrawOpacity;
    const bool drawnFactorsHold = drawnFactorOpacity == drawOpacity;
    const bool builtFactorsHold = builtFactorOpacity == drawOpacity;
    // The run all runs with pixels must match but for extent and factor:
    // they share its strip, so its factor steps, and its place across.
    const LevelMeterDrawItem* model = nullptr;
    const BlendFactorSteps* steps = nullptr;
    int32_t acrossStart = 0, acrossSize = 0;
    // The runs with pixels must follow one another along the axis, one way.
    bool ascending = true, descending = true;
    int32_t prevStart = 0, prevEnd = 0;
    // The changed runs share the model's place across, so their bounds are
    // their extent along the axis.
    int64_t runsLo = INT64_MAX, runsHi = INT64_MIN;
    IntRect others;
    bool othersChanged = false;
    // The group's drawn steps lie before wasEnd; the cursor comes to them
    // once (it stays within them while they match).
    if (count > 0)
        while (at < drawnCount && drawn[at].group < now[0].group)
            ++at;
    for (int32_t k = 0; k < count; ++k) {
        LevelMeterDrawItem& n = now[k];
        int32_t found = -1;
        for (int32_t q = at, qEnd = std::min(at + kLookAhead, wasEnd); q < qEnd; ++q) {
            const LevelMeterDrawItem& d = drawn[q];
            if (d.group != n.group)
                break;
            if (d.pixelsEpoch == epoch && d.hasOwnRegion == n.hasOwnRegion && d.layer == n.layer && d.x == n.x &&
                d.y == n.y && d.rect[0] == n.rect[0] && d.rect[1] == n.rect[1] && d.rect[2] == n.rect[2] &&
                d.rect[3] == n.rect[3]) {
                found = q;
                break;
            }
        }
        if (found >= 0) {
            n.comparedPixels = drawn[found].comparedPixels;
            matches[nowFirst + k] = found;
            at = found + 1;
            if (!n.hasOwnRegion)
                regionlessMatches.push_back(nowFirst + k);
        } else {
            n.comparedPixels = itemPixels(n);
        }
        n.pixelsEpoch = epoch;
        if (!twins)
            continue;
        if (found != wasFirst + k) {
            twins = false;
            continue;
        }
        const LevelMeterDrawItem& w = was[k];
        if (!isLampRun(n)) {
            othersChanged = othersChanged || !w.drawsAs(n, drawOpacity);
            others = boundingRect(boundingRect(others, w.pixels), n.comparedPixels);
            continue;
        }
        const IntRect& p = n.comparedPixels;
        if (p != w.pixels || n.color != w.color) {
            twins = false;
            continue;
        }
        if (p.isEmpty())
            continue;
        const int32_t start = kVertical ? p.y : p.x;
        const int32_t size = kVertical ? p.height : p.width;
        const int32_t end = start + size;
        if (!model) {
            model = &n;
            acrossStart = kVertical ? p.x : p.y;
            acrossSize = kVertical ? p.width : p.height;
            steps = stripFactorSteps[n.layer == lampStrips[1].get() ? 1 : 0].get();
        } else {
            if (n.layer != model->layer || n.color != model->color || n.x != model->x || n.y != model->y ||
                (kVertical ? p.x : p.y) != acrossStart || (kVertical ? p.width : p.height) != acrossSize) {
                twins = false;
                continue;
            }
            ascending = ascending && prevEnd <= start;
            descending = descending && end <= prevStart;
        }
        prevStart = start;
        prevEnd = end;
        // A factor that moved within one of the strip's steps sets the same
        // bytes whatever lies below: those lamps keep their pixels.
        const int32_t wasFactor = drawnFactorsHold && w.blend > 0 ? w.blend : blendFactor(w.opacity * drawOpacity);
        const int32_t nowFactor = builtFactorsHold ? n.blend : blendFactor(n.opacity * drawOpacity);
        if (!blendFactorsDrawAlike(*steps, wasFactor, nowFactor)) {
            runsLo = std::min(runsLo, int64_t(start));
            runsHi = std::max(runsHi, int64_t(start) + size);
        }
    }
    wasFrom = at;
    if (!twins || (!ascending && !descending))
        return false;
    IntRect runs;
    if (runsLo < runsHi)
        runs = kVertical ? IntRect {acrossStart, int32_t(runsLo), acrossSize, int32_t(runsHi - runsLo)}
                         : IntRect {int32_t(runsLo), acrossStart, int32_t(runsHi - runsLo), acrossSize};
    changed = boundingRect(othersChanged ? others : IntRect {}, runs);
    return true;
}

IntRect CLevelMeter::changedStepPixels(
    const LevelMeterDrawItem* was, int32_t wasCount, const LevelMeterDrawItem* now, int32_t nowCount) const
{
    // Steps equal at both ends draw the same pixels; what lies between
    // changed.
    int32_t head = 0;
    while (head < wasCount && head < nowCount && was[head].drawsAs(now[head], effectiveDrawOpacity))
        ++head;
    int32_t tail = 0;
    while (wasCount - tail > head && nowCount - tail > head &&
        was[wasCount - tail - 1].drawsAs(now[nowCount - tail - 1], effectiveDrawOpacity))
        ++tail;
    IntRect changed;
    for (int32_t k = head; k < wasCount - tail; ++k)
        changed = boundingRect(changed, was[k].pixels);
    for (int32_t k = head; k < nowCount - tail; ++k)
        changed = boundingRect(changed, now[k].comparedPixels);
    return changed;
}

bool CLevelMeter::collectLampSegments(const LevelMeterDrawItem* items, int32_t count, bool drawn,
    RunModel& model, std::vector<LampSegment>& segments) const
{
    segments.clear();
    for (int32_t k = 0; k < count; ++k) {
        const LevelMeterDrawItem& item = items[k];
        // A peak lamp is compared as a whole by the caller.
        if (!isLampRun(item))
            continue;
        const IntRect pixels = drawn ? item.pixels : item.comparedPixels;
        if (pixels.isEmpty())
            continue;
        const int32_t acrossStart = isVertical ? pixels.x : pixels.y;
        const int32_t acrossSize = isVertical ? pixels.width : pixels.height;
        if (!model.item) {
            model.item = &item;
            model.acrossStart = acrossStart;
            model.acrossSize = acrossSize;
        }
        const LevelMeterDrawItem& m = *model.item;
        if (item.layer != m.layer || item.color != m.color || item.x != m.x || item.y != m.y ||
            acrossStart != model.acrossStart || acrossSize != model.acrossSize)
            return false;
        // Below half a percent a layer draws nothing, as where no run lies.
        const int32_t key = blendFactor(item.opacity * effectiveDrawOpacity);
        if (key == 0)
            continue;
        const int32_t start = isVertical ? pixels.y : pixels.x;
        segments.push_back(LampSegment {start, start + (isVertical ? pixels.height : pixels.width), key});
    }
    // The runs come in lamp order, which runs against the axis when the
    // lamps start at its far end.
    if (segments.size() > 1 && segments.front().start > segments.back().start)
        std::reverse(segments.begin(), segments.end());
    for (size_t k = 1; k < segments.size(); ++k)
        if (segments[k].start < segments[k - 1].end)
            return false;
    return true;
}

bool CLevelMeter::changedLampPixels(const LevelMeterDrawItem* was, int32_t wasCount, const LevelMeterDrawItem* now,
    int32_t nowCount, IntRect& changed)
{
    // The runs of one strip set each lamp's pixels from the strip at the
    // run's opacity: a lamp changes only where the opacity covering it does.
    RunModel model;
    if (!collectLampSegments(was, wasCount, true, model, wasSegments) ||
        !collectLampSegments(now, nowCount, false, model, nowSegments))
        return false;
    changed = IntRect {};
    // The other steps (peak lamps) in order: where they differ, all of them.
    int32_t a = 0, b = 0;
    auto nextOther = [](const LevelMeterDrawItem* items, int32_t count, int32_t at) {
        while (at < count && isLampRun(items[at]))
            ++at;
        return at;
    };
    bool othersChanged = false;
    for (a = nextOther(was, wasCount, 0), b = nextOther(now, nowCount, 0); a < wasCount || b < nowCount;
         a = nextOther(was, wasCount, a + 1), b = nextOther(now, nowCount, b + 1))
        if (a >= wasCount || b >= nowCount || !was[a].drawsAs(now[b], effectiveDrawOpacity))
            othersChanged = true;
    if (othersChanged) {
        for (a = nextOther(was, wasCount, 0); a < wasCount; a = nextOther(was, wasCount, a + 1))
            changed = boundingRect(changed, was[a].pixels);
        for (b = nextOther(now, nowCount, 0); b < nowCount; b = nextOther(now, nowCount, b + 1))
            changed = boundingRect(changed, now[b].comparedPixels);
    }
    // Both lists of runs swept together along the axis.
    const std::vector<LampSegment>& A = wasSegments;
    const std::vector<LampSegment>& B = nowSegments;
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    size_t p = 0, q = 0;
    int32_t x = std::min(A.empty() ? INT32_MAX : A[0].start, B.empty() ? INT32_MAX : B[0].start);
    for (;;) {
        while (p < A.size() && A[p].end <= x)
            ++p;
        while (q < B.size() && B[q].end <= x)
            ++q;
        if (p >= A.size() && q >= B.size())
            break;
        const bool inA = p < A.size() && A[p].start <= x;
        const bool inB = q < B.size() && B[q].start <= x;
        int32_t next = INT32_MAX;
        if (p < A.size())
            next = std::min(next, inA ? A[p].end : A[p].start);
        if (q < B.size())
            next = std::min(next, inB ? B[q].end : B[q].start);
        if ((inA ? A[p].key : 0) != (inB ? B[q].key : 0)) {
            lo = std::min(lo, x);
            hi = std::max(hi, next);
        }
        x = next;
    }
    if (lo < hi && model.item) {
        const IntRect lamps = isVertical ? IntRect {model.acrossStart, lo, model.acrossSize, hi - lo}
                                         : IntRect {lo, model.acrossStart, hi - lo, model.acrossSize};
        changed = boundingRect(changed, lamps);
    }
    return true;
}

} // namespace dax
