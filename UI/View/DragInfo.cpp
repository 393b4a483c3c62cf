/*
 * Measures how far the mouse moved since the last reading and passes that through the limits and
 * holds of each axis record. startDrag takes the reference point, makes one fresh axis and
 * registers with the input snapshot; updateDelta then reads the mouse, lets settleWrap correct the
 * starting point, scales the difference and hands it to applyAxis; endDrag unregisters and
 * restores the cursor. lastPosition ties these together: after a cursor jump it must be renewed,
 * or the jump counts as movement. Axis records are deleted and replaced at both ends of a drag, so
 * a pointer from axis must not be kept across them.
 */
#include "UI/View/DragInfo.h"

#include "Core/System/ErrorChain.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/View/View.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewWindow.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {
enum { kMinX = 0, kMinY = 1, kMaxX = 2, kMaxY = 3 };

// The mouse in window pixels: the snapshot's tracked position less the
// window's screen origin, times the pixel factor.
void mouseInWindowPixels(CView* view, double out[2])
{
    out[0] = 0.0;
    out[1] = 0.0;
    if (!view)
        return;
    CHIDSnapshot* snapshot = view->getHIDSnapshot();
    if (!snapshot)
        return;
    double originX = 0.0;
    double originY = 0.0;
    view->getWindowOrigin(originX, originY);
    const double factor = view->area && view->area->scaleRecord ? view->area->scaleRecord->pixelFactor : 1.0;
    out[0] = (snapshot->trackedPosition[0] - originX) * factor;
    out[1] = (snapshot->trackedPosition[1] - originY) * factor;
}
} // namespace

CDragInfo::CDragInfo()
{
    addAxis();
}

// endDrag reaches into the view when a drag is still running, so the view must outlive this object
// until then. It leaves one fresh axis behind, which freeAxes then deletes.
CDragInfo::~CDragInfo()
{
    endDrag();
    freeAxes();
}

DragAxis* CDragInfo::addAxis()
{
    return axes.append(new DragAxis);
}

void CDragInfo::freeAxes()
{
    for (int32_t i = axes.count - 1; i >= 0; --i)
        delete axes[i];
    axes.count = 0;
}

void CDragInfo::resetAxes()
{
    freeAxes();
    addAxis();
}

CGlobalSettings* CDragInfo::resolveSettings()
{
    // Once getChecked has come back null, later calls look the settings up through resolve
    // instead.
    if (settingsMissingLogged)
        return settings.resolve();
    CGlobalSettings* s = settings.getChecked();
    settingsMissingLogged = s == nullptr;
    return s;
}

bool CDragInfo::isTabletMode()
{
    CGlobalSettings* s = resolveSettings();
    return s && s->tabletMode;
}

double CDragInfo::shiftKeyPrecision()
{
    CGlobalSettings* s = resolveSettings();
    return s ? s->shiftKeyPrecisionFactorValue : 1.0;
}

ErrorChain* CDragInfo::startDrag(CView* dragView, CDragInfo* linked, bool isVertical, bool hideCursorFlag,
                                 bool returnCursorFlag)
{
    std::fill(std::begin(limitFlags), std::end(limitFlags), false);
    std::fill(std::begin(limits), std::end(limits), 0.0);
    view = dragView;
    dragFactor = 1.0;
    clipMode = false;
    holdX = false;
    holdY = false;
    cursorHidden = false;
    linkedDrag = linked;
    vertical = isVertical;
    hideCursor = hideCursorFlag;
    returnCursor = returnCursorFlag;
    resetAxes();
    if (view)
        settings.init(view, CString("ui.global-settings"), emptyString, nullptr, emptyString);
    if (linked) {
        referencePosition[0] = linked->referencePosition[0];
        referencePosition[1] = linked->referencePosition[1];
    } else {
        mouseInWindowPixels(view, referencePosition);
    }
    if (CHIDSnapshot* snapshot = view ? view->getHIDSnapshot() : nullptr)
        snapshot->addActiveDrag(this);
    // The first delta is measured from the reference point, so nothing that happened before the
    // press counts.
    lastPosition[0] = referencePosition[0];
    lastPosition[1] = referencePosition[1];
    wrapPending = false;
    wrapRefused = false;
    dragging = true;
    return nullptr;
}

void CDragInfo::updateDelta(bool fine, bool scaled)
{
    if (!dragging)
        return;
    // The copied deltas are those applyAxis left in the linked drag, already clipped or held, so
    // the linked drag has to be updated before this one. If it has ended, its fresh axis supplies
    // zeros.
    if (linkedDrag) {
        axes[0]->deltaX = linkedDrag->axes[0]->deltaX;
        axes[0]->deltaY = linkedDrag->axes[0]->deltaY;
        lastPosition[0] = linkedDrag->lastPosition[0];
        lastPosition[1] = linkedDrag->lastPosition[1];
    } else {
        double c = fine ? shiftKeyPrecision() : 1.0;
        if (scaled)
            c *= view ? view->getDragScale() : 1.0;
        double p[2];
        mouseInWindowPixels(view, p);
        // This must come before the subtraction, because it may put lastPosition back to where the
        // pointer was before a wrap.
        settleWrap(p);
        for (DragAxis* a : axes) {
            a->deltaX = a->factorX * (p[0] - lastPosition[0]) * c;
            a->deltaY = a->factorY * (p[1] - lastPosition[1]) * c;
        }
        mouseInWindowPixels(view, lastPosition);
    }
    for (DragAxis* a : axes)
        applyAxis(a);
    if (hideCursor)
        hideCursorOnce();
}

