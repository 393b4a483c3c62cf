/*
 * Holds which of two states is current and keeps the parameter, the plug-in control and the look
 * in step with it. A mouse release calls setABState with apply on, which writes the parameter,
 * runs "on-ab" and then applies the look. Parameter updates, start-up and a late copy button use
 * the same method with apply off, so they never write or send anything. The label handles are
 * filled in initChilds, and until then only the view states can be applied.
 */
#include "UI/Controls/Buttons/ButtonAB.h"

#include "Core/Text/NumberText.h"
#include "UI/Presets/PluginControl.h"
#include "UI/Params/UIParam.h"

namespace dax {

ErrorChain* CButtonAB::init()
{
    if (ErrorChain* e = CButton::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // An unbound A/B parameter leaves the button working alone.
    isAbsentAllowed = true;
    // Kept apart from the base's activity id, so one button can follow both parameters.
    abParamId = registerUIParam(CString(".ui-param-ab-state"), true);
    copyButtonTarget.init(this, CString(), CString(), nullptr, CString("copy-button-path"));
    const CString& copyPath = getAttrString("copy-button-path");
    // The copy button follows in the tree: its "view-ready" re-applies the look.
    if (!copyPath.isEmpty() && !copyButtonTarget.resolve())
        listenObject(resolveObjectPath(copyPath), CString("view-ready"), CString("copy-button-ready"));
    CPluginControl* control = nullptr;
    if (ErrorChain* e = findObjectChecked(control, CString("ui.plugin-control")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    pluginControl = ObjectHandle(control);
    return nullptr;
}

ErrorChain* CButtonAB::initChilds()
{
    if (ErrorChain* e = CButton::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CView* found[3] = {};
    const char* const paths[3] = {".labels", ".labels.a", ".labels.b"};
    for (int32_t i = 0; i < 3; ++i)
        if (ErrorChain* e = findObjectChecked(found[i], CString(paths[i])))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    labels = ObjectHandle(found[0]);
    labelA = ObjectHandle(found[1]);
    labelB = ObjectHandle(found[2]);
    // Passing the current state changes nothing and just applies the look for the first time,
    // which is why the label handles are set before it.
    if (ErrorChain* e = setABState(isA, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CButtonAB::writeParam(bool isStateA)
{
    CUIParam* param = isActive ? getRegisteredUIParam(abParamId) : nullptr;
    if (!param)
        return;
    UIParamValue value;
    // The reverse of the test in onUIParamUpdate, where a value rounding to 0 means A.
    value.values[0] = isStateA ? 0.0 : 1.0;
    param->setValue(0, -1, value);
}

ErrorChain* CButtonAB::setABState(bool isStateA, bool apply)
{
    if (isStateA != isA) {
        // Set before the parameter is written, so an update that returns with the same value
        // cannot count as another switch.
        isA = isStateA;
        if (apply) {
            writeParam(isA);
            CObject* control = pluginControl.resolve<CObject>(this);
            // A control that no longer resolves is no error: the switch stands and the look
            // follows. The event runs after the parameter write, so its handler can already read
            // the new value.
            if (ErrorChain* e = control ? control->runEvent(CString("on-ab")) : nullptr) {
                // Nothing was switched: the state and the parameter go back.
                isA = !isStateA;
                // For a failed switch from A to B, isStateA is false, so isA becomes true again
                // and 0 is written back. The return skips applyLook for the abandoned state.
                writeParam(isA);
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            }
        }
    }
    // Reached for an unchanged state too; callers rely on this to refresh the look.
    if (ErrorChain* e = applyLook())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButtonAB::applyLook()
{
    // Null while the copy button does not exist or none is named; the loop then handles this
    // button alone.
    CButton* copy = copyButtonTarget.resolve();
    for (CViewBaseState* view : {static_cast<CViewBaseState*>(this), static_cast<CViewBaseState*>(copy)}) {
        if (!view)
            continue;
        ErrorChain* e = isA ? view->unsetStates(CString("b-state"), false) : view->setStates(CString("b-state"), false);
        if (e)
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    CObject* a = labelA.resolve<CObject>(this);
    CObject* b = labelB.resolve<CObject>(this);
    // The view states above are already applied at this point, so a missing letter costs only the
    // colours.
    if (!a || !b)
        return nullptr;
    if (ErrorChain* e = a->setAttribute(CString("color"), CString(isA ? "Selection" : "ButtonAB"), true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = b->setAttribute(CString("color"), CString(isA ? "ButtonAB" : "Selection"), true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButtonAB::onMouseRelease(CAttrMap& args)
{
    // The switch comes before the base handling, so whatever the release sets off there meets the
    // new state.
    if (ErrorChain* e = setABState(!isA, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = CButton::onMouseRelease(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButtonAB::onUIParamUpdate(const UIParamUpdate& update)
{
    // The base looks for its own activity id and ignores this one, so every update is passed on
    // before the check below.
    if (ErrorChain* e = CButton::onUIParamUpdate(update))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (update.id != abParamId || !update.uiParam)
        return nullptr;
    const bool isStateA = roundHalfAwayToInt32(update.uiParam->getValue(0, -1).values[0]) == 0;
    // With apply off, a change from the parameter is not written back and sends no "on-ab", which
    // prevents a loop.
    if (ErrorChain* e = setABState(isStateA, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Both letters move one unit right and down while the button is pushed.
ErrorChain* CButtonAB::onPushedChanged(bool isPushed)
{
    // The group serves only as a test that the labels exist; the border itself is set on each
    // letter.
    if (!labels.resolve<CObject>(this))
        return nullptr;
    const CString border(isPushed ? "LT1 BR-1" : "");
    for (const ObjectHandle* label : {&labelA, &labelB})
        if (CObject* view = label->resolve<CObject>(this))
            if (ErrorChain* e = view->setAttribute(CString("outer-border"), border, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButtonAB::onCopyButtonReady()
{
    // The state is unchanged, so this only brings the copy button, now resolvable, to the current
    // look.
    if (ErrorChain* e = setABState(isA, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
