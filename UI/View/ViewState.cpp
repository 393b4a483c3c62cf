/*
 * Ties a state object to the view above it: initChilds checks the parent and the name before it
 * registers, and detachFromParent takes the registration back.
 */
#include "UI/View/ViewState.h"

#include "UI/View/View.h"

namespace dax {

ErrorChain* CViewState::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    parentView = dynamic_cast<CView*>(parent);
    if (!parentView)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
    // Kept in a member because detachFromParent looks the entry up by the same name.
    stateName = getAttrString("state-name");
    if (stateName.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CViewState_initChilds_NoStateName State name is empty.");
    if (ErrorChain* e = parentView->registerViewState(stateName, this))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CViewState::detachFromParent()
{
    if (parentView) {
        // A later declaration of the same name may have replaced this one.
        auto* entry = parentView->stateData ? parentView->stateData->stateObjects.find(stateName) : nullptr;
        if (entry && entry->value == this)
            parentView->unregisterViewState(stateName);
        // Cleared so that a second detach does not touch the view again.
        parentView = nullptr;
    }
    CObject::detachFromParent();
}

} // namespace dax
