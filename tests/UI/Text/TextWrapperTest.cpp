// The paragraph engine: mark-up, wrapping and alignment, line heights and
// stacking, the line lookup and the paragraph states, on fonts made in code.
#include "TextTestSupport.h"

#include "../UITestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Text/StringUtils.h"
#include "UI/Resources/ImageSetObject.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// The reference points into the present layout. Call this after updateLayout() with a line that
// exists, and fetch the line again after anything that changes the layout.
const CTextLine& lineOf(const CTextWrapper& w, int32_t paragraph, int32_t line)
{
    return *w.paragraphAt(paragraph).lines[line];
}

// The laid-out text of a line, one character per item ('#' for an image).
std::string itemsOf(const CTextLine& line, const CString& laidOut)
{
    // Positions count in the text as laid out, so the caller passes exactly that text: with a
    // prefix or a removed "[N/A]" it differs from the source text.
    std::string out;
    for (const CTextChar& c : line.chars)
        out += c.isGlyph ? char(laidOut.charAt(c.textPos)) : '#';
    return out;
}

} // namespace

// One [/B] ends bold however many [B] came before, so in "[B][B]a[/B]b" the "b" is regular again.
// A tag left open holds to the end of the text.
TEST(TextWrapper, StyleTagsAreFlagsNotAStack)
{
    WrapperFixture f;
    const CFont* regular = f.fonts.regular();
    const CFont* bold = f.fonts.bold();
    struct Case {
        const char* text;
        const char* faces; // R regular, B bold, per item
    };
    const Case cases[] = {
        {"x[B]bold[/B]y", "RBBBBR"},
        {"[B][B]a[/B]b", "BR"},
        {"[B]a[/B][B]b", "BB"},
        {"[B]open", "BBBB"},
    };
    for (const Case& c : cases) {
        f.wrapper.clear();
        f.wrapper.addParagraph(CString(c.text));
        f.wrapper.updateLayout();
        const CTextLine& l = lineOf(f.wrapper, 0, 0);
        std::string faces;
        for (const CTextChar& item : l.chars) {
            // A character's position counts the tags too: in "x[B]bold[/B]y" the "b" of "bold" is
            // at 4. It can therefore be looked up in the source text directly.
            const char32_t ch = CString(c.text).charAt(item.textPos);
            // The face is told by which font owns the glyph's image. An image of neither font
            // gives '?', which no case expects, so it fails the comparison.
            faces += item.image == bold->imageAt(int32_t(ch)) ? 'B'
                : item.image == regular->imageAt(int32_t(ch)) ? 'R'
                                                              : '?';
        }
        EXPECT_EQ(faces, c.faces) << c.text;
    }
}

TEST(TextWrapper, UnknownTagsMissingBracketsAndMissingImagesShowEveryCharacter)
{
    // The shared image sets have to be loaded, so that "nosuch" fails for its name and not because
    // there are no sets at all.
    ensureSharedDefinitions();
    WrapperFixture f;
    for (const char* text : {"a[Q]b", "a[b", "[IMG=nosuch#X]", "[IMG=]", "x[]y"}) {
        f.wrapper.clear();
        f.wrapper.addParagraph(CString(text));
        f.wrapper.updateLayout();
        const CTextLine& l = lineOf(f.wrapper, 0, 0);
        // Mark-up that cannot be carried out is plain text: no bracket or letter of it is lost,
        // and each item keeps its own position.
        EXPECT_EQ(itemsOf(l, CString(text)), text);
        for (int32_t i = 0; i < l.chars.count; ++i)
            EXPECT_EQ(l.chars[i].textPos, i) << text;
    }
}

