// The view under the mouse, the mouse-over chain and the hint shown in a
// window's status line, of the window shared data. The chain and the hint
// hold full names, never pointers: a view's event handler may destroy views,
// and a name that no longer resolves counts as none. Main thread only.
#include "Core/System/Log.h"
#include "UI/View/View.h"
#include "UI/View/ViewWindow.h"
#include "UI/Window/WindowSharedData.h"

namespace dax {

namespace {

// A window's rectangle on the screen (global points) and its root view.
struct WindowBox {
    CView* root = nullptr;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    double pixelsPerPoint = 1.0;

    bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

bool windowBoxOf(CViewWindow* window, WindowBox& box)
{
    CView* root = window ? window->getWindowRootView() : nullptr;
    if (!root || !root->area || !root->sectorMap)
        return false;
    // The position is refreshed on the way; a failure leaves the last one.
    logAndFree(window->updateActualPos(true));
    const double factor = root->area->pixelFactorValue ? root->area->pixelFactor() : 1.0;
    box.root = root;
    box.pixelsPerPoint = factor > 0.01 ? factor : 1.0;
    box.x = window->actualX();
    box.y = window->actualY();
    box.width = root->area->areaRect.width / box.pixelsPerPoint;
    box.height = root->area->areaRect.height / box.pixelsPerPoint;
    return true;
}

bool isDisabledWithAncestors(const CView* view)
{
    for (const CObject* o = view; o; o = o->parent) {
        const auto* v = dynamic_cast<const CViewBasePlacement*>(o);
        if (!v)
            break;
        if (v->isDisabled)
            return true;
    }
    return false;
}

int32_t indexOfName(const CStringList& list, const CString& name)
{
    for (int32_t i = 0; i < list.count(); ++i)
        if (list[i] == name)
            return i;
    return -1;
}

void removeAt(CStringList& list, int32_t index)
{
    CStringList rest;
    for (int32_t i = 0; i < list.count(); ++i)
        if (i != index)
            strListAdd(rest, list[i]);
    list = rest;
}

} // namespace

CView* CWindowSharedData::findViewAtMouse(CViewWindow* window, bool hintMode, bool skipClickThrough)
{
    const double mx = hidSnapshot.position[0], my = hidSnapshot.position[1];
    WindowBox box;
    auto* popup = popupWindow.isEmpty() ? nullptr : dynamic_cast<CViewWindow*>(findObject(popupWindow));
    const bool inPopup = popup && popup->isWindowOpen() && windowBoxOf(popup, box) && box.contains(mx, my);
    if (!inPopup) {
        if (!window || window->windowObject()->getAttrBool("is-blocked"))
            return nullptr;
        if (!windowBoxOf(window, box))
            return nullptr;
    }
    // The transparent outer border of the root view belongs to no view.
    const CViewArea& area = *box.root->area;
    const double left = area.cell(kCellOuterLeft) / box.pixelsPerPoint;
    const double top = area.cell(kCellOuterTop) / box.pixelsPerPoint;
    const double right = area.cell(kCellOuterRight) / box.pixelsPerPoint;
    const double bottom = area.cell(kCellOuterBottom) / box.pixelsPerPoint;
    if (!(mx > box.x + left && my > box.y + top && mx < box.x + box.width - right &&
            my < box.y + box.height - bottom))
        return nullptr;
    CTiledView* hit = box.root->sectorMap->findHintViewAt(
        hintMode, skipClickThrough, (mx - box.x) * box.pixelsPerPoint, (my - box.y) * box.pixelsPerPoint);
    return dynamic_cast<CView*>(hit);
}

ErrorChain* CWindowSharedData::updateMouseOver(CView* top)
{
    if (isMouseOverUpdating) {
        isMouseOverPending = true;
        pendingTopView = top ? top->getFullName() : CString();
        return nullptr;
    }
    const int32_t known = mouseOverChain.count();
    CView* formerTop = known ? viewNamed(mouseOverChain[0]) : nullptr;
    if ((!top && known == 0) || (known > 0 && formerTop == top))
        return nullptr;
    isMouseOverUpdating = true;
    const CString formerTopName = formerTop ? formerTop->getFullName() : CString();

    // The new chain from top up through its ancestor views; names met in the
    // old chain stay (taken out of it), the others are entered.
    CStringList rest = mouseOverChain;
    CStringList chain, entered, left;
    for (CObject* o = top; o; o = o->parent) {
        auto* view = dynamic_cast<CView*>(o);
        if (!view)
            break;
        const CString& name = view->getFullName();
        strListAdd(chain, name);
        const int32_t at = indexOfName(rest, name);
        if (at >= 0)
            removeAt(rest, at);
        else if (!isDisabledWithAncestors(view))
            strListAdd(entered, name);
    }
    // What is left of the old chain is left, unless entered again.
    for (int32_t i = 0; i < rest.count(); ++i) {
        if (!viewNamed(rest[i]))
            continue;
        const int32_t again = indexOfName(entered, rest[i]);
        if (again >= 0)
            removeAt(entered, again);
        else
            strListAdd(left, rest[i]);
    }
    mouseOverChain = chain;

    // Each event on the view of its name at that moment: a handler may have
    // destroyed views named later.
    auto send = [this](const CString& name, const char* event) -> ErrorChain* {
        CView* view = viewNamed(name);
        return view ? view->runEvent(CString(event)) : nullptr;
    };
    ErrorChain* error = nullptr;
    for (int32_t i = 0; i < left.count() && !error; ++i)
        error = send(left[i], "mouse-exit");
    for (int32_t i = 0; i < entered.count() && !error; ++i)
        error = send(entered[i], "mouse-enter");
    for (int32_t i = 1; i < chain.count() && !error; ++i)
        error = send(chain[i], "mouse-top-exit");
    if (!error && formerTop != top) {
        if (!formerTopName.isEmpty())
            error = send(formerTopName, "mouse-exit-top");
        if (!error && top)
            error = send(chain[0], "mouse-enter-top");
    }
    isMouseOverUpdating = false;
    if (error)
        return DAX_PASS_ERROR_OBJ(error, getFullName());
    if (isMouseOverPending) {
        isMouseOverPending = false;
        CView* next = viewNamed(pendingTopView);
        if (ErrorChain* e = updateMouseOver(next))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CWindowSharedData::updateHintView(CView* view, CObject* window)
{
    if (viewNamed(hintView) == view)
        return nullptr;
    hintView = view ? view->getFullName() : CString();
    CViewWindow* target = dynamic_cast<CViewWindow*>(window);
    if (!target && view)
        target = view->getWindowRenderer();
    if (!target) {
        target = hintWindow.isEmpty() ? nullptr : dynamic_cast<CViewWindow*>(findObject(hintWindow));
        if (!target)
            return nullptr;
    }
    hintWindow = target->windowObject()->getFullName();
    if (ErrorChain* e = setHintView())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowSharedData::setHintView()
{
    auto* window = hintWindow.isEmpty() ? nullptr : dynamic_cast<CViewWindow*>(findObject(hintWindow));
    CView* root = window ? window->getWindowRootView() : nullptr;
    if (!root)
        return nullptr;
    // An empty path names the root view itself: popups and small helper
    // windows show the hint as their own title.
    CObject* status = root->findObject(CString(".") + root->getAttrString("window-status-path"));
    if (!status)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
    CString text;
    for (CObject* o = viewNamed(hintView); o && text.isEmpty(); o = o->parent) {
        if (!dynamic_cast<CView*>(o))
            break;
        text = o->getAttrString("hint");
    }
    if (ErrorChain* e = status->setAttribute(CString("title"), text, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
