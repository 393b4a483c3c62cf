/*
 * Routes the mouse, key, focus-loss, auto-click and file-drop input of a window to the view that
 * should get it, as named events with an argument map. A button event passes claimButton, then
 * pressTarget or releaseTarget, then deliverToView; a move passes moveTarget and then deliverMove,
 * which also sends the wheel. Between calls the router remembers the claimed button, the capturing
 * and pressed views and the popup's opener, so a release is judged against the press before it.
 * Handlers may destroy views, so those views are kept as handles and resolved again after events.
 */
#include "UI/Window/WindowInputRouter.h"

#include "Core/System/Log.h"
#include "Platform/ThreadRules.h"
#include "Platform/Window.h"
#include "UI/View/View.h"
#include "UI/Window/WindowRenderer.h"
#include "UI/Window/WindowSharedData.h"

#include <vector>

namespace dax {

namespace {

constexpr int32_t kNoButton = platform::kButtonNone;
constexpr int32_t kLeft = platform::kButtonLeft;
constexpr int32_t kRight = platform::kButtonRight;
// Width of the band along each screen edge where a drag wraps the cursor.
constexpr double kWrapBand = 70.0;

// Null when the parent is not a view, which is what ends the climbs below at a root view.
CView* parentView(CView* view)
{
    return view ? dynamic_cast<CView*>(view->parent) : nullptr;
}

// A view takes events while neither it nor an ancestor view is disabled.
bool canReceive(const CView* view)
{
    return view && view->isEnabledWithAncestors();
}

// True also when both are the same view; false when either is null, so callers pass unresolved
// views without a test.
bool viewWithin(const CView* view, const CView* container)
{
    return view && container && view->isAtOrInside(container->getFullName());
}

// Null for no view, for a view without a window and for a window that is not a CWindowRenderer.
CWindowRenderer* rendererOf(CView* view)
{
    CViewWindow* window = view ? view->getWindowRenderer() : nullptr;
    return window ? dynamic_cast<CWindowRenderer*>(window->windowObject()) : nullptr;
}

// The view or its nearest ancestor view that is not click-through.
CView* clickTarget(CView* view)
{
    while (view && view->isClickThrough)
        view = parentView(view);
    return view;
}

// The view or its nearest ancestor view that is not decorative.
CView* undecorated(CView* view)
{
    while (view && view->isDecorative)
        view = parentView(view);
    return view;
}

void putFlag(CAttrMap& out, const char* name, bool value)
{
    attrMapFindOrInsertCStr(out, name).setInt(value ? 1 : 0);
}

void putModifiers(CAttrMap& out, const platform::Modifiers& modifiers)
{
    putFlag(out, "is-alt", modifiers.isAlt);
    putFlag(out, "is-ctrl", modifiers.isCtrl);
    putFlag(out, "is-shift", modifiers.isShift);
}

// The mouse position of the snapshot in the view's own pixels: the distance
// from the window's content corner in device pixels, less the view's place
// in the window. Nothing is rounded.
void putViewPosition(CAttrMap& out, CView* view, CWindowRenderer& window, const CHIDSnapshot& hid)
{
    // The root view's own pixel factor goes first when it has one; otherwise the window's ratio is
    // used.
    const double factor = view->rootViewOf && view->rootViewOf->area && view->rootViewOf->area->pixelFactorValue
        ? view->rootViewOf->area->pixelFactor()
        : window.pixelRatio();
    // A factor near zero would collapse every position onto one point, so it counts as 1.
    const double scale = factor > 0.01 ? factor : 1.0;
    const double viewX = view->area ? view->area->areaRect.x : 0.0;
    const double viewY = view->area ? view->area->areaRect.y : 0.0;
    // With the mouse at 150, the window's content at 100, a scale of 2 and the view at 30, x is
    // (150 - 100) * 2 - 30 = 70.
    attrMapFindOrInsertCStr(out, "x").setDouble((hid.position[0] - window.actualX()) * scale - viewX);
    attrMapFindOrInsertCStr(out, "y").setDouble((hid.position[1] - window.actualY()) * scale - viewY);
}

} // namespace

// Null once the view is gone, so the result has to be tested after each event that may destroy
// views.
CView* CWindowInputRouter::view(const ObjectHandle& handle) const
{
    return handle.resolve<CView>(&shared);
}

// ---------------------------------------------------------------- presses and releases

ErrorChain* CWindowInputRouter::mouseButton(CWindowRenderer& window, const MouseEvent& event)
{
    DAX_ASSERT_MAIN_THREAD();
    // Comes first because putViewPosition takes the mouse position from this snapshot and not from
    // the event.
    shared.hidSnapshot.readEventParams(event, false);
    // Views hear the left and the right button and the extra buttons; the
    // middle one has no events of its own and must not pass for the right.
    if (event.extraButton == 0 && event.button != kLeft && event.button != kRight)
        return nullptr;
    // A copy, since claimButton may turn a left release into a right one.
    int32_t button = event.button;
    ErrorChain* error = nullptr;
    // False with a null error means that the event is dropped quietly; the caller then sees
    // success.
    if (!claimButton(window, button, event, error))
        return error;
    CView* target = nullptr;
    if (ErrorChain* e = event.isDown ? pressTarget(window, event, target) : releaseTarget(window, button, target))
        return e;
    if (!target)
        return nullptr;

    CWindowRenderer* targetWindow = rendererOf(target);
    // Tested only after the target is chosen, so a release into a blocked window has already ended
    // the capture and the press record.
    if (!targetWindow || targetWindow->isBlocked())
        return nullptr;
    // The target may lie in another window than the one that reported the event, and
    // putViewPosition subtracts the position of the target's window.
    if (ErrorChain* e = targetWindow->updateActualPos(true))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());

