// The window renderer's input routing on the headless back end, input
// injected through the shared translator: presses and releases with the
// captured button, cancels, click-through, popups and the drop-down gesture;
// moves and wheel steps while a view holds the mouse; the shortcut table;
// focus changes and the focus-lost guard; file drops; the cursor wrapping at
// the screen edges; view coordinates at backing scale 2; blocked windows and
// disabled views. Fixture: InputRouting.xml.
#include "InputRoutingSupport.h"

#include "Core/System/Log.h"
#include "UI/Window/KeyFocusHolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dax;
using namespace daxtest;

namespace {

using Log = std::vector<std::string>;

constexpr int32_t kLeft = platform::kButtonLeft;
constexpr int32_t kRight = platform::kButtonRight;

} // namespace

TEST(InputRouting, APressAndReleaseReachTheViewInItsOwnPixels)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.main, nullptr);
    ASSERT_TRUE(t.main->isWindowOpen());
    t.press("ui.main.btn", 10, 30);
    t.release("ui.main.btn", 12.5, 31);
    EXPECT_EQ(t.clicks(), (Log {"btn mouse-press", "btn mouse-release"}));
    const InputEntry* press = t.last("btn mouse-press");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->numbers.at("x"), 10.0);
    EXPECT_EQ(press->numbers.at("y"), 30.0);
    EXPECT_EQ(press->numbers.at("is-double-click"), 0.0);
    EXPECT_EQ(press->numbers.count("is-ctrl"), 1u);
    EXPECT_EQ(t.last("btn mouse-release")->numbers.at("x"), 12.5);
    EXPECT_EQ(t.shared->inputRouter.capturedButton, 63);
    EXPECT_TRUE(t.shared->inputRouter.pressedView.isEmpty());
    EXPECT_EQ(str(t.shared->activeWindow), str(t.main->getFullName()));

    // A click-through label passes the press to the button under it.
    t.clear();
    t.press("ui.main.btn.label", 5, 5);
    t.release("ui.main.btn.label", 5, 5);
    EXPECT_EQ(t.clicks(), (Log {"btn mouse-press", "btn mouse-release"}));
    EXPECT_EQ(t.last("btn mouse-press")->numbers.at("y"), 5.0);

    // A right click is a right click, and an extra button is named so.
    t.clear();
    t.press("ui.main.btn", 5, 30, kRight);
    t.release("ui.main.btn", 5, 30, kRight);
    t.press("ui.main.btn", 5, 30, platform::kButtonExtra1);
    t.release("ui.main.btn", 5, 30, platform::kButtonExtra1);
    EXPECT_EQ(t.clicks(), (Log {"btn mouse-press-r", "btn mouse-release-r", "btn mouse-xbutton-press",
                              "btn mouse-xbutton-release"}));
    EXPECT_EQ(t.last("btn mouse-xbutton-press")->numbers.at("xbutton"), 2.0);
}

TEST(InputRouting, ADoubleClickCanAskForAScreenshot)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.press("ui.main.btn", 5, 30, kLeft, 1);
    t.release("ui.main.btn");
    t.press("ui.main.btn", 5, 30, kLeft, 2);
    t.release("ui.main.btn");
    EXPECT_EQ(t.clicks(), (Log {"btn mouse-press", "btn mouse-release", "btn mouse-press", "btn mouse-release"}));
    // The screenshot comes first, before the second press.
    const Log all = t.all();
    const auto shot = std::find(all.begin(), all.end(), "edit take-screenshot");
    ASSERT_NE(shot, all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), "edit take-screenshot"), 1);
    EXPECT_EQ(std::count(shot, all.end(), "btn mouse-press"), 1);
    EXPECT_EQ(t.last("btn mouse-press")->numbers.at("is-double-click"), 1.0);
    // A view without the attribute: no screenshot.
    t.clear();
    t.press("ui.main.panel", 5, 120, kLeft, 2);
    EXPECT_EQ(t.last("edit take-screenshot"), nullptr);
}

