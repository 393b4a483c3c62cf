// The VST3 editor view of the product, in-process: the time from attached
// to the first frame the window renderer painted into the host's window,
// and the time of removed, at content scale 1 and 2. The host is a
// top-level window of the benchmark's own X connection and a run loop over
// a PollHostLoop. Goal: under 100 ms each. Needs a display (xvfb-run).
#include "../tests/Audio/VSTEditor/EditorTestSupport.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/Application.h"
#include "Core/Log.h"
#include "Platform/Clock.h"
#include "UI/WindowRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

using namespace Steinberg;

namespace {

// With DAX_BENCH_LOG=1 the framework's log lines go to stderr.
class StderrConsole : public dax::CConsole {
public:
    void clear() override { }
    void writeLine(const char* text) override { std::fprintf(stderr, "log: %s\n", text); }
};

struct Product {
    Product()
    {
        static StderrConsole console;
        const char* flag = std::getenv("DAX_BENCH_LOG");
        if (flag && flag[0] == '1')
            dax::setConsoleSink(&console);
        if (!dax::theApplication) {
            dax::theApplication = new dax::CApplication();
            dax::freeErrorChain(dax::theApplication->init());
        }
        FUnknown* unknown = dax::CAudioWrapperVST3::createInstance(nullptr);
        if (!unknown)
            return;
        unknown->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        unknown->release();
        vst = static_cast<dax::CAudioWrapperVST3*>(processor);
        if (vst->initialize(nullptr) != kResultOk)
            vst = nullptr;
    }
    ~Product()
    {
        if (vst)
            vst->terminate();
        if (processor)
            processor->release();
    }
    Vst::IAudioProcessor* processor = nullptr;
    dax::CAudioWrapperVST3* vst = nullptr;
};

struct HostWindow {
    HostWindow()
    {
        conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        id = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, 1600, 1000, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(conn, id);
        xcb_aux_sync();
    }
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }
    ~HostWindow()
    {
        if (id)
            xcb_destroy_window(conn, id);
        xcb_disconnect(conn);
    }
    xcb_connection_t* conn = nullptr;
    xcb_window_t id = 0;
};

void BM_EditorAttachToFirstFrame(benchmark::State& state)
{
    Product product;
    HostWindow host;
    if (!product.vst || !host.id) {
        state.SkipWithError("no product instance or no display");
        return;
    }
    editortest::TestFrame frame;
    double attachTotal = 0.0, removeTotal = 0.0;
    for (auto _ : state) {
        IPlugView* view = product.vst->createView(Vst::ViewType::kEditor);
        auto* editor = static_cast<dax::CAudioWrapperVST3Editor*>(view);
        editor->setFrame(&frame);
        editor->setContentScaleFactor(float(state.range(0)));
        const double t0 = dax::platform::monotonicSeconds();
        if (editor->attached(reinterpret_cast<void*>(uintptr_t(host.id)), "X11EmbedWindowID") != kResultTrue) {
            state.SkipWithError("attached failed");
            editor->release();
            return;
        }
        frame.loop.runUntil([&] { return editor->renderer() && editor->renderer()->paintCounter > 0; }, 5000);
        const double t1 = dax::platform::monotonicSeconds();
        editor->removed();
        const double t2 = dax::platform::monotonicSeconds();
        attachTotal += t1 - t0;
        removeTotal += t2 - t1;
        state.SetIterationTime(t2 - t0);
        editor->setFrame(nullptr);
        editor->release();
    }
    const double n = double(state.iterations());
    state.counters["attach_ms"] = attachTotal / n * 1000.0;
    state.counters["removed_ms"] = removeTotal / n * 1000.0;
}
BENCHMARK(BM_EditorAttachToFirstFrame)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
