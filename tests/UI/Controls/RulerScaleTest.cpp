// The ruler's value scale: the value-to-pixel mapping, hairlines and labels
// of linear, logarithmic, waveform and line-count scales, label texts, the
// stepping syntax, and steps that could never reach the end of the range.
#include "UI/Controls/Meters/RulerScale.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace dax;

namespace {

// A 300-pixel vertical axis: maximum at 0, minimum at 299.
void setUp(CRulerScale& s, double min, double max, bool isLog, const char* stepping = "")
{
    s.pos0 = 0.0;
    s.pos1 = 299.0;
    s.visibleLo = 0.0;
    s.visibleHi = 300.0;
    s.minValue = min;
    s.maxValue = max;
    s.isLog = isLog;
    s.labelFormat = CString("%.0f");
    s.labelSize = 13.0;
    s.minLabelDistance = 1.6 * 13.0;
    EXPECT_TRUE(parseRulerStepping(CString(stepping), s.stepping));
}

std::vector<std::string> labelTexts(const CRulerScale& s)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.labelCount(); ++i)
        out.push_back(daxtest::str(s.label(i).text));
    return out;
}

bool hasLabel(const CRulerScale& s, const char* text)
{
    for (int32_t i = 0; i < s.labelCount(); ++i)
        if (s.label(i).text == text)
            return true;
    return false;
}

int32_t tickCount(const CRulerScale& s)
{
    int32_t n = 0;
    for (const auto& level : s.tickLevels)
        n += level.count;
    return n;
}

