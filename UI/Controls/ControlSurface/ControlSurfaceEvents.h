#pragma once
// CControlSurfaceEvents: what drives the control surface from outside other
// than the pointer: the attribute handlers of its display modes and of the
// update-timer rate, the event handlers of its timers (update timer: flush
// the queued point edits; unhold timer: end the hold of parameter
// notifications; the window's frames: auto-scroll), selection stepping,
// group copy, reset, freeform drawing, range changes, pop-up results and
// readout publication, and the auto-scroll and rubber band the pointer code
// shares with them.
//
// Pointer input (ControlSurfaceInput.cpp, the gestures it drives in
// ControlSurfaceGestures.cpp): a left press decides what the following
// moves do (a point, group or segment drag, the rubber band, a sweep, a
// freehand stroke or a snapped add); the release closes the undo entry.
// The right button copies the frequency, pans, paints or opens the
// point pop-up; the wheel changes bandwidth, dynamics or position; the
// extra buttons step the filter type. Readouts (ControlSurfaceReadouts.cpp)
// publish the "curpos-" attributes; CSV files (ControlSurfaceCsv.cpp) save
// and load the current layer's points.
//
// Auto-scroll keeps the selected points (and the rubber band's corner) at
// least 20 px inside the scrolled window: a target offset per axis, and
// every rendered frame moves each scroller base view 15 % of the remaining
// way until neither offset changes.
//
// Ownership: the update-timer child belongs to the surface (destroyed with
// it); everything else referenced belongs to the tree. Threads: the
// user-interface thread only.
#include "UI/Controls/ControlSurface/ControlSurfaceBase.h"

namespace dax {

// The note nearest to f Hz ("A4", "D#10", "C-4") and the cents from it
// (-50..50); an empty note and 0 for f <= 0 or not finite.
void noteNameOfFrequency(double f, CString& note, int32_t& cents);
// Colour components 0..1 as bytes 0..255 (clamped, rounded half away).
void colorToBytes(const double rgb[3], int32_t out[3]);

class CControlSurfaceEvents : public CControlSurfaceBase {
public:
    CControlSurfaceEvents() = default;
    ~CControlSurfaceEvents() override = default;

    ErrorChain* initChilds() override;
    static void initClassInfo(CClassInfo& info);

    void armAutoScroll() override;

    // ---- attribute handlers ----
    virtual ErrorChain* attrColorizedBandsEnable(CAttrValue& value);
    virtual ErrorChain* attrIsBandHidingEnabled(CAttrValue& value);
    virtual ErrorChain* attrIsCrosshairShown(CAttrValue& value);
    virtual ErrorChain* attrIsGluedMode(CAttrValue& value);
    virtual ErrorChain* attrIsSliderMode(CAttrValue& value);
    virtual ErrorChain* attrUiStyleShadowHidden(CAttrValue& value);
    virtual ErrorChain* attrUpdateFps(CAttrValue& value);

    // ---- event handlers ----
    virtual ErrorChain* onAutoScrollTimer();
    virtual ErrorChain* onCopyGroup(CAttrMap& args);
    virtual ErrorChain* onDisableFreeformDrawing();
    virtual ErrorChain* onFreqNotifyTimer();
    virtual ErrorChain* onMinMaxUpdate(CAttrMap& args);
    virtual ErrorChain* onReset(CAttrMap& args);
    virtual ErrorChain* onSelNext();
    virtual ErrorChain* onSelPrev();
    virtual ErrorChain* onToggleFreeformDrawing(CAttrMap& args);
    virtual ErrorChain* onUnholdTimer();
    virtual ErrorChain* onUpdateExportedReadouts();
    virtual ErrorChain* onUpdateTimer();
    ErrorChain* onDynamicPaletteUpdated() override;
    ErrorChain* onPopupResult(CAttrMap& args) override;
    virtual ErrorChain* onCsvLoad();
    virtual ErrorChain* onCsvSave();
    virtual ErrorChain* performCsvLoad(CAttrMap& args);
    virtual ErrorChain* performCsvSave(CAttrMap& args);

