// The small bindings: the ui-param converter, the min/max pair and the
// sample-rate monitor.
#include "UIParamsTestSupport.h"

#include "UI/Params/MinMax.h"
#include "UI/Params/SampleRateMonitor.h"
#include "UI/Params/UIParamConverter.h"

using namespace dax;
using uiptest::Fixture;

namespace {

// The sink is a plain object whose "element" attribute serves as the converters' target. Its 99
// marks a value that no converter has written.
struct BindingsTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(f.error, "");
        sink = f.make(f.ui(), "core:object", "sink", {{"element", "99"}});
    }
    // The pump lets the bridge's change reach the parameters bound to it, so callers can check
    // results as soon as this returns.
    void setFlag(double v)
    {
        f.bridge("flag")->setValues(0, 0, &v);
        f.pump();
    }
    Fixture f;
    CObject* sink = nullptr;
};

TEST_F(BindingsTest, TheConverterCopiesTheValuePlusItsIncrementIntoTheTarget)
{
    struct Case {
        const char* isInteger;
        const char* ignoreNegative;
        const char* incr;
        double value;
        double expected; // the sink's "element" afterwards
    };
    // With is-integer the value is rounded first, halves away from zero, and the increment added
    // afterwards: 0.5 becomes 1 and gives 0, -1.5 becomes -2 and gives -3. Ignoring negatives
    // looks at the result and not the input: 0 - 1 = -1 is not written, so 99 stays.
    const Case cases[] = {
        {"true", "false", "-1", 3.0, 2},   {"true", "false", "-1", 0.5, 0},
        {"true", "true", "-1", 0.0, 99},   {"true", "false", "-1", 0.0, -1},
        {"true", "false", "-1", -1.5, -3}, {"false", "false", "0.5", 3.0, 3.5},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Back to 99, so that a skipped write cannot be mistaken for the previous case's result.
        ASSERT_EQ(daxtest::takeText(sink->setAttribute("element", "99", true)), "");
        setFlag(c.value);
        const std::string name = "conv" + std::to_string(n++);
        CObject* conv = f.make(f.ui(), "ui:ui-param-converter", name.c_str(),
                               {{"target", "ui.sink"}, {"attr", "element"}, {"incr", c.incr},
                                {"is-integer", c.isInteger}, {"is-ignore-negative", c.ignoreNegative}});
        ASSERT_NE(conv, nullptr);
        // The flag was set before the converter existed, so binding the parameter must itself
        // trigger the first conversion.
        f.uiParam(conv, "ui-param", {{"bridge", "ui.flag-bridge"}});
        EXPECT_EQ(f.lastError, "");
        EXPECT_EQ(sink->getAttrDouble("element"), c.expected) << c.value << " incr " << c.incr;
        // A converter left alive would go on writing to the same sink at the next flag change,
        // with its old increment.
        conv->destroy();
    }
}

TEST_F(BindingsTest, AConverterFollowsChangesAndReadsAnInactiveUIParamAsZero)
{
    CObject* conv = f.make(f.ui(), "ui:ui-param-converter", "conv",
                           {{"target", "ui.sink"}, {"attr", "element"}, {"incr", "-1"}, {"is-integer", "true"}});
    f.uiParam(conv, "ui-param", {{"bridge", "ui.flag-bridge"}});
    setFlag(4.0);
    EXPECT_EQ(sink->getAttrInt("element"), 3);
    CObject* idle = f.make(f.ui(), "ui:ui-param-converter", "idle",
                           {{"target", "ui.sink"}, {"attr", "element"}, {"incr", "7"}, {"is-integer", "true"}});
    f.uiParam(idle, "ui-param", {{"bridge", "ui.idle-bridge"}});
    // The inactive parameter counts as 0, and 0 + 7 = 7 is still written.
    EXPECT_EQ(sink->getAttrInt("element"), 7);
    // Without a target the change fails with the look-up error.
    CObject* lost = f.make(f.ui(), "ui:ui-param-converter", "lost", {{"attr", "element"}});
    f.uiParam(lost, "ui-param", {{"bridge", "ui.flag-bridge"}});
    EXPECT_NE(f.lastError.find("cannot be empty"), std::string::npos);
}

TEST_F(BindingsTest, MinMaxAttributesAnnounceOnlyRealChanges)
{
    CMinMax* mm = f.make<CMinMax>(f.ui(), "ui:min-max", "mm", {{"min", "-60"}, {"max", "6"}, {"is-log", "true"}});
    ASSERT_NE(mm, nullptr);
    EXPECT_TRUE(mm->isLog);
    ifacetest::CEventCounter* updates = ifacetest::countEvents(f.ui(), mm, "min-max-update");
    // Setting the value it already has raises no event; the two changes below raise one each.
    ASSERT_EQ(daxtest::takeText(mm->setAttribute("min", "-60", true)), "");
    EXPECT_EQ(updates->count, 0);
    ASSERT_EQ(daxtest::takeText(mm->setAttribute("min", "-48", true)), "");
    ASSERT_EQ(daxtest::takeText(mm->setAttribute("scale-power", "2", true)), "");
    EXPECT_EQ(updates->count, 2);
    EXPECT_EQ(mm->min, -48.0);
    EXPECT_EQ(mm->scalePower, 2.0);
}

