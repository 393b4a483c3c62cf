// The filter response: its grid of log-spaced points below the Nyquist
// frequency, the stages' power in dB (first-order, biquad, FIR on the
// worker pool), the curve count, which changes mark which curves dirty, the
// summary, the exact peak point and the meter-weighted curves.
#include "GraphTestSupport.h"

#include "Core/App/Startup.h"
#include "UI/Visual/LevelMeterListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

using namespace dax;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(FilterResponseGrid, PointsStopBelowTheNyquistFrequency)
{
    struct Case {
        int32_t n;
        double minF, maxF, fs;
        int32_t points;
    };
    const Case cases[] = {
        {500, 20.0, 20000.0, 44100.0, 500},
        {500, 20.0, 30000.0, 44100.0, 478},
        {500, 20.0, 30000.0, 96000.0, 500},
        {500, 20.0, 20000.0, 30.0, 0}, // the lowest frequency above the Nyquist frequency
        {500, 20.0, 20000.0, 40.0, 0}, // exactly at it
        {1, 20.0, 20000.0, 44100.0, 1},
        {0, 20.0, 20000.0, 44100.0, 0},
    };
    for (const Case& c : cases) {
        double w0 = 0.0, r = 0.0;
        EXPECT_EQ(filterResponseGrid(c.n, c.minF, c.maxF, c.fs, w0, r), c.points) << c.maxF << " at " << c.fs;
    }
    double w0 = 0.0, r = 0.0;
    filterResponseGrid(500, 20.0, 20000.0, 44100.0, w0, r);
    EXPECT_NEAR(w0, 0.0028495171, 1e-10);
    EXPECT_NEAR(r, 1.0139394577, 1e-10);
}

// Power 1 and 0 dB at n points, as a curve starts.
struct Arrays {
    explicit Arrays(int32_t n) : power(size_t(n), 1.0), response(size_t(n), 0.0) { }
    std::vector<double> power, response;
};

TEST(FilterResponseStages, FirstOrderAndTwoTapsAgreeAtAQuarterOfTheRate)
{
    AudioFilterStageList list;
    AudioFilterStage* first = list.appendStage();
    const double b[] = {0.5, 0.5}, a[] = {0.0};
    setFilterCoefs(first->numerator, b, 2);
    setFilterCoefs(first->denominator, a, 1);

    // One point at fs / 4, and a grid of 500 points from 20 Hz.
    FrequencyTrigTable quarter;
    quarter.update(1, kPi / 2.0, 1.0);
    Arrays iir(1), fir(1);
    filterResponseAddIIR(*first, quarter, iir.power.data(), iir.response.data(), 1);
    filterResponseAddFIR(b, 2, fir.power.data(), fir.response.data(), 1, kPi / 2.0, 1.0, 0);
    EXPECT_NEAR(iir.response[0], -3.0103, 1e-4);
    EXPECT_NEAR(fir.response[0], iir.response[0], 1e-9);
    EXPECT_NEAR(fir.power[0], 0.5, 1e-12);

    double w0 = 0.0, r = 0.0;
    const int32_t n = filterResponseGrid(500, 20.0, 20000.0, 44100.0, w0, r);
    FrequencyTrigTable table;
    table.update(n, w0, r);
    Arrays gridIIR(n), gridFIR(n);
    filterResponseAddIIR(*first, table, gridIIR.power.data(), gridIIR.response.data(), n);
    filterResponseAddFIR(b, 2, gridFIR.power.data(), gridFIR.response.data(), n, w0, r, 0);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_NEAR(gridFIR.response[i], gridIIR.response[i], 1e-9) << i;
}

