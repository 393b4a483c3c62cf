#include "UI/View/ViewAreaUpdate.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "UI/View/ChildPlacement.h"
#include "UI/View/ViewArea.h"

#include <cmath>

namespace dax {

namespace {

// Sizes below this count as empty.
constexpr double kEmptySize = 1e-5;

bool hasArea(const ViewRect& r)
{
    return r.width >= kEmptySize && r.height >= kEmptySize;
}

bool rectChanged(const ViewRect& a, const ViewRect& b)
{
    return placementValueChanged(a.x, b.x) || placementValueChanged(a.y, b.y) ||
        placementValueChanged(a.width, b.width) || placementValueChanged(a.height, b.height);
}

bool hasWaiting(const ViewAreaQueue* queue)
{
    return queue && queue->areas.count > 0;
}

// Takes a live queue out of the context as a batch and points every area of
// it at the batch. An area still waiting in the batch of an enclosing pass
// (a handler ran a pass of its own) leaves that one: an area waits in one
// batch at a time, so its reference always names the batch that holds it.
ViewAreaQueue* takeBatch(ViewAreaQueue*& live, ViewAreaQueue* CViewArea::*reference)
{
    ViewAreaQueue* batch = live;
    live = nullptr;
    for (CViewArea* area : batch->areas) {
        if (ViewAreaQueue* older = area->*reference)
            older->remove(area);
        area->*reference = batch;
    }
    return batch;
}

// After an error: the areas still waiting in the batch go back into the
// live queue, so the next pass handles them, and the batch is freed.
void returnBatch(ViewAreaQueue* batch, ViewAreaQueue* CViewArea::*reference, CPlacementGraph& graph,
    void (CPlacementGraph::*queue)(CViewArea*))
{
    for (CViewArea* area : batch->areas) {
        area->*reference = nullptr;
        (graph.*queue)(area);
    }
    delete batch;
}

// The parent's clip on a child: its area less its inner borders (not for
// overlays), and its clip, widened by the scroller bands for a child inside
// a scroller.
void clipByParent(const CViewArea* a, const CViewArea* p, ViewRect& r)
{
    ViewRect box = p->areaRect;
    if (a->placement != kPlacementOverlay) {
        box.x += p->cell(kCellInnerLeft);
        box.y += p->cell(kCellInnerTop);
        box.width = box.width - p->cell(kCellInnerLeft) - p->cell(kCellInnerRight);
        box.height = box.height - p->cell(kCellInnerTop) - p->cell(kCellInnerBottom);
    }
    ViewRect pc = p->clipRect;
    if (a->inScroller && p->isScrollable) {
        pc.width += p->cell(kCellScrollerWidth);
        pc.height += p->cell(kCellScrollerHeight);
    } else {
        intersectViewRect(r, box);
    }
    intersectViewRect(r, pc);
}

// Walks up from a. Levels above 0 let that many nearest ancestors pass;
// scrollableOnly clips by scrollable ancestors alone (and a hidden ancestor
// then leaves r as it is). An ancestor still waiting in the re-clip batch is
// re-clipped first, and repeat tells the caller to compute again.
ErrorChain* clipByAncestors(CViewArea* a, ViewRect& r, int32_t level, bool scrollableOnly, bool& repeat)
{
    for (;;) {
        if (a->placement == kPlacementWindowOverlay) {
            intersectViewRect(r, a->root->clipRect);
            return nullptr;
        }
        CViewArea* p = a->parent;
        if (!p)
            return nullptr;
        if (p->reclipBatch) {
            repeat = true;
            if (ErrorChain* e = p->reclip())
                return DAX_PASS_ERROR(e);
            return nullptr;
        }
        if (!p->effectivelyVisible) {
            if (!scrollableOnly && level <= 0)
                r = ViewRect {};
            return nullptr;
        }
        if (scrollableOnly ? p->isScrollable : level <= 0)
            clipByParent(a, p, r);
        a = p;
        --level;
    }
}

ErrorChain* clipToAncestors(CViewArea* a, ViewRect& r, int32_t level, bool& repeat)
{
    return clipByAncestors(a, r, level, /*scrollableOnly=*/false, repeat);
}

ErrorChain* clipToScrollableAncestors(CViewArea* a, ViewRect& r, bool& repeat)
{
    return clipByAncestors(a, r, 0, /*scrollableOnly=*/true, repeat);
}

// Whether the area at this entry of the active list is still alive.
bool stillAlive(const CPlacementGraph& graph, int32_t slot)
{
    return graph.activeReclips[slot] != nullptr;
}

} // namespace

void intersectViewRect(ViewRect& r, const ViewRect& b)
{
    if (!hasArea(r))
        return;
    const double x = r.x > b.x ? r.x : b.x;
    const double right = b.x + b.width < r.x + r.width ? b.x + b.width : r.x + r.width;
    const double w = right - x;
    if (w > 0.0) {
        const double y = r.y > b.y ? r.y : b.y;
        const double bottom = b.y + b.height < r.y + r.height ? b.y + b.height : r.y + r.height;
        const double h = bottom - y;
        if (h > 0.0) {
            r = ViewRect {x, y, w, h};
            return;
        }
    }
    r.width = 0.0;
    r.height = 0.0;
}

ErrorChain* CViewArea::reclip()
{
    leaveReclipBatch();
    // Handlers run below may destroy this area: its entry in the active list
    // is cleared then, and nothing of it is touched afterwards.
    CPlacementGraph& graph = *context;
    graph.activeReclips.append(this);
    const int32_t slot = graph.activeReclips.count - 1;
    struct Leave {
        CPlacementGraph& graph;
        ~Leave() { --graph.activeReclips.count; }
    } leave {graph};

    if (!effectivelyVisible) {
        areaRect = ViewRect {};
        forceNotify = false;
        if (handler)
            if (ErrorChain* e = handler->handleViewAreaUpdate(ViewRect {}, ViewRect {}))
                return DAX_PASS_ERROR(e);
        return nullptr;
    }

    ViewRect clip, area;
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        clip = ViewRect {cell(kCellX), cell(kCellY), cell(kCellWidth), cell(kCellHeight)};
        area = clip;
        if (isScrollable) {
            // The area is the whole scrolled content, the clip its window.
            clip.width = cell(kCellWidth) - cell(kCellScrollerWidth);
            clip.height = cell(kCellHeight) - cell(kCellScrollerHeight);
            area.width = clip.width / cell(kCellRatioX);
            area.height = clip.height / cell(kCellRatioY);
            area.x = cell(kCellX) - cell(kCellOffsetX) * area.width;
            area.y = cell(kCellY) - cell(kCellOffsetY) * area.height;
        }
        const double s = scale();
        const double sb = std::round(spread[0] * s), sl = std::round(spread[1] * s);
        const double sr = std::round(spread[2] * s), st = std::round(spread[3] * s);
        for (ViewRect* r : {&clip, &area}) {
            if (hasArea(*r)) {
                r->x -= sl;
                r->y -= st;
                r->width += sl + sr;
                r->height += st + sb;
            }
        }

        bool repeat = false;
        ErrorChain* e = nullptr;
        if (unclipLevel == -1) {
            e = clipToScrollableAncestors(this, clip, repeat);
        } else if (unclipLevel == -2) {
            if (hasArea(clip))
                intersectViewRect(clip, root->clipRect);
        } else {
            e = clipToAncestors(this, clip, unclipLevel, repeat);
        }
        if (e)
            return DAX_PASS_ERROR(e);
        if (!stillAlive(graph, slot))
            return nullptr;
        if (!repeat)
            break;
    }

