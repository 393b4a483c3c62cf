// Caption text runs: measuring, the outline and drop shadow, inline images
// and their colours, bracket errors, alignment in the box, the rounding of
// a space.
#include "TextTestSupport.h"

#include "../View/ViewRenderSupport.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/ObjectTestSupport.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/View/ViewColorTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

// A caption view in the text views' fixture; its run is set by each test.
struct CaptionTree : RenderTree {
    CaptionTree() : RenderTree(withTextClasses("TextViews.xml"))
    {
        CObject* made = nullptr;
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "color-slots").setText(CString("/Ink|/Shadow"));
        freeErrorChain(main->createChild(made, CString("test:caption"), CString("caption"), false, nullptr, &attrs));
        view = dynamic_cast<CCaptionView*>(made);
        if (auto* palette = dynamic_cast<CDynamicPalette*>(find("ui.palette"))) {
            palette->defineColor(CString("Ink")).setLinear(200, 200, 200);
            palette->defineColor(CString("Shadow")).setLinear(0, 0, 0);
            palette->defineColor(CString("Red")).setLinear(220, 40, 60);
            freeErrorChain(palette->colorsChanged());
            palette_ = palette;
        }
        view->colorTable->update();
    }
    CCaptionTextRun& run(const char* text, double scale = 1.0)
    {
        CCaptionTextRun& r = view->run;
        r.font = fonts.object;
        r.text = CString(text);
        r.scale = scale;
        r.textColorIndex = 0;
        r.shadowColorIndex = -1;
        return r;
    }
    CColor* named(const char* name) { return palette_->findColor(CString(name), 0.0); }
    CCaptionView* view = nullptr;
    TestFonts fonts {5.4567, 10.0, 3.0, 14.0};
    CDynamicPalette* palette_ = nullptr;
};

bool logged(const LogCapture& log, const std::string& line)
{
    for (const std::string& l : log.lines)
        if (l == line)
            return true;
    return false;
}

} // namespace

TEST(CaptionTextRun, MeasuringFloorsAllButTheLastGlyph)
{
    CaptionTree t;
    ASSERT_NE(t.view, nullptr);
    struct Case {
        const char* text;
        bool precise;
        double width;
    };
    const Case cases[] = {
        {"a", true, 5.457}, {"a", false, 5.0}, {"abc", true, 10.0 + 5.457}, {"abc", false, 15.0}, {"", true, 0.0}};
    for (const Case& c : cases) {
        double w = -1, h = -1;
        t.run(c.text).measure(w, h, c.precise);
        EXPECT_NEAR(w, c.width, 1e-12) << c.text << " " << c.precise;
        EXPECT_DOUBLE_EQ(h, *c.text ? 13.0 : 0.0) << c.text;
    }
    // Without a font nothing is measured and nothing laid out.
    CCaptionTextRun& r = t.run("abc");
    r.layout();
    const int32_t before = r.runs.count;
    r.font = nullptr;
    double w = -1, h = -1;
    r.measure(w, h, true);
    EXPECT_DOUBLE_EQ(w, 0.0);
    EXPECT_FALSE(r.layout());
    EXPECT_EQ(r.runs.count, before);
}

