// The text view's key focus and the edit-box hand-off: focus by Tab and by
// click, Escape restoring the text, the opener applying a result, the
// rename check, "copy", keeping the selection in range and auto-click
// sub-lists, on the text views' fixture.
#include "TextTestSupport.h"

#include "Core/App/Clipboard.h"
#include "Core/ObjectTestSupport.h"
#include "Platform/WindowInput.h"
#include "UI/Text/TextView.h"
#include "UI/Window/WindowRenderer.h"
#include "UI/Window/WindowSharedData.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

using Names = std::vector<std::string>;
using Args = std::map<std::string, std::string>;

using FocusTree = ViewTree;

// The view hears an event of that sender.
bool listensTo(CTextView* view, const CString& sender)
{
    // The view keeps its subscriptions keyed by the sender's full name, so a missing key means
    // that nothing from that sender reaches it.
    return view->listened.find(sender) != nullptr;
}

std::string firstText(CTextView* view)
{
    return utf8(view->wrapper->paragraphAt(0).text);
}

} // namespace

TEST(TextViewFocus, TabSelectsAllAClickOnlyWithSelectAllOnFocus)
{
    struct Case {
        bool byTab;
        const char* selectAllOnFocus;
        bool selected;
    };
    // Tab selects the whole text whatever the attribute says. A click does so only when
    // is-select-all-on-focus is true, so the pair with false and the click is the one that stays
    // unselected.
    const Case cases[] = {{true, "false", true}, {false, "false", false}, {false, "true", true}, {true, "true", true}};
    for (const Case& c : cases) {
        FocusTree t;
        CTextView* v = t.editor("edit", "Hello", {{"is-select-all-on-focus", c.selectAllOnFocus}});
        ASSERT_NE(v, nullptr) << t.error;
        // The name passed is that of the view getting the focus: its own name means gained,
        // another or an empty one means lost. An empty text from takeText means that the call
        // reported no error.
        EXPECT_EQ(takeText(v->changeKeyFocus(v->getFullName(), c.byTab)), "");
        EXPECT_TRUE(v->hasFocus);
        // The text is remembered when the focus arrives, so that a cancelled edit has something to
        // go back to.
        EXPECT_EQ(utf8(v->textBeforeEdit), "Hello");
        EXPECT_EQ(!v->wrapper->isSelectionEmpty(), c.selected) << c.byTab << " " << c.selectAllOnFocus;
        EXPECT_TRUE(v->wrapper->caretVisible);
        // Losing the focus hides the caret, drops the selection and stops
        // the blink.
        EXPECT_EQ(takeText(v->changeKeyFocus(CString(), false)), "");
        EXPECT_FALSE(v->hasFocus);
        EXPECT_FALSE(v->wrapper->caretVisible);
        EXPECT_TRUE(v->wrapper->isSelectionEmpty());
        // The subscription to the shared timer lasts only as long as the focus. If it were kept,
        // ticks would go on reaching a view that has no caret to show.
        EXPECT_FALSE(listensTo(v, t.find("ui.main.window-renderer.cursor-timer")->getFullName()));
    }
}

TEST(TextViewFocus, TheCursorTimerBlinksOnlyWhileFocused)
{
    FocusTree t;
    CTextView* v = t.editor("edit", "Hello");
    ASSERT_NE(v, nullptr) << t.error;
    CObject* timer = t.find("ui.main.window-renderer.cursor-timer");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(takeText(v->changeKeyFocus(v->getFullName(), false)), "");
    // The state is read after the focus is gained, because the two ticks below are judged against
    // it: the first must leave it alone, the second must flip it.
    const bool shown = v->wrapper->caretVisible;
    // The first tick after the focus keeps the caret up; the next blinks.
    EXPECT_EQ(takeText(timer->notifyListeners(CString("tick"), false)), "");
    EXPECT_EQ(v->wrapper->caretVisible, shown);
    EXPECT_EQ(takeText(timer->notifyListeners(CString("tick"), false)), "");
    EXPECT_NE(v->wrapper->caretVisible, shown);
    EXPECT_EQ(takeText(v->changeKeyFocus(CString(), false)), "");
    // The timer still ticks after the focus is lost, but the view no longer listens, so the hidden
    // caret must not come back.
    EXPECT_EQ(takeText(timer->notifyListeners(CString("tick"), false)), "");
    EXPECT_FALSE(v->wrapper->caretVisible);
}

