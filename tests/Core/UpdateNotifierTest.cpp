#include "Core/Memory/UpdateNotifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>
#include <vector>

using namespace dax;

namespace {

struct Counter {
    std::atomic<int> updates{0};
    int64_t lastKey = -1;
};

class CCountingListener : public COwnedUpdateListener<Counter> {
public:
    using COwnedUpdateListener<Counter>::COwnedUpdateListener;
    // Detach before this class's part is gone: a notification on another
    // thread may be calling onUpdate until then.
    ~CCountingListener() override { setNotifier(nullptr, nullptr); }
    void onUpdate(const UpdateRecord* record) override
    {
        ++owner->updates;
        owner->lastKey = record ? record->key : 0;
    }
};

// Keys by the argument's value rather than its address.
class CKeyedNotifier : public CUpdateNotifier {
public:
    CKeyedNotifier() : CUpdateNotifier(DeferLive{}) { goLive(); }
    ~CKeyedNotifier() override { retire(); }
    int64_t getListenerKey(const void* argument) override { return int64_t(reinterpret_cast<intptr_t>(argument)); }
};

const void* key(intptr_t k)
{
    return reinterpret_cast<const void*>(k);
}

} // namespace

TEST(UpdateNotifier, ListenersUnderTheRecordsKeyAreCalled)
{
    CKeyedNotifier n;
    Counter a, b, c;
    CCountingListener la(&a), lb(&b), lc(&c);
    la.setNotifier(&n, key(7));
    lb.setNotifier(&n, key(7));
    lc.setNotifier(&n, key(8));
    UpdateRecord r{nullptr, 7};
    n.notifyUpdate(&r);
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 1);
    EXPECT_EQ(c.updates, 0);
    n.notifyUpdate(nullptr);  // key 0: nobody
    EXPECT_EQ(a.updates, 1);
}

TEST(UpdateNotifier, ReattachingMovesToTheNewKeyOnly)
{
    CKeyedNotifier n;
    Counter a;
    CCountingListener la(&a);
    la.setNotifier(&n, key(1));
    la.setNotifier(&n, key(2));
    EXPECT_FALSE(n.hasKey(1));
    EXPECT_EQ(n.listenerCount(2), 1);
    EXPECT_EQ(la.key(), 2);
}

TEST(UpdateNotifier, DestroyingTheListenerFirstRemovesItsKey)
{
    CKeyedNotifier n;
    Counter a;
    {
        CCountingListener la(&a);
        la.setNotifier(&n, key(3));
        EXPECT_TRUE(n.hasKey(3));
    }
    EXPECT_FALSE(n.hasKey(3));
}

TEST(UpdateNotifier, DestroyingTheNotifierFirstOrphansListeners)
{
    Counter a, b;
    CCountingListener la(&a), lb(&b);
    {
        CKeyedNotifier n;
        la.setNotifier(&n, key(1));
        lb.setNotifier(&n, key(2));
    }
    EXPECT_EQ(la.notifier(), nullptr);
    EXPECT_EQ(lb.notifier(), nullptr);
    // Their destructors then touch nothing (checked by the sanitizers).
}

TEST(UpdateNotifier, AttachingToADeadNotifierRegistersNothing)
{
    Counter a;
    CCountingListener la(&a);
    CKeyedNotifier* n = new CKeyedNotifier();
    CUpdateNotifier* dead = n;
    delete n;
    EXPECT_FALSE(isNotifierAlive(dead));
    la.setNotifier(dead, key(1));
    EXPECT_EQ(la.notifier(), dead);  // remembered
    la.setNotifier(nullptr, nullptr);  // detaching touches nothing
    EXPECT_EQ(la.notifier(), nullptr);
}

TEST(UpdateNotifier, DefaultKeyIsTheArgumentsAddress)
{
    CUpdateNotifier n;
    Counter a;
    CCountingListener la(&a);
    int item = 0;
    la.setNotifier(&n, &item);
    EXPECT_EQ(la.key(), int64_t(reinterpret_cast<intptr_t>(&item)));
}

// Listeners attach, detach and die on other threads while the notifier
// announces and is finally destroyed; the sanitizer builds check the locking.
TEST(UpdateNotifier, ConcurrentAttachNotifyAndDestroy)
{
    auto* n = new CKeyedNotifier();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    Counter counters[4];
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                CCountingListener l(&counters[t]);
                l.setNotifier(n, key(t % 2));
                l.setNotifier(n, key(1 - t % 2));
            }
        });
    std::thread notifier([&] {
        UpdateRecord r{nullptr, 0};
        while (!stop) {
            r.key = 1 - r.key;
            n->notifyUpdate(&r);
        }
    });
    for (auto& th : threads)
        th.join();
    stop = true;
    notifier.join();
    CCountingListener survivor(&counters[0]);
    survivor.setNotifier(n, key(0));
    delete n;
    EXPECT_EQ(survivor.notifier(), nullptr);
}

// Listeners attach to and die beside notifiers that are destroyed at the
// same time: a dying notifier must never touch a listener that is gone.
TEST(UpdateNotifier, ListenersDieWhileTheirNotifierDies)
{
    std::atomic<CUpdateNotifier*> current{nullptr};
    std::atomic<bool> stop{false};
    std::thread owner([&] {
        for (int i = 0; i < 300; ++i) {
            auto* n = new CKeyedNotifier();
            current = n;
            std::this_thread::yield();
            current = nullptr;
            delete n;
        }
        stop = true;
    });
    std::vector<std::thread> users;
    Counter counters[3];
    for (int t = 0; t < 3; ++t)
        users.emplace_back([&, t] {
            while (!stop) {
                CCountingListener l(&counters[t]);
                l.setNotifier(current.load(), key(1));
            }
        });
    owner.join();
    for (auto& th : users)
        th.join();
    SUCCEED();
}

