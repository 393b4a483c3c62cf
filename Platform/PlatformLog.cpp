/*
 * Hands lines to a replaceable sink, or to stderr while none is set.
 */
#include "Platform/PlatformLog.h"

#include <atomic>
#include <cstdio>

namespace dax::platform {

namespace {
std::atomic<PlatformLogSink> logSink {nullptr};
}

void platformLog(const char* line)
{
    // One load serves both test and call, so a concurrent reset cannot make it call null.
    if (PlatformLogSink sink = logSink.load(std::memory_order_acquire))
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

void setPlatformLogSink(PlatformLogSink sink)
{
    logSink.store(sink, std::memory_order_release);
}

} // namespace dax::platform
