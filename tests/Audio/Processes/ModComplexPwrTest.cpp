// The complex-power module: the kernels, the harmonic limits below the
// Nyquist frequency, muting with exact zeros, the defaults, a missing
// imaginary input, and the harmonics measured through a graph.
#include "Audio/Processes/ModComplexPwr.h"
#include "Audio/AudioParamStorage.h"
#include "GraphTestSupport.h"
#include "ModuleTestSupport.h"
#include "fft/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace dax;
using namespace graphtest;

TEST(ComplexPower, KernelsRaiseTheAnalyticSignal)
{
    struct Case {
        int32_t factor;
        int32_t n;
    };
    const Case cases[] = {{2, 2}, {3, 3}, {4, 4}, {1, 2}, {5, 2}, {0, 2}};
    const int32_t count = 64;
    std::vector<double> x(count), y(count), out(count);
    for (int32_t k = 0; k < count; ++k) {
        const double theta = 0.37 * k - 3.0;
        x[size_t(k)] = std::cos(theta);
        y[size_t(k)] = std::sin(theta);
    }
    for (const Case& c : cases) {
        complexPowerKernel(c.factor)(x.data(), y.data(), out.data(), count, 1.0);
        for (int32_t k = 0; k < count; ++k)
            EXPECT_NEAR(out[size_t(k)], std::cos(c.n * (0.37 * k - 3.0)), 1e-14) << c.factor << " at " << k;
    }
    // The gain multiplies the result.
    complexPowerKernel(3)(x.data(), y.data(), out.data(), count, -0.5);
    EXPECT_NEAR(out[10], -0.5 * std::cos(3 * (3.7 - 3.0)), 1e-14);
}

TEST(ComplexPower, HarmonicAboveItsLimitIsMuted)
{
    struct Case {
        double rate;
        double power;
        double freq;
        bool muted;
    };
    // Limit 0.5 fs + 5000: 27050 Hz at 44.1 kHz, 49100 Hz at 88.2 kHz.
    const Case cases[] = {
        {44100, 2, 13525.0, false},
        {44100, 2, 13525.01, true},
        {44100, 3, 9016.66, false},
        {44100, 3, 9016.67, true},
        {44100, 4, 6762.5, false},
        {44100, 4, 6762.51, true},
        {88200, 2, 24550.0, false},
        {88200, 2, 24551.0, true},
        {88200, 4, 12275.0, false},
    };
    for (const Case& c : cases) {
        CModComplexPwrModule m;
        Values freq({c.freq});
        m.freqParam = &freq.s;
        m.sampleRate = c.rate;
        m.power = c.power;
        m.gain = 0.7;
        m.update();
        EXPECT_EQ(m.isMuted, c.muted) << c.rate << " " << c.power << " " << c.freq;
        if (c.muted)
            EXPECT_EQ(m.gain, 0.7) << "the gain is left as it was";
        else
            EXPECT_EQ(m.gain, 1.0) << "no gain values: unity";
    }
}

TEST(ComplexPower, MutedModuleOutputsExactZerosAndDefaultsApply)
{
    ModuleRig r;
    CModComplexPwrModule m;
    r.input(m, 0, {1.0, -2.0, 3.0});
    m.update();
    EXPECT_FALSE(m.isMuted) << "1000 Hz, no mute";
    EXPECT_EQ(m.gain, 1.0);
    Values mute({1.0});
    m.muteParam = &mute.s;
    m.update();
    EXPECT_TRUE(m.isMuted);
    m.process();
    EXPECT_EQ(r.output(m), (std::vector<double> {0.0, 0.0, 0.0}));
}

TEST(ComplexPower, MissingImaginaryInputCountsAsZero)
{
    ModuleRig r;
    for (int32_t factor : {2, 3, 4}) {
        CModComplexPwrModule m;
        m.power = factor;
        r.input(m, 0, {1.5, -2.0, 0.5});
        Values gain({2.0});
        m.gainParam = &gain.s;
        m.update();
        m.process();
        const std::vector<double> out = r.output(m);
        for (int32_t k = 0; k < 3; ++k) {
            const double x = std::vector<double> {1.5, -2.0, 0.5}[size_t(k)];
            EXPECT_EQ(out[size_t(k)], 2.0 * std::pow(x, factor)) << factor << " at " << k;
        }
    }
}

