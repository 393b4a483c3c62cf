// Writing a control surface's edits into its parameters, through the
// interface client to the audio side and back: a move of all 32 bands of a
// layer (frequency, gain, bandwidth and dynamics of each) in one undo
// entry, over the control-surface tests' small instance joined to the
// editor in one process.
//
//   BM_FlushRuns        the surface's flush: the queued points collected
//                       per parameter and written as runs of consecutive
//                       elements (one write per parameter here)
//   BM_WritePerElement  the same values written one element at a time
//   BM_DragFrame        one frame of a drag of all 32 bands through the
//                       pointer input (a move through the window's input
//                       translator, a flush every fourth frame, the frame's
//                       preparation and its dirty tiles drawn on one
//                       thread) in a window of 1600 x 600 at scale 2; its
//                       median and 99th percentile frame times are counters
//
// Goals: BM_FlushRuns at least 4 times faster than BM_WritePerElement;
// BM_DragFrame's median within 25 % of a 60 Hz frame (20.8 ms), its 99th
// percentile within 50 % (25 ms).
//   taskset -c 3 bench_control_surface_edits --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "UI/Controls/ControlSurfaceTestSupport.h"

namespace {

using namespace dax;
using cstest::SurfaceFixture;

constexpr int32_t kBands = 32;

// 32 bands on a wave from 40 Hz up, bandwidth 1, type 1.
void writeBands(SurfaceFixture& f)
{
    std::vector<double> x, y, one;
    for (int32_t i = 0; i < kBands; ++i) {
        x.push_back(40.0 * std::pow(1.2, i));
        y.push_back(std::sin(i * 0.5) * 6.0);
        one.push_back(1.0);
    }
    f.setElements("sg-x", x);
    f.setElements("sg-y", y);
    f.setElements("sg-bw", one);
    f.setElements("sg-mode", one);
    f.setValue("sg-count", double(kBands));
}

struct EditTree {
    EditTree()
    {
        f = std::make_unique<SurfaceFixture>();
        if (!f->loadError.empty() || !f->error.empty()) {
            error = f->loadError + f->error;
            return;
        }
        surface = f->surfaceView();
        CControlSurfaceLayer* layer = surface ? f->singleGroupBandLayer(surface) : nullptr;
        if (!layer) {
            error = "no surface or layer: " + f->error;
            return;
        }
        l = layer->layerIndex;
        writeBands(*f);
        f->frame();
        if (surface->layerAt(l)->pointCount != kBands)
            error = "the layer holds " + std::to_string(surface->layerAt(l)->pointCount) + " bands";
    }

    // Every band moved a little, alternately right and left.
    void moveAll(int64_t n)
    {
        SurfaceLayerData* r = surface->layerAt(l);
        const double d = (n & 1) ? 0.002 : -0.002;
        for (int32_t i = 0; i < kBands; ++i) {
            SurfacePoint* p = r->pointAt(i);
            p->rawPosX += d;
            p->rawPosY -= d;
        }
    }

    void finish()
    {
        surface->changeSet.commit(CString("Control points group position change"));
        platform::mainLoop().runUntilIdle();
    }

    std::unique_ptr<SurfaceFixture> f;
    CControlSurface* surface = nullptr;
    int32_t l = -1;
    std::string error;
};

EditTree& tree()
{
    static EditTree t;
    return t;
}

void BM_FlushRuns(benchmark::State& state)
{
    EditTree& t = tree();
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        t.moveAll(n++);
        for (int32_t i = 0; i < kBands; ++i)
            t.surface->markPointChanged({t.l, i});
        freeErrorChain(t.surface->flushPendingEdits());
        t.finish();
    }
}
BENCHMARK(BM_FlushRuns)->Unit(benchmark::kMicrosecond);

void BM_WritePerElement(benchmark::State& state)
{
    EditTree& t = tree();
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    SurfaceLayerData* r = t.surface->layerAt(t.l);
    const LayerParam params[] = {LayerParam::kX, LayerParam::kY, LayerParam::kBw, LayerParam::kDyn};
    int64_t n = 0;
    for (auto _ : state) {
        t.moveAll(n++);
        for (LayerParam which : params) {
            CUIParam* p = r->param(which);
            t.surface->changeSet.addParam(p);
            for (int32_t i = 0; i < kBands; ++i) {
                const SurfacePoint* point = r->pointAt(i);
                UIParamValue v;
                switch (which) {
                case LayerParam::kX:
                    v.values[0] = t.surface->positionToValue(false, t.l, point->rawPosX);
                    break;
                case LayerParam::kY:
                    v.values[0] = t.surface->positionToValue(true, t.l, point->rawPosY);
                    break;
                case LayerParam::kBw:
                    v.values[0] = point->bandwidth;
                    break;
                default:
                    v.values[0] = point->dynamics;
                    break;
                }
                p->setNormValue(i, -1, v);
            }
        }
        t.finish();
    }
}
BENCHMARK(BM_WritePerElement)->Unit(benchmark::kMicrosecond);

// The drag frame's tree: its own fixture, at scale 2 in a window made
// 1600 x 600, every band selected and the pointer pressed on band 16.
struct DragTree {
    DragTree()
    {
        f = std::make_unique<SurfaceFixture>(2.0);
        if (!f->loadError.empty() || !f->error.empty()) {
            error = f->loadError + f->error;
            return;
        }
        CObject* root = f->find("ui.main");
        freeErrorChain(root->setAttribute(CString("width"), CString("1600"), true));
        freeErrorChain(root->setAttribute(CString("height"), CString("600"), true));
        surface = f->surfaceView();
        CControlSurfaceLayer* layer = surface ? f->singleGroupBandLayer(surface) : nullptr;
        if (!layer) {
            error = "no surface or layer: " + f->error;
            return;
        }
        l = layer->layerIndex;
        writeBands(*f);
        if (f->main)
            f->main->processors = 1;
        f->frame();
        f->frame();
        if (surface->layerAt(l)->pointCount != kBands) {
            error = "the layer holds " + std::to_string(surface->layerAt(l)->pointCount) + " bands";
            return;
        }
        for (int32_t i = 0; i < kBands; ++i)
            surface->currentSelection->addPoint({l, i}, true);
        SurfacePoint* p = surface->getPointData({l, 16});
        px = cstest::pixelX(surface, p->posX) / 2.0;
        py = cstest::pixelY(surface, p->posY) / 2.0;
        f->press("ui.main.surface", px, py);
    }
    ~DragTree()
    {
        if (f && error.empty())
            f->release("ui.main.surface", px, py);
    }

    std::unique_ptr<SurfaceFixture> f;
    CControlSurface* surface = nullptr;
    int32_t l = -1;
    double px = 0.0, py = 0.0;
    std::string error;
};

void BM_DragFrame(benchmark::State& state)
{
    DragTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    std::vector<double> ms;
    int64_t n = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // Back and forth over 24 points, so the bands stay in the plot.
        const double d = double((n % 8) < 4 ? n % 4 : 4 - n % 4) * 6.0;
        t.f->move("ui.main.surface", t.px + d, t.py - d);
        if (++n % 4 == 0)
            freeErrorChain(t.surface->flushPendingEdits());
        t.f->frame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["plot_px"] = t.surface->plotRect.width;
    }
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

BENCHMARK_MAIN();
