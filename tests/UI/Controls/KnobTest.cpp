// The knob: its geometry and zero mark, the three drawing styles' layer
// lists (small image sets made here), the pointer colour ramp and when it is
// rebuilt, the hover glow under the hand clock, the labels on hover and the
// range-end captions, and the knob-labels view's circle.
#include "ControlsTestSupport.h"

#include "Other/ImageSet.h"
#include "UI/Controls/Values/Knob.h"
#include "UI/Controls/Values/KnobLabels.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"
#include "UI/Window/WindowSharedData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

constexpr const char* kK1 = "ui.main.k1.knob-base";

struct KnobTree : ValueControlsTree {
    explicit KnobTree(double scale = 1.0) : ValueControlsTree(scale, "Knobs.xml")
    {
        color("Knob", 80, 80, 80);
        color("KnobIndicator", 230, 230, 230);
        color("KnobHoverGlow", 255, 255, 255, 0.8);
        color("RulerLabelText", 150, 150, 150);
        color("Custom1", 255, 128, 0);
        color("KnobLabels", 60, 60, 60);
        color("Text", 220, 220, 220);
        k1 = get<CKnob>(kK1);
        EXPECT_EQ(frame(), "");
    }
    CKnob* knob(const char* panel) { return get<CKnob>((std::string("ui.main.") + panel + ".knob-base").c_str()); }
    CKnob* k1 = nullptr;
};

// An image of one 1 x 1 layer per slot given.
CImage* imageOf(std::initializer_list<int32_t> slots)
{
    auto* image = new CImage;
    const uint8_t dot = 255;
    for (int32_t slot : slots)
        addLayer(*image, slot, 1, 1, &dot, 0.0, 0);
    return image;
}

struct RangeSpec {
    const char* name;
    int32_t first, last;
};

void fillSet(CImageSet& set, int32_t images, int32_t layers, std::initializer_list<RangeSpec> ranges)
{
    for (int32_t i = 0; i < images; ++i)
        set.setImage(i, layers == 3 ? imageOf({0, 1, 2}) : (layers == 2 ? imageOf({0, 1}) : imageOf({0})));
    for (const RangeSpec& r : ranges)
        set.findOrAddRange(CString(r.name)) = CImageSetRange {r.first, r.last};
}

// The draw list as "image" (layer 0) or "image:layer" texts.
std::vector<std::string> listOf(CKnob& knob)
{
    std::vector<std::string> out;
    for (const KnobDrawEntry& e : knob.drawList)
        out.push_back(std::to_string(e.image) + (e.layerIndex ? ":" + std::to_string(e.layerIndex) : ""));
    return out;
}

// The knob drawn from set, at value v.
std::vector<std::string> drawn(CKnob& knob, CImageSet& set, double v)
{
    CImageSet* own = knob.imageSet;
    knob.imageSet = &set;
    EXPECT_EQ(takeText(knob.handleViewAreaUpdate(knob.lastAreaRect, knob.lastClipRect)), "");
    knob.value = v;
    knob.prepareContent();
    std::vector<std::string> list = listOf(knob);
    knob.imageSet = own;
    return list;
}

using Texts = std::vector<std::string>;

} // namespace

TEST(Knob, TheProductKnobsGeometry)
{
    KnobTree t;
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.k1, nullptr);
    // 88 x 88, centre 0.5, 0.4, radii 0.20 and 0.38 of the width.
    EXPECT_NEAR(t.k1->pixelCenter[0], 44.0, 1e-9);
    EXPECT_NEAR(t.k1->pixelCenter[1], 35.2, 1e-9);
    EXPECT_NEAR(t.k1->innerRadiusPx, 17.6, 1e-9);
    EXPECT_NEAR(t.k1->outerRadiusPx, 33.44, 1e-9);
    EXPECT_EQ(t.k1->imageStyle, kKnobStyleClassic);
    EXPECT_DOUBLE_EQ(t.k1->value, 0.5);
    // At scale 2 the pixels double.
    KnobTree t2(2.0);
    EXPECT_NEAR(t2.k1->pixelCenter[1], 70.4, 1e-9);
    EXPECT_NEAR(t2.k1->outerRadiusPx, 66.88, 1e-9);
}

