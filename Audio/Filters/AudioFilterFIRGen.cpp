#include "Audio/Filters/AudioFilterFIRGen.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kInvPi = 0.3183098861837907;
constexpr double kPi = 3.141592653589793;
// Kernels beyond this many taps on either side are not designed: a few
// seconds of taps at the highest rates, far beyond what any filter here uses,
// and well inside what a 32-bit count and a pool block can hold.
constexpr double kMaxHalfLength = 1 << 22;

// Room for count taps, the count set: the numerator, or with a row a block
// of it (the numerator then empty).
double* tapsOf(AudioFilterStage* stage, int32_t count, AudioPoolRow* row)
{
    stage->denominator.count = 0;
    if (row) {
        if (stage->cachedCoefs)
            releaseRefBlock(stage->cachedCoefs);
        stage->cachedCoefs = allocSampleBlock(row, count);
        stage->cachedCount = count;
        stage->numerator.count = 0;
        return stage->cachedCoefs;
    }
    if (count > stage->numerator.capacity)
        stage->numerator.resize(count);
    stage->numerator.count = count;
    return stage->numerator.items;
}

bool halfLengthOf(double e, int32_t& g)
{
    if (!(e >= 0.0) || e > kMaxHalfLength)
        return false;
    g = int32_t(std::floor(e));
    return true;
}

} // namespace

double besselI0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        const double t = x * 0.26666666666666666;
        const double y = t * t;
        return 1.0
            + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    const double t = 3.75 / ax;
    return std::exp(ax) / std::sqrt(ax)
        * (0.39894228
            + t * (0.01328592
                + t * (0.00225319
                    + t * (-0.00157565
                        + t * (0.00916281
                            + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

int32_t designFIRLowPass(
    AudioFilterStage* stage, double sr, double length, double freq, double beta, AudioPoolRow* row)
{
    const double e = sr * sr * 0.125 * length / freq;
    int32_t g = 0;
    if (!halfLengthOf(e, g))
        g = 0;
    double* h = tapsOf(stage, 2 * g + 1, row);
    const double wc = kTwoPi * freq / sr;
    beta = std::clamp(beta, 1.0, 350.0);
    const double norm = 1.0 / besselI0(beta);
    h[g] = wc / kPi;
    // sin(k wc) by the recurrence s(k+1) = 2 cos(wc) s(k) - s(k-1).
    const double twoCos = 2.0 * std::cos(wc);
    double sPrev = -std::sin(wc), s = 0.0;
    for (int32_t k = 1; k <= g; ++k) {
        const double next = twoCos * s - sPrev;
        sPrev = s;
        s = next;
        const double u = double(k) / e;
        const double r = 1.0 - u * u;
        const double w = r >= 0.0 ? besselI0(beta * std::sqrt(r)) * norm : 0.0;
        const double tap = s * kInvPi / double(k) * w;
        h[g + k] = tap;
        h[g - k] = tap;
    }
    return g;
}

int32_t designFIRHilbert(AudioFilterStage* stage, double sr, double length, AudioPoolRow* row)
{
    const double x = sr * length;
    int32_t l = 0;
    if (!halfLengthOf(x / 2.0, l))
        l = 0;
    double* h = tapsOf(stage, 2 * l + 1, row);
    h[l] = 0.0;
    // cos(k theta) for theta = 2 pi / x and 4 pi / x by the Chebyshev
    // recurrence.
    const double t1 = kTwoPi / x, t2 = 2.0 * kTwoPi / x;
    const double c1 = std::sin(kPi / 2.0 - t1), c2 = std::sin(kPi / 2.0 - t2);
    double a0 = 1.0, a1 = c1; // cos((k-1) t1), cos(k t1)
    double b0 = 1.0, b1 = c2;
    for (int32_t k = 1; k <= l; ++k) {
        if (k & 1) {
            const double window = 0.42 + 0.5 * a1 + 0.08 * b1;
            const double tap = 2.0 / (kPi * double(k)) * window;
            h[l + k] = tap;
            h[l - k] = -tap;
        } else {
            h[l + k] = 0.0;
            h[l - k] = 0.0;
        }
        const double an = 2.0 * c1 * a1 - a0;
        a0 = a1;
        a1 = an;
        const double bn = 2.0 * c2 * b1 - b0;
        b0 = b1;
        b1 = bn;
    }
    return l;
}

void CAudioFilterFIRLPGen::generate(
    AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool*, double sampleRate) const
{
    double length, freq, beta;
    if (!params.read("length", length) || !params.read("freq", freq) || !params.read("beta", beta))
        return;
    list.latency += designFIRLowPass(list.appendStage(), sampleRate, length, freq, beta, params.kernelRow);
}

void CAudioFilterFIRHilbGen::generate(
    AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool*, double sampleRate) const
{
    double length;
    if (!params.read("length", length))
        return;
    list.latency += designFIRHilbert(list.appendStage(), sampleRate, length, params.kernelRow);
}

} // namespace dax
