// The knob's input: angle positions, where a press starts which gesture,
// double clicks, "adjust-value", the multi-change display's offset and Alt,
// and the ganged knobs (Ctrl in a left drag, right drags, inversion, reset,
// no range stop, a disabled follower).
#include "ControlsTestSupport.h"

#include "UI/Controls/Values/Knob.h"
#include "UI/Controls/Values/MultiChangeDisplay.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Params/UIParam.h"

#include <gtest/gtest.h>

#include <string>

using namespace dax;
using namespace daxtest;

namespace {

// Fixture built afresh by each test that needs knobs, so parameter values, settings and history
// entries do not leak from one test to the next. The lookups run before the frame is drawn.
struct InputTree : ValueControlsTree {
    InputTree() : ValueControlsTree(1.0, "Knobs.xml")
    {
        k1 = knob("k1");
        k2 = knob("k2");
        k3 = knob("k3");
        settings = get<CGlobalSettings>("ui.global-settings");
        // EXPECT and not ASSERT, because a gtest ASSERT returns from its function and cannot be
        // used in a constructor. A failed frame is reported, but the test goes on.
        EXPECT_EQ(frame(), "");
    }
    CKnob* knob(const char* panel) { return get<CKnob>(path(panel).c_str()); }
    // Builds the full view path from the panel's short name: "k1" becomes "ui.main.k1.knob-base".
    static std::string path(const char* panel) { return std::string("ui.main.") + panel + ".knob-base"; }
    // The shown display value of a knob.
    static double display(CKnob* k) { return k->uiParam->normToDisplay(0, k->value); }
    CKnob *k1 = nullptr, *k2 = nullptr, *k3 = nullptr;
    CGlobalSettings* settings = nullptr;
};

// Event arguments as a knob handler receives them. A flag that is not listed is left out of the
// map, not stored as false, so the tests also rely on the handlers taking a missing flag as unset.
CAttrMap argsAt(double x, double y, std::initializer_list<const char*> flags = {})
{
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "x").setDouble(x);
    attrMapFindOrInsertCStr(args, "y").setDouble(y);
    for (const char* flag : flags)
        attrMapFindOrInsertCStr(args, flag).setBool(true);
    return args;
}

platform::Modifiers ctrlHeld()
{
    platform::Modifiers m;
    m.isCtrl = true;
    return m;
}

} // namespace

TEST(KnobInput, AnglePositionsOverTheProductsZone)
{
    // The travel starts at 0.89, wraps at 1 and ends at 0.60, so it is 1 - 0.89 + 0.60 = 0.71 of a
    // turn long. For t = 0.25 that gives (0.25 + 0.11) / 0.71 = 0.507042. In the gap between 0.60
    // and 0.89 the nearer end wins: 0.70 gives 1 and 0.80 gives 0.
    struct Case {
        double t, position;
    };
    for (const Case c : {Case {0.70, 1.0}, Case {0.80, 0.0}, Case {0.89, 0.0}, Case {0.60, 1.0},
             Case {0.25, 0.507042}, Case {0.0, 0.154930}, Case {0.5, 0.859155}})
        EXPECT_NEAR(CKnob::anglePosition(c.t, 0.89, 0.60), c.position, 1e-6) << c.t;
}

TEST(KnobInput, ThePressPointChoosesTheGesture)
{
    InputTree t;
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.loadError, "");
    CKnob* k = t.k1;
    ASSERT_NE(k, nullptr);
    // Whole numbers, so the distances compare exactly.
    k->pixelCenter[0] = 44.0;
    k->pixelCenter[1] = 40.0;
    k->innerRadiusPx = 10.0;
    k->outerRadiusPx = 20.0;
    struct Case {
        double x, y;
        bool radial;
        int32_t mode;
    };
    // The points lie 9.5, 10, 19.5 and 20 below the centre. At exactly the inner radius the radial
    // setting already picks mode 2, and at exactly the outer radius no drag starts in either
    // setting, so both comparisons leave their own radius out.
    for (const Case c : {Case {44, 49.5, false, 1}, Case {44, 50, false, 1}, Case {44, 50, true, 2},
             Case {44, 59.5, true, 2}, Case {44, 60, true, 0}, Case {44, 60, false, 0}}) {
        // Set before the press, since it is the press that picks the mode.
        t.settings->radialKnobMode = c.radial;
        CAttrMap press = argsAt(c.x, c.y);
        ASSERT_EQ(takeText(k->onMousePress(press)), "");
        EXPECT_EQ(k->dragMode, c.mode) << c.x << " " << c.y << " " << c.radial;
        EXPECT_EQ(k->controller->isDragging(), c.mode != 0);
        // The release carries no coordinates or flags, and it has to succeed after a press that
        // started no drag as well.
        CAttrMap release;
        ASSERT_EQ(takeText(k->onMouseRelease(release)), "");
        EXPECT_EQ(k->dragMode, 0);
    }
    // The ring in radial mode: straight up from the centre is 0.507.
    t.settings->radialKnobMode = true;
    CAttrMap up = argsAt(44, 25);
    // The point is 15 above the centre, between the radii 10 and 20. There is no move before the
    // release, so the press alone must set the value, and as the position is absolute, the presses
    // in the loop above do not affect the result.
    ASSERT_EQ(takeText(k->onMousePress(up)), "");
    CAttrMap release;
    ASSERT_EQ(takeText(k->onMouseRelease(release)), "");
    t.pump();
    EXPECT_NEAR(t.norm("level", 0), 0.36 / 0.71, 1e-9);
}