TEST(ComplexPower, HarmonicsOfASineComeOutAtTheirLevels)
{
    ASSERT_EQ(fftInitDispatch() < 0, false);
    // 1 kHz at 64 kHz: 4096 samples hold 64 whole periods, so every harmonic
    // falls on a bin of its own.
    const double rate = 64000.0;
    const int32_t order = 12, N = 1 << order, block = 512;
    GraphHarness g("harmonics", 2, rate);
    std::vector<double> signal;
    ASSERT_EQ(g.error, "");
    for (int32_t b = 0; b < N / block; ++b) {
        Samples c(static_cast<size_t>(block)), s(static_cast<size_t>(block));
        for (int32_t k = 0; k < block; ++k) {
            const double theta = 2.0 * std::numbers::pi * 1000.0 * double(b * block + k) / rate;
            c[size_t(k)] = std::cos(theta);
            s[size_t(k)] = std::sin(theta);
        }
        const Outputs out = g.run({c, s});
        ASSERT_EQ(out.size(), 1u);
        signal.insert(signal.end(), out[0].second.begin(), out[0].second.end());
    }
    ASSERT_EQ(int32_t(signal.size()), N);

    int32_t specSize = 0, initSize = 0, workSize = 0;
    ASSERT_EQ(fftRealGetSizes(order, scaleNone, 1, &specSize, &initSize, &workSize), 0);
    std::vector<uint8_t> specMem(size_t(specSize) + 64), initBuf(size_t(initSize) + 64);
    auto* work = static_cast<uint8_t*>(fftAlignedAlloc(workSize > 0 ? workSize : 64));
    FftSpec* spec = nullptr;
    ASSERT_EQ(fftRealInit(&spec, order, scaleNone, 1, specMem.data(), initBuf.data()), 0);
    std::vector<double> spectrum(static_cast<size_t>(N));
    ASSERT_EQ(fftRealForward(signal.data(), spectrum.data(), spec, work), 0);
    fftAlignedFree(work);

    // Level of bin k against a full-scale cosine (amplitude 1 gives N / 2).
    auto levelDb = [&](int32_t k) {
        double magnitude;
        if (k == 0)
            magnitude = std::fabs(spectrum[0]) * 2.0;
        else if (k == N / 2)
            magnitude = std::fabs(spectrum[1]) * 2.0;
        else
            magnitude = std::hypot(spectrum[size_t(2 * k)], spectrum[size_t(2 * k + 1)]);
        return 20.0 * std::log10(magnitude / (N / 2) + 1e-300);
    };
    const int32_t bin = 64; // 1000 Hz
    const std::pair<int32_t, double> harmonics[] = {{2, 0.5}, {3, 0.25}, {4, 0.125}};
    for (const auto& [n, gain] : harmonics)
        EXPECT_NEAR(levelDb(n * bin), 20.0 * std::log10(gain), 0.1) << "harmonic " << n;
    for (int32_t k = 0; k <= N / 2; ++k) {
        if (k == 2 * bin || k == 3 * bin || k == 4 * bin)
            continue;
        EXPECT_LT(levelDb(k), -100.0) << "bin " << k;
    }
}