namespace {

// Runs a function on each update.
class CCallbackListener : public CUpdateListener {
public:
    ~CCallbackListener() override { setNotifier(nullptr, nullptr); }
    void onUpdate(const UpdateRecord*) override { onCall(); }
    std::function<void()> onCall = [] {};
};

} // namespace

TEST(UpdateNotifier, HandlersRunWithNoLockOfTheNotifierHeld)
{
    // A handler that waits for another thread (say, for a lock it holds)
    // while that thread adds a listener deadlocked when the notifier's mutex
    // was held around the handlers.
    CKeyedNotifier n;
    std::atomic<bool> added{false};
    bool addedDuringCall = false;
    Counter c;
    CCountingListener late(&c);
    CCallbackListener waiting;
    waiting.setNotifier(&n, key(1));
    std::thread other;
    waiting.onCall = [&] {
        other = std::thread([&] {
            late.setNotifier(&n, key(2));
            added = true;
        });
        // A bounded wait, so that a deadlock fails the test instead of
        // hanging it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!added && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        addedDuringCall = added;
    };
    UpdateRecord r{nullptr, 1};
    n.notifyUpdate(&r);
    other.join();
    EXPECT_TRUE(addedDuringCall);
    EXPECT_EQ(n.listenerCount(2), 1);
}

TEST(UpdateNotifier, HandlersMayAttachAndDetachListenersOfTheirNotifier)
{
    CKeyedNotifier n;
    Counter a, b;
    // Listeners are called in address order: the members of one object lie
    // in the order they are declared (two arrays on the stack need not).
    struct Listeners {
        explicit Listeners(Counter* a, Counter* b) : rest{CCountingListener(a), CCountingListener(b)} {}
        CCallbackListener first[1];
        CCountingListener rest[2];
    } listeners(&a, &b);
    CCallbackListener(&first)[1] = listeners.first;
    CCountingListener(&rest)[2] = listeners.rest;
    first[0].setNotifier(&n, key(1));
    rest[0].setNotifier(&n, key(1));
    rest[1].setNotifier(&n, key(1));
    ASSERT_LT(static_cast<void*>(&first[0]), static_cast<void*>(&rest[0]));
    // The first handler detaches the second listener and itself, and moves
    // the third to another key: none of them is called by this walk.
    first[0].onCall = [&] {
        rest[0].setNotifier(nullptr, nullptr);
        rest[1].setNotifier(&n, key(2));
        first[0].setNotifier(nullptr, nullptr);
    };
    UpdateRecord r{nullptr, 1};
    n.notifyUpdate(&r);
    EXPECT_EQ(a.updates, 0);
    EXPECT_EQ(b.updates, 0);
    EXPECT_FALSE(n.hasKey(1));
    EXPECT_EQ(n.listenerCount(2), 1);
    // A listener attached above the current one during the walk is called.
    first[0].setNotifier(&n, key(1));
    first[0].onCall = [&] { rest[0].setNotifier(&n, key(1)); };
    n.notifyUpdate(&r);
    EXPECT_EQ(a.updates, 1);
}

TEST(UpdateNotifier, DetachingWaitsForACallUnderWayOnAnotherThread)
{
    // The listener must outlive a call that started before its detach.
    CKeyedNotifier n;
    std::atomic<bool> inCall{false}, detachStarted{false}, returned{false};
    CCallbackListener listener;
    listener.setNotifier(&n, key(1));
    listener.onCall = [&] {
        inCall = true;
        while (!detachStarted)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        returned = true;
    };
    std::thread notifying([&] {
        UpdateRecord r{nullptr, 1};
        n.notifyUpdate(&r);
    });
    while (!inCall)
        std::this_thread::yield();
    detachStarted = true;
    listener.setNotifier(nullptr, nullptr);
    EXPECT_TRUE(returned);
    notifying.join();
}

// Objects that die leave no lock behind for the next objects made at their
// addresses (on the stack of consecutive callers that is the rule): a
// listener and a notifier each made where the other kind died take their
// locks in the one order, listener before notifier. Were a dead object's
// lock taken for the new one's, a lock-order checker would see listener,
// live set, notifier, live set, back to the first listener: a cycle.
TEST(UpdateNotifier, ObjectsMadeWhereOthersDiedShareNoLockWithThem)
{
    constexpr size_t kSize = std::max(sizeof(CCountingListener), sizeof(CKeyedNotifier));
    alignas(std::max_align_t) unsigned char p[kSize], q[kSize];
    Counter a;
    auto* listener = new (p) CCountingListener(&a);
    auto* notifier = new (q) CKeyedNotifier;
    listener->setNotifier(notifier, key(1));
    EXPECT_EQ(notifier->listenerCount(1), 1);
    listener->~CCountingListener();
    notifier->~CKeyedNotifier();
    auto* swappedNotifier = new (p) CKeyedNotifier;
    auto* swappedListener = new (q) CCountingListener(&a);
    swappedListener->setNotifier(swappedNotifier, key(2));
    EXPECT_EQ(swappedNotifier->listenerCount(2), 1);
    swappedListener->~CCountingListener();
    swappedNotifier->~CKeyedNotifier();
}