TEST(TextViewFocus, EscapeRestoresTheTitleAndReportsACancel)
{
    FocusTree t;
    CTextView* v = t.editor("edit", "Hello", {{"paragraph-index", "3"}});
    ASSERT_NE(v, nullptr) << t.error;
    t.listen(v, {"text-changed", "editbox-text-changed"});
    // Focus by Tab selects "Hello", so the "X" typed next replaces the whole text instead of being
    // added to it.
    EXPECT_EQ(takeText(v->changeKeyFocus(v->getFullName(), true)), "");
    bool finished = false;
    v->wrapper->handleKey('X', false, false, finished);
    EXPECT_EQ(firstText(v), "X");
    v->wrapper->handleKey(platform::kKeyEscape, false, false, finished);
    EXPECT_TRUE(finished);
    // Escape in the wrapper only ends the edit and marks it cancelled. The old text is put back
    // when the focus leaves, so this call has to come before the text is checked.
    EXPECT_EQ(takeText(v->changeKeyFocus(CString(), false)), "");
    EXPECT_EQ(firstText(v), "Hello");
    // Only the edit-box event is heard. The text ends as it began, so no text-changed is raised,
    // and is-cancelled tells the listener to discard the result.
    ASSERT_EQ(t.log()->events.size(), 1u);
    EXPECT_EQ(t.log()->events[0],
        (HeardEvent {
            "editbox-text-changed", Args {{"text", "Hello"}, {"paragraph-index", "3"}, {"is-cancelled", "1"}}}));
}

TEST(TextViewFocus, LeavingWithoutEscapeReportsTheEditedText)
{
    FocusTree t;
    CTextView* v = t.editor("edit", "Hello");
    ASSERT_NE(v, nullptr) << t.error;
    t.listen(v, {"text-changed", "editbox-text-changed"});
    EXPECT_EQ(takeText(v->changeKeyFocus(v->getFullName(), true)), "");
    bool finished = false;
    v->wrapper->handleKey('X', false, false, finished);
    EXPECT_EQ(takeText(v->changeKeyFocus(CString(), false)), "");
    // The order matters to listeners: the view's own change is announced first, then the edit's
    // result.
    EXPECT_EQ(t.log()->take(), (Names {"text-changed", "editbox-text-changed"}));
    EXPECT_EQ(firstText(v), "X");
}

