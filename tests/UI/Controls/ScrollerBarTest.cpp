// The scroller bar: its offset and ratio kept within the content, the zoom
// about the centre, the enlarged thumb of a short range, the two stored
// views; paging beside the thumb and stepping with auto-repeat under the
// hand clock, the wheel, thumb drags that stop at the track's ends, and
// what a drag keeps out. Steps, rates and views without height that would
// divide by zero do nothing.
#include "ControlsTestSupport.h"

#include "UI/Controls/Values/ScrollerBar.h"
#include "UI/Params/UIParam.h"
#include "UI/Window/UpdateTimer.h"
#include "UI/View/ViewArea.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using namespace daxtest;

namespace {

struct BarTree : ValueControlsTree {
    BarTree()
    {
        view = get<CView>("ui.main.zoomed");
        h = get<CScrollerBar>("ui.main.zoomed-h.bar");
        v = get<CScrollerBar>("ui.main.zoomed-v.bar");
        r = get<CScrollerBar>("ui.main.zoomed-r.bar");
        EXPECT_EQ(frame(), "");
    }
    // The zoomed view shows (o, r) along the bar's axis; the bar takes it over.
    void show(CScrollerBar* bar, double o, double r)
    {
        const bool y = bar->isVertical;
        ASSERT_EQ(takeText(view->setAttrDouble(CString(y ? "ratio-y" : "ratio-x"), r, true)), "");
        ASSERT_EQ(takeText(view->setAttrDouble(CString(y ? "offset-y" : "offset-x"), o, true)), "");
        ASSERT_EQ(takeText(bar->updateFromScrolledView()), "");
        ASSERT_NEAR(bar->offset, o, 1e-12);
        ASSERT_NEAR(bar->ratio, r, 1e-12);
    }
    double viewOffset(CScrollerBar* bar) { return view->getAttrDouble(bar->isVertical ? "offset-y" : "offset-x"); }
    static CAttrMap at(double x, double y)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "x").setDouble(x);
        attrMapFindOrInsertCStr(args, "y").setDouble(y);
        return args;
    }
    // Runs the loop for seconds in steps of 10 ms; the bar's offset after
    // every step that changed it, with the time since the start.
    std::vector<std::pair<double, double>> run(CScrollerBar* bar, double seconds)
    {
        std::vector<std::pair<double, double>> changes;
        double last = bar->offset;
        for (int i = 1; i <= int(std::lround(seconds * 100)); ++i) {
            step(0.01);
            if (std::fabs(bar->offset - last) > 1e-12)
                changes.push_back({i * 0.01, bar->offset});
            last = bar->offset;
        }
        return changes;
    }
    CView* view = nullptr;
    CScrollerBar* h = nullptr;
    CScrollerBar* v = nullptr;
    CScrollerBar* r = nullptr;
};

} // namespace

TEST(ScrollerBar, TheOffsetStaysWithinTheContent)
{
    BarTree t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.h, nullptr);
    EXPECT_DOUBLE_EQ(t.h->trackLength(), 200.0);
    t.show(t.h, 0.3, 0.2);
    ASSERT_EQ(takeText(t.h->setOffset(-0.5, true, true)), "");
    EXPECT_DOUBLE_EQ(t.h->offset, 0.0);
    EXPECT_DOUBLE_EQ(t.viewOffset(t.h), 0.0);
    ASSERT_EQ(takeText(t.h->setOffset(2.0, true, true)), "");
    EXPECT_DOUBLE_EQ(t.h->offset, 0.8);
    EXPECT_DOUBLE_EQ(t.viewOffset(t.h), 0.8);
    // The same offset again: neither a redraw nor a write.
    ASSERT_EQ(t.frame(), "");
    ASSERT_FALSE(t.h->isFullyDirty);
    ASSERT_EQ(takeText(t.view->setAttrDouble(CString("offset-x"), 0.5, true)), "");
    ASSERT_EQ(takeText(t.h->setOffset(2.0, true, true)), "");
    EXPECT_FALSE(t.h->isFullyDirty);
    EXPECT_DOUBLE_EQ(t.viewOffset(t.h), 0.5);
}

