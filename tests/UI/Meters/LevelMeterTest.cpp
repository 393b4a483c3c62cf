// Level-meter listeners, their owner and the meter model: channel placement
// through a channel list, single bands, fixed and growing band counts, the
// combo modes, what records may carry, expiry and resets; the model's dB
// texts, value list and summary, channel groups and hold.
#include "MetersTestSupport.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Text/NumberText.h"

#include <cmath>
#include <limits>

using namespace dax;
using namespace meterstest;

namespace {

// The added 1e-15 keeps log10 finite for 0, which gives 20 * log10(1e-15) = -300 dB, the floor the
// tests below expect. An input of 0.5 gives about -6.02 dB.
double toDb(double x)
{
    return 20.0 * std::log10(std::fabs(x) + 1e-15);
}

struct LevelMeterTest : ::testing::Test {
    // A fatal failure in SetUp keeps the test body from running, so an editor that failed to load
    // is reported once, with its own message.
    void SetUp() override { ASSERT_EQ(f.error, ""); }
    MetersFixture f;
};

TEST(LevelCombo, TheFiveModes)
{
    // The mixed signs tell a signed minimum from one by magnitude: min is -2, avg is (-2 + 3) / 2
    // = 0.5, and rms is sqrt((4 + 9) / 2) = 2.549510.
    const double pair[] = {-2.0, 3.0};
    const double quarter[] = {0.5, 0.25};
    struct Case {
        const double* values;
        uint32_t mode;
        double expected;
    } cases[] = {
        {pair, kComboMax, 3.0},           {pair, kComboMin, -2.0},          {pair, kComboAvg, 0.5},
        {pair, kComboRms, 2.549510},      {pair, kComboSum, 1.0},           {quarter, kComboRms, 0.395285},
        {quarter, kComboSum, 0.75},       {quarter, kComboMin, 0.25},
    };
    for (const Case& c : cases) {
        double out = 0.0;
        EXPECT_TRUE(CLevelMeterListenerOwner::combineValues(c.values, 2, c.mode, 0.0, out));
        EXPECT_NEAR(out, c.expected, 1e-6) << c.mode;
    }
    // Starts at 7.0 so that the 0.0 checked below must have been written by the call itself, which
    // returns false when there are no values.
    double out = 7.0;
    EXPECT_FALSE(CLevelMeterListenerOwner::combineValues(pair, 0, kComboMax, 0.0, out));
    EXPECT_EQ(out, 0.0);
}

TEST_F(LevelMeterTest, ComboModeTextsAreExact)
{
    struct Owner : CLevelMeterListenerOwner {};
    // Mode names are matched by case, so "RMS" and "Max" are refused while "rms" and "sum" pass. A
    // null mode leaves the attribute out altogether and must give the same error as a wrong one.
    struct Case {
        const char* mode;
        const char* peak;
        const char* error; // "" for none
    } cases[] = {
        {"RMS", "max", "Invalid combo mode."},
        {nullptr, "max", "Invalid combo mode."},
        {"rms", "avg", ""},
        {"sum", "Max", "Invalid peak combo mode."},
    };
    for (const Case& c : cases) {
        liststest::Attrs attrs = {{"combo-mode-peak", c.peak}};
        if (c.mode)
            attrs.push_back({"combo-mode", c.mode});
        CObject* o = f.make(f.ui(), "core:object", "owner", attrs);
        ASSERT_NE(o, nullptr);
        // A new owner for each case, so that no mode from an earlier init() can hide a failure.
        Owner owner;
        const std::string e = daxtest::messageOf(owner.init(o));
        // An expected error only has to occur somewhere in the message, whereas success must leave
        // the message entirely empty.
        if (*c.error)
            EXPECT_NE(e.find(c.error), std::string::npos) << e;
        else
            EXPECT_EQ(e, "");
        o->destroy();
    }
}

TEST_F(LevelMeterTest, AChannelListPlacesRecordsAndDropsOthers)
{
    // The channel count is 2 before any record arrives, so it comes from the channel list and not
    // from the data.
    CLevelMeterListener* l = f.listener("routed");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->channelCount(), 2);
    // The braces hold time, channel, band, level and peak, in that order. Channel 1 lands in
    // position 1; channel 2 is not in the list and must neither be stored nor raise the count.
    // Position 0 gets nothing and shows an empty text.
    EXPECT_EQ(f.send("routed", {{1, 1, 0, 0.5, 0.5}, {1, 2, 0, 0.9, 0.9}}), "");
    bool hasData = false;
    EXPECT_NEAR(l->getChannelDb(1, true, hasData), toDb(0.5), 1e-9);
    EXPECT_TRUE(hasData);
    l->getChannelDb(0, true, hasData);
    EXPECT_FALSE(hasData);
    EXPECT_EQ(l->channelCount(), 2);
    EXPECT_EQ(f.listTexts("routed-values"), (std::vector<std::string>{"", "-6.0"}));
}

