#pragma once
// CSelectorFPS ("ui:selector-fps"): a selector whose buttons are numbers
// (the frame rates 20 to 72) and whose choice is a shared setting: the
// button whose title reads as the number in "value" is active, and a
// user's release of another button stores its title in the shared
// attribute "shared-attribute". "value" is bound in the definitions to the
// stored item, so a stored choice, from here or anywhere, comes back
// through it and moves the highlight without another store.
//
// Ownership: the shared attribute belongs to the tree. Threads: the
// user-interface thread only.
#include "UI/Controls/Selectors/Selector.h"

namespace dax {

class CSharedAttribute;

class CSelectorFPS : public CSelector {
public:
    CSelectorFPS() = default;
    ~CSelectorFPS() override = default;

    ErrorChain* initChilds() override;
    ErrorChain* setActiveButton(int32_t index, bool isUserChoice) override;
    virtual ErrorChain* attrValue(CAttrValue& value);

    static void initClassInfo(CClassInfo& info)
    {
        CSelector::initClassInfo(info);
        classInfoSetAttr(info, "value", DAX_ATTR_THUNK(CSelectorFPS, attrValue));
    }

    // Activates the first button whose title is the number in "value", or
    // none.
    ErrorChain* selectButtonByValue();

    CTarget<CSharedAttribute> sharedAttribute;
};

} // namespace dax
