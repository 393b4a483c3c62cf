#pragma once
// CValueList ("ui:value-list-manual"): an invisible, named list of item
// texts that selectors, labels, menus and lists read. Its items come from
// paragraph children of the definitions ("ui:textview-p" with "content"
// attributes and "content" / "ui:textview-br" children), from a subclass
// that computes them (fillValues), or from code (setValues). With a
// "separator-char", each item of `values` is cut before the last
// separator, while `rawValues` keeps the whole texts (the part after it is
// data: an index, a group number, a value).
//
// Events raised: "values-changed" after every rebuild that changed the
// lists and after every setValues; "value-list-ready" once, after the first
// rebuild. Events handled: "update-values" (rebuild).
//
// Ownership: both lists belong to the value list. Threads: the
// user-interface thread only.
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CValueList : public CObject {
public:
    CValueList() = default;
    ~CValueList() override = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;

    // "max-capacity": limit on the computed items; a change rebuilds.
    virtual ErrorChain* attrMaxCapacity(CAttrValue& value);
    // "update-values".
    virtual ErrorChain* onUpdateValues();
    // Appends the computed items: here the paragraph texts of the children.
    virtual ErrorChain* fillValues(CStringList& list);

    static void initClassInfo(CClassInfo& info);

    // Replaces both lists with copies of list (no cutting, no limit) and
    // raises "values-changed".
    ErrorChain* setValues(const CStringList& list);
    ErrorChain* rebuildValues();
    // Appends the paragraph texts under node to list.
    static void collectParagraphTexts(CObject& node, CStringList& list);

    // Fields, in record order.
    int32_t manualCount = 0;
    bool addEmptyValue = false;
    bool isAddManualItems = false;
    int32_t maxCapacity = 0;
    CString separator;
    CStringList values;
    CStringList rawValues;
};

} // namespace dax
