// Child placement: layout cases as table rows (a tree and the rectangles it
// gives), then the behaviours that need more than one pass.
//
// Readings the cases fix:
// - A child docked at a side shares the available size of the docked child
//   just before it (a "full" one included) when it docks along the same
//   axis as the last earlier side child and has the same width and height
//   rules; otherwise it is offered the remaining rectangle.
// - Without inline rows, the last docked child is added into the sum of the
//   compact size whatever its side, and a top or bottom child still takes
//   part in the maximum of the compact width as well.
#include "UI/View/ChildPlacement.h"
#include "UI/Layout/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace dax;
using daxtest::LayoutTree;

namespace {

// One table row. `tree` is a description that LayoutTree parses and `rects` is the exact text its
// layout() must return. Areas are listed parent before child. An unnamed root is R and unnamed
// children take a, b, c in the order they are opened, so inserting a child renames the ones after
// it in the expected text.
struct LayoutCase {
    const char* what;
    const char* tree;
    const char* rects;
};

// Builds a fresh tree for each row, so no row depends on the one before. EXPECT lets the remaining
// rows run after a mismatch. An update that fails comes back as "error: ..." in place of the
// rectangles, so it shows up as a mismatch with its message.
void expectLayouts(const LayoutCase* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        LayoutTree t(cases[i].tree);
        EXPECT_EQ(t.layout(), cases[i].rects) << cases[i].what << "\n  " << cases[i].tree;
    }
}

} // namespace

TEST(ChildPlacement, DockedChildren)
{
    // Numbers behind some rows. Outer borders: the top child uses 3 + 10 + 5 = 18 of the height,
    // so the left one starts at 18 + 1 = 19. Balanced: both left children are offered 200 and take
    // 100; with another height rule the second is offered the remaining 100 and takes 50. With a
    // full child between them the first takes 200 / 3 = 67, and the last is offered the full
    // child's 133, not 200, and takes 44. Clamping: 50% of 200 is 100, the minimum raises it to
    // 150, the maximum cuts it to 120.
    const LayoutCase cases[] = {
        {"full after top fills what is left below it", "{w=200 h=100 {top w=200 h=20} {full w=full h=full}}",
            "R:0,0,200x100 a:0,0,200x20 b:0,20,200x80"},
        {"full does not narrow the rectangle for later docked children",
            "{w=200 h=100 {top w=full h=20} {full w=full h=full} {bottom w=full h=10}}",
            "R:0,0,200x100 a:0,0,200x20 b:0,20,200x80 c:0,90,200x10"},
        {"left, right, then full in the middle",
            "{w=200 h=100 {left w=30 h=full} {right w=40 h=50} {full w=full h=full}}",
            "R:0,0,200x100 a:0,0,30x100 b:160,25,40x50 c:30,0,130x100"},
        {"alignment across the docked axis; bottom ignores its own",
            "{w=200 h=100 {top w=50 h=10 ah=left} {top w=50 h=10 ah=right} {top w=50 h=10}"
            " {bottom w=50 h=10 ah=right av=top}}",
            "R:0,0,200x100 a:0,0,50x10 b:150,10,50x10 c:75,20,50x10 d:150,90,50x10"},
        {"outer borders move and narrow",
            "{w=200 h=100 {top w=50 h=10 ob=2,3,4,5 ah=left} {left w=20 h=30 ob=1 av=top}}",
            "R:0,0,200x100 a:2,3,50x10 b:1,19,20x30"},
        {"inner borders make the content box", "{w=200 h=100 ib=5,10,15,20 {full w=full h=full}}",
            "R:0,0,200x100 a:5,10,180x70"},
        {"two left children with equal rules share the first's available width",
            "{w=200 h=100 {left w=balanced h=full} {left w=balanced h=full}}",
            "R:0,0,200x100 a:0,0,100x100 b:100,0,100x100"},
        {"with other rules the second is offered what is left",
            "{w=200 h=100 {left w=balanced h=full} {left w=balanced h=50}}",
            "R:0,0,200x100 a:0,0,100x100 b:100,25,50x50"},
        {"a side child after a full one takes the full one's available size",
            "{w=200 h=100 {left w=balanced h=full} {full w=30 h=full} {left w=balanced h=full}}",
            "R:0,0,200x100 a:0,0,67x100 b:119,0,30x100 c:67,0,44x100"},
        {"percent sizes less the outer borders",
            "{w=200 h=100 {top w=50% h=10%} {top w=25% h=20 ob=10,0,10,0 ah=left}}",
            "R:0,0,200x100 a:50,0,100x10 b:10,10,30x20"},
        {"min and max clamp, the maximum winning",
            "{w=200 h=100 {top w=full h=10 maxw=120} {top w=10 h=10 minw=40} {top w=50% minw=150 maxw=120 h=10}}",
            "R:0,0,200x100 a:40,0,120x10 b:80,10,40x10 c:40,20,120x10"},
        {"a hidden docked child leaves its room", "{w=200 h=100 {top w=full h=20 hidden} {full w=full h=full}}",
            "R:0,0,200x100 a:0,0,0x0 b:0,0,200x100"},
        {"a child without placement stays where it is", "{w=200 h=100 {w=10 h=10}}", "R:0,0,200x100 a:0,0,10x10"},
    };
    expectLayouts(cases, std::size(cases));
}

