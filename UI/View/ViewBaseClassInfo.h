#pragma once
// The class-information steps of the first three classes of the view chain:
// the placement attributes that every view understands, the events of named
// view states and of the state timer, and the control events. The view
// classes instantiate them in their own initClassInfo:
//
//   void CViewBasePlacement::initClassInfo(CClassInfo& info)
//   { viewBasePlacementClassInfo<CViewBasePlacement>(info); }
//   void CViewBaseState::initClassInfo(CClassInfo& info)
//   { viewBaseStateClassInfo<CViewBasePlacement, CViewBaseState>(info); }
//   void CViewBaseCtlEvents::initClassInfo(CClassInfo& info)
//   { viewBaseCtlEventsClassInfo<CViewBasePlacement, CViewBaseState,
//                                CViewBaseCtlEvents>(info); }
//
// Each entry calls a virtual operation, so a derived view that overrides the
// operation is reached through its base's entry. Registration replaces a
// name registered before, so a later step of the chain can take one over.
#include "Core/Objects/ClassInfo.h"
#include "Core/Objects/Object.h"

namespace dax {

// CObject's step, then the 32 placement attributes.
template <class Placement>
void viewBasePlacementClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "alignment-h", DAX_ATTR_THUNK(Placement, attrAlignmentH));
    classInfoSetAttr(info, "alignment-v", DAX_ATTR_THUNK(Placement, attrAlignmentV));
    classInfoSetAttr(info, "compact-width", DAX_ATTR_THUNK(Placement, attrCompactWidth));
    classInfoSetAttr(info, "compact-height", DAX_ATTR_THUNK(Placement, attrCompactHeight));
    classInfoSetAttr(info, "draw-opacity", DAX_ATTR_THUNK(Placement, attrDrawOpacity));
    classInfoSetAttr(info, "inline-alignment-h", DAX_ATTR_THUNK(Placement, attrInlineAlignmentH));
    classInfoSetAttr(info, "inline-alignment-v", DAX_ATTR_THUNK(Placement, attrInlineAlignmentV));
    classInfoSetAttr(info, "inner-border", DAX_ATTR_THUNK(Placement, attrInnerBorder));
    classInfoSetAttr(info, "is-disabled", DAX_ATTR_THUNK(Placement, attrIsDisabled));
    classInfoSetAttr(info, "is-hidden", DAX_ATTR_THUNK(Placement, attrIsHidden));
    classInfoSetAttr(info, "is-inline-vertical", DAX_ATTR_THUNK(Placement, attrIsInlineVertical));
    classInfoSetAttr(info, "is-new-inline-row", DAX_ATTR_THUNK(Placement, attrIsNewInlineRow));
    classInfoSetAttr(info, "is-visible", DAX_ATTR_THUNK(Placement, attrIsVisible));
    classInfoSetAttr(info, "max-width", DAX_ATTR_THUNK(Placement, attrMaxWidth));
    classInfoSetAttr(info, "max-height", DAX_ATTR_THUNK(Placement, attrMaxHeight));
    classInfoSetAttr(info, "min-ratio-x", DAX_ATTR_THUNK(Placement, attrMinRatioX));
    classInfoSetAttr(info, "min-ratio-y", DAX_ATTR_THUNK(Placement, attrMinRatioY));
    classInfoSetAttr(info, "min-width", DAX_ATTR_THUNK(Placement, attrMinWidth));
    classInfoSetAttr(info, "min-height", DAX_ATTR_THUNK(Placement, attrMinHeight));
    classInfoSetAttr(info, "offset-x", DAX_ATTR_THUNK(Placement, attrOffsetX));
    classInfoSetAttr(info, "offset-y", DAX_ATTR_THUNK(Placement, attrOffsetY));
    classInfoSetAttr(info, "opacity", DAX_ATTR_THUNK(Placement, attrOpacity));
    classInfoSetAttr(info, "opaque-border", DAX_ATTR_THUNK(Placement, attrOpaqueBorder));
    classInfoSetAttr(info, "outer-border", DAX_ATTR_THUNK(Placement, attrOuterBorder));
    classInfoSetAttr(info, "placement", DAX_ATTR_THUNK(Placement, attrPlacement));
    classInfoSetAttr(info, "ratio-x", DAX_ATTR_THUNK(Placement, attrRatioX));
    classInfoSetAttr(info, "ratio-y", DAX_ATTR_THUNK(Placement, attrRatioY));
    classInfoSetAttr(info, "scroller-width", DAX_ATTR_THUNK(Placement, attrScrollerWidth));
    classInfoSetAttr(info, "scroller-height", DAX_ATTR_THUNK(Placement, attrScrollerHeight));
    classInfoSetAttr(info, "spread", DAX_ATTR_THUNK(Placement, attrSpread));
    classInfoSetAttr(info, "width", DAX_ATTR_THUNK(Placement, attrWidth));
    classInfoSetAttr(info, "height", DAX_ATTR_THUNK(Placement, attrHeight));
}

