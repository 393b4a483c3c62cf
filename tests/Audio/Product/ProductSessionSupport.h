#pragma once
// A long session of the product as a user plays it in a host, driven in
// process through its editor while audio runs (ProductTestSupport.h), and
// what its audio side holds, counted so that two instances can be compared:
// the visualisation sources and their listeners, the processes of the tree
// heard with the lengths of the lists its callback walks, the meters that
// measure, the parameters' change watchers. Shared by the product's session
// test and the real-time test of an editor reopened after such a session.
// A ProductSession owns its instance and its editor. One thread: the test's
// runs the audio blocks and, between them, the editor's loop and edits.
#include "Audio/AudioInterfaceBase.h"
#include "Audio/AudioInterfaceClient.h"
#include "Audio/AudioVizCollector.h"
#include "Audio/Processes/AudioProcess.h"
#include "Audio/Processes/AudioProcessMB.h"
#include "Audio/Processes/AudioProcessStack.h"
#include "Audio/Processes/ModMeter.h"
#include "Audio/Product/ProductTestSupport.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "Other/ParamInterfaceBase.h"
#include "Other/ParamInterfaceConnector.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Presets/PluginControl.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace producttest {

// Every process below root that runs now: a container's active children, a
// stack's layers, a multiband process's bands in use.
inline void walkRunning(dax::CAudioProcessBase* root, const std::function<void(dax::CAudioProcessBase*)>& visit)
{
    if (!root)
        return;
    visit(root);
    if (auto* c = dynamic_cast<dax::CAudioProcess*>(root)) {
        for (dax::ProcessChild* child : c->children)
            walkRunning(child->process, visit);
    } else if (auto* s = dynamic_cast<dax::CAudioProcessStack*>(root)) {
        for (dax::StackGroup* g : s->groups)
            for (dax::StackLayer* layer : g->layers)
                for (dax::StackInstance* inst : layer->slots)
                    if (inst)
                        walkRunning(inst->process, visit);
    } else if (auto* mb = dynamic_cast<dax::CAudioProcessMB*>(root)) {
        for (int32_t k = 0; k < mb->bandCount(); ++k)
            if (mb->band(k))
                walkRunning(mb->band(k)->main, visit);
    }
}

// How many meter modules of a tree measure while the session plays blocks
// (their clocks advance); -1 when the modules changed meanwhile.
template <class Play>
int32_t metersMeasuring(dax::CAudioProcessBase* tree, Play play)
{
    auto clocks = [tree] {
        std::vector<double> out;
        walkRunning(tree, [&](dax::CAudioProcessBase* p) {
            if (auto* meter = dynamic_cast<dax::CModMeter*>(p))
                for (dax::ModuleSlot* slot : meter->slots)
                    if (slot->current)
                        out.push_back(static_cast<dax::CModMeterModule*>(slot->current)->clock);
        });
        return out;
    };
    const std::vector<double> before = clocks();
    play();
    const std::vector<double> after = clocks();
    if (after.size() != before.size())
        return -1;
    int32_t measuring = 0;
    for (size_t i = 0; i < after.size(); ++i)
        measuring += after[i] != before[i] ? 1 : 0;
    return measuring;
}

// The callbacks' container rebuilds so far (CAudioProcess::sequenceBuilds
// over the tree heard), and how many containers run.
struct Rebuilds {
    int64_t builds = 0;
    int32_t containers = 0;
};

inline Rebuilds rebuildsOf(dax::CAudioProcessBase* tree)
{
    Rebuilds r;
    walkRunning(tree, [&](dax::CAudioProcessBase* p) {
        if (auto* c = dynamic_cast<dax::CAudioProcess*>(p)) {
            r.builds += c->sequenceBuilds;
            ++r.containers;
        }
    });
    return r;
}

