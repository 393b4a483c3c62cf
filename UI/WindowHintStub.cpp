// Stand-in for the hint update until the mouse-over work brings it: records
// the hint view only. Removed when CWindowSharedData::updateHintView lands.
#include "UI/View.h"
#include "UI/WindowSharedData.h"

namespace dax {

ErrorChain* CWindowSharedData::updateHintView(CView* view, CObject*)
{
    hintView = view ? view->getFullName() : CString();
    return nullptr;
}

} // namespace dax
