// The scalar reference set: every routine one pixel at a time, written as the
// blend rules read. The vector sets must give exactly these bytes.
#include "Other/RasterKernels.h"

#include <cstring>

namespace dax {
namespace rasterSetScalar {
namespace {

#include "Other/RasterPixel.inl"

// Here, as in the other per-pixel loops of this set, a zero or negative n writes nothing.
void fillRow(uint8_t* dst, int32_t n, uint32_t colour)
{
    for (int32_t i = 0; i < n; ++i)
        pixStore(dst + 4 * i, colour);
}

void blendRowColour(uint8_t* dst, int32_t n, uint32_t colour, int32_t f)
{
    // The colour is unpacked to bytes once, before the loop, because pixRounded reads its source
    // through a byte pointer, just as it reads a pixel of a row in blendRowSource.
    uint8_t c[4];
    pixStore(c, colour);
    for (int32_t i = 0; i < n; ++i)
        pixRounded(dst + 4 * i, c, f);
}

void blendRowSource(uint8_t* dst, const uint8_t* src, int32_t n, int32_t f)
{
    for (int32_t i = 0; i < n; ++i)
        pixRounded(dst + 4 * i, src + 4 * i, f);
}

// Kept apart from blendRowColour because pixTrunc and pixRounded can differ in the last unit;
// swapping one for the other would break the byte match with the vector sets.
void blendRowColourTrunc(uint8_t* dst, int32_t n, uint32_t colour, int32_t f)
{
    uint8_t c[4];
    pixStore(c, colour);
    for (int32_t i = 0; i < n; ++i)
        pixTrunc(dst + 4 * i, c, f);
}

// The stroke-mask blend (blendRowMask) with its colour bytes made once, as
// the mask walk uses it.
struct MaskBlend {
    // The blend colour as four bytes in the order pixStore writes them, ready for pixRounded.
    uint8_t cb[4];
    // Multiplied by each mask byte to give that pixel's blend factor: with k 128, a mask byte of
    // 255 gives 32640.
    int32_t k;
};

MaskBlend maskBlend(uint32_t colour, int32_t k)
{
    MaskBlend b {{}, k};
    pixStore(b.cb, colour);
    return b;
}

// n pixels from dst on by the mask bytes from mask on; with `empty` each
// mask byte is zeroed once read (the mask walk, which owns the writable
// bytes, empties what it draws on the way).
template <bool empty> void blendMaskBytes(const MaskBlend& b, uint8_t* dst, const uint8_t* mask, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = mask[i];
        // Clearing comes after the read into v and before the threshold test, so bytes too faint
        // to draw are emptied too. The const_cast is valid only if the mask memory is really
        // writable, so blendRowMask, which takes a const mask, uses the false form.
        if constexpr (empty)
            const_cast<uint8_t*>(mask)[i] = 0;
        // Mask values 0, 1 and 2 leave the pixel untouched instead of blending with a tiny factor;
        // 3 is the first that draws, with factor 3k.
        if (v >= 3)
            pixRounded(dst + 4 * i, b.cb, v * b.k);
    }
}

// Whole 16-byte mask blocks: no different one pixel at a time.
template <bool empty> void blendMaskBlocks(const MaskBlend& b, uint8_t* dst, const uint8_t* mask, int32_t n)
{
    blendMaskBytes<empty>(b, dst, mask, n);
}

void blendRowMask(uint8_t* dst, const uint8_t* mask, int32_t n, uint32_t colour, int32_t k)
{
    blendMaskBytes<false>(maskBlend(colour, k), dst, mask, n);
}

void blendRowColourTruncFactors(uint8_t* dst, const uint16_t* factors, int32_t n, uint32_t colour)
{
    uint8_t c[4];
    pixStore(c, colour);
    for (int32_t i = 0; i < n; ++i)
        pixTrunc(dst + 4 * i, c, factors[i]);
}

void multiplyRow(uint8_t* dst, int32_t n, int32_t f)
{
    // The cast makes a negative f a huge factor, so f must not be negative.
    for (int32_t i = 0; i < n; ++i)
        pixMultiply(dst + 4 * i, uint32_t(f));
}

// Blends n columns, each over its own rows from[j] up to but not including to[j]. Factors are
// indexed by the row counted from dst, not from the column's start, so all columns share them:
// from 2 and to 5 blends rows 2, 3 and 4 with factors[2] to factors[4]. A column whose from is not
// below its to is left alone.
void blendStripFactors(uint8_t* dst, int64_t stride, const uint32_t* factors, const int32_t* from,
    const int32_t* to, int32_t n, uint32_t colour)
{
    uint8_t c[4];
    pixStore(c, colour);
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t r = from[j]; r < to[j]; ++r)
            pixRounded(dst + r * stride + 4 * j, c, int32_t(factors[r]));
    }
}

// One byte per pixel: coverages drawn in entry 255.
void span1Cov(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    for (int32_t i = 0; i < n; ++i)
        pixAlpha(dst + 4 * i, entries + 4 * 255, src[i]);
}
// No source byte is read, since every pixel takes entry 255. That is why the kernel table can use
// this for both the pixel run and the fill run.
void span1Fill(const uint8_t*, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    fillRow(dst, n, pixLoad(entries + 4 * 255));
}
// Passes op and the coverage to pixCoverage separately, whereas span2CovT and span4CovT multiply
// them into one factor first.
void span1CovT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    for (int32_t i = 0; i < n; ++i)
        pixCoverage(dst + 4 * i, entries + 4 * 255, op, src[i]);
}
void span1FillT(const uint8_t*, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    blendRowColourTrunc(dst, n, pixLoad(entries + 4 * 255), op);
}

