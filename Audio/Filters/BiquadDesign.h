#pragma once
// The biquad designs that the filter generators, the saturator's crossover
// and the meter's K-weighting share: the audio-EQ cookbook (RBJ) sections by
// name, each from the values of its design (cos w0, alpha, the shelf and
// peak amplitude A, beta), the K-weighting sections of the loudness
// measurement, and the two normalised forms the runners take. Callers
// compute w0 and alpha as their definitions say; the designs only place the
// coefficients, so every caller keeps the bits it always had.
//
// Threads: pure functions, any thread (the audio thread included: nothing
// allocates).
#include <cstdint>

namespace dax {

// b0, b1, b2, a0, a1, a2 of H(z) = (b0 + b1/z + b2/z^2) / (a0 + a1/z + a2/z^2).
struct BiquadCoefs {
    double b[3];
    double a[3];
    void set(double b0, double b1, double b2, double a0, double a1, double a2)
    {
        b[0] = b0;
        b[1] = b1;
        b[2] = b2;
        a[0] = a0;
        a[1] = a1;
        a[2] = a2;
    }
};

// 2 pi, as every design writes it.
constexpr double kTwoPi = 6.283185307179586;
// ln(2) / 2: a bandwidth of bw octaves gives alpha = sin w0 sinh(kHalfLn2 bw w0 / sin w0).
constexpr double kHalfLn2 = 0.34657359027997264;

// The eleven cookbook designs, numbered as the generator's "type" attribute
// names them.
enum class RbjDesign : int32_t {
    kLowPass = 0,
    kHighPass = 1,
    kBandPassZeroDbPeak = 2,
    kBandPassPeakGainQ = 3,
    kNotch = 4,
    kAllPass = 5,
    kPeaking = 6,
    kLowShelf = 7,
    kHighShelf = 8,
    kAllPassByRadius = 9, // the pole radius r instead of a bandwidth
    kResonator = 10, // unity gain at 0 and at half the sample rate
};
constexpr int32_t kRbjDesignCount = 11;

// The QOPL kernel a design's section runs on; the number picks the kernel's
// op key (11 + kind) and its entry in the RBJ op table (2 + kind).
enum class RbjKernel : int32_t { kGeneral = 0, kLowPass = 1, kHighPass = 2, kBandPass = 3, kNotch = 4 };

// The cookbook's value pairs of one section.
struct RbjValues {
    double sinW0 = 0.0;
    double cosW0 = 1.0;
    double alpha = 0.0;
    double amplitude = 1.0; // A: the square root of the linear gain
    double beta = 0.0; // 2 sqrt(A) alpha (shelves)
    double radius = 0.0; // the pole radius (all-pass by radius)
};

void rbjLowPass(BiquadCoefs& out, double cosW0, double alpha);
void rbjHighPass(BiquadCoefs& out, double cosW0, double alpha);
// Places the section of design; returns the kernel it runs on.
RbjKernel rbjDesign(BiquadCoefs& out, RbjDesign design, const RbjValues& v);

// The K-weighting of loudness measurements at sampleRate: a second-order
// high-pass at 38.135471 Hz, then a high shelf of +4 dB at 1500.817178 Hz,
// both cookbook sections whose bandwidths are fixed in Hz.
void kWeightingHighPass(BiquadCoefs& out, double sampleRate);
void kWeightingShelf(BiquadCoefs& out, double sampleRate);

// The section divided by a0 for a direct-form runner that adds the
// recursion: {b0, b1, b2, -a1, -a2} / a0.
void biquadRecursionCoefs(const BiquadCoefs& c, double out[5]);

} // namespace dax
