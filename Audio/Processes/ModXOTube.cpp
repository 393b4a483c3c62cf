/*
 * Shapes audio with a curve that moves between two characteristics, running many channels through
 * one vector kernel. A module's update turns its parameters into two characteristics, their
 * differences, filter coefficients and a rest state. Processing then groups neighbouring modules
 * that can share a run, cuts the groups to the active body's width and copies each module's
 * coefficients and state into a run description. After the body has run, state and output blocks
 * go back to the modules. Block lengths must be set before grouping, and steady gains before or
 * after the saturator can be folded into the run.
 */
#include "Audio/Processes/ModXOTube.h"

#include "Audio/Decibels.h"
#include "Audio/Filters/BiquadDesign.h"
#include "Audio/Processes/ModGain.h"
#include "fft/Fft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace dax {

namespace {

// Squared gain of the input low-pass at its frequency: e^-0.1.
constexpr double kLowpassSquaredGain = 0.9048374180359596;
// Twice the sum of the squared probe offsets.
constexpr double kProbeEnergy = 0.95625;
// The squares on one side add up to 0.478125 and all eight to 0.95625, which is kProbeEnergy. A
// curve of slope 1 therefore gets a compensation of exactly 1, apart from rounding.
constexpr double kProbeOffsets[8] = {-0.6, -0.3, -0.15, -0.075, 0.6, 0.3, 0.15, 0.075};

// This is 24 at v = 0 and grows from there for positive v, so 24 / poly(v) falls from 1 towards 0.
// Callers pass only non-negative arguments, negating the others first.
inline double poly(double v)
{
    return (((v + 3.0) * v + 6.0) * v + 12.0) * v + 24.0;
}

inline double sigmoid(double u)
{
    return u >= 0.0 ? 1.0 - 24.0 / poly(u) : -(1.0 - 24.0 / poly(-u));
}

// The factor 2 in the argument cancels the sigmoid's slope of 1/2 at zero, so the bend leaves the
// straight part with slope 1 and without a corner. With t = 0.25, r = 0.75 and v = 1 the argument
// is 2, poly gives 112, and the result is 0.25 + 0.75 * (1 - 24/112), about 0.839.
inline double knee(double v, double t, double r)
{
    if (v > t)
        return t + r * (1.0 - 24.0 / poly(2.0 * (v - t) / r));
    if (v < -t)
        return -(t + r * (1.0 - 24.0 / poly(-2.0 * (v + t) / r)));
    return v;
}

// Solves for the coefficient at which a one-pole low-pass has half power at freq. It is 0 at
// frequency 0 and about 0.83 at half the sample rate, so 1 minus it stays positive in that range.
inline double onePoleCoef(double freq, double sampleRate)
{
    const double c = std::cos(kTwoPi * freq / sampleRate);
    return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

// The curve as the kernel bodies compute it, here for the rest state: a
// lane computes the same bits at any vector width.
using Vec = double __attribute__((vector_size(16)));

#include "Audio/Processes/ModXOTubeCurve.inl"

inline double crossWeight(double u)
{
    return crossWeight(splat(u))[0];
}

inline double kneeFast(double v, double t, double r)
{
    return kneeFast(splat(v), splat(t), splat(r))[0];
}

XOTubeLaneCoefs laneCoefs(const CModXOTubeModule& m, bool feedback)
{
    // The standard kernel takes its output from the second high-pass of the
    // DC blocker; the first high-pass's factor 1 - dc is folded into the
    // compensation.
    const double pass = 1.0 - m.dcCoef;
    const double comp = feedback ? 1.0 : pass;
    XOTubeLaneCoefs k;
    k.g = m.c1.gain;
    k.dg = m.delta.gain;
    k.b = m.c1.biasPoint;
    k.db = m.delta.biasPoint;
    k.t = m.c1.threshold;
    k.dt = m.delta.threshold;
    k.r = m.c1.range;
    k.dr = m.delta.range;
    k.c = m.c1.compensation * comp;
    k.dc = m.delta.compensation * comp;
    k.dcCoef = m.dcCoef;
    k.passCoef = pass;
    k.lp = m.lpCoef;
    k.xb0 = m.xb0;
    k.xb1 = m.xb1;
    k.xb2 = m.xb2;
    k.xa1 = m.xa1;
    k.xa2 = m.xa2;
    // The kernel takes gain and bias doubled. The rest weight in update doubles the bias as well,
    // and the two must agree or the rest state no longer fits the kernel.
    k.crossGain = 2.0 * m.xoverGain;
    k.crossBias = 2.0 * m.xoverBias;
    return k;
}

// A missing input reads these zeros at every index (its index mask is 0):
// as many as the widest body reads at once.
constexpr double kNoInput[kXOTubeLanes / kXOTubeVectors] = {};

bool hasAvx2()
{
    uint64_t mask = 0;
    fftQueryCpuFeatures(&mask, nullptr);
    // The processor flag alone is not enough: the operating system must also save the wide
    // registers, so both bits are required.
    const uint64_t needed = fftCpuFeature::avx2 | fftCpuFeature::avxOsSupport;
    return (mask & needed) == needed;
}

bool hasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

// The body in use: -1 until the first run or choice.
std::atomic<int> activeBody {-1};

void (*bodyFunction(XOTubeBody body))(XOTubeRun&)
{
    switch (body) {
    case XOTubeBody::avx512:
        return xoTubeRunAvx512;
    case XOTubeBody::avx2:
        return xoTubeRunAvx2;
    default:
        return xoTubeRunSse2;
    }
}

} // namespace

double xoTubeSigmoid(double u)
{
    return sigmoid(u);
}

double xoTubeKnee(double v, double t, double r)
{
    return knee(v, t, r);
}

XOTubeCharacteristic xoTubeCharacteristic(double limit, double bias, double kneeValue, double gain)
{
    XOTubeCharacteristic c;
    c.gain = gain;
    c.biasPoint = bias * limit;
    // Holding the knee above 1 keeps the range positive for any positive limit. A limit of 1 with
    // a knee of 4 gives threshold 0.25 and range 0.75, which together make up the limit again.
    c.threshold = limit / std::fmax(kneeValue, 1.0001);
    c.range = limit - c.threshold;
    const double f0 = knee(c.biasPoint, c.threshold, c.range);
    double sum = 0.0;
    // Measures how far the curve moves around its bias point. The offsets are scaled by gain just
    // as a signal would be, so when every probe stays on the straight part, a gain of 2 makes the
    // sum four times kProbeEnergy and the compensation 0.5.
    for (double delta : kProbeOffsets) {
        const double d = knee(c.biasPoint + delta * gain, c.threshold, c.range) - f0;
        sum += d * d;
    }
    // A flat curve (zero gain or limit) has no slope to compensate: it stays
    // silent instead of turning into infinities.
    c.compensation = sum > 0.0 ? std::sqrt(kProbeEnergy / sum) : 0.0;
    return c;
}

double xoTubeLowpassCoef(double freq, double sampleRate)
{
    const double w = kTwoPi * freq / sampleRate;
    const double s = std::sin(w);
    const double co = std::cos(w);
    double lo = 0.0, hi = 1.0, c = 0.5;
    // Bisects for the coefficient. test is the wanted squared gain divided by the one that c gives
    // at freq, so a value above 1 means too much damping and c must rise. The search stops within
    // about 0.2 per cent. At frequency 0 the gain is 1 for every c, so the test cannot be met and
    // c shrinks until the loop bound ends it.
    for (int32_t i = 0; i < kXOTubeMaxBisection; ++i) {
        c = 0.5 * (lo + hi);
        const double a = (c - 1.0) * s;
        const double b = c * co + 1.0 - co;
        const double test = (a * a + b * b) * kLowpassSquaredGain / (c * c);
        if (test > 1.002001)
            lo = c;
        else if (test < 0.998001)
            hi = c;
        else
            break;
    }
    return c;
}

CAudioProcessBase* CModXOTubeDef::createProcess()
{
    return new CModXOTube();
}

void CModXOTubeModule::registerParams()
{
    for (int32_t i = 0; i < kXOTubeParamCount; ++i) {
        regModuleParam(terminal, i, params[i]);
        setChangedFlag(i, &changed[i]);
    }
}

double CModXOTubeModule::read(int32_t index, double fallback) const
{
    return readParamValue(params[index], group, elementIndex, fallback);
}

// The order matters: the characteristics come first, then all changes to their compensation, then
// the differences, then the rest state, which uses those differences. The closing reset discards
// the running filter state, so each update starts the module from rest.
void CModXOTubeModule::update()
{
    const double limit1 = read(kXOTubeLimit1, 1.0), bias1 = read(kXOTubeBias1, 0.0), knee1 = read(kXOTubeKnee1, 4.0);
    const double limit2 = read(kXOTubeLimit2, 1.0), bias2 = read(kXOTubeBias2, 0.0), knee2 = read(kXOTubeKnee2, 4.0);
    const double gain2 = read(kXOTubeGain2, 1.0);
    hpFreq = read(kXOTubeHpFreq, 5.0);
    hpFeedback = read(kXOTubeHpFeedback, 0.0) >= 0.5;
    lpEnable = read(kXOTubeLpEnable, 0.0) >= 0.5;
    lpFreq = read(kXOTubeLpFreq, 20000.0);
    xoverGain = read(kXOTubeXoverGain, 1.0);
    xoverBias = read(kXOTubeXoverBias, 0.0);
    xoverFltFreq = read(kXOTubeXoverFltFreq, 3000.0);
    xoverFltBw = read(kXOTubeXoverFltBw, 2.0);
    const double inGain = read(kXOTubeInGain, 1.0), inBias = read(kXOTubeInBias, 0.0);
    xoverMon = read(kXOTubeXoverMon, 0.0) >= 0.5;
    outGain1 = read(kXOTubeOutGain1, 1.0);
    ogEnable = read(kXOTubeOgEnable, 0.0) >= 0.5;
    for (int32_t i = 0; i < 3; ++i)
        outGainCorr[i] = read(kXOTubeOutGainCorr1 + i, 0.0);
    outGain = read(kXOTubeOutGain, 1.0);
    for (uint8_t& c : changed)
        c = 0;

    // The input bias shifts both characteristics, while gain2 scales only the second.
    c1 = xoTubeCharacteristic(limit1, bias1 + inBias, knee1, inGain);
    c2 = xoTubeCharacteristic(limit2, bias2 + inBias, knee2, gain2 * inGain);

    dcCoef = onePoleCoef(hpFreq, sampleRate);
    lpCoef = lpEnable ? xoTubeLowpassCoef(lpFreq, sampleRate) : 1.0;

    if (ogEnable) {
        const double root = std::sqrt(outGain1);
        // Characteristic 1 takes its level from characteristic 2, so it must be set before that
        // value is overwritten. An outGain1 of 4 has root 2: the first gets twice the second's
        // compensation and the second half of it, a ratio of 4. An outGain1 of 0 silences both.
        c1.compensation = root * c2.compensation;
        c2.compensation = root > 0.0 ? c2.compensation / root : 0.0;
    }
    const double db = gainToDb(inGain);
    // The correction is in decibels and proportional to the input gain, with an extra term for the
    // part above 30 dB. At 40 dB, with a second factor of -0.5 and a third of 0.1, it is -20 + 1 =
    // -19 dB.
    double corr = db < 0.0 ? db * outGainCorr[0] : db * outGainCorr[1];
    if (db > 30.0)
        corr += (db - 30.0) * outGainCorr[2];
    const double levelGain = std::exp(corr * kNeperPerDb) * outGain;
    c1.compensation *= levelGain;
    c2.compensation *= levelGain;

    // Blending is c1 plus weight times delta, so weight 0 gives c1 and weight 1 gives c2. The
    // compensations must be final by now.
    delta.gain = c2.gain - c1.gain;
    delta.biasPoint = c2.biasPoint - c1.biasPoint;
    delta.compensation = c2.compensation - c1.compensation;
    delta.threshold = c2.threshold - c1.threshold;
    delta.range = c2.range - c1.range;

    const double w0 = kTwoPi * xoverFltFreq / sampleRate;
    const double sw = std::sin(w0), cw = std::cos(w0);
    // Takes the bandwidth in octaves. The division by sw needs a crossover frequency strictly
    // between 0 and half the sample rate.
    const double alpha = sw * std::sinh(kHalfLn2 * xoverFltBw * w0 / sw);
    BiquadCoefs crossover;
    rbjLowPass(crossover, cw, alpha);
    double x[5];
    biquadRecursionCoefs(crossover, x);
    xb0 = x[0];
    xb1 = x[1];
    xb2 = x[2];
    xa1 = x[3];
    xa2 = x[4];

    // The rest state is what the kernel computes from silence, to the bit,
    // so that silence after an update stays exactly silent.
    restWeight = crossWeight(2.0 * xoverBias);
    const double b = c1.biasPoint + restWeight * delta.biasPoint;
    // With the feedback loop the rest value is the bias referred back to the input: a bias of 0.1
    // at gain 2 rests at 0.05. Otherwise it is the curve's own output at the blended bias point.
    if (hpFeedback) {
        const double g = c1.gain + restWeight * delta.gain;
        restValue = g != 0.0 ? b / g : 0.0;
    } else {
        restValue = kneeFast(b, c1.threshold + restWeight * delta.threshold, c1.range + restWeight * delta.range);
    }
    // Monitoring takes precedence over feedback here, but hpFeedback still decides the rest value
    // above and the compensation in laneCoefs.
    kernel = xoverMon ? Kernel::monitor : hpFeedback ? Kernel::feedback : Kernel::standard;
    reset();
}

void CModXOTubeModule::reset()
{
    state = State();
    state.d1 = restValue;
}

bool CModXOTubeModule::clearNonFiniteState()
{
    const State& s = state;
    if (std::isfinite(s.d1) && std::isfinite(s.d2) && std::isfinite(s.s) && std::isfinite(s.p) &&
        std::isfinite(s.w1) && std::isfinite(s.w2))
        return false;
    // The whole state goes back to rest, not just the bad value, because the recursions may
    // already have carried it into the others.
    reset();
    return true;
}

void CModXOTubeModule::process()
{
    CModXOTubeModule* self = this;
    processXOTubeLanes(&self, 1);
}

// runOnce takes kernel, feedback and block length from the first module of a run, so all three
// must match. Two monitoring modules can have the same kernel and still differ in feedback.
bool xoTubeCanPair(const CModXOTubeModule& a, const CModXOTubeModule& b)
{
    return a.kernel == b.kernel && a.hpFeedback == b.hpFeedback && a.blockLength == b.blockLength;
}

bool xoTubeBodyAvailable(XOTubeBody body)
{
    switch (body) {
    case XOTubeBody::sse2:
        return true;
    case XOTubeBody::avx2:
        return hasAvx2();
    case XOTubeBody::avx512:
        return hasAvx512();
    }
    return false;
}

XOTubeBody xoTubeActiveBody()
{
    // Threads that both find -1 detect the same processor and so store the same body. No other
    // data depends on the store, so relaxed order is enough.
    int body = activeBody.load(std::memory_order_relaxed);
    if (body < 0) {
        body = int(hasAvx512() ? XOTubeBody::avx512 : hasAvx2() ? XOTubeBody::avx2 : XOTubeBody::sse2);
        activeBody.store(body, std::memory_order_relaxed);
    }
    return XOTubeBody(body);
}

bool xoTubeSelectBody(XOTubeBody body)
{
    if (!xoTubeBodyAvailable(body))
        return false;
    activeBody.store(int(body), std::memory_order_relaxed);
    return true;
}

// Has a side effect: returning a gain's factor also sets inputScaled on that gain module, so the
// caller must apply the factor in this block or the gain is lost. Each check that fails returns 1
// before the flag is touched.
double xoTubeDrainGain(CModXOTubeModule& m)
{
    auto* saturator = dynamic_cast<CModXOTube*>(m.terminal);
    if (!saturator || saturator->crossfadingSlots.count > 0 || saturator->outputLinks.count != 1 ||
        saturator->outputLinks[0].destPort != 0 || m.outputCount != 1)
        return 1.0;
    auto* gain = dynamic_cast<CModGain*>(saturator->outputLinks[0].destination);
    const PortInput* record = saturator->fedRecords[0];
    const int32_t code = m.outputs[0].code;
    if (!gain || !record || code < 0 || code >= kMaxChannelCodes || !record->slotTable[code] ||
        !gain->readsSoleSenderAsDelivered())
        return 1.0;
    const ChannelDesc* slot = record->slotTable[code];
    // Finds the gain module that reads this very output by comparing channel pointers. It must be
    // active, unmuted and have a single output, or the gain does its own work.
    for (int32_t k = 0; k < gain->flatModules.count; ++k) {
        auto* g = static_cast<CModGainModule*>(gain->flatModules[k]);
        if (g->inputCount < 1 || !g->inputChannels[0] || *g->inputChannels[0] != slot)
            continue;
        if (!g->isActive || g->isMuted || g->outputCount != 1)
            return 1.0;
        g->inputScaled = true;
        return g->factor;
    }
    return 1.0;
}

namespace {

// One run of the body: count modules, at most its lanes.
void runOnce(XOTubeBody body, CModXOTubeModule* const* modules, int32_t count)
{
    XOTubeRun run;
    run.lanes = count;
    run.samples = modules[0]->blockLength > 0 ? modules[0]->blockLength : 0;
    run.kernel = modules[0]->kernel;
    run.feedback = modules[0]->hpFeedback;
    for (int32_t lane = 0; lane < count; ++lane) {
        CModXOTubeModule* m = modules[lane];
        const double* in = m->inputBlock(0);
        run.in[lane] = in ? in : kNoInput;
        // The mask is combined with the sample index: -1 keeps each index as it is, 0 holds the
        // reads at the start of the zeros.
        run.inMask[lane] = in ? -1 : 0;
        run.out[lane] = allocSampleBlock(m->poolRow, run.samples);
        run.coefs[lane] = laneCoefs(*m, run.feedback);
        // A gain's product put off to this block only.
        run.coefs[lane].feed = in ? m->feedGain : 1.0;
        // The factor must be read before this, and cleared even without an input, so that it
        // cannot reach the next block.
        m->feedGain = 1.0;
        run.coefs[lane].drain = xoTubeDrainGain(*m);
        run.gains = run.gains || run.coefs[lane].feed != 1.0 || run.coefs[lane].drain != 1.0;
        run.state[lane] = m->state;
    }
    bodyFunction(body)(run);
    for (int32_t lane = 0; lane < count; ++lane) {
        modules[lane]->state = run.state[lane];
        modules[lane]->outputs[0].block = run.out[lane];
    }
}

} // namespace

int32_t xoTubeBodyLanes(XOTubeBody body)
{
    // The result must not exceed kXOTubeLanes, the size of the arrays in XOTubeRun; the widest
    // body reaches it exactly.
    return kXOTubeVectors * (body == XOTubeBody::avx512 ? 8 : body == XOTubeBody::avx2 ? 4 : 2);
}

void processXOTubeLanes(CModXOTubeModule* const* modules, int32_t count)
{
    const XOTubeBody body = xoTubeActiveBody();
    const int32_t lanes = xoTubeBodyLanes(body);
    // The last run takes what is left: 20 modules on the AVX2 body go as 16 and then 4.
    for (int32_t k = 0; k < count; k += lanes)
        runOnce(body, modules + k, std::min(lanes, count - k));
}

void processXOTubeModules(CAudioModule* const* modules, int32_t count)
{
    int32_t k = 0;
    while (k < count) {
        CModXOTubeModule* run[kXOTubeLanes];
        run[0] = static_cast<CModXOTubeModule*>(modules[k]);
        int32_t n = 1;
        // Only neighbours are joined, each compared with the first of the run, so the order is
        // kept. Two standard modules, one feedback and one standard give runs of 2, 1 and 1.
        while (n < kXOTubeLanes && k + n < count &&
            xoTubeCanPair(*run[0], *static_cast<CModXOTubeModule*>(modules[k + n]))) {
            run[n] = static_cast<CModXOTubeModule*>(modules[k + n]);
            ++n;
        }
        processXOTubeLanes(run, n);
        k += n;
    }
}

void CModXOTube::processModules()
{
    // Lengths are set on all modules first, because grouping compares them and runOnce sizes the
    // output blocks by them.
    for (int32_t k = 0; k < flatModules.count; ++k)
        flatModules[k]->blockLength = blockLength;
    processXOTubeModules(flatModules.begin(), flatModules.count);
}

// Unlike processModules this sets no block length, so the modules must arrive with theirs already
// in place. They must all be CModXOTubeModule objects, since the casts are unchecked.
void CModXOTube::processModuleBatch(CAudioModule* const* modules, int32_t count)
{
    processXOTubeModules(modules, count);
}

} // namespace dax
