// Point editing of the control surface: adding, removing, resetting and
// sorting points, freeform drawing, and the pending edits that a gesture
// queues and a flush writes into the layers' parameters. Every edit that is
// not a sweep's goes through the surface's change set, so that it becomes
// one titled undo entry; the sweep's temporary points are written without.
#include "UI/Controls/ControlSurface/ControlSurfaceBase.h"

#include "Audio/Filters/CurveInterp.h"
#include "Core/Text/NumberText.h"
#include "UI/Params/UIParam.h"

#include <cmath>
#include <vector>

namespace dax {

namespace {

// Turns edits of points into writes of normalised parameter values, under two models. A simple-xy
// curve keeps its points in one two-value parameter in order of x, so inserting, removing or
// moving past a neighbour rewrites the list; bands have a parameter per property and a count, and
// their order is free. Gestures queue moves or mark points and layers, and flushPendingEdits
// gathers these per parameter, writes them and then sorts the curves it touched. Direct edits add
// each parameter to the change set before writing it. Since indices can shift, hover and selection
// are cleared or renumbered along the way.
UIParamValue one(double v)
{
    UIParamValue out;
    out.values[0] = v;
    return out;
}

UIParamValue pair(double x, double y)
{
    UIParamValue out;
    out.values[0] = x;
    out.values[1] = y;
    return out;
}

} // namespace

// ---------------------------------------------------------------- the collection

PendingEditCollection::~PendingEditCollection()
{
    // The entries are allocated in at() and belong to the collection.
    for (Entry* e : entries)
        delete e;
}

UIParamValue& PendingEditCollection::at(CUIParam* param, int32_t element)
{
    Entry* entry = nullptr;
    // There is one entry per parameter, so asking again for the same parameter and element returns
    // the same slot, and a value collected later replaces an earlier one.
    for (Entry* e : entries)
        if (e->param == param)
            entry = e;
    if (!entry) {
        entry = new Entry();
        entry->param = param;
        entries.append(entry);
    }
    return entry->elements.findOrInsert(element)->value;
}

// ---------------------------------------------------------------- shared steps

void CControlSurfaceBase::clearHoverAndSelection()
{
    // Hover and selection hold point indices, which could name other points once the point set
    // changes; callers drop them before they insert or remove.
    hoveredPoints.clear();
    hoveredPointId = PointPair();
    currentGraphPointDirty = true;
    redraw();
    if (currentSelection)
        currentSelection->clear(true);
}

// A simple-xy layer showing another group's points: write them all into
// the current group before its point set changes.
ErrorChain* CControlSurfaceBase::writeWholeLayerFirst(int32_t layer)
{
    changedLayers.findOrInsert(layer)->value = true;
    // Marking the whole layer covers its single points, so their marks go, just as in
    // markPointChanged.
    changedPoints.erase(layer);
    return flushPendingEdits();
}

// ---------------------------------------------------------------- adding

ErrorChain* CControlSurfaceBase::addPoint(int32_t layer, bool temporary, int32_t group, double x, double y)
{
    // Cleared first, because several paths below return without an error and without adding a
    // point. A caller learns from this pair whether a point was added.
    lastAddedPoint = PointPair();
    SurfaceLayerData* r = layerAt(layer);
    if (!r)
        return nullptr;
    CUIParam* count = r->param(LayerParam::kCount);
    // A temporary point is handled as a band even on a simple-xy surface. Bands need a count
    // parameter, a curve does without one.
    const bool bandModel = !simpleXYMode || temporary;
    if (!count && !simpleXYMode)
        return nullptr;
    clearHoverAndSelection();
    if (simpleXYMode && wholeLayerWrite)
        if (ErrorChain* e = writeWholeLayerFirst(layer))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    const double fx = (x - plotRect.x) / plotRect.width;
    // Pixels count downwards and heights upwards. In a plot starting at 100 with a height of 200,
    // y = 150 gives 0.75.
    const double h = 1.0 - (y - plotRect.y) / plotRect.height;
    if (!bandModel && r->pointCount > 0) {
        const SurfacePoint* first = r->pointAt(0);
        const SurfacePoint* last = r->pointAt(r->pointCount - 1);
        // A new curve point has to lie between the two end points, at least 0.001 of the width
        // away from either, so the ends stay the first and last points.
        if (fx < first->posX + 0.001 || fx > last->posX - 0.001)
            return nullptr;
    }
    double vx = 0.0, vy = 0.0;
    int32_t index = -1;
    if (bandModel) {
        if (!count)
            return nullptr;
        // The present count is also the index of the new band, which is appended behind the
        // existing ones.
        const int32_t n = roundHalfAwayToInt32(count->getValue(0, group).values[0]);
        // A layer at its largest count takes no further point: the count
        // would stay where it is while the new elements landed beyond it.
        if (n >= roundHalfAwayToInt32(count->getMaxValue(0)))
            return nullptr;
        bool bandwidthSet = false;
        // The count is last in the list, so it grows only after element n has received its other
        // values.
        for (LayerParam which : {LayerParam::kX, LayerParam::kY, LayerParam::kBw, LayerParam::kDyn,
                 LayerParam::kFilterMode, LayerParam::kPrevFilterMode, LayerParam::kCount}) {
            CUIParam* p = r->param(which);
            if (!p)
                continue;
            if (!temporary)
                changeSet.addParam(p);
            switch (which) {
            case LayerParam::kCount:
                p->setValue(0, group, one(p->getValue(0, group).values[0] + 1.0));
                break;
            case LayerParam::kX:
                p->setNormValue(n, group, one(positionToValue(false, layer, fx)));
                break;
            case LayerParam::kY:
                p->setNormValue(n, group, one(positionToValue(true, layer, h)));
                break;
            case LayerParam::kFilterMode:
                if (r->param(LayerParam::kX)) {
                    // A temporary band takes the sweep's filter mode unless that is -1; otherwise
                    // the type follows from the frequency at fx.
                    const double type =
                        temporary && sweep.filterMode != -1 ? double(sweep.filterMode) : getAutoBandType(layer, fx);
                    p->setValue(n, group, one(type));
                    break;
                }
                p->setNormValue(n, group, one(p->getDefaultNormValue(n, 0)));
                break;
            case LayerParam::kBw:
                if (temporary) {
                    p->setValue(n, group, one(sweep.lastBandwidth));
                    break;
                }
                if (snapAddBand) {
                    // The layer is reloaded only further down, so the distance is measured to the
                    // bands that were there before. 2.5 is used when there is no band to measure
                    // against.
                    p->setValue(n, group, one(getAutoBandwidth(layer, fx, 2.5)));
                    // Keeps the bandwidth reset after the commit from overwriting the width just
                    // worked out.
                    bandwidthSet = true;
                    break;
                }
                p->setNormValue(n, group, one(p->getDefaultNormValue(n, 0)));
                break;
            default:
                p->setNormValue(n, group, one(p->getDefaultNormValue(n, 0)));
                break;
            }
        }
        if (!temporary)
            changeSet.commit(CString("Control point add"));
        // Outside the entry: the new band starts from the first band's
        // bandwidth and dynamics.
        if (CUIParam* bw = r->param(LayerParam::kBw))
            if (!temporary && !bandwidthSet)
                bw->resetValue(n, false, true, -1, -1);
        if (CUIParam* dyn = r->param(LayerParam::kDyn))
            dyn->resetValue(n, false, true, -1, -1);
        index = n;
    } else {
        int32_t n = 0, maxCount = 0;
        if (ErrorChain* e = getPointCount(layer, n, maxCount, group))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        vx = positionToValue(false, layer, fx);
        vy = positionToValue(true, layer, h);
        if (CUIParam* xy = r->param(LayerParam::kXY))
            changeSet.addParam(xy);
        const double newPoint[2] = {vx, vy};
        // Sorting does the insertion: it reads the curve's points, places the new one among them
        // by x and writes the whole list back.
        if (ErrorChain* e = sortSimpleXYPoints(layer, true, group, newPoint))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    reloadLayer(layer);
    if (!bandModel) {
        const double px = clamp01(valueToPosition(false, layer, vx));
        // The sort decides where the new point ends up, so its index is found afterwards as the
        // point nearest to the requested position. The way through the value and back matches what
        // the reloaded points went through.
        const double py = clamp01(valueToPosition(true, layer, vy));
        double best = 0.0;
        for (int32_t i = 0; i < r->pointCount; ++i) {
            const SurfacePoint* p = r->pointAt(i);
            const double d = std::hypot(p->posX - px, p->posY - py);
            if (index < 0 || d < best) {
                best = d;
                index = i;
            }
        }
    }
    if (!simpleXYMode && currentSelection)
        currentSelection->syncSelParam({layer, index});
    if (ErrorChain* e = layoutPointMarkers())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    lastAddedPoint = {layer, index};
    return nullptr;
}

// ---------------------------------------------------------------- removing

ErrorChain* CControlSurfaceBase::removePoint(
    const PointPair& pair, bool temporary, int32_t group, bool submit, const CInlineArray<int32_t>* groups)
{
    SurfaceLayerData* r = layerAt(pair.layer);
    if (!r)
        return nullptr;
    CInlineArray<int32_t> G;
    // A list of groups takes the place of the single group. From here on counts and skip run
    // parallel to G, so entries must be added to all of them in the same order.
    if (groups) {
        for (int32_t g : *groups)
            G.append(g);
    } else {
        G.append(group);
    }
    clearHoverAndSelection();
    if (simpleXYMode && wholeLayerWrite)
        if (ErrorChain* e = writeWholeLayerFirst(pair.layer))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Without a named sweep layer, layer 0 is an ordinary curve: taking it
    // for the sweep's would leave its points impossible to remove.
    const bool xyModel = simpleXYMode && !sweep.isSweepLayer(pair.layer);
    CInlineArray<int32_t> counts;
    if (xyModel) {
        // The end points of a curve cannot be removed, since the curve has to keep its full span;
        // removing one puts its height back to the default instead.
        if (pair.point == 0 || pair.point == r->pointCount - 1) {
            if (ErrorChain* e = resetPointHeight(pair))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            return nullptr;
        }
        for (int32_t g : G) {
            int32_t n = 0, maxCount = 0;
            if (ErrorChain* e = getPointCount(pair.layer, n, maxCount, g))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            counts.append(n);
        }
    } else {
        CUIParam* count = r->param(LayerParam::kCount);
        if (!count)
            return nullptr;
        for (int32_t g : G)
            counts.append(roundHalfAwayToInt32(count->getValue(0, g).values[0]));
    }
    // A group whose count does not reach the point holds no such point:
    // removing it there would move a real point into its place.
    CInlineArray<uint8_t> skip;
    for (int32_t k = 0; k < G.count; ++k) {
        bool skipped = counts[k] <= pair.point;
        // When temporary bands are taken away, a group is also skipped if its band at this index
        // does not have the sweep's filter mode, so an ordinary band that sits there stays.
        if (!skipped && temporary && sweep.filterMode != -1 && r->param(LayerParam::kFilterMode))
            skipped = roundHalfAwayToInt32(r->param(LayerParam::kFilterMode)->getValue(pair.point, G[k]).values[0]) !=
                sweep.filterMode;
        skip.append(skipped ? 1 : 0);
    }
    std::vector<UIParamValue> values;
    for (LayerParam which : {LayerParam::kXY, LayerParam::kX, LayerParam::kY, LayerParam::kBw, LayerParam::kDyn,
             LayerParam::kFilterMode, LayerParam::kPrevFilterMode, LayerParam::kCount}) {
        CUIParam* p = r->param(which);
        if (!p)
            continue;
        if (!temporary)
            changeSet.addParam(p);
        for (int32_t k = 0; k < G.count; ++k) {
            if (skip[k])
                continue;
            const int32_t g = G[k];
            const int32_t n = counts[k];
            if (xyModel) {
                values.clear();
                // A curve closes the gap and keeps its order: with four points and point 1
                // removed, elements 0, 2 and 3 are written to 0, 1 and 2.
                for (int32_t i = 0; i < n; ++i)
                    if (i != pair.point)
                        values.push_back(p->getNormValue(i, g));
                p->setNormValues(0, int32_t(values.size()), values.data(), true, g);
            } else if (which == LayerParam::kCount) {
                const double v = p->getValue(0, g).values[0] - 1.0;
                p->setValue(0, g, one(v < 0.0 ? 0.0 : v));
            } else {
                // Bands need no order, so the last one moves into the gap: with five bands and
                // band 1 removed, band 4 is copied to index 1 and the count drops to 4. Removing
                // the last band copies it onto itself. The count comes last in the list, so it
                // still covers the source while it is read.
                p->setNormValue(pair.point, g, p->getNormValue(n - 1, g));
            }
        }
    }
    // With submit false the commit is left to the caller, who can gather several removals in one
    // undo entry.
    if (submit && !temporary)
        changeSet.commit(CString("Control point remove"));
    reloadLayer(pair.layer);
    return nullptr;
}

// ---------------------------------------------------------------- pending edits

void CControlSurfaceBase::markPointChanged(const PointPair& pair)
{
    if (simpleXYMode && wholeLayerWrite) {
        changedLayers.findOrInsert(pair.layer)->value = true;
        changedPoints.erase(pair.layer);
        return;
    }
    // A layer already marked as a whole will be collected in full, so a mark for the single point
    // would only repeat the work.
    if (changedLayers.find(pair.layer))
        return;
    changedPoints.findOrInsert(pair.layer)->value.findOrInsert(pair.point);
}

// Turns a point's state on the surface into parameter values. It reads the raw positions, not the
// displayed ones, so whoever moves a point must set rawPosX and rawPosY too. The caller has to
// pass an index the layer holds.
void CControlSurfaceBase::collectPointValues(
    int32_t layer, int32_t point, PendingEditCollection& collection, CIntKeyMap<bool>& layersToSort)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r)
        return;
    const SurfacePoint* P = r->pointAt(point);
    const double x = positionToValue(false, layer, P->rawPosX);
    const double y = positionToValue(true, layer, P->rawPosY);
    CUIParam* xy = r->param(LayerParam::kXY);
    CUIParam* px = r->param(LayerParam::kX);
    CUIParam* py = r->param(LayerParam::kY);
    CUIParam* bw = r->param(LayerParam::kBw);
    CUIParam* dyn = r->param(LayerParam::kDyn);
    if (xy) {
        collection.at(xy, point) = pair(x, y);
        // A new x may have carried the point past a neighbour, so the layer is noted for sorting;
        // a change of height alone would not need it.
        layersToSort.findOrInsert(layer)->value = true;
    }
    if (px) {
        collection.at(px, point) = one(x);
        layersToSort.findOrInsert(layer)->value = true;
    }
    if (py)
        collection.at(py, point) = one(y);
    if (bw)
        collection.at(bw, point) = one(P->bandwidth);
    if (dyn)
        collection.at(dyn, point) = one(P->dynamics);
    if (!(sweep.currentPoint == PointPair {layer, point}))
        return;
    // The sweep's point of the current group leads those of the others.
    const int32_t current = getLayerGroup(layer);
    for (auto* n = sweep.sweepPoints.first(); n; n = sweep.sweepPoints.next(n)) {
        if (n->key == current || n->value.layer != layer)
            continue;
        // The collection is written to the current group only, so the points of the other groups
        // are written here directly. The map's key is the group and its value names the point in
        // that group, whose index may differ from this one.
        const int32_t g = n->key, e = n->value.point;
        if (xy) {
            xy->setNormValue(e, g, pair(x, y));
            layersToSort.findOrInsert(layer)->value = true;
        }
        if (px) {
            px->setNormValue(e, g, one(x));
            layersToSort.findOrInsert(layer)->value = true;
        }
        if (py)
            py->setNormValue(e, g, one(y));
        if (bw)
            bw->setNormValue(e, g, one(P->bandwidth));
        if (dyn)
            dyn->setNormValue(e, g, one(P->dynamics));
    }
}

