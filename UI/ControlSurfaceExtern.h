#pragma once
// CControlSurfaceExtern: the control surface as the UI-parameter controller
// and the graphs see it. A point counts as selected when it is in the
// surface's selection or when nothing is selected, so that every point is
// edited while the user has picked none. The surface answers the selection
// questions; a surface without a selection has every point selected.
// "colorized-bands-enable" sets the colorized-bands flag (false at first).
//
// Ownership: a base of the control-surface classes. Threads: main thread.
#include "Core/CheckedObject.h"

#include <cstdint>

namespace dax {

class CUIParam;

class CControlSurfaceExtern : public CCheckedObject {
public:
    virtual ~CControlSurfaceExtern() = default;

    // The point (element) of a layer's point parameter is selected.
    virtual bool isPointSelected(CUIParam* points, int32_t point);
    virtual bool isColorizedBandsEnabled();

    bool colorizedBandsEnabled = false;

protected:
    // The selection, as the surface keeps it.
    virtual bool isSelectionEmpty() { return true; }
    virtual bool isInSelection(CUIParam*, int32_t) { return false; }
};

} // namespace dax
