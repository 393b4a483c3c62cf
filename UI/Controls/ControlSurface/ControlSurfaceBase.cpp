/*
 * Holds the surface's model and answers questions about it: which layers and points exist, which
 * are selected, and which marker lies nearest to the pointer. Layers are reached by index and
 * points by a layer and point pair, both checked against the current counts, so most queries on a
 * stale pair give null, -1 or false instead of reading out of range. init must run before
 * initChilds, because the configuration it reads decides what is set up there. Selections are kept
 * one per key and swapped when the wanted key changes. Changes to layer parameters or markers
 * normally end in a queued placement, not in direct drawing.
 */
#include "UI/Controls/ControlSurface/ControlSurfaceBase.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Theme/ColorSwatch.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Params/MinMax.h"
#include "UI/View/PlacementGraph.h"
#include "UI/Text/TextView.h"
#include "UI/Params/UIParam.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"

#include <cmath>

namespace dax {

// ---------------------------------------------------------------- pair lists and records

int32_t PairList::indexOf(const PointPair& pair) const
{
    for (int32_t i = 0; i < items.count; ++i)
        if (items[i] == pair)
            return i;
    return -1;
}

void PairList::add(const PointPair& pair)
{
    // Adding a pair twice leaves one copy, so remove needs to take out only the first match.
    if (!contains(pair))
        items.append(pair);
}

void PairList::remove(const PointPair& pair)
{
    const int32_t i = indexOf(pair);
    if (i >= 0)
        items.removeAt(i);
}

void PairList::copyFrom(const PairList& other)
{
    // Without this test, copying a list onto itself would reset its count below and then find
    // nothing left to copy.
    if (&other == this)
        return;
    items.count = 0;
    items.reserve(other.items.count);
    for (const PointPair& p : other.items)
        items.append(p);
}

SurfaceLayerData::~SurfaceLayerData()
{
    truncatePoints(0);
}

SurfacePoint* SurfaceLayerData::pointAt(int32_t index)
{
    if (index < 0)
        return nullptr;
    // Records are made on first use from the layer's default point. With 2 records cached, asking
    // for index 5 appends four, and the cache then holds 6. The index is not checked against the
    // layer's point count here; getPointData does that.
    while (points.count <= index)
        points.append(newPointRecord(defaultPoint));
    return points[index];
}

void SurfaceLayerData::truncatePoints(int32_t count)
{
    while (points.count > count) {
        // The layer owns its point records, so each is freed before the count drops past it.
        // Pointers from pointAt to a removed record are dead afterwards.
        freePointRecord(points[points.count - 1]);
        --points.count;
    }
}

void SurfaceLayerData::assignPoints(const CInlineArray<SurfacePoint*>& definitions)
{
    // The old records are freed before the definitions are read, so the definitions must not point
    // to this layer's own records.
    truncatePoints(0);
    points.reserve(definitions.count);
    for (const SurfacePoint* d : definitions)
        points.append(newPointRecord(*d));
}

// ---------------------------------------------------------------- class information

void CControlSurfaceBase::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
}

CControlSurfaceBase::CControlSurfaceBase() = default;

CControlSurfaceBase::~CControlSurfaceBase()
{
    // The map holds plain pointers, so the selections are deleted while its nodes can still be
    // walked, and only then is the map cleared.
    for (auto* n = selectionsByKey.first(); n; n = selectionsByKey.next(n))
        delete n->value;
    selectionsByKey.clear();
    // currentSelection pointed to one of the selections just deleted.
    currentSelection = nullptr;
    for (CTarget<CRuler>* r : rulers)
        delete r;
    for (int32_t i = layers.count - 1; i >= 0; --i)
        delete layers[i];
}

// ---------------------------------------------------------------- set-up

