#pragma once
// How a view area reaches its view: the update pass reports the area's new
// rectangles through handleViewAreaUpdate and asks for a new compact size
// through updateCompactSize. The view implements it (its placement layer
// derives from it); tests give areas handlers of their own.
//
// Ownership: the view owns its handler part; the area only points at it.
// Threads: the user-interface thread, from inside the update pass.
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"

namespace dax {

// A rectangle of the layout in window pixels.
struct ViewRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    // Exact: layout tolerances are the caller's.
    bool operator==(const ViewRect&) const = default;
};

class CViewAreaUpdateHandler {
public:
    CViewAreaUpdateHandler() = default;
    virtual ~CViewAreaUpdateHandler();

    // The area's rectangles changed (or a report was forced): area is the
    // whole extent of its content, clip the part that may be drawn. This base
    // writes the debug line when the debug flag is set; overrides call it
    // first.
    virtual ErrorChain* handleViewAreaUpdate(const ViewRect& area, const ViewRect& clip);
    // Runs after the layout settled for areas queued for notification.
    virtual ErrorChain* updateCompactSize();

    bool debug = false;
    CString name; // the view's full name, for the debug line
};

// "(x y; width x height)", every number with two decimals, rounded half away
// from zero: (10, 20.5, 100, 0) gives "(10.00 20.50; 100.00 x 0.00)".
CString formatViewRect(const ViewRect& rect);

} // namespace dax
