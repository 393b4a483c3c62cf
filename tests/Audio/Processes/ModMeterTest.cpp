// The meter module: frame lengths, the time coefficient, the four
// measurements' values on known signals, when records are made, and meters
// measured side by side as each alone.
#include "Audio/AudioVizData.h"
#include "Audio/Processes/ModMeter.h"
#include "GraphTestSupport.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

using namespace dax;
using namespace graphtest;

namespace {

constexpr double kRate = 48000.0;

// A meter alone at 48 kHz with parameter values by allocation index
// (missing indexes have no values).
struct Meter {
    explicit Meter(const std::vector<std::pair<int32_t, double>>& values, bool diff = false, bool inverted = false)
    {
        for (const auto& [index, v] : values) {
            // Each storage is allocated on its own, so the pointer kept in params stays good while
            // the vector grows.
            storages.push_back(std::make_unique<Values>(std::vector<double>{v}));
            m.params[index] = &storages.back()->s;
        }
        m.init();
        m.stats.isDiff = diff;
        m.stats.isInverted = inverted;
    }
    // Runs blocks of at most 512 samples of in (and ref on input 1).
    void run(const std::vector<double>& in, const std::vector<double>* ref = nullptr)
    {
        for (size_t at = 0; at < in.size(); at += 512) {
            // The last block takes what is left: 4800 samples make nine blocks of 512 and one of
            // 192.
            const size_t n = std::min<size_t>(512, in.size() - at);
            r.input(m, 0, std::vector<double>(in.begin() + long(at), in.begin() + long(at + n)));
            if (ref)
                r.input(m, 1, std::vector<double>(ref->begin() + long(at), ref->begin() + long(at + n)));
            m.sampleRate = kRate;
            // The full update comes once, after the first input and the rate are in place and
            // before the first process(). Later runs of the same meter carry on with its state.
            if (first) {
                m.fullUpdate = true;
                m.update();
                m.fullUpdate = false;
                first = false;
            }
            m.process();
        }
    }
    std::pair<double, double> values()
    {
        // The record comes with a reference that the caller has to release, so both values are
        // copied out before that.
        CAudioVizDataMeter* rec = m.makeVizRecord();
        const std::pair<double, double> v {rec->level, rec->peak};
        rec->release();
        return v;
    }
    ModuleRig r;
    std::vector<std::unique_ptr<Values>> storages;
    // Declared after the rig and the storages and so destroyed before them; its pointers to the
    // values stay good for its whole life.
    CModMeterModule m;
    bool first = true;
};

std::vector<double> sine(size_t n, double amplitude, double freq)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(6.283185307179586 * freq * double(i) / kRate);
    return v;
}

} // namespace