// A line that draws no styles (a caption) shows a text view's text by the
// words the view draws: the style tags go, every other bracket stays.
TEST(TextWrapper, TheTextWithoutStyleTagsHasTheCharactersAViewDraws)
{
    WrapperFixture f;
    struct Case {
        const char* text;
        const char* words;
    };
    // Tags are recognised in capitals and with their closing bracket only, so "[b]" and "a[SUP"
    // stay as they are. In "[[B]x" the first bracket is text and the tag behind it still counts.
    const Case cases[] = {
        {"L[SUP]1[/SUP]", "L1"},
        {"x[B]bold[/B]y", "xboldy"},
        {"[C1]one,[C2]two[/C2][/C1][I]it[/I]", "one,twoit"},
        {"[[B]x", "[x"},
        {"a[Q]b[b]", "a[Q]b[b]"},
        {"x[]y]", "x[]y]"},
        {"a[SUP", "a[SUP"},
    };
    for (const Case& c : cases) {
        const CString words = textWithoutStyleTags(CString(c.text));
        EXPECT_EQ(str(words), c.words) << c.text;
        f.wrapper.clear();
        f.wrapper.addParagraph(CString(c.text));
        f.wrapper.updateLayout();
        // The same text goes through the wrapper as well, so the stripping function and the layout
        // cannot come to disagree about what a style tag is.
        EXPECT_EQ(itemsOf(lineOf(f.wrapper, 0, 0), CString(c.text)), str(words)) << c.text;
    }
}

TEST(TextWrapper, ColourTagsNest)
{
    WrapperFixture f;
    f.wrapper.addParagraph(CString("a[C1]b[C2]c[/C2]d[/C1]e"));
    f.wrapper.updateLayout();
    const CTextLine& l = lineOf(f.wrapper, 0, 0);
    ASSERT_EQ(l.chars.count, 5);
    // Unlike the style tags, colours return to the enclosing one: "d" comes after [/C2] but still
    // inside [C1], so it has index 1 again. Index 0 is text outside colour tags.
    const int32_t expected[] = {0, 1, 2, 1, 0};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(l.chars[i].colourIndex, expected[i]) << i;
}

TEST(TextWrapper, WrapsAtTheLastSpaceAndAligns)
{
    struct Case {
        TextAlignment alignment;
        double firstX;
        double justify;
    };
    // "aaaa bbbb cccc" at width 100, advance 10: the first line is 9 items
    // 91 wide (the pen at the break plus one), the second starts at 10.
    const Case cases[] = {
        {TextAlignment::left, 0.0, 0.0},
        {TextAlignment::justify, 0.0, 9.0},
        {TextAlignment::right, 7.0, 0.0},
        {TextAlignment::centre, 4.5, 0.0},
    };
    // The first line leaves 100 - 91 = 9 pixels free. Justified, all 9 go to its single space;
    // centred, half of them, 4.5, go in front; aligned right, the line starts at 7, which leaves 2
    // pixels at the edge.
    for (const Case& c : cases) {
        WrapperFixture f;
        f.wrapper.setTextWrapped(true);
        f.wrapper.setTextAlignment(c.alignment);
        f.wrapper.addParagraph(CString("aaaa bbbb cccc"));
        f.wrapper.updateLayout();
        ASSERT_EQ(f.wrapper.paragraphAt(0).lines.count, 2);
        const CTextLine& first = lineOf(f.wrapper, 0, 0);
        const CTextLine& second = lineOf(f.wrapper, 0, 1);
        EXPECT_EQ(first.chars.count, 9);
        EXPECT_DOUBLE_EQ(first.width, 91.0);
        EXPECT_DOUBLE_EQ(first.x, c.firstX);
        EXPECT_DOUBLE_EQ(first.justifySpace, c.justify);
        // The space at the break, position 9, belongs to neither line: the first has nine items
        // and the second starts at 10.
        EXPECT_EQ(second.startPos, 10);
        EXPECT_DOUBLE_EQ(second.width, 40.0);
        // The last line of a paragraph is not stretched, even when the text is justified.
        EXPECT_DOUBLE_EQ(second.justifySpace, 0.0);
        EXPECT_EQ(itemsOf(second, CString("aaaa bbbb cccc")), "cccc");
    }
}

