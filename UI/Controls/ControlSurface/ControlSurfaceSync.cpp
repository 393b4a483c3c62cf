// The point records of the control surface follow the layers' UI
// parameters; the layer setters; the hover and segment hit tests and the
// small geometric queries of the pointer code, drawing and readouts.
#include "UI/Controls/ControlSurface/ControlSurfaceBase.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "UI/Theme/ColorSwatch.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"

#include <cmath>

namespace dax {

namespace {

constexpr double kEps = 2.2204461e-16;

bool isZeroWithin(double w)
{
    return std::fabs(w) <= std::fabs(w) * kEps;
}

} // namespace

// Compares param with the layer's bound parameters in turn: flags, the point count and the
// selection are handled and return early, while the others fall through to the point records.
// first and count name the changed elements; a count below 1 means the whole parameter. The
// function can re-enter itself, as setLayerPointCount calls back here for added points. Unknown
// layers and a null param are ignored.
ErrorChain* CControlSurfaceBase::onLayerParamChanged(int32_t layer, CUIParam* param, int32_t first, int32_t count)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r || !param)
        return nullptr;
    if (param == r->param(LayerParam::kHover))
        return nullptr;
    if (param == r->param(LayerParam::kFreeformDrawing)) {
        r->freeformActive = param->getValue(0, -1).values[0] > 0.5;
        queuePlacement();
        return nullptr;
    }
    if (param == r->param(LayerParam::kHidePoints)) {
        r->pointsHidden = param->getValue(0, -1).values[0] > 0.5;
        // acceptsPoint refuses points of a hidden layer, so the selection made earlier is dropped
        // together with its published number.
        if (r->pointsHidden && currentSelection)
            currentSelection->clear(true);
        queuePlacement();
        return nullptr;
    }
    CUIParam* position = r->positionParam(simpleXYMode);
    // Only the editable current layer sets the key, for example Group=1,Bridge= followed by the
    // bridge's full name. This function just records it and does not switch currentSelection
    // itself.
    if (r->isEditable && layer == currentLayerIndex && position && position->hasBridge()) {
        // Each channel group keeps its own selection.
        wantedSelectionKey = CString("Group=");
        wantedSelectionKey += strConstructFromInt(position->group);
        wantedSelectionKey += ",Bridge=";
        wantedSelectionKey += position->bridge->getFullName();
    }
    if (param == r->param(LayerParam::kCount)) {
        if (ErrorChain* e = setLayerPointCount(layer, roundHalfAwayToInt32(param->getValue(0, -1).values[0])))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (CUIParam* sel = r->param(LayerParam::kSel))
            if (ErrorChain* e = onLayerParamChanged(layer, sel, 0, 0))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    // In this mode the count is asked from getPointCount instead of waiting for the count
    // parameter. When setLayerPointCount calls back here, the count is already stored, so the
    // recursion goes no deeper.
    if (simpleXYMode) {
        int32_t n = 0, maxCount = 0;
        if (ErrorChain* e = getPointCount(layer, n, maxCount, -1))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = setLayerPointCount(layer, n))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (param == r->param(LayerParam::kSel)) {
        // 0 means no point, so 3 asks for point 2. That focus is only requested here and set later
        // by applyPendingFocus. A 0 clears the focus only if this layer holds it, since
        // syncSelParam also zeroes a layer that the focus is leaving.
        const int32_t v = roundHalfAwayToInt32(param->getValue(0, -1).values[0]);
        if (!currentSelection)
            return nullptr;
        if (v != 0) {
            currentSelection->setPendingFocus({layer, v - 1});
        } else if (focusedPoint.layer == layer) {
            if (ErrorChain* e = currentSelection->setFocusedPoint(noPoint, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
        return nullptr;
    }

    // With 6 points, first 4 and count 2 give the range 4 up to but not including 6. First 5 and
    // count 3 would pass the end, so all 6 are read. A count below 1 covers the larger of element
    // count and pointCount.
    int32_t a = 0, b = r->pointCount;
    if (count < 1) {
        const int32_t elements = param->getElementCount(-1);
        b = elements > r->pointCount ? elements : r->pointCount;
    } else if (first >= 0 && first + count <= r->pointCount) {
        a = first;
        b = first + count;
    }
    if (param == r->param(LayerParam::kFilterMode)) {
        if (ErrorChain* e = updateCurrentGraphPoint(false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        for (int32_t i = a; i < b; ++i)
            r->pointAt(i)->filterMode = roundHalfAwayToInt32(param->getValue(i, -1).values[0]);
    }
    if (a == 0 && b == 0 && simpleXYMode) {
        CUIParam* xy = r->param(LayerParam::kXY);
        if (xy && xy->checkActive() && xy->hasBridge()) {
            seedSimpleXYLayer(layer, xy);
            return nullptr;
        }
    }
    bool xMoved = false;
    for (int32_t i = a; i < b; ++i) {
        // Reading stored points ends the state set up by seedSimpleXYLayer, in which an edit
        // writes the whole layer. The reset sits inside the loop so that an empty range leaves the
        // flag alone.
        wholeLayerWrite = false;
        readPointFromParams({layer, i}, param, xMoved);
    }
    postReadoutUpdate();
    updatePointMarkers();
    updateDisplayOrder(layer);
    if (xMoved)
        if (ErrorChain* e = updateGlue())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The warp comes after the records and the glue are refreshed because it aims at posX and at
    // glueCurveValue or posY.
    warpToPendingPoints(layer, a, b);
    queuePlacement();
    armAutoScroll();
    return nullptr;
}

// The layer's current group stores no points: show the first group that
// does, and let the first edit write the whole layer.
void CControlSurfaceBase::seedSimpleXYLayer(int32_t layer, CUIParam* xy)
{
    SurfaceLayerData* r = layers[layer];
    wholeLayerWrite = true;
    CParamBridge* bridge = xy->bridge;
    for (int32_t g = 0; g < bridge->storage.groupCount; ++g) {
        const int32_t n = bridge->getElementCount(g);
        if (n <= 0)
            continue;
        // The count is stored directly: setLayerPointCount would call onLayerParamChanged, which
        // reads the parameter's current group instead of g.
        r->pointCount = n;
        for (int32_t i = 0; i < n; ++i) {
            const UIParamValue v = bridge->getValues(g, i);
            SurfacePoint* p = r->pointAt(i);
            p->posX = p->rawPosX = bridge->plainToNorm(0, v.values[0]);
            p->posY = p->rawPosY = bridge->plainToNorm(1, v.values[1]);
        }
        updateDisplayOrder(layer);
        queuePlacement();
        return;
    }
}

void CControlSurfaceBase::warpToPendingPoints(int32_t layer, int32_t a, int32_t b)
{
    SurfaceLayerData* r = layers[layer];
    for (int32_t i = a; i < b && i < r->points.count; ++i) {
        SurfacePoint* p = r->points[i];
        if (!p->warpPending)
            continue;
        p->warpPending = false;
        const double v = glueApplied ? p->glueCurveValue : p->posY;
        // Positions run from 0 to 1 with y upwards, while pixels run downwards. In a plot at 10,
        // 20 that is 201 wide and 200 high, posX 0.5 and v 0.25 give x = 100 + 10 = 110 and y =
        // 150 + 20 = 170.
        moveMouseCursorLocal((plotRect.width - 1.0) * p->posX + plotRect.x, (1.0 - v) * plotRect.height + plotRect.y);
        if (currentSelection)
            currentSelection->selectOnly({layer, i});
    }
}

// Refreshes one record from every bound parameter if param is null, otherwise only from the one
// that changed. Indices at or beyond pointCount are ignored, which lets the caller pass a wider
// range. xMoved is set but never reset here, so a loop can collect it over many points.
void CControlSurfaceBase::readPointFromParams(const PointPair& pair, CUIParam* param, bool& xMoved)
{
    SurfaceLayerData* r = layerAt(pair.layer);
    if (!r || pair.point < 0 || pair.point >= r->pointCount)
        return;
    SurfacePoint* p = r->pointAt(pair.point);
    auto wants = [&](LayerParam which) {
        CUIParam* bound = r->param(which);
        return bound && (!param || param == bound) ? bound : nullptr;
    };
    if (CUIParam* xy = wants(LayerParam::kXY)) {
        const UIParamValue v = xy->getNormValue(pair.point, -1);
        // The raw position keeps values outside the plot while posX and posY are held to 0 to 1: a
        // raw 1.2 is shown at 1.0.
        p->rawPosX = valueToPosition(false, pair.layer, v.values[0]);
        p->posX = clamp01(p->rawPosX);
        p->rawPosY = valueToPosition(true, pair.layer, v.values[1]);
        p->posY = clamp01(p->rawPosY);
        xMoved = true;
    }
    if (CUIParam* x = wants(LayerParam::kX)) {
        p->rawPosX = valueToPosition(false, pair.layer, x->getNormValue(pair.point, -1).values[0]);
        p->posX = clamp01(p->rawPosX);
        xMoved = true;
    }
    if (CUIParam* y = wants(LayerParam::kY)) {
        p->rawPosY = valueToPosition(true, pair.layer, y->getNormValue(pair.point, -1).values[0]);
        p->posY = clamp01(p->rawPosY);
    }
    if (CUIParam* bw = wants(LayerParam::kBw))
        p->bandwidth = bw->getNormValue(pair.point, -1).values[0];
    if (CUIParam* dyn = wants(LayerParam::kDyn))
        p->dynamics = dyn->getNormValue(pair.point, -1).values[0];
}

// Growing reads just the new elements: from 4 to 6 points, each position, bandwidth and dynamics
// parameter is read with first 4 and count 2. Shrinking only lowers pointCount and leaves the
// surplus records in the array.
ErrorChain* CControlSurfaceBase::setLayerPointCount(int32_t layer, int32_t count)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r || count == r->pointCount)
        return nullptr;
    const int32_t previous = r->pointCount;
    // Stored before the calls below, because they test their range against pointCount and, in
    // simple xy mode, come back to this function, which must then find nothing to change.
    r->pointCount = count;
    if (count > previous) {
        for (LayerParam which : {LayerParam::kXY, LayerParam::kX, LayerParam::kY, LayerParam::kBw, LayerParam::kDyn})
            if (CUIParam* p = r->param(which))
                if (ErrorChain* e = onLayerParamChanged(layer, p, previous, count - previous))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    updateDisplayOrder(layer);
    queuePlacement();
    return nullptr;
}

void CControlSurfaceBase::reloadLayer(int32_t layer)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r)
        return;
    updateDisplayOrder(layer);
    // kCount goes first so that the others are read over the final number of points. A count of 0
    // asks for the whole parameter, and a failure is logged without stopping the rest.
    for (LayerParam which : {LayerParam::kCount, LayerParam::kXY, LayerParam::kX, LayerParam::kY, LayerParam::kBw,
             LayerParam::kDyn, LayerParam::kFilterMode, LayerParam::kPrevFilterMode})
        if (CUIParam* p = r->param(which))
            logAndFree(onLayerParamChanged(layer, p, 0, 0));
    queuePlacement();
}

// Swaps in new definitions while keeping the live state of points that already existed, matched by
// index; additional points start from their definition. The reload near the end lets bound
// parameters override the copied positions.
void CControlSurfaceBase::setLayerPointDefinitions(int32_t layer, const CInlineArray<SurfacePoint*>& definitions)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r)
        return;
    CInlineArray<SurfacePoint*> old;
    old.reserve(r->points.count);
    for (SurfacePoint* p : r->points)
        old.append(p);
    // Dropping the count detaches the old records without freeing them; they are still copied from
    // below and are freed at the end.
    r->points.count = 0;
    r->assignPoints(definitions);
    for (int32_t i = 0; i < old.count && i < r->points.count; ++i) {
        SurfacePoint& now = *r->points[i];
        const SurfacePoint& was = *old[i];
        // A fixed axis takes its position from the definition; a free one keeps where the point
        // was.
        if (!now.isFixedX) {
            now.posX = was.posX;
            now.rawPosX = was.rawPosX;
        }
        if (!now.isFixedY) {
            now.posY = was.posY;
            now.rawPosY = was.rawPosY;
        }
        now.filterMode = was.filterMode;
        now.dragAxisIndex = was.dragAxisIndex;
    }
    hoveredPoints.clear();
    hoveredPointId = PointPair();
    currentGraphPointDirty = true;
    redraw();
    if (currentSelection && isValidPair(focusedPoint))
        currentSelection->addPoint(focusedPoint, false);
    reloadLayer(layer);
    for (SurfacePoint* p : old)
        freePointRecord(p);
}

