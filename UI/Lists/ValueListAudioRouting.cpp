// The routing labels of CValueListAudio (mode "audio-routing-labels"): which
// inputs feed each internal channel, mid/side pairs, side-chain sources, the
// channel numbers of the active group, and the groups in use.
#include "UI/Lists/ValueListAudio.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "UI/Lists/DynList.h"
#include "UI/Params/UIParam.h"

namespace dax {

namespace {

using IntArrayMap = CIntKeyMap<CInlineArray<int32_t>>;

// Parameter values are reals, while channels, pairs and groups serve as integer map keys, so they
// are rounded first.
int32_t elementValue(CUIParam* p, int32_t element)
{
    return roundHalfAwayToInt32(p->getValue(element, -1).values[0]);
}

// Takes a zero-based channel and shows it one-based: 0 gives "1".
CString channelChar(int32_t channel)
{
    CString text;
    strAppendCodePoint(text, char32_t(U'1' + channel));
    return text;
}

// The working structures of one composition.
struct RoutingTables {
    CIntSet mutedChannels;
    CStringList inputNames;
    // Zero-based channel to its zero-based inputs, in ascending order because the inputs are
    // visited in that order.
    IntArrayMap channelInputs;
    // Zero-based pair to its channels in ascending order. The first becomes mid and the second
    // side.
    IntArrayMap msPairs;
    // Channel to pair number, with 1000 added for the side channel. In pair 2 the mid channel
    // holds 2 and the side channel 1002, so pair numbers must stay below 1000.
    CIntKeyMap<int32_t> pairRoles;
    CIntKeyMap<int32_t> sideChainSources;
    // Group to the number of its labelled channels. The number is only counted up in
    // ActiveGroupsWithChannels; ActiveGroups uses the keys alone.
    CIntKeyMap<int32_t> groupsSeen;

    bool hasInputs(int32_t channel) const
    {
        auto* node = channelInputs.find(channel);
        return node && node->value.count > 0;
    }

    // The names of the inputs feeding the channel, joined by "+".
    CString namesOf(int32_t channel) const
    {
        CString text;
        auto* node = channelInputs.find(channel);
        if (!node)
            return text;
        for (int32_t k = 0; k < node->value.count; ++k) {
            if (k > 0)
                text += "+";
            const int32_t input = node->value[k];
            text += input < inputNames.count() ? inputNames[input] : CString("?");
        }
        return text;
    }

