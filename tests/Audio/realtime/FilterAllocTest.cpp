// The filter modules allocate nothing from the system in the steady state:
// the FIR filter redesigns its kernel for parameter changes that keep its
// length (its convolvers keep their stages and FFT plans), and the IIR
// filter updates its coefficients and restarts its cascade when the
// generator changes, all from the instance's pools.
#include "../Processes/FilterGraphSupport.h"
#include "AllocCounting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace alloccount;
using namespace graphtest;

TEST(AudioThreadAlloc, FilterModulesAllocateNothingOnceWarm)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    FilterGraph fir("fir", 2);
    ASSERT_EQ(fir.error, "");
    FilterGraph zero("firZero", 2);
    ASSERT_EQ(zero.error, "");
    FilterGraph iir("iir", 2);
    ASSERT_EQ(iir.error, "");
    fir.env->isProcessing = zero.env->isProcessing = iir.env->isProcessing = true;
    std::vector<Samples> in = {Samples(512), Samples(512)};
    for (size_t i = 0; i < 512; ++i) {
        in[0][i] = std::sin(0.01 * double(i));
        in[1][i] = std::cos(0.03 * double(i));
    }
    std::vector<Samples> a, b, c;
    long total = 0;
    for (int32_t round = 0; round < 48; ++round) {
        // Changes are queued off the audio thread (not counted).
        if (round % 3 == 0)
            fir.set("f.beta", 0, {round % 2 ? 17.0 : 18.0});
        if (round % 4 == 1)
            zero.set("f.beta", 0, {round % 8 == 1 ? 12.0 : 18.0});
        if (round % 2 == 0)
            iir.set("f.freq", 0, {round % 4 ? 900.0 : 1100.0});
        if (round % 8 == 3)
            iir.set("f.index", 0, {3.0});
        if (round % 8 == 7)
            iir.set("f.index", 0, {round % 16 == 7 ? 0.0 : 2.0});
        long n;
        {
            Counting counting;
            fir.runInto(in, a);
            zero.runInto(in, b);
            iir.runInto(in, c);
            n = counting.count();
        }
        if (round >= 16) // after warm-up: every change has happened before
            total += n;
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        ASSERT_EQ(c.size(), 2u);
    }
    EXPECT_EQ(total, 0);
#endif
}
