// Vector, memory and work-buffer primitives of one kernel set.
// Part of the kernel-set body: included inside the set's own namespace.

inline uintptr_t addressOf(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

template <class T>
inline T* alignUp64(T* p) {
    return reinterpret_cast<T*>((addressOf(p) + 63) & ~uintptr_t(63));
}

inline int64_t alignUp64(int64_t n) {
    return (n + 63) & ~int64_t(63);
}

inline int64_t maxInt(int64_t a, int64_t b) {
    return a > b ? a : b;
}

template <int Bytes>
inline void copyPiece(const uint8_t* src, uint8_t* dst) {
    uint8_t tmp[Bytes];
    memcpy(tmp, src, Bytes);
    memcpy(dst, tmp, Bytes);
}

template <int Bytes>
inline void zeroPiece(uint8_t* p) {
    uint8_t tmp[Bytes] = {};
    memcpy(p, tmp, Bytes);
}

inline void copy16(const uint8_t* src, uint8_t* dst) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
}

// ---- multiply by a constant, scale ----------------------------------------

// One element times c; the vector may lie off its 8-byte boundary, so the
// element is moved as bytes.
inline void mulElement(double* p, int32_t i, double c) {
    uint8_t* at = reinterpret_cast<uint8_t*>(p) + 8 * int64_t(i);
    double v;
    memcpy(&v, at, 8);
    v *= c;
    memcpy(at, &v, 8);
}

template <class V>
void fftMulConstVector(double* p, int32_t n, double c) {
    if (n < 5 || (addressOf(p) & 7)) {
        // Short, or not even double-aligned: one element at a time.
        for (int32_t i = 0; i < n; ++i) mulElement(p, i, c);
        return;
    }
    int32_t i = 0;
    if (addressOf(p) & 15) p[i++] *= c;
    const __m128d vc = _mm_set1_pd(c);
    const int32_t groups = (n - i) / 4;
    const bool prefetch = int64_t(groups) * 4 > 131072;
    for (int32_t g = 0; g < groups; ++g, i += 4) {
        if (prefetch) _mm_prefetch(reinterpret_cast<const char*>(p + i + 4), _MM_HINT_NTA);
        _mm_store_pd(p + i, _mm_mul_pd(_mm_load_pd(p + i), vc));
        _mm_store_pd(p + i + 2, _mm_mul_pd(_mm_load_pd(p + i + 2), vc));
    }
    for (; i < n; ++i) p[i] *= c;
}

template <class V>
void fftMulConstVectorAvx(double* p, int32_t n, double c) {
    if (n < 16 || (addressOf(p) & 7)) {
        for (int32_t i = 0; i < n; ++i) mulElement(p, i, c);
        return;
    }
    const int32_t head = int32_t(((32 - (addressOf(p) & 31)) & 31) / 8);
    if (n < head + 16) {
        for (int32_t i = 0; i < n; ++i) p[i] *= c;
        return;
    }
    int32_t i = 0;
    for (; i < head; ++i) p[i] *= c;
    const __m256d vc = _mm256_set1_pd(c);
    const int32_t blockEnd = i + (n - i) / 16 * 16;
    for (; i < blockEnd; i += 16) {
        const __m256d a = _mm256_load_pd(p + i), b = _mm256_load_pd(p + i + 4);
        const __m256d d = _mm256_load_pd(p + i + 8), e = _mm256_load_pd(p + i + 12);
        _mm256_store_pd(p + i, _mm256_mul_pd(a, vc));
        _mm256_store_pd(p + i + 4, _mm256_mul_pd(b, vc));
        _mm256_store_pd(p + i + 8, _mm256_mul_pd(d, vc));
        _mm256_store_pd(p + i + 12, _mm256_mul_pd(e, vc));
    }
    for (; i < n; ++i) p[i] *= c;
}

template <class V>
FftStatus fftZeroVector(double* p, int32_t n);

