#pragma once
// CControlSurfaceBase: the model of the control surface, the curve editor
// laid over the filter-response graph. The points are not kept here: they
// are the elements of multi-element UI parameters, one element per point,
// grouped into layers (CControlSurfaceLayer children). The surface keeps per
// layer a record with the layer's parameters and ranges and a cache of point
// records that follows the parameters (ControlSurfaceSync.cpp), one
// selection per channel group (CControlSurfaceSelection), the mapping
// between parameter values and position fractions, and what graphs and
// controllers ask of it (ControlSurfaceMapping.cpp). Drawing is
// CControlSurfaceVisual's.
//
// Positions: a point's place is a pair of fractions 0..1 from the left and
// from the bottom of plotRect (view pixels). Hit tests take view pixels and
// scale their distances by the window's display scale.
//
// Events raised: "control-surface-ready" and "colorized-bands-enable-changed"
// (end of initChilds), "slider-count-changed" (layout). The surface posts
// "update-exported-readouts" to itself through the event bridge, at most one
// at a time.
//
// Ownership: the surface owns its layer and point records, its selections,
// its reference arrays and display lists; the referenced objects (layers,
// parameters, graph, palette, swatches, ranges) belong to the tree.
// Threads: the user-interface thread only.
#include "Core/Memory/RBTree.h"
#include "Core/Objects/Target.h"
#include "UI/Visual/ControlSurfaceExtern.h"
#include "UI/Controls/ControlSurface/ControlSurfaceSelection.h"
#include "UI/Controls/ControlSurface/ControlSurfaceStructs.h"
#include "UI/Controls/ControlSurface/ControlSurfaceSweep.h"
#include "UI/Params/ParamBridge.h"
#include "UI/View/DragInfo.h"
#include "UI/Params/UIParamChangeSet.h"
#include "UI/View/View.h"

namespace dax {

class CAudioInterfaceClient;
class CColorSwatch;
class CDynamicPalette;
class CGlobalSettings;
class CMinMax;
class CRuler;
class CSpectrumContainer;
class CTextView;

// A relative move of one point queued by the point drag: position
// fractions to add, and which of the two apply.
struct PendingMove {
    double dx = 0.0;
    double dy = 0.0;
    uint8_t moveX = 0;
    uint8_t moveY = 0;
    int32_t layer = -1;
    int32_t point = -1;
};

// The values one flush writes: per parameter, element -> normalised values,
// in ascending element order so that consecutive elements go out as one run.
struct PendingEditCollection {
    struct Entry : CDaxMemAllocator {
        CUIParam* param = nullptr;
        CIntKeyMap<UIParamValue> elements;
    };
    PendingEditCollection() = default;
    PendingEditCollection(const PendingEditCollection&) = delete;
    PendingEditCollection& operator=(const PendingEditCollection&) = delete;
    ~PendingEditCollection();
    // The slot of the parameter's element, made on demand.
    UIParamValue& at(CUIParam* param, int32_t element);
    CInlineArray<Entry*> entries;
};

// The type of a band added in a range of frequencies.
struct AutoBandType {
    int32_t type = 0;
    int32_t fromHz = 0;
    int32_t toHz = 0;
};

class CControlSurfaceBase : public CView, public CControlSurfaceExtern {
public:
    // The view's colour slots. The image set's layers take the first two,
    // relative to the prefix set before each group of items: the body in
    // that colour, the edge in its "Edge"; the others name fixed colours.
    static constexpr int32_t kSlotImageBody = 0;
    static constexpr int32_t kSlotImageEdge = 1;
    static constexpr int32_t kSlotSelectBG = 2;
    static constexpr int32_t kSlotSelectLine = 3;
    static constexpr int32_t kSlotSegment = 4;
    static constexpr int32_t kSlotSegmentUnderlay = 5;
    static constexpr int32_t kSlotCrosshair = 6;
    static constexpr int32_t kSlotAnchorLine = 7;
    static constexpr int32_t kSlotColorizeTint = 8;

    CControlSurfaceBase();
    ~CControlSurfaceBase() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    // Reads the configuration members from the surface's attributes (init).
    void readConfiguration();

    // ---- what graphs and controllers ask (CControlSurfaceExtern) ----
    double getPointPosX(int32_t index) override;
    bool updateSelectedIndices(
        int32_t extraIndex, CInlineArray<int32_t>& current, CInlineArray<int32_t>& previous) override;
    ErrorChain* refresh() override;
    virtual void armAutoScroll() { }
    virtual ErrorChain* layoutPointMarkers() { return nullptr; }

    static void initClassInfo(CClassInfo& info);

