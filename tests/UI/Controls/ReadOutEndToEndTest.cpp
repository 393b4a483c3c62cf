// End to end over an instance, input through the translator every back end
// shares, at scale 1 and 2 with a PNG and a pixel hash per step: a click
// into a readout, Tab to the next one of its tab group, a value typed and
// Enter (one titled undo entry, undone from the audio side); a double click
// that opens the edit box over a readout, Escape cancelling it, a second
// edit committed by Enter; an Alt drag of the slider over two groups that
// shows the multi-change display and a release that hides it.
#include "ControlsTestSupport.h"

#include "Platform/WindowInput.h"
#include "UI/Controls/Values/MultiChangeDisplay.h"
#include "UI/Controls/Values/ReadOut.h"
#include "UI/Controls/Values/SimpleSlider.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Lists/ValueList.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace dax;
using namespace daxtest;

namespace {

struct Tree : ValueControlsTree {
    explicit Tree(double scale) : ValueControlsTree(scale)
    {
        // The frames are compared by pixel hash, so the colours are set here. Hover colours equal
        // their plain ones except for the slider's bar, so that elsewhere the pointer's place does
        // not alter a colour.
        color("Text", 230, 230, 210);
        color("Text_Hover", 230, 230, 210);
        color("EditBox", 40, 40, 60);
        color("Button", 70, 70, 90);
        color("Button_Hover", 70, 70, 90);
        color("CSSliderBar", 200, 200, 210);
        color("CSSliderBar_Hover", 240, 240, 250);
        color("CSSliderBarPit", 90, 110, 140);
        color("CSSliderBarPit_Hover", 90, 110, 140);
        color("Shadow", 0, 0, 0);
        color("Shadow_Hover", 0, 0, 0);
        // A focus-lost is heard once the clock has passed the hold-off.
        step(1.0);
        // The on-screen keyboard stays off: the fixture has no template of it.
        if (auto* settings = get<CGlobalSettings>("ui.global-settings"))
            settings->showVirtualKeyboard = false;
    }
    // Adds a readout 80 wide on the row at 240 from the top, so lefts of 20, 120 and 220 do not
    // overlap. A failed add is reported but does not stop the test; the caller has to check the
    // result for null.
    CReadOut* add(const char* name, const char* left, ViewAttrs more)
    {
        ViewAttrs attrs = {{"font-name", "shared::font.base"}, {"is-read-only", "false"}, {"is-focusable", "true"},
            {"title", ""}, {"selected-paragraph", "-1"}, {"text-source-single-value", "-1"},
            {"dynamic-list-parent-id", "-1"}, {"paragraph-spacing", "0"}, {"text-alignment", "left"},
            {"text-alignment-v", "top"}, {"value-list-manual-tag", "ui:value-list-manual"}, {"text-color", "Text"},
            {"placement", "overlay"}, {"outer-border", std::string("T240 L") + left}, {"width", "80"},
            {"height", "20"}, {"group-selector", "ui.groupsel"}, {"ui-param-tag", "ui:ui-param"},
            {"ui-param-controller-tag", "ui:ui-param-controller"}, {"is-vertical-controller", "true"}};
        // The caller's attributes go last, so for a name given twice the caller's value comes
        // later: the label's is-read-only true follows the false above.
        attrs.insert(attrs.end(), more.begin(), more.end());
        CReadOut* r = nullptr;
        EXPECT_EQ(addView(root(), "ui:readout", name, attrs, &r), "") << name;
        return r;
    }
    // Counts the history steps now applied, so an undo lowers it again; 0 when there is no
    // history.
    size_t position() const { return base && base->history ? size_t(base->history->position) : 0; }
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            key(int32_t(*c), false, false);
    }
    void doubleClick(const char* path)
    {
        press(path, 10, 10);
        release(path, 10, 10);
        // The second press carries a click count of 2, so the double click does not hang on the
        // time between the presses.
        press(path, 10, 10, platform::kButtonLeft, 2);
        release(path, 10, 10);
    }
};

// A step's name, which picks its branch in the test, and its expected pixel hash at scale 1 and at
// scale 2, in that order.
struct Step {
    const char* name;
    uint64_t hash[2];
};

} // namespace

