/*
 * Holds the arithmetic behind the parameter filters as free functions that work only on their
 * arguments and keep no state. For a multiband layout, mbBandLayout runs first and yields the
 * ratio between neighbouring bands, which mbBandFit then turns into a bandwidth and a gain. The
 * remaining functions stand alone: two bypass decisions, a curve lookup and a guarded division.
 */
#include "Audio/ParamFilters/AudioParamFilterMath.h"

#include "Audio/AudioParamStorage.h"

#include <cmath>

namespace dax {

// ---- bypass switches ----

double bypassMSValue(const double* pairs, int32_t count)
{
    // Counters of pairs 1 to 4; other indices name no pair and must not
    // reach outside the counters.
    int32_t counts[5] = {0, 0, 0, 0, 0};
    for (int32_t e = 0; e < count; ++e) {
        const int32_t k = paramValueToId(pairs[e]);
        if (k >= 1 && k <= 4)
            ++counts[k];
    }
    // Pairs {1, 2, 2} give 0 because pair 2 occurs twice; {1, 2, 3} gives 1.
    for (int32_t k = 1; k <= 4; ++k)
        if (counts[k] >= 2)
            return 0.0;
    return 1.0;
}

// With h at 0 or above, a nonzero m decides alone: 1 gives 1, anything else gives 0. When m is 0
// the result follows h, so (0, 0) gives 1 and (0, 2) gives 0. A negative h gives 0 whatever m is.
double bypassOSValue(double m, double h)
{
    const int32_t a = paramValueToId(m), b = paramValueToId(h);
    if (a != 0 && b >= 0)
        return a == 1 ? 1.0 : 0.0;
    return b == 0 ? 1.0 : 0.0;
}

// ---- multiband layout ----

double mbIsoSpacing(int32_t k)
{
    // Spacings in octaves; an index outside the table is clamped to its nearest end.
    static const double kSpacing[kMBIsoSpacingCount] = {1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 1.0, 1.5, 2.0, 2.5};
    if (k < 0)
        k = 0;
    if (k >= kMBIsoSpacingCount)
        k = kMBIsoSpacingCount - 1;
    return kSpacing[k];
}

namespace {

// Fits of the bandwidth and make-up gain of bands of ratio r over r (the
// curves of the four bandwidth modes; mode 0 in two pieces that meet at
// kMode0Split).
constexpr double kMode0Split = 1.19377664;

// L is the natural logarithm of r, worked out once by mbBandFit. The constants of a formula were
// fitted together, so changing one shifts the whole curve.
MBFit fitAverage(double r, double L)
{
    MBFit f;
    f.bw = 0.97461260082424 * r + 0.941304900049249 * L - 0.000812222941262981 / (1.42984756445244 - L) -
           0.966815720909384 - 0.00674756885675314 * r * r - 0.241336340461374 * L * L -
           0.448058803037938 * L * L * L;
    f.gain = 0.557386336165584 + 0.0597163626655781 * r + 6.28824530266578e-05 * r * r * r -
             0.253589510130601 / (r + 0.633005243492075) - 0.00347980653016806 * r * r;
    return f;
}

MBFit fitNarrow(double r, double L)
{
    MBFit f;
    f.bw = 2.3303070303688 * L + 0.0945242584757125 * r - 0.714135812073918 * L / r - 0.0893876205335934 -
           0.498320677987422 * L * L - 0.00419647492086598 * std::cos(r * L);
    f.gain = 1.41602714132129 - 0.0686831034673057 / r + 0.000244995221780623 * r * r -
             0.497479707815753 / (0.0673661348260785 * r + 0.530646937112114) - 0.0165169928368326 * r;
    return f;
}

MBFit fitMinimal(double r, double L)
{
    MBFit f;
    f.bw = 2.99519767853417 * L + 0.0927310650514028 * r + 1.4958929185312 / r +
           0.00239079807572496 * L * std::cos(2.25678228916508 * r) - 1.58830782320843 -
           0.577392687464498 * L * L;
    f.gain = 0.656964420792687 + 0.0434921061642127 * r + 4.35963672314632e-05 * r * r * r -
             0.282603526075515 / (r + 0.704517112907337) - 0.00244992537332259 * r * r;
    return f;
}

MBFit fitWide(double r, double L)
{
    MBFit f;
    const double r2 = r * r, r3 = r2 * r, r4 = r3 * r, r5 = r4 * r, r6 = r5 * r;
    // A ratio equal to the split takes the second piece. The two pieces have separate constants,
    // so an edit to one has to keep them meeting at the split.
    if (r < kMode0Split) {
        const double C = std::cos(r + 0.154419573948718);
        f.bw = 1.46644322627053 * L +
               L * (13.6217425609302 * r * C - 8.17785634113693) /
                   (r * ((13.7986682898125 + r2) * C - 0.600353171010045 * r - 0.606408685673069) -
                    8.28407426350466);
        f.gain = 0.180147752837076 + 0.306569854069164 * r - 0.110190045761 * r2 + 0.0266511784385581 * r3 -
                 0.00343096565800587 * r4 + 0.000198542201276762 * r5 - 3.58901557336234e-06 * r6;
    } else {
        f.bw = 1.46652 * L + 13.5476 * L / (13.643 + r2 - 0.627139 * r / (r * std::cos(r + 0.0936392) - 0.676112));
        f.gain = 0.190897 + 0.287591 * r - 0.0979994 * r2 + 0.0230334 * r3 - 0.00292178 * r4 + 0.000167729 * r5 -
                 3.02098e-06 * r6;
    }
    return f;
}

} // namespace

// r must be above 0 for the logarithm. Mode 0 and any unknown mode take the wide fit.
MBFit mbBandFit(int32_t mode, double r)
{
    const double L = std::log(r);
    switch (mode) {
    case 1:
        return fitAverage(r, L);
    case 2:
        return fitNarrow(r, L);
    case 3:
        return fitMinimal(r, L);
    default:
        return fitWide(r, L);
    }
}

// Returns false with no bands and a ratio of 1 when the lower limit is not positive. The limits
// may come in either order.
bool mbBandLayout(double lo, double hi, bool iso, double countOrIndex, CInlineArray<double>& bands, double& ratio)
{
    bands.count = 0;
    ratio = 1.0;
    // Equal limits are widened by a tenth, so 100 and 100 become 100 and 110 and the range is not
    // empty.
    if (lo == hi)
        hi = 1.1 * hi;
    const double fMax = lo > hi ? lo : hi;
    const double fMin = lo > hi ? hi : lo;
    // A grid that steps down towards 0 or below never ends, and a logarithmic
    // one has no start there.
    if (!(fMin > 0))
        return false;

    if (iso) {
        // The constant is ln 2, so t is 2 to the power of the spacing. With index 4 and limits 20
        // and 20000, t is 2: the first loop collects 500 down to 31.25 and the last one adds 1000
        // up to 16000, ten bands in all.
        const double t = std::exp(mbIsoSpacing(paramValueToId(countOrIndex)) * 0.6931471805599453);
        ratio = t;
        // Below 1000 Hz, collected downwards (the bands nearest 1000 Hz are
        // kept when the count runs out), then turned ascending.
        for (double u = 1000.0 / t; u >= fMin && bands.count < kMBMaxBands; u /= t)
            bands.append(u);
        for (int32_t i = 0, j = bands.count - 1; i < j; ++i, --j) {
            const double v = bands[i];
            bands[i] = bands[j];
            bands[j] = v;
        }
        // From 1000 Hz upwards (fMax >= 1000 lets 1000 Hz itself in).
        for (double w = 1000.0; w <= fMax && bands.count < kMBMaxBands; w *= t)
            bands.append(w);
        return true;
    }

    int32_t n = paramValueToId(countOrIndex);
    if (n > kMBMaxBands)
        n = kMBMaxBands;
    // Counts of 2 or less, negative ones included, give one band at the lower limit and leave the
    // ratio at 1. It also keeps n - 1 from being 0 in the division below.
    if (n <= 2) {
        bands.append(fMin);
        return true;
    }
    // Equals the (n - 1)th root of fMax / fMin. Four bands from 100 to 800 have a ratio of 2 and
    // lie at 100, 200, 400 and 800.
    ratio = std::exp(std::log(fMin) + std::log(fMax / fMin) / (n - 1)) / fMin;
    double f = fMin;
    for (int32_t i = 0; i < n; ++i) {
        bands.append(f);
        f *= ratio;
    }
    return true;
}

// ---- envelope ----

double envSample(const double* x, const double* y, int32_t count, double t)
{
    // x must ascend and count be at least 1. The search halves the interval until lo and hi are
    // neighbours; a t outside the points ends in the first or last segment and is extrapolated
    // along it.
    int32_t lo = 0, hi = count - 1;
    if (count >= 3) {
        while (hi - lo > 1) {
            const int32_t mid = (lo + hi) / 2;
            if (t >= x[mid])
                lo = mid;
            else
                hi = mid;
        }
    }
    const double span = x[hi] - x[lo];
    // A zero span, from a single point or two at the same x, would divide by 0; the midpoint of
    // the two values is used instead. For x = {0, 0.5, 1}, y = {0, 1, 0} and t = 0.75, w is 0.5
    // and the result 0.5.
    const double w = span == 0 ? 0.5 : (t - x[lo]) / span;
    return y[lo] + (y[hi] - y[lo]) * w;
}

// ---- element-wise kinds ----

bool paramDivide(double a, double b, double& out)
{
    // On a zero divisor out is left unchanged, so the caller must check the result before using
    // it.
    if (b == 0)
        return false;
    out = a / b;
    return true;
}

} // namespace dax
