// Routing labels: four inputs A..D feeding channels 1..4 (channel 4 in group
// 2, the others in group 1), with pairs, side chains, mutes, and the group
// lists with their colour names.
#include "ListsTestSupport.h"

#include "UI/Lists/ValueListAudio.h"

using namespace dax;
using liststest::Attrs;
using liststest::Fixture;
using liststest::items;
using Texts = std::vector<std::string>;

namespace {

// GoogleTest builds a new fixture for each test, so routing, mutes and grouping written by one
// test do not reach the next. A load error is fatal in SetUp and keeps the test body from running.
struct RoutingLabelsTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(f.error, ""); }
    // Makes a list that is bound to the group selector by name and pumps before returning, so
    // callers can read values at once. It also expects creation to succeed; a test of an error
    // must therefore provoke it later, as the broken swatch does.
    CValueListAudio* labels(const char* name, const char* mode, Attrs more = {})
    {
        Attrs attrs = {{"mode", "audio-routing-labels"}, {"routing-label-mode", mode},
                       {"group-selector", "ui.groupsel"}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        auto* l = f.make<CValueListAudio>(f.ui(), "ui:value-list", name, attrs);
        EXPECT_EQ(f.lastError, "");
        f.pump();
        return l;
    }
    // Writes element by element from 0 in parameter group 0, then pumps once, so lists that exist
    // already have followed when it returns. Elements beyond the given values keep what they had.
    void set(const char* bridge, std::vector<double> values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            f.writeEditor(bridge, 0, int32_t(i), values[i]);
        f.pump();
    }
    Fixture f;
};

TEST_F(RoutingLabelsTest, FullLabelsNameTheInputsAndNumberTheChannel)
{
    CValueListAudio* l = labels("full", "full");
    ASSERT_TRUE(l->isReady);
    // D is absent because its channel 4 belongs to group 2, while the first group is the active
    // one.
    EXPECT_EQ(items(l->values), Texts({"A[SUP]1[/SUP]", "B[SUP]2[/SUP]", "C[SUP]3[/SUP]"}));

    set("in-routing", {1, 1, 3, 4});
    // Inputs A and B both feed channel 1 and are joined in parentheses. The number is the
    // channel's own and not the row's: C keeps 3 although it is now the second item.
    EXPECT_EQ(items(l->values), Texts({"(A+B)[SUP]1[/SUP]", "C[SUP]3[/SUP]"})) << "channel 2 has no input";

    // Setting the attribute rebuilds the list by itself; no pump is needed before the new values
    // are read.
    ASSERT_EQ(daxtest::takeText(l->setAttribute("routing-label-show-all-groups", "true", true)), "");
    EXPECT_EQ(items(l->values), Texts({"(A+B)[SUP]1[/SUP]", "C[SUP]3[/SUP]", "D[SUP]4[/SUP]"}));
}

TEST_F(RoutingLabelsTest, AMidSidePairNamesBothChannelsOnce)
{
    set("ms-pairs", {1, 1, 0, 0});
    CValueListAudio* l = labels("full", "full");
    EXPECT_EQ(items(l->values), Texts({"m(A & B)[SUP]1[/SUP]", "s(A & B)[SUP]2[/SUP]", "C[SUP]3[/SUP]"}));
}

TEST_F(RoutingLabelsTest, ASideChainOfAnotherChannelIsNamedAfterASlash)
{
    CValueListAudio* l = labels("full", "full");
    struct Case {
        double source;
        const char* first;
    };
    // Sources are channel positions from 0: 2 is channel 3, fed by C, which gives "A/C". Source 0
    // is channel 1 itself and -1 is none, so neither adds a slash. Source 3 is named as D although
    // channel 4 is outside the active group.
    for (const Case& c : {Case {2, "A/C[SUP]1[/SUP]"}, Case {0, "A[SUP]1[/SUP]"}, Case {-1, "A[SUP]1[/SUP]"},
                          Case {3, "A/D[SUP]1[/SUP]"}}) {
        set("sidechain", {c.source, -1, -1, -1});
        // Stops the test before values[0] is read from an empty list.
        ASSERT_GE(l->values.count(), 1);
        EXPECT_EQ(daxtest::str(l->values[0]), c.first) << c.source;
    }
}

TEST_F(RoutingLabelsTest, ChannelNumbersNamesAndDataLabels)
{
    EXPECT_EQ(items(labels("ch", "active-channels")->values), Texts({"1", "2", "3"}));
    EXPECT_EQ(items(labels("names", "active-channel-names")->values), Texts({"A", "B", "C"}));
    CValueListAudio* data = labels("data", "active-in-channel-labels", {{"separator-char", ";"}});
    // The raw text keeps the channel number after the separator, and the shown value is the part
    // before it: "A;1" is displayed as "A".
    EXPECT_EQ(items(data->rawValues), Texts({"A;1", "B;2", "C;3"}));
    EXPECT_EQ(items(data->values), Texts({"A", "B", "C"}));
}