TEST(InputRouting, LeavingTheWindowEmptiesTheChainUnlessAViewHoldsTheMouse)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.move("ui.main.panel.inner", 5, 5);
    ASSERT_EQ(str(t.shared->mouseOverChain[0]), "ui.main.panel.inner");
    EXPECT_TRUE(t.main->isMouseOver);
    t.clear();
    platform::deliverPointerExit(*t.windowOf(t.main));
    EXPECT_EQ(t.all(), (Log {"inner mouse-exit", "panel mouse-exit", "main mouse-exit", "inner mouse-exit-top"}));
    EXPECT_EQ(t.shared->mouseOverChain.count(), 0);
    EXPECT_FALSE(t.main->isMouseOver);
    // Only once.
    t.clear();
    platform::deliverPointerExit(*t.windowOf(t.main));
    EXPECT_EQ(t.all(), Log {});

    // While the knob holds the mouse the chain stays.
    t.move("ui.main.knob");
    t.press("ui.main.knob");
    t.clear();
    platform::deliverPointerExit(*t.windowOf(t.main));
    EXPECT_EQ(t.all(), Log {});
    EXPECT_EQ(str(t.shared->mouseOverChain[0]), "ui.main.knob");
}

TEST(InputRouting, AnotherButtonWhileOneIsHeldDoesNothing)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.press("ui.main.btn");
    t.press("ui.main.btn", 5, 30, kRight);
    EXPECT_EQ(t.shared->inputRouter.capturedButton, kLeft);
    t.release("ui.main.btn", 5, 30, kRight);
    EXPECT_EQ(t.shared->inputRouter.capturedButton, kLeft);
    t.release("ui.main.btn");
    EXPECT_EQ(t.clicks(), (Log {"btn mouse-press", "btn mouse-release"}));
    EXPECT_EQ(t.shared->inputRouter.capturedButton, 63);
}

// Where the release lands decides between release and cancel.
TEST(InputRouting, ReleasesElsewhereCancelOrGoToThePressedView)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    struct Case {
        const char* pressOn;
        double pressY;
        const char* releaseOn;
        double releaseY;
        Log expected;
    } const cases[] = {
        // Dragged off the button: a cancel and no release anywhere.
        {"ui.main.btn", 30, "ui.main.edit", 30, {"btn mouse-press", "btn mouse-cancel"}},
        // Released over a child that takes clicks: cancel, then the release
        // still goes to the pressed view.
        {"ui.main.panel", 120, "ui.main.panel.inner", 10,
            {"panel mouse-press", "panel mouse-cancel", "panel mouse-release"}},
        // Pressed on the child, released on its parent: only a cancel.
        {"ui.main.panel.inner", 10, "ui.main.panel", 120, {"inner mouse-press", "inner mouse-cancel"}},
    };
    for (const Case& c : cases) {
        t.clear();
        t.press(c.pressOn, 5, c.pressY);
        t.move(c.releaseOn, 5, c.releaseY);
        t.release(c.releaseOn, 5, c.releaseY);
        EXPECT_EQ(t.clicks(), c.expected) << c.pressOn << " -> " << c.releaseOn;
        EXPECT_TRUE(t.shared->inputRouter.pressedView.isEmpty());
    }
    // The right button cancels with its own event.
    t.clear();
    t.press("ui.main.btn", 5, 30, kRight);
    t.release("ui.main.edit", 5, 30, kRight);
    EXPECT_EQ(t.clicks(), (Log {"btn mouse-press-r", "btn mouse-cancel-r"}));
}

TEST(InputRouting, APressOutsideAnOpenPopupClosesItFirst)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.menu, nullptr);
    t.shared->setPopup(t.view("ui.main.opener"), t.menu);
    t.press("ui.main.btn");
    t.release("ui.main.btn");
    EXPECT_EQ(t.clicks(), (Log {"menu close-window", "btn mouse-press", "btn mouse-release"}));

    // A press inside the popup leaves it open.
    t.clear();
    t.press("ui.main.opener.menu.item", 10, 10);
    t.release("ui.main.opener.menu.item", 10, 10);
    EXPECT_EQ(t.clicks(), (Log {"item mouse-press", "item mouse-release"}));
}

