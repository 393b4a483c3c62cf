#pragma once
// An instance and its editors joined by the command channel, for the tests
// of the parameter interface, the audio interface and the visualisation
// collector. The shared tree is the fixture InterfaceShared.xml (converters,
// parameter definitions, the instance templates "plugin" and
// "plugin-export"); an editor is InterfaceEditor.xml loaded under a root
// whose "BaseConnectorRootPtr" points at the instance's root, as the VST3
// editor does. The main-thread loop runs on a hand-set clock; pump() moves it
// on and runs the client connectors' timers.
#include "Audio/AudioEnv.h"
#include "Audio/AudioInterfaceBase.h"
#include "Audio/AudioInterfaceClient.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Audio/AudioPresetBank.h"
#include "Audio/AudioVizCollector.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "Other/ParamInterfaceConnector.h"
#include "Other/ParamInterfaceMessage.h"
#include "Platform/MainLoop.h"
#include "support/TestPaths.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ifacetest {

inline std::string fixturePath(const char* name)
{
    return daxtest::buildDir() + "/tests/definitions/" + name;
}

// The hand-set clock of the main-thread loop (installed once).
inline dax::platform::ManualMainLoopClock& loopClock()
{
    static dax::platform::ManualMainLoopClock clock;
    return clock;
}

// Registers the embedded resources, installs the loop clock and loads the
// named fixture into the shared tree; returns the load error ("" on
// success). Callers register their own classes first and call this once.
inline std::string loadSharedFixture(const char* name)
{
    daxtest::registerFramework();
    dax::platform::mainLoop().setClock(&loopClock());
    return daxtest::takeText(dax::sharedTreeRoot()->loadXMLData(fixturePath(name).c_str(), false));
}

// Loads the shared fixture once per process; returns the load error ("" on
// success).
inline const std::string& sharedTreeError()
{
    static const std::string error = loadSharedFixture("InterfaceShared.xml");
    return error;
}

// The parameters every instance binds, under plugin.modMain.
inline const std::vector<std::string>& instanceParamNames()
{
    static const std::vector<std::string> names = {"gain", "curve", "pair", "twogroup", "preset-name", "instance-name",
        "host-track-name", "export-slot", "io-params.group-names"};
    return names;
}

template <class T> T* findAs(dax::CObject* from, const char* path)
{
    return from ? dynamic_cast<T*>(from->findObject(path)) : nullptr;
}

// Attribute names and texts, as a definition sets them.
using Attrs = std::vector<std::pair<std::string, std::string>>;

// Makes an object by tag under parent with attrs; the error text goes to
// error ("" on success).
template <class T = dax::CObject>
T* makeWithAttrs(dax::CObject* parent, const char* tag, const char* name, const Attrs& attrs, std::string& error)
{
    dax::CAttrMap map;
    for (const auto& [k, v] : attrs)
        dax::attrMapFindOrInsertCStr(map, k.c_str()).setFromText(v.c_str());
    T* out = nullptr;
    error = daxtest::takeText(parent->createChild(out, tag, name, false, &map, nullptr));
    return out;
}

// The values of one group of a parameter (all components).
inline std::vector<double> paramValues(dax::CAudioParam* p, int32_t group)
{
    dax::CAudioParamLock lock(p, nullptr);
    const double* v = p->storage.getGroup(group);
    const int32_t n = p->storage.getElementCount(group) * p->storage.esize;
    return v ? std::vector<double>(v, v + n) : std::vector<double>();
}

// The titles of the interface base's change-log entries, oldest first.
inline std::vector<std::string> historyTitles(dax::CAudioInterfaceBase* base)
{
    std::vector<std::string> out;
    if (!base || !base->history)
        return out;
    for (int32_t i = 0; i < base->history->entries.count; ++i)
        out.push_back(daxtest::str(base->history->entries[i]->title));
    return out;
}

// Makes an instance's root from the shared tree's "plugin" template (the
// shared tree already loaded by the caller) and binds the named parameters
// under plugin.modMain; returns the error text ("" on success). The caller
// owns the root.
inline std::string makeInstanceRoot(dax::CObject*& root, const std::vector<std::string>& params)
{
    root = new dax::CObject();
    root->setupAsTreeRoot(new dax::CNotifyServer());
    dax::CObject* plugin = nullptr;
    std::string error = daxtest::takeText(root->createChild(plugin, "plugin", "plugin", true, nullptr, nullptr));
    auto* collector = findAs<dax::CAudioParamCollector>(root, "plugin.param-collector");
    if (!collector)
        return error.empty() ? "no parameter collector" : error;
    for (const std::string& n : params)
        collector->getParam(("plugin.modMain." + n).c_str());
    collector->bindParamDefs();
    return error;
}

