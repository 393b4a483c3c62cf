/*
 * Works in two stages that share plotRect, pointMarkers, segmentLines and the slider slots. The
 * layout stage fits the plot into the view area, places the points in it and keeps the child views
 * in step. The frame stage turns the result into drawItems, back to front, and drawContent replays
 * that list. Marker colours, number labels and anchor line regions are found by a marker's index
 * in pointMarkers, so the order of that list ties them together. The colour prefix is state too:
 * it has to be set before each image it should affect is added.
 */
#include "UI/Controls/ControlSurface/ControlSurface.h"

#include "Core/Text/NumberText.h"
#include "Other/Brush.h"
#include "Other/Color.h"
#include "UI/Theme/ColorSwatch.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Params/UIParam.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"
#include "UI/View/ViewRegion.h"

#include <algorithm>
#include <cmath>

namespace dax {

CControlSurfaceVisual::~CControlSurfaceVisual()
{
    // The list stores base pointers, while addMarkerItems allocates CPooled objects. The cast
    // makes delete work on the type that was allocated.
    for (CColorizeCache* c : markerColors)
        delete static_cast<CPooled<CColorizeCache>*>(c);
    for (CTarget<CView>* t : hairlinesViews)
        delete t;
    for (CTarget<CView>* t : pointNumberLabels)
        delete t;
}

// ---------------------------------------------------------------- layout

ErrorChain* CControlSurfaceVisual::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    // The arguments go to the base call alone; the steps after it take their geometry from
    // lastAreaRect.
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The order matters: markers are placed inside plotRect, so the margins come first, and
    // updateHairlines reads the slider slots and sliderCount that layoutPointMarkers fills.
    updatePlotMargins();
    if (ErrorChain* e = layoutPointMarkers())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateHairlines())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// In slider mode the plot shrinks by half of the largest knob image on each side, so that a knob
// at either end of its travel still fits into the area. In the other modes both margins are zero
// and the plot fills the area.
void CControlSurfaceVisual::updatePlotMargins()
{
    double marginX = 0.0, marginY = 0.0;
    if (sliderMode) {
        double mx = 0.0, my = 0.0;
        bool h = false, v = false;
        for (SurfaceLayerData* r : layers) {
            for (int32_t i = 0; i < r->pointCount; ++i) {
                double w = 0.0, hh = 0.0;
                getImageSize(r->isVertical ? 100 : 200, true, w, hh, true);
                // A single slider needs room only along its travel. With one vertical slider and a
                // 20 x 30 knob, mx becomes 10 and my 15, but only v is set: marginX stays 0 and
                // the plot loses 30 in height. A second point in that layer sets h as well, and
                // the width then shrinks by 20. The tests compare with mx and my before this point
                // is added to them, so they must stay above the two max lines.
                if ((r->isVertical && r->pointCount >= 2) || (!r->isVertical && w / 2 > mx))
                    h = true;
                if ((!r->isVertical && r->pointCount >= 2) || (r->isVertical && hh / 2 > my))
                    v = true;
                mx = std::max(mx, w / 2);
                my = std::max(my, hh / 2);
            }
        }
        marginX = h ? mx : 0.0;
        marginY = v ? my : 0.0;
    }
    // Relative to the view area, not to the window: users of plotRect add lastAreaRect.x and y
    // where they need window pixels.
    ViewRect next {marginX, marginY, lastAreaRect.width - 2 * marginX, lastAreaRect.height - 2 * marginY};
    // The plot never collapses: positions divide by its size.
    next.width = std::max(next.width, 0.001);
    next.height = std::max(next.height, 0.001);
    // Compares with a tolerance that grows with the values, about 1.8e-13 for two values near 400,
    // so rounding noise does not update the rulers again. Two zeros count as equal because the
    // test is "<=".
    const double a[4] = {plotRect.x, plotRect.y, plotRect.width, plotRect.height};
    const double b[4] = {next.x, next.y, next.width, next.height};
    bool same = true;
    for (int32_t i = 0; i < 4; ++i)
        same = same && std::fabs(a[i] - b[i]) <= (std::fabs(a[i]) + std::fabs(b[i])) * 2.2204461e-16;
    if (same)
        return;
    plotRect = next;
    // Reads plotRect, so it has to follow the assignment.
    applyRulerSpans();
}

