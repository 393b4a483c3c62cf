// The control surface's attribute and event handlers other than pointer
// input, the auto-scroll that keeps moved points in view and the rubber
// band's rectangle.
#include "UI/Controls/ControlSurface/ControlSurfaceEvents.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/Objects/AttrMap.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "UI/Params/MinMax.h"
#include "UI/Text/TextView.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

#include <cmath>

namespace dax {

namespace {

// Reacts to named attributes and events of the control surface and moves its scroller views.
// Attribute handlers store a flag and then redraw or queue a new placement; event handlers pass
// the work on to the layers' parameters, the selection or the point editing code. Auto-scroll runs
// in three steps that share scrollTarget and autoScrollPending: armAutoScroll starts the targets
// at the present offsets, scrollPointIntoView shifts them, and stepAutoScroll moves the views a
// little per timer tick until nothing changes. While a rubber band is active, the same tick also
// re-arms the scroll and updates the band's rectangle from the mouse.
constexpr double kEps = 2.2204461e-16;
// How far inside the visible window a kept point stays, in pixels.
constexpr double kScrollMargin = 20.0;

} // namespace

void CControlSurfaceEvents::initClassInfo(CClassInfo& info)
{
    CControlSurfaceBase::initClassInfo(info);
    using C = CControlSurfaceEvents;
    // The strings are the names by which attributes and events reach these handlers, so renaming
    // one cuts off whoever sends it. Handlers that take a CAttrMap are registered through the
    // WithArgs variants, the others through the plain ones.
    classInfoSetAttr(info, "colorized-bands-enable", DAX_ATTR_THUNK(C, attrColorizedBandsEnable));
    classInfoSetAttr(info, "is-band-hiding-enabled", DAX_ATTR_THUNK(C, attrIsBandHidingEnabled));
    classInfoSetAttr(info, "is-crosshair-shown", DAX_ATTR_THUNK(C, attrIsCrosshairShown));
    classInfoSetAttr(info, "is-glued-mode", DAX_ATTR_THUNK(C, attrIsGluedMode));
    classInfoSetAttr(info, "is-slider-mode", DAX_ATTR_THUNK(C, attrIsSliderMode));
    classInfoSetAttr(info, "ui-style-shadow-hidden", DAX_ATTR_THUNK(C, attrUiStyleShadowHidden));
    classInfoSetAttr(info, "update-fps", DAX_ATTR_THUNK(C, attrUpdateFps));
    classInfoSetEvent(info, "auto-scroll-timer", DAX_EVENT_THUNK(C, onAutoScrollTimer));
    classInfoSetEvent(info, "csv-load", DAX_EVENT_THUNK(C, onCsvLoad));
    classInfoSetEvent(info, "csv-save", DAX_EVENT_THUNK(C, onCsvSave));
    classInfoSetEventWithArgs(info, "copy-group", DAX_EVENT_ARGS_THUNK(C, onCopyGroup));
    classInfoSetEvent(info, "disable-freeform-drawing", DAX_EVENT_THUNK(C, onDisableFreeformDrawing));
    classInfoSetEvent(info, "dynamic-palette-updated", DAX_EVENT_THUNK(C, onDynamicPaletteUpdated));
    classInfoSetEvent(info, "freq-notify-timer", DAX_EVENT_THUNK(C, onFreqNotifyTimer));
    classInfoSetEventWithArgs(info, "min-max-update", DAX_EVENT_ARGS_THUNK(C, onMinMaxUpdate));
    classInfoSetEventWithArgs(info, "perform-csv-load", DAX_EVENT_ARGS_THUNK(C, performCsvLoad));
    classInfoSetEventWithArgs(info, "perform-csv-save", DAX_EVENT_ARGS_THUNK(C, performCsvSave));
    classInfoSetEventWithArgs(info, "popup-result", DAX_EVENT_ARGS_THUNK(C, onPopupResult));
    classInfoSetEventWithArgs(info, "reset", DAX_EVENT_ARGS_THUNK(C, onReset));
    classInfoSetEvent(info, "sel-next", DAX_EVENT_THUNK(C, onSelNext));
    classInfoSetEvent(info, "sel-prev", DAX_EVENT_THUNK(C, onSelPrev));
    classInfoSetEventWithArgs(info, "toggle-freeform-drawing", DAX_EVENT_ARGS_THUNK(C, onToggleFreeformDrawing));
    classInfoSetEvent(info, "unhold-timer", DAX_EVENT_THUNK(C, onUnholdTimer));
    classInfoSetEvent(info, "update-exported-readouts", DAX_EVENT_THUNK(C, onUpdateExportedReadouts));
    classInfoSetEvent(info, "update-timer", DAX_EVENT_THUNK(C, onUpdateTimer));
}

ErrorChain* CControlSurfaceEvents::initChilds()
{
    return CControlSurfaceBase::initChilds();
}

// ---------------------------------------------------------------- attribute handlers

ErrorChain* CControlSurfaceEvents::notifyColorizedChanged()
{
    // Before the children are initialised a changed flag is stored without telling the listeners.
    if (int32_t(state) >= int32_t(ObjectState::kChildrenInitialised))
        if (ErrorChain* e = notifyListeners(CString("colorized-bands-enable-changed"), false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::attrColorizedBandsEnable(CAttrValue& value)
{
    // A simple-xy curve has no bands to colour: the flag stays off.
    const bool wanted = simpleXYMode ? false : value.getBool();
    if (wanted == colorizedBandsEnabled)
        return nullptr;
    // In simple-xy mode this line is reached only to switch a set flag off, and the readout update
    // below is then left out.
    colorizedBandsEnabled = wanted;
    if (!simpleXYMode)
        postReadoutUpdate();
    DAX_TRY(notifyColorizedChanged());
    redraw();
    return nullptr;
}

// Shared setter of the plain display flags. With redrawAlways the surface redraws even when the
// value stays the same, which attrUiStyleShadowHidden asks for; the other callers redraw on a
// change only.
ErrorChain* CControlSurfaceEvents::setDisplayFlag(bool& flag, CAttrValue& value, bool redrawAlways)
{
    const bool v = value.getBool();
    const bool changed = v != flag;
    flag = v;
    if (changed || redrawAlways)
        redraw();
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::attrIsBandHidingEnabled(CAttrValue& value)
{
    return setDisplayFlag(bandHidingEnabled, value, false);
}

ErrorChain* CControlSurfaceEvents::attrIsCrosshairShown(CAttrValue& value)
{
    return setDisplayFlag(crosshairShown, value, false);
}

ErrorChain* CControlSurfaceEvents::attrUiStyleShadowHidden(CAttrValue& value)
{
    return setDisplayFlag(styleShadowHidden, value, true);
}

ErrorChain* CControlSurfaceEvents::attrIsGluedMode(CAttrValue& value)
{
    const bool v = value.getBool();
    if (v == gluedMode)
        return nullptr;
    gluedMode = v;
    // Leaving glued mode clears glueApplied so that it does not outlive the mode; entering leaves
    // it untouched. The new placement is queued either way.
    if (!gluedMode)
        glueApplied = false;
    queuePlacement();
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::attrIsSliderMode(CAttrValue& value)
{
    const bool v = value.getBool();
    if (v == sliderMode)
        return nullptr;
    sliderMode = v;
    queuePlacement();
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::attrUpdateFps(CAttrValue& value)
{
    const int32_t fps = value.getInt();
    CObject* timer = updateTimer.resolve();
    // Three cases: a rate of zero or less destroys a running timer, a positive rate is handed to
    // the running timer, and without a timer a new child is created with the rate among its first
    // attributes. The reference is reset together with the destroyed timer, so a later positive
    // rate takes the creating path.
    if (fps <= 0) {
        if (timer) {
            timer->destroy();
            updateTimer.reset();
        }
        return nullptr;
    }
    if (timer) {
        if (ErrorChain* e = timer->setAttrInt(CString("fps"), fps, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "fps").setInt(fps);
    CObject* made = nullptr;
    if (ErrorChain* e = createChild(made, getAttrString("timer-tag"), CString("update-timer"), true, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    updateTimer.init(this, made->getFullName(), CString(), nullptr, CString());
    updateTimer.required = true;
    return nullptr;
}

// ---------------------------------------------------------------- event handlers

ErrorChain* CControlSurfaceEvents::onCopyGroup(CAttrMap& args)
{
    bool ok = false;
    const int32_t number = strToInt(attrArgText(args, "text"), 0, &ok);
    // Group -1 stands for the current group, which a copy leaves as it is.
    const int32_t g = ok ? number - 1 : -1;
    if (g < 0)
        return nullptr;
    for (SurfaceLayerData* r : layers) {
        if (!r->isEditable || r->hasInactiveParam)
            continue;
        for (LayerParam which : {LayerParam::kCount, LayerParam::kXY, LayerParam::kX, LayerParam::kY,
                 LayerParam::kBw, LayerParam::kDyn, LayerParam::kFilterMode, LayerParam::kPrevFilterMode}) {
            // The first parameter the layer has, in the order of the list, does the copy; the
            // break keeps copyGroupTo to one call per layer.
            if (CUIParam* p = r->param(which)) {
                p->copyGroupTo(g);
                break;
            }
        }
    }
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onDisableFreeformDrawing()
{
    if (ErrorChain* e = setFreeformDrawing(currentLayerIndex, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onToggleFreeformDrawing(CAttrMap&)
{
    SurfaceLayerData* r = layerAt(currentLayerIndex);
    if (!r)
        return nullptr;
    if (ErrorChain* e = setFreeformDrawing(currentLayerIndex, !r->freeformActive))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onDynamicPaletteUpdated()
{
    postReadoutUpdate();
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onFreqNotifyTimer()
{
    if (freqNotifyView) {
        freqNotifyView->releaseViaBridge();
        // Clearing the pointer after the release keeps a second timer event from releasing the
        // same view again.
        freqNotifyView = nullptr;
    }
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onMinMaxUpdate(CAttrMap& args)
{
    const CString sender = attrArgText(args, "sender");
    CTarget<CMinMax> changed;
    // The sender arrives as a name and is resolved from this surface, so that the layers' ranges
    // can be compared with it by pointer. A name that resolves to nothing is logged and is not
    // treated as an error.
    changed.init(this, sender, CString(), nullptr, CString());
    CMinMax* range = changed.resolve();
    if (!range) {
        writeObjectLogLine(getFullName(), "Unable to find min/max object: %s", strConstructNarrowed(sender).c_str());
        return nullptr;
    }
    for (int32_t i = 0; i < layers.count; ++i) {
        SurfaceLayerData* r = layers[i];
        const bool usesX = r->minMaxX.resolve() == range;
        const bool usesY = r->minMaxY.resolve() == range;
        auto reread = [&](LayerParam which) -> ErrorChain* {
            CUIParam* p = r->param(which);
            return p ? onLayerParamChanged(i, p, 0, 0) : nullptr;
        };
        // The two-value parameter depends on both ranges, so a change of either one rereads it,
        // and just once when both axes share the range. Parameters the layer lacks are skipped by
        // reread.
        if (usesX || usesY)
            DAX_TRY(reread(LayerParam::kXY));
        if (usesX)
            DAX_TRY(reread(LayerParam::kX));
        if (usesY)
            DAX_TRY(reread(LayerParam::kY));
    }
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onPopupResult(CAttrMap& args)
{
    if (ErrorChain* e = CView::onPopupResult(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!currentSelection)
        return nullptr;
    const int32_t index = attrArgInt(args, "index", 0);
    PairList selected;
    // The loop works on a copy because removePoint clears the selection while the loop is still
    // using its pairs.
    selected.copyFrom(currentSelection->selectedPoints);
    for (int32_t k = 0; k < selected.count(); ++k) {
        const PointPair pair = selected[k];
        SurfaceLayerData* r = layerAt(pair.layer);
        if (!r || !getPointData(pair))
            continue;
        auto* list = dynamic_cast<CValueList*>(findObject(r->filterModeValueListPath));
        if (!list)
            continue;
        // The menu index is taken relative to manualCount. With a manualCount of 2 outside
        // simple-xy mode, index 0 gives -2 and removes the point, index 1 gives -1 and does
        // nothing, and index 4 gives 2 and sets filter mode 2.
        const int32_t d = index - list->manualCount;
        if (d == (simpleXYMode ? -1 : -2)) {
            if (ErrorChain* e = removePoint(pair, false, -1, true, nullptr))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            // One removal ends the handler: removing a point can renumber others, so the remaining
            // copied pairs might name different points.
            return nullptr;
        }
        CUIParam* mode = r->param(LayerParam::kFilterMode);
        if (d < 0 || !mode)
            continue;
        // The parameter joins the change set before its value is written, and the commit inside
        // the loop closes the change of this one point before the next is handled.
        changeSet.addParam(mode);
        UIParamValue v;
        v.values[0] = double(d);
        mode->setValue(pair.point, -1, v);
        changeSet.commit(CString());
    }
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onReset(CAttrMap& args)
{
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!client)
        return nullptr;
    const CString title = attrArgText(args, "title");
    CString undoTitle("Control surface reset");
    if (!title.isEmpty()) {
        // A title "Bands" and a group named "A" give "Bands (A) reset".
        undoTitle = title;
        undoTitle += " (";
        undoTitle += client->getGroupName(attrArgInt(args, "group", 0));
        undoTitle += ") reset";
    }
    // One undo id is created first, handed to the reset of every layer and submitted at the end,
    // so all the layers go back in a single undo step. Layers that are not editable or have an
    // inactive parameter keep their values.
    const uint32_t id = client->createUndoData(undoTitle, false, -1);
    for (SurfaceLayerData* r : layers)
        if (!r->hasInactiveParam && r->isEditable)
            resetLayerPoint(*r, -1, int64_t(id));
    client->submitUndoData(id, CString());
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onSelNext()
{
    if (!simpleXYMode && currentSelection)
        currentSelection->selectAdjacent(1);
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onSelPrev()
{
    if (!simpleXYMode && currentSelection)
        currentSelection->selectAdjacent(-1);
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onUnholdTimer()
{
    if (ErrorChain* e = releaseHold())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onUpdateExportedReadouts()
{
    // The mark is cleared before the update runs, so it is down even when the update fails and
    // returns early.
    readoutUpdatePosted = false;
    if (ErrorChain* e = updateExportedReadouts())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onUpdateTimer()
{
    // Writes what gestures have queued since the last flush, so many pointer moves between two
    // ticks cost one round of parameter writes.
    if (ErrorChain* e = flushPendingEdits())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- auto-scroll

bool CControlSurfaceEvents::scrollAxis(int32_t axis, ScrollAxis& out)
{
    // Returns false only when the axis has no scroller view. A view without an area still gives
    // true, with the other fields at their defaults, and so does a view that cannot scroll, apart
    // from its extent. Callers that divide by the extent must therefore check it themselves.
    out = ScrollAxis();
    out.view = (axis == 0 ? scrollerBaseViewX : scrollerBaseViewY).resolve();
    if (!out.view || !out.view->area)
        return out.view != nullptr;
    const CViewArea& a = *out.view->area;
    out.extent = axis == 0 ? a.areaRect.width : a.areaRect.height;
    if (a.isScrollable) {
        out.offset = a.cell(axis == 0 ? kCellOffsetX : kCellOffsetY);
        out.ratio = a.cell(axis == 0 ? kCellRatioX : kCellRatioY);
    }
    return true;
}

void CControlSurfaceEvents::armAutoScroll()
{
    if (state != ObjectState::kLoaded)
        return;
    for (int32_t axis = 0; axis < 2; ++axis) {
        ScrollAxis s;
        // Starting from the present offset means that an axis on which no point needs scrolling
        // has no distance to travel.
        scrollTarget[axis] = scrollAxis(axis, s) ? s.offset : 0.0;
    }
    autoScrollPending = true;
}

void CControlSurfaceEvents::scrollPointIntoView(bool first, double fx, double fy)
{
    // Point heights count from the bottom and scroll offsets from the top, hence the flip of fy.
    const double fractions[2] = {fx, 1.0 - fy};
    for (int32_t axis = 0; axis < 2; ++axis) {
        ScrollAxis s;
        if (!scrollAxis(axis, s) || s.extent < 0.1)
            continue;
        const double E = s.extent;
        // The first point is measured against the real offset, later ones against the target left
        // by the points before them, so each call corrects the previous result. When points lie
        // too far apart to fit together, the last one wins.
        const double start = first ? s.offset : scrollTarget[axis];
        const double P = fractions[axis] * E;
        double t;
        // With an extent of 1000, a ratio of 0.4 and an offset of 0.2, the window shows 200 to
        // 600. A point at 650 lies beyond 580, so the target becomes (650 + 20 - 400) / 1000 =
        // 0.27; the window then ends at 670, 20 pixels past the point.
        if (P > start * E + s.ratio * E - kScrollMargin)
            t = (P + kScrollMargin - s.ratio * E) / E;
        else if (start * E + kScrollMargin > P)
            t = (P - kScrollMargin) / E;
        else
            continue;
        if (t < 0.0)
            t = 0.0;
        // The window may not run past the end of the content: offset and visible ratio together
        // stay at 1 or below.
        if (s.ratio + t > 1.0)
            t = 1.0 - s.ratio;
        scrollTarget[axis] = t;
    }
}

ErrorChain* CControlSurfaceEvents::stepAutoScroll()
{
    bool changed = false;
    for (int32_t axis = 0; axis < 2; ++axis) {
        ScrollAxis s;
        if (!scrollAxis(axis, s))
            continue;
        // Each tick covers 15 percent of the remaining way, which slows the motion towards its
        // end. From 0 to a target of 0.4 the offsets run 0.06, 0.111 and so on.
        double n = s.offset * 0.85 + scrollTarget[axis] * 0.15;
        if (s.ratio + n > 1.0)
            n = 1.0 - s.ratio;
        const char* name = axis == 0 ? "offset-x" : "offset-y";
        const double old = s.view->getAttrDouble(name);
        // The comparison is relative to the size of the two offsets, so differences of mere
        // rounding do not count as motion. Without this the steps would keep shrinking and the
        // scroll would take longer to come to rest.
        if (std::fabs(old - n) > (std::fabs(n) + std::fabs(old)) * kEps) {
            if (ErrorChain* e = s.view->setAttrDouble(CString(name), n, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            changed = true;
        }
    }
    // The scroll ends only when neither axis moved in this tick.
    if (!changed)
        autoScrollPending = false;
    return nullptr;
}

ErrorChain* CControlSurfaceEvents::onAutoScrollTimer()
{
    if (sliderMode || bandwidthDragActive || dynamicsDragActive || freehandPaintActive)
        return nullptr;
    // The sizes are divisors below, so a surface that has not been laid out yet must stop here.
    if (!area || area->areaRect.width < 0.1 || area->areaRect.height < 0.1)
        return nullptr;
    if (rubberBandActive) {
        double p[2] = {0.0, 0.0};
        getMousePos(p, false, true);
        armAutoScroll();
        // The height is passed as a fraction from the bottom, as for points, and
        // scrollPointIntoView flips it back. Arming on each tick drops the target of an earlier
        // mouse position.
        scrollPointIntoView(true, p[0] / area->areaRect.width, 1.0 - p[1] / area->areaRect.height);
        DAX_TRY(stepAutoScroll());
        DAX_TRY(updateRubberBand(p[0], p[1]));
        return nullptr;
    }
    if (!autoScrollPending)
        return nullptr;
    bool first = true;
    if (currentSelection) {
        for (int32_t i = 0; i < currentSelection->selectedPoints.count(); ++i) {
            if (SurfacePoint* p = getPointData(currentSelection->selectedPoints[i])) {
                scrollPointIntoView(first, p->posX, p->posY);
                first = false;
            }
        }
    }
    // The focused point comes last and so has the final say over the target. If no selected point
    // was found, first is still true and it is measured against the real offset.
    if (SurfacePoint* p = getPointData(focusedPoint))
        scrollPointIntoView(first, p->posX, p->posY);
    DAX_TRY(stepAutoScroll());
    return nullptr;
}

// ---------------------------------------------------------------- rubber band

ErrorChain* CControlSurfaceEvents::updateRubberBand(double x, double y)
{
    // Going right or down, the end moves one pixel on so that the pixel under the pointer belongs
    // to the band. From a start at 10, x = 14 gives an end of 15 and a width of 5, while x = 6
    // gives a width of 4.
    rubberBandEnd[0] = x > rubberBandStart[0] ? x + 1.0 : x;
    rubberBandEnd[1] = y > rubberBandStart[1] ? y + 1.0 : y;
    rubberBandRect.x = std::fmin(rubberBandStart[0], rubberBandEnd[0]);
    rubberBandRect.y = std::fmin(rubberBandStart[1], rubberBandEnd[1]);
    rubberBandRect.width = std::fabs(rubberBandEnd[0] - rubberBandStart[0]);
    rubberBandRect.height = std::fabs(rubberBandEnd[1] - rubberBandStart[1]);
    if (rubberBandRegion >= 0)
        setRegionRect(rubberBandRegion, rubberBandRect.x, rubberBandRect.y, rubberBandRect.width,
            rubberBandRect.height);
    const int32_t images[4] = {50, 60, 50, 60};
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t align = k < 2 ? -1 : 1;
        getAlignedImageCoords(images[k], false, align, align, rubberBandRegion, rubberBandCornerImages[k][0],
            rubberBandCornerImages[k][1]);
    }
    CTextView* label = zoomDragActive ? zoomInLabel.resolve() : nullptr;
    if (!label)
        return nullptr;
    // The diagonal of a square as wide as the band.
    const double w = rubberBandRect.width;
    // Only the width decides: a band 7 wide gives 9.9 and hides the label, one 8 wide gives 11.3
    // and shows it.
    const bool hidden = std::sqrt(2.0 * w * w) < 10.0;
    if (ErrorChain* e = label->setAttrInt(CString("is-hidden"), hidden ? 1 : 0, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!hidden && label->area) {
        // The label's distance from the band's top left corner grows with the window scale: at a
        // scale of 2 it is 8 across and 2 down.
        const double s = windowScale();
        label->area->setOuterBorderLeft(rubberBandRect.x + 4.0 * s);
        label->area->setOuterBorderTop(rubberBandRect.y + s);
    }
    return nullptr;
}

} // namespace dax
