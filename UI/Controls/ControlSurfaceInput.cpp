// The control surface's pointer input: hover, the point, group and segment
// drags, bandwidth and dynamics drags, freehand strokes, the snapped add,
// pan and zoom, the rubber band, presses and releases of both buttons, the
// wheel and the extra buttons.
//
// A drag works on pointDrag's axes: axis 0 follows the pointer, one more
// axis per selected point carries that point's own horizontal speed (glued
// curves). Point edits are queued and flushed by the update timer while a
// button is down, then once more at the release, which closes the undo
// entry of the whole gesture.
#include "UI/Controls/ControlSurfaceEvents.h"

#include "Core/AttrMap.h"
#include "Core/Clipboard.h"
#include "Core/NumberText.h"
#include "UI/GlobalSettings.h"
#include "UI/HIDSnapshot.h"
#include "UI/MinMax.h"
#include "UI/TextView.h"
#include "UI/UIParam.h"
#include "UI/ValueList.h"
#include "UI/ViewArea.h"
#include "UI/WindowSharedData.h"

#include <cmath>

namespace dax {

namespace {

// Relative tolerance beginPointDrag uses to decide whether a grabbed point sits exactly at mid
// height. It is the spacing of doubles at 1.0, so only rounding error counts as equal.
constexpr double kEps = 2.2204461e-16;
// The "button" argument carries a character code. PointerArgs::leftEvent compares it with this
// one, so leftEvent tells which button the event is about, while buttonL and buttonR tell which
// buttons are held.
constexpr int32_t kButtonLeftCode = 76; // 'L'

// The event parameters the pointer handlers read; missing ones are 0/false.
struct PointerArgs {
    explicit PointerArgs(const CAttrMap& a)
        : x(attrArgDouble(a, "x")), y(attrArgDouble(a, "y")), alt(attrArgBool(a, "is-alt")),
          ctrl(attrArgBool(a, "is-ctrl")), shift(attrArgBool(a, "is-shift")),
          buttonL(attrArgBool(a, "is-button-l")), buttonR(attrArgBool(a, "is-button-r")),
          leftEvent(attrArgInt(a, "button") == kButtonLeftCode), doubleClick(attrArgBool(a, "is-double-click"))
    {
    }
    double x, y;
    bool alt, ctrl, shift, buttonL, buttonR, leftEvent, doubleClick;
};

// Limits a position fraction to 0..1. Both comparisons are false for NaN, so a NaN comes back
// unchanged.
double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

} // namespace

// ---------------------------------------------------------------- helpers

double CControlSurfaceEvents::globalWheelPrecision()
{
    CGlobalSettings* s = globalSettings.resolve();
    return s ? s->mouseWheelPrecisionFactorValue : CGlobalSettings::mouseWheelPrecisionFactor(0.0);
}

// Both precision getters read the settings object's stored factor and, when it does not resolve,
// compute the factor belonging to a setting of 0.0. The wheel code therefore has a multiplier with
// or without the settings object.
double CControlSurfaceEvents::globalShiftPrecision()
{
    CGlobalSettings* s = globalSettings.resolve();
    return s ? s->shiftKeyPrecisionFactorValue : CGlobalSettings::shiftKeyPrecisionFactor(0.0);
}

bool CControlSurfaceEvents::isTabletModeOn()
{
    CGlobalSettings* s = globalSettings.resolve();
    return s && s->tabletMode;
}

// Starts or stops the periodic flush of queued edits. Presses that lead to edits switch it on and
// the releases switch it off after their own final flush. Without a timer object nothing is
// subscribed, and edits then reach the parameters only through the explicit flushPendingEdits
// calls.
void CControlSurfaceEvents::listenUpdateTimer(bool on)
{
    CObject* timer = updateTimer.resolve();
    if (!timer)
        return;
    if (on)
        listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
    else
        unlistenObject(timer->getFullName(), CString("tick"));
}

// A locked direction keeps the value it had when the lock came on (or 0).
void CControlSurfaceEvents::holdAxisAt(bool axisX, bool lockOn, bool zeroHeld)
{
    bool& hold = axisX ? pointDrag.holdX : pointDrag.holdY;
    // Held values are recorded only when the lock state changes. The move handler calls this for
    // every event, and recording on each call would let a locked direction creep along with the
    // pointer.
    if (hold == lockOn)
        return;
    hold = lockOn;
    // Every axis is updated, not just axis 0, because glued points take their horizontal position
    // from an axis of their own. With zeroHeld the direction is pinned to where the drag began
    // instead of to its present value.
    for (DragAxis* a : pointDrag.axes) {
        if (axisX) {
            a->heldPositionX = zeroHeld ? 0.0 : a->positionX;
            a->heldSumX = zeroHeld ? 0.0 : a->sumX;
        } else {
            a->heldPositionY = zeroHeld ? 0.0 : a->positionY;
            a->heldSumY = zeroHeld ? 0.0 : a->sumY;
        }
    }
}

// Locks both directions at their present values. The caller passes Ctrl alone as the x lock and
// Ctrl with Alt as the y lock, so at most one direction is locked from there.
void CControlSurfaceEvents::setAxisLocks(bool lockX, bool lockY)
{
    holdAxisAt(true, lockX, false);
    holdAxisAt(false, lockY, false);
}

// ---------------------------------------------------------------- enter, exit, move

ErrorChain* CControlSurfaceEvents::onMouseEnter()
{
    isPointerOutside = false;
    postReadoutUpdate();
    return nullptr;
}

// Drops everything derived from the pointer's position: hovered points, hovered segment and snap
// hint. The hint must go too, since a press with nothing selected treats a non-zero hint as a
// request to add a point.
ErrorChain* CControlSurfaceEvents::onMouseExit()
{
    hoveredPoints.clear();
    hoveredPointId = PointPair();
    currentGraphPointDirty = true;
    redraw();
    snapHint[0] = snapHint[1] = 0.0;
    hoveredSegment = -1;
    isPointerOutside = true;
    postReadoutUpdate();
    updatePointMarkers();
    return nullptr;
}

// Handles one pointer move in a fixed order: pan first, then the direction locks, then the end of
// value drags whose button combination broke, and finally exactly one branch of the long if chain.
// The order of that chain is the priority of the gestures: dynamics, bandwidth, freehand, snapped
// add, rubber band, point drag, hover.
ErrorChain* CControlSurfaceEvents::onMouseMove(CAttrMap& args)
{
    if (ErrorChain* e = CViewBaseCtlEvents::onMouseMove(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const PointerArgs a(args);
    // Fine movement comes from Shift or, in slider mode, from holding the right button during a
    // left-button drag.
    const bool fine = a.shift || (sliderMode && a.leftEvent && a.buttonR);
    const bool wasDown = buttonDown;

    // Panning takes the move for itself and returns before locks, hover or markers are touched.
    // The step since the last move is divided by the plot size, because scroll offsets are
    // fractions: 40 px on an 800 px plot with a dragFactor of 1 moves the offset by 0.05.
    if (panActive) {
        pointDrag.updateDelta(fine, false);
        pointDrag.wrapCursor();
        DragAxis* a0 = pointDrag.axis(0);
        const double s = pointDrag.dragFactor;
        if (ErrorChain* e = panBy(a0->deltaX * s / plotRect.width, s * a0->deltaY / plotRect.height))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }

    // This has to precede the segment and group rules below, which override it for their own
    // direction. In slider mode and during a sweep Ctrl has other uses, so no lock is taken from
    // it.
    if (!sliderMode && !sweep.isActive())
        setAxisLocks(a.ctrl && !a.alt, a.ctrl && a.alt);
    if (pointDrag.isDragging()) {
        if (dragSegment >= 0) {
            // A dragged segment moves vertically only, pinned to its starting x, until Ctrl is
            // held. Ctrl has just locked x through setAxisLocks when Alt is up, and this call
            // lifts that lock again.
            holdAxisAt(true, !a.ctrl, true);
        } else if (simpleXYMode && drawSegments && currentSelection && currentSelection->selectedPoints.count() >= 2) {
            // With line segments drawn, two or more selected points and at least three markers in
            // the first selected point's layer, the group slides horizontally at its starting
            // height. Ctrl without Alt turns this round: setAxisLocks holds x and this call leaves
            // y free.
            int32_t markers = 0;
            const int32_t layer = currentSelection->selectedPoints[0].layer;
            for (int32_t i = 0; i < pointMarkers.count; ++i)
                markers += pointMarkers[i]->layer == layer ? 1 : 0;
            if (markers >= 3)
                holdAxisAt(false, !a.ctrl, true);
        }
    }

    // Plain simple XY mode has no bandwidth or dynamics gestures; they return there while a sweep
    // runs.
    const bool valueDrags = sweep.isActive() || !simpleXYMode;
    // Bandwidth is dragged with both buttons, or with the left button and Alt but not Ctrl, and
    // the event must be the left button's. Both buttons plus Ctrl can satisfy this and the
    // dynamics test below at once; the dynamics branch is checked first and gets the move.
    const bool bw = valueDrags &&
        ((a.leftEvent && a.buttonL && a.buttonR) || (a.leftEvent && a.buttonL && !a.buttonR && a.alt && !a.ctrl));
    const bool dyn = valueDrags && a.buttonL && a.buttonR && a.ctrl;
    // A value drag ends as soon as its combination is released, even with a button still down.
    // This has to happen before the chain below, where an active value drag blocks the point drag;
    // once it has ended, the same move can already go on moving points.
    if (bandwidthDragActive && !bw)
        endBandwidthDrag();
    if (dynamicsDragActive && !dyn)
        endDynamicsDrag();

    bool refreshMarkers = wasDown;
    if (!sliderMode && dyn && hoveredPoints.count() > 0) {
        DAX_TRY(dragDynamics(a.shift));
    } else if (!sliderMode && bw && hoveredPoints.count() > 0) {
        DAX_TRY(dragBandwidth(a.shift));
    } else if (bandwidthDragActive || dynamicsDragActive) {
        // A value drag still runs: nothing else this move.
    } else if (freehandPaintActive) {
        DAX_TRY(paintFreehand(a.ctrl, a.x, a.y));
        // Strokes begin without setting buttonDown, both from the right button and in freeform
        // drawing, so the marker refresh has to be requested here.
        refreshMarkers = true;
    } else if (snapAddPending && std::hypot(a.x - pressPosition[0], a.y - pressPosition[1]) > 1.0) {
        // A press on a snap hint adds nothing by itself. The point is created once the pointer is
        // more than 1 px from the press, and the flag is cleared first so that the add is tried
        // once per press.
        snapAddPending = false;
        SurfaceLayerData* r = layerAt(currentLayerIndex);
        if (r && !r->pointsHidden) {
            dragParams.count = 0;
            // The press already began a drag with no point under it. That drag is closed before
            // the new point gets its own.
            endPointDragState();
            // The hint is stored as fractions and addPoint is given view coordinates, hence the
            // scaling by the area's size. Simple XY flips y because the hint counts from the
            // bottom: a hint of 0.25 in a 400 px area gives y = 300. In the other modes the point
            // starts at mid height.
            const double vw = area ? area->areaRect.width : 0.0;
            const double vh = area ? area->areaRect.height : 0.0;
            const double ay = simpleXYMode ? (1.0 - snapHint[1]) * vh : 0.5 * vh;
            DAX_TRY(addPoint(currentLayerIndex, false, -1, snapHint[0] * vw, ay));
            snapHint[0] = snapHint[1] = 0.0;
            if (currentSelection) {
                // The new point becomes the whole selection before the drag begins, since
                // beginPointDrag records start positions from the selection.
                currentSelection->clear(true);
                currentSelection->addPoint(lastAddedPoint, true);
            }
            hoveredPoints.clear();
            hoveredPoints.add(lastAddedPoint);
            hoveredPointId = lastAddedPoint;
            // The press position is passed along with the current one, so the distance covered
            // before the point existed counts as part of the drag. The dragPoints call that
            // follows applies it in this same move.
            DAX_TRY(beginPointDrag(lastAddedPoint, a.x, a.y, pressPosition[0], pressPosition[1]));
            DAX_TRY(dragPoints(sliderMode && a.ctrl, fine));
        }
    } else if (rubberBandActive) {
        DAX_TRY(updateRubberBand(a.x, a.y));
    } else if (buttonDown) {
        DAX_TRY(dragPoints(sliderMode && a.ctrl, fine));
    } else {
        // With no gesture running the move is a hover, which skips the marker refresh below.
        updateHover(a.x, a.y);
        refreshMarkers = false;
    }
    if (refreshMarkers)
        updatePointMarkers();
    postReadoutUpdate();
    return nullptr;
}

// Shifts both scroller views by fractions of their full extent, keeping the visible part inside
// 0..1. A view that does not scroll is treated as ratio 1 and offset 0, which forces its new
// offset to 0.
ErrorChain* CControlSurfaceEvents::panBy(double dx, double dy)
{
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
        const bool cells = ax.view->area && ax.view->area->isScrollable;
        const double w = cells ? ax.view->area->cell(ax.ratioCell) : 1.0;
        const double o = cells ? ax.view->area->cell(ax.offsetCell) : 0.0;
        // The lower bound is applied first and the upper bound after it. With a ratio of 0.25, an
        // offset of 0.7 and a delta of 0.1, n becomes 0.8, then 0.75, because 0.25 + 0.8 passes 1.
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
    // The distance between the press and the readout point is kept for the whole gesture.
    // onMouseRelease adds it back to put the hidden cursor at the same place relative to the moved
    // point.
    double at[2] = {0.0, 0.0};
    if (withOffset && getReadoutPointPosition(at)) {
        dragPointerOffset[0] = pressPosition[0] - at[0];
        dragPointerOffset[1] = pressPosition[1] - at[1];
    } else {
        dragPointerOffset[0] = dragPointerOffset[1] = 0.0;
    }
    dragStartPositions.count = 0;
    // Index 0 is the pointer's own axis. Resetting all points to it keeps indices of an earlier
    // drag from being used by points that are not selected now.
    for (SurfaceLayerData* r : layers)
        for (SurfacePoint* p : r->points)
            p->dragAxisIndex = 0;
    double minX = 1.0, maxX = 0.0, minY = 1.0, maxY = 0.0;
    const int32_t n = currentSelection ? currentSelection->selectedPoints.count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        // An entry is appended even when the point no longer resolves, so that index i means the
        // same point here and in the selection list. dragPoints and the scale anchor rely on that
        // match.
        DragStart& start = dragStartPositions.append(DragStart());
        SurfacePoint* p = getPointData(currentSelection->selectedPoints[i]);
        if (!p)
            continue;
        start.x = clamp01(p->posX);
        // With glue applied the start is taken from the raw height, which may lie beyond the plot,
        // so a curve drawn outside does not jump to the edge when grabbed.
        start.y = clampPositionUnlessGlued(glueApplied ? p->rawPosY : p->posY);
        pointDrag.addAxis();
        p->dragAxisIndex = pointDrag.axisCount() - 1;
        minX = std::fmin(minX, start.x);
        maxX = std::fmax(maxX, start.x);
        // Stored heights count from the bottom and the limit rectangle from the top, hence 1 - y.
        // A height of 0.8 is 0.2 down from the top.
        minY = std::fmin(minY, 1.0 - start.y);
        maxY = std::fmax(maxY, 1.0 - start.y);
    }
    const ViewRect& P = plotRect;
    double limitY = P.y, limitH = P.height;
    SurfaceLayerData* cur = layerAt(currentLayerIndex);
    CMinMax* range = cur ? cur->minMaxY.resolve() : nullptr;
    CUIParam* y = cur ? cur->param(LayerParam::kY) : nullptr;
    // Glued points may travel over the parameter's full range, which can be larger than the shown
    // one. For a parameter of -30..30 shown on -12..12, t0 is -0.75 and t1 is 1.75, so the limit
    // is 2.5 plot heights tall. Equal range ends are excluded because they would divide by zero.
    if (glueApplied && range && y && range->max != range->min) {
        const double t0 = (y->normToDisplay(0, 0.0) - range->min) / (range->max - range->min);
        const double t1 = (y->normToDisplay(0, 1.0) - range->min) / (range->max - range->min);
        limitY = t0 * P.height;
        limitH = (t1 - t0) * P.height;
    }
    pointDrag.setLimitsFromRects(P.x, limitY, P.width, limitH, minX * P.width + P.x, minY * P.height + P.y,
        (maxX - minX) * P.width, (maxY - minY) * P.height);
}

// Starts the point drag and decides what is being dragged. onMousePress calls it with press and
// current position equal; the snapped add calls it later with the two apart. It needs the
// selection to be final, because start positions, scale anchor and hovered points are all taken
// from it.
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
        const double f = area && area->scaleRecord ? area->scaleRecord->pixelFactor : 1.0;
        saved[0] = snapshot->trackedPosition[0];
        saved[1] = snapshot->trackedPosition[1];
        // The tracked position is in window units and x in view pixels, so the shift comes to
        // (pressX - x) / f. With f = 2, x = 110 and pressX = 100 the tracked position moves back
        // by 5.
        snapshot->trackedPosition[0] = ox + ((saved[0] - ox) * f - x + pressX) / f;
        snapshot->trackedPosition[1] = oy + ((saved[1] - oy) * f - y + pressY) / f;
    }
    ErrorChain* started = pointDrag.startDrag(this, nullptr, currentLayerVertical != 0, true, false);
    if (snapshot) {
        // Put back before the result of startDrag is looked at, so a failure does not leave the
        // shared snapshot displaced.
        snapshot->trackedPosition[0] = saved[0];
        snapshot->trackedPosition[1] = saved[1];
    }
    if (started)
        return DAX_PASS_ERROR_OBJ(started, getFullName());
    dragChangeStarted = false;
    dragSegmentStale = false;

