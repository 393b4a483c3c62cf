// The LED meters and the spectrum, one thread, at scale 2:
//   BM_MeterFrame/d        a frame of the output meter (2 channels) and a
//                          32-band meter, with its density display (d = 1)
//                          or its levels (d = 0): new records, the render
//                          tick, preparation and the paint of their tiles
//                          (goal: 0.5 ms and no system allocation; "tiles":
//                          tiles drawn per frame, "of": tiles of the window,
//                          "allocs": system allocations per frame);
//   BM_MeterDraw           drawing the two meters' prepared runs into every
//                          tile they meet, after a second of records (the
//                          density display at its steady state), against
//   BM_MeterLampByLamp     drawing every lamp's tinted mask one by one into
//                          the same tiles (goal: 5x slower than the runs);
//   BM_SpectrumPoints/s    two channels of 8193 bins merged and turned into
//                          the points of 2000 columns at smoothing s
//                          (goal: 1 ms at every smoothing);
//   BM_SpectrumDraw        the spectrum view over 1000 x 400 units filled and
//                          antialiased: points, preparation and drawing into
//                          every tile (goal: 2.5 ms), against
//   BM_CairoSpectrum       cairo filling (vertical gradient) and stroking
//                          (3 pixels, antialiased) the same points on an
//                          image of the window's size (goal: within 1.5x);
//   BM_Analysis            10 minutes of stereo at 48 kHz, frames of 2048,
//                          overlap 0.5, average (goal: 1 s), against
//   BM_AnalysisFFTW        the same loop on FFTW's r2c (goal: within 1.5x).
// The analysis reads a file object that makes its samples in memory, so
// both loops see the same frames and no disk.
// On a loaded machine pin the program to one core and use repetitions:
//   taskset -c 3 bench_meters_spectrum --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AllocCounting.h"
#include "Audio/AudioVizData.h"
#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "Other/WaveFile.h"
#include "UI/Controls/Meters/LevelMeter.h"
#include "UI/Controls/Spectrum/Spectrum.h"
#include "UI/Controls/Spectrum/SpectrumFiles.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Visual/LevelMeterListener.h"
#include "ViewRenderSupport.h"

namespace {

using namespace dax;
using namespace daxtest;

constexpr double kScale = 2.0;
constexpr int32_t kBins = 8193;

// 8193 bins of a falling, rippled spectrum, one channel of export slot 0.
void fillChannel(CAudioVizDataSpectrum& r, int32_t channel)
{
    r.setBinCount(kBins);
    for (int32_t i = 0; i < kBins; ++i)
        r.bins[i] = 0.3 / (1.0 + 0.01 * i) * (1.0 + 0.5 * std::sin(0.013 * i * (channel + 1)));
    r.frequencyScale = 48000.0;
    r.blockLength = 2 * (kBins - 1);
    r.mode = 2;
    r.channel = uint32_t(channel);
    r.exportSlot = 0;
}

struct MeterTree {
    MeterTree() : tree("MetersBench.xml", kScale)
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
        out = dynamic_cast<CLevelMeter*>(tree.find("ui.main.out-box.meter"));
        bands = dynamic_cast<CLevelMeter*>(tree.find("ui.main.band-box.meter"));
        spectrum = dynamic_cast<CSpectrum*>(tree.find("ui.main.spectrum"));
        if (!palette || !tree.renderer || !out || !bands || !spectrum) {
            error = "no renderer, palette or views: " + tree.loadError;
            return;
        }
        const struct {
            const char* name;
            int r, g, b;
            double opacity;
        } colors[] = {{"LevelMeterPeak", 240, 240, 240, 1.0}, {"LevelMeterPeakRed", 255, 70, 50, 1.0},
            {"LevelMeterThreshold", 250, 200, 60, 1.0}, {"LevelMeterZone1", 60, 200, 90, 1.0},
            {"LevelMeterZone2", 230, 210, 50, 1.0}, {"LevelMeterZone3", 235, 60, 40, 1.0},
            {"Trace0", 90, 200, 250, 1.0}, {"SpectrumFillOpacity", 255, 255, 255, 0.35},
            {"SpectrumLineOpacity", 255, 255, 255, 1.0}, {"SpectrumSecondaryOpacity", 255, 255, 255, 0.6}};
        for (const auto& c : colors) {
            CColor& color = palette->defineColor(CString(c.name));
            color.setLinear(c.r, c.g, c.b);
            color.opacity = c.opacity;
        }
        freeErrorChain(palette->colorsChanged());
        tree.renderer->processors = 1;
        feedMeters();
        error += tree.frame();
        feedMeters();
        error += tree.frame();
    }

