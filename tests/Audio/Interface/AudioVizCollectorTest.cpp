// The visualisation collector: listens taken over per block, the "-enable"
// parameters, queues and their bound, the "viz-data" body, the requested
// rate, flushing, and posting on another thread while the editor asks.
#include "VizTestSupport.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace dax;
using namespace ifacetest;
using namespace viztest;

TEST(AudioVizCollector, ListensTakeEffectAtTheNextBlock)
{
    Instance inst;
    ASSERT_EQ(inst.error, "");
    // The first call for a name creates the source and later calls return the same pointer, so it
    // can be kept across blocks.
    VizSource* in = inst.viz->getVizSource("modMeterIn");
    VizSource* out = inst.viz->getVizSource("modMeterOut");
    EXPECT_EQ(inst.viz->getVizSource("modMeterIn"), in);
    EXPECT_EQ(in->owner, inst.viz);

    // A listen and an unlisten before the block cancel out; an unlisten
    // alone keeps the count at 0. Neither writes a parameter.
    inst.viz->listenSource(in);
    inst.viz->unlistenSource(in);
    inst.viz->unlistenSource(out);
    ASSERT_NE(inst.viz->pendingListens, nullptr);
    EXPECT_EQ(inst.viz->pendingListens->count(), 2);
    EXPECT_EQ(inst.viz->pendingListens->deltas[0], 0);
    inst.viz->runBlockHandover();
    // The block takes the whole list, and the next listen starts a new one.
    EXPECT_EQ(inst.viz->pendingListens, nullptr);
    EXPECT_EQ(in->listenerCount, 0);
    EXPECT_EQ(out->listenerCount, 0);
    // Here -1 means that the parameter has not been written yet, unlike the 0 written once a
    // watched source loses its last listener.
    EXPECT_EQ(enableValue(inst, "modMeterIn"), -1);
    EXPECT_EQ(enableValue(inst, "modMeterOut"), -1);

    // Listens wait for the block.
    inst.viz->listenSource(in);
    inst.viz->listenSource(in);
    EXPECT_EQ(enableValue(inst, "modMeterIn"), -1);
    inst.viz->runBlockHandover();
    EXPECT_EQ(in->listenerCount, 2);
    EXPECT_EQ(enableValue(inst, "modMeterIn"), 1.0);
    inst.viz->unlistenSource(in);
    inst.viz->runBlockHandover();
    EXPECT_EQ(enableValue(inst, "modMeterIn"), 1.0);
    inst.viz->unlistenSource(in);
    inst.viz->runBlockHandover();
    EXPECT_EQ(enableValue(inst, "modMeterIn"), 0.0);
}

TEST(AudioVizCollector, RecordsWaitForTheEditorWhileTheirSourceIsWatched)
{
    Instance inst;
    VizSource* in = inst.viz->getVizSource("modMeterIn");
    VizSource* unwatched = inst.viz->getVizSource("modMeterOut");
    // The listen has to be taken over by a block before the first post, because records for a
    // source with a listener count of 0 are not kept.
    inst.viz->listenSource(in);
    inst.viz->runBlockHandover();
    for (double level : {1.0, 2.0, 3.0})
        inst.viz->postVizData(in, meter(level));
    inst.viz->postVizData(unwatched, meter(9.0));
    // The body carries this time, not the times stored in the records.
    inst.env->blockEndTime = 2.5;

    Body body = request(inst.viz);
    ASSERT_EQ(body.error, "");
    EXPECT_EQ(body.time, 2.5);
    ASSERT_EQ(body.blocks.size(), 1u);
    EXPECT_EQ(body.blocks[0].source, "modMeterIn");
    EXPECT_EQ(body.blocks[0].levels, (std::vector<double> {1, 2, 3}));
    // A slot of -1 marks a record that came from this instance's own queue.
    EXPECT_EQ(body.blocks[0].exportSlots, (std::vector<int32_t> {-1, -1, -1}));

    // Nothing queued, no export slots: the time and the end mark.
    body = request(inst.viz);
    // Eight bytes for the time as a double and four for the end mark.
    EXPECT_EQ(body.size, 12u);
    EXPECT_TRUE(body.blocks.empty());

    // The last listener leaving drops what waits; a new one starts empty.
    inst.viz->postVizData(in, meter(4.0));
    inst.viz->unlistenSource(in);
    inst.viz->runBlockHandover();
    inst.viz->postVizData(in, meter(5.0));
    inst.viz->listenSource(in);
    inst.viz->runBlockHandover();
    inst.viz->postVizData(in, meter(6.0));
    EXPECT_EQ(levelsOf(request(inst.viz), "modMeterIn"), std::vector<double> {6.0});
}

