// The window and popup events of a view. They reach the window services,
// which the window layer provides; until it is in place they do nothing.
#include "UI/View.h"

namespace dax {

ErrorChain* CView::onCloseWindow()
{
    return nullptr;
}

ErrorChain* CView::onDropFiles(CAttrMap&)
{
    return nullptr;
}

ErrorChain* CView::onMinimizeWindow()
{
    return nullptr;
}

ErrorChain* CView::onPreCloseWindow(CAttrMap&)
{
    return nullptr;
}

ErrorChain* CView::onPopupClosed()
{
    return nullptr;
}

ErrorChain* CView::onPopupCreated(CAttrMap&)
{
    return nullptr;
}

ErrorChain* CView::onPopupToggle(CAttrMap&)
{
    return nullptr;
}

ErrorChain* CView::onPopupResult(CAttrMap&)
{
    return nullptr;
}

} // namespace dax
