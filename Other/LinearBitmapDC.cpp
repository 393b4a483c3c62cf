/*
 * Turns a dirty window rectangle into the pixels to copy from a bitmap and hands them to a window
 * surface. planBlit intersects, aligns and converts the rectangle. blitPixels takes only the
 * window-pixel part of that plan and cuts it back to the bitmap, and drawToContext sends the
 * result to the surface. writeToSurface skips the plan, so its part is clipped but not aligned.
 * The rect, step and scale members must describe the bitmap's current place before either path
 * runs.
 */
#include "Other/LinearBitmapDC.h"

#include "Platform/WindowSurface.h"

#include <cmath>

namespace dax {

namespace {

// Rounds v down (floorTo) or up (ceilTo) to a multiple of step, in 64 bits.
int64_t floorTo(int64_t v, int64_t step)
{
    // The remainder takes the sign of v, so a negative one is lifted by a step: -7 with step 15
    // gives r = 8 and the result -15, where plain truncation would give 0.
    int64_t r = v % step;
    if (r < 0)
        r += step;
    return v - r;
}

int64_t ceilTo(int64_t v, int64_t step)
{
    return floorTo(v + step - 1, step);
}

int32_t roundAway(double v)
{
    return rasterRound(v);
}

} // namespace

BlitPlan planBlit(const IntRect& bitmapRect, int32_t bitmapHeight, int32_t step, double scale, double viewHeight,
    const IntRect& dirty)
{
    BlitPlan plan;
    const IntRect meet = intersectRect(bitmapRect, dirty);
    if (meet.isEmpty())
        return plan;
    const int64_t s = step > 0 ? step : 1;
    const int64_t left = floorTo(meet.x, s), top = floorTo(meet.y, s);
    const int64_t right = ceilTo(meet.right(), s), bottom = ceilTo(meet.bottom(), s);
    plan.empty = false;
    plan.pixels = IntRect {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    // Alignment can pass the bitmap's edge, so y may be negative: at rect y 0, height 100 and step
    // 15, a bottom of 100 becomes 105 and y is -5.
    plan.source = IntRect {int32_t(left - bitmapRect.x), int32_t(int64_t(bitmapRect.y) + bitmapHeight - bottom),
        int32_t(right - left), int32_t(bottom - top)};
    if (scale == 1.0) {
        plan.points = IntRect {int32_t(left), roundAway(viewHeight - double(bottom)), int32_t(right - left),
            int32_t(bottom - top)};
    } else {
        // At scale 1.5 and view height 300, rows 15 to 45 give height 20 and y = 300 - 10 - 20 =
        // 270.
        const int32_t height = roundAway(double(bottom - top) / scale);
        plan.points = IntRect {roundAway(double(left) / scale),
            roundAway(viewHeight - double(roundAway(double(top) / scale)) - double(height)),
            roundAway(double(right - left) / scale), height};
    }
    return plan;
}

ErrorChain* CLinearBitmapDC::setSize(int32_t newWidth, int32_t newHeight, bool clear)
{
    // An unchanged size ignores clear as well.
    if (newWidth == width && newHeight == height)
        return nullptr;
    return CLinearBitmap::setSize(newWidth, newHeight, clear);
}

void CLinearBitmapDC::releaseImage()
{
    ErrorChain* err = CLinearBitmap::setSize(0, 0, false);
    (void)err; // emptying never fails
}

IntRect CLinearBitmapDC::blitPixels(const IntRect& dirty) const
{
    if (!pixels)
        return {};
    const BlitPlan plan = planBlit(rect, height, step, scale, 0.0, dirty);
    if (plan.empty)
        return {};
    // The aligned rectangle, read from the bitmap where it lies, and never
    // beyond the bitmap.
    const IntRect inBitmap = intersectRect(
        IntRect {plan.pixels.x - rect.x, plan.pixels.y - rect.y, plan.pixels.width, plan.pixels.height}, bounds());
    if (inBitmap.isEmpty())
        return {};
    return IntRect {inBitmap.x + rect.x, inBitmap.y + rect.y, inBitmap.width, inBitmap.height};
}

void CLinearBitmapDC::drawToContext(platform::WindowSurface* surface, const IntRect& dirty) const
{
    if (!surface)
        return;
    // The surface takes window pixels top row first.
    const IntRect shown = blitPixels(dirty);
    if (shown.isEmpty())
        return;
    surface->blitRGBX(shown.x, shown.y, shown.width, shown.height, pixelAt(shown.x - rect.x, shown.y - rect.y), stride);
}

void CLinearBitmapDC::writeToSurface(platform::WindowSurface& surface, const IntRect& part) const
{
    if (!pixels)
        return;
    const IntRect inBitmap = intersectRect(part, bounds());
    if (inBitmap.isEmpty())
        return;
    surface.writeRGBX(inBitmap.x + rect.x, inBitmap.y + rect.y, inBitmap.width, inBitmap.height,
        pixelAt(inBitmap.x, inBitmap.y), stride);
}

} // namespace dax
