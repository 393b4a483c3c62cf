// Direct real kernels of orders 0 to 5 of one kernel set: whole real DFTs of
// 1 to 32 points as straight-line scalar code (the templates below unroll
// completely). Split-radix decimation in frequency specialised to real data.
// Part of the kernel-set body: included inside the set's own namespace.
//
// Every operation is rounded on its own (the engine builds without
// floating-point contraction), which keeps the four kernel sets bit-identical.

struct Cx {
    double re, im;
};

#define FFT_INLINE inline __attribute__((always_inline))

// The rotation constants, cos and sin of pi/16, pi/8, 3 pi/16 and pi/4.
inline constexpr double kC4 = 0.7071067811865476;     // sqrt(1/2)
inline constexpr double kSqrt2 = 1.4142135623730951;  // sqrt(2)
inline constexpr double kC8 = 0.9238795325112867;     // cos(pi/8)
inline constexpr double kS8 = 0.3826834323650898;     // sin(pi/8)
inline constexpr double kC16 = 0.9807852804032304;    // cos(pi/16)
inline constexpr double kS16 = 0.19509032201612825;   // sin(pi/16)
inline constexpr double kC316 = 0.8314696123025452;   // cos(3 pi/16)
inline constexpr double kS316 = 0.5555702330196022;   // sin(3 pi/16)

// cos and sin of 2 pi l / n for n = 16 or 32 and 0 < l < n/4, l != n/8.
FFT_INLINE constexpr void rotationConstants(int l, int n, double& c, double& s) {
    const int k = l * (32 / n);  // angle in units of pi/16
    switch (k) {
    case 1: c = kC16, s = kS16; break;
    case 2: c = kC8, s = kS8; break;
    case 3: c = kC316, s = kS316; break;
    case 5: c = kS316, s = kC316; break;
    case 6: c = kS8, s = kC8; break;
    default: c = kS16, s = kC16; break;  // 7
    }
}

FFT_INLINE Cx cxAdd(Cx a, Cx b) {
    return {a.re + b.re, a.im + b.im};
}
FFT_INLINE Cx cxSub(Cx a, Cx b) {
    return {a.re - b.re, a.im - b.im};
}
FFT_INLINE Cx cxScale(Cx a, double s) {
    return {a.re * s, a.im * s};
}

// z times e^(sigma 2 pi i l / n) for the direct kernels' twiddles:
// l = 0 none, l = n/8 an eighth-circle rotation (two multiplications),
// otherwise a full complex multiplication.
template <int Sigma>
FFT_INLINE Cx rotate(Cx z, int l, int n) {
    if (l == 0) return z;
    if (8 * l == n) {
        // Sigma -1: (re + i im)(c - i c) = c (re + im) + i c (im - re).
        if (Sigma < 0) return {(z.re + z.im) * kC4, (z.im - z.re) * kC4};
        return {(z.re - z.im) * kC4, (z.re + z.im) * kC4};
    }
    if (8 * l == 3 * n) {
        // Three eighths of a circle: also two multiplications.
        if (Sigma < 0) return {(z.im - z.re) * kC4, (z.re + z.im) * -kC4};
        return {(z.re + z.im) * -kC4, (z.re - z.im) * kC4};
    }
    double c, s;
    rotationConstants(l, n, c, s);
    if (Sigma < 0) return {z.re * c + z.im * s, z.im * c - z.re * s};
    return {z.re * c - z.im * s, z.re * s + z.im * c};
}

// Multiplication by sigma i: an exchange of parts with one sign change.
template <int Sigma>
FFT_INLINE Cx timesSigmaI(Cx z) {
    if (Sigma < 0) return {z.im, 0.0 - z.re};
    return {0.0 - z.im, z.re};
}

