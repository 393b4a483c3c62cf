// The update queue: merging while processing is off, appending while it is
// on, redefinitions as barriers, batches, string items and watcher flags.
#include "CollectorTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace h13test;
using V = std::vector<double>;

TEST(ParamUpdateQueue, OverlappingChangesMergeOnlyWhileProcessingIsOff)
{
    for (bool processing : {false, true}) {
        CollectorFixture f;
        f.env->isProcessing = processing;
        CAudioParam* p = f.param("p");
        // The first update covers elements 0 and 1, the second 1 to 3. Merged, they become one
        // node of four elements in which 7 takes the place of 2.
        f.collector->enqueueUpdate(p, NumUpdate(0, 0, {1, 2}, false), false);
        f.collector->enqueueUpdate(p, NumUpdate(0, 1, {7, 8, 9}, false), false);
        auto nodes = f.nodes();
        if (processing) {
            ASSERT_EQ(nodes.size(), 2u);
            EXPECT_EQ(valuesOf(nodes[1]), (V{7, 8, 9}));
        } else {
            ASSERT_EQ(nodes.size(), 1u);
            EXPECT_EQ(nodes[0]->elementOffset, 0);
            EXPECT_EQ(nodes[0]->elementCount, 4);
            EXPECT_EQ(valuesOf(nodes[0]), (V{1, 7, 8, 9}));
            EXPECT_FALSE(nodes[0]->isReplacing);
        }
        f.drain();
        // Merging changes the number of nodes, not the outcome: both modes must leave the same
        // values on the audio side.
        EXPECT_EQ(groupOf(p->audioStorage, 0), (V{1, 7, 8, 9}));
        EXPECT_EQ(f.collector->updateQueue, nullptr);
    }
}

// In "gap" the node ends at element 1 and the update starts at 3, so element 2 is unknown and two
// nodes remain. In "replacing before, apart" the gap does not matter, since an update replacing
// from 0 discards the node at 3. In "inside, replacing cuts" the 9 at element 1 drops what
// follows, leaving {1, 9}.
TEST(ParamUpdateQueue, MergeRuleTable)
{
    // A queued node and a second update of the same parameter and group.
    struct Case {
        const char* what;
        int32_t ns;
        V nv;
        bool nrep;
        int32_t us;
        V uv;
        bool urep;
        size_t nodes;      // after the second update
        int32_t offset;    // of the first node
        V values;          // of the first node
        // Set whenever the queued node or the update was replacing. In "covering, keeps flag" the
        // plain update overwrites the node's value, but the older request to cut off later
        // elements must still reach the audio side.
        bool replacing;    // of the first node
    } cases[] = {
        {"gap", 0, {1, 2}, false, 3, {4, 5}, false, 2, 0, {1, 2}, false},
        {"touching after", 0, {1, 2}, false, 2, {3, 4}, false, 1, 0, {1, 2, 3, 4}, false},
        {"touching before", 2, {3, 4}, false, 0, {1, 2}, false, 1, 0, {1, 2, 3, 4}, false},
        {"gap before", 3, {3, 4}, false, 0, {1, 2}, false, 2, 3, {3, 4}, false},
        {"inside, replacing cuts", 0, {1, 2, 3, 4}, false, 1, {9}, true, 1, 0, {1, 9}, true},
        {"inside, not replacing", 0, {1, 2, 3, 4}, false, 1, {9}, false, 1, 0, {1, 9, 3, 4}, false},
        {"replacing before, apart", 3, {3, 4}, false, 0, {7}, true, 1, 0, {7}, true},
        {"replacing at start", 2, {3, 4, 5}, false, 2, {8}, true, 1, 2, {8}, true},
        {"covering, keeps flag", 1, {3}, true, 0, {5, 6, 7}, false, 1, 0, {5, 6, 7}, true},
        {"front overlap", 2, {3, 4, 5}, false, 1, {8, 9}, false, 1, 1, {8, 9, 4, 5}, false},
        {"empty replacing node", 0, {}, true, 0, {1}, false, 1, 0, {1}, true},
    };
    for (const Case& c : cases) {
        CollectorFixture f;
        CAudioParam* p = f.param("p");
        f.collector->enqueueUpdate(p, NumUpdate(1, c.ns, c.nv, c.nrep), false);
        f.collector->enqueueUpdate(p, NumUpdate(1, c.us, c.uv, c.urep), false);
        auto nodes = f.nodes();
        // Ends the test on a wrong count, because the checks below read the first node. The row's
        // text tells which case failed.
        ASSERT_EQ(nodes.size(), c.nodes) << c.what;
        EXPECT_EQ(nodes[0]->elementOffset, c.offset) << c.what;
        EXPECT_EQ(valuesOf(nodes[0]), c.values) << c.what;
        EXPECT_EQ(nodes[0]->isReplacing, c.replacing) << c.what;
    }
}

