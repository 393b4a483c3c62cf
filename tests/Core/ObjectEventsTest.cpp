/*
 * Exercises subscriptions and announcements between objects of a tree. A listener subscribes with
 * listenObject() to a sender's full name and an event; the sender's notifyListeners() then runs
 * the handlers at once or, when forced, posts the calls to the bridge, where they wait until the
 * test calls deliverAll(). Handlers append to the shared gCalls, which has to be cleared before a
 * test counts on it; EditorTree does so when built. Several handlers unsubscribe, destroy or
 * announce while an announcement is running, so their fields must be set before the sender
 * announces. Expected orders follow the listeners' addresses, not the order in which they
 * subscribed.
 */
#include "ObjectTestSupport.h"

#include "Core/Objects/ObjectEventBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace dax;
using daxtest::str;
using daxtest::takeText;
using daxtest::TreeRoot;

namespace {

// Kept outside the tree so that entries outlive a listener that is destroyed by its own handler.
std::vector<std::string> gCalls;

// A bridge that keeps what is posted; the test delivers it by hand.
class CKeepingBridge : public CObjectEventBridge {
public:
    ErrorChain* postEvent(const CAttrMap& args) override
    {
        // The flag clears itself, so exactly one post fails and the next is kept again. The
        // refused arguments are not stored.
        if (failNext) {
            failNext = false;
            return DAX_NEW_ERROR("@daxstr_Test_postEvent_Full Bridge full.");
        }
        // Stores a copy, since the caller's map need not live until the test delivers the call.
        posted.emplace_back(args);
        return nullptr;
    }
    std::vector<CAttrMap> posted;
    bool failNext = false;
};

// Carries a CKeepingBridge for the calling thread.
class CTestBridgeOwner : public CObjectEventBridgeHandler {
public:
    CTestBridgeOwner()
    {
        // Points at a member of the same object, so the bridge lives as long as its owner. The
        // recorded thread is the one that builds the tree, which is also the one the tests
        // announce from; unforced calls can therefore run directly.
        eventBridge = &bridge;
        bridgeThread = pthread_self();
        usesAncestorBridge = false;
    }
    ErrorChain* deliverAll()
    {
        // The posted calls are moved out before they are run. A handler may post again during
        // delivery, and appending to the vector being iterated could invalidate the loop. Such new
        // calls wait for the next deliverAll().
        std::vector<CAttrMap> maps;
        maps.swap(bridge.posted);
        for (CAttrMap& m : maps)
            DAX_TRY(deliverBridgedEvent(m));
        return nullptr;
    }
    CKeepingBridge bridge;
};

// Listener: each handler logs "<short name>:<event>"; some do more.
class CListener : public CObject {
public:
    ErrorChain* onPing()
    {
        gCalls.push_back(str(getShortName()) + ":ping");
        return nullptr;
    }
    ErrorChain* onPingArgs(CAttrMap& args)
    {
        CAttrValue* v = attrMapFind(args, "value");
        // Logs "-" when no "value" was passed. A number is logged as its text, so 3 gives
        // "ping-args 3".
        gCalls.push_back(str(getShortName()) + ":ping-args " + (v ? str(v->getText()) : std::string("-")));
        return nullptr;
    }
    ErrorChain* onUnlistenOther()
    {
        gCalls.push_back(str(getShortName()) + ":unlisten-other");
        // Without a victim the handler only logs. The subscription is removed by the sender's
        // name, so no pointer to the sender is needed.
        if (victim)
            victim->unlistenObject(victimSender, "ping");
        return nullptr;
    }
    ErrorChain* onReannounce()
    {
        gCalls.push_back(str(getShortName()) + ":reannounce");
        if (sender && !reannounced) {
            // Set before announcing, because the nested announcement may reach this handler again
            // while it is still running; the flag stops the recursion after one level.
            reannounced = true;
            return sender->notifyListeners("second", false);
        }
        return nullptr;
    }
    ErrorChain* onFail()
    {
        gCalls.push_back(str(getShortName()) + ":fail");
        return DAX_NEW_ERROR("@daxstr_Test_onFail_Fails Listener fails.");
    }
    ErrorChain* onDestroyVictim()
    {
        gCalls.push_back(str(getShortName()) + ":destroy-victim");
        // The sender goes first and the subscription second. That order works because
        // subscriptions are kept by name and can be removed when the named object is gone.
        // Clearing the pointer keeps a later call from destroying the victim twice.
        if (victim)
            victim->destroy();
        victim = nullptr;
        // Its last subscription goes too, so the server drops the sender.
        if (!victimSender.isEmpty())
            unlistenObject(victimSender, "ping");
        return nullptr;
    }
    // Waits (at most 20 s) for another thread that subscribes `subscriber`
    // to this handler's sender; the thread is joined by the test.
    ErrorChain* onWaitForSubscriber()
    {
        gCalls.push_back(str(getShortName()) + ":wait-for-subscriber");
        // The flag is set after listenObject() has returned, so seeing it true means that the
        // subscription is complete and not merely begun.
        other = std::thread([this] {
            subscriber->listenObject("ui.sender", "pong", "on-ping");
            subscribed = true;
        });
        // The limit turns a blocked subscriber into a failed check instead of a hang: the handler
        // gives up and returns, and the other thread can then go on and be joined.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!subscribed && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        // A separate copy is needed because the thread may still set the flag after the handler
        // gave up. By the time the test has joined it, the flag itself would be true in either
        // case.
        subscribedDuringCall = subscribed;
        return nullptr;
    }
    // Destroys the victim, which may hold this listener and the sender, and
    // fails when asked to; nothing of this object is touched afterwards.
    ErrorChain* onDestroyHolder()
    {
        gCalls.push_back(str(getShortName()) + ":destroy-holder");
        // Read into a local first, since destroying the victim may free this listener and its
        // fields. The log entry is written earlier for the same reason: it needs the object's
        // name.
        const bool fail = failAfterDestroy;
        victim->destroy();
        return fail ? DAX_NEW_ERROR("@daxstr_Test_onDestroyHolder_Fails Holder gone.") : nullptr;
    }
    ErrorChain* onReleaseSelf()
    {
        gCalls.push_back(str(getShortName()) + ":release-self");
        // Only asks for the release; the object has to stay usable until the handler has returned.
        releaseViaBridge();
        return nullptr;
    }

