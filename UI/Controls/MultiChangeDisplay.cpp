/*
 * Passes one flag to the view state first and the controller second, so a failed state change
 * returns before the linked groups are switched.
 */
#include "UI/Controls/MultiChangeDisplay.h"

#include "UI/Controls/UIParamController.h"

namespace dax {

ErrorChain* CMultiChangeDisplay::setShown(bool isShown)
{
    shown = isShown;
    ErrorChain* e = shown ? setStates(CString("show"), false) : unsetStates(CString("show"), false);
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A missing controller is no error.
    if (auto* controller = dynamic_cast<CUIParamController*>(findObject("^ui-param-controller")))
        controller->linkedGroupsEnabled = shown;
    return nullptr;
}

ErrorChain* CMultiChangeDisplay::updateItems()
{
    return nullptr;
}

} // namespace dax
