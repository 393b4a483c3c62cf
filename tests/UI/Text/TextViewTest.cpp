// The text view: where its paragraphs come from (title, value list, dynamic
// list, content children), the tab group, its attributes, sizing and scroll
// ranges, on a font made in code with ascent 10 and descent 3.
#include "TextTestSupport.h"

#include "../View/ViewRenderSupport.h"
#include "Core/App/AppData.h"
#include "Core/ObjectTestSupport.h"
#include "Platform/WindowInput.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Text/LastCheckDate.h"
#include "UI/Text/TextView.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewColorTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace dax;
using namespace daxtest;

namespace {

using Texts = std::vector<std::string>;

} // namespace

// The expected "a;b" still holds a separator: only the text from the last one on is dropped, so a
// value may itself contain the separator character. "plain" shows that an item without a separator
// is kept whole.
TEST(TextView, ValueListItemsAreCutAtTheLastSeparator)
{
    ViewTree t;
    // A fixture that did not load is reported here by its own message, before the missing views it
    // would cause.
    ASSERT_EQ(t.loadError, "");
    CTextView* v = t.add("list", {{"text-source", "ui.values"}, {"separator-char", ";"}});
    ASSERT_NE(v, nullptr) << t.error;
    EXPECT_EQ(paragraphs(*v), (Texts {"80%", "a;b", "plain"}));
    EXPECT_FALSE(v->isDisabled);
    EXPECT_TRUE(v->isTextView());
}

// A source without items gives one paragraph with the substitute title and disables the view. Both
// states have to go again as soon as the source has values.
TEST(TextView, EmptySourceShowsTheNoItemsTitleUntilItFills)
{
    ViewTree t;
    CTextView* v = t.add("list", {{"text-source", "ui.none"}, {"no-items-title", "<no items>"}});
    ASSERT_NE(v, nullptr) << t.error;
    EXPECT_EQ(paragraphs(*v), (Texts {"<no items>"}));
    EXPECT_TRUE(v->isDisabled);
    EXPECT_TRUE(v->showsNoItems);
    auto* list = dynamic_cast<CValueList*>(t.find("ui.none"));
    CStringList values;
    strListAddCStr(values, "x");
    strListAddCStr(values, "y");
    // Setting the values reaches the view within this call: no frame or loop step lies between it
    // and the check of the new paragraphs.
    EXPECT_EQ(takeText(list->setValues(values)), "");
    EXPECT_EQ(paragraphs(*v), (Texts {"x", "y"}));
    EXPECT_FALSE(v->isDisabled);
    EXPECT_FALSE(v->showsNoItems);
}

// The single value is an index counted from 0, so "1" picks the second item of the pair and "2" is
// one past the end. That gives one empty paragraph and leaves the view enabled, unlike a source
// without items, which disables it.
TEST(TextView, SingleValuePastTheEndIsAnEmptyParagraph)
{
    ViewTree t;
    CTextView* one = t.add("one", {{"text-source", "ui.pair"}, {"text-source-single-value", "1"}});
    CTextView* past = t.add("past", {{"text-source", "ui.pair"}, {"text-source-single-value", "2"}});
    ASSERT_TRUE(one && past) << t.error;
    EXPECT_EQ(paragraphs(*one), (Texts {"second"}));
    EXPECT_EQ(paragraphs(*past), (Texts {""}));
    EXPECT_FALSE(past->isDisabled);
}

