/*
 * Pure arithmetic for a meter made of lamps: it divides an axis into lamps and its breadth into
 * stripes, paints one lamp's grey mask, picks colours, and turns level positions and elapsed time
 * into spans and density factors. Nothing is kept between calls; results are returned or written
 * into what the caller passes. The stripe functions go together: equalStripeStarts sums up the
 * base width and widen flags of layoutStripes, while stripesStandOver checks a layout such as
 * layoutBandStripes makes against the band centres.
 */
#include "UI/Controls/Meters/LevelMeterLamps.h"

#include "Core/Text/NumberText.h"
#include "Other/IntRect.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

constexpr double kEpsilon = 2.2204461e-16;

bool realsEqual(double a, double b)
{
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kEpsilon;
}

int32_t R(double x)
{
    return roundHalfAwayToInt32(x);
}

constexpr uint32_t kBorder = 0xFFA0A0A0;
constexpr uint32_t kFlatFill = 0xFFF0F0F0;
constexpr uint32_t kSeparator = 0xFF646464;

uint32_t greyPixel(int32_t g)
{
    return 0xFF000000u + uint32_t(g) * 0x010101u;
}

// A peak time that would divide by (nearly) nothing or is not a number.
double usablePeakTime(double peakTime)
{
    return std::isfinite(peakTime) && peakTime >= 0.01 ? peakTime : 0.01;
}

// A step that is negative or not finite counts as no time: densityDecay then gives 1 and
// densityGain 0.
double usableStep(double dt)
{
    return std::isfinite(dt) && dt > 0.0 ? dt : 0.0;
}

} // namespace

// Rounding to a 128th first lifts values just under a half: 2.498 becomes 320 / 128 = 2.5 and then
// 3.
int32_t roundAt128th(double value)
{
    return R(R(128.0 * value) / 128.0);
}

LampLayout layoutLamps(const LampGeometry& geo)
{
    LampLayout out;
    const double L = geo.length;
    const int32_t a = std::max(geo.lampSize, 1);
    if (geo.isFlat) {
        // Zero needs a middle lamp, hence an odd count: L = 10 would give 10 lamps, so b drops to
        // 8 for 9.
        double b = L - 1.0;
        if (geo.isZeroBase && (R(L - 1.0) & 1))
            b = L - 2.0;
        out.lampCount = std::max(R(b + 1.0), 1);
        out.lo = 0.0;
        out.hi = b;
        return out;
    }
    if (geo.isZeroBase) {
        // The zero lamp in the middle, as many whole lamps on either side as
        // fit the shorter one.
        const int32_t f = R((L - a) * 0.5);
        // With L = 22 and a = 4, f and g are both 9, so h = 2 and 5 lamps fit; the spare pixel
        // makes lampOffset 1 from the origin, otherwise -1.
        const int32_t g = R(L) - a - f;
        const int32_t h = std::max(std::min(g, f) / a, 0);
        out.lampCount = 2 * h + 1;
        out.lampOffset = geo.lampsFromOrigin ? f - h * a : h * a - g;
        out.lo = std::max(f - h * a, 0);
        out.hi = std::min(L - 1.0, double(f + (h + 1) * a - 1));
        return out;
    }
    const double n = std::ceil(L / a);
    out.lampCount = n >= 2.0 && n < 1e9 ? int32_t(n) : 1;
    // With L = 22 and a = 4, 6 lamps miss 2 pixels; a / 3 is a whole-number division giving 1, so
    // the last lamp keeps 2 pixels and g is 19. At L = 23 only 1 is missing and g stays 22.
    const double shortfall = double(out.lampCount) * a - std::floor(L);
    double g = L - 1.0;
    // A last lamp cut by more than a third shows, but the scale ends with
    // the last whole lamp.
    if (shortfall > a / 3) {
        out.partialLampSize = int32_t(a - shortfall);
        g = double(out.lampCount - 1) * a - 1.0;
    }
    if (geo.lampsFromOrigin) {
        out.hi = L - 1.0;
        out.lo = L - 1.0 - g;
    } else {
        out.hi = g;
        out.lo = 0.0;
    }
    return out;
}

