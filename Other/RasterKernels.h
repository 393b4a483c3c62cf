#pragma once
// The pixel loops of the software renderer as a table of entry points, one
// table per kernel set: a plain scalar reference, an SSE2 body and an AVX2
// body. The two vector sets are one body (Other/RasterBody.inl) compiled
// twice with their own instruction-set flags, each in its own namespace with
// internal linkage, so no wider instruction reaches a caller that did not
// choose it. Every set gives the same bytes for the same input.
//
// The set is chosen once from the processor, on first use; tests force each
// set in turn. The loops allocate nothing and keep no state, so any thread
// may call them on its own pixels.
//
// Pixels are four bytes (R, G, B, fourth byte); a colour argument is the four
// bytes read as one little-endian u32. Factors are 15-bit fixed point.
#include <cstdint>

namespace dax {

// A span routine of layer drawing: count destination pixels from the run
// data at src (or, for a one-value run, its single value), at a 15-bit
// opacity, coloured through 256 four-byte table entries.
using RasterSpanRoutine = void (*)(const uint8_t* src, uint8_t* dst, int32_t count, int32_t op, const uint8_t* entries);

// The visible part of a coded layer, for a set's row walk: rows
// firstRow .. firstRow + rows - 1 of the coded data, each from its column
// `skip` on for `width` pixels, into dst (the first visible pixel) and the
// rows below it. rowRoom is the number of pixels from dst to the end of its
// bitmap row (at least width): a walk may rewrite pixels beyond the visible
// width up to there with their own values, never change them.
// opaqueRowHeader is 1 or 2 when every row of the coded data is one opaque
// run (code 2 or 3) across the layer's whole width with a header of that
// many bytes (CImageLayer::opaqueRowRunHeader), else 0.
struct RasterLayerRows {
    const uint8_t* coded;
    uint8_t* dst;
    int64_t stride;
    int32_t firstRow, rows;
    int32_t skip, width;
    int32_t rowRoom;
    int32_t op;
    const uint8_t* entries;
    int32_t opaqueRowHeader;
};

// A stroke mask's rows for a set's mask walk: mask row r (firstRow <= r <
// endRow) holds its coverage bytes from mask + r x maskStride on, and
// blocks[r] marks the runs of 2^blockShift bytes that hold any (bit b:
// bytes b << blockShift on; the rest of the row is 0). Mask byte c of row r
// belongs to the pixel (c - margin, r - margin) of the bitmap whose pixel
// (0, 0) is at pixels. Covered pixels inside [clipX, clipRight) x [clipY,
// clipBottom) are blended as blendRowMask does (colour, scale); with
// `empty` every walked row's marked runs are zeroed (maskLength bytes a row
// at most, a multiple of 16) and its word cleared, inside the clip or not.
struct RasterMaskRows {
    uint8_t* mask;
    int64_t maskStride;
    uint64_t* blocks;
    int32_t firstRow, endRow;
    int32_t blockShift;
    int32_t maskLength;
    int32_t margin;
    uint8_t* pixels;
    int64_t stride;
    int32_t clipX, clipRight, clipY, clipBottom;
    uint32_t colour;
    int32_t scale;
    bool empty;
};

struct RasterKernelSet {
    const char* name;
    int32_t setId; // kRasterSetScalar, kRasterSetSse2, kRasterSetAvx2

    // Every pixel = colour.
    void (*fillRow)(uint8_t* dst, int32_t count, uint32_t colour);
    // Rounded blend of all four bytes towards colour with factor f
    // (0 <= f < 32768): d + ((c - d) f + 16384) >> 15.
    void (*blendRowColour)(uint8_t* dst, int32_t count, uint32_t colour, int32_t factor);
    // The same towards the pixels of src.
    void (*blendRowSource)(uint8_t* dst, const uint8_t* src, int32_t count, int32_t factor);
    // Truncating blend of the first three bytes towards colour with factor f:
    // d + floor((c - d) f / 32768); the fourth byte is kept.
    void (*blendRowColourTrunc)(uint8_t* dst, int32_t count, uint32_t colour, int32_t factor);
    // Stroke coverage: a mask byte m >= 3 blends its pixel towards colour
    // (rounded, four bytes) with factor m x scale (scale at most 128); below 3 the
    // pixel is kept.
    void (*blendRowMask)(uint8_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t scale);
    // Truncating blend of the first three bytes towards colour with a factor
    // per pixel (0 <= factors[i] <= 32768): d + floor((c - d) f / 32768);
    // the fourth byte is kept.
    void (*blendRowColourTruncFactors)(uint8_t* dst, const uint16_t* factors, int32_t count, uint32_t colour);
    // The first three bytes scaled by the 16.16 factor f (0 <= f < 2^24):
    // min(255, (d f) >> 16); the fourth byte is kept.
    void (*multiplyRow)(uint8_t* dst, int32_t count, int32_t factor);
    // Rounded blend of all four bytes towards colour over a strip of count
    // adjacent columns from dst on (rows stride bytes apart): column j
    // covers rows from[j] .. to[j] - 1 below dst's row (none when
    // to[j] <= from[j]), each pixel of row r with factor factors[r]
    // (0 <= factors[r] < 32768). Pixels outside the columns' rows keep
    // their bytes.
    void (*blendStripFactors)(uint8_t* dst, int64_t stride, const uint32_t* factors, const int32_t* from,
        const int32_t* to, int32_t count, uint32_t colour);
    // Composites (and, if asked, empties) a stroke mask's rows: see
    // RasterMaskRows.
    void (*compositeMaskRows)(const RasterMaskRows& rows);

    // Span routines by [bytes per pixel: 1, 2, 4 -> 0, 1, 2][opaque 0,
    // translucent 1][run code 1, 2, 3 -> 0, 1, 2].
    RasterSpanRoutine spans[3][2][3];
    // The row walk of a layer draw that calls those routines, by [bytes per
    // pixel][opaque 0, translucent 1]: count parts of one layer (each with its
    // own rows, columns and opacity) drawn one after another, in order, with
    // one call and one set-up (a strip's lamps are a few rows each).
    void (*walkLayer[3][2])(const RasterLayerRows* parts, int32_t count);
};

constexpr int32_t kRasterSetScalar = 0;
constexpr int32_t kRasterSetSse2 = 1;
constexpr int32_t kRasterSetAvx2 = 2;
constexpr int32_t kRasterSetCount = 3;

extern const RasterKernelSet rasterKernelSetScalar;
extern const RasterKernelSet rasterKernelSetSse2;
extern const RasterKernelSet rasterKernelSetAvx2;

// The set in use: the widest the processor runs, chosen on first use.
const RasterKernelSet& rasterKernels();
// The set of an id, and whether this processor can run it.
const RasterKernelSet& rasterKernelSetById(int32_t setId);
bool rasterKernelSetSupported(int32_t setId);
// Makes the set of setId the one in use (tests and benchmarks); false, and
// nothing changed, when the processor cannot run it. A negative id goes back
// to the processor's own choice.
bool rasterForceKernelSet(int32_t setId);

} // namespace dax
