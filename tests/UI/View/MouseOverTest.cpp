// The view under the mouse, the mouse-over chain and the refresh of a view
// shown or hidden under a resting mouse, on the fixture MouseOver.xml: views
// that log their hover events, in a test window and a popup window.
#include "ViewWindowSupport.h"

#include "UI/ViewArea.h"
#include "support/TestClasses.h"
#include "UI/WindowSharedData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

std::vector<std::string> hoverLog;

// Logs "name event"; a hook may run inside "mouse-enter".
class CHoverView : public CView {
public:
    ErrorChain* onMouseEnter() override { return note("mouse-enter"); }
    ErrorChain* onMouseExit() override { return note("mouse-exit"); }
    ErrorChain* onMouseEnterTop() override { return note("mouse-enter-top"); }
    ErrorChain* onMouseExitTop() override { return note("mouse-exit-top"); }
    ErrorChain* onMouseTopExit() override { return note("mouse-top-exit"); }

    ErrorChain* note(const char* event)
    {
        hoverLog.push_back(str(getShortName()) + " " + event);
        if (onEnter && std::string(event) == "mouse-enter") {
            auto hook = std::move(onEnter);
            onEnter = nullptr;
            return hook();
        }
        return nullptr;
    }
    std::function<ErrorChain*()> onEnter;
};

const ClassTable hoverClasses[] = {
    {"test:hover-view", &createObjectOfClass<CHoverView>, &CView::initClassInfo},
    {"", nullptr, nullptr},
};

const char* fixture()
{
    registerWindowTestClasses();
    return withTestClasses(hoverClasses, "MouseOver.xml");
}

struct HoverTree : EditorTree {
    HoverTree() : EditorTree(fixture())
    {
        hoverLog.clear();
        main = view("ui.main");
        popup = view("ui.popup");
        mainWindow = dynamic_cast<CTestWindow*>(find("ui.main.window"));
        popupWindow = dynamic_cast<CTestWindow*>(find("ui.popup.window"));
        if (!main || !popup || !mainWindow || !popupWindow)
            return;
        mainWindow->moveTo(300.0, 200.0);
        popupWindow->moveTo(350.0, 250.0);
        layOut(main, 300, 200);
        layOut(popup, 100, 100);
    }
    ~HoverTree() { hoverLog.clear(); }

    static void layOut(CView* root, int32_t width, int32_t height)
    {
        root->area->setScale(1.0, 1.0);
        freeErrorChain(root->updateViewArea());
        root->sectorMap->resize(root, width, height, 1.0);
    }
    CHoverView* view(const char* path) { return dynamic_cast<CHoverView*>(find(path)); }
    // The mouse at a point of the screen.
    void mouseAt(double x, double y)
    {
        shared->hidSnapshot.position[0] = x;
        shared->hidSnapshot.position[1] = y;
    }
    std::string hit(double x, double y, CViewWindow* window = nullptr)
    {
        mouseAt(x, y);
        CView* v = shared->findViewAtMouse(window ? window : mainWindow, false, false);
        return v ? str(v->getShortName()) : "none";
    }
    std::vector<std::string> moveTo(CView* top)
    {
        hoverLog.clear();
        error = takeText(shared->updateMouseOver(top));
        return hoverLog;
    }
    std::vector<std::string> chain() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < shared->mouseOverChain.count(); ++i)
            names.push_back(str(shared->mouseOverChain[i]));
        return names;
    }

    CView* main = nullptr;
    CView* popup = nullptr;
    CTestWindow* mainWindow = nullptr;
    CTestWindow* popupWindow = nullptr;
    std::string error;
};

using Log = std::vector<std::string>;

} // namespace

