/*
 * Runs a scroll bar for one view. Its model is offset and ratio, the start and size of the visible
 * part as fractions of the content, with a second, shown pair for a thumb that may be larger than
 * the true range. Drags, paging, the wheel and the repeat timer end in setOffset and setRatio,
 * which clamp, write to the view and two optional parameters, and lay out the parts. Changes from
 * outside come in through updateFromScrolledView, which writes nothing back. Pointer input is
 * tested against the rectangles of the last layoutParts.
 */
#include "UI/Controls/Values/ScrollerBar.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Text/NumberText.h"
#include "Platform/MainLoop.h"
#include "UI/View/PlacementGraph.h"
#include "UI/Params/UIParam.h"
#include "UI/Window/UpdateTimer.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"
#include "UI/Window/WindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Halves away from zero, at 1/128 pixel.
double q128(double x)
{
    return double(roundHalfAwayToInt64(128.0 * x)) / 128.0;
}

double nearest(double x)
{
    return double(roundHalfAwayToInt64(x));
}

double now()
{
    return platform::mainLoop().secondsSinceStart();
}

} // namespace

ErrorChain* CScrollerBar::fail(ErrorChain* e)
{
    return DAX_PASS_ERROR_OBJ(e, getFullName());
}

// ---------------------------------------------------------------- life cycle

ErrorChain* CScrollerBar::init()
{
    if (ErrorChain* e = CView::init())
        return fail(e);
    // A bar without parameters works on its scrolled view alone.
    isDisabledWhenAbsent = false;
    offsetParamId = registerUIParam(CString(".ui-param-offset"), true);
    ratioParamId = registerUIParam(CString(".ui-param-ratio"), true);
    isResizeable = getAttrBool("is-resizeable");
    isShowRealRange = getAttrBool("is-show-real-range");
    isSnapshotsEnabled = getAttrBool("is-snapshots-enabled");
    isVertical = getAttrBool("is-vertical");
    scrollFastFps = getAttrDouble("scroll-fast-fps");
    scrollFrameSize = getAttrDouble("scroll-frame-size");
    scrollHoldTime = getAttrDouble("scroll-hold-time");
    scrollScreensPerSecond = getAttrDouble("scroll-screens-per-second");
    scrollStepSize = getAttrDouble("scroll-step-size");
    initTime = getTime();
    for (int32_t& region : partRegions)
        region = addUpdateRegion();
    if (isShowRealRange)
        realRangeRegion = addUpdateRegion();
    if (colorTable) {
        colorTable->setSlotName(0, CString());
        colorTable->setSlotName(1, CString("Edge"));
    }
    auto* container = dynamic_cast<CViewBaseState*>(parent);
    // A resizeable bar is put in the shown state once and stays there; setRatio switches this
    // state only for the other bars.
    if (isResizeable && container)
        if (ErrorChain* e = container->setStates(CString("shown"), true))
            return fail(e);
    if (!parent)
        return nullptr;
    scrolledView.init(parent, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
    if (CObject* view = parent->findObject(parent->getAttrString("scrolled-view")))
        listenObject(view->getFullName(), CString("update-scroller"), CString("update-scroller"));
    return nullptr;
}

ErrorChain* CScrollerBar::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return fail(e);
    scrollTimer.init(this, CString(), CString(), nullptr, CString("scroll-timer"));
    scrollTimer.required = true;
    scrollTimer.listen(CString("tick"), CString("scroll-timer"));
    return nullptr;
}

// ---------------------------------------------------------------- the model

double CScrollerBar::trackLength() const
{
    if (!area)
        return 0.0;
    return isVertical ? area->areaRect.height : area->areaRect.width;
}

// The smallest thumb, as a share of the track, is 40 pixels times the window scale: 0.2 on a 200
// pixel track at scale 1. A track shorter than that, or of no length, gives 1.0.
double CScrollerBar::minShown() const
{
    const double length = trackLength();
    return length > 0.0 ? std::min(length, 40.0 * windowScale()) / length : 1.0;
}

