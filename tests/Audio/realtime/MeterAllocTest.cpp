// The meter module allocates nothing from the system in the steady state:
// measuring, making a record per frame from the pooled allocator and
// dropping it (no collector here; posting is proven in VizPostAllocTest).
#include "../Processes/ModuleTestSupport.h"
#include "Audio/Processes/ModMeter.h"
#include "AllocCounting.h"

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
