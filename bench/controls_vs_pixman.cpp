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
//
// Knobs: 50 classic knobs of the product's look in a window of 1200 x 600
// at scale s (KnobsBench.xml). BM_KnobsFullRepaint/s is a whole repaint of
// the window (preparation, every tile, the blit; goal: within 16.7 ms);
// BM_PixmanKnobLayers/s replays the same layer composites through pixman
// (each prepared layer, drawn once beforehand into a premultiplied sprite,
// composited OVER at its place after a fill of the window; goal: the
// repaint at most 2x this); BM_KnobDragFrame/s is one frame of a drag of
// one knob, driven as the window renderer benchmark drives its frames (the
// render tick, then the back end's paint; goal: at most 1/8 of the full
// repaint).
// On a loaded machine pin the program to one core and use repetitions:
//   taskset -c 3 bench_controls_vs_pixman --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Other/Color.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Controls/Values/Knob.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Window/WindowRenderer.h"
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

// ---------------------------------------------------------------- knobs

struct KnobBench {
    explicit KnobBench(double scale) : tree("KnobsBench.xml", scale)
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
        if (!palette || !tree.renderer || !tree.main) {
            error = "no renderer or palette: " + tree.loadError;
            return;
        }
        palette->defineColor(CString("Back")).setLinear(24, 28, 36);
        palette->defineColor(CString("Knob")).setLinear(90, 92, 96);
        palette->defineColor(CString("KnobIndicator")).setLinear(235, 235, 235);
        palette->defineColor(CString("RulerLabelText")).setLinear(150, 150, 150);
        palette->defineColor(CString("KnobHoverGlow")).setLinear(255, 255, 255);
        palette->defineColor(CString("Custom1")).setLinear(255, 128, 0);
        freeErrorChain(palette->colorsChanged());
        tree.renderer->processors = 1;
        for (int32_t i = 0; i < 50; ++i)
            if (auto* k = dynamic_cast<CKnob*>(tree.find(("ui.main.k" + std::to_string(i)).c_str()))) {
                k->value = (i % 11) / 10.0;
                knobs.push_back(k);
            }
        if (knobs.size() != 50)
            error = "knobs missing";
        error += tree.frame();
        full = platform::PointRect {0, 0, 1200, 600};
        fullRepaint();
    }
    void fullRepaint()
    {
        tree.main->redraw();
        tree.main->redrawTree();
        freeErrorChain(tree.renderer->renderWindow(full));
    }
    // One frame of a drag: the knob's value moves, the tick gathers the
    // change and the back end paints it.
    void dragFrame()
    {
        CKnob* k = knobs[0];
        k->value = k->value >= 1.0 ? 0.0 : k->value + 0.01;
        k->redraw();
        freeErrorChain(tree.renderer->runEvent(CString("render-timer")));
        tree.windows.pump();
    }
    bool usable(benchmark::State& state) const
    {
        if (error.empty())
            return true;
        state.SkipWithError(error.c_str());
        return false;
    }

    RenderTree tree;
    std::vector<CKnob*> knobs;
    platform::PointRect full;
    std::string error;
};

void BM_KnobsFullRepaint(benchmark::State& state)
{
    KnobBench t(double(state.range(0)));
    if (!t.usable(state))
        return;
    for (auto _ : state)
        t.fullRepaint();
    state.counters["knobs"] = double(t.knobs.size());
}
BENCHMARK(BM_KnobsFullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_KnobDragFrame(benchmark::State& state)
{
    KnobBench t(double(state.range(0)));
    if (!t.usable(state))
        return;
    const int64_t before = t.tree.tilesRendered();
    int64_t frames = 0;
    for (auto _ : state) {
        t.dragFrame();
        ++frames;
    }
    state.counters["tiles/frame"] = frames ? double(t.tree.tilesRendered() - before) / double(frames) : 0.0;
}
BENCHMARK(BM_KnobDragFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A prepared layer as a premultiplied sprite: drawn once over black and
// once over white, the difference gives its coverage.
struct Sprite {
    pixman_image_t* image = nullptr;
    std::vector<uint32_t> bits;
    int32_t x = 0, y = 0;
};

Sprite spriteOf(const LayerDrawOp& op, int32_t x, int32_t y)
{
    Sprite s;
    s.x = x + op.offsetX;
    s.y = y + op.offsetY;
    const int32_t w = std::max(op.width, 1), h = std::max(op.height, 1);
    CLinearBitmap over[2];
    for (int32_t k = 0; k < 2; ++k) {
        freeErrorChain(over[k].setSize(w, h, false));
        for (int32_t py = 0; py < h; ++py)
            for (int32_t px = 0; px < w; ++px) {
                uint8_t* p = over[k].pixelAt(px, py);
                p[0] = p[1] = p[2] = uint8_t(k ? 255 : 0);
                p[3] = 255;
            }
        over[k].drawLayer(op, -op.offsetX, -op.offsetY, IntRect {0, 0, w, h});
    }
    s.bits.resize(size_t(w) * h);
    for (int32_t py = 0; py < h; ++py)
        for (int32_t px = 0; px < w; ++px) {
            const uint8_t* b = over[0].pixelAt(px, py);
            const uint8_t* wh = over[1].pixelAt(px, py);
            const uint32_t a = uint32_t(255 - std::min(255, int(wh[1]) - int(b[1])));
            s.bits[size_t(py) * w + px] = (a << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
        }
    s.image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, s.bits.data(), w * 4);
    return s;
}

void BM_PixmanKnobLayers(benchmark::State& state)
{
    KnobBench t(double(state.range(0)));
    if (!t.usable(state))
        return;
    const double scale = double(state.range(0));
    const int32_t w = int32_t(1200 * scale), h = int32_t(600 * scale);
    std::vector<uint32_t> bits(size_t(w) * h, 0);
    pixman_image_t* frame = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, bits.data(), w * 4);
    std::vector<Sprite> sprites;
    for (CKnob* k : t.knobs)
        for (const KnobDrawEntry& e : k->drawList)
            if (e.layer && e.layer->isReady && e.layer->op.opacity > 0)
                sprites.push_back(spriteOf(e.layer->op, e.x, e.y));
    const pixman_color_t back = pixmanColor(24, 28, 36, 1.0);
    pixman_image_t* fill = pixman_image_create_solid_fill(&back);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, fill, nullptr, frame, 0, 0, 0, 0, 0, 0, w, h);
        for (const Sprite& s : sprites)
            pixman_image_composite32(PIXMAN_OP_OVER, s.image, nullptr, frame, 0, 0, 0, 0, s.x, s.y,
                pixman_image_get_width(s.image), pixman_image_get_height(s.image));
        benchmark::DoNotOptimize(bits.data());
    }
    state.counters["layers"] = double(sprites.size());
    for (Sprite& s : sprites)
        pixman_image_unref(s.image);
    pixman_image_unref(fill);
    pixman_image_unref(frame);
}
BENCHMARK(BM_PixmanKnobLayers)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
