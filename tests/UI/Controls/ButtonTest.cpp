// The button: its active state and the activity parameter, the item-list
// and disabled states, shadows and picture alignment; then its input: the
// pushed look, right and middle clicks, the wheel and extra buttons
// stepping the item list, the pop-up list protocol and the shared
// attribute toggle.
#include "ControlsTestSupport.h"

#include "Core/App/AppData.h"
#include "Core/Objects/SharedAttribute.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Params/UIParam.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// Builds a small window of buttons from Buttons.xml and checks what a button does when its
// attributes, its parameter, its item list or the pointer change. Each test makes its own
// ButtonTree, uses a button from the XML or adds a "test:button" under the root, acts on it and
// then compares the button's fields with the text entries left in the input log. The log is what
// links the tests to events: ui.log records what it listens to and what view commands send it, and
// the logging buttons add their own entries. Added buttons that are then pressed or wheeled get a
// frame() first, and clear() marks the point from which entries count.
struct ButtonTree : ControlsTree {
    ButtonTree() : ControlsTree("Buttons.xml")
    {
        EXPECT_EQ(loadError, "");
        log = find("ui.log");
        // From here on a change of the switch's state leaves the entry "log state-changed", which
        // the tests count.
        log->listenObject(CString("ui.main.switch"), CString("state-changed"), CString("state-changed"));
        EXPECT_EQ(frame(), "");
        // Loading and the first frame may leave entries of their own; dropping them lets the tests
        // count from zero.
        clear();
    }
    CLoggingButton* button(const char* name) { return get<CLoggingButton>((std::string("ui.main.") + name).c_str()); }
    // The parameter is a child of the switch, and its name is what ties it to the button: a child
    // added as "ui-param-activity" in a later test is taken up as activityParam() too.
    CUIParam* activity() { return get<CUIParam>("ui.main.switch.ui-param-activity"); }
    // The switch's parameter takes a value from outside (as an update from
    // the audio side would come).
    void paramFromOutside(const char* text)
    {
        // The value is set on the parameter and not on the button, so the button can learn of it
        // only through the parameter.
        EXPECT_EQ(takeText(activity()->setAttribute(CString("shared-attribute-value"), CString(text), true)), "");
    }
    // Compares whole entries, so "switch pushed 1" and "switch pushed 0" are counted apart and a
    // longer entry with the same start does not count.
    int count(const std::string& what) const
    {
        int n = 0;
        for (const std::string& entry : all())
            n += entry == what;
        return n;
    }
    // Returns the error text, which is empty when the attribute was accepted; callers compare it
    // with "".
    std::string set(CObject* object, const char* name, const char* value)
    {
        return takeText(object->setAttribute(CString(name), CString(value), true));
    }
    CObject* log = nullptr;
};

// Reads the value as text and not as a number, because the spelling tells who wrote it: a value
// from outside keeps its form, such as "0.9", while the button writes "1.0000" or "0.0000".
std::string paramText(CUIParam* param)
{
    return str(param->getAttrString("shared-attribute-value"));
}

} // namespace

// ---------------------------------------------------------------- active state

TEST(Button, AParameterUpdateSetsTheStateWithoutWritingBack)
{
    ButtonTree t;
    CLoggingButton* b = t.button("switch");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->activityParam(), t.activity());
    struct Case {
        const char* value;
        bool active;
    };
    // Rounded half away from zero: anything that rounds to 0 is off.
    const Case cases[] = {
        {"0.4", false}, {"0.6", true}, {"0.49", false}, {"0.5", true}, {"0", false}, {"-0.5", true}, {"0.2", false}};
    // The same button goes through all rows, so the expected number of entries depends on the row
    // before. 0.4 leaves the initial off state alone and logs nothing; 0.6 turns it on and logs
    // one. -0.5 rounds to -1, which is not 0, and so counts as on.
    bool was = false;
    for (const Case& c : cases) {
        t.clear();
        t.paramFromOutside(c.value);
        EXPECT_EQ(b->active, c.active) << c.value;
        EXPECT_EQ(b->isStateActive(CString("active")), c.active) << c.value;
        EXPECT_EQ(t.count("log state-changed"), c.active != was ? 1 : 0) << c.value;
        // Never written back: the parameter keeps the text it was given.
        EXPECT_EQ(paramText(t.activity()), c.value);
        was = c.active;
    }
    // The queued "is-active" reaches its handler later and changes nothing.
    EXPECT_EQ(takeText(b->processPendingAttrChanges()), "");
    // "0.2" is the text of the last row. Had the late handler written the off state back, "0.0000"
    // would stand here.
    EXPECT_EQ(paramText(t.activity()), "0.2");
}