TEST(TextViewFocus, TheOpenerAppliesAResult)
{
    struct Case {
        const char* name;
        Attrs attrs;
        Args result;
        std::vector<std::string> texts;
        Names events;
        // Stays empty for the cases that only close the box, since no paragraph-text-changed is
        // raised there to check.
        const char* changedIndex = "";
    };
    const Names applied = {"editbox-hidden", "text-changed", "paragraph-text-changed"};
    const Names closedOnly = {"editbox-hidden"};
    // The paragraph to change comes from the result's paragraph-index, except that a view editing
    // on a double click takes paragraph 0 whatever the index says. A cancelled result, an equal
    // text and an index outside the list change nothing, but the box still counts as hidden. An
    // empty text is replaced by editbox-empty-value.
    const Case cases[] = {
        {"applied", {}, {{"text", "new"}, {"paragraph-index", "1"}}, {"80%", "new", "plain"}, applied, "1"},
        {"cancelled", {}, {{"text", "new"}, {"paragraph-index", "1"}, {"is-cancelled", "1"}}, {"80%", "a;b", "plain"},
            closedOnly},
        {"empty", {{"editbox-empty-value", "(none)"}}, {{"text", ""}, {"paragraph-index", "2"}},
            {"80%", "a;b", "(none)"}, applied, "2"},
        {"equal", {}, {{"text", "plain"}, {"paragraph-index", "2"}}, {"80%", "a;b", "plain"}, closedOnly},
        {"double-click views edit paragraph 0", {{"is-editbox-on-dblclick", "true"}},
            {{"text", "new"}, {"paragraph-index", "2"}}, {"new", "a;b", "plain"}, applied, "0"},
        // The list lost that paragraph while the box was open.
        {"vanished", {}, {{"text", "new"}, {"paragraph-index", "3"}}, {"80%", "a;b", "plain"}, closedOnly},
        {"negative", {}, {{"text", "new"}, {"paragraph-index", "-1"}}, {"80%", "a;b", "plain"}, closedOnly},
    };
    for (const Case& c : cases) {
        FocusTree t;
        // With ";" as separator the part after the last one is not shown: the list's "a;b;c"
        // appears as "a;b" and "80%;0.8" as "80%".
        Attrs attrs = {{"text-source", "ui.values"}, {"separator-char", ";"}};
        attrs.insert(attrs.end(), c.attrs.begin(), c.attrs.end());
        CTextView* v = t.add("list", attrs);
        ASSERT_NE(v, nullptr) << t.error;
        t.listen(v, {"text-changed", "editbox-hidden", "paragraph-text-changed"});
        CAttrMap args;
        for (const auto& [key, value] : c.result)
            attrMapFindOrInsertCStr(args, key.c_str()).setFromText(CString(value.c_str()));
        // Set to 1 in all cases, although some results name paragraph 2, 3 or -1. This shows that
        // the index in the result decides, not the one remembered here.
        v->editedParagraph = 1;
        EXPECT_EQ(takeText(v->runEventWithArgs(CString("editbox-text-changed"), args)), "") << c.name;
        Names heard;
        for (const HeardEvent& e : t.log()->events)
            heard.push_back(e.name);
        EXPECT_EQ(heard, c.events) << c.name;
        if (heard == applied) {
            // Index 2 is paragraph-text-changed, the last of the three applied events. Its
            // argument must name the paragraph really changed, which is 0 for the double-click
            // view though the result said 2.
            EXPECT_EQ(t.log()->events[2].args, (Args {{"paragraph-index", c.changedIndex}})) << c.name;
        }
        std::vector<std::string> texts;
        for (int32_t i = 0; i < v->wrapper->paragraphCount(); ++i)
            texts.push_back(utf8(v->wrapper->paragraphAt(i).text));
        EXPECT_EQ(texts, c.texts) << c.name;
        // Whatever the outcome, the view must forget the edited paragraph and note that a result
        // came, or it would go on acting as if the box were open.
        EXPECT_EQ(v->editedParagraph, -1) << c.name;
        EXPECT_TRUE(v->editResultReceived) << c.name;
    }
}

TEST(TextViewFocus, TheRenameCheckLeavesTheBoxToItsTarget)
{
    FocusTree t;
    CTextView* checked = t.add("checked",
        {{"title", "x"}, {"editbox-can-rename-event", "can-rename"}, {"editbox-can-rename-target", "ui.events"}});
    CTextView* nowhere = t.add("nowhere",
        {{"title", "x"}, {"editbox-can-rename-event", "can-rename"}, {"editbox-can-rename-target", "ui.missing"}});
    ASSERT_TRUE(checked && nowhere) << t.error;
    // The second argument asks for the rename check. The view then raises can-rename at its target
    // and leaves the request unset, so no box opens until the target answers.
    EXPECT_EQ(takeText(checked->setEditedParagraph(2, true)), "");
    EXPECT_FALSE(checked->editBoxRequested);
    EXPECT_EQ(t.log()->take(), (Names {"can-rename"}));
    // A check whose target does not exist is not an error, but it does not let the box open
    // either.
    EXPECT_EQ(takeText(nowhere->setEditedParagraph(2, true)), "");
    EXPECT_FALSE(nowhere->editBoxRequested);
    // The target's answer asks again without the check.
    EXPECT_EQ(takeText(checked->setEditedParagraph(2, false)), "");
    EXPECT_TRUE(checked->editBoxRequested);
    EXPECT_EQ(checked->editRequestParagraph, 2);
    EXPECT_TRUE(t.log()->events.empty());
}

TEST(TextViewFocus, CopyTakesTheWholeTextAndLeavesNoSelection)
{
    FocusTree t;
    CTextView* v = t.editor("edit", "Hello world");
    ASSERT_NE(v, nullptr) << t.error;
    // A known text goes in first, so that one left by an earlier test cannot make the check below
    // pass.
    setClipboardText(CString("before"));
    EXPECT_EQ(takeText(v->runEvent(CString("copy"))), "");
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(utf8(copied), "Hello world");
    // The copy needs the text selected for a moment. The view had no selection before, and must
    // have none after.
    EXPECT_TRUE(v->wrapper->isSelectionEmpty());
}

