#pragma once
// The class-information steps of the first two classes of the view chain:
// the placement attributes that every view understands and the events of
// named view states and of the state timer. The view classes instantiate
// them in their own initClassInfo:
//
//   void CViewBasePlacement::initClassInfo(CClassInfo& info)
//   { viewBasePlacementClassInfo<CViewBasePlacement>(info); }
//   void CViewBaseState::initClassInfo(CClassInfo& info)
//   { viewBaseStateClassInfo<CViewBasePlacement, CViewBaseState>(info); }
//
// Each entry calls a virtual operation, so a derived view that overrides the
// operation is reached through its base's entry. Registration replaces a
// name registered before, so a later step of the chain can take one over.
#include "Core/ClassInfo.h"
#include "Core/Object.h"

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

} // namespace dax
