#pragma once
// CGraph ("ui:graph"): draws the responses of filter-response objects
// (CFilterResponse) under the control surface: one curve per band, the
// summary of all bands, up to two alternative curves from two further
// responses, optional weighted curves, and, while the surface has its
// colorized bands on, a translucent fill under each highlighted band in a
// colour taken from the band point's horizontal position.
//
// Highlight: the band "current-graph" (the last band in sweep mode), joined
// by the bands of the selected points while colorized bands are on, is
// drawn at full opacity; the others are hidden, or drawn at half opacity
// with "is-show-all-graphs" (flat ones then left out). A change of the set
// cross-fades every curve over "fade-time" seconds on the ticks of the
// "fade-timer", except within 0.1 s of set-up or of a group change.
//
// Frequency runs horizontally over "min-max-freq" (restricted to the
// visible part of the view, one response value per visible pixel column),
// gain vertically and linearly over "min-max-gain". In glued mode a band
// curve shows the summary without that band, filled up to the summary.
//
// Work happens in prepareContent only when a dirty flag asks for it (range,
// curve list); a fade frame only blends each curve's two opacities into the
// span records, which drawContent runs into each tile. The span, colour,
// brush and opacity lists are kept between frames, so an unchanged frame
// allocates nothing.
//
// The surface is reached through its interface CControlSurfaceExtern (the
// reference resolves a view); the surface asks back for the nearest curve
// point and the height of a curve.
//
// Ownership: curve records, spans and the band colour cache belong to the
// graph; responses, ranges, the ruler, the timer, the group selector and
// the surface to the tree; brushes to the process-wide cache. Threads: main
// thread; drawContent may run for several tiles at once on render threads
// and reads only the span records.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Target.h"
#include "Other/ColorConversions.h"
#include "Other/LinearBitmap.h"
#include "UI/Visual/ControlSurfaceExtern.h"
#include "UI/View/View.h"

#include <cstdint>

namespace dax {

class CBrush;
class CFilterResponse;
class CMinMax;
class CParamGroupSelector;
class CRuler;
class CUpdateTimer;

// One drawn curve, rebuilt with the curve list.
struct GraphCurve : CDaxMemAllocator {
    double alphaFrom = 1.0;
    double alphaTo = 1.0;
    double brushSize = 1.5;
    int32_t colorSlot = 5;
    bool isAlternative = false;
    bool isCurrent = false;
    bool isFlat = false;
    bool isHighlightedBand = false;
    bool perColumn = true; // point i in pixel column i
    bool isSummary = false;
    int32_t bandIndex = -1;
    CInlineArray<CurvePoint> points;   // window pixels
    CInlineArray<CurvePoint> underlay; // glued mode: the summary under the band
    // computeGraphBounds of points: strokes and area fills pass over the
    // tiles the curve stays away from.
    CInlineArray<double> pointBounds;
};

class CGraph : public CView, public CControlSurfaceCurves {
public:
    // The colour slots the graph names from its attributes.
    enum : int32_t {
        kSlotCurrent = 0,
        kSlotCurrentAlt = 1,
        kSlotSummary = 2,
        kSlotSummaryAlt = 3,
        kSlotWeighted = 4,
        kSlotLine = 5,
    };

    CGraph() = default;
    ~CGraph() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;

    virtual ErrorChain* attrCurrentAltFilter(CAttrValue& value);
    virtual ErrorChain* attrCurrentAltGroup(CAttrValue& value);
    virtual ErrorChain* attrCurrentGraph(CAttrValue& value);
    virtual ErrorChain* attrIsGluedMode(CAttrValue& value);
    virtual ErrorChain* attrIsShowAllGraphs(CAttrValue& value);
    virtual ErrorChain* attrIsSumIgnoresCurrentGraph(CAttrValue& value);
    virtual ErrorChain* attrSummaryAltGroup(CAttrValue& value);
    virtual ErrorChain* attrIsSweepMode(CAttrValue& value);
    virtual ErrorChain* onBandModeChanged(CAttrMap& args);
    virtual ErrorChain* onColorizedBandsEnableChanged();
    virtual ErrorChain* onFadeTimer();
    virtual ErrorChain* onFilterResponseChange();
    virtual ErrorChain* onGroupChange();
    virtual ErrorChain* onMinMaxFreqUpdate();
    virtual ErrorChain* onMinMaxGainUpdate();

