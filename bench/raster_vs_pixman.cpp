// The raster core against pixman and cairo, one thread:
//   fill_translucent  a 240 x 144 tile, solid colour at opacity 0.5 (OVER)
//   fill_opaque       the same tile, opaque (SRC)
//   copy              a 240 x 144 tile out of a larger bitmap (SRC)
//   glyphs            a line of 60 one-byte glyph layers (a8 mask, OVER)
//   layer_rgba        a 256 x 256 four-byte layer with alpha (OVER)
//   spectrum          a 1000-column curve: area fill plus a 1.5-pixel stroke,
//                     against cairo filling and stroking the same path
// Ours runs with the AVX2 body (and, for comparison, the SSE2 one). pixman
// works in its own fastest pixel formats (x8r8g8b8 and a8r8g8b8: the byte
// order makes no difference to the work, and its fast paths are written for
// those). After the runs a table gives ns per operation and the ratio
// ours (AVX2) / peer.
//
// Use repetitions on a loaded machine: the table takes the median.
//   bench_raster_vs_pixman --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Other/Brush.h"
#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "Other/LinearBitmap.h"
#include "Other/RasterKernels.h"

namespace {

using namespace dax;

// Times this program's raster code and a pixman or cairo counterpart on matching input, then
// prints both side by side. Each of our cases has one body that takes a kernel set and runs inside
// withSet; thin wrappers register it for AVX2 and SSE2. Buffers, layers and images are built
// before the timed loop, and the destination is not refilled between iterations, so translucent
// draws keep landing on their own result. Function names link the parts: the reporter stores times
// under them and main rebuilds them from a case name and a suffix.
constexpr int32_t kTileW = 240, kTileH = 144;

// Runs the body with a kernel set forced; skips when the processor lacks it.
template <typename Body> void withSet(benchmark::State& state, int32_t setId, Body body)
{
    // A refused set ends the benchmark before the body runs. The reporter then stores nothing for
    // it, and the table shows 0.
    if (!rasterForceKernelSet(setId)) {
        state.SkipWithError("kernel set not supported");
        return;
    }
    body();
    // The forced set would otherwise stay in effect for the benchmarks that follow, so it is
    // lifted once the body is done.
    rasterForceKernelSet(-1);
}

// Repeatable, uneven content for the destinations. The 7 * i part alone repeats every 256 bytes; i
// >> 9 shifts it by one every 512 bytes, so byte 0 is 0, byte 1 is 7 and byte 512 is 1.
void fillPattern(uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(i * 7 + (i >> 9));
}

// ------------------------------------------------------------------ fills

void oursFill(benchmark::State& state, int32_t setId, double opacity)
{
    withSet(state, setId, [&] {
        CLinearBitmap b;
        b.setSize(kTileW, kTileH, false);
        fillPattern(b.pixels, size_t(b.stride) * b.height);
        CColor c;
        c.setLinear(200, 120, 40);
        for (auto _ : state) {
            // Opacity is the only difference between our two fill cases: 0.5 blends with what is
            // there, 1.0 covers it.
            b.fillRectIndexed(b.bounds(), c, 255, opacity);
            benchmark::DoNotOptimize(b.pixels);
            // Makes the compiler treat the pixels as read after each pass, so no pass can be
            // dropped as overwritten by the next.
            benchmark::ClobberMemory();
        }
    });
}

void pixmanFill(benchmark::State& state, pixman_op_t op, uint16_t alpha)
{
    std::vector<uint32_t> bits(size_t(kTileW) * kTileH);
    fillPattern(reinterpret_cast<uint8_t*>(bits.data()), bits.size() * 4);
    // The image borrows the vector's memory and does not free it, so bits has to outlive dst. The
    // last argument is the row length in bytes, 240 * 4 = 960.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kTileW, kTileH, bits.data(), kTileW * 4);
    // Premultiplied, as pixman takes colours.
    const double a = alpha / 65535.0;
    // 257 widens 8 bits to 16, since 255 * 257 = 65535. At alpha 32768 the red value is 200 * 257
    // * 0.500008, stored as 25700.
    const pixman_color_t colour = {uint16_t(200 * 257 * a), uint16_t(120 * 257 * a), uint16_t(40 * 257 * a), alpha};
    const pixman_rectangle16_t rect = {0, 0, kTileW, kTileH};
    for (auto _ : state) {
        pixman_image_fill_rectangles(op, dst, &colour, 1, &rect);
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
}

void fill_translucent_ours_avx2(benchmark::State& s)
{
    oursFill(s, kRasterSetAvx2, 0.5);
}
void fill_translucent_ours_sse2(benchmark::State& s)
{
    oursFill(s, kRasterSetSse2, 0.5);
}
void fill_translucent_peer(benchmark::State& s)
{
    // 32768 of 65535 is the 16-bit step next to the 0.5 used on our side.
    pixmanFill(s, PIXMAN_OP_OVER, 32768);
}
void fill_opaque_ours_avx2(benchmark::State& s)
{
    oursFill(s, kRasterSetAvx2, 1.0);
}
void fill_opaque_ours_sse2(benchmark::State& s)
{
    oursFill(s, kRasterSetSse2, 1.0);
}
void fill_opaque_peer(benchmark::State& s)
{
    pixmanFill(s, PIXMAN_OP_SRC, 65535);
}

// ------------------------------------------------------------------ copy

void oursCopy(benchmark::State& state, int32_t setId)
{
    withSet(state, setId, [&] {
        CLinearBitmap src, dst;
        src.setSize(1000, 400, false);
        dst.setSize(kTileW, kTileH, false);
        fillPattern(src.pixels, size_t(src.stride) * src.height);
        for (auto _ : state) {
            // The rectangle lies in the source, and the offset brings its corner to the origin:
            // 300 - 300 = 0 and 100 - 100 = 0. The peer reads from the same 300, 100.
            dst.copyRectFrom(src, IntOffset {-300, -100}, IntRect {300, 100, kTileW, kTileH});
            benchmark::DoNotOptimize(dst.pixels);
            benchmark::ClobberMemory();
        }
    });
}

void copy_ours_avx2(benchmark::State& s)
{
    oursCopy(s, kRasterSetAvx2);
}
void copy_ours_sse2(benchmark::State& s)
{
    oursCopy(s, kRasterSetSse2);
}
void copy_peer(benchmark::State& state)
{
    std::vector<uint32_t> srcBits(size_t(1000) * 400), dstBits(size_t(kTileW) * kTileH);
    fillPattern(reinterpret_cast<uint8_t*>(srcBits.data()), srcBits.size() * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1000, 400, srcBits.data(), 4000);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kTileW, kTileH, dstBits.data(), kTileW * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 300, 100, 0, 0, 0, 0, kTileW, kTileH);
        benchmark::DoNotOptimize(dstBits.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// ------------------------------------------------------------------ glyphs

constexpr int32_t kGlyphW = 9, kGlyphH = 13, kGlyphs = 60, kGlyphKinds = 16;

// Coverage of glyph-like shapes: rings, bars and strokes with soft edges.
std::vector<uint8_t> glyphCoverage(int32_t kind)
{
    std::vector<uint8_t> c(size_t(kGlyphW) * kGlyphH, 0);
    for (int32_t y = 0; y < kGlyphH; ++y) {
        for (int32_t x = 0; x < kGlyphW; ++x) {
            // Measured from pixel centres to the middle of the 9 x 13 cell. kind % 3 moves the
            // shape's centre down by up to two rows, from row 6 to row 8.
            const double cx = x + 0.5 - kGlyphW / 2.0, cy = y + 0.5 - kGlyphH / 2.0 - (kind % 3);
            const double r = std::sqrt(cx * cx + cy * cy);
            // A ring of radius 2.5 or 3.5 that fades to nothing 1.2 pixels either side of its
            // line. For kind 0, r = 3.1 gives 1 - 0.6 / 1.2 = 0.5, stored as 127.
            double v = 1.0 - std::fabs(r - (2.5 + kind % 2)) / 1.2;
            // Bit 4 of the kind adds a vertical bar and bit 8 a horizontal one; kinds 12 to 15
            // have both. Taking the maximum keeps crossings from exceeding full coverage.
            if (kind & 4)
                v = std::max(v, 1.0 - std::fabs(cx - (kind % 5) + 2) / 1.0);
            if (kind & 8)
                v = std::max(v, 1.0 - std::fabs(cy + 4 - (kind % 3)) / 0.9);
            c[size_t(y) * kGlyphW + x] = uint8_t(v <= 0 ? 0 : v >= 1 ? 255 : int(v * 255));
        }
    }
    return c;
}

void glyphs_ours(benchmark::State& state, int32_t setId)
{
    withSet(state, setId, [&] {
        std::vector<CImageLayer> layers(kGlyphKinds);
        CColor white;
        white.setLinear(235, 235, 235);
        std::vector<LayerDrawOp> records(kGlyphKinds);
        // Each kind is encoded and given its draw record once, ahead of the timing, so the loop
        // measures drawing alone.
        for (int32_t k = 0; k < kGlyphKinds; ++k) {
            const std::vector<uint8_t> c = glyphCoverage(k);
            layers[size_t(k)].setup(0, kGlyphW, kGlyphH, 0, 0, 1.0, 0, 0, 0, 0, 1, 0, c.data(), 8);
            layers[size_t(k)].encodeAlphaRuns(c.data(), 8);
            setupLayerDrawOp(records[size_t(k)], layers[size_t(k)], white, true, 1.0);
        }
        CLinearBitmap line;
        // 60 * 9 + 8 = 548 pixels leaves a margin of 4 at each end. The last glyph covers columns
        // 535 to 543 and all sit in rows 3 to 15 of 20, so nothing is clipped.
        line.setSize(kGlyphs * kGlyphW + 8, 20, false);
        fillPattern(line.pixels, size_t(line.stride) * line.height);
        const IntRect clip = line.bounds();
        for (auto _ : state) {
            // Stepping by 7 modulo 16 visits all 16 kinds before repeating (0, 7, 14, 5, ...), so
            // neighbours always differ. The peer uses the same sequence and positions.
            for (int32_t g = 0; g < kGlyphs; ++g)
                line.drawLayer(records[size_t((g * 7) % kGlyphKinds)], 4 + g * kGlyphW, 3, clip);
            benchmark::DoNotOptimize(line.pixels);
            benchmark::ClobberMemory();
        }
    });
}

void glyphs_ours_avx2(benchmark::State& s)
{
    glyphs_ours(s, kRasterSetAvx2);
}
void glyphs_ours_sse2(benchmark::State& s)
{
    glyphs_ours(s, kRasterSetSse2);
}
void glyphs_peer(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> masks;
    std::vector<pixman_image_t*> maskImages;
    for (int32_t k = 0; k < kGlyphKinds; ++k) {
        // a8 rows are padded to 4 bytes.
        const std::vector<uint8_t> c = glyphCoverage(k);
        std::vector<uint8_t> padded(size_t(12) * kGlyphH, 0);
        for (int32_t y = 0; y < kGlyphH; ++y)
            std::memcpy(&padded[size_t(y) * 12], &c[size_t(y) * kGlyphW], kGlyphW);
        // The image made next points into this vector's heap buffer. When masks grows, the inner
        // vectors are moved and keep their buffers, so earlier images stay valid; copying them
        // instead would break that.
        masks.push_back(std::move(padded));
        maskImages.push_back(pixman_image_create_bits(
            PIXMAN_a8, kGlyphW, kGlyphH, reinterpret_cast<uint32_t*>(masks.back().data()), 12));
    }
    // Full alpha, so the premultiplied colour equals the plain one: 235 * 257 = 60395.
    const pixman_color_t white = {235 * 257, 235 * 257, 235 * 257, 65535};
    pixman_image_t* solid = pixman_image_create_solid_fill(&white);
    const int32_t w = kGlyphs * kGlyphW + 8;
    std::vector<uint32_t> bits(size_t(w) * 20);
    fillPattern(reinterpret_cast<uint8_t*>(bits.data()), bits.size() * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, 20, bits.data(), w * 4);
    for (auto _ : state) {
        for (int32_t g = 0; g < kGlyphs; ++g) {
            pixman_image_composite32(PIXMAN_OP_OVER, solid, maskImages[size_t((g * 7) % kGlyphKinds)], dst, 0, 0, 0, 0,
                4 + g * kGlyphW, 3, kGlyphW, kGlyphH);
        }
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* m : maskImages)
        pixman_image_unref(m);
    pixman_image_unref(solid);
    pixman_image_unref(dst);
}

// ------------------------------------------------------------------ RGBA layer

constexpr int32_t kLayerSide = 256;

// A picture with opaque, transparent and soft regions: a disc with a soft
// rim over nothing, with colours that change across it.
std::vector<uint8_t> rgbaPicture()
{
    std::vector<uint8_t> p(size_t(kLayerSide) * kLayerSide * 4);
    for (int32_t y = 0; y < kLayerSide; ++y) {
        for (int32_t x = 0; x < kLayerSide; ++x) {
            uint8_t* px = &p[(size_t(y) * kLayerSide + x) * 4];
            // 127.5 lies between the two middle pixels of 256, which makes the disc symmetrical.
            const double dx = x - 127.5, dy = y - 127.5, r = std::sqrt(dx * dx + dy * dy);
            // Opaque inside radius 100, empty beyond 124 and linear between: r = 112 gives 12 / 24
            // = 0.5, alpha 127. The corners are fully transparent.
            const double a = r < 100 ? 1.0 : r > 124 ? 0.0 : (124 - r) / 24;
            // Colours stay unmultiplied, even where alpha is 0; the peer multiplies its own copy.
            // The largest value is 255, so no byte wraps.
            px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = uint8_t((x + y) / 2), px[3] = uint8_t(a * 255);
        }
    }
    return p;
}

void layer_ours(benchmark::State& state, int32_t setId)
{
    withSet(state, setId, [&] {
        const std::vector<uint8_t> pic = rgbaPicture();
        CImageLayer layer;
        layer.setup(0, kLayerSide, kLayerSide, 0, 0, 1.0, 0, 0, 0, 0, 4, 0, pic.data(), 32);
        layer.encodeAlphaRuns(pic.data(), 32);
        CColor table;
        table.setLinear(255, 255, 255);
        LayerDrawOp record;
        setupLayerDrawOp(record, layer, table, true, 1.0);
        CLinearBitmap b;
        b.setSize(kLayerSide, kLayerSide, false);
        fillPattern(b.pixels, size_t(b.stride) * b.height);
        for (auto _ : state) {
            b.drawLayer(record, 0, 0, b.bounds());
            benchmark::DoNotOptimize(b.pixels);
            benchmark::ClobberMemory();
        }
    });
}

void layer_rgba_ours_avx2(benchmark::State& s)
{
    layer_ours(s, kRasterSetAvx2);
}
void layer_rgba_ours_sse2(benchmark::State& s)
{
    layer_ours(s, kRasterSetSse2);
}
void layer_rgba_peer(benchmark::State& state)
{
    std::vector<uint8_t> pic = rgbaPicture();
    // pixman takes premultiplied colours.
    for (size_t i = 0; i < pic.size(); i += 4) {
        // Adding 127 rounds to nearest: 200 at alpha 127 gives (25400 + 127) / 255 = 100, where
        // plain division gives 99. Alpha itself is left as it is, since the other three depend on
        // it.
        for (int c = 0; c < 3; ++c)
            pic[i + c] = uint8_t((pic[i + c] * pic[i + 3] + 127) / 255);
    }
    // On a little-endian machine byte 3 is the top of the word, where this format keeps alpha. Red
    // and blue change places, which does not alter the work.
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, kLayerSide, kLayerSide, reinterpret_cast<uint32_t*>(pic.data()), kLayerSide * 4);
    std::vector<uint32_t> bits(size_t(kLayerSide) * kLayerSide);
    fillPattern(reinterpret_cast<uint8_t*>(bits.data()), bits.size() * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kLayerSide, kLayerSide, bits.data(), kLayerSide * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kLayerSide, kLayerSide);
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// ------------------------------------------------------------------ spectrum

constexpr int32_t kSpectrumW = 1000, kSpectrumH = 200;

std::vector<CurvePoint> spectrumPoints()
{
    // The fixed seed gives the same curve on every call, so our code and cairo draw the same
    // shape.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-4, 4);
    std::vector<CurvePoint> pts;
    double y = 120;
    for (int32_t k = 0; k < kSpectrumW; ++k) {
        // A random walk pulled 5% of the way towards a target at each column. The target is about
        // 110 at the sides and 50 at column 300. In the first column it is 109.88, so 120 becomes
        // 119.49 plus a jitter of up to 4 either way.
        y += jitter(rng) + (110 - 60 * std::exp(-std::pow((k - 300) / 120.0, 2)) - y) * 0.05;
        pts.push_back({k + 0.5, y});
    }
    return pts;
}

void spectrum_ours(benchmark::State& state, int32_t setId)
{
    withSet(state, setId, [&] {
        const std::vector<CurvePoint> pts = spectrumPoints();
        CColor colour;
        colour.setLinear(90, 200, 255);
        SpanFillOp area;
        // A bare pointer into pts, as colors is to colour; both must live until the timed loop is
        // over.
        area.points = pts.data();
        area.count = int32_t(pts.size());
        area.colors = &colour;
        area.opacity = 0.6;
        area.gradientTop = 0;
        area.gradientHeight = kSpectrumH;
        area.kneePosition = 1.0;
        area.edgeValue = 0.5;
        area.kneeValue = 0.2;
        area.alphaMode = true;
        // Copied once area is complete, so the stroke takes over its points, colour and gradient
        // fields. A field set on area further down would not reach it.
        SpanFillOp stroke = area;
        stroke.opacity = 1.0;
        // The same 1.5 width that the peer passes to cairo_set_line_width.
        stroke.brush = CBrush::getShared(1.5);
        CLinearBitmap b;
        b.setSize(kSpectrumW, kSpectrumH, false);
        fillPattern(b.pixels, size_t(b.stride) * b.height);
        for (auto _ : state) {
            b.fillGraphArea(area, 0, 0, b.bounds());
            b.strokeGraphCurve(stroke, 0, 0, b.bounds());
            benchmark::DoNotOptimize(b.pixels);
            benchmark::ClobberMemory();
        }
    });
}

void spectrum_ours_avx2(benchmark::State& s)
{
    spectrum_ours(s, kRasterSetAvx2);
}
void spectrum_ours_sse2(benchmark::State& s)
{
    spectrum_ours(s, kRasterSetSse2);
}
void spectrum_peer(benchmark::State& state)
{
    const std::vector<CurvePoint> pts = spectrumPoints();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSpectrumW, kSpectrumH);
    fillPattern(cairo_image_surface_get_data(surface), size_t(cairo_image_surface_get_stride(surface)) * kSpectrumH);
    // Cairo has to be told that its pixels were written directly, before it draws on them again.
    cairo_surface_mark_dirty(surface);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (size_t k = 1; k < pts.size(); ++k)
            cairo_line_to(cr, pts[k].x, pts[k].y);
        // Takes the outline down to the bottom edge and back under the first point, so the fill
        // covers everything below the curve.
        cairo_line_to(cr, pts.back().x, kSpectrumH);
        cairo_line_to(cr, pts[0].x, kSpectrumH);
        cairo_close_path(cr);
        // One flat alpha, while our area has opacity 0.6 with gradient fields, so the two pictures
        // need not match pixel for pixel.
        cairo_set_source_rgba(cr, 90 / 255.0, 200 / 255.0, 1.0, 0.3);
        cairo_fill(cr);
        // cairo_fill uses up the path, so the curve is built again, this time left open so that
        // the sides and bottom get no line. Both builds count in the measured time.
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (size_t k = 1; k < pts.size(); ++k)
            cairo_line_to(cr, pts[k].x, pts[k].y);
        cairo_set_line_width(cr, 1.5);
        cairo_set_source_rgb(cr, 90 / 255.0, 200 / 255.0, 1.0);
        cairo_stroke(cr);
        // Completes any drawing cairo still holds back, so that its cost falls inside the
        // iteration.
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// These names are also the table's keys: a case name followed by _ours_avx2, _ours_sse2 or _peer.
// A renamed or added case needs the same change in main's list.
BENCHMARK(fill_translucent_ours_avx2);
BENCHMARK(fill_translucent_ours_sse2);
BENCHMARK(fill_translucent_peer);
BENCHMARK(fill_opaque_ours_avx2);
BENCHMARK(fill_opaque_ours_sse2);
BENCHMARK(fill_opaque_peer);
BENCHMARK(copy_ours_avx2);
BENCHMARK(copy_ours_sse2);
BENCHMARK(copy_peer);
BENCHMARK(glyphs_ours_avx2);
BENCHMARK(glyphs_ours_sse2);
BENCHMARK(glyphs_peer);
BENCHMARK(layer_rgba_ours_avx2);
BENCHMARK(layer_rgba_ours_sse2);
BENCHMARK(layer_rgba_peer);
BENCHMARK(spectrum_ours_avx2);
BENCHMARK(spectrum_ours_sse2);
BENCHMARK(spectrum_peer);

// Prints the usual console report and keeps one time per benchmark function for main's table.
// Later runs of a function overwrite earlier ones.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            // With repetitions, the single runs are stored first and the median then replaces
            // them; mean, deviation and the rest are passed over. Without repetitions the only run
            // is kept.
            if (aggregate && run.aggregate_name != "median")
                continue;
            // Keyed by the bare function name, which has no repetition suffix. The time is in the
            // benchmark's own unit, nanoseconds here because none of them sets another.
            ns[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
};

} // namespace

// Runs the selected benchmarks first and prints the table afterwards, since the reporter's map is
// filled only as they report.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCPU ns per operation (median over the repetitions); ratio ours / peer (below 1: ours faster)\n");
    std::printf("%-18s %12s %12s %12s %10s %10s\n", "case", "ours avx2", "ours sse2", "peer", "avx2/peer", "sse2/peer");
    for (const char* c : {"fill_translucent", "fill_opaque", "copy", "glyphs", "layer_rgba", "spectrum"}) {
        const std::string name = c;
        // Looking up a name with no stored time, as after a filter or an unsupported set, yields 0
        // instead of failing.
        const double a = reporter.ns[name + "_ours_avx2"], s = reporter.ns[name + "_ours_sse2"],
                     p = reporter.ns[name + "_peer"];
        // With ours at 500 and the peer at 1000 the ratio is 0.50, half the time. A peer time of 0
        // prints a ratio of 0 instead of dividing by it.
        std::printf("%-18s %12.0f %12.0f %12.0f %10.2f %10.2f\n", c, a, s, p, p > 0 ? a / p : 0, p > 0 ? s / p : 0);
    }
    benchmark::Shutdown();
    return 0;
}
