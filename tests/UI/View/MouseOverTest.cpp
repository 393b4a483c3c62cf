// The view under the mouse, the mouse-over chain and the refresh of a view
// shown or hidden under a resting mouse, on the fixture MouseOver.xml: views
// that log their hover events, in a test window and a popup window.
#include "ViewWindowSupport.h"

#include "UI/View/ViewArea.h"
#include "support/TestClasses.h"
#include "UI/Window/WindowRenderer.h"
#include "UI/Window/WindowSharedData.h"
#include "Platform/Headless/HeadlessWindow.h"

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

// ---------------------------------------------------------------- through real windows

namespace {

// The back ends are installed before the tree loads: its windows are shown
// while it loads.
struct HeadlessBackends {
    explicit HeadlessBackends(double scale)
    {
        windows.scale = scale;
        platform::setWindowBackend(&windows);
        platform::setInputBackend(&input);
    }
    ~HeadlessBackends()
    {
        platform::setInputBackend(nullptr);
        platform::setWindowBackend(nullptr);
    }
    platform::HeadlessWindowBackend windows;
    platform::HeadlessInput input;
};

const char* windowsFixture()
{
    registerWindowTestClasses();
    return withTestClasses(hoverClasses, "MouseOverWindows.xml");
}

struct WindowsTree : HeadlessBackends, EditorTree {
    explicit WindowsTree(double scale = 1.0) : HeadlessBackends(scale), EditorTree(windowsFixture())
    {
        hoverLog.clear();
        main = renderer("ui.main.window-renderer");
        list = renderer("ui.main.button.list.window-renderer");
        dialog = renderer("ui.dialog.window-renderer");
        // The windows hear of their backing scale and paint.
        windows.pump();
        // Then the desktop puts the dialog right of the main window and the
        // drop-down list over the dialog.
        place(main, 100, 100);
        place(dialog, 600, 100);
        place(list, 650, 120);
    }
    ~WindowsTree() { hoverLog.clear(); }

    CWindowRenderer* renderer(const char* path) { return dynamic_cast<CWindowRenderer*>(find(path)); }
    CView* view(const char* path) { return dynamic_cast<CView*>(find(path)); }
    static void place(CWindowRenderer* r, double x, double y)
    {
        if (!r || !r->platformWindow())
            return;
        const platform::PointRect content = r->platformWindow()->contentRect();
        r->platformWindow()->setFrame(platform::PointRect {x, y, content.width, content.height});
    }
    CView* at(double x, double y, CViewWindow* window, bool hintMode = false)
    {
        shared->hidSnapshot.position[0] = x;
        shared->hidSnapshot.position[1] = y;
        return shared->findViewAtMouse(window, hintMode, false);
    }
    std::string nameAt(double x, double y, CViewWindow* window, bool hintMode = false)
    {
        CView* v = at(x, y, window, hintMode);
        return v ? str(v->getShortName()) : "none";
    }
    // The mouse moves to (x, y) over window: the chain follows the view
    // found there.
    Log moveMouse(double x, double y, CViewWindow* window)
    {
        hoverLog.clear();
        error = takeText(shared->updateMouseOver(at(x, y, window)));
        return hoverLog;
    }
    std::string hintShown(const char* statusPath) { return str(find(statusPath)->getAttrString("title")); }
    std::string showHint(CView* v, CObject* window = nullptr)
    {
        return takeText(shared->updateHintView(v, window));
    }

    CWindowRenderer* main = nullptr;
    CWindowRenderer* list = nullptr;
    CWindowRenderer* dialog = nullptr;
    std::string error;
};

} // namespace

