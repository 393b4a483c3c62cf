// The text view's keys, mouse and wheel: Enter and Tab, the tab group, the
// remove glyph, double clicks, the selection result, the pop-up cancel
// click, the click-edit timer and the wheel, on the text views' fixture with
// a font of advance 10 and lines 13 pixels apart.
#include "TextTestSupport.h"

#include "Core/App/Clipboard.h"
#include "Core/ObjectTestSupport.h"
#include "Platform/WindowInput.h"
#include "UI/Text/TextView.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

using Names = std::vector<std::string>;
using Args = std::map<std::string, std::string>;
using Texts = std::vector<std::string>;

// The events go to a view as the window would send them, by name and with their arguments in a
// map, so the tests pass through the view's own handling and not straight to the wrapper.
struct InputTree : ViewTree {
    // A window ignores a focus-lost until its clock passes the hold-off.
    InputTree() { clock.advance(1.0); }
    // Runs a view event with the arguments given as texts.
    static std::string send(CObject* view, const char* event, const Args& args = {})
    {
        // The values are handed over as texts, which leaves it to the view to read them as numbers
        // or flags, as with "5" or "1".
        CAttrMap map;
        for (const auto& [key, value] : args)
            attrMapFindOrInsertCStr(map, key.c_str()).setFromText(CString(value.c_str()));
        return takeText(view->runEventWithArgs(CString(event), map));
    }
    static std::string key(CObject* view, int32_t code, bool ctrl = false, bool shift = false)
    {
        return send(view, "key-press",
            {{"keycode", std::to_string(code)}, {"is-ctrl", ctrl ? "1" : "0"}, {"is-shift", shift ? "1" : "0"}});
    }
    // A click at (x, y), a double one when asked.
    static std::string click(CObject* view, double x, double y, bool twice = false)
    {
        // Press and release share one point, so the click is never taken for a drag. Only the
        // press carries the double-click flag.
        const Args at = {{"x", std::to_string(x)}, {"y", std::to_string(y)}};
        Args press = at;
        press["is-double-click"] = twice ? "1" : "0";
        std::string error = send(view, "mouse-press", press);
        // Both error texts are joined, so an empty result means that neither half of the click
        // failed.
        return error + send(view, "mouse-release", at);
    }
    CTextView* focusedEditor(const char* name, const char* title, Attrs more = {})
    {
        CTextView* v = editor(name, title, more);
        // The editor may be null when its creation failed, so the focus is only given to a real
        // one. An error from the focus is added to the tree's error text, which the tests print.
        if (v)
            error += takeText(v->changeKeyFocus(v->getFullName(), false));
        return v;
    }
};

std::string firstText(CTextView* view)
{
    return utf8(view->wrapper->paragraphAt(0).text);
}

// The middle of paragraph i's line.
double lineY(int32_t i)
{
    // Lines are 13 pixels apart, so paragraph 0 gives 6 and paragraph 2 gives 32. This holds only
    // while each paragraph takes a single line.
    return 13.0 * i + 6.0;
}

} // namespace

TEST(TextViewInput, EnterLeavesOnlyWhereItIsAccepted)
{
    for (const bool accepts : {true, false}) {
        InputTree t;
        CTextView* v = t.focusedEditor("edit", "ab", {{"is-accept-enter", accepts ? "true" : "false"}});
        ASSERT_NE(v, nullptr) << t.error;
        ASSERT_TRUE(v->hasFocus);
        // Puts the caret between "a" and "b", so that an Enter which reaches the wrapper visibly
        // splits the text in two.
        v->wrapper->setPosition(0, 1, v->wrapper->caret, false, true, false);
        v->wrapper->collapseSelection(false);
        EXPECT_EQ(InputTree::key(v, platform::kKeyEnter), "");
        EXPECT_EQ(v->hasFocus, !accepts);
        // Without it the wrapper has the key: it splits the paragraph.
        EXPECT_EQ(v->wrapper->paragraphCount(), accepts ? 1 : 2);
    }
}

TEST(TextViewInput, EscapeEndsTheEditThroughTheWindow)
{
    InputTree t;
    CTextView* v = t.focusedEditor("edit", "ab");
    ASSERT_NE(v, nullptr) << t.error;
    EXPECT_EQ(InputTree::key(v, 'x'), "");
    // Here the key alone must end the focus: the view sees that the wrapper finished and gives the
    // focus up, and on that way the text before the edit returns.
    EXPECT_EQ(InputTree::key(v, platform::kKeyEscape), "");
    EXPECT_FALSE(v->hasFocus);
    EXPECT_EQ(firstText(v), "ab");
}