    CAttrMap out;
    putViewPosition(out, target, *targetWindow, shared.hidSnapshot);
    putModifiers(out, event.modifiers);
    const char* name = nullptr;
    if (event.isDown) {
        if (ErrorChain* e = takePress(window, target, button, name))
            return e;
        putFlag(out, "is-double-click", event.isDoubleClick);
    } else {
        name = button == kLeft ? "mouse-release" : "mouse-release-r";
    }
    if (event.extraButton > 0) {
        attrMapFindOrInsertCStr(out, "xbutton").setInt(event.extraButton);
        putFlag(out, "is-xbutton1", event.extraButton == 1);
        putFlag(out, "is-xbutton2", event.extraButton == 2);
        // Replaces the left or right name chosen above: an extra button takes the same path for
        // claiming, focus and capture, and differs only in its event and arguments.
        name = event.isDown ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }
    return deliverToView(window, target, name, out);
}

// Lets one button at a time through, from its press to its release. With the left button held, a
// press and release of the right one are both dropped; the left release then frees the claim.
// False means that the event goes no further, with or without an error.
bool CWindowInputRouter::claimButton(
    CWindowRenderer& window, int32_t& button, const MouseEvent& event, ErrorChain*& error)
{
    if (event.isDown) {
        // Remembered until the release, which is reported as a left button and is turned back into
        // a right one below.
        isRightClickSimulated = event.isRightClickSimulated;
        if ((error = window.updateActualPos(false))) {
            error = DAX_PASS_ERROR_OBJ(error, window.getFullName());
            return false;
        }
        // Pressing the claimed button again frees and claims it anew.
        if (button == capturedButton)
            capturedButton = kNoButton;
        // Another button is still held, so this press is ignored and the claim stays with the
        // first.
        if (capturedButton != kNoButton)
            return false;
        capturedButton = button;
        return true;
    }
    // A simulated right click is released as a left button.
    if (button == kLeft && isRightClickSimulated)
        button = kRight;
    if ((error = window.updateActualPos(false))) {
        error = DAX_PASS_ERROR_OBJ(error, window.getFullName());
        return false;
    }
    if (button != capturedButton) {
        // A release while no button is claimed means that no press is under way, so a capture left
        // over from before is dropped.
        if (capturedButton == kNoButton)
            capturedView.clear();
        return false;
    }
    capturedButton = kNoButton;
    return true;
}

