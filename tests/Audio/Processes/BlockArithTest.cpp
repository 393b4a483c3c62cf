// The element-wise block arithmetic: its values, and every instruction set
// the processor has computing the same bits as SSE2 for every length (whole
// vectors and the elements after them) and for special values.
#include "Audio/Processes/BlockArith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace dax;

namespace {

// Runs one operation of a set on inputs a..d (x, y for the powers) and a
// scalar.
using Operation = void (*)(const BlockArithSet&, const std::vector<double>* in, double s, double* out, int32_t n);

struct NamedOperation {
    const char* name;
    Operation run;
};

const NamedOperation kOperations[] = {
    {"sum2",
        [](const BlockArithSet& k, const std::vector<double>* in, double, double* out, int32_t n) {
            k.sum2(in[0].data(), in[1].data(), out, n);
        }},
    {"sum3",
        [](const BlockArithSet& k, const std::vector<double>* in, double, double* out, int32_t n) {
            k.sum3(in[0].data(), in[1].data(), in[2].data(), out, n);
        }},
    {"sum4",
        [](const BlockArithSet& k, const std::vector<double>* in, double, double* out, int32_t n) {
            k.sum4(in[0].data(), in[1].data(), in[2].data(), in[3].data(), out, n);
        }},
    {"max2",
        [](const BlockArithSet& k, const std::vector<double>* in, double, double* out, int32_t n) {
            k.max2(in[0].data(), in[1].data(), out, n);
        }},
    {"max3",
        [](const BlockArithSet& k, const std::vector<double>* in, double, double* out, int32_t n) {
            k.max3(in[0].data(), in[1].data(), in[2].data(), out, n);
        }},
    {"max4",
        [](const BlockArithSet& k, const std::vector<double>* in, double, double* out, int32_t n) {
            k.max4(in[0].data(), in[1].data(), in[2].data(), in[3].data(), out, n);
        }},
    {"scale",
        [](const BlockArithSet& k, const std::vector<double>* in, double s, double* out, int32_t n) {
            k.scale(in[0].data(), s, out, n);
        }},
    {"square",
        [](const BlockArithSet& k, const std::vector<double>* in, double s, double* out, int32_t n) {
            k.square(in[0].data(), in[1].data(), out, n, s);
        }},
    {"cube",
        [](const BlockArithSet& k, const std::vector<double>* in, double s, double* out, int32_t n) {
            k.cube(in[0].data(), in[1].data(), out, n, s);
        }},
    {"fourth",
        [](const BlockArithSet& k, const std::vector<double>* in, double s, double* out, int32_t n) {
            k.fourth(in[0].data(), in[1].data(), out, n, s);
        }},
    {"harmonicSum",
        [](const BlockArithSet& k, const std::vector<double>* in, double s, double* out, int32_t n) {
            const HarmonicTerm terms[] = {{2, s}, {3, -s}, {0, 1.0}, {4, 0.5}};
            k.harmonicSum(in[0].data(), in[1].data(), 1.0, 1.0, terms, 4, out, n);
        }},
    {"harmonicSum of gained inputs",
        [](const BlockArithSet& k, const std::vector<double>* in, double s, double* out, int32_t n) {
            const HarmonicTerm all[] = {{2, s}, {3, -s}, {4, 0.5}};
            const HarmonicTerm some[] = {{4, s}, {2, 0.25}};
            k.harmonicSum(in[0].data(), in[1].data(), s, 1.0, all, 3, out, n);
            std::vector<double> more(size_t(n) + 1);
            k.harmonicSum(in[2].data(), in[3].data(), -2.5, s, some, 2, more.data(), n);
            for (int32_t i = 0; i < n; ++i)
                out[i] += more[size_t(i)];
        }},
};

const BlockArithSet* setOf(BlockArithId id)
{
    return id == BlockArithId::avx512 ? &blockArithAvx512
        : id == BlockArithId::avx2    ? &blockArithAvx2
                                      : &blockArithSse2;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(BlockArith, OperationsGiveTheirValues)
{
    // Small exact values, each element past a whole vector of the widest set
    // too (index 9 of 10), so that the vector part and the rest both count.
    struct Case {
        const char* name;
        std::vector<double> a, b, c, d;
        double s;
        double expected;
    };
    const Case cases[] = {
        {"sum2", {1.5}, {-4.0}, {}, {}, 0.0, -2.5},
        {"sum3", {1.0}, {2.0}, {4.0}, {}, 0.0, 7.0},
        {"sum4", {1.0}, {2.0}, {4.0}, {8.0}, 0.0, 15.0},
        {"max2", {-1.0}, {-3.0}, {}, {}, 0.0, -1.0},
        {"max3", {1.0}, {5.0}, {2.0}, {}, 0.0, 5.0},
        {"max4", {1.0}, {5.0}, {2.0}, {7.0}, 0.0, 7.0},
        {"scale", {3.0}, {}, {}, {}, -0.5, -1.5},
        // (2 + i)^2 = 3 + 4i, (2 + i)^3 = 2 + 11i, (2 + i)^4 = -7 + 24i.
        {"square", {2.0}, {1.0}, {}, {}, 2.0, 6.0},
        {"cube", {2.0}, {1.0}, {}, {}, 2.0, 4.0},
        {"fourth", {2.0}, {1.0}, {}, {}, -1.0, 7.0},
        // 3 x 2 + 2 x -2 + 0 + -7 x 0.5.
        {"harmonicSum", {2.0}, {1.0}, {}, {}, 2.0, -1.5},
    };
    for (BlockArithId id : {BlockArithId::sse2, BlockArithId::avx2, BlockArithId::avx512}) {
        if (!blockArithSupported(id))
            continue;
        for (const Case& c : cases) {
            std::vector<double> in[4] = {c.a, c.b, c.c, c.d};
            for (std::vector<double>& v : in)
                v.resize(10, v.empty() ? 0.0 : v[0]);
            std::vector<double> out(10, -99.0);
            for (const NamedOperation& op : kOperations)
                if (std::strcmp(op.name, c.name) == 0)
                    op.run(*setOf(id), in, c.s, out.data(), 10);
            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_EQ(out[i], c.expected) << "set " << int(id) << " " << c.name << " at " << i;
        }
    }
}

TEST(BlockArith, EverySetComputesTheSameBits)
{
    // Values of every magnitude and sign, with zeros of both signs,
    // subnormals, infinities and NaNs among them; every length up to a few
    // vectors of the widest set, so that every split between whole vectors
    // and the rest is met.
    const double specials[] = {0.0, -0.0, std::numeric_limits<double>::denorm_min(), -1e-310,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), 1e300, -3e-200};
    const int32_t longest = 37;
    std::vector<double> in[4];
    for (int32_t v = 0; v < 4; ++v)
        for (int32_t i = 0; i < longest; ++i)
            in[v].push_back((i + v) % 5 == 0 ? specials[size_t(i + 3 * v) % std::size(specials)]
                                             : std::sin(0.731 * i + 1.3 * v) * std::exp(0.37 * (i % 7) - 1.0));
    for (BlockArithId id : {BlockArithId::avx2, BlockArithId::avx512}) {
        if (!blockArithSupported(id))
            continue;
        for (const NamedOperation& op : kOperations) {
            for (int32_t n = 0; n <= longest; ++n) {
                std::vector<double> narrow(size_t(longest) + 1, 42.0), wide(size_t(longest) + 1, 42.0);
                op.run(blockArithSse2, in, -0.37, narrow.data(), n);
                op.run(*setOf(id), in, -0.37, wide.data(), n);
                for (size_t i = 0; i < narrow.size(); ++i)
                    ASSERT_TRUE(sameBits(narrow[i], wide[i])) << "set " << int(id) << " " << op.name << " length " << n
                                                              << " at " << i << ": " << narrow[i] << " vs " << wide[i];
                EXPECT_EQ(wide[size_t(n)], 42.0) << op.name << ": nothing written past the length";
            }
        }
    }
}

TEST(BlockArith, ForcingASetFollowsTheProcessor)
{
    const BlockArithId previous = blockArithActive();
    for (BlockArithId id : {BlockArithId::sse2, BlockArithId::avx2, BlockArithId::avx512}) {
        const bool has = blockArithSupported(id);
        EXPECT_EQ(blockArithForce(id), has);
        if (has) {
            EXPECT_EQ(blockArithActive(), id);
            EXPECT_EQ(&blockArith(), setOf(id));
        }
    }
    EXPECT_TRUE(blockArithSupported(BlockArithId::sse2));
    blockArithForce(previous);
}

TEST(BlockArith, HarmonicSumEqualsThePowersAddedByTheMixer)
{
    // Every way a band's harmonics can meet the mixer: one to four terms in
    // any order of the powers, muted ones among them, each term's block made
    // by its own kernel and the blocks added left to right as the mixer adds
    // them; and the inputs' gains, applied as the gain modules before the
    // powers apply them (a gain of 1 is no gain module's pass). Values with
    // specials (zeros of both signs, infinities, NaNs, subnormals), so the
    // sum's signs and propagation count too.
    const double specials[] = {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), 1e160, -1e-170};
    const int32_t n = 29;
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        x[size_t(i)] = i % 4 == 0 ? specials[size_t(i / 4) % std::size(specials)] : std::sin(0.9 * i) * (1.0 + i);
        y[size_t(i)] = i % 5 == 1 ? specials[size_t(i / 5 + 3) % std::size(specials)] : std::cos(1.3 * i) * 0.7;
    }
    const std::vector<std::vector<HarmonicTerm>> cases = {
        {{2, 0.5}},
        {{2, 0.5}, {3, -0.25}},
        {{2, 1.99526}, {3, 1.41254}, {4, 0.707946}},
        {{4, 2.0}, {2, -0.0}, {3, 3.0}},
        {{2, 1.0}, {0, 1.0}, {4, 0.125}},
        {{0, 1.0}, {0, 2.0}, {0, 3.0}},
        {{3, 0.5}, {3, 0.5}, {2, -1.0}, {4, 1e-3}},
    };
    for (BlockArithId id : {BlockArithId::sse2, BlockArithId::avx2, BlockArithId::avx512}) {
        if (!blockArithSupported(id))
            continue;
        const BlockArithSet& k = *setOf(id);
        const double inputGains[][2] = {{1.0, 1.0}, {0.501187, 1.0}, {1.0, -3.98107}, {-1.0, 0.0039811}, {1e200, 0.0}};
        for (size_t c = 0; c < cases.size() * std::size(inputGains); ++c) {
            const std::vector<HarmonicTerm>& terms = cases[c % cases.size()];
            const double gx = inputGains[c / cases.size()][0], gy = inputGains[c / cases.size()][1];
            // What the gain modules pass on: the input itself at a gain of 1.
            std::vector<double> xs = x, ys = y;
            if (gx != 1.0)
                k.scale(x.data(), gx, xs.data(), n);
            if (gy != 1.0)
                k.scale(y.data(), gy, ys.data(), n);
            std::vector<std::vector<double>> blocks;
            for (const HarmonicTerm& t : terms) {
                std::vector<double> b(static_cast<size_t>(n), 0.0);
                if (t.power == 2)
                    k.square(xs.data(), ys.data(), b.data(), n, t.gain);
                else if (t.power == 3)
                    k.cube(xs.data(), ys.data(), b.data(), n, t.gain);
                else if (t.power == 4)
                    k.fourth(xs.data(), ys.data(), b.data(), n, t.gain);
                blocks.push_back(b);
            }
            std::vector<double> mixed(static_cast<size_t>(n));
            switch (terms.size()) {
            case 1:
                mixed = blocks[0];
                break;
            case 2:
                k.sum2(blocks[0].data(), blocks[1].data(), mixed.data(), n);
                break;
            case 3:
                k.sum3(blocks[0].data(), blocks[1].data(), blocks[2].data(), mixed.data(), n);
                break;
            default:
                k.sum4(blocks[0].data(), blocks[1].data(), blocks[2].data(), blocks[3].data(), mixed.data(), n);
                break;
            }
            std::vector<double> once(size_t(n) + 1, 42.0);
            k.harmonicSum(x.data(), y.data(), gx, gy, terms.data(), int32_t(terms.size()), once.data(), n);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_TRUE(sameBits(once[size_t(i)], mixed[size_t(i)]))
                    << "set " << int(id) << " case " << c << " at " << i << ": " << once[size_t(i)] << " vs "
                    << mixed[size_t(i)];
            EXPECT_EQ(once[size_t(n)], 42.0) << "nothing written past the length";
        }
    }
}

