// The control surface's gestures, as the pointer handlers of
// ControlSurfaceInput.cpp start, drive and end them: the point, group and
// segment drags, the bandwidth and dynamics drags, freehand strokes, pan
// and zoom.
//
// A drag works on pointDrag's axes: axis 0 follows the pointer, one more
// axis per selected point carries that point's own horizontal speed (glued
// curves). Point edits are queued and flushed by the update timer while a
// button is down, then once more at the release.
//
// Ownership: the drag state belongs to the surface; the scroller base views
// and the layers' parameters to the tree. Threads: the user-interface
// thread only.
#include "UI/Controls/ControlSurface/ControlSurfaceEvents.h"

#include "Core/Text/NumberText.h"
#include "UI/Window/HIDSnapshot.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/UIParam.h"
#include "UI/View/ViewArea.h"

#include <cmath>

namespace dax {

namespace {

// Relative tolerance, about one double rounding step, for beginPointDrag's test whether the
// grabbed point starts at mid height.
constexpr double kEps = 2.2204461e-16;

} // namespace

// ---------------------------------------------------------------- pan

ErrorChain* CControlSurfaceEvents::panBy(double dx, double dy)
{
    // One scroller axis: the view it moves, the attributes and area cells that hold its visible
    // ratio and its offset, and the requested shift. Ratio and offset are fractions of the whole
    // content, so their sum must not pass 1.
    struct Axis {
        CView* view;
        const char* ratioName;
        const char* offsetName;
        int32_t ratioCell, offsetCell;
        double delta;
    };
    const Axis axes[2] = {{scrollerBaseViewX.resolve(), "ratio-x", "offset-x", kCellRatioX, kCellOffsetX, dx},
        {scrollerBaseViewYAlt.resolve(), "ratio-y", "offset-y", kCellRatioY, kCellOffsetY, dy}};
    for (const Axis& ax : axes) {
        if (!ax.view)
            continue;
        // Without a scrollable area the ratio counts as 1 and the offset as 0, so the clamp below
        // brings any shift back to offset 0.
        const bool cells = ax.view->area && ax.view->area->isScrollable;
        const double w = cells ? ax.view->area->cell(ax.ratioCell) : 1.0;
        const double o = cells ? ax.view->area->cell(ax.offsetCell) : 0.0;
        // Keeps the visible part inside the content. With ratio 0.25, offset 0.7 and a shift of
        // 0.1 the sum would be 1.05, so the offset stops at 0.75.
        double n = std::fmax(0.0, o + ax.delta);
        if (w + n > 1.0)
            n = 1.0 - w;
        if (ErrorChain* e = ax.view->setAttrDouble(CString(ax.offsetName), n, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// ---------------------------------------------------------------- point drag

void CControlSurfaceEvents::prepareSelectionDrag(bool withOffset)
{
    // Rebuilds the per-point start data from the present positions. It adds axes to pointDrag, so
    // startDrag has to come first, and dragPoints calls it again when a point's height is changed
    // under a running drag. With withOffset the distance from the readout point to the press
    // position is kept, otherwise it is zero.
    double at[2] = {0.0, 0.0};
    if (withOffset && getReadoutPointPosition(at)) {
        dragPointerOffset[0] = pressPosition[0] - at[0];
        dragPointerOffset[1] = pressPosition[1] - at[1];
    } else {
        dragPointerOffset[0] = dragPointerOffset[1] = 0.0;
    }
    dragStartPositions.count = 0;
    // Axis 0 is the default for every point of every layer. This wipes indices left by an earlier
    // drag; the selected points that resolve get an axis of their own below.
    for (SurfaceLayerData* r : layers)
        for (SurfacePoint* p : r->points)
            p->dragAxisIndex = 0;
    double minX = 1.0, maxX = 0.0, minY = 1.0, maxY = 0.0;
    const int32_t n = currentSelection ? currentSelection->selectedPoints.count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        // The entry is appended before the point is looked up, so a pair that does not resolve
        // still takes a slot. dragStartPositions[i] therefore belongs to selectedPoints[i], which
        // dragPoints and the anchor search rely on.
        DragStart& start = dragStartPositions.append(DragStart());
        SurfacePoint* p = getPointData(currentSelection->selectedPoints[i]);
        if (!p)
            continue;
        start.x = clamp01(p->posX);
        start.y = clampPositionUnlessGlued(glueApplied ? p->rawPosY : p->posY);
        pointDrag.addAxis();
        p->dragAxisIndex = pointDrag.axisCount() - 1;
        minX = std::fmin(minX, start.x);
        maxX = std::fmax(maxX, start.x);
        // Heights are turned over here because positions count up from the bottom and pixels count
        // down. Starts at 0.2 and 0.7 give 0.3 and 0.8, which in a plot 400 px high is a box
        // beginning 120 px below its top and 200 px tall.
        minY = std::fmin(minY, 1.0 - start.y);
        maxY = std::fmax(maxY, 1.0 - start.y);
    }
    const ViewRect& P = plotRect;
    double limitY = P.y, limitH = P.height;
    SurfaceLayerData* cur = layerAt(currentLayerIndex);
    CMinMax* range = cur ? cur->minMaxY.resolve() : nullptr;
    CUIParam* y = cur ? cur->param(LayerParam::kY) : nullptr;
    // On glued curves the vertical limit follows the full range of the Y parameter instead of the
    // visible one. If the parameter runs from -30 to 30 and the axis shows -15 to 15, t0 is -0.5
    // and t1 is 1.5, so the limit is twice the plot height. An empty range is left out because it
    // would divide by zero.
    if (glueApplied && range && y && range->max != range->min) {
        const double t0 = (y->normToDisplay(0, 0.0) - range->min) / (range->max - range->min);
        const double t1 = (y->normToDisplay(0, 1.0) - range->min) / (range->max - range->min);
        limitY = t0 * P.height;
        limitH = (t1 - t0) * P.height;
    }
    pointDrag.setLimitsFromRects(P.x, limitY, P.width, limitH, minX * P.width + P.x, minY * P.height + P.y,
        (maxX - minX) * P.width, (maxY - minY) * P.height);
}

// Starts pointDrag, settles what was grabbed, records the selection's start data and chooses the
// scale anchor. The first real change is left to dragPoints, which uses dragChangeStarted, cleared
// here, to do its one-time work.
ErrorChain* CControlSurfaceEvents::beginPointDrag(
    const PointPair& point, double x, double y, double pressX, double pressY)
{
    // The press position becomes the drag's reference point: the snapshot's
    // pointer is moved there for the start and put back.
    CHIDSnapshot* snapshot = getHIDSnapshot();
    double saved[2] = {0.0, 0.0};
    if (snapshot) {
        double ox = 0.0, oy = 0.0;
        getWindowOrigin(ox, oy);
        // pixelFactor converts between tracked units and view pixels. The formula shifts the
        // tracked position by (press - current) / f: with f = 2, x = 110 and pressX = 100 it moves
        // 5 units to the left.
        const double f = area && area->scaleRecord ? area->scaleRecord->pixelFactor : 1.0;
        saved[0] = snapshot->trackedPosition[0];
        saved[1] = snapshot->trackedPosition[1];
        snapshot->trackedPosition[0] = ox + ((saved[0] - ox) * f - x + pressX) / f;
        snapshot->trackedPosition[1] = oy + ((saved[1] - oy) * f - y + pressY) / f;
    }
    ErrorChain* started = pointDrag.startDrag(this, nullptr, currentLayerVertical != 0, true, false);
    // The tracked position is put back before the result of startDrag is examined, so a failed
    // start does not leave the pointer displaced.
    if (snapshot) {
        snapshot->trackedPosition[0] = saved[0];
        snapshot->trackedPosition[1] = saved[1];
    }
    if (started)
        return DAX_PASS_ERROR_OBJ(started, getFullName());
    dragChangeStarted = false;
    dragSegmentStale = false;

    // The grabbed item is chosen in order: the sweep's current point, the point handed in, the
    // nearest marker, and last the nearest segment. Either dragPointId is set or dragSegment is 0
    // or more; an index outside segmentLines becomes -1, meaning nothing is grabbed.
    dragSegment = -1;
    if (sweep.isActive()) {
        dragPointId = sweep.currentPoint;
    } else if (!point.isNone()) {
        dragPointId = point;
    } else {
        const int32_t hit = findNearestPointMarker(true, false, false, x, y, 1e10);
        if (hit >= 0) {
            dragPointId = pointMarkers[hit]->pair();
        } else {
            dragPointId = PointPair();
            dragSegment = findNearestSegment(true, x, y);
            dragSegmentPosition = 0.0;
            if (dragSegment >= 0 && dragSegment < segmentLines.count) {
                double at[2], length = 0.0;
                projectOnSegment(*segmentLines[dragSegment], x, y, at, dragSegmentPosition, length);
            } else {
                dragSegment = -1;
            }
        }
    }
    // The pointer offset is kept only when the item was looked up from the pointer position; with
    // a given point or an active sweep it is zero.
    prepareSelectionDrag(point.isNone() && !sweep.isActive());

    // The scale anchor: the selected point farthest from mid height.
    scaleAnchorId = PointPair();
    const int32_t n = currentSelection ? currentSelection->selectedPoints.count() : 0;
    bool anchorBelow = false;
    if (scaleMultiplePoints && !simpleXYMode && n >= 2) {
        // The comparison is strict, so among equally distant points the first in the selection
        // wins. If all of them start at exactly 0.5 there is no anchor, and dragPoints then keeps
        // the factor at 1 and the heights unchanged.
        double farthest = 0.0;
        for (int32_t i = 0; i < n && i < dragStartPositions.count; ++i) {
            const double d = std::fabs(dragStartPositions[i].y - 0.5);
            if (d > farthest) {
                farthest = d;
                scaleAnchorId = currentSelection->selectedPoints[i];
                anchorBelow = dragStartPositions[i].y < 0.5;
            }
        }
    }
    // A focus still pending takes precedence over the current one. A grabbed point at mid height,
    // within rounding, has no side of its own and takes the anchor's.
    const PointPair grabbed = isValidPair(pendingFocus) ? pendingFocus : focusedPoint;
    bool grabbedBelow = false;
    const int32_t gi = currentSelection ? currentSelection->selectedPoints.indexOf(grabbed) : -1;
    if (gi >= 0 && gi < dragStartPositions.count) {
        const double w = dragStartPositions[gi].y;
        grabbedBelow = std::fabs(w - 0.5) <= (std::fabs(w) + 0.5) * kEps ? anchorBelow : w < 0.5;
    }
    // Makes the grabbed point follow the pointer's vertical direction even when the anchor lies on
    // the other side of mid height, where the same scaling moves points the opposite way.
    scaleDirection = grabbedBelow == anchorBelow ? 1.0 : -1.0;

    if (currentSelection)
        hoveredPoints.copyFrom(currentSelection->selectedPoints);
    else
        hoveredPoints.clear();
    // While a rubber band is dragged, pointDrag runs as well but does not count as a point drag,
    // so endPointDragState then leaves the grabbed item alone.
    pointDragActive = !rubberBandActive;
    return nullptr;
}

// Applies one pointer move to all selected points. Positions are computed from the recorded starts
// plus the total movement, not added up move by move, so a point held at a limit returns with the
// pointer instead of drifting.
ErrorChain* CControlSurfaceEvents::dragPoints(bool mirrorLinked, bool fine)
{
    if (plotRect.width < 1.0 || plotRect.height < 1.0 || !currentSelection)
        return nullptr;
    const PairList& sel = currentSelection->selectedPoints;
    // Every selected point's axis takes the focused point's glueLabelFactor as its horizontal
    // factor, while the vertical factor stays 1. If the focused point does not resolve, the
    // factors are left as they are.
    if (glueApplied) {
        if (SurfacePoint* f = getPointData(currentSelection->focusedPoint()))
            for (int32_t i = 0; i < sel.count(); ++i)
                if (SurfacePoint* p = getPointData(sel[i]))
                    if (p->dragAxisIndex < pointDrag.axisCount()) {
                        pointDrag.axis(p->dragAxisIndex)->factorX = f->glueLabelFactor;
                        pointDrag.axis(p->dragAxisIndex)->factorY = 1.0;
                    }
    }
    pointDrag.updateDelta(fine, false);
    // A cursor distance below 1 returns before anything is edited, so a press that hardly moves
    // adds no parameter to changeSet.
    if (pointDrag.getCursorDistance() < 1.0)
        return nullptr;
    pointDrag.wrapCursor();

    if (!dragChangeStarted) {
        if (isValidPair(dragPointId) || dragSegment >= 0) {
            dragChangeStarted = true;
            // One-time step at the first effective move of a drag. The fourth argument of
            // toggleBandFilter is true only for the last selected pair, and the call reports
            // through glued whether the height has to be reset below.
            for (int32_t i = 0; i < sel.count(); ++i) {
                const PointPair pair = sel[i];
                if (!isValidPair(pair))
                    continue;
                bool glued = false;
                if (ErrorChain* e = toggleBandFilter(pair, true, i == sel.count() - 1, glued))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
                SurfaceLayerData* r = layerAt(pair.layer);
                SurfacePoint* p = getPointData(pair);
                CUIParam* y = r ? r->param(LayerParam::kY) : nullptr;
                if (glued && y && p) {
                    // The parameter joins changeSet before its value is altered. As the point now
                    // sits at 0.5, the start data is taken again; otherwise the loop further down
                    // would compute its height from the old start.
                    changeSet.addParam(y);
                    UIParamValue half;
                    half.values[0] = 0.5;
                    y->setNormValue(pair.point, -1, half);
                    p->posY = p->rawPosY = 0.5;
                    prepareSelectionDrag(true);
                    markPointChanged(pair);
                }
            }
            // A segment drag has no grabbed point, so the layer comes from the point at which the
            // segment begins.
            int32_t dragLayer = dragPointId.layer;
            if (dragSegment >= 0 && dragSegment < segmentLines.count)
                dragLayer = segmentLines[dragSegment]->from.layer;
            SurfaceLayerData* r = layerAt(dragLayer);
            if (!r)
                return nullptr;
            dragParams.count = 0;
            for (LayerParam which : {LayerParam::kXY, LayerParam::kX, LayerParam::kY, LayerParam::kBw, LayerParam::kDyn})
                if (CUIParam* p = r->param(which)) {
                    dragParams.append(p);
                    changeSet.addParam(p);
                }
        }
    }

    DragAxis* a0 = pointDrag.axis(0);
    const double s = pointDrag.dragFactor;
    // Vertical movement as a fraction of the plot height, positive downwards. It is subtracted
    // from the start: 40 px down in a 400 px plot takes a point from 0.6 to 0.5.
    const double t = s * a0->positionY / plotRect.height;
    double factor = 1.0;
    const bool scaling = scaleMultiplePoints && !simpleXYMode && sel.count() >= 2;
    if (scaling) {
        const int32_t ai = sel.indexOf(scaleAnchorId);
        SurfacePoint* anchor = ai >= 0 ? getPointData(scaleAnchorId) : nullptr;
        if (anchor && ai < dragStartPositions.count) {
            // Scaling stretches all distances from mid height by one factor, chosen so that the
            // anchor moves as far as the pointer. With the anchor at 0.8, v is 0.3; 30 px up in a
            // 300 px plot gives (0.3 + 0.1) / 0.3 = 1.33. The anchor lands at 0.9 and a point at
            // 0.65 goes to 0.7. A zero v would divide by zero.
            const double v = dragStartPositions[ai].y - 0.5;
            if (v != 0.0)
                factor = (v - a0->unlimitedY * s / plotRect.height * scaleDirection) / v;
        }
    }

    for (int32_t i = 0; i < sel.count(); ++i) {
        const PointPair pair = sel[i];
        SurfacePoint* p = getPointData(pair);
        if (!p)
            continue;
        SurfaceLayerData& L = *layerAt(pair.layer);
        const int32_t k = pair.point;
        const bool hasStart = i < dragStartPositions.count;
        bool fixedX = p->isFixedX;
        // In simple XY mode the first and last points of a layer keep their horizontal position,
        // except on a sweep layer. The other points are held 0.001 inside them further down.
        if (simpleXYMode && !sweep.isSweepLayer(pair.layer) && (k == 0 || k == L.pointCount - 1))
            fixedX = true;
        if (!fixedX) {
            double x = p->posX;
            if (hasStart) {
                DragAxis* own = glueApplied && p->dragAxisIndex < pointDrag.axisCount() ? pointDrag.axis(p->dragAxisIndex) : a0;
                x = dragStartPositions[i].x + s * own->positionX / plotRect.width;
            }
            if (simpleXYMode && !sweep.isActive() && L.pointCount > 0) {
                x = std::fmax(x, L.pointAt(0)->posX + 0.001);
                x = std::fmin(x, L.pointAt(L.pointCount - 1)->posX - 0.001);
            }
            // Neighbours are read at their current positions, so those earlier in the selection
            // have already moved. The upper bound is applied last and wins when the gap is too
            // small: between 0.40 and 0.50 with a distance of 0.06, the result is 0.44.
            if (!L.isVertical && L.minDistance > 0.0) {
                if (k > 0)
                    x = std::fmax(x, L.pointAt(k - 1)->posX + L.minDistance);
                if (k + 1 < L.pointCount)
                    x = std::fmin(x, L.pointAt(k + 1)->posX - L.minDistance);
            }
            x = clamp01(x);
            // The positions of the layer's values 0 and 1 bound the point as well, so it cannot
            // leave the parameter's range even where the plot shows more.
            const double lo = valueToPosition(false, pair.layer, 0.0);
            const double hi = valueToPosition(false, pair.layer, 1.0);
            x = x < lo ? lo : std::fmin(x, hi);
            p->posX = p->rawPosX = x;
            DAX_TRY(updateGlue());
            markPointChanged(pair);
        }
        if (!p->isFixedY) {
            double y = p->posY;
            if (hasStart)
                y = scaling ? (dragStartPositions[i].y - 0.5) * factor + 0.5 : dragStartPositions[i].y - t;
            if (L.isVertical && L.minDistance > 0.0) {
                if (k > 0)
                    y = std::fmax(y, L.pointAt(k - 1)->posY + L.minDistance);
                if (k + 1 < L.pointCount)
                    y = std::fmin(y, L.pointAt(k + 1)->posY - L.minDistance);
            }
            // On glued curves the height is stored unclamped, as it may lie outside the visible
            // 0..1.
            if (!glueApplied) {
                y = clamp01(y);
                const double lo = valueToPosition(true, pair.layer, 0.0);
                const double hi = valueToPosition(true, pair.layer, 1.0);
                y = y < lo ? lo : std::fmin(y, hi);
            }
            p->posY = p->rawPosY = y;
            markPointChanged(pair);
        }
        if (mirrorLinked) {
            const int32_t linked = findLayerByName(L.linkedLayerName);
            if (linked >= 0) {
                // Moves for the same linked point are merged into one entry, so several pointer
                // moves between two flushes add up. That is why the per-move deltas are used here
                // and not the total positions. The pointer into pendingMoves is used only until
                // the next append.
                PendingMove* move = nullptr;
                for (PendingMove& m : pendingMoves)
                    if (m.layer == linked && m.point == k)
                        move = &m;
                if (!move) {
                    PendingMove fresh;
                    fresh.layer = linked;
                    fresh.point = k;
                    move = &pendingMoves.append(fresh);
                }
                move->moveX |= p->isFixedX ? 0 : 1;
                move->moveY |= p->isFixedY ? 0 : 1;
                // The horizontal sign is reversed, while the vertical one matches the fall in
                // position, since pixels count downwards. At drag factor 1, a move of 10 px right
                // and 20 px down in a 500 by 400 plot adds -0.02 to dx and -0.05 to dy.
                move->dx -= a0->deltaX * s / plotRect.width;
                move->dy -= s * a0->deltaY / plotRect.height;
            }
        }
    }

    // The display order is updated after all points have moved, so it is worked out from the final
    // positions of this move.
    for (auto* n = changedLayers.first(); n; n = changedLayers.next(n))
        updateDisplayOrder(n->key);
    for (auto* n = changedPoints.first(); n; n = changedPoints.next(n))
        updateDisplayOrder(n->key);
    armAutoScroll();

    // Layers with isDragSegments do not wait for the update timer here. The flush takes no layer
    // argument, so the first such layer is enough to trigger it and the loop stops.
    if (simpleXYMode) {
        for (int32_t i = 0; i < sel.count(); ++i) {
            SurfaceLayerData* r = getPointData(sel[i]) ? layerAt(sel[i].layer) : nullptr;
            if (r && r->isDragSegments) {
                DAX_TRY(flushPendingEdits());
                break;
            }
        }
    }
    return nullptr;
}

void CControlSurfaceEvents::endPointDragState()
{
    pointDrag.endDrag();
    if (pointDragActive) {
        pointDragActive = false;
        dragPointId = PointPair();
        dragSegment = -1;
    }
}

void CControlSurfaceEvents::endPointDrag()
{
    // Empties dragParams as well, which endPointDragState leaves untouched.
    dragParams.count = 0;
    endPointDragState();
}

// ---------------------------------------------------------------- bandwidth and dynamics

// The bandwidth or dynamics drag starts once, recording the selected
// points' values.
ErrorChain* CControlSurfaceEvents::beginValueDrag(bool dynamics)
{
    bool& active = dynamics ? dynamicsDragActive : bandwidthDragActive;
    if (active)
        return nullptr;
    active = true;
    if (ErrorChain* e = (dynamics ? dynamicsDrag : bandwidthDrag).startDrag(this, nullptr, false, true, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CInlineArray<double>& starts = dynamics ? dynamicsStart : bandwidthStart;
    // Only points that resolve get an entry, unlike in dragStartPositions. dragValue must
    // therefore count with its own k and not with the selection index.
    starts.count = 0;
    if (currentSelection)
        for (int32_t i = 0; i < currentSelection->selectedPoints.count(); ++i)
            if (SurfacePoint* p = getPointData(currentSelection->selectedPoints[i]))
                starts.append(dynamics ? p->dynamics : p->bandwidth);
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::beginBandwidthDrag()
{
    return beginValueDrag(false);
}

ErrorChain* CControlSurfaceEvents::beginDynamicsDrag()
{
    return beginValueDrag(true);
}

ErrorChain* CControlSurfaceEvents::dragValue(bool dynamics, bool fine)
{
    CDragInfo& drag = dynamics ? dynamicsDrag : bandwidthDrag;
    // A caller may skip the begin call: the first move starts the drag and records the values.
    if (!(dynamics ? dynamicsDragActive : bandwidthDragActive))
        DAX_TRY(beginValueDrag(dynamics));
    drag.updateDelta(fine, true);
    drag.wrapCursor();
    if (plotRect.width <= 0.0 || !currentSelection)
        return nullptr;
    // Only horizontal movement counts, and the full plot width equals the whole range of 1. At
    // drag factor 1, 50 px in a 500 px plot raises a value of 0.3 to 0.4.
    const double d = drag.dragFactor * drag.axis(0)->positionX / plotRect.width;
    const CInlineArray<double>& starts = dynamics ? dynamicsStart : bandwidthStart;
    int32_t k = 0;
    for (int32_t i = 0; i < currentSelection->selectedPoints.count(); ++i) {
        const PointPair pair = currentSelection->selectedPoints[i];
        SurfacePoint* p = getPointData(pair);
        if (!p)
            continue;
        // A point beyond the recorded starts, for instance after the selection grew, continues
        // from its present value.
        const double start = k < starts.count ? starts[k] : (dynamics ? p->dynamics : p->bandwidth);
        ++k;
        const double v = start + d;
        // The drag is shared, so one point running past its end by more than 0.0001 caps it for
        // the whole selection. The stored value is clamped to 0..1 in either case.
        if (v < -1e-4 || v > 1.0001)
            drag.capAtCurrentValue();
        (dynamics ? p->dynamics : p->bandwidth) = clamp01(v);
        markPointChanged(pair);
    }
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::dragBandwidth(bool fine)
{
    return dragValue(false, fine);
}

ErrorChain* CControlSurfaceEvents::dragDynamics(bool fine)
{
    return dragValue(true, fine);
}

void CControlSurfaceEvents::endBandwidthDrag()
{
    // Does nothing when no such drag runs, so it may be called at any release. The cursor goes
    // back to the start held by pointDrag, not to that of bandwidthDrag.
    if (!bandwidthDragActive)
        return;
    bandwidthDragActive = false;
    bandwidthDrag.endDrag();
    pointDrag.warpCursorToStart();
}

void CControlSurfaceEvents::endDynamicsDrag()
{
    if (!dynamicsDragActive)
        return;
    dynamicsDragActive = false;
    dynamicsDrag.endDrag();
    pointDrag.warpCursorToStart();
}

// ---------------------------------------------------------------- freehand

ErrorChain* CControlSurfaceEvents::paintFreehand(bool resetToDefault, double x, double y)
{
    // The stroke is handled as the line from the previous position to this one. The previous
    // position advances even while the travelled distance is still below the threshold, so
    // painting begins from there and not from the press. Slider mode has no threshold.
    const double prev[2] = {freehandLastPosition[0], freehandLastPosition[1]};
    freehandLastPosition[0] = x;
    freehandLastPosition[1] = y;
    freehandDistance += std::hypot(x - prev[0], y - prev[1]);
    if (!sliderMode && freehandDistance < freehandRightButtonDelta)
        return nullptr;

    // Returns the marker's layer if its point can be painted, else null. The same test serves the
    // neighbour search, so points that cannot be painted do not narrow the reach of those that
    // can.
    auto candidate = [&](int32_t i) -> SurfaceLayerData* {
        const PointMarker& m = *pointMarkers[i];
        SurfaceLayerData* r = layerAt(m.layer);
        return r && r->isEditable && !r->hasInactiveParam && getPointData(m.pair()) ? r : nullptr;
    };
    for (int32_t i = 0; i < pointMarkers.count; ++i) {
        SurfaceLayerData* L = candidate(i);
        if (!L)
            continue;
        const PointMarker& m = *pointMarkers[i];
        const bool alongX = L->isVertical;
        const double l = alongX ? m.x : m.y;
        // Distances to the nearest paintable markers on either side. Without a neighbour the huge
        // start value stays, so an outermost point catches the pointer at any distance on its
        // outer side.
        double above = 1e10, below = 1e10;
        for (int32_t j = 0; j < pointMarkers.count; ++j) {
            if (j == i || !candidate(j))
                continue;
            const double o = alongX ? pointMarkers[j]->x : pointMarkers[j]->y;
            if (o > l)
                above = std::fmin(above, o - l);
            else if (o < l)
                below = std::fmin(below, l - o);
        }
        const double u = alongX ? prev[0] : prev[1];
        const double v = alongX ? x : y;
        double w;
        // A point reaches halfway to each neighbour: with markers at 100, 120 and 160, the middle
        // one catches 110 to 140 and takes the pointer's own position. A marker jumped over by a
        // fast move is caught by the crossing test. From 100 to 200, marker 120 gets w = 0.2, so
        // if y went from 50 to 150 it is painted at 70.
        if (v > l - below / 2.0 && v < l + above / 2.0)
            w = 1.0;
        else if ((u < l && l < v) || (v < l && l < u))
            w = std::fabs((l - u) / (v - u));
        else
            continue;
        const PointPair pair = m.pair();
        SurfacePoint* p = getPointData(pair);
        double value;
        if (L->isVertical)
            value = 1.0 - ((prev[1] + w * (y - prev[1])) - plotRect.y) / plotRect.height;
        else
            value = ((prev[0] + w * (x - prev[0])) - plotRect.x) / plotRect.width;
        // The raw position keeps the painted value as it is, and only the other one is clamped to
        // 0..1.
        auto store = [&](double val) {
            if (L->isVertical) {
                p->rawPosY = val;
                p->posY = clamp01(val);
            } else {
                p->rawPosX = val;
                p->posX = clamp01(val);
            }
        };
        store(value);
        if (isValidPair(pair)) {
            bool glued = false;
            if (ErrorChain* e = toggleBandFilter(pair, true, true, glued))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
        // The default replaces the value just painted, so the stroke merely picks which points are
        // reset. Without a Y parameter the painted value remains.
        if (resetToDefault)
            if (CUIParam* py = L->param(LayerParam::kY))
                store(py->getDefaultNormValue(pair.point, 0));
        markPointChanged(pair);
        // Runs until one parameter has been found, as startFreehand empties dragParams for each
        // stroke. The combined XY parameter is preferred to the single one of the layer's
        // direction.
        if (dragParams.count == 0) {
            CUIParam* param = L->param(LayerParam::kXY);
            if (!param)
                param = L->param(L->isVertical ? LayerParam::kY : LayerParam::kX);
            if (param) {
                changeSet.addParam(param);
                dragParams.append(param);
            }
        }
    }
    return nullptr;
}

void CControlSurfaceEvents::startFreehand(bool resetToDefault, double x, double y, ErrorChain*& error)
{
    // The last position is set to the press point, so the first paintFreehand call covers no
    // distance. Slider mode paints at once, while other modes wait for the threshold. dragParams
    // is emptied before that call because it may already fill it. Its result is returned through
    // error.
    freehandDistance = 0.0;
    freehandLastPosition[0] = x;
    freehandLastPosition[1] = y;
    hoveredPoints.clear();
    hoveredPointId = PointPair();
    currentGraphPointDirty = true;
    redraw();
    hoveredSliderPoint = PointPair();
    freehandPaintActive = true;
    dragParams.count = 0;
    error = paintFreehand(resetToDefault, x, y);
}

// ---------------------------------------------------------------- zoom

ErrorChain* CControlSurfaceEvents::resetZoom()
{
    if (CView* v = scrollerBaseViewX.resolve()) {
        // The offset goes to 0 first, so offset plus ratio stays within 1 while the ratio grows.
        DAX_TRY(v->setAttrDouble(CString("offset-x"), 0.0, true));
        DAX_TRY(v->setAttrDouble(CString("ratio-x"), 1.0, true));
    }
    if (CView* v = scrollerBaseViewYAlt.resolve()) {
        DAX_TRY(v->setAttrDouble(CString("offset-y"), 0.0, true));
        DAX_TRY(v->setAttrDouble(CString("ratio-y"), 1.0, true));
    }
    // Cancels a pending auto-scroll, which would otherwise pull the view away from the reset
    // position.
    autoScrollPending = false;
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::zoomToRect(double endX, double endY)
{
    const double start[2] = {clamp01(zoomStart[0]), clamp01(zoomStart[1])};
    const double end[2] = {clamp01(endX), clamp01(endY)};
    // A rectangle whose diagonal is under 10 px changes nothing, so a slip of the pointer does not
    // zoom.
    if (std::hypot((end[0] - start[0]) * plotRect.width, (end[1] - start[1]) * plotRect.height) < 10.0)
        return nullptr;
    struct Axis {
        CView* view;
        const char* ratioName;
        const char* offsetName;
        bool isX;
    };
    const Axis axes[2] = {{scrollerBaseViewX.resolve(), "ratio-x", "offset-x", true},
        {scrollerBaseViewYAlt.resolve(), "ratio-y", "offset-y", false}};
    for (int32_t k = 0; k < 2; ++k) {
        const Axis& ax = axes[k];
        if (!ax.view)
            continue;
        double lo = std::fmin(start[k], end[k]);
        double size = std::fabs(end[k] - start[k]);
        const double minimum = ax.view->area ? (ax.isX ? ax.view->area->minRatioX : ax.view->area->minRatioY) : 0.0;
        // A selection smaller than the view's minimum ratio is widened about its centre. With a
        // start of 0.5, a size of 0.02 and a minimum of 0.1, the start becomes 0.46 and the centre
        // stays at 0.51.
        if (minimum > size) {
            lo += (size - minimum) / 2.0;
            size = minimum;
        }
        DAX_TRY(ax.view->setAttrDouble(CString(ax.ratioName), size, true));
        // Widening can push the range over either end, so it is shifted back inside: a start of
        // 0.95 with size 0.1 becomes 0.9. The offset is set after the ratio because its upper
        // limit depends on the new size.
        double offset = std::fmax(0.0, lo);
        if (offset + size > 1.0)
            offset = 1.0 - size;
        DAX_TRY(ax.view->setAttrDouble(CString(ax.offsetName), offset, true));
    }
    return nullptr;
}

} // namespace dax
