// CButton's input: presses, releases and cancels of the left (and, when
// allowed, the right) button, hovering, the wheel and the extra mouse
// buttons, item-list stepping, the pop-up list protocol and the shared
// attribute toggle.
#include "UI/Controls/Buttons/Button.h"

#include "Core/Objects/SharedAttribute.h"
#include "UI/Lists/DynList.h"
#include "UI/Params/GlobalSettings.h"

namespace dax {

// ---------------------------------------------------------------- presses

ErrorChain* CButton::press(const char* event)
{
    pushed = true;
    if (ErrorChain* e = runCommand(CString(event), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A command may have opened a pop-up, which ends the pushed look.
    if (!pushed)
        return nullptr;
    if (ErrorChain* e = setStates(CString("pushed"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = onPushedChanged(true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateShadow(true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::releaseOrCancel(const char* event)
{
    pushed = false;
    if (ErrorChain* e = runCommand(CString(event), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = unsetStates(CString("pushed"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = onPushedChanged(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateShadow(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::onMousePress(CAttrMap&)
{
    return press("mouse-press");
}

ErrorChain* CButton::onMouseRelease(CAttrMap&)
{
    return releaseOrCancel("mouse-release");
}

ErrorChain* CButton::onMouseCancel()
{
    return releaseOrCancel("mouse-cancel");
}

ErrorChain* CButton::onMousePressR(CAttrMap&)
{
    return isRightClickAllowed ? press("mouse-press-r") : nullptr;
}

ErrorChain* CButton::onMouseReleaseR(CAttrMap&)
{
    return isRightClickAllowed ? releaseOrCancel("mouse-release-r") : nullptr;
}

ErrorChain* CButton::onMouseCancelR()
{
    return isRightClickAllowed ? releaseOrCancel("mouse-cancel-r") : nullptr;
}

// ---------------------------------------------------------------- hover

// A button held down and dragged out looks released outside and pushed
// again when the mouse returns; pushed itself stays set.
ErrorChain* CButton::onMouseEnterTop()
{
    return hoverChanged(true);
}

ErrorChain* CButton::onMouseExitTop()
{
    return hoverChanged(false);
}

ErrorChain* CButton::hoverChanged(bool entered)
{
    if (!isEnabledWithAncestors())
        return nullptr;
    const CString states(pushed ? "hover pushed" : "hover");
    if (ErrorChain* e = entered ? setStates(states, false) : unsetStates(states, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (pushed) {
        if (ErrorChain* e = onPushedChanged(entered))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = updateShadow(entered))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (ErrorChain* e = runCommand(CString(entered ? "mouse-enter" : "mouse-exit"), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- wheel and extra buttons

ErrorChain* CButton::onMouseWheel(CAttrMap& args)
{
    if (isWheelDisabled)
        return nullptr;
    CGlobalSettings* settings = settingsTarget.resolve();
    if (!settings || !settings->isMouseWheelOnLists)
        return nullptr;
    // The wheel works as the extra buttons do: down steps forward.
    CAttrMap xbutton;
    attrMapFindOrInsertCStr(xbutton, "xbutton").setInt(attrArgDouble(args, "delta") < 0.0 ? 1 : 2);
    if (ErrorChain* e = onMouseXButtonRelease(xbutton))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::onMouseXButtonRelease(CAttrMap& args)
{
    if (isWheelDisabled)
        return nullptr;
    if (ErrorChain* e = runCommand(CString("mouse-xbutton-release"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!isXButtonAllowed)
        return nullptr;
    const int32_t button = attrArgInt(args, "xbutton");
    if (button != 1 && button != 2)
        return nullptr;
    if (ErrorChain* e = stepSelectedItem(button == 1 ? 1 : -1, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- item list

// A "selected-item" below -1 counts as -1 (no item): the steps start from
// before the first item, or after the last.
ErrorChain* CButton::stepSelectedItem(int32_t step, bool combine)
{
    CStringList items;
    CDynListObject* list = itemList(items);
    if (!list)
        return nullptr;
    const int32_t start = std::max(getAttrInt("selected-item"), -1);
    int32_t n = start;
    int32_t remaining = items.count();
    bool found = false;
    while (remaining > 0) {
        const int32_t count = items.count();
        n += step;
        if (n < 0)
            n = count - 1;
        if (n >= count)
            n = 0;
        if (!list->isItemNotAvailable(0, n) && isSelectableItemText(items[n])) {
            found = true;
            break;
        }
        --remaining;
    }
    if (!found || n == start)
        return nullptr;
    CAttrMap result;
    attrMapFindOrInsertCStr(result, "combine-changes").setInt(combine ? 1 : 0);
    attrMapFindOrInsertCStr(result, "index").setInt(n);
    attrMapFindOrInsertCStr(result, "text").setText(items[n]);
    if (ErrorChain* e = runEventWithArgs(CString("popup-result"), result))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- pop-up lists

// Three items or more open the pop-up list; fewer are stepped by the
// release. A press while the list is still open does nothing: it closes by
// itself.
ErrorChain* CButton::onPopupToggleCheckPress(CAttrMap& args)
{
    CStringList items;
    if (itemList(items) && items.count() < 3)
        return nullptr;
    if (hasLocalPopup && !localPopupWindow.isEmpty() && findObject(localPopupWindow))
        return nullptr;
    if (ErrorChain* e = runEventWithArgs(CString("popup-toggle"), args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::onPopupToggleCheckRelease()
{
    CStringList items;
    if (!itemList(items) || items.count() > 2)
        return nullptr;
    int32_t next = std::max(getAttrInt("selected-item"), -1) + 1;
    if (next >= items.count())
        next = 0;
    if (next >= items.count() || !isSelectableItemText(items[next]))
        return nullptr;
    CAttrMap result;
    attrMapFindOrInsertCStr(result, "index").setInt(next);
    if (ErrorChain* e = runEventWithArgs(CString("popup-result"), result))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The button shows active while its pop-up is open and never stays pushed.
ErrorChain* CButton::onPopupToggle(CAttrMap& args)
{
    if (ErrorChain* e = CView::onPopupToggle(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!popupOpen)
        return nullptr;
    if (ErrorChain* e = setAttrInt(CString("is-active"), 1, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    pushed = false;
    if (ErrorChain* e = unsetStates(CString("pushed"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = onPushedChanged(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateShadow(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::onPopupClosed()
{
    if (ErrorChain* e = CView::onPopupClosed())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = setAttrInt(CString("is-active"), 0, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- shared attribute

ErrorChain* CButton::onSharedAttrToggle()
{
    CSharedAttribute* shared = sharedAttributeTarget.resolve();
    if (!shared)
        return nullptr;
    const bool value = shared->getAttrBool(shared->getAttrString("attribute").c_str());
    if (ErrorChain* e = shared->storeValue(CString(value ? "false" : "true")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