TEST_F(LevelMeterTest, BandsSingleFixedAndGrowing)
{
    CLevelMeterBase* m = f.meter("plain");
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);

    // A single-band owner uses band 3 only, stored as band 0.
    EXPECT_EQ(daxtest::messageOf(m->setAttrInt(CString("accept-single-band"), 3, true)), "");
    // Band 2 is dropped although it comes first and is louder. Band 3's level of 0.25 ends up at
    // index 0, so code reading the stored levels must not index them by the record's band here.
    EXPECT_EQ(f.send("plain", {{1, 0, 2, 0.9, 0.9}, {1, 0, 3, 0.25, 0.5}}), "");
    EXPECT_EQ(l->bandCount(), 1);
    EXPECT_EQ(l->channelBandLevels[0]->count, 1);
    EXPECT_EQ((*l->channelBandLevels[0])[0], 0.25);
    // Setting -1 turns the single-band choice off again; otherwise the band 40 records below could
    // not test the count.
    EXPECT_EQ(daxtest::messageOf(m->setAttrInt(CString("accept-single-band"), -1, true)), "");

    // The second argument fixes the count, so a record beyond it is dropped instead of making the
    // listener grow.
    l->setBandCount(32, true);
    EXPECT_EQ(f.send("plain", {{1, 0, 40, 0.5, 0.5}}), "");
    EXPECT_EQ(l->bandCount(), 32) << "a fixed count ignores band 40";
    // The reset also lifts the fixed count. The same record now makes the count grow to its band
    // index plus one: 40 + 1 = 41.
    EXPECT_EQ(daxtest::messageOf(l->resetMeters()), "");
    EXPECT_EQ(f.send("plain", {{1, 0, 40, 0.5, 0.5}}), "");
    EXPECT_EQ(l->bandCount(), 41);
}

// A band the owner's count drops keeps no values: when the count grows
// again, the band combines only what comes after.
TEST_F(LevelMeterTest, ABandTheCountDropsKeepsNoValues)
{
    CLevelMeterBase* m = f.meter("plain");
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);
    // Summing makes a leftover visible: had channel 1 kept its 0.25 in band 3, the final level
    // would be 0.125 + 0.25 = 0.375 instead of 0.125.
    m->comboMode = kComboSum;
    EXPECT_EQ(f.send("plain", {{1, 0, 3, 0.5, 0.5}, {1, 1, 3, 0.25, 0.25}}), "");
    ASSERT_EQ(l->bandCount(), 4);
    // Shrinking to 2 bands drops band 3 with the values of both channels, and growing back to 4
    // must bring it back empty. Only channel 0 then sends a new record.
    l->setBandCount(2, true);
    l->setBandCount(4, true);
    EXPECT_EQ(f.send("plain", {{2, 0, 3, 0.125, 0.125}}), "");
    double peak = 0.0, level = 0.0;
    EXPECT_TRUE(l->combineBand(3, peak, level));
    EXPECT_EQ(level, 0.125) << "channel 1's level of before is gone";
}

