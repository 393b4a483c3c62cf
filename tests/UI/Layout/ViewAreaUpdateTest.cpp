// The update pass: what is reported and repainted, clipping by ancestors,
// spread, the order of re-clips, errors of handlers, and trees that change
// while the pass runs.
#include "UI/View/ViewAreaUpdate.h"
#include "UI/Layout/LayoutTestSupport.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;
using daxtest::CapturedLog;
using daxtest::LayoutTree;

namespace {

// A queue pointer of the graph is null when there is no queue, so null answers false. Position 0
// is a valid place, so the test is for 0 or more.
bool isQueued(const ViewAreaQueue* q, const CViewArea* area)
{
    return q && q->indexOf(area) >= 0;
}

// The first pass reports the areas too. Setting the counts back to 0 after it makes a later count
// cover only the pass under test. Areas that are not named keep their counts.
void resetReports(LayoutTree& t, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        t.handler(n).reports = 0;
}

std::string text(const ViewRect& r)
{
    return daxtest::str(formatViewRect(r));
}

} // namespace

TEST(ViewAreaUpdate, FormatViewRect)
{
    // Numbers get two decimals, and the exact half 0.125 goes up to 0.13. A value that rounds to
    // zero loses its sign, so -0.004 prints 0.00, while -0.005 becomes -0.01 and keeps it.
    EXPECT_EQ(text({10, 20.5, 100, 0}), "(10.00 20.50; 100.00 x 0.00)");
    EXPECT_EQ(text({-2.5, 0.125, 1e6, 3.14159}), "(-2.50 0.13; 1000000.00 x 3.14)");
    EXPECT_EQ(text({-0.004, 0.005, -0.005, 2}), "(0.00 0.01; -0.01 x 2.00)");
}

TEST(ViewAreaUpdate, AnUnchangedAreaIsNeitherReportedNorRepainted)
{
    // In the tree text the root is R, and areas without a #name get the letters a, b, c in the
    // order they appear.
    LayoutTree t("{w=200 h=100 {top w=50 h=20}}");
    ASSERT_EQ(t.update(), "");
    EXPECT_EQ(t.handler("a").reports, 1);
    CPlacementGraph& g = *t.root().context;
    EXPECT_TRUE(isQueued(g.redrawQueue, &t.area("a")));
    // The first pass left a in the redraw queue. Without dropping that queue, the checks below
    // could not tell what the next pass adds. The pointer has to be null afterwards, since
    // isQueued reads it.
    delete g.redrawQueue;
    g.redrawQueue = nullptr;

    g.queueReclip(&t.area("a"));
    ASSERT_EQ(t.update(), "");
    EXPECT_EQ(t.handler("a").reports, 1);
    EXPECT_FALSE(isQueued(g.redrawQueue, &t.area("a")));

    // A forced report comes once, with the same rectangles.
    t.area("a").setUnclipLevel(0);
    ASSERT_EQ(t.update(), "");
    EXPECT_EQ(t.handler("a").reports, 2);
    EXPECT_FALSE(t.area("a").forceNotify);
    EXPECT_TRUE(isQueued(g.redrawQueue, &t.area("a")));
    // The force flag was used up by the report before, so this pass has nothing to tell. The
    // redraw queue was not dropped in between, so only the count is checked.
    ASSERT_EQ(t.update(), "");
    EXPECT_EQ(t.handler("a").reports, 2);
}

TEST(ViewAreaUpdate, AHiddenAreaIsReportedEmptyAndNeverRepainted)
{
    LayoutTree t("{w=200 h=100 {top w=50 h=20 {top w=10 h=10}}}");
    ASSERT_EQ(t.update(), "");
    CPlacementGraph& g = *t.root().context;
    delete g.redrawQueue;
    g.redrawQueue = nullptr;
    resetReports(t, {"a", "b"});

    // Only a is hidden, yet b inside it is reported empty as well. Both get one report with area
    // and clip all zero, and neither is queued for redraw.
    t.area("a").setVisible(false);
    ASSERT_EQ(t.update(), "");
    for (const char* n : {"a", "b"}) {
        EXPECT_EQ(t.handler(n).reports, 1) << n;
        EXPECT_EQ(text(t.handler(n).lastArea), "(0.00 0.00; 0.00 x 0.00)") << n;
        EXPECT_EQ(text(t.handler(n).lastClip), "(0.00 0.00; 0.00 x 0.00)") << n;
        EXPECT_FALSE(isQueued(g.redrawQueue, &t.area(n))) << n;
    }
    // Every re-clip reports it again.
    g.queueReclip(&t.area("a"));
    ASSERT_EQ(t.update(), "");
    EXPECT_EQ(t.handler("a").reports, 2);
    EXPECT_FALSE(isQueued(g.redrawQueue, &t.area("a")));
}

