/*
 * Fills a list with texts taken from audio-side state, with the source fixed at init by the "mode"
 * attribute. init() records the ui-param kinds the mode needs, binds the interface client or group
 * selector it follows, and creates the ui-param children last. Those children come back through
 * onRegisterUIParam into paramsByKind, and their activation drives isReady. Parameter, group and
 * attribute changes end in rebuildValues(), and fillValues() supplies the items for the mode, or
 * none while isReady is false. The routing mode hands over to composeRoutingLabels().
 */
#include "UI/Lists/ValueListAudio.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Core/Text/StringUtils.h"
#include "UI/Params/UIParam.h"

#include <cstdio>

namespace dax {

namespace {

// One row of a name table. Values must stay at 0 or above, because lookup() uses -1 for an unknown
// name and its callers test for a negative result.
struct NamedValue {
    const char* name;
    int32_t value;
};

// init() casts the number straight to ValueListMode, so each value here must equal the enumerator
// it stands for.
constexpr NamedValue kModes[] = {
    {"manual", 0}, {"audio-groups", 1}, {"audio-curgroup", 2}, {"audio-channels", 3}, {"audio-ins", 4},
    {"audio-min-max", 5}, {"audio-outs", 6}, {"audio-routing-labels", 7}, {"audio-enum-value", 8},
    {"audio-param-values", 9},
};

// Cast to RoutingLabelMode in init(), so these numbers must stay in step with that enum.
constexpr NamedValue kRoutingLabelModes[] = {
    {"full", 0}, {"active-channels", 1}, {"active-channel-names", 2}, {"active-in-channel-labels", 3},
    {"active-groups", 4}, {"active-groups-with-channels", 5}, {"active-group-per-channel", 6},
};

constexpr NamedValue kKinds[] = {
    {"ui-param-grouping", kUIParamGrouping}, {"ui-param-group-names", kUIParamGroupNames},
    {"ui-param-in-channel-names", kUIParamInChannelNames}, {"ui-param-in-routing", kUIParamInRouting},
    {"ui-param-ms-pairs", kUIParamMsPairs}, {"ui-param-sidechain", kUIParamSidechain},
    {"ui-param-channel-mute", kUIParamChannelMute}, {"ui-param-value", kUIParamValue},
    {"ui-param-group-color", kUIParamGroupColor},
};

// Linear search that takes the size from the array type, so a new row needs no count to be
// updated. The first matching name wins.
template <size_t N>
int32_t lookup(const NamedValue (&table)[N], const CString& text)
{
    for (const NamedValue& entry : table)
        if (text == entry.name)
            return entry.value;
    return -1;
}

// Keeps an item in the list for an unnamed group or input, so that item positions still match the
// element indices.
CString orQuestionMark(const CString& text)
{
    return text.isEmpty() ? CString("?") : text;
}

} // namespace

// The two attributes registered here have handlers and can rebuild the list later. "mode", by
// contrast, is read once in init() and has no handler here.
void CValueListAudio::initClassInfo(CClassInfo& info)
{
    CValueList::initClassInfo(info);
    classInfoSetAttr(info, "routing-label-show-all-groups",
                     DAX_ATTR_THUNK(CValueListAudio, attrRoutingLabelShowAllGroups));
    classInfoSetAttr(info, "value-count", DAX_ATTR_THUNK(CValueListAudio, attrValueCount));
    classInfoSetEventWithArgs(info, "group-change", DAX_EVENT_ARGS_THUNK(CValueListAudio, onGroupChange));
}

int32_t CValueListAudio::kindOfName(const CString& shortName)
{
    return lookup(kKinds, shortName);
}

ErrorChain* CValueListAudio::init()
{
    if (ErrorChain* e = CValueList::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // An unknown mode name stops init before anything is bound or created.
    const CString& modeText = getAttrString("mode");
    const int32_t modeValue = lookup(kModes, modeText);
    if (modeValue < 0)
        return DAX_PASS_ERROR_OBJ(
            DAX_NEW_ERROR("@daxstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1", modeText),
            getFullName());
    mode = ValueListMode(modeValue);
    isHideReserve = getAttrBool("is-hide-reserve");

    switch (mode) {
    case ValueListMode::CurGroup:
        // Required kinds are recorded before createUIParams() runs at the end of init(), so
        // allRequiredKindsPresent() has its full list when the children start to report.
        requiredKinds.append(kUIParamGroupNames);
        if (ErrorChain* e = bindGroupSelector())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        break;
    case ValueListMode::MinMax: {
        CString text = strConstructNarrowed(getAttrString("format"));
        if (!isSafeRealFormat(text))
            return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CValueListAudio_init_InvalidFormat Invalid number "
                                                    "format specified: %1",
                                                    text),
                                      getFullName());
        // Stored only after the check above, since fillMinMax() later passes this text on as a
        // format for one real number.
        format = text;
        maxValue = getAttrDouble("max-value");
        minValue = getAttrDouble("min-value");
        const CString& id = getAttrString("format-id");
        // Styles 1 and 2 are handed to the bridge together with a normalised position. With -1,
        // fillMinMax() formats element i of the ui-param instead and the position plays no part.
        formatStyle = id == "knob-circle" ? 1 : (id == "automation-string" || id == "normal") ? 2 : -1;
        break;
    }
    case ValueListMode::EnumValue:
    case ValueListMode::ParamValues:
        requiredKinds.append(kUIParamValue);
        break;
    case ValueListMode::Groups:
    case ValueListMode::Channels:
    case ValueListMode::Ins:
    case ValueListMode::Outs:
    case ValueListMode::RoutingLabels: {
        interfaceClient.init(this, "ui.interface-client", emptyString, nullptr, emptyString);
        interfaceClient.required = true;
        // These modes take their counts or their updates from the interface client, so init fails
        // without one. fillValues() still tests the pointer on each use.
        if (!interfaceClient.getChecked())
            return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CValueListAudio_updateValues_NoInterfaceClient Unable "
                                                    "to locate interface client."),
                                      getFullName());
        if (mode == ValueListMode::Groups) {
            requiredKinds.append(kUIParamGroupNames);
            interfaceClient.listen("update-group-count", "update-values");
        } else if (mode == ValueListMode::Channels) {
            interfaceClient.listen("update-internal-channel-count", "update-values");
        } else if (mode == ValueListMode::RoutingLabels) {
            // The same four kinds that createUIParams() always creates for this mode. The two
            // lists must change together: a kind required here but not created would keep
            // setParamActive() from ever setting isReady.
            for (int32_t kind : {kUIParamInRouting, kUIParamGroupNames, kUIParamInChannelNames, kUIParamGrouping})
                requiredKinds.append(kind);
            const CString& labelText = getAttrString("routing-label-mode");
            const int32_t labelMode = lookup(kRoutingLabelModes, labelText);
            if (labelMode < 0)
                return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CValueListAudio_init_InvalidRoutingLabelMode "
                                                        "Invalid routing label mode specified: %1",
                                                        labelText),
                                          getFullName());
            routingLabelMode = RoutingLabelMode(labelMode);
            // The two group modes list groups whether active or not, so they need no selector at
            // init. composeRoutingLabels() binds one later if "routing-label-disable-current" asks
            // for the active group to be marked.
            if (routingLabelMode != RoutingLabelMode::ActiveGroups &&
                routingLabelMode != RoutingLabelMode::ActiveGroupsWithChannels)
                if (ErrorChain* e = bindGroupSelector())
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
            interfaceClient.listen("update-io-channel-counts", "update-values");
        } else {
            interfaceClient.listen("update-io-channel-counts", "update-values");
        }
        break;
    }
    case ValueListMode::Manual:
        break;
    }
    // Comes last, after mode, format, required kinds and active group are set, because the
    // callbacks of the new children depend on them.
    if (ErrorChain* e = createUIParams())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Creates one child from the "ui-param-tag" template. A null selector leaves the "group-selector"
