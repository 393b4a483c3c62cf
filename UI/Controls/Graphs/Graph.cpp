/*
 * Turns filter responses into curve records and those into span records that each tile draws.
 * Attribute setters and events mostly just set dirty flags or the highlight and ask for a redraw;
 * the work waits for prepareContent, which brings the frequency range, the curve list and the span
 * list up to date in that order. Each step relies on the one before: a new range makes the curves
 * stale, and spans hold raw pointers into the curve records. The highlight change is baked into
 * each curve as a start and an end opacity, so a fade tick moves one shared progress value and
 * rebuilds nothing. The control surface reads the finished curves back through the two query
 * methods at the end.
 */
#include "UI/Controls/Graphs/Graph.h"

#include "Core/Objects/AttrMap.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Other/Brush.h"
#include "UI/Visual/ControlSurfaceExtern.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Visual/FilterResponse.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Window/UpdateTimer.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

constexpr double kEps = 2.2204461e-16;
// A highlight change this soon after set-up or a group change is no user's
// doing: it shows at once.
constexpr double kNoFadeWindow = 0.1;
// Areas narrower or lower than this count as having no size, which keeps the divisions by width
// and height away from zero.
constexpr double kTinyExtent = 0.00001;

// The tolerance is relative to x itself, so even 1e-300 counts as non-zero. The result is false
// for 0, and also for NaN and the infinities, because the strict comparison then fails.
bool isNonZero(double x)
{
    return std::fabs(x) > kEps * std::fabs(x);
}

bool contains(const CInlineArray<int32_t>& list, int32_t value)
{
    for (int32_t v : list)
        if (v == value)
            return true;
    return false;
}

// The two lists must be different objects: resetting the count of the target would empty the
// source as well.
void copyList(CInlineArray<int32_t>& to, const CInlineArray<int32_t>& from)
{
    to.count = 0;
    for (int32_t v : from)
        to.append(v);
}

} // namespace

// ---------------------------------------------------------------- class

void CGraph::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetAttr(info, "current-alt-filter", DAX_ATTR_THUNK(CGraph, attrCurrentAltFilter));
    classInfoSetAttr(info, "current-alt-group", DAX_ATTR_THUNK(CGraph, attrCurrentAltGroup));
    classInfoSetAttr(info, "current-graph", DAX_ATTR_THUNK(CGraph, attrCurrentGraph));
    classInfoSetAttr(info, "is-glued-mode", DAX_ATTR_THUNK(CGraph, attrIsGluedMode));
    classInfoSetAttr(info, "is-show-all-graphs", DAX_ATTR_THUNK(CGraph, attrIsShowAllGraphs));
    classInfoSetAttr(info, "is-sum-ignores-current-graph", DAX_ATTR_THUNK(CGraph, attrIsSumIgnoresCurrentGraph));
    classInfoSetAttr(info, "is-sweep-mode", DAX_ATTR_THUNK(CGraph, attrIsSweepMode));
    classInfoSetAttr(info, "summary-alt-group", DAX_ATTR_THUNK(CGraph, attrSummaryAltGroup));
    classInfoSetEventWithArgs(info, "band-mode-changed", DAX_EVENT_ARGS_THUNK(CGraph, onBandModeChanged));
    classInfoSetEvent(
        info, "colorized-bands-enable-changed", DAX_EVENT_THUNK(CGraph, onColorizedBandsEnableChanged));
    classInfoSetEvent(info, "fade-timer", DAX_EVENT_THUNK(CGraph, onFadeTimer));
    classInfoSetEvent(info, "filter-response-change", DAX_EVENT_THUNK(CGraph, onFilterResponseChange));
    classInfoSetEvent(info, "group-change", DAX_EVENT_THUNK(CGraph, onGroupChange));
    classInfoSetEvent(info, "min-max-freq-update", DAX_EVENT_THUNK(CGraph, onMinMaxFreqUpdate));
    classInfoSetEvent(info, "min-max-gain-update", DAX_EVENT_THUNK(CGraph, onMinMaxGainUpdate));
}

// The curve list and the colour cache hold owning raw pointers, so their entries are deleted by
// hand. The spans go first because they point into the curves' point arrays.
CGraph::~CGraph()
{
    spans.count = 0;
    clearCurves();
    for (CPooled<CColorizeCache>* entry : bandColorCache)
        delete entry;
    bandColorCache.count = 0;
}