TEST(ViewAreaUpdate, UnclipLevelsChooseWhichAncestorsClip)
{
    // c overflows p, which lies in q, which lies in the scrollable g.
    struct Case {
        int32_t level;
        const char* clip;
    };
    // Level n skips the n nearest ancestors. At 0 the parent p cuts c from 150 x 80 to 100 x 50;
    // at 1 q leaves 120 x 60; at 2 g leaves 130 x 80, as it is 100 high; at 3 only the larger root
    // remains. Level -1 skips p and q but still clips by the scrollable g, and -2 gets past g too.
    const Case cases[] = {
        {0, "(0.00 0.00; 100.00 x 50.00)"},
        {1, "(0.00 0.00; 120.00 x 60.00)"},
        {2, "(0.00 0.00; 130.00 x 80.00)"},
        {3, "(0.00 0.00; 150.00 x 80.00)"},
        {-1, "(0.00 0.00; 130.00 x 80.00)"},
        {-2, "(0.00 0.00; 150.00 x 80.00)"},
    };
    for (const Case& c : cases) {
        // Each case has its own tree and sets the level before the first pass. The full area is
        // the same at each level; only the clip changes.
        LayoutTree t("{w=300 h=200 {#g scroll top ah=left w=130 h=100 {#q top ah=left w=120 h=60"
                     " {#p top ah=left w=100 h=50 {#c top ah=left w=150 h=80}}}}}");
        t.area("c").setUnclipLevel(c.level);
        ASSERT_EQ(t.update(), "");
        EXPECT_EQ(text(t.handler("c").lastArea), "(0.00 0.00; 150.00 x 80.00)");
        EXPECT_EQ(text(t.handler("c").lastClip), c.clip) << c.level;
    }
}

TEST(ViewAreaUpdate, ParentsClipByTheirContentUnlessTheChildIsAnOverlayOrInAScroller)
{
    // Brackets hold the clip where it cuts the area. The border of 10 leaves R a content of 80 x
    // 80, which cuts a but not the overlay b. In the second tree R gives up 10 units each way: b
    // is cut to 90 wide, while the scroller at x 90 lies outside the content and stays whole. The
    // window overlay q keeps 80 x 80 in a parent of 50 x 50.
    const char* cases[][2] = {
        {"{w=100 h=100 ib=10 {full w=100 h=100} {overlay w=100 h=100}}",
            "R:0,0,100x100 a:0,0,100x100[10,10,80x80] b:0,0,100x100"},
        {"{scroll w=100 h=100 sw=10 sh=10 {scroller-v w=10 h=full} {top w=100 h=20 ah=left}}",
            "R:0,0,90x90 a:90,0,10x90 b:0,0,100x20[0,0,90x20]"},
        {"{w=100 h=100 {#p top w=50 h=50 ah=left {#q window-overlay w=80 h=80 ah=left}}}",
            "R:0,0,100x100 p:0,0,50x50 q:0,0,80x80"},
    };
    for (const auto& c : cases) {
        LayoutTree t(c[0]);
        EXPECT_EQ(t.layout(), c[1]) << c[0];
    }
}

