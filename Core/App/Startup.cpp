#include "Core/App/Startup.h"

#include "Core/App/AppData.h"
#include "Core/System/Log.h"
#include "Core/Memory/StartupSteps.h"
#include "Platform/Clock.h"

#include <cstdio>
#include <unistd.h>

// The process-wide values are built by static initialisers at their steps of
// the start-up sequence (Core/Memory/StartupSteps.h), so that each finds the ones it
// needs ready and is torn down after them.
namespace dax {

namespace {

// The start time, before anything else is timed.
struct StartTime {
    StartTime() { appStartTime = platform::monotonicTicks(); }
};

// The measurement slots; reported at unload, last slot first.
struct BenchReport {
    BenchReport()
    {
        for (BenchCounter& c : benchCounters)
            c = BenchCounter{};
    }
    ~BenchReport()
    {
        for (int32_t n = kBenchCounterCount - 1; n >= 0; --n)
            reportBenchCounter(n);
    }
};

// The processors online.
struct ProcessorCount {
    ProcessorCount()
    {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        processorCount = n > 0 ? int32_t(n) : 1;
    }
};

// The build-information map.
struct BuildInfoHolder {
    BuildInfoHolder() { parseKeyValueList(map, kBuildInfoText); }
    CStringMap map;
};

// The identity texts.
struct Identity {
    CString vendor{kVendorName};
    CString category{kCategoryName};
    CString product{kProductName};
    CString format{kPluginFormatName};
};

// The application-data stores: built in place, destroyed in place at unload.
struct AppDataStores {
    CAppDataGlobal global{kVendorName, kCategoryName};
    CAppDataGroup group{kVendorName, kCategoryName};
    CAppDataLocal local{kVendorName, kCategoryName, kProductName};
};

__attribute__((init_priority(kStepStartTime))) StartTime startTime;
__attribute__((init_priority(kStepBenchReport))) BenchReport benchReport;
__attribute__((init_priority(kStepProcessorCount))) ProcessorCount processorCountInit;
__attribute__((init_priority(kStepBuildInfo))) BuildInfoHolder buildInfoHolder;
__attribute__((init_priority(kStepIdentity))) Identity identity;
__attribute__((init_priority(kStepAppDataStores))) AppDataStores appDataStores;

} // namespace

uint64_t appStartTime = 0;
int32_t processorCount = 1;
BenchCounter benchCounters[kBenchCounterCount];

// The bundle identifier is the one in the bundle's own information file.
const char kBuildInfoText[] = "_build-arch-list=x86_64;_build-plat=gcc-linux64;_bundle-id=com.daxmoor.varnelle;"
                              "_is-release-version=true;_plugin-format=VST3";

const CStringMap& buildInfo = buildInfoHolder.map;
const CString& vendorName = identity.vendor;
const CString& categoryName = identity.category;
const CString& productName = identity.product;
const CString& pluginFormatName = identity.format;

CAppData& appDataGlobal()
{
    return appDataStores.global;
}

CAppData& appDataGroup()
{
    return appDataStores.group;
}

CAppData& appDataLocal()
{
    return appDataStores.local;
}

double secondsSinceLoad()
{
    return double(platform::monotonicTicks() - appStartTime) * 1e-9;
}

void reportBenchCounter(int32_t n)
{
    if (n < 0 || n >= kBenchCounterCount)
        return;
    const BenchCounter& c = benchCounters[n];
    if (c.calls == 0)
        return;
    // Ticks are taken at a nominal 3.5 GHz.
    const double msec = double(c.ticks) / 3.5e9 * 1000.0;
    const double calls = double(c.calls);
    char line[1024];
    std::snprintf(line, sizeof line, "BENCH %i: %6.1f msec, %7.0f calls, %.8f ms/call, %4.0f tk/call, peak %4.0f tk",
                  int(n), msec, calls, msec / calls, double(c.ticks) / calls, double(c.peakTicks));
    writeLogLine(line, true);
}

} // namespace dax