// All updates start at element 0, so they would overlap if group and format agreed. Each has to
// stay a node of its own.
TEST(ParamUpdateQueue, OtherGroupOrFormatNeverMerges)
{
    CollectorFixture f;
    CAudioParam* p = f.param("p");
    f.collector->enqueueUpdate(p, NumUpdate(0, 0, {1}, false), false);
    f.collector->enqueueUpdate(p, NumUpdate(1, 0, {2}, false), false);           // other group
    f.collector->enqueueUpdate(p, NumUpdate(0, 0, {3, 3}, false, 2), false);     // other esize
    NumUpdate sg(0, 0, {4}, false);
    sg.u.isSingleGroup = true;
    f.collector->enqueueUpdate(p, sg, false);
    NumUpdate se(0, 0, {5}, false);
    se.u.isSingleElement = true;
    f.collector->enqueueUpdate(p, se, false);
    CAudioParam* q = f.param("q");
    f.collector->enqueueUpdate(q, NumUpdate(0, 0, {6}, false), false);            // other parameter
    EXPECT_EQ(f.nodes().size(), 6u);
}

TEST(ParamUpdateQueue, RedefinitionIsABarrier)
{
    CollectorFixture f;
    CAudioParam* p = f.param("p");
    CAudioParam* q = f.param("q");
    f.collector->enqueueUpdate(p, NumUpdate(0, 0, {1}, false), false);
    f.collector->enqueueUpdate(q, NumUpdate(0, 0, {1}, false), false);
    // A redefinition changes what later values of p mean, so values queued after it must not move
    // in front of it.
    f.collector->enqueueUpdate(p, NumUpdate(kParamGroupRedefine, 0, {5}, true), false);
    f.collector->enqueueUpdate(p, NumUpdate(kParamGroupRedefine, 0, {6}, true), false); // always appended
    f.collector->enqueueUpdate(p, NumUpdate(0, 0, {2}, false), false); // not into the first node
    f.collector->enqueueUpdate(p, NumUpdate(0, 0, {3}, false), false); // into the one after the barrier
    f.collector->enqueueUpdate(q, NumUpdate(0, 0, {4}, false), false); // q is not behind a barrier
    auto nodes = f.nodes();
    // Seven updates leave five nodes: p's 1, q's 1 overwritten by 4, the two redefinitions, and
    // p's 2 overwritten by 3.
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(valuesOf(nodes[0]), V{1});
    EXPECT_EQ(valuesOf(nodes[1]), V{4});
    EXPECT_EQ(nodes[2]->group, kParamGroupRedefine);
    EXPECT_EQ(nodes[3]->group, kParamGroupRedefine);
    EXPECT_EQ(valuesOf(nodes[4]), V{3});
}

