// The product with its level meters watched allocates nothing from the
// system on the audio thread after its first second: the meters of all 32
// bands, of the channel group and of the main graph measure and post while
// the editor takes their records between blocks, and switching the band
// meters off and on again reuses what the first switch-on made. The product
// loads its own shared tree, so this runs as a CTest entry of its own
// (AudioRealtimeProduct).
#include "../Product/ProductTestSupport.h"
#include "AllocCounting.h"
#include "Audio/AudioVizCollector.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace alloccount;

TEST(ProductMetersAlloc, WatchedMetersAllocateNothingAfterTheFirstSecond)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    producttest::Product p;
    ASSERT_EQ(p.error, "");
    p.start(48000.0);
    dax::CAudioVizCollector* viz = p.wrapper->treeContext.vizCollector;
    const char* const bandSources[] = {"plugin.modMain.modVarnelle.modVarnBand.mod.modMeterIn",
        "plugin.modMain.modVarnelle.modVarnBand.mod.modMeterOut"};
    for (const char* name : {"plugin.modMain.modMeterIn", "plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff",
             "plugin.modMain.modVarnelle.modMeterOut", bandSources[0], bandSources[1]})
        viz->listenSource(viz->getVizSource(name));

    constexpr int32_t kBlock = 512;
    constexpr int32_t kPerSecond = 48000 / kBlock;
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock));
    p.run(in, out, kBlock); // host formats set once, outside the count
    void* ip[2] = {in[0].data(), in[1].data()};
    void* op[2] = {out[0].data(), out[1].data()};

    long total = 0;
    int32_t firstAllocating = -1;
    size_t requests = 0;
    for (int32_t block = 0; block < 4 * kPerSecond; ++block) {
        for (int32_t i = 0; i < kBlock; ++i) {
            const double t = double(block * kBlock + i) / 48000.0;
            in[0][size_t(i)] = in[1][size_t(i)] = float(0.25 * std::sin(2.0 * M_PI * 1000.0 * t));
        }
        // The editor's side, between blocks: its requests for records, and
        // the band meters closed at 2 s and opened again at 2.5 s.
        if (block % 6 == 5) {
            dax::CWriteSeqBuffer body;
            ASSERT_EQ(daxtest::takeText(viz->saveVizData(body, 30.0)), "");
            requests += body.getSize() > 12 ? 1 : 0;
        }
        if (block == 2 * kPerSecond || block == 2 * kPerSecond + kPerSecond / 2)
            for (const char* name : bandSources) {
                dax::VizSource* s = viz->getVizSource(name);
                if (block == 2 * kPerSecond)
                    viz->unlistenSource(s);
                else
                    viz->listenSource(s);
            }
        long n = 0;
        {
            Counting c;
            p.wrapper->processHostBlock(ip, op, kBlock);
            n = c.count();
        }
        if (block >= kPerSecond) {
            total += n;
            if (n != 0 && firstAllocating < 0)
                firstAllocating = block;
        }
    }
    EXPECT_EQ(total, 0) << "first at block " << firstAllocating;
    EXPECT_GT(requests, size_t(4 * kPerSecond / 6 - 2)) << "the meters posted records";
#endif
}