void CScrollerBar::viewOffsetAndRatio(double& o, double& q)
{
    // These defaults mean that the whole content is visible, which is how a missing or
    // non-scrollable view is treated.
    o = 0.0;
    q = 1.0;
    CView* view = scrolledView.resolve();
    if (!view || !view->area || !view->area->isScrollable)
        return;
    o = view->area->cell(isVertical ? kCellOffsetY : kCellOffsetX);
    q = view->area->cell(isVertical ? kCellRatioY : kCellRatioX);
}

void CScrollerBar::redrawScrolledView()
{
    if (CView* view = scrolledView.resolve())
        view->redraw();
}

ErrorChain* CScrollerBar::writeViewOffset(double value)
{
    CView* view = scrolledView.resolve();
    if (!view)
        return nullptr;
    if (ErrorChain* e = view->setAttrDouble(CString(axisAttr("offset-x", "offset-y")), value, true))
        return fail(e);
    return nullptr;
}

ErrorChain* CScrollerBar::writeViewRatio(double value)
{
    CView* view = scrolledView.resolve();
    if (!view)
        return nullptr;
    if (ErrorChain* e = view->setAttrDouble(CString(axisAttr("ratio-x", "ratio-y")), value, true))
        return fail(e);
    return nullptr;
}

ErrorChain* CScrollerBar::writeParam(int32_t id, double value)
{
    CUIParam* param = isActive ? getRegisteredUIParam(id) : nullptr;
    if (!param)
        return nullptr;
    // The current value is read first so that only its first component changes.
    UIParamValue v = param->getNormValue(0, -1);
    v.values[0] = value;
    // The parameter tells the bar of its own write at once; taking that
    // back in the middle of a change would undo the half not written yet.
    isWritingParam = true;
    param->setNormValue(0, -1, v);
    isWritingParam = false;
    return nullptr;
}

ErrorChain* CScrollerBar::setOffset(double value, bool writeBack, bool updateShown)
{
    if (!scrolledView.resolve())
        return nullptr;
    // The visible part may not run past the end: at a ratio of 0.25 the offset stops at 0.75.
    // setRatio therefore stores the new ratio before it calls here.
    const double v = value < 0.0 ? 0.0 : std::min(value, 1.0 - ratio);
    const double diff = v - offset;
    if (viewValuesEqual(offset, v))
        return nullptr;
    offset = v;
    if (updateShown) {
        const double before = shownOffset;
        shownOffset = before + diff;
        // An enlarged thumb moves at half speed but keeps the true range.
        if (shownRatio > ratio) {
            shownOffset = before + diff / 2.0;
            // With a true ratio of 0.05, a thumb of 0.2 at 0.35 and an offset going from 0.4 to
            // 0.7, half speed gives 0.5. The thumb would end at 0.7, short of the range's end at
            // 0.75, so it is moved on to 0.55.
            if (diff < 0.0 && shownOffset > v)
                shownOffset = v;
            else if (diff > 0.0 && v + ratio > shownOffset + shownRatio)
                shownOffset = v + ratio - shownRatio;
        }
        shownOffset = std::clamp(shownOffset, 0.0, std::max(0.0, 1.0 - shownRatio));
    }
    if (writeBack) {
        if (ErrorChain* e = writeViewOffset(offset))
            return e;
        if (ErrorChain* e = writeParam(offsetParamId, offset))
            return fail(e);
    }
    layoutParts();
    redraw();
    redrawScrolledView();
    return nullptr;
}

