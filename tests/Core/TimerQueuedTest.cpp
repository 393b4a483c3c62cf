/*
 * Tests the queued timer inside a small object tree, with the main loop on a clock moved by hand,
 * so nothing waits in real time. TimerTree builds the tree and connects the timer's tick event to
 * a counting listener. A test sets fps or interval as attributes, moves time with run and compares
 * the number of ticks; the loop, the timer and the listener all work on the calling thread. The
 * main loop is shared between tests, so a tree must take its timers and its clock away when it
 * ends.
 */
#include "ObjectTestSupport.h"

#include "Core/Objects/ObjectEventBridge.h"
#include "Core/Objects/TimerQueued.h"
#include "Platform/MainLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace dax;
using daxtest::takeText;
using daxtest::TreeRoot;
using platform::mainLoop;

namespace {

// Serves the objects below it on this thread; nothing is ever posted.
class CTimerTestBridge : public CObjectEventBridge {
public:
    ErrorChain* postEvent(const CAttrMap&) override { return nullptr; }
};

class CTimerTestBridgeOwner : public CObjectEventBridgeHandler {
public:
    // The bridge is tied to the thread that builds the tree, the same one that pumps the loop, so
    // ticks can reach the listener without postEvent, which would drop them.
    CTimerTestBridgeOwner()
    {
        eventBridge = &bridge;
        bridgeThread = pthread_self();
        usesAncestorBridge = false;
    }
    CTimerTestBridge bridge;
};

// Counts ticks; may stop, retune or fail in its handler.
class CTickListener : public CObject {
public:
    enum Action { kNone, kStop, kRetune, kFail };
    ErrorChain* onTick()
    {
        // Counted before the action, so a tick that stops, retunes or fails still shows up in the
        // totals.
        ++ticks;
        if (action == kStop)
            timer->stopTimer();
        else if (action == kRetune)
            return timer->setAttribute("interval", "0.5", true);
        else if (action == kFail)
            return DAX_NEW_ERROR("@daxstr_Test_onTick_Fails Tick listener fails.");
        return nullptr;
    }
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEvent(info, "on-tick", DAX_EVENT_THUNK(CTickListener, onTick));
    }
    int ticks = 0;
    Action action = kNone;
    CTimerQueued* timer = nullptr;
};

