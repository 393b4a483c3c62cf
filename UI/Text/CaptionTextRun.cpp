#include "UI/Text/CaptionTextRun.h"

#include "Core/System/Log.h"
#include "Core/Text/StringUtils.h"
#include "Other/Font.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/View/View.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Pixels are quantised to 1/128 before they are rounded.
double quantised(double v)
{
    return std::round(v * 128.0) / 128.0;
}

// A glyph's place in whole pixels. Its owner may place the box anywhere (a
// ruler's label shifted by billions of pixels, a box at the int32 edge): the
// place is bounded first, so that the conversion and the ink's extent around
// it stay inside the int32 range.
int32_t glyphPixel(double v)
{
    return int32_t(std::round(boundedPixelPlace(v)));
}

// Layer lengths in window pixels.
double scaled(const CImageLayer& layer, double length, double scale)
{
    return length * scale / layer.scale;
}

// The first layer of image number code of the font, falling back to the
// replacement image 164.
CImageLayer* fontGlyph(const CFont& font, char32_t code)
{
    if (code < char32_t(font.imageCount()))
        if (const CImage* image = font.imageAt(int32_t(code)))
            if (CImageLayer* layer = image->layer(0))
                return layer;
    const CImage* replacement = font.imageCount() > 164 ? font.imageAt(164) : nullptr;
    return replacement ? replacement->layer(0) : nullptr;
}

// The advance of a font glyph that is not the text's last, in whole pixels:
// a letter's floored, a blank glyph's (a space: an empty layer) rounded to
// the nearest pixel, halves down. Floored like the letters, a space at a
// fractional scale loses most of a pixel while the letter before it keeps
// its ink, and the gap between words closes to that between letters (at
// 80 % a space of 2.8 pixels would be 2). Halves go down because the fonts'
// spaces are whole or half pixels at scales 1 and 2, where they keep the
// width the floor gives them.
double innerAdvance(const CImageLayer& glyph, double scale)
{
    const double a = scaled(glyph, glyph.advance, scale);
    const bool blank = glyph.width <= 0 || glyph.height <= 0;
    return blank ? std::ceil(a - 0.5) : std::floor(a);
}

} // namespace

void CCaptionTextRun::logMarkupError() const
{
    writeLogLineF("Errors in caption: %s", strConstructNarrowed(text).c_str());
}

void CCaptionTextRun::nextGlyph(
    const CFontObject& fontObject, int32_t& position, CImageLayer*& glyph, CString& colorName) const
{
    glyph = nullptr;
    colorName = CString();
    const int32_t length = text.length();
    const char32_t c = text.charAt(position);
    if (c != '[') {
        if (const CFont* regular = fontObject.font(kFontStyleRegular))
            glyph = fontGlyph(*regular, c);
        return;
    }
    const int32_t open = position;
    const bool isImage = open + 5 <= length && text.charAt(open + 1) == 'I' && text.charAt(open + 2) == 'M' &&
        text.charAt(open + 3) == 'G' && text.charAt(open + 4) == '=';
    if (isImage) {
        const int32_t hash = strFindChar(text, '#', open + 5);
        const int32_t colon = hash >= 0 ? strFindChar(text, ':', hash + 1) : -1;
        const int32_t close = hash >= 0 ? strFindChar(text, ']', colon >= 0 ? colon + 1 : hash + 1) : -1;
        if (close >= 0) {
            colorName = colon >= 0 ? strConstructSubstring(text, colon + 1, close - colon - 1) : CString("Text");
            const int32_t nameEnd = colon >= 0 ? colon : close;
            const CImage* image = findImageInImageSetObject(strConstructSubstring(text, open + 5, hash - open - 5),
                strConstructSubstring(text, hash + 1, nameEnd - hash - 1), true);
            glyph = image ? image->layer(0) : nullptr;
            position = close;
            return;
        }
    }
    // Any other bracket is no mark-up of a caption: it and its text are left
    // out.
    logMarkupError();
    const int32_t close = strFindChar(text, ']', open + 1);
    position = close >= 0 ? close : length - 1;
}

void CCaptionTextRun::measure(double& width, double& height, bool precise)
{
    width = 0.0;
    height = 0.0;
    const CFont* regular = font ? font->font(kFontStyleRegular) : nullptr;
    if (!regular || text.isEmpty())
        return;
    height = scale * regular->ascent + scale * regular->descent;
    const double places = precise ? 1000.0 : 1.0;
    CString colorName;
    for (int32_t p = 0; p < text.length(); ++p) {
        CImageLayer* glyph = nullptr;
        nextGlyph(*font, p, glyph, colorName);
        if (!glyph)
            continue;
        if (!colorName.isEmpty()) {
            width += std::round(scaled(*glyph, glyph->extraWidth + glyph->width, scale));
            height = std::max(height, scaled(*glyph, glyph->extraHeight + glyph->height, scale));
        } else if (p == text.length() - 1) {
            width += std::round(places * scaled(*glyph, glyph->advance, scale)) / places;
        } else {
            width += innerAdvance(*glyph, scale);
        }
    }
}

CColor* CCaptionTextRun::slotColor(uint32_t slot) const
{
    CViewColorTable* table = ownerView ? ownerView->colorTable : nullptr;
    return table ? table->getSlotColor(int32_t(slot)) : nullptr;
}