ErrorChain* CGraph::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    controlSurface.init(this, emptyString, emptyString, nullptr, CString("control-surface"));
    controlSurface.listen(CString("band-mode-changed"), CString("band-mode-changed"));
    controlSurface.listen(CString("colorized-bands-enable-changed"), CString("colorized-bands-enable-changed"));

    brushSizeCurrent = getAttrDouble("brush-size-current");
    brushSizeSummary = getAttrDouble("brush-size-summary");
    brushSizeWeighted = getAttrDouble("brush-size-weighted");
    colorizedBandsOpacity = getAttrDouble("colorized-bands-opacity");
    colorizedBandsOpacityDamping = getAttrDouble("colorized-bands-opacity-damping");
    findColorModifier();

    // Both times start at the present, so a highlight set straight after init falls inside
    // kNoFadeWindow and appears without a fade.
    fadeStartTime = now();
    fadeTime = getAttrDouble("fade-time");
    groupChangeTime = now();
    useWeights = getAttrBool("is-use-weights");

    if (ErrorChain* e = findObjectByAttr(groupSelector, CString("group-selector"), true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    listenObject(groupSelector->getFullName(), CString("group-change"), CString("group-change"));

    filterResponse.init(this, emptyString, emptyString, nullptr, CString("filter-response"));
    filterResponse.required = true;
    filterResponseAltCurrent.init(this, emptyString, emptyString, nullptr, CString("filter-response-alt-current"));
    filterResponseAltSummary.init(this, emptyString, emptyString, nullptr, CString("filter-response-alt-summary"));
    zeroLevelRuler.init(this, emptyString, emptyString, nullptr, CString("zero-level-ruler"));
    emptyResponseShown = getAttrBool("is-empty-filter-response-shown");

    if (colorTable) {
        static const char* const kSlotAttrs[] = {
            "current-color", "current-alt-color", "summary-color", "summary-alt-color", "weighted-color", "line-color"};
        // The slot number doubles as the index into kSlotAttrs, so the names there must stay in
        // the order of the kSlot constants, from kSlotCurrent (0) to kSlotLine (5).
        for (int32_t slot = 0; slot <= kSlotLine; ++slot)
            colorTable->setSlotName(slot, getAttrString(kSlotAttrs[slot]));
    }
    return nullptr;
}

void CGraph::findColorModifier()
{
    // Looked up once: a theme changes its colours in place, so the pointer
    // stays good. The palette is the root table's (a view's own table takes
    // it at its first update).
    const CViewColorTable* table = colorTable && colorTable->rootTable ? colorTable->rootTable : colorTable;
    // Without a table or a palette the modifier stays null, and prepareCurveLooks hands that null
    // on to colorizeFromTint.
    CDynamicPalette* palette = table ? table->palette : nullptr;
    colorModifier = palette ? palette->findColor(getAttrString("colorized-bands-color-modifier"), 0.0) : nullptr;
}

ErrorChain* CGraph::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    fadeTimer.init(this, emptyString, emptyString, nullptr, CString("fade-timer"));
    fadeTimer.required = true;
    fadeTimer.listen(CString("tick"), CString("fade-timer"));
    minMaxFreq.init(this, emptyString, emptyString, nullptr, CString("min-max-freq"));
    minMaxFreq.required = true;
    minMaxFreq.listen(CString("min-max-update"), CString("min-max-freq-update"));
    minMaxGain.init(this, emptyString, emptyString, nullptr, CString("min-max-gain"));
    minMaxGain.required = true;
    minMaxGain.listen(CString("min-max-update"), CString("min-max-gain-update"));
    // All three responses share one handler, so an update of any of them rebuilds the whole curve
    // list.
    for (CTarget<CFilterResponse>* response : {&filterResponse, &filterResponseAltCurrent, &filterResponseAltSummary})
        response->listen(CString("update"), CString("filter-response-change"));
    return nullptr;
}

ErrorChain* CGraph::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Both rectangles enter the visible frequency range and the column count, so a move or a
    // resize has to recompute them before the next curves are built.
    rangeDirty = true;
    return nullptr;
}

double CGraph::now()
{
    return getTime();
}