// attribute out altogether, which differs from passing an empty text.
ErrorChain* CValueListAudio::createUIParam(const char* name, const CString& bridge, const CString* selector)
{
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "bridge").setFromText(bridge);
    if (selector)
        attrMapFindOrInsertCStr(attrs, "group-selector").setFromText(*selector);
    // The pointer is not kept here. The child enters paramsByKind through onRegisterUIParam(),
    // which identifies it by its short name.
    CUIParam* child = nullptr;
    if (ErrorChain* e = createChild(child, getAttrString("ui-param-tag"), name, true, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The names passed here must also appear in kKinds, otherwise onRegisterUIParam() ignores the
// child.
ErrorChain* CValueListAudio::createUIParams()
{
    switch (mode) {
    case ValueListMode::Groups:
    case ValueListMode::CurGroup:
        return createUIParam("ui-param-group-names", "ui.group-names-bridge", nullptr);
    case ValueListMode::Ins:
        return createUIParam("ui-param-in-channel-names", "ui.in-channel-names-bridge", nullptr);
    case ValueListMode::MinMax:
    case ValueListMode::EnumValue:
    case ValueListMode::ParamValues: {
        const CString bridge = getAttrString("bridge");
        // Without a bridge no value parameter is made. In MinMax mode fillMinMax() then computes
        // its texts from "min-value", "max-value" and "format".
        if (bridge.isEmpty())
            return nullptr;
        const CString selector = getAttrString("group-selector");
        return createUIParam("ui-param-value", bridge, &selector);
    }
    case ValueListMode::RoutingLabels: {
        static const char* const kAlways[][2] = {
            {"ui-param-in-channel-names", "ui.in-channel-names-bridge"},
            {"ui-param-group-names", "ui.group-names-bridge"},
            {"ui-param-grouping", "ui.grouping-bridge"},
            {"ui-param-in-routing", "ui.in-routing-bridge"},
        };
        // Optional kinds, created only if their bridge object can be found. They are not in
        // requiredKinds, so their absence does not hold the list back, but once registered they
        // count in allEntriesActive() like the others.
        static const char* const kWhenPresent[][2] = {
            {"ui-param-ms-pairs", "ui.ms-pairs-bridge"},
            {"ui-param-sidechain", "ui.sidechain-bridge"},
            {"ui-param-channel-mute", "ui.sidechain-mute-bridge"},
        };
        for (const auto& entry : kAlways)
            DAX_TRY(createUIParam(entry[0], entry[1], nullptr));
        for (const auto& entry : kWhenPresent)
            if (findObject(entry[1]))
                DAX_TRY(createUIParam(entry[0], entry[1], nullptr));
        return nullptr;
    }
    // Manual, Channels and Outs take no text from a ui-param, so they get no child.
    default:
        return nullptr;
    }
}

// Subscribes to "group-change" and then reads the current group at once, because the event only
// reports later changes. Also called from composeRoutingLabels() when the binding was left until
// then.
ErrorChain* CValueListAudio::bindGroupSelector()
{
    groupSelector.init(this, emptyString, emptyString, nullptr, "group-selector");
    groupSelector.required = true;
    groupSelector.listen("group-change", "group-change");
    // Without a selector no group is active.
    CParamGroupSelector* selector = groupSelector.getChecked();
    activeGroup = selector ? selector->getActiveGroup() : -1;
    return nullptr;
}

// Returns the parameter even while it is inactive. Use usableParam() where an inactive one must
// count as absent.
CUIParam* CValueListAudio::paramOf(int32_t kind) const
{
    auto* node = paramsByKind.find(kind);
    return node ? node->value.param : nullptr;
}

CUIParam* CValueListAudio::usableParam(int32_t kind) const
{
    auto* node = paramsByKind.find(kind);
    return node && node->value.isActive ? node->value.param : nullptr;
}

// Gives an empty text if the kind has no parameter. The callers turn empty names into "?".
CString CValueListAudio::kindText(int32_t kind, int32_t element) const
{
    CUIParam* p = paramOf(kind);
    return p ? p->formatValue(element, 0, -1, 0) : CString();
}

// Children with other names are ignored. A second parameter of the same kind replaces the first in
// the table.
void CValueListAudio::onRegisterUIParam(CUIParam* uiParam)
{
    const int32_t kind = kindOfName(uiParam->getShortName());
    if (kind < 0)
        return;
    KindEntry& entry = paramsByKind.findOrInsert(kind)->value;
    entry.param = uiParam;
    // Must precede the next line, which copies isActive into the table. Readiness is judged from
    // that copy, not from the parameter itself.
    uiParam->checkActive();
    entry.isActive = uiParam->isActive;
}

void CValueListAudio::onUIParamActivated(CUIParam* uiParam)
{
    // This callback returns void, so an error from the rebuild is released here and goes no
    // further.
    freeErrorChain(setParamActive(uiParam, true));
}

void CValueListAudio::onUIParamDeactivated(CUIParam* uiParam)
{
    freeErrorChain(setParamActive(uiParam, false));
}

// Tests presence only, not activity. It is true for modes that require nothing, such as MinMax.
bool CValueListAudio::allRequiredKindsPresent() const
{
    for (int32_t i = 0; i < requiredKinds.count; ++i)
        if (!paramsByKind.find(requiredKinds[i]))
            return false;
    return true;
}

// Covers optional entries too, so one inactive optional parameter makes the list not ready. An
// empty table counts as active.
bool CValueListAudio::allEntriesActive() const
{
    for (auto* node = paramsByKind.first(); node; node = KindMap::next(node))
        if (!node->value.isActive)
            return false;
    return true;
}

ErrorChain* CValueListAudio::setParamActive(CUIParam* uiParam, bool flag)
{
    if (!allRequiredKindsPresent()) {
        isReady = false;
        return nullptr;
    }
    // Sampled before the flags change, so that the rebuild runs only when overall readiness flips.
    // With two entries of which one is active, activating the other goes from false to true and
    // rebuilds; deactivating one of two inactive entries does nothing.
    const bool wasReady = allEntriesActive();
    for (auto* node = paramsByKind.first(); node; node = KindMap::next(node))
        if (node->value.param == uiParam)
            node->value.isActive = flag;
    isReady = allEntriesActive();
    if (isReady != wasReady)
        if (ErrorChain* e = rebuildValues())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The element range is ignored, since one changed element can affect several items, as in the
// routing labels.
ErrorChain* CValueListAudio::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    if (ErrorChain* e = rebuildValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CValueListAudio::attrRoutingLabelShowAllGroups(CAttrValue& value)
{
    const bool flag = value.getBool();
    if (flag == isShowAllGroups)
        return nullptr;
    isShowAllGroups = flag;
    // Before the first build initChilds builds the list.
    if (state < ObjectState::kChildrenInitialised)
        return nullptr;
    if (ErrorChain* e = rebuildValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CValueListAudio::attrValueCount(CAttrValue& value)
{
    const int32_t count = value.getInt();
    if (count == valueCount)
        return nullptr;
    // Stored before the state check, so a count set early is already in place for the first build.
    valueCount = count;
    if (state < ObjectState::kChildrenInitialised)
        return nullptr;
    if (ErrorChain* e = rebuildValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CValueListAudio::onGroupChange(CAttrMap& args)
{
    // An event without "index" means no active group. CurGroup mode then shows "?".
    const int32_t index = attrArgInt(args, "index", -1);
    if (index == activeGroup)
        return nullptr;
    activeGroup = index;
    if (ErrorChain* e = rebuildValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CValueListAudio::fillValues(CStringList& list)
{
    // Clears the list rather than leaving it alone, so texts from before a deactivation do not
    // stay visible.
    if (!isReady) {
        strListClear(list);
        return nullptr;
    }
    CAudioInterfaceClient* client = interfaceClient.resolve();
    switch (mode) {
    case ValueListMode::Manual:
        return CValueList::fillValues(list);
    case ValueListMode::Groups:
        if (client)
            for (uint32_t g = 0; g < client->groupCount; ++g)
                strListAdd(list, orQuestionMark(kindText(kUIParamGroupNames, int32_t(g))));
        return nullptr;
    case ValueListMode::CurGroup:
        strListAdd(list, activeGroup < 0 ? CString("?") : orQuestionMark(kindText(kUIParamGroupNames, activeGroup)));
        return nullptr;
    case ValueListMode::Channels:
        if (client)
            for (uint32_t c = 0; c < client->internalChannelCount; ++c) {
                CString text;
                // Turns the zero-based channel into a one-based digit: channel 0 gives "1" and
                // channel 2 gives "3".
                strAppendCodePoint(text, char32_t(U'1' + c));
                strListAdd(list, text);
            }
        return nullptr;
    case ValueListMode::Ins:
        if (client) {
            const uint32_t count = client->inputChannelCount;
            // Limited to the input count because the subtraction below is unsigned and would wrap
            // round. Side chains are the last inputs: with 6 inputs and 2 side chains, inputs 4
            // and 5 get parentheses.
            const uint32_t sideChains = client->sideChainChannelCount < count ? client->sideChainChannelCount : count;
            for (uint32_t i = 0; i < count; ++i) {
                CString text = orQuestionMark(kindText(kUIParamInChannelNames, int32_t(i)));
                if (i >= count - sideChains)
                    text = "(" + text + ")";
                strListAdd(list, text);
            }
        }
        return nullptr;
    case ValueListMode::Outs:
        if (client)
            for (uint32_t o = 1; o <= client->outputChannelCount; ++o)
                strListAdd(list, "OUT" + strConstructFromInt(int32_t(o)));
        return nullptr;
    case ValueListMode::MinMax:
        fillMinMax(list);
        return nullptr;
    case ValueListMode::RoutingLabels:
        if (ErrorChain* e = composeRoutingLabels(list))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    case ValueListMode::EnumValue:
        fillEnumValues(list);
        return nullptr;
    case ValueListMode::ParamValues:
        if (CUIParam* p = paramOf(kUIParamValue)) {
            const int32_t count = p->getElementCount(-1);
            for (int32_t e = 0; e < count; ++e)
                strListAdd(list, p->formatValue(e, 0, -1, 1));
        }
        return nullptr;
    }
    return nullptr;
}

void CValueListAudio::fillMinMax(CStringList& list)
{
    if (valueCount <= 0)
        return;
    CUIParam* p = paramOf(kUIParamValue);
    for (int32_t i = 0; i < valueCount; ++i) {
        // Spreads the items from 0 to 1 with both ends included. Five items between -12 and 12
        // give -12, -6, 0, 6 and 12. A single item sits in the middle, which also avoids dividing
        // by zero.
        const double position = valueCount == 1 ? 0.5 : double(i) / double(valueCount - 1);
        if (p) {
            if (formatStyle == -1)
                strListAdd(list, p->formatValue(i, 0, -1, 0));
            else
                strListAdd(list, p->bridge ? p->bridge->formatNormValue(0, formatStyle, position) : CString());
            continue;
        }
        // The format was checked at init to take exactly one real.
        strListAdd(list, strFormatReal(format, minValue + (maxValue - minValue) * position, 128));
    }
}

// Lists the texts from lower to upper, both included. Index mode takes the bounds from attributes
// and formats elements; otherwise the bounds are the parameter's own range and each i is a plain
// value.
void CValueListAudio::fillEnumValues(CStringList& list)
{
    CUIParam* p = paramOf(kUIParamValue);
    if (!p)
        return;
    const bool indexMode = getAttrBool("is-enum-index-mode");
    int32_t lower = 0;
    int32_t upper = 0;
    if (indexMode) {
        lower = getAttrInt("enum-min-index");
        upper = getAttrInt("enum-max-index");
    } else {
        lower = roundHalfAwayToInt32(p->getMinValue(0));
        upper = roundHalfAwayToInt32(p->getMaxValue(0));
    }
    // An upper bound of exactly 8388608 lists nothing. Nor does a range of one value, such as 3 to
    // 3.
    if (upper == 8388608 || upper <= lower)
        return;
    bool numbering = false;
    for (int32_t i = lower; i <= upper; ++i) {
        if (indexMode) {
            strListAdd(list, p->formatValue(i, 0, -1, 0));
            continue;
        }
        CString text;
        if (numbering) {
            // Leaves out the item for 0 when addEmptyValue is set, so a range of 0 to 3 lists 1, 2
            // and 3.
            if (addEmptyValue && i == 0)
                continue;
            text = strConstructFromInt(i);
            if (!separator.isEmpty() && addEmptyValue)
                text = text + separator + strConstructFromInt(i);
        } else {
            text = p->bridge ? p->bridge->formatPlainValue(0, 0, double(i)) : CString();
            // If the very first text is "Reserve", the whole range is listed as numbers instead.
            // Stepping i back makes the loop start again at lower, and numbering keeps this branch
            // from being reached twice. A range of 0 to 2 then gives "0", "1" and "2".
            if (i == lower && text == "Reserve") {
                numbering = true;
                --i;
                continue;
            }
        }
        // Ends the list at the first "Reserve" rather than skipping it: "A", "B", "Reserve", "C"
        // lists only "A" and "B". A leading "Reserve" never gets here, as it switches to numbering
        // above.
        if (isHideReserve && text == "Reserve")
            return;
        strListAdd(list, text);
    }
}

} // namespace dax
