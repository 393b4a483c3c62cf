// The audio side of the audio-UI channel allocates nothing from the system
// once warmed up: taking the editor's listens over, making and posting meter
// records to a watched source (the oldest giving way once the queue is
// full), and queueing a message for every editor.
#include "../Interface/VizTestSupport.h"
#include "AllocCounting.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

using namespace alloccount;
using namespace dax;
using namespace ifacetest;

TEST(AudioThreadAlloc, PostingToTheEditorAllocatesNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    Instance inst;
    ASSERT_EQ(inst.error, "");
    Editor editor(inst);
    pump();
    editor.client->listenViz(-1, "modMeterIn");
    VizSource* source = inst.viz->getVizSource("modMeterIn");
    VizSource* unwatched = inst.viz->getVizSource("modMeterOut");

    long total = 0;
    size_t delivered = 0;
    for (int round = 0; round < 400; ++round) {
        long n = 0;
        {
            // One block of the audio side: a dozen meter frames, so that the
            // queue runs over its bound between the editor's requests.
            Counting c;
            inst.viz->runBlockHandover();
            for (int k = 0; k < 12; ++k)
                inst.viz->postVizData(source, viztest::meter(round * 12 + k));
            inst.viz->postVizData(unwatched, viztest::meter(0));
            inst.base->sendIOChannelCounts(kParamInterfaceAllClients);
            n = c.count();
        }
        // Warm-up: one whole cycle of filling, evicting and taking.
        if (round >= 120)
            total += n;
        // The editor asks now and then.
        if (round % 100 == 99) {
            viztest::Body body = viztest::request(inst.viz);
            delivered += viztest::levelsOf(body, "modMeterIn").size();
            pump();
        }
    }
    EXPECT_EQ(total, 0);
    EXPECT_EQ(delivered, 4096u); // the bound of 1024 records, four times
    EXPECT_EQ(source->listenerCount, 1);
#endif
}