TEST(ChildPlacement, InlineRowsAndColumns)
{
    // Centring works on the row, then inside it: two children 30 wide together start at (200 - 30)
    // / 2 = 85, the row 30 high starts at 35, and the child 10 high sits 10 lower at 45. Two rows
    // of 20 and 15 form a block of 35 that starts at 32.5, shown as 33. Neighbouring outer borders
    // add up instead of overlapping: 1 + 10 + 2 + 3 puts the second child at 16.
    const LayoutCase cases[] = {
        {"two fixed children centred on both axes", "{w=200 h=100 {inline w=10 h=10} {inline w=20 h=30}}",
            "R:0,0,200x100 a:85,45,10x10 b:95,35,20x30"},
        {"left and top: the first child at its borders, a bottom one at the row's bottom",
            "{w=200 h=100 ib=4 iah=left iav=top {inline w=10 h=10 ob=2,3,0,0 av=top} {inline w=10 h=10 av=bottom}"
            " {inline w=20 h=30}}",
            "R:0,0,200x100 a:6,7,10x10 b:16,24,10x10 c:26,4,20x30"},
        {"right and bottom", "{w=200 h=100 iah=right iav=bottom {inline w=10 h=10} {inline w=20 h=30}}",
            "R:0,0,200x100 a:170,80,10x10 b:180,70,20x30"},
        {"a new row under the first",
            "{w=200 h=100 iah=left iav=top {inline w=50 h=10} {inline w=60 h=20} {inline w=30 h=15 nr}"
            " {inline w=40 h=5}}",
            "R:0,0,200x100 a:0,5,50x10 b:50,0,60x20 c:0,20,30x15 d:30,25,40x5"},
        {"the block of rows is centred as a whole, each row on its own",
            "{w=200 h=100 {inline w=50 h=10} {inline w=60 h=20} {inline w=30 h=15 nr}}",
            "R:0,0,200x100 a:45,38,50x10 b:95,33,60x20 c:85,53,30x15"},
        {"a hidden child with a new row still starts one",
            "{w=200 h=100 iah=left iav=top {inline w=50 h=10} {inline w=60 h=20 nr hidden} {inline w=30 h=15}}",
            "R:0,0,200x100 a:0,0,50x10 b:0,0,0x0 c:0,10,30x15"},
        {"inline children come after the docked ones and keep one row",
            "{w=200 h=100 iah=left iav=top {inline w=50 h=10} {top w=200 h=20} {inline w=30 h=10}}",
            "R:0,0,200x100 a:0,20,50x10 b:0,0,200x20 c:50,20,30x10"},
        {"columns", "{w=200 h=100 vert iah=left iav=top {inline w=10 h=30} {inline w=20 h=40} {inline w=15 h=10 nr}}",
            "R:0,0,200x100 a:5,0,10x30 b:0,30,20x40 c:20,0,15x10"},
        {"outer borders between neighbours",
            "{w=200 h=100 iah=left iav=top {inline w=10 h=10 ob=1,0,2,0} {inline w=10 h=10 ob=3,0,4,0}}",
            "R:0,0,200x100 a:1,0,10x10 b:16,0,10x10"},
        {"a row inside what a left child leaves", "{w=200 h=100 {left w=50 h=full} {inline w=20 h=20}}",
            "R:0,0,200x100 a:0,0,50x100 b:115,40,20x20"},
        {"percent children in a row take the whole content as available size",
            "{w=200 h=100 iah=left {inline w=25% h=10} {inline w=50% h=50%}}",
            "R:0,0,200x100 a:0,45,50x10 b:50,25,100x50"},
    };
    expectLayouts(cases, std::size(cases));
}

