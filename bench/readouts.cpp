// Readouts against pixman, one thread, at scale 2: 64 readouts (an 8 x 8
// grid of 120 x 20 points in a 1200 x 800 window, the product's base font)
// each showing a new value every frame.
//
// BM_ReadOutsNewValues gives every readout's parameter a new value (the
// readout formats it and lays its text out again), runs the readouts'
// pre-draw step and draws the tiles they cover. The peer, BM_PixmanGlyphs,
// composites the same glyph masks at the same places with
// pixman_composite_glyphs (a glyph cache made once, a solid source, OVER);
// BM_PixmanGlyphsNoMask does it glyph by glyph. Goal: the readouts within
// 1.5 times pixman.
//
// BM_FrameNewValues runs the window renderer's whole frame (layout, pre-draw,
// tiles, the blit to the headless window) after new values;
// BM_FrameSameValues redraws the same readouts with their values unchanged
// (the same tiles composed and blitted), BM_FrameIdle is a frame with
// nothing to draw. Goal: the readouts' extra frame cost, new values less the
// same values, at most a tenth of 16.7 ms.
//
// On a loaded machine pin to one core and use repetitions:
//   taskset -c 3 bench_readouts --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Other/Color.h"
#include "UI/Controls/Values/ReadOut.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Params/UIParam.h"
#include "UI/View/ViewArea.h"
#include "UI/Window/WindowSharedData.h"
#include "PixmanGlyphPeer.h"
#include "ViewRenderSupport.h"

namespace {

using namespace dax;
using namespace daxtest;

constexpr int32_t kGrid = 8;
constexpr double kScale = 2.0;

struct Grid {
    Grid() : tree("ReadOutsBench.xml", kScale)
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
        if (!palette || !tree.main || !tree.renderer) {
            error = "no tree: " + tree.loadError;
            return;
        }
        palette->defineColor(CString("Back")).setLinear(24, 28, 36);
        palette->defineColor(CString("Text")).setLinear(230, 230, 210);
        freeErrorChain(palette->colorsChanged());
        for (int32_t i = 0; i < kGrid * kGrid; ++i)
            add(i);
        tree.renderer->processors = 1;
        error += tree.frame();
        for (CReadOut* r : readouts) {
            if (!r->uiParam)
                error += "no parameter ";
            for (const RenderTile* tile : tree.main->sectorMap->tiles)
                if (overlaps(*tile, *r))
                    pairs.push_back({const_cast<RenderTile*>(tile), r});
        }
    }

    void add(int32_t i)
    {
        // Names and borders are appended to a string that starts with the
        // prefix: g++ 12 reports a false overlap in the copy of `"L" +
        // std::to_string(...)` once it is inlined.
        const std::string border = std::string("L")
                                       .append(std::to_string(20 + (i % kGrid) * 145))
                                       .append(" T")
                                       .append(std::to_string(20 + (i / kGrid) * 90));
        const std::vector<std::pair<const char*, std::string>> attrs = {{"font-name", "shared::font.base"},
            {"is-read-only", "true"}, {"title", ""}, {"selected-paragraph", "-1"}, {"text-source-single-value", "-1"},
            {"dynamic-list-parent-id", "-1"}, {"paragraph-spacing", "0"}, {"text-alignment", "center"},
            {"text-alignment-v", "center"}, {"value-list-manual-tag", "ui:value-list-manual"},
            {"text-color", "Text"}, {"placement", "overlay"}, {"outer-border", border}, {"width", "120"},
            {"height", "20"}, {"element", "0"}, {"shared-attribute", "ui.value"}, {"ui-param-tag", "ui:ui-param"}};
        CAttrMap map;
        for (const auto& [key, value] : attrs)
            paramValueSetText(attrMapFindOrInsertCStr(map, key), value.c_str());
        CObject* made = nullptr;
        error += takeText(tree.main->createChild(made, CString("ui:readout"),
            CString(std::string("r").append(std::to_string(i)).c_str()), false, nullptr, &map));
        if (auto* r = dynamic_cast<CReadOut*>(made))
            readouts.push_back(r);
    }