TEST(TextViewInput, CtrlTabGoesToTheWrapperPlainTabNever)
{
    InputTree t;
    CTextView* v = t.focusedEditor("edit", "");
    ASSERT_NE(v, nullptr) << t.error;
    // With Ctrl the key is passed on and the wrapper inserts four spaces. Plain Tab is kept by the
    // view for moving the focus, so the text must not grow again.
    EXPECT_EQ(InputTree::key(v, platform::kKeyTab, /*ctrl=*/true), "");
    EXPECT_EQ(firstText(v), "    ");
    EXPECT_EQ(InputTree::key(v, platform::kKeyTab), "");
    EXPECT_EQ(firstText(v), "    ");
}

TEST(TextViewInput, TabMovesAlongTheGroupSkippingHiddenAndDisabledViews)
{
    struct Case {
        const char* name;
        int32_t from;
        bool backwards;
        std::vector<const char*> hidden, disabled;
        const char* expected; // "" = the focus stays
    };
    // The search steps through the group of four and wraps at both ends, so going back from v0
    // gives v3. Hidden and disabled views are passed over: with v1 and v2 out, v0 goes on to v3.
    // With none left it comes round to where it started.
    const Case cases[] = {
        {"next", 0, false, {}, {}, "v1"},
        {"wraps backwards", 0, true, {}, {}, "v3"},
        {"wraps forwards", 3, false, {}, {}, "v0"},
        {"skips hidden and disabled", 0, false, {"v1"}, {"v2"}, "v3"},
        {"none left", 0, false, {"v1", "v3"}, {"v2"}, "v0"},
    };
    for (const Case& c : cases) {
        InputTree t;
        std::vector<CTextView*> views;
        for (int32_t i = 0; i < 4; ++i) {
            const std::string name = "v" + std::to_string(i);
            views.push_back(t.add(name.c_str(),
                {{"is-read-only", "false"}, {"is-focusable", "true"}, {"title", "x"}, {"tab-group", "g"},
                    {"height", "20"}}));
            ASSERT_NE(views.back(), nullptr) << t.error;
        }
        for (const char* name : c.hidden)
            EXPECT_EQ(takeText(t.find((std::string("ui.main.") + name).c_str())
                                   ->setAttribute(CString("is-hidden"), CString("true"), true)),
                "");
        for (const char* name : c.disabled)
            EXPECT_EQ(takeText(t.find((std::string("ui.main.") + name).c_str())
                                   ->setAttribute(CString("is-disabled"), CString("true"), true)),
                "");
        EXPECT_EQ(takeText(t.main->updateViewArea()), "");
        CTextView* from = views[c.from];
        EXPECT_EQ(takeText(from->changeKeyFocus(from->getFullName(), false)), "");
        // Shift with Tab turns the direction round.
        EXPECT_EQ(InputTree::key(from, platform::kKeyTab, false, c.backwards), "") << c.name;
        // Stays empty if no view has the focus, so the last case, which expects "v0", also proves
        // that the focus was not simply lost.
        std::string focused;
        for (CTextView* v : views)
            if (v->hasFocus)
                focused = utf8(v->getShortName());
        EXPECT_EQ(focused, c.expected) << c.name;
    }
}

TEST(TextViewInput, TabIntoADoubleClickEditorAsksForItsEditBoxAndAGroupOfOneStays)
{
    InputTree t;
    CTextView* a =
        t.add("a", {{"is-read-only", "false"}, {"is-focusable", "true"}, {"title", "x"}, {"tab-group", "g"}});
    CTextView* b = t.add("b", {{"title", "y"}, {"tab-group", "g"}, {"is-editbox-on-dblclick", "true"}});
    CTextView* alone =
        t.add("alone", {{"is-read-only", "false"}, {"is-focusable", "true"}, {"title", "z"}, {"tab-group", "h"}});
    ASSERT_TRUE(a && b && alone) << t.error;
    EXPECT_EQ(takeText(alone->changeKeyFocus(alone->getFullName(), false)), "");
    EXPECT_EQ(InputTree::key(alone, platform::kKeyTab), "");
    // A group with one member has nowhere to go, and the key must not take the focus away.
    EXPECT_TRUE(alone->hasFocus);
    // The next view after "a" in group "g" is "b", which is edited through a box and not in place.
    // Reaching it by Tab therefore asks for the box over paragraph 0 instead of moving a caret
    // into it.
    EXPECT_EQ(InputTree::key(a, platform::kKeyTab), "");
    EXPECT_TRUE(b->editBoxRequested);
    EXPECT_EQ(b->editRequestParagraph, 0);
}

