// The body of the element-wise block arithmetic (BlockArith.h). Included
// inside an anonymous namespace by each instruction set's unit after it has
// defined Vec (a GCC vector of doubles of the set's width), after
// <algorithm>, <cstdint> and <utility>; makeSet() is its entry. Each operation is one generic
// formula applied to whole vectors and then to the remaining elements one by
// one, so a vector lane and a single element compute the same bits.

constexpr int32_t kLanes = int32_t(sizeof(Vec) / sizeof(double));

inline Vec load(const double* p)
{
    Vec v;
    __builtin_memcpy(&v, p, sizeof(Vec));
    return v;
}

inline void store(double* p, Vec v)
{
    __builtin_memcpy(p, &v, sizeof(Vec));
}

// out[i] = f(in[i]...) for i < n.
template <class F, class... In> inline void eachElement(double* __restrict out, int32_t n, F f, const In*... in)
{
    int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        store(out + i, f(load(in + i)...));
    for (; i < n; ++i)
        out[i] = f(in[i]...);
}

template <class T> inline T larger(T a, T b)
{
    return a > b ? a : b;
}

void sum2(const double* a, const double* b, double* out, int32_t n)
{
    eachElement(
        out, n, [](auto u, auto v) { return u + v; }, a, b);
}

void sum3(const double* a, const double* b, const double* c, double* out, int32_t n)
{
    eachElement(
        out, n, [](auto u, auto v, auto w) { return u + v + w; }, a, b, c);
}

void sum4(const double* a, const double* b, const double* c, const double* d, double* out, int32_t n)
{
    eachElement(
        out, n, [](auto u, auto v, auto w, auto z) { return u + v + w + z; }, a, b, c, d);
}

void max2(const double* a, const double* b, double* out, int32_t n)
{
    eachElement(
        out, n, [](auto u, auto v) { return larger(u, v); }, a, b);
}

void max3(const double* a, const double* b, const double* c, double* out, int32_t n)
{
    eachElement(
        out, n, [](auto u, auto v, auto w) { return larger(larger(u, v), w); }, a, b, c);
}

void max4(const double* a, const double* b, const double* c, const double* d, double* out, int32_t n)
{
    eachElement(
        out, n, [](auto u, auto v, auto w, auto z) { return larger(larger(larger(u, v), w), z); }, a, b, c, d);
}

void scale(const double* a, double s, double* out, int32_t n)
{
    eachElement(
        out, n, [s](auto u) { return u * s; }, a);
}

void crossfade(const double* a, const double* b, const double* w, double* out, int32_t n)
{
    eachElement(
        out, n, [](auto u, auto v, auto x) { return u * (x + 0.5) + v * (0.5 - x); }, a, b, w);
}

void square(const double* x, const double* y, double* out, int32_t n, double g)
{
    eachElement(
        out, n, [g](auto u, auto v) { return (u * u - v * v) * g; }, x, y);
}

void cube(const double* x, const double* y, double* out, int32_t n, double g)
{
    eachElement(
        out, n, [g](auto u, auto v) { return ((u * u - v * v) * u - 2.0 * u * (v * v)) * g; }, x, y);
}

void fourth(const double* x, const double* y, double* out, int32_t n, double g)
{
    eachElement(
        out, n,
        [g](auto u, auto v) {
            const auto c = u * u - v * v;
            const auto d = 2.0 * u * v;
            return (c * c - d * d) * g;
        },
        x, y);
}

// The term's value from the powers' shared parts: c = x x - y y (the
// square), p3 = c x - 2x (y y) (the cube), p4 = c c - d d with d = 2x y (the
// fourth), each then scaled as the single kernels scale it.
template <class T> inline T harmonicTerm(const HarmonicTerm& t, T c, T p3, T p4)
{
    switch (t.power) {
    case 2:
        return c * t.gain;
    case 3:
        return p3 * t.gain;
    case 4:
        return p4 * t.gain;
    default:
        return T {};
    }
}

// The sum over the terms of one element's powers, from u = x gx and v = y gy.
template <class T> inline T harmonicSumOf(T u, T v, const HarmonicTerm* terms, int32_t count)
{
    const auto vv = v * v;
    const auto c = u * u - vv;
    const auto u2 = 2.0 * u;
    const auto p3 = c * u - u2 * vv;
    const auto d = u2 * v;
    const auto p4 = c * c - d * d;
    auto s = harmonicTerm(terms[0], c, p3, p4);
    for (int32_t k = 1; k < count; ++k)
        s = s + harmonicTerm(terms[k], c, p3, p4);
    return s;
}

// A band with all three harmonics on, in the order the mixer adds them: the
// same sum without looking the terms up again at every element.
template <class T> inline T allHarmonicsOf(T u, T v, double g2, double g3, double g4)
{
    const auto vv = v * v;
    const auto c = u * u - vv;
    const auto u2 = 2.0 * u;
    const auto p3 = c * u - u2 * vv;
    const auto d = u2 * v;
    const auto p4 = c * c - d * d;
    return c * g2 + p3 * g3 + p4 * g4;
}

void harmonicSum(const double* x, const double* y, double gx, double gy, const HarmonicTerm* terms, int32_t count,
    double* out, int32_t n)
{
    const bool allThree = count == 3 && terms[0].power == 2 && terms[1].power == 3 && terms[2].power == 4;
    const double g2 = terms[0].gain, g3 = count > 1 ? terms[1].gain : 0.0, g4 = count > 2 ? terms[2].gain : 0.0;
    // Inputs at their own level are read as they are: a product by 1 is not
    // formed where the gain module would have passed its block on.
    if (gx == 1.0 && gy == 1.0) {
        if (allThree)
            eachElement(
                out, n, [g2, g3, g4](auto u, auto v) { return allHarmonicsOf(u, v, g2, g3, g4); }, x, y);
        else
            eachElement(
                out, n, [terms, count](auto u, auto v) { return harmonicSumOf(u, v, terms, count); }, x, y);
        return;
    }
    // The gains' products formed first, as the gain modules form them.
    if (allThree)
        eachElement(
            out, n, [g2, g3, g4, gx, gy](auto u, auto v) { return allHarmonicsOf(u * gx, v * gy, g2, g3, g4); }, x,
            y);
    else
        eachElement(
            out, n,
            [terms, count, gx, gy](auto u, auto v) { return harmonicSumOf(u * gx, v * gy, terms, count); }, x, y);
}

#include "Audio/Filters/QOPLBiquadShapes.inl"
#include "Audio/Filters/QOPLSideBySideBody.inl"
#include "Audio/Processes/MeterLevelBody.inl"

constexpr BlockArithSet makeSet()
{
    return BlockArithSet {
        sum2, sum3, sum4, max2, max3, max4, scale, crossfade, square, cube, fourth, harmonicSum, biquadsSideBySide,
        meterLevels};
}
