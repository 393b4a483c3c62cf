/*
 * Exercises parameter filters, which compute destination parameters from source parameters,
 * covering definition errors, the arithmetic of several kinds, and attachment, cascades, cycles
 * and locking. The usual path is to declare parameters in a ParamInstance, build a Filter from a
 * tag and attributes, write a source and read the destination straight afterwards, because a write
 * runs the attached filters before it returns. Attaching computes too, so sources need their
 * values beforehand if the first result matters. Groups of a parameter are written and read
 * separately, and a replacing write also sets how many elements a group has.
 */
#include "Audio/AudioParamFilter.h"
#include "Audio/Decibels.h"
#include "Audio/ParamFilters/AudioParamFilterMath.h"
#include "ParamFilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace dax;
using daxtest::Attrs;
using daxtest::ParamInstance;
using daxtest::valuesOf;
using daxtest::write;

namespace {

// Matches a part of the message, so a test doesn't depend on the text that surrounds it in an
// error chain.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A filter made from a definition under the instance's root, attached.
struct Filter {
    // Stays null when the definition failed or the object is of another type. In the second case
    // error is still empty, so a test that uses def has to check it separately.
    CAudioParamFilterDef* def = nullptr;
    // Owned by this struct and null if no definition was made; deleting null is harmless, so
    // failed cases need no special handling.
    CAudioParamFilter* filter = nullptr;
    // Holds the definition's error or, once that has succeeded, the error from init. Empty means
    // that both steps passed.
    std::string error;

    // Pass attach as false to look at the counts and names alone: the filter is then initialised
    // but neither registered with its sources nor run.
    Filter(ParamInstance& inst, const char* tag, const char* name, const Attrs& attrs, bool attach = true)
    {
        // Starts as null so that the cast below gives a null def when creation fails before
        // setting it.
        CObject* obj = nullptr;
        error = daxtest::makeObject(inst.tree.root, tag, name, attrs, &obj);
        def = dynamic_cast<CAudioParamFilterDef*>(obj);
        if (!error.empty() || !def)
            return;
        filter = def->createFilter();
        // init resolves the name lists to parameters through the collector and checks their
        // counts. It must succeed before attach, which works with the resolved parameters.
        error = daxtest::takeText(filter->init(def, inst.collector, def->srcNames, def->dstNames));
        if (error.empty() && attach)
            filter->attach();
    }
    // Deleting the filter also detaches it from its sources. Declare a Filter after its
    // ParamInstance, as these tests do, so that it is destroyed first, while the parameters still
    // exist.
    ~Filter() { delete filter; }
};

} // namespace

// ---- definitions and counts ----

TEST(ParamFilter, DefinitionNamesAndCountErrors)
{
    ParamInstance inst;
    // The empty entry in "a,,b" is dropped instead of becoming a nameless source, so b ends up at
    // index 1.
    Filter twoSrc(inst, "audio:param-filter-mult", "m1", {{"src", "a,,b"}, {"dst", "c"}}, false);
    EXPECT_EQ(twoSrc.error, "");
    ASSERT_TRUE(twoSrc.def);
    EXPECT_EQ(twoSrc.def->srcNames.count(), 2);
    EXPECT_EQ(twoSrc.filter->srcParams.count, 2);
    // The collector hands out the same object for the same name. Neither a nor b was given a
    // definition here, so init needs names only.
    EXPECT_EQ(twoSrc.filter->srcParams[1], inst.collector->getParam("b"));

    Filter noDst(inst, "audio:param-filter-invert", "i1", {{"src", "a"}, {"dst", ""}}, false);
    EXPECT_TRUE(contains(noDst.error, "No destination parameters defined.")) << noDst.error;
    // A list of nothing but separators counts as empty, just like an empty attribute.
    Filter noSrc(inst, "audio:param-filter-invert", "i2", {{"src", ",,"}, {"dst", "x"}}, false);
    EXPECT_TRUE(contains(noSrc.error, "No source parameters defined.")) << noSrc.error;

    // Ten names are one more than a list may hold; the case with nine below marks the accepted
    // side of that limit. The limit applies to sources and destinations alike.
    Filter ten(inst, "audio:param-filter-mb", "mb", {{"src", "a,b,c,d,e,f,g,h,i,j"}, {"dst", "x"}}, false);
    EXPECT_TRUE(contains(ten.error, "Too many source parameters 10 defined in the param filter.")) << ten.error;
    Filter tenDst(inst, "audio:param-filter-mb", "mb2", {{"src", "a"}, {"dst", "a,b,c,d,e,f,g,h,i,j"}}, false);
    EXPECT_TRUE(contains(tenDst.error, "Too many destination parameters 10 defined in the param filter."));
    // The minimum depends on the kind: a product needs two sources, while the invert filters in
    // these tests run with one.
    Filter oneSrc(inst, "audio:param-filter-mult", "m2", {{"src", "a"}, {"dst", "c"}}, false);
    EXPECT_TRUE(contains(oneSrc.error, "Not enough source parameters 1 defined in the param filter (required 2)."))
        << oneSrc.error;
    Filter nine(inst, "audio:param-filter-mb", "mb3", {{"src", "a,b,c,d,e,f,g,h,i"}, {"dst", "x"}}, false);
    EXPECT_EQ(nine.error, "");
}

