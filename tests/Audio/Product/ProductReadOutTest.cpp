// The editor definitions' run-time templates of the text views and readouts,
// made in the product's editor over an instance: the edit box whose readout
// takes the opener's paragraph and hands the edited text back, a ruler's
// label readout bound through its parent to a parameter, the pop-up list
// of a value list, and a multi-change display's item.
#include "Audio/Product/ProductTestSupport.h"
#include "Platform/MainLoop.h"
#include "Platform/WindowInput.h"
#include "UI/Controls/Values/ReadOut.h"
#include "UI/Text/TextView.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/Window/WindowRenderer.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using producttest::Product;
using producttest::ProductEditor;
using namespace dax;

namespace {

using Attrs = std::vector<std::pair<const char*, const char*>>;

struct Editor {
    Editor() : e(p)
    {
        main = dynamic_cast<CView*>(e.root->findObject("ui.main-window"));
        // The on-screen keyboard stays off (the keyboard tests store it on).
        if (CObject* settings = e.root->findObject("ui.global-settings"))
            error = daxtest::takeText(settings->setAttribute(CString("show-virtual-keyboard"), CString("false"), true));
        // A focus-lost is heard once the clock has passed the hold-off.
        e.clock.advance(1.0);
    }
    // A child of main made by tag (a template's name, required when asked),
    // with the attributes as its init arguments.
    template <class T> T* make(const char* tag, const char* name, const Attrs& attrs, bool isTemplate, std::string& error)
    {
        CAttrMap map;
        for (const auto& [key, value] : attrs)
            attrMapFindOrInsertCStr(map, key).setFromText(CString(value));
        CObject* made = nullptr;
        error = daxtest::takeText(main->createChild(made, CString(tag), CString(name), isTemplate, &map, nullptr));
        return dynamic_cast<T*>(made);
    }
    std::string setValues(CValueList* items, std::initializer_list<const char*> texts)
    {
        CStringList values;
        for (const char* v : texts)
            strListAddCStr(values, v);
        return daxtest::takeText(items->setValues(values));
    }
    // The list of the pop-up list ("ui:window-app-popup-list") over items
    // that a new view of the main window, its opener, opens; null when none
    // opens.
    CTextView* openPopupList(CValueList* items, CView*& opener, std::string& error)
    {
        opener = make<CView>("ui:view", "opener", {{"placement", "top"}, {"width", "60"}, {"height", "20"}}, false, error);
        if (!opener)
            return nullptr;
        error += daxtest::takeText(main->updateViewArea());
        e.frame();
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "popup-tag").setFromText(CString("ui:window-app-popup-list"));
        attrMapFindOrInsertCStr(args, "popup-text-source").setFromText(items->getFullName());
        attrMapFindOrInsertCStr(args, "is-local-popup").setInt(1);
        error += daxtest::takeText(opener->runEventWithArgs(CString("popup-toggle"), args));
        e.pump();
        e.frame();
        CObject* window = opener->localPopupWindow.isEmpty() ? nullptr : e.root->findObject(opener->localPopupWindow);
        return window && window->parent ? dynamic_cast<CTextView*>(window->parent->findObject(CString(".list"))) : nullptr;
    }
    std::string key(CObject* view, int32_t code)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "keycode").setInt(code);
        return daxtest::takeText(view->runEventWithArgs(CString("key-press"), args));
    }
    Product p;
    ProductEditor e;
    CView* main = nullptr;
    std::string error;
};

const Attrs kTextView = {{"font-name", "shared::font.base"}, {"selected-paragraph", "-1"},
    {"text-source-single-value", "-1"}, {"dynamic-list-parent-id", "-1"}, {"paragraph-spacing", "0"},
    {"value-list-manual-tag", "ui:value-list-manual"}, {"placement", "top"}, {"width", "200"}, {"height", "20"}};

Attrs with(Attrs more)
{
    Attrs all = kTextView;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

} // namespace

