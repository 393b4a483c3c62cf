// The real-time cost of the plug-in through its bundle, as a host sees it:
// stereo, 48 kHz, blocks of 512, saturation on, at each oversampling factor
// (range 0: 1 = 1X .. 4 = 8X), with a band count (range 1) and a number of
// instances, each on a thread of its own, all running at once (range 2).
// Every block is timed on its own; the counters give the real-time factor
// (mean block time over the block's duration), the 99.9th-percentile and
// the longest block against the duration, and the same with a parameter
// automated every block, with its cost relative to the steady run; with
// several instances, over the blocks of all of them. The label names the
// host parameters the run could set (a bundle without them runs with its
// defaults).
//
// Band count and saturation are not host parameters: a program that turns
// saturation on at the default 32 bands ("Tube Drive") is chosen through the
// host's program parameter, by its name, and another band count is set as a
// host restores a saved state: the instance's state record is read, its
// stored band count changed with the framework's own preset reader and
// writer, and the record loaded back. The harmonic curves are not host
// parameters either: without one, the automated run moves "Gain" every
// block, which still makes the wrapper cut and smooth every block.
//
// Each figure comes twice: from the wall clock, which is what a host's
// deadline sees, and from the thread's CPU time ("cpu_" counters), which
// leaves out the time the thread waited for a core: on a shared machine the
// wall-clock percentiles measure the neighbours as much as the plug-in.
//
// modeSwitch/A/B, bypassToggle/S/M and programChange/K time what a switch
// costs the audio thread: an oversampling switch from mode A to mode B
// (1 = 1X .. 4 = 8X) with the saturating program, the host's bypass turned on
// (S = 1) or off (S = 0) at mode M, and a program change from the first
// program to program K at 2X; the block that carries the change, the extra cost of
// the blocks after it, and the host's controller call apart, in CPU time and
// (the block carrying the change, "wall_" counters) in wall time, and the
// page faults the block carrying the change took ("switch_faults", median).
//
// The change table, change/ROW/block:N/rate:R (what each kind of setting
// change costs the host's callbacks while audio plays), is in this program
// too: bench/realtime_change_table.cpp. What both use (the instances, the
// saved state rewritten, the set-up, the timed blocks) is
// bench/realtime_support.h.
#include "realtime_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace realtimebench;

constexpr int32_t kWarmBlocks = 200; // past a second: crossfades and first-use work are done
constexpr int32_t kMeasuredBlocks = 1500;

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

// One instance's run: warm-up, the steady blocks, then the automated ones.
void measure(bundlehost::Host& h, const Roles& r, Times& steady, Times& automated)
{
    const bundlehost::ParamRef* curve = r.curve.found ? &r.curve : nullptr;
    bundlehost::Signal sig(kRate);
    runBlocks(h, sig, nullptr, kWarmBlocks, nullptr);
    runBlocks(h, sig, nullptr, kMeasuredBlocks, &steady);
    runBlocks(h, sig, curve, kWarmBlocks / 4, nullptr);
    runBlocks(h, sig, curve, kMeasuredBlocks, &automated);
}

// The blocks of all instances, one list.
std::vector<double> joined(const std::vector<Times>& all, std::vector<double> Times::*which)
{
    std::vector<double> out;
    for (const Times& t : all)
        out.insert(out.end(), (t.*which).begin(), (t.*which).end());
    return out;
}

