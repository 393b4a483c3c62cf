// The built bundle's edit controller and its editor view, made as a Linux
// host makes them: an instance from the bundle's factory, initialised with
// a host application, a component handler recording the edits, the view
// from createView on a test frame. The tests attach the view to windows
// of their own. Owns the instance and the view; main thread only.
#pragma once

#include "EditorTestSupport.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "render/VstHost.h"
#include "support/TempFolder.h"

#include <cstdlib>

namespace editortest {

// The built bundle, opened once per process as a host opens it. Its
// preferences live in a folder of the process's own, made before the first
// open: neither the user's stored colour scheme and meter timing nor what an
// earlier run stored change what a test sees.
inline vsthost::PluginModule& bundleModule()
{
    static daxtest::TempFolder prefs;
    static vsthost::PluginModule m;
    if (!m.handle()) {
        setenv("XDG_CONFIG_HOME", (prefs / "cfg").c_str(), 1);
        m.open(VARNELLE_BUNDLE);
    }
    return m;
}

// An instance from the module's factory, initialised with the host
// context; false when it could not be made or initialised (what was made is
// left in component and controller for the caller to release).
inline bool makeInstance(vsthost::PluginModule& module, Steinberg::FUnknown* context,
    Steinberg::Vst::IComponent*& component, Steinberg::Vst::IEditController*& controller)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    IPluginFactory* factory = module.factory();
    PClassInfo info;
    void* obj = nullptr;
    if (!factory || factory->getClassInfo(0, &info) != kResultOk ||
        factory->createInstance(info.cid, IComponent::iid, &obj) != kResultOk)
        return false;
    component = static_cast<IComponent*>(obj);
    component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
    return component->initialize(context) == kResultOk && controller;
}

struct BundleEditor {
    explicit BundleEditor(vsthost::PluginModule& module)
    {
        using namespace Steinberg::Vst;
        if (!makeInstance(module, &app, component, controller))
            return;
        controller->setComponentHandler(&handler);
        view = controller->createView(ViewType::kEditor);
        if (view)
            view->setFrame(&frame);
    }
    ~BundleEditor() { close(); }
    BundleEditor(const BundleEditor&) = delete;
    BundleEditor& operator=(const BundleEditor&) = delete;

    // Removes and releases the view, then the instance; a second call does
    // nothing. Callers whose windows the view lives in call it before those
    // windows go.
    void close()
    {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
            view = nullptr;
        }
        if (controller) {
            controller->setComponentHandler(nullptr);
            controller->release();
            controller = nullptr;
        }
        if (component) {
            component->terminate();
            component->release();
            component = nullptr;
        }
    }

    vsthost::HostApplication app;
    vsthost::HostComponentHandler handler;
    TestFrame frame;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::IPlugView* view = nullptr;
};

} // namespace editortest