namespace {

// The run a process of the main container starts (CAudioProcessBase::runLength).
int32_t runLengthOf(GraphHarness& g, const char* name)
{
    auto* c = static_cast<CAudioProcess*>(g.main);
    for (int32_t k = 0; k < c->processingSequence.count; ++k)
        if (c->processingSequence[k] == g.find({name}))
            return c->processingSequence[k]->runLength(&c->processingSequence[k], c->processingSequence.count - k);
    return 0;
}

// A parameter change (or "rate", a new input rate; none with a null name)
// and the block that follows it.
struct GraphStep {
    const char* param;
    double value;
    int32_t length;
};

std::vector<Samples> testSignal(int32_t channels, int32_t length, int32_t& at)
{
    std::vector<Samples> in(static_cast<size_t>(channels), Samples(static_cast<size_t>(length)));
    for (int32_t k = 0; k < length; ++k, ++at)
        for (int32_t c = 0; c < channels; ++c)
            in[size_t(c)][size_t(k)] = std::sin(0.05 * at * (c + 1) + c) * (1.0 + 0.25 * c);
    return in;
}

} // namespace

TEST(ComplexPower, HarmonicsSummedInOnePassEqualEachMadeOnItsOwn)
{
    // The same stereo graph twice; in the second the cube also feeds a tap,
    // so its harmonics cannot be summed where they are made. Both must give
    // the same bits through steady blocks of every length, crossfades of the
    // weights (2 ms, 96 samples), mutes and a harmonic above its limit.
    GraphHarness together("harmonicsTap", 4), apart("harmonicsTap", 4);
    ASSERT_EQ(together.error, "");
    ASSERT_EQ(apart.error, "");
    apart.set("state", 0, {1.0});
    // Each change is followed by blocks without one, long enough for its
    // crossfade to end (its timer fires at the start of a block).
    const GraphStep steps[] = {
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 37},
        {"h3.gain", 1.5, 64},
        {nullptr, 0.0, 29},
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 512},
        {"h4.mute", 1.0, 255},
        {nullptr, 0.0, 513},
        {nullptr, 0.0, 512},
        {"h2.freq", 30000.0, 512}, // 2 x 30 kHz lies beyond 0.5 x 48 kHz + 5 kHz
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 512},
        {"h4.mute", 0.0, 100},
        {nullptr, 0.0, 512},
        {"h2.freq", 1000.0, 512},
        {"h2.gain", -0.0, 300},
        {nullptr, 0.0, 1},
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 3},
        {"rate", 96000.0, 512}, // the receiver prepares anew with the terms
        {nullptr, 0.0, 512},
    };
    int32_t at = 0;
    for (const GraphStep& s : steps) {
        if (s.param && std::strcmp(s.param, "rate") == 0) {
            together.setInputFormat(4, s.value);
            apart.setInputFormat(4, s.value);
        } else if (s.param) {
            together.set(s.param, 0, {s.value});
            apart.set(s.param, 0, {s.value});
        }
        const std::vector<Samples> in = testSignal(4, s.length, at);
        const Outputs a = together.run(in), b = apart.run(in);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_TRUE(sameBits(a, b)) << "block of " << s.length << " after " << (s.param ? s.param : "nothing");
    }
    EXPECT_EQ(runLengthOf(together, "h2"), 3) << "the three harmonics run as one";
    EXPECT_EQ(runLengthOf(apart, "h2"), 1);
    EXPECT_EQ(runLengthOf(apart, "h3"), 1);

    // One more steady block, run by hand up to the receiver: each channel's
    // three inputs hold one block, the sum marked as made.
    together.feed(testSignal(4, 64, at));
    auto* c = static_cast<CAudioProcess*>(together.main);
    ASSERT_TRUE(c->startBlock());
    CAudioProcessBase* sum = together.find({"sum"});
    int32_t k = 0;
    while (k < c->processingSequence.count && c->processingSequence[k] != sum) {
        CAudioProcessBase* const* next = &c->processingSequence[k];
        const int32_t length = next[0]->runLength(next, c->processingSequence.count - k);
        next[0]->processRun(next, length);
        k += length;
    }
    ProcessPort* port = getProcessPort(sum, 0);
    ASSERT_EQ(port->inputs.count, 3);
    ASSERT_EQ(port->channelCount, 2);
    for (int32_t i = 0; i < port->channelCount; ++i) {
        const int32_t code = port->channels[i].code;
        const double* block = port->inputs[0]->slotTable[code]->block;
        EXPECT_EQ(port->inputs[1]->slotTable[code]->block, block) << "channel " << i;
        EXPECT_EQ(port->inputs[2]->slotTable[code]->block, block) << "channel " << i;
        EXPECT_EQ(port->channels[i].premixed, block) << "channel " << i;
    }
    for (; k < c->processingSequence.count; ++k)
        c->processingSequence[k]->process();
    EXPECT_EQ(together.collect().size(), 2u);
}

