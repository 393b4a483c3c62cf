// The tube saturator allocates nothing from the system once its pool row is
// warm: updates (including the input low-pass search) and every kernel run
// on the module's own fields.
#include "../Processes/ModuleTestSupport.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/ModXOTube.h"
#include "AllocCounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace alloccount;
using namespace graphtest;

TEST(AudioThreadAlloc, SaturatorUpdatesAndProcessesWithoutAllocating)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    ModuleRig r;
    dax::CModXOTubeModule m;
    // Three parameter sets: standard, feedback with the input low-pass, monitor.
    std::vector<std::vector<std::unique_ptr<Values>>> sets(3);
    for (size_t s = 0; s < sets.size(); ++s)
        for (int32_t i = 0; i < dax::kXOTubeParamCount; ++i) {
            double v = i == 8 ? double(s == 1) : i == 9 ? double(s == 1) : i == 17 ? double(s == 2) : 0.5;
            sets[s].push_back(std::make_unique<Values>(std::vector<double>{v}));
        }
    std::vector<double> in(512);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.02 * double(i));
    long total = 0;
    for (int32_t round = 0; round < 24; ++round) {
        for (int32_t i = 0; i < dax::kXOTubeParamCount; ++i)
            m.params[i] = &sets[size_t(round % 3)][size_t(i)]->s;
        r.input(m, 0, in); // the test's own input block (not counted)
        long n;
        {
            Counting counting;
            m.update();
            m.process();
            n = counting.count();
        }
        r.output(m);
        if (round >= 3)
            total += n;
    }
    EXPECT_EQ(total, 0);
#endif
}
