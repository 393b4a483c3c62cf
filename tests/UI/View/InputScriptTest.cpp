// A scripted session on the headless back end, input injected through the
// translator into real renderers: hover, a drag that hides the cursor and
// wraps it at the screen edge, a drop-down pick, a modal dialog whose close
// is denied once and then confirmed. After each step the events the views
// recorded are compared and the windows are painted and written as PNG into
// the build's tests/ folder.
#include "InputRoutingSupport.h"

#include "Other/PngFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dax;
using namespace daxtest;

namespace {

using Log = std::vector<std::string>;

struct Script : RoutingTree {
    using EditorTree::step;
    // Paints what changed and writes the window's picture.
    platform::HeadlessSurface& snapshot(CWindowRenderer* renderer, const std::string& name)
    {
        windows.pump();
        platform::HeadlessSurface& s = windowOf(renderer)->framebuffer();
        const std::string path = buildDir() + "/tests/InputScript-" + name + ".png";
        freeErrorChain(
            CPngFile::writeFileRGBX(CString(path.c_str()), s.pixels(), s.pixelWidth(), s.pixelHeight(), s.stride()));
        return s;
    }
    // Every event since the last step, then a fresh log.
    Log step()
    {
        Log out = all();
        clear();
        return out;
    }
};

} // namespace

