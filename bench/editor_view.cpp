// The VST3 editor view in-process, attached into a top-level window of the
// benchmark's own X connection, with a run loop over a PollHostLoop. Needs
// a display (xvfb-run).
//
// - BM_EditorAttachToFirstFrame/<editor>/<scale>: attached to the first
//   frame the window renderer painted into the host's window, and removed,
//   at content scale 1 and 2; editor 0 is the product's full editor
//   (goal: 0.5 s, 1 s on one core), editor 1 the editor tests' fixture (one
//   window, one filled view) over the same instance, for comparison.
// - BM_EditorLiveFrame/<scale>: the product processes a sine on an audio
//   thread of its own in real time, the editor at 60 frames a second shows
//   its meters live. Counters: the main thread's CPU time per frame (a tick
//   of the main window's render timer, "frame_ms") and per full repaint of
//   the window ("full_ms"), their ratio, the ticks and paints a second. Goal: a quarter of the full repaint at most;
//   under 4 ms at scale 1, 8 ms at 2.
// - BM_EditorHostHold/<change>: how long the host's thread is held by one
//   call or run-loop callback of the product's editor at scale 2, from a
//   change until its picture is shown and the editor is idle again: change
//   0 is the first full paint of a new editor (attached() itself not
//   counted), 1 setContentScaleFactor(2) from 1, 2 onSize(2400x1500) from
//   the default size. Counters: the longest single hold ("longest_ms"; the
//   host's call or a callback), the host's call alone ("call_ms"), the
//   callbacks made ("callbacks"). Goal: 16 ms at most.
// - BM_EditorIdleWakeups/<fps>: the product's editor open and idle (no
//   audio, no input) at 40 and 20 frames a second: the host's run-loop
//   callbacks a second ("wakeups_per_s"). Goal: the frame rate plus a few.
#include "../tests/Audio/VSTEditor/EditorTestSupport.h"

#include "Audio/AudioWrapper.h"
#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/App/Application.h"
#include "Core/System/Log.h"
#include "Core/Objects/SharedAttribute.h"
#include "Platform/Clock.h"
#include "UI/Window/UpdateTimer.h"
#include "UI/View/View.h"
#include "UI/Window/WindowRenderer.h"

#include "HostWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

using namespace Steinberg;

