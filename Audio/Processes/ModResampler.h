#pragma once
// Oversampling from three processes. CModProcessSeq is a chain of stage
// processes that it makes, links and destroys itself (with no stage its
// input port 0 passes straight through). CModResampler is such a chain that
// follows an oversampling mode (Auto, 1X, 2X, 4X, 8X) and the host's mode:
// an upsampler doubles the rate once per step with an interpolator and a
// low-pass FIR stage, a downsampler halves it with a low-pass FIR stage and
// a decimator. Steps are added and removed only at the high-rate end, so
// the stages that stay keep their state. CModInterpolator doubles the rate
// by inserting zeros; CModDecimator halves it by dropping every second
// sample, first delaying by one sample when its input latency is odd so the
// reported latency stays whole.
//
// Ownership: a sequence owns its stage records and their processes, also
// those of stages taken out, which it keeps set aside (and which the
// sequence, itself set aside, keeps all of) to take back when it needs a
// stage of their definition again, so that switching modes builds nothing
// on the audio thread once every mode has run; a decimator owns its delay
// lines.
//
// Threads: made and initialised while the instance is built; update (stage
// changes included) and process run on the audio thread.
#include "Audio/Processes/AudioProcessBase.h"
#include "Audio/Processes/AudioProcessDef.h"
#include "Audio/Processes/DSPModDelay.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CAudioParamStorage;

struct SeqStage : CDaxMemAllocator {
    CString name;
    CAudioProcessBase* process = nullptr;

    SeqStage() = default;
    SeqStage(const SeqStage&) = delete;
    SeqStage& operator=(const SeqStage&) = delete;
    ~SeqStage() { delete process; }
};

class CModProcessSeq : public CAudioProcessBase {
public:
    CModProcessSeq();
    ~CModProcessSeq() override;

    void reset() override;
    void process() override;
    void disconnect() override;
    void primeCrossfades() override;
    void primeOptionalProcesses(bool linked) override;
    void restartMeasurements() override;
    int32_t runChildCount() const override { return stages.count; }
    CAudioProcessBase* runChild(int32_t k) const override { return stages[k]->process; }
    // Takes every stage out (keeping them) and starts with none, as a new
    // sequence does.
    bool setAside() override;

    // Takes a stage of a definition back, or makes one, at position i (0 ..
    // count) and links it into the chain; false (logged) when the stage
    // cannot be made.
    bool insertStage(int32_t i, const char* suffix, CAudioProcessDefBase* stageDef);
    // Unlinks the stage at position i, closing the chain, and keeps it set
    // aside (or destroys it when its process cannot be kept).
    void removeStage(int32_t i);

    bool numberStageNames = false;
    int32_t nameCounter = 0;
    CInlineArray<SeqStage*> stages;
    CInlineArray<SeqStage*> parkedStages;

private:
    SeqStage* takeParkedStage(CAudioProcessDefBase* stageDef);
};

class CModResampler : public CModProcessSeq {
public:
    CModResampler();

    ErrorChain* init() override;
    void update() override;
    void bindParams() override;

    // The number of stages for a mode m (0 Auto, 1 1X .. 4 8X) and a host
    // mode h, both held to their ranges first.
    static int32_t stageCountFor(int32_t mode, int32_t hostMode);

    const CAudioParamStorage* modeParam = nullptr;
    uint32_t modeChanged = 0;
    const CAudioParamStorage* hostModeParam = nullptr;
    uint32_t hostModeChanged = 0;
    bool isUpsampler = false;
    CAudioProcessDefBase* stageDef = nullptr;
    CAudioProcessDefBase* steepUpDef = nullptr;
    CAudioProcessDefBase* steepDownDef = nullptr;
    CAudioProcessDefBase* softDef = nullptr;
};

class CModInterpolator : public CAudioProcessBase {
public:
    void update() override;
    void process() override;
    bool setAside() override;
};

class CModDecimator : public CAudioProcessBase {
public:
    ~CModDecimator() override;

    void reset() override;
    bool setAside() override;
    void update() override;
    void process() override;

    CInlineArray<CDSPModDelay*> lines;

private:
    void dropLines();
};

class CModResamplerDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

class CModInterpolatorDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

class CModDecimatorDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
