// The edit box over a list's paragraph and the on-screen keyboard: the
// box's arguments, the hand-off of its result, Escape, no box without a
// paragraph, the keyboard's keys and one keyboard per window, on the text
// views' fixture and its edit-box template "test:editbox".
#include "TextTestSupport.h"

#include "Core/ObjectTestSupport.h"
#include "Platform/WindowInput.h"
#include "UI/Text/TextView.h"
#include "UI/Window/WindowRenderer.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

using Names = std::vector<std::string>;
using Texts = std::vector<std::string>;

// Fixture for the edit-box tests: it adds a list under "ui.main", finds the readout inside the box
// opened over it, and sends key presses straight to a given view. The tests ask for a box with
// setEditedParagraph(), then run updateViewArea() before they look for it.
struct EditBoxTree : ViewTree {
    // A window ignores a focus-lost until its clock passes the hold-off.
    EditBoxTree() { clock.advance(1.0); }
    // A list of ui.values that edits its paragraphs in "test:editbox".
    CTextView* list(Attrs more = {})
    {
        Attrs attrs = {{"text-source", "ui.values"}, {"separator-char", ";"}, {"is-paragraph-selectable", "true"},
            {"editbox-popup-tag", "test:editbox"}, {"editbox-placement", "match"},
            {"editbox-readout-placement", "match"}, {"editbox-text-alignment", "inherit"},
            {"editbox-text-alignment-v", "top"}, {"is-editbox-full", "true"}, {"z-index", "5"}};
        // The extra attributes go after the defaults, and a name may then occur twice. The
        // compact-box test relies on the later entry winning: its "is-editbox-full" of "false" has
        // to override the "true" above.
        attrs.insert(attrs.end(), more.begin(), more.end());
        return add("list", attrs);
    }
    // Looked up by path on each call, so the result is null while no box exists. A pointer kept
    // from it must not be used once the box has been removed.
    CTextView* readout() { return dynamic_cast<CTextView*>(find("ui.main.list.temp-editbox.readout")); }
    std::string key(CObject* view, int32_t code)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "keycode").setInt(code);
        return takeText(view->runEventWithArgs(CString("key-press"), args));
    }
};

std::string attr(CObject* object, const char* name)
{
    return utf8(object->getAttrString(name));
}

} // namespace