// Picks the view for a press and closes an open popup that the press falls outside of. A null
// target with a null error means that the press ends here.
ErrorChain* CWindowInputRouter::pressTarget(CWindowRenderer& window, const MouseEvent& event, CView*& target)
{
    target = nullptr;
    CView* under = shared.findViewAtMouse(&window, false, true);
    CView* captured = view(capturedView);
    CView* opener = view(popupOpener);
    CView* popupRoot = shared.getPopupWindowView();
    if (captured) {
        // A capturing view takes the press wherever it falls. If it allows its children, a view
        // inside it under the mouse goes first, and with no view under the mouse nobody gets the
        // press.
        if (!captured->isInterceptingAllowChilds)
            target = captured;
        else if (under)
            target = viewWithin(under, captured) ? under : captured;
    } else {
        if (event.isDoubleClick)
            if (CView* shot = shared.findViewAtMouse(&window, false, false)) {
                // The attribute holds the path of the object that takes the screenshot. This is a
                // side effect only: the press goes on to its target afterwards.
                const CString path = shot->getAttrString("is-screenshot-on-double-click");
                if (!path.isEmpty())
                    if (CObject* taker = shot->findObject(path))
                        if (ErrorChain* e = taker->runEvent(CString("take-screenshot")))
                            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
            }
        target = clickTarget(under);
        // A press beside every view closes the open popup, and ends there.
        if (!target && popupRoot) {
            if (ErrorChain* e = popupRoot->runEvent(CString("close-window")))
                return DAX_PASS_ERROR_OBJ(e, window.getFullName());
            return nullptr;
        }
    }
    // A press outside the open popup closes it first.
    if (target && popupRoot && opener && !viewWithin(target, popupRoot)) {
        // Closing the popup may destroy the target, so it is held by handle and may be null
        // afterwards. A press on the opener itself also comes through here, as the opener is not
        // inside the popup.
        const ObjectHandle kept(target);
        if (ErrorChain* e = popupRoot->runEvent(CString("close-window")))
            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
        target = view(kept);
    }
    return nullptr;
}

// Picks the view for a release, which must match the press: press A and release over an unrelated
// B, and A gets the cancel event while B gets nothing. The exceptions are a release on a view
// inside the pressed one and a pick from a popup that the press opened.
ErrorChain* CWindowInputRouter::releaseTarget(CWindowRenderer& window, int32_t button, CView*& target)
{
    target = nullptr;
    CView* under = shared.findViewAtMouse(&window, false, true);
    CView* pressed = view(pressedView);
    CView* opener = view(popupOpener);
    CView* popupRoot = shared.getPopupWindowView();
    if (CView* captured = view(capturedView)) {
        if (!captured->isInterceptingAllowChilds)
            target = captured;
        else if (under)
            target = viewWithin(under, captured) ? under : captured;
        // The capture lasts from press to release, so it ends here even if the release finds no
        // target.
        capturedView.clear();
    } else {
        target = clickTarget(under);
    }

    if (pressed) {
        // Both are held by handle, because the cancel event may destroy either view and
        // pressedView is cleared before they are needed again.
        const ObjectHandle pressedHandle = pressedView, targetHandle(target);
        // The drop-down gesture: a release on the popup that the pressed
        // opener opened is no cancel.
        if (pressed != target && !(opener == pressed && viewWithin(target, popupRoot)))
            if (canReceive(pressed))
                if (ErrorChain* e = pressed->runEvent(CString(button == kLeft ? "mouse-cancel" : "mouse-cancel-r")))
                    return DAX_PASS_ERROR_OBJ(e, window.getFullName());
        pressedView.clear();
        // Views may have gone with the cancel.
        target = view(targetHandle);
        // The cancel handler may also have closed or replaced the popup, so popup and opener are
        // read again.
        popupRoot = shared.getPopupWindowView();
        opener = view(popupOpener);
        pressed = view(pressedHandle);
        if (popupRoot && target && target == opener && !opener->getAttrBool("is-drop-down-behavior-disabled")) {
            // Released on the opener with its popup open: this is the end of the click that opened
            // the list. Nothing is delivered, and the list stays open.
            target = nullptr;
            return nullptr;
        }
    }
    if (!target)
        return nullptr;

    // A release inside the pressed view, in its window, goes to it.
    if (!popupRoot && pressed && target->isInside(pressed->getFullName()) && target->rootViewOf &&
        pressed->rootViewOf &&
        target->rootViewOf->getAttrString("window") == pressed->rootViewOf->getAttrString("window"))
        target = pressed;
    // Press on the opener or inside it, drag into its popup, release on an entry: that entry gets
    // the release although it was never pressed.
    const bool dropDownPick = popupRoot && opener && viewWithin(pressed, opener) && viewWithin(target, popupRoot);
    // Without a pressed view the first test fails, and so does the pick, so a release with no
    // press behind it reaches nobody.
    if (!(pressed && target == pressed) && !dropDownPick)
        target = nullptr;
    return nullptr;
}

