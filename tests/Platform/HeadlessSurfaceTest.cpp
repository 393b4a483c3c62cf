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

// Rows long enough to be streamed, at every place within a cache line and
// with every tail length past the whole lines: each byte lands where it
// belongs and nothing beside the rectangle is written.
TEST(HeadlessSurface, LongRowsLandExactlyAtEveryAlignment)
{
    constexpr int32_t kWidth = 200, kHeight = 3;
    for (int32_t x = 0; x < 16; ++x) {
        for (int32_t width : {64, 65, 71, 79, 80, 150}) {
            SCOPED_TRACE(testing::Message() << "x " << x << ", width " << width);
            HeadlessSurface surface(kWidth, kHeight);
            std::vector<uint8_t> block(size_t(width) * 2 * 4);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = uint8_t(i * 7 + 3);
            surface.blitRGBX(x, 1, width, 2, block.data(), width * 4);
            const uint8_t* px = surface.pixels();
            for (int32_t row = 0; row < kHeight; ++row) {
                for (int32_t col = 0; col < kWidth; ++col) {
                    const bool inside = row >= 1 && col >= x && col < x + width;
                    for (int32_t b = 0; b < 4; ++b) {
                        const uint8_t want = inside ? block[size_t((row - 1) * width + col - x) * 4 + size_t(b)] : 0;
                        ASSERT_EQ(px[size_t(row * kWidth + col) * 4 + size_t(b)], want)
                            << "row " << row << ", column " << col << ", byte " << b;
                    }
                }
            }
        }
    }
}
