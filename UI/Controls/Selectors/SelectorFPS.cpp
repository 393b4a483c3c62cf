/*
 * Matches number buttons to a shared setting in both directions: a change of "value" looks the
 * number up among the titles and moves the highlight, while a release that chooseButton accepts
 * stores the button's title.
 */
#include "UI/Controls/Selectors/SelectorFPS.h"

#include "Core/Text/NumberText.h"
#include "Core/Objects/SharedAttribute.h"

namespace dax {

ErrorChain* CSelectorFPS::initChilds()
{
    if (ErrorChain* e = CSelector::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    sharedAttribute.init(this, emptyString, emptyString, nullptr, "shared-attribute");
    if (ErrorChain* e = selectButtonByValue())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorFPS::selectButtonByValue()
{
    const int32_t value = getAttrInt("value");
    // Stays -1 when no title reads as the value, which leaves no button active; with duplicate
    // titles the first one wins.
    int32_t found = -1;
    for (int32_t i = 0; i < buttons.count && found < 0; ++i)
        if (strToInt(buttons[i]->getAttrString("title"), 0) == value)
            found = i;
    if (ErrorChain* e = setAttrInt("active-button", found, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorFPS::setActiveButton(int32_t index, bool isUserChoice)
{
    bool chosen = false;
    if (ErrorChain* e = chooseButton(index, isUserChoice, chosen))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The store depends on chooseButton reporting a choice through chosen; index is used to read a
    // title after that.
    if (!chosen)
        return nullptr;
    if (CSharedAttribute* shared = sharedAttribute.resolve())
        return shared->storeValue(buttons[index]->getAttrString("title"));
    return nullptr;
}

ErrorChain* CSelectorFPS::attrValue(CAttrValue&)
{
    if (ErrorChain* e = selectButtonByValue())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
