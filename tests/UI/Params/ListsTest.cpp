// Value lists and the parameter group selector.
#include "UIParamsTestSupport.h"

#include "UI/Params/ParamGroupSelector.h"
#include "UI/Lists/ValueList.h"

using namespace dax;
using uiptest::Fixture;

namespace {

// Copies the list into standard strings, so one assertion compares the whole list, order and
// length included, and prints both sides when it fails.
std::vector<std::string> items(const CStringList& list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i)
        out.push_back(daxtest::str(list[i]));
    return out;
}

CStringList listOf(const std::vector<std::string>& texts)
{
    CStringList out;
    for (const std::string& t : texts)
        strListAddCStr(out, t.c_str());
    return out;
}

struct ListsTest : ::testing::Test {
    // A fatal failure here makes the framework skip the test body, so no test runs against a
    // fixture that reported an error.
    void SetUp() override { ASSERT_EQ(f.error, ""); }
    // The cast gives null when the named object is of another type, which is why some tests assert
    // the result before they use it.
    CValueList* list(const char* name) { return dynamic_cast<CValueList*>(f.find(std::string("ui.") + name)); }
    CParamGroupSelector* selector(const char* name)
    {
        return dynamic_cast<CParamGroupSelector*>(f.find(std::string("ui.") + name));
    }
    Fixture f;
};

TEST_F(ListsTest, ParagraphsBreaksAndContentsMakeTheItems)
{
    CValueList* l = list("paragraphs");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(items(l->values), std::vector<std::string>({"One", "Two", "A[BR]B", "Own", "Child"}));
    EXPECT_EQ(items(l->rawValues), items(l->values));
    EXPECT_EQ(l->manualCount, 0);
}

TEST_F(ListsTest, TheSeparatorCutsDisplayTextsAndKeepsRawTextsWhole)
{
    CValueList* l = list("scales");
    // The cut is at the last separator only: "a;b;c" shows as "a;b", and "plain", which has none,
    // shows whole.
    EXPECT_EQ(items(l->values), std::vector<std::string>({"80%", "a;b", "plain"}));
    EXPECT_EQ(items(l->rawValues), std::vector<std::string>({"80%;0.8", "a;b;c", "plain"}));
    ASSERT_EQ(daxtest::takeText(l->setValues(listOf({"90%;0.9"}))), "");
    EXPECT_EQ(items(l->values), std::vector<std::string>({"90%;0.9"})) << "set texts are not cut";
}

TEST_F(ListsTest, TheEmptyItemCountsAsManualAndTheLimitAppliesToTheRest)
{
    CValueList* l = list("capped");
    // The limit of 2 covers x and y; the manual "---" comes on top, which makes three items, and z
    // is held back.
    EXPECT_EQ(items(l->values), std::vector<std::string>({"---", "x", "y"}));
    EXPECT_EQ(l->manualCount, 1);
    ifacetest::CEventCounter* changed = ifacetest::countEvents(f.ui(), l, "values-changed");
    // Two is the limit already in force, so the items come out the same and no event is sent.
    ASSERT_EQ(daxtest::takeText(l->setAttribute("max-capacity", "2", true)), "");
    EXPECT_EQ(changed->count, 0);
    // Zero lifts the limit: z appears as the fourth item, and that one difference sends one event.
    ASSERT_EQ(daxtest::takeText(l->setAttribute("max-capacity", "0", true)), "");
    EXPECT_EQ(items(l->values), std::vector<std::string>({"---", "x", "y", "z"}));
    EXPECT_EQ(changed->count, 1);

    CValueList* manual = list("manual");
    EXPECT_EQ(items(manual->values), std::vector<std::string>({"m", "n"})) << "manual items are not limited";
    EXPECT_EQ(manual->manualCount, 2);
}

TEST_F(ListsTest, OnlyARebuildThatChangesSomethingIsAnnounced)
{
    CValueList* l = list("scales");
    ifacetest::CEventCounter* changed = ifacetest::countEvents(f.ui(), l, "values-changed");
    ASSERT_EQ(daxtest::takeText(l->runEvent("update-values")), "");
    EXPECT_EQ(changed->count, 0);
    // A change behind the separator alone is a change.
    ASSERT_EQ(daxtest::takeText(f.find("ui.scales.a")->setAttribute("content", "80%;0.85", true)), "");
    ASSERT_EQ(daxtest::takeText(l->runEvent("update-values")), "");
    // The display text is "80%" before and after; only the raw text went from "80%;0.8" to
    // "80%;0.85". The comparison that decides on the event therefore has to include the raw texts.
    // The count of 1 also covers the attribute change before the rebuild.
    EXPECT_EQ(changed->count, 1);
    EXPECT_EQ(items(l->values)[0], "80%");
    ASSERT_EQ(daxtest::takeText(l->setValues(listOf({"80%;0.85", "a;b;c", "plain"}))), "");
    EXPECT_EQ(changed->count, 2) << "setValues always announces";
}

