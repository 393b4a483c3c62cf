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
//
// modeSwitch/A/B and programChange/K time what a switch costs the audio
// thread, in CPU time: an oversampling switch from mode A to mode B (1 = 1X
// .. 4 = 8X) with the saturating program, and a program change from the
// first program to program K at 2X; the block that carries the change, the
// extra cost of the blocks after it, and the host's controller call apart.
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

// The median of a list (0 for none).
double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Runs blocks of the test signal, returning each block's thread CPU time.
std::vector<double> cpuBlocks(bundlehost::Host& h, bundlehost::Signal& sig, int32_t count)
{
    std::vector<double> t;
    for (int32_t b = 0; b < count; ++b) {
        sig.fill(h.input(0), h.input(1), kBlock);
        const double c0 = threadSeconds();
        h.process(kBlock);
        t.push_back(threadSeconds() - c0);
        benchmark::DoNotOptimize(h.output(0)[0]);
    }
    return t;
}

constexpr int32_t kSwitchRounds = 12;
constexpr int32_t kSwitchSettle = 60; // blocks before each switch: past every crossfade
constexpr int32_t kSwitchAfter = 20; // blocks timed after the switch block

// What a switch costs on the audio thread, in thread CPU time: the block that
// carries it ("switch_ms", median and longest over the rounds), the extra
// time of the blocks after it over the steady block at the new setting
// ("after_ms", summed over kSwitchAfter blocks, median), and the steady block
// ("steady_ms"). The host's controller call that sets the value runs before
// the block (on a host's main thread) and is timed apart ("call_ms").
struct SwitchTimes {
    std::vector<double> call, block, after;
    std::vector<double> steady;
    void report(benchmark::State& state) const
    {
        const double steadyMedian = medianOf(steady);
        state.counters["call_ms"] = medianOf(call) * 1e3;
        state.counters["switch_ms"] = medianOf(block) * 1e3;
        state.counters["switch_max_ms"] = *std::max_element(block.begin(), block.end()) * 1e3;
        state.counters["after_ms"] = medianOf(after) * 1e3;
        state.counters["steady_ms"] = steadyMedian * 1e3;
        state.counters["switch/deadline"] = *std::max_element(block.begin(), block.end()) / (double(kBlock) / kRate);
    }
};

// Sets a parameter by a controller call (timed) and runs the block that
// carries the change and the blocks after it.
void timeSwitch(bundlehost::Host& h, bundlehost::Signal& sig, const bundlehost::ParamRef& p, double value,
    SwitchTimes& out, std::vector<double>* afterBlocks)
{
    const double c0 = threadSeconds();
    h.change(p, value);
    out.call.push_back(threadSeconds() - c0);
    std::vector<double> t = cpuBlocks(h, sig, 1 + kSwitchAfter);
    out.block.push_back(t[0]);
    if (afterBlocks)
        afterBlocks->assign(t.begin() + 1, t.end());
}

double excessOver(const std::vector<double>& blocks, double steady)
{
    double sum = 0.0;
    for (double t : blocks)
        sum += t - steady;
    return sum;
}

// Oversampling switches between two modes (range 0 and 1: 1 = 1X .. 4 = 8X)
// with the saturating program at 32 bands.
void modeSwitch(benchmark::State& state)
{
    bundlehost::Host& h = host();
    if (!h.ok()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    const Roles r = findRoles(h);
    if (!r.oversampling.found) {
        state.SkipWithError("no oversampling parameter");
        return;
    }
    static const char* const kModes[] = {"Auto", "1X", "2X", "4X", "8X"};
    const int32_t from = int32_t(state.range(0)), to = int32_t(state.range(1));
    if (r.program.found)
        h.change(r.program, h.valueOfItem(r.program, kSaturatingProgram, 0.0));
    bundlehost::Signal sig(kRate);
    cpuBlocks(h, sig, 2);
    const double vFrom = h.valueOf(r.oversampling, kModes[from], double(from) / 4.0);
    const double vTo = h.valueOf(r.oversampling, kModes[to], double(to) / 4.0);
    SwitchTimes times;
    for (auto _ : state) {
        for (int32_t round = 0; round < kSwitchRounds; ++round) {
            h.change(r.oversampling, vTo);
            const std::vector<double> steady = cpuBlocks(h, sig, kSwitchSettle);
            times.steady.insert(times.steady.end(), steady.end() - kSwitchAfter, steady.end());
            h.change(r.oversampling, vFrom);
            cpuBlocks(h, sig, kSwitchSettle);
            std::vector<double> after;
            timeSwitch(h, sig, r.oversampling, vTo, times, &after);
            times.after.push_back(excessOver(after, medianOf(steady)));
        }
    }
    times.report(state);
    state.SetLabel(std::string(kModes[from]) + ">" + kModes[to]);
}

// Program changes from the first program ("Default") to program k (range
// 0), the oversampling mode set to 2X before each.
void programChange(benchmark::State& state)
{
    bundlehost::Host& h = host();
    if (!h.ok()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    const Roles r = findRoles(h);
    if (!r.program.found || r.program.stepCount < 1) {
        state.SkipWithError("no program list");
        return;
    }
    const int32_t k = int32_t(state.range(0));
    if (k > r.program.stepCount) {
        state.SkipWithError("no such program");
        return;
    }
    const double vK = double(k) / double(r.program.stepCount);
    const double v2X = h.valueOf(r.oversampling, "2X", 0.5);
    bundlehost::Signal sig(kRate);
    SwitchTimes times;
    for (auto _ : state) {
        for (int32_t round = 0; round < kSwitchRounds; ++round) {
            // The steady cost of program k, then back to the first.
            h.change(r.program, vK);
            cpuBlocks(h, sig, 1);
            h.change(r.oversampling, v2X);
            const std::vector<double> steady = cpuBlocks(h, sig, kSwitchSettle);
            times.steady.insert(times.steady.end(), steady.end() - kSwitchAfter, steady.end());
            h.change(r.program, 0.0);
            cpuBlocks(h, sig, 1);
            h.change(r.oversampling, v2X);
            cpuBlocks(h, sig, kSwitchSettle);
            std::vector<double> after;
            timeSwitch(h, sig, r.program, vK, times, &after);
            times.after.push_back(excessOver(after, medianOf(steady)));
        }
    }
    times.report(state);
    Steinberg::Vst::String128 name {};
    h.controller->getParamStringByValue(r.program.id, vK, name);
    state.SetLabel("Default>" + bundlehost::narrow(name));
}

} // namespace

BENCHMARK(realtime)->DenseRange(1, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(modeSwitch)->ArgsProduct({{1, 2, 3, 4}, {1, 2, 3, 4}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(programChange)->DenseRange(1, 9)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
