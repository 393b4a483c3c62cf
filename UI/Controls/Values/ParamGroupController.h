#pragma once
// CParamGroupController ("ui:param-group-controller"): copies the values of
// a fixed set of plug-in parameters from another channel group into the
// current one ("copy-group-from", argument "text": the source group from 1,
// alone or after "something;"), or resets them in the current group
// ("reset-group"), each as one undo entry titled by the group names and the
// "title" attribute. The set is named by children: "bridge" gives one
// parameter bridge, "object" takes over the bridges of another group
// controller. The current group is the "group-selector"'s, the undo entry
// the "interface-client"'s.
//
// A source that is not a group of the instance, the current group itself,
// or text that is no number does nothing; without client or selector the
// commands log and do nothing.
//
// Ownership: the bridge references belong to the controller (each named
// relative to the child that gave it); bridges, selector and client belong
// to the tree. Threads: the user-interface thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Target.h"

namespace dax {

class CAudioInterfaceClient;
class CParamBridge;
class CParamGroupSelector;

class CParamGroupController : public CObject {
public:
    CParamGroupController() = default;
    ~CParamGroupController() override;

    ErrorChain* initChilds() override;
    void uninit() override;

    virtual ErrorChain* onCopyGroupFrom(CAttrMap& args);
    virtual ErrorChain* onGroupChange();
    virtual ErrorChain* onResetGroup();

    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEventWithArgs(info, "copy-group-from", DAX_EVENT_ARGS_THUNK(CParamGroupController, onCopyGroupFrom));
        classInfoSetEvent(info, "group-change", DAX_EVENT_THUNK(CParamGroupController, onGroupChange));
        classInfoSetEvent(info, "reset-group", DAX_EVENT_THUNK(CParamGroupController, onResetGroup));
    }

    CInlineArray<CTarget<CParamBridge>*, 8> bridges;
    CTarget<CParamGroupSelector> groupSelector;
    CTarget<CAudioInterfaceClient> client;

private:
    void addBridge(CObject* owner, const CString& path);
    void releaseBridges();
};

} // namespace dax
