#include "Audio/Filters/BiquadDesign.h"

#include <cmath>

namespace dax {

namespace {

// The K-weighting sections: w0 and the sinh argument of alpha per second
// (each is multiplied by 1 / sample rate), and the shelf's A and 2 sqrt(A).
constexpr double kKHighPassW0 = 239.61223106957323; // 2 pi 38.135471 Hz
constexpr double kKHighPassBandwidth = 211.07623108366076;
constexpr double kKShelfW0 = 9429.912441572329; // 2 pi 1500.817178 Hz
constexpr double kKShelfBandwidth = 6168.293148788002;
constexpr double kKShelfAmplitude = 1.2588999027632095; // +4 dB
constexpr double kKShelfTwoRootA = 2.244014173540987;

double sq(double x)
{
    return x * x;
}

void rbjHighShelf(BiquadCoefs& out, double c, double A, double beta)
{
    out.set(A * ((A + 1.0) + (A - 1.0) * c + beta), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
        A * ((A + 1.0) + (A - 1.0) * c - beta), (A + 1.0) - (A - 1.0) * c + beta, 2.0 * ((A - 1.0) - (A + 1.0) * c),
        (A + 1.0) - (A - 1.0) * c - beta);
}

// alpha of a section whose bandwidth term is fixed per second.
double fixedBandAlpha(double sinW0, double bandwidth, double x)
{
    return sinW0 * std::sinh(bandwidth * x / sinW0);
}

} // namespace

void rbjLowPass(BiquadCoefs& out, double c, double alpha)
{
    out.set((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void rbjHighPass(BiquadCoefs& out, double c, double alpha)
{
    out.set((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

RbjKernel rbjDesign(BiquadCoefs& out, RbjDesign design, const RbjValues& v)
{
    const double s = v.sinW0, c = v.cosW0, alpha = v.alpha, A = v.amplitude, beta = v.beta;
    switch (design) {
    case RbjDesign::kLowPass:
        rbjLowPass(out, c, alpha);
        return RbjKernel::kLowPass;
    case RbjDesign::kHighPass:
        rbjHighPass(out, c, alpha);
        return RbjKernel::kHighPass;
    case RbjDesign::kBandPassZeroDbPeak:
        out.set(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
        return RbjKernel::kBandPass;
    case RbjDesign::kBandPassPeakGainQ:
        out.set(s / 2.0, 0.0, -s / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
        return RbjKernel::kBandPass;
    case RbjDesign::kNotch:
        out.set(1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
        return RbjKernel::kNotch;
    case RbjDesign::kAllPass:
        out.set(1.0 - alpha, -2.0 * c, 1.0 + alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
        break;
    case RbjDesign::kPeaking:
        out.set(1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
        break;
    case RbjDesign::kLowShelf:
        out.set(A * ((A + 1.0) - (A - 1.0) * c + beta), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
            A * ((A + 1.0) - (A - 1.0) * c - beta), (A + 1.0) + (A - 1.0) * c + beta,
            -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - beta);
        break;
    case RbjDesign::kHighShelf:
        rbjHighShelf(out, c, A, beta);
        break;
    case RbjDesign::kAllPassByRadius: {
        // b2 and a2 are 1 and r^2 up to rounding, written as the design
        // always wrote them.
        const double r = v.radius;
        out.set(r * r, -2.0 * r * c, r * r * (sq(s / r) + sq(c / r)), 1.0, -2.0 * r * c, sq(r * s) + sq(r * c));
        break;
    }
    case RbjDesign::kResonator:
    default:
        out.set(-c, 2.0, -c, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
        break;
    }
    return RbjKernel::kGeneral;
}

void kWeightingHighPass(BiquadCoefs& out, double sampleRate)
{
    const double x = 1.0 / sampleRate;
    const double w0 = kKHighPassW0 * x;
    const double cw = std::cos(w0), sw = std::sin(w0);
    rbjHighPass(out, cw, fixedBandAlpha(sw, kKHighPassBandwidth, x));
}

void kWeightingShelf(BiquadCoefs& out, double sampleRate)
{
    const double x = 1.0 / sampleRate;
    const double w0 = kKShelfW0 * x;
    const double cw = std::cos(w0), sw = std::sin(w0);
    const double alpha = fixedBandAlpha(sw, kKShelfBandwidth, x);
    rbjHighShelf(out, cw, kKShelfAmplitude, kKShelfTwoRootA * alpha);
}

void biquadRecursionCoefs(const BiquadCoefs& c, double out[5])
{
    const double a0 = c.a[0];
    out[0] = c.b[0] / a0;
    out[1] = c.b[1] / a0;
    out[2] = c.b[2] / a0;
    out[3] = -c.a[1] / a0;
    out[4] = -c.a[2] / a0;
}

} // namespace dax