TEST(InputRouting, TheDropDownGesturePicksAPopupItem)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    CInputView* opener = t.view("ui.main.opener");
    ASSERT_NE(opener, nullptr);
    // The opener opens its popup on the press, as a drop-down does.
    opener->onPressHook = [&]() {
        t.shared->setPopup(opener, t.menu);
        return nullptr;
    };
    t.press("ui.main.opener");
    t.move("ui.main.opener.menu.item", 20, 20);
    t.release("ui.main.opener.menu.item", 20, 20);
    EXPECT_EQ(t.clicks(), (Log {"opener mouse-press", "item mouse-release"}));
    EXPECT_EQ(t.last("item mouse-release")->numbers.at("x"), 20.0);

    // Released on the opener again: the popup stays open, nothing more.
    t.clear();
    t.shared->setPopup(nullptr, nullptr);
    opener->onPressHook = [&]() {
        t.shared->setPopup(opener, t.menu);
        return nullptr;
    };
    t.press("ui.main.opener");
    t.release("ui.main.opener");
    EXPECT_EQ(t.clicks(), (Log {"opener mouse-press"}));
    // Unless the opener is no drop-down.
    t.clear();
    t.shared->setPopup(nullptr, nullptr);
    ASSERT_EQ(takeText(opener->setAttribute("is-drop-down-behavior-disabled", "true", true)), "");
    opener->onPressHook = [&]() {
        t.shared->setPopup(opener, t.menu);
        return nullptr;
    };
    t.press("ui.main.opener");
    t.release("ui.main.opener");
    EXPECT_EQ(t.clicks(), (Log {"opener mouse-press", "opener mouse-release"}));
}

// The pressed view is kept by a handle: one that went between the press and
// the release, or was replaced by a new view of its name, hears nothing.
TEST(InputRouting, APressedViewThatWentHearsNothingAndItsSuccessorNeither)
{
    for (bool replaced : {false, true}) {
        RoutingTree t;
        ASSERT_EQ(t.loadError, "");
        t.press("ui.main.panel.inner", 5, 10);
        ASSERT_FALSE(t.shared->inputRouter.pressedView.isEmpty());
        t.find("ui.main.panel.inner")->destroy();
        CInputView* successor = nullptr;
        if (replaced) {
            ASSERT_EQ(takeText(t.find("ui.main.panel")
                                   ->createChild(successor, CString("test:input-view"), CString("inner"), false,
                                       nullptr, nullptr)),
                "");
            ASSERT_NE(successor, nullptr);
        }
        t.clear();
        t.release("ui.main.edit", 5, 30);
        EXPECT_TRUE(t.clicks().empty()) << replaced;
        EXPECT_EQ(t.shared->inputRouter.capturedButton, 63) << replaced;
    }
}

// While a popup is open, moving over the window below it moves the hover
// there before the view hears of the move; the opener keeps its popup's.
TEST(InputRouting, MovesOutsideAnOpenPopupMoveTheHoverFirst)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.shared->setPopup(t.view("ui.main.opener"), t.menu);
    t.move("ui.main.opener.menu.item", 10, 10);
    ASSERT_EQ(str(t.shared->mouseOverChain[0]), "ui.main.opener.menu.item");
    t.clear();
    t.move("ui.main.edit", 5, 100);
    const Log log = t.all();
    const auto moved = std::find(log.begin(), log.end(), "edit mouse-move");
    ASSERT_NE(moved, log.end());
    EXPECT_NE(std::find(log.begin(), moved, "edit mouse-enter"), moved);
    EXPECT_NE(std::find(log.begin(), moved, "item mouse-exit"), moved);
    EXPECT_EQ(str(t.shared->mouseOverChain[0]), "ui.main.edit");
}

// A press in a helper window does not take the keyboard focus.
TEST(InputRouting, AHelperWindowLeavesTheFocus)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.press("ui.main.edit");
    t.release("ui.main.edit");
    ASSERT_EQ(str(t.shared->keyFocusView), "ui.main.edit");
    t.main->isHelperWindow = true;
    t.press("ui.main.text");
    t.release("ui.main.text");
    EXPECT_EQ(t.clicks().back(), "text mouse-release");
    EXPECT_EQ(str(t.shared->keyFocusView), "ui.main.edit");
    t.main->isHelperWindow = false;
    t.press("ui.main.text");
    EXPECT_EQ(str(t.shared->keyFocusView), "ui.main.text");
}

