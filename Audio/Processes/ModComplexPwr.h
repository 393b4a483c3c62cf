#pragma once
// The complex-power harmonics module ("audio:modComplexPwr"): one harmonic
// of one frequency band. Input port 0 carries the real part x and input port
// 1 the imaginary part y of the band's analytic signal; the output is
// Re((x + iy)^n) times a gain, for n = 2, 3 or 4 (the definition's
// "factor"). Raising the analytic signal to the n-th power multiplies every
// instantaneous frequency of the band by n. A harmonic that would land too
// far above the Nyquist frequency is muted (exact zeros).
//
// Parameters by allocation index: 0 "freq" (band frequency, Hz), 1 "gain"
// (linear), 2 "mute" (on at 0.5). Runs on the audio thread inside its
// terminal process.
//
// A band's harmonics are summed where they meet: consecutive complex-power
// terminals of a sequence that read the same two inputs and feed only the
// process right after them, which adds them up, run as one pass over the
// block that forms every power and their sum in the order the mixer adds
// them (processRun). Each then delivers that sum, and the receiver takes it
// instead of adding its inputs (ChannelDesc::premixed). Whenever a term
// crossfades, another process reads a term, or the receiver would do
// anything else with them, each term runs on its own. The gains of the
// band's two inputs, when they feed only the powers, are applied in the
// same pass (processGainedRun).
#include "Audio/Processes/AudioProcessTerminal.h"

namespace dax {

class CModComplexPwrModule : public CAudioModule {
public:
    using Kernel = void (*)(const double* real, const double* imaginary, double* out, int32_t count, double gain);

    void init() override;
    void update() override;
    void process() override;
    void registerParams() override;

    double power = 2.0;
    double gain = 1.0;
    bool isMuted = false;
    const CAudioParamStorage* freqParam = nullptr;
    const CAudioParamStorage* gainParam = nullptr;
    const CAudioParamStorage* muteParam = nullptr;
    uint8_t freqChanged = 0;
    uint8_t gainChanged = 0;
    uint8_t muteChanged = 0;
    ChannelDesc** imaginary = nullptr;

    // The current block of the imaginary part (null when there is none).
    const double* imaginaryBlock() const { return imaginary && *imaginary ? (*imaginary)->block : nullptr; }
};

class CModComplexPwr : public CAudioProcessTerminal<CModComplexPwrModule> {
public:
    int32_t runLength(CAudioProcessBase* const* next, int32_t count) override;
    void processRun(CAudioProcessBase* const* next, int32_t count) override;
};

class CModComplexPwrDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

// A band's input gains right before a run of its powers: the gain processes
// next[0] (real part) and next[1] (imaginary part) feeding nothing but port
// 0 and port 1 of the powers that follow, each power reading nothing else.
// The length of the whole run (the gains and the powers), else 1.
int32_t gainedPowerRunLength(CAudioProcessBase* const* next, int32_t count);
// The block of such a run: a gain that holds steady (no crossfade, not
// muted) hands its input on as it is, and the powers' one pass forms its
// products as it reads them; where that pass cannot run, the gain's blocks
// are scaled after all before the powers read them. Same bits either way.
void processGainedRun(CAudioProcessBase* const* next, int32_t count);

// The kernel of Re((x + iy)^n) x gain for factor (3, 4, anything else 2),
// of the block arithmetic's active set.
CModComplexPwrModule::Kernel complexPowerKernel(int32_t factor);

} // namespace dax
