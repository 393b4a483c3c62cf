#pragma once
// CSelectorSharedAttr ("ui:selector-shared-attr"): a selector whose choice
// is a number in a shared setting, button index + "value-incr" (the
// oversampling buttons 1X to 8X store -1 to 2). "value" is bound in the
// definitions to the stored item and moves the highlight; a user's release
// of another button stores its number.
//
// Ownership: the shared attribute belongs to the tree. Threads: the
// user-interface thread only.
#include "UI/Controls/Selectors/Selector.h"

namespace dax {

class CSharedAttribute;

class CSelectorSharedAttr : public CSelector {
public:
    CSelectorSharedAttr() = default;
    ~CSelectorSharedAttr() override = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* setActiveButton(int32_t index, bool isUserChoice) override;
    virtual ErrorChain* attrValue(CAttrValue& value);

    static void initClassInfo(CClassInfo& info)
    {
        CSelector::initClassInfo(info);
        classInfoSetAttr(info, "value", DAX_ATTR_THUNK(CSelectorSharedAttr, attrValue));
    }

    CTarget<CSharedAttribute> sharedAttribute;
    int32_t valueIncrement = 0;
};

} // namespace dax
