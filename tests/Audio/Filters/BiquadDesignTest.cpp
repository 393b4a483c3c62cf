// The shared biquad designs: the K-weighting sections against the
// coefficients the loudness standard publishes for 48 kHz, and the
// normalised form the direct-form runners take.
#include "Audio/Filters/BiquadDesign.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;

TEST(BiquadDesign, KWeightingAt48kHzIsTheStandardsFilter)
{
    double highPass[5], shelf[5];
    BiquadCoefs c;
    kWeightingHighPass(c, 48000.0);
    biquadRecursionCoefs(c, highPass);
    kWeightingShelf(c, 48000.0);
    biquadRecursionCoefs(c, shelf);
    // b0, b1, b2, then -a1, -a2 (the recursion's signs).
    const double wantedHighPass[5] = {1.0, -2.0, 1.0, 1.99004745483398, -0.99007225036621};
    const double wantedShelf[5] = {
        1.53512485958697, -2.69169618940638, 1.19839281085285, 1.69065929318241, -0.73248077421585};
    for (int32_t i = 0; i < 5; ++i) {
        // The high-pass's numerator is the standard's up to the gain of its
        // normalisation, which the loudness scale takes up.
        if (i >= 3)
            EXPECT_NEAR(highPass[i], wantedHighPass[i], 1e-6) << i;
        else
            EXPECT_NEAR(highPass[i] / highPass[0], wantedHighPass[i], 1e-6) << i;
        // The shelf is made from its gain, frequency and bandwidth, which
        // the standard rounds: it lies within 2e-4 of the published one.
        EXPECT_NEAR(shelf[i], wantedShelf[i], 2e-4) << i;
    }
}

TEST(BiquadDesign, RecursionFormDividesByA0AndNegatesTheDenominator)
{
    BiquadCoefs c {{2.0, 4.0, 6.0}, {2.0, -1.0, 0.5}};
    double out[5];
    biquadRecursionCoefs(c, out);
    const double wanted[5] = {1.0, 2.0, 3.0, 0.5, -0.25};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], wanted[i]) << i;
    // The cookbook low-pass passes DC at unity: the numerator's sum equals
    // one less the recursion's sum.
    rbjLowPass(c, std::cos(0.3), 0.2);
    biquadRecursionCoefs(c, out);
    EXPECT_NEAR(out[0] + out[1] + out[2], 1.0 - out[3] - out[4], 1e-15);
}
