#pragma once
// The tube saturator module ("audio:modXOTube"): a soft-knee saturation
// curve blended, sample by sample, between two characteristics. The blend
// weight follows the module's own low-passed previous output, so positive
// excursions lean towards characteristic 2. Around the curve: an optional
// one-pole input low-pass, a DC blocker (two output high-passes, or a
// feedback loop around the curve) and a level compensation taken from each
// characteristic's slope near its bias point.
//
// Parameters by allocation index (XOTubeParam). Gains are linear, per-cent
// values fractions, switches on at 0.5.
//
// The curve helpers are free functions so that they can be checked on their
// own. update, reset and process run on the audio thread inside the terminal
// process and allocate nothing besides the pooled output block. The terminal
// runs its channels several at a time through one kernel (see
// processXOTubeLanes), whose body is chosen once by the processor's
// features (SSE2, or AVX2 with four channels per register; every body
// computes the same bits); the kernel's curve differs from the free
// functions only by rounding.
#include "Audio/Processes/AudioProcessTerminal.h"
#include "Audio/Processes/ModXOTubeKernel.h"

namespace dax {

// The parameters by allocation index, as the definitions allocate them.
enum XOTubeParam : int32_t {
    kXOTubeLimit1 = 0,
    kXOTubeBias1,
    kXOTubeKnee1,
    kXOTubeLimit2,
    kXOTubeBias2,
    kXOTubeKnee2,
    kXOTubeGain2,
    kXOTubeHpFreq,
    kXOTubeHpFeedback,
    kXOTubeLpEnable,
    kXOTubeLpFreq,
    kXOTubeXoverGain,
    kXOTubeXoverBias,
    kXOTubeXoverFltFreq,
    kXOTubeXoverFltBw,
    kXOTubeInGain,
    kXOTubeInBias,
    kXOTubeXoverMon,
    kXOTubeOutGain1,
    kXOTubeOgEnable,
    kXOTubeOutGainCorr1, // ..3: below 0 dB input gain, above it, above 30 dB
    kXOTubeOutGainCorr2,
    kXOTubeOutGainCorr3,
    kXOTubeOutGain,
    kXOTubeParamCount
};
// The input low-pass search halves its interval at most this often: double
// precision is exhausted after about 55 halvings, so the bound only stops a
// search that could not end.
constexpr int32_t kXOTubeMaxBisection = 100;

// The rational sigmoid: 0 at 0, slope 1/2 there, tending to +-1.
double xoTubeSigmoid(double u);
// The knee curve: v within [-t, t], beyond it a soft approach to +-(t + r).
double xoTubeKnee(double v, double t, double r);

// One characteristic of the curve.
struct XOTubeCharacteristic {
    double gain = 1.0;
    double biasPoint = 0.0;
    double compensation = 1.0;
    double threshold = 1.0;
    double range = 0.0;
};

// Builds a characteristic from limit, bias (fraction of the limit), knee
// (linear, at least 1.0001 used) and input gain.
XOTubeCharacteristic xoTubeCharacteristic(double limit, double bias, double knee, double gain);
// The one-pole coefficient c whose low-pass y += c (x - y) has the gain
// e^-0.05 at freq; 1 (no filtering) is never returned for a valid freq.
double xoTubeLowpassCoef(double freq, double sampleRate);

class CModXOTubeModule : public CAudioModule {
public:
    using Kernel = XOTubeKernel;

    void update() override;
    void reset() override;
    bool clearNonFiniteState() override;
    void process() override;
    void registerParams() override;

    using State = XOTubeState;

    // Values as read at the last update.
    double hpFreq = 5.0;
    bool hpFeedback = false;
    bool lpEnable = false;
    double lpFreq = 20000.0;
    bool xoverMon = false;
    double xoverGain = 1.0;
    double xoverBias = 0.0;
    double xoverFltFreq = 3000.0;
    double xoverFltBw = 2.0;
    bool ogEnable = false;
    double outGain1 = 1.0;
    double outGainCorr[3] = {0.0, 0.0, 0.0};
    double outGain = 1.0;

    Kernel kernel = Kernel::standard;
    XOTubeCharacteristic c1;
    XOTubeCharacteristic c2;
    XOTubeCharacteristic delta; // characteristic 2 minus characteristic 1
    double dcCoef = 0.0;
    double lpCoef = 1.0;
    double xb0 = 0.0, xb1 = 0.0, xb2 = 0.0, xa1 = 0.0, xa2 = 0.0;
    double restWeight = 0.5;
    double restValue = 0.0;
    State state;
    // The factor of a steady gain right before the saturator that handed its
    // input on unscaled for this block (see CModGain::processModules): the
    // kernel forms the gain's product as it reads each sample, the same
    // product, so the same bits. Back to 1 once the block has run.
    double feedGain = 1.0;

    const CAudioParamStorage* params[kXOTubeParamCount] = {};
    uint8_t changed[kXOTubeParamCount] = {};

private:
    double read(int32_t index, double fallback) const;
};

// The kernel's instruction-set bodies. The first use picks the widest the
// processor supports; tests and benchmarks may pick another.
enum class XOTubeBody : uint8_t { sse2, avx2, avx512 };
bool xoTubeBodyAvailable(XOTubeBody body);
XOTubeBody xoTubeActiveBody();
// False, and nothing changes, when the processor lacks the body.
bool xoTubeSelectBody(XOTubeBody body);
// The channels one run of the body takes.
int32_t xoTubeBodyLanes(XOTubeBody body);

// Whether two modules can share one kernel run (same kernel, same block).
bool xoTubeCanPair(const CModXOTubeModule& a, const CModXOTubeModule& b);
// One block of 1..kXOTubeLanes modules that can share a run, side by side
// (in runs of the active body's lanes).
void processXOTubeLanes(CModXOTubeModule* const* modules, int32_t count);
// One block of any number of saturator modules, in runs of those that can
// share one.
void processXOTubeModules(CAudioModule* const* modules, int32_t count);

// A saturator whose only receiver is a steady gain forms that gain's
// product as it writes each sample (the same product, so the same bits):
// the factor of the gain module that reads the module's output in this
// block, which then passes its input on as it is (CModGainModule::
// inputScaled); 1, with nothing changed, where the gain cannot leave it.
double xoTubeDrainGain(CModXOTubeModule& m);

// The terminal runs its channels' modules together, and takes the modules
// of its copies in other bands too (processSideBySide).
class CModXOTube : public CAudioProcessTerminal<CModXOTubeModule> {
public:
    void processModules() override;
    bool batchesModules() const override { return true; }
    void processModuleBatch(CAudioModule* const* modules, int32_t count) override;
};

class CModXOTubeDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
