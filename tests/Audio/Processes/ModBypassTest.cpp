// The bypass module: the switch, the alternate input, and group solo.
#include "Audio/Processes/ModBypass.h"
#include "Audio/AudioParamStorage.h"
#include "GraphTestSupport.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace graphtest;

// Drives the module directly, without a graph: each case wires a fresh module to two distinct
// inputs, so the output values show which one was chosen.
TEST(BypassModule, SwitchAndGroupSoloChooseTheOutput)
{
    ModuleRig r;
    struct Case {
        const char* what;
        double enable;
        bool withAlternate;
        int32_t group;
        std::vector<double> solo; // per group, empty: no values
        char expected; // 'm' main, 'a' alternate, 'n' noise
    };
    // The solo cases keep the switch off, so noise there can come only from another group being
    // soloed; all-zero solo values count as no solo at all.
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
        // The module holds the address of this local pointer, so it has to outlive process().
        ChannelDesc* alternate = &r.channels[1];
        m.alternate = c.withAlternate ? &alternate : nullptr;
        Values enable({c.enable});
        m.enableParam = &enable.s;
        Values solo(std::vector<double> {0.0}, int32_t(c.solo.size()));
        for (size_t g = 0; g < c.solo.size(); ++g)
            solo.s.getGroup(int32_t(g))[0] = c.solo[g];
        // A case without solo values leaves the parameter null, which must behave like nothing
        // soloed.
        m.soloParam = c.solo.empty() ? nullptr : &solo.s;
        m.update();
        m.process();
        const std::vector<double> out = r.output(m);
        if (c.expected == 'n')
            EXPECT_TRUE(isDenormNoise(out)) << c.what;
        else
            EXPECT_EQ(out, c.expected == 'm' ? (std::vector<double> {1.0, 2.0}) : (std::vector<double> {5.0, 6.0}))
                << c.what;
    }
}

// Values persist between blocks and set() only queues them, so each step builds on the earlier
// ones and shows in the next run.
TEST(BypassModule, SwitchInAGraphTakesTheAlternateInput)
{
    GraphHarness h("bypassSwitch");
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4));
    h.set("enable", 0, {1.0});
    // The alternate input carries half the signal: 1, 2, 3, 4 becomes 0.5, 1, 1.5, 2.
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4, 0.5, 0.5));
    h.set("enable", 0, {0.0});
    h.set("solo", 1, {1.0});
    EXPECT_TRUE(isDenormNoise(h.runMono(ramp(4)))) << "another group is soloed";
    // Group 1 stays soloed, so several groups can be soloed at once.
    h.set("solo", 0, {1.0});
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4)) << "our group is soloed too";

    // No parameter is set here; the switch is already on in the fixture.
    GraphHarness alone("bypassAlone");
    ASSERT_EQ(alone.error, "");
    EXPECT_TRUE(isDenormNoise(alone.runMono(ramp(4)))) << "switched on with nothing on port 1";
}
