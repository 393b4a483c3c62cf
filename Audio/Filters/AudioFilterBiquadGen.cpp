/*
 * Designs second-order filter sections from frequency, gain and bandwidth readings and appends
 * them as stages to a list. Each generator's init checks its type attribute, which later selects
 * the formula. generate then reads the values, has design fill a BiquadCoefs, and passes it to
 * appendBiquadStage, which scales it, drops it if a coefficient is not finite, and attaches the
 * processing op. The designs work with squared gains and with frequencies relative to the sample
 * rate, so their results depend on it and must be made anew when it changes.
 */
#include "Audio/Filters/AudioFilterBiquadGen.h"

#include "Core/System/ErrorChain.h"

#include <cmath>

namespace dax {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kPi2 = 9.869604401089358; // pi^2
constexpr double kTwoPi2 = 19.739208802178716; // 2 pi^2
constexpr double kHalfPi2 = 4.93480220054468; // pi^2 / 2
constexpr double kHalfPi4 = 48.7045455170012; // pi^4 / 2
constexpr double kPi4 = 97.40909103400243; // pi^4
constexpr double kTwoPi4 = 194.8181820680049; // 2 pi^4
// These three differ from 0.5 and 2 only in the last digits. Replacing them with the round numbers
// would alter the low bits of the coefficients.
constexpr double kHalfUp = 0.5000000000000001;
constexpr double kHalfDown = 0.4999999999999999;
constexpr double kTwoUp = 2.0000000000000004;
constexpr double kInvTwoPi = 0.15915494309189535;

double sq(double x)
{
    return x * x;
}

// The readings every biquad design needs; false when one is missing or the
// frequency lies above half the sample rate.
bool readDesignValues(const FilterGenParams& params, double sampleRate, double& freq, double& gain, double& bw)
{
    if (!params.read("freq", freq) || !params.read("gain", gain) || !params.read("bw", bw))
        return false;
    // Exactly half the sample rate still passes, for example 24000 at 48000, so the designs have
    // to cope with that edge themselves.
    return !(2.0 * freq > sampleRate);
}

// Reads the type attribute and accepts 0 through highest, inclusive. The caller supplies the
// message so that each generator reports its own error; null means success.
ErrorChain* readType(CObject* object, int32_t& type, int32_t highest, const char* message)
{
    type = object->getAttrInt("type");
    if (type < 0 || type > highest)
        return createError(nullptr, __FILE__, __LINE__, object->getFullName(), message, object->getAttrString("type"));
    return nullptr;
}

// ---- Magnus designs ----

// Bell with the gain at the Nyquist frequency of the prototype (type 0).
void designP(BiquadCoefs& c, double fc, double fl, double G, double GB, double G0)
{
    // Both tangents below reach their pole at x = 0.5: kPi * x is then pi / 2, and so is w2 *
    // kInvTwoPi. The lower cap on y keeps the band edge apart from the centre when both are
    // limited.
    const double x = std::fmin(fc, 0.49000000953674316);
    const double y = std::fmin(fl, 0.47999998927116394);
    const double w = kTwoPi * x, v = kTwoPi * y;
    const double w2 = w * w, v2 = v * v, w4 = w2 * w2, v4 = v2 * v2;
    const double G2 = G * G, GB2 = GB * GB, G02 = G0 * G0;
    const double P = (GB2 - G2) * v2 * (kPi4 + w4);
    const double Q = (G2 - G02) * w2 * kTwoPi2 * v2;
    const double R = (G02 - GB2) * kPi2 * (v4 + w4);
    // Squared gain at the Nyquist frequency, combined from the squared edge, peak and base gains
    // with the three weights above.
    const double G12 = (GB2 * Q + G2 * R + G02 * P) / (Q + R + P);
    const double G1 = std::sqrt(G12);
    const double T = std::tan(kPi * x);
    const double U = std::tan(w2 * kInvTwoPi);
    const double T2 = T * T;
    // G must differ from G0, here and in V, or the division is by zero; the Magnus design method
    // sees to that before calling.
    const double S = std::sqrt((G2 - G12) * (G2 - G02)) / std::fabs(G2 - G02);
    const double W = S * T2;
    const double V = (G02 - G12) / (U * U * (G2 - G02));
    const double E = -2.0 - V * T2 + 2.0 * S;
    const double F = T2 * G12 * E + W * (2.0 * (G0 - G1) * G1 - V * (G2 - G02) * W);
    const double sE = std::sqrt(E) * std::fabs(T), sF = std::sqrt(F);
    // The coefficients sum to 4 * W * G0 over 4 * W, so the gain at zero frequency is G0. With
    // alternating signs they give 4 * G1 over 4, so the gain at Nyquist is G1.
    c.set(W * G0 + G1 + sF, 2.0 * (W * G0 - G1), W * G0 + G1 - sF, 1.0 + W + sE, 2.0 * W - 2.0, 1.0 + W - sE);
}

// Bell matched by its half-gain points (type 1).
void designQ(BiquadCoefs& c, double fc, double fl, double G, double GB, double G0)
{
    // Frequencies are relative to Nyquist here, so 1 is half the sample rate. The cap keeps tan(x
    // * kPi / 2) away from its pole.
    double x = std::fmin(2.0 * fc, 0.99);
    double y = std::fmin(2.0 * fl, 0.98);
    // At x = 0.5 the value H2 equals G2, which makes p zero and the divisor p * q with it. Moving
    // x to 0.495 avoids this, and scaling y alike keeps the ratio of edge to centre.
    if (std::fabs(x - 0.5) < 0.01) {
        x *= 0.99;
        y *= 0.99;
    }
    const double G2 = G * G, GB2 = GB * GB, G02 = G0 * G0;
    const double x2 = x * x, y2 = y * y, x4 = x2 * x2, y4 = y2 * y2;
    const double D = G2 - GB2;
    const double J = D * y2 * (x4 + 1.0);
    const double K = (GB2 - G02) * (y4 + x4);
    const double L = (G02 - G2) * y2 * 2.0 * x2;
    const double M = D * y2 * (4.0 * x4 + 0.25);
    // H2 is the prototype's squared gain at a quarter of the sample rate and N2 the one at
    // Nyquist; the digital filter is fitted to both.
    const double H2 = (G2 * K + GB2 * L + G02 * M) / (K + L + M);
    const double N2 = (G02 * J + G2 * K + GB2 * L) / (K + L + J);
    const double p = H2 - G2, q = N2 - G2;
    const double Z = (G02 - G2) / q;
    const double T2 = sq(std::tan(x * kPi / 2.0));
    const double C1 = (G02 - H2) * T2 * q * T2 + (N2 - H2) * (G02 - G2);
    const double C2 = -(G02 - G2) * 2.0 * q * T2;
    const double C3 = p * std::sqrt(Z) * 2.0 * q * T2;
    const double sB = std::sqrt((std::sqrt(N2) * G0 * C3 + G2 * C1 + H2 * C2) / (p * q));
    const double sA = std::sqrt((C3 + C1 + C2) / (p * q));
    const double nz = std::sqrt(N2) * std::sqrt(Z), z = std::sqrt(Z);
    c.set(G0 * T2 + nz + sB, 2.0 * (G0 * T2 - nz), G0 * T2 + nz - sB, z + T2 + sA, 2.0 * (T2 - z), z + T2 - sA);
}

// Orfanidis' parametric equaliser with the prototype's gain at the Nyquist
// frequency (type 2).
void designR(BiquadCoefs& c, double fc, double dw, double G, double GB, double G0)
{
    const double w0 = kTwoPi * fc, Dw = kTwoPi * dw;
    const double G2 = G * G, GB2 = GB * GB, G02 = G0 * G0;
    const double F = std::fabs(G2 - GB2);
    const double F00 = std::fabs(GB2 - G02);
    const double m = sq(w0 * w0 - kPi2);
    // A mean of the squared base and peak gains: the further the centre lies from Nyquist, the
    // larger m and the closer G12 comes to G02. A wider band pulls it towards G2.
    const double G12 = (F * m * G02 + F00 * kPi2 * Dw * Dw * G2) / (F * m + F00 * kPi2 * Dw * Dw);
    const double G1 = std::sqrt(G12);
    const double G00 = std::fabs(G2 - G02);
    const double G01 = std::fabs(G2 - G0 * G1);
    const double G11 = std::fabs(G2 - G12);
    const double F01 = std::fabs(GB2 - G0 * G1);
    const double F11 = std::fabs(GB2 - G12);
    const double W2 = std::sqrt(G11 / G00) * sq(std::tan(kPi * fc));
    const double DW = (1.0 + std::sqrt(F00 / F11) * W2) * std::tan(kPi * dw);
    const double C = F11 * DW * DW + 2.0 * W2 * (std::sqrt(F00 * F11) - F01);
    const double D = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
    const double A = std::sqrt((C + D) / F);
    const double B = std::sqrt((G2 * C + GB2 * D) / F);
    // As in designP, these terms give exactly G0 at zero frequency and G1 at Nyquist.
    c.set(G1 + G0 * W2 + B, -2.0 * (G1 - G0 * W2), G1 + G0 * W2 - B, 1.0 + W2 + A, 2.0 * W2 - 2.0, 1.0 + W2 - A);
}

// Band-pass (type 3).
void designS(BiquadCoefs& c, double fc, double bw)
{
    // Lower band edge, bw / 2 octaves under the centre: fc = 0.25 with bw = 2 gives 0.125.
    const double fl = fc * std::pow(2.0, -bw / 2.0);
    const double x = std::fmin(fc, 0.49000000953674316);
    const double y = std::fmin(fl, 0.47999998927116394);
    const double w = kTwoPi * x, v = kTwoPi * y;
    const double w2 = w * w, v2 = v * v, w4 = w2 * w2, v4 = v2 * v2;
    const double m = kTwoPi2 * w2 * v2;
    const double n = (-kHalfDown * w4 - kHalfPi4) * v2;
    const double k = -kHalfPi2 * (v4 + w4);
    // Squared gain at Nyquist for a peak of 1; its root sM sets the numerator.
    const double M = (kHalfUp * m + k) / (n + m + k);
    const double T = std::tan(kPi * x);
    const double T2 = T * T;
    const double U = std::tan(w2 * kInvTwoPi);
    const double U2 = U * U;
    const double r = U2 * (1.0 / U2) * std::sqrt(1.0 - M);
    const double W = r * T2;
    const double V = -M / U2;
    const double E = -2.0 - V * T2 + 2.0 * r;
    const double F = T2 * M * E + (-2.0 * M - W * V) * W;
    const double sE = std::sqrt(E) * std::fabs(T), sF = std::sqrt(F), sM = std::sqrt(M);
    // The numerator sums to zero, which blocks zero frequency, and with alternating signs it gives
    // 4 * sM over 4, the wanted gain at Nyquist.
    c.set(sF + sM, -2.0 * sM, sM - sF, 1.0 + W + sE, 2.0 * W - 2.0, 1.0 + W - sE);
}

// Band-pass (type 4).
void designT(BiquadCoefs& c, double freq, double bw, double sr)
{
    const double f2 = 2.0 * freq / sr;
    double x = std::fmin(f2, 0.99);
    double y = std::fmin(std::pow(2.0, -bw / 2.0) * f2, 0.98);
    // The same step aside as in designQ: at x = 0.5 the value P becomes 1, and den contains the
    // factor P - 1.
    if (std::fabs(x - 0.5) < 0.01) {
        x *= 0.99;
        y *= 0.99;
    }
    const double x2 = x * x, y2 = y * y, x4 = x2 * x2, y4 = y2 * y2;
    const double h = kHalfUp * (x4 + y4);
    const double j = -2.0 * x2 * y2;
    // This comes to half of (x2 - y2) squared, so it vanishes when the edge meets the centre, as
    // it does for a bandwidth of 0.
    const double N = h + kHalfUp * j;
    const double B = j + h;
    const double P = N / (B + kHalfDown * y2 * (4.0 * x4 + 0.25));
    const double R = N / (B + kHalfDown * y2 * (x4 + 1.0));
    const double T2 = sq(std::tan(x * kPi / 2.0));
    const double Z = std::sqrt(-1.0 / (R - 1.0));
    const double K = T2 * (R - 1.0);
    const double L = (P - R) - P * T2 * K;
    const double den = (R - 1.0) * (P - 1.0);
    const double sB = std::sqrt((L + 2.0 * K * P) / den);
    const double sA = std::sqrt((L + 2.0 * K * (P - 1.0) * Z + 2.0 * K) / den);
    const double g = std::sqrt(R) * Z;
    c.set(sB + g, -2.0 * g, g - sB, T2 + Z + sA, 2.0 * (T2 - Z), T2 + Z - sA);
}

// Band-pass (type 5).
void designU(BiquadCoefs& c, double freq, double bw, double sr)
{
    const double x = std::fmin(freq / sr, 0.5);
    // Only the upper edge is cut at Nyquist, which narrows wide bands near the top: x = 0.4 with
    // bw = 1 has edges 0.566 and 0.283, so y becomes 0.5 and d about 0.217.
    const double y = std::fmin(std::pow(2.0, bw / 2.0) * x, 0.5);
    const double d = y - std::pow(2.0, -bw / 2.0) * x;
    const double w = kTwoPi * x;
    const double M = kTwoPi4 * d * d / (sq(w * w - kPi2) * kHalfDown + kTwoPi4 * d * d);
    const double T2 = sq(std::tan(kPi * x));
    const double Td = std::tan(kPi * d);
    const double a = std::fabs(kHalfUp - M);
    const double r = std::sqrt(std::fabs(1.0 - M));
    const double W = T2 * r;
    const double X = (std::sqrt(kHalfUp / a) * W + 1.0) * Td;
    const double Y = (std::sqrt(kHalfUp * a) - kHalfUp) * 2.0 * W + X * X * a;
    const double Z = (1.0 - r) * 2.0 * W;
    const double sA = std::sqrt((Y + Z) * kTwoUp);
    const double sB = std::sqrt((kHalfUp * Z + Y) * kTwoUp);
    const double sM = std::sqrt(M);
    c.set(sB + sM, -2.0 * sM, sM - sB, W + 1.0 + sA, 2.0 * W - 2.0, W + 1.0 - sA);
}

} // namespace

