#include "Audio/ParamFilters/AudioParamFilterMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dax;

namespace {

std::vector<double> layout(double lo, double hi, bool iso, double n, double* ratio = nullptr, bool* ok = nullptr)
{
    CInlineArray<double> bands;
    double r = 0;
    const bool written = mbBandLayout(lo, hi, iso, n, bands, r);
    if (ratio)
        *ratio = r;
    if (ok)
        *ok = written;
    return std::vector<double>(bands.begin(), bands.end());
}

} // namespace

TEST(ParamFilterMath, MidSideBypassNeedsACompletePair)
{
    struct Case {
        std::vector<double> pairs;
        double out;
    } cases[] = {
        {{1, 1, 0, 0, 2, 0, 0, 0}, 0.0}, // pair 1 is complete
        {{1, 2, 3, 4, 0, 0, 0, 0}, 1.0},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 1.0},
        {{0, 0, 0, 0, 0, 0, 4.4, 3.6}, 0.0}, // values round to 4, 4
        {{}, 1.0},
        // Indices outside 1 to 4 name no pair, however often they appear.
        {{5, 5, 7, 7, -1, -1, 1e300, 1e300}, 1.0},
        {{9, 9, 2, 2}, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bypassMSValue(c.pairs.data(), int32_t(c.pairs.size())), c.out) << c.pairs.size();
}

