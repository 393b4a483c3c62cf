// The LED meter's arithmetic: lamps along a length, stripes across a
// thickness, the lamp masks, zone colours, lit lamps, density and opacity,
// and the blend factors at which a run's pixels may change.
#include "UI/Controls/Meters/LevelMeterLamps.h"

#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "Other/LinearBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace dax;

namespace {

struct Geometry {
    const char* what;
    LampGeometry geo;
    int32_t count;
    int32_t offset;
    int32_t partial;
    double lo;
    double hi;
};

std::vector<int32_t> stripes(double thickness, int32_t count, bool half, int32_t& base)
{
    CInlineArray<int32_t> widen;
    base = layoutStripes(thickness, count, half, widen);
    std::vector<int32_t> sizes;
    for (int32_t i = 0; i < widen.count; ++i)
        sizes.push_back(base + widen[i]);
    return sizes;
}

std::vector<uint32_t> mask(int32_t w, int32_t h, LampMaskStyle style)
{
    std::vector<uint32_t> px(size_t(w * h));
    buildLampMask(w, h, style, px.data());
    return px;
}

uint32_t grey(int g)
{
    return 0xFF000000u + uint32_t(g) * 0x010101u;
}

} // namespace

TEST(LevelMeterLamps, LampsAlongTheLength)
{
    const Geometry cases[] = {
        // The last lamp misses 4 pixels (more than 8 / 3): shown in part,
        // the scale ends with the last whole lamp.
        {"100 / 8", {100, 8, false, false, false}, 13, 0, 4, 0, 95},
        // Missing 2: counts as whole.
        {"102 / 8", {102, 8, false, false, false}, 13, 0, 0, 0, 101},
        {"100 / 8 from the origin", {100, 8, false, false, true}, 13, 0, 4, 4, 99},
        // The zero lamp in the middle, starting at pixel 47.
        {"zero-based 101 / 8", {101, 8, false, true, false}, 11, -6, 0, 7, 94},
        {"zero-based 101 / 8 from the origin", {101, 8, false, true, true}, 11, 7, 0, 7, 94},
        // Flat and zero-based: always odd.
        {"flat zero-based 100", {100, 1, true, true, false}, 99, 0, 0, 0, 98},
        {"flat zero-based 101", {101, 1, true, true, false}, 101, 0, 0, 0, 100},
        {"flat 100", {100, 1, true, false, false}, 100, 0, 0, 0, 99},
        {"shorter than a lamp", {3, 8, false, false, false}, 1, 0, 3, 0, -1},
        {"zero-based, shorter than a lamp", {5, 8, false, true, false}, 1, 1, 0, 0, 4},
    };
    for (const Geometry& c : cases) {
        SCOPED_TRACE(c.what);
        const LampLayout l = layoutLamps(c.geo);
        EXPECT_EQ(l.lampCount, c.count);
        EXPECT_EQ(l.lampOffset, c.offset);
        EXPECT_EQ(l.partialLampSize, c.partial);
        EXPECT_EQ(l.lo, c.lo);
        EXPECT_EQ(l.hi, c.hi);
    }
}

TEST(LevelMeterLamps, StripesShareTheThickness)
{
    int32_t base = 0;
    EXPECT_EQ(stripes(20, 3, false, base), (std::vector<int32_t>{7, 6, 7}));
    EXPECT_EQ(base, 6);
    // Half margin: 6 over 25 pixels.
    EXPECT_EQ(stripes(20, 4, true, base), (std::vector<int32_t>{6, 7, 6, 6}));
    EXPECT_EQ(base, 6);
    EXPECT_EQ(stripes(12.4, 1, false, base), (std::vector<int32_t>{12}));
    EXPECT_EQ(stripes(12, 1, true, base), (std::vector<int32_t>{24}));
    EXPECT_TRUE(stripes(12, 0, false, base).empty());
    // Where they start: 7, 6, 7 from the edge; with the half margin 6, 7,
    // 6, 6 from half the base thickness before it.
    CInlineArray<int32_t> widen, start;
    equalStripeStarts(layoutStripes(20, 3, false, widen), widen, false, start);
    EXPECT_EQ(std::vector<int32_t>(start.begin(), start.end()), (std::vector<int32_t>{0, 7, 13}));
    equalStripeStarts(layoutStripes(20, 4, true, widen), widen, true, start);
    EXPECT_EQ(std::vector<int32_t>(start.begin(), start.end()), (std::vector<int32_t>{-3, 3, 10, 16}));
}

