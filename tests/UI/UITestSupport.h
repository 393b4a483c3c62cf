#pragma once
// Shared set-up of the UI tests: the class registry with the product's
// shared definitions loaded into the shared tree (their run-time templates
// give timers and groups their defaults), an editor tree loaded from a
// fixture, the main-thread loop on a hand clock, and the headless desktop.
#include "Core/ObjectTestSupport.h"
#include "Core/Streams/ResourceReader.h"

#include "Platform/Headless/HeadlessDesktop.h"
#include "Platform/MainLoop.h"
#include "UI/Window/WindowSharedData.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace daxtest {

// An event's arguments as texts, by name.
inline std::map<std::string, std::string> argsAsText(dax::CAttrMap& args)
{
    std::map<std::string, std::string> out;
    for (dax::CAttrMapNode* n = args.first(); n; n = dax::CAttrMap::next(n))
        out[str(n->key)] = str(n->value.getText());
    return out;
}

// Loads the product's compiled SharedData.xml of this build into the shared
// tree, once. The product's resources are registered first: the tree loads
// its fonts and image sets from them.
inline void ensureSharedDefinitions()
{
    static const std::string error = [] {
        daxtest::registerFramework();
        const std::string path = buildDir() + "/definitions/SharedData.xml";
        return takeText(dax::sharedTreeRoot()->loadXMLData(path.c_str(), false));
    }();
    ASSERT_EQ(error, "");
}

// A tree loaded from a compiled fixture of tests/UI/data/definitions/, with
// the loop on a hand clock and the headless desktop installed. A host window
// handle, when given, becomes the tree root's "ParentWindow" before the tree
// loads, as a host's editor view sets it: the main window is then embedded.
// An instance's root, when given, is where the editor's client connector
// finds its base connector ("BaseConnectorRootPtr"), as the VST3 editor
// sets it.
struct EditorTree : TreeRoot {
    explicit EditorTree(
        const char* fixture = "EditorTimers.xml", void* parentWindow = nullptr, dax::CObject** instanceRoot = nullptr)
    {
        ensureSharedDefinitions();
        dax::platform::MainLoop& loop = dax::platform::mainLoop();
        loop.setLoopThread();
        loop.runUntilIdle();
        loop.setClock(&clock);
        dax::platform::setDesktop(&desktop);
        if (parentWindow)
            dax::attrMapFindOrInsertCStr(root->attributes, "ParentWindow").setPointer(parentWindow);
        if (instanceRoot)
            dax::attrMapFindOrInsertCStr(root->attributes, "BaseConnectorRootPtr").setPointer(instanceRoot);
        const std::string path = buildDir() + "/tests/definitions/" + fixture;
        loadError = takeText(root->loadXMLData(path.c_str(), false));
        shared = dynamic_cast<dax::CWindowSharedData*>(root->findObject("ui.window-shared-data"));
    }
    ~EditorTree()
    {
        root->destroy();
        root = nullptr;
        dax::platform::mainLoop().runUntilIdle();
        dax::platform::mainLoop().setClock(nullptr);
        dax::platform::setDesktop(nullptr);
    }
    // Advances the clock and runs one pass of the loop.
    int step(double seconds)
    {
        clock.advance(seconds);
        return dax::platform::mainLoop().runPending();
    }
    dax::CObject* find(const char* path) { return root->findObject(path); }

    dax::platform::ManualMainLoopClock clock;
    dax::platform::HeadlessDesktop desktop;
    std::string loadError;
    dax::CWindowSharedData* shared = nullptr;
};

} // namespace daxtest