// A popup window that opens takes the keyboard from the views of its
// opener: the focused view hears "blur" and no view has the keyboard. The
// pop-up list holds it itself while it is open, as a menu does: a key
// reaches no view, Escape closes the list, and then no window of ours is
// the key window any more and keys go back to the host.
TEST(InputRouting, AnOpeningPopupTakesTheFocusAway)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.press("ui.main.edit");
    t.release("ui.main.edit");
    ASSERT_EQ(str(t.shared->keyFocusView), "ui.main.edit");
    ASSERT_EQ(CKeyFocusHolder::keyWindow(), static_cast<CViewWindow*>(t.main));
    t.clear();
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "popup-tag").setFromText(CString("test:popup-list"));
    ASSERT_EQ(takeText(t.find("ui.main.opener")->runEventWithArgs(CString("popup-toggle"), args)), "");
    CWindowRenderer* popup = t.rendererOf("ui.main.opener.popup-1");
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(t.last("edit blur"), nullptr);
    EXPECT_TRUE(t.shared->keyFocusView.isEmpty());
    EXPECT_EQ(CKeyFocusHolder::keyWindow(), static_cast<CViewWindow*>(popup));
    t.clear();
    EXPECT_TRUE(t.key('a', false, false));
    EXPECT_EQ(t.all(), Log {});
    // The fixture's list closes when asked to.
    ASSERT_EQ(takeText(t.find("ui.main.opener.popup-1")->setAttribute("is-closable", "true", true)), "");
    EXPECT_TRUE(t.key(platform::kKeyEscape, false, false));
    EXPECT_EQ(t.all(), (Log {"popup-1 close-window", "popup-1 pre-close-window"}));
    for (int i = 0; i < 5; ++i)
        t.step(0.05);
    EXPECT_EQ(t.rendererOf("ui.main.opener.popup-1"), nullptr) << "Escape closes the list";
    EXPECT_EQ(CKeyFocusHolder::keyWindow(), nullptr);
    EXPECT_FALSE(t.key('a', false, false));
}

// The host's wheel steps carry the modifier keys and buttons of the moment
// to the view under the mouse, as the window's own wheel events do, and the
// input snapshot keeps them.
TEST(InputRouting, TheHostsWheelCarriesModifiersAndButtons)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.move("ui.main.edit");
    struct Case {
        bool downwards, shift, ctrl, alt, left, right;
    };
    const Case cases[] = {
        {true, true, false, false, false, false},
        {false, false, true, true, false, true},
        {true, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shift) + std::to_string(c.ctrl) + std::to_string(c.alt) + std::to_string(c.left) +
            std::to_string(c.right));
        t.clear();
        t.input.state.isShift = c.shift;
        t.input.state.isCtrl = c.ctrl;
        t.input.state.isAlt = c.alt;
        t.input.state.isButtonLeft = c.left;
        t.input.state.isButtonRight = c.right;
        EXPECT_TRUE(t.main->sendMouseWheel(c.downwards));
        const InputEntry* e = t.last("edit mouse-wheel");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->numbers.at("delta"), c.downwards ? -1.0 : 1.0);
        EXPECT_EQ(e->numbers.at("is-shift"), c.shift ? 1.0 : 0.0);
        EXPECT_EQ(e->numbers.at("is-ctrl"), c.ctrl ? 1.0 : 0.0);
        EXPECT_EQ(e->numbers.at("is-alt"), c.alt ? 1.0 : 0.0);
        EXPECT_EQ(e->numbers.at("is-button-l"), c.left ? 1.0 : 0.0);
        EXPECT_EQ(e->numbers.at("is-button-r"), c.right ? 1.0 : 0.0);
        const CHIDSnapshot& hid = t.shared->hidSnapshot;
        EXPECT_EQ(hid.isShift, c.shift);
        EXPECT_EQ(hid.isCtrl, c.ctrl);
        EXPECT_EQ(hid.isAlt, c.alt);
        EXPECT_EQ(hid.isButtonL, c.left);
        EXPECT_EQ(hid.isButtonR, c.right);
    }
}

