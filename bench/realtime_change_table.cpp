// change/ROW/block:N/rate:R is the change table of the real-time benchmark
// (bench_realtime, whose steady runs and switches are bench/realtime.cpp;
// what both use is bench/realtime_support.h): what each kind of setting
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
#include "realtime_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace realtimebench;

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

} // namespace

// Registers change/<row>/block:<samples>/rate:<Hz> for every row, block
// size and rate, the rows of one block size and rate together.
void realtimebench::registerChangeTable()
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