// Returns the base width and flags the stripes one pixel wider. Thickness 10 in 3 stripes gives 3;
// the rounded edges 0, 3, 7 and 10 widen the middle one. halfMargin spreads them over one base
// width more, 13 here, so equalStripeStarts must get the same flag to shift them back by half a
// stripe.
int32_t layoutStripes(double thickness, int32_t count, bool halfMargin, CInlineArray<int32_t>& widen)
{
    count = std::max(count, 0);
    widen.reserve(count);
    widen.count = count;
    int32_t t;
    if (count >= 2) {
        t = int32_t(std::floor(thickness * (1.0 / count)));
        double spread = thickness;
        if (halfMargin) {
            spread = thickness + t;
            t = int32_t(std::floor(spread * (1.0 / count)));
        }
        // The spare pixels go evenly to the stripes.
        const double e = std::floor(spread) / count;
        for (int32_t i = 0; i < count; ++i)
            widen[i] = R((i + 1) * e) - R(i * e) != t ? 1 : 0;
        return t;
    }
    t = R(thickness);
    if (halfMargin)
        t = R(thickness + t);
    if (count == 1)
        widen[0] = 0;
    return t;
}

// Each start includes the extra pixels of the stripes before it, so neighbours touch: base 4,
// flags 0, 1, 0 and halfMargin give -2, 2 and 7.
void equalStripeStarts(int32_t base, const CInlineArray<int32_t>& widen, bool halfMargin, CInlineArray<int32_t>& start)
{
    start.reserve(widen.count);
    start.count = widen.count;
    int32_t widened = 0;
    for (int32_t i = 0; i < widen.count; ++i) {
        start[i] = i * base + widened - (halfMargin ? base / 2 : 0);
        widened += widen[i];
    }
}

namespace {

// The distance from band i's centre to its nearest neighbour's.
double bandStep(const double* centres, int32_t count, int32_t i)
{
    const double before = i > 0 ? std::fabs(centres[i] - centres[i - 1]) : HUGE_VAL;
    const double after = i + 1 < count ? std::fabs(centres[i + 1] - centres[i]) : HUGE_VAL;
    return std::min(before, after);
}

} // namespace

// Centres 10, 20 and 40 have edges 5, 15, 30 and 50. The narrowest width, 10, becomes the base,
// and wider bands gain a single pixel, not their full width. Taking the smaller edge as start lets
// centres run downwards too.
int32_t layoutBandStripes(
    const double* centres, int32_t count, CInlineArray<int32_t>& start, CInlineArray<int32_t>& widen)
{
    count = std::max(count, 0);
    start.reserve(count);
    start.count = count;
    widen.reserve(count);
    widen.count = count;
    if (count < 2) {
        for (int32_t i = 0; i < count; ++i)
            start[i] = widen[i] = 0;
        return 1;
    }
    // The edge halfway to each neighbour, the outer ones mirrored. Centres
    // are bounded pixel places, so every edge stays within twice the bound
    // and every width within four times, far inside the int32 range.
    auto c = [&](int32_t i) { return boundedPixelPlace(centres[i]); };
    auto edge = [&](int32_t i, int32_t j) {
        if (j < 0)
            return c(0) - 0.5 * (c(1) - c(0));
        if (j >= count)
            return c(count - 1) + 0.5 * (c(count - 1) - c(count - 2));
        return 0.5 * (c(i) + c(j));
    };
    int32_t base = INT32_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t a = R(edge(i, i - 1)), b = R(edge(i, i + 1));
        start[i] = std::min(a, b);
        widen[i] = std::abs(b - a); // the width, until the base is known
        base = std::min(base, widen[i]);
    }
    base = std::max(base, 1);
    for (int32_t i = 0; i < count; ++i)
        widen[i] = widen[i] > base ? 1 : 0;
    return base;
}

// For centres 10, 20 and 40 from layoutBandStripes, the third stripe covers 11 pixels from 30; its
// middle 35.5 misses 40 by more than 20 / 16 = 1.25, so the answer is false.
bool stripesStandOver(const double* centres, int32_t count, int32_t base, const CInlineArray<int32_t>& start,
    const CInlineArray<int32_t>& widen)
{
    if (start.count < count || widen.count < count)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const double middle = start[i] + 0.5 * (base + widen[i]);
        const double tolerance = std::max(1.0, bandStep(centres, count, i) / 16.0);
        // Negated so that a centre that is not a number fails too.
        if (!(std::fabs(middle - centres[i]) <= tolerance))
            return false;
    }
    return true;
}