TEST(InputRouting, ShortcutTableWithCtrl)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    // No view has the keyboard: the key goes back to the host.
    EXPECT_FALSE(t.key('a', false, false));
    t.press("ui.main.edit");
    t.release("ui.main.edit");
    ASSERT_EQ(str(t.shared->keyFocusView), "ui.main.edit");
    struct Case {
        int32_t code;
        bool ctrl, shift;
        int32_t delivered; // 0: no event
    } const cases[] = {
        {'q', true, false, 0},
        {'Q', true, true, 0},
        {'z', true, true, 0xE019},
        {'Z', true, false, 0xE018},
        {0xE002, false, true, 0xE017},
        {0xE002, true, false, 0xE016},
        {'c', true, false, 0xE016},
        {'C', true, true, 0xE016},
        {'a', true, false, 0xE014},
        {'x', true, false, 0xE015},
        {'v', true, false, 0xE017},
        {'y', true, false, 0xE019},
        {0xE00B, true, false, 0xE00B},
        {0xE004, true, true, 0xE004},
        {0xE00D, true, false, 0},
        {0xE006, true, false, 0},
        {0xE00F, false, false, 0},
        {0xE010, false, true, 0},
        {'q', false, false, 'q'},
        {0xE002, false, false, 0xE002},
        {0xE001, false, true, 0xE001},
    };
    for (const Case& c : cases) {
        t.clear();
        EXPECT_TRUE(t.key(c.code, c.ctrl, c.shift));
        if (c.delivered == 0) {
            EXPECT_EQ(t.all(), Log {}) << std::hex << c.code;
            continue;
        }
        ASSERT_EQ(t.all(), (Log {"edit key-press"})) << std::hex << c.code;
        const InputEntry& e = inputLog().back();
        EXPECT_EQ(e.numbers.at("keycode"), c.delivered) << std::hex << c.code;
        EXPECT_EQ(e.numbers.at("is-ctrl"), c.ctrl ? 1.0 : 0.0);
        EXPECT_EQ(e.numbers.at("is-shift"), c.shift ? 1.0 : 0.0);
    }
    // A release on the window reaches the view with the same table.
    t.clear();
    CAttrMap release;
    attrMapFindOrInsertCStr(release, "keycode").setInt('z');
    attrMapFindOrInsertCStr(release, "is-ctrl").setInt(1);
    attrMapFindOrInsertCStr(release, "is-shift").setInt(0);
    attrMapFindOrInsertCStr(release, "is-alt").setInt(0);
    EXPECT_EQ(takeText(t.main->runEventWithArgs("key-release", release)), "");
    ASSERT_EQ(t.all(), (Log {"edit key-release"}));
    EXPECT_EQ(inputLog().back().numbers.at("keycode"), 0xE018);
}

TEST(InputRouting, AnyWheelStepArrivesAsOneStep)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    const double steps[] = {0.05, 3.5, 120.0, -0.2, -40.0};
    for (double step : steps) {
        t.clear();
        t.wheel("ui.main.edit", step);
        const InputEntry* e = t.last("edit mouse-wheel");
        ASSERT_NE(e, nullptr) << step;
        EXPECT_EQ(e->numbers.at("delta"), step > 0 ? 1.0 : -1.0) << step;
        EXPECT_EQ(e->numbers.at("button"), 63.0);
        EXPECT_EQ(t.last("edit mouse-move"), nullptr);
    }
    // A delta handed to the window as it is, whatever its size.
    t.clear();
    CAttrMap args;
    double x = 0, y = 0;
    t.pointIn("ui.main.edit", 5, 30, x, y);
    attrMapFindOrInsertCStr(args, "x").setDouble(x);
    attrMapFindOrInsertCStr(args, "y").setDouble(y);
    attrMapFindOrInsertCStr(args, "delta").setDouble(-2.75);
    EXPECT_EQ(takeText(t.main->runEventWithArgs("mouse-wheel", args)), "");
    ASSERT_NE(t.last("edit mouse-wheel"), nullptr);
    EXPECT_EQ(t.last("edit mouse-wheel")->numbers.at("delta"), -1.0);
}