TEST(ParamUpdateQueue, BatchesBecomeTheQueueOrMergeNodeByNode)
{
    CollectorFixture f;
    CAudioParam* p = f.param("p");
    // Without a queue the batch is taken over as it is.
    auto* batch = new ParamUpdateQueue();
    // Both nodes cover the same element. They stay separate even with processing off, because a
    // batch that becomes the queue is not merged within itself.
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(0, 0, {1}, true)));
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(0, 0, {2}, true)));
    ParamUpdateQueue* handed = batch;
    f.collector->transferUpdates(batch);
    // transferUpdates clears the caller's pointer when it keeps the batch, so the caller must not
    // free it any more.
    EXPECT_EQ(batch, nullptr);
    EXPECT_EQ(f.collector->updateQueue, handed);
    EXPECT_EQ(f.nodes().size(), 2u);

    // Processing off: merged node by node into the last node of each group,
    // a redefinition in the batch ends merging for its parameter.
    batch = new ParamUpdateQueue();
    // The queue holds {1} and {2}. The 3 goes into the later of them, 4 opens a node for group 1,
    // and 5 at element 1 touches it and gives {4, 5}. The 7 comes after the redefinition and needs
    // a node of its own, which makes five.
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(0, 0, {3}, true)));
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(1, 0, {4}, true)));
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(1, 1, {5}, false)));
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(kParamGroupRedefine, 0, {6}, true)));
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(1, 0, {7}, true)));
    f.collector->transferUpdates(batch);
    // This time the batch stays with the caller, emptied of its nodes, and can be filled again.
    // That is why it is reused below and deleted at the end.
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->isEmpty());
    auto nodes = f.nodes();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(valuesOf(nodes[1]), V{3});
    EXPECT_EQ(valuesOf(nodes[2]), (V{4, 5}));
    EXPECT_EQ(nodes[3]->group, kParamGroupRedefine);
    EXPECT_EQ(valuesOf(nodes[4]), V{7});

    // Processing on: appended in order.
    f.env->isProcessing = true;
    // Both write the same element of group 1, yet each stays a node: five plus two makes seven.
    // The last one decides the value after the drain.
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(1, 0, {8}, true)));
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(1, 0, {9}, true)));
    f.collector->transferUpdates(batch);
    EXPECT_EQ(f.nodes().size(), 7u);
    delete batch;
    f.drain();
    EXPECT_EQ(groupOf(p->audioStorage, 1), V{9});
}

TEST(ParamUpdateQueue, StringItemsTravelInTheNodesOwnPool)
{
    CollectorFixture f;
    CAudioParam* p = f.param("names", 1, kParamDataString);
    CAudioParamData source;
    // A string parameter's values are ids from the pool that the update's data points to, carried
    // as doubles.
    std::vector<double> ids = {double(source.addString("L")), double(source.addString("R")),
                               double(source.addString("C"))};
    CAudioParamUpdate u;
    u.group = 0;
    u.elementCount = 3;
    u.dtype = kParamDataString;
    u.values = ids.data();
    u.data = &source;
    f.collector->enqueueUpdate(p, u, false);
    std::vector<double> one = {double(source.addString("X"))};
    // Copies the format and the pool pointer of u, then narrows the update to element 1, so "R" is
    // to become "X".
    CAudioParamUpdate w = u;
    w.elementOffset = 1;
    w.elementCount = 1;
    w.values = one.data();
    f.collector->enqueueUpdate(p, w, false);
    // Cleared before the drain, so the audio side can get the right texts only from the node's own
    // pool.
    source.clear(); // the queue holds copies
    auto nodes = f.nodes();
    ASSERT_EQ(nodes.size(), 1u);
    // Four strings were queued in total. Had "R" stayed behind after being overwritten, the count
    // would be 4.
    EXPECT_EQ(nodes[0]->pool.count(), 3); // the overwritten item was released
    f.drain();
    EXPECT_EQ(std::string(p->audioStorage.getString(0, 0).c_str()), "L");
    EXPECT_EQ(std::string(p->audioStorage.getString(0, 1).c_str()), "X");
    EXPECT_EQ(std::string(p->audioStorage.getString(0, 2).c_str()), "C");
}