TEST(FilterResponseStages, AZeroOfTheResponseIsFlooredAtMinus2000Decibels)
{
    AudioFilterStageList list;
    AudioFilterStage* biquad = list.appendStage();
    const double zeros[] = {0.0, 0.0, 0.0};
    setFilterCoefs(biquad->numerator, zeros, 3);
    setFilterCoefs(biquad->denominator, zeros, 2);
    FrequencyTrigTable table;
    table.update(4, 0.01, 2.0);
    Arrays iir(4), fir(4);
    filterResponseAddIIR(*biquad, table, iir.power.data(), iir.response.data(), 4);
    // An FIR whose taps cancel: no minus infinity reaches a curve either.
    filterResponseAddFIR(zeros, 2, fir.power.data(), fir.response.data(), 4, 0.01, 2.0, 0);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(iir.response[i], -2000.0);
        EXPECT_EQ(fir.response[i], -2000.0);
        EXPECT_EQ(fir.power[i], 1e-200);
    }
}

TEST(FilterResponseStages, TheWorkerPoolComputesWhatTheCallerAloneComputes)
{
    // A long kernel of varied taps at many points, so every chunk has work.
    std::vector<double> taps(1024);
    for (size_t m = 0; m < taps.size(); ++m)
        taps[m] = std::sin(0.37 * double(m)) / double(m + 1);
    double w0 = 0.0, r = 0.0;
    const int32_t n = filterResponseGrid(2000, 20.0, 20000.0, 44100.0, w0, r);
    Arrays alone(n), pooled(n);
    filterResponseAddFIR(taps.data(), 1024, alone.power.data(), alone.response.data(), n, w0, r, 0);
    filterResponseAddFIR(taps.data(), 1024, pooled.power.data(), pooled.response.data(), n, w0, r, 4);
    EXPECT_EQ(alone.response, pooled.response);
    // The recurrence against a sine and cosine per tap, at a few points.
    for (int32_t i : {0, 700, 1999}) {
        const double w = w0 * std::pow(r, i);
        double re = 0.0, im = 0.0;
        for (size_t m = 0; m < taps.size(); ++m) {
            re += taps[m] * std::cos(double(m) * w);
            im += taps[m] * std::sin(double(m) * w);
        }
        EXPECT_NEAR(alone.response[size_t(i)], 10.0 * std::log10(re * re + im * im), 1e-6) << i;
    }
}

// ---------------------------------------------------------------- the object

struct FilterResponseTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(tree.loadError, "");
        resp = tree.response();
        ASSERT_NE(resp, nullptr);
        tree.setRates(-1.0, -1.0);
        resp->setFrequencyRange(500, 20.0, 20000.0);
    }
    std::vector<double> curve(int32_t i) { return daxtest::GraphTree::values(resp->getResponse(i)); }
    CFilterResponse* other(const char* name) { return tree.get<CFilterResponse>(name); }

    daxtest::GraphTree tree;
    CFilterResponse* resp = nullptr;
};

TEST_F(FilterResponseTest, CurvesFollowTheGeneratorsAndTheirSum)
{
    ASSERT_EQ(resp->curveCount(), 3);
    ASSERT_EQ(tree.set("filter-type", 2), "");
    for (int32_t c = 0; c < 3; ++c) {
        const std::vector<double> v = curve(c);
        ASSERT_EQ(v.size(), 500u);
        for (double x : v)
            ASSERT_NEAR(x, 6.0206, 1e-4);
    }
    // Leaving out the last band: two biquads in series.
    const std::vector<double> sum = daxtest::GraphTree::values(resp->getSummaryResponse(true));
    ASSERT_EQ(sum.size(), 500u);
    EXPECT_NEAR(sum[0], 12.0412, 1e-4);
    EXPECT_NEAR(sum[499], 12.0412, 1e-4);

    // The bypass item adds no stage: 0 dB, and so is the sum once rebuilt.
    ASSERT_EQ(tree.set("filter-type", 0), "");
    EXPECT_EQ(curve(1), std::vector<double>(500, 0.0));
    EXPECT_EQ(daxtest::GraphTree::values(resp->getSummaryResponse(false)), std::vector<double>(500, 0.0));
    // A type with no item empties the curve.
    ASSERT_EQ(tree.set("filter-type", 9), "");
    EXPECT_EQ(resp->getResponse(0), nullptr);
    EXPECT_EQ(resp->getResponse(3), nullptr);
    EXPECT_EQ(resp->getResponse(-1), nullptr);
}