TEST(InputRouting, ACapturedViewKeepsHoverFromOthers)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.move("ui.main.knob");
    t.press("ui.main.knob");
    EXPECT_EQ(str(t.shared->inputRouter.capturedView.name()), "ui.main.knob");
    t.clear();
    t.move("ui.main.btn", 10, 40);
    t.move("ui.main.edit", 10, 40);
    // Only the knob hears of the moves, in its own pixels.
    EXPECT_EQ(t.all(), (Log {"knob mouse-move", "knob mouse-move"}));
    EXPECT_EQ(t.last("knob mouse-move")->numbers.at("button"), double(kLeft));
    EXPECT_EQ(t.last("knob mouse-move")->numbers.at("x"), 290.0 - 100.0 + 10.0);
    t.clear();
    t.release("ui.main.edit", 10, 40);
    EXPECT_EQ(t.clicks(), (Log {"knob mouse-release"}));
    EXPECT_TRUE(t.shared->inputRouter.capturedView.isEmpty());
    // Free again: the chain follows the mouse at the release.
    EXPECT_NE(t.last("edit mouse-enter"), nullptr);
    EXPECT_NE(t.last("knob mouse-exit"), nullptr);
    EXPECT_EQ(str(t.shared->mouseOverChain[0]), "ui.main.edit");

    // With "is-intercepting-hover-other" the view under the mouse gets the
    // moves too, still without enter or exit.
    t.move("ui.main.sweep");
    t.press("ui.main.sweep");
    t.clear();
    t.move("ui.main.btn", 10, 40);
    EXPECT_EQ(t.all(), (Log {"sweep mouse-move", "btn mouse-move"}));
    t.release("ui.main.btn", 10, 40);

    // With "is-intercepting-allow-childs" its children take the mouse.
    t.move("ui.main.group", 5, 100);
    t.press("ui.main.group", 5, 100);
    t.clear();
    t.move("ui.main.group.part", 5, 10);
    t.move("ui.main.btn", 5, 100);
    EXPECT_EQ(t.all(), (Log {"part mouse-move", "group mouse-move"}));
    t.clear();
    t.release("ui.main.btn", 5, 100);
    EXPECT_EQ(t.clicks(), (Log {"group mouse-release"}));
}

TEST(InputRouting, FocusLostWithinTheGuardIsIgnored)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.press("ui.main.text");
    t.release("ui.main.text");
    ASSERT_EQ(str(t.shared->keyFocusView), "ui.main.text");
    EXPECT_EQ(CKeyFocusHolder::keyWindow(), static_cast<CViewWindow*>(t.main));
    // What a text view does when it takes the focus.
    t.main->focusLostGuard = t.shared->updateClock() + 0.2;
    t.clear();
    t.clock.advance(0.1);
    EXPECT_EQ(takeText(t.main->runEvent("focus-lost")), "");
    EXPECT_EQ(str(t.shared->keyFocusView), "ui.main.text");
    EXPECT_EQ(t.all(), Log {});
    t.clock.advance(0.15);
    EXPECT_EQ(takeText(t.main->runEvent("focus-lost")), "");
    EXPECT_TRUE(t.shared->keyFocusView.isEmpty());
    EXPECT_EQ(t.all(), (Log {"text blur"}));
    EXPECT_EQ(CKeyFocusHolder::keyWindow(), nullptr);
    EXPECT_FALSE(t.key('a', false, false));
}

TEST(InputRouting, FocusMovesWithPressesAndRequests)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.press("ui.main.edit");
    t.release("ui.main.edit");
    EXPECT_EQ(t.all().front(), "edit focus");
    EXPECT_EQ(inputLog().front().numbers.at("is-tab"), 0.0);
    // The window took the keyboard: the back end was asked once.
    EXPECT_EQ(t.keyFocus.focusCalls, (std::vector<void*> {t.windowOf(t.main)->nativeHandle()}));
    // A right press over a text view leaves the focus; over another view it
    // moves it (to none when the view takes no focus).
    t.clear();
    t.press("ui.main.text", 5, 30, kRight);
    t.release("ui.main.text", 5, 30, kRight);
    EXPECT_EQ(str(t.shared->keyFocusView), "ui.main.edit");
    t.press("ui.main.btn", 5, 30, kRight);
    t.release("ui.main.btn", 5, 30, kRight);
    EXPECT_TRUE(t.shared->keyFocusView.isEmpty());
    EXPECT_EQ(t.last("edit blur") != nullptr, true);

    // "change-key-focus" names the view by path, with "is-tab".
    t.clear();
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "key-focus-view").setText(CString("^.text"));
    attrMapFindOrInsertCStr(args, "is-tab").setInt(1);
    ASSERT_EQ(takeText(t.main->runEventWithArgs("change-key-focus", args)), "");
    EXPECT_EQ(t.all(), (Log {"text focus"}));
    EXPECT_EQ(inputLog().back().numbers.at("is-tab"), 1.0);
    // Focusing the focused view sends nothing.
    t.clear();
    EXPECT_EQ(takeText(t.shared->setKeyFocusView(t.view("ui.main.text"), false)), "");
    EXPECT_EQ(t.all(), Log {});
    // A focusable view under a disabled ancestor: the focus is cleared with
    // a blur and no focus.
    EXPECT_EQ(takeText(t.shared->setKeyFocusView(t.view("ui.main.off.offkid"), false)), "");
    EXPECT_EQ(t.all(), (Log {"text blur"}));
    EXPECT_TRUE(t.shared->keyFocusView.isEmpty());
    EXPECT_EQ(str(t.shared->keyFocusWindow), str(t.main->getFullName()));
}

