#include "UI/View/ViewDrawMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dax;

namespace {

std::vector<int64_t> positions(int32_t start, int32_t size, int32_t tileStart, int32_t tileSize)
{
    const RepeatSpan span = repeatSpan(start, size, tileStart, tileSize);
    std::vector<int64_t> out;
    for (int32_t i = 0; i < span.count; ++i)
        out.push_back(span.first + int64_t(i) * size);
    return out;
}

} // namespace

TEST(ViewDrawMath, RepeatedCopiesCoverTheTile)
{
    EXPECT_EQ(positions(3, 100, 0, 240), (std::vector<int64_t> {-97, 3, 103, 203}));
    EXPECT_EQ(positions(-250, 100, 0, 240), (std::vector<int64_t> {-50, 50, 150}));
    // A start beyond the tile adds no copy that lies wholly outside it.
    EXPECT_EQ(positions(250, 100, 0, 240), (std::vector<int64_t> {-50, 50, 150}));
    EXPECT_EQ(positions(240, 100, 240, 240), (std::vector<int64_t> {240, 340, 440}));
    EXPECT_EQ(repeatSpan(3, 0, 0, 240).count, 0); // an image 0 pixels long
}

TEST(ViewDrawMath, ImageSizeAndAlignment)
{
    // Width 20, extra 4, inverse layer scale 0.5: 12 pixels at scale 1, 24 at 2.
    EXPECT_EQ(displayedImageSide(0.5, 1.0, 20, 4), 12);
    EXPECT_EQ(displayedImageSide(0.5, 2.0, 20, 4), 24);
    // Centred in 25 pixels: rx + 7 (6.5 rounded away from zero).
    EXPECT_EQ(alignImageSide(0, 100, 25, 12), 107);
    EXPECT_EQ(alignImageSide(1, 100, 25, 12), 113);
    EXPECT_EQ(alignImageSide(-1, 100, 25, 12), 100);
}

TEST(ViewDrawMath, TickLineThreshold)
{
    EXPECT_EQ(tickLineOpacity(0.003, 1.0), 98);
    EXPECT_EQ(tickLineOpacity(0.004, 1.0), 131);
}

TEST(ViewDrawMath, ScrollRatios)
{
    EXPECT_EQ(scrollRatio(100, 0.5), 1.0);
    EXPECT_EQ(scrollRatio(99.5, 100), 1.0); // 0.995 stored as 1
    EXPECT_EQ(scrollRatio(50, 100), 0.5);
    EXPECT_EQ(scrollRatio(-5, 100), 0.0);
}

TEST(ViewDrawMath, GradientPhase)
{
    const double pi = 3.14159265358979323846;
    EXPECT_NEAR(gradientPhase(0.0), 0.0, 1e-15);
    EXPECT_NEAR(gradientPhase(pi * pi / 20.0), 1.0, 1e-12);
    EXPECT_NEAR(gradientPhase(pi * pi / 10.0), 0.0, 1e-12);
}