void registerTimerTestClasses()
{
    // The initializer of a static runs once, so building many trees registers the classes a single
    // time. The row with the empty name ends the table.
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:timer-bridge-owner", &createObjectOfClass<CTimerTestBridgeOwner>, &CObject::initClassInfo},
            {"test:tick-listener", &createObjectOfClass<CTickListener>, &CTickListener::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

// root -> ui (bridge owner) -> timer, listener; the main loop on a hand clock.
struct TimerTree : TreeRoot {
    TimerTree()
    {
        registerTimerTestClasses();
        // The thread and the hand clock are set before a timer is installed, because its due time
        // is worked out from the clock.
        mainLoop().setLoopThread();
        mainLoop().setClock(&clock);
        ui = add(root, "test:timer-bridge-owner", "ui");
        timer = dynamic_cast<CTimerQueued*>(add(ui, "core:timer", "timer"));
        listener = static_cast<CTickListener*>(add(ui, "test:tick-listener", "listener"));
        listener->timer = timer;
        listener->listenObject("ui.timer", "tick", "on-tick");
    }
    ~TimerTree()
    {
        // The tree goes first, while the loop still uses the hand clock, so the count shows that
        // the timer took itself out. The loop must let go of the clock here, as the clock is a
        // member and is about to end.
        root->destroy();
        root = nullptr;
        EXPECT_EQ(mainLoop().timerCount(), 0u) << "destroying the tree removes its timers";
        mainLoop().setClock(nullptr);
    }
    // Advances the clock in steps and pumps the loop after each.
    int run(double step, int steps)
    {
        const int before = listener->ticks;
        // The loop is pumped after each step because a late timer gives one tick however late it
        // is: four steps of one period give four ticks, one step of four periods gives one.
        for (int i = 0; i < steps; ++i) {
            clock.advance(step);
            mainLoop().runPending();
        }
        return listener->ticks - before;
    }
    // Seconds until the next expiry.
    double untilNext() const { return mainLoop().nextTimerDue() - clock.now(); }
    std::string set(const char* name, const char* value) { return takeText(timer->setAttribute(name, value, true)); }

    platform::ManualMainLoopClock clock;
    CObject* ui;
    CTimerQueued* timer;
    CTickListener* listener;
};

} // namespace

TEST(TimerQueued, RatesFromFpsAndInterval)
{
    // A rate becomes 1 / fps, held between 0.001 and 1000 seconds: 5000 fps would be 0.0002 and is
    // raised to 0.001, 0.0005 fps would be 2000 and is cut to 1000. Zero, negative or non-numeric
    // rates give the longest period. An interval below 0.001 is raised to it.
    struct Case {
        const char* attr;
        const char* value;
        double period;
    } cases[] = {
        {"fps", "60", 1.0 / 60},     {"fps", "5000", 0.001},  {"fps", "1000", 0.001}, {"fps", "0", 1000.0},
        {"fps", "-5", 1000.0},       {"fps", "0.0005", 1000}, {"fps", "none", 1000.0}, {"interval", "0.3", 0.3},
        {"interval", "0", 0.001},    {"interval", "-2", 0.001}, {"interval", "2.5", 2.5},
    };
    for (const Case& c : cases) {
        TimerTree t;
        ASSERT_EQ(t.set(c.attr, c.value), "") << c.attr << "=" << c.value;
        EXPECT_DOUBLE_EQ(t.timer->interval, c.period) << c.attr << "=" << c.value;
        EXPECT_TRUE(t.timer->installed);
        EXPECT_EQ(mainLoop().timerCount(), 1u);
        // The first expiry comes after one period.
        EXPECT_NEAR(t.untilNext(), c.period, 1e-9) << c.attr << "=" << c.value;
    }
}

TEST(TimerQueued, TicksOncePerPeriodOnTheVirtualClock)
{
    TimerTree t;
    ASSERT_EQ(t.set("fps", "60"), "");
    const double period = 1.0 / 60;
    EXPECT_EQ(t.run(period / 2, 1), 0);
    EXPECT_EQ(t.run(period / 2, 1), 1);
    EXPECT_EQ(t.run(period, 59), 59);
    // Nine quarter steps are 2.25 periods, so two ticks fall due.
    EXPECT_EQ(t.run(period / 4, 9), 2);
    // A loop that was busy for many periods gets one tick, not a burst.
    EXPECT_EQ(t.run(period * 10, 1), 1);
}

TEST(TimerQueued, SamePeriodAgainChangesNothingWithinTheTolerance)
{
    TimerTree t;
    ASSERT_EQ(t.set("fps", "60"), "");
    const uint64_t first = t.timer->timerRef;
    // Half a period passes before the same rate is set again. A timer installed anew would need
    // another full period, so the tick after the second half proves that the old one was left
    // alone.
    t.run(1.0 / 120, 1);
    ASSERT_EQ(t.set("fps", "60"), "");
    EXPECT_EQ(t.timer->timerRef, first) << "installed once";
    // The same period given as an interval is the same timer too.
    ASSERT_EQ(takeText(t.timer->setAttrDouble("interval", 1.0 / 60, true)), "");
    EXPECT_EQ(t.timer->timerRef, first);
    EXPECT_EQ(t.run(1.0 / 120, 1), 1) << "the phase was kept";

    // |b - a| <= (|a| + |b|) * 2.2204461e-16: one step of the last bit is the
    // same period, a relative change of 1e-15 is a new one.
    ASSERT_EQ(takeText(t.timer->setAttrDouble("interval", 0.25, true)), "");
    const uint64_t quarter = t.timer->timerRef;
    EXPECT_NE(quarter, first);
    // The next double after 0.25 is about 5.6e-17 away, within the tolerance of 0.5 * 2.2e-16 =
    // 1.1e-16. The change of 1e-15 below moves the period by more than 2e-16 and is outside it.
    ASSERT_EQ(takeText(t.timer->setAttrDouble("interval", std::nextafter(0.25, 1.0), true)), "");
    EXPECT_EQ(t.timer->timerRef, quarter);
    // The stored period is not touched by a change within the tolerance, so later values are still
    // compared with 0.25 and tiny steps cannot creep away unnoticed.
    EXPECT_EQ(t.timer->interval, 0.25);
    ASSERT_EQ(takeText(t.timer->setAttrDouble("interval", 0.25 * (1 + 1e-15), true)), "");
    EXPECT_NE(t.timer->timerRef, quarter);
    EXPECT_EQ(mainLoop().timerCount(), 1u);
}

TEST(TimerQueued, IntervalAfterFpsReplacesTheTimer)
{
    TimerTree t;
    ASSERT_EQ(t.set("fps", "8"), "");
    EXPECT_EQ(t.run(0.0625, 1), 0);
    // The new period counts from this moment, in the middle of the old one: nothing after 0.125
    // and 0.25 seconds, a tick at 0.375. These values are exact in binary, so adding steps loses
    // no tick to rounding.
    ASSERT_EQ(t.set("interval", "0.375"), "");
    EXPECT_EQ(mainLoop().timerCount(), 1u);
    EXPECT_EQ(t.run(0.125, 2), 0) << "the old 0.125 s timer is gone";
    EXPECT_EQ(t.run(0.125, 1), 1);
    EXPECT_EQ(t.run(0.375, 3), 3);
}

TEST(TimerQueued, HighPrecisionHasNoEffect)
{
    TimerTree t;
    ASSERT_EQ(t.set("is-high-precision", "1"), "");
    // The flag alone gives no period, so no timer is installed; changing it later must not replace
    // the running one either.
    EXPECT_FALSE(t.timer->installed);
    ASSERT_EQ(t.set("fps", "4"), "");
    const uint64_t ref = t.timer->timerRef;
    ASSERT_EQ(t.set("is-high-precision", "0"), "");
    EXPECT_EQ(t.timer->timerRef, ref);
    EXPECT_EQ(t.run(0.25, 4), 4);
}

TEST(TimerQueued, TimerWithoutRateNeverTicks)
{
    TimerTree t;
    EXPECT_EQ(t.timer->interval, 0.0);
    EXPECT_FALSE(t.timer->installed);
    // 2500 seconds pass, more than the longest period of 1000, so even a timer at the slowest rate
    // would have ticked.
    EXPECT_EQ(t.run(500.0, 5), 0);
    EXPECT_EQ(mainLoop().timerCount(), 0u);
}

TEST(TimerQueued, TimerStoppedInsideItsOwnTickDoesNotFireAgain)
{
    TimerTree t;
    t.listener->action = CTickListener::kStop;
    ASSERT_EQ(t.set("fps", "100"), "");
    // The handler removes the timer while the loop is still serving its expiry, so nothing may arm
    // it again once the callback returns.
    EXPECT_EQ(t.run(0.01, 1), 1);
    EXPECT_FALSE(t.timer->installed);
    EXPECT_EQ(mainLoop().timerCount(), 0u);
    EXPECT_EQ(t.run(0.01, 20), 0);
}

TEST(TimerQueued, TickMayRetuneItsOwnTimer)
{
    TimerTree t;
    t.listener->action = CTickListener::kRetune;
    ASSERT_EQ(t.set("interval", "0.125"), "");
    EXPECT_EQ(t.run(0.125, 1), 1);
    EXPECT_EQ(t.timer->interval, 0.5);
    EXPECT_EQ(mainLoop().timerCount(), 1u);
    // The new period starts at the tick that set it: three steps make 0.375 seconds, the fourth
    // reaches 0.5. The handler then sets 0.5 again, which changes nothing.
    EXPECT_EQ(t.run(0.125, 3), 0);
    EXPECT_EQ(t.run(0.125, 1), 1);
}

TEST(TimerQueued, ListenerErrorsAreLoggedAndTheTimerKeepsRunning)
{
    TimerTree t;
    daxtest::LogCapture log;
    t.listener->action = CTickListener::kFail;
    ASSERT_EQ(t.set("interval", "1"), "");
    EXPECT_EQ(t.run(1.0, 3), 3);
    ASSERT_FALSE(log.lines.empty());
    int failures = 0;
    // Other lines may be logged as well, so only those with the message count, one for each of the
    // three ticks.
    for (const std::string& line : log.lines)
        failures += line.find("Tick listener fails.") != std::string::npos;
    EXPECT_EQ(failures, 3);
    EXPECT_TRUE(t.timer->installed);
}

TEST(TimerQueued, FailedInstallationReportsTheStatusAndLeavesTheTimerOff)
{
    TimerTree t;
    ASSERT_EQ(t.set("fps", "4"), "");
    // The handlers always give a period the loop accepts; a period it
    // refuses (infinite) shows the failure path.
    t.timer->interval = INFINITY;
    // The period was written straight into the field, past the attribute handlers, so initTimer is
    // called by hand. It drops the running 4 fps timer before the loop refuses the new one, which
    // leaves none, and the second that passes below brings no tick.
    std::string err = takeText(t.timer->initTimer());
    EXPECT_NE(err.find("Timer creation error -50."), std::string::npos) << err;
    EXPECT_NE(err.find("// ui.timer"), std::string::npos) << err;
    EXPECT_FALSE(t.timer->installed);
    EXPECT_EQ(mainLoop().timerCount(), 0u) << "the old timer was removed first";
    EXPECT_EQ(t.run(0.25, 4), 0);
}

TEST(TimerQueued, InfiniteIntervalCountsAsTheSamePeriodAndChangesNothing)
{
    // |inf - a| <= (|a| + inf) * eps holds for every a, so the handlers keep
    // the timer as it is.
    TimerTree t;
    ASSERT_EQ(takeText(t.timer->setAttrDouble("interval", INFINITY, true)), "");
    // The stored period is still 0, and infinity counts as equal to it, so a timer without a rate
    // stays without one.
    EXPECT_FALSE(t.timer->installed);
    ASSERT_EQ(t.set("fps", "2"), "");
    ASSERT_EQ(takeText(t.timer->setAttrDouble("interval", INFINITY, true)), "");
    EXPECT_EQ(t.timer->interval, 0.5);
    EXPECT_EQ(t.run(0.5, 2), 2);
}

TEST(TimerQueued, DestroyingTheTimerRemovesItFromTheLoop)
{
    TimerTree t;
    ASSERT_EQ(t.set("fps", "50"), "");
    EXPECT_EQ(mainLoop().timerCount(), 1u);
    t.timer->destroy();
    // The pointer would otherwise refer to a destroyed object.
    t.listener->timer = nullptr;
    // The removal has to come with destroy itself: an entry left in the loop would call into a
    // dead object at the next pump.
    EXPECT_EQ(mainLoop().timerCount(), 0u);
    EXPECT_EQ(t.run(0.02, 5), 0);
}
