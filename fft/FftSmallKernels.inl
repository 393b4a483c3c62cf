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

// Complex values of the small kernels: one value (S = double) or one per
// lane of a vector (S = a vector type), each lane computed alike.
template <class S>
using SCx = MidCx<S>;

template <class S>
FFT_SMALL_INLINE SCx<S> scxScale(SCx<S> a, double f) {
    return {a.re * f, a.im * f};
}

// -i z (forward) or +i z (inverse): an exchange of parts and a sign change.
template <int Dir, class S>
FFT_SMALL_INLINE SCx<S> rotQuarter(SCx<S> z) {
    if (Dir < 0) return {z.im, 0.0 - z.re};
    return {0.0 - z.im, z.re};
}

// z times c - i s (forward) or c + i s (inverse), each product rounded by
// itself.
template <int Dir, class S, class C>
FFT_SMALL_INLINE SCx<S> twiddleMul(SCx<S> z, C c, C s) {
    if (Dir < 0) return {z.re * c + z.im * s, z.im * c - z.re * s};
    return {z.re * c - z.im * s, z.im * c + z.re * s};
}

template <int Dir, class S>
FFT_SMALL_INLINE void smallB2(const SCx<S>* z, SCx<S>* out) {
    out[0] = mcAdd(z[0], z[1]);
    out[1] = mcSub(z[0], z[1]);
}

template <int Dir, class S>
FFT_SMALL_INLINE void smallB4(const SCx<S>* z, SCx<S>* out) {
    const SCx<S> a = mcAdd(z[0], z[2]), b = mcSub(z[0], z[2]), c = mcAdd(z[1], z[3]);
    const SCx<S> d = rotQuarter<Dir>(mcSub(z[1], z[3]));
    out[0] = mcAdd(a, c);
    out[1] = mcAdd(b, d);
    out[2] = mcSub(a, c);
    out[3] = mcSub(b, d);
}

template <int Dir, class S>
FFT_SMALL_INLINE void smallB8(const SCx<S>* z, SCx<S>* out) {
    constexpr double h = kSmallCos64[8];
    SCx<S> a[4], b[4], even[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) a[j] = mcAdd(z[j], z[j + 4]), b[j] = mcSub(z[j], z[j + 4]);
    smallB4<Dir>(a, even);
    const SCx<S> u = scxScale(b[1], h), v = scxScale(b[3], h);
    const SCx<S> uv = mcSub(u, v), us = mcAdd(u, v);
    const SCx<S> p = mcAdd(b[0], uv), r = mcAdd(b[2], us);
    const SCx<S> p2 = mcSub(b[0], uv), r2 = mcSub(b[2], us);
    out[0] = even[0], out[2] = even[1], out[4] = even[2], out[6] = even[3];
    out[1] = mcAddRot<Dir>(p, r);
    out[7] = mcSubRot<Dir>(p, r);
    out[3] = mcSubRot<Dir>(p2, r2);
    out[5] = mcAddRot<Dir>(p2, r2);
}

// 16 points, split radix in frequency with the twiddle products formed on
// the raw differences.
template <int Dir, class S>
FFT_SMALL_INLINE void smallSr16(const SCx<S>* x, SCx<S>* y) {
    constexpr double h = kSmallCos64[8], c = kSmallCos64[4], s = kSmallSin64[4];
    SCx<S> a[8], b[8], even[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) a[j] = mcAdd(x[j], x[j + 8]), b[j] = mcSub(x[j], x[j + 8]);
    smallB8<Dir>(a, even);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) y[2 * j] = even[j];
    const SCx<S> h2 = scxScale(b[2], h), h6 = scxScale(b[6], h);
    const SCx<S> al1 = mcSub(scxScale(b[1], c), scxScale(b[5], s));
    const SCx<S> be1 = mcAdd(scxScale(b[1], s), scxScale(b[5], c));
    const SCx<S> al3 = mcSub(scxScale(b[3], s), scxScale(b[7], c));
    const SCx<S> be3 = mcAdd(scxScale(b[3], c), scxScale(b[7], s));
    const SCx<S> hd = mcSub(h2, h6), hs = mcAdd(h2, h6);
    const SCx<S> e = mcAdd(b[0], hd), e2 = mcSub(b[0], hd);
    const SCx<S> g = mcAdd(b[4], hs), g2 = mcSub(b[4], hs);
    const SCx<S> aS = mcAdd(al1, al3), aD = mcSub(al1, al3), bS = mcAdd(be1, be3), bD = mcSub(be1, be3);
    const SCx<S> p[4] = {mcAdd(e, aS), mcAdd(e2, bD), mcSub(e2, bD), mcSub(e, aS)};  // m = 1, 3, 5, 7
    const SCx<S> r[4] = {mcAdd(g, bS), mcSub(aD, g2), mcAdd(aD, g2), mcSub(bS, g)};  // m = 1, 3, 5, 7
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const int m = 2 * i + 1;
        y[m] = mcAddRot<Dir>(p[i], r[i]);
        y[16 - m] = mcSubRot<Dir>(p[i], r[i]);
    }
}