    // ---- the model (ControlSurfaceBase.cpp) ----
    int32_t registerLayer(const CString& name);
    SurfaceLayerData* layerAt(int32_t layer) const;
    // Null for a pair outside the layers or the layer's point count.
    SurfacePoint* getPointData(const PointPair& pair);
    int32_t getPointFilterMode(const PointPair& pair);
    bool isValidPair(const PointPair& pair) const;
    void onLayerParamActive(int32_t layer, CUIParam* param);
    void onLayerParamInactive(int32_t layer, CUIParam* param);
    ErrorChain* selectCurrentSelection();
    void updatePointMarkers();
    int32_t findNearestPointMarker(bool usableOnly, bool xOnly, bool anywhere, double x, double y, double limit);
    void postReadoutUpdate();
    // Queues the view's area for the next layout pass.
    void queuePlacement();
    // The layer's markers take part in hit tests and editing.
    bool isLayerUsable(int32_t layer) const;
    // Points of the layer in the group and the largest allowed number.
    ErrorChain* getPointCount(int32_t layer, int32_t& count, int32_t& maxCount, int32_t group);
    ErrorChain* updateCurrentGraphPoint(bool force);

    // ---- point editing and undo entries (ControlSurfaceEditing.cpp) ----
    // x, y: view pixels. temporary: a sweep point, written without an undo
    // entry. Sets lastAddedPoint.
    ErrorChain* addPoint(int32_t layer, bool temporary, int32_t group, double x, double y);
    // Removes the point from groups (or from group when groups is null);
    // submit: the removal is an undo entry of its own.
    ErrorChain* removePoint(
        const PointPair& pair, bool temporary, int32_t group, bool submit, const CInlineArray<int32_t>* groups);
    void markPointChanged(const PointPair& pair);
    ErrorChain* flushPendingEdits();
    void collectPointValues(
        int32_t layer, int32_t point, PendingEditCollection& collection, CIntKeyMap<bool>& layersToSort);
    // newPoint: normalised (x, y) inserted in x order, or null.
    ErrorChain* sortSimpleXYPoints(int32_t layer, bool write, int32_t group, const double* newPoint);
    ErrorChain* resetPointHeight(const PointPair& pair);
    // point -1: every point and the count. undoId -1: each parameter's reset
    // asks for an entry of its own.
    void resetLayerPoint(SurfaceLayerData& layerData, int32_t point, int64_t undoId);
    void resetSliderAt(bool withLinked, double x, double y);
    ErrorChain* setFreeformDrawing(int32_t layer, bool on);
    double getAutoBandType(int32_t layer, double x);
    double getAutoBandwidth(int32_t layer, double x, double fallback);

    // ---- pop-ups, band toggle, hold timer, level hint (ControlSurfacePopups.cpp) ----
    ErrorChain* openFilterTypePopup(double x, double y);
    ErrorChain* toggleBandFilter(const PointPair& pair, bool onlyOn, bool submit, bool& glueNeedsUpdate);
    void holdParamUpdates();
    ErrorChain* releaseHold();
    ErrorChain* restartUnholdTimer();
    ErrorChain* updateLevelDeltaHint();

    // ---- point records and parameter sync (ControlSurfaceSync.cpp) ----
    ErrorChain* onLayerParamChanged(int32_t layer, CUIParam* param, int32_t first, int32_t count);
    void readPointFromParams(const PointPair& pair, CUIParam* param, bool& xMoved);
    ErrorChain* setLayerPointCount(int32_t layer, int32_t count);
    void reloadLayer(int32_t layer);
    void setLayerPointDefinitions(int32_t layer, const CInlineArray<SurfacePoint*>& definitions);
    void updateDisplayOrder(int32_t layer);
    void setLayerColorSwatch(int32_t layer, CColorSwatch* swatch);
    void setLayerFreeformThreshold(int32_t layer, double value);
    void setLayerFreeformPointCount(int32_t layer, int32_t value);
    void setLayerDragSegments(int32_t layer, bool flag);
    void setLayerEditable(int32_t layer, bool flag);
    void setLayerSorted(int32_t layer, bool flag);
    void setLayerVertical(int32_t layer, bool flag);
    void setLayerVisible(int32_t layer, bool flag);
    int32_t getLayerGroup(int32_t layer) const;
    int32_t findLayerByName(const CString& name) const;
    void updateHover(double x, double y);
    int32_t findNearestSegment(bool usableOnly, double x, double y);
    // (fraction along the segment, segment length).
    void projectOnSegment(
        const SegmentLine& segment, double x, double y, double point[2], double& fraction, double& length);
    bool isInRubberBand(double x, double y) const;
    bool getReadoutPointPosition(double position[2]);
    CString getPointNumberText(const PointPair& pair);

    // ---- mapping, glue and snap hint (ControlSurfaceMapping.cpp) ----
    ErrorChain* updateGlue();
    void updateSnapHint();
    double valueToPosition(bool axisY, int32_t layer, double value);
    double positionToValue(bool axisY, int32_t layer, double fraction);
    double clampPositionUnlessGlued(double fraction) const;
    static bool positionsDiffer(const double a[2], const double b[2]);
    // The graph's curve queries, or null.
    CControlSurfaceCurves* resolveGraph();

