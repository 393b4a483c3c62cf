// The fonts and image sets the build makes, loaded through the product's
// resource table under the names the definitions use, checked, and drawn
// into PNG sheets (the build's tests/images-generated/) to look at.
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "Other/Color.h"
#include "Other/Font.h"
#include "Other/LinearBitmap.h"
#include "Other/PngFile.h"
#include "support/ErrorText.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

const char* const kFonts[] = {
    "base_b", "base", "compact", "compact-small", "micro", "micro-sm2", "micro-sm", "small", "title"};
const char* const kSets[] = {"button", "buttonab", "checkbox", "colorpicker", "csurface", "csurfacebg2",
    "csurfacebg2b", "editbox", "framedecor", "framex1", "framex2", "groupcaption", "instancename", "knob3",
    "knoblabels", "multichange", "popup2", "popup", "ruler", "scroller", "shadow", "shadowhard", "statusbar",
    "texture", "daxmoor"};

struct ProductResources : ::testing::Test {
    // Runs once before the first test of the fixture. The loads below look names up in this table,
    // so a test that loads resources has to use the fixture.
    static void SetUpTestSuite() { registerResources(embeddedResourceTable); }
};

std::string sheetFolder()
{
    const std::string folder = buildDir() + "/tests/images-generated";
    // Does nothing when the folder exists, so each test can ask for it.
    std::filesystem::create_directories(folder);
    return folder;
}

// Draws every image of a set (its layers coded at their own scale), one
// cell per image in rows, on a dark grey ground; colour slots 0 to 3 are
// white, orange, green and blue ramps.
void writeSheet(CImageSet& set, const std::string& path)
{
    // The box around all layers of an image, in pixels relative to the image's origin. x0 and y0
    // are never above 0, and x1 and y1 never below 1.
    struct Cell {
        CImage* image;
        int32_t x0, y0, x1, y1;
    };
    std::vector<Cell> cells;
    for (int32_t n = 0; n < set.imageCount(); ++n) {
        CImage* image = set.imageAt(n);
        // Image numbers may have gaps, and an image without layers has nothing to draw; neither
        // gets a cell.
        if (!image || image->layerCount() == 0)
            continue;
        // Starting from the single pixel at the origin gives even a glyph of size 0 a cell. A 5 x
        // 7 layer at (1, -7) widens the box to x 0 to 6 and y -7 to 1, a cell of 6 x 8.
        Cell c {image, 0, 0, 1, 1};
        for (int32_t i = 0; i < image->layerCount(); ++i) {
            const CImageLayer& l = *image->layer(i);
            c.x0 = std::min(c.x0, l.offsetX), c.y0 = std::min(c.y0, l.offsetY);
            c.x1 = std::max(c.x1, l.offsetX + l.width), c.y1 = std::max(c.y1, l.offsetY + l.height);
        }
        cells.push_back(c);
    }
    const int32_t gap = 6, maxRow = 1100;
    int32_t x = gap, y = gap, rowHeight = 0, width = 0;
    std::vector<std::pair<int32_t, int32_t>> at;
    for (const Cell& c : cells) {
        const int32_t w = c.x1 - c.x0, h = c.y1 - c.y0;
        // The second condition keeps an image wider than a whole row from opening a new row when
        // it already stands at the start of one, which would leave an empty row behind.
        if (x + w + gap > maxRow && x > gap) {
            x = gap, y += rowHeight + gap, rowHeight = 0;
        }
        // Stores where the image's origin goes, and not the cell's corner. With x = y = 6 and a
        // box starting at (0, -7) the origin lands at (6, 13), so the topmost pixel lies at 6.
        at.push_back({x - c.x0, y - c.y0});
        x += w + gap;
        rowHeight = std::max(rowHeight, h);
        // x already includes the gap after the cell, so the widest row brings its right margin
        // with it.
        width = std::max(width, x);
    }
    CLinearBitmap sheet;
    // Without any cells the sheet is still 16 x 12 pixels, so its size is never 0.
    ASSERT_EQ(sheet.setSize(std::max(width, 16), y + rowHeight + gap, true), nullptr);
    CColor ground;
    ground.setLinear(60, 60, 66);
    sheet.fillRectIndexed({0, 0, sheet.width, sheet.height}, ground, 255, 1.0);
    CColor slots[4];
    slots[0].setLinear(255, 255, 255);
    slots[1].setLinear(255, 150, 40);
    slots[2].setLinear(90, 220, 120);
    slots[3].setLinear(80, 160, 255);
    for (size_t i = 0; i < cells.size(); ++i) {
        for (int32_t k = 0; k < cells[i].image->layerCount(); ++k) {
            // The layers are stored raw, while the drawing uses a coded copy. Asking for the
            // layer's own scale of 2 codes the pixels without resampling them. The layer keeps the
            // copy, so it is not released here.
            CImageLayer* layer = cells[i].image->layer(k)->getScaled(2.0);
            LayerDrawOp op;
            // Slots beyond the four colours take the last one. This happens for knob3, whose slots
            // go up to 4.
            setupLayerDrawOp(op, *layer, slots[std::clamp(layer->colorSlot, 0, 3)], true, 1.0);
            sheet.drawLayer(op, at[i].first, at[i].second, {0, 0, sheet.width, sheet.height});
        }
    }
    EXPECT_EQ(takeText(CPngFile::writeFileRGBX(path.c_str(), sheet.pixels, sheet.width, sheet.height, sheet.stride)), "");
}

} // namespace

