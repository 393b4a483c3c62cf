/*
 * Computes the frequency responses of a bank of filters for a graph, with the spline filters'
 * curves first and the bands' after them. Changes of parameters, sample rate or frequency range
 * mark curves dirty and notify listeners; the getters recompute on reading. A recomputation
 * gathers parameter values, lets a generator turn them into stages, and evaluates these over a
 * logarithmic frequency grid, sharing long FIR stages with a worker pool. Level meters supply the
 * weights of the bands' weighted curves.
 */
#include "UI/Visual/FilterResponse.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/App/Startup.h"
#include "UI/Visual/LevelMeterListener.h"
#include "UI/Params/SampleRateMonitor.h"
#include "UI/Params/UIParam.h"
#include "UI/Window/WindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

constexpr double kPi = 3.14159265358979323846;
// No point of a curve goes below 10 log10(1e-200) = -2000 dB, so a zero of a
// filter never becomes minus infinity on the way to the graph.
constexpr double kMinPower = 1e-200;
constexpr int32_t kFirChunks = 32;
// Below this many tap-points the hand-over to the pool costs more than the
// work: the caller evaluates alone.
constexpr int64_t kFirParallelWork = 8192;

// Folds one stage's squared magnitude p into a point. Powers multiply while decibels add, so p =
// 0.25 takes a fresh point from 1 and 0 dB to 0.25 and about -6.02 dB.
void addPower(double& power, double& response, double p)
{
    p = std::max(p, kMinPower);
    power *= p;
    response += 10.0 * std::log10(p);
}

// The FIR evaluation that the caller and the pool's jobs share; it lives on
// the caller's stack while the jobs run.
struct FirChunkState {
    // The lock guards nextChunk alone. The other fields are filled in before a job starts and only
    // read afterwards, and the arrays behind power and response need no lock because chunks do not
    // overlap.
    platform::SpinLock lock;
    int32_t nextChunk = 0;
    const double* taps = nullptr;
    int32_t tapCount = 0;
    double* power = nullptr;
    double* response = nullptr;
    double startOmega = 0.0;
    double ratio = 0.0;
    int32_t pointCount = 0;
};

// The points of chunk k: each costs one sine and one cosine; the taps follow
// by cos((m+1)w) = 2 cos w cos(mw) - cos((m-1)w), and alike for the sines.
void runFirChunk(const FirChunkState& s, int32_t k)
{
    // Neighbouring chunks share a boundary, so no point is missed or done twice: with 100 points
    // chunk 0 takes 0 to 2, chunk 1 takes 3 to 5 and chunk 31 takes 96 to 99. The 64-bit product
    // keeps k * pointCount from overflowing.
    const int32_t lo = int32_t(int64_t(k) * s.pointCount / kFirChunks);
    const int32_t hi = int32_t(int64_t(k + 1) * s.pointCount / kFirChunks);
    const double* b = s.taps;
    const int32_t nb = s.tapCount;
    double w = s.startOmega * std::pow(s.ratio, double(lo));
    for (int32_t i = lo; i < hi; ++i, w *= s.ratio) {
        const double c = std::cos(w), sn = std::sin(w), twoC = 2.0 * c;
        // b[0] is read unchecked, so at least one tap is required. The sign of the sine sum does
        // not matter, because only re * re + im * im is used.
        double re = b[0], im = 0.0;
        // (cPrev, sPrev) at m - 1, (cCur, sCur) at m.
        double cPrev = 1.0, sPrev = 0.0, cCur = c, sCur = sn;
        int32_t m = 1;
        // Two taps go in per pass. With nb = 4 one pass takes taps 1 and 2 and leaves m = 3, which
        // the check after the loop picks up.
        for (; m + 1 < nb; m += 2) {
            const double cNext = twoC * cCur - cPrev, sNext = twoC * sCur - sPrev;
            re += b[m] * cCur + b[m + 1] * cNext;
            im += b[m] * sCur + b[m + 1] * sNext;
            cPrev = cNext;
            sPrev = sNext;
            cCur = twoC * cNext - cCur;
            sCur = twoC * sNext - sCur;
        }
        if (m < nb) {
            re += b[m] * cCur;
            im += b[m] * sCur;
        }
        addPower(s.power[i], s.response[i], re * re + im * im);
    }
}

