#include "Core/App/Application.h"

#include "Core/Objects/ClassInfo.h"
#include "Core/System/Log.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Objects/Object.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "Core/Memory/StartupSteps.h"
#include "registry/ClassTables.h"

namespace dax {

namespace {

// Exit handlers of the process-wide objects this file tears down; each is
// built at its step of the start-up sequence (Core/Memory/StartupSteps.h) so that its
// handler runs at the matching place of the unload.

// The embedded-resource map's nodes (the bytes are not owned).
struct ResourceMapExit {
    ~ResourceMapExit() { releaseResources(); }
};

// The shared tree, when one was made.
struct SharedTreeExit {
    ~SharedTreeExit()
    {
        if (CObject* shared = sharedTreeRoot()) {
            setSharedTreeRoot(nullptr);
            shared->destroy();
        }
    }
};

// The last handler registered and so the first run: the
// application object ends before anything it used goes away.
struct ApplicationExit {
    ~ApplicationExit()
    {
        if (CApplication* app = theApplication) {
            theApplication = nullptr;
            app->finalize();
        }
    }
};

__attribute__((init_priority(kStepResourceMap))) ResourceMapExit resourceMapExit;
__attribute__((init_priority(kStepSharedTree))) SharedTreeExit sharedTreeExit;
__attribute__((init_priority(kStepApplicationExit))) ApplicationExit applicationExit;

// Runs the three lifecycle operations of a root made without definitions;
// lines are the locations reported for each step.
ErrorChain* initEmptyRoot(CObject* root, int32_t initLine, int32_t templatesLine, int32_t childsLine)
{
    if (ErrorChain* e = root->init())
        return createError(e, __FILE__, initLine, emptyString, emptyString);
    if (ErrorChain* e = root->createTemplateChildren())
        return createError(e, __FILE__, templatesLine, emptyString, emptyString);
    if (ErrorChain* e = root->initChilds())
        return createError(e, __FILE__, childsLine, emptyString, emptyString);
    return nullptr;
}

} // namespace

CApplication* theApplication = nullptr;

ErrorChain* CApplication::init()
{
    writeLogLine("Initializing application...", true);
    registerBaseClassInfo();
    for (const ClassTable* table : classTables)
        logAndFree(registerClassTable(table));
    registerResources(embeddedResourceTable);
    logAndFree(initSharedObject("SharedData.xml"));
    return nullptr;
}

ErrorChain* CApplication::initSharedObject(const CString& name)
{
    if (sharedTreeRoot())
        return DAX_NEW_ERROR("@daxstr_CApplication_initSharedObject Shared object already exists.");
    CObject* shared = new CObject();
    // Registered before anything is loaded: objects initialised from now on
    // stay writable.
    setSharedTreeRoot(shared);
    shared->setupAsTreeRoot(nullptr);
    if (!name.isEmpty()) {
        if (ErrorChain* e = shared->loadXMLData(name, true))
            return DAX_PASS_ERROR(e);
        return nullptr;
    }
    return initEmptyRoot(shared, __LINE__, __LINE__, __LINE__);
}

ErrorChain* CApplication::initRootObject(CObject*& out, const CString& name)
{
    if (!sharedTreeRoot())
        return DAX_NEW_ERROR("@daxstr_CApplication_initRootObject No shared object created.");
    CObject* root = new CObject();
    root->setupAsTreeRoot(new CNotifyServer());
    ErrorChain* e = nullptr;
    if (!name.isEmpty()) {
        if ((e = root->loadXMLData(name, true)))
            e = DAX_PASS_ERROR(e);
    } else {
        e = initEmptyRoot(root, __LINE__, __LINE__, __LINE__);
    }
    if (e) {
        root->destroy();
        return e;
    }
    out = root;
    return nullptr;
}

void CApplication::finalize()
{
    writeLogLine("Finalizing application...", true);
    delete this;
}

ErrorChain* wrapperStartHook()
{
    return nullptr;
}

void wrapperStopHook() {}

} // namespace dax
