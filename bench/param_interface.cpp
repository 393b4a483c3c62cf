// The audio-UI channel in one process: messages a second through the
// single-process connectors, and the audio side's cost per block of posting
// meter records for the editor (against the 10.67 ms a block of 512 samples
// at 48 kHz may take).
//
//   ChannelRequestAndReply   a client's request handled by the base, its
//                            answer queued, fetched and delivered: 2 messages
//   ChannelParameterChange   a change sent by the client, written by the
//                            base, its update delivered back: 2 messages
//   MeterPostPerBlock/N      one audio block: the listens taken over and N
//                            meter records made and posted to a watched
//                            source; the editor takes them every 64 blocks
#include "Audio/AudioInterfaceBase.h"
#include "Audio/AudioInterfaceClient.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioVizCollector.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Objects/Object.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "Other/ParamInterfaceConnector.h"
#include "Platform/MainLoop.h"
#include "registry/ClassTables.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

using namespace dax;

namespace {

using Attrs = std::vector<std::pair<const char*, const char*>>;

// Attributes are set in the order given and before init(), so that init() runs on a configured
// object; initChilds() comes last. Errors are freed here, and the caller gets just the object. Its
// class must be registered beforehand, which sharedDefinitions() sees to for Channel.
CObject* make(CObject* parent, const char* tag, const char* name, const Attrs& attrs)
{
    CObject* o = nullptr;
    freeErrorChain(parent->addChild(o, tag, name, false));
    for (const auto& a : attrs)
        freeErrorChain(o->setAttribute(a.first, a.second, true));
    freeErrorChain(o->init());
    freeErrorChain(o->initChilds());
    return o;
}

// The shared definitions the channel needs: two converters, the enable
// parameter of visualisation sources, and one gain parameter.
CAudioParamDef* sharedDefinitions()
{
    // Built on the first call and kept for the rest of the process: ~Channel() leaves this tree
    // alone, and each later Channel gets the same definition back.
    static CAudioParamDef* gain = [] {
        registerBaseClassInfo();
        for (const ClassTable* t : classTables)
            freeErrorChain(registerClassTable(t));
        auto* shared = new CObject();
        shared->setupAsTreeRoot(nullptr);
        // The tree becomes the shared one before the parameters are made, because their converter
        // attributes use "shared::" paths into it. For the same reason the two converters under
        // audio.paramcvt come before the parameters that name them.
        setSharedTreeRoot(shared);
        CObject* audio = make(shared, "core:object", "audio", {});
        CObject* cvt = make(audio, "core:object", "paramcvt", {});
        make(cvt, "audio:cvt-real", "real", {{"label", ""}, {"decimals", "2"}});
        make(cvt, "audio:cvt-enum", "enum-enable", {{"is-boolean", "true"}, {"state-names", "Off;On"}});
        make(audio, "audio:param", "param-enable-viz",
            {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.enum-enable"}, {"min-values", "0"},
                {"max-values", "1"}, {"def-values", "0"}});
        // The gain is returned because Channel() copies its info onto the instance's parameter.
        // The limits of -100 and 100 leave room for the values 0 to 50 that ChannelParameterChange
        // sends.
        return static_cast<CAudioParamDef*>(make(audio, "audio:param", "gain",
            {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "-100"},
                {"max-values", "100"}, {"def-values", "0"}}));
    }();
    return gain;
}

// Stands in for an editor control: it takes in what arrives and keeps nothing but a count, so
// little of the measured time is the listener's own.
class NullListener : public CParamInterfaceParamListener {
public:
    ErrorChain* onParamInfo(CInputStream& reader) override
    {
        // A non-zero flag means that a parameter info follows in the stream. It is loaded in full,
        // as a real listener would have to, and then deleted, since createAndLoad() hands over a
        // new object. With a zero flag nothing more is read.
        uint32_t flag = 0;
        DAX_TRY(reader.read(&flag, 4));
        if (flag) {
            CAudioParamInfo* info = nullptr;
            DAX_TRY(CAudioParamInfo::createAndLoad(info, reader));
            delete info;
        }
        return nullptr;
    }
    void onParamUpdate(const CAudioParamUpdate&) override { ++updates; }
    int64_t updates = 0;
};

