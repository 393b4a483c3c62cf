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
//
// Goal: BM_FlushRuns at least 4 times faster than BM_WritePerElement.
//   taskset -c 3 bench_control_surface_edits --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "UI/Controls/ControlSurfaceTestSupport.h"

namespace {

using namespace dax;
using cstest::SurfaceFixture;

constexpr int32_t kBands = 32;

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
        std::vector<double> x, y, zero;
        for (int32_t i = 0; i < kBands; ++i) {
            x.push_back(40.0 * std::pow(1.2, i));
            y.push_back(std::sin(i * 0.5) * 6.0);
            zero.push_back(1.0);
        }
        f->setElements("sg-x", x);
        f->setElements("sg-y", y);
        f->setElements("sg-bw", zero);
        f->setElements("sg-mode", zero);
        f->setValue("sg-count", double(kBands));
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

} // namespace

BENCHMARK_MAIN();
