/*
 * Grows or shrinks a row of children made from one tag and pushes values and titles into them.
 * init reads the settings, initChilds sets the first count, and afterwards parameter changes, list
 * events and disabled changes lead to setObjectCount or updateObjectValues. Data goes out through
 * getObjectValue, from parameter value to item position, and then to text; picks come back through
 * onPopupResult, which writes the parameter. Setting an attribute on a child can run handlers that
 * re-enter the array, so the value refresh checks its place again after doing so.
 */
#include "UI/Lists/ControlArray.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Lists/DynListValueList.h"
#include "UI/Params/UIParam.h"

#include <cmath>

namespace dax {

namespace {

// The tolerance scales with the operands, so it absorbs rounding in the last bits and nothing
// more. Two zeros compare equal because the test is <= and not <.
bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

} // namespace

void CControlArray::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetAttr(info, "element", DAX_ATTR_THUNK(CControlArray, attrElement));
    classInfoSetAttr(info, "selected-object", DAX_ATTR_THUNK(CControlArray, attrSelectedObject));
    // initChilds and bindValueList pass these two event names as text when they attach to the
    // lists. Rename them in both places, or list changes no longer arrive.
    classInfoSetEvent(info, "object-title-list-update", DAX_EVENT_THUNK(CControlArray, onObjectTitleListUpdate));
    classInfoSetEvent(info, "object-value-list-update", DAX_EVENT_THUNK(CControlArray, onObjectValueListUpdate));
    classInfoSetEventWithArgs(info, "set-object-value-by-string",
                              DAX_EVENT_ARGS_THUNK(CControlArray, onSetObjectValueByString));
    classInfoSetEventWithArgs(info, "toggle-default-value", DAX_EVENT_ARGS_THUNK(CControlArray, onToggleDefaultValue));
}

ErrorChain* CControlArray::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    interfaceClient.init(this, emptyString, emptyString, nullptr, "interface-client");
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        changeSet.init(client);
    // These settings are read once here; a later change of the attributes does not reach the
    // fields. growTo depends on objectTag and unknownValueChar, so init must run before any child
    // is made.
    isAttrMode = getAttrBool("is-attr-mode");
    isCallPopupResult = getAttrBool("is-call-popup-result");
    isDisableValuesUpdate = getAttrBool("is-disable-values-update");
    isIgnoreInactiveValues = getAttrBool("is-ignore-inactive-values");
    isUniqueValuesOnly = getAttrBool("is-unique-values-only");
    unknownValueChar = getAttrString("unknown-value-char");
    valueSeparatorChar = getAttrString("value-separator-char");
    objectTag = getAttrString("object-tag");
    if (objectTag.isEmpty())
        return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CControlArray_init_NoTag Object tag not defined."),
                                  getFullName());
    return nullptr;
}

ErrorChain* CControlArray::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    titleList.init(this, emptyString, emptyString, nullptr, "object-title-list");
    titleList.listen("values-changed", "object-title-list-update");
    ErrorChain* e = nullptr;
    // A title list decides the count, even over a count parameter. Without one, the parameter sets
    // the count through onUIParamChange, and the fixed "object-count" is used just when neither
    // exists; -1 there means no count was given.
    if (CValueList* titles = titleList.resolve()) {
        e = setObjectCount(titles->values.count());
    } else if (!countParam) {
        const int32_t n = getAttrInt("object-count");
        if (n != -1)
            e = setObjectCount(n);
    }
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Raised last, so listeners find the initial children already in place.
    if (ErrorChain* ready = notifyListeners("control-array-ready", false))
        return DAX_PASS_ERROR_OBJ(ready, getFullName());
    return nullptr;
}

// Walks up through the parents because a disabled ancestor must blank the value titles too, even
// while the array's own flag is off.
bool CControlArray::isDisabledInTree() const
{
    for (const CViewBasePlacement* v = this; v; v = v->getParentView())
        if (v->isDisabled)
            return true;
    return false;
}