TEST(TextView, DynamicListItemsWithStatesActiveItemAndSubLists)
{
    ViewTree t;
    // Four lines of 13 pixels take 52, so a height of 80 leaves room for a draw item for each of
    // the four list items.
    CTextView* v = t.add("dyn",
        {{"text-source", "ui.dynlist"}, {"active-paragraph-prefix", "> "}, {"is-paragraph-selectable", "true"},
            {"height", "80"}});
    ASSERT_NE(v, nullptr) << t.error;
    // These are the source texts, so the mark of an unavailable item is still in front of its
    // name; the paragraph's flag checked next holds the same state.
    EXPECT_EQ(paragraphs(*v), (Texts {"one", "two", "[N/A]three", "four"}));
    EXPECT_TRUE(v->wrapper->paragraphAt(2).isUnavailable);
    EXPECT_EQ(v->wrapper->activeParagraph, 0);
    // The active item "one" comes out as five laid-out characters, two of the prefix "> " and
    // three of its own. The prefix enters only with the layout: the source text compared above
    // does not have it.
    v->wrapper->updateLayout();
    // The active item is laid out behind its prefix.
    EXPECT_EQ(v->wrapper->paragraphAt(0).lines[0]->chars.count, 5);
    EXPECT_NE(v->dynListArrow, nullptr);
    // Making a frame fills the draw items, so the checks below have to come after it.
    EXPECT_EQ(t.frame(), "");
    ASSERT_GE(v->drawItemCount, 4);
    // Each item is a single line here, so a draw item has the index of its paragraph. The arrow
    // marks an item that opens a sub-list.
    EXPECT_FALSE(v->drawItems[0]->showsArrow);
    EXPECT_TRUE(v->drawItems[1]->showsArrow);
    // Unavailable paragraphs are drawn faint.
    EXPECT_DOUBLE_EQ(v->drawItems[2]->runs[0].layers[0]->opacity, 0.33);
    EXPECT_DOUBLE_EQ(v->drawItems[3]->runs[0].layers[0]->opacity, 1.0);
}

TEST(TextView, TitleOverridesTheSourceAndKeepsAFocusedEditor)
{
    ViewTree t;
    CTextView* titled = t.add("titled", {{"title", "Hello"}, {"text-source", "ui.values"}});
    ASSERT_NE(titled, nullptr) << t.error;
    EXPECT_EQ(paragraphs(*titled), (Texts {"Hello"}));
    // The same title again changes nothing unless there are more paragraphs;
    // one with the focus is ignored.
    titled->wrapper->addParagraph(CString("extra"));
    EXPECT_EQ(takeText(titled->setAttribute("title", "Hello", true)), "");
    EXPECT_EQ(paragraphs(*titled), (Texts {"Hello"}));
    // The focus is set by hand as a flag. While it is on, a new title is dropped without an error,
    // so that text being edited is not overwritten; doUpdateWhenFocused lifts this.
    titled->hasFocus = true;
    EXPECT_EQ(takeText(titled->setAttribute("title", "Later", true)), "");
    EXPECT_EQ(paragraphs(*titled), (Texts {"Hello"}));
    titled->doUpdateWhenFocused = true;
    EXPECT_EQ(takeText(titled->setAttribute("title", "Later", true)), "");
    EXPECT_EQ(paragraphs(*titled), (Texts {"Later"}));
}

