#pragma once
// The process-wide random state: a 64-bit counter seeded at load from the time
// and from addresses that vary between runs. Every draw takes the next counter
// value, so no two draws in a process are equal; the caller turns the value
// into its own seed.
#include <cstdint>

#include "Platform/SpinLock.h"

namespace dax {

struct RandomState {
    platform::SpinLock lock; // guards counter
    uint64_t counter = 0;    // the last value handed out
    void* marker = nullptr;  // a 1-byte malloc kept for its address; freed at exit
};

extern RandomState randomState;

// Seeds the record: clears the lock, allocates the marker and mixes the time
// of day with the marker's, the record's and a local variable's address.
void initRandomState(RandomState& state);

// The mix used for the starting counter; depends on every input.
uint64_t mixRandomSeed(uint64_t seconds, uint64_t microseconds, uintptr_t marker, uintptr_t record,
                       uintptr_t local);

// Takes the next value of the counter. Never waits in the kernel: the lock is
// held only for the increment.
inline uint64_t drawRandomValue(RandomState& state = randomState)
{
    state.lock.lock();
    uint64_t value = ++state.counter;
    state.lock.unlock();
    return value;
}

} // namespace dax
