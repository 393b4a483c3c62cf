// CView's services on its window: lookups, mouse position and cursor moves,
// window commands, the answer to a window closer, and the popup protocol.
#include "UI/View/View.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "UI/Window/HIDSnapshot.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewWindow.h"
#include "UI/Window/WindowSharedData.h"

#include <cmath>

namespace dax {

namespace {

// Gives a scale of 1 for a view that has no area or scale record yet. The unit record is static,
// so the returned reference stays valid after the call.
const ViewScaleRecord& scaleOf(const CView* view)
{
    static const ViewScaleRecord unit {1.0, 1.0, 1.0, 1.0};
    return view->area && view->area->scaleRecord ? *view->area->scaleRecord : unit;
}

} // namespace

// ---------------------------------------------------------------- lookups

CViewWindow* CView::getWindowRenderer()
{
    // A view without a root view reads its own attribute. The path is looked up again on each call
    // and may lead nowhere, so callers have to test the result for null.
    CObject* root = rootView ? static_cast<CObject*>(rootView) : this;
    const CString& path = root->getAttrString("window");
    if (path.isEmpty())
        return nullptr;
    return dynamic_cast<CViewWindow*>(findObject(path));
}

CHIDSnapshot* CView::getHIDSnapshot()
{
    return windowSharedData ? &windowSharedData->hidSnapshot : nullptr;
}

// The root view of the top-level window holds the popupWindows map. Going through it lets views in
// nested popups find the same entries.
CView* CView::getTopRootView()
{
    CViewWindow* window = getWindowRenderer();
    if (!window)
        return nullptr;
    CViewWindow* top = window->getTopWindow();
    return top ? top->getWindowRootView() : nullptr;
}

bool CView::isMouseInWindow()
{
    CViewWindow* window = getWindowRenderer();
    return window && window->isMouseInWindow();
}

void* CView::getNativeWindow()
{
    CViewWindow* window = getWindowRenderer();
    return window ? window->getNativeWindow() : nullptr;
}

void** CView::getNativeWindowRef()
{
    CViewWindow* window = getWindowRenderer();
    return window ? window->getNativeWindowRef() : nullptr;
}

double CView::getDragScale()
{
    CViewWindow* window = getWindowRenderer();
    // A closed window counts as having the normal speed of 1.
    return window && window->isWindowOpen() ? window->getDragScale() : 1.0;
}

void CView::getWindowOrigin(double& x, double& y)
{
    // Set first, so that the caller gets 0, 0 when there is no open window.
    x = 0.0;
    y = 0.0;
    CViewWindow* window = getWindowRenderer();
    if (!window || !window->isWindowOpen())
        return;
    // A failed refresh is only logged. The position the window last knew is then used.
    logAndFree(window->updateActualPos(true));
    x = window->actualX();
    y = window->actualY();
}

// ---------------------------------------------------------------- mouse and cursor

bool CView::getMousePos(double out[2], bool useClipRect, bool relativeToView)
{
    CViewWindow* window = getWindowRenderer();
    CHIDSnapshot* snapshot = getHIDSnapshot();
    // Without an open window and a snapshot there is no position to give, so the result is -1, -1
    // and false.
    if (!window || !window->isWindowOpen() || !snapshot) {
        out[0] = -1.0;
        out[1] = -1.0;
        return false;
    }
    logAndFree(window->updateActualPos(true));
    const double factor = scaleOf(this).pixelFactor;
    // Turns a screen position into view pixels from the window's corner: a mouse at 150 with the
    // window at 100 and a factor of 2 gives 100.
    out[0] = (snapshot->position[0] - window->actualX()) * factor;
    out[1] = (snapshot->position[1] - window->actualY()) * factor;
    // The position stays relative to the window here, and the answer tells only whether the mouse
    // is in the window.
    if (!relativeToView)
        return window->isMouseInWindow();
    const ViewRect r = !area ? ViewRect {} : useClipRect ? area->clipRect : area->areaRect;
    out[0] -= r.x;
    out[1] -= r.y;
    // The small margin keeps positions on the very edge inside despite rounding. In a view 100
    // wide, 100.005 counts as inside and 100.02 does not.
    return out[0] > -0.01 && out[0] < r.width + 0.01 && out[1] > -0.01 && out[1] < r.height + 0.01;
}

// Takes a position in view pixels from the window's corner, the reverse of what getMousePos gives
// without relativeToView.
void CView::moveMouseCursor(double x, double y)
{
    CViewWindow* window = getWindowRenderer();
    if (!window)
        return;
    CObject* w = window->windowObject();
    // Raised before actual-x and actual-y are read, so that the window can bring them up to date
    // first.
    logAndFree(w->runEvent(CString("update-window-origin")));
    const double actualX = w->getAttrDouble("actual-x");
    const double actualY = w->getAttrDouble("actual-y");
    const double inverse = scaleOf(this).pixelFactorInverse;
    CAttrMap args;
    // With an inverse factor of 0.5 and the window at 300, an x of 100 becomes 350 on the screen.
    attrMapFindOrInsertCStr(args, "x").setDouble(x * inverse + actualX);
    attrMapFindOrInsertCStr(args, "y").setDouble(y * inverse + actualY);
    logAndFree(w->runEventWithArgs(CString("move-mouse-cursor"), args));
}

void CView::moveMouseCursorLocal(double x, double y)
{
    const ViewRect r = area ? area->areaRect : ViewRect {};
    // Adds the corner of the view's area, so that 0, 0 means the view's own top left.
    moveMouseCursor(x + r.x, y + r.y);
}

// Passes the position on as it is, with neither the window's origin nor the pixel factor applied.
// The caller gives screen coordinates.
void CView::moveMouseCursorTo(double x, double y)
{
    CViewWindow* window = getWindowRenderer();
    if (!window)
        return;
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "x").setDouble(x);
    attrMapFindOrInsertCStr(args, "y").setDouble(y);
    logAndFree(window->windowObject()->runEventWithArgs(CString("move-mouse-cursor"), args));
}

