// The readout over an instance: the element's value text (the default text
// for an empty one, the fallback parameter's text after it), the commit of
// an ended edit as one undo entry (nothing for an equal or malformed text),
// a negative element, drag and wheel through its controller (the wheel
// alone when dragging is off), a plain editable readout without binding,
// and children that leave the tree.
#include "ControlsTestSupport.h"
#include "TextTestSupport.h"

#include "UI/Controls/Values/ReadOut.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/UIParam.h"
#include "UI/Params/GlobalSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace dax;
using namespace daxtest;

namespace {

struct ReadOutTree : ValueControlsTree {
    ReadOutTree()
    {
        color("Text", 230, 230, 210);
        // The on-screen keyboard stays off: the fixture has no template of it.
        if (auto* settings = get<CGlobalSettings>("ui.global-settings"))
            settings->showVirtualKeyboard = false;
        // gtest's ASSERT macros cannot be used in a constructor, so a failed load is reported here
        // and the test goes on.
        EXPECT_EQ(error, "");
    }
    // A readout under the main view with the attribute values the
    // definitions give every readout, then the test's.
    CReadOut* add(const char* name, ViewAttrs more)
    {
        ViewAttrs attrs = {{"font-name", "shared::font.base"}, {"is-read-only", "false"}, {"is-focusable", "true"},
            {"title", ""}, {"selected-paragraph", "-1"}, {"text-source-single-value", "-1"},
            {"dynamic-list-parent-id", "-1"}, {"paragraph-spacing", "0"}, {"text-alignment", "left"},
            {"text-alignment-v", "top"}, {"value-list-manual-tag", "ui:value-list-manual"}, {"text-color", "Text"},
            {"placement", "overlay"}, {"outer-border", "L20 T200"}, {"width", "80"}, {"height", "20"},
            {"element", "0"}, {"bridge", ""}, {"group-selector", "ui.groupsel"}, {"shared-attribute", ""},
            {"shared-attribute-name", ""}, {"bridge-def", ""}, {"ui-param-tag", "ui:ui-param"},
            {"needs-ui-param-controller", "false"}, {"ui-param-controller-tag", "ui:ui-param-controller"},
            {"is-vertical-controller", "true"}, {"update-fps", "0"}, {"is-ui-param-controller-drag-disabled", "false"},
            {"default-value", ""}};
        // Replaces a default in place when the test names it, so no default is listed twice: an
        // element of 2 takes over the 0 above, while is-disabled has no default and is appended.
        for (const auto& entry : more) {
            // Named apart: clang 14 cannot capture a structured binding.
            const auto& key = entry.first;
            const auto& value = entry.second;
            auto found = std::find_if(attrs.begin(), attrs.end(), [&](const auto& a) { return !strcmp(a.first, key); });
            if (found != attrs.end())
                found->second = value;
            else
                attrs.emplace_back(key, value);
        }
        CReadOut* r = nullptr;
        EXPECT_EQ(addView(root(), "ui:readout", name, attrs, &r), "") << name;
        pump();
        return r;
    }
    // Ends an edit that left text in the readout.
    std::string commit(CReadOut* r, const char* text)
    {
        // Puts the text in place and raises the event by hand, without focus or keys, so a test
        // covers the commit alone. The error is kept over the pump, which lets the parameter's
        // change come back to the readout.
        r->wrapper->setParagraphText(0, CString(text));
        std::string e = takeText(r->raiseTextChanged());
        pump();
        return e;
    }
    size_t entries() const { return base && base->history ? size_t(base->history->position) : 0; }
    // Reads the title attribute, while shown below reads the text of the paragraph, so a test can
    // tell when the two part.
    std::string title(CReadOut* r) { return str(r->getAttrString("title")); }
    std::string shown(CReadOut* r) { return str(r->wrapper->paragraphAt(0).text); }
    // The parameter's own text, without the default or fallback text a readout puts in place of an
    // empty one.
    std::string names() { return str(bridge("names")->formatValue(0, 0, 0, 0)); }
};

} // namespace

