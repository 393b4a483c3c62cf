// Mid-order complex transform of one kernel set: a decimation-in-time FFT of
// n = 2^m points whose bit reversal is folded into the first pass.
// Part of the kernel-set body: included inside the set's own namespace.
//
// The first pass gathers the source through the bit-reversal table, does the
// first radix-4 or radix-8 butterflies and writes the work area in the split
// layout: G consecutive values (G = 2, or 4 in the wide set) stored as their
// G real parts, then their G imaginary parts. The later passes work on G
// neighbouring butterflies per vector operation with no lane shuffles; the
// final pass writes the destination interleaved again.

#define FFT_MID_INLINE inline __attribute__((always_inline))

// sqrt(1/2) of the mid transform's eighth-circle rotations: one unit in the
// last place below the nearest double.
inline constexpr double kMidC = 0.7071067811865475;
// sqrt(1/2) of the large transform's column passes: the nearest double.
inline constexpr double kNearestC = 0.7071067811865476;

// Radix 4 on the sub-transforms t0 .. t3.
template <int Dir, class T>
FFT_MID_INLINE void midRadix4(const MidCx<T>* t, MidCx<T>* y) {
    const MidCx<T> h0 = mcAdd(t[0], t[2]), h1 = mcSub(t[0], t[2]);
    const MidCx<T> h2 = mcAdd(t[1], t[3]), h3 = mcSub(t[1], t[3]);
    y[0] = mcAdd(h0, h2);
    y[2] = mcSub(h0, h2);
    y[1] = mcAddRot<Dir>(h1, h3);
    y[3] = mcSubRot<Dir>(h1, h3);
}

// The three ways of rounding the eighth-circle products of radix 8.
enum class MidEighth { sumFirst, productFirst, scaleDifferences };

// Radix 8 on the sub-transforms t0 .. t7, as three radix-2 stages.
template <int Dir, MidEighth Mode, bool Nearest = false, class T>
FFT_MID_INLINE void midRadix8(const MidCx<T>* t, MidCx<T>* y) {
    MidCx<T> a[4], d[4];
    #pragma GCC unroll 8
    for (int s = 0; s < 4; ++s) a[s] = mcAdd(t[s], t[s + 4]), d[s] = mcSub(t[s], t[s + 4]);
    const MidCx<T> e0 = mcAdd(a[0], a[2]), e2 = mcSub(a[0], a[2]);
    const MidCx<T> e1 = mcAdd(a[1], a[3]), e3 = mcSub(a[1], a[3]);
    y[0] = mcAdd(e0, e1);
    y[4] = mcSub(e0, e1);
    y[2] = mcAddRot<Dir>(e2, e3);
    y[6] = mcSubRot<Dir>(e2, e3);
    const double c = Nearest ? kNearestC : kMidC, nc = -c;
    if constexpr (Mode == MidEighth::scaleDifferences) {
        const MidCx<T> p = {d[1].re * c, d[1].im * c}, q = {d[3].re * c, d[3].im * c};
        const MidCx<T> u = mcSub(p, q), s = mcAdd(p, q);
        const MidCx<T> du = mcAdd(d[0], u), dd = mcSub(d[0], u);
        const MidCx<T> ds = mcAdd(d[2], s), dt = mcSub(d[2], s);
        y[1] = mcAddRot<Dir>(du, ds);
        y[7] = mcSubRot<Dir>(du, ds);
        y[3] = mcSubRot<Dir>(dd, dt);
        y[5] = mcAddRot<Dir>(dd, dt);
        return;
    }
    const MidCx<T> f0 = mcAddRot<Dir>(d[0], d[2]), f2 = mcSubRot<Dir>(d[0], d[2]);
    const MidCx<T> f1 = mcAddRot<Dir>(d[1], d[3]), f3 = mcSubRot<Dir>(d[1], d[3]);
    MidCx<T> g1, g3;
    if constexpr (Mode == MidEighth::sumFirst) {
        if (Dir < 0) {
            g1 = {(f1.re + f1.im) * c, (f1.im - f1.re) * c};
            g3 = {(f3.re - f3.im) * nc, (f3.im + f3.re) * nc};
        } else {
            g1 = {(f1.re - f1.im) * c, (f1.im + f1.re) * c};
            g3 = {(f3.re + f3.im) * nc, (f3.im - f3.re) * nc};
        }
    } else {
        const T p = f1.re * c, q = f1.im * c, r = f3.re * nc, v = f3.im * nc;
        if (Dir < 0) {
            g1 = {p + q, q - p};
            g3 = {r - v, v + r};
        } else {
            g1 = {p - q, q + p};
            g3 = {r + v, v - r};
        }
    }
    y[1] = mcAdd(f0, g1);
    y[5] = mcSub(f0, g1);
    y[3] = mcAdd(f2, g3);
    y[7] = mcSub(f2, g3);
}