    static void initClassInfo(CClassInfo& info);

    // The surface's queries. position is relative to the placed rectangle;
    // maxDistance in unscaled pixels. Returns the distance to the nearest
    // point of the current (currentOnly) or summary curves, or the scaled
    // maxDistance with nearestOut (0, 0) when none is nearer.
    double findNearestCurvePoint(const CurvePoint& position, CurvePoint& nearestOut, bool currentOnly,
        double maxDistance) override;
    // The height (fraction of the placed rectangle from its bottom) at
    // horizontal fraction x of the first summary curve (bandIndex -1) or
    // the first curve of that band; defaultValue when there is none.
    double getCurveValueAt(int32_t bandIndex, bool* validOut, double x, double defaultValue) override;

    void setCurrentGraph(int32_t index);
    void updateFrequencyRange();
    ErrorChain* rebuildCurves();
    CControlSurfaceExtern* getControlSurface();
    // colorModifier from the palette by "colorized-bands-color-modifier".
    void findColorModifier();

    // Fields, in record order.
    double brushSizeCurrent = 0.0;
    double brushSizeSummary = 0.0;
    double brushSizeWeighted = 0.0;
    CInlineArray<CPooled<CColorizeCache>*> bandColorCache;
    double colorizedBandsOpacity = 1.0;
    double colorizedBandsOpacityDamping = 0.0;
    const CColor* colorModifier = nullptr;
    int32_t currentAltFilter = -1;
    int32_t currentAltGroup = -1;
    int32_t currentGraph = -1;
    CInlineArray<int32_t> highlightSet;
    CTarget<CView> controlSurface; // a view that implements CControlSurfaceExtern
    CInlineArray<const CBrush*> curveBrushes;
    CInlineArray<const CColor*> curveColors;
    CInlineArray<double> curveFillOpacities;
    double fadeProgress = 0.0;
    double fadeTime = 0.0;
    CTarget<CUpdateTimer> fadeTimer;
    double fadeStartTime = 0.0;
    CInlineArray<GraphCurve*> curves;
    CurvePoint curveOrigin {0.0, 0.0};
    double groupChangeTime = 0.0;
    bool emptyResponseShown = false;
    bool isFading = false;
    bool gluedMode = false;
    bool showAllGraphs = false;
    bool sumIgnoresCurrentGraph = false;
    bool sweepMode = false;
    bool useWeights = false;
    CTarget<CMinMax> minMaxFreq;
    CTarget<CMinMax> minMaxGain;
    bool rangeDirty = true;
    bool curvesDirty = true;
    bool summariesDirty = true;
    CParamGroupSelector* groupSelector = nullptr;
    int32_t previousGraph = -1;
    CInlineArray<int32_t> previousHighlightSet;
    CTarget<CFilterResponse> filterResponse;
    CTarget<CFilterResponse> filterResponseAltCurrent;
    CTarget<CFilterResponse> filterResponseAltSummary;
    int32_t summaryAltGroup = -1;
    double zeroLevel = 0.5;
    CTarget<CRuler> zeroLevelRuler;
    CInlineArray<SpanFillOp, 1> spans;

private:
    enum class CurveKind { band, weighted, summary };
    void addCurve(CFilterResponse* response, CurveKind kind, int32_t graph, bool isMain);
    void clearCurves();
    void changed(bool curves, bool summaries);
    bool setFlag(bool& field, CAttrValue& value);
    bool setIndex(int32_t& field, CAttrValue& value);
    double now();
    void prepareCurveLooks();
    void appendSpans();
};

} // namespace dax