// The group's name becomes part of an object name, in which "." separates the levels, so "." and
// "#" are each replaced by "--". Views that name the same group share the list and appear in it by
// full name, in the order they were made.
TEST(TextView, TabGroupSharesOneListOfNames)
{
    ViewTree t;
    CTextView* a = t.add("a", {{"tab-group", "a.b#c"}});
    CTextView* b = t.add("b", {{"tab-group", "a.b#c"}});
    ASSERT_TRUE(a && b) << t.error;
    auto* list = dynamic_cast<CValueList*>(t.find("ui.main.tab-group-value-list-a--b--c"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->values.count(), 2);
    EXPECT_EQ(str(list->values[0]), "ui.main.a");
    EXPECT_EQ(str(list->values[1]), "ui.main.b");
    // A destroyed view has to take its own name out of the shared list, or the list would go on
    // naming a view that is gone.
    a->destroy();
    ASSERT_EQ(list->values.count(), 1);
    EXPECT_EQ(str(list->values[0]), "ui.main.b");
}

TEST(TextView, MaxItemCountSetsTheHeightLimitAtEveryScale)
{
    // The limit is in units before scaling, so scale 2 must give the same number as scale 1. An
    // item count of 4 makes room for five lines and the four gaps between them: 5 x 12.998 =
    // 64.99, plus 20.
    for (double scale : {1.0, 2.0}) {
        ViewTree t(scale);
        CTextView* v = t.add("list", {{"max-item-count", "4"}, {"paragraph-spacing", "5"}});
        ASSERT_NE(v, nullptr) << t.error;
        // 5 x (10 x 0.9998 + 3) + 4 x 5.
        EXPECT_NEAR(v->getAttrDouble("max-text-height"), 84.99, 1e-9) << scale;
        EXPECT_NEAR(v->maxTextHeight, 84.99, 1e-9) << scale;
    }
}

TEST(TextView, AutomaticHeightFollowsTheTextUpToTheLimit)
{
    struct Case {
        const char* title;
        const char* maxHeight;
        double height;
    };
    // Two lines of 13 make 26, and the automatic height is 0.3 more. Ten lines would need 130 and
    // are held at the limit of 50. With a limit of 1 the height is 100, so a limit that small does
    // not act as a cap.
    const Case cases[] = {
        {"a[BR]b", "50", 26.3},
        {"1[BR]2[BR]3[BR]4[BR]5[BR]6[BR]7[BR]8[BR]9[BR]10", "50", 50.0},
        {"a[BR]b", "1", 100.0},
    };
    for (const Case& c : cases) {
        ViewTree t;
        CTextView* v = t.add("auto", {{"title", c.title}, {"max-text-height", c.maxHeight}});
        ASSERT_NE(v, nullptr) << t.error;
        // The automatic height is worked out when the parent updates its area; the attribute is
        // read only after that.
        EXPECT_EQ(takeText(t.main->updateViewArea()), "");
        EXPECT_NEAR(v->getAttrDouble("height"), c.height, 1e-9) << c.title;
    }
}

TEST(TextView, CompactWidthLeavesRoomForTheCaretOfAnEditor)
{
    ViewTree t;
    CTextView* label = t.add("label", {{"title", "abc"}});
    CTextView* editor = t.add("editor", {{"title", "abc"}, {"is-read-only", "false"}});
    ASSERT_TRUE(label && editor) << t.error;
    EXPECT_DOUBLE_EQ(label->getAttrDouble("compact-width"), 30.0);
    // Three glyphs of advance 10 make 30, and an editable view asks for 2 more, so that a caret
    // behind the last character still fits.
    EXPECT_DOUBLE_EQ(editor->getAttrDouble("compact-width"), 32.0);
    EXPECT_DOUBLE_EQ(label->getAttrDouble("compact-height"), 13.0);
}

TEST(TextView, ScrollRatiosCountAlmostWholeAsWhole)
{
    struct Case {
        const char* height;
        double ratio;
    };
    // Eight lines of 13 pixels: 104.
    const Case cases[] = {{"103", 1.0}, {"52", 0.5}, {"200", 1.0}};
    for (const Case& c : cases) {
        ViewTree t;
        CTextView* v = t.add("scroll",
            {{"title", "1[BR]2[BR]3[BR]4[BR]5[BR]6[BR]7[BR]8"}, {"is-scrollable", "true"}, {"height", c.height},
                {"offset-y", "0.9"}});
        ASSERT_NE(v, nullptr) << t.error;
        // This measures the text and derives the ratio from it, and it also pulls the offset back
        // into range.
        EXPECT_EQ(takeText(v->updateCompactSize()), "");
        // The ratio is the visible part of the text: 52 / 104 = 0.5. At 103 / 104 a single pixel
        // is missing, which counts as whole, so the view does not scroll for it. A view taller
        // than its text is held at 1.
        EXPECT_DOUBLE_EQ(v->getAttrDouble("ratio-y"), c.ratio) << c.height;
        // The starting offset of 0.9 lies beyond the end in each case: at most 0.5 is left for
        // height 52 and 0 for the others. The 1e-12 allows for rounding.
        EXPECT_LE(v->getAttrDouble("offset-y"), 1.0 - c.ratio + 1e-12) << c.height;
    }
}

TEST(TextView, ScrollingToAParagraphCentresIt)
{
    ViewTree t;
    // The [BR] tags break lines inside one paragraph, so index 0 stands for the whole text and
    // index 5 is already past the end.
    CTextView* v = t.add(
        "scroll", {{"title", "1[BR]2[BR]3[BR]4[BR]5[BR]6[BR]7[BR]8"}, {"is-scrollable", "true"}, {"height", "52"}});
    ASSERT_NE(v, nullptr) << t.error;
    EXPECT_EQ(takeText(v->updateCompactSize()), "");
    // One paragraph: its top and bottom are both its top, 0.
    v->lastSelectedParagraph = 0;
    EXPECT_EQ(takeText(v->scrollToParagraph(false)), "");
    EXPECT_DOUBLE_EQ(v->getAttrDouble("offset-y"), 0.0);
    // Past the end: the end of the text.
    v->lastSelectedParagraph = 5;
    EXPECT_EQ(takeText(v->scrollToParagraph(false)), "");
    // The text is 104 high and the view shows 52 of it, so 0.5 is the largest offset there is: 1 -
    // 52 / 104.
    EXPECT_DOUBLE_EQ(v->getAttrDouble("offset-y"), 0.5);
    // Without any text height nothing is divided by it.
    v->wrapper->clear();
    v->wrapper->allowNoParagraphs = true;
    v->wrapper->textHeight = 0.0;
    v->lastSelectedParagraph = 0;
    v->wrapper->addParagraph(CString());
    v->wrapper->updateLayout();
    // The layout measures the empty paragraph, which still has a line of the font's height, so the
    // zero set earlier does not last and is put back here.
    v->wrapper->textHeight = 0.0;
    EXPECT_EQ(takeText(v->scrollToParagraph(false)), "");
    EXPECT_DOUBLE_EQ(v->getAttrDouble("offset-y"), 0.0);
}

TEST(TextView, AttributesMapToTheWrapper)
{
    ViewTree t;
    CTextView* v = t.add("v", {{"title", "x"}});
    ASSERT_NE(v, nullptr) << t.error;
    struct Case {
        const char* value;
        TextAlignment alignment;
    };
    // Whatever is not "left", "right" or "justify" means centre, the empty value and an unknown
    // word included, and none of them is an error.
    const Case cases[] = {{"left", TextAlignment::left}, {"right", TextAlignment::right},
        {"justify", TextAlignment::justify}, {"center", TextAlignment::centre}, {"", TextAlignment::centre},
        {"middle", TextAlignment::centre}};
    for (const Case& c : cases) {
        EXPECT_EQ(takeText(v->setAttribute("text-alignment", c.value, true)), "");
        EXPECT_EQ(v->wrapper->textAlignment, c.alignment) << c.value;
    }
    // The vertical alignment takes "bottom" as centre.
    EXPECT_EQ(takeText(v->setAttribute("text-alignment-v", "bottom", true)), "");
    EXPECT_EQ(v->wrapper->verticalAlignment, TextAlignmentV::centre);
    EXPECT_EQ(takeText(v->setAttribute("is-text-wrapped", "true", true)), "");
    EXPECT_TRUE(v->wrapper->isTextWrapped);
    EXPECT_EQ(takeText(v->setAttribute("paragraph-hover-color", "Hover", true)), "");
    // The colour is kept by name in its slot of the view's colour table, not as a resolved value.
    EXPECT_EQ(str(v->colorTable->slotNames[CTextView::kSlotHover]), "Hover");
}

TEST(TextView, FontNameErrorsAndRepeats)
{
    ViewTree t;
    CTextView* v = t.add("v", {{"title", "x"}});
    ASSERT_NE(v, nullptr) << t.error;
    EXPECT_NE(
        takeText(v->setAttribute("font-name", "", true)).find("Attribute 'font-name' is empty"), std::string::npos);
    // An unknown font is an error only the first time, because the name is stored before the font
    // is looked up and an unchanged name is not looked up again.
    EXPECT_NE(takeText(v->setAttribute("font-name", "ui.nosuch", true)).find("Font 'ui.nosuch' not found."),
        std::string::npos);
    // The name was stored: the same name again does nothing.
    EXPECT_EQ(takeText(v->setAttribute("font-name", "ui.nosuch", true)), "");
    // A failed name does not block the next one: a different name is looked up afresh.
    EXPECT_EQ(takeText(v->setAttribute("font-name", "shared::font.base", true)), "");
}

TEST(TextView, DoubleClickEditingOverridesTheOtherClickModes)
{
    ViewTree t;
    CTextView* v = t.add("v",
        {{"is-editbox-on-dblclick", "true"}, {"is-editbox-on-singleclick", "true"}, {"is-editbox-on-click", "true"}});
    // Without double-click editing the other two modes can be on together, which shows that it is
    // the double-click mode that turns them off in the first view.
    CTextView* w = t.add("w", {{"is-editbox-on-singleclick", "true"}, {"is-editbox-on-click", "true"}});
    ASSERT_TRUE(v && w) << t.error;
    EXPECT_TRUE(v->editOnDoubleClick);
    EXPECT_FALSE(v->editOnSingleClick);
    EXPECT_FALSE(v->editOnClick);
    EXPECT_TRUE(w->editOnSingleClick);
    EXPECT_TRUE(w->editOnClick);
}

TEST(TextView, RemovableListNeedsItsGlyph)
{
    ViewTree t;
    // The missing image set makes the creation itself fail, so no view is returned and the message
    // is left in the tree's error. A later view in the same tree can still be made.
    EXPECT_EQ(t.add("bad", {{"is-paragraph-removable", "true"}}), nullptr);
    EXPECT_NE(t.error.find("Image set not found"), std::string::npos);
    CTextView* good = t.add("good",
        {{"is-paragraph-removable", "true"}, {"remove-paragraph-image-set", "shared::is.button"},
            {"remove-paragraph-glyph", "GlyphClose"}});
    ASSERT_NE(good, nullptr) << t.error;
    EXPECT_NE(good->removeGlyph, nullptr);
}

TEST(TextView, LastCheckDateIsATextViewWithACheck)
{
    const CString item("last-check-date");
    // The date is stored in the application's data, which outlives the tree. It is emptied here so
    // that an earlier run cannot decide the outcome, and again at the end so that nothing is left
    // for others.
    saveAppDataString(appDataLocal(), item, CString(), nullptr);
    ViewTree t;
    CTextView* v = t.add("last", {{"title", "(last checked on %date%)"}}, "ui:last-check-date");
    ASSERT_NE(v, nullptr) << t.error;
    EXPECT_NE(dynamic_cast<CLastCheckDate*>(v), nullptr);
    // The loop run as long as it takes the check's event to the opener and
    // the desktop's answer back.
    auto settle = [&t] {
        for (int i = 0; i < 4; ++i)
            t.step(0);
    };
    // Without its URL opener no page opens, and no date is recorded.
    {
        LogCapture log;
        // The event itself succeeds although there is nothing to open a page with; the failure
        // shows only in the captured log, and the title stays empty.
        EXPECT_EQ(takeText(v->runEvent(CString("check"))), "");
        settle();
        EXPECT_EQ(str(v->getAttrString("title")), "");
        EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "NULL pointer usage detected!"), log.lines.end());
    }
    // A check whose page opens records today's date, shown in place of
    // "%date%".
    CObject* opener = nullptr;
    CAttrMap url;
    attrMapFindOrInsertCStr(url, "url").setFromText(CString("https://updates.example/check"));
    // The opener is made as a child of the view under the name "url-opener" and gets its address
    // as an attribute.
    ASSERT_EQ(takeText(v->createChild(opener, CString("ui:url-opener"), CString("url-opener"), false, nullptr, &url)), "");
    EXPECT_EQ(takeText(v->runEvent(CString("check"))), "");
    settle();
    // Exactly one page is expected, which also shows that the first check opened none.
    EXPECT_EQ(t.desktop.openedURLs(), std::vector<std::string>{"https://updates.example/check"});
    const Texts shown = paragraphs(*v);
    ASSERT_EQ(shown.size(), 1u);
    // rfind() with position 0 tests for a leading text. The date behind it changes with the day of
    // the run, so only its surroundings and the missing placeholder are checked.
    EXPECT_EQ(shown[0].rfind("(last checked on ", 0), 0u);
    EXPECT_EQ(shown[0].find("%date%"), std::string::npos);
    saveAppDataString(appDataLocal(), item, CString(), nullptr);
}

