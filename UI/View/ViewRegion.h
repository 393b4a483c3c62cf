#pragma once
// CViewRegion: an update region of a view, an integer rectangle in window
// pixels. Region 0 is the view's clip rectangle, region 1 its area rectangle
// (with the part known to be painted opaquely), regions 2 and up belong to
// subclasses. Every region but region 0 is clipped against region 0 once per
// layout pass, so tile drawing intersects integers only.
//
// viewPixel turns a layout coordinate into a window pixel: first to a
// multiple of 1/128 (layout sums carry tiny errors), then to an integer,
// both rounded half away from zero, so 10.49999 gives 11 and 10.49 gives 10.
//
// Ownership: the view owns its regions. Threads: written on the main thread
// during layout, read by the render threads while a frame is drawn.
#include "Core/Memory/PoolAllocator.h"
#include "Other/IntRect.h"

namespace dax {

int32_t viewPixel(double v);
// The first step of viewPixel alone: v on the 1/128 grid.
double viewSnap(double v);
// {x, y, w, h} as the pixel rectangle between the pixels of its edges.
IntRect viewPixelRect(double x, double y, double width, double height);

struct CViewRegion : CDaxMemAllocator {
    bool opaque = false;
    CViewRegion* parent = nullptr;
    IntRect opaqueRect;
    IntRect clippedRect;
    IntRect unclippedRect;

    // clippedRect = unclippedRect within the parent's clipped rectangle; a
    // region that falls outside keeps its position with size 0, a region
    // without a parent keeps its rectangle.
    void clip();
    // Sets both rectangles and clips.
    void setRect(const IntRect& rect) {
        unclippedRect = rect;
        clippedRect = rect;
        clip();
    }
};

} // namespace dax