TEST(TextWrapper, LongWordOverflowsWholeAndNarrowWrapHasNoLines)
{
    WrapperFixture f;
    f.wrapper.setTextWrapped(true);
    f.wrapper.addParagraph(CString("abcdefghijkl"));
    f.wrapper.addParagraph(CString());
    f.wrapper.updateLayout();
    // Twelve glyphs of 10 need 120 and only 100 are available, but a word without a space is not
    // split: it stays on one line and runs over the edge.
    ASSERT_EQ(f.wrapper.paragraphAt(0).lines.count, 1);
    EXPECT_DOUBLE_EQ(lineOf(f.wrapper, 0, 0).width, 120.0);
    EXPECT_EQ(lineOf(f.wrapper, 0, 0).chars.count, 12);
    // An empty paragraph still has a line of the font's height.
    ASSERT_EQ(f.wrapper.paragraphAt(1).lines.count, 1);
    EXPECT_DOUBLE_EQ(lineOf(f.wrapper, 1, 0).naturalHeight, 10 * 0.9998 + 3);

    // The margins leave 100 - 60 - 39.5 = 0.5 pixels for the text. At that width wrapping makes no
    // lines, not even the one an empty paragraph has otherwise, so code that reads lines must
    // allow for none.
    f.wrapper.margins[0] = 60.0;
    f.wrapper.margins[1] = 39.5;
    // The margins were written straight into the members, so the layout has to be marked as out of
    // date by hand.
    f.wrapper.invalidate();
    f.wrapper.updateLayout();
    EXPECT_EQ(f.wrapper.paragraphAt(0).lines.count, 0);
    EXPECT_EQ(f.wrapper.paragraphAt(1).lines.count, 0);
}

TEST(TextWrapper, LastGlyphBeforeABreakKeepsItsFraction)
{
    WrapperFixture f(7.6);
    f.wrapper.addParagraph(CString("ab"));
    f.wrapper.addParagraph(CString("ab[BR]"));
    f.wrapper.addParagraph(CString("ab\ncd"));
    f.wrapper.updateLayout();
    // Inside a line an advance of 7.6 counts as 7. The last glyph before the end or a newline
    // keeps its fraction: 7 + 7.6 = 14.6, which is taken up to 15. Before a [BR] tag the sum stays
    // 7 + 7 = 14.
    EXPECT_DOUBLE_EQ(lineOf(f.wrapper, 0, 0).width, 15.0);
    // A [BR] tag is not a line break for the rounding; the text ends with
    // an empty line.
    ASSERT_EQ(f.wrapper.paragraphAt(1).lines.count, 2);
    EXPECT_DOUBLE_EQ(lineOf(f.wrapper, 1, 0).width, 14.0);
    EXPECT_EQ(lineOf(f.wrapper, 1, 1).chars.count, 0);
    // The empty last line starts behind the tag: "ab" and "[BR]" are six characters.
    EXPECT_EQ(lineOf(f.wrapper, 1, 1).startPos, 6);
    ASSERT_EQ(f.wrapper.paragraphAt(2).lines.count, 2);
    EXPECT_DOUBLE_EQ(lineOf(f.wrapper, 2, 0).width, 15.0);
    EXPECT_EQ(lineOf(f.wrapper, 2, 1).startPos, 3);
}