// Gives null when the reference resolves to nothing or to a view without the surface interface;
// callers test for it.
CControlSurfaceExtern* CGraph::getControlSurface()
{
    return dynamic_cast<CControlSurfaceExtern*>(controlSurface.resolve());
}

// Flags are only ever raised here, so several changes before one frame add up. The summaries flag
// is consumed inside rebuildCurves, so raising it without the curves flag would leave it waiting
// for the next rebuild.
void CGraph::changed(bool curvesChanged, bool summariesChanged)
{
    curvesDirty = curvesDirty || curvesChanged;
    summariesDirty = summariesDirty || summariesChanged;
    redraw();
}

// Returns true only for a real change, which lets the attribute setters skip the rebuild when the
// same value is written again. setIndex follows the same rule.
bool CGraph::setFlag(bool& field, CAttrValue& value)
{
    const bool v = value.getBool();
    if (v == field)
        return false;
    field = v;
    return true;
}

bool CGraph::setIndex(int32_t& field, CAttrValue& value)
{
    const int32_t v = value.getInt();
    if (v == field)
        return false;
    field = v;
    return true;
}

// ---------------------------------------------------------------- attributes

ErrorChain* CGraph::attrCurrentAltFilter(CAttrValue& value)
{
    if (setIndex(currentAltFilter, value))
        changed(true, false);
    return nullptr;
}

ErrorChain* CGraph::attrCurrentAltGroup(CAttrValue& value)
{
    if (setIndex(currentAltGroup, value))
        changed(true, false);
    return nullptr;
}

ErrorChain* CGraph::attrCurrentGraph(CAttrValue& value)
{
    setCurrentGraph(value.getInt());
    // The summaries depend on which band is current in this mode, so the stored sums must be
    // recalculated too. This runs even when setCurrentGraph found the highlight unchanged and
    // returned early.
    if (sumIgnoresCurrentGraph)
        changed(true, true);
    return nullptr;
}

ErrorChain* CGraph::attrIsGluedMode(CAttrValue& value)
{
    if (setFlag(gluedMode, value))
        changed(true, false);
    return nullptr;
}

ErrorChain* CGraph::attrIsShowAllGraphs(CAttrValue& value)
{
    if (setFlag(showAllGraphs, value))
        changed(true, false);
    return nullptr;
}

ErrorChain* CGraph::attrIsSumIgnoresCurrentGraph(CAttrValue& value)
{
    if (setFlag(sumIgnoresCurrentGraph, value))
        changed(true, true);
    return nullptr;
}

ErrorChain* CGraph::attrSummaryAltGroup(CAttrValue& value)
{
    if (setIndex(summaryAltGroup, value))
        changed(true, false);
    return nullptr;
}

ErrorChain* CGraph::attrIsSweepMode(CAttrValue& value)
{
    if (!setFlag(sweepMode, value))
        return nullptr;
    // setCurrentGraph replaces the index while sweeping, so the attribute is read again on both
    // switches. With the attribute at 2 and five bands, turning the sweep on selects band 4 and
    // turning it off returns to band 2.
    setCurrentGraph(getAttrInt("current-graph"));
    changed(true, false);
    return nullptr;
}

// ---------------------------------------------------------------- events

ErrorChain* CGraph::onBandModeChanged(CAttrMap& args)
{
    // A missing index argument counts as band 0; an index outside the curve list is ignored.
    CAttrValue* arg = attrMapFind(args, "index");
    const int32_t index = arg ? arg->getInt() : 0;
    CFilterResponse* response = filterResponse.getChecked();
    if (!response || index < 0 || index >= response->curveCount())
        return nullptr;
    // The band changed its mode: its meter weighting no longer applies.
    FilterResponseCurve& curve = *response->curves[index];
    // Dating the last activity back by the full timeout makes the band look as if its inactive
    // time had already run out.
    curve.lastActivityTime = now() - response->inactiveTimeout;
    curve.weight = 1.0;
    curve.isWeightDirty = true;
    return nullptr;
}

ErrorChain* CGraph::onColorizedBandsEnableChanged()
{
    // Switching the mode changes who decides the highlighted set: the surface while colorized
    // bands are on, otherwise the current band alone. Setting the same index again rebuilds the
    // set by the new rule.
    setCurrentGraph(getAttrInt("current-graph"));
    return nullptr;
}

