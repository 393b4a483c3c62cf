/*
 * Turns the texts of a value list into items with index values, and lets a control refer to either
 * kind of list through one attribute. A change in the value list arrives at onValuesChanged, which
 * empties the states and raises the list event; the next getItems splits rawValues afresh.
 * bindListTarget puts a wrapper in front of a value list, so the control deals with a
 * CDynListObject in both cases.
 */
#include "UI/Lists/DynListValueList.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"

namespace dax {

void CDynListValueList::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "values-changed", DAX_EVENT_THUNK(CDynListValueList, onValuesChanged));
}

ErrorChain* CDynListValueList::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    valueList.init(this, emptyString, "values-changed", nullptr, "value-list");
    valueList.required = true;
    valueList.listen("values-changed", "values-changed");
    return nullptr;
}

ErrorChain* CDynListValueList::onValuesChanged()
{
    if (ErrorChain* e = notifyListUpdated())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CDynListValueList::getItems(int32_t list, CStringList& items)
{
    CValueList* source = valueList.resolve();
    if (!source)
        return;
    DynListItemMap& states = getListStates(list);
    // rawValues still holds the part after the separator, which a rebuild cuts from values.
    const CStringList& raw = source->rawValues;
    for (int32_t i = 0; i < raw.count(); ++i) {
        // With "|" as separator, "A|B|4" splits at the last one into title "A|B" and index 4;
        // "A|x" at position 2 gives title "A" and index 2, since x is no number.
        const int32_t at = strFindLast(raw[i], source->separator);
        int32_t index = i;
        if (at < 0) {
            strListAdd(items, raw[i]);
        } else {
            CString tail;
            strAppendSubstring(tail, raw[i], at + source->separator.length(), -1);
            bool ok = false;
            const int32_t parsed = strToInt(tail, i, &ok);
            if (ok)
                index = parsed;
            CString head;
            strAppendSubstring(head, raw[i], 0, at);
            strListAdd(items, head);
        }
        getItemState(states, i).index = index;
    }
}

ErrorChain* bindListTarget(CObject* owner, CTarget<CDynListObject>& target, const CString& attrName,
                           const CString& eventName, bool isRequired)
{
    const CString text = owner->getAttrString(attrName.c_str());
    CObject* named = text.isEmpty() ? nullptr : owner->findObject(text);
    // An empty attribute or an unknown name leaves named null, the cast gives null, and the else
    // branch lets the target read the attribute itself.
    if (auto* valueList = dynamic_cast<CValueList*>(named)) {
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "value-list").setFromText(valueList->getFullName());
        CDynListObject* wrapper = nullptr;
        const CString tag = owner->getAttrString("dynlist-value-list-tag");
        if (ErrorChain* e = owner->createChild(wrapper, tag, "dynlist-value-list", true, &attrs, nullptr))
            return DAX_PASS_ERROR_OBJ(e, owner->getFullName());
        target.init(owner, wrapper->getFullName(), eventName, nullptr, emptyString);
    } else {
        target.init(owner, emptyString, eventName, nullptr, attrName);
    }
    target.required = isRequired;
    // An optional reference gets its listener even when unresolved; a required one that fails to
    // resolve skips it and ends in the error.
    if (target.resolve() || !isRequired) {
        if (!eventName.isEmpty())
            target.listen("dynamic-list-updated", eventName);
        return nullptr;
    }
    return DAX_NEW_ERROR("@daxstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value "
                         "list '%2' (in '%3').",
                         attrName, text, owner->getFullName());
}

} // namespace dax