TEST(TextViewInput, DoubleClicksCountSingleOnUnavailableItemsAndBelowTheText)
{
    struct Case {
        const char* name;
        double y;
        bool counted;
    };
    // The points are at y 19, 32 and 97. The second falls on an unavailable item and the third
    // under the last line, so neither has an item that could be edited, and the press is treated
    // as a single one.
    const Case cases[] = {{"item", lineY(1), true}, {"[N/A] item", lineY(2), false}, {"below", lineY(7), false}};
    for (const Case& c : cases) {
        InputTree t;
        CTextView* v = t.add("dyn", {{"text-source", "ui.dynlist"}, {"is-paragraph-selectable", "true"}});
        ASSERT_NE(v, nullptr) << t.error;
        t.listen(v, {"paragraph-dbl-clicked"});
        EXPECT_EQ(takeText(v->setAttribute(CString("selected-paragraph"), CString("1"), true)), "");
        v->wrapper->setSelectedParagraph(1);
        EXPECT_EQ(
            InputTree::send(v, "mouse-press", {{"x", "5"}, {"y", std::to_string(c.y)}, {"is-double-click", "1"}}), "");
        // A read-only view that does not edit on a double click skips the
        // next click edit instead.
        EXPECT_EQ(v->editResultReceived, c.counted) << c.name;
        // Whether or not the double click counts, the button is down and a release must still be
        // able to follow.
        EXPECT_TRUE(v->isMouseDown);
    }
}

TEST(TextViewInput, TheRemoveGlyphRemovesTheHoveredItemAndShiftsTheSelection)
{
    InputTree t;
    CTextView* v = t.add("list",
        {{"text-source", "ui.values"}, {"separator-char", ";"}, {"is-paragraph-removable", "true"},
            {"remove-paragraph-image-set", "shared::is.button"}, {"remove-paragraph-glyph", "GlyphClose"},
            {"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"}});
    ASSERT_NE(v, nullptr) << t.error;
    // The selection is put after the item to be removed, so that it has to move from 2 to 1 to
    // stay on "plain".
    v->wrapper->setSelectedParagraph(2);
    EXPECT_EQ(InputTree::send(v, "mouse-move", {{"x", "5"}, {"y", std::to_string(lineY(1))}}), "");
    EXPECT_EQ(v->wrapper->hoveredParagraph, 1);
    EXPECT_EQ(t.frame(), "");
    v->placeRemoveGlyph(false);
    // The glyph's rectangle is in window coordinates while mouse events are relative to the view,
    // so the area's origin is taken off. The extra 1 puts the point inside the edge.
    const double gx = v->removeGlyphRect[0] - v->area->areaRect.x + 1.0;
    const double gy = v->removeGlyphRect[1] - v->area->areaRect.y + 1.0;
    // A glyph without width was never placed, and the moves below would then prove nothing.
    ASSERT_GT(v->removeGlyphRect[2], 0);
    EXPECT_EQ(InputTree::send(v, "mouse-move", {{"x", std::to_string(gx)}, {"y", std::to_string(gy)}}), "");
    EXPECT_TRUE(v->removeGlyphHovered);
    EXPECT_EQ(InputTree::click(v, gx, gy, /*twice=*/true), "");
    auto* list = dynamic_cast<CValueList*>(t.find("ui.values"));
    // The item must be gone from the list object itself, not only from the shown text, or the next
    // update would bring it back.
    ASSERT_EQ(list->values.count(), 2);
    EXPECT_EQ(utf8(list->values[0]), "80%;0.8");
    EXPECT_EQ(utf8(list->values[1]), "plain");
    EXPECT_EQ(paragraphs(*v), (Texts {"80%", "plain"}));
    EXPECT_EQ(v->wrapper->selectedParagraph, 1);
    // A double click on the glyph was one click: nothing was edited.
    EXPECT_FALSE(v->editResultReceived);
    EXPECT_FALSE(v->removeGlyphPressed);
    // Another item now lies under the resting pointer, so the release point is kept for the hover
    // to be worked out again.
    EXPECT_NE(v->pendingHoverPoint[1], 0.0);
}

