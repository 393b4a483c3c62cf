// The drawn controls against pixman, one thread: the product's panel
// overlays over an editor-sized window (1200 x 800 at scale 2, 2400 x 1600
// pixels), each drawn whole, tile by tile, as the window renderer draws them
// (the tiles' drawing only: no preparation pass, no blit).
//
// The peers do the nearest work pixman has, in the same run on one
// window-sized image: the spotlight (a table-shaped radial fall-off blended
// towards its colour) against a radial gradient of a few stops composited
// OVER the same area; the multiply gradient (a factor per row on every
// colour byte) against a 50 % solid colour composited OVER it.
//
// The rulers: six horizontal rulers of 2000 pixels (1000 units at scale 2,
// 13 equal divisions) laid out (the scale, the hairlines, the maps) and
// drawn into the tiles they cover, against pixman filling the same
// hairlines as rectangles into a window-sized image.
//
// Compare the CPU times: BM_Spotlight with BM_PixmanRadialOver (goal: not
// slower), BM_MultiplyGradient with BM_PixmanSolidOver (goal: at most 3x),
// BM_Rulers with BM_PixmanHairlines (goal: at most 1.5x).
// On a loaded machine pin the program to one core and use repetitions:
//   taskset -c 3 bench_controls_vs_pixman --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Other/Color.h"
#include "UI/Controls/Ruler.h"
#include "UI/DynamicPalette.h"
#include "ViewRenderSupport.h"

namespace {

using namespace dax;
using namespace daxtest;

constexpr int32_t kWidth = 1200, kHeight = 800;
constexpr double kScale = 2.0;

// The overlays' tree, shown through its window renderer on the headless
// back end at scale 2 and painted once.
struct OverlayTree {
    OverlayTree() : tree("ControlsBench.xml", kScale)
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
        if (!palette || !tree.renderer || !tree.main) {
            error = "no renderer or palette: " + tree.loadError;
            return;
        }
        palette->defineColor(CString("Back")).setLinear(60, 90, 120);
        palette->defineColor(CString("SpotlightColor")).setLinear(250, 240, 220);
        freeErrorChain(palette->colorsChanged());
        tree.renderer->processors = 1;
        error += tree.frame();
    }

    // Every tile of the window with the one view drawn over what it holds.
    void drawView(CView* view)
    {
        CSectorMap& map = *tree.main->sectorMap;
        for (RenderTile* tile : map.tiles)
            drawIntoTile(*tile, *view);
        benchmark::DoNotOptimize(map.tiles[0]->blit.pixels);
    }

    RenderTree tree;
    std::string error;
};

void drawOverlay(benchmark::State& state, const char* path)
{
    OverlayTree t;
    CView* view = t.tree.view(path);
    if (!t.error.empty() || !view) {
        state.SkipWithError(t.error.empty() ? "no view" : t.error.c_str());
        return;
    }
    for (auto _ : state)
        t.drawView(view);
    state.counters["pixels"] = double(kWidth * kHeight * kScale * kScale);
}

void BM_Spotlight(benchmark::State& state)
{
    drawOverlay(state, "ui.main.light");
}
BENCHMARK(BM_Spotlight)->Unit(benchmark::kMillisecond);

void BM_MultiplyGradient(benchmark::State& state)
{
    drawOverlay(state, "ui.main.gradient");
}
BENCHMARK(BM_MultiplyGradient)->Unit(benchmark::kMillisecond);

// The six rulers of RulersBench.xml at scale 2, painted once.
struct RulerBenchTree {
    RulerBenchTree() : tree("RulersBench.xml", kScale)
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
        if (!palette || !tree.renderer || !tree.main) {
            error = "no renderer or palette: " + tree.loadError;
            return;
        }
        palette->defineColor(CString("Back")).setLinear(60, 90, 120);
        palette->defineColor(CString("Ruler")).setLinear(200, 200, 200);
        freeErrorChain(palette->colorsChanged());
        tree.renderer->processors = 1;
        error += tree.frame();
        for (int i = 0; i < 6; ++i)
            if (auto* r = dynamic_cast<CRuler*>(tree.find(("ui.main.row" + std::to_string(i) + ".ruler").c_str())))
                rulers.push_back(r);
        if (rulers.size() != 6)
            error += "rulers missing";
    }
    RenderTree tree;
    std::vector<CRuler*> rulers;
    std::string error;
};