TEST_F(LevelMeterTest, BandsCombineOverChannels)
{
    CLevelMeterBase* m = f.meter("plain");
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(f.send("plain", {{1, 0, 0, 0.5, 0.5}, {1, 1, 0, 0.25, 0.25}}), "");
    struct Case {
        uint32_t mode;
        double level;
    } cases[] = {{kComboRms, 0.395285}, {kComboSum, 0.75}, {kComboMin, 0.25}};
    // No record is sent between the cases, so combineBand() must work from the stored levels with
    // the mode of the moment. For rms that is sqrt((0.25 + 0.0625) / 2) = 0.395285. The peak has
    // its own mode and stays at the maximum, 0.5.
    for (const Case& c : cases) {
        m->comboMode = c.mode;
        double peak = 0.0, level = 0.0;
        EXPECT_TRUE(l->combineBand(0, peak, level));
        EXPECT_NEAR(level, c.level, 1e-6) << c.mode;
        EXPECT_EQ(peak, 0.5);
    }
}

TEST_F(LevelMeterTest, WhatARecordMayCarry)
{
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Channels below 0 or above 255 and bands above 1023 are dropped.
    EXPECT_EQ(f.send("plain", {{1, -1, 0, 0.5, 0.5}, {1, 256, 0, 0.5, 0.5}, {1, 0, 1024, 0.5, 0.5}}), "");
    EXPECT_EQ(l->channelCount(), 0);
    EXPECT_EQ(l->bandCount(), 1);
    // NaN counts as 0 (-300 dB), an infinity as 1e15; peak 0 is -300 dB.
    EXPECT_EQ(f.send("plain", {{1, 0, 0, nan, 0.0}, {1, 1, 0, inf, inf}, {1, 255, 1023, 0.1, 0.1}}), "");
    bool hasData = false;
    EXPECT_EQ(l->getChannelDb(0, false, hasData), -300.0);
    EXPECT_TRUE(hasData);
    EXPECT_EQ(l->getChannelDb(0, true, hasData), -300.0);
    EXPECT_NEAR(l->getChannelDb(1, false, hasData), 300.0, 1e-9);
    EXPECT_EQ(l->channelCount(), 256);
    EXPECT_EQ(l->bandCount(), 1024);
}

TEST_F(LevelMeterTest, TheLastChannelExpiringResets)
{
    CLevelMeterBase* m = f.meter("plain");
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);
    // The clock is moved by hand, so the ages are exact. At the first timer call channel 0 is 0.4
    // s old, past 0.35, and channel 1 only 0.2 s. At the second call channel 1 is 0.4 s old too,
    // and with it the last channel goes.
    l->inactiveTimeout = 0.35;
    EXPECT_EQ(f.send("plain", {{1, 0, 0, 0.5, 0.5}}), "");
    ifacetest::loopClock().advance(0.2);
    EXPECT_EQ(f.send("plain", {{1, 1, 0, 0.25, 0.25}}), "");
    EXPECT_EQ(m->getAttrString("sum-peak"), CString("-6.0"));
    ifacetest::loopClock().advance(0.2);
    EXPECT_EQ(daxtest::messageOf(l->onUpdateTimer()), "");
    // Starts as true, so the call has to clear it for the expired channel.
    bool hasData = true;
    l->getChannelDb(0, true, hasData);
    EXPECT_FALSE(hasData) << "channel 0 expired";
    l->getChannelDb(1, true, hasData);
    EXPECT_TRUE(hasData);
    ifacetest::loopClock().advance(0.2);
    EXPECT_EQ(daxtest::messageOf(l->onUpdateTimer()), "");
    l->getChannelDb(1, true, hasData);
    EXPECT_FALSE(hasData);
    EXPECT_EQ(m->getAttrString("sum-peak"), CString("-inf"));
    EXPECT_EQ(m->getAttrString("sum-value"), CString("-inf"));
    // The list keeps its two rows after the reset; only their texts become empty.
    EXPECT_EQ(f.listTexts("plain-values"), (std::vector<std::string>{"", ""}));
    // Stopped, nothing expires.
    EXPECT_EQ(f.send("plain", {{1, 0, 0, 0.5, 0.5}}), "");
    // One second is well past the timeout of 0.35, so it is the stopped exchange alone that keeps
    // channel 0 alive through the timer call.
    f.exchange()->stopViz();
    ifacetest::loopClock().advance(1.0);
    EXPECT_EQ(daxtest::messageOf(l->onUpdateTimer()), "");
    l->getChannelDb(0, true, hasData);
    EXPECT_TRUE(hasData);
    f.exchange()->startViz();
}

