#pragma once
// CColor: a colour ramp of 256 RGBA entries and an opacity. Image layers,
// indexed fills, curves and meters take their colours from such a table, so
// one layer can be drawn in any theme colour by handing it another table.
// Tables are built from a base colour (a Lab lightness ramp), as a plain
// black-to-colour ramp, or read from their 776-byte stored form.
//
// Ownership: the colour owns its 1024-byte entry block (pooled, made on the
// first fill or read). A CColor is a plain record used by one thread at a
// time; drawing threads only read tables that the main thread has filled.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/OutputStream.h"

#include <cstdint>

namespace dax {

// CIE L*a*b* (D65) of an sRGB colour with channels on the 0..255 scale, and
// back. The way back does not clamp; callers clamp.
void colorRGBToLab(double red, double green, double blue, double& lightness, double& labA, double& labB);
void colorLabToRGB(double lightness, double labA, double labB, double& red, double& green, double& blue);
// The relative luminance of an sRGB colour on the 0..255 scale, as contrast
// guidelines reckon it (0 black, 1 white), and the contrast ratio of two
// luminances: the lighter plus 0.05 over the darker plus 0.05, from 1
// (alike) to 21 (black on white).
double colorRelativeLuminance(double red, double green, double blue);
double colorContrastRatio(double luminanceA, double luminanceB);

class CColor {
public:
    static constexpr int32_t kEntryCount = 256;
    static constexpr int32_t kTableBytes = kEntryCount * 4;
    // Size of the stored form: f64 opacity, then the red, green and blue planes.
    static constexpr int32_t kStoredBytes = 8 + 3 * kEntryCount;

    CColor() = default;
    CColor(const CColor& other);
    CColor& operator=(const CColor& other);
    ~CColor();

    // A fully saturated colour of hue h (clamped to 0..1; not a number counts
    // as 0): red at 0 and 1, green at 1/3, blue at 2/3.
    static void hueToRGB(double hue, double& red, double& green, double& blue);

    // A ramp whose Lab lightness grows from dark to the given colour (plus
    // brightness) with a curve set by contrast: 0.5 linear, 1 flat.
    void setFromColor(int32_t red, int32_t green, int32_t blue, double contrast, double opacity, double brightness);
    // A straight ramp from black to the colour; opacity 1.
    void setLinear(int32_t red, int32_t green, int32_t blue);
    // A knob pointer's ramp from black to (red, green, blue) in 0..1: the
    // entries below 193 more saturated, those above it brighter; opacity 1,
    // change count moved.
    void setPointerRamp(double red, double green, double blue);

    // The stored form. A failed read leaves the colour as it was; writing a
    // colour that was never filled or read is an error.
    ErrorChain* read(CInputStream& stream);
    ErrorChain* write(COutputStream& stream) const;

    // Entry i as bytes R, G, B, A; null before the first fill or read.
    const uint8_t* entries() const { return table; }

    double opacity = 1.0;
    uint8_t* table = nullptr;
    int32_t changeCount = 0;

private:
    void ensureTable();
};

} // namespace dax
