/*
 * Builds, copies and stores 256-entry RGBA ramps and supplies the sRGB, Lab and contrast
 * arithmetic behind them. setFromColor takes the base colour to Lab once, scales the lightness for
 * each entry and comes back through colorLabToRGB, whose result may leave the byte range, so
 * channelByte clamps it. The three set functions move changeCount, by which colorizeFromTint can
 * tell a refilled ramp. The table stays null until ensureTable makes it, and copying carries that
 * state over.
 */
#include "Other/Color.h"

#include "Core/Text/NumberText.h"
#include "Other/ColorConversions.h"
#include "Core/Memory/PoolAllocator.h"

#include <cmath>
#include <cstring>

namespace dax {

namespace {

// Half away from zero, as every stored channel is rounded.
// A channel on the 0..255 scale to a byte: clamped (not a number gives 0).
uint8_t channelByte(double c)
{
    double u = c / 255.0;
    // Written as a negated test because comparisons with a NaN are false: u <= 0 would let one
    // through to the integer conversion.
    if (!(u > 0))
        u = 0;
    if (u > 1)
        u = 1;
    return uint8_t(roundHalfAwayToInt64(u * 255.0));
}

// Undoes the sRGB curve: a channel on the 0..255 scale becomes linear light from 0 to 1. Negative
// input takes the straight branch, so pow gets no negative base.
double linearise(double c)
{
    const double u = c / 255.0;
    return u > 0.04045 ? std::pow((u + 0.055) / 1.055, 2.4) : u / 12.92;
}

double labF(double t)
{
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

double labFInverse(double t)
{
    const double t3 = t * t * t;
    return t3 > 0.008856 ? t3 : (t - 16.0 / 116.0) / 7.787;
}

double encodeSRGB(double c)
{
    return (c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c) * 255.0;
}

} // namespace

void colorRGBToLab(double red, double green, double blue, double& lightness, double& labA, double& labB)
{
    const double R = linearise(red), G = linearise(green), Bl = linearise(blue);
    const double X = 41.24 * R + 35.76 * G + 18.05 * Bl;
    const double Y = 21.26 * R + 71.52 * G + 7.22 * Bl;
    const double Z = 1.93 * R + 11.92 * G + 95.05 * Bl;
    const double fx = labF(X / 95.047), fy = labF(Y / 100.0), fz = labF(Z / 108.883);
    lightness = 116.0 * fy - 16.0;
    labA = 500.0 * (fx - fy);
    labB = 200.0 * (fy - fz);
}

void colorLabToRGB(double lightness, double labA, double labB, double& red, double& green, double& blue)
{
    const double fy = (lightness + 16.0) / 116.0;
    const double fx = fy + labA / 500.0;
    const double fz = fy - labB / 200.0;
    // The white point is on a 0..1 scale here, not 0..100 as in colorRGBToLab, because the matrix
    // below has to yield linear light from 0 to 1.
    const double X = 0.95047 * labFInverse(fx), Y = labFInverse(fy), Z = 1.08883 * labFInverse(fz);
    red = encodeSRGB(3.2406 * X - 1.5372 * Y - 0.4986 * Z);
    green = encodeSRGB(-0.9689 * X + 1.8758 * Y + 0.0415 * Z);
    blue = encodeSRGB(0.0557 * X - 0.2040 * Y + 1.0570 * Z);
}

double colorRelativeLuminance(double red, double green, double blue)
{
    return 0.2126 * linearise(red) + 0.7152 * linearise(green) + 0.0722 * linearise(blue);
}

double colorContrastRatio(double luminanceA, double luminanceB)
{
    return (std::fmax(luminanceA, luminanceB) + 0.05) / (std::fmin(luminanceA, luminanceB) + 0.05);
}

CColor::CColor(const CColor& other) : opacity(other.opacity), changeCount(other.changeCount)
{
    if (other.table) {
        ensureTable();
        std::memcpy(table, other.table, kTableBytes);
    }
}

CColor& CColor::operator=(const CColor& other)
{
    if (this != &other) {
        opacity = other.opacity;
        changeCount = other.changeCount;
        if (other.table) {
            // A block already held is reused; a new one is made only when this colour has none.
            ensureTable();
            std::memcpy(table, other.table, kTableBytes);
        } else if (table) {
            freePoolBlock(table);
            table = nullptr;
        }
    }
    return *this;
}

CColor::~CColor()
{
    if (table)
        freePoolBlock(table);
}

// Sets nothing in a new block, so a caller has to fill all 1024 bytes before the table is used.
void CColor::ensureTable()
{
    if (!table)
        table = static_cast<uint8_t*>(poolAlloc(kTableBytes));
}

void CColor::hueToRGB(double hue, double& r, double& g, double& b)
{
    double h = hue > 0 ? hue : 0; // not a number counts as 0
    if (h > 1)
        h = 1;
    // Hue 0.25 gives x = 1.5, so sector 1 with f = 0.5: (0.5, 1, 0). Hue 1 gives x = 6, which the
    // remainder takes back to sector 0, red.
    const double x = 6.0 * h;
    const double s = std::floor(x);
    const int sector = int(s) % 6;
    const double f = x - s;
    switch (sector) {
    case 0:
        r = 1, g = f, b = 0;
        break;
    case 1:
        r = 1 - f, g = 1, b = 0;
        break;
    case 2:
        r = 0, g = 1, b = f;
        break;
    case 3:
        r = 0, g = 1 - f, b = 1;
        break;
    case 4:
        r = f, g = 0, b = 1;
        break;
    default:
        r = 1, g = 0, b = 1 - f;
        break;
    }
}

void CColor::setFromColor(
    int32_t red, int32_t green, int32_t blue, double contrast, double opacityValue, double brightness)
{
    ++changeCount;
    ensureTable();
    opacity = opacityValue;
    // Contrast 0 gives exponent 4, 0.5 gives 1, and 1 gives 0, where s is 1 for every entry.
    const double exponent = (2.0 - 2.0 * contrast) * (2.0 - 2.0 * contrast);
    double L, A, B;
    colorRGBToLab(red, green, blue, L, A, B);
    L += brightness;
    for (int32_t i = 0; i < kEntryCount; ++i) {
        // The first eight entries share entry 8's colour, so the ramp starts at s =
        // (8/255)^exponent rather than at 0.
        const int32_t k = i < 8 ? 8 : i;
        const double s = std::pow(k / 255.0, exponent);
        double r, g, b;
        // Only the lightness is scaled; A and B stay whole, which can push dark entries out of
        // range. At entry 255 s is 1, giving the base colour plus brightness.
        colorLabToRGB(s * L, A, B, r, g, b);
        uint8_t* e = table + 4 * i;
        e[0] = channelByte(r), e[1] = channelByte(g), e[2] = channelByte(b), e[3] = 255;
    }
}

void CColor::setLinear(int32_t red, int32_t green, int32_t blue)
{
    ++changeCount;
    ensureTable();
    opacity = 1.0;
    for (int32_t i = 0; i < kEntryCount; ++i) {
        const double t = i / 255.0;
        uint8_t* e = table + 4 * i;
        // Nothing clamps here, so the channels must lie within 0..255; componentByte sees to that
        // for colorizeFromTint. Red 200 at entry 128 gives 100.39, stored as 100.
        e[0] = uint8_t(roundHalfAwayToInt64(t * red));
        e[1] = uint8_t(roundHalfAwayToInt64(t * green));
        e[2] = uint8_t(roundHalfAwayToInt64(t * blue));
        e[3] = 255;
    }
}

void CColor::setPointerRamp(double red, double green, double blue)
{
    ++changeCount;
    ensureTable();
    opacity = 1.0;
    for (int32_t i = 0; i < kEntryCount; ++i) {
        const double e = i / 255.0;
        ColorHSV hsv;
        colorRgbToHsv(ColorRGB {red * e, green * e, blue * e}, hsv);
        // Dark entries gain saturation, bright ones value, around entry 193.
        double f = (i - 193) * 0.0204081632653;
        // f runs from 0 at entry 193 to about 1 at entry 242. With (1, 0.5, 0.5), entry 193 has
        // saturation 0.825 instead of 0.5, so green drops from 96.5 to 34; entry 255 has value
        // 1.35, which the clamp below cuts to 1.
        f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
        const double s = hsv.saturation * (1.0 + 0.65 * (1.0 - f));
        const double v = hsv.value * (1.0 + 0.35 * f);
        double rgb[3] = {red * e, green * e, blue * e};
        const double h6 = hsv.hue * 6.0;
        const double sector = std::floor(h6);
        const double frac = h6 - sector;
        const double p = v * (1.0 - s), q = v * (1.0 - s * frac), t = v * (1.0 - s * (1.0 - frac));
        // Adding 6 between the two remainders brings a negative sector into 0..5 as well. With -1
        // no case matches and the plain scaled colour stays.
        const int32_t k = std::isfinite(sector) ? int32_t(std::fmod(std::fmod(sector, 6.0) + 6.0, 6.0)) : -1;
        switch (k) {
        case 0: rgb[0] = v, rgb[1] = t, rgb[2] = p; break;
        case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
        case 2: rgb[0] = p, rgb[1] = v, rgb[2] = t; break;
        case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
        case 4: rgb[0] = t, rgb[1] = p, rgb[2] = v; break;
        case 5: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
        default: break;
        }
        uint8_t* out = table + 4 * i;
        for (int32_t c = 0; c < 3; ++c) {
            const double x = rgb[c] < 0.0 ? 0.0 : (rgb[c] > 1.0 ? 1.0 : rgb[c]);
            // The hue comes back from its conversion a few ulps off, which
            // must not turn an exact half (17.5) into the lower step.
            const double scaled = std::round(255.0 * x * 1048576.0) / 1048576.0;
            out[c] = uint8_t(roundHalfAwayToInt64(scaled));
        }
        out[3] = 255;
    }
}

ErrorChain* CColor::read(CInputStream& stream)
{
    // Into temporaries first: a short stream leaves opacity and table as they were.
    double newOpacity;
    DAX_TRY(stream.read(&newOpacity, 8));
    uint8_t planes[3 * kEntryCount];
    DAX_TRY(stream.read(planes, int32_t(sizeof planes)));
    // Only after both reads, so that a failed first read doesn't leave an unfilled table behind.
    ensureTable();
    opacity = newOpacity;
    for (int32_t i = 0; i < kEntryCount; ++i) {
        uint8_t* e = table + 4 * i;
        // Alpha isn't stored and becomes 255. Entry 1 takes bytes 1, 257 and 513 of the planes.
        e[0] = planes[i], e[1] = planes[kEntryCount + i], e[2] = planes[2 * kEntryCount + i], e[3] = 255;
    }
    return nullptr;
}

ErrorChain* CColor::write(COutputStream& stream) const
{
    if (!table)
        return DAX_NEW_ERROR("@daxstr_CColor_write_NoTable The colour has no table to write.");
    uint8_t planes[3 * kEntryCount];
    for (int32_t i = 0; i < kEntryCount; ++i) {
        const uint8_t* e = table + 4 * i;
        planes[i] = e[0], planes[kEntryCount + i] = e[1], planes[2 * kEntryCount + i] = e[2];
    }
    DAX_TRY(stream.write(&opacity, 8));
    DAX_TRY(stream.write(planes, int32_t(sizeof planes)));
    return nullptr;
}

} // namespace dax
