// Visibility, disabled state, opacity and repaint requests of the placement
// layer.
#include "ViewBaseTestSupport.h"

using namespace dax;
using namespace daxtest;

namespace {

bool queuedForRedraw(CViewBasePlacement* v)
{
    ViewAreaQueue* q = v->area->context->redrawQueue;
    return q && q->contains(v->area);
}

// The paint path takes a view: the marker numbers the pass, the requests
// are cleared and the queue is drained.
void takeFromPaint(CViewBasePlacement* v)
{
    v->repaintMarker = 1;
    v->isFullyDirty = false;
    v->dirtyRects.count = 0;
    if (ViewAreaQueue* q = v->area->context->redrawQueue)
        q->remove(v->area);
}

} // namespace

TEST(ViewBaseVisibility, OpacityValues)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v");
    const std::pair<const char*, double> opacity[] = {
        {"50%", 0.5},
        {"1.5", 1.0},
        {"-1", 0.0},
        {"abc", 0.0},
        {"0,25", 0.25},
        {"x%", 0.0},
        {"0.75", 0.75},
    };
    for (const auto& [text, expected] : opacity) {
        EXPECT_EQ(t.set(v, "opacity", text), "");
        EXPECT_DOUBLE_EQ(v->opacity, expected) << text;
        EXPECT_DOUBLE_EQ(v->effectiveOpacity, expected) << text;
    }
    const std::pair<const char*, double> draw[] = {{"0.5", 0.5}, {"abc", 1.0}, {"-3", 0.0}, {"2", 1.0}};
    for (const auto& [text, expected] : draw) {
        EXPECT_EQ(t.set(v, "draw-opacity", text), "");
        EXPECT_DOUBLE_EQ(v->drawOpacity, expected) << text;
    }
}

TEST(ViewBaseVisibility, OpacityMultipliesDownTheTree)
{
    ViewTree t;
    CTestView* parent = t.view(t.main, "p");
    CTestView* child = t.view(parent, "c", {{"opacity", "0.5"}, {"draw-opacity", "0.5"}});
    CTestView* grandchild = t.view(child, "g");
    EXPECT_DOUBLE_EQ(child->effectiveOpacity, 0.5);
    parent->setOpacity(0.5);
    EXPECT_DOUBLE_EQ(child->effectiveOpacity, 0.25);
    EXPECT_DOUBLE_EQ(grandchild->effectiveOpacity, 0.25);
    EXPECT_DOUBLE_EQ(child->effectiveDrawOpacity, 0.5);
    parent->setDrawOpacity(0.5);
    EXPECT_DOUBLE_EQ(grandchild->effectiveDrawOpacity, 0.25);
    parent->setOpacity(1.0);
    EXPECT_DOUBLE_EQ(child->effectiveOpacity, 0.5);
    EXPECT_DOUBLE_EQ(grandchild->effectiveOpacity, 0.5);
    // A view made under a faded parent starts with the product.
    EXPECT_DOUBLE_EQ(t.view(child, "late")->effectiveOpacity, 0.5);

    // A change repaints the view; an equal value does nothing.
    takeFromPaint(child);
    child->setOpacity(0.5 + 1e-17);
    EXPECT_FALSE(queuedForRedraw(child));
    child->setOpacity(0.6);
    EXPECT_TRUE(queuedForRedraw(child));
}

TEST(ViewBaseVisibility, HidingAndShowing)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v", {{"placement", "top"}, {"height", "20"}});
    CTestView* inner = t.view(v, "inner");
    EXPECT_EQ(t.set(v, "is-hidden", "true"), "");
    EXPECT_FALSE(v->area->visible);
    EXPECT_FALSE(inner->area->effectivelyVisible);
    EXPECT_EQ(t.main->invalidations, std::vector<std::string> {"v"});
    EXPECT_EQ(v->visibilityChanges, 1);
    // The second hide finds the view hidden and does nothing.
    EXPECT_EQ(t.set(v, "is-hidden", "true"), "");
    EXPECT_EQ(v->visibilityChanges, 1);
    EXPECT_EQ(t.main->invalidations.size(), 1u);

    // Showing invalidates nothing.
    EXPECT_EQ(t.set(v, "is-visible", "true"), "");
    EXPECT_TRUE(inner->area->effectivelyVisible);
    EXPECT_EQ(v->visibilityChanges, 2);
    EXPECT_EQ(t.main->invalidations.size(), 1u);
    // A non-boolean "is-visible" hides.
    EXPECT_EQ(t.set(v, "is-visible", "perhaps"), "");
    EXPECT_FALSE(v->area->visible);
    EXPECT_EQ(v->getAttrInt("is-hidden"), 1);

    // A weak hide leaves the layout to the next pass; a dynamic view's
    // hide invalidates no tiles.
    CTestView* weak = t.view(t.main, "weak", {{"is-weak-hide", "true"}, {"is-dynamic", "true"}});
    EXPECT_EQ(t.set(weak, "is-hidden", "true"), "");
    EXPECT_FALSE(weak->area->visible);
    EXPECT_EQ(weak->visibilityChanges, 0);
    EXPECT_EQ(t.main->invalidations.size(), 2u);

    // On the root view no flag changes.
    EXPECT_EQ(t.set(t.main, "is-hidden", "true"), "");
    EXPECT_TRUE(t.main->area->visible);
}