// Hands each ruler the ends of the plot, in view coordinates. The last pixel is one less than the
// size: with x 10 and width 200, a horizontal ruler runs from 209 (pos0) to 10 (pos1), while a
// vertical one has pos0 at the top. Besides a changed plot, updateHairlines calls this after
// adding children, because new rulers would otherwise get no span while the plot stays the same.
void CControlSurfaceVisual::applyRulerSpans()
{
    for (CTarget<CRuler>* target : rulers) {
        CRuler* ruler = target->resolve();
        if (!ruler)
            continue;
        ruler->isPosExternal = true;
        if (ruler->isVertical) {
            ruler->scale.pos0 = plotRect.y;
            ruler->scale.pos1 = plotRect.y + plotRect.height - 1.0;
        } else {
            ruler->scale.pos0 = plotRect.x + plotRect.width - 1.0;
            ruler->scale.pos1 = plotRect.x;
        }
        ruler->requestUpdate();
    }
}

// Rebuilds markers, segments and slider slots from nothing on each call. If a layer finds no
// swatch, it returns at once and the lists hold only the layers handled so far.
ErrorChain* CControlSurfaceVisual::layoutPointMarkers()
{
    const double s = windowScale();
    const double areaX = lastAreaRect.x, areaY = lastAreaRect.y;
    const double ox = areaX + plotRect.x, oy = areaY + plotRect.y;
    // Kept so that listeners hear about the sliders only when their number has changed.
    const int32_t previousSliders = sliderCount;
    sliderCount = 0;
    pointMarkers.clear();
    segmentLines.clear();

    // Runs from the last layer to the first, so layer 0 is appended last and drawn on top. Slider
    // slots are handed out in the same order: when kMaxSliders is reached, it is the lower layers
    // that go without.
    for (int32_t L = layers.count - 1; L >= 0; --L) {
        SurfaceLayerData* r = layers[L];
        // A layer's own swatch wins over the surface's. The check stands before the visibility
        // test, so even a hidden layer needs one of the two.
        CColorSwatch* swatch = r->colorSwatch.resolve();
        if (!swatch)
            swatch = colorSwatch.resolve();
        if (!swatch)
            return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("Unable to locate color swatch"), getFullName());
        if (!r->isVisible || r->displayOrder.count == 0)
            continue;
        CUIParam* mode = r->param(LayerParam::kFilterMode);
        // k is the place in the display order and g the point's index in its layer. End points and
        // segment neighbours go by k; ids and parameter values go by g.
        for (int32_t k = 0; k < r->displayOrder.count; ++k) {
            const int32_t g = r->displayOrder[k];
            SurfacePoint* p = r->pointAt(g);
            currentLayerVertical = r->isVertical ? 1 : 0;
            int32_t image = sliderMode ? (r->isVertical ? 100 : 200) : p->kind * 10;
            double w = 0.0, h = 0.0;
            getImageSize(image, true, w, h, true);
            // From here on w and h size only the hit rectangle, not the drawn image. Outside
            // slider mode a 20 wide image gives a hit width of 17, an anchor 11.9 (0.85 x 0.7) and
            // a simple-xy end point 22.1 (0.85 x 1.3). A slider knob shrinks only across its
            // travel.
            if (sliderMode) {
                if (r->isVertical)
                    w *= 0.65;
                else
                    h *= 0.65;
            } else {
                w *= 0.85;
                h *= 0.85;
            }
            if (p->kind == kPointKindAnchor) {
                w *= 0.7;
                h *= 0.7;
            }
            PointMarker& m = *pointMarkers.append();
            const double t = p->posX;
            const double u = glueApplied ? p->glueCurveValue : p->posY;
            const double rawY = glueApplied ? p->glueCurveValue : p->rawPosY;
            // Judged on the raw values, since the drawn position is clamped below and no longer
            // tells. The tolerance keeps a point on the limit inside: 1.000005 passes, 1.00002
            // does not. addMarkerItems halves the opacity of points out of range.
            m.isInRange = p->rawPosX > -1e-5 && p->rawPosX < 1.00001 && rawY > -1e-5 && rawY < 1.00001;
            if (simpleXYMode) {
                m.isEndPoint = k == 0 || k == r->displayOrder.count - 1;
                if (m.isEndPoint) {
                    w *= 1.3;
                    h *= 1.3;
                }
            }
            // View coordinates, with y turned over because values grow upwards: in a plot of
            // height 100 at y 0, a value of 0.25 lands at 75. Clamping keeps a point beyond the
            // range visible on the plot's edge.
            m.x = clamp01(t) * (plotRect.width - 1.0) + plotRect.x;
            m.y = (1.0 - clamp01(u)) * plotRect.height + plotRect.y;
            if (p->kind == kPointKindAnchor) {
                // An anchor with a fixed y ignores its value and sits 15 units above the plot's
                // bottom, which is 30 pixels at a window scale of 2.
                m.isAnchor = true;
                if (p->isFixedY)
                    m.y = plotRect.y + plotRect.height - 15.0 * s;
            }
            m.colorName = swatch->getColorName(p->colorIndex);
            // A filter mode of 0 shows the point in the swatch's colour 0. The flag also keeps
            // addMarkerItems from replacing that colour with a position-based one.
            if (mode && mode->getValue(g, -1).values[0] == 0.0) {
                m.colorName = swatch->getColorName(0);
                m.isSwitchedOff = true;
            }
            // Snapped before the area's origin is added. The hit rectangle and the slider slot use
            // the same snapped values, so they stay centred on the image as drawn.
            const double sx = viewSnap(m.x), sy = viewSnap(m.y);
            m.pixelX = roundHalfAwayToInt32(areaX + sx);
            m.pixelY = roundHalfAwayToInt32(areaY + sy);
            // Points beyond the last slider are still laid out as markers.
            if (sliderMode && r->isEditable && sliderCount < kMaxSliders) {
                SliderSlot& slot = sliders[sliderCount];
                slot.ids = {L, g};
                slot.mark.knobX = m.pixelX;
                slot.mark.knobY = m.pixelY;
                slot.mark.imageBase = r->isVertical ? 100 : 200;
                double wA = 0.0, hA = 0.0, wB = 0.0, hB = 0.0;
                getImageSize(slot.mark.imageBase + 2, true, wA, hA, true);
                getImageSize(slot.mark.imageBase + 4, true, wB, hB, true);
                ViewRect track;
                if (r->isVertical) {
                    // Rounding the half and doubling it gives an even whole width, equal on both
                    // sides of the knob: a 15 wide cap gives 16.
                    slot.rect = {sx - wA / 2, plotRect.y, 2.0 * roundHalfAwayToInt32(wA / 2), plotRect.height};
                    slot.mark.capAX = m.pixelX;
                    slot.mark.capAY = roundHalfAwayToInt32(oy);
                    slot.mark.capBX = m.pixelX;
                    slot.mark.capBY = roundHalfAwayToInt32(oy + plotRect.height);
                    // The track runs from the middle of one cap to the middle of the other. With
                    // plot y 10, height 200 and caps 20 and 30 high, it starts at 20 and is 175
                    // high, ending at 195, half a cap above the plot's bottom at 210. The
                    // horizontal case does the same along x.
                    track = {0.0, plotRect.y + hA / 2, lastAreaRect.width, plotRect.height - (hA + hB) / 2};
                } else {
                    slot.rect = {plotRect.x, sy - hA / 2, plotRect.width, 2.0 * roundHalfAwayToInt32(hA / 2)};
                    slot.mark.capAX = roundHalfAwayToInt32(ox);
                    slot.mark.capAY = m.pixelY;
                    slot.mark.capBX = roundHalfAwayToInt32(ox + plotRect.width);
                    slot.mark.capBY = m.pixelY;
                    track = {plotRect.x + wA / 2, 0.0, plotRect.width - (wA + wB) / 2, lastAreaRect.height};
                }
                // Slots outlive a layout, so a region is requested once per slot and only moved
                // afterwards; a negative value means none yet.
                if (slot.mark.trackRegion < 0)
                    slot.mark.trackRegion = addUpdateRegion();
                setRegionRect(slot.mark.trackRegion, track.x, track.y, track.width, track.height);
                ++sliderCount;
            }
            m.imageIndex = image;
            m.layer = L;
            m.point = g;
            m.hitLeft = sx - w / 2;
            m.hitTop = sy - h / 2;
            m.hitWidth = w;
            m.hitHeight = h;
            // The display order may name an index the layer does not have; the last test keeps
            // such an index away from pointAt.
            if (r->isDragSegments && k + 1 < r->displayOrder.count && r->displayOrder[k + 1] < r->pointCount) {
                const int32_t next = r->displayOrder[k + 1];
                SurfacePoint* q = r->pointAt(next);
                SegmentLine& line = *segmentLines.append();
                line.color = getSlotColor(r->isEditable ? kSlotSegment : kSlotSegmentUnderlay);
                line.from = {L, g};
                line.to = {L, next};
                // Window coordinates, unlike m.x and m.y, and not clamped: a line to a point at
                // posX 1.2 heads for its place beyond the plot, while the marker stops at the
                // edge.
                line.points[0] = {ox + p->posX * (plotRect.width - 1.0), oy + (1.0 - p->posY) * plotRect.height};
                line.points[1] = {ox + q->posX * (plotRect.width - 1.0), oy + (1.0 - q->posY) * plotRect.height};
            }
        }
    }
    // Needs the finished marker list, because label i is placed at marker i.
    if (maxPointNumberShown > 0)
        DAX_TRY(layoutLabels());
    // Sent after the slots are filled, so that a listener reading them sees the new layout.
    if (sliderCount != previousSliders)
        if (ErrorChain* e = notifyListeners(CString("slider-count-changed"), false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    postReadoutUpdate();
    return nullptr;
}

// Label views are kept as a pool that grows to the largest marker count seen. Nothing is removed
// when points go away; the spare labels are hidden and used again later.
ErrorChain* CControlSurfaceVisual::layoutLabels()
{
    while (pointNumberLabels.count < pointMarkers.count) {
        CView* label = nullptr;
        DAX_TRY(createChild(label, getAttrString("point-num-tag"), CString("point-num"), false, nullptr, nullptr));
        auto* target = new CTarget<CView>();
        target->init(this, label->getFullName(), CString(), nullptr, CString());
        pointNumberLabels.append(target);
    }
    for (int32_t i = 0; i < pointNumberLabels.count; ++i) {
        CView* label = pointNumberLabels[i]->resolve();
        if (!label)
            continue;
        // Labels past the last marker get an empty text, which hides them: with 8 labels and 5
        // markers, labels 5 to 7 disappear. The branch below leaves the loop body early, so
        // pointMarkers[i] is not read beyond its end.
        const CString text = i < pointMarkers.count ? getPointNumberText(pointMarkers[i]->pair()) : CString();
        if (text.isEmpty()) {
            DAX_TRY(label->setAttrInt(CString("is-hidden"), 1, true));
            continue;
        }
        DAX_TRY(label->setAttribute(CString("title"), text, true));
        DAX_TRY(label->setAttrInt(CString("is-hidden"), 0, true));
        if (label->area) {
            // Marker pixels are window coordinates, while the border is set relative to this view.
            label->area->setOuterBorderLeft(pointMarkers[i]->pixelX - lastAreaRect.x);
            label->area->setOuterBorderTop(pointMarkers[i]->pixelY - lastAreaRect.y);
        }
    }
    return nullptr;
}

// Brings the number of hairline children to sliderCount, adding or removing at the end of the
// list, so that child i stays with slider i. Each child comes with two entries in rulers, found by
// name.
ErrorChain* CControlSurfaceVisual::updateHairlines()
{
    if (!sliderMode)
        return nullptr;
    const double s = windowScale();
    bool changed = false;
    while (hairlinesViews.count < sliderCount) {
        const SliderSlot& slot = sliders[hairlinesViews.count];
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "min-max").setText(getAttrString("min-max"));
        attrMapFindOrInsertCStr(attrs, "ruler-stepping").setText(getAttrString("ruler-stepping"));
        // Slot sizes are in scaled pixels, so the window scale is divided out. The width is passed
        // at creation only; later layouts just move the child.
        attrMapFindOrInsertCStr(attrs, "width").setDouble(slot.rect.width / s);
        CView* child = nullptr;
        DAX_TRY(createChild(child, getAttrString("hairlines-tag"), CString("hairlines"), false, nullptr, &attrs));
        auto* target = new CTarget<CView>();
        target->init(this, child->getFullName(), CString(), nullptr, CString());
        hairlinesViews.append(target);
        for (const char* suffix : {".ruler1", ".ruler2"}) {
            auto* ruler = new CTarget<CRuler>();
            ruler->init(this, strConstructWithSuffix(child->getFullName(), suffix), CString(), nullptr, CString());
            rulers.append(ruler);
        }
        changed = true;
    }
    while (hairlinesViews.count > sliderCount) {
        CTarget<CView>* last = hairlinesViews[hairlinesViews.count - 1];
        // The child's name leads to its two rulers, whose targets are taken out of the list before
        // the view is released, so that applyRulerSpans does not go on looking for them.
        const CString name = last->getTargetName();
        for (const char* suffix : {".ruler1", ".ruler2"}) {
            const CString rulerName = strConstructWithSuffix(name, suffix);
            for (int32_t i = 0; i < rulers.count; ++i) {
                if (rulers[i]->getTargetName() == rulerName) {
                    delete rulers[i];
                    rulers.removeAt(i);
                    // The list has just shifted under the index, and each name was added once per
                    // child, so the search stops here.
                    break;
                }
            }
        }
        if (CView* child = last->resolve())
            child->releaseViaBridge();
        delete last;
        --hairlinesViews.count;
        changed = true;
    }
    if (changed)
        applyRulerSpans();
    // Both loops have finished, so the count equals sliderCount and sliders[i] is a filled slot.
    // The knob's window position becomes a view position, and half the width centres the child on
    // it.
    for (int32_t i = 0; i < hairlinesViews.count; ++i)
        if (CView* child = hairlinesViews[i]->resolve(); child && child->area)
            child->area->setOuterBorderLeft(sliders[i].mark.knobX - lastAreaRect.x - sliders[i].rect.width / 2);
    return nullptr;
}