ErrorChain* CGraph::onFadeTimer()
{
    if (!isFading)
        return nullptr;
    const double elapsed = now() - fadeStartTime;
    // A fade time of 0 jumps to the end instead of dividing by zero. Otherwise 0.15 s into a 0.6 s
    // fade gives a progress of 0.25.
    fadeProgress = isNonZero(fadeTime) ? std::clamp(elapsed / fadeTime, 0.0, 1.0) : 1.0;
    redraw();
    // The curve list is not rebuilt at the end of a fade. Curves of bands that left stay in it,
    // but at progress 1 they show their end opacity, and appendSpans skips those that reach 0.
    if (elapsed > fadeTime) {
        fadeProgress = 1.0;
        isFading = false;
        previousGraph = -1;
        previousHighlightSet.count = 0;
    }
    return nullptr;
}

ErrorChain* CGraph::onFilterResponseChange()
{
    changed(true, false);
    return nullptr;
}

ErrorChain* CGraph::onGroupChange()
{
    // Forgetting the old highlight stops bands of the former group from fading out in the new one.
    // With colorized bands off it also defeats the early return in setCurrentGraph, which would
    // otherwise take the same index in a new group for no change.
    currentGraph = -1;
    highlightSet.count = 0;
    previousGraph = -1;
    previousHighlightSet.count = 0;
    // Must come before setCurrentGraph, which compares against this time to decide that the new
    // highlight appears at once.
    groupChangeTime = now();
    setCurrentGraph(getAttrInt("current-graph"));
    return nullptr;
}

ErrorChain* CGraph::onMinMaxFreqUpdate()
{
    // The curves flag is not needed here: updateFrequencyRange raises it once a valid range has
    // been passed to the responses.
    rangeDirty = true;
    redraw();
    return nullptr;
}

ErrorChain* CGraph::onMinMaxGainUpdate()
{
    // Gain affects only the vertical placement done in addCurve, so the frequency range stays as
    // it is.
    changed(true, false);
    return nullptr;
}

// ---------------------------------------------------------------- highlight

void CGraph::setCurrentGraph(int32_t index)
{
    if (sweepMode) {
        // The sweep adds its band last.
        CFilterResponse* response = filterResponse.getChecked();
        index = response ? response->curveCount() - 1 : -1;
    }
    // Setting the same index again keeps previousGraph, so a fade in progress does not lose the
    // band it is leaving.
    if (index != currentGraph) {
        previousGraph = currentGraph;
        currentGraph = index;
    }
    CControlSurfaceExtern* surface = getControlSurface();
    if (surface && surface->isColorizedBandsEnabled()) {
        // The surface fills both sets itself and reports whether anything changed; on false, the
        // running fade and the curves are left alone.
        if (!surface->updateSelectedIndices(currentGraph, highlightSet, previousHighlightSet))
            return;
    } else {
        if (highlightSet.count == 1 && highlightSet[0] == currentGraph)
            return;
        // The old set has to be saved before it is overwritten, because addCurve derives the start
        // opacity from it and the end opacity from the new one. An index of -1 is stored like any
        // other and matches no band, so nothing is highlighted.
        copyList(previousHighlightSet, highlightSet);
        highlightSet.count = 0;
        highlightSet.append(currentGraph);
    }
    changed(true, false);
    fadeStartTime = now();
    // With a group change at 10.00 s, a call at 10.05 s shows the result at once, while one at
    // 10.20 s starts a fade from progress 0.
    const bool instant = fadeStartTime - groupChangeTime < kNoFadeWindow;
    fadeProgress = instant ? 1.0 : 0.0;
    isFading = !instant;
}

// ---------------------------------------------------------------- curves