// The placement step, then the state events: "set-state" and "unset-state"
// with their argument maps, "timer" without.
template <class Placement, class State>
void viewBaseStateClassInfo(CClassInfo& info)
{
    viewBasePlacementClassInfo<Placement>(info);
    classInfoSetEventWithArgs(info, "set-state", DAX_EVENT_ARGS_THUNK(State, onSetState));
    classInfoSetEvent(info, "timer", DAX_EVENT_THUNK(State, onTimer));
    classInfoSetEventWithArgs(info, "unset-state", DAX_EVENT_ARGS_THUNK(State, onUnsetState));
}

// The state step, then "is-click-through" and the control events: those
// with an argument map and those without.
template <class Placement, class State, class CtlEvents>
void viewBaseCtlEventsClassInfo(CClassInfo& info)
{
    viewBaseStateClassInfo<Placement, State>(info);
    classInfoSetAttr(info, "is-click-through", DAX_ATTR_THUNK(CtlEvents, attrIsClickThrough));
    classInfoSetEvent(info, "blur", DAX_EVENT_THUNK(CtlEvents, onBlur));
    classInfoSetEventWithArgs(info, "focus", DAX_EVENT_ARGS_THUNK(CtlEvents, onFocus));
    classInfoSetEventWithArgs(info, "key-press", DAX_EVENT_ARGS_THUNK(CtlEvents, onKeyPress));
    classInfoSetEventWithArgs(info, "key-release", DAX_EVENT_ARGS_THUNK(CtlEvents, onKeyRelease));
    classInfoSetEvent(info, "mouse-cancel", DAX_EVENT_THUNK(CtlEvents, onMouseCancel));
    classInfoSetEvent(info, "mouse-cancel-r", DAX_EVENT_THUNK(CtlEvents, onMouseCancelR));
    classInfoSetEvent(info, "mouse-enter", DAX_EVENT_THUNK(CtlEvents, onMouseEnter));
    classInfoSetEvent(info, "mouse-enter-top", DAX_EVENT_THUNK(CtlEvents, onMouseEnterTop));
    classInfoSetEvent(info, "mouse-exit", DAX_EVENT_THUNK(CtlEvents, onMouseExit));
    classInfoSetEvent(info, "mouse-exit-top", DAX_EVENT_THUNK(CtlEvents, onMouseExitTop));
    classInfoSetEvent(info, "mouse-top-exit", DAX_EVENT_THUNK(CtlEvents, onMouseTopExit));
    classInfoSetEventWithArgs(info, "mouse-move", DAX_EVENT_ARGS_THUNK(CtlEvents, onMouseMove));
    classInfoSetEventWithArgs(info, "mouse-press", DAX_EVENT_ARGS_THUNK(CtlEvents, onMousePress));
    classInfoSetEventWithArgs(info, "mouse-press-r", DAX_EVENT_ARGS_THUNK(CtlEvents, onMousePressR));
    classInfoSetEventWithArgs(info, "mouse-release", DAX_EVENT_ARGS_THUNK(CtlEvents, onMouseRelease));
    classInfoSetEventWithArgs(info, "mouse-release-r", DAX_EVENT_ARGS_THUNK(CtlEvents, onMouseReleaseR));
    classInfoSetEventWithArgs(info, "mouse-wheel", DAX_EVENT_ARGS_THUNK(CtlEvents, onMouseWheel));
    classInfoSetEventWithArgs(info, "mouse-xbutton-press", DAX_EVENT_ARGS_THUNK(CtlEvents, onMouseXButtonPress));
    classInfoSetEventWithArgs(info, "mouse-xbutton-release", DAX_EVENT_ARGS_THUNK(CtlEvents, onMouseXButtonRelease));
}

} // namespace dax