// A space (a glyph without ink) inside the text is rounded to the nearest
// pixel, a half down, where letters are floored: at fractional scales words
// keep their gap, at the whole and half pixels of scales 1 and 2 it stays as
// wide as floored. Measure and layout agree. The letters are 5.4567 wide,
// the space 3.5 at scale 1.
TEST(CaptionTextRun, ASpaceIsRoundedToTheNearestPixelHalvesDown)
{
    CaptionTree t;
    auto* space = new CImage;
    auto* blank = new (poolAlloc(sizeof(CImageLayer))) CImageLayer();
    blank->setup(0, 0, 0, 0, 0, 1.0, 3.5, 0, 0, 0, 1, 255, nullptr, 8);
    space->layers.append(blank);
    const_cast<CFont*>(t.fonts.regular())->setImage(' ', space);
    struct Case {
        const char* text;
        double scale;
        std::vector<int32_t> x; // the runs
        double width;
    };
    const Case cases[] = {
        {"a b", 0.8, {0, 4, 7}, 11.0}, // the space 2.8: 3
        {"a b", 1.0, {0, 5, 8}, 13.0}, // 3.5: 3
        {"a b", 1.25, {0, 6, 10}, 17.0}, // 4.375: 4
        {"a b", 1.6, {0, 8, 14}, 23.0}, // 5.6: 6
        {"a b", 2.0, {0, 10, 17}, 28.0}, // 7
        {"a  b", 0.8, {0, 4, 7, 10}, 14.0}, // 3 each
        {"a ", 1.0, {0, 5}, 9.0}, // the last glyph rounded, a half up
    };
    for (const Case& c : cases) {
        CCaptionTextRun& r = t.run(c.text, c.scale);
        r.measure(r.textWidth, r.textHeight, false);
        EXPECT_DOUBLE_EQ(r.textWidth, c.width) << c.text << " " << c.scale;
        ASSERT_TRUE(r.layout());
        std::vector<int32_t> x;
        for (const auto& run : r.runs)
            x.push_back(run.x);
        EXPECT_EQ(x, c.x) << c.text << " " << c.scale;
    }
}

TEST(CaptionTextRun, ShadowAddsOutlineAndDropCopies)
{
    CaptionTree t;
    struct Case {
        double scale;
        int32_t runsPerGlyph;
    };
    for (const Case& c : {Case {2.0, 7}, Case {0.4, 5}, Case {1.0, 6}}) {
        CCaptionTextRun& r = t.run("ab", c.scale);
        r.shadowColorIndex = 1;
        r.measure(r.textWidth, r.textHeight, false);
        ASSERT_TRUE(r.layout());
        EXPECT_EQ(r.runs.count, 2 * c.runsPerGlyph) << c.scale;
        // The text itself comes last, on top of its shadow.
        EXPECT_EQ(r.runs[r.runs.count - 1].x, r.runs[r.runs.count - 2].x + int32_t(std::floor(5.4567 * c.scale)));
        for (int32_t k = 0; k < r.runs.count - 2; ++k)
            EXPECT_EQ(r.runs[k].layer->color, t.named("Shadow")) << k;
        EXPECT_EQ(r.runs[r.runs.count - 1].layer->color, t.named("Ink"));
    }
    // At scale 2 the drop copies lie 0.75 and 1.5 pixels down and right.
    CCaptionTextRun& r = t.run("a", 2.0);
    r.shadowColorIndex = 1;
    r.layout();
    ASSERT_EQ(r.runs.count, 7);
    EXPECT_EQ(r.runs[4].x - r.runs[6].x, 1); // round(0.75)
    EXPECT_EQ(r.runs[5].x - r.runs[6].x, 2); // round(1.5)
    EXPECT_EQ(r.runs[0].x - r.runs[6].x, -1);
}

TEST(CaptionTextRun, BracketsOtherThanImagesAreLoggedAndLeftOut)
{
    CaptionTree t;
    struct Case {
        const char* text;
        int32_t runs;
    };
    const Case cases[] = {{"[B]word", 4}, {"a[IMG=is.button#HR", 1}, {"[x", 0}, {"a]b", 3}};
    for (const Case& c : cases) {
        LogCapture log;
        CCaptionTextRun& r = t.run(c.text);
        ASSERT_TRUE(r.layout());
        EXPECT_EQ(r.runs.count, c.runs) << c.text;
        const bool bracket = std::string(c.text).find('[') != std::string::npos;
        EXPECT_EQ(logged(log, std::string("Errors in caption: ") + c.text), bracket) << c.text;
    }
}

