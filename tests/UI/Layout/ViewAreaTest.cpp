// View areas: construction, the size, border, scroll and placement setters,
// the window scale, visibility and what each queues.
#include "UI/View/ViewArea.h"
#include "UI/Layout/LayoutTestSupport.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace dax;
using daxtest::CapturedLog;
using daxtest::LayoutTree;

namespace {

// Checks CViewArea through trees that LayoutTree builds from a description. The setters write to
// cells of the placement graph shared by the tree or to fields of the area, and some queue an area
// for layout; the tests read those cells, fields and queues, and run the update pass where the
// resulting rectangles matter. Tests of queueing call dropQueues() first, so that they see only
// what the next call adds, and a null queue counts as empty. Sizes handed to setters are pixels at
// the current scale, so several tests change the scale afterwards and look at the converted
// values.
std::vector<CViewArea*> queued(const ViewAreaQueue* q)
{
    std::vector<CViewArea*> out;
    if (q)
        for (CViewArea* a : q->areas)
            out.push_back(a);
    return out;
}

// Call it after the tree is built, since building and updating may leave areas queued.
void dropQueues(CPlacementGraph& g)
{
    // The loop goes over the addresses of the graph's pointers, so that the graph's own members
    // become null and not copies of them; otherwise the graph would keep pointers to deleted
    // queues.
    for (ViewAreaQueue** q : {&g.recomputeQueue, &g.notifyQueue, &g.redrawQueue, &g.reclipQueue}) {
        delete *q;
        *q = nullptr;
    }
}

} // namespace

// The scale word is applied to the root before the children are made, so they are constructed at
// scale 2.
TEST(ViewArea, ANewAreaHasItsCellsAndDefaults)
{
    LayoutTree t("{scale=2,1 {#plain} {#scroller scroll}}");
    CViewArea& root = t.root();
    CViewArea& plain = t.area("plain");
    CViewArea& scroller = t.area("scroller");
    EXPECT_EQ(root.placement, kPlacementFull);
    EXPECT_EQ(root.root, &root);
    EXPECT_EQ(plain.root, &root);
    EXPECT_EQ(plain.context, root.context);
    EXPECT_EQ(plain.scaleRecord, root.scaleRecord);
    EXPECT_EQ(plain.placement, kPlacementNone);
    EXPECT_EQ(plain.cellCount(), 25);
    // A scrollable area has six cells more than a plain one, which is why scrolling must be chosen
    // before the area is made.
    EXPECT_EQ(scroller.cellCount(), 31);
    // The maximum is 999999 pixels at the scale of construction.
    EXPECT_EQ(plain.cell(kCellMaxWidth), 999999);
    // Still 999999 although the scale is 2: the limit is not multiplied on construction, only by a
    // later change of scale.
    EXPECT_EQ(plain.cell(kCellMaxHeight), 999999);
    EXPECT_EQ(plain.maxWidthRule, kSizeRuleFixed);
    EXPECT_EQ(plain.minRatioX, 1e-4);
    EXPECT_EQ(scroller.cell(kCellRatioX), 1);
    EXPECT_EQ(scroller.cell(kCellRatioY), 1);
    EXPECT_EQ(scroller.cell(kCellOffsetX), 0);
    EXPECT_TRUE(plain.autoCompactWidth && plain.autoCompactHeight && plain.visible && plain.effectivelyVisible);
    EXPECT_EQ(root.children.count, 2);
    EXPECT_EQ(root.children[1], &scroller);
    // The scroll setters leave an area that cannot scroll alone.
    for (auto set : {&CViewArea::setOffsetX, &CViewArea::setRatioY, &CViewArea::setScrollerWidth})
        (plain.*set)(5);
    (scroller.*(&CViewArea::setOffsetX))(0.25);
    // The same setter that leaves the plain area alone does take effect here.
    EXPECT_EQ(scroller.cell(kCellOffsetX), 0.25);
}

