// The placement layer: init, z-order, placement words, alignments and the
// size and border syntax, with the worked values of the definitions.
#include "ViewBaseTestSupport.h"

#include <cmath>

using namespace dax;
using namespace daxtest;

TEST(ViewBasePlacement, InitFindsParentRootAndArea)
{
    ViewTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.main, nullptr);
    // The root view is its own rootView and has no parent, neither in the view links nor in the
    // tree of areas. A child gets both links in parallel, its area hanging under the parent's
    // area.
    EXPECT_EQ(t.main->rootView, t.main);
    EXPECT_EQ(t.main->parentView, nullptr);
    EXPECT_EQ(t.main->area->parent, nullptr);
    CTestView* a = t.view(t.main, "a", {{"placement", "top"}});
    ASSERT_NE(a, nullptr) << t.lastError;
    EXPECT_EQ(a->parentView, t.main);
    EXPECT_EQ(a->rootView, t.main);
    EXPECT_EQ(a->area->parent, t.main->area);
    EXPECT_EQ(a->area->placement, kPlacementTop);

    // A view under an object that is not a view.
    t.view(t.find("ui.window"), "lost");
    EXPECT_NE(t.lastError.find("Unable to locate parent view."), std::string::npos) << t.lastError;
}

// A bare tree without the window's shared data must refuse to create a view. The view is declared
// a root view, so having no parent view is not what the test trips over.
TEST(ViewBasePlacement, ViewsNeedTheSharedWindowState)
{
    TreeRoot r;
    registerTestView();
    CObject* v = nullptr;
    CAttrMap attrs;
    paramValueSetText(attrMapFindOrInsertCStr(attrs, "is-root-view"), "true");
    const std::string error = takeText(r.root->createChild(v, "test:view", "v", false, nullptr, &attrs));
    EXPECT_NE(error.find("Unable to find object 'ui.window-shared-data'"), std::string::npos) << error;
}

TEST(ViewBasePlacement, ZOrder)
{
    ViewTree t;
    LogCapture log;
    // Children of the root view: the fourth finds 4 children (itself included).
    for (const char* name : {"c1", "c2", "c3"})
        t.view(t.main, name);
    CTestView* fourth = t.view(t.main, "c4", {{"z-index", "100000000"}});
    // Of the 401004 added to the given z-index, 4 is the child count and 1000 the fixed step of a
    // child that is not dynamic. The count makes later siblings lie above earlier ones.
    EXPECT_EQ(fourth->zOrder, 100401004);
    // A "topmost" value skips the default rule: neither the child count nor the step of 1000 shows
    // up in the result.
    EXPECT_EQ(t.view(t.main, "top", {{"z-index", "topmost 20"}})->zOrder, 902000000);

    CTestView* parent = t.view(t.main, "p", {{"z-index", "topmost 0"}});
    // The field is written directly to give the children below a small round base. They read it
    // when they are created, so this has to come before them.
    parent->zOrder = 5000;
    // A lone caret means relative to the parent: 5000 + 3 = 5003, with no child count and no step.
    // A negative offset puts the child behind its parent, at 4999.
    EXPECT_EQ(t.view(parent, "above", {{"z-index", "3 ^"}})->zOrder, 5003);
    EXPECT_EQ(t.view(parent, "below", {{"z-index", "-1 ^"}})->zOrder, 4999);
    CTestView* sibling = t.view(parent, "sib");
    // A name after the caret picks a sibling. As third child "sib" got 5000 + 3 + 1000 = 6003 by
    // the default rule, so this view ends at 11003.
    EXPECT_EQ(t.view(parent, "over", {{"z-index", "5000 ^sib"}})->zOrder, sibling->zOrder + 5000);

    // A missing target: logged, then the default rule with v = 0 (the
    // parent is not the root: 5000 + 5 children + 1000).
    log.lines.clear();
    CTestView* lost = t.view(parent, "lost", {{"z-index", "3 ^nothing"}});
    EXPECT_EQ(lost->zOrder, 5000 + 5 + 1000);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Z-index target not found: ^nothing // " + str(lost->getFullName()));

    // Dynamic children start from the parent's dynamic base.
    CTestView* bases = t.view(parent, "bases", {{"z-index-dynamic-childs", "70000"}, {"z-index-static-childs", "0"}});
    // The first child of "bases" gets 70000 + 1 + 1500 = 71501: a dynamic child has a step of 1500
    // in place of 1000, and the parent's own z-order does not enter.
    EXPECT_EQ(t.view(bases, "dyn", {{"is-dynamic", "true"}})->zOrder, 70000 + 1 + 1500);
    // A static base of 0 counts as not given, so the parent's own z-order is the base. The 2 shows
    // that dynamic and static children share one count.
    EXPECT_EQ(t.view(bases, "stat")->zOrder, bases->zOrder + 2 + 1000);
    EXPECT_TRUE(t.view(bases, "dyn2", {{"is-dynamic", "true"}})->isDynamic);
    // A view under a dynamic view becomes dynamic without asking for it; only
    // "is-force-non-dynamic" breaks the chain, as the two checks below compare.
    CTestView* forced = t.view(t.testView("ui.main.p.bases.dyn"), "forced", {{"is-force-non-dynamic", "true"}});
    EXPECT_FALSE(forced->isDynamic);
    EXPECT_TRUE(t.view(t.testView("ui.main.p.bases.dyn"), "inherits")->isDynamic);
}