// Two bytes per pixel: table index, then coverage.
void span2Cov(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    for (int32_t i = 0; i < n; ++i)
        pixAlpha(dst + 4 * i, entries + 4 * src[2 * i], src[2 * i + 1]);
}
// Here the source holds one index byte per pixel with no coverage between, so it steps by one
// where span2Cov steps by two.
void span2Pixels(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(dst + 4 * i, entries + 4 * src[i], 4);
}
// Only the first index is read, and it stands for the whole run; it must be readable even when n
// is 0.
void span2Fill(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t* entries)
{
    fillRow(dst, n, pixLoad(entries + 4 * src[0]));
}
void span2CovT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    // Dropping the low 8 bits of op leaves room to multiply by a coverage byte: op 16384 gives k
    // 64, and coverage 255 then gives factor 16320. An op below 256 gives k 0, so factor 0 at any
    // coverage.
    const int32_t k = op >> 8;
    for (int32_t i = 0; i < n; ++i)
        pixRounded(dst + 4 * i, entries + 4 * src[2 * i], k * src[2 * i + 1]);
}
void span2PixelsT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    for (int32_t i = 0; i < n; ++i)
        pixRounded(dst + 4 * i, entries + 4 * src[i], op);
}
// Truncates where span2PixelsT rounds, so the two are not interchangeable even for a run of one
// index.
void span2FillT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t* entries)
{
    blendRowColourTrunc(dst, n, pixLoad(entries + 4 * src[0]), op);
}

// Four bytes per pixel: the colour bytes in bitmap order, then the alpha.
void span4Cov(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t*)
{
    // Scales the alpha byte to the factor range: 128 becomes 16384 and 255 becomes 32640.
    for (int32_t i = 0; i < n; ++i)
        pixRounded(dst + 4 * i, src + 4 * i, src[4 * i + 3] * 128);
}
void span4Pixels(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t*)
{
    // A plain copy, fourth byte included. The rows must not overlap, and n must not be negative,
    // since the cast to size_t would turn it into a huge length.
    std::memcpy(dst, src, size_t(n) * 4);
}
void span4Fill(const uint8_t* src, uint8_t* dst, int32_t n, int32_t, const uint8_t*)
{
    // The top byte is forced to 255 whatever the source holds: 0x00112233 is stored as 0xFF112233.
    fillRow(dst, n, pixLoad(src) | 0xFF000000u);
}
void span4CovT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t*)
{
    const int32_t k = op >> 8;
    for (int32_t i = 0; i < n; ++i)
        pixRounded(dst + 4 * i, src + 4 * i, k * src[4 * i + 3]);
}
void span4PixelsT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t*)
{
    blendRowSource(dst, src, n, op);
}
// Rounds, through blendRowColour, unlike the one-byte and two-byte fills, which truncate.
void span4FillT(const uint8_t* src, uint8_t* dst, int32_t n, int32_t op, const uint8_t*)
{
    blendRowColour(dst, n, pixLoad(src), op);
}

// One pixel a step (see RasterWalk.inl).
constexpr int32_t kWalkStep = 1;

#include "Other/RasterWalk.inl"

} // namespace
} // namespace rasterSetScalar

// The entries are matched to the struct's fields by position, so their order must follow its
// declaration. The span table is indexed by pixel size (1, 2, 4 bytes), then without or with op,
// then coverage, pixels, fill. The walkers below take the same span functions as template
// arguments, so a replaced span function must be changed in both places.
constinit const RasterKernelSet rasterKernelSetScalar = {
    "Scalar",
    kRasterSetScalar,
    rasterSetScalar::fillRow,
    rasterSetScalar::blendRowColour,
    rasterSetScalar::blendRowSource,
    rasterSetScalar::blendRowColourTrunc,
    rasterSetScalar::blendRowMask,
    rasterSetScalar::blendRowColourTruncFactors,
    rasterSetScalar::multiplyRow,
    rasterSetScalar::blendStripFactors,
    rasterSetScalar::compositeMaskRows,
    {{{rasterSetScalar::span1Cov, rasterSetScalar::span1Fill, rasterSetScalar::span1Fill},
         {rasterSetScalar::span1CovT, rasterSetScalar::span1FillT, rasterSetScalar::span1FillT}},
        {{rasterSetScalar::span2Cov, rasterSetScalar::span2Pixels, rasterSetScalar::span2Fill},
            {rasterSetScalar::span2CovT, rasterSetScalar::span2PixelsT, rasterSetScalar::span2FillT}},
        {{rasterSetScalar::span4Cov, rasterSetScalar::span4Pixels, rasterSetScalar::span4Fill},
            {rasterSetScalar::span4CovT, rasterSetScalar::span4PixelsT, rasterSetScalar::span4FillT}}},
    {{rasterSetScalar::walkLayerRows<1, rasterSetScalar::span1Cov, rasterSetScalar::span1Fill,
          rasterSetScalar::span1Fill>,
         rasterSetScalar::walkLayerRows<1, rasterSetScalar::span1CovT, rasterSetScalar::span1FillT,
             rasterSetScalar::span1FillT>},
        {rasterSetScalar::walkLayerRows<2, rasterSetScalar::span2Cov, rasterSetScalar::span2Pixels,
             rasterSetScalar::span2Fill>,
            rasterSetScalar::walkLayerRows<2, rasterSetScalar::span2CovT, rasterSetScalar::span2PixelsT,
                rasterSetScalar::span2FillT>},
        {rasterSetScalar::walkLayerRows<4, rasterSetScalar::span4Cov, rasterSetScalar::span4Pixels,
             rasterSetScalar::span4Fill>,
            rasterSetScalar::walkLayerRows<4, rasterSetScalar::span4CovT, rasterSetScalar::span4PixelsT,
                rasterSetScalar::span4FillT>}},
};

} // namespace dax
