// State-switch definitions over a live instance and its editor bindings:
// the shared tree is the ui-parameter tests' fixture (a small instance,
// parameters of every kind, the run-time templates "ui:ui-param",
// "ui:meter1" and "ui:meter2"); the editor is made by code under an event
// bridge, as the editor's objects live, so that they hear one another: the
// command channel polled as the editor polls it, bridges holding their
// parameters, a panel of plain objects and a state switch whose definition
// comes from the input. Then the bridges' values change, as a user's edits
// change them, so the switch applies its states again.
//
// The input is text, one field per line: the switch's "target", its
// "bridge", then one "ui:state-data" per line as
//   if TAB state-tag TAB state-target TAB state-attrs [TAB name=value ...]
// a line starting with a blank nests its state in the one before. The
// selector byte gives the values the bridges take afterwards, and whether
// the switch is built once with its states there, as a definition builds
// it, or made empty first and built again with them (then its states run
// as each new ui-param first reads its bridge, while the build goes on).
// The target runs on one thread, the main-thread loop pumped by hand.
#include "Audio/AudioInterfaceBase.h"
#include "Audio/AudioParamCollector.h"
#include "Core/Objects/AttrMap.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Objects/Object.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "Platform/MainLoop.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/StateSwitch.h"
#include "fuzz/FuzzRegistry.h"
#include "fuzz/FuzzSupport.h"
#include "registry/ClassTables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifndef DAX_FUZZ_SEED_TREES
#error "DAX_FUZZ_SEED_TREES names the compiled fixture folder (fuzz/CMakeLists.txt)"
#endif

namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;

dax::platform::ManualMainLoopClock& loopClock()
{
    static dax::platform::ManualMainLoopClock clock;
    return clock;
}

void loadShared()
{
    static const bool loaded = [] {
        daxfuzz::ensureRegistry();
        daxtest::registerFramework();
        dax::platform::mainLoop().setClock(&loopClock());
        dax::platform::mainLoop().setLoopThread();
        const std::string path = std::string(DAX_FUZZ_SEED_TREES) + "/UIParamsShared.xml";
        if (dax::ErrorChain* e = dax::sharedTreeRoot()->loadXMLData(path.c_str(), false)) {
            std::fprintf(stderr, "fuzz_state_switch: the fixture does not load: %s\n",
                         dax::errorChainText(e).c_str());
            std::abort();
        }
        return true;
    }();
    (void)loaded;
}

void pump(int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        loopClock().advance(0.05);
        dax::platform::mainLoop().runPending();
    }
}

// Makes an object as a definition makes it; null when that fails.
dax::CObject* make(dax::CObject* parent, const char* tag, const char* name, const Attrs& attrs)
{
    dax::CAttrMap map;
    for (const auto& [k, v] : attrs)
        dax::attrMapFindOrInsertCStr(map, k.c_str()).setFromText(v.c_str());
    dax::CObject* out = nullptr;
    dax::freeErrorChain(parent->createChild(out, tag, name, false, &map, nullptr));
    return out;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

// The state-data of one line under parent.
void addState(dax::CObject* parent, const std::string& line, int index)
{
    const std::vector<std::string> fields = split(line, '\t');
    Attrs attrs;
    static const char* const names[4] = {"if", "state-tag", "state-target", "state-attrs"};
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k < 4) {
            attrs.emplace_back(names[k], fields[k]);
            continue;
        }
        const size_t eq = fields[k].find('=');
        if (eq != std::string::npos && eq > 0)
            attrs.emplace_back(fields[k].substr(0, eq), fields[k].substr(eq + 1));
    }
    make(parent, "ui:state-data", ("s" + std::to_string(index)).c_str(), attrs);
}

// The states of lines[2...] under the switch.
void addStates(dax::CObject* sw, const std::vector<std::string>& lines)
{
    dax::CObject* last = nullptr;
    for (size_t k = 2; k < lines.size(); ++k) {
        const bool nested = !lines[k].empty() && lines[k][0] == ' ' && last;
        addState(nested ? last : sw, nested ? lines[k].substr(1) : lines[k], int(k));
        if (!nested && sw->children.count > 0)
            last = sw->children[sw->children.count - 1];
    }
}

// The switch built as the loader builds a definition's object: its own
// steps, its children complete, then its build; one that fails goes.
void buildAsDefinition(dax::CObject* ui, const Attrs& attrs, const std::vector<std::string>& lines)
{
    dax::CObject* sw = nullptr;
    if (dax::ErrorChain* e = ui->addChild(sw, "ui:state-switch", "sw", true)) {
        dax::freeErrorChain(e);
        if (sw)
            sw->destroy();
        return;
    }
    dax::ErrorChain* e = nullptr;
    for (const auto& [k, v] : attrs)
        if (!e)
            e = sw->setAttribute(k.c_str(), v.c_str(), false);
    if (!e)
        e = sw->init();
    if (!e)
        e = sw->createTemplateChildren();
    if (!e) {
        addStates(sw, lines);
        e = sw->initChilds();
    }
    if (e) {
        dax::freeErrorChain(e);
        sw->destroy();
    }
}