TEST(ScrollerBar, ZoomKeepsTheCentreUnlessTheRangeWouldPassTheEnd)
{
    BarTree t;
    struct Case {
        double offset, ratio, newRatio, expected;
    };
    const Case cases[] = {{0.4, 0.2, 0.1, 0.45}, {0.4, 0.2, 0.6, 0.2}, {0.6, 0.1, 0.5, 0.5}};
    for (const Case& c : cases) {
        t.show(t.h, c.offset, c.ratio);
        ASSERT_EQ(takeText(t.h->setRatio(CScrollerBar::kAroundCentre, true, c.newRatio)), "");
        EXPECT_NEAR(t.h->offset, c.expected, 1e-12) << c.offset << " " << c.ratio << " " << c.newRatio;
        EXPECT_NEAR(t.h->ratio, c.newRatio, 1e-12);
        EXPECT_NEAR(t.viewOffset(t.h), c.expected, 1e-12);
        EXPECT_NEAR(t.view->getAttrDouble("ratio-x"), c.newRatio, 1e-12);
    }
    // The view's min-ratio and 1 bound it.
    ASSERT_EQ(takeText(t.view->setAttrDouble(CString("min-ratio-x"), 0.05, true)), "");
    ASSERT_EQ(takeText(t.h->setRatio(CScrollerBar::kAroundCentre, true, 0.01)), "");
    EXPECT_DOUBLE_EQ(t.h->ratio, 0.05);
    ASSERT_EQ(takeText(t.h->setRatio(CScrollerBar::kAroundCentre, true, 3.0)), "");
    EXPECT_DOUBLE_EQ(t.h->ratio, 1.0);
    EXPECT_DOUBLE_EQ(t.h->offset, 0.0);
}

TEST(ScrollerBar, AShortRangeIsDrawnAsAFortyPointThumbThatContainsIt)
{
    BarTree t;
    t.show(t.h, 0.0, 0.01);
    EXPECT_DOUBLE_EQ(t.h->shownRatio, 0.2);
    const double* body = t.h->partRects[CScrollerBar::kPartBody];
    EXPECT_DOUBLE_EQ(body[0], 0.0);
    EXPECT_DOUBLE_EQ(body[2], 40.0);
    EXPECT_DOUBLE_EQ(body[3], 22.0);
    ASSERT_EQ(takeText(t.h->setOffset(1.0, true, true)), "");
    EXPECT_DOUBLE_EQ(t.h->offset, 0.99);
    EXPECT_NEAR(t.h->shownOffset, 0.8, 1e-12);
    EXPECT_NEAR(body[0] + body[2], 200.0, 1e-9);
    // Halfway back the drawn thumb moves half as far and still holds it.
    ASSERT_EQ(takeText(t.h->setOffset(0.49, true, true)), "");
    EXPECT_NEAR(t.h->shownOffset, 0.49, 1e-12);
}

TEST(ScrollerBar, SnapshotsSwapTheWholeContentAndTheViewBefore)
{
    BarTree t;
    t.show(t.h, 0.3, 0.5);
    ASSERT_EQ(takeText(t.h->runEvent(CString("switch-snapshot"))), "");
    EXPECT_DOUBLE_EQ(t.h->offset, 0.0);
    EXPECT_DOUBLE_EQ(t.h->ratio, 1.0);
    // A double click does the same.
    CAttrMap args = BarTree::at(100, 5);
    attrMapFindOrInsertCStr(args, "is-double-click").setBool(true);
    ASSERT_EQ(takeText(t.h->onMousePress(args)), "");
    EXPECT_EQ(t.h->dragPart, CScrollerBar::kNone);
    EXPECT_DOUBLE_EQ(t.h->offset, 0.3);
    EXPECT_DOUBLE_EQ(t.h->ratio, 0.5);
    EXPECT_DOUBLE_EQ(t.view->getAttrDouble("ratio-x"), 0.5);
    // Without snapshots the vertical bar ignores it.
    t.show(t.v, 0.25, 0.5);
    ASSERT_EQ(takeText(t.v->runEvent(CString("switch-snapshot"))), "");
    EXPECT_DOUBLE_EQ(t.v->offset, 0.25);
}