void CDragInfo::settleWrap(const double p[2])
{
    // The wrap's own motion reports its target (to the rounding of a
    // device pixel); so does a pointer that followed and has not moved.
    const double echo = 1.0;
    if (!wrapPending)
        return;
    const double toTarget = std::hypot(p[0] - wrapTo[0], p[1] - wrapTo[1]);
    if (toTarget <= echo)
        return;
    // The first reading away from the target decides, and a tie counts as followed. Example: a
    // wrap from x 1000 to x 0 leaves lastPosition at 0. A tablet then reports 1003, which is 1003
    // from the target but 3 from the old place, so lastPosition returns to 1000 and the delta is 3
    // instead of 1003.
    wrapPending = false;
    if (toTarget <= std::hypot(p[0] - wrapFrom[0], p[1] - wrapFrom[1]))
        return;
    lastPosition[0] = wrapFrom[0];
    lastPosition[1] = wrapFrom[1];
    wrapRefused = true;
}

void CDragInfo::hideCursorOnce()
{
    if (cursorHidden || isTabletMode() || !view)
        return;
    view->setCursorVisible(false);
    cursorHidden = true;
}

void CDragInfo::applyAxis(DragAxis* a)
{
    double dx = a->deltaX;
    double dy = a->deltaY;
    // The unlimited total takes the raw movement before limits and holds. Clip mode compares this
    // total with the limits, which is how it knows when the pointer has come back inside.
    a->unlimitedX += dx;
    a->unlimitedY += dy;
    a->sumX += dx;
    a->sumY += dy;
    bool xAtLimit = false;
    bool yAtLimit = false;
    if (clipMode) {
        // Example with a maximum of 10, position 8 and a move of 5: the unlimited total is 13, the
        // delta is cut to 2 and the position becomes 10. A move of -2 gives total 11, still
        // beyond, so the delta is 0. A move of -4 gives total 7, and the delta becomes 7 - 10 =
        // -3.
        if (limitFlags[kMaxX] && a->unlimitedX > limits[kMaxX]) {
            dx = std::max(0.0, limits[kMaxX] - a->positionX);
            a->positionX = limits[kMaxX];
            xAtLimit = true;
        }
        if (limitFlags[kMaxY] && a->unlimitedY > limits[kMaxY]) {
            dy = std::max(0.0, limits[kMaxY] - a->positionY);
            a->positionY = limits[kMaxY];
            yAtLimit = true;
        }
        if (limitFlags[kMinX] && limits[kMinX] > a->unlimitedX) {
            dx = std::min(0.0, limits[kMinX] - a->positionX);
            a->positionX = limits[kMinX];
            xAtLimit = true;
        }
        if (limitFlags[kMinY] && limits[kMinY] > a->unlimitedY) {
            dy = std::min(0.0, limits[kMinY] - a->positionY);
            a->positionY = limits[kMinY];
            yAtLimit = true;
        }
        // Back inside the limits the position meets the pointer again: the
        // movement made beyond a limit is not taken off on the way back.
        if (!xAtLimit && (limitFlags[kMinX] || limitFlags[kMaxX]))
            dx = a->unlimitedX - a->positionX;
        if (!yAtLimit && (limitFlags[kMinY] || limitFlags[kMaxY]))
            dy = a->unlimitedY - a->positionY;
    }
    // Nothing in this class fills the held values, so whoever sets holdX or holdY must store them
    // first; on a fresh axis they are 0. The hold comes after the limits and overrides them.
    if (holdX) {
        dx = 0.0;
        a->positionX = a->heldPositionX;
        a->sumX = a->heldSumX;
    }
    if (holdY) {
        dy = 0.0;
        a->positionY = a->heldPositionY;
        a->sumY = a->heldSumY;
    }
    // At a limit the position was already set to it; adding the cut delta again would overshoot,
    // giving 12 instead of 10 in the example above.
    if (!xAtLimit)
        a->positionX += dx;
    if (!yAtLimit)
        a->positionY += dy;
    a->deltaX = dx;
    a->deltaY = dy;
    // Clamp mode leaves the deltas whole: with a maximum of 10, position 8 and a move of 5, deltaX
    // stays 5 while the position stops at 10. The maximum is applied last and wins if the limits
    // cross.
    if (!clipMode) {
        if (limitFlags[kMinX])
            a->positionX = std::max(a->positionX, limits[kMinX]);
        if (limitFlags[kMinY])
            a->positionY = std::max(a->positionY, limits[kMinY]);
        if (limitFlags[kMaxX])
            a->positionX = std::min(a->positionX, limits[kMaxX]);
        if (limitFlags[kMaxY])
            a->positionY = std::min(a->positionY, limits[kMaxY]);
    }
}

