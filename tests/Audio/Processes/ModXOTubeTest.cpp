// The tube saturator: its curve functions, the characteristics it derives,
// the rest state that keeps silence silent, the crossover weight monitor and
// the input low-pass.
#include "Audio/Processes/ModXOTube.h"
#include "Audio/Processes/AudioProcessMB.h"
#include "Audio/Processes/ModGain.h"
#include "Audio/AudioParamStorage.h"
#include "GraphTestSupport.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace dax;
using namespace graphtest;

namespace {

double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

// The product's defaults, as the module reads them (linear gains, fractions).
std::vector<double> productDefaults()
{
    return {1.0, 0.0, fromDb(12.0), 1.0, 0.25, fromDb(6.0), fromDb(3.0), 5.0, 0.0, 0.0, 20000.0, 1.0, 0.0, 3000.0, 2.0,
        1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
}

// One storage per parameter, bound to the module.
struct Params {
    Params(CModXOTubeModule& m, const std::vector<double>& values)
    {
        for (size_t i = 0; i < values.size(); ++i) {
            storages.push_back(std::make_unique<Values>(std::vector<double> {values[i]}));
            m.params[i] = &storages.back()->s;
        }
    }
    std::vector<std::unique_ptr<Values>> storages;
};

std::vector<double> sine(size_t n, double amplitude, double step)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(step * double(i));
    return v;
}

// The tests of the kernel's behaviour run once per instruction-set body the
// processor has.
class TubeSaturatorBody : public ::testing::TestWithParam<XOTubeBody> {
protected:
    void SetUp() override
    {
        previous = xoTubeActiveBody();
        if (!xoTubeSelectBody(GetParam()))
            GTEST_SKIP() << "the processor lacks this body";
    }
    void TearDown() override { xoTubeSelectBody(previous); }

private:
    XOTubeBody previous = XOTubeBody::sse2;
};

std::string bodyName(const ::testing::TestParamInfo<XOTubeBody>& info)
{
    return info.param == XOTubeBody::avx512 ? "avx512" : info.param == XOTubeBody::avx2 ? "avx2" : "sse2";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Bodies, TubeSaturatorBody, ::testing::Values(XOTubeBody::sse2, XOTubeBody::avx2, XOTubeBody::avx512), bodyName);

TEST(TubeSaturator, SigmoidAndKneeCurveValues)
{
    struct Case {
        double value, expected;
    };
    const Case sigmoid[] = {{0.0, 0.0}, {1.0, 11.0 / 23.0}, {-1.0, -11.0 / 23.0}, {1e9, 1.0}, {-1e9, -1.0}};
    for (const Case& c : sigmoid)
        EXPECT_NEAR(xoTubeSigmoid(c.value), c.expected, 1e-15) << c.value;
    EXPECT_NEAR(xoTubeSigmoid(1e-6) / 1e-6, 0.5, 1e-6) << "slope 1/2 at 0";

    const Case knee[] = {{1.0, 47.0 / 56.0}, {-1.0, -47.0 / 56.0}, {0.2, 0.2}, {-0.25, -0.25}, {1e9, 1.0}};
    for (const Case& c : knee)
        EXPECT_NEAR(xoTubeKnee(c.value, 0.25, 0.75), c.expected, 1e-15) << c.value;
    const double h = 1e-7;
    EXPECT_NEAR((xoTubeKnee(0.25 + h, 0.25, 0.75) - xoTubeKnee(0.25, 0.25, 0.75)) / h, 1.0, 1e-6) << "slope 1 at t";
}

TEST(TubeSaturator, CharacteristicsOfTheProductDefaultsAndEdgeKnees)
{
    const XOTubeCharacteristic c1 = xoTubeCharacteristic(1.0, 0.0, fromDb(12.0), 1.0);
    EXPECT_NEAR(c1.threshold, 0.251188643150958, 1e-14);
    EXPECT_NEAR(c1.range, 0.748811356849042, 1e-14);
    EXPECT_NEAR(c1.compensation, 1.0159043917751072, 1e-12);
    const XOTubeCharacteristic c2 = xoTubeCharacteristic(1.0, 0.25, fromDb(6.0), fromDb(3.0));
    EXPECT_NEAR(c2.threshold, 0.5011872336272724, 1e-14);
    EXPECT_DOUBLE_EQ(c2.biasPoint, 0.25);
    EXPECT_NEAR(c2.compensation, 0.7628319665318742, 1e-12);

    // Knees of 0 dB (and below 1.0001) act as 1.0001.
    for (double k : {1.0, 0.5, 0.0}) {
        const XOTubeCharacteristic c = xoTubeCharacteristic(2.0, 0.0, k, 1.0);
        EXPECT_DOUBLE_EQ(c.threshold, 2.0 / 1.0001) << k;
        EXPECT_NEAR(c.range, 2.0 - 2.0 / 1.0001, 1e-15) << k;
    }
    // Every probe inside +-t: a straight line of slope g, compensated by 1/g.
    for (double g : {0.5, 1.0, 0.25}) {
        const XOTubeCharacteristic c = xoTubeCharacteristic(10.0, 0.0, 1.0001, g);
        EXPECT_NEAR(c.compensation, 1.0 / g, 1e-12) << g;
    }
    // A flat curve has no slope: silent, not infinite.
    EXPECT_EQ(xoTubeCharacteristic(1.0, 0.0, 4.0, 0.0).compensation, 0.0);
}

TEST_P(TubeSaturatorBody, SilenceAfterAnUpdateStaysSilent)
{
    ModuleRig r;
    CModXOTubeModule m;
    std::vector<double> values = productDefaults();
    values[kXOTubeInBias] = 0.1; // inbias: the curve's rest output is far from zero
    for (double feedback : {0.0, 1.0}) {
        values[kXOTubeHpFeedback] = feedback;
        Params p(m, values);
        m.update();
        // A loud block first, then an update, then silence.
        r.input(m, 0, sine(256, 2.0, 0.05));
        m.process();
        r.output(m);
        m.update();
        r.input(m, 0, std::vector<double>(512, 0.0));
        m.process();
        const std::vector<double> out = r.output(m);
        for (double v : out) {
            if (feedback == 0.0)
                ASSERT_EQ(v, 0.0) << "the standard kernel starts at the curve's rest output";
            else
                ASSERT_NEAR(v, 0.0, 1e-12) << "the feedback kernel cancels the bias to rounding";
        }
    }
}

TEST_P(TubeSaturatorBody, EqualCharacteristicsGiveTheDcBlockedCompensatedCurve)
{
    ModuleRig r;
    CModXOTubeModule m;
    std::vector<double> values = productDefaults();
    values[kXOTubeLimit2] = values[kXOTubeLimit1];
    values[kXOTubeBias2] = values[kXOTubeBias1] = 0.1;
    values[kXOTubeKnee2] = values[kXOTubeKnee1];
    values[kXOTubeGain2] = 1.0;
    values[kXOTubeHpFreq] = 40.0;
    Params p(m, values);
    m.update();
    const std::vector<double> in = sine(400, 1.5, 0.03);
    r.input(m, 0, in);
    m.process();
    const std::vector<double> out = r.output(m);

    const XOTubeCharacteristic c = xoTubeCharacteristic(1.0, 0.1, fromDb(12.0), 1.0);
    const double cw = std::cos(6.283185307179586 * 40.0 / 44100.0);
    const double a = cw - 1.0 + std::sqrt((2.0 - cw) * (2.0 - cw) - 1.0);
    double d1 = xoTubeKnee(c.biasPoint, c.threshold, c.range), d2 = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double y = xoTubeKnee(in[i] + c.biasPoint, c.threshold, c.range);
        d1 += a * (y - d1);
        const double o = c.compensation * (y - d1);
        d2 += a * (o - d2);
        ASSERT_NEAR(out[i], o - d2, 1e-12) << i;
    }
}

