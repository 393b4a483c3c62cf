// The caption: its compact size from the measured text (worked values),
// nothing measured, drawn or raised for the same title or font, fonts that
// are missing or not fonts, the alignments' exact texts, a fixed width
// copied once, the shadow's copies and one new measure after a scale change.
#include "ControlsTestSupport.h"

#include "UI/Controls/Buttons/Caption.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// The attributes come by value, so the placement and the 10-unit offset are appended to this
// call's own list. The check is an EXPECT because gtest's ASSERT macros need a function returning
// void; the pointer starts null, so callers test it before using it.
CCaption* addCaption(ControlsTree& t, const char* name, ViewAttrs attrs)
{
    attrs.push_back({"placement", "overlay"});
    attrs.push_back({"outer-border", "L10 T10"});
    CCaption* caption = nullptr;
    EXPECT_EQ(t.addView(t.root(), "ui:caption", name, attrs, &caption), "");
    return caption;
}

// Gives no outer border, unlike addCaption. The view is named "counted" on each call, and the
// tests using it add one per tree. Its measures counter lets a test compare how often the text was
// measured before and after a step.
CCountingCaption* addCounting(ControlsTree& t, ViewAttrs attrs)
{
    attrs.push_back({"placement", "overlay"});
    CCountingCaption* caption = nullptr;
    EXPECT_EQ(t.addView(t.root(), "test:counting-caption", "counted", attrs, &caption), "");
    return caption;
}

} // namespace

TEST(Caption, CompactSizeIsTheMeasureInLayoutUnits)
{
    // Glyphs of 4.5 units, ascent 5.1 and descent 1.5: "abc" measures
    // 9 + 9 + 9 = 27 by 13.2 pixels at scale 2 (compact 13.5 by 7: the height
    // rounded up first), 4 + 4 + 5 = 13 by 6.6 at scale 1.
    struct Case {
        // The scale is device pixels per layout unit; width and height are the expected compact
        // size in layout units. At scale 2 the height 13.2 goes up to 14 pixels and is then halved
        // to 7; at scale 1, 6.6 goes up to 7.
        double scale;
        double width, height;
    };
    for (const Case c : {Case {2.0, 13.5, 7.0}, Case {1.0, 13.0, 7.0}}) {
        ControlsTree t("Controls.xml", c.scale);
        ASSERT_EQ(t.loadError, "");
        CCaption* caption = addCaption(t, "unit",
            {{"font-name", "/font.metric"}, {"title", "abc"}, {"width", "compact"}, {"height", "compact"}});
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(caption->getAttrDouble("compact-width"), c.width) << c.scale;
        EXPECT_EQ(caption->getAttrDouble("compact-height"), c.height) << c.scale;
        // The area rectangle is in device pixels while compact-width is in layout units, hence the
        // factor: 13.5 x 2 = 27 at scale 2, and 13 at scale 1.
        EXPECT_EQ(caption->lastAreaRect.width, c.width * c.scale);
        // A new title follows.
        EXPECT_EQ(takeText(caption->setAttribute("title", "abcd", true)), "");
        // Read with no frame in between, so the new size must not depend on a redraw. Four glyphs
        // give 4 x 9 = 36 pixels, 18 units, at scale 2 and 4 + 4 + 4 + 5 = 17 at scale 1.
        EXPECT_EQ(caption->getAttrDouble("compact-width"), c.scale == 2.0 ? 18.0 : 17.0);
    }
}

