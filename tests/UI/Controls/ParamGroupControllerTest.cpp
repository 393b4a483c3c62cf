// The parameter-group controller: a copy from another channel group and a
// reset of the current one, each one undo entry titled by group names;
// sources that are no group of the instance, the current group or not a
// number do nothing; a controller without client or selector does nothing.
#include "ControlsTestSupport.h"

#include "Core/ObjectTestSupport.h"
#include "UI/Controls/Values/ParamGroupController.h"
#include "UI/Params/ParamGroupSelector.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// The parameters the tests expect the equalizer controller to copy and reset as one set.
const char* const kEq[] = {"eq-mode", "eq-prevmode", "eq-freq", "eq-bw", "eq-gain", "eq-band-count", "eq-band-sel"};

struct GroupTree : ValueControlsTree {
    GroupTree()
    {
        // Gives group index 0 the value 0.1, index 1 the value 0.3 and index 2 the value 0.5, so a
        // value shows which group it came from.
        for (const char* name : kEq)
            for (int32_t g = 0; g < 3; ++g)
                setNorm(name, g, 0, 0.1 + 0.2 * g);
        // Marks the history as it stands after the setup, so newEntries() leaves the setup's own
        // entries out.
        entries = historyTitles().size();
    }
    // Passes the source as the event's "text" argument, then pumps before returning, so values and
    // history can be read at once. The controller path must exist, as the object found is used
    // directly.
    std::string copy(const char* controller, const char* text)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "text").setText(CString(text));
        std::string error = takeText(find(controller)->runEventWithArgs(CString("copy-group-from"), args));
        pump();
        return error;
    }
    std::string reset(const char* controller)
    {
        std::string error = takeText(find(controller)->runEvent(CString("reset-group")));
        pump();
        return error;
    }
    // The index counts from 0, while the copy texts and undo titles count from 1: selectGroup(1)
    // makes "2" the current group.
    void selectGroup(int32_t g)
    {
        auto* selector = get<CParamGroupSelector>("ui.groupsel");
        ASSERT_NE(selector, nullptr);
        ASSERT_EQ(takeText(selector->setAttrInt(CString("group-index"), g, true)), "");
        ASSERT_EQ(selector->getActiveGroup(), g);
    }
    std::vector<std::string> newEntries()
    {
        const std::vector<std::string> all = historyTitles();
        // Returns the titles added since the last call and moves the mark on. The std::min keeps
        // the start inside the list when the history has become shorter than the mark.
        std::vector<std::string> out(all.begin() + std::min(entries, all.size()), all.end());
        entries = all.size();
        return out;
    }
    size_t entries = 0;
};

} // namespace

TEST(ParamGroupController, CopiesEveryParameterOfTheSetFromAnotherGroup)
{
    GroupTree t;
    ASSERT_EQ(t.error, "");
    // The number 3 names group index 2, so its 0.5 goes into the current group, index 0. The undo
    // title is built from the numbers, not from the label "Third".
    ASSERT_EQ(t.copy("ui.eq-controller", "Third;3"), "");
    EXPECT_EQ(t.newEntries(), std::vector<std::string>({"Group 3 to 1 copy (Equalizer)"}));
    for (const char* name : kEq) {
        EXPECT_NEAR(t.values(name, 0)[0], 0.5, 1e-9) << name;
        // The source group must keep its values.
        EXPECT_NEAR(t.values(name, 2)[0], 0.5, 1e-9) << name;
    }
    // A single undo has to bring back all seven parameters, which proves that the copy is one
    // entry.
    t.undo();
    for (const char* name : kEq)
        EXPECT_NEAR(t.values(name, 0)[0], 0.1, 1e-9) << name;
}

TEST(ParamGroupController, AChildNamingAnotherControllerTakesItsParameters)
{
    GroupTree t;
    t.selectGroup(1);
    // A bare number is accepted as well as "label;number". Group index 0 holds 0.1, which replaces
    // the 0.3 in index 1.
    ASSERT_EQ(t.copy("ui.param-group-controller", "1"), "");
    EXPECT_EQ(t.newEntries(), std::vector<std::string>({"Group 1 to 2 copy"}));
    for (const char* name : kEq)
        EXPECT_NEAR(t.norm(name, 1), 0.1, 1e-9) << name;
    EXPECT_NEAR(t.norm("steps4", 1), 0.0, 1e-9);
}

TEST(ParamGroupController, SourcesThatAreNoOtherGroupDoNothing)
{
    GroupTree t;
    t.selectGroup(1);
    // The current group, no group, text, and a group the instance lacks.
    for (const char* text : {"2", "0", "x;2", "abc", "", "4", "-1"}) {
        ASSERT_EQ(t.copy("ui.eq-controller", text), "") << text;
        EXPECT_EQ(t.newEntries().size(), 0u) << text;
        // The current group's value from the setup, 0.1 + 0.2 * 1, must be untouched.
        EXPECT_NEAR(t.values("eq-gain", 1)[0], 0.3, 1e-9) << text;
    }
}

TEST(ParamGroupController, ResetsTheCurrentGroupUnderItsTitle)
{
    GroupTree t;
    t.selectGroup(1);
    t.setNorm("level", 1, 0, 0.9);
    // Called only to drop the entry made by setting "level", so the list below holds just the
    // three resets.
    t.newEntries();
    ASSERT_EQ(t.reset("ui.eq-controller"), "");
    ASSERT_EQ(t.reset("ui.color-controller"), "");
    ASSERT_EQ(t.reset("ui.param-group-controller"), "");
    EXPECT_EQ(t.newEntries(),
        std::vector<std::string>({"Equalizer (2) reset", "UI color (2) reset", "Group 2 reset"}));
    // The defaults in group 2; the other groups keep theirs.
    EXPECT_NEAR(t.norm("eq-gain", 1), 0.1, 1e-9);
    EXPECT_NEAR(t.norm("eq-gain", 0), 0.1, 1e-9);
    // The default of "eq-gain" equals the 0.1 that the setup put in the first group, so this 0.5
    // is what shows that the reset stayed within one group.
    EXPECT_NEAR(t.norm("eq-gain", 2), 0.5, 1e-9);
    EXPECT_NEAR(t.norm("level", 1), 0.5, 1e-9);
}

TEST(ParamGroupController, WithoutClientOrSelectorItLogsAndDoesNothing)
{
    GroupTree t;
    t.setNorm("level", 0, 0, 0.9);
    t.newEntries();
    // The capture has to exist before the two calls, because they return no error and report only
    // to the log.
    LogCapture log;
    ASSERT_EQ(t.copy("ui.lost-controller", "2"), "");
    ASSERT_EQ(t.reset("ui.lost-controller"), "");
    EXPECT_EQ(t.newEntries().size(), 0u);
    EXPECT_NEAR(t.values("level", 0)[0], 0.9, 1e-9);
    bool reported = false;
    for (const std::string& line : log.lines)
        reported = reported || line.find("NULL pointer usage detected!") != std::string::npos;
    EXPECT_TRUE(reported);
}
