/*
 * Converts between RGB and HSV, scales colours by their luma and keeps tinted ramps up to date.
 * colorizeFromTint compares its arguments with those kept in the cache; when one differs it takes
 * the input and the tint's last entry to HSV, combines them, comes back through hsvToRgb and has
 * the cache's own CColor build the ramp. sameValue decides both whether the cached input still
 * matches and which component counts as the largest.
 */
#include "Other/ColorConversions.h"

#include "Core/Text/NumberText.h"

#include <cmath>
#include <initializer_list>

namespace dax {

namespace {

// Equal within the relative tolerance every colour comparison uses; a value
// that is not a number equals nothing.
bool sameValue(double a, double b)
{
    // Against 0 this is an exact test, since the tolerance shrinks with the value itself.
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

// A component on the 0..1 scale as a byte of a ramp's full colour.
int32_t componentByte(double c)
{
    const int64_t v = roundHalfAwayToInt64(c * 255.0);
    return v < 0 ? 0 : (v > 255 ? 255 : int32_t(v));
}

void hsvToRgb(double hue, double saturation, double value, ColorRGB& out)
{
    const double x = 6.0 * hue;
    const double i = std::floor(x);
    const double f = x - i;
    int32_t sector = std::isfinite(i) ? int32_t(std::fmod(i, 6.0)) : 0;
    // fmod keeps the sign, hence the step up by 6: hue -0.25 gives i = -2 and so sector 4, the
    // same as hue 0.75.
    if (sector < 0)
        sector += 6;
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - f * saturation);
    const double t = value * (1.0 - (1.0 - f) * saturation);
    switch (sector) {
    case 0:
        out = {value, t, p};
        break;
    case 1:
        out = {q, value, p};
        break;
    case 2:
        out = {p, value, t};
        break;
    case 3:
        out = {p, q, value};
        break;
    case 4:
        out = {t, p, value};
        break;
    default:
        out = {value, p, q};
        break;
    }
}

} // namespace

void colorRgbToHsv(const ColorRGB& rgb, ColorHSV& hsv)
{
    const double maxC = std::fmax(rgb.red, std::fmax(rgb.green, rgb.blue));
    const double minC = std::fmin(rgb.red, std::fmin(rgb.green, rgb.blue));
    const double delta = maxC - minC;
    hsv.value = maxC;
    if (sameValue(delta, 0.0)) {
        hsv.hue = 0.0;
        hsv.saturation = 0.0;
        return;
    }
    hsv.saturation = delta / maxC;
    const double scale = 1.0 / delta;
    // Each is the component's distance below the maximum in sixths of a turn, plus a half that
    // cancels in the differences. (1, 0, 0.5) gives dB - dG = 1/12 - 1/6 = -1/12, which wraps to
    // hue 11/12.
    const double dR = ((maxC - rgb.red) * 0.16666666666666666 + delta * 0.5) * scale;
    const double dG = ((maxC - rgb.green) * 0.16666666666666666 + delta * 0.5) * scale;
    const double dB = ((maxC - rgb.blue) * 0.16666666666666666 + delta * 0.5) * scale;
    double hue = 0.0;
    if (sameValue(rgb.red, maxC))
        hue = dB - dG;
    else if (sameValue(rgb.green, maxC))
        hue = (dR + 0.3333333333333333) - dB;
    else if (sameValue(rgb.blue, maxC))
        hue = (dG + 0.6666666666666666) - dR;
    if (hue < 0.0)
        hue += 1.0;
    if (hue > 1.0)
        hue -= 1.0;
    hsv.hue = hue;
}

double colorNormalizeLuma(ColorRGB& rgb)
{
    const double luma =
        std::pow(0.299 * std::pow(rgb.red, 2.2) + 0.587 * std::pow(rgb.green, 2.2) + 0.114 * std::pow(rgb.blue, 2.2),
            0.45454545454545453);
    // Without a positive luma there is nothing to scale by.
    if (!(luma > 0.0)) {
        rgb = {0.0, 0.0, 0.0};
        return 0.0;
    }
    for (double* c : {&rgb.red, &rgb.green, &rgb.blue}) {
        // The clamp can leave a strong colour below luma 1: pure red has a luma of about 0.578, so
        // its 1.73 is cut back to 1.
        const double v = *c / luma;
        *c = v < 0.0 ? 0.0 : std::fmin(v, 1.0);
    }
    return luma;
}

void colorizeFromTint(CColorizeCache& cache, const ColorRGB& rgb, const CColor* tint, bool normalize)
{
    const int32_t tintCounter = tint ? tint->changeCount : 0;
    if (cache.tint == tint && cache.tintCounter == tintCounter && cache.isNormalized == normalize &&
        sameValue(cache.input.red, rgb.red) && sameValue(cache.input.green, rgb.green) &&
        sameValue(cache.input.blue, rgb.blue))
        return;
    // Normalized in a copy, because cache.input has to keep the colour as the caller passed it for
    // the next comparison.
    ColorRGB c = rgb;
    if (normalize)
        colorNormalizeLuma(c);
    double opacity = 1.0;
    if (tint) {
        // A tint without a table counts as white, whose saturation of 0 makes the result white
        // whatever the input's hue.
        ColorRGB tintRgb {1.0, 1.0, 1.0};
        if (const uint8_t* last = tint->entries()) {
            last += 4 * (CColor::kEntryCount - 1);
            tintRgb = {last[0] * 0.00392156862745098, last[1] * 0.00392156862745098, last[2] * 0.00392156862745098};
        }
        ColorHSV tintHsv, own;
        colorRgbToHsv(tintRgb, tintHsv);
        colorRgbToHsv(c, own);
        double hue = own.hue + tintHsv.hue;
        if (hue > 1.0)
            hue -= 1.0;
        hsvToRgb(hue, tintHsv.saturation, tintHsv.value, c);
        opacity = tint->opacity;
    }
    // setLinear resets the opacity to 1, so the tint's is put in after it.
    cache.color.setLinear(componentByte(c.red), componentByte(c.green), componentByte(c.blue));
    cache.color.opacity = opacity;
    cache.tint = tint;
    cache.tintCounter = tintCounter;
    cache.isNormalized = normalize;
    cache.input = rgb;
}

} // namespace dax