    // The strings are the names that listenObject() and runEvent() look up, so a new handler has
    // to be entered here before it can be used. The base call comes along because the class table
    // names this function instead of CObject's.
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEvent(info, "on-ping", DAX_EVENT_THUNK(CListener, onPing));
        classInfoSetEventWithArgs(info, "on-ping-args", DAX_EVENT_ARGS_THUNK(CListener, onPingArgs));
        classInfoSetEvent(info, "on-unlisten-other", DAX_EVENT_THUNK(CListener, onUnlistenOther));
        classInfoSetEvent(info, "on-reannounce", DAX_EVENT_THUNK(CListener, onReannounce));
        classInfoSetEvent(info, "on-fail", DAX_EVENT_THUNK(CListener, onFail));
        classInfoSetEvent(info, "on-release-self", DAX_EVENT_THUNK(CListener, onReleaseSelf));
        classInfoSetEvent(info, "on-wait-for-subscriber", DAX_EVENT_THUNK(CListener, onWaitForSubscriber));
        classInfoSetEvent(info, "on-destroy-victim", DAX_EVENT_THUNK(CListener, onDestroyVictim));
        classInfoSetEvent(info, "on-destroy-holder", DAX_EVENT_THUNK(CListener, onDestroyHolder));
    }

    // Not owned. It may be the sender, another listener, or an object that contains this listener.
    CObject* victim = nullptr;
    bool failAfterDestroy = false;
    // Full name of the sender whose "ping" subscription is to be removed, such as "ui.sender".
    CString victimSender;
    CObject* sender = nullptr;
    bool reannounced = false;
    CObject* subscriber = nullptr;
    // Must be joined before the listener is destroyed: destroying a std::thread that is still
    // joinable ends the program.
    std::thread other;
    // Atomic because the other thread writes it while the handler polls it.
    std::atomic<bool> subscribed{false};
    bool subscribedDuringCall = false;
};