bool CCaptionTextRun::layout()
{
    if (!font)
        return false;
    runs.count = 0;
    if (text.isEmpty())
        return true;
    if (shadowColorIndex >= 0) {
        CColor* shadow = slotColor(uint32_t(shadowColorIndex));
        static const double outline[4][2] = {{-1.0, 0.0}, {0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}};
        for (const auto& d : outline)
            addGlyphRuns(*font, shadow, d[0], d[1]);
        const int32_t steps = int32_t(std::round(scale));
        for (int32_t k = 1; k <= steps; ++k) {
            const double d = scale * 0.75 * k / steps;
            addGlyphRuns(*font, shadow, d, d);
        }
    }
    addGlyphRuns(*font, nullptr, 0.0, 0.0);
    return true;
}

namespace {

// Walks the glyphs of the run's text where layout lays them, offset by
// (dx, dy): visit(glyph, colour name, x, y) with each glyph's whole-pixel
// place. Inline images are centred in the box; font glyphs stand on the
// baseline.
template <class Visit>
void walkGlyphs(const CCaptionTextRun& run, const CFontObject& fontObject, double dx, double dy, Visit&& visit)
{
    const CFont* regular = fontObject.font(kFontStyleRegular);
    if (run.text.isEmpty() || !regular)
        return;
    const ViewRect at = run.textRect();
    const double scale = run.scale;
    const double ascent = regular->ascent * scale, descent = regular->descent * scale;
    double x = at.x + dx;
    const double baseline = quantised(at.y + dy + ascent + (run.textHeight - ascent - descent) * 0.5);
    CString colorName;
    for (int32_t p = 0; p < run.text.length(); ++p) {
        CImageLayer* glyph = nullptr;
        run.nextGlyph(fontObject, p, glyph, colorName);
        if (!glyph)
            continue;
        const int32_t runX = glyphPixel(quantised(x));
        double advance = 0.0;
        int32_t runY = 0;
        if (!colorName.isEmpty()) {
            const double height = scaled(*glyph, glyph->extraHeight + glyph->height, scale);
            runY = glyphPixel(quantised(run.boxY + run.boxHeight * 0.5 - height * 0.5));
            advance = std::round(scaled(*glyph, glyph->extraWidth + glyph->width, scale));
        } else {
            runY = glyphPixel(baseline);
            advance = p == run.text.length() - 1 ? std::round(scaled(*glyph, glyph->advance, scale))
                                                 : innerAdvance(*glyph, scale);
        }
        visit(*glyph, colorName, runX, runY);
        x += advance;
    }
}

} // namespace

void CCaptionTextRun::addGlyphRuns(const CFontObject& fontObject, CColor* color, double dx, double dy)
{
    if (!ownerView)
        return;
    CDynamicPalette* palette = ownerView->colorTable ? ownerView->colorTable->palette : nullptr;
    walkGlyphs(*this, fontObject, dx, dy, [&](CImageLayer& glyph, const CString& colorName, int32_t x, int32_t y) {
        GlyphRun& run = runs.append(GlyphRun {});
        CColor* runColor = color;
        if (!runColor) {
            // A named colour of its own is the palette's; without a palette
            // the image takes the caption's text colour.
            const bool ownColor = !colorName.isEmpty() && !(colorName == "Text");
            runColor = ownColor && palette ? palette->findColor(colorName, 0.0)
                                           : (inkColor ? inkColor : slotColor(textColorIndex));
        }
        run.x = x;
        run.y = y;
        ownerView->prepareImageLayer(run.layer, &glyph, runColor, /*textColor=*/true, /*opacityIsFinal=*/false, 1.0);
    });
}

bool CCaptionTextRun::inkRect(IntRect& ink) const
{
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    if (font)
        walkGlyphs(*this, *font, 0.0, 0.0, [&](CImageLayer& glyph, const CString&, int32_t x, int32_t y) {
            const ScaledGeometry g = glyph.computeScaledGeometry(scale);
            if (g.width <= 0 || g.height <= 0)
                return;
            x0 = std::min(x0, x + g.offsetX);
            y0 = std::min(y0, y + g.offsetY);
            x1 = std::max(x1, x + g.offsetX + g.width);
            y1 = std::max(y1, y + g.offsetY + g.height);
        });
    if (x1 <= x0 || y1 <= y0)
        return false;
    ink = IntRect {x0, y0, x1 - x0, y1 - y0};
    return true;
}

ViewRect CCaptionTextRun::textRect() const
{
    double x0 = boxX;
    if (alignH == 1)
        x0 += boxWidth - textWidth - rightGap * (ownerView ? ownerView->windowScale() : 1.0) - rightInset;
    else if (alignH == 0)
        x0 += std::max(0.0, (boxWidth - textWidth) * 0.5);
    double y0 = boxY;
    if (alignV == 1)
        y0 += boxHeight - textHeight;
    else if (alignV == 0)
        y0 += (boxHeight - textHeight) * 0.5;
    return ViewRect {x0, y0, textWidth, textHeight};
}

void CCaptionTextRun::draw(RenderTile& tile) const
{
    if (!tile.target)
        return;
    for (const GlyphRun& run : runs)
        if (run.layer && run.layer->isReady)
            tile.target->drawLayer(run.layer->op, run.x - tile.origin.x, run.y - tile.origin.y, tile.clip);
}

} // namespace dax