TEST(ChildPlacement, CompactSizes)
{
    // A compact size comes from the children, and children with relative sizes are then resolved
    // against it. In the balanced and percent row only the width 40 and the heights 10 + 20 count;
    // 50% then gives 20, and 10% of the height left over, which is 0, gives 0. Rows and docks: the
    // width is the largest of 50, 70 and 10 + 15, the height is 20 + 10 + 12 = 42. In the scroller
    // row the size is content plus inner borders, 20 + 2 + 2 = 24; the bands of 10 and 5 add
    // nothing.
    const LayoutCase cases[] = {
        {"no children", "{w=compact h=compact}", "R:0,0,0x0"},
        {"only hidden children: an empty maximum",
            "{w=compact h=compact {top w=50 h=10 hidden} {inline w=20 h=20 hidden}}", "R:0,0,0x0 a:0,0,0x0 b:0,0,0x0"},
        {"without rows the last docked child adds into the width, even a top one",
            "{w=compact h=compact {left w=30 h=10} {top w=20 h=15}}", "R:0,0,50x15 a:0,3,30x10 b:30,0,20x15"},
        {"balanced and percent children are left out",
            "{w=compact h=compact {top w=balanced h=10} {top w=50% h=20} {top w=40 h=10%}}",
            "R:0,0,40x30 a:14,0,13x10 b:10,10,20x20 c:0,30,40x0"},
        {"rows and docks",
            "{w=compact h=compact {top w=50 h=20} {bottom w=70 h=10} {inline w=10 h=10} {inline w=15 h=12}}",
            "R:0,0,70x42 a:10,0,50x20 b:0,32,70x10 c:23,21,10x10 d:33,20,15x12"},
        {"inner borders and scroller bands", "{scroll w=compact h=compact ib=2 sw=10 sh=5 {inline w=20 h=10}}",
            "R:0,0,24x14 a:2,2,20x10"},
        {"a full child counts with its own compact size and inner borders",
            "{w=compact h=compact {full w=full h=full cw=40 ch=10 ib=1}}", "R:0,0,42x12 a:0,0,42x12"},
        {"columns: the widest column sum and the tallest column",
            "{w=compact h=compact vert {inline w=10 h=30} {inline w=20 h=40} {inline w=15 h=10 nr}}",
            "R:0,0,35x70 a:5,0,10x30 b:0,30,20x40 c:20,30,15x10"},
        {"a compact width follows the content of a child",
            "{w=compact h=compact {left w=compact h=compact ob=2 {inline w=30 h=20}}}",
            "R:0,0,34x24 a:2,2,30x20 b:2,2,30x20"},
    };
    expectLayouts(cases, std::size(cases));
}