// A positive level grows by one with each generation (1, then 2), a negative one is handed down
// unchanged (-2, then -2), and without the attribute the level is 0.
TEST(ViewBasePlacement, UnclipLevelIsInherited)
{
    ViewTree t;
    CTestView* a = t.view(t.main, "a", {{"unclip-level", "1"}});
    EXPECT_EQ(a->area->unclipLevel, 1);
    EXPECT_EQ(t.view(a, "b")->area->unclipLevel, 2);
    CTestView* w = t.view(t.main, "w", {{"unclip-level", "-2"}});
    EXPECT_EQ(t.view(w, "b")->area->unclipLevel, -2);
    EXPECT_EQ(t.view(t.main, "plain")->area->unclipLevel, 0);
}

TEST(ViewBasePlacement, PlacementWords)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v");
    const std::pair<const char*, int32_t> words[] = {
        {"inline", 1},
        {"full", 2},
        {"top", 3},
        {"bottom", 4},
        {"left", 5},
        {"right", 6},
        {"overlay", 7},
        {"window-overlay", 8},
    };
    for (const auto& [word, code] : words) {
        EXPECT_EQ(t.set(v, "placement", word), "") << word;
        EXPECT_EQ(v->area->placement, code) << word;
    }
    // Placement words are case-sensitive. The full error text also carries the view's full name
    // after " // ", which the comparison through messageOf leaves out.
    const std::string error = t.set(v, "placement", "Top");
    EXPECT_EQ(messageOf(v->setAttribute("placement", "Full", true)), "Invalid placement 'Full'.");
    EXPECT_NE(error.find(" // " + str(v->getFullName())), std::string::npos) << error;
    // Two refused words later the area still has the last word the loop set, so a refusal must not
    // touch the placement.
    EXPECT_EQ(v->area->placement, kPlacementWindowOverlay);

    // A scroller under a parent that does not scroll falls back to inline.
    EXPECT_EQ(t.set(v, "placement", "scroller-v"), "");
    EXPECT_EQ(v->area->placement, kPlacementInline);
    CTestView* scroll = t.view(t.main, "scroll", {{"is-scrollable", "true"}});
    CTestView* bar = t.view(scroll, "bar", {{"placement", "scroller-h"}});
    EXPECT_EQ(bar->area->placement, kPlacementScrollerH);

    // On the root view the placement does nothing.
    EXPECT_EQ(t.set(t.main, "placement", "nonsense"), "");
    // Even a word that is no placement gives no error here, so the root must be handled before the
    // word is checked. It keeps filling its window.
    EXPECT_EQ(t.main->area->placement, kPlacementFull);
}