TEST_F(FilterResponseTest, TheRateDecidesHowFarACurveReaches)
{
    ASSERT_EQ(tree.set("filter-type", 2), "");
    resp->setFrequencyRange(500, 20.0, 30000.0);
    // No rate reported yet: 44.1 kHz stands in.
    EXPECT_EQ(curve(0).size(), 478u);
    tree.setRates(48000.0, 96000.0);
    EXPECT_EQ(curve(0).size(), 500u);
    // The lowest frequency above the Nyquist frequency: nothing to draw.
    tree.setRates(20.0, 30.0);
    EXPECT_EQ(resp->getResponse(0), nullptr);
    ASSERT_NE(resp->getSummaryResponse(false), nullptr);
    EXPECT_EQ(resp->getSummaryResponse(false)->count, 0);
    // Without a grid nothing is computed.
    tree.setRates(44100.0, 44100.0);
    resp->setFrequencyRange(0, 20.0, 30000.0);
    EXPECT_EQ(resp->getResponse(0), nullptr);
}

TEST_F(FilterResponseTest, ZerosOfBiquadsAndFirsStayFinite)
{
    for (double type : {5.0, 6.0}) {
        ASSERT_EQ(tree.set("filter-type", type), "");
        const std::vector<double> v = curve(0);
        ASSERT_EQ(v.size(), 500u);
        for (double x : v)
            ASSERT_EQ(x, -2000.0) << type;
    }
}

TEST_F(FilterResponseTest, ThePointNearestTheBandFrequencyIsExact)
{
    ASSERT_EQ(tree.set("filter-type", 1), "");
    ASSERT_EQ(tree.set("freq", 1000.0), "");
    const std::vector<double> v = curve(0);
    ASSERT_EQ(v.size(), 500u);
    // The Magnus band at 1 kHz, evaluated at exactly 1 kHz.
    auto* magnus = tree.get<CAudioFilterGen>("ui.gens.magnus");
    ASSERT_NE(magnus, nullptr);
    CStringIntMap names;
    names.findOrInsert(CString("freq"))->value = 0;
    names.findOrInsert(CString("gain"))->value = 1;
    names.findOrInsert(CString("bw"))->value = 2;
    const double values[] = {1000.0, 12.0, 1.0};
    FilterGenParams params;
    params.index = &names;
    params.valueCount = 3;
    params.values = values;
    AudioFilterStageList stages;
    magnus->generate(stages, params, nullptr, 44100.0);
    ASSERT_EQ(stages.stages.count, 1);
    FrequencyTrigTable at;
    at.update(1, 2.0 * kPi * 1000.0 / 44100.0, 1.0);
    double p = 1.0, db = 0.0;
    filterResponseAddIIR(*stages.stages[0], at, &p, &db, 1);
    // round(499 ln(50) / ln(1000)) = 283, whose grid frequency is 1005 Hz.
    EXPECT_DOUBLE_EQ(v[283], db);
    EXPECT_NE(v[282], db);
    EXPECT_GT(db, v[284]);
}

TEST_F(FilterResponseTest, OnlyAPositiveFrequencyMovesAPoint)
{
    // A first-order section ignores the frequency; its curve is smooth.
    ASSERT_EQ(tree.set("filter-type", 3), "");
    ASSERT_EQ(tree.set("freq", 1000.0), "");
    const std::vector<double> reference = curve(0);
    ASSERT_EQ(reference.size(), 500u);
    for (double bad : {-1000.0, 0.0, 1e9}) {
        ASSERT_EQ(tree.set("freq", bad), "");
        const std::vector<double> v = curve(0);
        ASSERT_EQ(v.size(), 500u);
        // Point 0 keeps the response at 20 Hz, not at some other frequency.
        EXPECT_EQ(v[0], reference[0]) << bad;
    }
}