void registerEventClasses()
{
    // Guards the registration with a local static, so it happens once although each tree asks for
    // it.
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:bridge-owner", &createObjectOfClass<CTestBridgeOwner>, &CObject::initClassInfo},
            {"test:listener", &createObjectOfClass<CListener>, &CListener::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

// root -> ui (bridge owner) -> sender, l1, l2, l3
struct EditorTree : TreeRoot {
    EditorTree()
    {
        // Registration precedes the first add(), since the static_casts below rely on the tags
        // giving these classes. The sender and the listeners are put under ui so that its bridge
        // is found above them.
        registerEventClasses();
        gCalls.clear();
        ui = static_cast<CTestBridgeOwner*>(add(root, "test:bridge-owner", "ui"));
        sender = add(ui, "core:object", "sender");
        l1 = static_cast<CListener*>(add(ui, "test:listener", "l1"));
        l2 = static_cast<CListener*>(add(ui, "test:listener", "l2"));
        l3 = static_cast<CListener*>(add(ui, "test:listener", "l3"));
    }
    CTestBridgeOwner* ui;
    CObject* sender;
    CListener *l1, *l2, *l3;
};

} // namespace

TEST(Events, RunEventFindsClassHandlersAndReportsUnknownEvents)
{
    EditorTree t;
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "value").setInt(3);
    // Runs the handler by name on the object itself; neither a sender nor a subscription takes
    // part.
    ASSERT_EQ(t.l1->runEvent("on-ping"), nullptr);
    ASSERT_EQ(t.l1->runEventWithArgs("on-ping-args", args), nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"l1:ping", "l1:ping-args 3"}));
    // A name missing from the class info is an error and not ignored. The text carries the full
    // name of the object asked, here "ui.l1".
    std::string err = takeText(t.l1->runEvent("no-such"));
    EXPECT_NE(err.find("Unknown event 'no-such'."), std::string::npos) << err;
    EXPECT_NE(err.find("// ui.l1"), std::string::npos) << err;
    err = takeText(t.l1->runEvent("on-fail"));
    EXPECT_NE(err.find("Listener fails."), std::string::npos);
}

TEST(Events, ListenNotifyUnlisten)
{
    EditorTree t;
    t.l1->listenObject("ui.sender", "ping", "on-ping");
    t.l2->listenObject("ui.sender", "ping", "on-ping-args");
    t.l2->listenObject("ui.sender", "ping", "on-ping");  // second subscription: the first stays
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "value").setFromText("v");
    // l2 has subscribed twice to the same sender and event, but is called once and with its first
    // handler. The log therefore shows "ping-args v" for it and no plain ping.
    ASSERT_EQ(t.sender->notifyListenersWithArgs("ping", args, false), nullptr);
    // Called before notify returns, in the order of the listeners' identity.
    std::vector<std::string> expected = t.l1 < t.l2 ? std::vector<std::string>{"l1:ping", "l2:ping-args v"}
                                                    : std::vector<std::string>{"l2:ping-args v", "l1:ping"};
    EXPECT_EQ(gCalls, expected);
    // The announcement writes both entries into the caller's own map, next to the "value" it was
    // given.
    EXPECT_EQ(str(attrMapFind(args, "sender")->getText()), "ui.sender");
    EXPECT_EQ(str(attrMapFind(args, "event-name")->getText()), "ping");

    gCalls.clear();
    // One call is enough to leave l2 without subscriptions, which confirms that the second
    // listenObject() had added nothing.
    t.l2->unlistenObject("ui.sender", "ping");
    ASSERT_EQ(t.sender->notifyListeners("ping", false), nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"l1:ping"}));
    EXPECT_TRUE(t.l2->listened.isEmpty());

    // Destroying a listener removes its subscriptions; the sender entry goes
    // with the last one.
    gCalls.clear();
    // No unlistenObject() is called for l1, so the empty server checked below is the work of
    // destroy() alone.
    t.l1->destroy();
    ASSERT_EQ(t.sender->notifyListeners("ping", false), nullptr);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(t.root->notifyServer->senderCount(), 0);
}