// Snapping rounds to a multiple of the pixel factor, halves away from zero: 101 at factor 2 is
// 50.5 points, so 51 points or 102 pixels, and 100 at factor 3 is 33.3 points, so 99 pixels.
TEST(ViewArea, TheRootSnapsFixedAndCompactSizesToWholePoints)
{
    struct Case {
        double scale, pixelFactor, width;
        bool compact;
        double expected;
    };
    const Case cases[] = {
        {1, 1, 101, false, 101},
        {2, 2, 101, false, 102},
        {2, 2, 100.4, false, 100},
        {3, 3, 100, false, 99},
        {2, 2, 101, true, 102},
        {1, 1, 101, true, 101},
    };
    for (const Case& c : cases) {
        LayoutTree t("{#R}");
        CViewArea& root = t.root();
        root.setScale(c.scale, c.pixelFactor);
        if (c.compact) {
            // The compact width is only a value until the width is bound to it; the snapping must
            // happen on that path too.
            root.setCompactWidth(c.width);
            root.setWidthCompact();
        } else {
            root.setWidth(c.width);
        }
        EXPECT_EQ(root.cell(kCellWidth), c.expected) << c.width << " at " << c.pixelFactor;
    }
    // Another area is not snapped.
    LayoutTree t("{scale=2,2 {w=101}}");
    EXPECT_EQ(t.area("a").cell(kCellWidth), 101);
}

TEST(ViewArea, TheRootKeepsItsRequestedSizeAsItsClip)
{
    LayoutTree t("{scale=2,2 w=101 h=51}");
    // Read before the update pass: the clip holds the size as requested, while the width and
    // height cells are already snapped. The pass then reports 102x52, with 51 going to 25.5 and so
    // to 26 points.
    EXPECT_EQ(t.root().clipRect.width, 101);
    EXPECT_EQ(t.root().clipRect.height, 51);
    EXPECT_EQ(t.layout(), "R:0,0,102x52");
}

// Half of the offered width stays at 166.67 and one and a half times it gives 500, beyond what is
// offered. Only a factor of exactly one is rounded, from 333.33 to 333.
TEST(ViewArea, CompactPercentIsRoundedOnlyAtOne)
{
    // The scrolled content of R is 100 / 0.3 wide, so its children are
    // offered 333.33 pixels.
    LayoutTree t("{scroll w=100 h=100 rx=0.3 cw=0 {top w=compact:50% h=10} {top w=compact:100% h=10}"
                 " {top w=compact:150% h=10}}");
    ASSERT_EQ(t.update(), "");
    const double offered = 100.0 / 0.3;
    EXPECT_DOUBLE_EQ(t.area("a").cell(kCellWidth), offered * 0.5);
    EXPECT_EQ(t.area("b").cell(kCellWidth), 333);
    EXPECT_DOUBLE_EQ(t.area("c").cell(kCellWidth), offered * 1.5); // f is not limited
    EXPECT_EQ(t.area("a").widthRule, kSizeRuleCompactPercent);
}

// The root has no parent to take a percentage of, so the rule becomes plain compact: the width is
// the wider child, 30, and the height the sum, 10 + 5 = 15. The narrower child is centered at (30
// - 20) / 2 = 5.
TEST(ViewArea, CompactPercentOnTheRootIsCompact)
{
    LayoutTree t("{w=compact:50% h=compact:200% {top w=30 h=10} {top w=20 h=5}}");
    EXPECT_EQ(t.layout(), "R:0,0,30x15 a:0,0,30x10 b:5,10,20x5");
    EXPECT_EQ(t.root().widthRule, kSizeRuleCompact);
}

TEST(ViewArea, SetScaleRescalesFixedSizesBordersAndScrollers)
{
    LayoutTree t("{w=200 h=100 {#s scroll top w=100 h=40 ob=3,0,0,0 ib=2 sw=10 spread=2 minw=20 maxh=50 cw=30}}");
    CViewArea& s = t.area("s");
    // The pixel factor stays 1, so the doubled sizes are not snapped any further.
    t.root().setScale(2, 1);
    EXPECT_EQ(t.root().cell(kCellWidth), 400);
    EXPECT_EQ(s.cell(kCellWidth), 200);
    EXPECT_EQ(s.cell(kCellHeight), 80);
    EXPECT_EQ(s.cell(kCellOuterLeft), 6);
    EXPECT_EQ(s.cell(kCellInnerTop), 4);
    EXPECT_EQ(s.cell(kCellScrollerWidth), 20);
    EXPECT_EQ(s.cell(kCellMinWidth), 40);
    EXPECT_EQ(s.cell(kCellMaxHeight), 100);
    EXPECT_EQ(s.cell(kCellCompactWidth), 60);
    // No maximum width was given, so this is the default limit of 999999, doubled like a fixed
    // size.
    EXPECT_EQ(s.cell(kCellMaxWidth), 1999998);
    EXPECT_EQ(s.getSpreadLeft(), 4);
    EXPECT_EQ(t.root().scaleRecord->totalScale, 2);
    EXPECT_EQ(t.root().scaleRecord->totalScaleInverse, 0.5);
    // Values given at scale 2 are pixels at that scale.
    s.setOuterBorderLeft(5);
    t.root().setScale(1, 1);
    EXPECT_EQ(s.cell(kCellOuterLeft), 3); // 2.5 rounded half away
}