    static void feed(CLevelMeter* meter, const char* source, int32_t channel, int32_t band, double db, double time)
    {
        CAudioVizDataMeter r;
        r.channel = uint32_t(channel);
        r.index = uint32_t(band);
        r.level = std::pow(10.0, db / 20.0);
        r.peak = std::pow(10.0, (db + 4.0) / 20.0);
        r.time = time;
        meter->listeners[0]->onVizData(CString(source), &r);
    }

    // One request's records: two output channels and 32 bands.
    void feedMeters()
    {
        const double t = 0.025 * step++;
        feed(out, "src.out", 0, 0, -12.0 + 6.0 * std::sin(t * 3.0), t);
        feed(out, "src.out", 1, 0, -18.0 + 6.0 * std::sin(t * 2.0), t);
        for (int32_t b = 0; b < 32; ++b)
            feed(bands, "src.bands", 0, b, -40.0 + 30.0 * std::sin(0.2 * b + t), t);
    }

    // A second of records and frames, then both meters prepared.
    void settle()
    {
        for (int i = 0; i < 40; ++i) {
            feedMeters();
            error += tree.frame();
        }
        out->prepareContent();
        bands->prepareContent();
    }

    // Two channels of the export slot the spectrum view shows.
    void feedSpectrum()
    {
        for (int32_t c = 0; c < 2; ++c) {
            CAudioVizDataSpectrum r;
            fillChannel(r, c);
            spectrum->onVizData(CString("src.spec"), &r);
        }
    }

    void drawView(CView* view)
    {
        for (RenderTile* tile : tree.main->sectorMap->tiles)
            drawIntoTile(*tile, *view);
    }

    RenderTree tree;
    CLevelMeter* out = nullptr;
    CLevelMeter* bands = nullptr;
    CSpectrum* spectrum = nullptr;
    int64_t step = 0;
    std::string error;
};

