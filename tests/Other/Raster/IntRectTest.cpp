// The common part of two pixel rectangles: empty ones (also of negative
// size), rectangles that only touch, and edges near the ends of the
// 32-bit range, whose sums must not wrap.
#include "Other/IntRect.h"

#include <gtest/gtest.h>

#include <climits>

using namespace dax;

TEST(IntRect, TheCommonPartOfTwoRectangles)
{
    struct Case {
        IntRect a, b, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{5, 5, 10, 10}, {0, 0, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        // Touching edges and disjoint rectangles: empty at a's corner.
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}},
        {{3, 4, 10, 10}, {3, 14, 5, 5}, {3, 4, 0, 0}},
        {{3, 4, 2, 2}, {50, 60, 5, 5}, {3, 4, 0, 0}},
        // An empty a or b, of zero or negative size, inside the other.
        {{2, 2, 0, 5}, {0, 0, 10, 10}, {2, 2, 0, 0}},
        {{2, 2, 5, -3}, {0, 0, 10, 10}, {2, 2, 0, 0}},
        {{0, 0, 10, 10}, {2, 2, -4, 5}, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {2, 2, 5, 0}, {0, 0, 0, 0}},
        {{4, 4, -100, -100}, {-200, -200, 50, 50}, {4, 4, 0, 0}},
        // Far edges beyond the 32-bit range.
        {{INT_MAX - 5, 0, INT_MAX, 10}, {INT_MAX - 10, 5, 8, INT_MAX}, {INT_MAX - 5, 5, 3, 5}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {-10, -10, 20, 20}, {-10, -10, 9, 9}},
        {{INT_MAX, 0, INT_MAX, 1}, {0, 0, INT_MAX, 1}, {INT_MAX, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const IntRect r = intersectRect(c.a, c.b);
        EXPECT_EQ(r.x, c.expected.x) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        EXPECT_EQ(r.y, c.expected.y) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        EXPECT_EQ(r.width, c.expected.width) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        EXPECT_EQ(r.height, c.expected.height) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
}
