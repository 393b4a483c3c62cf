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
// change/ROW/block:N/rate:R is the change table: what each kind of setting
// change costs the host's callbacks while audio plays, at blocks of N
// samples at R Hz (an instance of its own per rate and block size). ROW is
// an Oversampling change ("os:1X>8X": every ordered pair of 1X, 2X, 4X and
// 8X) with the saturating program at 32 bands; a program switch that keeps
// 1X ("program:1X>1X", Odd Harmonics > Tube Drive), one that changes the
// oversampling ("program:1X>4X", Odd Harmonics > Crunch), and the two that
// change the band count at 1X ("program:9>Default" and "program:Default>9":
// Subtle Glue at 16 bands, the first program at 32); the routing presets
// "Stereo" and "Stereo, channels apart" ("routing:stereo>apart" and back)
// and 32 <-> 64 bands ("bands:32>64" and back), both set as a host restores
// a saved state, at 1X; the oversampling stepped on each of 20 consecutive
// blocks ("os:every-block"); and the control with no change ("none", 1X). A
// routing row that finds no routing in the instance's state is skipped,
// saying so. Each round settles at the starting setting, makes the change
// and times the 1.5 s after it (the window), then 1.5 s more with no change
// at the setting reached (the control window, the noise floor beside each
// row). The counters: the window's longest callback, worst over the rounds
// ("max/") and the median of the rounds' ("med/"), against the steady
// callback (median) at the heavier of the two settings ("/steady") and
// against the block's duration ("/block"), in thread CPU time and ("wall_")
// wall time; the control windows' longest over their own steady callback
// ("ctl/steady", "ctl_med/steady", "wall_ctl/steady") and over the block
// ("ctl/block"); the steady callback ("steady_ms") and the host's calls
// that made the change ("call_ms"). The whole table takes about ten minutes
// on one core; the compact table:
//   bench/realtime_changes.sh build/release 7
// or one block size, e.g.
//   taskset -c 7 bench_realtime --benchmark_filter='^change/.*/block:512/rate:48000'
// and two builds' bundles side by side, interleaved:
//   bench/compare_bundles.sh ../before/build/release build/release 7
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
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

const char* bundlePath()
{
    return bundlehost::chosenBundle(VARNELLE_BUNDLE);
}

bundlehost::Host& host()
{
    static bundlehost::Host h(bundlePath(), kRate, kBlock);
    return h;
}

// One instance per sample rate and block size (48 kHz at 512 is host()),
// made on first use and kept for the process's life.
bundlehost::Host& hostFor(double rate, int32_t block)
{
    // host() loads the bundle before the list below exists, so that at exit
    // the list's instances end before the bundle's own static objects do.
    bundlehost::Host& first = host();
    if (rate == kRate && block == kBlock)
        return first;
    static std::map<std::pair<double, int32_t>, std::unique_ptr<bundlehost::Host>> made;
    std::unique_ptr<bundlehost::Host>& h = made[{rate, block}];
    if (!h)
        h = std::make_unique<bundlehost::Host>(bundlePath(), rate, block);
    return *h;
}

