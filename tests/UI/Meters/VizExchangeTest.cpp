// The visualisation exchange: records held back until the audio side's
// clock reaches them (and the limits on what waits), the listener filters,
// inactive timeouts, the adapted request rate, "clear-client" and the call
// that closes each message.
#include "MetersTestSupport.h"

#include <limits>

using namespace dax;
using namespace meterstest;

namespace {

// Each test gets a fresh fixture. Members are destroyed in reverse order, so a and b go before f
// does; that is why TearDown must take them off the exchange first.
struct VizExchangeTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(f.error, "");
        x = f.exchange();
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT has ended SetUp early, and x is then still null.
        // The loops also cover pairs a test never registered, so unregistering an unknown pair has
        // to be harmless.
        if (x)
            for (RecordingVizListener* l : {&a, &b})
                for (const char* s : {"src.a", "src.b"})
                    x->unregisterListener(l, CString(s));
    }
    MetersFixture f;
    CVizExchange* x = nullptr;
    RecordingVizListener a, b;
};

TEST_F(VizExchangeTest, ARecordAheadOfTheAudioClockWaitsForIt)
{
    x->registerListener(&a, CString("src.a"), -1, -1, -1);
    // The message's clock stands at 1.0: 0.5 is due and goes out although it is listed second,
    // while 1.5 is held.
    EXPECT_EQ(deliver(x, VizMessage(1.0).source("src.a", {{1.5}, {0.5}})), "");
    EXPECT_EQ(a.times(), (std::vector<double>{0.5}));
    EXPECT_EQ(x->pendingCount(), 1);
    // 1.45 is still ahead of 1.4, so it joins 1.5 and two records wait.
    EXPECT_EQ(deliver(x, VizMessage(1.4).source("src.a", {{1.45}})), "");
    EXPECT_EQ(a.times(), (std::vector<double>{0.5}));
    // The first message at or past 1.5 brings it, earlier stamps first and
    // before the message's own records.
    EXPECT_EQ(deliver(x, VizMessage(1.5).source("src.a", {{1.2}})), "");
    // 1.45 arrived after 1.5 yet leads it, because waiting records are ordered by stamp. 1.2 comes
    // last although it is the oldest: the message's own records are not merged into that order.
    EXPECT_EQ(a.times(), (std::vector<double>{0.5, 1.45, 1.5, 1.2}));
    EXPECT_EQ(x->pendingCount(), 0);
}

TEST_F(VizExchangeTest, WhatCannotWaitGoesAtOnce)
{
    x->registerListener(&a, CString("src.a"), -1, -1, -1);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A stamp that is not finite cannot be ordered.
    EXPECT_EQ(deliver(x, VizMessage(1.0).source("src.a", {{inf}, {nan}, {5.0}})), "");
    // The infinite and the nan record went out, and 5.0 waits. Only the count is compared, as nan
    // equals nothing, not even itself.
    EXPECT_EQ(a.seen.size(), 2u);
    EXPECT_EQ(x->pendingCount(), 1);
    // The audio clock went back (processing restarted): what waited goes
    // first, then the new message's own.
    EXPECT_EQ(deliver(x, VizMessage(0.1).source("src.a", {{0.05}})), "");
    // The clock fell from 1.0 to 0.1, which releases 5.0 although it lies far ahead of both. The
    // ASSERT keeps the two index reads below within bounds.
    ASSERT_EQ(a.seen.size(), 4u);
    EXPECT_EQ(a.seen[2].time, 5.0);
    EXPECT_EQ(a.seen[3].time, 0.05);
    // At most 4096 wait; the rest go at once.
    VizMessage many(0.2);
    // The clock moves forward to 0.2, so nothing is flushed, and the queue is empty at this point.
    // All 4099 records lie ahead at 9.0: 4096 fit and three overflow.
    std::vector<Meter> ahead(CVizExchange::kMaxPendingRecords + 3, Meter{9.0});
    EXPECT_EQ(deliver(x, many.source("src.a", ahead)), "");
    EXPECT_EQ(x->pendingCount(), CVizExchange::kMaxPendingRecords);
    EXPECT_EQ(a.seen.size(), 4u + 3u);
}