ErrorChain* CWindowInputRouter::takePress(CWindowRenderer& window, CView* target, int32_t button, const char*& name)
{
    // Recorded before the focus changes, since the blur and focus handlers run inside that call.
    pressedView = ObjectHandle(target);
    // A right press on a text view moves neither the keyboard focus nor the active window. A press
    // in a helper window leaves the focus alone too, but still makes that window active.
    if (button == kLeft || (button == kRight && !target->isTextView())) {
        if (!window.isHelperWindow)
            if (ErrorChain* e = shared.setKeyFocusView(target, false))
                return DAX_PASS_ERROR_OBJ(e, window.getFullName());
        shared.setActiveWindow(&window);
    }
    // From here until the release, moves and presses are routed by this view even when the mouse
    // leaves it.
    if (target->isIntercepting)
        capturedView = ObjectHandle(target);
    name = button == kLeft ? "mouse-press" : "mouse-press-r";
    return nullptr;
}

// Runs the event on the view, updates its area, then the hover chain and the
// hint follow the mouse when the view is no longer under it.
ErrorChain* CWindowInputRouter::deliverToView(CWindowRenderer& window, CView* target, const char* name, CAttrMap& out)
{
    // A disabled target ends the delivery altogether: hover and hint are not brought up to date
    // either.
    if (!canReceive(target))
        return nullptr;
    const ObjectHandle targetHandle(target);
    if (ErrorChain* e = target->runEventWithArgs(CString(name), out))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    target = view(targetHandle);
    if (target)
        if (ErrorChain* e = target->updateViewArea())
            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    CView* under = shared.findViewAtMouse(&window, false, false);
    if (under != target)
        if (ErrorChain* e = shared.updateMouseOver(under))
            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    // Looked up afresh, because the handlers of the hover change may have moved or removed views.
    CView* hint = shared.findViewAtMouse(&window, true, false);
    target = view(targetHandle);
    if (hint != target) {
        if (ErrorChain* e = shared.updateHintView(hint, nullptr))
            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
        // With the flag down, mouseExit does nothing for that window until a later move raises it
        // again.
        if (CWindowRenderer* targetWindow = rendererOf(target))
            targetWindow->isMouseOver = false;
    }
    return nullptr;
}

// ---------------------------------------------------------------- moves and wheel

ErrorChain* CWindowInputRouter::mouseMove(CWindowRenderer& window, const MouseEvent& event)
{
    DAX_ASSERT_MAIN_THREAD();
    shared.hidSnapshot.readEventParams(event, false);
    if (ErrorChain* e = window.updateActualPos(false))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    CView* target = nullptr;
    CView* hover = nullptr; // a second receiver while a view holds the mouse
    CView* hint = nullptr;
    bool exited = false;
    if (ErrorChain* e = moveTarget(window, target, hover, hint, exited))
        return e;
    // No view is there to take the move, so it is handled as the mouse leaving the window.
    if (exited)
        return window.onMouseExit();
    if (!target)
        return nullptr;
    CWindowRenderer* targetWindow = rendererOf(target);
    if (targetWindow && targetWindow->isBlocked())
        return nullptr;

    // Outside the open popup the hover follows at once, whatever the popup
    // does with the move.
    CObject* popup = shared.getPopupWindow();
    CView* opener = view(popupOpener);
    if (popup && popup != targetWindow && !viewWithin(target, opener)) {
        const ObjectHandle targetHandle(target), hintHandle(hint);
        // While a view holds the mouse, hover is the view really under it and goes before the
        // holder.
        if (ErrorChain* e = shared.updateMouseOver(hover ? hover : target))
            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
        if (ErrorChain* e = shared.updateHintView(view(hintHandle), nullptr))
            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
        // The hover change ran handlers, so the target is resolved again and its window is taken
        // from the result.
        target = view(targetHandle);
        if (!target)
            return nullptr;
        targetWindow = rendererOf(target);
    }
    if (!targetWindow)
        return nullptr;
    // Marks the window that mouseExit will have to clean up after.
    targetWindow->isMouseOver = true;

    // The move handlers may destroy either view; the hover and hint updates below resolve them
    // again and pass null for one that is gone.
    const ObjectHandle targetHandle(target), hintHandle(hint);
    if (canReceive(target))
        if (ErrorChain* e = deliverMove(target, hover, *targetWindow, event))
            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    // While a view holds the mouse the others get no enter or exit.
    if (capturedView.isEmpty())
        if (ErrorChain* e = shared.updateMouseOver(view(targetHandle)))
            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    if (ErrorChain* e = shared.updateHintView(view(hintHandle), nullptr))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    return nullptr;
}

