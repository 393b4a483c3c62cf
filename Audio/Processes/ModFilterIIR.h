#pragma once
// The IIR filter module ("audio:modFilterIIR"): a cascade of biquad stages
// run by the QOPL op library on one channel. An item of the definition's
// generator array, chosen by the parameter at allocation index 0 ("index"),
// designs the stages from the module's other parameters (read by name:
// "freq", "gain", "bw" for the product's band filters). A coefficient change
// goes to the running stages, whose updater crossfades to the new set while
// the filter memory carries on; a change of the generator starts the
// cascade afresh. A design with fewer stages than before drops the surplus
// states, so no stage runs on with coefficients of an older design.
//
// Several channels' cascades run side by side (processIIRModules): one
// recursion alone waits on its own latency.
//
// Threads: init, update and process on the thread that runs the terminal
// (the audio thread while processing). States, coefficient blocks and call
// records come from the instance's pool (the module's context).
#include "Audio/Processes/AudioProcessDef.h"
#include "Audio/Processes/AudioProcessTerminal.h"
#include "Audio/Processes/ModFilterGenParams.h"

namespace dax {

// The running state of one stage and the ops that run it.
struct IIRStageState {
    double* state; // pool block of op.stateSize bytes
    QOPLOpRecord op;
};

class CModFilterIIRModule : public CAudioModule {
public:
    ~CModFilterIIRModule() override;

    void init() override;
    void reset() override;
    // Stages whose memory is not finite start afresh.
    bool clearNonFiniteState() override;
    void update() override;
    void process() override;
    void registerParams() override;

    bool initialised = false;
    CAudioFilterGenArray* genArray = nullptr;
    const CAudioParamStorage* indexParam = nullptr;
    uint8_t indexChanged = 0;
    uint8_t genChanged = 0;
    ModFilterGenParams genParams;
    int32_t currentIndex = 0;
    CAudioFilterGen* currentGen = nullptr;
    CInlineArray<double> values;
    bool rebuild = true;
    AudioFilterStageList stageList;
    CInlineArray<IIRStageState> states;

private:
    void discard();
    void dropStatesFrom(int32_t count);
    void fillValues();
    void design();
    // A pool block with the stage's b0, b1, b2, a1, a2 (the caller releases).
    double* coefficientsOf(const AudioFilterStage* stage);
    void initState(IIRStageState& s, const AudioFilterStage* stage);
};

// Runs the stages of several modules side by side where they can (the same
// stage kernels, none moving between coefficient sets): its own channels,
// and with processSideBySide those of its copies in other bands. Each
// channel's output is the same as its own process gives, to the bit.
void processIIRModules(CAudioModule* const* modules, int32_t count);

class CModFilterIIR : public CAudioProcessTerminal<CModFilterIIRModule> {
public:
    void processModules() override;
    bool batchesModules() const override { return true; }
    void processModuleBatch(CAudioModule* const* modules, int32_t count) override;
};

class CModFilterIIRDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