TEST(Knob, AZeroMarkOnlyWhereZeroLiesOffTheEndsAndTheMiddle)
{
    struct Case {
        double d0, d1;
        bool shown;
    };
    // z = -d0 / (d1 - d0).
    for (const Case c : {Case {-5, 95, true}, Case {-45, 55, true}, Case {-55, 45, true}, Case {-95, 5, true},
             Case {-4, 96, false}, Case {-50, 50, false}, Case {-96, 4, false}, Case {0, 10, false},
             Case {3, 3, false}, Case {0, 0, false}}) {
        double z = 0.0;
        EXPECT_EQ(CKnob::zeroMarkFraction(c.d0, c.d1, z), c.shown) << c.d0 << " " << c.d1;
    }
    int32_t dx = 0, dy = 0;
    CKnob::zeroMarkOffset(33.44, 0.25, dx, dy);
    EXPECT_EQ(dx, -31);
    EXPECT_EQ(dy, -13);

    // The trim knobs: zero a quarter of the way, at the base plus (-31, -13).
    KnobTree t;
    CKnob* trim = t.knob("t0");
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(trim->zeroMarkPos[0] - trim->basePos[0], -31);
    EXPECT_EQ(trim->zeroMarkPos[1] - trim->basePos[1], -13);
    // Level runs from 0: no mark.
    EXPECT_EQ(t.k1->zeroMarkPos[0], 0);
    EXPECT_EQ(t.k1->zeroMarkPos[1], 0);
}

