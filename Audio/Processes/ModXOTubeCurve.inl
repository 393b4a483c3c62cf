// The saturator's curve and weight on a vector of doubles, one channel per
// lane. Included inside an anonymous namespace by each translation unit that
// needs it, after it has defined Vec (a GCC vector of doubles of its
// instruction set's width): every body keeps its own copy, so no code built
// for one instruction set reaches another's callers. The steps are the curve
// and filter formulas rearranged for a shorter dependent chain: one division
// per curve instead of two, polynomials split into halves that run in
// parallel. Lanes are computed independently and every body is built without
// fused multiply-adds, so a lane's value is the same to the bit at any width.

using VecMask = decltype(Vec {} < Vec {});

constexpr int kVecLanes = int(sizeof(Vec) / sizeof(double));
constexpr VecMask kSignBit = VecMask {} | INT64_MIN;

inline Vec splat(double v)
{
    return Vec {} + v;
}

inline Vec magnitude(Vec v)
{
    return Vec(VecMask(v) & ~kSignBit);
}

// The magnitude of m with the sign of s.
inline Vec withSign(Vec m, Vec s)
{
    return Vec((VecMask(m) & ~kSignBit) | (VecMask(s) & kSignBit));
}

inline Vec select(VecMask m, Vec a, Vec b)
{
    return Vec((VecMask(a) & m) | (VecMask(b) & ~m));
}

// poly(x) = x^4 + 3x^3 + 6x^2 + 12x + 24 in two halves.
inline Vec polyFast(Vec x)
{
    const Vec x2 = x * x;
    return x2 * (x2 + (3.0 * x + 6.0)) + (12.0 * x + 24.0);
}

// The crossover weight 0.5 + 0.5 sigmoid(u).
inline Vec crossWeight(Vec u)
{
    return splat(0.5) + withSign(splat(0.5) - splat(12.0) / polyFast(magnitude(u)), u);
}

// Beyond this the curve's excess is its range to the last bit, and the
// rational form below would overflow.
constexpr double kKneeFar = 1e60;

// knee(v, t, r): with m = 2 (|v| - t), the excess over t is
// r (1 - 24 / poly(m / r)), written with the powers of r so that one
// division remains: r m N / (m N + 24 r^4), N = m^3 + 3m^2 r + 6m r^2 + 12r^3.
inline Vec kneeFast(Vec v, Vec t, Vec r)
{
    const Vec a = magnitude(v) - t;
    const Vec m = a + a;
    const Vec r2 = r * r;
    const Vec n = (m * m) * (m + 3.0 * r) + r2 * (6.0 * m + 12.0 * r);
    const Vec q = m * n + 24.0 * (r2 * r2);
    Vec excess = (r * m) * n / q;
    excess = select(q > 0.0, excess, splat(0.0));
    excess = select(m < kKneeFar, excess, r);
    return select(a > 0.0, withSign(t + excess, v), v);
}
