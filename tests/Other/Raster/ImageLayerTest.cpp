#include "Other/ImageLayer.h"
#include "Core/Memory/PoolAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

using namespace dax;

namespace {

using Bytes = std::vector<uint8_t>;

// A layer of one row (or of the given rows) coded from pixels of `bits` bits.
Bytes coded(int32_t width, int32_t height, int32_t bpp, const Bytes& pixels, int32_t bits)
{
    CImageLayer layer;
    layer.setup(0, width, height, 0, 0, 1.0, 0.0, 0, 0, 0, bpp, 0, pixels.data(), bits);
    layer.encodeAlphaRuns(pixels.data(), bits);
    EXPECT_TRUE(layer.isCoded);
    return Bytes(layer.data.data, layer.data.data + layer.data.size);
}

Bytes rgbaRow(int32_t n, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    Bytes p;
    for (int32_t i = 0; i < n; ++i)
        p.insert(p.end(), {r, g, b, a});
    return p;
}

// The runs of row 0 after a one-row table.
Bytes runsOfRow0(const Bytes& c)
{
    return Bytes(c.begin() + 6, c.end());
}

} // namespace

TEST(ImageLayer, WidthZeroCodesTheTableAlone)
{
    const Bytes c = coded(0, 5, 4, Bytes {}, 32);
    ASSERT_EQ(c.size(), 2u + 4 * 5);
    EXPECT_EQ(c[0], 5);
    EXPECT_EQ(c[1], 0);
    for (size_t i = 2; i < c.size(); ++i)
        EXPECT_EQ(c[i], 0);
}

TEST(ImageLayer, TransparentRows)
{
    // Up to 8191 pixels: no runs and offset 0.
    Bytes c = coded(8191, 1, 4, rgbaRow(8191, 9, 9, 9, 3), 32);
    EXPECT_EQ(c, (Bytes {1, 0, 0, 0, 0, 0}));
    // 10000 pixels: a run of 8191 and one of 1809, each with a 2-byte header.
    c = coded(10000, 1, 1, Bytes(10000, 0), 8);
    EXPECT_EQ(c, (Bytes {1, 0, 6, 0, 0, 0, 0xFC, 0xFF, 0x8C, 0x38}));
}

TEST(ImageLayer, OpaqueRunsOfOneColour)
{
    // Colour bytes come out reversed, with alpha 255 (254 counts as opaque).
    Bytes c = coded(31, 1, 4, rgbaRow(31, 10, 20, 30, 254), 32);
    EXPECT_EQ(runsOfRow0(c), (Bytes {0xFB, 30, 20, 10, 255}));
    EXPECT_EQ(c[2], 6);
    c = coded(32, 1, 4, rgbaRow(32, 10, 20, 30, 255), 32);
    EXPECT_EQ(runsOfRow0(c), (Bytes {0x07, 0x01, 30, 20, 10, 255}));
    // One byte per pixel: the header alone.
    c = coded(5, 1, 1, Bytes {255, 254, 255, 255, 254}, 8);
    EXPECT_EQ(runsOfRow0(c), (Bytes {5 << 3 | 3}));
}

TEST(ImageLayer, MixedRuns)
{
    // 4 bytes: transparent, translucent, then opaque pixels of several colours.
    Bytes p;
    const Bytes px[] = {{1, 2, 3, 0}, {1, 2, 3, 3}, {4, 5, 6, 100}, {7, 8, 9, 4}, {1, 1, 1, 255}, {2, 2, 2, 254},
        {5, 5, 5, 255}, {5, 5, 5, 255}};
    for (const Bytes& b : px)
        p.insert(p.end(), b.begin(), b.end());
    Bytes c = coded(8, 1, 4, p, 32);
    EXPECT_EQ(runsOfRow0(c),
        (Bytes {2 << 3 | 0, 2 << 3 | 1, 6, 5, 4, 100, 9, 8, 7, 4, 4 << 3 | 2, 1, 1, 1, 255, 2, 2, 2, 255, 5, 5, 5, 255,
            5, 5, 5, 255}));
    // 2 bytes from 16-bit pixels: value then alpha; opaque runs by value.
    c = coded(5, 1, 2, Bytes {7, 128, 8, 255, 9, 255, 9, 254, 3, 0}, 16);
    EXPECT_EQ(runsOfRow0(c), (Bytes {1 << 3 | 1, 7, 128, 3 << 3 | 2, 8, 9, 9, 1 << 3 | 0}));
    c = coded(3, 1, 2, Bytes {7, 255, 8, 255, 7, 255}, 16);
    EXPECT_EQ(runsOfRow0(c), (Bytes {3 << 3 | 2, 7, 8, 7}));
    // 2 bytes from 32-bit pixels: the value is byte 0, the alpha byte 3.
    c = coded(2, 1, 2, Bytes {11, 0, 0, 50, 12, 0, 0, 0}, 32);
    EXPECT_EQ(runsOfRow0(c), (Bytes {1 << 3 | 1, 11, 50, 1 << 3 | 0}));
}