    dragSegment = -1;
    // The target is chosen in order: the sweep's point, the point passed in, the nearest marker,
    // then the nearest segment. A segment index is kept only when it lies inside segmentLines;
    // otherwise the drag has no target and dragPoints does not open a change for it.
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
    // The cursor offset matters only for a press on something that already existed. A freshly
    // added point and a sweep use an offset of zero.
    prepareSelectionDrag(point.isNone() && !sweep.isActive());

    // The scale anchor: the selected point farthest from mid height.
    scaleAnchorId = PointPair();
    const int32_t n = currentSelection ? currentSelection->selectedPoints.count() : 0;
    bool anchorBelow = false;
    // anchorBelow remembers which side of mid height the anchor is on. The strict comparison keeps
    // the first of equally distant points, and a group lying entirely at 0.5 gets no anchor, which
    // leaves the scale factor at 1.
    if (scaleMultiplePoints && !simpleXYMode && n >= 2) {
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
    const PointPair grabbed = isValidPair(pendingFocus) ? pendingFocus : focusedPoint;
    bool grabbedBelow = false;
    const int32_t gi = currentSelection ? currentSelection->selectedPoints.indexOf(grabbed) : -1;
    if (gi >= 0 && gi < dragStartPositions.count) {
        const double w = dragStartPositions[gi].y;
        // A grabbed point exactly at mid height has no side of its own, so it adopts the anchor's
        // and the direction stays positive.
        grabbedBelow = std::fabs(w - 0.5) <= (std::fabs(w) + 0.5) * kEps ? anchorBelow : w < 0.5;
    }
    // Pulling the grabbed point away from mid height should spread the group whichever side it is
    // on. When it lies opposite the anchor the pointer's vertical movement is therefore negated
    // before it is applied to the anchor.
    scaleDirection = grabbedBelow == anchorBelow ? 1.0 : -1.0;

    if (currentSelection)
        hoveredPoints.copyFrom(currentSelection->selectedPoints);
    else
        hoveredPoints.clear();
    // A rubber band also runs on pointDrag, but it moves no points. Release reads this flag to
    // decide whether the cursor is moved to the readout point.
    pointDragActive = !rubberBandActive;
    return nullptr;
}

// Applies the pointer's travel to every selected point. Positions are computed from the recorded
// starts plus the total travel, not from the last position plus a step, so limits met on the way
// do not distort the spacing of the group. The results are queued through markPointChanged and
// written by a later flush.
ErrorChain* CControlSurfaceEvents::dragPoints(bool mirrorLinked, bool fine)
{
    if (plotRect.width < 1.0 || plotRect.height < 1.0 || !currentSelection)
        return nullptr;
    const PairList& sel = currentSelection->selectedPoints;
    // Glued curves follow the pointer at their own horizontal speed. Each point's axis takes the
    // focused point's glueLabelFactor, and this has to be set before updateDelta turns pointer
    // movement into travel.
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
    // Below 1 px of cursor distance nothing is edited, so a press with a slight tremble remains a
    // click.
    if (pointDrag.getCursorDistance() < 1.0)
        return nullptr;
    pointDrag.wrapCursor();

    // Runs once per gesture, on the first move that really drags. Doing it here and not at the
    // press means a mere click neither unhides bands nor opens a change.
    if (!dragChangeStarted) {
        if (isValidPair(dragPointId) || dragSegment >= 0) {
            dragChangeStarted = true;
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
                // A band that comes back glued is put at mid height in both the parameter and the
                // point. The starts recorded at the press predate this, so they are taken again;
                // otherwise the y computed below would begin from the old height.
                if (glued && y && p) {
                    changeSet.addParam(y);
                    UIParamValue half;
                    half.values[0] = 0.5;
                    y->setNormValue(pair.point, -1, half);
                    p->posY = p->rawPosY = 0.5;
                    prepareSelectionDrag(true);
                    markPointChanged(pair);
                }
            }
            // A segment drag has no point of its own, so its layer comes from the point the
            // segment starts at.
            int32_t dragLayer = dragPointId.layer;
            if (dragSegment >= 0 && dragSegment < segmentLines.count)
                dragLayer = segmentLines[dragSegment]->from.layer;
            SurfaceLayerData* r = layerAt(dragLayer);
            if (!r)
                return nullptr;
            dragParams.count = 0;
            // Not every layer has all five parameters. Those present are collected in dragParams
            // and join the change that the release commits.
            for (LayerParam which : {LayerParam::kXY, LayerParam::kX, LayerParam::kY, LayerParam::kBw, LayerParam::kDyn})
                if (CUIParam* p = r->param(which)) {
                    dragParams.append(p);
                    changeSet.addParam(p);
                }
        }
    }