TEST(TextViewEditBox, OpensOverTheSelectedParagraphWithItsArguments)
{
    EditBoxTree t;
    CTextView* v = t.list();
    ASSERT_NE(v, nullptr) << t.error;
    t.listen(v, {"editbox-shown"});
    // The -1 passed to setEditedParagraph() below names no paragraph, so the selected one is
    // edited; that is why the selection is set first and editedParagraph is expected to be 1.
    v->wrapper->setSelectedParagraph(1);
    EXPECT_EQ(takeText(v->setEditedParagraph(-1, false)), "");
    EXPECT_EQ(takeText(t.main->updateViewArea()), "");
    EXPECT_FALSE(v->editBoxRequested);
    CObject* box = t.find("ui.main.list.temp-editbox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(utf8(v->editBoxName), "ui.main.list.temp-editbox");
    EXPECT_EQ(v->editedParagraph, 1);
    // Values the box gets from its list. The title is the paragraph's whole text, although "a;b"
    // contains the list's separator character. The z-index is the list's 5 plus 10000, which puts
    // the box above it. "inherit" arrives already resolved to "left". A full box takes 100% in
    // both directions and has an empty outer border.
    const std::vector<std::pair<const char*, const char*>> expected = {{"title", "a;b"}, {"paragraph-index", "1"},
        {"z-index", "10005"}, {"text-alignment", "left"}, {"text-alignment-v", "top"},
        {"temp-editbox-owner", "ui.main.list"}, {"placement-match", "ui.main.list"},
        {"readout-placement-match", "ui.main.list"}, {"virtual-keyboard-tag", "ui:virtual-keyboard"}, {"width", "100%"},
        {"height", "100%"}, {"outer-border", ""}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(attr(box, name), value) << name;
    // The readout has the focus as if by Tab: its text is selected whole.
    ASSERT_NE(t.readout(), nullptr);
    EXPECT_TRUE(t.readout()->hasFocus);
    EXPECT_EQ(utf8(t.readout()->wrapper->paragraphAt(0).text), "a;b");
    EXPECT_FALSE(t.readout()->wrapper->isSelectionEmpty());
    EXPECT_EQ(t.log()->take(), (Names {"editbox-shown"}));
}

TEST(TextViewEditBox, ACompactBoxIsPlacedAtTheParagraphInUnits)
{
    for (const double scale : {1.0, 2.0}) {
        EditBoxTree t;
        CTextView* v = t.list({{"is-editbox-full", "false"}, {"inner-border", "L4"}, {"paragraph-spacing", "10.5"}});
        ASSERT_NE(v, nullptr) << t.error;
        // The expected offset is read before the box opens, so the layout has to be brought up to
        // date here for startY to be current.
        v->wrapper->updateLayout();
        // startY is in window pixels while the box's border is in units, hence the division: at
        // scale 2 a paragraph starting at pixel 50 would give "T25.0000". Running both scales
        // catches a conversion that is left out, which scale 1 alone would hide.
        const double top = v->wrapper->paragraphAt(2).startY / v->windowScale();
        v->wrapper->setSelectedParagraph(2);
        EXPECT_EQ(takeText(v->setEditedParagraph(-1, false)), "");
        EXPECT_EQ(takeText(t.main->updateViewArea()), "");
        CObject* box = t.find("ui.main.list.temp-editbox");
        ASSERT_NE(box, nullptr);
        char expected[64];
        std::snprintf(expected, sizeof expected, "L4.0000 T%.4f", top);
        EXPECT_EQ(attr(box, "outer-border"), expected) << scale;
        EXPECT_EQ(attr(box, "width"), "compact");
    }
}

TEST(TextViewEditBox, EnterCommitsEscapeCancelsAndBothCloseTheBox)
{
    struct Case {
        int32_t endKey;
        Texts texts;
        Names events;
    };
    // Opening selects the whole text, so typing x replaces "a;b" and y is added after it, giving
    // "xy". Enter stores that in paragraph 1, and the hidden event comes before the text change.
    // Escape leaves the paragraph as it was and reports only the hiding.
    const Case cases[] = {
        {platform::kKeyEnter, {"80%", "xy", "plain"}, {"editbox-hidden", "paragraph-text-changed"}},
        {platform::kKeyEscape, {"80%", "a;b", "plain"}, {"editbox-hidden"}},
    };
    for (const Case& c : cases) {
        EditBoxTree t;
        CTextView* v = t.list();
        ASSERT_NE(v, nullptr) << t.error;
        t.listen(v, {"editbox-hidden", "paragraph-text-changed"});
        v->wrapper->setSelectedParagraph(1);
        EXPECT_EQ(takeText(v->setEditedParagraph(-1, false)), "");
        EXPECT_EQ(takeText(t.main->updateViewArea()), "");
        CTextView* readout = t.readout();
        ASSERT_NE(readout, nullptr);
        // Opening closes a box left open first, which is heard too.
        EXPECT_EQ(t.log()->take(), (Names {"editbox-hidden"}));
        EXPECT_EQ(t.key(readout, 'x'), "");
        EXPECT_EQ(t.key(readout, 'y'), "");
        EXPECT_EQ(t.key(readout, c.endKey), "");
        // The readout can still be read here: ending the edit takes its focus away and clears the
        // list's editBoxName at once, but the box object stays in the tree until the step below.
        EXPECT_FALSE(readout->hasFocus);
        std::vector<std::string> texts;
        for (int32_t i = 0; i < v->wrapper->paragraphCount(); ++i)
            texts.push_back(utf8(v->wrapper->paragraphAt(i).text));
        EXPECT_EQ(texts, c.texts) << c.endKey;
        EXPECT_EQ(t.log()->take(), c.events) << c.endKey;
        EXPECT_TRUE(v->editBoxName.isEmpty());
        // The box goes on the bridge's next turn.
        t.step(0.0);
        EXPECT_EQ(t.find("ui.main.list.temp-editbox"), nullptr);
    }
}

TEST(TextViewEditBox, NoBoxOpensWithoutAParagraph)
{
    EditBoxTree t;
    CTextView* v = t.list();
    ASSERT_NE(v, nullptr) << t.error;
    t.listen(v, {"editbox-shown"});
    // With nothing selected, -1 has no paragraph to fall back on, and 7 lies beyond the list's
    // three paragraphs. Both are quietly ignored: no error text, no box, no event, and
    // editedParagraph stays -1.
    for (const int32_t asked : {-1, 7}) {
        EXPECT_EQ(takeText(v->setEditedParagraph(asked, false)), "");
        EXPECT_EQ(takeText(t.main->updateViewArea()), "");
        EXPECT_EQ(t.find("ui.main.list.temp-editbox"), nullptr) << asked;
        EXPECT_EQ(v->editedParagraph, -1);
        EXPECT_TRUE(t.log()->events.empty());
    }
}

TEST(TextViewEditBox, KeyboardKeysBecomeKeyPresses)
{
    EditBoxTree t;
    auto* v = dynamic_cast<CPopupLogTextView*>(
        t.add("edit", {{"is-read-only", "false"}, {"is-focusable", "true"}, {"title", ""}}, "test:textview"));
    ASSERT_NE(v, nullptr) << t.error;
    CObject* caps = nullptr;
    // A plain object stands in for the caps key. The view is given its full name in "caps-button"
    // with each press and reads and changes its "is-active", which starts on here.
    CAttrMap capsAttrs;
    attrMapFindOrInsertCStr(capsAttrs, "is-active").setInt(1);
    ASSERT_EQ(
        takeText(t.main->createChild(caps, CString("core:object"), CString("caps"), false, nullptr, &capsAttrs)), "");
    auto press = [&](const char* key) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "key").setText(CString(key));
        attrMapFindOrInsertCStr(args, "caps-button").setText(caps->getFullName());
        return takeText(v->runEventWithArgs(CString("virtual-keyboard-press"), args));
    };
    for (const char* key : {"Q", "CAPS", "Q", "OK", "Cancel", "Bkspace", "Tab", "7", ""})
        EXPECT_EQ(press(key), "") << key;
    // Nine presses give seven codes. The first Q is upper case (0x51) because caps is on; CAPS
    // sends no key but turns it off, so the second Q is lower case (0x71). OK, Cancel, Bkspace and
    // Tab follow in that order, then the digit as its character code 0x37. The empty key sends
    // nothing.
    EXPECT_EQ(v->keys, (std::vector<int32_t> {0x51, 0x71, 0xE006, 0xE001, 0xE004, 0xE005, 0x37}));
    EXPECT_FALSE(caps->getAttrBool("is-active"));
}