TEST(ScrollerBar, APressBesideTheThumbPagesTowardsThePointer)
{
    BarTree t;
    t.show(t.h, 0.5, 0.2);
    CAttrMap press = BarTree::at(20, 5);
    ASSERT_EQ(takeText(t.h->onMousePress(press)), "");
    EXPECT_EQ(t.h->dragPart, CScrollerBar::kNone);
    EXPECT_NEAR(t.h->offset, 0.32, 1e-12);
    // After 0.2 s, 0.18 every 1/8 s until the range holds the pointer's 0.1.
    const auto changes = t.run(t.h, 0.8);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NEAR(changes[0].second, 0.14, 1e-12);
    EXPECT_GE(changes[0].first, 0.2);
    EXPECT_LE(changes[0].first, 0.2 + 0.03);
    EXPECT_NEAR(changes[1].second, 0.0, 1e-12);
    EXPECT_GE(changes[1].first - changes[0].first, 0.125 - 1e-9);
    // The pointer past the thumb turns the repeat round.
    CAttrMap move = BarTree::at(190, 5);
    ASSERT_EQ(takeText(t.h->onMouseMove(move)), "");
    EXPECT_GT(t.h->repeatStep, 0.0);
    ASSERT_EQ(takeText(t.h->onMouseRelease(move)), "");
    EXPECT_FALSE(t.h->isRepeating);
    // A right press beside the thumb (now at 0..40) neither drags nor pages.
    CAttrMap beside = BarTree::at(150, 5);
    ASSERT_EQ(takeText(t.h->onMousePressR(beside)), "");
    EXPECT_EQ(t.h->dragPart, CScrollerBar::kNone);
    EXPECT_FALSE(t.h->isRepeating);
}

TEST(ScrollerBar, ArrowsStepATenthOfAPageAndRepeatByTheTimersPeriod)
{
    struct Case {
        double fps, delta, perTick;
    };
    // 4 pages a second in steps of 0.1 page: 0.1 per tick at 40 ticks a
    // second, 0.2 at 20; "delta" 0 steps backwards.
    const Case cases[] = {{40, 1.0, 0.1}, {20, 1.0, 0.2}, {40, 0.0, -0.1}};
    for (const Case& c : cases) {
        BarTree t;
        auto* timer = t.get<CUpdateTimer>("ui.main.zoomed-h.bar.scroll-timer");
        ASSERT_NE(timer, nullptr);
        ASSERT_EQ(takeText(timer->setAttrDouble(CString("fps"), c.fps, true)), "");
        t.show(t.h, 0.4, 0.2);
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "delta").setDouble(c.delta);
        ASSERT_EQ(takeText(t.h->runEventWithArgs(CString("scroll-start"), args)), "");
        const double first = c.delta > 0 ? 0.42 : 0.38;
        EXPECT_NEAR(t.h->offset, first, 1e-12) << c.fps;
        const auto changes = t.run(t.h, 0.3);
        ASSERT_FALSE(changes.empty()) << c.fps;
        EXPECT_GE(changes[0].first, 0.2);
        double previous = first;
        for (const auto& [time, offset] : changes) {
            EXPECT_NEAR(offset - previous, c.perTick * 0.2, 1e-9) << c.fps << " at " << time;
            previous = offset;
        }
        const double held = t.h->offset;
        ASSERT_EQ(takeText(t.h->runEvent(CString("scroll-stop"))), "");
        t.run(t.h, 0.2);
        EXPECT_DOUBLE_EQ(t.h->offset, held);
    }
}

TEST(ScrollerBar, NoStepsWithoutAStepSizeOrRateAboveZero)
{
    BarTree t;
    t.show(t.h, 0.4, 0.2);
    ASSERT_EQ(takeText(t.h->setAttrDouble(CString("scroll-step-size"), 0.0, true)), "");
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "delta").setDouble(1.0);
    ASSERT_EQ(takeText(t.h->runEventWithArgs(CString("scroll-start"), args)), "");
    t.run(t.h, 0.5);
    EXPECT_DOUBLE_EQ(t.h->offset, 0.4);
    EXPECT_FALSE(t.h->isRepeating);
    ASSERT_EQ(takeText(t.h->setAttrDouble(CString("scroll-step-size"), 0.1, true)), "");
    t.h->scrollFastFps = 0.0;
    CAttrMap press = BarTree::at(20, 5);
    ASSERT_EQ(takeText(t.h->onMousePress(press)), "");
    EXPECT_DOUBLE_EQ(t.h->offset, 0.4);
    EXPECT_FALSE(t.h->isRepeating);
    EXPECT_TRUE(std::isfinite(t.h->offset));
}

