// The views on screen against pixman, one thread: an editor-sized tree
// (1200 x 800 window pixels: 18 rows of 15 views each, pictures repeated
// from a small image set, lines of glyphs of a small font and colour
// swatches, every fourth of them at opacity 0.7, and a spectrum-like curve
// below) is drawn whole, tile by tile, by its window renderer on one thread
// and blitted to the headless window's surface, at scale 1 and 2.
//
// The peer replays the same work through pixman on one window-sized image:
// every swatch a fill, every picture copy and glyph an OVER composite of a
// solid colour through its a8 coverage, the curve one small composite per
// column, and every translucent view a copy of what lies below, its drawing
// into that copy and an OVER composite of the copy back at its opacity. The
// replay works per view, not per tile, and leaves out the blit.
//
// BM_ViewsTilesOnly times the tiles' drawing alone (no preparation pass, no
// blit), the work the replay does. Compare the CPU times of the same scale;
// on a loaded machine use repetitions:
//   bench_views_vs_pixman --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Other/Color.h"
#include "UI/Theme/DynamicPalette.h"
#include "ViewBenchFixture.h"
#include "ViewRenderSupport.h"

namespace {

using namespace dax;
using namespace daxtest;

constexpr int32_t kWidth = 1200, kHeight = 800;

// The benchmark's tree, shown through its window renderer on the headless
// window back end at the backing scale and painted once; frames are drawn
// on the calling thread only.
struct BenchTree {
    explicit BenchTree(double scale) : tree("ViewBench.xml", scale)
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
        if (!palette || !tree.renderer) {
            error = "no renderer or palette: " + tree.loadError;
            return;
        }
        viewbench::defineColors(*palette);
        error += viewbench::addEditorViews(tree.main);
        tree.renderer->processors = 1;
        error += tree.frame();
    }

    void frame()
    {
        tree.main->redraw();
        tree.main->redrawTree();
        freeErrorChain(tree.renderer->renderWindow(platform::PointRect {0, 0, kWidth, kHeight}));
    }

    RenderTree tree;
    std::string error;
};

