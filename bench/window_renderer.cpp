// The window renderer on the editor-sized tree of bench_views_vs_pixman
// (1200 x 800 design pixels: 18 rows of 15 pictures, glyph lines and
// swatches, every fourth at opacity 0.7, a curve below), shown on the
// headless window back end:
//   BM_FullRepaint/s       every view dirty, one thread, at backing scale s;
//                          a frame at 60 frames a second has 16.7 ms
//   BM_AnimatedFrame/s     only the animated views (the translucent ones,
//                          made dynamic) dirty, one thread
//   BM_AnimatedTick/s      the same frame as a host drives it: the render
//                          tick asks the window for the changed parts, the
//                          back end raises the paint for them
// "work" is the renderer's estimate of a frame (pixels drawn by views plus
// 400 per view drawn), a load-independent figure to compare the two.
//   BM_BlitOnly/s          a paint of the whole window with nothing dirty
//   BM_Workers/p           a full repaint at scale 2 with the workers of p
//                          processors (1, 4, 8, 16, 24: 0, 1, 2, 5, 8)
//   BM_ImagePreparation/c  40 layers of 100 x 100 at half their scale:
//                          c = 0 scaled anew each time, c = 1 from the cache
// On a loaded machine use --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "Platform/Headless/HeadlessWindow.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Window/WindowRenderer.h"
#include "ViewBenchFixture.h"
#include "ViewRenderSupport.h"

namespace {

using namespace dax;
using namespace daxtest;

// The benchmark's tree, shown and painted once.
struct WindowBench {
    explicit WindowBench(double scale) : tree("ViewBench.xml", scale)
    {
        renderer = tree.renderer;
        auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
        if (!renderer || !palette) {
            error = "no renderer or palette: " + tree.loadError;
            return;
        }
        viewbench::defineColors(*palette);
        error += viewbench::addEditorViews(tree.main, &animatedViews);
        tree.windows.pump();
        full = platform::PointRect {0, 0, 1200, 800};
        fullRepaint();
    }

    void fullRepaint()
    {
        tree.main->redraw();
        tree.main->redrawTree();
        freeErrorChain(renderer->renderWindow(full));
    }

    void animatedFrame()
    {
        for (CView* v : animatedViews)
            v->redraw();
        freeErrorChain(renderer->renderWindow(platform::PointRect {}));
    }

    void animatedTick()
    {
        for (CView* v : animatedViews)
            v->redraw();
        freeErrorChain(renderer->runEvent(CString("render-timer")));
        tree.windows.pump();
    }

    // False, with the benchmark skipped and the reason given, when the tree
    // did not load.
    bool usable(benchmark::State& state) const
    {
        if (error.empty())
            return true;
        state.SkipWithError(error.c_str());
        return false;
    }

    RenderTree tree;
    CWindowRenderer* renderer = nullptr;
    std::vector<CView*> animatedViews;
    platform::PointRect full;
    std::string error;
};

void BM_FullRepaint(benchmark::State& state)
{
    WindowBench t(double(state.range(0)));
    if (!t.usable(state))
        return;
    t.renderer->processors = 1;
    for (auto _ : state)
        t.fullRepaint();
    state.counters["tiles"] = double(t.tree.main->sectorMap->tiles.count);
    state.counters["work"] = double(t.tree.main->sectorMap->workEstimate);
}
BENCHMARK(BM_FullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_AnimatedFrame(benchmark::State& state)
{
    WindowBench t(double(state.range(0)));
    if (!t.usable(state))
        return;
    t.renderer->processors = 1;
    const int64_t before = t.renderer->tilesRendered;
    int64_t frames = 0;
    for (auto _ : state) {
        t.animatedFrame();
        ++frames;
    }
    state.counters["tiles/frame"] = frames ? double(t.renderer->tilesRendered - before) / double(frames) : 0.0;
    state.counters["views"] = double(t.animatedViews.size());
    state.counters["work"] = double(t.tree.main->sectorMap->workEstimate);
}
BENCHMARK(BM_AnimatedFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_AnimatedTick(benchmark::State& state)
{
    WindowBench t(double(state.range(0)));
    if (!t.usable(state))
        return;
    t.renderer->processors = 1;
    for (auto _ : state)
        t.animatedTick();
    auto* window = RenderTree::windowOf(t.renderer);
    state.counters["rects"] = window ? double(window->lastPaintRects().size()) : 0.0;
    state.counters["work"] = double(t.tree.main->sectorMap->workEstimate);
}
BENCHMARK(BM_AnimatedTick)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A paint of the whole window with nothing dirty: the blit of every tile
// alone, the floor under any frame that blits the whole window.
void BM_BlitOnly(benchmark::State& state)
{
    WindowBench t(double(state.range(0)));
    if (!t.usable(state))
        return;
    for (auto _ : state)
        freeErrorChain(t.renderer->renderWindow(t.full));
}
BENCHMARK(BM_BlitOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Workers(benchmark::State& state)
{
    WindowBench t(2.0);
    if (!t.usable(state))
        return;
    t.renderer->processors = int32_t(state.range(0));
    for (auto _ : state)
        t.fullRepaint();
    state.counters["workers"] = double(renderWorkerCount(t.renderer->processors));
    state.counters["threads"] = double(t.renderer->lastPaintThreads);
}
BENCHMARK(BM_Workers)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<CImageLayer> rawLayer(int32_t w, int32_t h, double scale)
{
    auto layer = std::make_unique<CImageLayer>();
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    layer->setup(0, w, h, 0, 0, scale, 0.0, 0, 0, 0, 4, 128, pixels.data(), 32);
    byteBufAssign(layer->data, pixels.data(), uint32_t(pixels.size()));
    return layer;
}

void BM_ImagePreparation(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    RenderTree tree("ViewBench.xml");
    CWindowSharedData* shared = tree.shared;
    if (!shared) {
        state.SkipWithError("no shared data");
        return;
    }
    // The prepared copies are found by the source layer's address, which the
    // interface's image sets keep for its life: replaced layers stay alive.
    std::vector<std::unique_ptr<CImageLayer>> layers, kept;
    const CColor color;
    auto makeLayers = [&] {
        for (auto& layer : layers)
            kept.push_back(std::move(layer));
        layers.clear();
        for (int i = 0; i < 40; ++i)
            layers.push_back(rawLayer(100, 100, 2.0));
    };
    auto frame = [&] {
        for (auto& layer : layers)
            shared->requestPreparedLayer(shared->preparedLayers.take(), layer.get(), &color, false, 1.0, 1.0);
        shared->prepareImages(0);
    };
    makeLayers();
    if (cached)
        frame();
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            // New layers at new addresses: nothing is cached for them.
            makeLayers();
            state.ResumeTiming();
        }
        frame();
    }
}
BENCHMARK(BM_ImagePreparation)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
