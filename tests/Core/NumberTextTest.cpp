/*
 * Checks the conversions between text and numbers, mostly through tables where a row holds one
 * input and its expected result. The parsers return a value and report through an optional pointer
 * whether the text was accepted. The rows check both, since a rejected text still yields a value:
 * the caller's default for integers and booleans, a leading part of the number for doubles. The
 * formatting and rounding functions report no success flag, so their rows concentrate on signs,
 * padding and the ends of the integer ranges.
 */
#include "Core/Text/NumberText.h"
#include "support/ErrorText.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

using namespace dax;

namespace {

using dax::test::wideOf;

using daxtest::str;

} // namespace

// Digits beyond 32 bits wrap and still count as accepted: 4294967297 is 2^32 + 1 and gives 1, and
// 2147483648 gives INT_MIN. A sign may precede a hex prefix, but a prefix without digits is
// rejected.
TEST(NumberText, StrToIntTable) {
    struct Case { const char* text; bool ok; int32_t value; };
    const Case cases[] = {
        {"", false, -99},          {"-", false, -99},          {"0", true, 0},
        {"-0", true, 0},           {"0x", false, -99},         {"0x1F", true, 31},
        {"0X1f", true, 31},        {"#1F", true, 31},          {"$1f", true, 31},
        {"-0x10", true, -16},      {"-#10", true, -16},        {"007", true, 7},
        {"12a", false, -99},       {"+5", false, -99},         {" 5", false, -99},
        {"5 ", false, -99},        {"2147483647", true, INT_MAX},
        {"2147483648", true, INT_MIN}, {"4294967297", true, 1},
        {"-2147483648", true, INT_MIN}, {"99999999999", true, int32_t(99999999999LL & 0xFFFFFFFF)},
        {"0xFFFFFFFF", true, -1},  {"#", false, -99},          {"0g", false, -99},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected flag, so a parser that forgets to write it fails
        // the row.
        bool ok = !c.ok;
        EXPECT_EQ(strToInt(CString(c.text), -99, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    bool ok = false;
    EXPECT_EQ(strToInt(wideOf(U"-0x1f"), 0, &ok), -31);
    EXPECT_TRUE(ok);
    // U+0661 is a digit in Unicode but not in ASCII; the parser rejects the text and returns the
    // default 5.
    EXPECT_EQ(strToInt(wideOf(U"1\u0661"), 5, &ok), 5);
    EXPECT_FALSE(ok);
}

// Either a point or a comma separates the fraction, and digits must follow it. A rejected text
// keeps the number read so far, as in 12 for "12ab" and 100000 for "1e5x", but loses a fraction
// that has other text behind it: "1.5x" gives 1.
TEST(NumberText, StrToDoubleTable) {
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"1.5", true, 1.5},     {"1,5", true, 1.5},      {"-2.5e3", true, -2500},
        {"1e-3", true, 0.001},  {"+7", true, 7},         {".5", true, 0.5},
        {"5e3", true, 5000},    {"-2,5E-3", true, -0.0025},
        {"5.", false, 5},       {"5.e3", false, 5},      {"e5", false, 0},
        {"-", false, 0},        {"", false, 0},          {"1e", false, 1},
        {"1e+", false, 1},      {"0x10", false, 0},      {"1.2.3", false, 1},
        {"1e5x", false, 100000}, {"12ab", false, 12},    {"1.5x", false, 1},
        {"-12a", false, -12},   {"0", true, 0},          {"007.25", true, 7.25},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(strToDouble(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        ok = !c.ok;
        // Widens the row's ASCII text character by character, so both parsers must agree on value
        // and flag.
        std::u32string wide(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_DOUBLE_EQ(strToDoubleWide(wide.c_str(), &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    bool ok = true;
    // Null behaves like the empty text: value 0, not accepted.
    EXPECT_EQ(strToDouble(static_cast<const char*>(nullptr), &ok), 0);
    EXPECT_FALSE(ok);
}

// 1e400 is well-formed but lies above the largest double, about 1.8e308. The flag stays true, so a
// caller that needs a finite number has to test for that itself.
TEST(NumberText, StrToDoubleOverflowsToInfinity) {
    bool ok = false;
    EXPECT_TRUE(std::isinf(strToDouble("1e400", &ok)));
    EXPECT_TRUE(ok);
}

// Numbers count as true from a magnitude of 0.5 on, so "-0.5" is true and "0.49" false. The words
// are case-sensitive: "TRUE" is rejected and appears with both defaults to show that the default
// comes back.
TEST(NumberText, StrToBoolTable) {
    struct Case { const char* text; bool def; bool ok; bool value; };
    const Case cases[] = {
        {"0", true, true, false},     {"false", true, true, false},
        {"1", false, true, true},     {"true", false, true, true},
        {"0.5", false, true, true},   {"-0.5", false, true, true},
        {"0.49", true, true, false},  {"2", false, true, true},
        {"TRUE", false, false, false}, {"TRUE", true, false, true},
        {"yes", true, false, true},   {"", true, false, true},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(strToBool(CString(c.text), c.def, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_TRUE(strToBool(wideOf(U"true"), false));
    EXPECT_TRUE(strToBool(wideOf(U"0,75"), false));
}

TEST(NumberText, FixedPointTable) {
    // The value is an integer scaled by ten to the power of decimals: 5 with 4 decimals is
    // "0.0005". INT64_MIN is listed because its magnitude does not fit in int64_t, so simply
    // negating it would overflow.
    struct Case { int64_t value; int32_t decimals; const char* text; };
    const Case cases[] = {
        {12345, 2, "123.45"}, {5, 4, "0.0005"}, {-5, 1, "-0.5"}, {0, 4, "0.0000"},
        {100, 2, "1.00"},     {-12345, 2, "-123.45"},
        {INT64_MIN, 19, "-0.9223372036854775808"},
        {INT64_MAX, 1, "922337203685477580.7"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(strFromFixedPoint(c.value, c.decimals)), c.text);
}

TEST(NumberText, IntegerFormattingTable) {
    // The width is a minimum that includes the minus sign: -5 at width 3 becomes "-05", while
    // 12345 is not cut. Negative numbers keep a minus sign in other radixes too.
    struct Case { int64_t value; int32_t width; int32_t radix; const char* text; };
    const Case cases[] = {
        {-5, 3, 10, "-05"},  {5, 3, 10, "005"},  {12345, 3, 10, "12345"}, {255, 0, 16, "FF"},
        {0, 0, 10, "0"},     {0, 3, 10, "000"},  {INT32_MIN, 0, 10, "-2147483648"},
        {35, 0, 36, "Z"},    {-10, 0, 2, "-1010"},
    };
    for (const Case& c : cases) {
        // Guards the cast below, which would change a larger value and compare the wrong number.
        if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
            EXPECT_EQ(str(strConstructFromInt(int32_t(c.value), c.width, c.radix)), c.text);
        }
        EXPECT_EQ(str(strConstructFromInt64(c.value, c.width, c.radix)), c.text);
    }
    EXPECT_EQ(str(strConstructFromInt64(INT64_MIN)), "-9223372036854775808");
    // The requested 500 characters are capped at 129.
    EXPECT_EQ(strConstructFromInt(7, 500).length(), 129);
    EXPECT_EQ(str(strConstructFromInt(42)), "42");
}

// Half away from zero, saturating at the 32-bit range; NaN gives 0.
TEST(NumberText, RoundHalfAwayToInt32Table)
{
    // Casting an out-of-range double or NaN to an integer is undefined in C++, which is why these
    // inputs need defined results of their own.
    const struct {
        double x;
        int32_t rounded;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-2.49, -2}, {0.0, 0}, {2147483647.4, INT32_MAX},
        {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfAwayToInt32(c.x), c.rounded) << c.x;
}

// The same rule at 64 bits, up to the range's ends.
TEST(NumberText, RoundHalfAwayToInt64Table)
{
    // Doubles are sparse here: 4503599627370495.5 is 2^52 - 0.5, and 9223372036854774784 is the
    // largest double below 2^63. The literal 9223372036854775807.0 itself becomes 2^63, one past
    // INT64_MAX, and must saturate.
    const struct {
        double x;
        int64_t rounded;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.0, 0},
        {4503599627370495.5, 4503599627370496}, {-4503599627370495.5, -4503599627370496},
        {9223372036854774784.0, 9223372036854774784}, {-9223372036854774784.0, -9223372036854774784},
        {9223372036854775807.0, INT64_MAX}, {-9223372036854775808.0, INT64_MIN}, {1e300, INT64_MAX},
        {-1e300, INT64_MIN}, {INFINITY, INT64_MAX}, {-INFINITY, INT64_MIN}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfAwayToInt64(c.x), c.rounded) << c.x;
}