TEST(ImageLayer, DepthsWithoutAlphaAreOpaque)
{
    // 24-bit pixels: every pixel opaque, colours compared as usual.
    Bytes c = coded(3, 1, 4, Bytes {1, 2, 3, 1, 2, 3, 0, 0, 0}, 24);
    EXPECT_EQ(runsOfRow0(c), (Bytes {3 << 3 | 2, 3, 2, 1, 255, 3, 2, 1, 255, 0, 0, 0, 255}));
    // 8-bit pixels (alpha only) into a 4-byte layer: the colour bytes the
    // source lacks read as 0.
    c = coded(2, 1, 4, Bytes {200, 50}, 8);
    EXPECT_EQ(runsOfRow0(c), (Bytes {2 << 3 | 1, 0, 0, 200, 200, 0, 0, 50, 50}));
}

TEST(ImageLayer, RowTableOffsets)
{
    // Row 0 transparent, row 1 one opaque run, row 2 translucent.
    const Bytes p = {0, 0, 255, 255, 9, 9};
    const Bytes c = coded(2, 3, 1, p, 8);
    EXPECT_EQ(c, (Bytes {3, 0, 0, 0, 0, 0, 14, 0, 0, 0, 15, 0, 0, 0, 2 << 3 | 3, 2 << 3 | 1, 9, 9}));
}

TEST(ImageLayer, SetupStoresAndComputesTheTintIndex)
{
    CImageLayer layer;
    const Bytes p3x3 = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0, 50, 0, 0, 0, 60, 0, 0, 0, 70, 0, 0, 0, 81,
        0, 0, 0, 90, 0, 0, 0};
    layer.setup(3, 3, 3, 1, 2, 2.0, 7.5, 4, 5, 6, 4, -1, p3x3.data(), 32);
    // Pixels (1,1), (2,1), (1,2), (2,2): 50, 60, 81, 90 -> 70.25 -> 70.
    EXPECT_EQ(layer.tintIndex, 70);
    EXPECT_EQ(layer.colorSlot, 3);
    EXPECT_EQ(layer.scale, 2.0);
    EXPECT_EQ(layer.invScale, 0.5);
    EXPECT_EQ(layer.advance, 7.5);
    EXPECT_EQ(layer.offsetX, 1);
    EXPECT_EQ(layer.offsetY, 2);
    EXPECT_EQ(layer.extraWidth, 4);
    EXPECT_EQ(layer.extraHeight, 5);
    EXPECT_EQ(layer.anchor, 6);
    EXPECT_EQ(layer.bytesPerPixel, 4);
    EXPECT_FALSE(layer.isCoded);
    struct Case {
        int32_t w, h, bits, given, expected;
    };
    const Bytes row = {33, 1, 2, 3, 44, 5, 6, 7, 55, 8, 9, 10};
    for (const Case& c : {Case {1, 3, 32, -1, 255}, Case {3, 1, 32, -1, 255}, Case {3, 1, 8, -1, 33},
             Case {0, 4, 8, -1, 255}, Case {3, 1, 32, 12, 12}}) {
        layer.setup(0, c.w, c.h, 0, 0, 1.0, 0, 0, 0, 0, 4, c.given, row.data(), c.bits);
        EXPECT_EQ(layer.tintIndex, c.expected) << c.w << "x" << c.h << " " << c.bits;
    }
}

