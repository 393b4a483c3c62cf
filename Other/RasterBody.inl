// The vector body of the raster kernel sets. Included inside each vector
// set's own anonymous namespace after that set's lane type `L` (Sse2 or
// Avx2), which supplies the instructions: P pixels per vector, 16-bit lane
// arithmetic on the unpacked halves, packing with unsigned saturation.
//
// The blend rules on 16-bit lanes, with x = c - d (-255..255):
//   rounded    ((x f + 16384) >> 15)  = (mulhi(4x, f) + 1) >> 1 (one rounding
//              multiply where the set has it)
//   truncating  (x f) >> 15           = mulhi(2x, f)
//   alpha       (x a) >> 8            = mulhi(128x, 2a)
// mulhi(a, b) is (a b) >> 16 exactly, and floor((floor(y) + 1) / 2) equals
// floor((y + 1) / 2) for y = x f / 16384, so each form gives the scalar
// rule's bytes. A lane whose factor is 0 keeps its byte: that is how the
// three-byte rules leave the fourth byte alone.
//
// A row runs P pixels a step; the pixels left over take the scalar form of
// the same rule (Other/RasterPixel.inl), which gives the same bytes.

#include "Other/RasterPixel.inl"

constexpr int32_t P = L::kPixels;
using V = L::V;

#define RASTER_INLINE inline __attribute__((always_inline))

// Rounded blend of the unpacked lanes: (x f + 16384) >> 15 is the lane
// set's rounding multiply.
RASTER_INLINE V laneRounded(V d, V c, V f)
{
    return L::add16(d, L::mulRound16(L::sub16(c, d), f));
}
RASTER_INLINE V laneTrunc(V d, V c, V f)
{
    return L::add16(d, L::mulhi16(L::sll16(L::sub16(c, d), 1), f));
}
RASTER_INLINE V laneAlpha(V d, V c, V a2)
{
    return L::add16(d, L::mulhi16(L::sll16(L::sub16(c, d), 7), a2));
}

// Per-pixel factors (one per dword, in its low 16 bits) spread over the four
// 16-bit lanes of each pixel, for the low and high unpacked halves.
RASTER_INLINE void spreadFactors(V f32, V& lo, V& hi)
{
    L::spreadLow16(f32, lo, hi);
}

// The three colour lanes of each pixel; the fourth lane's factor becomes 0.
RASTER_INLINE V colourLanesOnly(V f)
{
    return L::and_(f, L::set64(0x0000FFFFFFFFFFFFull));
}

enum class Rule { rounded, trunc, alpha };

// P pixels of d blended towards the unpacked halves of P pixels c (clo,
// chi) with per-half factors.
template <Rule rule> RASTER_INLINE V blendVecHalves(V d, V clo, V chi, V flo, V fhi)
{
    const V dlo = L::lo8(d), dhi = L::hi8(d);
    if constexpr (rule == Rule::rounded)
        return L::pack(laneRounded(dlo, clo, flo), laneRounded(dhi, chi, fhi));
    if constexpr (rule == Rule::trunc)
        return L::pack(laneTrunc(dlo, clo, flo), laneTrunc(dhi, chi, fhi));
    return L::pack(laneAlpha(dlo, clo, flo), laneAlpha(dhi, chi, fhi));
}

// P pixels of d blended towards P pixels of c with per-half factors.
template <Rule rule> RASTER_INLINE V blendVec(V d, V c, V flo, V fhi)
{
    return blendVecHalves<rule>(d, L::lo8(c), L::hi8(c), flo, fhi);
}

// Runs step(dst, src) over a row, P pixels a step, and pixel(dst, src) over
// the last pixels: short runs (glyph edges are mostly one to four pixels)
// cost no more than their pixels.
template <int srcBytes, typename Step, typename Pixel>
RASTER_INLINE void rowLoop(uint8_t* dst, const uint8_t* src, int32_t n, Step step, Pixel pixel)
{
    int32_t i = 0;
    for (; i + P <= n; i += P)
        step(dst + 4 * i, src + srcBytes * i);
    for (; i < n; ++i)
        pixel(dst + 4 * i, src + srcBytes * i);
}