void BM_Views(benchmark::State& state)
{
    const double scale = double(state.range(0));
    BenchTree t(scale);
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    for (auto _ : state)
        t.frame();
    state.counters["tiles"] = double(t.tree.main->sectorMap->tiles.count);
}
BENCHMARK(BM_Views)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Only the tiles' drawing of a whole frame, the part of BM_Views that the
// pixman replay does too: the views prepared once (their prepared layers stay
// valid, as nothing recycles them here), then every tile drawn view by view
// without the preparation pass and the blit.
void BM_ViewsTilesOnly(benchmark::State& state)
{
    const double scale = double(state.range(0));
    BenchTree t(scale);
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    t.frame();
    CSectorMap& map = *t.tree.main->sectorMap;
    for (auto _ : state) {
        for (RenderTile* tile : map.tiles)
            for (auto* layer = tile->layers.first(); layer; layer = tile->layers.next(layer))
                for (CTiledView* view : layer->value)
                    drawIntoTile(*tile, *view);
        benchmark::DoNotOptimize(map.tiles[0]->blit.pixels);
    }
}
BENCHMARK(BM_ViewsTilesOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the pixman replay

struct Mask {
    pixman_image_t* image = nullptr;
    std::vector<uint32_t> bits;
    int32_t width = 0, height = 0;
};

// An a8 mask of a layer's coverage at the display size (the layer's raw
// bytes sampled), made once.
Mask makeMask(const CImageLayer& layer, double scale)
{
    Mask m;
    m.width = std::max(1, int32_t(layer.width * layer.invScale * scale));
    m.height = std::max(1, int32_t(layer.height * layer.invScale * scale));
    const int32_t stride = (m.width + 3) / 4 * 4;
    m.bits.assign(size_t(stride / 4) * m.height, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(m.bits.data());
    const uint8_t* raw = layer.pixelBytes();
    for (int32_t y = 0; y < m.height; ++y)
        for (int32_t x = 0; x < m.width; ++x) {
            const int32_t sx = std::min(layer.width - 1, int32_t(x / (layer.invScale * scale)));
            const int32_t sy = std::min(layer.height - 1, int32_t(y / (layer.invScale * scale)));
            bytes[y * stride + x] = raw[sy * layer.width + sx];
        }
    m.image = pixman_image_create_bits(PIXMAN_a8, m.width, m.height, m.bits.data(), stride);
    return m;
}

pixman_color_t pixmanColor(int r, int g, int b, double alpha = 1.0)
{
    const auto c = [](int v) { return uint16_t(v * 257); };
    return pixman_color_t {c(r), c(g), c(b), uint16_t(alpha * 65535.0)};
}

struct Replay {
    explicit Replay(double scale) : tree(scale)
    {
        const int32_t w = int32_t(kWidth * scale), h = int32_t(kHeight * scale);
        frameBits.assign(size_t(w) * h, 0);
        scratchBits.assign(size_t(w) * h, 0);
        frame = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, frameBits.data(), w * 4);
        scratch = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, scratchBits.data(), w * 4);
        ink = pixman_image_create_solid_fill(&inkColor);
        accent = pixman_image_create_solid_fill(&accentColor);
        curve = pixman_image_create_solid_fill(&curveColor);
        for (int32_t i = 0; i < 7; ++i)
            pictureMasks.push_back(makeMask(*testImageSet().imageAt(i)->layer(0), scale));
        glyphMasks.push_back(makeMask(*testFont().imageAt('A')->layer(0), scale));
        glyphMasks.push_back(makeMask(*testFont().imageAt('B')->layer(0), scale));
        glyphMasks.push_back(makeMask(*testFont().imageAt('C')->layer(0), scale));
        this->scale = scale;
    }
    ~Replay()
    {
        for (Mask& m : pictureMasks)
            pixman_image_unref(m.image);
        for (Mask& m : glyphMasks)
            pixman_image_unref(m.image);
        pixman_image_unref(ink);
        pixman_image_unref(accent);
        pixman_image_unref(curve);
        pixman_image_unref(frame);
        pixman_image_unref(scratch);
    }

    void drawView(CView* view, pixman_image_t* target)
    {
        const IntRect r = view->updateRegions[1]->clippedRect;
        if (r.isEmpty())
            return;
        if (auto* picture = dynamic_cast<CPictureView*>(view)) {
            const Mask& m = pictureMasks[size_t(picture->getAttrInt("image")) % pictureMasks.size()];
            for (int32_t x = r.x; x < r.x + r.width; x += m.width) {
                const int32_t w = std::min(m.width, r.x + r.width - x);
                pixman_image_composite32(PIXMAN_OP_OVER, accent, m.image, target, 0, 0, 0, 0, x,
                    r.y + (r.height - m.height) / 2, w, std::min(m.height, r.height));
            }
        } else if (dynamic_cast<CGlyphView*>(view)) {
            const int32_t advance = int32_t(6 * scale);
            for (int32_t i = 0, x = r.x; i < 11 && x < r.x + r.width; ++i, x += advance) {
                const Mask& m = glyphMasks[size_t(i % 3)];
                pixman_image_composite32(PIXMAN_OP_OVER, ink, m.image, target, 0, 0, 0, 0, x,
                    r.y + int32_t(13 * scale), std::min(m.width, r.x + r.width - x), m.height);
            }
        } else if (dynamic_cast<CCurveView*>(view)) {
            int32_t previous = r.y + r.height / 2;
            for (int32_t x = r.x; x < r.x + r.width; ++x) {
                const double t = double(x - r.x) / r.width;
                const int32_t y = r.y + int32_t(r.height * (0.5 - 0.4 * std::sin(t * 6.283185307179586)));
                const int32_t top = std::min(y, previous), bottom = std::max(y, previous);
                pixman_image_composite32(
                    PIXMAN_OP_OVER, curve, nullptr, target, 0, 0, 0, 0, x, top, 1, bottom - top + 1);
                previous = y;
            }
        } else {
            const pixman_box32_t box {r.x, r.y, r.x + r.width, r.y + r.height};
            const pixman_color_t color = pixmanColor(220, 40, 60);
            pixman_image_fill_boxes(PIXMAN_OP_SRC, target, &color, 1, &box);
        }
    }

    void replayTree(CObject* object)
    {
        if (auto* view = dynamic_cast<CView*>(object)) {
            const IntRect r = view->updateRegions[1]->clippedRect;
            if (view->effectiveOpacity < 0.99 && !r.isEmpty()) {
                pixman_image_composite32(
                    PIXMAN_OP_SRC, frame, nullptr, scratch, r.x, r.y, 0, 0, r.x, r.y, r.width, r.height);
                drawView(view, scratch);
                const pixman_color_t a = pixmanColor(0, 0, 0, view->effectiveOpacity);
                pixman_image_t* alpha = pixman_image_create_solid_fill(&a);
                pixman_image_composite32(
                    PIXMAN_OP_OVER, scratch, alpha, frame, r.x, r.y, 0, 0, r.x, r.y, r.width, r.height);
                pixman_image_unref(alpha);
            } else {
                drawView(view, frame);
            }
        }
        for (CObject* child : object->children)
            replayTree(child);
    }

    BenchTree tree;
    double scale = 1.0;
    std::vector<uint32_t> frameBits, scratchBits;
    pixman_image_t* frame = nullptr;
    pixman_image_t* scratch = nullptr;
    pixman_color_t inkColor = pixmanColor(230, 230, 210);
    pixman_color_t accentColor = pixmanColor(250, 160, 40);
    pixman_color_t curveColor = pixmanColor(90, 220, 140);
    pixman_image_t* ink = nullptr;
    pixman_image_t* accent = nullptr;
    pixman_image_t* curve = nullptr;
    std::vector<Mask> pictureMasks, glyphMasks;
};

void BM_PixmanReplay(benchmark::State& state)
{
    Replay r(double(state.range(0)));
    if (!r.tree.error.empty()) {
        state.SkipWithError(r.tree.error.c_str());
        return;
    }
    for (auto _ : state) {
        r.replayTree(r.tree.tree.main);
        benchmark::DoNotOptimize(r.frameBits.data());
    }
}
BENCHMARK(BM_PixmanReplay)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