TEST(ParamUpdateQueue, LargeValueBuffersLeaveTheNode)
{
    CollectorFixture f;
    CAudioParam* p = f.param("curve", 2);
    // With two values to an element these are 20 and 300 elements. The second update starts at
    // element 10, so the merged node ends at 10 + 300 = 310.
    V a(40), b(600);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = double(i);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = 1000.0 + double(i);
    f.collector->enqueueUpdate(p, NumUpdate(0, 0, a, false, 2), false);
    f.collector->enqueueUpdate(p, NumUpdate(0, 10, b, false, 2), false);
    auto nodes = f.nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->elementCount, 310);
    // Index 19 is the second value of element 9, the last one kept from a. Index 20 opens element
    // 10, where b begins.
    EXPECT_EQ(nodes[0]->values[19], 19.0);
    EXPECT_EQ(nodes[0]->values[20], 1000.0);
    f.drain();
    EXPECT_EQ(p->audioStorage.getElementCount(0), 310);
}

TEST(ParamUpdateQueue, WatcherRule)
{
    struct Case {
        // The watcher's group and element, with -1 matching any. The next line describes the
        // update that is tested against them.
        int32_t wg, we;
        int32_t group, offset, count;
        // A replacing update touches everything from its offset on, so one at element 3 also
        // raises a watcher of element 5. Without replacing, it reaches just the elements it
        // carries.
        bool replacing, sg, se;
        bool raised;
        // One bit per group: group 2 gives 1u << 2, and a redefinition sets all bits. Group 33
        // does not fit in 32 bits, so the flag is raised while the mask stays empty.
        uint32_t mask;
    } cases[] = {
        {2, 5, 2, 3, 1, true, false, false, true, 1u << 2},
        {2, 5, 2, 3, 1, false, false, false, false, 0},
        {2, 5, 2, 5, 1, false, false, false, true, 1u << 2},
        {2, 5, 1, 5, 1, false, false, false, false, 0},
        {-1, -1, 7, 0, 1, false, false, false, true, 1u << 7},
        {-1, -1, 33, 0, 1, false, false, false, true, 0u}, // no bit of its own in 32
        {3, 4, kParamGroupRedefine, 0, 1, true, false, false, true, 0xFFFFFFFFu},
        {3, 4, 0, 0, 1, false, true, true, true, 1u},   // single group, single element
        {3, 4, 0, 2, 1, false, true, true, false, 0},   // single element only at offset 0
        {3, -1, 0, 9, 1, false, true, false, true, 1u}, // single group maps to any group
    };
    for (const Case& c : cases) {
        CollectorFixture f;
        CAudioParam* p = f.param("w", 1, 0, c.sg, c.se);
        uint8_t flag = 0;
        // As the reader's update step leaves it: empty.
        uint32_t mask = 0;
        CAudioParamWatcher* w = f.collector->allocWatcher();
        w->param = p;
        w->changeFlag = &flag;
        w->groupMask = &mask;
        w->group = c.wg;
        w->element = c.we;
        // Hooked in by hand as the one entry of the list, so head and tail are the same watcher.
        p->watchersHead = p->watchersTail = w;
        std::vector<double> v(size_t(c.count), 1.0);
        NumUpdate u(c.group, c.offset, v, c.replacing);
        // The update carries the same single-group and single-element settings that the parameter
        // was created with.
        u.u.isSingleGroup = c.sg;
        u.u.isSingleElement = c.se;
        f.collector->enqueueUpdate(p, u, false);
        EXPECT_EQ(flag, 0); // nothing before the audio side applies it
        f.drain();
        EXPECT_EQ(flag != 0, c.raised) << c.wg << "/" << c.we << " " << c.group << ":" << c.offset;
        EXPECT_EQ(mask, c.raised ? c.mask : 0u);
        // The immediate hand-over raises at once.
        flag = 0;
        mask = 0;
        // The last argument asks for the immediate hand-over: the watcher is told within the call
        // and no queue is created. Flag and mask were reset so that the drain above cannot account
        // for the result.
        f.collector->enqueueUpdate(p, u, true);
        EXPECT_EQ(flag != 0, c.raised);
        EXPECT_EQ(mask, c.raised ? c.mask : 0u);
        EXPECT_EQ(f.collector->updateQueue, nullptr);
        // Unhooked before it goes back to the pool, so the parameter does not keep pointing at a
        // released watcher.
        p->watchersHead = p->watchersTail = nullptr;
        f.collector->releaseWatcher(w);
    }
}