TEST_F(FilterResponseTest, ChangesMarkTheirCurvesDirty)
{
    CFilterResponse* wide = other("ui.wide");
    ASSERT_NE(wide, nullptr);
    wide->setFrequencyRange(100, 20.0, 20000.0);
    ASSERT_EQ(wide->curveCount(), 6);
    auto dirty = [&] {
        std::vector<int> out;
        for (const FilterResponseCurve* c : wide->curves)
            out.push_back(c->isDirty ? 1 : 0);
        return out;
    };
    auto clean = [&] {
        wide->getSummaryResponse(false);
        ASSERT_EQ(dirty(), std::vector<int>(6, 0));
    };
    auto* freq = tree.get<CUIParam>("ui.wide.freq-param");
    auto* type = tree.get<CUIParam>("ui.wide.filter-type-param");
    ASSERT_NE(freq, nullptr);
    ASSERT_NE(type, nullptr);
    struct Case {
        CUIParam* param;
        int32_t first, count;
        std::vector<int> dirty;
    };
    const Case cases[] = {
        {freq, 2, 3, {0, 0, 1, 1, 1, 0}},
        {type, 4, 5, {0, 0, 0, 0, 1, 1}},
        {freq, 0, 0, {1, 1, 1, 1, 1, 1}},
        {tree.get<CUIParam>("ui.resp.gain-param"), 0, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        clean();
        wide->onUIParamChange(c.param, c.first, c.count);
        EXPECT_EQ(dirty(), c.dirty) << c.first << " " << c.count;
    }
    clean();
    wide->onSampleRateChange();
    EXPECT_EQ(dirty(), std::vector<int>(6, 1));
    // The same grid again changes nothing.
    clean();
    wide->setFrequencyRange(100, 20.0, 20000.0);
    EXPECT_EQ(dirty(), std::vector<int>(6, 0));
}

TEST_F(FilterResponseTest, ASumWithoutItsOnlyBandIsFlat)
{
    CFilterResponse* single = other("ui.single");
    ASSERT_NE(single, nullptr);
    single->setFrequencyRange(500, 20.0, 20000.0);
    ASSERT_EQ(single->curveCount(), 1);
    EXPECT_NEAR(daxtest::GraphTree::values(single->getSummaryResponse(false))[0], 6.0206, 1e-4);
    single->isSumDirty = true;
    // No filter left in the sum: it passes everything.
    EXPECT_EQ(daxtest::GraphTree::values(single->getSummaryResponse(true)), std::vector<double>(500, 0.0));
}

// Makes a filter response in code with the given ui-params (name, genname,
// is-spline, value), simple parameters of the range 0..simpleMax; the error
// text.
std::string makeResponse(CObject* parent, const char* name, const char* splines,
    const std::vector<std::tuple<const char*, const char*, bool, double>>& params, CFilterResponse*& out,
    const char* simpleMax = "1")
{
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "gen-array").setFromText("ui.gens.array");
    attrMapFindOrInsertCStr(attrs, "sample-rate-monitor").setFromText("ui.monitor");
    attrMapFindOrInsertCStr(attrs, "spline-filters").setFromText(splines);
    attrMapFindOrInsertCStr(attrs, "combo-mode").setFromText("sum");
    attrMapFindOrInsertCStr(attrs, "combo-mode-peak").setFromText("max");
    CObject* made = nullptr;
    std::string error =
        daxtest::takeText(parent->createChild(made, "ui:filter-response", name, false, &attrs, nullptr));
    out = dynamic_cast<CFilterResponse*>(made);
    if (!out)
        return error + " (no response)";
    for (const auto& [paramName, genName, spline, value] : params) {
        CAttrMap p;
        attrMapFindOrInsertCStr(p, "is-simple-attr").setFromText("true");
        attrMapFindOrInsertCStr(p, "simple-max-value").setFromText(simpleMax);
        attrMapFindOrInsertCStr(p, "shared-attribute-value").setDouble(value);
        if (*genName)
            attrMapFindOrInsertCStr(p, "genname").setFromText(genName);
        if (spline)
            attrMapFindOrInsertCStr(p, "is-spline").setFromText("true");
        CObject* param = nullptr;
        error += daxtest::takeText(out->createChild(param, "ui:ui-param", paramName, false, &p, nullptr));
    }
    return error;
}