TEST(Button, TheSameActiveStateAgainDoesNothing)
{
    ButtonTree t;
    CLoggingButton* b = t.button("switch");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(t.set(b, "is-active", "1"), "");
    EXPECT_TRUE(b->active);
    // A state set on the button itself does go to the parameter, unlike one that came from it.
    EXPECT_EQ(paramText(t.activity()), "1.0000");
    EXPECT_EQ(t.count("log state-changed"), 1);
    // 0.9 rounds to 1, so the button stays on while the parameter's text now differs from the
    // "1.0000" a write would leave. Without this step a second write could not be seen.
    t.paramFromOutside("0.9"); // still on: no change, so a write would show
    t.clear();
    // "true" means the same as the "1" set before, so this is a repeat although the text differs.
    EXPECT_EQ(t.set(b, "is-active", "true"), "");
    EXPECT_EQ(paramText(t.activity()), "0.9");
    EXPECT_EQ(t.count("log state-changed"), 0);
}

TEST(Button, AClickTogglesAndWritesTheParameter)
{
    ButtonTree t;
    CLoggingButton* b = t.button("switch");
    ASSERT_NE(b, nullptr);
    t.press("ui.main.switch", 5, 5);
    t.release("ui.main.switch", 5, 5);
    EXPECT_TRUE(b->active);
    EXPECT_EQ(paramText(t.activity()), "1.0000");
    t.press("ui.main.switch", 5, 5);
    t.release("ui.main.switch", 5, 5);
    EXPECT_FALSE(b->active);
    EXPECT_EQ(paramText(t.activity()), "0.0000");
    // One entry for each of the two toggles; the parameter written by the button does not come
    // back as a further change.
    EXPECT_EQ(t.count("log state-changed"), 2);
    EXPECT_EQ(t.count("log record"), 2); // the press commands ran
}

TEST(Button, InverseShowsTheOtherState)
{
    ButtonTree t;
    CLoggingButton* b = nullptr;
    // No view-state declarations of its own: the state data comes with the
    // inverse flag.
    ASSERT_EQ(t.addView(t.root(), "test:button", "inverse", {{"is-inverse", "true"}}, &b), "");
    ASSERT_NE(b, nullptr);
    // Nothing has been set yet: the button is off, and the inverse flag alone makes it show as
    // active.
    EXPECT_TRUE(b->isStateActive(CString("active")));
    EXPECT_EQ(t.set(b, "is-active", "1"), "");
    EXPECT_FALSE(b->isStateActive(CString("active")));
    EXPECT_EQ(t.set(b, "is-active", "0"), "");
    EXPECT_TRUE(b->isStateActive(CString("active")));
}

// ---------------------------------------------------------------- item list and disabled state

TEST(Button, ItemListTitleAndDisabledStates)
{
    struct Case {
        const char* items; // null: no list
        const char* title;
        int empty, undefined;
        bool disabled;
    };
    // A list counts as empty when it has no items or only "---"; "---|A" has a real item and is
    // not empty. An empty list makes the value undefined whatever the title and disables the
    // button. The titles "?" and "---" also mean undefined, but they do not disable. Without a
    // list (null) only the title counts.
    const Case cases[] = {
        {"---", "A", 1, 1, true},
        {"", "A", 1, 1, true},
        {"---|A", "A", 0, 0, false},
        {"A|B", "?", 0, 1, false},
        {"A|B", "---", 0, 1, false},
        {"A|B", "A", 0, 0, false},
        {nullptr, "A", 0, 0, false},
        {nullptr, "?", 0, 1, false},
    };
    for (const Case& c : cases) {
        ButtonTree t;
        auto* list = t.get<CTestItemList>("ui.two");
        ASSERT_NE(list, nullptr);
        // Null and "" are different rows: null leaves the "item-list" attribute out altogether,
        // while "" gives the button a list without items. The list is filled before the button is
        // added, so the button has to find the state on its own at creation.
        if (c.items) {
            EXPECT_EQ(takeText(list->setItems(c.items)), "");
        }
        CLoggingButton* b = nullptr;
        ViewAttrs attrs = {{"title", c.title}};
        if (c.items)
            attrs.push_back({"item-list", "ui.two"});
        ASSERT_EQ(t.addView(t.root(), "test:button", "b", attrs, &b), "");
        ASSERT_NE(b, nullptr);
        const std::string what = std::string(c.items ? c.items : "(none)") + " / " + c.title;
        EXPECT_EQ(b->getAttrInt("is-item-list-empty"), c.empty) << what;
        EXPECT_EQ(b->getAttrInt("is-value-undefined"), c.undefined) << what;
        EXPECT_EQ(b->isDisabled, c.disabled) << what;
    }
}

