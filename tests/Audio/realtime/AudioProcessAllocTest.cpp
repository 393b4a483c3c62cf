// Steady-state processing of fixture graphs allocates nothing from the
// system: blocks come from the pool and go back to it, also while smooth
// parameter changes crossfade between module instances and while a bypass
// state switches a branch of the graph off and on again.
#include "../Processes/GraphTestSupport.h"
#include "AllocCounting.h"

#include <gtest/gtest.h>

using namespace alloccount;
using namespace graphtest;

namespace {

const std::vector<Samples> kStereo = {Samples(512, 0.25), Samples(512, -0.5)};

} // namespace

TEST(AudioThreadAlloc, GraphWithParameterChangesAllocatesNothingOnceWarm)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    GraphHarness hand("hand", 2);
    ASSERT_EQ(hand.error, "");
    GraphHarness smooth("smooth", 2);
    ASSERT_EQ(smooth.error, "");
    hand.env->isProcessing = smooth.env->isProcessing = true;
    std::vector<Samples> handOut, smoothOut;
    long total = 0;
    for (int32_t round = 0; round < 40; ++round) {
        // Changes are queued off the audio thread (not counted).
        if (round % 4 == 1)
            hand.set("bypass", 0, {1.0});
        if (round % 4 == 3)
            hand.set("bypass", 0, {0.0});
        if (round % 3 == 0)
            smooth.set("g.gain", 0, {round % 2 ? 0.5 : 2.0});
        long n;
        {
            Counting c;
            hand.runInto(kStereo, handOut);
            smooth.runInto(kStereo, smoothOut);
            n = c.count();
        }
        if (round >= 12) // after warm-up: every change has happened before
            total += n;
        ASSERT_EQ(handOut.size(), 1u);
        ASSERT_EQ(smoothOut.size(), 2u);
    }
    EXPECT_EQ(total, 0);
#endif
}