// Complex DFT of n = 1, 2, 4 or 8 points (sigma -1 forward, +1 inverse),
// split-radix. With Scaled, the first-stage values are multiplied by s.
template <int N, int Sigma, bool Scaled>
FFT_INLINE void complexDft(const Cx* y, Cx* out, double s) {
    if constexpr (N == 1) {
        out[0] = Scaled ? cxScale(y[0], s) : y[0];
    } else if constexpr (N == 2) {
        out[0] = cxAdd(y[0], y[1]);
        out[1] = cxSub(y[0], y[1]);
        if constexpr (Scaled) out[0] = cxScale(out[0], s), out[1] = cxScale(out[1], s);
    } else {
        Cx sum[N / 2], diff[N / 2];
        for (int l = 0; l < N / 2; ++l) {
            sum[l] = cxAdd(y[l], y[l + N / 2]);
            diff[l] = cxSub(y[l], y[l + N / 2]);
            if constexpr (Scaled) sum[l] = cxScale(sum[l], s), diff[l] = cxScale(diff[l], s);
        }
        Cx even[N / 2];
        complexDft<N / 2, Sigma, false>(sum, even, 0.0);
        Cx u1[N / 4], u3[N / 4];
        for (int l = 0; l < N / 4; ++l) {
            const Cx t = timesSigmaI<Sigma>(diff[l + N / 4]);
            u1[l] = rotate<Sigma>(cxAdd(diff[l], t), l, N);
            u3[l] = rotate<Sigma>(cxSub(diff[l], t), 3 * l, N);
        }
        Cx o1[N / 4], o3[N / 4];
        complexDft<N / 4, Sigma, false>(u1, o1, 0.0);
        complexDft<N / 4, Sigma, false>(u3, o3, 0.0);
        for (int k = 0; k < N / 2; ++k) out[2 * k] = even[k];
        for (int k = 0; k < N / 4; ++k) out[4 * k + 1] = o1[k], out[4 * k + 3] = o3[k];
    }
}

// Forward real DFT of N points into the packed spectrum.
template <int N, bool Scaled>
FFT_INLINE void realForward(const double* x, double* out, double s) {
    if constexpr (N == 1) {
        out[0] = Scaled ? x[0] * s : x[0];
    } else if constexpr (N == 2) {
        double d = x[0] - x[1], e = x[0] + x[1];
        if constexpr (Scaled) d = d * s, e = e * s;
        out[1] = d;
        out[0] = e;
    } else {
        double a[N / 2], b[N / 2];
        for (int j = 0; j < N / 2; ++j) {
            a[j] = x[j] + x[j + N / 2];
            b[j] = x[j] - x[j + N / 2];
            if constexpr (Scaled) a[j] = a[j] * s, b[j] = b[j] * s;
        }
        double even[N / 2];
        realForward<N / 2, false>(a, even, 0.0);
        // Odd bins: z_l = (b_l - i b_(l+N/4)) e^(-2 pi i l / N).
        Cx z[N / 4], bins[N / 4];
        for (int l = 0; l < N / 4; ++l) z[l] = rotate<-1>(Cx{b[l], 0.0 - b[l + N / 4]}, l, N);
        complexDft<N / 4, -1, false>(z, bins, 0.0);
        out[0] = even[0];
        out[1] = even[1];
        for (int k = 1; k < N / 4; ++k) out[4 * k] = even[2 * k], out[4 * k + 1] = even[2 * k + 1];
        for (int k = 0; 4 * k + 1 < N / 2; ++k) {
            out[2 * (4 * k + 1)] = bins[k].re;
            out[2 * (4 * k + 1) + 1] = bins[k].im;
        }
        for (int k = 0; 4 * k + 3 < N / 2; ++k) {
            const Cx v = bins[N / 4 - 1 - k];
            out[2 * (4 * k + 3)] = v.re;
            out[2 * (4 * k + 3) + 1] = 0.0 - v.im;
        }
    }
}