TEST(Knob, TheStyleComesFromTheSetsRanges)
{
    KnobTree t;
    ASSERT_NE(t.k1, nullptr);
    t.k1->glowLevel = 0.0;
    CImageSet layered, classic, strip;
    fillSet(layered, 13, 1,
        {{"KnobStatic", 0, 0}, {"KnobTeeth", 1, 3}, {"KnobPointer", 4, 8}, {"KnobStaticColor", 9, 9},
            {"KnobLight", 10, 12}, {"BG", 0, 0}});
    fillSet(classic, 21, 1,
        {{"BG", 0, 0}, {"Hairlines", 1, 1}, {"HairlineZero", 2, 2}, {"ColorHover", 3, 3}, {"Base", 4, 13},
            {"LED", 14, 16}, {"Color", 17, 17}, {"Indicator", 18, 20}});
    fillSet(strip, 6, 2, {{"", 1, 5}});
    strip.setImage(0, imageOf({0, 1, 2}));
    struct Case {
        double v;
        Texts layered, classic, strip;
    };
    const Case cases[] = {
        // Before the first notice: first frames (the teeth's remainder keeps
        // the sign of k).
        {-1.0, {"0", "0", "4", "9", "10"}, {"1", "0", "4", "14", "17", "18"}, {"1", "1:1", "0:2"}},
        {0.0, {"0", "1", "4", "9", "10"}, {"1", "0", "9", "14", "17", "18"}, {"1", "1:1", "0:2"}},
        {0.5, {"0", "3", "6", "9", "11"}, {"1", "0", "4", "15", "17", "19"}, {"3", "3:1", "0:2"}},
        {1.0, {"0", "2", "8", "9", "12"}, {"1", "0", "9", "16", "17", "20"}, {"5", "5:1", "0:2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawn(*t.k1, layered, c.v), c.layered) << c.v;
        EXPECT_EQ(t.k1->imageStyle, kKnobStyleLayered);
        EXPECT_EQ(drawn(*t.k1, classic, c.v), c.classic) << c.v;
        EXPECT_EQ(t.k1->imageStyle, kKnobStyleClassic);
        EXPECT_EQ(drawn(*t.k1, strip, c.v), c.strip) << c.v;
        EXPECT_EQ(t.k1->imageStyle, kKnobStyleStrip);
    }
    // The glow frame joins while it shows; the zero mark where there is one.
    t.k1->glowLevel = 0.5;
    EXPECT_EQ(drawn(*t.k1, classic, 0.5), Texts({"1", "0", "3", "4", "15", "17", "19"}));
    ASSERT_EQ(t.k1->drawList.count, 7);
    t.k1->glowLevel = 0.0;
    CKnob* trim = t.knob("t0");
    EXPECT_EQ(drawn(*trim, classic, 0.5), Texts({"1", "2", "0", "4", "15", "17", "19"}));
    EXPECT_EQ(trim->drawList[1].x, trim->zeroMarkPos[0]);
    // A teeth range stored backwards adds no teeth.
    layered.findOrAddRange(CString("KnobTeeth")) = CImageSetRange {3, 1};
    EXPECT_EQ(drawn(*t.k1, layered, 0.5), Texts({"0", "6", "9", "11"}));
    // Without a set: the strip style, nothing drawn.
    CImageSet empty;
    EXPECT_EQ(drawn(*t.k1, empty, 0.5), Texts());
    // Restored.
    ASSERT_EQ(takeText(t.k1->handleViewAreaUpdate(t.k1->lastAreaRect, t.k1->lastClipRect)), "");
    EXPECT_EQ(t.k1->imageStyle, kKnobStyleClassic);
}

TEST(Knob, ThePointerRampAndWhenItIsRebuilt)
{
    CColor ramp;
    ramp.setPointerRamp(1.0, 0.5, 0.0);
    EXPECT_EQ(ramp.changeCount, 1);
    EXPECT_DOUBLE_EQ(ramp.opacity, 1.0);
    struct Case {
        int entry, r, g, b;
    };
    for (const Case c : {Case {255, 255, 172, 0}, Case {193, 193, 34, 0}, Case {100, 100, 18, 0}, Case {0, 0, 0, 0}}) {
        const uint8_t* e = ramp.entries() + 4 * c.entry;
        EXPECT_EQ(int(e[0]), c.r) << c.entry;
        EXPECT_EQ(int(e[1]), c.g) << c.entry;
        EXPECT_EQ(int(e[2]), c.b) << c.entry;
        EXPECT_EQ(int(e[3]), 255) << c.entry;
    }

    KnobTree t;
    ASSERT_NE(t.k1, nullptr);
    ASSERT_NE(t.k1->colorTable, nullptr);
    // The swatch's colour 0 ("Custom1") through the ramp, as a raw colour.
    const uint8_t* top = t.k1->pointerColor.entries();
    ASSERT_NE(top, nullptr);
    CColor expected;
    expected.setPointerRamp(1.0, 128 / 255.0, 0.0);
    EXPECT_EQ(std::vector<uint8_t>(top, top + CColor::kTableBytes),
        std::vector<uint8_t>(expected.entries(), expected.entries() + CColor::kTableBytes));
    EXPECT_EQ(t.k1->colorTable->getColor(CKnob::kSlotPointer), &t.k1->pointerColor);
    const int32_t built = t.k1->pointerColor.changeCount;
    t.k1->redraw();
    ASSERT_EQ(t.frame(), "");
    EXPECT_EQ(t.k1->pointerColor.changeCount, built) << "unchanged palette colour";
    t.color("Custom1", 0, 0, 255);
    t.k1->redraw();
    ASSERT_EQ(t.frame(), "");
    EXPECT_EQ(t.k1->pointerColor.changeCount, built + 1);
    EXPECT_EQ(int(t.k1->pointerColor.entries()[4 * 255 + 2]), 255);
}

TEST(Knob, SlotTwoIsNamedEvenWithoutASwatch)
{
    KnobTree t;
    CKnob* k = t.get<CKnob>("ui.main.bare");
    ASSERT_NE(k, nullptr);
    ASSERT_NE(k->colorTable, nullptr);
    EXPECT_EQ(str(k->colorTable->colorNames[CKnob::kSlotPointer]), "/KnobPointer");
    EXPECT_EQ(str(k->colorTable->colorNames[CKnob::kSlotIndicator]), "Indicator");
    EXPECT_EQ(str(k->colorTable->colorNames[CKnob::kSlotLabelText]), "/RulerLabelText");
    EXPECT_EQ(str(k->colorTable->colorNames[CKnob::kSlotGlow]), "/KnobHoverGlow");
    EXPECT_GT(k->drawList.count, 0);
    // With the swatch: its colour name for the index.
    k = t.get<CKnob>("ui.main.swatched");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(str(k->colorTable->colorNames[CKnob::kSlotPointer]), "/Custom2");
}

namespace {

// The mouse at a point of the knob's view, in points.
void hoverAt(KnobTree& t, const char* panel, double x, double y)
{
    t.move((std::string("ui.main.") + panel + ".knob-base").c_str(), x, y);
}

} // namespace

TEST(Knob, TheGlowFadesOverRenderTimeAndAReadoutHoverFadesIt)
{
    KnobTree t;
    CKnob* k = t.k1;
    ASSERT_NE(k, nullptr);
    // The render clock is the loop's: each render tick reads it.
    ASSERT_EQ(t.frame(), "");
    const double t0 = k->getTime();
    hoverAt(t, "k1", 44, 36);
    ASSERT_TRUE(k->hovered);
    EXPECT_DOUBLE_EQ(k->glowLevel, 0.0);
    EXPECT_TRUE(k->glowAnimating);
    EXPECT_TRUE(k->renderListening);
    t.step(0.075);
    ASSERT_EQ(t.frame(), "");
    ASSERT_NEAR(k->getTime(), t0 + 0.075, 1e-12);
    EXPECT_NEAR(k->glowLevel, 0.5, 1e-9);
    // Leaving now fades out from 0.5: gone at t0 + 0.15.
    hoverAt(t, "k1", 2, 2);
    EXPECT_FALSE(k->hovered);
    EXPECT_NEAR(k->glowLevel, 0.5, 1e-9);
    t.step(0.075);
    ASSERT_EQ(t.frame(), "");
    EXPECT_NEAR(k->glowLevel, 0.0, 1e-9);
    t.step(0.025);
    ASSERT_EQ(t.frame(), "");
    EXPECT_DOUBLE_EQ(k->glowLevel, 0.0);
    EXPECT_FALSE(k->glowAnimating);
    EXPECT_FALSE(k->renderListening);

    // Renders raised by the window drive the fade to its end.
    hoverAt(t, "k1", 44, 36);
    for (int i = 0; i < 10; ++i) {
        t.step(0.025);
        ASSERT_EQ(t.frame(), "");
    }
    EXPECT_DOUBLE_EQ(k->glowLevel, 1.0);
    EXPECT_FALSE(k->renderListening);
    ASSERT_TRUE(k->labelsShown);
    // Over the read-out the glow fades out, the labels stay.
    ASSERT_EQ(takeText(k->runEvent(CString("readout-enter"))), "");
    for (int i = 0; i < 10; ++i) {
        t.step(0.025);
        ASSERT_EQ(t.frame(), "");
    }
    EXPECT_DOUBLE_EQ(k->glowLevel, 0.0);
    EXPECT_TRUE(k->labelsShown);
    EXPECT_NE(k->labelsView, nullptr);
    // Back from the read-out onto the knob: in again from the level reached.
    ASSERT_EQ(takeText(k->runEvent(CString("readout-exit"))), "");
    EXPECT_TRUE(k->glowAnimating);
}

TEST(Knob, LabelsOncePerHoverOnACircleAroundTheKnob)
{
    KnobTree t;
    CKnob* k = t.k1;
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->labelsView, nullptr);
    hoverAt(t, "k1", 44, 36);
    ASSERT_EQ(t.frame(), "");
    CKnobLabels* labels = k->labelsView;
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(str(labels->getShortName()), "knob-labels");
    EXPECT_TRUE(k->labelsShown);
    ASSERT_EQ(labels->labelViews.count, 7);
    for (CCaption* c : labels->labelViews) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(str(c->getShortBaseName()), "label");
    }
    // Moving within the knob keeps the same view.
    hoverAt(t, "k1", 40, 30);
    EXPECT_EQ(k->labelsView, labels);
    ASSERT_EQ(t.frame(), "");

    // Captions 0, 3 and 6 centred 38.5 from the knob centre, at 126 degrees
    // left of the top, the top, 126 degrees right of it.
    const ViewRect& kr = k->area->areaRect;
    const double cx = kr.x + 44.0, cy = kr.y + 35.2;
    struct Case {
        int index;
        double dx, dy;
    };
    for (const Case c : {Case {0, -31.15, 22.63}, Case {3, 0.0, -38.5}, Case {6, 31.15, 22.63}}) {
        const ViewRect& r = labels->labelViews[c.index]->area->areaRect;
        EXPECT_NEAR(r.x + r.width / 2 - cx, c.dx, 1.0) << c.index;
        EXPECT_NEAR(r.y + r.height / 2 - cy, c.dy, 1.0) << c.index;
    }

    // 7 -> 5 items: the two last captions go, the first five are re-titled.
    CValueList* scale = labels->valueList.resolve();
    ASSERT_NE(scale, nullptr);
    CStringList five;
    for (const char* text : {"a", "b", "c", "d", "e"})
        strListAddCStr(five, text);
    CCaption* sixth = labels->labelViews[5];
    ASSERT_EQ(takeText(scale->setValues(five)), "");
    ASSERT_EQ(labels->labelViews.count, 5);
    EXPECT_EQ(str(labels->labelViews[4]->getAttrString("title")), "e");
    t.pump(1);
    int captions = 0;
    for (CObject* child : labels->children)
        captions += dynamic_cast<CCaption*>(child) ? 1 : 0;
    EXPECT_EQ(captions, 5);
    (void)sixth;
    // One item: straight above the centre.
    CStringList one;
    strListAddCStr(one, "only");
    ASSERT_EQ(takeText(scale->setValues(one)), "");
    ASSERT_EQ(t.frame(), "");
    const ViewRect& only = labels->labelViews[0]->area->areaRect;
    EXPECT_NEAR(only.x + only.width / 2 - cx, 0.0, 1.0);
    EXPECT_NEAR(only.y + only.height / 2 - cy, -38.5, 1.0);

    // Leaving releases the view; the next hover makes a new one.
    hoverAt(t, "k1", 2, 2);
    EXPECT_EQ(k->labelsView, nullptr);
    EXPECT_FALSE(k->labelsShown);
    t.pump(1);
    hoverAt(t, "k1", 44, 36);
    ASSERT_NE(k->labelsView, nullptr);
    EXPECT_EQ(k->labelsView->labelViews.count, 7);
    // Without the global setting nothing shows.
    hoverAt(t, "k1", 2, 2);
    t.get<CGlobalSettings>("ui.global-settings")->showKnobLabels = false;
    hoverAt(t, "k1", 44, 36);
    EXPECT_EQ(k->labelsView, nullptr);
}

