#pragma once
// CDragInfo: turns mouse movement during a press-and-drag into per-axis
// deltas for the control that owns it, in window device pixels. It can limit
// the accumulated movement (clip mode cuts the deltas, clamp mode only the
// positions), hold an axis still, slow the movement for fine adjustment,
// hide the cursor and put it back where the drag began, have the window wrap
// the cursor around, and follow another drag ("linked" drags). It reads the
// global user-interface settings and registers itself with the window's
// input snapshot while it drags, so the window can tell it when it moved the
// cursor itself. A pointer that does not follow the window's wrap (a
// tablet, a remote desktop, a touch screen: they report where the device
// is) is not taken as a drag across the screen: its movement counts from
// where it was before the wrap, and the drag goes on without wrapping.
//
// Ownership: a member of its control; it keeps the view and the linked drag
// by plain pointer for the length of a drag, owns its axis records.
// Threads: main thread only, inside the window's mouse handling.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Objects/Target.h"
#include "UI/Window/HIDSnapshot.h"

namespace dax {

class CGlobalSettings;
class CView;

// One axis record: what the owning control reads.
struct DragAxis : CDaxMemAllocator {
    double deltaX = 0.0; // the last move
    double deltaY = 0.0;
    double factorX = 1.0;
    double factorY = 1.0;
    double positionX = 0.0; // accumulated, limited
    double positionY = 0.0;
    double unlimitedX = 0.0; // accumulated, never limited nor held
    double unlimitedY = 0.0;
    double sumX = 0.0; // accumulated, restored while held
    double sumY = 0.0;
    double heldPositionX = 0.0;
    double heldPositionY = 0.0;
    double heldSumX = 0.0;
    double heldSumY = 0.0;
};

class CDragInfo : public CHIDInfoUpdateHandler {
public:
    CDragInfo();
    ~CDragInfo() override;
    CDragInfo(const CDragInfo&) = delete;
    CDragInfo& operator=(const CDragInfo&) = delete;

    // Starts (or restarts) a drag of view. With a linked drag, this one
    // copies its movement and its reference position. Always null.
    ErrorChain* startDrag(CView* dragView, CDragInfo* linked, bool isVertical, bool hideCursorFlag,
                          bool returnCursorFlag);
    // On a mouse move: new deltas for every axis (fine: slowed by the
    // shift-key precision; scaled: times the window's drag factor).
    void updateDelta(bool fine, bool scaled);
    // Ends the drag: cursor returned and shown as asked, one fresh axis.
    void endDrag();
    // Puts the cursor back at the reference position (endless dragging).
    void warpCursorToStart();
    // Asks the window to wrap the cursor around its edges; nothing while the
    // last wrap has not been seen followed, nor once one was not.
    void wrapCursor();
    // Moves the cursor to the centre of a rectangle of the view and takes it
    // as the new reference position.
    void centerCursorInRect(double x, double y, double width, double height);
    // Distance between the reference position and the mouse.
    double getCursorDistance();
    // Clip mode with the main axis limited to low .. high.
    void setAxisLimits(double low, double high);
    // Clamp mode with the main axis's current position as its maximum (above
    // 0) or minimum; returns that position.
    double capAtCurrentValue();
    // Clamp mode keeping the dragged rectangle R touching the bounds B.
    void setLimitsFromRects(double bx, double by, double bw, double bh, double rx, double ry, double rw, double rh);
    void handleCursorMoved() override;
    // The mouse in window pixels.
    void getMousePosition(double out[2]);

    DragAxis* addAxis();
    DragAxis* axis(int32_t index) { return axes[index]; }
    int32_t axisCount() const { return axes.count; }
    bool isDragging() const { return dragging; }

    // Fields, in record order.
    double dragFactor = 0.0;
    bool limitFlags[4] = {}; // min x, min y, max x, max y
    double limits[4] = {};
    CInlineArray<DragAxis*, 8> axes;
    CTarget<CGlobalSettings> settings;
    bool clipMode = false;
    bool holdX = false;
    bool holdY = false;
    bool cursorHidden = false;
    bool returnCursor = false;
    bool dragging = false;
    bool vertical = false;
    double lastPosition[2] = {0.0, 0.0};
    CDragInfo* linkedDrag = nullptr;
    bool hideCursor = false;
    double referencePosition[2] = {0.0, 0.0};
    CView* view = nullptr;

private:
    void applyAxis(DragAxis* a);
    void freeAxes();
    void resetAxes();
    // Hides the cursor once per drag, unless the settings say tablet mode.
    void hideCursorOnce();
    // The settings' values; without the settings object: factor 1, tablet
    // mode off, logged once per drag.
    bool isTabletMode();
    double shiftKeyPrecision();
    CGlobalSettings* resolveSettings();
    // With a wrap waiting to be seen followed: the first position p away
    // from the wrap's target settles it. Nearer the place the wrap left
    // (the pointer did not follow), the movement counts from that place
    // and wrapping stops for the rest of the drag.
    void settleWrap(const double p[2]);
    bool settingsMissingLogged = false;
    bool wrapPending = false;
    bool wrapRefused = false;
    double wrapFrom[2] = {0.0, 0.0}; // window pixels
    double wrapTo[2] = {0.0, 0.0};
};

} // namespace dax