TEST(ImageLayer, ClearKeepsCopiesAndDestructionFreesThem)
{
    CImageLayer* layer = new (poolAlloc(sizeof(CImageLayer))) CImageLayer;
    const Bytes p(100 * 4, 200);
    layer->setup(5, 10, 10, 0, 0, 1.0, 0, 0, 0, 0, 4, -1, p.data(), 32);
    layer->encodeAlphaRuns(p.data(), 32);
    for (int i = 0; i < 10; ++i) {
        CImageLayer* copy = new (poolAlloc(sizeof(CImageLayer))) CImageLayer;
        copy->setup(0, 10, 10, 0, 0, 1.0 + i, 0, 0, 0, 0, 4, -1, p.data(), 32);
        copy->encodeAlphaRuns(p.data(), 32);
        layer->copies.append(copy);
    }
    layer->clear();
    EXPECT_EQ(layer->copies.count, 10);
    EXPECT_EQ(layer->colorSlot, 5);
    EXPECT_EQ(layer->tintIndex, 128);
    EXPECT_EQ(layer->bytesPerPixel, 1);
    EXPECT_EQ(layer->data.size, 0u);
    EXPECT_FALSE(layer->isCoded);
    // The sanitizer build reports any copy left behind.
    layer->~CImageLayer();
    freePoolBlock(layer);
}

TEST(ImageLayer, OversizedSidesAreHeld)
{
    CImageLayer layer;
    layer.setup(0, 100000, -4, 0, 0, 1.0, 0, 0, 0, 0, 3, 0, nullptr, 8);
    EXPECT_EQ(layer.width, CImageLayer::kMaxSide);
    EXPECT_EQ(layer.height, 0);
    EXPECT_EQ(layer.bytesPerPixel, 1);
    layer.encodeAlphaRuns(nullptr, 8);
    EXPECT_EQ(layer.data.size, 2u);
}

namespace {

// A run header of one byte (n < 32) or two.
Bytes header1(int32_t n, int32_t code)
{
    return Bytes {uint8_t(n << 3 | code)};
}
Bytes header2(int32_t n, int32_t code)
{
    const int32_t h = n << 3 | 4 | code;
    return Bytes {uint8_t(h), uint8_t(h >> 8)};
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Coded bytes of the given rows' runs (an empty row has none: offset 0).
Bytes codedRows(const std::vector<Bytes>& rows)
{
    Bytes c(2 + 4 * rows.size(), 0);
    storeU16LE(c.data(), uint16_t(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].empty())
            continue;
        storeU32LE(c.data() + 2 + 4 * r, uint32_t(c.size()));
        c = c + rows[r];
    }
    return c;
}

} // namespace

