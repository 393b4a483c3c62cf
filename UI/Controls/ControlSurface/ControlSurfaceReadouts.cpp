// The control surface's readouts: what the readout captions show is
// published as "curpos-" attributes of the surface (frequency, note and
// detune, gain and spectrum level, bandwidth, dynamics, where the box sits,
// what is hidden, the active point's colour), with the two crosshair lines
// and the layer's hover parameter. Runs from the posted
// "update-exported-readouts", at most one pending at a time.
#include "UI/Controls/ControlSurface/ControlSurfaceEvents.h"

#include "Audio/Converters/AudioParamConverterFreq.h"
#include "Core/Text/NumberText.h"
#include "Other/Color.h"
#include "UI/Window/HIDSnapshot.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/UIParam.h"
#include "UI/View/ViewArea.h"

#include <cmath>
#include <cstdio>

namespace dax {

namespace {

// A value with one decimal, rounded half away from zero.
CString oneDecimal(double v)
{
    // Scaled to whole tenths first: 1.25 becomes 12.5, rounds to 13 and reads as 1.3.
    return strFromFixedPoint(roundHalfAwayToInt64(v * 10.0), 1);
}

// A missing parameter does not count as inactive, so an axis without one is not suppressed by it.
bool inactive(CUIParam* p)
{
    return p && !p->checkActive();
}

// Stricter than inactive(): a parameter without a bridge never suppresses the readout here.
bool inactiveWithBridge(CUIParam* p)
{
    return p && p->bridge && !p->checkActive();
}

// One inactive parameter among those that define the range is enough; those that are absent are
// ignored.
bool rangeInactive(CMinMax* range)
{
    return range && (inactive(range->minParam) || inactive(range->maxParam) || inactive(range->rangeParam));
}

} // namespace

// Gives the nearest note of the scale tuned to A4 = 440 Hz and the distance from it. For 450 Hz, s
// is about 0.39, so the result is A4 with 39 cents.
void noteNameOfFrequency(double f, CString& note, int32_t& cents)
{
    note = CString();
    cents = 0;
    // No note below or at 0 Hz, nor for a value that is not a number.
    if (!(f > 0.0) || !std::isfinite(f))
        return;
    // Semitones above 440 Hz, negative below it: 880 Hz gives 12.
    const double s = std::log(f / 440.0) * 17.312340490667562;
    const int64_t n = roundHalfAwayToInt64(s);
    // The remainder keeps the sign of n in C++, so negative values need their own form to land in
    // 0..11. n = -1 gives 11, which is G#, and n = -12 gives 0, which is A.
    const int64_t index = n >= 0 ? n % 12 : ((n + 1) % 12) + 11;
    // Read side by side with sharps, starting from A: index 4 takes C from here and the sharp from
    // the other string, so both must keep the same order and length.
    static const char letters[] = "AABCCDDEFFGG";
    static const char sharps[] = " #  # #  # #";
    char text[32];
    // Octave numbers change at C, not at A, and integer division truncates towards zero, hence the
    // two forms. n = 2 is B4 and n = 3 is C5; below, n = -9 is C4 and n = -10 is B3.
    const int64_t octave = n >= 0 ? (n + 9) / 12 + 4 : (n - 2) / 12 + 4;
    std::snprintf(text, sizeof text, "%c%s%lld", letters[index], sharps[index] == '#' ? "#" : "",
        static_cast<long long>(octave));
    note = CString(text);
    // Measured from the rounded note, so the result lies between -50 and 50.
    cents = int32_t(roundHalfAwayToInt64((s - double(n)) * 100.0));
}

// Clamping comes before scaling, so the bytes stay within 0..255 and fit the two hex digits each
// gets in the colour text. 0.5 becomes 127.5 and rounds to 128.
void colorToBytes(const double rgb[3], int32_t out[3])
{
    for (int32_t i = 0; i < 3; ++i)
        out[i] = int32_t(roundHalfAwayToInt64(clamp01(rgb[i]) * 255.0));
}

// Only raises the hide flags and clears the crosshair; texts and opacities keep their last values
// until the next full update.
ErrorChain* CControlSurfaceEvents::hideReadouts()
{
    for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
        if (ErrorChain* e = setAttrInt(CString(name), 1, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    clearRegionRect(crosshairRegionH);
    clearRegionRect(crosshairRegionV);
    return nullptr;
}

bool CControlSurfaceEvents::readoutSuppressed(SurfaceLayerData& L, bool validPair)
{
    // Only exported axes can suppress the readout, and a combined parameter counts for either
    // axis.
    CUIParam* xy = L.param(LayerParam::kXY);
    if (exportX && (inactiveWithBridge(xy) || inactiveWithBridge(L.param(LayerParam::kX)) ||
                       rangeInactive(L.minMaxX.resolve())))
        return true;
    // An inactive y parameter counts whether it has a bridge or not.
    if (exportY && (inactiveWithBridge(xy) || inactive(L.param(LayerParam::kY)) || rangeInactive(L.minMaxY.resolve()) ||
                       rangeInactive(L.minMaxYAlt.resolve())))
        return true;
    // Bandwidth belongs to a point, so without one an inactive bandwidth parameter does not
    // matter.
    return exportBw && validPair && inactive(L.param(LayerParam::kBw));
}

ErrorChain* CControlSurfaceEvents::publishX(
    SurfaceLayerData& L, const PointPair& pair, double px, double W, double& crossX)
{
    double l;
    // A valid point wins over the snap hint, and the hint over the bare pointer. Only the
    // pointer's position is clamped to 0..1 here.
    if (SurfacePoint* p = isValidPair(pair) ? getPointData(pair) : nullptr)
        l = p->posX;
    else if (snapHint[0] != 0.0 || snapHint[1] != 0.0)
        l = snapHint[0];
    else
        l = clamp01((px - plotRect.x) / W);
    // Handed back in view pixels for the vertical crosshair line, so the line stands at the point
    // or hint and not under the pointer.
    crossX = W * l + plotRect.x;
    double X = 1.0;
    CString text;
    if (CMinMax* range = L.minMaxX.resolve()) {
        // X is a plain value in the range's own unit, which is why formatPlainValue is used here
        // while publishY formats a normalised value. With no bridge on either parameter it is
        // shown as a frequency.
        X = range->fractionToValue(l);
        CUIParam* xy = L.param(LayerParam::kXY);
        CUIParam* x = L.param(LayerParam::kX);
        if (xy && xy->bridge)
            text = xy->bridge->formatPlainValue(0, 0, X);
        else if (x && x->bridge)
            text = x->bridge->formatPlainValue(0, 0, X);
        else
            text = CAudioParamConverterFreq::formatFreq(0, X);
    }
    CString note;
    int32_t cents = 0;
    noteNameOfFrequency(X, note, cents);
    DAX_TRY(setAttribute(CString("curpos-x"), text, true));
    DAX_TRY(setAttribute(CString("curpos-note"), note, true));
    DAX_TRY(setAttribute(CString("curpos-detune"), strConstructFromInt(cents), true));
    return nullptr;
}

// Picks its position in the same order as publishX, so text and crosshair agree on the source.
// Besides the attributes it returns the line's pixel position and the fraction u, which
// publishAlignment needs afterwards.
ErrorChain* CControlSurfaceEvents::publishY(
    SurfaceLayerData& L, const PointPair& pair, double py, double H, double& crossY, double& u)
{
    SurfacePoint* p = isValidPair(pair) ? getPointData(pair) : nullptr;
    if (p)
        u = glueApplied ? p->glueCurveValue : p->posY;
    else if (snapHint[0] != 0.0 || snapHint[1] != 0.0)
        u = snapHint[1];
    else
        u = clamp01(1.0 - (py - plotRect.y) / H);
    // For an anchor point the line sits a fixed 15 scaled pixels above the lower edge whatever u
    // says. Otherwise the fraction is turned over: u 0.25 with H 200 and the plot at 0 gives 150.
    crossY = p && p->kind == kPointKindAnchor ? plotRect.y + H - 15.0 * windowScale() : (1.0 - u) * H + plotRect.y;

    // The index must belong to L, since positionToValue looks the layer up again. When the pair
    // does not lead to L, the current layer is used.
    const int32_t layer = int32_t(&L == layerAt(pair.layer) ? pair.layer : currentLayerIndex);
    // The bridges take normalised values, so the position is mapped back first. Without a bridge
    // the visible range turns u into a plain number.
    const double v = positionToValue(true, layer, u);
    CString text;
    CUIParam* xy = L.param(LayerParam::kXY);
    CUIParam* y = L.param(LayerParam::kY);
    if (xy && xy->bridge)
        text = xy->bridge->formatNormValue(1, 0, v);
    else if (y && y->bridge)
        text = y->bridge->formatNormValue(0, 0, v);
    else if (CMinMax* range = L.minMaxY.resolve())
        text = oneDecimal(range->fractionToValue(u));

    CString alt;
    CMinMax* altRange = L.minMaxYAlt.resolve();
    CView* altView = scrollerBaseViewYAlt.resolve();
    if (altRange && altView && altView->area && area) {
        double ya;
        // The second axis belongs to another view, so the point's pixel row is moved from this
        // area's origin to that view's. Without a point, that view is asked for the pointer
        // itself.
        if (p) {
            ya = (1.0 - p->posY) * H + plotRect.y + area->areaRect.y - altView->area->areaRect.y;
        } else {
            double m[2] = {0.0, 0.0};
            altView->getMousePos(m, false, true);
            ya = m[1];
        }
        const double h = altView->area->areaRect.height;
        // Row 0 is the top of the range and the last row the bottom: with height 101, row 25 gives
        // 0.75. A height of 1 would divide by zero and gives 0.
        const double f = h - 1.0 == 0.0 ? 0.0 : clamp01(1.0 - ya / (h - 1.0));
        alt = oneDecimal(altRange->fractionToValue(f));
    }
    CHIDSnapshot* snapshot = getHIDSnapshot();
    // Holding Ctrl shows the gain even when it is switched off. Only the text depends on this; the
    // crosshair position and the second axis do not.
    const bool shown = gainShown || (snapshot && snapshot->isCtrl);
    const CString yText = shown ? text : CString();
    DAX_TRY(setAttribute(CString("curpos-y"), yText, true));
    DAX_TRY(setAttrDouble(CString("curpos-y-opacity"), yText.isEmpty() ? 0.0 : 1.0, true));
    DAX_TRY(setAttribute(CString("curpos-y-alt"), alt, true));
    return nullptr;
}

// Shows the point's bandwidth for kBw and its dynamics for whichever other parameter is passed.
// Without a point or a bridge the text is emptied and the opacity set to 0, so no old value stays
// visible.
ErrorChain* CControlSurfaceEvents::publishValueText(
    SurfaceLayerData& L, const PointPair& pair, LayerParam which, const char* name, const char* opacityName)
{
    CString text;
    CUIParam* param = L.param(which);
    SurfacePoint* p = isValidPair(pair) ? getPointData(pair) : nullptr;
    if (p && param && param->bridge)
        text = param->bridge->formatNormValue(0, 0, which == LayerParam::kBw ? p->bandwidth : p->dynamics);
    DAX_TRY(setAttribute(CString(name), text, true));
    DAX_TRY(setAttrDouble(CString(opacityName), text.isEmpty() ? 0.0 : 1.0, true));
    return nullptr;
}

// Moves the box to the other edge when the horizontal line comes within 30 pixels of the one it
// occupies. With a clip area from 0 to 300, y 280 sends it from bottom to top, and only y below 30
// sends it back; in between nothing changes, so the box does not flicker.
ErrorChain* CControlSurfaceEvents::publishAlignment(bool haveU, double u)
{
    const CString& current = getAttrString("curpos-alignment");
    // A fixed readout stays at the top and merely leaves the bottom if it was there.
    if (readoutPositionFixed) {
        if (current == CString("bottom"))
            DAX_TRY(setAttribute(CString("curpos-alignment"), CString("top"), true));
        return nullptr;
    }
    // haveU is false when y was not published in this run; the box then stays where it is.
    if (!haveU || !area)
        return nullptr;
    const bool bottom = current == CString("bottom");
    const double T = area->clipRect.y, B = area->clipRect.y + area->clipRect.height;
    const double y = area->areaRect.y + (1.0 - u) * area->areaRect.height;
    if (bottom && y > B - 30.0)
        DAX_TRY(setAttribute(CString("curpos-alignment"), CString("top"), true));
    else if (!bottom && y < T + 30.0)
        DAX_TRY(setAttribute(CString("curpos-alignment"), CString("bottom"), true));
    return nullptr;
}

// At most one of the two value groups is shown: one for a focused point on the current layer, the
// other for one on a different layer. With no valid focus both are hidden and the colour keeps its
// last value.
ErrorChain* CControlSurfaceEvents::publishFocusFlags()
{
    const PointPair f = focusedPoint;
    bool valid = false;
    if (!f.isNone()) {
        int32_t count = 0, maxCount = 0;
        DAX_TRY(getPointCount(f.layer, count, maxCount, -1));
        // The focus can outlast its point, so the index is checked against the layer's present
        // count.
        valid = f.point < count;
    }
    DAX_TRY(setAttrInt(CString("curpos-hide-values"), valid && f.layer == currentLayerIndex ? 0 : 1, true));
    DAX_TRY(setAttrInt(CString("curpos-hide-td-values"), valid && f.layer != currentLayerIndex ? 0 : 1, true));
    if (!valid)
        return nullptr;
    for (int32_t i = 0; i < pointMarkers.count; ++i) {
        const PointMarker& m = *pointMarkers[i];
        if (!(m.pair() == f))
            continue;
        CString color = m.colorName;
        // A band that is switched off keeps its marker's named colour. The width test protects the
        // division that follows.
        if (colorizedBandsEnabled && area && area->areaRect.width > 0.0 && !m.isSwitchedOff) {
            double rgb[3];
            // The hue follows the marker's horizontal place within the area, from 0 at the left
            // edge to 1 at the right.
            CColor::hueToRGB((m.pixelX - area->areaRect.x) / area->areaRect.width, rgb[0], rgb[1], rgb[2]);
            int32_t b[3];
            colorToBytes(rgb, b);
            char text[16];
            // The colour 1, 0.5, 0 becomes #ff8000.
            std::snprintf(text, sizeof text, "#%02x%02x%02x", b[0], b[1], b[2]);
            color = CString(text);
        }
        DAX_TRY(setAttribute(CString("curpos-active-color"), color, true));
        break;
    }
    return nullptr;
}

// Settles the position first, then the point and layer, and then publishes. The crosshair is drawn
// last because publishX and publishY supply its coordinates.
ErrorChain* CControlSurfaceEvents::updateExportedReadouts()
{
    if (!(exportX || exportY || exportBw || exportDyn) || layers.count == 0) {
        clearRegionRect(crosshairRegionH);
        clearRegionRect(crosshairRegionV);
        return nullptr;
    }
    // Less one, so that the last pixel maps to 1: a width of 401 gives 400. The lower bound of 1.1
    // keeps W and H at 0.1 or more, so the divisions by them never meet zero.
    const double W = std::fmax(1.1, plotRect.width) - 1.0;
    double H = std::fmax(1.1, plotRect.height) - 1.0;
    double pointer[2] = {0.0, 0.0};
    getMousePos(pointer, false, true);
    double px = pointer[0], py = pointer[1];
    const bool hidden = isPointerOutside || panActive;
    // The -1 in each line marks it as not placed. It stays there when the axis is not exported or
    // the readout is hidden, and the region is then cleared.
    double cross[4] = {0.0, -1.0, 0.0, 1.0}; // horizontal line: x, y, width, height
    double crossV[4] = {-1.0, 0.0, 1.0, 0.0};

    double at[2];
    if (dragSegment >= 0 && getReadoutPointPosition(at)) {
        px = at[0];
        py = at[1];
        // Takes back the pixel subtracted above, so a dragged segment is measured against the full
        // height.
        H += 1.0;
    } else if (hoveredSegment >= 0 && hoveredSegment < segmentLines.count) {
        const SegmentLine& line = *segmentLines[hoveredSegment];
        // The segment's ends include the area's origin and the pointer does not, so the origin is
        // removed before the two are combined.
        const double ox = area ? area->areaRect.x : 0.0, oy = area ? area->areaRect.y : 0.0;
        const double sx = line.points[0].x - ox, sy = line.points[0].y - oy;
        const double dx = line.points[1].x - ox - sx, dy = line.points[1].y - oy - sy;
        // Projects the pointer onto the segment, J being the dot product and d2 the squared
        // length. For a segment from 0, 0 to 10, 0 and the pointer at 4, 3, J is 40 and d2 is 100,
        // which gives 4, 0.
        const double J = (px - sx) * dx + (py - sy) * dy, d2 = dx * dx + dy * dy;
        // Before the start, or with both ends in one place, the start is taken; this also keeps
        // the division below away from zero.
        if (J <= 0.0 || d2 == 0.0) {
            px = sx;
            py = sy;
        } else if (J >= d2) {
            px = sx + dx;
            py = sy + dy;
        } else {
            px = sx + dx * J / d2;
            py = sy + dy * J / d2;
        }
    }

    // A running sweep comes before the hovered point, and the focused point counts only while it
    // is being dragged without a rubber band. If none applies, the readout follows the pointer or
    // the snap hint.
    PointPair pair;
    if (sweep.isActive())
        pair = sweep.currentPoint;
    else if (!hoveredPointId.isNone())
        pair = hoveredPointId;
    else if (!focusedPoint.isNone() && pointDrag.isDragging() && !rubberBandActive)
        pair = focusedPoint;
    const int32_t layer = pair.isNone() ? currentLayerIndex : pair.layer;
    SurfaceLayerData* L = layerAt(layer);
    if (!L)
        return nullptr;
    const bool validPair = !pair.isNone();
    // Returns before the focus flags and the hover parameter are updated, so these keep their
    // state while the readout is suppressed.
    if (!hidden && readoutSuppressed(*L, validPair))
        return hideReadouts();

    if (exportX && !hidden)
        DAX_TRY(publishX(*L, pair, px, W, crossV[0]));
    if (!focusedPoint.isNone())
        if (SurfacePoint* p = L->pointAt(focusedPoint.point))
            DAX_TRY(setAttrDouble(CString("curpos-x-norm"), p->posX, true));
    bool haveU = false;
    double u = 0.0;
    if (exportY && !hidden) {
        DAX_TRY(publishY(*L, pair, py, H, cross[1], u));
        haveU = true;
    }
    if (exportBw && !hidden)
        DAX_TRY(publishValueText(*L, pair, LayerParam::kBw, "curpos-bw", "curpos-bw-opacity"));
    if (exportDyn && !hidden)
        DAX_TRY(publishValueText(*L, pair, LayerParam::kDyn, "curpos-dyn", "curpos-dyn-opacity"));
    DAX_TRY(publishAlignment(haveU, u));
    DAX_TRY(setAttrInt(CString("curpos-hide-labels"), hidden ? 1 : 0, true));
    DAX_TRY(setAttrInt(CString("curpos-hide-spectrum"), hidden ? 1 : 0, true));
    DAX_TRY(publishFocusFlags());
    if (CUIParam* hover = L->param(LayerParam::kHover)) {
        UIParamValue v;
        // Counted from 1 so that 0 can mean no point: point 2 is written as 3.
        v.values[0] = validPair ? double(pair.point + 1) : 0.0;
        hover->setValue(0, -1, v);
    }
    const double aw = area ? area->areaRect.width : 0.0, ah = area ? area->areaRect.height : 0.0;
    // Each line spans the whole area but is one pixel thick; a negative coordinate means it was
    // not placed in this run.
    if (cross[1] >= 0.0)
        setRegionRect(crosshairRegionH, 0.0, cross[1], aw, 1.0);
    else
        clearRegionRect(crosshairRegionH);
    if (crossV[0] >= 0.0)
        setRegionRect(crosshairRegionV, crossV[0], 0.0, 1.0, ah);
    else
        clearRegionRect(crosshairRegionV);
    return nullptr;
}

} // namespace dax
