// The colour picker in the product's colour editor window over the
// product's palette: loading a colour into the controls, the hue strip and
// the saturation/value square, the tone text, the timed application of the
// edits and a colour that cannot be found.
#include "ColorEditorSupport.h"

#include "Core/ObjectTestSupport.h"
#include "UI/Theme/DynamicPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace dax;
using namespace daxtest;

namespace {

// The order is part of the contract: the expected arrays tco and be are read with the same index
// as this list, and kGroups[2] (brightness slider) and kGroups[4] (Enable checkbox) are used
// directly for the is-hidden checks. Moving or inserting an entry means changing those as well.
const char* const kGroups[] = {".color-editor.grad-frame.grad", ".color-editor.spec-frame.spec",
    ".color-editor.color-frame.brightness-slider", ".color-editor.color-frame.contrast-slider",
    ".color-editor.color-frame.enabled-checkbox", ".color-editor.color-frame.opacity-slider",
    ".color-editor.color-frame.tone-editor"};

} // namespace

// Position (0, 0) is the top of the strip and the top left corner of the square, so the hue is
// 1.0, which is pure red, the saturation 0 and the value 1. Both scales run because marker offsets
// are in scaled pixels while hue, saturation and value must not depend on the scale.
TEST(ColorPicker, TheMarkersStartAtRedWithFullValue)
{
    for (const double scale : {1.0, 2.0}) {
        ColorEditor e(scale);
        ASSERT_EQ(e.error, "");
        e.picker->setGradPosition(0.0, 0.0);
        e.picker->setSpecPosition(0.0, 0.0);
        EXPECT_EQ(e.picker->hsvSaturation, 0.0);
        EXPECT_EQ(e.picker->hsvValue, 1.0);
        EXPECT_EQ(e.picker->hueColor[0], 1.0);
        EXPECT_EQ(e.picker->hueColor[1], 0.0);
        EXPECT_EQ(e.picker->hueColor[2], 0.0);
        // The picker's fields are checked before any frame, while the marker positions and the
        // fill's table are read only after this one.
        EXPECT_EQ(e.frame(), "");
        // The square's marker sits at saturation * 256 - 15 across and (1 - value) * 256 - 15
        // down, times the scale. Saturation 0 and value 1 give -15 both ways, or -30 at scale 2.
        // The strip's marker is measured upwards as -hue * 256, so hue 1.0 gives -256.
        EXPECT_DOUBLE_EQ(ColorEditor::left(e.gradMarker()), -15.0 * scale);
        EXPECT_DOUBLE_EQ(ColorEditor::top(e.gradMarker()), -15.0 * scale);
        EXPECT_DOUBLE_EQ(ColorEditor::top(e.specMarker()), -256.0 * scale);
        auto* fill = e.part<CColorFill>(".color-editor.grad-frame.grad.color-fill");
        ASSERT_NE(fill, nullptr);
        ASSERT_NE(fill->color.table, nullptr);
        // Entries are four bytes apart, so entry 255 starts at byte 1020. Its first three bytes
        // must be the full hue colour, here 255, 0, 0.
        EXPECT_EQ(fill->color.table[4 * 255], 255);
        EXPECT_EQ(fill->color.table[4 * 255 + 1], 0);
        EXPECT_EQ(fill->color.table[4 * 255 + 2], 0);
    }
}