// The switch made empty, then given its states and built again.
void buildAgain(dax::CObject* ui, const Attrs& attrs, const std::vector<std::string>& lines)
{
    dax::CObject* sw = make(ui, "ui:state-switch", "sw", attrs);
    if (!sw)
        return;
    addStates(sw, lines);
    dax::freeErrorChain(sw->initChilds());
}

struct Editor {
    Editor()
    {
        instance = new dax::CObject();
        instance->setupAsTreeRoot(new dax::CNotifyServer());
        dax::CObject* plugin = nullptr;
        dax::freeErrorChain(instance->createChild(plugin, "plugin", "plugin", true, nullptr, nullptr));
        auto* collector = dynamic_cast<dax::CAudioParamCollector*>(instance->findObject("plugin.param-collector"));
        if (!collector) {
            std::fprintf(stderr, "fuzz_state_switch: the instance does not build\n");
            std::abort();
        }
        for (const char* n : {"single", "flag", "text", "gain", "group-names"})
            collector->getParam((std::string("plugin.modMain.") + n).c_str());
        collector->bindParamDefs();

        root = new dax::CObject();
        root->setupAsTreeRoot(new dax::CNotifyServer());
        dax::freeErrorChain(root->setAttrPointer("BaseConnectorRootPtr", &instance, true));
        ui = make(root, "ui:ui-event-bridge", "ui", {});
        dax::CObject* connector = make(ui, "other:param-interface-client-connector-uni", "interface-client-connector",
            {{"timer-tag", "core:timer"}, {"base-connector", "plugin.interface-base-connector"}});
        make(ui, "audio:interface-client", "interface-client",
             {{"client-connector", "^interface-client-connector"}, {"group-names-param", "plugin.modMain.group-names"}});
        for (const char* n : {"flag", "single", "text", "gain"})
            make(ui, "ui:param-bridge", (std::string(n) + "-bridge").c_str(),
                 {{"interface-client", "ui.interface-client"}, {"param", std::string("plugin.modMain.") + n}});
        dax::CObject* panel = make(ui, "core:object", "panel", {});
        make(panel, "core:object", "info", {{"hint", ""}});
        make(panel, "core:object", "spectrum", {{"kind", "none"}});
        // Without an event bridge above them, or without the polling, the
        // bridges would never hear from the instance and the switch would
        // never run again after its build.
        if (connector)
            dax::freeErrorChain(connector->setAttrDouble("fps", 20.0, true));
        pump(3);
        auto* flag = dynamic_cast<dax::CParamBridge*>(root->findObject("ui.flag-bridge"));
        if (!flag || !flag->hasInfo()) {
            std::fprintf(stderr, "fuzz_state_switch: the bridges receive nothing from the instance\n");
            std::abort();
        }
    }
    ~Editor()
    {
        root->destroy();
        instance->destroy();
        dax::platform::mainLoop().runUntilIdle();
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // A bridge's value changed as a user's edit changes it.
    void setValue(const char* bridge, double v)
    {
        if (auto* b = dynamic_cast<dax::CParamBridge*>(root->findObject((std::string("ui.") + bridge).c_str())))
            b->setValues(0, 0, &v);
        pump(2);
    }

    dax::CObject* instance = nullptr;
    dax::CObject* root = nullptr;
    dax::CObject* ui = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    if (in.size > 4096)
        return 0;
    loadShared();
    const std::vector<std::string> lines = split(std::string(reinterpret_cast<const char*>(in.data), in.size), '\n');
    if (lines.size() > 64)
        return 0;
    Editor editor;
    // The selector's bits: flag values -2..5 from bits 0-2, single 0..3 from
    // bits 3-4, flag 0..3 from bits 5-6; bit 7 builds the switch once.
    const Attrs attrs = {{"target", lines[0]}, {"bridge", lines.size() > 1 ? lines[1] : ""}};
    if (in.selector & 0x80)
        buildAsDefinition(editor.ui, attrs, lines);
    else
        buildAgain(editor.ui, attrs, lines);
    editor.setValue("flag-bridge", double(int(in.selector & 7) - 2));
    editor.setValue("single-bridge", double((in.selector >> 3) & 3));
    editor.setValue("flag-bridge", double((in.selector >> 5) & 3));
    editor.setValue("gain-bridge", 3.0);
    return 0;
}
