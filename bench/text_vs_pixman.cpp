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
#include "UI/DynamicPalette.h"
#include "UI/TextView.h"
#include "UI/ValueList.h"
#include "UI/WindowSharedData.h"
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

// The page's glyphs as pixman sees them: an a8 mask per scaled glyph layer
// (its coverage, drawn once), in a glyph cache, and every run's place.
struct PixmanPage {
    explicit PixmanPage(double scale) : page(scale)
    {
        if (!page.error.empty())
            return;
        const int32_t w = int32_t(kWidth * scale), h = int32_t(kHeight * scale);
        bits.assign(size_t(w) * h, 0xff181c24);
        dest = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, bits.data(), w * 4);
        const pixman_color_t ink {230 * 257, 230 * 257, 210 * 257, 0xffff};
        source = pixman_image_create_solid_fill(&ink);
        cache = pixman_glyph_cache_create();
        CColor white;
        white.setLinear(255, 255, 255);
        pixman_glyph_cache_freeze(cache);
        for (int32_t i = 0; i < page.view->drawItemCount; ++i)
            for (const TextRunDrawRecord& run : page.view->drawItems[i]->runs) {
                const PreparedLayer* prepared = run.layers[0];
                if (!prepared || !prepared->op.layer)
                    continue;
                const LayerDrawOp& op = prepared->op;
                const void* glyph = pixman_glyph_cache_lookup(cache, this, const_cast<CImageLayer*>(op.layer));
                if (!glyph)
                    glyph = insertMask(*op.layer, op, white);
                glyphs.push_back(pixman_glyph_t {run.px, run.py, glyph});
            }
        pixman_glyph_cache_thaw(cache);
        width = w;
        height = h;
    }
    ~PixmanPage()
    {
        if (cache)
            pixman_glyph_cache_destroy(cache);
        if (source)
            pixman_image_unref(source);
        if (dest)
            pixman_image_unref(dest);
    }

    const void* insertMask(const CImageLayer& layer, const LayerDrawOp& op, const CColor& white)
    {
        CLinearBitmap bitmap;
        freeErrorChain(bitmap.setSize(std::max(op.width, 1), std::max(op.height, 1), true));
        LayerDrawOp opaque;
        setupLayerDrawOp(opaque, layer, white, true, 1.0);
        bitmap.drawLayer(opaque, -op.offsetX, -op.offsetY, IntRect {0, 0, bitmap.width, bitmap.height});
        const int32_t stride = (bitmap.width + 3) / 4 * 4;
        std::vector<uint32_t>& mask = masks.emplace_back(size_t(stride / 4) * bitmap.height, 0u);
        auto* bytes = reinterpret_cast<uint8_t*>(mask.data());
        for (int32_t y = 0; y < bitmap.height; ++y)
            for (int32_t x = 0; x < bitmap.width; ++x)
                bytes[y * stride + x] = bitmap.pixelAt(x, y)[0];
        pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8, bitmap.width, bitmap.height, mask.data(), stride);
        const void* glyph =
            pixman_glyph_cache_insert(cache, this, const_cast<CImageLayer*>(&layer), -op.offsetX, -op.offsetY, image);
        pixman_image_unref(image);
        return glyph;
    }

    Page page;
    std::vector<uint32_t> bits;
    std::vector<std::vector<uint32_t>> masks;
    pixman_image_t* dest = nullptr;
    pixman_image_t* source = nullptr;
    pixman_glyph_cache_t* cache = nullptr;
    std::vector<pixman_glyph_t> glyphs;
    int32_t width = 0, height = 0;
};

void BM_PixmanGlyphs(benchmark::State& state)
{
    PixmanPage p(double(state.range(0)));
    if (!p.page.error.empty()) {
        state.SkipWithError(p.page.error.c_str());
        return;
    }
    for (auto _ : state) {
        pixman_composite_glyphs(PIXMAN_OP_OVER, p.source, p.dest, PIXMAN_a8, 0, 0, 0, 0, 0, 0, p.width, p.height,
            p.cache, int(p.glyphs.size()), p.glyphs.data());
        benchmark::DoNotOptimize(p.bits.data());
    }
    state.counters["glyphs"] = double(p.glyphs.size());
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
        pixman_composite_glyphs_no_mask(
            PIXMAN_OP_OVER, p.source, p.dest, 0, 0, 0, 0, p.cache, int(p.glyphs.size()), p.glyphs.data());
        benchmark::DoNotOptimize(p.bits.data());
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
