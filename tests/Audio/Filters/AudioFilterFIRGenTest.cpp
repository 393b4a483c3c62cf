// The FIR generators: lengths, latencies and centre taps of the worked
// examples, the taps against the window formulas evaluated directly (the
// Bessel function by its power series), and the Hilbert transformer's
// 90-degree phase and flat magnitude across the band.
#include "Audio/Filters/AudioFilterFIRGen.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace dax;
using namespace filtertest;

namespace {

// I0 by its power series: sum of ((x/2)^k / k!)^2.
double seriesI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 500; ++k) {
        term *= (x / 2.0) / k;
        sum += term * term;
        // The squares rise until k passes x/2 and then fall fast, so one below 1e-18 of the sum
        // can no longer change a double. For x = 0 the first term is 0 and the loop ends at once
        // with 1.
        if (term * term < sum * 1e-18)
            break;
    }
    return sum;
}

} // namespace

TEST(FIRGenerators, LowPassLengthsLatenciesAndCentre)
{
    ASSERT_EQ(loadDefinitions(), "");
    auto* gen = shared<CAudioFilterGen>("audio.flt.firlp");
    ASSERT_NE(gen, nullptr);
    struct Case {
        double freq, length, beta;
        int32_t taps;
    };
    // The half length is rate * rate * 0.125 * length / freq, rounded down: 44100 * 44100 * 0.125
    // * 0.015 / 11025 = 330.75 gives 330, and 2 * 330 + 1 = 661 taps. The other two give 32.4 and
    // 531.4, hence 65 and 1063.
    const Case cases[] = {{11025, 0.015, 18, 661}, {12000, 0.0016, 18.4, 65}, {10980, 0.024, 18, 1063}};
    for (const Case& c : cases) {
        Params p {{"length", c.length}, {"freq", c.freq}, {"beta", c.beta}};
        AudioFilterStageList list;
        gen->generate(list, p.set, nullptr, 44100.0);
        ASSERT_EQ(list.stages.count, 1);
        const AudioFilterStage* s = list.stages[0];
        // The count is odd, so index g is the centre tap with g taps on either side, and g is also
        // the delay the generator must report.
        const int32_t g = (c.taps - 1) / 2;
        EXPECT_EQ(s->numerator.count, c.taps) << c.freq;
        EXPECT_EQ(s->denominator.count, 0);
        EXPECT_EQ(s->op, nullptr);
        EXPECT_EQ(list.latency, g);
        const double wc = 2.0 * M_PI * c.freq / 44100.0;
        // The formula sin(k * wc) / (pi * k) has no value at k = 0; its limit there is wc / pi,
        // which is 2 * 11025 / 44100 = 0.5 for the first case.
        EXPECT_NEAR(s->numerator[g], wc / M_PI, 1e-15);
        // Every tap against the formula with sin() and the series Bessel.
        const double e = 44100.0 * 44100.0 * 0.125 * c.length / c.freq;
        double maxErr = 0.0;
        for (int32_t k = 1; k <= g; ++k) {
            // e is the half length before rounding, so u stays below 1 even at the last tap (330 /
            // 330.75) and the square root in the next line stays real.
            const double u = k / e;
            const double w = seriesI0(c.beta * std::sqrt(1.0 - u * u)) / seriesI0(c.beta);
            const double expected = std::sin(k * wc) / (M_PI * k) * w;
            maxErr = std::max(maxErr, std::fabs(s->numerator[g + k] - expected));
            ASSERT_EQ(s->numerator[g + k], s->numerator[g - k]) << "symmetric";
        }
        EXPECT_LT(maxErr, 1e-7) << "the polynomial Bessel approximations hold to about 1e-7";
    }
    Params worked {{"length", 0.015}, {"freq", 11025.0}, {"beta", 18.0}};
    AudioFilterStageList list;
    gen->generate(list, worked.set, nullptr, 44100.0);
    EXPECT_EQ(list.stages[0]->numerator[330], 0.5);
}