TEST(ViewArea, FixedBindingsOfZeroAndNegativeValues)
{
    LayoutTree t("{scroll {top}}");
    CViewArea& a = t.root();
    CPlacementGraph& g = *a.context;
    // A nonzero border comes first so that the zero has an earlier binding to replace.
    a.setOuterBorderLeft(4);
    a.setOuterBorderLeft(0);
    // A zero is stored as a plain constant, with no program left on the cell.
    EXPECT_EQ(g.cell(a.cellIds[kCellOuterLeft]).program.count, 0);
    EXPECT_EQ(a.cell(kCellOuterLeft), 0);
    // Minimum, maximum and compact sizes are raised to 0 when negative, while borders and scroller
    // sizes further down keep their sign.
    a.setMinWidth(-5);
    a.setMaxWidth(-5);
    a.setCompactWidth(-5);
    EXPECT_EQ(a.cell(kCellMinWidth), 0);
    EXPECT_EQ(a.cell(kCellMaxWidth), 0);
    EXPECT_EQ(a.cell(kCellCompactWidth), 0);
    a.setOuterBorderTop(-3);
    a.setScrollerHeight(-7);
    a.setInnerBorderRight(-2);
    EXPECT_EQ(a.cell(kCellOuterTop), -3);
    EXPECT_EQ(a.cell(kCellScrollerHeight), -7);
    EXPECT_EQ(a.cell(kCellInnerRight), -2);
}

// The minimum is held between 0.0001 and 1, so 5 becomes 1 and both 0 and -1 become 0.0001. A
// ratio below the minimum is raised to it: 0.1 with a minimum of 0.25 gives 0.25.
TEST(ViewArea, MinimumRatios)
{
    struct Case {
        double minRatio, ratio;
        double expectedMin, expectedCell;
    };
    const Case cases[] = {
        {5, 0.5, 1, 1},
        {0, 0, 1e-4, 1e-4},
        {-1, 0.5, 1e-4, 0.5},
        {0.25, 0.1, 0.25, 0.25},
        {0.25, 0.75, 0.25, 0.75},
    };
    for (const Case& c : cases) {
        LayoutTree t("{scroll}");
        CViewArea& a = t.root();
        a.setMinRatioX(c.minRatio);
        EXPECT_EQ(a.minRatioX, c.expectedMin) << c.minRatio;
        // Changing the minimum does not touch the cell, which keeps its initial 1 until
        // setRatioX() applies the new limit.
        EXPECT_EQ(a.cell(kCellRatioX), 1) << "the ratio cell waits for the next ratio";
        a.setRatioX(c.ratio);
        EXPECT_EQ(a.cell(kCellRatioX), c.expectedCell) << c.minRatio << " " << c.ratio;
    }
}

TEST(ViewArea, AScrollerPlacementNeedsAScrollableParent)
{
    // Installed before the tree is built, so the count below also covers anything logged during
    // construction.
    CapturedLog log;
    LayoutTree t("{{#b w=10 h=10} {#s scroll {#c w=10 h=10}}}");
    t.area("b").setPlacement(kPlacementScrollerV);
    // The refused placement falls back to inline, yet inScroller stays set, so the two fields must
    // not be taken as equivalent.
    EXPECT_EQ(t.area("b").placement, kPlacementInline);
    EXPECT_TRUE(t.area("b").inScroller);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Invalid placement 11, parent view does not support scrolling // b");

    t.area("c").setPlacement(kPlacementScrollerV);
    EXPECT_EQ(t.area("c").placement, kPlacementScrollerV);
    EXPECT_EQ(log.lines.size(), 1u);

    // The root takes no placement.
    t.root().setPlacement(kPlacementTop);
    EXPECT_EQ(t.root().placement, kPlacementFull);
}

// The full placement is set after construction, when both automatic flags are on, and clears just
// the one for the width.
TEST(ViewArea, PlacementFullTurnsOffOnlyTheAutomaticCompactWidth)
{
    LayoutTree t("{{full}}");
    EXPECT_FALSE(t.area("a").autoCompactWidth);
    EXPECT_TRUE(t.area("a").autoCompactHeight);
}