TEST(TextWrapper, LinesStackWithSpacingAndCentre)
{
    WrapperFixture f(10.0, 10.0, 3.0, 14.0);
    f.wrapper.setParagraphSpacing(10.0);
    f.wrapper.addParagraph(CString("one"));
    f.wrapper.addParagraph(CString("two"));
    double width = 0.0, height = 0.0;
    // Asking for the size lays the text out, so no updateLayout() is needed before the lines are
    // read.
    f.wrapper.getTextSize(width, height);
    EXPECT_NEAR(lineOf(f.wrapper, 0, 0).startY, 0.001, 1e-9);
    // The second line starts after the first line's 13 and the spacing of 10, plus the 0.001 that
    // the first line has too. The whole height is 13 + 10 + 13 = 36.
    EXPECT_NEAR(lineOf(f.wrapper, 1, 0).startY, 23.001, 1e-9);
    EXPECT_DOUBLE_EQ(lineOf(f.wrapper, 0, 0).height, 13.0);
    EXPECT_DOUBLE_EQ(height, 36.0);
    // The spacing belongs to the paragraph below it: the second paragraph begins at 13, right
    // under the first, while its line begins at 23.
    EXPECT_DOUBLE_EQ(f.wrapper.paragraphAt(1).startY, 13.0);
    EXPECT_DOUBLE_EQ(width, 30.0);

    f.wrapper.setVerticalAlignment(TextAlignmentV::centre);
    f.wrapper.setAvailableHeight(100.0);
    f.wrapper.updateLayout();
    // Centring moves everything down by (100 - 36) / 2 = 32. The first line then covers 32 to 45
    // and the second 55 to 68, so 50 hits neither.
    EXPECT_NEAR(lineOf(f.wrapper, 0, 0).startY, 32.001, 1e-9);
    EXPECT_NEAR(lineOf(f.wrapper, 1, 0).startY, 55.001, 1e-9);
    EXPECT_EQ(f.wrapper.lineAt(false, 56.0), f.wrapper.paragraphAt(1).lines[0]);
    EXPECT_EQ(f.wrapper.lineAt(false, 40.0), f.wrapper.paragraphAt(0).lines[0]);
    EXPECT_EQ(f.wrapper.lineAt(false, 50.0), nullptr); // in the spacing

    // Taller than the view: the text moves up, and each line is still found
    // where it is drawn.
    f.wrapper.setAvailableHeight(20.0);
    f.wrapper.updateLayout();
    // The shift is (20 - 36) / 2 = -8, which puts the second line at about 15, where the lookup at
    // 16 has to find it.
    EXPECT_NEAR(lineOf(f.wrapper, 0, 0).startY, -7.999, 1e-9);
    EXPECT_EQ(f.wrapper.lineAt(false, 16.0), f.wrapper.paragraphAt(1).lines[0]);
}

TEST(TextWrapper, LineHeightModifierPadsEveryLine)
{
    WrapperFixture f(10.0, 10.0, 3.0, 14.0);
    f.wrapper.setLineHeightModifier(3.0);
    f.wrapper.addParagraph(CString("a"));
    // The scale is read when the text is laid out, so setting it after the modifier still counts.
    f.owner.scale = 2.0;
    f.wrapper.updateLayout();
    // round(3 x 0.5 x 2) = 3 on each side; the glyph sits below the top pad.
    const CTextLine& l = lineOf(f.wrapper, 0, 0);
    EXPECT_DOUBLE_EQ(l.height, std::ceil(20 * 0.9998 + 6 + 6));
    // At scale 2 the text needs 19.996 + 6 = 25.996, taken up to 26. The baseline lies 6 above the
    // bottom of that and 3 below the top pad: 3 + 26 - 6 = 23.
    EXPECT_DOUBLE_EQ(l.chars[0].shiftY, 3 + std::ceil(20 * 0.9998 + 6) - 6);
}

TEST(TextWrapper, SuperscriptRaisesByHalfTheFontHeight)
{
    WrapperFixture f(10.0, 10.0, 3.0, 14.0);
    f.wrapper.addParagraph(CString("a[SUP]b"));
    f.wrapper.updateLayout();
    const CTextLine& l = lineOf(f.wrapper, 0, 0);
    // The tag makes no item of its own, so index 1 is "b". It is raised by 7, half of the font's
    // height of 14.
    EXPECT_DOUBLE_EQ(l.chars[1].shiftY, l.chars[0].shiftY - 7.0);
}

TEST(TextWrapper, ScaleChangeLaysEverythingOutAgain)
{
    WrapperFixture f(10.0, 10.0, 3.0, 14.0);
    f.wrapper.addParagraph(CString("abc"));
    f.wrapper.updateLayout();
    EXPECT_DOUBLE_EQ(lineOf(f.wrapper, 0, 0).width, 30.0);
    f.owner.scale = 2.0;
    // The lookup itself notices the new scale and lays the text out again before it answers;
    // nothing has to be invalidated by hand.
    EXPECT_DOUBLE_EQ(f.wrapper.lineAt(false, 5.0)->width, 60.0);
    EXPECT_DOUBLE_EQ(f.wrapper.fontDescent, 6.0);
}

