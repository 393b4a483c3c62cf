/*
 * Converts between a button index and a stored number by one fixed offset: setActiveButton adds it
 * before storing, and initChilds and attrValue subtract it before highlighting.
 */
#include "UI/Controls/Selectors/SelectorSharedAttr.h"

#include "Core/Text/NumberText.h"
#include "Core/Objects/SharedAttribute.h"

namespace dax {

ErrorChain* CSelectorSharedAttr::init()
{
    if (ErrorChain* e = CSelector::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Read here because initChilds already subtracts it.
    valueIncrement = getAttrInt("value-incr");
    return nullptr;
}

ErrorChain* CSelectorSharedAttr::initChilds()
{
    if (ErrorChain* e = CSelector::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    sharedAttribute.init(this, emptyString, emptyString, nullptr, "shared-attribute");
    if (ErrorChain* e = setAttrInt("active-button", getAttrInt("value") - valueIncrement, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorSharedAttr::setActiveButton(int32_t index, bool isUserChoice)
{
    bool chosen = false;
    if (ErrorChain* e = chooseButton(index, isUserChoice, chosen))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!chosen)
        return nullptr;
    // With an offset of -1, button 3 stores 2, and attrValue turns 2 back into 2 - (-1) = 3.
    if (CSharedAttribute* shared = sharedAttribute.resolve())
        return shared->storeValue(strConstructFromInt(index + valueIncrement));
    return nullptr;
}

ErrorChain* CSelectorSharedAttr::attrValue(CAttrValue& value)
{
    // Takes the number from the argument; one below the offset gives a negative index.
    if (ErrorChain* e = setAttrInt("active-button", value.getInt() - valueIncrement, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