// An instance and one editor joined by the single-process connectors.
struct Channel {
    // The instance tree is completed first, then the editor tree that connects to it. Within each
    // tree an object is made after the siblings its "^" attributes name, so the order of these
    // calls matters.
    Channel()
    {
        CAudioParamDef* gainDef = sharedDefinitions();
        platform::mainLoop().setLoopThread();
        instanceRoot = new CObject();
        instanceRoot->setupAsTreeRoot(new CNotifyServer());
        CObject* plugin = make(instanceRoot, "core:object", "plugin", {});
        env = static_cast<CAudioEnv*>(make(plugin, "audio:audio-env", "audio-env", {}));
        collector = static_cast<CAudioParamCollector*>(
            make(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
        viz = static_cast<CAudioVizCollector*>(make(plugin, "audio:viz-collector", "viz-collector",
            {{"env", "^audio-env"}, {"param-collector", "^param-collector"}}));
        make(plugin, "other:param-interface-base-connector-uni", "interface-base-connector", {});
        base = static_cast<CAudioInterfaceBase*>(make(plugin, "audio:interface-base", "interface-base",
            {{"base-connector", "^interface-base-connector"}, {"undo-count-max", "32"},
                {"param-collector", "^param-collector"}, {"viz-collector", "^viz-collector"}}));
        // This path is the link between the two sides: the client listens to the same
        // "plugin.modMain.gain" below. The parameter gets its info before that, so it is already
        // defined when the listen arrives.
        gain = collector->getParam("plugin.modMain.gain");
        gain->setParamInfo(&gainDef->info, nullptr, CAudioParamChangeContext {});

        editorRoot = new CObject();
        editorRoot->setupAsTreeRoot(new CNotifyServer());
        // The client connector's path "plugin.interface-base-connector" names an object in the
        // instance tree, not in the editor's. The editor root therefore has to carry the instance
        // root before that connector is made.
        freeErrorChain(editorRoot->setAttrPointer("BaseConnectorRootPtr", &instanceRoot, true));
        CObject* ui = make(editorRoot, "ui:ui-event-bridge", "ui", {});
        connector = static_cast<CParamInterfaceClientConnectorUni*>(
            make(ui, "other:param-interface-client-connector-uni", "interface-client-connector",
                {{"timer-tag", "core:timer"}, {"base-connector", "plugin.interface-base-connector"}}));
        client = static_cast<CAudioInterfaceClient*>(make(
            ui, "audio:interface-client", "interface-client", {{"client-connector", "^interface-client-connector"}}));
        // The id returned here is what changeParam() takes later. Polling once in the constructor
        // keeps the delivery of what the listen set off out of the timed loops.
        gainId = client->listenParam("plugin.modMain.gain", &listener);
        connector->pollBaseData();
    }
    ~Channel()
    {
        // The editor goes first because its connector was set up against the instance tree. The
        // listener is a member, so it is destroyed after this body and outlives the client that
        // was given its address.
        editorRoot->destroy();
        instanceRoot->destroy();
    }

    // The two roots own their trees. The other object pointers lead into those trees and must not
    // be deleted separately or used after the roots are destroyed.
    CObject* instanceRoot = nullptr;
    CObject* editorRoot = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioVizCollector* viz = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CAudioParam* gain = nullptr;
    CParamInterfaceClientConnectorUni* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    NullListener listener;
    uint32_t gainId = 0;
};

void ChannelRequestAndReply(benchmark::State& state)
{
    Channel c;
    for (auto _ : state) {
        c.client->requestGroupCount();
        // One poll per request keeps the queue from growing, so each iteration covers one full
        // round trip.
        c.connector->pollBaseData();
    }
    benchmark::DoNotOptimize(c.client->groupCount);
    // A request and its answer count as two items: 1,000 iterations report 2,000 messages.
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetLabel("messages");
}
BENCHMARK(ChannelRequestAndReply);

void ChannelParameterChange(benchmark::State& state)
{
    Channel c;
    CAudioParamUpdate u;
    double value = 0;
    u.elementCount = 1;
    // The update refers to the local variable, so assigning value in the loop changes what the
    // next call sends without filling u again.
    u.values = &value;
    for (auto _ : state) {
        // Runs 1, 2, ... 50, 0, 1 and so on, so no change repeats the value sent before it.
        value = value < 50 ? value + 1 : 0;
        c.client->changeParam(c.gainId, u, 0);
        c.connector->pollBaseData();
    }
    // Tests for fewer, not for a different number: the listener has counted since the constructor,
    // so an update delivered there would add to the total.
    if (c.listener.updates < int64_t(state.iterations()))
        state.SkipWithError("updates went missing");
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetLabel("messages");
}
BENCHMARK(ChannelParameterChange);

void MeterPostPerBlock(benchmark::State& state)
{
    Channel c;
    const int records = int(state.range(0));
    VizSource* source = c.viz->getVizSource("modMeterIn");
    c.viz->listenSource(source);
    CWriteSeqBuffer body;
    int64_t block = 0;
    for (auto _ : state) {
        // The handover comes first in each block, so the listen requested above is taken over
        // before the first record is posted.
        c.viz->runBlockHandover();
        for (int k = 0; k < records; ++k) {
            // Allocating the record is part of the cost being measured. After postVizData() this
            // function neither touches nor frees it.
            auto* m = new CAudioVizDataMeter();
            m->level = double(block);
            m->peak = double(k);
            c.viz->postVizData(source, m);
        }
        // The increment comes first, so the records are taken after blocks 64, 128 and so on; with
        // 4 records a block that is 256 at a time. The clock is stopped because this is the
        // editor's share of the work, and clearing the body keeps it from growing over the run.
        if (++block % 64 == 0) {
            state.PauseTiming();
            body.clear();
            freeErrorChain(c.viz->saveVizData(body, 60.0));
            state.ResumeTiming();
        }
    }
    // Seconds a block costs, and its share of a 512-sample block at 48 kHz
    // (10.67 ms).
    const auto perIteration = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    // The flags give time / (iterations * value). With a value of 1 that is the seconds one block
    // takes.
    state.counters["s_per_block"] = benchmark::Counter(1.0, perIteration);
    // Dividing by the block's 0.010667 s turns the cost into a fraction of the deadline: 1.0667 us
    // per block gives 0.0001, or 0.01 %.
    state.counters["deadline_share"] = benchmark::Counter(512.0 / 48000.0, perIteration);
}
BENCHMARK(MeterPostPerBlock)->Arg(1)->Arg(4);

} // namespace

BENCHMARK_MAIN();
