#include "Core/Objects/ObjectEventBridge.h"

namespace dax {

CObjectEventBridge::~CObjectEventBridge() = default;

ErrorChain* CObjectEventBridgeHandler::deliverBridgedEvent(CAttrMap& args)
{
    CAttrValue* listener = attrMapFind(args, "listener");
    CObject* target = findObject(listener ? listener->getText() : CString());
    if (!target)
        return nullptr;
    // Another object made under the same name since the post is not the
    // one the event was meant for.
    CAttrValue* id = attrMapFind(args, "listener-id");
    if ((id ? id->getInt() : 0) != target->instanceNumber)
        return nullptr;
    CAttrValue* proc = attrMapFind(args, "listener-proc");
    if (ErrorChain* e = target->runEventWithArgs(proc ? proc->getText() : CString(), args))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

} // namespace dax