    // The channel's label; joined: it has more than one input of its own.
    CString labelOf(int32_t channel, bool& joined) const
    {
        // Stays false for mid/side labels, which bring their own parentheses, so Full mode does
        // not add a second pair.
        joined = false;
        if (auto* role = pairRoles.find(channel)) {
            const int32_t r = role->value;
            const int32_t pair = r < 1000 ? r : r - 1000;
            // The lookup needs no null check because roles are made only from pairs in msPairs
            // with exactly two members. With "L" on the mid and "R" on the side channel, the
            // labels are "m(L & R)" and "s(L & R)".
            const CInlineArray<int32_t>& members = msPairs.find(pair)->value;
            CString text(r < 1000 ? "m(" : "s(");
            text += namesOf(members[0]);
            text += " & ";
            text += namesOf(members[1]);
            text += ")";
            return text;
        }
        auto* node = channelInputs.find(channel);
        if (!node || node->value.count == 0)
            return CString();
        joined = node->value.count > 1;
        return namesOf(channel);
    }
};

} // namespace

// Works in three stages: it fills the tables from the ui-params, walks the channels of the
// grouping parameter, and, in the two group modes, lists the groups collected on the way. The
// table order matters, since the pair and side-chain steps look up channelInputs.
ErrorChain* CValueListAudio::composeRoutingLabels(CStringList& list)
{
    CUIParam* grouping = paramOf(kUIParamGrouping);
    CUIParam* inRouting = paramOf(kUIParamInRouting);
    if (!grouping || !inRouting)
        return nullptr;
    RoutingTables t;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    // Without a client there are no input names, and the routing loop below then assigns no inputs
    // either.
    const int32_t inputCount = client ? int32_t(client->inputChannelCount) : 0;

    if (CUIParam* mute = usableParam(kUIParamChannelMute)) {
        const int32_t n = mute->getElementCount(-1);
        for (int32_t c = 0; c < n; ++c)
            if (mute->getValue(c, -1).values[0] >= 0.5)
                t.mutedChannels.findOrInsert(c);
    }
    for (int32_t i = 0; i < inputCount; ++i) {
        const CString name = kindText(kUIParamInChannelNames, i);
        strListAdd(t.inputNames, name.isEmpty() ? CString("?") : name);
    }
    const int32_t routedInputs = inRouting->getElementCount(-1);
    for (int32_t i = 0; i < routedInputs && i < t.inputNames.count(); ++i) {
        const int32_t z = elementValue(inRouting, i);
        // Routing values are one-based and 0 or less means not routed. Input 3 with value 2 is
        // added to channel 1.
        if (z > 0)
            t.channelInputs.findOrInsert(z - 1)->value.append(i);
    }
    if (CUIParam* pairs = usableParam(kUIParamMsPairs)) {
        const int32_t n = pairs->getElementCount(-1);
        for (int32_t c = 0; c < n; ++c) {
            const int32_t z = elementValue(pairs, c);
            // A channel without inputs does not join a pair, so a pair with one such channel falls
            // short of two members.
            if (z > 0 && t.channelInputs.find(c))
                t.msPairs.findOrInsert(z - 1)->value.append(c);
        }
    }
    // Pairs with one member, or with more than two, get no roles. Their channels are labelled by
    // their own inputs.
    for (auto* node = t.msPairs.first(); node; node = IntArrayMap::next(node))
        if (node->value.count == 2) {
            t.pairRoles.findOrInsert(node->value[0])->value = node->key;
            t.pairRoles.findOrInsert(node->value[1])->value = node->key + 1000;
        }
    if (CUIParam* sideChain = usableParam(kUIParamSidechain)) {
        const int32_t n = sideChain->getElementCount(-1);
        for (int32_t c = 0; c < n; ++c) {
            const int32_t s = elementValue(sideChain, c);
            // The source is a zero-based channel, unlike the one-based routing and pair values.
            // Negative values and a channel naming itself mean no side chain.
            if (s >= 0 && s != c && t.channelInputs.find(c))
                t.sideChainSources.findOrInsert(c)->value = s;
        }
    }

    const RoutingLabelMode m = routingLabelMode;
    const bool groupModes = m == RoutingLabelMode::ActiveGroups || m == RoutingLabelMode::ActiveGroupsWithChannels;
    const int32_t channelCount = grouping->getElementCount(-1);
    for (int32_t c = 0; c < channelCount; ++c) {
        const int32_t g = elementValue(grouping, c);
        const bool muted = t.mutedChannels.find(c) != nullptr;
        const bool inShownGroup = g == activeGroup || isShowAllGroups;
        // Writes one item for every channel, so the item position is the channel number. It must
        // come before the muted check, which would drop items; muted, hidden or unfed channels get
        // -1.
        if (m == RoutingLabelMode::ActiveGroupPerChannel) {
            const int32_t v = !muted && inShownGroup && t.hasInputs(c) ? g : -1;
            strListAdd(list, strConstructFromInt(v));
            continue;
        }
        if (muted)
            continue;
        // Recorded before the label is known, so ActiveGroups also lists groups whose unmuted
        // channels have no inputs. The active group does not filter anything in these modes.
        if (groupModes)
            t.groupsSeen.findOrInsert(g);
        else if (!inShownGroup)
            continue;
        bool joined = false;
        CString label = t.labelOf(c, joined);
        if (m == RoutingLabelMode::ActiveChannelNames || m == RoutingLabelMode::ActiveInChannelLabels) {
            // These two modes replace the mid/side or joined label with the name of the channel's
            // first input alone. ActiveInChannelLabels adds the channel, as in "L;1".
            if (auto* node = t.channelInputs.find(c)) {
                label = CString();
                for (int32_t k = 0; k < node->value.count; ++k) {
                    const int32_t input = node->value[k];
                    if (input >= t.inputNames.count())
                        continue;
                    CString item = t.inputNames[input];
                    if (m == RoutingLabelMode::ActiveInChannelLabels)
                        item = item + ";" + channelChar(c);
                    strListAdd(list, item);
                    break;
                }
                continue;
            }
        }
        if (label.isEmpty())
            continue;
        switch (m) {
        case RoutingLabelMode::ActiveGroupsWithChannels:
            t.groupsSeen.findOrInsert(g)->value += 1;
            break;
        case RoutingLabelMode::ActiveChannels:
            strListAdd(list, channelChar(c));
            break;
        case RoutingLabelMode::Full: {
            // Inputs "L" and "R" on channel 0 with a side chain from a channel fed by "SC" give
            // "(L+R)/SC[SUP]1[/SUP]". A source without inputs adds nothing.
            CString text = joined ? "(" + label + ")" : label;
            if (auto* source = t.sideChainSources.find(c))
                if (t.hasInputs(source->value))
                    text = text + "/" + t.namesOf(source->value);
            text = text + "[SUP]" + channelChar(c) + "[/SUP]";
            strListAdd(list, text);
            break;
        }
        default:
            break;
        }
    }
    // The other modes have already written their items channel by channel.
    if (!groupModes)
        return nullptr;

    // The group list.
    if (getAttrBool("routing-label-disable-current") && !groupSelector.resolve())
        if (ErrorChain* e = bindGroupSelector())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    CStringList colorNames;
    CUIParam* groupColor = usableParam(kUIParamGroupColor);
    if (groupColor) {
        CDynListObject* swatch = nullptr;
        if (ErrorChain* e = findObjectByAttr(swatch, "group-color-swatch", true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // Changes the swatch object itself, so isShortText stays false after the labels are
        // composed.
        swatch->isShortText = false;
        swatch->getListStates(0).clear();
        swatch->getItems(0, colorNames);
    }
    for (auto* node = t.groupsSeen.first(); node; node = CIntKeyMap<int32_t>::next(node)) {
        const int32_t g = node->key;
        // Drops groups in which no unmuted channel produced a label.
        if (m == RoutingLabelMode::ActiveGroupsWithChannels && node->value <= 0)
            continue;
        CString text = kindText(kUIParamGroupNames, g);
        if (text.isEmpty())
            text = "?";
        if (groupColor && colorNames.count() > 0) {
            // A colour index without a colour name adds no prefix.
            const int32_t colorIndex = roundHalfAwayToInt32(groupColor->getValue(0, g).values[0]);
            if (colorIndex >= 0 && colorIndex < colorNames.count())
                text = colorNames[colorIndex] + " " + text;
        }
        // The number after the semicolon is the one-based group, so group 0 named "A" becomes
        // "A;1", or "Red A;1" with a colour name "Red".
        text = text + ";" + strConstructFromInt(g + 1);
        // Has an effect only once a selector is bound. Until then activeGroup is -1 in these modes
        // and matches no group numbered from 0.
        if (g == activeGroup)
            text = markItemTextNA(text, false);
        strListAdd(list, text);
    }
    return nullptr;
}

} // namespace dax