// Runs on the caller and on the workers until the chunk numbers run out. The lock is held just to
// take a number, so spinning stays short. Returning means that no chunk is left to take, not that
// other threads have finished theirs.
void runFirChunks(FirChunkState& s)
{
    for (;;) {
        while (!s.lock.tryLock()) {
        }
        if (s.nextChunk >= kFirChunks) {
            s.lock.unlock();
            return;
        }
        const int32_t k = s.nextChunk++;
        s.lock.unlock();
        runFirChunk(s, k);
    }
}

class CFIRThread : public CWorkerThread {
public:
    explicit CFIRThread(FirChunkState* state) : state(state) { }
    ErrorChain* run() override
    {
        runFirChunks(*state);
        return nullptr;
    }
    FirChunkState* state;
};

} // namespace

// ---------------------------------------------------------------- evaluation

int32_t filterResponseGrid(int32_t pointCount, double minFreq, double maxFreq, double sampleRate, double& w0,
    double& ratio)
{
    // Frequencies become radians per sample, where half the sample rate is pi. For 4 points from
    // 20 to 20000 Hz the ratio is 10; at a rate of 8000, kPi / w0 is 200, its base-10 logarithm is
    // about 2.3, and rounding up gives 3 usable points: 20, 200 and 2000 Hz.
    w0 = 2.0 * kPi * minFreq / sampleRate;
    ratio = pointCount > 1 ? std::exp(std::log(maxFreq / minFreq) / double(pointCount - 1)) : 1.0;
    if (pointCount <= 0 || !(w0 > 0.0) || !(w0 < kPi))
        return 0;
    // A grid that does not rise stays below pi once it starts there, and the division by
    // log(ratio) below needs a ratio above 1.
    if (!(ratio > 1.0))
        return pointCount;
    const double below = std::ceil(std::log(kPi / w0) / std::log(ratio));
    return below < double(pointCount) ? int32_t(below) : pointCount;
}

// Refills the table when the grid differs from the last one, so the IIR stages of successive
// curves on one grid share the sines and cosines. The double angles serve the second-order terms.
void FrequencyTrigTable::update(int32_t n, double w0, double r)
{
    if (n == pointCount && w0 == startOmega && r == ratio)
        return;
    for (CInlineArray<double>* a : {&cosW, &sinW, &cos2W, &sin2W})
        a->setCount(n, 0.0);
    double w = w0;
    for (int32_t i = 0; i < n; ++i, w *= r) {
        cosW[i] = std::cos(w);
        sinW[i] = std::sin(w);
        cos2W[i] = std::cos(2.0 * w);
        sin2W[i] = std::sin(2.0 * w);
    }
    pointCount = n;
    startOmega = w0;
    ratio = r;
}

// Adds one recursive stage to n points, which trig has to cover already. The denominator's leading
// 1 is implied and not stored, so one stored coefficient means first order and two mean second
// order. For b = {0.5, 0.5} and a = {0} at w = pi / 2, nr and ni are 0.5 and the power is 0.5,
// about -3.01 dB.
void filterResponseAddIIR(const AudioFilterStage& stage, const FrequencyTrigTable& trig, double* power,
    double* response, int32_t n)
{
    const int32_t nb = stage.numerator.count, na = stage.denominator.count;
    const double* b = stage.numerator.items;
    const double* a = stage.denominator.items;
    if (na == 1 && nb == 2) {
        for (int32_t i = 0; i < n; ++i) {
            const double c = trig.cosW[i], s = trig.sinW[i];
            const double nr = b[0] + b[1] * c, ni = b[1] * s;
            const double dr = 1.0 + a[0] * c, di = a[0] * s;
            addPower(power[i], response[i], (nr * nr + ni * ni) / (dr * dr + di * di));
        }
    } else if (na == 2 && nb == 3) {
        for (int32_t i = 0; i < n; ++i) {
            const double c = trig.cosW[i], s = trig.sinW[i], c2 = trig.cos2W[i], s2 = trig.sin2W[i];
            const double nr = b[0] + b[1] * c + b[2] * c2, ni = b[1] * s + b[2] * s2;
            const double dr = 1.0 + a[0] * c + a[1] * c2, di = a[0] * s + a[1] * s2;
            addPower(power[i], response[i], (nr * nr + ni * ni) / (dr * dr + di * di));
        }
    }
}

