// The functions the plug-in module exports, and nothing else: what Linux
// hosts call (ModuleEntry, ModuleExit, GetPluginFactory) and the bundle
// entry points of the original platform (bundleEntry, bundleExit). The
// framework starts when the module is loaded (its start-up sequence runs
// as static initialisation) and ends when it is unloaded, so the entry and
// exit functions have nothing to do.
#include "Audio/VST/VSTPluginFactory.h"
#include "Core/App/Startup.h"

#define VARNELLE_EXPORT extern "C" __attribute__((visibility("default")))

VARNELLE_EXPORT bool ModuleEntry(void*)
{
    dax::linkStartupSequence();
    return true;
}

VARNELLE_EXPORT bool ModuleExit()
{
    return true;
}

VARNELLE_EXPORT bool bundleEntry(void*)
{
    return true;
}

VARNELLE_EXPORT bool bundleExit()
{
    return true;
}

VARNELLE_EXPORT Steinberg::IPluginFactory* GetPluginFactory()
{
    return dax::getPluginFactory();
}