TEST(RulerScale, ValuesToPositions)
{
    CRulerScale lin, log;
    setUp(lin, -60.0, 6.0, false);
    setUp(log, 20.0, 20000.0, true);
    struct Case {
        const CRulerScale* scale;
        double value;
        double position;
    } cases[] = {
        {&lin, 6.0, 0.0},   {&lin, -60.0, 299.0}, {&lin, 0.0, 27.181818181818},
        {&log, 20000.0, 0.0}, {&log, 20.0, 299.0}, {&log, 632.455532, 149.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(rulerValueToPosition(*c.scale, false, true, c.value), c.position, 1e-6) << c.value;
    // Inverted, the ends swap; relative positions count from the lower end.
    EXPECT_NEAR(rulerValueToPosition(lin, true, true, 6.0), 299.0, 1e-9);
    lin.pos0 = 299.0;
    lin.pos1 = 0.0;
    EXPECT_NEAR(rulerValueToPosition(lin, false, false, 6.0), 299.0, 1e-9);
    EXPECT_NEAR(rulerValueToPosition(lin, false, true, -60.0), 0.0, 1e-9);
    // A logarithmic scale over a range that is not positive maps everything
    // to the minimum end.
    CRulerScale bad;
    setUp(bad, -1.0, 10.0, true);
    EXPECT_EQ(rulerValueToPosition(bad, false, true, 5.0), 299.0);
}

TEST(RulerScale, DegenerateRangesAndAxes)
{
    CRulerScale s;
    setUp(s, 0.0, 0.0, false, "1/3/6");
    rulerTickGenerator(s, true);
    EXPECT_EQ(s.labelCount(), 0);
    EXPECT_EQ(tickCount(s), 0);

    setUp(s, -60.0, 6.0, false, "1/3/6");
    s.pos1 = s.pos0;
    rulerTickGenerator(s, true);
    EXPECT_EQ(labelTexts(s), (std::vector<std::string>{"6"}));
    EXPECT_EQ(s.label(0).position, 0.0);
    EXPECT_EQ(tickCount(s), 0);
}

TEST(RulerScale, LinearDecibels)
{
    CRulerScale s;
    setUp(s, -60.0, 6.0, false, "0.5/1/3 1/3/6 3/6/12");
    rulerTickGenerator(s, true);
    const std::vector<std::string> texts = labelTexts(s);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "6");
    EXPECT_EQ(texts[1], "-60");
    EXPECT_EQ(texts[2], "0");
    // End and zero ticks at level 3, the zero tick at 27.18.
    ASSERT_EQ(s.tickLevels[3].count, 3);
    EXPECT_NEAR(s.tickLevels[3][2].position, 27.181818, 1e-5);
    // The third entry is the first whose middle step (6 dB = 27 px) leaves
    // room for a label: coarse labels at multiples of 12.
    for (const char* coarse : {"-12", "-24", "-36", "-48"})
        EXPECT_TRUE(hasLabel(s, coarse)) << coarse;
    EXPECT_FALSE(hasLabel(s, "-3"));
    // No label closer than a label's size to another.
    for (int32_t i = 0; i < s.labelCount(); ++i)
        for (int32_t j = i + 1; j < s.labelCount(); ++j)
            EXPECT_GE(std::fabs(s.label(i).position - s.label(j).position), 13.0)
                << texts[size_t(i)] << " " << texts[size_t(j)];
    // Fine hairlines are marked so the ruler does not export them.
    EXPECT_GT(s.tickLevels[0].count, 0);
    for (const RulerTick& t : s.tickLevels[0])
        EXPECT_TRUE(t.isFinePass);
    for (const RulerTick& t : s.tickLevels[2])
        EXPECT_FALSE(t.isFinePass);
}

TEST(RulerScale, ARegeneratedScaleMatchesAFreshOne)
{
    // The generator runs on every update and reuses the label records of
    // the run before: what it gives must not depend on what it gave last.
    struct Case {
        double min, max;
        bool isLog;
        const char* stepping;
        bool waveform;
    } cases[] = {
        {-60.0, 6.0, false, "0.5/1/3 1/3/6 3/6/12", false},
        {20.0, 20000.0, true, "", false},
        {-1.0, 1.0, false, "10%/20%/50%", true},
        {-12.0, 12.0, false, "1/2/6", false},
    };
    CRulerScale reused;
    for (const Case& first : cases)
        for (const Case& second : cases) {
            SCOPED_TRACE(std::to_string(first.min) + " then " + std::to_string(second.min));
            setUp(reused, first.min, first.max, first.isLog, first.stepping);
            reused.isWaveform = first.waveform;
            rulerTickGenerator(reused, true);
            setUp(reused, second.min, second.max, second.isLog, second.stepping);
            reused.isWaveform = second.waveform;
            rulerTickGenerator(reused, true);
            CRulerScale fresh;
            setUp(fresh, second.min, second.max, second.isLog, second.stepping);
            fresh.isWaveform = second.waveform;
            rulerTickGenerator(fresh, true);
            ASSERT_EQ(labelTexts(reused), labelTexts(fresh));
            for (int32_t i = 0; i < fresh.labelCount(); ++i)
                EXPECT_EQ(reused.label(i).position, fresh.label(i).position) << i;
            EXPECT_EQ(tickCount(reused), tickCount(fresh));
        }
}

TEST(RulerScale, LogarithmicFrequencies)
{
    CRulerScale s;
    setUp(s, 20.0, 20000.0, true, "1/1/1");
    rulerTickGenerator(s, false);
    const std::vector<std::string> texts = labelTexts(s);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "20k");
    EXPECT_EQ(texts[1], "20");
    EXPECT_TRUE(hasLabel(s, "1k"));
    // Every hairline at level 1: the ends and the decades' multiples.
    EXPECT_EQ(s.tickLevels[0].count + s.tickLevels[2].count + s.tickLevels[3].count, 0);
    std::vector<double> at;
    for (const RulerTick& t : s.tickLevels[1])
        at.push_back(t.position);
    for (double v : {30.0, 90.0, 100.0, 200.0, 1000.0, 10000.0}) {
        const double p = rulerValueToPosition(s, false, true, v);
        bool found = false;
        for (double a : at)
            found = found || std::fabs(a - p) < 1e-9;
        EXPECT_TRUE(found) << v;
    }
}

TEST(RulerScale, WaveformMirrorsAboutTheMiddle)
{
    CRulerScale s;
    setUp(s, 0.0, 1.0, false, "0.1/0.25/0.5");
    s.isWaveform = true;
    rulerTickGenerator(s, true);
    EXPECT_EQ(s.span, 149.5);
    const std::vector<std::string> texts = labelTexts(s);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "1");
    EXPECT_EQ(texts[1], "1");
    EXPECT_EQ(s.label(1).position, 299.0);
    EXPECT_EQ(texts[2], "0");
    EXPECT_EQ(s.label(2).position, 149.5);
    // Every generated hairline has its mirror image.
    for (const auto& level : s.tickLevels)
        for (const RulerTick& t : level) {
            bool mirrored = false;
            for (const RulerTick& u : level)
                mirrored = mirrored || std::fabs(u.position - (299.0 - t.position)) < 1e-9;
            EXPECT_TRUE(mirrored) << t.position;
        }
}

