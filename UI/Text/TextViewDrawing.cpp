// CTextView: how the text meets its view area (margins, automatic height,
// width), the compact size, the scroll ranges, the highlight regions, the
// remove glyph, the pre-draw step that prepares the visible lines, and the
// drawing of a tile, which only reads what the pre-draw step made.
#include "UI/Text/TextView.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "Other/ImageSet.h"
#include "UI/Lists/DynList.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"
#include "UI/View/ViewRegion.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// A layer length in window pixels.
int32_t scaledSide(const CImageLayer& layer, int32_t extra, int32_t side, double scale)
{
    // Truncates toward zero, so a part pixel is dropped: extra 0, side 15, scale 1.5 and layer
    // scale 2 give 11.25, hence 11.
    return int32_t(std::trunc((extra + side) * scale / layer.scale));
}

} // namespace

// ---------------------------------------------------------------- what the wrapper asks

void CTextView::repaintTextRect(const ViewRect& rect)
{
    // The regions are moved before the redraw is asked for, so the repaint finds the highlights at
    // their current places.
    updateHighlightRegions();
    redrawRect(rect);
}

// Does nothing while the view has no area or its area has no context. Otherwise the flag is set
// before the reclip is queued, so it is in place whenever the queued work runs.
void CTextView::queueTextRelayout()
{
    if (!area || !area->context)
        return;
    area->forceNotify = true;
    area->context->queueReclip(area);
}

// ---------------------------------------------------------------- the view area

