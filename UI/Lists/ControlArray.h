#pragma once
// CControlArray ("ui:control-array"): a view that builds a row or column of
// identical child controls from a run-time template ("object-tag") and keeps
// them bound to data: one child per element of a multi-element parameter,
// per entry of a title list ("object-title-list"), or a fixed number
// ("object-count", or the "ui-param-count" ui-param). Each child, named
// "object<i>", gets "object-index", "object-index-incr", "object-title",
// "object-value" (the item position its value has in the value list),
// "object-value-title" and "object-value-list". A child's pop-up pick comes
// back as "popup-result" ("source", "index", "combine-changes") and is
// written into the values ui-param, in one undo entry when combined; with
// "is-unique-values-only" other elements holding the picked value are set
// to 0 in the same change. "toggle-default-value" swaps an element between
// its default and the value remembered for it. In attribute mode the
// children edit the array's own "object-value" instead of a parameter.
//
// Ui-param children, by name: "ui-param-count", "ui-param-selected-object",
// "ui-param-values". Events raised: "control-array-ready" (end of
// initChilds).
//
// Ownership: the children belong to the tree; `objects` only points at
// them. Removed children are hidden at once and destroyed later through the
// event bridge, so a child whose own event led to the removal outlives that
// event. Threads: the user-interface thread only.
#include "Audio/AudioInterfaceClient.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/RBTree.h"
#include "Core/Objects/Target.h"
#include "UI/Lists/DynList.h"
#include "UI/Params/UIParamChangeSet.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/View.h"

namespace dax {

class CUIParam;

class CControlArray : public CView, public CUIParamUpdateHandler {
public:
    using SavedValueMap = CIntKeyMap<CIntKeyMap<double>>;

    CControlArray() = default;
    ~CControlArray() override = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* setDisabled(bool disabled) override;
    ErrorChain* attrIsDisabled(CAttrValue& value) override;
    ErrorChain* notifyDisabledChanged() override;
    ErrorChain* onPopupResult(CAttrMap& args) override;

    void onRegisterUIParam(CUIParam* uiParam) override;
    void onUIParamActivated(CUIParam* uiParam) override;
    void onUIParamDeactivated(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    virtual ErrorChain* attrElement(CAttrValue& value);
    virtual ErrorChain* attrSelectedObject(CAttrValue& value);
    virtual ErrorChain* onObjectTitleListUpdate();
    virtual ErrorChain* onObjectValueListUpdate();
    virtual ErrorChain* onSetObjectValueByString(CAttrMap& args);
    virtual ErrorChain* onToggleDefaultValue(CAttrMap& args);

    static void initClassInfo(CClassInfo& info);

    // Creates or removes children until there are count (negative: 0).
    ErrorChain* setObjectCount(int32_t count);
    // Rewrites every child's "object-value", "object-value-title" and its
    // "error" state.
    ErrorChain* updateObjectValues();
    // The item position that object index shows (-1 none).
    int32_t getObjectValue(int32_t index);
    // Binds the value list when it is not bound yet.
    ErrorChain* bindValueList();
    // Disabled when flag, or when a present ui-param is inactive.
    ErrorChain* updateDisabledState(bool flag);
    void setSelectedObject(int32_t index) { selectedObject = index; }

    // Fields, in record order.
    int32_t element = 0;
    CTarget<CAudioInterfaceClient> interfaceClient;
    bool isAttrMode = false;
    bool isCallPopupResult = false;
    bool isDisableValuesUpdate = false;
    bool isIgnoreInactiveValues = false;
    bool isUniqueValuesOnly = false;
    CInlineArray<CView*, 8> objects;
    CString objectTag;
    CTarget<CValueList> titleList;
    CTarget<CDynListObject> valueList;
    CUIParamChangeSet changeSet;
    SavedValueMap savedValues;
    int32_t selectedObject = -1;
    CUIParam* countParam = nullptr;
    CUIParam* selectedParam = nullptr;
    CUIParam* valuesParam = nullptr;
    CString unknownValueChar;
    CString valueSeparatorChar;

private:
    bool isBindingValueList = false;

    bool isDisabledInTree() const;
    // The view that shows a child's state: its "object-state-path" when that
    // names a view, else the child.
    CViewBaseState* stateViewOf(CView* child);
    ErrorChain* growTo(int32_t count);
    ErrorChain* shrinkTo(int32_t count);
    // The value title of item position v from freshly fetched texts.
    CString valueTitle(const CStringList& items, int32_t v) const;
};

} // namespace dax