// Finds who gets a move: target is the receiver, hover an optional second one during a capture,
// hint the view for the hint. When exited is set, target stays unset and the caller must not go on
// to deliver.
ErrorChain* CWindowInputRouter::moveTarget(
    CWindowRenderer& window, CView*& target, CView*& hover, CView*& hint, bool& exited)
{
    CView* under = shared.findViewAtMouse(&window, false, false);
    hint = shared.findViewAtMouse(&window, true, false);
    exited = false;
    if (CView* captured = view(capturedView)) {
        if (captured->isInterceptingHoverOther && under)
            hover = undecorated(under);
        // A holder that allows its children gives up the move when no view is under the mouse; one
        // that does not allow them keeps it.
        if (captured->isInterceptingAllowChilds && !under) {
            exited = true;
            return nullptr;
        }
        if (captured->isInterceptingAllowChilds && viewWithin(under, captured)) {
            target = under;
        } else {
            target = captured;
            // With the cursor hidden, the view under it means nothing to the user, so the hint
            // stays with the holder.
            if (shared.isCursorHidden)
                hint = captured;
        }
    } else {
        if (!under) {
            exited = true;
            return nullptr;
        }
        target = under;
    }
    // Decorative views let moves through to the nearest ancestor that is not decorative; if there
    // is none, the move has no receiver.
    target = undecorated(target);
    return nullptr;
}

ErrorChain* CWindowInputRouter::deliverMove(
    CView* target, CView* hover, CWindowRenderer& targetWindow, const MouseEvent& event)
{
    // A failed position update is logged and the move still goes out, with the last known
    // position.
    logAndFree(targetWindow.updateActualPos(true));
    CAttrMap out;
    putViewPosition(out, target, targetWindow, shared.hidSnapshot);
    // The claimed button, or the value for none; it can differ from the two flags below, which
    // come from the event itself.
    attrMapFindOrInsertCStr(out, "button").setInt(capturedButton);
    putFlag(out, "is-button-l", event.isButtonLeft);
    putFlag(out, "is-button-r", event.isButtonRight);
    putModifiers(out, event.modifiers);
    // The wheel goes to the target alone and takes the place of the move event.
    if (event.wheelStep != 0) {
        attrMapFindOrInsertCStr(out, "delta").setInt(event.wheelStep);
        return target->runEventWithArgs(CString("mouse-wheel"), out);
    }
    // Dropped when it is the target itself, which would otherwise hear the same move twice.
    const ObjectHandle hoverHandle(hover && hover != target ? hover : nullptr);
    if (ErrorChain* e = target->runEventWithArgs(CString("mouse-move"), out))
        return e;
    // The second receiver gets the same map, so x and y are still measured from the target's
    // corner.
    if (CView* other = view(hoverHandle))
        if (canReceive(other))
            return other->runEventWithArgs(CString("mouse-move"), out);
    return nullptr;
}

