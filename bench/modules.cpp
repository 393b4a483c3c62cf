// Per-sample cost of the saturator and meter modules on one channel, in the
// steady state (no parameter changes), blocks of 512 samples. Items are
// samples, so the rate shows samples per second.
//   bench_modules --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/ModMeter.h"
#include "Audio/Processes/ModXOTube.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace dax;

constexpr int32_t kBlock = 512;

// A pool row and one input channel of kBlock samples of a sine.
struct Rig {
    Rig()
    {
        bufferPoolInit(pool);
        row = bufferPoolGetRow(pool, 0);
        channel.block = allocSampleBlock(row, kBlock);
        for (int32_t i = 0; i < kBlock; ++i)
            channel.block[i] = 0.8 * std::sin(0.031 * double(i));
        pointer = &channel;
    }
    ~Rig()
    {
        releaseRefBlock(channel.block);
        bufferPoolDestroy(pool);
    }
    void attach(CAudioModule& m)
    {
        m.inputChannels[0] = &pointer;
        m.inputChannels[1] = &pointer;
        m.inputCount = 2;
        m.outputCount = 1;
        m.blockLength = kBlock;
        m.poolRow = row;
        m.sampleRate = 48000.0;
    }
    AudioBufferPool pool;
    AudioPoolRow* row;
    ChannelDesc channel;
    ChannelDesc* pointer;
};

// A storage holding one value.
std::unique_ptr<CAudioParamStorage> value(double v)
{
    auto s = std::make_unique<CAudioParamStorage>();
    s->reset(1, kParamDataFloat, false, false);
    s->setGroupCount(1);
    CAudioParamUpdate u;
    u.elementCount = 1;
    u.isReplacing = true;
    u.values = &v;
    s->applyUpdate(u);
    return s;
}

void saturator(benchmark::State& state)
{
    Rig rig;
    CModXOTubeModule m;
    rig.attach(m);
    std::vector<std::unique_ptr<CAudioParamStorage>> keep;
    keep.push_back(value(state.range(0) == 1 ? 1.0 : 0.0));
    m.params[8] = keep.back().get(); // hpfeedback
    keep.push_back(value(state.range(0) == 2 ? 1.0 : 0.0));
    m.params[9] = keep.back().get(); // lpenable
    m.update();
    for (auto _ : state) {
        m.process();
        benchmark::DoNotOptimize(m.outputs[0].block[0]);
        releaseRefBlock(m.outputs[0].block);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
// 0: standard kernel, 1: feedback kernel, 2: standard with the input low-pass.
BENCHMARK(saturator)->Arg(0)->Arg(1)->Arg(2);

// Thirty-two channels of the standard kernel in one batch, as sixteen
// stereo bands hand them over, through each instruction-set body (range 0:
// 0 SSE2, 1 AVX2, 2 AVX-512). Items are channel-samples.
void saturatorBodies(benchmark::State& state)
{
    const XOTubeBody bodies[] = {XOTubeBody::sse2, XOTubeBody::avx2, XOTubeBody::avx512};
    const XOTubeBody body = bodies[state.range(0)];
    const XOTubeBody previous = xoTubeActiveBody();
    if (!xoTubeSelectBody(body)) {
        state.SkipWithError("the processor lacks this body");
        return;
    }
    constexpr int32_t kChannels = kXOTubeLanes;
    Rig rig;
    std::vector<std::unique_ptr<CModXOTubeModule>> mods;
    std::vector<CAudioModule*> batch;
    for (int32_t k = 0; k < kChannels; ++k) {
        mods.push_back(std::make_unique<CModXOTubeModule>());
        rig.attach(*mods.back());
        mods.back()->update();
        batch.push_back(mods.back().get());
    }
    for (auto _ : state) {
        processXOTubeModules(batch.data(), kChannels);
        for (CAudioModule* m : batch) {
            benchmark::DoNotOptimize(m->outputs[0].block[0]);
            releaseRefBlock(m->outputs[0].block);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock * kChannels);
    xoTubeSelectBody(previous);
}
BENCHMARK(saturatorBodies)->DenseRange(0, 2);

void meter(benchmark::State& state)
{
    Rig rig;
    CModMeterModule m;
    rig.attach(m);
    std::vector<std::unique_ptr<CAudioParamStorage>> keep;
    keep.push_back(value(state.range(0) == 1 ? 1.0 : 0.0));
    m.params[10] = keep.back().get(); // use-ebu128
    m.init();
    m.stats.isDiff = state.range(0) == 2;
    m.fullUpdate = true;
    m.update();
    for (auto _ : state) {
        m.process();
        benchmark::DoNotOptimize(m.stats.L);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
// 0: level, 1: loudness, 2: difference.
BENCHMARK(meter)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