TEST(InputRouting, TheCursorWrapsAtTheScreenEdges)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    platform::Screen screen;
    screen.frame = platform::PointRect {0, 0, 1440, 900};
    screen.visibleFrame = platform::PointRect {0, 25, 1440, 875};
    screen.isMain = true;
    t.windows.screenList = {screen};
    struct Case {
        double x, y;
        bool moves;
        double toX, toY;
    } const cases[] = {
        {1400, 300, true, 100, 300},
        {20, 300, true, 1320, 300},
        {700, 890, true, 700, 155},
        {700, 60, true, 700, 795},
        {700, 300, false, 0, 0},
    };
    for (const Case& c : cases) {
        t.windows.calls.clear();
        t.shared->hidSnapshot.position[0] = c.x;
        t.shared->hidSnapshot.position[1] = c.y;
        EXPECT_EQ(takeText(t.main->runEvent("wrap-around-mouse-cursor")), "");
        const platform::WindowCall* moved = nullptr;
        for (const platform::WindowCall& call : t.windows.calls)
            if (call.kind == platform::WindowCall::Kind::kMovePointer)
                moved = &call;
        ASSERT_EQ(moved != nullptr, c.moves) << c.x << ", " << c.y;
        if (!moved)
            continue;
        EXPECT_EQ(moved->rect.x, c.toX);
        EXPECT_EQ(moved->rect.y, c.toY);
        EXPECT_EQ(t.shared->hidSnapshot.position[0], c.toX);
        EXPECT_EQ(t.shared->hidSnapshot.trackedPosition[1], c.toY);
        EXPECT_EQ(t.input.state.x, c.toX);
    }
    // Off every screen nothing happens.
    t.windows.calls.clear();
    t.shared->hidSnapshot.position[0] = 5000;
    EXPECT_EQ(takeText(t.main->runEvent("wrap-around-mouse-cursor")), "");
    EXPECT_TRUE(t.windows.calls.empty());
}

TEST(InputRouting, DroppedFilesReachTheContainerThatTakesThem)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    double x = 0, y = 0;
    t.pointIn("ui.main.box.leaf", 5, 5, x, y);
    platform::deliverFileDrop(*t.windowOf(t.main), {"/tmp/a.wav", "/tmp/b.csv"}, x, y);
    ASSERT_EQ(t.all(), (Log {"box drop-files"}));
    const InputEntry& e = inputLog().back();
    EXPECT_EQ(e.numbers.at("count"), 2.0);
    EXPECT_EQ(e.texts.at("0"), "/tmp/a.wav");
    EXPECT_EQ(e.texts.at("1"), "/tmp/b.csv");
    EXPECT_EQ(e.numbers.at("x"), x); // the global position, as it came
    // Nothing on the way up accepts files: nothing happens.
    t.clear();
    t.pointIn("ui.main.edit", 5, 5, x, y);
    platform::deliverFileDrop(*t.windowOf(t.main), {"/tmp/a.wav"}, x, y);
    EXPECT_EQ(t.all(), Log {});
}

TEST(InputRouting, ViewCoordinatesAtScaleTwo)
{
    RoutingTree t("InputRouting.xml", 2.0);
    ASSERT_EQ(t.loadError, "");
    ASSERT_EQ(t.main->pixelRatio(), 2.0);
    t.press("ui.main.panel", 10.25, 60);
    t.release("ui.main.panel", 10.25, 60);
    ASSERT_EQ(t.clicks(), (Log {"panel mouse-press", "panel mouse-release"}));
    EXPECT_EQ(t.last("panel mouse-press")->numbers.at("x"), 20.5);
    EXPECT_EQ(t.last("panel mouse-press")->numbers.at("y"), 120.0);
    t.move("ui.main.panel.inner", 3, 4);
    EXPECT_EQ(t.last("inner mouse-move")->numbers.at("x"), 6.0);
    EXPECT_EQ(t.last("inner mouse-move")->numbers.at("y"), 8.0);
}