// rowLoop for a blend whose step gives a vector's new bytes from its old
// ones, blend(d, src). A row of at least P pixels ends with one step over
// its last P pixels, blended from the bytes they held before the row was
// drawn: the pixels it shares with the step before get the same bytes
// again, and a stripe's row of 23 pixels costs three steps instead of two
// and seven single pixels. That last step is stored whether or not it
// overlaps (a row of whole steps gets its last step's own bytes from it),
// so the loop stops short of it and the row needs no test for a tail. A
// shorter row (a lamp cut by a tile's edge) takes one step over a copy of
// its pixels, a fraction of the scalar rule's cost per pixel for the same
// bytes.
template <int srcBytes, typename Blend>
RASTER_INLINE void rowLoopOverlapped(uint8_t* dst, const uint8_t* src, int32_t n, Blend blend)
{
    if (n < P) {
        // The empty asm keeps the compiler from making each copy a library
        // call: a call would leave the walks that inline this (a row at a
        // time) few registers that last across it, so their fields would
        // go to the stack and be read back for every row.
        uint32_t d[P] = {}, s[srcBytes ? P : 1] = {};
        for (int32_t i = 0; i < n; ++i) {
            __asm__("" : "+r"(i));
            __builtin_memcpy(d + i, dst + 4 * i, 4);
            if constexpr (srcBytes != 0)
                __builtin_memcpy(s + i, src + srcBytes * i, 4);
        }
        L::store(d, blend(L::load(d), reinterpret_cast<const uint8_t*>(s)));
        for (int32_t i = 0; i < n; ++i) {
            __asm__("" : "+r"(i));
            __builtin_memcpy(dst + 4 * i, d + i, 4);
        }
        return;
    }
    const int32_t last = n - P;
    const V tail = blend(L::load(dst + 4 * last), src + srcBytes * last);
    for (int32_t i = 0; i < last; i += P)
        L::store(dst + 4 * i, blend(L::load(dst + 4 * i), src + srcBytes * i));
    L::store(dst + 4 * last, tail);
}

void fillRow(uint8_t* dst, int32_t n, uint32_t colour)
{
    const V c = L::set32(colour);
    int32_t i = 0;
    for (; i + 2 * P <= n; i += 2 * P) {
        L::store(dst + 4 * i, c);
        L::store(dst + 4 * (i + P), c);
    }
    for (; i < n; ++i)
        pixStore(dst + 4 * i, colour);
}

void blendRowColour(uint8_t* dst, int32_t n, uint32_t colour, int32_t f)
{
    const V c = L::set32(colour), fv = L::set16(int16_t(f));
    rowLoopOverlapped<0>(dst, nullptr, n, [&](V d, const uint8_t*) { return blendVec<Rule::rounded>(d, c, fv, fv); });
}

// The source must not overlap the row (the callers draw from another bitmap
// or a layer's own bytes).
void blendRowSource(uint8_t* dst, const uint8_t* src, int32_t n, int32_t f)
{
    const V fv = L::set16(int16_t(f));
    rowLoopOverlapped<4>(
        dst, src, n, [&](V d, const uint8_t* s) { return blendVec<Rule::rounded>(d, L::load(s), fv, fv); });
}

void blendRowColourTrunc(uint8_t* dst, int32_t n, uint32_t colour, int32_t f)
{
    const V c = L::set32(colour), fv = colourLanesOnly(L::set16(int16_t(f)));
    uint8_t cb[4];
    pixStore(cb, colour);
    rowLoop<0>(
        dst, nullptr, n, [&](uint8_t* d, const uint8_t*) { L::store(d, blendVec<Rule::trunc>(L::load(d), c, fv, fv)); },
        [&](uint8_t* d, const uint8_t*) { pixTrunc(d, cb, f); });
}

// The stroke-mask blend (blendRowMask) with its constants made once: the
// mask walk makes them before its rows, as they would otherwise be set up
// again for every row it draws.
struct MaskBlend {
    V clo, chi, k, two; // the colour's unpacked halves
    uint8_t cb[4];
    int32_t kScalar;
};