TEST(TextViewFocus, ClampSelectedParagraphKeepsTheSelectionOnAParagraph)
{
    struct Case {
        int32_t count;
        int32_t selected;
        int32_t expected;
        bool raises;
    };
    // An index past the end falls to the last paragraph, so 7 of 5 gives 4, and -1 rises to 0. An
    // empty list has no valid index and gives -1. The event is raised only when the value really
    // changes: 2 of 5, and -1 in an empty list, stay silent.
    const Case cases[] = {{0, 3, -1, true}, {5, -1, 0, true}, {5, 7, 4, true}, {5, 2, 2, false}, {0, -1, -1, false}};
    for (const Case& c : cases) {
        FocusTree t;
        CTextView* v =
            t.add("list", {{"title", "x"}, {"is-paragraph-selectable", "true"}, {"allow-no-paragraphs", "true"}});
        ASSERT_NE(v, nullptr) << t.error;
        t.listen(v, {"selected-paragraph-changed"});
        // Removes the paragraph made from the title, so that the count is exactly the case's.
        v->wrapper->clear();
        for (int32_t i = 0; i < c.count; ++i)
            v->wrapper->addParagraph(CString("p"));
        // The field is written directly, so the bad index stands and no event is raised until the
        // clamp runs.
        v->wrapper->selectedParagraph = c.selected;
        EXPECT_EQ(takeText(v->clampSelectedParagraph(true)), "");
        EXPECT_EQ(v->wrapper->selectedParagraph, c.expected) << c.count << " " << c.selected;
        EXPECT_EQ(t.log()->take(), c.raises ? Names {"selected-paragraph-changed"} : Names {})
            << c.count << " " << c.selected;
        // Without the event asked for, nothing is heard.
        v->wrapper->selectedParagraph = c.selected;
        // The same correction must be made without the event, for callers that only need a valid
        // index. The log was emptied by take() above, so whatever it holds now came from this
        // call.
        EXPECT_EQ(takeText(v->clampSelectedParagraph(false)), "");
        EXPECT_EQ(v->wrapper->selectedParagraph, c.expected);
        EXPECT_TRUE(t.log()->events.empty());
    }
}

TEST(TextViewFocus, ClampMovesOffAnUnavailableParagraphAndARefusalKeepsTheSelection)
{
    FocusTree t;
    CTextView* v = t.add("dyn", {{"text-source", "ui.dynlist"}, {"is-paragraph-selectable", "true"}});
    ASSERT_NE(v, nullptr) << t.error;
    t.listen(v, {"selected-paragraph-changed"});
    v->wrapper->selectedParagraph = 2; // "[N/A]three"
    EXPECT_EQ(takeText(v->clampSelectedParagraph(true)), "");
    EXPECT_NE(v->wrapper->selectedParagraph, 2);
    EXPECT_EQ(t.log()->take(), (Names {"selected-paragraph-changed"}));
    // Makes the listener answer its next event with an error. The clamp must hand that error on
    // and leave the index at 9, although it is out of range.
    EXPECT_EQ(takeText(t.log()->setAttribute(CString("fail"), CString("true"), true)), "");
    v->wrapper->selectedParagraph = 9;
    EXPECT_NE(takeText(v->clampSelectedParagraph(true)), "");
    EXPECT_EQ(v->wrapper->selectedParagraph, 9);
}