TEST_F(VizExchangeTest, ListenersGetTheRecordsTheirFiltersPass)
{
    // The three numbers filter by export slot, group and channel, in that order, and -1 sets no
    // filter.
    x->registerListener(&a, CString("src.a"), -1, -1, 5);
    x->registerListener(&b, CString("src.b"), 1, 2, -1);
    // Registering again keeps the first filters.
    x->registerListener(&a, CString("src.a"), -1, -1, 7);
    // For a, channel 5 and the channel -1 record pass, while 4 and 7 do not; had the second
    // registration counted, 7 would have passed. The channel 5 record in export slot 1 also stays
    // out, as a registered without a slot. For b, group 2 alone is not enough when the slot is -1
    // or 0. Nobody listens to src.c, and its record is skipped without an error.
    EXPECT_EQ(deliver(x, VizMessage(10.0)
                             .source("src.a", {{1, 5}, {1, -1}, {1, 4}, {1, 7}, {1, 5, 0, 0, 0, 0, 1}})
                             .source("src.b", {{2, 0, 0, 0, 0, 0, 1}, {2, 3, 0, 0, 0, 7, 1}, {2, 0, 0, 0, 0, 2, -1},
                                               {2, 0, 0, 0, 0, 2, 0}})
                             .source("src.c", {{3, 5}})),
              "");
    ASSERT_EQ(a.seen.size(), 2u);
    EXPECT_EQ(a.seen[0].channel, 5);
    EXPECT_EQ(a.seen[1].channel, -1);
    // Records of export slot 1 pass whatever their group.
    ASSERT_EQ(b.seen.size(), 2u);
    EXPECT_EQ(b.seen[0].group, 0);
    EXPECT_EQ(b.seen[1].group, 7);
    EXPECT_EQ(b.seen[1].exportSlot, 1);
}

TEST_F(VizExchangeTest, AListenerWithoutDataForTheTimeoutIsToldOnce)
{
    // "fps" 30 and "inactive-timeout" 1.0 from the fixture.
    EXPECT_EQ(x->inactiveTickLimit, 30);
    x->registerListener(&a, CString("src.a"), -1, -1, -1);
    // 40 ticks are more than the limit of 30, but counting needs a first record.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(daxtest::messageOf(x->adaptFrameRate()), "");
    EXPECT_EQ(a.lost, 0) << "nothing is reported before the first record";
    EXPECT_EQ(deliver(x, VizMessage(1.0).source("src.a", {{0.5}})), "");
    // Exactly 30 ticks are still within the limit; the 31st, below, reports the loss.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(daxtest::messageOf(x->adaptFrameRate()), "");
    EXPECT_EQ(a.lost, 0);
    EXPECT_EQ(daxtest::messageOf(x->adaptFrameRate()), "");
    EXPECT_EQ(a.lost, 1);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(daxtest::messageOf(x->adaptFrameRate()), "");
    EXPECT_EQ(a.lost, 1);
    // Stopped, the timeout pauses.
    EXPECT_EQ(deliver(x, VizMessage(2.0).source("src.a", {{1.5}})), "");
    // The 60 ticks that follow are twice the limit, so a count that went on while stopped would
    // raise lost to 2.
    x->stopViz();
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(daxtest::messageOf(x->adaptFrameRate()), "");
    EXPECT_EQ(a.lost, 1);
    x->startViz();
}

