// Size query, spec set-up and the table builders of one kernel set.
// Part of the kernel-set body: included inside the set's own namespace.

enum class FftPath { direct, small, mid, large };

template <class V>
FftPath pathForOrder(int32_t order) {
    if (order <= V::directMaxOrder) return FftPath::direct;
    if (order <= V::smallMaxOrder) return FftPath::small;
    if (order <= V::midMaxOrder) return FftPath::mid;
    return FftPath::large;
}

inline bool scaleFlagValid(int32_t flag) {
    return flag == scaleForwardByN || flag == scaleInverseByN || flag == scaleBySqrtN || flag == scaleNone;
}

// ---- sizes -------------------------------------------------------------------

// Bytes of one split table of an order above the direct range.
template <class V>
int64_t splitTableBytes(int32_t order) {
    const int64_t n = int64_t(1) << order;
    if (order < V::blockedSplitOrder) return alignUp64(4 * n);
    return (int64_t(1) << (order - 7)) + 8192;
}

// Spec and work bytes of a sub-transform level of complex order r above the
// leaf limit (its own sub-level first, then its level table).
template <class V>
void fftLargeSubSizes(int32_t r, int64_t& spec, int64_t& work) {
    const int32_t p = V::levelRadixBits(r);
    const int32_t inner = r - p;
    if (inner <= V::leafLimit) {
        spec = alignUp64(16 * (int64_t(1) << inner) + 16);
        work = alignUp64(16 * (int64_t(1) << inner));
    } else {
        fftLargeSubSizes<V>(inner, spec, work);
    }
    spec += 8 * (int64_t(1) << r);
    work = maxInt(work, 16 * (int64_t(1) << V::levelWorkBits(r)));
}

// The large-order part of the spec (bit reversal, innermost twiddles, level
// tables) and the work bytes, for complex order m.
template <class V>
void fftLargeGetSizes(int32_t m, int64_t& spec, int64_t& init, int64_t& work) {
    fftLargeSubSizes<V>(m, spec, work);
    init = 0;
    if (m >= V::blockedBitRevM) {
        const int32_t b = V::blockEdgeBits;
        spec += 4 * (int64_t(1) << (m - 2 * b)) + 4 * (int64_t(1) << (2 * b - 2)) + 64;
        work = maxInt(work, V::workFloor);
    } else {
        spec += alignUp64((int64_t(1) << m) + 4);
    }
}

template <class V>
FftStatus fftRealGetSizes(int32_t order, int32_t flag, int32_t /*hint*/, int32_t* specSize, int32_t* initSize,
                          int32_t* workSize) {
    if (uint32_t(order) > 30) return fftStatus::badOrder;
    if (!specSize || !initSize || !workSize) return fftStatus::nullPointer;
    if (!scaleFlagValid(flag)) return fftStatus::badScaleFlag;
    if (order > 28) return fftStatus::badOrder;
    const FftPath path = pathForOrder<V>(order);
    if (path == FftPath::direct) {
        *specSize = 200, *initSize = 0, *workSize = 0;
        return fftStatus::ok;
    }
    const int32_t m = order - 1;
    const int64_t n = int64_t(1) << order, half = int64_t(1) << m;
    int64_t tables = 0, work = 0, unused = 0;
    if (path == FftPath::mid) {
        tables = alignUp64(16 * half + 16) + alignUp64(half + 4);
        work = alignUp64(16 * half);
    } else if (path == FftPath::large) {
        fftLargeGetSizes<V>(m, tables, unused, work);
    }
    *specSize = int32_t(tables + 2 * splitTableBytes<V>(order) + 256);
    *initSize = order <= 10 ? 0 : int32_t(alignUp64(2 * n + 8) + 64);
    *workSize = work > 0 ? int32_t(work + 64) : 0;
    return fftStatus::ok;
}

// ---- tables ------------------------------------------------------------------

// cos and -sin of the angle 2 pi e / 2^v from the quarter-wave sine table of
// order b; negations are 0 - x, so no table holds -0.0.
inline void cosNegSin(int64_t e, int32_t v, const double* sine, int32_t b, double& c, double& ns) {
    const int64_t q = (int64_t(1) << v) / 4;
    const int64_t s = int64_t(1) << (b - v);
    e &= (int64_t(1) << v) - 1;
    if (e <= q) {
        c = sine[(q - e) * s];
        ns = 0.0 - sine[e * s];
    } else if (e <= 2 * q) {
        c = 0.0 - sine[(e - q) * s];
        ns = 0.0 - sine[(2 * q - e) * s];
    } else if (e <= 3 * q) {
        c = 0.0 - sine[(3 * q - e) * s];
        ns = sine[(e - 2 * q) * s];
    } else {
        c = sine[(e - 3 * q) * s];
        ns = sine[(4 * q - e) * s];
    }
}