TEST_P(TubeSaturatorBody, MonitorOutputsTheCrossoverWeight)
{
    ModuleRig r;
    CModXOTubeModule m;
    std::vector<double> values = productDefaults();
    values[kXOTubeXoverMon] = 1.0;
    struct Case {
        double bias;
        double rest;
    };
    const Case cases[] = {{0.0, 0.5}, {0.3, 0.5 + 0.5 * xoTubeSigmoid(0.6)}, {-0.5, 0.5 + 0.5 * xoTubeSigmoid(-1.0)}};
    for (const Case& c : cases) {
        values[kXOTubeXoverBias] = c.bias;
        Params p(m, values);
        m.update();
        r.input(m, 0, std::vector<double>(64, 0.0));
        m.process();
        for (double v : r.output(m))
            ASSERT_NEAR(v, c.rest, 1e-15) << c.bias;
        r.input(m, 0, sine(2048, 4.0, 0.02));
        m.process();
        double lo = 1.0, hi = 0.0;
        for (double v : r.output(m)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GT(lo, 0.0);
        EXPECT_LT(hi, 1.0);
        EXPECT_GT(hi - lo, 0.01) << "a loud signal moves the weight";
    }
}

TEST(TubeSaturator, InputLowpassGainAtItsFrequency)
{
    struct Case {
        double freq, rate;
    };
    const Case cases[] = {
        {20000.0, 44100.0}, {1000.0, 48000.0}, {1.0, 44100.0}, {22000.0, 352800.0}, {5000.0, 96000.0}};
    for (const Case& c : cases) {
        const double k = xoTubeLowpassCoef(c.freq, c.rate);
        const double w = 6.283185307179586 * c.freq / c.rate;
        const double re = 1.0 - (1.0 - k) * std::cos(w), im = (1.0 - k) * std::sin(w);
        const double gain = k / std::sqrt(re * re + im * im);
        EXPECT_NEAR(gain / std::exp(-0.05), 1.0, 0.001) << c.freq << " at " << c.rate;
    }

    // Off, the input reaches the curve unchanged; on, highs are damped.
    ModuleRig r;
    CModXOTubeModule m;
    std::vector<double> values = productDefaults();
    values[kXOTubeLpFreq] = 2000.0;
    const std::vector<double> in = sine(2048, 0.05, 3.0 * 0.5);
    double energy[2] = {};
    for (int on = 0; on < 2; ++on) {
        values[kXOTubeLpEnable] = on;
        Params p(m, values);
        m.update();
        EXPECT_EQ(m.lpCoef == 1.0, on == 0);
        r.input(m, 0, in);
        m.process();
        const std::vector<double> out = r.output(m);
        for (size_t i = 1024; i < out.size(); ++i)
            energy[on] += out[i] * out[i];
    }
    EXPECT_LT(energy[1], energy[0] * 0.5);
}

TEST(TubeSaturator, BuiltFromItsDefinitionAndDrivenByParameters)
{
    GraphHarness g("saturator", 1, 48000.0);
    ASSERT_EQ(g.error, "");
    // The parameter storages receive their values during the first block,
    // which the module therefore runs on its own defaults (monitor off).
    Outputs out = g.run({Samples(64, 0.0)});
    ASSERT_EQ(out.size(), 1u);
    out = g.run({Samples(64, 0.0)});
    ASSERT_EQ(out.size(), 1u);
    for (double v : out[0].second)
        ASSERT_DOUBLE_EQ(v, 0.5) << "silence: the rest weight";
    g.set("sat.xbias", 0, {0.3});
    out = g.run({Samples(64, 0.0)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].second.back(), 0.5 + 0.5 * xoTubeSigmoid(0.6), 1e-12);
    g.set("sat.mon", 0, {0.0});
    out = g.run({Samples(512, 0.0)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].second.back(), 0.0, 1e-12) << "audio again: silence stays silent";
}

namespace {

// The module's kernel written plainly: the curve functions as they are
// published, one step after another, one channel at a time.
std::vector<double> referenceRun(const CModXOTubeModule& m, const std::vector<double>& in)
{
    double d1 = m.state.d1, d2 = m.state.d2, s = m.state.s, p = m.state.p, w1 = m.state.w1, w2 = m.state.w2;
    std::vector<double> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const double w = p + m.xa1 * w1 + m.xa2 * w2;
        const double filtered = m.xb0 * w + m.xb1 * w1 + m.xb2 * w2;
        w2 = w1;
        w1 = w;
        const double weight = 0.5 + 0.5 * xoTubeSigmoid(2.0 * (filtered * m.xoverGain + m.xoverBias));
        s += m.lpCoef * (in[i] - s);
        const double g = m.c1.gain + weight * m.delta.gain;
        const double b = m.c1.biasPoint + weight * m.delta.biasPoint;
        const double t = m.c1.threshold + weight * m.delta.threshold;
        const double r = m.c1.range + weight * m.delta.range;
        const double c = m.c1.compensation + weight * m.delta.compensation;
        if (m.hpFeedback) {
            const double y = xoTubeKnee(g * (s - d1) + b, t, r);
            d1 += m.dcCoef * y;
            p = c * y;
        } else {
            const double y = xoTubeKnee(g * s + b, t, r);
            d1 += m.dcCoef * (y - d1);
            const double o = c * (y - d1);
            d2 += m.dcCoef * (o - d2);
            p = o - d2;
        }
        out[i] = m.xoverMon ? weight : p;
    }
    return out;
}

// Settings that make the two characteristics and the weight matter: a hot
// input gain, an input bias, a fast crossover filter.
std::vector<double> drivenSettings(double feedback, double monitor)
{
    std::vector<double> v = productDefaults();
    v[kXOTubeHpFeedback] = feedback;
    v[kXOTubeXoverFltFreq] = 12000.0;
    v[kXOTubeInGain] = fromDb(9.0);
    v[kXOTubeInBias] = 0.05;
    v[kXOTubeXoverMon] = monitor;
    v[kXOTubeHpFreq] = 30.0;
    return v;
}

} // namespace

