/*
 * Builds a small parameter tree in memory so that registry and host-parameter tests can run
 * without the whole product. Definitions are made once and shared by the process, while an
 * Instance owns a tree of its own plus an undo object kept outside that tree. Construction goes
 * from environment to collector, then undo, the two registries and last the binding of parameters
 * to definitions, because later steps use pointers or names from earlier ones. Setup errors are
 * kept as text for the test to check, and the accessors then read and write parameters through the
 * collector.
 */
#pragma once
// An instance's parameter tree for the registry and host-parameter tests:
// definitions under shared::audio.modMain, and a plugin object with its
// environment, collector, the master registry "r463", the routing registry
// "DXIO" and an undo object.
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioParamUndo.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "ParamTestSupport.h"

#include <string>
#include <vector>

namespace h15test {

using daxtest::Attrs;
using daxtest::makeObject;

// Counts history notifications so a test can compare the number before and after an action.
// Nothing here resets the count.
class CountingUndo : public dax::CAudioParamUndo {
public:
    void onHistoryChanged() override { ++changes; }
    int changes = 0;
};

// The definitions of the tests' parameters (once per process).
inline void defineRegistryParams()
{
    // The static's initialiser runs the lambda on the first call only. Later instances reuse these
    // definitions, since running it again would add the same names to the shared folder twice.
    static bool done = [] {
        dax::CObject* audio = daxtest::converterFolder()->parent;
        dax::CObject* modMain = nullptr;
        makeObject(audio, "core:object", "modMain", {}, &modMain);
        dax::CObject* io = nullptr;
        makeObject(modMain, "core:object", "io-params", {}, &io);
        // Limits and defaults are passed as text, as attributes take them; the storage flag is
        // left out so that each caller picks its own.
        auto real = [](const char* min, const char* max, const char* def) {
            return Attrs{{"element-size", "1"},
                         {"converter", "shared::audio.paramcvt.real"},
                         {"min-values", min},
                         {"max-values", max},
                         {"def-values", def}};
        };
        // Takes the list by value, so the appended pair goes into a copy and the caller's list is
        // unchanged.
        auto with = [](Attrs a, const char* k, const char* v) {
            a.push_back({k, v});
            return a;
        };
        makeObject(modMain, "audio:param", "gain", with(real("-100", "100", "0"), "is-storable", "true"));
        makeObject(modMain, "audio:param", "mix", with(real("0", "100", "50"), "is-storable", "true"));
        makeObject(modMain, "audio:param", "persist", with(real("0", "10", "1"), "is-persistent", "true"));
        makeObject(modMain, "audio:param", "global-only", with(real("0", "10", "7"), "is-global", "true"));
        // The default lists three values against a single minimum and maximum, unlike the other
        // numeric parameters here, which have one default each.
        makeObject(modMain, "audio:param", "curve", with(real("-10", "10", "1,2,3"), "is-storable", "true"));
        makeObject(modMain, "audio:param", "bypass-enable",
                   {{"element-size", "1"},
                    {"converter", "shared::audio.paramcvt.enum-enable"},
                    {"min-values", "0"},
                    {"max-values", "1"},
                    {"def-values", "0"},
                    {"is-persistent", "true"}});
        makeObject(modMain, "audio:param", "oversampling",
                   {{"element-size", "1"},
                    {"converter", "shared::audio.paramcvt.real"},
                    {"min-values", "-60"},
                    {"max-values", "12"},
                    {"def-values", "0"},
                    {"is-storable", "true"}});
        makeObject(modMain, "audio:param", "level",
                   {{"element-size", "1"},
                    {"converter", "shared::audio.paramcvt.gain"},
                    {"min-values", "0"},
                    {"max-values", "4"},
                    {"def-values", "1"},
                    {"is-storable", "true"}});
        auto text = [](const char* def, const char* flag) {
            Attrs a{{"element-size", "1"},
                    {"data-type", "string"},
                    {"converter", "shared::audio.paramcvt.text"},
                    {"def-values", def}};
            // A null flag leaves the definition with no storage flag at all, as for group-names
            // below.
            if (flag)
                a.push_back({flag, "true"});
            return a;
        };
        // The name shown for the current preset is recorded for undo, so it is
        // storable as in the product.
        makeObject(modMain, "audio:param", "preset-name", text("Default", "is-storable"));
        // The instance's name belongs to the instance, not to a program.
        makeObject(modMain, "audio:param", "instance-name", text("Varnelle", "is-persistent"));
        makeObject(io, "audio:param", "grouping", with(real("0", "8", "0"), "is-storable", "true"));
        makeObject(io, "audio:param", "group-names", text("1,2,3,4,5,6,7,8", nullptr));
        return true;
    }();
    (void)done;
}

// Parameter names under plugin.modMain that every instance binds.
inline const std::vector<std::string>& instanceParamNames()
{
    // These names must match the definitions above: a parameter added to one place needs its entry
    // in the other. Those under io-params carry that prefix, as param() only puts
    // "plugin.modMain." in front.
    static const std::vector<std::string> names = {
        "gain", "mix", "persist", "global-only", "curve", "bypass-enable", "oversampling", "level",
        "preset-name", "instance-name", "io-params.grouping", "io-params.group-names"};
    return names;
}

struct Instance {
    // routingKept: the routing registry's "kept-when-left-out" (none when
    // empty).
    explicit Instance(const char* factoryFile = "FactoryROM.cbf", bool withUndo = true, bool routingGroupNames = true,
                      const char* routingKept = "")
    {
        dax::registerResources(dax::embeddedResourceTable);
        defineRegistryParams();
        // The root is the head of a tree separate from the one holding the definitions, so
        // destroying an instance leaves the definitions for the next one.
        root = new dax::CObject();
        root->setupAsTreeRoot(nullptr);
        makeObject(root, "core:object", "plugin", {}, &plugin);
        makeObject(plugin, "audio:audio-env", "audio-env", {});
        dax::CObject* c = nullptr;
        // The collector refers to the environment by name, so audio-env is created before it.
        makeObject(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, &c);
        collector = dynamic_cast<dax::CAudioParamCollector*>(c);
        if (withUndo) {
            // The undo object is no child of the root, which is why the destructor deletes it
            // separately. Without it the pointer stays null, and the registries get that null.
            undo = new CountingUndo();
            undo->collector = collector;
            undo->undoCountMax = 32;
        }
        // A failure does not stop the constructor: the text lands in masterError, empty on
        // success, and a test should check it before using master.
        masterError = makeRegistry("param-registry", "r463", "plugin.modMain", true, "Master preset",
                                   "plugin.modMain.preset-name", factoryFile, true, &master);
        routingError = makeRegistry("param-registry-io", "DXIO", "plugin.modMain.io-params", false, "Routing preset",
                                    "", "", routingGroupNames, &routing, routingKept);
        // The returned pointers are dropped on purpose. The calls make the names known to the
        // collector before bindParamDefs runs.
        for (const std::string& n : instanceParamNames())
            collector->getParam(("plugin.modMain." + n).c_str());
        collector->bindParamDefs();
    }
    ~Instance()
    {
        // The tree goes first because its registries were handed the undo pointer; deleting undo
        // earlier would leave them pointing at freed memory during their teardown.
        root->destroy();
        delete undo;
    }
    // A copy would share root and undo, and both destructors would then release them.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    std::string makeRegistry(const char* name, const char* id, const char* hierarchy, bool isMaster,
                             const char* naming, const char* nameParam, const char* file, bool groupNames,
                             dax::CAudioParamRegistry** out, const char* kept = "")
    {
        // Parameters are named under plugin while their definitions sit under audio;
        // def-name-remap carries that pair of prefixes.
        Attrs a{{"id", id},
                {"hierarchy", hierarchy},
                {"is-master", isMaster ? "true" : "false"},
                {"preset-naming", naming},
                {"preset-name-param", nameParam},
                {"file", file},
                {"def-name-remap", "plugin=audio"},
                {"param-collector", "^param-collector"},
                {"param-undo", ""}};
        if (groupNames)
            a.push_back({"group-names-param", "plugin.modMain.io-params.group-names"});
        // Tests the first character, so an empty string leaves the attribute off entirely. A null
        // pointer must not be passed.
        if (*kept)
            a.push_back({"kept-when-left-out", kept});
        dax::CObject* obj = nullptr;
        dax::CObject* child = nullptr;
        if (dax::ErrorChain* e = plugin->addChild(child, "audio:param-registry", name, false))
            return daxtest::takeText(e);
        // Attributes go in before init so that it finds them set. The first failure returns its
        // text with *out still null.
        for (const auto& kv : a)
            if (dax::ErrorChain* e = child->setAttribute(kv.first, kv.second, true))
                return daxtest::takeText(e);
        obj = child;
        *out = dynamic_cast<dax::CAudioParamRegistry*>(obj);
        // The undo pointer is set between init and initChilds, and only if init succeeded.
        std::string err = daxtest::takeText(child->init());
        if (!err.empty())
            return err;
        (*out)->undo = undo;
        return daxtest::takeText(child->initChilds());
    }