TEST(Button, TheListFollowsItsUpdates)
{
    ButtonTree t;
    CLoggingButton* b = nullptr;
    ASSERT_EQ(t.addView(t.root(), "test:button", "b", {{"item-list", "ui.two"}}, &b), "");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->isDisabled);
    // Only the list is touched from here on; the button has to notice by itself that its items
    // went away and came back.
    EXPECT_EQ(takeText(t.get<CTestItemList>("ui.two")->setItems("---")), "");
    EXPECT_TRUE(b->isDisabled);
    EXPECT_EQ(takeText(t.get<CTestItemList>("ui.two")->setItems("X")), "");
    EXPECT_FALSE(b->isDisabled);
}

TEST(Button, AnInactiveActivityParameterDisables)
{
    ButtonTree t;
    CLoggingButton* b = nullptr;
    ASSERT_EQ(t.addView(t.root(), "test:button", "b", {}, &b), "");
    ASSERT_NE(b, nullptr);
    // A ui-param with nothing behind it is bound but never active.
    ASSERT_EQ(t.addView(b, "ui:ui-param", "ui-param-activity", {}), "");
    ASSERT_NE(b->activityParam(), nullptr);
    EXPECT_FALSE(b->isDisabled); // taken again only with "is-disabled" or the list state
    // Asks for enabled and gets disabled: the inactive parameter outweighs the attribute, and
    // setting the attribute is what makes the button look at the parameter again.
    EXPECT_EQ(t.set(b, "is-disabled", "false"), "");
    EXPECT_TRUE(b->isDisabled);
    // Without the parameter "is-disabled" alone decides.
    CLoggingButton* plain = nullptr;
    ASSERT_EQ(t.addView(t.root(), "test:button", "plain", {}, &plain), "");
    EXPECT_EQ(t.set(plain, "is-disabled", "true"), "");
    EXPECT_TRUE(plain->isDisabled);
    EXPECT_EQ(t.set(plain, "is-disabled", "false"), "");
    EXPECT_FALSE(plain->isDisabled);
}

TEST(Button, ShadowsHideWhenPushedOrActiveUnlessACheckBox)
{
    struct Case {
        bool checkbox, styleHidden, active, pressed;
        int hidden;
    };
    // The expected value follows one rule: hidden if the style says so, or if pressed, or if
    // active and not a check box. The fifth row shows that being pressed outweighs the check box
    // exception.
    const Case cases[] = {
        {false, false, false, false, 0},
        {false, false, false, true, 1}, // a pressed push button
        {false, false, true, false, 1}, // an active push button
        {true, false, true, false, 0}, // an active check box keeps its shadow
        {true, false, true, true, 1}, // not while pressed
        {true, true, false, false, 1}, // the style's switch hides every shadow
        {false, true, false, false, 1},
    };
    for (const Case& c : cases) {
        ButtonTree t;
        CLoggingButton* b = nullptr;
        // The fixed place and the size of 40 by 40 make sure that the press at 5, 5 lands on this
        // button once the frame below has laid it out.
        ASSERT_EQ(t.addView(t.root(), "test:button", "b",
                      {{"placement", "overlay"}, {"outer-border", "L200 T100"}, {"width", "40"}, {"height", "40"},
                          {"is-checkbox", c.checkbox ? "true" : "false"},
                          {"ui-style-shadow-hidden", c.styleHidden ? "true" : "false"}},
                      &b),
            "");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(t.frame(), "");
        // Active is set by attribute and not by a click, so that it can be combined freely with
        // the pressed column.
        if (c.active) {
            EXPECT_EQ(t.set(b, "is-active", "1"), "");
        }
        if (c.pressed)
            t.press("ui.main.b", 5, 5);
        // Read while the button is still held, as the press above is not followed by a release.
        EXPECT_EQ(b->getAttrInt("is-shadow-hidden"), c.hidden) << c.checkbox << c.styleHidden << c.active << c.pressed;
    }
}