// Changes the visible share, between the view's own minimum and 1. The mode says which point stays
// put: the centre, the end (kMoveStart) or otherwise the start. Each mode sets the shown pair
// itself, which is why setOffset is called with updateShown off.
ErrorChain* CScrollerBar::setRatio(int32_t mode, bool writeBack, double value)
{
    CView* view = scrolledView.resolve();
    if (!view || trackLength() < 0.1)
        return nullptr;
    const double minRatio = view->area ? (isVertical ? view->area->minRatioY : view->area->minRatioX) : 1e-4;
    const double r = value < minRatio ? minRatio : std::min(value, 1.0);
    if (viewValuesEqual(r, ratio))
        return nullptr;
    const double shownMin = minShown();
    const double d = r - ratio;
    const double r0 = ratio, o0 = offset, so0 = shownOffset, sr0 = shownRatio;
    // Half of the change goes to each side: from 0.2 to 0.4 at offset 0.5, the range 0.5 to 0.7
    // becomes 0.4 to 0.8. Near the end of the content the offset is put at the last possible place
    // instead.
    if (mode == kAroundCentre) {
        ratio = r;
        ErrorChain* e = o0 > (1.0 - r) + 0.01 ? setOffset(1.0 - r, writeBack, false)
                                               : setOffset(o0 - d / 2.0, writeBack, false);
        if (e)
            return e;
        if (shownMin > ratio) {
            shownRatio = shownMin;
            shownOffset = std::clamp(offset + (ratio - shownMin) / 2.0, 0.0, 1.0 - shownMin);
        } else {
            shownRatio = ratio;
            shownOffset = offset;
        }
    } else if (mode == kMoveStart) {
        // The start cannot go below 0. With offset 0.1, ratio 0.3 and 0.5 asked for, only 0.1 can
        // be added, so the range becomes 0 to 0.4 and its end stays where it was.
        const double dd = o0 - d < 0.0 ? o0 : d;
        ratio = r0 + dd;
        if (ratio > shownMin) {
            shownRatio = ratio;
            shownOffset = std::min(o0 - dd, 1.0 - ratio);
        } else {
            shownRatio = shownMin;
            shownOffset = ratio > r0 && so0 > o0 && so0 + sr0 > ratio + o0 ? o0 : so0 + sr0 - shownMin;
        }
        if (ErrorChain* e = setOffset(o0 - dd, writeBack, false))
            return e;
    } else {
        // The start stays, so the ratio is capped by the room after it: at offset 0.7 a request
        // for 0.5 gives 0.3.
        ratio = o0 > 1.0 - r ? 1.0 - o0 : r;
        if (ratio > shownMin) {
            shownRatio = ratio;
            shownOffset = o0;
        } else {
            shownRatio = shownMin;
            if (ratio > r0 && o0 + ratio - shownMin > so0)
                shownOffset = o0 + ratio - shownMin;
        }
    }
    if (writeBack) {
        if (ErrorChain* e = writeViewRatio(ratio))
            return e;
        if (ErrorChain* e = writeParam(ratioParamId, ratio))
            return fail(e);
    }
    // The container shows the bar only while the view does not fit; while
    // the window opens it switches without its morph.
    auto* container = dynamic_cast<CViewBaseState*>(parent);
    if (!isResizeable && container) {
        const bool atOnce = getTime() - initTime < 1.0;
        ErrorChain* e = viewValuesEqual(ratio, 1.0) ? container->unsetStates(CString("shown"), atOnce)
                                                    : container->setStates(CString("shown"), atOnce);
        if (e)
            return fail(e);
    }
    layoutParts();
    redraw();
    redrawScrolledView();
    return nullptr;
}

// The offset is set again after the ratio, because the first call is clamped by the old ratio and
// setRatio then shifts the offset. From offset 0 and ratio 0.5 to 0.8 and 0.1, the offset goes to
// 0.5, 0.7 and then 0.8. The last layout also covers setters that returned early.
ErrorChain* CScrollerBar::updateFromScrolledView()
{
    double o = 0.0, q = 1.0;
    viewOffsetAndRatio(o, q);
    if (ErrorChain* e = setOffset(o, false, true))
        return e;
    if (ErrorChain* e = setRatio(kAroundCentre, false, q))
        return e;
    if (ErrorChain* e = setOffset(o, false, true))
        return e;
    layoutParts();
    return nullptr;
}