template <class V>
uint8_t* fftInitSineTable(int32_t order, uint8_t* dest) {
    double* t = reinterpret_cast<double*>(dest);
    const int64_t n = int64_t(1) << order;
    const double x = 6.283185307179586 / double(n);
    for (int64_t k = 0; k <= n / 8; ++k) t[k] = sin(double(k) * x);
    for (int64_t k = n / 8 + 1; k <= n / 4; ++k) t[k] = cos(double(n / 4 - k) * x);
    return alignUp64(dest + 8 * (n / 4 + 1));
}

// A counter that steps through rev(1), rev(2), ... over `bits` bits.
struct BitReversedCounter {
    int64_t top;  // 2^bits
    int64_t c = 0;
    int64_t next() {
        int64_t d = top / 2;
        while (d > 0 && d <= c) {
            c -= d;
            d /= 2;
        }
        c += d;
        return c;
    }
};

template <class V>
uint8_t* fftInitBitRevTable(int32_t m, uint8_t* dest) {
    int32_t* t = reinterpret_cast<int32_t*>(dest);
    const int64_t count = int64_t(1) << (m - 2);
    BitReversedCounter counter{count};
    t[0] = 0;
    for (int64_t i = 1; i < count; ++i) t[i] = int32_t(2 * counter.next());
    t[count] = 0;
    return alignUp64(dest + 4 * (count + 1));
}

template <class V>
uint8_t* fftInitBitRevSwapTable(int32_t a, uint8_t* dest) {
    int32_t* t = reinterpret_cast<int32_t*>(dest);
    const int64_t count = int64_t(1) << (a - 2);
    BitReversedCounter counter{count};
    int64_t front = 0, back = count - 1;
    for (int64_t i = 1; i < count; ++i) {
        const int64_t r = counter.next();
        if (i < r) {
            t[front++] = int32_t(4 * i);
            t[front++] = int32_t(4 * r);
        } else if (i == r) {
            t[back--] = int32_t(4 * i);
        }
    }
    t[front] = 0;  // front == back here: the list is full
    t[count] = 0;
    return alignUp64(dest + 4 * (count + 1));
}

template <class V>
uint8_t* fftInitBlockBitRevTable(int32_t m, int32_t e, uint8_t* dest) {
    int32_t* t = reinterpret_cast<int32_t*>(dest);
    const int64_t rows = int64_t(1) << (m - 2 * e);
    BitReversedCounter counter{rows};
    t[0] = 0;
    for (int64_t i = 1; i < rows; ++i) t[i] = int32_t(counter.next() << e);
    return fftInitBitRevSwapTable<V>(2 * e, dest + 4 * rows);
}

// Twiddles of one run of G consecutive angles e0, e0 + step, ...: G cosines,
// then G negated sines.
template <class V>
double* writeTwiddleRun(double* out, int64_t e0, int64_t step, int32_t v, const double* sine, int32_t b) {
    for (int g = 0; g < V::groupWidth; ++g) {
        cosNegSin(e0 + g * step, v, sine, b, out[g], out[g + V::groupWidth]);
    }
    return out + 2 * V::groupWidth;
}

template <class V>
uint8_t* fftInitTwiddles(int32_t m, const double* sine, int32_t sineOrder, uint8_t* dest) {
    uint8_t* end = alignUp64(dest + 16 * (int64_t(1) << m));
    if (m <= 3) return end;
    double* out = reinterpret_cast<double*>(dest);
    int32_t done = V::firstStageBits(m);
    while (done < m) {
        const int32_t bits = V::laterStageBits(m, done, m - done);
        const int32_t radix = 1 << bits;
        const int32_t v = done + bits;  // the span d = 2^v after the stage
        const int64_t butterflies = int64_t(1) << done;
        for (int64_t j = 0; j < butterflies; j += V::groupWidth) {
            for (int32_t q = 1; q < radix; ++q) out = writeTwiddleRun<V>(out, q * j, q, v, sine, sineOrder);
        }
        done += bits;
    }
    return end;
}

// The table of one recursion level of complex order m (sub-order r = m - p),
// chunk by chunk of t columns, in the order the level's passes read it.
template <class V>
void writeLevelTable(int32_t m, double* out, const double* sine, int32_t sineOrder) {
    const int32_t p = V::levelRadixBits(m);
    const int32_t r = m - p;
    const int64_t h = int64_t(1) << r;
    const int64_t t = int64_t(1) << (V::levelWorkBits(m) - p);
    for (int64_t c0 = 0; c0 < h; c0 += t) {
        int32_t j = r;
        int64_t count = 1;
        while (j < m) {
            const int32_t left = m - j;
            const int32_t bits = left == 2 || left == 4 || left == 6 ? 2 : 3;
            const bool last = left == 2;
            const int32_t v = j + bits;
            const int32_t qMax = last ? 2 : (1 << bits) - 1;
            const int64_t groups = last ? count / 2 : count;
            for (int64_t k = 0; k < groups; ++k) {
                for (int64_t c = c0; c < c0 + t; c += V::groupWidth) {
                    for (int32_t q = 1; q <= qMax; ++q) {
                        out = writeTwiddleRun<V>(out, q * (c + k * h), q, v, sine, sineOrder);
                    }
                }
            }
            count <<= bits;
            j += bits;
        }
    }
}

