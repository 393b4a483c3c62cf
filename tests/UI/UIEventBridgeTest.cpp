#include "Core/ObjectTestSupport.h"

#include "Core/System/WorkerThreadPool.h"
#include "Platform/HostLoopPump.h"
#include "Platform/MainLoop.h"
#include "UI/Window/UIEventBridge.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace dax;
using daxtest::str;
using daxtest::TreeRoot;

namespace {

// Records the "seq" argument of each delivery and the thread it ran on.
class CTickListener : public CObject {
public:
    ErrorChain* onTick(CAttrMap& args)
    {
        CAttrValue* seq = attrMapFind(args, "seq");
        seqs.push_back(seq ? seq->getInt() : -1);
        onLoopThread.push_back(platform::mainLoop().isLoopThread());
        if (releaseSelf)
            releaseViaBridge();
        return nullptr;
    }
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEventWithArgs(info, "on-tick", DAX_EVENT_ARGS_THUNK(CTickListener, onTick));
    }
    std::vector<int32_t> seqs;
    std::vector<bool> onLoopThread;
    bool releaseSelf = false;
};

// Posts count maps carrying "seq" = base + i straight to the bridge, as the
// routing of an announcement would, for listener.
void postToBridge(CUIEventBridge* bridge, CObject* listener, int base, int count)
{
    for (int i = 0; i < count; ++i) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "seq").setInt(base + i);
        attrMapFindOrInsertCStr(args, "listener").setFromText(listener->getFullName());
        attrMapFindOrInsertCStr(args, "listener-id").setInt(listener->instanceNumber);
        attrMapFindOrInsertCStr(args, "listener-proc").setFromText("on-tick");
        freeErrorChain(bridge->postEvent(args));
    }
}

// Threads of this process.
int taskCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

class NoJob : public CWorkerThread {
public:
    ErrorChain* run() override { return nullptr; }
};

void registerTickListener()
{
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:tick-listener", &createObjectOfClass<CTickListener>, &CTickListener::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

// root -> ui (the standard bridge) -> sender, a, b
struct BridgeTree : TreeRoot {
    BridgeTree()
    {
        registerTickListener();
        platform::mainLoop().setLoopThread();
        platform::mainLoop().runUntilIdle();
        ui = static_cast<CStdEventBridge*>(add(root, "ui:ui-event-bridge", "ui"));
        sender = add(ui, "core:object", "sender");
        a = static_cast<CTickListener*>(add(ui, "test:tick-listener", "a"));
        b = static_cast<CTickListener*>(add(ui, "test:tick-listener", "b"));
    }
    ~BridgeTree() { platform::mainLoop().runUntilIdle(); }
    CStdEventBridge* ui;
    CObject* sender;
    CTickListener *a, *b;
};

void announceFromWorker(CObject* sender, int from, int to)
{
    std::thread([sender, from, to] {
        for (int i = from; i < to; ++i) {
            CAttrMap args;
            attrMapFindOrInsertCStr(args, "seq").setInt(i);
            if (ErrorChain* e = sender->notifyListenersWithArgs("tick", args, false))
                freeErrorChain(e);
        }
    }).join();
}

} // namespace

TEST(UIEventBridge, StandardBridgeCarriesItsOwnBridgeForTheMainThread)
{
    BridgeTree t;
    EXPECT_FALSE(t.ui->usesAncestorBridge);
    EXPECT_EQ(t.ui->eventBridge, t.ui->bridge());
    EventBridgeOwner owner = t.a->findEventBridgeOwner();
    EXPECT_EQ(owner.owner, t.ui);
    EXPECT_TRUE(pthread_equal(owner.thread, pthread_self()));
    EXPECT_EQ(t.root->findEventBridgeOwner().owner, nullptr);
}

// The announcing thread is not the bridge's: every call is posted, and the
// thread that pumps the loop runs them in the order they were announced.
TEST(UIEventBridge, EventsFromAnotherThreadArriveOnTheLoopThreadInOrder)
{
    BridgeTree t;
    t.a->listenObject("ui.sender", "tick", "on-tick");
    t.b->listenObject("ui.sender", "tick", "on-tick");
    constexpr int kCount = 300;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        announceFromWorker(t.sender, 0, kCount);
        done = true;
    });
    // Pump while the worker announces, then until the queue is empty.
    while (!done)
        platform::mainLoop().runPending();
    worker.join();
    platform::mainLoop().runUntilIdle();
    std::vector<int32_t> expected;
    for (int i = 0; i < kCount; ++i)
        expected.push_back(i);
    EXPECT_EQ(t.a->seqs, expected);
    EXPECT_EQ(t.b->seqs, expected);
    for (bool onLoop : t.a->onLoopThread)
        EXPECT_TRUE(onLoop);
}

