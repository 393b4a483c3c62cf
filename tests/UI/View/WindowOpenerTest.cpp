// Popups made by the window opener on the headless window back end: at
// once, after the window they wait for is gone, or dropped after the wait
// timeout; replaced requests; the announcements to the opening window and
// view; creation errors; popups and helper windows closing when the window
// they hang from moves.
#include "WindowCloseSupport.h"

#include "UI/Window/UpdateTimer.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

using Log = std::vector<std::string>;

std::string request(CloseScene& t, const char* parent, const char* tag, const char* name, const char* waitFor,
    bool showError = false)
{
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "opener").setFromText(CString(parent));
    attrMapFindOrInsertCStr(attrs, "window-x").setDouble(500.0);
    attrMapFindOrInsertCStr(attrs, "window-y").setDouble(400.0);
    return takeText(
        t.opener->requestOpen(CString(parent), CString(tag), CString(name), attrs, CString(waitFor), showError));
}

std::string toggle(CloseScene& t, const char* view, const char* tag)
{
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "popup-tag").setFromText(CString(tag));
    attrMapFindOrInsertCStr(args, "is-popup-toggle-always-create").setBool(true);
    return takeText(t.view(view)->runEventWithArgs(CString("popup-toggle"), args));
}

std::string text(CAttrMap& args, const char* name)
{
    CAttrValue* v = attrMapFind(args, name);
    return v ? str(v->getText()) : std::string("(none)");
}

bool logged(const std::string& line)
{
    return std::find(closeLog().begin(), closeLog().end(), line) != closeLog().end();
}

} // namespace

// Without a window to wait for, the popup is made inside the request; a
// popup window is announced to the opening window (the open popup) and to
// the view as local, even though its own attribute says otherwise.
TEST(WindowOpener, NoWaitCreatesAtOnceAndAnnounces)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(request(t, "ui.main.button", "test:popup-window", "popup-7", ""), "");
    CObject* popup = t.find("ui.main.button.popup-7");
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->getAttrBool("is-local-popup"));
    // The request's attributes reach the popup over its template's.
    EXPECT_EQ(popup->getAttrString("opener"), CString("ui.main.button"));
    CWindowRenderer* window = t.renderer("ui.main.button.popup-7");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(t.shared->popupWindow, window->getFullName());
    EXPECT_EQ(t.shared->inputRouter.popupOpener.name(), CString("ui.main.button"));
    CCloseView* button = t.closeView("ui.main.button");
    EXPECT_EQ(closeLog(), (Log {"button popup-created"}));
    EXPECT_EQ(text(button->lastCreated, "is-local-popup"), "1");
    EXPECT_EQ(attrMapFind(button->lastCreated, "is-local-popup")->getKind(), kAttrInt);
    EXPECT_EQ(text(button->lastCreated, "window"), "ui.main.button.popup-7.window-renderer");
    EXPECT_EQ(text(button->lastCreated, "window-tag"), "test:popup-window");
    EXPECT_TRUE(t.opener->requests.empty());
    EXPECT_EQ(t.opener->updateTimer, nullptr);
}

// Popups without a window of their own: the local flag is their own, and
// the open popup of the shared data stays as it was.
TEST(WindowOpener, PopupsWithoutWindowKeepTheirOwnLocalFlag)
{
    struct Case {
        const char* tag;
        const char* local;
    };
    for (const Case& c : {Case {"test:local-popup", "1"}, Case {"test:plain-popup", "0"}}) {
        SCOPED_TRACE(c.tag);
        CloseScene t;
        ASSERT_EQ(t.loadError, "");
        const CString before = t.shared->popupWindow;
        EXPECT_EQ(request(t, "ui.main.button", c.tag, "popup-1", ""), "");
        ASSERT_NE(t.find("ui.main.button.popup-1"), nullptr);
        CCloseView* button = t.closeView("ui.main.button");
        EXPECT_EQ(text(button->lastCreated, "is-local-popup"), c.local);
        EXPECT_EQ(text(button->lastCreated, "window"), "");
        EXPECT_EQ(t.shared->popupWindow, before);
    }
}