// What an instance's audio side holds now, by name: what the editor's
// watching attached (sources, listeners, enable switches), the hand-over's
// state, and for the tree heard the processes and modules that run and the
// lengths of the lists its callback walks.
inline std::map<std::string, long> audioSideCounts(dax::CAudioWrapper* w)
{
    std::map<std::string, long> n;
    dax::CAudioVizCollector* viz = w->treeContext.vizCollector;
    for (auto* s = viz->sources.first(); s; s = dax::CAudioVizCollector::SourceMap::next(s)) {
        const std::string name = daxtest::str(s->key);
        n["source " + name + " listeners"] = s->value.listenerCount;
        double enabled = 0.0;
        if (dax::CAudioParam* e = s->value.enableParam.load()) {
            dax::CAudioParamLock lock(e, nullptr);
            const double* v = e->storage.getGroup(0);
            enabled = v && e->storage.getElementCount(0) > 0 ? v[0] : 0.0;
        }
        n["source " + name + " enabled"] = long(enabled);
    }
    n["listens pending"] = viz->pendingListens ? viz->pendingListens->count() : 0;
    if (auto* base = dynamic_cast<dax::CAudioInterfaceBase*>(w->pluginObject->findChildByName("interface-base"))) {
        for (auto* l = base->vizListeners.first(); l; l = dax::CAudioInterfaceBase::VizListenerMap::next(l))
            ++n["interface listeners"];
        // What the editors' clients watch (each change of a watched
        // parameter or registry builds a message for them), and the clients
        // the channel queues messages for.
        n["parameter listeners"] = base->paramListeners.count();
        n["registry listeners"] = base->registryListeners.count();
        if (dax::CParamInterfaceBaseConnector* connector = base->baseConnector.load())
            n["client queues"] = connector->clientQueues.count();
    }
    n["hand-over phase"] = long(w->handOver.phase);
    n["tree heard frozen"] = w->mainContext->isFrozen ? 1 : 0;
    auto tree = [&](const std::string& prefix, dax::CAudioProcessBase* root) {
        walkRunning(root, [&](dax::CAudioProcessBase* p) {
            ++n[prefix + "processes"];
            n[prefix + "inputs"] += p->flatInputs.count;
            n[prefix + "output links"] += p->outputLinks.count;
            n[prefix + "merged channels"] += p->mergePtrs.count;
            n[prefix + "through entries"] += p->throughList.count;
            n[prefix + "delay entries"] += p->delayList.count;
            n[prefix + "watchers"] += p->watchers.count;
            n[prefix + "timer chunks"] += p->timerChunks.count;
            n[prefix + "holding changes"] += p->holdsChanges ? 1 : 0;
            if (auto* t = dynamic_cast<dax::CAudioProcessTerminalBase*>(p)) {
                n[prefix + "modules"] += t->flatModules.count;
                if (dynamic_cast<dax::CModMeter*>(p))
                    n[prefix + "meter modules"] += t->flatModules.count;
                n[prefix + "retired modules"] += t->retiredModules.count;
                n[prefix + "crossfading slots"] += t->crossfadingSlots.count;
            }
            if (auto* c = dynamic_cast<dax::CAudioProcess*>(p))
                n[prefix + "sequence entries"] += c->processingSequence.count;
            if (auto* mb = dynamic_cast<dax::CAudioProcessMB*>(p))
                n[prefix + "band runs"] += mb->runList.count;
            if (auto* st = dynamic_cast<dax::CAudioProcessStack*>(p))
                n[prefix + "layer runs"] += st->runList.count;
            if (dynamic_cast<dax::CModMeter*>(p))
                ++n[prefix + "meter processes"];
        });
    };
    tree("heard: ", w->mainTree);
    tree("heard output: ", w->outputTree);
    // Every process of both trees, those set aside included, watches its
    // parameters. Where the allocator passes every request through, the
    // spare is not primed at set-up and builds what it needs at its first
    // hand-overs, so there a fresh instance's count is lower.
    dax::CAudioParamCollector* collector = w->treeContext.paramCollector;
    if (!dax::poolPassesThrough())
        for (auto* d = collector->directory.first(); d; d = dax::CAudioParamCollector::Directory::next(d))
            for (dax::CAudioParamWatcher* x = d->value.watchersHead; x; x = x->next)
                ++n["parameter watchers"];
    n["shared parameters"] = collector->sharedParams.count;
    return n;
}

inline std::map<std::string, long> audioSideCounts(Product& p)
{
    return audioSideCounts(p.wrapper);
}

// What an instance's audio side holds, and how many meter modules of the
// tree heard and of the spare measure over a stretch of blocks.
struct Held {
    std::map<std::string, long> counts;
    int32_t heardMeasuring = 0;
    int32_t spareMeasuring = 0;
};

// What w holds after 20 blocks, then its meters measuring over 20 more
// (play(n) plays n blocks).
template <class Play>
Held heldBy(dax::CAudioWrapper* w, Play play)
{
    Held h;
    play(20);
    h.counts = audioSideCounts(w);
    h.heardMeasuring = metersMeasuring(w->mainTree, [&] {
        h.spareMeasuring = metersMeasuring(w->spareTree, [&] { play(20); });
    });
    return h;
}

// The counts that differ, one a line: "name: session's, fresh's".
inline std::string differences(const Held& session, const Held& fresh)
{
    std::map<std::string, std::pair<long, long>> both;
    for (const auto& [name, n] : session.counts)
        both[name].first = n;
    for (const auto& [name, n] : fresh.counts)
        both[name].second = n;
    both["meters measuring, heard"] = {session.heardMeasuring, fresh.heardMeasuring};
    both["meters measuring, spare"] = {session.spareMeasuring, fresh.spareMeasuring};
    std::string out;
    for (const auto& [name, n] : both)
        if (n.first != n.second)
            out += name + ": " + std::to_string(n.first) + ", " + std::to_string(n.second) + "\n";
    return out;
}

// One instance played as a user plays it: its editor open (ProductEditor),
// its settings changed through the editor's own bindings, audio in blocks of
// 512 at 48 kHz between the edits with the editor's loop run every fourth
// block.
struct ProductSession {
    static constexpr int32_t kBlock = 512;

