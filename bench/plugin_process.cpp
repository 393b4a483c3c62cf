// The plug-in as a host drives it: one process call of a stereo block
// through the bundle (parameter queues, sub-blocks, 32-bit conversion in and
// out, the product's graph), with and without an automation point, against
// the same copies done alone. Per-block overhead of the host boundary.
#include "render/VstHost.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Opens the bundle, takes its component through creation, bus setup and activation, then times
// repeated process calls on one constant stereo block. Both plug-in benchmarks run through
// runBlocks and share its single static Host, so the plug-in's state carries on from one block
// size and one benchmark to the next. The baseline never touches the Host and times only float to
// double to float over the same sample count.
struct Host {
    Host()
    {
        // A failed open leaves both pointers null, which runBlocks and the destructor test before
        // using them.
        if (!module.open(VARNELLE_BUNDLE))
            return;
        PClassInfo info;
        module.factory()->getClassInfo(0, &info);
        void* obj = nullptr;
        module.factory()->createInstance(info.cid, IComponent::iid, &obj);
        component = static_cast<IComponent*>(obj);
        // queryInterface hands back its own reference, so processor and component are each
        // released once in the destructor.
        component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        component->initialize(&app);
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        processor->setBusArrangements(&in, 1, &out, 1);
        // Must come before setActive. 4096 is the largest block allowed and equals the largest Arg
        // below; raise both together.
        ProcessSetup setup {kRealtime, kSample32, 4096, 48000.0};
        processor->setupProcessing(setup);
        component->setActive(true);
        processor->setProcessing(true);
    }
    ~Host()
    {
        if (!component)
            return;
        // Undoes the constructor in reverse: processing stops, then the component is deactivated,
        // terminated and released.
        processor->setProcessing(false);
        component->setActive(false);
        component->terminate();
        processor->release();
        component->release();
    }
    vsthost::PluginModule module;
    vsthost::HostApplication app;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
};

void runBlocks(benchmark::State& state, bool automate)
{
    static Host host;
    if (!host.processor) {
        state.SkipWithError("bundle not loaded");
        return;
    }
    const int32_t n = int32_t(state.range(0));
    std::vector<float> in0(size_t(n), 0.25f), in1(size_t(n), -0.5f), out0(size_t(n), 0.0f), out1(size_t(n), 0.0f);
    float* ip[2] = {in0.data(), in1.data()};
    float* op[2] = {out0.data(), out1.data()};
    AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = ip;
    outBus.channelBuffers32 = op;
    vsthost::HostParameterChanges changes;
    ProcessData data;
    data.numSamples = n;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes;
    double value = 0.3;
    for (auto _ : state) {
        // Emptied for each block, so points don't pile up. Without automation the plug-in still
        // receives a change list, just an empty one.
        changes.clear();
        if (automate) {
            // Climbs 0.31, 0.32 and so on until past 0.6, then restarts at 0.3, so no block
            // repeats the previous value.
            value = value > 0.6 ? 0.3 : value + 0.01;
            changes.add(0, n / 2, value);
        }
        host.processor->process(data);
        benchmark::DoNotOptimize(out0.data());
    }
    // Counts frames, not channel samples; BM_CopiesAlone also reports n while converting 2n
    // values, so the rates compare directly.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PluginProcess(benchmark::State& state)
{
    runBlocks(state, false);
}

void BM_PluginProcessAutomated(benchmark::State& state)
{
    runBlocks(state, true);
}

// The copies alone: two channels in, converted, and out again.
void BM_CopiesAlone(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    std::vector<float> in(size_t(n) * 2, 0.25f), out(size_t(n) * 2, 0.0f);
    std::vector<double> mid(size_t(n) * 2, 0.0);
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i)
            mid[i] = double(in[i]);
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = float(mid[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_PluginProcess)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_PluginProcessAutomated)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_CopiesAlone)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK_MAIN();
