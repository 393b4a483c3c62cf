/*
 * Seeds the shared random counter during static initialisation: the lifetime object calls
 * initRandomState, which passes the time and three addresses through mixRandomSeed, and frees the
 * marker at exit.
 */
#include "Core/Memory/Random.h"
#include "Core/Memory/StartupSteps.h"

#include <cstdlib>
#include <initializer_list>
#include <sys/time.h>

namespace dax {

namespace {

// 64 x 64 to 128-bit product, high and low halves folded together.
inline uint64_t fold(uint64_t a, uint64_t b)
{
    unsigned __int128 p = (unsigned __int128)a * b;
    // For a = 2^63 and b = 4 the low half is 0 and the high half 2, so the result is 2.
    return uint64_t(p >> 64) ^ uint64_t(p);
}

constexpr uint64_t kMixStart = 0x243f6a8885a308d3ull;
constexpr uint64_t kMixFactor = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kMixSalt = 0xd6e8feb86659fd93ull;

// Seeded before the other static objects, and its marker freed after them.
struct RandomStateLifetime {
    RandomStateLifetime() { initRandomState(randomState); }
    ~RandomStateLifetime()
    {
        std::free(randomState.marker);
        randomState.marker = nullptr;
    }
};

} // namespace

RandomState randomState;

__attribute__((init_priority(kStepRandomState))) RandomStateLifetime randomStateLifetime;

uint64_t mixRandomSeed(uint64_t seconds, uint64_t microseconds, uintptr_t marker, uintptr_t record,
                       uintptr_t local)
{
    uint64_t h = kMixStart;
    // An input equal to h makes the product zero; the salt still gives the next round a nonzero
    // start.
    for (uint64_t x : {seconds, microseconds, uint64_t(marker), uint64_t(record), uint64_t(local)})
        h = fold(h ^ x, kMixFactor) ^ kMixSalt;
    return fold(h, kMixFactor);
}

// Must run before any thread draws from state, since the lock is replaced without being taken.
void initRandomState(RandomState& state)
{
    state.lock = platform::SpinLock();
    timeval now;
    gettimeofday(&now, nullptr);
    // If malloc fails, null is mixed in as zero, and free later accepts it.
    state.marker = std::malloc(1);
    int local = 0;
    state.counter = mixRandomSeed(uint64_t(now.tv_sec), uint64_t(now.tv_usec), uintptr_t(state.marker),
                                  uintptr_t(&state), uintptr_t(&local));
}

} // namespace dax
