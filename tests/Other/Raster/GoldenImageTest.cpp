// Golden images: small scenes drawn with every kernel set must hash to the
// pinned values. Each scene is also written as a PNG into the build folder
// (tests/raster-golden/) to look at when a hash changes on purpose.
//
// The scenes use only exact arithmetic and square roots (no library
// functions whose last bit may differ between C libraries).
#include "Core/Text/String.h"
#include "Other/Brush.h"
#include "Other/ImageLayer.h"
#include "Other/LinearBitmap.h"
#include "Other/PngFile.h"

#include "support/ErrorText.h"
#include "support/TestPaths.h"

#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

using namespace dax;

namespace {

using Bytes = std::vector<uint8_t>;

// Both tints stay inside a byte at the sizes the scenes use: at y = 99 green is 129, and at x =
// 199 blue is 189. Green would wrap past row 225 and blue past column 331.
void background(CLinearBitmap& b)
{
    for (int32_t y = 0; y < b.height; ++y) {
        for (int32_t x = 0; x < b.width; ++x) {
            uint8_t* p = b.pixelAt(x, y);
            // The cell numbers are added and an odd sum picks the darker red: pixel (8, 0) gives 1
            // and red 40, pixel (8, 8) gives 2 and red 60.
            const bool check = ((x / 8) + (y / 8)) % 2;
            p[0] = uint8_t(check ? 40 : 60), p[1] = uint8_t(30 + y), p[2] = uint8_t(90 + x / 2), p[3] = 255;
        }
    }
}

// A disc of coverage (one byte a pixel), as a glyph layer would be.
Bytes discCoverage(int32_t n)
{
    Bytes p(size_t(n) * n);
    const double r = n / 2.0;
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            const double dx = x + 0.5 - r, dy = y + 0.5 - r, d = std::sqrt(dx * dx + dy * dy);
            // Distance from the pixel's centre inwards to the rim, so the edge fades over one
            // pixel. With n = 24, pixel (0, 11) has d = 11.51 and c = 0.489, which gives coverage
            // 124.
            const double c = r - d;
            p[size_t(y) * n + x] = uint8_t(c >= 1 ? 255 : c <= 0 ? 0 : int(c * 255));
        }
    }
    return p;
}

void layersScene(CLinearBitmap& b)
{
    background(b);
    CColor red, ramp;
    red.setLinear(230, 40, 30);
    ramp.setLinear(40, 200, 255);
    // One byte a pixel, opaque and faded.
    const Bytes disc = discCoverage(24);
    CImageLayer glyph;
    // A tint index of -1 has setup compute one from the pixels. The same pixels and bit depth then
    // go to encodeAlphaRuns, which codes them into runs.
    glyph.setup(0, 24, 24, 2, 3, 1.0, 0, 0, 0, 0, 1, -1, disc.data(), 8);
    glyph.encodeAlphaRuns(disc.data(), 8);
    LayerDrawOp op;
    for (int i = 0; i < 4; ++i) {
        setupLayerDrawOp(op, glyph, red, false, 1.0 - 0.3 * i);
        // Steps of 28 leave 4 pixels between the 24-pixel discs, whose opacities are 1.0, 0.7, 0.4
        // and 0.1.
        b.drawLayer(op, 4 + 28 * i, 4, IntRect {0, 0, b.width, b.height});
    }
    // Two bytes a pixel: an index gradient with a fading alpha band.
    Bytes indexed(size_t(40) * 20 * 2);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            indexed[(size_t(y) * 40 + x) * 2] = uint8_t(x * 6);
            // Rows 0 to 9 are opaque, then alpha falls by 25 a row, from 230 in row 10 to 5 in row
            // 19. It never reaches 0, so the subtraction cannot wrap.
            indexed[(size_t(y) * 40 + x) * 2 + 1] = uint8_t(y < 10 ? 255 : 255 - (y - 9) * 25);
        }
    }
    CImageLayer gradient;
    gradient.setup(0, 40, 20, 0, 0, 1.0, 0, 0, 0, 0, 2, -1, indexed.data(), 16);
    gradient.encodeAlphaRuns(indexed.data(), 16);
    setupLayerDrawOp(op, gradient, ramp, false, 1.0);
    b.drawLayer(op, 6, 34, IntRect {0, 0, b.width, b.height});
    setupLayerDrawOp(op, gradient, ramp, false, 0.5);
    // The layer covers columns 50 to 89 and the clip 55 to 84, so five columns are cut on each
    // side and runs must be entered and left midway.
    b.drawLayer(op, 50, 34, IntRect {55, 30, 30, 30});
    // Four bytes a pixel with alpha, clipped.
    Bytes rgba(size_t(30) * 30 * 4);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 30; ++x) {
            uint8_t* p = rgba.data() + (size_t(y) * 30 + x) * 4;
            // Ten opaque columns are followed by alpha falling from 255 at x = 10 to 103 at x =
            // 29, so a row holds both opaque and translucent runs.
            p[0] = uint8_t(8 * x), p[1] = uint8_t(8 * y), p[2] = 128, p[3] = uint8_t(x < 10 ? 255 : 255 - 8 * (x - 10));
        }
    }
    CImageLayer picture;
    picture.setup(0, 30, 30, 0, 0, 1.0, 0, 0, 0, 0, 4, -1, rgba.data(), 32);
    picture.encodeAlphaRuns(rgba.data(), 32);
    setupLayerDrawOp(op, picture, ramp, true, 1.0);
    b.drawLayer(op, 92, 40, IntRect {0, 0, b.width, b.height});
    setupLayerDrawOp(op, picture, ramp, true, 0.6);
    // Drawn over the picture just placed, so the order of the two draws matters to the hash. The
    // clip keeps its first 18 columns and 25 rows.
    b.drawLayer(op, 100, 50, IntRect {100, 50, 18, 25});
}