// ---- the plan -------------------------------------------------------------

// The radices of the passes for n = 2^m, first pass first; returns the count.
template <class V>
int32_t midPlan(int32_t m, int32_t* radixBits) {
    int32_t count = 0, done = V::firstStageBits(m);
    radixBits[count++] = done;
    while (done < m) {
        const int32_t bits = V::laterStageBits(m, done, m - done);
        radixBits[count++] = bits;
        done += bits;
    }
    return count;
}

// ---- passes ---------------------------------------------------------------

// Split-layout addresses of position p: real part, imaginary part G later.
template <int G>
FFT_MID_INLINE int64_t splitIndex(int64_t p) {
    return (p / G) * 2 * G + (p % G);
}

// Multiplication by -i (Side < 0) or +i: real and imaginary part change
// places and one of them its sign, for the interleaved complex values of a
// wide vector. Adding the result is p -+ i r of mcAddRot and mcSubRot bit
// for bit: x - y is x + (-y) in IEEE arithmetic.
template <int Side, class T>
FFT_MID_INLINE T midRotInterleaved(T r) {
    typedef typename MidVec<4>::index I;
    const T swapped = __builtin_shufflevector(r, r, 1, 0, 3, 2);
    const I sign = Side < 0 ? I{0, INT64_MIN, 0, INT64_MIN} : I{INT64_MIN, 0, INT64_MIN, 0};
    return T(I(swapped) ^ sign);
}

// The wide radix-4 first pass on the interleaved values as they are read:
// the butterflies need no parting of real and imaginary parts first, and
// the outputs of each butterfly are gathered into its group on the way out.
// Same operations per value as midRadix4 on split values.
template <class V, int Dir>
void midFirstPassRadix4Wide(const double* src, double* work, int64_t n, const int32_t* bitRev) {
    typedef typename MidVec<4>::type T;
    typedef typename MidVec<4>::unaligned U;
    constexpr int laneRev[4] = {0, 2, 1, 3};
    const int64_t h = n / 4;
    for (int64_t u = 0; u < h / 4; ++u) {
        const int64_t j = bitRev[u] / 2;
        // Half 0: bases j and j+1; half 1: bases j+2 and j+3.
        T y[2][4];
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            T t[4];
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) t[q] = *reinterpret_cast<const U*>(src + 2 * (j + q * h) + 4 * half);
            const T h0 = t[0] + t[2], h1 = t[0] - t[2], h2 = t[1] + t[3], h3 = t[1] - t[3];
            const T rot = midRotInterleaved<Dir < 0 ? -1 : 1>(h3);
            y[half][0] = h0 + h2;
            y[half][2] = h0 - h2;
            y[half][1] = h1 + rot;
            y[half][3] = h1 - rot;
        }
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            const T* v = y[half];
            const T re01 = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6), re23 = __builtin_shufflevector(v[2], v[3], 0, 4, 2, 6);
            const T im01 = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7), im23 = __builtin_shufflevector(v[2], v[3], 1, 5, 3, 7);
#pragma GCC unroll 2
            for (int i = 0; i < 2; ++i) {
                T* at = reinterpret_cast<T*>(work + 2 * (4 * (u + laneRev[2 * half + i] * (h / 4))));
                at[0] = i == 0 ? __builtin_shufflevector(re01, re23, 0, 1, 4, 5) : __builtin_shufflevector(re01, re23, 2, 3, 6, 7);
                at[1] = i == 0 ? __builtin_shufflevector(im01, im23, 0, 1, 4, 5) : __builtin_shufflevector(im01, im23, 2, 3, 6, 7);
            }
        }
    }
}