TEST(TextViewFocus, AutoClickOpensTheSubListOfANewlySelectedItem)
{
    FocusTree t;
    // This view records each request to toggle a pop-up as its map of arguments, where an empty
    // map asks to close the open one.
    auto* v = dynamic_cast<CPopupLogTextView*>(
        t.add("dyn", {{"text-source", "ui.dynlist"}, {"is-paragraph-selectable", "true"}}, "test:textview"));
    ASSERT_NE(v, nullptr) << t.error;
    v->wrapper->updateLayout();
    auto click = [&](int32_t item) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "x").setDouble(5.0);
        // Aims 2 pixels below the top of the item's band, so the point is inside the item wherever
        // the layout put it.
        attrMapFindOrInsertCStr(args, "y").setDouble(v->wrapper->paragraphBand(item).y + 2.0);
        return takeText(v->runEventWithArgs(CString("auto-click"), args));
    };
    EXPECT_EQ(click(1), "");
    EXPECT_EQ(v->wrapper->selectedParagraph, 1);
    // Selecting an item with a sub-list makes two requests: first one to close what was open, then
    // one to open the new list.
    ASSERT_EQ(v->toggles.size(), 2u);
    EXPECT_TRUE(v->toggles[0].empty());
    // The parent id and item tell the new pop-up which entry it belongs to. The shift-y of 13 is
    // the top of item 1, one line of 13 pixels down, so the sub-list opens level with it.
    const Args expected = {{"popup-tag", "ui:window-app-popup-list"}, {"is-local-popup", "1"}, {"is-popup-window", "1"},
        {"is-same-width", "0"}, {"original-opener", "{original-opener}"}, {"popup-dynamic-list-parent-id", "0"},
        {"popup-dynamic-list-parent-item", "1"}, {"popup-inner-border", "LR6"},
        {"popup-result-target-redirect-attr", "original-opener"}, {"popup-text-alignment", "left"}, {"shift-x", "-5"},
        {"shift-y", "13.0000"}, {"window-alignment", "right"}};
    EXPECT_EQ(v->toggles[1], expected);
    // The same item again reopens nothing; an unavailable one is not
    // selected; another without a sub-list only closes the open one.
    EXPECT_EQ(click(1), "");
    EXPECT_EQ(click(2), "");
    EXPECT_EQ(v->toggles.size(), 2u);
    EXPECT_EQ(click(3), "");
    EXPECT_EQ(v->wrapper->selectedParagraph, 3);
    ASSERT_EQ(v->toggles.size(), 3u);
    EXPECT_TRUE(v->toggles[2].empty());
}

TEST(TextViewFocus, CloseEditBoxReleasesTheBoxAndItsSubscription)
{
    FocusTree t;
    CTextView* opener = t.add("list", {{"text-source", "ui.values"}});
    CTextView* box = t.add("box", {{"title", "x"}});
    ASSERT_TRUE(opener && box) << t.error;
    t.listen(opener, {"editbox-hidden"});
    // These three steps set up by hand what an open box leaves in its opener: the box's name, the
    // edited paragraph and a subscription to the box's readout. Closing has to undo all three.
    opener->editBoxName = box->getFullName();
    opener->editedParagraph = 1;
    opener->listenObject(
        box->getFullName() + ".readout", CString("editbox-text-changed"), CString("editbox-text-changed"));
    opener->closeEditBox();
    EXPECT_TRUE(opener->editBoxName.isEmpty());
    EXPECT_EQ(opener->editedParagraph, -1);
    EXPECT_FALSE(listensTo(opener, box->getFullName() + ".readout"));
    EXPECT_EQ(t.log()->take(), (Names {"editbox-hidden"}));
    // Without a box, closing still tells the listeners.
    opener->closeEditBox();
    EXPECT_EQ(t.log()->take(), (Names {"editbox-hidden"}));
}

TEST(TextViewFocus, TheVirtualKeyboardIsAskedForAndClosedWithTheFocus)
{
    for (const char* shown : {"true", "false"}) {
        FocusTree t;
        // The setting is changed before the view is made and focused, because it is the focus that
        // asks for the keyboard.
        EXPECT_EQ(
            takeText(
                t.find("ui.global-settings")->setAttribute(CString("show-virtual-keyboard"), CString(shown), true)),
            "");
        auto* v = dynamic_cast<CPopupLogTextView*>(t.add("edit",
            {{"is-read-only", "false"}, {"is-focusable", "true"}, {"title", "x"},
                {"is-virtual-keyboard-allowed", "true"}},
            "test:textview"));
        ASSERT_NE(v, nullptr) << t.error;
        const bool on = std::string(shown) == "true";
        EXPECT_EQ(takeText(v->changeKeyFocus(v->getFullName(), false)), "");
        EXPECT_EQ(v->virtualKeyboardRequested, on);
        // A focus-lost within 0.2 s is the keyboard's window taking the focus.
        ASSERT_NE(v->windowSharedData, nullptr);
        // The hold-off is an absolute time on the window's shared clock, not a duration. Without
        // the keyboard it stays 0, so a real loss of focus is not held back.
        EXPECT_DOUBLE_EQ(t.renderer->focusLostGuard, on ? v->windowSharedData->sharedClock + 0.2 : 0.0);
        EXPECT_EQ(takeText(v->changeKeyFocus(CString(), false)), "");
        // The one request is the closing of the keyboard when the focus goes. With the setting off
        // nothing was opened, so nothing may be closed.
        EXPECT_EQ(v->toggles.size(), on ? 1u : 0u);
    }
}
