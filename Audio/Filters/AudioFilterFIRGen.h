#pragma once
// The FIR generators: "audio:fltgen-firlp" (CAudioFilterFIRLPGen), a
// Kaiser-windowed sinc low-pass whose length grows as its cut-off falls
// (values "length" in seconds, "freq" in Hz, "beta" the window's shape), and
// "audio:fltgen-firhilb" (CAudioFilterFIRHilbGen), a Blackman-windowed
// Hilbert transformer (value "length"). Each call appends one stage with the
// taps in its numerator (an odd count, symmetric or antisymmetric), or in a
// block of the parameter set's kernel row, and adds the kernel's delay, the
// index of its centre tap, to the list's latency.
//
// Threads: as every generator (AudioFilterGen.h).
#include "Audio/Filters/AudioFilterGen.h"

namespace dax {

class CAudioFilterFIRLPGen : public CAudioFilterGen {
public:
    void generate(AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner,
        double sampleRate) const override;
};

class CAudioFilterFIRHilbGen : public CAudioFilterGen {
public:
    void generate(AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner,
        double sampleRate) const override;
};

// The zeroth-order modified Bessel function by the two polynomial
// approximations (|x| below 3.75 and above).
double besselI0(double x);

// The kernels themselves, into stage (numerator set, denominator emptied;
// with a row, the taps in a block of it as the stage's cached copy and the
// numerator empty); they return the half length.
int32_t designFIRLowPass(
    AudioFilterStage* stage, double sampleRate, double length, double freq, double beta, AudioPoolRow* row = nullptr);
int32_t designFIRHilbert(AudioFilterStage* stage, double sampleRate, double length, AudioPoolRow* row = nullptr);

} // namespace dax