TEST_F(LevelMeterTest, DbTexts)
{
    CLevelMeterBase* m = f.meter("plain");
    ASSERT_NE(m, nullptr);
    // Only silence at -300 dB becomes "-inf"; -222 dB is still printed as a number. Small negative
    // values that round to zero lose their sign, so -0.04 gives "0.0" where plain printf would
    // give "-0.0".
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"%0.1f", -300.0, "-inf"}, {"%0.1f", -222.0, "-222.0"}, {"%0.1f", -0.04, "0.0"},
        {"%1.2f", -0.001, "0.00"}, {"%0.1f", 3.14159, "3.1"},   {"%0.1f%%", 12.0, "12.0%"},
        {"%0.1f", std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        m->outFormat = CString(c.format);
        EXPECT_EQ(daxtest::str(m->formatDb(c.value)), c.text) << c.format << " " << c.value;
    }
}

// The texts kept from earlier records must be the texts printed now:
// levels creeping in steps far below what "%0.1f" shows, crossing zero dB
// and its sign, and jumping to silence and back.
TEST_F(LevelMeterTest, KeptDbTextsAreThoseOfTheCurrentValues)
{
    CLevelMeterBase* m = f.meter("plain");
    ASSERT_NE(m, nullptr);
    std::vector<double> dbs;
    // The steps run from -1.0 to about 1.14 dB. One step of 0.00537 is roughly a nineteenth of the
    // last digit shown, so many neighbours share a text and a kept one is wrong as soon as a
    // rounding border is crossed.
    for (int32_t k = 0; k < 400; ++k)
        dbs.push_back(-1.0 + 0.00537 * k);
    // These values sit at or next to rounding borders, around zero and at 1.25 and 1.35, or jump
    // between silence and normal levels.
    for (double db : {-300.0, -222.2, -222.05, -0.05, -0.049, 0.049, 0.05, 0.15, 1.25, 1.35})
        dbs.push_back(db);
    for (double db : dbs) {
        const double level = std::pow(10.0, db / 20.0);
        // Channel 1 gets half the level, about 6 dB less, with the same peak, so the two rows
        // cannot pass by sharing one text.
        ASSERT_EQ(f.send("plain", {{1, 0, 0, level, level}, {1, 1, 0, level * 0.5, level}}), "");
        EXPECT_EQ(m->getAttrString("sum-value"), m->formatDb(m->sumValueDb)) << db;
        EXPECT_EQ(m->getAttrString("sum-peak"), m->formatDb(m->sumPeakDb)) << db;
        bool hasData = false;
        const std::vector<std::string> texts = f.listTexts("plain-values");
        ASSERT_EQ(texts.size(), 2u);
        for (int32_t c = 0; c < 2; ++c)
            EXPECT_EQ(texts[size_t(c)], daxtest::str(m->formatDb(f.listener("plain")->getChannelDb(c, false, hasData))))
                << db << " channel " << c;
    }
    // The result is the number of decimals for a fixed-point format, and -1 for one whose decimals
    // cannot be told in that way. "%f" without a precision counts as 6, the C default.
    struct Case {
        const char* format;
        int32_t decimals;
    } formats[] = {{"%0.1f", 1}, {"%f dB", 6}, {"%+8.3F", 3}, {"%.0f%%", 0}, {"%g", -1}, {"%.2e", -1}, {"%s", -1}};
    for (const Case& c : formats)
        EXPECT_EQ(fixedRealDecimals(CString(c.format)), c.decimals) << c.format;
}

TEST_F(LevelMeterTest, AFormatThatTakesMoreThanOneRealFallsBack)
{
    // A format is kept only if it takes exactly one real number; text around it is fine, as in
    // "%1.2f dB". "%d" and "%s" expect another type, "%n" writes through a pointer, and "%.*f"
    // takes an extra integer for the precision. An empty format falls back too.
    struct Case {
        const char* format;
        const char* used;
    } cases[] = {{"%s", "%0.1f"}, {"%d dB", "%0.1f"}, {"%f %f", "%0.1f"}, {"%n", "%0.1f"}, {"%.*f", "%0.1f"},
        {"%1.2f dB", "%1.2f dB"}, {"", "%0.1f"}};
    for (const Case& c : cases) {
        CLevelMeterBase* m = f.make<CLevelMeterBase>(f.find("ui.main"), "test:meter", "made", {{"out-format", c.format}});
        ASSERT_NE(m, nullptr) << f.lastError;
        EXPECT_EQ(daxtest::str(m->outFormat), c.used) << c.format;
        m->destroy();
    }
}

