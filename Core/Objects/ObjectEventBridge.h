#pragma once
// Event bridges carry argument maps from any thread to the thread that owns a
// tree. An object that carries a bridge (usesAncestorBridge false) serves
// itself and every object below it that has no bridge of its own.
#include "Core/Objects/AttrMap.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/PoolAllocator.h"

namespace dax {

class CObjectEventBridge : public CDaxMemAllocator {
public:
    virtual ~CObjectEventBridge();
    // Takes its own copy of args and has the bridge's owner deliver it later
    // on the bridge's thread. Callable from any thread.
    virtual ErrorChain* postEvent(const CAttrMap& args) = 0;
};

// An object that carries a bridge and delivers what the bridge brings.
class CObjectEventBridgeHandler : public CObject {
public:
    // Runs the event "listener-proc" on the object "listener", when that
    // object still exists with the instance number "listener-id".
    virtual ErrorChain* deliverBridgedEvent(CAttrMap& args);
};

} // namespace dax