void filterResponseAddFIR(const double* taps, int32_t tapCount, double* power, double* response, int32_t n,
    double w0, double r, int32_t workers)
{
    if (tapCount <= 0 || n <= 0)
        return;
    FirChunkState state;
    state.taps = taps;
    state.tapCount = tapCount;
    state.power = power;
    state.response = response;
    state.startOmega = w0;
    state.ratio = r;
    state.pointCount = n;
    if (workers <= 0 || int64_t(n) * tapCount < kFirParallelWork) {
        runFirChunks(state);
        return;
    }
    CWorkerThreadPool pool;
    for (int32_t i = 0; i < workers; ++i)
        if (ErrorChain* e = pool.addThread(new CFIRThread(&state)))
            logAndFree(e); // fewer workers: the caller takes their chunks
    for (int32_t i = 0; i < pool.threadCount(); ++i)
        pool.threadAt(i)->startJob();
    runFirChunks(state);
    // Every chunk is taken: a worker that has not woken yet has nothing
    // left to do, and waiting for it would only add its wake-up delay.
    pool.withdrawUnstartedJobs();
    // Workers that did start may still be writing their last chunk, and they use state on this
    // stack, so the wait has to come before the return.
    logAndFree(pool.waitForWorkers(true));
    pool.releaseWorkers();
}

// ---------------------------------------------------------------- life cycle

void CFilterResponse::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "sample-rate-change", DAX_EVENT_THUNK(CFilterResponse, onSampleRateChange));
}

CFilterResponse::~CFilterResponse()
{
    for (FilterResponseCurve* c : curves)
        delete c;
    curves.count = 0;
}

ErrorChain* CFilterResponse::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    windowSharedData.init(this, CString("ui.window-shared-data"), emptyString, nullptr, emptyString);
    windowSharedData.required = true;
    sampleRateMonitor.init(this, emptyString, emptyString, nullptr, CString("sample-rate-monitor"));
    sampleRateMonitor.required = true;
    sampleRateMonitor.listen(CString("update"), CString("sample-rate-change"));
    genArray.init(this, emptyString, emptyString, nullptr, CString("gen-array"));
    genArray.required = true;
    genArrayPoints.init(this, emptyString, emptyString, nullptr, CString("gen-array-points"));

    inactiveTimeout = getAttrDouble("inactive-timeout");
    filterCount = std::max(getAttrInt("filter-count"), 1);
    maxFreq = 1.0;
    minFreq = 0.1;
    isSumDirty = true;
    pointCount = 0;
    strSplit(getAttrString("spline-filters"), splineFilters, U' ', true, true);
    if (splineFilters.count() > 0)
        updateFilterCount();
    return nullptr;
}

ErrorChain* CFilterResponse::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = CLevelMeterListenerOwner::init(this))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- ui-params

void CFilterResponse::onRegisterUIParam(CUIParam* uiParam)
{
    // A parameter with a genname feeds the generators. Its index is its registration order, which
    // genParams, isSplineParam and the values gathered later share, so these have to stay in step.
    const CString name = uiParam->getShortName();
    if (name == "filter-count-param") {
        filterCountParam = uiParam;
    } else if (name == "filter-type-param") {
        filterTypeParam = uiParam;
    } else {
        const CString genName = uiParam->getAttrString("genname");
        if (!genName.isEmpty()) {
            const int32_t index = genParams.count;
            const bool spline = uiParam->getAttrBool("is-spline");
            genParams.append(uiParam);
            isSplineParam.append(spline ? 1 : 0);
            paramIndexByName.findOrInsert(genName)->value = index;
            // Spline filters come first: their curves are numbered by the
            // parameters' order.
            const int32_t splineCount = splineFilters.count();
            // A misplaced parameter is reported but stays registered. With two spline filters,
            // indexes 0 and 1 have to be spline parameters and later ones must not be.
            if (spline ? index >= splineCount : index < splineCount)
                writeObjectLogLine(getFullName(), "Invalid filter '%s' precedence.",
                    strConstructNarrowed(genName).c_str());
        }
    }
    updateFilterCount();
}