TEST(TextViewEditBox, ASecondViewClosesTheFirstKeyboard)
{
    EditBoxTree t;
    EXPECT_EQ(
        takeText(t.find("ui.global-settings")->setAttribute(CString("show-virtual-keyboard"), CString("true"), true)),
        "");
    const Attrs editor = {{"is-read-only", "false"}, {"is-focusable", "true"}, {"title", "x"},
        {"is-virtual-keyboard-allowed", "true"}, {"virtual-keyboard-tag", "test:keyboard"}, {"height", "20"}};
    auto* first = dynamic_cast<CPopupLogTextView*>(t.add("first", editor, "test:textview"));
    auto* second = dynamic_cast<CPopupLogTextView*>(t.add("second", editor, "test:textview"));
    // Stands for the first view's keyboard window.
    auto* keyboard = dynamic_cast<CPopupLogTextView*>(t.add("keyboard", {{"title", "k"}}, "test:textview"));
    // The casts give null if a view was not made or has another class, so this has to stop the
    // test before the pointers are used.
    ASSERT_TRUE(first && second && keyboard) << t.error;
    EXPECT_EQ(takeText(first->changeKeyFocus(first->getFullName(), false)), "");
    EXPECT_EQ(takeText(t.main->updateViewArea()), "");
    // The request for a keyboard is checked after the update that follows the focus change, not
    // straight after the change itself.
    ASSERT_EQ(first->toggles.size(), 1u);
    EXPECT_EQ(first->toggles[0],
        (std::map<std::string, std::string> {{"popup-tag", "test:keyboard"}, {"is-popup-toggle-always-create", "1"},
            {"window-alignment", "bottom-local-center"}}));
    // The window lists its keyboard by full name. It is set after the first view's request and
    // before the focus moves, so that the second view finds a listed keyboard to close.
    EXPECT_EQ(takeText(t.renderer->setAttribute(CString("last-virtual-keyboard"), keyboard->getFullName(), true)), "");
    // The focus moving on closes the first keyboard (its blur) and opens
    // the second, which closes whatever keyboard the window still lists.
    EXPECT_EQ(takeText(second->changeKeyFocus(second->getFullName(), false)), "");
    EXPECT_EQ(takeText(t.main->updateViewArea()), "");
    // The first view has one toggle from opening and one from its blur, the second only its
    // opening. The listed keyboard is asked to close exactly once.
    EXPECT_EQ(first->toggles.size(), 2u);
    EXPECT_EQ(second->toggles.size(), 1u);
    EXPECT_EQ(keyboard->closeRequests, 1);
}
