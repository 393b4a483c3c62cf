#include "Audio/Processes/DenormNoise.h"

#include "Platform/SpinLock.h"

namespace dax {

namespace {

constexpr uint64_t kA = 0xAAAAAAAAAAAAAAAAull;
constexpr uint64_t kF = 0x5555555555555555ull;
constexpr double kFieldScale = 6.938893903907228e-18; // 2^-57
constexpr double kOffset = -2.2737367544323206e-13; // -2^-42

platform::SpinLock gSeedLock;
uint64_t gSeedCounter = 0;

inline uint64_t rot32(uint64_t x)
{
    return (x << 32) | (x >> 32);
}

// One step: the 64-bit output word.
inline uint64_t step(DenormNoiseState& s)
{
    const uint64_t e = s.s0 * (2 * s.s1 + 1);
    s.s2 = s.s2 + kA + rot32(e);
    s.s1 = s.s1 + kF + e;
    s.s0 = e ^ s.s2;
    return rot32(e) ^ s.s1;
}

inline double field(uint64_t w, int32_t k)
{
    return double((w >> (16 * k)) & 0xFFFF) * kFieldScale + kOffset;
}

} // namespace

void generateDenormNoise(DenormNoiseState& state, double* out, int32_t n)
{
    for (int32_t i = 0; i < n; i += 4) {
        const uint64_t w = step(state);
        for (int32_t k = 0; k < 4 && i + k < n; ++k)
            out[i + k] = field(w, k);
    }
}

void setupDenormNoise(DenormNoiseState& state, uint64_t seed)
{
    state.s0 = seed;
    state.s1 = 0;
    state.s2 = 0;
    for (int32_t k = 0; k < 5; ++k)
        step(state);
}

void seedDenormNoise(DenormNoiseState& state)
{
    // The audio thread seeds new modules too: the lock is only ever held for
    // the read and the increment, so retrying the try-lock never waits long.
    while (!gSeedLock.tryLock()) { }
    const uint64_t c = gSeedCounter;
    gSeedCounter = c + 1;
    gSeedLock.unlock();
    setupDenormNoise(state, c + 1);
}

} // namespace dax