TEST_F(RoutingLabelsTest, GroupListsWithAndWithoutChannels)
{
    set("in-routing", {1, 2, 3, 0});
    CValueListAudio* groups = labels("groups", "active-groups");
    CValueListAudio* used = labels("used", "active-groups-with-channels");
    // D now feeds nothing, so channel 4 has no input. Its group still appears here but not in the
    // list of groups with channels. The third group has no channel at all and is in neither.
    EXPECT_EQ(items(groups->values), Texts({"Main;1", "Side;2"})) << "group 2 has a channel without inputs";
    EXPECT_EQ(items(used->values), Texts({"Main;1"}));
    EXPECT_EQ(groups->activeGroup, -1) << "no selector is bound without disable-current";

    // Only this list binds the selector, so it knows that the first group is active and puts the
    // not-available mark before it.
    CValueListAudio* marked = labels("marked", "active-groups", {{"routing-label-disable-current", "true"}});
    EXPECT_EQ(items(marked->values), Texts({"[N/A]Main;1", "Side;2"}));

    // A muted channel takes its group out.
    set("sidechain-mute", {0, 0, 0, 1});
    // Channel 4 is the only channel of "Side", so muting it leaves that group without an active
    // one. The list was made before the mute and follows without a rebuild call.
    EXPECT_EQ(items(groups->values), Texts({"Main;1"}));
}

TEST_F(RoutingLabelsTest, GroupColourNamesPrefixTheGroupsTheyName)
{
    set("grouping", {0, 1, 2, 2});
    CValueListAudio* l = labels("colored", "active-groups", {{"group-color-swatch", "ui.group-colors"}});
    // The parameter is added as a child after the list has been created, and the values are then
    // rebuilt explicitly before they are read.
    f.make<CUIParam>(l, "ui:ui-param", "ui-param-group-color", {{"bridge", "ui.group-color-bridge"}});
    ASSERT_EQ(f.lastError, "");
    f.pump();
    ASSERT_EQ(daxtest::takeText(l->rebuildValues()), "");
    // Group 3's colour index 9 is beyond the two names: no prefix.
    EXPECT_EQ(items(l->values), Texts({"[C1] Main;1", "[C0] Side;2", "Third;3"}));

    CValueListAudio* broken = labels("broken", "active-groups", {{"group-color-swatch", "ui.nothing"}});
    f.make<CUIParam>(broken, "ui:ui-param", "ui-param-group-color", {{"bridge", "ui.group-color-bridge"}});
    f.pump();
    // The unknown swatch does not stop the list from being created; the error comes back as the
    // text of the rebuild.
    EXPECT_NE(daxtest::takeText(broken->rebuildValues()).find("non-existent object 'ui.nothing'"), std::string::npos);
}

TEST_F(RoutingLabelsTest, OneGroupPerChannelWithMutedChannelsAsMinusOne)
{
    set("sidechain-mute", {0, 0, 1, 0});
    CValueListAudio* l = labels("per", "active-group-per-channel");
    // Every channel keeps its row, with its group counted from 0. Channel 3 is -1 because it is
    // muted, channel 4 because its group is not the active one. Showing all groups changes only
    // the latter, from -1 to 1.
    EXPECT_EQ(items(l->values), Texts({"0", "0", "-1", "-1"}));
    ASSERT_EQ(daxtest::takeText(l->setAttribute("routing-label-show-all-groups", "true", true)), "");
    EXPECT_EQ(items(l->values), Texts({"0", "0", "-1", "1"}));
}

TEST_F(RoutingLabelsTest, LabelsFollowTheAudioSideAndTheActiveGroup)
{
    CValueListAudio* l = labels("full", "full");
    // Channels 1 and 2 move to the second group and 3 and 4 to the first. The active group stays
    // the first, so the list turns to C and D until the selector moves.
    f.writeAudio("grouping", 0, 0, {1, 1, 0, 0});
    f.pump();
    EXPECT_EQ(items(l->values), Texts({"C[SUP]3[/SUP]", "D[SUP]4[/SUP]"}));
    auto* selector = dynamic_cast<CParamGroupSelector*>(f.find("ui.groupsel"));
    ASSERT_EQ(daxtest::takeText(selector->setActiveGroup(1)), "");
    f.pump();
    EXPECT_EQ(items(l->values), Texts({"A[SUP]1[/SUP]", "B[SUP]2[/SUP]"}));
}

} // namespace