ErrorChain* CTextView::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!wrapper || !area)
        return nullptr;
    // This order (left, right, top, bottom) must match that of the wrapper's margins, because the
    // two arrays are compared and copied element by element.
    const double borders[4] = {area->cell(kCellInnerLeft), area->cell(kCellInnerRight), area->cell(kCellInnerTop),
        area->cell(kCellInnerBottom)};
    if (!std::equal(borders, borders + 4, wrapper->margins, [](double a, double b) { return viewValuesEqual(a, b); })) {
        std::copy(borders, borders + 4, wrapper->margins);
        wrapper->invalidate();
    }
    // The compact-size update follows the pass, unless it is being made now.
    auto queueNotify = [this] {
        if (area && area->context && !area->notifyBatch)
            area->context->queueHandlerNotify(area);
    };
    // Automatic height applies only with a maximum above 1. The measured height is in window
    // pixels and is remembered, so a pass that finds the same height sets no attribute again.
    if (maxTextHeight > 1.0) {
        double width = 0.0, height = 0.0;
        wrapper->getTextSize(width, height);
        if (!viewValuesEqual(height, measuredTextHeight)) {
            measuredTextHeight = height;
            const double units = height / windowScale();
            // The maximum has a tolerance of 8 units, so text that is slightly too tall still gets
            // its full height. With a maximum of 100, text of 105 units gives 105.3, while text of
            // 130 units gives 100.
            const double wanted = maxTextHeight + 8.0 > units ? units + 0.3 : maxTextHeight;
            if (ErrorChain* e = setAttrDouble(CString("height"), wanted, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            queueNotify();
        }
    }
    if (!viewValuesEqual(areaRect.width, wrapper->viewWidth)) {
        wrapper->setViewWidth(areaRect.width);
        queueNotify();
    }
    if (!viewValuesEqual(areaRect.height, wrapper->availableHeight)) {
        wrapper->setAvailableHeight(areaRect.height);
        queueNotify();
    }
    // Comes after the wrapper has received its new margins, width and height, since the regions
    // are computed from the layout those values produce.
    updateHighlightRegions();
    if (ErrorChain* e = openRequestedPopups())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Measures the text in window pixels and stores the sizes in units by dividing by the window
// scale. The scroll ranges and the caret are brought up to date afterwards, because both depend on
// the same layout.
ErrorChain* CTextView::updateCompactSize()
{
    if (!wrapper)
        return nullptr;
    double width = 0.0, height = 0.0;
    wrapper->getTextSize(width, height);
    const double scale = windowScale();
    // Wrapped text takes its width from the view, so only unwrapped text reports a compact width.
    if (!textWrapped) {
        // Room for the caret after the last character.
        if (!wrapper->isReadOnly)
            width += 2.0;
        width += arrowColumnWidth();
        if (ErrorChain* e = setAttrDouble(CString("compact-width"), width / scale, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Rounds up in pixels before converting: 30.2 pixels at scale 2 become 31, then 15.5 units, so
    // the last pixel row is not cut off.
    if (ErrorChain* e = setAttrDouble(CString("compact-height"), std::ceil(height) / scale, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateScrollRanges())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    wrapper->refreshCaret();
    // A list just filled shows its selected item.
    if (getTime() < sourceReadyTime)
        if (ErrorChain* e = scrollToParagraph(true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CTextView::updateScrollRanges()
{
    // The height test also protects the division by the clip height in the scroll step below.
    if (!isScrollable || !area || !wrapper || lastClipRect.height < 1.0)
        return nullptr;
    double width = 0.0, height = 0.0;
    wrapper->getTextSize(width, height);
    struct Axis {
        double visible;
        double content;
        const char* offsetName;
        const char* ratioName;
    };
    const Axis axes[] = {
        {lastClipRect.width, std::round(area->cell(kCellInnerLeft) + area->cell(kCellInnerRight) + width), "offset-x",
            "ratio-x"},
        {lastClipRect.height, std::round(area->cell(kCellInnerTop) + area->cell(kCellInnerBottom) + height), "offset-y",
            "ratio-y"},
    };
    // Ratio is the visible share of the content, and offset is the scrolled share, so their sum
    // must not pass 1. With 300 pixels visible of 1200 the ratio is 0.25 and the offset may reach
    // 0.75. A ratio above 0.99 counts as a full fit, which forces the offset down to 0.
    for (const Axis& a : axes) {
        double ratio = a.content > 1.0 ? a.visible / a.content : 1.0;
        ratio = std::clamp(ratio, 0.0, 1.0);
        if (ratio > 0.99)
            ratio = 1.0;
        // Only an offset beyond the new limit is pulled back, for instance after text was removed.
        // A smaller one stays, so the reader keeps the scroll position.
        if (getAttrDouble(a.offsetName) > 1.0 - ratio)
            if (ErrorChain* e = setAttrDouble(CString(a.offsetName), 1.0 - ratio, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = setAttrDouble(CString(a.ratioName), ratio, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // The extra spacing is rounded per half line and then doubled. With modifier 3 at scale 1.5,
    // 2.25 rounds to 2 and gives 4. A font height of 15.5 rounds up to 16, so the line is 20
    // pixels, or a step of 0.1 in a view 200 high.
    if (CView* bar = getScrollBar()) {
        // One line as a fraction of the view.
        const double line = 2.0 * std::round(wrapper->lineHeightModifier * 0.5 * windowScale()) +
            std::ceil(wrapper->fontAscent + wrapper->fontDescent);
        if (ErrorChain* e = bar->setAttrDouble(CString("scroll-step-size"), line / lastClipRect.height, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (ErrorChain* e = updateScroller())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Centres the last selected paragraph in the clip by setting offset-y as a fraction of the text
// height. An index past the last paragraph scrolls to the very end. With onlyWhenBelowTop, a
// paragraph already at the top of the text leaves the offset untouched.
ErrorChain* CTextView::scrollToParagraph(bool onlyWhenBelowTop)
{
    const int32_t p = lastSelectedParagraph;
    if (p < 0 || !wrapper || !area || lastAreaRect.height < 1.0)
        return nullptr;
    wrapper->updateLayout();
    // An area that cannot scroll counts as fully visible, which leaves 0 as the only possible
    // offset.
    const double ratio = area->isScrollable ? area->cell(kCellRatioY) : 1.0;
    double offset = 1.0 - ratio;
    if (p < wrapper->paragraphCount()) {
        const double top = wrapper->paragraphAt(p).startY;
        if (onlyWhenBelowTop && top <= 1.0)
            return nullptr;
        const double next = wrapper->paragraphAt(p + 1).startY;
        // A next start below 1 cannot mark this paragraph's end, so the top stands in for it and
        // the top edge is centred instead.
        const double bottom = next >= 1.0 ? next : top;
        // Without text there is nothing to scroll.
        const double textHeight = wrapper->textHeight;
        // For a paragraph from 400 to 420, a clip 200 high and a text height of 1000, this is (410
        // - 100) / 1000 = 0.31. The clamp below then keeps the view within the content.
        offset = textHeight > 0.0 ? ((top + bottom) * 0.5 - lastClipRect.height * 0.5) / textHeight : 0.0;
        offset = std::clamp(offset, 0.0, std::max(1.0 - ratio, 0.0));
    }
    if (ErrorChain* e = setAttrDouble(CString("offset-y"), offset, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateScroller())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Returns null when the view does not scroll or when the object found under that name is not a
// view, so callers must test the result.
CView* CTextView::getScrollBar()
{
    if (!isScrollable)
        return nullptr;
    return dynamic_cast<CView*>(findObject(CString(".scroller-v.bar")));
}

// ---------------------------------------------------------------- highlights

void CTextView::updateHighlightRegions()
{
    // Waits until the region table reaches the index of the last edit mark region. Before that
    // there is nothing to place the highlights in.
    if (!wrapper || updateRegions.count <= editMarkRegions[2])
        return;
    wrapper->updateLayout();
    const double width = lastAreaRect.width;
    // Clearing on an empty rectangle matters as much as setting: without it a band would stay on
    // screen after its paragraph is no longer hovered or selected.
    auto setOrClear = [this](int32_t region, const ViewRect& r) {
        if (r.width > 0.0 && r.height > 0.0)
            setRegionRect(region, r.x, r.y, r.width, r.height);
        else
            clearRegionRect(region);
    };
    const CTextParagraph& hovered = wrapper->paragraphAt(wrapper->hoveredParagraph);
    const CTextParagraph& selected = wrapper->paragraphAt(wrapper->selectedParagraph);
    // A paragraph that is both hovered and selected shows only the selection band, since the hover
    // region gets an empty rectangle.
    setOrClear(hoverRegion,
        wrapper->hoveredParagraph != wrapper->selectedParagraph ? ViewRect {0.0, hovered.startY, width, hovered.height}
                                                                : ViewRect {});
    setOrClear(selectionRegion, ViewRect {0.0, selected.startY, width, selected.height});
    bool marks = false;
    for (int32_t i = 0; i < 3; ++i) {
        const ViewRect& r = wrapper->selectionRects[i];
        setOrClear(editMarkRegions[i], r);
        marks = marks || (r.width >= 1e-5 && r.height >= 1e-5);
    }
    // The caret takes the top and height of the line it stands on and is 2 pixels wide, the same
    // width updateCompactSize reserves for editable text.
    const CTextLine* caretLine = wrapper->caretVisible ? wrapper->lineAt(false, wrapper->caret.lineY) : nullptr;
    if (caretLine) {
        setOrClear(caretRegion, ViewRect {wrapper->caret.x, caretLine->startY, 2.0, caretLine->height});
        marks = marks || caretLine->height >= 1e-5;
    } else {
        clearRegionRect(caretRegion);
    }
    // drawContent looks at the edit mark and caret regions only once this flag is set.
    if (marks)
        editMarksShown = true;
}

// Computes the glyph's rectangle in window pixels for the hovered paragraph, and also prepares its
// layer when asked to.
void CTextView::placeRemoveGlyph(bool prepare)
{
    // Zeroed first, so each early return leaves a width of 0, which drawContent takes as no glyph
    // to draw and no text to hold back.
    for (int32_t& v : removeGlyphRect)
        v = 0;
    if (!removeGlyph || !wrapper)
        return;
    wrapper->updateLayout();
    const int32_t hovered = wrapper->hoveredParagraph;
    const CImageLayer* layer = removeGlyph->layer(0);
    if (hovered == -1 || !layer)
        return;
    const bool onSelected = hovered == wrapper->selectedParagraph;
    const IntRect& band = updateRegions[onSelected ? selectionRegion : hoverRegion]->unclippedRect;
    const double scale = windowScale();
    const int32_t width = scaledSide(*layer, layer->extraWidth, layer->width, scale);
    const int32_t height = scaledSide(*layer, layer->extraHeight, layer->height, scale);
    const CTextParagraph& p = wrapper->paragraphAt(hovered);
    // Places the glyph 4 units inside the band's right edge: a band at 10 with width 300, a glyph
    // 16 wide and scale 2 give 10 + 300 - 16 - 8 = 286.
    removeGlyphRect[0] = int32_t(std::trunc(band.x + band.width - width - 4.0 * scale));
    removeGlyphRect[1] =
        viewPixel(std::trunc(p.startY + std::round(lastAreaRect.y)) + (std::trunc(p.height) - height) * 0.5);
    removeGlyphRect[2] = width;
    removeGlyphRect[3] = height;
    if (prepare)
        prepareImageLayer(removeGlyphLayer, const_cast<CImageLayer*>(layer),
            getSlotColor(onSelected ? kSlotSelectText : kSlotText), /*textColor=*/false, /*opacityIsFinal=*/false, 1.0);
}

// ---------------------------------------------------------------- the pre-draw step

CColor* CTextView::ownSlotColor(int32_t slot)
{
    // Null means this view has no colour of its own for the slot. For the hover and select slots,
    // drawContent then leaves out the band.
    if (!colorTable || slot >= colorTable->slotNames.count() || colorTable->slotNames[slot].isEmpty())
        return nullptr;
    return colorTable->getSlotColor(slot);
}

// Grows the list up to the index and keeps the records for later frames. Entries past
// drawItemCount may therefore hold old lines and must not be read.
TextLineDrawRecord& CTextView::drawRecord(int32_t index)
{
    while (drawItems.count <= index)
        drawItems.append(new TextLineDrawRecord);
    return *drawItems[index];
}

// Both counts go to zero with the records, so a tile drawn before the next pre-draw step finds no
// deleted record.
void CTextView::freeDrawRecords()
{
    for (TextLineDrawRecord* r : drawItems)
        delete r;
    drawItems.count = 0;
    drawItemCount = 0;
}

// Selected tintable items and glyphs take the selection text colour, whatever their own colour is.
// Other items use their colour slot, or the palette when they carry a palette index. isArrowColor
// tells prepareLine whether the result may also colour the line's arrow.
CColor* CTextView::itemColor(
    const CTextParagraph& paragraph, bool isSelected, const CTextChar& item, int32_t layerSlot, bool& isArrowColor)
{
    // The arrow of a line takes the colour of its plain text.
    isArrowColor = false;
    if (isSelected && (item.isTintable || item.isGlyph)) {
        isArrowColor = true;
        return selectTextColor;
    }
    if (item.paletteIndex < 0) {
        isArrowColor = item.colourIndex == 0;
        return getSlotColor(kSlotText + item.colourIndex);
    }
    // An image in a palette colour of its own, with no palette to find it
    // in, is drawn in the text colour.
    CDynamicPalette* palette = colorTable ? colorTable->palette : nullptr;
    if (!palette)
        return getSlotColor(kSlotText + item.colourIndex);
    // The name gets the layer's slot in brackets unless that slot is 0, so a name "leaf" with slot
    // 2 is looked up as "leaf[2]".
    CString name =
        item.paletteIndex < paragraph.paletteNames.count() ? paragraph.paletteNames[item.paletteIndex] : CString();
    if (layerSlot != 0)
        name += "[" + strConstructFromInt(layerSlot) + "]";
    return palette->findColor(name, 0.0);
}

void CTextView::prepareLine(TextLineDrawRecord& record, const CTextLine& line, double visibleLeft, double visibleRight)
{
    const CTextParagraph& p = wrapper->paragraphAt(line.paragraphIndex);
    const bool isSelected = line.paragraphIndex == wrapper->selectedParagraph;
    const double opacity = p.isUnavailable ? disabledParagraphOpacity : 1.0;
    CDynList* list = dynListArrow ? dynListTarget.resolve() : nullptr;
    record.hasRule = false;
    record.showsArrow = list && list->getChildList(dynListId, line.paragraphIndex) != -1;
    // The items that reach into the visible columns; a rule is drawn whole.
    const double viewX = lastAreaRect.x;
    double pen = viewX + line.x, firstPen = 0.0;
    int32_t first = -1, end = line.chars.count;
    for (int32_t j = 0; j < line.chars.count; ++j) {
        const CTextChar& c = line.chars[j];
        if (c.isRule)
            record.hasRule = true;
        // With the visible columns from 100 to 200 and items 30 wide starting at 0, the fourth
        // item is the first to reach 100, so firstPen is 90. The seventh ends at 210 and closes
        // the range, which leaves 4 items.
        if (first < 0 && (pen + c.advance >= visibleLeft || c.isRule)) {
            first = j;
            firstPen = pen;
        }
        pen += c.advance + (c.isSpace ? line.justifySpace : 0.0);
        if (pen >= visibleRight) {
            end = j + 1;
            break;
        }
    }
    const int32_t taken = first < 0 ? 0 : end - first;
    // The buffer only grows, so scrolling through lines of similar length needs no new allocation
    // in each frame.
    if (record.runs.capacity < taken)
        record.runs.resize(taken);
    record.runs.count = taken;
    const double lineTop = line.startY + std::round(lastAreaRect.y) + line.imageOffsetY;
    CColor* arrowColor = nullptr;
    pen = firstPen;
    // Items of one height share their row (most of a line's glyphs).
    double rowShift = 0.0;
    int32_t row = viewPixel(lineTop);
    for (int32_t k = 0; k < taken; ++k) {
        const CTextChar& c = line.chars[first + k];
        TextRunDrawRecord& run = record.runs[k];
        run.x0 = pen;
        run.x1 = pen + c.advance;
        // Must add the same justified space as the scan above, or the runs would drift away from
        // the columns that scan selected.
        pen = run.x1 + (c.isSpace ? line.justifySpace : 0.0);
        // An item without an image gets no layers but still moves the pen. Entries of run.layers
        // past layerCount are not rewritten, so readers must stop at the count.
        run.layerCount = std::min(c.image ? c.image->layerCount() : 0, TextRunDrawRecord::kMaxLayers);
        run.px = viewPixel(run.x0);
        if (c.shiftY != rowShift) {
            rowShift = c.shiftY;
            row = viewPixel(rowShift + lineTop);
        }
        run.py = row;
        for (int32_t n = 0; n < run.layerCount; ++n) {
            CImageLayer* layer = c.image->layer(n);
            bool isArrowColor = false;
            CColor* color = itemColor(p, isSelected, c, layer->colorSlot, isArrowColor);
            if (isArrowColor)
                arrowColor = color;
            run.layers[n] = prepareGlyphLayer(layer, color, opacity);
        }
    }
    // The arrow follows the last plain text colour met among the prepared items, with the hover
    // colour as fallback.
    if (record.showsArrow)
        prepareArrow(record, line, arrowColor ? arrowColor : hoverColor);
}

PreparedLayer* CTextView::prepareGlyphLayer(CImageLayer* layer, CColor* color, double opacity)
{
    PreparedLayer* prepared = nullptr;
    // The counter runs per layer and restarts each frame. The first kUncachedRuns layers bypass
    // the table, so a short text never allocates it.
    if (++preparedRuns <= kUncachedRuns) {
        prepareImageLayer(prepared, layer, color, /*textColor=*/true, /*opacityIsFinal=*/false, opacity);
        return prepared;
    }
    if (preparedGlyphs.count == 0) {
        preparedGlyphs.resize(kGlyphSlots);
        preparedGlyphs.count = kGlyphSlots;
        for (PreparedGlyph& g : preparedGlyphs)
            g = PreparedGlyph {};
    }
    // Each key has exactly one slot, and a collision simply overwrites it. The mask works only
    // while kGlyphSlots is a power of two.
    const uintptr_t key = reinterpret_cast<uintptr_t>(layer) ^ (reinterpret_cast<uintptr_t>(color) >> 3);
    PreparedGlyph& slot = preparedGlyphs[int32_t((key >> 4) & (kGlyphSlots - 1))];
    // Different keys can share a slot, so every field is compared. The frame number keeps a layer
    // prepared for an earlier frame from being handed out again.
    if (slot.frame == preparedFrame && slot.layer == layer && slot.color == color && slot.opacity == opacity)
        return slot.prepared;
    prepareImageLayer(slot.prepared, layer, color, /*textColor=*/true, /*opacityIsFinal=*/false, opacity);
    slot.layer = layer;
    slot.color = color;
    slot.opacity = opacity;
    slot.frame = preparedFrame;
    return slot.prepared;
}

// Returns 0 unless at least one paragraph opens a child list, and the search stops at the first
// that does. An arrow with offset 1 and width 10 at scale 1.5 needs 1 + 10 + 6 = 17 pixels.
double CTextView::arrowColumnWidth()
{
    CDynList* list = dynListArrow ? dynListTarget.resolve() : nullptr;
    CImageLayer* layer = list ? dynListArrow->layer(0) : nullptr;
    if (!layer || !wrapper)
        return 0.0;
    bool opens = false;
    for (int32_t i = 0; i < wrapper->paragraphCount() && !opens; ++i)
        opens = list->getChildList(dynListId, i) != -1;
    if (!opens)
        return 0.0;
    const double scale = windowScale();
    const ScaledGeometry drawn = layer->computeScaledGeometry(scale);
    return drawn.offsetX + drawn.width + std::round(4.0 * scale);
}

void CTextView::prepareArrow(TextLineDrawRecord& record, const CTextLine& line, CColor* color)
{
    CImageLayer* layer = dynListArrow->layer(0);
    if (!layer) {
        // drawContent tests this flag, so it is withdrawn when there is no layer to show.
        record.showsArrow = false;
        return;
    }
    const double scale = windowScale();
    const int32_t height = scaledSide(*layer, layer->extraHeight, layer->height, scale);
    // The arrow as the scaled copy draws it, its right edge inside the
    // view's right inner border on a whole pixel, so no part of it falls
    // beyond the view; the compact width keeps a column for it.
    const ScaledGeometry drawn = layer->computeScaledGeometry(scale);
    // A right edge at 200.6 with a border of 4 floors to 196. An arrow with offset 1 and width 10
    // then starts at 185, and its drawn part ends exactly at 196.
    const double right = std::floor(lastAreaRect.x + lastAreaRect.width - (area ? area->cell(kCellInnerRight) : 0.0));
    record.arrowX = int32_t(right) - (drawn.offsetX + drawn.width);
    record.arrowY = int32_t(
        std::round((line.height - height) * 0.5 + line.startY + std::round(lastAreaRect.y) + line.imageOffsetY));
    prepareImageLayer(record.arrowLayer, layer, color, /*textColor=*/true, /*opacityIsFinal=*/false, 1.0);
}

// Runs before the tiles are drawn and fills everything drawContent reads. The count starts at 0,
// so a view without a wrapper draws no lines.
bool CTextView::prepareContent()
{
    drawItemCount = 0;
    // A new frame: the shared glyph layers of the last one are gone.
    preparedRuns = 0;
    // Zero is skipped when the counter wraps, so no frame ever carries that number.
    if (++preparedFrame == 0)
        preparedFrame = 1;
    if (!wrapper)
        return true;
    // A point of (0, 0) means no pointer position is waiting. The tracking comes before the lines
    // and the remove glyph are prepared, because it can change the hovered paragraph.
    if (pendingHoverPoint[0] != 0.0 || pendingHoverPoint[1] != 0.0) {
        wrapper->trackPointer(false, pendingHoverPoint[0] - lastAreaRect.x, pendingHoverPoint[1] - lastAreaRect.y);
        pendingHoverPoint[0] = pendingHoverPoint[1] = 0.0;
    }
    hasSelectionBand = wrapper->selectedParagraph != -1;
    hoverColor = ownSlotColor(kSlotHover);
    selectColor = ownSlotColor(kSlotSelect);
    selectTextColor = ownSlotColor(kSlotSelectText);
    wrapper->updateLayout();
    // The visible lines: from the line at the top of the clip (or the last
    // one starting above it) while they start above its bottom.
    const double top = lastClipRect.y - lastAreaRect.y;
    // The clip is turned into text coordinates here. With line tops at 0, 90, 180, 270 and 360, a
    // top of 200 and a bottom of 300, first is 2 and count is 2. The line at 180 is kept because
    // it may reach into the clip.
    const double bottom = top + lastClipRect.height;
    const CInlineArray<CTextLineSlot>& map = wrapper->lineMap;
    int32_t first = 0;
    for (int32_t i = 0; i < map.count && map[i].key <= top; ++i)
        first = i;
    int32_t count = 0;
    while (first + count < map.count && map[first + count].key < bottom)
        ++count;
    const double left = lastClipRect.x, right = lastClipRect.x + lastClipRect.width;
    for (int32_t i = 0; i < count; ++i) {
        TextLineDrawRecord& record = drawRecord(i);
        record.top = map[first + i].key;
        prepareLine(record, *map[first + i].line, left, right);
    }
    drawItemCount = count;
    placeRemoveGlyph(true);
    return true;
}

// ---------------------------------------------------------------- drawing a tile

void CTextView::drawContent(RenderTile& tile)
{
    const IntRect clip = regionInTile(tile, contentRegion);
    if (clip.isEmpty() || !tile.target)
        return;
    // The bands are filled before any glyph, so the text lies on top of them.
    if (selectColor && !effectivelyDisabled && hasSelectionBand)
        fillRegion(tile, selectionRegion, *selectColor, 255);
    if (hoverColor)
        fillRegion(tile, hoverRegion, *hoverColor, 255);
    const double dy = tile.origin.y - lastAreaRect.y;
    const bool glyphShown = removeGlyphRect[2] >= 1;
    const double giveWayX = removeGlyphRect[0] - 16.0 * windowScale();
    const int32_t glyphTop = removeGlyphRect[1], glyphBottom = removeGlyphRect[1] + removeGlyphRect[3];
    for (int32_t i = 0; i < drawItemCount; ++i) {
        // Skips a line when the next one already starts at or above the tile's top. This and the
        // break below rely on the records being sorted by their top.
        if (i + 1 < drawItemCount && drawItems[i + 1]->top <= dy)
            continue;
        const TextLineDrawRecord& r = *drawItems[i];
        if (r.top >= dy + tile.origin.height)
            break;
        for (const TextRunDrawRecord& run : r.runs) {
            // A line with a rule keeps its runs left of the tile, since a rule is drawn whole.
            if (run.x1 < tile.origin.x && !r.hasRule)
                continue;
            if (run.x0 >= tile.origin.x + tile.origin.width)
                break;
            // Text gives way to the remove glyph on its row.
            if (glyphShown && run.py > glyphTop && run.py < glyphBottom && run.px > giveWayX)
                continue;
            for (int32_t n = 0; n < run.layerCount; ++n)
                if (const PreparedLayer* layer = run.layers[n]; layer && layer->isReady)
                    tile.target->drawLayer(layer->op, run.px - tile.origin.x, run.py - tile.origin.y, clip);
        }
        if (r.showsArrow && r.arrowLayer && r.arrowLayer->isReady)
            tile.target->drawLayer(r.arrowLayer->op, r.arrowX - tile.origin.x, r.arrowY - tile.origin.y, clip);
    }
    // The text selection and the caret show as inverted pixels, inverted
    // once within the part of the tile drawn now.
    if (editMarksShown)
        for (int32_t region : {editMarkRegions[0], editMarkRegions[1], editMarkRegions[2], caretRegion}) {
            const IntRect r = regionInTile(tile, region);
            if (!r.isEmpty())
                tile.target->xorRect(r, 255, 255, 255, 64);
        }
    // Drawn last, so the glyph lies above the text and the inverted marks.
    if (removeGlyphRect[2] > 0 && removeGlyphLayer && removeGlyphLayer->isReady)
        tile.target->drawLayer(
            removeGlyphLayer->op, removeGlyphRect[0] - tile.origin.x, removeGlyphRect[1] - tile.origin.y, clip);
}

} // namespace dax
