#pragma once
// Block arithmetic of the audio graph's hot passes: the input mixer's sums
// and maxima, the gain's scaling, the complex powers of a band's analytic
// signal (alone, or all of a band's harmonics and their sum in one pass, with
// the gains of the band's inputs applied as they are read), the steady biquad
// stages of several channels side by side and the level meters' measurement
// of several meters side by side. One body (BlockArithBody.inl) is compiled once
// per instruction set (BlockArithSse2.cpp, BlockArithAvx2.cpp, BlockArithAvx512.cpp) and the widest the processor runs
// is chosen on first use. Every element is computed with the same operations in the same order at any width, and no
// body fuses multiply-adds, so all sets give the same bits.
//
// Outputs never overlap inputs. Threads: any; nothing is shared or
// allocated (the choice is one atomic pointer).
#include "Audio/Filters/QOPLSideBySide.h"
#include "Audio/Processes/MeterLevelRun.h"

#include <cstdint>

namespace dax {

// One harmonic of a band's sum: Re((x + iy)^power) gain for power 2, 3 or 4
// as square, cube and fourth compute it; power 0 stands for a muted harmonic
// (exact zeros).
struct HarmonicTerm {
    int32_t power;
    double gain;
};

struct BlockArithSet {
    // out = a + b (+ c (+ d)), summed left to right.
    void (*sum2)(const double* a, const double* b, double* out, int32_t n);
    void (*sum3)(const double* a, const double* b, const double* c, double* out, int32_t n);
    void (*sum4)(const double* a, const double* b, const double* c, const double* d, double* out, int32_t n);
    // out = the larger, left to right (a > b ? a : b).
    void (*max2)(const double* a, const double* b, double* out, int32_t n);
    void (*max3)(const double* a, const double* b, const double* c, double* out, int32_t n);
    void (*max4)(const double* a, const double* b, const double* c, const double* d, double* out, int32_t n);
    // out = a s
    void (*scale)(const double* a, double s, double* out, int32_t n);
    // out = a (w + 0.5) + b (0.5 - w): a crossfade from a to b along w.
    void (*crossfade)(const double* a, const double* b, const double* w, double* out, int32_t n);
    // out = Re((x + iy)^k) g for k = 2, 3, 4.
    void (*square)(const double* x, const double* y, double* out, int32_t n, double g);
    void (*cube)(const double* x, const double* y, double* out, int32_t n, double g);
    void (*fourth)(const double* x, const double* y, double* out, int32_t n, double g);
    // out = the count terms (1 to 4) of x gx + i y gy summed left to right,
    // as the mixer adds the blocks of the terms' powers: one pass instead of
    // one per power and one for the sum. gx and gy are the inputs' gains, as
    // gain modules before the powers would scale them (x gx formed first);
    // both 1 reads the inputs as they are.
    void (*harmonicSum)(const double* x, const double* y, double gx, double gy, const HarmonicTerm* terms,
        int32_t count, double* out, int32_t n);
    // Steady biquad stages of several channels, one lane per channel.
    void (*biquads)(QOPLSideBySideRun& run);
    // The level meters' mean squares, levels and sub-frame maxima, one lane
    // per meter.
    void (*meterLevels)(MeterLevelRun& run);
};

enum class BlockArithId : uint8_t { sse2, avx2, avx512 };

extern const BlockArithSet blockArithSse2;
extern const BlockArithSet blockArithAvx2;
extern const BlockArithSet blockArithAvx512;

// The set in use: the widest the processor runs, unless one was forced.
const BlockArithSet& blockArith();
bool blockArithSupported(BlockArithId id);
// False, and nothing changes, when the processor lacks the set.
bool blockArithForce(BlockArithId id);
BlockArithId blockArithActive();

} // namespace dax
