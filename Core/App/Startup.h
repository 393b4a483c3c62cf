#pragma once
// Process-wide values made when the executable is loaded, and the bootstrap
// that starts the application. The objects are built by static initialisers
// in a fixed order (the allocator first, the bootstrap last) and torn down
// by their exit handlers in the reverse order when the executable unloads.
//
// The bootstrap itself lives in its own translation unit (Core/App/Bootstrap.cpp)
// and runs only in a binary that links it: a module that wants the framework
// started at load refers to linkStartupSequence().
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CAppData;

// The application's identity: names of the application-data folders and of
// the instance.
constexpr char kVendorName[] = "Daxmoor";
constexpr char kCategoryName[] = "Audio Plug-Ins";
constexpr char kProductName[] = "Varnelle";
constexpr char kPluginFormatName[] = "VST3";
// The same texts as process-wide strings.
extern const CString& vendorName;
extern const CString& categoryName;
extern const CString& productName;
extern const CString& pluginFormatName;

// Build information: "_build-arch-list", "_build-plat", "_bundle-id",
// "_is-release-version" and "_plugin-format".
extern const CStringMap& buildInfo;
// The text buildInfo is parsed from.
extern const char kBuildInfoText[];

// Monotonic clock ticks (nanoseconds) when the executable was loaded.
extern uint64_t appStartTime;
// Seconds since load, for timing lines.
double secondsSinceLoad();
// Processors online at load.
extern int32_t processorCount;

// Measurement slots reported at unload; nothing counts into them unless a
// developer instruments a spot.
struct BenchCounter {
    uint64_t calls = 0;
    uint64_t ticks = 0;      // total processor ticks
    uint64_t peakTicks = 0;  // largest single measurement
};
constexpr int32_t kBenchCounterCount = 10;
extern BenchCounter benchCounters[kBenchCounterCount];
// Writes the report line of counter n (none when it counted no call).
void reportBenchCounter(int32_t n);

// The three application-data stores, made at load with the identity above:
// items of every product of the vendor, of the vendor's products of this
// category, and of this product.
CAppData& appDataGlobal();
CAppData& appDataGroup();
CAppData& appDataLocal();

// Starts the application: finds the bundle's folder and makes and
// initialises the application object (theApplication). Run by the static
// initialiser; on failure theApplication stays null.
ErrorChain* bootstrapApplication();

// Pulls the start-up sequence (Core/App/Bootstrap.cpp) into the binary that
// calls it; does nothing at run time.
void linkStartupSequence();

} // namespace dax
