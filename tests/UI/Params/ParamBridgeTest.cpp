/*
 * Exercises the bridge between the UI and one audio parameter: reading, writing, clamping, text
 * conversion, reset and undo. A typical test writes through a bridge, calls f.pump() so that the
 * two sides exchange what is pending, then compares the values and undo titles of the audio side.
 * A gesture runs from beginChange through the writes to submitChange and becomes one undo entry;
 * undoId holds the open entry, or -1 when there is none. The "idle" bridge has no parameter
 * information and shows what the calls do without it.
 */
#include "UIParamsTestSupport.h"

#include "Core/Streams/MemoryReader.h"

using namespace dax;
using uiptest::Fixture;

namespace {

// Each test gets a Fixture of its own, so expected numbers can build on the starting values:
// "single" holds 1, 2, 3, and group 1 of "multi" holds 5, 6, 7, 8.
struct BridgeTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(f.error, ""); }
    Fixture f;
};

TEST_F(BridgeTest, EveryBridgeTakesItsParameterInformationAndValues)
{
    CParamBridge* single = f.bridge("single");
    ASSERT_TRUE(single->hasInfo());
    EXPECT_EQ(daxtest::str(single->info->visualName), "Single");
    EXPECT_EQ(single->getElementCount(0), 3);
    EXPECT_EQ(uiptest::vec(single->getValues(0, 1), 1), std::vector<double>({2.0}));
    CParamBridge* multi = f.bridge("multi");
    // Elements of "multi" have two values each, so the four numbers of group 1 are two elements,
    // and element 1 is the pair 7, 8.
    EXPECT_EQ(multi->getElementCount(1), 2);
    EXPECT_EQ(uiptest::vec(multi->getValues(1, 1), 2), std::vector<double>({7.0, 8.0}));
    EXPECT_FALSE(f.bridge("idle")->hasInfo());
}

TEST_F(BridgeTest, WritingPastTheStoredElementsFillsTheGapWithDefaultsFirst)
{
    CParamBridge* single = f.bridge("single");
    const double v = 7.0;
    single->setValues(0, 5, &v);
    f.pump();
    // Elements 3 and 4 take the defaults of their index, here (beyond the
    // default table) those of element 0.
    EXPECT_EQ(f.values("single"), std::vector<double>({1, 2, 3, 1, 1, 7}));
    // The bridge's own count has to grow from 3 to 6 as well, or its local copy would no longer
    // match the audio side.
    EXPECT_EQ(single->getElementCount(0), 6);
}

TEST_F(BridgeTest, WrittenValuesAreClampedIntoTheBoundsEvenWhenSwapped)
{
    struct Case {
        const char* bridge;
        double written;
        double stored;
    };
    // The bounds of "swapped" run from 10 down to 0. The clamp has to work with the smaller and
    // larger of the two: 20 becomes 10, -3 becomes 0, and 4.5 passes unchanged.
    const Case cases[] = {
        {"swapped", 20.0, 10.0}, {"swapped", -3.0, 0.0}, {"swapped", 4.5, 4.5},
        {"single", 11.0, 10.0},  {"single", -20.0, -10.0},
    };
    for (const Case& c : cases) {
        f.bridge(c.bridge)->setValues(0, 0, &c.written);
        f.pump();
        EXPECT_EQ(f.values(c.bridge)[0], c.stored) << c.bridge << " " << c.written;
        EXPECT_EQ(f.bridge(c.bridge)->getValues(0, 0).values[0], c.stored) << "local copy";
    }
}

TEST_F(BridgeTest, NormalisedValuesAreClampedBeforeTheyBecomePlain)
{
    CParamBridge* single = f.bridge("single");
    // The range of "single" is -10 to 10. 1.3 is held to 1 and gives 10, -0.2 is held to 0 and
    // gives -10, and 0.5 is the middle, 0.
    const double above = 1.3, below = -0.2, half = 0.5;
    single->setNormValue(0, 0, &above);
    f.pump();
    EXPECT_EQ(f.values("single")[0], 10.0);
    single->setNormValue(0, 0, &below);
    f.pump();
    EXPECT_EQ(f.values("single")[0], -10.0);
    single->setNormValue(0, 0, &half);
    f.pump();
    EXPECT_EQ(f.values("single")[0], 0.0);
}

