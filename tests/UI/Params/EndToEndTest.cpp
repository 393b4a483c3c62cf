// A control's whole road: a test control bound to the multi-group parameter
// follows the group selector, each gesture is one undo entry on the audio
// side, undoing it there comes back to the control, and a state switch
// hides a frame while a parameter is 0.
#include "UIParamsTestSupport.h"

#include "UI/Params/ParamGroupSelector.h"

using namespace dax;
using uiptest::CTestOwner;
using uiptest::Fixture;

namespace {

TEST(UIParamsEndToEnd, AControlFollowsTheGroupAndEachGestureIsOneUndoEntry)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    auto* selector = dynamic_cast<CParamGroupSelector*>(f.find("ui.groupsel"));
    CTestOwner* control = f.make<CTestOwner>(f.ui(), "test:owner", "knob", {{"register", "ui-param"}});
    CUIParam* p = f.uiParam(control, "ui-param", {{"bridge", "ui.multi-bridge"}, {"group-selector", "ui.groupsel"}});
    ASSERT_EQ(f.lastError, "");
    ASSERT_TRUE(control->isActive);

    control->log.clear();
    ASSERT_EQ(daxtest::takeText(selector->setActiveGroup(1)), "");
    f.pump();
    EXPECT_EQ(p->group, 1);
    ASSERT_FALSE(control->lines("update").empty());
    EXPECT_EQ(control->lines("update").front(), "update 0 0 0") << "a full refresh for the new group";
    EXPECT_EQ(uiptest::vec(p->getValue(0, -1), 2), std::vector<double>({5, 6}));

    // One drag: several writes, one entry.
    const size_t before = f.historyTitles().size();
    p->beginChange(false, -1, nullptr, 0, false);
    for (double x : {0.2, 0.3, 0.4})
        p->setNormValue(0, -1, UIParamValue {{x, x, 0, 0}});
    p->endChange(false);
    f.pump();
    ASSERT_EQ(f.historyTitles().size(), before + 1);
    EXPECT_EQ(f.historyTitles().back(), "Multi change (Side)");
    EXPECT_EQ(f.values("multi", 1), std::vector<double>({4, 4, 7, 8}));

    // A second gesture in another group is an entry of its own.
    ASSERT_EQ(daxtest::takeText(selector->setActiveGroup(2)), "");
    f.pump();
    p->beginChange(false, -1, nullptr, 0, false);
    p->setValue(0, -1, UIParamValue {{1, 1, 0, 0}});
    p->endChange(false);
    f.pump();
    EXPECT_EQ(f.historyTitles().back(), "Multi change (Third)");

    // Undo of both on the audio side reaches the control as changes.
    ASSERT_EQ(daxtest::takeText(selector->setActiveGroup(1)), "");
    f.pump();
    control->log.clear();
    f.base->setHistoryPos(f.base->history->position - 2, true);
    f.pump();
    EXPECT_EQ(f.values("multi", 1), std::vector<double>({5, 6, 7, 8}));
    EXPECT_EQ(f.values("multi", 2), std::vector<double>({9, 10}));
    EXPECT_FALSE(control->lines("update").empty());
    EXPECT_EQ(uiptest::vec(p->getValue(0, -1), 2), std::vector<double>({5, 6}));
}

TEST(UIParamsEndToEnd, AStateSwitchHidesAFrameWhileAParameterIsZero)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    auto* frame = dynamic_cast<CViewBasePlacement*>(f.find("ui.main.frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->getAttrBool("is-hidden")) << "the flag starts at 1";
    for (double flag : {0.0, 1.0, 0.4, -0.6}) {
        f.bridge("flag")->setValues(0, 0, &flag);
        f.pump();
        const bool zero = std::abs(flag) < 0.5;
        EXPECT_EQ(frame->getAttrBool("is-hidden"), zero) << flag;
    }
}

} // namespace
