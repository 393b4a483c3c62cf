#pragma once
// CControlSurfaceVisual: the drawing of the control surface. A layout
// (after a view-area change, or when the model set needsLayout) turns the
// layers' points into point markers with their hit rectangles, segment
// lines between consecutive points and, in slider mode, one slider per
// point of an editable layer (at most kMaxSliders). Each frame,
// prepareContent builds the draw list (sliders, crosshair, segments,
// markers, snap hint, selection lines, rubber band) with its prepared
// images; drawContent only runs that list into a tile.
//
// CControlSurface ("ui:control-surface"): the final class created by tag.
//
// Images follow one index scheme of the view's image set: markers at kind
// x 10 (0 point, 30 anchor), +300 highlighted while bands hide, +400 an end
// point of a simple-xy curve; selection lines at base + 10 (+20 for the
// focused point; an anchor's 40 and 70), sliders at 100 (vertical) and 200
// (horizontal) with their knob, selected knob, caps, track and shadow at
// +1 .. +5, the rubber band's edges at 50 and 60, the snap hint at 0.
//
// Ownership: the draw items, marker colours and child views it made belong
// to the surface. Threads: the main thread; drawContent on the render
// threads, reading only the list prepareContent built.
#include "Other/ColorConversions.h"
#include "UI/Controls/ControlSurface/ControlSurfaceEvents.h"

namespace dax {

class CControlSurfaceVisual : public CControlSurfaceEvents {
public:
    CControlSurfaceVisual() = default;
    ~CControlSurfaceVisual() override;

    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    void drawContent(RenderTile& tile) override;
    bool prepareContent() override;
    ErrorChain* layoutPointMarkers() override;

    void updatePlotMargins();
    ErrorChain* updateHairlines();
    void applyRulerSpans();
    bool isMarkerHighlighted(const PointMarker& marker) const;

    RecordList<DrawItem> drawItems;
    CInlineArray<CColorizeCache*> markerColors;
    CColorizeCache snapColor;
    CInlineArray<CTarget<CView>*> hairlinesViews;
    CInlineArray<CTarget<CView>*> pointNumberLabels;
    CInlineArray<int32_t> anchorLineRegions;

private:
    ErrorChain* layoutLabels();
    void addImageItem(int32_t imageIndex, int32_t x, int32_t y, int32_t region, bool repeatX, bool repeatY,
        CColor* overrideColor, double opacity);
    void addFillItem(int32_t region, const CColor* color);
    void addPolylineItem(const CurvePoint points[2], double brushSize, const CColor* color);
    // The base colour name of the items that follow (the marker's colour).
    void setPrefix(const CString& prefix);
    // True when the window's palette has no colour of that name.
    bool paletteLacks(const CString& name) const;
    void addMarkerItems(bool dimUnselected);
    void addSelectionLines();
    CColor* colorizedColor(CColorizeCache& cache, double hue);
};

class CControlSurface : public CControlSurfaceVisual {
public:
    CControlSurface() = default;
    ~CControlSurface() override = default;
    static void initClassInfo(CClassInfo& info) { CControlSurfaceEvents::initClassInfo(info); }
};

} // namespace dax
