#include "Other/ImageLayer.h"
#include "Other/LinearBitmap.h"

#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace dax;
using daxtest::pixel;
using daxtest::rgba;

namespace {

using Bytes = std::vector<uint8_t>;

// A layer whose coded bytes are given (kept outside the layer, as a loaded
// resource's are).
struct HandCodedLayer {
    CImageLayer layer;
    Bytes bytes;
    HandCodedLayer(int32_t width, int32_t height, int32_t bpp, Bytes coded) : bytes(std::move(coded))
    {
        layer.width = width, layer.height = height, layer.bytesPerPixel = bpp;
        layer.isCoded = 1;
        layer.externalData = bytes.data();
    }
};

// One row: the row table, then the runs.
Bytes oneRow(const Bytes& runs)
{
    Bytes b(6 + runs.size(), 0);
    b[0] = 1, b[2] = 6;
    std::copy(runs.begin(), runs.end(), b.begin() + 6);
    return b;
}

} // namespace

TEST(LayerDraw, SetupOpacityThresholds)
{
    CColor table;
    daxtest::testTable(table);
    HandCodedLayer l(3, 1, 1, oneRow({3 << 3 | 3}));
    LayerDrawOp record;
    setupLayerDrawOp(record, l.layer, table, true, 0.0049);
    EXPECT_EQ(record.opacity, 0);
    setupLayerDrawOp(record, l.layer, table, true, 0.005);
    EXPECT_EQ(record.opacity, 164);
    EXPECT_TRUE(record.translucent);
    EXPECT_EQ(record.entries, table.table);
    EXPECT_EQ(record.layer, &l.layer);
    EXPECT_EQ(record.width, 3);
    // The table's opacity multiplies in unless the opacity is final.
    table.opacity = 0.5;
    setupLayerDrawOp(record, l.layer, table, false, 1.0);
    EXPECT_EQ(record.opacity, 16384);
    setupLayerDrawOp(record, l.layer, table, true, 1.0);
    EXPECT_EQ(record.opacity, 32768);
    EXPECT_FALSE(record.translucent);
    setupLayerDrawOp(record, l.layer, table, true, NAN);
    EXPECT_EQ(record.opacity, 0);
    // A table without entries draws in white.
    CColor empty;
    setupLayerDrawOp(record, l.layer, empty, false, 1.0);
    EXPECT_EQ(record.entries, whiteColourEntries);
    // Empty layers and layers still in raw pixels draw nothing.
    HandCodedLayer zero(0, 1, 1, Bytes {1, 0, 0, 0, 0, 0});
    setupLayerDrawOp(record, zero.layer, table, true, 1.0);
    EXPECT_EQ(record.opacity, 0);
    l.layer.isCoded = 0;
    setupLayerDrawOp(record, l.layer, table, true, 1.0);
    EXPECT_EQ(record.opacity, 0);
}

TEST(LayerDraw, CoverageOverBlackAndRowsWithoutRuns)
{
    CColor table;
    table.setLinear(255, 255, 255);
    // Row 0 has no runs; row 1 is one partly covered pixel of coverage 255.
    HandCodedLayer l(1, 2, 1, Bytes {2, 0, 0, 0, 0, 0, 10, 0, 0, 0, 1 << 3 | 1, 255});
    for (int32_t id : daxtest::runnableKernelSets()) {
        daxtest::ForcedKernelSet forced(id);
        CLinearBitmap b;
        ASSERT_EQ(b.setSize(3, 3, true), nullptr);
        daxtest::paint(b, 0, 0, 0, 77);
        LayerDrawOp record;
        setupLayerDrawOp(record, l.layer, table, true, 1.0);
        b.drawLayer(record, 1, 0, IntRect {0, 0, 3, 3});
        EXPECT_EQ(pixel(b, 1, 0), rgba(0, 0, 0, 77)) << daxtest::setName(id);
        EXPECT_EQ(pixel(b, 1, 1), rgba(254, 254, 254, 77)) << daxtest::setName(id);
        EXPECT_EQ(pixel(b, 0, 1), rgba(0, 0, 0, 77));
    }
}

