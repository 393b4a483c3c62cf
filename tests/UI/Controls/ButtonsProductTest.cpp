// The buttons end to end over an instance of the product, headless: a
// switch bound to a per-group parameter (one undo entry per click, undone
// on the audio side), a drop-down picking from its pop-up list and stepped
// by the wheel, the A/B button against the stand-in plug-in control, an OK
// button on the hand clock, the progress window dragged by its frame, and
// the error window's message copied to the clipboard.
#include "ControlsTestSupport.h"

#include "Core/App/Clipboard.h"
#include "UI/Controls/Buttons/ButtonAB.h"
#include "UI/Controls/Buttons/ButtonOK.h"
#include "UI/Controls/Buttons/ProgressBar.h"
#include "UI/Params/UIParam.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

struct ProductButtons : ProductControlsTree {
    ProductButtons() : ProductControlsTree("ButtonsProduct.xml")
    {
        EXPECT_EQ(loadError, "");
        EXPECT_EQ(joinError, "");
        EXPECT_EQ(frame(), "");
        clear();
    }
    void click(const char* path)
    {
        press(path, 5, 5);
        release(path, 5, 5);
        pump();
        EXPECT_EQ(frame(), "");
    }
};

} // namespace

TEST(ButtonsProduct, ASwitchMakesOneUndoEntryPerClickUndoneOnTheAudioSide)
{
    ProductButtons t;
    ASSERT_EQ(t.bridge("mute-bridge", "param-group-mb.mute2"), "");
    auto* button = t.get<CButton>("ui.main.switch");
    auto* param = t.get<CUIParam>("ui.main.switch.ui-param-activity");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(param, nullptr);
    ASSERT_EQ(takeText(param->setAttribute(CString("bridge"), CString("ui.mute-bridge"), true)), "");
    t.pump();
    ASSERT_NE(button->activityParam(), nullptr);
    EXPECT_FALSE(button->isDisabled);
    const size_t before = t.historyTitles().size();
    t.click("ui.main.switch");
    EXPECT_TRUE(button->active);
    EXPECT_EQ(t.values("param-group-mb.mute2"), std::vector<double>({1}));
    EXPECT_EQ(t.historyTitles().size(), before + 1);
    t.click("ui.main.switch");
    EXPECT_FALSE(button->active);
    EXPECT_EQ(t.values("param-group-mb.mute2"), std::vector<double>({0}));
    EXPECT_EQ(t.historyTitles().size(), before + 2);
    // Undo of the second click: the audio side is on again, and so is the
    // switch, without a new entry.
    t.setHistoryPos(t.historyPos() - 1);
    t.pump();
    EXPECT_EQ(t.values("param-group-mb.mute2"), std::vector<double>({1}));
    EXPECT_TRUE(button->active);
    EXPECT_EQ(t.historyTitles().size(), before + 2);
}

TEST(ButtonsProduct, ADropDownPicksFromItsListAndTheWheelSteps)
{
    ProductButtons t;
    auto* list = t.get<CButton>("ui.main.list");
    ASSERT_NE(list, nullptr);
    t.press("ui.main.list", 5, 5);
    // The pop-up opened: the button shows active and is not held down.
    ASSERT_TRUE(list->popupOpen);
    CObject* popup = t.find(str(list->localPopupWindow).c_str());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(list->active);
    EXPECT_FALSE(list->pushed);
    t.release("ui.main.list", 5, 5);
    EXPECT_EQ(t.frame(), "");
    // A pick in the list: its result goes to the opener, the list closes.
    CAttrMap pick;
    attrMapFindOrInsertCStr(pick, "index").setInt(2);
    attrMapFindOrInsertCStr(pick, "text").setText(CString("C"));
    EXPECT_EQ(takeText(list->runEventWithArgs(CString("popup-result"), pick)), "");
    const InputEntry* result = t.last("log record");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->numbers.at("index"), 2);
    EXPECT_EQ(takeText(list->runEvent(CString("popup-closed"))), "");
    EXPECT_FALSE(list->active);
    // The wheel steps from the selected item without opening anything.
    EXPECT_EQ(takeText(list->setAttribute(CString("selected-item"), CString("2"), true)), "");
    t.pump();
    t.clear();
    t.wheel("ui.main.list", -1);
    result = t.last("log record");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->numbers.at("index"), 0);
    EXPECT_EQ(result->texts.at("text"), "A");
    EXPECT_EQ(result->numbers.at("combine-changes"), 1);
}