void strokesScene(CLinearBitmap& b)
{
    background(b);
    CColor white, yellow;
    white.setLinear(255, 255, 255);
    yellow.setLinear(250, 220, 60);
    const double diameters[] = {1.5, 3, 7};
    for (int i = 0; i < 3; ++i) {
        std::vector<CurvePoint> pts;
        for (int k = 0; k <= 12; ++k) {
            const double t = k / 12.0;
            // A parabola 12 high, added for even i and subtracted for odd, with 3 more on odd
            // points to make corners. For i = 0 and k = 3: x = 45, y = 20 + 9 + 3 = 32.
            pts.push_back({10 + 140 * t, 20 + 28 * i + 12 * (4 * t * (1 - t)) * (i % 2 ? -1 : 1) + 3 * (k % 2)});
        }
        SpanFillOp op;
        // The op holds a bare pointer into pts, so it is taken once the vector is full and pts
        // must outlive the strokes.
        op.points = pts.data();
        op.count = int32_t(pts.size());
        op.colors = &white;
        op.opacity = 1.0 - 0.2 * i;
        op.brush = CBrush::getShared(diameters[i]);
        // Drawn tile by tile (80 x 50 tiles), as render tiles are.
        for (int32_t ty = 0; ty < b.height; ty += 50) {
            // Each tile gets the whole polyline and only the rectangle changes. The four tiles
            // meet without overlapping, so a translucent stroke is not blended twice at a seam.
            for (int32_t tx = 0; tx < b.width; tx += 80)
                b.strokePolyline(op, 0, 0, IntRect {tx, ty, 80, 50});
        }
    }
    const std::vector<CurvePoint> zigzag = {{5, 95}, {40, 70}, {41, 99}, {90, 80}, {159, 95}};
    SpanFillOp hair;
    hair.points = zigzag.data();
    hair.count = int32_t(zigzag.size());
    hair.colors = &yellow;
    b.drawHairlinePolyline(hair, 0, 0, b.bounds());
    hair.opacity = 0.5;
    b.drawHairlinePolyline(hair, 0, -8, b.bounds());
}