// The grey darkens from 255 to 192 over the ramp, then lightens again: for n = 10 the ramp has 8
// steps, and step 8 gives 192, step 9 gives 200.
int32_t lampShadeGrey(int32_t step, int32_t n)
{
    int32_t steps = n == 2 ? 2 : int32_t(std::ceil((n - 2) * 0.99));
    steps = std::max(steps, 1);
    const int64_t d = n == 2 ? 1073741823 : 2147483647 / steps;
    int64_t a = 0;
    for (int32_t j = 0; j < step; ++j)
        a += j < steps ? d : -d;
    return 255 - int32_t(a >> 25);
}

void buildLampMask(int32_t w, int32_t h, const LampMaskStyle& style, uint32_t* px)
{
    if (w <= 0 || h <= 0)
        return;
    const uint32_t fill = w == 1 || h == 1 ? kFlatFill : kBorder;
    std::fill(px, px + int64_t(w) * h, fill);
    if (style.isFlat) {
        px[0] = kBorder;
        px[int64_t(w) * h - 1] = kBorder;
        return;
    }
    if (style.isVertical) {
        // Rows left unshaded keep the border grey: for h = 8 the separator is row 0, rows 1 to 6
        // are shaded and row 7 stays; inverted without a zero base, rows 0 to 5 are shaded and the
        // separator is row 7.
        const int32_t separator = h < 3 || style.isInverted ? h - 1 : 0;
        std::fill(px + int64_t(separator) * w, px + int64_t(separator + 1) * w, kSeparator);
        const int32_t rows = h == 2 ? 1 : h - 2;
        const int32_t first = h == 2 ? 0 : (!style.isInverted || style.isZeroBase ? 1 : 0);
        for (int32_t j = 0; j < rows; ++j) {
            const uint32_t grey = greyPixel(lampShadeGrey(j, h));
            for (int32_t x = 1; x <= w - 2; ++x)
                px[int64_t(first + j) * w + x] = grey;
        }
        return;
    }
    const int32_t separator = w >= 3 && style.isInverted ? 0 : w - 1;
    for (int32_t y = 0; y < h; ++y)
        px[int64_t(y) * w + separator] = kSeparator;
    const int32_t columns = w < 2 ? 0 : w - 1;
    const int32_t first = style.isInverted && !style.isZeroBase && w >= 3 ? 1 : 0;
    for (int32_t j = 0; j < columns; ++j) {
        const uint32_t grey = greyPixel(lampShadeGrey(j, w));
        for (int32_t y = 1; y <= h - 2; ++y)
            px[int64_t(y) * w + first + j] = grey;
    }
}

// u runs from z1 at 0 through z2 at 0.5 to z3 at 1; t picks the half and o squared the place in
// it. Lamp 7 of 11 with y = 0.6 and r = 0.8 has m = 0.7 and o = 0.5, so u = 0.625, a quarter of
// the way from z2 to z3. count must be at least 2, as m divides by count - 1.
LampRgb lampZoneColor(int32_t lamp, int32_t count, double r, double y, bool zeroBase, const LampRgb& z1,
    const LampRgb& z2, const LampRgb& z3)
{
    const double m = double(lamp) / double(count - 1);
    double t = 0.0;
    double o = 0.0;
    if (r > y) {
        if (m >= y && !realsEqual(r, y)) {
            t = 0.5;
            o = m >= r ? 1.0 : (m - y) / (r - y);
        } else {
            o = y == 0.0 ? 0.0 : m / y;
        }
    } else if (zeroBase) {
        if (m >= r && !realsEqual(r, y)) {
            if (m < y) {
                const double s = std::sqrt((y - m) / (y - r));
                o = (std::sqrt(s) + s) * 0.5;
            }
        } else {
            // With r equal to y, lamps past r come here too and the square of a negative o rises
            // again: r = y = 0.5 gives z3 at both ends.
            t = 0.5;
            o = r == 0.0 ? 1.0 : 1.0 - m / r;
        }
    } else if (m < r || realsEqual(r, y)) {
        t = 0.5;
        o = 1.0;
    } else if (m >= y) {
        o = std::fabs(y - 1.0) <= std::fabs(y) * kEpsilon + kEpsilon ? 1.0 : (1.0 - m) / (1.0 - y);
    } else {
        t = 0.5;
        o = (y - m) / (y - r);
    }
    const double u = o * o * 0.5 + t;
    LampRgb c;
    if (u >= 0.5) {
        const double k = 2.0 * u - 1.0;
        c = {z2.r + (z3.r - z2.r) * k, z2.g + (z3.g - z2.g) * k, z2.b + (z3.b - z2.b) * k};
    } else {
        const double k = 2.0 * u;
        c = {z1.r + (z2.r - z1.r) * k, z1.g + (z2.g - z1.g) * k, z1.b + (z2.b - z1.b) * k};
    }
    return c;
}

