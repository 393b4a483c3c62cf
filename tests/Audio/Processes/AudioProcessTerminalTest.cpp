// Terminal processes: one module per channel (or one for all), parameter
// changes by group, smooth changes crossfaded between module instances, and
// parameter slots the definition does not allocate.
#include "Audio/Processes/ModGain.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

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

    // A terminal without a name writes the index alone.
    log.lines.clear();
    CModGain unnamed;
    const CAudioParamStorage* out = emptyParamStorage();
    regModuleParam(&unnamed, 5, out);
    EXPECT_EQ(log.lines, std::vector<std::string> {"regModuleParam error 5"});
    EXPECT_EQ(out, emptyParamStorage());
}