TEST(UIEventBridge, ListenerDestroyedBeforeDeliveryIsNotCalled)
{
    BridgeTree t;
    t.a->listenObject("ui.sender", "tick", "on-tick");
    t.b->listenObject("ui.sender", "tick", "on-tick");
    announceFromWorker(t.sender, 0, 3);
    CTickListener* b = t.b;
    b->destroy();
    // Re-created under the same name: a new instance number, still not called.
    auto* again = static_cast<CTickListener*>(t.add(t.ui, "test:tick-listener", "b"));
    daxtest::LogCapture log;
    platform::mainLoop().runUntilIdle();
    EXPECT_EQ(t.a->seqs, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(again->seqs.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST(UIEventBridge, DestroyingTheBridgeDropsPendingEvents)
{
    BridgeTree t;
    t.a->listenObject("ui.sender", "tick", "on-tick");
    announceFromWorker(t.sender, 0, 4);
    EXPECT_EQ(t.ui->bridge()->pendingCount(), 4);
    t.ui->destroy();
    // The scheduled deliveries still run and find nothing.
    EXPECT_EQ(platform::mainLoop().runUntilIdle(), 4);
}

TEST(UIEventBridge, ForcedAnnouncementOnTheMainThreadWaitsForTheLoop)
{
    BridgeTree t;
    t.a->listenObject("ui.sender", "tick", "on-tick");
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "seq").setInt(9);
    ASSERT_EQ(t.sender->notifyListenersWithArgs("tick", args, false), nullptr);
    EXPECT_EQ(t.a->seqs, (std::vector<int32_t>{9}));  // direct
    ASSERT_EQ(t.sender->notifyListenersWithArgs("tick", args, true), nullptr);
    EXPECT_EQ(t.a->seqs.size(), 1u);  // posted
    platform::mainLoop().runUntilIdle();
    EXPECT_EQ(t.a->seqs, (std::vector<int32_t>{9, 9}));
}

TEST(UIEventBridge, ReleaseViaBridgeDestroysOnTheLoop)
{
    BridgeTree t;
    t.a->releaseSelf = true;
    t.a->listenObject("ui.sender", "tick", "on-tick");
    ASSERT_EQ(t.sender->notifyListeners("tick", false), nullptr);
    EXPECT_EQ(t.root->findObject("ui.a"), t.a);
    platform::mainLoop().runUntilIdle();
    EXPECT_EQ(t.root->findObject("ui.a"), nullptr);
}

TEST(UIEventBridge, PostingWithoutABridgeAboveDoesNothing)
{
    BridgeTree t;
    CObject* outside = t.add(t.root, "test:tick-listener", "outside");
    CAttrMap args;
    outside->postToEventBridge("x", "on-tick", args);
    EXPECT_EQ(platform::mainLoop().pendingCount(), 0u);
    EXPECT_TRUE(args.isEmpty());
}

// Each thread's posts arrive in the order that thread made them.
TEST(UIEventBridge, PostsFromFourThreadsEachArriveInOrder)
{
    BridgeTree t;
    constexpr int kThreads = 4, kEach = 250;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n)
        threads.emplace_back([&, n] {
            postToBridge(t.ui->bridge(), t.a, n * 10000, kEach);
            ++done;
        });
    while (done < kThreads)
        platform::mainLoop().runPending();
    for (std::thread& th : threads)
        th.join();
    platform::mainLoop().runUntilIdle();
    ASSERT_EQ(t.a->seqs.size(), size_t(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (int32_t seq : t.a->seqs) {
        const int n = seq / 10000;
        EXPECT_EQ(seq % 10000, next[n]) << "thread " << n;
        next[n] = seq % 10000 + 1;
    }
}

// The serial counter wraps around past 0, and a serial still waiting is
// passed over rather than reused: no waiting map is replaced.
TEST(UIEventBridge, SerialsWrapAroundWithoutReplacingAWaitingEvent)
{
    BridgeTree t;
    CUIEventBridge::setNextSerial(0xFFFFFFFEu);
    postToBridge(t.ui->bridge(), t.a, 0, 4);
    EXPECT_EQ(CUIEventBridge::nextSerial(), 3u); // 0xFFFFFFFE, 0xFFFFFFFF, 1, 2
    // Back to a serial that is still waiting.
    CUIEventBridge::setNextSerial(0xFFFFFFFFu);
    postToBridge(t.ui->bridge(), t.a, 4, 2);
    EXPECT_EQ(CUIEventBridge::nextSerial(), 5u); // 3 and 4
    EXPECT_EQ(t.ui->bridge()->pendingCount(), 6);
    platform::mainLoop().runUntilIdle();
    EXPECT_EQ(t.a->seqs, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

// An editor that goes takes the idle worker threads parked for its renders
// with it.
TEST(UIEventBridge, DestroyingTheBridgeDeletesParkedWorkerThreads)
{
    BridgeTree t;
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(pool.addThread(new NoJob()), nullptr);
        for (int32_t i = 0; i < pool.threadCount(); ++i)
            pool.threadAt(i)->startJob();
    }
    const int parked = taskCount();
    t.ui->destroy();
    EXPECT_LE(taskCount(), parked - 2);
}

// Inside a host nothing pumps the loop by hand: the loop's wake reaches the
// host's run loop (here a poll loop) through the pump's eventfd, and the
// bridged events run from there alone.
TEST(UIEventBridge, BridgedEventsRunThroughTheHostLoopAlone)
{
    BridgeTree t;
    t.a->listenObject("ui.sender", "tick", "on-tick");
    platform::PollHostLoop host;
    ASSERT_TRUE(platform::attachMainLoopToHost(&host));
    announceFromWorker(t.sender, 0, 5);
    EXPECT_TRUE(host.runUntil([&] { return t.a->seqs.size() == 5; }, 5000));
    EXPECT_EQ(t.a->seqs, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    for (bool onLoop : t.a->onLoopThread)
        EXPECT_TRUE(onLoop);
    platform::detachMainLoopFromHost(&host);
    EXPECT_EQ(host.watchCount(), 0u);
}