void CGraph::updateFrequencyRange()
{
    const ViewRect& p = lastAreaRect;
    const ViewRect& v = lastClipRect;
    // The caller has already cleared rangeDirty, so a view without size waits for the next area or
    // range update to raise it again.
    if (p.width < kTinyExtent || p.height < kTinyExtent)
        return;
    curveOrigin = {v.x, v.y};
    // Fractions are relative to the whole area, not its visible part. An area at x 100 with width
    // 400, clipped to x 200 and width 200, gives 0.25 to 0.75 over 200 columns.
    const double tLeft = (v.x - p.x) / p.width;
    const double tRight = tLeft + v.width / p.width;
    const int32_t columns = roundHalfAwayToInt32(v.width);
    const CMinMax* range = minMaxFreq.getChecked();
    if (!range)
        return;
    const double fLeft = range->fractionToValue(tLeft);
    const double fRight = range->fractionToValue(tRight);
    // Written as a negated test so that NaN is refused along with zero, negative and reversed
    // limits. The responses then keep their former range.
    if (!(0.0 < fLeft && fLeft < fRight))
        return;
    if (CFilterResponse* main = filterResponse.getChecked())
        main->setFrequencyRange(columns, fLeft, fRight);
    for (CTarget<CFilterResponse>* alt : {&filterResponseAltCurrent, &filterResponseAltSummary})
        if (CFilterResponse* response = alt->resolve())
            response->setFrequencyRange(columns, fLeft, fRight);
    curvesDirty = true;
}

// Spans still point into the deleted records afterwards, so the span list must be emptied before
// anything is drawn; prepareContent does so right after the rebuild.
void CGraph::clearCurves()
{
    for (GraphCurve* curve : curves)
        delete curve;
    curves.count = 0;
}

