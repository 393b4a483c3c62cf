// Audio value lists: group names, the active group, channels, inputs,
// outputs, spaced numbers, enumerations and parameter values, with their
// readiness and rebuilds.
#include "ListsTestSupport.h"

#include "Core/Text/NumberText.h"
#include "UI/Lists/ValueListAudio.h"

using namespace dax;
using liststest::Attrs;
using liststest::Fixture;
using liststest::items;

namespace {

struct ValueListAudioTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(f.error, ""); }
    // Returns the list after a pump and leaves lastError to the caller, since some tests here
    // expect creation to report an error.
    CValueListAudio* list(const char* name, const Attrs& attrs)
    {
        auto* l = f.make<CValueListAudio>(f.ui(), "ui:value-list", name, attrs);
        f.pump();
        return l;
    }
    Fixture f;
};

TEST_F(ValueListAudioTest, TheFixtureLoads)
{
    EXPECT_NE(f.client, nullptr);
    // These are the default counts of TestProvider, so equality shows that they have travelled
    // from the audio side to the editor's client.
    EXPECT_EQ(f.client->groupCount, 3u);
    EXPECT_EQ(f.client->inputChannelCount, 4u);
}

TEST_F(ValueListAudioTest, GroupsOneItemPerGroupAndAQuestionMarkForAnEmptyName)
{
    CValueListAudio* l = list("groups", {{"mode", "audio-groups"}});
    ASSERT_EQ(f.lastError, "");
    EXPECT_EQ(items(l->values), std::vector<std::string>({"Main", "Side", "Third"}));

    // The counter is attached after the first build and so counts later rebuilds only.
    // announceCounts sends the internal, group and input/output counts, but just the group count
    // differs, and one event results.
    ifacetest::CEventCounter* changed = ifacetest::countEvents(f.ui(), l, "values-changed");
    f.provider.groups = 2;
    f.announceCounts();
    EXPECT_EQ(items(l->values), std::vector<std::string>({"Main", "Side"}));
    EXPECT_EQ(changed->count, 1);

    // The second group's name is cleared. Its row stays and shows "?", so positions in the list
    // still match group numbers.
    f.bridge("group-names")->setValueText(0, 1, 0, CString(""));
    f.pump();
    EXPECT_EQ(items(l->values), std::vector<std::string>({"Main", "?"}));
}

TEST_F(ValueListAudioTest, TheCurrentGroupIsOneItemAlsoWithoutAGroup)
{
    CValueListAudio* l = list("cur", {{"mode", "audio-curgroup"}, {"group-selector", "ui.groupsel"}});
    ASSERT_EQ(f.lastError, "");
    EXPECT_EQ(items(l->values), std::vector<std::string>({"Main"}));
    CAttrMap args;
    // The index counts from 0, so 2 selects "Third". The event handler rebuilds before it returns,
    // which is why no pump stands between the event and the check.
    attrMapFindOrInsertCStr(args, "index").setInt(2);
    ASSERT_EQ(daxtest::takeText(l->runEventWithArgs("group-change", args)), "");
    EXPECT_EQ(items(l->values), std::vector<std::string>({"Third"}));

    // An unbound selector: no group is active.
    CValueListAudio* loose = list("loose", {{"mode", "audio-curgroup"}, {"group-selector", ""}});
    ASSERT_EQ(f.lastError, "");
    // With no active group the list still has its one row, so a reader can rely on item 0 in this
    // mode.
    EXPECT_EQ(loose->activeGroup, -1);
    EXPECT_EQ(items(loose->values), std::vector<std::string>({"?"}));
}

TEST_F(ValueListAudioTest, AGroupChangeRebuildsOnlyForANewGroup)
{
    CValueListAudio* l = list("cur", {{"mode", "audio-curgroup"}, {"group-selector", "ui.groupsel"}});
    ifacetest::CEventCounter* changed = ifacetest::countEvents(f.ui(), l, "values-changed");
    CAttrMap same;
    // Group 0 is active from the start, so this event brings nothing new and must not announce
    // changed values to listeners.
    attrMapFindOrInsertCStr(same, "index").setInt(0);
    ASSERT_EQ(daxtest::takeText(l->runEventWithArgs("group-change", same)), "");
    EXPECT_EQ(changed->count, 0);
    CAttrMap other;
    attrMapFindOrInsertCStr(other, "index").setInt(1);
    ASSERT_EQ(daxtest::takeText(l->runEventWithArgs("group-change", other)), "");
    EXPECT_EQ(changed->count, 1);
    EXPECT_EQ(l->activeGroup, 1);
}

