// The progress window: opened from the product's template beside its
// opener, bars written as percentages with four decimals, pause and cancel,
// the work cancelled once every window is gone, and the overall bar that
// never holds the work.
#include "ControlsTestSupport.h"

#include "Platform/Headless/HeadlessDesktop.h"
#include "Platform/MainLoop.h"
#include "UI/Controls/Buttons/ProgressBar.h"
#include "UI/Window/WindowSharedData.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

struct ProgressTree : ControlsTree {
    ProgressTree() : ControlsTree("Buttons.xml")
    {
        EXPECT_EQ(loadError, "");
        platform::setDesktop(&desktop);
        EXPECT_EQ(frame(), "");
        EXPECT_EQ(takeText(CProgressBar::open(root(), bar, CString("Analysing"), true, true)), "");
        if (bar)
            bar->closedFlag = &closed;
    }
    ~ProgressTree() { platform::setDesktop(nullptr); }
    std::string width(const char* fill) const
    {
        CObject* o = bar ? bar->findObject(CString(fill)) : nullptr;
        return o ? str(o->getAttrString("width")) : "(none)";
    }
    platform::HeadlessDesktop desktop;
    CProgressBar* bar = nullptr;
    bool closed = false;
};

} // namespace

TEST(ProgressBar, BarWidthsArePercentagesWithFourDecimals)
{
    struct Case {
        double fraction;
        const char* text;
    };
    const Case cases[] = {{0, "0.0000%"}, {0.25, "25.0000%"}, {1, "100.0000%"}, {0.123456789, "12.3457%"},
        {-0.004, "-0.4000%"}, {1.5, "150.0000%"}};
    ProgressTree t;
    ASSERT_NE(t.bar, nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(str(CProgressBar::barWidthText(c.fraction)), c.text);
        EXPECT_EQ(takeText(t.bar->setCurrentProgress(c.fraction)), "");
        EXPECT_EQ(t.width(".current.fill"), c.text);
        EXPECT_EQ(takeText(t.bar->setOverallProgress(c.fraction)), "");
        EXPECT_EQ(t.width(".overall.fill"), c.text);
    }
    EXPECT_FALSE(t.bar->isCancelled);
}

TEST(ProgressBar, OpensBesideItsOpenerWithItsSettings)
{
    ProgressTree t;
    ASSERT_NE(t.bar, nullptr);
    EXPECT_EQ(str(t.bar->getAttrString("title")), "Analysing");
    EXPECT_EQ(str(t.bar->getAttrString("opener")), "ui.main");
    EXPECT_EQ(t.bar->getAttrInt("do-show-pause-button"), 1);
    EXPECT_EQ(t.bar->getAttrInt("do-show-overall-progress"), 1);
    EXPECT_EQ(takeText(t.bar->setCurrentCaption(CString("Band 3"))), "");
    CObject* caption = t.bar->findObject(CString(".caption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(str(caption->getAttrString("title")), "Band 3");
    EXPECT_TRUE(t.bar->isDraggingWindow() == false);
}

TEST(ProgressBar, PauseThenCancelReturnsCancelledAndNotPaused)
{
    ProgressTree t;
    ASSERT_NE(t.bar, nullptr);
    EXPECT_EQ(takeText(t.bar->runEvent(CString("toggle-pause"))), "");
    EXPECT_TRUE(t.bar->isPaused);
    // The overall bar never holds the work.
    EXPECT_EQ(takeText(t.bar->setOverallProgress(0.5)), "");
    // The user presses cancel while the work waits: the event that wakes
    // the pump runs the cancel.
    platform::DesktopEvent wake;
    wake.context = t.bar;
    wake.dispatch = [](void* bar, uint64_t) {
        logAndFree(static_cast<CProgressBar*>(bar)->runEvent(CString("cancel")));
    };
    t.desktop.injectEvent(wake);
    EXPECT_EQ(takeText(t.bar->setCurrentProgress(0.3)), "");
    EXPECT_TRUE(t.bar->isCancelled);
    EXPECT_FALSE(t.bar->isPaused);
}

TEST(ProgressBar, NoWindowLeftCancelsAtTheNextReport)
{
    ProgressTree t;
    ASSERT_NE(t.bar, nullptr);
    CWindowSharedData* shared = t.root()->windowSharedData;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(takeText(t.bar->setCurrentProgress(0.1)), "");
    EXPECT_FALSE(t.bar->isCancelled);
    // Every window is on its way out (the host closed the editor).
    std::vector<CWindowRenderer*> closing;
    for (int32_t i = 0; i < shared->windows.count(); ++i)
        if (auto* renderer = dynamic_cast<CWindowRenderer*>(shared->findObject(shared->windows[i])))
            closing.push_back(renderer);
    ASSERT_EQ(closing.size(), 2u);
    for (CWindowRenderer* renderer : closing)
        renderer->isClosing = true;
    EXPECT_EQ(takeText(t.bar->setCurrentProgress(0.2)), "");
    EXPECT_TRUE(t.bar->isCancelled);
    EXPECT_FALSE(t.bar->isPaused);
    for (CWindowRenderer* renderer : closing)
        renderer->isClosing = false;
    // Closing the window tells the owner.
    EXPECT_EQ(takeText(t.bar->close()), "");
    platform::mainLoop().runPending();
    t.windows.pump();
    EXPECT_EQ(t.frame(), "");
    EXPECT_TRUE(t.closed);
}
