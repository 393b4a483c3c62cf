// End to end: text views and a caption in the product's base font, drawn by
// their window renderer on the headless back end at scale 1 and 2 (tiles on
// the renderer's workers), compared with stored pixel hashes and written as
// PNG; typing in the editor redraws only its band.
#include "TextTestSupport.h"

#include "../View/ViewRenderSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Platform/WindowInput.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Text/TextView.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace dax;
using namespace daxtest;

namespace {

struct Named {
    const char* name;
    int32_t r, g, b;
};

const Named kColors[] = {
    {"Back", 24, 28, 36},
    {"Panel", 40, 44, 52},
    {"PanelText", 230, 230, 210},
    {"PanelText1", 250, 160, 40},
    {"PanelText2", 90, 220, 140},
    {"PanelHover", 60, 70, 90},
    {"PanelSelect", 70, 110, 160},
    {"PanelSelectText", 255, 255, 255},
    {"Disabled", 100, 100, 100},
    {"DisabledText", 120, 120, 120},
    {"Action", 150, 150, 160},
    {"Red", 220, 40, 60},
    {"Ink", 240, 240, 240},
    {"Shadow", 0, 0, 0},
};

// The scene with its palette; its log is watched from the first frame on.
struct TextScene : RenderTree {
    explicit TextScene(double scale = 1.0, const char* fixture = "TextScene.xml")
        : RenderTree(withTextClasses(fixture), scale)
    {
        if (auto* palette = dynamic_cast<CDynamicPalette*>(find("ui.palette"))) {
            for (const Named& c : kColors)
                palette->defineColor(CString(c.name)).setLinear(c.r, c.g, c.b);
            freeErrorChain(palette->colorsChanged());
        }
        // Enough processors for a whole frame at scale 2 to be drawn on the
        // renderer's workers.
        renderer->processors = 24;
        // The first frame settles the window's scale and the layout.
        firstFrameError = frame();
    }
    CTextView* text(const char* name)
    {
        return dynamic_cast<CTextView*>(find((std::string("ui.main.") + name).c_str()));
    }
    // The window rows of a view.
    int32_t top(const char* name) { return int32_t(text(name)->lastAreaRect.y); }
    bool colorNotFound() const
    {
        for (const std::string& l : log.lines)
            if (l.find("Color not found") != std::string::npos)
                return true;
        return false;
    }
    std::string firstFrameError;
    LogCapture log;
};

// The middle of a paragraph's first line, in the wrapper's coordinates.
double lineMiddle(const CTextView& v, int32_t paragraph)
{
    const CTextLine& l = *v.wrapper->paragraphAt(paragraph).lines[0];
    return l.startY + l.height * 0.5;
}

// Hover on the list's last item, its first item selected, the scrolled list
// centred on its sixth item, the editor's caret after "Edit " with "me"
// selected.
void setScene(TextScene& t)
{
    CTextView* list = t.text("list");
    list->wrapper->trackPointer(false, 5.0, lineMiddle(*list, 4));
    CTextView* scroll = t.text("scroll");
    scroll->lastSelectedParagraph = 5;
    freeErrorChain(scroll->scrollToParagraph(false));
    CTextView* edit = t.text("edit");
    edit->wrapper->beginEditing(false, false);
    edit->wrapper->setPosition(0, 5, edit->wrapper->caret, true, true, false);
    edit->wrapper->collapseSelection(true);
    bool finished = false;
    edit->wrapper->handleKey(platform::kKeyEnd, false, true, finished);
}

uint32_t colorOf(const char* name)
{
    for (const Named& c : kColors)
        if (std::strcmp(c.name, name) == 0)
            return rgb(c.r, c.g, c.b);
    return 0;
}

// Whether any pixel of the rectangle has the colour.
bool anyPixel(const platform::HeadlessSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color)
{
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (s.rgbAt(x, y) == color)
                return true;
    return false;
}

} // namespace

