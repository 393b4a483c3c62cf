// The control surface as graphs and controllers see it, the mapping
// between parameter values and position fractions through the layers'
// ranges, and the two computations that follow the graph's curves: the
// glue of the points to the summary curve and the snap hint.
#include "UI/Controls/ControlSurface/ControlSurfaceBase.h"

#include "UI/Params/GlobalSettings.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/UIParam.h"

#include <cmath>

namespace dax {

namespace {

// Relative tolerance of the comparisons in this file. Each one multiplies it by the size of its
// own operands, so it stands for rounding noise and not for a fixed distance.
constexpr double kEps = 2.2204461e-16;

// The tolerance scales with v itself, so among finite values only zero passes; a very narrow span
// still counts as a span. The mapping uses this before it divides by a range's width.
bool isZeroWithin(double v)
{
    return std::fabs(v) <= std::fabs(v) * kEps;
}

// Accepts p within about 4.4e-16 of 1. Both mapping directions must ask this same question, or one
// would apply the curve and the other skip it.
bool powerIsOne(double p)
{
    return !(std::fabs(p - 1.0) > (std::fabs(p) + 1.0) * kEps);
}

} // namespace

// ---------------------------------------------------------------- interface

double CControlSurfaceBase::getPointPosX(int32_t index)
{
    // Gives 0 when there is no current layer or the index lies outside its points; a stored
    // position outside 0..1 is clamped only in the result, not in the point.
    SurfaceLayerData* r = layerAt(currentLayerIndex);
    if (index < 0 || !r || r->points.count <= index)
        return 0.0;
    const double x = r->points[index]->posX;
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// Builds the new list aside and compares it with current, so both arrays stay untouched when the
// result is false. With current [2], points 2 and 5 selected and extraIndex 5, the result is true,
// current becomes [2, 5] and previous [2]. A negative extraIndex means there is none.
bool CControlSurfaceBase::updateSelectedIndices(
    int32_t extraIndex, CInlineArray<int32_t>& current, CInlineArray<int32_t>& previous)
{
    SurfaceLayerData* r = layerAt(currentLayerIndex);
    if (!currentSelection || !r)
        return false;
    CInlineArray<int32_t> next;
    bool extraListed = false;
    CUIParam* mode = r->param(LayerParam::kFilterMode);
    const PairList& selected = currentSelection->selectedPoints;
    for (int32_t i = 0; i < selected.count(); ++i) {
        const PointPair& p = selected[i];
        if (p.layer != currentLayerIndex)
            continue;
        // A band that is off has no curve to highlight.
        if (mode && mode->getValue(p.point, -1).values[0] == 0.0)
            continue;
        // extraListed keeps the extra point from being listed twice when it is also selected.
        next.append(p.point);
        extraListed = extraListed || p.point == extraIndex;
    }
    if (extraIndex >= 0 && !extraListed)
        next.append(extraIndex);
    // The comparison depends on order: the same points selected in another sequence count as a
    // change.
    bool changed = next.count != current.count;
    for (int32_t i = 0; !changed && i < next.count; ++i)
        changed = next[i] != current[i];
    if (!changed)
        return false;
    // The old list has to be saved before current is emptied below.
    previous.count = 0;
    for (int32_t v : current)
        previous.append(v);
    current.count = 0;
    for (int32_t v : next)
        current.append(v);
    return true;
}

// The glue goes first because it lays out the point markers again, and the snap hint searches
// those markers. If the glue fails, the hint is not recomputed.
ErrorChain* CControlSurfaceBase::refresh()
{
    if (ErrorChain* e = updateGlue())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    updateSnapHint();
    return nullptr;
}

// Null when the reference does not resolve or names an object of another class; both users test
// for it.
CControlSurfaceCurves* CControlSurfaceBase::resolveGraph()
{
    return dynamic_cast<CControlSurfaceCurves*>(graph.resolve());
}

// ---------------------------------------------------------------- glue and snap hint

ErrorChain* CControlSurfaceBase::updateGlue()
{
    SurfaceLayerData* r = layerAt(currentLayerIndex);
    CControlSurfaceCurves* curves = resolveGraph();
    if (!gluedMode || simpleXYMode || !r || !curves)
        return nullptr;
    // One pixel as a fraction of the width. Without a width both samples below fall on the same
    // spot, which gives slope 0 and factor 1.
    const double step = lastAreaRect.width > 0.0 ? 1.0 / lastAreaRect.width : 0.0;
    const double h = lastAreaRect.height;
    for (int32_t i = 0; i < r->pointCount; ++i) {
        SurfacePoint* p = r->pointAt(i);
        // Index -1 asks for the summary curve instead of a single point's curve, and the raw
        // position is used, not posX.
        p->glueCurveValue = curves->getCurveValueAt(-1, nullptr, p->rawPosX, p->rawPosY);
        double factor = 1.0;
        bool valid = false;
        // Samples the point's own curve one pixel to each side. Multiplying by the height turns
        // values into pixels, so half the difference is the slope in pixels per pixel. If either
        // sample is invalid the factor stays 1.
        const double left = curves->getCurveValueAt(i, &valid, p->rawPosX - step, 0.0) * h;
        if (valid) {
            const double right = curves->getCurveValueAt(i, &valid, p->rawPosX + step, 0.0) * h;
            if (valid) {
                // The label leans with the curve: the root of the cosine of
                // its angle, the slope capped at 3 pixels per pixel.
                double s = std::fabs((right - left) * 0.5);
                if (s > 3.0)
                    s = 3.0;
                // A flat curve gives 1, slope 1 gives about 0.84 and the cap of 3 gives about
                // 0.56, so the factor never falls below that.
                factor = std::sqrt(1.0 / std::sqrt(s * s + 1.0));
            }
        }
        p->glueLabelFactor = factor;
    }
    // Set only after every point has its curve value: from here on clampPositionUnlessGlued stops
    // clamping and publishY reads glueCurveValue instead of posY.
    glueApplied = true;
    if (ErrorChain* e = layoutPointMarkers())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateViewArea())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Recomputes the hint from nothing on each call; the pair 0, 0 means no hint, which is also how
// the readouts test it.
void CControlSurfaceBase::updateSnapHint()
{
    const double old[2] = {snapHint[0], snapHint[1]};
    snapHint[0] = snapHint[1] = 0.0;
    CGlobalSettings* settings = globalSettings.resolve();
    SurfaceLayerData* r = layerAt(currentLayerIndex);
    CControlSurfaceCurves* curves = resolveGraph();
    const double w = lastAreaRect.width, h = lastAreaRect.height;
    // The size test also protects the divisions by w and h below. Hovering or dragging a point
    // rules the hint out, as do hidden points, panning and a pointer outside.
    const bool possible = settings && settings->isCurveDragAddsPoints && snapAddBand && w >= 1.0 && h >= 1.0 &&
        hoveredPoints.count() == 0 && !isValidPair(dragPointId) && curves && !isPointerOutside && !panActive &&
        !(r && r->pointsHidden);
    if (possible) {
        double mouse[2] = {0.0, 0.0};
        getMousePos(mouse, /*useClipRect=*/false, /*relativeToView=*/true);
        // Starts at 0, 0, the value that the test after the search takes as nothing found.
        CurvePoint nearest {0.0, 0.0};
        curves->findNearestCurvePoint(CurvePoint {mouse[0], mouse[1]}, nearest, snapAddBandToCurrent, 12.0);
        if (!isZeroWithin(nearest.x) || !isZeroWithin(nearest.y)) {
            // An existing marker within the same reach of 12 around the curve point takes
            // precedence, and no hint is offered there.
            const bool pointNear = findNearestPointMarker(/*usableOnly=*/true, /*xOnly=*/false, /*anywhere=*/true,
                                       nearest.x, nearest.y, 12.0) >= 0;
            if (!pointNear) {
                // Pixels become fractions, and y turns over because pixels grow downwards. In an
                // area of 400 by 200, the curve point 100, 50 gives 0.25, 0.75.
                snapHint[0] = nearest.x / w;
                snapHint[1] = 1.0 - nearest.y / h;
            }
        }
    }
    if (positionsDiffer(old, snapHint))
        redraw();
}

// ---------------------------------------------------------------- mapping

bool CControlSurfaceBase::axisOf(bool axisY, int32_t layer, AxisRanges& out)
{
    // A false result tells both mapping functions to hand their input back unchanged, so here
    // value and position are the same number.
    if (simpleXYMode && simpleXYIgnoreMinMax)
        return false;
    SurfaceLayerData* r = layerAt(layer);
    if (!r)
        return false;
    out.range = (axisY ? r->minMaxY : r->minMaxX).resolve();
    // A combined parameter holds x in slot 0 and y in slot 1; separate parameters each use slot 0.
    CUIParam* param = r->param(LayerParam::kXY);
    int32_t valueIndex = axisY ? 1 : 0;
    if (!param) {
        param = r->param(axisY ? LayerParam::kY : LayerParam::kX);
        valueIndex = 0;
    }
    if (!out.range || !param)
        return false;
    // The display values at both ends of the parameter, which may differ from the limits of the
    // visible range.
    out.lo = param->normToDisplay(valueIndex, 0.0);
    out.hi = param->normToDisplay(valueIndex, 1.0);
    return true;
}

// Goes from the normalised value to a display value, then to a fraction of the visible range. With
// a parameter from -24 to 24 and a linear range from -12 to 12, the value 0.75 becomes 12 and then
// 1, while 1.0 becomes 24 and then 1.5, so callers must expect results beyond 1.
double CControlSurfaceBase::valueToPosition(bool axisY, int32_t layer, double value)
{
    AxisRanges a;
    if (!axisOf(axisY, layer, a))
        return value;
    const CMinMax& range = *a.range;
    // The range's isLog rules this step as well as the next, so parameter and range are taken to
    // share one kind of scale.
    double d;
    if (range.isLog)
        d = a.lo > 0.0 && a.hi > 0.0 ? std::exp(std::log(a.hi / a.lo) * value + std::log(a.lo)) : a.lo;
    else
        d = a.lo + (a.hi - a.lo) * value;
    double b;
    if (range.isLog)
        b = range.min > 0.0 && range.max > 0.0 ? std::log(d / range.min) / std::log(range.max / range.min) : 0.0;
    else
        b = isZeroWithin(range.max - range.min) ? 0.0 : (d - range.min) / (range.max - range.min);
    // pow of a negative base with a fractional exponent is not a number, hence the 0. With a power
    // of 1 a negative fraction is returned as it is.
    if (!powerIsOne(range.scalePower))
        return b < 0.0 ? 0.0 : std::pow(b, range.scalePower);
    return b;
}

// Undoes valueToPosition in reverse order, with the exponent inverted. With power 0.5 and both
// parameter and range from 0 to 16, the fraction 0.25 becomes 0.0625, then 1, then the value
// 0.0625, which valueToPosition maps back to 0.25.
double CControlSurfaceBase::positionToValue(bool axisY, int32_t layer, double fraction)
{
    AxisRanges a;
    if (!axisOf(axisY, layer, a))
        return fraction;
    const CMinMax& range = *a.range;
    const double min = range.min, max = range.max, p = range.scalePower;
    double v = min;
    if (!range.isLog || (min > 0.0 && max > 0.0)) {
        const double x = powerIsOne(p) ? fraction : std::pow(fraction, 1.0 / p);
        v = range.isLog ? std::exp(std::log(max / min) * x + std::log(min)) : min + (max - min) * x;
    }
    if (range.isLog)
        return a.lo > 0.0 && a.hi > 0.0 ? std::log(v / a.lo) / std::log(a.hi / a.lo) : 0.0;
    // A parameter whose two ends coincide has no span to divide by and gives 0.
    return isZeroWithin(a.hi - a.lo) ? 0.0 : (v - a.lo) / (a.hi - a.lo);
}

// A glued point follows the curve, which may leave the visible range, so its fraction is passed
// through.
double CControlSurfaceBase::clampPositionUnlessGlued(double fraction) const
{
    if (glueApplied)
        return fraction;
    return fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
}

// Compares each axis relative to its own size. Two zeros are equal, and a step from 0 to any other
// finite value counts as a difference, so a hint that appears or vanishes is noticed.
bool CControlSurfaceBase::positionsDiffer(const double a[2], const double b[2])
{
    if (std::fabs(a[0] - b[0]) > (std::fabs(a[0]) + std::fabs(b[0])) * kEps)
        return true;
    return std::fabs(a[1] - b[1]) > (std::fabs(a[1]) + std::fabs(b[1])) * kEps;
}

} // namespace dax