TEST_F(ProductResources, EveryFontLoadsWithItsGlyphsAndMetrics)
{
    const std::string folder = sheetFolder();
    for (const char* name : kFonts) {
        SCOPED_TRACE(name);
        CFont font;
        // An assertion and not an expectation, since the checks that follow mean nothing for a
        // font that did not load.
        ASSERT_EQ(messageOf(font.loadResource((std::string("../../../Gfx/Fonts/") + name + ".fnt").c_str())), "");
        int32_t glyphs = 0, highest = 0;
        for (int32_t code = 0; code < font.imageCount(); ++code) {
            const CImage* g = font.imageAt(code);
            if (!g)
                continue;
            // Codes are visited in rising order, so the last one stored is the highest.
            ++glyphs, highest = code;
            ASSERT_EQ(g->layerCount(), 1) << code;
            const CImageLayer& l = *g->layer(0);
            EXPECT_EQ(l.bytesPerPixel, 1) << code;
            EXPECT_EQ(l.scale, 2.0) << code;
            EXPECT_EQ(l.isCoded, 0) << code;
            EXPECT_GT(l.advance, 0.0) << code;
            // The advance, rounded to whole pixels, must be covered exactly by the bitmap's width
            // and the extra width.
            EXPECT_EQ(l.extraWidth + l.width, int32_t(std::lround(l.advance))) << code;
        }
        // The codes are sparse: 190 glyphs are spread over numbers up to 8710, so most entries are
        // null and any loop over imageCount has to skip them.
        EXPECT_EQ(glyphs, 190);
        EXPECT_EQ(highest, 8710);
        ASSERT_NE(font.imageAt(164), nullptr);
        // The whole printable ASCII range must be there.
        for (int32_t code = 32; code <= 126; ++code)
            EXPECT_NE(font.imageAt(code), nullptr) << code;
        EXPECT_TRUE(font.ranges.isEmpty());
        // These bounds have to hold for all nine fonts together, from the micro ones to the title,
        // so they are wide.
        EXPECT_GE(font.ascent, 9.875);
        EXPECT_LE(font.ascent, 16.625);
        EXPECT_GE(font.height, 7.5);
        EXPECT_LE(font.height, 12.5);
        EXPECT_GT(font.descent, 0.0);
        // Capitals stand on the baseline: "H" ends at row 0 of the pen.
        const CImageLayer& h = *font.imageAt('H')->layer(0);
        EXPECT_EQ(h.offsetY + h.height, 0);
        // Layer offsets count pixels at scale 2 while the font's metrics count units at scale 1,
        // hence the division. Rounding to whole pixels and overshoot of the outline are covered by
        // the tolerance of 1.
        EXPECT_NEAR(-h.offsetY / 2.0, font.height, 1.0);
        writeSheet(font, folder + "/font-" + name + ".png");
    }
}

TEST_F(ProductResources, EverySetLoadsWithRawLayersAtScale2)
{
    const std::string folder = sheetFolder();
    for (const char* name : kSets) {
        SCOPED_TRACE(name);
        CImageSet set;
        ASSERT_EQ(messageOf(set.loadResource((std::string("../../../Gfx/Imagesets/") + name + ".is").c_str())), "");
        int32_t images = 0;
        for (int32_t n = 0; n < set.imageCount(); ++n) {
            const CImage* image = set.imageAt(n);
            if (!image)
                continue;
            ++images;
            EXPECT_GE(image->layerCount(), 1) << n;
            // A glyph has exactly one layer, but an image of a set may have two.
            EXPECT_LE(image->layerCount(), 2) << n;
            for (int32_t i = 0; i < image->layerCount(); ++i) {
                const CImageLayer& l = *image->layer(i);
                EXPECT_EQ(l.scale, 2.0) << n;
                EXPECT_EQ(l.isCoded, 0) << n;
                EXPECT_GE(l.colorSlot, 0) << n;
                // The knob's hover glow has a slot of its own, the fifth.
                EXPECT_LE(l.colorSlot, std::string(name) == "knob3" ? 4 : 3) << n;
                // 2 brings the left-over part of a pixel into the X origin when a layer is scaled,
                // 8 does so in Y, 10 in both and 0 in neither.
                EXPECT_TRUE(l.anchor == 0 || l.anchor == 2 || l.anchor == 8 || l.anchor == 10) << n;
                // Pixels stay inside the resource's payload.
                EXPECT_NE(l.externalData, nullptr) << n;
            }
        }
        // Without this a set that loads but is empty would pass, as the loops above would check
        // nothing.
        EXPECT_GT(images, 0);
        // Every range names images the set holds.
        for (ImageSetRangeMap::Node* r = set.ranges.first(); r; r = ImageSetRangeMap::next(r))
            EXPECT_NE(set.imageAt(r->value.first), nullptr) << str(r->key);
        writeSheet(set, folder + "/" + name + ".png");
    }
}