TEST(AudioVizCollector, TheRecordAfterTheBoundEvictsTheOldest)
{
    Instance inst;
    VizSource* in = inst.viz->getVizSource("modMeterIn");
    inst.viz->listenSource(in);
    inst.viz->runBlockHandover();
    // The queue holds 1024 records, so number 1025 pushes out number 1 and the rest run from 2 to
    // 1025.
    for (int i = 1; i <= 1025; ++i)
        inst.viz->postVizData(in, meter(i));
    const std::vector<double> levels = levelsOf(request(inst.viz), "modMeterIn");
    ASSERT_EQ(levels.size(), 1024u);
    EXPECT_EQ(levels.front(), 2.0);
    EXPECT_EQ(levels.back(), 1025.0);
}

TEST(AudioVizCollector, RequestedRateIsHeldToOneToHundredFortyFour)
{
    Instance inst;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double asked, used;
    };
    // NaN compares false with both limits, so clamping alone would let it through; it becomes 30
    // instead. It follows a request for 60, which shows that 30 is a fixed default and not the
    // previous rate kept.
    const Case cases[] = {{60, 60}, {std::nan(""), 30}, {0, 1}, {-5, 1}, {500, 144}, {inf, 144}, {-inf, 1}};
    for (const Case& c : cases) {
        request(inst.viz, c.asked);
        EXPECT_EQ(inst.env->vizRatePending, c.used) << c.asked;
    }
}

TEST(AudioVizCollector, FlushingOnStopLeavesNothing)
{
    Instance inst;
    VizSource* in = inst.viz->getVizSource("modMeterIn");
    inst.viz->listenSource(in);
    inst.viz->runBlockHandover();
    inst.viz->postVizData(in, meter(1));
    // Only the waiting records go. The listener count is untouched, so the next post is kept
    // without a new listen or block.
    inst.viz->flushPending();
    EXPECT_TRUE(request(inst.viz).blocks.empty());
    // Listeners stay across the pause.
    inst.viz->postVizData(in, meter(2));
    EXPECT_EQ(levelsOf(request(inst.viz), "modMeterIn"), std::vector<double> {2.0});
}

TEST(AudioVizCollector, PostingOnTheAudioThreadWhileTheEditorAsks)
{
    Instance inst;
    VizSource* in = inst.viz->getVizSource("modMeterIn");
    // Asked for before the thread starts, so the first block takes the listen over ahead of its
    // own post and record 1 is not lost.
    inst.viz->listenSource(in);
    // Well above the 1024 records a queue holds, so the run depends on the editor draining it
    // along the way.
    constexpr int kBlocks = 3000;
    std::atomic<bool> done {false};
    std::atomic<int> receivedCount {0};
    std::thread audio([&] {
        for (int b = 1; b <= kBlocks; ++b) {
            // Keep below the queue's bound, however slowly the editor runs.
            while (b - receivedCount.load() > 512)
                std::this_thread::yield();
            inst.viz->runBlockHandover();
            inst.viz->postVizData(in, meter(b));
            {
                // The request on the other thread reads this time for the body, so it is written
                // under the lock.
                platform::SpinLockGuard guard(inst.env->syncLock);
                inst.env->blockEndTime = b;
            }
        }
        done = true;
    });
    std::vector<double> received;
    bool more = true;
    while (more) {
        // The flag is read before the request. Once it is true every post has happened, so this
        // last request collects the rest; read afterwards, records posted in between could be left
        // behind.
        more = !done.load();
        const Body body = request(inst.viz);
        ASSERT_EQ(body.error, "");
        const std::vector<double> levels = levelsOf(body, "modMeterIn");
        received.insert(received.end(), levels.begin(), levels.end());
        // Tells the audio thread how far the editor has come; without it the wait there would
        // never end after 512 records.
        receivedCount = int(received.size());
    }
    audio.join();
    // The listen was asked for before the first block: every record arrives
    // once, in order.
    ASSERT_EQ(received.size(), size_t(kBlocks));
    EXPECT_EQ(received.front(), 1.0);
    for (size_t i = 1; i < received.size(); ++i)
        EXPECT_EQ(received[i], received[i - 1] + 1) << i;
}