    // ---- members ----
    // Configuration read by init.
    double brushSizeHorizonSegment = 0.0;
    double brushSizeHoveredSegment = 0.0;
    double brushSizeSegment = 0.0;
    double freehandRightButtonDelta = 0.0;
    bool copyFreqToClipboard = false;
    bool dblClickAddsPoint = false;
    bool drawSegments = false;
    bool exportX = false, exportY = false, exportBw = false, exportDyn = false;
    bool freehandAllowed = false;
    bool gainShown = false;
    bool readoutPositionFixed = false;
    bool scaleMultiplePoints = false;
    bool selectionAreaEnabled = false;
    bool simpleXYIgnoreMinMax = false;
    bool simpleXYMode = false;
    bool snapAddBand = false;
    bool snapAddBandToCurrent = false;
    bool sweepingEnabled = false;
    bool zoomingEnabled = false;
    double maxDistToSegment = 0.0;
    int32_t maxPointNumberShown = 0;
    int32_t maxPointNumberShownGroups = 0;
    double minDistToSegmentVertex = 0.0;
    CInlineArray<AutoBandType> autoBandTypes;

    // Flags of the registered attribute handlers.
    bool bandHidingEnabled = false;
    bool crosshairShown = false;
    bool gluedMode = false;
    bool sliderMode = false;
    bool styleShadowHidden = true;

    // References.
    CTarget<CDynamicPalette> palette;
    CTarget<CGlobalSettings> globalSettings;
    CTarget<CObject> graph;
    CTarget<CAudioInterfaceClient> interfaceClient;
    CTarget<CColorSwatch> colorSwatch;
    CInlineArray<CTarget<CRuler>*> rulers;
    CTarget<CView> scrollerBaseViewX, scrollerBaseViewY, scrollerBaseViewYAlt;
    CTarget<CTextView> zoomInLabel;
    CTarget<CSpectrumContainer> spectrumContainer;
    // The one-shot timer that ends the hold of parameter notifications.
    CTarget<CObject> unholdTimer;

    // Layers and selection.
    CInlineArray<SurfaceLayerData*> layers;
    int32_t currentLayerIndex = 0;
    CRBTree<CString, CControlSurfaceSelection*, StringKeyOrder> selectionsByKey;
    CControlSurfaceSelection* currentSelection = nullptr;
    CString selectionKey;
    CString wantedSelectionKey;
    PointPair focusedPoint, savedFocusedPoint, pendingFocus;
    const PointPair noPoint {};

    // Geometry, display lists and state.
    ViewRect plotRect;
    CUIParamChangeSet changeSet;
    CDragInfo pointDrag;
    RecordList<PointMarker> pointMarkers;
    RecordList<SegmentLine> segmentLines;
    struct MarkerState {
        double x = 0.0, y = 0.0;
        int32_t layer = -1, point = -1;
        bool inHoverList = false, selected = false;
    };
    CInlineArray<MarkerState> markerStates;
    int32_t crosshairRegionH = -1, crosshairRegionV = -1, rubberBandRegion = -1;
    bool needsLayout = false;
    bool currentGraphPointDirty = false;
    bool readoutUpdatePosted = false;
    int32_t hoveredSegment = -1;
    PairList hoveredPoints;
    PointPair hoveredPointId;
    PointPair hoveredSliderPoint;
    PointPair dragPointId;
    int32_t dragSegment = -1;
    double dragSegmentPosition = 0.0;
    bool isPointerOutside = true;
    bool panActive = false;
    double snapHint[2] = {0.0, 0.0};
    bool glueApplied = false;
    bool wholeLayerWrite = false;
    ViewRect rubberBandRect;
    bool rubberBandActive = false;
    bool zoomDragActive = false;
    bool freehandPaintActive = false;
    bool dragSegmentStale = false;
    bool buttonDown = false;
    bool snapAddPending = false;
    bool popupOpen = false;

    // Edits waiting for the next flush.
    CInlineArray<PendingMove> pendingMoves;
    CIntKeyMap<bool> changedLayers;
    CIntKeyMap<CIntSet> changedPoints;
    PointPair lastAddedPoint;
    // Set by the point drag while it moves points (the sort then reads the
    // point records, not the parameters).
    bool dragChangeStarted = false;

    // Sliders (slider mode): at most kMaxSliders points of editable layers
    // get one; markers beyond them are still laid out.
    static constexpr int32_t kMaxSliders = 30;
    struct SliderSlot {
        SliderMark mark;
        ViewRect rect;
        PointPair ids;
    };
    SliderSlot sliders[kMaxSliders];
    int32_t sliderCount = 0;

    CControlSurfaceSweep sweep;
    bool isSweepPoint(const PointPair& pair) const;

protected:
    bool isSelectionEmpty() override;
    bool isInSelection(CUIParam* param, int32_t element) override;

private:
    // An axis's range and its parameter's display values at 0 and 1;
    // false when the value passes through unmapped.
    struct AxisRanges {
        CMinMax* range = nullptr;
        double lo = 0.0, hi = 0.0;
    };
    bool axisOf(bool axisY, int32_t layer, AxisRanges& out);
    ErrorChain* setReadoutAttributes();
    void nameColorSlots();
    void seedSimpleXYLayer(int32_t layer, CUIParam* xy);
    // Empties the hover state and the selection before a point is added or
    // removed.
    void clearHoverAndSelection();
    ErrorChain* writeWholeLayerFirst(int32_t layer);
    void warpToPendingPoints(int32_t layer, int32_t a, int32_t b);
};

} // namespace dax