    if (!rectChanged(clip, clipRect) && !rectChanged(area, areaRect) && !forceNotify)
        return nullptr;
    areaRect = area;
    clipRect = clip;
    forceNotify = false;
    if (handler)
        if (ErrorChain* e = handler->handleViewAreaUpdate(area, clip))
            return DAX_PASS_ERROR(e);
    if (stillAlive(graph, slot))
        graph.queueRedraw(this);
    return nullptr;
}

ErrorChain* updateViewAreas(CViewArea* start)
{
    // Only the context is used from here on: handlers may destroy the area
    // the pass was started from.
    CPlacementGraph& graph = *start->context;
    for (;;) {
        if (hasWaiting(graph.recomputeQueue)) {
            ViewAreaQueue* batch = takeBatch(graph.recomputeQueue, &CViewArea::recomputeBatch);
            // The last queued is laid out first.
            while (batch->areas.count > 0) {
                CViewArea* area = batch->popLast();
                area->recomputeBatch = nullptr;
                computeViewArea(area);
            }
            delete batch;
        }

        if (hasWaiting(graph.reclipQueue)) {
            ViewAreaQueue* batch = takeBatch(graph.reclipQueue, &CViewArea::reclipBatch);
            while (batch->areas.count > 0) {
                CViewArea* area = batch->areas[0];
                if (ErrorChain* e = area->reclip()) {
                    returnBatch(batch, &CViewArea::reclipBatch, graph, &CPlacementGraph::queueReclip);
                    return DAX_PASS_ERROR(e);
                }
                // reclip takes the area out of the batch; make sure of it.
                if (batch->areas.count > 0 && batch->areas[0] == area)
                    batch->removeAt(0);
            }
            delete batch;
            if (hasWaiting(graph.reclipQueue))
                continue;
        }

        if (hasWaiting(graph.notifyQueue)) {
            ViewAreaQueue* batch = takeBatch(graph.notifyQueue, &CViewArea::notifyBatch);
            while (batch->areas.count > 0) {
                CViewArea* area = batch->popLast();
                area->notifyBatch = nullptr;
                if (!area->handler)
                    continue;
                if (ErrorChain* e = area->handler->updateCompactSize()) {
                    returnBatch(batch, &CViewArea::notifyBatch, graph, &CPlacementGraph::queueHandlerNotify);
                    return DAX_PASS_ERROR(e);
                }
            }
            delete batch;
            continue;
        }
        return nullptr;
    }
}

// ---- the handler's base ----

CViewAreaUpdateHandler::~CViewAreaUpdateHandler() = default;

ErrorChain* CViewAreaUpdateHandler::handleViewAreaUpdate(const ViewRect& area, const ViewRect& clip)
{
    if (!debug)
        return nullptr;
    const CString narrow = name.isWide() ? strConstructNarrowed(name) : name;
    const CString total = formatViewRect(area);
    const CString clipText = rectChanged(area, clip) ? formatViewRect(clip) : CString("no");
    writeLogLineF("handleViewAreaUpdate \"%s\" Total=%s Clip=%s", narrow.c_str(), total.c_str(), clipText.c_str());
    return nullptr;
}

ErrorChain* CViewAreaUpdateHandler::updateCompactSize()
{
    return nullptr;
}

CString formatViewRect(const ViewRect& rect)
{
    auto number = [](double v) { return strFromFixedPoint(roundHalfAwayToInt64(v * 100.0), 2); };
    CString out("(");
    out += number(rect.x);
    out += " ";
    out += number(rect.y);
    out += "; ";
    out += number(rect.width);
    out += " x ";
    out += number(rect.height);
    out += ")";
    return out;
}

} // namespace dax
