/*
 * Checks the MainLoop timers against a clock that moves only when a test advances it, so due times
 * can be predicted. A test installs a timer, advances the clock and runs a pass; recordTick then
 * logs the clock time in the timer's Ticks and may remove a timer from inside the call. Later
 * tests cover refused parameters, a change of clock, installs from other threads and nextWakeDue,
 * which tells a back end when to run its next pass.
 */
#include "Platform/MainLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using dax::platform::kMainLoopTimerParamErr;
using dax::platform::MainLoop;
using dax::platform::MainLoopBackend;
using dax::platform::ManualMainLoopClock;

namespace {

// Members are destroyed in reverse order, so the clock goes before the loop. The destructor
// detaches it first, or the loop would be left pointing at a dead clock.
struct Loop {
    Loop() { loop.setClock(&clock); }
    ~Loop() { loop.setClock(nullptr); }
    MainLoop loop;
    ManualMainLoopClock clock;
};

struct Ticks {
    std::vector<double> at;  // clock time of each expiry
    MainLoop* loop = nullptr;
    // Id of the timer to remove on every tick, which may be the ticking timer itself; 0 removes
    // none.
    uint64_t removeOnTick = 0;
    int fires = 0;
};

void recordTick(void* context)
{
    auto* t = static_cast<Ticks*>(context);
    t->at.push_back(t->loop->now());
    ++t->fires;
    if (t->removeOnTick)
        t->loop->removeTimer(t->removeOnTick);
}

struct CountingBackend : MainLoopBackend {
    int wakes = 0;
    void wake() override { ++wakes; }
};

} // namespace

