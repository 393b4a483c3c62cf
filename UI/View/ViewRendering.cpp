// Drawing a view into a render tile and the drawing services that views
// offer their subclasses: region fills, image preparation and drawing,
// curves and tick lines. The preparation side runs on the main thread
// before a frame; the drawing side on the thread that owns the tile.
#include "Core/System/Log.h"
#include "Core/Text/StringUtils.h"
#include "Other/Color.h"
#include "Other/ImageSet.h"
#include "UI/View/View.h"
#include "UI/View/ViewColorTable.h"
#include "UI/View/ViewDrawMath.h"
#include "UI/Window/WindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// The view or an ancestor view is disabled.
bool isDisabledInTree(const CView* view)
{
    for (const CView* v = view; v; v = v->parentViewOf)
        if (v->isDisabled)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- the frame

void CView::prepareForFrame()
{
    // Worked out once per frame, since fillRegion, prepareImage and prepareImageLayer read the
    // flag instead of walking up the parents. It has to be set before prepareContent, which may
    // call the last two.
    effectivelyDisabled = isDisabledInTree(this);
    if (colorTable) {
        // Every look this frame may draw is listed and resolved here, on the
        // main thread; drawing passes the state's index along with the tile.
        if (colorTableShared) {
            // With a shared table the view selects no state of its own. Both looks use whatever
            // state the table has current.
            drawColorState = colorTable->currentColorState;
            drawTargetColorState = drawColorState;
        } else {
            // The target look's state is listed only while a cross-fade
            // draws it (the empty state is always entry 0).
            const bool morphing = stateData && stateData->colorMorphActive;
            // The index of the target look is the one addColorState returns. The index of the look
            // being left is read back from the table after selectColorState.
            if (morphing)
                drawTargetColorState = colorTable->addColorState(stateData->toLook.colorState);
            colorTable->selectColorState(stateData ? stateData->fromLook.colorState : CString());
            drawColorState = colorTable->currentColorState;
            // Without a cross-fade both indices are the same, so composeLook sets the same colours
            // whichever look it is asked for.
            if (!morphing)
                drawTargetColorState = drawColorState;
        }
        // Runs after the states are listed, so that it covers them, and before prepareContent,
        // which may read the resolved colours.
        colorTable->update();
    }
    contentReady = prepareContent();
}

// Looks the colour up in the state the tile carries, not in the table's current one. composeLook
// has to set tile.colorState first. Gives null for a view without a colour table.
CColor* CView::getDrawColor(const RenderTile& tile, int32_t index) const
{
    return colorTable ? colorTable->colorIn(tile.colorState, index) : nullptr;
}

CColor* CView::getDrawSlotColor(const RenderTile& tile, int32_t slot) const
{
    return colorTable ? colorTable->slotColorIn(tile.colorState, slot) : nullptr;
}

// Callback for composeViewInTile, which knows the view only as a void pointer. The look to draw is
// chosen through the colour state alone, so drawContent runs the same code for both looks of a
// cross-fade and must take its colours by tile.colorState.
void CView::composeLook(void* self, RenderTile& tile, TileLook look)
{
    auto* view = static_cast<CView*>(self);
    tile.colorState = look == TileLook::current ? view->drawColorState : view->drawTargetColorState;
    view->drawContent(tile);
}

void CView::composeDebugOverlay(void* self, RenderTile& tile)
{
    static_cast<CView*>(self)->drawDebugRegion(tile, 1);
}

void CView::renderView(RenderTile& tile)
{
    const bool morphing = stateData && stateData->colorMorphActive;
    // A negative value stands for no cross-fade, which keeps it apart from a cross-fade that is
    // still at progress 0.
    const double morph = morphing ? stateData->progress : -1.0;
    // The debug overlay goes on the tile itself, under a translucent view's
    // blend.
    composeViewInTile(tile, effectiveOpacity, morph, &CView::composeLook, this,
        debugArea ? &CView::composeDebugOverlay : nullptr);
}

// ---------------------------------------------------------------- regions

void CView::fillRegion(RenderTile& tile, int32_t index, const CColor& color, int32_t colorIndex)
{
    const IntRect r = regionInTile(tile, index);
    // The region may lie wholly outside this tile. Nothing is drawn then.
    if (r.isEmpty() || !tile.target)
        return;
    const CColor* fill = &color;
    // Disabled views draw in the table's disabled colour, resolved with the
    // frame's preparation.
    if (effectivelyDisabled && colorTable && colorTable->resolvedDisabledColor)
        fill = colorTable->resolvedDisabledColor;
    // colorIndex stays the same when the disabled colour steps in, so the entry is then taken from
    // that colour instead.
    tile.target->fillRectIndexed(r, *fill, colorIndex, effectiveDrawOpacity);
}

void CView::drawDebugRegion(RenderTile& tile, int32_t index)
{
    if (index < 0 || index >= updateRegions.count || !tile.target)
        return;
    // Only the part of the tile drawn again: XOR outside it would toggle
    // pixels that keep last frame's overlay.
    const IntRect r = regionInTile(tile, index);
    if (!r.isEmpty())
        tile.target->xorRect(r, 255, 255, 255, 64);
}

// ---------------------------------------------------------------- images

double CView::totalScale() const
{
    return area && area->scaleRecord ? area->scaleRecord->totalScale : 1.0;
}

// Finds an image by its index in the whole set or, with useRange, by its index within a named
// range. The range named by the current look wins over the view's attribute. If findRangeIndex
// gives 8, image 2 of the range is image 10 of the set. Null without an image set.
CImage* CView::findViewImage(int32_t imageIndex, bool useRange) const
{
    if (!imageSet)
        return nullptr;
    if (useRange) {
        const CString* range = &getAttrString("image-set-range");
        if (stateData && !stateData->fromLook.imageSetRange.isEmpty())
            range = &stateData->fromLook.imageSetRange;
        imageIndex += imageSet->findRangeIndex(*range);
    }
    return imageSet->imageAt(imageIndex);
}

namespace {

CImageLayer* firstLayerOf(const CImage* image)
{
    return image ? image->layer(0) : nullptr;
}

} // namespace

// Takes one prepared record for each layer of the image and notes the displayed size, which
// drawImage needs for repeating. Call it before drawing, as drawImage uses only what is stored
// here.
void CView::prepareImage(PreparedImage& image, int32_t imageIndex, bool useRange, bool opacityIsFinal,
    CColor* overrideColor, double opacity)
{
    const CImage* found = findViewImage(imageIndex, useRange);
    if (!found) {
        // A count of zero makes drawImage return at once. The old width and height stay in place,
        // so they mean nothing while the count is zero.
        image.count = 0;
        return;
    }
    const int32_t n = found->layerCount();
    // The array grows only when this image has more layers than it can hold, so preparing the same
    // image again reuses it.
    if (image.layers.capacity < n)
        image.layers.resize(n);
    image.layers.count = n;
    image.count = n;
    if (n == 0)
        return;
    CColor* disabled = nullptr;
    if (effectivelyDisabled && colorTable) {
        // Brings the table up to date before the resolved colour is read from it.
        colorTable->update();
        disabled = colorTable->resolvedDisabledColor;
    }
    for (int32_t i = 0; i < n; ++i) {
        CImageLayer* layer = found->layer(i);
        CColor* color = nullptr;
        // The override colours only the first layer. The other layers keep the colour of their own
        // slot.
        if (i == 0 && overrideColor)
            color = overrideColor;
        else if (disabled)
            color = disabled;
        else
            color = layer ? getSlotColor(layer->colorSlot) : nullptr;
        image.layers[i] = nullptr;
        prepareImageLayer(image.layers[i], layer, color, false, opacityIsFinal, opacity);
    }
    // The first layer stands for the size of the whole image. Layers of another size do not change
    // the step used for repeating.
    const CImageLayer* first = found->layer(0);
    const double scale = totalScale();
    image.width = first ? displayedImageSide(first->invScale, scale, first->width, first->extraWidth) : 0;
    image.height = first ? displayedImageSide(first->invScale, scale, first->height, first->extraHeight) : 0;
}

void CView::prepareImageLayer(PreparedLayer*& slot, CImageLayer* layer, CColor* color, bool textColor,
    bool opacityIsFinal, double opacity)
{
    // Without shared window data there is no pool to take a record from. The null left in the slot
    // makes drawImage skip this layer.
    if (!windowSharedData) {
        slot = nullptr;
        return;
    }
    PreparedLayer* record = windowSharedData->preparedLayers.take();
    slot = record;
    // In a disabled view with a colour table this replaces whatever colour was passed in, an
    // override included. textColor picks which of the two disabled colours is used.
    if (effectivelyDisabled && colorTable) {
        colorTable->update();
        color = textColor ? colorTable->resolvedDisabledTextColor : colorTable->resolvedDisabledColor;
    }
    // The view's draw opacity is multiplied in here because drawImage hands no opacity to the
    // target. A change of opacity therefore shows only after the image is prepared again.
    windowSharedData->requestPreparedLayer(
        record, layer, color, opacityIsFinal, opacity * effectiveDrawOpacity, totalScale());
}

// Draws a prepared image at x, y, given in the same coordinates as tile.origin, and clips it to
// one region. Layers that are missing or not ready yet are left out while the others are drawn.
void CView::drawImage(
    RenderTile& tile, const PreparedImage& image, int32_t x, int32_t y, int32_t regionIndex, bool repeatX, bool repeatY)
{
    if (image.count == 0 || !tile.target)
        return;
    const IntRect clip = regionInTile(tile, regionIndex);
    if (clip.isEmpty())
        return;
    // One copy at the given place is the default. A repeated direction replaces its span with one
    // worked out from the tile's extent.
    RepeatSpan spanX {x, 1}, spanY {y, 1};
    if (repeatX || repeatY) {
        // The image size is the step between copies, so repeating needs both sides above zero,
        // even when only one direction repeats.
        if (image.width <= 0 || image.height <= 0)
            return;
        if (repeatX)
            spanX = repeatSpan(x, image.width, tile.origin.x, tile.origin.width);
        if (repeatY)
            spanY = repeatSpan(y, image.height, tile.origin.y, tile.origin.height);
    }
    for (int32_t row = 0; row < spanY.count; ++row) {
        const int64_t py = spanY.first + int64_t(row) * (repeatY ? image.height : 0);
        for (int32_t column = 0; column < spanX.count; ++column) {
            // With a first position of 40, a width of 50 and a count of 3, the copies go to 40, 90
            // and 140. In a tile that starts at 100 they land at -60, -10 and 40. The sum is done
            // in 64 bits so that the product cannot overflow.
            const int64_t px = spanX.first + int64_t(column) * (repeatX ? image.width : 0);
            for (int32_t i = 0; i < image.count; ++i) {
                const PreparedLayer* layer = image.layers[i];
                if (layer && layer->isReady)
                    tile.target->drawLayer(
                        layer->op, int32_t(px - tile.origin.x), int32_t(py - tile.origin.y), clip);
            }
        }
    }
}

void CView::getAlignedImageCoords(
    int32_t imageIndex, bool useRange, int32_t alignX, int32_t alignY, int32_t regionIndex, int32_t& x, int32_t& y)
{
    // Region 0 is only reported in the log. The coordinates are still worked out below.
    if (regionIndex == 0) {
        const CString& name = getFullName();
        if (name.isEmpty())
            writeLogLine("getAlignedImageCoords CLIP 0", true);
        else
            writeLogLineF("%s // %s", "getAlignedImageCoords CLIP 0", strConstructNarrowed(name).c_str());
    }
    const CImageLayer* first = firstLayerOf(findViewImage(imageIndex, useRange));
    // x and y are left untouched here, so the caller has to give them values beforehand.
    if (!first || regionIndex < 0 || regionIndex >= updateRegions.count)
        return;
    // Alignment uses the rectangle before clipping, so an image keeps its place when part of its
    // region is hidden.
    const IntRect& r = updateRegions[regionIndex]->unclippedRect;
    const double scale = totalScale();
    x = alignImageSide(alignX, r.x, r.width, displayedImageSide(first->invScale, scale, first->width, first->extraWidth));
    y = alignImageSide(
        alignY, r.y, r.height, displayedImageSide(first->invScale, scale, first->height, first->extraHeight));
}

void CView::getImageSize(int32_t imageIndex, bool useRange, double& width, double& height, bool scaled)
{
    const CImageLayer* first = firstLayerOf(findViewImage(imageIndex, useRange));
    if (!first) {
        width = 0.0;
        height = 0.0;
        return;
    }
    const double s = scaled ? totalScale() : 1.0;
    // The fraction is cut off, not rounded: an invScale of 0.5, a scale of 1.5 and a total width
    // of 33 make 24.75, which becomes 24.
    width = std::trunc(first->invScale * s * double(first->extraWidth + first->width));
    height = std::trunc(first->invScale * s * double(first->extraHeight + first->height));
}

void CView::getImageLayerColor(int32_t imageIndex, bool useRange, CColor*& color, int32_t& colorIndex)
{
    const CImageLayer* first = firstLayerOf(findViewImage(imageIndex, useRange));
    if (!first || !colorTable) {
        color = nullptr;
        colorIndex = 0;
        return;
    }
    // Only the first layer is asked, for both the colour and the entry within it.
    color = colorTable->getColor(first->colorSlot);
    colorIndex = first->tintIndex;
}

// ---------------------------------------------------------------- curves and ticks

void CView::setupSpanFill(SpanFillOp& op, bool hairline, bool graph, bool gradientFill, bool alphaMode,
    double edgeValue, double kneeValue, double kneePosition)
{
    // A line needs at least two points.
    if (op.count <= 1) {
        op.routine = &CLinearBitmap::drawNothing;
        return;
    }
    // Multiplies into the op itself, so calling this twice on the same op would apply the view's
    // opacity twice.
    op.opacity *= effectiveDrawOpacity;
    if (!hairline) {
        // A line wider than a hairline is stroked with a brush. Without one there is nothing to
        // draw.
        if (!op.brush)
            op.routine = &CLinearBitmap::drawNothing;
        else
            op.routine = graph ? &CLinearBitmap::strokeGraphCurve : &CLinearBitmap::strokePolyline;
        return;
    }
    if (!graph) {
        op.routine = &CLinearBitmap::drawHairlinePolyline;
    } else if (!gradientFill) {
        op.routine = &CLinearBitmap::drawGraphColumns;
    } else {
        op.routine = &CLinearBitmap::fillGraphArea;
        // The gradient spans the view's last area, not the height of the curve, so the area has to
        // be known before this call.
        op.gradientHeight = lastAreaRect.height;
        op.gradientTop = lastAreaRect.y;
        op.edgeValue = edgeValue;
        op.kneeValue = kneeValue;
        op.kneePosition = kneePosition;
        op.alphaMode = alphaMode;
    }
}

void CView::runSpanFill(RenderTile& tile, const SpanFillOp& op)
{
    // The routine is a pointer to a member of the target bitmap. The negated origin moves the
    // points into the tile's own coordinates.
    if (tile.target && op.routine)
        (tile.target->*op.routine)(op, -tile.origin.x, -tile.origin.y, tile.clip);
}

// Prepares the paint for this one line. A caller drawing many lines of one colour can call
// prepareTickLine once and use the other overload.
void CView::drawTickLine(RenderTile& tile, int32_t ax, int32_t ay, int32_t bx, int32_t by, const CColor* color,
    int32_t colorIndex, double intensity)
{
    drawTickLine(tile, ax, ay, bx, by, prepareTickLine(color, colorIndex, intensity));
}

CView::TickLinePaint CView::prepareTickLine(const CColor* color, int32_t colorIndex, double intensity)
{
    TickLinePaint paint;
    if (!color)
        return paint;
    paint.opacity = tickLineOpacity(intensity, color->opacity);
    // Fainter lines are dropped altogether: 128 is not drawn, 129 is.
    paint.isDrawn = paint.opacity >= 129;
    if (colorIndex >= 0 && colorIndex <= 255 && color->entries()) {
        // Each entry takes four bytes, so index 10 starts at byte 40. An index outside 0 to 255
        // leaves the paint's default colour.
        const uint8_t* e = color->entries() + 4 * colorIndex;
        paint.red = e[0];
        paint.green = e[1];
        paint.blue = e[2];
    }
    return paint;
}

void CView::drawTickLine(RenderTile& tile, int32_t ax, int32_t ay, int32_t bx, int32_t by, const TickLinePaint& paint)
{
    if (!paint.isDrawn || !tile.target)
        return;
    const IntRect& clip = tile.clip;
    // Equal x values make a vertical line. Anything else is drawn as a horizontal line at ay, and
    // by is not looked at, so callers must pass only straight lines.
    if (ax == bx) {
        const int32_t column = ax - tile.origin.x;
        if (column < clip.x || column >= clip.x + clip.width)
            return;
        // The ends may come in either order and both are drawn. With ay 90, by 30, a tile origin
        // of 20 and a clip from 0 with height 50, the line covers rows 10 to 49.
        const int32_t first = std::max(std::min(ay, by) - tile.origin.y, clip.y);
        const int32_t last = std::min(std::max(ay, by) - tile.origin.y, clip.y + clip.height - 1);
        if (first <= last)
            tile.target->drawVLine(column, first, last, paint.red, paint.green, paint.blue, paint.opacity);
        return;
    }
    const int32_t row = ay - tile.origin.y;
    if (row < clip.y || row >= clip.y + clip.height)
        return;
    const int32_t first = std::max(std::min(ax, bx) - tile.origin.x, clip.x);
    const int32_t last = std::min(std::max(ax, bx) - tile.origin.x, clip.x + clip.width - 1);
    if (first <= last)
        tile.target->drawHLine(first, last, row, paint.red, paint.green, paint.blue, paint.opacity);
}

} // namespace dax