template <int R, int Dir, class S>
FFT_SMALL_INLINE void smallButterfly(const SCx<S>* z, SCx<S>* out) {
    if constexpr (R == 2) smallB2<Dir>(z, out);
    else if constexpr (R == 4) smallB4<Dir>(z, out);
    else smallB8<Dir>(z, out);
}

// The twiddle step of the two-pass scheme on one value: trivial twiddles
// (q j = 0 or N/4) are exact, no product or an exchange of parts, so that
// infinite and NaN values stay where they are.
template <int N, int Dir, class S>
FFT_SMALL_INLINE SCx<S> smallTwiddleStep(SCx<S> z, int e) {
    if (e % N == 0) return z;
    if (4 * (e % N) == N) return rotQuarter<Dir>(z);
    double c = 0, s = 0;
    smallTwiddle(e, N, c, s);
    return twiddleMul<Dir>(z, c, s);
}

// Two passes for N = R1 R2: R1-point butterflies over stride R2, twiddles
// w_N^(q j), R2-point butterflies; the output lands in natural order.
template <int R1, int R2, int Dir>
FFT_SMALL_INLINE void smallTwoPass(const SCx<double>* x, SCx<double>* y) {
    constexpr int N = R1 * R2;
    SCx<double> f[R1][R2];
#pragma GCC unroll 8
    for (int j = 0; j < R2; ++j) {
        SCx<double> leg[R1], out[R1];
#pragma GCC unroll 8
        for (int t = 0; t < R1; ++t) leg[t] = x[j + t * R2];
        smallButterfly<R1, Dir>(leg, out);
#pragma GCC unroll 8
        for (int q = 0; q < R1; ++q) f[q][j] = smallTwiddleStep<N, Dir>(out[q], q * j);
    }
#pragma GCC unroll 8
    for (int q = 0; q < R1; ++q) {
        SCx<double> out[R2];
        smallButterfly<R2, Dir>(f[q], out);
#pragma GCC unroll 8
        for (int l = 0; l < R2; ++l) y[q + R1 * l] = out[l];
    }
}

// The same two passes four lanes wide (the wide set, R1 and R2 at least 4):
// the first pass runs on four neighbouring columns j at once, the second on
// four neighbouring rows q, with a transpose of 4 x 4 blocks between them.
// Each lane does the operations of the scalar scheme, so the bits agree.
template <int R1, int R2, int Dir, bool ScaleInput>
FFT_SMALL_INLINE void smallTwoPassWide(const double* src, double* dst, double scale) {
    typedef VecLanes<4> L;
    typedef typename L::T T;
    typedef typename MidVec<4>::index I;
    constexpr int N = R1 * R2, J = R2 / 4, Q = R1 / 4;
    SCx<T> f[R1][J];  // f[q][jb]: lanes j = 4 jb .. 4 jb + 3
#pragma GCC unroll 8
    for (int jb = 0; jb < J; ++jb) {
        SCx<T> leg[R1], out[R1];
#pragma GCC unroll 8
        for (int t = 0; t < R1; ++t) {
            L::loadFront(src + 2 * (4 * jb + t * R2), leg[t].re, leg[t].im);
            if constexpr (ScaleInput) leg[t] = scxScale(leg[t], scale);
        }
        smallButterfly<R1, Dir>(leg, out);
#pragma GCC unroll 8
        for (int q = 0; q < R1; ++q) {
            SCx<T> v = out[q];
            if (q > 0) {
                // Multiply the lanes with a proper twiddle, then put back the
                // lanes whose twiddle is trivial, exact.
                T c = {}, s = {};
                I plain = {}, quarter = {};
                bool anyTrivial = false;
#pragma GCC unroll 4
                for (int i = 0; i < 4; ++i) {
                    const int e = (q * (4 * jb + i)) % N;
                    double ci = 1, si = 0;
                    if (e != 0 && 4 * e != N) smallTwiddle(e, N, ci, si);
                    c[i] = ci, s[i] = si;
                    plain[i] = e == 0 ? -1 : 0;
                    quarter[i] = 4 * e == N ? -1 : 0;
                    anyTrivial = anyTrivial || e == 0 || 4 * e == N;
                }
                const SCx<T> m = twiddleMul<Dir>(v, c, s);
                if (anyTrivial) {
                    const SCx<T> r = rotQuarter<Dir>(v);
                    v = {plain ? v.re : (quarter ? r.re : m.re), plain ? v.im : (quarter ? r.im : m.im)};
                } else {
                    v = m;
                }
            }
            f[q][jb] = v;
        }
    }
    // Rows q0 .. q0+3 of column block jb, transposed: lanes over q.
#pragma GCC unroll 2
    for (int qb = 0; qb < Q; ++qb) {
        SCx<T> col[R2];  // col[j]: lanes q = 4 qb .. 4 qb + 3
#pragma GCC unroll 2
        for (int jb = 0; jb < J; ++jb) {
            T re[4], im[4];
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) re[i] = f[4 * qb + i][jb].re, im[i] = f[4 * qb + i][jb].im;
            L::transpose(re);
            L::transpose(im);
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) col[4 * jb + i] = {re[i], im[i]};
        }
        SCx<T> out[R2];
        smallButterfly<R2, Dir>(col, out);
        // Output l of lanes q: y[q + R1 l], four neighbours in memory.