TEST(Knob, SmallCirclesCaptionEveryThirdValueAndDrawNoBackground)
{
    KnobTree t;
    hoverAt(t, "k1", 44, 36);
    ASSERT_EQ(t.frame(), "");
    CKnobLabels* labels = t.k1->labelsView;
    ASSERT_NE(labels, nullptr);
    CValueList* scale = labels->valueList.resolve();
    ASSERT_NE(scale, nullptr);
    labels->useSmallCircles = true;
    ASSERT_EQ(takeText(scale->setValues(CStringList())), "");
    CStringList seven;
    for (const char* text : {"0", "1", "2", "3", "4", "5", "6"})
        strListAddCStr(seven, text);
    ASSERT_EQ(takeText(scale->setValues(seven)), "");
    ASSERT_EQ(labels->labelViews.count, 7);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(labels->labelViews[i] != nullptr, i % 3 == 0) << i;
    // No background: the tile stays as it was.
    ASSERT_EQ(t.frame(), "");
    TestTile tile(600, 400, 1, 2, 3);
    tile.clipTo(*labels);
    labels->drawContent(tile.tile);
    const ViewRect& r = labels->area->areaRect;
    const uint8_t* p = tile.at(int32_t(r.x + r.width / 2), int32_t(r.y + r.height / 2));
    EXPECT_EQ(int(p[0]) + int(p[1]) + int(p[2]), 1 + 2 + 3);
}

