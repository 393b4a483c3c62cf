// The control surface's pointer input: hover, presses and releases of both
// buttons, the double click, the rubber band, the wheel and the extra
// buttons. A press decides which gesture the following moves drive (the
// gestures themselves are in ControlSurfaceGestures.cpp); the release
// flushes the queued point edits once more and closes the undo entry of
// the whole gesture.
#include "UI/Controls/ControlSurface/ControlSurfaceEvents.h"

#include "Core/Objects/AttrMap.h"
#include "Core/App/Clipboard.h"
#include "Core/Text/NumberText.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Params/MinMax.h"
#include "UI/Text/TextView.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"
#include "UI/Window/WindowSharedData.h"

#include <cmath>

namespace dax {

namespace {

constexpr int32_t kButtonLeftCode = 76; // 'L'

// The event parameters the pointer handlers read; missing ones are 0/false.
struct PointerArgs {
    // leftEvent tells whether the event itself carries the left button's code, while buttonL and
    // buttonR come from separate flags. Both flags can therefore be set in one event, which the
    // two-button drags in onMouseMove depend on.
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

} // namespace

// ---------------------------------------------------------------- helpers

double CControlSurfaceEvents::globalWheelPrecision()
{
    // When the settings object cannot be resolved, the factor comes from the static function
    // called with 0.0, so wheel steps still have a multiplier.
    CGlobalSettings* s = globalSettings.resolve();
    return s ? s->mouseWheelPrecisionFactorValue : CGlobalSettings::mouseWheelPrecisionFactor(0.0);
}

double CControlSurfaceEvents::globalShiftPrecision()
{
    CGlobalSettings* s = globalSettings.resolve();
    return s ? s->shiftKeyPrecisionFactorValue : CGlobalSettings::shiftKeyPrecisionFactor(0.0);
}

// Without a settings object the mode counts as off, so onMouseRelease may still put the hidden
// cursor back on the dragged point.
bool CControlSurfaceEvents::isTabletModeOn()
{
    CGlobalSettings* s = globalSettings.resolve();
    return s && s->tabletMode;
}

// The presses switch the tick subscription on and the releases switch it off. If the timer cannot
// be resolved, the call does nothing and the gesture runs without ticks.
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
    // Moves call this again and again with the same state. Returning here keeps the values
    // captured when the lock changed; without it, each move would overwrite them with the current
    // position and the axis would creep along. For example, a lock taken at positionX 40 stays at
    // 40 while the pointer travels on to 55.
    if (hold == lockOn)
        return;
    hold = lockOn;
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

// Both directions are held at their current values, not at zero, so a lock that comes on in the
// middle of a drag keeps the travel made so far.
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

ErrorChain* CControlSurfaceEvents::onMouseExit()
{
    hoveredPoints.clear();
    hoveredPointId = PointPair();
    currentGraphPointDirty = true;
    redraw();
    // Two zeros stand for no snap position: onMousePress arms snapAddPending only if one of them
    // differs from zero.
    snapHint[0] = snapHint[1] = 0.0;
    hoveredSegment = -1;
    isPointerOutside = true;
    postReadoutUpdate();
    updatePointMarkers();
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onMouseMove(CAttrMap& args)
{
    if (ErrorChain* e = CViewBaseCtlEvents::onMouseMove(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const PointerArgs a(args);
    // Besides shift, holding the right button during a left drag gives the fine rate in slider
    // mode, where the two-button value drags further down do not run.
    const bool fine = a.shift || (sliderMode && a.leftEvent && a.buttonR);
    const bool wasDown = buttonDown;

    // Panning takes the whole move, so hover, selection and point drags stay untouched. The scaled
    // pixel delta is divided by the plot size because panBy takes a fraction: 50 pixels at factor
    // 1 on a plot 500 wide give 0.1.
    if (panActive) {
        pointDrag.updateDelta(fine, false);
        pointDrag.wrapCursor();
        DragAxis* a0 = pointDrag.axis(0);
        const double s = pointDrag.dragFactor;
        if (ErrorChain* e = panBy(a0->deltaX * s / plotRect.width, s * a0->deltaY / plotRect.height))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }

    // The locks follow the modifiers on each move: ctrl holds X, ctrl with alt holds Y, and
    // letting go of ctrl frees both. The block below may override this result, so it has to come
    // second.
    if (!sliderMode && !sweep.isActive())
        setAxisLocks(a.ctrl && !a.alt, a.ctrl && a.alt);
    if (pointDrag.isDragging()) {
        // A segment drag turns the meaning of ctrl round: X is held at zero travel unless ctrl is
        // down. This call comes after setAxisLocks, which would otherwise release the lock again.
        if (dragSegment >= 0) {
            holdAxisAt(true, !a.ctrl, true);
        } else if (simpleXYMode && drawSegments && currentSelection && currentSelection->selectedPoints.count() >= 2) {
            // The layer of the first selected point stands for the whole selection. Y is held at
            // zero travel without ctrl once that layer has three or more markers; with two, the
            // height stays free.
            int32_t markers = 0;
            const int32_t layer = currentSelection->selectedPoints[0].layer;
            for (int32_t i = 0; i < pointMarkers.count; ++i)
                markers += pointMarkers[i]->layer == layer ? 1 : 0;
            if (markers >= 3)
                holdAxisAt(false, !a.ctrl, true);
        }
    }

    // In simple XY mode the bandwidth and dynamics drags exist only during a sweep. Bandwidth
    // takes both buttons, or the left one with alt and no ctrl; dynamics takes both buttons with
    // ctrl. Both buttons with ctrl can satisfy both tests, and the chain below asks for dynamics
    // first.
    const bool valueDrags = sweep.isActive() || !simpleXYMode;
    const bool bw = valueDrags &&
        ((a.leftEvent && a.buttonL && a.buttonR) || (a.leftEvent && a.buttonL && !a.buttonR && a.alt && !a.ctrl));
    const bool dyn = valueDrags && a.buttonL && a.buttonR && a.ctrl;
    // A value drag whose buttons or modifiers no longer match ends before the chain below picks a
    // gesture, so the same move can already go to the next one.
    if (bandwidthDragActive && !bw)
        endBandwidthDrag();
    if (dynamicsDragActive && !dyn)
        endDynamicsDrag();

    bool refreshMarkers = wasDown;
    // Both value drags act on the hovered points, which is why the chain calls updateHover only in
    // its last, idle branch: a drag keeps the points it started with.
    if (!sliderMode && dyn && hoveredPoints.count() > 0) {
        DAX_TRY(dragDynamics(a.shift));
    } else if (!sliderMode && bw && hoveredPoints.count() > 0) {
        DAX_TRY(dragBandwidth(a.shift));
    } else if (bandwidthDragActive || dynamicsDragActive) {
        // A value drag still runs: nothing else this move.
    } else if (freehandPaintActive) {
        DAX_TRY(paintFreehand(a.ctrl, a.x, a.y));
        // The presses that start a stroke return or finish without setting buttonDown themselves,
        // so wasDown cannot be relied on and the refresh is requested here.
        refreshMarkers = true;
    } else if (snapAddPending && std::hypot(a.x - pressPosition[0], a.y - pressPosition[1]) > 1.0) {
        // Cleared before the point is added, so one press adds at most one point however far the
        // pointer travels.
        snapAddPending = false;
        SurfaceLayerData* r = layerAt(currentLayerIndex);
        if (r && !r->pointsHidden) {
            // The press already began a drag without a point. Its queued parameters and state are
            // dropped so that beginPointDrag below can start afresh on the new point.
            dragParams.count = 0;
            endPointDragState();
            const double vw = area ? area->areaRect.width : 0.0;
            const double vh = area ? area->areaRect.height : 0.0;
            // snapHint holds fractions, with the vertical one counted from the bottom. In simple
            // XY mode a hint of 0.25 in a view 200 high gives y = 150; in the other modes the
            // point starts at half height, here 100.
            const double ay = simpleXYMode ? (1.0 - snapHint[1]) * vh : 0.5 * vh;
            DAX_TRY(addPoint(currentLayerIndex, false, -1, snapHint[0] * vw, ay));
            snapHint[0] = snapHint[1] = 0.0;
            if (currentSelection) {
                currentSelection->clear(true);
                currentSelection->addPoint(lastAddedPoint, true);
            }
            hoveredPoints.clear();
            hoveredPoints.add(lastAddedPoint);
            hoveredPointId = lastAddedPoint;
            // The drag receives the original press position as well as the current pointer, and
            // dragPoints runs in the same move, so the new point follows the travel that triggered
            // it without waiting for another event.
            DAX_TRY(beginPointDrag(lastAddedPoint, a.x, a.y, pressPosition[0], pressPosition[1]));
            DAX_TRY(dragPoints(sliderMode && a.ctrl, fine));
        }
    } else if (rubberBandActive) {
        DAX_TRY(updateRubberBand(a.x, a.y));
    } else if (buttonDown) {
        DAX_TRY(dragPoints(sliderMode && a.ctrl, fine));
    } else {
        updateHover(a.x, a.y);
        refreshMarkers = false;
    }
    if (refreshMarkers)
        updatePointMarkers();
    postReadoutUpdate();
    return nullptr;
}
// ---------------------------------------------------------------- left press

ErrorChain* CControlSurfaceEvents::onMousePress(CAttrMap& args)
{
    if (ErrorChain* e = CViewBaseCtlEvents::onMousePress(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const PointerArgs a(args);
    // Stored ahead of all early returns, since the release and the snap-add test measure travel
    // from here to tell a click from a drag.
    pressPosition[0] = a.x;
    pressPosition[1] = a.y;
    pressWasDoubleClick = a.doubleClick;

    // Alt with a double click resets the zoom and returns before buttonDown is set, so the
    // following moves drive no point drag or band.
    if (a.alt && zoomingEnabled && a.doubleClick) {
        zoomDragActive = false;
        DAX_TRY(resetZoom());
        return nullptr;
    }
    SurfaceLayerData* cur = layerAt(currentLayerIndex);
    // On a freeform layer a plain press starts a stroke and leaves the selection alone. The test
    // precedes the double click, so a fast second press paints too; ctrl or shift gives access to
    // the ordinary press.
    if (simpleXYMode && cur && cur->freeformActive && !a.ctrl && !a.shift) {
        ErrorChain* e = nullptr;
        startFreehand(false, a.x, a.y, e);
        if (e)
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        listenUpdateTimer(true);
        return nullptr;
    }
    if (a.doubleClick) {
        // An unhandled double click falls through and is treated like a single press, for instance
        // on empty space when adding by double click is disabled.
        bool handled = false;
        DAX_TRY(handleDoubleClick(a.ctrl, handled, a.x, a.y));
        if (handled)
            return nullptr;
    }

    if (currentSelection) {
        CControlSurfaceSelection& sel = *currentSelection;
        // The selection is saved before the picks below can change it, because the release after a
        // sweep restores it. hadSelectionAtPress is read here for the same reason: a click that
        // merely deselects must not count as a click on an empty surface.
        sel.saveSelection();
        hadSelectionAtPress = sel.selectedPoints.count() > 0;
        rubberBandActive = false;
        if (sel.hitsSelectedPoint(a.x, a.y)) {
            if (a.shift) {
                // With shift the pick toggles. Without it, a group of two or more is not cleared
                // first, so a press on one member can drag the group; a single selected point is
                // cleared and picked anew.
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
    // The release paths follow this hold with restartUnholdTimer, so a new early exit added after
    // this line has to keep that pairing in mind.
    holdParamUpdates();
    buttonDown = true;
    shiftAtPress = a.shift;

    if (!currentSelection || currentSelection->selectedPoints.count() == 0) {
        // With nothing selected after the pick, a pending snap position takes precedence over the
        // rubber band. The point is added only once the pointer has moved more than one unit, so a
        // still click adds none here.
        if (snapAddBand && (snapHint[0] != 0.0 || snapHint[1] != 0.0)) {
            snapAddPending = true;
        } else {
            rubberBandActive = true;
            // Ctrl turns the band into a sweep outside slider mode; simple XY mode also needs a
            // filterMode other than -1. The band flag is cleared before begin so that the release
            // does not treat the sweep as an area selection.
            if (a.ctrl && sweepingEnabled && !sliderMode && (!simpleXYMode || sweep.filterMode != -1)) {
                rubberBandActive = false;
                if (ErrorChain* e = sweep.begin(a.x, a.y))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
            }
        }
    }
    // The rectangle starts empty even when no band is active, because the release takes a width or
    // height below 1e-5 as proof that no area was drawn.
    rubberBandRect = ViewRect();
    rubberBandStart[0] = rubberBandEnd[0] = a.x;
    rubberBandStart[1] = rubberBandEnd[1] = a.y;
    if (rubberBandRegion >= 0)
        clearRegionRect(rubberBandRegion);

    // With area selection disabled, a press on empty space stops here and starts no point drag.
    // Alt with zooming enabled is let through, as the zoom rectangle uses the same band.
    if (rubberBandActive && !selectionAreaEnabled && !(zoomingEnabled && a.alt)) {
        rubberBandActive = false;
        return nullptr;
    }
    DAX_TRY(beginPointDrag(PointPair(), a.x, a.y, a.x, a.y));
    if (rubberBandActive && a.alt && zoomingEnabled) {
        zoomDragActive = true;
        // The start corner is kept as a fraction of the plot, in the units the release passes to
        // zoomToRect: x = 150 on a plot 600 wide gives 0.25. An empty plot gives 0 and avoids the
        // division.
        zoomStart[0] = plotRect.width > 0.0 ? a.x / plotRect.width : 0.0;
        zoomStart[1] = plotRect.height > 0.0 ? a.y / plotRect.height : 0.0;
    }
    listenUpdateTimer(true);
    postReadoutUpdate();
    return nullptr;
}

// Requires a current selection, which onMousePress checks. The count before the pick is kept
// because a toggle that leaves it unchanged hit no point and becomes a rubber band: with two
// points selected, a shift press on empty space keeps both, and the band adds to them on release.
void CControlSurfaceEvents::selectOnPress(bool toggle, double x, double y)
{
    CControlSurfaceSelection& sel = *currentSelection;
    const int32_t before = sel.selectedPoints.count();
    const int32_t hit = findNearestPointMarker(true, false, false, x, y, 1e10);
    const bool onSegment = findNearestSegment(true, x, y) >= 0;
    if (!toggle) {
        // The snapshot has to be taken before the clear below empties the list. A press on a
        // segment skips that clear, so a selected group stays selected.
        sel.pressSnapshot.copyFrom(sel.selectedPoints);
        if (!onSegment)
            sel.clear(hit < 0);
    }
    if (onSegment && sel.selectedPoints.count() == 1)
        sel.clear(true);
    sel.pickAt(toggle, true, true, x, y);
    if (toggle && sel.selectedPoints.count() == before)
        rubberBandActive = true;
}

// handled tells onMousePress to stop. The cases are tried in order: slider reset, ctrl reset of
// the selected heights, the marker under the pointer, and last a new point on empty space. Simple
// XY mode removes the selected points at a marker; other modes toggle their band filter.
ErrorChain* CControlSurfaceEvents::handleDoubleClick(bool ctrl, bool& handled, double x, double y)
{
    handled = false;
    if (sliderMode) {
        resetSliderAt(ctrl, x, y);
        handled = true;
        return nullptr;
    }
    if (ctrl) {
        PairList selected;
        if (currentSelection)
            selected.copyFrom(currentSelection->selectedPoints);
        for (int32_t i = 0; i < selected.count(); ++i) {
            if (simpleXYMode) {
                if (ErrorChain* e = resetPointHeight(selected[i]))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
            } else if (SurfaceLayerData* r = layerAt(selected[i].layer)) {
                if (CUIParam* py = r->param(LayerParam::kY)) {
                    // The parameter joins the change set before its value is reset, the same order
                    // as in onMouseXButtonRelease, so that the change belongs to the entry
                    // committed below.
                    changeSet.addParam(py);
                    py->resetValue(selected[i].point, true, false, -1, -1);
                }
            }
        }
        changeSet.commit(CString());
        // The reset has already committed its entry, and the press returns before it sets up a
        // drag. Skipping the release keeps its click handling from changing the selection or
        // committing again.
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
                // Finds the largest key among the points still left. Points 3 and 7 of layer 1 and
                // point 2 of layer 0 have the keys 10003, 10007 and 2, so they go in the order
                // 10007, 10003, 2. The remaining count passed to removePoint is zero just for the
                // last one.
                int32_t best = 0;
                for (int32_t j = 1; j < selected.count(); ++j)
                    if (selected[j].layer * 10000 + selected[j].point > selected[best].layer * 10000 + selected[best].point)
                        best = j;
                const PointPair victim = selected[best];
                selected.items.removeAt(best);
                if (ErrorChain* e = removePoint(victim, false, -1, selected.count() == 0, nullptr))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
            }
        } else if (isValidPair(hp)) {
            // The clicked point's state decides which points are toggled. Selected points in the
            // other state are skipped, so a mixed selection does not simply swap its states.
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
        // Hidden points and a full layer both consume the double click without adding, so it does
        // not go on to start a band or a drag.
        if (cur && cur->pointsHidden) {
            handled = true;
            return nullptr;
        }
        int32_t count = 0, maxCount = 0;
        DAX_TRY(getPointCount(currentLayerIndex, count, maxCount, -1));
        if (count < maxCount) {
            // With glue applied the new point starts at half the view height, whatever the
            // pointer's y. If addPoint leaves lastAddedPoint empty, the double click stays
            // unhandled and continues as a plain press.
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

// ---------------------------------------------------------------- left release

ErrorChain* CControlSurfaceEvents::onMouseRelease(CAttrMap& args)
{
    const PointerArgs a(args);
    // Cleared before the skip test, so a stroke ends even when the rest of the release is skipped.
    freehandPaintActive = false;
    if (skipNextRelease) {
        skipNextRelease = false;
        return nullptr;
    }
    double target[2] = {0.0, 0.0};
    bool hasTarget = false;
    // The cursor was hidden during the drag, so its return position is worked out now, while the
    // drag state still exists. The offset keeps the grip: a point at (120, 80) with offset (3, -2)
    // gives (123, 78).
    if (!isTabletModeOn() && windowSharedData && windowSharedData->isCursorHidden && getReadoutPointPosition(target)) {
        target[0] += dragPointerOffset[0];
        target[1] += dragPointerOffset[1];
        hasTarget = true;
    }
    // Remembered because the sweep ends here, while its outcome still matters further down, for
    // the undo entry and for the selection.
    const bool hadSweep = sweep.isActive();
    if (hadSweep)
        if (ErrorChain* e = sweep.end())
            return DAX_PASS_ERROR_OBJ(e, getFullName());

    DragAxis* a0 = pointDrag.axis(0);
    // Scaled travel below 1 counts as a click: sums of 3 and 4 at factor 0.1 give 0.5. Value drags
    // are excluded, since they may leave these sums small, and so is a press with shift, whose
    // toggle must stand.
    const double moved = std::hypot(a0->sumX, a0->sumY) * pointDrag.dragFactor;
    if (!shiftAtPress && moved < 1.0 && !bandwidthDragActive && !dynamicsDragActive && currentSelection) {
        const int32_t hit = findNearestPointMarker(true, false, false, a.x, a.y, 1e10);
        if (hit < 0 || !currentSelection->selectedPoints.contains(pointMarkers[hit]->pair()))
            currentSelection->clear(true);
        // In simple XY mode a point added during this gesture is not picked again by the click.
        if (!(simpleXYMode && !lastAddedPoint.isNone()))
            currentSelection->pickAt(false, true, false, a.x, a.y);
        // The reset parameter is written only for a plain click on empty space with nothing
        // selected before or after it. Alt, a double click, a drawn band or a pending snap point
        // rules it out. These flags are read here, so their reset has to stay further down.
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
            // The band adds to the selection and skips layers that are not editable. Points kept
            // by a shift press therefore remain selected next to the new ones.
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

    // A shift click on empty space adds a point while the layer has room for one. The travel limit
    // keeps a shift band from adding one when it is released.
    if (dblClickAddsPoint && !sliderMode && a.shift && layers.count > 0 &&
        findNearestPointMarker(true, false, false, a.x, a.y, 1e10) < 0 &&
        std::hypot(a.x - pressPosition[0], a.y - pressPosition[1]) < 1.0) {
        int32_t count = 0, maxCount = 0;
        DAX_TRY(getPointCount(currentLayerIndex, count, maxCount, -1));
        if (count < maxCount)
            DAX_TRY(addPoint(currentLayerIndex, false, -1, a.x, a.y));
    }

    // Counted before slider mode clears the selection, because the undo title below depends on it:
    // two or more points give the group title.
    const int32_t n = currentSelection ? currentSelection->selectedPoints.count() : 0;
    if (sliderMode && currentSelection)
        currentSelection->clear(true);
    // The cursor is moved before endPointDrag, while pointDragActive still tells whether a point
    // was dragged.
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
    // Hover is computed from the restored cursor position, since the event's coordinates belong to
    // the place where the hidden cursor was.
    if (hasTarget)
        updateHover(target[0], target[1]);
    DAX_TRY(sendFocusLost());
    DAX_TRY(flushPendingEdits());
    // A sweep leaves no undo entry: its changes are discarded here and the selection saved at the
    // press is restored further down. The flush has to come first, or queued edits would miss both
    // the discard and the commit.
    if (hadSweep)
        changeSet.discard();
    else
        changeSet.commit(CString(n >= 2 ? "Control points group position change" : "Control point position change"));
    listenUpdateTimer(false);
    DAX_TRY(restartUnholdTimer());
    postReadoutUpdate();
    updatePointMarkers();
    // Sorting waits until the drag has ended and its edits are flushed, because point pairs
    // identify points by layer and index, and reordering during the gesture could make them refer
    // to others.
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
    // The plot width is taken as at least 1.1, so the divisor below stays at 0.1 or more. With the
    // plot at x = 10 and 501 wide, a pointer at 135 gives (135 - 10) / 500 = 0.25.
    double p[2] = {0.0, 0.0};
    getMousePos(p, false, true);
    // The pointer may lie beyond the plot: the copy stays within the range.
    const double t = clamp01((p[0] - plotRect.x) / (std::fmax(1.1, plotRect.width) - 1.0));
    double f = 1.0;
    SurfaceLayerData* cur = layerAt(currentLayerIndex);
    if (CMinMax* range = cur ? cur->minMaxX.resolve() : nullptr)
        f = range->fractionToValue(t);
    // The value is rounded to hundredths as an integer, so 440.126 becomes 44013 with two
    // decimals. A value that is not finite has no valid integer conversion and leaves the
    // clipboard as it was.
    if (std::isfinite(f))
        setClipboardText(strFromFixedPoint(int64_t(std::round(f * 100.0)), 2));

    CObject* parent = nullptr;
    DAX_TRY(findObjectByAttr<CObject>(parent, CString("freq-notify-parent"), true));
    // The previous notice is released before a new one is made, so repeated clicks do not stack
    // them. Clearing the pointer keeps it from referring to the released view if createChild
    // fails.
    if (freqNotifyView) {
        freqNotifyView->releaseViaBridge();
        freqNotifyView = nullptr;
    }
    CObject* made = nullptr;
    if (ErrorChain* e = parent->createChild(made, getAttrString("freq-notify-tag"), CString("freq-notify"), true,
            nullptr, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    freqNotifyView = made;
    // The timer is addressed by a path below the new notice, so it has to be set up again for each
    // notice created.
    freqNotifyTimer.init(this, made->getFullName() + ".timer", CString(), nullptr, CString());
    freqNotifyTimer.required = true;
    freqNotifyTimer.listen(CString("tick"), CString("freq-notify-timer"));
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onMousePressR(CAttrMap& args)
{
    // Copy mode takes over the right button entirely. onMouseReleaseR tests the same flag, so that
    // the release does not commit or select anything.
    if (copyFreqToClipboard)
        return copyFrequencyAtPointer();
    if (ErrorChain* e = CViewBaseCtlEvents::onMousePressR(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const PointerArgs a(args);
    // The pan borrows pointDrag for its deltas and cursor wrapping. It returns before the hold and
    // the timer, which is why the release can end it with no flush or commit.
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
        // The release may go to the pop-up, so the hold taken above is handed to its timer at
        // once.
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
    // Distance and stroke flag are read before the flag is cleared, as both are needed below to
    // tell painting from a click.
    const double travelled = freehandDistance;
    const bool stroke = freehandPaintActive;
    freehandPaintActive = false;
    queuePlacement();
    listenUpdateTimer(false);
    DAX_TRY(restartUnholdTimer());
    endBandwidthDrag();
    // A stroke shorter than freehandRightButtonDelta still counts as a right click: with a limit
    // of 5, a travel of 3 is a click. Off the selected points, such a click selects the current
    // layer's points, or just clears the selection if that layer is not editable.
    const bool painted = freehandAllowed && stroke && travelled >= freehandRightButtonDelta;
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
    // While the left button is down, the wheel moves nothing in either mode. Otherwise simple XY
    // mode takes the nearest marker it finds at the pointer, and the other branch uses the hovered
    // slider point.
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
    // Earlier pending changes are closed first, so this wheel step gets an undo entry of its own.
    if (!leftDown)
        changeSet.commitUntitled();
    if (p->isFixedX || simpleXYMode) {
        // The raw value keeps the overshoot while the position is clamped: 0.98 plus 0.05 gives
        // 1.03 raw and 1.0 in use. The next step starts from the clamped position, so turning back
        // takes effect at once.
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

ErrorChain* CControlSurfaceEvents::wheelValue(double step, bool ctrl, bool leftDown)
{
    // With the left button down, the step changes the whole selection and leaves the commit to the
    // release. Otherwise it applies to the hovered point and forms its own undo entry.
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
        // Ctrl selects dynamics only outside a sweep and on a layer that has the parameter;
        // otherwise the step falls back to bandwidth.
        double& v = ctrl && !sweep.isActive() && r->param(LayerParam::kDyn) ? p->dynamics : p->bandwidth;
        v = clamp01(v + step);
        markPointChanged(points[i]);
        DAX_TRY(flushPendingEdits());
        // Focus follows the wheel to a point that lacks it, at most once per event. It never moves
        // while the left button is down, since clearing the selection would break up the group
        // being changed.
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
    // Shift scales the step on top of the wheel factor: a delta of 1 with factors 0.02 and 0.25
    // gives 0.005 of the normalized range.
    const double k = a.shift ? globalShiftPrecision() : 1.0;
    const double step = k * attrArgDouble(args, "delta") * globalWheelPrecision();
    if (sliderMode || (simpleXYMode && !sweep.isActive()))
        DAX_TRY(wheelPosition(step, buttonDown));
    else
        DAX_TRY(wheelValue(step, a.ctrl, buttonDown));
    if (isValidPair(hoveredPointId))
        postReadoutUpdate();
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onMouseXButtonRelease(CAttrMap& args)
{
    if (!isValidPair(hoveredPointId))
        return nullptr;
    SurfaceLayerData* L = layerAt(hoveredPointId.layer);
    CUIParam* mode = L->param(LayerParam::kFilterMode);
    auto* list = dynamic_cast<CValueList*>(findObject(L->filterModeValueListPath));
    if (!mode || !list)
        return nullptr;
    // The parameter holds its choice as a double, so it is rounded to the nearest index before
    // counting.
    const int32_t v = int32_t(std::round(mode->getValue(hoveredPointId.point, -1).values[0]));
    // The highest manualCount indices are left out of the cycle: ten values with two manual ones
    // give last = 7. Button 1 then goes from 7 to 0, button 2 from 0 to 7, and other buttons keep
    // the current mode if it lies within the cycle.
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
