/*
 * Gives a view its default reactions to input. Most mouse events go through runNamedCommand, which
 * runs a command on the view and adds the view's full name to an error; keys, focus, wheel and
 * extra buttons succeed without doing anything. Entering and leaving also switch the "hover"
 * state, after the command. The flags are plain data filled by init, once the state layer's own
 * init has succeeded.
 */
#include "UI/View/ViewBaseCtlEvents.h"

#include "UI/View/ViewBaseClassInfo.h"

namespace dax {

void CViewBaseCtlEvents::initClassInfo(CClassInfo& info)
{
    viewBaseCtlEventsClassInfo<CViewBasePlacement, CViewBaseState, CViewBaseCtlEvents>(info);
}

ErrorChain* CViewBaseCtlEvents::init()
{
    if (ErrorChain* e = CViewBaseState::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isClickThrough = getAttrBool("is-click-through");
    isFocusable = getAttrBool("is-focusable");
    isIntercepting = getAttrBool("is-intercepting");
    isInterceptingAllowChilds = getAttrBool("is-intercepting-allow-childs");
    isInterceptingHoverOther = getAttrBool("is-intercepting-hover-other");
    return nullptr;
}

CViewColorTable* CViewBaseCtlEvents::getColorTable()
{
    // Callers must expect null from a view whose class does not override this.
    return nullptr;
}

// Errors leave here already carrying the view's name, which is why onMouseEnter and onMouseExit
// pass a command error on without adding it again.
ErrorChain* CViewBaseCtlEvents::runNamedCommand(const char* name, CAttrMap* args)
{
    if (ErrorChain* e = runCommand(name, args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue& value)
{
    // Changes the flag after init; the other four flags have no such handler in this class.
    isClickThrough = value.getBool();
    return nullptr;
}

ErrorChain* CViewBaseCtlEvents::onBlur()
{
    return nullptr;
}
ErrorChain* CViewBaseCtlEvents::onFocus(CAttrMap&)
{
    return nullptr;
}
ErrorChain* CViewBaseCtlEvents::onKeyPress(CAttrMap&)
{
    return nullptr;
}
ErrorChain* CViewBaseCtlEvents::onKeyRelease(CAttrMap&)
{
    return nullptr;
}
ErrorChain* CViewBaseCtlEvents::onMouseCancel()
{
    return runNamedCommand("mouse-cancel", nullptr);
}
ErrorChain* CViewBaseCtlEvents::onMouseCancelR()
{
    return runNamedCommand("mouse-cancel-r", nullptr);
}

ErrorChain* CViewBaseCtlEvents::onMouseEnter()
{
    // A failing command ends the event here, so "hover" is set only after the command has
    // succeeded.
    if (ErrorChain* e = runNamedCommand("mouse-enter", nullptr))
        return DAX_PASS_ERROR(e);
    if (ErrorChain* e = setStates("hover", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CViewBaseCtlEvents::onMouseExit()
{
    // The command still runs with "hover" set. setDisabled in the placement layer raises
    // "mouse-exit" without checking for hover, so this has to work on a view the pointer is not
    // over.
    if (ErrorChain* e = runNamedCommand("mouse-exit", nullptr))
        return DAX_PASS_ERROR(e);
    if (ErrorChain* e = unsetStates("hover", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CViewBaseCtlEvents::onMouseEnterTop()
{
    return nullptr;
}
ErrorChain* CViewBaseCtlEvents::onMouseExitTop()
{
    return nullptr;
}
ErrorChain* CViewBaseCtlEvents::onMouseTopExit()
{
    return nullptr;
}
ErrorChain* CViewBaseCtlEvents::onMouseMove(CAttrMap& args)
{
    return runNamedCommand("mouse-move", &args);
}
ErrorChain* CViewBaseCtlEvents::onMousePress(CAttrMap& args)
{
    return runNamedCommand("mouse-press", &args);
}
ErrorChain* CViewBaseCtlEvents::onMousePressR(CAttrMap& args)
{
    return runNamedCommand("mouse-press-r", &args);
}
ErrorChain* CViewBaseCtlEvents::onMouseRelease(CAttrMap& args)
{
    return runNamedCommand("mouse-release", &args);
}
ErrorChain* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap& args)
{
    return runNamedCommand("mouse-release-r", &args);
}
ErrorChain* CViewBaseCtlEvents::onMouseWheel(CAttrMap&)
{
    return nullptr;
}
ErrorChain* CViewBaseCtlEvents::onMouseXButtonPress(CAttrMap&)
{
    return nullptr;
}
ErrorChain* CViewBaseCtlEvents::onMouseXButtonRelease(CAttrMap&)
{
    return nullptr;
}

ErrorChain* CViewBaseCtlEvents::sendFocusLost()
{
    // There is no root view until the placement layer's init has found one; that case counts as
    // success with nothing to notify.
    if (!rootView)
        return nullptr;
    const CString& window = rootView->getAttrString("window");
    CObject* target = window.isEmpty() ? nullptr : findObject(window);
    if (!target)
        return nullptr;
    if (ErrorChain* e = target->runEvent("focus-lost"))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
