#include "Audio/Processes/ModXOTube.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace dax {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Squared gain of the input low-pass at its frequency: e^-0.1.
constexpr double kLowpassSquaredGain = 0.9048374180359596;
// Twice the sum of the squared probe offsets.
constexpr double kProbeEnergy = 0.95625;
constexpr double kProbeOffsets[8] = {-0.6, -0.3, -0.15, -0.075, 0.6, 0.3, 0.15, 0.075};

inline double poly(double v)
{
    return (((v + 3.0) * v + 6.0) * v + 12.0) * v + 24.0;
}

inline double sigmoid(double u)
{
    return u >= 0.0 ? 1.0 - 24.0 / poly(u) : -(1.0 - 24.0 / poly(-u));
}

inline double knee(double v, double t, double r)
{
    if (v > t)
        return t + r * (1.0 - 24.0 / poly(2.0 * (v - t) / r));
    if (v < -t)
        return -(t + r * (1.0 - 24.0 / poly(-2.0 * (v + t) / r)));
    return v;
}

inline double onePoleCoef(double freq, double sampleRate)
{
    const double c = std::cos(kTwoPi * freq / sampleRate);
    return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

// Two channels share one run of the kernel, one per lane of a pair of
// doubles: each sample's work is a long chain of dependent steps (the
// crossover filter feeds on the previous output), so two independent chains
// side by side take hardly longer than one. The steps below are the curve
// and filter formulas rearranged for a shorter chain: one division per curve
// instead of two, polynomials split into halves that run in parallel, the
// DC blocker's output as one product of the incoming difference.
using Pair = double __attribute__((vector_size(16)));
using PairMask = decltype(Pair {} < Pair {});

constexpr PairMask kSignBit = PairMask {} | std::numeric_limits<int64_t>::min();

inline Pair splat(double v)
{
    return Pair {v, v};
}

inline Pair magnitude(Pair v)
{
    return Pair(PairMask(v) & ~kSignBit);
}

// The magnitude of m with the sign of s.
inline Pair withSign(Pair m, Pair s)
{
    return Pair((PairMask(m) & ~kSignBit) | (PairMask(s) & kSignBit));
}

inline Pair select(PairMask m, Pair a, Pair b)
{
    return Pair((PairMask(a) & m) | (PairMask(b) & ~m));
}

// poly(x) = x^4 + 3x^3 + 6x^2 + 12x + 24 in two halves.
template <typename T> inline T polyFast(T x)
{
    const T x2 = x * x;
    return x2 * (x2 + (3.0 * x + 6.0)) + (12.0 * x + 24.0);
}

// The crossover weight 0.5 + 0.5 sigmoid(u).
inline Pair crossWeight(Pair u)
{
    return splat(0.5) + withSign(splat(0.5) - splat(12.0) / polyFast(magnitude(u)), u);
}

inline double crossWeight(double u)
{
    return crossWeight(splat(u))[0];
}

// Beyond this the curve's excess is its range to the last bit, and the
// rational form below would overflow.
constexpr double kKneeFar = 1e60;

// knee(v, t, r): with m = 2 (|v| - t), the excess over t is
// r (1 - 24 / poly(m / r)), written with the powers of r so that one
// division remains: r m N / (m N + 24 r^4), N = m^3 + 3m^2 r + 6m r^2 + 12r^3.
inline Pair kneeFast(Pair v, Pair t, Pair r)
{
    const Pair a = magnitude(v) - t;
    const Pair m = a + a;
    const Pair r2 = r * r;
    const Pair n = (m * m) * (m + 3.0 * r) + r2 * (6.0 * m + 12.0 * r);
    const Pair q = m * n + 24.0 * (r2 * r2);
    Pair excess = (r * m) * n / q;
    excess = select(q > 0.0, excess, splat(0.0));
    excess = select(m < kKneeFar, excess, r);
    return select(a > 0.0, withSign(t + excess, v), v);
}

inline double kneeFast(double v, double t, double r)
{
    return kneeFast(splat(v), splat(t), splat(r))[0];
}

// Everything one kernel run reads, one lane per channel.
struct Coefs {
    Pair g, dg, b, db, t, dt, r, dr, c, dc;
    Pair dcCoef, passCoef, lp, xb0, xb1, xb2, xa1, xa2, crossGain, crossBias;
};

inline void setLane(Coefs& k, int lane, const CModXOTubeModule& m, bool feedback)
{
    // The standard kernel takes its output from the second high-pass of the
    // DC blocker; the first high-pass's factor 1 - dc is folded into the
    // compensation.
    const double pass = 1.0 - m.dcCoef;
    const double comp = feedback ? 1.0 : pass;
    k.g[lane] = m.c1.gain;
    k.dg[lane] = m.delta.gain;
    k.b[lane] = m.c1.biasPoint;
    k.db[lane] = m.delta.biasPoint;
    k.t[lane] = m.c1.threshold;
    k.dt[lane] = m.delta.threshold;
    k.r[lane] = m.c1.range;
    k.dr[lane] = m.delta.range;
    k.c[lane] = m.c1.compensation * comp;
    k.dc[lane] = m.delta.compensation * comp;
    k.dcCoef[lane] = m.dcCoef;
    k.passCoef[lane] = pass;
    k.lp[lane] = m.lpCoef;
    k.xb0[lane] = m.xb0;
    k.xb1[lane] = m.xb1;
    k.xb2[lane] = m.xb2;
    k.xa1[lane] = m.xa1;
    k.xa2[lane] = m.xa2;
    k.crossGain[lane] = 2.0 * m.xoverGain;
    k.crossBias[lane] = 2.0 * m.xoverBias;
}

// Up to kXOTubeLanes channels: P pairs, the second lane of the last pair
// repeating the first when the count is odd (it then computes the same
// values twice).
template <int P> struct LaneSet {
    CModXOTubeModule* module[2 * P];
    const double* in[2 * P];
    double* out[2 * P];
    Coefs k[P];
};

template <CModXOTubeModule::Kernel K, bool Feedback, int P> void runKernel(const LaneSet<P>& l, int32_t count)
{
    Pair d1[P], d2[P], s[P], p[P], w1[P], w2[P];
    for (int q = 0; q < P; ++q) {
        const CModXOTubeModule::State& a = l.module[2 * q]->state;
        const CModXOTubeModule::State& b = l.module[2 * q + 1]->state;
        d1[q] = Pair {a.d1, b.d1};
        d2[q] = Pair {a.d2, b.d2};
        s[q] = Pair {a.s, b.s};
        p[q] = Pair {a.p, b.p};
        w1[q] = Pair {a.w1, b.w1};
        w2[q] = Pair {a.w2, b.w2};
    }
    for (int32_t i = 0; i < count; ++i) {
        // The pairs' chains are independent: unrolled, they overlap.
#pragma GCC unroll 4
        for (int q = 0; q < P; ++q) {
            const Coefs& k = l.k[q];
            const Pair fromState = k.xa1 * w1[q] + k.xa2 * w2[q];
            const Pair w = p[q] + fromState;
            const Pair filtered = k.xb0 * w + (k.xb1 * w1[q] + k.xb2 * w2[q]);
            w2[q] = w1[q];
            w1[q] = w;
            const Pair weight = crossWeight(filtered * k.crossGain + k.crossBias);
            const double* in0 = l.in[2 * q];
            const double* in1 = l.in[2 * q + 1];
            const Pair x = {in0 ? in0[i] : 0.0, in1 ? in1[i] : 0.0};
            s[q] += k.lp * (x - s[q]);
            const Pair drive = Feedback ? s[q] - d1[q] : s[q];
            const Pair v = (k.g * drive + k.b) + weight * (k.dg * drive + k.db);
            const Pair y = kneeFast(v, k.t + weight * k.dt, k.r + weight * k.dr);
            const Pair c = k.c + weight * k.dc;
            Pair result;
            if (Feedback) {
                d1[q] += k.dcCoef * y;
                result = c * y;
            } else {
                const Pair e1 = y - d1[q];
                d1[q] += k.dcCoef * e1;
                const Pair e2 = c * e1 - d2[q];
                d2[q] += k.dcCoef * e2;
                result = k.passCoef * e2;
            }
            p[q] = result;
            const Pair o = K == CModXOTubeModule::Kernel::monitor ? weight : result;
            l.out[2 * q + 1][i] = o[1];
            l.out[2 * q][i] = o[0];
        }
    }
    // Lane 0 last: a repeated module keeps what its own lane computed.
    for (int lane = 2 * P - 1; lane >= 0; --lane) {
        CModXOTubeModule::State& st = l.module[lane]->state;
        const int q = lane / 2, e = lane % 2;
        st.d1 = d1[q][e];
        st.d2 = d2[q][e];
        st.s = s[q][e];
        st.p = p[q][e];
        st.w1 = w1[q][e];
        st.w2 = w2[q][e];
    }
}

template <int P> void runLanes(CModXOTubeModule* const* modules, int32_t count)
{
    LaneSet<P> l;
    const int32_t n = modules[0]->blockLength > 0 ? modules[0]->blockLength : 0;
    for (int lane = 0; lane < 2 * P; ++lane) {
        const bool repeat = lane >= count;
        CModXOTubeModule* m = repeat ? modules[count - 1] : modules[lane];
        l.module[lane] = m;
        l.in[lane] = m->inputBlock(0);
        l.out[lane] = repeat ? l.out[lane - 1] : allocSampleBlock(m->poolRow, n);
    }
    const bool feedback = modules[0]->hpFeedback;
    for (int q = 0; q < P; ++q) {
        setLane(l.k[q], 0, *l.module[2 * q], feedback);
        setLane(l.k[q], 1, *l.module[2 * q + 1], feedback);
    }
    switch (modules[0]->kernel) {
    case CModXOTubeModule::Kernel::standard:
        runKernel<CModXOTubeModule::Kernel::standard, false, P>(l, n);
        break;
    case CModXOTubeModule::Kernel::feedback:
        runKernel<CModXOTubeModule::Kernel::feedback, true, P>(l, n);
        break;
    case CModXOTubeModule::Kernel::monitor:
        if (feedback)
            runKernel<CModXOTubeModule::Kernel::monitor, true, P>(l, n);
        else
            runKernel<CModXOTubeModule::Kernel::monitor, false, P>(l, n);
        break;
    }
    for (int32_t lane = 0; lane < count; ++lane)
        modules[lane]->outputs[0].block = l.out[lane];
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
    c.threshold = limit / std::fmax(kneeValue, 1.0001);
    c.range = limit - c.threshold;
    const double f0 = knee(c.biasPoint, c.threshold, c.range);
    double sum = 0.0;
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

void CModXOTubeModule::update()
{
    const double limit1 = read(0, 1.0), bias1 = read(1, 0.0), knee1 = read(2, 4.0);
    const double limit2 = read(3, 1.0), bias2 = read(4, 0.0), knee2 = read(5, 4.0), gain2 = read(6, 1.0);
    hpFreq = read(7, 5.0);
    hpFeedback = read(8, 0.0) >= 0.5;
    lpEnable = read(9, 0.0) >= 0.5;
    lpFreq = read(10, 20000.0);
    xoverGain = read(11, 1.0);
    xoverBias = read(12, 0.0);
    xoverFltFreq = read(13, 3000.0);
    xoverFltBw = read(14, 2.0);
    const double inGain = read(15, 1.0), inBias = read(16, 0.0);
    xoverMon = read(17, 0.0) >= 0.5;
    outGain1 = read(18, 1.0);
    ogEnable = read(19, 0.0) >= 0.5;
    for (int32_t i = 0; i < 3; ++i)
        outGainCorr[i] = read(20 + i, 0.0);
    outGain = read(23, 1.0);
    for (uint8_t& c : changed)
        c = 0;

    c1 = xoTubeCharacteristic(limit1, bias1 + inBias, knee1, inGain);
    c2 = xoTubeCharacteristic(limit2, bias2 + inBias, knee2, gain2 * inGain);

    dcCoef = onePoleCoef(hpFreq, sampleRate);
    lpCoef = lpEnable ? xoTubeLowpassCoef(lpFreq, sampleRate) : 1.0;

    if (ogEnable) {
        const double root = std::sqrt(outGain1);
        c1.compensation = root * c2.compensation;
        c2.compensation = root > 0.0 ? c2.compensation / root : 0.0;
    }
    const double db = std::log(inGain) * 8.685889638065037;
    double corr = db < 0.0 ? db * outGainCorr[0] : db * outGainCorr[1];
    if (db > 30.0)
        corr += (db - 30.0) * outGainCorr[2];
    const double levelGain = std::exp(corr * 0.11512925464970228) * outGain;
    c1.compensation *= levelGain;
    c2.compensation *= levelGain;

    delta.gain = c2.gain - c1.gain;
    delta.biasPoint = c2.biasPoint - c1.biasPoint;
    delta.compensation = c2.compensation - c1.compensation;
    delta.threshold = c2.threshold - c1.threshold;
    delta.range = c2.range - c1.range;

    const double w0 = kTwoPi * xoverFltFreq / sampleRate;
    const double sw = std::sin(w0), cw = std::cos(w0);
    const double alpha = sw * std::sinh(0.34657359027997264 * xoverFltBw * w0 / sw);
    xb0 = xb2 = (1.0 - cw) / 2.0 / (1.0 + alpha);
    xb1 = (1.0 - cw) / (1.0 + alpha);
    xa1 = 2.0 * cw / (1.0 + alpha);
    xa2 = (alpha - 1.0) / (1.0 + alpha);

    // The rest state is what the kernel computes from silence, to the bit,
    // so that silence after an update stays exactly silent.
    restWeight = crossWeight(2.0 * xoverBias);
    const double b = c1.biasPoint + restWeight * delta.biasPoint;
    if (hpFeedback) {
        const double g = c1.gain + restWeight * delta.gain;
        restValue = g != 0.0 ? b / g : 0.0;
    } else {
        restValue = kneeFast(b, c1.threshold + restWeight * delta.threshold, c1.range + restWeight * delta.range);
    }
    kernel = xoverMon ? Kernel::monitor : hpFeedback ? Kernel::feedback : Kernel::standard;
    reset();
}

void CModXOTubeModule::reset()
{
    state = State();
    state.d1 = restValue;
}

void CModXOTubeModule::process()
{
    CModXOTubeModule* self = this;
    processXOTubeLanes(&self, 1);
}

bool xoTubeCanPair(const CModXOTubeModule& a, const CModXOTubeModule& b)
{
    return a.kernel == b.kernel && a.hpFeedback == b.hpFeedback && a.blockLength == b.blockLength;
}

void processXOTubeLanes(CModXOTubeModule* const* modules, int32_t count)
{
    switch ((count + 1) / 2) {
    case 1:
        runLanes<1>(modules, count);
        break;
    case 2:
        runLanes<2>(modules, count);
        break;
    case 3:
        runLanes<3>(modules, count);
        break;
    case 4:
        runLanes<4>(modules, count);
        break;
    default:
        break;
    }
}

void processXOTubeModules(CAudioModule* const* modules, int32_t count)
{
    int32_t k = 0;
    while (k < count) {
        CModXOTubeModule* run[kXOTubeLanes];
        run[0] = static_cast<CModXOTubeModule*>(modules[k]);
        int32_t n = 1;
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
    for (int32_t k = 0; k < flatModules.count; ++k)
        flatModules[k]->blockLength = blockLength;
    processXOTubeModules(flatModules.begin(), flatModules.count);
}

void CModXOTube::processModuleBatch(CAudioModule* const* modules, int32_t count)
{
    processXOTubeModules(modules, count);
}

} // namespace dax