// First pass: butterfly u takes the source values at rev(u) + q n/R, q = 0 ..
// R-1 (rev(u) from the table) and stores its outputs at R u .. R u + R - 1.
// G butterflies run side by side, those whose bases rev(u) .. rev(u) + G-1
// are neighbours in the source: u, u + h/2 (and u + h/4, u + 3h/4 for G = 4)
// with h = n/R butterflies in all.
template <class V, int R, int Dir>
void midFirstPass(const double* src, double* work, int64_t n, const int32_t* bitRev) {
    constexpr int G = V::groupWidth;
    typedef VecLanes<G> L;
    typedef typename L::T T;
    constexpr MidEighth mode = V::avx ? MidEighth::scaleDifferences : MidEighth::sumFirst;
    constexpr int laneRev[4] = {0, G == 4 ? 2 : 1, 1, 3};  // lane i: rev(i) over log2 G bits
    const int64_t h = n / R;
    const int32_t step = R == 4 ? 1 : 2;  // a radix-8 pass reads every second entry
    for (int64_t u = 0; u < h / G; ++u) {
        const int64_t j = bitRev[u * step] / 2;
        MidCx<T> t[R], y[R];
#pragma GCC unroll 8
        for (int q = 0; q < R; ++q) L::loadFront(src + 2 * (j + q * h), t[q].re, t[q].im);
        if constexpr (R == 4) midRadix4<Dir>(t, y);
        else midRadix8<Dir, mode>(t, y);
        // Lane i holds butterfly u + rev(i) h/G: turn the outputs around so
        // that each butterfly's R outputs are its R/G whole groups.
#pragma GCC unroll 2
        for (int g = 0; g < R / G; ++g) {
            T re[G], im[G];
#pragma GCC unroll 4
            for (int i = 0; i < G; ++i) re[i] = y[g * G + i].re, im[i] = y[g * G + i].im;
            L::transpose(re);
            L::transpose(im);
#pragma GCC unroll 4
            for (int i = 0; i < G; ++i) {
                T* at = reinterpret_cast<T*>(work + 2 * (R * (u + laneRev[i] * (h / G)) + g * G));
                at[0] = re[i];
                at[1] = im[i];
            }
        }
    }
}

// Leg p of a twiddled butterfly holds sub-transform rev(p).
template <int R>
constexpr int legOfSub(int s) {
    if (R == 4) {
        constexpr int rev4[4] = {0, 2, 1, 3};
        return rev4[s];
    }
    constexpr int rev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return rev8[s];
}

// Where a pass puts its results: in place in the work area in the split
// layout, interleaved into the destination (the final pass of the mid
// transform), or in the split layout into a destination of any alignment
// (the final pass of a block transform whose block is off the vector
// alignment).
enum class MidOut { inPlace, interleaved, split };

template <int G, MidOut Out>
FFT_MID_INLINE void midStore(double* base, int64_t pos, MidCx<typename MidVec<G>::type> y) {
    typedef typename MidVec<G>::type T;
    typedef typename MidVec<G>::unaligned U;
    if constexpr (Out == MidOut::inPlace) {
        T* at = reinterpret_cast<T*>(base + 2 * pos);
        at[0] = y.re;
        at[1] = y.im;
    } else if constexpr (Out == MidOut::split) {
        U* at = reinterpret_cast<U*>(base + 2 * pos);
        at[0] = y.re;
        at[1] = y.im;
    } else {
        U* at = reinterpret_cast<U*>(base + 2 * pos);
        if constexpr (G == 2) {
            at[0] = __builtin_shufflevector(y.re, y.im, 0, 2);
            at[1] = __builtin_shufflevector(y.re, y.im, 1, 3);
        } else {
            at[0] = __builtin_shufflevector(y.re, y.im, 0, 4, 1, 5);
            at[1] = __builtin_shufflevector(y.re, y.im, 2, 6, 3, 7);
        }
    }
}