// ---- bypass switches ----

TEST(ParamFilter, MidSideBypassFollowsThePairs)
{
    ParamInstance inst;
    CAudioParam* pairs = inst.real("ms-pairs", "0,0,0,0,0,0,0,0");
    CAudioParam* bypass = inst.real("ms-bypass", "0");
    Filter f(inst, "audio:param-filter-bypass-ms", "fms", {{"src", "ms-pairs"}, {"dst", "ms-bypass"}});
    ASSERT_EQ(f.error, "");
    // The zeros are equal to each other but form no pair, so attaching already turns the bypass
    // from 0 to 1.
    EXPECT_EQ(valuesOf(bypass), std::vector<double>{1});
    // The attach also redefined the destination: its defaults follow.
    EXPECT_EQ(bypass->storage.defaultCount(), 1);
    // The declared default was 0; 1 is what the filter computes from the default of the source.
    EXPECT_EQ(bypass->storage.defaultValues[0], 1);

    write(pairs, 0, {1, 1, 0, 0, 2, 0, 0, 0});
    // Number 1 occurs twice and forms a pair, which is enough to switch the bypass off. The single
    // 2 has no partner and doesn't matter.
    EXPECT_EQ(valuesOf(bypass), std::vector<double>{0});
    write(pairs, 0, {1, 2, 3, 4, 0, 0, 0, 0});
    // The numbers 1 to 4 occur once each, so there is no pair although four elements are set.
    EXPECT_EQ(valuesOf(bypass), std::vector<double>{1});
    // Pair numbers beyond 4 form no pair.
    write(pairs, 0, {6, 6, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(valuesOf(bypass), std::vector<double>{1});
    // Another group of the source writes that group of the destination.
    write(pairs, 1, {3, 3});
    // Two elements are enough for the group: 3 and 3 match. Group 0 still holds its 6, 6 and keeps
    // its own result of 1.
    EXPECT_EQ(valuesOf(bypass, 1), std::vector<double>{0});
    EXPECT_EQ(valuesOf(bypass, 0), std::vector<double>{1});
}

// The bypass is 1 only for an oversampling mode of 0 or 1 combined with host mode 0. The case with
// host mode -1 shows that the host value is compared with 0 and not tested for being positive.
TEST(ParamFilter, OversamplingBypassTruthTable)
{
    ParamInstance inst;
    CAudioParam* os = inst.real("oversampling", "0");
    CAudioParam* host = inst.real("host-mode", "0");
    CAudioParam* bypass = inst.real("os-bypass", "0");
    Filter f(inst, "audio:param-filter-bypass-os", "fos", {{"src", "oversampling,host-mode"}, {"dst", "os-bypass"}});
    ASSERT_EQ(f.error, "");
    struct Case {
        double m, h, out;
    } cases[] = {{1, 0, 1}, {0, 0, 1}, {0, 2, 0}, {2, 0, 0}, {1, -1, 0}};
    for (const Case& c : cases) {
        // Both writes run the filter, the first one with the mode left from the previous case, so
        // the result counts only after the second.
        write(host, 0, {c.h});
        write(os, 0, {c.m});
        EXPECT_EQ(valuesOf(bypass), std::vector<double>{c.out}) << c.m << " " << c.h;
    }
    // Writes of other groups are not handled.
    write(host, 0, {0});
    write(os, 0, {1});
    // A mode of 2 would give 0 if this group were handled. The result stays 1, and the destination
    // doesn't grow to match the source's groups.
    write(os, 2, {2});
    EXPECT_EQ(valuesOf(bypass), std::vector<double>{1});
    EXPECT_EQ(bypass->storage.groupCount, 1);
}

TEST(ParamFilter, GroupSoloBypassLooksAtEveryGroup)
{
    ParamInstance inst;
    CAudioParam* solo = inst.real("solo", "0");
    CAudioParam* bypass = inst.real("solo-bypass", "0");
    Filter f(inst, "audio:param-filter-bypass-group-solo", "fgs", {{"src", "solo"}, {"dst", "solo-bypass"}});
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(valuesOf(bypass), std::vector<double>{1});
    // Writing group 3 extends the source, but a group holding 0 adds no solo.
    write(solo, 3, {0});
    EXPECT_EQ(valuesOf(bypass), std::vector<double>{1});
    // A solo in group 5 writes group 0 of the destination.
    write(solo, 5, {1});
    EXPECT_EQ(valuesOf(bypass), std::vector<double>{0});
    EXPECT_EQ(bypass->storage.groupCount, 1);
    // 0.4 counts as off, so a solo is not simply any value other than 0.
    write(solo, 5, {0.4});
    EXPECT_EQ(valuesOf(bypass), std::vector<double>{1});
}

// ---- element-wise kinds ----

TEST(ParamFilter, InvertMirrorsWithinTheRangeOrDivides)
{
    ParamInstance inst;
    // The bounds lie equally far from 0 dB, so mirroring within the range negates the level: 6 dB
    // becomes -6 dB, and the upper end at 66 dB lands on the lower end at -66 dB.
    const double lo = dbToGain(-66), hi = dbToGain(66);
    CAudioParam* gain = inst.param("gain", {"gain"}, {lo}, {hi}, "0");
    CAudioParam* inv = inst.param("gain-inv", {"gain"}, {lo}, {hi}, "0");
    Filter f(inst, "audio:param-filter-invert", "finv", {{"src", "gain"}, {"dst", "gain-inv"}});
    ASSERT_EQ(f.error, "");
    write(gain, 0, {dbToGain(6), dbToGain(-12), dbToGain(66)});
    const std::vector<double> out = valuesOf(inv);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(gainToDb(out[0]), -6, 1e-9);
    EXPECT_NEAR(gainToDb(out[1]), 12, 1e-9);
    EXPECT_NEAR(gainToDb(out[2]), -66, 1e-9);

    CAudioParam* x = inst.real("x", "1");
    CAudioParam* rx = inst.real("rx", "5");
    Filter d(inst, "audio:param-filter-invert", "fdiv", {{"src", "x"}, {"dst", "rx"}, {"is-division", "true"}});
    ASSERT_EQ(d.error, "");
    // Attaching replaced the declared 5 with 1/1.
    EXPECT_EQ(valuesOf(rx), std::vector<double>{1});
    write(x, 0, {2.0, 4.0});
    EXPECT_EQ(valuesOf(rx), (std::vector<double>{0.5, 0.25}));
    // A reciprocal of 0 leaves the destination's element as it was.
    write(x, 0, {0.0, 8.0});
    // Elements are handled one by one: the first keeps its 0.5 because 1/0 is skipped, while the
    // second still becomes 1/8 = 0.125.
    EXPECT_EQ(valuesOf(rx), (std::vector<double>{0.5, 0.125}));
}

TEST(ParamFilter, MultiplyAndDivide)
{
    ParamInstance inst;
    CAudioParam* a = inst.real("a", "1");
    CAudioParam* b = inst.real("b", "1");
    CAudioParam* prod = inst.real("prod", "0");
    CAudioParam* quot = inst.real("quot", "0");
    Filter m(inst, "audio:param-filter-mult", "fm", {{"src", "a,b"}, {"dst", "prod"}});
    Filter q(inst, "audio:param-filter-mult", "fq", {{"src", "a,b"}, {"dst", "quot"}, {"is-division", "true"}});
    ASSERT_EQ(m.error + q.error, "");
    write(a, 0, {0.5});
    write(b, 0, {4.0});
    EXPECT_EQ(valuesOf(prod), std::vector<double>{2.0});
    // The sources are taken in the order of the src list: 0.5 / 4 = 0.125, where swapped operands
    // would give 8.
    EXPECT_EQ(valuesOf(quot), std::vector<double>{0.125});
    // Division by 0 keeps the quotient; the product follows.
    write(b, 0, {0.0});
    EXPECT_EQ(valuesOf(prod), std::vector<double>{0.0});
    EXPECT_EQ(valuesOf(quot), std::vector<double>{0.125});
    // A replacing write of fewer elements computes as many as the longest
    // source group; missing elements read the default.
    write(a, 0, {1, 2, 3});
    write(b, 0, {10});
    // b holds a single element, so its default 1 stands in for the other two: 1 * 10, 2 * 1 and 3
    // * 1.
    EXPECT_EQ(valuesOf(prod), (std::vector<double>{10, 2, 3}));
}

// ---- multiband layout and envelope ----

TEST(ParamFilter, MultibandLayoutWritesBandsBandwidthAndGain)
{
    ParamInstance inst;
    CAudioParam* count = inst.real("band-count", "32");
    CAudioParam* lo = inst.real("min-freq", "20");
    inst.real("max-freq", "20000");
    CAudioParam* mode = inst.real("bandwidth", "0");
    CAudioParam* freqs = inst.param("freqs", {"freq"}, {10}, {22000}, "1000");
    CAudioParam* bw = inst.real("bw", "1");
    CAudioParam* gain = inst.param("post-gain", {"gain"}, {dbToGain(-24)}, {dbToGain(24)}, "0");
    Filter f(inst, "audio:param-filter-mb", "fmb",
             {{"src", "band-count,min-freq,max-freq,bandwidth"}, {"dst", "freqs,bw,post-gain"}, {"is-iso", "false"}});
    ASSERT_EQ(f.error, "");
    // Thirty-two bands have 31 steps between them, spread evenly in log frequency over the ratio
    // 20000 / 20 = 1000. The first lands on 20 and the last on 20000; the tolerance scales with
    // the frequency.
    std::vector<double> bands = valuesOf(freqs);
    ASSERT_EQ(bands.size(), 32u);
    for (size_t i = 0; i < bands.size(); ++i)
        EXPECT_NEAR(bands[i], 20 * std::pow(1000.0, double(i) / 31), 1e-9 * bands[i]);
    // The defaults were redefined from the sources' defaults too.
    EXPECT_EQ(freqs->storage.defaultElementCount(), 32);
    // All bands share one bandwidth and one gain, so element 0 is enough to check. Mode 2 below
    // gives a narrower bandwidth and a higher gain for the same band layout.
    EXPECT_NEAR(valuesOf(bw)[0], 0.50238, 5e-6);
    EXPECT_NEAR(valuesOf(gain)[0], 0.43557, 5e-6);

    write(mode, 0, {2});
    EXPECT_NEAR(valuesOf(bw)[0], 0.39187, 5e-6);
    EXPECT_NEAR(valuesOf(gain)[0], 0.53167, 5e-6);
    write(count, 0, {2});
    // A count of 2 collapses to a single band at the lowest frequency, with bandwidth and gain at
    // the neutral 1.
    EXPECT_EQ(valuesOf(freqs), std::vector<double>{20});
    EXPECT_EQ(valuesOf(bw), std::vector<double>{1});
    EXPECT_EQ(valuesOf(gain), std::vector<double>{1});
    // A lowest frequency of 0 writes nothing.
    write(count, 0, {4});
    // The count was raised to 4 first, so that an untouched layout can be told from the single
    // band of the step before.
    const std::vector<double> before = valuesOf(freqs);
    ASSERT_EQ(before.size(), 4u);
    write(lo, 0, {0});
    EXPECT_EQ(valuesOf(freqs), before);
}

TEST(ParamFilter, MultibandIsoGridAndBandCountDestination)
{
    ParamInstance inst;
    // With is-iso set, the first source is no band count but an index into a table of spacings;
    // index 4 stands for one octave.
    CAudioParam* index = inst.real("spacing", "4");
    inst.real("lo", "20");
    inst.real("hi", "20000");
    CAudioParam* freqs = inst.real("bands", "0");
    CAudioParam* bw = inst.real("bw", "0");
    inst.real("gain", "0");
    CAudioParam* n = inst.real("n", "0");
    // Without a fourth source the bandwidth mode is 0.
    Filter f(inst, "audio:param-filter-mb", "fiso",
             {{"src", "spacing,lo,hi"}, {"dst", "bands,bw,gain,n"}, {"is-iso", "true"}});
    ASSERT_EQ(f.error, "");
    // The grid runs through 1000 Hz in octaves and is cut to the range: 15.625 would lie below 20,
    // and 32000 above 20000.
    EXPECT_EQ(valuesOf(freqs), (std::vector<double>{31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}));
    // The optional fourth destination receives the number of bands, which the range and spacing
    // determine here.
    EXPECT_EQ(valuesOf(n), std::vector<double>{10});
    // One octave between neighbours is a frequency ratio of 2, which is what the fit takes along
    // with mode 0.
    EXPECT_NEAR(valuesOf(bw)[0], mbBandFit(0, 2.0).bw, 1e-12);
    // An index outside the table is held within it: 2.5 octaves.
    write(index, 0, {12});
    const std::vector<double> wide = valuesOf(freqs);
    // Steps of 2.5 octaves multiply by about 5.657, giving roughly 31.25, 176.8, 1000 and 5657.
    // The next step would reach 32000, beyond the upper limit.
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_NEAR(wide[1], 1000 / std::pow(2.0, 2.5), 1e-9);
    EXPECT_EQ(valuesOf(n), std::vector<double>{4});
}

TEST(ParamFilter, EnvelopeSampledAtTheBandFrequencies)
{
    ParamInstance inst;
    const double g24 = dbToGain(24);
    CAudioParam* env = inst.param("env", {"freq", "gain"}, {20, 1 / g24}, {20000, g24}, "20 0,20000 0");
    // The middle frequency is the square root of 20 * 20000, the midpoint of the range in log
    // frequency.
    CAudioParam* freqs = inst.param("freqs", {"freq"}, {10}, {22000}, "20,632.4555320336759,20000");
    CAudioParam* out = inst.param("out", {"gain"}, {1 / g24}, {g24}, "1");
    Filter f(inst, "audio:param-filter-env", "fenv", {{"src", "env,freqs"}, {"dst", "out"}});
    ASSERT_EQ(f.error, "");
    for (double v : valuesOf(out))
        EXPECT_NEAR(v, 1.0, 1e-12);
    // The destination was declared with one element and now has one for each band frequency.
    ASSERT_EQ(valuesOf(out).size(), 3u);

    // -12 dB at 20 Hz to +12 dB at 20 kHz: the middle band in log frequency
    // gets 0 dB; the end bands average two samples (the one a third of a
    // band step inwards is 1/6 of the range away), inner bands three.
    write(env, 0, {20, dbToGain(-12), 20000, dbToGain(12)});
    const std::vector<double> v = valuesOf(out);
    ASSERT_EQ(v.size(), 3u);
    // The envelope rises 24 dB over the range, so a sixth of it is 4 dB: the lowest band averages
    // -12 and -8 to -10, the middle one -4, 0 and 4 to 0. The average is taken in dB; averaging
    // the gains themselves would give about -9.8.
    EXPECT_NEAR(gainToDb(v[0]), -10, 1e-9);
    EXPECT_NEAR(gainToDb(v[1]), 0, 1e-9);
    EXPECT_NEAR(gainToDb(v[2]), 10, 1e-9);

    // A single point, or a single band, writes nothing.
    write(env, 0, {1000, dbToGain(6)});
    EXPECT_EQ(valuesOf(out), v);
    // A flat envelope brings the output back to 1 in three bands. The single frequency written
    // next then leaves those three elements in place.
    write(env, 0, {20, 1, 20000, 1});
    write(freqs, 0, {1000});
    for (double x : valuesOf(out))
        EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_EQ(valuesOf(out).size(), 3u);
}

// ---- attach, order, cycles, detach ----

TEST(ParamFilter, AttachComputesEveryGroupOfTheSource)
{
    ParamInstance inst;
    CAudioParam* src = inst.real("src", "2,3");
    // Groups 1 and 2 are filled before the filter exists, so attaching has to compute them without
    // a further write.
    write(src, 1, {4});
    write(src, 2, {5, 6, 7});
    CAudioParam* dst = inst.real("dst", "0");
    Filter f(inst, "audio:param-filter-invert", "f", {{"src", "src"}, {"dst", "dst"}, {"is-division", "true"}});
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(dst->storage.groupCount, 3);
    EXPECT_EQ(valuesOf(dst, 0), (std::vector<double>{0.5, 1.0 / 3}));
    EXPECT_EQ(valuesOf(dst, 1), std::vector<double>{0.25});
    EXPECT_EQ(valuesOf(dst, 2), (std::vector<double>{0.2, 1.0 / 6, 1.0 / 7}));
    // The redefine carried the sources' defaults over.
    ASSERT_EQ(dst->storage.defaultCount(), 2);
    // This is 1/2, from the source's declared default "2,3" and not from a later write.
    EXPECT_EQ(dst->storage.defaultValues[0], 0.5);
    ASSERT_EQ(src->filters.count, 1);
}

TEST(ParamFilter, CascadesRunDepthFirstInAttachmentOrder)
{
    ParamInstance inst;
    CAudioParam* a = inst.real("a", "2");
    CAudioParam* b = inst.real("b", "0");
    CAudioParam* c = inst.real("c", "0");
    inst.real("d", "3");
    // a -> b (1/a); then b * d -> c reads the new b.
    Filter first(inst, "audio:param-filter-invert", "f1", {{"src", "a"}, {"dst", "b"}, {"is-division", "true"}});
    Filter second(inst, "audio:param-filter-mult", "f2", {{"src", "b,d"}, {"dst", "c"}});
    ASSERT_EQ(first.error + second.error, "");
    write(a, 0, {4});
    // 1/4 gives 0.25, and the write to b runs the second filter inside the same call: 0.25 * 3 =
    // 0.75.
    EXPECT_EQ(valuesOf(b), std::vector<double>{0.25});
    EXPECT_EQ(valuesOf(c), std::vector<double>{0.75});
    // Two filters on one source run in attachment order.
    CAudioParam* e = inst.real("e", "0");
    // e depends on a twice, directly and by way of b and c.
    Filter third(inst, "audio:param-filter-mult", "f3", {{"src", "a,c"}, {"dst", "e"}});
    ASSERT_EQ(third.error, "");
    write(a, 0, {2});
    EXPECT_EQ(valuesOf(c), std::vector<double>{1.5});
    EXPECT_EQ(valuesOf(e), std::vector<double>{3.0}); // saw c after f1's cascade
    // The second filter isn't listed, because its sources are b and d; it is reached only through
    // the write to b.
    ASSERT_EQ(a->filters.count, 2);
    EXPECT_EQ(a->filters[0], first.filter);
}

TEST(ParamFilter, ACycleOfFiltersStops)
{
    ParamInstance inst;
    CAudioParam* x = inst.real("x", "1");
    CAudioParam* y = inst.real("y", "1");
    inst.real("three", "3");
    // x -> y and y -> x: each write would feed the other without end.
    Filter f1(inst, "audio:param-filter-mult", "c1", {{"src", "x,three"}, {"dst", "y"}});
    Filter f2(inst, "audio:param-filter-mult", "c2", {{"src", "y,three"}, {"dst", "x"}});
    ASSERT_EQ(f1.error + f2.error, "");
    // This replaces whatever attaching both filters left in x, so the trace below starts from a
    // known value.
    write(x, 0, {2});
    // x = 2 -> y = 6 -> x = 18 -> back into the first filter, which is
    // still running: the cascade ends there.
    EXPECT_EQ(valuesOf(y), std::vector<double>{6});
    EXPECT_EQ(valuesOf(x), std::vector<double>{18});
    // A filter whose destination is its own source.
    CAudioParam* s = inst.real("s", "1");
    Filter self(inst, "audio:param-filter-mult", "c3", {{"src", "s,three"}, {"dst", "s"}});
    ASSERT_EQ(self.error, "");
    write(s, 0, {2});
    // One pass gives 2 * 3 = 6. The filter's own write to s finds it already running and doesn't
    // multiply again.
    EXPECT_EQ(valuesOf(s), std::vector<double>{6});
}

TEST(ParamFilter, UndefinedParametersStopARunAndDestroyingDetaches)
{
    ParamInstance inst;
    CAudioParam* a = inst.real("a", "2");
    // The collector returns an object even for a name without a definition, and isDefined tells
    // the two apart.
    CAudioParam* missing = inst.collector->getParam("no-such-param");
    {
        Filter f(inst, "audio:param-filter-invert", "f", {{"src", "a"}, {"dst", "no-such-param"}});
        ASSERT_EQ(f.error, "");
        write(a, 0, {5});
        // The run neither defines the destination nor reports an error. The filter stays attached
        // all the same.
        EXPECT_FALSE(missing->storage.isDefined);
        EXPECT_EQ(a->filters.count, 1);
    }
    // The source lists its filters by pointer, so without this removal the later write to a would
    // reach a deleted filter.
    EXPECT_EQ(a->filters.count, 0);
    CAudioParam* b = inst.real("b", "0");
    {
        Filter f(inst, "audio:param-filter-invert", "g", {{"src", "a"}, {"dst", "b"}, {"is-division", "true"}});
        EXPECT_EQ(valuesOf(b), std::vector<double>{0.2});
    }
    write(a, 0, {10});
    // The last result stays in the destination: it keeps 1/5 and doesn't become 1/10.
    EXPECT_EQ(valuesOf(b), std::vector<double>{0.2});
}

TEST(ParamFilter, WritersOfDifferentSourcesShareOneLock)
{
    // A run holds the writer's lock and takes the other sources' and the
    // destinations': two threads writing a and b took them in opposite
    // orders and could wait for each other for ever.
    ParamInstance inst;
    CAudioParam* a = inst.real("a", "1");
    CAudioParam* b = inst.real("b", "1");
    CAudioParam* prod = inst.real("prod", "0");
    CAudioParam* twice = inst.real("twice", "0");
    CAudioParam* other = inst.real("other", "0");
    Filter m(inst, "audio:param-filter-mult", "fm", {{"src", "a,b"}, {"dst", "prod"}});
    Filter c(inst, "audio:param-filter-mult", "fc", {{"src", "prod,a"}, {"dst", "twice"}});
    ASSERT_EQ(m.error + c.error, "");
    // Joined through both filters; a parameter no filter names keeps its own.
    for (CAudioParam* p : {b, prod, twice})
        EXPECT_EQ(p->lockRoot(), a->lockRoot());
    // A parameter that was never joined is its own lock root.
    EXPECT_EQ(other->lockRoot(), other);

    // Many short writes from both sides make the two cascades overlap. If locks were taken in
    // opposite orders, the joins below might never return.
    std::thread left([&] {
        for (int k = 1; k <= 500; ++k)
            write(a, 0, {double(k % 7 + 1)});
    });
    std::thread right([&] {
        for (int k = 1; k <= 500; ++k)
            write(b, 0, {double(k % 5 + 1)});
    });
    left.join();
    right.join();
    const double va = valuesOf(a)[0], vb = valuesOf(b)[0];
    // The last writes leave a = 500 % 7 + 1 = 4 and b = 500 % 5 + 1 = 1, whichever thread ends
    // last. The outputs must agree with them, 4 and 16; the integers are small enough to compare
    // exactly.
    EXPECT_EQ(valuesOf(prod), std::vector<double>{va * vb});
    EXPECT_EQ(valuesOf(twice), std::vector<double>{va * vb * va});
}