// The drop-down toggled again while its popup is open: the old popup
// closes, the new one waits for it and is made at the first look after the
// old window is gone.
TEST(WindowOpener, ToggleWaitsForTheClosingPopupThenCreates)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(toggle(t, "ui.main.button", "test:popup-window"), "");
    ASSERT_NE(t.renderer("ui.main.button.popup-1"), nullptr);
    closeLog().clear();
    EXPECT_EQ(toggle(t, "ui.main.button", "test:popup-window"), "");
    EXPECT_TRUE(logged("popup-1 perform-close-window"));
    // The old window is released through the event bridge: still there.
    ASSERT_NE(t.renderer("ui.main.button.popup-1"), nullptr);
    ASSERT_EQ(t.opener->requests.size(), 1u);
    EXPECT_EQ(t.opener->requests[0].waitFor, CString("ui.main.button.popup-1.window-renderer"));
    EXPECT_EQ(t.opener->requests[0].waitTimeout, 5.0);
    auto* timer = dynamic_cast<CUpdateTimer*>(t.opener->updateTimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->period, 200);
    EXPECT_EQ(t.find("ui.main.button.popup-2"), nullptr);
    t.step(0.0);
    EXPECT_EQ(t.find("ui.main.button.popup-1"), nullptr);
    EXPECT_EQ(t.find("ui.main.button.popup-2"), nullptr);
    t.step(0.21);
    ASSERT_NE(t.renderer("ui.main.button.popup-2"), nullptr);
    EXPECT_TRUE(t.opener->requests.empty());
    EXPECT_EQ(t.opener->updateTimer, nullptr);
    EXPECT_EQ(t.shared->popupWindow, t.renderer("ui.main.button.popup-2")->getFullName());
}

// An old popup that does not go (it asks its user) keeps the request
// waiting up to "wait-timeout" seconds; then the request is dropped without
// a popup and the timer goes.
TEST(WindowOpener, RequestIsDroppedAfterTheWaitTimeout)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(toggle(t, "ui.main.button", "test:popup-window"), "");
    ASSERT_EQ(takeText(t.view("ui.main.button.popup-1")->setAttribute("close-answer", "later", true)), "");
    EXPECT_EQ(toggle(t, "ui.main.button", "test:popup-window"), "");
    ASSERT_EQ(t.opener->requests.size(), 1u);
    for (int i = 0; i < 24; ++i)
        t.step(0.2); // 4.8 s
    EXPECT_EQ(t.opener->requests.size(), 1u);
    EXPECT_NE(t.opener->updateTimer, nullptr);
    t.step(0.4); // 5.2 s
    EXPECT_TRUE(t.opener->requests.empty());
    EXPECT_EQ(t.opener->updateTimer, nullptr);
    EXPECT_EQ(t.find("ui.main.button.popup-2"), nullptr);
    EXPECT_NE(t.renderer("ui.main.button.popup-1"), nullptr);
}

// A second request of the same parent and tag replaces the waiting one; a
// request of another tag queues beside it.
TEST(WindowOpener, SecondRequestReplacesTheFirst)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    const char* waitFor = "ui.tool.window-renderer";
    EXPECT_EQ(request(t, "ui.main.button", "test:popup-window", "first", waitFor), "");
    t.step(0.1);
    EXPECT_EQ(request(t, "ui.main.button", "test:popup-window", "second", waitFor), "");
    ASSERT_EQ(t.opener->requests.size(), 1u);
    EXPECT_EQ(t.opener->requests[0].name, CString("second"));
    EXPECT_EQ(t.opener->requests[0].requestTime, t.clock.now());
    EXPECT_EQ(request(t, "ui.main.button", "test:local-popup", "third", waitFor), "");
    EXPECT_EQ(t.opener->requests.size(), 2u);
    EXPECT_EQ(takeText(t.renderer("ui.tool")->runEvent(CString("close-window"))), "");
    t.step(0.0);
    t.step(0.2);
    EXPECT_EQ(t.find("ui.main.button.first"), nullptr);
    EXPECT_NE(t.find("ui.main.button.second"), nullptr);
    EXPECT_NE(t.find("ui.main.button.third"), nullptr);
    EXPECT_TRUE(t.opener->requests.empty());
}