TEST(ColorPicker, LoadingPutsTheColourIntoTheControls)
{
    ColorEditor e;
    ASSERT_EQ(e.error, "");
    CDynamicColor* panel = e.color("Panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_GE(e.select("Panel"), 0);
    EXPECT_EQ(e.tone(), "3a3a3a");
    struct Case {
        double brightness, slider;
    };
    // The first two cases fit (brightness + 25) / 50: -25 gives 0 and 0 gives 0.5. By that rule 40
    // would give 1.3, and the slider stops at 1.0.
    for (const Case c : {Case {-25, 0.0}, Case {0, 0.5}, Case {40, 1.0}}) {
        ASSERT_EQ(takeText(panel->setAttrDouble(CString("brightness"), c.brightness, true)), "");
        ASSERT_EQ(takeText(e.picker->loadSelectedColor()), "");
        EXPECT_DOUBLE_EQ(e.slider("brightness-slider"), c.slider) << c.brightness;
    }
    ASSERT_EQ(takeText(panel->setAttrDouble(CString("contrast"), 0.3, true)), "");
    ASSERT_EQ(takeText(e.picker->loadSelectedColor()), "");
    // The contrast slider runs backwards: it shows 1 - contrast, so 0.3 appears as 0.7. The
    // tolerance only covers floating-point rounding.
    EXPECT_NEAR(e.slider("contrast-slider"), 0.7, 1e-15);

    // "tco": square, strip, markers, tone, contrast and opacity shown; the
    // brightness and Enable groups drawn at opacity 0, the Enable group hidden.
    const int tco[] = {1, 1, 0, 1, 0, 1, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(e.part(kGroups[i])->getAttrInt("opacity"), tco[i]) << kGroups[i];
    EXPECT_EQ(e.gradMarker()->getAttrInt("is-hidden"), 0);
    EXPECT_EQ(e.specMarker()->getAttrInt("is-hidden"), 0);
    EXPECT_EQ(e.part(kGroups[2])->getAttrInt("is-hidden"), 0);
    EXPECT_EQ(e.part(kGroups[4])->getAttrInt("is-hidden"), 1);

    // "be": the switch replaces the slider; square and strip drawn at 0 with
    // their markers hidden.
    ASSERT_GE(e.select("FlatPanels"), 0);
    // These are the tco values inverted at each index, so a group is drawn for one kind of colour
    // or the other and not for both.
    const int be[] = {0, 0, 1, 0, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(e.part(kGroups[i])->getAttrInt("opacity"), be[i]) << kGroups[i];
    EXPECT_EQ(e.gradMarker()->getAttrInt("is-hidden"), 1);
    EXPECT_EQ(e.specMarker()->getAttrInt("is-hidden"), 1);
    EXPECT_EQ(e.part(kGroups[2])->getAttrInt("is-hidden"), 1);
    EXPECT_EQ(e.part(kGroups[4])->getAttrInt("is-hidden"), 0);
    auto* button = e.part<CButton>(".color-editor.color-frame.enabled-checkbox.checkbox.button");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->active) << "brightness 60 is the switch's on state";
}

// A successful load clears the contrast, opacity and tone flags, as the end of the test shows. The
// flags are therefore set before each bad selection: finding them still set proves that the load
// stopped before it touched the controls.
TEST(ColorPicker, ListItemsThatNameNoColourLoadNothing)
{
    ColorEditor e;
    ASSERT_EQ(e.error, "");
    ASSERT_GE(e.select("Panel"), 0);
    auto* list = e.get<CValueList>("ui.palette.color-list");
    ASSERT_NE(list, nullptr);
    const CStringList saved = list->values;
    CStringList odd;
    strListAddCStr(odd, "no separator");
    strListAddCStr(odd, "two;sepa;rators");
    ASSERT_EQ(takeText(list->setValues(odd)), "");
    // Rows 0 and 1 exist but do not split into exactly two parts; -1 means no selection and 5 lies
    // past the two items. The row is written straight into the text wrapper because select() takes
    // a colour's name and could not express these.
    for (const int index : {0, 1, -1, 5}) {
        e.picker->isContrastPending = e.picker->isTonePending = true;
        e.part<CTextView>(".color-selector.list")->wrapper->selectedParagraph = index;
        EXPECT_EQ(takeText(e.picker->loadSelectedColor()), "") << index;
        EXPECT_TRUE(e.picker->isContrastPending) << index;
        EXPECT_TRUE(e.picker->isTonePending) << index;
        EXPECT_EQ(e.tone(), "3a3a3a") << index;
    }
    ASSERT_EQ(takeText(list->setValues(saved)), "");
    e.part<CTextView>(".color-selector.list")->wrapper->selectedParagraph = e.select("Panel");
    // The flags are set after select(), so whatever is cleared below was cleared by the explicit
    // load and not by the selection.
    e.picker->isBrightnessPending = e.picker->isEnabledPending = true;
    e.picker->isContrastPending = e.picker->isOpacityPending = e.picker->isTonePending = true;
    ASSERT_EQ(takeText(e.picker->loadSelectedColor()), "");
    EXPECT_FALSE(e.picker->isContrastPending);
    EXPECT_FALSE(e.picker->isOpacityPending);
    EXPECT_FALSE(e.picker->isTonePending);
    EXPECT_TRUE(e.picker->isBrightnessPending) << "applied from the loaded values at the next tick";
    EXPECT_TRUE(e.picker->isEnabledPending);
}

// On the strip the hue is 1 - y / 256 and x is ignored. In the square the saturation is x / 256
// and the value 1 - y / 256. Results are held to 0..1, and inputs are multiplied by k because the
// setters take scaled pixels.
TEST(ColorPicker, TheStripAndTheSquareMapPointsToHueSaturationAndValue)
{
    for (const double k : {1.0, 2.0}) {
        ColorEditor e(k);
        ASSERT_EQ(e.error, "");
        struct Hue {
            double y, hue;
        };
        // Within the strip, 128 gives 1 - 128 / 256 = 0.5. The points 400 and -10 lie outside it
        // and give the hues of its ends, 0.0 and 1.0.
        for (const Hue h : {Hue {0, 1.0}, Hue {128, 0.5}, Hue {256, 0.0}, Hue {400, 0.0}, Hue {-10, 1.0}}) {
            e.picker->setSpecPosition(7.0, h.y * k);
            double r = 0, g = 0, b = 0;
            CColor::hueToRGB(h.hue, r, g, b);
            EXPECT_EQ(e.picker->hueColor[0], r) << h.y;
            EXPECT_EQ(e.picker->hueColor[1], g) << h.y;
            EXPECT_EQ(e.picker->hueColor[2], b) << h.y;
        }
        // The loop above takes its expected colour from hueToRGB itself. These literals check the
        // middle of the strip independently of that function.
        e.picker->setSpecPosition(0.0, 128 * k);
        EXPECT_EQ(e.picker->hueColor[0], 0.0) << "cyan";
        EXPECT_EQ(e.picker->hueColor[1], 1.0);
        EXPECT_EQ(e.picker->hueColor[2], 1.0);
        struct Corner {
            double x, y, s, v;
        };
        // The inner point (64, 192) gives 64 / 256 = 0.25 and 1 - 192 / 256 = 0.25. A NaN
        // coordinate must not reach the fields: it gives the same result as the top left corner,
        // saturation 0 and value 1.
        for (const Corner c : {Corner {0, 0, 0, 1}, Corner {-5, -5, 0, 1}, Corner {256, 256, 1, 0},
                 Corner {300, 300, 1, 0}, Corner {256, 0, 1, 1}, Corner {0, 256, 0, 0}, Corner {64, 192, 0.25, 0.25},
                 Corner {NAN, NAN, 0, 1}}) {
            e.picker->setGradPosition(c.x * k, c.y * k);
            EXPECT_EQ(e.picker->hsvSaturation, c.s) << c.x << "," << c.y;
            EXPECT_EQ(e.picker->hsvValue, c.v) << c.x << "," << c.y;
        }
    }
}

// The tone 3f3e2b is 63, 62, 43. The value is 63 / 255 = 0.247059, the saturation (63 - 43) / 63 =
// 0.317460 and the hue (62 - 43) / 20 / 6 = 0.158333, which are the numbers expected below.
TEST(ColorPicker, AToneTextPlacesTheMarkers)
{
    for (const double k : {1.0, 2.0}) {
        ColorEditor e(k);
        ASSERT_EQ(e.error, "");
        ASSERT_GE(e.select("Panel"), 0);
        ASSERT_EQ(takeText(e.color("Panel")->setAttribute(CString("tone"), CString("3f3e2b"), true)), "");
        ASSERT_EQ(takeText(e.picker->loadSelectedColor()), "");
        EXPECT_EQ(e.tone(), "3f3e2b");
        double r = 0, g = 0, b = 0;
        CColor::hueToRGB(0.158333, r, g, b);
        EXPECT_NEAR(e.picker->hueColor[0], r, 1e-5);
        EXPECT_NEAR(e.picker->hueColor[1], g, 1e-5);
        EXPECT_NEAR(e.picker->hueColor[2], b, 1e-5);
        EXPECT_NEAR(e.picker->hsvSaturation, 0.317460, 1e-6);
        EXPECT_NEAR(e.picker->hsvValue, 0.247059, 1e-6);
        EXPECT_EQ(e.frame(), "");
        // At scale 1 the strip's marker is at -0.158333 * 256 = -40.533 and the square's at 66.27
        // across and 177.75 down. The tolerance of 1.0 leaves a pixel for rounding to the grid.
        EXPECT_NEAR(ColorEditor::top(e.specMarker()), std::round(-40.533 * k), 1.0);
        EXPECT_NEAR(ColorEditor::left(e.gradMarker()), std::round((0.317460 * 256 - 15) * k), 1.0);
        EXPECT_NEAR(ColorEditor::top(e.gradMarker()), std::round(((1 - 0.247059) * 256 - 15) * k), 1.0);

        // Text that is no tone goes into the readout; the markers stay.
        const double s = e.picker->hsvSaturation, v = e.picker->hsvValue;
        for (const char* bad : {"", "xyz", "1234567"}) {
            ASSERT_EQ(takeText(e.color("Panel")->setAttribute(CString("tone"), CString(bad), true)), "");
            ASSERT_EQ(takeText(e.picker->loadSelectedColor()), "");
            EXPECT_EQ(e.tone(), bad);
            EXPECT_EQ(e.picker->hsvSaturation, s) << bad;
            EXPECT_EQ(e.picker->hsvValue, v) << bad;
        }
    }
}

TEST(ColorPicker, CommittingHueSaturationAndValueWritesToneText)
{
    ColorEditor e;
    ASSERT_EQ(e.error, "");
    ASSERT_GE(e.select("Panel"), 0);
    struct Case {
        double hueY, s, v;
        const char* tone;
    };
    // Half steps round up: 0.5 * 255 = 127.5 becomes 128, written 80. With saturation 0 the hue
    // drops out, which is why three different strip positions all give ffffff.
    const Case cases[] = {
        {0, 1.0, 1.0, "ff0000"},
        {0, 0.5, 1.0, "ff8080"},
        {0, 1.0, 0.5, "800000"},
        {0, 0.0, 1.0, "ffffff"},
        {128, 0.0, 1.0, "ffffff"},
        {200, 0.0, 1.0, "ffffff"},
        {128, 1.0, 1.0, "00ffff"},
    };
    for (const Case& c : cases) {
        e.picker->setSpecPosition(0.0, c.hueY);
        // Saturation and value are set directly, so the table depends on the conversion alone and
        // not on how the square maps points.
        e.picker->hsvSaturation = c.s;
        e.picker->hsvValue = c.v;
        e.picker->isTonePending = true;
        ASSERT_EQ(takeText(e.picker->commitToneText()), "");
        EXPECT_EQ(e.tone(), c.tone);
        EXPECT_FALSE(e.picker->isTonePending);
    }
}

TEST(ColorPicker, TheTickAppliesThePendingEdits)
{
    ColorEditor e;
    ASSERT_EQ(e.error, "");
    // "ob" over -25..25: the slider spans the range.
    CDynamicColor* hover = e.color("ListHover");
    ASSERT_GE(e.select("ListHover"), 0);
    // One tick before the edits under test applies anything the selection may have left pending,
    // so the flags seen in the loop belong to the slider.
    ASSERT_EQ(takeText(e.picker->onUpdateTimer()), "");
    struct Slide {
        double slider, brightness;
    };
    // The brightness is slider * 50 - 25, rounded to a whole number: 0.51 gives 0.5, which is
    // stored as 1. The ends 0.0 and 1.0 give exactly -25 and 25.
    for (const Slide s : {Slide {0.51, 1}, Slide {0.5, 0}, Slide {0.0, -25}, Slide {1.0, 25}}) {
        ASSERT_EQ(e.setSlider("brightness-slider", s.slider), "");
        EXPECT_TRUE(e.picker->isBrightnessPending);
        ASSERT_EQ(takeText(e.picker->onUpdateTimer()), "");
        EXPECT_FALSE(e.picker->isBrightnessPending);
        EXPECT_EQ(hover->getAttrDouble("brightness"), s.brightness) << s.slider;
    }
    CDynamicColor* panel = e.color("Panel");
    ASSERT_GE(e.select("Panel"), 0);
    // Each write reloads the colour (the palette answers at once), which
    // drops the other pending contrast and opacity edits: one per tick here.
    ASSERT_EQ(e.setSlider("contrast-slider", 0.7), "");
    ASSERT_EQ(takeText(e.picker->onUpdateTimer()), "");
    ASSERT_EQ(e.setSlider("opacity-slider", 0.4), "");
    ASSERT_EQ(takeText(e.picker->onUpdateTimer()), "");
    // The contrast is stored inverted, 1 - 0.7 = 0.3, while the opacity is stored as the slider
    // shows it.
    EXPECT_NEAR(panel->getAttrDouble("contrast"), 0.3, 1e-15);
    EXPECT_DOUBLE_EQ(panel->getAttrDouble("opacity"), 0.4);

    // The switch of a "be" colour writes the range's ends.
    CDynamicColor* flat = e.color("FlatPanels");
    ASSERT_GE(e.select("FlatPanels"), 0);
    ASSERT_EQ(takeText(e.picker->onUpdateTimer()), "");
    auto* button = e.part<CButton>(".color-editor.color-frame.enabled-checkbox.checkbox.button");
    // This colour loads with its switch on, so 0 has to come first: each step then really changes
    // is-active and marks the edit pending.
    for (const int on : {0, 1}) {
        ASSERT_EQ(takeText(button->setAttrInt(CString("is-active"), on, true)), "");
        EXPECT_TRUE(e.picker->isEnabledPending);
        ASSERT_EQ(takeText(e.picker->onUpdateTimer()), "");
        EXPECT_EQ(flat->getAttrDouble("brightness"), on ? 60.0 : -5.0);
    }
    // Without tone editing presses are ignored and the tone never commits.
    const std::string before = str(flat->getAttrString("tone"));
    EXPECT_EQ(e.frame(), "");
    e.press(e.part(".color-editor.grad-frame.grad"), 100, 100);
    e.release(e.part(".color-editor.grad-frame.grad"), 100, 100);
    EXPECT_FALSE(e.picker->isDraggingGrad);
    // The flag is forced because the ignored press did not set it. The tick must leave it set and
    // write nothing, which the comparison with the earlier tone confirms.
    e.picker->isTonePending = true;
    ASSERT_EQ(takeText(e.picker->onUpdateTimer()), "");
    EXPECT_TRUE(e.picker->isTonePending);
    EXPECT_EQ(str(flat->getAttrString("tone")), before);
}

// Drag state lasts from press to release even when the pointer leaves the control; positions
// outside are held to the nearest edge. The helpers take unscaled coordinates, so the same numbers
// serve both scales.
TEST(ColorPicker, ADragKeepsUpdatingPinnedToTheEdges)
{
    for (const double k : {1.0, 2.0}) {
        ColorEditor e(k);
        ASSERT_EQ(e.error, "");
        ASSERT_GE(e.select("Panel"), 0);
        EXPECT_EQ(e.frame(), "");
        CView* grad = e.part(".color-editor.grad-frame.grad");
        CView* spec = e.part(".color-editor.spec-frame.spec");
        e.press(grad, 64, 64);
        EXPECT_TRUE(e.picker->isDraggingGrad);
        EXPECT_TRUE(e.picker->isTonePending);
        // A press at (64, 64) gives 64 / 256 = 0.25 and 1 - 64 / 256 = 0.75. The tolerance of 0.01
        // is about two and a half of the square's 256 units.
        EXPECT_NEAR(e.picker->hsvSaturation, 0.25, 0.01);
        EXPECT_NEAR(e.picker->hsvValue, 0.75, 0.01);
        // Beyond the square's edges but inside the window.
        e.drag(grad, 300, -5);
        EXPECT_EQ(e.picker->hsvSaturation, 1.0);
        EXPECT_EQ(e.picker->hsvValue, 1.0);
        e.drag(grad, -5, 300);
        EXPECT_EQ(e.picker->hsvSaturation, 0.0);
        EXPECT_EQ(e.picker->hsvValue, 0.0);
        e.release(grad, -5, 300);
        EXPECT_FALSE(e.picker->isDraggingGrad);

        e.press(spec, 10, 128);
        EXPECT_TRUE(e.picker->isDraggingSpec);
        // The middle of the strip is hue 0.5, cyan, which has no red. Dragging above the top then
        // gives hue 1.0, pure red.
        EXPECT_NEAR(e.picker->hueColor[0], 0.0, 0.05);
        e.drag(spec, 10, -5);
        EXPECT_EQ(e.picker->hueColor[0], 1.0);
        EXPECT_EQ(e.picker->hueColor[1], 0.0);
        e.release(spec, 10, -5);
        EXPECT_FALSE(e.picker->isDraggingSpec);
    }
}

TEST(ColorPicker, AColourThatCannotBeFoundIsLoggedAndLeftAlone)
{
    ColorEditor e;
    ASSERT_EQ(e.error, "");
    ASSERT_GE(e.select("Panel"), 0);
    // The edited colour's binding names a colour that is gone.
    e.picker->editedColor.init(e.picker, CString("ui.palette.NoSuchColour"), CString(), nullptr, CString());
    e.picker->isBrightnessPending = e.picker->isContrastPending = true;
    e.picker->isEnabledPending = e.picker->isOpacityPending = true;
    e.picker->isTonePending = false;
    // The capture starts after the setup, so the count below covers the tick's own messages.
    LogCapture log;
    ASSERT_EQ(takeText(e.picker->onUpdateTimer()), "");
    int nulls = 0;
    for (const std::string& l : log.lines)
        nulls += l.find("target null // ui.uicolor-editor.color-picker") != std::string::npos ? 1 : 0;
    // Four edits are pending but one line is logged, because the tick gives up at the first step
    // that cannot resolve the colour instead of repeating the message for each edit.
    EXPECT_EQ(nulls, 1);
    EXPECT_FALSE(e.picker->isBrightnessPending) << "the step that found no colour";
    EXPECT_TRUE(e.picker->isContrastPending) << "later steps wait for the next tick";
    EXPECT_TRUE(e.picker->isEnabledPending);
    EXPECT_TRUE(e.picker->isOpacityPending);
    // Every other use checks it too: nothing happens, nothing fails.
    EXPECT_EQ(takeText(e.picker->onColorReadoutChanged()), "");
    EXPECT_EQ(takeText(e.picker->commitToneText()), "");
    e.press(e.part(".color-editor.grad-frame.grad"), 20, 20);
    e.release(e.part(".color-editor.grad-frame.grad"), 20, 20);
    EXPECT_FALSE(e.picker->isDraggingGrad);
}

TEST(ColorPicker, AFailedToneCommitIsRetried)
{
    ColorEditor e;
    ASSERT_EQ(e.error, "");
    ASSERT_GE(e.select("Panel"), 0);
    // Without its readout the commit has nowhere to write: the edit waits.
    CTextView* readout = e.readout();
    // The readout is bound to the attribute "no-readout", which has no value until the test sets
    // it further down. The first tick must neither report an error nor change the tone; once the
    // path is there, the same pending edit goes through.
    e.picker->colorReadout.init(e.picker, CString(), CString(), nullptr, CString("no-readout"));
    // Hue at the top of the strip with saturation and value 1 is pure red, hence the ff0000
    // expected at the end.
    e.picker->setSpecPosition(0.0, 0.0);
    e.picker->hsvSaturation = 1.0;
    e.picker->hsvValue = 1.0;
    e.picker->isTonePending = true;
    EXPECT_EQ(takeText(e.picker->onUpdateTimer()), "");
    EXPECT_EQ(str(e.color("Panel")->getAttrString("tone")), "3a3a3a");
    ASSERT_EQ(takeText(e.picker->setAttribute(CString("no-readout"),
                  CString(".color-editor.color-frame.tone-editor.editbox.readout"), true)),
        "");
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(takeText(e.picker->onUpdateTimer()), "");
    EXPECT_FALSE(e.picker->isTonePending);
    EXPECT_EQ(str(e.color("Panel")->getAttrString("tone")), "ff0000");
}
