#pragma once
// The audio environment of one instance: the spin lock that guards the
// hand-over of queued parameter updates and the per-block exchange of the
// plug-in wrapper, the flag that tells whether the host has processing
// switched on, the sample rate, and the latency that the graph's output
// process reports (written on the audio thread, read by the wrapper).
#include "Core/Objects/Object.h"
#include "Platform/SpinLock.h"

#include <atomic>
#include <cstdint>

namespace dax {

class CAudioEnv : public CObject {
public:
    CAudioEnv() = default;

    // Leaf lock: held only for short list and counter updates.
    platform::SpinLock syncLock;
    // Set while the host processes; queued changes merge only while clear.
    bool isProcessing = false;
    double sampleRate = 44100.0;
    // Samples of delay between the host input and the graph's output.
    uint32_t latency = 0;
    // The plug-in wrapper's per-block state.
    uint32_t changeCounter = 0;
    double timePosition = 0.0;
    double blockEndTime = 0.0;
    double vizRate = 30.0;
    double vizRatePending = 30.0;
    bool wrapperFlag = true;
    // Set by the wrapper around a priming block run off the audio thread:
    // multiband and stacked processes then build every band and layer their
    // count parameters allow, so count changes while audio runs only take
    // parked ones.
    bool isPreparingLargest = false;
    // Set while the graph runs a sub-block of the host's audio (not a
    // priming block). A path the tree heard prepares anew then has the
    // output's delay hand over from its old history to one that starts
    // empty, which raises isOutputRestarted: the wrapper then runs the
    // recent input through the graph at once, with isCatchingUp set, so the
    // rebuilt path is full before it is heard. isCatchingUp is also set
    // while the wrapper's spare tree runs the recent input, or the host's
    // before it is heard alone. All three are the audio thread's.
    bool isPlayingHostAudio = false;
    bool isOutputRestarted = false;
    bool isCatchingUp = false;
    int64_t wrapperCounters[4] = {0, 0, 0, 0};
    // Values that were not finite (NaN, infinity), counted by the audio
    // thread and logged by the wrapper on the main thread: host input
    // samples silenced, and recursive signal states that held one and were
    // reset.
    std::atomic<uint32_t> nonFiniteInputSamples {0};
    std::atomic<uint32_t> nonFiniteStateResets {0};
};

} // namespace dax
