// The window renderer's input handlers: which view receives a press, a
// release, a move, a wheel step, a key, a focus change, an auto-click or
// dropped files, and the program's cursor moves. The mouse state of the
// whole editor (captured button, captured and pressed views, the open popup)
// lives in the window shared data, by full name: a view's handler may
// destroy views, so every name is looked up again when it is used.
//
// Main thread only. Errors of views and of the shared data are passed up to
// the window, which logs them; what changed before the failing step stays.
#include "Core/Log.h"
#include "Platform/Window.h"
#include "Platform/WindowInput.h"
#include "UI/View.h"
#include "UI/WindowRenderer.h"
#include "UI/WindowSharedData.h"

#include <cmath>

namespace dax {

namespace {

constexpr int32_t kNoButton = platform::kButtonNone;
constexpr int32_t kLeft = platform::kButtonLeft;
constexpr int32_t kRight = platform::kButtonRight;
// Width of the band along each screen edge where a drag wraps the cursor.
constexpr double kWrapBand = 70.0;

// Gives null for an empty name, for a name that no longer resolves and for an object that is not a
// view. Callers use it to get a view back after an event that may have destroyed it.
CView* viewNamed(CObject* anchor, const CString& name)
{
    return name.isEmpty() ? nullptr : dynamic_cast<CView*>(anchor->findObject(name));
}

// Null when the parent is not a view, which ends the upward walks below.
CView* parentView(CView* view)
{
    return view ? dynamic_cast<CView*>(view->parent) : nullptr;
}

// A view takes events while neither it nor an ancestor view is disabled.
bool canReceive(const CView* view)
{
    return view && view->isEnabledWithAncestors();
}

// False when either view is null, so results of a look-up can be passed in unchecked.
bool viewWithin(const CView* view, const CView* container)
{
    return view && container && view->isAtOrInside(container->getFullName());
}

// The window that shows the view, which need not be the one that got the input. Null when the view
// has no window or its window object is of another class.
CWindowRenderer* rendererOf(CView* view)
{
    CViewWindow* window = view ? view->getWindowRenderer() : nullptr;
    return window ? dynamic_cast<CWindowRenderer*>(window->windowObject()) : nullptr;
}

// The view or its nearest ancestor view that is not click-through.
CView* clickTarget(CView* view)
{
    // Ends with null when the view and all its ancestor views are click-through; the press or
    // release then has no target.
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

// Copies an argument as it came (keeping its kind); nothing when absent.
void copyArg(CAttrMap& out, CAttrMap& in, const char* name)
{
    if (CAttrValue* v = attrMapFind(in, name))
        attrMapFindOrInsertCStr(out, name) = *v;
}

void copyModifiers(CAttrMap& out, CAttrMap& in)
{
    copyArg(out, in, "is-alt");
    copyArg(out, in, "is-ctrl");
    copyArg(out, in, "is-shift");
}

// The mouse position of the snapshot in the view's own pixels: the distance
// from the window's content corner in device pixels, less the view's place
// in the window. Nothing is rounded.
void putViewPosition(CAttrMap& out, CView* view, CWindowRenderer* window, const CHIDSnapshot& hid)
{
    // The pixel factor of the root view's area wins when it is set; the window's own ratio is the
    // fallback.
    const double factor = view->rootViewOf && view->rootViewOf->area && view->rootViewOf->area->pixelFactorValue
        ? view->rootViewOf->area->pixelFactor()
        : window->pixelRatio();
    // A factor of 0.01 or less counts as unset. Scaling by it would pull every position to nearly
    // zero.
    const double scale = factor > 0.01 ? factor : 1.0;
    const double viewX = view->area ? view->area->areaRect.x : 0.0;
    const double viewY = view->area ? view->area->areaRect.y : 0.0;
    // With the mouse at 250, the window's content at 100, a scale of 2 and the view at 40, x is
    // (250 - 100) * 2 - 40 = 260. The result is negative when the mouse is left of the view, as
    // can happen while a view holds the mouse.
    attrMapFindOrInsertCStr(out, "x").setDouble((hid.position[0] - window->actualX()) * scale - viewX);
    attrMapFindOrInsertCStr(out, "y").setDouble((hid.position[1] - window->actualY()) * scale - viewY);
}

} // namespace

// A window is blocked by its own attribute or by that of its root view; either is enough.
bool CWindowRenderer::isBlocked() const
{
    return getAttrBool("is-blocked") || (rootView && rootView->getAttrBool("is-blocked"));
}

// ---------------------------------------------------------------- presses and releases

ErrorChain* CWindowRenderer::onMouseButton(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared)
        return nullptr;
    CHIDSnapshot& hid = shared->hidSnapshot;
    hid.readEventParams(args, false);
    int32_t button = attrArgInt(args, "button");
    const bool isPress = attrArgBool(args, "is-button-down");