TEST(Button, PictureAlignmentsAreExactTexts)
{
    struct Case {
        const char* text;
        int32_t h, v;
    };
    // One text goes to both attributes, so each row also tests a word on the wrong axis: "right"
    // gives 1 across but falls back to -1 down, and "bottom" the reverse. -1 is also the result
    // for the empty text and for "Right", since case matters.
    const Case cases[] = {
        {"left", -1, -1}, {"Right", -1, -1}, {"", -1, -1}, {"center", 0, 0}, {"right", 1, -1}, {"bottom", -1, 1}};
    ButtonTree t;
    int n = 0;
    for (const Case& c : cases) {
        CLoggingButton* b = nullptr;
        // The six buttons share one tree and need names of their own, p0 to p5.
        const std::string name = "p" + std::to_string(n++);
        ASSERT_EQ(t.addView(t.root(), "test:button", name.c_str(),
                      {{"is-picture", "true"}, {"pic-alignment-h", c.text}, {"pic-alignment-v", c.text}}, &b),
            "");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->pictureAlignH, c.h) << c.text;
        EXPECT_EQ(b->pictureAlignV, c.v) << c.text;
    }
}

// ---------------------------------------------------------------- input

TEST(ButtonInput, PressOutInReleaseSwitchesThePushedLook)
{
    ButtonTree t;
    CLoggingButton* b = t.button("switch");
    ASSERT_NE(b, nullptr);
    t.move("ui.main.switch", 5, 5);
    EXPECT_TRUE(b->isStateActive(CString("hover")));
    t.press("ui.main.switch", 5, 5);
    EXPECT_TRUE(b->pushed);
    EXPECT_TRUE(b->isStateActive(CString("pushed")));
    // Moving onto another button while holding separates two things: the field "pushed" stays true
    // as long as the mouse button is down, while the "pushed" look and the hidden shadow last only
    // while the pointer is over the button.
    t.move("ui.main.list", 5, 5);
    EXPECT_TRUE(b->pushed);
    EXPECT_FALSE(b->isStateActive(CString("pushed")));
    EXPECT_FALSE(b->isStateActive(CString("hover")));
    EXPECT_EQ(b->getAttrInt("is-shadow-hidden"), 0);
    // Coming back without a new press restores the look, because the button is still held.
    t.move("ui.main.switch", 5, 5);
    EXPECT_TRUE(b->isStateActive(CString("pushed")));
    EXPECT_TRUE(b->isStateActive(CString("hover")));
    EXPECT_EQ(b->getAttrInt("is-shadow-hidden"), 1);
    t.release("ui.main.switch", 5, 5);
    EXPECT_FALSE(b->pushed);
    EXPECT_FALSE(b->isStateActive(CString("pushed")));
    // Collects the changes of the look in order. The four entries stand for press, leaving, coming
    // back and release, whereas the field "pushed" changed only twice.
    std::vector<std::string> pushes;
    for (const std::string& entry : t.all())
        if (entry.rfind("switch pushed", 0) == 0)
            pushes.push_back(entry);
    EXPECT_EQ(pushes,
        (std::vector<std::string> {"switch pushed 1", "switch pushed 0", "switch pushed 1", "switch pushed 0"}));
    // The way out and back does not spoil the click: the switch ends up on.
    EXPECT_TRUE(b->active);
}