void CControlSurfaceBase::updateDisplayOrder(int32_t layer)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r)
        return;
    r->displayOrder.count = 0;
    r->displayOrder.reserve(r->pointCount);
    for (int32_t i = 0; i < r->pointCount; ++i)
        r->displayOrder.append(i);
    if (!r->isSorted)
        return;
    // A stable insertion sort by the axis key: equal keys keep index order.
    auto key = [&](int32_t i) {
        const SurfacePoint* p = r->pointAt(i);
        return r->isVertical ? p->posY : p->posX;
    };
    // For posX 0.5, 0.2, 0.5 the order 0, 1, 2 becomes 1, 0, 2: index 1 moves ahead of 0, and
    // index 2 stays because the comparison is strict.
    for (int32_t i = 1; i < r->displayOrder.count; ++i) {
        const int32_t v = r->displayOrder[i];
        const double k = key(v);
        int32_t j = i;
        while (j > 0 && key(r->displayOrder[j - 1]) > k) {
            r->displayOrder[j] = r->displayOrder[j - 1];
            --j;
        }
        r->displayOrder[j] = v;
    }
}

// ---------------------------------------------------------------- layer setters

void CControlSurfaceBase::setLayerColorSwatch(int32_t layer, CColorSwatch* swatch)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r || !swatch || r->colorSwatch.resolve() == swatch)
        return;
    r->colorSwatch.init(this, swatch->getFullName(), CString(), nullptr, CString());
    r->colorSwatch.required = true;
    queuePlacement();
}

