#pragma once
// The bypass module ("audio:modBypass"): per channel, passes its main input
// (port 0), its alternate input (port 1) or denormal noise. With the switch
// off a channel passes its main input, with it on the alternate input (noise
// when nothing is linked to port 1); while any other channel group is
// soloed it outputs noise.
//
// Parameters by allocation index: 0 "enable" (the switch, on at 0.5), 1
// "group-solo" (every group's solo switch). Runs on the audio thread inside
// its terminal process.
#include "Audio/Processes/AudioProcessTerminal.h"
#include "Audio/Processes/DenormNoise.h"

namespace dax {

class CModBypassModule : public CAudioModule {
public:
    void init() override;
    void update() override;
    void process() override;
    void registerParams() override;

    bool pass = true;
    bool noise = false;
    ChannelDesc** alternate = nullptr;
    DenormNoiseState noiseState;
    const CAudioParamStorage* enableParam = nullptr;
    const CAudioParamStorage* soloParam = nullptr;
    uint8_t enableChanged = 0;
    uint8_t soloChanged = 0;
};

// The host's bypass acts within the sample, also while a tree that hands
// over to another plays on with its settings.
class CModBypass : public CAudioProcessTerminal<CModBypassModule> {
public:
    bool followsChangesWhileFrozen() const override { return true; }
};

class CModBypassDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