// A listener may destroy the object that announces: the announcement ends
// without touching it again (the sanitizer build watches the sender's name).
TEST(Events, AListenerMayDestroyTheSender)
{
    EditorTree t;
    t.l1->listenObject("ui.sender", "ping", "on-destroy-victim");
    t.l1->victim = t.sender;
    // Makes the handler drop its own last subscription too, so both the sender object and the
    // server's entry for it vanish during the announcement.
    t.l1->victimSender = "ui.sender";
    ASSERT_EQ(t.sender->notifyListeners("ping", false), nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"l1:destroy-victim"}));
    EXPECT_EQ(t.root->findObject("ui.sender"), nullptr);

    // The same when the failing sender is the one whose error is located.
    CObject* second = t.add(t.ui, "core:object", "second");
    t.l2->listenObject("ui.second", "ping", "on-destroy-victim");
    t.l2->listenObject("ui.second", "ping", "on-fail");
    t.l2->victim = second;
    t.l2->victimSender = "ui.second";
    std::string err = takeText(second->notifyListeners("ping", false));
    EXPECT_EQ(t.root->findObject("ui.second"), nullptr);
}

// A handler may destroy the sender together with the last listener (itself):
// the announcement, with or without arguments, returns without reading
// either again, also when the handler's error is located on the sender.
TEST(Events, AHandlerMayDestroyTheSenderWithItsLastListener)
{
    struct Case {
        bool withArgs;
        bool fails;
    };
    // All four combinations run, because the variants with and without arguments and the success
    // and error returns each have to cope with a sender that is gone.
    for (const Case& c : {Case {false, false}, Case {true, false}, Case {false, true}, Case {true, true}}) {
        SCOPED_TRACE(std::to_string(c.withArgs) + " " + std::to_string(c.fails));
        EditorTree t;
        // The holder contains both sender and listener, so destroying it removes the sender, the
        // running listener and its subscription in one go.
        CObject* holder = t.add(t.ui, "core:object", "holder");
        CObject* sender = t.add(holder, "core:object", "sender");
        auto* listener = static_cast<CListener*>(t.add(holder, "test:listener", "listener"));
        listener->listenObject("ui.holder.sender", "ping", "on-destroy-holder");
        listener->victim = holder;
        listener->failAfterDestroy = c.fails;
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "value").setInt(7);
        // From here on the sender and listener pointers are dangling; the checks below use only
        // the text, the log and lookups by name.
        const std::string err = takeText(
            c.withArgs ? sender->notifyListenersWithArgs("ping", args, false) : sender->notifyListeners("ping", false));
        EXPECT_EQ(err.find("Holder gone.") != std::string::npos, c.fails) << err;
        if (c.fails) {
            // The full name still appears although the sender no longer exists, so it must have
            // been obtained before the handler ran.
            EXPECT_NE(err.find("// ui.holder.sender"), std::string::npos) << err;
        }
        EXPECT_EQ(gCalls, (std::vector<std::string> {"listener:destroy-holder"}));
        EXPECT_EQ(t.root->findObject("ui.holder"), nullptr);
        EXPECT_EQ(t.root->notifyServer->senderCount(), 0);
    }
}

TEST(Events, AnnouncementWithoutSubscribersSetsSenderAndEventName)
{
    EditorTree t;
    CAttrMap args;
    // Subscribes to a different event, so the sender is known to the server but nobody waits for
    // "ping". The caller's map must be filled in all the same.
    t.l1->listenObject("ui.sender", "other", "on-ping");
    ASSERT_EQ(t.sender->notifyListenersWithArgs("ping", args, false), nullptr);
    EXPECT_EQ(str(attrMapFind(args, "sender")->getText()), "ui.sender");
    EXPECT_EQ(str(attrMapFind(args, "event-name")->getText()), "ping");
    EXPECT_TRUE(gCalls.empty());
}

TEST(Events, UnknownHandlerNameLogsAndSubscribesNothing)
{
    EditorTree t;
    daxtest::LogCapture log;
    // The mistake shows up as one log line that names the handler and the listener. Nothing is
    // recorded on either side: the listener's own list stays empty and the server gets no entry
    // for the sender.
    t.l1->listenObject("ui.sender", "ping", "on-nothing");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Event handler 'on-nothing' not found in listenObject(). // ui.l1");
    EXPECT_TRUE(t.l1->listened.isEmpty());
    EXPECT_EQ(t.root->notifyServer->senderCount(), 0);
}

