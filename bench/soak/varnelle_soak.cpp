// varnelle-soak: drives the built bundle for a long time as a busy host
// would, and checks that the output stays sound. Not part of the test run.
//
// At every oversampling mode in turn (a few seconds each, round after
// round): random block sizes, random automation of every host parameter
// (several points per block at random offsets), program changes, and a
// signal that stops now and then so that the processing decays towards
// silence, where denormal numbers would slow it down. Checked: every output
// sample is finite; no block takes much longer than the usual time per
// sample at its mode (a stall); the silent stretches cost no more per
// sample than the sounding ones. Slow blocks are counted; the run fails when
// more than one in a hundred is slow, since lone ones can be the machine's.
// Blocks that carry a mode switch (and the few after it) or a program change
// are timed apart and reported by kind (which switch, the settling blocks
// per mode, program changes per mode): the longest, and the longest excess
// over the usual cost of a block of that length at that mode, since a long
// block at 8X is long whatever it carries. A program sets the mode too; the
// block after a program change sets the run's mode again.
// SOAK_TRACE=1 in the environment lists every block over 1 ms with the
// parameters it automated.
//
// usage: varnelle-soak [--minutes M] [--seed S] [--bundle PATH]
// Exit status 0 when the run was clean, 1 when a fault was seen, 2 when the
// bundle could not be driven.
#include "bundle/BundleHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kMaxBlock = 4096;
constexpr double kSecondsPerMode = 5.0;
// A block slower per sample than this many times its mode's median, and
// longer than kStallFloor, is a stall. Blocks are timed in the thread's CPU
// time, so that being preempted on a shared machine is not taken for one.
constexpr double kStallFactor = 10.0;
constexpr double kStallFloor = 0.001;
// More slow blocks than this share of the judged blocks fail the run. On a
// loaded machine about one block in a few hundred is slow from outside (silent
// blocks without automation among them); denormals slow most blocks of a decay.
constexpr double kStallShare = 0.01;
// Blocks shorter than this are dominated by per-call costs; they are not
// judged for stalls.
constexpr int32_t kJudgedBlock = 256;
// A mode switch rebuilds the oversampling chain over the next blocks.
constexpr int32_t kSettleBlocks = 8;

struct Timed {
    double perSample; // CPU seconds per sample
    int32_t samples;
};

// A block that carried a mode switch or a program change, or settled after a
// switch: timed apart, and reported by kind at the end against the usual
// cost of a block of its length at its mode.
struct EventBlock {
    enum Kind { kSwitch, kSettle, kProgram };
    Kind kind;
    int mode; // the mode the block ran at
    int from; // for a switch: the mode before it
    int32_t samples;
    double took; // CPU seconds
};

struct ModeRecord {
    std::vector<Timed> sounding; // the judged blocks
    std::vector<Timed> silent;
    int64_t blocks = 0;
    int64_t samples = 0;
    double worstBlock = 0.0; // seconds, over the block's duration
    double worstBlockShare = 0.0;
};

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double median(const std::vector<Timed>& timed)
{
    std::vector<double> v;
    for (const Timed& t : timed)
        v.push_back(t.perSample);
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

int32_t randomBlockSize(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> pick(0, 9);
    const int kind = pick(rng);
    if (kind < 4) {
        static const int32_t kCommon[] = {32, 64, 128, 256, 441, 512, 1024, 2048, 4096};
        return kCommon[std::uniform_int_distribution<int>(0, 8)(rng)];
    }
    if (kind < 6)
        return std::uniform_int_distribution<int32_t>(1, 64)(rng);
    return std::uniform_int_distribution<int32_t>(1, kMaxBlock)(rng);
}

} // namespace