void realtime(benchmark::State& state)
{
    const int32_t mode = int32_t(state.range(0)), bands = int32_t(state.range(1));
    const int32_t instances = int32_t(state.range(2));
    const std::vector<bundlehost::Host*> all = hosts(instances);
    for (bundlehost::Host* h : all) {
        if (!h->ok()) {
            state.SkipWithError(h->error.c_str());
            return;
        }
    }
    const Roles r = findRoles(*all[0]);
    for (bundlehost::Host* h : all) {
        if (std::string e = prepare(*h, r, mode, bands); !e.empty()) {
            state.SkipWithError(e.c_str());
            return;
        }
    }

    const double deadline = double(kBlock) / kRate;
    std::vector<Times> steady(all.size(), Times(size_t(kMeasuredBlocks)));
    std::vector<Times> automated(all.size(), Times(size_t(kMeasuredBlocks)));
    for (auto _ : state) {
        if (all.size() == 1) {
            measure(*all[0], r, steady[0], automated[0]);
            continue;
        }
        // Each instance on a thread of its own, all starting together.
        std::barrier start(std::ptrdiff_t(all.size()));
        std::vector<std::thread> threads;
        for (size_t k = 0; k < all.size(); ++k)
            threads.emplace_back([&, k] {
                start.arrive_and_wait();
                measure(*all[k], r, steady[k], automated[k]);
            });
        for (std::thread& t : threads)
            t.join();
    }
    std::vector<double> steadyWall = joined(steady, &Times::wall), steadyCpu = joined(steady, &Times::cpu);
    std::vector<double> autoWall = joined(automated, &Times::wall), autoCpu = joined(automated, &Times::cpu);
    const Stats s = summarise(steadyWall), a = summarise(autoWall);
    const Stats sc = summarise(steadyCpu), ac = summarise(autoCpu);
    state.counters["rtf"] = s.mean / deadline;
    state.counters["p999/deadline"] = s.p999 / deadline;
    state.counters["max/deadline"] = s.max / deadline;
    state.counters["auto_rtf"] = a.mean / deadline;
    state.counters["auto/steady"] = a.mean / s.mean;
    state.counters["auto_p999/deadline"] = a.p999 / deadline;
    state.counters["auto_max/deadline"] = a.max / deadline;
    state.counters["cpu_rtf"] = sc.mean / deadline;
    state.counters["cpu_p999/deadline"] = sc.p999 / deadline;
    state.counters["cpu_max/deadline"] = sc.max / deadline;
    state.counters["cpu_auto/steady"] = ac.mean / sc.mean;
    state.counters["cpu_auto_p999/deadline"] = ac.p999 / deadline;
    state.counters["latency"] = double(all[0]->latency());
    std::string label;
    for (const bundlehost::ParamRef* p : {&r.oversampling, &r.bands, &r.saturation, &r.curve})
        label += (p->found ? p->title : std::string("-")) + ",";
    if (r.program.found)
        label += std::string(kSaturatingProgram) + ",";
    label += std::to_string(bands) + " bands," + std::to_string(instances) + " instance" + (instances > 1 ? "s" : "");
    state.SetLabel("params: " + label);
}

constexpr int32_t kSwitchRounds = 12;
constexpr int32_t kSwitchSettle = 60; // blocks before each switch: past every crossfade
constexpr int32_t kSwitchAfter = 20; // blocks timed after the switch block

