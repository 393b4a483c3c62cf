// What an instance of the plug-in costs a host, through its bundle: the
// resident memory it adds and the time its set-up takes, for N instances
// (range 0: 1 and 16) made one after another in one process and kept, as a
// project with N tracks opens. Each instance is set up as a host does it
// (initialize, the stereo bus arrangement, setupProcessing, setActive,
// setProcessing: `bundlehost::Host::setUpSeconds`, wall time), then plays
// half a second of the test signal at its first program, so that what its
// trees touch while playing is resident too.
//
// Each measurement runs in a child process forked before the bundle is
// loaded: the bundle's load and its first instance are met as a host that
// opens it meets them, and memory an earlier measurement freed is not taken
// again. The resident set is read from /proc/self/statm before the bundle
// loads and after each instance has played. The row's figures are medians
// over kChildren such processes.
//
// Counters: "rss_mb/instance", the growth of the resident set over the N
// instances (the bundle's load included) per instance; "first_mb", the
// bundle's load and the first instance; "next_mb/instance", each further
// instance (N > 1); "rss_mb", the whole process's resident set at the end;
// "setup_ms", the set-up per instance (median over the instances),
// "setup_first_ms" the first instance's, "setup_max_ms" the longest; and
// "first_block_ms", an instance's first callback after its set-up (median):
// set-up work left to the first callback shows there. The bundle is the
// built one unless the environment's VARNELLE_BUNDLE names another:
//   taskset -c 7 bench_instance_cost
//   bench/compare_bundles.sh ../before/build/release build/release 7 '^instance/'
//
// Threads: the benchmark's thread; each child plays its instances on its one
// thread.
#include "bundle/BundleHost.h"
#include "support/ProcessCounts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr double kPlaySeconds = 0.5;
constexpr int kChildren = 3;

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

constexpr double kMiB = 1024.0 * 1024.0;

// What one child measured, sent whole through a pipe: the counters in
// kCounterNames' order, or an error text.
constexpr const char* kCounterNames[] = {"rss_mb/instance", "first_mb", "next_mb/instance", "rss_mb", "setup_ms",
    "setup_first_ms", "setup_max_ms", "first_block_ms"};
constexpr size_t kCounters = std::size(kCounterNames);
struct ChildResult {
    double counters[kCounters] {};
    char error[256] {};
};

// Makes count instances one after another, each set up and then played.
ChildResult measureInstances(int32_t count)
{
    ChildResult out;
    const int64_t before = daxtest::residentBytes();
    int64_t afterFirst = before;
    std::vector<std::unique_ptr<bundlehost::Host>> made;
    std::vector<double> setUp, firstBlock;
    bundlehost::Signal sig(kRate);
    const int32_t blocks = int32_t(kPlaySeconds * kRate / kBlock);
    for (int32_t k = 0; k < count; ++k) {
        made.push_back(std::make_unique<bundlehost::Host>(bundlehost::chosenBundle(VARNELLE_BUNDLE), kRate, kBlock));
        bundlehost::Host& h = *made.back();
        if (!h.ok()) {
            std::snprintf(out.error, sizeof out.error, "%s", h.error.c_str());
            return out;
        }
        setUp.push_back(h.setUpSeconds);
        for (int32_t b = 0; b < blocks; ++b) {
            sig.fill(h.input(0), h.input(1), kBlock);
            const auto t0 = std::chrono::steady_clock::now();
            h.process(kBlock);
            if (b == 0)
                firstBlock.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            benchmark::DoNotOptimize(h.output(0)[0]);
        }
        if (k == 0)
            afterFirst = daxtest::residentBytes();
    }
    const int64_t after = daxtest::residentBytes();
    const double further = count > 1 ? double(after - afterFirst) / double(count - 1) : 0.0;
    const double values[kCounters] = {
        double(after - before) / double(count) / kMiB, // rss_mb/instance
        double(afterFirst - before) / kMiB, // first_mb
        further / kMiB, // next_mb/instance
        double(after) / kMiB, // rss_mb
        median(setUp) * 1e3, // setup_ms
        setUp.front() * 1e3, // setup_first_ms
        *std::max_element(setUp.begin(), setUp.end()) * 1e3, // setup_max_ms
        median(firstBlock) * 1e3, // first_block_ms
    };
    std::copy(std::begin(values), std::end(values), out.counters);
    return out;
}

// Runs measureInstances in a child process. Empty on success, else why not.
std::string measureInChild(int32_t count, ChildResult& out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child < 0)
        return "no child process";
    if (child == 0) {
        close(fds[0]);
        const ChildResult r = measureInstances(count);
        const bool sent = write(fds[1], &r, sizeof r) == ssize_t(sizeof r);
        // The instances are left to the process's end: tearing them down is
        // not what is measured.
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    size_t got = 0;
    while (got < sizeof out) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(&out) + got, sizeof out - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof out)
        return "the child process ended without its figures";
    if (out.error[0])
        return out.error;
    return {};
}

void instanceCost(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    std::vector<std::vector<double>> counters(kCounters);
    for (auto _ : state) {
        for (int c = 0; c < kChildren; ++c) {
            ChildResult r;
            if (std::string e = measureInChild(count, r); !e.empty()) {
                state.SkipWithError(e.c_str());
                return;
            }
            for (size_t k = 0; k < kCounters; ++k)
                counters[k].push_back(r.counters[k]);
        }
    }
    for (size_t k = 0; k < kCounters; ++k)
        if (count > 1 || std::strcmp(kCounterNames[k], "next_mb/instance") != 0)
            state.counters[kCounterNames[k]] = median(counters[k]);
    state.SetLabel(std::to_string(count) + (count > 1 ? " instances" : " instance") + ", median of " +
        std::to_string(kChildren) + " processes");
}

} // namespace

BENCHMARK(instanceCost)
    ->Name("instance")
    ->Arg(1)
    ->Arg(16)
    ->ArgName("instances")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
