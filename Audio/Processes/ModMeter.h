#pragma once
// The meter module ("audio:modMeter"): measures the level of its channel and
// posts one meter record (level and peak) per frame to the instance's
// visualisation collector, under a source named by the process's full name
// ("plugin.modMain.modMeterIn"; copies in bands and channel groups share it,
// their records carry the group and the band). It outputs no audio. Four measurements: the standard one (mean square
// with attack and release, peak held over a ring of 25 ms sub-frames), a K-weighted loudness over a sliding window, the
// level difference between the input and a reference input on port 1, and a compression measure.
//
// Definition attributes: "fps" (empty: follow the environment's
// visualisation rate; text that is no number: 30), "is-diff",
// "is-compression", "is-inverted". Parameters by allocation index
// (MeterParam; times in seconds, gains linear, switches on at 0.5).
//
// The level measurement of several meters (the channels of one meter, and
// those of its copies in other bands) runs side by side, one vector lane per
// meter (MeterLevelRun.h, in the block arithmetic), computing each meter's
// values with its own operations in its order: the readings are the same
// bits as one meter's measurement alone; the other measurements and the
// sub-frame and frame ends go meter by meter.
//
// Threads: init where the tree is built; update, reset and process on the
// audio thread. The ring is a pooled block, taken again only when the timing
// parameters change; records come from the pooled allocator. The loudness
// window may be megabytes (seconds of samples): it is ordered from the
// pooled allocator (PoolBlockOrder), made at once off the audio thread and
// by the refill thread on it, and kept while a shorter one serves. Until an
// ordered window is there, the loudness reads silence.
#include "Audio/Processes/AudioProcessTerminal.h"

namespace dax {

class CAudioVizCollector;
class CAudioVizDataMeter;
struct VizSource;

// The parameters by allocation index, as the definitions allocate them.
enum MeterParam : int32_t {
    kMeterPeakTime = 0,
    kMeterRmsTime,
    kMeterGain,
    kMeterBiasTime,
    kMeterUseBias,
    kMeterRelease,
    kMeterPeakGain,
    kMeterRmsTime2,
    kMeterRelease2,
    kMeterUseTime2,
    kMeterUseEbu128,
    kMeterParamCount
};

// The one-pole coefficient whose half-power frequency is 1/(1.362 T) Hz.
double meterTimeCoef(double seconds, double sampleRate);
// Samples per frame at fps frames a second: rounded, made even, at least 32.
int32_t meterFrameLength(double sampleRate, double fps);
// The frame rate of an "fps" attribute: its number, 30 when it is none.
double meterFpsOf(const CString& text);

struct MeterStats {
    enum class Kernel : uint8_t { level, loudness, difference, compression };
    bool isDiff = false;
    bool isCompression = false;
    bool isInverted = false;
    double gain = 1.0;
    double peakGain = 1.0;
    int32_t subFrame = 1;
    double integrationTime = 0.15;
    double releaseTime = 0.0;
    double biasTime = 1.0;
    bool useBias = false;
    bool useEbu128 = false;
    Kernel kernel = Kernel::level;
    double start = 0.0;
    double ai = 1.0, ar = 1.0, ab = 1.0;
    double m1 = 0.0, m2 = 0.0, L = 0.0, B = 0.0, P = 0.0, C = 0.0;
    int32_t subFrameLeft = 1;
    double* ring = nullptr;
    double H = 0.0;
    int32_t holdLeft = 0, ringPos = 0, ringLength = 1, ringLast = 0;
    double shelf[5] = {}, shelfZ[2] = {};
    double highPass[5] = {}, highPassZ[2] = {};
    double* window = nullptr;
    int32_t windowLength = 0, windowPos = 0, windowFillLeft = 0, exactSumLeft = 0;
    double windowSum = 0.0;
    double runningTotal = 0.0;
};

class CModMeterModule : public CAudioModule {
public:
    ~CModMeterModule() override;

    void init() override;
    void reset() override;
    void update() override;
    void process() override;
    void registerParams() override;

    void setupStats();
    // The measurement starts afresh (levels, held peak, ring, loudness
    // window) under the settings it has, and what the path brings in the
    // next 50 ms, while it settles at its new place, is not measured: the
    // records of that time report the start values. Nothing is taken or
    // freed.
    void restartMeasurement() override;
    void measure(int32_t count);
    // A record with the current level and peak, or null when the pooled
    // allocator has none.
    CAudioVizDataMeter* makeVizRecord() const;
    // Whether the block is measured at all (not a catch-up after a rebuild,
    // not a frozen tree).
    bool measuresBlock() const;
    // Whether the block's measurement can run side by side with others: the
    // standard measurement of an input.
    bool takesLevelRun() const;
    // The frame's record posted at its end, and the next frame begun.
    void postFrame();
    // The sub-frame's largest value into the held peak's ring, and the next
    // sub-frame begun.
    void subFrameEnd(bool holdMaximum);

    double fps = 30.0;
    bool isFpsFixed = false;
    CAudioVizCollector* collector = nullptr;
    VizSource* source = nullptr;
    double clock = 0.0;
    int32_t frameLength = 32;
    int32_t frameLeft = 32;
    int32_t segment = 0;
    int32_t measured = 0;
    bool setupPending = false;
    ChannelDesc** reference = nullptr;
    MeterStats stats;
    // Records posted (a count for diagnostics and tests).
    int64_t framesPosted = 0;
    // The loudness window's order (made or still being made) and its size
    // in samples; null while no window is held.
    PoolBlockOrder* windowOrder = nullptr;
    int32_t windowCapacity = 0;
    // Samples left that a restart keeps out of the measurement.
    int32_t settleLeft = 0;

    const CAudioParamStorage* params[kMeterParamCount] = {};
    uint8_t changed[kMeterParamCount] = {};

private:
    double read(int32_t index, double fallback) const;
    double currentFps() const;
    template <MeterStats::Kernel K> void measureWith(const double* in, const double* ref, int32_t first, int32_t count);
    void restartStats();
    void releaseBlocks();
    // The window for length samples once it is there, else null (ordered).
    double* loudnessWindow(int32_t length);
    void dropWindow();
};

// Runs the blocks of count meter modules as their process calls would, the
// standard measurements of those with blocks of one length side by side.
void processMeterModules(CAudioModule* const* modules, int32_t count);

class CModMeter : public CAudioProcessTerminal<CModMeterModule> {
public:
    void processModules() override;
    bool batchesModules() const override { return true; }
    void processModuleBatch(CAudioModule* const* modules, int32_t count) override;
};

class CModMeterDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
