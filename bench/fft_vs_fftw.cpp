// Real FFTs of every kernel set against FFTW in double precision: orders 6
// to 22, forward (r2c) and inverse (c2r), in place and out of place, FFTW
// planned with FFTW_ESTIMATE and FFTW_MEASURE, and with FFTW_PATIENT at the
// orders 9 to 13 that the product's convolver and spectrum use. After the
// runs a table gives ns per transform and the ratio ours / FFTW, and a
// summary of the Avx set in place against FFTW_MEASURE over orders 7 to 16
// and over the large orders 17 to 22, and against FFTW_PATIENT.
//
// Every transform runs on fresh data: the input is copied in again (timer
// paused) before each batch of kBatch transforms, so that repeated in-place
// transforms never run into infinities. Each planning rigour keeps its own
// FFTW wisdom: an estimate plan never reuses a measured plan, and a measure
// plan never reuses what a patient plan found. Before the runs, one forward
// and one inverse result per order and set are checked against FFTW; a
// mismatch ends the program.
//
// Use repetitions on a loaded machine: the table takes the median.
//   bench_fft_vs_fftw --benchmark_repetitions=5
// bench/run_fft_table.sh runs the Avx table of the summary alone.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fft/Fft.h"
#include "fft/FftKernelSet.h"

namespace {

using namespace dax;

constexpr int kMinOrder = 6, kMaxOrder = 22;
// FFTW_PATIENT plans take long to make: only at the orders the product uses
// most.
constexpr int kMinPatientOrder = 9, kMaxPatientOrder = 13;
// Goals of the Avx set in place: every order at most kWorstGoal times FFTW
// (measure, and patient where it runs), and a geometric mean of at most
// kMeanGoal over orders 7 to 16 and over 17 to 22.
constexpr double kWorstGoal = 1.05, kMeanGoal = 1.0;
// Transforms between two refreshes of the data: a forward transform grows
// random values by about sqrt(n), so 32 in a row stay far from overflow at
// every order here.
constexpr int64_t kBatch = 32;

std::vector<double> randomSignal(size_t n) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = dist(gen);
    return v;
}

// 64-byte aligned doubles (FFTW's own allocator).
struct AlignedDoubles {
    double* p;
    explicit AlignedDoubles(size_t n) : p(fftw_alloc_real(n)) {}
    ~AlignedDoubles() { fftw_free(p); }
};

bool runnable(const FftKernelSetTable& set) {
    switch (set.setId) {
    case 2: return __builtin_cpu_supports("ssse3");
    case 3: return __builtin_cpu_supports("sse4.1");
    case 4: return __builtin_cpu_supports("avx");
    default: return true;
    }
}

std::string key(const std::string& who, int order, bool inverse, bool inPlace) {
    return who + "/" + std::to_string(order) + (inverse ? "/inv" : "/fwd") + (inPlace ? "/inplace" : "/outofplace");
}

void benchOurs(benchmark::State& state, const FftKernelSetTable* set, int order, bool inverse, bool inPlace) {
    int32_t specSize = 0, initSize = 0, workSize = 0;
    if (set->realGetSizes(order, scaleNone, 1, &specSize, &initSize, &workSize) != 0) {
        state.SkipWithError("size query failed");
        return;
    }
    std::vector<uint8_t> specMem(static_cast<size_t>(specSize)), initMem(static_cast<size_t>(initSize) + 1),
        work(static_cast<size_t>(workSize) + 1);
    FftSpec* spec = nullptr;
    set->realInit(&spec, order, scaleNone, 1, specMem.data(), initMem.data());
    const size_t n = size_t(1) << order;
    AlignedDoubles src(n), dst(n);
    const std::vector<double> x = randomSignal(n);
    std::memcpy(src.p, x.data(), 8 * n);
    std::memcpy(dst.p, x.data(), 8 * n);
    const double* in = inPlace ? dst.p : src.p;
    auto run = inverse ? set->realInverse : set->realForward;
    if (run(in, dst.p, spec, work.data()) != 0) {
        state.SkipWithError("order outside this set's range");
        return;
    }
    while (state.KeepRunningBatch(kBatch)) {
        state.PauseTiming();
        std::memcpy(inPlace ? dst.p : src.p, x.data(), 8 * n);
        state.ResumeTiming();
        for (int64_t i = 0; i < kBatch; ++i) {
            run(in, dst.p, spec, work.data());
            benchmark::ClobberMemory();
        }
    }
}