TEST(TextScene, DrawsLabelsBlocksListsEditorAndCaptionAtScaleOne)
{
    TextScene t;
    ASSERT_EQ(t.loadError + t.firstFrameError, "");
    setScene(t);
    EXPECT_EQ(t.frame(), "");
    platform::HeadlessSurface& s = t.surface();
    writePng(s, "TextScene-1.png");
    EXPECT_FALSE(t.colorNotFound());

    // The label's styles and colours; the selected item's band and text, the
    // hovered one's band.
    const int32_t label = t.top("label");
    EXPECT_TRUE(anyPixel(s, 0, label, 320, label + 18, colorOf("PanelText")));
    EXPECT_TRUE(anyPixel(s, 0, label, 320, label + 18, colorOf("PanelText1")));
    EXPECT_TRUE(anyPixel(s, 0, label, 320, label + 18, colorOf("PanelText2")));
    CTextView* list = t.text("list");
    const int32_t first = int32_t(list->lastAreaRect.y + lineMiddle(*list, 0));
    EXPECT_EQ(s.rgbAt(200, first), colorOf("PanelSelect"));
    EXPECT_TRUE(anyPixel(s, 0, first - 3, 100, first + 3, colorOf("PanelSelectText")));
    const int32_t fourth = int32_t(list->lastAreaRect.y + lineMiddle(*list, 4));
    EXPECT_EQ(s.rgbAt(200, fourth), colorOf("PanelHover"));
    // The palette-coloured chip and the rule.
    EXPECT_TRUE(anyPixel(s, 0, fourth - 6, 320, fourth + 6, colorOf("Red")));
    const int32_t rule = int32_t(list->lastAreaRect.y + list->wrapper->paragraphAt(2).lines[0]->startY);
    EXPECT_TRUE(anyPixel(s, 0, rule - 2, 64, rule + 3, colorOf("Action")));
    // The remove glyph on the hovered item, at the band's right end.
    EXPECT_GE(list->removeGlyphRect[2], 1);
    EXPECT_TRUE(anyPixel(s, list->removeGlyphRect[0], list->removeGlyphRect[1],
        list->removeGlyphRect[0] + list->removeGlyphRect[2], list->removeGlyphRect[1] + list->removeGlyphRect[3],
        colorOf("PanelText")));
    // The caption's shadow and text.
    const int32_t caption = int32_t(dynamic_cast<CView*>(t.find("ui.main.caption"))->lastAreaRect.y);
    EXPECT_TRUE(anyPixel(s, 0, caption, 320, caption + 20, colorOf("Ink")));
    EXPECT_TRUE(anyPixel(s, 0, caption, 320, caption + 20, colorOf("Shadow")));
    EXPECT_EQ(s.hashRGB(), 16250464455218174523ull);
}

TEST(TextScene, DrawsTheSameSceneAtScaleTwo)
{
    TextScene t(2.0);
    ASSERT_EQ(t.loadError + t.firstFrameError, "");
    EXPECT_GE(t.renderer->lastPaintThreads, 1);
    setScene(t);
    t.main->redrawTree();
    EXPECT_EQ(t.frame(), "");
    EXPECT_GE(t.renderer->lastPaintThreads, 1);
    platform::HeadlessSurface& s = t.surface();
    ASSERT_EQ(s.pixelWidth(), 640);
    writePng(s, "TextScene-2.png");
    EXPECT_FALSE(t.colorNotFound());
    EXPECT_EQ(s.hashRGB(), 5866838613901085290ull);
}

TEST(TextScene, TypingRedrawsOnlyTheEditorsBand)
{
    TextScene t;
    ASSERT_EQ(t.loadError + t.firstFrameError, "");
    setScene(t);
    EXPECT_EQ(t.frame(), "");
    CTextView* edit = t.text("edit");
    const int32_t top = t.top("edit"), bottom = top + 18;
    struct Step {
        const char* name;
        int32_t code;
        uint64_t hash;
        const char* text;
    };
    const Step steps[] = {
        {"type", 'x', 15293092491396059773ull, "Edit x"},
        {"backspace", platform::kKeyBackspace, 1184300598795255374ull, "Edit "},
        {"undo", platform::kKeyUndo, 15293092491396059773ull, "Edit x"},
        {"redo", platform::kKeyRedo, 1184300598795255374ull, "Edit "},
    };
    for (const Step& step : steps) {
        platform::HeadlessSurface& s = t.surface();
        const std::vector<uint8_t> before(s.pixels(), s.pixels() + size_t(s.stride()) * s.pixelHeight());
        s.resetCounters();
        bool finished = false;
        edit->wrapper->handleKey(step.code, false, false, finished);
        EXPECT_EQ(takeText(edit->updateCompactSize()), "");
        EXPECT_EQ(t.frame(), "");
        EXPECT_EQ(utf8(edit->wrapper->paragraphAt(0).text), step.text) << step.name;
        EXPECT_GT(s.blitCount(), 0) << step.name;
        EXPECT_LE(s.blittedPixels(), int64_t(320) * (bottom - top + 2)) << step.name;
        // Nothing outside the editor's rows changed.
        for (int32_t y = 0; y < s.pixelHeight(); ++y) {
            if (y >= top && y < bottom)
                continue;
            ASSERT_EQ(std::memcmp(before.data() + size_t(y) * s.stride(), s.pixels() + size_t(y) * s.stride(),
                          size_t(s.stride())),
                0)
                << step.name << " row " << y;
        }
        EXPECT_EQ(s.hashRGB(), step.hash) << step.name;
    }
    EXPECT_FALSE(t.colorNotFound());
}

