/*
 * Copies another channel group's values into the active group, or resets the active group, for a
 * whole set of parameter bridges. initChilds gathers the bridges from the children, either by
 * direct name or by taking over another controller's set. Both actions follow the same path:
 * create undo data, pass its id to each bridge that resolves, then submit it, so the whole action
 * shares one undo record.
 */
#include "UI/Controls/Values/ParamGroupController.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/Objects/AttrMap.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/ParamGroupSelector.h"

namespace dax {

CParamGroupController::~CParamGroupController()
{
    releaseBridges();
}

// The references are owned here and deleted; the bridges they point to are not. The count is
// reset, so the destructor can call this again after uninit.
void CParamGroupController::releaseBridges()
{
    for (int32_t i = bridges.count - 1; i >= 0; --i)
        delete bridges[i];
    bridges.count = 0;
}

void CParamGroupController::uninit()
{
    releaseBridges();
    CObject::uninit();
}

void CParamGroupController::addBridge(CObject* owner, const CString& path)
{
    auto* target = new CTarget<CParamBridge>;
    target->init(owner, path, CString(), this, CString());
    bridges.append(target);
}

ErrorChain* CParamGroupController::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    client.init(this, CString(), CString(), nullptr, CString("interface-client"));
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    client.required = true;
    groupSelector.required = true;
    for (CObject* child : children) {
        const CString& bridge = child->getAttrString("bridge");
        // A child with a "bridge" name is done here; its "object" is not looked at.
        if (!bridge.isEmpty()) {
            addBridge(child, bridge);
            continue;
        }
        const CString& object = child->getAttrString("object");
        if (object.isEmpty())
            continue;
        // Takes over what the other controller holds at this moment, so that one must have
        // gathered its bridges already. An unknown name or an object of another type adds nothing.
        if (auto* other = dynamic_cast<CParamGroupController*>(findObject(object)))
            for (CTarget<CParamBridge>* ref : other->bridges)
                addBridge(ref->owner, ref->getTargetName());
    }
    return nullptr;
}

ErrorChain* CParamGroupController::onGroupChange()
{
    return nullptr;
}

ErrorChain* CParamGroupController::onCopyGroupFrom(CAttrMap& args)
{
    CString text = attrArgText(args, "text");
    // Accepts "Lead;3" as well as a plain "3". The last semicolon counts, so a label may contain
    // one itself. Group numbers start at 1, so 3 means index 2, and text without a number becomes
    // 0 and is refused.
    const int32_t semicolon = strFindLastChar(text, U';');
    if (semicolon >= 0)
        text = strConstructSubstring(text, semicolon + 1, -1);
    const int32_t n = strToInt(text, 0);
    CParamGroupSelector* selector = groupSelector.getChecked();
    CAudioInterfaceClient* c = client.getChecked();
    if (!selector || !c || n <= 0)
        return nullptr;
    const int32_t src = n - 1, cur = selector->getActiveGroup();
    // A group the instance does not have would copy nothing over the
    // current group's values.
    if (src == cur || src >= int32_t(c->groupCount))
        return nullptr;
    CString title = CString("Group ") + c->getGroupName(src) + " to " + c->getGroupName(cur) + " copy";
    const CString& own = getAttrString("title");
    if (!own.isEmpty())
        title = title + " (" + own + ")";
    const uint32_t id = c->createUndoData(title, false, -1);
    // An id of 0 means there is no undo record: the bridges get -1, the copy still takes place and
    // nothing is submitted.
    const int64_t undoId = id == 0 ? -1 : int64_t(id);
    for (CTarget<CParamBridge>* ref : bridges)
        if (CParamBridge* bridge = ref->resolve())
            bridge->copyGroupValues(src, cur, undoId);
    if (id != 0)
        c->submitUndoData(id, CString());
    return nullptr;
}

ErrorChain* CParamGroupController::onResetGroup()
{
    CParamGroupSelector* selector = groupSelector.getChecked();
    CAudioInterfaceClient* c = client.getChecked();
    if (!selector || !c)
        return nullptr;
    const int32_t cur = selector->getActiveGroup();
    const CString& own = getAttrString("title");
    // With the title "EQ" and the group "Lead" this reads "EQ (Lead) reset"; without a title,
    // "Group Lead reset".
    const CString title = own.isEmpty() ? CString("Group ") + c->getGroupName(cur) + " reset"
                                        : own + " (" + c->getGroupName(cur) + ") reset";
    const uint32_t id = c->createUndoData(title, false, -1);
    const int64_t undoId = id == 0 ? -1 : int64_t(id);
    for (CTarget<CParamBridge>* ref : bridges)
        if (CParamBridge* bridge = ref->resolve())
            bridge->resetParam(cur, -1, undoId, false, false);
    // Submitted only after all bridges have run with this id.
    if (id != 0)
        c->submitUndoData(id, CString());
    return nullptr;
}

} // namespace dax
