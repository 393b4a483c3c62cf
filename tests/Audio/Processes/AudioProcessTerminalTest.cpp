// Terminal processes: one module per channel (or one for all), parameter
// changes by group, smooth changes crossfaded between module instances, and
// parameter slots the definition does not allocate.
#include "Audio/Processes/ModGain.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace dax;
using namespace graphtest;

namespace {

CAudioProcessTerminalBase* terminal(const GraphHarness& h, const char* name)
{
    return dynamic_cast<CAudioProcessTerminalBase*>(h.find({name}));
}

double fadeX(int32_t k, int32_t L)
{
    return 0.5 * std::cos(std::numbers::pi * k / L);
}

} // namespace

TEST(Terminal, OneModulePerChannelFollowsTheChannelSet)
{
    GraphHarness h("smooth", 2);
    ASSERT_EQ(h.error, "");
    h.run({ramp(4), ramp(4)});
    CAudioProcessTerminalBase* t = terminal(h, "g");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->slots.count, 2);
    EXPECT_EQ(t->slots[0]->current->kind, 0);
    EXPECT_EQ(t->slots[1]->current->kind, 1);
    EXPECT_EQ(t->outputChannelCount, 2);
    CAudioModule* kept = t->slots[0]->current;
    CAudioModule* dropped = t->slots[1]->current;

    h.setInputFormat(1, 48000.0);
    EXPECT_EQ(h.run({ramp(4)}).size(), 1u);
    ASSERT_EQ(t->slots.count, 1);
    EXPECT_EQ(t->slots[0]->current, kept);
    ASSERT_EQ(t->retiredModules.count, 1);
    EXPECT_EQ(t->retiredModules[0], dropped);

    // A channel that comes back takes the retired module again.
    h.setInputFormat(2, 48000.0);
    h.run({ramp(4), ramp(4)});
    ASSERT_EQ(t->slots.count, 2);
    EXPECT_EQ(t->slots[1]->current, dropped);
    EXPECT_EQ(t->retiredModules.count, 0);
}

TEST(Terminal, WholeModeRunsOneModuleOnAllChannels)
{
    GraphHarness h("whole", 3);
    ASSERT_EQ(h.error, "");
    h.run({ramp(4), ramp(4), ramp(4)});
    CAudioProcessTerminalBase* t = terminal(h, "g");
    ASSERT_EQ(t->slots.count, 1);
    EXPECT_EQ(t->slots[0]->current->inputCount, 3);
    EXPECT_EQ(t->slots[0]->current->kind, -1);
    EXPECT_EQ(t->xfadeLength, 0.0001) << "no xfade-length: the shortest";
}