void CView::setCursorVisible(bool shown)
{
    if (windowSharedData)
        windowSharedData->showCursor(shown);
}

void CView::listenWindowRender(const CString& handlerEvent)
{
    // Listens by the window's full name. A view that has no window yet registers nothing.
    if (CViewWindow* window = getWindowRenderer())
        listenObject(window->windowObject()->getFullName(), CString("render"), handlerEvent);
}

// ---------------------------------------------------------------- window commands

ErrorChain* CView::onCloseWindow()
{
    if (CViewWindow* window = getWindowRenderer())
        if (ErrorChain* e = window->windowObject()->runEvent(CString("close-window")))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CView::onMinimizeWindow()
{
    if (CViewWindow* window = getWindowRenderer())
        if (ErrorChain* e = window->windowObject()->runEvent(CString("minimize-window")))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CView::onDropFiles(CAttrMap&)
{
    return nullptr;
}

ErrorChain* CView::onPreCloseWindow(CAttrMap& args)
{
    // A plain view always lets its window close.
    if (ErrorChain* e = answerWindowCloser(args, true, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CView::answerWindowCloser(CAttrMap& args, bool confirm, bool bridged)
{
    CAttrValue* idValue = attrMapFind(args, "queue-id");
    // A missing id, or one that is not an integer, is answered as 0.
    const int32_t queueId = idValue && idValue->getKind() == kAttrInt ? idValue->intValue : 0;
    CAttrValue* closerValue = attrMapFind(args, "window-closer");
    const CString closerPath = closerValue && closerValue->getKind() == kAttrText ? closerValue->getText() : CString();
    CObject* closer = nullptr;
    // A failed lookup goes back to the caller before closer is used below.
    if (ErrorChain* e = findObjectChecked(closer, closerPath))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAttrMap reply;
    // The id goes back unchanged, so that the closer can match this answer to its question.
    attrMapFindOrInsertCStr(reply, "queue-id").setInt(queueId);
    attrMapFindOrInsertCStr(reply, "window").setFromText(getFullName());
    const CString event(confirm ? "confirm-close-window" : "deny-close-window");
    if (bridged) {
        // Posted to the bridge instead of run here, so an error in the closer's handler does not
        // come back through this call.
        closer->postToEventBridge(getFullName(), event, reply);
        return nullptr;
    }
    if (ErrorChain* e = closer->runEventWithArgs(event, reply))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CView::forwardMouseWheel(CAttrMap& args)
{
    if (!isScrollable)
        return nullptr;
    // The vertical scroll bar is looked up by its path below this view. A view without one ignores
    // the wheel.
    auto* bar = dynamic_cast<CView*>(findObject(CString(".scroller-v.bar")));
    if (!bar)
        return nullptr;
    if (ErrorChain* e = bar->runEventWithArgs(CString("mouse-wheel"), args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- popups

namespace {

// A toggle's window that the user cannot see is shown, not closed: the
// user pressed its button to get at it.
bool bringBackIntoSight(CObject* popup)
{
    auto* window = dynamic_cast<CViewWindow*>(popup);
    return window && window->bringBackIntoSight();
}

} // namespace

// Closes a popup that is already open, first the one this view opened, then the one of the same
// tag in the top-level window. Finding one normally ends the call. With always-create, or when
// none was found, it goes on to work out the place and width and asks the shared window data for a
// new popup.
ErrorChain* CView::onPopupToggle(CAttrMap& args)
{
    const CString tag = attrArgText(args, "popup-tag");
    const bool alwaysCreate = attrArgBool(args, "is-popup-toggle-always-create");
    // Name of the popup closed last, passed to openPopup along with the new one. It stays empty
    // when none was closed.
    CString closedName;

    // The popup this view opened, when it still exists, closes.
    if (hasLocalPopup) {
        CObject* popup = findObject(localPopupWindow);
        // The popup went away without this view clearing its record. Forgetting it here lets the
        // same press open a new one.
        if (!popup) {
            hasLocalPopup = false;
            localPopupWindow = CString();
            popupOpen = false;
        } else {
            if (!alwaysCreate && bringBackIntoSight(popup))
                return nullptr;
            // Read before the event, as the popup may not outlive its closing.
            closedName = popup->getFullName();
            if (ErrorChain* e = popup->runEvent(CString("close-window")))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            // With always-create the record is left alone here. onPopupCreated overwrites it when
            // the new popup is a local one.
            if (!alwaysCreate) {
                hasLocalPopup = false;
                localPopupWindow = CString();
                popupOpen = false;
                return nullptr;
            }
        }
    }

    // A popup of the same tag in the top-level window closes.
    if (CView* top = getTopRootView()) {
        if (CStringMap::Node* entry = top->popupWindows.find(tag)) {
            CObject* popup = findObject(entry->value);
            // An entry may name a window that no longer exists. The cast of a null pointer gives
            // null, so such an entry is passed over and a new popup opens.
            if (dynamic_cast<CViewWindow*>(popup)) {
                if (!alwaysCreate && bringBackIntoSight(popup))
                    return nullptr;
                closedName = popup->getFullName();
                if (ErrorChain* e = popup->runEvent(CString("close-window")))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
                if (!alwaysCreate)
                    return nullptr;
            }
        }
    }

    CViewWindow* window = getWindowRenderer();
    // Only opening needs a tag and a window, which is why this test comes after the closing above.
    if (tag.isEmpty() || !window)
        return nullptr;

    // Arguments not named below travel on to the popup. The named ones are taken out of the copy
    // only, since the code below still reads them from args.
    CAttrMap copy(args);
    for (const char* name : {"do-showerror", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag", "width-modif"})
        copy.erase(CString(name));
    attrMapFindOrInsertCStr(copy, "opener").setFromText(getFullName());

    const ViewScaleRecord& scale = scaleOf(this);
    const double s = scale.totalScale;
    const ViewRect r = area ? area->areaRect : ViewRect {};
    double x;
    double y;
    if (attrArgBool(args, "is-manual-coords")) {
        // Manual coordinates count from the window's corner. Otherwise the popup goes under the
        // view's lower left corner, moved by the shifts.
        x = attrArgDouble(args, "shift-x") * s;
        y = attrArgDouble(args, "shift-y") * s;
        attrMapFindOrInsertCStr(copy, "is-manual-coords").setInt(1);
    } else {
        x = r.x + attrArgDouble(args, "shift-x") * s;
        y = r.y + r.height + attrArgDouble(args, "shift-y") * s;
    }
    // Where the window is now: it may have moved since its attributes were
    // last written.
    double originX = 0.0, originY = 0.0;
    getWindowOrigin(originX, originY);
    // Back from pixels to screen points. With a scale of 2, a view at y 100 with height 20 and a
    // shift-y of 5 gives y 130; an inverse factor of 0.5 and a window at 300 make that 365.
    attrMapFindOrInsertCStr(copy, "window-x").setDouble(x * scale.pixelFactorInverse + originX);
    attrMapFindOrInsertCStr(copy, "window-y").setDouble(y * scale.pixelFactorInverse + originY);
    if (attrArgBool(args, "is-same-width"))
        attrMapFindOrInsertCStr(copy, "popup-width").setDouble((attrArgDouble(args, "width-modif") * s + r.width) / s);
    else
        attrMapFindOrInsertCStr(copy, "popup-width").setFromText(CString("compact"));
    attrMapFindOrInsertCStr(copy, "window-tag").setFromText(tag);

    if (!windowSharedData)
        return nullptr;
    // The counter belongs to the shared window data, so views that share it do not give two popups
    // the same name. After popup-4 comes popup-5.
    const int32_t number = ++windowSharedData->popupCounter;
    const CString popupName = CString("popup-") + strConstructFromInt(number, 0, 10);

    CView* opener = this;
    // This popup is opened in the name of the top root view, while the argument "opener" still
    // names the view that was pressed.
    if (tag == "ui:spectrum-editor")
        if (CView* top = getTopRootView())
            opener = top;
    if (ErrorChain* e = windowSharedData->openPopup(
            opener->getFullName(), tag, popupName, copy, closedName, attrArgBool(args, "do-showerror")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Records where the new popup is, so that the next toggle can find it: in this view for a local
// popup, otherwise under its tag in the top root view.
ErrorChain* CView::onPopupCreated(CAttrMap& args)
{
    const CString window = attrArgText(args, "window");
    if (attrArgBool(args, "is-local-popup")) {
        hasLocalPopup = !window.isEmpty();
        localPopupWindow = window;
        popupOpen = true;
        return nullptr;
    }
    if (CView* top = getTopRootView())
        top->popupWindows.findOrInsert(attrArgText(args, "window-tag"))->value = window;
    return nullptr;
}

ErrorChain* CView::onPopupClosed()
{
    // Nothing is cleared here. onPopupToggle notices a vanished popup when its lookup fails.
    return nullptr;
}

ErrorChain* CView::onPopupResult(CAttrMap& args)
{
    CAttrValue* source = attrMapFind(args, "source");
    // Catches a view that names itself as the target. Longer circles are stopped by the hop count
    // below.
    if (source && source->getText() == getFullName()) {
        writeObjectLogLine(getFullName(), "Infinite loop caused by popup-result-target");
        return nullptr;
    }
    CAttrValue* hopsValue = attrMapFind(args, "popup-hops");
    const int32_t hops = hopsValue ? hopsValue->getInt() : 0;
    // A result arriving with exactly the limit is still handled. One above it is dropped before
    // the command runs, and this window is then not asked to close.
    if (hops > kMaxPopupResultHops) {
        writeObjectLogLine(getFullName(), "Popup result passed on too often; dropped");
        return nullptr;
    }
    // This view's own command runs before the result is passed on. An error in it stops the rest.
    if (ErrorChain* e = runCommand(CString("popup-result"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CString& targetPath = getAttrString("popup-result-target");
    if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath)) {
        CAttrMap copy(args);
        attrMapFindOrInsertCStr(copy, "source").setFromText(getFullName());
        // Each view on the way adds one: the first receives 0, its target 1, the next 2.
        attrMapFindOrInsertCStr(copy, "popup-hops").setInt(hops + 1);
        if (ErrorChain* e = target->runEventWithArgs(CString("popup-result"), copy))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Closing comes last, after the result has been delivered. An error further up leaves the
    // popup open.
    if (CViewWindow* window = getWindowRenderer())
        if (ErrorChain* e = window->windowObject()->runEvent(CString("popup-close")))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- error popup

bool CView::showError(ErrorChain* error, const CString& title, bool copyButtonShown)
{
    CString message;
    // False means there is nothing to show, and no popup is asked for.
    if (!releaseError(error, message, false))
        return false;
    openErrorPopup(message, title, copyButtonShown);
    // Tells that there was an error to show, not that the popup opened: openErrorPopup only logs a
    // failure.
    return true;
}

// Builds the arguments that onPopupToggle reads and raises the event, so an error popup takes the
// same path as other popups.
void CView::openErrorPopup(const CString& message, const CString& title, bool copyButtonShown)
{
    CAttrMap args;
    // Reaches openPopup as its last argument, so that trouble with the error popup does not ask
    // for another one.
    attrMapFindOrInsertCStr(args, "do-showerror").setBool(false);
    // Without this a second error would close the popup of the first and open none.
    attrMapFindOrInsertCStr(args, "is-popup-toggle-always-create").setBool(true);
    // The view's attribute chooses the popup. With an empty one onPopupToggle opens nothing.
    attrMapFindOrInsertCStr(args, "popup-tag").setFromText(getAttrString("win-error-message-tag"));
    if (!title.isEmpty())
        attrMapFindOrInsertCStr(args, "title").setFromText(strConstructTrimmed(title));
    attrMapFindOrInsertCStr(args, "is-copy-to-clipboard-hidden").setBool(!copyButtonShown);
    attrMapFindOrInsertCStr(args, "title-message").setFromText(strConstructTrimmed(message));
    attrMapFindOrInsertCStr(args, "owner-window").setFromText(rootView ? rootView->getFullName() : getFullName());
    logAndFree(runEventWithArgs(CString("popup-toggle"), args));
}

} // namespace dax