// ---------------------------------------------------------------- frame preparation

bool CControlSurfaceVisual::isMarkerHighlighted(const PointMarker& marker) const
{
    // Focus wins over everything else. During a rubber band, a marker inside it is judged by its
    // layer alone: the parameters must be active, the points shown, and the layer editable or the
    // point already selected. Markers outside the band, and all markers during a zoom drag, go by
    // the selection.
    const PointPair pair = marker.pair();
    if (pair == focusedPoint)
        return true;
    const bool selected = currentSelection && currentSelection->selectedPoints.contains(pair);
    if (rubberBandActive && !zoomDragActive && isInRubberBand(marker.x, marker.y)) {
        const SurfaceLayerData* r = layerAt(marker.layer);
        return r && !r->hasInactiveParam && !r->pointsHidden && (r->isEditable || selected);
    }
    return selected;
}

bool CControlSurfaceVisual::paletteLacks(const CString& name) const
{
    // A root table's palette takes precedence over the table's own. Without any palette the answer
    // is false, so callers go on as if the colour existed.
    const CDynamicPalette* palette =
        colorTable ? (colorTable->rootTable ? colorTable->rootTable->palette : colorTable->palette) : nullptr;
    return palette && !palette->hasColor(name);
}

void CControlSurfaceVisual::setPrefix(const CString& prefix)
{
    if (!colorTable)
        return;
    colorTable->setBaseName(prefix);
    // Images draw their rims in "<prefix>Edge". A colour the palette gives
    // no rim colour of its own draws its rim in the body's colour, as the
    // palette's rim aliases do for the others: a missing name would log on
    // every resolve and draw the palette's grey.
    colorTable->setSlotName(kSlotImageEdge, paletteLacks(prefix + "Edge") ? CString() : CString("Edge"));
}

