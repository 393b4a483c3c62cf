// The UI-parameter controller over a real instance: drags scale, shift or
// set values at the user's precision, quantise discrete parameters, follow
// linked groups and make one undo entry per gesture; wheel steps, scale and
// reset commands; the scale read-out; ranges and settings that are not
// usable change nothing.
#include "ControlsTestSupport.h"
#include "GraphTestSupport.h"

#include "Core/ObjectTestSupport.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// A logging pad of 200 x 100 points holding a ui-param ("ui-param", bound
// to a bridge in the current group) and a controller on it.
struct PadTree : ValueControlsTree {
    explicit PadTree(double scale = 1.0) : ValueControlsTree(scale) {}

    // Builds the parameter, the optional count and the group list before the controller, which
    // names them as siblings with ^. The checks are EXPECT because gtest's ASSERT needs a void
    // function; after a failure the caller may therefore get null.
    CUIParamController* make(const char* bridgeName, ViewAttrs attrs = {}, const char* countBridge = nullptr)
    {
        EXPECT_EQ(addView(root(), "test:param-pad", "pad",
                      {{"placement", "overlay"}, {"outer-border", "L20 T150"}, {"width", "200"}, {"height", "100"}},
                      &pad),
            "");
        EXPECT_EQ(addView(pad, "ui:ui-param", "ui-param",
                      {{"bridge", std::string("ui.") + bridgeName + "-bridge"}, {"group-selector", "ui.groupsel"}}),
            "");
        if (countBridge) {
            EXPECT_EQ(addView(pad, "ui:ui-param", "count", {{"bridge", std::string("ui.") + countBridge + "-bridge"}}),
                "");
            attrs.push_back({"ui-param-count", "^count"});
        }
        EXPECT_EQ(addView(pad, "ui:value-list-manual", "groups", {}), "");
        attrs.push_back({"ui-param", "^ui-param"});
        attrs.push_back({"active-audio-groups", "^groups"});
        EXPECT_EQ(addView(pad, "ui:ui-param-controller", "controller", attrs, &controller), "");
        pump();
        EXPECT_EQ(frame(), "");
        // Taken last, so whatever the setup put into the history is not counted as a gesture.
        entries = historyTitles().size();
        return controller;
    }
    // The pointer at (x, y) points of the pad.
    void pointAt(double x, double y) { move("ui.main.pad", x, y); }
    // Reads through the controller's own parameter object, while values() of the tree looks at the
    // audio side; tests compare both.
    double value(int32_t element = 0) { return controller->uiParam->getNormValue(element, -1).values[0]; }
    // Undo entries made since the controller was made.
    std::vector<std::string> newEntries()
    {
        // The mark in entries does not move here, so a second call returns the earlier entries
        // again together with the later ones.
        pump();
        const std::vector<std::string> all = historyTitles();
        // The min keeps the start inside the vector when the history is shorter than the mark; the
        // result is then empty.
        return std::vector<std::string>(all.begin() + std::min(entries, all.size()), all.end());
    }
    // Items are "title;number" with numbers from 1, while setNorm and values count groups from 0:
    // "Side;2" is group 1. A failed ASSERT leaves only this helper, before linking is switched on,
    // and the test goes on.
    void linkGroups(const std::vector<std::string>& items)
    {
        CStringList list;
        for (const std::string& i : items)
            strListAddCStr(list, i.c_str());
        auto* groups = dynamic_cast<CValueList*>(find("ui.main.pad.groups"));
        ASSERT_NE(groups, nullptr);
        ASSERT_EQ(takeText(groups->setValues(list)), "");
        controller->linkedGroupsEnabled = true;
    }

    CView* pad = nullptr;
    CUIParamController* controller = nullptr;
    size_t entries = 0;
};

} // namespace