void CControlSurfaceBase::setLayerFreeformThreshold(int32_t layer, double value)
{
    if (SurfaceLayerData* r = layerAt(layer))
        r->freeformDistanceThreshold = value;
}

void CControlSurfaceBase::setLayerFreeformPointCount(int32_t layer, int32_t value)
{
    if (SurfaceLayerData* r = layerAt(layer))
        r->freeformPointCount = value;
}

void CControlSurfaceBase::setLayerDragSegments(int32_t layer, bool flag)
{
    SurfaceLayerData* r = layerAt(layer);
    if (r && r->isDragSegments != flag) {
        r->isDragSegments = flag;
        queuePlacement();
    }
}

void CControlSurfaceBase::setLayerEditable(int32_t layer, bool flag)
{
    SurfaceLayerData* r = layerAt(layer);
    if (r && r->isEditable != flag) {
        r->isEditable = flag;
        queuePlacement();
    }
}

void CControlSurfaceBase::setLayerSorted(int32_t layer, bool flag)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r || r->isSorted == flag)
        return;
    r->isSorted = flag;
    // Only turning it on sorts; after turning it off the present order stands until the next
    // updateDisplayOrder.
    if (flag)
        updateDisplayOrder(layer);
}

void CControlSurfaceBase::setLayerVertical(int32_t layer, bool flag)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r || r->isVertical == flag)
        return;
    r->isVertical = flag;
    // The flag chooses the sort key, posY or posX, so the order of an unsorted layer does not
    // depend on it.
    if (r->isSorted)
        updateDisplayOrder(layer);
}