TEST(Knob, RangeEndCaptionsOnlyFromATwoItemList)
{
    KnobTree t;
    auto* minLabel = t.get<CCaption>("ui.main.k1.labels.label-min");
    auto* maxLabel = t.get<CCaption>("ui.main.k1.labels.label-max");
    auto* values = t.get<CValueList>("ui.main.k1.labels.values");
    ASSERT_TRUE(minLabel && maxLabel && values);
    const std::string low = str(minLabel->getAttrString("title")), high = str(maxLabel->getAttrString("title"));
    EXPECT_EQ(low, "0.0");
    EXPECT_EQ(high, "1.0");
    for (int n : {1, 3}) {
        CStringList items;
        for (int i = 0; i < n; ++i)
            strListAddCStr(items, "x");
        ASSERT_EQ(takeText(values->setValues(items)), "");
        EXPECT_EQ(str(minLabel->getAttrString("title")), low) << n;
        EXPECT_EQ(str(maxLabel->getAttrString("title")), high) << n;
    }
    CStringList two;
    strListAddCStr(two, "low");
    strListAddCStr(two, "high");
    ASSERT_EQ(takeText(values->setValues(two)), "");
    EXPECT_EQ(str(minLabel->getAttrString("title")), "low");
    EXPECT_EQ(str(maxLabel->getAttrString("title")), "high");
}

TEST(Knob, ElementAndActivityDecideWhetherTheKnobIsEnabled)
{
    KnobTree t;
    CKnob* k = t.knob("t1");
    ASSERT_NE(k, nullptr);
    EXPECT_FALSE(k->isDisabled);
    EXPECT_DOUBLE_EQ(k->value, 0.5);
    ASSERT_EQ(takeText(k->setAttribute(CString("element"), CString("-1"), true)), "");
    EXPECT_TRUE(k->isDisabled);
    ASSERT_EQ(takeText(k->setAttribute(CString("element"), CString("2"), true)), "");
    EXPECT_FALSE(k->isDisabled);
    EXPECT_DOUBLE_EQ(k->value, 1.0);
    // A notice equal to the shown value does not redraw.
    k->isFullyDirty = false;
    ASSERT_EQ(takeText(k->onUIParamChange(k->uiParam, 0, 0)), "");
    EXPECT_FALSE(k->isFullyDirty);
    // Another element's notice is not this knob's.
    t.setNorm("trim", 0, 1, 0.25);
    EXPECT_DOUBLE_EQ(k->value, 1.0);
}