// Alignment, placement and a new row change where the area sits in its parent, so the parent is
// queued. The inline settings arrange the area's own children, so the area itself is queued. The
// root has no parent, and its alignment queues nothing.
TEST(ViewArea, SettersQueueTheAreaOrItsParentForLayout)
{
    LayoutTree t("{{#a {#b}}}");
    CViewArea& root = t.root();
    CViewArea& a = t.area("a");
    CPlacementGraph& g = *root.context;
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<CViewArea*> expected;
    };
    // The cases run in order on one tree: the repeated alignment queues nothing only because the
    // row before it has already set that value.
    const std::vector<Case> cases = {
        {"alignment-h", [&] { a.setAlignmentH(1); }, {&root}},
        {"the same alignment again", [&] { a.setAlignmentH(1); }, {}},
        {"alignment-v", [&] { a.setAlignmentV(-1); }, {&root}},
        {"inline alignment", [&] { a.setInlineAlignmentH(-1); }, {&a}},
        {"inline alignment v", [&] { a.setInlineAlignmentV(1); }, {&a}},
        {"inline vertical", [&] { a.setInlineVertical(true); }, {&a}},
        {"new inline row", [&] { a.setNewInlineRow(true); }, {&root}},
        {"placement", [&] { a.setPlacement(kPlacementLeft); }, {&root}},
        {"root alignment", [&] { root.setAlignmentH(1); }, {}},
    };
    for (const Case& c : cases) {
        dropQueues(g);
        c.set();
        EXPECT_EQ(queued(g.recomputeQueue), c.expected) << c.what;
    }
    // An area waiting in the batch being laid out is not queued again.
    dropQueues(g);
    ViewAreaQueue batch;
    // The pointer in the area is what marks it as waiting; the batch itself stays empty here.
    root.recomputeBatch = &batch;
    a.setPlacement(kPlacementTop);
    EXPECT_TRUE(queued(g.recomputeQueue).empty());
    // The batch is destroyed before the tree, so the root must not keep pointing to it.
    root.recomputeBatch = nullptr;
}

// Hiding works down the tree. b is queued because c changed, a because b and d did, and the root
// because a did; c and d have no children and are not queued.
TEST(ViewArea, HidingQueuesEveryAreaWhoseChildrenChangedOnce)
{
    LayoutTree t("{{#a {#b {#c}} {#d}}}");
    CViewArea& a = t.area("a");
    CPlacementGraph& g = *a.context;
    dropQueues(g);
    a.setVisible(false);
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_FALSE(t.area(name).effectivelyVisible) << name;
    // The area's own flag is untouched; only the effective one, which also depends on the
    // ancestors, is cleared.
    EXPECT_TRUE(t.area("b").visible);
    EXPECT_EQ(queued(g.recomputeQueue), (std::vector<CViewArea*> {&t.area("b"), &a, &t.root()}));

    dropQueues(g);
    a.setVisible(false);
    // The root cannot be hidden, and hiding an area that is already hidden changes nothing, so
    // neither call queues an area.
    t.root().setVisible(false);
    EXPECT_TRUE(queued(g.recomputeQueue).empty());
    EXPECT_TRUE(t.root().effectivelyVisible);

    // A child hidden on its own stays hidden when its parent shows again.
    t.area("b").setVisible(false);
    // Showing a restores d, but b's own flag is now off, and that keeps c hidden as well.
    a.setVisible(true);
    EXPECT_TRUE(a.effectivelyVisible);
    EXPECT_FALSE(t.area("b").effectivelyVisible);
    EXPECT_FALSE(t.area("c").effectivelyVisible);
    EXPECT_TRUE(t.area("d").effectivelyVisible);
}

TEST(ViewArea, DestroyingAHiddenChildQueuesItsParent)
{
    LayoutTree t("{{#a {#b hidden}}}");
    EXPECT_EQ(t.update(), "");
    CPlacementGraph& g = *t.root().context;
    // The pass and the building of the tree are out of the way, so what is queued below comes from
    // the destruction alone.
    dropQueues(g);
    t.destroy("b");
    EXPECT_EQ(queued(g.recomputeQueue), (std::vector<CViewArea*> {&t.area("a")}));
    EXPECT_EQ(t.area("a").children.count, 0);
}