// Creation errors: returned, and the request stays for the next look; with
// the show-error flag shown and done. A parent that is gone completes the
// request without a popup.
TEST(WindowOpener, CreationErrorsAndMissingParents)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_NE(request(t, "ui.main.button", "test:no-such-template", "p", "").find(
                  "Run-time template 'test:no-such-template' does not exist."),
        std::string::npos);
    EXPECT_EQ(t.opener->requests.size(), 1u);
    // The failing request ends the pass: the one after it waits too.
    EXPECT_NE(request(t, "ui.main.dialog", "test:local-popup", "q", ""), "");
    EXPECT_EQ(t.opener->requests.size(), 2u);
    EXPECT_EQ(t.find("ui.main.dialog.q"), nullptr);
    // Shown instead of returned: done, and the next request goes through.
    EXPECT_EQ(request(t, "ui.main.button", "test:no-such-template", "p", "", true), "");
    EXPECT_NE(t.find("ui.main.dialog.q"), nullptr);
    EXPECT_TRUE(t.opener->requests.empty());
    EXPECT_EQ(request(t, "ui.nowhere", "test:local-popup", "r", ""), "");
    EXPECT_TRUE(t.opener->requests.empty());
    EXPECT_EQ(t.opener->updateTimer, nullptr);
}

// "popup-close" on any window closes the open popup; nothing without one.
TEST(WindowOpener, PopupCloseClosesTheOpenPopup)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(takeText(t.renderer("ui.main")->runEvent(CString("popup-close"))), "");
    EXPECT_TRUE(logged("popup perform-close-window"));
    EXPECT_TRUE(t.shared->popupWindow.isEmpty());
    closeLog().clear();
    EXPECT_EQ(takeText(t.renderer("ui.main")->runEvent(CString("popup-close"))), "");
    EXPECT_EQ(closeLog(), Log {});
}

// A popup or a helper window closes at the next tick of its position timer
// after the window it hangs from has moved, also from exactly (0, 0); a
// helper first tells that window "focus-lost".
TEST(WindowOpener, DraggedAnchorClosesItsPopup)
{
    struct Case {
        const char* tag;
        double startX, startY;
        Log expected;
    };
    const Case cases[] = {
        {"test:popup-window", 840, 460, {"p close-window", "p pre-close-window", "p perform-close-window", "button popup-closed"}},
        {"test:popup-window", 0, 0, {"p close-window", "p pre-close-window", "p perform-close-window", "button popup-closed"}},
        {"test:helper-window", 840, 460, {"main focus-lost", "p close-window", "p pre-close-window", "p perform-close-window"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " from " + std::to_string(int(c.startX)));
        CloseScene t;
        ASSERT_EQ(t.loadError, "");
        // The fixture's own popup hangs from the main window too: it goes first.
        EXPECT_EQ(takeText(t.renderer("ui.main.popup")->runEvent(CString("close-window"))), "");
        t.step(0.0);
        platform::HeadlessWindow* main = t.windowOf("ui.main");
        main->setFrame(platform::PointRect {c.startX, c.startY, 240, 160});
        EXPECT_EQ(request(t, "ui.main.button", c.tag, "p", ""), "");
        CWindowRenderer* popup = t.renderer("ui.main.button.p");
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->isWindowOpen());
        auto* timer = dynamic_cast<CUpdateTimer*>(popup->popupPositionTimer);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->period, 25);
        closeLog().clear();
        t.step(0.03);
        t.step(0.03);
        EXPECT_EQ(closeLog(), Log {}) << "no move, no close";
        main->setFrame(platform::PointRect {c.startX + 12, c.startY, 240, 160});
        EXPECT_EQ(closeLog(), Log {}) << "closed only at the next tick";
        t.step(0.03);
        EXPECT_EQ(closeLog(), c.expected);
        t.step(0.0);
        EXPECT_EQ(t.find("ui.main.button.p"), nullptr);
    }
}
