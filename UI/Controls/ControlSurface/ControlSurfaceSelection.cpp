/*
 * Keeps the selected points of a control surface in step with its single focused point and with
 * the selection parameters of its layers. Markers and segments hit by the pointer become point
 * pairs, pass acceptsPoint on their way into the lists, and are announced by syncSelParam. The
 * focus itself moves later: the surface's parameter handler turns the announced number into a
 * pending focus, which applyPendingFocus hands to setFocusedPoint. attach must come first, since
 * the surface holds the focus, the markers and the layers.
 */
#include "UI/Controls/ControlSurface/ControlSurfaceSelection.h"

#include "Core/Memory/RBTree.h"
#include "UI/Controls/ControlSurface/ControlSurfaceBase.h"
#include "UI/Params/UIParam.h"

namespace dax {

void CControlSurfaceSelection::attach(CObject* owner)
{
    surface = dynamic_cast<CControlSurfaceBase*>(owner);
}

PointPair& CControlSurfaceSelection::focusedPoint()
{
    // Callers get a reference into the surface, so writing through it moves the focus without
    // publishing it or queueing a placement. It needs an attached surface.
    return surface->focusedPoint;
}

bool CControlSurfaceSelection::acceptsPoint(const PointPair& pair) const
{
    // The pair is validated first because its layer index is used unchecked right after.
    if (!surface || !surface->isValidPair(pair))
        return false;
    const SurfaceLayerData* r = surface->layers[pair.layer];
    return !r->hasInactiveParam && !r->pointsHidden && !r->freeformActive;
}

void CControlSurfaceSelection::addPoint(const PointPair& pair, bool picked)
{
    if (!acceptsPoint(pair))
        return;
    // Adding a point twice leaves one entry, but the last call decides the picked mark: with
    // picked false the mark goes and the point stays selected.
    selectedPoints.add(pair);
    if (picked)
        pickedPoints.add(pair);
    else
        pickedPoints.remove(pair);
}

void CControlSurfaceSelection::removePoint(const PointPair& pair)
{
    selectedPoints.remove(pair);
    pickedPoints.remove(pair);
}

void CControlSurfaceSelection::clear(bool resetSel)
{
    selectedPoints.clear();
    pickedPoints.clear();
    if (resetSel)
        syncSelParam(PointPair());
    if (surface) {
        surface->currentGraphPointDirty = true;
        surface->redraw();
    }
}

void CControlSurfaceSelection::dropInvalidPoints()
{
    // Walking from the end keeps the indices still to visit unchanged when an item is removed.
    // Without a surface both lists end up empty.
    for (PairList* list : {&selectedPoints, &pickedPoints})
        for (int32_t i = list->count() - 1; i >= 0; --i)
            if (!surface || !surface->isValidPair((*list)[i]))
                list->items.removeAt(i);
}

bool CControlSurfaceSelection::isPointSelected(CUIParam* param, int32_t element) const
{
    // An empty selection means no restriction, so every element counts as selected. Otherwise only
    // elements of a layer's xy or y parameter can match.
    if (selectedPoints.count() == 0)
        return true;
    if (!surface || !param)
        return false;
    for (int32_t l = 0; l < surface->layers.count; ++l) {
        const SurfaceLayerData* r = surface->layers[l];
        if ((r->param(LayerParam::kXY) == param || r->param(LayerParam::kY) == param) &&
            selectedPoints.contains({l, element}))
            return true;
    }
    return false;
}

void CControlSurfaceSelection::syncSelParam(const PointPair& pair)
{
    if (!surface)
        return;
    const SurfaceLayerData* oldLayer = surface->layerAt(surface->focusedPoint.layer);
    const SurfaceLayerData* newLayer = surface->layerAt(pair.layer);
    CUIParam* oldSel = oldLayer ? oldLayer->param(LayerParam::kSel) : nullptr;
    CUIParam* newSel = newLayer ? newLayer->param(LayerParam::kSel) : nullptr;
    // The old layer's number is zeroed unless the new layer's parameter sits on the same bridge,
    // where the write below supplies the new number and a zero before it would announce an empty
    // selection.
    if (oldSel && oldSel->hasBridge() && (!newSel || newSel->bridge != oldSel->bridge)) {
        UIParamValue zero;
        oldSel->setValue(0, -1, zero);
    }
    if (newSel) {
        UIParamValue v;
        // Numbers start at 1 because 0 stands for no point: point 0 is written as 1, and
        // onLayerParamChanged subtracts the 1 again.
        v.values[0] = pair.point + 1;
        newSel->setValue(0, -1, v);
    }
}

void CControlSurfaceSelection::selectOnly(const PointPair& pair)
{
    clear(false);
    addPoint(pair, false);
    syncSelParam(pair);
}

void CControlSurfaceSelection::selectAdjacent(int32_t step)
{
    if (!surface || surface->layers.count == 0)
        return;
    const PointPair focus = surface->focusedPoint;
    PointPair target = focus;
    if (focus.layer == -1 || focus.point == -1) {
        target = {surface->currentLayerIndex, 0};
    } else if (surface->pointMarkers.count > 0) {
        // Markers from left to right; equal columns keep their list order.
        CRBTree<int64_t, int32_t> byX;
        for (int32_t i = 0; i < surface->pointMarkers.count; ++i) {
            // Each pixel column gets 1000 keys, so markers sharing a column can be told apart by
            // counting up: two at pixel 120 become 120000 and 120001.
            int64_t key = int64_t(surface->pointMarkers[i]->pixelX) * 1000;
            bool inserted = false;
            auto* node = byX.findOrInsert(key, &inserted);
            while (!inserted)
                node = byX.findOrInsert(++key, &inserted);
            node->value = i;
        }
        const int32_t count = byX.count();
        int32_t position = 0, b = -1;
        for (auto* n = byX.first(); n; n = byX.next(n), ++position)
            if (surface->pointMarkers[n->value]->pair() == focus)
                b = position;
        // With five markers and the focus on the last, step 1 gives 5 and wraps to 0. A focus
        // without a marker leaves b at -1, so a step of 1 lands on the first marker and a step of
        // -1 on the last.
        int32_t i = b + step;
        if (i < 0)
            i = count - 1;
        if (i >= count)
            i = 0;
        position = 0;
        for (auto* n = byX.first(); n; n = byX.next(n), ++position)
            if (position == i)
                target = surface->pointMarkers[n->value]->pair();
        if (!surface->isValidPair(target)) {
            const SurfaceLayerData* current = surface->layerAt(surface->currentLayerIndex);
            target.point = step > 0 ? 0 : (current ? current->pointCount - 1 : 0);
        }
    }
    clear(false);
    addPoint(target, false);
    syncSelParam(target);
}

ErrorChain* CControlSurfaceSelection::setFocusedPoint(const PointPair& pair, bool dropPending)
{
    if (!surface)
        return nullptr;
    if (dropPending)
        surface->pendingFocus = PointPair();
    // In simple xy mode the focus stays put; at most the pending request has been dropped by now.
    if (surface->simpleXYMode)
        return nullptr;
    const PointPair before = surface->focusedPoint;
    if (surface->isValidPair(pair)) {
        surface->focusedPoint = pair;
        if (ErrorChain* e = surface->setAttrInt(CString("curpos-band-sel"), pair.point, true))
            return DAX_PASS_ERROR(e);
        addPoint(surface->focusedPoint, false);
    } else {
        if (ErrorChain* e = surface->setAttrInt(CString("curpos-band-sel"), -1, true))
            return DAX_PASS_ERROR(e);
        surface->focusedPoint = PointPair();
    }
    if (!(surface->focusedPoint == before))
        surface->queuePlacement();
    return nullptr;
}

void CControlSurfaceSelection::setPendingFocus(const PointPair& pair)
{
    if (!surface)
        return;
    surface->pendingFocus = pair;
    // The next drawing pass applies it: make sure there is one.
    surface->redraw();
}

void CControlSurfaceSelection::applyPendingFocus()
{
    if (!surface || surface->pendingFocus.layer == -1 || surface->pendingFocus.point == -1)
        return;
    // The argument is a reference to pendingFocus itself, so dropPending has to be false: with
    // true the pair would be reset before being read and the focus lost. It is cleared at the end
    // instead.
    logAndFree(setFocusedPoint(surface->pendingFocus, false));
    surface->postReadoutUpdate();
    logAndFree(surface->updateCurrentGraphPoint(false));
    surface->pendingFocus = PointPair();
}

bool CControlSurfaceSelection::hitsSelectedPoint(double x, double y) const
{
    if (!surface)
        return false;
    for (int32_t i = 0; i < surface->pointMarkers.count; ++i) {
        const PointMarker& m = *surface->pointMarkers[i];
        if (selectedPoints.contains(m.pair()) && x >= m.hitLeft && y >= m.hitTop && x < m.hitLeft + m.hitWidth &&
            y < m.hitTop + m.hitHeight)
            return true;
    }
    return false;
}

void CControlSurfaceSelection::saveSelection()
{
    if (surface)
        surface->savedFocusedPoint = surface->focusedPoint;
    savedPoints.copyFrom(selectedPoints);
}

void CControlSurfaceSelection::restoreSelection()
{
    selectedPoints.copyFrom(savedPoints);
    // The saved list is emptied after use, so each restore needs its own save before it. The focus
    // comes back through the selection parameter, not by a direct write.
    savedPoints.clear();
    if (surface)
        syncSelParam(surface->savedFocusedPoint);
}

void CControlSurfaceSelection::endSegmentGrab()
{
    // Without a grab there is nothing to undo, and copying pressSnapshot would overwrite the
    // selection.
    if (grabbedSegment == -1)
        return;
    selectedPoints.copyFrom(pressSnapshot);
    grabbedSegment = -1;
    segmentEnds.clear();
}

void CControlSurfaceSelection::pickAt(bool toggle, bool usableOnly, bool allowSegment, double x, double y)
{
    if (!surface)
        return;
    surface->currentGraphPointDirty = true;
    surface->redraw();
    if (surface->pointMarkers.count == 0)
        return;
    const int32_t m = surface->findNearestPointMarker(usableOnly, /*xOnly=*/false, /*anywhere=*/false, x, y, 1e10);
    if (m >= 0) {
        const PointPair p = surface->pointMarkers[m]->pair();
        if (toggle && selectedPoints.contains(p)) {
            // Removing the focused point also publishes that nothing is focused; removing another
            // one leaves the focus alone.
            if (p == surface->focusedPoint)
                syncSelParam(PointPair());
            removePoint(p);
        } else {
            syncSelParam(p);
            addPoint(p, true);
        }
    } else if (allowSegment) {
        grabbedSegment = surface->findNearestSegment(usableOnly, x, y);
        if (grabbedSegment >= 0) {
            // A grabbed segment moves only vertically.
            CDragInfo& drag = surface->pointDrag;
            // The start values are captured only when the hold begins, so a grab during an
            // existing hold keeps the earlier ones.
            if (!drag.holdX) {
                drag.holdX = true;
                for (int32_t i = 0; i < drag.axisCount(); ++i) {
                    DragAxis* a = drag.axis(i);
                    a->heldPositionX = a->positionX;
                    a->heldSumX = a->sumX;
                }
            }
            const SegmentLine& line = *surface->segmentLines[grabbedSegment];
            addPoint(line.from, false);
            addPoint(line.to, false);
            segmentEnds.clear();
            segmentEnds.add(line.from);
            segmentEnds.add(line.to);
        }
    }
    surface->updatePointMarkers();
}

} // namespace dax