TEST(TextWrapper, UnavailableParagraphsAreShownButNotSelected)
{
    WrapperFixture f;
    f.wrapper.isParagraphSelectable = true;
    f.wrapper.addParagraph(CString("one"));
    f.wrapper.addParagraph(CString("[N/A]Foo"));
    f.wrapper.addParagraph(CString("[N/A]Bar"));
    f.wrapper.updateLayout();
    // The mark is taken off the text that is laid out but stays in the source text.
    EXPECT_EQ(utf8(f.wrapper.paragraphAt(1).text), "Foo");
    EXPECT_EQ(utf8(f.wrapper.paragraphAt(1).sourceText), "[N/A]Foo");
    EXPECT_TRUE(f.wrapper.paragraphAt(1).isUnavailable);
    EXPECT_TRUE(f.wrapper.setSelectedParagraph(0));
    // While an available paragraph is selected, choosing an unavailable one is refused and the
    // selection stays where it was.
    EXPECT_FALSE(f.wrapper.setSelectedParagraph(1));
    EXPECT_EQ(f.wrapper.selectedParagraph, 0);
    // With an unavailable selection too, selecting one clears it.
    f.wrapper.selectedParagraph = 2;
    // The result tells whether the selection changed, so clearing it to -1 counts as a success
    // although the paragraph asked for was not selected.
    EXPECT_TRUE(f.wrapper.setSelectedParagraph(1));
    EXPECT_EQ(f.wrapper.selectedParagraph, -1);
    // A prefixed text always counts as a change.
    EXPECT_TRUE(f.wrapper.updateParagraphText(1, CString("[N/A]Foo")));
    // Equal text without a prefix is no change, and an index past the end is ignored without an
    // error.
    EXPECT_FALSE(f.wrapper.updateParagraphText(0, CString("one")));
    EXPECT_FALSE(f.wrapper.updateParagraphText(7, CString("x")));
}

TEST(TextWrapper, SeparatorIsARuleLineThatLookupsSkip)
{
    ensureSharedDefinitions();
    WrapperFixture f;
    f.wrapper.textAlignment = TextAlignment::centre;
    f.wrapper.addParagraph(CString("above"));
    f.wrapper.addParagraph(CString(CTextWrapper::kSeparatorText));
    f.wrapper.addParagraph(CString("below"));
    f.wrapper.updateLayout();
    const CImage* rule = findImageInImageSetObject(CString("is.button"), CString("HR"), false);
    ASSERT_NE(rule, nullptr);
    const CImageLayer& layer = *rule->layer(0);
    const CTextLine& l = lineOf(f.wrapper, 1, 0);
    // The rule's line takes its height from the image, not from the font. It also starts at 0
    // although the text is centred.
    EXPECT_DOUBLE_EQ(l.naturalHeight, (layer.extraHeight + layer.height) / layer.scale);
    EXPECT_DOUBLE_EQ(l.x, 0.0);
    ASSERT_EQ(l.chars.count, 1);
    EXPECT_TRUE(l.chars[0].isRule);
    EXPECT_DOUBLE_EQ(l.chars[0].advance, 0.0);
    EXPECT_EQ(l.chars[0].isTintable, 0);
    EXPECT_EQ(utf8(f.wrapper.paragraphAt(1).paletteNames[0]), "Action");
    // The first argument decides whether a separator may be found. Without it a point on the rule
    // belongs to no line, which is why choosing a paragraph there selects nothing.
    EXPECT_EQ(f.wrapper.lineAt(false, l.startY), nullptr);
    EXPECT_EQ(f.wrapper.lineAt(true, l.startY), &l);
    f.wrapper.isParagraphSelectable = true;
    f.wrapper.selectParagraphAt(0.0, l.startY);
    EXPECT_EQ(f.wrapper.selectedParagraph, -1);
}

