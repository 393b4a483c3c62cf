/*
 * Rounds layout coordinates to window pixels and cuts a region's rectangle to that of its parent.
 */
#include "UI/View/ViewRegion.h"

#include "Other/LinearBitmap.h"

#include <algorithm>
#include <cmath>

namespace dax {

double viewSnap(double v)
{
    return double(rasterRound(v * 128.0)) / 128.0;
}

int32_t viewPixel(double v)
{
    return rasterRound(viewSnap(v));
}

IntRect viewPixelRect(double x, double y, double width, double height)
{
    // The edges are rounded, not the size, so neighbours sharing an edge meet without a gap: x 0.4
    // and width 1.2 give pixels 0 to 2.
    const int32_t x0 = viewPixel(x), y0 = viewPixel(y);
    const int32_t x1 = viewPixel(x + width), y1 = viewPixel(y + height);
    return IntRect {x0, y0, int32_t(int64_t(x1) - x0), int32_t(int64_t(y1) - y0)};
}

void CViewRegion::clip()
{
    if (!parent) {
        clippedRect = unclippedRect;
        return;
    }
    // Reads the parent's clipped rectangle, so the parent must be clipped first.
    const IntRect& p = parent->clippedRect;
    const IntRect& u = unclippedRect;
    const int64_t left = std::max(p.x, u.x), top = std::max(p.y, u.y);
    const int64_t right = std::min(p.right(), u.right()), bottom = std::min(p.bottom(), u.bottom());
    if (right - left <= 0 || bottom - top <= 0)
        clippedRect = IntRect {u.x, u.y, 0, 0};
    else
        clippedRect = IntRect {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

} // namespace dax