TEST(ButtonInput, ARightClickNeedsLeaveAndAMiddleClickDoesNothing)
{
    struct Case {
        int32_t button;
        bool allowed;
        int pushes; // onPushedChanged calls
    };
    // An allowed right click gives two changes, pushed and let go. The flag concerns the right
    // button alone: the middle one gives none even when it is set.
    const Case cases[] = {
        {platform::kButtonRight, false, 0},
        {platform::kButtonRight, true, 2},
        {platform::kButtonMiddle, false, 0},
        {platform::kButtonMiddle, true, 0},
    };
    for (const Case& c : cases) {
        ButtonTree t;
        CLoggingButton* b = nullptr;
        ASSERT_EQ(t.addView(t.root(), "test:button", "b",
                      {{"placement", "overlay"}, {"outer-border", "L200 T100"}, {"width", "40"}, {"height", "40"},
                          {"is-right-click-allowed", c.allowed ? "true" : "false"}},
                      &b),
            "");
        ASSERT_NE(b, nullptr);
        // Press and release each add one record, so the count of records equals the count of
        // pushes. The cancel command is there to give the test away: a cancel in an ordinary click
        // would make a third record.
        for (const char* event : {"mouse-press-r", "mouse-release-r", "mouse-cancel-r"})
            ASSERT_EQ(t.addView(b, "ui:view-command", event,
                          {{"on-event", event}, {"run-event", "record"}, {"run-event-target", "ui.log"}}),
                "");
        EXPECT_EQ(t.frame(), "");
        t.clear();
        t.press("ui.main.b", 5, 5, c.button);
        EXPECT_EQ(b->pushed, c.pushes > 0) << c.button << c.allowed;
        t.release("ui.main.b", 5, 5, c.button);
        EXPECT_FALSE(b->pushed);
        EXPECT_EQ(t.count("log record"), c.pushes) << c.button << c.allowed;
        EXPECT_EQ(t.count("b pushed 1") + t.count("b pushed 0"), c.pushes) << c.button << c.allowed;
    }
}

TEST(ButtonInput, TheWheelAndExtraButtonsStepThroughTheList)
{
    struct Case {
        const char* items;
        const char* notAvailable;
        int32_t selected;
        double delta;
        int32_t index; // -1: nothing raised
        const char* text;
    };
    // Row by row: from 2 a step forward passes the end and lands on 0. In "A|[N/A]B|C" the step
    // from 0 skips 1 and takes 2, and the "not-available" text "1" has the same effect on a plain
    // list. Where no other item can be taken, nothing is raised. With no valid selection, such as
    // -7, down takes the first item and up the last.
    const Case cases[] = {
        {"A|B|C", "", 2, -1.0, 0, "A"}, // down steps forward and wraps
        {"A|B|C", "", 0, 1.0, 2, "C"}, // up steps back and wraps
        {"A|[N/A]B|C", "", 0, -1.0, 2, "C"},
        {"A|B|C", "1", 0, -1.0, 2, "C"}, // flagged not available
        {"A|[N/A]B|[IMG=is.button#HR:Action]", "", 0, -1.0, -1, ""},
        {"A|B|C", "", -7, -1.0, 0, "A"}, // below -1 counts as none
        {"A|B|C", "", -7, 1.0, 2, "C"},
    };
    for (const Case& c : cases) {
        ButtonTree t;
        auto* list = t.get<CTestItemList>("ui.abc");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(t.set(list, "not-available", c.notAvailable), "");
        EXPECT_EQ(takeText(list->setItems(c.items)), "");
        CLoggingButton* b = t.button("list");
        EXPECT_EQ(t.set(b, "selected-item", std::to_string(c.selected).c_str()), "");
        // Setting up the list and the selection comes before this, so the entries read below stem
        // from the wheel alone.
        t.clear();
        t.wheel("ui.main.list", c.delta);
        const std::string what = std::string(c.items) + " @" + std::to_string(c.selected);
        // A wheel step also passes through the extra-button commands, so a record is expected even
        // in the row where no item can be taken.
        const InputEntry* xbutton = t.last("log record");
        ASSERT_NE(xbutton, nullptr) << what; // the extra-button commands ran
        // The extra-button commands and the result both arrive as "log record"; only the result
        // carries an "index", and that tells them apart.
        const InputEntry* result = nullptr;
        for (const InputEntry& e : inputLog())
            if (e.what == "log record" && e.numbers.count("index"))
                result = &e;
        if (c.index < 0) {
            EXPECT_EQ(result, nullptr) << what;
            continue;
        }
        ASSERT_NE(result, nullptr) << what;
        EXPECT_EQ(result->numbers.at("index"), c.index) << what;
        EXPECT_EQ(result->texts.at("text"), c.text) << what;
        EXPECT_EQ(result->numbers.at("combine-changes"), 1) << what;
    }
}