template <class V>
uint8_t* fftInitLargeTwiddles(FftSpec* spec, int32_t m, const double* sine, int32_t sineOrder, int32_t level,
                              uint8_t* dest) {
    const int32_t r = m - V::levelRadixBits(m);
    uint8_t* q;
    if (r <= V::leafLimit) {
        spec->twiddleTable = reinterpret_cast<const double*>(dest);
        q = fftInitTwiddles<V>(r, sine, sineOrder, dest);
        spec->workSize = int32_t(alignUp64(16 * (int64_t(1) << r)));
    } else {
        q = fftInitLargeTwiddles<V>(spec, r, sine, sineOrder, level + 1, dest);
    }
    spec->levelTwiddles[level] = reinterpret_cast<const double*>(q);
    writeLevelTable<V>(m, reinterpret_cast<double*>(q), sine, sineOrder);
    spec->workSize = int32_t(maxInt(spec->workSize, 16 * (int64_t(1) << V::levelWorkBits(m))));
    return q + 8 * (int64_t(1) << m);
}

template <class V>
uint8_t* fftInitLarge(FftSpec* spec, int32_t m, const double* sine, int32_t sineOrder, uint8_t* dest) {
    uint8_t* next = m >= V::blockedBitRevM ? fftInitBlockBitRevTable<V>(m, V::blockEdgeBits, dest)
                                           : fftInitBitRevTable<V>(m, dest);
    next = fftInitLargeTwiddles<V>(spec, m, sine, sineOrder, 0, next);
    if (m >= V::blockedBitRevM) spec->workSize = int32_t(maxInt(spec->workSize, V::workFloor));
    return next;
}

// ---- set-up ------------------------------------------------------------------

template <class V>
FftStatus fftRealInit(FftSpec** specOut, int32_t order, int32_t flag, int32_t hint, uint8_t* specMem,
                      uint8_t* initMem) {
    if (!specOut) return fftStatus::nullPointer;
    if (uint32_t(order) > 28) return fftStatus::badOrder;
    if (!specMem) return fftStatus::nullPointer;
    FftSpec* spec = reinterpret_cast<FftSpec*>(alignUp64(specMem));
    fftZeroBytes<V>(reinterpret_cast<uint8_t*>(spec), int32_t(sizeof(FftSpec)));
    spec->hint = hint;
    spec->order = order;
    spec->reserved = 0;
    // The tag is written last, once everything else is in place, so that a
    // failed set-up never leaves a header that a transform would accept.
    const double n = double(int64_t(1) << order);
    switch (flag) {
    case scaleNone:
        break;
    case scaleBySqrtN:
        spec->scaleForward = 1, spec->scaleInverse = 1, spec->scaleFactor = 1.0 / sqrt(n);
        break;
    case scaleForwardByN:
        spec->scaleForward = 1, spec->scaleFactor = 1.0 / n;
        break;
    case scaleInverseByN:
        spec->scaleInverse = 1, spec->scaleFactor = 1.0 / n;
        break;
    default:
        return fftStatus::badScaleFlag;
    }
    const FftPath path = pathForOrder<V>(order);
    uint8_t* base = reinterpret_cast<uint8_t*>(spec);
    if (path != FftPath::direct) {
        const double* sine = fftSineTable1024;
        int32_t sineOrder = 10;
        if (order > 10) {
            if (!initMem) return fftStatus::nullPointer;
            uint8_t* sineMem = alignUp64(initMem);
            fftInitSineTable<V>(order, sineMem);
            sine = reinterpret_cast<const double*>(sineMem);
            sineOrder = order;
        }
        const int32_t m = order - 1;
        uint8_t* next = base + 192;
        if (path == FftPath::mid) {
            spec->bitRevTable = reinterpret_cast<const int32_t*>(base + sizeof(FftSpec));
            next = fftInitBitRevTable<V>(m, base + sizeof(FftSpec));
            spec->twiddleTable = reinterpret_cast<const double*>(next);
            next = fftInitTwiddles<V>(m, sine, sineOrder, next);
            spec->workSize = int32_t(alignUp64(16 * (int64_t(1) << m)));
        } else if (path == FftPath::large) {
            spec->bitRevTable = reinterpret_cast<const int32_t*>(base + sizeof(FftSpec));
            next = fftInitLarge<V>(spec, m, sine, sineOrder, base + sizeof(FftSpec));
        }
        spec->splitTableForward = reinterpret_cast<const double*>(next);
        next = fftInitSplitTableFwd<V>(order, sine, sineOrder, next);
        spec->splitTableInverse = reinterpret_cast<const double*>(next);
        fftInitSplitTableInv<V>(order, sine, sineOrder, next);
    }
    spec->builtBy = V::setId;
    spec->tag = fftSpecTag;
    *specOut = spec;
    return fftStatus::ok;
}
