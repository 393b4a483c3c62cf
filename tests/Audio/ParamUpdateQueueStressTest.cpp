// One thread writes parameters and records undo entries while another
// drains the update queue as the audio thread does: every value arrives,
// in order, and nothing is lost.
#include "CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace dax;
using namespace h13test;

namespace {

// The writer stops at whichever limit comes first, the time or the number of writes.
constexpr auto kRunTime = std::chrono::milliseconds(400);
constexpr int kMaxWrites = 400000;

// The audio thread fills everything but writes. The results are read only after the join, so the
// plain fields need no lock.
struct StressRun {
    int writes = 0;
    int nodesSeen = 0;
    int drains = 0;
    bool inOrder = true;
    double lastApplied = 0;
};

// Writes 1, 2, 3 and so on into p, so a lost, repeated or reordered value shows up as a wrong step
// on the audio side.
StressRun runStress(bool processing)
{
    CollectorFixture f;
    f.env->isProcessing = processing;
    CAudioParam* p = f.param("plugin.modMain.gain");
    CAudioParam* q = f.param("plugin.modMain.curve", 2);
    CAudioParamUndo undo;
    undo.collector = f.collector;
    undo.undoCountMax = 32;
    std::atomic<bool> done{false};
    StressRun run;

    std::thread audio([&] {
        double last = 0;
        for (;;) {
            // Read before the queue is taken. If done is already set and the queue is then empty,
            // nothing can follow. The other way round, a last write landing between the two steps
            // would be missed.
            const bool finished = done.load(std::memory_order_acquire);
            ParamUpdateQueue* queue = f.collector->takeUpdateQueue();
            if (queue) {
                for (ParamUpdateQueueNode* n = queue->head; n; n = n->next) {
                    // The batches for q share the queue but are not part of the counted sequence.
                    if (n->parameter != p)
                        continue;
                    ++run.nodesSeen;
                    const double v = n->values[0];
                    // Processing on: every value in turn. Off: merged runs
                    // may skip values but never go back.
                    if (processing ? v != last + 1 : v <= last)
                        run.inOrder = false;
                    last = v;
                }
                f.collector->applyQueuedUpdates(queue);
                // Applying the queue must leave the audio side at the newest value just seen. The
                // element count is checked first so that value 0 is read only where there is one.
                if (p->audioStorage.getElementCount(0) == 1 && p->audioStorage.getGroup(0)[0] != last)
                    run.inOrder = false;
                paramUpdateQueueFree(queue);
                delete queue;
                ++run.drains;
            } else if (finished) {
                break;
            } else {
                std::this_thread::yield();
            }
        }
        // The writes start at 1, so -1 cannot match the number of writes if no value arrived.
        run.lastApplied = p->audioStorage.getElementCount(0) == 1 ? p->audioStorage.getGroup(0)[0] : -1;
    });

    const auto end = std::chrono::steady_clock::now() + kRunTime;
    int i = 0;
    while (i < kMaxWrites && std::chrono::steady_clock::now() < end) {
        ++i;
        auto* entry = new CAudioParamUndoData("Gain", false, -1);
        {
            // One lock spans both snapshots and the change, so the entry holds the states directly
            // around this write. It is released at the end of the block, before the entry is
            // recorded.
            CAudioParamLock lock(p, nullptr);
            entry->snapshotBefore(p->name(), 0, p->storage, false);
            NumUpdate u(0, 0, {double(i)}, true);
            CAudioParamChangeContext ctx;
            ctx.undoData = entry;
            p->applyUpdate(u, &lock, ctx);
            entry->snapshotAfter(p->name(), 0, p->storage, false);
        }
        recordUndoState(&undo, entry);
        // Another parameter in batches, as undo and presets hand them over.
        if (i % 16 == 0) {
            auto* batch = new ParamUpdateQueue();
            CAudioParamChangeContext ctx;
            // With a queue in the context the update goes into the batch. On write 16 it is for
            // group 1 (16 % 3) and holds two elements of two values.
            ctx.queue = batch;
            NumUpdate u(i % 3, 0, {double(i), 1.0, double(i), 2.0}, true, 2);
            q->applyUpdate(u, nullptr, ctx);
            f.collector->transferUpdates(batch);
            // The pointer is null after the call if the collector took the batch over as its
            // queue. Otherwise the batch is still owned here and has to be freed.
            if (batch) {
                paramUpdateQueueFree(batch);
                delete batch;
            }
        }
    }
    run.writes = i;
    // The release store pairs with the acquire load in the audio thread: once it sees done, it
    // also sees all writes made before.
    done.store(true, std::memory_order_release);
    audio.join();
    // The history must stand at undoCountMax however many entries were recorded, which needs a run
    // of far more than 32 writes.
    EXPECT_EQ(undo.history->entries.count, 32);
    return run;
}

} // namespace

TEST(ParamQueueStress, EveryValueArrivesInOrderWhileProcessing)
{
    StressRun run = runStress(true);
    EXPECT_GT(run.writes, 100);
    EXPECT_TRUE(run.inOrder);
    // Nothing merges while processing is on, so there is exactly one node for each write.
    EXPECT_EQ(run.nodesSeen, run.writes);
    EXPECT_EQ(run.lastApplied, double(run.writes));
}

TEST(ParamQueueStress, MergedValuesNeverGoBackAndTheLastArrives)
{
    StressRun run = runStress(false);
    EXPECT_GT(run.writes, 100);
    EXPECT_TRUE(run.inOrder);
    // A merged node stands for several writes, so there may be fewer nodes than writes, but the
    // last value still has to arrive.
    EXPECT_LE(run.nodesSeen, run.writes);
    EXPECT_EQ(run.lastApplied, double(run.writes));
}
