/*
 * Checks the parameter converters against fixed examples: plain values to text, text back to
 * values, and both ways between values, display units and positions from 0 to 1. Converters are
 * fetched by name from a shared folder, while a TestInfo supplies the range, state names and
 * switch entries they work on, so one converter can be tried on several ranges. Other tests make
 * converters from attributes to see how names are split and bad settings refused. The last test
 * loads the shared definitions into a tree of its own and looks up a few converters there.
 */
#include "Audio/Converters/AudioParamConverterEnum.h"
#include "Audio/Converters/AudioParamConverterFreq.h"
#include "Audio/Converters/AudioParamConverterGain.h"
#include "Audio/Converters/AudioParamConverterTime.h"
#include "Core/Streams/ResourceReader.h"
#include "ParamTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace dax;
using daxtest::TestInfo;

namespace {

// Formats with index 0 and a null pool, so it does not suit converters that look up stored
// strings. The converter comes from cvt alone; ti gives only the info, whatever converter it was
// built with.
std::string text(const char* cvt, const TestInfo& ti, int32_t mode, double v)
{
    return daxtest::str(daxtest::converter(cvt)->valueToText(ti.info, 0, nullptr, mode, v));
}

// The value is in plain units, a factor for gains and seconds for times, though the expected text
// may be in dB or milliseconds.
struct TextCase {
    const char* converter;
    int32_t mode;
    double value;
    const char* expected;
};

} // namespace

TEST(Converter, TextForms)
{
    TestInfo gain({"gain"}, {dbToGain(-66)}, {dbToGain(18)});
    TestInfo freq({"freq"}, {20}, {20000});
    // Serves several converters below, since each case names its own; only the wide range matters
    // here.
    TestInfo any({"real"}, {-1000}, {1000});
    // The cases sit where the form of the text changes. In mode 1 a gain of 9.96 dB rounds to 10
    // and drops its decimal, while 3.44 dB keeps one. Zero, negative and NaN gains have no
    // logarithm to show and give "-inf". A "real0" of 2.5 gives "3", so a half does not go to the
    // even number, and -0.004 gives "0.00" without a minus sign. For "time" in mode 1, 1.5 s is
    // 1500 ms, shown in thousands as "1.5*".
    const std::vector<std::pair<const TestInfo*, TextCase>> cases{
        {&gain, {"gain", 0, 1.0, "0.0"}},
        {&gain, {"gain", 1, 1.0, "0"}},
        {&gain, {"gain", 3, 0.5, "-6.02"}},
        {&gain, {"gain", 1, dbToGain(0.004), "0"}},
        {&gain, {"gain", 1, dbToGain(3.44), "3.4"}},
        {&gain, {"gain", 1, dbToGain(9.96), "10"}},
        {&gain, {"gain", 1, dbToGain(-24), "-24"}},
        {&gain, {"gain", 0, 0.0, "-inf"}},
        {&gain, {"gain", 1, -1.0, "-inf"}},
        {&gain, {"gain", 3, std::nan(""), "-inf"}},
        {&freq, {"freq", 0, 440, "440"}},
        {&freq, {"freq", 0, 20, "20.0"}},
        {&freq, {"freq", 0, 99.9, "99.9"}},
        {&freq, {"freq", 0, 1234.5, "1.23k"}},
        {&freq, {"freq", 0, 12345, "12.3k"}},
        {&freq, {"freq", 0, 20000, "20.0k"}},
        {&freq, {"freq", 1, 9.94, "9.9"}},
        {&freq, {"freq", 1, 999.94, "1000"}},
        {&freq, {"freq", 1, 1234, "1.2k"}},
        {&freq, {"freq", 1, 15000, "15k"}},
        {&freq, {"freq", 3, 1000, "1000.00"}},
        {&any, {"bw", 0, 0.5, "0.50"}},
        {&any, {"bw", 3, 0.5, "0.500"}},
        {&any, {"percent", 0, 0.255, "25.5"}},
        {&any, {"percent", 1, 0.255, "26"}},
        {&any, {"real", 0, 18, "18.00"}},
        {&any, {"real", 3, 18, "18.00"}},
        {&any, {"real", 1, 9.94, "9.9"}},
        {&any, {"real", 1, 9.96, "10"}},
        {&any, {"real", 1, 14, "14"}},
        {&any, {"real", 0, -0.004, "0.00"}},
        {&any, {"real0", 0, 2.5, "3"}},
        {&any, {"time", 0, 0.0015, "1.50"}},
        {&any, {"time", 0, 0.015, "15.0"}},
        {&any, {"time", 0, 0.5, "500"}},
        {&any, {"time", 1, 1.5, "1.5*"}},
        {&any, {"time", 1, 15, "15*"}},
        {&any, {"time", 1, 0.0004, "0.4"}},
        {&any, {"time", 1, 0.00004, "0"}},
        {&any, {"time", 1, 0.15, "150"}},
        {&any, {"time-precise", 0, 0.0015, "1.500"}},
        {&any, {"time-precise", 0, 0.015, "15.00"}},
        {&any, {"time-precise", 0, 0.5, "500.0"}},
        {&any, {"time-exact", 0, 0.5, "500.00"}},
        {&any, {"time-sec", 0, 2, "2.00"}},
    };
    for (const auto& [ti, c] : cases)
        EXPECT_EQ(text(c.converter, *ti, c.mode, c.value), c.expected)
            << c.converter << " mode " << c.mode << " value " << c.value;
}