ErrorChain* CControlSurfaceBase::flushPendingEdits()
{
    PendingEditCollection collection;
    CIntKeyMap<bool> layersToSort;
    for (const PendingMove& m : pendingMoves) {
        SurfaceLayerData* r = layerAt(m.layer);
        // The layer may have lost points since the move was queued, so moves whose index no longer
        // exists are dropped.
        if (!r || m.point < 0 || m.point >= r->pointCount)
            continue;
        CUIParam* xy = r->param(LayerParam::kXY);
        if ((m.moveX || m.moveY) && xy) {
            UIParamValue v = xy->getNormValue(m.point, -1);
            // Moves are offsets to the parameter's stored value and stop at the edges: 0.95 moved
            // by 0.1 ends at 1.
            collection.at(xy, m.point) = pair(clamp01(v.values[0] + m.dx), clamp01(v.values[1] + m.dy));
        }
        if (CUIParam* px = r->param(LayerParam::kX); m.moveX && px)
            collection.at(px, m.point) = one(clamp01(px->getNormValue(m.point, -1).values[0] + m.dx));
        if (CUIParam* py = r->param(LayerParam::kY); m.moveY && py)
            collection.at(py, m.point) = one(clamp01(py->getNormValue(m.point, -1).values[0] + m.dy));
    }
    pendingMoves.count = 0;
    // Whole layers and single points are collected after the moves, so for the same element the
    // point's position on the surface replaces the moved value.
    for (auto* n = changedLayers.first(); n; n = changedLayers.next(n))
        if (SurfaceLayerData* r = layerAt(n->key))
            for (int32_t i = 0; i < r->pointCount; ++i)
                collectPointValues(n->key, i, collection, layersToSort);
    changedLayers.clear();
    for (auto* n = changedPoints.first(); n; n = changedPoints.next(n))
        if (layerAt(n->key))
            for (auto* p = n->value.first(); p; p = n->value.next(p))
                collectPointValues(n->key, p->key, collection, layersToSort);
    changedPoints.clear();

    // One write per run of consecutive elements.
    std::vector<UIParamValue> run;
    for (PendingEditCollection::Entry* entry : collection.entries) {
        auto* n = entry->elements.first();
        while (n) {
            const int32_t first = n->key;
            run.clear();
            int32_t next = first;
            // Elements 2, 3, 4 and 7 give two writes, one of three values from 2 on and one of a
            // single value at 7. Elements between the runs are left alone.
            while (n && n->key == next) {
                run.push_back(n->value);
                ++next;
                n = entry->elements.next(n);
            }
            // The change set is not committed here; that is up to the code that ends the edit.
            changeSet.addParam(entry->param);
            entry->param->setNormValues(first, int32_t(run.size()), run.data(), false, -1);
        }
    }
    // Has to follow the writes above: outside a drag the sort reads the points back from the
    // parameter and would otherwise arrange the old values.
    if (simpleXYMode)
        for (auto* n = layersToSort.first(); n; n = layersToSort.next(n))
            if (n->value)
                if (ErrorChain* e = sortSimpleXYPoints(n->key, true, -1, nullptr))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- sorting

ErrorChain* CControlSurfaceBase::sortSimpleXYPoints(int32_t layer, bool write, int32_t group, const double* newPoint)
{
    SurfaceLayerData* r = layerAt(layer);
    CUIParam* xy = r ? r->param(LayerParam::kXY) : nullptr;
    if (!simpleXYMode || !xy || !write)
        return nullptr;
    int32_t n = 0, maxCount = 0;
    if (ErrorChain* e = getPointCount(layer, n, maxCount, group))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    struct Entry {
        double x = 0.0, y = 0.0;
        int32_t previous = -1;
    };
    // Keys are x * 10000; a taken key moves up, so equal x keep their order
    // and a new point goes after the points at its x.
    CRBTree<int64_t, Entry> byX;
    auto insert = [&](const Entry& entry) {
        // The key resolves x to 0.0001. Points at 0.50004 and 0.50001 both round to 5000, so the
        // one with the lower index stays first although its x is larger.
        int64_t key = roundHalfAwayToInt64(entry.x * 10000.0);
        while (byX.find(key))
            ++key;
        byX.findOrInsert(key)->value = entry;
    };
    for (int32_t i = 0; i < n; ++i) {
        Entry entry;
        entry.previous = i;
        // During a drag the points on the surface can be ahead of the parameter, so their raw
        // positions are what counts.
        if (dragChangeStarted) {
            const SurfacePoint* P = r->pointAt(i);
            entry.x = positionToValue(false, layer, P->rawPosX);
            entry.y = positionToValue(true, layer, P->rawPosY);
        } else {
            const UIParamValue v = xy->getNormValue(i, group);
            entry.x = v.values[0];
            entry.y = v.values[1];
        }
        insert(entry);
    }
    if (newPoint) {
        // The previous index of -1 marks the new point: it has no old index to renumber, and since
        // it matches no k it makes the result count as changed.
        insert(Entry {newPoint[0], newPoint[1], -1});
        ++n;
    }
    std::vector<UIParamValue> values;
    values.reserve(size_t(n));
    bool changed = false;
    int32_t k = 0;
    // Renumbering runs on copies, so that a point already moved is not
    // taken for another one moving into its old index.
    PointPair drag = dragPointId, hover = hoveredPointId;
    PairList hovered, selected, ends;
    hovered.copyFrom(hoveredPoints);
    if (currentSelection) {
        selected.copyFrom(currentSelection->selectedPoints);
        ends.copyFrom(currentSelection->segmentEnds);
    }
    PairList hoveredNow, selectedNow, endsNow;
    hoveredNow.copyFrom(hovered);
    selectedNow.copyFrom(selected);
    endsNow.copyFrom(ends);
    for (auto* node = byX.first(); node; node = byX.next(node), ++k) {
        const Entry& entry = node->value;
        SurfacePoint* P = r->pointAt(k);
        // The surface's points take on the sorted positions even when the order turns out
        // unchanged and nothing is written.
        P->posX = P->rawPosX = valueToPosition(false, layer, entry.x);
        P->posY = P->rawPosY = valueToPosition(true, layer, entry.y);
        values.push_back(pair(entry.x, entry.y));
        // k is the new index and previous the old one. If points 1 and 2 have swapped, k = 1 has
        // previous 2, and references to point 2 become references to point 1.
        if (entry.previous == k)
            continue;
        changed = true;
        if (entry.previous < 0)
            continue;
        if (pointDrag.isDragging()) {
            if (dragPointId.layer == layer && dragPointId.point == entry.previous)
                drag.point = k;
            if (hoveredPointId.layer == layer && hoveredPointId.point == entry.previous)
                hover.point = k;
        }
        for (int32_t i = 0; i < hovered.count(); ++i)
            if (hovered[i] == PointPair {layer, entry.previous})
                hoveredNow.items[i].point = k;
        for (int32_t i = 0; i < selected.count(); ++i)
            if (selected[i] == PointPair {layer, entry.previous})
                selectedNow.items[i].point = k;
        for (int32_t i = 0; i < ends.count(); ++i)
            if (ends[i] == PointPair {layer, entry.previous})
                endsNow.items[i].point = k;
    }
    // With the order unchanged the parameter needs no second write and the indices still hold.
    if (!changed)
        return nullptr;
    dragPointId = drag;
    hoveredPointId = hover;
    hoveredPoints.copyFrom(hoveredNow);
    if (currentSelection) {
        currentSelection->selectedPoints.copyFrom(selectedNow);
        currentSelection->segmentEnds.copyFrom(endsNow);
        if (dragSegment >= 0 && dragSegment < segmentLines.count && endsNow.count() == 2) {
            const SegmentLine& line = *segmentLines[dragSegment];
            // The dragged segment is known by its index in segmentLines. Once its line no longer
            // joins the renumbered ends, that index stands for another segment and is marked
            // stale.
            dragSegmentStale = !(line.from == endsNow[0] && line.to == endsNow[1]);
        }
    }
    // The full list is written, because one point changing places shifts those in between.
    xy->setNormValues(0, n, values.data(), true, group);
    return nullptr;
}

// ---------------------------------------------------------------- resetting

ErrorChain* CControlSurfaceBase::resetPointHeight(const PointPair& pair)
{
    SurfaceLayerData* r = layerAt(pair.layer);
    CUIParam* xy = r ? r->param(LayerParam::kXY) : nullptr;
    if (!simpleXYMode || !isValidPair(pair) || !xy)
        return nullptr;
    SurfacePoint* P = r->pointAt(pair.point);
    // Only the height changes, x stays. The raw height is set as well because collectPointValues
    // reads it when the flush below writes the point.
    P->posY = P->rawPosY = clamp01(valueToPosition(true, pair.layer, xy->getDefaultNormValue(pair.point, 1)));
    markPointChanged(pair);
    if (ErrorChain* e = flushPendingEdits())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    clearHoverAndSelection();
    queuePlacement();
    return nullptr;
}

// Resets one point, or with -1 the whole layer including its freeform flag and its count. An
// undoId other than -1 ties the resets to undo data the caller has created and will submit, as
// onReset does.
void CControlSurfaceBase::resetLayerPoint(SurfaceLayerData& layerData, int32_t point, int64_t undoId)
{
    // The element relative to the ui-param; -1 asks for every element.
    auto reset = [&](CUIParam* p, int32_t element) {
        // The element is relative to the parameter's own, so "every element" must be expressed so
        // that the sum is -1: for a parameter at element 3, -4 is passed.
        if (p)
            p->resetValue(element < 0 ? -1 - p->element : element, undoId == -1, false, -1, undoId);
    };
    if (point == -1)
        reset(layerData.param(LayerParam::kFreeformDrawing), 0);
    for (LayerParam which : kPointParams)
        reset(layerData.param(which), point);
    if (point == -1)
        reset(layerData.param(LayerParam::kCount), -1);
}

void CControlSurfaceBase::resetSliderAt(bool withLinked, double x, double y)
{
    if (!sliderMode)
        return;
    // The search radius is so large that the nearest marker is found from any place on the
    // surface.
    const int32_t m = findNearestPointMarker(true, false, false, x, y, 1e10);
    if (m >= 0 && isValidPair(pointMarkers[m]->pair())) {
        const PointPair p = pointMarkers[m]->pair();
        resetLayerPoint(*layers[p.layer], p.point, -1);
        if (withLinked) {
            const int32_t linked = findLayerByName(layers[p.layer]->linkedLayerName);
            // The linked layer may hold fewer points, so its point of the same index is reset only
            // if it exists.
            if (linked >= 0 && p.point < layers[linked]->pointCount)
                resetLayerPoint(*layers[linked], p.point, -1);
        }
    }
    // Hover is cleared even if no marker was found.
    hoveredPoints.clear();
    hoveredPointId = PointPair();
    currentGraphPointDirty = true;
    redraw();
    hoveredSliderPoint = PointPair();
}

// ---------------------------------------------------------------- freeform drawing

ErrorChain* CControlSurfaceBase::setFreeformDrawing(int32_t layer, bool on)
{
    SurfaceLayerData* r = layerAt(layer);
    // Asking for the state the layer is already in does nothing and leaves no undo entry, so
    // callers such as performCsvLoad can switch freeform off without checking first.
    if (!r || r->freeformActive == on)
        return nullptr;
    r->freeformActive = on;
    queuePlacement();
    if (currentSelection)
        currentSelection->clear(true);
    CUIParam* xy = r->param(LayerParam::kXY);
    CUIParam* flag = r->param(LayerParam::kFreeformDrawing);
    changeSet.addParam(xy);
    changeSet.addParam(flag);
    if (flag)
        flag->setValue(0, -1, one(on ? 1.0 : 0.0));
    int32_t n = 0, maxCount = 0;
    if (ErrorChain* e = getPointCount(layer, n, maxCount, -1))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (xy && n > 0) {
        std::vector<double> xs, ys;
        xs.resize(size_t(n));
        ys.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const UIParamValue v = xy->getNormValue(i, -1);
            xs[size_t(i)] = v.values[0];
            ys[size_t(i)] = v.values[1];
        }
        std::vector<UIParamValue> out;
        if (on) {
            // Fewer than two points would divide by zero below.
            const int32_t m = r->freeformPointCount < 2 ? 2 : r->freeformPointCount;
            std::vector<double> heights;
            heights.resize(size_t(m), 0.0);
            CurveInterpTable table;
            curveInterpTableInit(table, m, false, 0.5);
            curveInterpApply(table, xs.data(), ys.data(), n, heights.data(), m, 0.0, 1);
            curveInterpTableFree(table);
            // Switching on replaces the points with m evenly spaced ones on the interpolated
            // curve. For m = 5 they sit at x = 0, 0.25, 0.5, 0.75 and 1.
            for (int32_t i = 0; i < m; ++i)
                out.push_back(pair(double(i) / double(m - 1), heights[size_t(i)]));
        } else {
            for (int32_t i = 0; i < n; ++i)
                out.push_back(pair(xs[size_t(i)], ys[size_t(i)]));
            size_t i = 0;
            // Switching off thins the points out: a middle point close to the line between its
            // neighbours is dropped. The first and last points stay, and with fewer than three the
            // loop does not run.
            while (i + 2 < out.size()) {
                const UIParamValue& A = out[i];
                const UIParamValue& B = out[i + 1];
                const UIParamValue& C = out[i + 2];
                const double dx = C.values[0] - A.values[0], dy = C.values[1] - A.values[1];
                // The distance of B from the line through A and C. For A (0, 0), B (0.5, 0.1) and
                // C (1, 0) it is 0.1.
                const double d = std::fabs((A.values[1] - B.values[1]) * dx - (A.values[0] - B.values[0]) * dy) /
                    std::hypot(dx, dy);
                if (d < r->freeformDistanceThreshold)
                    out.erase(out.begin() + std::ptrdiff_t(i + 1));
                else
                    ++i;
            }
        }
        xy->setNormValues(0, int32_t(out.size()), out.data(), true, -1);
    }
    changeSet.commit(CString("Freeform drawing mode toggle"));
    return nullptr;
}