// The main window at (100, 100): 300 x 200 points with a transparent outer
// border of 10 around the content; "button" takes x 0 .. 80 of the window
// ("label" y 0 .. 50 of it, "glyph" y 0 .. 20), "knob" 80 .. 160, "status"
// 160 .. 220. At backing scale 2 the root area and its border count twice
// the pixels and the same points.
TEST(MouseOverWindows, ViewAtMouseKeepsToTheContentAtEitherBackingScale)
{
    struct Case {
        double x, y;
        bool hintMode;
        const char* expected;
    } const cases[] = {
        {115, 115, false, "glyph"},
        {115, 140, false, "label"},
        {115, 180, false, "button"},
        {150, 149, false, "label"},
        {150, 150, false, "button"},
        {200, 150, false, "knob"},
        {389, 289, false, "main"},
        {389.5, 150, false, "main"},
        // The outer border, its inner edges included, and beyond.
        {105, 150, false, "none"},
        {110, 150, false, "none"},
        {110.5, 140, false, "label"},
        {300, 150, false, "status"},
        {200, 110, false, "none"},
        {390, 150, false, "none"},
        {200, 290, false, "none"},
        {200, 295, false, "none"},
        {99, 150, false, "none"},
        {200, 310, false, "none"},
        // Hint mode finds the nearest view with a hint.
        {115, 115, true, "button"},
        {200, 150, true, "knob"},
        {389, 150, true, "none"},
    };
    for (const double scale : {1.0, 2.0}) {
        WindowsTree t(scale);
        ASSERT_EQ(t.loadError, "");
        ASSERT_NE(t.main, nullptr);
        ASSERT_TRUE(t.main->isWindowOpen());
        ASSERT_EQ(t.main->pixelRatio(), scale);
        for (const Case& c : cases)
            EXPECT_EQ(t.nameAt(c.x, c.y, t.main, c.hintMode), c.expected)
                << "scale " << scale << " at " << c.x << ", " << c.y << (c.hintMode ? " (hint mode)" : "");
        // The search follows the window where the desktop moved it.
        WindowsTree::place(t.main, 0, 0);
        EXPECT_EQ(t.nameAt(15, 15, t.main), "glyph") << "scale " << scale;
        EXPECT_EQ(t.nameAt(115, 115, t.main), "knob") << "scale " << scale;
    }
}

// The list (60 x 40 at (650, 120), "item" on its top 20 points, "plain"
// below) lies over the dialog (200 x 100 at (600, 100), "c" its top 30,
// "field" the left 50 below).
TEST(MouseOverWindows, AnOpenPopupIsSearchedFirstEvenOverAnotherWindow)
{
    WindowsTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.list, nullptr);
    ASSERT_NE(t.dialog, nullptr);
    ASSERT_TRUE(t.list->isWindowOpen());
    // The list registered itself as the open popup when it was shown.
    ASSERT_EQ(str(t.shared->popupWindow), "ui.main.button.list.window-renderer");
    struct Case {
        double x, y;
        CViewWindow* window;
        const char* expected;
    } const cases[] = {
        {660, 125, t.dialog, "item"},
        {660, 125, t.main, "item"},
        {660, 125, nullptr, "item"},
        {709, 159, t.dialog, "plain"},
        {650, 120, t.dialog, "none"}, // the popup's own edge, no outer border
        {710, 159, t.dialog, "dialog"},
        {660, 160, t.dialog, "dialog"},
        {620, 150, t.dialog, "field"},
        {620, 150, nullptr, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.nameAt(c.x, c.y, c.window), c.expected) << c.x << ", " << c.y;

    // A blocked window finds nothing of its own, the popup still answers.
    ASSERT_EQ(takeText(t.dialog->setAttribute(CString("is-blocked"), CString("true"), true)), "");
    EXPECT_EQ(t.nameAt(660, 125, t.dialog), "item");
    EXPECT_EQ(t.nameAt(620, 150, t.dialog), "none");

    // Without an open popup the dialog answers for its own rectangle.
    ASSERT_EQ(takeText(t.dialog->setAttribute(CString("is-blocked"), CString("false"), true)), "");
    t.shared->popupWindow = CString();
    EXPECT_EQ(t.nameAt(660, 125, t.dialog), "window-status");
}