    // ---- pointer input (ControlSurfaceInput.cpp; the gestures in
    // ControlSurfaceGestures.cpp) ----
    ErrorChain* onMouseEnter() override;
    ErrorChain* onMouseExit() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMousePressR(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseReleaseR(CAttrMap& args) override;
    ErrorChain* onMouseWheel(CAttrMap& args) override;
    ErrorChain* onMouseXButtonRelease(CAttrMap& args) override;

    ErrorChain* panBy(double dx, double dy);
    // point: the grabbed point, or none (the marker or segment under (x, y)).
    ErrorChain* beginPointDrag(const PointPair& point, double x, double y, double pressX, double pressY);
    ErrorChain* dragPoints(bool mirrorLinked, bool fine);
    ErrorChain* dragBandwidth(bool fine);
    ErrorChain* dragDynamics(bool fine);
    void endBandwidthDrag();
    void endDynamicsDrag();
    void endPointDrag();
    ErrorChain* paintFreehand(bool resetToDefault, double x, double y);
    ErrorChain* handleDoubleClick(bool ctrl, bool& handled, double x, double y);
    void selectOnPress(bool toggle, double x, double y);
    ErrorChain* resetZoom();
    ErrorChain* zoomToRect(double endX, double endY);
    ErrorChain* beginBandwidthDrag();
    ErrorChain* beginDynamicsDrag();
    void prepareSelectionDrag(bool withOffset);

    // ---- readouts (ControlSurfaceReadouts.cpp) ----
    ErrorChain* updateExportedReadouts();

    // ---- shared with pointer input ----
    // The pointer moved to view position (x, y) while a rubber band is dragged.
    ErrorChain* updateRubberBand(double x, double y);
    // fx, fy: position fractions (fy from the bottom). first: start from the
    // base views' current offsets rather than the targets.
    void scrollPointIntoView(bool first, double fx, double fy);
    ErrorChain* stepAutoScroll();

    CTarget<CObject> updateTimer;
    bool autoScrollPending = false;
    double scrollTarget[2] = {0.0, 0.0};
    double rubberBandStart[2] = {0.0, 0.0};
    double rubberBandEnd[2] = {0.0, 0.0};
    // Images 50 and 60 at the band's top-left corner, then at its
    // bottom-right corner: (x, y) each.
    int32_t rubberBandCornerImages[4][2] = {};
    bool bandwidthDragActive = false;
    bool dynamicsDragActive = false;
    CObject* freqNotifyView = nullptr;
    CTarget<CObject> freqNotifyTimer;

    // Drag and input state of the pointer.
    struct DragStart {
        double x = 0.0, y = 0.0;
    };
    bool pointDragActive = false;
    double dragPointerOffset[2] = {0.0, 0.0};
    CInlineArray<DragStart> dragStartPositions;
    CInlineArray<CUIParam*> dragParams;
    PointPair scaleAnchorId;
    double scaleDirection = 1.0;
    CDragInfo bandwidthDrag, dynamicsDrag;
    CInlineArray<double> bandwidthStart, dynamicsStart;
    double freehandLastPosition[2] = {0.0, 0.0};
    double freehandDistance = 0.0;
    double zoomStart[2] = {0.0, 0.0};
    double pressPosition[2] = {0.0, 0.0};
    bool pressWasDoubleClick = false;
    bool shiftAtPress = false;
    bool hadSelectionAtPress = false;
    bool skipNextRelease = false;
    int32_t currentLayerVertical = 0;

private:
    // A scroller base view's current offset and visible ratio on one axis
    // (0 and 1 for a view that does not scroll) and its extent in pixels.
    struct ScrollAxis {
        CView* view = nullptr;
        double offset = 0.0, ratio = 1.0, extent = 0.0;
    };
    bool scrollAxis(int32_t axis, ScrollAxis& out);
    ErrorChain* setDisplayFlag(bool& flag, CAttrValue& value, bool redrawAlways);
    ErrorChain* notifyColorizedChanged();
    // Input helpers (ControlSurfaceInput.cpp, ControlSurfaceGestures.cpp).
    void setAxisLocks(bool lockX, bool lockY);
    // Ends pointDrag and forgets the grabbed point or segment.
    void endPointDragState();
    void holdAxisAt(bool axisX, bool lockOn, bool zeroHeld);
    void listenUpdateTimer(bool on);
    void startFreehand(bool resetToDefault, double x, double y, ErrorChain*& error);
    ErrorChain* copyFrequencyAtPointer();
    ErrorChain* wheelPosition(double step, bool leftDown);
    ErrorChain* wheelValue(double step, bool ctrl, bool leftDown);
    ErrorChain* beginValueDrag(bool dynamics);
    ErrorChain* dragValue(bool dynamics, bool fine);
    double globalWheelPrecision();
    double globalShiftPrecision();
    bool isTabletModeOn();
    // Readout helpers (ControlSurfaceReadouts.cpp).
    ErrorChain* hideReadouts();
    bool readoutSuppressed(SurfaceLayerData& L, bool validPair);
    ErrorChain* publishX(SurfaceLayerData& L, const PointPair& pair, double px, double W, double& crossX);
    ErrorChain* publishY(SurfaceLayerData& L, const PointPair& pair, double py, double H, double& crossY, double& u);
    ErrorChain* publishValueText(SurfaceLayerData& L, const PointPair& pair, LayerParam which, const char* name,
        const char* opacityName);
    ErrorChain* publishAlignment(bool haveU, double u);
    ErrorChain* publishFocusFlags();
    // CSV helpers (ControlSurfaceCsv.cpp).
    ErrorChain* openCsvDialog(bool save);
    ErrorChain* runCsvError(const char* command);
};

} // namespace dax