void CControlSurfaceVisual::addImageItem(int32_t imageIndex, int32_t x, int32_t y, int32_t region, bool repeatX,
    bool repeatY, CColor* overrideColor, double opacity)
{
    DrawItem& item = *drawItems.append();
    item.kind = DrawItemKind::kImage;
    item.imageIndex = imageIndex;
    item.opacity = opacity;
    item.color = overrideColor;
    item.x = x;
    item.y = y;
    item.region = region;
    item.repeatX = repeatX;
    item.repeatY = repeatY;
    // Prepared at once, while the prefix set for this item is still in force; the next marker may
    // change it long before the list is drawn.
    prepareImage(item.image, imageIndex, /*useRange=*/true, /*opacityIsFinal=*/false, overrideColor, opacity);
}

void CControlSurfaceVisual::addFillItem(int32_t region, const CColor* color)
{
    DrawItem& item = *drawItems.append();
    item.kind = DrawItemKind::kFill;
    item.region = region;
    // May be null: the item stays in the list and drawContent passes over it.
    item.color = color;
}

void CControlSurfaceVisual::addPolylineItem(const CurvePoint points[2], double brushSize, const CColor* color)
{
    const CBrush* brush = CBrush::getShared(brushSize);
    DrawItem& item = *drawItems.append();
    item.kind = DrawItemKind::kPolyline;
    item.points[0] = points[0];
    item.points[1] = points[1];
    item.color = color;
    // The span points into its own record, so a polyline item must not be copied or moved once it
    // is set up.
    item.span.points = item.points;
    item.span.count = 2;
    item.span.colors = color;
    item.span.opacity = 1.0;
    item.span.brush = brush;
    setupSpanFill(
        item.span, /*hairline=*/false, /*graph=*/false, /*gradientFill=*/false, /*alphaMode=*/false, 1.0, 1.0, 0.0);
    // Comes after setupSpanFill so that this choice of routine is the one that stays.
    if (!color)
        item.span.routine = &CLinearBitmap::drawNothing;
    // Tiles the line does not reach skip it: a stroke costs its mask.
    const double margin = brushSize / 2 + 2.0;
    // Rounded outwards to whole pixels. A line from x 10.3 to 20.6 with brush size 2 has a margin
    // of 3, reaching from 7.3 to 23.6; the bounds start at 7 and are 17 wide, ending at 24.
    const double left = std::min(points[0].x, points[1].x) - margin;
    const double top = std::min(points[0].y, points[1].y) - margin;
    const double right = std::max(points[0].x, points[1].x) + margin;
    const double bottom = std::max(points[0].y, points[1].y) + margin;
    item.bounds = {int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::ceil(right - std::floor(left))),
        int32_t(std::ceil(bottom - std::floor(top)))};
}