// ---------------------------------------------------------------------------

AudioFilterStage* appendBiquadStage(AudioFilterStageList& list, const BiquadCoefs& c, AudioBufferPool* owner,
    int32_t key, const QOPLOpDesc* table, int32_t processEntry)
{
    // Scaling by the first denominator coefficient makes it 1, which is why only two denominator
    // values are stored.
    const double inv = 1.0 / c.a[0];
    const double num[3] = {c.b[0] * inv, c.b[1] * inv, c.b[2] * inv};
    const double den[2] = {c.a[1] * inv, c.a[2] * inv};
    // Both checks come before appendStage, so a rejected design returns null and leaves the list
    // as it was. A zero c.a[0] ends here, too.
    for (double v : num)
        if (!std::isfinite(v))
            return nullptr;
    for (double v : den)
        if (!std::isfinite(v))
            return nullptr;
    AudioFilterStage* stage = list.appendStage();
    setFilterCoefs(stage->numerator, num, 3);
    setFilterCoefs(stage->denominator, den, 2);
    if (owner) {
        // Ops are shared by key within the owner's workspace. The first caller for a key fills in
        // the entries and later ones take the op as it stands, so a key must keep to one process
        // entry. The op holds pointers into table, which must outlive it.
        QOPLOpRecord* op = qoplFilterWorkspace(*owner)->findOrAddOp(key);
        if (!op->init) {
            op->init = &table[0];
            op->update = &table[1];
            op->process = &table[processEntry];
            op->stateSize = kQOPLBiquadStateSize;
        }
        stage->op = op;
    }
    return stage;
}