void CFilterResponse::onUIParamActivated(CUIParam*)
{
    updateFilterCount();
}

void CFilterResponse::onUIParamDeactivated(CUIParam*)
{
    updateFilterCount();
}

// Maps a change to the curves it affects. A spline parameter dirties the curve with its own index;
// another generator parameter or the filter type dirties the bands of the changed elements, since
// band e reads element e.
ErrorChain* CFilterResponse::onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount)
{
    if (uiParam == filterCountParam) {
        updateFilterCount();
        return nullptr;
    }
    int32_t index = -1;
    for (int32_t i = 0; i < genParams.count && index < 0; ++i)
        if (genParams[i] == uiParam)
            index = i;
    if (index >= 0 && isSplineParam[index]) {
        markDirty(index, std::min(index + 1, curves.count));
        return nullptr;
    }
    if (index < 0 && uiParam != filterTypeParam)
        return nullptr;
    // With one spline filter, offset 2 and count 3 give curves 3 to 5, cut off at curves.count. A
    // count of 0 or less covers all bands.
    const int32_t first = splineFilters.count() + std::max(elementOffset, 0);
    const int32_t end =
        elementCount > 0 ? int32_t(std::min<int64_t>(curves.count, int64_t(first) + elementCount)) : curves.count;
    markDirty(elementCount > 0 ? first : splineFilters.count(), end);
    return nullptr;
}

// Sets the number of curves to the spline filters plus the bands. With one spline filter, a
// parameter maximum of 8 and a value of 3.6, the bands round to 4 and n is 5; a value of 12 is
// held to 8. A single inactive generator parameter brings n down to 0.
void CFilterResponse::updateFilterCount()
{
    const int32_t splineCount = splineFilters.count();
    int64_t n = int64_t(splineCount) + filterCount;
    if (filterCountParam && filterCountParam->checkActive() && filterCountParam->group >= 0) {
        // The parameter's own maximum bounds the count, so a stray value
        // cannot make thousands of curves. A simple parameter reports its
        // range as 0..1 but holds its value in its own range.
        const double maximum =
            filterCountParam->isSimpleAttr ? filterCountParam->simpleMax : filterCountParam->getMaxValue(0);
        const double limit = std::max(maximum, 0.0);
        const double value = filterCountParam->getValue(0, -1).values[0];
        n = splineCount + std::clamp<int64_t>(roundHalfAwayToInt64(value), 0, roundHalfAwayToInt64(limit));
    }
    for (CUIParam* p : genParams)
        if (!p->checkActive())
            n = 0;
    if (n == curves.count)
        return;
    // Shrinking removes curves from the end, so the remaining ones keep their index and their
    // computed data.
    while (curves.count > n)
        delete curves[--curves.count];
    curves.reserve(int32_t(n));
    while (curves.count < n)
        curves.append(new FilterResponseCurve);
    isSumDirty = true;
    notifyUpdate();
}

// end is exclusive and must not exceed curves.count, because it is not checked here. An empty
// range changes nothing and sends no notification.
void CFilterResponse::markDirty(int32_t first, int32_t end)
{
    first = std::max(first, 0);
    if (first >= end)
        return;
    for (int32_t i = first; i < end; ++i)
        curves[i]->isDirty = true;
    isSumDirty = true;
    notifyUpdate();
}

void CFilterResponse::notifyUpdate()
{
    logAndFree(notifyListeners(CString("update"), false));
}

// Both the grid's angular frequencies and the generated stages depend on the rate, so all curves
// are recomputed.
ErrorChain* CFilterResponse::onSampleRateChange()
{
    markDirty(0, curves.count);
    return nullptr;
}

