#pragma once
// The plug-in's class factory: one effect class described from the shared
// "project" object, created through CAudioWrapperVST3::createInstance.
// getPluginFactory gives the process-wide factory (a new reference each
// call), making it on the first call; it lives until the host releases its
// last reference. The SDK sources this project builds lack the factory
// helper, so the class is written here against IPluginFactory2.
//
// Threads: any thread the host loads the module on; the factory's creation
// is guarded by its own mutex.
#include "pluginterfaces/base/ipluginbase.h"

namespace dax {

// Null when the product's class identifier ("plugin-uuid") is not a UUID.
Steinberg::IPluginFactory* getPluginFactory();

} // namespace dax