// ---------------------------------------------------------------------------
// RBJ

ErrorChain* CAudioFilterRBJGen::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The upper bound makes the cast to RbjDesign in design valid.
    if (ErrorChain* e = readType(this, type, kRbjDesignCount - 1,
            "@daxstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified."))
        return e;
    isQ = getAttrBool("is-q");
    isType2 = getAttrBool("is-type2");
    isInverted = getAttrBool("is-inverted");
    isGainQ = getAttrBool("is-gain-q");
    return nullptr;
}

RbjKernel CAudioFilterRBJGen::design(BiquadCoefs& out, double freq, double gain, double bw, double sr) const
{
    RbjValues v;
    const double w0 = kTwoPi * freq / sr;
    const double s = std::sin(w0);
    v.sinW0 = s;
    v.cosW0 = std::cos(w0);
    const double A = std::sqrt(gain);
    v.amplitude = A;
    v.radius = isGainQ ? gain : bw;
    // Q comes from the gain reading under isGainQ, otherwise from bw under isQ. At a quarter of
    // the sample rate s is 1, so Q = 2 gives alpha = 0.25, and beta = 0.5 for a gain of 1.
    if (isGainQ || isQ) {
        const double Q = isGainQ ? gain : bw;
        v.alpha = s / (2.0 * Q);
        v.beta = std::sqrt(A) * s / Q;
    } else {
        // Here bw is a bandwidth and not a Q. The factor w0 / s widens L towards Nyquist, and
        // isType2 leaves it out. In both branches beta equals 2 * sqrt(A) * alpha.
        double L = kHalfLn2 * bw;
        if (!isType2)
            L *= w0 / s;
        v.alpha = s * std::sinh(L);
        v.beta = 2.0 * std::sqrt(A) * v.alpha;
    }
    const auto which = RbjDesign(type);
    const RbjKernel kind = rbjDesign(out, which, v);
    // Negating the numerator alone flips the polarity and leaves the magnitude unchanged; other
    // designs ignore the flag.
    if (isInverted && (which == RbjDesign::kLowPass || which == RbjDesign::kHighPass))
        for (double& b : out.b)
            b = -b;
    return kind;
}

