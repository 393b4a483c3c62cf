#pragma once
// A line of text from the platform layer for the framework's log. The layer
// sits below the log, so the framework installs a sink at start-up; without
// one the lines go to standard error.
//
// Threads: any; the sink must be safe to call from the thread that reports.
namespace dax::platform {

using PlatformLogSink = void (*)(const char* line);

void platformLog(const char* line);
// Installs the sink; null returns to standard error.
void setPlatformLogSink(PlatformLogSink sink);

} // namespace dax::platform