TEST(RulerScale, LineCountKeepsToTheVisibleWindow)
{
    CRulerScale s;
    setUp(s, 0.0, 1.0, false);
    s.pos0 = 0.0;
    s.pos1 = 1999.0;
    s.lineCount = 13;
    s.visibleLo = 500.0;
    s.visibleHi = 900.0;
    rulerTickGenerator(s, true);
    EXPECT_GT(s.labelCount(), 1);
    EXPECT_LE(s.labelCount(), 13);
    for (int32_t i = 0; i < s.labelCount(); ++i) {
        EXPECT_GE(s.label(i).position, 500.0 - 0.1);
        EXPECT_LE(s.label(i).position, 900.0 + 0.1);
    }
    // A window that shows nothing ends the halving instead of running on.
    s.visibleLo = 5000.0;
    s.visibleHi = 5000.0;
    rulerTickGenerator(s, true);
    EXPECT_EQ(s.labelCount(), 0);
}

TEST(RulerScale, StepsThatNeverReachTheMinimumGiveNoHairlines)
{
    for (const char* stepping : {"0/0/0", "-1/-3/-6", "x/y/z", "1e-300/1e-300/1e-300"}) {
        CRulerScale s;
        setUp(s, -60.0, 6.0, false, stepping);
        rulerTickGenerator(s, true);
        EXPECT_EQ(s.tickLevels[3].count, 3) << stepping;
        EXPECT_LE(s.tickLevels[0].count + s.tickLevels[1].count + s.tickLevels[2].count, 3 * 100000) << stepping;
    }
    // A percentage on a reversed range points the wrong way.
    CRulerScale s;
    setUp(s, 6.0, -60.0, false, "10%/20%/50%");
    rulerTickGenerator(s, true);
    EXPECT_EQ(s.tickLevels[0].count + s.tickLevels[1].count + s.tickLevels[2].count, 0);
}

TEST(RulerScale, SteppingSyntax)
{
    CInlineArray<RulerSteppingEntry> e;
    EXPECT_TRUE(parseRulerStepping(CString("1/2"), e));
    ASSERT_EQ(e.count, 1);
    EXPECT_EQ(e[0].absolute[0], 1.0);
    EXPECT_EQ(e[0].absolute[1], 1.0);
    EXPECT_EQ(e[0].absolute[2], 2.0);
    EXPECT_FALSE(parseRulerStepping(CString("1/2/3 1/2/3/4"), e));
    EXPECT_EQ(e.count, 0);
    EXPECT_FALSE(parseRulerStepping(CString("5"), e));
    EXPECT_TRUE(parseRulerStepping(CString(""), e));
    EXPECT_EQ(e.count, 0);
    EXPECT_TRUE(parseRulerStepping(CString("0.5/1/3  1,5/3/6 3/6/12"), e));
    ASSERT_EQ(e.count, 3);
    EXPECT_EQ(e[1].absolute[0], 1.5);

    CRulerScale s;
    setUp(s, 0.0, 1.0, false, "10%/20%/50%");
    ASSERT_EQ(s.stepping.count, 1);
    EXPECT_NEAR(s.stepOf(s.stepping[0], kRulerFineStep), 0.1, 1e-12);
    EXPECT_NEAR(s.stepOf(s.stepping[0], kRulerMiddleStep), 0.2, 1e-12);
    EXPECT_NEAR(s.stepOf(s.stepping[0], kRulerCoarseStep), 0.5, 1e-12);
}

TEST(RulerScale, NumberTexts)
{
    struct Case {
        bool isLog;
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {false, "%.0f", -0.3, "0"},    {true, "%.0f", 1500.0, "2k"},   {true, "%.0f", 999.0, "999"},
        {true, "%.1f", 20000.0, "20.0k"}, {false, "%.1f", -0.04, "-0.0"}, {false, "%s", 3.0, "3"},
        {false, "%.0f %.0f", 3.0, "3"}, {false, "%.0f%%", 50.0, "50%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(daxtest::str(formatRulerNumber(c.isLog, CString(c.format), nullptr, c.value, 0.0, 1.0)), c.text)
            << c.format << " " << c.value;
    // A text never holds more than 63 characters.
    EXPECT_EQ(formatRulerNumber(false, CString("%.70f"), nullptr, 1.0, 0.0, 1.0).length(), 63);
}

} // namespace
