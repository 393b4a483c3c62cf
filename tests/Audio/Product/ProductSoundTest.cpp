// The product's whole graph run in process from its own definitions: the
// harmonics a sine produces follow the harmonic curves, saturation adds odd
// harmonics, mid/side coding and channel groups route the channels as set,
// and input far above full scale leaves the output finite and bounded.
#include "Audio/Product/ProductTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using producttest::levelAt;
using producttest::lin;
using producttest::Product;
using producttest::sine;

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kLength = 48000;   // one second
constexpr size_t kWindow = 16384;   // measured at the end, well after the latency
constexpr size_t kFrom = kLength - kWindow;

struct Levels {
    double h1, h2, h3, h4, h5;
};

Levels levelsOf(const std::vector<float>& x, double f0 = 1000.0)
{
    return Levels {levelAt(x, kFrom, kWindow, kRate, f0), levelAt(x, kFrom, kWindow, kRate, 2 * f0),
        levelAt(x, kFrom, kWindow, kRate, 3 * f0), levelAt(x, kFrom, kWindow, kRate, 4 * f0),
        levelAt(x, kFrom, kWindow, kRate, 5 * f0)};
}

void setFlat(Product& p, const std::string& curve, double db, int32_t group = 0)
{
    p.setValues("param-group-mb." + curve, {20, lin(db), 20000, lin(db)}, group);
}

} // namespace

TEST(ProductSound, HarmonicLevelsFollowTheirCurves)
{
    struct Change {
        double h2, h3, h4; // curve levels in dB
    };
    // Defaults first (+6, 0, -6 dB), then each curve moved its own way.
    const Change changes[] = {{6, 0, -6}, {12, -6, -3}, {0, 6, -12}};
    for (double oversampling : {1.0, 2.0}) {
        Levels base {};
        for (size_t k = 0; k < std::size(changes); ++k) {
            Product p;
            ASSERT_EQ(p.error, "");
            p.setValues("oversampling", {oversampling});
            setFlat(p, "env-harm2", changes[k].h2);
            setFlat(p, "env-harm3", changes[k].h3);
            setFlat(p, "env-harm4", changes[k].h4);
            p.start(kRate);
            const auto out = p.render(sine(2, kRate, 1000.0, 0.25, kLength));
            const Levels l = levelsOf(out[0]);
            const std::string what = "oversampling " + std::to_string(int(oversampling)) + ", case " +
                                     std::to_string(k);
            // The dry signal passes unchanged in level.
            EXPECT_NEAR(l.h1, 20 * std::log10(0.25), 0.5) << what;
            if (k == 0) {
                base = l;
                // Every harmonic is clearly there.
                EXPECT_GT(l.h2, -60.0) << what;
                EXPECT_GT(l.h3, -60.0) << what;
                EXPECT_GT(l.h4, -80.0) << what;
                continue;
            }
            EXPECT_NEAR(l.h2 - base.h2, changes[k].h2 - changes[0].h2, 0.5) << what;
            EXPECT_NEAR(l.h3 - base.h3, changes[k].h3 - changes[0].h3, 0.5) << what;
            EXPECT_NEAR(l.h4 - base.h4, changes[k].h4 - changes[0].h4, 0.5) << what;
            // Both channels alike.
            EXPECT_NEAR(levelsOf(out[1]).h2, l.h2, 0.01) << what;
        }
    }
}

TEST(ProductSound, MutedHarmonicsLeaveOnlyTheDrySignal)
{
    Product p;
    ASSERT_EQ(p.error, "");
    for (const char* m : {"mute2", "mute3", "mute4"})
        p.setValues(std::string("param-group-mb.") + m, {1});
    p.start(kRate);
    const Levels l = levelsOf(p.render(sine(2, kRate, 1000.0, 0.25, kLength))[0]);
    EXPECT_NEAR(l.h1, 20 * std::log10(0.25), 0.5);
    EXPECT_LT(l.h2, -120.0);
    EXPECT_LT(l.h3, -120.0);
    EXPECT_LT(l.h4, -120.0);
}

TEST(ProductSound, SaturationRaisesOddHarmonics)
{
    // A low "Sat" curve drives the saturator hard (the curve is the level
    // at which saturation sets in). The complex powers alone make nothing
    // above the 4th harmonic; the saturator adds the 5th and 7th.
    double off5 = 0, off7 = 0, on5 = 0, on7 = 0;
    for (bool sat : {false, true}) {
        Product p;
        ASSERT_EQ(p.error, "");
        p.setValues("param-group-mb.sat-enable", {sat ? 1.0 : 0.0});
        setFlat(p, "env-sat", -24);
        p.start(kRate);
        const auto out = p.render(sine(2, kRate, 1000.0, 0.5, kLength));
        (sat ? on5 : off5) = levelAt(out[0], kFrom, kWindow, kRate, 5000.0);
        (sat ? on7 : off7) = levelAt(out[0], kFrom, kWindow, kRate, 7000.0);
    }
    EXPECT_LT(off5, -120.0);
    EXPECT_LT(off7, -120.0);
    EXPECT_GT(on5, -80.0);
    EXPECT_GT(on7, -90.0);
}