    DragAxis* a0 = pointDrag.axis(0);
    const double s = pointDrag.dragFactor;
    // Travel as a fraction of the plot height. Pointer y grows downwards and heights grow upwards,
    // so t is subtracted from the start height further down.
    const double t = s * a0->positionY / plotRect.height;
    double factor = 1.0;
    const bool scaling = scaleMultiplePoints && !simpleXYMode && sel.count() >= 2;
    if (scaling) {
        const int32_t ai = sel.indexOf(scaleAnchorId);
        SurfacePoint* anchor = ai >= 0 ? getPointData(scaleAnchorId) : nullptr;
        if (anchor && ai < dragStartPositions.count) {
            // Scaling stretches heights about 0.5. For an anchor at 0.8, v is 0.3; moving up by a
            // tenth of the plot with direction 1 gives (0.3 + 0.1) / 0.3 = 1.333, and a point that
            // began at 0.3 lands at 0.233. The unlimited travel is used because the group's
            // rectangle limits a shift, not a stretch.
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
        // In simple XY mode the first and last point of a layer keep their x; only the layers a
        // sweep works on are exempt.
        if (simpleXYMode && !sweep.isSweepLayer(pair.layer) && (k == 0 || k == L.pointCount - 1))
            fixedX = true;
        if (!fixedX) {
            double x = p->posX;
            if (hasStart) {
                DragAxis* own = glueApplied && p->dragAxisIndex < pointDrag.axisCount() ? pointDrag.axis(p->dragAxisIndex) : a0;
                // With glue each point reads its own axis, without it all share axis 0. Either way
                // the travel is added to the start position.
                x = dragStartPositions[i].x + s * own->positionX / plotRect.width;
            }
            // Inner points stay 0.001 inside the layer's first and last point, so a dragged point
            // cannot land on or pass an end point.
            if (simpleXYMode && !sweep.isActive() && L.pointCount > 0) {
                x = std::fmax(x, L.pointAt(0)->posX + 0.001);
                x = std::fmin(x, L.pointAt(L.pointCount - 1)->posX - 0.001);
            }
            // Keeps the minimum distance to the neighbours by index. With a minimum of 0.05 and
            // neighbours at 0.30 and 0.50, x is held within 0.35..0.45. When the gap is too narrow
            // for both, the right neighbour's bound is applied last and decides.
            if (!L.isVertical && L.minDistance > 0.0) {
                if (k > 0)
                    x = std::fmax(x, L.pointAt(k - 1)->posX + L.minDistance);
                if (k + 1 < L.pointCount)
                    x = std::fmin(x, L.pointAt(k + 1)->posX - L.minDistance);
            }
            x = clamp01(x);
            // The last limit is where the values 0 and 1 fall in this layer, which can be narrower
            // than the plot.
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
            // Vertical layers keep their distance in y the way the others do in x; minDistance
            // applies along one direction only.
            if (L.isVertical && L.minDistance > 0.0) {
                if (k > 0)
                    y = std::fmax(y, L.pointAt(k - 1)->posY + L.minDistance);
                if (k + 1 < L.pointCount)
                    y = std::fmin(y, L.pointAt(k + 1)->posY - L.minDistance);
            }
            // Glued points skip both limits so that their height may leave the visible plot. This
            // matches prepareSelectionDrag, which starts them from the raw height.
            if (!glueApplied) {
                y = clamp01(y);
                const double lo = valueToPosition(true, pair.layer, 0.0);
                const double hi = valueToPosition(true, pair.layer, 1.0);
                y = y < lo ? lo : std::fmin(y, hi);
            }
            p->posY = p->rawPosY = y;
            markPointChanged(pair);
        }
        // Slider mode with Ctrl also moves the point of the same index in the linked layer. Only
        // the steps are queued here, with x counted against the drag, and steps arriving before
        // the next flush add up in one entry per layer and point.
        if (mirrorLinked) {
            const int32_t linked = findLayerByName(L.linkedLayerName);
            if (linked >= 0) {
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
                // The flags only ever gain bits, and a direction fixed on the dragged point adds
                // none, so it is not passed on to the linked one.
                move->moveX |= p->isFixedX ? 0 : 1;
                move->moveY |= p->isFixedY ? 0 : 1;
                move->dx -= a0->deltaX * s / plotRect.width;
                move->dy -= s * a0->deltaY / plotRect.height;
            }
        }
    }

    // The display order is refreshed after the whole group has moved, so it is not computed from a
    // half-moved selection.
    for (auto* n = changedLayers.first(); n; n = changedLayers.next(n))
        updateDisplayOrder(n->key);
    for (auto* n = changedPoints.first(); n; n = changedPoints.next(n))
        updateDisplayOrder(n->key);
    armAutoScroll();

    // Layers marked isDragSegments do not wait for the update timer. One flush takes the whole
    // queue, so the loop stops at the first such layer.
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

// Ends the drag but leaves dragParams alone; endPointDrag clears those too. pointDrag is ended
// even when pointDragActive is false, because a rubber band starts it without setting that flag.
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
    starts.count = 0;
    // Only points that resolve get an entry, so these indices can lag behind the selection's.
    // dragValue counts its k by the same rule, and the two loops have to skip alike.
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
    if (!(dynamics ? dynamicsDragActive : bandwidthDragActive))
        DAX_TRY(beginValueDrag(dynamics));
    drag.updateDelta(fine, true);
    drag.wrapCursor();
    if (plotRect.width <= 0.0 || !currentSelection)
        return nullptr;
    const double d = drag.dragFactor * drag.axis(0)->positionX / plotRect.width;
    const CInlineArray<double>& starts = dynamics ? dynamicsStart : bandwidthStart;
    int32_t k = 0;
    for (int32_t i = 0; i < currentSelection->selectedPoints.count(); ++i) {
        const PointPair pair = currentSelection->selectedPoints[i];
        SurfacePoint* p = getPointData(pair);
        if (!p)
            continue;
        const double start = k < starts.count ? starts[k] : (dynamics ? p->dynamics : p->bandwidth);
        ++k;
        const double v = start + d;
        // The margin of 1e-4 keeps rounding at the ends from triggering the cap. All selected
        // points share one axis, so the first of them to pass an end caps the drag for the group.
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

// Does nothing when no bandwidth drag runs, so releases can call it unconditionally. The point
// drag underneath may continue after this, and its cursor is taken back to the start so that the
// travel spent on the value is not applied to the points.
void CControlSurfaceEvents::endBandwidthDrag()
{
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
    const double prev[2] = {freehandLastPosition[0], freehandLastPosition[1]};
    freehandLastPosition[0] = x;
    freehandLastPosition[1] = y;
    // Outside slider mode nothing is painted until the stroke has covered
    // freehandRightButtonDelta, which leaves room for a right click without a stroke. The last
    // position is updated before this check, so painting begins at the latest piece of the stroke
    // and not at the press.
    freehandDistance += std::hypot(x - prev[0], y - prev[1]);
    if (!sliderMode && freehandDistance < freehandRightButtonDelta)
        return nullptr;

    // Points of layers that cannot be edited or have an inactive parameter are neither painted nor
    // counted as neighbours when the strips are measured.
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
        // In a vertical layer the points are spread along x and the stroke's y is the value; in
        // the others it is the reverse. l is the marker's place along the spread.
        const bool alongX = L->isVertical;
        const double l = alongX ? m.x : m.y;
        // The distances to the nearest neighbour on each side. The huge default makes the strip of
        // an outermost point practically endless on its outer side, and markers at exactly the
        // same place are ignored.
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
        // A pointer inside the strip reaching half way to each neighbour gives the point its
        // current value. For markers at 100, 200 and 240 the middle strip is 150 to 220. If the
        // pointer jumped from 190 to 230 it is outside, but it crossed 200, so w = 10 / 40 = 0.25
        // and the value is read a quarter of the way along the movement.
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
        // The raw position keeps a value drawn beyond the plot, while the displayed one is limited
        // to 0..1.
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
        // With the reset option the stroke only chooses which points are touched; the drawn value
        // is replaced by the default of the layer's kY parameter.
        if (resetToDefault)
            if (CUIParam* py = L->param(LayerParam::kY))
                store(py->getDefaultNormValue(pair.point, 0));
        markPointChanged(pair);
        // Filled once per stroke: startFreehand empties the list and the first painted point
        // supplies the parameter. The combined kXY parameter is preferred over the one for the
        // drawn direction.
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

// Common start for left-button freeform drawing and the right-button stroke. The last position is
// set to the press, so the first paintFreehand call has travelled nothing: in slider mode it
// already paints, elsewhere a positive threshold makes it wait.
void CControlSurfaceEvents::startFreehand(bool resetToDefault, double x, double y, ErrorChain*& error)
{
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

// ---------------------------------------------------------------- left press

ErrorChain* CControlSurfaceEvents::onMousePress(CAttrMap& args)
{
    if (ErrorChain* e = CViewBaseCtlEvents::onMousePress(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const PointerArgs a(args);
    pressPosition[0] = a.x;
    pressPosition[1] = a.y;
    pressWasDoubleClick = a.doubleClick;

    if (a.alt && zoomingEnabled && a.doubleClick) {
        zoomDragActive = false;
        DAX_TRY(resetZoom());
        return nullptr;
    }
    SurfaceLayerData* cur = layerAt(currentLayerIndex);
    // Freeform drawing skips selection and drag altogether. Ctrl or Shift lets the press through
    // to the ordinary handling.
    if (simpleXYMode && cur && cur->freeformActive && !a.ctrl && !a.shift) {
        ErrorChain* e = nullptr;
        startFreehand(false, a.x, a.y, e);
        if (e)
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        listenUpdateTimer(true);
        return nullptr;
    }
    if (a.doubleClick) {
        bool handled = false;
        DAX_TRY(handleDoubleClick(a.ctrl, handled, a.x, a.y));
        if (handled)
            return nullptr;
    }

    if (currentSelection) {
        CControlSurfaceSelection& sel = *currentSelection;
        // The selection is saved before this press changes it, because a sweep puts it back at
        // release. hadSelectionAtPress is read at the same moment for the click test in
        // onMouseRelease.
        sel.saveSelection();
        hadSelectionAtPress = sel.selectedPoints.count() > 0;
        rubberBandActive = false;
        // On an already selected point, Shift goes through the toggling pick, while a group of two
        // or more is not cleared, so that it can be dragged as a whole. A single selected point is
        // cleared and picked anew.
        if (sel.hitsSelectedPoint(a.x, a.y)) {
            if (a.shift) {
                sel.pickAt(true, true, true, a.x, a.y);
            } else if (sel.selectedPoints.count() >= 2) {
                sel.pickAt(false, true, true, a.x, a.y);
            } else {
                sel.clear(findNearestPointMarker(true, false, false, a.x, a.y, 1e10) < 0);
                sel.pickAt(false, true, true, a.x, a.y);
            }
        } else {
            selectOnPress(a.shift, a.x, a.y);
        }
    }
    // Parameter notifications are held for the whole gesture. Each path out of it restarts the
    // unhold timer, which ends the hold.
    holdParamUpdates();
    buttonDown = true;
    shiftAtPress = a.shift;

    // Reached with an empty selection when the press hit nothing. A hint of exactly (0, 0) stands
    // for no hint.
    if (!currentSelection || currentSelection->selectedPoints.count() == 0) {
        if (snapAddBand && (snapHint[0] != 0.0 || snapHint[1] != 0.0)) {
            snapAddPending = true;
        } else {
            rubberBandActive = true;
            // Ctrl on empty ground starts a sweep in place of the rubber band. Simple XY mode
            // allows that only when the sweep's filter mode is set, that is, not -1.
            if (a.ctrl && sweepingEnabled && !sliderMode && (!simpleXYMode || sweep.filterMode != -1)) {
                rubberBandActive = false;
                if (ErrorChain* e = sweep.begin(a.x, a.y))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
            }
        }
    }
    rubberBandRect = ViewRect();
    rubberBandStart[0] = rubberBandEnd[0] = a.x;
    rubberBandStart[1] = rubberBandEnd[1] = a.y;
    if (rubberBandRegion >= 0)
        clearRegionRect(rubberBandRegion);

    // With area selection off and no zoom requested there is nothing to drag, so no drag or timer
    // is started. buttonDown and the parameter hold stay in force until the release clears them.
    if (rubberBandActive && !selectionAreaEnabled && !(zoomingEnabled && a.alt)) {
        rubberBandActive = false;
        return nullptr;
    }
    DAX_TRY(beginPointDrag(PointPair(), a.x, a.y, a.x, a.y));
    if (rubberBandActive && a.alt && zoomingEnabled) {
        zoomDragActive = true;
        // The zoom corner is kept as a fraction of the plot so that it compares directly with the
        // release position and the scroll ratios. An empty plot gives 0 in place of a division by
        // zero.
        zoomStart[0] = plotRect.width > 0.0 ? a.x / plotRect.width : 0.0;
        zoomStart[1] = plotRect.height > 0.0 ? a.y / plotRect.height : 0.0;
    }
    listenUpdateTimer(true);
    postReadoutUpdate();
    return nullptr;
}

// Selects from a press that was not on a selected point. The previous selection is copied to
// pressSnapshot before a press without Shift may clear it.
void CControlSurfaceEvents::selectOnPress(bool toggle, double x, double y)
{
    CControlSurfaceSelection& sel = *currentSelection;
    const int32_t before = sel.selectedPoints.count();
    const int32_t hit = findNearestPointMarker(true, false, false, x, y, 1e10);
    const bool onSegment = findNearestSegment(true, x, y) >= 0;
    if (!toggle) {
        sel.pressSnapshot.copyFrom(sel.selectedPoints);
        if (!onSegment)
            sel.clear(hit < 0);
    }
    if (onSegment && sel.selectedPoints.count() == 1)
        sel.clear(true);
    sel.pickAt(toggle, true, true, x, y);
    // A Shift press that leaves the count unchanged picked nothing, so a rubber band starts that
    // adds to the selection. onMousePress starts one by itself only when the selection is empty.
    if (toggle && sel.selectedPoints.count() == before)
        rubberBandActive = true;
}

// Tries the double-click actions and reports through handled whether the press is used up. When it
// stays false, onMousePress goes on as for a single press.
ErrorChain* CControlSurfaceEvents::handleDoubleClick(bool ctrl, bool& handled, double x, double y)
{
    handled = false;
    if (sliderMode) {
        resetSliderAt(ctrl, x, y);
        handled = true;
        return nullptr;
    }
    if (ctrl) {
        // The loops here run over copies of the selection, because resetting, toggling or removing
        // points may alter the live list.
        PairList selected;
        if (currentSelection)
            selected.copyFrom(currentSelection->selectedPoints);
        for (int32_t i = 0; i < selected.count(); ++i) {
            if (simpleXYMode) {
                if (ErrorChain* e = resetPointHeight(selected[i]))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
            } else if (SurfaceLayerData* r = layerAt(selected[i].layer)) {
                if (CUIParam* py = r->param(LayerParam::kY)) {
                    changeSet.addParam(py);
                    py->resetValue(selected[i].point, true, false, -1, -1);
                }
            }
        }
        changeSet.commit(CString());
        // The reset has committed its own change, so the release that follows is skipped entirely
        // and neither changes the selection nor commits again.
        skipNextRelease = true;
        handled = true;
        return nullptr;
    }
    const int32_t hit = findNearestPointMarker(true, false, false, x, y, 1e10);
    if (hit >= 0) {
        const PointPair hp = pointMarkers[hit]->pair();
        if (simpleXYMode) {
            PairList selected;
            if (currentSelection)
                selected.copyFrom(currentSelection->selectedPoints);
            // Highest layer*10000+point first, so earlier indices stay valid.
            for (int32_t n = selected.count(); n > 0; --n) {
                int32_t best = 0;
                // Removing a point renumbers those after it in its layer: if points 2 and 5 are
                // selected, 5 goes first and 2 still names the same point. The layer dominates the
                // key while point indices stay below 10000; the order within one layer holds
                // regardless.
                for (int32_t j = 1; j < selected.count(); ++j)
                    if (selected[j].layer * 10000 + selected[j].point > selected[best].layer * 10000 + selected[best].point)
                        best = j;
                const PointPair victim = selected[best];
                selected.items.removeAt(best);
                if (ErrorChain* e = removePoint(victim, false, -1, selected.count() == 0, nullptr))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
            }
        } else if (isValidPair(hp)) {
            // Only points in the same on or off state as the clicked one are toggled. In a mixed
            // group the rest are already in the target state, so the whole selection ends up
            // alike.
            const bool m = getPointFilterMode(hp) != 0;
            PairList selected;
            if (currentSelection)
                selected.copyFrom(currentSelection->selectedPoints);
            for (int32_t i = 0; i < selected.count(); ++i) {
                if ((getPointFilterMode(selected[i]) != 0) != m)
                    continue;
                bool glued = false;
                if (ErrorChain* e = toggleBandFilter(selected[i], false, false, glued))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
            }
            if (gluedMode) {
                if (SurfacePoint* p = getPointData(hp))
                    p->warpPending = true;
                markPointChanged(hp);
            }
        }
        handled = true;
        return nullptr;
    }
    if (dblClickAddsPoint && layers.count > 0) {
        SurfaceLayerData* cur = layerAt(currentLayerIndex);
        if (cur && cur->pointsHidden) {
            handled = true;
            return nullptr;
        }
        // A layer at its maximum takes the double click without adding anything. When there is
        // room, the click counts as handled only if a point was really created, which
        // lastAddedPoint shows.
        int32_t count = 0, maxCount = 0;
        DAX_TRY(getPointCount(currentLayerIndex, count, maxCount, -1));
        if (count < maxCount) {
            const double ay = glueApplied && area ? area->areaRect.height * 0.5 : y;
            if (ErrorChain* e = addPoint(currentLayerIndex, false, -1, x, ay))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            handled = !lastAddedPoint.isNone();
        } else {
            handled = true;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- zoom

ErrorChain* CControlSurfaceEvents::resetZoom()
{
    if (CView* v = scrollerBaseViewX.resolve()) {
        DAX_TRY(v->setAttrDouble(CString("offset-x"), 0.0, true));
        DAX_TRY(v->setAttrDouble(CString("ratio-x"), 1.0, true));
    }
    if (CView* v = scrollerBaseViewYAlt.resolve()) {
        DAX_TRY(v->setAttrDouble(CString("offset-y"), 0.0, true));
        DAX_TRY(v->setAttrDouble(CString("ratio-y"), 1.0, true));
    }
    autoScrollPending = false;
    return nullptr;
}

// Zooms both axes to the rectangle between the zoom press and this point, given as plot fractions.
// A diagonal under 10 px is taken as an accidental click and changes nothing.
ErrorChain* CControlSurfaceEvents::zoomToRect(double endX, double endY)
{
    const double start[2] = {clamp01(zoomStart[0]), clamp01(zoomStart[1])};
    const double end[2] = {clamp01(endX), clamp01(endY)};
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
        // A selection smaller than the view's smallest ratio is widened about its centre. From
        // 0.50 with size 0.02 and a minimum of 0.1, lo becomes 0.46 and size 0.1, so the centre
        // stays at 0.51. The offset is then pushed back inside 0..1.
        if (minimum > size) {
            lo += (size - minimum) / 2.0;
            size = minimum;
        }
        DAX_TRY(ax.view->setAttrDouble(CString(ax.ratioName), size, true));
        double offset = std::fmax(0.0, lo);
        if (offset + size > 1.0)
            offset = 1.0 - size;
        DAX_TRY(ax.view->setAttrDouble(CString(ax.offsetName), offset, true));
    }
    return nullptr;
}

// ---------------------------------------------------------------- left release

ErrorChain* CControlSurfaceEvents::onMouseRelease(CAttrMap& args)
{
    const PointerArgs a(args);
    freehandPaintActive = false;
    if (skipNextRelease) {
        skipNextRelease = false;
        return nullptr;
    }
    double target[2] = {0.0, 0.0};
    bool hasTarget = false;
    // While the cursor is hidden it has no visible place, so it should reappear at the dragged
    // point. The target is taken before the sweep ends and the selection changes, since those can
    // change which point is read out.
    if (!isTabletModeOn() && windowSharedData && windowSharedData->isCursorHidden && getReadoutPointPosition(target)) {
        target[0] += dragPointerOffset[0];
        target[1] += dragPointerOffset[1];
        hasTarget = true;
    }
    // Remembered here because the sweep is ended at once, while the commit and the restored
    // selection further down still depend on it.
    const bool hadSweep = sweep.isActive();
    if (hadSweep)
        if (ErrorChain* e = sweep.end())
            return DAX_PASS_ERROR_OBJ(e, getFullName());

    DragAxis* a0 = pointDrag.axis(0);
    // Less than 1 px of total travel makes this a click, which settles the selection again. Shift
    // presses and value drags are left out, as their selection is already as intended.
    const double moved = std::hypot(a0->sumX, a0->sumY) * pointDrag.dragFactor;
    if (!shiftAtPress && moved < 1.0 && !bandwidthDragActive && !dynamicsDragActive && currentSelection) {
        const int32_t hit = findNearestPointMarker(true, false, false, a.x, a.y, 1e10);
        if (hit < 0 || !currentSelection->selectedPoints.contains(pointMarkers[hit]->pair()))
            currentSelection->clear(true);
        // In simple XY mode a point just added by a double click stays selected instead of being
        // picked again.
        if (!(simpleXYMode && !lastAddedPoint.isNone()))
            currentSelection->pickAt(false, true, false, a.x, a.y);
        // A click on empty ground with nothing selected before or after writes 0 to the layer's
        // kReset parameter. The test on the rubber band's size keeps a drawn band from counting as
        // such a click.
        if (!a.alt && !pressWasDoubleClick && !hadSelectionAtPress &&
            (rubberBandRect.width < 1e-5 || rubberBandRect.height < 1e-5) &&
            currentSelection->selectedPoints.count() == 0 && layers.count > 0 && !snapAddPending) {
            SurfaceLayerData* cur = layerAt(currentLayerIndex);
            if (CUIParam* reset = cur ? cur->param(LayerParam::kReset) : nullptr) {
                UIParamValue zero;
                reset->setValue(0, -1, zero);
            }
        }
    }
    hadSelectionAtPress = false;

    if (rubberBandActive && currentSelection) {
        if (zoomDragActive) {
            DAX_TRY(zoomToRect(plotRect.width > 0.0 ? a.x / plotRect.width : 0.0,
                plotRect.height > 0.0 ? a.y / plotRect.height : 0.0));
        } else {
            // The band adds its points to the existing selection, which is how a Shift band
            // extends it. Only markers of editable layers are taken.
            for (int32_t i = 0; i < pointMarkers.count; ++i) {
                const PointMarker& m = *pointMarkers[i];
                SurfaceLayerData* r = layerAt(m.layer);
                if (r && r->isEditable && isInRubberBand(m.x, m.y))
                    currentSelection->addPoint(m.pair(), true);
            }
            if (currentSelection->selectedPoints.count() == 1 && !isValidPair(currentSelection->focusedPoint()))
                currentSelection->syncSelParam(currentSelection->selectedPoints[0]);
        }
    } else if (currentSelection) {
        currentSelection->endSegmentGrab();
    }

    // Shift with a click on empty ground adds a point while the layer has room. The release must
    // be within 1 px of the press, so that a Shift rubber band does not add one.
    if (dblClickAddsPoint && !sliderMode && a.shift && layers.count > 0 &&
        findNearestPointMarker(true, false, false, a.x, a.y, 1e10) < 0 &&
        std::hypot(a.x - pressPosition[0], a.y - pressPosition[1]) < 1.0) {
        int32_t count = 0, maxCount = 0;
        DAX_TRY(getPointCount(currentLayerIndex, count, maxCount, -1));
        if (count < maxCount)
            DAX_TRY(addPoint(currentLayerIndex, false, -1, a.x, a.y));
    }

    // Counted before slider mode clears the selection, because the name of the undo entry below
    // depends on it.
    const int32_t n = currentSelection ? currentSelection->selectedPoints.count() : 0;
    if (sliderMode && currentSelection)
        currentSelection->clear(true);
    // This must precede endPointDrag, which clears pointDragActive.
    if (pointDragActive && hasTarget)
        moveMouseCursorLocal(target[0], target[1]);

    endPointDrag();
    endBandwidthDrag();
    buttonDown = false;
    shiftAtPress = false;
    rubberBandActive = false;
    dragSegmentStale = false;
    snapAddPending = false;
    snapHint[0] = snapHint[1] = 0.0;

    if (zoomDragActive) {
        zoomDragActive = false;
        if (CTextView* label = zoomInLabel.resolve())
            DAX_TRY(label->setAttrInt(CString("is-hidden"), 1, true));
    }
    if (hasTarget)
        updateHover(target[0], target[1]);
    DAX_TRY(sendFocusLost());
    // The last queued edits are flushed before the change set is closed, so they belong to the
    // same undo entry. A sweep is only a temporary change, so its entry is discarded.
    DAX_TRY(flushPendingEdits());
    if (hadSweep)
        changeSet.discard();
    else
        changeSet.commit(CString(n >= 2 ? "Control points group position change" : "Control point position change"));
    listenUpdateTimer(false);
    DAX_TRY(restartUnholdTimer());
    postReadoutUpdate();
    updatePointMarkers();
    // Sorting waits for the end of the gesture, since the selection, the start positions and the
    // queued moves all name points by index while it runs.
    if (simpleXYMode)
        for (int32_t i = 0; i < layers.count; ++i)
            DAX_TRY(sortSimpleXYPoints(i, true, -1, nullptr));
    lastAddedPoint = PointPair();
    if (hadSweep && currentSelection)
        currentSelection->restoreSelection();
    if (ErrorChain* e = CViewBaseCtlEvents::onMouseRelease(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- right button

ErrorChain* CControlSurfaceEvents::copyFrequencyAtPointer()
{
    double p[2] = {0.0, 0.0};
    getMousePos(p, false, true);
    // The pointer may lie beyond the plot: the copy stays within the range.
    const double t = clamp01((p[0] - plotRect.x) / (std::fmax(1.1, plotRect.width) - 1.0));
    double f = 1.0;
    SurfaceLayerData* cur = layerAt(currentLayerIndex);
    if (CMinMax* range = cur ? cur->minMaxX.resolve() : nullptr)
        f = range->fractionToValue(t);
    // The value is rounded to hundredths as an integer, so 1234.567 is passed on as 123457 with
    // two decimals. Infinite and NaN values are kept out because their conversion to int64_t is
    // undefined.
    if (std::isfinite(f))
        setClipboardText(strFromFixedPoint(int64_t(std::round(f * 100.0)), 2));

    CObject* parent = nullptr;
    DAX_TRY(findObjectByAttr<CObject>(parent, CString("freq-notify-parent"), true));
    // Only one notification exists at a time; a repeated copy releases the previous view before
    // creating its own.
    if (freqNotifyView) {
        freqNotifyView->releaseViaBridge();
        freqNotifyView = nullptr;
    }
    CObject* made = nullptr;
    if (ErrorChain* e = parent->createChild(made, getAttrString("freq-notify-tag"), CString("freq-notify"), true,
            nullptr, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    freqNotifyView = made;
    freqNotifyTimer.init(this, made->getFullName() + ".timer", CString(), nullptr, CString());
    freqNotifyTimer.required = true;
    freqNotifyTimer.listen(CString("tick"), CString("freq-notify-timer"));
    return nullptr;
}

// A right press copies the frequency, pans, paints or opens the filter-type pop-up, in that order
// of precedence. Copying returns before the base class sees the event, and onMouseReleaseR returns
// early in the same mode to match.
ErrorChain* CControlSurfaceEvents::onMousePressR(CAttrMap& args)
{
    if (copyFreqToClipboard)
        return copyFrequencyAtPointer();
    if (ErrorChain* e = CViewBaseCtlEvents::onMousePressR(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const PointerArgs a(args);
    if (a.alt && zoomingEnabled) {
        if (ErrorChain* e = pointDrag.startDrag(this, nullptr, currentLayerVertical != 0, true, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        panActive = true;
        return nullptr;
    }
    holdParamUpdates();
    if (freehandAllowed) {
        ErrorChain* e = nullptr;
        startFreehand(a.ctrl, a.x, a.y, e);
        if (e)
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    } else {
        // The pop-up takes the pointer events that follow.
        if (windowSharedData)
            windowSharedData->inputRouter.capturedView.clear();
        DAX_TRY(restartUnholdTimer());
        DAX_TRY(openFilterTypePopup(a.x, a.y));
    }
    listenUpdateTimer(true);
    queuePlacement();
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onMouseReleaseR(CAttrMap& args)
{
    if (copyFreqToClipboard)
        return nullptr;
    if (panActive) {
        pointDrag.endDrag();
        panActive = false;
        return nullptr;
    }
    const PointerArgs a(args);
    DAX_TRY(flushPendingEdits());
    changeSet.commit(CString("Control point position change"));
    dragParams.count = 0;
    // Both stroke values are read before the flag is cleared, because the test below needs to know
    // whether the button really painted.
    const double travelled = freehandDistance;
    const bool stroke = freehandPaintActive;
    freehandPaintActive = false;
    queuePlacement();
    listenUpdateTimer(false);
    DAX_TRY(restartUnholdTimer());
    endBandwidthDrag();
    const bool painted = freehandAllowed && stroke && travelled >= freehandRightButtonDelta;
    // A right click that painted nothing and was not on a selected point selects all markers of
    // the current layer. If that layer is not editable, the selection just ends up empty.
    if (currentSelection && !currentSelection->hitsSelectedPoint(a.x, a.y) && !sliderMode && !painted) {
        currentSelection->clear(false);
        SurfaceLayerData* cur = layerAt(currentLayerIndex);
        if (cur && cur->isEditable)
            for (int32_t i = 0; i < pointMarkers.count; ++i)
                if (pointMarkers[i]->layer == currentLayerIndex)
                    currentSelection->addPoint(pointMarkers[i]->pair(), true);
    }
    if (ErrorChain* e = CViewBaseCtlEvents::onMouseReleaseR(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- wheel and extra buttons

ErrorChain* CControlSurfaceEvents::wheelPosition(double step, bool leftDown)
{
    if (simpleXYMode && leftDown)
        return nullptr;
    PointPair target;
    if (simpleXYMode) {
        const double* p = pressPosition;
        double m[2] = {p[0], p[1]};
        getMousePos(m, false, true);
        const int32_t hit = findNearestPointMarker(true, true, true, m[0], m[1], 1e10);
        if (hit < 0)
            return nullptr;
        target = pointMarkers[hit]->pair();
    } else {
        if (!isValidPair(hoveredSliderPoint) || leftDown)
            return nullptr;
        target = hoveredSliderPoint;
    }
    SurfaceLayerData* r = layerAt(target.layer);
    SurfacePoint* p = getPointData(target);
    if (!r || !r->isEditable || r->hasInactiveParam || r->pointsHidden || !p)
        return nullptr;
    // Any open change is committed first, so the wheel step forms an undo entry of its own.
    if (!leftDown)
        changeSet.commitUntitled();
    // The wheel changes the direction the point is free to move in, and in simple XY mode the
    // height in every case. The raw position keeps the overshoot while the displayed one stops at
    // 0 or 1.
    if (p->isFixedX || simpleXYMode) {
        p->rawPosY = p->posY + step;
        p->posY = clamp01(p->rawPosY);
    } else {
        p->rawPosX = p->posX + step;
        p->posX = clamp01(p->rawPosX);
    }
    markPointChanged(target);
    DAX_TRY(flushPendingEdits());
    updatePointMarkers();
    if (!leftDown)
        changeSet.commit(CString());
    return nullptr;
}

// Changes bandwidth, or dynamics with Ctrl when the layer has that parameter and no sweep runs.
// During a left-button drag it acts on the whole selection and leaves the commit to the release;
// otherwise it acts on the hovered point and commits by itself.
ErrorChain* CControlSurfaceEvents::wheelValue(double step, bool ctrl, bool leftDown)
{
    if (!leftDown)
        changeSet.commitUntitled();
    PairList points;
    if (leftDown && currentSelection)
        points.copyFrom(currentSelection->selectedPoints);
    else if (!hoveredPointId.isNone())
        points.add(hoveredPointId);
    bool focusMoved = false;
    for (int32_t i = 0; i < points.count(); ++i) {
        SurfacePoint* p = getPointData(points[i]);
        if (!p)
            continue;
        SurfaceLayerData* r = layerAt(points[i].layer);
        double& v = ctrl && !sweep.isActive() && r->param(LayerParam::kDyn) ? p->dynamics : p->bandwidth;
        v = clamp01(v + step);
        markPointChanged(points[i]);
        DAX_TRY(flushPendingEdits());
        // Turning the wheel over a point that is not focused makes it the focused one. The loop
        // works on its own list of points, so clearing the selection here does not affect it.
        if (!leftDown && !focusMoved && currentSelection && !(points[i] == focusedPoint)) {
            focusMoved = true;
            currentSelection->clear(false);
            currentSelection->syncSelParam(points[i]);
        }
    }
    if (!leftDown)
        changeSet.commit(CString());
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onMouseWheel(CAttrMap& args)
{
    const PointerArgs a(args);
    const double k = a.shift ? globalShiftPrecision() : 1.0;
    // The step is a fraction of the value range. For instance, a delta of 1 with a wheel factor of
    // 0.05 and a Shift factor of 0.1 gives 0.05, or 0.005 with Shift.
    const double step = k * attrArgDouble(args, "delta") * globalWheelPrecision();
    if (sliderMode || (simpleXYMode && !sweep.isActive()))
        DAX_TRY(wheelPosition(step, buttonDown));
    else
        DAX_TRY(wheelValue(step, a.ctrl, buttonDown));
    if (isValidPair(hoveredPointId))
        postReadoutUpdate();
    return nullptr;
}

// Steps the hovered point through its filter modes, forward with extra button 1 and back with
// button 2, and records each step as one change.
ErrorChain* CControlSurfaceEvents::onMouseXButtonRelease(CAttrMap& args)
{
    if (!isValidPair(hoveredPointId))
        return nullptr;
    SurfaceLayerData* L = layerAt(hoveredPointId.layer);
    CUIParam* mode = L->param(LayerParam::kFilterMode);
    auto* list = dynamic_cast<CValueList*>(findObject(L->filterModeValueListPath));
    if (!mode || !list)
        return nullptr;
    const int32_t v = int32_t(std::round(mode->getValue(hoveredPointId.point, -1).values[0]));
    // The list's last manualCount entries are left out of the cycle. With 8 values of which 2 are
    // manual, last is 5: going forward from 5 leads to 0, and back from 0 leads to 5.
    const int32_t last = list->values.count() - list->manualCount - 1;
    const int32_t button = attrArgInt(args, "xbutton");
    const int32_t e = button == 2 ? v - 1 : (button == 1 ? v + 1 : v);
    UIParamValue next;
    next.values[0] = double(e < 0 ? last : (e > last ? 0 : e));
    changeSet.commitUntitled();
    changeSet.addParam(mode);
    mode->setValue(hoveredPointId.point, -1, next);
    changeSet.commit(CString());
    return nullptr;
}

} // namespace dax
