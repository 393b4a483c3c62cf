// The denormal-noise generator, the gain module, the bypass module and the
// mid/side coder.
#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/DenormNoise.h"
#include "Audio/Processes/ModBypass.h"
#include "Audio/Processes/ModGain.h"
#include "Audio/Processes/ModMSCoder.h"
#include "GraphTestSupport.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using namespace graphtest;

namespace {

constexpr double kNoiseLow = -2.2737367544323206e-13;  // -2^-42
constexpr double kNoiseHigh = 2.2737367544323206e-13 - 6.938893903907228e-18;

// The first values of a state seeded from counter value 0 (worked out
// independently of the generator).
const double kFirstValues[] = {-1.393815618477845e-13, 1.8497009479645499e-13, 1.7685852782278744e-13,
                               -1.9068080447937064e-13, -1.4526574387829783e-13, -6.8486882831564344e-15,
                               1.95815585968262e-14,    1.219233047855539e-13,  -1.080871503411629e-13,
                               2.124481146559276e-13,   -5.46229728115577e-14,  -6.591949208711867e-14};

bool isNoise(const std::vector<double>& v)
{
    bool nonZero = false;
    for (double x : v) {
        if (!(x >= kNoiseLow && x <= kNoiseHigh))
            return false;
        nonZero = nonZero || x != 0.0;
    }
    return nonZero;
}

} // namespace

TEST(DenormNoise, FirstValuesOfCounterZero)
{
    DenormNoiseState s;
    setupDenormNoise(s, 1);
    double out[12];
    generateDenormNoise(s, out, 12);
    for (int32_t k = 0; k < 12; ++k)
        EXPECT_EQ(out[k], kFirstValues[k]) << k;
}

TEST(DenormNoise, PartialStepDropsTheRestOfItsValues)
{
    DenormNoiseState s;
    setupDenormNoise(s, 1);
    double five[5], next[4];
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
    double low = 1, high = -1, power = 0;
    for (double x : v) {
        low = std::min(low, x);
        high = std::max(high, x);
        power += x * x;
    }
    EXPECT_GE(low, kNoiseLow);
    EXPECT_LE(high, kNoiseHigh);
    EXPECT_LT(low, 0.9 * kNoiseLow) << "the whole range is used";
    EXPECT_GT(high, 0.9 * kNoiseHigh);
    EXPECT_NEAR(10.0 * std::log10(power / double(v.size())), -257.5, 1.0) << "uniform: peak -253 dBFS";
}

TEST(GainModule, UnityPassesTheSameBlockAndTheSwitchesApply)
{
    ModuleRig r;
    CModGainModule m;
    m.init();
    r.input(m, 0, {1.0, -2.0, 0.5});
    m.update();
    EXPECT_FALSE(m.isActive);
    m.process();
    EXPECT_EQ(m.outputs[0].block, r.channels[0].block) << "0 dB: the input block itself";
    EXPECT_EQ(audioBlockHeader(r.channels[0].block)->refCount, 2);
    r.output(m);

    struct Case {
        double gain, mute, invert;
        std::vector<double> expected;  // empty: noise
    };
    const Case cases[] = {
        {1.0, 0.0, 1.0, {-1.0, 2.0, -0.5}},
        {0.5, 0.0, 0.0, {0.5, -1.0, 0.25}},
        {2.0, 0.0, 1.0, {-2.0, 4.0, -1.0}},
        {1.0, 1.0, 0.0, {}},
        {2.0, 0.7, 1.0, {}},
    };
    for (const Case& c : cases) {
        Values gain({c.gain}), mute({c.mute}), invert({c.invert});
        m.gainParam = &gain.s;
        m.muteParam = &mute.s;
        m.invertParam = &invert.s;
        m.update();
        m.process();
        const std::vector<double> out = r.output(m);
        if (c.expected.empty())
            EXPECT_TRUE(isNoise(out)) << "muted: noise, never exact zeros";
        else
            EXPECT_EQ(out, c.expected) << c.gain << " " << c.invert;
    }
}

TEST(BypassModule, SwitchAndGroupSoloChooseTheOutput)
{
    ModuleRig r;
    struct Case {
        const char* what;
        double enable;
        bool withAlternate;
        int32_t group;
        std::vector<double> solo;  // per group, empty: no values
        char expected;             // 'm' main, 'a' alternate, 'n' noise
    };
    const Case cases[] = {
        {"off", 0.0, true, 0, {}, 'm'},
        {"on", 1.0, true, 0, {}, 'a'},
        {"on without an alternate", 1.0, false, 0, {}, 'n'},
        {"group 2 soloed, module of 2", 0.0, true, 2, {0, 0, 1, 0}, 'm'},
        {"group 2 soloed, module of 1", 0.0, true, 1, {0, 0, 1, 0}, 'n'},
        {"nothing soloed", 0.0, true, 1, {0, 0, 0, 0}, 'm'},
    };
    for (const Case& c : cases) {
        CModBypassModule m;
        m.init();
        m.group = c.group;
        r.input(m, 0, {1.0, 2.0}, c.group);
        r.input(m, 1, {5.0, 6.0}, c.group);
        m.inputCount = 1;
        m.outputCount = 1;
        ChannelDesc* alternate = &r.channels[1];
        m.alternate = c.withAlternate ? &alternate : nullptr;
        Values enable({c.enable});
        m.enableParam = &enable.s;
        Values solo(std::vector<double>{0.0}, int32_t(c.solo.size()));
        for (size_t g = 0; g < c.solo.size(); ++g)
            solo.s.getGroup(int32_t(g))[0] = c.solo[g];
        m.soloParam = c.solo.empty() ? nullptr : &solo.s;
        m.update();
        m.process();
        const std::vector<double> out = r.output(m);
        if (c.expected == 'n')
            EXPECT_TRUE(isNoise(out)) << c.what;
        else
            EXPECT_EQ(out, c.expected == 'm' ? (std::vector<double>{1.0, 2.0}) : (std::vector<double>{5.0, 6.0}))
                << c.what;
    }
}

