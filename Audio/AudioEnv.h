#pragma once
// The audio environment of one instance: the spin lock that guards the
// hand-over of queued parameter updates and the per-block exchange of the
// plug-in wrapper, the flag that tells whether the host has processing
// switched on, and the sample rate.
#include "Core/Object.h"
#include "Platform/SpinLock.h"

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
    // The plug-in wrapper's per-block state.
    uint32_t changeCounter = 0;
    double timePosition = 0.0;
    double blockEndTime = 0.0;
    double vizRate = 30.0;
    double vizRatePending = 30.0;
    bool wrapperFlag = true;
    int64_t wrapperCounters[4] = {0, 0, 0, 0};
};

} // namespace dax