void CControlSurfaceBase::setLayerVisible(int32_t layer, bool flag)
{
    SurfaceLayerData* r = layerAt(layer);
    if (r && r->isVisible != flag) {
        r->isVisible = flag;
        queuePlacement();
    }
}

int32_t CControlSurfaceBase::getLayerGroup(int32_t layer) const
{
    const SurfaceLayerData* r = layerAt(layer);
    if (!r)
        return -1;
    // The first bound parameter in the order x, y, xy decides, and its group stands for the whole
    // layer.
    for (LayerParam which : {LayerParam::kX, LayerParam::kY, LayerParam::kXY})
        if (CUIParam* p = r->param(which))
            return p->group;
    return -1;
}

int32_t CControlSurfaceBase::findLayerByName(const CString& name) const
{
    for (int32_t i = 0; i < layers.count; ++i)
        if (layers[i]->name == name)
            return i;
    return -1;
}

// ---------------------------------------------------------------- hit tests

void CControlSurfaceBase::updateHover(double x, double y)
{
    // A marker beats a segment, so a segment is looked for only if no marker was found. Sliders
    // are tested regardless, and the first one containing the pointer wins.
    hoveredSegment = -1;
    const int32_t m = findNearestPointMarker(/*usableOnly=*/true, /*xOnly=*/false, /*anywhere=*/false, x, y, 1e10);
    hoveredPoints.clear();
    hoveredPointId = PointPair();
    if (m >= 0) {
        hoveredPointId = pointMarkers[m]->pair();
        hoveredPoints.add(hoveredPointId);
    }
    currentGraphPointDirty = true;
    redraw();
    if (hoveredPoints.count() == 0)
        hoveredSegment = findNearestSegment(true, x, y);
    hoveredSliderPoint = PointPair();
    for (int32_t i = 0; i < sliderCount; ++i) {
        const ViewRect& s = sliders[i].rect;
        if (x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height) {
            hoveredSliderPoint = sliders[i].ids;
            break;
        }
    }
    const bool hovered = hoveredPoints.count() > 0 || hoveredSegment != -1 ||
        (hoveredSliderPoint.layer != -1 && hoveredSliderPoint.point != -1);
    if (hovered) {
        snapHint[0] = snapHint[1] = 0.0;
    } else {
        updateSnapHint();
    }
}