TEST(FIRGenerators, BetaIsClampedAndCallsAccumulate)
{
    auto taps = [](double beta) {
        AudioFilterStage s;
        designFIRLowPass(&s, 44100.0, 0.0016, 12000.0, beta);
        return std::vector<double>(s.numerator.begin(), s.numerator.end());
    };
    // A beta outside 1 to 350 acts as the nearest limit. The third check shows that beta does
    // change the taps inside that range.
    EXPECT_EQ(taps(0.5), taps(1.0));
    EXPECT_EQ(taps(1000.0), taps(350.0));
    EXPECT_NE(taps(5.0), taps(1.0));

    ASSERT_EQ(loadDefinitions(), "");
    auto* gen = shared<CAudioFilterGen>("audio.flt.firlp");
    Params p {{"length", 0.015}, {"freq", 11025.0}, {"beta", 18.0}};
    AudioFilterStageList list;
    gen->generate(list, p.set, nullptr, 44100.0);
    // The second call appends its own stage and adds its delay to the first: 330 + 330 = 660.
    gen->generate(list, p.set, nullptr, 44100.0);
    EXPECT_EQ(list.stages.count, 2);
    EXPECT_EQ(list.latency, 660);
    Params missing {{"length", 0.015}, {"freq", 11025.0}};
    gen->generate(list, missing.set, nullptr, 44100.0);
    EXPECT_EQ(list.stages.count, 2);
    // A length too short for any half length: one tap.
    AudioFilterStage one;
    // The half length is about 0.002 and rounds down to 0. Only the centre tap is left, 2 * 11025
    // / 44100 = 0.5, and the latency is 0.
    EXPECT_EQ(designFIRLowPass(&one, 44100.0, 1e-7, 11025.0, 18.0), 0);
    ASSERT_EQ(one.numerator.count, 1);
    EXPECT_EQ(one.numerator[0], 0.5);
    // Values that would ask for an unbounded or negative length: one tap.
    for (double freq : {0.0, -100.0, 1e-300})
        EXPECT_EQ(designFIRLowPass(&one, 44100.0, 0.015, freq, 18.0), 0) << freq;
    EXPECT_EQ(designFIRHilbert(&one, 48000.0, -1.0), 0);
    EXPECT_EQ(designFIRHilbert(&one, 48000.0, 1e300), 0);
    // Here 48000 * 1e-5 / 2 = 0.24 rounds down to a half length of 0. The one tap left is the
    // centre, which is 0 in a Hilbert kernel, not 0.5 as in the low-pass.
    EXPECT_EQ(designFIRHilbert(&one, 48000.0, 1e-5), 0);
    ASSERT_EQ(one.numerator.count, 1);
    EXPECT_EQ(one.numerator[0], 0.0);
}

TEST(FIRGenerators, HilbertTapsAndLatency)
{
    ASSERT_EQ(loadDefinitions(), "");
    auto* gen = shared<CAudioFilterGen>("audio.flt.firhilb");
    ASSERT_NE(gen, nullptr);
    Params p {{"length", 0.050023}};
    AudioFilterStageList list;
    gen->generate(list, p.set, nullptr, 48000.0);
    ASSERT_EQ(list.stages.count, 1);
    const AudioFilterStage* s = list.stages[0];
    ASSERT_EQ(s->numerator.count, 2401);
    EXPECT_EQ(list.latency, 1200);
    const int32_t l = 1200;
    // x is the full length before rounding, 2401.104; half of it rounded down gives l = 1200 and
    // so 2401 taps.
    const double x = 48000.0 * 0.050023;
    EXPECT_EQ(s->numerator[l], 0.0);
    for (int32_t k = 1; k <= l; ++k) {
        // The ideal transformer has taps only at odd distances from the centre, and the even ones
        // must be exact zeros, not merely small.
        if (k % 2 == 0) {
            ASSERT_EQ(s->numerator[l + k], 0.0) << k;
            ASSERT_EQ(s->numerator[l - k], 0.0) << k;
            continue;
        }
        // A Blackman window centred on tap l. It falls to 0.42 - 0.5 + 0.08 = 0 at k = x / 2 =
        // 1200.55, just past the last tap, so x must stay unrounded here.
        const double b = 0.42 + 0.5 * std::cos(2 * M_PI * k / x) + 0.08 * std::cos(4 * M_PI * k / x);
        ASSERT_NEAR(s->numerator[l + k], 2.0 / (M_PI * k) * b, 1e-12) << k;
        ASSERT_EQ(s->numerator[l - k], -s->numerator[l + k]);
    }
    const double b1 = 0.42 + 0.5 * std::cos(2 * M_PI / x) + 0.08 * std::cos(4 * M_PI / x);
    EXPECT_NEAR(s->numerator[l + 1], 2.0 / M_PI * b1, 1e-15);
}