// Two slots hold two positions. The current one is saved in the slot in use before the index flips
// between 0 and 1, so a second call goes back to the first position.
ErrorChain* CScrollerBar::switchSnapshot()
{
    CView* view = scrolledView.resolve();
    if (!isSnapshotsEnabled || !view)
        return nullptr;
    double o = 0.0, q = 1.0;
    viewOffsetAndRatio(o, q);
    snapshots[snapshotIndex][0] = o;
    snapshots[snapshotIndex][1] = q;
    snapshotIndex = 1 - snapshotIndex;
    const double o2 = snapshots[snapshotIndex][0], q2 = snapshots[snapshotIndex][1];
    if (ErrorChain* e = writeViewOffset(o2))
        return e;
    if (ErrorChain* e = writeViewRatio(q2))
        return e;
    if (ErrorChain* e = view->updateScroller())
        return fail(e);
    if (ErrorChain* e = writeParam(offsetParamId, o2))
        return fail(e);
    if (ErrorChain* e = writeParam(ratioParamId, q2))
        return fail(e);
    hoverPart = kNone;
    redraw();
    return nullptr;
}

ErrorChain* CScrollerBar::onUpdateScroller()
{
    // The bar's own drag decides while it runs.
    if (dragPart != kNone)
        return nullptr;
    return updateFromScrolledView();
}

ErrorChain* CScrollerBar::onSwitchSnapshot()
{
    return switchSnapshot();
}

// Both parameters have to be registered, as offset and ratio are taken over as a pair. The values
// go to the view first and the bar then reads its model from the view. The bar's own writes are
// ignored.
ErrorChain* CScrollerBar::onUIParamUpdate(const UIParamUpdate& update)
{
    CView* view = scrolledView.resolve();
    if (update.elementCount != 0 || !view || isWritingParam)
        return nullptr;
    CUIParam* offsetParam = getRegisteredUIParam(offsetParamId);
    CUIParam* ratioParam = getRegisteredUIParam(ratioParamId);
    if (!offsetParam || !ratioParam)
        return nullptr;
    const double o = offsetParam->getNormValue(0, -1).values[0];
    const double q = ratioParam->getNormValue(0, -1).values[0];
    if (ErrorChain* e = writeViewRatio(q))
        return e;
    if (ErrorChain* e = writeViewOffset(o))
        return e;
    return updateFromScrolledView();
}

ErrorChain* CScrollerBar::onScrolledViewChanged()
{
    if (!scrolledView.resolve())
        return nullptr;
    if (isActive && getRegisteredUIParam(offsetParamId) && getRegisteredUIParam(ratioParamId))
        if (ErrorChain* e = onUIParamUpdate(UIParamUpdate {}))
            return e;
    if (area && area->context) {
        area->forceNotify = true;
        area->context->queueReclip(area);
    }
    return nullptr;
}

ErrorChain* CScrollerBar::attrScrollStepSize(CAttrValue& value)
{
    scrollStepSize = value.getDouble();
    return nullptr;
}

// ---------------------------------------------------------------- layout and drawing

ErrorChain* CScrollerBar::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return fail(e);
    layoutParts();
    return nullptr;
}

