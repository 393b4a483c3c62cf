// The product with its band meters watched takes nothing from the system on
// the audio thread when a stored setting switches it to any band count the
// count parameter allows, the largest ones included, at either common rate
// and at small, usual and large host blocks: set-up made the block pool
// ready for the largest layout, not for the one in use. Each instance is
// switched from its default 32 bands to each count in turn, the smaller
// first, and back, so that every count asks for more than the ones before
// it; each switch is handed over to the spare tree and back. Where the allocation hook is left out (the sanitizers), the
// block pool's own count of the blocks it holds from the system tells
// instead. The product loads its own shared tree, so this runs in the CTest
// entry AudioRealtimeProduct.
#include "../Product/ProductTestSupport.h"
#include "AllocCounting.h"
#include "Audio/AudioVizCollector.h"
#include "Audio/Processes/AudioBufferPool.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace alloccount;

namespace {

// Every meter source of the product, the bands' included, as the open
// editor watches them.
void watchMeters(dax::CAudioVizCollector* viz)
{
    for (const char* source : {"plugin.modMain.modMeterIn", "plugin.modMain.modMeterOut",
             "plugin.modMain.modMeterIODiff", "plugin.modMain.modVarnelle.modMeterOut",
             "plugin.modMain.modVarnelle.modVarnBand.mod.modMeterIn",
             "plugin.modMain.modVarnelle.modVarnBand.mod.modMeterOut"})
        viz->listenSource(viz->getVizSource(source));
}

} // namespace

TEST(ProductBandCountAlloc, EveryBandCountWithMetersWatchedAllocatesNothing)
{
    const int32_t counts[] = {1, 16, 32, 48, 63, 64};
    std::string where;
    for (const double rate : {44100.0, 48000.0}) {
        for (const int32_t block : {64, 512, 4096}) {
            producttest::Product p;
            ASSERT_EQ(p.error, "");
            p.wrapper->setHostChannelCounts(2, 0, 2);
            p.start(rate);
            dax::CAudioVizCollector* viz = p.wrapper->treeContext.vizCollector;
            watchMeters(viz);
            std::mt19937 random(3);
            std::vector<std::vector<float>> in(2, std::vector<float>(size_t(block)));
            std::vector<std::vector<float>> out(2, std::vector<float>(size_t(block)));
            // Blocks of noise, each counted on its own; the editor takes the
            // meters' records between them.
            auto run = [&](int32_t blocks, const std::string& what, bool counted) {
                for (int32_t b = 0; b < blocks; ++b) {
                    for (auto& c : in)
                        for (float& v : c)
                            v = float(int32_t(random() % 2001) - 1000) / 4000.0f;
                    dax::CWriteSeqBuffer body;
                    dax::freeErrorChain(viz->saveVizData(body, 30.0));
                    const int64_t held = dax::bufferPoolBlockCount(*p.wrapper->pool);
                    long n = 0;
                    {
                        Counting c;
                        p.run(in, out, block);
                        n = c.count();
                    }
                    const int64_t made = dax::bufferPoolBlockCount(*p.wrapper->pool) - held;
                    if (counted && (n != 0 || made > 0))
                        where += what + " block " + std::to_string(b) + ": " +
                                 (kAllocHookActive ? std::to_string(n) + " allocations, " : std::string()) +
                                 std::to_string(made) + " new pool blocks; ";
                }
            };
            // Meters watched and settled at the default count: not counted.
            run(int32_t(rate / 2.0) / block + 1, "", false);
            // Each count from the default, and back. Where the allocator
            // passes every request through (the checkers' builds), set-up
            // leaves the spare tree without a peak of its own: it builds
            // what it needs at its first hand-over to a layout, so there
            // the counts go through once uncounted first.
            const int32_t passes = dax::poolPassesThrough() ? 2 : 1;
            for (int32_t pass = 0; pass < passes; ++pass) {
                for (const int32_t count : counts) {
                    for (const bool back : {false, true}) {
                        // The editor's thread.
                        p.setValues("param-group-mb.band-count", {back ? 32.0 : double(count)});
                        const std::string what = std::to_string(int(rate)) + " Hz, blocks of " +
                            std::to_string(block) + (back ? ", back to 32 from " : ", to ") +
                            std::to_string(count) + " bands,";
                        // Long enough for the switch's hand-over to end.
                        run(int32_t(rate / 4.0) / block + 2, what, pass == passes - 1);
                    }
                }
            }
        }
    }
    EXPECT_EQ(where, "");
}