TEST(Converter, ParsingWithUnitsAndSuffixes)
{
    TestInfo gain({"gain"}, {dbToGain(-66)}, {dbToGain(18)});
    TestInfo freq({"freq"}, {20}, {20000});
    bool ok = false;
    // The text is in dB and the result a factor: 10^(-6/20) is about 0.50119.
    EXPECT_NEAR(daxtest::converter("gain")->textToValue(gain.info, 0, "-6", &ok), 0.50119, 1e-5);
    EXPECT_TRUE(ok);
    // On unreadable text the clamped call returns the bottom of the range. It is not just the
    // unclamped result held in range: that is 1.0, or 0 dB, which already lies between -66 and 18
    // dB.
    EXPECT_DOUBLE_EQ(daxtest::converter("gain")->textToValue(gain.info, 0, "abc", &ok), dbToGain(-66));
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(daxtest::converter("gain")->textToValueUnclamped(gain.info, 0, "abc", nullptr), 1.0);
    // 40 dB is a valid number above the range, so it is held at 18 dB. The null flag shows that a
    // caller may leave the result unchecked.
    EXPECT_DOUBLE_EQ(daxtest::converter("gain")->textToValue(gain.info, 0, "40", nullptr), dbToGain(18));

    EXPECT_DOUBLE_EQ(daxtest::converter("freq")->textToValue(freq.info, 0, "2.5k", &ok), 2500);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(daxtest::converter("freq")->textToValue(freq.info, 0, "2.5K", &ok), 2500);
    // A lone suffix has no number before it and fails, yet returns 20000, while "x" fails with 20.
    // The value alone does not reveal a failure, so the flag has to be read.
    EXPECT_DOUBLE_EQ(daxtest::converter("freq")->textToValue(freq.info, 0, "k", &ok), 20000);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(daxtest::converter("freq")->textToValue(freq.info, 0, "x", &ok), 20);
    EXPECT_DOUBLE_EQ(daxtest::converter("freq")->textToValueUnclamped(freq.info, 0, "30k", &ok), 30000);
    EXPECT_DOUBLE_EQ(daxtest::converter("freq")->textToValueUnclamped(freq.info, 0, "zz", &ok), 0);

    TestInfo any({"real"}, {-1000}, {1000});
    EXPECT_DOUBLE_EQ(daxtest::converter("percent")->textToValue(any.info, 0, "50", &ok), 0.5);
    EXPECT_DOUBLE_EQ(daxtest::converter("time")->textToValue(any.info, 0, "500.0", &ok), 0.5);
    EXPECT_DOUBLE_EQ(daxtest::converter("time")->textToValueUnclamped(any.info, 0, "q", &ok), 0);
    // The fallback for unreadable text differs by converter: 0.001 here, 0 for "time" and "freq",
    // 1.0 for "gain".
    EXPECT_DOUBLE_EQ(daxtest::converter("bw")->textToValueUnclamped(any.info, 0, "q", &ok), 0.001);
    EXPECT_FALSE(ok);
    // A comma is read as the decimal point, so "1,5" is one and a half and not 1 or 15.
    EXPECT_DOUBLE_EQ(daxtest::converter("real")->textToValue(any.info, 0, "1,5", &ok), 1.5);
    // Text cannot be turned into a pool id here, so the converter reports success with 0 for
    // whatever it is given.
    EXPECT_DOUBLE_EQ(daxtest::converter("text")->textToValue(any.info, 0, "anything", &ok), 0);
    EXPECT_TRUE(ok);
}