TEST(ButtonInput, WheelSettings)
{
    // Wheel disabled: neither wheel nor extra button runs anything.
    {
        // The button allows extra buttons and has a list, so "is-mouse-wheel-disabled" is the one
        // setting that holds both inputs back.
        ButtonTree t;
        CLoggingButton* b = nullptr;
        ASSERT_EQ(
            t.addView(t.root(), "test:button", "b",
                {{"placement", "overlay"}, {"outer-border", "L200 T100"}, {"width", "40"}, {"height", "40"},
                    {"item-list", "ui.abc"}, {"is-x-button-allowed", "true"}, {"is-mouse-wheel-disabled", "true"}},
                &b),
            "");
        // Both events that could follow, the extra button itself and a result, are wired to the
        // log, so a count of zero rules out either of them.
        ASSERT_EQ(t.addView(b, "ui:view-command", "x",
                      {{"on-event", "mouse-xbutton-release"}, {"run-event", "record"}, {"run-event-target", "ui.log"}}),
            "");
        ASSERT_EQ(t.addView(b, "ui:view-command", "r",
                      {{"on-event", "popup-result"}, {"run-event", "record"}, {"run-event-target", "ui.log"}}),
            "");
        EXPECT_EQ(t.frame(), "");
        t.clear();
        t.wheel("ui.main.b", -1);
        t.press("ui.main.b", 5, 5, platform::kButtonExtra2);
        t.release("ui.main.b", 5, 5, platform::kButtonExtra2);
        EXPECT_EQ(t.count("log record"), 0);
    }
    // Wheel on lists off: the wheel does nothing, an extra button still steps.
    {
        ButtonTree t;
        // This setting applies to the wheel on lists as a whole, while the attribute above
        // concerns one button and stops its extra buttons as well.
        t.get<CGlobalSettings>("ui.global-settings")->isMouseWheelOnLists = false;
        t.wheel("ui.main.list", -1);
        EXPECT_EQ(t.count("log record"), 0);
        t.press("ui.main.list", 5, 5, platform::kButtonExtra2);
        t.release("ui.main.list", 5, 5, platform::kButtonExtra2);
        const InputEntry* result = t.last("log record");
        ASSERT_NE(result, nullptr);
        // The last record has the index, so the result was raised after the extra button's own
        // record.
        EXPECT_EQ(result->numbers.count("index"), 1u);
        EXPECT_EQ(result->numbers.at("index"), 0); // "xbutton" 1 steps forward from 2
    }
}

