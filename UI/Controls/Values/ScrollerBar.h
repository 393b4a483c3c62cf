#pragma once
// CScrollerBar ("ui:scroller-bar"): the thumb of a scroll bar. It follows
// one axis of a scrolled view (named by its parent's "scrolled-view") as
// two normalised numbers, the offset (start of the visible part) and the
// ratio (visible fraction), and writes changes back as the view's
// "offset-x"/"offset-y" and "ratio-x"/"ratio-y" (and, when the bar has the
// children "ui-param-offset" and "ui-param-ratio", into those UI
// parameters). The drawn thumb is never shorter than 40 layout units: a
// shorter true range is shown enlarged, moving at half speed but always
// containing the true range. Input: the thumb is dragged, a press beside it
// pages towards the pointer and repeats while held, the arrows' "scroll-
// start"/"scroll-stop" step with auto-repeat paced by the bar's update
// timer ("scroll-timer"), the wheel scrolls half a visible page (or zooms
// a resizeable bar), and a double click swaps two stored views. While a
// drag runs, the wheel and the scrolled view's "update-scroller" are
// ignored. Stepping and paging need a step size and a fast rate above 0.
//
// Ownership: the two references, the drag and the prepared layers belong to
// the bar; the scrolled view, the timer and the UI parameters to the tree.
// Threads: the user-interface thread, except drawContent, which render
// threads call (several tiles at once) after prepareContent; it reads only
// the prepared layers, the positions, the regions and the flags.
#include "Core/Objects/Target.h"
#include "UI/View/DragInfo.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/View/View.h"

namespace dax {

class CUpdateTimer;

class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
    enum Part : int32_t { kNone = -1, kPartBody = 0, kPartEnd = 1, kPartStart = 2 };
    enum RatioMode : int32_t { kAroundCentre, kMoveStart, kMoveEnd };
    static constexpr int32_t kImageCount = 5;

    CScrollerBar() = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* onMouseExit() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMousePressR(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseReleaseR(CAttrMap& args) override;
    ErrorChain* onMouseWheel(CAttrMap& args) override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    void drawContent(RenderTile& tile) override;
    bool prepareContent() override;

    virtual ErrorChain* attrScrollStepSize(CAttrValue& value);
    virtual ErrorChain* onChangeRatioBy(CAttrMap& args);
    virtual ErrorChain* onScrollStart(CAttrMap& args);
    virtual ErrorChain* onScrollStop();
    virtual ErrorChain* onScrollTimer();
    virtual ErrorChain* onScrolledViewChanged();
    virtual ErrorChain* onSwitchSnapshot();
    virtual ErrorChain* onUpdateScroller();
    ErrorChain* onUIParamUpdate(const UIParamUpdate& update) override;

    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetAttr(info, "scroll-step-size", DAX_ATTR_THUNK(CScrollerBar, attrScrollStepSize));
        classInfoSetEventWithArgs(info, "change-ratio-by", DAX_EVENT_ARGS_THUNK(CScrollerBar, onChangeRatioBy));
        classInfoSetEventWithArgs(info, "scroll-start", DAX_EVENT_ARGS_THUNK(CScrollerBar, onScrollStart));
        classInfoSetEvent(info, "scroll-stop", DAX_EVENT_THUNK(CScrollerBar, onScrollStop));
        classInfoSetEvent(info, "scroll-timer", DAX_EVENT_THUNK(CScrollerBar, onScrollTimer));
        classInfoSetEvent(info, "scrolled-view-changed", DAX_EVENT_THUNK(CScrollerBar, onScrolledViewChanged));
        classInfoSetEvent(info, "switch-snapshot", DAX_EVENT_THUNK(CScrollerBar, onSwitchSnapshot));
        classInfoSetEvent(info, "update-scroller", DAX_EVENT_THUNK(CScrollerBar, onUpdateScroller));
    }

    // ---- the model ----
    ErrorChain* setOffset(double value, bool writeBack, bool updateShown);
    ErrorChain* setRatio(int32_t mode, bool writeBack, double value);
    ErrorChain* updateFromScrolledView();
    ErrorChain* switchSnapshot();
    void layoutParts();

    // ---- input ----
    ErrorChain* beginPress(bool isRight, bool isPan, bool allowPaging, double x, double y);
    ErrorChain* startRepeat(bool pageMode, double direction, double target);

    // The track length in pixels along the axis.
    double trackLength() const;
    // The scrolled view's offset and ratio along the axis (0 and 1 when it
    // does not scroll).
    void viewOffsetAndRatio(double& o, double& q);
    // The smallest drawn thumb as a fraction of the track.
    double minShown() const;

    // Fields, in record order.
    int32_t partRegions[kImageCount] = {};
    double repeatRate = 0.0;
    double repeatStep = 0.0;
    double repeatTarget = 0.0;
    double repeatNextTime = 0.0;
    int32_t partImagePos[kImageCount][2] = {};
    int32_t snapshotIndex = 0;
    PreparedImage partLayers[kImageCount];
    int32_t panMoveCount = 0;
    int32_t hoverPart = kNone;
    CDragInfo drag;
    bool isRepeating = false;
    bool isEndlessDrag = false;
    bool isPopupDrag = false;
    bool isPressed = false;
    bool isResizeable = false;
    bool isShowRealRange = false;
    bool isSnapshotsEnabled = false;
    bool isVertical = false;
    int32_t dragPart = kNone;
    double partRects[3][4] = {}; // body, end, start: x, y, width, height
    int32_t realRangeRegion = 0;
    CTarget<CView> scrolledView;
    double scrollFastFps = 0.0;
    double scrollFrameSize = 0.0;
    double scrollHoldTime = 0.0;
    double offset = 0.0;
    double ratio = 1.0;
    double scrollScreensPerSecond = 0.0;
    double scrollStepSize = 0.0;
    CTarget<CUpdateTimer> scrollTimer;
    double snapshots[2][2] = {{0.0, 1.0}, {0.0, 1.0}};
    double initTime = 0.0;
    int32_t offsetParamId = -1;
    int32_t ratioParamId = -1;
    double shownOffset = 0.0;
    double shownRatio = 1.0;
    bool isWritingParam = false;

private:
    const char* axisAttr(const char* x, const char* y) const { return isVertical ? y : x; }
    double axisOf(double x, double y) const { return isVertical ? y : x; }
    bool hitsPart(int32_t part, double x, double y) const;
    ErrorChain* writeViewOffset(double value);
    ErrorChain* writeViewRatio(double value);
    ErrorChain* writeParam(int32_t id, double value);
    void redrawScrolledView();
    ErrorChain* fail(ErrorChain* e);
};

} // namespace dax
