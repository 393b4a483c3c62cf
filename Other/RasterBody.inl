// The vector body of the raster kernel sets. Included inside each vector
// set's own anonymous namespace after that set's lane type `L` (Sse2 or
// Avx2), which supplies the instructions: P pixels per vector, 16-bit lane
// arithmetic on the unpacked halves, packing with unsigned saturation.
//
// The blend rules on 16-bit lanes, with x = c - d (-255..255):
//   rounded    ((x f + 16384) >> 15)  = (mulhi(4x, f) + 1) >> 1
//   truncating  (x f) >> 15           = mulhi(2x, f)
//   alpha       (x a) >> 8            = mulhi(128x, 2a)
// mulhi(a, b) is (a b) >> 16 exactly, and floor((floor(y) + 1) / 2) equals
// floor((y + 1) / 2) for y = x f / 16384, so each form gives the scalar
// rule's bytes. A lane whose factor is 0 keeps its byte: that is how the
// three-byte rules leave the fourth byte alone.
//
// A row runs P pixels a step; the last partial step goes through a small
// buffer on the stack, so the odd pixels get the same arithmetic.

#include "Other/RasterPixel.inl"

constexpr int32_t P = L::kPixels;
using V = L::V;

#define RASTER_INLINE inline __attribute__((always_inline))

// Rounded blend of the unpacked lanes.
RASTER_INLINE V laneRounded(V d, V c, V f) {
    const V t = L::mulhi16(L::sll16(L::sub16(c, d), 2), f);
    return L::add16(d, L::sra16(L::add16(t, L::set16(1)), 1));
}
RASTER_INLINE V laneTrunc(V d, V c, V f) {
    return L::add16(d, L::mulhi16(L::sll16(L::sub16(c, d), 1), f));
}
RASTER_INLINE V laneAlpha(V d, V c, V a2) {
    return L::add16(d, L::mulhi16(L::sll16(L::sub16(c, d), 7), a2));
}

// Per-pixel factors (one per dword, in its low 16 bits) spread over the four
// 16-bit lanes of each pixel, for the low and high unpacked halves.
RASTER_INLINE void spreadFactors(V f32, V& lo, V& hi) {
    const V f16 = L::or_(f32, L::sll32(f32, 16));
    lo = L::unpacklo32(f16, f16);
    hi = L::unpackhi32(f16, f16);
}

// The three colour lanes of each pixel; the fourth lane's factor becomes 0.
RASTER_INLINE V colourLanesOnly(V f) {
    return L::and_(f, L::set64(0x0000FFFFFFFFFFFFull));
}

enum class Rule { rounded, trunc, alpha };

// P pixels of d blended towards P pixels of c with per-half factors.
template <Rule rule>
RASTER_INLINE V blendVec(V d, V c, V flo, V fhi) {
    const V dlo = L::lo8(d), dhi = L::hi8(d), clo = L::lo8(c), chi = L::hi8(c);
    if constexpr (rule == Rule::rounded) return L::pack(laneRounded(dlo, clo, flo), laneRounded(dhi, chi, fhi));
    if constexpr (rule == Rule::trunc) return L::pack(laneTrunc(dlo, clo, flo), laneTrunc(dhi, chi, fhi));
    return L::pack(laneAlpha(dlo, clo, flo), laneAlpha(dhi, chi, fhi));
}

// Runs step(dst, src) over a row: whole vectors in place, then the last
// pixels through stack copies of the destination and of srcBytes source
// bytes per pixel.
template <int srcBytes, typename Step>
RASTER_INLINE void rowLoop(uint8_t* dst, const uint8_t* src, int32_t n, Step step) {
    int32_t i = 0;
    for (; i + P <= n; i += P) step(dst + 4 * i, src + srcBytes * i);
    if (i < n) {
        const int32_t left = n - i;
        alignas(32) uint8_t d[4 * P];
        alignas(32) uint8_t s[4 * P + 4] = {};
        __builtin_memcpy(d, dst + 4 * i, size_t(4 * left));
        if constexpr (srcBytes > 0) __builtin_memcpy(s, src + srcBytes * i, size_t(srcBytes * left));
        step(d, s);
        __builtin_memcpy(dst + 4 * i, d, size_t(4 * left));
    }
}

