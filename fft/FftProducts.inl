// Packed-spectrum products and complex multiply-accumulate of one kernel set.
// Part of the kernel-set body: included inside the set's own namespace.

// One complex product in a 16-byte vector [re, im]:
// re = xr*yr - xi*yi, im = xi*yr + xr*yi, each product rounded, then one
// addition. Symmetric in x and y bit for bit.
inline __m128d complexProduct(__m128d x, __m128d y) {
    const __m128d yr = _mm_unpacklo_pd(y, y);
    const __m128d yi = _mm_unpackhi_pd(y, y);
    const __m128d swapped = _mm_shuffle_pd(x, x, 1);  // [xi, xr]
    const __m128d signRe = _mm_set_pd(0.0, -0.0);
    const __m128d t1 = _mm_mul_pd(x, yr);                                // [xr yr, xi yr]
    const __m128d t2 = _mm_xor_pd(_mm_mul_pd(swapped, yi), signRe);      // [-xi yi, xr yi]
    return _mm_add_pd(t1, t2);
}

template <class V>
void fftMulComplex(const double* a, const double* b, double* dst, uint32_t n) {
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d p0 = complexProduct(_mm_loadu_pd(a + 2 * i), _mm_loadu_pd(b + 2 * i));
        const __m128d p1 = complexProduct(_mm_loadu_pd(a + 2 * i + 2), _mm_loadu_pd(b + 2 * i + 2));
        _mm_storeu_pd(dst + 2 * i, p0);
        _mm_storeu_pd(dst + 2 * i + 2, p1);
    }
    if (i < n) {
        const double ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        dst[2 * i] = ar * br - ai * bi;
        dst[2 * i + 1] = ai * br + ar * bi;
    }
}

template <class V>
void fftMulComplexInPlace(const double* src, double* srcDst, uint32_t n) {
    fftMulComplex<V>(srcDst, src, srcDst, n);
}

template <class V>
FftStatus fftMulPackedInPlace(const double* src, double* srcDst, int32_t n) {
    if (!src || !srcDst) return fftStatus::nullPointer;
    if (n < 1) return fftStatus::badLength;
    srcDst[0] = srcDst[0] * src[0];
    int32_t first = 1;
    if (n % 2 == 0) {
        srcDst[1] = srcDst[1] * src[1];
        first = 2;
    }
    const uint32_t pairs = uint32_t((n - first) / 2);
    if (pairs > 0) fftMulComplexInPlace<V>(src + first, srcDst + first, pairs);
    return fftStatus::ok;
}

template <class V>
FftStatus fftPackedMultiply(const double* a, const double* b, double* dst, int32_t n) {
    // In-place use is recognised by address before any check, so that the
    // in-place form reports a null destination itself.
    if (dst == b) return fftMulPackedInPlace<V>(a, dst, n);
    if (dst == a) return fftMulPackedInPlace<V>(b, dst, n);
    if (!a || !b || !dst) return fftStatus::nullPointer;
    if (n < 1) return fftStatus::badLength;
    dst[0] = a[0] * b[0];
    int32_t first = 1;
    if (n % 2 == 0) {
        dst[1] = a[1] * b[1];
        first = 2;
    }
    const uint32_t pairs = uint32_t((n - first) / 2);
    if (pairs > 0) fftMulComplex<V>(a + first, b + first, dst + first, pairs);
    return fftStatus::ok;
}

// dst += a*b with dst added to the first product before the second product:
// re = (ar*br + dr) - ai*bi, im = (ai*br + di) + ar*bi.
inline __m128d mulAddSse(__m128d a, __m128d b, __m128d d) {
    const __m128d br = _mm_unpacklo_pd(b, b);
    const __m128d bi = _mm_unpackhi_pd(b, b);
    const __m128d swapped = _mm_shuffle_pd(a, a, 1);
    const __m128d signRe = _mm_set_pd(0.0, -0.0);
    const __m128d u = _mm_add_pd(_mm_mul_pd(a, br), d);
    return _mm_add_pd(u, _mm_xor_pd(_mm_mul_pd(swapped, bi), signRe));
}

template <class V>
void complexMulAddKernelSse(const double* a, const double* b, double* dst, int32_t n) {
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d r0 = mulAddSse(_mm_loadu_pd(a + 2 * i), _mm_loadu_pd(b + 2 * i), _mm_loadu_pd(dst + 2 * i));
        const __m128d r1 = mulAddSse(_mm_loadu_pd(a + 2 * i + 2), _mm_loadu_pd(b + 2 * i + 2),
                                     _mm_loadu_pd(dst + 2 * i + 2));
        _mm_storeu_pd(dst + 2 * i, r0);
        _mm_storeu_pd(dst + 2 * i + 2, r1);
    }
    if (i < n) {
        const double ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        dst[2 * i] = (ar * br + dst[2 * i]) - ai * bi;
        dst[2 * i + 1] = (ai * br + dst[2 * i + 1]) + ar * bi;
    }
}