void CFilterResponse::setFrequencyRange(int32_t n, double minF, double maxF)
{
    if (n == pointCount && minF == minFreq && maxF == maxFreq)
        return;
    pointCount = n;
    minFreq = minF;
    maxFreq = maxF;
    markDirty(0, curves.count);
}

// ---------------------------------------------------------------- computing

double CFilterResponse::processingRate()
{
    const CSampleRateMonitor* monitor = sampleRateMonitor.getChecked();
    // No rate reported yet: the host's most common rate stands in.
    return monitor && monitor->processSampleRate >= 0.0 ? monitor->processSampleRate : 44100.0;
}

double CFilterResponse::currentTime()
{
    const CWindowSharedData* shared = windowSharedData.resolve();
    return shared ? shared->sharedClock : 0.0;
}

void CFilterResponse::emptyCurve(FilterResponseCurve& curve)
{
    curve.power.count = 0;
    curve.response.count = 0;
}

// Collects the input for a spline curve. Returning false makes computeCurve empty the curve,
// unless keep is set, which leaves the previous data in place. gatherBand follows the same
// contract.
bool CFilterResponse::gatherSpline(int32_t index, const CAudioFilterGen*& gen, const void*& pointData, bool& keep)
{
    const auto* node = paramIndexByName.find(splineFilters[index]);
    if (!node || node->value < 0 || node->value >= genParams.count)
        return false;
    CUIParam* points = genParams[node->value];
    if (!points->bridge || points->group < 0)
        return false;
    genValues.count = 0;
    for (CUIParam* p : genParams)
        genValues.append(p->getValue(0, -1).values[0]);
    const int32_t group = points->bridge->isSingleGroup() ? 0 : points->group;
    // Two extra values go behind the generator parameters, and the names registered below point at
    // them: with 3 parameters, element-size is value 3 and element-count is value 4.
    genValues.append(double(points->getElementSize()));
    genValues.append(double(points->getElementCount(group)));
    paramIndexByName.findOrInsert(CString("element-size"))->value = genParams.count;
    paramIndexByName.findOrInsert(CString("element-count"))->value = genParams.count + 1;
    const CAudioFilterGenArray* array = genArrayPoints.resolve();
    if (!array) {
        writeObjectLogLine(getFullName(), "CFilterResponse :: GenArrayPoints is NULL");
        keep = true;
        return false;
    }
    gen = array->getItemGen(0);
    pointData = points->bridge->storage.getGroup(group);
    return true;
}

bool CFilterResponse::gatherBand(int32_t element, const CAudioFilterGen*& gen, bool& keep)
{
    if (!filterTypeParam || !filterTypeParam->checkActive())
        return false;
    genValues.count = 0;
    for (CUIParam* p : genParams)
        genValues.append(p->getValue(element, -1).values[0]);
    const CAudioFilterGenArray* array = genArray.resolve();
    if (!array) {
        writeObjectLogLine(getFullName(), "CFilterResponse :: GenArray is NULL");
        keep = true;
        return false;
    }
    gen = array->getItemGen(roundHalfAwayToInt32(filterTypeParam->getValue(element, -1).values[0]));
    return true;
}

// An empty denominator marks an FIR stage. Both kinds accumulate into power and response, so the
// caller has to set these to 1 and 0 first.
void CFilterResponse::evaluateStages(double* power, double* response, int32_t n, double w0, double r)
{
    const int32_t workers = renderWorkerCount(processorCount);
    for (const AudioFilterStage* stage : stages.stages) {
        if (stage->denominator.count == 0) {
            filterResponseAddFIR(stage->numerator.items, stage->numerator.count, power, response, n, w0, r,
                n > 1 ? workers : 0);
        } else {
            trigTable.update(n, w0, r);
            filterResponseAddIIR(*stage, trigTable, power, response, n);
        }
    }
}

