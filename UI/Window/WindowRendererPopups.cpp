// The window renderer's part in closing windows and in popups: the close
// request handed to the window closer, the close carried out, the open popup
// recorded and closed, and popups closed when the window they hang from
// moves.
#include "UI/Window/WindowRenderer.h"

#include "UI/View/View.h"
#include "UI/Window/KeyFocusHolder.h"
#include "UI/Window/WindowSharedData.h"

namespace dax {

// ---------------------------------------------------------------- closing

ErrorChain* CWindowRenderer::onCloseWindow()
{
    if (isClosing)
        return nullptr;
    CWindowSharedData* shared = nullptr;
    if (ErrorChain* e = findObjectChecked(shared, CString("ui.window-shared-data")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = shared->closeWindow(this))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::onPerformCloseWindow()
{
    // The user sees the close at once, also when it is carried out later.
    if (window && !isEmbedded)
        window->orderOut();
    CWindowSharedData* shared = sharedData.resolve();
    if (shared && shared->isPumping) {
        // An event the pump dispatches may still be using this window: it
        // is destroyed once that dispatch has ended.
        isClosing = true;
        CAttrMap none;
        postToEventBridge(getFullName(), CString("perform-close-window"), none);
        return nullptr;
    }
    isClosing = true;
    ErrorChain* openerError = nullptr;
    if (isPopupWindow && shared && shared->popupWindow == getFullName()) {
        CObject* opener = shared->inputRouter.popupOpener.resolve(this);
        shared->setPopup(nullptr, nullptr);
        if (opener)
            openerError = opener->runEvent(CString("popup-closed"));
    }
    // An opener that fails to take the news still loses its popup: stopping
    // here would leave a hidden window that can no longer be closed.
    destroyNativeWindow(true);
    if (rootView)
        rootView->releaseViaBridge();
    if (openerError)
        return DAX_PASS_ERROR_OBJ(openerError, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- popups

ErrorChain* CWindowRenderer::onPopupChanged(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared)
        return nullptr;
    auto named = [this, &args](const char* name) -> CObject* {
        CAttrValue* v = attrMapFind(args, name);
        return v && !v->getText().isEmpty() ? findObject(v->getText()) : nullptr;
    };
    CObject* opener = named("opener");
    CObject* popup = named("popup");
    CWindowRenderer* popupWindow = nullptr;
    if (popup) {
        const CString& windowName = popup->getAttrString("window");
        popupWindow = windowName.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObject(windowName));
    }
    if (popupWindow && popupWindow->hangsFromPopup())
        return nullptr;
    shared->setPopup(opener, popupWindow);
    if (popupWindow)
        popupWindow->takeKeyboardAsOpenPopup();
    return nullptr;
}

void CWindowRenderer::takeKeyboardAsOpenPopup()
{
    CWindowSharedData* shared = sharedData.resolve();
    if (isPopupWindow && !isHelperWindow && isShown && window && shared && shared->popupWindow == getFullName())
        CKeyFocusHolder::setKeyWindow(this);
}

ErrorChain* CWindowRenderer::onPopupClose()
{
    CWindowSharedData* shared = sharedData.resolve();
    CObject* popup = shared && !shared->popupWindow.isEmpty() ? findObject(shared->popupWindow) : nullptr;
    if (!popup)
        return nullptr;
    if (ErrorChain* e = popup->runEvent(CString("close-window")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::createPopupPositionTimer()
{
    if (popupPositionTimer)
        return nullptr;
    CString tag = getAttrString("timer-tag");
    if (tag.isEmpty())
        tag = CString("ui:update-timer");
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "fps").setFromText(CString("{*/^ fps}"));
    CObject* timer = nullptr;
    if (ErrorChain* e = createChild(timer, tag, CString("popup-position-timer"), true, &args, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    popupPositionTimer = timer;
    listenObject(timer->getFullName(), CString("tick"), CString("popup-position-timer"));
    if (ErrorChain* e = onPopupPositionTimer())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::onPopupPositionTimer()
{
    if (isClosing || !rootView)
        return nullptr;
    CObject* anchorObject = nullptr;
    if (isPopupWindow) {
        CWindowSharedData* shared = sharedData.resolve();
        if (shared)
            anchorObject = shared->inputRouter.popupOpener.resolve(this);
    } else if (isHelperWindow) {
        anchorObject = rootView->parent;
    }
    auto* anchor = dynamic_cast<CView*>(anchorObject);
    if (!anchor)
        return nullptr;
    auto* anchorWindow = dynamic_cast<CWindowRenderer*>(anchor->getWindowRenderer());
    if (!anchorWindow || !anchorWindow->window)
        return nullptr;
    const platform::PointRect frame = anchorWindow->window->frame();
    const double x = frame.x, top = frame.y;
    // The first position is recorded by a flag of its own: a window lying
    // exactly at (0, 0) is a position like any other.
    if (!hasAnchorPos) {
        hasAnchorPos = true;
        anchorPos[0] = x;
        anchorPos[1] = top;
    }
    if (x == anchorPos[0] && top == anchorPos[1])
        return nullptr;
    if (isHelperWindow)
        if (ErrorChain* e = anchorWindow->runEvent(CString("focus-lost")))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = runEvent(CString("close-window")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