void CDragInfo::endDrag()
{
    if (!dragging)
        return;
    if (CHIDSnapshot* snapshot = view ? view->getHIDSnapshot() : nullptr)
        snapshot->removeActiveDrag(this);
    linkedDrag = nullptr;
    resetAxes();
    if (returnCursor && !isTabletMode() && view) {
        // Hiding the cursor before the move keeps its jump back out of sight; it is shown again
        // below.
        if (hideCursor)
            hideCursorOnce();
        view->moveMouseCursor(referencePosition[0], referencePosition[1]);
    }
    if (cursorHidden) {
        if (view)
            view->setCursorVisible(true);
        cursorHidden = false;
    }
    dragging = false;
}

void CDragInfo::warpCursorToStart()
{
    if (!dragging || isTabletMode() || !view)
        return;
    // lastPosition is not touched here. The jump stays out of the next delta only if
    // handleCursorMoved reads the new position first.
    hideCursorOnce();
    view->moveMouseCursor(referencePosition[0], referencePosition[1]);
}

void CDragInfo::wrapCursor()
{
    if (!dragging || isTabletMode() || !view || wrapPending || wrapRefused)
        return;
    CObject* root = view->rootView ? static_cast<CObject*>(view->rootView) : view;
    const CString& windowPath = root->getAttrString("window");
    CObject* window = windowPath.isEmpty() ? nullptr : view->findObject(windowPath);
    if (!window)
        return;
    double from[2];
    // The position is read on both sides of the event to learn where the wrap went. If the two are
    // equal there was no wrap, and nothing is left pending.
    mouseInWindowPixels(view, from);
    logAndFree(window->runEvent(CString("wrap-around-mouse-cursor")));
    mouseInWindowPixels(view, lastPosition);
    if (lastPosition[0] == from[0] && lastPosition[1] == from[1])
        return;
    wrapPending = true;
    wrapFrom[0] = from[0];
    wrapFrom[1] = from[1];
    wrapTo[0] = lastPosition[0];
    wrapTo[1] = lastPosition[1];
}

void CDragInfo::centerCursorInRect(double x, double y, double width, double height)
{
    if (!view || isTabletMode())
        return;
    view->moveMouseCursorLocal(x + width * 0.5, y + height * 0.5);
    mouseInWindowPixels(view, referencePosition);
}

double CDragInfo::getCursorDistance()
{
    if (!view)
        return 0.0;
    double p[2];
    mouseInWindowPixels(view, p);
    return std::hypot(p[0] - referencePosition[0], p[1] - referencePosition[1]);
}

void CDragInfo::setAxisLimits(double low, double high)
{
    // The limits apply to movement since the drag began, not to screen coordinates: a handle 30
    // pixels along a 100-pixel track needs low -30 and high 70. The other axis becomes unlimited.
    clipMode = true;
    std::fill(std::begin(limitFlags), std::end(limitFlags), false);
    std::fill(std::begin(limits), std::end(limits), 0.0);
    const int32_t minIndex = vertical ? kMinY : kMinX;
    const int32_t maxIndex = vertical ? kMaxY : kMaxX;
    limits[minIndex] = low;
    limits[maxIndex] = high;
    limitFlags[minIndex] = true;
    limitFlags[maxIndex] = true;
}

double CDragInfo::capAtCurrentValue()
{
    const double v = vertical ? axes[0]->positionY : axes[0]->positionX;
    clipMode = false;
    std::fill(std::begin(limitFlags), std::end(limitFlags), false);
    std::fill(std::begin(limits), std::end(limits), 0.0);
    // A position of 12 becomes the maximum and one of -5 the minimum; exactly 0 becomes a minimum.
    const int32_t index = v > 0.0 ? (vertical ? kMaxY : kMaxX) : (vertical ? kMinY : kMinX);
    limits[index] = v;
    limitFlags[index] = true;
    return v;
}

void CDragInfo::setLimitsFromRects(double bx, double by, double bw, double bh, double rx, double ry, double rw,
                                   double rh)
{
    clipMode = false;
    std::fill(std::begin(limitFlags), std::end(limitFlags), true);
    // Example with B from 0 to 100 and R from 20 to 30: the minimum is 0 - 20 - 10 = -30, where
    // the right edge of R meets the left edge of B, and the maximum is 0 + 100 - 20 = 80, where R
    // starts at B's right edge.
    limits[kMinX] = bx - rx - rw;
    limits[kMinY] = by - ry - rh;
    limits[kMaxX] = bx + bw - rx;
    limits[kMaxY] = by + bh - ry;
}

void CDragInfo::handleCursorMoved()
{
    mouseInWindowPixels(view, lastPosition);
}

void CDragInfo::getMousePosition(double out[2])
{
    mouseInWindowPixels(view, out);
}

} // namespace dax