TEST(Terminal, SmoothChangeCrossfadesOverFifteenMilliseconds)
{
    GraphHarness h("smooth", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    const Samples ones(480, 1.0); // blocks of 10 ms
    EXPECT_EQ(h.runMono(ones), ones);
    CAudioProcessTerminalBase* t = terminal(h, "g");
    CAudioModule* first = t->slots[0]->current;
    EXPECT_EQ(t->crossfadeLength, 720);

    // Gain 1 -> 2; during that fade 3 is asked for, and follows once the
    // first fade is over (its timer fires at the start of the fourth block).
    h.set("g.gain", 0, {2.0});
    Samples out = h.runMono(ones);
    EXPECT_TRUE(t->slots[0]->crossfading);
    h.set("g.gain", 0, {3.0});
    for (int32_t b = 0; b < 5; ++b) {
        const Samples part = h.runMono(ones);
        out.insert(out.end(), part.begin(), part.end());
    }
    const int32_t L = 720;
    for (int32_t k = 0; k < int32_t(out.size()); ++k) {
        double expected;
        if (k < L)
            expected = (fadeX(k, L) + 0.5) * 1.0 + (0.5 - fadeX(k, L)) * 2.0;
        else if (k < 3 * 480)
            expected = 2.0;
        else if (k < 3 * 480 + L)
            expected = (fadeX(k - 1440, L) + 0.5) * 2.0 + (0.5 - fadeX(k - 1440, L)) * 3.0;
        else
            expected = 3.0;
        EXPECT_NEAR(out[size_t(k)], expected, 1e-12) << k;
    }
    // The second fade's timer fires at the start of the next block. Modules
    // are recycled: the third instance is the first one taken back, and the
    // second one is retired.
    EXPECT_TRUE(t->slots[0]->crossfading);
    EXPECT_EQ(h.runMono(ones), Samples(480, 3.0));
    EXPECT_FALSE(t->slots[0]->crossfading);
    EXPECT_EQ(t->crossfadingSlots.count, 0);
    EXPECT_EQ(t->paramChanged, 0);
    EXPECT_EQ(t->slots[0]->current, first);
    EXPECT_EQ(t->retiredModules.count, 1);
}

TEST(Terminal, CrossfadesOfDifferentLengthsFollowTheirOwnOscillators)
{
    // Two gains in series fade at once, over 720 and 480 samples: in every
    // block the two fades are at different points of different curves (and
    // the instance keeps one curve at a time). Each output sample is, to the
    // bit, the two mixes along the oscillators run sample by sample.
    GraphHarness h("smoothPair", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    const int32_t n = 480;
    auto input = [](int32_t i) { return std::sin(0.01 * i) + 0.25; };
    Samples in(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
        in[size_t(k)] = input(k);
    EXPECT_EQ(h.runMono(in), in);
    // A fade's weights from its start, as its oscillator runs them.
    auto weights = [](int32_t L) {
        const double cosine = std::cos(std::numbers::pi / double(L));
        std::vector<double> w;
        for (double x = 0.5, px = 0.5 * cosine; w.size() < size_t(L);) {
            w.push_back(x);
            const double next = 2.0 * cosine * x - px;
            px = x;
            x = next;
        }
        return w;
    };
    const std::vector<double> wg = weights(720), wh = weights(480);
    auto mix = [](double from, double to, const std::vector<double>& w, int32_t point) {
        return point < int32_t(w.size()) ? from * (w[size_t(point)] + 0.5) + to * (0.5 - w[size_t(point)]) : to;
    };
    h.set("g.gain", 0, {2.0});
    h.set("h.gain", 0, {3.0});
    for (int32_t block = 1; block <= 2; ++block) {
        for (int32_t k = 0; k < n; ++k)
            in[size_t(k)] = input(block * n + k);
        const Samples out = h.runMono(in);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t point = (block - 1) * n + k;
            const double x = in[size_t(k)];
            const double g = mix(x, x * 2.0, wg, point);
            ASSERT_EQ(out[size_t(k)], mix(g, g * 3.0, wh, point)) << "block " << block << ", sample " << k;
        }
    }
}

TEST(Terminal, GroupChangeReachesOnlyTheModulesOfThatGroup)
{
    GraphHarness h("groups", 2);
    ASSERT_EQ(h.error, "");
    h.run({ramp(4), ramp(4)});
    CAudioProcessTerminalBase* t = terminal(h, "g");
    ASSERT_EQ(t->slots.count, 2);
    EXPECT_EQ(t->slots[1]->current->group, 1);
    h.set("g.gain", 1, {0.5});
    const Outputs out = h.run({ramp(4), ramp(4)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].second, ramp(4));
    EXPECT_EQ(out[1].second, ramp(4, 0.5, 0.5));
    auto* g0 = dynamic_cast<CModGainModule*>(t->slots[0]->current);
    EXPECT_FALSE(g0->isActive) << "group 0 was not updated";
}

TEST(Terminal, UnallocatedParameterSlotsAreLoggedAndLeftUnset)
{
    // The fixture graphs load before the capture: their first load, in the
    // program's first test that needs them, writes a line of its own.
    ASSERT_NE(fixtures(), nullptr) << fixtureError();
    daxtest::LogCapture log;
    GraphHarness h("sparse");
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.runMono(ramp(3)), ramp(3)) << "the module's own defaults: unity gain";
    const std::vector<std::string> expected = {"regModuleParam error 0 // plugin.modMain.g",
        "regModuleParam error 1 // plugin.modMain.g", "regModuleParam error 2 // plugin.modMain.g"};
    EXPECT_EQ(log.lines, expected);
    CAudioProcessTerminalBase* t = terminal(h, "g");
    auto* m = dynamic_cast<CModGainModule*>(t->slots[0]->current);
    EXPECT_EQ(m->gainParam, nullptr);
    EXPECT_EQ(m->changedFlags.count, 4) << "slots up to the highest index allocated";

    // Later modules of the terminal (made on the audio thread for
    // crossfades and group changes), and terminals made again from the
    // definition (when links change), register the same indexes: the lines
    // are not written again.
    log.lines.clear();
    m->registerParams();
    CModGain again;
    again.definition = t->definition;
    const CAudioParamStorage* unset = nullptr;
    regModuleParam(&again, 1, unset);
    EXPECT_EQ(log.lines, std::vector<std::string> {});
    EXPECT_EQ(m->gainParam, nullptr);
    EXPECT_EQ(unset, nullptr);

    // A terminal without a name writes the index alone, once.
    CModGain unnamed;
    const CAudioParamStorage* out = emptyParamStorage();
    regModuleParam(&unnamed, 5, out);
    regModuleParam(&unnamed, 5, out);
    EXPECT_EQ(log.lines, std::vector<std::string> {"regModuleParam error 5"});
    EXPECT_EQ(out, emptyParamStorage());
    regModuleParam(&unnamed, 70, out);
    EXPECT_EQ(log.lines.back(), "regModuleParam error 70");
}

TEST(Terminal, PrimedCrossfadeKeepsTheSoundAndItsModules)
{
    // A primed crossfade goes to a module of the same settings, through the
    // path a parameter change takes: once it is over the terminal sounds as
    // one never primed and holds one spare module per channel, no more; a
    // later change sounds as in the unprimed terminal, fade included.
    GraphHarness primed("smooth", 2), plain("smooth", 2);
    ASSERT_EQ(primed.error, "");
    ASSERT_EQ(plain.error, "");
    Samples left(480), right(480);
    for (int32_t k = 0; k < 480; ++k) {
        left[size_t(k)] = std::sin(0.05 * k);
        right[size_t(k)] = std::cos(0.13 * k) - 0.25;
    }
    // Until the crossfades that the first settings start are over.
    for (GraphHarness* h : {&primed, &plain})
        for (int32_t b = 0; b < 6; ++b)
            h->run({left, right});
    CAudioProcessTerminalBase* t = terminal(primed, "g");
    CAudioProcessTerminalBase* u = terminal(plain, "g");
    ASSERT_EQ(t->slots.count, 2);
    ASSERT_FALSE(t->slots[0]->crossfading);
    const int32_t spares = t->retiredModules.count;
    EXPECT_EQ(spares, u->retiredModules.count);
    primed.main->primeCrossfades();
    EXPECT_TRUE(t->slots[0]->crossfading);
    EXPECT_TRUE(t->slots[1]->crossfading);
    EXPECT_EQ(t->retiredModules.count, std::max(spares - 2, 0)) << "the spares are in use";
    // 720 samples of fade: blocks 0 and 1 mix two equal modules (rounding
    // only), the timer fires at the start of block 2.
    for (int32_t b = 0; b < 4; ++b) {
        const Outputs p = primed.run({left, right}), q = plain.run({left, right});
        ASSERT_EQ(p.size(), 2u);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 480; ++i) {
                if (b < 2) {
                    EXPECT_NEAR(p[c].second[i], q[c].second[i], 1e-15) << b << " " << c << " " << i;
                } else {
                    EXPECT_EQ(p[c].second[i], q[c].second[i]) << b << " " << c << " " << i;
                }
            }
    }
    EXPECT_FALSE(t->slots[0]->crossfading);
    EXPECT_EQ(t->crossfadingSlots.count, 0);
    EXPECT_EQ(t->retiredModules.count, std::max(spares, 2)) << "a spare module per channel";
    EXPECT_EQ(t->timerChunks.count, 1);

    // A real change in both: the same sound through the fade and after.
    for (GraphHarness* h : {&primed, &plain})
        h->set("g.gain", 0, {0.5});
    for (int32_t b = 0; b < 4; ++b)
        EXPECT_EQ(primed.run({left, right}), plain.run({left, right})) << b;
    EXPECT_EQ(t->retiredModules.count, u->retiredModules.count);
}