// Returns a pointer into the cache it was given. Draw items keep that pointer until they are
// drawn, so colours shown in the same frame need a cache each.
CColor* CControlSurfaceVisual::colorizedColor(CColorizeCache& cache, double hue)
{
    ColorRGB rgb;
    CColor::hueToRGB(hue, rgb.red, rgb.green, rgb.blue);
    colorizeFromTint(cache, rgb, getSlotColor(kSlotColorizeTint), /*normalize=*/true);
    return &cache.color;
}

bool CControlSurfaceVisual::prepareContent()
{
    if (needsLayout) {
        // Cleared before the call, so a request raised during the layout is still there for the
        // next frame. An error is logged and the frame goes on with what was laid out.
        needsLayout = false;
        logAndFree(layoutPointMarkers());
    }
    // An open popup is noted once and drops the pending update of the current point, which would
    // otherwise run just below.
    if (popupOpen) {
        popupOpen = false;
        currentGraphPointDirty = false;
    }
    if (currentGraphPointDirty) {
        currentGraphPointDirty = false;
        logAndFree(updateCurrentGraphPoint(false));
    }
    logAndFree(selectCurrentSelection());
    if (currentSelection)
        currentSelection->applyPendingFocus();
    // The level difference under the pointer follows the spectra frame by
    // frame.
    logAndFree(updateLevelDeltaHint());

    // Both early returns come before drawItems is cleared, so they leave the previous list as it
    // was.
    if (!sliderMode && !rubberBandActive && segmentLines.count == 0 && !simpleXYMode && pointMarkers.count == 0 &&
        !crosshairShown)
        return false;
    if (simpleXYMode && !sweep.sweepPoints.isEmpty())
        return false;
    // While points are dragged with band hiding on, markers that are not highlighted are left out
    // altogether rather than drawn fainter, and so are the selection lines.
    const bool dimUnselected = bandHidingEnabled && pointDrag.isDragging() && !rubberBandActive;
    drawItems.clear();
    const double s = windowScale();

    if (sliderMode) {
        setPrefix(CString("CSSliderBarPit"));
        for (int32_t i = 0; i < sliderCount; ++i) {
            const SliderMark& m = sliders[i].mark;
            addImageItem(m.imageBase + 2, m.capAX, m.capAY, 1, false, false, nullptr, 1.0);
            // The track is bound to its own region and so ends between the caps, which are added
            // with region 1.
            addImageItem(m.imageBase + 3, m.capAX, m.capAY, m.trackRegion, false, false, nullptr, 1.0);
            addImageItem(m.imageBase + 4, m.capBX, m.capBY, 1, false, false, nullptr, 1.0);
        }
    } else {
        if (crosshairShown && !panActive) {
            addFillItem(crosshairRegionH, getSlotColor(kSlotCrosshair));
            addFillItem(crosshairRegionV, getSlotColor(kSlotCrosshair));
        }
        if (drawSegments) {
            for (int32_t i = 0; i < segmentLines.count; ++i) {
                const SegmentLine& line = *segmentLines[i];
                const double size =
                    (i == hoveredSegment && !dragSegmentStale) ? brushSizeHoveredSegment : brushSizeSegment;
                addPolylineItem(line.points, size * s, line.color);
            }
            SurfaceLayerData* current = layerAt(currentLayerIndex);
            CUIParam* xy = current ? current->param(LayerParam::kXY) : nullptr;
            // A simple-xy curve without segments still shows a line: a level one across the plot
            // at half its height.
            if (simpleXYMode && segmentLines.count == 0 && xy && xy->hasBridge()) {
                const double ox = lastAreaRect.x + plotRect.x, oy = lastAreaRect.y + plotRect.y;
                const CurvePoint horizon[2] = {
                    {ox, oy + plotRect.height / 2}, {ox + plotRect.width, oy + plotRect.height / 2}};
                addPolylineItem(horizon, brushSizeHorizonSegment * s, getSlotColor(kSlotSegment));
            }
        }
    }
    // Added after segments and slider bars so that markers and knobs lie over them.
    addMarkerItems(dimUnselected);

    // A hint of 0, 0 means there is none. A held button hides the hint unless an add is still
    // pending.
    if (snapAddBand && (snapHint[0] != 0.0 || snapHint[1] != 0.0) && !(buttonDown && !snapAddPending)) {
        setPrefix(CString("CSPoint"));
        const double x = snapHint[0] * (plotRect.width - 1.0) + plotRect.x;
        const double y = (1.0 - snapHint[1]) * plotRect.height + plotRect.y;
        CColor* color =
            colorizedBandsEnabled && lastAreaRect.width > 0.0 ? colorizedColor(snapColor, snapHint[0]) : nullptr;
        addImageItem(0, roundHalfAwayToInt32(lastAreaRect.x + x), roundHalfAwayToInt32(lastAreaRect.y + y), 1, false,
            false, color, 0.5);
    }
    if (!sliderMode) {
        setPrefix(CString("CSSelectLine"));
        if (!dimUnselected)
            addSelectionLines();
        if (rubberBandActive) {
            addFillItem(rubberBandRegion, getSlotColor(kSlotSelectBG));
            // The edges at the places the band's last move aligned them to:
            // the right and bottom ones end with the band, as wide as the
            // edge images are at this scale.
            const int32_t(&at)[4][2] = rubberBandCornerImages;
            addImageItem(50, at[0][0], at[0][1], rubberBandRegion, true, false, nullptr, 1.0);
            addImageItem(50, at[2][0], at[2][1], rubberBandRegion, true, false, nullptr, 1.0);
            addImageItem(60, at[1][0], at[1][1], rubberBandRegion, false, true, nullptr, 1.0);
            addImageItem(60, at[3][0], at[3][1], rubberBandRegion, false, true, nullptr, 1.0);
        }
    }
    return true;
}

