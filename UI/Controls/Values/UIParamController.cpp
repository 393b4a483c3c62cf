/*
 * Two kinds of edit run through this code. A drag starts in beginDrag, which resolves the
 * references, copies the start values and fixes the anchor and the factor; updateDrag or
 * setDragValue then works out new values and either writes them through openChange and
 * setElementValue or parks them in pendingValues for the timer, and endDrag flushes, commits and
 * clears that state. The one-shot commands need no beginDrag: wheel and scale put their own
 * beginChange and endChange around setElementValue, while reset goes straight to resetValue. The
 * drag and the commands share activeGroups, which is collected anew before writing.
 */
#include "UI/Controls/Values/UIParamController.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/Objects/AttrMap.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "UI/Visual/ControlSurfaceExtern.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

#include <algorithm>

namespace dax {

void CUIParamController::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetAttr(info, "update-fps", DAX_ATTR_THUNK(CUIParamController, attrUpdateFps));
    classInfoSetEventWithArgs(info, "advance-scale", DAX_EVENT_ARGS_THUNK(CUIParamController, onAdvanceScale));
    classInfoSetEventWithArgs(info, "advance-shift", DAX_EVENT_ARGS_THUNK(CUIParamController, onAdvanceShift));
    classInfoSetEvent(info, "finish-scale", DAX_EVENT_THUNK(CUIParamController, onFinishScale));
    classInfoSetEvent(info, "finish-shift", DAX_EVENT_THUNK(CUIParamController, onFinishShift));
    classInfoSetEventWithArgs(info, "scale", DAX_EVENT_ARGS_THUNK(CUIParamController, onScale));
    classInfoSetEventWithArgs(info, "start-scale", DAX_EVENT_ARGS_THUNK(CUIParamController, onStartScale));
    classInfoSetEventWithArgs(info, "start-shift", DAX_EVENT_ARGS_THUNK(CUIParamController, onStartShift));
    // setUpdateFps routes the timer's tick to this event name, so the string here and the one
    // given to listenObject must stay equal or parked values would wait until endDrag.
    classInfoSetEvent(info, "update-timer", DAX_EVENT_THUNK(CUIParamController, flushPendingValues));
}

ErrorChain* CUIParamController::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isAxisZero = getAttrBool("is-axis-zero");
    isMinMaxEnabled = getAttrBool("is-param-min-max-enabled");
    isFirstElementReset = getAttrBool("use-first-element-reset");
    isVertical = getAttrBool("is-vertical");
    sensitivity = getAttrDouble("sensitivity");
    masterRef.init(this, CString(), CString(), nullptr, CString("forced-master-controller"));
    settingsRef.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    clientRef.init(this, CString(), CString(), nullptr, CString("interface-client"));
    // If the client does not resolve here, the change set stays without one and resolveReferences
    // tries again at the next gesture.
    if (CAudioInterfaceClient* client = clientRef.resolve())
        changeSet.init(client);
    return nullptr;
}

// ---------------------------------------------------------------- references

void CUIParamController::resolveReferences()
{
    // Failures in this method are logged and not returned, so a gesture goes on without a surface
    // or a count parameter; callers test uiParam themselves.
    if (!controlSurface) {
        CObject* surface = nullptr;
        ErrorChain* e = findObjectByAttr(surface, CString("control-surface"), false);
        // The surface is a mix-in of the control-surface view, not an object
        // class of its own.
        if (!e && surface && !(controlSurface = dynamic_cast<CControlSurfaceExtern*>(surface)))
            e = createError(nullptr, __FILE__, __LINE__, getFullName(),
                CString("@daxstr_CUIParamController_resolveReferences_NoSurface Name attribute '%1' refers to "
                        "object '%2' of incompatible type at %3."),
                CString("control-surface"), surface->getFullName(), getFullName());
        logAndFree(e);
        // Runs once, when the surface is first found. From then on attrUpdateFps ignores its
        // attribute, so this rate stays in force.
        if (controlSurface)
            logAndFree(setUpdateFps(surface->getAttrInt("update-fps")));
    }
    if (!uiParam) {
        logAndFree(findObjectByAttr(uiParam, CString("ui-param"), false));
        // Decided once, when the parameter is found, and kept. Exactly two values select slot 1;
        // one value, or three and more, select slot 0.
        if (uiParam)
            isSecondValue = uiParam->getElementSize() == 2;
    }
    if (!countParam)
        logAndFree(findObjectByAttr(countParam, CString("ui-param-count"), false));
    if (!changeSet.interfaceClient)
        if (CAudioInterfaceClient* client = clientRef.resolve())
            changeSet.init(client);
}

