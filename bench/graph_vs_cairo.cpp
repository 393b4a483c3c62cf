// The filter response and the response graph.
//
// Computing, one thread unless said: 32 band-pass biquads at 2000 points
// with the sines and cosines of the points from the kept table
// (BM_BiquadCurvesWarmTable) and with the table made again for every curve
// (BM_BiquadCurvesTrigPerCurve): goal at most 1.67 ms (a tenth of a 60 Hz
// frame) and at least 1.8x between them. A 1024-tap FIR at 2000 points by
// the cosine recurrence (BM_FirRecurrence) against a sine and a cosine per
// tap (BM_FirSineCosine): goal at least 4x; on the worker pool
// (BM_FirPool, the renderer's worker count, needs several cores) against
// the caller alone (BM_FirRecurrence): goal at least 2x.
//
// Drawing: the graph of GraphBench.xml (1600 x 600 at scale 2, 33 bands
// and their sum, bands at half opacity, one selected and filled) drawn
// whole, tile by tile, as the renderer's workers draw them, one thread:
// BM_GraphFrame (an unchanged frame: the span records blended again and
// every tile drawn), BM_GraphCurvesRebuilt (the curve records rebuilt from
// the kept responses as well) against cairo stroking and filling the same
// polylines into one image of the window's size (BM_CairoSameCurves).
// Goals: BM_GraphFrame within 1.5x of cairo and at most 4.2 ms (a quarter
// of a 60 Hz frame).
//
// Pin to one core on a loaded machine (the pool benchmark to several):
//   taskset -c 3 bench_graph_vs_cairo --benchmark_filter=-Pool
//   taskset -c 0-7 bench_graph_vs_cairo --benchmark_filter=Fir
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Core/App/Startup.h"
#include "UI/Controls/GraphTestSupport.h"

namespace {

using namespace dax;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kPoints = 2000;

// 32 constant-skirt band-pass biquads spread over 20 Hz .. 20 kHz at 44.1 kHz.
struct BandBank {
    BandBank()
    {
        for (int32_t k = 0; k < 32; ++k) {
            const double f = 20.0 * std::pow(1000.0, (k + 0.5) / 32.0);
            const double w = 2.0 * kPi * f / 44100.0, alpha = std::sin(w) / (2.0 * 1.4);
            const double a0 = 1.0 + alpha;
            const double b[] = {alpha / a0, 0.0, -alpha / a0};
            const double a[] = {-2.0 * std::cos(w) / a0, (1.0 - alpha) / a0};
            AudioFilterStage* s = list.appendStage();
            setFilterCoefs(s->numerator, b, 3);
            setFilterCoefs(s->denominator, a, 2);
        }
        filterResponseGrid(kPoints, 20.0, 20000.0, 44100.0, w0, r);
    }
    AudioFilterStageList list;
    double w0 = 0.0, r = 1.0;
};

void runBiquads(benchmark::State& state, bool warm)
{
    BandBank bank;
    FrequencyTrigTable table;
    std::vector<double> power(kPoints), response(kPoints);
    for (auto _ : state) {
        for (const AudioFilterStage* stage : bank.list.stages) {
            if (!warm)
                table.pointCount = 0; // forces the sines and cosines again
            table.update(kPoints, bank.w0, bank.r);
            std::fill(power.begin(), power.end(), 1.0);
            std::fill(response.begin(), response.end(), 0.0);
            filterResponseAddIIR(*stage, table, power.data(), response.data(), kPoints);
        }
        benchmark::DoNotOptimize(response.data());
    }
    state.counters["curves"] = 32;
}

void BM_BiquadCurvesWarmTable(benchmark::State& state) { runBiquads(state, true); }
void BM_BiquadCurvesTrigPerCurve(benchmark::State& state) { runBiquads(state, false); }
BENCHMARK(BM_BiquadCurvesWarmTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BiquadCurvesTrigPerCurve)->Unit(benchmark::kMicrosecond);

std::vector<double> firTaps()
{
    std::vector<double> taps(1024);
    for (size_t m = 0; m < taps.size(); ++m)
        taps[m] = std::sin(0.37 * double(m)) / double(m + 1);
    return taps;
}

void runFir(benchmark::State& state, int32_t workers)
{
    const std::vector<double> taps = firTaps();
    double w0 = 0.0, r = 1.0;
    filterResponseGrid(kPoints, 20.0, 20000.0, 44100.0, w0, r);
    std::vector<double> power(kPoints), response(kPoints);
    for (auto _ : state) {
        std::fill(power.begin(), power.end(), 1.0);
        std::fill(response.begin(), response.end(), 0.0);
        filterResponseAddFIR(taps.data(), 1024, power.data(), response.data(), kPoints, w0, r, workers);
        benchmark::DoNotOptimize(response.data());
    }
    state.counters["workers"] = workers;
}

void BM_FirRecurrence(benchmark::State& state) { runFir(state, 0); }
void BM_FirPool(benchmark::State& state)
{
    runFir(state, renderWorkerCount(int32_t(std::thread::hardware_concurrency())));
}

void BM_FirSineCosine(benchmark::State& state)
{
    const std::vector<double> taps = firTaps();
    double w0 = 0.0, r = 1.0;
    filterResponseGrid(kPoints, 20.0, 20000.0, 44100.0, w0, r);
    std::vector<double> response(kPoints);
    for (auto _ : state) {
        double w = w0;
        for (int32_t i = 0; i < kPoints; ++i, w *= r) {
            double re = 0.0, im = 0.0;
            for (size_t m = 0; m < taps.size(); ++m) {
                re += taps[m] * std::cos(double(m) * w);
                im += taps[m] * std::sin(double(m) * w);
            }
            response[size_t(i)] = 10.0 * std::log10(std::max(re * re + im * im, 1e-200));
        }
        benchmark::DoNotOptimize(response.data());
    }
}
BENCHMARK(BM_FirRecurrence)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirSineCosine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirPool)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------- drawing