TEST_P(TubeSaturatorBody, KernelFollowsThePlainCurveToRounding)
{
    struct Case {
        double feedback, monitor, amplitude;
    };
    const Case cases[] = {{0, 0, 0.01}, {0, 0, 0.7}, {0, 0, 4.0}, {1, 0, 0.7}, {1, 0, 4.0}, {0, 1, 2.0}, {1, 1, 2.0}};
    for (const Case& c : cases) {
        ModuleRig r;
        CModXOTubeModule m;
        Params p(m, drivenSettings(c.feedback, c.monitor));
        m.update();
        const std::vector<double> in = sine(3000, c.amplitude, 0.37);
        const std::vector<double> expected = referenceRun(m, in);
        r.input(m, 0, in);
        m.process();
        const std::vector<double> out = r.output(m);
        double peak = 0.0;
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_NEAR(out[i], expected[i], 1e-12 * (1.0 + std::fabs(expected[i])))
                << "feedback " << c.feedback << " monitor " << c.monitor << " amplitude " << c.amplitude << " at " << i;
            peak = std::max(peak, std::fabs(expected[i]));
        }
        EXPECT_GT(peak, 1e-3) << "the case drives the curve";
    }
}

TEST_P(TubeSaturatorBody, ChannelsRunTogetherEqualEachRunAlone)
{
    // Up to nine modules of different settings, some of another kernel, run
    // as one batch: each output equals the module run on its own, to the bit.
    // Module 3 runs alone on silence and in the batch without an input, which
    // reads as silence in whole tiles as in the samples after them.
    struct Case {
        int count;
        bool mixKernels;
    };
    const Case cases[] = {{2, false}, {5, false}, {8, false}, {9, true}, {6, true}};
    for (const Case& c : cases) {
        const size_t n = size_t(c.count);
        std::vector<std::unique_ptr<ModuleRig>> rigs;
        std::vector<std::unique_ptr<CModXOTubeModule>> mods;
        std::vector<std::unique_ptr<Params>> params;
        std::vector<std::vector<double>> inputs, alone;
        for (size_t k = 0; k < n; ++k) {
            rigs.push_back(std::make_unique<ModuleRig>());
            mods.push_back(std::make_unique<CModXOTubeModule>());
            std::vector<double> v = k % 2 ? productDefaults() : drivenSettings(0.0, 0.0);
            v[kXOTubeKnee1] = fromDb(3.0 + double(k));
            v[kXOTubeHpFeedback] = c.mixKernels && k % 3 == 2 ? 1.0 : 0.0;
            params.push_back(std::make_unique<Params>(*mods[k], v));
            inputs.push_back(sine(300, 0.2 + 0.4 * double(k), 0.03 + 0.02 * double(k)));
            if (k == 3)
                inputs.back().assign(300, 0.0);
        }
        for (size_t k = 0; k < n; ++k) {
            mods[k]->update();
            rigs[k]->input(*mods[k], 0, inputs[k]);
            mods[k]->process();
            alone.push_back(rigs[k]->output(*mods[k]));
            mods[k]->update();
        }
        if (n > 3)
            rigs[3]->pointers[0] = nullptr;
        std::vector<CAudioModule*> batch;
        for (auto& m : mods)
            batch.push_back(m.get());
        processXOTubeModules(batch.data(), int32_t(n));
        for (size_t k = 0; k < n; ++k) {
            const std::vector<double> out = rigs[k]->output(*mods[k]);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], alone[k][i]) << c.count << " modules, module " << k << " at " << i;
        }
    }
}