TEST(Converter, TextConverterReadsThePool)
{
    // The parameter's value is the id of a string in the pool. An id the pool lacks, or no pool at
    // all, gives empty text instead of failing.
    TestInfo ti({"text"}, {0}, {8388608}, 1);
    CAudioParamData pool;
    const int32_t id = pool.addString("hello");
    auto* c = daxtest::converter("text");
    EXPECT_EQ(daxtest::str(c->valueToText(ti.info, 0, &pool, 0, id)), "hello");
    EXPECT_EQ(daxtest::str(c->valueToText(ti.info, 0, &pool, 0, id + 1)), "");
    EXPECT_EQ(daxtest::str(c->valueToText(ti.info, 0, nullptr, 0, id)), "");
}

TEST(Converter, SwitchEntry)
{
    TestInfo ti({"freq"}, {20}, {20000});
    // The value and its name are paired by position in the two lists, so both must be added
    // together.
    ti.info.switchValues.append(1000);
    strListAdd(ti.info.switchNames, "Max");
    auto* f = daxtest::converter("freq");
    // Values close to a switch value take its name: 996 is 4 away from 1000 and shows "Max", 994
    // is 6 away and shows as a number. Reading "Max" gives exactly 1000, so 996 does not survive a
    // round trip.
    EXPECT_EQ(daxtest::str(f->valueToText(ti.info, 0, nullptr, 0, 996)), "Max");
    EXPECT_EQ(daxtest::str(f->valueToText(ti.info, 0, nullptr, 0, 994)), "994");
    bool ok = false;
    EXPECT_DOUBLE_EQ(f->textToValue(ti.info, 0, "Max", &ok), 1000);
    EXPECT_TRUE(ok);
}

TEST(Converter, Enumerations)
{
    // The range goes to 7 but the converter has six names, for 0 to 5. A value past the names,
    // such as 7, shows "Reserve", or "Rsv" in mode 1.
    TestInfo ti({"enum-filter"}, {0}, {7});
    auto* e = daxtest::converter<CAudioParamConverterEnum>("enum-filter");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->stateNames.count(), 6);
    EXPECT_EQ(text("enum-filter", ti, 0, 2), "Lo-shelf");
    EXPECT_EQ(text("enum-filter", ti, 2, 2), "Lo-shlf");
    EXPECT_EQ(text("enum-filter", ti, 1, 2), "Lo-");
    EXPECT_EQ(text("enum-filter", ti, 0, 7), "Reserve");
    EXPECT_EQ(text("enum-filter", ti, 1, 7), "Rsv");
    bool ok = false;
    // Reading accepts the short name as well as the full one and ignores case. Text that matches
    // no name may still be a number, also in hexadecimal.
    EXPECT_DOUBLE_EQ(e->textToValue(ti.info, 0, "lo-shlf", &ok), 2);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(e->textToValue(ti.info, 0, "HI-PASS", &ok), 5);
    EXPECT_DOUBLE_EQ(e->textToValue(ti.info, 0, "0x3", &ok), 3);
    EXPECT_DOUBLE_EQ(e->textToValue(ti.info, 0, "nothing", &ok), 0);
    EXPECT_FALSE(ok);

    // This converter has no names of its own, so the value prints as a number until the info
    // supplies some.
    TestInfo plain({"enum"}, {0}, {7});
    EXPECT_EQ(text("enum", plain, 0, 7), "7");
    // The info's names follow at the same index.
    strListAdd(plain.info.stateNames, "Auto");
    // Each state is added to both lists so that its full and short names keep the same index.
    strListAdd(plain.info.stateShortNames, "Auto");
    strListAdd(plain.info.stateNames, "1X");
    strListAdd(plain.info.stateShortNames, "1X");
    EXPECT_EQ(text("enum", plain, 0, 1), "1X");
    EXPECT_DOUBLE_EQ(daxtest::converter("enum")->textToValue(plain.info, 0, "auto", &ok), 0);
    EXPECT_TRUE(ok);

    TestInfo sw({"enum-enable"}, {0}, {1});
    auto* b = daxtest::converter("enum-enable");
    // Besides the displayed name, a boolean reads common words and digits, ignoring case and
    // surrounding blanks.
    for (const char* on : {"on", " ON ", "true", "1"}) {
        EXPECT_DOUBLE_EQ(b->textToValue(sw.info, 0, on, &ok), 1) << on;
        EXPECT_TRUE(ok) << on;
    }
    for (const char* off : {"off", "0", "false"})
        EXPECT_DOUBLE_EQ(b->textToValue(sw.info, 0, off, &ok), 0) << off;
    EXPECT_EQ(text("enum-enable", sw, 0, 1), "On");

    // Names are counted from the range's minimum, not from zero: with a minimum of -1, the value
    // -1 is index 0, "Off", and -2 falls before the first name.
    TestInfo shifted({"enum-filter"}, {-1}, {5});
    EXPECT_EQ(text("enum-filter", shifted, 0, -2), "Reserve");
    EXPECT_EQ(text("enum-filter", shifted, 0, -1), "Off");
}