TEST(ViewBasePlacement, MatchCopiesItsTarget)
{
    ViewTree t;
    CTestView* box = t.view(t.main, "box", {{"placement", "top"}, {"height", "30"}});
    // "placement-match" only stores the name of the target, here the parent; it is looked up when
    // "placement" becomes "match". That is why the target is given first.
    CTestView* m = t.view(box, "m", {{"placement-match", "^"}, {"placement", "match"}});
    ASSERT_EQ(t.lastError, "");
    EXPECT_EQ(m->area->placement, kPlacementMatch);
    EXPECT_EQ(m->area->matchTarget, box->area);
    // Width and height do nothing while matching.
    const int32_t rule = m->area->widthRule;
    // The text is not parsed while the view matches, so it gives neither an error nor a new rule.
    EXPECT_EQ(t.set(m, "width", "bogus words"), "");
    EXPECT_EQ(m->area->widthRule, rule);

    CTestView* bad = t.view(box, "bad", {{"placement", "top"}});
    // A target that does not exist is accepted at this point. The error comes with the next
    // "placement", which leaves the earlier "top" in force.
    EXPECT_EQ(t.set(bad, "placement-match", "^nothing"), "");
    EXPECT_EQ(messageOf(bad->setAttribute("placement", "match", true)), "Invalid match '^nothing'.");
    EXPECT_EQ(bad->area->placement, kPlacementTop);
}

TEST(ViewBasePlacement, AlignmentsAndInlineFlags)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v");
    struct Case {
        const char* attr;
        const char* value;
        // A pointer to member lets each row name the area field its attribute must change, so one
        // loop checks both axes and the inline variants.
        int32_t CViewArea::*field;
        int32_t code;
    };
    const Case cases[] = {
        {"alignment-h", "left", &CViewArea::alignmentH, -1},
        {"alignment-h", "right", &CViewArea::alignmentH, 1},
        {"alignment-h", "center", &CViewArea::alignmentH, 0},
        {"alignment-v", "top", &CViewArea::alignmentV, -1},
        {"alignment-v", "bottom", &CViewArea::alignmentV, 1},
        {"inline-alignment-h", "right", &CViewArea::inlineAlignmentH, 1},
        {"inline-alignment-v", "top", &CViewArea::inlineAlignmentV, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.set(v, c.attr, c.value), "") << c.attr << " " << c.value;
        EXPECT_EQ(v->area->*c.field, c.code) << c.attr << " " << c.value;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"alignment-v", "Invalid alignment-v 'left'."},
        {"alignment-h", "Invalid alignment-h 'left'."},
        {"inline-alignment-h", "Invalid inline-alignment-h 'top'."},
        {"inline-alignment-v", "Invalid inline-alignment-v 'Left'."},
    };
    // "left" is a good word for the horizontal axis only; each axis accepts just its own words
    // besides the case having to match.
    EXPECT_EQ(messageOf(v->setAttribute(refused[0].first, "left", true)), refused[0].second);
    EXPECT_EQ(t.set(v, "alignment-h", "left"), "");
    EXPECT_EQ(messageOf(v->setAttribute(refused[1].first, "Left", true)), "Invalid alignment-h 'Left'.");
    // The valid "left" set just before is what must survive the refused "Left".
    EXPECT_EQ(v->area->alignmentH, -1);
    EXPECT_EQ(messageOf(v->setAttribute(refused[2].first, "top", true)), refused[2].second);
    EXPECT_EQ(messageOf(v->setAttribute(refused[3].first, "Left", true)), refused[3].second);

    EXPECT_EQ(t.set(v, "is-inline-vertical", "true"), "");
    EXPECT_TRUE(v->area->isInlineVertical);
    // Unlike the alignment words, a text that is no boolean is not refused: the call succeeds and
    // the flag is false.
    EXPECT_EQ(t.set(v, "is-new-inline-row", "maybe"), "");
    EXPECT_FALSE(v->area->isNewInlineRow);
    EXPECT_EQ(t.set(v, "is-new-inline-row", "true"), "");
    EXPECT_TRUE(v->area->isNewInlineRow);
}

// ---------------------------------------------------------------- size and border syntax