TEST(MouseOver, ViewAtMouseKeepsToTheWindowContentAndTheOpenPopup)
{
    HoverTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.popupWindow, nullptr);
    struct Case {
        double x, y;
        const char* expected;
    } const cases[] = {
        {340, 230, "b"},      // inside b, in a
        {340, 280, "a"},      // below b
        {430, 230, "d"},      // disabled views are found
        {300 + 250, 250, "main"},
        {305, 250, "none"},   // the outer border
        {340, 395, "none"},   // the bottom border
        {340, 199, "none"},   // above the window
        {360, 260, "a"},      // where the popup lies, while it is closed
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.hit(c.x, c.y), c.expected) << c.x << ", " << c.y;

    // An open popup answers for its rectangle, whatever the window asked.
    t.shared->popupWindow = CString("ui.popup.window");
    EXPECT_EQ(t.hit(360, 260), "item");
    EXPECT_EQ(t.hit(449, 349), "item");
    EXPECT_EQ(t.hit(450, 350), "c");
    t.popupWindow->open = false;
    EXPECT_EQ(t.hit(360, 260), "a");
    t.popupWindow->open = true;

    // A blocked window, or none, finds nothing outside the popup.
    EXPECT_EQ(t.hit(360, 260), "item");
    freeErrorChain(t.mainWindow->setAttribute(CString("is-blocked"), CString("true"), true));
    EXPECT_EQ(t.hit(340, 230), "none");
    EXPECT_EQ(t.hit(360, 260), "item");
    t.mouseAt(340, 230);
    EXPECT_EQ(t.shared->findViewAtMouse(nullptr, false, false), nullptr);
}

TEST(MouseOver, ChainFollowsTheTopViewAndItsAncestors)
{
    HoverTree t;
    ASSERT_EQ(t.loadError, "");
    CView* a = t.view("ui.main.a");
    CView* b = t.view("ui.main.a.b");
    ASSERT_NE(b, nullptr);

    EXPECT_EQ(t.moveTo(a), (Log {"a mouse-enter", "main mouse-enter", "main mouse-top-exit", "a mouse-enter-top"}));
    EXPECT_EQ(t.chain(), (std::vector<std::string> {"ui.main.a", "ui.main"}));
    // Into a child: a stays under the mouse and gets no "mouse-exit".
    EXPECT_EQ(t.moveTo(b), (Log {"b mouse-enter", "a mouse-top-exit", "main mouse-top-exit", "a mouse-exit-top",
                               "b mouse-enter-top"}));
    // Back out of it: a is not entered again.
    EXPECT_EQ(t.moveTo(a), (Log {"b mouse-exit", "main mouse-top-exit", "b mouse-exit-top", "a mouse-enter-top"}));
    // The same top again changes nothing.
    EXPECT_EQ(t.moveTo(a), Log {});
    // None empties the chain.
    EXPECT_EQ(t.moveTo(nullptr), (Log {"a mouse-exit", "main mouse-exit", "a mouse-exit-top"}));
    EXPECT_TRUE(t.chain().empty());
    EXPECT_EQ(t.moveTo(nullptr), Log {});
    EXPECT_EQ(t.error, "");
}