void CScrollerBar::layoutParts()
{
    const double length = trackLength();
    if (length < 0.1 || !area)
        return;
    auto lengthOf = [this](int32_t image) {
        double w = 0.0, h = 0.0;
        getImageSize(image, true, w, h, true);
        return isVertical ? h : w;
    };
    // Images 2 and 1 cap the start and the end of the thumb, 0 fills the space between them, and 4
    // and 3 are the grips of a resizeable bar.
    const double c2 = lengthOf(2), c1 = lengthOf(1);
    double h4 = 0.0, h3 = 0.0, g4 = 0.0, g3 = 0.0;
    // Without grips the zone sizes stay 0, so the end zones cannot be hit and the body covers the
    // whole thumb. With grips a zone takes 60 percent of its image, 6 of 10 pixels.
    if (isResizeable) {
        h4 = lengthOf(4);
        h3 = lengthOf(3);
        g4 = nearest(0.6 * h4);
        g3 = nearest(0.6 * h3);
    }
    const double t = shownOffset * length, n = shownRatio * length, end = t + n;
    const double cross = isVertical ? area->areaRect.width : area->areaRect.height;
    auto place = [this, cross](int32_t region, double start, double size) {
        if (isVertical)
            setRegionRect(region, 0.0, start, cross, size);
        else
            setRegionRect(region, start, 0.0, size, cross);
    };
    auto hitRect = [this, cross](int32_t part, double start, double size) {
        double* r = partRects[part];
        r[0] = isVertical ? 0.0 : start;
        r[1] = isVertical ? start : 0.0;
        r[2] = isVertical ? cross : size;
        r[3] = isVertical ? size : cross;
    };
    if (isShowRealRange) {
        if (isVertical)
            setRegionRect(realRangeRegion, 0.4 * cross, offset * length, 0.2 * cross, ratio * length);
        else
            setRegionRect(realRangeRegion, offset * length, 0.4 * cross, ratio * length, 0.2 * cross);
    }
    // The caps start on whole pixels and the body is measured between them, so that the three
    // pieces meet. For a thumb from 20 to 120 with 5 pixel caps they start at 20 and 115, and the
    // body covers 25 to 115.
    const double p = nearest(q128(t));
    const double e = nearest(q128(end - c1));
    place(partRegions[2], p, c2);
    place(partRegions[1], e, c1);
    place(partRegions[0], q128(p + c2), nearest(e - (p + c2)));
    place(partRegions[4], t, h4);
    place(partRegions[3], end - h3, h3);
    hitRect(kPartStart, t, g4);
    hitRect(kPartBody, t + g4, n - g3 - g4);
    hitRect(kPartEnd, end - g3, g3);
    for (int32_t i = 0; i < kImageCount; ++i) {
        const int32_t along = i == 3 ? 1 : -1;
        getAlignedImageCoords(i, true, isVertical ? 0 : along, isVertical ? along : 0, partRegions[i],
            partImagePos[i][0], partImagePos[i][1]);
    }
}

bool CScrollerBar::prepareContent()
{
    if (!colorTable)
        return true;
    // The colour state belongs to the table and is switched for each group of images, so the old
    // one is kept and put back. Hilite colours the thumb's three pieces, Hover only the grip under
    // the pointer.
    const int32_t savedState = colorTable->currentColorState;
    colorTable->selectColorState(hoverPart == kPartBody ? CString("Hilite") : CString());
    for (int32_t i = 0; i < 3; ++i)
        prepareImage(partLayers[i], i, true, false, nullptr, 1.0);
    if (isResizeable) {
        colorTable->selectColorState(hoverPart == kPartEnd ? CString("Hover") : CString());
        prepareImage(partLayers[3], 3, true, false, nullptr, 1.0);
        colorTable->selectColorState(hoverPart == kPartStart ? CString("Hover") : CString());
        prepareImage(partLayers[4], 4, true, false, nullptr, 1.0);
    }
    colorTable->currentColorState = savedState;
    return true;
}

void CScrollerBar::drawContent(RenderTile& tile)
{
    // Image 0 is the only one drawn with the flag of the bar's axis set, as it fills the varying
    // space between the caps. Images 3 and 4 are prepared only for a resizeable bar and are left
    // out otherwise.
    drawImage(tile, partLayers[0], partImagePos[0][0], partImagePos[0][1], partRegions[0], !isVertical, isVertical);
    for (int32_t i = 1; i < (isResizeable ? kImageCount : 3); ++i)
        drawImage(tile, partLayers[i], partImagePos[i][0], partImagePos[i][1], partRegions[i], false, false);
    if (isShowRealRange)
        drawDebugRegion(tile, realRangeRegion);
}

// ---------------------------------------------------------------- pointer input

bool CScrollerBar::hitsPart(int32_t part, double x, double y) const
{
    // The right and bottom edges do not belong to the part, so a point on a shared border hits one
    // part only, and a zone of size 0 is never hit.
    const double* r = partRects[part];
    return x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3];
}

