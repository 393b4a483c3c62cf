// The knob's input: presses, drags, the wheel, "adjust-value", double
// clicks, the ganged knobs and drags forwarded from level meters.
#include "UI/Controls/Values/Knob.h"

#include "Core/Objects/AttrMap.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "UI/Controls/Values/MultiChangeDisplay.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Params/UIParam.h"
#include "UI/View/ViewArea.h"

#include <cmath>
#include <numbers>

namespace dax {

namespace {

// Compared with the integer "button" argument of a mouse move, so the event carries the button as
// a character code.
constexpr int32_t kButtonRight = 'R';

} // namespace

// Skips references that do not resolve and stops at the first error, which the caller then owns.
// Visitors that return null reach every linked knob that resolves.
template <class F> ErrorChain* CKnob::forEachLinked(F&& visit)
{
    for (int32_t i = 0; i < linkedKnobs.count; ++i)
        if (CKnob* knob = linkedKnobs[i]->resolve())
            if (ErrorChain* e = visit(*knob))
                return e;
    return nullptr;
}

// ---------------------------------------------------------------- angles

double CKnob::anglePosition(double t, double zs, double ze)
{
    // The zone runs from zs up through the seam at 1 and on to ze, so zs must be the larger.
    // Angles in the gap snap to the nearer end: with zs 0.9 and ze 0.6 the middle is 0.75, so 0.8
    // gives 0 and 0.7 gives 1.
    if (ze < t && t < zs)
        return t > (zs + ze) / 2.0 ? 0.0 : 1.0;
    // Angles past the seam are raised by one turn to keep the scale continuous. With zs 0.9 and ze
    // 0.6 the span is 0.7: t 0.95 gives 0.07, t 0.25 gives 0.5, and t 0 and t 1 both give 0.14.
    const double span = ze + 1.0 - zs;
    return t <= ze ? (t + 1.0 - zs) / span : (t - zs) / span;
}

// atan2 over a full turn gives -0.5 to 0.5, and the added half makes it 0 to 1. The seam lies
// straight left of the centre, and a point straight right gives 0.5.
double CKnob::anglePositionAt(double x, double y) const
{
    const double t = std::atan2(y - pixelCenter[1], x - pixelCenter[0]) / (2.0 * std::numbers::pi) + 0.5;
    return anglePosition(t, zoneStart, zoneEnd);
}

// ---------------------------------------------------------------- edit sets

void CKnob::collectEditSet(KnobEditSet& set, bool activeGroupOnly)
{
    // Cleared before the checks, so an early return leaves an empty set and applying it writes no
    // values.
    set.clear();
    if (!uiParam || !uiParam->groupSelector || element < 0 || !uiParam->checkActive())
        return;
    CParamGroupSelector* selector = uiParam->groupSelector;
    if (!activeGroupOnly) {
        CParamBridge* all = nullptr;
        // The switch is optional: a failed lookup is only logged, and the method goes on with the
        // active group alone.
        if (ErrorChain* e = findObjectByAttr(all, CString("show-all-channels-bridge"), false))
            logAndFree(e);
        if (all && all->getValues(0, 0).values[0] >= 0.5) {
            CInlineArray<int32_t> listed;
            selector->getListedGroups(listed);
            for (int32_t g : listed) {
                // A group listed twice enters distinctGroups once, because that array is handed to
                // beginChange as the groups being changed.
                bool known = false;
                for (int32_t d : set.distinctGroups)
                    known = known || d == g;
                if (!known)
                    set.distinctGroups.append(g);
                // Values are kept in display units. An offset added later is then the same
                // displayed step in each group, and applyEditSet converts back.
                set.add(g, uiParam->normToDisplay(0, uiParam->getNormValue(element, g).values[0]));
            }
            // Returns even when no group is listed; the set is then empty and does not fall back
            // to the active group.
            return;
        }
    }
    // The value read with group -1 is filed under the active group's real number, which
    // getActiveGroupChange later looks up.
    set.add(selector->getActiveGroup(), uiParam->normToDisplay(0, uiParam->getNormValue(element, -1).values[0]));
}

// Writes the stored display values back to their groups. With inGesture the caller must already
// have a change open; otherwise the method brackets the writes with its own beginChange and
// endChange.
void CKnob::applyEditSet(const KnobEditSet& set, bool inGesture)
{
    if (!uiParam || element < 0 || !uiParam->checkActive())
        return;
    if (!inGesture)
        uiParam->beginChange(false, -1, set.distinctGroups.count ? set.distinctGroups.items : nullptr,
            set.distinctGroups.count, false);
    for (int32_t i = 0; i < set.values.count; ++i) {
        // Reads the whole value first and replaces only component 0, so the other components are
        // written back as they were.
        UIParamValue v = uiParam->getNormValue(element, set.groups[i]);
        v.values[0] = uiParam->displayToNorm(0, set.values[i]);
        uiParam->setNormValue(element, set.groups[i], v);
    }
    if (!inGesture)
        uiParam->endChange(false);
}

// The distance, in display units, between the active group's value now and the one editSet
// recorded: -12 recorded and -9 now gives 3.
double CKnob::getActiveGroupChange()
{
    if (!uiParam || !uiParam->groupSelector || !uiParam->checkActive())
        return 0.0;
    KnobEditSet fresh;
    collectEditSet(fresh, false);
    const int32_t g = uiParam->groupSelector->getActiveGroup();
    double now = 0.0, start = 0.0;
    // A group missing from either set counts as no change, for example when all channels are shown
    // but the active group is not listed.
    if (!fresh.find(g, now) || !editSet.find(g, start))
        return 0.0;
    return now - start;
}

// Adds the offset to the recorded values, not to the current ones, so callers pass the total
// change each time and nothing accumulates. Recorded -6 and -10 with offset 3 become -3 and -7; a
// following offset of 4 gives -2 and -6.
void CKnob::offsetEditSet(double offset)
{
    KnobEditSet moved;
    for (int32_t g : editSet.distinctGroups)
        moved.distinctGroups.append(g);
    for (int32_t i = 0; i < editSet.values.count; ++i)
        moved.add(editSet.groups[i], editSet.values[i] + offset);
    applyEditSet(moved, true);
}

// ---------------------------------------------------------------- ganged knobs

void CKnob::moveLinkedKnobs(double change)
{
    if (!gangedEngaged || linkedKnobs.count == 0 || !controller)
        return;
    if (gangInverted)
        change = -change;
    // Each linked parameter joins this controller's change before it is written, since
    // offsetEditSet applies its values as part of a running gesture and opens no change itself.
    forEachLinked([&](CKnob& knob) {
        controller->addToChange(knob.uiParam);
        knob.offsetEditSet(change);
        return static_cast<ErrorChain*>(nullptr);
    });
}

// Builds the references once. As soon as one exists, later calls return at once and a new
// "linked-knob" text is not read.
void CKnob::resolveLinkedKnobs()
{
    if (linkedKnobs.count > 0)
        return;
    const CString& text = getAttrString("linked-knob");
    CObject* base = parent ? parent : this;
    const int32_t n = text.length();
    int32_t start = 0;
    // Runs one step past the last character so that the final word is closed too. "a b" yields
    // "a.knob-base" and "b.knob-base"; repeated spaces yield no word.
    for (int32_t i = 0; i <= n; ++i) {
        if (i < n && text.charAt(i) != ' ')
            continue;
        if (i > start) {
            CString path = strConstructSubstring(text, start, i - start);
            path += ".knob-base";
            const CString full = base->resolveObjectPath(path);
            // A knob named in its own list is left out. Otherwise finishDrag would call itself
            // without end, as it clears gangedEngaged only after visiting the linked knobs.
            if (!(full == getFullName())) {
                auto* ref = new CTarget<CKnob>();
                ref->init(this, full, CString(), nullptr, CString());
                ref->required = true;
                linkedKnobs.append(ref);
            }
        }
        start = i + 1;
    }
}

// Acts only when the state changes, so onMouseMove can call it on every move.
ErrorChain* CKnob::setLinkedEngaged(bool engage, bool doubleClick, bool alt, double x, double y)
{
    if (engage && !gangedEngaged) {
        // Set before the loop, so that finishDrag still ends the gestures already begun if a later
        // knob fails to start.
        gangedEngaged = true;
        // The starting values are taken anew. When ctrl goes down in mid-drag, the linked knobs
        // follow only the movement made from then on and do not jump.
        collectEditSet(editSet, !alt);
        const bool inner = dragMode == 1;
        return forEachLinked([&](CKnob& knob) {
            ErrorChain* e = knob.startDrag(inner, doubleClick, alt, this, false, x, y, false);
            return e ? DAX_PASS_ERROR_OBJ(e, getFullName()) : nullptr;
        });
    }
    if (!engage && gangedEngaged) {
        forEachLinked([](CKnob& knob) {
            knob.finishDrag();
            return static_cast<ErrorChain*>(nullptr);
        });
        gangedEngaged = false;
    }
    return nullptr;
}

// ---------------------------------------------------------------- gestures

ErrorChain* CKnob::startDrag(bool inner, bool doubleClick, bool alt, CKnob* master, bool fromLevelMeter, double x,
    double y, bool axis)
{
    // A ganged knob follows its master even when its own view is disabled.
    if ((!master && !isKnobEnabled()) || element < 0 || !controller)
        return nullptr;
    // A double click resets the element and opens no drag. dragMode is left as it was, so with no
    // drag running the next moves only update the hover state.
    if (doubleClick) {
        controller->resetElements(element, 1);
    } else {
        // Must come before beginDrag and setDragValue: in the angle mode the press itself already
        // changes the value, and the set has to hold the value from before.
        collectEditSet(editSet, !alt);
        CGlobalSettings* s = settings();
        // The inner circle drags relatively, the ring sets the value by angle. Without settings or
        // with radialKnobMode off, the ring drags relatively too.
        if (inner || !s || !s->radialKnobMode) {
            dragMode = 1;
            dragOrigin[0] = area ? area->areaRect.x : 0.0;
            dragOrigin[1] = area ? area->areaRect.y : 0.0;
            controller->beginDrag(CUIParamController::kModeShift, element, 1, master ? master->controller : nullptr,
                fromLevelMeter, axis);
        } else {
            dragMode = 2;
            controller->beginDrag(CUIParamController::kModeAbsolute, element, 1, nullptr, fromLevelMeter, axis);
            controller->setDragValue(anglePositionAt(x, y));
        }
    }
    // A knob started by a master also begins with its gang disengaged, so two knobs that link to
    // each other do not pass the gesture back and forth.
    gangedEngaged = false;
    lastInversion = false;
    resolveLinkedKnobs();
    return nullptr;
}

void CKnob::finishDrag()
{
    dragMode = 0;
    if (controller) {
        // The cursor comes back onto the same point of a knob that moved.
        if (area) {
            // If the knob's left edge was at 100 when the drag began and is at 130 now, the
            // reference moves right by 30.
            controller->drag.referencePosition[0] += area->areaRect.x - dragOrigin[0];
            controller->drag.referencePosition[1] += area->areaRect.y - dragOrigin[1];
        }
        controller->endDrag();
    }
    // The method returns nothing, so an error from this refresh is logged and the linked gestures
    // below still get closed.
    logAndFree(onUIParamChange(uiParam, 0, 0));
    if (gangedEngaged) {
        forEachLinked([](CKnob& knob) {
            knob.finishDrag();
            return static_cast<ErrorChain*>(nullptr);
        });
        gangedEngaged = false;
        lastInversion = false;
    }
}

ErrorChain* CKnob::showMultiChange(bool shown)
{
    CMultiChangeDisplay* display = multiChangeRef.resolve();
    if (!display)
        return nullptr;
    // The offset is set before the display is shown, so the next updateItems places it correctly.
    // Visible knob labels need the larger distance; missing settings count as no labels.
    if (shown) {
        CGlobalSettings* s = settings();
        if (ErrorChain* e = display->setAttrInt(CString("offset-y"), s && s->showKnobLabels ? -62 : -50, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (ErrorChain* e = display->setShown(shown))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnob::updateMultiChangeItems()
{
    if (CMultiChangeDisplay* display = multiChangeRef.resolve())
        if (ErrorChain* e = display->updateItems())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- mouse

ErrorChain* CKnob::pressWith(CAttrMap& args, bool right)
{
    if (!isKnobEnabled())
        return nullptr;
    const double x = attrArgDouble(args, "x"), y = attrArgDouble(args, "y");
    const bool doubleClick = attrArgBool(args, "is-double-click");
    const bool fromMeter = attrArgBool(args, "is-from-level-meter");
    const bool vertical = attrArgBool(args, "is-level-meter-vertical");
    // The right button engages the linked knobs just as ctrl does.
    const bool engage = right || attrArgBool(args, "is-ctrl");
    bool alt = attrArgBool(args, "is-alt");
    // Remembered from the press, because onMouseMove combines it with linkInversed to choose the
    // gang's direction for the whole drag.
    ctrlAtPress = attrArgBool(args, "is-ctrl");
    // Every group shares a single-group parameter: there is nothing to link.
    if (uiParam && uiParam->bridge && uiParam->checkActive() && uiParam->bridge->isSingleGroup())
        alt = false;
    const double dx = x - pixelCenter[0], dy = y - pixelCenter[1];
    const double d2 = dx * dx + dy * dy;
    // Squared distances save the square root: dx 6 and dy 7 give 85, which is inside a radius of
    // 10. A press from a level meter counts as inner wherever it lands, so it drags relatively.
    const bool inner = fromMeter || d2 < innerRadiusPx * innerRadiusPx;
    if (inner || d2 < outerRadiusPx * outerRadiusPx) {
        if (ErrorChain* e = startDrag(inner, doubleClick, alt, nullptr, fromMeter, x, y, vertical))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // Follows startDrag, which clears gangedEngaged, fills linkedKnobs and sets the dragMode
        // read here.
        if (ErrorChain* e = setLinkedEngaged(engage, doubleClick, alt, x, y))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Also reached by a press outside the ring. Showing the display turns on the controller's
    // linkedGroupsEnabled, which onMouseMove reads to move the other groups.
    if (ErrorChain* e = showMultiChange(alt))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateMultiChangeItems())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnob::onMousePress(CAttrMap& args)
{
    return pressWith(args, false);
}

ErrorChain* CKnob::onMousePressR(CAttrMap& args)
{
    return pressWith(args, true);
}

ErrorChain* CKnob::setHovered(bool over)
{
    // Moves arrive constantly; only a real change redraws and updates the labels.
    if (over == hovered)
        return nullptr;
    hovered = over;
    redraw();
    updateHoverGlow();
    if (ErrorChain* e = updateLabels())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnob::onMouseMove(CAttrMap& args)
{
    if (!isKnobEnabled())
        return nullptr;
    const double x = attrArgDouble(args, "x"), y = attrArgDouble(args, "y");
    const bool fromMeter = attrArgBool(args, "is-from-level-meter");
    const bool meterInverse = attrArgBool(args, "is-level-meter-inverse");
    const bool meterVertical = attrArgBool(args, "is-level-meter-vertical");
    const double dx = x - pixelCenter[0], dy = y - pixelCenter[1];
    // A running drag or a meter keeps the knob hovered even when the cursor is outside its ring.
    if (ErrorChain* e = setHovered(dragMode != 0 || fromMeter || dx * dx + dy * dy < outerRadiusPx * outerRadiusPx))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (dragMode == 0 || !controller)
        return nullptr;

    const bool rightDrag = attrArgInt(args, "button") == kButtonRight;
    const bool ctrl = rightDrag || attrArgBool(args, "is-ctrl");
    const bool multi = controller->linkedGroupsEnabled;
    // Only a right drag can invert the gang. With linkInversed off it inverts if ctrl was down at
    // the press; with linkInversed on it inverts if ctrl was up.
    gangInverted = rightDrag && (ctrlAtPress != linkInversed);
    const bool inversion = fromMeter && (meterVertical ? meterInverse : !meterInverse);
    if (inversion != lastInversion) {
        // The meter's direction turned: the ganged gestures start again.
        if (gangedEngaged) {
            forEachLinked([](CKnob& knob) {
                knob.finishDrag();
                return static_cast<ErrorChain*>(nullptr);
            });
            // Cleared by hand because setLinkedEngaged does nothing while the flag is set; the
            // call below then restarts the gestures and records new starting values.
            gangedEngaged = false;
        }
        if (ErrorChain* e = setLinkedEngaged(true, false, multi, x, y))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        lastInversion = inversion;
    }
    // Checked on every move, so pressing or releasing ctrl in mid-drag engages or releases the
    // linked knobs.
    if (ErrorChain* e = setLinkedEngaged(ctrl, false, multi, x, y))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (multiChangeRef.resolve()) {
        CMultiChangeDisplay* own = multiChangeRef.resolve();
        // The linked knobs show their own displays only while this one is visible and the gang is
        // engaged.
        const bool shown = own->isShown() && gangedEngaged;
        if (ErrorChain* e = forEachLinked([&](CKnob& knob) { return knob.showMultiChange(shown); }))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }

    if (dragMode == 2) {
        controller->setDragValue(anglePositionAt(x, y));
    } else {
        // Holding the other mouse button during the drag counts the same as shift.
        const bool bothButtons =
            rightDrag ? attrArgBool(args, "is-button-l") : attrArgBool(args, "is-button-r");
        controller->updateDrag(attrArgBool(args, "is-shift") || bothButtons, inversion, !gangedEngaged);
    }

    // Measured after the controller has moved this knob's value. With starts of -6 (active) and
    // -10 and the active group now at -4, the change is 2 and the other group goes to -8; the
    // linked knobs then get the same change.
    const double change = getActiveGroupChange();
    if (multi)
        offsetEditSet(getActiveGroupChange());
    moveLinkedKnobs(change);
    // The item texts are read from the parameters, so they are refreshed after all values have
    // moved.
    if (ErrorChain* e = updateMultiChangeItems())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = forEachLinked([](CKnob& knob) { return knob.updateMultiChangeItems(); }))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnob::onMouseRelease(CAttrMap&)
{
    if (!isKnobEnabled())
        return nullptr;
    finishDrag();
    // Hiding the display also switches linkedGroupsEnabled off, so the next drag starts with a
    // single group unless alt is held.
    if (ErrorChain* e = showMultiChange(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = forEachLinked([](CKnob& knob) { return knob.showMultiChange(false); }))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnob::onMouseReleaseR(CAttrMap& args)
{
    if (!isKnobEnabled())
        return nullptr;
    if (ErrorChain* e = onMouseRelease(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnob::onMouseWheel(CAttrMap& args)
{
    if (!isKnobEnabled() || element < 0 || !controller)
        return nullptr;
    const bool fine = attrArgBool(args, "is-shift");
    const double delta = attrArgDouble(args, "delta");
    controller->applyWheelDelta(element, 1, fine, delta);
    // The wheel can turn before any press has built the references.
    resolveLinkedKnobs();
    if (attrArgBool(args, "is-ctrl"))
        forEachLinked([&](CKnob& knob) {
            // Linked knobs get the same delta through their own controllers; gangInverted plays no
            // part here.
            if (knob.controller)
                knob.controller->applyWheelDelta(knob.element, 1, fine, delta);
            return static_cast<ErrorChain*>(nullptr);
        });
    return nullptr;
}

ErrorChain* CKnob::onMouseEnter()
{
    // Entering does not set the hover state, since only onMouseMove knows whether the cursor is
    // inside the ring. A disabled knob drops a hover left from before.
    if (isKnobEnabled()) {
        resolveLinkedKnobs();
        return nullptr;
    }
    if (hovered) {
        hovered = false;
        updateHoverGlow();
        if (ErrorChain* e = updateLabels())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CKnob::onMouseExit()
{
    if (hovered) {
        hovered = false;
        updateHoverGlow();
    }
    if (ErrorChain* e = updateLabels())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (isKnobEnabled())
        resolveLinkedKnobs();
    return nullptr;
}

// ---------------------------------------------------------------- adjust-value

ErrorChain* CKnob::onAdjustValue(CAttrMap& args)
{
    if (!isKnobEnabled() || !uiParam || !uiParam->checkActive())
        return nullptr;
    bool ok = false;
    const double delta = strToDouble(attrArgText(args, "delta"), &ok);
    // Text that is no number, zero, infinity and NaN all leave the parameter untouched.
    if (!ok || delta == 0.0 || !std::isfinite(delta))
        return nullptr;
    KnobEditSet set;
    collectEditSet(set, false);
    // The delta is subtracted, in display units: a value of -3 with delta 2 becomes -5.
    for (double& v : set.values)
        v -= delta;
    // No drag is running for this event, so applyEditSet opens and closes the change itself.
    applyEditSet(set, false);
    return nullptr;
}

} // namespace dax