// Whether every row is one opaque run across the whole width is found from
// the bytes a layer holds (here placed by hand, unchecked), read with
// bounds; anything else, or bytes that end too soon, is not such a layer.
TEST(ImageLayer, OpaqueRowRunsAreFoundInTheBytes)
{
    const Bytes pixels3(12, 7), value4 = {1, 2, 3, 255};
    const Bytes shaded = header1(3, 2) + pixels3, flat = header1(3, 3) + value4;
    const Bytes shaded2 = header1(3, 2) + Bytes {4, 5, 6}, flat2 = header1(3, 3) + Bytes {9};
    struct Case {
        const char* what;
        int32_t width, bpp;
        Bytes bytes;
        int32_t less; // bytes held fewer than the coded ones
        int32_t header;
    };
    const Case cases[] = {
        {"one-byte headers, pixels and one colour", 3, 4, codedRows({shaded, flat, shaded}), 0, 1},
        {"two-byte headers on short runs", 3, 4, codedRows({header2(3, 2) + pixels3, header2(3, 3) + value4}), 0, 2},
        {"two-byte headers of long runs", 40, 4, codedRows({header2(40, 3) + value4, header2(40, 3) + value4}), 0, 2},
        {"one byte a pixel: values alone", 3, 1, codedRows({header1(3, 3), header1(3, 3)}), 0, 1},
        {"two bytes a pixel: one byte a value", 3, 2, codedRows({shaded2, flat2}), 0, 1},
        {"headers of two sizes", 3, 4, codedRows({shaded, header2(3, 3) + value4}), 0, 0},
        {"a translucent row", 3, 4, codedRows({shaded, header1(3, 1) + pixels3}), 0, 0},
        {"a transparent run", 3, 4, codedRows({shaded, header1(3, 0)}), 0, 0},
        {"a row without runs", 3, 4, codedRows({shaded, Bytes {}, shaded}), 0, 0},
        {"a row of two runs", 3, 4, codedRows({shaded, header1(1, 3) + value4 + header1(2, 3) + value4}), 0, 0},
        {"a run wider than the layer", 2, 4, codedRows({shaded, shaded}), 0, 0},
        {"a run narrower than the layer", 4, 4, codedRows({shaded, shaded}), 0, 0},
        {"the last run's data cut short", 3, 4, codedRows({flat, shaded}), 1, 0},
        {"the last header cut short", 3, 4, codedRows({header2(3, 3) + value4, header2(3, 3) + value4}), 5, 0},
        {"the row table cut short", 3, 4, codedRows({flat, flat}), 11, 0},
    };
    for (const Case& c : cases) {
        // Held in a block of exactly their size, so the sanitizer build sees
        // any read past them.
        const Bytes held(c.bytes.begin(), c.bytes.end() - c.less);
        CImageLayer layer;
        const int32_t rows = loadU16LE(c.bytes.data());
        layer.setup(0, c.width, rows, 0, 0, 1.0, 0, 0, 0, 0, c.bpp, 0, nullptr, 8);
        layer.isCoded = 1;
        layer.externalData = held.data();
        layer.externalBytes = uint32_t(held.size());
        EXPECT_EQ(layer.opaqueRowRunHeader(), 0) << c.what << ": before it is looked for";
        layer.findOpaqueRowRuns();
        EXPECT_EQ(layer.opaqueRowRunHeader(), c.header) << c.what;
    }
    // Offsets that point into the row table or past the bytes.
    for (const uint32_t offset : {1u, 9u, 100u}) {
        Bytes c = codedRows({flat, flat});
        storeU32LE(c.data() + 6, offset);
        CImageLayer layer;
        layer.setup(0, 3, 2, 0, 0, 1.0, 0, 0, 0, 0, 4, 0, nullptr, 8);
        layer.isCoded = 1;
        layer.externalData = c.data();
        layer.externalBytes = uint32_t(c.size());
        layer.findOpaqueRowRuns();
        EXPECT_EQ(layer.opaqueRowRunHeader(), 0) << offset;
    }
}

// The coder finds it for its own bytes; it holds only for the bytes it was
// found in, and a layer set up or cleared again has none.
TEST(ImageLayer, OpaqueRowRunsHoldForTheirBytes)
{
    struct Case {
        int32_t width;
        uint8_t alpha;
        int32_t header;
    };
    for (const Case& c : {Case {31, 255, 1}, Case {32, 254, 2}, Case {5, 253, 0}, Case {5, 0, 0}}) {
        CImageLayer layer;
        const Bytes p = rgbaRow(c.width, 1, 2, 3, c.alpha) + rgbaRow(c.width, 4, 5, 6, 255);
        layer.setup(0, c.width, 2, 0, 0, 1.0, 0, 0, 0, 0, 4, 0, p.data(), 32);
        layer.encodeAlphaRuns(p.data(), 32);
        EXPECT_EQ(layer.opaqueRowRunHeader(), c.header) << c.width;
        // The same bytes elsewhere are not known to be so until looked at.
        const Bytes copy(layer.data.data, layer.data.data + layer.data.size);
        layer.externalData = copy.data();
        layer.externalBytes = uint32_t(copy.size());
        EXPECT_EQ(layer.opaqueRowRunHeader(), 0) << c.width;
        layer.findOpaqueRowRuns();
        EXPECT_EQ(layer.opaqueRowRunHeader(), c.header) << c.width;
        layer.setup(0, c.width, 2, 0, 0, 1.0, 0, 0, 0, 0, 4, 0, p.data(), 32);
        EXPECT_EQ(layer.opaqueRowRunHeader(), 0) << c.width;
        layer.encodeAlphaRuns(p.data(), 32);
        layer.clear();
        EXPECT_EQ(layer.opaqueRowRunHeader(), 0) << c.width;
    }
}