TEST_F(LevelMeterTest, SurroundSummaryLeavesOutLfeAndWeighsTheSides)
{
    CLevelMeterBase* m = f.meter("surround");
    ASSERT_NE(m, nullptr);
    std::vector<Meter> records;
    // All levels are 0.5 while the peaks rise from 0.1 to 0.5. The smallest and the largest peak
    // both belong to channels that count, so the min and max checks do not depend on the LFE
    // channel.
    for (int32_t c = 0; c < 5; ++c)
        records.push_back({1, c, 0, 0.5, 0.1 * (c + 1)});
    EXPECT_EQ(f.send("surround", records), "");
    // Of the four channels that count, two have weight 1 and two 1.41, applied to the squared
    // level. The divisor is the channel count 4, not the sum of the weights: sqrt(0.25 * 4.82 / 4)
    // is about 0.549, or -5.2 dB.
    const double rms = std::sqrt(0.25 * (1 + 1 + 1.41 + 1.41) / 4);
    EXPECT_NEAR(m->sumValueDb, toDb(rms), 1e-9);
    EXPECT_NEAR(m->sumPeakDb, toDb(0.5), 1e-9);
    // "min" takes the smallest peak (the LFE channel still left out).
    m->comboModePeak = kComboMin;
    // sumPeakDb is a stored result, so it follows the new mode only after this call.
    EXPECT_EQ(daxtest::messageOf(m->updateMeters()), "");
    EXPECT_NEAR(m->sumPeakDb, toDb(0.1), 1e-9);
}

TEST_F(LevelMeterTest, AMessageRewritesTheReadoutsOnceWithWhatItsLastRecordLeaves)
{
    CLevelMeterBase* m = f.meter("plain");
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);
    auto* list = dynamic_cast<CValueList*>(f.find("ui.main.plain-values"));
    ASSERT_NE(list, nullptr);
    // The counter is attached before the first message, so it sees each rewrite of the list that
    // the message causes.
    ifacetest::CEventCounter* changed = ifacetest::countEvents(f.ui(), list, "values-changed");
    // Channel 0 comes twice and its last record wins: 0.125 gives -18.1 dB, and the earlier 0.5
    // must leave no trace in the summary peak, which is channel 1's -12.0 dB. Three records still
    // cause a single event.
    EXPECT_EQ(f.send("plain", {{1, 0, 0, 0.5, 0.5}, {1, 1, 0, 0.25, 0.25}, {1, 0, 0, 0.125, 0.125}}), "");
    EXPECT_EQ(changed->count, 1);
    EXPECT_EQ(f.listTexts("plain-values"), (std::vector<std::string>{"-18.1", "-12.0"}));
    EXPECT_EQ(m->getAttrString("sum-peak"), CString("-12.0"));
    EXPECT_FALSE(l->isMetersUpdatePending);

    // A record handed over outside a message shows at once.
    CAudioVizDataMeter r;
    r.channel = 1;
    r.level = r.peak = 0.5;
    r.time = 1.0;
    // Calls the listener directly, with no message whose end could trigger the rewrite. The event
    // must therefore come from this call, and channel 0 keeps its text.
    l->onVizData(CString("src.plain"), &r);
    EXPECT_EQ(changed->count, 2);
    EXPECT_EQ(f.listTexts("plain-values"), (std::vector<std::string>{"-18.1", "-6.0"}));
    EXPECT_EQ(m->getAttrString("sum-peak"), CString("-6.0"));
}

