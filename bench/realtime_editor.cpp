// The real-time benchmark's row "editor open against closed":
// editorOpen/mode:M (1 = 1X, 4 = 8X), the saturating program at the default
// 32 bands. The host's audio thread runs 512-sample blocks of the test
// signal at 48 kHz, each when its time has come, as a host's audio thread is
// paced; the benchmark's thread is the host's main thread and runs the run
// loop of the instance's editor view, made by the bundle's controller and
// attached into a window of its own X connection, so that the editor
// watches its meters exactly as it does in a host. Rounds of the editor
// closed and open alternate; in each, the blocks after a settling time are
// timed in the audio thread's CPU time. Counters: the mean block against the
// block's duration closed ("closed_rtf") and open ("open_rtf"), their ratio
// over all rounds ("open/closed") and the lowest and highest round's ratio
// ("ratio_min", "ratio_max"). Given two processors or more (taskset -c 5,6),
// the audio thread keeps to the first and the main thread to the others, as
// a host's audio thread has a core of its own. Needs a display (xvfb-run);
// skipped without.
#include "realtime_support.h"

#include "../tests/Audio/VSTEditor/EditorTestSupport.h"
#include "Platform/Clock.h"

#include "HostWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <pthread.h>
#include <sched.h>
#include <xcb/xcb.h>

namespace {

using namespace realtimebench;

constexpr int32_t kRounds = 3;
constexpr int32_t kSettleBlocks = 100; // past a second: the meters and the editor's first frames
constexpr int32_t kTimedBlocks = 300;

using benchhost::HostWindow;

// The instance's editor view attached into the window, or none (open false).
struct EditorView {
    EditorView(bundlehost::Host& h, HostWindow& window, editortest::TestFrame& frame)
    {
        view = h.controller->createView(Steinberg::Vst::ViewType::kEditor);
        if (!view)
            return;
        view->setFrame(&frame);
        open = view->attached(reinterpret_cast<void*>(uintptr_t(window.id)), Steinberg::kPlatformTypeX11EmbedWindowID) ==
            Steinberg::kResultTrue;
    }
    ~EditorView()
    {
        if (!view)
            return;
        if (open)
            view->removed();
        view->setFrame(nullptr);
        view->release();
    }
    Steinberg::IPlugView* view = nullptr;
    bool open = false;
};

// The processors the program may run on, split: the first for the audio
// thread, the others for the main thread (all of them for both when there
// is one).
struct Processors {
    Processors()
    {
        cpu_set_t all;
        CPU_ZERO(&all);
        CPU_ZERO(&audio);
        CPU_ZERO(&main);
        if (sched_getaffinity(0, sizeof all, &all) != 0)
            return;
        main = all;
        audio = all;
        int32_t first = -1;
        for (int32_t c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) {
                first = c;
                break;
            }
        if (first < 0 || CPU_COUNT(&all) < 2)
            return;
        CPU_ZERO(&audio);
        CPU_SET(first, &audio);
        CPU_CLR(first, &main);
    }
    cpu_set_t audio, main;
};

// The host's audio thread: settling blocks, then timed ones, each block
// when its time has come; the blocks' CPU times.
class PacedAudio {
public:
    PacedAudio(bundlehost::Host& h, bundlehost::Signal& sig, const cpu_set_t& cpus)
        : thread([this, &h, &sig, cpus] {
              pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus);
              run(h, sig);
          })
    {
    }
    ~PacedAudio()
    {
        if (thread.joinable())
            thread.join();
    }
    bool finished() const { return done.load(); }
    // Waits for the thread's end; the timed blocks' CPU times.
    const std::vector<double>& join()
    {
        thread.join();
        return times;
    }

private:
    void run(bundlehost::Host& h, bundlehost::Signal& sig)
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration<double>(double(kBlock) / kRate);
        auto due = Clock::now();
        for (int32_t b = 0; b < kSettleBlocks + kTimedBlocks; ++b) {
            sig.fill(h.input(0), h.input(1), kBlock);
            const double c0 = threadSeconds();
            h.process(kBlock);
            const double c1 = threadSeconds();
            if (b >= kSettleBlocks)
                times.push_back(c1 - c0);
            due += std::chrono::duration_cast<Clock::duration>(period);
            std::this_thread::sleep_until(due);
        }
        done = true;
    }
    std::vector<double> times;
    std::atomic<bool> done {false};
    std::thread thread;
};

double mean(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v)
        s += x;
    return v.empty() ? 0.0 : s / double(v.size());
}

void editorOpen(benchmark::State& state)
{
    const int32_t mode = int32_t(state.range(0));
    bundlehost::Host& h = host();
    if (!h.ok()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    HostWindow window;
    if (!window.id) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    const Roles r = findRoles(h);
    if (std::string e = prepare(h, r, mode, 32); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    const Processors cpus;
    pthread_setaffinity_np(pthread_self(), sizeof cpus.main, &cpus.main);
    editortest::TestFrame frame;
    bundlehost::Signal sig(kRate);
    std::vector<double> closed, open;
    double ratioMin = 1e9, ratioMax = 0.0;
    for (auto _ : state) {
        for (int32_t round = 0; round < kRounds; ++round) {
            double phaseMean[2] = {};
            for (int32_t withEditor = 0; withEditor < 2; ++withEditor) {
                std::unique_ptr<EditorView> editor;
                if (withEditor) {
                    editor = std::make_unique<EditorView>(h, window, frame);
                    if (!editor->open) {
                        state.SkipWithError("the editor did not open");
                        return;
                    }
                }
                PacedAudio audio(h, sig, cpus.audio);
                while (!audio.finished())
                    frame.loop.runOnce(5);
                const std::vector<double>& times = audio.join();
                phaseMean[withEditor] = mean(times);
                std::vector<double>& all = withEditor ? open : closed;
                all.insert(all.end(), times.begin(), times.end());
            }
            const double ratio = phaseMean[1] / phaseMean[0];
            ratioMin = std::min(ratioMin, ratio);
            ratioMax = std::max(ratioMax, ratio);
        }
    }
    cpu_set_t all;
    CPU_ZERO(&all);
    CPU_OR(&all, &cpus.audio, &cpus.main);
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
    const double deadline = double(kBlock) / kRate;
    state.counters["closed_rtf"] = mean(closed) / deadline;
    state.counters["open_rtf"] = mean(open) / deadline;
    state.counters["open/closed"] = mean(open) / mean(closed);
    state.counters["ratio_min"] = ratioMin;
    state.counters["ratio_max"] = ratioMax;
    state.SetLabel(std::string("mode ") + kModes[mode] + ", 32 bands, " + kSaturatingProgram);
}

} // namespace

BENCHMARK(editorOpen)->ArgName("mode")->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
