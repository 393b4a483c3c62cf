#pragma once
// The run description of the level meter's measurement over several meters
// side by side, one lane per meter, for the instruction-set bodies of the
// block arithmetic (BlockArith.h): each lane's mean square with attack and
// release and its largest value of the sub-frame, over samples in which no
// lane's sub-frame ends. Plain data only: the bodies are compiled for their
// own instruction sets.
//
// Threads: the audio thread; a run allocates nothing.
#include <cstdint>

namespace dax {

// The most meters one call takes.
constexpr int32_t kMeterLevelMax = 32;

struct MeterLevelRun {
    int32_t meters = 0; // 1..kMeterLevelMax
    int32_t samples = 0;
    const double* in[kMeterLevelMax] = {};
    // The attack and release coefficients.
    double ai[kMeterLevelMax] = {};
    double ar[kMeterLevelMax] = {};
    // Read at the start, written at the end: the mean square, the level
    // after the release, and the sub-frame's largest square or level.
    double m1[kMeterLevelMax] = {};
    double level[kMeterLevelMax] = {};
    double largest[kMeterLevelMax] = {};
};

} // namespace dax
