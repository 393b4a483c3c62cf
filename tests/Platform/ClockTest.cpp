/*
 * Checks that successive tick readings do not decrease and match the seconds reading.
 */
#include "Platform/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, TicksNeverGoBackwardsAndSecondsAgree)
{
    uint64_t last = dax::platform::monotonicTicks();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = dax::platform::monotonicTicks();
        ASSERT_GE(now, last);
        last = now;
    }
    double s = dax::platform::monotonicSeconds();
    // Ticks count nanoseconds, hence 1e9; the tolerance absorbs time passing between both calls.
    EXPECT_NEAR(s, double(dax::platform::monotonicTicks()) / 1e9, 1.0);
}
