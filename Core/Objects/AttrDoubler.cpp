#include "Core/Objects/AttrDoubler.h"

namespace dax {

void CAttrDoubler::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "value", DAX_ATTR_THUNK(CAttrDoubler, onValue));
}

ErrorChain* CAttrDoubler::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CStringList pieces;
    strSplit(CString(getAttrString("target")), pieces, ' ', true, true);
    if (pieces.count() == 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAttrDoubler_init_NoTargets No target objects specified.");
    for (int32_t i = 0; i < pieces.count(); ++i) {
        if (!findObject(pieces[i]))
            return createError(nullptr, __FILE__, __LINE__, getFullName(),
                               "@daxstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", pieces[i]);
        strListAdd(targets, pieces[i]);
    }
    attrName = &getAttrString("attr");
    return nullptr;
}

ErrorChain* CAttrDoubler::onValue()
{
    if (targets.count() == 0)
        return nullptr;
    // Copies: a target may be an ancestor whose handler changes this object.
    CString name = attrName ? *attrName : CString();
    CString value = getAttrString("value");
    for (int32_t i = 0; i < targets.count(); ++i) {
        // Found again by path on each write: the doubler does not own its
        // targets and is not told when one is destroyed.
        CObject* target = findObject(targets[i]);
        if (!target)
            continue;
        if (ErrorChain* e = target->setAttribute(name, value, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

} // namespace dax