ErrorChain* CGraph::rebuildCurves()
{
    CControlSurfaceExtern* surface = getControlSurface();
    clearCurves();
    // The sums must be marked before any addCurve call, since that is where the summary responses
    // are fetched.
    if (summariesDirty) {
        summariesDirty = false;
        for (CTarget<CFilterResponse>* r : {&filterResponse, &filterResponseAltCurrent, &filterResponseAltSummary})
            if (CFilterResponse* response = r->resolve())
                response->isSumDirty = true;
    }
    CFilterResponse* altCurrent = filterResponseAltCurrent.resolve();
    // The group index serves only as an on/off condition here; the filter index picks the curve.
    if (altCurrent && currentAltGroup >= 0 && currentAltFilter >= 0)
        addCurve(altCurrent, CurveKind::band, currentAltFilter, false);
    CFilterResponse* altSummary = filterResponseAltSummary.resolve();
    if (altSummary && summaryAltGroup >= 0)
        addCurve(altSummary, CurveKind::summary, -1, false);
    if (CFilterResponse* main = filterResponse.getChecked()) {
        if (useWeights) {
            addCurve(main, CurveKind::summary, -1, true);
            if (currentGraph >= 0)
                addCurve(main, CurveKind::weighted, currentGraph, true);
            // The outgoing band gets its own weighted curve so it can fade out; the comparison
            // prevents adding the same band twice. addCurve still drops it when no fade is running
            // and all graphs are not shown.
            if (previousGraph >= 0 && previousGraph != currentGraph)
                addCurve(main, CurveKind::weighted, previousGraph, true);
        }
        // List order is drawing order, so the main summary added after this loop lies on top of
        // the bands.
        for (int32_t g = 0; g < main->curveCount(); ++g)
            addCurve(main, CurveKind::band, g, true);
        addCurve(main, CurveKind::summary, -1, true);
    }
    // The surface is refreshed last, when the list its curve queries read is complete.
    if (surface)
        if (ErrorChain* e = surface->refresh())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CGraph::addCurve(CFilterResponse* response, CurveKind kind, int32_t graph, bool isMain)
{
    const CMinMax* gain = minMaxGain.getChecked();
    if (!gain)
        return;
    const double gMin = gain->min, gMax = gain->max, span = gMax - gMin;
    // An empty gain range has no vertical scale, and the division by span below would fail, so no
    // curve is added.
    if (!isNonZero(span))
        return;
    const bool mainBand = isMain && kind != CurveKind::summary;
    const bool inSet = contains(highlightSet, graph);
    const bool inPrevious = contains(previousHighlightSet, graph);
    // Bands outside both sets are hidden at either end of the fade and need no record. Alternative
    // and summary curves skip this filter.
    if (mainBand && !showAllGraphs) {
        if (!inSet && !inPrevious)
            return;
        if (kind == CurveKind::weighted && !inSet && !isFading)
            return;
    }

    const CInlineArray<double>* data = nullptr;
    const CInlineArray<double>* under = nullptr;
    auto* curve = new GraphCurve;
    // Appended before it is filled, so the list owns the record from the start.
    curves.append(curve);
    switch (kind) {
    case CurveKind::band:
        data = response->getResponse(graph);
        under = gluedMode ? response->getSummaryResponse(false) : nullptr;
        curve->brushSize = brushSizeCurrent;
        curve->colorSlot = isMain ? kSlotCurrent : kSlotCurrentAlt;
        curve->isCurrent = isMain && graph == currentGraph;
        curve->isAlternative = !isMain;
        curve->bandIndex = isMain ? graph : -1;
        break;
    case CurveKind::weighted:
        data = response->getWeightedResponse(graph);
        curve->colorSlot = kSlotWeighted;
        curve->brushSize = brushSizeWeighted;
        break;
    case CurveKind::summary:
        data = response->getSummaryResponse(sumIgnoresCurrentGraph);
        curve->brushSize = brushSizeSummary;
        curve->isSummary = true;
        curve->colorSlot = isMain ? kSlotSummary : kSlotSummaryAlt;
        curve->isAlternative = !isMain;
        break;
    }

    // Without show-all a joining band runs from 0 to 1 and a leaving one from 1 to 0; with it, 0.5
    // takes the place of 0 for band curves. Weighted curves keep 0 as their base and are shown for
    // the current band alone. Other curves keep the default 1 to 1.
    if (mainBand) {
        const bool isShown = kind == CurveKind::band ? inSet : graph == currentGraph;
        const double base = kind == CurveKind::band && showAllGraphs ? 0.5 : 0.0;
        curve->alphaFrom = inPrevious ? 1.0 : base;
        curve->alphaTo = isShown ? 1.0 : base;
        curve->isHighlightedBand = curve->bandIndex >= 0 && (isShown || inPrevious);
    }

    const ViewRect& p = lastAreaRect;
    // Equals the top of the area while curveOrigin matches the present clip: origin 80, clip y 80
    // and area y 50 give 50. With gains from -12 to 12 over 240 pixels, scaleY is 10 and a gain of
    // 6 lands at y 110.
    const double top = curveOrigin.y - (lastClipRect.y - p.y);
    const double scaleY = p.height / span;
    const int32_t n = data ? data->count : 0;
    if (n >= 2) {
        curve->points.setCount(n, CurvePoint {0.0, 0.0});
        curve->perColumn = true;
        curve->isFlat = true;
        const int32_t underCount = under ? std::min(under->count, n) : 0;
        if (underCount > 0)
            curve->underlay.setCount(n, CurvePoint {0.0, 0.0});
        for (int32_t i = 0; i < n; ++i) {
            double v = (*data)[i];
            // Flatness is judged on the band's own value, before glued mode replaces it with a
            // difference.
            if (isNonZero(v))
                curve->isFlat = false;
            const double x = curveOrigin.x + i;
            if (i < underCount) {
                // With a summary of 5 and a band value of 3, the curve is drawn at 2 and the
                // underlay at 5, so the gap between them is the band's share.
                v = (*under)[i] - v;
                curve->underlay[i] = {x, top + scaleY * (gMax - (*under)[i])};
            }
            curve->points[i] = {x, top + scaleY * (gMax - v)};
        }
        // A summary at zero everywhere is still drawn and can still be found by the nearest-point
        // query.
        if (curve->isSummary)
            curve->isFlat = false;
    } else if (emptyResponseShown) {
        // A response with fewer than two values is shown as a level line at half height. Its two
        // points are a whole area width apart, hence perColumn is false.
        curve->points.append({curveOrigin.x, top + p.height * 0.5});
        curve->points.append({curveOrigin.x + p.width, top + p.height * 0.5});
        curve->perColumn = false;
        curve->isFlat = false;
    } else {
        curve->isFlat = true;
    }
    // Needs the final points, so it comes after every branch above; a curve without points gets
    // bounds for a count of 0.
    curve->pointBounds.setCount(graphBoundsEntries(curve->points.count), 0.0);
    computeGraphBounds(curve->points.items, curve->points.count, curve->pointBounds.items);
}

// ---------------------------------------------------------------- frame

void CGraph::prepareCurveLooks()
{
    // The three lists run parallel to curves: entry i of each belongs to curve i, so every pass of
    // the loop must append to all of them, even a null colour, which appendSpans skips.
    curveColors.count = 0;
    curveBrushes.count = 0;
    curveFillOpacities.count = 0;
    CControlSurfaceExtern* surface = getControlSurface();
    const bool colorized = surface && surface->isColorizedBandsEnabled();
    // The cache holds one entry per curve and keeps existing ones across frames. Entries are
    // separate allocations, so growing the list does not move the colours that curveColors points
    // to.
    if (colorized && bandColorCache.count != curves.count) {
        while (bandColorCache.count > curves.count)
            delete bandColorCache[--bandColorCache.count];
        while (bandColorCache.count < curves.count)
            bandColorCache.append(new CPooled<CColorizeCache>);
    }
    const double scale = totalScale();
    for (int32_t i = 0; i < curves.count; ++i) {
        const GraphCurve& curve = *curves[i];
        const CColor* color = nullptr;
        double fill = 0.0;
        if (colorized && curve.bandIndex >= 0) {
            ColorRGB hue;
            CColor::hueToRGB(surface->getPointPosX(curve.bandIndex), hue.red, hue.green, hue.blue);
            colorizeFromTint(*bandColorCache[i], hue, colorModifier, true);
            color = &bandColorCache[i]->color;
            // Leaving bands count as highlighted too, so their fill fades out together with the
            // stroke.
            fill = curve.isHighlightedBand ? colorizedBandsOpacity : 0.0;
        } else {
            color = getSlotColor(curve.colorSlot);
        }
        curveColors.append(color);
        curveFillOpacities.append(fill);
        curveBrushes.append(CBrush::getShared(curve.brushSize * scale));
    }
}

void CGraph::appendSpans()
{
    // All fills are recorded before the first stroke, so no band's fill covers another curve's
    // line.
    for (const bool fillPass : {true, false}) {
        for (int32_t i = 0; i < curves.count; ++i) {
            const GraphCurve& curve = *curves[i];
            if (curve.points.count < 2 || (showAllGraphs && curve.isFlat))
                continue;
            // A band leaving the highlight with all graphs shown goes from 1.0 to 0.5; at progress
            // 0.25 it is drawn at 0.875.
            const double alpha = curve.alphaFrom + (curve.alphaTo - curve.alphaFrom) * fadeProgress;
            if (!isNonZero(alpha) || !curveColors[i])
                continue;
            if (fillPass && !isNonZero(curveFillOpacities[i]))
                continue;
            SpanFillOp& op = spans.append(SpanFillOp {});
            op.points = curve.points.items;
            op.count = curve.points.count;
            op.colors = curveColors[i];
            op.pointBounds = curve.pointBounds.items;
            if (fillPass) {
                op.opacity = curveFillOpacities[i] * alpha;
                // Upper and lower curve are paired point by point, so the underlay is used only
                // when both have the same length.
                if (gluedMode && curve.underlay.count == curve.points.count) {
                    op.lowerPoints = curve.underlay.items;
                    op.hasLowerCurve = true;
                }
                setupSpanFill(op, true, curve.perColumn, true, true, 1.0, colorizedBandsOpacityDamping, zeroLevel);
            } else {
                op.opacity = alpha;
                op.brush = curveBrushes[i];
                setupSpanFill(op, false, curve.perColumn, false, false, 0.0, 0.0, 0.0);
            }
        }
    }
}

bool CGraph::prepareContent()
{
    if (rangeDirty) {
        // Each flag is cleared before its work, so a change reported during that work is kept for
        // the next frame.
        rangeDirty = false;
        updateFrequencyRange();
    }
    if (curvesDirty) {
        curvesDirty = false;
        // An error is logged and the frame continues with the curves built so far.
        logAndFree(rebuildCurves());
    }
    // Stored as a fraction of the height, for example 60 of 240 pixels as 0.25. Without a ruler
    // the last value stays, at first 0.5.
    if (CRuler* ruler = zeroLevelRuler.resolve(); ruler && lastAreaRect.height > 0.0)
        zeroLevel = rulerValueToPosition(ruler->scale, false, false, 0.0) / lastAreaRect.height;
    // Emptied before the early return as well, since the old spans may point into curves that were
    // just deleted.
    spans.count = 0;
    bool drawable = false;
    for (const GraphCurve* curve : curves)
        drawable = drawable || curve->points.count >= 2;
    if (!drawable)
        return false;
    prepareCurveLooks();
    appendSpans();
    return true;
}

void CGraph::drawContent(RenderTile& tile)
{
    for (const SpanFillOp& op : spans)
        runSpanFill(tile, op);
}

// ---------------------------------------------------------------- queries

double CGraph::findNearestCurvePoint(
    const CurvePoint& position, CurvePoint& nearestOut, bool currentOnly, double maxDistance)
{
    nearestOut = {0.0, 0.0};
    const ViewRect& p = lastAreaRect;
    const ViewRect& v = lastClipRect;
    if (v.width < kTinyExtent || v.height < kTinyExtent || curves.count == 0)
        return maxDistance;
    double best = maxDistance * totalScale();
    for (const GraphCurve* curve : curves) {
        if (curve->isAlternative || curve->isFlat || curve->points.count < 2)
            continue;
        if (currentOnly ? !curve->isCurrent : !curve->isSummary)
            continue;
        for (int32_t i = 0; i + 1 < curve->points.count; ++i) {
            // Curve points are in window pixels while position is relative to the area, so the
            // area's origin is subtracted first.
            const CurvePoint a {curve->points[i].x - p.x, curve->points[i].y - p.y};
            const CurvePoint b {curve->points[i + 1].x - p.x, curve->points[i + 1].y - p.y};
            const double dx = b.x - a.x, dy = b.y - a.y;
            // Projects the position onto the segment and clamps it to the ends. For a (0, 0), b
            // (4, 0) and position (1, 3), s is 4 and length2 is 16, so c is (1, 0) at distance 3.
            // A segment of zero length gives s = 0 and keeps a, which avoids dividing by zero.
            const double s = (position.x - a.x) * dx + (position.y - a.y) * dy;
            const double length2 = dx * dx + dy * dy;
            CurvePoint c = a;
            if (isNonZero(s) && s >= 0.0)
                c = length2 <= s ? b : CurvePoint {a.x + s / length2 * dx, a.y + s / length2 * dy};
            const double d = std::hypot(position.x - c.x, position.y - c.y);
            if (d < best) {
                best = d;
                nearestOut = c;
            }
        }
    }
    return best;
}

double CGraph::getCurveValueAt(int32_t bandIndex, bool* validOut, double x, double defaultValue)
{
    if (validOut)
        *validOut = false;
    const ViewRect& p = lastAreaRect;
    const ViewRect& v = lastClipRect;
    if (v.width < kTinyExtent || v.height < kTinyExtent)
        return defaultValue;
    const GraphCurve* found = nullptr;
    for (const GraphCurve* curve : curves) {
        // The first match in list order wins, so the order of the addCurve calls matters here.
        // Weighted and alternative curves carry band index -1 and cannot match a band.
        if (bandIndex == -1 ? curve->isSummary : curve->bandIndex == bandIndex) {
            found = curve;
            break;
        }
    }
    if (!found || found->points.count == 0)
        return defaultValue;
    const int32_t n = found->points.count;
    const double t = (x * p.width + p.x - v.x) * p.width / (v.width * n);
    // Positions past the right end are refused, apart from rounding error; positions left of the
    // first point are clamped to it further down.
    if (t > 1.0 && std::fabs(t - 1.0) > kEps * std::fabs(t) + kEps)
        return defaultValue;
    const double a = double(n - 1) * std::max(t, 0.0);
    const int32_t i = std::min(int32_t(std::floor(a)), n - 1);
    const double f = a - i;
    auto y = [&](int32_t k) { return found->points[k].y; };
    // Neighbours beyond either end repeat the end point, so the interpolation also works next to
    // the borders and with a single point.
    const double p0 = y(i), pm = y(std::max(i - 1, 0)), p1 = y(std::min(i + 1, n - 1));
    const double p2 = y(i + 2 < n ? i + 2 : n - 1);
    // Coefficients of a Catmull-Rom cubic: it gives p0 at f = 0 and p1 at f = 1, so the result
    // passes through the stored points.
    const double A = (p0 - p1) * 1.5 + (p2 - pm) * 0.5;
    const double B = -2.5 * p0 + pm + 2.0 * p1 - 0.5 * p2;
    const double C = (p1 - pm) * 0.5;
    const double value = ((A * f + B) * f + C) * f + p0;
    if (validOut)
        *validOut = true;
    // Converts a window y, which grows downwards, into a fraction from the bottom: y 110 in an
    // area at y 50 with height 240 gives 0.75.
    return (p.y - value) / p.height + 1.0;
}

} // namespace dax
