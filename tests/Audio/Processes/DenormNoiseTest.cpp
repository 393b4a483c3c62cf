// The denormal-noise generator: its first values, partial steps, range,
// level and seeds.
#include "Audio/Processes/DenormNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace dax;

namespace {

constexpr double kNoiseLow = -2.2737367544323206e-13; // -2^-42
// The subtracted 6.94e-18 is 2^-57, so the upper bound lies just under +2^-42 while the lower
// bound is exactly -2^-42.
constexpr double kNoiseHigh = 2.2737367544323206e-13 - 6.938893903907228e-18;

// The first values of a state seeded from counter value 0 (worked out
// independently of the generator).
const double kFirstValues[] = {-1.393815618477845e-13, 1.8497009479645499e-13, 1.7685852782278744e-13,
    -1.9068080447937064e-13, -1.4526574387829783e-13, -6.8486882831564344e-15, 1.95815585968262e-14,
    1.219233047855539e-13, -1.080871503411629e-13, 2.124481146559276e-13, -5.46229728115577e-14,
    -6.591949208711867e-14};

} // namespace

TEST(DenormNoise, FirstValuesOfCounterZero)
{
    DenormNoiseState s;
    setupDenormNoise(s, 1);
    double out[12];
    // Twelve values are three whole steps of four, so none is dropped.
    generateDenormNoise(s, out, 12);
    for (int32_t k = 0; k < 12; ++k)
        EXPECT_EQ(out[k], kFirstValues[k]) << k;
}

TEST(DenormNoise, PartialStepDropsTheRestOfItsValues)
{
    DenormNoiseState s;
    setupDenormNoise(s, 1);
    double five[5], next[4];
    // Five values take two steps of four: indices 0 to 4 are delivered and 5 to 7 are lost, so the
    // next call starts at index 8. Splitting a request therefore changes the sequence unless each
    // part is a multiple of four.
    generateDenormNoise(s, five, 5);
    generateDenormNoise(s, next, 4);
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(five[k], kFirstValues[k]) << k;
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(next[k], kFirstValues[8 + k]) << "continues after the second step, " << k;
}

TEST(DenormNoise, ValuesStayNearMinus253DbfsAndSeedsDiffer)
{
    DenormNoiseState a, b;
    seedDenormNoise(a);
    seedDenormNoise(b);
    EXPECT_FALSE(a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2);
    std::vector<double> v(100000);
    generateDenormNoise(a, v.data(), int32_t(v.size()));
    // Both extremes start outside the noise range, so the first sample replaces them.
    double low = 1, high = -1, power = 0;
    for (double x : v) {
        low = std::min(low, x);
        high = std::max(high, x);
        power += x * x;
    }
    EXPECT_GE(low, kNoiseLow);
    EXPECT_LE(high, kNoiseHigh);
    // Among 100000 uniform values, missing the outer 5% of the range at either end is practically
    // impossible, whatever the seed.
    EXPECT_LT(low, 0.9 * kNoiseLow) << "the whole range is used";
    EXPECT_GT(high, 0.9 * kNoiseHigh);
    // A uniform signal's mean square is a third of its squared peak, 4.8 dB lower: -252.9 - 4.8 is
    // about -257.6.
    EXPECT_NEAR(10.0 * std::log10(power / double(v.size())), -257.5, 1.0) << "uniform: peak -253 dBFS";
}