TEST_F(ValueListAudioTest, ChannelsInputsAndOutputs)
{
    CValueListAudio* channels = list("channels", {{"mode", "audio-channels"}});
    CValueListAudio* ins = list("ins", {{"mode", "audio-ins"}});
    CValueListAudio* outs = list("outs", {{"mode", "audio-outs"}});
    ASSERT_EQ(f.lastError, "");
    EXPECT_EQ(items(channels->values), std::vector<std::string>({"1", "2", "3", "4"}));
    EXPECT_EQ(items(ins->values), std::vector<std::string>({"A", "B", "C", "D"}));
    EXPECT_EQ(items(outs->values), std::vector<std::string>({"OUT1", "OUT2"}));

    f.provider.inputs = 2;
    f.provider.sideChains = 1;
    f.provider.internal = 11;
    f.provider.outputs = 3;
    f.announceCounts();
    // The side chain is counted among the two inputs and takes the last place: with one side
    // chain, B is the one put in parentheses.
    EXPECT_EQ(items(ins->values), std::vector<std::string>({"A", "(B)"}));
    EXPECT_EQ(items(outs->values), std::vector<std::string>({"OUT1", "OUT2", "OUT3"}));
    ASSERT_EQ(channels->values.count(), 11);
    // Channel names are single characters counted up from '1'. Position 9 is therefore character
    // 49 + 9 = 58, the colon, and not the text "10".
    EXPECT_EQ(daxtest::str(channels->values[9]), ":") << "the characters after 9 follow in code order";
}

TEST_F(ValueListAudioTest, SpacedNumbersWithAFormat)
{
    // Both ends are included: three values from 10 to 20 lie (20 - 10) / (3 - 1) = 5 apart. A
    // single value has no such step and becomes the middle, 15; a count of zero gives an empty
    // list.
    CValueListAudio* l = list("mm", {{"mode", "audio-min-max"}, {"format", "%1.0f"}, {"min-value", "10"},
                                     {"max-value", "20"}, {"value-count", "3"}});
    ASSERT_EQ(f.lastError, "");
    EXPECT_EQ(items(l->values), std::vector<std::string>({"10", "15", "20"}));
    ASSERT_EQ(daxtest::takeText(l->setAttribute("value-count", "1", true)), "");
    EXPECT_EQ(items(l->values), std::vector<std::string>({"15"}));
    ASSERT_EQ(daxtest::takeText(l->setAttribute("value-count", "0", true)), "");
    EXPECT_TRUE(l->values.count() == 0);

    // The width of six includes the sign and is filled with zeros, so 0 becomes "+000.0"; the
    // doubled percent sign then prints one. The value itself is not scaled: 1 shows as "+001.0%",
    // not as 100.
    CValueListAudio* percent = list("pc", {{"mode", "audio-min-max"}, {"format", "%+06.1f%%"}, {"min-value", "0"},
                                           {"max-value", "1"}, {"value-count", "2"}});
    ASSERT_EQ(f.lastError, "");
    EXPECT_EQ(items(percent->values), std::vector<std::string>({"+000.0%", "+001.0%"}));
}