TEST(ButtonInput, TwoItemsAreSteppedByTheClickThreeOpenTheList)
{
    struct Case {
        const char* items;
        int32_t selected;
        int toggles;
        int32_t index; // -1: no result
    };
    // With two items the click takes the other one: 0 gives 1, and 1 gives 0. If the other is not
    // available, neither a result nor a list follows. A lone item is raised again as 0, unlike the
    // wheel, which raises nothing when there is no other item to take. Three items open the list
    // and leave the choice to it.
    const Case cases[] = {
        {"X|Y", 0, 0, 1},
        {"X|Y", 1, 0, 0},
        {"X|Y", -5, 0, 0}, // below -1 counts as none: the first item
        {"X|[N/A]Y", 0, 0, -1},
        {"X", 0, 0, 0},
        {"X|Y|Z", 0, 1, -1},
    };
    for (const Case& c : cases) {
        ButtonTree t;
        EXPECT_EQ(takeText(t.get<CTestItemList>("ui.two")->setItems(c.items)), "");
        CLoggingButton* b = nullptr;
        ASSERT_EQ(t.addView(t.root(), "test:button", "b",
                      {{"placement", "overlay"}, {"outer-border", "L200 T100"}, {"width", "40"}, {"height", "40"},
                          {"item-list", "ui.two"}, {"selected-item", std::to_string(c.selected)}},
                      &b),
            "");
        ASSERT_NE(b, nullptr);
        // The press and the release each go to a check handler of the button itself, so stepping
        // or opening is decided there and not by the command.
        ASSERT_EQ(
            t.addView(b, "ui:view-command", "p",
                {{"on-event", "mouse-press"}, {"run-event", "popup-toggle-check-press"}, {"run-event-target", "."}}),
            "");
        ASSERT_EQ(t.addView(b, "ui:view-command", "q",
                      {{"on-event", "mouse-release"}, {"run-event", "popup-toggle-check-release"},
                          {"run-event-target", "."}}),
            "");
        // The result is the only event this button sends to the log, so any "log record" below is
        // a result. Its index is passed on by name for the comparison.
        ASSERT_EQ(t.addView(b, "ui:view-command", "r",
                      {{"on-event", "popup-result"}, {"run-event", "record"}, {"run-event-target", "ui.log"},
                          {"run-event-forward-params", "index"}}),
            "");
        EXPECT_EQ(t.frame(), "");
        t.clear();
        t.press("ui.main.b", 5, 5);
        t.release("ui.main.b", 5, 5);
        const std::string what = std::string(c.items) + " @" + std::to_string(c.selected);
        // One toggle for the whole click: the release that follows the press must not toggle the
        // list a second time.
        EXPECT_EQ(t.count("b popup-toggle"), c.toggles) << what;
        const InputEntry* result = t.last("log record");
        if (c.index < 0) {
            EXPECT_EQ(result, nullptr) << what;
        } else {
            ASSERT_NE(result, nullptr) << what;
            EXPECT_EQ(result->numbers.at("index"), c.index) << what;
        }
    }
}

TEST(ButtonInput, APressWhileTheListIsOpenDoesNothing)
{
    ButtonTree t;
    CLoggingButton* b = t.button("list");
    ASSERT_NE(b, nullptr);
    // The handler is called directly with no arguments, which leaves out the pointer and lets the
    // pop-up fields be set by hand between calls.
    CAttrMap args;
    EXPECT_EQ(takeText(b->onPopupToggleCheckPress(args)), "");
    EXPECT_EQ(t.count("list popup-toggle"), 1);
    // The pop-up it opened still exists.
    b->hasLocalPopup = true;
    // Any object that exists will do here; ui.log merely gives the name something to be found
    // under.
    b->localPopupWindow = CString("ui.log");
    EXPECT_EQ(takeText(b->onPopupToggleCheckPress(args)), "");
    EXPECT_EQ(t.count("list popup-toggle"), 1);
    // Gone: the next press toggles again.
    b->localPopupWindow = CString("ui.gone");
    EXPECT_EQ(takeText(b->onPopupToggleCheckPress(args)), "");
    EXPECT_EQ(t.count("list popup-toggle"), 2);
}

TEST(ButtonInput, TheSharedAttributeToggle)
{
    struct Case {
        const char* shared;
        const char* stored;
    };
    // The first attribute starts as on and turns to "false"; the blank one counts as off and turns
    // to "true".
    const Case cases[] = {{"ui.data.test-button-on", "false"}, {"ui.data.test-button-blank", "true"}};
    for (const Case& c : cases) {
        ButtonTree t;
        CLoggingButton* b = nullptr;
        ASSERT_EQ(t.addView(t.root(), "test:button", "b", {{"shared-attribute", c.shared}}, &b), "");
        ASSERT_NE(b, nullptr);
        auto* shared = t.get<CSharedAttribute>(c.shared);
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(takeText(b->runEvent(CString("shared-attr-toggle"))), "");
        CString stored;
        // Reads the stored data and not the attribute object, which proves that the toggle was
        // saved. The fallback "(none)" keeps a missing entry from passing as "false".
        loadAppDataString(stored, appDataLocal(), shared->dataName, CString("(none)"));
        EXPECT_EQ(str(stored), c.stored) << c.shared;
        // The saved value is kept outside the tree and would outlive it. Putting the default back
        // lets the next run toggle from the same start.
        saveAppDataString(appDataLocal(), shared->dataName, shared->defaultValue, nullptr);
    }
}