TEST(ReadOut, ShowsItsElementAndCommitsAnEditAsOneEntry)
{
    ReadOutTree t;
    CReadOut* r = t.add("points", {{"bridge", "ui.points-bridge"}, {"element", "2"}});
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->uiParam, nullptr);
    // Without a bridge-def and with needs-ui-param-controller false, neither the fallback
    // parameter nor the controller is made.
    EXPECT_EQ(r->uiParamDef, nullptr);
    EXPECT_EQ(r->controller, nullptr);
    EXPECT_EQ(r->element, 2);
    EXPECT_FALSE(r->isDisabled);
    EXPECT_EQ(t.title(r), "0.90");
    EXPECT_EQ(t.shown(r), "0.90");
    // The audio side's change shows.
    t.setNorm("points", 0, 2, 0.5);
    EXPECT_EQ(t.title(r), "0.50");

    struct Case {
        const char* typed;
        size_t newEntries;
        double value;
        const char* shown;
    };
    // The cases run in order on one parameter. The second 0.25 adds no entry only because the
    // first has set that value, and the rejected texts are followed by 0.25, the value they leave
    // in force.
    const Case cases[] = {
        {"0.25", 1, 0.25, "0.25"},
        {"0.25", 0, 0.25, "0.25"}, // equal to the parameter's text
        {"abc", 0, 0.25, "0.25"},  // not a number
        {"", 0, 0.25, "0.25"},     // empty, no default text: not a number either
        {"0,3", 1, 0.3, "0.30"}, // a comma for the point
        {"0.7", 1, 0.7, "0.70"},
    };
    for (const Case& c : cases) {
        const size_t before = t.entries();
        EXPECT_EQ(t.commit(r, c.typed), "") << c.typed;
        EXPECT_EQ(t.entries() - before, c.newEntries) << c.typed;
        EXPECT_NEAR(t.values("points")[2], c.value, 1e-9) << c.typed;
        EXPECT_EQ(t.title(r), c.shown) << c.typed;
        // A rejected text is also taken off the display: after abc the readout shows 0.25 again.
        EXPECT_EQ(t.shown(r), c.shown) << c.typed;
    }
    EXPECT_NEAR(t.values("points")[1], 0.6, 1e-9) << "other elements stay";
    // The element follows its attribute.
    ASSERT_EQ(takeText(r->setAttribute(CString("element"), CString("1"), true)), "");
    EXPECT_EQ(t.title(r), "0.60");
    // One undo takes back the last entry, 0.7, and returns to 0.3. It acts on element 2 although
    // the readout now shows element 1.
    t.undo();
    t.pump();
    EXPECT_NEAR(t.values("points")[2], 0.3, 1e-9);
}

TEST(ReadOut, AnEmptyTextShowsAndWritesTheDefaultText)
{
    ReadOutTree t;
    CReadOut* r = t.add("names", {{"bridge", "ui.names-bridge"}, {"default-value", "IN"}});
    ASSERT_NE(r, nullptr);
    // The default text is only shown; the parameter itself stays empty until an edit ends.
    EXPECT_EQ(t.title(r), "IN");
    EXPECT_EQ(t.names(), "");
    // Unchanged "IN" differs from the parameter's own empty text: written.
    size_t before = t.entries();
    EXPECT_EQ(t.commit(r, "IN"), "");
    EXPECT_EQ(t.names(), "IN");
    EXPECT_EQ(t.entries() - before, 1u);
    // An empty edit writes the default text too.
    EXPECT_EQ(t.commit(r, "Bass"), "");
    EXPECT_EQ(t.names(), "Bass");
    before = t.entries();
    EXPECT_EQ(t.commit(r, ""), "");
    EXPECT_EQ(t.names(), "IN");
    EXPECT_EQ(t.entries() - before, 1u);
    // Braces someone typed are text, not references.
    EXPECT_EQ(t.commit(r, "{x}"), "");
    EXPECT_EQ(t.names(), "{x}");
    EXPECT_EQ(t.title(r), "{x}");
    EXPECT_EQ(t.shown(r), "{x}");
}

TEST(ReadOut, EveryEndedEditRaisesTextChanged)
{
    ReadOutTree t;
    CReadOut* r = t.add("level", {{"bridge", "ui.level-bridge"}});
    ASSERT_NE(r, nullptr);
    CTextEventLog* log = nullptr;
    ASSERT_EQ(t.addView(t.root(), "test:text-events", "events", {}, &log), "");
    ASSERT_NE(log, nullptr);
    // The listener is given the readout's full name, so the readout has to be in the tree first.
    log->listenObject(r->getFullName(), CString("text-changed"), CString("text-changed"));
    // The three texts stand for an unchanged value, a new one and one that is not a number; the
    // event comes once for each of them, whether or not anything is written.
    for (const char* typed : {"0.50", "0.60", "oops"}) {
        EXPECT_EQ(t.commit(r, typed), "") << typed;
        // take also empties the log, or the second pass would find two events.
        EXPECT_EQ(log->take(), std::vector<std::string>({"text-changed"})) << typed;
    }
}