TEST(VizExchangeLimits, TimeoutsAndRatesOutsideTheirRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Timeouts of 0, 0.005, nan and infinity all give 15 ticks at 30 fps, which is half a second.
    // The limit never falls below 1 in these cases, even where the rate is nan or negative. 1e300
    // is finite and therefore used as it is; its product with 144 would overflow int32_t and is
    // held at the maximum.
    struct Case {
        double timeout, fps;
        int32_t limit;
    } cases[] = {
        {1.0, 30.0, 30}, {0.0, 30.0, 15}, {0.005, 30.0, 15}, {nan, 30.0, 15}, {1.0, 0.5, 1},  {1.0, nan, 1},
        {1.0, -inf, 1},  {1e300, 144.0, std::numeric_limits<int32_t>::max()}, {inf, 30.0, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVizExchange::inactiveLimitOf(c.timeout, c.fps), c.limit) << c.timeout << " " << c.fps;
    // An infinite rate falls back to the lowest rate, 1, and not to an upper bound.
    EXPECT_EQ(CVizExchange::timerRateOf(0.5), 1.0);
    EXPECT_EQ(CVizExchange::timerRateOf(inf), 1.0);
    EXPECT_EQ(CVizExchange::timerRateOf(60.0), 60.0);
}

TEST_F(VizExchangeTest, TheRequestedRateFollowsTheTicks)
{
    struct Case {
        double interval;
        double start;
        // Ticks 0.1 s apart mean a rate near 10. At 0.001 s the tick rate is 1000, so the ceiling
        // of 144 holds it; at 5 s it is 0.2, so the floor of 1 does.
        double lo, hi; // where the rate ends after 200 ticks
    } cases[] = {
        {1.0 / 60.0, 60.0, 59.5, 60.5},
        {0.1, 60.0, 9.0, 11.0},
        {0.001, 60.0, 143.0, 144.0},
        {5.0, 60.0, 1.0, 1.5},
    };
    for (const Case& c : cases) {
        // The smoothed interval and the last tick time carry over between ticks. All are reset
        // together, or the first ticks of a case would still be measured against the case before.
        x->requestedFps = c.start;
        x->frameInterval = x->frameIntervalSmooth = 1.0 / c.start;
        x->lastTickTime = platform::mainLoop().secondsSinceStart();
        double previous = c.start;
        for (int i = 0; i < 200; ++i) {
            // The clock is moved by hand before each tick, so the measured interval does not
            // depend on how fast the machine runs.
            ifacetest::loopClock().advance(c.interval);
            EXPECT_EQ(daxtest::messageOf(x->adaptFrameRate()), "");
            EXPECT_GE(x->requestedFps, 1.0);
            EXPECT_LE(x->requestedFps, 144.0);
            // It moves towards the tick rate, never past it and back.
            if (c.interval > 1.0 / c.start) {
                // Checked only where ticks come slower than the starting rate, since there the
                // rate may only fall. The 1e-9 allows for rounding.
                EXPECT_LE(x->requestedFps, previous + 1e-9);
            }
            previous = x->requestedFps;
        }
        EXPECT_GE(x->requestedFps, c.lo) << c.interval;
        EXPECT_LE(x->requestedFps, c.hi) << c.interval;
    }
}

TEST_F(VizExchangeTest, ClearClientReachesEveryListenerAndDropsWhatWaits)
{
    x->registerListener(&a, CString("src.a"), -1, -1, -1);
    x->registerListener(&b, CString("src.b"), -1, -1, -1);
    EXPECT_EQ(deliver(x, VizMessage(1.0).source("src.a", {{0.5}, {3.0}})), "");
    EXPECT_EQ(x->pendingCount(), 1);
    x->clearViz();
    EXPECT_EQ(a.lost, 1);
    EXPECT_EQ(b.lost, 1) << "a listener that never had data is told too";
    EXPECT_EQ(x->pendingCount(), 0);
    // An empty message moves the clock to 5.0, past the 3.0 record. It would come out here if
    // clearing had merely hidden it.
    EXPECT_EQ(deliver(x, VizMessage(5.0).source("src.a", {})), "");
    EXPECT_EQ(a.seen.size(), 1u);
}

TEST_F(VizExchangeTest, AListenerMayLeaveWhileRecordsAreHandedOut)
{
    // Unregisters itself and the other listener from inside the callback, while the exchange is
    // still handing out records, so the exchange must cope with its listener list changing under
    // it.
    struct Leaving : RecordingVizListener {
        void onVizData(const CString& s, CAudioVizData* r) override
        {
            RecordingVizListener::onVizData(s, r);
            x->unregisterListener(this, s);
            x->unregisterListener(other, s);
        }
        CVizExchange* x = nullptr;
        RecordingVizListener* other = nullptr;
    } leaving;
    leaving.x = x;
    leaving.other = &a;
    x->registerListener(&leaving, CString("src.a"), -1, -1, -1);
    x->registerListener(&a, CString("src.a"), -1, -1, -1);
    EXPECT_EQ(deliver(x, VizMessage(1.0).source("src.a", {{0.5}, {0.6}})), "");
    // Whichever comes first, nobody gets the second record.
    EXPECT_EQ(leaving.times(), (std::vector<double>{0.5}));
    // If a is served before the leaving listener it gets 0.5, otherwise nothing. The order is left
    // open, but 0.6 must reach neither.
    EXPECT_LE(a.seen.size(), 1u);
    for (double t : a.times())
        EXPECT_EQ(t, 0.5);
    // This listener is a local that dies before TearDown, which knows only a and b.
    x->unregisterListener(&leaving, CString("src.a"));
}

TEST_F(VizExchangeTest, ListenersThatGotRecordsAreToldOnceWhenTheMessageEnds)
{
    RecordingVizListener idle;
    x->registerListener(&a, CString("src.a"), -1, -1, -1);
    x->registerListener(&a, CString("src.b"), -1, -1, -1);
    x->registerListener(&b, CString("src.b"), -1, -1, -1);
    // The filter asks for group 7, which none of the records below has.
    x->registerListener(&idle, CString("src.a"), -1, 7, -1);
    // a gets 0.5, 0.6 and 0.7, b gets 0.7, and 2.0 waits for the clock.
    EXPECT_EQ(deliver(x, VizMessage(1.0).source("src.a", {{0.5}, {0.6}}).source("src.b", {{0.7}, {2.0}})), "");
    EXPECT_EQ(a.ends, 1) << "once, though it listens to two sources";
    EXPECT_EQ(b.ends, 1);
    EXPECT_EQ(idle.ends, 0) << "its filter passed no record";
    EXPECT_EQ(a.inMessage, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(a.isInVizMessage);
    EXPECT_FALSE(b.isInVizMessage);

    // A waiting record belongs to the message that lets it go.
    EXPECT_EQ(deliver(x, VizMessage(1.5)), "");
    // At 1.5 the record stamped 2.0 still waits, so b got nothing and hears no end.
    EXPECT_EQ(b.ends, 1);
    EXPECT_EQ(deliver(x, VizMessage(2.5)), "");
    EXPECT_EQ(b.times(), (std::vector<double>{0.7, 2.0}));
    EXPECT_EQ(b.inMessage.back(), true);
    EXPECT_EQ(b.ends, 2);

    // A message cut short still closes what it handed out.
    const std::vector<uint8_t> body = VizMessage(3.0).source("src.a", {{2.8}, {2.9}}).finish();
    CMemoryReader reader(body.data(), int32_t(body.size()) - 10);
    // a listens to src.b as well and got the 2.0 record, so its count has already moved on from 1.
    const int endsBefore = a.ends;
    EXPECT_NE(daxtest::messageOf(x->processVizData(reader)), "");
    EXPECT_EQ(a.ends, endsBefore + 1);
    EXPECT_FALSE(a.isInVizMessage);
    x->unregisterListener(&idle, CString("src.a"));
}

TEST_F(VizExchangeTest, AListenerThatLeavesDuringAMessageIsNotToldItsEnd)
{
    struct Leaving : RecordingVizListener {
        void onVizData(const CString& s, CAudioVizData* r) override
        {
            RecordingVizListener::onVizData(s, r);
            x->unregisterListener(this, s);
        }
        CVizExchange* x = nullptr;
    } leaving;
    leaving.x = x;
    x->registerListener(&leaving, CString("src.a"), -1, -1, -1);
    x->registerListener(&a, CString("src.a"), -1, -1, -1);
    EXPECT_EQ(deliver(x, VizMessage(1.0).source("src.a", {{0.5}, {0.6}})), "");
    EXPECT_EQ(leaving.seen.size(), 1u);
    EXPECT_EQ(leaving.ends, 0);
    // No end call came, so the flag has to drop when the listener leaves, or it would stay set for
    // good.
    EXPECT_FALSE(leaving.isInVizMessage);
    EXPECT_EQ(a.ends, 1);
    EXPECT_EQ(a.seen.size(), 2u);
}

TEST_F(VizExchangeTest, ATruncatedMessageKeepsWhatWasRead)
{
    x->registerListener(&a, CString("src.a"), -1, -1, -1);
    const std::vector<uint8_t> body = VizMessage(1.0).source("src.a", {{0.5}, {0.7}}).finish();
    // The last record and the end mark cut off.
    CMemoryReader reader(body.data(), int32_t(body.size()) - 10);
    EXPECT_NE(daxtest::messageOf(x->processVizData(reader)), "");
    // 0.5 was handed out before the reading failed, and the error does not take it back.
    EXPECT_EQ(a.times(), (std::vector<double>{0.5}));
}

} // namespace