// Starts a drag of the part under the pointer, or paging if the press met the free track. A pan
// takes the body wherever the pointer is. The part already dragged is skipped, so repeated calls
// from onMouseMove do not restart its drag.
ErrorChain* CScrollerBar::beginPress(bool isRight, bool isPan, bool allowPaging, double x, double y)
{
    const double length = trackLength();
    for (int32_t part : {kPartBody, kPartEnd, kPartStart}) {
        const bool hit = isPan ? part == kPartBody : hitsPart(part, x, y);
        if (!hit || part == dragPart)
            continue;
        dragPart = part;
        // Grabbing an end zone, a right or pan press and an enlarged thumb
        // drag without the screen's edges in the way.
        isEndlessDrag = (part != kPartBody || isRight || isPan || shownRatio > ratio) && !isPopupDrag;
        if (ErrorChain* e = drag.startDrag(this, nullptr, isVertical, isEndlessDrag, false))
            return fail(e);
        // The limits are the pixels the thumb can still travel: at offset 0.2, ratio 0.3 and a 100
        // pixel track, 20 back and 50 forward.
        if (!isResizeable)
            drag.setAxisLimits(-offset * length, (1.0 - ratio) * length - offset * length);
    }
    if (allowPaging && dragPart == kNone && !isRight) {
        const double c = axisOf(x, y);
        const double bodyStart = axisOf(partRects[kPartBody][0], partRects[kPartBody][1]);
        if (length > 0.0)
            return startRepeat(true, bodyStart > c ? -1.0 : 1.0, c / length);
    }
    return nullptr;
}

// Makes the first move at once and leaves the rest to onScrollTimer after the hold time. Page mode
// moves by frames; otherwise the first move is one step and the later ones are sized to the timer
// period. Sizes count in visible pages, hence the factor ratio.
ErrorChain* CScrollerBar::startRepeat(bool pageMode, double direction, double target)
{
    CUpdateTimer* timer = scrollTimer.resolve();
    // Stepping and paging divide by the step size and the rate.
    if (!timer || scrollStepSize <= 0.0 || (pageMode && scrollFastFps <= 0.0))
        return nullptr;
    const double st = scrollStepSize;
    const double period = timer->period > 0 ? double(timer->period)
                                             : double(CUpdateTimer::periodOfFps(timer->getAttrDouble("fps")));
    const double k = nearest((pageMode ? scrollFrameSize : st) / st);
    // Rounded to whole steps: a 20 ms period at 5 screens per second is 0.1 screen, which makes 2
    // steps of 0.05.
    const double j = nearest((pageMode ? scrollFrameSize : period * 0.001 * scrollScreensPerSecond) / st);
    if (ErrorChain* e = setOffset(offset + k * st * ratio * direction, true, true))
        return e;
    // The rate sets the wait between moves in onScrollTimer. At 9999 it is about 0.1 ms, so in
    // practice each tick moves; page mode waits 1 / scrollFastFps seconds.
    repeatRate = pageMode ? scrollFastFps : 9999.0;
    repeatStep = j * st * direction * ratio;
    repeatNextTime = now() + scrollHoldTime;
    repeatTarget = target;
    isRepeating = true;
    return nullptr;
}

ErrorChain* CScrollerBar::onScrollTimer()
{
    if (!isRepeating || !(repeatNextTime < now()))
        return nullptr;
    // The page repeat holds once the thumb covers the pointer.
    if (offset <= repeatTarget && repeatTarget <= offset + ratio)
        return nullptr;
    if (ErrorChain* e = setOffset(offset + repeatStep, true, true))
        return e;
    repeatNextTime = now() + 1.0 / repeatRate;
    return nullptr;
}

ErrorChain* CScrollerBar::onScrollStart(CAttrMap& args)
{
    // The target -1 lies outside every possible range, so this repeat does not hold by itself and
    // runs on until it is stopped.
    return startRepeat(false, attrArgDouble(args, "delta") > 0.0 ? 1.0 : -1.0, -1.0);
}