int32_t lampColorIndex(int32_t lamp, int32_t colorCount, int32_t zeroLamp, bool mirrored)
{
    if (colorCount <= 0)
        return 0;
    if (!mirrored)
        return std::clamp(lamp, 0, colorCount - 1);
    // Lamps equally far from zeroLamp share an entry: with zeroLamp 5, lamps 3 and 7 both give q =
    // 7, index 6.
    const int32_t q = lamp > zeroLamp ? lamp : 2 * zeroLamp - lamp;
    return q < 1 ? 0 : std::min(q - 1, colorCount - 1);
}

// Holding the positions between -1 and lampCount keeps the conversions in range and makes two
// positions past the same end an empty span. Of 10 lamps, 2.25 and 5.5 in either order give lo 2,
// loFrac 0.75, hi 6 and hiFrac 0.5.
LampSpan lampSpan(double fp, double fq, int32_t lampCount)
{
    const double top = double(std::max(lampCount, 0));
    auto held = [top](double f) { return std::isnan(f) ? -1.0 : std::clamp(f, -1.0, top); };
    fp = held(fp);
    fq = held(fq);
    double big = fq;
    double small = fp;
    LampSpan s;
    s.isEmpty = realsEqual(fp, fq);
    if (!s.isEmpty && fp > fq) {
        big = fp;
        small = fq;
    }
    const double gFloor = std::floor(small);
    const double fFloor = std::floor(big);
    s.lo = int32_t(gFloor);
    s.loFrac = 1.0 - (small - gFloor);
    s.hi = std::min(int32_t(fFloor) + 1, lampCount);
    s.hiFrac = s.hi == int32_t(fFloor) + 1 ? big - fFloor : 0.0;
    return s;
}

double densityDecay(double dt, double peakTime)
{
    // The constant is log2 of 10: density falls to a tenth in each peakTime, however the time is
    // split into steps.
    return std::exp2(-3.321928094887362 * usableStep(dt) / usablePeakTime(peakTime));
}

double densityGain(double dt, double peakTime, bool isFlat)
{
    return usableStep(dt) * (isFlat ? 12.0 : 9.0) / std::sqrt(usablePeakTime(peakTime));
}

// Marks the factors below kStoring at which the rounded product of some difference from lo to hi
// changes; factors with no mark between them, the higher one included, blend all those differences
// alike.
void findBlendFactorSteps(int32_t lo, int32_t hi, BlendFactorSteps& steps)
{
    steps = {};
    constexpr int32_t kEnd = BlendFactorSteps::kStoring;
    auto mark = [&steps](int64_t f) { steps.words[f >> 6] |= uint64_t(1) << (f & 63); };
    for (int32_t x = std::max(lo, -255); x <= std::min(hi, 255); ++x) {
        if (x > 0) {
            // (x f + 2^14) >> 15 reaches k at the least f with x f >= k 2^15 - 2^14.
            for (int64_t k = 1;; ++k) {
                // An exact half already counts: x = 1 reaches 1 at f = 16384.
                const int64_t f = (k * 32768 - 16384 + x - 1) / x;
                if (f >= kEnd)
                    break;
                mark(f);
            }
        } else if (x < 0) {
            // (2^14 - y f) >> 15 falls to -k at the least f with y f > (k - 1) 2^15 + 2^14.
            const int64_t y = -int64_t(x);
            for (int64_t k = 1;; ++k) {
                // Here the half must be passed, as the shift rounds downwards: x = -1 gives -1
                // from f = 16385.
                const int64_t f = ((k - 1) * 32768 + 16384) / y + 1;
                if (f >= kEnd)
                    break;
                mark(f);
            }
        }
    }
}

} // namespace dax