// The wisdom each planning rigour has gathered so far, as FFTW's text.
std::map<unsigned, std::string>& savedWisdom() {
    static std::map<unsigned, std::string> wisdom;
    return wisdom;
}

void appendWisdomChar(char c, void* text) {
    static_cast<std::string*>(text)->push_back(c);
}

// Plans with only the wisdom of earlier plans of the same rigour, and keeps
// what this plan adds to it.
fftw_plan planFftw(int n, bool inverse, double* real, fftw_complex* spectrum, unsigned flags) {
    std::string& wisdom = savedWisdom()[flags];
    fftw_forget_wisdom();
    if (!wisdom.empty()) fftw_import_wisdom_from_string(wisdom.c_str());
    fftw_plan plan = inverse ? fftw_plan_dft_c2r_1d(n, spectrum, real, flags)
                             : fftw_plan_dft_r2c_1d(n, real, spectrum, flags);
    wisdom.clear();
    fftw_export_wisdom(appendWisdomChar, &wisdom);
    return plan;
}

void benchFftw(benchmark::State& state, int order, bool inverse, bool inPlace, unsigned flags) {
    const int n = 1 << order;
    // In place, FFTW's real transforms use the padded layout of n + 2 doubles.
    AlignedDoubles real(size_t(n + 2));
    fftw_complex* spectrum = inPlace ? reinterpret_cast<fftw_complex*>(real.p) : fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = planFftw(n, inverse, real.p, spectrum, flags);
    const std::vector<double> x = randomSignal(size_t(n + 2));
    // The inverse reads (and out of place destroys) the spectrum, the
    // forward reads the signal.
    double* input = inverse ? reinterpret_cast<double*>(spectrum) : real.p;
    const size_t inputBytes = 8 * size_t(inverse ? n + 2 : n);
    while (state.KeepRunningBatch(kBatch)) {
        state.PauseTiming();
        std::memcpy(input, x.data(), inputBytes);
        state.ResumeTiming();
        for (int64_t i = 0; i < kBatch; ++i) {
            fftw_execute(plan);
            benchmark::ClobberMemory();
        }
    }
    fftw_destroy_plan(plan);
    if (!inPlace) fftw_free(spectrum);
}

// Collects the CPU time per transform of every run (the median when
// repeated): on a shared machine it is far less disturbed than the wall clock.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            ns[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
};

const FftKernelSetTable* const kSets[] = {&fftKernelSetSse2, &fftKernelSetSsse3, &fftKernelSetSse41,
                                          &fftKernelSetAvx};

void registerAll() {
    for (int order = kMinOrder; order <= kMaxOrder; ++order) {
        for (bool inverse : {false, true}) {
            for (bool inPlace : {true, false}) {
                for (const FftKernelSetTable* set : kSets) {
                    if (!runnable(*set)) continue;
                    benchmark::RegisterBenchmark(key(set->name, order, inverse, inPlace).c_str(), benchOurs, set,
                                                 order, inverse, inPlace)
                        ->Unit(benchmark::kNanosecond);
                }
                benchmark::RegisterBenchmark(key("fftwEstimate", order, inverse, inPlace).c_str(), benchFftw, order,
                                             inverse, inPlace, FFTW_ESTIMATE)
                    ->Unit(benchmark::kNanosecond);
                benchmark::RegisterBenchmark(key("fftwMeasure", order, inverse, inPlace).c_str(), benchFftw, order,
                                             inverse, inPlace, FFTW_MEASURE)
                    ->Unit(benchmark::kNanosecond);
                if (order < kMinPatientOrder || order > kMaxPatientOrder) continue;
                benchmark::RegisterBenchmark(key("fftwPatient", order, inverse, inPlace).c_str(), benchFftw, order,
                                             inverse, inPlace, FFTW_PATIENT)
                    ->Unit(benchmark::kNanosecond);
            }
        }
    }
}

