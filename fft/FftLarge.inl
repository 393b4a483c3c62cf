// Large-order complex transform of one kernel set and its building blocks:
// bit-reversal permutations, gather and scatter, the column block transform
// and the radix-4 and radix-8 twiddle passes.
// Part of the kernel-set body: included inside the set's own namespace.
//
// The transform of M = 2^m points keeps its working sets in cache: a full
// bit reversal (by square tiles through the work buffer for the biggest
// sizes), R = 2^n independent segment transforms of L = M / R points, then
// the last n radix-2 stages done on blocks of a few neighbouring positions
// of all R segments at once, gathered into the work buffer.

#define FFT_LARGE_INLINE inline __attribute__((always_inline))

// ---- permutations, gather and scatter ----------------------------------------

struct LargeCx {
    double re, im;
};

FFT_LARGE_INLINE int32_t rev2(int32_t x) {
    return ((x & 1) << 1) | (x >> 1);
}

// The 16 values of group g: four from each quarter of the array.
FFT_LARGE_INLINE void loadQuarterTile(const double* data, int64_t quarter, int64_t first, LargeCx* tile) {
    for (int q = 0; q < 4; ++q) memcpy(tile + 4 * q, data + 2 * (q * quarter + first), 64);
}

// Writes a tile transposed, rows and columns both in the order 0, 2, 1, 3:
// the value at (q, s) comes from (rev2(s), rev2(q)).
FFT_LARGE_INLINE void storeQuarterTile(double* data, int64_t quarter, int64_t first, const LargeCx* tile) {
    for (int q = 0; q < 4; ++q) {
        LargeCx row[4];
        for (int s = 0; s < 4; ++s) row[s] = tile[4 * rev2(s) + rev2(q)];
        memcpy(data + 2 * (q * quarter + first), row, 64);
    }
}

// data[i] becomes data[rev_m(i)]; table holds 2 rev_(m-2)(g), of which the
// first count/16 entries are read (count at least 16).
template <class V>
void fftBitRevPermuteInPlace(double* data, int64_t count, const int32_t* table) {
    const int64_t quarter = count / 4;
    for (int64_t g = count / 16 - 1; g >= 0; --g) {
        const int64_t own = 4 * g, partner = table[g] / 2;
        if (partner < own) continue;  // exchanged when the loop stood at the partner
        LargeCx a[16], b[16];
        loadQuarterTile(data, quarter, own, a);
        if (partner == own) {
            storeQuarterTile(data, quarter, own, a);
            continue;
        }
        loadQuarterTile(data, quarter, partner, b);
        storeQuarterTile(data, quarter, partner, a);
        storeQuarterTile(data, quarter, own, b);
    }
}

// dst[i] = src[rev_m(i)], src and dst apart. Small arrays are walked in
// source order (scattered writes), large ones in destination order.
template <class V>
void fftBitRevPermuteCopy(const double* src, double* dst, int64_t count, const int32_t* table) {
    const int64_t quarter = count / 4;
    LargeCx tile[16];
    for (int64_t g = count / 16 - 1; g >= 0; --g) {
        const int64_t partner = table[g] / 2;
        if (count <= 65536) {
            loadQuarterTile(src, quarter, 4 * g, tile);
            storeQuarterTile(dst, quarter, partner, tile);
        } else {
            loadQuarterTile(src, quarter, partner, tile);
            storeQuarterTile(dst, quarter, 4 * g, tile);
        }
    }
}

FFT_LARGE_INLINE void swapValues(LargeCx* v, int64_t a, int64_t b) {
    const LargeCx t = v[a];
    v[a] = v[b];
    v[b] = t;
}

// buf[i] becomes buf[rev(i)] over log2 n bits, driven by the swap list:
// pairs of offsets (in doubles) of two values whose middle bits are each
// other's reversal, a 0 that ends them, then the values whose middle bits
// are their own reversal, up to the next 0.
template <class V>
void fftBitRevPermuteBlock(double* data, int32_t n, const int32_t* list) {
    if (n < 4) return;
    LargeCx* buf = reinterpret_cast<LargeCx*>(data);
    const int64_t h = n / 2;
    int32_t i = 0;
    for (; list[i] > 0; i += 2) {
        const int64_t a = list[i] / 2, c = list[i + 1] / 2;
        const LargeCx oa[4] = {buf[a], buf[a + 1], buf[a + h], buf[a + h + 1]};
        const LargeCx oc[4] = {buf[c], buf[c + 1], buf[c + h], buf[c + h + 1]};
        buf[a] = oc[0], buf[a + 1] = oc[2], buf[a + h] = oc[1], buf[a + h + 1] = oc[3];
        buf[c] = oa[0], buf[c + 1] = oa[2], buf[c + h] = oa[1], buf[c + h + 1] = oa[3];
    }
    // The 0 that ended the pairs is the first self entry.
    do {
        const int64_t a = list[i] / 2;
        swapValues(buf, a + 1, a + h);
        ++i;
    } while (list[i] != 0);
}

