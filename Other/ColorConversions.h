#pragma once
// Small colour operations that the editor's drawing shares: RGB to hue,
// saturation and value; scaling an RGB colour to a fixed perceived
// brightness; and colour ramps tinted by a palette colour, kept in a cache
// record so that a repaint with unchanged inputs rebuilds nothing.
//
// Components are reals from 0 to 1; a hue of 0 is red, 1/3 green, 2/3 blue
// (1 is red again).
//
// Ownership: a CColorizeCache belongs to the drawing code that keeps it (one
// per drawn item) and owns its colour's table; the tint is only read.
// Threads: no state of their own; a cache record is used by one thread at a
// time.
#include "Other/Color.h"

namespace dax {

struct ColorRGB {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

struct ColorHSV {
    double hue = 0.0;
    double saturation = 0.0;
    double value = 0.0;
};

// A tinted ramp with the inputs it was made from. A fresh record matches no
// call, so the first call always builds the colour.
struct CColorizeCache {
    CColor color;
    const CColor* tint = nullptr;
    int32_t tintCounter = -1;
    bool isNormalized = false;
    ColorRGB input {-1.0, -1.0, -1.0};
};

void colorRgbToHsv(const ColorRGB& rgb, ColorHSV& hsv);

// Divides the colour by its luma (0.299, 0.587, 0.114 on the 2.2-power
// components, back through 1/2.2), clamps each component to 0..1 and
// returns the luma. A colour without luma (black, or anything that gives no
// positive luma) becomes black and gives 0.
double colorNormalizeLuma(ColorRGB& rgb);

// Fills cache.color with a black-to-colour ramp whose hue is the input's hue
// turned by the tint's hue, with the tint's saturation, value and opacity
// (without a tint: the input itself, opacity 1). normalize scales the input
// to luma 1 first. Returns at once when tint, the tint's change count, the
// flag and the input are those of the last build.
void colorizeFromTint(CColorizeCache& cache, const ColorRGB& rgb, const CColor* tint, bool normalize);

} // namespace dax
