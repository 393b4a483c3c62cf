/*
 * Stores one argument in an attribute map in several forms and checks what the integer, double,
 * boolean and text readers make of each. A table row pairs a store function with the expected
 * results, and the loop builds a new map per row so that no converted form carries over to the
 * next. A separate test reads a name that was never stored.
 */
#include "Core/Objects/AttrMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace dax;

namespace {

std::string narrow(const CString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i)
        out += char(s.charAt(i));
    return out;
}

// One argument "v" stored in one form, and what each reader gives for it
// (the fallbacks being 7, 0.5 and true).
struct ArgCase {
    const char* name;
    void (*store)(CAttrValue&);
    int32_t asInt;
    double asDouble;
    bool asBool;
    const char* asText;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 7 or 0.5 here means that the stored value has no such form and the reader gave its fallback.
// The text "false" shows the readers deciding separately: it has no number, yet it still reads as
// a boolean.
const ArgCase kArgCases[] = {
    {"integer", [](CAttrValue& v) { v.setInt(-3); }, -3, -3.0, true, "-3"},
    {"real rounds half away", [](CAttrValue& v) { v.setDouble(2.5); }, 3, 2.5, true, "2.5000"},
    {"real below zero", [](CAttrValue& v) { v.setDouble(-2.6); }, -3, -2.6, true, "-2.6000"},
    {"boolean", [](CAttrValue& v) { v.setBool(true); }, 1, 1.0, true, "true"},
    {"text of a real", [](CAttrValue& v) { v.setText(CString("2.6")); }, 3, 2.6, true, "2.6"},
    {"text of an integer", [](CAttrValue& v) { v.setText(CString("12")); }, 12, 12.0, true, "12"},
    {"text false", [](CAttrValue& v) { v.setText(CString("false")); }, 7, 0.5, false, "false"},
    {"text no number", [](CAttrValue& v) { v.setText(CString("abc")); }, 7, 0.5, true, "abc"},
    {"empty", [](CAttrValue& v) { v.setEmpty(); }, 7, 0.5, true, ""},
    {"not finite", [](CAttrValue& v) { v.setDouble(kNaN); }, 7, 0.5, false, "nan"},
};

} // namespace

TEST(AttrArgs, EveryReaderMeansTheSameInEveryForm)
{
    for (const ArgCase& c : kArgCases) {
        CAttrMap args;
        c.store(attrMapFindOrInsertCStr(args, "v"));
        EXPECT_EQ(attrArgInt(args, "v", 7), c.asInt) << c.name;
        EXPECT_DOUBLE_EQ(attrArgDouble(args, "v", 0.5), c.asDouble) << c.name;
        EXPECT_EQ(attrArgBool(args, "v", true), c.asBool) << c.name;
        // The text of the row that is not finite is left out of the comparison, so its asText is
        // never checked.
        if (std::string(c.name) != "not finite") {
            EXPECT_EQ(narrow(attrArgText(args, "v")), c.asText) << c.name;
        }
    }
}

TEST(AttrArgs, AMissingArgumentGivesTheFallbackAndIsNotAdded)
{
    CAttrMap args;
    EXPECT_EQ(attrArgInt(args, "v", -1), -1);
    EXPECT_EQ(attrArgInt(args, "v"), 0);
    EXPECT_EQ(attrArgDouble(args, "v", 4.0), 4.0);
    EXPECT_FALSE(attrArgBool(args, "v"));
    EXPECT_TRUE(attrArgText(args, "v").isEmpty());
    // Reads must not insert: after the five reads above the name is still absent from the map.
    EXPECT_EQ(attrMapFind(args, "v"), nullptr);
}
