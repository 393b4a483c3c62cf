/*
 * Reads the system's monotonic clocks; monotonicSeconds derives from monotonicTicks, while the raw
 * variant reads a separate clock.
 */
#include "Platform/Clock.h"

#include <time.h>

namespace dax::platform {

uint64_t monotonicTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 5 ns give 2000000005.
    return uint64_t(ts.tv_sec) * kTicksPerSecond + uint64_t(ts.tv_nsec);
}

double monotonicSeconds()
{
    return double(monotonicTicks()) / double(kTicksPerSecond);
}

double monotonicRawSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace dax::platform