TEST_F(FilterResponseTest, ABandParameterBeforeTheSplinesIsLoggedAndUsed)
{
    daxtest::LogCapture log;
    CFilterResponse* made = nullptr;
    ASSERT_EQ(makeResponse(tree.find("ui"), "prec", "pts",
                  {{"gain-param", "gain", false, 0.0}, {"pts-param", "pts", true, 0.0}}, made),
        "");
    const std::vector<std::string> expected = {
        "Invalid filter 'gain' precedence. // ui.prec", "Invalid filter 'pts' precedence. // ui.prec"};
    std::vector<std::string> found;
    for (const std::string& line : log.lines)
        if (line.find("precedence") != std::string::npos)
            found.push_back(line);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(made->genParams.count, 2);
    made->destroy();
}

TEST_F(FilterResponseTest, TheCountParameterIsHeldToItsRange)
{
    struct Case {
        const char* simpleMax;
        double value;
        int32_t curves;
    };
    // The simple parameter's own range bounds the count, whatever range
    // it reports to controls (0..1).
    for (const Case& c : {Case {"1", 0.6, 1}, Case {"1", 1000.0, 1}, Case {"1", -3.0, 0}, Case {"1", 0.4, 0},
             Case {"8", 3.0, 3}, Case {"8", 1000.0, 8}, Case {"8", 7.6, 8}}) {
        CFilterResponse* made = nullptr;
        ASSERT_EQ(makeResponse(tree.find("ui"), "counted", "", {{"filter-count-param", "", false, c.value}}, made,
                      c.simpleMax),
            "");
        EXPECT_EQ(made->curveCount(), c.curves) << c.simpleMax << " " << c.value;
        made->destroy();
    }
}

TEST_F(FilterResponseTest, MeterValuesWeightTheCurvesWhileTheyArrive)
{
    ASSERT_EQ(tree.set("filter-type", 2), ""); // power 4 everywhere
    auto* listener = tree.get<CLevelMeterListener>("ui.resp.listener");
    ASSERT_NE(listener, nullptr);
    ASSERT_EQ(resp->listeners.count, 1);
    listener->setBandCount(3, true);
    listener->bandHasData[0] = 1;
    listener->bandLevel[0] = 0.5;
    listener->bandHasData[1] = 1;
    listener->bandLevel[1] = 0.0;
    tree.setTime(10.0);
    resp->onBandUpdate(0, 0, 1.0);
    resp->onBandUpdate(0, 1, 1.0);
    resp->onBandUpdate(0, 2, 1.0);
    // 20 log10(sqrt(4) x 0.5 + 0.5) = 3.5218 dB; weight 0 is 0 dB; no value
    // is weight 1, the plain curve.
    EXPECT_NEAR(daxtest::GraphTree::values(resp->getWeightedResponse(0))[7], 3.5218, 1e-4);
    EXPECT_EQ(daxtest::GraphTree::values(resp->getWeightedResponse(1)), std::vector<double>(500, 0.0));
    EXPECT_EQ(resp->getWeightedResponse(2), resp->getResponse(2));

    // Older data changes nothing; data of the same time is taken.
    listener->bandLevel[0] = 0.995;
    resp->onBandUpdate(0, 0, 0.5);
    EXPECT_NEAR(daxtest::GraphTree::values(resp->getWeightedResponse(0))[7], 3.5218, 1e-4);
    resp->onBandUpdate(0, 0, 1.0);
    EXPECT_EQ(resp->getWeightedResponse(0), resp->getResponse(0));

    // A value beyond full scale weights no more than the plain curve.
    listener->bandLevel[1] = 7.0;
    resp->onBandUpdate(0, 1, 2.0);
    EXPECT_EQ(resp->getWeightedResponse(1), resp->getResponse(1));

    // The weighted form drops out once values stop for inactive-timeout.
    tree.setTime(10.36);
    EXPECT_EQ(resp->getWeightedResponse(0), nullptr);
    tree.setTime(10.3);
    EXPECT_NE(resp->getWeightedResponse(0), nullptr);
    // A reset brings every weight back to 1.
    resp->curves[1]->weight = 0.0;
    resp->onBandUpdate(0, -1, -1.0);
    EXPECT_EQ(resp->curves[1]->weight, 1.0);
}

} // namespace
