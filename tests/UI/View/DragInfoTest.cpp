// Drag tracking: deltas from the input snapshot, limits in clip and clamp
// mode, fine adjustment, linked drags, and the cursor hidden, warped,
// wrapped and returned through the window, or not at all in tablet mode.
#include "ViewWindowSupport.h"

#include "UI/View/DragInfo.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Window/WindowSharedData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using namespace daxtest;

namespace {

// Moves the tracked mouse by (dx, dy) screen points and updates the drag.
void moveBy(WindowTree& t, CDragInfo& drag, double dx, double dy, bool fine = false)
{
    // Moves add up, since nothing here puts the tracked position back by itself. The drag has to
    // measure each update from the one before, not from the start.
    t.shared->hidSnapshot.trackedPosition[0] += dx;
    t.shared->hidSnapshot.trackedPosition[1] += dy;
    drag.updateDelta(fine, false);
}

int count(const CRecorder* r, const char* name)
{
    int n = 0;
    for (const RecordedEvent& e : r->events)
        n += e.name == name;
    return n;
}

// Null when nothing is at the path or the object there is of another class. The tablet test
// dereferences the result at once, so it needs a fixture with global settings.
CGlobalSettings* settings(WindowTree& t)
{
    return dynamic_cast<CGlobalSettings*>(t.find("ui.global-settings"));
}

} // namespace

TEST(DragInfo, EndToEndThroughInjectedInput)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    auto* dragger = dynamic_cast<CDragView*>(t.find("ui.main.dragger"));
    ASSERT_NE(dragger, nullptr);
    ASSERT_EQ(t.deliver(dragger, "mouse-press", 310.0, 210.0, false), "");
    EXPECT_TRUE(dragger->drag.isDragging());
    // The window's content starts at (300, 200) on the screen, so a press at (310, 210) gives the
    // reference position (10, 10).
    EXPECT_EQ(dragger->drag.referencePosition[0], 10.0);
    EXPECT_EQ(dragger->drag.referencePosition[1], 10.0);
    EXPECT_TRUE(t.shared->hidSnapshot.isActiveDrag(&dragger->drag));

    // Each move reports its delta and then warps the cursor back; the window
    // tells the drag, so the next move measures from the start again.
    ASSERT_EQ(t.deliver(dragger, "mouse-move", 320.0, 215.0, false), "");
    // Fine adjustment is on for this move alone, which covers 330 - 310 = 20 points before
    // scaling.
    ASSERT_EQ(t.deliver(dragger, "mouse-move", 330.0, 210.0, true), "");
    ASSERT_EQ(t.deliver(dragger, "mouse-move", 306.0, 213.0, false), "");
    ASSERT_EQ(dragger->deltas.size(), 3u);
    EXPECT_EQ(dragger->deltas[0], std::make_pair(10.0, 5.0));
    const double fine = 1.0 / (1.5 * std::sqrt(20.0 / 3.0)); // about 0.258
    EXPECT_NEAR(dragger->deltas[1].first, 20.0 * fine, 1e-12);
    EXPECT_NEAR(dragger->deltas[1].second, 0.0, 1e-12);
    EXPECT_EQ(dragger->deltas[2], std::make_pair(-4.0, 3.0));
    // The position sums the reported deltas, so the fine move counts only as scaled: 10 + 5.16 - 4
    // = 11.16.
    EXPECT_NEAR(dragger->drag.axis(0)->positionX, 6.0 + 20.0 * fine, 1e-12);
    // Three moves and a single call so far: the warps between them must not hide the cursor again.
    EXPECT_EQ(t.input.visibilityCalls, (std::vector<bool> {false}));

    // The release lies away from the start, so that a missing return would show below.
    ASSERT_EQ(t.deliver(dragger, "mouse-release", 340.0, 240.0, false), "");
    EXPECT_FALSE(dragger->drag.isDragging());
    EXPECT_FALSE(t.shared->hidSnapshot.isActiveDrag(&dragger->drag));
    // Hidden once, shown once; three warps and the return, all to the start.
    EXPECT_EQ(t.input.visibilityCalls, (std::vector<bool> {false, true}));
    EXPECT_EQ(t.shared->cursorHideCount, 0);
    EXPECT_EQ(count(t.window, "move-mouse-cursor"), 4);
    for (const RecordedEvent& e : t.window->events)
        if (e.name == "move-mouse-cursor") {
            // Recorded arguments are text. The target is a screen position, content origin plus
            // reference position: 300 + 10 and 200 + 10.
            EXPECT_EQ(std::stod(e.args.at("x")), 310.0);
            EXPECT_EQ(std::stod(e.args.at("y")), 210.0);
        }
    // The return also rewrites the tracked position, which would otherwise stay at the 340 of the
    // release.
    EXPECT_EQ(t.shared->hidSnapshot.trackedPosition[0], 310.0);
}

