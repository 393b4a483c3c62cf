/*
 * Turns each mouse event of the view into up to two raised events, one on the parent and one on
 * the target. The handlers only pick their MouseEvent; they meet in forwardEventWithArgs, directly
 * or through forwardEvent. The enum value is the shared key: it indexes the fixed names for the
 * parent, the attribute names read at init and the configured names for the target.
 */
#include "UI/Controls/Buttons/MouseMoveNotifier.h"

namespace dax {

// Indexed by MouseEvent, so the order must follow the enum: an entry out of place would send the
// parent the wrong event. Too few strings would still compile and leave null pointers at the end.
const char* const CMouseMoveNotifier::kEventNames[kMouseEventCount] = {
    "mouse-cancel",
    "mouse-cancel-r",
    "mouse-enter",
    "mouse-enter-top",
    "mouse-exit",
    "mouse-exit-top",
    "mouse-top-exit",
    "mouse-move",
    "mouse-press",
    "mouse-press-r",
    "mouse-release",
    "mouse-release-r",
    "mouse-wheel",
    "mouse-xbutton-press",
    "mouse-xbutton-release",
};

// Same order again; an entry is the event's name plus "-event".
const char* const CMouseMoveNotifier::kAttrNames[kMouseEventCount] = {
    "mouse-cancel-event",
    "mouse-cancel-r-event",
    "mouse-enter-event",
    "mouse-enter-top-event",
    "mouse-exit-event",
    "mouse-exit-top-event",
    "mouse-top-exit-event",
    "mouse-move-event",
    "mouse-press-event",
    "mouse-press-r-event",
    "mouse-release-event",
    "mouse-release-r-event",
    "mouse-wheel-event",
    "mouse-xbutton-press-event",
    "mouse-xbutton-release-event",
};

ErrorChain* CMouseMoveNotifier::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    parentView = getAttrBool("is-send-to-parent") ? parentViewOf : nullptr;
    // The text lands at the index of its event: kAttrNames[2], "mouse-enter-event", fills
    // eventNames[kMouseEnter].
    for (int32_t i = 0; i < kMouseEventCount; ++i)
        eventNames[i] = getAttrString(kAttrNames[i]);
    targetView.init(this, CString(), CString(), nullptr, CString("target-view"));
    return nullptr;
}

ErrorChain* CMouseMoveNotifier::forwardEvent(MouseEvent event)
{
    // Events without arguments lend an empty map for the call, so both kinds share one path.
    CAttrMap none;
    return forwardEventWithArgs(event, none);
}

ErrorChain* CMouseMoveNotifier::forwardEventWithArgs(MouseEvent event, CAttrMap& args)
{
    // An error from the parent returns here, before the target hears of the event.
    if (parentView)
        if (ErrorChain* e = parentView->runEventWithArgs(CString(kEventNames[event]), args))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CString& name = eventNames[event];
    // An event without a configured name ends here as a success, before the target is looked up.
    if (name.isEmpty())
        return nullptr;
    if (CView* target = targetView.resolve())
        if (ErrorChain* e = target->runEventWithArgs(name, args))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Neither this handler nor those below call CView's version, so the base handling of these events
// does not run.
ErrorChain* CMouseMoveNotifier::onMouseCancel()
{
    return forwardEvent(kMouseCancel);
}
ErrorChain* CMouseMoveNotifier::onMouseCancelR()
{
    return forwardEvent(kMouseCancelR);
}
ErrorChain* CMouseMoveNotifier::onMouseEnter()
{
    return forwardEvent(kMouseEnter);
}
ErrorChain* CMouseMoveNotifier::onMouseEnterTop()
{
    return forwardEvent(kMouseEnterTop);
}
ErrorChain* CMouseMoveNotifier::onMouseExit()
{
    return forwardEvent(kMouseExit);
}
ErrorChain* CMouseMoveNotifier::onMouseExitTop()
{
    return forwardEvent(kMouseExitTop);
}
ErrorChain* CMouseMoveNotifier::onMouseTopExit()
{
    return forwardEvent(kMouseTopExit);
}
ErrorChain* CMouseMoveNotifier::onMouseMove(CAttrMap& args)
{
    return forwardEventWithArgs(kMouseMove, args);
}
ErrorChain* CMouseMoveNotifier::onMousePress(CAttrMap& args)
{
    return forwardEventWithArgs(kMousePress, args);
}
ErrorChain* CMouseMoveNotifier::onMousePressR(CAttrMap& args)
{
    return forwardEventWithArgs(kMousePressR, args);
}
ErrorChain* CMouseMoveNotifier::onMouseRelease(CAttrMap& args)
{
    return forwardEventWithArgs(kMouseRelease, args);
}
ErrorChain* CMouseMoveNotifier::onMouseReleaseR(CAttrMap& args)
{
    return forwardEventWithArgs(kMouseReleaseR, args);
}
ErrorChain* CMouseMoveNotifier::onMouseWheel(CAttrMap& args)
{
    return forwardEventWithArgs(kMouseWheel, args);
}
ErrorChain* CMouseMoveNotifier::onMouseXButtonPress(CAttrMap& args)
{
    return forwardEventWithArgs(kMouseXButtonPress, args);
}
ErrorChain* CMouseMoveNotifier::onMouseXButtonRelease(CAttrMap& args)
{
    return forwardEventWithArgs(kMouseXButtonRelease, args);
}

} // namespace dax