TEST(Converter, EnumStateNamesSkipEmptyItems)
{
    CObject* e = nullptr;
    ASSERT_EQ(daxtest::makeObject(daxtest::converterFolder(), "audio:cvt-enum", "enum-gaps",
                                  {{"state-names", "A;;Bandpass"}}, &e),
              "");
    auto* ce = dynamic_cast<CAudioParamConverterEnum*>(e);
    // The empty item takes no index, so "Bandpass" is state 1 and not 2. Having no short name, it
    // gets its own first seven letters.
    ASSERT_EQ(ce->stateNames.count(), 2);
    EXPECT_EQ(daxtest::str(ce->stateShortNames[1]), "Bandpas");
}

TEST(Converter, EnumNamesAtTheTopOfTheIntegerRangeDoNotWrap)
{
    // The index of a name is added to the range's minimum: near 2^31 - 1
    // the sum overflowed.
    TestInfo top({"enum-filter"}, {2147483646.0}, {2147483647.0});
    auto* e = daxtest::converter("enum-filter");
    bool ok = false;
    EXPECT_DOUBLE_EQ(e->textToValue(top.info, 0, "Off", &ok), 2147483646.0);
    EXPECT_TRUE(ok);
    // "Lo-shelf" is index 2, so the sum would be 2147483648, one above the largest int32_t. The
    // result stays at the range's maximum and still counts as read.
    EXPECT_DOUBLE_EQ(e->textToValue(top.info, 0, "Lo-shelf", &ok), 2147483647.0);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(e->textToValue(top.info, 0, "hi-pass", &ok), 2147483647.0);
    EXPECT_TRUE(ok);
}

TEST(Converter, EnumStateEntryWithOnePartLosesItsSeparator)
{
    CObject* e = nullptr;
    // A "|" parts the full name from the short one. With only one part filled, on either side,
    // that part becomes the full name without the "|", and the short name is cut from it.
    ASSERT_EQ(daxtest::makeObject(daxtest::converterFolder(), "audio:cvt-enum", "enum-trailing",
                                  {{"state-names", "Lo-shelf|;|Hi;Band|Bnd"}}, &e),
              "");
    auto* ce = dynamic_cast<CAudioParamConverterEnum*>(e);
    ASSERT_EQ(ce->stateNames.count(), 3);
    EXPECT_EQ(daxtest::str(ce->stateNames[0]), "Lo-shelf");
    EXPECT_EQ(daxtest::str(ce->stateShortNames[0]), "Lo-shel");
    EXPECT_EQ(daxtest::str(ce->stateNames[1]), "Hi");
    EXPECT_EQ(daxtest::str(ce->stateNames[2]), "Band");
    EXPECT_EQ(daxtest::str(ce->stateShortNames[2]), "Bnd");
}