struct Instance {
    explicit Instance(const char* templateName = "plugin")
    {
        error = sharedTreeError();
        root = new dax::CObject();
        root->setupAsTreeRoot(new dax::CNotifyServer());
        if (!error.empty())
            return;
        error = daxtest::takeText(root->createChild(plugin, templateName, "plugin", true, nullptr, nullptr));
        env = findAs<dax::CAudioEnv>(root, "plugin.audio-env");
        collector = findAs<dax::CAudioParamCollector>(root, "plugin.param-collector");
        viz = findAs<dax::CAudioVizCollector>(root, "plugin.viz-collector");
        baseConnector = findAs<dax::CParamInterfaceBaseConnectorUni>(root, "plugin.interface-base-connector");
        base = findAs<dax::CAudioInterfaceBase>(root, "plugin.interface-base");
        master = findAs<dax::CAudioParamRegistry>(root, "plugin.param-registry");
        if (!collector)
            return;
        for (const std::string& n : instanceParamNames())
            collector->getParam(("plugin.modMain." + n).c_str());
        collector->bindParamDefs();
    }
    ~Instance()
    {
        if (root)
            root->destroy();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    dax::CAudioParam* param(const std::string& relName)
    {
        return collector->getParam(("plugin.modMain." + relName).c_str());
    }
    // The values of one group of a parameter (all components).
    std::vector<double> values(const std::string& relName, int32_t group = 0)
    {
        return ifacetest::paramValues(param(relName), group);
    }
    std::vector<std::string> historyTitles() { return ifacetest::historyTitles(base); }

    std::string error;
    dax::CObject* root = nullptr;
    dax::CObject* plugin = nullptr;
    dax::CAudioEnv* env = nullptr;
    dax::CAudioParamCollector* collector = nullptr;
    dax::CAudioVizCollector* viz = nullptr;
    dax::CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    dax::CAudioInterfaceBase* base = nullptr;
    dax::CAudioParamRegistry* master = nullptr;
};

struct Editor {
    // fps 0 leaves the polling timer unmade.
    explicit Editor(Instance& instance, double fps = 50.0) : instanceRoot(instance.root)
    {
        dax::platform::mainLoop().setLoopThread();
        root = new dax::CObject();
        root->setupAsTreeRoot(new dax::CNotifyServer());
        daxtest::takeText(root->setAttrPointer("BaseConnectorRootPtr", &instanceRoot, true));
        error = daxtest::takeText(root->loadXMLData(fixturePath("InterfaceEditor.xml").c_str(), false));
        client = findAs<dax::CAudioInterfaceClient>(root, "ui.interface-client");
        connector = findAs<dax::CParamInterfaceClientConnectorUni>(root, "ui.interface-client-connector");
        if (connector && fps > 0)
            setFps(fps);
    }
    ~Editor() { close(); }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    void setFps(double fps)
    {
        period = 1.0 / fps;
        error += daxtest::takeText(connector->setAttrDouble("fps", fps, true));
    }
    // The editor goes away (its tree is destroyed).
    void close()
    {
        if (root)
            root->destroy();
        root = nullptr;
        client = nullptr;
        connector = nullptr;
    }

