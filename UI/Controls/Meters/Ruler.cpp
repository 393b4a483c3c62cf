/*
 * Lays out and draws the scale beside another view, the ruled view: hairlines at the ticks, text
 * labels, and a pair of readouts at the two ends. Attribute changes, ui-param updates and listened
 * events end in requestUpdate, which queues a layout pass; that pass comes back through
 * handleViewAreaUpdate into updateRuler. There the ticks are generated from the range and the
 * ruled view's rectangles, then turned into pixel maps, then the labels are placed, and each step
 * reads what the one before left in the shared scale. Drawing is separate: prepareContent rebuilds
 * the hairline list when a flag or a changed length calls for it, and drawContent picks the lines
 * of one tile. The label area holds one record per label, filled by the ruler, and sizes itself
 * over the labels shown.
 */
#include "UI/Controls/Meters/Ruler.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Window/HIDSnapshot.h"
#include "UI/Params/MinMax.h"
#include "UI/Resources/FontObject.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"
#include "UI/View/ViewWindow.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// A coordinate as the hairline maps keep it: first to 1/128 pixel, then to
// a whole pixel.
int32_t toPixel(double v)
{
    // The two roundings can differ from a single one just below a half: 10.498 x 128 is 1343.744,
    // which becomes 1344, or 10.5, and so pixel 11, where rounding once would give 10.
    return roundHalfAwayToInt32(double(roundHalfAwayToInt64(v * 128.0)) / 128.0);
}

bool nearlyEqual(double a, double b)
{
    return rulerRealsEqual(a, b);
}

// A label's shift from the ruler, or its size, in points. The labels'
// area grows with either and the window's dirty rectangles with that: a
// shift or size of billions of points took them past the int32 range. No
// layout shifts or sizes its labels more than a screen's width, so both
// stop at 65536 points (one that is not a number at 0), which keeps every
// place derived from them in range at any scale. A shift goes either way;
// a size is never below nothing.
constexpr double kMaxLabelPoints = 65536.0;

double boundedLabelShift(double shift)
{
    // Must come before the clamp, which would hand a NaN straight back, as each of its comparisons
    // is false. Infinities need no such test and stop at the bounds.
    if (std::isnan(shift))
        return 0.0;
    return std::clamp(shift, -kMaxLabelPoints, kMaxLabelPoints);
}

double boundedLabelSize(double size)
{
    return std::max(boundedLabelShift(size), 0.0);
}

// The short form of a two-form text ("long;short"), or the text itself.
CString shortForm(const CString& text)
{
    // "Left;L" gives "L". A text that ends in the semicolon gives an empty form, and layoutLabels
    // then skips that label.
    const int32_t at = strFindChar(text, U';');
    if (at < 0)
        return text;
    CString out;
    strAppendSubstring(out, text, at + 1, -1);
    return out;
}

// Sets a cell of area through set unless it still holds what the same input
// left in it last time.
void setCellUnlessKept(RulerKeptCell& kept, CViewArea& area, int32_t cellIndex, double input,
                       void (CViewArea::*set)(double))
{
    // The setter is skipped only when cell, input and scale match the kept ones and the cell still
    // holds what was stored then. The last test catches a cell that something else has set in
    // between. An input that is NaN equals nothing, so it is set every time.
    CPlacementGraph& graph = *area.context;
    const int32_t id = area.cellIds[cellIndex];
    const double scale = area.scale();
    if (kept.id == id && kept.input == input && kept.scale == scale) {
        const PlacementCell& cell = graph.cell(id);
        const bool sameProgram = cell.program.count == kept.words.count &&
                                 std::equal(cell.program.items, cell.program.items + cell.program.count, kept.words.items);
        // A cell without a program holds a constant: that must hold too.
        if (sameProgram && (cell.program.count > 0 || cell.value == kept.value))
            return;
    }
    (area.*set)(input);
    // Read back after the setter, so that the record holds the cell's resulting program and value
    // and not just the number asked for.
    const PlacementCell& cell = graph.cell(id);
    kept.id = id;
    kept.input = input;
    kept.scale = scale;
    kept.value = cell.value;
    copyPlacementProgram(kept.words, cell.program);
}

// The part before the semicolon: "Left;L" gives "Left". A text without one is its own long form,
// just as it is its own short form.
CString longForm(const CString& text)
{
    const int32_t at = strFindChar(text, U';');
    if (at < 0)
        return text;
    CString out;
    strAppendSubstring(out, text, 0, at);
    return out;
}

} // namespace

// ---------------------------------------------------------------- CRuler

void CRuler::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetAttr(info, "font-name", DAX_ATTR_THUNK(CRuler, attrFontName));
    classInfoSetAttr(info, "label-format", DAX_ATTR_THUNK(CRuler, attrLabelFormat));
    classInfoSetAttr(info, "label-shift", DAX_ATTR_THUNK(CRuler, attrLabelShift));
    classInfoSetAttr(info, "label-size", DAX_ATTR_THUNK(CRuler, attrLabelSize));
    classInfoSetAttr(info, "line-count-ui-param", DAX_ATTR_THUNK(CRuler, attrLineCountUIParam));
    classInfoSetAttr(info, "min-max", DAX_ATTR_THUNK(CRuler, attrMinMax));
    classInfoSetAttr(info, "ruler-stepping", DAX_ATTR_THUNK(CRuler, attrRulerStepping));
    // These event names are the second arguments of the listen calls in init and initChilds. The
    // two must stay the same, or an event no longer reaches its handler.
    classInfoSetEvent(info, "hover-update-timer", DAX_EVENT_THUNK(CRuler, onHoverUpdateTimer));
    classInfoSetEvent(info, "readout-editbox-shown", DAX_EVENT_THUNK(CRuler, onReadoutEditboxShown));
    classInfoSetEvent(info, "readout-editbox-hidden", DAX_EVENT_THUNK(CRuler, onReadoutEditboxHidden));
    classInfoSetEvent(info, "titles-update", DAX_EVENT_THUNK(CRuler, onTitlesUpdate));
    classInfoSetEvent(info, "update-hint", DAX_EVENT_THUNK(CRuler, onUpdateHint));
    classInfoSetEvent(info, "update-ruler", DAX_EVENT_THUNK(CRuler, onUpdateRuler));
}