// ---------------------------------------------------------------- automatic band settings

double CControlSurfaceBase::getAutoBandType(int32_t layer, double x)
{
    SurfaceLayerData* r = layerAt(layer);
    CUIParam* position = r ? r->positionParam(simpleXYMode) : nullptr;
    if (!position || !position->bridge)
        return 0.0;
    // The position becomes a frequency rounded to whole hertz. Both ends of a range belong to it,
    // and where ranges overlap the first in the table wins. Without a match, or without a bridge
    // to convert with, the type is 0.
    const int32_t f =
        roundHalfAwayToInt32(position->bridge->normToPlain(0, positionToValue(false, layer, x)));
    for (const AutoBandType& t : autoBandTypes)
        if (t.fromHz <= f && f <= t.toHz)
            return double(t.type);
    return 0.0;
}

double CControlSurfaceBase::getAutoBandwidth(int32_t layer, double x, double fallback)
{
    SurfaceLayerData* r = layerAt(layer);
    CUIParam* px = r ? r->param(LayerParam::kX) : nullptr;
    if (!px || !px->bridge)
        return fallback;
    const double f = px->bridge->normToPlain(0, positionToValue(false, layer, x));
    // Frequencies below 1 are turned away here and for the neighbour below, because the ratio and
    // its logarithm need positive values.
    if (f < 1.0)
        return fallback;
    int32_t nearest = -1;
    double best = 0.0;
    for (int32_t i = 0; i < r->pointCount; ++i) {
        const SurfacePoint* p = r->pointAt(i);
        // Points with filter mode 0 do not count as neighbours.
        if (p->filterMode == 0)
            continue;
        const double d = std::fabs(p->posX - x);
        if (nearest < 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest < 0)
        return fallback;
    const double g = px->bridge->normToPlain(0, positionToValue(false, layer, r->pointAt(nearest)->posX));
    if (g < 1.0)
        return fallback;
    // The bandwidth is the distance to the nearest band in octaves, held between 0.25 and 2.5.
    // From 1000, a band at 2000 gives 1, one at 1100 gives 0.14 and so 0.25, and one at 8000 gives
    // 3 and so 2.5.
    const double octaves = std::fabs(std::log(g / f)) / std::log(2.0);
    return octaves < 0.25 ? 0.25 : (octaves > 2.5 ? 2.5 : octaves);
}

} // namespace dax
