#pragma once
// CLinearBitmapDC: a bitmap that knows where it lies in its window and how
// to put its pixels on the window's surface. Every render tile owns one, and
// the tile grid keeps a window-sized one. The blit aligns each rectangle
// outwards to the step grid of window pixels (the step is the scale written
// as an integer: 1.5 -> 15), so that at fractional scales every blitted
// rectangle starts and ends on whole view points and tiles meet without
// seams.
//
// planBlit is the blit's arithmetic as a pure function: the aligned
// rectangle in window pixels, the source in the bitmap (y counted from the
// bitmap's bottom, as a bottom-up drawing context takes it) and the
// destination in view points of a view of height H (y counted from the
// bottom, sides rounded half away from zero).
//
// Ownership: the bitmap owns its pixels. Threads: setSize and drawToContext
// on the main thread; in between, the one render thread that drew its tile.
#include "Other/LinearBitmap.h"

namespace dax {

namespace platform {
class WindowSurface;
}

struct BlitPlan {
    bool empty = true;
    IntRect pixels; // aligned, window pixels, top row first
    IntRect source; // in the bitmap, y from the bitmap's bottom
    IntRect points; // in view points, y from the view's bottom
};

// bitmapRect: where the bitmap lies in the window; bitmapHeight its pixel
// height; viewHeight the view's height in points (0 without a view).
BlitPlan planBlit(const IntRect& bitmapRect, int32_t bitmapHeight, int32_t step, double scale, double viewHeight,
    const IntRect& dirty);

class CLinearBitmapDC : public CLinearBitmap {
public:
    // Same size: nothing; the pixels are kept.
    ErrorChain* setSize(int32_t newWidth, int32_t newHeight, bool clear) override;
    // Empties the bitmap.
    void releaseImage();
    // Puts the part of the bitmap that dirty (window pixels) meets, aligned
    // to the step grid, on the surface. Nothing without pixels or surface.
    void drawToContext(platform::WindowSurface* surface, const IntRect& dirty) const;
    // The window pixels drawToContext puts for dirty (empty without pixels).
    IntRect blitPixels(const IntRect& dirty) const;
    // Writes part (bitmap pixels) of the bitmap where it lies in the window
    // into the surface without showing it (the surface's direct writes).
    // Any thread, as the surface allows.
    void writeToSurface(platform::WindowSurface& surface, const IntRect& part) const;

    double scale = 1.0;
    int32_t step = 1;
    IntRect rect;
};

} // namespace dax