TEST(ChildPlacement, OverlaysMatchesAndScrollers)
{
    // A rectangle in brackets is the clip, printed where it differs from the area. In the last row
    // a ratio of 0.5 makes the content 100 / 0.5 = 200 wide and the offset 0.25 of that moves it
    // 50 to the left, while the clip stays at the visible 100. With scrollers the area itself is
    // reported without its bands: 200 - 10 by 100 - 8. Roots named with # appear under that name
    // instead of R.
    const LayoutCase cases[] = {
        {"an overlay takes the content box without inner borders and ignores docks",
            "{w=200 h=100 ib=10 {top w=full h=20} {overlay w=full h=full ob=5}}",
            "R:0,0,200x100 a:10,10,180x20 b:5,5,190x90"},
        {"a window overlay takes the root", "{w=200 h=100 {#p top w=100 h=50 ib=5 {#q window-overlay w=full h=full}}}",
            "R:0,0,200x100 p:50,0,100x50 q:0,0,200x100"},
        {"match takes its target's rectangle", "{w=200 h=100 {#t top w=60 h=20 ah=left} {#m match=t}}",
            "R:0,0,200x100 t:0,0,60x20 m:0,0,60x20"},
        {"scrollers on the bottom edge, the right edge and the corner",
            "{#s scroll w=200 h=100 sw=10 sh=8 {#h scroller-h h=8 w=full} {#v scroller-v w=10 h=full}"
            " {#p scroller-p w=10 h=8}}",
            "s:0,0,190x92 h:0,92,190x8 v:190,0,10x92 p:190,92,10x8"},
        {"scrolled content: offset and ratio", "{#s scroll w=100 h=50 rx=0.5 ox=0.25 {#a top w=full h=10 ah=left}}",
            "s:-50,0,200x50[0,0,100x50] a:-50,0,200x10[0,0,100x10]"},
    };
    expectLayouts(cases, std::size(cases));
}

TEST(ChildPlacement, ScaleChangesReachEveryCell)
{
    struct Case {
        double scale, pixelFactor;
        const char* rects;
    };
    // Both kinds of border are present because each has to scale. At 1.5 the inner border 2
    // becomes 3 and the outer border counts as 2, so the child starts at 5 and is 150 - 2 * 5 =
    // 140 wide, not the 141 that scaling 94 would give.
    const char* tree = "{w=100 h=50 ib=2 {top w=full h=10 ob=1} {inline w=20 h=10}}";
    // The second and last rows expect equal rectangles: at scale 2 the pixel factor leaves the
    // reported layout unchanged.
    const Case cases[] = {
        {1, 1, "R:0,0,100x50 a:3,3,94x10 b:40,26,20x10"},
        {2, 1, "R:0,0,200x100 a:6,6,188x20 b:80,52,40x20"},
        {1.5, 1, "R:0,0,150x75 a:5,5,140x15 b:60,40,30x15"},
        {2, 2, "R:0,0,200x100 a:6,6,188x20 b:80,52,40x20"},
    };
    for (const Case& c : cases) {
        LayoutTree t(tree);
        // The first layout has to be finished before the scale changes; otherwise its own pending
        // work could be in the queue that is checked below.
        ASSERT_EQ(t.update(), "");
        t.root().setScale(c.scale, c.pixelFactor);
        // Nothing is laid out again: the cells carry the change.
        EXPECT_EQ(t.root().context->recomputeQueue, nullptr);
        EXPECT_EQ(t.layout(), c.rects) << c.scale << " " << c.pixelFactor;
    }
}

TEST(ChildPlacement, ARowOf300ChildrenLaysOut)
{
    LayoutTree t("{w=4000 h=100 iah=left iav=top}");
    // The one child 40 high, at index 150, sets the height of the row. Its neighbours of 10 are
    // centred in it at (40 - 10) / 2 = 15, and it starts at 0 itself. All 300 take 3000 of the
    // 4000 available, so the last one begins at 2990.
    for (int i = 0; i < 300; ++i)
        t.addNode("R", "c" + std::to_string(i), i == 150 ? "inline w=10 h=40" : "inline w=10 h=10");
    daxtest::CapturedLog log;
    ASSERT_EQ(t.update(), "");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(t.area("c299").cell(kCellX), 2990);
    EXPECT_EQ(t.area("c0").cell(kCellY), 15);
    EXPECT_EQ(t.area("c150").cell(kCellY), 0);
    // The row record holds cell ids, not sizes, so the extents are read through the context. The
    // cross extent is the tallest child, the main extent the sum of the widths.
    const InlineRowRecord& row = t.root().inlineRows[0];
    EXPECT_EQ(t.root().context->cell(row.crossExtent).value, 40);
    EXPECT_EQ(t.root().context->cell(row.mainExtent).value, 3000);
}

