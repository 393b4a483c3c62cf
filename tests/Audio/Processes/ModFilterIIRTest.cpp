// The IIR filter module in a fixture graph: the item that generates nothing
// passes the block itself, the cascade against the direct form II of its
// coefficients, coefficient changes keeping the states, generator changes
// restarting them, surplus states dropped, and a measured response against
// the designed one.
#include "Audio/Processes/ModFilterIIR.h"
#include "FilterGraphSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>

using namespace dax;
using namespace graphtest;

namespace {

CModFilterIIRModule* moduleOf(GraphHarness& h)
{
    auto* t = dynamic_cast<CAudioProcessTerminalBase*>(h.find({"f"}));
    return t && t->slots.count ? dynamic_cast<CModFilterIIRModule*>(t->slots[0]->current) : nullptr;
}

QOPLBiquadState& stateOf(CModFilterIIRModule* m, int32_t j)
{
    return *reinterpret_cast<QOPLBiquadState*>(m->states[j].state);
}

Samples noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    Samples v(n);
    for (double& x : v)
        x = d(gen);
    return v;
}

} // namespace

TEST(IIRModule, ItemThatGeneratesNothingPassesTheBlockItself)
{
    FilterGraph h("iir", 1);
    ASSERT_EQ(h.error, "");
    h.set("f.index", 0, {0.0});
    const Samples x = noise(256, 1);
    EXPECT_EQ(h.runMono(x), x);
    EXPECT_EQ(moduleOf(h)->states.count, 0);
    h.set("f.index", 0, {7.0});
    EXPECT_EQ(h.runMono(x), x) << "an index beyond the array";
    h.set("f.index", 0, {4.0});
    EXPECT_EQ(h.runMono(x), x) << "a generator of FIR kernels";
    EXPECT_EQ(moduleOf(h)->states.count, 0);
}

TEST(IIRModule, CascadeRunsTheDesignedBiquads)
{
    FilterGraph h("iir", 2);
    ASSERT_EQ(h.error, "");
    h.set("f.index", 0, {3.0}); // two band-passes, 1 and 2 kHz
    const Samples a = noise(1024, 2), b = noise(1024, 3);
    const Outputs o = h.run({a, b});
    ASSERT_EQ(o.size(), 2u);
    CModFilterIIRModule* m = moduleOf(h);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->stageList.stages.count, 2);
    ASSERT_EQ(m->states.count, 2);
    // Both channels through the two sections, in long double from rest.
    for (size_t ch = 0; ch < 2; ++ch) {
        Samples y = ch ? b : a;
        for (int32_t j = 0; j < 2; ++j) {
            const AudioFilterStage* s = m->stageList.stages[j];
            long double w1 = 0, w2 = 0;
            for (double& v : y) {
                const long double w0 = v - s->denominator[0] * w1 - s->denominator[1] * w2;
                v = double(s->numerator[0] * w0 + s->numerator[1] * w1 + s->numerator[2] * w2);
                w2 = w1;
                w1 = w0;
            }
        }
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(o[ch].second[i], y[i], 1e-12) << ch << " " << i;
    }
}

TEST(IIRModule, FrequencyChangesKeepTheStatesIndexChangesRestartThem)
{
    FilterGraph h("iir", 1);
    ASSERT_EQ(h.error, "");
    h.runMono(noise(512, 4));
    CModFilterIIRModule* m = moduleOf(h);
    ASSERT_EQ(m->states.count, 1);
    double* state = m->states[0].state;
    const double w1 = stateOf(m, 0).w[0];
    EXPECT_NE(w1, 0.0);

    h.set("f.freq", 0, {2000.0});
    h.runMono(noise(100, 5));
    EXPECT_EQ(m->states[0].state, state) << "the same state block";
    EXPECT_EQ(stateOf(m, 0).remaining, 1200 - 100) << "the coefficients move along a transition";

    // 1 -> 0 -> 1: a new cascade from cleared memory.
    h.set("f.index", 0, {0.0});
    h.runMono(noise(64, 6));
    EXPECT_EQ(m->states.count, 0);
    h.set("f.index", 0, {1.0});
    h.runMono(Samples(64, 0.0));
    ASSERT_EQ(m->states.count, 1);
    EXPECT_EQ(stateOf(m, 0).w[0], 0.0);
    EXPECT_EQ(stateOf(m, 0).remaining, 0) << "initialised, not updated";
}