ErrorChain* CControlSurfaceBase::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Creates the selection for the starting key, so later code in init already finds a current
    // selection.
    if (ErrorChain* e = selectCurrentSelection())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.required = true;
    graph.init(this, CString(), CString(), nullptr, CString("graph"));
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    colorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    colorSwatch.required = true;
    palette.init(this, CString("ui.palette"), CString(), nullptr, CString());
    palette.listen(CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
    // The change set needs a resolved client; when there is none it stays uninitialised and init
    // still succeeds.
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        changeSet.init(client);
    CStringList names;
    strSplit(getAttrString("ruler"), names, U' ', /*skipEmpty=*/true, /*clearFirst=*/true);
    for (int32_t i = 0; i < names.count(); ++i) {
        // One target is allocated for each space-separated name, and the destructor deletes them.
        auto* ruler = new CTarget<CRuler>();
        ruler->init(this, names[i], CString(), nullptr, CString());
        rulers.append(ruler);
    }
    readConfiguration();
    // Simple XY mode overrides the "is-freehand-mode-allowed" attribute, so this has to follow
    // readConfiguration, which would otherwise set the flag back.
    if (simpleXYMode)
        freehandAllowed = true;
    currentGraphPointDirty = true;
    if (ErrorChain* e = setReadoutAttributes())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Point positions are fractions of plotRect, so a size above zero keeps a division by its
    // width or height finite.
    plotRect.width = 0.001;
    plotRect.height = 0.001;
    rubberBandRegion = addUpdateRegion();
    crosshairRegionH = addUpdateRegion();
    crosshairRegionV = addUpdateRegion();
    crosshairShown = false;
    nameColorSlots();
    scrollerBaseViewX.init(this, CString(), CString(), nullptr, CString("scroller-base-view-x"));
    scrollerBaseViewY.init(this, CString(), CString(), nullptr, CString("scroller-base-view-y"));
    scrollerBaseViewYAlt.init(this, CString(), CString(), nullptr, CString("scroller-base-view-y-alt"));
    spectrumContainer.init(this, CString(), CString(), nullptr, CString("spectrum-container"));
    // The file dialogs answer with these events.
    listenObject(getFullName(), CString("on-csv-load"), CString("perform-csv-load"));
    listenObject(getFullName(), CString("on-csv-save"), CString("perform-csv-save"));
    return nullptr;
}

void CControlSurfaceBase::readConfiguration()
{
    brushSizeHorizonSegment = getAttrDouble("brush-size-horizon-segment");
    brushSizeHoveredSegment = getAttrDouble("brush-size-hovered-segment");
    brushSizeSegment = getAttrDouble("brush-size-segment");
    freehandRightButtonDelta = getAttrDouble("freehand-right-button-delta");
    copyFreqToClipboard = getAttrBool("copy-freq-to-clipboard");
    dblClickAddsPoint = getAttrBool("is-dblclick-add-point");
    drawSegments = getAttrBool("is-draw-segments");
    exportX = getAttrBool("is-export-x");
    exportY = getAttrBool("is-export-y");
    exportBw = getAttrBool("is-export-bw");
    exportDyn = getAttrBool("is-export-dyn");
    freehandAllowed = getAttrBool("is-freehand-mode-allowed");
    gainShown = getAttrBool("is-gain-shown");
    readoutPositionFixed = getAttrBool("is-readout-position-fixed");
    scaleMultiplePoints = getAttrBool("is-scale-multiple-points");
    selectionAreaEnabled = getAttrBool("is-selection-area-enabled");
    simpleXYIgnoreMinMax = getAttrBool("is-simple-xy-ignore-minmax");
    simpleXYMode = getAttrBool("is-simple-xy-param-mode");
    snapAddBand = getAttrBool("is-snap-add-band");
    snapAddBandToCurrent = getAttrBool("is-snap-add-band-to-current");
    sweepingEnabled = getAttrBool("is-sweeping-enabled");
    zoomingEnabled = getAttrBool("is-zooming-enabled");
    maxDistToSegment = getAttrDouble("max-dist-to-segment");
    maxPointNumberShown = getAttrInt("max-point-number-shown");
    maxPointNumberShownGroups = getAttrInt("max-point-number-shown-groups");
    minDistToSegmentVertex = getAttrDouble("min-dist-to-segment-vertex");

    // Triples "from, to, type"; a tail shorter than a triple is ignored.
    autoBandTypes.count = 0;
    CStringList items;
    // Empty fields are kept so that the later ones do not shift within their triple. For example
    // "20,200,3,200,2000" gives five items: the loop reads 20, 200, 3 as one band type, then stops
    // at i = 3 because 3 + 2 is not below 5.
    strSplit(getAttrString("add-band-auto-types"), items, U',', /*skipEmpty=*/false, /*clearFirst=*/true);
    for (int32_t i = 0; i + 2 < items.count(); i += 3) {
        AutoBandType t;
        t.fromHz = strToInt(strConstructTrimmed(items[i]), 0);
        t.toHz = strToInt(strConstructTrimmed(items[i + 1]), 0);
        t.type = strToInt(strConstructTrimmed(items[i + 2]), 0);
        autoBandTypes.append(t);
    }
}