// One forward and one inverse transform per order and set against FFTW
// (estimate plans, out of place): the largest difference relative to the
// largest FFTW value. Our packed spectrum is R0, R(n/2), then R(k), I(k).
bool checkAgainstFftw() {
    bool ok = true;
    for (int order = kMinOrder; order <= kMaxOrder; ++order) {
        const int n = 1 << order;
        const std::vector<double> x = randomSignal(size_t(n));
        AlignedDoubles real{size_t(n)};
        fftw_complex* spectrum = fftw_alloc_complex(size_t(n / 2 + 1));
        fftw_forget_wisdom();
        fftw_plan forward = fftw_plan_dft_r2c_1d(n, real.p, spectrum, FFTW_ESTIMATE);
        fftw_plan inverse = fftw_plan_dft_c2r_1d(n, spectrum, real.p, FFTW_ESTIMATE);
        // FFTW's spectrum of x, in our packed order.
        std::memcpy(real.p, x.data(), 8 * size_t(n));
        fftw_execute(forward);
        std::vector<double> packed(static_cast<size_t>(n));
        packed[0] = spectrum[0][0];
        packed[1] = spectrum[n / 2][0];
        for (int k = 1; k < n / 2; ++k) packed[size_t(2 * k)] = spectrum[k][0], packed[size_t(2 * k + 1)] = spectrum[k][1];
        // FFTW's inverse of that spectrum (its c2r overwrites the spectrum).
        fftw_execute(inverse);
        const std::vector<double> back(real.p, real.p + n);
        for (const FftKernelSetTable* set : kSets) {
            if (!runnable(*set)) continue;
            int32_t specSize = 0, initSize = 0, workSize = 0;
            set->realGetSizes(order, scaleNone, 1, &specSize, &initSize, &workSize);
            std::vector<uint8_t> specMem(static_cast<size_t>(specSize)), initMem(static_cast<size_t>(initSize) + 1),
                work(static_cast<size_t>(workSize) + 1);
            FftSpec* spec = nullptr;
            set->realInit(&spec, order, scaleNone, 1, specMem.data(), initMem.data());
            std::vector<double> ours(static_cast<size_t>(n));
            if (set->realForward(x.data(), ours.data(), spec, work.data()) != 0) continue;
            auto relative = [](const std::vector<double>& got, const std::vector<double>& want) {
                double diff = 0, scale = 0;
                for (size_t i = 0; i < want.size(); ++i) {
                    diff = std::max(diff, std::fabs(got[i] - want[i]));
                    scale = std::max(scale, std::fabs(want[i]));
                }
                return diff / scale;
            };
            const double fwdError = relative(ours, packed);
            set->realInverse(packed.data(), ours.data(), spec, work.data());
            const double invError = relative(ours, back);
            // Rounding grows with the order; 1e-13 leaves a wide margin.
            if (!(fwdError < 1e-13 && invError < 1e-13)) {
                std::fprintf(stderr, "%s order %d differs from FFTW: forward %.3g, inverse %.3g\n", set->name, order,
                             fwdError, invError);
                ok = false;
            }
        }
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(spectrum);
    }
    return ok;
}

double findNs(const std::map<std::string, double>& ns, const std::string& k) {
    auto it = ns.find(k);
    return it == ns.end() ? NAN : it->second;
}

// A column of the table: the value, or a dash where that run did not take
// place (filtered out, or no patient plan at that order).
std::string cell(double value, int width, int decimals) {
    char text[32];
    if (std::isnan(value)) std::snprintf(text, sizeof text, "%*s", width, "-");
    else std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    return text;
}

void printAvxSummary(const std::map<std::string, double>& ns, const char* fftw, const char* label, int lowest,
                     int highest, bool withMean);