RASTER_INLINE MaskBlend maskBlend(uint32_t colour, int32_t k)
{
    const V c = L::set32(colour);
    MaskBlend b {L::lo8(c), L::hi8(c), L::set32(uint32_t(k)), L::set32(2), {}, k};
    pixStore(b.cb, colour);
    return b;
}

// P pixels from d on by the mask bytes from m on; with `empty` each mask
// byte is zeroed once read (the mask walk, which owns the writable bytes,
// empties what it draws on the way).
template <bool empty> RASTER_INLINE void blendMaskStep(const MaskBlend& b, uint8_t* d, const uint8_t* m)
{
    if constexpr (empty) {
        // Mask bytes all 0 (most steps that are not covered) need neither
        // the blend nor emptying; a step that is blended needs no test of
        // its factors, as factor 0 keeps a pixel's bytes.
        uint64_t word = 0;
        __builtin_memcpy(&word, m, P);
        if (!word)
            return;
    }
    const V mv = L::bytesToDwords(m);
    if constexpr (empty) {
        const uint8_t zero[P] = {};
        __builtin_memcpy(const_cast<uint8_t*>(m), zero, P);
    }
    // Bytes below 3 give factor 0, which keeps the pixel.
    const V f = L::and_(L::mullo16(mv, b.k), L::cmpgt16(mv, b.two));
    if (!empty && L::isZero(f))
        return;
    V flo, fhi;
    spreadFactors(f, flo, fhi);
    L::store(d, blendVecHalves<Rule::rounded>(L::load(d), b.clo, b.chi, flo, fhi));
}

// n pixels from dst on, as blendMaskStep.
template <bool empty> RASTER_INLINE void blendMaskBytes(const MaskBlend& b, uint8_t* dst, const uint8_t* mask, int32_t n)
{
    rowLoop<1>(
        dst, mask, n, [&](uint8_t* d, const uint8_t* m) { blendMaskStep<empty>(b, d, m); },
        [&](uint8_t* d, const uint8_t* m) {
            const int32_t v = m[0];
            if constexpr (empty)
                const_cast<uint8_t*>(m)[0] = 0;
            if (v >= 3)
                pixRounded(d, b.cb, v * b.kScalar);
        });
}

// The same over whole 16-byte mask blocks (n a multiple of 16, at least 16):
// vector steps only, with no count of steps to work out first.
template <bool empty> RASTER_INLINE void blendMaskBlocks(const MaskBlend& b, uint8_t* dst, const uint8_t* mask, int32_t n)
{
    static_assert(16 % P == 0, "a block is whole steps");
    const uint8_t* const end = mask + n;
    do {
        blendMaskStep<empty>(b, dst, mask);
        dst += 4 * P, mask += P;
    } while (mask != end);
}

void blendRowMask(uint8_t* dst, const uint8_t* mask, int32_t n, uint32_t colour, int32_t k)
{
    blendMaskBytes<false>(maskBlend(colour, k), dst, mask, n);
}

// A factor of 32768 (the colour itself) has no 16-bit lane form: a step
// that holds one takes the scalar rule for its pixels.
void blendRowColourTruncFactors(uint8_t* dst, const uint16_t* factors, int32_t n, uint32_t colour)
{
    const V c = L::set32(colour), whole = L::set32(0x8000);
    uint8_t cb[4];
    pixStore(cb, colour);
    int32_t i = 0;
    for (; i + P <= n; i += P) {
        const V f = L::pairsToDwords(reinterpret_cast<const uint8_t*>(factors + i));
        uint8_t* d = dst + 4 * i;
        if (!L::isZero(L::and_(f, whole))) {
            for (int32_t j = 0; j < P; ++j)
                pixTrunc(d + 4 * j, cb, factors[i + j]);
            continue;
        }
        V flo, fhi;
        spreadFactors(f, flo, fhi);
        L::store(d, blendVec<Rule::trunc>(L::load(d), c, colourLanesOnly(flo), colourLanesOnly(fhi)));
    }
    for (; i < n; ++i)
        pixTrunc(dst + 4 * i, cb, factors[i]);
}