TEST_F(ValueListAudioTest, AFormatThatTakesAnythingButOneRealIsRefused)
{
    // The format is used to print one double, so it must not ask for anything else. "%s" and "%n"
    // expect pointers, "%d" an integer, "%f %f" a second number, and the star forms an extra
    // integer for width or precision. "%" and "%10" end before a conversion. "%lf" and the
    // positional "%1$f" are refused as well, so plain "%f" is the form to use.
    for (const char* bad : {"%s", "%d", "%f %f", "%n", "%*f", "%.*f", "%", "%lf", "%1$f", "%10"}) {
        EXPECT_FALSE(isSafeRealFormat(CString(bad))) << bad;
        CValueListAudio* l = list("bad", {{"mode", "audio-min-max"}, {"format", bad}, {"value-count", "2"}});
        EXPECT_NE(f.lastError.find("Invalid number format specified"), std::string::npos) << bad;
        // Each round uses the same name, and a refused format can still leave a list behind, so it
        // is removed before the next round.
        if (l)
            l->destroy();
    }
    // Flags, width and precision are allowed with a real conversion, and so is text that takes no
    // argument, such as "%%" or "x".
    for (const char* good : {"%1.0f", "%g dB", "%%", "x", "", "%-8.3e", "%#A"})
        EXPECT_TRUE(isSafeRealFormat(CString(good))) << good;
}

TEST_F(ValueListAudioTest, ModeErrors)
{
    list("bad", {{"mode", "audio-nothing"}});
    EXPECT_NE(f.lastError.find("Invalid value list mode specified: audio-nothing"), std::string::npos);
    // Here the list mode is valid and the label mode is not; the message names the attribute value
    // that was refused.
    list("bad2", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "sideways"}});
    EXPECT_NE(f.lastError.find("Invalid routing label mode specified: sideways"), std::string::npos);
}

TEST_F(ValueListAudioTest, EnumerationsHideOrListReserveAndSwitchToNumbers)
{
    // Hiding is the default, as this list does not set the attribute. It drops "Fourth" along with
    // "Reserve", so the result is shorter than the full list by two items, not one.
    CValueListAudio* hide = list("hide", {{"mode", "audio-enum-value"}, {"bridge", "ui.mode-bridge"}});
    CValueListAudio* all =
        list("all", {{"mode", "audio-enum-value"}, {"bridge", "ui.mode-bridge"}, {"is-hide-reserve", "false"}});
    // This parameter's items come out as numbers starting at 2, so an item's text here is not its
    // position in the list.
    CValueListAudio* numbers = list("num", {{"mode", "audio-enum-value"}, {"bridge", "ui.reserved-bridge"}});
    ASSERT_EQ(f.lastError, "");
    EXPECT_EQ(items(hide->values), std::vector<std::string>({"First", "Second"}));
    EXPECT_EQ(items(all->values), std::vector<std::string>({"First", "Second", "Reserve", "Fourth"}));
    EXPECT_EQ(items(numbers->values), std::vector<std::string>({"2", "3", "4"}));

    CValueListAudio* none = list("none", {{"mode", "audio-enum-value"}});
    EXPECT_TRUE(none->values.count() == 0) << "no bridge, no items";
}

TEST_F(ValueListAudioTest, ParameterValuesAndAnUnreadyListIsEmpty)
{
    CValueListAudio* l = list("pv", {{"mode", "audio-param-values"}, {"bridge", "ui.choice-bridge"}});
    ASSERT_EQ(f.lastError, "");
    EXPECT_EQ(l->values.count(), 3);

    // A required ui-param that never registered: the first activity change
    // makes the list not ready and the next rebuild empty, "---" included.
    CValueListAudio* unready = list("unready", {{"mode", "audio-param-values"}, {"add-empty-value", "true"}});
    ASSERT_EQ(f.lastError, "");
    // Before any activity change the list still counts as ready, and with no bridge the added
    // empty value is its only item.
    EXPECT_EQ(items(unready->values), std::vector<std::string>({"---"}));
    // Called directly, with no parameter, to run the readiness check that an activity change would
    // start.
    unready->onUIParamActivated(nullptr);
    EXPECT_FALSE(unready->isReady);
    // Rebuilding an unready list is not an error: the returned text is empty. The added row is
    // gone from the values and manualCount is back at zero, so the two stay in step.
    ASSERT_EQ(daxtest::takeText(unready->rebuildValues()), "");
    EXPECT_TRUE(unready->values.count() == 0);
    EXPECT_EQ(unready->manualCount, 0);
}

} // namespace