void printSummary(const std::map<std::string, double>& ns) {
    std::printf("\nCPU ns per transform (median over the repetitions) and ratio ours / FFTW "
                "(estimate, measure, patient)\n");
    std::printf("%-6s %-5s %-4s %-10s %10s %10s %10s %10s %7s %7s %7s\n", "set", "order", "dir", "place", "ours",
                "estimate", "measure", "patient", "/est", "/meas", "/pat");
    for (const FftKernelSetTable* set : kSets) {
        if (!runnable(*set)) continue;
        for (bool inPlace : {true, false}) {
            for (bool inverse : {false, true}) {
                for (int order = kMinOrder; order <= kMaxOrder; ++order) {
                    const double ours = findNs(ns, key(set->name, order, inverse, inPlace));
                    if (std::isnan(ours)) continue;
                    const double est = findNs(ns, key("fftwEstimate", order, inverse, inPlace));
                    const double meas = findNs(ns, key("fftwMeasure", order, inverse, inPlace));
                    const double pat = findNs(ns, key("fftwPatient", order, inverse, inPlace));
                    std::printf("%-6s %-5d %-4s %-10s %s %s %s %s %s %s %s\n", set->name, order,
                                inverse ? "inv" : "fwd", inPlace ? "inplace" : "outofplace", cell(ours, 10, 1).c_str(),
                                cell(est, 10, 1).c_str(), cell(meas, 10, 1).c_str(), cell(pat, 10, 1).c_str(),
                                cell(ours / est, 7, 3).c_str(), cell(ours / meas, 7, 3).c_str(),
                                cell(ours / pat, 7, 3).c_str());
                }
            }
        }
    }
    if (!runnable(fftKernelSetAvx)) return;
    std::printf("\nAvx in place against FFTW_MEASURE, orders 7 to 16 (goal: every order <= %.2f, geometric mean "
                "<= %.2f)\n",
                kWorstGoal, kMeanGoal);
    printAvxSummary(ns, "fftwMeasure", "FFTW_MEASURE", 7, 16, true);
    std::printf("\nAvx in place against FFTW_MEASURE, large orders 17 to 22 (goal: every order <= %.2f, geometric "
                "mean <= %.2f)\n",
                kWorstGoal, kMeanGoal);
    printAvxSummary(ns, "fftwMeasure", "FFTW_MEASURE", 17, 22, true);
    std::printf("\nAvx in place against FFTW_PATIENT, orders %d to %d (goal: every order <= %.2f)\n",
                kMinPatientOrder, kMaxPatientOrder, kWorstGoal);
    printAvxSummary(ns, "fftwPatient", "FFTW_PATIENT", kMinPatientOrder, kMaxPatientOrder, false);
}

// One line per direction: the geometric mean and the worst ratio against
// the given FFTW column, whether the goals are met, the orders above the
// per-order goal, and the worst ratio against FFTW_ESTIMATE where estimate
// runs took place.
void printAvxSummary(const std::map<std::string, double>& ns, const char* fftw, const char* label, int lowest,
                     int highest, bool withMean) {
    for (bool inverse : {false, true}) {
        double logSum = 0, worst = 0, worstEstimate = NAN;
        int count = 0, worstOrder = 0;
        std::string above;
        for (int order = lowest; order <= highest; ++order) {
            const double ours = findNs(ns, key("Avx", order, inverse, true));
            const double theirs = findNs(ns, key(fftw, order, inverse, true));
            const double est = findNs(ns, key("fftwEstimate", order, inverse, true));
            if (std::isnan(ours)) continue;
            if (!std::isnan(est)) worstEstimate = std::isnan(worstEstimate) ? ours / est : std::max(worstEstimate, ours / est);
            if (std::isnan(theirs)) continue;
            const double ratio = ours / theirs;
            logSum += std::log(ratio);
            ++count;
            if (ratio > worst) worst = ratio, worstOrder = order;
            // Appended piece by piece: g++ 12 reports a false overlap in
            // the copy of `" " + std::to_string(order)` once it is inlined.
            if (ratio > kWorstGoal) {
                above += ' ';
                above += std::to_string(order);
            }
        }
        const char* dir = inverse ? "inverse" : "forward";
        if (count == 0) {
            std::printf("%s: no runs against %s\n", dir, label);
            continue;
        }
        const double mean = std::exp(logSum / count);
        const int orders = highest - lowest + 1;
        const bool met = above.empty() && (!withMean || mean <= kMeanGoal);
        std::printf("%s: geometric mean %.3f, worst %.3f (order %d), %d of %d orders, %s", dir, mean, worst,
                    worstOrder, count, orders, count < orders ? "incomplete" : met ? "goal met" : "goal not met");
        if (!above.empty()) std::printf(" (above %.2f at orders%s)", kWorstGoal, above.c_str());
        if (withMean && !std::isnan(worstEstimate)) std::printf("; worst against FFTW_ESTIMATE %.3f", worstEstimate);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!checkAgainstFftw()) return 1;
    std::printf("Every set agrees with FFTW at orders %d to %d.\n", kMinOrder, kMaxOrder);
    registerAll();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter.ns);
    benchmark::Shutdown();
    return 0;
}
