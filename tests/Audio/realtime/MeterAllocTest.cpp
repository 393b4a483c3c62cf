// The meter module allocates nothing from the system in the steady state:
// measuring, making a record per frame from the pooled allocator and
// dropping it (no collector here; posting is proven in VizPostAllocTest).
// Nor at a change of its timing.
#include "../Processes/GraphTestSupport.h"
#include "../Processes/ModuleTestSupport.h"
#include "Audio/AudioVizData.h"
#include "Audio/Processes/AudioProcessTerminal.h"
#include "Audio/Processes/ModMeter.h"
#include "AllocCounting.h"
#include "support/PoolReserves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace alloccount;
using namespace graphtest;

TEST(AudioThreadAlloc, MeterMeasuresAndMakesRecordsWithoutAllocating)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    ModuleRig r;
    Values ebu({1.0}), diff({0.0});
    dax::CModMeterModule level, loudness, difference;
    loudness.params[dax::kMeterUseEbu128] = &ebu.s;
    level.init();
    loudness.init();
    difference.init();
    difference.stats.isDiff = true;
    std::vector<double> in(480);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.05 * double(i));
    long total = 0;
    for (int32_t round = 0; round < 200; ++round) {
        for (dax::CModMeterModule* m : {&level, &loudness, &difference}) {
            r.input(*m, 0, in); // the test's own input blocks (not counted)
            r.input(*m, 1, in);
            m->sampleRate = 48000.0;
            long n;
            {
                Counting counting;
                if (round == 0) {
                    m->fullUpdate = true;
                    m->update();
                    m->fullUpdate = false;
                }
                m->process();
                n = counting.count();
            }
            if (round >= 20)
                total += n;
        }
    }
    EXPECT_EQ(total, 0);
    EXPECT_GT(level.framesPosted, 50);
#endif
}

// A loudness meter whose integration time grows while it runs: its window
// (up to seconds of samples) is made by the refill thread, not taken from
// the system on the audio thread, and once it is there the meter reads what
// a meter set up with that time reads.
TEST(AudioThreadAlloc, ALongerLoudnessWindowIsMadeOffTheAudioThread)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    dax::poolTopUpReserves();
    GraphHarness g("loudnessMeter", 1, 48000.0);
    ASSERT_EQ(g.error, "");
    std::vector<Samples> tone(1, Samples(480));
    for (size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = std::sin(6.283185307179586 * 1000.0 * double(i) / 48000.0);
    std::vector<Samples> out;
    // Set-up on this thread, as a host's main thread primes: the parameters
    // get their values and the first window is made here.
    for (int32_t b = 0; b < 4; ++b)
        g.runInto(tone, out);
    auto meter = [&] {
        auto* t = dynamic_cast<dax::CAudioProcessTerminalBase*>(g.find({"m"}));
        return t && t->slots.count == 1 ? static_cast<dax::CModMeterModule*>(t->slots[0]->current) : nullptr;
    };
    ASSERT_NE(meter(), nullptr);
    ASSERT_TRUE(meter()->stats.useEbu128);
    ASSERT_NE(meter()->stats.window, nullptr);
    for (double seconds : {3.0, 0.2, 5.0, 1.0}) {
        g.set("m.rms-time", 0, {seconds});
        // Blocks a millisecond apart, as a host's come (further apart),
        // until the meter has its window; then as long again as the window
        // lasts, so that it fills.
        long counted = 0;
        auto block = [&] {
            dax::PoolRealtimeScope audioThread;
            Counting counting;
            g.runInto(tone, out);
            counted += counting.count();
        };
        block();
        const bool came = daxtest::pollUntil([&] {
            block();
            dax::CModMeterModule* m = meter();
            return m && m->stats.window;
        });
        ASSERT_TRUE(came) << seconds << " s";
        for (int32_t b = 0; b < int32_t(seconds * 100.0) + 10; ++b)
            block();
        EXPECT_EQ(counted, 0) << seconds << " s";
        dax::CModMeterModule* m = meter();
        EXPECT_EQ(m->stats.windowLength, int32_t(seconds * 48000.0));
        // A full-scale 1 kHz sine reads -3.01 dB on the loudness scale.
        dax::CAudioVizDataMeter* rec = m->makeVizRecord();
        EXPECT_NEAR(rec->level, std::sqrt(0.5), 0.002) << seconds << " s";
        rec->release();
    }
#endif
}
