// Small complex kernels of one kernel set: whole complex DFTs of 1 to 64
// points, in natural order on both sides, as straight-line code (the
// templates below unroll completely). The real drivers use them for the
// half-length transform just above the direct real kernels.
// Part of the kernel-set body: included inside the set's own namespace.
//
// Dir is -1 for the forward kernel e^(-2 pi i jk/N) and +1 for the inverse.
// An inverse kernel is its forward kernel with the sign of i reversed, so
// for every input it gives conj(forward(conj(x))).

#define FFT_SMALL_INLINE inline __attribute__((always_inline))

// cos and sin of 2 pi e / 64 for e = 0 .. 8, the first octant that every
// kernel's twiddles come from. Two of them, sin(2 pi / 32) and
// sin(2 pi 3 / 64), are the library's values, one unit in the last place
// below the nearest doubles; the 45-degree pair is the nearest double.
inline constexpr double kSmallCos64[9] = {
    1.0,
    0.9951847266721969,
    0.9807852804032304,
    0.9569403357322088,
    0.9238795325112867,
    0.881921264348355,
    0.8314696123025452,
    0.773010453362737,
    0.7071067811865476,
};
inline constexpr double kSmallSin64[9] = {
    0.0,
    0.0980171403295606,
    0.19509032201612825,
    0.29028467725446233,
    0.3826834323650898,
    0.47139673682599764,
    0.5555702330196022,
    0.6343932841636455,
    0.7071067811865476,
};

// The pair (cos, sin) of the angle 2 pi e / n, n at most 64, taken from the
// first octant by exact symmetries only.
constexpr void smallTwiddle(int e, int n, double& c, double& s) {
    e %= n;
    int quarters = 0;
    while (4 * e >= n) e -= n / 4, ++quarters;  // each quarter: (c, s) -> (-s, c)
    const int e64 = e * (64 / n);
    if (e64 <= 8) {
        c = kSmallCos64[e64], s = kSmallSin64[e64];
    } else {
        c = kSmallSin64[16 - e64], s = kSmallCos64[16 - e64];
    }
    for (int q = 0; q < quarters; ++q) {
        const double t = c;
        c = 0.0 - s;
        s = t;
    }
}

// -i z (forward) or +i z (inverse): an exchange of parts and a sign change.
template <int Dir>
FFT_SMALL_INLINE Cx rotQuarter(Cx z) {
    if (Dir < 0) return {z.im, 0.0 - z.re};
    return {0.0 - z.im, z.re};
}

// p - Dir... : p + rotQuarter(r) and p - rotQuarter(r) formed directly.
template <int Dir>
FFT_SMALL_INLINE Cx addRot(Cx p, Cx r) {
    if (Dir < 0) return {p.re + r.im, p.im - r.re};  // p - i r
    return {p.re - r.im, p.im + r.re};               // p + i r
}
template <int Dir>
FFT_SMALL_INLINE Cx subRot(Cx p, Cx r) {
    if (Dir < 0) return {p.re - r.im, p.im + r.re};  // p + i r
    return {p.re + r.im, p.im - r.re};               // p - i r
}

// z times c - i s (forward) or c + i s (inverse), each product rounded by
// itself.
template <int Dir>
FFT_SMALL_INLINE Cx twiddleMul(Cx z, double c, double s) {
    if (Dir < 0) return {z.re * c + z.im * s, z.im * c - z.re * s};
    return {z.re * c - z.im * s, z.im * c + z.re * s};
}

template <int Dir>
FFT_SMALL_INLINE void smallB2(const Cx* z, Cx* out) {
    out[0] = cxAdd(z[0], z[1]);
    out[1] = cxSub(z[0], z[1]);
}

template <int Dir>
FFT_SMALL_INLINE void smallB4(const Cx* z, Cx* out) {
    const Cx a = cxAdd(z[0], z[2]), b = cxSub(z[0], z[2]), c = cxAdd(z[1], z[3]);
    const Cx d = rotQuarter<Dir>(cxSub(z[1], z[3]));
    out[0] = cxAdd(a, c);
    out[1] = cxAdd(b, d);
    out[2] = cxSub(a, c);
    out[3] = cxSub(b, d);
}