// count values from one line to another. The wide set moves eight values
// per step in 32-byte pieces (count is then a multiple of 8); the narrow
// sets copy with the C library.
template <class V>
FFT_LARGE_INLINE void copyLine(double* __restrict to, const double* __restrict from, int32_t count) {
    if constexpr (V::avx) {
        typedef typename MidVec<4>::unaligned U;
        for (int64_t c = 0; c < 2 * int64_t(count); c += 16) {
            const U a = *reinterpret_cast<const U*>(from + c), b = *reinterpret_cast<const U*>(from + c + 4);
            const U d = *reinterpret_cast<const U*>(from + c + 8), e = *reinterpret_cast<const U*>(from + c + 12);
            *reinterpret_cast<U*>(to + c) = a, *reinterpret_cast<U*>(to + c + 4) = b;
            *reinterpret_cast<U*>(to + c + 8) = d, *reinterpret_cast<U*>(to + c + 12) = e;
        }
    } else {
        memcpy(to, from, 16 * size_t(count));
    }
}

// lines x count values, line k from data + k stride, into buf line by line.
// The lines of a tile or a position group lie a power of two apart, so the
// processor's own prefetchers find each line late; the wide set asks for the
// line kGatherAhead lines further on while it copies one. Further ahead the
// lines, which fall into the same cache sets, would push each other out
// before their turn.
inline constexpr int32_t kGatherAhead = 8;

// Asks for the count values at line to be brought into the cache.
FFT_LARGE_INLINE void prefetchLine(const double* line, int32_t count) {
    const char* at = reinterpret_cast<const char*>(line);
    for (int32_t b = 0; b < 16 * count; b += 64) __builtin_prefetch(at + b, 0, 3);
}

template <class V>
void fftGatherBlock(const double* data, double* buf, int64_t stride, int32_t lines, int32_t count) {
    for (int32_t k = 0; k < lines; ++k) {
        if (V::avx && k + kGatherAhead < lines) prefetchLine(data + 2 * (k + kGatherAhead) * stride, count);
        copyLine<V>(buf + 2 * int64_t(k) * count, data + 2 * k * stride, count);
    }
}

// The reverse of the gather; with convert, each group of G values goes from
// the split layout (G real parts, G imaginary parts) to interleaved values,
// in the wide set as four 16-byte pieces per group.
template <class V>
void fftScatterBlock(double* data, const double* buf, int64_t stride, int32_t lines, int32_t count,
                     int32_t convert) {
    constexpr int G = V::groupWidth;
    typedef VecLanes<G> Lanes;
    typedef typename Lanes::T T;
    for (int32_t k = 0; k < lines; ++k) {
        double* to = data + 2 * k * stride;
        const double* from = buf + 2 * int64_t(k) * count;
        if (!convert) {
            copyLine<V>(to, from, count);
            continue;
        }
        for (int32_t c = 0; c < count; c += G) {
            const T* v = reinterpret_cast<const T*>(from + 2 * c);
            if constexpr (G == 4) {
                typedef typename MidVec<2>::unaligned H;
                // (r0, i0, r2, i2) and (r1, i1, r3, i3): no lane crossing.
                const T lo = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6), hi = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7);
                H* at = reinterpret_cast<H*>(to + 2 * c);
                at[0] = __builtin_shufflevector(lo, lo, 0, 1);
                at[1] = __builtin_shufflevector(hi, hi, 0, 1);
                at[2] = __builtin_shufflevector(lo, lo, 2, 3);
                at[3] = __builtin_shufflevector(hi, hi, 2, 3);
            } else {
                Lanes::storeFront(to + 2 * c, v[0], v[1]);
            }
        }
    }
}

// ---- column block transform -------------------------------------------------

