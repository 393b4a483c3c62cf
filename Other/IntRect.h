#pragma once
// Integer pixel rectangles {x, y, width, height} and offsets, as the raster
// routines, the render tiles and the view regions pass them. Plain values.
#include <cmath>
#include <cstdint>

namespace dax {

struct IntRect {
    int32_t x = 0, y = 0, width = 0, height = 0;

    bool operator==(const IntRect&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // Edges in 64 bits, so that no sum of a position and a size can wrap.
    int64_t right() const { return int64_t(x) + width; }
    int64_t bottom() const { return int64_t(y) + height; }
};

struct IntOffset {
    int32_t dx = 0, dy = 0;
};

// A place in pixels, from any input, bounded to 2^28 either way (far past
// any window), so that a few such places added, subtracted or widened by
// their ink still fit an int32. A place that is not a number is 0.
inline double boundedPixelPlace(double x)
{
    constexpr double kBound = 268435456.0; // 2^28
    if (std::isnan(x))
        return 0.0;
    return x < -kBound ? -kBound : (x > kBound ? kBound : x);
}

// The common part of a and b; empty (width and height 0 at a's corner)
// when they do not meet.
inline IntRect intersectRect(const IntRect& a, const IntRect& b)
{
    // An empty a or b needs no test of its own: its far edge lies at or
    // before its near one, so the common part comes out empty below.
    const int64_t l = a.x > b.x ? a.x : b.x, t = a.y > b.y ? a.y : b.y;
    const int64_t r = a.right() < b.right() ? a.right() : b.right();
    const int64_t btm = a.bottom() < b.bottom() ? a.bottom() : b.bottom();
    if (r <= l || btm <= t)
        return IntRect {a.x, a.y, 0, 0};
    return IntRect {int32_t(l), int32_t(t), int32_t(r - l), int32_t(btm - t)};
}

// The smallest rectangle that holds a and b; an empty one adds nothing.
inline IntRect boundingRect(const IntRect& a, const IntRect& b)
{
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    const int64_t l = a.x < b.x ? a.x : b.x, t = a.y < b.y ? a.y : b.y;
    const int64_t r = a.right() > b.right() ? a.right() : b.right();
    const int64_t btm = a.bottom() > b.bottom() ? a.bottom() : b.bottom();
    return IntRect {int32_t(l), int32_t(t), int32_t(r - l), int32_t(btm - t)};
}

// The smallest whole-pixel rectangle that covers the edges left .. right and
// top .. bottom.
inline IntRect enclosingRect(double left, double top, double right, double bottom)
{
    const double l = std::floor(left), t = std::floor(top);
    return IntRect {int32_t(l), int32_t(t), int32_t(std::ceil(right) - l), int32_t(std::ceil(bottom) - t)};
}

} // namespace dax