// Through the views found under a moving mouse: into a child and back, into
// the drop-down list that the button opened (the button and its ancestors
// stay entered), then out of every window.
TEST(MouseOverWindows, TheChainFollowsTheMouseIntoChildrenAndTheDropDownList)
{
    WindowsTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.list, nullptr);
    ASSERT_EQ(str(t.shared->popupWindow), "ui.main.button.list.window-renderer");

    EXPECT_EQ(t.moveMouse(115, 140, t.main), (Log {"label mouse-enter", "button mouse-enter", "main mouse-enter",
        "button mouse-top-exit", "main mouse-top-exit", "label mouse-enter-top"}));
    // Into the child glyph: label stays under the mouse, no "mouse-exit".
    EXPECT_EQ(t.moveMouse(115, 115, t.main), (Log {"glyph mouse-enter", "label mouse-top-exit",
        "button mouse-top-exit", "main mouse-top-exit", "label mouse-exit-top", "glyph mouse-enter-top"}));
    // Back out of it: label is not entered again.
    EXPECT_EQ(t.moveMouse(115, 140, t.main), (Log {"glyph mouse-exit", "button mouse-top-exit",
        "main mouse-top-exit", "glyph mouse-exit-top", "label mouse-enter-top"}));
    // Into the list: its root view hangs under the button.
    EXPECT_EQ(t.moveMouse(660, 125, t.main), (Log {"label mouse-exit", "item mouse-enter", "list mouse-enter",
        "list mouse-top-exit", "button mouse-top-exit", "main mouse-top-exit", "label mouse-exit-top",
        "item mouse-enter-top"}));
    std::vector<std::string> chain;
    for (int32_t i = 0; i < t.shared->mouseOverChain.count(); ++i)
        chain.push_back(str(t.shared->mouseOverChain[i]));
    EXPECT_EQ(chain, (std::vector<std::string> {"ui.main.button.list.item", "ui.main.button.list",
        "ui.main.button", "ui.main"}));
    // Off every window: the chain empties.
    EXPECT_EQ(t.moveMouse(50, 50, t.main), (Log {"item mouse-exit", "list mouse-exit", "button mouse-exit",
        "main mouse-exit", "item mouse-exit-top"}));
    EXPECT_EQ(t.shared->mouseOverChain.count(), 0);
    EXPECT_EQ(t.error, "");
}

// Where each window shows its hint: the main window in "status", the
// dialog in "c.window-status", the list (no status path) as its root
// view's title. Views without a hint show their nearest ancestor's.
TEST(MouseOverWindows, HintsShowInTheStatusObjectOfTheirWindow)
{
    WindowsTree t;
    ASSERT_EQ(t.loadError, "");
    struct Step {
        const char* view; // null: none
        const char* status;
        const char* expected;
    } const steps[] = {
        {"ui.main.button.label.glyph", "ui.main.status", "Opens the list"},
        {"ui.main.knob", "ui.main.status", "Gain"},
        {"ui.main", "ui.main.status", ""},
        {"ui.dialog.field", "ui.dialog.c.window-status", "Dialog field"},
        {"ui.dialog", "ui.dialog.c.window-status", ""},
        {"ui.main.button.list.item", "ui.main.button.list", "First item"},
        {"ui.main.button.list.plain", "ui.main.button.list", "Opens the list"},
        // No view: cleared in the window that showed the last hint.
        {nullptr, "ui.main.button.list", ""},
    };
    for (const Step& s : steps) {
        CView* v = s.view ? t.view(s.view) : nullptr;
        ASSERT_TRUE(!s.view || v) << s.view;
        ASSERT_EQ(t.showHint(v), "") << (s.view ? s.view : "none");
        EXPECT_EQ(t.hintShown(s.status), s.expected) << (s.view ? s.view : "none");
        EXPECT_EQ(str(t.shared->hintView), s.view ? s.view : "");
    }
    EXPECT_EQ(str(t.shared->hintWindow), "ui.main.button.list.window-renderer");

    // The hint of the view under the mouse in hint mode, as the input
    // handlers pass it; the dialog's status keeps its last text.
    ASSERT_EQ(t.showHint(t.at(115, 115, t.main, true)), "");
    EXPECT_EQ(t.hintShown("ui.main.status"), "Opens the list");
    EXPECT_EQ(t.hintShown("ui.dialog.c.window-status"), "");
    // The same hint view again sets nothing.
    ASSERT_EQ(takeText(t.find("ui.main.status")->setAttribute(CString("title"), CString("kept"), true)), "");
    ASSERT_EQ(t.showHint(t.view("ui.main.button")), "");
    EXPECT_EQ(t.hintShown("ui.main.status"), "kept");
    // A window given explicitly is where the hint goes.
    ASSERT_EQ(t.showHint(t.view("ui.main.knob"), t.dialog), "");
    EXPECT_EQ(t.hintShown("ui.dialog.c.window-status"), "Gain");
}

