// The start-up sequence of the executable: the steps whose objects live in
// other files are fixed in their places here (a function-local static is
// built at its first use, and its exit handler is registered then), and the
// last step runs the bootstrap. This file is linked only into binaries that
// call linkStartupSequence(): test programs set the framework up their own
// way. The bootstrap selects the FFT kernel set, the one place where Core/
// calls a higher layer (listed in tools/check-layers).
#include "Core/App/Application.h"
#include "Core/Streams/Bundle.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/System/ErrorChain.h"
#include "Core/App/Startup.h"
#include "Core/Memory/StartupSteps.h"
#include "Core/Memory/UpdateNotifier.h"
#include "Platform/ThreadRules.h"
#include "fft/Fft.h"

namespace dax {

namespace {

// The live-notifier registry of the update notifiers.
struct NotifierRegistryStep {
    NotifierRegistryStep() { (void)isNotifierAlive(nullptr); }
};

// The class registry (base class information, creator map,
// class-information list).
struct ClassRegistryStep {
    ClassRegistryStep() { (void)registeredTagCount(); }
};

// The bootstrap. A failure is logged; start-up goes on without an
// application object, and instances then refuse to initialise.
struct BootstrapStep {
    BootstrapStep()
    {
        ErrorChain* e = bootstrapApplication();
        reportErrorMessage(&e);
    }
};

__attribute__((init_priority(kStepNotifierRegistry))) NotifierRegistryStep notifierRegistryStep;
__attribute__((init_priority(kStepClassRegistry))) ClassRegistryStep classRegistryStep;
__attribute__((init_priority(kStepBootstrap))) BootstrapStep bootstrapStep;

} // namespace

ErrorChain* bootstrapApplication()
{
    // The thread that starts the framework is the one its main-thread rules
    // name.
    threadrules::markMainThread();
    // The kernel choice is the FFT engine's own; its status is only advice.
    (void)fftInitDispatch();
    locateBundle();
    CApplication* app = new CApplication();
    theApplication = app;
    if (ErrorChain* e = app->init()) {
        app->finalize();
        theApplication = nullptr;
        return e;
    }
    return nullptr;
}

void linkStartupSequence() {}

} // namespace dax
