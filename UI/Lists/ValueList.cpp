/*
 * Builds the item texts and tells listeners when they change. initChilds, a new capacity and the
 * update event all lead to rebuildValues, which gathers manual and computed items, limits them,
 * cuts them at the separator and compares the result with the stored lists. setValues bypasses all
 * of that, and its lists last until a rebuild yields something different.
 */
#include "UI/Lists/ValueList.h"

#include "Core/Text/StringUtils.h"

namespace dax {

namespace {

void copyList(const CStringList& from, CStringList& to)
{
    strListCopy(to, from);
}

} // namespace

void CValueList::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "max-capacity", DAX_ATTR_THUNK(CValueList, attrMaxCapacity));
    classInfoSetEvent(info, "update-values", DAX_EVENT_THUNK(CValueList, onUpdateValues));
}

ErrorChain* CValueList::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    addEmptyValue = getAttrBool("add-empty-value");
    isAddManualItems = getAttrBool("is-add-manual-items");
    separator = getAttrString("separator-char");
    return nullptr;
}

ErrorChain* CValueList::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // An empty first build equals the initial lists and raises no "values-changed", but
    // "value-list-ready" still follows.
    if (ErrorChain* e = rebuildValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = notifyListeners("value-list-ready", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CValueList::attrMaxCapacity(CAttrValue& value)
{
    const int32_t capacity = value.getInt();
    if (capacity == maxCapacity)
        return nullptr;
    maxCapacity = capacity;
    // Before the first build the children are not there yet: initChilds
    // builds the list.
    if (state < ObjectState::kChildrenInitialised)
        return nullptr;
    if (ErrorChain* e = rebuildValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CValueList::onUpdateValues()
{
    if (ErrorChain* e = rebuildValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CValueList::fillValues(CStringList& list)
{
    // With isAddManualItems set, rebuildValues has already collected these paragraphs, and doing
    // it again would list them twice.
    if (!isAddManualItems)
        collectParagraphTexts(*this, list);
    return nullptr;
}

// Texts and breaks gather in pending until a paragraph or the end closes the item: "A", a break,
// "B" and then a paragraph with content "C" give the single item "A[BR]BC". The paragraph's
// children follow as items of their own, since each call has its own pending. Other tags are
// skipped with their subtree.
void CValueList::collectParagraphTexts(CObject& node, CStringList& list)
{
    CString pending;
    for (int32_t k = 0; k < node.children.count; ++k) {
        CObject* child = node.children[k];
        if (child->tag == "content") {
            pending += child->getAttrString("value");
        } else if (child->tag == "ui:textview-br") {
            pending += "[BR]";
        } else if (child->tag == "ui:textview-p") {
            const CString& own = child->getAttrString("content");
            if (!own.isEmpty())
                pending += own;
            if (!pending.isEmpty()) {
                strListAdd(list, pending);
                pending = CString();
            }
            collectParagraphTexts(*child, list);
        }
    }
    if (!pending.isEmpty())
        strListAdd(list, pending);
}

ErrorChain* CValueList::rebuildValues()
{
    CStringList list;
    if (addEmptyValue)
        strListAddCStr(list, "---");
    if (isAddManualItems)
        collectParagraphTexts(*this, list);
    const int32_t manual = list.count();
    if (ErrorChain* e = fillValues(list))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A subclass that empties the list (one not ready to list anything)
    // takes the manual items with it.
    manualCount = manual < list.count() ? manual : list.count();
    CStringList raw;
    // Only items added by fillValues count against maxCapacity, and zero or less means no limit.
    // With capacity 4, the "---" item and 2 manual items, limit is 7.
    const int32_t limit = maxCapacity > 0 ? maxCapacity + manual : list.count();
    for (int32_t i = 0; i < list.count() && i < limit; ++i)
        strListAdd(raw, list[i]);
    CStringList cut;
    for (int32_t i = 0; i < raw.count(); ++i) {
        const int32_t at = separator.isEmpty() ? -1 : strFindLast(raw[i], separator);
        if (at < 0) {
            strListAdd(cut, raw[i]);
            continue;
        }
        CString head;
        strAppendSubstring(head, raw[i], 0, at);
        strListAdd(cut, head);
    }
    // Both lists are compared because a change from "Low|3" to "Low|4" leaves values the same
    // while the number it carries differs.
    if (strListEquals(cut, values) && strListEquals(raw, rawValues))
        return nullptr;
    copyList(cut, values);
    copyList(raw, rawValues);
    if (ErrorChain* e = notifyListeners("values-changed", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Raises the event even for an identical list and leaves manualCount as it was.
ErrorChain* CValueList::setValues(const CStringList& list)
{
    copyList(list, values);
    copyList(list, rawValues);
    if (ErrorChain* e = notifyListeners("values-changed", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