// A user scale makes the window larger in points; a point is still one
// device pixel at backing scale 1, as the hit test counts it.
TEST(InputRouting, ViewCoordinatesUnderAUserScale)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_EQ(takeText(t.root->setAttribute("VisualScale", "1.5", true)), "");
    ASSERT_EQ(takeText(t.main->runEvent("update-pixel-size")), "");
    t.windows.pump();
    ASSERT_EQ(t.main->visualScale(), 1.5);
    ASSERT_EQ(t.main->pixelRatio(), 1.0);
    // The panel starts at 40 x 1.5 = 60 pixels; its child is 75 pixels tall.
    t.press("ui.main.panel", 7, 100);
    t.release("ui.main.panel", 7, 100);
    ASSERT_EQ(t.clicks(), (Log {"panel mouse-press", "panel mouse-release"}));
    EXPECT_EQ(t.last("panel mouse-press")->numbers.at("x"), 7.0);
    EXPECT_EQ(t.last("panel mouse-press")->numbers.at("y"), 100.0);
    t.move("ui.main.panel.inner", 3, 70);
    EXPECT_EQ(t.last("inner mouse-move")->numbers.at("y"), 70.0);
}

TEST(InputRouting, BlockedWindowsAndDisabledViewsGetNothing)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.press("ui.main.edit");
    t.release("ui.main.edit");
    ASSERT_FALSE(t.shared->keyFocusView.isEmpty());
    t.clear();
    // A disabled column and its child take neither presses, moves nor the
    // focus (the hover chain still lists them); a press there is a press
    // away from the field, which loses the focus.
    t.press("ui.main.off.offkid", 5, 10);
    t.release("ui.main.off.offkid", 5, 10);
    t.move("ui.main.off", 5, 100);
    EXPECT_EQ(t.clicks(), Log {});
    EXPECT_EQ(t.last("off mouse-move"), nullptr);
    EXPECT_EQ(t.last("offkid focus"), nullptr);
    EXPECT_NE(t.last("edit blur"), nullptr);
    EXPECT_TRUE(t.shared->keyFocusView.isEmpty());
    EXPECT_EQ(t.shared->inputRouter.capturedButton, 63);

    ASSERT_EQ(takeText(t.view("ui.main")->setAttrInt(CString("is-blocked"), 1, true)), "");
    EXPECT_TRUE(t.main->isBlocked());
    t.clear();
    t.move("ui.main.btn");
    t.press("ui.main.btn");
    t.release("ui.main.btn");
    t.wheel("ui.main.btn", 1.0);
    t.key('a', false, false);
    EXPECT_EQ(t.all(), Log {});
    EXPECT_EQ(takeText(t.view("ui.main")->setAttrInt(CString("is-blocked"), 0, true)), "");
    t.press("ui.main.btn");
    t.release("ui.main.btn");
    EXPECT_EQ(t.clicks(), (Log {"btn mouse-press", "btn mouse-release"}));
}

TEST(InputRouting, AutoClickRepeatsOverATextView)
{
    RoutingTree t;
    ASSERT_EQ(t.loadError, "");
    t.move("ui.main.text", 4, 6);
    t.clear();
    // Deadlines below one second count as not armed: start later.
    t.clock.advance(2.0);
    // The first tick arms the deadline, half a second on.
    EXPECT_EQ(takeText(t.main->runEvent("auto-click-timer")), "");
    EXPECT_EQ(t.all(), Log {});
    t.clock.advance(0.3);
    EXPECT_EQ(takeText(t.main->runEvent("auto-click-timer")), "");
    EXPECT_EQ(t.all(), Log {});
    t.clock.advance(0.25);
    EXPECT_EQ(takeText(t.main->runEvent("auto-click-timer")), "");
    ASSERT_EQ(t.all(), (Log {"text auto-click"}));
    EXPECT_EQ(inputLog().back().numbers.at("x"), 4.0);
    // Reset puts the next one a full timeout ahead.
    t.clock.advance(0.4);
    EXPECT_EQ(takeText(t.main->runEvent("reset-auto-click")), "");
    t.clock.advance(0.4);
    EXPECT_EQ(takeText(t.main->runEvent("auto-click-timer")), "");
    EXPECT_EQ(t.all().size(), 1u);
    // Not over a text view: nothing.
    t.move("ui.main.edit");
    t.clear();
    t.clock.advance(1.0);
    EXPECT_EQ(takeText(t.main->runEvent("auto-click-timer")), "");
    EXPECT_EQ(t.all(), Log {});
}
