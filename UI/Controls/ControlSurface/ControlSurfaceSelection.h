#pragma once
// CControlSurfaceSelection: which points of a control surface are selected,
// which of them the pointer or a sweep picked, the selection saved over a
// press, and the ends of a grabbed segment. The surface keeps one selection
// per channel group and bridge of its current layer's position parameter,
// so switching groups brings back what was selected there. The focused
// point (the surface's, shared by every selection) is published through the
// layers' selection parameters as a 1-based band number and follows them.
//
// Ownership: owned by the surface's selection map; holds a plain pointer
// back to its surface. Threads: the user-interface thread only.
#include "Core/System/ErrorChain.h"
#include "UI/Controls/ControlSurface/ControlSurfaceStructs.h"

namespace dax {

class CControlSurfaceBase;
class CUIParam;

class CControlSurfaceSelection : public CDaxMemAllocator {
public:
    void attach(CObject* owner);

    // Refused for invalid pairs and layers that are dimmed, hidden or drawn
    // freehand.
    void addPoint(const PointPair& pair, bool picked);
    void removePoint(const PointPair& pair);
    void clear(bool resetSel);
    void dropInvalidPoints();
    bool isPointSelected(CUIParam* param, int32_t element) const;
    // Publishes the pair's band number in its layer's selection parameter
    // and clears the number of the previously focused layer.
    void syncSelParam(const PointPair& pair);
    void selectOnly(const PointPair& pair);
    // Steps the focus through the markers from left to right (+1) or back.
    void selectAdjacent(int32_t step);
    ErrorChain* setFocusedPoint(const PointPair& pair, bool dropPending);
    void setPendingFocus(const PointPair& pair);
    void applyPendingFocus();
    PointPair& focusedPoint();
    bool hitsSelectedPoint(double x, double y) const;
    void saveSelection();
    void restoreSelection();
    void endSegmentGrab();
    void pickAt(bool toggle, bool usableOnly, bool allowSegment, double x, double y);

    PairList selectedPoints;
    PairList segmentEnds;
    PairList pickedPoints;
    PairList pressSnapshot;
    PairList savedPoints;
    int32_t grabbedSegment = -1;
    CControlSurfaceBase* surface = nullptr;

private:
    bool acceptsPoint(const PointPair& pair) const;
};

} // namespace dax