void CFilterResponse::computeCurve(int32_t index)
{
    FilterResponseCurve& curve = *curves[index];
    if (pointCount <= 0) {
        emptyCurve(curve);
        return;
    }
    const CAudioFilterGen* gen = nullptr;
    const void* pointData = nullptr;
    bool keep = false;
    const bool gathered = index < splineFilters.count()
        ? gatherSpline(index, gen, pointData, keep)
        : gatherBand(index - splineFilters.count(), gen, keep);
    // This test has to precede the emptying below, or an unreachable generator array would wipe
    // the curve.
    if (keep)
        return;
    const double fs = processingRate();
    if (!gathered || !gen || 2.0 * minFreq > fs) {
        emptyCurve(curve);
        return;
    }
    stages.clear();
    FilterGenParams params;
    // params borrows the name index and the gathered values, so neither may change before freq is
    // read below.
    params.index = &paramIndexByName;
    params.valueCount = genValues.count;
    params.values = genValues.items;
    params.pointData = pointData;
    gen->generate(stages, params, nullptr, fs);

    double w0 = 0.0, r = 1.0;
    const int32_t n = filterResponseGrid(pointCount, minFreq, maxFreq, fs, w0, r);
    // No stage: the filter passes everything, 0 dB.
    curve.power.count = 0;
    curve.power.setCount(n, 1.0);
    curve.response.count = 0;
    curve.response.setCount(n, 0.0);
    evaluateStages(curve.power.items, curve.response.items, n, w0, r);

    // The point nearest the band's frequency shows the response exactly
    // there, so a narrow peak is drawn at its true height.
    double freq = 0.0;
    if (n > 0 && params.read("freq", freq) && std::isfinite(freq) && freq > 0.0) {
        // The fractional grid position of freq. With 4 points from 20 to 20000 Hz, 300 Hz gives 3
        // * log(15) / log(1000), about 1.18, so point 1, which stands for 200 Hz, takes the value
        // computed at 300 Hz.
        const double at = pointCount > 1 ? double(pointCount - 1) * std::log(freq / minFreq) / std::log(maxFreq / minFreq)
                                         : 0.0;
        const int64_t i = roundHalfAwayToInt64(at);
        if (i >= 0 && i < n) {
            double p = 1.0, db = 0.0;
            const double w = 2.0 * kPi * freq / fs;
            for (const AudioFilterStage* stage : stages.stages) {
                if (stage->denominator.count == 0) {
                    filterResponseAddFIR(stage->numerator.items, stage->numerator.count, &p, &db, 1, w, 1.0, 0);
                } else {
                    FrequencyTrigTable one;
                    one.update(1, w, 1.0);
                    filterResponseAddIIR(*stage, one, &p, &db, 1);
                }
            }
            curve.power[int32_t(i)] = p;
            curve.response[int32_t(i)] = db;
        }
    }
    stages.clear();
}

// The weighted curve derives from power, so a recomputation makes it stale too.
void CFilterResponse::recomputeIfDirty(FilterResponseCurve& curve, int32_t index)
{
    if (!curve.isDirty)
        return;
    curve.isDirty = false;
    curve.isWeightDirty = true;
    computeCurve(index);
}

// ---------------------------------------------------------------- reading

const CInlineArray<double>* CFilterResponse::getResponse(int32_t index)
{
    if (index < 0 || index >= curves.count)
        return nullptr;
    FilterResponseCurve& curve = *curves[index];
    recomputeIfDirty(curve, index);
    // The pointer leads into the curve itself, so a later recomputation changes what it shows, and
    // it dangles once updateFilterCount deletes the curve.
    return curve.response.count > 0 ? &curve.response : nullptr;
}