TEST(TextScene, TextGivesWayToTheRemoveGlyphAndFaintItemsShowFaint)
{
    TextScene t;
    ASSERT_EQ(t.loadError, "");
    CTextView* list = t.text("list");
    auto* dyn = dynamic_cast<CTestDynList*>(t.find("ui.dynlist"));
    dyn->items[4] = "Four is an item long enough to run under the remove glyph";
    EXPECT_EQ(takeText(dyn->notifyListUpdated()), "");
    list->wrapper->trackPointer(false, 5.0, lineMiddle(*list, 4));
    EXPECT_EQ(t.frame(), "");
    const platform::HeadlessSurface& s = t.surface();
    writePng(s, "TextScene-giveway.png");
    const int32_t* g = list->removeGlyphRect;
    ASSERT_GE(g[2], 1);
    // Left of the glyph, on its rows, only the hover band shows.
    for (int32_t y = g[1] + 1; y < g[1] + g[3] - 1; ++y)
        for (int32_t x = g[0] - 4; x < g[0]; ++x)
            EXPECT_EQ(s.rgbAt(x, y), colorOf("PanelHover")) << x << "," << y;
    // Further left the item's text is drawn.
    EXPECT_TRUE(anyPixel(s, 0, g[1], g[0] - 20, g[1] + g[3], colorOf("PanelText")));
}

// A text view given a new text between two frames shows that text alone, as
// a view that had it from the start does, also where no view under it draws
// a background: the old glyphs are gone, whether the view is drawn every
// frame or kept with the background, and whether its tiles restore their
// background or are drawn whole (a view beside it changing in the same
// frame, as a palette change makes every view do).
TEST(TextScene, ANewTitleReplacesTheOldGlyphs)
{
    for (const double scale : {1.0, 2.0}) {
        for (const char* name : {"box.tone", "label"}) {
            for (const bool besideToo : {false, true}) {
                SCOPED_TRACE(std::string(name) + " at scale " + std::to_string(int(scale)) +
                    (besideToo ? ", the label redrawn too" : ""));
                TextScene retitled(scale, "TextRetitle.xml");
                TextScene fresh(scale, "TextRetitle.xml");
                ASSERT_EQ(retitled.loadError + retitled.firstFrameError + fresh.loadError + fresh.firstFrameError, "");
                const std::string path = std::string("ui.main.") + name;
                auto* view = dynamic_cast<CView*>(retitled.find(path.c_str()));
                auto* label = dynamic_cast<CView*>(retitled.find("ui.main.label"));
                ASSERT_NE(view, nullptr);
                ASSERT_NE(label, nullptr);
                for (const char* title : {"a0b1c2", "d3e4f5", "WWWWWW", "3f3e2b"}) {
                    EXPECT_EQ(takeText(view->setAttribute(CString("title"), CString(title), true)), "");
                    if (besideToo)
                        label->redraw();
                    EXPECT_EQ(retitled.frame(), "");
                }
                auto* same = dynamic_cast<CView*>(fresh.find(path.c_str()));
                ASSERT_NE(same, nullptr);
                EXPECT_EQ(takeText(same->setAttribute(CString("title"), CString("3f3e2b"), true)), "");
                EXPECT_EQ(fresh.frame(), "");
                EXPECT_EQ(retitled.surface().hashRGB(), fresh.surface().hashRGB());
            }
        }
    }
}