TEST(ScrollerBar, TheWheelScrollsHalfAVisiblePage)
{
    BarTree t;
    ASSERT_NE(t.v, nullptr);
    t.show(t.v, 0.5, 0.5);
    CAttrMap args = BarTree::at(5, 100);
    attrMapFindOrInsertCStr(args, "delta").setDouble(1.0);
    ASSERT_EQ(takeText(t.v->onMouseWheel(args)), "");
    EXPECT_NEAR(t.v->offset, 0.25, 1e-12) << t.view->area->clipRect.height << " of "
                                          << t.view->area->cell(kCellCompactHeight);
    EXPECT_NEAR(t.viewOffset(t.v), 0.25, 1e-12);
    // A content without height has no pages.
    ASSERT_EQ(takeText(t.find("ui.main.zoomed.content")->setAttribute(CString("height"), CString("0"), true)), "");
    ASSERT_EQ(t.frame(), "");
    ASSERT_EQ(takeText(t.v->onMouseWheel(args)), "");
    EXPECT_TRUE(std::isfinite(t.v->offset));
    EXPECT_NEAR(t.v->offset, 0.25, 1e-12);
}

TEST(ScrollerBar, AThumbDragStopsAtTheEndsAndKeepsTheWheelAndTheViewOut)
{
    BarTree t;
    t.show(t.h, 0.5, 0.2);
    ASSERT_EQ(t.frame(), "");
    // The thumb spans 100..140 of the bar.
    t.press("ui.main.zoomed-h.bar", 110, 10);
    ASSERT_EQ(t.h->dragPart, CScrollerBar::kPartBody);
    EXPECT_FALSE(t.h->isEndlessDrag);
    t.move("ui.main.zoomed-h.bar", 130, 10);
    EXPECT_NEAR(t.h->offset, 0.6, 1e-9);
    // While dragging, the wheel and the view's own changes are ignored.
    CAttrMap wheel = BarTree::at(130, 10);
    attrMapFindOrInsertCStr(wheel, "delta").setDouble(1.0);
    ASSERT_EQ(takeText(t.h->onMouseWheel(wheel)), "");
    EXPECT_NEAR(t.h->offset, 0.6, 1e-9);
    ASSERT_EQ(takeText(t.view->setAttrDouble(CString("offset-x"), 0.1, true)), "");
    ASSERT_EQ(takeText(t.view->updateScroller()), "");
    EXPECT_NEAR(t.h->offset, 0.6, 1e-9);
    // Past the end the thumb stops where it meets the end of the track.
    t.move("ui.main.zoomed-h.bar", 300, 10);
    EXPECT_NEAR(t.h->offset, 0.8, 1e-9);
    t.move("ui.main.zoomed-h.bar", 320, 10);
    EXPECT_NEAR(t.h->offset, 0.8, 1e-9);
    t.release("ui.main.zoomed-h.bar", 320, 10);
    EXPECT_EQ(t.h->dragPart, CScrollerBar::kNone);
    ASSERT_EQ(takeText(t.view->updateScroller()), "");
    EXPECT_NEAR(t.h->offset, t.viewOffset(t.h), 1e-12);
}

TEST(ScrollerBar, AScrollableViewForwardsItsWheelToItsVerticalBar)
{
    BarTree t;
    auto* scroll = t.get<CView>("ui.main.scroll");
    auto* bar = t.get<CScrollerBar>("ui.main.scroll.scroller-v.bar");
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_LT(bar->ratio, 1.0);
    const double before = bar->offset;
    CAttrMap args = BarTree::at(5, 5);
    attrMapFindOrInsertCStr(args, "delta").setDouble(-1.0);
    ASSERT_EQ(takeText(scroll->forwardMouseWheel(args)), "");
    EXPECT_GT(bar->offset, before);
    EXPECT_NEAR(scroll->getAttrDouble("offset-y"), bar->offset, 1e-12);
}