TEST(Caption, ACompactCaptionAtTheWindowsCornerIsMeasured)
{
    // Its first rectangle is the empty one at (0, 0): it is reported all the
    // same, so the text is measured at the window's scale.
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    CCaption* caption = nullptr;
    // Added directly because addCaption would append the L10 T10 border and move the caption away
    // from (0, 0), the position this test is about.
    ASSERT_EQ(t.addView(t.root(), "ui:caption", "corner",
                  {{"placement", "overlay"}, {"font-name", "/font.metric"}, {"title", "abc"}, {"width", "compact"},
                      {"height", "compact"}},
                  &caption),
        "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(caption->textRun.scale, 1.0);
    EXPECT_EQ(caption->lastAreaRect.width, 13.0);
    EXPECT_EQ(caption->lastAreaRect.height, 7.0);
}

TEST(Caption, TheSameTitleOrFontAgainChangesNothing)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    t.color("PanelText", 230, 230, 210);
    CCountingCaption* caption = addCounting(t, {{"font-name", "/font.metric"}, {"title", "abc"}, {"width", "compact"},
        {"height", "compact"}, {"text-color", "Text"}});
    ASSERT_NE(caption, nullptr);
    // Turns the caption's title-changed into an event on ui.main, which the tree's log shows as
    // "main take-screenshot". An empty log therefore means that no title change was announced.
    t.view("ui.main")->listenObject(caption->getFullName(), CString("title-changed"), CString("take-screenshot"));
    EXPECT_EQ(t.frame(), "");
    // Both baselines are taken after the first frame, so the initial measuring and drawing do not
    // count as changes.
    const int measures = caption->measures;
    const int64_t tiles = t.tilesRendered();
    EXPECT_EQ(takeText(caption->setAttribute("title", "abc", true)), "");
    EXPECT_EQ(takeText(caption->setAttribute("font-name", "/font.metric", true)), "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(caption->measures, measures);
    EXPECT_EQ(t.tilesRendered(), tiles);
    EXPECT_EQ(t.all(), std::vector<std::string> {});
    // A new title: measured, redrawn and announced once.
    EXPECT_EQ(takeText(caption->setAttribute("title", "abd", true)), "");
    // "abd" has as many glyphs as "abc" and so the same 13-unit width; the redraw has to come from
    // the changed text and not from a changed size.
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(caption->measures, measures + 1);
    EXPECT_GT(t.tilesRendered(), tiles);
    EXPECT_EQ(t.all(), std::vector<std::string> {"main take-screenshot"});
}

TEST(Caption, WithoutAFontNothingIsDrawnOrMeasured)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    CCaption* caption = addCaption(t, "bare", {{"title", "abc"}, {"width", "compact"}, {"height", "compact"}});
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(caption->getAttrDouble("compact-width"), 0.0);
    EXPECT_EQ(caption->getAttrDouble("compact-height"), 0.0);
    // Without a font, preparing reports false and leaves no glyph runs, even though the title is
    // set.
    EXPECT_FALSE(caption->prepareContent());
    EXPECT_EQ(caption->textRun.runs.count, 0);
}

TEST(Caption, AFontThatIsMissingOrNoFontIsAnError)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    CCaption* caption = addCaption(t, "unit", {{"font-name", "/font.metric"}, {"title", "abc"}});
    ASSERT_NE(caption, nullptr);
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"ui.main", "Font 'ui.main' not found."}, // an object, not a font
        {"/font.none", "Font '/font.none' not found."},
        {"", "Attribute 'font-name' is empty"},
    };
    // One caption serves all the cases, so each failed name is tried on the state the one before
    // it left. The setter is called directly and its error searched for the expected part, which
    // lets the message carry more text around it.
    for (const Case& c : cases) {
        CAttrValue value;
        paramValueSetText(value, c.name);
        const std::string error = takeText(caption->attrFontName(value));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The font stays.
        EXPECT_EQ(caption->textRun.font, t.find("/font.metric"));
    }
}

