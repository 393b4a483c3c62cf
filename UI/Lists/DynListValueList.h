#pragma once
// CDynListValueList ("ui:dynlist-value-list"): a value list shown as a
// dynamic list. Its items are the value list's raw texts; a text of the
// form "title<separator>number" gives the item the title and that number
// as its index (else the item's position is its index), so that a control
// can map a chosen item to a parameter value. Every list number gives the
// same items. Each "values-changed" of the value list empties the item
// states and raises "dynamic-list-updated".
//
// bindListTarget binds a control's dynamic-list reference to whatever the
// control's attribute names: a dynamic list directly, a value list through
// a new CDynListValueList child of the control.
//
// Ownership: the value list belongs to the tree; a wrapping child belongs
// to its control. Threads: the user-interface thread only.
#include "Core/Objects/Target.h"
#include "UI/Lists/DynList.h"
#include "UI/Lists/ValueList.h"

namespace dax {

class CDynListValueList : public CDynListObject {
public:
    CDynListValueList() = default;
    ~CDynListValueList() override = default;

    ErrorChain* init() override;
    void getItems(int32_t list, CStringList& items) override;
    // "values-changed" of the value list.
    virtual ErrorChain* onValuesChanged();

    static void initClassInfo(CClassInfo& info);

    CTarget<CValueList> valueList;
};

// Binds target to the dynamic list named by the owner's attribute attrName
// (a value list is wrapped in a new child "dynlist-value-list", made from the
// run-time template that the owner's "dynlist-value-list-tag" names), runs
// eventName on the owner when the reference changes and when the list
// raises "dynamic-list-updated". An empty or unresolved attribute leaves the
// target unbound and is an error only when isRequired.
ErrorChain* bindListTarget(CObject* owner, CTarget<CDynListObject>& target, const CString& attrName,
                           const CString& eventName, bool isRequired);

} // namespace dax