// The level meters side by side: every lane is its meter's own measurement
// (the module's recursion, one meter after another, here written out), bit
// for bit, in every set, for every count of meters up to a call's most (the
// lanes past the last whole vector repeat a meter and must not be written
// back) and for lengths with and without a rest after the whole tiles.
TEST(BlockArith, MeterLevelsAreEachMetersOwnMeasurement)
{
    constexpr int32_t kLongest = 37;
    std::vector<std::vector<double>> in(static_cast<size_t>(kMeterLevelMax));
    for (int32_t m = 0; m < kMeterLevelMax; ++m)
        for (int32_t i = 0; i < kLongest; ++i)
            in[size_t(m)].push_back((i + m) % 11 == 0 ? 0.0
                    : (i + m) % 13 == 0           ? std::numeric_limits<double>::denorm_min()
                                                  : std::sin(0.37 * i + 0.9 * m) * std::exp(0.5 * ((i * m) % 5) - 1.0));
    auto start = [&](MeterLevelRun& run, int32_t meters, int32_t samples) {
        run.meters = meters;
        run.samples = samples;
        for (int32_t m = 0; m < meters; ++m) {
            run.in[m] = in[size_t(m)].data();
            run.ai[m] = 0.001 * (m + 1);
            run.ar[m] = m % 4 == 0 ? 1.0 : 0.0003 * (m + 2);
            run.m1[m] = 0.01 * m;
            run.level[m] = 0.02 * (m % 3);
            run.largest[m] = m % 5 == 0 ? 2.0 : 0.0;
        }
    };
    for (BlockArithId id : {BlockArithId::sse2, BlockArithId::avx2, BlockArithId::avx512}) {
        if (!blockArithSupported(id))
            continue;
        for (int32_t meters : {1, 2, 3, 5, 8, 16, 17, 31, 32}) {
            for (int32_t samples : {0, 1, 3, 4, 9, 16, kLongest}) {
                MeterLevelRun run, own;
                start(run, meters, samples);
                start(own, meters, samples);
                // Beyond the run's meters: nothing may be written there.
                for (int32_t m = meters; m < kMeterLevelMax; ++m)
                    run.m1[m] = run.level[m] = run.largest[m] = 42.0;
                setOf(id)->meterLevels(run);
                for (int32_t m = 0; m < meters; ++m) {
                    double m1 = own.m1[m], level = own.level[m], largest = own.largest[m];
                    for (int32_t i = 0; i < samples; ++i) {
                        const double q = in[size_t(m)][size_t(i)] * in[size_t(m)][size_t(i)];
                        largest = std::max(largest, q);
                        m1 += own.ai[m] * (q - m1);
                        level = m1 > level ? m1 : level + own.ar[m] * (m1 - level);
                        largest = std::max(largest, level);
                    }
                    ASSERT_TRUE(sameBits(run.m1[m], m1) && sameBits(run.level[m], level) &&
                        sameBits(run.largest[m], largest))
                        << "set " << int(id) << ", meter " << m << " of " << meters << ", " << samples << " samples: "
                        << run.m1[m] << " " << run.level[m] << " " << run.largest[m] << " for " << m1 << " " << level
                        << " " << largest;
                }
                for (int32_t m = meters; m < kMeterLevelMax; ++m)
                    ASSERT_EQ(run.m1[m] + run.level[m] + run.largest[m], 3 * 42.0) << "meter " << m << " written";
            }
        }
    }
}