TEST_F(ListsTest, ItemGroupsAreTheNumberAfterTheLastSeparatorCountedFromOne)
{
    struct Case {
        const char* text;
        int32_t group;
        const char* title;
    };
    // Texts count groups from one and the code from zero, so "T;3" is group 2. A missing, empty or
    // non-numeric tail gives -1, yet the title is still cut at the last separator: "T;ab" becomes
    // "T".
    const Case cases[] = {
        {"T;3", 2, "T"}, {"T", -1, "T"}, {"T;", -1, "T"}, {"T;ab", -1, "T"}, {"a;b;4", 3, "a;b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CParamGroupSelector::parseItemGroup(c.text), c.group) << c.text;
        EXPECT_EQ(daxtest::str(CParamGroupSelector::getItemTitle(c.text)), c.title) << c.text;
    }
}

TEST_F(ListsTest, TheActiveGroupIsHeldToTheListedGroups)
{
    CParamGroupSelector* alt = selector("groupsel-alt");
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(alt->getActiveGroup(), -1) << "a stored -1 is not looked up";
    ifacetest::CEventCounter* changes = ifacetest::countEvents(f.ui(), alt, "group-change");
    ASSERT_EQ(daxtest::takeText(alt->setActiveGroup(4)), "");
    // Group 4 is not in this list, so the first listed group, 2, is taken instead. Group 5 is
    // listed and is kept, which makes two changes in all: -1 to 2, then 2 to 5.
    EXPECT_EQ(alt->getActiveGroup(), 2);
    ASSERT_EQ(daxtest::takeText(alt->setActiveGroup(5)), "");
    EXPECT_EQ(alt->getActiveGroup(), 5);
    EXPECT_EQ(changes->count, 2);
    ASSERT_EQ(daxtest::takeText(alt->setAttribute("group-index", "5", true)), "");
    EXPECT_EQ(changes->count, 2) << "the same group again";

    CValueList* l = list("groupsel-alt.active-groups-list");
    ASSERT_EQ(daxtest::takeText(l->setValues(listOf({"x", "y;z"}))), "");
    // Neither new text ends in a number, so nothing names group 5 any more and the active group
    // drops to 0 without a call to the selector.
    EXPECT_EQ(alt->getActiveGroup(), 0);
    EXPECT_EQ(alt->lastGroup, 0) << "the list's change was announced";
    ASSERT_EQ(daxtest::takeText(l->setValues(listOf({"a;3", "b;1", "c;3"}))), "");
    CInlineArray<int32_t> groups;
    alt->getListedGroups(groups);
    // Three items give two groups: "a;3" and "c;3" both mean group 2, which is listed once, at its
    // first place. The order is that of the items, not of the numbers.
    ASSERT_EQ(groups.count, 2);
    EXPECT_EQ(groups[0], 2);
    EXPECT_EQ(groups[1], 0);
}

TEST_F(ListsTest, TheMainSelectorWritesItsParameterAndFollowsIt)
{
    CParamGroupSelector* sel = selector("groupsel");
    ASSERT_NE(sel, nullptr);
    EXPECT_TRUE(sel->isActive);
    EXPECT_EQ(sel->getActiveGroup(), 0);
    CUIParam* follower = f.uiParam(f.make<uiptest::CTestOwner>(f.ui(), "test:owner", "o"), "p",
                                   {{"bridge", "ui.multi-bridge"}, {"group-selector", "ui.groupsel"}});
    ASSERT_EQ(daxtest::takeText(sel->setActiveGroup(2)), "");
    f.pump();
    // The parameter holds the same zero-based index that setActiveGroup takes.
    EXPECT_EQ(f.values("group"), std::vector<double>({2.0}));
    EXPECT_EQ(sel->getActiveGroup(), 2);
    EXPECT_EQ(follower->group, 2);
    // A group the list does not name falls back to the first listed one.
    ASSERT_EQ(daxtest::takeText(sel->setActiveGroup(6)), "");
    // There is no pump before these checks: the selector and the ui-param bound to it must both
    // show the fallback group as soon as setActiveGroup returns.
    EXPECT_EQ(sel->getActiveGroup(), 0);
    EXPECT_EQ(follower->group, 0);
}

} // namespace
