/*
 * Links a control's owner to its value source. init chooses the source and registers with the
 * owner, initChilds starts listening and sends the first refresh, and uninit leaves the bridge.
 * Changes enter through the attribute and event handlers and go on to the owner's handleUIParam,
 * or wait in deferredElements until flushUpdates. checkActive, which value reads and writes use,
 * works out the state anew and tells the owner when it flips, so even a getter can call into the
 * owner. beginChange only stores an undo request; the first write opens it on the bridge and
 * endChange submits it.
 */
#include "UI/Params/UIParam.h"

#include "Core/Text/NumberText.h"
#include "Core/Objects/SharedAttribute.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Params/UIParamUpdateHandler.h"

#include <algorithm>

namespace dax {

void CUIParam::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "bridge", DAX_ATTR_THUNK(CUIParam, attrBridge));
    classInfoSetAttr(info, "element", DAX_ATTR_THUNK(CUIParam, attrElement));
    classInfoSetAttr(info, "shared-attribute-value", DAX_ATTR_THUNK(CUIParam, attrSharedAttributeValue));
    classInfoSetEventWithArgs(info, "group-change", DAX_EVENT_ARGS_THUNK(CUIParam, onGroupChange));
    classInfoSetEventWithArgs(info, "param-change", DAX_EVENT_ARGS_THUNK(CUIParam, onParamChange));
}

