#pragma once
// The biquad generators: "audio:fltgen-rbj" (CAudioFilterRBJGen), eleven
// designs after the well-known audio-EQ cookbook formulas, and
// "audio:fltgen-magnus" (CAudioFilterMagnusGen), six designs that match an
// analogue prototype's response up to half the sample rate (bells with a
// prescribed gain at the Nyquist frequency, among them Orfanidis'
// parametric equaliser, and band-passes). Each call reads "freq" (Hz),
// "gain" (linear) and "bw" (octaves, or a Q or pole radius where a design
// says so) and appends one second-order section; with a workspace owner the
// section is bound to the QOPL op record of its kernel.
//
// A design whose coefficients are not all finite (a bandwidth of 0, say)
// appends nothing, so no running filter is ever handed NaN or infinity.
//
// Threads: as every generator (AudioFilterGen.h).
#include "Audio/Filters/AudioFilterGen.h"
#include "Audio/Filters/BiquadDesign.h"

namespace dax {

class CAudioFilterRBJGen : public CAudioFilterGen {
public:
    ErrorChain* init() override;
    void generate(AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner,
        double sampleRate) const override;
    // The design of type (an RbjDesign) and the kernel its section runs on.
    RbjKernel design(BiquadCoefs& out, double freq, double gain, double bw, double sampleRate) const;

    int32_t type = 0;
    bool isQ = false;
    bool isType2 = false;
    bool isInverted = false;
    bool isGainQ = false;
};

class CAudioFilterMagnusGen : public CAudioFilterGen {
public:
    ErrorChain* init() override;
    void generate(AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner,
        double sampleRate) const override;
    void design(BiquadCoefs& out, double freq, double gain, double bw, double sampleRate) const;

    int32_t type = 0;
};

// Appends the normalised section (b / a0, a1 / a0, a2 / a0) when all its
// coefficients are finite; binds it to the op record of key with the
// table's process kernel when an owner is given. Returns the stage or null.
AudioFilterStage* appendBiquadStage(AudioFilterStageList& list, const BiquadCoefs& c, AudioBufferPool* owner,
    int32_t key, const QOPLOpDesc* table, int32_t processEntry);

} // namespace dax
