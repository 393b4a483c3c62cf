// The routing window over a real instance: a child's pick writes the input
// routing in one undo entry, the labels and the channel array follow a
// grouping change made on the audio side, and an array that shrinks while
// its child's pop-up result is being handled keeps that child alive until
// the handler has returned.
#include "ListsTestSupport.h"

#include "UI/Lists/ControlArray.h"
#include "UI/Lists/ValueListAudio.h"

using namespace dax;
using liststest::Fixture;
using liststest::items;
using Texts = std::vector<std::string>;

namespace {

struct RoutingWindowTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(f.error, "");
        inputs = dynamic_cast<CControlArray*>(f.find("ui.main.routing.inputs"));
        channels = dynamic_cast<CControlArray*>(f.find("ui.main.routing.channels"));
        labels = dynamic_cast<CValueListAudio*>(f.find("ui.main.routing.labels"));
        ASSERT_NE(inputs, nullptr);
        ASSERT_NE(channels, nullptr);
        ASSERT_NE(labels, nullptr);
    }
    // The user picks item index in the pop-up list of a child.
    void pickInChild(CControlArray* a, int32_t child, int32_t index)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "index").setInt(index);
        ASSERT_EQ(daxtest::takeText(a->objects[child]->runEventWithArgs("popup-result", args)), "");
    }
    Texts column(CControlArray* a, const char* name)
    {
        Texts out;
        for (int32_t i = 0; i < a->objects.count; ++i)
            out.push_back(daxtest::str(a->objects[i]->getAttrString(name)));
        return out;
    }
    Fixture f;
    CControlArray* inputs = nullptr;
    CControlArray* channels = nullptr;
    CValueListAudio* labels = nullptr;
};

TEST_F(RoutingWindowTest, TheWindowShowsTheRouting)
{
    EXPECT_EQ(column(inputs, "object-title"), Texts({"A", "B", "C", "D"}));
    EXPECT_EQ(column(inputs, "object-value-title"), Texts({"1", "2", "3", "4"}));
    EXPECT_EQ(column(channels, "object-title"), Texts({"A[SUP]1[/SUP]", "B[SUP]2[/SUP]", "C[SUP]3[/SUP]"}));
}

TEST_F(RoutingWindowTest, AChildsPickWritesTheRoutingInOneUndoEntry)
{
    const size_t before = f.historyTitles().size();
    pickInChild(inputs, 1, 3);
    f.pump();
    EXPECT_EQ(f.values("in-routing"), std::vector<double>({1, 3, 3, 4}));
    ASSERT_EQ(f.historyTitles().size(), before + 1);
    EXPECT_EQ(f.historyTitles().back(), "Routing change");
    EXPECT_EQ(column(inputs, "object-value-title"), Texts({"1", "3", "3", "4"}));
    EXPECT_EQ(items(labels->values), Texts({"A[SUP]1[/SUP]", "(B+C)[SUP]3[/SUP]"}));
    EXPECT_EQ(channels->objects.count, 2);

    // Undone on the audio side, the window follows.
    f.base->setHistoryPos(f.base->history->position - 1, true);
    f.pump();
    EXPECT_EQ(column(inputs, "object-value-title"), Texts({"1", "2", "3", "4"}));
    EXPECT_EQ(channels->objects.count, 3);
}

TEST_F(RoutingWindowTest, LabelsAndArrayFollowAGroupingChangeFromTheAudioSide)
{
    f.writeAudio("grouping", 0, 0, {0, 1, 1, 0});
    f.pump();
    EXPECT_EQ(items(labels->values), Texts({"A[SUP]1[/SUP]", "D[SUP]4[/SUP]"}));
    EXPECT_EQ(column(channels, "object-title"), Texts({"A[SUP]1[/SUP]", "D[SUP]4[/SUP]"}));
    EXPECT_EQ(channels->findChildByName("object2"), nullptr) << "destroyed through the bridge";

    f.provider.inputs = 2;
    f.announceCounts();
    EXPECT_EQ(column(inputs, "object-title"), Texts({"A", "B"}));
    EXPECT_EQ(items(labels->values), Texts({"A[SUP]1[/SUP]"}));
}

TEST_F(RoutingWindowTest, AnArrayShrinksDuringItsChildsPopupResult)
{
    // One selector per labelled channel writing the input routing: taking
    // the third channel's input away takes its label, and its selector, away
    // while the selector's own pop-up result runs.
    CAttrMap attrs;
    for (auto [k, v] : std::vector<std::pair<const char*, const char*>> {
             {"object-tag", "test:array-item"}, {"object-title-list", "ui.main.routing.labels"},
             {"object-value-list", "ui.main.routing.channel-list"},
             {"dynlist-value-list-tag", "ui:dynlist-value-list"}, {"interface-client", "ui.interface-client"},
             {"unknown-value-char", "?"}, {"object-count", "-1"}})
        attrMapFindOrInsertCStr(attrs, k).setFromText(CString(v));
    CControlArray* selectors = nullptr;
    ASSERT_EQ(daxtest::takeText(f.find("ui.main.routing")->createChild(selectors, "ui:control-array", "selectors",
                                                                      false, &attrs, nullptr)),
              "");
    CUIParam* values = nullptr;
    CAttrMap valueAttrs;
    attrMapFindOrInsertCStr(valueAttrs, "bridge").setFromText(CString("ui.in-routing-bridge"));
    ASSERT_EQ(daxtest::takeText(selectors->createChild(values, "ui:ui-param", "ui-param-values", false,
                                                       &valueAttrs, nullptr)),
              "");
    f.pump();
    ASSERT_EQ(selectors->objects.count, 3);
    CView* third = selectors->objects[2];

    const size_t before = f.historyTitles().size();
    pickInChild(selectors, 2, 0);
    EXPECT_EQ(selectors->objects.count, 2);
    EXPECT_EQ(selectors->findChildByName("object2"), third) << "still there";
    EXPECT_TRUE(third->getAttrBool("is-hidden"));
    f.pump();
    EXPECT_EQ(selectors->findChildByName("object2"), nullptr);
    EXPECT_EQ(f.values("in-routing"), std::vector<double>({1, 2, 0, 4}));
    EXPECT_EQ(f.historyTitles().size(), before + 1);
    EXPECT_EQ(column(selectors, "object-title"), Texts({"A[SUP]1[/SUP]", "B[SUP]2[/SUP]"}));
}

} // namespace