TEST(MouseOver, DisabledViewsJoinTheChainButAreNeverEntered)
{
    HoverTree t;
    ASSERT_EQ(t.loadError, "");
    CView* d = t.view("ui.main.c.d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(t.moveTo(d), (Log {"main mouse-enter", "c mouse-top-exit", "main mouse-top-exit", "d mouse-enter-top"}));
    EXPECT_EQ(t.chain(), (std::vector<std::string> {"ui.main.c.d", "ui.main.c", "ui.main"}));
    EXPECT_EQ(t.moveTo(t.main), (Log {"d mouse-exit", "c mouse-exit", "d mouse-exit-top", "main mouse-enter-top"}));
}

TEST(MouseOver, AnUpdateAskedForDuringAnUpdateRunsOnceAfterIt)
{
    HoverTree t;
    ASSERT_EQ(t.loadError, "");
    CHoverView* a = t.view("ui.main.a");
    CView* b = t.view("ui.main.a.b");
    ASSERT_NE(b, nullptr);
    int calls = 0;
    a->onEnter = [&]() {
        ++calls;
        return t.shared->updateMouseOver(b);
    };
    EXPECT_EQ(t.moveTo(a), (Log {"a mouse-enter", "main mouse-enter", "main mouse-top-exit", "a mouse-enter-top",
                               "b mouse-enter", "a mouse-top-exit", "main mouse-top-exit", "a mouse-exit-top",
                               "b mouse-enter-top"}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.chain().front(), "ui.main.a.b");
    EXPECT_FALSE(t.shared->isMouseOverUpdating);
    EXPECT_FALSE(t.shared->isMouseOverPending);
}

TEST(MouseOver, AFailingEventEndsTheUpdateWithTheNewChain)
{
    HoverTree t;
    ASSERT_EQ(t.loadError, "");
    CHoverView* a = t.view("ui.main.a");
    ASSERT_NE(a, nullptr);
    a->onEnter = []() { return DAX_NEW_ERROR("Hover failed."); };
    EXPECT_EQ(t.moveTo(a), Log {"a mouse-enter"});
    EXPECT_NE(t.error.find("Hover failed."), std::string::npos) << t.error;
    EXPECT_EQ(t.chain(), (std::vector<std::string> {"ui.main.a", "ui.main"}));
    EXPECT_FALSE(t.shared->isMouseOverUpdating);
    // The next update starts from that chain.
    EXPECT_EQ(t.moveTo(t.main), (Log {"a mouse-exit", "a mouse-exit-top", "main mouse-enter-top"}));
}

TEST(MouseOver, AViewShownUnderTheRestingMouseIsEntered)
{
    HoverTree t;
    ASSERT_EQ(t.loadError, "");
    CView* late = t.view("ui.main.late");
    CView* far = t.view("ui.main.far");
    ASSERT_NE(far, nullptr);
    // late takes 170 .. 210 of the window once shown.
    t.mouseAt(300 + 190, 250);
    ASSERT_EQ(t.hit(490, 250), "main");
    t.moveTo(t.main);

    hoverLog.clear();
    ASSERT_EQ(takeText(late->setAttribute(CString("is-hidden"), CString("false"), true)), "");
    EXPECT_EQ(hoverLog, (Log {"late mouse-enter", "main mouse-top-exit", "main mouse-exit-top", "late mouse-enter-top"}));
    EXPECT_EQ(t.chain().front(), "ui.main.late");

    // Shown away from the mouse: the chain stays.
    hoverLog.clear();
    ASSERT_EQ(takeText(far->setAttribute(CString("is-hidden"), CString("false"), true)), "");
    EXPECT_EQ(hoverLog, Log {});
    EXPECT_EQ(t.chain().front(), "ui.main.late");

    // Hidden, the view is no longer under the mouse, so nothing is sent
    // until the mouse moves.
    ASSERT_EQ(takeText(late->setAttribute(CString("is-hidden"), CString("true"), true)), "");
    EXPECT_EQ(hoverLog, Log {});
    EXPECT_EQ(t.hit(490, 250), "far");
}

TEST(MouseOver, AWeakShowLeavesLayoutAndChainToTheNextPass)
{
    HoverTree t;
    ASSERT_EQ(t.loadError, "");
    CView* far = t.view("ui.main.far");
    ASSERT_NE(far, nullptr);
    ASSERT_EQ(takeText(far->setAttribute(CString("is-weak-hide"), CString("true"), true)), "");
    t.mouseAt(300 + 190, 250);
    ASSERT_EQ(t.hit(490, 250), "main");
    t.moveTo(t.main);
    hoverLog.clear();
    ASSERT_EQ(takeText(far->setAttribute(CString("is-hidden"), CString("false"), true)), "");
    EXPECT_EQ(hoverLog, Log {});
    EXPECT_EQ(t.chain().front(), "ui.main");
}