TEST(ParamUpdateQueue, AWatchersGroupMaskGathersEveryGroupChangedUntilItsReaderClearsIt)
{
    // Changes of groups 0, 5 and 1 reach the audio side before the reader's
    // next update step: it is told of all three, not of the last alone; a
    // change after the reader cleared the mask marks only its own group.
    CollectorFixture f;
    CAudioParam* p = f.param("w", 1, 0, false, false);
    uint8_t flag = 0;
    uint32_t mask = 0;
    CAudioParamWatcher* w = f.collector->allocWatcher();
    w->param = p;
    w->changeFlag = &flag;
    w->groupMask = &mask;
    // With -1 for both group and element the watcher hears of every change to the parameter.
    w->group = -1;
    w->element = -1;
    p->watchersHead = p->watchersTail = w;
    const std::vector<double> v {1.0};
    for (const int32_t group : {0, 5, 1})
        f.collector->enqueueUpdate(p, NumUpdate(group, 0, v, true), false);
    f.drain();
    EXPECT_EQ(flag, 1);
    // Bits 0, 5 and 1 together: 1 + 32 + 2 = 35, which is 0x23.
    EXPECT_EQ(mask, 0x23u);
    // Stands in for the reader's update step. Group 5 is then changed alone, so only 0x20 may come
    // back.
    mask = 0;
    f.collector->enqueueUpdate(p, NumUpdate(5, 0, v, true), false);
    f.drain();
    EXPECT_EQ(mask, 0x20u);
    p->watchersHead = p->watchersTail = nullptr;
    f.collector->releaseWatcher(w);
}

TEST(ParamUpdateQueue, WatcherPoolGrowsByChunks)
{
    CollectorFixture f;
    std::vector<CAudioParamWatcher*> taken;
    for (int i = 0; i < 300; ++i)
        taken.push_back(f.collector->allocWatcher());
    // 300 watchers need a second chunk. After all are released, 512 fit into the same two chunks,
    // so a chunk holds at least 256 and released watchers are handed out again.
    EXPECT_EQ(f.collector->watcherChunks.count, 2);
    for (CAudioParamWatcher* w : taken)
        f.collector->releaseWatcher(w);
    for (int i = 0; i < 512; ++i)
        f.collector->allocWatcher();
    EXPECT_EQ(f.collector->watcherChunks.count, 2);
}

TEST(ParamUpdateQueue, WithoutAnEnvironmentTheAudioSideIsWrittenAtOnce)
{
    CollectorFixture f;
    f.collector->env = nullptr;
    CAudioParam* p = f.param("p");
    // The immediate argument is false, yet the value must arrive without a drain, as there is no
    // environment to queue for.
    f.collector->enqueueUpdate(p, NumUpdate(0, 0, {4}, true), false);
    EXPECT_EQ(groupOf(p->audioStorage, 0), V{4});
    auto* batch = new ParamUpdateQueue();
    batch->append(new ParamUpdateQueueNode(p, NumUpdate(0, 0, {5}, true)));
    f.collector->transferUpdates(batch);
    // The batch was applied on the spot instead of becoming the queue, so the pointer stays valid
    // and the caller deletes the empty batch.
    EXPECT_TRUE(batch->isEmpty());
    delete batch;
    EXPECT_EQ(groupOf(p->audioStorage, 0), V{5});
    EXPECT_EQ(f.collector->takeUpdateQueue(), nullptr);
    // Puts the environment back before the fixture is torn down.
    f.collector->env = f.env;
}