TEST(FIRGenerators, HilbertShiftsThePhaseBy90DegreesWithFlatMagnitude)
{
    AudioFilterStage s;
    const int32_t l = designFIRHilbert(&s, 48000.0, 0.050023);
    // The response with the kernel's delay removed: -j for positive
    // frequencies.
    double worstDb = 0.0, worstPhase = 0.0;
    // The sweep leaves out 0 Hz and half the rate, since an antisymmetric kernel sums to zero at
    // both.
    for (double f = 100.0; f <= 23900.0; f += 97.0) {
        std::complex<double> h = 0.0;
        const double w = 2.0 * M_PI * f / 48000.0;
        // Counting k from the centre tap takes the delay of l samples out of the phase; otherwise
        // the angle would turn with the frequency.
        for (int32_t k = -l; k <= l; ++k)
            h += s.numerator[l + k] * std::polar(1.0, -w * k);
        worstDb = std::max(worstDb, std::fabs(dB(std::abs(h))));
        worstPhase = std::max(worstPhase, std::fabs(std::arg(h) * 180.0 / M_PI + 90.0));
    }
    EXPECT_LT(worstDb, 0.05) << "flat within 0.05 dB from 100 Hz to 23.9 kHz";
    EXPECT_LT(worstPhase, 1e-9) << "an antisymmetric kernel: exactly -90 degrees";
}

// With a kernel row the taps go into a block of the audio pool, the stage's
// cached copy, and the numerator stays empty: the same taps, bit for bit.
TEST(FIRGenerators, KernelsGoIntoBlocksOfAKernelRow)
{
    AudioBufferPool pool;
    bufferPoolInit(pool);
    AudioPoolRow* row = bufferPoolGetRow(pool, 0);
    auto same = [](const AudioFilterStage& plain, const AudioFilterStage& pooled) {
        ASSERT_EQ(pooled.numerator.count, 0);
        ASSERT_NE(pooled.cachedCoefs, nullptr);
        ASSERT_EQ(pooled.cachedCount, plain.numerator.count);
        for (int32_t k = 0; k < plain.numerator.count; ++k)
            ASSERT_EQ(pooled.cachedCoefs[k], plain.numerator[k]) << k;
    };
    {
        AudioFilterStage plain, pooled;
        EXPECT_EQ(designFIRLowPass(&plain, 96000.0, 0.015, 11025.0, 18.0),
            designFIRLowPass(&pooled, 96000.0, 0.015, 11025.0, 18.0, row));
        same(plain, pooled);
        EXPECT_GT(plain.numerator.count, 1000) << "a kernel longer than any inline or small pooled array";
        // Designed again into the same stage: its block is given back first.
        designFIRLowPass(&pooled, 96000.0, 0.0016, 12000.0, 18.4, row);
        designFIRLowPass(&plain, 96000.0, 0.0016, 12000.0, 18.4);
        same(plain, pooled);
        // The stage's reference is given back by hand, while the pool still exists.
        releaseRefBlock(pooled.cachedCoefs);
    }
    {
        AudioFilterStage plain, pooled;
        EXPECT_EQ(designFIRHilbert(&plain, 48000.0, 0.050023), designFIRHilbert(&pooled, 48000.0, 0.050023, row));
        same(plain, pooled);
        releaseRefBlock(pooled.cachedCoefs);
    }
    ASSERT_EQ(loadDefinitions(), "");
    auto* gen = shared<CAudioFilterGen>("audio.flt.firlp");
    Params p {{"length", 0.015}, {"freq", 11025.0}, {"beta", 18.0}};
    AudioFilterStageList plain, pooled;
    gen->generate(plain, p.set, nullptr, 44100.0);
    FilterGenParams withRow = p.set;
    withRow.kernelRow = row;
    gen->generate(pooled, withRow, nullptr, 44100.0);
    EXPECT_EQ(pooled.latency, plain.latency);
    ASSERT_EQ(pooled.stages.count, 1);
    same(*plain.stages[0], *pooled.stages[0]);
    // The list is emptied before the pool is destroyed, as its stage refers to a block of that
    // pool.
    pooled.clear();
    EXPECT_EQ(pooled.stages.count, 0);
    bufferPoolDestroy(pool);
}