TEST(ParamFilterMath, OversamplingBypassTruthTable)
{
    // States "Auto;1X;2X;4X;8X" = 0..4; h the host's oversampling mode.
    struct Case {
        double m, h, out;
    } cases[] = {
        {1, 0, 1}, {0, 0, 1}, {0, 2, 0}, {2, 0, 0}, {1, -1, 0}, {4, 3, 0}, {1, 3, 1}, {0.6, 0.4, 1}, {0, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bypassOSValue(c.m, c.h), c.out) << c.m << " " << c.h;
}

TEST(ParamFilterMath, ThirtyTwoBandsFromTwentyHertzToTwentyKilohertz)
{
    double ratio = 0;
    const std::vector<double> b = layout(20, 20000, false, 32, &ratio);
    ASSERT_EQ(b.size(), 32u);
    EXPECT_NEAR(ratio, std::pow(1000.0, 1.0 / 31), 1e-12);
    EXPECT_NEAR(ratio, 1.2496091, 1e-7);
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_NEAR(b[i], 20 * std::pow(1000.0, double(i) / 31), 1e-9 * b[i]) << i;
    EXPECT_EQ(b[0], 20.0);
    // The range may be given either way round.
    EXPECT_EQ(layout(20000, 20, false, 32), b);
}

TEST(ParamFilterMath, FewBandsEqualBoundsAndCaps)
{
    for (double n : {2.0, 1.0, 0.0, -5.0, 2.4})
        EXPECT_EQ(layout(50, 5000, false, n), std::vector<double>{50}) << n;
    double ratio = 0;
    // Equal bounds spread to 1.1 times the frequency.
    std::vector<double> b = layout(100, 100, false, 3, &ratio);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_DOUBLE_EQ(b[0], 100);
    EXPECT_NEAR(b[2], 110, 1e-9);
    EXPECT_NEAR(ratio, std::sqrt(1.1), 1e-12);
    // The band count is held at the largest a multiband process takes.
    EXPECT_EQ(layout(20, 20000, false, 1000).size(), size_t(kMBMaxBands));
    EXPECT_EQ(layout(20, 20000, false, 1e300).size(), size_t(kMBMaxBands));
}

TEST(ParamFilterMath, LowestFrequencyAtOrBelowZeroWritesNothing)
{
    for (double lo : {0.0, -20.0, std::nan("")}) {
        for (bool iso : {false, true}) {
            bool ok = true;
            EXPECT_TRUE(layout(lo, 20000, iso, 4, nullptr, &ok).empty());
            EXPECT_FALSE(ok) << lo << " " << iso;
        }
    }
}

TEST(ParamFilterMath, IsoGridThroughOneKilohertz)
{
    double ratio = 0;
    EXPECT_EQ(layout(20, 20000, true, 4, &ratio),
              (std::vector<double>{31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}));
    EXPECT_NEAR(ratio, 2.0, 1e-15);
    // Below 1000 Hz only: no 1000 Hz band.
    EXPECT_EQ(layout(100, 900, true, 4), (std::vector<double>{125, 250, 500}));
    // Two octaves (index 6).
    EXPECT_EQ(layout(20, 20000, true, 6), (std::vector<double>{62.5, 250, 1000, 4000, 16000}));
    // Indices outside the table are held within it: -3 acts as 0 (a third
    // of an octave), 99 as 7 (2.5 octaves).
    EXPECT_EQ(layout(20, 20000, true, -3), layout(20, 20000, true, 0));
    EXPECT_EQ(layout(20, 20000, true, 99), layout(20, 20000, true, 7));
    EXPECT_NEAR(layout(20, 20000, true, 99, &ratio)[0], 1000 / std::pow(2.0, 2.5 * 2), 1e-9);
    EXPECT_NEAR(ratio, std::pow(2.0, 2.5), 1e-12);
    // A third of an octave from 1e-6 Hz to far beyond hearing: capped,
    // keeping the bands nearest 1000 Hz.
    const std::vector<double> wide = layout(1e-6, 1e30, true, 0);
    ASSERT_EQ(wide.size(), size_t(kMBMaxBands));
    EXPECT_NEAR(wide.back(), 1000 / std::pow(2.0, 1.0 / 3), 1e-9);
    const std::vector<double> huge = layout(5000, INFINITY, true, 0);
    ASSERT_EQ(huge.size(), size_t(kMBMaxBands));
    EXPECT_EQ(huge[0], 1000.0);
}

TEST(ParamFilterMath, BandwidthAndGainFits)
{
    const double r = std::pow(1000.0, 1.0 / 31);
    struct Case {
        int32_t mode;
        double bw, gain;
    } cases[] = {
        {0, 0.50238, 0.43557}, {1, 0.43267, 0.49200}, {2, 0.39187, 0.53167}, {3, 0.36291, 0.56295},
        {7, 0.50238, 0.43557}, // unknown modes fit like mode 0
        {-1, 0.50238, 0.43557},
    };
    for (const Case& c : cases) {
        const MBFit f = mbBandFit(c.mode, r);
        EXPECT_NEAR(f.bw, c.bw, 5e-6) << c.mode;
        EXPECT_NEAR(f.gain, c.gain, 5e-6) << c.mode;
    }
    const MBFit narrow = mbBandFit(0, 1.1);
    EXPECT_NEAR(narrow.bw, 0.21356, 5e-6);
    EXPECT_NEAR(narrow.gain, 0.41481, 5e-6);
    // The two pieces of mode 0 meet at their split.
    const MBFit below = mbBandFit(0, std::nextafter(1.19377664, 0.0));
    const MBFit at = mbBandFit(0, 1.19377664);
    EXPECT_NEAR(below.bw, at.bw, 3e-4);
    EXPECT_NEAR(below.gain, at.gain, 3e-4);
}

TEST(ParamFilterMath, EnvelopeSamplingExtendsTheEndSegments)
{
    const double x[] = {0.0, 0.25, 0.5, 1.0};
    const double y[] = {0.0, 1.0, 1.0, 0.0};
    struct Case {
        double t, v;
    } cases[] = {{0, 0}, {0.125, 0.5}, {0.25, 1}, {0.4, 1}, {0.75, 0.5}, {1, 0}, {-0.25, -1}, {1.5, -1}};
    for (const Case& c : cases)
        EXPECT_NEAR(envSample(x, y, 4, c.t), c.v, 1e-12) << c.t;
    // Two points: one segment; equal abscissas take the middle.
    EXPECT_NEAR(envSample(x, y, 2, 0.5), 2.0, 1e-12);
    const double same[] = {0.3, 0.3};
    const double ys[] = {1.0, 3.0};
    EXPECT_EQ(envSample(same, ys, 2, 0.9), 2.0);
}

TEST(ParamFilterMath, DivisionByZeroIsRefused)
{
    double out = 7;
    EXPECT_TRUE(paramDivide(0.5, 4.0, out));
    EXPECT_EQ(out, 0.125);
    EXPECT_FALSE(paramDivide(1.0, 0.0, out));
    EXPECT_FALSE(paramDivide(1.0, -0.0, out));
    EXPECT_EQ(out, 0.125);
}
