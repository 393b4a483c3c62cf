#pragma once
// The gain module ("audio:modGain"): multiplies its channel by a gain, with
// mute and polarity inversion. At unity gain the input block itself passes
// on, shared; muted, it outputs denormal noise rather than exact zeros.
//
// Parameters by allocation index: 0 "gain" (linear), 1 "mute", 2
// "phase-invert" (switches, on at 0.5). Runs on the audio thread inside its
// terminal process.
#include "Audio/Processes/AudioProcessTerminal.h"
#include "Audio/Processes/DenormNoise.h"

namespace dax {

class CModGainModule : public CAudioModule {
public:
    void init() override;
    void update() override;
    void process() override;
    void registerParams() override;

    double factor = 1.0;
    bool isMuted = false;
    bool isActive = false;
    // The sender formed this block's product already (a saturator, see
    // xoTubeDrainGain): the input passes on as it is.
    bool inputScaled = false;
    DenormNoiseState noise;
    const CAudioParamStorage* gainParam = nullptr;
    const CAudioParamStorage* muteParam = nullptr;
    const CAudioParamStorage* invertParam = nullptr;
    uint8_t gainChanged = 0;
    uint8_t muteChanged = 0;
    uint8_t invertChanged = 0;
};

// A steady gain need not form its products where the processes it feeds
// form them as they read: two gains that feed nothing but a run of complex
// powers (a band's real and imaginary inputs) run with the powers (see
// gainedPowerRunLength in ModComplexPwr.h); a gain that feeds nothing but
// saturators hands its input on unscaled and leaves its factor to the
// saturator modules that read it (CModXOTubeModule::feedGain).
class CModGain : public CAudioProcessTerminal<CModGainModule> {
public:
    int32_t runLength(CAudioProcessBase* const* next, int32_t count) override;
    void processRun(CAudioProcessBase* const* next, int32_t count) override;
    void processModules() override;
    // Whether its modules could leave their products to the receivers in
    // this block: none crossfading, muted or at unity, each scaling its one
    // input.
    bool canPutOff() const;
    // Every module hands its input on as it is, as an inactive gain's does.
    void handOnUnscaled();
};

class CModGainDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