TEST(ProductSound, ChannelGroupsAndMidSideRouteAsSet)
{
    // Left and right in groups 0 and 1; group 1 generates no harmonics.
    // The same signal on both channels is all mid: coded as mid and side,
    // the harmonics of the mid channel (group 0) reach both outputs.
    for (bool midSide : {false, true}) {
        Product p;
        ASSERT_EQ(p.error, "");
        p.setValues("io-params.grouping", {0, 1, 2, 2, 3, 3, 4, 4});
        for (const char* m : {"mute2", "mute3", "mute4"})
            p.setValues(std::string("param-group-mb.") + m, {1}, 1);
        if (midSide)
            p.setValues("io-params.ms-pairs", {1, 1, 0, 0, 0, 0, 0, 0});
        p.start(kRate);
        const auto out = p.render(sine(2, kRate, 1000.0, 0.25, kLength));
        const Levels left = levelsOf(out[0]), right = levelsOf(out[1]);
        EXPECT_GT(left.h2, -60.0) << midSide;
        EXPECT_NEAR(right.h1, 20 * std::log10(0.25), 0.5) << midSide;
        if (midSide)
            EXPECT_NEAR(right.h2, left.h2, 0.5);
        else
            EXPECT_LT(right.h2, -120.0);
    }
}

// Input far above full scale, as a host may pass it on from a fault before
// the plug-in: one sample of 3e38 and, once that has settled, a 10 ms burst
// at +60 dBFS, in a sine at half scale. In every factory program and
// oversampling mode the output stays finite and below the burst's own level
// (the input is held at +12 dBFS, so the fourth harmonic, a fourth power,
// rises at most 48 dB above its full-scale level), and half a second after
// each it is what an instance that never saw them gives, within -100 dBFS.
class ProductHotInput : public ::testing::TestWithParam<int32_t> { };

TEST_P(ProductHotInput, StaysFiniteBoundedAndSettlesInHalfASecond)
{
    constexpr size_t kSpikeAt = 2400; // 50 ms
    constexpr size_t kBurstAt = 31200; // 650 ms
    constexpr size_t kBurst = 480; // 10 ms
    constexpr size_t kSettle = 24000; // 0.5 s
    constexpr size_t kLength = kBurstAt + kBurst + kSettle + 4800;
    const std::vector<std::vector<float>> clean = sine(2, kRate, 1000.0, 0.5, kLength);
    std::vector<std::vector<float>> hot = clean;
    for (auto& c : hot) {
        c[kSpikeAt] = 3e38f;
        for (size_t i = kBurstAt; i < kBurstAt + kBurst; ++i)
            c[i] *= 2000.0f;
    }
    // Where the output must be back: from half a second after the spike to
    // the burst, and from half a second after the burst to the end.
    auto settled = [&](size_t i) {
        return (i >= kSpikeAt + 1 + kSettle && i < kBurstAt) || i >= kBurstAt + kBurst + kSettle;
    };
    const int32_t program = GetParam();
    for (double oversampling : {1.0, 2.0, 3.0, 4.0}) { // 1X .. 8X
        auto render = [&](const std::vector<std::vector<float>>& in) {
            Product p;
            EXPECT_EQ(p.error, "");
            p.wrapper->paramRegistry->setCurrentProgram(program, nullptr);
            p.setValues("oversampling", {oversampling});
            p.start(kRate);
            return p.render(in);
        };
        const auto reference = render(clean);
        const auto out = render(hot);
        const std::string what = "oversampling " + std::to_string(int(oversampling));
        double peak = 0, late = 0;
        for (size_t c = 0; c < out.size(); ++c)
            for (size_t i = 0; i < kLength; ++i) {
                ASSERT_TRUE(std::isfinite(out[c][i])) << what << " at " << i;
                peak = std::max(peak, double(std::fabs(out[c][i])));
                if (settled(i))
                    late = std::max(late, std::fabs(double(out[c][i]) - reference[c][i]));
            }
        EXPECT_LT(peak, 1000.0) << what;
        EXPECT_LT(late, 1e-5) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(FactoryPrograms, ProductHotInput, ::testing::Range(0, 10));