template <int G, bool Final>
FFT_MID_INLINE void midStore(double* base, int64_t pos, MidCx<typename MidVec<G>::type> y) {
    midStore<G, Final ? MidOut::interleaved : MidOut::inPlace>(base, pos, y);
}

// A work-area vector, whole or (Halves) as two 16-byte loads. Wide final
// passes over spans of 512 and more read their legs 8 KB and more apart;
// there the two half loads are the faster form.
template <int G, bool Halves>
FFT_MID_INLINE typename MidVec<G>::type midLoad(const double* p) {
    typedef typename MidVec<G>::type T;
#if defined(__AVX__)
    // (Only where the unit is built for AVX: clang checks the 32-byte operand
    // of the instruction even in a branch never taken.)
    if constexpr (G == 4 && Halves) {
        // The upper half goes in through the instruction itself: the
        // compiler merges any vector form of it back into one 32-byte load.
        __m256d whole = _mm256_castpd128_pd256(_mm_load_pd(p));
        __asm__("vinsertf128 $1, %1, %0, %0" : "+x"(whole) : "m"(*reinterpret_cast<const __m128d*>(p + 2)));
        return T(whole);
    }
#endif
    return *reinterpret_cast<const T*>(p);
}

// Makes v a value the compiler must keep in a register: it can no longer
// read it again from memory at each use. Left alone, the compiler reads
// most legs and twiddles of a wide butterfly from memory two or three
// times, which makes the wide passes slower. Emits no instruction.
template <class T>
FFT_MID_INLINE void inRegister(T& v) {
    __asm__("" : "+x"(v));
}

// One twiddled pass of radix R over span b on the positions [from, to) of
// the work area (whole groups of R b), Groups twiddle groups of G
// butterflies per step (b a multiple of Groups G). Returns the end of its
// twiddles.
template <class V, int R, int Dir, MidOut Out, int Groups = 1, bool Halves = false,
          MidEighth Mode = MidEighth::productFirst, bool Nearest = false>
const double* midPassOut(double* work, double* dst, int64_t from, int64_t to, int64_t b, const double* twiddles) {
    constexpr int G = V::groupWidth;
    typedef typename MidVec<G>::type T;
    const int64_t span = R * b;
    for (int64_t start = from; start < to; start += span) {
        const T* w = reinterpret_cast<const T*>(twiddles);
        for (int64_t k0 = 0; k0 < b; k0 += Groups * G) {
#pragma GCC unroll 2
            for (int group = 0; group < Groups; ++group, w += 2 * (R - 1)) {
                const int64_t k = k0 + group * G;
                MidCx<T> t[R], y[R];
#pragma GCC unroll 8
                for (int s = 0; s < R; ++s) {
                    const double* at = work + 2 * (start + legOfSub<R>(s) * b + k);
                    t[s] = {midLoad<G, Halves>(at), midLoad<G, Halves>(at + G)};
                    if constexpr (V::avx) inRegister(t[s].re), inRegister(t[s].im);
                    if (s > 0) {
                        T wr = w[2 * (s - 1)], wi = w[2 * (s - 1) + 1];
                        if constexpr (V::avx) inRegister(wr), inRegister(wi);
                        t[s] = mcTwiddle<Dir>(t[s], wr, wi);
                    }
                }
                if constexpr (R == 4) midRadix4<Dir>(t, y);
                else midRadix8<Dir, Mode, Nearest>(t, y);
#pragma GCC unroll 8
                for (int q = 0; q < R; ++q)
                    midStore<G, Out>(Out == MidOut::inPlace ? work : dst, start + q * b + k, y[q]);
            }
        }
    }
    return twiddles + 2 * (R - 1) * b;
}

