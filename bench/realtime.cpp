// The real-time cost of the plug-in through its bundle, as a host sees it:
// stereo, 48 kHz, blocks of 512, 32 bands, saturation on, at each
// oversampling factor (range 0: 1 = 1X .. 4 = 8X). Every block is timed on
// its own; the counters give the real-time factor (mean block time over the
// block's duration), the 99.9th-percentile and the longest block against the
// duration, and the same with a parameter automated every block, with its
// cost relative to the steady run. The label names the host parameters the
// run could set (a bundle without them runs with its defaults).
//
// Band count and saturation are not host parameters: a program that turns
// saturation on at the default 32 bands ("Tube Drive") is chosen through the
// host's program parameter, by its name. The harmonic curves are not host
// parameters either: without one, the automated run moves "Gain" every
// block, which still makes the wrapper cut and smooth every block.
//
// Each figure comes twice: from the wall clock, which is what a host's
// deadline sees, and from the thread's CPU time ("cpu_" counters), which
// leaves out the time the thread waited for a core: on a shared machine the
// wall-clock percentiles measure the neighbours as much as the plug-in.
#include "bundle/BundleHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <time.h>

namespace {

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kWarmBlocks = 200; // past a second: crossfades and first-use work are done
constexpr int32_t kMeasuredBlocks = 1500;

struct Roles {
    bundlehost::ParamRef oversampling, bands, saturation, program, curve;
};

// The factory program with saturation on and the default band count.
constexpr const char* kSaturatingProgram = "Tube Drive";

// The built bundle, or the one the environment's VARNELLE_BUNDLE names (to
// compare two builds with one benchmark).
bundlehost::Host& host()
{
    static const char* const chosen = std::getenv("VARNELLE_BUNDLE");
    static bundlehost::Host h(chosen && *chosen ? chosen : VARNELLE_BUNDLE, kRate, kBlock);
    return h;
}

Roles findRoles(const bundlehost::Host& h)
{
    Roles r;
    r.oversampling = h.find({"Oversampling", "Oversmp"});
    r.bands = h.find({"Bands", "Band Count", "Band Cnt", "Number of Bands"});
    r.saturation = h.find({"Saturation", "Sat Enable", "Sat On", "Saturate", "Sat"});
    r.program = h.find({"Program"});
    r.curve = h.find({"Harm 2", "Harm2", "H2", "2nd Harmonic", "Harmonic 2", "2nd"}, true);
    if (!r.curve.found)
        r.curve = h.find({"Gain"});
    return r;
}

struct Stats {
    double mean = 0.0, p999 = 0.0, max = 0.0;
};

Stats summarise(std::vector<double>& times)
{
    Stats s;
    for (double t : times)
        s.mean += t;
    s.mean /= double(times.size());
    std::sort(times.begin(), times.end());
    s.p999 = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.999))];
    s.max = times.back();
    return s;
}

// Runs blocks, timing each; with a curve, moves it every block.
struct Times {
    explicit Times(size_t n) : wall(n), cpu(n) { }
    std::vector<double> wall, cpu;
};

void runBlocks(
    bundlehost::Host& h, bundlehost::Signal& sig, const bundlehost::ParamRef* curve, int32_t count, Times* times)
{
    double value = 0.3, step = 0.0123;
    for (int32_t b = 0; b < count; ++b) {
        sig.fill(h.input(0), h.input(1), kBlock);
        if (curve) {
            value += step;
            if (value > 0.8 || value < 0.2)
                step = -step;
            h.change(*curve, value);
        }
        const double c0 = threadSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        h.process(kBlock);
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = threadSeconds();
        if (times) {
            times->wall[size_t(b)] = std::chrono::duration<double>(t1 - t0).count();
            times->cpu[size_t(b)] = c1 - c0;
        }
        benchmark::DoNotOptimize(h.output(0)[0]);
    }
}

void realtime(benchmark::State& state)
{
    bundlehost::Host& h = host();
    if (!h.ok()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    const Roles r = findRoles(h);
    static const char* const kModes[] = {"Auto", "1X", "2X", "4X", "8X"};
    const int32_t mode = int32_t(state.range(0));
    if (r.program.found) {
        // Applied in a block of its own: a program returns the parameters it
        // leaves out to their defaults, the oversampling mode among them.
        const double program = h.valueOfItem(r.program, kSaturatingProgram, -1.0);
        if (program < 0.0) {
            state.SkipWithError("the program list has no saturating program");
            return;
        }
        h.change(r.program, program);
        h.process(kBlock);
    }
    h.change(r.oversampling, h.valueOf(r.oversampling, kModes[mode], double(mode) / 4.0));
    h.change(r.bands, h.valueOf(r.bands, "32", 0.5));
    h.change(r.saturation, h.valueOf(r.saturation, "On", 1.0));
    const bundlehost::ParamRef* curve = r.curve.found ? &r.curve : nullptr;

    const double deadline = double(kBlock) / kRate;
    Times steady(static_cast<size_t>(kMeasuredBlocks)), automated(static_cast<size_t>(kMeasuredBlocks));
    bundlehost::Signal sig(kRate);
    for (auto _ : state) {
        runBlocks(h, sig, nullptr, kWarmBlocks, nullptr);
        runBlocks(h, sig, nullptr, kMeasuredBlocks, &steady);
        runBlocks(h, sig, curve, kWarmBlocks / 4, nullptr);
        runBlocks(h, sig, curve, kMeasuredBlocks, &automated);
    }
    const Stats s = summarise(steady.wall), a = summarise(automated.wall);
    const Stats sc = summarise(steady.cpu), ac = summarise(automated.cpu);
    state.counters["rtf"] = s.mean / deadline;
    state.counters["p999/deadline"] = s.p999 / deadline;
    state.counters["max/deadline"] = s.max / deadline;
    state.counters["auto_rtf"] = a.mean / deadline;
    state.counters["auto/steady"] = a.mean / s.mean;
    state.counters["auto_p999/deadline"] = a.p999 / deadline;
    state.counters["cpu_rtf"] = sc.mean / deadline;
    state.counters["cpu_p999/deadline"] = sc.p999 / deadline;
    state.counters["cpu_auto/steady"] = ac.mean / sc.mean;
    state.counters["cpu_auto_p999/deadline"] = ac.p999 / deadline;
    state.counters["latency"] = double(h.latency());
    std::string label;
    for (const bundlehost::ParamRef* p : {&r.oversampling, &r.bands, &r.saturation, &r.curve})
        label += (p->found ? p->title : std::string("-")) + ",";
    if (r.program.found)
        label += std::string(kSaturatingProgram) + ",";
    state.SetLabel("params: " + label.substr(0, label.size() - 1));
}

} // namespace

BENCHMARK(realtime)->DenseRange(1, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
