#pragma once
// CControlSurfaceExtern: the control surface as the UI-parameter controller
// and the graphs see it. A point counts as selected when it is in the
// surface's selection or when nothing is selected, so that every point is
// edited while the user has picked none. The surface answers the selection
// questions; a surface without a selection has every point selected.
// "colorized-bands-enable" sets the colorized-bands flag (false at first).
// The graph under the surface colours its bands by the points' horizontal
// positions, asks for its highlight set from the selected bands and lets the
// surface follow its curves after each rebuild (refresh); a surface without
// layers answers 0, no change and no error.
//
// CControlSurfaceCurves: what the surface asks of the graph it lies over;
// the graph implements it and the surface cross-casts its graph reference.
//
// Ownership: bases of the control-surface and graph classes. Threads: main
// thread.
#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Other/LinearBitmap.h"

#include <cstdint>

namespace dax {

class CUIParam;

class CControlSurfaceExtern : public CCheckedObject {
public:
    virtual ~CControlSurfaceExtern() = default;

    // The point (element) of a layer's point parameter is selected.
    virtual bool isPointSelected(CUIParam* points, int32_t point);
    virtual bool isColorizedBandsEnabled();
    // The horizontal position (0..1) of point index of the current layer.
    virtual double getPointPosX(int32_t index);
    // Rebuilds current from the selected bands plus extraIndex (when 0 or
    // more); on a change the old list moves to previous and true is returned.
    virtual bool updateSelectedIndices(
        int32_t extraIndex, CInlineArray<int32_t>& current, CInlineArray<int32_t>& previous);
    // Follows the graph's curves again (glue, snap hint).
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
        const CurvePoint& position, CurvePoint& nearestOut, bool currentOnly, double maxDistance) = 0;
    // The height (fraction from the bottom) at horizontal fraction x of the
    // first summary curve (bandIndex -1) or of the band's curve, else
    // defaultValue with *validOut false.
    virtual double getCurveValueAt(int32_t bandIndex, bool* validOut, double x, double defaultValue) = 0;
};

} // namespace dax