TEST(TextViewInput, TheRemoveGlyphRemovesOnlyAnItemOfTheList)
{
    struct Case {
        const char* source;
        int32_t hovered;
        Texts shown;
    };
    // The no-items title, and a hover left from before the list shrank.
    const Case cases[] = {{"ui.none", 0, {"<no items>"}}, {"ui.pair", 5, {"first", "second"}}};
    for (const Case& c : cases) {
        InputTree t;
        CTextView* v = t.add("list",
            {{"text-source", c.source}, {"no-items-title", "<no items>"}, {"is-paragraph-removable", "true"},
                {"remove-paragraph-image-set", "shared::is.button"}, {"remove-paragraph-glyph", "GlyphClose"},
                {"is-paragraph-hoverable", "true"}});
        ASSERT_NE(v, nullptr) << t.error;
        t.listen(v, {"text-changed"});
        // The hover and the pressed glyph are set directly, because no real press could produce
        // these states. The release alone then has to check the index before removing.
        v->wrapper->hoveredParagraph = c.hovered;
        v->removeGlyphPressed = true;
        EXPECT_EQ(InputTree::send(v, "mouse-release", {{"x", "5"}, {"y", std::to_string(lineY(0))}}), "");
        EXPECT_EQ(paragraphs(*v), c.shown) << c.source;
        EXPECT_FALSE(v->removeGlyphPressed);
        // Nothing was removed, so the hover is not moved to the release.
        EXPECT_EQ(v->pendingHoverPoint[1], 0.0) << c.source;
    }
}

TEST(TextViewInput, TheSelectionResultGoesToTheRedirectedReceiver)
{
    for (const bool sameAgain : {false, true}) {
        InputTree t;
        CObject* made = nullptr;
        CAttrMap targetAttrs;
        // The target's "opener" attribute names the object that shall really receive the result.
        // The view follows it because result-target-redirect-attr is set to that attribute.
        attrMapFindOrInsertCStr(targetAttrs, "opener").setText(CString("ui.events"));
        ASSERT_EQ(takeText(t.main->createChild(
                      made, CString("core:object"), CString("target"), false, nullptr, &targetAttrs)),
            "");
        CTextView* v = t.add("list",
            {{"text-source", "ui.values"}, {"separator-char", ";"}, {"is-paragraph-selectable", "true"},
                {"result-target", "ui.main.target"}, {"result-target-index-attr", "chosen"},
                {"result-target-redirect-attr", "opener"}, {"do-send-same-result", sameAgain ? "true" : "false"}});
        ASSERT_NE(v, nullptr) << t.error;
        t.listen(v, {"selected-paragraph-changed"});
        EXPECT_EQ(InputTree::click(v, 5.0, lineY(1)), "");
        // The text is the whole list entry "a;b;c", with the part that the separator hides on
        // screen.
        const Args expected = {{"list-id", "-1"}, {"index", "1"}, {"text", "a;b;c"}, {"source-popup", "ui.main"}};
        ASSERT_EQ(t.log()->events.size(), 2u);
        EXPECT_EQ(t.log()->events[1], (HeardEvent {"popup-result", expected}));
        // The index is written to the target itself, while the event goes on to the object it
        // redirects to.
        EXPECT_EQ(made->getAttrInt("chosen"), 1);
        t.log()->take();
        // The same item again sends again only with do-send-same-result.
        EXPECT_EQ(InputTree::click(v, 5.0, lineY(1)), "");
        EXPECT_EQ(t.log()->take(), (sameAgain ? Names {"selected-paragraph-changed", "popup-result"} : Names {}));
    }
}