template <int Dir>
FFT_SMALL_INLINE void smallB8(const Cx* z, Cx* out) {
    constexpr double h = kSmallCos64[8];
    Cx a[4], b[4], even[4];
    for (int j = 0; j < 4; ++j) a[j] = cxAdd(z[j], z[j + 4]), b[j] = cxSub(z[j], z[j + 4]);
    smallB4<Dir>(a, even);
    const Cx u = cxScale(b[1], h), v = cxScale(b[3], h);
    const Cx uv = cxSub(u, v), us = cxAdd(u, v);
    const Cx p = cxAdd(b[0], uv), r = cxAdd(b[2], us);
    const Cx p2 = cxSub(b[0], uv), r2 = cxSub(b[2], us);
    out[0] = even[0], out[2] = even[1], out[4] = even[2], out[6] = even[3];
    out[1] = addRot<Dir>(p, r);
    out[7] = subRot<Dir>(p, r);
    out[3] = subRot<Dir>(p2, r2);
    out[5] = addRot<Dir>(p2, r2);
}

// 16 points, split radix in frequency with the twiddle products formed on
// the raw differences.
template <int Dir>
FFT_SMALL_INLINE void smallSr16(const Cx* x, Cx* y) {
    constexpr double h = kSmallCos64[8], c = kSmallCos64[4], s = kSmallSin64[4];
    Cx a[8], b[8], even[8];
    for (int j = 0; j < 8; ++j) a[j] = cxAdd(x[j], x[j + 8]), b[j] = cxSub(x[j], x[j + 8]);
    smallB8<Dir>(a, even);
    for (int j = 0; j < 8; ++j) y[2 * j] = even[j];
    const Cx h2 = cxScale(b[2], h), h6 = cxScale(b[6], h);
    const Cx al1 = cxSub(cxScale(b[1], c), cxScale(b[5], s));
    const Cx be1 = cxAdd(cxScale(b[1], s), cxScale(b[5], c));
    const Cx al3 = cxSub(cxScale(b[3], s), cxScale(b[7], c));
    const Cx be3 = cxAdd(cxScale(b[3], c), cxScale(b[7], s));
    const Cx hd = cxSub(h2, h6), hs = cxAdd(h2, h6);
    const Cx e = cxAdd(b[0], hd), e2 = cxSub(b[0], hd);
    const Cx g = cxAdd(b[4], hs), g2 = cxSub(b[4], hs);
    const Cx aS = cxAdd(al1, al3), aD = cxSub(al1, al3), bS = cxAdd(be1, be3), bD = cxSub(be1, be3);
    const Cx p[4] = {cxAdd(e, aS), cxAdd(e2, bD), cxSub(e2, bD), cxSub(e, aS)};    // m = 1, 3, 5, 7
    const Cx r[4] = {cxAdd(g, bS), cxSub(aD, g2), cxAdd(aD, g2), cxSub(bS, g)};    // m = 1, 3, 5, 7
    for (int i = 0; i < 4; ++i) {
        const int m = 2 * i + 1;
        y[m] = addRot<Dir>(p[i], r[i]);
        y[16 - m] = subRot<Dir>(p[i], r[i]);
    }
}

template <int R, int Dir>
FFT_SMALL_INLINE void smallButterfly(const Cx* z, Cx* out) {
    if constexpr (R == 2) smallB2<Dir>(z, out);
    else if constexpr (R == 4) smallB4<Dir>(z, out);
    else smallB8<Dir>(z, out);
}

// Two passes for N = R1 R2: R1-point butterflies over stride R2, twiddles
// w_N^(q j), R2-point butterflies; the output lands in natural order.
// Trivial twiddles (q j = 0 or N/4) are exact: no product, or an exchange of
// parts, so infinite and NaN values stay where they are.
template <int R1, int R2, int Dir>
FFT_SMALL_INLINE void smallTwoPass(const Cx* x, Cx* y) {
    constexpr int N = R1 * R2;
    Cx f[R1][R2];
#pragma GCC unroll 8
    for (int j = 0; j < R2; ++j) {
        Cx leg[R1], out[R1];
#pragma GCC unroll 8
        for (int t = 0; t < R1; ++t) leg[t] = x[j + t * R2];
        smallButterfly<R1, Dir>(leg, out);
#pragma GCC unroll 8
        for (int q = 0; q < R1; ++q) f[q][j] = out[q];
    }
#pragma GCC unroll 8
    for (int q = 1; q < R1; ++q) {
#pragma GCC unroll 8
        for (int j = 1; j < R2; ++j) {
            const int e = q * j;
            if (4 * e == N) {
                f[q][j] = rotQuarter<Dir>(f[q][j]);
            } else {
                double c = 0, s = 0;
                smallTwiddle(e, N, c, s);
                f[q][j] = twiddleMul<Dir>(f[q][j], c, s);
            }
        }
    }
#pragma GCC unroll 8
    for (int q = 0; q < R1; ++q) {
        Cx out[R2];
        smallButterfly<R2, Dir>(f[q], out);
#pragma GCC unroll 8
        for (int l = 0; l < R2; ++l) y[q + R1 * l] = out[l];
    }
}

