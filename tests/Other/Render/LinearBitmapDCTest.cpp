/*
 * Checks how a dirty rectangle in window pixels becomes a blit. The BlitPlan tests call planBlit
 * alone and compare its three results: window pixels, the source rectangle counted from the
 * bitmap's bottom, and points counted upwards. The LinearBitmapDC tests then draw a real bitmap to
 * a headless surface and check when its pixel buffer is kept or released.
 */
#include "Other/LinearBitmapDC.h"

#include "Platform/Headless/HeadlessSurface.h"

#include <gtest/gtest.h>

using namespace dax;

namespace {

// Expectations rather than assertions, so one run shows every field that differs; failures name
// these lines, not the caller's.
void expectRect(const IntRect& r, int32_t x, int32_t y, int32_t w, int32_t h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

} // namespace

TEST(BlitPlan, AlignsOutwardsToTheStepGrid)
{
    // Step 15 (scale 1.5): a dirty span from 20 to 40 goes out as 15 to 45.
    const BlitPlan plan = planBlit({0, 0, 240, 150}, 150, 15, 1.5, 100.0, {20, 20, 20, 20});
    ASSERT_FALSE(plan.empty);
    expectRect(plan.pixels, 15, 15, 30, 30);
    expectRect(plan.source, 15, 150 - 45, 30, 30);
    // 30 pixels are 20 points; top 15 pixels is 10 points: y = 100 - 10 - 20.
    expectRect(plan.points, 10, 70, 20, 20);
}

TEST(BlitPlan, OnePointAtScaleTwo)
{
    // The span 3 to 4 goes out to 2 to 4, the smallest that is whole points at scale 2.
    const BlitPlan plan = planBlit({0, 0, 240, 144}, 144, 2, 2.0, 50.0, {3, 3, 1, 1});
    ASSERT_FALSE(plan.empty);
    expectRect(plan.pixels, 2, 2, 2, 2);
    expectRect(plan.points, 1, 50 - 2, 1, 1);
}

TEST(BlitPlan, ScaleOneFlipsWithoutRounding)
{
    // A tile at (240, 144); the source counts from the bitmap's bottom.
    const BlitPlan plan = planBlit({240, 144, 240, 144}, 144, 1, 1.0, 400.0, {250, 150, 10, 20});
    ASSERT_FALSE(plan.empty);
    expectRect(plan.pixels, 250, 150, 10, 20);
    expectRect(plan.source, 10, 144 + 144 - 170, 10, 20);
    expectRect(plan.points, 250, 400 - 170, 10, 20);
}

TEST(BlitPlan, DirtyOutsideTheBitmapDrawsNothing)
{
    // Right edges are exclusive: x = 240 is already outside. The second rectangle has no width.
    EXPECT_TRUE(planBlit({0, 0, 240, 144}, 144, 1, 1.0, 0.0, {240, 0, 10, 10}).empty);
    EXPECT_TRUE(planBlit({0, 0, 240, 144}, 144, 1, 1.0, 0.0, {0, 0, 0, 10}).empty);
}

TEST(LinearBitmapDC, BlitsTheAlignedRectangleToTheSurface)
{
    CLinearBitmapDC dc;
    ASSERT_EQ(dc.setSize(30, 30, true), nullptr);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            uint8_t* p = dc.pixelAt(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
            p[3] = 255;
        }
    dc.rect = {30, 0, 30, 30};
    dc.step = 15;
    dc.scale = 1.5;
    platform::HeadlessSurface surface(90, 30);
    // 31 to 33 goes out to 30 to 45, and 1 to 3 to 0 to 15.
    dc.drawToContext(&surface, {31, 1, 2, 2});
    EXPECT_EQ(surface.blitCount(), 1);
    EXPECT_EQ(surface.blittedPixels(), 15 * 15);
    EXPECT_EQ(surface.rgbAt(30, 0), 0x070000u);
    // Bitmap pixel (14, 14); byte 2 of the pixel lands in the top byte.
    EXPECT_EQ(surface.rgbAt(44, 14), 0x070E0Eu);
    EXPECT_EQ(surface.rgbAt(45, 14), 0u);
    EXPECT_EQ(surface.rgbAt(29, 0), 0u);

    // Nothing without pixels, and nothing outside the bitmap.
    dc.drawToContext(&surface, {0, 0, 30, 30});
    EXPECT_EQ(surface.blitCount(), 1);
    dc.drawToContext(nullptr, {31, 1, 2, 2});
}

TEST(LinearBitmapDC, SameSizeKeepsThePixels)
{
    CLinearBitmapDC dc;
    ASSERT_EQ(dc.setSize(8, 4, true), nullptr);
    uint8_t* before = dc.pixels;
    dc.pixelAt(3, 2)[0] = 99;
    ASSERT_EQ(dc.setSize(8, 4, true), nullptr);
    // The marked byte alone could survive a reallocation that copies, so the pointer is compared
    // too.
    EXPECT_EQ(dc.pixels, before);
    EXPECT_EQ(dc.pixelAt(3, 2)[0], 99);
    dc.releaseImage();
    EXPECT_EQ(dc.pixels, nullptr);
    EXPECT_EQ(dc.width, 0);
}
