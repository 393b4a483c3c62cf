#pragma once
// PaintRegion: the parts of a window waiting to be painted (or put on
// screen), kept as rectangles apart rather than as their union, so that a
// few small changes far apart do not repaint everything between them.
// Rectangles inside one kept already add nothing, kept ones inside a new one
// go; past kMaxRects a new rectangle is merged into the kept one it makes
// grow the least. Units are the caller's (points or pixels).
//
// Ownership: a value. Threads: one thread at a time (the main thread in the
// back ends).
#include "Platform/Window.h"

#include <vector>

namespace dax::platform {

class PaintRegion {
public:
    static constexpr size_t kMaxRects = 128;

    // An empty rectangle (a side not above 0, or not a number) changes
    // nothing.
    void add(const PointRect& rect);
    void clear() { rects_.clear(); }
    bool isEmpty() const { return rects_.empty(); }
    const std::vector<PointRect>& rects() const { return rects_; }
    // The smallest rectangle holding every kept one; empty for none.
    PointRect bounds() const;
    // Swaps the rectangles with other (their storage is kept for reuse).
    void swap(PaintRegion& other) { rects_.swap(other.rects_); }

private:
    std::vector<PointRect> rects_;
};

// Whether outer holds all of inner.
bool containsRect(const PointRect& outer, const PointRect& inner);
// The smallest rectangle holding both.
PointRect uniteRects(const PointRect& a, const PointRect& b);

} // namespace dax::platform
