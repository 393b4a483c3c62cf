// The product's on-screen keyboard ("ui:virtual-keyboard" in the editor's
// definitions): an editable text view of the product's main window opens it
// when it takes the focus, and its keys type into that view, capitals until
// Caps is pressed.
#include "Audio/Product/ProductTestSupport.h"
#include "Platform/MainLoop.h"
#include "Platform/WindowInput.h"
#include "UI/Text/TextView.h"
#include "UI/Window/WindowRenderer.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using producttest::Product;
using producttest::ProductEditor;

namespace {

// The global setting that shows the on-screen keyboard; the error's text.
std::string showKeyboard(ProductEditor& e, bool on)
{
    dax::CObject* settings = e.root->findObject("ui.global-settings");
    if (!settings)
        return "no global settings";
    return daxtest::takeText(
        settings->setAttribute(dax::CString("show-virtual-keyboard"), dax::CString(on ? "true" : "false"), true));
}

} // namespace

TEST(ProductKeyboard, TheKeyboardTypesIntoTheViewThatOpenedIt)
{
    Product p;
    ASSERT_EQ(p.error, "");
    ProductEditor e(p);
    ASSERT_EQ(e.error, "");
    ASSERT_EQ(showKeyboard(e, true), "");
    auto* main = dynamic_cast<dax::CView*>(e.root->findObject("ui.main-window"));
    ASSERT_NE(main, nullptr);
    const std::vector<std::pair<const char*, const char*>> attrs = {{"font-name", "shared::font.base"},
        {"is-read-only", "false"}, {"is-focusable", "true"}, {"is-accept-enter", "true"}, {"title", ""},
        {"is-virtual-keyboard-allowed", "true"},
        {"virtual-keyboard-tag", "ui:virtual-keyboard"}, {"selected-paragraph", "-1"},
        {"text-source-single-value", "-1"}, {"dynamic-list-parent-id", "-1"}, {"paragraph-spacing", "0"},
        {"value-list-manual-tag", "ui:value-list-manual"}, {"placement", "top"}, {"width", "200"}, {"height", "20"}};
    dax::CAttrMap map;
    for (const auto& [key, value] : attrs)
        dax::attrMapFindOrInsertCStr(map, key).setFromText(dax::CString(value));
    dax::CObject* made = nullptr;
    ASSERT_EQ(daxtest::takeText(
                  main->createChild(made, dax::CString("ui:textview"), dax::CString("edit"), false, nullptr, &map)),
        "");
    auto* edit = dynamic_cast<dax::CTextView*>(made);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(daxtest::takeText(main->updateViewArea()), "");
    e.frame();
    ASSERT_EQ(daxtest::takeText(edit->changeKeyFocus(edit->getFullName(), false)), "");
    ASSERT_TRUE(edit->hasFocus);
    ASSERT_EQ(daxtest::takeText(main->updateViewArea()), "");
    e.pump();
    e.frame();
    ASSERT_FALSE(edit->localPopupWindow.isEmpty());
    // The view records the pop-up's window; the keyboard is its root view.
    dax::CObject* window = e.root->findObject(edit->localPopupWindow);
    ASSERT_TRUE(window && window->parent);
    dax::CObject* keyboard = window->parent;
    auto release = [&](const char* key) {
        auto* button = dynamic_cast<dax::CView*>(keyboard->findObject(dax::CString(".main.") + key));
        if (!button)
            return std::string("no key ") + key;
        dax::CAttrMap args;
        return daxtest::takeText(button->runCommand(dax::CString("mouse-release"), &args));
    };
    // Caps starts active, as its definition says: pushed in, without its
    // drop shadow, until it is released.
    auto* caps = dynamic_cast<dax::CView*>(keyboard->findObject(dax::CString(".main.alpha.caps")));
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->getAttrInt("is-shadow-hidden"), 1);
    for (const char* key : {"alpha.key-q", "alpha.caps", "alpha.key-q", "digits.key-7", "alpha.space"})
        EXPECT_EQ(release(key), "") << key;
    EXPECT_EQ(caps->getAttrInt("is-shadow-hidden"), 0);
    EXPECT_EQ(daxtest::str(edit->wrapper->paragraphAt(0).text), "Qq7 ");
    // The view kept the key focus while the keyboard typed; OK (Enter, which
    // the view takes as the end of its edit) takes the focus away, which
    // closes the keyboard.
    EXPECT_TRUE(edit->hasFocus);
    EXPECT_EQ(release("special.key-ok"), "");
    EXPECT_FALSE(edit->hasFocus);
}

// The preset name's edit box opened by a click while the keyboard setting is
// on: the keyboard opens under it and the box keeps the key focus, so both
// the window's keys and the keyboard's type into it.
TEST(ProductKeyboard, AnEditBoxKeepsTheKeyFocusWhileTheKeyboardOpens)
{
    Product p;
    ASSERT_EQ(p.error, "");
    ProductEditor e(p.wrapper->rootObject, 1.0, true);
    ASSERT_EQ(e.error, "");
    ASSERT_EQ(showKeyboard(e, true), "");
    for (int i = 0; i < 4; ++i) {
        e.pump(2);
        EXPECT_EQ(e.frame(), "");
    }
    const std::string path = "ui.main-window.preset-panel.instance-preset-selector.preset-name.readout";
    auto* name = producttest::findIn<dax::CTextView>(e, path);
    ASSERT_NE(name, nullptr);
    producttest::ViewPointer pointer {e, name};
    pointer.move(10, 6);
    pointer.press(10, 6);
    pointer.release(10, 6);
    for (int i = 0; i < 10; ++i) {
        e.pump(1);
        EXPECT_EQ(e.frame(), "");
    }
    auto* box = producttest::findIn<dax::CTextView>(e, path + ".temp-editbox.readout");
    ASSERT_NE(box, nullptr) << "the edit box stays open";
    EXPECT_TRUE(box->hasFocus);
    ASSERT_FALSE(box->localPopupWindow.isEmpty()) << "the keyboard is open";
    ASSERT_TRUE(pointer.key('x'));
    EXPECT_EQ(daxtest::str(box->wrapper->paragraphAt(0).text), "x");
    EXPECT_TRUE(pointer.key(dax::platform::kKeyEscape));
    e.pump();
    EXPECT_EQ(showKeyboard(e, false), "");
}