CRuler::~CRuler() = default;

ErrorChain* CRuler::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // While this is false, updateRuler derives both ends of the scale from the ruled view at every
    // update. Once it is set, pos0 and pos1 are left as they are.
    isPosExternal = false;
    // The ids are kept because onUIParamUpdate tells the two ui-params apart by them, and
    // updateRuler looks up the scale's ui-param by its id.
    scaleParamId = registerUIParam(CString(".ui-param-ruler-scale"), false);
    steppingParamId = registerUIParam(CString(".ui-param-ruler-stepping"), false);

    minMax.init(this, emptyString, emptyString, nullptr, "min-max");
    minMax.listen(CString("min-max-update"), CString("update-ruler"));
    readoutMax.init(this, emptyString, emptyString, nullptr, "readout-max");
    readoutMin.init(this, emptyString, emptyString, nullptr, "readout-min");
    // Both titles report to the same pair of events, so one flag, isReadoutEditing, stands for an
    // edit box open in either readout.
    for (CTarget<CView>* title : {&readoutMaxTitle, &readoutMinTitle}) {
        title->init(this, emptyString, emptyString, nullptr, title == &readoutMaxTitle ? "readout-max-title" : "readout-min-title");
        title->listen(CString("editbox-shown"), CString("readout-editbox-shown"));
        title->listen(CString("editbox-hidden"), CString("readout-editbox-hidden"));
    }
    ruledView.init(this, emptyString, emptyString, nullptr, "ruled-view");
    ruledView.listen(CString("view-area-update"), CString("update-ruler"));
    // A ruled view made later announces itself with "view-ready".
    ruledView.listen(CString("view-ready"), CString("update-ruler"));
    // Covers a ruled view that exists already. updateRuler sets the same request again for one
    // that is found later.
    if (CView* ruled = ruledView.resolve())
        ruled->viewAreaUpdatesRequested = true;
    labelArea.init(this, emptyString, emptyString, nullptr, "label-area-path");
    labelArea.required = true;

    // There must be exactly one length per tick level, separated by spaces; any other count fails
    // init.
    CStringList lengths;
    strSplit(getAttrString("hairline-lengths"), lengths, U' ', true, true);
    if (lengths.count() != kRulerLevels)
        return DAX_PASS_ERROR_OBJ(
            DAX_NEW_ERROR("@daxstr_CRuler_init_InvalidHairlineLengths Invalid 'hairline-lengths' value."),
            getFullName());
    for (int32_t i = 0; i < kRulerLevels; ++i) {
        bool ok = false;
        const double v = strToDouble(lengths[i], &ok);
        // An entry that is not a number becomes length 0 and does not fail init, unlike a wrong
        // number of entries.
        hairlineLengths[i] = ok ? roundHalfAwayToInt32(v) : 0;
    }

    rulerSize = getAttrDouble("ruler-size");
    labelShift = boundedLabelShift(getAttrDouble("label-shift"));
    scale.labelSize = boundedLabelSize(getAttrDouble("label-size"));
    // The smallest distance between labels is 1.6 label sizes, so a size of 10 asks for 16.
    scale.minLabelDistance = 1.6 * scale.labelSize;
    const CString align = getAttrString("label-text-align");
    // Any value other than "left" or "right" centres the labels. layoutLabels copies this number
    // into each label record.
    labelAlign = align == "left" ? -1 : (align == "right" ? 1 : 0);
    scale.lineCount = getAttrInt("line-count");
    scale.isLabelsLinear = getAttrBool("is-labels-linear");
    scale.isHideOverlappingLabels = getAttrBool("is-hide-overlapping-labels");
    scale.isWaveform = getAttrBool("is-waveform");
    isShowHairlines = getAttrBool("is-show-hairlines");
    isShowLabels = getAttrBool("is-show-labels");
    isHairlineInward = getAttrBool("is-hairline-inward");
    isMaxed = getAttrBool("is-maxed");
    isUseInChannelLabels = getAttrBool("is-use-in-channel-labels");
    scale.isTitlesNames = isUseInChannelLabels;
    isExportChannelsToHint = getAttrBool("is-export-channels-to-hint");
    isLabelReadout = getAttrBool("is-label-readout");
    labelReadoutTag = getAttrString("label-readout-tag");
    maxedHoverThreshold = getAttrDouble("maxed-readout-hover-threshold");
    maxedOffsetInside = getAttrDouble("maxed-readout-offset-inside");
    maxedOffsetMin = getAttrDouble("maxed-readout-offset-min");
    maxedOffsetMax = getAttrDouble("maxed-readout-offset-max");
    maxedWidthIncr = getAttrDouble("maxed-readout-width-incr");
    return nullptr;
}