TEST(KnobInput, DoubleClickResetsAndAdjustValueSubtractsInOneStep)
{
    InputTree t;
    t.setNorm("level", 0, 0, 0.9);
    // With the layout's own geometry the point (44, 36) is well inside the inner radius, so the
    // missing drag comes from the double click and not from the place.
    CAttrMap press = argsAt(44, 36, {"is-double-click"});
    ASSERT_EQ(takeText(t.k1->onMousePress(press)), "");
    EXPECT_EQ(t.k1->dragMode, 0);
    t.pump();
    EXPECT_DOUBLE_EQ(t.norm("level", 0), 0.5);

    // "2,5" lowers the display value by 2.5 (trim: display -1 .. 3).
    CKnob* single = t.knob("t2");
    ASSERT_NE(single, nullptr);
    // Counted before the loop, so that the check at the end covers all four events together.
    const size_t before = t.historyTitles().size();
    const double shown = InputTree::display(single);
    struct Case {
        const char* delta;
        double change;
    };
    // A zero, a text that is no number and an empty text leave the value alone, and the comma is
    // read as a decimal separator. The real change comes last, so each case can be compared with
    // the same starting value.
    for (const Case c : {Case {"0", 0.0}, Case {"x", 0.0}, Case {"", 0.0}, Case {"2,5", -2.5}}) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "delta").setText(CString(c.delta));
        ASSERT_EQ(takeText(single->runEventWithArgs(CString("adjust-value"), args)), "");
        t.pump();
        EXPECT_NEAR(InputTree::display(single), shown + c.change, 1e-9) << c.delta;
    }
    // Four events add one history entry, so the ones that change nothing must not leave empty undo
    // steps behind.
    EXPECT_EQ(t.historyTitles().size(), before + 1);
}

TEST(KnobInput, AltShowsTheDisplayAboveTheLabelsButNotForASingleGroup)
{
    InputTree t;
    auto* display = t.get<CMultiChangeDisplay>("ui.main.k1.knob-base.multichange-display");
    ASSERT_NE(display, nullptr);
    CAttrMap press = argsAt(44, 36, {"is-alt"});
    ASSERT_EQ(takeText(t.k1->onMousePress(press)), "");
    EXPECT_TRUE(display->isShown());
    // With the labels on the display stands at -62, and with them off at -50, so the labels
    // account for 12. The setting is changed between two presses because the offset is checked
    // anew after each press.
    EXPECT_EQ(display->getAttrInt("offset-y"), -62);
    EXPECT_TRUE(t.k1->controller->linkedGroupsEnabled);
    CAttrMap none;
    ASSERT_EQ(takeText(t.k1->onMouseRelease(none)), "");
    EXPECT_FALSE(display->isShown());
    t.settings->showKnobLabels = false;
    ASSERT_EQ(takeText(t.k1->onMousePress(press)), "");
    EXPECT_EQ(display->getAttrInt("offset-y"), -50);
    ASSERT_EQ(takeText(t.k1->onMouseRelease(none)), "");

    // Outside the disc Alt still shows it, without a gesture.
    CAttrMap outside = argsAt(2, 2, {"is-alt"});
    // The point (2, 2) is more than 50 from the knob's centre, beyond the outer radius, so the
    // mode stays 0 while the display still appears.
    ASSERT_EQ(takeText(t.k1->onMousePress(outside)), "");
    EXPECT_EQ(t.k1->dragMode, 0);
    EXPECT_TRUE(display->isShown());
    ASSERT_EQ(takeText(t.k1->onMouseRelease(none)), "");

    CKnob* single = t.knob("single");
    auto* singleDisplay = t.get<CMultiChangeDisplay>("ui.main.single.knob-base.multichange-display");
    // The display must exist here, otherwise the check that it stays hidden would say nothing. The
    // press itself still starts the usual relative drag.
    ASSERT_TRUE(single && singleDisplay);
    ASSERT_EQ(takeText(single->onMousePress(press)), "");
    EXPECT_EQ(single->dragMode, 1);
    EXPECT_FALSE(singleDisplay->isShown());
    EXPECT_FALSE(single->controller->linkedGroupsEnabled);
    ASSERT_EQ(takeText(single->onMouseRelease(none)), "");
}