// First pass of the block transform: butterfly u reads the R consecutive
// values R u .. R u + R - 1 (the input is already bit-reversed), G
// neighbouring butterflies side by side, and writes its outputs to the same
// positions of the work area in the split layout. With Prefetch it asks for
// the input 512 bytes ahead (and 576 bytes ahead, for every 8 values of
// radix 8 and of the wide set).
template <class V, int R, int Dir>
void blockFirstPass(const double* data, double* area, int64_t n, bool prefetch) {
    constexpr int G = V::groupWidth;
    constexpr int stepBytes = 16 * R * G;
    constexpr int hintEvery = (R == 8 || V::avx) ? 128 : 64;
    typedef VecLanes<G> Lanes;
    typedef typename Lanes::T T;
    for (int64_t u = 0; u < n / R; u += G) {
        if (prefetch) {
            const char* at = reinterpret_cast<const char*>(data + 2 * R * u);
#pragma GCC unroll 4
            for (int b = 0; b < stepBytes; b += hintEvery) {
                __builtin_prefetch(at + b + 512);
                if (hintEvery == 128) __builtin_prefetch(at + b + 576);
            }
        }
        MidCx<T> legs[R], t[R], y[R];
#pragma GCC unroll 4
        for (int g = 0; g < R / G; ++g) {
            T re[G], im[G];
#pragma GCC unroll 4
            for (int i = 0; i < G; ++i) Lanes::loadFront(data + 2 * (R * (u + i) + g * G), re[i], im[i]);
            Lanes::transpose(re);
            Lanes::transpose(im);
#pragma GCC unroll 4
            for (int j = 0; j < G; ++j) legs[g * G + j] = {re[j], im[j]};
        }
        // Leg q holds the sub-transform rev(q).
#pragma GCC unroll 8
        for (int s = 0; s < R; ++s) t[s] = legs[legOfSub<R>(s)];
        if constexpr (R == 4) midRadix4<Dir>(t, y);
        else midRadix8<Dir, MidEighth::sumFirst>(t, y);
#pragma GCC unroll 4
        for (int g = 0; g < R / G; ++g) {
            T re[G], im[G];
#pragma GCC unroll 4
            for (int j = 0; j < G; ++j) re[j] = y[g * G + j].re, im[j] = y[g * G + j].im;
            Lanes::transpose(re);
            Lanes::transpose(im);
#pragma GCC unroll 4
            for (int i = 0; i < G; ++i) {
                T* at = reinterpret_cast<T*>(area + 2 * (R * (u + i) + g * G));
                at[0] = re[i];
                at[1] = im[i];
            }
        }
    }
}

template <class V, int Dir>
void blockFirstPassOfRadix(int32_t bits, const double* data, double* area, int64_t n, bool prefetch) {
    if (bits == 2) blockFirstPass<V, 4, Dir>(data, area, n, prefetch);
    else blockFirstPass<V, 8, Dir>(data, area, n, prefetch);
}

// A twiddled pass of the block transform. The narrow sets run their radix-4
// passes two twiddle groups per step, except for the final pass into a
// block off the vector alignment, which runs one group per step. The wide
// final pass (always radix 4, over a span of 512 or more) loads its legs in
// halves.
template <class V, int Dir, bool Final, MidOut Out = MidOut::inPlace>
const double* blockPass(int32_t bits, double* area, double* data, int64_t from, int64_t to, int64_t b,
                        const double* tw) {
    if (bits == 3) return midPassOut<V, 8, Dir, Out>(area, data, from, to, b, tw);
    if constexpr (V::avx) return midPassOut<V, 4, Dir, Out, 1, Final>(area, data, from, to, b, tw);
    if constexpr (Out == MidOut::split) return midPassOut<V, 4, Dir, Out>(area, data, from, to, b, tw);
    return midPassOut<V, 4, Dir, Out, 2>(area, data, from, to, b, tw);
}