void BM_Rulers(benchmark::State& state)
{
    RulerBenchTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    CSectorMap& map = *t.tree.main->sectorMap;
    int64_t lines = 0;
    for (auto _ : state) {
        for (CRuler* r : t.rulers) {
            freeErrorChain(r->updateRuler());
            r->prepareContent();
            for (RenderTile* tile : map.tiles)
                drawIntoTile(*tile, *r);
        }
        benchmark::DoNotOptimize(map.tiles[0]->blit.pixels);
    }
    for (CRuler* r : t.rulers)
        for (const auto& level : r->rulerDrawMap)
            lines += level.count;
    state.counters["hairlines"] = double(lines);
}
BENCHMARK(BM_Rulers)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the pixman peers

struct Frame {
    Frame()
    {
        bits.assign(size_t(w) * h, 0xFF3C5A78u);
        image = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, bits.data(), w * 4);
    }
    ~Frame() { pixman_image_unref(image); }
    const int32_t w = int32_t(kWidth * kScale), h = int32_t(kHeight * kScale);
    std::vector<uint32_t> bits;
    pixman_image_t* image = nullptr;
};

pixman_color_t pixmanColor(int r, int g, int b, double alpha)
{
    const auto c = [alpha](int v) { return uint16_t(v * 257 * alpha); }; // premultiplied
    return pixman_color_t {c(r), c(g), c(b), uint16_t(alpha * 65535.0)};
}

void BM_PixmanRadialOver(benchmark::State& state)
{
    Frame f;
    // The light's place and radius as the spotlight takes them: 30 % and
    // 20 % of the window, radius 320 units; stops along its bell.
    const double cx = 0.3 * f.w, cy = 0.2 * f.h, radius = 320 * kScale;
    std::vector<pixman_gradient_stop_t> stops;
    for (int i = 0; i <= 8; ++i) {
        const double d = 1.8 * i / 8.0;
        const double a = 0.45 * std::exp(-(1.5 * d) * (1.5 * d));
        stops.push_back(pixman_gradient_stop_t {pixman_double_to_fixed(d / 1.8), pixmanColor(250, 240, 220, a)});
    }
    const pixman_point_fixed_t centre {pixman_double_to_fixed(cx), pixman_double_to_fixed(cy)};
    pixman_image_t* light = pixman_image_create_radial_gradient(
        &centre, &centre, 0, pixman_double_to_fixed(1.8 * radius), stops.data(), int(stops.size()));
    pixman_image_set_repeat(light, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, light, nullptr, f.image, 0, 0, 0, 0, 0, 0, f.w, f.h);
        benchmark::DoNotOptimize(f.bits.data());
    }
    pixman_image_unref(light);
    state.counters["pixels"] = double(f.w) * f.h;
}
BENCHMARK(BM_PixmanRadialOver)->Unit(benchmark::kMillisecond);

void BM_PixmanSolidOver(benchmark::State& state)
{
    Frame f;
    const pixman_color_t half = pixmanColor(0, 0, 0, 0.5);
    pixman_image_t* solid = pixman_image_create_solid_fill(&half);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, f.image, 0, 0, 0, 0, 0, 0, f.w, f.h);
        benchmark::DoNotOptimize(f.bits.data());
    }
    pixman_image_unref(solid);
    state.counters["pixels"] = double(f.w) * f.h;
}
BENCHMARK(BM_PixmanSolidOver)->Unit(benchmark::kMillisecond);

// The rulers' hairlines as the rulers draw them (top rulers: a column of
// the level's length above the ruled view, all ending on one outer line),
// filled as opaque rectangles.
void BM_PixmanHairlines(benchmark::State& state)
{
    RulerBenchTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    Frame f;
    std::vector<pixman_rectangle16_t> rects;
    for (CRuler* r : t.rulers) {
        const int32_t gap = int32_t(std::lround(3 * kScale));
        const int32_t longest = int32_t(std::lround(r->hairlineLengths[3] * kScale));
        for (int32_t level = 0; level < kRulerLevels; ++level)
            for (const RulerPoint& p : r->rulerDrawMap[level]) {
                const int32_t h = int32_t(std::lround(r->hairlineLengths[level] * kScale));
                // Cut to the ruler's area, as its tiles' clip cuts them.
                const ViewRect& a = r->lastAreaRect;
                const int32_t top = std::max(p.y - gap - longest + 1, int32_t(a.y));
                const int32_t bottom = std::min(p.y - gap - longest + h, int32_t(a.y + a.height) - 1);
                if (bottom >= top)
                    rects.push_back(pixman_rectangle16_t {int16_t(p.x), int16_t(top), 1, uint16_t(bottom - top + 1)});
            }
    }
    const pixman_color_t grey = pixmanColor(200, 200, 200, 1.0);
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, f.image, &grey, int(rects.size()), rects.data());
        benchmark::DoNotOptimize(f.bits.data());
    }
    state.counters["hairlines"] = double(rects.size());
}
BENCHMARK(BM_PixmanHairlines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