constexpr double kScale = 2.0;

struct BenchGraph {
    BenchGraph() : tree(kScale, "GraphBench.xml")
    {
        if (!tree.loadError.empty() || !tree.main || !tree.root()) {
            error = "load: " + tree.loadError;
            return;
        }
        tree.dressGraph();
        tree.main->processors = 1;
        tree.setRates(44100.0, 88200.0);
        std::vector<double> freq, gain, bw, zero, beta, type;
        for (int32_t k = 0; k < 33; ++k) {
            freq.push_back(20.0 * std::pow(1000.0, (k + 0.5) / 33.0));
            gain.push_back(k % 3 == 0 ? 6.0 : -4.0);
            bw.push_back(0.7);
            zero.push_back(0.0);
            beta.push_back(6.0);
            type.push_back(1.0);
        }
        tree.feedBridge("freq", freq);
        tree.feedBridge("gain", gain);
        tree.feedBridge("bw", bw);
        tree.feedBridge("length", zero);
        tree.feedBridge("beta", beta);
        tree.feedBridge("type", type);
        daxtest::CTestSurface* s = tree.controlSurface();
        s->colorizedBandsEnabled = true;
        for (int32_t k = 0; k < 33; ++k)
            s->positions.push_back((k + 0.5) / 33.0);
        graph = tree.graph();
        graph->onColorizedBandsEnableChanged();
        error += tree.frame();
        if (graph->curves.count != 34)
            error += "curves: " + std::to_string(graph->curves.count);
    }

    void drawTiles()
    {
        for (RenderTile* tile : tree.root()->sectorMap->tiles)
            daxtest::drawIntoTile(*tile, *graph);
        benchmark::DoNotOptimize(tree.root()->sectorMap->tiles[0]->blit.pixels);
    }

    daxtest::GraphTree tree;
    CGraph* graph = nullptr;
    std::string error;
};

void BM_GraphFrame(benchmark::State& state)
{
    BenchGraph b;
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    for (auto _ : state) {
        b.graph->prepareContent();
        b.drawTiles();
    }
    state.counters["curves"] = b.graph->curves.count;
    state.counters["spans"] = b.graph->spans.count;
}

void BM_GraphCurvesRebuilt(benchmark::State& state)
{
    BenchGraph b;
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    for (auto _ : state) {
        b.graph->curvesDirty = true;
        b.graph->prepareContent();
        b.drawTiles();
    }
}

// The same polylines through cairo: every curve stroked with its brush's
// width, the filled ones filled down to the zero row first.
void BM_CairoSameCurves(benchmark::State& state)
{
    BenchGraph b;
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    b.graph->prepareContent();
    const int32_t w = int32_t(1600 * kScale), h = int32_t(600 * kScale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    const double zeroRow = b.graph->zeroLevel * h;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0.06, 0.07, 0.09);
        cairo_paint(cr);
        for (int32_t pass = 0; pass < 2; ++pass) {
            for (int32_t i = 0; i < b.graph->curves.count; ++i) {
                const GraphCurve& c = *b.graph->curves[i];
                if (c.points.count < 2)
                    continue;
                const double alpha = c.alphaFrom + (c.alphaTo - c.alphaFrom) * b.graph->fadeProgress;
                if (pass == 0 && b.graph->curveFillOpacities[i] <= 0.0)
                    continue;
                cairo_move_to(cr, c.points[0].x, c.points[0].y);
                for (int32_t k = 1; k < c.points.count; ++k)
                    cairo_line_to(cr, c.points[k].x, c.points[k].y);
                if (pass == 0) {
                    cairo_line_to(cr, c.points[c.points.count - 1].x, zeroRow);
                    cairo_line_to(cr, c.points[0].x, zeroRow);
                    cairo_close_path(cr);
                    cairo_set_source_rgba(cr, 0.2, 0.8, 0.8, b.graph->curveFillOpacities[i] * alpha);
                    cairo_fill(cr);
                } else {
                    cairo_set_line_width(cr, c.brushSize * kScale);
                    cairo_set_source_rgba(cr, 0.9, 0.9, 0.5, alpha);
                    cairo_stroke(cr);
                }
            }
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

BENCHMARK(BM_GraphFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCurvesRebuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoSameCurves)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