TEST_F(ProductResources, NamedPicturesOfTheViews)
{
    // Ranges that views and the text mark-up ask for by name.
    struct Case {
        const char* set;
        const char* range;
    };
    const Case cases[] = {
        {"button", ""}, {"button", "GlyphClose"}, {"button", "DynListArrow"}, {"button", "HR"},
        {"button", "DynListCircle"}, {"button", "ListArrow"}, {"button", "Color"}, {"button", "IconCMD"},
        {"button", "ArrowRight"}, {"button", "ArrowSm"}, {"button", "GlyphArrowLeft"}, {"button", "GlyphArrowRight"},
        {"button", "GlyphUndo"}, {"button", "GlyphRedo"}, {"buttonab", "B"}, {"scroller", "HBase"},
        {"scroller", "VBase"}, {"scroller", "HBar"}, {"scroller", "VBar"}, {"csurface", "HSlider"},
        {"colorpicker", "GradSelector"}, {"framex1", ""}, {"shadow", ""}, {"knob3", "BG"}, {"knob3", "Base"},
        {"knob3", "Indicator"}, {"knob3", "LED"}, {"knob3", "Color"}, {"knob3", "ColorHover"}, {"knob3", "Hairlines"},
        {"knob3", "HairlineZero"}, {"knoblabels", "LabelBG"}, {"texture", "Tile"},
    };
    // The set is loaded afresh for each pair, so no case depends on another, and the first set
    // that fails to load ends the test.
    for (const Case& c : cases) {
        CImageSet set;
        ASSERT_EQ(messageOf(set.loadResource((std::string("../../../Gfx/Imagesets/") + c.set + ".is").c_str())), "");
        const CImageSetRange* range = set.findRange(c.range);
        // Has to stop the test on null, because the next line reads through the pointer. The later
        // lookups of knob3 ranges rely on this loop having found them.
        ASSERT_NE(range, nullptr) << c.set << " " << c.range;
        EXPECT_LE(range->first, range->last) << c.set << " " << c.range;
    }
    // The classic knob: its well is image 0 (what the knob centres), ten
    // texture frames, and rotation frames at most 5 degrees apart over 270.
    CImageSet knob;
    ASSERT_EQ(messageOf(knob.loadResource("../../../Gfx/Imagesets/knob3.is")), "");
    EXPECT_EQ(knob.findRange("BG")->first, 0);
    // Both ends of a range belong to it, hence the + 1.
    EXPECT_EQ(knob.findRange("Base")->last - knob.findRange("Base")->first + 1, 10);
    for (const char* rotation : {"Indicator", "LED"}) {
        const CImageSetRange* r = knob.findRange(rotation);
        // n frames have n - 1 gaps between them, so 270 degrees in steps of at most 5 need 54
        // gaps, or 55 frames. A range of one frame divides by zero, gives infinity and fails as
        // well.
        EXPECT_LE(270.0 / (r->last - r->first), 5.0) << rotation;
        for (int32_t n = r->first; n <= r->last; ++n)
            EXPECT_NE(knob.imageAt(n), nullptr) << rotation << " " << n;
    }
    // Frame sets: nine pieces from 1 on, the empty range starting at 1.
    CImageSet frame;
    ASSERT_EQ(messageOf(frame.loadResource("../../../Gfx/Imagesets/framex1.is")), "");
    EXPECT_EQ(frame.findRange("")->first, 1);
    // The range ends at 8 while the pieces go on to 9, so the ninth lies outside it and is checked
    // by number below.
    EXPECT_EQ(frame.findRange("")->last, 8);
    for (int32_t n = 1; n <= 9; ++n)
        EXPECT_NE(frame.imageAt(n), nullptr) << n;
}