// DFT of n points in place; input interleaved in bit-reversed order, output
// in natural order in the split layout. A block off the vector alignment
// runs in the work buffer (16 n bytes): the first pass reads the block, the
// final pass writes it back.
template <class V, int Dir>
void fftComplexBlock(double* data, int64_t n, const double* twiddles, uint8_t* work) {
    constexpr int G = V::groupWidth;
    const bool aligned = (addressOf(data) & (8 * G - 1)) == 0;
    double* area = aligned ? data : reinterpret_cast<double*>(work);
    // The narrow sets prefetch only an aligned block (Sse2 never).
    const bool prefetch = V::avx || (V::setId != 1 && aligned);
    int32_t plan[12];
    const int32_t passes = midPlan<V>(__builtin_ctzll(uint64_t(n)), plan);
    int64_t b = int64_t(1) << plan[0];
    int32_t p = 1;
    if (V::avx && n > kMidBlock) {
        // Each 1024-value sub-block gets its first pass and then every pass
        // that stays inside it while it is in the first-level cache; the
        // passes' twiddles are read again for every sub-block.
        int32_t blockPasses = 0;
        int64_t bb = b;
        while (p + blockPasses < passes - 1 && (bb << plan[p + blockPasses]) <= kMidBlock) bb <<= plan[p + blockPasses++];
        for (int64_t block = 0; block < n; block += kMidBlock) {
            blockFirstPassOfRadix<V, Dir>(plan[0], data + 2 * block, area + 2 * block, kMidBlock, prefetch);
            const double* w = twiddles;
            int64_t span = b;
            for (int32_t i = 0; i < blockPasses; ++i) {
                w = blockPass<V, Dir, false>(plan[p + i], area, area, block, block + kMidBlock, span, w);
                span <<= plan[p + i];
            }
        }
        for (int32_t i = 0; i < blockPasses; ++i) twiddles += 2 * ((int64_t(1) << plan[p + i]) - 1) * b, b <<= plan[p + i];
        p += blockPasses;
    } else {
        blockFirstPassOfRadix<V, Dir>(plan[0], data, area, n, prefetch);
    }
    for (; p < passes - 1; ++p) {
        twiddles = blockPass<V, Dir, false>(plan[p], area, area, 0, n, b, twiddles);
        b <<= plan[p];
    }
    if (aligned) blockPass<V, Dir, true>(plan[p], area, area, 0, n, b, twiddles);
    else blockPass<V, Dir, true, MidOut::split>(plan[p], area, data, 0, n, b, twiddles);
}

template <class V>
void fftComplexBlockFwd(double* data, int64_t n, const double* twiddles, uint8_t* work) {
    fftComplexBlock<V, -1>(data, n, twiddles, work);
}

template <class V>
void fftComplexBlockInv(double* data, int64_t n, const double* twiddles, uint8_t* work) {
    fftComplexBlock<V, 1>(data, n, twiddles, work);
}

// ---- twiddle passes ----------------------------------------------------------

// The last radix-4 pass of a position group (one group of 4 u values): its
// table holds b and b^2 for the first u/2 positions only; the second half
// turns them by e^(-i pi/4) and -i, and x3 is multiplied by b^2 and then,
// with x2, by b.
template <class V, int Dir>
void radix4HalfPass(double* block, int64_t u, const double* tw) {
    constexpr int G = V::groupWidth;
    typedef typename MidVec<G>::type T;
    const double c = kNearestC;
    for (int64_t half = 0; half < 2; ++half) {
        const T* w = reinterpret_cast<const T*>(tw);
        for (int64_t p = 0; p < u / 2; p += G, w += 4) {
            T ar = w[0], ai = w[1], br = w[2], bi = w[3];
            if (half) {
                const T r = (ar + ai) * c, i = (ai - ar) * c;
                ar = r, ai = i;
                const T nbr = -br;
                br = bi, bi = nbr;
            }
            const int64_t pos = half * (u / 2) + p;
            MidCx<T> x[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const T* v = reinterpret_cast<const T*>(block + 2 * (pos + k * u));
                x[k] = {v[0], v[1]};
            }
            const MidCx<T> b1 = mcTwiddle<Dir>(x[1], br, bi), d = mcTwiddle<Dir>(x[3], br, bi);
            const MidCx<T> pp = mcTwiddle<Dir>(mcAdd(x[2], d), ar, ai), q = mcTwiddle<Dir>(mcSub(x[2], d), ar, ai);
            const MidCx<T> ep = mcAdd(x[0], b1), em = mcSub(x[0], b1);
            const MidCx<T> y[4] = {mcAdd(ep, pp), mcAddRot<Dir>(em, q), mcSub(ep, pp), mcSubRot<Dir>(em, q)};
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) midStore<G, false>(block, pos + k * u, y[k]);
        }
    }
}