#pragma GCC unroll 8
        for (int l = 0; l < R2; ++l) L::storeFront(dst + 2 * (4 * qb + R1 * l), out[l].re, out[l].im);
    }
}

// The algorithm of each kernel by set and size.
template <class V, int N, int Dir>
FFT_SMALL_INLINE void smallDft(const SCx<double>* x, SCx<double>* y) {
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

// The wide set runs its kernels of 16 points and more four lanes wide.
template <class V, int N>
constexpr bool smallRunsWide() {
    return V::avx && N >= 16;
}

template <class V, int N, int Dir>
void fftComplexSmall(const double* src, double* dst) {
    if constexpr (smallRunsWide<V, N>()) {
        smallTwoPassWide<N == 64 ? 8 : 4, N == 64 ? 8 : N / 4, Dir, false>(src, dst, 1.0);
        return;
    }
    SCx<double> x[N], y[N];
#pragma GCC unroll 64
    for (int i = 0; i < N; ++i) x[i] = {src[2 * i], src[2 * i + 1]};
    smallDft<V, N, Dir>(x, y);
#pragma GCC unroll 64
    for (int i = 0; i < N; ++i) dst[2 * i] = y[i].re, dst[2 * i + 1] = y[i].im;
}

template <class V, int N, int Dir>
void fftComplexSmallScaled(const double* src, double* dst, double scale) {
    if constexpr (smallRunsWide<V, N>()) {
        smallTwoPassWide<N == 64 ? 8 : 4, N == 64 ? 8 : N / 4, Dir, true>(src, dst, scale);
        return;
    }
    SCx<double> x[N], y[N];
#pragma GCC unroll 64
    for (int i = 0; i < N; ++i) {
        x[i] = {src[2 * i], src[2 * i + 1]};
        if constexpr (smallScalesInput<V, N>()) x[i] = scxScale(x[i], scale);
    }
    smallDft<V, N, Dir>(x, y);
#pragma GCC unroll 64
    for (int i = 0; i < N; ++i) {
        if constexpr (!smallScalesInput<V, N>()) y[i] = scxScale(y[i], scale);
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

// The 64-point kernels exist in the wide set only.
template <class V, int Dir>
constexpr FftRealKernel small64Kernel() {
    if constexpr (V::avx) return fftComplexSmall<V, 64, Dir>;
    else return nullptr;
}
template <class V, int Dir>
constexpr FftRealScaledKernel small64ScaledKernel() {
    if constexpr (V::avx) return fftComplexSmallScaled<V, 64, Dir>;
    else return nullptr;
}

// The kernel tables by complex order k; 1 and 2 points are the same
// functions in both directions.
template <class V>
struct SmallKernelTables {
    static constexpr int count = V::avx ? 7 : 6;
    static constexpr FftRealKernel fwd[7] = {
        fftComplex1<V>, fftComplexSmall<V, 2, -1>, fftComplexSmall<V, 4, -1>, fftComplexSmall<V, 8, -1>,
        fftComplexSmall<V, 16, -1>, fftComplexSmall<V, 32, -1>, small64Kernel<V, -1>(),
    };
    static constexpr FftRealScaledKernel fwdScaled[7] = {
        fftComplex1Scaled<V>,
        fftComplexSmallScaled<V, 2, -1>,
        fftComplexSmallScaled<V, 4, -1>,
        fftComplexSmallScaled<V, 8, -1>,
        fftComplexSmallScaled<V, 16, -1>,
        fftComplexSmallScaled<V, 32, -1>,
        small64ScaledKernel<V, -1>(),
    };
    static constexpr FftRealKernel inv[7] = {
        fftComplex1<V>, fftComplexSmall<V, 2, -1>, fftComplexSmall<V, 4, 1>, fftComplexSmall<V, 8, 1>,
        fftComplexSmall<V, 16, 1>, fftComplexSmall<V, 32, 1>, small64Kernel<V, 1>(),
    };
    static constexpr FftRealScaledKernel invScaled[7] = {
        fftComplex1Scaled<V>,
        fftComplexSmallScaled<V, 2, -1>,
        fftComplexSmallScaled<V, 4, 1>,
        fftComplexSmallScaled<V, 8, 1>,
        fftComplexSmallScaled<V, 16, 1>,
        fftComplexSmallScaled<V, 32, 1>,
        small64ScaledKernel<V, 1>(),
    };
};

#undef FFT_SMALL_INLINE