TEST(ViewArea, DestroyingAnAreaReleasesItsCellsAndRows)
{
    LayoutTree t("{{#a {inline w=5 h=5} {inline w=5 h=5 nr}}}");
    EXPECT_EQ(t.update(), "");
    CPlacementGraph& g = *t.root().context;
    const int32_t free = g.freeHead;
    // Taken before the destruction, because the rows go away with their area. The word nr on the
    // second child starts the row at index 1.
    const int32_t rowCell = t.area("a").inlineRows[1].crossFixedExtent;
    t.destroy("a");
    // The rows' cells went back first, then the children's and the area's.
    EXPECT_NE(g.freeHead, free);
    // A null owner shows that the row's cell was given back together with the area.
    EXPECT_EQ(g.cell(rowCell).owner, nullptr);
    EXPECT_EQ(t.rects(), "R:0,0,0x0");
}

// Spreads are pixels at the scale in force when they are set: 4 at scale 2 is 2 at scale 1 and 6
// at scale 3, and -2 likewise becomes -3.
TEST(ViewArea, SpreadAndOpaqueBorderFollowTheScale)
{
    LayoutTree t("{scale=2,1 {#a}}");
    CViewArea& a = t.area("a");
    a.setSpreadLeft(4);
    a.setSpreadBottom(-2);
    t.root().setScale(3, 1);
    EXPECT_EQ(a.getSpreadLeft(), 6);
    EXPECT_EQ(a.getSpreadBottom(), -3);
    EXPECT_EQ(a.getSpreadTop(), 0);
    a.setOpaqueBorder(true, 1, 2, 3, 4);
    EXPECT_TRUE(a.hasOpaqueBorder);
    double x = 10, y = 20, w = 100, h = 50;
    // The opaque border is multiplied by the scale of 3 and changes the rectangle in place: x
    // grows by 1 * 3, y by 2 * 3, the width shrinks by (1 + 3) * 3 = 12 and the height by (2 + 4)
    // * 3 = 18.
    a.applyOpaqueBorder(x, y, w, h);
    EXPECT_EQ(x, 13);
    EXPECT_EQ(y, 26);
    EXPECT_EQ(w, 88);
    EXPECT_EQ(h, 32);
}

// The description gives borders as left, top, right, bottom, but the dump writes top, right,
// bottom, left, so 5,6,7,8 appears as 6 7 8 5.
TEST(ViewArea, DumpWritesFiveLines)
{
    LayoutTree t("{w=120 h=80 ib=1,2,3,4 {#a top w=50 h=20 ob=5,6,7,8}}");
    ASSERT_EQ(t.update(), "");
    CapturedLog log;
    t.area("a").dump("  ");
    t.root().dump(CString("|"));
    // Inside its inner border the root offers 120 - 1 - 3 = 116 by 80 - 2 - 4 = 74. With its outer
    // border a is 5 + 50 + 7 = 62 wide, so it is centered at 1 + (116 - 62) / 2 = 28, and its left
    // border puts the area at 33. The root's compact size is that 62 by 34, without its own inner
    // border.
    const std::vector<std::string> expected = {
        "  * COMPACT-SIZE: 0.0 0.0 (AUTO 1 1)",
        "  * CLIP-AREA: 33.0 8.0 50.0 20.0",
        "  * INNER-BORDER: 0.0 0.0 0.0 0.0",
        "  * OUTER-BORDER: 6.0 7.0 8.0 5.0",
        "  * PLACEMENT: 1.0 2.0 116.0 74.0 | 116.0 74.0",
        "|* COMPACT-SIZE: 62.0 34.0 (AUTO 1 1)",
        "|* CLIP-AREA: 0.0 0.0 120.0 80.0",
        "|* INNER-BORDER: 2.0 3.0 4.0 1.0",
        "|* OUTER-BORDER: 0.0 0.0 0.0 0.0",
        "|* PLACEMENT: 0.0 0.0 0.0 0.0 | 0.0 0.0",
    };
    EXPECT_EQ(log.lines, expected);
    // A prefix in 32-bit storage is written as 8-bit text.
    log.lines.clear();
    t.area("a").dump(dax::test::wideOf(U"w "));
    ASSERT_EQ(log.lines.size(), 5u);
    EXPECT_EQ(log.lines[0], "w * COMPACT-SIZE: 0.0 0.0 (AUTO 1 1)");
}