// Avx: the product first, dst added last. Two complex values per vector.
template <class V>
__m256d mulAddAvx(__m256d a, __m256d b, __m256d d) {
    const __m256d br = _mm256_movedup_pd(b);
    const __m256d bi = _mm256_permute_pd(b, 0xF);
    const __m256d swapped = _mm256_permute_pd(a, 0x5);
    const __m256d prod = _mm256_addsub_pd(_mm256_mul_pd(a, br), _mm256_mul_pd(swapped, bi));
    return _mm256_add_pd(prod, d);
}

template <class V>
void mulAddOneAvx(const double* a, const double* b, double* dst) {
    const double ar = a[0], ai = a[1], br = b[0], bi = b[1];
    dst[0] = (ar * br - ai * bi) + dst[0];
    dst[1] = (ai * br + ar * bi) + dst[1];
}

template <class V>
void mulAddTwoAvx(const double* a, const double* b, double* dst) {
    _mm256_storeu_pd(dst, mulAddAvx<V>(_mm256_loadu_pd(a), _mm256_loadu_pd(b), _mm256_loadu_pd(dst)));
}

template <class V>
void fftComplexMulAddLoopAvx(const double* a, const double* b, double* dst, int32_t count, int32_t distA,
                             int32_t distB, int32_t distDst) {
    int32_t n = count;
    // Head: bring a destination on a 16-byte boundary to a 64-byte boundary.
    if (addressOf(dst) & 0x30) {
        int32_t h = int32_t(4 - ((addressOf(dst) / 16) % 4));
        if (h > n) h = n;
        if (h >= 2) mulAddTwoAvx<V>(a, b, dst), a += 4, b += 4, dst += 4, n -= 2, h -= 2;
        if (h >= 1) mulAddOneAvx<V>(a, b, dst), a += 2, b += 2, dst += 2, n -= 1;
    }
    if (distA == 0 && distDst == 0) {
        for (; n >= 8; n -= 8, a += 16, b += 16, dst += 16) {
            for (int k = 0; k < 16; k += 4) mulAddTwoAvx<V>(a + k, b + k, dst + k);
        }
        if (n >= 4) {
            mulAddTwoAvx<V>(a, b, dst), mulAddTwoAvx<V>(a + 4, b + 4, dst + 4);
            a += 8, b += 8, dst += 8, n -= 4;
        }
    } else {
        for (; n >= 4; n -= 4, a += 8, b += 8, dst += 8) {
            _mm_prefetch(reinterpret_cast<const char*>(a) + distA, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(b) + distB, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(dst) + distDst, _MM_HINT_T0);
            mulAddTwoAvx<V>(a, b, dst), mulAddTwoAvx<V>(a + 4, b + 4, dst + 4);
        }
    }
    if (n >= 2) mulAddTwoAvx<V>(a, b, dst), a += 4, b += 4, dst += 4, n -= 2;
    if (n >= 1) mulAddOneAvx<V>(a, b, dst);
}

template <class V>
void fftComplexMulAddKernel(const double* a, const double* b, double* dst, int32_t n) {
    if constexpr (V::avx) {
        // Prefetch only when the three streams no longer fit a first-level cache.
        const int32_t dist = int64_t(48) * n > 32768 ? 256 : 0;
        fftComplexMulAddLoopAvx<V>(a, b, dst, n, dist, dist, dist);
    } else {
        complexMulAddKernelSse<V>(a, b, dst, n);
    }
}

template <class V>
FftStatus fftComplexMulAdd(const double* a, const double* b, double* dst, int32_t n) {
    if (!a || !b || !dst) return fftStatus::nullPointer;
    if (n < 1) return fftStatus::badLength;
    fftComplexMulAddKernel<V>(a, b, dst, n);
    return fftStatus::ok;
}

// Single-precision accumulation with the addition order of the Sse sets;
// no operation of the engine calls it.
template <class V>
void fftComplexMulAddKernelF32(const float* a, const float* b, float* dst, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        dst[2 * i] = (ar * br + dst[2 * i]) - ai * bi;
        dst[2 * i + 1] = (ai * br + dst[2 * i + 1]) + ar * bi;
    }
}
