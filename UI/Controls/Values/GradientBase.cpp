/*
 * Paints a vertical gradient with three stops, one pixel row at a time, either as mixed colours or
 * by multiplying what the target already holds. init reads the stops from the attributes,
 * prepareContent copies the area's position, height and opacity, and drawContent works from these
 * copies for each tile, so prepareContent has to come first.
 */
#include "UI/Controls/Values/GradientBase.h"

#include "Core/Text/NumberText.h"

#include <cmath>

namespace dax {

namespace {

void colorBytes(int32_t rgb, uint8_t out[3])
{
    out[0] = uint8_t(rgb >> 16);
    out[1] = uint8_t(rgb >> 8);
    out[2] = uint8_t(rgb);
}

uint8_t mixChannel(uint8_t a, uint8_t b, double u)
{
    // Rounding and clamping matter because u can fall slightly below 0 when a row's top edge lies
    // above a fractional frameTop.
    const int64_t v = roundHalfAwayToInt64(a * (1.0 - u) + b * u);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

ErrorChain* CGradientBase::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    colorBytes(getAttrInt("color-top"), colorTop);
    colorBytes(getAttrInt("color-center"), colorCenter);
    colorBytes(getAttrInt("color-bottom"), colorBottom);
    isRGBMode = getAttrBool("is-rgb-mode");
    multTop = getAttrDouble("mult-top");
    multCenter = getAttrDouble("mult-center");
    multBottom = getAttrDouble("mult-bottom");
    return nullptr;
}

bool CGradientBase::prepareContent()
{
    frameTop = lastAreaRect.y;
    frameHeight = lastAreaRect.height;
    frameOpacity = effectiveDrawOpacity;
    return true;
}

int64_t CGradientBase::multiplyFactor(double opacity, double multiplier)
{
    // Fixed point with 65536 as "unchanged"; opacity scales the distance from it. Opacity 0.5 and
    // multiplier 0.5 give 49152, a factor of 0.75.
    const double f = std::trunc(opacity * 65536.0 * (multiplier - 1.0) + 65536.0);
    // Beyond 255 x 65536 every byte but 0 saturates; below 0 every byte
    // becomes 0 (and not a number counts as that too).
    constexpr double kSaturating = double(int64_t(255) << 16);
    if (!(f > 0.0))
        return 0;
    return f < kSaturating ? int64_t(f) : int64_t(kSaturating);
}

void CGradientBase::drawContent(RenderTile& tile)
{
    if (!(frameOpacity > 0.0) || !(frameHeight > 0.0) || !tile.target)
        return;
    const IntRect& clip = tile.clip;
    for (int32_t row = clip.y; row < clip.y + clip.height; ++row) {
        // The row's top edge, relative to the area.
        const double f = (double(tile.origin.y + row) - frameTop) / frameHeight;
        // Each half has its own u from 0 to 1: f = 0.25 is midway between top and centre, f = 0.75
        // midway between centre and bottom, both with u = 0.5.
        const bool lowerHalf = !(f < 0.5);
        const double u = lowerHalf ? 2.0 * f - 1.0 : 2.0 * f;
        if (isRGBMode)
            drawRGBRow(tile, row, u, lowerHalf);
        else
            drawMultiplyRow(tile, row, u, lowerHalf);
    }
}

void CGradientBase::drawRGBRow(RenderTile& tile, int32_t row, double u, bool lowerHalf)
{
    const uint8_t* a = lowerHalf ? colorCenter : colorTop;
    const uint8_t* b = lowerHalf ? colorBottom : colorCenter;
    const IntRect& clip = tile.clip;
    tile.target->drawHLine(clip.x, clip.x + clip.width - 1, row, mixChannel(a[0], b[0], u), mixChannel(a[1], b[1], u),
        mixChannel(a[2], b[2], u), 32768);
}

void CGradientBase::drawMultiplyRow(RenderTile& tile, int32_t row, double u, bool lowerHalf)
{
    const double m = lowerHalf ? multCenter * (1.0 - u) + multBottom * u : multTop + u * (multCenter - multTop);
    const IntRect& clip = tile.clip;
    tile.target->multiplyRect(IntRect {clip.x, row, clip.width, 1}, multiplyFactor(frameOpacity, m));
}

} // namespace dax