TEST(Meter, FrameLengthsFromTheFrameRate)
{
    struct Case {
        double rate, fps;
        int32_t length;
    };
    // The length is rate / fps, rounded, raised to an even number and to at least 32. 44100 / 29 =
    // 1520.7 becomes 1521 and then 1522, 48000 / 1400 = 34.3 becomes 34, and 48000 / 2000 = 24
    // becomes 32.
    const Case cases[] = {{48000.0, 30.0, 1600}, {48000.0, 2000.0, 32}, {48000.0, 6.0, 8000}, {44100.0, 30.0, 1470},
        {44100.0, 29.0, 1522}, {48000.0, 1400.0, 34}, {48000.0, 1500.0, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(meterFrameLength(c.rate, c.fps), c.length) << c.rate << " at " << c.fps;
    EXPECT_EQ(meterFpsOf(CString("6")), 6.0);
    // Text that is no number, or a rate of zero, falls back to 30 frames per second.
    EXPECT_EQ(meterFpsOf(CString("abc")), 30.0);
    EXPECT_EQ(meterFpsOf(CString("0")), 30.0);
}

TEST(Meter, TimeCoefficientHasItsHalfPowerFrequency)
{
    for (double T : {0.1, 0.015, 1.0}) {
        // The coefficient belongs to the smoother y += a (x - y), whose response is a / (1 - (1 -
        // a) z^-1). At w its squared magnitude must be one half; re and im below are the parts of
        // the denominator.
        const double a = meterTimeCoef(T, kRate);
        const double w = 6.283185307179586 / (kRate * 1.362 * T);
        const double re = 1.0 - (1.0 - a) * std::cos(w), im = (1.0 - a) * std::sin(w);
        EXPECT_NEAR(a * a / (re * re + im * im), 0.5, 1e-7) << T;
    }
    const double w = 6.283185307179586 / (48000.0 * 0.1362);
    EXPECT_DOUBLE_EQ(meterTimeCoef(0.1, 48000.0), std::cos(w) - 1.0 + std::sqrt(std::pow(2.0 - std::cos(w), 2) - 1.0));
    // For small w the coefficient is nearly w itself: 6.2832 / 6537.6 is about 9.6e-4.
    EXPECT_NEAR(meterTimeCoef(0.1, 48000.0), 9.6e-4, 1e-5);
}

TEST(Meter, FullScaleSineGivesRootHalfAndFullPeak)
{
    Meter meter({});
    meter.run(sine(48000, 1.0, 1000.0));
    const auto [level, peak] = meter.values();
    // The RMS of a sine is its amplitude times the root of one half. The tolerance leaves room for
    // the ripple that the smoothing lets through.
    EXPECT_NEAR(level, std::sqrt(0.5), 0.005);
    // 1 kHz has 48 samples per period at 48 kHz, so sample 12 falls right on the crest and the
    // peak needs no allowance for missed tops.
    EXPECT_NEAR(peak, 1.0, 1e-6);
    EXPECT_EQ(meter.m.framesPosted, 48000 / 1600);
}

TEST(Meter, RecordsOnlyAtFrameEnds)
{
    Meter meter({});
    // The default frame is 1600 samples, so 100 leave 1500 to go. The next run ends exactly on the
    // frame's last sample, which must make the record and start the count afresh.
    meter.run(std::vector<double>(100, 0.0));
    EXPECT_EQ(meter.m.framesPosted, 0) << "a block shorter than the frame";
    EXPECT_EQ(meter.m.frameLeft, 1500);
    meter.run(std::vector<double>(1500, 0.0));
    EXPECT_EQ(meter.m.framesPosted, 1);
    EXPECT_EQ(meter.m.frameLeft, 1600);
}

TEST(Meter, DifferenceOfIdenticalInputsIsOne)
{
    const std::vector<double> in = sine(9600, 0.5, 440.0);
    for (bool inverted : {false, true})
        for (double bias : {0.0, 1.0}) {
            Meter meter({{kMeterUseBias, bias}}, /*diff=*/true, inverted);
            meter.run(in, &in);
            const auto [level, peak] = meter.values();
            // With a reference the level is a ratio, input over reference, so equal signals give 1
            // and not 0. Neither the inversion nor the bias may move it.
            EXPECT_NEAR(level, 1.0, 1e-12) << inverted << bias;
            EXPECT_NEAR(peak, 1.0, 1e-12) << inverted << bias;
        }
    // Twice the level on the input: +6 dB.
    const std::vector<double> quiet = sine(48000, 0.25, 440.0), loud = sine(48000, 0.5, 440.0);
    // The input has amplitude 0.5 and the reference 0.25, which makes a ratio of 2.
    Meter meter({}, true);
    meter.run(loud, &quiet);
    EXPECT_NEAR(meter.values().first, 2.0, 1e-3);
}

TEST(Meter, LoudnessOfSilenceIsZeroAndAZeroWindowIsOneSample)
{
    Meter silent({{kMeterUseEbu128, 1.0}});
    silent.run(std::vector<double>(4800, 0.0));
    // Exact zeros are asked for, so silence must not leave a trace of the loudness scale's offset
    // in the level.
    EXPECT_EQ(silent.values(), std::make_pair(0.0, 0.0));

    Meter zero({{kMeterUseEbu128, 1.0}, {kMeterRmsTime, 0.0}});
    zero.run(sine(4800, 0.5, 1000.0));
    // A time of 0 s would give an empty window; it is held to one sample, and the level stays
    // finite.
    EXPECT_EQ(zero.m.stats.windowLength, 1);
    const auto [level, peak] = zero.values();
    EXPECT_TRUE(std::isfinite(level));
    EXPECT_NEAR(peak, 0.5, 1e-3);

    // A full-scale 1 kHz sine reads -3.01 dB on the loudness scale: the
    // K-weighting's gain there cancels the scale's offset.
    Meter tone({{kMeterUseEbu128, 1.0}, {kMeterRmsTime, 0.4}});
    // One second of tone is longer than the 0.4 s window, so the window holds nothing but the sine
    // when it is read.
    tone.run(sine(48000, 1.0, 1000.0));
    EXPECT_NEAR(tone.values().first, std::sqrt(0.5), 0.002);
}

TEST(Meter, ShortPeakTimeHoldsOneSubFrame)
{
    Meter meter({{kMeterPeakTime, 0.03}});
    meter.run(sine(4800, 1.0, 1000.0));
    // 0.03 s are 1440 samples, which hold just one whole sub-frame of 1200.
    EXPECT_EQ(meter.m.stats.ringLength, 1);
    EXPECT_EQ(meter.m.stats.subFrame, 1200);
    Meter standard({});
    // Ten samples are enough, as the ring's length is set by the update before the first block.
    standard.run(std::vector<double>(10, 0.0));
    EXPECT_EQ(standard.m.stats.ringLength, 40);
}

TEST(Meter, InAGraphAFixedRateMakesOneRecordPer8000Samples)
{
    GraphHarness g("meter", 1, 48000.0);
    ASSERT_EQ(g.error, "");
    const Samples block(500, 0.25);
    // 40 blocks of 500 make 20000 samples: two whole frames of 8000 and half of a third, which
    // makes no record yet.
    for (int32_t b = 0; b < 40; ++b) {
        const Outputs out = g.run({block});
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].second, block) << "the meter leaves the signal alone";
    }
    auto* t = dynamic_cast<CAudioProcessTerminalBase*>(g.find({"m"}));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->slots.count, 1);
    auto* m = static_cast<CModMeterModule*>(t->slots[0]->current);
    EXPECT_EQ(m->frameLength, 8000);
    EXPECT_EQ(m->framesPosted, 20000 / 8000);
    CAudioVizDataMeter* rec = m->makeVizRecord();
    // The RMS of a constant is its size, so the level settles at 0.25.
    EXPECT_NEAR(rec->level, 0.25, 1e-3);
    rec->release();
}