// Stripes over bands at their centres across: each reaches halfway to its
// neighbours' centres, the outer ones as far beyond their own.
TEST(LevelMeterLamps, BandStripesStandOverTheirCentres)
{
    struct Case {
        const char* what;
        std::vector<double> centres;
        int32_t base;
        std::vector<int32_t> starts;
        std::vector<int32_t> sizes;
    };
    const Case cases[] = {
        {"a step of 20 pixels", {10, 30, 50}, 20, {0, 20, 40}, {20, 20, 20}},
        {"an axis running the other way", {50, 30, 10}, 20, {40, 20, 0}, {20, 20, 20}},
        // Edges at -5.685, 6.685, 19.055, 31.425 and 43.795.
        {"a step of 12.37 pixels", {0.5, 12.87, 25.24, 37.61}, 12, {-6, 7, 19, 31}, {13, 12, 12, 13}},
        {"bands closer than a pixel", {5.0, 5.2, 5.4}, 1, {5, 5, 5}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInlineArray<int32_t> start, widen;
        const int32_t n = int32_t(c.centres.size());
        const int32_t base = layoutBandStripes(c.centres.data(), n, start, widen);
        EXPECT_EQ(base, c.base);
        std::vector<int32_t> starts, sizes;
        for (int32_t i = 0; i < start.count; ++i) {
            starts.push_back(start[i]);
            sizes.push_back(base + widen[i]);
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_TRUE(stripesStandOver(c.centres.data(), n, base, start, widen));
    }
}

// Centres at any distance, or not numbers at all, give stripes whose starts
// and ends fit an int32: centres two billion pixels apart once overflowed
// the width of a stripe. Checked under the behaviour checker for the
// arithmetic on the way.
TEST(LevelMeterLamps, BandStripesStayInRangeForCentresAtAnyDistance)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<double> centres;
    };
    const Case cases[] = {
        {"two billion pixels apart", {-1e9, 1e9}},
        {"at the int32 ends", {-2147483648.0, 2147483647.0, 0.0}},
        {"beyond the int32 range", {-3e9, 0.0, 3e9}},
        {"the other way along", {1e300, 5.0, -1e300}},
        {"infinities", {-inf, 0.0, inf}},
        {"not numbers", {nan, 10.0, nan, 30.0}},
        {"all at one place far out", {4e9, 4e9, 4e9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInlineArray<int32_t> start, widen;
        const int32_t n = int32_t(c.centres.size());
        const int32_t base = layoutBandStripes(c.centres.data(), n, start, widen);
        EXPECT_GE(base, 1);
        ASSERT_EQ(start.count, n);
        for (int32_t i = 0; i < n; ++i) {
            const int64_t end = int64_t(start[i]) + base + widen[i];
            EXPECT_LE(end, int64_t(INT32_MAX)) << i;
            EXPECT_GE(int64_t(start[i]), int64_t(INT32_MIN)) << i;
        }
    }
}

// Equal stripes stand over their bands where each lies within a pixel (or a
// sixteenth of the step between bands) of its band's centre: 32 bands over
// the whole width do, a few bands or bands over part of it do not.
TEST(LevelMeterLamps, EqualStripesStandOverBandsOnlyOverTheWholeWidth)
{
    struct Case {
        const char* what;
        int32_t count;
        double from; // the first band's centre; the last one's is at 368.5
        bool standOver;
    };
    const Case cases[] = {
        {"32 bands over 369 pixels", 32, 0.5, true},
        {"3 bands over 369 pixels", 3, 0.5, false},
        {"32 bands from pixel 156", 32, 156.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInlineArray<int32_t> widen;
        const int32_t base = layoutStripes(369.0, c.count, true, widen);
        CInlineArray<int32_t> start;
        equalStripeStarts(base, widen, true, start);
        std::vector<double> centres;
        for (int32_t i = 0; i < c.count; ++i)
            centres.push_back(c.from + (368.5 - c.from) * i / (c.count - 1));
        EXPECT_EQ(stripesStandOver(centres.data(), c.count, base, start, widen), c.standOver);
    }
}

TEST(LevelMeterLamps, MasksAreShadedGreyLamps)
{
    const uint32_t border = 0xFFA0A0A0, sep = 0xFF646464;
    // Vertical, 6 wide, lamps of 4: separator on top, shading in rows 1, 2.
    {
        const auto px = mask(6, 4, {true, false, false, false});
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(px[x], sep);
            EXPECT_EQ(px[18 + x], border);
        }
        for (int x = 1; x <= 4; ++x) {
            EXPECT_EQ(px[6 + x], grey(255)) << x;
            EXPECT_EQ(px[12 + x], grey(224)) << x;
        }
        EXPECT_EQ(px[6], border);
        EXPECT_EQ(px[11], border);
    }
    // Inverted: separator at the bottom, shading from row 0.
    {
        const auto px = mask(6, 4, {true, false, true, false});
        EXPECT_EQ(px[18], sep);
        EXPECT_EQ(px[1], grey(255));
        EXPECT_EQ(px[7], grey(224));
        EXPECT_EQ(px[13], border);
    }
    // Horizontal, lamps 5 wide, 4 thick: separator in column 4, greys
    // 255, 234, 213, 192 across columns 0..3 of rows 1 and 2.
    {
        const auto px = mask(5, 4, {false, false, false, false});
        const int greys[4] = {255, 234, 213, 192};
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(px[y * 5 + 4], sep);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(px[5 + x], grey(greys[x])) << x;
            EXPECT_EQ(px[10 + x], grey(greys[x])) << x;
            EXPECT_EQ(px[x], border);
            EXPECT_EQ(px[15 + x], border);
        }
    }
    // A flat meter's one-pixel lamp.
    {
        const auto px = mask(5, 1, {true, true, false, false});
        EXPECT_EQ(px, (std::vector<uint32_t>{border, 0xFFF0F0F0, 0xFFF0F0F0, 0xFFF0F0F0, border}));
    }
    EXPECT_EQ(lampShadeGrey(0, 2), 255);
    EXPECT_EQ(lampShadeGrey(1, 2), 224);
}

TEST(LevelMeterLamps, ZoneColours)
{
    // Range -60 .. 6, yellow at -12, red at 0.
    const double yellow = 48.0 / 66.0, red = 60.0 / 66.0;
    EXPECT_NEAR(yellow, 0.727273, 1e-6);
    EXPECT_NEAR(red, 0.909091, 1e-6);
    const LampRgb z1{0.0, 1.0, 0.0}, z2{1.0, 1.0, 0.0}, z3{1.0, 0.0, 0.0};
    // The middle of three lamps: Z1 + (Z2 - Z1) x 0.472656.
    const LampRgb mid = lampZoneColor(1, 3, red, yellow, false, z1, z2, z3);
    EXPECT_NEAR(mid.r, 0.472656, 1e-6);
    EXPECT_NEAR(mid.g, 1.0, 1e-12);
    const LampRgb top = lampZoneColor(2, 3, red, yellow, false, z1, z2, z3);
    EXPECT_EQ(top.r, 1.0);
    EXPECT_EQ(top.g, 0.0);
    const LampRgb bottom = lampZoneColor(0, 3, red, yellow, false, z1, z2, z3);
    EXPECT_EQ(bottom.r, 0.0);
    EXPECT_EQ(bottom.g, 1.0);
}

TEST(LevelMeterLamps, MirroredColoursAboutTheZeroLamp)
{
    // 11 lamps, zero lamp 5.
    EXPECT_EQ(lampColorIndex(4, 11, 5, true), 5);
    EXPECT_EQ(lampColorIndex(6, 11, 5, true), 5);
    EXPECT_EQ(lampColorIndex(3, 11, 5, true), 6);
    EXPECT_EQ(lampColorIndex(7, 11, 5, true), 6);
    EXPECT_EQ(lampColorIndex(5, 11, 5, true), 4);
    EXPECT_EQ(lampColorIndex(7, 11, 5, false), 7);
    EXPECT_EQ(lampColorIndex(14, 11, 5, false), 10);
}

TEST(LevelMeterLamps, WhichLampsALevelLights)
{
    struct Case {
        const char* what;
        double level; // in lamps, after the half-lamp shift
        double base;
        LampSpan expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        // At lamp 5's centre: 0..5 lit, lamp 6 at 0; the base's run (lamp
        // -1 at 0.5) lies outside the view.
        {"centre of lamp 5", 5.0, -0.5, {-1, 0.5, 6, 0.0}},
        {"a quarter lamp more", 5.25, -0.5, {-1, 0.5, 6, 0.25}},
        // What a record that is not a number lights: nothing; an infinite
        // one: every lamp.
        // Below the range the base is the level itself.
        {"not a number", nan, nan, {-1, 1.0, 0, 0.0}},
        {"infinite", inf, -0.5, {-1, 0.5, 13, 0.0}},
        {"far below", -inf, -inf, {-1, 1.0, 0, 0.0}},
        {"far above", 1e12, -0.5, {-1, 0.5, 13, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LampSpan s = lampSpan(c.level, c.base, 13);
        EXPECT_EQ(s.lo, c.expected.lo);
        EXPECT_DOUBLE_EQ(s.loFrac, c.expected.loFrac);
        EXPECT_EQ(s.hi, c.expected.hi);
        EXPECT_DOUBLE_EQ(s.hiFrac, c.expected.hiFrac);
        EXPECT_EQ(s.isEmpty, std::isnan(c.level) || c.level == -std::numeric_limits<double>::infinity());
        EXPECT_GE(s.lo, -1);
        EXPECT_LE(s.hi, 13);
    }
}

TEST(LevelMeterLamps, DensityDecaysAndFills)
{
    // Peak time 1 s, updates 0.1 s apart: x 10^-0.1 and +0.9 per lamp passed.
    EXPECT_NEAR(densityDecay(0.1, 1.0), 0.794328, 1e-6);
    EXPECT_NEAR(densityGain(0.1, 1.0, false), 0.9, 1e-12);
    EXPECT_NEAR(densityGain(0.1, 1.0, true), 1.2, 1e-12);
    struct Case {
        const char* what;
        double dt;
        double peakTime;
        double decay;
        double gain;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"peak time 0 counts as 0.01 s", 0.001, 0.0, std::pow(10.0, -0.1), 0.09},
        {"peak time below 0.01 s", 0.001, 0.0001, std::pow(10.0, -0.1), 0.09},
        {"peak time not a number", 0.001, nan, std::pow(10.0, -0.1), 0.09},
        {"infinite peak time", 0.001, inf, std::pow(10.0, -0.1), 0.09},
        {"step not a number", nan, 1.0, 1.0, 0.0},
        {"negative step", -0.5, 1.0, 1.0, 0.0},
        {"infinite step", inf, 1.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(densityDecay(c.dt, c.peakTime), c.decay, 1e-9);
        EXPECT_NEAR(densityGain(c.dt, c.peakTime, false), c.gain, 1e-9);
    }
}

TEST(LevelMeterLamps, RunOpacity)
{
    EXPECT_DOUBLE_EQ(lampRunOpacity(0.0, false), 0.1);
    EXPECT_DOUBLE_EQ(lampRunOpacity(0.0, true), 0.025);
    EXPECT_DOUBLE_EQ(lampRunOpacity(1.0, false), 1.0);
    EXPECT_DOUBLE_EQ(lampRunOpacity(3.0, false), 1.0);
    EXPECT_DOUBLE_EQ(lampRunOpacity(0.5, false), 0.55);
    EXPECT_DOUBLE_EQ(lampRunOpacity(std::numeric_limits<double>::quiet_NaN(), false), 0.1);
}

// The steps against the rounded blend worked out for every factor and
// difference.
TEST(LevelMeterLamps, BlendFactorStepsAreWhereSomeRoundedDifferenceMoves)
{
    const struct {
        int32_t lo, hi;
    } ranges[] = {{-255, 255}, {-40, 90}, {0, 0}, {7, 7}, {-255, -200}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.lo << ".." << r.hi);
        BlendFactorSteps steps;
        findBlendFactorSteps(r.lo, r.hi, steps);
        for (int32_t f = 1; f < BlendFactorSteps::kStoring; ++f) {
            bool moves = false;
            for (int32_t x = r.lo; x <= r.hi && !moves; ++x)
                moves = ((x * f + 16384) >> 15) != ((x * (f - 1) + 16384) >> 15);
            ASSERT_EQ(!blendFactorsDrawAlike(steps, f - 1, f), moves) << f;
        }
    }
}

// Every byte value of a four-byte layer's opaque pixels drawn over every
// byte value below, with two factors: the pictures are the same exactly
// when the factors draw alike.
TEST(LevelMeterLamps, FactorsThatDrawAlikeSetTheSameBytesOverAnyBackground)
{
    constexpr int32_t n = 256;
    std::vector<uint8_t> source(size_t(n) * n * 4);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            uint8_t* p = &source[(size_t(y) * n + size_t(x)) * 4];
            p[0] = p[1] = p[2] = uint8_t(x);
            p[3] = 255;
        }
    CImageLayer layer;
    layer.setup(0, n, n, 0, 0, 1.0, 0.0, 0, 0, 0, 4, -1, source.data(), 32);
    layer.encodeAlphaRuns(source.data(), 32);
    CLinearBitmap below, a, b;
    ASSERT_EQ(below.setSize(n, n, true), nullptr);
    ASSERT_EQ(a.setSize(n, n, true), nullptr);
    ASSERT_EQ(b.setSize(n, n, true), nullptr);
    for (int32_t y = 0; y < n; ++y)
        std::memset(below.pixelAt(0, y), y, size_t(n) * 4);
    LayerDrawOp op;
    CColor table;
    setupLayerDrawOp(op, layer, table, true, 1.0);
    ASSERT_NE(op.layer, nullptr);
    auto draw = [&](CLinearBitmap& into, int32_t f) {
        into.copyFrom(below);
        setLayerDrawFactor(op, f);
        into.drawLayer(op, 0, 0, into.bounds());
    };
    BlendFactorSteps steps;
    findBlendFactorSteps(-255, 255, steps);
    // Neighbouring factors where lamps fade out and where they are bright,
    // wider moves, nothing drawn, and the ends where the draw stores.
    std::vector<std::pair<int32_t, int32_t>> pairs = {{0, 164}, {0, 1}, {32639, 32640}, {32640, 32768},
        {32700, 32767}, {3277, 3280}, {3300, 3302}, {20000, 20001}};
    for (int32_t f = 3277; f < 3600; ++f)
        pairs.push_back({f, f + 1});
    for (int32_t f = 160; f < 400; f += 3)
        pairs.push_back({f + 2, f});
    int alike = 0, apart = 0;
    for (const auto& [f1, f2] : pairs) {
        SCOPED_TRACE(testing::Message() << f1 << " and " << f2);
        draw(a, f1);
        draw(b, f2);
        bool same = true;
        for (int32_t y = 0; y < n && same; ++y)
            same = std::memcmp(a.pixelAt(0, y), b.pixelAt(0, y), size_t(n) * 4) == 0;
        ASSERT_EQ(blendFactorsDrawAlike(steps, f1, f2), same);
        (same ? alike : apart)++;
    }
    // Both answers were seen.
    EXPECT_GT(alike, 10);
    EXPECT_GT(apart, 10);
    // A factor below 0 counts as 0, whatever word the other lies in.
    EXPECT_TRUE(blendFactorsDrawAlike(steps, -1, -2));
    EXPECT_TRUE(blendFactorsDrawAlike(steps, -70, 0));
    for (int32_t f : {1, 63, 64, 164, 4000})
        EXPECT_EQ(blendFactorsDrawAlike(steps, -5, f), blendFactorsDrawAlike(steps, 0, f)) << f;
}