TEST_F(LevelMeterTest, ASilentChannelShowsAnotherOfItsGroup)
{
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);
    auto* groups = dynamic_cast<CValueList*>(f.find("ui.main.plain.listener.group-per-channel-values"));
    ASSERT_NE(groups, nullptr);
    CStringList values;
    // "x" and "-2" are skipped, which leaves channels 0 and 1 both in group 1. Only channel 1 gets
    // a record below, and channel 0 shows the same -6.0.
    for (const char* g : {"1", "1", "x", "-2"})
        strListAddCStr(values, g);
    EXPECT_EQ(daxtest::messageOf(groups->setValues(values)), "");
    EXPECT_EQ(l->channelGroups.count, 2) << "values that are not groups are skipped";
    f.meter("plain")->showAllChannels = true;
    EXPECT_EQ(f.send("plain", {{1, 1, 0, 0.5, 0.5}}), "");
    EXPECT_EQ(f.listTexts("plain-values"), (std::vector<std::string>{"-6.0", "-6.0"}));
}

TEST_F(LevelMeterTest, FreezeHoldsUntilTheGroupChanges)
{
    CLevelMeterBase* m = f.meter("plain");
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(f.send("plain", {{1, 0, 0, 0.5, 0.5}}), "");
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "source").setFromText("ui.main");
    // The state "false" is what starts the hold here, as the isHeld check shows.
    attrMapFindOrInsertCStr(args, "state").setFromText("false");
    EXPECT_EQ(daxtest::messageOf(m->onFreeze(args)), "");
    EXPECT_TRUE(l->isHeld);
    // This record arrives during the hold and is lost for good: it neither replaces the held 0.5
    // nor appears once the hold ends.
    EXPECT_EQ(f.send("plain", {{1, 0, 0, 0.1, 0.1}}), "");
    bool hasData = false;
    EXPECT_NEAR(l->getChannelDb(0, true, hasData), toDb(0.5), 1e-9) << "held values stay";
    EXPECT_EQ(daxtest::messageOf(m->onGroupChange()), "");
    EXPECT_FALSE(l->isHeld);
    l->getChannelDb(0, true, hasData);
    EXPECT_FALSE(hasData) << "leaving hold resets";
    EXPECT_EQ(f.find("ui.main")->getAttrInt("is-active"), 0);
}

TEST_F(LevelMeterTest, ThresholdsPerGroupUnlessSwitchedOff)
{
    CLevelMeterBase* m = f.meter("thresh");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->thresholdParam, nullptr);
    ASSERT_NE(m->thresholdEnabledParam, nullptr);
    auto* groups = dynamic_cast<CValueList*>(f.find("ui.main.thresh.listener.group-per-channel-values"));
    ASSERT_NE(groups, nullptr);
    CStringList values;
    strListAddCStr(values, "0");
    strListAddCStr(values, "1");
    // The new groups reach the meter, which recomputes its thresholds.
    EXPECT_EQ(daxtest::messageOf(groups->setValues(values)), "");
    EXPECT_EQ(m->listeners[0]->channelGroups.count, 2);
    // The new groups alone must not switch thresholds on, because the enabling parameter still
    // holds 0.3.
    EXPECT_EQ(m->thresholds.count(), 0) << "an enabled value of 0.3 is off";
    m->thresholdEnabledParam->setValueText(0, CString("1"), 0);
    // Changing the parameter's text is followed by an explicit recomputation, which then makes one
    // threshold for each group, keyed by group number.
    EXPECT_EQ(daxtest::messageOf(m->updateThresholds()), "");
    // Stops the test on a wrong count, since the entries looked up next are dereferenced.
    ASSERT_EQ(m->thresholds.count(), 2);
    EXPECT_EQ(m->thresholds.find(0)->value, -12.0);
    EXPECT_EQ(m->thresholds.find(1)->value, -12.0);
    EXPECT_EQ(m->activeThresholdIndex, 0);
}

TEST_F(LevelMeterTest, RecordsOfAnotherGroupNeedAllChannelsShown)
{
    CLevelMeterBase* m = f.meter("plain");
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);
    Meter other{1, 0, 0, 0.5, 0.5};
    other.group = 2;
    // A refused record leaves no channel behind. The identical record is accepted below, so only
    // the meter's switch makes the difference.
    EXPECT_EQ(f.send("plain", {other}), "");
    EXPECT_EQ(l->channelCount(), 0);
    m->showAllChannels = true;
    EXPECT_EQ(f.send("plain", {other}), "");
    EXPECT_EQ(l->channelCount(), 1);
}

} // namespace