template <class V>
FftStatus fftScaleVector(double* p, int32_t n, double factor) {
    if (!p) return fftStatus::nullPointer;
    if (n < 1) return fftStatus::badLength;
    if (factor == 1.0) return fftStatus::ok;
    if (factor == 0.0) return fftZeroVector<V>(p, n);
    if constexpr (V::avx) {
        fftMulConstVectorAvx<V>(p, n, factor);
    } else {
        fftMulConstVector<V>(p, n, factor);
    }
    return fftStatus::ok;
}

// ---- zero fill -------------------------------------------------------------

// Below 16 bytes: two overlapping stores where they fit.
inline void fillSmall(uint8_t* p, size_t n) {
    if (n >= 8) {
        zeroPiece<8>(p);
        if (n > 8) zeroPiece<8>(p + n - 8);
    } else if (n >= 4) {
        zeroPiece<4>(p);
        zeroPiece<4>(p + n - 4);
    } else {
        for (size_t i = 0; i < n; ++i) p[i] = 0;
    }
}

// The zero-fill kernel of the Sse2, Ssse3 and Sse41 sets.
template <class V>
void fftFillBytes(uint8_t* p, int32_t count) {
    size_t n = size_t(count);
    if (n < 16) {
        fillSmall(p, n);
        return;
    }
    const size_t mis = addressOf(p) & 15;
    if (mis) {
        const size_t head = 16 - mis;
        if (head & 1) *p = 0, p += 1;
        if (head & 2) zeroPiece<2>(p), p += 2;
        if (head & 4) zeroPiece<4>(p), p += 4;
        if (head & 8) zeroPiece<8>(p), p += 8;
        n -= head;
    }
    const __m128i z = _mm_setzero_si128();
    if (n >= 64) {
        bool stream = false;
        if (n > 524288) {
            const int64_t cache = fftKernelCacheSize(false);
            stream = cache > 0 && int64_t(n) >= cache;
        }
        if (stream) {
            // Lengths of at least the cache would only evict it: bypass it.
            for (; n >= 16; n -= 16, p += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(p), z);
            _mm_sfence();
            fillSmall(p, n);
            return;
        }
        for (; n >= 64; n -= 64, p += 64) {
            _mm_store_si128(reinterpret_cast<__m128i*>(p), z);
            _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), z);
            _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), z);
            _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), z);
        }
    }
    for (; n >= 16; n -= 16, p += 16) _mm_store_si128(reinterpret_cast<__m128i*>(p), z);
    fillSmall(p, n);
}

// Pieces of 128 .. 1 bytes by the bits of n (n < 256), from the front.
template <class V>
void zeroByBitsAvx(uint8_t* p, size_t n) {
    const __m256i z = _mm256_setzero_si256();
    if (n & 128) {
        for (int k = 0; k < 4; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * k), z);
        p += 128;
    }
    if (n & 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), z);
        p += 64;
    }
    if (n & 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z), p += 32;
    if (n & 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128()), p += 16;
    if (n & 8) zeroPiece<8>(p), p += 8;
    if (n & 4) zeroPiece<4>(p), p += 4;
    if (n & 2) zeroPiece<2>(p), p += 2;
    if (n & 1) *p = 0;
}

template <class V>
void fftZeroBytesKernelAvx(uint8_t* p, int32_t count) {
    size_t n = size_t(count);
    if (n < 256) {
        zeroByBitsAvx<V>(p, n);
        return;
    }
    const __m256i z = _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
    uint8_t* a = reinterpret_cast<uint8_t*>((addressOf(p) + 32) & ~uintptr_t(31));
    n -= size_t(a - p);
    p = a;
    if (n >= 32768) {
        // Large runs are cleared from the end toward the start.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 64), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 32), z);
        for (size_t off = n & ~size_t(63); off > 0; off -= 64) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(p + off - 64), z);
            _mm256_store_si256(reinterpret_cast<__m256i*>(p + off - 32), z);
        }
        return;
    }
    for (; n >= 256; n -= 256, p += 256) {
        for (int k = 0; k < 8; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(p + 32 * k), z);
    }
    zeroByBitsAvx<V>(p, n);
}