TEST(MainLoopTimer, FirstExpiryAfterTheDelayThenOneEveryPeriod)
{
    Loop l;
    Ticks t;
    t.loop = &l.loop;
    uint64_t id = 0;
    // The delays, periods and steps here are sums of powers of two, exact in a double, so the
    // times can be compared with ==.
    ASSERT_EQ(l.loop.installTimer(0.5, 0.25, recordTick, &t, id), 0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(l.loop.nextTimerDue(), 0.5);
    EXPECT_EQ(l.loop.runPending(), 0);
    l.clock.advance(0.25);
    EXPECT_EQ(l.loop.runPending(), 0);
    l.clock.advance(0.25);
    EXPECT_EQ(l.loop.runPending(), 1);
    EXPECT_EQ(l.loop.runPending(), 0) << "one expiry per due time";
    // The steps reach 0.625, 0.75, 0.875 and 1.0; only the second and fourth meet a due time.
    for (int i = 0; i < 4; ++i) {
        l.clock.advance(0.125);
        l.loop.runPending();
    }
    EXPECT_EQ(t.at, (std::vector<double>{0.5, 0.75, 1.0}));
}

TEST(MainLoopTimer, MissedExpiriesAreMergedIntoOne)
{
    Loop l;
    Ticks t;
    t.loop = &l.loop;
    uint64_t id = 0;
    ASSERT_EQ(l.loop.installTimer(1.0, 1.0, recordTick, &t, id), 0);
    l.clock.advance(3.5);
    EXPECT_EQ(l.loop.runPending(), 1);
    // The expiries at 1, 2 and 3 became one call at 3.5. The next one keeps to the original grid
    // at 4.0 and is not counted from the late call, which would give 4.5.
    EXPECT_EQ(l.loop.nextTimerDue(), 4.0);
    l.clock.advance(0.5);
    EXPECT_EQ(l.loop.runPending(), 1);
    EXPECT_EQ(t.fires, 2);
}

TEST(MainLoopTimer, RemovedTimerNeverFiresAgainEvenFromItsOwnCall)
{
    Loop l;
    Ticks self, other;
    self.loop = other.loop = &l.loop;
    uint64_t selfId = 0, otherId = 0;
    ASSERT_EQ(l.loop.installTimer(1.0, 1.0, recordTick, &self, selfId), 0);
    ASSERT_EQ(l.loop.installTimer(1.5, 1.0, recordTick, &other, otherId), 0);
    self.removeOnTick = selfId;
    l.clock.advance(1.0);
    l.loop.runPending();
    EXPECT_EQ(self.fires, 1);
    EXPECT_EQ(l.loop.timerCount(), 1u);
    // Both due in one pass: the earlier one removes the later one first.
    Ticks killer;
    killer.loop = &l.loop;
    killer.removeOnTick = otherId;
    uint64_t killerId = 0;
    // The clock stands at 1.0, so this timer is due at 1.25, ahead of the other one at 1.5. The
    // jump to 6.0 makes both due, and the pass must notice the removal before it reaches the
    // second.
    ASSERT_EQ(l.loop.installTimer(0.25, 10.0, recordTick, &killer, killerId), 0);
    l.clock.advance(5.0);
    l.loop.runPending();
    EXPECT_EQ(killer.fires, 1);
    EXPECT_EQ(other.fires, 0);
    l.clock.advance(10.0);
    l.loop.runPending();
    EXPECT_EQ(self.fires, 1);
    EXPECT_EQ(other.fires, 0);
    l.loop.removeTimer(killerId);
    l.loop.removeTimer(killerId);  // unknown ids are ignored
    l.loop.removeTimer(0);
    EXPECT_EQ(l.loop.timerCount(), 0u);
    EXPECT_TRUE(std::isinf(l.loop.nextTimerDue()));
}

TEST(MainLoopTimer, BadParametersAreRefusedWithTheParameterStatus)
{
    Loop l;
    Ticks t;
    // Starts at 99 so that the check for 0 shows a refused install overwrites the id.
    uint64_t id = 99;
    const double nan = std::nan("");
    struct Case {
        double delay, period;
        bool withFn;
    } cases[] = {{1, 0, true}, {1, -1, true}, {1, nan, true}, {1, INFINITY, true},
                 {-1, 1, true}, {nan, 1, true}, {1, 1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(l.loop.installTimer(c.delay, c.period, c.withFn ? recordTick : nullptr, &t, id),
                  kMainLoopTimerParamErr)
            << c.delay << " " << c.period;
        EXPECT_EQ(id, 0u);
    }
    EXPECT_EQ(l.loop.timerCount(), 0u);
}

TEST(MainLoopTimer, CallsRunBeforeTimersAndABackendIsWokenByAnInstall)
{
    Loop l;
    CountingBackend backend;
    l.loop.setBackend(&backend);
    std::vector<int> order;
    struct Ctx {
        std::vector<int>* order;
    } ctx{&order};
    uint64_t id = 0;
    // A delay of 0 is due at once, so the timer is ready before the call below is even posted; the
    // order 1, 2 therefore comes from the pass and not from the time of arrival.
    ASSERT_EQ(l.loop.installTimer(0, 1, [](void* c) { static_cast<Ctx*>(c)->order->push_back(2); }, &ctx, id), 0);
    EXPECT_EQ(backend.wakes, 1);
    l.loop.post([](void* c, uint64_t) { static_cast<Ctx*>(c)->order->push_back(1); }, &ctx, 0);
    EXPECT_EQ(l.loop.runPending(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    l.loop.setBackend(nullptr);
    l.loop.removeTimer(id);
}

TEST(MainLoopTimer, ChangingTheClockKeepsTheRemainingTime)
{
    MainLoop loop;
    ManualMainLoopClock a, b;
    a.advance(100.0);
    b.advance(7.0);
    loop.setClock(&a);
    Ticks t;
    t.loop = &loop;
    uint64_t id = 0;
    ASSERT_EQ(loop.installTimer(2.0, 2.0, recordTick, &t, id), 0);
    a.advance(0.5);
    loop.setClock(&b);
    // The timer was due at 102.0 on the first clock, which stood at 100.5, so 1.5 seconds were
    // left; the second clock reads 7.0, giving 8.5.
    EXPECT_EQ(loop.nextTimerDue(), 8.5);
    loop.setClock(nullptr);
}

TEST(MainLoopTimer, TimersInstalledAndRemovedFromOtherThreadsWhileTheLoopRuns)
{
    Loop l;
    Ticks t;
    t.loop = &l.loop;
    std::vector<std::thread> threads;
    for (int k = 0; k < 3; ++k)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                uint64_t id = 0;
                // With no delay the timer can fire in a pass between its install and its removal,
                // so its callback touches no shared data.
                l.loop.installTimer(0.0, 0.001, [](void*) {}, nullptr, id);
                l.loop.removeTimer(id);
            }
        });
    uint64_t mine = 0;
    ASSERT_EQ(l.loop.installTimer(0.001, 0.001, recordTick, &t, mine), 0);
    for (int i = 0; i < 200; ++i) {
        l.clock.advance(0.001);
        l.loop.runPending();
    }
    for (auto& th : threads)
        th.join();
    // The bound leaves slack below the 200 passes: 0.001 has no exact binary form, so a summed
    // clock can fall just short of a due time and miss that pass.
    EXPECT_GE(t.fires, 150);
    EXPECT_EQ(l.loop.timerCount(), 1u);
}

// A back end in a host wakes at nextWakeDue and runs one pass. The editor's
// timers at 40, 60 and 15 ticks a second: on the beat of the 40 (the
// frames) the host is woken 40 times a second, the 60 tick once per wake
// and the 15 keep their rate; without a beat each timer wakes the host on
// its own, 115 times a second.
TEST(MainLoopTimer, OnABeatTheHostIsWokenOnlyByTheBeatsTimer)
{
    const double frame = 0.025;
    for (const double beat : {frame, 0.0}) {
        SCOPED_TRACE(beat > 0.0 ? "on the frames' beat" : "no beat");
        Loop l;
        Ticks frames, fast, slow;
        for (Ticks* t : {&frames, &fast, &slow})
            t->loop = &l.loop;
        uint64_t a = 0, b = 0, c = 0;
        ASSERT_EQ(l.loop.installTimer(frame, frame, recordTick, &frames, a), 0);
        // The small offsets put the three timers out of phase, so they do not simply fall due
        // together.
        l.clock.advance(0.004);
        ASSERT_EQ(l.loop.installTimer(1.0 / 60.0, 1.0 / 60.0, recordTick, &fast, b), 0);
        l.clock.advance(0.003);
        ASSERT_EQ(l.loop.installTimer(1.0 / 15.0, 1.0 / 15.0, recordTick, &slow, c), 0);
        // The clock reads 0.007 here, so the run ends at 1.007 and takes in the 40 frame expiries
        // from 0.025 to 1.0.
        const double end = l.clock.now() + 1.0;
        int wakes = 0;
        for (;;) {
            const double due = l.loop.nextWakeDue(beat);
            if (due > end)
                break;
            // Jumps straight to the time nextWakeDue gave, as a host sleeping until then would.
            l.clock.advance(due - l.clock.now());
            EXPECT_GT(l.loop.runPending(), 0) << "a wake that fires nothing at " << due;
            ++wakes;
        }
        if (beat > 0.0) {
            EXPECT_EQ(wakes, 40);
            EXPECT_EQ(frames.fires, 40);
            // The fast timer's period of about 0.0167 is shorter than a frame, so at least one
            // expiry is due at each frame and any surplus is merged: 40 calls, not 60.
            EXPECT_EQ(fast.fires, 40);
            EXPECT_NEAR(slow.fires, 15, 1);
            // Every tick is on a frame.
            for (double t : slow.at)
                EXPECT_NE(std::find(frames.at.begin(), frames.at.end(), t), frames.at.end()) << t;
        } else {
            EXPECT_NEAR(wakes, 115, 2);
            EXPECT_NEAR(fast.fires, 60, 1);
        }
    }
}

// A beat no timer keeps (the editor closed, another frame rate chosen)
// wakes for the earliest expiry, as without one.
TEST(MainLoopTimer, ABeatWithoutItsTimerWakesForTheEarliestExpiry)
{
    Loop l;
    Ticks t;
    t.loop = &l.loop;
    uint64_t a = 0, b = 0;
    ASSERT_EQ(l.loop.installTimer(0.03, 0.05, recordTick, &t, a), 0);
    ASSERT_EQ(l.loop.installTimer(0.01, 0.02, recordTick, &t, b), 0);
    // No timer has a period of 0.025, so the earliest expiry wins. A beat of 0.05 matches the
    // first timer and gives its 0.03, although the other is due at 0.01.
    EXPECT_DOUBLE_EQ(l.loop.nextWakeDue(0.025), 0.01);
    EXPECT_DOUBLE_EQ(l.loop.nextWakeDue(0.0), 0.01);
    EXPECT_DOUBLE_EQ(l.loop.nextWakeDue(0.05), 0.03);
    l.loop.removeTimer(a);
    EXPECT_DOUBLE_EQ(l.loop.nextWakeDue(0.05), 0.01);
}