TEST(Events, SubscriptionMadeBeforeTheSenderExists)
{
    EditorTree t;
    // The subscription is bound to the name "ui.later", not to an object. It waits for the first
    // object of that name, survives its destruction and serves the second one, hence two pings
    // from one listenObject().
    t.l1->listenObject("ui.later", "ping", "on-ping");
    CObject* later = t.add(t.ui, "core:object", "later");
    ASSERT_EQ(later->notifyListeners("ping", false), nullptr);
    later->destroy();
    later = t.add(t.ui, "core:object", "later");
    ASSERT_EQ(later->notifyListeners("ping", false), nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"l1:ping", "l1:ping"}));
}

TEST(Events, ForcedAnnouncementGoesThroughTheBridge)
{
    EditorTree t;
    t.l1->listenObject("ui.sender", "ping", "on-ping-args");
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "value").setInt(1);
    // The last argument forces posting: the call returns with no handler run and one entry waiting
    // on the bridge, although the bridge belongs to this thread.
    ASSERT_EQ(t.sender->notifyListenersWithArgs("ping", args, true), nullptr);
    EXPECT_TRUE(gCalls.empty());
    ASSERT_EQ(t.ui->bridge.posted.size(), 1u);
    CAttrMap& posted = t.ui->bridge.posted[0];
    EXPECT_EQ(str(attrMapFind(posted, "listener")->getText()), "ui.l1");
    // Besides the name the posted call carries the listener's instance number, kept as an integer.
    // It identifies this very object, which a name alone cannot do.
    EXPECT_EQ(attrMapFind(posted, "listener-id")->getInt(), t.l1->instanceNumber);
    EXPECT_EQ(attrMapFind(posted, "listener-id")->getKind(), kAttrInt);
    EXPECT_EQ(str(attrMapFind(posted, "listener-proc")->getText()), "on-ping-args");
    // The original arguments travel with the post, so the handler still sees the value 1.
    ASSERT_EQ(t.ui->deliverAll(), nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"l1:ping-args 1"}));
}

TEST(Events, PostedCallForAReplacedListenerIsDropped)
{
    EditorTree t;
    t.l1->listenObject("ui.sender", "ping", "on-ping");
    ASSERT_EQ(t.sender->notifyListeners("ping", true), nullptr);
    t.l1->destroy();
    // The new listener has the same full name as the destroyed one, so the name in the posted call
    // would match it. The call was meant for the old instance and is dropped, and delivery still
    // reports success.
    CListener* again = static_cast<CListener*>(t.add(t.ui, "test:listener", "l1"));
    ASSERT_EQ(str(again->getFullName()), "ui.l1");
    ASSERT_EQ(t.ui->deliverAll(), nullptr);
    EXPECT_TRUE(gCalls.empty());
}

TEST(Events, APostErrorIsReturnedAndTheOtherListenersArePostedTo)
{
    EditorTree t;
    t.l1->listenObject("ui.sender", "ping", "on-ping");
    t.l2->listenObject("ui.sender", "ping", "on-ping");
    // Only the first post fails. With two listeners one call must still reach the bridge, and the
    // error is returned with the sender's name attached.
    t.ui->bridge.failNext = true;
    std::string err = takeText(t.sender->notifyListeners("ping", true));
    EXPECT_NE(err.find("Bridge full."), std::string::npos);
    EXPECT_NE(err.find("// ui.sender"), std::string::npos) << err;
    EXPECT_EQ(t.ui->bridge.posted.size(), 1u);
}

TEST(Events, HandlerThatUnsubscribesAnotherPreventsItsPendingCall)
{
    EditorTree t;
    // Listener order is by identity: let the lower address unsubscribe the higher.
    CListener* first = t.l1 < t.l2 ? t.l1 : t.l2;
    CListener* second = first == t.l1 ? t.l2 : t.l1;
    // The first listener removes the second one's subscription while that call is already due in
    // the same announcement. Its absence from the log shows that a cancelled call is not run.
    first->victim = second;
    first->victimSender = "ui.sender";
    first->listenObject("ui.sender", "ping", "on-unlisten-other");
    second->listenObject("ui.sender", "ping", "on-ping");
    ASSERT_EQ(t.sender->notifyListeners("ping", false), nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{str(first->getShortName()) + ":unlisten-other"}));
}

