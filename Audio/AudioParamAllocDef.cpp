/*
 * Reads one parameter slot of a process definition from its object's attributes, and fails on an
 * empty parameter name or a negative index.
 */
#include "Audio/AudioParamAllocDef.h"

#include "Core/Text/NumberText.h"

namespace dax {

ErrorChain* CAudioParamAllocDef::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    paramName = getAttrString("param-name");
    // Checked before the index is read, so the index message below can quote a real name.
    if (paramName.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    index = getAttrInt("index");
    // Only the lower bound is tested: -1 fails, 0 passes.
    if (index < 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' "
                           "specified.",
                           paramName, strConstructFromInt(index));
    useAllGroups = getAttrBool("use-all-groups");
    useAllElements = getAttrBool("use-all-elements");
    isSmoothUpdate = getAttrBool("is-smooth-update");
    return nullptr;
}

} // namespace dax
