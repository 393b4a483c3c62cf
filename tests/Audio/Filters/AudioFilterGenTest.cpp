// The generator base: arrays by index, the serial cascade's adjustments, the
// bypass generator, items with a wrong parent, and the product's generator
// arrays as the shared definitions declare them.
#include "Audio/Filters/AudioFilterBiquadGen.h"
#include "Audio/Filters/AudioFilterGen.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace filtertest;

TEST(FilterGenArray, ItemsByIndexWithGapsAndReplacements)
{
    ASSERT_EQ(loadDefinitions(), "");
    auto* gaps = shared<CAudioFilterGenArray>("fg.gaps");
    auto* lp = shared<CAudioFilterGen>("fg.lp");
    auto* hp = shared<CAudioFilterGen>("fg.hp");
    ASSERT_TRUE(gaps && lp && hp);
    // The count follows the highest index, not the number of filled slots: 0 and 2 are filled and
    // 1 is a gap. The getter gives null for the gap and for an index past either end.
    EXPECT_EQ(gaps->items.count, 3);
    EXPECT_EQ(gaps->getItemGen(0), lp);
    EXPECT_EQ(gaps->getItemGen(2), hp);
    for (int32_t i : {1, 3, -1})
        EXPECT_EQ(gaps->getItemGen(i), nullptr) << i;
    auto* twice = shared<CAudioFilterGenArray>("fg.twice");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->items.count, 1);
    EXPECT_EQ(twice->getItemGen(0), hp) << "the later item wins";
}

TEST(FilterGenArray, ItemOutsideAnArrayFailsItsInit)
{
    daxtest::TreeRoot tree;
    // The item is put straight under the root, so it has no array above it. Creating it still
    // succeeds; the failure comes only from init(), as an error text.
    CObject* item = tree.add(tree.root, "audio:fltgen-array-item", "stray");
    ASSERT_NE(item, nullptr);
    const std::string text = daxtest::takeText(item->init());
    EXPECT_NE(text.find("CAudioFilterGenArray class parent expected."), std::string::npos) << text;
}

TEST(FilterGenSerial, AdjustmentsApplyByPositionPowerFirst)
{
    ASSERT_EQ(loadDefinitions(), "");
    // The product's fixed Magnus B: the bandwidth times 0.924825.
    auto* fixed = shared<CAudioFilterGen>("audio.flt.bp2_magnusB_fixed");
    auto* plain = shared<CAudioFilterGen>("audio.flt.bp2_magnusB");
    ASSERT_TRUE(fixed && plain);
    Params p {{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.5}};
    // 1.5 * 0.924825 = 1.3872375, so the plain generator given the narrowed bandwidth must produce
    // the stage that the fixed one produces for 1.5.
    Params q {{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.3872375}};
    AudioFilterStageList a, b;
    fixed->generate(a, p.set, nullptr, 48000.0);
    plain->generate(b, q.set, nullptr, 48000.0);
    ASSERT_EQ(a.stages.count, 1);
    ASSERT_EQ(b.stages.count, 1);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(a.stages[0]->numerator[i], b.stages[0]->numerator[i]);
    EXPECT_EQ(p.values, (std::vector<double> {1000.0, 2.0, 1.5})) << "the caller's values stay";

    // Two items: the first's stage, then the second's.
    auto* chain = shared<CAudioFilterSerialGen>("fg.chain");
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->items.count, 2) << "other children are ignored";
    EXPECT_EQ(chain->items[1]->adjustPow.count, 3);
    // Position 1 is the gain in the sets used here, and a power of 1 leaves a value unchanged.
    EXPECT_EQ(chain->items[1]->adjustPow[1], 1.0) << "a part that is not a number counts as 1";
    Params r {{"freq", 1000.0}, {"gain", 1.0}, {"bw", 4.0}};
    AudioFilterStageList c, lp, hp;
    chain->generate(c, r.set, nullptr, 48000.0);
    // These are the values each item should hand on after its adjustments: freq 2000 with bw
    // unchanged for the first, freq 1000 with bw 2 for the second. Running fg.lp and fg.hp alone
    // with them gives the two stages the chain must append, in that order.
    Params lpValues {{"freq", 2000.0}, {"gain", 1.0}, {"bw", 4.0}};
    Params hpValues {{"freq", 1000.0}, {"gain", 1.0}, {"bw", 2.0}};
    shared<CAudioFilterGen>("fg.lp")->generate(lp, lpValues.set, nullptr, 48000.0);
    shared<CAudioFilterGen>("fg.hp")->generate(hp, hpValues.set, nullptr, 48000.0);
    ASSERT_EQ(c.stages.count, 2);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(c.stages[0]->numerator[i], lp.stages[0]->numerator[i]);
        EXPECT_DOUBLE_EQ(c.stages[1]->numerator[i], hp.stages[0]->numerator[i]);
    }
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(c.stages[0]->denominator[i], lp.stages[0]->denominator[i]);
        EXPECT_DOUBLE_EQ(c.stages[1]->denominator[i], hp.stages[0]->denominator[i]);
    }
}