const CInlineArray<double>* CFilterResponse::getWeightedResponse(int32_t index)
{
    if (index < 0 || index >= curves.count)
        return nullptr;
    FilterResponseCurve& curve = *curves[index];
    // An idle band returns before the recomputation, so it costs nothing and a dirty one stays
    // dirty until it is active again.
    if (curve.lastActivityTime < currentTime() - inactiveTimeout)
        return nullptr;
    recomputeIfDirty(curve, index);
    if (curve.isWeightDirty) {
        curve.isWeightDirty = false;
        curve.weightedResponse.count = 0;
        if (curve.weight < 0.99 && curve.power.count > 0) {
            const double w = curve.weight;
            curve.weightedResponse.setCount(curve.power.count, 0.0);
            // The blend works on amplitude: the filter's gain counts with w and a gain of 1 with 1
            // - w. Power 4 (6.02 dB) at w = 0.5 gives 2 * 0.5 + 0.5 = 1.5, about 3.52 dB. Since w
            // is below 0.99, the logarithm's argument stays above 0.01 even at a filter's zero.
            for (int32_t k = 0; k < curve.power.count; ++k)
                curve.weightedResponse[k] = 20.0 * std::log10(std::sqrt(curve.power[k]) * w + 1.0 - w);
        }
    }
    if (curve.weightedResponse.count > 0)
        return &curve.weightedResponse;
    return curve.response.count > 0 ? &curve.response : nullptr;
}

const CInlineArray<double>* CFilterResponse::getSummaryResponse(bool excludeLast)
{
    if (curves.count == 0)
        return nullptr;
    for (int32_t i = 0; i < curves.count; ++i)
        recomputeIfDirty(*curves[i], i);
    // The sum needs a flag of its own, because getResponse may already have recomputed a curve and
    // cleared that curve's flag.
    if (!isSumDirty)
        return &summary;
    isSumDirty = false;
    const int32_t m = excludeLast ? curves.count - 1 : curves.count;
    // The sum is as long as the shortest curve in it, passing over later curves that are empty, so
    // r[k] below stays within each list.
    int32_t length = curves[0]->response.count;
    for (int32_t i = 1; i < m; ++i) {
        const int32_t c = curves[i]->response.count;
        if (c > 0 && c < length)
            length = c;
    }
    summary.count = 0;
    summary.setCount(length, 0.0);
    // With no curve left in the sum the filters pass everything: 0 dB over
    // the first curve's length.
    for (int32_t i = 0; i < m; ++i) {
        const CInlineArray<double>& r = curves[i]->response;
        if (i > 0 && r.count <= 0)
            continue;
        // Decibels add where gains multiply: +6 dB and -3 dB at one point give +3 dB.
        for (int32_t k = 0; k < length; ++k)
            summary[k] += r[k];
    }
    return &summary;
}

// ---------------------------------------------------------------- meters

void CFilterResponse::onBandUpdate(int32_t listener, int32_t band, double time)
{
    const int32_t splineCount = splineFilters.count();
    // Band -1 returns the bands to full weight, so getWeightedResponse falls back on the plain
    // response.
    if (band == -1) {
        for (int32_t i = splineCount; i < curves.count; ++i) {
            curves[i]->weight = 1.0;
            curves[i]->isWeightDirty = true;
        }
        notifyUpdate();
        return;
    }
    // Meter bands count from 0 behind the spline curves: with two spline filters, band 3 is curve
    // 5. Data older than the last accepted for that curve is dropped, so a late message cannot
    // replace newer weights.
    const int64_t c = int64_t(splineCount) + band;
    const bool isCurve = c >= 0 && c < curves.count;
    if (isCurve) {
        FilterResponseCurve& curve = *curves[int32_t(c)];
        if (time < curve.lastDataTime)
            return;
        curve.lastDataTime = time;
        curve.lastActivityTime = currentTime();
    }
    if (listener < 0 || listener >= listeners.count || !listeners[listener])
        return;
    const CLevelMeterListener& source = *listeners[listener];
    const int32_t bands = source.bandCount();
    for (int32_t i = 0; i < bands && splineCount + i < curves.count; ++i) {
        // A meter value outside 0..1 (an over, a sanitised infinity) would
        // bend the weighted curve past the plain one into no number at all.
        const double v = source.bandHasData[i] ? source.bandLevel[i] : 1.0;
        curves[splineCount + i]->weight = std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0);
    }
    // Curves past the meter's last band have no level to follow and get full weight.
    for (int32_t i = splineCount + bands; i < curves.count; ++i)
        curves[i]->weight = 1.0;
    if (isCurve)
        curves[int32_t(c)]->isWeightDirty = true;
    notifyUpdate();
}

} // namespace dax
