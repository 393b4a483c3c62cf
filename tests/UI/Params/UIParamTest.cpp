/*
 * Exercises a single ui-param: how it picks group and element, converts and stores values, tells
 * its owner of changes and turns gestures into undo entries. Values live either behind a bridge
 * or, in simple mode, as text in a shared attribute. Tests write through the ui-param or straight
 * through its bridge, then compare the lines logged by the owner, the stored values and the
 * history titles. The loop is pumped before stored values or new titles are compared, and the log
 * is cleared first where registration lines would get in the way.
 */
#include "UIParamsTestSupport.h"

#include <algorithm>

using namespace dax;
using uiptest::CTestOwner;
using uiptest::Fixture;

namespace {

struct UIParamTest : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // fixture unchecked.
        ASSERT_EQ(f.error, "");
        owner = f.make<CTestOwner>(f.ui(), "test:owner", "owner");
        ASSERT_NE(owner, nullptr);
    }
    CUIParam* make(const char* name, const uiptest::Attrs& attrs)
    {
        CUIParam* p = f.uiParam(owner, name, attrs);
        EXPECT_EQ(f.lastError, "") << name;
        return p;
    }
    // Returns the text as stored, so tests can see the rounding to four decimals.
    std::string text(CUIParam* p) { return daxtest::str(p->getAttrString("shared-attribute-value")); }
    Fixture f;
    CTestOwner* owner = nullptr;
};

TEST_F(UIParamTest, GroupSelectorTextFixesAGroupOrNamesNone)
{
    CUIParam* fixed = make("fixed", {{"bridge", "ui.multi-bridge"}, {"group-selector", "1"}});
    CUIParam* none = make("none", {{"bridge", "ui.multi-bridge"}, {"group-selector", ""}});
    EXPECT_EQ(fixed->group, 1);
    EXPECT_EQ(fixed->groupSelector, nullptr);
    EXPECT_EQ(none->group, 0);
    // Group -1 stands for the ui-param's own group, here 1.
    EXPECT_EQ(uiptest::vec(fixed->getValue(0, -1), 2), std::vector<double>({5, 6}));
    // Group 2 stores one element, 9 and 10, as the copy test shows; element 1 lies past its end
    // and still reads as 3 and 4.
    EXPECT_EQ(uiptest::vec(fixed->getValue(1, 2), 2), std::vector<double>({3, 4})) << "explicit group";
}

TEST_F(UIParamTest, ANegativeElementMakesItInactiveDespiteTheInformation)
{
    CUIParam* p = make("p", {{"bridge", "ui.single-bridge"}, {"element", "-1"}});
    EXPECT_TRUE(p->bridge->hasInfo());
    EXPECT_FALSE(p->checkActive());
    EXPECT_EQ(p->getElementCount(-1), 0);
    EXPECT_EQ(daxtest::str(p->formatValue(0, 0, -1, 0)), "");
    const UIParamValue v {{3.0, 0, 0, 0}};
    // Offset 1 added to element -1 would give the valid index 0. The write must still be dropped,
    // so the negative element has to be tested by itself and not only the sum.
    p->setValue(1, -1, v);
    f.pump();
    EXPECT_EQ(f.values("single"), std::vector<double>({1, 2, 3})) << "writes do nothing";
}

TEST_F(UIParamTest, ChangesOfOtherGroupsAreDeliveredOnlyWhenAsked)
{
    make("g0", {{"bridge", "ui.multi-bridge"}});
    make("any", {{"bridge", "ui.multi-bridge"}, {"is-update-on-any-group", "true"}});
    // The selector names group 2, yet a write to group 0 of this parameter is expected to arrive:
    // the group does not filter here.
    make("single", {{"bridge", "ui.single-bridge"}, {"group-selector", "2"}});
    owner->log.clear();
    // Two values, because one element of multi takes both; single uses the first.
    const double v[2] = {1.0, 1.0};
    f.bridge("multi")->setValues(1, 1, v);
    f.bridge("single")->setValues(0, 2, v);
    // Each arrives twice: the local echo, then the audio side's update.
    EXPECT_EQ(owner->lines("change"),
              std::vector<std::string>({"change any 1 1", "change any 1 1", "change single 2 1", "change single 2 1"}));

    // A format and defaults update reaches everyone.
    owner->log.clear();
    const double defs[4] = {1, 2, 3, 4};
    CAudioParamUpdate u;
    u.group = kParamGroupRedefine;
    // Two elements of two values each account for the four numbers in defs.
    u.elementCount = 2;
    u.esize = 2;
    u.values = defs;
    f.bridge("multi")->handleParamChange(u);
    std::vector<std::string> seen = owner->lines("change");
    // Sorted because the order in which the ui-params are told is not part of the test.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, std::vector<std::string>({"change any 0 2", "change g0 0 2"}));
}