// The algorithm of each kernel by set and size.
template <class V, int N, int Dir>
FFT_SMALL_INLINE void smallDft(const Cx* x, Cx* y) {
    if constexpr (N == 2) {
        smallB2<Dir>(x, y);
    } else if constexpr (N == 4) {
        smallB4<Dir>(x, y);
    } else if constexpr (N == 8) {
        if constexpr (V::avx) smallTwoPass<4, 2, Dir>(x, y);
        else smallB8<Dir>(x, y);
    } else if constexpr (N == 16) {
        if constexpr (V::avx) smallTwoPass<4, 4, Dir>(x, y);
        else smallSr16<Dir>(x, y);
    } else if constexpr (N == 32) {
        smallTwoPass<4, 8, Dir>(x, y);
    } else {
        static_assert(N == 64);
        smallTwoPass<8, 8, Dir>(x, y);
    }
}

// The wide set scales its larger kernels' inputs as they are loaded; the
// others scale every result just before it is stored.
template <class V, int N>
constexpr bool smallScalesInput() {
    return V::avx && N >= 8;
}

template <class V, int N, int Dir>
void fftComplexSmall(const double* src, double* dst) {
    Cx x[N], y[N];
#pragma GCC unroll 64
    for (int i = 0; i < N; ++i) x[i] = {src[2 * i], src[2 * i + 1]};
    smallDft<V, N, Dir>(x, y);
#pragma GCC unroll 64
    for (int i = 0; i < N; ++i) dst[2 * i] = y[i].re, dst[2 * i + 1] = y[i].im;
}

template <class V, int N, int Dir>
void fftComplexSmallScaled(const double* src, double* dst, double scale) {
    Cx x[N], y[N];
#pragma GCC unroll 64
    for (int i = 0; i < N; ++i) {
        x[i] = {src[2 * i], src[2 * i + 1]};
        if constexpr (smallScalesInput<V, N>()) x[i] = cxScale(x[i], scale);
    }
    smallDft<V, N, Dir>(x, y);
#pragma GCC unroll 64
    for (int i = 0; i < N; ++i) {
        if constexpr (!smallScalesInput<V, N>()) y[i] = cxScale(y[i], scale);
        dst[2 * i] = y[i].re, dst[2 * i + 1] = y[i].im;
    }
}

// One point: both parts moved as 64-bit words (NaN payloads and the sign of
// zero pass unchanged).
template <class V>
void fftComplex1(const double* src, double* dst) {
    uint64_t bits[2];
    memcpy(bits, src, 16);
    memcpy(dst, bits, 16);
}

template <class V>
void fftComplex1Scaled(const double* src, double* dst, double scale) {
    const double re = src[0] * scale, im = src[1] * scale;
    dst[0] = re, dst[1] = im;
}

// The kernel tables by complex order k; 1 and 2 points are the same
// functions in both directions.
template <class V>
struct SmallKernelTables {
    static constexpr int count = V::avx ? 7 : 6;
    static constexpr FftRealKernel fwd[7] = {
        fftComplex1<V>, fftComplexSmall<V, 2, -1>, fftComplexSmall<V, 4, -1>, fftComplexSmall<V, 8, -1>,
        fftComplexSmall<V, 16, -1>, fftComplexSmall<V, 32, -1>, V::avx ? fftComplexSmall<V, 64, -1> : nullptr,
    };
    static constexpr FftRealScaledKernel fwdScaled[7] = {
        fftComplex1Scaled<V>,
        fftComplexSmallScaled<V, 2, -1>,
        fftComplexSmallScaled<V, 4, -1>,
        fftComplexSmallScaled<V, 8, -1>,
        fftComplexSmallScaled<V, 16, -1>,
        fftComplexSmallScaled<V, 32, -1>,
        V::avx ? fftComplexSmallScaled<V, 64, -1> : nullptr,
    };
    static constexpr FftRealKernel inv[7] = {
        fftComplex1<V>, fftComplexSmall<V, 2, -1>, fftComplexSmall<V, 4, 1>, fftComplexSmall<V, 8, 1>,
        fftComplexSmall<V, 16, 1>, fftComplexSmall<V, 32, 1>, V::avx ? fftComplexSmall<V, 64, 1> : nullptr,
    };
    static constexpr FftRealScaledKernel invScaled[7] = {
        fftComplex1Scaled<V>,
        fftComplexSmallScaled<V, 2, -1>,
        fftComplexSmallScaled<V, 4, 1>,
        fftComplexSmallScaled<V, 8, 1>,
        fftComplexSmallScaled<V, 16, 1>,
        fftComplexSmallScaled<V, 32, 1>,
        V::avx ? fftComplexSmallScaled<V, 64, 1> : nullptr,
    };
};

#undef FFT_SMALL_INLINE