// Segment ends are stored in absolute pixels, so the pointer is shifted by lastAreaRect before
// measuring. limit shrinks to the best distance so far, so a later segment must be strictly
// nearer; -1 means none was within the scaled maxDistToSegment.
int32_t CControlSurfaceBase::findNearestSegment(bool usableOnly, double x, double y)
{
    const double px = x + lastAreaRect.x, py = y + lastAreaRect.y;
    const double s = windowScale();
    const double r = minDistToSegmentVertex * s;
    double limit = maxDistToSegment * s;
    int32_t found = -1;
    for (int32_t i = 0; i < segmentLines.count; ++i) {
        const SegmentLine& line = *segmentLines[i];
        if (usableOnly && !isLayerUsable(line.from.layer))
            continue;
        const double ax = line.points[0].x, ay = line.points[0].y;
        const double bx = line.points[1].x, by = line.points[1].y;
        const double da = std::hypot(px - ax, py - ay), db = std::hypot(px - bx, py - by);
        double d;
        // Close to either end the segment is ruled out, which leaves that area to the point
        // itself.
        if (da < r || db < r) {
            d = 1e10;
        } else {
            // t is the dot product along the segment and w its squared length, so t / w is the
            // fraction reached. From (0, 0) to (10, 0) with the pointer at (4, 3), t = 40 and w =
            // 100 put the foot at (4, 0), a distance of 3.
            const double t = (px - ax) * (bx - ax) + (py - ay) * (by - ay);
            const double w = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
            if (t <= 0.0)
                d = da;
            else if (t >= w)
                d = db;
            else if (isZeroWithin(w))
                d = 1e10;
            else
                d = std::hypot(px - (ax + (bx - ax) * t / w), py - (ay + (by - ay) * t / w));
        }
        if (d < limit) {
            limit = d;
            found = i;
        }
    }
    return found;
}

