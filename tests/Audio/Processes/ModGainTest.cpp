// The gain module: unity passes the block itself, gain, polarity, and mute
// giving noise.
#include "Audio/Processes/ModGain.h"
#include "Audio/AudioParamStorage.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace graphtest;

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
    // Input and output each count as a holder of the one block, which shows it was passed on and
    // not copied.
    EXPECT_EQ(audioBlockHeader(r.channels[0].block)->refCount, 2);
    r.output(m);

    struct Case {
        double gain, mute, invert;
        std::vector<double> expected; // empty: noise
    };
    // The input set above serves all cases. A gain of 0.5 turns 1, -2, 0.5 into 0.5, -1, 0.25.
    // Mute wins over gain and polarity, and a value of 0.7 already counts as on.
    const Case cases[] = {
        {1.0, 0.0, 1.0, {-1.0, 2.0, -0.5}},
        {0.5, 0.0, 0.0, {0.5, -1.0, 0.25}},
        {2.0, 0.0, 1.0, {-2.0, 4.0, -1.0}},
        {1.0, 1.0, 0.0, {}},
        {2.0, 0.7, 1.0, {}},
    };
    for (const Case& c : cases) {
        Values gain({c.gain}), mute({c.mute}), invert({c.invert});
        // The module keeps only pointers, and the storages last for one turn of the loop. All
        // three are therefore set anew before each update().
        m.gainParam = &gain.s;
        m.muteParam = &mute.s;
        m.invertParam = &invert.s;
        m.update();
        m.process();
        const std::vector<double> out = r.output(m);
        if (c.expected.empty())
            EXPECT_TRUE(isDenormNoise(out)) << "muted: noise, never exact zeros";
        else
            EXPECT_EQ(out, c.expected) << c.gain << " " << c.invert;
    }
}
