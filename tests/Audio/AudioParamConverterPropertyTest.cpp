// Every converter over its range: a value written as text and read back
// comes out the same within the text's precision, in every text mode.
#include "Audio/AudioParamStorage.h"
#include "Audio/Decibels.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace dax;

namespace {

constexpr double kDb = kDbPerNeper;

struct RangeCase {
    const char* converter;
    double lo, hi;
    // The largest difference the text may hide, in the unit the text is
    // read back in (relative for gains, which compare in dB).
    bool inDb;
};

// Half a unit of the last decimal of the text, plus rounding slack.
double tolerance(const std::string& text)
{
    std::string digits = text;
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == '*'))
        digits.pop_back();
    const size_t dot = digits.find('.');
    const int decimals = dot == std::string::npos ? 0 : int(digits.size() - dot - 1);
    return 0.5 * std::pow(10.0, -decimals) * 1.000001 + 1e-12;
}

double readBack(const CAudioParamConverter* c, const CAudioParamInfo& info, const std::string& text, bool* ok)
{
    return c->textToValue(info, 0, CString(text.c_str()), ok);
}

} // namespace

TEST(ConverterProperty, TextRoundTripsWithinItsPrecision)
{
    const std::vector<RangeCase> cases{
        {"gain", std::exp(-66 / kDb), std::exp(18 / kDb), true},
        {"freq", 20, 20000, false},
        {"bw", 0.01, 7, false},
        {"percent", -1, 1, false},
        {"real", -100, 100, false},
        {"real0", -100, 100, false},
        {"time", 0.0001, 2, false},
        {"time-sec", 0.01, 20, false},
        {"time-precise", 0.0001, 2, false},
        {"enum-filter", 0, 5, false},
    };
    std::mt19937 rng(7);
    for (const RangeCase& rc : cases) {
        daxtest::TestInfo ti({rc.converter}, {rc.lo}, {rc.hi});
        const CAudioParamConverter* c = daxtest::converter(rc.converter);
        ASSERT_NE(c, nullptr) << rc.converter;
        for (int n = 0; n < 2000; ++n) {
            const double x = std::uniform_real_distribution<double>(0, 1)(rng);
            double v = c->normToPlain(ti.info, 0, x);
            if (std::string(rc.converter) == "enum-filter")
                v = paramRound(v);
            for (int32_t mode : {kParamTextNormal, kParamTextPrecise, kParamTextCompact}) {
                if (std::string(rc.converter) == "enum-filter" && mode == kParamTextCompact)
                    continue; // three letters of the short name need not be unique
                const std::string text = daxtest::str(c->valueToText(ti.info, 0, nullptr, mode, v));
                // Compact times in thousands of the unit ("1.5*") are for
                // display only: there is no unit suffix to read them back.
                if (!text.empty() && text.back() == '*')
                    continue;
                bool ok = false;
                const double back = readBack(c, ti.info, text, &ok);
                ASSERT_TRUE(ok) << rc.converter << " mode " << mode << " text " << text;
                double tol = tolerance(text);
                double a = v, b = back;
                if (rc.inDb) {
                    a = std::log(v) * kDb;
                    b = std::log(back) * kDb;
                } else if (std::string(rc.converter) == "percent") {
                    a *= 100;
                    b *= 100;
                } else if (std::string(rc.converter).rfind("time", 0) == 0) {
                    const double scale = std::string(rc.converter) == "time-sec" ? 1.0 : 0.001;
                    a /= scale;
                    b /= scale;
                } else if (std::string(rc.converter) == "freq" && text.back() == 'k') {
                    tol *= 1000;
                }
                // A value clamped at the range's end reads back inside it.
                EXPECT_NEAR(a, b, tol) << rc.converter << " mode " << mode << " value " << v << " text " << text;
            }
        }
    }
}

TEST(ConverterProperty, NormalisedRoundTrips)
{
    const std::vector<RangeCase> cases{
        {"gain", std::exp(-66 / kDb), std::exp(18 / kDb), true}, {"gain-th", std::exp(-66 / kDb), std::exp(18 / kDb), true},
        {"freq", 20, 20000, false}, {"log-pow2", 20, 20000, false}, {"bw", 0.01, 7, false},
        {"percent", -1, 1, false}, {"real", -100, 100, false}, {"time", 0.0001, 2, false},
        {"time-log", 0.0001, 2, false}, {"time-exact", 0.0001, 2, false},
    };
    for (const RangeCase& rc : cases) {
        daxtest::TestInfo ti({rc.converter}, {rc.lo}, {rc.hi});
        const CAudioParamConverter* c = daxtest::converter(rc.converter);
        for (int n = 0; n <= 1000; ++n) {
            const double x = n / 1000.0;
            const double v = c->normToPlain(ti.info, 0, x);
            EXPECT_NEAR(c->plainToNorm(ti.info, 0, v), x, 1e-9) << rc.converter << " " << x;
            EXPECT_NEAR(c->displayToNorm(ti.info, 0, c->normToDisplay(ti.info, 0, x)), x, 1e-9)
                << rc.converter << " " << x;
        }
    }
}