// The combinations a listener keeps per channel must be those made afresh
// after every kind of change: records in new and known bands, a band that
// starts to count for every channel, a fixed band count, expiry, a reset, a
// change of the owner's modes.
TEST_F(LevelMeterTest, KeptChannelCombinationsAreThoseMadeAfresh)
{
    CLevelMeterBase* m = f.meter("plain");
    CLevelMeterListener* l = f.listener("plain");
    ASSERT_NE(l, nullptr);
    l->inactiveTimeout = 0.35;
    // Compares the kept answer with a fresh one. The start values differ, 1.0 against 2.0, so a
    // call that returns without writing its results fails as well. Running it after every step
    // means that each later change meets answers that were already asked for.
    auto expectKeptAreFresh = [&](const char* step) {
        for (int32_t c = 0; c < l->channelCount(); ++c) {
            double keptPeak = 1.0, keptLevel = 1.0, peak = 2.0, level = 2.0;
            const bool kept = l->combinedChannel(c, keptPeak, keptLevel);
            EXPECT_EQ(kept, l->combineChannel(c, peak, level)) << step << " channel " << c;
            EXPECT_EQ(keptPeak, peak) << step << " channel " << c;
            EXPECT_EQ(keptLevel, level) << step << " channel " << c;
        }
    };
    EXPECT_EQ(f.send("plain", {{1, 0, 0, 0.5, 0.5}, {1, 0, 1, 0.25, 0.75}}), "");
    expectKeptAreFresh("channel 0 in two bands");
    EXPECT_EQ(f.send("plain", {{1, 1, 0, 0.125, 0.25}}), "");
    expectKeptAreFresh("channel 1 in band 0");
    // Band 2 starts to count: channel 0's sum changes without a record of its own.
    EXPECT_EQ(f.send("plain", {{1, 1, 2, 0.0625, 0.0625}}), "");
    expectKeptAreFresh("band 2 from channel 1");
    EXPECT_EQ(f.send("plain", {{1, 0, 2, 0.5, 0.9}}), "");
    expectKeptAreFresh("channel 0 in band 2");
    // A fixed count below a channel's bands: the record is dropped, the
    // channel's arrays grow with zeros.
    l->setBandCount(2, true);
    expectKeptAreFresh("fixed to two bands");
    EXPECT_EQ(f.send("plain", {{1, 1, 5, 0.3, 0.3}}), "");
    expectKeptAreFresh("band 5 dropped");
    // Band 1 expires for every channel; channel 1 keeps band 0.
    ifacetest::loopClock().advance(0.2);
    EXPECT_EQ(f.send("plain", {{1, 1, 0, 0.2, 0.4}}), "");
    ifacetest::loopClock().advance(0.2);
    EXPECT_EQ(daxtest::messageOf(l->onUpdateTimer()), "");
    expectKeptAreFresh("band 1 expired");
    // The modes are written straight into the owner's fields with no update call, so the listener
    // itself has to notice that its kept combinations no longer apply.
    for (uint32_t mode : {kComboMax, kComboMin, kComboAvg, kComboRms, kComboSum}) {
        m->comboMode = mode;
        m->comboModePeak = mode;
        expectKeptAreFresh("modes changed");
    }
    EXPECT_EQ(daxtest::messageOf(l->resetMeters()), "");
    expectKeptAreFresh("reset");
    EXPECT_EQ(f.send("plain", {{1, 0, 3, 0.7, 0.8}}), "");
    expectKeptAreFresh("after the reset");
}

TEST(DbMemo, KeptAnswersAreThoseOfTheValue)
{
    // One memo serves the whole sequence, so later answers may come from earlier entries. They
    // must equal the listener's own conversion exactly, including for 0.5 and -0.5, which share a
    // magnitude, and for both zeros.
    DbMemo memo;
    // More values than the memo keeps, in an order that evicts and repeats.
    const double values[] = {0.0,  0.5,  0.25, -0.5, 1e-20, 1e15, 0.5,  0.0, -0.0, 0.125, 0.3, 0.7,
                             0.9,  1.1,  2.0,  4.0,  0.5,   0.25, 1e15, 0.3, 8.0, 16.0,  0.0, 0.125};
    for (double v : values)
        EXPECT_EQ(memo(v), CLevelMeterListener::toDb(v)) << v;
}