TEST_F(UIParamTest, SharedValueTextsReadAsNumbers)
{
    CUIParam* p = make("p", {{"is-simple-attr", "true"}});
    struct Case {
        const char* text;
        double value;
    };
    // A comma counts as a decimal point, and text that is no number reads as 0.
    const Case cases[] = {{"true", 1.0}, {"false", 0.0}, {"0,25", 0.25}, {"abc", 0.0}, {"0.75", 0.75}};
    for (const Case& c : cases) {
        ASSERT_EQ(daxtest::takeText(p->setAttribute("shared-attribute-value", c.text, true)), "");
        EXPECT_EQ(p->getValue(0, -1).values[0], c.value) << c.text;
    }
}

TEST_F(UIParamTest, SimpleModeStoresFourDecimalsWithinItsRange)
{
    CUIParam* p =
        make("p", {{"is-simple-attr", "true"}, {"simple-min-value", "0.4"}, {"simple-max-value", "1"}});
    ifacetest::CEventCounter* changed = ifacetest::countEvents(f.ui(), p, "value-changed");
    // Norms are held to 0 .. 1 before they are mapped, so 1.5 gives the maximum.
    p->setNormValue(0, -1, UIParamValue {{1.5, 0, 0, 0}});
    EXPECT_EQ(text(p), "1.0000");
    // Half of the way from 0.4 to 1 is 0.4 + 0.5 * 0.6 = 0.7.
    p->setNormValue(0, -1, UIParamValue {{0.5, 0, 0, 0}});
    EXPECT_EQ(text(p), "0.7000");
    EXPECT_DOUBLE_EQ(p->getNormValue(0, -1).values[0], 0.5);
    // Moves the text away from 0.7000, so that the next check proves the write by setValue and not
    // the earlier one.
    ASSERT_EQ(daxtest::takeText(p->setAttribute("shared-attribute-value", "0", true)), "");
    // In simple mode setValue takes a norm too: 0.5 ends as 0.7, not as 0.5.
    p->setValue(0, -1, UIParamValue {{0.5, 0, 0, 0}});
    EXPECT_EQ(text(p), "0.7000");
    // One event for each of the three writes through the ui-param; setting the attribute directly
    // adds none.
    EXPECT_EQ(changed->count, 3);
    EXPECT_EQ(p->getElementCount(-1), 1);
    p->resetValue(0, true, false, -1, -1);
    EXPECT_EQ(text(p), "0.4000") << "the default 0 held to the range";
}

TEST_F(UIParamTest, DeferredNoticesFlushAsRunsOrAsOneFullRefresh)
{
    CUIParam* p = make("p", {{"bridge", "ui.single-bridge"}});
    const double v[3] = {1, 1, 1};
    owner->log.clear();
    p->isUpdateDeferred = true;
    f.bridge("single")->setValues(0, 3, v);
    f.bridge("single")->setValues(0, 4, v);
    f.bridge("single")->setValues(0, 5, v);
    f.bridge("single")->setValues(0, 9, v);
    EXPECT_TRUE(owner->lines("change").empty());
    ASSERT_EQ(daxtest::takeText(p->flushUpdates()), "");
    // Writing 9 after 6 stored elements fills 6 .. 8 with defaults: the
    // indexes 3 .. 9 make one run.
    EXPECT_EQ(owner->lines("change"), std::vector<std::string>({"change p 3 7"}));
    EXPECT_FALSE(p->isUpdateDeferred);

    owner->log.clear();
    // The flush ended the deferral, so it has to be switched on again.
    p->isUpdateDeferred = true;
    f.bridge("single")->setValues(0, 3, v);
    const UIParamValue half {{0.5, 0, 0, 0}};
    // A replacing write concerns the whole value. It outweighs the single elements noted before
    // and after it, and the flush gives one notice with offset 0 and count 0.
    f.bridge("single")->setNormValues(0, 0, 1, &half, true);
    f.bridge("single")->setValues(0, 9, v);
    ASSERT_EQ(daxtest::takeText(p->flushUpdates()), "");
    EXPECT_EQ(owner->lines("change"), std::vector<std::string>({"change p 0 0"}));
}

TEST_F(UIParamTest, DeferredElementsFlushInRunsOfConsecutiveIndexes)
{
    CUIParam* p = make("p", {{"bridge", "ui.single-bridge"}});
    owner->log.clear();
    p->isUpdateDeferred = true;
    for (int32_t k : {3, 4, 5, 9})
        p->deferredElements.findOrInsert(k);
    ASSERT_EQ(daxtest::takeText(p->flushUpdates()), "");
    EXPECT_EQ(owner->lines("change"), std::vector<std::string>({"change p 3 3", "change p 9 1"}));
}

TEST_F(UIParamTest, AReplacingChangeReachesTheOwnerWithCountZero)
{
    CUIParam* p = make("p", {{"bridge", "ui.multi-bridge"}});
    owner->log.clear();
    const UIParamValue values[2] = {{{0.1, 0.2, 0, 0}}, {{0.3, 0.4, 0, 0}}};
    p->setNormValues(0, 2, values, true, -1);
    // The first notice is the one checked; count 0 tells the owner to read everything again.
    EXPECT_EQ(owner->lines("change").front(), "change p 0 0");
    f.pump();
    // The norms 0.1 to 0.4 are stored as 1 to 4.
    EXPECT_EQ(f.values("multi"), std::vector<double>({1, 2, 3, 4}));
}