TEST(ScrollerBar, AResizeableBarZoomsByItsEndsTheWheelAndItsEvent)
{
    BarTree t;
    ASSERT_NE(t.r, nullptr);
    t.show(t.r, 0.4, 0.2);
    ASSERT_EQ(t.frame(), "");
    // The end zones are 60 % of the handles (8 units): 5 pixels.
    const double* start = t.r->partRects[CScrollerBar::kPartStart];
    const double* end = t.r->partRects[CScrollerBar::kPartEnd];
    EXPECT_DOUBLE_EQ(start[0], 80.0);
    EXPECT_DOUBLE_EQ(start[2], 5.0);
    EXPECT_DOUBLE_EQ(end[0] + end[2], 120.0);
    // The marker of the true range: 40 % to 60 % of the thickness.
    const IntRect marker = t.r->updateRegions[t.r->realRangeRegion]->unclippedRect;
    const IntRect bar = t.r->updateRegions[1]->unclippedRect;
    EXPECT_EQ(marker.x - bar.x, 80);
    EXPECT_EQ(marker.width, 40);
    EXPECT_NEAR(marker.y - bar.y, 0.4 * 22, 1.0);
    EXPECT_NEAR(marker.height, 0.2 * 22, 1.0);

    // The end moves, the start stays; then the start moves, the end stays.
    const char* path = "ui.main.zoomed-r.bar";
    t.press(path, 118, 10);
    EXPECT_EQ(t.r->dragPart, CScrollerBar::kPartEnd);
    EXPECT_TRUE(t.r->isEndlessDrag);
    t.move(path, 138, 10);
    t.release(path, 138, 10);
    EXPECT_NEAR(t.r->offset, 0.4, 1e-9);
    EXPECT_NEAR(t.r->ratio, 0.3, 1e-9);
    ASSERT_EQ(t.frame(), "");
    t.press(path, 82, 10);
    EXPECT_EQ(t.r->dragPart, CScrollerBar::kPartStart);
    t.move(path, 62, 10);
    t.release(path, 62, 10);
    EXPECT_NEAR(t.r->offset, 0.3, 1e-9);
    EXPECT_NEAR(t.r->ratio, 0.4, 1e-9);
    EXPECT_NEAR(t.view->getAttrDouble("ratio-x"), 0.4, 1e-9);

    // The wheel and "change-ratio-by" zoom about the centre.
    CAttrMap wheel = BarTree::at(5, 5);
    attrMapFindOrInsertCStr(wheel, "delta").setDouble(1.0);
    ASSERT_EQ(takeText(t.r->onMouseWheel(wheel)), "");
    EXPECT_NEAR(t.r->ratio, 0.5, 1e-9);
    EXPECT_NEAR(t.r->offset, 0.25, 1e-9);
    CAttrMap by;
    attrMapFindOrInsertCStr(by, "delta").setDouble(-0.3);
    ASSERT_EQ(takeText(t.r->runEventWithArgs(CString("change-ratio-by"), by)), "");
    EXPECT_NEAR(t.r->ratio, 0.2, 1e-9);
    EXPECT_NEAR(t.r->offset, 0.4, 1e-9);
    // A bar that is not resizeable ignores the event.
    const double before = t.h->ratio;
    ASSERT_EQ(takeText(t.h->runEventWithArgs(CString("change-ratio-by"), by)), "");
    EXPECT_DOUBLE_EQ(t.h->ratio, before);
}

TEST(ScrollerBar, BoundParametersFollowTheBarAndMoveTheView)
{
    BarTree t;
    // Until both parameters are there the bar works on its view alone, and
    // stays enabled.
    t.show(t.v, 0.2, 0.5);
    EXPECT_FALSE(t.v->isActive);
    EXPECT_FALSE(t.v->isDisabled);
    CUIParam* offsetParam = nullptr;
    CUIParam* ratioParam = nullptr;
    const ViewAttrs simple = {{"is-simple-attr", "true"}, {"simple-min-value", "0"}, {"simple-max-value", "1"}};
    ViewAttrs offsetAttrs = simple, ratioAttrs = simple;
    offsetAttrs.push_back({"shared-attribute-value", "0.2"});
    ratioAttrs.push_back({"shared-attribute-value", "0.5"});
    ASSERT_EQ(t.addView(t.v, "ui:ui-param", "ui-param-offset", offsetAttrs, &offsetParam), "");
    ASSERT_EQ(t.addView(t.v, "ui:ui-param", "ui-param-ratio", ratioAttrs, &ratioParam), "");
    ASSERT_TRUE(t.v->isActive);
    ASSERT_EQ(takeText(t.v->setOffset(0.3, true, true)), "");
    EXPECT_NEAR(offsetParam->getNormValue(0, -1).values[0], 0.3, 1e-9);
    ASSERT_EQ(takeText(t.v->setRatio(CScrollerBar::kAroundCentre, true, 0.25)), "");
    EXPECT_NEAR(ratioParam->getNormValue(0, -1).values[0], 0.25, 1e-9);
    // Values set on the parameters reach the view and the bar.
    ASSERT_EQ(takeText(ratioParam->setSimpleValue(0.4)), "");
    ASSERT_EQ(takeText(offsetParam->setSimpleValue(0.1)), "");
    EXPECT_NEAR(t.view->getAttrDouble("offset-y"), 0.1, 1e-9);
    EXPECT_NEAR(t.view->getAttrDouble("ratio-y"), 0.4, 1e-9);
    EXPECT_NEAR(t.v->offset, 0.1, 1e-9);
    EXPECT_NEAR(t.v->ratio, 0.4, 1e-9);
}
