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

// ---- forward ---------------------------------------------------------------

// One pair, flat table: l = 0.5 cos, mm = 0.5 - 0.5 sin of bin k.
inline __attribute__((always_inline)) void splitFwdPair(double* zk, double* zp, double l, double mm) {
    const double a = zk[0], b = zk[1], c = zp[0], d = zp[1];
    const double u = a - c, v = b + d;
    const double w = l * v + mm * u, t = mm * v - l * u;
    zk[0] = c + w, zk[1] = t - d;
    zp[0] = a - w, zp[1] = t - b;
}

// One pair, blocked table: the data are halved first, the twiddle (pr, pi)
// is a product formed on the fly.
inline __attribute__((always_inline)) void splitFwdPairBlocked(double* zk, double* zp, double pr, double pi) {
    const double a = 0.5 * zk[0], b = 0.5 * zk[1], c = 0.5 * zp[0], d = 0.5 * zp[1];
    const double s = a + c, u = a - c, v = b + d, r = b - d;
    const double o = v * pr + u * pi, t = v * pi - u * pr;
    zk[0] = s + o, zk[1] = t + r;
    zp[0] = s - o, zp[1] = t - r;
}

template <class V>
void fftRealSplitFwd(double* data, int32_t m, const double* table) {
    const int64_t q = m / 2;
    if (splitBlocked<V>(__builtin_ctz(uint32_t(m)) + 1)) {
        const double* coarse = table + 1024;
        for (int64_t base = 0; base < q; base += 512) {
            const double cr = coarse[2 * (base / 512)], ci = coarse[2 * (base / 512) + 1];
            for (int64_t i = 0; i < 512; ++i) {
                const int64_t k = base + i + 1;
                const double* f = table + 4 * (i / 2) + (i & 1);
                const double fr = f[0], fi = f[2];
                const double pr = cr * fr - ci * fi, pi = fi * cr + fr * ci;
                splitFwdPairBlocked(data + 2 * k, data + 2 * (m - k), pr, pi);
            }
        }
        return;
    }
    for (int64_t k = 1; k <= q; k += 2) {
        const double* rec = table + 2 * (k - 1);
        splitFwdPair(data + 2 * k, data + 2 * (m - k), rec[0], rec[2]);
        splitFwdPair(data + 2 * (k + 1), data + 2 * (m - k - 1), rec[1], rec[3]);
    }
}

// ---- inverse ---------------------------------------------------------------

// One pair: (cc, ss) = (cos, -sin) of bin k, from the flat table or formed
// on the fly from the blocked one. No halving: the result is twice the
// half-length spectrum.
inline __attribute__((always_inline)) void splitInvPair(const double* xk, const double* xp, double* zk, double* zp,
                                                       double cc, double ss) {
    const double a = xk[0], b = xk[1], c = xp[0], d = xp[1];
    const double s = a + c, u = a - c, v = b + d, r = b - d;
    const double big = ss * u - cc * v, o = u * cc + v * ss;
    zk[0] = s + big, zk[1] = o + r;
    zp[0] = s - big, zp[1] = o - r;
}

template <class V>
void fftRealSplitInv(const double* src, double* dst, int32_t m, const double* table) {
    const int64_t q = m / 2;
    if (splitBlocked<V>(__builtin_ctz(uint32_t(m)) + 1)) {
        const double* coarse = table + 1024;
        for (int64_t base = 0; base < q; base += 512) {
            const double cr = coarse[2 * (base / 512)], ci = coarse[2 * (base / 512) + 1];
            for (int64_t i = 0; i < 512; ++i) {
                const int64_t k = base + i + 1;
                const double* f = table + 4 * (i / 2) + (i & 1);
                const double fr = f[0], fi = f[2];
                const double pr = cr * fr - ci * fi, pi = fi * cr + fr * ci;
                splitInvPair(src + 2 * k, src + 2 * (m - k), dst + 2 * k, dst + 2 * (m - k), pr, pi);
            }
        }
        return;
    }
    for (int64_t k = 1; k <= q; k += 2) {
        const double* rec = table + 2 * (k - 1);
        splitInvPair(src + 2 * k, src + 2 * (m - k), dst + 2 * k, dst + 2 * (m - k), rec[0], rec[2]);
        splitInvPair(src + 2 * (k + 1), src + 2 * (m - k - 1), dst + 2 * (k + 1), dst + 2 * (m - k - 1), rec[1],
                     rec[3]);
    }
}