template <class V>
void fftZeroBytesStreamAvx(uint8_t* p, int32_t count) {
    int32_t cache = 0;
    const bool stream = count > 2097152 && fftMaxCacheSize(&cache) == fftStatus::ok && cache > 0 &&
                        cache < count;
    if (!stream) {
        fftZeroBytesKernelAvx<V>(p, count);
        return;
    }
    size_t n = size_t(count);
    const __m256i z = _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), z);
    uint8_t* a = reinterpret_cast<uint8_t*>((addressOf(p) + 64) & ~uintptr_t(63));
    n -= size_t(a - p);
    p = a;
    for (; n >= 64; n -= 64, p += 64) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), z);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p + 32), z);
    }
    if (n & 32) _mm256_stream_si256(reinterpret_cast<__m256i*>(p), z), p += 32;
    if (n & 16) _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128()), p += 16;
    if (n & 8) zeroPiece<8>(p), p += 8;
    if (n & 4) zeroPiece<4>(p), p += 4;
    if (n & 2) zeroPiece<2>(p), p += 2;
    if (n & 1) *p = 0;
    _mm_sfence();
}

// The kernel that fftZeroBytes and fftZeroVector use for n bytes.
template <class V>
void zeroBytesBySize(uint8_t* p, int32_t n) {
    if constexpr (V::avx) {
        if (n <= 2097152) {
            fftZeroBytesKernelAvx<V>(p, n);
        } else {
            fftZeroBytesStreamAvx<V>(p, n);
        }
    } else {
        fftFillBytes<V>(p, n);
    }
}

template <class V>
FftStatus fftZeroBytes(uint8_t* p, int32_t n) {
    if (!p) return fftStatus::nullPointer;
    if (n < 1) return fftStatus::badLength;
    zeroBytesBySize<V>(p, n);
    return fftStatus::ok;
}

template <class V>
FftStatus fftZeroVector(double* p, int32_t n) {
    if (!p) return fftStatus::nullPointer;
    if (n < 1) return fftStatus::badLength;
    // 8 n bytes; counts past a quarter of the int32 range are done in parts.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(p);
    int64_t left = int64_t(n) * 8;
    while (left > 0) {
        const int32_t part = int32_t(left > 0x40000000 ? 0x40000000 : left);
        zeroBytesBySize<V>(bytes, part);
        bytes += part;
        left -= part;
    }
    return fftStatus::ok;
}

// ---- copy --------------------------------------------------------------------

// Streaming copy of n bytes to a 16-byte aligned dst: each 256 KB chunk of
// the source is touched first (one byte per `touch` bytes), then copied with
// non-temporal stores. The last bytes (below 16) are left to the caller.
inline size_t streamCopy(const uint8_t* src, uint8_t* dst, size_t n, size_t touch) {
    volatile uint8_t sink = 0;
    const size_t chunk = 262144;
    size_t done = 0;
    for (; n - done >= chunk; done += chunk) {
        for (size_t k = 0; k < chunk; k += touch) sink = sink ^ src[done + k];
        for (size_t k = 0; k < chunk; k += 16) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + done + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done + k)));
        }
    }
    const size_t rest = (n - done) & ~size_t(15);
    for (size_t k = rest; k >= touch; k -= touch) sink = sink ^ src[done + k - touch];
    for (size_t k = 0; k < rest; k += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + done + k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done + k)));
    }
    _mm_sfence();
    return done + rest;
}

// Below 64 bytes (Sse2): the last 8 bytes first, then 8-byte units from the
// end on dst's 8-byte boundaries, the first 8 bytes last; below 8 bytes
// single bytes from the end.
inline void copySmallSse2(const uint8_t* src, uint8_t* dst, size_t n) {
    if (n < 8) {
        while (n > 0) {
            --n;
            dst[n] = src[n];
        }
        return;
    }
    copyPiece<8>(src + n - 8, dst + n - 8);
    int64_t q = int64_t(((addressOf(dst) + n - 8) & ~uintptr_t(7)) - addressOf(dst));
    for (; q > 0; q -= 8) copyPiece<8>(src + q, dst + q);
    copyPiece<8>(src, dst);
}