// The owner must have registered the ui-param before it gets the first activity notice, and both
// need the handler, so a parent that is no CUIParamUpdateHandler ends init with an error.
ErrorChain* CUIParam::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isUpdateOnAnyGroup = getAttrBool("is-update-on-any-group");
    isSimpleAttr = getAttrBool("is-simple-attr");
    if (isSimpleAttr) {
        simpleMin = getAttrDouble("simple-min-value");
        simpleMax = getAttrDouble("simple-max-value");
    } else {
        simpleMin = 0.0;
        simpleMax = 1.0;
    }
    handler = dynamic_cast<CUIParamUpdateHandler*>(parent);
    if (!handler)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");

    const CString& sharedPath = getAttrString("shared-attribute");
    if (!sharedPath.isEmpty()) {
        sharedAttribute = dynamic_cast<CSharedAttribute*>(findObject(sharedPath));
        if (!sharedAttribute)
            return createError(nullptr, __FILE__, __LINE__, getFullName(),
                               "@daxstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.",
                               sharedPath);
        isActive = true;
    } else {
        CParamBridge* found = nullptr;
        if (ErrorChain* e = findObjectByAttr(found, "bridge", false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        setBridge(found);
        element = getAttrInt("element");
        isActive = bridge != nullptr;

        const CString& selector = getAttrString("group-selector");
        // The attribute holds a number or an object reference: "2" fixes group 2, while other text
        // is looked up as a selector whose active group is taken now and followed through
        // onGroupChange. With neither, group 0 is used.
        bool isNumber = false;
        const int32_t fixed = strToInt(selector, 0, &isNumber);
        if (isNumber) {
            group = fixed;
        } else {
            if (ErrorChain* e = findObjectByAttr(groupSelector, "group-selector", false))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            if (groupSelector) {
                group = groupSelector->getActiveGroup();
                listenObject(groupSelector->getFullName(), "group-change", "group-change");
            } else {
                group = 0;
            }
        }
    }

    if (ErrorChain* e = handler->performRegisterUIParam(this))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (bridge) {
        // The owner is told the starting state, active or not; checkActive would stay silent
        // without a flip. A simple ui-param with neither bridge nor shared attribute gets no
        // notice here: its isActive starts false, so its first checkActive finds it active and
        // tells the owner.
        isActive = bridge->hasInfo();
        if (ErrorChain* e = notifyActivity())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    } else if (sharedAttribute) {
        if (ErrorChain* e = handler->notifyUIParamActivated(this))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CUIParam::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    listenBridge();
    if (ErrorChain* e = fullRefresh())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Sent after the refresh, so its listeners meet an owner that has already handled the first
    // values.
    if (ErrorChain* e = notifyListeners("ui-param-ready", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CUIParam::uninit()
{
    setBridge(nullptr);
    CObject::uninit();
}

// Keeps only the bridge's own record of its ui-params in step; the param-change subscription is
// separate and is moved by listenBridge and unlistenBridge.
void CUIParam::setBridge(CParamBridge* newBridge)
{
    if (newBridge == bridge)
        return;
    if (bridge)
        bridge->detachUIParam(this);
    bridge = newBridge;
    if (bridge)
        bridge->attachUIParam(this);
}

void CUIParam::letGoOfBridge()
{
    // No call into the owner here: the bridge is being torn down, perhaps
    // with the whole tree. The next read finds the ui-param inactive and
    // tells the owner then.
    unlistenBridge();
    // Cleared directly and not through setBridge, which would call detachUIParam on the bridge
    // that is going away. The unlisten comes first because it needs the bridge's name.
    bridge = nullptr;
}

void CUIParam::listenBridge()
{
    if (bridge)
        listenObject(bridge->getFullName(), "param-change", "param-change");
}

void CUIParam::unlistenBridge()
{
    if (bridge)
        unlistenObject(bridge->getFullName(), "param-change");
}

ErrorChain* CUIParam::notifyActivity()
{
    if (!handler)
        return nullptr;
    return isActive ? handler->notifyUIParamActivated(this) : handler->notifyUIParamDeactivated(this);
}

ErrorChain* CUIParam::fullRefresh()
{
    if (!handler)
        return nullptr;
    // Offset 0 with count 0 stands for a change of everything, not for an empty range.
    return handler->handleUIParam(this, 0, 0);
}

bool CUIParam::checkActive()
{
    const bool active = sharedAttribute || isSimpleAttr || (bridge && element >= 0 && bridge->hasInfo());
    if (active != isActive) {
        // Stored before the owner is told, so a read the owner makes during the notice finds the
        // new state and does not send the notice again. An error can only be logged, as callers
        // expect a bool.
        isActive = active;
        logAndFree(notifyActivity());
    }
    return isActive;
}

// ---------------------------------------------------------------- handlers

ErrorChain* CUIParam::attrBridge(CAttrValue&)
{
    // While the definitions load, init reads the attribute.
    if (state < ObjectState::kChildrenInitialised)
        return nullptr;
    // The subscription is ended by the bridge's name, so this has to happen while the old bridge
    // is still set. If the lookup below fails, the ui-param stays without a bridge.
    unlistenBridge();
    setBridge(nullptr);
    CParamBridge* found = nullptr;
    if (ErrorChain* e = findObjectByAttr(found, "bridge", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    setBridge(found);
    isActive = bridge && bridge->hasInfo();
    if (ErrorChain* e = notifyActivity())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = fullRefresh())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    listenBridge();
    return nullptr;
}

ErrorChain* CUIParam::attrElement(CAttrValue& value)
{
    const int32_t e = value.getInt();
    if (e == element)
        return nullptr;
    // With element 4, a control's element 1 is bridge element 5. Before init has set the handler,
    // fullRefresh does nothing and only the number is kept.
    element = e;
    if (ErrorChain* err = fullRefresh())
        return DAX_PASS_ERROR_OBJ(err, getFullName());
    return nullptr;
}

ErrorChain* CUIParam::attrSharedAttributeValue(CAttrValue& value)
{
    const CString& text = value.getText();
    // parsedValue takes 0 for text that is no number, so "true" has to become "1" here to count as
    // on.
    valueText = text == "false" ? CString("0") : (text == "true" ? CString("1") : text);
    if (isUpdateDeferred) {
        // The key -1 marks a change of everything in the set that otherwise holds element numbers;
        // flushUpdates then ignores the single elements.
        deferredElements.findOrInsert(-1);
        return nullptr;
    }
    if (ErrorChain* e = fullRefresh())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CUIParam::onGroupChange(CAttrMap& args)
{
    const int32_t index = attrArgInt(args, "index", -1);
    if (index == group)
        return nullptr;
    group = index;
    checkActive();
    if (isUpdateDeferred) {
        deferredElements.findOrInsert(-1);
        return nullptr;
    }
    if (ErrorChain* e = fullRefresh())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CUIParam::onParamChange(CAttrMap& args)
{
    const int32_t changed = attrArgInt(args, "group", 0);
    // Changes of other groups are dropped, except when the ui-param follows any group or the
    // bridge has a single one, so that the number does not matter.
    const bool taken = changed == kParamGroupRedefine || changed == group || isUpdateOnAnyGroup ||
        (bridge && bridge->isSingleGroup());
    if (!taken)
        return nullptr;
    checkActive();
    const int32_t offset = attrArgInt(args, "element-offset", 0);
    // A replacing change is passed on as count 0, a full change, whatever element-count says.
    // While deferred, offset 4 with count 3 adds the keys 4, 5 and 6.
    const int32_t count = attrArgBool(args, "is-replacing") ? 0 : attrArgInt(args, "element-count", 0);
    if (isUpdateDeferred) {
        if (count <= 0)
            deferredElements.findOrInsert(-1);
        else
            for (int32_t k = offset; k < offset + count; ++k)
                deferredElements.findOrInsert(k);
        return nullptr;
    }
    if (!handler)
        return nullptr;
    if (ErrorChain* e = handler->handleUIParam(this, offset, count))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Joins neighbouring keys into ranges to save calls: 2, 3, 4 and 7 reach the owner as offset 2
// with count 3 and offset 7 with count 1. This relies on the set giving its keys in ascending
// order.
ErrorChain* CUIParam::flushUpdates()
{
    if (!isUpdateDeferred)
        return nullptr;
    // Switched off first, so a change the owner causes while handling these goes straight to it
    // and does not enter the set being walked.
    isUpdateDeferred = false;
    if (!handler) {
        deferredElements.clear();
        return nullptr;
    }
    if (deferredElements.find(-1)) {
        if (ErrorChain* e = handler->handleUIParam(this, 0, 0))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        deferredElements.clear();
        return nullptr;
    }
    CIntSet::Node* n = deferredElements.first();
    while (n) {
        const int32_t first = n->key;
        int32_t last = first;
        n = CIntSet::next(n);
        while (n && n->key == last + 1) {
            last = n->key;
            n = CIntSet::next(n);
        }
        if (ErrorChain* e = handler->handleUIParam(this, first, last - first + 1))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    deferredElements.clear();
    return nullptr;
}

// ---------------------------------------------------------------- reading

double CUIParam::parsedValue() const
{
    bool ok = false;
    const double v = strToDouble(valueText, &ok);
    return ok ? v : 0.0;
}

double CUIParam::simpleNorm(double v) const
{
    if (!isSimpleAttr)
        return v;
    // Equal limits would divide by zero, so they give 0. With limits 20 and 70, 30 becomes 10 / 50
    // = 0.2, and 90 is held at 1.
    if (simpleMax == simpleMin)
        return 0.0;
    return clamp01((v - simpleMin) / (simpleMax - simpleMin));
}

UIParamValue CUIParam::getValue(int32_t e, int32_t g)
{
    UIParamValue out;
    if (!checkActive())
        return out;
    if (bridge)
        return bridge->getValues(groupOf(g), element + e);
    out.values[0] = parsedValue();
    return out;
}

UIParamValue CUIParam::getNormValue(int32_t e, int32_t g)
{
    UIParamValue out;
    if (!checkActive())
        return out;
    if (bridge)
        return bridge->getNormValues(groupOf(g), element + e);
    out.values[0] = simpleNorm(parsedValue());
    return out;
}

int32_t CUIParam::getElementCount(int32_t g)
{
    if (sharedAttribute || isSimpleAttr)
        return 1;
    if (!bridge || !checkActive())
        return 0;
    return bridge->getElementCount(groupOf(g));
}

int32_t CUIParam::getElementSize()
{
    if (sharedAttribute || isSimpleAttr)
        return 1;
    // Shared and simple values were answered above, so a true result here means that the bridge
    // has its information and info can be read.
    if (activeWithBridge())
        return bridge->info->elementSize;
    return 0;
}

double CUIParam::getMinValue(int32_t valueIndex)
{
    if (isSimpleAttr || !activeWithBridge())
        return 0.0;
    const CAudioParamInfo& info = *bridge->info;
    return valueIndex >= 0 && valueIndex < info.minValues.count ? info.minValues[valueIndex] : 0.0;
}

double CUIParam::getMaxValue(int32_t valueIndex)
{
    if (isSimpleAttr)
        return 1.0;
    if (!activeWithBridge())
        return 0.0;
    const CAudioParamInfo& info = *bridge->info;
    return valueIndex >= 0 && valueIndex < info.maxValues.count ? info.maxValues[valueIndex] : 0.0;
}

CString CUIParam::formatValue(int32_t e, int32_t valueIndex, int32_t g, int32_t textStyle)
{
    if (!checkActive())
        return CString();
    if (!bridge)
        return valueText;
    return bridge->formatValue(groupOf(g), element + e, valueIndex, std::max(textStyle, 0));
}

CRawData CUIParam::getValueData(int32_t e, int32_t valueIndex)
{
    // Raw data comes from the current group only; an index at or past its element count gives
    // empty data without asking the bridge.
    if (!activeWithBridge() || element + e >= bridge->getElementCount(group))
        return CRawData();
    return bridge->getValueData(group, element + e, valueIndex);
}

// The default getters do not call checkActive, so they ask the bridge even while the ui-param is
// inactive, and they do not notify the owner.
double CUIParam::getDefaultValue(int32_t e, int32_t valueIndex) const
{
    return bridge ? bridge->getDefaultValue(element + e, valueIndex) : 0.0;
}

double CUIParam::getDefaultNormValue(int32_t e, int32_t valueIndex) const
{
    return bridge ? bridge->getDefaultNormValue(element + e, valueIndex) : 0.0;
}

CString CUIParam::formatDefaultValue(int32_t e, int32_t valueIndex, int32_t textStyle) const
{
    if (!bridge)
        return CString();
    return bridge->formatNormValue(valueIndex, textStyle, getDefaultNormValue(e, valueIndex));
}

double CUIParam::normToDisplay(int32_t valueIndex, double x) const
{
    return bridge ? bridge->normToDisplay(valueIndex, x) : 0.0;
}

double CUIParam::displayToNorm(int32_t valueIndex, double x) const
{
    return bridge ? bridge->displayToNorm(valueIndex, x) : 0.0;
}

// ---------------------------------------------------------------- writing

void CUIParam::clearUndoRequest()
{
    isChangePending = false;
    isUndoMerge = false;
    isNoUndo = false;
    undoMergeKey = -1;
    undoGroups.count = 0;
}

// The first write uses up the request: later writes of the gesture find isChangePending false and
// join the entry already open. If no bridge is active, the request is dropped and nothing is
// opened.
void CUIParam::openPendingChange()
{
    if (!isChangePending)
        return;
    if (activeWithBridge()) {
        bridge->beginChange(group, isUndoMerge, undoMergeKey, undoGroups.items, undoGroups.count, isNoUndo);
        // A change without an entry of its own writes under an entry opened
        // elsewhere (a change set): the end of the gesture must not submit it.
        if (!isNoUndo)
            isUndoOpened = true;
    }
    clearUndoRequest();
}

void CUIParam::setNormValue(int32_t e, int32_t g, const UIParamValue& value)
{
    openPendingChange();
    if (!checkActive())
        return;
    if (bridge) {
        if (bridge->info->elementSize <= 4)
            bridge->setNormValue(groupOf(g), element + e, value.values);
        return;
    }
    logAndFree(setSimpleValue(value.values[0]));
}

void CUIParam::setNormValues(int32_t e, int32_t count, const UIParamValue* values, bool isReplacing, int32_t g)
{
    openPendingChange();
    if (!checkActive())
        return;
    if (bridge) {
        bridge->setNormValues(groupOf(g), element + e, count, values, isReplacing);
        return;
    }
    // Without a bridge only the first number of the first entry is used, and an empty list writes
    // nothing.
    if (count > 0)
        logAndFree(setSimpleValue(values[0].values[0]));
}

void CUIParam::setValue(int32_t e, int32_t g, const UIParamValue& value)
{
    openPendingChange();
    if (!checkActive())
        return;
    if (bridge) {
        if (bridge->info->elementSize <= 4)
            bridge->setValues(groupOf(g), element + e, value.values);
        return;
    }
    logAndFree(setSimpleValue(value.values[0]));
}

void CUIParam::setValueText(int32_t e, const CString& text, int32_t valueIndex)
{
    openPendingChange();
    if (!checkActive())
        return;
    if (bridge) {
        bridge->setValueText(group, element + e, valueIndex, text);
        return;
    }
    logAndFree(setAttrValue(text));
}

void CUIParam::setValueData(int32_t e, int32_t valueIndex, CRawData& data)
{
    openPendingChange();
    if (activeWithBridge())
        bridge->setValueData(group, element + e, valueIndex, data);
}

void CUIParam::resetValue(int32_t e, bool doCreateUndo, bool useFirstElement, int32_t g, int64_t undoDataId)
{
    openPendingChange();
    if (activeWithBridge()) {
        bridge->resetParam(groupOf(g), element + e, undoDataId, doCreateUndo, useFirstElement);
        return;
    }
    if (!checkActive())
        return;
    // The default is normalised because setSimpleValue scales it back: in simple mode with limits
    // 20 and 70, a default of 45 gives 0.5 and then 45 again. A default outside the limits ends at
    // the nearer one.
    const CString& text =
        sharedAttribute ? sharedAttribute->getAttrString("def-value") : getAttrString("simple-def-value");
    bool ok = false;
    double v = strToDouble(text, &ok);
    if (!ok)
        v = 0.0;
    logAndFree(setSimpleValue(simpleNorm(v)));
}

ErrorChain* CUIParam::setSimpleValue(double x)
{
    if (isSimpleAttr)
        x = simpleMin + (simpleMax - simpleMin) * clamp01(x);
    // Keeps 4 decimals: 0.33336 becomes 3333.6, is rounded to 3334 and is written as 0.3334. Only
    // simple mode clamps; a plain shared value is not held to limits.
    const CString text = strFromFixedPoint(roundHalfAwayToInt64(x * 10000.0), 4);
    if (ErrorChain* e = setAttrValue(text))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// A shared value goes only to the shared attribute; valueText changes when the text arrives in
// attrSharedAttributeValue. In simple mode valueText is set before "value-changed" goes out, so
// listeners read the new value.
ErrorChain* CUIParam::setAttrValue(const CString& text)
{
    if (sharedAttribute) {
        if (ErrorChain* e = sharedAttribute->storeValue(text))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    if (!isSimpleAttr)
        return nullptr;
    if (ErrorChain* e = setAttribute("shared-attribute-value", text, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    valueText = text;
    if (ErrorChain* e = notifyListeners("value-changed", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Copies the whole group from element 0, without the ui-param's element offset, under an undo
// entry of its own. The callers must have checked that the bridge is set. All source values are
// read before the write.
void CUIParam::copyGroup(int32_t srcGroup, int32_t dstGroup, int32_t titleGroup)
{
    const int32_t count = bridge->getElementCount(srcGroup);
    bridge->beginChange(titleGroup, false, -1, nullptr, 0, false);
    CInlineArray<UIParamValue> values;
    values.resize(count);
    for (int32_t e = 0; e < count; ++e)
        values[e] = bridge->getNormValues(srcGroup, e);
    bridge->setNormValues(dstGroup, 0, count, values.items, true);
    bridge->submitChange();
}

void CUIParam::copyGroupFrom(int32_t srcGroup)
{
    if (srcGroup == group || !bridge || !checkActive())
        return;
    copyGroup(srcGroup, group, group);
}

void CUIParam::copyGroupTo(int32_t dstGroup)
{
    if (dstGroup == group || !bridge || !checkActive())
        return;
    copyGroup(group, dstGroup, dstGroup);
}

// ---------------------------------------------------------------- gestures

void CUIParam::beginChange(bool merge, int32_t mergeKey, const int32_t* groups, int32_t groupCount, bool noUndo)
{
    // Calls nest: only the outermost one stores its arguments, and inner ones just raise
    // changeDepth.
    if (changeDepth == 0) {
        isUndoMerge = merge;
        undoMergeKey = mergeKey;
        isNoUndo = noUndo;
        undoGroups.count = 0;
        for (int32_t k = 0; groups && k < groupCount; ++k)
            undoGroups.append(groups[k]);
        isChangePending = true;
    }
    ++changeDepth;
}

void CUIParam::endChange(bool isNoSubmit)
{
    if (changeDepth <= 0)
        return;
    --changeDepth;
    // Two begins need two ends: the depth goes 1, 2, 1, 0, and the submit comes at 0, provided
    // that a write opened an entry.
    if (changeDepth > 0 || !isUndoOpened)
        return;
    // With isNoSubmit the entry stays unsubmitted on the bridge; this ui-param merely forgets that
    // it opened it.
    if (!isNoSubmit && activeWithBridge())
        bridge->submitChange();
    isUndoOpened = false;
    clearUndoRequest();
}

} // namespace dax
