#pragma once
// CMouseMoveNotifier ("ui:mouse-move-notifier"): an invisible view laid over
// another control that hands on every mouse event reaching it. With
// "is-send-to-parent" the event goes first to the parent view under its own
// name and with its arguments; then, when "target-view" names a view and
// the event's "<event>-event" attribute is not empty, that name is raised
// on the target with the same arguments. Over a label it makes the label's
// clicks work a button; inside a read-out it passes everything to the
// read-out and tells the knob when the pointer enters and leaves.
//
// The settings are read once, at init; the target is looked up afresh at
// every event. An event name the receiver does not know is an error of the
// event, returned to the dispatch.
//
// Ownership: the names and the reference belong to the notifier; the parent
// and the target are not owned. Threads: the user-interface thread only.
#include "Core/Objects/Target.h"
#include "UI/View/View.h"

namespace dax {

class CMouseMoveNotifier : public CView {
public:
    // The mouse events handed on, in the order of eventNames.
    enum MouseEvent : int32_t {
        kMouseCancel,
        kMouseCancelR,
        kMouseEnter,
        kMouseEnterTop,
        kMouseExit,
        kMouseExitTop,
        kMouseTopExit,
        kMouseMove,
        kMousePress,
        kMousePressR,
        kMouseRelease,
        kMouseReleaseR,
        kMouseWheel,
        kMouseXButtonPress,
        kMouseXButtonRelease,
        kMouseEventCount,
    };

    CMouseMoveNotifier() = default;

    ErrorChain* init() override;

    ErrorChain* onMouseCancel() override;
    ErrorChain* onMouseCancelR() override;
    ErrorChain* onMouseEnter() override;
    ErrorChain* onMouseEnterTop() override;
    ErrorChain* onMouseExit() override;
    ErrorChain* onMouseExitTop() override;
    ErrorChain* onMouseTopExit() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMousePressR(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseReleaseR(CAttrMap& args) override;
    ErrorChain* onMouseWheel(CAttrMap& args) override;
    ErrorChain* onMouseXButtonPress(CAttrMap& args) override;
    ErrorChain* onMouseXButtonRelease(CAttrMap& args) override;

    // The event to the parent (when set) and its configured name to the
    // target (when both exist); without arguments, or with args.
    ErrorChain* forwardEvent(MouseEvent event);
    ErrorChain* forwardEventWithArgs(MouseEvent event, CAttrMap& args);

    // The name of each mouse event and of the attribute that names what the
    // target hears of it.
    static const char* const kEventNames[kMouseEventCount];
    static const char* const kAttrNames[kMouseEventCount];

    CString eventNames[kMouseEventCount];
    CObject* parentView = nullptr;
    CTarget<CView> targetView;
};

} // namespace dax