void areaScene(CLinearBitmap& b)
{
    background(b);
    CColor blue, cyan;
    blue.setLinear(60, 120, 255);
    cyan.setLinear(120, 255, 230);
    std::vector<CurvePoint> upper, lower;
    for (int32_t k = 0; k < 200; ++k) {
        const double t = (k % 50) / 50.0;
        // k / 50 is an integer division, so each quarter starts 10 higher and the curve jumps
        // between them: 68.4 at k = 49, 20 at k = 50. At k = 48 and 49 it also passes the lower
        // curve (66.9 against 65.8), so crossed curves are covered too.
        upper.push_back({k + 0.25, 30 + 40 * t * t - 10 * (k / 50)});
        lower.push_back({k + 0.25, 85 - 20 * t});
    }
    SpanFillOp area;
    area.points = upper.data();
    area.lowerPoints = lower.data();
    area.count = 200;
    area.colors = &blue;
    area.gradientTop = 0;
    area.gradientHeight = 100;
    area.kneePosition = 0.6;
    area.edgeValue = 0.2;
    area.kneeValue = 0.9;
    area.alphaMode = true;
    area.softEdge = true;
    area.hasLowerCurve = true;
    for (int32_t ty = 0; ty < b.height; ty += 40) {
        // 64 x 40 tiles do not divide 200 x 100: the last column and row of tiles reach past the
        // bitmap, so the fill has to stop at its edges as well as at the rectangle.
        for (int32_t tx = 0; tx < b.width; tx += 64)
            b.fillGraphArea(area, 0, 0, IntRect {tx, ty, 64, 40});
    }
    // A colour-mode area under the first quarter, a stroke along the curve.
    SpanFillOp colourArea = area;
    colourArea.alphaMode = false;
    colourArea.hasLowerCurve = false;
    // The first 50 points end just before the first jump. The gradient settings and soft edge are
    // carried over from the copied op.
    colourArea.count = 50;
    colourArea.opacity = 0.7;
    b.fillGraphArea(colourArea, 0, 0, b.bounds());
    SpanFillOp stroke;
    stroke.points = upper.data();
    stroke.count = 200;
    stroke.colors = &cyan;
    stroke.brush = CBrush::getShared(1.5);
    b.strokeGraphCurve(stroke, 0, 0, b.bounds());
    SpanFillOp columns = stroke;
    columns.points = lower.data();
    b.drawGraphColumns(columns, 0, 0, b.bounds());
}

struct Scene {
    const char* name;
    int32_t width, height;
    std::function<void(CLinearBitmap&)> draw;
    // One value for every kernel set, so the sets must agree to the last bit.
    uint64_t hash;
};

} // namespace

TEST(GoldenImages, EveryKernelSetDrawsThePinnedPixels)
{
    const Scene scenes[] = {
        {"layers", 124, 80, layersScene, 0x39027bdcc88a6cedull},
        {"strokes", 160, 100, strokesScene, 0x5dde6652275df5ccull},
        {"area", 200, 100, areaScene, 0xad2a9ccc674df386ull},
    };
    const std::string folder = daxtest::buildDir() + "/tests/raster-golden";
    // With an error code the call does not throw. A folder that could not be made shows up later,
    // as a failed PNG write.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const Scene& s : scenes) {
        for (int32_t id : daxtest::runnableKernelSets()) {
            // Lives until the end of the iteration, so it must come before the drawing it is meant
            // to govern.
            daxtest::ForcedKernelSet forced(id);
            CLinearBitmap b;
            // A null result means success. The assertion ends the test otherwise, as the scenes
            // write straight into the pixels.
            ASSERT_EQ(b.setSize(s.width, s.height, true), nullptr);
            s.draw(b);
            char hex[24];
            std::snprintf(hex, sizeof hex, "0x%016" PRIx64, daxtest::pixelHash(b));
            EXPECT_EQ(daxtest::pixelHash(b), s.hash) << s.name << " " << daxtest::setName(id) << " " << hex;
            // One picture a scene is enough, as the sets should match. The hash check above does
            // not stop the test, so the PNG is written after a mismatch too.
            if (id == kRasterSetScalar) {
                const std::string path = folder + "/" + s.name + ".png";
                EXPECT_EQ(daxtest::messageOf(
                              CPngFile::writeFileRGBX(CString(path.c_str()), b.pixels, b.width, b.height, b.stride)),
                    "");
            }
        }
    }
}
