#pragma once
// CAudioProcessMB: runs one process definition once per frequency band. Each
// input port is split into bands by band-filter processes made from other
// definitions (a low-pass, optionally a high-pass and a pre stage), one copy
// of the definition's own process runs per band, and the bands' outputs meet
// at whatever the multiband process feeds (the receivers' input mixing sums
// them). With a high-pass definition the bands form a crossover chain, else
// every band filters the input on its own (bank mode). The number of bands
// follows a count parameter and a frequency list.
//
// Ownership: the multiband process owns its band records and through them
// every band sub-process. A band taken away while audio runs is unwired and
// kept (parked) with its sub-processes, and is taken back when that band
// returns, reset as a new band at the current settings (resetAsNew). While
// the wrapper primes the graph off the audio thread
// (CAudioEnv::isPreparingLargest) every band up to the count parameter's
// maximum is built and runs (so band children built at their first update
// exist), and is parked at the first block after the flag is cleared (the
// flag's changes are taken up at the next block): moving between counts
// while audio runs then builds and frees nothing. A band whose frequency moves keeps
// its signal path but restarts its meters, which measured the old
// frequencies.
//
// Threads: made and initialised while the instance is built; update (band
// changes included) and process run on the audio thread.
#include "Audio/Processes/AudioProcessBase.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Text/String.h"

#include <cstdint>
#include <limits>

namespace dax {

class CAudioParamStorage;

// Bands whose processes run side by side (processSideBySide): sixteen
// stereo bands fill the saturator's widest kernel run (32 channels).
constexpr int32_t kMBSideBySideBands = 16;
// The port numbers a band can wire (input ports of a process are few).
constexpr int32_t kMBMaxPorts = 16;

struct MBBand : CDaxMemAllocator {
    int32_t index = 0;
    // Ports wired now, and whether the wiring was made as the last band (or
    // in bank mode as the only one).
    uint8_t wired[kMBMaxPorts] = {};
    bool wiredLast = false;
    bool wiredOnly = false;
    // Band filters by port number (null where none was ever needed); kept
    // while unwired.
    CAudioProcessBase* lp[kMBMaxPorts] = {};
    CAudioProcessBase* pre[kMBMaxPorts] = {};
    CAudioProcessBase* hp[kMBMaxPorts] = {};
    // Whether the port's filters take part in the current wiring.
    uint8_t filtered[kMBMaxPorts] = {};
    CAudioProcessBase* main = nullptr;
    // The frequency the band's list gave it last (NaN: none yet, or none in
    // the list): its meters restart when it moves.
    double freq = std::numeric_limits<double>::quiet_NaN();

    MBBand() = default;
    MBBand(const MBBand&) = delete;
    MBBand& operator=(const MBBand&) = delete;
    ~MBBand();
};

class CAudioProcessMB : public CAudioProcessBase {
public:
    CAudioProcessMB();
    ~CAudioProcessMB() override;

    ErrorChain* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;
    void primeCrossfades() override;
    void primeOptionalProcesses(bool linked) override;
    void restartMeasurements() override;
    int32_t runChildCount() const override { return runList.count; }
    CAudioProcessBase* runChild(int32_t k) const override { return runList[k]; }
    void raiseBlockFlags() override;

    // The number of bands for a count B, the frequency list and a sample
    // rate: 1 + the leading frequencies that ascend, lie below half the rate
    // and number at most B - 1.
    static int32_t bandCountFor(int32_t count, const double* freqs, int32_t freqCount, double sampleRate);

    int32_t bandCount() const { return bands.count; }
    MBBand* band(int32_t k) const { return k >= 0 && k < bands.count ? bands[k] : nullptr; }
    bool isCrossover() const { return hpDef != nullptr; }

    CString lpName, hpName, preName, bandName;
    const CAudioParamStorage* freqParam = nullptr;
    uint32_t freqChanged = 0;
    const CAudioParamStorage* countParam = nullptr;
    uint32_t countChanged = 0;
    // The most bands the count parameter allows (held to kMBMaxBands), and
    // whether the bands were last set for it.
    int32_t largestCount = 1;
    bool preparedLargest = false;
    CInlineArray<CAudioProcessBase*> runList;
    uint8_t activePorts[kMBMaxPorts] = {};
    CInlineArray<MBBand*> bands;
    // Bands taken away, by band index (null where none is kept).
    CInlineArray<MBBand*> parked;
    CAudioProcessDefBase* preDef = nullptr;
    CAudioProcessDefBase* lpDef = nullptr;
    CAudioProcessDefBase* hpDef = nullptr;
    CInlineArray<int32_t> passThroughPorts;

private:
    bool isPassThrough(int32_t port) const;
    CAudioProcessBase* makeSub(CAudioProcessDefBase* def, const CString& name, int32_t bandIndex);
    void wirePort(MBBand* band, int32_t port, bool last, bool only);
    void unwirePort(MBBand* band, int32_t port);
    void addBand(int32_t index, bool last, bool only);
    void removeLastBand();
    void rebuildRunList();
    // Bands whose frequency moved restart their meters: what they measured
    // belongs to the frequencies they left.
    void followBandFrequencies(const double* freqs, int32_t freqCount);
    // The band filters of bands first .. end - 1 for the current block.
    void runBankFilters(int32_t first, int32_t end);
    void runCrossoverFilters(int32_t first, int32_t end);
    // One kind of filter (a band's lp, pre or hp array) of those bands, each
    // port's side by side.
    using FilterList = CAudioProcessBase* (MBBand::*)[kMBMaxPorts];
    void runPortFilters(FilterList list, int32_t first, int32_t end);
    bool isPreparing() const;
};

} // namespace dax
