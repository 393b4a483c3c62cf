// Link, link-state and bypass-state definitions: parsing, ranges, and the
// tests of the states against parameter values.
#include "../ParamTestSupport.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace graphtest;

namespace {

// Builds one definition from a tag and its attributes and returns the error text, empty on
// success. A caller that passes out gets null there if the object is missing or not a T. Without
// out, T can't be deduced and must be named, as the refusal tests do.
template <class T> std::string make(const char* tag, const daxtest::Attrs& attrs, T** out = nullptr)
{
    CObject* obj = nullptr;
    std::string error = daxtest::makeObject(scratch(), tag, "def", attrs, &obj);
    if (out)
        *out = dynamic_cast<T*>(obj);
    return error;
}

// Cuts the text at its first line break, so a test compares only the message itself. Without a
// line break, find gives npos and substr returns the whole text.
std::string messageLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// A storage of one group holding one value.
struct Value {
    explicit Value(double v)
    {
        s.reset(1, kParamDataFloat, /*singleGroup=*/false, /*singleElement=*/false);
        s.setGroupCount(1);
        set(v);
    }
    // Replaces the stored value through the ordinary update path. The update points at the
    // parameter v, which exists only until this call returns.
    void set(double v)
    {
        CAudioParamUpdate u;
        u.elementCount = 1;
        u.isReplacing = true;
        u.values = &v;
        s.applyUpdate(u);
    }
    CAudioParamStorage s;
};

} // namespace

// The number after the slash is the port, and an end without a slash gets port 0. "*" is kept as a
// plain name. With the state attributes absent, stateId is -1 and the bypass list is empty.
TEST(ProcessLinks, EndsAreNamesWithOptionalPorts)
{
    struct Case {
        const char* src;
        const char* dst;
        const char* srcName;
        int32_t srcPort;
        const char* dstName;
        int32_t dstPort;
    };
    const Case cases[] = {
        {"modHarm2/1", "modOutput", "modHarm2", 1, "modOutput", 0},
        {"*/1", "x/2", "*", 1, "x", 2},
        {"*", "*", "*", 0, "*", 0},
    };
    for (const Case& c : cases) {
        CAudioProcessLinkDef* link = nullptr;
        ASSERT_EQ(make("audio:process-link", {{"src", c.src}, {"dst", c.dst}}, &link), "") << c.src;
        EXPECT_EQ(daxtest::str(link->sourceName), c.srcName);
        EXPECT_EQ(link->sourcePort, c.srcPort);
        EXPECT_EQ(daxtest::str(link->destName), c.dstName);
        EXPECT_EQ(link->destPort, c.dstPort);
        EXPECT_EQ(link->stateId, -1);
        EXPECT_EQ(link->bypassStateIds.count, 0);
    }
}