// One radix-4 pass over t groups of 4 u values, in place in the split
// layout; t = 1 reads the half table.
template <class V, int Dir>
void fftRadix4Pass(double* block, double* /*other*/, int32_t u, int32_t t, const double* tw) {
    if (t <= 0) return;
    if (t == 1) {
        radix4HalfPass<V, Dir>(block, u, tw);
        return;
    }
    midPass<V, 4, Dir, false>(block, block, 0, int64_t(t) * 4 * u, u, tw);
}

template <class V, int Dir>
void fftRadix8Pass(double* block, double* /*other*/, int32_t u, int32_t t, const double* tw) {
    if (t <= 0) return;
    midPass<V, 8, Dir, false, MidEighth::sumFirst, true>(block, block, 0, int64_t(t) * 8 * u, u, tw);
}

template <class V>
void fftRadix4PassFwd(double* block, double* other, int32_t u, int32_t t, const double* tw) {
    fftRadix4Pass<V, -1>(block, other, u, t, tw);
}
template <class V>
void fftRadix4PassInv(double* block, double* other, int32_t u, int32_t t, const double* tw) {
    fftRadix4Pass<V, 1>(block, other, u, t, tw);
}
template <class V>
void fftRadix8PassFwd(double* block, double* other, int32_t u, int32_t t, const double* tw) {
    fftRadix8Pass<V, -1>(block, other, u, t, tw);
}
template <class V>
void fftRadix8PassInv(double* block, double* other, int32_t u, int32_t t, const double* tw) {
    fftRadix8Pass<V, 1>(block, other, u, t, tw);
}

// ---- the transform -----------------------------------------------------------

// Bit reversal of src into dst: dst[i] = src[rev_m(i)].
template <class V>
void largeBitReverse(const FftSpec* spec, const double* src, double* dst, int32_t m, uint8_t* work) {
    const int64_t count = int64_t(1) << m;
    const int32_t* table = spec->bitRevTable;
    if (m < V::blockedBitRevM) {
        if (src == dst) {
            fftBitRevPermuteInPlace<V>(dst, count, table);
        } else if (m >= V::copyFirstDirectM) {
            fftCopyBytes<V>(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), int32_t(16 * count));
            fftBitRevPermuteInPlace<V>(dst, count, table);
        } else {
            fftBitRevPermuteCopy<V>(src, dst, count, table);
        }
        return;
    }
    const int32_t side = 1 << V::blockEdgeBits, tileValues = side * side;
    const int64_t stride = count / side, tiles = count / tileValues;
    const int32_t* list = table + tiles;
    double* first = reinterpret_cast<double*>(work);
    double* second = first + 2 * tileValues;
    if (src != dst) {
        if (m <= V::blockedCopyMaxM) {
            for (int64_t i = 0; i < tiles; ++i) {
                fftGatherBlock<V>(src + 2 * int64_t(table[i]), first, stride, side, side);
                fftBitRevPermuteBlock<V>(first, tileValues, list);
                fftScatterBlock<V>(dst + 2 * i * side, first, stride, side, side, 0);
            }
            return;
        }
        const int64_t piece = int64_t(1) << V::copyPieceBits;
        const uint8_t* from = reinterpret_cast<const uint8_t*>(src);
        uint8_t* to = reinterpret_cast<uint8_t*>(dst);
        for (int64_t done = 0; done < 16 * count; done += piece) fftCopyBytes<V>(from + done, to + done, int32_t(piece));
    }
    for (int64_t i = 0; i < tiles; ++i) {
        const int64_t s = i * side, t = table[i];
        if (s > t) continue;  // swapped when the loop stood at its partner
        fftGatherBlock<V>(dst + 2 * s, first, stride, side, side);
        if (V::avx && s != t) {
            // The partner tile's first lines, which its gather does not ask
            // for ahead, come in while this tile is permuted.
            for (int32_t k = 0; k < kGatherAhead; ++k) prefetchLine(dst + 2 * (t + k * stride), side);
        }
        fftBitRevPermuteBlock<V>(first, tileValues, list);
        if (s == t) {
            fftScatterBlock<V>(dst + 2 * s, first, stride, side, side, 0);
            continue;
        }
        fftGatherBlock<V>(dst + 2 * t, second, stride, side, side);
        fftBitRevPermuteBlock<V>(second, tileValues, list);
        fftScatterBlock<V>(dst + 2 * t, first, stride, side, side, 0);
        fftScatterBlock<V>(dst + 2 * s, second, stride, side, side, 0);
    }
}