void fillRow(uint8_t* dst, int32_t n, uint32_t colour) {
    const V c = L::set32(colour);
    int32_t i = 0;
    for (; i + 2 * P <= n; i += 2 * P) {
        L::store(dst + 4 * i, c);
        L::store(dst + 4 * (i + P), c);
    }
    for (; i < n; ++i) pixStore(dst + 4 * i, colour);
}

void blendRowColour(uint8_t* dst, int32_t n, uint32_t colour, int32_t f) {
    const V c = L::set32(colour), fv = L::set16(int16_t(f));
    rowLoop<0>(dst, nullptr, n, [&](uint8_t* d, const uint8_t*) {
        L::store(d, blendVec<Rule::rounded>(L::load(d), c, fv, fv));
    });
}

void blendRowSource(uint8_t* dst, const uint8_t* src, int32_t n, int32_t f) {
    const V fv = L::set16(int16_t(f));
    rowLoop<4>(dst, src, n, [&](uint8_t* d, const uint8_t* s) {
        L::store(d, blendVec<Rule::rounded>(L::load(d), L::load(s), fv, fv));
    });
}

void blendRowColourTrunc(uint8_t* dst, int32_t n, uint32_t colour, int32_t f) {
    const V c = L::set32(colour), fv = colourLanesOnly(L::set16(int16_t(f)));
    rowLoop<0>(dst, nullptr, n, [&](uint8_t* d, const uint8_t*) {
        L::store(d, blendVec<Rule::trunc>(L::load(d), c, fv, fv));
    });
}

void blendRowMask(uint8_t* dst, const uint8_t* mask, int32_t n, uint32_t colour, int32_t k) {
    const V c = L::set32(colour), kv = L::set32(uint32_t(k)), two = L::set32(2);
    rowLoop<1>(dst, mask, n, [&](uint8_t* d, const uint8_t* m) {
        const V mv = L::bytesToDwords(m);
        // Bytes below 3 give factor 0, which keeps the pixel.
        const V f = L::and_(L::mullo16(mv, kv), L::cmpgt16(mv, two));
        if (L::isZero(f)) return;
        V flo, fhi;
        spreadFactors(f, flo, fhi);
        L::store(d, blendVec<Rule::rounded>(L::load(d), c, flo, fhi));
    });
}

// Colours of P table entries named by bytes idx[0], idx[stride], ...
template <int stride>
RASTER_INLINE V gatherEntries(const uint8_t* entries, const uint8_t* idx) {
    uint32_t c[P];
    for (int j = 0; j < P; ++j) c[j] = pixLoad(entries + 4 * idx[stride * j]);
    return L::loadu32(c);
}

// Dwords of P pixels whose low byte is byte `at` of each srcBytes-byte pixel.
template <int srcBytes, int at>
RASTER_INLINE V byteOfPixels(const uint8_t* s) {
    if constexpr (srcBytes == 1) {
        return L::bytesToDwords(s);
    } else if constexpr (srcBytes == 2) {
        const V w = L::pairsToDwords(s);  // (first | second << 8)
        return at == 0 ? L::and_(w, L::set32(0xFF)) : L::srl32(w, 8);
    } else {
        return L::srl32(L::load(s), 24);
    }
}

// One byte per pixel: coverages drawn in entry 255.
void span1Cov(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries) {
    const V c = L::set32(pixLoad(entries + 4 * 255));
    rowLoop<1>(dst, src, n, [&](uint8_t* d, const uint8_t* s) {
        V flo, fhi;
        spreadFactors(L::sll32(L::bytesToDwords(s), 1), flo, fhi);
        L::store(d, blendVec<Rule::alpha>(L::load(d), c, colourLanesOnly(flo), colourLanesOnly(fhi)));
    });
}
void span1Fill(const uint8_t*, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries) {
    fillRow(dst, n, pixLoad(entries + 4 * 255));
}
// The product (c - d) op a needs 31 bits: one pixel at a time in 32-bit lanes.
void span1CovT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries) {
    const uint8_t* c = entries + 4 * 255;
    for (int32_t i = 0; i < n; ++i) pixCoverage(dst + 4 * i, c, op, src[i]);
}
void span1FillT(const uint8_t*, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries) {
    blendRowColourTrunc(dst, n, pixLoad(entries + 4 * 255), op);
}