TEST(DragInfo, ClipModeCutsDeltasAtTheLimit)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    CDragInfo drag;
    // A null result means the drag started. The flags after the linked drag are, in order:
    // vertical, hide the cursor, return it at the end.
    ASSERT_EQ(drag.startDrag(t.view("ui.main.knob"), nullptr, false, false, false), nullptr);
    // The minimum is far out of reach, so only the maximum of 100 takes part in the steps.
    drag.setAxisLimits(-1000.0, 100.0);
    EXPECT_TRUE(drag.clipMode);
    drag.axis(0)->positionX = 90.0;
    drag.axis(0)->unlimitedX = 90.0;
    struct Step {
        double move;
        double delta;
        double position;
    };
    // The unlimited value runs 110, 115, 112, 98 and the position follows it, cut to 100. The
    // delta is the change of the position, so coming back by 3 from 115 still yields 0; of the
    // next 14 points, 12 go into getting back to the limit and 2 count.
    const Step steps[] = {{20.0, 10.0, 100.0}, {5.0, 0.0, 100.0}, {-3.0, 0.0, 100.0}, {-14.0, -2.0, 98.0}};
    for (const Step& s : steps) {
        moveBy(t, drag, s.move, 0.0);
        EXPECT_EQ(drag.axis(0)->deltaX, s.delta) << "move " << s.move;
        EXPECT_EQ(drag.axis(0)->positionX, s.position) << "move " << s.move;
    }
    EXPECT_EQ(drag.axis(0)->unlimitedX, 98.0);
    drag.endDrag();
}

TEST(DragInfo, ClampModeStopsOnlyThePosition)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    CDragInfo drag;
    drag.startDrag(t.view("ui.main.knob"), nullptr, false, false, false);
    drag.axis(0)->positionX = 90.0;
    // A current value of 90 becomes the maximum, flag 2. Flags and limits are ordered x minimum, y
    // minimum, x maximum, y maximum.
    EXPECT_EQ(drag.capAtCurrentValue(), 90.0);
    EXPECT_FALSE(drag.clipMode);
    EXPECT_TRUE(drag.limitFlags[2]);
    moveBy(t, drag, 20.0, 0.0);
    EXPECT_EQ(drag.axis(0)->deltaX, 20.0);
    EXPECT_EQ(drag.axis(0)->positionX, 90.0);

    // At 0 the cap is a minimum; on a vertical drag it is y's.
    drag.startDrag(t.view("ui.main.knob"), nullptr, true, false, false);
    // Starting again on the same object has reset the position to 0 and dropped the earlier cap,
    // so this one is taken at 0.
    EXPECT_EQ(drag.capAtCurrentValue(), 0.0);
    EXPECT_TRUE(drag.limitFlags[1]);
    EXPECT_FALSE(drag.limitFlags[3]);
    EXPECT_FALSE(drag.limitFlags[0] || drag.limitFlags[2]);
    moveBy(t, drag, 0.0, -7.0);
    EXPECT_EQ(drag.axis(0)->deltaY, -7.0);
    EXPECT_EQ(drag.axis(0)->positionY, 0.0);

    // The second rectangle may travel until it just leaves the first. In x that is from 0 - (10 +
    // 20) = -30 to 100 - 10 = 90, in y from 0 - (10 + 10) = -20 to 50 - 10 = 40, counted from
    // where it stands.
    drag.setLimitsFromRects(0.0, 0.0, 100.0, 50.0, 10.0, 10.0, 20.0, 10.0);
    EXPECT_EQ(std::vector<double>(drag.limits, drag.limits + 4), (std::vector<double> {-30.0, -20.0, 90.0, 40.0}));
    moveBy(t, drag, 200.0, 0.0);
    EXPECT_EQ(drag.axis(0)->positionX, 90.0);
    EXPECT_EQ(drag.axis(0)->deltaX, 200.0);

    // A held axis stays at its saved values.
    drag.holdY = true;
    drag.axis(0)->heldPositionY = 5.0;
    drag.axis(0)->heldSumY = 2.0;
    moveBy(t, drag, 0.0, 9.0);
    EXPECT_EQ(drag.axis(0)->deltaY, 0.0);
    EXPECT_EQ(drag.axis(0)->positionY, 5.0);
    EXPECT_EQ(drag.axis(0)->sumY, 2.0);
    // The unlimited value comes from the held sum of 2, not from the held position of 5, and the 9
    // points moved are dropped.
    EXPECT_EQ(drag.axis(0)->unlimitedY, 2.0);
    drag.endDrag();
}

