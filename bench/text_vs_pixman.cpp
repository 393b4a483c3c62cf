// Text on screen against pixman, one thread: a page of about 4,000 glyphs
// (40 wrapped, justified paragraphs in the product's base font, 600 pixels
// wide) in one text view, at scale 1 and 2.
//
// BM_TextPreDrawAndTiles times the text view's pre-draw step (its visible
// lines turned into prepared glyph layers) and the drawing of every tile of
// the page. The peer, BM_PixmanGlyphs, composites the same glyph masks at
// the same places with pixman_composite_glyphs (a glyph cache made once, a
// solid source, OVER); BM_PixmanGlyphsNoMask does it glyph by glyph.
// Goal: the text within 1.5 times pixman at the same scale.
//
// BM_TextLayout lays the whole page out again (every paragraph parsed and
// wrapped, the lines stacked); BM_TextRelayoutTyped lays it out after one
// character was typed into its middle paragraph. Goal: the re-layout at most
// a twentieth of the full layout.
//
// Compare CPU times of the same scale; on a loaded machine pin to one core
// and use repetitions:
//   taskset -c 3 bench_text_vs_pixman --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <map>
#include <string>
#include <vector>

#include "Other/Color.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Text/TextView.h"
#include "UI/Lists/ValueList.h"
#include "UI/Window/WindowSharedData.h"
#include "PixmanGlyphPeer.h"
#include "ViewRenderSupport.h"

namespace {

using namespace dax;
using namespace daxtest;

constexpr int32_t kParagraphs = 40;
constexpr int32_t kWidth = 600, kHeight = 1400;

// Paragraph p: about 100 characters of words of 2 to 9 letters.
std::string paragraphText(int32_t p)
{
    static const char* const words[] = {"the", "spectral", "band", "of", "harmonics", "raised", "to", "power",
        "drawn", "curve", "over", "frequency", "with", "tube", "drive", "and", "mix"};
    std::string out;
    for (int32_t k = 0; out.size() < 100; ++k) {
        if (!out.empty())
            out += ' ';
        out += words[(p * 7 + k * 3) % 17];
    }
    return out;
}

// The page in its window, painted once; frames are drawn on this thread.
struct Page {
    explicit Page(double scale) : tree("TextBench.xml", scale)
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
        auto* list = dynamic_cast<CValueList*>(tree.find("ui.page"));
        view = dynamic_cast<CTextView*>(tree.find("ui.main.page"));
        if (!palette || !list || !view || !tree.renderer) {
            error = "no page: " + tree.loadError;
            return;
        }
        for (const char* name : {"Back", "Panel", "PanelText", "Disabled", "DisabledText"})
            palette->defineColor(CString(name)).setLinear(230, 230, 210);
        palette->defineColor(CString("Back")).setLinear(24, 28, 36);
        freeErrorChain(palette->colorsChanged());
        CStringList texts;
        for (int32_t p = 0; p < kParagraphs; ++p)
            strListAddCStr(texts, paragraphText(p).c_str());
        error += takeText(list->setValues(texts));
        tree.renderer->processors = 1;
        error += tree.frame();
        for (int32_t i = 0; i < view->drawItemCount; ++i)
            glyphs += view->drawItems[i]->runs.count;
    }

    // The pre-draw step and every tile of the page.
    void drawFrame()
    {
        view->prepareForFrame();
        tree.shared->prepareImages(0);
        CSectorMap& map = *tree.main->sectorMap;
        for (RenderTile* tile : map.tiles)
            drawIntoTile(*tile, *view);
    }

    RenderTree tree;
    CTextView* view = nullptr;
    int64_t glyphs = 0;
    std::string error;
};

void BM_TextPreDrawAndTiles(benchmark::State& state)
{
    Page page(double(state.range(0)));
    if (!page.error.empty()) {
        state.SkipWithError(page.error.c_str());
        return;
    }
    for (auto _ : state)
        page.drawFrame();
    state.counters["glyphs"] = double(page.glyphs);
}
BENCHMARK(BM_TextPreDrawAndTiles)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the pixman peer

// The page's glyphs as pixman sees them.
struct PixmanPage {
    explicit PixmanPage(double scale) : page(scale), peer(int32_t(kWidth * scale), int32_t(kHeight * scale))
    {
        if (page.error.empty())
            peer.addGlyphs(*page.view);
    }
    Page page;
    benchsupport::PixmanGlyphPeer peer;
};

void BM_PixmanGlyphs(benchmark::State& state)
{
    PixmanPage p(double(state.range(0)));
    if (!p.page.error.empty()) {
        state.SkipWithError(p.page.error.c_str());
        return;
    }
    for (auto _ : state) {
        p.peer.composite();
        benchmark::DoNotOptimize(p.peer.bits.data());
    }
    state.counters["glyphs"] = double(p.peer.glyphs.size());
}
BENCHMARK(BM_PixmanGlyphs)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PixmanGlyphsNoMask(benchmark::State& state)
{
    PixmanPage p(double(state.range(0)));
    if (!p.page.error.empty()) {
        state.SkipWithError(p.page.error.c_str());
        return;
    }
    for (auto _ : state) {
        p.peer.compositeNoMask();
        benchmark::DoNotOptimize(p.peer.bits.data());
    }
}
BENCHMARK(BM_PixmanGlyphsNoMask)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- layout

void BM_TextLayout(benchmark::State& state)
{
    Page page(double(state.range(0)));
    if (!page.error.empty()) {
        state.SkipWithError(page.error.c_str());
        return;
    }
    CTextWrapper& w = *page.view->wrapper;
    for (auto _ : state) {
        w.invalidate();
        w.updateLayout();
    }
    state.counters["lines"] = double(w.lineMap.count);
}
BENCHMARK(BM_TextLayout)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_TextRelayoutTyped(benchmark::State& state)
{
    Page page(double(state.range(0)));
    if (!page.error.empty()) {
        state.SkipWithError(page.error.c_str());
        return;
    }
    CTextWrapper& w = *page.view->wrapper;
    const int32_t middle = kParagraphs / 2;
    const CString before = w.paragraphAt(middle).text;
    const CString after = before + "x";
    bool typed = false;
    for (auto _ : state) {
        // One character in, or out again: one paragraph to lay out.
        typed = !typed;
        w.updateParagraphText(middle, typed ? after : before);
        w.updateLayout();
    }
}
BENCHMARK(BM_TextRelayoutTyped)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