void CControlSurfaceVisual::addMarkerItems(bool dimUnselected)
{
    for (int32_t i = 0; i < pointMarkers.count; ++i) {
        // Index i stays the marker's own even when others are skipped, since the regions and
        // colour caches below are looked up with it.
        const PointMarker& m = *pointMarkers[i];
        const SurfaceLayerData* r = layers[m.layer];
        if (m.pair() == sweep.currentPoint || r->freeformActive || r->pointsHidden)
            continue;
        const bool highlighted = isMarkerHighlighted(m);
        if (dimUnselected && !highlighted)
            continue;
        if (m.isAnchor) {
            // Fills the list up to this marker's index, whatever the markers before it are: an
            // anchor at index 3 in an empty list creates four regions. Later frames reuse them and
            // only set the rectangle anew.
            while (anchorLineRegions.count <= i)
                anchorLineRegions.append(addUpdateRegion());
            setRegionRect(anchorLineRegions[i], m.x, 0.0, 1.0, lastAreaRect.height);
            addFillItem(anchorLineRegions[i], getSlotColor(kSlotAnchorLine));
        }
        // During freehand painting every marker of an editable, active layer looks hovered, not
        // just the one under the pointer.
        const bool hoverLook = (freehandPaintActive && r->isEditable && !r->hasInactiveParam && !r->pointsHidden) ||
            hoveredPoints.contains(m.pair());
        // A colour without a hover form looks the same hovered.
        CString prefix = m.colorName;
        if (hoverLook && !paletteLacks(m.colorName + "_Hover"))
            prefix = m.colorName + "_Hover";
        setPrefix(prefix);
        int32_t index = m.imageIndex;
        if (sliderMode) {
            if (currentSelection && currentSelection->selectedPoints.contains(m.pair())) {
                index = m.imageIndex + 1;
            } else if (!styleShadowHidden) {
                // The shadow is added first so that it lies beneath the knob. It needs a prefix of
                // its own, so the marker's is restored before the knob image is prepared.
                setPrefix(CString("Shadow"));
                addImageItem(m.imageIndex + 5, m.pixelX, m.pixelY, 1, false, false, nullptr, 1.0);
                setPrefix(prefix);
            }
        } else if (bandHidingEnabled && highlighted && m.imageIndex < 10) {
            index = m.imageIndex + 300;
        } else if (m.isEndPoint && m.imageIndex < 10) {
            index = m.imageIndex + 400;
        }
        // The two reductions multiply: a point out of range on a layer with an inactive parameter
        // is drawn at 0.125.
        double opacity = r->hasInactiveParam ? 0.25 : 1.0;
        if (!m.isInRange && !sliderMode)
            opacity *= 0.5;
        CColor* color = nullptr;
        if (colorizedBandsEnabled && lastAreaRect.width > 0.0 && !m.isSwitchedOff) {
            while (markerColors.count < pointMarkers.count)
                markerColors.append(new CPooled<CColorizeCache>());
            // The hue follows the marker's place across the view: 300 pixels into a width of 400
            // gives 0.75. The list was just grown to one cache per marker, so entry i exists.
            color = colorizedColor(*markerColors[i], (m.pixelX - lastAreaRect.x) / lastAreaRect.width);
        }
        addImageItem(index, m.pixelX, m.pixelY, 1, false, false, color, opacity);
    }
}

