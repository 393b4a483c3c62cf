/*
 * Computes positions, sizes, opacities and ratios for drawing from its arguments alone. Integer
 * sums are widened to 64 bits, and most results are rounded or clamped before they are returned.
 */
#include "UI/View/ViewDrawMath.h"

#include "Other/LinearBitmap.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

int64_t floorDiv(int64_t a, int64_t b)
{
    // Division truncates towards zero: -5 / 4 gives -1, and the step down makes it -2.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

RepeatSpan repeatSpan(int32_t start, int32_t size, int32_t tileStart, int32_t tileSize)
{
    RepeatSpan span;
    if (size <= 0 || tileSize <= 0)
        return span;
    // With start 10, size 4 and a tile of 8 from 5, firstK is -2 and lastK 0: three copies, at 2,
    // 6 and 10.
    const int64_t firstK = floorDiv(int64_t(tileStart) - start, size);
    // The last k with start + k x size < tileStart + tileSize.
    const int64_t lastK = floorDiv(int64_t(tileStart) + tileSize - 1 - start, size);
    span.first = int64_t(start) + firstK * size;
    span.count = int32_t(lastK - firstK + 1);
    return span;
}

int32_t displayedImageSide(double invScale, double scale, int32_t side, int32_t extra)
{
    const double v = invScale * scale * (double(side) + double(extra));
    // Clamped because converting a double outside the int32_t range is undefined; infinity and NaN
    // give 0.
    return std::isfinite(v) ? int32_t(std::clamp(v, -2.0e9, 2.0e9)) : 0;
}

int32_t alignImageSide(int32_t alignment, int32_t origin, int32_t length, int32_t image)
{
    if (alignment == 1)
        return int32_t(int64_t(origin) + length - image);
    if (alignment == 0)
        return int32_t(int64_t(origin) + rasterRound((double(length) - double(image)) * 0.5));
    return origin;
}

int32_t tickLineOpacity(double intensity, double colorOpacity)
{
    return rasterRound(intensity * 32768.0 * colorOpacity);
}

double scrollRatio(double clip, double content)
{
    const double q = content < 1.0 ? 1.0 : clip / content;
    double r = std::max(0.0, std::min(q, 1.0));
    if (r > 0.99)
        r = 1.0;
    return r;
}

double gradientPhase(double elapsed)
{
    return 0.5 * std::sin(elapsed * 6.366197723675814 - 1.5707963267948966) + 0.5;
}

} // namespace dax