void BM_MeterFrame(benchmark::State& state)
{
    MeterTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    if (state.range(0) == 0) {
        // The band meter shows levels, as the product's band meters do.
        if (ErrorChain* e = t.bands->setAttrInt(CString("is-density-mode"), 0, true)) {
            freeErrorChain(e);
            state.SkipWithError("the band meter keeps its density display");
            return;
        }
        for (int i = 0; i < 3; ++i) {
            t.feedMeters();
            t.tree.frame();
        }
    }
    state.SetLabel(state.range(0) ? "density" : "levels");
    const int64_t tilesBefore = t.tree.tilesRendered();
    long allocations = 0;
    for (auto _ : state) {
        alloccount::Counting counting;
        t.feedMeters();
        benchmark::DoNotOptimize(t.tree.frame());
        allocations += counting.count();
    }
    state.counters["allocs"] = double(allocations) / double(state.iterations());
    state.counters["tiles"] = double(t.tree.tilesRendered() - tilesBefore) / double(state.iterations());
    state.counters["of"] = double(t.tree.main->sectorMap->tiles.count);
    state.counters["items"] = double(t.out->drawItems.count + t.bands->drawItems.count);
}
BENCHMARK(BM_MeterFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_MeterDraw(benchmark::State& state)
{
    MeterTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    // Two records are not a display: the density lamps fill and fade over
    // about a second, and only then show their usual runs.
    t.settle();
    for (auto _ : state) {
        t.drawView(t.out);
        t.drawView(t.bands);
        benchmark::DoNotOptimize(t.tree.main->sectorMap->tiles[0]->blit.pixels);
    }
    state.counters["items"] = double(t.out->drawItems.count + t.bands->drawItems.count);
}
BENCHMARK(BM_MeterDraw)->Unit(benchmark::kMicrosecond);

// Every lamp of every stripe drawn as its own tinted mask, at the opacity
// its run would have.
void drawLampByLamp(RenderTile& tile, CLevelMeter& m)
{
    tile.target = &tile.blit;
    const PixelRect r = m.tileRect();
    const IntRect own {int32_t(r.x) - tile.origin.x, int32_t(r.y) - tile.origin.y, int32_t(r.width), int32_t(r.height)};
    const IntRect clip = intersectRect(own, tile.area);
    if (clip.isEmpty() || m.lampColors.empty())
        return;
    const int32_t x0 = int32_t(std::lround(m.lastAreaRect.x)), y0 = int32_t(std::lround(m.lastAreaRect.y));
    const int32_t L = int32_t(std::lround(m.lastAreaRect.height));
    CColor color;
    LayerDrawOp op;
    int32_t across = x0;
    for (int32_t k = 0; k < m.stripeCount; ++k) {
        const int32_t widen = k < m.stripeWiden.count ? m.stripeWiden[k] : 0;
        const CImageLayer& mask = *m.lampMasks[widen];
        for (int32_t i = 0; i < m.lampCount; ++i) {
            // A lamp outside the tile costs nothing, as it would not in a
            // meter drawn this way.
            const int32_t x = across - tile.origin.x, y = y0 + L - (i + 1) * m.lampSize - tile.origin.y;
            if (intersectRect(IntRect {x + mask.offsetX, y + mask.offsetY, mask.width, mask.height}, clip).isEmpty())
                continue;
            const LampRgb& c = m.lampColors[size_t(std::min<int32_t>(i, int32_t(m.lampColors.size()) - 1))];
            color.setLinear(int(c.r * 255), int(c.g * 255), int(c.b * 255));
            setupLayerDrawOp(op, mask, color, true, i < m.lampCount / 2 ? 1.0 : 0.1);
            tile.target->drawLayer(op, x, y, clip);
        }
        across += m.stripeThickness + widen;
    }
}

void BM_MeterLampByLamp(benchmark::State& state)
{
    MeterTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    t.settle();
    for (auto _ : state) {
        for (RenderTile* tile : t.tree.main->sectorMap->tiles) {
            drawLampByLamp(*tile, *t.out);
            drawLampByLamp(*tile, *t.bands);
        }
        benchmark::DoNotOptimize(t.tree.main->sectorMap->tiles[0]->blit.pixels);
    }
    state.counters["lamps"] = double(t.out->lampCount * t.out->stripeCount + t.bands->lampCount * t.bands->stripeCount);
}
BENCHMARK(BM_MeterLampByLamp)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- spectrum


void BM_SpectrumPoints(benchmark::State& state)
{
    SpectrumTrace trace;
    trace.setSlotCount(2);
    for (int32_t c = 0; c < 2; ++c) {
        fillChannel(*trace.channelRecords[size_t(c)], c);
        trace.channelHasData[size_t(c)] = 1;
    }
    trace.freqMin = 20.0;
    trace.freqMax = 20000.0;
    trace.pixelCount = int32_t(1000 * kScale);
    trace.levelMin = -100.0;
    trace.levelMax = 0.0;
    trace.bottomY = 400 * kScale - 1;
    trace.slope = 3.0;
    trace.smoothing = int32_t(state.range(0));
    for (auto _ : state) {
        trace.computePoints();
        benchmark::DoNotOptimize(trace.points.data());
    }
    state.counters["points"] = double(trace.points.size());
}
BENCHMARK(BM_SpectrumPoints)->DenseRange(0, 15)->Unit(benchmark::kMicrosecond);

void BM_SpectrumDraw(benchmark::State& state)
{
    MeterTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    t.feedSpectrum();
    t.spectrum->isFilled = true;
    t.spectrum->isAntialiased = true;
    for (auto _ : state) {
        t.spectrum->needsRecompute = true;
        t.spectrum->prepareContent();
        t.drawView(t.spectrum);
        benchmark::DoNotOptimize(t.tree.main->sectorMap->tiles[0]->blit.pixels);
    }
    state.counters["points"] = double(t.spectrum->curve.size());
}
BENCHMARK(BM_SpectrumDraw)->Unit(benchmark::kMillisecond);

void BM_CairoSpectrum(benchmark::State& state)
{
    MeterTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    t.feedSpectrum();
    t.spectrum->needsRecompute = true;
    t.spectrum->prepareContent();
    const std::vector<CurvePoint> pts = t.spectrum->curve;
    const int32_t w = int32_t(1000 * kScale), h = int32_t(400 * kScale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(gradient, 0.0, 0.47, 1.0, 1.0, 0.35);
    cairo_pattern_add_color_stop_rgba(gradient, 1.0, 0.30, 0.66, 0.83, 0.35);
    for (auto _ : state) {
        cairo_new_path(cr);
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (size_t k = 1; k < pts.size(); ++k)
            cairo_line_to(cr, pts[k].x, pts[k].y);
        cairo_line_to(cr, pts.back().x, h);
        cairo_line_to(cr, pts[0].x, h);
        cairo_close_path(cr);
        cairo_set_source(cr, gradient);
        cairo_fill(cr);
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (size_t k = 1; k < pts.size(); ++k)
            cairo_line_to(cr, pts[k].x, pts[k].y);
        cairo_set_source_rgb(cr, 0.35, 0.78, 0.98);
        cairo_set_line_width(cr, 1.5 * kScale);
        cairo_stroke(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_pattern_destroy(gradient);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["points"] = double(pts.size());
}
BENCHMARK(BM_CairoSpectrum)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- analysis

constexpr double kRate = 48000.0;
constexpr int64_t kFrames = int64_t(600 * kRate);
constexpr int32_t kFrame = 2048;

// Ten minutes of stereo made in memory, one block of noise repeated.
class CMemoryAudio : public CWaveFile {
public:
    CMemoryAudio()
    {
        channelCount = 2;
        sampleRate = kRate;
        frameCount = kFrames;
        uint32_t seed = 12345;
        for (auto& block : noise) {
            block.resize(kSpectrumReadFrames);
            for (double& v : block) {
                seed = seed * 1664525u + 1013904223u;
                v = (int32_t(seed) / 2147483648.0) * 0.5;
            }
        }
    }
    ErrorChain* readSamples(double* const* outputs, int32_t wanted, int32_t& delivered) override
    {
        if (position >= kFrames) {
            delivered = -1;
            return nullptr;
        }
        delivered = int32_t(std::min<int64_t>(std::min(wanted, kSpectrumReadFrames), kFrames - position));
        for (int32_t c = 0; c < 2; ++c)
            std::memcpy(outputs[c], noise[size_t(c)].data(), size_t(delivered) * sizeof(double));
        position += delivered;
        return nullptr;
    }
    int64_t position = 0;
    std::vector<double> noise[2];
};

void BM_Analysis(benchmark::State& state)
{
    for (auto _ : state) {
        CMemoryAudio file;
        CAudioVizDataSpectrum out;
        CString group, names;
        bool done = false;
        freeErrorChain(analyseAudioSpectrum(file, {0, kFrame, 0, 0.5}, nullptr, nullptr, out, group, names, done));
        if (!done)
            state.SkipWithError("analysis did not complete");
        benchmark::DoNotOptimize(out.bins.items);
    }
}
BENCHMARK(BM_Analysis)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same reading, ring, window, transform and magnitudes on FFTW.
void BM_AnalysisFFTW(benchmark::State& state)
{
    double* work = fftw_alloc_real(kFrame);
    fftw_complex* spectrum = fftw_alloc_complex(kFrame / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(kFrame, work, spectrum, FFTW_MEASURE);
    std::vector<double> window(kFrame);
    fillAnalysisWindow(0, window.data(), kFrame);
    const int32_t hop = kFrame / 2;
    for (auto _ : state) {
        CMemoryAudio file;
        std::vector<std::vector<double>> buffers(2, std::vector<double>(kSpectrumReadFrames));
        std::vector<std::vector<double>> rings(2, std::vector<double>(kFrame, 0.0));
        double* outputs[2] = {buffers[0].data(), buffers[1].data()};
        std::vector<double> values(kFrame / 2 + 1, 0.0);
        int32_t countdown = hop, ring = 0;
        int64_t frames = 0;
        bool ended = false, finished = false;
        while (!finished) {
            int32_t delivered = 0;
            freeErrorChain(file.readSamples(outputs, kSpectrumReadFrames, delivered));
            if (delivered <= 0) {
                for (auto& b : buffers)
                    std::fill(b.begin(), b.end(), 0.0);
                delivered = kSpectrumReadFrames;
                ended = true;
            }
            for (int32_t at = 0; at < delivered && !finished;) {
                const int32_t k = std::min(delivered - at, countdown);
                for (int32_t c = 0; c < 2; ++c)
                    for (int32_t i = 0, p = ring; i < k; ++i, p = p + 1 == kFrame ? 0 : p + 1)
                        rings[size_t(c)][size_t(p)] = buffers[size_t(c)][size_t(at + i)];
                ring = (ring + k) % kFrame;
                at += k;
                countdown -= k;
                if (countdown > 0)
                    break;
                const int32_t older = kFrame - ring;
                for (int32_t c = 0; c < 2; ++c) {
                    const double* r = rings[size_t(c)].data();
                    for (int32_t i = 0; i < older; ++i)
                        work[i] = window[size_t(i)] * r[ring + i];
                    for (int32_t i = older; i < kFrame; ++i)
                        work[i] = window[size_t(i)] * r[i - older];
                    fftw_execute(plan);
                    for (int32_t b = 0; b <= kFrame / 2; ++b)
                        values[size_t(b)] += std::sqrt(spectrum[b][0] * spectrum[b][0] + spectrum[b][1] * spectrum[b][1]);
                    ++frames;
                }
                countdown = hop;
                finished = ended;
            }
        }
        for (double& v : values)
            v /= double(frames);
        benchmark::DoNotOptimize(values.data());
    }
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    fftw_free(work);
}
BENCHMARK(BM_AnalysisFFTW)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