CGlobalSettings* CUIParamController::settings()
{
    if (CGlobalSettings* s = settingsRef.resolve())
        return s;
    // The flag limits the message to one per controller, but the lookup above still runs on each
    // call, so settings that turn up later are used.
    if (!settingsMissingLogged) {
        settingsMissingLogged = true;
        settingsRef.getChecked();
        writeObjectLogLine(getFullName(), "No global settings: the precisions of setting 0 are used.");
    }
    return nullptr;
}

double CUIParamController::dragFactor()
{
    CGlobalSettings* s = settings();
    return s ? s->dragPrecisionFactorValue : CGlobalSettings::dragPrecisionFactor(0.0);
}

double CUIParamController::wheelFactor()
{
    CGlobalSettings* s = settings();
    return s ? s->mouseWheelPrecisionFactorValue : CGlobalSettings::mouseWheelPrecisionFactor(0.0);
}

double CUIParamController::fineFactor()
{
    CGlobalSettings* s = settings();
    return s ? s->shiftKeyPrecisionFactorValue : CGlobalSettings::shiftKeyPrecisionFactor(0.0);
}

double CUIParamController::valuePerPoint()
{
    // Without an area or a scale record the factor counts as 1. With a drag factor of 0.004 and a
    // pixelFactor of 2, one device pixel is worth 0.002.
    const double backing = area && area->scaleRecord ? area->scaleRecord->pixelFactor : 1.0;
    return dragFactor() * (1.0 / backing);
}

// ---------------------------------------------------------------- elements

int32_t CUIParamController::controlledCount()
{
    // The count parameter takes precedence over the element count of uiParam. Its value is
    // rounded, so 2.6 gives 3 elements.
    if (countParam)
        return roundHalfAwayToInt32(countParam->getValue(0, -1).values[0]);
    return uiParam ? uiParam->getElementCount(-1) : 0;
}

bool CUIParamController::resolveRange(int32_t& first, int32_t& count)
{
    if (first < -1 || count < -1)
        return false;
    // One -1 is enough to replace both numbers: first = 3 with count = -1 becomes 0 and the full
    // count, not "from 3 to the end". A count of 0 is accepted, and the callers' loops then do
    // nothing.
    if (first == -1 || count == -1) {
        first = 0;
        count = controlledCount();
    }
    return count >= 0;
}

double CUIParamController::slotValue(int32_t element, int32_t group)
{
    return uiParam->getNormValue(element, group).values[valueSlot()];
}

bool CUIParamController::isDiscrete()
{
    // Needs a resolved uiParam. An inactive parameter or one without a bridge counts as
    // continuous, so a true result also tells the callers that they may use the bridge.
    return uiParam->checkActive() && uiParam->bridge && uiParam->bridge->isDiscrete(0);
}

// Rounds in plain units and converts back. On a linear plain range of 0 to 4, 0.6 becomes 2.4, is
// rounded to 2 and returns as 0.5.
double CUIParamController::quantise(double v)
{
    if (!isDiscrete())
        return v;
    CParamBridge* bridge = uiParam->bridge;
    const int32_t slot = valueSlot();
    return bridge->plainToNorm(slot, double(roundHalfAwayToInt64(bridge->normToPlain(slot, v))));
}

double CUIParamController::clampToMinMax(double v)
{
    if (!isMinMaxEnabled)
        return v;
    const int32_t k = uiParam->getElementSize() >= 2 ? int32_t(isVertical) : 0;
    double lo = uiParam->getMinValue(k);
    double hi = uiParam->getMaxValue(k);
    // The bounds are converted with the bridge so that they can be compared with the normalised v;
    // without a bridge they are used as they are.
    if (CParamBridge* bridge = uiParam->bridge) {
        lo = bridge->plainToNorm(k, lo);
        hi = bridge->plainToNorm(k, hi);
    }
    // The upper bound is applied last, so it wins if the two bounds are ever reversed; std::clamp
    // would be undefined in that case.
    return std::min(hi, std::max(lo, v));
}