// The first count instances: host() and further ones, made on first use and
// kept for the process's life.
std::vector<bundlehost::Host*> hosts(int32_t count)
{
    // As in hostFor: the bundle is loaded before the list exists.
    bundlehost::Host& first = host();
    static std::vector<std::unique_ptr<bundlehost::Host>> more;
    while (int32_t(more.size()) + 1 < count)
        more.push_back(std::make_unique<bundlehost::Host>(bundlePath(), kRate, kBlock));
    std::vector<bundlehost::Host*> all = {&first};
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

// A stored value to rewrite in a saved state: the parameter's name under
// the main module and the numbers of its first group, element by element.
struct StoredEdit {
    const char* key;
    std::vector<double> values;
};

// Rewrites the stored values in a state record: its preset is read with
// the framework's own preset reader, each value's first group replaced, and
// the record written again with the framework's writer. Empty on success,
// else what failed; a key the state does not hold is named.
std::string editRecord(
    const std::vector<uint8_t>& saved, const std::vector<StoredEdit>& edits, std::vector<uint8_t>& edited)
{
    dax::ByteBuffer content;
    dax::CMemoryReader record(saved.data(), int32_t(saved.size()));
    if (dax::ErrorChain* e = record.readCompressedData(content, dax::kPresetRecordId))
        return errorText(e);
    dax::CAudioPreset preset;
    dax::CMemoryReader presetReader(content.data, int32_t(content.size));
    if (dax::ErrorChain* e = preset.load(presetReader))
        return errorText(e);
    std::string missing;
    for (const StoredEdit& edit : edits)
        if (!preset.values.find(dax::CString(edit.key)))
            missing += std::string(missing.empty() ? "" : ", ") + edit.key;
    if (!missing.empty())
        return "the state holds no " + missing;
    for (const StoredEdit& edit : edits) {
        auto* value = preset.values.find(dax::CString(edit.key));
        // A stored value: the parameter's definition name, then its storage.
        dax::CMemoryReader valueReader(value->value.data, int32_t(value->value.size));
        dax::CString definition;
        dax::CAudioParamStorage storage;
        // Numbers of one value each; the group and element layout is the
        // stored one.
        storage.reset(1, dax::kParamDataFloat, false, false);
        if (dax::ErrorChain* e = valueReader.readString(definition))
            return errorText(e);
        if (dax::ErrorChain* e = storage.load(valueReader))
            return errorText(e);
        if (storage.getElementCount(0) != int32_t(edit.values.size()))
            return std::string("the stored ") + edit.key + " holds " + std::to_string(storage.getElementCount(0)) +
                " numbers, not " + std::to_string(edit.values.size());
        std::copy(edit.values.begin(), edit.values.end(), storage.getGroup(0));
        dax::CWriteSeqBuffer valueWriter;
        dax::ErrorChain* e = valueWriter.writeString(definition);
        if (!e)
            e = storage.save(valueWriter, -1);
        if (e)
            return errorText(e);
        valueWriter.moveToBuffer(value->value);
    }
    dax::CWriteSeqBuffer presetWriter, recordWriter;
    if (dax::ErrorChain* e = preset.save(presetWriter))
        return errorText(e);
    dax::ByteBuffer presetBytes, recordBytes;
    presetWriter.moveToBuffer(presetBytes);
    if (dax::ErrorChain* e = recordWriter.writeCompressedData(presetBytes, dax::kPresetRecordId))
        return errorText(e);
    recordWriter.moveToBuffer(recordBytes);
    edited.assign(recordBytes.data, recordBytes.data + recordBytes.size);
    return {};
}

// The instance's state record as a host saves it, with the edits made (see
// editRecord). Empty on success, else what failed.
std::string editedState(bundlehost::Host& h, const std::vector<StoredEdit>& edits, std::vector<uint8_t>& edited)
{
    vsthost::HostStream saved;
    if (h.component->getState(&saved) != Steinberg::kResultOk)
        return "the instance gives no state";
    return editRecord(saved.bytes, edits, edited);
}

// Loads a state record as a host restores a saved state. Empty on success.
std::string restoreState(bundlehost::Host& h, const std::vector<uint8_t>& record)
{
    vsthost::HostStream restored;
    restored.bytes = record;
    if (h.component->setState(&restored) != Steinberg::kResultOk)
        return "the instance refuses the state";
    return {};
}

constexpr const char* kBandCountKey = "param-group-mb.band-count";

// Sets the instance's band count as a host restores a saved state (see the
// head of this file). Empty on success, else what failed.
std::string setBandCount(bundlehost::Host& h, int32_t bands)
{
    std::vector<uint8_t> record;
    if (std::string e = editedState(h, {{kBandCountKey, {double(bands)}}}, record); !e.empty())
        return e;
    return restoreState(h, record);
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
// the mode (1 = 1X .. 4 = 8X); blocks of the instance's size. Empty on
// success, else why not.
std::string prepare(bundlehost::Host& h, const Roles& r, int32_t mode, int32_t bands, int32_t block = kBlock)
{
    if (r.program.found) {
        // Applied in a block of its own: a program returns the parameters it
        // leaves out to their defaults, the oversampling mode among them.
        const double program = h.valueOfItem(r.program, kSaturatingProgram, -1.0);
        if (program < 0.0)
            return "the program list has no saturating program";
        h.change(r.program, program);
        h.process(block);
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

// Runs blocks of samples samples of the test signal, returning each block's
// thread CPU time (and, when asked, its wall time and page faults); before
// block b, calls beforeBlock(b) when given (outside the timing, as a host
// queues a block's changes before the call).
std::vector<double> cpuBlocks(bundlehost::Host& h, bundlehost::Signal& sig, int32_t count,
    std::vector<double>* wall = nullptr, std::vector<double>* faults = nullptr, int32_t samples = kBlock,
    const std::function<void(int32_t)>& beforeBlock = {})
{
    std::vector<double> t;
    t.reserve(size_t(count));
    if (wall)
        wall->reserve(wall->size() + size_t(count));
    for (int32_t b = 0; b < count; ++b) {
        sig.fill(h.input(0), h.input(1), samples);
        if (beforeBlock)
            beforeBlock(b);
        const long f0 = faults ? threadPageFaults() : 0;
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        h.process(samples);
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

// ---- The change table ----

// How a setting reaches the instance: a host parameter's value, queued for
// the next block and told to the controller, or (with a state record) a
// saved state restored as a host does.
struct Setting {
    bundlehost::ParamRef param;
    double value = 0.0;
    std::vector<uint8_t> state;
};

// Empty on success, else what failed.
std::string apply(bundlehost::Host& h, const Setting& s)
{
    if (!s.state.empty())
        return restoreState(h, s.state);
    h.change(s.param, s.value);
    return {};
}

// One row's change: the setting each round starts from and the settings
// that make the change, one before each of the window's first blocks (one
// for a single change, none for the no-change control).
struct ChangeCase {
    Setting from;
    std::vector<Setting> steps;
    std::string label;
};

enum class ChangeKind { mode, program, routing, bands, everyBlock, none };

// A row of the table: from and to are modes (1 = 1X .. 4 = 8X), band
// counts, or indices into kChangePrograms or routingPresets().
struct ChangeSpec {
    std::string name;
    ChangeKind kind;
    int32_t from = 0, to = 0;
};

// Factory programs for the program switches, with the oversampling and
// band count each sets (definitions/FactoryBank.txt).
struct FactoryProgram {
    const char* name;
    const char* setting;
};
constexpr FactoryProgram kChangePrograms[] = {{"Odd Harmonics", "1X, 32 bands"}, {"Tube Drive", "1X, 32 bands"},
    {"Crunch", "4X, 24 bands"}, {"Default", "1X, 32 bands"}, {"Subtle Glue", "1X, 16 bands"}};

// A routing preset as a state stores it: the values of the routing
// parameters, named as the state names them.
struct RoutingPreset {
    const char* name;
    std::vector<StoredEdit> values;
};

// The factory routing presets "Stereo" and "Stereo, channels apart"
// (definitions/FactoryBank.txt): per host input the internal channel it
// feeds, per internal channel its group, per host output the channel it
// plays, per channel its mid/side pair. They differ in the grouping only.
const std::vector<RoutingPreset>& routingPresets()
{
    static const std::vector<RoutingPreset> presets = {
        {"Stereo",
            {{"io-params.in-routing", {1, 2, 0, 0, 0, 0, 0, 0}}, {"io-params.grouping", {0, 0, 1, 1, 2, 2, 3, 3}},
                {"io-params.out-routing", {1, 2, 0, 0, 0, 0, 0, 0}}, {"io-params.ms-pairs", {0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"Stereo, channels apart",
            {{"io-params.in-routing", {1, 2, 0, 0, 0, 0, 0, 0}}, {"io-params.grouping", {0, 1, 2, 2, 3, 3, 4, 4}},
                {"io-params.out-routing", {1, 2, 0, 0, 0, 0, 0, 0}}, {"io-params.ms-pairs", {0, 0, 0, 0, 0, 0, 0, 0}}}},
    };
    return presets;
}

constexpr int32_t kChangeBands = 32;
constexpr int32_t kEveryBlockChanges = 20;

// The rows, each at every block size and rate of kChangeConfigs.
std::vector<ChangeSpec> changeSpecs()
{
    std::vector<ChangeSpec> specs = {{"none", ChangeKind::none}};
    for (int32_t from = 1; from <= 4; ++from)
        for (int32_t to = 1; to <= 4; ++to)
            if (from != to)
                specs.push_back({std::string("os:") + kModes[from] + ">" + kModes[to], ChangeKind::mode, from, to});
    specs.push_back({"program:1X>1X", ChangeKind::program, 0, 1});
    specs.push_back({"program:1X>4X", ChangeKind::program, 0, 2});
    specs.push_back({"program:9>Default", ChangeKind::program, 4, 3});
    specs.push_back({"program:Default>9", ChangeKind::program, 3, 4});
    specs.push_back({"routing:stereo>apart", ChangeKind::routing, 0, 1});
    specs.push_back({"routing:apart>stereo", ChangeKind::routing, 1, 0});
    specs.push_back({"bands:32>64", ChangeKind::bands, 32, 64});
    specs.push_back({"bands:64>32", ChangeKind::bands, 64, 32});
    specs.push_back({"os:every-block", ChangeKind::everyBlock});
    return specs;
}

Setting modeSetting(const bundlehost::Host& h, const Roles& r, int32_t mode)
{
    return {r.oversampling, h.valueOf(r.oversampling, kModes[mode], double(mode) / 4.0), {}};
}

// The host program parameter's value of a factory program, by its name.
std::string programSetting(const bundlehost::Host& h, const Roles& r, const char* name, Setting& out)
{
    out = {r.program, h.valueOfItem(r.program, name, -1.0), {}};
    return out.value < 0.0 ? std::string("the program list has no ") + name : std::string();
}

// A program switch of the host's program parameter.
std::string programChangeCase(const bundlehost::Host& h, const Roles& r, const ChangeSpec& spec, ChangeCase& out)
{
    if (!r.program.found)
        return "no program parameter";
    const FactoryProgram& from = kChangePrograms[spec.from];
    const FactoryProgram& to = kChangePrograms[spec.to];
    out.label = std::string(from.name) + " (" + from.setting + ") > " + to.name + " (" + to.setting + ")";
    out.steps.resize(1);
    std::string e = programSetting(h, r, from.name, out.from);
    if (e.empty())
        e = programSetting(h, r, to.name, out.steps[0]);
    return e;
}

// A change made by restoring the instance's state with other stored values:
// the state as it is with the from edits, then with the to edits.
std::string stateChangeCase(bundlehost::Host& h, const std::vector<StoredEdit>& from,
    const std::vector<StoredEdit>& to, ChangeCase& out)
{
    out.steps.resize(1);
    std::string e = editedState(h, from, out.from.state);
    if (e.empty())
        e = editedState(h, to, out.steps[0].state);
    return e;
}

// Sets the instance up for a row at blocks of block samples (the saturating
// program at 32 bands, then the row's own starting point) and gives its
// change. Empty on success, else why not.
std::string makeCase(bundlehost::Host& h, const Roles& r, const ChangeSpec& spec, int32_t block, ChangeCase& out)
{
    if (!r.oversampling.found)
        return "no oversampling parameter";
    const int32_t startMode = spec.kind == ChangeKind::mode ? spec.from : spec.kind == ChangeKind::everyBlock ? 4 : 1;
    const int32_t startBands = spec.kind == ChangeKind::bands ? spec.from : kChangeBands;
    if (std::string e = prepare(h, r, startMode, startBands, block); !e.empty())
        return e;
    const std::string base = std::string(kSaturatingProgram) + ", " + std::to_string(kChangeBands) + " bands";
    switch (spec.kind) {
    case ChangeKind::none:
        out.from = modeSetting(h, r, 1);
        out.label = base + ", 1X: no change";
        return {};
    case ChangeKind::mode:
        out.from = modeSetting(h, r, spec.from);
        out.steps = {modeSetting(h, r, spec.to)};
        out.label = base + ": " + kModes[spec.from] + " > " + kModes[spec.to];
        return {};
    case ChangeKind::everyBlock:
        out.from = modeSetting(h, r, 4);
        for (int32_t k = 0; k < kEveryBlockChanges; ++k)
            out.steps.push_back(modeSetting(h, r, 1 + k % 4));
        out.label =
            base + ": 8X, then 1X, 2X, 4X, 8X, ... on each of " + std::to_string(kEveryBlockChanges) + " blocks";
        return {};
    case ChangeKind::program:
        return programChangeCase(h, r, spec, out);
    case ChangeKind::routing: {
        const RoutingPreset& from = routingPresets()[size_t(spec.from)];
        const RoutingPreset& to = routingPresets()[size_t(spec.to)];
        out.label = base + ", 1X, routing through the state: " + from.name + " > " + to.name;
        const std::string e = stateChangeCase(h, from.values, to.values, out);
        return e.empty() ? e : out.label + ": " + e;
    }
    case ChangeKind::bands:
        out.label = std::string(kSaturatingProgram) +
            ", 1X, band count through the state: " + std::to_string(spec.from) + " > " + std::to_string(spec.to);
        return stateChangeCase(
            h, {{kBandCountKey, {double(spec.from)}}}, {{kBandCountKey, {double(spec.to)}}}, out);
    }
    return "unknown row";
}

constexpr double kWindowSeconds = 1.5; // after the change: its window, and the control's
constexpr double kSettleSeconds = 0.5; // at the starting setting: past every hand-over and crossfade
constexpr double kSteadyTailSeconds = 0.25; // the settling's last blocks: the starting setting's steady ones
constexpr int32_t kChangeRounds = 5;
constexpr int32_t kChangeRoundsSmallBlocks = 4; // at 64 samples and below, where a window is thousands of blocks

int32_t blocksOf(double seconds, double rate, int32_t block)
{
    return std::max(int32_t(1), int32_t(std::ceil(seconds * rate / double(block))));
}

// The per-round figures of a row, thread CPU and wall time: the window's
// longest callback, the longest callback of the control window that
// follows it (the same length, no change, at the setting reached), the
// host's calls that made the change; the steady callbacks at the starting
// setting (the settling's last blocks) and at the setting reached (the
// control window's).
struct ChangeTimes {
    std::vector<double> cpuMax, wallMax, controlCpuMax, controlWallMax, call;
    std::vector<double> fromCpu, fromWall, toCpu, toWall;
};

double longest(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// One round: settle at the starting setting, make the change, time its
// window, then the control window. Empty on success, else what failed.
std::string changeRound(
    bundlehost::Host& h, bundlehost::Signal& sig, const ChangeCase& c, double rate, int32_t block, ChangeTimes& t)
{
    if (std::string e = apply(h, c.from); !e.empty())
        return "the starting setting: " + e;
    const int32_t settle = blocksOf(kSettleSeconds, rate, block);
    const int32_t tail = std::min(settle, blocksOf(kSteadyTailSeconds, rate, block));
    const int32_t window = blocksOf(kWindowSeconds, rate, block);
    std::vector<double> wall;
    std::vector<double> cpu = cpuBlocks(h, sig, settle, &wall, nullptr, block);
    t.fromCpu.insert(t.fromCpu.end(), cpu.end() - tail, cpu.end());
    t.fromWall.insert(t.fromWall.end(), wall.end() - tail, wall.end());
    std::string failed;
    double call = 0.0;
    wall.clear();
    cpu = cpuBlocks(h, sig, window, &wall, nullptr, block, [&](int32_t b) {
        if (size_t(b) >= c.steps.size() || !failed.empty())
            return;
        const double c0 = threadSeconds();
        failed = apply(h, c.steps[size_t(b)]);
        call += threadSeconds() - c0;
    });
    if (!failed.empty())
        return "the change: " + failed;
    t.call.push_back(call);
    t.cpuMax.push_back(longest(cpu));
    t.wallMax.push_back(longest(wall));
    wall.clear();
    cpu = cpuBlocks(h, sig, window, &wall, nullptr, block);
    t.controlCpuMax.push_back(longest(cpu));
    t.controlWallMax.push_back(longest(wall));
    t.toCpu.insert(t.toCpu.end(), cpu.begin(), cpu.end());
    t.toWall.insert(t.toWall.end(), wall.begin(), wall.end());
    return {};
}

// The row's counters: the window's longest callback, worst over the rounds
// ("max") and the median of the rounds' ("med"), against the steady
// callback (median) at the heavier of the two settings and against the
// block's duration, in CPU time and ("wall_") wall time; the control
// window's the same way against its own setting's steady callback ("ctl").
void reportChange(benchmark::State& state, const ChangeTimes& t, double blockSeconds)
{
    const double fromCpu = medianOf(t.fromCpu), toCpu = medianOf(t.toCpu);
    const bool fromHeavier = fromCpu > toCpu;
    const double steadyCpu = fromHeavier ? fromCpu : toCpu;
    const double steadyWall = medianOf(fromHeavier ? t.fromWall : t.toWall);
    const double toWall = medianOf(t.toWall);
    state.counters["max/steady"] = longest(t.cpuMax) / steadyCpu;
    state.counters["med/steady"] = medianOf(t.cpuMax) / steadyCpu;
    state.counters["max/block"] = longest(t.cpuMax) / blockSeconds;
    state.counters["med/block"] = medianOf(t.cpuMax) / blockSeconds;
    state.counters["wall_max/steady"] = longest(t.wallMax) / steadyWall;
    state.counters["wall_med/steady"] = medianOf(t.wallMax) / steadyWall;
    state.counters["wall_max/block"] = longest(t.wallMax) / blockSeconds;
    state.counters["wall_med/block"] = medianOf(t.wallMax) / blockSeconds;
    state.counters["ctl/steady"] = longest(t.controlCpuMax) / toCpu;
    state.counters["ctl_med/steady"] = medianOf(t.controlCpuMax) / toCpu;
    state.counters["wall_ctl/steady"] = longest(t.controlWallMax) / toWall;
    state.counters["ctl/block"] = longest(t.controlCpuMax) / blockSeconds;
    state.counters["steady_ms"] = steadyCpu * 1e3;
    state.counters["call_ms"] = medianOf(t.call) * 1e3;
    state.counters["rounds"] = double(t.cpuMax.size());
}

void changeRow(benchmark::State& state, const ChangeSpec& spec, double rate, int32_t block)
{
    bundlehost::Host& h = hostFor(rate, block);
    if (!h.ok()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    const Roles r = findRoles(h);
    ChangeCase c;
    if (std::string e = makeCase(h, r, spec, block, c); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    bundlehost::Signal sig(rate);
    const int32_t rounds = block <= 64 ? kChangeRoundsSmallBlocks : kChangeRounds;
    ChangeTimes t;
    for (auto _ : state) {
        for (int32_t round = 0; round < rounds; ++round) {
            if (std::string e = changeRound(h, sig, c, rate, block, t); !e.empty()) {
                state.SkipWithError((c.label + ": " + e).c_str());
                break;
            }
        }
    }
    if (!state.error_occurred())
        reportChange(state, t, double(block) / rate);
    state.SetLabel(c.label);
}

// The block sizes and rates of the table.
struct ChangeConfig {
    double rate;
    int32_t block;
};
constexpr ChangeConfig kChangeConfigs[] = {{48000.0, 32}, {48000.0, 64}, {48000.0, 128}, {48000.0, 512},
    {48000.0, 1024}, {48000.0, 4096}, {44100.0, 512}, {96000.0, 512}};

// Registers change/<row>/block:<samples>/rate:<Hz> for every row, block
// size and rate, the rows of one block size and rate together.
void registerChangeTable()
{
    for (const ChangeConfig& config : kChangeConfigs)
        for (const ChangeSpec& spec : changeSpecs()) {
            const std::string name = std::string("change/") + spec.name + "/block:" + std::to_string(config.block) +
                "/rate:" + std::to_string(int32_t(config.rate));
            benchmark::RegisterBenchmark(name.c_str(),
                [spec, config](benchmark::State& state) { changeRow(state, spec, config.rate, config.block); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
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
    registerChangeTable();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