TEST(TextViewInput, ASelectedClickClosesThePopupUnlessItOpensASubList)
{
    struct Case {
        int32_t item;
        bool closes;
    };
    // Item 0 has no sub-list, so clicking it again closes the pop-up. Item 1 has one, and closing
    // the parent would take away the list it opens from.
    for (const Case& c : {Case {0, true}, Case {1, false}}) {
        InputTree t;
        auto* v = dynamic_cast<CPopupLogTextView*>(t.add("dyn",
            {{"text-source", "ui.dynlist"}, {"is-paragraph-selectable", "true"},
                {"is-selected-paragraph-click-cancels", "true"}, {"is-paragraph-hoverable", "true"}},
            "test:textview"));
        ASSERT_NE(v, nullptr) << t.error;
        // Selected beforehand, since the cancel applies to a click on an item that is already
        // selected.
        v->wrapper->setSelectedParagraph(c.item);
        // The press hovers the item as the pointer does.
        v->wrapper->trackPointer(false, 5.0, lineY(c.item));
        EXPECT_EQ(InputTree::click(v, 5.0, lineY(c.item)), "");
        EXPECT_EQ(v->closeRequests, c.closes ? 1 : 0) << c.item;
    }
}

TEST(TextViewInput, AClickOnTheSelectedItemStartsTheEditTimerButNotAfterADoubleClick)
{
    InputTree t;
    CTextView* v = t.add("list",
        {{"text-source", "ui.values"}, {"separator-char", ";"}, {"is-paragraph-selectable", "true"},
            {"is-paragraph-hoverable", "true"}, {"is-editbox-on-click", "true"},
            {"interval-timer-tag", "ui:interval-timer"}, {"paragraph-click-edit-delay", "0.5"}});
    ASSERT_NE(v, nullptr) << t.error;
    v->wrapper->trackPointer(false, 5.0, lineY(1));
    // The first click only selects item 1, so no timer may be running yet. It takes a second click
    // on the selected item to start one.
    EXPECT_EQ(InputTree::click(v, 5.0, lineY(1)), "");
    EXPECT_TRUE(v->editDelayTimer.isEmpty());
    EXPECT_EQ(InputTree::click(v, 5.0, lineY(1)), "");
    ASSERT_FALSE(v->editDelayTimer.isEmpty());
    // The timer is an object of its own, and the view keeps just its name. An empty name means
    // that none is waiting.
    CObject* timer = t.find(utf8(v->editDelayTimer).c_str());
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->getAttrDouble("interval"), 0.5);
    // Its tick asks for the edit box over the selected paragraph.
    EXPECT_EQ(takeText(timer->notifyListeners(CString("tick"), false)), "");
    EXPECT_TRUE(v->editBoxRequested);
    // The value -1 names no paragraph but leaves the choice to the selection.
    EXPECT_EQ(v->editRequestParagraph, -1);
    EXPECT_TRUE(v->editDelayTimer.isEmpty());
    // A double click in between: its release starts no timer.
    v->editBoxRequested = false;
    // The double-click press notes an edit result, and that makes the release skip its click edit.
    // Otherwise one double click would also start the delayed edit.
    EXPECT_EQ(InputTree::click(v, 5.0, lineY(1), /*twice=*/true), "");
    EXPECT_TRUE(v->editDelayTimer.isEmpty());
}

TEST(TextViewInput, TheWheelEndsAnEditWhereNothingScrolls)
{
    InputTree t;
    CTextView* v = t.focusedEditor("edit", "ab");
    ASSERT_NE(v, nullptr) << t.error;
    ASSERT_TRUE(v->hasFocus);
    // With nothing to scroll the wheel still counts as leaving the text, so the focus goes and the
    // edit ends with it.
    EXPECT_EQ(InputTree::send(v, "mouse-wheel", {{"delta", "1"}}), "");
    EXPECT_FALSE(v->hasFocus);
}

TEST(TextViewInput, PasteReplacesTheWholeText)
{
    InputTree t;
    CTextView* v = t.add("edit", {{"is-read-only", "false"}, {"title", "old text"}});
    ASSERT_NE(v, nullptr) << t.error;
    t.listen(v, {"text-changed"});
    setClipboardText(CString("new"));
    // The view has neither focus nor selection here, so the event itself has to replace "old text"
    // as a whole.
    EXPECT_EQ(takeText(v->runEvent(CString("paste"))), "");
    EXPECT_EQ(firstText(v), "new");
    // Removing the old text and inserting the new one must be heard as a single change.
    EXPECT_EQ(t.log()->take(), (Names {"text-changed"}));
}