TEST(InputScript, HoverDragDropDownAndModalDialog)
{
    Script t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.main, nullptr);
    ASSERT_NE(t.menu, nullptr);

    // 1. Hover: into the panel, then onto its child.
    t.move("ui.main.panel", 10, 150);
    t.move("ui.main.panel.inner", 10, 10);
    EXPECT_EQ(t.step(), (Log {"panel mouse-move", "panel mouse-enter", "main mouse-enter", "main mouse-top-exit",
                            "panel mouse-enter-top", "inner mouse-move", "inner mouse-enter", "panel mouse-top-exit",
                            "main mouse-top-exit", "panel mouse-exit-top", "inner mouse-enter-top"}));
    platform::HeadlessSurface& main = t.snapshot(t.main, "1-hover");
    ASSERT_EQ(main.pixelWidth(), 400);
    EXPECT_EQ(main.rgbAt(5, 100), rgb(200, 60, 60));
    EXPECT_EQ(main.rgbAt(45, 10), rgb(120, 240, 120));

    // 2. A drag on the dial: the cursor hides, is wrapped at the screen's
    // right edge (1920 wide: 1900 -> 120) and shows again at the release.
    t.move("ui.main.dial", 5, 100);
    t.press("ui.main.dial", 5, 100);
    t.windows.calls.clear();
    platform::PointerInput far;
    far.action = platform::PointerInput::Action::kMove;
    far.isButtonLeft = true;
    far.x = 1900;
    far.y = 500;
    t.pointer(far);
    t.release("ui.main.dial", 5, 100);
    const Log dragged = t.step();
    EXPECT_EQ(std::count(dragged.begin(), dragged.end(), "dial mouse-press"), 1);
    // The move onto the dial before the press, and the drag to the edge.
    EXPECT_EQ(std::count(dragged.begin(), dragged.end(), "dial mouse-move"), 2);
    EXPECT_EQ(std::count(dragged.begin(), dragged.end(), "dial mouse-release"), 1);
    const platform::WindowCall* warp = nullptr;
    for (const platform::WindowCall& c : t.windows.calls)
        if (c.kind == platform::WindowCall::Kind::kMovePointer && !warp)
            warp = &c;
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->rect.x, 120.0);
    EXPECT_EQ(warp->rect.y, 500.0);
    EXPECT_EQ(t.input.visibilityCalls, (std::vector<bool> {false, true}));
    EXPECT_EQ(t.shared->cursorHideCount, 0);
    t.snapshot(t.main, "2-drag");

    // 3. The drop-down: a press on the opener opens its menu, the release
    // over an item picks it.
    CInputView* opener = t.view("ui.main.opener");
    opener->onPressHook = [&]() {
        t.shared->setPopup(opener, t.menu);
        return nullptr;
    };
    t.move("ui.main.opener", 5, 100);
    t.press("ui.main.opener", 5, 100);
    t.move("ui.main.opener.menu.item", 30, 30);
    t.release("ui.main.opener.menu.item", 30, 30);
    EXPECT_EQ(t.clicks(), (Log {"opener mouse-press", "item mouse-release"}));
    t.step();
    t.snapshot(t.main, "3-dropdown");
    platform::HeadlessSurface& menu = t.snapshot(t.menu, "3-dropdown-menu");
    EXPECT_EQ(menu.rgbAt(30, 30), rgb(90, 90, 90));
    t.shared->setPopup(nullptr, nullptr);

    // 4. A modal dialog blocks the main window; its own button works.
    CObject* made = nullptr;
    ASSERT_EQ(takeText(t.find("ui")->createChild(made, CString("test:modal-dialog"), CString("dialog"), true, nullptr,
                  nullptr)),
        "");
    auto* dialog = dynamic_cast<CView*>(made);
    ASSERT_NE(dialog, nullptr);
    auto* dialogWindow = dynamic_cast<CWindowRenderer*>(dialog->findObject(".window-renderer"));
    ASSERT_NE(dialogWindow, nullptr);
    EXPECT_TRUE(t.main->isBlocked());
    // Opening it cleared the hover chain of the main window; the dialog,
    // shown under the mouse, may have taken it.
    const Log opened = t.step();
    EXPECT_NE(std::find(opened.begin(), opened.end(), "item mouse-exit"), opened.end());
    for (int32_t i = 0; i < t.shared->mouseOverChain.count(); ++i)
        EXPECT_EQ(str(t.shared->mouseOverChain[i]).rfind("ui.dialog", 0), 0u);
    t.press("ui.main.btn");
    t.release("ui.main.btn");
    EXPECT_EQ(t.step(), Log {});
    platform::PointerInput in;
    in.action = platform::PointerInput::Action::kButton;
    in.button = platform::kButtonLeft;
    in.isDown = true;
    t.pointIn("ui.dialog.ok", 10, 10, in.x, in.y);
    t.pointer(in, dialogWindow);
    in.isDown = false;
    t.pointer(in, dialogWindow);
    EXPECT_EQ(t.clicks(), (Log {"ok mouse-press", "ok mouse-release"}));
    t.step();
    platform::HeadlessSurface& shown = t.snapshot(dialogWindow, "4-modal");
    EXPECT_EQ(shown.rgbAt(10, 50), rgb(80, 80, 160));
    EXPECT_EQ(shown.rgbAt(10, 10), rgb(120, 200, 120));

    // 5. Closing the dialog: its view denies the first request, so it stays
    // open and keeps the main window blocked; the second is confirmed and
    // the dialog is gone once the event bridge ran.
    auto* dialogView = dynamic_cast<CInputView*>(dialog);
    ASSERT_NE(dialogView, nullptr);
    dialogView->denials = 1;
    ASSERT_EQ(takeText(dialog->runEvent(CString("close-window"))), "");
    EXPECT_EQ(t.step(), (Log {"dialog close-window", "dialog pre-close-window"}));
    t.step(0.0);
    ASSERT_EQ(t.find("ui.dialog"), dialog);
    EXPECT_TRUE(dialogWindow->isWindowOpen());
    EXPECT_FALSE(dialogWindow->isClosing);
    EXPECT_FALSE(t.windowOf(dialogWindow)->isHidden());
    EXPECT_TRUE(t.main->isBlocked());
    EXPECT_EQ(t.step(), Log {});
    platform::HeadlessSurface& denied = t.snapshot(dialogWindow, "5-close-denied");
    EXPECT_EQ(denied.rgbAt(10, 50), rgb(80, 80, 160));

    const int32_t dialogWindowId = t.windowOf(dialogWindow)->id();
    ASSERT_EQ(takeText(dialog->runEvent(CString("close-window"))), "");
    EXPECT_EQ(t.step(), (Log {"dialog close-window", "dialog pre-close-window"}));
    EXPECT_EQ(dialogWindow->platformWindow(), nullptr);
    bool destroyed = false;
    for (const platform::WindowCall& c : t.windows.calls)
        destroyed = destroyed || (c.windowId == dialogWindowId && c.kind == platform::WindowCall::Kind::kDestroy);
    EXPECT_TRUE(destroyed);
    t.step(0.0);
    EXPECT_EQ(t.find("ui.dialog"), nullptr);
    EXPECT_FALSE(t.main->isBlocked());
    // The main window takes input again.
    t.press("ui.main.btn");
    t.release("ui.main.btn");
    EXPECT_EQ(t.clicks(), (Log {"btn mouse-press", "btn mouse-release"}));
    t.step();
    platform::HeadlessSurface& closed = t.snapshot(t.main, "5-close-confirmed");
    EXPECT_EQ(closed.rgbAt(5, 100), rgb(200, 60, 60));
}
