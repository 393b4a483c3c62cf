#pragma once
// CFilterResponse ("ui:filter-response"): the magnitude responses, in dB, of
// the band filters that the audio side builds, for the graph view. Each
// curve asks a generator of the audio side's generator array (the item that
// the band's "filter-type-param" value picks) for its stages at the
// processing sample rate, with the band's values read from the ui-param
// children that carry a "genname", and evaluates them at N logarithmically
// spaced frequencies (one per pixel column of the graph) up to the Nyquist
// frequency. Besides the plain curves it offers their sum (the filters in
// series) and a weighted form whose depth follows the linear values of
// level-meter listener children, shown while such values keep arriving.
//
// Nothing is computed ahead of need: a change marks curves dirty and raises
// "update"; the first read of a dirty curve computes it. Biquad and
// first-order stages use a table of the points' sines and cosines kept while
// the grid stays; FIR stages are split into 32 chunks that the caller and
// worker-pool jobs take in turn. Stages, values and arrays are kept between
// curves, so recomputing a curve of an unchanged shape allocates nothing.
//
// Ownership: the curves, the stage list and the tables belong to the
// object; the generators, the monitor, the window shared data and the
// ui-params belong to the trees. Threads: the user-interface thread; only
// the FIR chunks run on the worker pool's threads, each writing its own
// range of the output while the caller waits.
#include "Audio/Filters/AudioFilterGen.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"
#include "Core/Objects/Target.h"
#include "Core/System/WorkerThreadPool.h"
#include "Platform/SpinLock.h"
#include "UI/Visual/LevelMeterListenerOwner.h"
#include "UI/Params/UIParamUpdateHandler.h"

#include <cstdint>

namespace dax {

class CSampleRateMonitor;
class CUIParam;
class CWindowSharedData;

// The evaluation grid: point i lies at angular frequency w0 * r^i; returns
// the number of points below the Nyquist frequency (at most pointCount), 0
// when the lowest frequency is not below it.
int32_t filterResponseGrid(int32_t pointCount, double minFreq, double maxFreq, double sampleRate, double& w0,
    double& ratio);

// Sines and cosines of w and 2w at the grid's points, kept for one key.
struct FrequencyTrigTable {
    // Refills the table unless it holds exactly this grid.
    void update(int32_t n, double w0, double r);

    CInlineArray<double> cosW, sinW, cos2W, sin2W;
    int32_t pointCount = 0;
    double startOmega = 0.0;
    double ratio = 0.0;
};

// Multiplies power by the stage's |H|^2 (at least 1e-200) and adds its dB
// to response at the table's points. First-order (2 b, 1 a) and biquad
// (3 b, 2 a) stages; any other recursive shape leaves both as they are.
void filterResponseAddIIR(const AudioFilterStage& stage, const FrequencyTrigTable& trig, double* power,
    double* response, int32_t n);

// The same for an FIR stage (taps only), split into 32 chunks that the
// caller and `workers` worker-pool jobs take in turn; each point costs one
// sine and one cosine, the taps following by the cosine recurrence.
void filterResponseAddFIR(const double* taps, int32_t tapCount, double* power, double* response, int32_t n,
    double w0, double r, int32_t workers);

// One curve, per filter.
struct FilterResponseCurve : CDaxMemAllocator {
    bool isDirty = true;
    bool isWeightDirty = false;
    double lastDataTime = 0.0;     // newest meter value taken
    double lastActivityTime = 0.0; // window clock when it was taken
    double weight = 1.0;           // depth of the weighted curve, 0..1
    CInlineArray<double> power;    // |H|^2 per point
    CInlineArray<double> response; // dB per point
    CInlineArray<double> weightedResponse;
};

class CFilterResponse : public CObject, public CUIParamUpdateHandler, public CLevelMeterListenerOwner {
public:
    CFilterResponse() = default;
    ~CFilterResponse() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;

    // "sample-rate-change": the monitor's rates changed.
    virtual ErrorChain* onSampleRateChange();

    // The ui-param children (direct mode).
    void onRegisterUIParam(CUIParam* uiParam) override;
    void onUIParamActivated(CUIParam* uiParam) override;
    void onUIParamDeactivated(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    // The level-meter listener children: their values weight the curves.
    bool isRawData() override { return true; }
    void onBandUpdate(int32_t listener, int32_t band, double time) override;

    static void initClassInfo(CClassInfo& info);

    // The graph's grid; marks every curve dirty when it changed. The
    // caller keeps 0 < minFreq < maxFreq.
    void setFrequencyRange(int32_t pointCount, double minFreq, double maxFreq);
    // The curve's dB values, or null (out of range, empty).
    const CInlineArray<double>* getResponse(int32_t index);
    // The weighted curve while meter values arrive (else the plain curve),
    // or null.
    const CInlineArray<double>* getWeightedResponse(int32_t index);
    // The sum of the curves (without the last one with excludeLast); null
    // without curves.
    const CInlineArray<double>* getSummaryResponse(bool excludeLast);
    int32_t curveCount() const { return curves.count; }
    // The window clock the weighted curves time out by (0 without one).
    double currentTime();

    // Fields, in record order.
    int32_t filterCount = 1;
    bool isSumDirty = true;
    CUIParam* filterCountParam = nullptr;
    CStringIntMap paramIndexByName;
    CInlineArray<FilterResponseCurve*, 8> curves;
    CUIParam* filterTypeParam = nullptr;
    CTarget<CAudioFilterGenArray> genArray;
    CTarget<CAudioFilterGenArray> genArrayPoints;
    double inactiveTimeout = 0.0;
    CInlineArray<uint8_t> isSplineParam;
    double maxFreq = 1.0;
    double minFreq = 0.1;
    CInlineArray<CUIParam*> genParams;
    int32_t pointCount = 0;
    CStringList splineFilters;
    CTarget<CSampleRateMonitor> sampleRateMonitor;
    CInlineArray<double> summary;
    CTarget<CWindowSharedData> windowSharedData;
    FrequencyTrigTable trigTable;
    // Kept between curves so that a recomputation allocates nothing.
    AudioFilterStageList stages;
    CInlineArray<double> genValues;

private:
    void updateFilterCount();
    void markDirty(int32_t first, int32_t end);
    void notifyUpdate();
    void computeCurve(int32_t index);
    void emptyCurve(FilterResponseCurve& curve);
    // The band's values and generator; false empties the curve, and
    // keep is set when the curve must stay as it was.
    bool gatherSpline(int32_t index, const CAudioFilterGen*& gen, const void*& pointData, bool& keep);
    bool gatherBand(int32_t element, const CAudioFilterGen*& gen, bool& keep);
    double processingRate();
    void evaluateStages(double* power, double* response, int32_t n, double w0, double r);
    void recomputeIfDirty(FilterResponseCurve& curve, int32_t index);
};

} // namespace dax