CViewBaseState* CControlArray::stateViewOf(CView* child)
{
    const CString& path = child->getAttrString("object-state-path");
    if (!path.isEmpty())
        if (auto* view = dynamic_cast<CViewBaseState*>(child->findObject(path)))
            return view;
    return child;
}

CString CControlArray::valueTitle(const CStringList& items, int32_t v) const
{
    // Covers both -1 (no item) and a position past the end of a list that has become shorter.
    if (v < 0 || v >= items.count())
        return unknownValueChar;
    return items[v];
}

ErrorChain* CControlArray::setObjectCount(int32_t count)
{
    if (count < 0)
        count = 0;
    const int32_t current = objects.count;
    // An unchanged count does no work at all, so renamed titles are not picked up here;
    // onObjectTitleListUpdate writes those itself.
    if (count == current)
        return nullptr;
    ErrorChain* e = count > current ? growTo(count) : shrinkTo(count);
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The number of children has changed, so the layout area has to be computed again.
    if (area)
        area->queueRecomputeOfThis();
    return nullptr;
}

ErrorChain* CControlArray::growTo(int32_t count)
{
    // The loop works on its own copy of the titles, so a change to the title list while children
    // are being created cannot move the bounds under it.
    CStringList titles;
    if (CValueList* list = titleList.resolve())
        strListCopy(titles, list->values);
    // Must come before the values are read: getObjectValue translates through the value list when
    // it is bound and returns the bare offset when it is not.
    if (ErrorChain* e = bindValueList())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CStringList valueTitles;
    CDynListObject* values = valueList.resolve();
    if (values)
        values->fetchItems(0, true, valueTitles);
    const bool disabled = isDisabledInTree();
    // Starts at the present count, so existing children are kept and new ones continue the
    // numbering: going from 2 to 4 makes object2 and object3. If one creation fails, the children
    // made before it stay.
    for (int32_t i = objects.count; i < count; ++i) {
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "object-index").setInt(i);
        attrMapFindOrInsertCStr(attrs, "object-index-incr").setInt(i + 1);
        attrMapFindOrInsertCStr(attrs, "object-title").setText(i < titles.count() ? titles[i] : unknownValueChar);
        const int32_t v = getObjectValue(i);
        attrMapFindOrInsertCStr(attrs, "object-value").setInt(v);
        bool missing = true;
        CString valueText;
        if (!disabled) {
            valueText = valueTitle(valueTitles, v);
            missing = v < 0 || v >= valueTitles.count();
        }
        attrMapFindOrInsertCStr(attrs, "object-value-title").setText(valueText);
        // Hands the child the list's full name, so that it can refer to the same list; without a
        // bound list the attribute is left out.
        if (values)
            attrMapFindOrInsertCStr(attrs, "object-value-list").setText(values->getFullName());
        CView* child = nullptr;
        if (ErrorChain* e = createChild(child, objectTag, "object" + strConstructFromInt(i), true, &attrs, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        objects.append(child);
        if (missing)
            if (ErrorChain* e = stateViewOf(child)->setStates("error", true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CControlArray::shrinkTo(int32_t count)
{
    // The whole surplus is hidden before anything is released, so an error here returns with the
    // array still at its old length.
    for (int32_t i = count; i < objects.count; ++i)
        if (ErrorChain* e = objects[i]->setAttrInt("is-hidden", 1, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Removes from the end, which keeps the index of each remaining child equal to its
    // "object-index" and the number in its name.
    while (objects.count > count) {
        objects[objects.count - 1]->releaseViaBridge();
        objects.removeAt(objects.count - 1);
    }
    return nullptr;
}

// Returns the position in the value list, not the parameter's value. With a minimum of 1, a value
// of 3 becomes offset 2, and findItemByIndex then turns that into the position of the item with
// index 2. In attribute mode all children show the array's single "object-value".
int32_t CControlArray::getObjectValue(int32_t index)
{
    if (isAttrMode)
        return getAttrInt("object-value");
    if (!valuesParam)
        return -1;
    const int32_t v = roundHalfAwayToInt32(valuesParam->getValue(index, -1).values[0]) -
        roundHalfAwayToInt32(valuesParam->getMinValue(0));
    if (CDynListObject* values = valueList.resolve())
        return values->findItemByIndex(0, v);
    return v;
}

ErrorChain* CControlArray::updateObjectValues()
{
    // Before the children are initialised there is nothing to refresh; growTo gives new children
    // their first values itself.
    if (state < ObjectState::kChildrenInitialised)
        return nullptr;
    if (ErrorChain* e = bindValueList())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Leaves the last shown values standing while the parameter is inactive or absent.
    if (isIgnoreInactiveValues && (!valuesParam || !valuesParam->checkActive()))
        return nullptr;
    const bool disabled = isDisabledInTree();
    // The walk reads the count afresh: a handler of a child's attribute may
    // shrink the array.
    for (int32_t i = 0; i < objects.count; ++i) {
        CView* child = objects[i];
        const int32_t v = getObjectValue(i);
        if (ErrorChain* e = child->setAttrInt("object-value", v, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // The handler may have removed this child or put another in its place, so the pointer is
        // compared as well as the index. Ending the walk avoids writing to a child that has left
        // the array.
        if (i >= objects.count || objects[i] != child)
            break;
        CString text = unknownValueChar;
        // The list is resolved and fetched again for each child, since the attribute just set may
        // have led to a change in it.
        if (CDynListObject* values = valueList.resolve()) {
            CStringList items;
            values->fetchItems(0, true, items);
            if (v >= 0 && v < items.count()) {
                text = markItemTextNA(items[v], true);
                if (!valueSeparatorChar.isEmpty()) {
                    // Cuts at the last separator: with "|" as separator, "a|b|c" is shown as
                    // "a|b". A text without the separator stays whole.
                    const int32_t at = strFindLast(text, valueSeparatorChar);
                    if (at >= 0)
                        text = strConstructSubstring(text, 0, at);
                }
            }
        }
        if (disabled) {
            text = CString();
        } else {
            CViewBaseState* stateView = stateViewOf(child);
            // The placeholder text doubles as the mark of a missing item, so an item whose text
            // equals unknownValueChar also shows the error state.
            ErrorChain* e = text == unknownValueChar ? stateView->setStates("error", false)
                                                     : stateView->unsetStates("error", false);
            if (e)
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
        if (ErrorChain* e = child->setAttribute("object-value-title", text, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CControlArray::bindValueList()
{
    // Binding runs "object-value-list-update", which refreshes the values
    // and so asks for the binding again: an array whose attribute names no
    // list would recurse without end.
    if (isBindingValueList || valueList.resolve())
        return nullptr;
    isBindingValueList = true;
    ErrorChain* e = bindListTarget(this, valueList, "object-value-list", "object-value-list-update", false);
    // Cleared before the error is looked at, so that a failed binding can be tried again on the
    // next call.
    isBindingValueList = false;
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlArray::updateDisabledState(bool flag)
{
    bool disabled = flag;
    // One inactive parameter is enough to disable the array; parameters that were not registered
    // are skipped.
    for (CUIParam* p : {countParam, selectedParam, valuesParam}) {
        if (disabled)
            break;
        if (p && !p->checkActive())
            disabled = true;
    }
    if (ErrorChain* e = setDisabled(disabled))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlArray::setDisabled(bool disabled)
{
    if (ErrorChain* e = CView::setDisabled(disabled))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The titles depend on the disabled state (blank while disabled), so they are rewritten after
    // the base class has applied it.
    if (ErrorChain* e = updateObjectValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlArray::attrIsDisabled(CAttrValue& value)
{
    if (ErrorChain* e = updateDisabledState(value.getBool()))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlArray::notifyDisabledChanged()
{
    if (ErrorChain* e = CView::notifyDisabledChanged())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateObjectValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Matches parameters by short name and ignores other names. The pointers stay null until this
// runs, so users of them test for null.
void CControlArray::onRegisterUIParam(CUIParam* uiParam)
{
    const CString name = uiParam->getShortName();
    if (name == "ui-param-count")
        countParam = uiParam;
    else if (name == "ui-param-selected-object")
        selectedParam = uiParam;
    else if (name == "ui-param-values")
        valuesParam = uiParam;
}

void CControlArray::onUIParamActivated(CUIParam*)
{
    // The flag is read from the attribute again, not from the current state: an array disabled
    // only by an inactive parameter becomes enabled once its parameters are active. This hook has
    // no way to return an error, so it is logged and freed.
    logAndFree(updateDisabledState(getAttrBool("is-disabled")));
}

void CControlArray::onUIParamDeactivated(CUIParam*)
{
    logAndFree(updateDisabledState(getAttrBool("is-disabled")));
}

// Ignores the element range it is given: a change to one element refreshes all the children.
ErrorChain* CControlArray::onUIParamChange(CUIParam* uiParam, int32_t, int32_t)
{
    ErrorChain* e = nullptr;
    // Rounds halves away from zero, so a count of 2.5 makes three children.
    if (uiParam == countParam)
        e = setObjectCount(roundHalfAwayToInt32(uiParam->getValue(0, -1).values[0]));
    else if (uiParam == selectedParam)
        selectedObject = roundHalfAwayToInt32(uiParam->getValue(0, -1).values[0]);
    else if (uiParam == valuesParam)
        e = updateObjectValues();
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlArray::attrElement(CAttrValue& value)
{
    element = value.getInt();
    return nullptr;
}

ErrorChain* CControlArray::attrSelectedObject(CAttrValue& value)
{
    // With a selection parameter present, the parameter alone decides, and the attribute is
    // ignored without an error.
    if (!selectedParam)
        selectedObject = value.getInt();
    return nullptr;
}

ErrorChain* CControlArray::onObjectTitleListUpdate()
{
    CValueList* titles = titleList.resolve();
    if (!titles)
        return nullptr;
    // The count is brought in line first, so that the loop below also covers children just
    // created.
    if (ErrorChain* e = setObjectCount(titles->values.count()))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    for (int32_t i = 0; i < objects.count; ++i) {
        const CString& title = i < titles->values.count() ? titles->values[i] : unknownValueChar;
        if (ErrorChain* e = objects[i]->setAttribute("object-title", title, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CControlArray::onObjectValueListUpdate()
{
    ErrorChain* e = nullptr;
    if (isAttrMode)
        e = updateObjectValues();
    else if (valuesParam)
        e = onUIParamChange(valuesParam, 0, 0);
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlArray::onPopupResult(CAttrMap& args)
{
    const bool combine = attrArgBool(args, "combine-changes");
    CAttrValue* sourceValue = attrMapFind(args, "source");
    CObject* source = sourceValue ? findObject(sourceValue->getText()) : nullptr;
    // Without a source object the pick goes to element 0. A source with a negative "object-index"
    // is not one of the numbered children, and its pick is dropped.
    int32_t e = 0;
    if (source) {
        e = source->getAttrInt("object-index");
        if (e < 0)
            return nullptr;
    }
    const int32_t c = attrArgInt(args, "index", 0);
    CDynListObject* values = valueList.resolve();
    // The reverse of the translation in getObjectValue: the pop-up reports a position, while the
    // parameter stores the item's index. If the list has no index for it, the position itself is
    // used.
    int32_t d = values ? values->getItemIndex(0, c) : -1;
    if (d == -1)
        d = c;

    if (isAttrMode) {
        if (ErrorChain* err = setAttrInt("object-value", d, true))
            return DAX_PASS_ERROR_OBJ(err, getFullName());
        if (ErrorChain* err = updateObjectValues())
            return DAX_PASS_ERROR_OBJ(err, getFullName());
        attrMapFindOrInsertCStr(args, "object-value").setInt(d);
        // Resolved again because the refresh above may have bound or changed the list, which would
        // make the earlier pointer stale.
        values = valueList.resolve();
        attrMapFindOrInsertCStr(args, "object-value-string").setText(values ? values->getItemText(0, d, false)
                                                                             : CString());
        if (ErrorChain* err = runCommand("popup-result", &args))
            return DAX_PASS_ERROR_OBJ(err, getFullName());
    }

    if (valuesParam && !isDisableValuesUpdate) {
        CUIParam* p = valuesParam;
        // Adds back the minimum that getObjectValue subtracts: index 2 with a minimum of 1 is
        // stored as 3.
        const double newValue = double(d + roundHalfAwayToInt32(p->getMinValue(0)));
        // The two branches bracket the writes differently, and the same flag must choose the
        // matching close below. Writes belong between the two, so that the pick and the clearing
        // of duplicates count as one change.
        if (combine) {
            changeSet.commitUntitled();
            changeSet.addParam(p);
        } else {
            p->beginChange(false, -1, nullptr, 0, false);
        }
        UIParamValue picked;
        picked.values[0] = newValue;
        p->setValue(e, -1, picked);
        // After a pick of 5 for element 1, an element 3 that also holds 5 is set to 0. Picking 0
        // leaves several zeros, since 0 is also the cleared value.
        if (isUniqueValuesOnly)
            for (int32_t i = 0; i < objects.count; ++i)
                if (i != e && nearlyEqual(p->getValue(i, -1).values[0], newValue))
                    p->setValue(i, -1, UIParamValue());
        if (combine)
            changeSet.commit(CString());
        else
            p->endChange(false);
    }

    // Runs after the parameter has been written, so handlers of the command can read the new
    // value.
    if (isCallPopupResult)
        if (ErrorChain* err = runCommand("popup-result", &args))
            return DAX_PASS_ERROR_OBJ(err, getFullName());
    return nullptr;
}

ErrorChain* CControlArray::onSetObjectValueByString(CAttrMap& args)
{
    const CString text = attrArgText(args, "string");
    if (!valueList.resolve()) {
        if (ErrorChain* e = bindValueList())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (!valueList.resolve())
            return nullptr;
    }
    CStringList items;
    valueList.resolve()->fetchItems(0, false, items);
    // The first exact match wins. Without a match the attribute keeps its value, and the children
    // are still refreshed.
    for (int32_t i = 0; i < items.count(); ++i)
        if (items[i] == text) {
            if (ErrorChain* e = setAttrInt("object-value", i, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            break;
        }
    if (ErrorChain* e = updateObjectValues())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlArray::onToggleDefaultValue(CAttrMap& args)
{
    const int32_t i = attrArgInt(args, "object-index", 0);
    if (!valuesParam || i < 0)
        return nullptr;
    CUIParam* p = valuesParam;
    const double current = p->getValue(i, -1).values[0];
    // Remembered values are kept separately for each value of the "element" attribute, so
    // switching it does not mix them.
    CIntKeyMap<double>& remembered = savedValues.findOrInsert(element)->value;
    // Fills the keys up to i with defaults, keeping them dense from 0, which is what lets count()
    // serve as the next free key.
    for (int32_t k = remembered.count(); k <= i; ++k)
        remembered.findOrInsert(k)->value = p->getDefaultValue(k, 0);
    const double defaultValue = p->getDefaultValue(i, 0);
    double& slot = remembered.findOrInsert(i)->value;
    UIParamValue next;
    // With a default of 0 and a current value of 5, the first toggle remembers 5 and writes 0, and
    // the second writes 5 back. An element at its default with nothing remembered yet gets the
    // default again, so it does not change.
    if (nearlyEqual(current, defaultValue)) {
        next.values[0] = slot;
    } else {
        slot = current;
        next.values[0] = defaultValue;
    }
    p->setValue(i, -1, next);
    return nullptr;
}

} // namespace dax
