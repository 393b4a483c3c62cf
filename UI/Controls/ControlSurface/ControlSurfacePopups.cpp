// The control surface's services around a band's filter type and the timing
// of parameter notifications: the filter-type pop-up of a right press, the
// band on/off toggle, the hold of the editable layers' notifications while a
// button is down (released by a one-shot interval timer after the release)
// and the level difference between two spectra at the pointer.
#include "UI/Controls/ControlSurface/ControlSurfaceBase.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Text/NumberText.h"
#include "UI/Controls/Spectrum/Spectrum.h"
#include "UI/Controls/Spectrum/SpectrumContainer.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

namespace dax {

namespace {

// Wraps a number in the form setValue takes, in slot 0, the slot the filter mode is read from.
UIParamValue one(double v)
{
    UIParamValue out;
    out.values[0] = v;
    return out;
}

void putText(CAttrMap& args, const char* name, const CString& text)
{
    attrMapFindOrInsertCStr(args, name).setFromText(text);
}

// The level in dB a spectrum view shows at point i, -300 outside its points.
double levelAt(const CSpectrum* view, int32_t i)
{
    // Only the first trace of the view is read.
    if (view->traces.empty())
        return -300.0;
    const SpectrumTrace& t = *view->traces[0];
    // Equal top and bottom would divide by zero below, so such a trace counts as having no level.
    if (i < 0 || i >= int32_t(t.points.size()) || t.bottomY == t.topY)
        return -300.0;
    // Linear between the edges: topY stands for levelMax and bottomY for levelMin. With levels 0
    // and -120 over y from 0 to 240, y 60 gives -30.
    return t.levelMax - (t.points[size_t(i)].y - t.topY) * (t.levelMax - t.levelMin) / (t.bottomY - t.topY);
}

// A missing view counts as one without data, so callers can pass the pointers unchecked.
bool holdsData(const CSpectrum* view)
{
    return view && view->hasData();
}

} // namespace

// ---------------------------------------------------------------- the filter-type pop-up

ErrorChain* CControlSurfaceBase::openFilterTypePopup(double x, double y)
{
    if (sliderMode || simpleXYMode)
        return nullptr;
    // The huge reach makes the nearest usable marker count at practically any distance, so the
    // press need not hit a point.
    const int32_t m = findNearestPointMarker(true, false, false, x, y, 1e10);
    if (m < 0)
        return nullptr;
    const PointPair hit = pointMarkers[m]->pair();
    SurfaceLayerData* r = layerAt(hit.layer);
    // Without a list of types there is nothing to show, and the selection has not been touched
    // yet.
    if (!r || r->filterModeValueListPath.isEmpty())
        return nullptr;
    // The old selection is dropped and the point under the press picked before the arguments are
    // built, since the preselected item below is read from the selection.
    if (currentSelection) {
        currentSelection->clear(false);
        currentSelection->pickAt(false, true, true, x, y);
    }
    popupOpen = true;
    CAttrMap args;
    putText(args, "popup-tag", getAttrString("popup-list-tag"));
    attrMapFindOrInsertCStr(args, "is-manual-coords").setInt(1);
    attrMapFindOrInsertCStr(args, "is-popup-toggle-always-create").setInt(1);
    // The pop-up's coordinates are window positions without the scale: the area's origin is added
    // first, then the sum divided. Origin 100, x 50 and scale 1.5 give 100.
    const double scale = windowScale();
    const ViewRect at = area ? area->areaRect : ViewRect {};
    attrMapFindOrInsertCStr(args, "shift-x").setDouble((at.x + x) / scale);
    attrMapFindOrInsertCStr(args, "shift-y").setDouble((at.y + y) / scale);
    putText(args, "popup-inner-border", CString("LR6"));
    putText(args, "popup-text-source", r->filterModeValueListPath);
    // An item is preselected only for exactly one selected point; several points could have
    // different types.
    if (currentSelection && currentSelection->selectedPoints.count() == 1) {
        const PointPair only = currentSelection->selectedPoints[0];
        SurfaceLayerData* owner = layerAt(only.layer);
        auto* list = owner ? dynamic_cast<CValueList*>(findObject(owner->filterModeValueListPath)) : nullptr;
        // The filter mode counts from behind the list's manual entries: mode 3 after 2 manual
        // entries is item 5.
        if (list && owner->param(LayerParam::kFilterMode))
            attrMapFindOrInsertCStr(args, "selected-item").setInt(list->manualCount + getPointFilterMode(only));
    }
    if (ErrorChain* e = runEventWithArgs(CString("popup-toggle"), args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- the band toggle

ErrorChain* CControlSurfaceBase::toggleBandFilter(
    const PointPair& pair, bool onlyOn, bool submit, bool& glueNeedsUpdate)
{
    // Cleared before anything can return, so the caller can read it after every outcome.
    glueNeedsUpdate = false;
    SurfaceLayerData* r = layerAt(pair.layer);
    CUIParam* mode = r ? r->param(LayerParam::kFilterMode) : nullptr;
    CUIParam* previous = r ? r->param(LayerParam::kPrevFilterMode) : nullptr;
    // Switching needs both parameters, one for the type in force and one to remember it; a layer
    // lacking either is left alone with no error.
    if (!mode || !previous)
        return nullptr;
    const double now = mode->getValue(pair.point, -1).values[0];
    // The rounded value decides whether the band is on, so 0.4 counts as off.
    const int32_t m = roundHalfAwayToInt32(now);
    const int32_t p = roundHalfAwayToInt32(previous->getValue(pair.point, -1).values[0]);
    changeSet.addParam(mode);
    if (m != 0) {
        // With onlyOn a band that is already on keeps its type, and neither commit nor
        // notification follows.
        if (onlyOn)
            return nullptr;
        // Off, remembering the type so that switching on restores it.
        changeSet.addParam(previous);
        // Stored before mode is zeroed. Type 3 leaves previous at 3 and mode at 0; the next toggle
        // reads p as 3 and sets it again.
        previous->setValue(pair.point, -1, one(now));
        mode->setValue(pair.point, -1, one(0.0));
    } else {
        // With no remembered type, one is chosen from the layer and the point's x position; an
        // invalid pair counts as x 0.
        const double type = p != 0 ? double(p) : getAutoBandType(pair.layer, isValidPair(pair) ? r->pointAt(pair.point)->posX : 0.0);
        mode->setValue(pair.point, -1, one(type));
        if (ErrorChain* e = updateCurrentGraphPoint(true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // Only reported here: a remembered type came back while the glue is applied, and the
        // update is left to the caller.
        if (p != 0 && glueApplied)
            glueNeedsUpdate = true;
    }
    // Without submit the change set stays uncommitted, so several toggles can share one commit.
    // Listeners are told either way.
    if (submit)
        changeSet.commit(CString("Filter type change"));
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "index").setInt(pair.point);
    if (ErrorChain* e = notifyListenersWithArgs(CString("band-mode-changed"), args, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- holding notifications

void CControlSurfaceBase::holdParamUpdates()
{
    // Layers that are not editable keep notifying at once; releaseHold skips the same ones, and
    // the two must stay matched.
    for (SurfaceLayerData* r : layers) {
        if (!r->isEditable)
            continue;
        for (LayerParam which : kPointParams) {
            CUIParam* p = r->param(which);
            // A parameter already on hold is skipped, so a second call does not wipe the elements
            // it has gathered so far.
            if (p && !p->isUpdateDeferred) {
                p->isUpdateDeferred = true;
                p->deferredElements.clear();
            }
        }
    }
}

// Drops the timer first and then flushes, so it serves both the tick and an early release. The
// first flush that fails ends the loop and leaves the remaining parameters unflushed.
ErrorChain* CControlSurfaceBase::releaseHold()
{
    if (CObject* timer = unholdTimer.resolve()) {
        // The timer may be the sender of the tick that got us here: it goes
        // through the event bridge, once its dispatch is over.
        unlistenObject(timer->getFullName(), CString("tick"));
        timer->releaseViaBridge();
        // Without this the reference could still lead to the old timer, and restartUnholdTimer
        // would take it for a pending one.
        unholdTimer.reset();
    }
    for (SurfaceLayerData* r : layers) {
        if (!r->isEditable)
            continue;
        for (LayerParam which : kPointParams)
            if (CUIParam* p = r->param(which))
                if (ErrorChain* e = p->flushUpdates())
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// A timer still pending is not extended: its hold is released at once, notifications included, and
// a new timer starts from zero. So there is at most one timer.
ErrorChain* CControlSurfaceBase::restartUnholdTimer()
{
    if (unholdTimer.resolve())
        if (ErrorChain* e = releaseHold())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "interval").setDouble(getAttrDouble("unhold-time"));
    CObject* timer = nullptr;
    if (ErrorChain* e = createChild(timer, getAttrString("interval-timer-tag"), CString("unhold-timer"), true, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    unholdTimer.init(this, timer->getFullName(), CString(), nullptr, CString());
    unholdTimer.required = true;
    // releaseHold removes this listener by the timer's full name and "tick", so both calls must
    // keep naming the same event.
    listenObject(timer->getFullName(), CString("tick"), CString("unhold-timer"));
    return nullptr;
}

// ---------------------------------------------------------------- the level hint

ErrorChain* CControlSurfaceBase::updateLevelDeltaHint()
{
    CSpectrumContainer* container = spectrumContainer.resolve();
    if (!container)
        return nullptr;
    // Stays 0 unless both spectra have data. The text then keeps its last value and is hidden by
    // the opacity alone.
    double opacity = 0.0;
    const CSpectrum* a = container->liveEntry.mainView;
    if (!isPointerOutside && !panActive && holdsData(a)) {
        const CSpectrum* extra = container->liveEntry.secondaryView;
        // The live entry's secondary view is preferred for comparison; the underlay steps in when
        // that one is missing or empty.
        const CSpectrum* b = holdsData(extra) ? extra : container->underlayEntry.mainView;
        if (holdsData(b)) {
            double mouse[2] = {0.0, 0.0};
            getMousePos(mouse, false, true);
            // The pointer's x in pixels serves directly as the index into the trace points.
            const int32_t i = roundHalfAwayToInt32(mouse[0]);
            // Second spectrum minus the main one, so a positive number means the second is louder.
            // Levels of -20 and -32.5 give 12.5, passed on as 125 tenths.
            const double delta = levelAt(b, i) - levelAt(a, i);
            const CString text = strFromFixedPoint(roundHalfAwayToInt64(delta * 10.0), 1);
            if (ErrorChain* e = setAttribute(CString("curpos-db-delta"), text, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            opacity = 1.0;
        }
    }
    if (ErrorChain* e = setAttrDouble(CString("curpos-db-delta-opacity"), opacity, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