TEST(KnobInput, CtrlInALeftDragGangsTheLinkedKnobsWhileHeld)
{
    InputTree t;
    ASSERT_TRUE(t.k1 && t.k2 && t.k3);
    const std::string p1 = InputTree::path("k1");
    const double b1 = InputTree::display(t.k1), b2 = InputTree::display(t.k2), b3 = InputTree::display(t.k3);
    t.press(p1.c_str(), 44, 36);
    // Ctrl arrives only with this move, not with the press, so the gang has to be engaged in the
    // middle of a running drag. The follower gets a drag mode of its own.
    t.move(p1.c_str(), 44, 34, ctrlHeld());
    EXPECT_TRUE(t.k1->gangedEngaged);
    EXPECT_EQ(t.k2->dragMode, 1);
    t.move(p1.c_str(), 44, 30, ctrlHeld());
    t.pump();
    const double d = InputTree::display(t.k1) - b1;
    // Without this check the comparisons below would also hold if nothing had moved.
    ASSERT_GT(d, 0.0);
    // The change is compared in display units and measured from before the press, so a follower
    // must not miss the part of the travel in which it was engaged.
    EXPECT_NEAR(InputTree::display(t.k2) - b2, d, 1e-9);
    EXPECT_NEAR(InputTree::display(t.k3) - b3, d, 1e-9) << "left drags are never inverted";
    // Ctrl released: the others stop, the knob's own drag goes on.
    t.move(p1.c_str(), 44, 28);
    EXPECT_FALSE(t.k1->gangedEngaged);
    EXPECT_EQ(t.k2->dragMode, 0);
    // Taken after Ctrl was let go, so the later moves up to 24 must leave this value untouched
    // while the first knob goes on.
    const double held2 = InputTree::display(t.k2);
    t.move(p1.c_str(), 44, 24);
    t.release(p1.c_str(), 44, 24);
    t.pump();
    EXPECT_GT(InputTree::display(t.k1) - b1, d);
    EXPECT_NEAR(InputTree::display(t.k2), held2, 1e-9);
}

TEST(KnobInput, ARightDragAlwaysGangsInvertedByTheLinkFlagUnlessCtrlWasHeld)
{
    struct Case {
        bool ctrl;
        double sign;
    };
    // k3 has "is-link-inversed".
    for (const Case c : {Case {false, -1.0}, Case {true, 1.0}}) {
        InputTree t;
        // The middle of the range leaves room in both directions, so a range end cannot cut the
        // change short.
        t.setNorm("bipolar", 0, 0, 0.5);
        const std::string p3 = InputTree::path("k3");
        const double b1 = InputTree::display(t.k1), b3 = InputTree::display(t.k3);
        platform::Modifiers m = c.ctrl ? ctrlHeld() : platform::Modifiers {};
        // The modifier is passed with the press only, and the moves come without it. What was held
        // at the press therefore decides the direction for the whole drag.
        t.press(p3.c_str(), 44, 36, platform::kButtonRight, 1, m);
        t.move(p3.c_str(), 44, 35);
        t.move(p3.c_str(), 44, 34);
        t.release(p3.c_str(), 44, 34, platform::kButtonRight);
        t.pump();
        const double d = InputTree::display(t.k3) - b3;
        // Only a change of some size is required, not its direction. The check below compares the
        // two knobs: without Ctrl, a change of 0.1 on k3 must give -0.1 on k1, and with Ctrl 0.1.
        ASSERT_NE(d, 0.0) << c.ctrl;
        EXPECT_NEAR(InputTree::display(t.k1) - b1, c.sign * d, 1e-9) << c.ctrl;
    }
}

TEST(KnobInput, CtrlWithADoubleClickResetsTheGangedKnobsToo)
{
    InputTree t;
    t.setNorm("level", 0, 0, 0.9);
    t.setNorm("eq-gain", 0, 0, 0.9);
    CAttrMap press = argsAt(44, 36, {"is-double-click", "is-ctrl"});
    ASSERT_EQ(takeText(t.k1->onMousePress(press)), "");
    EXPECT_EQ(t.k1->dragMode, 0);
    // Ganging for the reset must not leave the follower in a drag, as no further gesture is under
    // way to end it.
    EXPECT_EQ(t.k2->dragMode, 0);
    t.pump();
    EXPECT_DOUBLE_EQ(t.norm("level", 0), 0.5);
    // Each knob returns to its own default. The follower goes from 0.9 to 0.1 while the leader
    // goes from 0.9 to 0.5, so neither the leader's value nor its change is copied.
    EXPECT_DOUBLE_EQ(t.norm("eq-gain", 0), 0.1);
}

