// Real split steps and their tables of one kernel set: the step between the
// half-length complex spectrum and the packed real spectrum, both ways.
// Part of the kernel-set body: included inside the set's own namespace.
//
// Every bin k pairs with M - k; both are read before either is written, so
// the steps work in place. Bin M/2 pairs with itself and is written twice
// with equal values. The operations are the same scalar formulas in every
// kernel set, so the four sets give identical bits.

// Whether a real order uses the blocked table: 512 fine twiddles and one
// coarse twiddle per block of 512 bins instead of a table growing with N.
template <class V>
constexpr bool splitBlocked(int32_t order) {
    return order >= V::blockedSplitOrder;
}

#define FFT_SPLIT_INLINE inline __attribute__((always_inline))

// ---- tables --------------------------------------------------------------

// Flat table: record r holds the bins k = 2r+1 and k+1; forward
// 0.5 c_k, 0.5 c_(k+1), 0.5 - 0.5 s_k, 0.5 - 0.5 s_(k+1); inverse
// c_k, c_(k+1), 0 - s_k, 0 - s_(k+1).
template <class V, bool Forward>
double* writeFlatSplitTable(int32_t order, const double* sine, int32_t sineOrder, double* out) {
    const int64_t q = int64_t(1) << (order - 2);  // N/4
    const int64_t e = int64_t(1) << (sineOrder - order);
    for (int64_t k = 1; k < q; k += 2) {
        const double c0 = sine[(q - k) * e], c1 = sine[(q - k - 1) * e];
        const double s0 = sine[k * e], s1 = sine[(k + 1) * e];
        if (Forward) {
            out[0] = 0.5 * c0, out[1] = 0.5 * c1;
            out[2] = 0.5 - 0.5 * s0, out[3] = 0.5 - 0.5 * s1;
        } else {
            out[0] = c0, out[1] = c1;
            out[2] = 0.0 - s0, out[3] = 0.0 - s1;
        }
        out += 4;
    }
    return out;
}

// Blocked table (both directions): 256 fine records of the unit twiddles of
// bins 1 .. 512, then N/2048 coarse twiddles e^(-i theta(512 j)).
template <class V>
double* writeBlockedSplitTable(int32_t order, const double* sine, int32_t sineOrder, double* out) {
    const int64_t q = int64_t(1) << (order - 2);
    const int64_t e = int64_t(1) << (sineOrder - order);
    for (int64_t k = 1; k < 512; k += 2) {
        out[0] = sine[(q - k) * e], out[1] = sine[(q - k - 1) * e];
        out[2] = 0.0 - sine[k * e], out[3] = 0.0 - sine[(k + 1) * e];
        out += 4;
    }
    const int64_t coarse = int64_t(1) << (order - 11);
    for (int64_t j = 0; j < coarse; j += 2) {
        out[0] = sine[(q - 512 * j) * e], out[1] = 0.0 - sine[512 * j * e];
        out[2] = sine[(q - 512 * j - 512) * e], out[3] = 0.0 - sine[(512 * j + 512) * e];
        out += 4;
    }
    return out;
}

template <class V>
uint8_t* fftInitSplitTableFwd(int32_t order, const double* sine, int32_t sineOrder, uint8_t* dest) {
    double* out = reinterpret_cast<double*>(dest);
    out = splitBlocked<V>(order) ? writeBlockedSplitTable<V>(order, sine, sineOrder, out)
                                 : writeFlatSplitTable<V, true>(order, sine, sineOrder, out);
    return alignUp64(reinterpret_cast<uint8_t*>(out));
}

template <class V>
uint8_t* fftInitSplitTableInv(int32_t order, const double* sine, int32_t sineOrder, uint8_t* dest) {
    double* out = reinterpret_cast<double*>(dest);
    out = splitBlocked<V>(order) ? writeBlockedSplitTable<V>(order, sine, sineOrder, out)
                                 : writeFlatSplitTable<V, false>(order, sine, sineOrder, out);
    return alignUp64(reinterpret_cast<uint8_t*>(out));
}