    // An instance whose processing starts with its editor open.
    ProductSession()
    {
        begin(nullptr);
        if (error.empty())
            open();
    }
    // A fresh instance given a saved state before its processing starts, as
    // a host reopens a project; its editor closed.
    explicit ProductSession(const std::vector<uint8_t>& state) { begin(&state); }

    void open() { editor = std::make_unique<ProductEditor>(p); }
    void close() { editor.reset(); }

    void play(int32_t blocks)
    {
        for (int32_t i = 0; i < blocks; ++i) {
            p.run(input, output, kBlock);
            if (editor && i % 4 == 3)
                editor->pump(1);
        }
    }

    dax::CPluginControl* control() const
    {
        return editor ? dynamic_cast<dax::CPluginControl*>(editor->root->findObject("ui.plugin-control")) : nullptr;
    }
    dax::CAudioInterfaceClient* client() const
    {
        dax::CPluginControl* c = control();
        return c ? dynamic_cast<dax::CAudioInterfaceClient*>(c->interfaceClient.resolve()) : nullptr;
    }

    // One edit of a parameter through the editor's bridge, an undo step of
    // its own; false without an editor or bridge.
    bool edit(const char* bridgeName, double value)
    {
        auto* bridge =
            editor ? dynamic_cast<dax::CParamBridge*>(editor->root->findObject(dax::CString(bridgeName))) : nullptr;
        if (!bridge)
            return false;
        bridge->beginChange(0, false, 0, nullptr, 0, false);
        bridge->setValues(0, 0, &value);
        bridge->submitChange();
        editor->pump(1);
        return true;
    }
    bool setOversampling(double mode) { return edit("ui.oversampling-bridge", mode); }
    bool setBypass(bool on) { return edit("ui.bypass-bridge", on ? 1.0 : 0.0); }
    // The next factory program, as the editor's program list chooses it.
    bool stepProgram()
    {
        dax::CPluginControl* c = control();
        dax::CAudioInterfaceClient* cl = client();
        if (!c || !cl)
            return false;
        program = (program + 1) % 8;
        cl->setCurrentProgram(c->registryListenerId, program);
        editor->pump(1);
        return true;
    }
    bool ab()
    {
        dax::CPluginControl* c = control();
        if (!c || !daxtest::takeText(c->runEvent(dax::CString("on-ab"))).empty())
            return false;
        editor->pump(1);
        return true;
    }
    bool undo()
    {
        dax::CAudioInterfaceClient* cl = client();
        if (!cl || cl->undoPosition == 0)
            return false;
        cl->setUndoHistoryPos(int32_t(cl->undoPosition) - 1);
        editor->pump(1);
        return true;
    }

    // Eight rounds, each of eight Oversampling changes through the modes
    // 1X to 8X (hand-overs), one of them undone, five program steps between
    // them, then A/B switched and back, Bypass on and off, and
    // the editor closed and opened again while audio plays: about seventy
    // Oversampling changes and forty program steps in all, ending at 1X on
    // program 0. The edits the editor could not make, counted.
    int32_t playLongSession()
    {
        int32_t refused = 0;
        auto did = [&](bool done) { refused += done ? 0 : 1; };
        for (int32_t round = 0; round < 8; ++round) {
            for (int32_t k = 0; k < 8; ++k) {
                did(setOversampling(double(1 + (k + round) % 4)));
                play(3 + k % 5);
                if (k == 5) {
                    did(undo());
                    play(3);
                }
                if (k % 2 == 1 || k == 4) {
                    did(stepProgram());
                    play(4);
                }
            }
            did(setOversampling(1.0));
            did(ab());
            play(6);
            did(ab());
            play(6);
            did(setBypass(true));
            play(5);
            did(setBypass(false));
            play(5);
            close();
            play(12);
            open();
            play(12);
        }
        program = 7;
        did(stepProgram());
        did(setOversampling(1.0));
        play(40);
        return refused;
    }

    // The state as the host saves it.
    std::vector<uint8_t> savedState()
    {
        dax::CWriteSeqBuffer saved;
        EXPECT_EQ(daxtest::takeText(p.wrapper->savePresetState(saved)), "");
        std::vector<uint8_t> bytes(size_t(saved.getSize()));
        saved.copyTo(bytes.data());
        return bytes;
    }

    Product p;
    std::string error;
    std::unique_ptr<ProductEditor> editor;
    int32_t program = 0;
    std::vector<std::vector<float>> input = sine(2, 48000.0, 1000.0, 0.25, size_t(kBlock));
    std::vector<std::vector<float>> output {2, std::vector<float>(size_t(kBlock))};

private:
    void begin(const std::vector<uint8_t>* state)
    {
        error = p.error;
        if (!error.empty())
            return;
        if (state) {
            dax::CMemoryReader reader(state->data(), int32_t(state->size()));
            error = daxtest::takeText(p.wrapper->loadPresetState(reader));
        }
        p.arrangeStereo();
        p.start(48000.0);
    }
};

} // namespace producttest
