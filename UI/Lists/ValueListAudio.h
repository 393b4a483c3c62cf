#pragma once
// CValueListAudio ("ui:value-list"): a value list whose items come from the
// audio side, chosen once by "mode": the names of the parameter groups, the
// name of the active group, the internal channel numbers, the inputs (side
// chains in parentheses), the outputs, evenly spaced texts between a minimum
// and a maximum, the routing labels of the channels and groups, the texts of
// an enumerated parameter, or the values of a parameter's elements.
//
// The list makes its own ui-param children (from the template that
// "ui-param-tag" names) bound to the editor's fixed bridges
// ("ui.group-names-bridge", "ui.in-channel-names-bridge", ...) and
// recognises them by name (UIParamKind); it follows the interface client's
// count updates and the group selector's "group-change", and rebuilds the
// whole list on every change of one of its ui-params. While a required
// ui-param is missing or inactive the list is not ready and empty.
//
// The routing labels (mode "audio-routing-labels") are composed in
// ValueListAudioRouting.cpp.
//
// "format" (mode "audio-min-max" without a bridge) takes one real: it may
// hold one floating-point conversion (flags, width, precision) and "%%";
// anything else is refused at init.
//
// Ownership: the ui-param children belong to the tree; the kind table only
// points at them. Threads: the user-interface thread only.
#include "Audio/AudioInterfaceClient.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/RBTree.h"
#include "Core/Objects/Target.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/Lists/ValueList.h"

#include <cstdint>

namespace dax {

class CUIParam;

enum class ValueListMode : int32_t {
    Manual = 0,
    Groups = 1,
    CurGroup = 2,
    Channels = 3,
    Ins = 4,
    MinMax = 5,
    Outs = 6,
    RoutingLabels = 7,
    EnumValue = 8,
    ParamValues = 9,
};

enum class RoutingLabelMode : int32_t {
    Full = 0,
    ActiveChannels = 1,
    ActiveChannelNames = 2,
    ActiveInChannelLabels = 3,
    ActiveGroups = 4,
    ActiveGroupsWithChannels = 5,
    ActiveGroupPerChannel = 6,
};

// The ui-param children by their short names.
enum UIParamKind : int32_t {
    kUIParamGrouping = 0,     // "ui-param-grouping": group of each channel
    kUIParamGroupNames = 1,   // "ui-param-group-names"
    kUIParamInChannelNames = 2, // "ui-param-in-channel-names"
    kUIParamInRouting = 3,    // "ui-param-in-routing": 1-based channel of each input
    kUIParamMsPairs = 6,      // "ui-param-ms-pairs": 1-based mid/side pair of each channel
    kUIParamSidechain = 7,    // "ui-param-sidechain": side-chain source of each channel
    kUIParamChannelMute = 8,  // "ui-param-channel-mute"
    kUIParamValue = 9,        // "ui-param-value": the listed parameter
    kUIParamGroupColor = 10,  // "ui-param-group-color": colour index per group
};

class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
    struct KindEntry {
        bool isActive = false;
        CUIParam* param = nullptr;
    };
    using KindMap = CIntKeyMap<KindEntry>;

    CValueListAudio() = default;
    ~CValueListAudio() override = default;

    ErrorChain* init() override;
    ErrorChain* fillValues(CStringList& list) override;

    void onRegisterUIParam(CUIParam* uiParam) override;
    void onUIParamActivated(CUIParam* uiParam) override;
    void onUIParamDeactivated(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    virtual ErrorChain* attrRoutingLabelShowAllGroups(CAttrValue& value);
    virtual ErrorChain* attrValueCount(CAttrValue& value);
    virtual ErrorChain* onGroupChange(CAttrMap& args);

    static void initClassInfo(CClassInfo& info);

    // The kind of a ui-param short name, -1 for a name of no kind.
    static int32_t kindOfName(const CString& shortName);

    // Fields, in record order.
    KindMap paramsByKind;
    int32_t activeGroup = -1;
    CString format;
    int32_t formatStyle = -1;
    CTarget<CParamGroupSelector> groupSelector;
    CTarget<CAudioInterfaceClient> interfaceClient;
    bool isReady = true;
    bool isHideReserve = false;
    bool isShowAllGroups = false;
    ValueListMode mode = ValueListMode::Manual;
    CInlineArray<int32_t, 16> requiredKinds;
    RoutingLabelMode routingLabelMode = RoutingLabelMode::Full;
    int32_t valueCount = 0;
    double minValue = 0.0;
    double maxValue = 0.0;

private:
    ErrorChain* bindGroupSelector();
    ErrorChain* setParamActive(CUIParam* uiParam, bool flag);
    ErrorChain* composeRoutingLabels(CStringList& list);
    ErrorChain* createUIParams();
    ErrorChain* createUIParam(const char* name, const CString& bridge, const CString* selector);
    // The ui-param of a kind, or null.
    CUIParam* paramOf(int32_t kind) const;
    // The ui-param of an optional kind while it is active, or null.
    CUIParam* usableParam(int32_t kind) const;
    // formatValue(element, 0, current group, 0) of the kind's ui-param.
    CString kindText(int32_t kind, int32_t element) const;
    void fillMinMax(CStringList& list);
    void fillEnumValues(CStringList& list);
    bool allRequiredKindsPresent() const;
    bool allEntriesActive() const;
};

} // namespace dax
