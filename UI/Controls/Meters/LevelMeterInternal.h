#pragma once
// Small helpers shared by the sources of CLevelMeter (LevelMeter.cpp, its
// frame, its comparison of frames and its draw items): pixel rounding, the
// blend factor of a run and the pixels of a layer step. Private to those
// sources.
//
// Ownership: nothing. Threads: whatever thread calls them (pure functions).
#include "Core/Text/NumberText.h"
#include "Other/ImageLayer.h"
#include "Other/LinearBitmap.h"
#include "UI/Controls/Meters/LevelMeter.h"

namespace dax {

namespace {

inline int32_t R(double x)
{
    return roundHalfAwayToInt32(x);
}

// The blend factor a layer drawn at this opacity gets (none below half a
// percent), so fading density lamps that blend alike need no repaint.
inline int32_t blendFactor(double opacity)
{
    return opacity >= 0.005 ? opacityToFixed(opacity) : 0;
}

} // namespace

// Defined before its callers, small enough to be inlined into the loops over
// the steps.
inline IntRect CLevelMeter::layerPixels(const LevelMeterDrawItem& item)
{
    const CImageLayer& layer = *item.layer;
    return IntRect {item.x + layer.offsetX, item.y + layer.offsetY, layer.width, layer.height};
}

} // namespace dax