namespace {

// With DAX_BENCH_LOG=1 the framework's log lines go to stderr.
class StderrConsole : public dax::CConsole {
public:
    void clear() override { }
    void writeLine(const char* text) override { std::fprintf(stderr, "log: %s\n", text); }
};

struct Product : editortest::HostedInstance {
    Product()
    {
        static StderrConsole console;
        const char* flag = std::getenv("DAX_BENCH_LOG");
        if (flag && flag[0] == '1')
            dax::setConsoleSink(&console);
        if (!dax::theApplication) {
            dax::theApplication = new dax::CApplication();
            dax::freeErrorChain(dax::theApplication->init());
            // The fixture editor's view class.
            dax::freeErrorChain(dax::registerClassTable(editortest::editorTestClasses));
        }
        open();
    }
};

using benchhost::HostWindow;

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// An editor of the product's instance, attached into the host's window.
struct OpenEditor {
    OpenEditor(Product& product, HostWindow& host, editortest::TestFrame& frame, double scale,
        const std::string& definitions = std::string())
        : frame(frame), definitions(definitions)
    {
        editor = static_cast<dax::CAudioWrapperVST3Editor*>(product.vst->createView(Vst::ViewType::kEditor));
        if (!editor)
            return;
        if (!this->definitions.empty())
            editor->setDefinitionsName(this->definitions.c_str());
        editor->setFrame(&frame);
        editor->setContentScaleFactor(float(scale));
        started = dax::platform::monotonicSeconds();
        attached = editor->attached(reinterpret_cast<void*>(uintptr_t(host.id)), "X11EmbedWindowID") == kResultTrue;
        if (attached)
            frame.loop.runUntil([&] { return editor->renderer() && editor->renderer()->paintCounter > 0; }, 5000);
        firstFrame = dax::platform::monotonicSeconds();
    }
    ~OpenEditor()
    {
        if (!editor)
            return;
        editor->removed();
        editor->setFrame(nullptr);
        editor->release();
    }
    editortest::TestFrame& frame;
    std::string definitions;
    dax::CAudioWrapperVST3Editor* editor = nullptr;
    bool attached = false;
    double started = 0.0, firstFrame = 0.0;
};

// False (the benchmark skipped) without a product instance or a display.
bool canRun(benchmark::State& state, const Product& product, const HostWindow& host)
{
    if (product.vst && host.id)
        return true;
    state.SkipWithError("no product instance or no display");
    return false;
}

// The shared frame rate the open editor follows, or null.
dax::CSharedAttribute* frameRateOf(const OpenEditor& open)
{
    dax::CObject* tree = open.editor ? open.editor->uiRootObject() : nullptr;
    return tree ? dynamic_cast<dax::CSharedAttribute*>(tree->findObject("ui.global-data.frames-per-second")) : nullptr;
}

void BM_EditorAttachToFirstFrame(benchmark::State& state)
{
    Product product;
    HostWindow host;
    if (!canRun(state, product, host))
        return;
    const bool isFixture = state.range(0) == 1;
    const std::string definitions = isFixture ? editortest::fixture("EditorFixture.xml") : std::string();
    editortest::TestFrame frame;
    double attachTotal = 0.0, removeTotal = 0.0;
    for (auto _ : state) {
        double removedAt = 0.0, end = 0.0;
        {
            OpenEditor open(product, host, frame, double(state.range(1)), definitions);
            if (!open.attached) {
                state.SkipWithError("attached failed");
                return;
            }
            attachTotal += open.firstFrame - open.started;
            removedAt = dax::platform::monotonicSeconds();
            open.editor->removed();
            end = dax::platform::monotonicSeconds();
            removeTotal += end - removedAt;
            state.SetIterationTime(end - open.started);
        }
    }
    const double n = double(state.iterations());
    state.counters["attach_ms"] = attachTotal / n * 1000.0;
    state.counters["removed_ms"] = removeTotal / n * 1000.0;
}
BENCHMARK(BM_EditorAttachToFirstFrame)
    ->ArgNames({"fixture", "scale"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({1, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The host's audio thread: 512-sample blocks of a 440 Hz sine at -6 dB
// at 48 kHz, each when its time has come.
class SineThread {
public:
    explicit SineThread(dax::CAudioWrapper& wrapper) : wrapper(wrapper)
    {
        wrapper.setSampleRate(kRate);
        wrapper.refreshOversamplingSettings();
        wrapper.setOffline(false);
        wrapper.startProcessing();
        thread = std::thread([this] { run(); });
    }
    ~SineThread()
    {
        stop = true;
        thread.join();
    }

private:
    static constexpr double kRate = 48000.0;
    static constexpr int32_t kBlock = 512;
    void run()
    {
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].assign(kBlock, 0.0f);
            out[c].assign(kBlock, 0.0f);
        }
        void* ip[2] = {in[0].data(), in[1].data()};
        void* op[2] = {out[0].data(), out[1].data()};
        double phase = 0.0, due = dax::platform::monotonicSeconds();
        while (!stop) {
            for (int32_t i = 0; i < kBlock; ++i) {
                const float v = float(0.5 * std::sin(phase));
                in[0][size_t(i)] = in[1][size_t(i)] = v;
                phase += 2.0 * M_PI * 440.0 / kRate;
            }
            phase = std::fmod(phase, 2.0 * M_PI);
            dax::HostBlock block;
            block.hasBuses = true;
            block.inputs = ip;
            block.outputs = op;
            block.length = kBlock;
            block.mainInputs = 2;
            block.outputChannels = 2;
            wrapper.processBlock(block);
            due += kBlock / kRate;
            const double wait = due - dax::platform::monotonicSeconds();
            if (wait > 0.0)
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    dax::CAudioWrapper& wrapper;
    std::atomic<bool> stop {false};
    std::thread thread;
};

void BM_EditorLiveFrame(benchmark::State& state)
{
    Product product;
    HostWindow host;
    if (!canRun(state, product, host))
        return;
    editortest::TestFrame frame;
    OpenEditor open(product, host, frame, double(state.range(0)));
    dax::CWindowRenderer* renderer = open.attached ? open.editor->renderer() : nullptr;
    dax::CSharedAttribute* rate = frameRateOf(open);
    if (!renderer || !rate) {
        state.SkipWithError("the editor did not open");
        return;
    }
    dax::freeErrorChain(rate->storeValue(dax::CString("60")));
    SineThread audio(*product.vst);
    // Settle: the bridges and meters hear from the audio side.
    frame.loop.runFor(1000);
    double liveSeconds = 0.0, fullSeconds = 0.0, liveWall = 0.0;
    int64_t livePaints = 0, fullFrames = 0;
    for (auto _ : state) {
        // One second live.
        const int32_t before = renderer->paintCounter;
        const double t0 = threadSeconds(), w0 = dax::platform::monotonicSeconds();
        frame.loop.runFor(1000);
        liveSeconds += threadSeconds() - t0;
        liveWall += dax::platform::monotonicSeconds() - w0;
        livePaints += renderer->paintCounter - before;
        // Ten full repaints.
        for (int i = 0; i < 10; ++i) {
            const int32_t at = renderer->paintCounter;
            const double t1 = threadSeconds();
            renderer->rootView->redraw();
            frame.loop.runUntil([&] { return renderer->paintCounter > at; }, 2000);
            fullSeconds += threadSeconds() - t1;
            ++fullFrames;
        }
    }
    // A frame is a tick of the render timer, painted or not (a tick that
    // finds nothing changed paints nothing).
    const int32_t period = renderer->renderTimer ? renderer->renderTimer->period : 0;
    const double ticks = period > 0 ? liveWall * 1000.0 / double(period) : 0.0;
    const double frameMs = ticks > 0.0 ? liveSeconds / ticks * 1000.0 : 0.0;
    const double fullMs = fullFrames > 0 ? fullSeconds / double(fullFrames) * 1000.0 : 0.0;
    state.counters["ticks_per_s"] = ticks / liveWall;
    state.counters["paints_per_s"] = double(livePaints) / liveWall;
    state.counters["frame_ms"] = frameMs;
    state.counters["full_ms"] = fullMs;
    state.counters["ratio"] = fullMs > 0.0 ? frameMs / fullMs : 0.0;
    dax::freeErrorChain(rate->storeValue(dax::CString("40")));
}
BENCHMARK(BM_EditorLiveFrame)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs the host's loop until the editor has painted past `after` and then
// stayed without a callback longer than a frame for idleMs, or 3 s passed.
void settle(OpenEditor& open, int32_t after, int idleMs = 300)
{
    editortest::TestFrame& frame = open.frame;
    frame.loop.runUntil(
        [&] {
            dax::CWindowRenderer* r = open.editor->renderer();
            return r && r->paintCounter > after;
        },
        3000);
    frame.loop.runFor(idleMs);
}

void BM_EditorHostHold(benchmark::State& state)
{
    Product product;
    HostWindow host;
    if (!canRun(state, product, host))
        return;
    const int64_t change = state.range(0);
    editortest::TestFrame frame;
    // The process's first editor opens the display and fills the caches of
    // the images at both scales: not what is measured.
    {
        OpenEditor warm(product, host, frame, 2.0);
        settle(warm, 0);
        warm.editor->setContentScaleFactor(1.0f);
        settle(warm, warm.editor->renderer() ? warm.editor->renderer()->paintCounter : 0);
    }
    const ViewRect start(0, 0, product.vst->windowSize.width * 2, product.vst->windowSize.height * 2);
    double longest = 0.0, call = 0.0, worst = 0.0;
    int64_t callbacks = 0;
    for (auto _ : state) {
        double held = 0.0, called = 0.0;
        if (change == 0) {
            frame.calls.reset();
            OpenEditor open(product, host, frame, 2.0);
            if (!open.attached) {
                state.SkipWithError("attached failed");
                return;
            }
            settle(open, 0);
            held = frame.calls.longest;
            callbacks += frame.calls.count;
        } else {
            OpenEditor open(product, host, frame, change == 1 ? 1.0 : 2.0);
            if (!open.attached) {
                state.SkipWithError("attached failed");
                return;
            }
            settle(open, 0);
            const int32_t painted = open.editor->renderer()->paintCounter;
            frame.calls.reset();
            ViewRect big(0, 0, 2400, 1500);
            const double t0 = dax::platform::monotonicSeconds();
            if (change == 1)
                open.editor->setContentScaleFactor(2.0f);
            else
                open.editor->onSize(&big);
            called = dax::platform::monotonicSeconds() - t0;
            settle(open, painted);
            held = std::max(called, frame.calls.longest);
            callbacks += frame.calls.count;
            // Back to where the next iteration starts.
            ViewRect back = start;
            open.editor->onSize(&back);
        }
        longest += held;
        call += called;
        worst = std::max(worst, held);
        state.SetIterationTime(held);
    }
    const double n = double(state.iterations());
    state.counters["longest_ms"] = longest / n * 1000.0;
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["call_ms"] = call / n * 1000.0;
    state.counters["callbacks"] = double(callbacks) / n;
}
BENCHMARK(BM_EditorHostHold)
    ->ArgName("change")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

void BM_EditorIdleWakeups(benchmark::State& state)
{
    Product product;
    HostWindow host;
    editortest::TestFrame frame;
    if (!canRun(state, product, host))
        return;
    // At scale 1: the wake-ups do not depend on the scale.
    OpenEditor open(product, host, frame, 1.0);
    dax::CSharedAttribute* rate = frameRateOf(open);
    if (!open.attached || !rate) {
        state.SkipWithError("the editor did not open");
        return;
    }
    dax::freeErrorChain(rate->storeValue(dax::CString(std::to_string(state.range(0)).c_str())));
    frame.loop.runFor(1000);
    double seconds = 0.0;
    int64_t wakes = 0;
    for (auto _ : state) {
        frame.calls.reset();
        const double t0 = dax::platform::monotonicSeconds();
        frame.loop.runFor(2000);
        const double t = dax::platform::monotonicSeconds() - t0;
        seconds += t;
        wakes += frame.calls.count;
        state.SetIterationTime(t);
    }
    state.counters["wakeups_per_s"] = seconds > 0.0 ? double(wakes) / seconds : 0.0;
    dax::freeErrorChain(rate->storeValue(dax::CString("40")));
}
BENCHMARK(BM_EditorIdleWakeups)
    ->ArgName("fps")
    ->Arg(40)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