TEST(LayerDraw, ClipInsideRuns)
{
    // 4 bytes per pixel: a translucent run of 3 (alpha 128), a one-colour run
    // of 4, and an opaque run of 3 different pixels.
    const Bytes runs = {3 << 3 | 1, 10, 11, 12, 128, 20, 21, 22, 128, 30, 31, 32, 128, 4 << 3 | 3, 40, 41, 42, 255,
        3 << 3 | 2, 50, 51, 52, 255, 60, 61, 62, 255, 70, 71, 72, 255};
    HandCodedLayer l(10, 1, 4, oneRow(runs));
    CColor table;
    daxtest::testTable(table);
    struct Case {
        int32_t clipX, clipWidth;
    };
    for (int32_t id : daxtest::runnableKernelSets()) {
        daxtest::ForcedKernelSet forced(id);
        for (const Case& c : {Case {1, 9}, Case {4, 2}, Case {5, 5}, Case {0, 7}, Case {8, 1}, Case {3, 4}}) {
            CLinearBitmap b;
            ASSERT_EQ(b.setSize(14, 1, true), nullptr);
            LayerDrawOp record;
            setupLayerDrawOp(record, l.layer, table, true, 1.0);
            b.drawLayer(record, 2, 0, IntRect {c.clipX + 2, 0, c.clipWidth, 1});
            for (int32_t x = 0; x < 14; ++x) {
                const int32_t lx = x - 2;
                const bool inside = lx >= c.clipX && lx < c.clipX + c.clipWidth;
                std::array<uint8_t, 4> want = rgba(0, 0, 0, 0);
                if (inside && lx < 3) {
                    const int v = 10 * (lx + 1);
                    // Rounded blend towards (v, v + 1, v + 2, 128) with factor 128 x 128.
                    want = rgba((v * 16384 + 16384) >> 15, ((v + 1) * 16384 + 16384) >> 15,
                        ((v + 2) * 16384 + 16384) >> 15, (128 * 16384 + 16384) >> 15);
                } else if (inside && lx < 7) {
                    want = rgba(40, 41, 42, 255);
                } else if (inside) {
                    const int v = 50 + 10 * (lx - 7);
                    want = rgba(v, v + 1, v + 2, 255);
                }
                EXPECT_EQ(pixel(b, x, 0), want)
                    << "clip " << c.clipX << "+" << c.clipWidth << " x " << x << " " << daxtest::setName(id);
            }
        }
    }
}

TEST(LayerDraw, TwoBytesCodeTwoAgainstCodeThree)
{
    // At opacity 0.5 a code-2 pixel blends on four bytes, rounded, and a
    // code-3 pixel of the same index on three, truncated.
    const Bytes runs = {1 << 3 | 2, 201, 1 << 3 | 3, 201};
    HandCodedLayer l(2, 1, 2, oneRow(runs));
    CColor table;
    daxtest::testTable(table);
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(2, 1, true), nullptr);
    daxtest::paint(b, 0, 0, 0, 0);
    LayerDrawOp record;
    setupLayerDrawOp(record, l.layer, table, true, 0.5);
    ASSERT_EQ(record.opacity, 16384);
    b.drawLayer(record, 0, 0, b.bounds());
    // Entry 201 is (201, 54, 100, 255).
    EXPECT_EQ(pixel(b, 0, 0), rgba(101, 27, 50, 128));
    EXPECT_EQ(pixel(b, 1, 0), rgba(100, 27, 50, 0));
}

TEST(LayerDraw, NothingOutsideTheClipOrTheBitmap)
{
    Bytes pixels(20 * 6, 255);
    CImageLayer layer;
    layer.setup(0, 20, 6, -2, -1, 1.0, 0, 0, 0, 0, 1, 0, pixels.data(), 8);
    layer.encodeAlphaRuns(pixels.data(), 8);
    CColor table;
    table.setLinear(255, 0, 0);
    LayerDrawOp record;
    setupLayerDrawOp(record, layer, table, true, 1.0);
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(8, 4, true), nullptr);
    // A clip reaching past the bitmap is cut to it.
    b.drawLayer(record, 4, 1, IntRect {-100, -100, 1000, 1000});
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const bool covered = x >= 2;
            EXPECT_EQ(pixel(b, x, y)[0], covered ? 255 : 0) << x << "," << y;
        }
    }
    // Positions far out draw nothing and cannot wrap around.
    CLinearBitmap c;
    ASSERT_EQ(c.setSize(8, 4, true), nullptr);
    c.drawLayer(record, 2147483647, 2147483647, c.bounds());
    c.drawLayer(record, -2147483647 - 1, 0, c.bounds());
    c.drawLayer(record, 0, 0, IntRect {0, 0, 0, 4});
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(c, x, y)[0], 0);
    }
}