// Two bytes per pixel: table index, then coverage.
void span2Cov(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries) {
    rowLoop<2>(dst, src, n, [&](uint8_t* d, const uint8_t* s) {
        V flo, fhi;
        spreadFactors(L::sll32(byteOfPixels<2, 1>(s), 1), flo, fhi);
        const V c = gatherEntries<2>(entries, s);
        L::store(d, blendVec<Rule::alpha>(L::load(d), c, colourLanesOnly(flo), colourLanesOnly(fhi)));
    });
}
void span2Pixels(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries) {
    int32_t i = 0;
    for (; i + P <= n; i += P) L::store(dst + 4 * i, gatherEntries<1>(entries, src + i));
    for (; i < n; ++i) pixStore(dst + 4 * i, pixLoad(entries + 4 * src[i]));
}
void span2Fill(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries) {
    fillRow(dst, n, pixLoad(entries + 4 * src[0]));
}
void span2CovT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries) {
    const V k = L::set32(uint32_t(op >> 8));
    rowLoop<2>(dst, src, n, [&](uint8_t* d, const uint8_t* s) {
        V flo, fhi;
        spreadFactors(L::mullo16(byteOfPixels<2, 1>(s), k), flo, fhi);
        L::store(d, blendVec<Rule::rounded>(L::load(d), gatherEntries<2>(entries, s), flo, fhi));
    });
}
void span2PixelsT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries) {
    const V fv = L::set16(int16_t(op));
    rowLoop<1>(dst, src, n, [&](uint8_t* d, const uint8_t* s) {
        L::store(d, blendVec<Rule::rounded>(L::load(d), gatherEntries<1>(entries, s), fv, fv));
    });
}
void span2FillT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries) {
    blendRowColourTrunc(dst, n, pixLoad(entries + 4 * src[0]), op);
}

// Four bytes per pixel: colour bytes in bitmap order, then the alpha.
template <int shiftK>
RASTER_INLINE void span4Alpha(const uint8_t* src, uint8_t* dst, int32_t n, int32_t k) {
    const V kv = L::set32(uint32_t(k));
    rowLoop<4>(dst, src, n, [&](uint8_t* d, const uint8_t* s) {
        const V sv = L::load(s);
        const V a = L::srl32(sv, 24);
        V flo, fhi;
        spreadFactors(shiftK ? L::sll32(a, shiftK) : L::mullo16(a, kv), flo, fhi);
        L::store(d, blendVec<Rule::rounded>(L::load(d), sv, flo, fhi));
    });
}
void span4Cov(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t*) {
    span4Alpha<7>(src, dst, n, 128);
}
void span4Pixels(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t*) {
    __builtin_memcpy(dst, src, size_t(n) * 4);
}
void span4Fill(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t*) {
    fillRow(dst, n, pixLoad(src) | 0xFF000000u);
}
void span4CovT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t*) {
    span4Alpha<0>(src, dst, n, op >> 8);
}
void span4PixelsT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t*) {
    blendRowSource(dst, src, n, op);
}
void span4FillT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t*) {
    blendRowColour(dst, n, pixLoad(src), op);
}

#undef RASTER_INLINE

constexpr RasterKernelSet makeKernelSet(const char* name, int32_t setId) {
    return RasterKernelSet{
        name,
        setId,
        fillRow,
        blendRowColour,
        blendRowSource,
        blendRowColourTrunc,
        blendRowMask,
        {{{span1Cov, span1Fill, span1Fill}, {span1CovT, span1FillT, span1FillT}},
         {{span2Cov, span2Pixels, span2Fill}, {span2CovT, span2PixelsT, span2FillT}},
         {{span4Cov, span4Pixels, span4Fill}, {span4CovT, span4PixelsT, span4FillT}}},
    };
}