TEST(CaptionTextRun, InlineImagesTakeTheirColourAndCentreInTheBox)
{
    ensureSharedDefinitions();
    CaptionTree t;
    struct Case {
        const char* text;
        const char* color;
    };
    const Case cases[] = {
        {"[IMG=is.button#Color]", "Ink"}, {"[IMG=is.button#Color:Text]", "Ink"}, {"[IMG=is.button#Color:Red]", "Red"}};
    for (const Case& c : cases) {
        CCaptionTextRun& r = t.run(c.text);
        r.boxY = 100.0;
        r.boxHeight = 40.0;
        r.alignV = 1;
        r.shadowColorIndex = 1;
        r.measure(r.textWidth, r.textHeight, false);
        ASSERT_TRUE(r.layout());
        ASSERT_EQ(r.runs.count, 6) << c.text;
        EXPECT_EQ(r.runs[5].layer->color, t.named(c.color)) << c.text;
        // Centred in the box whatever the vertical alignment and the
        // shadow's vertical offsets.
        for (const auto& run : r.runs)
            EXPECT_EQ(run.y, 114) << c.text;
        EXPECT_DOUBLE_EQ(r.textWidth, 12.0);
    }
}

TEST(CaptionTextRun, MissingGlyphsUseTheReplacementOrCloseUp)
{
    CaptionTree t;
    CCaptionTextRun& r = t.run("a\x01"
                               "b");
    r.layout();
    // Code 1 has no glyph, but the font has 164.
    ASSERT_EQ(r.runs.count, 3);
    EXPECT_EQ(r.runs[1].layer->layer, t.fonts.regular()->imageAt(164)->layer(0));
    // A font without 164: the glyphs close up.
    TestFonts bare(5.4567, 10.0, 3.0, 14.0);
    const_cast<CFont*>(bare.regular())->setImage(164, nullptr);
    r.font = bare.object;
    r.layout();
    ASSERT_EQ(r.runs.count, 2);
    EXPECT_EQ(r.runs[1].x - r.runs[0].x, 5);
    r.font = t.fonts.object;
}

TEST(CaptionTextRun, AlignmentInTheBox)
{
    CaptionTree t;
    struct Case {
        int32_t alignH;
        double boxWidth;
        int32_t firstX;
    };
    // "abc" is 15 pixels wide.
    const Case cases[] = {{-1, 100.0, 10}, {0, 100.0, 53}, {1, 100.0, 95}, {0, 10.0, 10}, {1, 10.0, 5}};
    for (const Case& c : cases) {
        CCaptionTextRun& r = t.run("abc");
        r.boxX = 10.0;
        r.boxWidth = c.boxWidth;
        r.alignH = c.alignH;
        r.measure(r.textWidth, r.textHeight, false);
        r.layout();
        ASSERT_EQ(r.runs.count, 3);
        EXPECT_EQ(r.runs[0].x, c.firstX) << c.alignH << " " << c.boxWidth;
    }
}

// A box placed anywhere, beyond the int32 range, at its edge or not at a
// number, gives glyph places and an ink rectangle that stay within range:
// such places once overflowed converting to whole pixels (the behaviour
// checker's build stops there). A place past any window stands at the
// bound.
TEST(CaptionTextRun, GlyphPlacesStayInRangeForABoxAnywhere)
{
    CaptionTree t;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y, scale;
    };
    const Case cases[] = {{3e9, 0.0, 1.0}, {-3e9, 0.0, 1.0}, {2147483647.0, 2147483647.0, 1.0},
        {-2147483648.0, -2147483648.0, 4.0}, {1e300, -1e300, 1.0}, {inf, -inf, 1.0}, {nan, nan, 1.0},
        {0.0, 4e9, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " at scale " + std::to_string(c.scale));
        CCaptionTextRun& r = t.run("abc", c.scale);
        r.boxX = c.x;
        r.boxY = c.y;
        r.boxWidth = 100.0;
        r.boxHeight = 20.0;
        r.alignH = -1;
        r.measure(r.textWidth, r.textHeight, false);
        r.layout();
        ASSERT_EQ(r.runs.count, 3);
        for (int32_t i = 0; i < r.runs.count; ++i) {
            EXPECT_LE(std::abs(int64_t(r.runs[i].x)), int64_t(1) << 29) << i;
            EXPECT_LE(std::abs(int64_t(r.runs[i].y)), int64_t(1) << 29) << i;
        }
        IntRect ink;
        ASSERT_TRUE(r.inkRect(ink));
        EXPECT_GT(ink.width, 0);
        EXPECT_GT(ink.height, 0);
    }
}
