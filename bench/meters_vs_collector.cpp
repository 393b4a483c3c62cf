// The editor's end of the meters against the audio side's end, one frame of
// the product's per-band meter: 32 bands x 2 channels of one source, as the
// editor asks for them 144 times a second.
//
//   SaveVizData           the audio side writes the frame's 64 records
//                         (CAudioVizCollector::saveVizData; posting them is
//                         not timed)
//   ExchangeToMeterModel  the editor reads the same body: the exchange
//                         hands each record to the level-meter listener,
//                         which combines channels and bands and has the
//                         meter model write its value list and summary;
//                         "allocs": system allocations per frame after a
//                         warm-up
//
// A frame at 144 a second lasts 6944 us; the editor's part should stay
// within 5 % of it and within 3x the audio side's.
//
//   taskset -c 3 bench_meters_vs_collector --benchmark_repetitions=5
#include "UI/Meters/MetersTestSupport.h"

#include "AllocCounting.h"
#include "Audio/AudioVizCollector.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace dax;

namespace {

constexpr int32_t kBands = 32;
constexpr int32_t kChannels = 2;

struct Setup {
    Setup()
    {
        viz = ifacetest::findAs<CAudioVizCollector>(f.instanceRoot, "plugin.viz-collector");
        source = viz->getVizSource(CString("src.plain"));
        viz->listenSource(source);
        viz->runBlockHandover();
        exchange = f.exchange();
    }
    void postFrame(int32_t frame)
    {
        for (int32_t c = 0; c < kChannels; ++c)
            for (int32_t b = 0; b < kBands; ++b) {
                auto* r = new CAudioVizDataMeter();
                r->channel = uint32_t(c);
                r->index = uint32_t(b);
                r->level = 0.25 + 0.001 * ((frame + b) % 7);
                r->peak = 0.5;
                viz->postVizData(source, r);
            }
    }
    meterstest::MetersFixture f;
    CAudioVizCollector* viz = nullptr;
    VizSource* source = nullptr;
    CVizExchange* exchange = nullptr;
};

Setup& setup()
{
    static Setup* s = new Setup();
    return *s;
}

void SaveVizData(benchmark::State& state)
{
    Setup& s = setup();
    CWriteSeqBuffer body;
    int32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.postFrame(frame++);
        body.clear();
        state.ResumeTiming();
        if (ErrorChain* e = s.viz->saveVizData(body, 144.0)) {
            state.SkipWithError("saveVizData failed");
            freeErrorChain(e);
            break;
        }
    }
}
BENCHMARK(SaveVizData);

void ExchangeToMeterModel(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<std::vector<uint8_t>> bodies;
    for (int32_t frame = 0; frame < 7; ++frame) {
        s.postFrame(frame);
        CWriteSeqBuffer body;
        freeErrorChain(s.viz->saveVizData(body, 144.0));
        std::vector<uint8_t> bytes(size_t(body.getSize()));
        body.copyTo(bytes.data());
        bodies.push_back(std::move(bytes));
    }
    size_t i = 0;
    auto readOne = [&]() {
        const std::vector<uint8_t>& bytes = bodies[i++ % bodies.size()];
        CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
        ErrorChain* e = s.exchange->processVizData(reader);
        if (e)
            freeErrorChain(e);
        return e == nullptr;
    };
    // Warm-up: every body read once, so what follows is the steady state.
    for (size_t w = 0; w < 2 * bodies.size(); ++w)
        readOne();
    long allocations = 0;
    for (auto _ : state) {
        alloccount::Counting counting;
        const bool read = readOne();
        allocations += counting.count();
        if (!read) {
            state.SkipWithError("processVizData failed");
            break;
        }
    }
    CLevelMeterListener* l = s.f.listener("plain");
    state.counters["bands"] = l ? l->bandCount() : 0;
    // System allocations per message after the warm-up.
    state.counters["allocs"] = double(allocations) / double(state.iterations());
}
BENCHMARK(ExchangeToMeterModel);

} // namespace

BENCHMARK_MAIN();
