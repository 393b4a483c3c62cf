#pragma once
// CControlSurfaceExtern: the control surface as the UI-parameter controller
// and the graphs see it. A point counts as selected when it is in the
// surface's selection or when nothing is selected, so that every point is
// edited while the user has picked none. The surface answers the selection
// questions; a surface without a selection has every point selected.
// "colorized-bands-enable" sets the colorized-bands flag (false at first).
// A graph colours its bands by the horizontal place of their points
// (getPointPosX), highlights the selected bands (updateSelectedIndices) and
// lets the surface follow its curves after a rebuild (refresh).
//
// CControlSurfaceCurves: what the surface asks of the graph it lies over;
// the graph implements it and the surface cross-casts its graph reference.
//
// Ownership: bases of the control-surface and graph classes. Threads: main
// thread.
#include "Core/CheckedObject.h"
#include "Core/ErrorChain.h"
#include "Core/InlineArray.h"

#include <cstdint>

namespace dax {

class CUIParam;

// Point indices of one layer, as a graph keeps its highlight sets.
using PointIndexList = CInlineArray<int32_t>;

class CControlSurfaceExtern : public CCheckedObject {
public:
    virtual ~CControlSurfaceExtern() = default;

    // The point (element) of a layer's point parameter is selected.
    virtual bool isPointSelected(CUIParam* points, int32_t point);
    virtual bool isColorizedBandsEnabled();
    // The horizontal position fraction (0..1) of a point of the current layer.
    virtual double getPointPosX(int32_t index);
    // current := the selected bands of the current layer plus extraIndex
    // (when not below 0); previous takes the old current when it changed.
    virtual bool updateSelectedIndices(int32_t extraIndex, PointIndexList& current, PointIndexList& previous);
    // The graph's curves changed: points follow them, the snap hint too.
    virtual ErrorChain* refresh();

    bool colorizedBandsEnabled = false;

protected:
    // The selection, as the surface keeps it.
    virtual bool isSelectionEmpty() { return true; }
    virtual bool isInSelection(CUIParam*, int32_t) { return false; }
};

class CControlSurfaceCurves {
public:
    virtual ~CControlSurfaceCurves() = default;
    // The nearest curve point to position (pixels from the graph's placed
    // top-left) within maxDistance unscaled pixels, into nearestOut ((0, 0):
    // none); the distance found, else the scaled maxDistance.
    virtual double findNearestCurvePoint(
        const double position[2], double nearestOut[2], bool currentOnly, double maxDistance) = 0;
    // The height (fraction from the bottom) at horizontal fraction x of the
    // first summary curve (bandIndex -1) or of the band's curve, else
    // defaultValue with *validOut false.
    virtual double getCurveValueAt(int32_t bandIndex, bool* validOut, double x, double defaultValue) = 0;
};

} // namespace dax
