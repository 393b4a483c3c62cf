#include "Audio/Processes/ModXOTube.h"

#include <cmath>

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

// Everything one kernel run reads, copied so that the loop keeps it in
// registers.
struct Coefs {
    XOTubeCharacteristic c1, delta;
    double dc, lp, xb0, xb1, xb2, xa1, xa2, xoverGain, xoverBias;
};

template <CModXOTubeModule::Kernel K, bool Feedback>
void runKernel(const Coefs& k, CModXOTubeModule::State& st, const double* __restrict in, double* __restrict out,
    int32_t count)
{
    double d1 = st.d1, d2 = st.d2, s = st.s, p = st.p, w1 = st.w1, w2 = st.w2;
    for (int32_t i = 0; i < count; ++i) {
        const double w = p + k.xa1 * w1 + k.xa2 * w2;
        const double filtered = k.xb0 * w + k.xb1 * w1 + k.xb2 * w2;
        w2 = w1;
        w1 = w;
        const double weight = 0.5 + 0.5 * sigmoid(2.0 * (filtered * k.xoverGain + k.xoverBias));
        s += k.lp * ((in ? in[i] : 0.0) - s);
        const double x = s;
        const double g = k.c1.gain + weight * k.delta.gain;
        const double b = k.c1.biasPoint + weight * k.delta.biasPoint;
        const double t = k.c1.threshold + weight * k.delta.threshold;
        const double r = k.c1.range + weight * k.delta.range;
        const double c = k.c1.compensation + weight * k.delta.compensation;
        double result;
        if (Feedback) {
            const double y = knee(g * (x - d1) + b, t, r);
            d1 += k.dc * y;
            result = c * y;
        } else {
            const double y = knee(g * x + b, t, r);
            d1 += k.dc * (y - d1);
            const double o = c * (y - d1);
            d2 += k.dc * (o - d2);
            result = o - d2;
        }
        p = result;
        out[i] = K == CModXOTubeModule::Kernel::monitor ? weight : result;
    }
    st.d1 = d1;
    st.d2 = d2;
    st.s = s;
    st.p = p;
    st.w1 = w1;
    st.w2 = w2;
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

    restWeight = 0.5 + 0.5 * sigmoid(2.0 * xoverBias);
    const double b = c1.biasPoint + restWeight * delta.biasPoint;
    if (hpFeedback) {
        const double g = c1.gain + restWeight * delta.gain;
        restValue = g != 0.0 ? b / g : 0.0;
    } else {
        restValue = knee(b, c1.threshold + restWeight * delta.threshold, c1.range + restWeight * delta.range);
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
    const int32_t n = blockLength > 0 ? blockLength : 0;
    double* out = allocSampleBlock(poolRow, n);
    const double* in = inputBlock(0);
    const Coefs k = {c1, delta, dcCoef, lpCoef, xb0, xb1, xb2, xa1, xa2, xoverGain, xoverBias};
    switch (kernel) {
    case Kernel::standard:
        runKernel<Kernel::standard, false>(k, state, in, out, n);
        break;
    case Kernel::feedback:
        runKernel<Kernel::feedback, true>(k, state, in, out, n);
        break;
    case Kernel::monitor:
        if (hpFeedback)
            runKernel<Kernel::monitor, true>(k, state, in, out, n);
        else
            runKernel<Kernel::monitor, false>(k, state, in, out, n);
        break;
    }
    outputs[0].block = out;
}

} // namespace dax
