// The audio side of the audio-UI channel allocates nothing from the system
// once warmed up: taking the editor's listens over, making and posting meter
// records to a watched source (the oldest giving way once the queue is
// full), queueing a message for every editor, and dropping value changes
// for an editor whose queue is full.
#include "../Interface/VizTestSupport.h"
#include "AllocCounting.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace alloccount;
using namespace dax;
using namespace ifacetest;

TEST(EditorPostAlloc, PostingToTheEditorAllocatesNothing)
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

// A watched parameter written on another thread while the editor's queue is
// full: every change is dropped and its parameter marked for a re-read, with
// nothing taken from the system.
TEST(EditorPostAlloc, DroppingValueChangesForAFullQueueAllocatesNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    Instance inst;
    ASSERT_EQ(inst.error, "");
    Editor editor(inst, 0); // no polling: the queue only fills
    RecordingParamListener listener;
    editor.client->listenParam("plugin.modMain.gain", &listener);
    CAudioParam* gain = inst.param("gain");
    const int32_t ring = ParamInterfaceClientQueue::kInitialCapacity;
    long counted = -1;
    std::thread audio([&] {
        // The ring fills and refuses a first change outside the count.
        for (int32_t i = 0; i <= ring; ++i)
            gain->setValue(0, nullptr, nullptr, -0.01 * i);
        Counting c;
        for (int32_t i = 0; i < 1000; ++i)
            gain->setValue(0, nullptr, nullptr, -20.0 - 0.01 * i);
        counted = c.count();
    });
    audio.join();
    EXPECT_EQ(counted, 0);
    EXPECT_GE(inst.baseConnector->droppedCount(editor.connector->clientId), 1000u);
#endif
}