// With f = hi x 65536 + lo, (d f) >> 16 = d hi + ((d lo) >> 16), which stays
// below 65280 in an unsigned 16-bit lane; the fourth byte's lane is scaled
// by 1 (hi 1, lo 0).
void multiplyRow(uint8_t* dst, int32_t n, int32_t f)
{
    const uint64_t hi = uint64_t(uint32_t(f) >> 16), lo = uint64_t(uint32_t(f) & 0xFFFF);
    const V hv = L::set64(hi | hi << 16 | hi << 32 | uint64_t(1) << 48);
    const V lv = L::set64(lo | lo << 16 | lo << 32);
    const V top = L::set16(255);
    const auto scale = [&](V d) {
        const V s = L::add16(L::mullo16(d, hv), L::mulhiu16(d, lv));
        return L::sub16(s, L::subsu16(s, top));
    };
    rowLoop<0>(
        dst, nullptr, n,
        [&](uint8_t* d, const uint8_t*) {
            const V v = L::load(d);
            L::store(d, L::pack(scale(L::lo8(v)), scale(L::hi8(v))));
        },
        [&](uint8_t* d, const uint8_t*) { pixMultiply(d, uint32_t(f)); });
}

// P adjacent columns at a time, row by row: the P pixels of a row are one
// vector, each lane's factor that of its row while the row lies in the
// lane's column, else 0 (which keeps the pixel). Columns left over take the
// scalar rule down the column.
void blendStripFactors(uint8_t* dst, int64_t stride, const uint32_t* factors, const int32_t* from,
    const int32_t* to, int32_t n, uint32_t colour)
{
    const V c = L::set32(colour);
    uint8_t cb[4];
    pixStore(cb, colour);
    int32_t j = 0;
    for (; j + P <= n; j += P) {
        // The rows any of the P columns covers; an empty column's lane never
        // holds a row.
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        // The rows every one of the P columns covers (none when one is
        // empty): their lanes all take the row's factor, without a test.
        int32_t allFrom = INT32_MIN, allTo = INT32_MAX;
        uint32_t before[P], end[P];
        for (int32_t k = 0; k < P; ++k) {
            const int32_t f = from[j + k], t = to[j + k];
            const bool live = t > f;
            before[k] = uint32_t(live ? int32_t(int64_t(f) - 1) : 0);
            end[k] = uint32_t(live ? t : 0);
            lo = live && f < lo ? f : lo;
            hi = live && t > hi ? t : hi;
            allFrom = f > allFrom ? f : allFrom;
            allTo = t < allTo ? t : allTo;
        }
        if (hi <= lo)
            continue;
        const int32_t wholeFrom = allFrom < lo ? lo : allFrom > hi ? hi : allFrom;
        const int32_t wholeTo = allTo < wholeFrom ? wholeFrom : allTo > hi ? hi : allTo;
        const V beforeV = L::loadu32(before), endV = L::loadu32(end);
        uint8_t* d = dst + int64_t(lo) * stride + 4 * j;
        auto someLanes = [&](int32_t r) {
            const V rv = L::set32(uint32_t(r));
            const V inside = L::and_(L::cmpgt32(rv, beforeV), L::cmpgt32(endV, rv));
            V flo, fhi;
            spreadFactors(L::and_(L::set32(factors[r]), inside), flo, fhi);
            L::store(d, blendVec<Rule::rounded>(L::load(d), c, flo, fhi));
        };
        int32_t r = lo;
        for (; r < wholeFrom; ++r, d += stride)
            someLanes(r);
        // Two rows a step: most of an area fill is these whole rows.
        for (; r + 1 < wholeTo; r += 2, d += 2 * stride) {
            const V f0 = L::set16(int16_t(factors[r])), f1 = L::set16(int16_t(factors[r + 1]));
            L::store(d, blendVec<Rule::rounded>(L::load(d), c, f0, f0));
            L::store(d + stride, blendVec<Rule::rounded>(L::load(d + stride), c, f1, f1));
        }
        for (; r < wholeTo; ++r, d += stride) {
            const V f = L::set16(int16_t(factors[r]));
            L::store(d, blendVec<Rule::rounded>(L::load(d), c, f, f));
        }
        for (; r < hi; ++r, d += stride)
            someLanes(r);
    }
    for (; j < n; ++j) {
        for (int32_t r = from[j]; r < to[j]; ++r)
            pixRounded(dst + r * stride + 4 * j, cb, int32_t(factors[r]));
    }
}