int main(int argc, char** argv)
{
    double minutes = 10.0;
    uint64_t seed = 20261214;
    std::string bundle = VARNELLE_BUNDLE;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--bundle"))
            bundle = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: varnelle-soak [--minutes M] [--seed S] [--bundle PATH]\n");
            return 2;
        }
    }

    bundlehost::Host h(bundle, kRate, kMaxBlock);
    if (!h.ok()) {
        std::fprintf(stderr, "varnelle-soak: %s\n", h.error.c_str());
        return 2;
    }
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    // The parameters to automate: all but the program list and the
    // oversampling mode, which the run sets itself.
    const bundlehost::ParamRef program = h.find({"Program"});
    const bundlehost::ParamRef oversampling = h.find({"Oversampling", "Oversmp"});
    std::vector<bundlehost::ParamRef> automated;
    for (const bundlehost::ParamRef& p : h.parameters())
        if ((!program.found || p.id != program.id) && (!oversampling.found || p.id != oversampling.id))
            automated.push_back(p);
    std::printf("varnelle-soak: %.1f minutes, seed %llu, %zu automated parameters, program list %s, "
                "oversampling %s\n",
        minutes, static_cast<unsigned long long>(seed), automated.size(), program.found ? "yes" : "no",
        oversampling.found ? oversampling.title.c_str() : "not found");
    std::fflush(stdout);

    static const char* const kModes[] = {"1X", "2X", "4X", "8X", "Auto"};
    constexpr int kModeCount = 5;
    ModeRecord records[kModeCount];
    bundlehost::Signal sig(kRate);
    int64_t nanCount = 0, infCount = 0, subnormalCount = 0, programChanges = 0, paramPoints = 0;
    double peak = 0.0, worstEvent = 0.0;
    std::vector<EventBlock> events;
    std::string firstFault;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double total = minutes * 60.0;
    int mode = 0;
    auto modeStart = start;
    bool switchMode = true;
    int previousMode = -1;
    bool restoreMode = false;
    int64_t blockIndex = 0;
    int32_t blocksSinceSwitch = 0;
    double soundLeft = 0.0, silenceLeft = 0.0; // in seconds of audio
    while (std::chrono::duration<double>(Clock::now() - start).count() < total) {
        // Blocks carrying a mode switch or a program change rebuild and
        // reload; they are timed apart from the others.
        bool event = switchMode || blocksSinceSwitch < kSettleBlocks;
        EventBlock::Kind kind = switchMode ? EventBlock::kSwitch : EventBlock::kSettle;
        const int from = previousMode;
        ++blocksSinceSwitch;
        const double modeValue = h.valueOf(oversampling, kModes[mode], mode == 4 ? 0.0 : double(mode + 1) / 4.0);
        if (switchMode) {
            h.change(oversampling, modeValue);
            switchMode = false;
            blocksSinceSwitch = 0;
        } else if (restoreMode) {
            // A program sets the mode too (most to their default): the block
            // after it brings the run's mode back, so each mode's figures are
            // of that mode.
            h.change(oversampling, modeValue);
            event = true;
            kind = EventBlock::kProgram;
        }
        restoreMode = false;
        const int32_t n = randomBlockSize(rng);
        // Sound for a few seconds, then silence for a few.
        if (soundLeft <= 0.0 && silenceLeft <= 0.0) {
            soundLeft = 1.0 + 3.0 * unit(rng);
            silenceLeft = 1.0 + 2.0 * unit(rng);
        }
        const bool silent = soundLeft <= 0.0;
        if (silent) {
            std::fill(h.input(0), h.input(0) + n, 0.0f);
            std::fill(h.input(1), h.input(1) + n, 0.0f);
            silenceLeft -= double(n) / kRate;
        } else {
            sig.fill(h.input(0), h.input(1), n);
            soundLeft -= double(n) / kRate;
        }
        // Automation: a few parameters, a few points each. Left alone in the
        // silent stretches, whose cost is compared with the sounding ones.
        std::string touched;
        if (!silent && !automated.empty() && unit(rng) < 0.7) {
            const int count = std::uniform_int_distribution<int>(1, 4)(rng);
            for (int k = 0; k < count; ++k) {
                const bundlehost::ParamRef& p = automated[size_t(rng() % automated.size())];
                touched += p.title + " ";
                const int points = std::uniform_int_distribution<int>(1, 3)(rng);
                for (int q = 0; q < points; ++q) {
                    h.change(p, unit(rng), std::uniform_int_distribution<int32_t>(0, n - 1)(rng));
                    ++paramPoints;
                }
            }
        }
        if (!silent && program.found && unit(rng) < 0.002) {
            h.change(program, unit(rng));
            ++programChanges;
            event = true;
            kind = EventBlock::kProgram;
            restoreMode = true;
        }
        const double t0 = threadSeconds();
        h.process(n);
        const double took = threadSeconds() - t0;
        ModeRecord& rec = records[mode];
        ++rec.blocks;
        rec.samples += n;
        if (std::getenv("SOAK_TRACE") && took > kStallFloor)
            std::printf("slow block %lld: %s n=%d %.2f ms%s%s %s\n", static_cast<long long>(blockIndex), kModes[mode],
                n, took * 1e3, silent ? " silent" : "", event ? " event" : "", touched.c_str());
        if (event) {
            worstEvent = std::max(worstEvent, took);
            events.push_back({kind, mode, kind == EventBlock::kSwitch ? from : mode, n, took});
        } else if (n >= kJudgedBlock)
            (silent ? rec.silent : rec.sounding).push_back({took / double(n), n});
        if (!event && n >= kJudgedBlock && took / (double(n) / kRate) > rec.worstBlockShare) {
            rec.worstBlockShare = took / (double(n) / kRate);
            rec.worstBlock = took;
        }
        for (int c = 0; c < 2; ++c) {
            const float* out = h.output(c);
            for (int32_t i = 0; i < n; ++i) {
                const float v = out[i];
                if (std::isnan(v))
                    ++nanCount;
                else if (std::isinf(v))
                    ++infCount;
                else {
                    if (std::fpclassify(v) == FP_SUBNORMAL)
                        ++subnormalCount;
                    peak = std::max(peak, double(std::fabs(v)));
                }
            }
        }
        if ((nanCount || infCount) && firstFault.empty())
            firstFault = "block " + std::to_string(blockIndex) + " at " + kModes[mode];
        ++blockIndex;
        if (std::chrono::duration<double>(Clock::now() - modeStart).count() >= kSecondsPerMode) {
            previousMode = mode;
            mode = (mode + 1) % kModeCount;
            modeStart = Clock::now();
            switchMode = true;
        }
    }

    bool clean = nanCount == 0 && infCount == 0;
    std::printf("%-5s %9s %12s %14s %14s %12s %8s\n", "mode", "blocks", "audio s", "median ns/smp", "silent ns/smp",
        "worst/dur", "stalls");
    for (int m = 0; m < kModeCount; ++m) {
        const ModeRecord& rec = records[m];
        const double med = median(rec.sounding);
        const double silentMed = median(rec.silent);
        int64_t stalls = 0;
        for (const std::vector<Timed>* list : {&rec.sounding, &rec.silent})
            for (const Timed& t : *list)
                stalls += t.perSample > kStallFactor * med && t.perSample * double(t.samples) > kStallFloor;
        // A denormal stall shows as silence costing much more than sound.
        const bool slowSilence = med > 0.0 && silentMed > 3.0 * med;
        // Single slow blocks also come from the machine (another guest, a
        // page fault); a stall of the processing repeats.
        const size_t judged = rec.sounding.size() + rec.silent.size();
        if (double(stalls) > kStallShare * double(judged) || slowSilence)
            clean = false;
        std::printf("%-5s %9lld %12.1f %14.1f %14.1f %12.3f %8lld%s\n", kModes[m], static_cast<long long>(rec.blocks),
            double(rec.samples) / kRate, med * 1e9, silentMed * 1e9, rec.worstBlockShare,
            static_cast<long long>(stalls), slowSilence ? "  silence slow" : "");
    }
    std::printf("NaN samples %lld, infinite samples %lld, subnormal output samples %lld, peak %.3f (%.1f dBFS)\n",
        static_cast<long long>(nanCount), static_cast<long long>(infCount), static_cast<long long>(subnormalCount),
        peak, peak > 0.0 ? 20.0 * std::log10(peak) : -999.0);
    std::printf("parameter points %lld, program changes %lld, longest block with a switch or program change %.2f ms, "
                "wall %.1f s\n",
        static_cast<long long>(paramPoints), static_cast<long long>(programChanges), worstEvent * 1e3,
        std::chrono::duration<double>(Clock::now() - start).count());
    // Event blocks by kind: the longest, and the longest excess over what a
    // block of that length usually costs at its mode (the mode's median per
    // sample of sounding blocks), so a long block that is merely long is
    // told apart from a switch that costs.
    {
        double medians[kModeCount];
        for (int m = 0; m < kModeCount; ++m)
            medians[m] = median(records[m].sounding);
        struct Row {
            std::string name;
            int64_t count = 0;
            double worst = 0.0, worstExcess = 0.0, worstShare = 0.0;
            int32_t worstSamples = 0, excessSamples = 0;
            std::vector<Timed> excesses; // excess seconds (as perSample), for the median
        };
        std::vector<Row> rows;
        auto rowFor = [&rows](const std::string& name) -> Row& {
            for (Row& r : rows)
                if (r.name == name)
                    return r;
            Row row;
            row.name = name;
            rows.push_back(row);
            return rows.back();
        };
        for (const EventBlock& e : events) {
            std::string name;
            if (e.kind == EventBlock::kSwitch)
                name = std::string("switch ") + (e.from < 0 ? "start" : kModes[e.from]) + ">" + kModes[e.mode];
            else
                name = std::string(e.kind == EventBlock::kSettle ? "settle " : "program ") + kModes[e.mode];
            Row& r = rowFor(name);
            ++r.count;
            const double excess = e.took - medians[e.mode] * double(e.samples);
            if (e.took > r.worst) {
                r.worst = e.took;
                r.worstSamples = e.samples;
            }
            if (excess > r.worstExcess) {
                r.worstExcess = excess;
                r.excessSamples = e.samples;
            }
            r.worstShare = std::max(r.worstShare, e.took / (double(e.samples) / kRate));
            r.excesses.push_back({excess, e.samples});
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
        std::printf("%-16s %7s %10s %7s %11s %12s %7s %10s\n", "event blocks", "count", "worst ms", "n", "med excess",
            "worst excess", "n", "worst/dur");
        for (const Row& r : rows)
            std::printf("%-16s %7lld %10.2f %7d %11.2f %12.2f %7d %10.3f\n", r.name.c_str(),
                static_cast<long long>(r.count), r.worst * 1e3, r.worstSamples, median(r.excesses) * 1e3,
                r.worstExcess * 1e3, r.excessSamples, r.worstShare);
    }
    if (!firstFault.empty())
        std::printf("first non-finite output: %s\n", firstFault.c_str());
    std::printf("%s\n", clean ? "clean" : "FAULTS SEEN");
    return clean ? 0 : 1;
}