TEST(Caption, AlignmentsAreExactTexts)
{
    struct Case {
        const char* h;
        const char* v;
        // -1 stands for left or top, 0 for centre and 1 for right or bottom. A text that matches
        // none of the exact words gives -1 and is not an error, as the empty results of
        // setAttribute below require.
        int32_t alignH, alignV;
    };
    const Case cases[] = {
        {"right", "bottom", 1, 1},
        {"center", "center", 0, 0},
        {"Right", "Bottom", -1, -1}, // case counts
        {"left", "top", -1, -1},
        {"", "", -1, -1},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps one case's alignment from carrying over into the next.
        ControlsTree t;
        ASSERT_EQ(t.loadError, "");
        CCaption* caption = addCaption(t, "unit", {{"font-name", "/font.metric"}, {"title", "abc"}});
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(takeText(caption->setAttribute("text-alignment", c.h, true)), "");
        EXPECT_EQ(takeText(caption->setAttribute("text-alignment-v", c.v, true)), "");
        EXPECT_EQ(caption->textRun.alignH, c.alignH) << c.h;
        EXPECT_EQ(caption->textRun.alignV, c.alignV) << c.v;
    }
}

TEST(Caption, AFixedWidthIsCopiedOnce)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    CCaption* caption = addCaption(t, "unit", {{"font-name", "/font.metric"}, {"title", "min"}, {"width", "30"},
        {"height", "compact"}});
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(str(caption->getAttrString("compact-width")), "30");
    // "maximum" would measure 6 x 4 + 5 = 29 and "min" 13, so a compact-width that followed the
    // text would no longer read "30".
    EXPECT_EQ(takeText(caption->setAttribute("title", "maximum", true)), "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(str(caption->getAttrString("compact-width")), "30");
    EXPECT_EQ(caption->lastAreaRect.width, 30.0);
}

TEST(Caption, AShadowLaysItsCopiesUnderTheText)
{
    // Four copies around the text and round(scale) down and right, then the
    // text: for two glyphs 2 x (4 + n) + 2 runs.
    struct Case {
        double scale;
        const char* shadow;
        int32_t runs;
    };
    // One run per glyph and copy: 2 x (4 + 1) + 2 = 12 at scale 1 and 2 x (4 + 2) + 2 = 14 at
    // scale 2. With an empty shadow colour just the two glyphs of the text remain.
    for (const Case c : {Case {1.0, "/Shadow", 12}, Case {2.0, "/Shadow", 14}, Case {2.0, "", 2}}) {
        ControlsTree t("Controls.xml", c.scale);
        ASSERT_EQ(t.loadError, "");
        t.color("Shadow", 0, 0, 0);
        // The caption asks for "Text", and the pixel count below expects the colour set here under
        // "PanelText".
        t.color("PanelText", 230, 230, 210);
        CCaption* caption = addCaption(t, "unit",
            {{"font-name", "/font.pixels"}, {"title", "AB"}, {"width", "compact"}, {"height", "compact"},
                {"text-color", "Text"}, {"shadow-color", c.shadow}});
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(caption->textRun.runs.count, c.runs) << c.scale << " " << c.shadow;
        // The text in its colour over the shadow's black.
        const IntRect r = caption->updateRegions[1]->clippedRect;
        int text = 0, shadow = 0;
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x) {
                // Counts exact matches, so a pixel blended with what lies under it adds to neither
                // sum.
                text += t.surface().rgbAt(x, y) == rgb(230, 230, 210);
                shadow += t.surface().rgbAt(x, y) == rgb(0, 0, 0);
            }
        EXPECT_GT(text, 0);
        // Checks both ways: the shadowed cases must show black, and the case with 2 runs must have
        // no black pixel in the region, so the background there may not be black either.
        EXPECT_EQ(shadow > 0, c.runs > 2);
    }
}