// Colours of P table entries named by bytes idx[0], idx[stride], ...
template <int stride> RASTER_INLINE V gatherEntries(const uint8_t* entries, const uint8_t* idx)
{
    uint32_t c[P];
    for (int j = 0; j < P; ++j)
        c[j] = pixLoad(entries + 4 * idx[stride * j]);
    return L::loadu32(c);
}

// Dwords of P pixels whose low byte is byte `at` of each srcBytes-byte pixel.
template <int srcBytes, int at> RASTER_INLINE V byteOfPixels(const uint8_t* s)
{
    if constexpr (srcBytes == 1) {
        return L::bytesToDwords(s);
    } else if constexpr (srcBytes == 2) {
        const V w = L::pairsToDwords(s); // (first | second << 8)
        return at == 0 ? L::and_(w, L::set32(0xFF)) : L::srl32(w, 8);
    } else {
        return L::srl32(L::load(s), 24);
    }
}

// One byte per pixel: coverages drawn in entry 255.
void span1Cov(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    const V c = L::set32(pixLoad(entries + 4 * 255));
    rowLoop<1>(
        dst, src, n,
        [&](uint8_t* d, const uint8_t* s) {
            V flo, fhi;
            spreadFactors(L::sll32(L::bytesToDwords(s), 1), flo, fhi);
            L::store(d, blendVec<Rule::alpha>(L::load(d), c, colourLanesOnly(flo), colourLanesOnly(fhi)));
        },
        [&](uint8_t* d, const uint8_t* s) { pixAlpha(d, entries + 4 * 255, s[0]); });
}
void span1Fill(const uint8_t*, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    fillRow(dst, n, pixLoad(entries + 4 * 255));
}
// The product (c - d) op a needs 31 bits: one pixel at a time in 32-bit lanes.
void span1CovT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    const uint8_t* c = entries + 4 * 255;
    for (int32_t i = 0; i < n; ++i)
        pixCoverage(dst + 4 * i, c, op, src[i]);
}
void span1FillT(const uint8_t*, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    blendRowColourTrunc(dst, n, pixLoad(entries + 4 * 255), op);
}

// Two bytes per pixel: table index, then coverage.
void span2Cov(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    rowLoop<2>(
        dst, src, n,
        [&](uint8_t* d, const uint8_t* s) {
            V flo, fhi;
            spreadFactors(L::sll32(byteOfPixels<2, 1>(s), 1), flo, fhi);
            const V c = gatherEntries<2>(entries, s);
            L::store(d, blendVec<Rule::alpha>(L::load(d), c, colourLanesOnly(flo), colourLanesOnly(fhi)));
        },
        [&](uint8_t* d, const uint8_t* s) { pixAlpha(d, entries + 4 * s[0], s[1]); });
}
void span2Pixels(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    int32_t i = 0;
    for (; i + P <= n; i += P)
        L::store(dst + 4 * i, gatherEntries<1>(entries, src + i));
    for (; i < n; ++i)
        pixStore(dst + 4 * i, pixLoad(entries + 4 * src[i]));
}
void span2Fill(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    fillRow(dst, n, pixLoad(entries + 4 * src[0]));
}
void span2CovT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    const V k = L::set32(uint32_t(op >> 8));
    rowLoop<2>(
        dst, src, n,
        [&](uint8_t* d, const uint8_t* s) {
            V flo, fhi;
            spreadFactors(L::mullo16(byteOfPixels<2, 1>(s), k), flo, fhi);
            L::store(d, blendVec<Rule::rounded>(L::load(d), gatherEntries<2>(entries, s), flo, fhi));
        },
        [&](uint8_t* d, const uint8_t* s) { pixRounded(d, entries + 4 * s[0], (op >> 8) * s[1]); });
}
void span2PixelsT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    const V fv = L::set16(int16_t(op));
    rowLoop<1>(
        dst, src, n,
        [&](uint8_t* d, const uint8_t* s) {
            L::store(d, blendVec<Rule::rounded>(L::load(d), gatherEntries<1>(entries, s), fv, fv));
        },
        [&](uint8_t* d, const uint8_t* s) { pixRounded(d, entries + 4 * s[0], op); });
}
void span2FillT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    blendRowColourTrunc(dst, n, pixLoad(entries + 4 * src[0]), op);
}