template <class V>
void fftCopyBytesKernelSse2(const uint8_t* src, uint8_t* dst, int32_t count) {
    size_t n = size_t(count);
    if (n < 64) {
        copySmallSse2(src, dst, n);
        return;
    }
    const bool dstAligned = (addressOf(dst) & 15) == 0;
    if (!dstAligned) {
        copy16(src, dst);
        const size_t adv = 16 - (addressOf(dst) & 15);
        src += adv, dst += adv, n -= adv;
        if (n < 64) {
            copySmallSse2(src, dst, n);
            return;
        }
    }
    if ((dstAligned || (addressOf(src) & 15)) && n >= 524288) {
        const int64_t cache = fftKernelCacheSize(true);
        if (cache > 0 && int64_t(n) >= cache / 2) {
            const size_t done = streamCopy(src, dst, n, 128);
            copySmallSse2(src + done, dst + done, n - done);
            return;
        }
    }
    const bool srcAligned = (addressOf(src) & 15) == 0;
    for (; n >= 64; n -= 64, src += 64, dst += 64) {
        for (int k = 0; k < 64; k += 16) {
            const __m128i v = srcAligned ? _mm_load_si128(reinterpret_cast<const __m128i*>(src + k))
                                         : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + k), v);
        }
    }
    for (; n >= 16; n -= 16, src += 16, dst += 16) copy16(src, dst);
    copySmallSse2(src, dst, n);
}

// Below 64 bytes (Ssse3, Sse41): 32, 16, 8, 4 bytes from the front by the
// bits of n, then the last one to three bytes from the end.
inline void copySmallSsse3(const uint8_t* src, uint8_t* dst, size_t n) {
    size_t off = 0;
    if (n & 32) copy16(src, dst), copy16(src + 16, dst + 16), off += 32;
    if (n & 16) copy16(src + off, dst + off), off += 16;
    if (n & 8) copyPiece<8>(src + off, dst + off), off += 8;
    if (n & 4) copyPiece<4>(src + off, dst + off), off += 4;
    for (size_t k = n; k > off;) {
        --k;
        dst[k] = src[k];
    }
}

template <class V>
void fftCopyBytesKernelSsse3(const uint8_t* src, uint8_t* dst, int32_t count) {
    size_t n = size_t(count);
    if (n < 64) {
        copySmallSsse3(src, dst, n);
        return;
    }
    const bool dstAligned = (addressOf(dst) & 15) == 0;
    if (!dstAligned) {
        copy16(src, dst);
        const size_t adv = 16 - (addressOf(dst) & 15);
        src += adv, dst += adv, n -= adv;
        if (n < 64) {
            copySmallSsse3(src, dst, n);
            return;
        }
    }
    if ((dstAligned || (addressOf(src) & 15)) && n >= 1048576) {
        const int64_t cache = fftKernelCacheSize(false);
        if (cache > 0 && int64_t(n) >= cache / 2) {
            const size_t done = streamCopy(src, dst, n, 64);
            copySmallSsse3(src + done, dst + done, n - done);
            return;
        }
    }
    if ((addressOf(src) & 15) == 0) {
        const int64_t d = int64_t(addressOf(src) & 4095) - int64_t(addressOf(dst) & 4095);
        if ((d > 0 && d <= 160) || d < -3936) {
            for (; n >= 64; n -= 64, src += 64, dst += 64) {
                for (int k = 0; k < 64; k += 16) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(dst + k),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(src + k)));
                }
            }
            size_t off = 0;
            if (n & 32) copy16(src, dst), copy16(src + 16, dst + 16), off += 32;
            if (n & 16) copy16(src + off, dst + off), off += 16;
            if (n & 8) copyPiece<8>(src + off, dst + off), off += 8;
            if (n & 4) copyPiece<4>(src + off, dst + off), off += 4;
            if (n & 2) copyPiece<2>(src + off, dst + off), off += 2;
            if (n & 1) dst[off] = src[off];
            return;
        }
        // Backward, so that loads and stores sharing the low 12 address
        // bits stay apart.
        size_t end = n;
        if (n & 1) end -= 1, dst[end] = src[end];
        if (n & 2) end -= 2, copyPiece<2>(src + end, dst + end);
        if (n & 4) end -= 4, copyPiece<4>(src + end, dst + end);
        if (n & 8) end -= 8, copyPiece<8>(src + end, dst + end);
        if (n & 16) end -= 16, copy16(src + end, dst + end);
        if (n & 32) end -= 32, copy16(src + end, dst + end), copy16(src + end + 16, dst + end + 16);
        for (; end >= 64; end -= 64) {
            for (int k = 48; k >= 0; k -= 16) {
                _mm_store_si128(reinterpret_cast<__m128i*>(dst + end - 64 + k),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(src + end - 64 + k)));
            }
        }
        return;
    }
    for (; n >= 64; n -= 64, src += 64, dst += 64) {
        for (int k = 0; k < 64; k += 16) {
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + k),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
        }
    }
    copySmallSsse3(src, dst, n);
}

