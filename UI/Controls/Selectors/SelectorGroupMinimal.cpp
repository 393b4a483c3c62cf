/*
 * Keeps a drop-down button, its pop-up and a hint in step with the edited channel group. Both
 * directions meet in selectGroup: onUpdate brings the active group from the group selector, and
 * onPopupResult brings a pick or an internal result from the value selector. shownGroup and
 * shownItem record what was last sent, which ends the loop between the two objects. The hint takes
 * a separate path, from the channel list through onUpdateHint. initChilds must bind the targets
 * before it runs both updates, since these resolve them.
 */
#include "UI/Controls/Selectors/SelectorGroupMinimal.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Lists/ControlArray.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Window/WindowSharedData.h"

namespace dax {

ErrorChain* CSelectorGroupMinimal::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Kept aside because onUpdateHint overwrites the "hint" attribute; read again later, it would
    // no longer contain the "%s" markers.
    hintTemplate = getAttrString("hint");
    channelList.init(this, emptyString, emptyString, nullptr, "audio-channel-list");
    channelList.required = true;
    channelList.listen("values-changed", "update-hint");
    groupList.init(this, emptyString, emptyString, nullptr, "audio-group-list");
    groupList.required = true;
    groupList.listen("values-changed", "update");
    groupSelector.init(this, emptyString, emptyString, nullptr, "group-selector");
    groupSelector.required = true;
    groupSelector.listen("group-change", "update");
    if (ErrorChain* e = onUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = onUpdateHint())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorGroupMinimal::selectGroup(int32_t group, bool isUserChoice)
{
    CControlArray* valueSelector = nullptr;
    if (ErrorChain* e = findObjectByAttr(valueSelector, "value-selector", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CValueList* groups = groupList.getChecked();
    if (!groups)
        return nullptr;
    // A group that no item carries falls back to the first item.
    int32_t item = 0;
    for (int32_t i = 0; i < groups->rawValues.count(); ++i)
        if (CParamGroupSelector::parseItemGroup(groups->rawValues[i]) == group) {
            item = i;
            break;
        }
    // Both fields are set before the event runs, so an internal result that comes back during it
    // finds no difference and sends nothing more.
    if (item != shownItem || group != shownGroup) {
        shownGroup = group;
        shownItem = item;
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "index").setInt(item);
        // Built in the form parseItemGroup reads, with the group after ';': group 3 gives ";3".
        attrMapFindOrInsertCStr(args, "object-value-string").setText(";" + strConstructFromInt(group));
        attrMapFindOrInsertCStr(args, "is-internal").setInt(1);
        if (ErrorChain* e = valueSelector->runEventWithArgs("popup-result", args))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // An internal result stops here; going on would set the group selector from its own report.
    if (!isUserChoice)
        return nullptr;
    CParamGroupSelector* selector = groupSelector.getChecked();
    if (!selector)
        return nullptr;
    if (ErrorChain* e = selector->setActiveGroup(group))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorGroupMinimal::onPopupResult(CAttrMap& args)
{
    if (ErrorChain* e = CView::onPopupResult(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAttrValue* valueText = attrMapFind(args, "object-value-string");
    const int32_t group = CParamGroupSelector::parseItemGroup(valueText ? valueText->getText() : CString());
    // A result that names no group (no ';') is no choice: it would make
    // group -1 the edited one.
    if (group < 0) {
        writeObjectLogLine(getFullName(), "Popup result names no channel group: ignored");
        return nullptr;
    }
    CAttrValue* internal = attrMapFind(args, "is-internal");
    const bool isUserChoice = !(internal && internal->getBool());
    if (ErrorChain* e = selectGroup(group, isUserChoice))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorGroupMinimal::onUpdate()
{
    CParamGroupSelector* selector = groupSelector.getChecked();
    if (!selector)
        return nullptr;
    if (ErrorChain* e = selectGroup(selector->getActiveGroup(), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorGroupMinimal::onUpdateHint()
{
    CValueList* channels = channelList.resolve();
    if (!channels)
        return nullptr;
    CString labels;
    strListJoin(labels, channels->values, ", ");
    // The labels number their channels in superscript for the text views;
    // the status line that shows a hint is a caption, which draws no styles.
    CString joined = textWithoutStyleTags(labels);
    // Covers a list without channels as well as labels that consist of nothing but style tags.
    if (joined.isEmpty())
        joined = "N/A";
    CString hint;
    const CString marker("%s");
    int32_t from = 0;
    // Copies the text before each marker, then the labels: "Channels: %s" with "L, R" gives
    // "Channels: L, R". A template without a marker passes through unchanged.
    for (int32_t at; (at = strFind(hintTemplate, marker, from)) >= 0; from = at + marker.length()) {
        strAppendSubstring(hint, hintTemplate, from, at - from);
        hint += joined;
    }
    strAppendSubstring(hint, hintTemplate, from, -1);
    // Channel labels are the user's texts: they show as typed.
    if (ErrorChain* e = setAttributeVerbatim("hint", hint, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (windowSharedData)
        if (ErrorChain* e = windowSharedData->setHintView())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