// An empty name before the slash is reported as a process fault, anything other than a port number
// after it as a port fault. The message quotes the whole attribute value, not just the bad part.
TEST(ProcessLinks, MalformedLinksAreRefused)
{
    struct Case {
        daxtest::Attrs attrs;
        const char* message;
    };
    const Case cases[] = {
        {{{"dst", "b"}}, "No 'src' attribute defined."},
        {{{"src", "a"}}, "No 'dst' attribute defined."},
        {{{"src", "x/"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value 'x/' specified."},
        {{{"src", "x/-2"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value 'x/-2' specified."},
        {{{"src", "/3"}, {"dst", "b"}}, "Invalid process in the 'src' attribute value '/3' specified."},
        {{{"src", "a"}, {"dst", "b/q"}}, "Invalid port in the 'dst' attribute value 'b/q' specified."},
        {{{"src", "a"}, {"dst", "/1"}}, "Invalid process in the 'dst' attribute value '/1' specified."},
        {{{"src", "a"}, {"dst", "b"}, {"state-id", "-2"}}, "Invalid state identifier '-2' specified."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageLine(make<CAudioProcessLinkDef>("audio:process-link", c.attrs)), c.message) << c.message;
}

// Unlike the state-id "-2" refused above, an empty or non-numeric one is accepted and reads as -1.
// Of the bypass list "33 x -1" only 33 remains, and extra blanks don't matter.
TEST(ProcessLinks, StateAndBypassIdsRead)
{
    struct Case {
        const char* state;
        int32_t stateId;
        const char* bypass;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {"", -1, "33 34", {33, 34}},
        {"abc", -1, "33 x -1", {33}},
        {"5", 5, "  7  ", {7}},
    };
    for (const Case& c : cases) {
        CAudioProcessLinkDef* link = nullptr;
        ASSERT_EQ(make("audio:process-link",
                      {{"src", "a"}, {"dst", "b"}, {"state-id", c.state}, {"bypass-state-id", c.bypass}}, &link),
            "");
        EXPECT_EQ(link->stateId, c.stateId) << c.state;
        EXPECT_EQ(std::vector<int32_t>(link->bypassStateIds.begin(), link->bypassStateIds.end()), c.ids) << c.bypass;
    }
}

// Bounds are held as whole numbers of steps. With no step given it is 0.01, so 0.5 becomes 50;
// with a step of 0.5, the bounds 1 and 3 become 2 and 6. Blanks and a decimal comma are accepted.
TEST(ProcessLinks, RangesParseIntoSteps)
{
    // One object takes all the parses in turn, so each success must overwrite what the one before
    // left, such as the inclusive flags and the step.
    ValueRange r;
    ASSERT_TRUE(r.parse("[0.5;*)"));
    EXPECT_EQ(r.low, 50);
    EXPECT_TRUE(r.lowInclusive);
    EXPECT_TRUE(r.highUnbounded);
    EXPECT_EQ(r.step, 0.01);
    ASSERT_TRUE(r.parse("(0;10;1]"));
    EXPECT_EQ(r.low, 0);
    EXPECT_FALSE(r.lowInclusive);
    EXPECT_EQ(r.high, 10);
    EXPECT_TRUE(r.highInclusive);
    EXPECT_EQ(r.step, 1.0);
    ASSERT_TRUE(r.parse("[ 1 ; 3 ; 0,5 ]"));
    EXPECT_EQ(r.low, 2);
    EXPECT_EQ(r.high, 6);
    // Refused: reversed, unclosed, too short, a step of 0, bounds beyond 32
    // bits, parts that do not read, too many parts.
    for (const char* bad : {"[3;1]", "[1;2", "[*]", "[1;3;0]", "[0;1;1e-12]", "[x;1]", "[1;2;3;4]", "{1;2}"}) {
        EXPECT_FALSE(r.parse(bad)) << bad;
        // The range was valid from the last good parse, so this also shows that a refused text
        // clears the flag.
        EXPECT_FALSE(r.valid) << bad;
    }
}

// The message names the attribute at fault, so a bad second range is reported as 'and-range' even
// though the first condition is complete.
TEST(ProcessLinks, BypassStateDefinitionsAreChecked)
{
    struct Case {
        daxtest::Attrs attrs;
        const char* message;
    };
    const Case cases[] = {
        {{{"id", "1"}}, "Invalid parameter name specified."},
        {{{"param", "p"}, {"range", "[3;1]"}}, "Invalid 'range' attribute value '[3;1]' specified."},
        {{{"param", "p"}, {"range", "[1;3;0]"}}, "Invalid 'range' attribute value '[1;3;0]' specified."},
        {{{"param", "p"}, {"and-param", "q"}, {"and-range", "[*]"}},
            "Invalid 'and-range' attribute value '[*]' specified."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageLine(make<CAudioProcessBypassStateDef>("audio:process-bypass-state", c.attrs)), c.message)
            << c.message;
    EXPECT_EQ(messageLine(make<CAudioProcessLinkStateDef>("test:process-link-state", {})),
        "Invalid parameter name specified.");
}

// A single value holds with a tolerance: 0.05 away still matches, 0.1 away doesn't. For a range,
// the parameter is rounded to steps first: with [1;3] as 100 to 300, 2.996 gives 300 and holds,
// while 3.006 gives 301 and 0.994 gives 99, both outside.
TEST(ProcessLinks, BypassStateHoldsNearItsValueOrInsideItsRange)
{
    struct Case {
        daxtest::Attrs attrs;
        std::vector<std::pair<double, bool>> values;
    };
    // The huge values lie far beyond 32 bits when counted in steps, yet must still compare as
    // above the lower bound: 1e12 is inside [0.5;*), so the inverted state is false.
    const Case cases[] = {
        {{{"value", "1.0"}}, {{0.95, true}, {1.05, true}, {0.85, false}, {1.1, false}}},
        {{{"value", "1.0"}, {"is-inverted", "true"}}, {{0.95, false}, {1.1, true}}},
        {{{"range", "[1;3]"}}, {{1.0, true}, {2.996, true}, {3.006, false}, {0.994, false}}},
        {{{"range", "(1;3)"}}, {{1.0, false}, {3.0, false}, {2.0, true}}},
        {{{"range", "[*;*]"}}, {{-1e9, true}, {1e300, true}}},
        {{{"range", "[0.5;*)"}, {"is-inverted", "true"}}, {{0.2, true}, {0.5, false}, {1e12, false}}},
    };
    for (const Case& c : cases) {
        daxtest::Attrs attrs = c.attrs;
        // The parameter name is required. It is appended last so that attrs[0] remains the value
        // or range printed on failure.
        attrs.push_back({"param", "p"});
        CAudioProcessBypassStateDef* def = nullptr;
        ASSERT_EQ(make("audio:process-bypass-state", attrs, &def), "");
        for (const auto& [x, holds] : c.values) {
            Value v(x);
            BypassStateBinding b;
            b.def = def;
            b.value = &v.s;
            EXPECT_EQ(evaluateBypassState(b, 0), holds) << c.attrs[0].second << " at " << x;
        }
    }
}

// Both conditions must hold, whether they are given as ranges or as values. With x = 1.5 and y =
// 7.0 the first range is met but 7.0 is above 6, so the state is false.
TEST(ProcessLinks, TwoParameterBypassStatesNeedBoth)
{
    CAudioProcessBypassStateDef* ranges = nullptr;
    ASSERT_EQ(make("audio:process-bypass-state",
                  {{"param", "p"}, {"range", "[1;2]"}, {"and-param", "q"}, {"and-range", "[5;6]"}}, &ranges),
        "");
    CAudioProcessBypassStateDef* values = nullptr;
    ASSERT_EQ(make("audio:process-bypass-state",
                  {{"param", "p"}, {"value", "1"}, {"and-param", "q"}, {"and-value", "2"}}, &values),
        "");
    struct Case {
        CAudioProcessBypassStateDef* def;
        double x, y;
        bool holds;
    };
    const Case cases[] = {
        {ranges, 1.5, 5.5, true},
        {ranges, 1.5, 7.0, false},
        {ranges, 0.0, 5.5, false},
        {values, 1.0, 2.0, true},
        {values, 1.0, 3.0, false},
        {values, 0.0, 2.0, false},
    };
    for (const Case& c : cases) {
        Value x(c.x), y(c.y);
        BypassStateBinding b;
        b.def = c.def;
        b.value = &x.s;
        // The second condition is bound by this flag together with its own storage; x and y must
        // outlive the binding, which only points into them.
        b.hasSecond = true;
        b.secondValue = &y.s;
        EXPECT_EQ(evaluateBypassState(b, 0), c.holds) << c.x << ", " << c.y;
    }
}

// The sentinel -99999 stands for a state that can't be read, either for lack of a parameter or
// because its storage is empty.
TEST(ProcessLinks, LinkStateIsTheRoundedFirstValue)
{
    LinkStateBinding b;
    EXPECT_EQ(readLinkState(b), -99999) << "no parameter";
    CAudioParamStorage none;
    b.value = &none;
    EXPECT_EQ(readLinkState(b), -99999) << "no values";
    // Halves round away from zero: -4.5 gives -5, where adding 0.5 and rounding down would give
    // -4.
    const std::pair<double, int32_t> cases[] = {{4.5, 5}, {-4.5, -5}, {4.49, 4}, {0.0, 0}};
    for (const auto& [x, state] : cases) {
        Value v(x);
        // The storage dies at the end of each pass, so the binding must be pointed at a live one
        // before every read.
        b.value = &v.s;
        EXPECT_EQ(readLinkState(b), state) << x;
    }
    // A group that does not exist reads the first default.
    Value v(1.0);
    const double defaults[] = {6.0};
    v.s.setDefaults(defaults, 1, nullptr);
    b.value = &v.s;
    // Only group 0 exists, so the result must be the default 6 and not the stored 1.
    b.groupIndex = 3;
    EXPECT_EQ(readLinkState(b), 6);
}