TEST(ProductReadOut, TheEditBoxReadoutEditsTheOpenersParagraph)
{
    Editor t;
    ASSERT_EQ(t.p.error + t.e.error + t.error, "");
    ASSERT_NE(t.main, nullptr);
    std::string error;
    auto* opener = t.make<CTextView>("ui:textview", "names",
        with({{"is-read-only", "true"}, {"title", "Bass"}, {"is-editbox-on-dblclick", "true"},
            {"editbox-popup-tag", "ui:editbox-popup"}, {"editbox-placement", "match"},
            {"editbox-readout-placement", "match"}, {"editbox-text-alignment", "inherit"},
            {"editbox-text-alignment-v", "top"}, {"is-editbox-full", "true"}, {"max-paragraph-length", "7"},
            {"accept-chars", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"}}),
        false, error);
    ASSERT_EQ(error, "");
    ASSERT_NE(opener, nullptr);
    // Every window of the editor shown first: showing one takes the key
    // focus from the view that had it.
    ASSERT_EQ(daxtest::takeText(t.main->updateViewArea()), "");
    for (int i = 0; i < 4; ++i) {
        t.e.pump(2);
        t.e.frame();
    }
    // The box opens at the next view-area update (the window's own focus
    // is not the test's: no frame runs while the readout edits).
    ASSERT_EQ(daxtest::takeText(opener->setEditedParagraph(0, false)), "");
    ASSERT_EQ(daxtest::takeText(t.main->updateViewArea()), "");
    auto* readout = dynamic_cast<CReadOut*>(t.e.root->findObject("ui.main-window.names.temp-editbox.readout"));
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(readout->hasFocus);
    EXPECT_TRUE(readout->acceptEnter);
    EXPECT_TRUE(readout->virtualKeyboardAllowed);
    EXPECT_EQ(readout->uiParam, nullptr) << "a plain editor of its title";
    EXPECT_EQ(readout->maxParagraphLength, 7);
    EXPECT_EQ(daxtest::str(readout->wrapper->paragraphAt(0).text), "Bass");
    // The whole text is selected (the focus came as by Tab): typing replaces it.
    for (const char c : std::string("Le7adXYZW"))
        EXPECT_EQ(t.key(readout, c), "");
    EXPECT_EQ(daxtest::str(readout->wrapper->paragraphAt(0).text), "LeadXYZ") << "letters only, at most 7";
    EXPECT_EQ(t.key(readout, platform::kKeyEnter), "");
    t.e.pump();
    EXPECT_EQ(daxtest::str(opener->wrapper->paragraphAt(0).text), "LeadXYZ");
    EXPECT_EQ(t.e.root->findObject("ui.main-window.names.temp-editbox"), nullptr);
}

TEST(ProductReadOut, ARulerLabelReadoutTakesItsBindingFromTheRuler)
{
    Editor t;
    ASSERT_EQ(t.p.error + t.e.error + t.error, "");
    std::string error;
    auto* ruler = t.make<CView>("ui:view", "ruler",
        {{"placement", "top"}, {"width", "200"}, {"height", "40"}, {"bridge", "ui.gain-bridge"},
            {"group-selector", "ui.groupsel"}, {"accept-chars", "0123456789.,-"}},
        false, error);
    ASSERT_EQ(error, "");
    ASSERT_NE(ruler, nullptr);
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "element").setInt(0);
    attrMapFindOrInsertCStr(args, "opacity").setInt(0);
    attrMapFindOrInsertCStr(args, "title").setFromText(CString());
    CObject* made = nullptr;
    ASSERT_EQ(daxtest::takeText(ruler->createChild(made, CString("ui:ruler-readout"), CString("label"), true, &args, nullptr)),
        "");
    auto* label = dynamic_cast<CReadOut*>(made);
    ASSERT_NE(label, nullptr);
    t.e.pump();
    ASSERT_NE(label->uiParam, nullptr);
    ASSERT_NE(label->controller, nullptr);
    EXPECT_FALSE(label->controllerDragDisabled);
    EXPECT_TRUE(label->editOnDoubleClick);
    EXPECT_EQ(label->maxParagraphLength, 6);
    EXPECT_EQ(daxtest::str(label->getAttrString("editbox-popup-tag")), "ui:editbox-popup");
    EXPECT_EQ(daxtest::str(label->getAttrString("accept-chars")), "0123456789.,-");
    EXPECT_FALSE(label->getAttrString("title").isEmpty());
    EXPECT_EQ(label->getAttrString("title"), label->uiParam->formatValue(0, 0, -1, -1));
}

TEST(ProductReadOut, APopupListShowsItsSourceAndAnswersItsOpener)
{
    Editor t;
    ASSERT_EQ(t.p.error + t.e.error + t.error, "");
    std::string error;
    auto* items = t.make<CValueList>("ui:value-list-manual", "items", {}, false, error);
    ASSERT_NE(items, nullptr) << error;
    ASSERT_EQ(t.setValues(items, {"One", "Two", "Three"}), "");
    CView* opener = nullptr;
    CTextView* list = t.openPopupList(items, opener, error);
    ASSERT_EQ(error, "");
    ASSERT_NE(opener, nullptr);
    ASSERT_FALSE(opener->localPopupWindow.isEmpty());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->wrapper->paragraphCount(), 3);
    EXPECT_EQ(daxtest::str(list->wrapper->paragraphAt(2).text), "Three");
    // The picked item goes to the object named by the popup's "opener".
    CObject* target = list->findObject(list->getAttrString("result-target"));
    ASSERT_NE(target, nullptr);
    const CString& redirect = list->getAttrString("result-target-redirect-attr");
    EXPECT_EQ(daxtest::str(redirect), "opener");
    EXPECT_EQ(target->getAttrString(redirect.c_str()), opener->getFullName());
}

TEST(ProductReadOut, AMultiChangeItemShowsItsGroupAndValue)
{
    Editor t;
    ASSERT_EQ(t.p.error + t.e.error + t.error, "");
    std::string error;
    auto* item = t.make<CView>("ui:multichange-display-item", "item", {}, true, error);
    ASSERT_NE(item, nullptr) << error;
    ASSERT_EQ(daxtest::takeText(item->setAttributeVerbatim(CString("group-name"), CString("Main"), true)), "");
    ASSERT_EQ(daxtest::takeText(item->setAttributeVerbatim(CString("value"), CString("-3.0 dB"), true)), "");
    auto* group = dynamic_cast<CView*>(item->findObject(CString(".group")));
    auto* value = dynamic_cast<CView*>(item->findObject(CString(".value")));
    ASSERT_TRUE(group && value);
    EXPECT_EQ(daxtest::str(group->getAttrString("title")), "Main");
    EXPECT_EQ(daxtest::str(value->getAttrString("title")), "-3.0 dB");
}

// The preset name's edit box, typed into through the main window: text typed
// after an undo is one more step, the next undo goes back over it and a redo
// brings it back (never the text that undo had left).
TEST(ProductReadOut, TypingAfterAnUndoIsUndoneAndRedoneInTheEditBox)
{
    Product p;
    ASSERT_EQ(p.error, "");
    ProductEditor e(p.wrapper->rootObject, 1.0, true);
    ASSERT_EQ(e.error, "");
    CObject* settings = e.root->findObject("ui.global-settings");
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(daxtest::takeText(settings->setAttribute(CString("show-virtual-keyboard"), CString("false"), true)), "");
    e.clock.advance(1.0);
    for (int i = 0; i < 4; ++i) {
        e.pump(2);
        EXPECT_EQ(e.frame(), "");
    }
    const std::string path = "ui.main-window.preset-panel.instance-preset-selector.preset-name.readout";
    auto* name = producttest::findIn<CReadOut>(e, path);
    ASSERT_NE(name, nullptr);
    producttest::ViewPointer pointer {e, name};
    pointer.move(10, 6);
    pointer.press(10, 6);
    pointer.release(10, 6);
    e.pump(2);
    EXPECT_EQ(e.frame(), "");
    auto* box = producttest::findIn<CReadOut>(e, path + ".temp-editbox.readout");
    ASSERT_NE(box, nullptr) << "a click opens the edit box";
    ASSERT_TRUE(box->hasFocus);
    // Ctrl+Z and Ctrl+Shift+Z for undo and redo.
    constexpr int32_t kUndo = 1, kRedo = 2;
    auto shown = [&] { return daxtest::str(box->wrapper->paragraphAt(0).text); };
    // The whole name is selected: typing replaces it.
    pointer.type("hello world");
    EXPECT_EQ(shown(), "hello world");
    const struct {
        const char* typed; // or, when null, the key
        int32_t key;
        const char* text;
    } steps[] = {{nullptr, kUndo, "hello"}, {"abc", 0, "helloabc"}, {nullptr, kUndo, "hello"},
        {nullptr, kRedo, "helloabc"}, {nullptr, kRedo, "helloabc"}, {nullptr, kUndo, "hello"}, {"xy", 0, "helloxy"},
        {nullptr, kRedo, "helloxy"}};
    for (const auto& s : steps) {
        if (s.typed)
            pointer.type(s.typed);
        else
            EXPECT_TRUE(pointer.key('z', true, s.key == kRedo));
        EXPECT_EQ(shown(), s.text) << (s.typed ? s.typed : s.key == kUndo ? "undo" : "redo");
    }
    EXPECT_TRUE(pointer.key(platform::kKeyEscape));
    e.pump();
}

// A pop-up list over a value list whose items lose and gain the "[N/A]" mark
// while it is open: the item that lost it is available again (found under
// the pointer and selected as any other), the one that gained it is not, as
// in a list opened afresh over the new values.
TEST(ProductReadOut, APopupListItemThatLosesItsUnavailableMarkIsAvailableAgain)
{
    Editor t;
    ASSERT_EQ(t.p.error + t.e.error + t.error, "");
    std::string error;
    auto* items = t.make<CValueList>("ui:value-list-manual", "items", {}, false, error);
    ASSERT_NE(items, nullptr) << error;
    ASSERT_EQ(t.setValues(items, {"[N/A]first", "second"}), "");
    CView* opener = nullptr;
    CTextView* list = t.openPopupList(items, opener, error);
    ASSERT_EQ(error, "");
    ASSERT_NE(list, nullptr);
    auto state = [&] {
        std::string out;
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) {
            const CTextParagraph& para = list->wrapper->paragraphAt(i);
            out += daxtest::str(para.text) + (para.isUnavailable ? " n/a" : "") + ";";
        }
        return out;
    };
    EXPECT_EQ(state(), "first n/a;second;");
    ASSERT_EQ(t.setValues(items, {"first", "[N/A]second"}), "");
    t.e.pump();
    EXPECT_EQ(t.e.frame(), "");
    EXPECT_EQ(state(), "first;second n/a;");
    // The line of the first item is found and selected like any other.
    list->wrapper->updateLayout();
    const CTextLine* line = list->wrapper->paragraphAt(0).lines[0];
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(list->wrapper->setSelectedParagraph(0));
    EXPECT_EQ(list->wrapper->selectedParagraph, 0);
    EXPECT_FALSE(list->wrapper->isUnavailableAt(line->startY + line->height / 2));
}