TEST(ViewBaseSizes, BorderSyntax)
{
    ViewTree t;
    LogCapture log;
    CTestView* v = t.view(t.main, "v");
    struct Case {
        const char* text;
        double left, top, right, bottom;
    };
    // Parts are read from left to right and later ones overwrite earlier ones, so "LR5 LR0" ends
    // at 0 and "2 t1" is 2 on all sides but the top. A number without letters sets all four sides,
    // letters may be of either case, and missing digits count as 0.
    const Case cases[] = {
        {"4", 4, 4, 4, 4},
        {"LR5 TB3", 5, 3, 5, 3},
        {"LR5 LR0", 0, 0, 0, 0},
        {"T3 B-5", 0, 3, 0, -5},
        {"TL10 RB-10", 10, 10, -10, -10},
        {"0 *LT-0.9 *RB0.9", -0.9, -0.9, 0.9, 0.9},
        {"+7", 7, 7, 7, 7},
        {"lr", 0, 0, 0, 0},
        {"  2   t1 ", 2, 1, 2, 2},
        {"-", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double l, tp, r, b;
        // The first flag asks for rounding, the second for scaling. With both off the numbers come
        // out as written, so fractions such as -0.9 survive.
        v->parseBorder(c.text, false, false, l, tp, r, b);
        EXPECT_DOUBLE_EQ(l, c.left) << c.text;
        EXPECT_DOUBLE_EQ(tp, c.top) << c.text;
        EXPECT_DOUBLE_EQ(r, c.right) << c.text;
        EXPECT_DOUBLE_EQ(b, c.bottom) << c.text;
    }
    EXPECT_TRUE(log.lines.empty());

    // A letter after the digits: the left side stays, the rest 0, one line.
    double l, tp, r, b;
    // The failure is logged, not returned, and all four outputs are still written. The 3 read
    // before the stray letter is dropped, while the finished "L4" is kept.
    v->parseBorder("L4 T3x", false, false, l, tp, r, b);
    EXPECT_EQ(l, 4);
    EXPECT_EQ(tp, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Invalid border syntax: 'L4 T3x' (2) // " + str(v->getFullName()));

    // Scaled, then rounded half away from zero.
    t.main->area->setScale(1.5, 1.0);
    // At a horizontal scale of 1.5 the values are 4.5, -1.5 and 1.5 before rounding, which gives
    // 5, -2 and 2. Without rounding, as in the call after these checks, 4.5 stays.
    v->parseBorder("L3 T-1 R1", true, true, l, tp, r, b);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(tp, -2);
    EXPECT_EQ(r, 2);
    v->parseBorder("L3", false, true, l, tp, r, b);
    EXPECT_EQ(l, 4.5);
}

TEST(ViewBaseSizes, BordersReachTheArea)
{
    ViewTree t;
    t.main->area->setScale(2.0, 1.0);
    CTestView* v = t.view(t.main, "v", {{"outer-border", "L3"}, {"inner-border", "LR5 TB3"}, {"spread", "11"}});
    EXPECT_EQ(v->area->cell(kCellOuterLeft), 6);
    EXPECT_EQ(v->area->cell(kCellOuterRight), 0);
    EXPECT_EQ(v->area->cell(kCellInnerLeft), 10);
    EXPECT_EQ(v->area->cell(kCellInnerTop), 6);
    EXPECT_DOUBLE_EQ(v->area->getSpreadLeft(), 22);
    EXPECT_DOUBLE_EQ(v->area->getSpreadBottom(), 22);
    // Borders follow a later scale change.
    t.main->area->setScale(1.0, 1.0);
    // Only the scale of the root changed; no attribute was set again and no layout ran. The area
    // therefore has to work from the unscaled border, 3 and 5, and not from the cells it filled
    // before.
    EXPECT_EQ(v->area->cell(kCellOuterLeft), 3);
    EXPECT_EQ(v->area->cell(kCellInnerLeft), 5);

    EXPECT_EQ(t.set(v, "opaque-border", "L1 T2"), "");
    EXPECT_TRUE(v->area->hasOpaqueBorder);
    EXPECT_EQ(t.set(v, "opaque-border", ""), "");
    EXPECT_FALSE(v->area->hasOpaqueBorder);
}

TEST(ViewBaseSizes, WidthSyntax)
{
    ViewTree t;
    struct Case {
        const char* width;
        const char* outer;
        double expected;
    };
    // The root is 200 wide; a top child is offered all of it.
    const Case cases[] = {
        {"100%", "0", 200},
        {"100%", "L10", 190},
        {"150%", "0", 200},
        {"50%", "0", 100},
        {"50%", "L10", 90},
        {"40", "0", 40},
        {"auto", "0", 0},
        {"x%", "0", 0},
        {"full-simple", "LR20", 160},
        {"balanced", "0", 200},
    };
    int n = 0;
    // The outer border comes off after the percentage: "50%" with L10 is 100 - 10 = 90, not half
    // of 190. More than 100% is held to the 200 on offer, and "full-simple" with LR20 loses 20 on
    // both sides, leaving 160. "auto" on a view without content and a percentage without digits
    // both give 0.
    for (const Case& c : cases) {
        const std::string name = "v" + std::to_string(n++);
        CTestView* v =
            t.view(t.main, name.c_str(), {{"placement", "top"}, {"outer-border", c.outer}, {"width", c.width}});
        ASSERT_EQ(t.lastError, "") << c.width;
        // The width cell holds its final value only after the layout has run; a null result means
        // it ran without error.
        ASSERT_EQ(t.main->updateViewArea(), nullptr);
        EXPECT_EQ(v->area->cell(kCellWidth), c.expected) << c.width << " " << c.outer;
        // Removing the view lets the next case have the root to itself.
        v->destroy();
    }
}

TEST(ViewBaseSizes, RefusedWidthsAndHeights)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v", {{"placement", "top"}, {"width", "40"}});
    // Words have to match in full, so "bal" and "fill" are refused although "balanced" and
    // "full-simple" exist. The two spaces in the first row matter too: the compact percentage is
    // strict about its spacing.
    const std::pair<const char*, const char*> cases[] = {
        {"compact  50%", "Invalid compact width syntax 'compact  50%'."},
        {"cx", "Invalid width syntax 'cx'."},
        {"", "Width cannot be empty."},
        {"fill", "Invalid width syntax 'fill'."},
        {"bal", "Invalid width syntax 'bal'."},
    };
    for (const auto& [text, message] : cases) {
        ErrorChain* e = v->setAttribute("width", text, true);
        EXPECT_EQ(messageOf(e), message) << text;
        // The rule is still the fixed one from the "40" given at creation, so a refused width
        // changes nothing in the area.
        EXPECT_EQ(v->area->widthRule, kSizeRuleFixed) << text;
    }
    EXPECT_EQ(messageOf(v->setAttribute("height", "", true)), "Height cannot be empty.");
    EXPECT_EQ(
        messageOf(v->setAttribute("height", "compact 1 50%", true)), "Invalid compact height syntax 'compact 1 50%'.");
    EXPECT_EQ(messageOf(v->setAttribute("height", "cx", true)), "Invalid width syntax 'cx'.");
}

TEST(ViewBaseSizes, CompactPercentMakesAnInlineViewDocked)
{
    ViewTree t;
    CTestView* w = t.view(t.main, "w", {{"placement", "inline"}});
    // Setting the width also rewrites the "placement" attribute, so attribute and area stay in
    // step. A width docks the view at the top, a height such as the one below docks it at the
    // left.
    EXPECT_EQ(t.set(w, "width", "compact 100%"), "");
    EXPECT_EQ(str(w->getAttrString("placement")), "top");
    EXPECT_EQ(w->area->placement, kPlacementTop);
    EXPECT_EQ(w->area->widthRule, kSizeRuleCompactPercent);

    CTestView* h = t.view(t.main, "h", {{"placement", "inline"}});
    EXPECT_EQ(t.set(h, "height", "full-simple"), "");
    EXPECT_EQ(h->area->placement, kPlacementLeft);
    EXPECT_EQ(h->area->heightRule, kSizeRuleFull);

    // The placement stays changed after a bad compact percentage.
    CTestView* b = t.view(t.main, "b", {{"placement", "inline"}});
    EXPECT_NE(t.set(b, "width", "compact  50%"), "");
    // The placement is switched before the percentage is checked, so the refusal does not undo it.
    EXPECT_EQ(b->area->placement, kPlacementTop);
}

TEST(ViewBaseSizes, LimitsCompactSizesAndScrolling)
{
    ViewTree t;
    t.main->area->setScale(2.0, 1.0);
    CTestView* v = t.view(t.main, "v", {{"min-width", "7"}, {"max-width", "compact"}, {"max-height", "30"}});
    // Limits are scaled like sizes: 7 becomes 14 and 30 becomes 60 at scale 2. A "compact" limit
    // is a rule rather than a number, and its cell is 0.
    EXPECT_EQ(v->area->cell(kCellMinWidth), 14);
    EXPECT_EQ(v->area->cell(kCellMaxWidth), 0);
    EXPECT_EQ(v->area->cell(kCellMaxHeight), 60);
    EXPECT_EQ(t.set(v, "min-width", "compact"), "");
    EXPECT_EQ(v->area->minWidthRule, kSizeRuleCompact);
    EXPECT_EQ(t.set(v, "min-height", "balanced"), "");
    EXPECT_EQ(v->area->minHeightRule, kSizeRuleBalanced);
    EXPECT_EQ(t.set(v, "max-width", "50%"), "");
    EXPECT_EQ(v->area->maxWidthRule, kSizeRulePercent);

    // "auto" does not bring the automatic compact size back.
    EXPECT_EQ(t.set(v, "compact-width", "40"), "");
    EXPECT_FALSE(v->area->autoCompactWidth);
    EXPECT_EQ(v->area->cell(kCellCompactWidth), 80);
    EXPECT_EQ(t.set(v, "compact-width", "auto"), "");
    EXPECT_FALSE(v->area->autoCompactWidth);
    EXPECT_EQ(v->area->cell(kCellCompactWidth), 80);

    // Scroll cells: on scrollable views only.
    CTestView* s = t.view(t.main, "s", {{"is-scrollable", "true"}, {"ratio-x", "0"}, {"offset-y", "0.25"}});
    // A ratio of 0 is raised to the small minimum 0.0001. Offsets and ratios are not multiplied by
    // the scale of 2, unlike widths.
    EXPECT_DOUBLE_EQ(s->area->cell(kCellRatioX), 0.0001);
    EXPECT_DOUBLE_EQ(s->area->cell(kCellOffsetY), 0.25);
    EXPECT_EQ(t.set(s, "min-ratio-x", "5"), "");
    // The minimum ratio is itself capped at 1, so 5 becomes 1.0. The 0.5 set next is then lifted
    // to that minimum.
    EXPECT_DOUBLE_EQ(s->area->minRatioX, 1.0);
    EXPECT_EQ(t.set(s, "ratio-x", "0.5"), "");
    EXPECT_DOUBLE_EQ(s->area->cell(kCellRatioX), 1.0);
    EXPECT_EQ(t.set(s, "ratio-y", "abc"), "");
    EXPECT_DOUBLE_EQ(s->area->cell(kCellRatioY), 1.0);
    EXPECT_EQ(t.set(s, "scroller-width", "6"), "");
    EXPECT_EQ(s->area->cell(kCellScrollerWidth), 12);
    // A scrollable compact height adds the scroller.
    EXPECT_EQ(t.set(s, "scroller-height", "5"), "");
    EXPECT_EQ(t.set(s, "compact-height", "20"), "");
    EXPECT_EQ(t.set(s, "height", "compact"), "");
    // At scale 2 the compact height of 20 gives 40 and the scroller height of 5 gives 10, together
    // 50.
    EXPECT_EQ(s->area->cell(kCellHeight), 50);
    // Not scrollable: offset does nothing (and nothing breaks).
    EXPECT_EQ(t.set(v, "offset-x", "3"), "");
    // A view that does not scroll has only the basic cells, so the offset must be ignored and not
    // written to a cell it lacks.
    EXPECT_EQ(v->area->cellCount(), kViewAreaCells);
}
