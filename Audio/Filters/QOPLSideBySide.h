#pragma once
// The run description of biquad stages of several channels side by side,
// steady or moving between coefficient sets, one lane per channel, for the instruction-set bodies of the block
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
    int32_t samples = 0; // moving: no more than any channel's transition has left
    QOPLShape shape = QOPLShape::common;
    // Every channel moving between coefficient sets (coefs to target), or
    // every channel steady on coefs.
    bool moving = false;
    // A channel's input and output may be the same array.
    const double* in[kQOPLSideBySideMax] = {};
    double* out[kQOPLSideBySideMax] = {};
    double coefs[kQOPLSideBySideMax][5] = {}; // b0, b1, b2, -a1, -a2
    // Read at the start, written at the end: the memories, and while moving
    // those of the filter on the old coefficients and the raised cosine's
    // oscillator (h, prevH; factor only read).
    double w1[kQOPLSideBySideMax] = {};
    double w2[kQOPLSideBySideMax] = {};
    double target[kQOPLSideBySideMax][5] = {};
    double oldW1[kQOPLSideBySideMax] = {};
    double oldW2[kQOPLSideBySideMax] = {};
    double h[kQOPLSideBySideMax] = {};
    double prevH[kQOPLSideBySideMax] = {};
    double factor[kQOPLSideBySideMax] = {};
};

} // namespace dax