ErrorChain* CControlSurfaceBase::setReadoutAttributes()
{
    DAX_TRY(setAttribute(CString("curpos-active-color"), CString("Default"), true));
    DAX_TRY(setAttribute(CString("curpos-alignment"), CString("bottom"), true));
    DAX_TRY(setAttrInt(CString("curpos-band-sel"), -1, true));
    for (const char* name :
        {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
        DAX_TRY(setAttrInt(CString(name), 1, true));
    return nullptr;
}

void CControlSurfaceBase::nameColorSlots()
{
    // Without a colour table no slot gets a name. Two of the names below come from attributes, the
    // rest are fixed.
    if (!colorTable)
        return;
    colorTable->setSlotName(kSlotImageBody, CString());
    colorTable->setSlotName(kSlotImageEdge, CString("Edge"));
    colorTable->setSlotName(kSlotSelectBG, CString("/CSSelectBG"));
    colorTable->setSlotName(kSlotSelectLine, CString("/CSSelectLine"));
    colorTable->setSlotName(kSlotSegment, CString("/CSSegment"));
    colorTable->setSlotName(kSlotSegmentUnderlay, getAttrString("segment-underlay-color"));
    colorTable->setSlotName(kSlotCrosshair, CString("/CrosshairLine"));
    colorTable->setSlotName(kSlotAnchorLine, CString("/GraphCurrentLines"));
    colorTable->setSlotName(kSlotColorizeTint, getAttrString("colorized-bands-color-modifier"));
}

ErrorChain* CControlSurfaceBase::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    listenWindowRender(CString("auto-scroll-timer"));
    sweep.init(this);
    postReadoutUpdate();
    // The label is looked up and required only with zooming on, so a layout without zooming need
    // not have one. The flag was read in init.
    if (zoomingEnabled) {
        zoomInLabel.init(this, CString(), CString(), nullptr, CString("zoom-in-label"));
        zoomInLabel.required = true;
    }
    // Listeners are told last, when the sweep and the zoom label are already set up.
    if (ErrorChain* e = notifyListeners(CString("control-surface-ready"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = notifyListeners(CString("colorized-bands-enable-changed"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- layers and points

int32_t CControlSurfaceBase::registerLayer(const CString& name)
{
    // The index returned here is the layer number used in point pairs and in the per-layer calls.
    // The surface owns the record until its destructor deletes it.
    auto* record = new SurfaceLayerData();
    record->name = name;
    layers.append(record);
    return layers.count - 1;
}

SurfaceLayerData* CControlSurfaceBase::layerAt(int32_t layer) const
{
    return layer >= 0 && layer < layers.count ? layers[layer] : nullptr;
}

bool CControlSurfaceBase::isValidPair(const PointPair& pair) const
{
    const SurfaceLayerData* r = layerAt(pair.layer);
    // Validity follows the layer's point count, not the number of cached records. With a count of
    // 4, points 0 to 3 are valid even if no record has been made yet.
    return r && pair.point >= 0 && pair.point < r->pointCount;
}

SurfacePoint* CControlSurfaceBase::getPointData(const PointPair& pair)
{
    // This can grow the cache, because pointAt makes missing records. The pointer belongs to the
    // layer and may be null, so callers test it.
    return isValidPair(pair) ? layers[pair.layer]->pointAt(pair.point) : nullptr;
}

int32_t CControlSurfaceBase::getPointFilterMode(const PointPair& pair)
{
    SurfaceLayerData* r = layerAt(pair.layer);
    CUIParam* mode = r ? r->param(LayerParam::kFilterMode) : nullptr;
    // -1 means that the layer is unknown or has no filter mode parameter, which callers can tell
    // from a mode of 0. The point itself is not checked here.
    if (!mode)
        return -1;
    return roundHalfAwayToInt32(mode->getValue(pair.point, -1).values[0]);
}

void CControlSurfaceBase::onLayerParamActive(int32_t layer, CUIParam*)
{
    SurfaceLayerData* r = layerAt(layer);
    if (!r)
        return;
    r->hasInactiveParam = false;
    // One parameter becoming active does not prove that the others are, so the flag is worked out
    // again from the whole set. If two were inactive and one returns, the flag ends up true again.
    for (LayerParam p : kPointParams) {
        CUIParam* param = r->param(p);
        if (param && !param->checkActive()) {
            r->hasInactiveParam = true;
            break;
        }
    }
    queuePlacement();
}

void CControlSurfaceBase::onLayerParamInactive(int32_t layer, CUIParam*)
{
    if (SurfaceLayerData* r = layerAt(layer)) {
        // A single inactive parameter is enough to make the layer unusable, so no scan is needed
        // here.
        r->hasInactiveParam = true;
        queuePlacement();
    }
}

bool CControlSurfaceBase::isLayerUsable(int32_t layer) const
{
    const SurfaceLayerData* r = layerAt(layer);
    return r && r->isEditable && !r->hasInactiveParam && !r->pointsHidden;
}

void CControlSurfaceBase::queuePlacement()
{
    // Until the view has an area with a context there is nothing to queue, and the request is
    // dropped.
    if (!area || !area->context)
        return;
    area->forceNotify = true;
    area->context->queueReclip(area);
}

// ---------------------------------------------------------------- selection keys

ErrorChain* CControlSurfaceBase::selectCurrentSelection()
{
    // Equal keys alone are not enough: at the first call both keys may still have their initial
    // value while no selection has been created.
    if (currentSelection && selectionKey == wantedSelectionKey)
        return nullptr;
    bool inserted = false;
    // A selection is created the first time its key is wanted and then kept, so returning to an
    // earlier key finds the earlier selection again.
    auto* node = selectionsByKey.findOrInsert(wantedSelectionKey, &inserted);
    if (inserted) {
        node->value = new CControlSurfaceSelection();
        node->value->attach(this);
    }
    CControlSurfaceSelection* previous = currentSelection;
    selectionKey = wantedSelectionKey;
    currentSelection = node->value;
    if (previous && previous != currentSelection) {
        // A layer whose selection lives in a bridged parameter keeps what was
        // picked across groups: the parameter, not the group, holds it.
        for (int32_t l = 0; l < layers.count; ++l) {
            CUIParam* sel = layers[l]->param(LayerParam::kSel);
            if (!sel || !sel->hasBridge() || !sel->checkActive() || sel->bridge->getAttrString("param").isEmpty())
                continue;
            // Walks backwards because removePoint takes entries out of the list being read. The
            // layer's old entries go first so that the previous picks replace them instead of
            // adding to them.
            for (int32_t i = currentSelection->selectedPoints.count() - 1; i >= 0; --i)
                if (currentSelection->selectedPoints[i].layer == l)
                    currentSelection->removePoint(currentSelection->selectedPoints[i]);
            for (int32_t i = 0; i < previous->pickedPoints.count(); ++i)
                if (previous->pickedPoints[i].layer == l)
                    currentSelection->addPoint(previous->pickedPoints[i], true);
        }
    }
    // A stored selection may date from a time when layers had more points, and the picks carried
    // over may be out of range too.
    currentSelection->dropInvalidPoints();
    return nullptr;
}

bool CControlSurfaceBase::isSelectionEmpty()
{
    return !currentSelection || currentSelection->selectedPoints.count() == 0;
}

bool CControlSurfaceBase::isInSelection(CUIParam* param, int32_t element)
{
    return currentSelection && currentSelection->isPointSelected(param, element);
}

// ---------------------------------------------------------------- markers

void CControlSurfaceBase::updatePointMarkers()
{
    // Outside slider mode no marker snapshot is compared; a new placement is simply queued.
    if (!sliderMode) {
        queuePlacement();
        return;
    }
    // Fills in the pair and its hover and selection flags only. The position is left to the
    // caller, which may have no valid point to read it from.
    auto stateOf = [&](int32_t layer, int32_t point, MarkerState& s) {
        const PointPair pair {layer, point};
        s.layer = layer;
        s.point = point;
        s.inHoverList = hoveredPoints.contains(pair);
        s.selected = currentSelection && currentSelection->selectedPoints.contains(pair);
    };
    // With equal counts the snapshot is kept and compared entry by entry, so only changed sliders
    // are redrawn. Each entry is looked up by the pair stored in it.
    if (markerStates.count == pointMarkers.count) {
        for (int32_t i = 0; i < markerStates.count; ++i) {
            MarkerState& entry = markerStates[i];
            SurfacePoint* p = getPointData({entry.layer, entry.point});
            if (!p)
                continue;
            MarkerState now;
            stateOf(entry.layer, entry.point, now);
            const bool moved = !CMinMax::nearlyEqual(p->posX, entry.x) || !CMinMax::nearlyEqual(p->posY, entry.y);
            if (!moved && now.inHoverList == entry.inHoverList && now.selected == entry.selected)
                continue;
            entry.x = p->posX;
            entry.y = p->posY;
            entry.inHoverList = now.inHoverList;
            entry.selected = now.selected;
            if (entry.point < sliderCount) {
                needsLayout = true;
                ViewRect strip = sliders[entry.point].rect;
                // The strip is stretched over the full area along one axis, the height for a
                // vertical layer and the width otherwise, so the redraw covers the marker's old
                // place as well as its new one.
                if (layers[entry.layer]->isVertical) {
                    strip.y = 0.0;
                    strip.height = lastAreaRect.height;
                } else {
                    strip.x = 0.0;
                    strip.width = lastAreaRect.width;
                }
                redrawRect(strip);
            }
        }
        return;
    }
    // The number of markers changed, so the snapshot is rebuilt in marker order. An entry without
    // a valid point keeps position 0, 0.
    markerStates.count = 0;
    for (int32_t i = 0; i < pointMarkers.count; ++i) {
        const PointMarker& m = *pointMarkers[i];
        MarkerState s;
        stateOf(m.layer, m.point, s);
        if (SurfacePoint* p = getPointData(m.pair())) {
            s.x = p->posX;
            s.y = p->posY;
        }
        markerStates.append(s);
    }
    queuePlacement();
}

int32_t CControlSurfaceBase::findNearestPointMarker(
    bool usableOnly, bool xOnly, bool anywhere, double x, double y, double limit)
{
    // The limit is given for a display scale of 1 while distances are in view pixels: a limit of 8
    // at scale 1.5 becomes 12.
    limit *= windowScale();
    int32_t found = -1;
    // Each hit lowers the limit to its own distance, so a later marker must be strictly nearer to
    // win. Going from the end, markers at equal distance resolve to the one with the higher index.
    // The result indexes pointMarkers and is -1 when nothing is within the limit.
    for (int32_t i = pointMarkers.count - 1; i >= 0; --i) {
        const PointMarker& m = *pointMarkers[i];
        if (usableOnly && !isLayerUsable(m.layer))
            continue;
        double d;
        if (xOnly) {
            d = std::fabs(m.x - x);
        } else {
            // The hit box includes its left and top edges but not its right and bottom ones. The
            // xOnly search skips this test and ignores y.
            if (!anywhere &&
                !(x >= m.hitLeft && x < m.hitLeft + m.hitWidth && y >= m.hitTop && y < m.hitTop + m.hitHeight))
                continue;
            d = std::hypot(m.x - x, m.y - y);
        }
        if (d < limit) {
            limit = d;
            found = i;
        }
    }
    return found;
}

void CControlSurfaceBase::postReadoutUpdate()
{
    if (readoutUpdatePosted || !findEventBridgeOwner().bridge)
        return;
    // Set before posting so that further calls add no second event while one is pending. Without a
    // bridge the function returns earlier with the flag still clear, so a later call can post.
    readoutUpdatePosted = true;
    CAttrMap args;
    postToEventBridge(getFullName(), CString("update-exported-readouts"), args);
}

// ---------------------------------------------------------------- counts and the current graph point

ErrorChain* CControlSurfaceBase::getPointCount(int32_t layer, int32_t& count, int32_t& maxCount, int32_t group)
{
    SurfaceLayerData* r = layerAt(layer);
    // An unknown layer counts as empty and is not an error.
    if (!r) {
        count = maxCount = 0;
        return nullptr;
    }
    if (CUIParam* n = r->param(LayerParam::kCount)) {
        count = roundHalfAwayToInt32(n->getValue(0, group).values[0]);
        maxCount = roundHalfAwayToInt32(n->getMaxValue(0));
        return nullptr;
    }
    // Only simple XY mode may do without a count parameter, as its points can be counted from the
    // elements of a coordinate parameter.
    if (!simpleXYMode)
        return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CControlSurfaceBase_getPointCount_NoUIParamCount "
                                                "UIParamCount not defined."),
            getFullName());
    // The first parameter present decides the count, with the combined XY one tried before the
    // separate X and Y.
    for (LayerParam p : {LayerParam::kXY, LayerParam::kX, LayerParam::kY}) {
        if (CUIParam* param = r->param(p)) {
            count = param->getElementCount(group);
            // An element count brings no upper limit with it, so a fixed one is reported.
            maxCount = 999;
            return nullptr;
        }
    }
    count = maxCount = 0;
    return nullptr;
}

ErrorChain* CControlSurfaceBase::updateCurrentGraphPoint(bool force)
{
    // A hovered point takes precedence over the focused one. If the hovered pair is set but no
    // longer valid, the focused point is not tried and the attribute becomes -1.
    const PointPair candidate = !hoveredPointId.isNone() ? hoveredPointId : focusedPoint;
    int32_t value = -1;
    // force skips only the test for a mode above 0; the pair must still be valid and its layer
    // must have a filter mode parameter. Point 3 with mode 2 gives 3, while with mode 0 it gives
    // -1 unless forced.
    if (isValidPair(candidate) && layers[candidate.layer]->param(LayerParam::kFilterMode) &&
        (getPointFilterMode(candidate) > 0 || force))
        value = candidate.point;
    if (ErrorChain* e = setAttrInt(CString("current-graph-point"), value, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
