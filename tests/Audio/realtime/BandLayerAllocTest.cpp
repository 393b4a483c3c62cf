// Adding and removing bands of a multiband process and layers of a stacked
// process while audio runs allocates nothing from the system: once a count
// has been reached, the bands and layers above a smaller count are kept
// unlinked and linked again when the count grows back.
#include "../Processes/GraphTestSupport.h"
#include "AllocCounting.h"

#include <gtest/gtest.h>

using namespace alloccount;
using namespace graphtest;

TEST(AudioThreadAlloc, BandAndLayerChangesAllocateNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    GraphHarness bank("mbBank", 1, 44100.0);
    ASSERT_EQ(bank.error, "");
    GraphHarness cross("mbCross", 1, 44100.0);
    ASSERT_EQ(cross.error, "");
    GraphHarness stack("stack", 4, 44100.0);
    ASSERT_EQ(stack.error, "");
    bank.env->isProcessing = cross.env->isProcessing = stack.env->isProcessing = true;
    bank.set("freqs", 0, {100, 200, 300, 400, 500, 600, 700});
    cross.set("freqs", 0, {100, 200, 300, 400, 500, 600, 700});
    const std::vector<Samples> mono = {Samples(256, 0.25)};
    const std::vector<Samples> quad(4, Samples(256, 0.25));
    std::vector<Samples> out1, out2, out3;
    // The largest counts first (set-up), then changes between smaller ones.
    const int32_t counts[] = {8, 1, 3, 8, 2, 5, 1, 4, 8, 3};
    const int32_t layers[] = {6, 0, 2, 6, 1, 3, 0, 4, 6, 2};
    long total = 0;
    for (int32_t round = 0; round < 40; ++round) {
        const int32_t k = round / 4 % 10;
        if (round % 4 == 0) { // queued off the audio thread (not counted)
            bank.set("count", 0, {double(counts[k])});
            cross.set("count", 0, {double(counts[k])});
            stack.set("layers", 1, {double(layers[k])});
            stack.set("layers", 0, {double(layers[k])});
        }
        long n;
        {
            Counting c;
            bank.runInto(mono, out1);
            cross.runInto(mono, out2);
            stack.runInto(quad, out3);
            n = c.count();
        }
        if (round >= 4) // after the first visit of the largest counts
            total += n;
    }
    EXPECT_EQ(total, 0);
    EXPECT_EQ(out3.size(), 4u);
#endif
}