TEST(ChildPlacement, AMatchFollowsItsTarget)
{
    LayoutTree t("{w=200 h=100 {#t top w=60 h=20 ah=left} {#m match=t}}");
    ASSERT_EQ(t.update(), "");
    // Only the target is changed. Aligned right, it moves to 200 - 80 = 120, and the follower must
    // show the same rectangle without being touched.
    t.area("t").setWidth(80);
    t.area("t").setAlignmentH(1);
    EXPECT_EQ(t.layout(), "R:0,0,200x100 t:120,0,80x20 m:120,0,80x20");
    // A target that goes away leaves its follower where it was.
    t.destroy("t");
    EXPECT_EQ(t.area("m").matchTarget, nullptr);
    EXPECT_EQ(t.layout(), "R:0,0,200x100 m:120,0,80x20");
}

TEST(ChildPlacement, HiddenAndUnplacedChildrenKeepTheirLastPosition)
{
    LayoutTree t("{w=200 h=100 {top w=50 h=20} {top w=50 h=20}}");
    // The positions that the areas are to keep must exist first: both children are centred at (200
    // - 50) / 2 = 75, one below the other.
    ASSERT_EQ(t.update(), "");
    CViewArea& a = t.area("a");
    CViewArea& b = t.area("b");
    a.setVisible(false);
    b.setPlacement(kPlacementNone);
    // A hidden area is reported empty; its stored clip stays the last one.
    EXPECT_EQ(t.layout(), "R:0,0,200x100 a:0,0,0x0[75,0,50x20] b:75,20,50x20");
    EXPECT_EQ(a.cell(kCellX), 75);
    EXPECT_EQ(a.cell(kCellY), 0);
    // An x cell without a program holds a plain value, so nothing ties it to the parent any more.
    // That is why the wider root below leaves it at 75.
    EXPECT_EQ(a.context->cell(a.cellIds[kCellX]).program.count, 0);
    // They no longer follow their parent.
    t.root().setWidth(300);
    EXPECT_EQ(t.layout(), "R:0,0,300x100 a:0,0,0x0[75,0,50x20] b:75,20,50x20");
    // Shown again, the area is placed by its dock rule and centred in the new width, (300 - 50) /
    // 2 = 125. The other one has no placement and stays at 75.
    a.setVisible(true);
    EXPECT_EQ(t.layout(), "R:0,0,300x100 a:125,0,50x20 b:75,20,50x20");
}

TEST(ChildPlacement, StructureChangesLayOutAgain)
{
    // Each step changes the structure of a tree that is already laid out, and the steps build on
    // each other, so their order matters to the expected values.
    LayoutTree t("{w=200 h=100 iah=left iav=top {inline w=50 h=10} {inline w=60 h=20}}");
    ASSERT_EQ(t.update(), "");
    // The new child is 30 high and makes the row taller, which also moves the existing ones: a to
    // (30 - 10) / 2 = 10 and b to 5.
    t.addNode("R", "c", "inline w=30 h=30");
    EXPECT_EQ(t.layout(), "R:0,0,200x100 a:0,10,50x10 b:50,5,60x20 c:110,0,30x30");
    // The row now breaks before b. The first row is only 10 high, and b is centred in the second
    // at 10 + (30 - 20) / 2 = 15.
    t.area("b").setNewInlineRow(true);
    EXPECT_EQ(t.layout(), "R:0,0,200x100 a:0,0,50x10 b:0,15,60x20 c:60,10,30x30");
    // The same break now starts a column: b begins at x 50, right of a, and c is centred under it
    // at 50 + (60 - 30) / 2 = 65.
    t.root().setInlineVertical(true);
    EXPECT_EQ(t.layout(), "R:0,0,200x100 a:0,0,50x10 b:50,0,60x20 c:65,20,30x30");
    // b still asks for a new column, but as the first child left it opens the first one at 0, with
    // no empty column before it.
    t.destroy("a");
    EXPECT_EQ(t.layout(), "R:0,0,200x100 b:0,0,60x20 c:15,20,30x30");
}
