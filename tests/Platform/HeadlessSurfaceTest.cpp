#include "Platform/Headless/HeadlessSurface.h"

#include <gtest/gtest.h>

#include <vector>

using dax::platform::HeadlessSurface;

TEST(HeadlessSurface, BlitCutsToTheSurfaceAndCounts)
{
    HeadlessSurface surface(4, 3);
    std::vector<uint8_t> block(3 * 3 * 4);
    for (size_t i = 0; i < block.size(); i += 4) {
        block[i] = uint8_t(10 + i / 4);
        block[i + 1] = 1;
        block[i + 2] = 2;
        block[i + 3] = 255;
    }
    // 3 x 3 at (2, -1): only columns 2..3 of rows 0..1 land.
    surface.blitRGBX(2, -1, 3, 3, block.data(), 12);
    EXPECT_EQ(surface.blitCount(), 1);
    EXPECT_EQ(surface.blittedPixels(), 4);
    EXPECT_EQ(surface.rgbAt(2, 0), 0x02010Du); // block pixel (0, 1) = index 3
    EXPECT_EQ(surface.rgbAt(3, 1), 0x020111u); // block pixel (1, 2) = index 7
    EXPECT_EQ(surface.rgbAt(1, 0), 0u);
    EXPECT_EQ(surface.rgbAt(2, 2), 0u);

    const uint64_t hash = surface.hashRGB();
    surface.blitRGBX(10, 10, 3, 3, block.data(), 12); // wholly outside
    EXPECT_EQ(surface.blitCount(), 1);
    EXPECT_EQ(surface.hashRGB(), hash);
    surface.resize(4, 3);
    EXPECT_NE(surface.hashRGB(), hash);
    EXPECT_EQ(surface.rgbAt(2, 0), 0u);
}