    dax::CAudioParam* param(const std::string& relName)
    {
        return collector->getParam(("plugin.modMain." + relName).c_str());
    }
    double value(const std::string& relName, int32_t element = 0)
    {
        dax::CAudioParam* p = param(relName);
        // The lock is held until return, so the element is copied out while the storage is still
        // locked.
        dax::CAudioParamLock lock(p, nullptr);
        const double* g = p->storage.getGroup(0);
        // A missing group 0 or an element past its count gives -12345, which lies outside the
        // limits of all numeric parameters defined above, so it can't pass for a real value.
        return g && element < p->storage.getElementCount(0) ? g[element] : -12345.0;
    }
    std::string text(const std::string& relName, int32_t group = 0, int32_t element = 0)
    {
        dax::CAudioParam* p = param(relName);
        dax::CAudioParamLock lock(p, nullptr);
        return daxtest::str(p->getStringValue(group, element));
    }
    // A user's write of element 0 of group 0, in an undo entry when one is given.
    void set(const std::string& relName, double v, dax::CAudioParamUndoData* entry = nullptr)
    {
        dax::CAudioParam* p = param(relName);
        dax::CAudioParamUpdate u;
        u.group = 0;
        u.elementOffset = 0;
        u.elementCount = 1;
        // The update takes its format from the parameter's own storage, so the single double is
        // described the way the parameter holds it.
        u.setFormat(p->storage);
        // Points at this function's own argument, which lives until applyUpdate has returned.
        u.values = &v;
        dax::CAudioParamChangeContext ctx;
        ctx.undoData = entry;
        p->applyUpdate(u, nullptr, ctx);
    }
    // One recorded user action.
    void userSet(const std::string& relName, double v, const char* title)
    {
        auto* entry = new dax::CAudioParamUndoData(title, false, -1);
        set(relName, v, entry);
        // Recorded after the write, so the entry has been through applyUpdate by the time it joins
        // the history.
        dax::recordUndoState(undo, entry);
    }
    std::vector<std::string> historyTitles()
    {
        std::vector<std::string> out;
        // No undo object, or one without a history yet, gives an empty list.
        if (!undo || !undo->history)
            return out;
        for (int32_t i = 0; i < undo->history->entries.count; ++i)
            out.push_back(daxtest::str(undo->history->entries[i]->title));
        return out;
    }

    dax::CObject* root = nullptr;
    dax::CObject* plugin = nullptr;
    dax::CAudioParamCollector* collector = nullptr;
    CountingUndo* undo = nullptr;
    dax::CAudioParamRegistry* master = nullptr;
    dax::CAudioParamRegistry* routing = nullptr;
    std::string masterError;
    std::string routingError;
};

inline std::vector<uint8_t> bytesOf(dax::CWriteSeqBuffer& w)
{
    std::vector<uint8_t> v(size_t(w.getSize()));
    // An empty vector's data() may be null, so nothing is copied for an empty buffer.
    if (!v.empty())
        w.copyTo(v.data());
    return v;
}

} // namespace h15test