template <class V>
void copyByBitsAvx(const uint8_t* src, uint8_t* dst, size_t n) {
    size_t off = 0;
    for (size_t piece = 128; piece >= 32; piece /= 2) {
        if (n & piece) {
            for (size_t k = 0; k < piece; k += 32) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + off + k),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + off + k)));
            }
            off += piece;
        }
    }
    if (n & 16) copy16(src + off, dst + off), off += 16;
    if (n & 8) copyPiece<8>(src + off, dst + off), off += 8;
    if (n & 4) copyPiece<4>(src + off, dst + off), off += 4;
    if (n & 2) copyPiece<2>(src + off, dst + off), off += 2;
    if (n & 1) dst[off] = src[off];
}

template <class V>
void fftCopyBytesKernelAvx(const uint8_t* src, uint8_t* dst, int32_t count) {
    size_t n = size_t(count);
    if (n < 256) {
        copyByBitsAvx<V>(src, dst, n);
        return;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
    const size_t adv = 32 - (addressOf(dst) & 31);
    src += adv, dst += adv, n -= adv;
    if (n < 16384) {
        for (; n >= 256; n -= 256, src += 256, dst += 256) {
            for (int k = 0; k < 256; k += 32) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(dst + k),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k)));
            }
        }
        copyByBitsAvx<V>(src, dst, n);
        return;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 64),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + n - 64)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + n - 32)));
    for (size_t end = n & ~size_t(63); end > 0; end -= 64) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + end - 32),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + end - 32)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + end - 64),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + end - 64)));
    }
}

// Copies of 32 KB and more with one string move in the widest unit that the
// common alignment of src and dst allows.
template <class V>
void fftCopyBytesLargeAvx(const uint8_t* src, uint8_t* dst, int32_t count) {
    size_t n = size_t(count);
    const uintptr_t diff = addressOf(src) ^ addressOf(dst);
    const size_t unit = (diff & 7) == 0 ? 8 : (diff & 3) == 0 ? 4 : (diff & 1) == 0 ? 2 : 1;
    if (unit > 1) {
        if ((addressOf(dst) & 1) && unit >= 2) *dst++ = *src++, --n;
        if ((addressOf(dst) & 2) && unit >= 4) copyPiece<2>(src, dst), src += 2, dst += 2, n -= 2;
        if ((addressOf(dst) & 4) && unit >= 8) copyPiece<4>(src, dst), src += 4, dst += 4, n -= 4;
    }
    size_t units = n / unit;
    // The ABI keeps the direction flag clear on entry, so the moves go forward.
    switch (unit) {
    case 8:
        __asm__ volatile("rep movsq" : "+S"(src), "+D"(dst), "+c"(units) : : "memory");
        break;
    case 4:
        __asm__ volatile("rep movsl" : "+S"(src), "+D"(dst), "+c"(units) : : "memory");
        break;
    case 2:
        __asm__ volatile("rep movsw" : "+S"(src), "+D"(dst), "+c"(units) : : "memory");
        break;
    default:
        __asm__ volatile("rep movsb" : "+S"(src), "+D"(dst), "+c"(units) : : "memory");
        break;
    }
    n %= unit;
    if (n & 4) copyPiece<4>(src, dst), src += 4, dst += 4;
    if (n & 2) copyPiece<2>(src, dst), src += 2, dst += 2;
    if (n & 1) *dst = *src;
}

