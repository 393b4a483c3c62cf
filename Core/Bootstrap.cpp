// The start-up sequence of the executable: the steps whose objects live in
// other files are fixed in their places here (a function-local static is
// built at its first use, and its exit handler is registered then), and the
// last step runs the bootstrap. This file is linked only into binaries that
// call linkStartupSequence(): test programs set the framework up their own
// way.
#include "Core/Application.h"
#include "Core/ClassInfo.h"
#include "Core/ErrorChain.h"
#include "Core/Startup.h"
#include "Core/UpdateNotifier.h"

namespace dax {

namespace {

// Step 14: the live-notifier registry of the update notifiers.
struct NotifierRegistryStep {
    NotifierRegistryStep() { (void)isNotifierAlive(nullptr); }
};

// Steps 19 to 22: the class registry (base class information, creator map,
// class-information list).
struct ClassRegistryStep {
    ClassRegistryStep() { (void)registeredTagCount(); }
};

// Step 33: the bootstrap. A failure is logged; start-up goes on without an
// application object, and instances then refuse to initialise.
struct BootstrapStep {
    BootstrapStep()
    {
        ErrorChain* e = bootstrapApplication();
        reportErrorMessage(&e);
    }
};

__attribute__((init_priority(114))) NotifierRegistryStep notifierRegistryStep;
__attribute__((init_priority(119))) ClassRegistryStep classRegistryStep;
__attribute__((init_priority(133))) BootstrapStep bootstrapStep;

} // namespace

void linkStartupSequence() {}

} // namespace dax
