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
// Auto-scroll keeps the selected points (and the rubber band's corner) at
// least 20 px inside the scrolled window: a target offset per axis, and
// every rendered frame moves each scroller base view 15 % of the remaining
// way until neither offset changes.
//
// Ownership: the update-timer child belongs to the surface (destroyed with
// it); everything else referenced belongs to the tree. Threads: the
// user-interface thread only.
#include "UI/Controls/ControlSurfaceBase.h"

namespace dax {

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
};

} // namespace dax
