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
#include "bundle/BundleHost.h"

#include "Audio/AudioParamStorage.h"
#include "Audio/AudioPreset.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The page faults the calling thread has taken so far: a block that touches
// memory for the first time waits for the kernel once per page.
long threadPageFaults()
{
    rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kWarmBlocks = 200; // past a second: crossfades and first-use work are done
constexpr int32_t kMeasuredBlocks = 1500;

struct Roles {
    bundlehost::ParamRef oversampling, bands, saturation, program, curve;
};

// The oversampling parameter's items by mode number (1 = 1X .. 4 = 8X).
constexpr const char* kModes[] = {"Auto", "1X", "2X", "4X", "8X"};

// The factory program with saturation on and the default band count.
constexpr const char* kSaturatingProgram = "Tube Drive";

// The built bundle, or the one the environment's VARNELLE_BUNDLE names (to
// compare two builds with one benchmark).
const char* bundlePath()
{
    static const char* const chosen = std::getenv("VARNELLE_BUNDLE");
    return chosen && *chosen ? chosen : VARNELLE_BUNDLE;
}

bundlehost::Host& host()
{
    static bundlehost::Host h(bundlePath(), kRate, kBlock);
    return h;
}

// The first count instances: host() and further ones, made on first use and
// kept for the process's life.
std::vector<bundlehost::Host*> hosts(int32_t count)
{
    static std::vector<std::unique_ptr<bundlehost::Host>> more;
    while (int32_t(more.size()) + 1 < count)
        more.push_back(std::make_unique<bundlehost::Host>(bundlePath(), kRate, kBlock));
    std::vector<bundlehost::Host*> all = {&host()};
    for (int32_t k = 1; k < count; ++k)
        all.push_back(more[size_t(k - 1)].get());
    return all;
}

// The text of an error chain, which is freed.
std::string errorText(dax::ErrorChain* e)
{
    dax::CString text;
    dax::releaseError(e, text, true);
    return text.c_str();
}

// Sets the instance's band count as a host restores a saved state (see the
// head of this file). Empty on success, else what failed.
std::string setBandCount(bundlehost::Host& h, int32_t bands)
{
    vsthost::HostStream saved;
    if (h.component->getState(&saved) != Steinberg::kResultOk)
        return "the instance gives no state";
    dax::ByteBuffer content;
    dax::CMemoryReader record(saved.bytes.data(), int32_t(saved.bytes.size()));
    if (dax::ErrorChain* e = record.readCompressedData(content, dax::kPresetRecordId))
        return errorText(e);
    dax::CAudioPreset preset;
    dax::CMemoryReader presetReader(content.data, int32_t(content.size));
    if (dax::ErrorChain* e = preset.load(presetReader))
        return errorText(e);
    auto* value = preset.values.find(dax::CString("param-group-mb.band-count"));
    if (!value)
        return "the state holds no band count";
    // A stored value: the parameter's definition name, then its storage.
    dax::CMemoryReader valueReader(value->value.data, int32_t(value->value.size));
    dax::CString definition;
    dax::CAudioParamStorage storage;
    // The band count's format: one number, one group, one element.
    storage.reset(1, dax::kParamDataFloat, true, true);
    if (dax::ErrorChain* e = valueReader.readString(definition))
        return errorText(e);
    if (dax::ErrorChain* e = storage.load(valueReader))
        return errorText(e);
    if (storage.getElementCount(0) != 1)
        return "the stored band count is not one number";
    storage.getGroup(0)[0] = double(bands);
    dax::CWriteSeqBuffer valueWriter;
    dax::ErrorChain* e = valueWriter.writeString(definition);
    if (!e)
        e = storage.save(valueWriter, -1);
    if (e)
        return errorText(e);
    valueWriter.moveToBuffer(value->value);
    dax::CWriteSeqBuffer presetWriter, recordWriter;
    if (dax::ErrorChain* e2 = preset.save(presetWriter))
        return errorText(e2);
    dax::ByteBuffer presetBytes, recordBytes;
    presetWriter.moveToBuffer(presetBytes);
    if (dax::ErrorChain* e2 = recordWriter.writeCompressedData(presetBytes, dax::kPresetRecordId))
        return errorText(e2);
    recordWriter.moveToBuffer(recordBytes);
    vsthost::HostStream restored;
    restored.bytes.assign(recordBytes.data, recordBytes.data + recordBytes.size);
    if (h.component->setState(&restored) != Steinberg::kResultOk)
        return "the instance refuses the state";
    return {};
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

// Sets an instance up for the run: the saturating program, the band count,
// the mode (1 = 1X .. 4 = 8X). Empty on success, else why not.
std::string prepare(bundlehost::Host& h, const Roles& r, int32_t mode, int32_t bands)
{
    if (r.program.found) {
        // Applied in a block of its own: a program returns the parameters it
        // leaves out to their defaults, the oversampling mode among them.
        const double program = h.valueOfItem(r.program, kSaturatingProgram, -1.0);
        if (program < 0.0)
            return "the program list has no saturating program";
        h.change(r.program, program);
        h.process(kBlock);
    }
    if (std::string e = setBandCount(h, bands); !e.empty())
        return "band count " + std::to_string(bands) + ": " + e;
    h.change(r.oversampling, h.valueOf(r.oversampling, kModes[mode], double(mode) / 4.0));
    h.change(r.saturation, h.valueOf(r.saturation, "On", 1.0));
    return {};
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

// The median of a list (0 for none).
double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Runs blocks of the test signal, returning each block's thread CPU time
// (and, when asked, its wall time).
std::vector<double> cpuBlocks(bundlehost::Host& h, bundlehost::Signal& sig, int32_t count,
    std::vector<double>* wall = nullptr, std::vector<double>* faults = nullptr)
{
    std::vector<double> t;
    for (int32_t b = 0; b < count; ++b) {
        sig.fill(h.input(0), h.input(1), kBlock);
        const long f0 = faults ? threadPageFaults() : 0;
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        h.process(kBlock);
        t.push_back(threadSeconds() - c0);
        if (wall)
            wall->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
        if (faults)
            faults->push_back(double(threadPageFaults() - f0));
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

BENCHMARK_MAIN();