    static bool overlaps(const RenderTile& tile, const CReadOut& r)
    {
        const ViewRect& a = r.area->areaRect;
        const IntRect& t = tile.area;
        return a.x < t.x + t.width && t.x < a.x + a.width && a.y < t.y + t.height && t.y < a.y + a.height;
    }

    // Every readout's parameter gets a new value text.
    void newValues()
    {
        ++frame;
        char text[32];
        for (size_t k = 0; k < readouts.size(); ++k) {
            std::snprintf(text, sizeof text, "%.2f dB", double((frame * 37 + int64_t(k) * 11) % 2000) * 0.01 - 10.0);
            freeErrorChain(readouts[k]->uiParam->setAttribute(CString("shared-attribute-value"), CString(text), true));
        }
    }

    // The readouts' pre-draw step and the tiles they cover.
    void draw()
    {
        for (CReadOut* r : readouts)
            r->prepareForFrame();
        tree.shared->prepareImages(0);
        for (auto& [tile, r] : pairs)
            drawIntoTile(*tile, *r);
    }

    RenderTree tree;
    std::vector<CReadOut*> readouts;
    std::vector<std::pair<RenderTile*, CReadOut*>> pairs;
    int64_t frame = 0;
    std::string error;
};

// Whether the tree was made; the benchmark is skipped with the error if not.
bool ready(const std::string& error, benchmark::State& state)
{
    if (error.empty())
        return true;
    state.SkipWithError(error.c_str());
    return false;
}

void BM_ReadOutsNewValues(benchmark::State& state)
{
    Grid grid;
    if (!ready(grid.error, state))
        return;
    for (auto _ : state) {
        grid.newValues();
        grid.draw();
    }
    state.counters["readouts"] = double(grid.readouts.size());
}
BENCHMARK(BM_ReadOutsNewValues)->Unit(benchmark::kMicrosecond);


// ---------------------------------------------------------------- the pixman peer

// The readouts' glyphs of one frame of new values as pixman sees them.
struct PixmanGrid {
    PixmanGrid() : peer(int32_t(1200 * kScale), int32_t(800 * kScale))
    {
        if (!grid.error.empty())
            return;
        grid.newValues();
        grid.draw();
        for (CReadOut* r : grid.readouts)
            peer.addGlyphs(*r);
    }
    Grid grid;
    benchsupport::PixmanGlyphPeer peer;
};

void BM_PixmanGlyphs(benchmark::State& state)
{
    PixmanGrid p;
    if (!ready(p.grid.error, state))
        return;
    for (auto _ : state) {
        p.peer.composite();
        benchmark::DoNotOptimize(p.peer.bits.data());
    }
    state.counters["glyphs"] = double(p.peer.glyphs.size());
}
BENCHMARK(BM_PixmanGlyphs)->Unit(benchmark::kMicrosecond);

void BM_PixmanGlyphsNoMask(benchmark::State& state)
{
    PixmanGrid p;
    if (!ready(p.grid.error, state))
        return;
    for (auto _ : state) {
        p.peer.compositeNoMask();
        benchmark::DoNotOptimize(p.peer.bits.data());
    }
    state.counters["glyphs"] = double(p.peer.glyphs.size());
}
BENCHMARK(BM_PixmanGlyphsNoMask)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the whole frame

void BM_FrameNewValues(benchmark::State& state)
{
    Grid grid;
    if (!ready(grid.error, state))
        return;
    for (auto _ : state) {
        grid.newValues();
        benchmark::DoNotOptimize(grid.tree.frame());
    }
}
BENCHMARK(BM_FrameNewValues)->Unit(benchmark::kMicrosecond);

void BM_FrameSameValues(benchmark::State& state)
{
    Grid grid;
    if (!ready(grid.error, state))
        return;
    for (auto _ : state) {
        for (CReadOut* r : grid.readouts)
            r->redraw();
        benchmark::DoNotOptimize(grid.tree.frame());
    }
}
BENCHMARK(BM_FrameSameValues)->Unit(benchmark::kMicrosecond);

void BM_FrameIdle(benchmark::State& state)
{
    Grid grid;
    if (!ready(grid.error, state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.tree.frame());
}
BENCHMARK(BM_FrameIdle)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