TEST(ViewAreaUpdate, SpreadWidensAVisibleRectangleBeforeClipping)
{
    // A 10 x 10 area centred in 100 x 100 starts at 45; a spread of 2 moves it to 43 and adds 4 to
    // each size. Four numbers mean left, top, right, bottom: 10 + 1 + 3 = 14 wide, 10 + 2 + 4 = 16
    // high. At the top edge the spread reaches y -2 and the clip takes 2 rows off. An area of
    // width 0 is not spread at all.
    const char* cases[][2] = {
        {"{w=100 h=100 {full w=10 h=10 spread=2}}", "R:0,0,100x100 a:43,43,14x14"},
        {"{w=100 h=100 {full w=10 h=10 spread=1,2,3,4}}", "R:0,0,100x100 a:44,43,14x16"},
        {"{w=100 h=100 {top w=10 h=10 spread=2}}", "R:0,0,100x100 a:43,-2,14x14[43,0,14x12]"},
        {"{w=100 h=100 {full w=0 h=10 spread=2}}", "R:0,0,100x100 a:50,45,0x10"},
        {"{scale=2,1 w=100 h=100 {full w=10 h=10 spread=3}}", "R:0,0,100x100 a:42,42,16x16"},
    };
    for (const auto& c : cases) {
        LayoutTree t(c[0]);
        EXPECT_EQ(t.layout(), c[1]) << c[0];
    }
    // The spread follows the scale: 1.5 pixels at scale 1 round to 2.
    LayoutTree t("{scale=2,1 w=100 h=100 {full w=10 h=10 spread=3}}");
    ASSERT_EQ(t.update(), "");
    // At scale 1 the sizes halve: a is 5 x 5 in 50 x 50 and starts at 22.5, rounded to 23. The
    // spread of 2 gives 23 - 2 = 21 and 5 + 2 + 2 = 9.
    t.root().setScale(1, 1);
    EXPECT_EQ(t.layout(), "R:0,0,50x50 a:21,21,9x9");
}

TEST(ViewAreaUpdate, AnAncestorWaitingInTheBatchIsReclippedFirst)
{
    LayoutTree t("{w=200 h=100 {#p top w=100 h=50 ah=left {#c top w=80 h=40 ah=left}}}");
    ASSERT_EQ(t.update(), "");
    std::vector<std::string> order;
    // Each handler adds its area's name, so the vector holds the order of the reports. R has such
    // a handler too; its absence from the expected order shows that it was not reported again.
    for (const char* n : {"R", "p", "c"})
        t.handler(n).onUpdate = [&order, n]() -> ErrorChain* {
            order.push_back(n);
            return nullptr;
        };
    resetReports(t, {"p", "c"});
    // The child's cells change before the parent's, so it waits in front.
    t.area("p").setWidth(50);
    ASSERT_EQ(t.root().context->reclipQueue->indexOf(&t.area("c")), 0);
    // c stood ahead of p in the queue, yet its one report carries the clip to p's new width of 50.
    // Against the old width of 100 the 80 wide c would not have been cut at all.
    EXPECT_EQ(t.layout(), "R:0,0,200x100 p:0,0,50x50 c:0,0,80x40[0,0,50x40]");
    EXPECT_EQ(order, (std::vector<std::string> {"p", "c"}));
    EXPECT_EQ(t.handler("c").reports, 1);
}

