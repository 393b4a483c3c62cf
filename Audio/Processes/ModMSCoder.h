#pragma once
// The mid/side coder ("audio:modMSCoder"): turns pairs of channels into mid
// and side signals (encoder) or back (decoder); the other channels pass
// through untouched, shared.
//
// Parameters by allocation index: 0 "pairs" (per channel kind: 0 none, 1..4
// the pair number), 1 "mode" (0 encoder, else decoder), 2 "bypass" (every
// channel passes at 0.5 or more). Runs on the audio thread.
#include "Audio/Processes/AudioProcessBase.h"

namespace dax {

class CModMSCoder : public CAudioProcessBase {
public:
    using Kernel = void (*)(
        const double* first, const double* second, double* firstOut, double* secondOut, int32_t count);

    // A pair of port-0 channels (indexes into port 0) coded together.
    struct Pair {
        int32_t number;
        int32_t first;
        int32_t second; // -1 while incomplete
    };

    void update() override;
    void process() override;
    void bindParams() override;

    // Works out the pairs from the parameters and port 0's channels.
    void rebuildPairs();

    Kernel kernel = nullptr;
    Pair pairs[kMaxPortChannels] = {};
    int32_t pairCount = 0;
    int32_t passThrough[kMaxPortChannels] = {};
    int32_t passCount = 0;
    const CAudioParamStorage* pairsParam = nullptr;
    const CAudioParamStorage* modeParam = nullptr;
    const CAudioParamStorage* bypassParam = nullptr;
    uint32_t pairsChanged = 0;
    uint32_t modeChanged = 0;
    uint32_t bypassChanged = 0;
};

class CModMSCoderDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

// mid = (left + right) / 2, side = (left - right) / 2.
void msEncode(const double* left, const double* right, double* mid, double* side, int32_t count);
// left = mid + side, right = mid - side.
void msDecode(const double* mid, const double* side, double* left, double* right, int32_t count);

} // namespace dax