TEST(Converter, NormalisedMappings)
{
    TestInfo lin({"real"}, {0.1}, {500});
    auto* r = daxtest::converter("real");
    EXPECT_DOUBLE_EQ(r->normToPlain(lin.info, 0, 0), 0.1);
    EXPECT_DOUBLE_EQ(r->normToPlain(lin.info, 0, 1), 500);
    EXPECT_DOUBLE_EQ(r->plainToNorm(lin.info, 0, 500), 1);
    // A display value beyond the range is held at the nearest end.
    EXPECT_DOUBLE_EQ(r->displayToNorm(lin.info, 0, 9999), 1);

    // The minimum may be above the maximum: position 0 is then 1 and position 0.25 gives 0.75.
    // Clamping must respect the direction, so 2 lands at position 0.
    TestInfo rev({"real"}, {1}, {0});
    EXPECT_DOUBLE_EQ(r->normToPlain(rev.info, 0, 0.25), 0.75);
    EXPECT_DOUBLE_EQ(r->displayToNorm(rev.info, 0, 2), 0);

    TestInfo f({"freq"}, {20}, {20000});
    auto* fc = daxtest::converter("freq");
    // On a logarithmic scale the middle is the geometric mean, here about 632.456 Hz.
    EXPECT_NEAR(fc->normToPlain(f.info, 0, 0.5), std::sqrt(20.0 * 20000), 1e-9);
    EXPECT_NEAR(fc->plainToNorm(f.info, 0, 632.456), 0.5, 1e-6);

    auto* p2 = daxtest::converter("log-pow2");
    // This scale takes the square root of the position before the logarithmic step: 0.25 becomes
    // 0.5, which again gives about 632.456 Hz.
    const double v = p2->normToPlain(f.info, 0, 0.25);
    EXPECT_NEAR(v, 20 * std::pow(1000.0, 0.5), 1e-9);
    EXPECT_NEAR(p2->plainToNorm(f.info, 0, v), 0.25, 1e-12);

    TestInfo g({"gain-th"}, {dbToGain(-66)}, {dbToGain(18)});
    auto* th = daxtest::converter("gain-th");
    // The middle is pinned to 0 dB and each half is linear in dB by itself. Position 0.75 is
    // therefore 9 dB, half of 18, and 0.25 is -33 dB, half of -66. The square roots below state
    // the same as factors.
    EXPECT_DOUBLE_EQ(th->normToPlain(g.info, 0, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(th->plainToNorm(g.info, 0, 1.0), 0.5);
    EXPECT_NEAR(th->normToPlain(g.info, 0, 0.75), std::sqrt(dbToGain(18)), 1e-12);
    EXPECT_NEAR(th->normToPlain(g.info, 0, 0.25), std::sqrt(dbToGain(-66)), 1e-12);

    // A threshold of 1: the top of the range is the maximum, never NaN.
    auto* th1 = daxtest::converter("gain-th1");
    EXPECT_DOUBLE_EQ(th1->normToPlain(g.info, 0, 1.0), dbToGain(18));
    EXPECT_FALSE(std::isnan(th1->plainToNorm(g.info, 0, 2.0)));

    TestInfo e({"enum"}, {0}, {4});
    auto* en = daxtest::converter("enum");
    // 0.375 of 4 is 1.5, which rounds to 2. With the range from -4 to 0 below, -1.5 rounds to -2,
    // so halves go away from zero.
    EXPECT_DOUBLE_EQ(en->normToPlain(e.info, 0, 0.375), 2);
    TestInfo en2({"enum"}, {-4}, {0});
    EXPECT_DOUBLE_EQ(en->normToPlain(en2.info, 0, 0.625), -2);

    TestInfo bw({"bw"}, {0.01}, {7});
    // The position is squared before it is spread over the range, which gives small values more
    // room: 0.5 becomes 0.25, and the result is 1.7575.
    EXPECT_DOUBLE_EQ(daxtest::converter("bw")->normToPlain(bw.info, 0, 0.5), 0.01 + 6.99 * 0.25);
    EXPECT_DOUBLE_EQ(daxtest::converter("bw")->plainToNorm(bw.info, 0, 0.01 + 6.99 * 0.25), 0.5);

    TestInfo t({"time"}, {0.001}, {1});
    // Three curves over one range: "time" squares the position, "time-exact" is linear, and
    // "time-log" gives the geometric mean at the middle.
    EXPECT_DOUBLE_EQ(daxtest::converter("time")->normToPlain(t.info, 0, 0.5), 0.001 + 0.999 * 0.25);
    EXPECT_DOUBLE_EQ(daxtest::converter("time-exact")->normToPlain(t.info, 0, 0.5), 0.001 + 0.999 * 0.5);
    EXPECT_NEAR(daxtest::converter("time-log")->normToPlain(t.info, 0, 0.5), std::sqrt(0.001), 1e-12);
    EXPECT_DOUBLE_EQ(daxtest::converter("time")->normToDisplay(t.info, 0, 1), 1000);
    EXPECT_NEAR(daxtest::converter("time")->displayToNorm(t.info, 0, 1000), 1, 1e-12);

    EXPECT_NEAR(daxtest::converter("gain")->normToDisplay(g.info, 0, 1), 18, 1e-9);
    TestInfo pc({"percent"}, {-1}, {1});
    EXPECT_DOUBLE_EQ(daxtest::converter("percent")->normToDisplay(pc.info, 0, 1), 100);
    EXPECT_DOUBLE_EQ(daxtest::converter("percent")->displayToNorm(pc.info, 0, 0), 0.5);
}

TEST(Converter, InitialisationChecks)
{
    CObject* cvt = daxtest::converterFolder();
    struct Case {
        const char* tag;
        daxtest::Attrs attrs;
        const char* message;
    };
    // A "scale" left out is refused just like one of 0, so "cvt-time" has no usable default.
    const std::vector<Case> cases{
        {"audio:cvt-gain", {{"scale-power", "0"}}, "Invalid 'scale-power' attribute value 0 specified."},
        {"audio:cvt-freq", {{"scale-power", "-2"}}, "Invalid 'scale-power' attribute value -2 specified."},
        {"audio:cvt-freq", {{"scale-threshold", "1.5"}}, "Invalid 'scale-threshold' attribute value 1.5 specified."},
        {"audio:cvt-gain", {{"decimals", "11"}}, "Invalid 'decimals' attribute value 11 specified."},
        {"audio:cvt-real", {{"decimals", "-1"}}, "Invalid decimals -1 specified."},
        {"audio:cvt-time", {}, "Invalid scale 0.0000 specified."},
        {"audio:cvt-time", {{"scale", "0"}}, "Invalid scale 0.0000 specified."},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each object gets its own name, so the message can be checked for the path of the very
        // object that failed.
        const std::string name = "bad" + std::to_string(n++);
        const std::string err = daxtest::makeObject(cvt, c.tag, name.c_str(), c.attrs);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("paramcvt." + name), std::string::npos) << err;
    }
    CObject* ok = nullptr;
    // An empty text from makeObject means success. With no attributes the defaults must pass the
    // same checks, including a threshold of -1.
    ASSERT_EQ(daxtest::makeObject(cvt, "audio:cvt-gain", "defaults", {}, &ok), "");
    auto* g = dynamic_cast<CAudioParamConverterGain*>(ok);
    EXPECT_EQ(g->scalePower, 1.0);
    EXPECT_EQ(g->scaleThreshold, -1.0);
    EXPECT_EQ(daxtest::str(daxtest::converter("gain")->label), "dB");
    EXPECT_TRUE(daxtest::converter("text")->isDiscrete);
}

TEST(Converter, ProductDefinitionsHoldTheSharedConverters)
{
    // The embedded tree, else the compiled file of this build; either loads
    // the fonts and image sets from the product's resources. Loaded beside
    // this program's shared tree, the definitions' references to
    // shared::audio.paramcvt find that tree's converters: made here, not
    // left by an earlier test.
    ASSERT_NE(daxtest::converterFolder(), nullptr);
    // The table has to be registered before the load below can find the embedded file.
    registerResources(embeddedResourceTable);
    daxtest::TreeRoot tree;
    ErrorChain* e = tree.root->loadXMLData("SharedData.xml", true);
    if (e) {
        // The error has to be freed here, as the second load overwrites the pointer.
        freeErrorChain(e);
        daxtest::TreeRoot fromFile;
        // The retry needs an empty tree: the swap hands the partly filled one to fromFile.
        std::swap(tree.root, fromFile.root);
        e = tree.root->loadXMLData((daxtest::buildDir() + "/definitions/SharedData.xml").c_str(), true);
    }
    ASSERT_EQ(daxtest::takeText(e), "");
    auto* gain = dynamic_cast<CAudioParamConverterGain*>(tree.root->findObject("audio.paramcvt.gain"));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->decimals, 1);
    EXPECT_EQ(daxtest::str(gain->label), "dB");
    auto* en = dynamic_cast<CAudioParamConverterEnum*>(tree.root->findObject("audio.paramcvt.enum-enable"));
    ASSERT_NE(en, nullptr);
    EXPECT_TRUE(en->isBoolean);
    EXPECT_EQ(en->stateNames.count(), 2);
    auto* t = dynamic_cast<CAudioParamConverterTime*>(tree.root->findObject("audio.paramcvt.time-sec"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->scale, 1.0);
}