TEST_F(BindingsTest, MinMaxBoundsFollowTheirUIParams)
{
    CMinMax* pair = f.make<CMinMax>(f.ui(), "ui:min-max", "pair", {{"min", "-3"}, {"max", "3"}});
    ifacetest::CEventCounter* updates = ifacetest::countEvents(f.ui(), pair, "min-max-update");
    f.uiParam(pair, "ui-param-min", {{"bridge", "ui.flag-bridge"}});
    EXPECT_EQ(pair->min, -3.0) << "one of the two alone changes nothing";
    f.uiParam(pair, "ui-param-max", {{"bridge", "ui.idle-bridge"}});
    // One inactive parameter pulls both bounds to 0, not just its own. The flag is not touched
    // before the next step, yet min reads 1 there as soon as max has an active bridge.
    EXPECT_EQ(pair->min, 0.0);
    EXPECT_EQ(pair->max, 0.0);
    const int afterInactive = updates->count;
    EXPECT_GE(afterInactive, 1);
    ASSERT_EQ(daxtest::takeText(pair->maxParam->setAttribute("bridge", "ui.single-bridge", true)), "");
    EXPECT_DOUBLE_EQ(pair->min, 1.0);
    EXPECT_DOUBLE_EQ(pair->max, 1.0);
    setFlag(-2.0);
    EXPECT_DOUBLE_EQ(pair->min, -2.0);

    CMinMax* range = f.make<CMinMax>(f.ui(), "ui:min-max", "range");
    // A single parameter can supply both bounds: they come from its range, here -12 to 12, and not
    // from its current value.
    f.uiParam(range, "ui-param-param-min-max", {{"bridge", "ui.gain-bridge"}});
    EXPECT_NEAR(range->min, -12.0, 1e-9);
    EXPECT_NEAR(range->max, 12.0, 1e-9);
}

struct MonitorTest : BindingsTest {
    CSampleRateMonitor* monitor(const char* name = "monitor")
    {
        CSampleRateMonitor* m =
            f.make<CSampleRateMonitor>(f.ui(), "ui:sample-rate-monitor", name, {{"interface-client", "ui.interface-client"}});
        f.uiParam(m, "quality-param", {{"bridge", "ui.quality-bridge"}});
        f.uiParam(m, "host-quality-param", {{"bridge", "ui.host-quality-bridge"}});
        return m;
    }
    // The rate must be in place before the notification, because listeners read it from the client
    // when they are told. A failing ASSERT leaves only this helper, and the calling test goes on.
    void setRate(double rate)
    {
        f.client->sampleRate = rate;
        ASSERT_EQ(daxtest::takeText(f.client->notifyListeners("update-sample-rate", false)), "");
    }
    // Both values are set before the one pump, so the monitor is not checked with a new quality
    // beside an old host quality.
    void setQualities(double q, double h)
    {
        f.bridge("quality")->setValues(0, 0, &q);
        f.bridge("host-quality")->setValues(0, 0, &h);
        f.pump();
    }
};

TEST_F(MonitorTest, TheProcessingRateIsTheHostRateTimesTheOversamplingFactor)
{
    CSampleRateMonitor* m = monitor();
    setRate(48000.0);
    struct Case {
        double quality, hostQuality, factor;
    };
    // A negative host quality wins and gives 2 to the power of its size: {2, -2} gives 4 and {0,
    // -3} gives 8. Otherwise a quality above 0 counts from 1, so 3 gives 4 and {1, 3} gives 1
    // whatever the host says. At quality 0 the host quality is the exponent, so 1 gives 2.
    const Case cases[] = {{3, 0, 4}, {0, 1, 2}, {0, 0, 1}, {2, -2, 4}, {1, 3, 1}, {4, 0, 8}, {0, -3, 8}};
    for (const Case& c : cases) {
        setQualities(c.quality, c.hostQuality);
        EXPECT_EQ(m->hostSampleRate, 48000.0);
        EXPECT_EQ(m->processSampleRate, 48000.0 * c.factor) << c.quality << " / " << c.hostQuality;
    }
}

TEST_F(MonitorTest, UpdateIsRaisedOnlyWhenARateChanges)
{
    CSampleRateMonitor* m = monitor();
    ifacetest::CEventCounter* updates = ifacetest::countEvents(f.ui(), m, "update");
    setRate(48000.0);
    EXPECT_EQ(updates->count, 1);
    setRate(48000.0);
    EXPECT_EQ(updates->count, 1);
    // Only the processing rate changes here, to 48000 * 4, and that alone is enough for an update.
    setQualities(3, 0);
    EXPECT_EQ(updates->count, 2);
    EXPECT_EQ(m->processSampleRate, 192000.0);
    // Without a usable host quality the factor is 1.
    ASSERT_EQ(daxtest::takeText(m->hostQualityParam->setAttribute("element", "-1", true)), "");
    // The quality is still 3, which gave a factor of 4 above, but it does not count while the host
    // quality cannot be read.
    EXPECT_EQ(m->processSampleRate, 48000.0);
}

} // namespace