// Unnormalised inverse real DFT of N points from the packed spectrum.
template <int N, bool Scaled>
FFT_INLINE void realInverse(const double* in, double* x, double s) {
    if constexpr (N == 1) {
        x[0] = Scaled ? in[0] * s : in[0];
    } else if constexpr (N == 2) {
        double d = in[0] - in[1], e = in[0] + in[1];
        if constexpr (Scaled) d = d * s, e = e * s;
        x[1] = d;
        x[0] = e;
    } else {
        // Even bins: the packed spectrum of half length.
        double half[N / 2];
        half[0] = in[0];
        half[1] = in[1];
        for (int k = 1; k < N / 4; ++k) half[2 * k] = in[4 * k], half[2 * k + 1] = in[4 * k + 1];
        double a[N / 2];
        realInverse<N / 2, Scaled>(half, a, s);
        // Odd bins: Z_k = X(4k+1), Z_(N/4-1-k) = conj X(4k+3).
        Cx bins[N / 4], z[N / 4];
        for (int k = 0; 4 * k + 1 < N / 2; ++k) bins[k] = {in[2 * (4 * k + 1)], in[2 * (4 * k + 1) + 1]};
        for (int k = 0; 4 * k + 3 < N / 2; ++k) {
            bins[N / 4 - 1 - k] = {in[2 * (4 * k + 3)], 0.0 - in[2 * (4 * k + 3) + 1]};
        }
        if constexpr (N == 4) {
            // One odd bin, X(N/4): its doubling is the first-stage value.
            double re = bins[0].re + bins[0].re, im = bins[0].im + bins[0].im;
            if constexpr (Scaled) re = re * s, im = im * s;
            x[0] = a[0] + re;
            x[2] = a[0] - re;
            x[1] = a[1] - im;
            x[3] = a[1] + im;
        } else {
            complexDft<N / 4, +1, Scaled>(bins, z, s);
            // b'_l = 2 Re w_l, b'_(l+N/4) = -2 Im w_l with w_l = z_l e^(+2 pi i l / N);
            // the eighth-circle rotation folds the doubling into sqrt(2).
            for (int l = 0; l < N / 4; ++l) {
                double bl, bq;  // b'_l and -b'_(l+N/4)
                if (8 * l == N) {
                    bl = (z[l].re - z[l].im) * kSqrt2;
                    bq = (z[l].re + z[l].im) * kSqrt2;
                } else {
                    const Cx w = rotate<+1>(z[l], l, N);
                    bl = w.re + w.re;
                    bq = w.im + w.im;
                }
                x[l] = a[l] + bl;
                x[l + N / 2] = a[l] - bl;
                x[l + N / 4] = a[l + N / 4] - bq;
                x[l + N / 4 + N / 2] = a[l + N / 4] + bq;
            }
        }
    }
}

// Kernels with the table signatures. Every input is read before the first
// output is stored (the templates work on local copies), so src may be dst.
template <class V, int N>
void fftRealFwdDirect(const double* src, double* dst) {
    double x[N], out[N];
    for (int i = 0; i < N; ++i) x[i] = src[i];
    realForward<N, false>(x, out, 0.0);
    for (int i = 0; i < N; ++i) dst[i] = out[i];
}

template <class V, int N>
void fftRealFwdDirectScaled(const double* src, double* dst, double scale) {
    double x[N], out[N];
    for (int i = 0; i < N; ++i) x[i] = src[i];
    realForward<N, true>(x, out, scale);
    for (int i = 0; i < N; ++i) dst[i] = out[i];
}

template <class V, int N>
void fftRealInvDirect(const double* src, double* dst) {
    double in[N], x[N];
    for (int i = 0; i < N; ++i) in[i] = src[i];
    realInverse<N, false>(in, x, 0.0);
    for (int i = 0; i < N; ++i) dst[i] = x[i];
}

template <class V, int N>
void fftRealInvDirectScaled(const double* src, double* dst, double scale) {
    double in[N], x[N];
    for (int i = 0; i < N; ++i) in[i] = src[i];
    realInverse<N, true>(in, x, scale);
    for (int i = 0; i < N; ++i) dst[i] = x[i];
}

// One point: the value moved as a 64-bit word, so the sign of zero and a
// NaN's payload pass unchanged.
template <class V>
void fftRealCopy1(const double* src, double* dst) {
    uint64_t bits;
    memcpy(&bits, src, 8);
    memcpy(dst, &bits, 8);
}

template <class V>
void fftRealCopy1Scaled(const double* src, double* dst, double scale) {
    dst[0] = scale * src[0];
}

#undef FFT_INLINE
