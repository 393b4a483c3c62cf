#pragma once
// The run description of steady biquad stages of several channels side by
// side, one lane per channel, for the instruction-set bodies of the block
// arithmetic (BlockArith.h). Plain data only: the bodies are compiled for
// their own instruction sets.
//
// Threads: the audio thread; a run allocates nothing.
#include <cstdint>

namespace dax {

// The most channels one call takes.
constexpr int32_t kQOPLSideBySideMax = 32;

enum class QOPLShape : uint8_t { common, lowPass, highPass, bandPass, notch };

struct QOPLSideBySideRun {
    int32_t channels = 0; // 1..kQOPLSideBySideMax
    int32_t samples = 0;
    QOPLShape shape = QOPLShape::common;
    // A channel's input and output may be the same array.
    const double* in[kQOPLSideBySideMax] = {};
    double* out[kQOPLSideBySideMax] = {};
    double coefs[kQOPLSideBySideMax][5] = {}; // b0, b1, b2, -a1, -a2
    double w1[kQOPLSideBySideMax] = {}; // read at the start, written at the end
    double w2[kQOPLSideBySideMax] = {};
};

} // namespace dax
