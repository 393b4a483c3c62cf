/*
 * Enters a command in its parent view's list for one event name at init and takes it out on
 * detach, so that the view does not go on running a detached command.
 */
#include "UI/View/ViewCommand.h"

#include "UI/View/View.h"

namespace dax {

ErrorChain* CViewCommand::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    parentView = dynamic_cast<CView*>(parent);
    if (!parentView)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CViewCommand_init_InvalidParent Parent object is not a view.");
    // Kept in a field because detachFromParent must unregister under this same name, even if the
    // attribute has changed since.
    eventName = getAttrString("on-event");
    parentView->registerCommand(eventName, this);
    return nullptr;
}

void CViewCommand::detachFromParent()
{
    if (parentView) {
        parentView->unregisterCommand(eventName, this);
        parentView = nullptr;
    }
    CObject::detachFromParent();
}

} // namespace dax