ErrorChain* CScrollerBar::onScrollStop()
{
    isRepeating = false;
    return nullptr;
}

ErrorChain* CScrollerBar::onChangeRatioBy(CAttrMap& args)
{
    if (!isResizeable)
        return nullptr;
    return setRatio(kAroundCentre, true, ratio + attrArgDouble(args, "delta"));
}

ErrorChain* CScrollerBar::onMousePress(CAttrMap& args)
{
    if (ErrorChain* e = runCommand(CString("mouse-press"), &args))
        return fail(e);
    // A drag taken up by moving onto the thumb is ended before the new press is looked at, or
    // beginPress would skip the part as already dragged.
    if (isPopupDrag) {
        drag.endDrag();
        dragPart = kNone;
        redrawScrolledView();
        isPopupDrag = false;
    }
    // Set even without a scrolled view, because onMouseMove may take a left-button move without
    // this flag for a press that began elsewhere.
    isPressed = true;
    if (!scrolledView.resolve())
        return nullptr;
    const bool isPan = attrArgBool(args, "is-pan");
    if (attrArgBool(args, "is-double-click") && !isPan && isSnapshotsEnabled)
        return switchSnapshot();
    if (ErrorChain* e = beginPress(false, isPan, true, attrArgDouble(args, "x"), attrArgDouble(args, "y")))
        return e;
    if (isPan) {
        hoverPart = kPartBody;
        redraw();
    }
    return nullptr;
}

ErrorChain* CScrollerBar::onMousePressR(CAttrMap& args)
{
    if (ErrorChain* e = runCommand(CString("mouse-press-r"), &args))
        return fail(e);
    const bool isPan = attrArgBool(args, "is-pan");
    if (ErrorChain* e = beginPress(true, isPan, true, attrArgDouble(args, "x"), attrArgDouble(args, "y")))
        return e;
    if (isPan) {
        hoverPart = kPartBody;
        redraw();
    }
    return nullptr;
}

ErrorChain* CScrollerBar::onMouseMove(CAttrMap& args)
{
    if (ErrorChain* e = runCommand(CString("mouse-move"), &args))
        return fail(e);
    const double length = trackLength();
    if (length < 0.1)
        return nullptr;
    const double x = attrArgDouble(args, "x"), y = attrArgDouble(args, "y");
    const bool isPan = attrArgBool(args, "is-pan");
    const int32_t button = attrArgInt(args, "button");
    // A press that began elsewhere in a pop-up grabs the thumb as the
    // pointer reaches it.
    if (button == 'L' && !isPressed && rootViewOf && rootViewOf->getAttrBool("is-popup-window")) {
        isPopupDrag = true;
        if (ErrorChain* e = beginPress(false, isPan, false, x, y))
            return e;
    }
    bool found = false, marked = false;
    for (int32_t part : {kPartBody, kPartEnd, kPartStart}) {
        if (dragPart == kNone) {
            if (hitsPart(part, x, y) && !isPan) {
                found = true;
                if (hoverPart != part) {
                    hoverPart = part;
                    marked = true;
                }
                break;
            }
            continue;
        }
        if (part != dragPart)
            continue;
        drag.updateDelta(attrArgBool(args, "is-shift"), true);
        const DragAxis* a = drag.axis(0);
        // The movement as a fraction of the track: 20 pixels on 200 are 0.1. It is added to the
        // current value, so it has to count from the last move, not from the press.
        const double h = (isVertical ? a->deltaY : a->deltaX) / length;
        // An endless drag puts the cursor back so that it does not run out of room: at every tenth
        // move for a pan, otherwise when it leaves the track.
        if (isEndlessDrag) {
            const double c = axisOf(x, y);
            if (isPan) {
                if (++panMoveCount % 10 == 0)
                    drag.warpCursorToStart();
            } else if (c < 0.0 || c > length) {
                drag.warpCursorToStart();
            }
        }
        ErrorChain* e = nullptr;
        // Pulling the start forward makes the range smaller: a move of 0.1 at ratio 0.4 gives 0.3,
        // and kMoveStart moves the offset by the same 0.1 so that the end stays.
        if (part == kPartStart)
            e = setRatio(kMoveStart, true, ratio - h);
        else if (part == kPartEnd)
            e = setRatio(kMoveEnd, true, ratio + h);
        else if (isResizeable && button == 'R')
            e = setRatio(kAroundCentre, true, isVertical ? ratio - h : ratio + h);
        else
            e = setOffset(offset + h, true, true);
        if (e)
            return e;
    }
    if (!found && dragPart == kNone && hoverPart != kNone) {
        hoverPart = kNone;
        marked = true;
    }
    if (isRepeating) {
        // Paging follows the pointer to either side of the thumb.
        const double c = axisOf(x, y);
        const double bodyStart = axisOf(partRects[kPartBody][0], partRects[kPartBody][1]);
        // Only the sign changes with the side; the new target below also lets a paging that was
        // holding go on.
        repeatStep = c < bodyStart ? -std::fabs(repeatStep) : std::fabs(repeatStep);
        repeatTarget = c / length;
    }
    if (marked)
        redraw();
    return nullptr;
}

