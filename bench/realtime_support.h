#pragma once
// What the real-time benchmark's sources share: bench/realtime.cpp (the
// steady runs and the switches) and bench/realtime_change_table.cpp (the
// change table), one program, bench_realtime. Defined in
// bench/realtime_support.cpp: the instances loaded from the bundle, the host
// parameters the runs set, found by their titles, the saved state rewritten
// and restored as a host restores one, an instance's set-up for a run, and
// blocks run and timed one by one.
//
// Ownership: the instances are made on first use and kept for the process's
// life; the first loads the bundle before the others' lists exist, so that
// at exit they end before the bundle's own static objects do.
// Threads: the benchmark's thread; an instance's blocks (cpuBlocks,
// threadSeconds) on whichever thread runs that instance.
#include "bundle/BundleHost.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace realtimebench {

// The CPU time the calling thread has used so far, in seconds.
double threadSeconds();

// The rate and block size of host(), the steady runs and the switches.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;

struct Roles {
    bundlehost::ParamRef oversampling, bands, saturation, program, curve;
};

// The oversampling parameter's items by mode number (1 = 1X .. 4 = 8X).
constexpr const char* kModes[] = {"Auto", "1X", "2X", "4X", "8X"};

// The factory program with saturation on and the default band count.
constexpr const char* kSaturatingProgram = "Tube Drive";

// The instance at the program's rate and block size (kRate, kBlock), made on
// first use and kept for the process's life.
bundlehost::Host& host();

// One instance per sample rate and block size (48 kHz at 512 is host()),
// made on first use and kept for the process's life.
bundlehost::Host& hostFor(double rate, int32_t block);

// The first count instances: host() and further ones, made on first use and
// kept for the process's life.
std::vector<bundlehost::Host*> hosts(int32_t count);

// A stored value to rewrite in a saved state: the parameter's name under
// the main module and the numbers of its first group, element by element.
struct StoredEdit {
    const char* key;
    std::vector<double> values;
};

// The instance's state record as a host saves it, with the edits made
// through the framework's own preset reader and writer. Empty on success,
// else what failed.
std::string editedState(bundlehost::Host& h, const std::vector<StoredEdit>& edits, std::vector<uint8_t>& edited);

// Loads a state record as a host restores a saved state. Empty on success.
std::string restoreState(bundlehost::Host& h, const std::vector<uint8_t>& record);

constexpr const char* kBandCountKey = "param-group-mb.band-count";

// The host parameters the runs set, found by their titles (a curve, else
// "Gain", for the automated runs).
Roles findRoles(const bundlehost::Host& h);

// Sets an instance up for the run: the saturating program, the band count,
// the mode (1 = 1X .. 4 = 8X); blocks of the instance's size. Empty on
// success, else why not.
std::string prepare(bundlehost::Host& h, const Roles& r, int32_t mode, int32_t bands, int32_t block = kBlock);

// The median of a list (0 for none).
double medianOf(std::vector<double> v);

// Runs blocks of samples samples of the test signal, returning each block's
// thread CPU time (and, when asked, its wall time and page faults); before
// block b, calls beforeBlock(b) when given (outside the timing, as a host
// queues a block's changes before the call).
std::vector<double> cpuBlocks(bundlehost::Host& h, bundlehost::Signal& sig, int32_t count,
    std::vector<double>* wall = nullptr, std::vector<double>* faults = nullptr, int32_t samples = kBlock,
    const std::function<void(int32_t)>& beforeBlock = {});

// Registers the change table, change/<row>/block:<samples>/rate:<Hz>
// (bench/realtime_change_table.cpp).
void registerChangeTable();

} // namespace realtimebench