    dax::CObject* instanceRoot;
    dax::CObject* root = nullptr;
    dax::CAudioInterfaceClient* client = nullptr;
    dax::CParamInterfaceClientConnectorUni* connector = nullptr;
    double period = 0.02;
    std::string error;
};

// Moves the loop's clock on by a tick and runs what is due: every editor's
// timer polls its queue once.
inline void pump(int ticks = 1)
{
    for (int i = 0; i < ticks; ++i) {
        loopClock().advance(0.05);
        dax::platform::mainLoop().runPending();
    }
}

// The command name of a message block.
inline std::string commandOf(const dax::ByteBuffer& block)
{
    if (block.size < 4)
        return {};
    uint32_t n = 0;
    std::memcpy(&n, block.data, 4);
    return n <= block.size - 4 ? std::string(reinterpret_cast<const char*>(block.data) + 4, n) : std::string();
}

// The command names waiting for a client, oldest first; the queue is left
// empty.
inline std::vector<std::string> drainCommands(dax::CParamInterfaceBaseConnector* connector, int32_t clientId)
{
    std::vector<std::string> out;
    dax::ByteBuffer block;
    while (connector->popQueuedDataBlock(clientId, block))
        out.push_back(commandOf(block));
    return out;
}

inline std::vector<uint8_t> bytesOf(const dax::ByteBuffer& block)
{
    return std::vector<uint8_t>(block.data, block.data + block.size);
}

// Little-endian builders of hand-made messages.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& f64(double v)
    {
        uint8_t raw[8];
        std::memcpy(raw, &v, 8);
        b.insert(b.end(), raw, raw + 8);
        return *this;
    }
    Bytes& str(const std::string& s)
    {
        u32(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& bytes)
    {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
};

// ---------------------------------------------------------------- recorders

// What a parameter listener received: "info" or "no-info", and each update.
struct RecordedUpdate {
    int32_t group = 0;
    int32_t offset = 0;
    int32_t count = 0;
    bool replacing = false;
    std::vector<double> values;
};

class RecordingParamListener : public dax::CParamInterfaceParamListener {
public:
    dax::ErrorChain* onParamInfo(dax::CInputStream& reader) override
    {
        uint32_t flag = 0;
        DAX_TRY(reader.read(&flag, 4));
        if (flag) {
            dax::CAudioParamInfo* info = nullptr;
            DAX_TRY(dax::CAudioParamInfo::createAndLoad(info, reader));
            infoNames.push_back(daxtest::str(info->name));
            delete info;
        }
        events.push_back(flag ? "info" : "no-info");
        return nullptr;
    }
    void onParamUpdate(const dax::CAudioParamUpdate& u) override
    {
        RecordedUpdate r;
        r.group = u.group;
        r.offset = u.elementOffset;
        r.count = u.elementCount;
        r.replacing = u.isReplacing;
        if (u.values && u.dtype == dax::kParamDataFloat)
            r.values.assign(u.values, u.values + size_t(u.elementCount) * size_t(u.esize));
        updates.push_back(r);
        events.push_back("update " + std::to_string(u.group));
    }
    std::vector<std::string> events;
    std::vector<std::string> infoNames;
    std::vector<RecordedUpdate> updates;
};

class RecordingRegistryListener : public dax::CParamInterfaceRegistryListener {
public:
    void onRegistryListening() override { idAtListening.push_back(idSlot ? *idSlot : 0); }
    void onRegistryUpdate(
        bool factory, const dax::CString& registryId, const dax::CStringList& names, int32_t current) override
    {
        std::string line = std::string(factory ? "factory " : "session ") + daxtest::str(registryId) + " " +
            std::to_string(current) + " [";
        for (int32_t i = 0; i < names.count(); ++i)
            line += (i ? "," : "") + daxtest::str(names[i]);
        lists.push_back(line + "]");
    }
    dax::ErrorChain* onPresetData(uint32_t requestId, dax::CAudioPreset& preset) override
    {
        data.push_back("preset " + std::to_string(requestId) + " " + daxtest::str(preset.name));
        return nullptr;
    }
    dax::ErrorChain* onBankData(uint32_t requestId, dax::CAudioPresetBank& bank) override
    {
        data.push_back("bank " + std::to_string(requestId) + " " + std::to_string(bank.count()));
        return nullptr;
    }
    const uint32_t* idSlot = nullptr;
    std::vector<uint32_t> idAtListening;
    std::vector<std::string> lists;
    std::vector<std::string> data;
};

// The plug-in core as the audio interface sees it.
class TestDataProvider : public dax::CAudioInterfaceDataProvider {
public:
    uint32_t getInternalChannelCount() override { return 6; }
    uint32_t getGroupCount() override { return 3; }
    uint32_t getInputChannelCount() override { return 2; }
    uint32_t getOutputChannelCount() override { return 4; }
    uint32_t getSideChainChannelCount() override { return 1; }
    double getSampleRate() override { return rate; }
    void beginParamEdit(dax::CAudioParam* p, uint32_t g, uint32_t e) override
    {
        edits.push_back("begin " + daxtest::str(p->name()) + " " + std::to_string(g) + " " + std::to_string(e));
    }
    void endParamEdit(dax::CAudioParam* p, uint32_t g, uint32_t e) override
    {
        edits.push_back("end " + daxtest::str(p->name()) + " " + std::to_string(g) + " " + std::to_string(e));
    }
    void importChannelLabels() override { ++labelImports; }
    double rate = 48000.0;
    std::vector<std::string> edits;
    int labelImports = 0;
};

// Counts the events it is subscribed to (test class "test:event-counter").
class CEventCounter : public dax::CObject {
public:
    dax::ErrorChain* onEvent()
    {
        ++count;
        return nullptr;
    }
    static void initClassInfo(dax::CClassInfo& info)
    {
        dax::CObject::initClassInfo(info);
        dax::classInfoSetEvent(info, "count", DAX_EVENT_THUNK(CEventCounter, onEvent));
    }
    int count = 0;
};

// An event counter under parent (which must be served by an event bridge),
// subscribed to sender's event.
inline CEventCounter* countEvents(dax::CObject* parent, dax::CObject* sender, const char* event)
{
    static bool registered = [] {
        static const dax::ClassTable table[] = {
            {"test:event-counter", &dax::createObjectOfClass<CEventCounter>, &CEventCounter::initClassInfo},
            {"", nullptr, nullptr},
        };
        dax::freeErrorChain(dax::registerClassTable(table));
        return true;
    }();
    (void)registered;
    dax::CObject* made = nullptr;
    dax::freeErrorChain(parent->addChild(made, "test:event-counter", "counter", false));
    made->listenObject(sender->getFullName(), event, "count");
    return static_cast<CEventCounter*>(made);
}

// Hands a hand-made message to the base as a client would.
inline std::string sendRaw(Instance& instance, const Bytes& message)
{
    return daxtest::takeText(instance.baseConnector->processClientData(message.b.data(), int32_t(message.b.size())));
}

} // namespace ifacetest