void CAudioFilterRBJGen::generate(
    AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner, double sampleRate) const
{
    double freq, gain, bw;
    // Without usable readings no stage is appended.
    if (!readDesignValues(params, sampleRate, freq, gain, bw))
        return;
    BiquadCoefs c;
    const auto kind = int32_t(design(c, freq, gain, bw, sampleRate));
    // Kind k runs on key 11 + k, the table's entry 2 + k.
    appendBiquadStage(list, c, owner, kQOPLKeyCommon + kind, kQOPLRBJOps, 2 + kind);
}

// ---------------------------------------------------------------------------
// Magnus

ErrorChain* CAudioFilterMagnusGen::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The highest type must match the switch in design, where 5 is handled by the default branch.
    return readType(this, type, 5, "@daxstr_CAudioFilterMagnusGen_init_InvalidType Invalid filter type '%1' specified.");
}

void CAudioFilterMagnusGen::design(BiquadCoefs& out, double freq, double gain, double bw, double sr) const
{
    const double fc = freq / sr;
    // The bell formulas divide by the difference between the squared peak and base gains, which is
    // zero at a gain of 1. Gains within 0.001 of it are therefore replaced by 0.999.
    const double G = std::fabs(gain - 1.0) < 0.001 ? 0.999 : gain;
    // The root halves the gain in dB, so a peak gain of 4 has its band edges at 2.
    const double GB = std::sqrt(G);
    const double G0 = 1.0;
    switch (type) {
    case 0:
        designP(out, fc, fc * std::pow(2.0, -bw / 2.0), G, GB, G0);
        break;
    case 1:
        designQ(out, fc, fc * std::pow(2.0, -bw / 2.0), G, GB, G0);
        break;
    case 2:
        // designR takes the width between the edges and not an edge: fc = 0.1 with bw = 2 gives
        // 0.1 * (2 - 0.5) = 0.15.
        designR(out, fc, fc * (std::pow(2.0, bw / 2.0) - std::pow(2.0, -bw / 2.0)), G, GB, G0);
        break;
    case 3:
        designS(out, fc, bw);
        // designS knows nothing of the gain, so it is multiplied into the numerator afterwards.
        for (double& b : out.b)
            b *= gain;
        break;
    case 4:
        // designT and designU divide by the sample rate themselves, hence freq and not fc.
        designT(out, freq, bw, sr);
        break;
    default:
        designU(out, freq, bw, sr);
        break;
    }
}

void CAudioFilterMagnusGen::generate(
    AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner, double sampleRate) const
{
    double freq, gain, bw;
    if (!readDesignValues(params, sampleRate, freq, gain, bw))
        return;
    BiquadCoefs c;
    design(c, freq, gain, bw, sampleRate);
    appendBiquadStage(list, c, owner, kQOPLKeyCommon, kQOPLMagnusOps, 2);
}

} // namespace dax