TEST(TextWrapper, InlineImagesTakeTheirWidthAndRaiseTallLines)
{
    ensureSharedDefinitions();
    // The font is made small on purpose, so that the image is taller than the text and sets the
    // height of the line.
    WrapperFixture f(10.0, 4.0, 1.0, 5.0);
    f.wrapper.addParagraph(CString("a[IMG=is.button#Color:Red]b"));
    f.wrapper.updateLayout();
    const CImage* image = findImageInImageSetObject(CString("is.button"), CString("Color"), false);
    ASSERT_NE(image, nullptr);
    const CImageLayer& layer = *image->layer(0);
    const double h = (layer.extraHeight + layer.height) / layer.scale;
    const CTextLine& l = lineOf(f.wrapper, 0, 0);
    ASSERT_EQ(l.chars.count, 3);
    EXPECT_EQ(l.chars[1].image, image);
    EXPECT_EQ(l.chars[1].textPos, 1);
    // The image is one item at the position of its opening bracket. The tag is 25 characters long,
    // so "b" follows at 1 + 25 = 26.
    EXPECT_EQ(l.chars[2].textPos, 26);
    EXPECT_EQ(l.chars[1].paletteIndex, 0);
    EXPECT_DOUBLE_EQ(l.chars[1].advance, std::trunc((layer.extraWidth + layer.width) / layer.scale));
    EXPECT_DOUBLE_EQ(l.naturalHeight, h);
    EXPECT_DOUBLE_EQ(l.imageOffsetY, h * 0.5 + 2.5 - 4 * 0.9998);
    // The image is centred on the middle of the text, (3.9992 + 1) / 2 = 2.4996; a taller image
    // gets a negative shift and so reaches above it.
    EXPECT_DOUBLE_EQ(l.chars[1].shiftY, (4 * 0.9998 + 1) * 0.5 - h * 0.5);
}

TEST(TextWrapper, PasswordAndActivePrefixChangeTheLaidOutText)
{
    WrapperFixture f;
    f.wrapper.isPassword = true;
    f.wrapper.activeParagraphPrefix = CString("> ");
    f.wrapper.addParagraph(CString("ab"));
    f.wrapper.addParagraph(CString("cd"));
    f.wrapper.setActiveParagraph(1);
    // Only the change of the active paragraph asks the owner for a new layout; adding the
    // paragraphs before did not.
    EXPECT_EQ(f.owner.relayouts, 1);
    f.wrapper.updateLayout();
    EXPECT_EQ(lineOf(f.wrapper, 0, 0).chars.count, 2);
    // The active paragraph is laid out as "> " and its two characters. Positions count the prefix,
    // so its own text begins at 2.
    EXPECT_EQ(lineOf(f.wrapper, 1, 0).chars.count, 4);
    EXPECT_EQ(lineOf(f.wrapper, 1, 0).chars[2].textPos, 2);
    const CFont* regular = f.fonts.regular();
    // Each character of a password is shown by the glyph of '*', so the number of items still
    // follows the text.
    EXPECT_EQ(lineOf(f.wrapper, 0, 0).chars[0].image, regular->imageAt('*'));
}

TEST(TextWrapper, ParagraphListKeepsLineIndicesAndIgnoresIndicesOutOfRange)
{
    WrapperFixture f;
    f.wrapper.addParagraph(CString("a"));
    f.wrapper.addParagraph(CString("b"));
    f.wrapper.updateLayout();
    f.wrapper.insertParagraph(0, CString("z"));
    // Lines already laid out carry their paragraph's index. Inserting and removing has to correct
    // it at once, as no layout runs in between.
    EXPECT_EQ(lineOf(f.wrapper, 2, 0).paragraphIndex, 2);
    f.wrapper.removeParagraph(0);
    EXPECT_EQ(lineOf(f.wrapper, 1, 0).paragraphIndex, 1);
    // Out of range: nothing happens.
    f.wrapper.removeParagraph(2);
    f.wrapper.removeParagraph(-1);
    EXPECT_EQ(f.texts(), (std::vector<std::string> {"a", "b"}));
    // Reading past the end gives an empty paragraph instead of failing.
    EXPECT_EQ(f.wrapper.paragraphAt(5).text.length(), 0);
}