// Works in view pixels, so the ends are shifted here, whereas findNearestSegment shifts the
// pointer. Ends (0, 0) and (10, 0) with the pointer at (14, 3) give the point (10, 0), fraction 1
// and length 10. A segment of zero length gives its first end and fraction 0.
void CControlSurfaceBase::projectOnSegment(
    const SegmentLine& segment, double x, double y, double point[2], double& fraction, double& length)
{
    const double ax = segment.points[0].x - lastAreaRect.x, ay = segment.points[0].y - lastAreaRect.y;
    const double bx = segment.points[1].x - lastAreaRect.x, by = segment.points[1].y - lastAreaRect.y;
    const double t = (x - ax) * (bx - ax) + (y - ay) * (by - ay);
    const double w = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    if (t <= 0.0) {
        point[0] = ax;
        point[1] = ay;
    } else if (t >= w) {
        point[0] = bx;
        point[1] = by;
    } else if (isZeroWithin(w)) {
        point[0] = point[1] = 0.0;
    } else {
        point[0] = ax + (bx - ax) * t / w;
        point[1] = ay + (by - ay) * t / w;
    }
    length = std::sqrt(w);
    fraction = length < 0.001 ? 0.0 : std::hypot(point[0] - ax, point[1] - ay) / length;
}

bool CControlSurfaceBase::isInRubberBand(double x, double y) const
{
    ViewRect r = rubberBandRect;
    // A band with extent both ways is widened by 7 pixels on each side: one from 100 with width 20
    // takes x from 93 up to but not including 127. A band with a zero side is not widened and
    // contains nothing.
    if (r.width >= 1e-5 && r.height >= 1e-5) {
        r.x -= 7.0;
        r.y -= 7.0;
        r.width += 14.0;
        r.height += 14.0;
    }
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Places the readout during a drag on the line between the two grabbed ends, or else at the
// dragged point. Returns false with position untouched if a needed point record is missing.
bool CControlSurfaceBase::getReadoutPointPosition(double position[2])
{
    double fx = 0.0, fy = 0.0;
    if (dragSegment >= 0 && currentSelection && currentSelection->segmentEnds.count() == 2) {
        const PointPair s = currentSelection->segmentEnds[0], e = currentSelection->segmentEnds[1];
        SurfacePoint* S = getPointData(s);
        SurfacePoint* E = getPointData(e);
        if (!S || !E)
            return false;
        double f = dragSegmentPosition;
        if (dragSegment < segmentLines.count) {
            const SegmentLine& line = *segmentLines[dragSegment];
            // If neither end matches, the line is taken to run the other way round from
            // segmentEnds, and the fraction is mirrored: 0.25 becomes 0.75.
            if (!(line.from == s) && !(line.to == e))
                f = 1.0 - f;
        }
        fx = clamp01((E->posX - S->posX) * f + S->posX);
        fy = (E->posY - S->posY) * f + S->posY;
    } else {
        SurfacePoint* p = getPointData(dragPointId);
        if (!p)
            return false;
        fx = clamp01(p->posX);
        fy = glueApplied ? p->glueCurveValue : p->posY;
    }
    position[0] = fx * plotRect.width + plotRect.x;
    position[1] = (1.0 - clamp01(fy)) * plotRect.height + plotRect.y;
    return true;
}

bool CControlSurfaceBase::isSweepPoint(const PointPair& pair) const
{
    // The map is keyed by group, so a pair can be found only by going through the values.
    for (auto* n = sweep.sweepPoints.first(); n; n = sweep.sweepPoints.next(n))
        if (n->value == pair)
            return true;
    return false;
}

// Gives an empty text for sweep points, invalid pairs, and anything beyond the group and point
// limits. The limits are compared with zero-based indices, so a point limit of 8 labels points 0
// to 7.
CString CControlSurfaceBase::getPointNumberText(const PointPair& pair)
{
    if (isSweepPoint(pair) || !isValidPair(pair))
        return CString();
    const int32_t g = getLayerGroup(pair.layer);
    if (g < 0 || g >= maxPointNumberShownGroups || pair.point >= maxPointNumberShown)
        return CString();
    // The whole code point: a base beyond the 8-bit range ("α") labels on
    // in its own alphabet.
    const int32_t code = layers[pair.layer]->pointAt(pair.point)->labelBase + pair.point;
    // With labelBase 49 and point 2 the code is 51, the digit 3.
    CString text;
    strAppendCodePoint(text, char32_t(code));
    return text;
}

} // namespace dax