    // One button holds the mouse from its press to its release; another
    // button meanwhile does nothing.
    if (isPress) {
        // Kept from the press to the release, which reads it to learn which button it ends.
        shared->isRightClickSimulated = attrArgBool(args, "is-right-click-simulated");
        if (ErrorChain* e = updateActualPos(false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // A second press of the button already held counts as a fresh press: the hold is dropped
        // here and taken again below. A press of another button finds the hold still set and ends
        // there.
        if (button == shared->capturedButton)
            shared->capturedButton = kNoButton;
        if (shared->capturedButton != kNoButton)
            return nullptr;
        shared->capturedButton = button;
    } else {
        // A left release that ends a simulated right click is treated as a right release. Without
        // the swap it would not match a right button held since the press, and would be dropped
        // below.
        if (button == kLeft && shared->isRightClickSimulated)
            button = kRight;
        if (ErrorChain* e = updateActualPos(false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // A release that does not match the held button is not delivered. When no button is held
        // at all, a view still holding the mouse is let go too, so that a capture cannot outlive
        // its button.
        if (button != shared->capturedButton) {
            if (shared->capturedButton == kNoButton)
                shared->setCapturedView(nullptr);
            return nullptr;
        }
        // Cleared before any handler runs, so an error further down does not leave the button held
        // and later presses ignored.
        shared->capturedButton = kNoButton;
    }

    CView* under = shared->findViewAtMouse(this, false, true);
    // A view destroyed since its name was stored comes back as null here and counts as not
    // captured, not pressed or not an opener.
    CView* captured = viewNamed(shared, shared->capturedView);
    CView* pressed = viewNamed(shared, shared->pressedView);
    CView* opener = viewNamed(shared, shared->popupOpener);
    CView* popupRoot = shared->getPopupWindowView();

    CView* target = nullptr;
    // A captured view takes the event wherever the mouse is. If it lets its children take part, a
    // view under the mouse inside it goes first, and with no view under the mouse there is no
    // target.
    if (captured) {
        if (!captured->isInterceptingAllowChilds)
            target = captured;
        else if (under)
            target = viewWithin(under, captured) ? under : captured;
        // The release ends the capture before any event is sent; the local pointer still serves to
        // pick the target.
        if (!isPress)
            shared->setCapturedView(nullptr);
    } else {
        // The screenshot is an extra: without the attribute, or when its path finds no object,
        // nothing happens, and in either case the press goes on to its normal target afterwards.
        if (isPress && attrArgBool(args, "is-double-click"))
            if (CView* shot = shared->findViewAtMouse(this, false, false)) {
                const CString path = shot->getAttrString("is-screenshot-on-double-click");
                if (!path.isEmpty())
                    if (CObject* taker = shot->findObject(path))
                        if (ErrorChain* e = taker->runEvent(CString("take-screenshot")))
                            return DAX_PASS_ERROR_OBJ(e, getFullName());
            }
        target = clickTarget(under);
        // A press that hits no view while a popup is open closes the popup and is used up by that.
        // A release without a target goes on, since the pressed view may still need its cancel.
        if (!target && popupRoot && isPress) {
            if (ErrorChain* e = popupRoot->runEvent(CString("close-window")))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            return nullptr;
        }
    }

    if (!isPress && pressed) {
        // Both names are taken before the cancel event, because the pointers may be dangling after
        // it.
        const CString pressedName = pressed->getFullName();
        const CString targetName = target ? target->getFullName() : CString();
        // The drop-down gesture: a release on the popup that the pressed
        // opener opened is no cancel.
        if (pressed != target && !(opener == pressed && viewWithin(target, popupRoot)))
            if (canReceive(pressed))
                if (ErrorChain* e = pressed->runEvent(CString(button == kLeft ? "mouse-cancel" : "mouse-cancel-r")))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
        // The press is over whatever comes next, so the stored name goes before the release is
        // delivered. The local copy of the name is what the checks below use.
        shared->setPressedView(nullptr);
        // Views may have gone with the cancel.
        target = viewNamed(shared, targetName);
        popupRoot = shared->getPopupWindowView();
        opener = viewNamed(shared, shared->popupOpener);
        pressed = viewNamed(shared, pressedName);
        // Pressing an opener can open its popup, and the release of that same click then lands on
        // the opener again. It is swallowed so that the popup stays open, unless the opener has
        // turned this off.
        if (popupRoot && target && target == opener && !opener->getAttrBool("is-drop-down-behavior-disabled"))
            return nullptr;
    }
    if (!target)
        return nullptr;

    // A release on a view inside the pressed one is redirected to the pressed view, so that it
    // passes the match below. Both must belong to the same window, compared by the window
    // attribute of their root views, and no popup may be open.
    if (!isPress && !popupRoot && pressed && target->isInside(pressed->getFullName()) &&
        target->rootViewOf && pressed->rootViewOf &&
        target->rootViewOf->getAttrString("window") == pressed->rootViewOf->getAttrString("window"))
        target = pressed;

    // A press outside the open popup closes it first and is then still delivered, so one click
    // both dismisses the popup and acts on what was hit. The target is looked up again because
    // closing may have removed it.
    if (isPress && popupRoot && opener && !viewWithin(target, popupRoot)) {
        const CString targetName = target->getFullName();
        if (ErrorChain* e = popupRoot->runEvent(CString("close-window")))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        target = viewNamed(shared, targetName);
        if (!target)
            return nullptr;
    }

    if (!isPress) {
        // The one release allowed on a view other than the pressed one: press the opener, drag
        // into the popup and let go on an entry. The pressed view must be at or inside the opener
        // and the target at or inside the popup.
        const bool dropDownPick = popupRoot && opener && viewWithin(pressed, opener) && viewWithin(target, popupRoot);
        if (!(pressed && target == pressed) && !dropDownPick)
            return nullptr;
    }

    // The target may sit in another window than this one, so the blocked state and the position
    // are taken from the target's own window.
    CWindowRenderer* targetWindow = rendererOf(target);
    if (!targetWindow || targetWindow->isBlocked())
        return nullptr;
    // Must come before putViewPosition, which subtracts this window's actual position.
    if (ErrorChain* e = targetWindow->updateActualPos(true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());

    CAttrMap out;
    putViewPosition(out, target, targetWindow, hid);
    copyModifiers(out, args);
    const char* name = nullptr;
    if (isPress) {
        // Stored before the press is delivered, as the release is matched against it. This also
        // holds for a disabled view: deliverToView refuses the event later, after the pressed view
        // and the key focus have been dealt with.
        shared->setPressedView(target);
        // A right press on a text view leaves the key focus and the active window as they are.
        if (button == kLeft || (button == kRight && !target->isTextView())) {
            // A helper window becomes the active window without asking for the key focus.
            if (!isHelperWindow)
                if (ErrorChain* e = shared->setKeyFocusView(target, false))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
            shared->setActiveWindow(this);
        }
        // From here on moves and the release go to this view even when the mouse leaves it, until
        // the release lets go.
        if (target->isIntercepting)
            shared->setCapturedView(target);
        copyArg(out, args, "is-double-click");
        name = button == kLeft ? "mouse-press" : "mouse-press-r";
    } else {
        name = button == kLeft ? "mouse-release" : "mouse-release-r";
    }
    // An extra button replaces the event name chosen above. It has passed the same capture, popup
    // and match checks as the other buttons.
    if (attrArgInt(args, "xbutton") > 0) {
        copyArg(out, args, "xbutton");
        copyArg(out, args, "is-xbutton1");
        copyArg(out, args, "is-xbutton2");
        name = isPress ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }
    return deliverToView(target, name, out);
}

// Runs the event on the view, updates its area, then the hover chain and the
// hint follow the mouse when the view is no longer under it.
ErrorChain* CWindowRenderer::deliverToView(CView* target, const char* name, CAttrMap& out)
{
    CWindowSharedData* shared = sharedData.resolve();
    // A disabled target ends the delivery quietly, and the hover chain and the hint are then left
    // alone as well.
    if (!shared || !canReceive(target))
        return nullptr;
    const CString targetName = target->getFullName();
    if (ErrorChain* e = target->runEventWithArgs(CString(name), out))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    target = viewNamed(shared, targetName);
    // The handler may have destroyed the view. The null target then differs from any view now
    // under the mouse, so the hover moves on to that one.
    if (target)
        if (ErrorChain* e = target->updateViewArea())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    CView* under = shared->findViewAtMouse(this, false, false);
    if (under != target)
        if (ErrorChain* e = shared->updateMouseOver(under))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    CView* hint = shared->findViewAtMouse(this, true, false);
    // Looked up once more, since the hover update ran after the last look-up.
    target = viewNamed(shared, targetName);
    if (hint != target) {
        if (ErrorChain* e = shared->updateHintView(hint, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // With the flag cleared, onMouseExit has nothing to do for that window until the next move
        // over it sets the flag again.
        if (CWindowRenderer* window = rendererOf(target))
            window->isMouseOver = false;
    }
    return nullptr;
}

// Needs no path of its own: onMouseButton tells extra buttons by their xbutton argument.
ErrorChain* CWindowRenderer::onMouseXButton(CAttrMap& args)
{
    return onMouseButton(args);
}

// ---------------------------------------------------------------- moves and wheel

ErrorChain* CWindowRenderer::onMouseMove(CAttrMap& args)
{
    mouseMoved = true;
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared)
        return nullptr;
    CHIDSnapshot& hid = shared->hidSnapshot;
    // The snapshot must hold the new position before putViewPosition reads it further down.
    hid.readEventParams(args, false);
    if (ErrorChain* e = updateActualPos(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CView* under = shared->findViewAtMouse(this, false, false);
    CView* hint = shared->findViewAtMouse(this, true, false);
    CView* captured = viewNamed(shared, shared->capturedView);

    CView* target = nullptr;
    CView* hover = nullptr; // a second receiver while a view holds the mouse
    if (captured) {
        // The captured view still gets the move first; the view under the mouse gets a copy after
        // it.
        if (captured->isInterceptingHoverOther && under)
            hover = undecorated(under);
        // As a view holds the mouse, onMouseExit returns without changing anything, so the move
        // just ends here.
        if (captured->isInterceptingAllowChilds && !under)
            return onMouseExit();
        if (captured->isInterceptingAllowChilds && viewWithin(under, captured)) {
            target = under;
        } else {
            target = captured;
            // With the cursor hidden, the hint stays with the captured view instead of following a
            // pointer the user cannot see.
            if (shared->isCursorHidden)
                hint = captured;
        }
    } else {
        if (!under)
            return onMouseExit();
        target = under;
    }
    // A decorative view hands the move to its nearest ancestor that is not decorative. If there is
    // none, the move goes nowhere.
    target = undecorated(target);
    if (!target)
        return nullptr;
    // A missing window is let through for now: the popup branch below can still update the hover,
    // and the check after it stops the delivery.
    CWindowRenderer* targetWindow = rendererOf(target);
    if (targetWindow && targetWindow->isBlocked())
        return nullptr;

    // Outside the open popup the hover follows at once, whatever the popup
    // does with the move.
    CObject* popup = shared->getPopupWindow();
    CView* opener = viewNamed(shared, shared->popupOpener);
    if (popup && popup != targetWindow && !viewWithin(target, opener)) {
        // The names are taken before the first update, which may destroy views; the pointers are
        // not used again until they are looked up.
        const CString targetName = target->getFullName(), hintName = hint ? hint->getFullName() : CString();
        if (ErrorChain* e = shared->updateMouseOver(hover ? hover : target))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = shared->updateHintView(viewNamed(shared, hintName), nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        target = viewNamed(shared, targetName);
        if (!target)
            return nullptr;
        targetWindow = rendererOf(target);
    }
    if (!targetWindow)
        return nullptr;
    // Set for the target's window even when the target is disabled, because onMouseExit later acts
    // on this flag.
    targetWindow->isMouseOver = true;

    const CString targetName = target->getFullName();
    const CString hintName = hint ? hint->getFullName() : CString();
    if (canReceive(target)) {
        // Unlike for a press, an error here is logged and the move is still sent.
        logAndFree(targetWindow->updateActualPos(true));
        CAttrMap out;
        putViewPosition(out, target, targetWindow, hid);
        // The button held since its press, or kNoButton when there is none.
        attrMapFindOrInsertCStr(out, "button").setInt(shared->capturedButton);
        copyArg(out, args, "is-button-l");
        copyArg(out, args, "is-button-r");
        copyModifiers(out, args);
        CAttrValue* delta = attrMapFind(args, "delta");
        const double step = delta ? delta->getDouble() : 0.0;
        // The wheel shares this path and is told from a move by its delta. Just the direction is
        // passed on: 3.0 becomes 1 and -0.5 becomes -1, while a delta of zero or none gives a
        // plain move.
        if (step != 0.0) {
            attrMapFindOrInsertCStr(out, "delta").setInt(step > 0.0 ? 1 : -1);
            if (ErrorChain* e = target->runEventWithArgs(CString("mouse-wheel"), out))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        } else {
            // Left empty when both receivers are the same view, so that it does not get the move
            // twice. Kept as a name because the first handler may destroy the other view.
            const CString hoverName = hover && hover != target ? hover->getFullName() : CString();
            if (ErrorChain* e = target->runEventWithArgs(CString("mouse-move"), out))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            if (CView* other = viewNamed(shared, hoverName))
                if (canReceive(other))
                    if (ErrorChain* e = other->runEventWithArgs(CString("mouse-move"), out))
                        return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    }
    // While a view holds the mouse the others get no enter or exit.
    if (shared->capturedView.isEmpty())
        if (ErrorChain* e = shared->updateMouseOver(viewNamed(shared, targetName)))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = shared->updateHintView(viewNamed(shared, hintName), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The delta argument makes onMouseMove send a wheel event, so a wheel step gets the same target,
// popup and hover handling as a move.
ErrorChain* CWindowRenderer::onMouseWheel(CAttrMap& args)
{
    return onMouseMove(args);
}

ErrorChain* CWindowRenderer::onMouseExit()
{
    CWindowSharedData* shared = sharedData.resolve();
    // While an existing view holds the mouse, leaving the window changes nothing, so a drag can go
    // outside and come back. A captured name that no longer resolves does not hold the exit up.
    if (!shared || !isMouseOver || isBlocked() || viewNamed(shared, shared->capturedView))
        return nullptr;
    // Cleared before the updates, so a repeated exit does nothing even if one of them fails.
    isMouseOver = false;
    if (ErrorChain* e = shared->updateMouseOver(nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = shared->updateHintView(nullptr, this))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- keys and focus

int32_t CWindowRenderer::translateKeyCode(int32_t code, bool isCtrl, bool isShift)
{
    // With Ctrl held, the listed letters and Insert turn into command codes, the editing and arrow
    // keys keep their own code, and everything else becomes 0 and is dropped. Ctrl+X gives 0xE015,
    // for example, and Ctrl+B gives 0.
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
            // Ctrl+Shift+Z yields the same code as Ctrl+Y.
            code = isShift ? 0xE019 : 0xE018;
            break;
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
    // Zero tells routeKey to send no event; these two codes are held back in the same way.
    if (code == 0 || code == 0xE00F || code == 0xE010)
        return 0;
    if (isShift) {
        // Shift+Insert gives the code of Ctrl+V. Ctrl+Insert has already become 0xE016 above and
        // does not match here. The second case serves a key that arrives as 0xE018 without Ctrl.
        if (code == platform::kKeyInsert)
            code = 0xE017;
        else if (code == 0xE018)
            code = 0xE019;
    }
    return code;
}

namespace {

ErrorChain* routeKey(CWindowRenderer& window, const char* name, CAttrMap& args)
{
    CWindowSharedData* shared = window.sharedData.resolve();
    if (!shared)
        return nullptr;
    // Read before the blocked check, so the stored modifiers stay current while the window takes
    // no keys.
    shared->hidSnapshot.readEventModifiers(args);
    if (window.isBlocked())
        return nullptr;
    const int32_t code = CWindowRenderer::translateKeyCode(
        attrArgInt(args, "keycode"), attrArgBool(args, "is-ctrl"), attrArgBool(args, "is-shift"));
    if (code == 0)
        return nullptr;
    // Keys follow the shared key focus, not the mouse. With no focus view, or a disabled one, the
    // key is dropped.
    CView* receiver = viewNamed(shared, shared->keyFocusView);
    if (!canReceive(receiver))
        return nullptr;
    CAttrMap out;
    copyModifiers(out, args);
    // The view sees the translated code: Ctrl+C arrives as 0xE016, with is-ctrl still set.
    attrMapFindOrInsertCStr(out, "keycode").setInt(code);
    if (ErrorChain* e = receiver->runEventWithArgs(CString(name), out))
        return DAX_PASS_ERROR_OBJ(e, window.getFullName());
    return nullptr;
}

} // namespace

ErrorChain* CWindowRenderer::onKeyPress(CAttrMap& args)
{
    return routeKey(*this, "key-press", args);
}

ErrorChain* CWindowRenderer::onKeyRelease(CAttrMap& args)
{
    return routeKey(*this, "key-release", args);
}

ErrorChain* CWindowRenderer::onChangeKeyFocus(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared)
        return nullptr;
    CAttrValue* path = attrMapFind(args, "key-focus-view");
    // A missing or empty path, or one that finds no view, gives null, which is also what
    // onFocusLost passes to drop the focus.
    CView* view = path && !path->getText().isEmpty() ? dynamic_cast<CView*>(findObject(path->getText())) : nullptr;
    if (ErrorChain* e = shared->setKeyFocusView(view, attrArgBool(args, "is-tab")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::onFocusLost()
{
    CWindowSharedData* shared = sharedData.resolve();
    // A loss that comes no later than the guard time is ignored. With the guard at 12.5, a loss at
    // 12.3 keeps the focus and one at 12.6 drops it.
    if (!shared || !(shared->updateClock() > focusLostGuard))
        return nullptr;
    if (ErrorChain* e = shared->setKeyFocusView(nullptr, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- auto-click

ErrorChain* CWindowRenderer::onAutoClickTimer()
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared || !rootView)
        return nullptr;
    const double now = shared->updateClock();
    const double timeout = rootView->getAttrDouble("auto-click-timeout");
    // A deadline below 1.0 means none is set yet, so the first tick starts the wait and clicks
    // nothing. With a timeout of 2 and the clock at 30, the deadline is 32, and a tick at 32 may
    // click.
    if (autoClickDeadline < 1.0) {
        autoClickDeadline = now + timeout;
        return nullptr;
    }
    if (now < autoClickDeadline)
        return nullptr;
    // Set again before the view is checked, so a tick that finds no suitable view also waits a
    // full timeout.
    autoClickDeadline = now + timeout;
    CView* view = clickTarget(shared->findViewAtMouse(this, false, false));
    // Only an enabled text view of this very window is auto-clicked, and not while the window is
    // blocked.
    if (!view || !view->isTextView() || !canReceive(view) || rendererOf(view) != this || isBlocked())
        return nullptr;
    logAndFree(updateActualPos(true));
    CAttrMap out;
    putViewPosition(out, view, this, shared->hidSnapshot);
    if (ErrorChain* e = view->runEventWithArgs(CString("auto-click"), out))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::onResetAutoClick()
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared || !rootView)
        return nullptr;
    // Starts the wait over: the next auto-click is a full timeout away from now.
    autoClickDeadline = shared->updateClock() + rootView->getAttrDouble("auto-click-timeout");
    return nullptr;
}

// ---------------------------------------------------------------- file drops

ErrorChain* CWindowRenderer::onDropFiles(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared)
        return nullptr;
    shared->hidSnapshot.readEventParams(args, true);
    if (ErrorChain* e = updateActualPos(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CView* view = shared->findViewAtMouse(this, false, false);
    // The drop goes to the nearest view, from the one under the mouse upwards, that accepts files.
    // If none does, it is ignored without an error.
    while (view && !view->getAttrBool("is-drop-files-enabled"))
        view = parentView(view);
    if (!view)
        return nullptr;
    if (ErrorChain* e = view->runEventWithArgs(CString("drop-files"), args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- cursor moves

ErrorChain* CWindowRenderer::onMoveMouseCursor(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared)
        return nullptr;
    CAttrValue* x = attrMapFind(args, "x");
    CAttrValue* y = attrMapFind(args, "y");
    CHIDSnapshot& hid = shared->hidSnapshot;
    // The drags hear of the move first: one may put the cursor elsewhere.
    hid.cursorMovedByProgram(x ? x->getDouble() : 0.0, y ? y->getDouble() : 0.0);
    // The pointer goes to the position in the snapshot, not to the arguments, since a drag may
    // have changed it in the call above.
    if (platform::WindowBackend* backend = platform::windowBackend())
        backend->movePointer(hid.position[0], hid.position[1]);
    return nullptr;
}

ErrorChain* CWindowRenderer::onWrapAroundMouseCursor()
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared)
        return nullptr;
    double x = shared->hidSnapshot.position[0], y = shared->hidSnapshot.position[1];
    platform::Screen screen;
    if (!platform::findScreen(x, y, screen))
        return nullptr;
    const platform::PointRect& visible = screen.visibleFrame;
    bool inBand = false;
    // On a screen from 0 to 1000 the bands are below 70 and above 930, and a wrap shifts by 860:
    // 950 goes to 90 and 50 goes to 910. The cursor thus lands between the bands and does not wrap
    // straight back.
    auto wrap = [&inBand](double& v, double origin, double size) {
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
    // The axes are handled apart, so a cursor in a corner wraps on both.
    wrap(x, visible.x, visible.width);
    wrap(y, visible.y, visible.height);
    if (!inBand)
        return nullptr;
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "x").setDouble(x);
    attrMapFindOrInsertCStr(args, "y").setDouble(y);
    // Both flags travel with the event for its receivers; onMoveMouseCursor itself reads just x
    // and y.
    attrMapFindOrInsertCStr(args, "is-skip-update").setInt(1);
    attrMapFindOrInsertCStr(args, "is-wrap-around").setInt(1);
    if (ErrorChain* e = runEventWithArgs(CString("move-mouse-cursor"), args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