// A drag must move the value equally far per point at either backing scale. At scale 2, 10 points
// are 20 pixels at 0.05 / 2 each, which is 0.5, so 0.40 becomes 0.90. Upward travel raises the
// value.
TEST(UIParamController, DragsShiftByTheValuePerPointOfTheWindow)
{
    struct Case {
        double backing;
        bool vertical;
        bool fine;
        double dx, dy; // points
        double expected;
    };
    // Drag factor 0.05 (precision 0); fine: 2/3.
    const Case cases[] = {
        {2.0, true, false, 0, -10, 0.90},
        {2.0, true, true, 0, -10, 0.40 + 0.5 * 2.0 / 3.0},
        {1.0, true, false, 0, 4, 0.20},
        {1.0, false, false, 6, 0, 0.70},
        {1.0, false, false, 0, -6, 0.40},
    };
    // The last two cases use the horizontal axis: 6 points right add 0.30, while 6 points up
    // change nothing. That unmoved drag is still expected to leave one undo entry.
    for (const Case& c : cases) {
        PadTree t(c.backing);
        ASSERT_EQ(t.error, "");
        t.setNorm("level", 0, 0, 0.40);
        CUIParamController* k = t.make("level", {{"is-vertical", c.vertical ? "true" : "false"}});
        ASSERT_NE(k, nullptr);
        t.pointAt(100, 50);
        k->beginDrag(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
        // The factor counts per pixel, hence the division by the backing scale.
        EXPECT_DOUBLE_EQ(k->drag.dragFactor, 0.05 / c.backing);
        t.pointAt(100 + c.dx, 50 + c.dy);
        k->updateDrag(c.fine, false, true);
        EXPECT_NEAR(t.value(), c.expected, 1e-9) << c.backing << " " << c.dx << " " << c.dy;
        k->endDrag();
        EXPECT_FALSE(k->isDragging());
        EXPECT_EQ(t.newEntries(), std::vector<std::string>({"Level change (1)"}));
        EXPECT_NEAR(t.values("level")[0], c.expected, 1e-9);
        // The undo entry restores the audio side.
        t.undo();
        EXPECT_NEAR(t.values("level")[0], 0.40, 1e-9);
    }
}

// Follows one drag beyond the end of the range and back, to pin down which part of the excess
// travel is remembered.
TEST(UIParamController, TravelPastTheRangeIsIgnoredAndReversesAtOnce)
{
    PadTree t;
    t.setNorm("level", 0, 0, 0.90);
    CUIParamController* k = t.make("level", {{"is-vertical", "true"}});
    t.pointAt(100, 50);
    k->beginDrag(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
    // 10 points up add 0.5 to 0.90.
    t.pointAt(100, 40); // 1.4: held at the end of the range
    k->updateDrag(false, false, true);
    EXPECT_DOUBLE_EQ(t.value(), 1.0);
    t.pointAt(100, 30); // further travel is not counted
    k->updateDrag(false, false, true);
    // Only the first 0.5 was kept, so 10 points down take it off again: 0.90 + 0.5 - 0.5 = 0.90.
    // Had the second move counted too, the sum would still be 1.4 and the value would stick at
    // 1.0.
    t.pointAt(100, 40); // so moving back comes down at once
    k->updateDrag(false, false, true);
    EXPECT_NEAR(t.value(), 0.90, 1e-9);
    k->endDrag();
}

TEST(UIParamController, DiscreteValuesAreWholeStepsAndLinkedGroupsKeepTheirOffsets)
{
    {
        PadTree t;
        t.setNorm("steps4", 0, 0, 0.0);
        CUIParamController* k = t.make("steps4", {{"is-vertical", "true"}});
        t.pointAt(100, 50);
        k->beginDrag(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
        // 6 points at 0.05 give 0.30; the nearest whole step is plain 1, which is 1 / 4 = 0.25.
        t.pointAt(100, 44); // 0.30 is plain 1.2
        k->updateDrag(false, false, true);
        EXPECT_DOUBLE_EQ(t.value(), 0.25);
        k->endDrag();
    }
    PadTree t;
    // The arguments after the name are group, element and normalised value.
    t.setNorm("level", 0, 0, 0.2);
    t.setNorm("level", 1, 0, 0.5);
    CUIParamController* k = t.make("level", {{"is-vertical", "true"}});
    t.linkGroups({"Main;1", "Side;2"});
    t.pointAt(100, 50);
    k->beginDrag(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
    // 2 points add 0.1 to each group, so the distance of 0.3 between them stays. Both writes share
    // one entry, and the single undo below must restore both groups.
    t.pointAt(100, 48);
    k->updateDrag(false, false, true);
    k->endDrag();
    EXPECT_EQ(t.newEntries().size(), 1u);
    EXPECT_NEAR(t.values("level", 0)[0], 0.3, 1e-9);
    EXPECT_NEAR(t.values("level", 1)[0], 0.6, 1e-9);
    t.undo();
    EXPECT_NEAR(t.values("level", 0)[0], 0.2, 1e-9);
    EXPECT_NEAR(t.values("level", 1)[0], 0.5, 1e-9);
}

// With a rate set, updateDrag only stores the value in pendingValues and the timer writes it.
// endDrag has to write what is still pending before it closes the gesture, or the last movement
// would be lost.
TEST(UIParamController, AnUpdateRateWritesOncePerTickAndEndDragFlushesFirst)
{
    PadTree t;
    t.setNorm("level", 0, 0, 0.40);
    CUIParamController* k = t.make("level", {{"is-vertical", "true"}, {"update-fps", "15"}});
    ASSERT_NE(k->updateTimer, nullptr);
    EXPECT_EQ(k->updateTimer->getAttrInt("fps"), 15);
    t.pointAt(100, 50);
    k->beginDrag(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
    // Three updates leave one pending value, as each replaces the one before it for the same
    // element.
    for (double y : {48.0, 46.0, 44.0}) {
        t.pointAt(100, y);
        k->updateDrag(false, false, true);
    }
    EXPECT_DOUBLE_EQ(t.value(), 0.40) << "nothing written between ticks";
    EXPECT_EQ(k->pendingValues.count(), 1);
    // At 15 fps a tick is due after about 0.067 s, so 0.07 s crosses exactly one. The latest
    // position is 6 points up: 0.40 + 0.30 = 0.70.
    t.step(0.07);
    EXPECT_NEAR(t.value(), 0.70, 1e-9) << "the latest value at the tick";
    EXPECT_EQ(k->pendingValues.count(), 0);
    // 8 points from the start make 0.80; no tick follows, so only endDrag can write it.
    t.pointAt(100, 42);
    k->updateDrag(false, false, true);
    k->endDrag();
    EXPECT_NEAR(t.value(), 0.80, 1e-9);
    EXPECT_EQ(t.newEntries(), std::vector<std::string>({"Level change (1)"}));
    EXPECT_NEAR(t.values("level")[0], 0.80, 1e-9);
    // 0 removes the timer.
    ASSERT_EQ(takeText(k->setUpdateFps(0)), "");
    // Both the pointer and the tree are checked, since the controller must not keep pointing at a
    // timer that is gone.
    EXPECT_EQ(k->updateTimer, nullptr);
    EXPECT_EQ(t.find("ui.main.pad.controller.update-timer"), nullptr);
}

// Covers how a range is chosen: -1 for first and count takes the elements from the count
// parameter, other negative numbers are refused.
TEST(UIParamController, RangesCountsAndAnchors)
{
    PadTree t;
    CUIParamController* k = t.make("points", {{"is-vertical", "true"}}, "count");
    // A count of plain 3.6 controls elements 0..3.
    k->beginDrag(CUIParamController::kModeShift, -1, -1, nullptr, false, false);
    EXPECT_TRUE(k->isDragging());
    EXPECT_EQ(k->startValues.count, 4);
    EXPECT_EQ(k->firstElement, 0);
    // Values 0.2, 0.6, 0.9, 0.4: the middle of the spread.
    EXPECT_DOUBLE_EQ(k->anchor, 0.55);
    k->endDrag();

    // Ranges below -1 and a count parameter below 0 start nothing.
    struct Case {
        int32_t first, count;
        double countValue;
    };
    // The first two rows have a bad range with a usable count parameter; the last two have allowed
    // ranges that fail only because the count parameter reads -1.
    const Case unusable[] = {{-2, 1, 3.0}, {0, -2, 3.0}, {-1, -1, -1.0}, {0, -1, -1.0}};
    for (const Case& c : unusable) {
        // Turns a plain count into the normalised value for a range of -2 to 8: 3.0 becomes 0.5
        // and -1.0 becomes 0.1.
        t.setNorm("count", 0, 0, (c.countValue + 2.0) / 10.0);
        k->beginDrag(CUIParamController::kModeShift, c.first, c.count, nullptr, false, false);
        EXPECT_FALSE(k->isDragging()) << c.first << " " << c.count << " " << c.countValue;
        // A scale of 0 would pull the values onto the anchor, so a range wrongly accepted would
        // show up as an undo entry.
        k->scaleElements(c.first, c.count, 0.0);
        k->resetElements(c.first, c.count);
        EXPECT_EQ(t.newEntries().size(), 0u);
    }

    // Axis zero without a bridge: the middle.
    ASSERT_EQ(t.addView(t.pad, "ui:ui-param", "simple", {{"is-simple-attr", "true"}}), "");
    ASSERT_EQ(t.addView(t.pad, "ui:ui-param-controller", "zero", {{"ui-param", "^simple"}, {"is-axis-zero", "true"}}),
        "");
    auto* zero = t.get<CUIParamController>("ui.main.pad.zero");
    ASSERT_NE(zero, nullptr);
    // The controller was only just added, so its references are resolved by hand before the anchor
    // is computed from them.
    zero->resolveReferences();
    EXPECT_DOUBLE_EQ(zero->computeAnchor(), 0.5);
}

// Drives a scale drag through the named events instead of direct calls. The start event shows the
// read-out's parent and the finish event hides it again.
TEST(UIParamController, ScaleDragsShowTheirPercentageInTheReadout)
{
    PadTree t;
    ASSERT_EQ(t.addView(t.root(), "core:object", "holder", {{"is-hidden", "1"}}), "");
    ASSERT_EQ(t.addView(t.find("ui.main.holder"), "core:object", "readout", {{"title", ""}}), "");
    CUIParamController* k =
        t.make("points", {{"is-vertical", "true"}, {"is-axis-zero", "true"}, {"scale-readout", "ui.main.holder.readout"}});
    CObject* readout = t.find("ui.main.holder.readout");
    CObject* holder = t.find("ui.main.holder");
    t.pointAt(100, 50);
    // The range travels in the event's arguments: elements 1 and 2, so element 0 must keep its
    // 0.2.
    CAttrMap range;
    attrMapFindOrInsertCStr(range, "element").setInt(1);
    attrMapFindOrInsertCStr(range, "element-count").setInt(2);
    ASSERT_EQ(takeText(k->runEventWithArgs(CString("start-scale"), range)), "");
    EXPECT_EQ(str(readout->getAttrString("title")), "100%");
    EXPECT_EQ(holder->getAttrInt("is-hidden"), 0);
    EXPECT_DOUBLE_EQ(k->anchor, 0.0) << "display zero of a range from 0";
    struct Step {
        double y;
        const char* title;
        double element1, element2;
    };
    // d = 0.5 halves the distances from the anchor, d = -0.25 gives 125 %.
    const Step steps[] = {{60, "50%", 0.3, 0.45}, {45, "125%", 0.75, 1.0}};
    for (const Step& s : steps) {
        t.pointAt(100, s.y);
        CAttrMap args;
        ASSERT_EQ(takeText(k->runEventWithArgs(CString("advance-scale"), args)), "");
        EXPECT_EQ(str(readout->getAttrString("title")), s.title);
        EXPECT_NEAR(t.value(1), s.element1, 1e-9) << s.title;
        EXPECT_NEAR(t.value(2), s.element2, 1e-9) << s.title;
        EXPECT_NEAR(t.value(0), 0.2, 1e-9) << "outside the range";
    }
    ASSERT_EQ(takeText(k->runEvent(CString("finish-scale"))), "");
    EXPECT_EQ(holder->getAttrInt("is-hidden"), 1);
    EXPECT_EQ(t.newEntries(), std::vector<std::string>({"Points change (1)"}));
}

// Continuous parameters move by the wheel factor times the delta; discrete ones move by one whole
// step per event.
TEST(UIParamController, WheelStepsAreOneMergedEntryPerElement)
{
    PadTree t;
    CUIParamController* k = t.make("level");
    struct Case {
        double from, delta;
        bool fine;
        double expected;
    };
    // Wheel factor 0.2, fine 2/3; the result stays within 0..1.
    const Case cases[] = {{0.50, 1.0, false, 0.70}, {0.98, 0.5, false, 1.0}, {0.50, -1.0, true, 0.50 - 0.2 * 2.0 / 3.0},
        {0.05, -1.0, false, 0.0}};
    for (const Case& c : cases) {
        t.setNorm("level", 0, 0, c.from);
        k->applyWheelDelta(0, 1, c.fine, c.delta);
        EXPECT_NEAR(t.value(), c.expected, 1e-9) << c.from << " " << c.delta;
    }
    // Discrete 0..10: one plain unit per event, whatever the delta.
    PadTree d;
    CUIParamController* s = d.make("steps10");
    d.setNorm("steps10", 0, 0, 0.5);
    // One plain unit of ten is 0.1, and each row starts from the result of the row before.
    const std::pair<double, double> steps[] = {{0.5, 0.6}, {-3.0, 0.5}, {0.005, 0.4}};
    for (const auto& [delta, expected] : steps) {
        s->applyWheelDelta(0, 1, false, delta);
        EXPECT_NEAR(d.value(), expected, 1e-9) << delta;
    }
    // Consecutive steps on one element merge; another element is an entry
    // of its own.
    const std::vector<std::string> merged = d.newEntries();
    EXPECT_EQ(merged.size(), 1u);
    d.entries = d.historyTitles().size();
    PadTree p;
    CUIParamController* q = p.make("points");
    // Two steps of 0.2 take element 0 from 0.2 to 0.6 in one entry; one step takes element 1 from
    // 0.6 to 0.8 in a second.
    q->applyWheelDelta(0, 1, false, 1.0);
    q->applyWheelDelta(0, 1, false, 1.0);
    q->applyWheelDelta(1, 1, false, 1.0);
    EXPECT_EQ(p.newEntries().size(), 2u);
    EXPECT_NEAR(p.value(0), 0.6, 1e-9);
    EXPECT_NEAR(p.value(1), 0.8, 1e-9);
}

// The wheel may act during a drag only until the drag has written its first value.
TEST(UIParamController, AWheelStepInsideADragMovesItsStart)
{
    PadTree t;
    t.setNorm("level", 0, 0, 0.5);
    CUIParamController* k = t.make("level", {{"is-vertical", "true"}});
    t.pointAt(100, 50);
    k->beginDrag(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
    k->applyWheelDelta(0, 1, false, 1.0);
    EXPECT_NEAR(t.value(), 0.7, 1e-9);
    // The start value has to follow the wheel, because updateDrag works from it: 0.7 + 2 * 0.05 =
    // 0.8. With the old start of 0.5 the next move would jump back to 0.6.
    EXPECT_NEAR(k->startValues[0], 0.7, 1e-9);
    t.pointAt(100, 48);
    k->updateDrag(false, false, true);
    EXPECT_NEAR(t.value(), 0.8, 1e-9);
    // Once the drag wrote, the wheel waits for its end.
    k->applyWheelDelta(0, 1, false, 1.0);
    EXPECT_NEAR(t.value(), 0.8, 1e-9);
    k->endDrag();
}

TEST(UIParamController, ScaleMirrorsAboutTheAxisAndResetFollowsTheLinkedGroups)
{
    PadTree t;
    t.setNorm("bipolar", 0, 0, 0.7);
    CUIParamController* k = t.make("bipolar", {{"is-axis-zero", "true"}});
    CAttrMap args;
    // The factor is passed as text. The axis zero of this parameter lies at 0.5, so -1 mirrors 0.7
    // to 0.5 - 0.2 = 0.3.
    attrMapFindOrInsertCStr(args, "scale").setText(CString("-1.0"));
    ASSERT_EQ(takeText(k->runEventWithArgs(CString("scale"), args)), "");
    EXPECT_NEAR(t.value(), 0.3, 1e-9);
    EXPECT_EQ(t.newEntries(), std::vector<std::string>({"Bipolar change (1)"}));

    // The reset takes the groups the display lists now.
    PadTree r;
    r.setNorm("level", 0, 0, 0.9);
    r.setNorm("level", 1, 0, 0.8);
    r.setNorm("level", 2, 0, 0.7);
    CUIParamController* c = r.make("level");
    // The list leaves out group 0, so the reset must leave its 0.9 alone although it is the group
    // the controller shows. Groups 1 and 2 return to 0.5, and unlike a linked drag this makes two
    // entries.
    r.linkGroups({"Side;2", "Third;3"});
    c->resetElements(0, 1);
    r.pump();
    EXPECT_NEAR(r.values("level", 0)[0], 0.9, 1e-9);
    EXPECT_NEAR(r.values("level", 1)[0], 0.5, 1e-9);
    EXPECT_NEAR(r.values("level", 2)[0], 0.5, 1e-9);
    EXPECT_EQ(r.newEntries().size(), 2u);
}

// The settings object is destroyed after the controller was built, so each later use has to cope
// with its absence.
TEST(UIParamController, WithoutGlobalSettingsThePrecisionsOfSettingZeroServe)
{
    PadTree t;
    t.setNorm("level", 0, 0, 0.4);
    CUIParamController* k = t.make("level", {{"is-vertical", "true"}});
    t.find("ui.global-settings")->destroy();
    LogCapture log;
    t.pointAt(100, 50);
    k->beginDrag(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
    // The fallback factors equal those in the other tests: 0.05 per point for drags, and 0.2 per
    // wheel step below.
    EXPECT_DOUBLE_EQ(k->drag.dragFactor, 0.05);
    t.pointAt(100, 48);
    k->updateDrag(false, false, true);
    EXPECT_NEAR(t.value(), 0.5, 1e-9);
    k->endDrag();
    k->applyWheelDelta(0, 1, false, 1.0);
    EXPECT_NEAR(t.value(), 0.7, 1e-9);
    int reports = 0;
    // A drag and a wheel step both ran without settings, yet the message may appear only once.
    for (const std::string& line : log.lines)
        reports += line.find("No global settings") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

// In absolute mode the caller supplies the value through setDragValue; pointer travel does not set
// it.
TEST(UIParamController, AbsoluteDragsSetEveryDraggedElement)
{
    PadTree t;
    CUIParamController* k = t.make("points");
    // Outside a drag the call must be ignored, so element 0 keeps its 0.2.
    k->setDragValue(0.1);
    EXPECT_NEAR(t.value(0), 0.2, 1e-9) << "no drag";
    k->beginDrag(CUIParamController::kModeAbsolute, 1, 2, nullptr, false, false);
    EXPECT_FALSE(k->moveCursor);
    // The pointer has not moved, and the elements get their value from the next call.
    k->updateDrag(false, false, true);
    k->setDragValue(0.1);
    EXPECT_NEAR(t.value(0), 0.2, 1e-9);
    EXPECT_NEAR(t.value(1), 0.1, 1e-9);
    EXPECT_NEAR(t.value(2), 0.1, 1e-9);
    k->endDrag();
    EXPECT_EQ(t.newEntries(), std::vector<std::string>({"Points change (1)"}));
}

// A surface named by the controller overrides its update rate and narrows which elements a scale
// drag moves.
TEST(UIParamController, AControlSurfaceSetsTheRateAndLimitsScalingToItsSelection)
{
    PadTree t;
    CTestSurface* surface = nullptr;
    ASSERT_EQ(t.addView(t.root(), "test:surface", "surface",
                  {{"placement", "overlay"}, {"width", "10"}, {"height", "10"}, {"update-fps", "15"}}, &surface),
        "");
    ASSERT_NE(surface, nullptr);
    // Element 0 is in the dragged range but not in this selection.
    surface->selected = {1, 2};
    CUIParamController* k = t.make("points", {{"is-vertical", "true"}, {"control-surface", "ui.main.surface"}});
    k->resolveReferences();
    ASSERT_NE(k->controlSurface, nullptr);
    ASSERT_NE(k->updateTimer, nullptr);
    EXPECT_EQ(k->updateTimer->getAttrInt("fps"), 15);
    // The surface's rate rules.
    ASSERT_EQ(takeText(k->setAttrInt(CString("update-fps"), 30, true)), "");
    EXPECT_EQ(k->updateTimer->getAttrInt("fps"), 15);
    // Scaling about the middle of the spread (0.2 .. 0.9) moves only the
    // selected points.
    t.pointAt(100, 50);
    k->beginDrag(CUIParamController::kModeScale, 0, 3, nullptr, false, false);
    t.pointAt(100, 60); // d 0.5
    // With the timer active the values may still be pending here; endDrag writes them before the
    // checks. The anchor is (0.2 + 0.9) / 2 = 0.55, taken with the unselected element included.
    // Half the distance gives 0.55 + 0.025 = 0.575 and 0.55 + 0.175 = 0.725.
    k->updateDrag(false, false, false);
    k->endDrag();
    EXPECT_NEAR(t.value(0), 0.2, 1e-9);
    EXPECT_NEAR(t.value(1), 0.575, 1e-9);
    EXPECT_NEAR(t.value(2), 0.725, 1e-9);
    EXPECT_EQ(t.newEntries(), std::vector<std::string>({"Points change (1)"}));
}

// Two controllers on one bridge drag together, and the follower relies on the master's open change
// instead of opening its own, so a single undo restores both elements.
TEST(UIParamController, AFollowerOnItsMastersBridgeWritesIntoTheMastersEntry)
{
    PadTree t;
    t.setNorm("points", 0, 0, 0.2);
    t.setNorm("points", 0, 1, 0.6);
    CUIParamController* master = t.make("points", {{"is-vertical", "true"}});
    // This parameter starts at element 1 of the bridge, so the follower's element 0 is the second
    // point.
    ASSERT_EQ(t.addView(t.pad, "ui:ui-param", "second", {{"bridge", "ui.points-bridge"}, {"element", "1"}}), "");
    ASSERT_EQ(t.addView(t.pad, "ui:ui-param-controller", "follower",
                  {{"ui-param", "^second"}, {"is-vertical", "true"}, {"sensitivity", "3"}}),
        "");
    auto* follower = t.get<CUIParamController>("ui.main.pad.follower");
    ASSERT_NE(follower, nullptr);
    t.pointAt(100, 50);
    // The master has to begin first, as the follower is handed it as an argument and takes over
    // its drag factor.
    master->beginDrag(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
    follower->beginDrag(CUIParamController::kModeShift, 0, 1, master, false, false);
    // The master's value scale, not the follower's sensitivity.
    EXPECT_DOUBLE_EQ(follower->drag.dragFactor, master->drag.dragFactor);
    // 2 points at the shared factor of 0.05 add 0.1 to both; the follower's own sensitivity of 3
    // plays no part.
    t.pointAt(100, 48);
    master->updateDrag(false, false, true);
    follower->updateDrag(false, false, true);
    EXPECT_TRUE(master->isChangeOpen);
    EXPECT_FALSE(follower->isChangeOpen);
    EXPECT_NEAR(t.value(0), 0.3, 1e-9);
    EXPECT_NEAR(t.value(1), 0.7, 1e-9);
    // The follower ends first, while the master's change is still open to take anything it has
    // left to write.
    follower->endDrag();
    master->endDrag();
    EXPECT_EQ(t.newEntries().size(), 1u);
    EXPECT_NEAR(t.values("points")[1], 0.7, 1e-9);
    t.undo();
    EXPECT_NEAR(t.values("points")[0], 0.2, 1e-9);
    EXPECT_NEAR(t.values("points")[1], 0.6, 1e-9);
}
