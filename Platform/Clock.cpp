#include "Platform/Clock.h"

#include <time.h>

namespace dax::platform {

uint64_t monotonicTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * kTicksPerSecond + uint64_t(ts.tv_nsec);
}

double monotonicSeconds()
{
    return double(monotonicTicks()) / double(kTicksPerSecond);
}

} // namespace dax::platform