// ---- the steps ---------------------------------------------------------------

// Forward, flat table (l, mm) = (0.5 cos, 0.5 - 0.5 sin):
// u = a - c; v = b + d; w = l v + mm u; t = mm v - l u;
// bin k = (c + w, t - d), bin M-k = (a - w, t - b).
template <class T>
FFT_SPLIT_INLINE void splitFwdFlat(T a, T b, T c, T d, T l, T mm, T& kr, T& ki, T& pr, T& pi) {
    const T u = a - c, v = b + d;
    const T w = l * v + mm * u, t = mm * v - l * u;
    kr = c + w, ki = t - d;
    pr = a - w, pi = t - b;
}

// Forward, blocked table: the data are halved first, the twiddle (wr, wi)
// is a product formed on the fly.
template <class T>
FFT_SPLIT_INLINE void splitFwdBlocked(T a, T b, T c, T d, T wr, T wi, T& kr, T& ki, T& pr, T& pi) {
    a = 0.5 * a, b = 0.5 * b, c = 0.5 * c, d = 0.5 * d;
    const T s = a + c, u = a - c, v = b + d, r = b - d;
    const T o = v * wr + u * wi, t = v * wi - u * wr;
    kr = s + o, ki = t + r;
    pr = s - o, pi = t - r;
}

// Inverse with (cc, ss) = (cos, -sin) of bin k from either table. No
// halving: the result is twice the half-length spectrum.
template <class T>
FFT_SPLIT_INLINE void splitInv(T a, T b, T c, T d, T cc, T ss, T& kr, T& ki, T& pr, T& pi) {
    const T s = a + c, u = a - c, v = b + d, r = b - d;
    const T big = ss * u - cc * v, o = u * cc + v * ss;
    kr = s + big, ki = o + r;
    pr = s - big, pi = o - r;
}

template <class V, bool Forward>
void fftRealSplit(const double* src, double* dst, int32_t m, const double* table) {
    constexpr int G = V::groupWidth;
    typedef VecLanes<G> L;
    typedef typename L::T T;
    const int64_t q = m / 2;
    const bool blocked = splitBlocked<V>(__builtin_ctz(uint32_t(m)) + 1);
    const double* coarse = table + 1024;
    for (int64_t k = 1; k <= q; k += G) {
        T a, b, c, d, x, y, kr, ki, pr, pi;
        L::loadFront(src + 2 * k, a, b);
        L::loadBack(src + 2 * (m - k - G + 1), c, d);
        if (blocked) {
            // The twiddle of bin k = 1 + 512 j + i: coarse(j) times fine(i + 1).
            const int64_t i = (k - 1) & 511, j = (k - 1) >> 9;
            T fr, fi;
            L::loadTable(table + 2 * i, fr, fi);
            const double cr = coarse[2 * j], ci = coarse[2 * j + 1];
            x = cr * fr - ci * fi;
            y = fi * cr + fr * ci;
        } else {
            L::loadTable(table + 2 * (k - 1), x, y);
        }
        if (Forward) {
            if (blocked) splitFwdBlocked(a, b, c, d, x, y, kr, ki, pr, pi);
            else splitFwdFlat(a, b, c, d, x, y, kr, ki, pr, pi);
        } else {
            splitInv(a, b, c, d, x, y, kr, ki, pr, pi);
        }
        L::storeFront(dst + 2 * k, kr, ki);
        L::storeBack(dst + 2 * (m - k - G + 1), pr, pi);
    }
}

template <class V>
void fftRealSplitFwd(double* data, int32_t m, const double* table) {
    fftRealSplit<V, true>(data, data, m, table);
}

template <class V>
void fftRealSplitInv(const double* src, double* dst, int32_t m, const double* table) {
    fftRealSplit<V, false>(src, dst, m, table);
}

#undef FFT_SPLIT_INLINE
