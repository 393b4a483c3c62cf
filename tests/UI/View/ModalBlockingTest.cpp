// Modal blocking through real window renderers on the headless back end:
// dialogs made from run-time templates register as they open and unregister
// as they go; the last modal window and the windows inside it stay
// unblocked, a modal window clears the hint and the mouse-over chain, and a
// blocked window finds nothing under the mouse. Fixture: Blocking.xml.
#include "InputRoutingSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

using Log = std::vector<std::string>;

struct BlockingTree : RoutingTree {
    BlockingTree() : RoutingTree("Blocking.xml") {}

    // Opens a dialog from its template as a child of "ui".
    CView* open(const char* tag, const char* name)
    {
        CObject* dialog = nullptr;
        error = takeText(find("ui")->createChild(dialog, CString(tag), CString(name), true, nullptr, nullptr));
        windows.pump();
        return dynamic_cast<CView*>(dialog);
    }
    // "0" or "1" per listed window, in list order: "name=blocked".
    std::vector<std::string> blocked()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < shared->windows.count(); ++i) {
            auto* w = dynamic_cast<CWindowRenderer*>(find(str(shared->windows[i]).c_str()));
            if (!w || !w->rootView)
                continue;
            out.push_back(str(w->rootView->getShortName()) + "=" + std::to_string(w->rootView->getAttrInt("is-blocked")));
        }
        return out;
    }
    std::string error;
};

} // namespace

TEST(ModalBlocking, TheLastModalWindowAndWhatIsInsideItStayUnblocked)
{
    BlockingTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.blocked(), (Log {"main=0"}));
    CView* plain = t.open("test:plain-dialog", "plain");
    ASSERT_EQ(t.error, "");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(t.blocked(), (Log {"main=0", "plain=0"}));

    CView* first = t.open("test:modal-dialog", "first");
    ASSERT_EQ(t.error, "");
    ASSERT_NE(first, nullptr);
    // The popup window inside the modal dialog stays unblocked.
    EXPECT_EQ(t.blocked(), (Log {"main=1", "plain=1", "first=0", "pop=0"}));
    CView* second = t.open("test:modal-dialog", "second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(t.blocked(), (Log {"main=1", "plain=1", "first=1", "pop=1", "second=0", "pop=0"}));
    auto* firstWindow = dynamic_cast<CWindowRenderer*>(first->findObject(".window-renderer"));
    ASSERT_NE(firstWindow, nullptr);
    EXPECT_TRUE(firstWindow->isBlocked());

    // The later one goes: the earlier one is unblocked again.
    second->destroy();
    EXPECT_EQ(t.blocked(), (Log {"main=1", "plain=1", "first=0", "pop=0"}));
    EXPECT_FALSE(firstWindow->isBlocked());
    first->destroy();
    EXPECT_EQ(t.blocked(), (Log {"main=0", "plain=0"}));
}

TEST(ModalBlocking, AModalWindowClearsTheHintAndTheChainAndBlocksInput)
{
    BlockingTree t;
    ASSERT_EQ(t.loadError, "");
    t.move("ui.main.a.b", 5, 5);
    ASSERT_EQ(str(t.shared->mouseOverChain[0]), "ui.main.a.b");
    t.shared->hintView = CString("ui.main.a.b");
    t.clear();
    CView* dialog = t.open("test:modal-dialog", "dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(t.all(), (Log {"b mouse-exit", "a mouse-exit", "main mouse-exit", "b mouse-exit-top"}));
    EXPECT_EQ(t.shared->mouseOverChain.count(), 0);
    EXPECT_TRUE(t.shared->hintView.isEmpty());

    // The main window is blocked: nothing is found or routed there (the
    // dialog's popup is left out of this).
    t.shared->setPopup(nullptr, nullptr);
    t.clear();
    t.move("ui.main.a.b", 6, 6);
    t.press("ui.main.field");
    t.release("ui.main.field");
    EXPECT_EQ(t.all(), Log {});
    EXPECT_EQ(t.shared->findViewAtMouse(t.main, false, false), nullptr);
    EXPECT_TRUE(t.shared->keyFocusView.isEmpty());
    // The dialog takes input.
    auto* dialogWindow = dynamic_cast<CWindowRenderer*>(dialog->findObject(".window-renderer"));
    ASSERT_NE(dialogWindow, nullptr);
    platform::PointerInput in;
    in.action = platform::PointerInput::Action::kButton;
    in.button = platform::kButtonLeft;
    in.isDown = true;
    t.pointIn("ui.dialog.anchor", 100, 5, in.x, in.y);
    t.pointer(in, dialogWindow);
    in.isDown = false;
    t.pointer(in, dialogWindow);
    EXPECT_EQ(t.clicks(), (Log {"anchor mouse-press", "anchor mouse-release"}));

    dialog->destroy();
    t.clear();
    t.press("ui.main.field");
    t.release("ui.main.field");
    EXPECT_EQ(t.clicks(), (Log {"field mouse-press", "field mouse-release"}));
}