TEST_F(UIParamTest, NestedGesturesMakeOneEntryAtTheFirstWriteAndSubmitAtTheOuterEnd)
{
    CUIParam* p = make("p", {{"bridge", "ui.single-bridge"}});
    const size_t before = f.historyTitles().size();
    p->beginChange(false, -1, nullptr, 0, false);
    p->beginChange(false, -1, nullptr, 0, false);
    // The entry is made lazily: -1 means that the bridge has none.
    EXPECT_EQ(p->bridge->undoId, -1) << "no entry before a write";
    p->setValue(0, -1, UIParamValue {{5, 0, 0, 0}});
    const int64_t entry = p->bridge->undoId;
    EXPECT_NE(entry, -1);
    // The second write has to join the open entry, or undo would take two steps.
    p->setValue(1, -1, UIParamValue {{6, 0, 0, 0}});
    EXPECT_EQ(p->bridge->undoId, entry);
    p->endChange(false);
    // Pumped before the count is compared, so that an entry submitted too early by the inner end
    // would show.
    f.pump();
    EXPECT_EQ(f.historyTitles().size(), before);
    p->endChange(false);
    f.pump();
    EXPECT_EQ(f.historyTitles().size(), before + 1);
    EXPECT_EQ(f.historyTitles().back(), "Single change");
    EXPECT_EQ(f.values("single"), std::vector<double>({5, 6, 3}));

    p->beginChange(false, -1, nullptr, 0, false);
    p->endChange(false);
    f.pump();
    EXPECT_EQ(p->bridge->undoId, -1);
    EXPECT_EQ(f.historyTitles().size(), before + 1) << "a gesture without a write leaves no entry";
}

TEST_F(UIParamTest, GroupCopiesAreOneUndoEntryTitledWithTheWrittenGroup)
{
    CUIParam* p = make("p", {{"bridge", "ui.multi-bridge"}, {"group-selector", "1"}});
    p->copyGroupFrom(2);
    f.pump();
    EXPECT_EQ(f.values("multi", 1), std::vector<double>({9, 10}));
    EXPECT_EQ(f.historyTitles().back(), "Multi change (Side)");
    // Passes on what the first copy brought into group 1, so the order of the two copies matters.
    // The title now names group 0, the one written, not the ui-param's own.
    p->copyGroupTo(0);
    f.pump();
    EXPECT_EQ(f.values("multi", 0), std::vector<double>({9, 10}));
    EXPECT_EQ(f.historyTitles().back(), "Multi change (Main)");
}

TEST_F(UIParamTest, InitFailsUnderAnOwnerThatTakesNoUIParamsOrWithABadSharedAttribute)
{
    // Calls the fixture directly, because make expects an empty error. The messages are searched
    // for within the text, not compared whole.
    f.uiParam(f.ui(), "orphan");
    EXPECT_NE(f.lastError.find("Parent object does not support ui-param."), std::string::npos);
    f.uiParam(owner, "bad", {{"shared-attribute", "ui.window"}});
    EXPECT_NE(f.lastError.find("Invalid parameter shared attribute 'ui.window'."), std::string::npos);
    f.uiParam(owner, "missing", {{"bridge", "ui.nothing"}});
    EXPECT_NE(f.lastError.find("non-existent"), std::string::npos);
}

TEST_F(UIParamTest, ReadsAndConversionsGoThroughTheBridgeWithTheElementOffset)
{
    CUIParam* p = make("p", {{"bridge", "ui.single-bridge"}, {"element", "1"}});
    // Offsets count from the ui-param's element: 0 reads element 1 of the values 1, 2, 3.
    EXPECT_EQ(p->getValue(0, -1).values[0], 2.0);
    EXPECT_EQ(p->getElementCount(-1), 3) << "absolute count";
    EXPECT_EQ(p->getElementSize(), 1);
    EXPECT_EQ(p->getMinValue(0), -10.0);
    EXPECT_EQ(p->getMaxValue(0), 10.0);
    // Offset 1 from element 1 is element 2, whose value is 3.
    EXPECT_EQ(daxtest::str(p->formatValue(1, 0, -1, -3)), "3.00");
    EXPECT_EQ(p->getDefaultValue(0, 0), 2.0);
    // The default 2 within -10 .. 10 is (2 + 10) / 20 = 0.6.
    EXPECT_DOUBLE_EQ(p->getDefaultNormValue(0, 0), 0.6);
    EXPECT_EQ(daxtest::str(p->formatDefaultValue(0, 0, 0)), "2.00");
    CUIParam* gain = make("gain", {{"bridge", "ui.gain-bridge"}});
    // The display range runs from -12 to 12; a tolerance is used because the conversion may round.
    EXPECT_NEAR(gain->normToDisplay(0, 1.0), 12.0, 1e-9);
    EXPECT_NEAR(gain->displayToNorm(0, -12.0), 0.0, 1e-9);
}

} // namespace