TEST_F(BridgeTest, PlainValuesAndTextsAreClampedIntoTheRangeBeforeTheyAreNormalised)
{
    struct Case {
        const char* bridge;
        const char* text;
        bool parses;
        double plain; // the text's clamped value
        double norm; // clampedPlainToNorm of the unclamped number
        double number;
    };
    // For "single", 5 normalises to (5 + 10) / 20 = 0.75. For "swapped" the scale runs downwards:
    // 12 is held to 10, which is its start and gives 0, while -1 is held to 0, its end, and gives
    // 1. In the rows that do not parse, the last two columns only check the conversion of the
    // number 0.
    const Case cases[] = {
        {"single", "5", true, 5.0, 0.75, 5.0},
        {"single", "25", true, 10.0, 1.0, 25.0},
        {"single", "-40", true, -10.0, 0.0, -40.0},
        {"swapped", "12", true, 10.0, 0.0, 12.0},
        {"swapped", "-1", true, 0.0, 1.0, -1.0},
        {"single", "abc", false, 0.0, 0.5, 0.0},
        {"single", "", false, 0.0, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        // Starting from 99 proves that a failed parse writes 0 to the output instead of leaving it
        // untouched.
        double out = 99.0;
        EXPECT_EQ(f.bridge(c.bridge)->parseValueText(0, CString(c.text), out), c.parses) << c.text;
        EXPECT_EQ(out, c.plain) << c.bridge << " " << c.text;
        EXPECT_NEAR(f.bridge(c.bridge)->clampedPlainToNorm(0, c.number), c.norm, 1e-12) << c.bridge << " " << c.number;
    }
    // Without information even a valid number is refused, and the output is still set to 0.
    double out = 99.0;
    EXPECT_FALSE(f.bridge("idle")->parseValueText(0, CString("1"), out));
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(f.bridge("idle")->clampedPlainToNorm(0, 1.0), 0.0);
}

TEST_F(BridgeTest, UndoTitlesNameTheParameterAndItsGroups)
{
    CParamBridge* single = f.bridge("single");
    CParamBridge* multi = f.bridge("multi");
    const double one[2] = {1.5, 1.5};
    // A single-group parameter maps every group to 0.
    single->beginChange(3, false, -1, nullptr, 0, false);
    single->setValues(3, 0, one);
    single->submitChange();
    f.pump();
    EXPECT_EQ(f.values("single")[0], 1.5);

    multi->beginChange(2, false, -1, nullptr, 0, false);
    multi->setValues(2, 0, one);
    multi->submitChange();
    // With a group list, one entry covers the writes to both groups, and its title names them in
    // list order.
    const int32_t groups[] = {0, 2};
    multi->beginChange(0, false, -1, groups, 2, false);
    multi->setValues(0, 0, one);
    multi->setValues(2, 0, one);
    multi->submitChange();
    f.pump();
    EXPECT_EQ(f.historyTitles(),
              std::vector<std::string>({"Single change", "Multi change (Third)", "Multi change (Main, Third)"}));
    // Submitting lets go of the entry, so a later write cannot land in one that is already closed.
    EXPECT_EQ(multi->undoId, -1);
}

TEST_F(BridgeTest, ResetOfOneGroupMakesUsesAndSubmitsItsOwnEntry)
{
    CParamBridge* multi = f.bridge("multi");
    const double v[2] = {0.5, 0.5};
    // This write is made outside a gesture; the only entry the test looks for is the one the reset
    // makes for itself.
    multi->setValues(1, 0, v);
    f.pump();
    multi->resetParam(1, -1, -1, true, false);
    f.pump();
    // The reset brings back the group's own starting values, not the 1, 2, 3, 4 that reads beyond
    // the stored elements give.
    EXPECT_EQ(f.values("multi", 1), std::vector<double>({5, 6, 7, 8}));
    ASSERT_FALSE(f.historyTitles().empty());
    EXPECT_EQ(f.historyTitles().back(), "Multi reset (Side)");
    EXPECT_EQ(multi->undoId, -1);

    // Group -1 means the whole parameter, so the title has no group names. The single-group
    // parameter has none either, although group 2 is passed.
    multi->resetParam(-1, -1, -1, true, false);
    f.bridge("single")->resetParam(2, -1, -1, true, false);
    f.pump();
    const std::vector<std::string> titles = f.historyTitles();
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(titles[titles.size() - 2], "Multi reset");
    EXPECT_EQ(titles.back(), "Single reset");
}

TEST_F(BridgeTest, ResetThroughItsEventReadsTheArguments)
{
    CParamBridge* single = f.bridge("single");
    const double v = 9.0;
    single->setValues(0, 1, &v);
    f.pump();
    // The event takes its arguments by name, and those left out need not be given. Element 1 goes
    // from 9 back to 2 while its neighbours keep their values.
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "element").setInt(1);
    attrMapFindOrInsertCStr(args, "do-create-undo").setBool(true);
    EXPECT_EQ(daxtest::takeText(single->runEventWithArgs("reset", args)), "");
    f.pump();
    EXPECT_EQ(f.values("single"), std::vector<double>({1, 2, 3}));
    EXPECT_EQ(f.historyTitles().back(), "Single reset");
}