// Four bytes per pixel: colour bytes in bitmap order, then the alpha.
template <int shiftK> RASTER_INLINE void span4Alpha(const uint8_t* src, uint8_t* dst, int32_t n, int32_t k)
{
    const V kv = L::set32(uint32_t(k));
    rowLoop<4>(
        dst, src, n,
        [&](uint8_t* d, const uint8_t* s) {
            const V sv = L::load(s);
            const V a = L::srl32(sv, 24);
            V flo, fhi;
            spreadFactors(shiftK ? L::sll32(a, shiftK) : L::mullo16(a, kv), flo, fhi);
            L::store(d, blendVec<Rule::rounded>(L::load(d), sv, flo, fhi));
        },
        [&](uint8_t* d, const uint8_t* s) { pixRounded(d, s, s[3] * k); });
}
void span4Cov(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t*)
{
    span4Alpha<7>(src, dst, n, 128);
}
void span4Pixels(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t*)
{
    __builtin_memcpy(dst, src, size_t(n) * 4);
}
void span4Fill(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t*)
{
    fillRow(dst, n, pixLoad(src) | 0xFF000000u);
}
void span4CovT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t*)
{
    span4Alpha<0>(src, dst, n, op >> 8);
}
void span4PixelsT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t*)
{
    blendRowSource(dst, src, n, op);
}
void span4FillT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t*)
{
    blendRowColour(dst, n, pixLoad(src), op);
}

// The pixels of a step (see RasterWalk.inl).
constexpr int32_t kWalkStep = P;

#include "Other/RasterWalk.inl"

// One-byte layers drawn opaque (text, mostly): the visible rows' runs are
// first spread into one weight per pixel (0 transparent, the coverage for
// code 1, 256 for the opaque codes 2 and 3), then blended P pixels a step. A
// weight m gives d + floor((c - d) m / 256) on the colour bytes, which is the
// alpha blend for m <= 255 and the colour itself for 256; the fourth byte
// takes the colour's only at 256. So the bytes are the span routines', with
// no call and no branch per run of a glyph edge. Rows are spread a batch at
// a time and blended after, so the weights are in memory before they are
// loaded back as vectors.
constexpr int32_t kSpreadWeights = 8192;

RASTER_INLINE void pixWeighted(uint8_t* d, const uint8_t* c, int32_t m)
{
    for (int i = 0; i < 3; ++i)
        d[i] = pixClamp(d[i] + (((c[i] - d[i]) * m) >> 8));
    if (m == 256)
        d[3] = c[3];
}

// Weights of one row into out[0 .. span), 0 where nothing is drawn. The runs
// of a row reach its visible width, so they write every weight up to it
// (transparent runs as 0); one vector of zeros covers the rest of the span.
// out has room for a vector beyond the span.
RASTER_INLINE void spreadRow(const RasterLayerRows& w, int32_t row, int32_t span, uint16_t* out)
{
    constexpr int32_t perVector = int32_t(sizeof(V) / 2);
    const uint8_t* t = w.coded + 2 + 4 * row;
    const uint32_t offset = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
    if (!offset) {
        for (int32_t i = 0; i < span; i += perVector)
            L::store(out + i, L::set32(0));
        return;
    }
    if (span > w.width)
        L::store(out + w.width, L::set32(0));
    const uint8_t* src = w.coded + offset;
    int32_t x = -w.skip; // column of the run's first pixel, from the first visible one
    while (x < w.width) {
        int32_t n, code;
        if (src[0] & 4) {
            const int32_t h = src[0] | src[1] << 8;
            n = h >> 3, code = h & 3, src += 2;
        } else {
            n = src[0] >> 3, code = src[0] & 3, src += 1;
        }
        const int32_t from = x < 0 ? 0 : x, to = x + n < w.width ? x + n : w.width;
        if (code == 1) {
            for (int32_t k = from; k < to; ++k)
                out[k] = src[k - x];
            src += n;
        } else {
            // A value the compiler cannot turn into a memset call per run.
            const uint16_t value = code == 0 ? 0 : 256;
            for (int32_t k = from; k < to; ++k)
                out[k] = value;
        }
        x += n;
    }
}