// Finds the fixed point of a scale: the position of display value 0 if the axis is zero-based,
// otherwise the middle between the lowest and highest controlled element, and 0.5 where neither
// can be worked out. Values 0.2, 0.6 and 0.7 give 0.45, the midpoint and not the mean.
double CUIParamController::computeAnchor()
{
    bool zero = isAxisZero;
    // The parameter's own attribute, when present, overrides the controller's flag in both
    // directions.
    if (uiParam && attrMapFind(uiParam->attributes, "is-axis-zero"))
        zero = uiParam->getAttrBool("is-axis-zero");
    if (zero) {
        if (uiParam && uiParam->bridge)
            return uiParam->bridge->displayToNorm(uiParam->getElementSize() >= 2 ? 1 : 0, 0.0);
        return 0.5;
    }
    if (!uiParam)
        return 0.5;
    const int32_t n = controlledCount();
    if (n <= 0)
        return 0.5;
    // Starting with the bounds crossed lets the first value between 0 and 1 replace both.
    double lo = 1.0, hi = 0.0;
    for (int32_t e = 0; e < n; ++e) {
        const double v = slotValue(e, -1);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return (lo + hi) * 0.5;
}

void CUIParamController::collectActiveGroups()
{
    // Emptied before the early returns, so a disabled or missing list leaves no old groups behind.
    // An empty list means that only the current group is written.
    activeGroups.count = 0;
    if (!linkedGroupsEnabled)
        return;
    auto* list = dynamic_cast<CValueList*>(findObject(getAttrString("active-audio-groups")));
    if (!list)
        return;
    for (int32_t i = 0; i < list->rawValues.count(); ++i) {
        CStringList parts;
        strSplit(list->rawValues[i], parts, U';', true, true);
        // Entries number the groups from 1 and the code from 0: "A;3" adds group 2. Entries that
        // do not split into exactly two parts are skipped.
        if (parts.count() == 2)
            activeGroups.append(strToInt(parts[1], 0) - 1);
    }
}

// ---------------------------------------------------------------- writes

void CUIParamController::openChange()
{
    if (isChangeOpen)
        return;
    collectActiveGroups();
    // A follower without linked groups that shares its master's bridge
    // writes into the master's entry.
    if (activeGroups.count == 0 && currentMaster && currentMaster->uiParam && uiParam
        && currentMaster->uiParam->bridge == uiParam->bridge)
        return;
    // Reached by the first write of a drag, not by beginDrag, so a drag that writes nothing leaves
    // no change to commit. A follower that returned above keeps isChangeOpen false, and its
    // endDrag therefore commits nothing.
    changeSet.addParam(uiParam);
    uiParam->beginChange(false, -1, activeGroups.begin(), activeGroups.count, true);
    isChangeOpen = true;
}

// Writes one element in the current group, then moves the same element in the linked groups by the
// same amount. If the current group goes from 0.4 to 0.5, a linked 0.7 becomes 0.8. The value is
// not limited here, so callers that need a range apply it first.
void CUIParamController::setElementValue(int32_t element, double value)
{
    UIParamValue r = uiParam->getNormValue(element, -1);
    const int32_t slot = valueSlot();
    const double old = r.values[slot];
    r.values[slot] = value;
    uiParam->setNormValue(element, -1, r);
    // Linked groups take the difference, so each keeps its own offset.
    const double delta = value - old;
    for (int32_t g : activeGroups) {
        // The current group already has its new value; adding the difference again would move it
        // twice.
        if (g == uiParam->group)
            continue;
        UIParamValue linked = uiParam->getNormValue(element, g);
        linked.values[slot] += delta;
        uiParam->setNormValue(element, g, linked);
    }
}

void CUIParamController::addToChange(CUIParam* param)
{
    if (isChangeOpen)
        changeSet.addParam(param);
}

// ---------------------------------------------------------------- drags

void CUIParamController::beginDrag(
    int32_t dragMode, int32_t first, int32_t count, CUIParamController* master, bool overrideAxis, bool axis)
{
    resolveReferences();
    if (!uiParam || !resolveRange(first, count))
        return;
    mode = dragMode;
    firstElement = first;
    startValues.count = 0;
    // Each move is worked out from these copies and not from the current values, so rounding to
    // whole steps does not add up over a drag and small movements are not lost.
    for (int32_t i = 0; i < count; ++i)
        startValues.append(slotValue(first + i, -1));
    anchor = computeAnchor();
    // In absolute mode the caller supplies the values, so the cursor is left alone.
    moveCursor = mode != kModeAbsolute;
    // A master passed by the caller goes before the one named by the attribute.
    currentMaster = master ? master : masterRef.resolve();
    const bool trackY = overrideAxis ? axis : isVertical;
    logAndFree(drag.startDrag(getParentView() ? static_cast<CView*>(getParentView()) : this,
        currentMaster ? &currentMaster->drag : nullptr, trackY, moveCursor, moveCursor));
    isChangeOpen = false;
    dragging = true;
    CUIParamController* scaleSource = master ? master : this;
    // Fixed for the whole drag, so a precision changed meanwhile counts from the next one. Only a
    // master passed as an argument lends its factor and sensitivity; one found through masterRef
    // does not.
    drag.dragFactor = scaleSource->valuePerPoint() * scaleSource->sensitivity;
}

void CUIParamController::updateDrag(bool fine, bool invert, bool limit)
{
    if (!dragging || mode == kModeAbsolute)
        return;
    resolveReferences();
    if (!uiParam)
        return;
    drag.updateDelta(fine, true);
    // A follower leaves the cursor to its master, so that only one controller of the pair moves
    // it.
    if (moveCursor && !currentMaster)
        drag.wrapCursor();
    const DragAxis* a = drag.axis(0);
    // The sign makes growing x raise a horizontal value and growing y lower a vertical one. With a
    // factor of 0.005 and positionX 40, d becomes -0.2, so a shift takes 0.3 to 0.5.
    double d = drag.dragFactor * (drag.vertical ? a->positionY : a->positionX);
    if (!isVertical)
        d = -d;
    if (invert)
        d = -d;
    if (startValues.count == 0)
        return;
    // Shared by all elements in scale mode. For d = -0.5 it is 1.5: with the anchor at 0.5, a
    // start value of 0.7 becomes 0.8 and the read-out shows 150%.
    const double f = 1.0 - d;
    bool scaled = false;
    for (int32_t i = 0; i < startValues.count; ++i) {
        const int32_t e = firstElement + i;
        double v = 0.0;
        if (mode == kModeScale) {
            // With a control surface only its selected points scale; without one every dragged
            // element does. If none is selected, scaled stays false and the read-out keeps its
            // text.
            if (controlSurface && !controlSurface->isPointSelected(uiParam, e))
                continue;
            v = (startValues[i] - anchor) * f + anchor;
            scaled = true;
        } else {
            v = startValues[i] - d;
        }
        // Tested on the raw value, before rounding and clamping could hide the overshoot. The
        // margin of 0.0001 keeps small arithmetic errors at the ends from triggering it, and one
        // element out of range is enough.
        if (limit && (v < -0.0001 || v > 1.0001))
            drag.capAtCurrentValue();
        if (updateTimer) {
            // Keyed by element, so a later move replaces the waiting value and the tick writes
            // just the newest one.
            pendingValues.findOrInsert(e)->value = v;
            continue;
        }
        openChange();
        // Rounding comes first, because a rounded value could otherwise land outside min..max
        // again.
        setElementValue(e, clampToMinMax(quantise(v)));
    }
    if (scaled && scaleReadout)
        logAndFree(scaleReadout->setAttribute(
            CString("title"), strConstructFromInt(roundHalfAwayToInt32(100.0 * f)) + "%", true));
}

void CUIParamController::setDragValue(double value)
{
    resolveReferences();
    if (!uiParam || !dragging || mode != kModeAbsolute)
        return;
    // All dragged elements get the same value, exactly as passed: quantise and clampToMinMax are
    // not applied on this path.
    for (int32_t i = 0; i < startValues.count; ++i) {
        const int32_t e = firstElement + i;
        if (updateTimer) {
            pendingValues.findOrInsert(e)->value = value;
            continue;
        }
        openChange();
        setElementValue(e, value);
    }
}

// The order matters. The flush may still open the change and reads currentMaster to decide that,
// so it comes before the commit and before the master is cleared. Without a drag in progress the
// tracker is not touched.
void CUIParamController::endDrag()
{
    if (updateTimer)
        logAndFree(flushPendingValues());
    if (isChangeOpen) {
        // The flag matches the last argument of beginChange in openChange; the one-shot commands
        // pass false to both.
        uiParam->endChange(true);
        changeSet.commit(CString());
        isChangeOpen = false;
    }
    if (dragging)
        drag.endDrag();
    startValues.count = 0;
    dragging = false;
    currentMaster = nullptr;
}

ErrorChain* CUIParamController::flushPendingValues()
{
    // With no parameter to write to, the waiting values are dropped and not kept for a later one.
    if (!uiParam) {
        pendingValues.clear();
        return nullptr;
    }
    for (auto* n = pendingValues.first(); n; n = CIntKeyMap<double>::next(n)) {
        openChange();
        setElementValue(n->key, n->value);
    }
    pendingValues.clear();
    return nullptr;
}

ErrorChain* CUIParamController::setUpdateFps(int32_t fps)
{
    if (fps <= 0) {
        if (updateTimer) {
            // Done before destroy, because the timer's name is needed to stop listening.
            unlistenObject(updateTimer->getFullName(), CString("tick"));
            updateTimer->destroy();
            updateTimer = nullptr;
        }
        return nullptr;
    }
    if (updateTimer) {
        if (ErrorChain* e = updateTimer->setAttrInt(CString("fps"), fps, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "fps").setInt(fps);
    CObject* made = nullptr;
    // The rate is passed with the creation, so the timer has it from the start. If creation fails,
    // updateTimer stays null and drags write directly.
    if (ErrorChain* e = createChild(made, getAttrString("timer-tag"), CString("update-timer"), false, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    updateTimer = made;
    listenObject(updateTimer->getFullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

// ---------------------------------------------------------------- one-shot commands

void CUIParamController::applyWheelDelta(int32_t first, int32_t count, bool fine, double delta)
{
    // A drag that has already written holds the parameter's change open until endDrag, so the
    // wheel is ignored and does not begin a second one inside it.
    if (isChangeOpen)
        return;
    resolveReferences();
    // There is no resolveRange here, so -1 does not stand for all elements; the caller must give a
    // real range.
    if (!uiParam || first < 0 || count < 0)
        return;
    double step = 0.0;
    if (isDiscrete()) {
        // One wheel event is one plain unit, however far the wheel turned.
        CParamBridge* bridge = uiParam->bridge;
        const int32_t slot = valueSlot();
        // The step is the normalised distance between plain 0 and plain 1 or -1. On a linear range
        // of 0 to 10 that is 0.1 up or down.
        step = bridge->plainToNorm(slot, delta > 0.01 ? 1.0 : -1.0) - bridge->plainToNorm(slot, 0.0);
    } else {
        step = delta * wheelFactor() * (fine ? fineFactor() : 1.0);
    }
    collectActiveGroups();
    // The element is named only for a single-element step; a step over several passes -1.
    uiParam->beginChange(true, count == 1 ? first : -1, activeGroups.begin(), activeGroups.count, false);
    // The limits are 0 and 1, not the parameter's min..max. They hold for the current group;
    // linked groups take the difference that is left after clamping.
    for (int32_t e = first; e < first + count; ++e)
        setElementValue(e, std::clamp(slotValue(e, -1) + step, 0.0, 1.0));
    uiParam->endChange(false);
    // A drag in progress goes on from the stepped values.
    for (int32_t i = 0; i < startValues.count; ++i) {
        const int32_t e = firstElement + i;
        if (e >= first && e < first + count)
            startValues[i] += step;
    }
}

void CUIParamController::scaleElements(int32_t first, int32_t count, double factor)
{
    resolveReferences();
    if (!uiParam)
        return;
    // Taken before the writes, which would move it, and over all controlled elements even if only
    // some are scaled. With the anchor at 0.5 and factor 0.5, 0.8 becomes 0.65.
    const double about = computeAnchor();
    if (!resolveRange(first, count))
        return;
    collectActiveGroups();
    uiParam->beginChange(false, -1, activeGroups.begin(), activeGroups.count, false);
    for (int32_t e = first; e < first + count; ++e)
        setElementValue(e, (slotValue(e, -1) - about) * factor + about);
    uiParam->endChange(false);
}

void CUIParamController::resetElements(int32_t first, int32_t count)
{
    resolveReferences();
    if (!uiParam || !resolveRange(first, count) || count <= 0)
        return;
    // The groups the multi-change display shows now, not those of the last
    // write.
    collectActiveGroups();
    for (int32_t e = first; e < first + count; ++e) {
        // Without linked groups, group -1 resets the current one. Otherwise exactly the listed
        // groups are reset.
        if (activeGroups.count == 0) {
            uiParam->resetValue(e, true, isFirstElementReset, -1, -1);
            continue;
        }
        for (int32_t g : activeGroups)
            uiParam->resetValue(e, true, isFirstElementReset, g, -1);
    }
}

// ---------------------------------------------------------------- handlers

ErrorChain* CUIParamController::attrUpdateFps(CAttrValue& value)
{
    // A control surface's rate rules once it is known.
    if (controlSurface)
        return nullptr;
    if (ErrorChain* e = setUpdateFps(value.getInt()))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Does the same as onAdvanceShift: the mode stored by the start event decides whether the elements
// scale or shift.
ErrorChain* CUIParamController::onAdvanceScale(CAttrMap& args)
{
    updateDrag(attrArgBool(args, "is-shift"), false, false);
    return nullptr;
}

ErrorChain* CUIParamController::onAdvanceShift(CAttrMap& args)
{
    updateDrag(attrArgBool(args, "is-shift"), false, false);
    return nullptr;
}

ErrorChain* CUIParamController::setReadoutShown(bool shown)
{
    // The read-out's parent is what gets hidden, so anything else inside that holder goes with it.
    // No read-out or no parent is not an error.
    CObject* holder = scaleReadout ? scaleReadout->parent : nullptr;
    if (!holder)
        return nullptr;
    if (ErrorChain* e = holder->setAttrInt(CString("is-hidden"), shown ? 0 : 1, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CUIParamController::onStartScale(CAttrMap& args)
{
    const int32_t first = attrArgInt(args, "element", -1);
    const int32_t count = attrArgInt(args, "element-count", -1);
    if (!scaleReadout)
        logAndFree(findObjectByAttr(scaleReadout, CString("scale-readout"), false));
    if (scaleReadout) {
        // Set before the holder is shown, so the percentage of the previous drag does not appear.
        // An error here or in showing it returns before the drag begins.
        if (ErrorChain* e = scaleReadout->setAttribute(CString("title"), CString("100%"), true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = setReadoutShown(true))
            return e;
    }
    beginDrag(kModeScale, first, count, nullptr, false, false);
    return nullptr;
}

ErrorChain* CUIParamController::onStartShift(CAttrMap& args)
{
    beginDrag(kModeShift, attrArgInt(args, "element", -1), attrArgInt(args, "element-count", -1), nullptr, false,
        false);
    return nullptr;
}

ErrorChain* CUIParamController::onFinishScale()
{
    // Ends the drag first, so the values are committed even if hiding the read-out fails.
    endDrag();
    return setReadoutShown(false);
}

ErrorChain* CUIParamController::onFinishShift()
{
    endDrag();
    return nullptr;
}

ErrorChain* CUIParamController::onScale(CAttrMap& args)
{
    scaleElements(attrArgInt(args, "element", -1), attrArgInt(args, "element-count", -1),
        attrArgDouble(args, "scale"));
    return nullptr;
}

} // namespace dax
