#include "Platform/PaintRegion.h"

#include <algorithm>

namespace dax::platform {

namespace {

// containsRect, inlined into the region's loops: a frame adds a rectangle
// per changed part of every tile, each tested against every kept one.
inline bool holds(const PointRect& outer, const PointRect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
        inner.y + inner.height <= outer.y + outer.height;
}

} // namespace

bool containsRect(const PointRect& outer, const PointRect& inner)
{
    return holds(outer, inner);
}

PointRect uniteRects(const PointRect& a, const PointRect& b)
{
    const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

void PaintRegion::add(const PointRect& rect)
{
    if (!(rect.width > 0.0) || !(rect.height > 0.0))
        return;
    for (const PointRect& kept : rects_)
        if (holds(kept, rect))
            return;
    rects_.erase(std::remove_if(rects_.begin(), rects_.end(),
                     [&rect](const PointRect& kept) { return holds(rect, kept); }),
        rects_.end());
    if (rects_.size() < kMaxRects) {
        rects_.push_back(rect);
        return;
    }
    // Full: the new rectangle joins the kept one whose area grows the least.
    size_t best = 0;
    double bestGrowth = 0.0;
    for (size_t i = 0; i < rects_.size(); ++i) {
        const PointRect u = uniteRects(rects_[i], rect);
        const double growth = u.width * u.height - rects_[i].width * rects_[i].height;
        if (i == 0 || growth < bestGrowth) {
            best = i;
            bestGrowth = growth;
        }
    }
    rects_[best] = uniteRects(rects_[best], rect);
}

PointRect PaintRegion::bounds() const
{
    if (rects_.empty())
        return {};
    PointRect u = rects_[0];
    for (size_t i = 1; i < rects_.size(); ++i)
        u = uniteRects(u, rects_[i]);
    return u;
}

} // namespace dax::platform
