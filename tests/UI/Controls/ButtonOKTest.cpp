// The OK button: the confirmation shows once however often it is asked
// for, keeps the button's width and ends at the first frame past its
// timeout; a show that fails leaves the title as it was, and a hide always
// ends the shown state.
#include "ControlsTestSupport.h"

#include "Platform/MainLoop.h"
#include "UI/Controls/Buttons/ButtonOK.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

struct OKTree : ControlsTree {
    OKTree() : ControlsTree("Buttons.xml")
    {
        platform::mainLoop().setClock(&clock);
        EXPECT_EQ(loadError, "");
        ok = get<CFailingOKButton>("ui.main.ok");
        EXPECT_EQ(frame(), "");
    }
    ~OKTree() { platform::mainLoop().setClock(nullptr); }
    // Frames until the clock reaches seconds, in steps.
    void runFor(double seconds, double step = 0.1)
    {
        for (double t = 0; t < seconds - 1e-9; t += step) {
            clock.advance(step);
            EXPECT_EQ(frame(), "");
            platform::mainLoop().runPending();
        }
    }
    int timers() const
    {
        int n = 0;
        for (CObject* child : ok->children)
            n += child->getShortName() == "ok-wait-timer";
        return n;
    }
    std::string title() const { return str(ok->getAttrString("title")); }
    std::string show() { return takeText(ok->runEvent(CString("show-ok-title"))); }
    platform::ManualMainLoopClock clock;
    CFailingOKButton* ok = nullptr;
};

} // namespace

TEST(ButtonOK, TwoShowsMakeOneTimerAndTheTitleReturnsAfterTheTimeout)
{
    OKTree t;
    ASSERT_NE(t.ok, nullptr);
    const double width = t.ok->lastAreaRect.width;
    EXPECT_GT(width, 0);
    EXPECT_EQ(t.show(), "");
    EXPECT_EQ(t.title(), "OK");
    EXPECT_EQ(t.frame(), "");
    EXPECT_DOUBLE_EQ(t.ok->lastAreaRect.width, width) << "the width of \"Copy\" kept";
    t.runFor(0.4);
    EXPECT_EQ(t.show(), "");
    EXPECT_EQ(t.timers(), 1);
    t.runFor(0.3); // 0.7 s
    EXPECT_EQ(t.title(), "OK");
    t.runFor(0.2); // 0.9 s: the first frame past 0.8 s
    EXPECT_EQ(t.title(), "Copy");
    EXPECT_EQ(str(t.ok->getAttrString("width")), "compact");
    EXPECT_FALSE(t.ok->isOkTitleShown);
    platform::mainLoop().runPending();
    t.windows.pump();
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.timers(), 0) << "released through the bridge after the tick";
}

TEST(ButtonOK, ATimeoutOfZeroEndsAtTheNextFrame)
{
    OKTree t;
    ASSERT_NE(t.ok, nullptr);
    EXPECT_EQ(takeText(t.ok->setAttribute(CString("ok-title-timeout"), CString("0"), true)), "");
    EXPECT_EQ(t.show(), "");
    EXPECT_EQ(t.title(), "OK");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.title(), "Copy");
}

TEST(ButtonOK, AShowWithoutATimerTemplateFailsAndRestoresTheTitle)
{
    OKTree t;
    ASSERT_NE(t.ok, nullptr);
    EXPECT_EQ(takeText(t.ok->setAttribute(CString("timer-tag"), CString("test:no-such-timer"), true)), "");
    const std::string error = t.show();
    EXPECT_NE(error.find("Run-time template 'test:no-such-timer' does not exist."), std::string::npos) << error;
    EXPECT_EQ(t.title(), "Copy");
    EXPECT_EQ(str(t.ok->getAttrString("width")), "compact");
    EXPECT_FALSE(t.ok->isOkTitleShown);
    // A later show tries again.
    EXPECT_EQ(takeText(t.ok->setAttribute(CString("timer-tag"), CString("ui:interval-timer"), true)), "");
    EXPECT_EQ(t.show(), "");
    EXPECT_EQ(t.title(), "OK");
}

TEST(ButtonOK, AHideAlwaysEndsTheShownState)
{
    OKTree t;
    ASSERT_NE(t.ok, nullptr);
    EXPECT_EQ(t.show(), "");
    t.ok->failures = 1; // the restore fails
    EXPECT_NE(takeText(t.ok->runEvent(CString("hide-ok-title"))), "");
    EXPECT_FALSE(t.ok->isOkTitleShown);
    EXPECT_EQ(t.timers(), 1) << "its release waits for the bridge";
    platform::mainLoop().runPending();
    t.windows.pump();
    EXPECT_EQ(t.show(), "");
    EXPECT_TRUE(t.ok->isOkTitleShown);
}
