// The paint region: rectangles kept apart, those inside a kept one dropped,
// kept ones inside a new one replaced, and past the limit a new rectangle
// merged into the kept one it grows least.
#include "Platform/PaintRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dax::platform;

TEST(PaintRegion, KeepsRectanglesApart)
{
    struct Case {
        const char* name;
        std::vector<PointRect> added;
        std::vector<PointRect> kept;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"apart", {{0, 0, 10, 10}, {50, 50, 5, 5}}, {{0, 0, 10, 10}, {50, 50, 5, 5}}},
        {"inside a kept one", {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"holding kept ones", {{2, 2, 3, 3}, {50, 50, 5, 5}, {6, 6, 2, 2}, {0, 0, 10, 10}},
            {{50, 50, 5, 5}, {0, 0, 10, 10}}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 10, 10}, {5, 5, 10, 10}}},
        {"empty or not a number", {{0, 0, 0, 10}, {0, 0, 10, -1}, {0, 0, nan, 4}, {1, 1, 2, 2}}, {{1, 1, 2, 2}}},
    };
    for (const Case& c : cases) {
        PaintRegion region;
        for (const PointRect& r : c.added)
            region.add(r);
        EXPECT_EQ(region.rects(), c.kept) << c.name;
    }
}

TEST(PaintRegion, BoundsAndClear)
{
    PaintRegion region;
    EXPECT_TRUE(region.isEmpty());
    EXPECT_EQ(region.bounds(), (PointRect {}));
    region.add({10, 10, 20, 20});
    region.add({50, 5, 10, 10});
    EXPECT_EQ(region.bounds(), (PointRect {10, 5, 50, 25}));
    region.clear();
    EXPECT_TRUE(region.isEmpty());
}

// A row of cells kept apart up to the limit; one more joins its neighbour
// (the growth least), never the union of all.
TEST(PaintRegion, PastTheLimitARectangleJoinsTheOneItGrowsLeast)
{
    PaintRegion region;
    for (size_t i = 0; i < PaintRegion::kMaxRects; ++i)
        region.add({double(i) * 20, 0, 10, 10});
    ASSERT_EQ(region.rects().size(), PaintRegion::kMaxRects);
    region.add({45, 0, 4, 10}); // inside cell 2 (40..50): nothing to add
    EXPECT_EQ(region.rects().size(), PaintRegion::kMaxRects);
    region.add({52, 0, 4, 10}); // joins cell 2 (grows by 60) rather than cell 3 (60..70, by 80)
    ASSERT_EQ(region.rects().size(), PaintRegion::kMaxRects);
    EXPECT_EQ(region.rects()[2], (PointRect {40, 0, 16, 10}));
    EXPECT_EQ(region.rects()[3], (PointRect {60, 0, 10, 10}));
    EXPECT_EQ(region.bounds(), (PointRect {0, 0, double(PaintRegion::kMaxRects - 1) * 20 + 10, 10}));
}