// What a switch costs on the audio thread, in thread CPU time: the block that
// carries it ("switch_ms", median and longest over the rounds), the extra
// time of the blocks after it over the steady block at the new setting
// ("after_ms", summed over kSwitchAfter blocks, median), and the steady block
// ("steady_ms"). The host's controller call that sets the value runs before
// the block (on a host's main thread) and is timed apart ("call_ms"). The
// block carrying the switch is also timed on the wall clock ("wall_").
struct SwitchTimes {
    std::vector<double> call, block, blockWall, blockFaults, after;
    std::vector<double> steady;
    void report(benchmark::State& state) const
    {
        const double steadyMedian = medianOf(steady);
        const double deadline = double(kBlock) / kRate;
        const double longest = *std::max_element(block.begin(), block.end());
        const double longestWall = *std::max_element(blockWall.begin(), blockWall.end());
        state.counters["call_ms"] = medianOf(call) * 1e3;
        state.counters["switch_ms"] = medianOf(block) * 1e3;
        state.counters["switch_max_ms"] = longest * 1e3;
        state.counters["after_ms"] = medianOf(after) * 1e3;
        state.counters["steady_ms"] = steadyMedian * 1e3;
        state.counters["switch/deadline"] = longest / deadline;
        state.counters["switch_faults"] = medianOf(blockFaults);
        state.counters["wall_switch_ms"] = medianOf(blockWall) * 1e3;
        state.counters["wall_switch_max_ms"] = longestWall * 1e3;
        state.counters["wall_switch/deadline"] = longestWall / deadline;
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
    std::vector<double> wall, faults;
    std::vector<double> t = cpuBlocks(h, sig, 1 + kSwitchAfter, &wall, &faults);
    out.block.push_back(t[0]);
    out.blockWall.push_back(wall[0]);
    out.blockFaults.push_back(faults[0]);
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

// kSwitchRounds switches of p from vFrom to vTo, each after settling at
// both values; the steady blocks are those at vTo.
void timeSwitches(bundlehost::Host& h, bundlehost::Signal& sig, const bundlehost::ParamRef& p, double vFrom,
    double vTo, SwitchTimes& times)
{
    for (int32_t round = 0; round < kSwitchRounds; ++round) {
        h.change(p, vTo);
        const std::vector<double> steady = cpuBlocks(h, sig, kSwitchSettle);
        times.steady.insert(times.steady.end(), steady.end() - kSwitchAfter, steady.end());
        h.change(p, vFrom);
        cpuBlocks(h, sig, kSwitchSettle);
        std::vector<double> after;
        timeSwitch(h, sig, p, vTo, times, &after);
        times.after.push_back(excessOver(after, medianOf(steady)));
    }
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
    const int32_t from = int32_t(state.range(0)), to = int32_t(state.range(1));
    if (r.program.found)
        h.change(r.program, h.valueOfItem(r.program, kSaturatingProgram, 0.0));
    bundlehost::Signal sig(kRate);
    cpuBlocks(h, sig, 2);
    const double vFrom = h.valueOf(r.oversampling, kModes[from], double(from) / 4.0);
    const double vTo = h.valueOf(r.oversampling, kModes[to], double(to) / 4.0);
    SwitchTimes times;
    for (auto _ : state)
        timeSwitches(h, sig, r.oversampling, vFrom, vTo, times);
    times.report(state);
    state.SetLabel(std::string(kModes[from]) + ">" + kModes[to]);
}

// The host's bypass switched (range 0: 1 turns it on, 0 off) at an
// oversampling mode (range 1: 1 = 1X .. 4 = 8X) with the saturating program.
void bypassToggle(benchmark::State& state)
{
    bundlehost::Host& h = host();
    if (!h.ok()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    const Roles r = findRoles(h);
    const bundlehost::ParamRef bypass = h.find({"Bypass"});
    if (!bypass.found) {
        state.SkipWithError("no bypass parameter");
        return;
    }
    const bool on = state.range(0) != 0;
    const int32_t mode = int32_t(state.range(1));
    if (r.program.found)
        h.change(r.program, h.valueOfItem(r.program, kSaturatingProgram, 0.0));
    bundlehost::Signal sig(kRate);
    cpuBlocks(h, sig, 1);
    h.change(r.oversampling, h.valueOf(r.oversampling, kModes[mode], double(mode) / 4.0));
    const double vTo = on ? 1.0 : 0.0;
    SwitchTimes times;
    for (auto _ : state)
        timeSwitches(h, sig, bypass, 1.0 - vTo, vTo, times);
    h.change(bypass, 0.0);
    cpuBlocks(h, sig, 1);
    times.report(state);
    state.SetLabel(std::string(on ? "bypass on at " : "bypass off at ") + kModes[mode]);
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

// Every mode at 32 bands; at 8X, the band counts and the instance counts.
BENCHMARK(realtime)
    ->ArgsProduct({{1, 2, 3, 4}, {32}, {1}})
    ->ArgsProduct({{4}, {8, 16, 64}, {1}})
    ->ArgsProduct({{4}, {32}, {2, 4}})
    ->ArgNames({"mode", "bands", "instances"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(modeSwitch)->ArgsProduct({{1, 2, 3, 4}, {1, 2, 3, 4}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bypassToggle)->ArgsProduct({{1, 0}, {2, 4}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(programChange)->DenseRange(1, 9)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    realtimebench::registerChangeTable();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