TEST(MouseOverWindows, AWindowWithoutItsStatusObjectReportsItAfterStoringTheHint)
{
    WindowsTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_EQ(takeText(t.find("ui.main")->setAttribute(CString("window-status-path"), CString("nowhere"), true)), "");
    const std::string error = t.showHint(t.view("ui.main.knob"));
    EXPECT_NE(error.find("Unable to find window status object."), std::string::npos) << error;
    EXPECT_EQ(str(t.shared->hintView), "ui.main.knob");
    EXPECT_EQ(str(t.shared->hintWindow), "ui.main.window-renderer");

    // Without a view and with no window known, nothing is shown anywhere.
    t.shared->hintWindow = CString();
    EXPECT_EQ(t.showHint(nullptr), "");
    EXPECT_EQ(str(t.shared->hintView), "");
    EXPECT_EQ(str(t.shared->hintWindow), "");
}

// Views hide and show the cursor through their forwarding operation; a
// window going away while the cursor is hidden shows it again.
TEST(MouseOverWindows, CursorHideCountThroughViewsAndWindowTeardown)
{
    WindowsTree t;
    ASSERT_EQ(t.loadError, "");
    CView* knob = t.view("ui.main.knob");
    ASSERT_NE(knob, nullptr);
    LogCapture log;
    knob->setCursorVisible(false);
    knob->setCursorVisible(false);
    knob->setCursorVisible(true);
    knob->setCursorVisible(true);
    EXPECT_TRUE(log.lines.empty());
    knob->setCursorVisible(true);
    EXPECT_EQ(t.shared->cursorHideCount, -1);
    EXPECT_EQ(log.lines,
        (std::vector<std::string> {"ERROR: Number of cursor hide/show calls mismatch // ui.window-shared-data"}));
    // A later hide only evens the count: the cursor stays visible.
    knob->setCursorVisible(false);
    EXPECT_EQ(t.shared->cursorHideCount, 0);
    EXPECT_FALSE(t.shared->isCursorHidden);
    EXPECT_EQ(t.input.visibilityCalls, (std::vector<bool> {false, true}));

    // Torn down with the count at 0: nothing to show, nothing logged.
    log.lines.clear();
    t.dialog->destroyNativeWindow(true);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(t.input.visibilityCalls.size(), 2u);

    knob->setCursorVisible(false);
    knob->setCursorVisible(false);
    EXPECT_TRUE(t.shared->isCursorHidden);
    t.main->destroyNativeWindow(true);
    EXPECT_EQ(log.lines, (std::vector<std::string> {"Cursor is hidden in showCursorForced() // ui.window-shared-data"}));
    EXPECT_EQ(t.shared->cursorHideCount, 0);
    EXPECT_FALSE(t.shared->isCursorHidden);
    EXPECT_EQ(t.input.visibilityCalls, (std::vector<bool> {false, true, false, true}));
    // A show after that is unbalanced again.
    knob->setCursorVisible(true);
    EXPECT_EQ(t.shared->cursorHideCount, -1);
    EXPECT_EQ(log.lines.size(), 2u);
}
