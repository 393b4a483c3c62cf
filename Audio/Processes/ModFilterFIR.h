#pragma once
// The FIR filter module ("audio:modFilterFIR"): convolves each channel with
// one kernel that a filter generator designs from the module's parameters,
// for the module's sample rate or a fixed 44100 Hz. The kernel runs in the
// FFT partitioned convolver with a latency of one partition (2^latency
// samples), or, with is-zero-latency, split: its first 64 taps directly in
// the time domain and the rest in the convolver with 64-sample partitions.
// The module reports the kernel's delay (and the partition) as the latency
// of its outputs. Several kernels from the generators are convolved into
// one, their delays adding up.
//
// Parameters by allocation index: 0 "count" (filters to generate), 1
// "index" (the generator array's item for each filter), 2 "latency" (the
// partition exponent, held to 4..14), 3 "fixsr" (design at 44100 Hz); every
// other allocation is a generator parameter, read by its name.
//
// Threads: init, update and process on the thread that runs the terminal
// (the audio thread while processing). A design takes its blocks from the
// instance's pool and keeps the convolvers and their FFT plans across
// designs of the same size, so a parameter change in the steady state
// allocates nothing from the system; the terminal's smooth update
// crossfades to the module with the new kernel. A design whose inputs are
// those of the last keeps the kernel and the convolvers' spectra and only
// restarts the channels.
#include "Audio/Filters/FFTPartitionConvolver.h"
#include "Audio/Processes/AudioProcessDef.h"
#include "Audio/Processes/AudioProcessTerminal.h"
#include "Audio/Processes/ModFilterGenParams.h"

namespace dax {

// The time-domain part of a zero-latency kernel, one channel.
struct DirectFIR {
    bool prime = true;
    double* taps = nullptr; // pool block
    int32_t tapCount = 0;
    double* history = nullptr; // pool block of 2 x tapCount: the newest samples twice
    int32_t position = 0;
};

// Writes (or with add, adds) count outputs of the direct FIR for in.
void runDirectFIR(DirectFIR& fir, const double* in, double* out, int32_t count, bool add);

class CModFilterFIRModule : public CAudioModule {
public:
    ~CModFilterFIRModule() override;

    void init() override;
    void reset() override;
    void update() override;
    void process() override;
    void registerParams() override;

    // The designed kernel (null when the module passes its input through).
    const double* kernel() const { return kernelTaps; }

    bool initialised = false;
    bool isZeroLatency = false;
    CAudioFilterGenArray* genArray = nullptr;
    const CAudioParamStorage* countParam = nullptr;
    const CAudioParamStorage* indexParam = nullptr;
    const CAudioParamStorage* latencyParam = nullptr;
    const CAudioParamStorage* fixsrParam = nullptr;
    uint8_t countChanged = 0;
    uint8_t indexChanged = 0;
    uint8_t latencyChanged = 0;
    uint8_t fixsrChanged = 0;
    uint8_t genChanged = 0;
    ModFilterGenParams genParams;
    CInlineArray<double> values;
    CInlineArray<double> pointData;
    AudioFilterStageList stageList;
    double* kernelTaps = nullptr; // a stage's cached block or the combined kernel
    double* combined = nullptr; // pool block of several kernels convolved
    int32_t kernelLength = 0;
    int32_t partitionSize = 0;
    int32_t channelCount = 0;
    CFFTPartitionConvolver* convolvers[kMaxModuleInputs] = {};
    bool hasConvolver[kMaxModuleInputs] = {};
    DirectFIR direct[kMaxModuleInputs];
    bool hasDirect[kMaxModuleInputs] = {};
    // What the held kernel was designed from (see design()), and whether
    // it still stands.
    CInlineArray<double> designInputs;
    CInlineArray<double> nextDesignInputs;
    bool designKept = false;
    int32_t designs = 0; // kernels designed (for tests and diagnostics)

private:
    void design();
    int32_t gatherPointData();
    double designRate(int32_t element) const;
    bool sameInputsAsLastDesign(int32_t extra);
    void keepDesign();
    void dropKernel();
    void setChannelCount(int32_t n);
    void buildValues(int32_t filter, int32_t extra);
    void setupDirect(DirectFIR& fir, const double* taps, int32_t count);
};

class CModFilterFIR : public CAudioProcessTerminal<CModFilterFIRModule> { };

class CModFilterFIRDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
