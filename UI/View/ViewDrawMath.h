#pragma once
// The arithmetic of a view's drawing services, apart from the drawing: where
// the copies of a repeated image fall in a tile, where an image sits in a
// region, how strong a tick line is, the displayed size of an image layer,
// the scroll ratio of a content and the gradient animation's phase. The
// view class calls these; they keep no state, so any thread may.
#include "Other/IntRect.h"

#include <cstdint>

namespace dax {

// Copies of an image of size `size` repeated from position `start` along an
// axis, as they meet a tile that begins at tileStart and is tileSize long:
// the first copy at or before tileStart, the last one that starts before the
// tile's end. count 0 when size is 0 or less.
struct RepeatSpan {
    int64_t first = 0;
    int32_t count = 0;
};
RepeatSpan repeatSpan(int32_t start, int32_t size, int32_t tileStart, int32_t tileSize);

// Displayed pixels of an image layer side: trunc(invScale x scale x (side + extra)).
int32_t displayedImageSide(double invScale, double scale, int32_t side, int32_t extra);

// Position of an image side of length `image` in a region side [origin,
// origin + length): alignment 1 the end, 0 the centre (rounded half away from
// zero), anything else the start.
int32_t alignImageSide(int32_t alignment, int32_t origin, int32_t length, int32_t image);

// The 15-bit opacity of a tick line; below 129 the line is not drawn.
int32_t tickLineOpacity(double intensity, double colorOpacity);

// The ratio of the visible part (clip) of a content of size `content`:
// 1 for a content below one pixel, clamped to 0..1, 1 above 0.99.
double scrollRatio(double clip, double content);

// Phase 0..1 of an animated gradient, `elapsed` seconds after it started:
// 0 at the start, 1 after pi^2/20 s, one period every pi^2/10 s.
double gradientPhase(double elapsed);

} // namespace dax