ErrorChain* CWindowInputRouter::mouseExit(CWindowRenderer& window)
{
    // Leaving the window counts only if a move had entered it. While a view holds the mouse, as in
    // a drag across the border, the hover is kept.
    if (!window.isMouseOver || window.isBlocked() || view(capturedView))
        return nullptr;
    window.isMouseOver = false;
    if (ErrorChain* e = shared.updateMouseOver(nullptr))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    if (ErrorChain* e = shared.updateHintView(nullptr, &window))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- keys and focus

int32_t CWindowInputRouter::translateKeyCode(int32_t code, bool isCtrl, bool isShift)
{
    // With Ctrl held, only the keys listed here go on, in either letter case; any other becomes 0
    // and is dropped. Ctrl+Insert gives the same code as Ctrl+C, and Ctrl+Shift+Z the same as
    // Ctrl+Y.
    if (isCtrl) {
        switch (code) {
        case 'A':
        case 'a':
            code = 0xE014;
            break;
        case 'X':
        case 'x':
            code = 0xE015;
            break;
        case 'C':
        case 'c':
        case platform::kKeyInsert:
            code = 0xE016;
            break;
        case 'V':
        case 'v':
            code = 0xE017;
            break;
        case 'Y':
        case 'y':
            code = 0xE019;
            break;
        case 'Z':
        case 'z':
            code = isShift ? 0xE019 : 0xE018;
            break;
        // These keep their own code, so the receiver tells Ctrl+Left from Left by the is-ctrl
        // flag.
        case platform::kKeyDelete:
        case platform::kKeyBackspace:
        case platform::kKeyHome:
        case platform::kKeyEnd:
        case platform::kKeyLeft:
        case platform::kKeyRight:
            break;
        default:
            code = 0;
        }
    }
    if (code == 0 || code == 0xE00F || code == 0xE010)
        return 0;
    // Shift+Insert ends up with the code of Ctrl+V. Ctrl+Shift+Insert is already 0xE016 by now and
    // stays that.
    if (isShift) {
        if (code == platform::kKeyInsert)
            code = 0xE017;
        else if (code == 0xE018)
            code = 0xE019;
    }
    return code;
}

ErrorChain* CWindowInputRouter::key(CWindowRenderer& window, const platform::KeyInput& input, const char* eventName)
{
    DAX_ASSERT_MAIN_THREAD();
    // The modifiers are stored even if the window is blocked or the key is dropped below.
    shared.hidSnapshot.readEventModifiers(input.modifiers);
    if (window.isBlocked())
        return nullptr;
    const int32_t code = translateKeyCode(input.keyCode, input.modifiers.isCtrl, input.modifiers.isShift);
    if (code == 0)
        return nullptr;
    // Escape closes open lists before anyone else sees it, and the press is used up if there was
    // one. Its release is not caught here and goes to the focused view.
    if (code == platform::kKeyEscape && input.isDown) {
        bool closed = false;
        if (ErrorChain* e = closePopupLists(window, closed))
            return DAX_PASS_ERROR_OBJ(e, window.getFullName());
        if (closed)
            return nullptr;
    }
    // Keys follow the recorded focus, whichever window reported them; without a focused view that
    // is enabled, the key is dropped.
    CView* receiver = shared.viewNamed(shared.keyFocusView);
    if (!canReceive(receiver))
        return nullptr;
    CAttrMap out;
    putModifiers(out, input.modifiers);
    attrMapFindOrInsertCStr(out, "keycode").setInt(code);
    if (ErrorChain* e = receiver->runEventWithArgs(CString(eventName), out))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    return nullptr;
}

ErrorChain* CWindowInputRouter::closePopupLists(CWindowRenderer& window, bool& closed)
{
    closed = false;
    CWindowRenderer* popup = rendererOf(shared.getPopupWindowView());
    if (!popup || popup->isHelperWindow)
        return nullptr;
    // The open list and the lists it hangs from, nearest first; each close
    // may take views with it, so they are kept by handle.
    std::vector<ObjectHandle> chain;
    // Climbs from a list to the window its root view hangs from, while that is a popup too. For a
    // submenu opened from a menu in the main window, the chain is submenu, menu; the main window
    // ends it.
    for (CWindowRenderer* w = popup; w && w->isPopupWindow && !w->isHelperWindow && w->rootView;
         w = rendererOf(parentView(w->rootView)))
        chain.emplace_back(w->rootView);
    closed = true;
    for (const ObjectHandle& root : chain)
        if (CView* v = view(root))
            if (ErrorChain* e = v->runEvent(CString("close-window")))
                return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    return nullptr;
}

ErrorChain* CWindowInputRouter::focusLost(CWindowRenderer& window)
{
    // A loss reported at or before the guard time is ignored and the keyboard focus stays where it
    // is.
    if (!(shared.updateClock() > window.focusLostGuard))
        return nullptr;
    if (ErrorChain* e = shared.setKeyFocusView(nullptr, false))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- auto-click

ErrorChain* CWindowInputRouter::autoClickTick(CWindowRenderer& window)
{
    CView* root = window.rootView;
    if (!root)
        return nullptr;
    const double now = shared.updateClock();
    const double timeout = root->getAttrDouble("auto-click-timeout");
    // A deadline below 1 means not armed yet: the first tick only sets it. With a timeout of 2, a
    // first tick at 10 sets 12, a tick at 11 does nothing, and one at 12.5 fires and sets 14.5.
    if (window.autoClickDeadline < 1.0) {
        window.autoClickDeadline = now + timeout;
        return nullptr;
    }
    if (now < window.autoClickDeadline)
        return nullptr;
    // Armed again before the target is examined, so a tick that finds nothing to click also waits
    // a full timeout.
    window.autoClickDeadline = now + timeout;
    CView* target = clickTarget(shared.findViewAtMouse(&window, false, false));
    // Only an enabled text view that belongs to this very window is clicked, and not while the
    // window is blocked.
    if (!target || !target->isTextView() || !canReceive(target) || rendererOf(target) != &window || window.isBlocked())
        return nullptr;
    logAndFree(window.updateActualPos(true));
    CAttrMap out;
    putViewPosition(out, target, window, shared.hidSnapshot);
    if (ErrorChain* e = target->runEventWithArgs(CString("auto-click"), out))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- file drops

ErrorChain* CWindowInputRouter::dropFiles(CWindowRenderer& window, CAttrMap& args)
{
    shared.hidSnapshot.readEventParams(args, true);
    if (ErrorChain* e = window.updateActualPos(false))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    CView* target = shared.findViewAtMouse(&window, false, false);
    // The drop goes to the nearest view, from the one under the mouse upwards, that accepts files;
    // if none does, it is ignored without an error.
    while (target && !target->getAttrBool("is-drop-files-enabled"))
        target = parentView(target);
    if (!target)
        return nullptr;
    if (ErrorChain* e = target->runEventWithArgs(CString("drop-files"), args))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- cursor moves

void CWindowInputRouter::moveCursor(double x, double y)
{
    CHIDSnapshot& hid = shared.hidSnapshot;
    // The drags hear of the move first: one may put the cursor elsewhere.
    hid.cursorMovedByProgram(x, y);
    // Reads the position back from the snapshot instead of using x and y, since a drag may just
    // have changed it. Without a back end only the snapshot moves.
    if (platform::WindowBackend* backend = platform::windowBackend())
        backend->movePointer(hid.position[0], hid.position[1]);
}

// Lets a drag go on past the screen edge by sending the cursor to the opposite side. It does
// nothing when the position is on no screen or outside the edge bands.
ErrorChain* CWindowInputRouter::wrapCursor(CWindowRenderer& window)
{
    double x = shared.hidSnapshot.position[0], y = shared.hidSnapshot.position[1];
    platform::Screen screen;
    if (!platform::findScreen(x, y, screen))
        return nullptr;
    const platform::PointRect& visible = screen.visibleFrame;
    bool inBand = false;
    auto wrap = [&inBand](double& v, double origin, double size) {
        // On a screen from 0 to 1000 the bands end at 70 and start at 930: 950 becomes 950 - 860 =
        // 90, and 40 becomes 40 + 860 = 900. Both land outside the opposite band, so the next move
        // does not send the cursor straight back.
        if (v > origin + size - kWrapBand) {
            inBand = true;
            const double moved = v - (size - 2.0 * kWrapBand);
            if (moved >= origin + kWrapBand)
                v = moved;
        } else if (v < origin + kWrapBand) {
            inBand = true;
            v += size - 2.0 * kWrapBand;
        }
    };
    // The axes wrap independently, so a corner can change both; an axis outside its bands keeps
    // its value.
    wrap(x, visible.x, visible.width);
    wrap(y, visible.y, visible.height);
    if (!inBand)
        return nullptr;
    // The move is requested through the window's own event instead of being made here. Both
    // coordinates are sent even if only one has wrapped.
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "x").setDouble(x);
    attrMapFindOrInsertCStr(args, "y").setDouble(y);
    attrMapFindOrInsertCStr(args, "is-skip-update").setInt(1);
    attrMapFindOrInsertCStr(args, "is-wrap-around").setInt(1);
    if (ErrorChain* e = window.runEventWithArgs(CString("move-mouse-cursor"), args))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    return nullptr;
}

} // namespace dax