TEST(KnobInput, EngagedKnobsRunPastTheRangeEndsAndADisabledFollowerFollows)
{
    // Up past the end, then two points back: a lone knob turns back at
    // once, an engaged one first takes back the travel beyond the end.
    struct Case {
        bool ctrl;
        bool backAtOnce;
    };
    for (const Case c : {Case {false, true}, Case {true, false}}) {
        InputTree t;
        // The leader starts close to its upper end so that the drag overshoots, while the follower
        // starts in the middle and has room to show its movement.
        t.setNorm("level", 0, 0, 0.95);
        t.setNorm("eq-gain", 0, 0, 0.5);
        ASSERT_EQ(takeText(t.k2->setDisabled(true)), "");
        ASSERT_FALSE(t.k2->isKnobEnabled());
        const platform::Modifiers m = c.ctrl ? ctrlHeld() : platform::Modifiers {};
        const std::string p1 = InputTree::path("k1");
        t.press(p1.c_str(), 44, 36, platform::kButtonLeft, 1, m);
        // Seven moves, from 34 to 10, take the pointer 26 up from the press. From 0.95 this has to
        // go more than two points beyond the end, or the step back to 12 could not tell the two
        // cases apart.
        for (int y = 34; y >= 10; y -= 4)
            t.move(p1.c_str(), 44, y, m);
        EXPECT_EQ(t.k1->gangedEngaged, c.ctrl);
        // The value stops at 1 in both cases, so the travel beyond the end is not visible in it.
        EXPECT_DOUBLE_EQ(t.k1->value, 1.0) << c.ctrl;
        t.move(p1.c_str(), 44, 12, m);
        EXPECT_EQ(t.k1->value < 1.0, c.backAtOnce) << c.ctrl;
        t.release(p1.c_str(), 44, 12);
        t.pump();
        // The disabled follower moved with its leader.
        EXPECT_EQ(t.norm("eq-gain", 0) > 0.5 + 1e-9, c.ctrl) << c.ctrl;
    }
}

TEST(KnobInput, ALevelMetersForwardedDragIsRelativeAnywhereAndInvertsByItsAxis)
{
    struct Case {
        bool vertical, inverse;
        bool inverted;
    };
    // A vertical meter inverts the drag when it says so; a horizontal one
    // when it does not.
    for (const Case c : {Case {true, false, false}, Case {true, true, true}, Case {false, false, true},
             Case {false, true, false}}) {
        InputTree t;
        CKnob* k = t.k1;
        // Far outside the disc: a meter's press still starts a relative drag.
        CAttrMap press = argsAt(300, 300, {"is-from-level-meter"});
        attrMapFindOrInsertCStr(press, "is-level-meter-vertical").setBool(c.vertical);
        ASSERT_EQ(takeText(k->onMousePress(press)), "");
        EXPECT_EQ(k->dragMode, 1);
        EXPECT_TRUE(k->controller->isDragging());
        CAttrMap move = argsAt(300, 298, {"is-from-level-meter", "is-button-l"});
        attrMapFindOrInsertCStr(move, "is-level-meter-vertical").setBool(c.vertical);
        // The press carries the axis but not this flag, so the inversion has to be worked out from
        // the move's own arguments.
        attrMapFindOrInsertCStr(move, "is-level-meter-inverse").setBool(c.inverse);
        attrMapFindOrInsertCStr(move, "button").setInt('L');
        ASSERT_EQ(takeText(k->onMouseMove(move)), "");
        // The drag is inverted exactly when the two flags are equal: both set, or both unset.
        EXPECT_EQ(k->lastInversion, c.inverted) << c.vertical << " " << c.inverse;
        EXPECT_TRUE(k->hovered) << "the glow shows while the meter drives the knob";
        CAttrMap none;
        ASSERT_EQ(takeText(k->onMouseRelease(none)), "");
        EXPECT_EQ(k->dragMode, 0);
    }
}

TEST(KnobInput, CtrlWithTheWheelStepsTheGangedKnobsToo)
{
    InputTree t;
    // Moved off its default of 0.1 to a known value, so that the exact comparison after the first
    // wheel step shows that the follower stayed put.
    t.setNorm("eq-gain", 0, 0, 0.5);
    const std::string p1 = InputTree::path("k1");
    t.wheel(p1.c_str(), 1.0, 44, 36);
    t.pump();
    EXPECT_GT(t.norm("level", 0), 0.5);
    EXPECT_DOUBLE_EQ(t.norm("eq-gain", 0), 0.5);
    // The same step again, now with Ctrl. The wheel has no press or release, so the gang must take
    // effect within this single event.
    t.wheel(p1.c_str(), 1.0, 44, 36, ctrlHeld());
    t.pump();
    EXPECT_GT(t.norm("eq-gain", 0), 0.5);
}