TEST(FilterGenSerial, AdjustListsParseNumbersAndCountOthersAsOne)
{
    struct Case {
        const char* text;
        std::vector<double> values;
    };
    // In the third text the empty part is dropped and x counts as 1, so four parts give three
    // values. In the last one the space before 3 makes that part no number, so it counts as 1 and
    // not as 3.
    const Case cases[] = {
        {"1.0,1.0,0.924825", {1.0, 1.0, 0.924825}},
        {"", {}},
        {"2,,x,-1e1", {2.0, 1.0, -10.0}},
        {"+.5, 3", {0.5, 1.0}},
    };
    for (const Case& c : cases) {
        CInlineArray<double, 8> out;
        parseFilterAdjustList(c.text, out);
        EXPECT_EQ(std::vector<double>(out.begin(), out.end()), c.values) << c.text;
    }
}

TEST(FilterGenBase, BypassAndMissingValuesAppendNothing)
{
    ASSERT_EQ(loadDefinitions(), "");
    Params all {{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}};
    Params noBw {{"freq", 1000.0}, {"gain", 2.0}};
    AudioFilterStageList list;
    // All three values are present here, so the empty list is the work of the generator itself and
    // not of a missing value.
    shared<CAudioFilterGen>("audio.flt.bypass")->generate(list, all.set, nullptr, 48000.0);
    EXPECT_EQ(list.stages.count, 0);
    EXPECT_EQ(list.latency, 0);
    shared<CAudioFilterGen>("audio.flt.bp2_magnusA")->generate(list, noBw.set, nullptr, 48000.0);
    EXPECT_EQ(list.stages.count, 0);
    // A position outside the values counts as missing.
    Params shortSet {{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}};
    // The name bw stays in the set at position 2, but only positions 0 and 1 still have values, so
    // reading it must fail instead of reaching past the end. The gain at position 1 still reads as
    // 2.0.
    shortSet.set.valueCount = 2;
    double v = 0.0;
    EXPECT_FALSE(shortSet.set.read("bw", v));
    EXPECT_TRUE(shortSet.set.read("gain", v));
    EXPECT_EQ(v, 2.0);
}

TEST(FilterGenBase, ProductArraysNameTheirGenerators)
{
    ASSERT_EQ(loadDefinitions(), "");
    auto* bandpass = shared<CAudioFilterGenArray>("audio.fltarray.bandpass");
    auto* bpfilter = shared<CAudioFilterGenArray>("audio.bpfilter");
    ASSERT_TRUE(bandpass && bpfilter);
    EXPECT_EQ(bandpass->items.count, 5);
    // The order matters, because getItemGen() selects by index: moving an entry in the definitions
    // would make the same index select another filter.
    const char* names[] = {"bp2_rbj2", "bp2b_rbj2", "bp2_magnusA", "bp2_magnusB", "bp2_magnusB_fixed"};
    // Pointers are compared, so the array must refer to the shared generator object itself and not
    // to an equal copy.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(bandpass->getItemGen(i), shared<CAudioFilterGen>((std::string("audio.flt.") + names[i]).c_str()))
            << i;
    EXPECT_EQ(bpfilter->getItemGen(0), shared<CAudioFilterGen>("audio.flt.bypass"));
    EXPECT_EQ(bpfilter->getItemGen(1), shared<CAudioFilterGen>("audio.flt.bp2_magnusA"));
    auto* rbj = shared<CAudioFilterRBJGen>("audio.flt.bp2b_rbj2");
    ASSERT_TRUE(rbj);
    EXPECT_EQ(rbj->type, 3);
    EXPECT_TRUE(rbj->isType2);
    EXPECT_FALSE(rbj->isQ || rbj->isInverted || rbj->isGainQ);
    EXPECT_NE(shared<CAudioFilterGenArray>("audio.fltarray.firlp")->getItemGen(0), nullptr);
    EXPECT_NE(shared<CAudioFilterGenArray>("audio.fltarray.firhilb")->getItemGen(0), nullptr);
}

TEST(FilterGenBase, StageListReusesItsStages)
{
    AudioFilterStageList list;
    AudioFilterStage* a = list.appendStage();
    // Twelve taps make the storage grow to at least 12, so the capacity check at the end shows
    // that clearing did not give it up.
    const double taps[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    setFilterCoefs(a->numerator, taps, 12);
    list.latency = 5;
    // Clearing empties the list but keeps the stage objects. A pointer taken earlier, such as a,
    // then refers to a stage that the next appendStage() hands out again.
    list.clear();
    EXPECT_EQ(list.stages.count, 0);
    EXPECT_EQ(list.latency, 0);
    AudioFilterStage* b = list.appendStage();
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->numerator.count, 0) << "a reused stage starts empty";
    EXPECT_GE(b->numerator.capacity, 12) << "and keeps its storage";
    EXPECT_EQ(b->op, nullptr);
}
