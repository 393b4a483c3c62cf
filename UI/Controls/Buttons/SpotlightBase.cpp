/*
 * Blends a round light over the pixels below it, doing the costly work once per frame or less. An
 * area change only marks the geometry dirty; prepareContent then recomputes it, rebuilds the table
 * if the peak moved and sets isLit last. drawContent turns each pixel's squared distance into a
 * table position, so no square root is needed.
 */
#include "UI/Controls/Buttons/SpotlightBase.h"

#include "Other/Color.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>
#include <cstring>

namespace dax {

ErrorChain* CSpotlightBase::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    centreX = 0.5;
    centreY = 0.5;
    isGeometryDirty = true;
    radius = 0.0;
    // A peak is held to 0 or more, so -1 forces the first prepared light to build the table.
    peakWeight = -1.0;
    brightness = getAttrDouble("brightness");
    useWindowSizeCenter = getAttrBool("use-window-size-center");
    return nullptr;
}

ErrorChain* CSpotlightBase::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isGeometryDirty = true;
    return nullptr;
}

double CSpotlightBase::length(const char* name, double reference) const
{
    return viewLength(getAttrString(name), reference, windowScale());
}

void CSpotlightBase::computeGeometry()
{
    const ViewRect& own = lastAreaRect;
    const ViewRect& window = useWindowSizeCenter && rootViewOf ? rootViewOf->lastAreaRect : own;
    // The centre is relative to the view. With lengths 400 and -200 it is 200; for a view at x
    // 200, prepareContent adds that back and gets window pixel 400.
    centreX = length("center-x", window.width) + length("offset-x", own.x);
    centreY = length("center-y", window.height) + length("offset-y", own.y);
    radius = length("radius", std::max(own.width, own.height));
}

void CSpotlightBase::buildTable(double peak)
{
    constexpr double K = 11.768513091756;
    for (int32_t i = 0; i < kTableSize - 1; ++i) {
        const double t = 0.07 * i;
        falloffTable[i] = peak * (K - t) / (K + 0.7445819484211781 * i + t * t * (t * t + 5.82967906616499));
    }
    // This factor is the loop's formula at i = 100 (t = 7), so the curve meets the constant tail
    // without a visible step.
    falloffTable[kTableSize - 1] = peak * 0.0017196962734455372;
}

bool CSpotlightBase::prepareContent()
{
    if (isGeometryDirty) {
        isGeometryDirty = false;
        computeGeometry();
    }
    // Set false before the early returns, so a frame without light cannot reuse the last one's.
    isLit = false;
    const CColor* light = colorTable ? colorTable->getColor(0) : nullptr;
    if (!light)
        return true;
    // The peak stays within 0 .. 32768, so every blended byte stays between
    // the pixel and the light; the draw opacity weighs the light as it
    // weighs every drawing of a view.
    double peak = light->opacity * 32768.0 * brightness * effectiveDrawOpacity;
    // Opacity 0.5 with brightness and draw opacity 1 gives 16384. A negative or NaN product fails
    // the test and becomes 0.
    peak = peak > 0.0 ? std::min(peak, 32768.0) : 0.0;
    if (!viewValuesEqual(peak, peakWeight)) {
        peakWeight = peak;
        buildTable(peak);
    }
    // A radius not above 0 has no fall-off to draw.
    if (!(radius > 0.0) || !(peak > 0.0))
        return true;
    const double k = 1.5 / radius;
    // The last factor is 1 / 0.07, the table's step. For radius 100 a pixel 100 away gets 10000 x
    // 0.0032143 = 32.14, between entries 32 and 33.
    distanceFactor = k * k * 14.285714285714285;
    frameCentreX = lastAreaRect.x + centreX;
    frameCentreY = lastAreaRect.y + centreY;
    lightBytes = 0xFFFFFFFFu;
    if (const uint8_t* entries = light->entries())
        std::memcpy(&lightBytes, entries + 4 * 255, 4);
    isLit = true;
    return true;
}

int32_t CSpotlightBase::weightAt(double v) const
{
    double w = falloffTable[kTableSize - 1];
    // Below 100 the index is at most 99, so i + 1 stays inside the table; from 100 on the last
    // weight holds.
    if (v < 100.0) {
        const int32_t i = int32_t(v);
        w = falloffTable[i] + (falloffTable[i + 1] - falloffTable[i]) * (v - i);
    }
    return int32_t(w);
}

void CSpotlightBase::drawContent(RenderTile& tile)
{
    if (!isLit || !tile.target)
        return;
    const IntRect& clip = tile.clip;
    // On the stack, so tiles drawn at the same time do not share it.
    uint16_t weights[kChunk];
    for (int32_t row = clip.y; row < clip.y + clip.height; ++row) {
        const double dy = double(tile.origin.y + row) - frameCentreY;
        const double dy2 = dy * dy;
        for (int32_t x = clip.x; x < clip.x + clip.width; x += kChunk) {
            // The last run of a row may be shorter: width 150 is drawn as 64, 64 and 22.
            const int32_t n = std::min(kChunk, clip.x + clip.width - x);
            for (int32_t i = 0; i < n; ++i) {
                const double dx = double(tile.origin.x + x + i) - frameCentreX;
                weights[i] = uint16_t(weightAt(distanceFactor * (dx * dx + dy2)));
            }
            tile.target->blendRowFactors(x, row, n, weights, lightBytes);
        }
    }
}

} // namespace dax