template <class V>
void fftCopyBytesKernel(const uint8_t* src, uint8_t* dst, int32_t n) {
    if constexpr (V::copyKind == 0) {
        fftCopyBytesKernelSse2<V>(src, dst, n);
    } else if constexpr (V::copyKind == 1) {
        fftCopyBytesKernelSsse3<V>(src, dst, n);
    } else {
        fftCopyBytesKernelAvx<V>(src, dst, n);
    }
}

template <class V>
FftStatus fftCopyBytes(const uint8_t* src, uint8_t* dst, int32_t n) {
    if (!src || !dst) return fftStatus::nullPointer;
    if (n < 1) return fftStatus::badLength;
    // The kernels copy front to back or back to front in pieces; ranges that
    // overlap would be corrupted, so they are moved as a whole instead.
    if (addressOf(src) < addressOf(dst) + size_t(n) && addressOf(dst) < addressOf(src) + size_t(n)) {
        memmove(dst, src, size_t(n));
        return fftStatus::ok;
    }
    if constexpr (V::avx) {
        if (n >= 32768) {
            fftCopyBytesLargeAvx<V>(src, dst, n);
            return fftStatus::ok;
        }
    }
    fftCopyBytesKernel<V>(src, dst, n);
    return fftStatus::ok;
}

// ---- work buffers ----------------------------------------------------------

template <class V>
uint8_t* fftWorkAlloc(int32_t n) {
    if (n <= 0) return nullptr;
    return static_cast<uint8_t*>(fftAlignedAlloc(n));
}

template <class V>
void fftWorkFree(uint8_t* p) {
    fftAlignedFree(p);
}

// ---- single-precision bit reversal (not used by the transforms) ---------

// In-place bit reversal of 2^a 32-bit values with the swap list of order a.
template <class V>
void fftBitRevPermuteInPlaceF32(float* data, int64_t count, const int32_t* list) {
    if (count < 4) return;
    const int64_t half = count / 2;
    const int64_t quarter = count / 4;
    float* h0 = data;
    float* h1 = data + half;
    int64_t idx = 0;
    for (; list[idx] != 0; idx += 2) {
        const int64_t u = list[idx] / 4, w = list[idx + 1] / 4;
        const float u00 = h0[2 * u], u01 = h0[2 * u + 1], u10 = h1[2 * u], u11 = h1[2 * u + 1];
        const float w00 = h0[2 * w], w01 = h0[2 * w + 1], w10 = h1[2 * w], w11 = h1[2 * w + 1];
        h0[2 * u] = w00, h0[2 * u + 1] = w10, h1[2 * u] = w01, h1[2 * u + 1] = w11;
        h0[2 * w] = u00, h0[2 * w + 1] = u10, h1[2 * w] = u01, h1[2 * w + 1] = u11;
    }
    // The zero that ends the pairs stands for index 0, then the self-reversed.
    for (; idx < quarter; ++idx) {
        const int64_t i = list[idx] / 4;
        const float t = h0[2 * i + 1];
        h0[2 * i + 1] = h1[2 * i];
        h1[2 * i] = t;
    }
}