TEST(Events, HandlersRunWithoutTheSendersLockHeld)
{
    // A handler waiting for another thread that subscribes to its sender
    // deadlocked while the sender's entry stayed locked around handlers (and
    // handlers nesting across two senders took their locks in either order).
    EditorTree t;
    t.l1->subscriber = t.l2;
    t.l1->listenObject("ui.sender", "ping", "on-wait-for-subscriber");
    ASSERT_EQ(t.sender->notifyListeners("ping", false), nullptr);
    // Joined before the results are read and before the tree goes out of scope, since the thread
    // uses both listeners.
    t.l1->other.join();
    EXPECT_TRUE(t.l1->subscribedDuringCall);
    gCalls.clear();
    // The subscription made in the middle of the earlier announcement is valid. The log says
    // "ping" because entries are named after the handler "on-ping", not after the event "pong".
    ASSERT_EQ(t.sender->notifyListeners("pong", false), nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"l2:ping"}));
}

TEST(Events, NestedAnnouncementRunsNewAndRemainingCallsOnce)
{
    EditorTree t;
    CListener* ls[3] = {t.l1, t.l2, t.l3};
    // Sorted by address, which is the order of calling: ls[0] runs first whichever of l1, l2 and
    // l3 it happens to be.
    std::sort(ls, ls + 3);
    ls[0]->sender = t.sender;
    ls[0]->listenObject("ui.sender", "first", "on-reannounce");
    ls[1]->listenObject("ui.sender", "first", "on-ping");
    ls[2]->listenObject("ui.sender", "second", "on-ping");
    // Two calls are due for "first": ls[0] and ls[1]. The handler of ls[0] announces "second",
    // which adds ls[2] behind ls[1]. The inner run works through both, so the outer run finds
    // nothing left and no handler is called twice.
    ASSERT_EQ(t.sender->notifyListeners("first", false), nullptr);
    std::string n1 = str(ls[1]->getShortName()), n2 = str(ls[2]->getShortName());
    // The inner run takes the outer run's remaining call first (queue order).
    EXPECT_EQ(gCalls, (std::vector<std::string>{str(ls[0]->getShortName()) + ":reannounce", n1 + ":ping", n2 + ":ping"}));
}

TEST(Events, EveryListenerRunsAfterAnErrorAndTheErrorsComeBackChained)
{
    // The first and the last listener fail: the one between runs all the
    // same, both errors are returned in the order the calls ran, and nothing
    // waits for the next announcement.
    EditorTree t;
    CListener* ls[3] = {t.l1, t.l2, t.l3};
    std::sort(ls, ls + 3);
    ls[0]->listenObject("ui.sender", "ping", "on-fail");
    ls[1]->listenObject("ui.sender", "ping", "on-ping");
    ls[2]->listenObject("ui.sender", "ping", "on-fail");
    const std::string err = takeText(t.sender->notifyListeners("ping", false));
    const std::string n0 = str(ls[0]->getShortName()), n1 = str(ls[1]->getShortName()), n2 = str(ls[2]->getShortName());
    EXPECT_EQ(gCalls, (std::vector<std::string> {n0 + ":fail", n1 + ":ping", n2 + ":fail"}));
    const size_t first = err.find("Listener fails.");
    ASSERT_NE(first, std::string::npos) << err;
    // Searching from one past the first hit finds the second error; starting at the same position
    // would find the first one again.
    EXPECT_NE(err.find("Listener fails.", first + 1), std::string::npos) << err;
    EXPECT_NE(err.find("// ui.sender"), std::string::npos) << err;
    gCalls.clear();
    // With the failing listeners gone, a call left over from the run before would show up as an
    // extra entry next to the single ping.
    ls[0]->unlistenObject("ui.sender", "ping");
    ls[2]->unlistenObject("ui.sender", "ping");
    ASSERT_EQ(t.sender->notifyListeners("ping", false), nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string> {n1 + ":ping"}));
}