TEST(ReadOut, TheFallbackParameterFillsAnEmptyText)
{
    ReadOutTree t;
    CReadOut* r = t.add("names", {{"bridge", "ui.names-bridge"}, {"bridge-def", "ui.track-bridge"}});
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->uiParamDef, nullptr);
    // The name is empty and there is no default text, so the fallback parameter's text is shown.
    EXPECT_EQ(t.title(r), "Track");
    // Ending an edit with the fallback's text unchanged writes it as the
    // name; the readout shows it again either way.
    EXPECT_EQ(t.commit(r, "Drums"), "");
    EXPECT_EQ(t.names(), "Drums");
    EXPECT_EQ(t.title(r), "Drums");
}

TEST(ReadOut, ANegativeElementIsDisabledShowsTheDefaultAndWritesNothing)
{
    ReadOutTree t;
    CReadOut* r =
        t.add("names", {{"bridge", "ui.names-bridge"}, {"bridge-def", "ui.track-bridge"}, {"element", "-1"},
                           {"default-value", "IN"}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->element, -1);
    EXPECT_TRUE(r->isDisabled);
    EXPECT_EQ(t.title(r), "IN");
    const size_t before = t.entries();
    // Nothing is written for element -1: no entry is added, the name stays empty, and the typed
    // Bass is gone from the title afterwards.
    EXPECT_EQ(t.commit(r, "Bass"), "");
    EXPECT_EQ(t.entries(), before);
    EXPECT_EQ(t.names(), "");
    EXPECT_EQ(t.title(r), "") << "the fallback's text is not used for a negative element";
    // Without a default text nothing is shown.
    CReadOut* bare = t.add("bare", {{"bridge", "ui.names-bridge"}, {"bridge-def", "ui.track-bridge"}, {"element", "-1"}});
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(t.title(bare), "");
    // Back to element 0: enabled and showing the fallback.
    ASSERT_EQ(takeText(r->setElement(0)), "");
    EXPECT_FALSE(r->isDisabled);
    // The fallback parameter would give Track, but the default text goes before it, so IN is
    // shown.
    EXPECT_EQ(t.title(r), "IN");
}

TEST(ReadOut, TheControllerDragsAndTurnsTheWheel)
{
    // Runs the same gestures with dragging allowed and switched off. The wheel must work in both
    // cases, which is why its checks stand outside the branch.
    for (const bool dragDisabled : {false, true}) {
        ReadOutTree t;
        CReadOut* r = t.add("level", {{"bridge", "ui.level-bridge"}, {"needs-ui-param-controller", "true"},
                                         {"is-ui-param-controller-drag-disabled", dragDisabled ? "true" : "false"},
                                         {"is-read-only", "true"}, {"is-focusable", "false"}, {"height", "40"}});
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->controller, nullptr);
        // Makes the controller look up its parameter now, so the comparison below does not depend
        // on an earlier update having done it.
        r->controller->resolveReferences();
        EXPECT_EQ(r->controller->uiParam, r->uiParam);
        EXPECT_EQ(t.frame(), "");
        size_t before = t.entries();
        // Up by 20 points, within the view.
        t.press("ui.main.level", 10, 30);
        // Two moves make one drag and must end as one undo entry, not one for each move.
        t.move("ui.main.level", 10, 20);
        t.move("ui.main.level", 10, 10);
        t.release("ui.main.level", 10, 10);
        t.pump();
        if (dragDisabled) {
            EXPECT_EQ(t.entries(), before);
            EXPECT_NEAR(t.values("level")[0], 0.5, 1e-9);
        } else {
            EXPECT_EQ(t.entries() - before, 1u);
            // The vertical controller raises the value when the pointer goes up, here from y 30 to
            // y 10.
            EXPECT_GT(t.values("level")[0], 0.5);
        }
        const double dragged = t.values("level")[0];
        // The wheel is measured from the value and the entry count the drag left, which differ
        // between the two runs.
        before = t.entries();
        t.wheel("ui.main.level", -1.0, 10, 10);
        t.pump();
        EXPECT_EQ(t.entries() - before, 1u) << dragDisabled;
        EXPECT_LT(t.values("level")[0], dragged) << dragDisabled;
        EXPECT_EQ(t.title(r), str(r->uiParam->formatValue(0, 0, -1, -1)));
    }
}

