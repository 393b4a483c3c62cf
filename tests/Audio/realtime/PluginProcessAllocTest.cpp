// The host's audio thread through the built bundle: once an instance is set
// up and warm, its process calls allocate nothing from the system, also
// with parameter changes at random offsets (gain automation and the bypass
// switching the graph's body in and out) and varying block sizes.
#include "../VST/BundleTestSupport.h"
#include "AllocCounting.h"

#include <gtest/gtest.h>

#include <random>

using namespace alloccount;
using namespace bundletest;

TEST(AudioThreadAlloc, PluginProcessAllocatesNothingOnceWarm)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    ASSERT_NE(module().factory(), nullptr) << module().error;
    long setUp = 0;
    Plugin* p = nullptr;
    {
        // The hook sees what the module allocates: making an instance does.
        Counting c;
        p = new Plugin();
        setUp = c.count();
    }
    EXPECT_GT(setUp, 0);
    ASSERT_TRUE(p->ok());
    ASSERT_EQ(p->arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    p->start(48000.0, 1024);
    std::mt19937 random(3);
    Channels in = ramps(2, 1024), out = channels(2, 1024, 0.0f);
    long total = 0;
    for (int round = 0; round < 60; ++round) {
        const int32_t n = 1 + int32_t(random() % 1024);
        // The queues are filled by the host before the call (not counted).
        for (int k = 0; k < 8; ++k)
            p->changes.add(0, int32_t(random() % uint32_t(n)), double(random() % 1000) / 999.0);
        p->changes.add(1, int32_t(random() % uint32_t(n)), round % 4 < 2 ? 1.0 : 0.0);
        long count;
        {
            Counting c;
            p->run(in, out, n);
            count = c.count();
        }
        if (round >= 20) // after warm-up: every kind of change has happened
            total += count;
    }
    EXPECT_EQ(total, 0);
    delete p;
#endif
}

TEST(AudioThreadAlloc, ProductAllocatesNothingAfterItsFirstSecond)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    // The whole product at 48 kHz in blocks of 512: a saturating program
    // (its curves, 32 bands, saturation on), the output gain automated in
    // every block and the oversampling mode set once. After the first
    // second nothing is taken from the system.
    ASSERT_NE(module().factory(), nullptr) << module().error;
    Plugin p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    p.start(48000.0, 512);
    p.changes.add(999, 0, 3.0 / 9.0); // "Tube Drive"
    p.changes.add(2, 0, 0.5);         // 2X
    std::mt19937 random(9);
    Channels in = channels(2, 512, 0.0f), out = channels(2, 512, 0.0f);
    long total = 0;
    const int blocksPerSecond = 48000 / 512;
    for (int block = 0; block < 4 * blocksPerSecond; ++block) {
        for (auto& c : in)
            for (float& v : c)
                v = float(int32_t(random() % 2001) - 1000) / 2000.0f;
        for (int k = 0; k < 4; ++k)
            p.changes.add(0, int32_t(random() % 512u), 0.5 + double(random() % 100) / 1000.0);
        long count;
        {
            Counting c;
            p.run(in, out, 512);
            count = c.count();
        }
        if (block >= blocksPerSecond)
            total += count;
    }
    EXPECT_EQ(total, 0);
#endif
}