ErrorChain* CScrollerBar::onMouseRelease(CAttrMap& args)
{
    if (ErrorChain* e = runCommand(CString("mouse-release"), &args))
        return fail(e);
    isPressed = false;
    if (windowSharedData && windowSharedData->isCursorHidden && dragPart != kNone) {
        const double* r = partRects[dragPart];
        drag.centerCursorInRect(r[0], r[1], r[2], r[3]);
    }
    dragPart = kNone;
    if (attrArgBool(args, "is-pan")) {
        hoverPart = kNone;
        redraw();
    }
    drag.endDrag();
    isRepeating = false;
    return nullptr;
}

ErrorChain* CScrollerBar::onMouseReleaseR(CAttrMap& args)
{
    if (ErrorChain* e = runCommand(CString("mouse-release-r"), &args))
        return fail(e);
    if (dragPart != kNone) {
        if (attrArgBool(args, "is-pan")) {
            hoverPart = kNone;
            redraw();
        } else {
            const double* r = partRects[dragPart];
            drag.centerCursorInRect(r[0], r[1], r[2], r[3]);
        }
        dragPart = kNone;
    }
    drag.endDrag();
    return nullptr;
}

ErrorChain* CScrollerBar::onMouseExit()
{
    if (hoverPart >= 0) {
        hoverPart = kNone;
        redraw();
    }
    // Only a drag taken up in passing ends when the pointer leaves; one begun by a press on the
    // bar goes on until the release.
    if (isPopupDrag) {
        drag.endDrag();
        dragPart = kNone;
        redrawScrolledView();
        isPopupDrag = false;
    }
    return nullptr;
}

ErrorChain* CScrollerBar::onMouseWheel(CAttrMap& args)
{
    if (dragPart != kNone)
        return nullptr;
    // Cleared first so that onMouseMove at the end finds and marks the part under the pointer
    // anew, since the thumb may have moved.
    if (hoverPart >= 0) {
        hoverPart = kNone;
        redraw();
    }
    const double delta = attrArgDouble(args, "delta");
    if (isResizeable) {
        if (ErrorChain* e = setRatio(kAroundCentre, true, ratio + 0.1 * delta))
            return e;
    } else if (CView* view = scrolledView.resolve(); view && view->area) {
        // Half a visible page per step; a view without height has no pages.
        const double visible = view->area->clipRect.height;
        // With 300 of 1200 pixels visible, a delta of 1 moves the offset by 0.5 * 300 / 1200 =
        // 0.125 towards the start.
        const double full = view->area->cell(kCellCompactHeight);
        if (full > 0.0 && visible > 0.0)
            if (ErrorChain* e = setOffset(offset - 0.5 * delta * visible / full, true, true))
                return e;
    }
    return onMouseMove(args);
}

} // namespace dax
