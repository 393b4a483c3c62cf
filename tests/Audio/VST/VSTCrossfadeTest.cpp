// Level changes a host makes while the bundle plays a 1 kHz sine: its Gain
// automated at the start of a block and inside one, and a program switch
// that brings a Gain the host had lowered by 9.5 dB back to 0 dB. Each is
// heard as a 15 ms crossfade, not as a step: no sample-to-sample step
// larger than twice the steady sine's largest, and the new level holds
// from 20 ms after the change is heard on. The Gain is heard where it
// changes; the program is handed over to the spare tree, which takes its
// settings as an Oversampling change is taken, and is heard within 150 ms.
#include "BundleTestSupport.h"
#include "support/LevelChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace bundletest;

namespace crossfadetest {

constexpr double kFadeRate = 48000.0;
constexpr int32_t kFadeBlock = 512;
// 1 kHz at 48 kHz: one period in 48 samples.
constexpr size_t kPeriod = 48;
// The change falls on block 17, where the delayed sine is near its peak
// (the step a jump makes is largest there), after the latency and the
// set-up's changes have passed.
constexpr int32_t kChangeBlock = 17;
constexpr int32_t kBlocksAfter = 18;

// Blocks of the sine through the instance; the left output is appended.
void play(Plugin& p, int32_t blocks, std::vector<float>& out)
{
    for (int32_t b = 0; b < blocks; ++b) {
        Channels in = channels(2, kFadeBlock, 0.0f), o = channels(2, kFadeBlock, 0.0f);
        const size_t t0 = out.size();
        for (int32_t i = 0; i < kFadeBlock; ++i)
            in[0][size_t(i)] = in[1][size_t(i)] =
                float(0.25 * std::sin(2.0 * M_PI * 1000.0 * double(t0 + size_t(i)) / kFadeRate));
        ASSERT_EQ(p.run(in, o, kFadeBlock), kResultOk);
        out.insert(out.end(), o[0].begin(), o[0].end());
    }
}

TEST(VSTCrossfade, HostGainChangesAndAProgramSwitchGlide)
{
    struct Case {
        const char* what;
        double gainBefore; // dB, set by the host at the start
        int32_t offset; // of the Gain point in the change block; -1: a program switch
        double gainAfter; // dB
        size_t heardWithin; // samples from the change
    } cases[] = {
        {"Gain at a block's start", -6.0, 0, -13.2, 2 * kPeriod},
        {"Gain inside a block", -6.0, 243, -13.2, 2 * kPeriod},
        {"program switch", -9.5, -1, 0.0, size_t(0.15 * kFadeRate)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plugin p;
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        p.start(kFadeRate, kFadeBlock);
        std::vector<float> out;
        p.changes.add(kGainId, 0, gainValue(c.gainBefore));
        play(p, kChangeBlock, out);
        if (c.offset >= 0) {
            p.changes.add(kGainId, c.offset, gainValue(c.gainAfter));
        } else {
            // The host's program list: "Gentle Warmth", which leaves the
            // Gain at its default.
            ASSERT_EQ(p.controller->setParamNormalized(kProgramId, 1.0 / 9.0), kResultTrue);
        }
        const size_t at = out.size() + size_t(std::max(c.offset, 0));
        play(p, kBlocksAfter, out);
        const daxtest::LevelChange change = daxtest::measureLevelChange(out, at, kPeriod, 0.01);
        EXPECT_NEAR(change.db, c.gainAfter - c.gainBefore, 0.3);
        EXPECT_LE(change.stepRatio, 2.0);
        EXPECT_LE(change.heardAfter, c.heardWithin);
        EXPECT_LE(change.settledAfter, size_t(0.020 * kFadeRate));
    }
}

} // namespace crossfadetest
