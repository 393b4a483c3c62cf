/*
 * Checks how view coordinates round to whole pixels and how a region's rectangle is cut to its
 * parent's.
 */
#include "UI/View/ViewRegion.h"

#include <gtest/gtest.h>

using namespace dax;

TEST(ViewRegion, PixelRoundingGoesThroughSteps128th)
{
    // 10.49999 * 128 rounds to 1344, exactly 10.5, hence 11; 10.49 gives 1343/128, about 10.492,
    // hence 10. Halves round away from zero.
    struct Case {
        double v;
        int32_t pixel;
    } cases[] = {{10.49999, 11}, {10.49, 10}, {-10.5, -11}, {10.5, 11}, {0.0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(viewPixel(c.v), c.pixel) << c.v;
    // The right edge, 10.5, rounds to 11, leaving width 1, though 0.3 alone would round to 0.
    const IntRect r = viewPixelRect(10.2, 0, 0.3, 1);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 1);
}

TEST(ViewRegion, ClipsAgainstItsParent)
{
    CViewRegion clip;
    clip.setRect({0, 0, 100, 50});
    CViewRegion inside;
    inside.parent = &clip;
    inside.setRect({90, 40, 20, 20});
    EXPECT_EQ(inside.clippedRect.x, 90);
    EXPECT_EQ(inside.clippedRect.width, 10);
    EXPECT_EQ(inside.clippedRect.height, 10);
    EXPECT_EQ(inside.unclippedRect.width, 20);

    // Outside: same position, no size.
    inside.setRect({120, 10, 5, 5});
    EXPECT_EQ(inside.clippedRect.x, 120);
    EXPECT_EQ(inside.clippedRect.y, 10);
    EXPECT_EQ(inside.clippedRect.width, 0);
    EXPECT_EQ(inside.clippedRect.height, 0);
    EXPECT_EQ(clip.clippedRect.width, 100); // no parent: kept
}
