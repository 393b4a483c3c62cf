#pragma once
// The application object: made once at start-up, it fills the class
// registry from the generated class tables, registers the embedded
// resources and loads the shared definition tree ("shared::"); afterwards it
// gives every plug-in instance and every editor a root tree of its own.
#include "Core/System/ErrorChain.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"

namespace dax {

class CObject;

class CApplication : public CDaxMemAllocator {
public:
    // Fills the registry, the resource map and the shared tree. Failures of
    // the steps are logged and dropped: the result is always null.
    ErrorChain* init();
    // Makes the shared tree and loads the named compiled tree into it (or
    // runs the root's lifecycle when name is empty). Fails when a shared
    // tree exists already.
    ErrorChain* initSharedObject(const CString& name);
    // Makes a new root tree with its own notify server, loaded from the
    // named compiled tree (or initialised empty). out is written only on
    // success; the caller destroys the tree with CObject::destroy.
    ErrorChain* initRootObject(CObject*& out, const CString& name);
    // Ends the application object (the shared tree stays until unload).
    void finalize();
};

// The application object; null until the bootstrap succeeded.
extern CApplication* theApplication;

// Called by each plug-in instance when it is made and when it goes.
ErrorChain* wrapperStartHook();
void wrapperStopHook();

} // namespace dax