TEST(Caption, AScaleChangeMeasuresAgainOnce)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    CCountingCaption* caption =
        addCounting(t, {{"font-name", "/font.metric"}, {"title", "abc"}, {"width", "compact"}, {"height", "compact"}});
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(caption->getAttrDouble("compact-width"), 13.0);
    const int measures = caption->measures;
    t.windows.setBackingScale(2.0);
    t.windows.pump();
    EXPECT_EQ(t.frame(), "");
    // The second frame shows that the new scale is measured once and not again on each frame. The
    // width goes from 13 to 13.5 units because the glyphs take 9 whole pixels at scale 2, 27 in
    // all.
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(caption->measures, measures + 1);
    EXPECT_EQ(caption->getAttrDouble("compact-width"), 13.5);
    EXPECT_EQ(caption->lastAreaRect.width, 27.0);
}

// A shortened caption (the status lines' hints) wider than its box shows its
// words up to the last that fits, then "..."; the title keeps the whole text.
// Glyphs of 4 pixels at scale 1, the last one 5: n characters take 4n + 1.
TEST(Caption, AShortenedTitleIsCutAfterItsLastWholeWordThatFits)
{
    struct Case {
        const char* title;
        const char* width;
        const char* shortened;
        const char* shown;
    };
    // The full 8-character title takes 33, so a width of 33 still fits and 32 does not. "ab cd..."
    // is also 33 wide, which leaves "ab..." at 21. In "abc  de fgh" both spaces before the dots
    // are dropped: "abc  de..." needs 41, so at 40 it falls back to "abc...". With no whole word
    // that fits, the dots stand alone, even in a box of 10 that is narrower than their 13.
    const Case cases[] = {
        {"ab cd ef", "40", "true", "ab cd ef"},
        {"ab cd ef", "33", "true", "ab cd ef"},
        {"ab cd ef", "32", "true", "ab..."},
        {"ab cd ef", "30", "false", "ab cd ef"},
        {"abc  de fgh", "41", "true", "abc  de..."},
        {"abc  de fgh", "40", "true", "abc..."},
        {"abc  de fgh", "30", "true", "abc..."},
        {"abcdefgh", "20", "true", "..."},
        {"ab cd ef", "10", "true", "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " in " + c.width);
        ControlsTree t;
        ASSERT_EQ(t.loadError, "");
        CCaption* caption = addCaption(t, "status",
            {{"font-name", "/font.metric"}, {"title", c.title}, {"width", c.width}, {"height", "compact"},
                {"is-text-shortened", c.shortened}});
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(str(caption->shownTitle()), c.shown);
        // The cut touches the shown text alone; fullTitle and the title attribute keep what was
        // set.
        EXPECT_EQ(str(caption->fullTitle()), c.title);
        EXPECT_EQ(str(caption->getAttrString("title")), c.title);
    }
}

// The cut follows the box: a wider box shows more, the whole title once it
// fits; a new title is cut anew.
TEST(Caption, AShortenedTitleFollowsItsBoxAndItsText)
{
    ControlsTree t;
    ASSERT_EQ(t.loadError, "");
    CCaption* caption = addCaption(t, "status",
        {{"font-name", "/font.metric"}, {"title", "ab cd efgh"}, {"width", "30"}, {"height", "compact"},
            {"is-text-shortened", "true"}});
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(t.frame(), "");
    // "ab cd..." needs 33 and does not fit in 30; "ab..." needs 21.
    EXPECT_EQ(str(caption->shownTitle()), "ab...");
    // The same caption is widened and then narrowed, so each cut must start from the full title
    // and not from the text shown before. 38 holds "ab cd..." (33), 41 exactly the whole title and
    // 21 exactly "ab...".
    for (const auto& [width, shown] :
        std::vector<std::pair<const char*, const char*>> {{"38", "ab cd..."}, {"41", "ab cd efgh"}, {"21", "ab..."}}) {
        EXPECT_EQ(takeText(caption->setAttribute("width", width, true)), "");
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(str(caption->shownTitle()), shown) << width;
    }
    // Three characters take 13 in the box of 21 left by the loop, so the new title appears whole,
    // without dots from the earlier cut.
    EXPECT_EQ(takeText(caption->setAttribute("title", "a b", true)), "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(str(caption->shownTitle()), "a b");
}