TEST_P(TubeSaturatorBody, HugeInputReachesTheCurvesLimitAndStaysFinite)
{
    // The curve's rational form is evaluated with powers of the input: far
    // beyond the knee the limit is taken as it is instead of overflowing.
    const std::vector<double> levels = {1e20, 1e70, 1e150, -1e150, 1e300};
    for (double feedback : {0.0, 1.0}) {
        ModuleRig r;
        CModXOTubeModule m;
        std::vector<double> v = productDefaults();
        v[kXOTubeHpFeedback] = feedback;
        Params p(m, v);
        m.update();
        std::vector<double> in;
        for (double level : levels)
            in.insert(in.end(), 64, level);
        in.insert(in.end(), 2048, 0.0);
        r.input(m, 0, in);
        m.process();
        const std::vector<double> out = r.output(m);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i])) << feedback << " at " << i;
        EXPECT_LT(std::fabs(out.back()), 0.1) << "the DC blocker settles after the burst";
    }
}

namespace {

// Modules of varied settings and kernels with their inputs, run as one
// batch through the active body; returns every output and final state.
struct BodyRun {
    std::vector<std::vector<double>> outputs;
    std::vector<XOTubeState> states;
};

BodyRun runBatch(size_t n, double kernelMix)
{
    std::vector<std::unique_ptr<ModuleRig>> rigs;
    std::vector<std::unique_ptr<CModXOTubeModule>> mods;
    std::vector<std::unique_ptr<Params>> params;
    std::vector<CAudioModule*> batch;
    for (size_t k = 0; k < n; ++k) {
        rigs.push_back(std::make_unique<ModuleRig>());
        mods.push_back(std::make_unique<CModXOTubeModule>());
        std::vector<double> v = drivenSettings(kernelMix > 0.0 && k % 2 ? 1.0 : 0.0, kernelMix > 1.0 ? 1.0 : 0.0);
        v[kXOTubeKnee1] = fromDb(2.0 + 1.5 * double(k));
        v[kXOTubeLpEnable] = k % 3 == 1 ? 1.0 : 0.0; // the input low-pass on some
        params.push_back(std::make_unique<Params>(*mods[k], v));
        mods[k]->update();
        rigs[k]->input(*mods[k], 0, sine(777, 0.3 + 0.5 * double(k), 0.02 + 0.031 * double(k)));
        batch.push_back(mods[k].get());
    }
    processXOTubeModules(batch.data(), int32_t(n));
    BodyRun r;
    for (size_t k = 0; k < n; ++k) {
        r.outputs.push_back(rigs[k]->output(*mods[k]));
        r.states.push_back(mods[k]->state);
    }
    return r;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(TubeSaturator, BodiesComputeTheSameBits)
{
    // Every body computes each lane with the same operations in the same
    // order and no fused multiply-adds: outputs and carried states agree to
    // the bit for any channel count (full and partly filled vectors) and
    // every kernel.
    const XOTubeBody previous = xoTubeActiveBody();
    if (!xoTubeBodyAvailable(XOTubeBody::avx2))
        GTEST_SKIP() << "the processor has only the SSE2 body";
    for (XOTubeBody body : {XOTubeBody::avx2, XOTubeBody::avx512}) {
        if (!xoTubeBodyAvailable(body))
            continue;
        for (double kernelMix : {0.0, 1.0, 2.0}) {
            for (size_t n = 1; n <= size_t(kXOTubeLanes); ++n) {
                ASSERT_TRUE(xoTubeSelectBody(XOTubeBody::sse2));
                const BodyRun narrow = runBatch(n, kernelMix);
                ASSERT_TRUE(xoTubeSelectBody(body));
                const BodyRun wide = runBatch(n, kernelMix);
                for (size_t k = 0; k < n; ++k) {
                    for (size_t i = 0; i < narrow.outputs[k].size(); ++i)
                        ASSERT_TRUE(sameBits(narrow.outputs[k][i], wide.outputs[k][i]))
                            << "body " << int(body) << ", " << n << " modules, kernels " << kernelMix << ", module "
                            << k << " at " << i << ": " << narrow.outputs[k][i] << " vs " << wide.outputs[k][i];
                    const XOTubeState& a = narrow.states[k];
                    const XOTubeState& b = wide.states[k];
                    EXPECT_TRUE(sameBits(a.d1, b.d1) && sameBits(a.d2, b.d2) && sameBits(a.s, b.s) &&
                        sameBits(a.p, b.p) && sameBits(a.w1, b.w1) && sameBits(a.w2, b.w2))
                        << "body " << int(body) << ", " << n << " modules, module " << k;
                }
            }
        }
    }
    xoTubeSelectBody(previous);
}

TEST(TubeSaturator, SelectingABodyFollowsTheProcessor)
{
    const XOTubeBody previous = xoTubeActiveBody();
    EXPECT_TRUE(xoTubeBodyAvailable(XOTubeBody::sse2));
    const bool wide = xoTubeBodyAvailable(XOTubeBody::avx2);
    EXPECT_EQ(xoTubeSelectBody(XOTubeBody::avx2), wide);
    EXPECT_EQ(xoTubeActiveBody(), wide ? XOTubeBody::avx2 : XOTubeBody::sse2);
    const bool widest = xoTubeBodyAvailable(XOTubeBody::avx512);
    EXPECT_EQ(xoTubeSelectBody(XOTubeBody::avx512), widest);
    EXPECT_EQ(xoTubeActiveBody(), widest ? XOTubeBody::avx512 : wide ? XOTubeBody::avx2 : XOTubeBody::sse2);
    EXPECT_EQ(xoTubeBodyLanes(XOTubeBody::avx512), kXOTubeLanes) << "the widest body fills a whole run";
    EXPECT_TRUE(xoTubeSelectBody(XOTubeBody::sse2));
    EXPECT_EQ(xoTubeActiveBody(), XOTubeBody::sse2);
    xoTubeSelectBody(previous);
}

namespace {

// Blocks of a steady stereo signal that reaches every band.
std::vector<Samples> bandSignal(int32_t length, int32_t& at)
{
    std::vector<Samples> in(2, Samples(size_t(length)));
    for (int32_t k = 0; k < length; ++k, ++at)
        for (size_t c = 0; c < 2; ++c)
            in[c][size_t(k)] = 0.6 * std::sin(0.013 * at * double(c + 1)) + 0.3 * std::sin(0.21 * at + double(c));
    return in;
}

// The band's module of a process by name (null where there is none).
CAudioProcessTerminalBase* bandTerminal(GraphHarness& g, int32_t b, const char* name)
{
    auto* mb = dynamic_cast<CAudioProcessMB*>(g.find({"b"}));
    auto* band = mb && b < mb->bandCount() ? dynamic_cast<CAudioProcess*>(mb->band(b)->main) : nullptr;
    ProcessChild* child = band ? band->findChild(name) : nullptr;
    return child ? dynamic_cast<CAudioProcessTerminalBase*>(child->process) : nullptr;
}

// Factors handed between the gains and the saturators of the bands and not
// taken by a block: saturator modules with a feeding gain's factor, gain
// modules told that their input is scaled already.
int32_t pendingFactors(GraphHarness& g, int32_t bands)
{
    int32_t pending = 0;
    for (int32_t b = 0; b < bands; ++b) {
        if (CAudioProcessTerminalBase* sat = bandTerminal(g, b, "sat"))
            for (int32_t m = 0; m < sat->flatModules.count; ++m)
                pending += static_cast<CModXOTubeModule*>(sat->flatModules[m])->feedGain != 1.0 ? 1 : 0;
        if (CAudioProcessTerminalBase* post = bandTerminal(g, b, "post"))
            for (int32_t m = 0; m < post->flatModules.count; ++m)
                pending += static_cast<CModGainModule*>(post->flatModules[m])->inputScaled ? 1 : 0;
    }
    return pending;
}

} // namespace

TEST_P(TubeSaturatorBody, GainsAroundTheSaturatorAppliedInItsKernelEqualTheGainsOwn)
{
    // Bands run side by side through a gain, the saturator and a gain. A
    // steady gain before the saturator hands its input on unscaled and the
    // saturator forms the product as it reads; the saturator forms the
    // product of a steady gain after it as it writes, and that gain passes
    // its input on. With the first gain also feeding a tap (state 1) it
    // scales its blocks itself; with the saturator feeding a tap (state 2)
    // the second gain does. All three must give the same bits through the
    // gains' crossfades (2 ms), inversion, zero and unity gains, a change of
    // the saturator's own settings, a band count change and a new rate, and
    // the last two together with a gain's or the saturator's own change in
    // the same block (the first block of a new plan runs the receivers'
    // update steps before their senders' blocks). (A muted gain's noise
    // differs by seed from graph to graph.) Every body.
    GraphHarness together("satBands", 2), apart("satBands", 2), satTapped("satBands", 2);
    ASSERT_EQ(together.error, "");
    ASSERT_EQ(apart.error, "");
    ASSERT_EQ(satTapped.error, "");
    apart.set("state", 0, {1.0});
    satTapped.set("state", 0, {2.0});
    GraphHarness* graphs[] = {&together, &apart, &satTapped};
    struct Step {
        const char* param;
        std::vector<double> value;
        int32_t length;
        const char* alsoParam = nullptr; // set before the same block
        std::vector<double> alsoValue = {};
    };
    const Step steps[] = {
        {nullptr, {}, 512},
        {nullptr, {}, 512},
        {nullptr, {}, 37},
        {"pregain", {2.0, 9.0, -5.0, 7.0}, 64}, // band 1 crossfades
        {nullptr, {}, 29},
        {nullptr, {}, 512},
        {"preinvert", {1.0}, 512},
        {nullptr, {}, 512},
        {"pregain", {1.0, 1.0, 1.0, 1.0}, 300}, // unity: the input passes as it is
        {nullptr, {}, 512},
        {"pregain", {0.0, -0.5, 3.0, 1.0}, 255}, // a zero
        {nullptr, {}, 513},
        {nullptr, {}, 1},
        {"xbias", {0.2}, 512}, // the saturator's update step: the gain scales
        {"pregain", {4.0, -2.0, 0.5, 1.5}, 512}, // every band crossfades
        {nullptr, {}, 512},
        {"postgain", {2.0, 2.0, 2.0, 2.0}, 512}, // the second gains crossfade
        {nullptr, {}, 512},
        {"postgain", {1.0, -1.0, 0.0, 1.0}, 512}, // unity, inversion, zero
        {nullptr, {}, 512},
        {"count", {4.0}, 512}, // a fourth band
        {nullptr, {}, 512},
        {nullptr, {}, 3},
        {"rate", {96000.0}, 512},
        {nullptr, {}, 512},
        {nullptr, {}, 512},
        {"rate", {44100.0}, 512, "pregain", {0.5, 3.0, -1.0, 2.0}},
        {nullptr, {}, 512},
        {"count", {3.0}, 512, "xbias", {-0.1}},
        {nullptr, {}, 512},
        {"rate", {48000.0}, 200, "postgain", {-3.0, 0.25, 1.0, 0.0}},
        {nullptr, {}, 512},
        {nullptr, {}, 512},
    };
    int32_t at = 0;
    for (const Step& s : steps) {
        for (GraphHarness* g : graphs) {
            if (s.param && std::strcmp(s.param, "rate") == 0)
                g->setInputFormat(2, s.value[0]);
            else if (s.param)
                g->set(s.param, 0, s.value);
            if (s.alsoParam)
                g->set(s.alsoParam, 0, s.alsoValue);
        }
        const std::vector<Samples> in = bandSignal(s.length, at);
        const Outputs a = together.run(in), b = apart.run(in), c = satTapped.run(in);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_TRUE(sameBits(a, b)) << "first gain apart: block of " << s.length << " after "
                                    << (s.param ? s.param : "nothing");
        EXPECT_TRUE(sameBits(a, c)) << "saturator tapped: block of " << s.length << " after "
                                    << (s.param ? s.param : "nothing");
        EXPECT_EQ(pendingFactors(together, 4), 0) << "every factor is taken by its block";
    }
}