TEST(ButtonsProduct, TheABButtonAndItsCopyButtonWorkAgainstTheStandIn)
{
    ProductButtons t;
    auto* ab = t.get<CButtonAB>("ui.main.ab");
    auto* copy = t.get<CButton>("ui.main.ab-copy");
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(copy, nullptr);
    t.click("ui.main.ab");
    EXPECT_FALSE(ab->isA);
    EXPECT_TRUE(ab->isStateActive(CString("b-state")));
    EXPECT_TRUE(copy->isStateActive(CString("b-state"))) << "the copy button came later in the tree";
    t.click("ui.main.ab-copy");
    t.click("ui.main.ab");
    EXPECT_TRUE(ab->isA);
    EXPECT_FALSE(copy->isStateActive(CString("b-state")));
}

TEST(ButtonsProduct, AnOKButtonOnTheHandClock)
{
    ProductButtons t;
    auto* reset = t.get<CButtonOK>("ui.main.reset");
    ASSERT_NE(reset, nullptr);
    // Clicks on the hand clock, without pumping the loop in between.
    auto clickNow = [&] {
        t.press("ui.main.reset", 5, 5);
        t.release("ui.main.reset", 5, 5);
        EXPECT_EQ(t.frame(), "");
    };
    clickNow();
    EXPECT_EQ(str(reset->getAttrString("title")), "OK");
    clickNow(); // within 0.8 s: nothing more
    EXPECT_EQ(reset->children.count, 2); // the command and one timer
    for (int i = 0; i < 7; ++i) {
        t.clock.advance(0.1);
        EXPECT_EQ(t.frame(), "");
    }
    EXPECT_EQ(str(reset->getAttrString("title")), "OK");
    t.clock.advance(0.2);
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(str(reset->getAttrString("title")), "Reset");
}

TEST(ButtonsProduct, TheProgressWindowIsDraggedByItsFrame)
{
    ProductButtons t;
    CProgressBar* bar = nullptr;
    ASSERT_EQ(takeText(CProgressBar::open(t.root(), bar, CString("Analysing"), false, false)), "");
    ASSERT_NE(bar, nullptr);
    CWindowRenderer* window = t.rendererOf("ui.main.progress-bar");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(takeText(window->runEvent(CString("render-timer"))), "");
    t.windows.pump();
    EXPECT_EQ(takeText(window->updateActualPos(true)), "");
    const double x0 = window->getAttrDouble("actual-x"), y0 = window->getAttrDouble("actual-y");
    double x = 0, y = 0;
    t.pointIn("ui.main.progress-bar", 150, 60, x, y);
    using Action = platform::PointerInput::Action;
    t.leftAt(window, Action::kButton, x, y, true, true);
    for (int i = 1; i <= 4; ++i)
        t.leftAt(window, Action::kMove, x + 10 * i, y + 5 * i, false, true);
    t.leftAt(window, Action::kButton, x + 40, y + 20, false, false);
    EXPECT_DOUBLE_EQ(window->getAttrDouble("x"), x0 + 40);
    EXPECT_DOUBLE_EQ(window->getAttrDouble("y"), y0 + 20);
    EXPECT_EQ(takeText(bar->close()), "");
}

TEST(ButtonsProduct, TheErrorWindowCopiesItsMessage)
{
    ProductButtons t;
    CView* main = t.root();
    ASSERT_NE(main, nullptr);
    main->showError(DAX_NEW_ERROR("The preset file is damaged."), CString("Loading"), true);
    EXPECT_EQ(t.frame(), "");
    CObject* window = nullptr;
    for (CObject* child : main->children)
        if (dynamic_cast<CWinErrorMessage*>(child))
            window = child;
    ASSERT_NE(window, nullptr);
    const std::string message = str(window->getAttrString("title-message"));
    EXPECT_NE(message.find("The preset file is damaged."), std::string::npos) << message;
    EXPECT_EQ(str(window->getAttrString("title")), "Loading");
    CView* copy = dynamic_cast<CView*>(window->findObject(CString(".buttons.copy")));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEffectivelyShown());
    setClipboardText(CString("before"));
    CAttrMap args;
    EXPECT_EQ(takeText(copy->runEventWithArgs(CString("mouse-release"), args)), "");
    CString text;
    getClipboardText(text);
    EXPECT_EQ(str(text), message);
}