TEST(IIRModule, SurplusStatesAreDroppedWhenTheCascadeShrinks)
{
    FilterGraph h("iir", 1);
    ASSERT_EQ(h.error, "");
    h.set("f.index", 0, {3.0});
    h.runMono(noise(256, 7));
    CModFilterIIRModule* m = moduleOf(h);
    ASSERT_EQ(m->states.count, 2);
    double* first = m->states[0].state;
    // At 15 kHz the second band-pass (30 kHz) lies above half the rate.
    h.set("f.freq", 0, {15000.0});
    const Samples x = noise(256, 8);
    const Samples y = h.runMono(x);
    ASSERT_EQ(m->stageList.stages.count, 1);
    EXPECT_EQ(m->states.count, 1) << "no stage runs on with an older design";
    EXPECT_EQ(m->states[0].state, first);
    // Back to two: the second starts afresh.
    h.set("f.freq", 0, {1000.0});
    h.runMono(noise(16, 9));
    ASSERT_EQ(m->states.count, 2);
    EXPECT_EQ(stateOf(m, 1).remaining, 0);
}

TEST(IIRModule, MeasuredResponseMatchesTheDesign)
{
    // Magnus type 3 at 1 kHz, bandwidth 1, gain 1, driven by stepped sines.
    double worst = 0.0;
    for (double f : {200.0, 500.0, 707.0, 1000.0, 1414.0, 2000.0, 5000.0, 12000.0}) {
        FilterGraph h("iir", 1, 48000.0);
        h.set("f.index", 0, {2.0});
        const double w = 2.0 * M_PI * f / 48000.0;
        Samples y;
        for (int32_t block = 0; block < 40; ++block) {
            Samples x(512);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = std::sin(w * double(block * 512 + int32_t(i)));
            const Samples part = h.runMono(x);
            y.insert(y.end(), part.begin(), part.end());
        }
        const CModFilterIIRModule* m = moduleOf(h);
        ASSERT_EQ(m->stageList.stages.count, 1);
        const AudioFilterStage* s = m->stageList.stages[0];
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
        const double designed = 20.0
            * std::log10(std::abs((s->numerator[0] + s->numerator[1] * z1 + s->numerator[2] * z2)
                / (1.0 + s->denominator[0] * z1 + s->denominator[1] * z2)));
        // Whole periods of f at the end of the run.
        const size_t count = size_t(std::lround(48000.0 / f * std::floor(f / 10.0)));
        const size_t from = y.size() - count;
        double sc = 0.0, cc = 0.0;
        for (size_t i = from; i < y.size(); ++i) {
            sc += y[i] * std::sin(w * double(i));
            cc += y[i] * std::cos(w * double(i));
        }
        const double measured = 20.0 * std::log10(2.0 * std::hypot(sc, cc) / double(count));
        worst = std::max(worst, std::fabs(measured - designed));
    }
    EXPECT_LT(worst, 0.05);
}

TEST(IIRModule, ChannelsSideBySideEqualEachChannelAlone)
{
    // Five channels run their cascades side by side; the same inputs through
    // five one-channel graphs give the same bits, through steady blocks, a
    // frequency change (the stages move between coefficient sets and run on
    // their own), a longer cascade and blocks of odd lengths.
    constexpr size_t kChannels = 5;
    FilterGraph together("iir", int32_t(kChannels));
    ASSERT_EQ(together.error, "");
    std::vector<std::unique_ptr<FilterGraph>> alone;
    for (size_t c = 0; c < kChannels; ++c) {
        alone.push_back(std::make_unique<FilterGraph>("iir", 1));
        ASSERT_EQ(alone.back()->error, "");
    }
    auto setAll = [&](const std::string& name, double v) {
        together.set(name, 0, {v});
        for (auto& g : alone)
            g->set(name, 0, {v});
    };
    struct Step {
        const char* param;
        double value;
        size_t length;
    };
    const Step steps[] = {{nullptr, 0.0, 512}, {"f.freq", 2500.0, 333}, {nullptr, 0.0, 1500}, {"f.index", 3.0, 257},
        {nullptr, 0.0, 512}};
    unsigned seed = 20;
    for (const Step& s : steps) {
        if (s.param)
            setAll(s.param, s.value);
        std::vector<Samples> in;
        for (size_t c = 0; c < kChannels; ++c)
            in.push_back(noise(s.length, seed++));
        const Outputs o = together.run(in);
        ASSERT_EQ(o.size(), kChannels);
        for (size_t c = 0; c < kChannels; ++c) {
            const Samples y = alone[c]->runMono(in[c]);
            ASSERT_EQ(y.size(), o[c].second.size());
            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_EQ(o[c].second[i], y[i]) << "channel " << c << " at " << i << " of a step of " << s.length;
        }
    }
    EXPECT_EQ(moduleOf(together)->states.count, 2) << "the last steps ran the longer cascade";
}