TEST(TextView, EditMarksAreInvertedOnlyWithinThePartOfTheTileDrawn)
{
    ViewTree t;
    CTextView* v = t.add("edit", {{"title", "abcdefgh"}, {"is-read-only", "false"}});
    ASSERT_NE(v, nullptr) << t.error;
    EXPECT_EQ(t.frame(), "");
    // The caret goes behind "a", at column 10, and the selection is collapsed there; the End key
    // with shift then extends it to the end of the text, columns 10 to 80.
    v->wrapper->setPosition(0, 1, v->wrapper->caret, false, true, false);
    v->wrapper->collapseSelection(false);
    bool finished = false;
    v->wrapper->handleKey(dax::platform::kKeyEnd, false, /*shift=*/true, finished);
    ASSERT_TRUE(v->editMarksShown);
    // drawContent() is called directly below, so the changed selection has to be prepared for
    // drawing first.
    v->prepareForFrame();
    // A tile over the view, of which only the columns 0..4 are drawn now:
    // the selection (from column 10 on) is not inverted there.
    RenderTile tile;
    ASSERT_EQ(takeText(tile.blit.setSize(100, 50, true)), "");
    tile.target = &tile.blit;
    // With its origin at the view's corner, the tile's columns and rows are those of the view.
    tile.origin = IntRect {int32_t(v->lastAreaRect.x), int32_t(v->lastAreaRect.y), 100, 50};
    tile.clip = IntRect {0, 0, 5, 13};
    v->drawContent(tile);
    for (int32_t y = 0; y < 13; ++y)
        for (int32_t x = 5; x < 100; ++x)
            ASSERT_EQ(tile.blit.pixelAt(x, y)[0], 0) << x << "," << y;
    tile.clip = IntRect {0, 0, 100, 13};
    // Column 29 is the gap after "c", whose block covers columns 20 to 28. No glyph paints there,
    // so a lit pixel can come only from the inverted selection.
    v->drawContent(tile);
    // Between two glyphs of the selection.
    EXPECT_EQ(tile.blit.pixelAt(29, 5)[0], 0xFF);
}

TEST(TextView, AnImageOfAPaletteColourWithoutAPaletteTakesTheTextColour)
{
    ViewTree t;
    CTextView* v = t.add("chip", {{"title", "[IMG=is.button#Color:Red]"}, {"text-color", "Text"}});
    ASSERT_NE(v, nullptr) << t.error;
    EXPECT_EQ(t.frame(), "");
    ASSERT_GE(v->drawItemCount, 1);
    ASSERT_EQ(v->drawItems[0]->runs.count, 1);
    auto* palette = dynamic_cast<CDynamicPalette*>(t.find("ui.palette"));
    EXPECT_EQ(v->drawItems[0]->runs[0].layers[0]->color, palette->findColor(CString("Red"), 0.0));
    // The table keeps its resolved colours but has no palette any more.
    CViewColorTable* root = v->colorTable->rootTable;
    v->colorTable->rootTable = nullptr;
    v->colorTable->palette = nullptr;
    // The draw items are rebuilt directly, without a frame, after both ways to the palette, the
    // root table and the table's own pointer, have been cut.
    v->prepareContent();
    EXPECT_EQ(v->drawItems[0]->runs[0].layers[0]->color, v->getSlotColor(CTextView::kSlotText));
    v->colorTable->rootTable = root;
}