TEST_F(BridgeTest, NoUndoBeginKeepsAnAttachedEntryAndOnlyClearsTheChangedFlag)
{
    CParamBridge* single = f.bridge("single");
    // The entry is made on the client, not by the bridge, so the test stays responsible for
    // submitting it; setUndoId only attaches the bridge to it.
    const int64_t entry = f.client->createUndoData(CString(), false, -1);
    single->setUndoId(entry);
    const double v = 4.0;
    single->setValues(0, 0, &v);
    EXPECT_TRUE(single->isChanged);
    single->beginChange(0, false, -1, nullptr, 0, true);
    EXPECT_EQ(single->undoId, entry);
    EXPECT_FALSE(single->isChanged);
    // Attaching to another entry drops nothing of the first (it is not the
    // bridge's own); forgetting it leaves it open for its owner.
    single->setUndoId(-1);
    EXPECT_EQ(single->undoId, -1);
    // That the submit still produces a history entry shows that detaching the bridge neither
    // closed nor dropped it. The title is supplied only now.
    f.client->submitUndoData(uint32_t(entry), "Outer");
    f.pump();
    EXPECT_EQ(f.historyTitles().back(), "Outer");
}

TEST_F(BridgeTest, ReadsBeyondTheStoredElementsGiveDefaults)
{
    // A default is chosen by element index: element 1 gives 3, 4, while element 7 lies beyond the
    // table and falls back to element 0's 1, 2. Element 0 of group 2 is stored, so its own 9, 10
    // come back. The high group number 5 also reads as defaults instead of failing.
    struct Case {
        int32_t group, element;
        std::vector<double> expected;
    };
    // Group 2 of "multi" stores one element; its default table has two.
    const Case cases[] = {
        {2, 1, {3, 4}},
        {0, 7, {1, 2}},
        {2, 0, {9, 10}},
        {5, 1, {3, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiptest::vec(f.bridge("multi")->getValues(c.group, c.element), 2), c.expected)
            << c.group << "/" << c.element;
}

TEST_F(BridgeTest, WithoutInformationConversionsAreNeutralAndWritesSendNothing)
{
    CParamBridge* idle = f.bridge("idle");
    // The neutral normalised value is the middle, 0.5, whereas the neutral plain value is 0; the
    // two are not conversions of each other.
    EXPECT_EQ(idle->getDefaultNormValue(0, 0), 0.5);
    EXPECT_EQ(idle->getDefaultValue(0, 0), 0.0);
    EXPECT_EQ(idle->normToPlain(0, 0.7), 0.0);
    EXPECT_EQ(daxtest::str(idle->formatNormValue(0, 0, 0.7)), "");
    const double v = 3.0;
    // Neither the write nor the start of a gesture may leave a trace: no entry is opened and the
    // changed flag stays off.
    idle->setValues(0, 0, &v);
    idle->beginChange(0, false, -1, nullptr, 0, false);
    EXPECT_EQ(idle->undoId, -1);
    EXPECT_FALSE(idle->isChanged);
}

TEST_F(BridgeTest, TextsAndRawBlocksTravelThroughTheDataPool)
{
    CParamBridge* text = f.bridge("text");
    EXPECT_EQ(daxtest::str(text->formatValue(0, 0, 0, 0)), "Hello");
    text->setValueText(0, 0, 0, "World");
    f.pump();
    EXPECT_EQ(daxtest::str(text->formatValue(0, 0, 0, 0)), "World");
    {
        CAudioParam* p = f.collector->getParam("plugin.modMain.text");
        // The storage is read directly here, so the lock is held for the read; the inner scope
        // releases it before the next writes and pumps.
        CAudioParamLock lock(p, nullptr);
        EXPECT_EQ(daxtest::str(p->storage.getString(0, 0)), "World");
    }

    CParamBridge* raw = f.bridge("raw");
    CRawData block(3);
    block.data[0] = 7;
    block.data[1] = 8;
    block.data[2] = 9;
    raw->setValueData(0, 0, 0, block);
    EXPECT_EQ(block.size, 0u) << "the bytes move into the parameter";
    f.pump();
    CRawData back = raw->getValueData(0, 0, 0);
    ASSERT_EQ(back.size, 3u);
    EXPECT_EQ(back.data[2], 9);
    EXPECT_EQ(raw->getValueData(0, 0, 1).size, 0u) << "value index beyond the element";

    // Texts and blocks written one after another leave only the element's
    // own items in the local pool: none piles up (each write copied them).
    const int32_t texts = text->storage.data.count(), blocks = raw->storage.data.count();
    // The pump in each round completes that write before the next one. The last round has i = 19,
    // which is odd, so the text ends as "Again" and the block's first byte as 19.
    for (int32_t i = 0; i < 20; ++i) {
        text->setValueText(0, 0, 0, i % 2 ? "Again" : "World");
        // A new block is needed each round, because setValueData leaves the one it is given empty.
        CRawData more(4);
        more.data[0] = uint8_t(i);
        raw->setValueData(0, 0, 0, more);
        f.pump();
    }
    EXPECT_EQ(text->storage.data.count(), texts);
    EXPECT_EQ(raw->storage.data.count(), blocks);
    EXPECT_EQ(daxtest::str(text->formatValue(0, 0, 0, 0)), "Again");
    ASSERT_EQ(raw->getValueData(0, 0, 0).size, 4u);
    EXPECT_EQ(raw->getValueData(0, 0, 0).data[0], 19);

    // A float parameter's text the converter cannot read sends nothing.
    f.bridge("single")->setValueText(0, 0, 0, "not a number");
    // Only this write arrives: element 1 becomes 6.5 and element 0 keeps its 1.
    f.bridge("single")->setValueText(0, 1, 0, "6.5");
    f.pump();
    EXPECT_EQ(f.values("single"), std::vector<double>({1, 6.5, 3}));
}

TEST_F(BridgeTest, UpdatesOfAnotherFormatAreDroppedAndBadInformationIsAnError)
{
    CParamBridge* single = f.bridge("single");
    const double values[2] = {8.0, 8.0};
    // The update is built by hand and passed straight to the handler. It claims two values per
    // element where "single" has one, so copying it would misplace values; element 0 must stay 1.
    CAudioParamUpdate u;
    u.group = 0;
    u.elementOffset = 0;
    u.elementCount = 1;
    u.esize = 2;
    u.isSingleGroup = true;
    u.values = values;
    single->handleParamChange(u);
    EXPECT_EQ(single->getValues(0, 0).values[0], 1.0);

    const uint8_t truncated[] = {1, 0, 0, 0, 9, 9};
    CMemoryReader reader(truncated, sizeof(truncated));
    // A failed read also discards the information the bridge had before, so it ends up like one
    // that never received any.
    EXPECT_NE(daxtest::takeText(single->handleParamInfo(reader)), "");
    EXPECT_FALSE(single->hasInfo());
}

TEST_F(BridgeTest, GroupCopyReplacesTheTargetGroupUnderTheGivenEntry)
{
    CParamBridge* multi = f.bridge("multi");
    const int64_t entry = f.client->createUndoData("Copy", false, -1);
    // Group 2 starts with one element, 9, 10, and group 1 has two. The copy replaces the size
    // along with the values, so the target grows to 5, 6, 7, 8.
    multi->copyGroupValues(1, 2, entry);
    // No title is passed here, so the one given when the entry was created remains.
    f.client->submitUndoData(uint32_t(entry), CString());
    f.pump();
    EXPECT_EQ(f.values("multi", 2), std::vector<double>({5, 6, 7, 8}));
    EXPECT_EQ(f.historyTitles().back(), "Copy");
}

} // namespace