TEST(ViewBaseVisibility, DisablingRepaintsShownDescendantsAndClearsHover)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v", {{"has-view-states", "true"}});
    CTestView* shown = t.view(v, "shown");
    CTestView* hidden = t.view(v, "hidden", {{"is-hidden", "true"}});
    CTestView* deep = t.view(shown, "deep");
    ASSERT_EQ(v->runEvent("mouse-enter"), nullptr);
    EXPECT_TRUE(v->isStateActive("hover"));
    for (CTestView* x : {v, shown, hidden, deep})
        takeFromPaint(x);

    EXPECT_EQ(t.set(v, "is-disabled", "true"), "");
    EXPECT_TRUE(v->isDisabled);
    EXPECT_FALSE(v->isStateActive("hover"));
    EXPECT_TRUE(queuedForRedraw(v));
    EXPECT_TRUE(queuedForRedraw(shown));
    EXPECT_TRUE(queuedForRedraw(deep));
    EXPECT_FALSE(queuedForRedraw(hidden));

    // The same value again: no "mouse-exit", no repaint.
    ASSERT_EQ(v->runEvent("mouse-enter"), nullptr);
    takeFromPaint(v);
    EXPECT_EQ(v->setDisabled(true), nullptr);
    EXPECT_TRUE(v->isStateActive("hover"));
    EXPECT_FALSE(queuedForRedraw(v));
}

TEST(ViewBaseRedraw, Requests)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v", {{"placement", "top"}, {"height", "20"}, {"outer-border", "T5"}});
    ASSERT_EQ(t.main->updateViewArea(), nullptr);
    takeFromPaint(v);

    // Rectangles move by the area's origin; thin ones are ignored.
    v->redrawRect(ViewRect {1, 2, 1e-6, 10});
    v->redrawRect(ViewRect {1, 2, 10, 1e-6});
    EXPECT_EQ(v->dirtyRects.count, 0);
    EXPECT_FALSE(queuedForRedraw(v));
    v->redrawRect(ViewRect {1, 2, 1e-5, 10});
    ASSERT_EQ(v->dirtyRects.count, 1);
    EXPECT_EQ(v->dirtyRects[0].x, 1 + v->area->areaRect.x);
    EXPECT_EQ(v->dirtyRects[0].y, 2 + v->area->areaRect.y);
    EXPECT_EQ(v->area->areaRect.y, 5);
    EXPECT_TRUE(queuedForRedraw(v));
    v->redrawRect(ViewRect {0, 0, 3, 3});
    EXPECT_TRUE(v->dirtyRects.usesInline());
    v->redrawRect(ViewRect {0, 0, 4, 4});
    EXPECT_EQ(v->dirtyRects.count, 3);
    EXPECT_TRUE(v->dirtyRects.usesBlock());
    EXPECT_EQ(v->area->context->redrawQueue->indexOf(v->area), v->area->context->redrawQueue->areas.count - 1);

    // After a full request rectangles are ignored until the paint takes it.
    v->redraw();
    EXPECT_TRUE(v->isFullyDirty);
    v->redrawRect(ViewRect {0, 0, 5, 5});
    EXPECT_EQ(v->dirtyRects.count, 3);
    takeFromPaint(v);
    v->redrawRect(ViewRect {0, 0, 5, 5});
    EXPECT_EQ(v->dirtyRects.count, 1);

    // While the paint prepares the view, requests are ignored.
    takeFromPaint(v);
    v->repaintMarker = -1;
    v->redraw();
    v->redrawRect(ViewRect {0, 0, 5, 5});
    EXPECT_FALSE(v->isFullyDirty);
    EXPECT_FALSE(queuedForRedraw(v));
    v->repaintMarker = 3;
    v->redraw();
    EXPECT_EQ(v->repaintMarker, 0);

    // Hidden: a full repaint is ignored, a rectangle still recorded.
    takeFromPaint(v);
    EXPECT_EQ(t.set(v, "is-hidden", "true"), "");
    takeFromPaint(v);
    v->redraw();
    EXPECT_FALSE(v->isFullyDirty);
    v->redrawRect(ViewRect {0, 0, 5, 5});
    EXPECT_EQ(v->dirtyRects.count, 1);
}

TEST(ViewBaseRedraw, TreeSkipsTheViewAndObjectsThatAreNotViews)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v");
    CTestView* a = t.view(v, "a");
    CObject* plain = t.child(v, "core:object", "plain");
    CTestView* b = t.view(v, "b");
    for (CTestView* x : {v, a, b})
        takeFromPaint(x);
    ASSERT_NE(plain, nullptr);
    v->redrawTree();
    EXPECT_FALSE(queuedForRedraw(v));
    EXPECT_TRUE(queuedForRedraw(a));
    EXPECT_TRUE(queuedForRedraw(b));
}