TEST(BypassModule, SwitchInAGraphTakesTheAlternateInput)
{
    GraphHarness h("bypassSwitch");
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4));
    h.set("enable", 0, {1.0});
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4, 0.5, 0.5));
    h.set("enable", 0, {0.0});
    h.set("solo", 1, {1.0});
    EXPECT_TRUE(isNoise(h.runMono(ramp(4)))) << "another group is soloed";
    h.set("solo", 0, {1.0});
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4)) << "our group is soloed too";

    GraphHarness alone("bypassAlone");
    ASSERT_EQ(alone.error, "");
    EXPECT_TRUE(isNoise(alone.runMono(ramp(4)))) << "switched on with nothing on port 1";
}

TEST(MidSide, EncoderAndDecoderKernels)
{
    const double a[] = {1.0, 0.5, -2.0}, b[] = {3.0, 0.5, 2.0};
    double mid[3], side[3], l[3], rr[3];
    msEncode(a, b, mid, side, 3);
    EXPECT_EQ(std::vector<double>(mid, mid + 3), (std::vector<double>{2.0, 0.5, 0.0}));
    EXPECT_EQ(std::vector<double>(side, side + 3), (std::vector<double>{-1.0, 0.0, -2.0}));
    msDecode(mid, side, l, rr, 3);
    EXPECT_EQ(std::vector<double>(l, l + 3), std::vector<double>(a, a + 3));
    EXPECT_EQ(std::vector<double>(rr, rr + 3), std::vector<double>(b, b + 3));
}

TEST(MidSide, PairsFollowThePairsParameter)
{
    struct Case {
        std::vector<double> pairs;
        double bypass;
        std::vector<std::pair<int32_t, int32_t>> expectedPairs;
        std::vector<int32_t> passing;
    };
    const Case cases[] = {
        {{1, 1, 0, 0}, 0, {{0, 1}}, {2, 3}},
        {{1, 0, 1, 1}, 0, {{0, 2}}, {1, 3}},
        {{0, 3, 0, 0}, 0, {}, {0, 1, 2, 3}},
        {{1, 1, 2, 2}, 0, {{0, 1}, {2, 3}}, {}},
        {{1, 1, 0, 0}, 1, {}, {0, 1, 2, 3}},
        {{}, 0, {}, {0, 1, 2, 3}},
    };
    AudioBufferPool pool;
    bufferPoolInit(pool);
    for (const Case& c : cases) {
        CModMSCoder coder;
        coder.poolRow = bufferPoolGetRow(pool, 0);
        PortInput* in = createPortInput(&coder, getProcessPort(&coder, 0), 0);
        ChannelDesc d[4];
        for (int32_t k = 0; k < 4; ++k)
            d[k].code = k;
        updateInputFormat(in, d, 4, 48000.0);
        coder.prepareProcessInputs();
        Values pairs(c.pairs.empty() ? std::vector<double>{0} : c.pairs);
        CAudioParamStorage none;
        coder.pairsParam = c.pairs.empty() ? &none : &pairs.s;
        Values bypass({c.bypass});
        coder.bypassParam = &bypass.s;
        coder.rebuildPairs();
        std::vector<std::pair<int32_t, int32_t>> got;
        for (int32_t k = 0; k < coder.pairCount; ++k)
            got.push_back({coder.pairs[k].first, coder.pairs[k].second});
        EXPECT_EQ(got, c.expectedPairs);
        EXPECT_EQ(std::vector<int32_t>(coder.passThrough, coder.passThrough + coder.passCount), c.passing);
    }
    bufferPoolDestroy(pool);
}

TEST(MidSide, EncodeThenDecodeRestoresTheChannels)
{
    GraphHarness h("midSide", 4);
    ASSERT_EQ(h.error, "");
    const std::vector<Samples> in = {ramp(6, 1.0, 0.5), ramp(6, -3.0, 0.25), ramp(6, 7.0, -1.0), ramp(6, 2.0)};
    Outputs out = h.run(in);
    ASSERT_EQ(out.size(), 4u);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(out[size_t(k)].second, in[size_t(k)]) << k;
    auto* enc = dynamic_cast<CModMSCoder*>(h.find({"enc"}));
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(enc->pairCount, 1);
    EXPECT_EQ(enc->kernel, &msEncode);
    EXPECT_EQ(dynamic_cast<CModMSCoder*>(h.find({"dec"}))->kernel, &msDecode);
    // Bypassed, every channel passes through both coders.
    h.set("ms-bypass", 0, {1.0});
    out = h.run(in);
    EXPECT_EQ(enc->pairCount, 0);
    EXPECT_EQ(out[0].second, in[0]);
}