// The recursion levels a spec holds twiddles for (one table each).
constexpr int32_t kLargeLevels = int32_t(sizeof(FftSpec::levelTwiddles) / sizeof(FftSpec::levelTwiddles[0]));

// The levels the transform of complex order m recurses through: its own,
// and those of its segments' order while that is above the leaf limit.
template <class V>
constexpr int32_t largeLevelCount(int32_t m) {
    const int32_t r = m - V::levelRadixBits(m);
    return r > V::leafLimit ? 1 + largeLevelCount<V>(r) : 1;
}

// Whether every complex order that takes the large path fits in a spec's
// levels: from the set's mid limit up to 27 (real order 28, the largest
// that set-up accepts).
template <class V>
constexpr bool largeLevelsFit() {
    for (int32_t m = V::midMaxOrder; m <= 27; ++m)
        if (largeLevelCount<V>(m) > kLargeLevels) return false;
    return true;
}

// One level of order m on bit-reversed data: the segment transforms, then
// the level's passes position group by position group. Only the outermost
// level (depth 0) leaves interleaved values; deeper ones stay split. The
// depth is a template argument so that the compiler sees every level's
// twiddle table inside the spec's array: the deepest level has no deeper
// one to call, which no order a spec is built for needs.
template <class V, int Dir, int32_t Depth>
void largeLevel(const FftSpec* spec, double* data, int32_t m, uint8_t* work) {
    static_assert(Depth < kLargeLevels && largeLevelsFit<V>());
    const int32_t n = V::levelRadixBits(m);
    const int32_t rows = 1 << n, cols = 1 << (V::levelWorkBits(m) - n);
    const int64_t len = int64_t(1) << (m - n);
    const bool scale = Dir < 0 ? spec->scaleForward != 0 : spec->scaleInverse != 0;
    for (int32_t r = 0; r < rows; ++r) {
        double* seg = data + 2 * r * len;
        if (m - n > V::leafLimit) {
            if constexpr (Depth + 1 < kLargeLevels) largeLevel<V, Dir, Depth + 1>(spec, seg, m - n, work);
        } else {
            fftComplexBlock<V, Dir>(seg, len, spec->twiddleTable, work);
            if (scale) fftScaleVector<V>(seg, int32_t(2 * len), spec->scaleFactor);
        }
    }
    double* block = reinterpret_cast<double*>(work);
    const double* tw = spec->levelTwiddles[Depth];
    for (int64_t c0 = 0; c0 < len; c0 += cols) {
        fftGatherBlock<V>(data + 2 * c0, block, len, rows, cols);
        int32_t done = 0, groups = rows, span = cols;
        while (done < n) {
            const int32_t left = n - done;
            if (left == 2 || left == 4 || left == 6) {
                groups /= 4;
                fftRadix4Pass<V, Dir>(block, block, span, groups, tw);
                tw += 2 * int64_t(span) * (groups == 1 ? 1 : 3);
                span *= 4, done += 2;
            } else {
                groups /= 8;
                fftRadix8Pass<V, Dir>(block, block, span, groups, tw);
                tw += 2 * int64_t(span) * 7;
                span *= 8, done += 3;
            }
        }
        fftScatterBlock<V>(data + 2 * c0, block, len, rows, cols, Depth == 0 ? 1 : 0);
    }
}

template <class V, int32_t Depth>
void fftComplexLargeSubFwd(const FftSpec* spec, double* data, int32_t m, uint8_t* work) {
    largeLevel<V, -1, Depth>(spec, data, m, work);
}

template <class V, int32_t Depth>
void fftComplexLargeSubInv(const FftSpec* spec, double* data, int32_t m, uint8_t* work) {
    largeLevel<V, 1, Depth>(spec, data, m, work);
}

template <class V>
void fftComplexLargeFwd(const FftSpec* spec, const double* src, double* dst, int32_t m, uint8_t* work) {
    largeBitReverse<V>(spec, src, dst, m, work);
    largeLevel<V, -1, 0>(spec, dst, m, work);
}

template <class V>
void fftComplexLargeInv(const FftSpec* spec, const double* src, double* dst, int32_t m, uint8_t* work) {
    largeBitReverse<V>(spec, src, dst, m, work);
    largeLevel<V, 1, 0>(spec, dst, m, work);
}

#undef FFT_LARGE_INLINE
#undef FFT_MID_INLINE
