#pragma once
// CSelectorGroupMinimal ("ui:selector-group-minimal2"): the compact
// drop-down of the edited channel group. It glues the group selector
// ("group-selector"), a control array in attribute mode ("value-selector":
// the visible button and its pop-up of "audio-group-list") and the channel
// labels of the current group ("audio-channel-list"), which fill the "%s"
// of its "hint" without their style tags. The group list's items carry
// their group after the last ';', counted from 1.
//
// The active group is shown by sending the control array an internal
// "popup-result" with the group's item; a pick in the pop-up comes back as
// "popup-result" and makes its group the active one, while the internal
// echo of the selector's own result changes nothing. Without a group
// selector or a group list the step that needs one is skipped and logged.
//
// Ownership: the lists, the group selector and the control array belong to
// the tree. Threads: the user-interface thread only.
#include "Core/Objects/Target.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/View.h"

namespace dax {

class CSelectorGroupMinimal : public CView {
public:
    CSelectorGroupMinimal() = default;
    ~CSelectorGroupMinimal() override = default;

    ErrorChain* initChilds() override;
    ErrorChain* onPopupResult(CAttrMap& args) override;
    // "update": shows the active group again.
    virtual ErrorChain* onUpdate();
    // "update-hint": the hint with the current group's channels.
    virtual ErrorChain* onUpdateHint();

    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetEvent(info, "update", DAX_EVENT_THUNK(CSelectorGroupMinimal, onUpdate));
        classInfoSetEvent(info, "update-hint", DAX_EVENT_THUNK(CSelectorGroupMinimal, onUpdateHint));
    }

    // Shows group in the value selector (once per change) and, for a user's
    // choice, makes it the active group.
    ErrorChain* selectGroup(int32_t group, bool isUserChoice);

    // Fields, in record order.
    CTarget<CValueList> channelList;
    CTarget<CValueList> groupList;
    CString hintTemplate;
    int32_t shownGroup = -1;
    int32_t shownItem = -1;
    CTarget<CParamGroupSelector> groupSelector;
};

} // namespace dax