ErrorChain* CRuler::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    scale.titles.init(this, emptyString, emptyString, nullptr, "titles");
    if (!getAttrBool("is-ignore-titles-update"))
        scale.titles.listen(CString("values-changed"), CString("titles-update"));
    // A maxed ruler finds hovering by polling, as onMouseEnter and onMouseExit do nothing for it;
    // other rulers need no timer.
    if (isMaxed) {
        hoverUpdateTimer.init(this, emptyString, emptyString, nullptr, "hover-update-timer");
        hoverUpdateTimer.listen(CString("tick"), CString("hover-update-timer"));
    }
    if (isExportChannelsToHint) {
        // The template must be taken before the first onUpdateHint, which overwrites the "hint"
        // attribute with the filled-in text. Reading it again later would find the marker gone,
        // and new channel names could no longer be put in.
        hintTemplate = getAttrString("hint");
        audioRoutingLabels.init(this, emptyString, emptyString, nullptr, "audio-routing-labels");
        audioRoutingLabels.listen(CString("values-changed"), CString("update-hint"));
        if (ErrorChain* e = onUpdateHint())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (ErrorChain* e = notifyListeners(CString("ruler-ready"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Only asks for a pass; the work happens later in updateRuler, called from handleViewAreaUpdate.
// Callers can therefore change several fields first and need no order among them. Without an area
// or its context the request is dropped.
void CRuler::requestUpdate()
{
    if (!area || !area->context)
        return;
    // The ruler's own rectangles may not change: the pass must still call.
    area->forceNotify = true;
    area->context->queueReclip(area);
}

ErrorChain* CRuler::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateRuler())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- the update

ErrorChain* CRuler::updateRuler()
{
    // Without a ruled view there is nothing to measure against, so the ruler keeps its last state
    // until the view's "view-ready" event asks again.
    CView* ruled = ruledView.resolve();
    if (!ruled)
        return nullptr;
    ruled->viewAreaUpdatesRequested = true;
    // The range is copied into the scale at each update. While no min-max object is found, the
    // values of the last one stay in use.
    if (CMinMax* range = minMax.resolve()) {
        scale.isLog = range->isLog;
        scale.minValue = range->min;
        scale.maxValue = range->max;
        scale.scalePower = range->scalePower;
    }
    const double s = totalScale();
    scale.layoutScale = s;
    // The ticks follow the ruled view's rectangles, not the ruler's own: total spans the whole
    // scale, while visible is the part of it that can be seen.
    const ViewRect total = ruled->lastAreaRect;
    const ViewRect visible = ruled->lastClipRect;

    // Without an area the side is kPlacementNone, which counts as vertical and takes the default
    // branch, the left side, in the switches below.
    side = area ? area->placement : kPlacementNone;
    isVertical = side != kPlacementTop && side != kPlacementBottom;
    applyThickness();
    if (!isPosExternal) {
        // pos0 is the maximum's end and pos1 the minimum's, as placeMinMaxReadouts relies on. A
        // view 200 high runs from 0 at the top to 199; one 300 wide has pos0 at 299 and pos1 at 0.
        // The 1 taken off puts the ends on the first and last pixel.
        scale.pos0 = isVertical ? 0.0 : total.width - 1.0;
        scale.pos1 = isVertical ? total.height - 1.0 : 0.0;
    }
    // Counted from the ruled view's origin, as tick positions are: total.y 40, visible.y 100 and a
    // visible height of 50 give 60 to 110.
    scale.visibleLo = isVertical ? visible.y - total.y : visible.x - total.x;
    scale.visibleHi = scale.visibleLo + (isVertical ? visible.height : visible.width);
    // Tried again at every update until the name is found, so the ui-param may be created after
    // the ruler. attrLineCountUIParam clears the pointer to start a new search.
    if (!scale.lineCountParam && !lineCountParamName.isEmpty())
        scale.lineCountParam = dynamic_cast<CUIParam*>(findObject(lineCountParamName));
    if (!scale.scaleParam)
        scale.scaleParam = getRegisteredUIParam(scaleParamId);

    // Fills the tick levels and the labels that the steps below read, so every input of the scale
    // must be set by now.
    rulerTickGenerator(scale, isVertical);
    rebuildMaps(total, visible);
    // Only after the generator has run and the maps are built, so the hairlines stay. layoutLabels
    // still has to run, since it hides what the last update showed.
    if (!isShowLabels)
        scale.clearLabels();
    if (ErrorChain* e = layoutLabels(total, visible))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Sent once the maps are complete, so that a listener can call getHairlinePositions at once
    // and get the new positions.
    if (ErrorChain* e = notifyListeners(CString("hairlines-update"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    redraw();
    return nullptr;
}

void CRuler::applyThickness()
{
    if (!area)
        return;
    // A maxed ruler lies over the ruled view and takes no room beside it, hence 0. Otherwise a
    // size of 18 at scale 2 gives 36 pixels.
    const double thickness = isMaxed ? 0.0 : scale.layoutScale * rulerSize;
    // Width and height share one kept record. That works because the record also holds the cell's
    // id, so a change of orientation does not pass for an unchanged cell.
    if (isVertical)
        setCellUnlessKept(keptThickness, *area, kCellWidth, thickness, &CViewArea::setWidth);
    else
        setCellUnlessKept(keptThickness, *area, kCellHeight, thickness, &CViewArea::setHeight);
}

// Compares exactly, tick by tick, without tolerance: a tick that moves by a fraction of a pixel
// still changes the exported positions. Only the fields that rebuildMaps reads from a tick are
// compared, so a new input to the maps must be added here and in keep.
bool CRuler::MapInputs::holds(const CRuler& ruler, const ViewRect& total, const ViewRect& visible) const
{
    if (!isValid || side != ruler.side || isVertical != ruler.isVertical || this->total != total ||
        this->visible != visible)
        return false;
    for (int32_t level = 0; level < kRulerLevels; ++level) {
        const CInlineArray<RulerTick>& now = ruler.scale.tickLevels[level];
        if (now.count != ticks[level].count)
            return false;
        for (int32_t i = 0; i < now.count; ++i)
            if (now[i].position != ticks[level][i].position || now[i].isFinePass != ticks[level][i].isFinePass)
                return false;
    }
    return true;
}

void CRuler::MapInputs::keep(const CRuler& ruler, const ViewRect& newTotal, const ViewRect& newVisible)
{
    isValid = true;
    side = ruler.side;
    isVertical = ruler.isVertical;
    total = newTotal;
    visible = newVisible;
    for (int32_t level = 0; level < kRulerLevels; ++level) {
        ticks[level].count = 0;
        for (const RulerTick& tick : ruler.scale.tickLevels[level])
            ticks[level].append(tick);
    }
}

void CRuler::rebuildMaps(const ViewRect& total, const ViewRect& visible)
{
    // The maps follow from the ticks and the two rectangles alone.
    if (mapInputs.holds(*this, total, visible))
        return;
    mapInputs.keep(*this, total, visible);
    // The hairline list is made from the draw map, so it is out of date from here until
    // prepareContent builds it again.
    isDrawnHairlinesValid = false;
    // The edge of the ruled view that the ruler stands against; the hairlines are measured
    // outwards from it.
    double base = 0.0;
    switch (side) {
    case kPlacementTop: base = total.y; break;
    case kPlacementBottom: base = total.y + total.height; break;
    case kPlacementRight: base = total.x + total.width; break;
    default: base = total.x; break;
    }
    const double origin = isVertical ? total.y : total.x;
    const double lo = isVertical ? visible.y : visible.x;
    const double hi = lo + (isVertical ? visible.height : visible.width);
    const int32_t across = toPixel(base);
    for (int32_t level = 0; level < kRulerLevels; ++level) {
        rulerDrawMap[level].count = 0;
        rulerExportMap[level].count = 0;
        for (const RulerTick& tick : scale.tickLevels[level]) {
            const double a = tick.position + origin;
            // Equal ends count as inside.
            if (a < lo || a > hi)
                continue;
            // The draw map takes the rounded pixel and the export map the unrounded position. A
            // tick at 10.25 with the origin at 40 is drawn at 50 and exported as 50.25.
            const int32_t along = toPixel(a);
            RulerPoint p;
            p.x = isVertical ? across : along;
            p.y = isVertical ? along : across;
            rulerDrawMap[level].append(p);
            // Ticks of the fine pass are drawn but not exported, so getHairlinePositions can
            // return fewer positions than there are hairlines.
            if (!tick.isFinePass)
                rulerExportMap[level].append(a);
        }
    }
}

// Picks one form for all labels: a single long text wider than its box turns the whole ruler to
// short forms, so the two are not mixed. Long forms are considered only on a horizontal ruler with
// a font and in-channel labels. texts gets one entry per label, in label order.
void CRuler::chooseLabelForms(CStringList& texts)
{
    bool useLong = isUseInChannelLabels && font && !isVertical;
    if (useLong) {
        const double boxLength = scale.layoutScale * scale.labelSize;
        for (int32_t i = 0; i < scale.labelCount() && useLong; ++i) {
            const CString text = longForm(scale.label(i).text);
            // Texts of fewer than two characters are taken to fit and are not measured.
            if (text.length() < 2)
                continue;
            CCaptionTextRun probe;
            probe.font = font;
            probe.text = text;
            probe.scale = scale.layoutScale;
            double w = 0.0, h = 0.0;
            probe.measure(w, h, false);
            useLong = w <= boxLength;
        }
    }
    strListClear(texts);
    for (int32_t i = 0; i < scale.labelCount(); ++i)
        strListAdd(texts, useLong ? longForm(scale.label(i).text) : shortForm(scale.label(i).text));
}

// Places each label on its nearest hairline, works out its box beside or inside the ruled view,
// and hands it either to a record of the label area or to a child view. On the way it gathers
// three things for later steps: the boxes for the min and max readouts, the ink rectangles that
// hairlines must avoid, and the bounds of the label area.
ErrorChain* CRuler::layoutLabels(const ViewRect& total, const ViewRect& visible)
{
    CRulerArea* labels = isLabelReadout ? nullptr : labelArea.resolve();
    if (!labels && !isLabelReadout)
        return nullptr;
    const double s = scale.layoutScale;
    const int32_t n = scale.labelCount();
    if (labels)
        labels->setRecordCount(n);
    else if (ErrorChain* e = ensureLabelReadouts(n))
        return e;
    CStringList texts;
    chooseLabelForms(texts);

    // The label size counts along the axis and the ruler size across it, so the two swap with the
    // orientation.
    const double boxW = isVertical ? s * rulerSize : s * scale.labelSize;
    const double boxH = isVertical ? s * scale.labelSize : s * rulerSize;
    const double origin = isVertical ? total.y : total.x;
    const double lo = isVertical ? visible.y : visible.x;
    const double hi = lo + (isVertical ? visible.height : visible.width);
    const double ends[2] = {origin, origin + (isVertical ? total.height : total.width)};
    // The bounds start inside out. If no label is shown they stay so, and placeOver takes that as
    // an empty area.
    double boundsX0 = 1e300, boundsY0 = 1e300, boundsX1 = -1e300, boundsY1 = -1e300;
    // Per label inside the visible span: its position on the scale and its
    // box (x, y, w).
    CInlineArray<double> shown;
    // Where the labels' text draws: the hairlines keep clear of it.
    CInlineArray<IntRect> inks;

    for (int32_t i = 0; i < n; ++i) {
        // Every label is first reset to hidden, with empty text or zero opacity. Each continue
        // below relies on this to leave the label out.
        RulerLabelRecord* record = labels ? labels->records[i] : nullptr;
        if (record) {
            record->textColorIndex = 0;
            record->shadowColorIndex = -1;
            record->font = font;
            record->alignH = labelAlign;
            record->alignV = isVertical ? 0 : -1;
            record->rightGap = 2.0;
            record->scale = s;
            record->ownerView = labels;
            record->text = CString();
        } else {
            labelReadouts[i]->setOpacity(0.0);
        }

        // Labels sit on the nearest hairline of any level.
        const double wanted = scale.label(i).position;
        // Without any tick the label stays at its own position. Of two ticks equally near, the one
        // met first wins, as only a smaller distance replaces it.
        double at = wanted;
        double best = 1e300;
        for (const auto& level : scale.tickLevels)
            for (const RulerTick& tick : level)
                if (std::fabs(tick.position - wanted) < best) {
                    best = std::fabs(tick.position - wanted);
                    at = tick.position;
                }
        const double axis = at + origin;
        if (axis < lo || axis > hi || texts[i].isEmpty())
            continue;

        // Centres the box on the hairline with half its size rounded down to whole pixels: at
        // scale 1 a size of 15 and an axis position of 100 give floor(7.5) = 7, so the box starts
        // at 93.
        const double along = axis - std::floor(scale.labelSize * 0.5 * s);
        const double l = labelShift, r = rulerSize;
        double across = 0.0;
        // Beside the view the label shift leads away from the edge; on a maxed ruler it leads
        // inwards from the same edge. With the left edge at 100, shift 2, size 20 and scale 1, the
        // box starts at 78 and ends 2 pixels short of the edge; maxed, it starts at 102.
        switch (side) {
        case kPlacementRight: across = isMaxed ? total.x + total.width - (l + r) * s : total.x + total.width + l * s; break;
        case kPlacementTop: across = isMaxed ? total.y + l * s : total.y - (l + r) * s; break;
        case kPlacementBottom: across = isMaxed ? total.y + total.height - (l + r) * s : total.y + total.height + l * s; break;
        default: across = isMaxed ? total.x + l * s : total.x - (l + r) * s; break;
        }
        const double x = double(roundHalfAwayToInt32(isVertical ? across : along));
        const double y = double(roundHalfAwayToInt32(isVertical ? along : across));
        const double w = double(roundHalfAwayToInt32(boxW));
        const double h = double(roundHalfAwayToInt32(boxH));

        // The min and max readouts go by the end labels' boxes even where
        // those labels hide.
        for (double v : {wanted, x, y, w})
            shown.append(v);
        // Inside the ruled view, a label that sticks out too far is hidden.
        if (isMaxed) {
            // Up to 0.3 of the box may stand out at either end. With a view starting at 100 and a
            // box 20 long, a start of 95 (5 out) stays, while 93 (7 out) is hidden.
            const double start = isVertical ? y : x;
            const double length = isVertical ? h : w;
            if (ends[0] - start > 0.3 * length || start + length - ends[1] > 0.3 * length)
                continue;
        }
        if (record) {
            record->text = texts[i];
            record->boxX = x;
            record->boxY = y;
            record->boxWidth = w;
            record->boxHeight = h;
            record->measure(record->textWidth, record->textHeight, false);
            // Only records give ink rectangles. With label readouts the list stays empty, and the
            // hairlines keep their full length.
            if (IntRect ink; record->inkRect(ink))
                inks.append(ink);
        } else if (ErrorChain* e = showLabelReadout(i, texts[i], x, y, w, h)) {
            return e;
        }
        boundsX0 = std::fmin(boundsX0, x);
        boundsY0 = std::fmin(boundsY0, y);
        boundsX1 = std::fmax(boundsX1, x + w);
        boundsY1 = std::fmax(boundsY1, y + h);
        // A text larger than its box (a line of the font is taller than a
        // vertical ruler's label size) stands out of it: the area takes in
        // the whole pixels it covers, or the area's clip cuts its edge.
        if (record) {
            const ViewRect text = record->textRect();
            boundsX0 = std::fmin(boundsX0, std::floor(text.x));
            boundsY0 = std::fmin(boundsY0, std::floor(text.y));
            boundsX1 = std::fmax(boundsX1, std::ceil(text.x + text.width));
            boundsY1 = std::fmax(boundsY1, std::ceil(text.y + text.height));
        }
    }
    // The hairlines are cut back to clear the labels, so changed ink makes the list of hairlines
    // stale even if no tick moved.
    if (!std::equal(inks.begin(), inks.end(), labelInks.begin(), labelInks.end())) {
        labelInks = static_cast<CInlineArray<IntRect>&&>(inks);
        isDrawnHairlinesValid = false;
    }
    // Called with an empty list too, as that is what hides the readouts when no end label is in
    // view.
    placeMinMaxReadouts(shown);
    if (labels) {
        labels->placeOver(boundsX0, boundsY0, boundsX1, boundsY1);
        labels->redraw();
    }
    return nullptr;
}

// Makes sure that at least n label views exist. Surplus ones are made invisible and kept for a
// later update that needs more. On an error the views made so far remain in the list.
ErrorChain* CRuler::ensureLabelReadouts(int32_t n)
{
    for (int32_t i = n; i < labelReadouts.count; ++i)
        labelReadouts[i]->setOpacity(0.0);
    while (labelReadouts.count < n) {
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "element").setInt(labelReadouts.count);
        attrMapFindOrInsertCStr(attrs, "opacity").setInt(0);
        attrMapFindOrInsertCStr(attrs, "title").setFromText("");
        attrMapFindOrInsertCStr(attrs, "tab-group").setFromText(getAttrString("tab-group"));
        attrMapFindOrInsertCStr(attrs, "virtual-keyboard-tag").setFromText(getAttrString("virtual-keyboard-tag"));
        if (isVertical)
            attrMapFindOrInsertCStr(attrs, "text-alignment-v").setFromText("center");
        CObject* made = nullptr;
        if (ErrorChain* e = createChild(made, labelReadoutTag, CString("label"), true, &attrs, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        auto* view = dynamic_cast<CView*>(made);
        // An object that is no view cannot serve as a readout and is destroyed here before the
        // error is returned, as no list has taken it.
        if (!view) {
            if (made)
                made->destroy();
            return createError(nullptr, __FILE__, __LINE__, getFullName(),
                               "@daxstr_CRuler_updateRuler_NotAView Label readout '%1' is not a view.", labelReadoutTag);
        }
        // labelReadouts and labelReadoutTitles run in parallel, entry i of one belonging to entry
        // i of the other. They must grow together here and shrink together in removeChild.
        labelReadouts.append(view);
        strListAddNew(labelReadoutTitles);
    }
    return nullptr;
}

ErrorChain* CRuler::showLabelReadout(int32_t i, const CString& text, double x, double y, double w, double h)
{
    CView* readout = labelReadouts[i];
    // The title is compared with the last one set, so an unchanged label costs no attribute
    // change.
    if (!(labelReadoutTitles[i] == text)) {
        labelReadoutTitles[i] = text;
        if (ErrorChain* e = readout->setAttribute(CString("title"), text, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (readout->area) {
        readout->area->setWidth(w);
        readout->area->setHeight(h);
        readout->area->setOuterBorderLeft(x);
        readout->area->setOuterBorderTop(y);
    }
    readout->setOpacity(1.0);
    return nullptr;
}

// boxes holds four numbers per label: its position on the scale, then x, y and width of its box.
// The readout whose end matches that position is moved onto the box. It is placed even while
// invisible, because the hover test of a maxed ruler measures against the readouts' rectangles.
void CRuler::placeMinMaxReadouts(const CInlineArray<double>& boxes)
{
    // Both or neither: a ruler without a max readout leaves the min one
    // alone and need not look for it.
    CView* readouts[2] = {readoutMax.resolve(), nullptr};
    if (readouts[0])
        readouts[1] = readoutMin.resolve();
    if (!readouts[0] || !readouts[1])
        return;
    const double s = scale.layoutScale;
    // The order must match that of readouts and offsets: the maximum first, then the minimum.
    const double ends[2] = {scale.pos0, scale.pos1};
    const double offsets[2] = {maxedOffsetMax, maxedOffsetMin};
    bool shown[2] = {false, false};
    for (int32_t at = 0; at + 3 < boxes.count; at += 4) {
        for (int32_t k = 0; k < 2; ++k) {
            if (!nearlyEqual(boxes[at], ends[k]) || !readouts[k]->area)
                continue;
            // Borders count from the ruler's own area, while the boxes were worked out in the
            // coordinates of the ruled view's rectangles.
            double x = boxes[at + 1] - lastAreaRect.x;
            double y = boxes[at + 2] - lastAreaRect.y;
            double w = boxes[at + 3];
            if (isMaxed) {
                if (isVertical) {
                    x -= maxedOffsetInside * s;
                    y += offsets[k] * s;
                } else {
                    y -= maxedOffsetInside * s;
                    x += offsets[k] * s;
                }
                w += maxedWidthIncr * s;
            }
            readouts[k]->area->setOuterBorderLeft(x);
            readouts[k]->area->setOuterBorderTop(y);
            readouts[k]->area->setWidth(w);
            shown[k] = isHovered || isReadoutEditing;
        }
    }
    // An end without a label in boxes was not marked as shown, so its readout goes invisible even
    // while the ruler is hovered.
    for (int32_t k = 0; k < 2; ++k)
        readouts[k]->setOpacity(shown[k] ? 1.0 : 0.0);
}

// Replaces the contents of out and returns the count. The positions come level by level, so they
// ascend within a level at best and are not sorted as a whole. They include the ruled view's
// origin and are not rounded.
int32_t CRuler::getHairlinePositions(CInlineArray<double, 8>& out) const
{
    out.count = 0;
    for (const auto& level : rulerExportMap)
        for (double a : level)
            out.append(a);
    return out.count;
}

// ---------------------------------------------------------------- drawing

bool CRuler::prepareContent()
{
    if (!isShowHairlines)
        return false;
    CDynamicPalette* palette = colorTable ? colorTable->palette : nullptr;
    if (!colorAttr)
        colorAttr = attrMapFind(attributes, "color");
    hairlineColor = palette ? palette->findColor(colorAttr ? colorAttr->getText() : emptyString, 0.0) : nullptr;
    hairlinePaint = prepareTickLine(hairlineColor, 255, 1.0);
    // The lengths must be brought up to date first, as updateDrawnHairlines reads them and relies
    // on the flag to learn that they changed.
    if (updateDrawnLengths())
        isDrawnHairlinesValid = false;
    updateDrawnHairlines();
    return true;
}

// Works out the pixel lengths again only for a new scale or new hairline lengths, and returns
// whether it did. At scale 1.5 the gap of 3 points is 4.5 and rounds to 5 pixels.
bool CRuler::updateDrawnLengths()
{
    const double s = scale.layoutScale;
    if (drawn.scale == s && std::equal(hairlineLengths, hairlineLengths + kRulerLevels, drawn.lengths))
        return false;
    drawn.scale = s;
    std::copy(hairlineLengths, hairlineLengths + kRulerLevels, drawn.lengths);
    drawn.gap = roundHalfAwayToInt32(3.0 * s);
    // The last level stands for the longest one. The lengths are expected to end with the
    // greatest, since the shift of the shorter levels is measured from it.
    drawn.longest = roundHalfAwayToInt32(hairlineLengths[kRulerLevels - 1] * s);
    for (int32_t level = 0; level < kRulerLevels; ++level)
        drawn.h[level] = roundHalfAwayToInt32(hairlineLengths[level] * s);
    return true;
}

void CRuler::updateDrawnHairlines()
{
    // rebuildMaps, layoutLabels and prepareContent clear the flag. The inward setting is compared
    // here as well, so changing it needs no clearing.
    if (isDrawnHairlinesValid && drawnInward == isHairlineInward)
        return;
    isDrawnHairlinesValid = true;
    drawnInward = isHairlineInward;
    const DrawnLengths& d = drawn;
    const int32_t gap = d.gap;
    const int32_t longest = d.longest;
    drawnHairlines.count = 0;
    for (int32_t level = 0; level < kRulerLevels; ++level) {
        const int32_t h = d.h[level];
        // Without "is-hairline-inward" every level ends on the same outer line.
        const int32_t shift = isHairlineInward ? 0 : longest - h;
        for (const RulerPoint& p : rulerDrawMap[level]) {
            DrawnHairline line;
            line.along = isVertical ? p.y : p.x;
            line.ax = line.bx = p.x;
            line.ay = line.by = p.y;
            // Both ends are pixels of the line, hence the ones added and taken off. On the right,
            // an edge at 200 with gap 3 and length 8 gives 203 to 210; on the left, 196 to 189.
            switch (side) {
            case kPlacementTop: line.ay = p.y - gap - shift; line.by = p.y - gap - h + 1 - shift; break;
            case kPlacementBottom: line.ay = p.y + gap + shift; line.by = p.y + gap + h - 1 + shift; break;
            case kPlacementRight: line.ax = p.x + gap + shift; line.bx = p.x + gap + h - 1 + shift; break;
            default: line.ax = p.x - gap - 1 - shift; line.bx = p.x - gap - h - shift; break;
            }
            if (keepClearOfLabels(line))
                drawnHairlines.append(line);
        }
    }
    // drawContent searches this list by halving, which needs it in ascending order along the axis.
    std::sort(drawnHairlines.begin(), drawnHairlines.end(),
              [](const DrawnHairline& a, const DrawnHairline& b) { return a.along < b.along; });
}

bool CRuler::keepClearOfLabels(DrawnHairline& line) const
{
    // Across the axis: a runs from the ruled view's edge outwards to b. The
    // labels stand beyond b, or past the edge on a maxed ruler.
    const int32_t gap = int32_t(std::ceil(kLabelGap * scale.layoutScale - 1e-9));
    const bool outwardsUp = side == kPlacementLeft || side == kPlacementTop;
    int32_t& outer = isVertical ? line.bx : line.by;
    const int32_t inner = isVertical ? line.ax : line.ay;
    // Each label can only shorten the line further, so the order of the labels does not matter.
    // The line is dropped as soon as its outer end passes its inner one.
    for (const IntRect& ink : labelInks) {
        const int32_t alongLo = isVertical ? ink.y : ink.x;
        const int32_t alongHi = alongLo + (isVertical ? ink.height : ink.width);
        // The ink's end is exclusive. With ink from 50 to 60 and a gap of 2, lines at 48 to 61 are
        // affected and those at 47 and 62 are not.
        if (line.along < alongLo - gap || line.along >= alongHi + gap)
            continue;
        const int32_t acrossLo = isVertical ? ink.x : ink.y;
        const int32_t acrossHi = acrossLo + (isVertical ? ink.width : ink.height);
        if (outwardsUp) {
            if (acrossLo >= inner + 1 + gap)
                continue; // on the ruled view's side, clear of the line
            // A line from 196 out to 189 with ink ending at 190 and a gap of 2 is cut to end at
            // 192, which leaves 190 and 191 free. Ink ending at 195 would need 197, beyond the
            // inner end, so that line is dropped.
            outer = std::max(outer, acrossHi + gap);
            if (outer > inner)
                return false;
        } else {
            if (acrossHi + gap <= inner)
                continue;
            // The mirror image: a line from 203 to 210 with ink starting at 208 and a gap of 2
            // ends at 205, leaving 206 and 207 free.
            outer = std::min(outer, acrossLo - gap - 1);
            if (outer < inner)
                return false;
        }
    }
    return true;
}

void CRuler::drawContent(RenderTile& tile)
{
    if (!isShowHairlines)
        return;
    // Only the hairlines that cross the tile's clip along the axis are drawn
    // here; a ruler spans many tiles.
    const int32_t clipLo = isVertical ? tile.origin.y + tile.clip.y : tile.origin.x + tile.clip.x;
    const int32_t clipHi = clipLo + (isVertical ? tile.clip.height : tile.clip.width);
    // Finds the first line at or after the clip's start; the loop stops before its end. A line on
    // the border of two adjoining clips is therefore drawn by just one of them.
    const DrawnHairline* line = std::lower_bound(drawnHairlines.begin(), drawnHairlines.end(), clipLo,
                                                 [](const DrawnHairline& l, int32_t at) { return l.along < at; });
    for (; line != drawnHairlines.end() && line->along < clipHi; ++line)
        drawTickLine(tile, line->ax, line->ay, line->bx, line->by, hairlinePaint);
}

// ---------------------------------------------------------------- handlers

ErrorChain* CRuler::onMouseEnter()
{
    // Only the flag changes here. The readouts appear in the update that follows, where
    // placeMinMaxReadouts reads it.
    if (!isMaxed && !isHovered) {
        isHovered = true;
        requestUpdate();
    }
    return nullptr;
}

ErrorChain* CRuler::onMouseExit()
{
    if (!isMaxed && isHovered) {
        isHovered = false;
        requestUpdate();
    }
    return nullptr;
}

void CRuler::removeChild(CObject* child)
{
    // The view and its title leave their lists at the same index, which keeps the two in step.
    // Without this the next layout would use a pointer to a child that is gone.
    for (int32_t i = 0; i < labelReadouts.count; ++i)
        if (labelReadouts[i] == child) {
            labelReadouts.removeAt(i);
            strListRemoveAt(labelReadoutTitles, i);
            break;
        }
    CView::removeChild(child);
}

// While this holds, the timer leaves the hover state as it was, so the readouts neither appear nor
// vanish during a drag. Without an input snapshot no drag is assumed.
bool CRuler::isHoverTestPaused()
{
    CViewWindow* window = getWindowRenderer();
    if (!window || !window->isWindowShown())
        return true;
    const CHIDSnapshot* input = getHIDSnapshot();
    return input && input->activeDrags.count > 0;
}

ErrorChain* CRuler::onHoverUpdateTimer()
{
    if (isHoverTestPaused())
        return nullptr;
    // A margin around each readout in which the mouse already counts as hovering: a threshold of
    // 10 at scale 2 gives 20 pixels on every side.
    const double t = scale.layoutScale * maxedHoverThreshold;
    double mouse[2] = {0.0, 0.0};
    getMousePos(mouse, false, false);
    bool hovered = false;
    for (CView* readout : {readoutMin.resolve(), readoutMax.resolve()}) {
        if (!readout || hovered)
            continue;
        const ViewRect& r = readout->lastAreaRect;
        hovered = mouse[0] >= r.x - t && mouse[0] < r.x + r.width + t && mouse[1] >= r.y - t &&
                  mouse[1] < r.y + r.height + t;
    }
    // The timer ticks on regardless, so an update is asked for only when the state changes.
    if (hovered != isHovered) {
        isHovered = hovered;
        requestUpdate();
    }
    return nullptr;
}

ErrorChain* CRuler::onReadoutEditboxShown()
{
    // Keeps both readouts visible while one is being edited, even if the mouse leaves the ruler,
    // since placeMinMaxReadouts shows them for either flag.
    isReadoutEditing = true;
    requestUpdate();
    return nullptr;
}

ErrorChain* CRuler::onReadoutEditboxHidden()
{
    isReadoutEditing = false;
    requestUpdate();
    return nullptr;
}

// An empty or unknown name is an error and leaves the current font in place. An update is needed
// for a new font because the choice between long and short labels and their measured sizes depend
// on it.
ErrorChain* CRuler::attrFontName(CAttrValue& value)
{
    const CString name = value.getText();
    if (name.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CRuler_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    auto* found = dynamic_cast<CFontObject*>(findObject(name));
    if (!found)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CRuler_attrFontName_NoFont Font '%1' not found.", name);
    if (found != font) {
        font = found;
        requestUpdate();
    }
    return nullptr;
}

ErrorChain* CRuler::attrLabelFormat(CAttrValue& value)
{
    const CString previous = scale.labelFormat;
    scale.setLabelFormat(value.getText(), getFullName());
    // Compares what the scale holds before and after, not the attribute's text, so a value that
    // leaves the stored format unchanged causes no update.
    if (!(previous == scale.labelFormat))
        requestUpdate();
    return nullptr;
}

ErrorChain* CRuler::attrLabelShift(CAttrValue& value)
{
    // Bounded before the comparison, so that two values past the limit count as equal: going from
    // 70000 to 90000 is 65536 both times and asks for nothing.
    const double v = boundedLabelShift(value.getDouble());
    if (!nearlyEqual(v, labelShift)) {
        labelShift = v;
        requestUpdate();
    }
    return nullptr;
}

ErrorChain* CRuler::attrLabelSize(CAttrValue& value)
{
    // The stepping keeps the distance of the size read at init.
    const double v = boundedLabelSize(value.getDouble());
    if (!nearlyEqual(v, scale.labelSize)) {
        scale.labelSize = v;
        requestUpdate();
    }
    return nullptr;
}

ErrorChain* CRuler::attrLineCountUIParam(CAttrValue& value)
{
    const CString name = value.getText();
    if (name == lineCountParamName)
        return nullptr;
    // Another name: the scale's labels come from that ui-param once it is
    // found.
    lineCountParamName = name;
    // Makes updateRuler search for the new name. With an empty name it does not search, and the
    // pointer stays null.
    scale.lineCountParam = nullptr;
    requestUpdate();
    return nullptr;
}

// The value itself is not read, as updateRuler takes the range afresh from the min-max object.
ErrorChain* CRuler::attrMinMax(CAttrValue&)
{
    requestUpdate();
    return nullptr;
}

ErrorChain* CRuler::attrRulerStepping(CAttrValue& value)
{
    if (!parseRulerStepping(value.getText(), scale.stepping))
        return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format."),
                                  getFullName());
    requestUpdate();
    return nullptr;
}

// Brings back the ruler's own stepping when the ui-param gives none. It asks for no update itself;
// onUIParamUpdate does so after it.
ErrorChain* CRuler::readSteppingAttr()
{
    if (!parseRulerStepping(getAttrString("ruler-stepping"), scale.stepping))
        return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format."),
                                  getFullName());
    return nullptr;
}

ErrorChain* CRuler::onUIParamUpdate(const UIParamUpdate& update)
{
    if (update.id == steppingParamId && update.uiParam) {
        // The ui-param's stepping holds while it is valid and not empty;
        // otherwise the ruler's own attribute comes back.
        CInlineArray<RulerSteppingEntry> entries;
        if (parseRulerStepping(update.uiParam->formatValue(0, -1, -1, 0), entries) && entries.count > 0)
            scale.stepping = static_cast<CInlineArray<RulerSteppingEntry>&&>(entries);
        else if (ErrorChain* e = readSteppingAttr())
            return e;
    } else if (update.id != scaleParamId) {
        // Updates of other ui-params are ignored, and so is a stepping update that carries no
        // ui-param. One for the scale has nothing to store and goes straight on to the update.
        return nullptr;
    }
    requestUpdate();
    return nullptr;
}

ErrorChain* CRuler::onTitlesUpdate()
{
    requestUpdate();
    return nullptr;
}

ErrorChain* CRuler::onUpdateRuler()
{
    requestUpdate();
    return nullptr;
}

ErrorChain* CRuler::onUpdateHint()
{
    CString joined;
    CValueList* list = audioRoutingLabels.resolve();
    if (list)
        strListJoin(joined, list->values, ", ");
    // Stands in both for a missing list and for one that joins to nothing.
    if (joined.isEmpty())
        joined = CString("N/A");
    CString hint = hintTemplate;
    const CString marker("%s");
    // The search goes on behind the inserted text, so a "%s" within a channel name is not replaced
    // in turn, which could otherwise go on without end. "Out: %s" with the channels L and R
    // becomes "Out: L, R".
    for (int32_t at = strFind(hint, marker, 0); at >= 0; at = strFind(hint, marker, at + joined.length()))
        strReplaceRange(hint, at, marker.length(), joined);
    if (ErrorChain* e = setAttribute(CString("hint"), hint, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- CRulerArea

CRulerArea::~CRulerArea()
{
    // The area owns its label records, and shrinking to none deletes them all.
    setRecordCount(0);
}

ErrorChain* CRulerArea::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Slot 0 is the colour that layoutLabels assigns to the text of every record, so the area's
    // "text-color" applies to all labels.
    if (colorTable)
        colorTable->setSlotName(0, getAttrString("text-color"));
    return nullptr;
}

void CRulerArea::placeOver(double x0, double y0, double x1, double y1)
{
    const CView* ruler = parentViewOf;
    if (!area || !ruler)
        return;
    // The borders count from the ruler's own area.
    const bool empty = !(x1 > x0 && y1 > y0);
    setCellUnlessKept(keptBox[0], *area, kCellOuterLeft, empty ? 0.0 : x0 - ruler->lastAreaRect.x,
                      &CViewArea::setOuterBorderLeft);
    setCellUnlessKept(keptBox[1], *area, kCellOuterTop, empty ? 0.0 : y0 - ruler->lastAreaRect.y,
                      &CViewArea::setOuterBorderTop);
    setCellUnlessKept(keptBox[2], *area, kCellWidth, empty ? 0.0 : x1 - x0, &CViewArea::setWidth);
    setCellUnlessKept(keptBox[3], *area, kCellHeight, empty ? 0.0 : y1 - y0, &CViewArea::setHeight);
}

// Surplus records are deleted from the front. Which ones go does not matter, as layoutLabels fills
// in every remaining record right after the call.
void CRulerArea::setRecordCount(int32_t n)
{
    while (records.count > n) {
        delete records[0];
        records.removeAt(0);
    }
    while (records.count < n)
        records.append(new RulerLabelRecord());
}

// Lays out each record that has a font and returns false if even one has none. An area without
// records returns true.
bool CRulerArea::prepareContent()
{
    bool allFonts = true;
    for (RulerLabelRecord* record : records) {
        if (!record->font)
            allFonts = false;
        else
            record->layout();
    }
    return allFonts;
}

void CRulerArea::drawContent(RenderTile& tile)
{
    for (const RulerLabelRecord* record : records)
        record->draw(tile);
}

} // namespace dax
