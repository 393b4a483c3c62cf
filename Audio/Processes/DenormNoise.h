#pragma once
// The denormal-noise generator: blocks of pseudo-random values of about
// -253 dBFS ([-2^-42, 2^-42 - 2^-57]). Where the gain and bypass modules
// output nothing by choice they output this noise instead of exact zeros,
// and the plug-in wrapper adds it to its inputs, so the filters behind never
// run into denormal numbers.
//
// Every state is seeded from one process-wide counter, taken and raised
// under the noise-seed lock (a spin lock held for two instructions), so no
// two states share a seed. A state itself belongs to one thread.
#include <cstdint>

namespace dax {

struct DenormNoiseState {
    uint64_t s0 = 0;
    uint64_t s1 = 0;
    uint64_t s2 = 0;
};

// Fills n values and advances the state by ceil(n / 4) steps; values of a
// last step beyond n are dropped.
void generateDenormNoise(DenormNoiseState& state, double* out, int32_t n);
// Seeds a state from the process-wide counter.
void seedDenormNoise(DenormNoiseState& state);
// Sets a state up from a seed value (the counter's value plus one): the
// state starts at {seed, 0, 0} and five steps are discarded.
void setupDenormNoise(DenormNoiseState& state, uint64_t seed);

} // namespace dax
