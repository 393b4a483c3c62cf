#pragma once
// Helpers of the raster tests: bitmaps filled with known bytes, pixels read
// back, every kernel set the processor runs, and a scope that forces one.
#include "Other/Color.h"
#include "Other/LinearBitmap.h"
#include "Other/RasterKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace daxtest {

// The kernel sets this processor runs (the scalar reference always).
inline std::vector<int32_t> runnableKernelSets()
{
    std::vector<int32_t> ids;
    for (int32_t id = 0; id < dax::kRasterSetCount; ++id) {
        if (dax::rasterKernelSetSupported(id))
            ids.push_back(id);
    }
    return ids;
}

// Makes a kernel set the active one for the life of the scope.
class ForcedKernelSet {
public:
    explicit ForcedKernelSet(int32_t id) { EXPECT_TRUE(dax::rasterForceKernelSet(id)); }
    ~ForcedKernelSet() { dax::rasterForceKernelSet(-1); }
};

inline std::string setName(int32_t id)
{
    return dax::rasterKernelSetById(id).name;
}

inline std::array<uint8_t, 4> pixel(const dax::CLinearBitmap& b, int32_t x, int32_t y)
{
    const uint8_t* p = b.pixelAt(x, y);
    return {p[0], p[1], p[2], p[3]};
}

inline std::array<uint8_t, 4> rgba(int r, int g, int b, int a)
{
    return {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
}

// Every pixel set to (r, g, b, a).
inline void paint(dax::CLinearBitmap& b, int r, int g, int bl, int a)
{
    for (int32_t y = 0; y < b.height; ++y) {
        for (int32_t x = 0; x < b.width; ++x) {
            uint8_t* p = b.pixelAt(x, y);
            p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(bl), p[3] = uint8_t(a);
        }
    }
}

// Random bytes everywhere.
inline void scramble(dax::CLinearBitmap& b, std::mt19937& rng)
{
    for (int64_t i = 0; i < int64_t(b.stride) * b.height; ++i)
        b.pixels[i] = uint8_t(rng());
}

inline std::vector<uint8_t> pixelBytes(const dax::CLinearBitmap& b)
{
    return std::vector<uint8_t>(b.pixels, b.pixels + int64_t(b.stride) * b.height);
}

// A table whose entry i is (i, 255 - i, i / 2, alpha) with the given alpha.
inline void testTable(dax::CColor& c, uint8_t alpha = 255, double opacity = 1.0)
{
    c.setLinear(0, 0, 0);
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = c.table + 4 * i;
        e[0] = uint8_t(i), e[1] = uint8_t(255 - i), e[2] = uint8_t(i / 2), e[3] = alpha;
    }
    c.opacity = opacity;
}

// FNV-1a over the pixel bytes: golden images are kept as these.
inline uint64_t pixelHash(const dax::CLinearBitmap& b)
{
    uint64_t h = 1469598103934665603ull;
    for (int64_t i = 0; i < int64_t(b.stride) * b.height; ++i)
        h = (h ^ b.pixels[i]) * 1099511628211ull;
    return h;
}

} // namespace daxtest