TEST(Events, ListenerWithoutABridgeIsNotCalled)
{
    registerEventClasses();
    // Done by hand because this test builds a bare TreeRoot and not an EditorTree, which would
    // clear the log and bring a bridge.
    gCalls.clear();
    TreeRoot t;
    CObject* sender = t.add(t.root, "core:object", "s");
    CListener* l = static_cast<CListener*>(t.add(t.root, "test:listener", "l"));
    l->listenObject("s", "ping", "on-ping");
    // With no bridge above the listener neither the direct nor the forced way reaches it, and both
    // still return success.
    ASSERT_EQ(sender->notifyListeners("ping", false), nullptr);
    ASSERT_EQ(sender->notifyListeners("ping", true), nullptr);
    EXPECT_TRUE(gCalls.empty());
}

TEST(Events, TreeWithoutServerOnlyRecordsSubscriptions)
{
    registerEventClasses();
    gCalls.clear();
    // The argument leaves out the notify server. The listener still records the subscription on
    // its own side, and announcing is a successful call that does nothing.
    TreeRoot t(false);
    CObject* sender = t.add(t.root, "core:object", "s");
    CListener* l = static_cast<CListener*>(t.add(t.root, "test:listener", "l"));
    l->listenObject("s", "ping", "on-ping");
    EXPECT_FALSE(l->listened.isEmpty());
    ASSERT_EQ(sender->notifyListeners("ping", false), nullptr);
    EXPECT_TRUE(gCalls.empty());
}

TEST(Events, ServerIdsIncreaseAndNotifyByIdForces)
{
    EditorTree t;
    TreeRoot other;
    // The second tree is built later, so its server must have the larger number.
    EXPECT_GT(other.root->notifyServer->id, t.root->notifyServer->id);
    t.l1->listenObject("ui.sender", "ping", "on-ping");
    CAttrMap args;
    // There is no force argument here, yet the call is posted and not run. The server is found by
    // its number, so the caller needs no pointer to the tree.
    ASSERT_EQ(CNotifyServer::notifyById(t.root->notifyServer->id, "ui.sender", "ping", args), nullptr);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(t.ui->bridge.posted.size(), 1u);
    // A number that belongs to no server is not an error; the call simply has no effect.
    EXPECT_EQ(CNotifyServer::notifyById(-5, "ui.sender", "ping", args), nullptr);
}

TEST(Events, ReleaseViaBridgeDestroysAfterTheHandlerReturned)
{
    EditorTree t;
    t.l1->listenObject("ui.sender", "ping", "on-release-self");
    ASSERT_EQ(t.sender->notifyListeners("ping", false), nullptr);
    EXPECT_EQ(t.ui->findObject("ui.l1"), t.l1);  // still there
    // The ping itself ran directly, so the one posted entry is the release request. Until it is
    // delivered the listener can still be found by name.
    ASSERT_EQ(t.ui->bridge.posted.size(), 1u);
    ASSERT_EQ(t.ui->deliverAll(), nullptr);
    EXPECT_EQ(t.ui->findObject("ui.l1"), nullptr);
}

// A call cancelled behind the running one, and a later call that therefore
// runs out of place, must not keep the queue from emptying: repeated
// announcements would otherwise grow it without end.
TEST(Events, QueueEmptiesAfterCallsCancelledDuringTheRun)
{
    EditorTree t;
    CListener* ls[3] = {t.l1, t.l2, t.l3};
    std::sort(ls, ls + 3);
    ls[0]->victim = ls[1];
    ls[0]->victimSender = "ui.sender";
    ls[0]->listenObject("ui.sender", "ping", "on-unlisten-other");
    ls[2]->listenObject("ui.sender", "ping", "on-ping");
    for (int i = 0; i < 5; ++i) {
        // Subscribed again in each round, because the handler of ls[0] has removed this
        // subscription in the round before. Every round thus has a call that is cancelled between
        // two that run.
        ls[1]->listenObject("ui.sender", "ping", "on-ping");
        ASSERT_EQ(t.sender->notifyListeners("ping", false), nullptr);
        EXPECT_EQ(t.root->notifyServer->queuedCallCount("ui.sender"), 0) << i;
    }
    std::string n0 = str(ls[0]->getShortName()), n2 = str(ls[2]->getShortName());
    // Five rounds with two calls each, one from ls[0] and one from ls[2]. A call from ls[1] would
    // raise the count above ten.
    EXPECT_EQ(gCalls.size(), 10u);
    EXPECT_EQ(gCalls[0], n0 + ":unlisten-other");
    EXPECT_EQ(gCalls[1], n2 + ":ping");
}