TEST(ComplexPower, InputGainsAppliedInThePowersPassEqualTheGainModulesOwn)
{
    // The gains of the real and imaginary parts, steady, are applied where
    // the powers read them; a gain that also feeds a tap (link state 1 for
    // the real part, 2 for the imaginary one) scales its blocks itself. All
    // must give the same bits through gain crossfades (2 ms, 96 samples),
    // inverted, zero and unity gains, the powers' own
    // crossfades and mutes, a harmonic above its limit and a new rate.
    GraphHarness together("harmonicsGained", 4), apartReal("harmonicsGained", 4), apartImaginary("harmonicsGained", 4);
    ASSERT_EQ(together.error, "");
    ASSERT_EQ(apartReal.error, "");
    ASSERT_EQ(apartImaginary.error, "");
    apartReal.set("state", 0, {1.0});
    apartImaginary.set("state", 0, {2.0});
    GraphHarness* graphs[] = {&together, &apartReal, &apartImaginary};
    const GraphStep steps[] = {
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 37},
        {"inR.gain", 2.5, 64}, // a crossfade of the real part's gain
        {nullptr, 0.0, 29},
        {nullptr, 0.0, 512},
        {"inI.invert", 1.0, 512},
        {nullptr, 0.0, 512},
        {"inR.gain", 1.0, 300}, // unity: the real part passes as it is
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 511},
        {"h3.gain", 1.5, 64}, // the powers crossfade: the gains scale after all
        {nullptr, 0.0, 512},
        {"inR.gain", -0.5, 512},
        {nullptr, 0.0, 512},
        {"inI.gain", 0.0, 255}, // a gain of zero (a muted gain's noise differs by seed)
        {nullptr, 0.0, 513},
        {nullptr, 0.0, 512},
        {"inI.gain", -1.3, 100},
        {nullptr, 0.0, 512},
        {"h2.freq", 30000.0, 512}, // 2 x 30 kHz lies beyond 0.5 x 48 kHz + 5 kHz
        {nullptr, 0.0, 512},
        {"h4.mute", 1.0, 512},
        {nullptr, 0.0, 1},
        {nullptr, 0.0, 512},
        {"h4.mute", 0.0, 512},
        {"h2.freq", 1000.0, 512},
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 3},
        {"rate", 96000.0, 512}, // the powers prepare anew after the gains
        {nullptr, 0.0, 512},
        {nullptr, 0.0, 512},
    };
    int32_t at = 0;
    for (const GraphStep& s : steps) {
        for (GraphHarness* g : graphs) {
            if (s.param && std::strcmp(s.param, "rate") == 0)
                g->setInputFormat(4, s.value);
            else if (s.param)
                g->set(s.param, 0, {s.value});
        }
        const std::vector<Samples> in = testSignal(4, s.length, at);
        const Outputs a = together.run(in), b = apartReal.run(in), c = apartImaginary.run(in);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_TRUE(sameBits(a, b)) << "real part's gain apart: block of " << s.length << " after "
                                    << (s.param ? s.param : "nothing");
        EXPECT_TRUE(sameBits(a, c)) << "imaginary part's gain apart: block of " << s.length << " after "
                                    << (s.param ? s.param : "nothing");
    }
    EXPECT_EQ(runLengthOf(together, "inR"), 5) << "both gains and the three harmonics run as one";
    EXPECT_EQ(runLengthOf(apartReal, "inR"), 1);
    EXPECT_EQ(runLengthOf(apartImaginary, "inR"), 1);
    EXPECT_EQ(runLengthOf(apartReal, "h2"), 3) << "the harmonics alone still run as one";
}