RASTER_INLINE void walkLayer1OpaquePart(const RasterLayerRows& w)
{
    // Whole vectors over the visible width, and over the row beyond it as far
    // as the bitmap reaches (those pixels get weight 0 and stay as they are).
    const int32_t vectorSpan = (w.width + P - 1) / P * P;
    const int32_t span = vectorSpan <= w.rowRoom ? vectorSpan : w.width;
    const int32_t pitch = (span + 15) & ~15;
    if (pitch > kSpreadWeights) {
        walkLayerRows<1, span1Cov, span1Fill, span1Fill>(&w, 1);
        return;
    }
    const uint8_t* c = w.entries + 4 * 255;
    const V cv = L::set32(pixLoad(c));
    // Lane factors from 2m: all of it on the colour lanes; on the fourth lane
    // only its bit 9, which is set for m = 256 alone (2m <= 510 below).
    const V laneMask = L::set64(0x0200FFFFFFFFFFFFull);
    alignas(32) uint16_t weights[kSpreadWeights + 32];
    const int32_t batch = kSpreadWeights / pitch;
    for (int32_t r0 = 0; r0 < w.rows; r0 += batch) {
        const int32_t rows = w.rows - r0 < batch ? w.rows - r0 : batch;
        for (int32_t r = 0; r < rows; ++r)
            spreadRow(w, w.firstRow + r0 + r, span, weights + r * pitch);
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* rowDst = w.dst + (r0 + r) * w.stride;
            const uint16_t* rowWeights = weights + r * pitch;
            int32_t i = 0;
            for (; i + P <= span; i += P) {
                const V m = L::pairsToDwords(reinterpret_cast<const uint8_t*>(rowWeights + i));
                if (L::isZero(m))
                    continue;
                V flo, fhi;
                spreadFactors(L::sll32(m, 1), flo, fhi);
                uint8_t* d = rowDst + 4 * i;
                L::store(d, blendVec<Rule::alpha>(L::load(d), cv, L::and_(flo, laneMask), L::and_(fhi, laneMask)));
            }
            for (; i < span; ++i)
                pixWeighted(rowDst + 4 * i, c, rowWeights[i]);
        }
    }
}

void walkLayer1Opaque(const RasterLayerRows* parts, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        walkLayer1OpaquePart(parts[i]);
}

#undef RASTER_INLINE

constexpr RasterKernelSet makeKernelSet(const char* name, int32_t setId)
{
    return RasterKernelSet {
        name,
        setId,
        fillRow,
        blendRowColour,
        blendRowSource,
        blendRowColourTrunc,
        blendRowMask,
        blendRowColourTruncFactors,
        multiplyRow,
        blendStripFactors,
        compositeMaskRows,
        {{{span1Cov, span1Fill, span1Fill}, {span1CovT, span1FillT, span1FillT}},
            {{span2Cov, span2Pixels, span2Fill}, {span2CovT, span2PixelsT, span2FillT}},
            {{span4Cov, span4Pixels, span4Fill}, {span4CovT, span4PixelsT, span4FillT}}},
        {{walkLayer1Opaque, walkLayerRows<1, span1CovT, span1FillT, span1FillT>},
            {walkLayerRows<2, span2Cov, span2Pixels, span2Fill>, walkLayerRows<2, span2CovT, span2PixelsT, span2FillT>},
            {walkLayerRows<4, span4Cov, span4Pixels, span4Fill>,
                walkLayerRows<4, span4CovT, span4PixelsT, span4FillT>}},
    };
}
