// The process graph: samples per second (per channel) of the hand-computed
// fixture graph of the graph tests (input router averaging two channels, a
// container with two gains, a complex power and a node), and the DSP work
// that graph carries done alone on buffers of its own. The difference is
// what the block pool, the input preparation, the mixing of links and the
// hand-over of blocks cost per block; the ratio is reported against the DSP.
#include "Audio/Processes/AudioBufferPool.h"
#include "Audio/Processes/AudioProcessMB.h"
#include "Audio/Processes/GraphTestSupport.h"
#include "Audio/Processes/OversamplingSupport.h"
#include "Audio/Processes/ModComplexPwr.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using graphtest::GraphHarness;
using graphtest::Samples;

std::vector<Samples> stereo(int32_t n)
{
    std::vector<Samples> in(2, Samples(static_cast<size_t>(n)));
    for (int32_t k = 0; k < n; ++k) {
        in[0][size_t(k)] = 0.001 * double(k % 97) - 0.05;
        in[1][size_t(k)] = 0.05 - 0.0007 * double(k % 89);
    }
    return in;
}

// The whole graph per block, the host input copied into pool blocks and
// the output copied out, as the plug-in wrapper does.
void fixtureGraph(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    GraphHarness h("hand", 2);
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    const std::vector<Samples> in = stereo(n);
    std::vector<Samples> out;
    for (int32_t k = 0; k < 4; ++k)
        h.runInto(in, out);
    for (auto _ : state) {
        h.runInto(in, out);
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The same arithmetic on buffers of its own: the two host channels copied
// in, averaged, the two gains, the complex square, the result copied out.
void fixtureDspOnly(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    const std::vector<Samples> in = stereo(n);
    Samples a(static_cast<size_t>(n)), b(static_cast<size_t>(n)), x(static_cast<size_t>(n)), re(static_cast<size_t>(n)),
        im(static_cast<size_t>(n)), harm(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    const auto kernel = dax::complexPowerKernel(2);
    for (auto _ : state) {
        std::copy(in[0].begin(), in[0].end(), a.begin());
        std::copy(in[1].begin(), in[1].end(), b.begin());
        double* __restrict px = x.data();
        const double* pa = a.data();
        const double* pb = b.data();
        for (int32_t k = 0; k < n; ++k)
            px[k] = (pa[k] + pb[k]) * 0.5;
        double* __restrict pr = re.data();
        double* __restrict pi = im.data();
        for (int32_t k = 0; k < n; ++k)
            pr[k] = px[k] * 0.5;
        for (int32_t k = 0; k < n; ++k)
            pi[k] = px[k] * 0.25;
        kernel(re.data(), im.data(), harm.data(), n, 2.0);
        std::copy(harm.begin(), harm.end(), out.begin());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// One block taken from the pool and given back.
void poolBlockCycle(benchmark::State& state)
{
    dax::AudioBufferPool pool;
    dax::bufferPoolInit(pool);
    dax::AudioPoolRow* row = dax::bufferPoolGetRow(pool, 0);
    for (auto _ : state) {
        double* block = dax::allocSampleBlock(row, 512);
        benchmark::DoNotOptimize(block);
        dax::releaseRefBlock(block);
    }
    dax::bufferPoolDestroy(pool);
}

// The harmonics path of the product at each oversampling factor (range 0:
// 1 = 1X .. 4 = 8X): a stereo signal through the upsampler, a 32-band
// multiband process whose bands each run two band-pass filters, complex
// powers 2 and 3 and the saturator, and the downsampler; blocks of 512 at
// 48 kHz. Items are samples of one channel at the base rate.
void multiband32(benchmark::State& state)
{
    const int32_t n = 512;
    if (!graphtest::oversamplingDefs()) {
        state.SkipWithError(graphtest::oversamplingError().c_str());
        return;
    }
    GraphHarness h("mb32", 2, 48000.0);
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    h.set("mode", 0, {double(state.range(0))});
    const std::vector<Samples> in = stereo(n);
    std::vector<Samples> out;
    for (int32_t k = 0; k < 8; ++k)
        h.runInto(in, out);
    auto* mb = dynamic_cast<dax::CAudioProcessMB*>(h.find({"b"}));
    if (out.size() != 2 || !mb || mb->bandCount() != 32) {
        state.SkipWithError("the graph is not 32 bands in stereo");
        return;
    }
    for (auto _ : state) {
        h.runInto(in, out);
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["time_per_sample"] = benchmark::Counter(double(state.iterations()) * n,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(multiband32)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(fixtureGraph)->Arg(64)->Arg(512);
BENCHMARK(fixtureDspOnly)->Arg(64)->Arg(512);
BENCHMARK(poolBlockCycle);

BENCHMARK_MAIN();
