/*
 * Forwards a ui-param's value into an attribute of another object. The flags are read once at
 * init, while target, attribute name and increment are looked up at each change, so a new setting
 * of those counts from the next notice on. The class registers no ui-param itself, so it is served
 * by the handler's direct mode.
 */
#include "UI/Params/UIParamConverter.h"

#include "Core/Text/NumberText.h"
#include "UI/Params/UIParam.h"

namespace dax {

ErrorChain* CUIParamConverter::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isIgnoreNegative = getAttrBool("is-ignore-negative");
    isInteger = getAttrBool("is-integer");
    return nullptr;
}

ErrorChain* CUIParamConverter::onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t)
{
    CObject* target = nullptr;
    if (ErrorChain* e = findObjectByAttr(target, "target", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const double value = uiParam->getValue(elementOffset, -1).values[0];
    const CString attr = getAttrString("attr");
    if (isInteger) {
        // Rounding comes before the increment: 2.5 with an "incr" of -1 gives 3 - 1 = 2.
        const int64_t result = roundHalfAwayToInt64(value) + getAttrInt("incr");
        // The sum is tested, not the value: 0 with an "incr" of -1 gives -1 and is skipped.
        if (isIgnoreNegative && result < 0)
            return nullptr;
        if (ErrorChain* e = target->setAttrInt(attr, int32_t(result), true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    if (ErrorChain* e = target->setAttrDouble(attr, value + getAttrDouble("incr"), true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