// Meters measured side by side (the channels of a meter and its copies in
// other bands) are each the meter measured alone, bit for bit: with timings
// of their own, blocks of every length, and restarts that leave their
// sub-frames, frames and settling times apart.
TEST(Meter, MetersSideBySideMeasureAsEachAlone)
{
    struct Timing {
        double peakTime, rmsTime, release;
    };
    // Meters 0 and 4 share their timings but not their signals. Meter 1 has neither RMS time nor
    // release, so the extreme settings run next to ordinary ones.
    const Timing timings[] = {{1.0, 0.1, 0.5}, {0.05, 0.0, 0.0}, {3.0, 0.3, 0.05}, {0.5, 0.01, 2.0}, {1.0, 0.1, 0.5}};
    constexpr size_t kMeters = std::size(timings);
    auto make = [&](size_t k) {
        const Timing& t = timings[k];
        return std::make_unique<Meter>(std::vector<std::pair<int32_t, double>> {
            {kMeterPeakTime, t.peakTime}, {kMeterRmsTime, t.rmsTime}, {kMeterRelease, t.release}});
    };
    std::vector<std::unique_ptr<Meter>> alone, together;
    for (size_t k = 0; k < kMeters; ++k) {
        alone.push_back(make(k));
        together.push_back(make(k));
    }
    // A sine, a decaying burst, clicks, silence and a louder sine.
    auto sampleOf = [](size_t k, int64_t i) {
        // The time counts from the start of the test, so the signals run on smoothly across blocks
        // of any length.
        const double t = double(i) / kRate;
        switch (k) {
        case 0:
            return 0.5 * std::sin(6.283185307179586 * 1000.0 * t);
        case 1:
            return std::exp(-3.0 * std::fmod(t, 0.7)) * std::sin(6.283185307179586 * 220.0 * t);
        case 2:
            // The clicks come at samples 100, 7101, 14102 and so on, a spacing that keeps shifting
            // them against the frames of 1600.
            return i % 7001 == 100 ? 0.9 : 0.0;
        case 3:
            return 0.0;
        default:
            return 0.9 * std::sin(6.283185307179586 * 7000.0 * t + 0.3);
        }
    };
    // A block of 4096 spans more than two frames, and one of a single sample is the shortest
    // possible; neither 33 nor 1 divides evenly into groups.
    const int32_t lengths[] = {512, 300, 1, 64, 4096, 33, 512, 1000};
    int64_t at = 0;
    // Compares the bits. With == a zero of the other sign would pass as equal.
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int32_t block = 0; block < 120; ++block) {
        const int32_t n = lengths[size_t(block) % std::size(lengths)];
        // Both copies of a meter restart before the same block, so they stay comparable, while
        // meters 1 and 3 fall out of step with the rest of the batch. Meter 0 follows at block 23.
        if (block == 7 || block == 40)
            for (size_t k : {size_t(1), size_t(3)}) {
                alone[k]->m.restartMeasurement();
                together[k]->m.restartMeasurement();
            }
        if (block == 23) {
            alone[0]->m.restartMeasurement();
            together[0]->m.restartMeasurement();
        }
        CAudioModule* batch[kMeters];
        for (size_t k = 0; k < kMeters; ++k) {
            std::vector<double> in(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                in[size_t(i)] = sampleOf(k, at + i);
            // Input and first update are the same for both copies. The updates must be done before
            // the batch runs, since the batch call takes the place of process() only.
            for (Meter* meter : {alone[k].get(), together[k].get()}) {
                meter->r.input(meter->m, 0, in);
                meter->m.sampleRate = kRate;
                if (meter->first) {
                    meter->m.fullUpdate = true;
                    meter->m.update();
                    meter->m.fullUpdate = false;
                    meter->first = false;
                }
            }
            alone[k]->m.process();
            batch[k] = &together[k]->m;
        }
        // One call handles all five meters, against five separate process() calls on the lone
        // copies.
        processMeterModules(batch, int32_t(kMeters));
        at += n;
        for (size_t k = 0; k < kMeters; ++k) {
            const CModMeterModule& a = alone[k]->m;
            const CModMeterModule& b = together[k]->m;
            // The running state is compared and not just the finished records, after each block,
            // so that a difference shows in the block where it arises.
            ASSERT_TRUE(same(a.stats.m1, b.stats.m1) && same(a.stats.L, b.stats.L) && same(a.stats.C, b.stats.C) &&
                same(a.stats.P, b.stats.P) && same(a.stats.H, b.stats.H) && same(a.clock, b.clock))
                << "meter " << k << " after block " << block << ": level " << b.stats.L << " for " << a.stats.L
                << ", peak " << b.stats.P << " for " << a.stats.P << ", clock " << b.clock << " for " << a.clock;
            ASSERT_EQ(b.framesPosted, a.framesPosted) << "meter " << k << " after block " << block;
            ASSERT_EQ(b.frameLeft, a.frameLeft) << "meter " << k << " after block " << block;
            ASSERT_EQ(b.stats.subFrameLeft, a.stats.subFrameLeft) << "meter " << k << " after block " << block;
            ASSERT_EQ(b.settleLeft, a.settleLeft) << "meter " << k << " after block " << block;
        }
    }
    // 15 rounds of 6518 samples in frames of 1600.
    EXPECT_EQ(alone[0]->m.framesPosted, 97770 / 1600);
}