TEST(DragInfo, LinkedDragCopiesTheDeltasOfTheOneItFollows)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    CView* knob = t.view("ui.main.knob");
    t.shared->hidSnapshot.trackedPosition[0] = 320.0;
    t.shared->hidSnapshot.trackedPosition[1] = 230.0;
    CDragInfo leader, follower;
    leader.startDrag(knob, nullptr, false, false, false);
    t.shared->hidSnapshot.trackedPosition[0] = 0.0; // the follower takes the leader's start
    follower.startDrag(t.view("ui.main.button"), &leader, false, false, false);
    EXPECT_EQ(follower.referencePosition[0], 20.0);
    EXPECT_EQ(follower.referencePosition[1], 30.0);
    // Neither this factor nor the fine flag given to the follower may touch a copied delta: times
    // 3 it would be 18, not 6.
    follower.axis(0)->factorX = 3.0;
    // Puts the mouse back where the leader last saw it. From 0 the next move would read as 6 - 320
    // = -314.
    t.shared->hidSnapshot.trackedPosition[0] = 320.0;
    moveBy(t, leader, 6.0, -2.0);
    // The leader has to be updated first, as the follower takes over the delta it holds.
    follower.updateDelta(true, true);
    EXPECT_EQ(follower.axis(0)->deltaX, 6.0);
    EXPECT_EQ(follower.axis(0)->deltaY, -2.0);
    EXPECT_EQ(follower.lastPosition[0], leader.lastPosition[0]);
    // Ending the leader leaves the follower's list entry alone.
    leader.endDrag();
    EXPECT_TRUE(t.shared->hidSnapshot.isActiveDrag(&follower));
    follower.endDrag();
    EXPECT_EQ(follower.linkedDrag, nullptr);
    EXPECT_EQ(t.shared->hidSnapshot.activeDrags.count, 0);
}

TEST(DragInfo, CursorServicesAndTabletMode)
{
    for (bool tablet : {false, true}) {
        WindowTree t;
        ASSERT_EQ(t.loadError, "");
        ASSERT_EQ(takeText(settings(t)->setAttribute("tablet-mode", tablet ? "true" : "false", true)), "");
        CView* knob = t.view("ui.main.knob");
        t.shared->hidSnapshot.trackedPosition[0] = 303.0;
        t.shared->hidSnapshot.trackedPosition[1] = 204.0;
        CDragInfo drag;
        drag.startDrag(knob, nullptr, false, true, true);
        EXPECT_EQ(drag.getCursorDistance(), 0.0);
        moveBy(t, drag, 3.0, 4.0);
        EXPECT_EQ(drag.axis(0)->deltaX, 3.0) << "tablet " << tablet;
        EXPECT_EQ(drag.getCursorDistance(), 5.0);
        // These three calls and the end of the drag would each act on the cursor. Tablet mode has
        // to suppress them all while still measuring deltas.
        drag.wrapCursor();
        drag.warpCursorToStart();
        drag.centerCursorInRect(10.0, 20.0, 40.0, 60.0);
        drag.endDrag();
        if (tablet) {
            EXPECT_TRUE(t.window->events.empty());
            EXPECT_TRUE(t.input.visibilityCalls.empty());
        } else {
            // One event for the wrap, then a pair each for the warp, the centring and the return:
            // 1 + 3 x 2 = 7. The origin is refreshed before each move because the screen target is
            // counted from it.
            EXPECT_EQ(t.window->names(),
                      (std::vector<std::string> {"wrap-around-mouse-cursor", "update-window-origin", "move-mouse-cursor",
                                                 "update-window-origin", "move-mouse-cursor", "update-window-origin",
                                                 "move-mouse-cursor"}));
            // The centre of the rectangle becomes the start the drag returns to.
            EXPECT_EQ(drag.referencePosition[0], 30.0);
            EXPECT_EQ(drag.referencePosition[1], 50.0);
            EXPECT_EQ(std::stod(t.window->events.back().args.at("x")), 330.0);
            EXPECT_EQ(t.input.visibilityCalls, (std::vector<bool> {false, true}));
        }
        EXPECT_EQ(t.shared->cursorHideCount, 0);
    }
}

TEST(DragInfo, ReturnWithoutHidingAndEndsThatDoNothing)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    CDragInfo idle;
    idle.endDrag(); // never started
    EXPECT_TRUE(t.window->events.empty());

    CDragInfo drag;
    drag.startDrag(t.view("ui.main.knob"), nullptr, false, false, true);
    moveBy(t, drag, 5.0, 0.0);
    drag.endDrag();
    EXPECT_EQ(t.window->names(), (std::vector<std::string> {"update-window-origin", "move-mouse-cursor"}));
    EXPECT_TRUE(t.input.visibilityCalls.empty());
    // A second end finds the drag over and must not return the cursor again, so the count stays at
    // two.
    drag.endDrag();
    EXPECT_EQ(t.window->events.size(), 2u);
    EXPECT_EQ(drag.axisCount(), 1);
}

TEST(DragInfo, MissingSettingsMeanFactorOneAndNoTabletMode)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    t.find("ui.global-settings")->destroy();
    LogCapture log;
    CDragInfo drag;
    drag.startDrag(t.view("ui.main.knob"), nullptr, false, true, false);
    // Fine adjustment is requested, yet without settings the moves count in full, so the last
    // delta is 2.
    moveBy(t, drag, 8.0, 0.0, true);
    moveBy(t, drag, 2.0, 0.0, true);
    EXPECT_EQ(drag.axis(0)->deltaX, 2.0);
    EXPECT_EQ(t.input.visibilityCalls, (std::vector<bool> {false}));
    drag.endDrag();
    int nullLines = 0;
    for (const std::string& line : log.lines)
        nullLines += line == "NULL pointer usage detected!";
    // The start and two fine moves go without settings, but the line is logged only once.
    EXPECT_EQ(nullLines, 1);
}
