/*
 * Works out which parameter group is active and tells listeners when it changes. Client events,
 * list changes and ui-param updates all end in updateGroup, which asks getActiveGroup for the
 * current index and compares it with lastGroup. The index comes from the bound ui-param or from
 * storedGroup and is then checked against the list. The list and the parameter are read afresh on
 * each query; lastGroup only remembers what was last announced.
 */
#include "UI/Params/ParamGroupSelector.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Params/UIParam.h"

namespace dax {

void CParamGroupSelector::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "group-index", DAX_ATTR_THUNK(CParamGroupSelector, attrGroupIndex));
    classInfoSetEvent(info, "update-group-count", DAX_EVENT_THUNK(CParamGroupSelector, onUpdateGroupCount));
}

ErrorChain* CParamGroupSelector::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isDisabledWhenAbsent = false;
    groupParamId = registerUIParam(".ui-param-group", true);
    // Both start at -1. With neither an active ui-param nor a stored group, getActiveGroup returns
    // -1, which equals lastGroup, so updateGroup stays silent until a group is known.
    lastGroup = storedGroup = -1;
    interfaceClient.init(this, emptyString, emptyString, nullptr, "interface-client");
    interfaceClient.required = true;
    interfaceClient.listen("update-group-count", "update-group-count");
    activeGroupsList.init(this, emptyString, "update-group-count", nullptr, "active-groups-list");
    activeGroupsList.listen("values-changed", "update-group-count");
    return nullptr;
}

ErrorChain* CParamGroupSelector::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    activeGroupsList.resolve();
    if (ErrorChain* e = notifyListeners("group-selector-ready", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

CUIParam* CParamGroupSelector::groupUIParam()
{
    if (!isRegistered || !isActive)
        return nullptr;
    return getRegisteredUIParam(groupParamId);
}

// "Drums;3" gives 2 and "a;b;2" gives 1. "Drums;" and "Drums;0" both give -1, which callers skip
// as naming no group.
int32_t CParamGroupSelector::parseItemGroup(const CString& text)
{
    const int32_t at = strFindLastChar(text, U';');
    if (at < 0)
        return -1;
    CString tail;
    strAppendSubstring(tail, text, at + 1, -1);
    return strToInt(tail, 0) - 1;
}

CString CParamGroupSelector::getItemTitle(const CString& text)
{
    const int32_t at = strFindLastChar(text, U';');
    if (at < 0)
        return text;
    CString head;
    strAppendSubstring(head, text, 0, at);
    return head;
}

// A negative stored group returns before the list is consulted. Otherwise a group the list doesn't
// name falls back to the first one it does: with items "A;2" and "B;4" (groups 1 and 3), 3 stays 3
// and 2 becomes 1. A list whose items name no group at all gives 0.
int32_t CParamGroupSelector::getActiveGroup()
{
    int32_t g = 0;
    if (CUIParam* p = groupUIParam()) {
        g = roundHalfAwayToInt32(p->getValue(0, -1).values[0]);
    } else {
        g = storedGroup;
        if (g < 0)
            return g;
    }
    CValueList* list = activeGroupsList.resolve();
    if (!list || list->values.count() == 0)
        return g;
    int32_t firstListed = -1;
    for (int32_t i = 0; i < list->values.count(); ++i) {
        const int32_t item = parseItemGroup(list->values[i]);
        if (item < 0)
            continue;
        if (item == g)
            return g;
        if (firstListed < 0)
            firstListed = item;
    }
    return firstListed >= 0 ? firstListed : 0;
}

// With an active ui-param the index goes to the parameter and storedGroup is left alone; the
// announcement then comes through onUIParamUpdate. The stored index is kept as given, since
// getActiveGroup limits it on reading.
ErrorChain* CParamGroupSelector::setActiveGroup(int32_t group)
{
    if (CUIParam* p = groupUIParam()) {
        UIParamValue v;
        v.values[0] = double(group);
        p->setValue(0, -1, v);
        return nullptr;
    }
    storedGroup = group;
    if (ErrorChain* e = updateGroup())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CParamGroupSelector::updateGroup()
{
    const int32_t active = getActiveGroup();
    if (active == lastGroup)
        return nullptr;
    // Set before the event goes out, so a listener that leads back here finds no difference and
    // the change isn't announced twice.
    lastGroup = active;
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "index").setInt(active);
    if (ErrorChain* e = notifyListenersWithArgs("group-change", args, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CParamGroupSelector::getListedGroups(CInlineArray<int32_t>& groups)
{
    groups.count = 0;
    CValueList* list = activeGroupsList.resolve();
    if (!list)
        return;
    for (int32_t i = 0; i < list->values.count(); ++i) {
        const int32_t g = parseItemGroup(list->values[i]);
        if (g < 0)
            continue;
        bool listed = false;
        // Items "A;1", "B;2" and "C;1" give the groups 0 and 1.
        for (int32_t k = 0; k < groups.count && !listed; ++k)
            listed = groups[k] == g;
        if (!listed)
            groups.append(g);
    }
}

ErrorChain* CParamGroupSelector::attrGroupIndex(CAttrValue& value)
{
    if (ErrorChain* e = setActiveGroup(value.getInt()))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CParamGroupSelector::onUpdateGroupCount()
{
    if (ErrorChain* e = updateGroup())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CParamGroupSelector::onUIParamUpdate(const UIParamUpdate&)
{
    if (ErrorChain* e = updateGroup())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