void CControlSurfaceVisual::addSelectionLines()
{
    for (int32_t i = 0; i < pointMarkers.count; ++i) {
        const PointMarker& m = *pointMarkers[i];
        if (m.pair() == sweep.currentPoint || layers[m.layer]->freeformActive || !isMarkerHighlighted(m))
            continue;
        // Worked through: a plain point (0) gives 10, or 20 when focused. An anchor (30) gives 40;
        // focused, it also reaches 40 first and is then lifted to 70.
        int32_t index = m.imageIndex + 10;
        double opacity = 0.5;
        if (m.pair() == focusedPoint) {
            index = m.imageIndex < 10 ? m.imageIndex + 20 : m.imageIndex + 10;
            if (index >= 40 && index <= 49)
                index += 30;
            opacity = 1.0;
        }
        // Only the lines of plain points have variants: 10 becomes 310 while band hiding is on and
        // 410 for an end point otherwise. Anchor lines at 40 and 70 fall outside this range and
        // stay as they are.
        const bool lowRange = index >= 10 && index <= 29;
        if (bandHidingEnabled && lowRange)
            index += 300;
        else if (!bandHidingEnabled && m.isEndPoint && lowRange)
            index += 400;
        addImageItem(index, m.pixelX, m.pixelY, 1, false, false, nullptr, opacity);
    }
}

// ---------------------------------------------------------------- drawing

void CControlSurfaceVisual::drawContent(RenderTile& tile)
{
    for (int32_t i = 0; i < drawItems.count; ++i) {
        const DrawItem& item = *drawItems[i];
        switch (item.kind) {
        case DrawItemKind::kImage:
            drawImage(tile, item.image, item.x, item.y, item.region, item.repeatX, item.repeatY);
            break;
        case DrawItemKind::kFill:
            if (item.color)
                fillRegion(tile, item.region, *item.color, 255);
            break;
        case DrawItemKind::kPolyline: {
            // The tile's clip in the coordinates of the item bounds, summed in 64 bits so that a
            // large origin cannot overflow. Edges that merely touch do not count: bounds ending at
            // 24 are skipped by a tile that starts at 24.
            const int64_t x0 = int64_t(tile.origin.x) + tile.clip.x, y0 = int64_t(tile.origin.y) + tile.clip.y;
            const IntRect& b = item.bounds;
            if (b.right() <= x0 || b.bottom() <= y0 || b.x >= x0 + tile.clip.width || b.y >= y0 + tile.clip.height)
                break;
            runSpanFill(tile, item.span);
            break;
        }
        }
    }
}

} // namespace dax
