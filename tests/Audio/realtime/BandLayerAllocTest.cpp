// Adding and removing bands of a multiband process and layers of a stacked
// process while audio runs allocates nothing from the system: the priming
// block run off the audio thread builds every band and layer up to the count
// parameters' maxima, and the bands and layers above a smaller count are
// kept unlinked and linked again when the count grows.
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
    // Enough ascending frequencies for the count parameters' maxima (64).
    Samples freqs;
    for (int32_t k = 1; k < 64; ++k)
        freqs.push_back(100.0 * k);
    bank.set("freqs", 0, freqs);
    cross.set("freqs", 0, freqs);
    const std::vector<Samples> mono = {Samples(256, 0.25)};
    const std::vector<Samples> quad(4, Samples(256, 0.25));
    std::vector<Samples> out1, out2, out3;
    // As the wrapper does when processing starts, off the audio thread: one
    // block prepares the largest counts, the next one parks what the current
    // counts leave over.
    for (bool preparing : {true, false}) {
        bank.env->isPreparingLargest = cross.env->isPreparingLargest = stack.env->isPreparingLargest = preparing;
        bank.runInto(mono, out1);
        cross.runInto(mono, out2);
        stack.runInto(quad, out3);
    }
    bank.env->isProcessing = cross.env->isProcessing = stack.env->isProcessing = true;
    // Every count is new to the audio thread, the largest ones included.
    const int32_t counts[] = {3, 1, 64, 2, 40, 1, 17, 64, 5, 3};
    const int32_t layers[] = {2, 0, 64, 1, 30, 0, 9, 64, 4, 2};
    long total = 0;
    for (int32_t round = 0; round < 40; ++round) {
        const int32_t k = round / 4 % 10;
        if (round % 4 == 0) { // queued off the audio thread (not counted)
            bank.set("count", 0, {double(counts[k])});
            cross.set("count", 0, {double(counts[k])});
            stack.set("layers", 1, {double(layers[k])});
            stack.set("layers", 0, {double(layers[k])});
        }
        Counting c;
        bank.runInto(mono, out1);
        cross.runInto(mono, out2);
        stack.runInto(quad, out3);
        total += c.count();
    }
    EXPECT_EQ(total, 0);
    EXPECT_EQ(out3.size(), 4u);
#endif
}
