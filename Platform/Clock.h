#pragma once
// Monotonic time for the framework: seconds and ticks that never go backwards.
#include <cstdint>

namespace dax::platform {

// Nanosecond ticks of the monotonic clock.
uint64_t monotonicTicks();
// Ticks per second of monotonicTicks().
constexpr uint64_t kTicksPerSecond = 1000000000ull;
// Seconds of the monotonic clock since an arbitrary fixed point.
double monotonicSeconds();
// Seconds of the raw monotonic clock (not slewed by time adjustment), for
// measuring how long a piece of work took.
double monotonicRawSeconds();

} // namespace dax::platform