template <class V, int R, int Dir, bool Final, MidEighth Mode = MidEighth::productFirst, bool Nearest = false>
const double* midPass(double* work, double* dst, int64_t from, int64_t to, int64_t b, const double* twiddles) {
    constexpr MidOut out = Final ? MidOut::interleaved : MidOut::inPlace;
    if constexpr (Final && V::avx && R == 4) {
        if (b >= 512) return midPassOut<V, R, Dir, out, 1, true, Mode, Nearest>(work, dst, from, to, b, twiddles);
    }
    return midPassOut<V, R, Dir, out, 1, false, Mode, Nearest>(work, dst, from, to, b, twiddles);
}

template <class V, int Dir, bool Final>
const double* midPassOfRadix(int32_t bits, double* work, double* dst, int64_t from, int64_t to, int64_t b,
                             const double* twiddles) {
    if (bits == 2) return midPass<V, 4, Dir, Final>(work, dst, from, to, b, twiddles);
    return midPass<V, 8, Dir, Final>(work, dst, from, to, b, twiddles);
}

// The wide set runs the passes that fit a block of 1024 values (16 KB)
// block by block above n = 1024, so that they stay in the first-level cache.
inline constexpr int64_t kMidBlock = 1024;

// The twiddled passes after the first one, on the work area in the split
// layout. The final pass writes dst interleaved when Interleave is set, else
// it stays in the work area in the split layout.
template <class V, int Dir, bool Interleave>
void midRunPasses(double* area, double* dst, int64_t n, const int32_t* plan, int32_t passes,
                  const double* twiddles) {
    int64_t b = int64_t(1) << plan[0];
    int32_t p = 1;
    if (V::avx && n > kMidBlock) {
        int32_t blockPasses = 0;
        int64_t bb = b;
        while (p + blockPasses < passes - 1 && (bb << plan[p + blockPasses]) <= kMidBlock) bb <<= plan[p + blockPasses++];
        for (int64_t block = 0; block < n; block += kMidBlock) {
            const double* w = twiddles;
            int64_t span = b;
            for (int32_t i = 0; i < blockPasses; ++i) {
                w = midPassOfRadix<V, Dir, false>(plan[p + i], area, dst, block, block + kMidBlock, span, w);
                span <<= plan[p + i];
            }
        }
        for (int32_t i = 0; i < blockPasses; ++i) twiddles += 2 * ((int64_t(1) << plan[p + i]) - 1) * b, b <<= plan[p + i];
        p += blockPasses;
    }
    for (; p < passes - 1; ++p) {
        twiddles = midPassOfRadix<V, Dir, false>(plan[p], area, dst, 0, n, b, twiddles);
        b <<= plan[p];
    }
    midPassOfRadix<V, Dir, Interleave>(plan[p], area, dst, 0, n, b, twiddles);
}

template <class V, int Dir>
void fftComplexMid(const double* src, double* dst, int64_t n, const double* twiddles, const int32_t* bitRev,
                   uint8_t* work) {
    constexpr int G = V::groupWidth;
    const int32_t m = __builtin_ctzll(uint64_t(n));
    const bool dstServes = src != dst && (addressOf(dst) & (8 * G - 1)) == 0;
    double* area = dstServes ? dst : reinterpret_cast<double*>(work);
    int32_t plan[12];
    const int32_t passes = midPlan<V>(m, plan);
    if constexpr (V::avx) {
        if (plan[0] == 2) midFirstPassRadix4Wide<V, Dir>(src, area, n, bitRev);
        else midFirstPass<V, 8, Dir>(src, area, n, bitRev);
    } else {
        if (plan[0] == 2) midFirstPass<V, 4, Dir>(src, area, n, bitRev);
        else midFirstPass<V, 8, Dir>(src, area, n, bitRev);
    }
    midRunPasses<V, Dir, true>(area, dst, n, plan, passes, twiddles);
}

template <class V>
void fftComplexMidFwd(const double* src, double* dst, int64_t n, const double* twiddles, const int32_t* bitRev,
                      uint8_t* work) {
    fftComplexMid<V, -1>(src, dst, n, twiddles, bitRev, work);
}

template <class V>
void fftComplexMidInv(const double* src, double* dst, int64_t n, const double* twiddles, const int32_t* bitRev,
                      uint8_t* work) {
    fftComplexMid<V, 1>(src, dst, n, twiddles, bitRev, work);
}