TEST(ViewAreaUpdate, TheDebugLine)
{
    LayoutTree t("{w=100 h=100 {#fits full w=10 h=10} {#cut top w=10 h=10 spread=2}}");
    t.handler("fits").debug = true;
    t.handler("fits").name = dax::test::wideOf(U"fits"); // written as 8-bit text
    t.handler("cut").debug = true;
    // The capture has to exist before the pass, as the lines are written while it runs. R has no
    // debug flag set, so two lines are expected in all.
    CapturedLog log;
    ASSERT_EQ(t.update(), "");
    EXPECT_EQ(log.count("handleViewAreaUpdate \"fits\" Total=(45.00 45.00; 10.00 x 10.00) Clip=no"), 1);
    EXPECT_EQ(log.count("handleViewAreaUpdate \"cut\" Total=(43.00 -2.00; 14.00 x 14.00) "
                        "Clip=(43.00 0.00; 14.00 x 12.00)"),
        1);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(ViewAreaUpdate, AFailedPassPutsTheWaitingAreasBackInTheLiveQueue)
{
    LayoutTree t("{w=200 h=100 {top w=10 h=10} {top w=10 h=10} {top w=10 h=10}}");
    int failures = 1;
    // The four handlers share the counter: the first one called finds 1 and fails, later calls
    // find 0 or less and succeed. So the test need not know which area is reported first.
    auto failOnce = [&failures]() -> ErrorChain* {
        return failures-- > 0 ? DAX_NEW_ERROR("@daxstr_Test_handler_Failed Handler failed.") : nullptr;
    };
    for (const char* n : {"R", "a", "b", "c"})
        t.handler(n).onUpdate = failOnce;

    ErrorChain* e = t.root().performUpdates();
    ASSERT_NE(e, nullptr);
    const std::string chain = daxtest::takeText(e);
    // The first line of the chain is the handler's own message; the source names after it show
    // that the error came up through the pass and its caller.
    EXPECT_EQ(chain.substr(0, chain.find('\n')), "Handler failed.");
    EXPECT_NE(chain.find("ViewAreaUpdate.cpp"), std::string::npos);
    EXPECT_NE(chain.find("ViewArea.cpp"), std::string::npos);

    CPlacementGraph& g = *t.root().context;
    int waiting = 0;
    for (const char* n : {"R", "a", "b", "c"}) {
        CViewArea& a = t.area(n);
        EXPECT_EQ(a.reclipBatch, nullptr) << n;
        // The area whose handler failed counts as reported. That leaves three of the four, which
        // must be back in the live queue and must not point to the batch of the failed pass any
        // more.
        if (t.handler(n).reports == 0) {
            EXPECT_TRUE(isQueued(g.reclipQueue, &a)) << n;
            ++waiting;
        }
    }
    EXPECT_EQ(waiting, 3);
    EXPECT_EQ(t.layout(), "R:0,0,200x100 a:95,0,10x10 b:95,10,10x10 c:95,20,10x10");
}

TEST(ViewAreaUpdate, AFailedNotificationPutsTheRestBack)
{
    LayoutTree t("{w=200 h=100 {top w=10 h=10} {top w=10 h=10}}");
    ASSERT_EQ(t.update(), "");
    CPlacementGraph& g = *t.root().context;
    t.handler("b").onCompact = [] { return DAX_NEW_ERROR("@daxstr_Test_compact_Failed Compact failed."); };
    g.queueHandlerNotify(&t.area("a"));
    g.queueHandlerNotify(&t.area("b")); // the last queued runs first
    EXPECT_EQ(t.update(), "Compact failed.");
    EXPECT_EQ(t.handler("a").compactCalls, 0);
    // a was still waiting behind b when b failed. It has to leave the batch and return to the
    // graph's queue, or its notification would be lost; the next pass delivers it once.
    EXPECT_EQ(t.area("a").notifyBatch, nullptr);
    EXPECT_TRUE(isQueued(g.notifyQueue, &t.area("a")));

    t.handler("b").onCompact = nullptr;
    EXPECT_EQ(t.update(), "");
    EXPECT_EQ(t.handler("a").compactCalls, 1);
}

TEST(ViewAreaUpdate, NotificationsRunAfterTheLayoutAndTheirChangesSettleInTheSamePass)
{
    LayoutTree t("{w=200 h=100 {top w=10 h=10}}");
    ASSERT_EQ(t.update(), "");
    CViewArea& a = t.area("a");
    // Before this runs a is 10 wide at x 95. It must end 30 wide at (200 - 30) / 2 = 85 without a
    // second pass, and the resize must not notify the handler again.
    t.handler("a").onCompact = [&a]() -> ErrorChain* {
        a.setWidth(30);
        return nullptr;
    };
    a.context->queueHandlerNotify(&a);
    EXPECT_EQ(t.layout(), "R:0,0,200x100 a:85,0,30x10");
    EXPECT_EQ(t.handler("a").compactCalls, 1);
}

TEST(ViewAreaUpdate, RecomputeWorkFromAReclipWaitsUnlessNewReclipWorkAppears)
{
    LayoutTree t("{w=200 h=100 {#a top w=10 h=10 ah=left} {#b top w=10 h=10 ah=left}}");
    ASSERT_EQ(t.update(), "");
    CViewArea& b = t.area("b");
    bool alsoMove = false;
    t.handler("a").onUpdate = [&]() -> ErrorChain* {
        b.setAlignmentH(1); // queues R for layout
        if (alsoMove)
            b.setHeight(20); // and moves b's cells: new re-clip work
        return nullptr;
    };
    t.area("a").setWidth(20);
    // b is right-aligned by now but still at x 0, because the layout of R stays in the recompute
    // queue when the pass ends.
    EXPECT_EQ(t.layout(), "R:0,0,200x100 a:0,0,20x10 b:0,10,10x10");
    EXPECT_TRUE(isQueued(t.root().context->recomputeQueue, &t.root()));
    t.handler("a").onUpdate = nullptr;
    // This pass runs the waiting layout, and b goes to the right edge: 200 - 10 = 190.
    EXPECT_EQ(t.layout(), "R:0,0,200x100 a:0,0,20x10 b:190,10,10x10");

    t.handler("a").onUpdate = [&]() -> ErrorChain* {
        b.setAlignmentH(-1);
        // The new height changes b's cells, which is new re-clip work. The pass goes on and
        // settles the layout of R with it, so b ends at x 0 with height 20 and no recompute queue
        // is left.
        b.setHeight(20);
        return nullptr;
    };
    // The width has to differ from the last one, or a would not be reported and its handler would
    // not run.
    t.area("a").setWidth(30);
    EXPECT_EQ(t.layout(), "R:0,0,200x100 a:0,0,30x10 b:0,10,10x20");
    EXPECT_EQ(t.root().context->recomputeQueue, nullptr);
}

TEST(ViewAreaUpdate, HandlersMayCreateHideAndDestroyAreasDuringThePass)
{
    LayoutTree t("{w=200 h=100 {#p top w=100 h=50 ah=left iah=left iav=top {#c1 inline w=10 h=10}"
                 " {#c2 inline w=10 h=10} {#c3 inline w=10 h=10} {#c4 inline w=10 h=10}}"
                 " {#s top w=20 h=20 ah=left}}");
    ASSERT_EQ(t.update(), "");

    // p rebuilds its children when it is reported: c1 (re-clipped at that
    // moment, since it waits in front of p) goes, c2 hides, n1 comes. c3
    // removes itself when it is reported; s runs a pass of its own.
    bool c1WasBeingReclipped = false;
    t.handler("p").onUpdate = [&]() -> ErrorChain* {
        t.handler("p").onUpdate = nullptr;
        // activeReclips works as a stack. c1 came first and had its ancestor p re-clipped before
        // itself, so the stack reads c1, p here. Destroying c1 now removes an area that the pass
        // has yet to return to.
        const CInlineArray<CViewArea*>& active = t.root().context->activeReclips;
        c1WasBeingReclipped = active.count == 2 && active[0] == &t.area("c1");
        t.destroy("c1");
        t.area("c2").setVisible(false);
        t.addNode("p", "n1", "inline w=15 h=15");
        return nullptr;
    };
    t.handler("c3").onUpdate = [&]() -> ErrorChain* {
        t.handler("c3").onUpdate = nullptr;
        t.destroy("c3");
        return nullptr;
    };
    t.handler("s").onUpdate = [&]() -> ErrorChain* {
        t.handler("s").onUpdate = nullptr;
        t.addNode("s", "n2", "full w=full h=full");
        // This pass runs inside the outer one, and its error, if there is one, is passed on as the
        // handler's own.
        return t.area("s").performUpdates();
    };
    t.handler("c4").onCompact = [&]() -> ErrorChain* {
        t.destroy("c2");
        return nullptr;
    };
    t.area("p").setWidth(120);
    t.area("s").setWidth(30);
    t.area("c4").context->queueHandlerNotify(&t.area("c4"));
    // With c1, c2 and c3 gone, c4 leads the row and n1 follows at x 10. n1 makes the row 15 high
    // and c4 is centred in it: (15 - 10) / 2 = 2.5, rounded to 3. n2 fills s at its new width of
    // 30.
    EXPECT_EQ(t.layout(), "R:0,0,200x100 p:0,0,120x50 c4:0,3,10x10 n1:10,0,15x15 s:0,50,30x20 n2:0,50,30x20");
    EXPECT_TRUE(c1WasBeingReclipped);
    EXPECT_EQ(t.root().context->activeReclips.count, 0);
}