TEST(ReadOut, WithoutBindingItIsAPlainEditorOfItsTitle)
{
    ReadOutTree t;
    // The empty bridge from add's defaults leaves the readout unbound, so the controller is not
    // made even though it is asked for.
    CReadOut* r = t.add("plain", {{"needs-ui-param-controller", "true"}, {"title", "Old"}, {"is-disabled", "true"}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->uiParam, nullptr);
    EXPECT_EQ(r->controller, nullptr);
    EXPECT_EQ(r->findObject(CString(".ui-param")), nullptr);
    EXPECT_EQ(r->findObject(CString(".ui-param-controller")), nullptr);
    EXPECT_TRUE(r->isDisabled) << "left as the view's own attributes set it";
    // With no parameter behind it, the commit goes to the title attribute.
    EXPECT_EQ(t.commit(r, "New"), "");
    EXPECT_EQ(t.title(r), "New");
    // Without a parameter the element is never taken.
    ASSERT_EQ(takeText(r->setElement(3)), "");
    EXPECT_EQ(r->element, -1) << "no parameter: the element stays";
}

TEST(ReadOut, AMissingTemplateFailsInitAndAForeignControllerIsIgnored)
{
    ReadOutTree t;
    CReadOut* r = nullptr;
    ViewAttrs attrs = {{"font-name", "shared::font.base"}, {"bridge", "ui.level-bridge"},
        {"ui-param-tag", "ui:no-such-template"}, {"value-list-manual-tag", "ui:value-list-manual"}};
    const std::string error = t.addView(t.root(), "ui:readout", "broken", attrs, &r);
    // The error has to name the template that was not found, and r stays null after the failed
    // add.
    EXPECT_NE(error.find("no-such-template"), std::string::npos) << error;
    EXPECT_EQ(r, nullptr);
    CReadOut* odd = t.add("odd", {{"bridge", "ui.level-bridge"}, {"needs-ui-param-controller", "true"},
                                     {"ui-param-controller-tag", "ui:value-list-manual"}});
    ASSERT_NE(odd, nullptr);
    // The tag leads to a template of another type: the child is created under the controller's
    // name, but controller stays null, so the wheel below moves nothing.
    EXPECT_NE(odd->findObject(CString(".ui-param-controller")), nullptr);
    EXPECT_EQ(odd->controller, nullptr);
    t.wheel("ui.main.odd", 1.0, 10, 10);
    t.pump();
    EXPECT_NEAR(t.values("level")[0], 0.5, 1e-9);
}

TEST(ReadOut, ChildrenLeavingTheTreeAreForgotten)
{
    ReadOutTree t;
    CReadOut* r = t.add("level", {{"bridge", "ui.level-bridge"}, {"bridge-def", "ui.track-bridge"},
                                     {"needs-ui-param-controller", "true"}});
    ASSERT_NE(r, nullptr);
    // The pointers must be set to begin with, or the null checks below would prove nothing.
    ASSERT_TRUE(r->uiParam && r->uiParamDef && r->controller);
    // The children are destroyed while the readout lives on. It has to clear its pointers as they
    // leave, or the commit and the wheel below would follow a dead object.
    r->controller->destroy();
    r->uiParamDef->destroy();
    r->uiParam->destroy();
    EXPECT_EQ(r->uiParam, nullptr);
    EXPECT_EQ(r->uiParamDef, nullptr);
    EXPECT_EQ(r->controller, nullptr);
    // An edit ending now is a plain title edit.
    EXPECT_EQ(t.commit(r, "x"), "");
    t.wheel("ui.main.level", 1.0, 10, 10);
    EXPECT_NEAR(t.values("level")[0], 0.5, 1e-9);
}

TEST(ReadOut, ClosingTheEditorMidEditLeavesNothingBehind)
{
    // Covers two kinds of open edit: typing in the readout itself, and in the edit box over
    // another one.
    for (const bool withBox : {false, true}) {
        ReadOutTree t;
        // Starts the window's clock, as a focus loss is heard only after that.
        t.step(1.0);
        CReadOut* r = t.add("names", {{"bridge", "ui.names-bridge"}, {"default-value", "IN"}});
        CReadOut* label = t.add("label",
            {{"bridge", "ui.level-bridge"}, {"is-read-only", "true"}, {"is-focusable", "false"},
                {"is-editbox-on-dblclick", "true"}, {"editbox-popup-tag", "ui:editbox-popup"},
                {"editbox-placement", "match"}, {"editbox-readout-placement", "match"}, {"is-editbox-full", "true"},
                {"outer-border", "L120 T200"}, {"needs-ui-param-controller", "true"}});
        ASSERT_TRUE(r && label);
        EXPECT_EQ(t.frame(), "");
        if (withBox) {
            ASSERT_EQ(takeText(label->setEditedParagraph(0, false)), "");
            EXPECT_EQ(t.frame(), "");
            ASSERT_NE(t.get<CReadOut>("ui.main.label.temp-editbox.readout"), nullptr);
        } else {
            t.press("ui.main.names", 10, 10);
            t.release("ui.main.names", 10, 10);
            ASSERT_TRUE(r->hasFocus);
        }
        // The key goes to whichever readout has the focus and leaves an edit that is never ended.
        // No check follows: the test passes if the tree can be destroyed in this state.
        t.key('x', false, false);
        // The tree goes with the edit open.
    }
}
