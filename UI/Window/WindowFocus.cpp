// Capture, popup and active-window records of the window shared data, modal
// blocking of the listed windows and the keyboard focus. Everything is kept
// by full name and looked up when used: a view or window destroyed meanwhile
// counts as none. Main thread only.
#include "Core/Text/StringList.h"
#include "UI/Window/KeyFocusHolder.h"
#include "UI/View/View.h"
#include "UI/View/ViewWindow.h"
#include "UI/Window/WindowSharedData.h"

namespace dax {

namespace {

// A null object gives an empty name, which the lookups below read as none.
CString nameOf(const CObject* object)
{
    return object ? object->getFullName() : CString();
}

// Null for an empty name and for an object that is not a CViewWindow, so callers need a single
// test.
CViewWindow* windowNamed(CObject* anchor, const CString& name)
{
    return name.isEmpty() ? nullptr : dynamic_cast<CViewWindow*>(anchor->findObject(name));
}

bool isListed(const CStringList& list, const CString& name)
{
    for (int32_t i = 0; i < list.count(); ++i)
        if (list[i] == name)
            return true;
    return false;
}

} // namespace

void CWindowSharedData::setCapturedView(CView* view)
{
    // Stored in the input router, which reads the same handle to route presses, moves and
    // releases.
    inputRouter.capturedView = ObjectHandle(view);
}

void CWindowSharedData::setPressedView(CView* view)
{
    inputRouter.pressedView = ObjectHandle(view);
}

CView* CWindowSharedData::viewNamed(const CString& fullName)
{
    return fullName.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(fullName));
}

void CWindowSharedData::setActiveWindow(CObject* window)
{
    activeWindow = nameOf(window);
}

CObject* CWindowSharedData::getActiveWindow()
{
    return activeWindow.isEmpty() ? nullptr : findObject(activeWindow);
}

void CWindowSharedData::setPopup(CObject* opener, CObject* window)
{
    // A pop-up list holds the keyboard only while it is the open popup.
    if (CViewWindow* former = windowNamed(this, popupWindow))
        if (former->windowObject() != window)
            CKeyFocusHolder::releaseKeyWindow(former);
    // Opener and popup are recorded together: when a press lands on a view outside the popup, the
    // router closes the popup only if both still resolve.
    inputRouter.popupOpener = ObjectHandle(opener);
    popupWindow = nameOf(window);
}

CObject* CWindowSharedData::getPopupWindow()
{
    CViewWindow* window = windowNamed(this, popupWindow);
    return window ? window->windowObject() : nullptr;
}

CView* CWindowSharedData::getPopupWindowView()
{
    CViewWindow* window = windowNamed(this, popupWindow);
    return window ? window->getWindowRootView() : nullptr;
}

CObject* CWindowSharedData::findWindowByUniqueName(const CString& name)
{
    for (int32_t i = 0; i < windows.count(); ++i) {
        // A name whose window or root view is gone is skipped, and the first match in list order
        // wins.
        CViewWindow* window = windowNamed(this, windows[i]);
        CView* root = window ? window->getWindowRootView() : nullptr;
        if (root && root->getAttrString("unique-name") == name)
            return window->windowObject();
    }
    return nullptr;
}

// ---------------------------------------------------------------- modal blocking

ErrorChain* CWindowSharedData::updateBlockedState()
{
    CView* modal = nullptr;
    for (int32_t i = 0; i < windows.count(); ++i) {
        CViewWindow* window = windowNamed(this, windows[i]);
        CView* root = window ? window->getWindowRootView() : nullptr;
        // There is no break, so the last modal window in the list is the one that blocks. With A
        // and B both modal and B listed later, A is blocked as well unless it lies inside B.
        if (root && root->getAttrBool("is-modal-window"))
            modal = root;
    }
    // A copy: the handlers of "is-blocked" may open or close windows.
    const CStringList listed = windows;
    for (int32_t i = 0; i < listed.count(); ++i) {
        CViewWindow* window = windowNamed(this, listed[i]);
        CView* root = window ? window->getWindowRootView() : nullptr;
        if (!root)
            continue;
        // The modal window and everything inside it stay usable. For a main window, a modal dialog
        // and a popup inside that dialog, main gets 1 and the other two get 0. With no modal
        // window each root gets 0, which lifts an earlier block.
        const bool blocked = modal && root != modal && !root->isInside(modal->getFullName());
        if (ErrorChain* e = root->setAttrInt(CString("is-blocked"), blocked ? 1 : 0, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (!modal)
        return nullptr;
    // The view that had the hint or the hover may be blocked now, so both are cleared. Without a
    // modal window they are left as they are.
    if (ErrorChain* e = updateHintView(nullptr, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateMouseOver(nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- keyboard focus

ErrorChain* CWindowSharedData::setKeyFocusView(CView* view, bool isTab)
{
    // A former view that has been destroyed resolves to null and so gets no blur.
    CView* former = viewNamed(keyFocusView);
    if (view == former)
        return nullptr;
    bool blurDue = false;
    // The former view hears of the loss only if the window that held the focus is still listed and
    // the view is enabled. That is decided here, before the records change.
    if (former && !keyFocusWindow.isEmpty() && isListed(windows, keyFocusWindow)) {
        blurDue = former->isEnabledWithAncestors();
        if (CViewWindow* window = former->getWindowRenderer())
            CKeyFocusHolder::releaseKeyWindow(window);
    }
    CViewWindow* window = view ? view->getWindowRenderer() : nullptr;
    const bool focusDue = view && view->isFocusable && view->isEnabledWithAncestors();
    if (focusDue) {
        // The records change before any event runs, so the handlers of blur and focus already find
        // the new focus in place.
        keyFocusView = view->getFullName();
        if (window)
            CKeyFocusHolder::setKeyWindow(window);
        keyFocusWindow = window ? window->windowObject()->getFullName() : CString();
    } else {
        // A view that cannot take the focus still ends the old one. Its window is remembered all
        // the same; with no view at all, the window record is emptied too.
        keyFocusView = CString();
        keyFocusWindow = window ? window->windowObject()->getFullName() : CString();
    }
    // The names are looked up again: an event handler may destroy views.
    const CString formerName = nameOf(former), viewName = nameOf(view);
    // Blur runs before focus, and an error from it returns before the focus event, with the
    // records already changed.
    if (blurDue)
        if (CView* o = viewNamed(formerName))
            if (ErrorChain* e = o->runEvent(CString("blur")))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (focusDue)
        if (CView* v = viewNamed(viewName)) {
            CAttrMap args;
            attrMapFindOrInsertCStr(args, "is-tab").setInt(isTab ? 1 : 0);
            if (ErrorChain* e = v->runEventWithArgs(CString("focus"), args))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    return nullptr;
}

} // namespace dax
