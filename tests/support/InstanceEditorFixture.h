#pragma once
// An instance and one editor over a shared fixture tree, for the tests of
// the editor's parameter bindings and lists: the instance made from the
// shared tree's "plugin" template with the named parameters bound under
// plugin.modMain, the editor a compiled fixture loaded under a root whose
// "BaseConnectorRootPtr" points at the instance's root, as the VST3 editor
// does, with its client connector at 20 frames a second. A test fixture
// derives from it and calls open() from its constructor, once its own
// members (a data provider, say) exist.
#include "support/InterfaceFixture.h"

#include "Audio/AudioInterfaceBase.h"
#include "UI/Params/ParamBridge.h"

#include <string>
#include <utility>
#include <vector>

namespace ifacetest {

struct InstanceEditor {
    InstanceEditor() = default;
    ~InstanceEditor()
    {
        if (root)
            root->destroy();
        if (base && boundProvider)
            base->setDataProvider(nullptr);
        if (instanceRoot)
            instanceRoot->destroy();
        dax::platform::mainLoop().runUntilIdle();
    }
    InstanceEditor(const InstanceEditor&) = delete;
    InstanceEditor& operator=(const InstanceEditor&) = delete;

    // Makes both; sharedError is the shared tree's load error, dataProvider
    // (optional) the audio side's data provider. error says what failed.
    void open(const std::string& sharedError, const std::vector<std::string>& params, const char* editorFixture,
        int pumpTicks, dax::CAudioInterfaceDataProvider* dataProvider = nullptr)
    {
        error = sharedError;
        instanceRoot = new dax::CObject();
        instanceRoot->setupAsTreeRoot(new dax::CNotifyServer());
        if (!error.empty())
            return;
        dax::CObject* plugin = nullptr;
        error = daxtest::takeText(instanceRoot->createChild(plugin, "plugin", "plugin", true, nullptr, nullptr));
        collector = findAs<dax::CAudioParamCollector>(instanceRoot, "plugin.param-collector");
        base = findAs<dax::CAudioInterfaceBase>(instanceRoot, "plugin.interface-base");
        if (!collector || (dataProvider && !base) || !error.empty())
            return;
        if (dataProvider) {
            boundProvider = dataProvider;
            base->setDataProvider(dataProvider);
        }
        for (const std::string& n : params)
            collector->getParam(("plugin.modMain." + n).c_str());
        collector->bindParamDefs();

        dax::platform::mainLoop().setLoopThread();
        root = new dax::CObject();
        root->setupAsTreeRoot(new dax::CNotifyServer());
        daxtest::takeText(root->setAttrPointer("BaseConnectorRootPtr", &instanceRoot, true));
        error = daxtest::takeText(root->loadXMLData(fixturePath(editorFixture).c_str(), false));
        client = findAs<dax::CAudioInterfaceClient>(root, "ui.interface-client");
        auto* connector = findAs<dax::CParamInterfaceClientConnectorUni>(root, "ui.interface-client-connector");
        if (connector)
            error += daxtest::takeText(connector->setAttrDouble("fps", 20.0, true));
        pump(pumpTicks);
    }

    dax::CObject* find(const std::string& path) { return root->findObject(path.c_str()); }
    dax::CObject* ui() { return find("ui"); }
    dax::CParamBridge* bridge(const std::string& name)
    {
        return dynamic_cast<dax::CParamBridge*>(find("ui." + name + "-bridge"));
    }
    // Makes an object by tag under parent with attributes set as a
    // definition sets them; the error text goes to lastError.
    template <class T = dax::CObject>
    T* make(dax::CObject* parent, const char* tag, const char* name, const Attrs& attrs = {})
    {
        return ifacetest::makeWithAttrs<T>(parent, tag, name, attrs, lastError);
    }
    // The audio side's values of one group of a parameter.
    std::vector<double> values(const std::string& relName, int32_t group = 0)
    {
        return paramValues(collector->getParam(("plugin.modMain." + relName).c_str()), group);
    }
    std::vector<std::string> historyTitles() { return ifacetest::historyTitles(base); }

    std::string error;
    std::string lastError;
    dax::CObject* instanceRoot = nullptr;
    dax::CObject* root = nullptr;
    dax::CAudioParamCollector* collector = nullptr;
    dax::CAudioInterfaceBase* base = nullptr;
    dax::CAudioInterfaceClient* client = nullptr;
    dax::CAudioInterfaceDataProvider* boundProvider = nullptr;
};

} // namespace ifacetest