TEST(TextWrapper, EmptyWrapperGetsAParagraphUnlessAllowedNone)
{
    WrapperFixture f;
    double w = 0, h = 0;
    f.wrapper.getTextSize(w, h);
    // An empty wrapper gives itself one paragraph when it is measured. Where none is allowed it
    // stays empty but still reports the height of one line, here 12.998 and not rounded.
    EXPECT_EQ(f.wrapper.paragraphCount(), 1);
    WrapperFixture g;
    g.wrapper.allowNoParagraphs = true;
    g.wrapper.getTextSize(w, h);
    EXPECT_EQ(g.wrapper.paragraphCount(), 0);
    EXPECT_DOUBLE_EQ(h, 10 * 0.9998 + 3);
}

TEST(TextWrapper, RepaintBandCoversTheLinesBelowTheSpacing)
{
    WrapperFixture f(10.0, 10.0, 3.0, 14.0);
    f.wrapper.setParagraphSpacing(10.0);
    f.wrapper.addParagraph(CString("one"));
    f.wrapper.addParagraph(CString("two"));
    f.wrapper.updateLayout();
    const ViewRect band = f.wrapper.paragraphBand(1);
    const CTextLine& l = lineOf(f.wrapper, 1, 0);
    // The band starts at the paragraph, so it takes in the spacing of 10 above the line and must
    // reach down to 23.001 + 13 = 36.001. Sideways it goes 4 pixels beyond the view's 100 on each
    // side.
    EXPECT_DOUBLE_EQ(band.y, 13.0);
    EXPECT_GE(band.y + band.height, l.startY + l.height);
    EXPECT_DOUBLE_EQ(band.x, -4.0);
    EXPECT_DOUBLE_EQ(band.width, 108.0);
}

TEST(TextWrapper, DumpWritesTheLayoutInHundredths)
{
    WrapperFixture f(10.0, 10.0, 3.0, 14.0);
    f.wrapper.addParagraph(CString("a"));
    CStringList lines;
    // The dump brings the layout up to date itself; nothing was laid out before.
    f.wrapper.dump(lines);
    ASSERT_GE(lines.count(), 11);
    // The scaled ascent is 9.998, which two decimals show as 10.00.
    EXPECT_EQ(str(lines[0]), "FontAscent 10.00");
    EXPECT_EQ(str(lines[1]), "FontDescent 3.00");
    EXPECT_EQ(str(lines[3]), "LineHeightModifier 0.00 (original 0.00, winscale 1.00)");
    EXPECT_EQ(str(lines[4]), "TextSize 10.00 x 13.00");
    EXPECT_EQ(str(lines[7]), "Paragraph[0].StartY 0.00");
    EXPECT_EQ(str(lines[9]), "Paragraph[0].Line[0].Height 13.00");
    EXPECT_EQ(str(lines[10]), "Paragraph[0].Line[0].Char[0].ShiftY 10.00");
}

TEST(TextWrapper, SetFontObjectRefusesNone)
{
    WrapperFixture f;
    const std::string error = takeText(f.wrapper.setFontObject(nullptr));
    EXPECT_NE(error.find("Font object is empty."), std::string::npos);
    // A refused font object leaves the faces of the former one in place, so the wrapper can still
    // lay out text.
    EXPECT_EQ(f.wrapper.faces[kFontStyleRegular], f.fonts.regular());
    // Styles the object lacks take its regular face.
    EXPECT_EQ(f.wrapper.faces[kFontStyleItalic], f.fonts.regular());
    EXPECT_EQ(f.wrapper.faces[kFontStyleBold], f.fonts.bold());
}