TEST(ReadOutEndToEnd, TabTypeEnterDoubleClickEditBoxAndTheMultiChangeDisplay)
{
    // The steps build on one another: each starts from the state the one before it left, so they
    // cannot be reordered or run alone. undo and escape expect the same hashes, since cancelling
    // the edit box has to bring back the very picture from before it opened.
    const Step steps[] = {
        {"click", {7465768201732749839ull, 4920177657032640526ull}},
        {"tab", {5247241404446963457ull, 4677639140612724486ull}},
        {"type", {16170211301776542841ull, 14302054700010440673ull}},
        {"enter", {13029995871294516821ull, 4217005363954410354ull}},
        {"undo", {15820470859145310367ull, 5537176251927408054ull}},
        {"box", {16854954333493685558ull, 10539091293217709667ull}},
        {"escape", {15820470859145310367ull, 5537176251927408054ull}},
        {"commit", {1792457949061578945ull, 3992121803360833676ull}},
        {"alt-drag", {5602175655432611017ull, 11937081259641482691ull}},
        {"release", {2359561285841299691ull, 12771066812789359783ull}},
    };
    for (const double scale : {1.0, 2.0}) {
        Tree t(scale);
        ASSERT_EQ(t.error, "");
        // The name parameter is empty at first, so this readout shows its default text IN.
        CReadOut* names = t.add("names", "20", {{"bridge", "ui.names-bridge"}, {"default-value", "IN"},
                                                    {"tab-group", "readouts"}, {"max-paragraph-length", "7"},
                                                    {"is-accept-enter", "true"}});
        CReadOut* value = t.add("value", "120", {{"bridge", "ui.points-bridge"}, {"element", "2"},
                                                    {"tab-group", "readouts"}, {"accept-chars", "0123456789.,-"},
                                                    {"is-accept-enter", "true"}});
        // This readout takes neither focus nor typing itself; a double click opens the edit box
        // over it, which does.
        CReadOut* label = t.add("label", "220",
            {{"bridge", "ui.level-bridge"}, {"is-read-only", "true"}, {"is-focusable", "false"},
                {"is-editbox-on-dblclick", "true"}, {"editbox-popup-tag", "ui:editbox-popup"},
                {"editbox-placement", "match"}, {"editbox-readout-placement", "match"},
                {"editbox-text-alignment", "inherit"}, {"editbox-text-alignment-v", "top"},
                {"is-editbox-full", "true"}, {"z-index", "5"}, {"max-paragraph-length", "6"},
                {"needs-ui-param-controller", "true"}});
        ASSERT_TRUE(names && value && label);
        auto* display = t.get<CMultiChangeDisplay>("ui.main.slider.multichange-display");
        auto* groups = t.get<CValueList>("ui.main.slider.multichange-display.active-audio-groups");
        auto* slider = t.get<CSimpleSlider>("ui.main.slider");
        ASSERT_TRUE(display && groups && slider);
        // Two groups, so that the display has two items to show during the drag.
        CStringList items;
        strListAddCStr(items, "Main;1");
        strListAddCStr(items, "Side;2");
        ASSERT_EQ(takeText(groups->setValues(items)), "");
        // The slider sits near the window's top: the display goes below it,
        // as a knob sets its own offset before showing it.
        ASSERT_EQ(takeText(display->setAttribute(CString("offset-y"), CString("30"), true)), "");
        t.pump();
        ASSERT_EQ(t.frame(), "");
        EXPECT_EQ(str(names->wrapper->paragraphAt(0).text), "IN");
        EXPECT_EQ(str(value->wrapper->paragraphAt(0).text), "0.90");
        // The base for the counts below. It is read again after the tab and undo steps, so that
        // the later checks compare only what their own step added.
        size_t entries = t.position();
        // Looked up anew on each call, because the box exists only while its edit is open and a
        // kept pointer would outlive it.
        auto boxReadout = [&] { return t.get<CReadOut>("ui.main.label.temp-editbox.readout"); };

        for (const Step& step : steps) {
            const std::string what = std::string(step.name) + " " + std::to_string(int(scale));
            if (!strcmp(step.name, "click")) {
                t.press("ui.main.names", 10, 10);
                t.release("ui.main.names", 10, 10);
                EXPECT_TRUE(names->hasFocus) << what;
            } else if (!strcmp(step.name, "tab")) {
                t.key(platform::kKeyTab, false, false);
                EXPECT_FALSE(names->hasFocus) << what;
                EXPECT_TRUE(value->hasFocus) << what;
                // The shown "IN" left unchanged over the empty name is
                // written: it differs from the parameter's own text.
                EXPECT_EQ(t.position(), entries + 1) << what;
                EXPECT_EQ(str(t.bridge("names")->formatValue(0, 0, 0, 0)), "IN") << what;
                entries = t.position();
            } else if (!strcmp(step.name, "type")) {
                // The arrival by Tab selected 0.90, so the typed characters replace it instead of
                // joining it.
                t.type("0.3");
                EXPECT_EQ(str(value->wrapper->paragraphAt(0).text), "0.3") << what;
            } else if (!strcmp(step.name, "enter")) {
                // Enter ends the edit and gives up the focus. The text turns from 0.3 into 0.30
                // because the readout then shows the parameter's formatted value again.
                t.key(platform::kKeyEnter, false, false);
                t.pump();
                EXPECT_FALSE(value->hasFocus) << what;
                EXPECT_NEAR(t.values("points")[2], 0.3, 1e-9) << what;
                EXPECT_EQ(str(value->wrapper->paragraphAt(0).text), "0.30") << what;
                const std::vector<std::string> titles = t.historyTitles();
                ASSERT_FALSE(titles.empty());
                EXPECT_EQ(titles.back(), "Points change (1)") << what;
            } else if (!strcmp(step.name, "undo")) {
                // The undo is made outside the readout, which has to pick up the old 0.9 by
                // itself.
                t.undo();
                t.pump();
                EXPECT_NEAR(t.values("points")[2], 0.9, 1e-9) << what;
                EXPECT_EQ(str(value->wrapper->paragraphAt(0).text), "0.90") << what;
                entries = t.position();
            } else if (!strcmp(step.name, "box")) {
                t.doubleClick("ui.main.label");
                t.frame();
                ASSERT_NE(boxReadout(), nullptr) << what;
                EXPECT_TRUE(boxReadout()->hasFocus) << what;
                EXPECT_EQ(str(boxReadout()->wrapper->paragraphAt(0).text), "0.50") << what;
                // Leaves an uncommitted 7 in the box, so that the escape step has an edit to throw
                // away.
                t.type("7");
            } else if (!strcmp(step.name, "escape")) {
                t.key(platform::kKeyEscape, false, false);
                t.pump();
                EXPECT_EQ(boxReadout(), nullptr) << what;
                EXPECT_EQ(t.position(), entries) << what;
                EXPECT_EQ(str(label->wrapper->paragraphAt(0).text), "0.50") << what;
            } else if (!strcmp(step.name, "commit")) {
                t.doubleClick("ui.main.label");
                t.frame();
                ASSERT_NE(boxReadout(), nullptr) << what;
                // The box opens with its text selected, so 0.8 takes the place of 0.50 and is not
                // inserted into it.
                t.type("0.8");
                t.key(platform::kKeyEnter, false, false);
                t.pump();
                EXPECT_EQ(boxReadout(), nullptr) << what;
                EXPECT_EQ(t.position(), entries + 1) << what;
                EXPECT_NEAR(t.values("level")[0], 0.8, 1e-9) << what;
                EXPECT_EQ(str(label->wrapper->paragraphAt(0).text), "0.80") << what;
            } else if (!strcmp(step.name, "alt-drag")) {
                double x = 0.0, y = 0.0;
                // thumbCentre answers in scaled pixels while press takes unscaled points, so the
                // centre is divided by the total scale; at scale 2 a centre at 100 goes in as 50.
                slider->thumbCentre(x, y);
                x /= slider->totalScale();
                y /= slider->totalScale();
                t.press("ui.main.slider", x, y, platform::kButtonLeft, 1, altHeld());
                t.move("ui.main.slider", x - 5, y, altHeld());
                t.pump(8);
                EXPECT_TRUE(display->isShown()) << what;
                EXPECT_EQ(display->findObject(CString(".items"))->children.count, 2) << what;
                // By now the opacity must have reached its full value, not a stage on the way.
                EXPECT_NEAR(display->getAttrDouble("opacity"), 1.0, 1e-9) << what;
            } else if (!strcmp(step.name, "release")) {
                // The release comes at 0, 0, away from the thumb; the end of the drag hides the
                // display even there.
                t.release("ui.main.slider", 0, 0);
                t.pump(8);
                EXPECT_FALSE(display->isShown()) << what;
                EXPECT_NEAR(display->getAttrDouble("opacity"), 0.0, 1e-9) << what;
            }
            EXPECT_EQ(t.frame(), "") << what;
            // Gives names such as ReadOutEndToEnd-tab-2.png. The picture is written before its
            // hash is compared, so it is there to look at when the hash differs, and EXPECT lets
            // the next steps run on.
            const std::string file = "ReadOutEndToEnd-" + std::string(step.name) + "-" + std::to_string(int(scale)) + ".png";
            writePng(t.surface(), file.c_str());
            EXPECT_EQ(t.surface().hashRGB(), step.hash[scale > 1.5 ? 1 : 0]) << what;
        }
    }
}
