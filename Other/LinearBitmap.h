#pragma once
// CLinearBitmap: the one raster surface of the user interface. Every render
// tile, every temporary layer of a view and the window's blit bitmap is one;
// everything on screen is drawn into its 32-bit pixels by the routines here:
// rectangles, lines, XOR, copies and blends, coded image layers (drawLayer
// with a LayerDrawOp) and curves and areas (the routines a SpanFillOp names).
//
// Pixels are four bytes in memory order red, green, blue and a fourth byte
// that nothing on screen reads; rows are packed, top row first; colours are
// not premultiplied. An opacity becomes the 15-bit factor
// round(opacity x 32768): below 129 drawing does nothing, from 32640 on it
// stores instead of blending. The blend rules (see Other/RasterKernels.h):
// rounded on four bytes, truncating on three, alpha by a coverage on three.
//
// Every routine cuts what it draws to the bitmap (and a copy to its source),
// so no rectangle, clip or curve reads or writes outside a buffer.
//
// Ownership: the bitmap owns its pixels, its stroke mask and its row table.
// Graph strokes borrow a mask instead from a small set shared by all
// bitmaps (one mask per thread stroking at the same time, kept warm from
// tile to tile) and give it back empty. A bitmap is used by one thread at a
// time (the thread that draws its tile); nothing here allocates except
// setSize, the first stroke (the mask; for graph strokes, the first of each
// thread stroking at once, or a larger bitmap) and the first growth of the
// row table.
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Other/IntRect.h"

#include <cstdint>

namespace dax {

class CBrush;
class CColor;
class CImageLayer;
class CLinearBitmap;

// Largest pixel buffer a bitmap takes: that of 16384 x 16384 pixels.
constexpr int64_t kMaxBitmapBytes = int64_t(16384) * 16384 * 4;

// round-half-away-from-zero(v) as a 32-bit integer; not a number gives 0,
// values beyond the range give its ends.
int32_t rasterRound(double value);
// An opacity as a 15-bit factor.
inline int32_t opacityToFixed(double opacity)
{
    return rasterRound(opacity * 32768.0);
}

// Entry index of a table's entries as the fill colour, fourth byte 255:
// white when the index is outside 0..255 or there are no entries.
uint32_t tableColour(const uint8_t* entries, int64_t index);
// 256 opaque white entries, for tables that have none.
extern const uint8_t whiteColourEntries[1024];

// The prepared draw of an image layer (kept and reused by its owner).
struct LayerDrawOp {
    int32_t width = 0, height = 0;
    int32_t offsetX = 0, offsetY = 0;
    const uint8_t* entries = nullptr;
    const CImageLayer* layer = nullptr;
    int32_t bytesPerPixel = 0;
    int32_t opacity = 0; // 15-bit; 0 draws nothing
    bool translucent = false;
};

// Fills a draw record of layer through table. Unless opacityIsFinal the
// opacity is multiplied by the table's; below 0.005 (or not a number), for an
// empty layer and for one whose pixels are not coded, the record draws
// nothing.
void setupLayerDrawOp(
    LayerDrawOp& record, const CImageLayer& layer, const CColor& table, bool opacityIsFinal, double opacity);
// Gives a set-up record another 15-bit factor (as opacityToFixed makes it),
// as if it had been set up with that opacity; 0 draws nothing.
void setLayerDrawFactor(LayerDrawOp& record, int32_t factor);

// One of several draws of one layer record (CLinearBitmap::drawLayerParts):
// its pixels lie within clip, drawn with factor as setLayerDrawFactor would
// give the record (0 draws nothing).
struct LayerDrawPart {
    IntRect clip;
    int32_t factor = 0;
};

struct CurvePoint {
    double x, y;
};

// A graph curve's y extent per block of kGraphBoundsBlock points: entries
// 2b and 2b + 1 hold the least and greatest y of block b's finite points
// (2^24 and -2^24 for a block without one). With them a graph stroke tells
// whether the curve comes near a tile without reading its points.
constexpr int32_t kGraphBoundsBlock = 64;
int32_t graphBoundsEntries(int32_t pointCount);
void computeGraphBounds(const CurvePoint* points, int32_t count, double* bounds);

// The description of one curve, drawn per tile by its routine with
// (record, dx, dy, clip).
struct SpanFillOp {
    using Routine = void (CLinearBitmap::*)(const SpanFillOp&, int32_t, int32_t, const IntRect&);

    Routine routine = nullptr;
    const CurvePoint* points = nullptr;
    const CurvePoint* lowerPoints = nullptr;
    int32_t count = 0;
    const CColor* colors = nullptr;
    double opacity = 1.0;
    double gradientHeight = 0.0;
    double gradientTop = 0.0;
    double edgeValue = 1.0;
    double kneeValue = 1.0;
    double kneePosition = 0.0;
    bool alphaMode = false;
    const CBrush* brush = nullptr;
    uint32_t colorIndex = 255;
    bool softEdge = false;
    bool hasLowerCurve = false;
    // Optional, for graph strokes and fills: computeGraphBounds of points.
    const double* pointBounds = nullptr;
};

// The coverage mask of brush strokes: a bitmap's own for its plain strokes,
// or one borrowed from the shared set for graph strokes (see above), reused
// while it is large enough. Mask column c and row r stand for bitmap column
// c - 16 and row r - 16. Each row: width + 32 coverage bytes, then at least
// 16 unused ones (0, as stamps merge 16 bytes at a time). Beside the rows,
// one word per row marks the blocks of 2^blockShift columns that stamps
// touched (0: the row is empty): a row's blocks span every crossing of a
// curve (both flanks of a peak), and the blocks between them, all 0, are
// neither blended nor cleared. Bytes outside a row's marked blocks are
// always 0.
struct StrokeMask {
    static constexpr int32_t kMargin = 16;

    int32_t width = 0, height = 0;
    int32_t stride = 0; // width + 48, rounded up to a multiple of 16
    int32_t rows = 0; // height + 32
    uint8_t* buffer = nullptr;
    uint64_t* rowBlocks = nullptr; // rows words: bit b = columns b << blockShift on were stamped
    uint64_t* columnBlocks = nullptr; // stride words: the bit of column c's block
    // What buffer and rowBlocks hold: a smaller bitmap's rows are laid out
    // in them anew.
    int64_t bufferCapacity = 0;
    int32_t rowCapacity = 0;
    int32_t columnCapacity = 0;
    int32_t blockShift = 4; // at least 16 columns a block, at most 64 blocks a row
    // Rows outside [usedTop, usedBottom) are empty.
    int32_t usedTop = 0, usedBottom = 0;
    // The brush of the current stroke.
    const uint8_t* kernels = nullptr;
    const uint8_t* kernelLines = nullptr; // CBrush::kernelLines
    int32_t kernelStride = 0;
    int32_t size = 0;
    int32_t subpixelBits = 0;
    int32_t phaseMask = 0;
    int32_t shift = 0;
    uint8_t keep[16] = {}; // 0xFF for each of the brush's first size kernel columns

    StrokeMask() = default;
    StrokeMask(const StrokeMask&) = delete;
    StrokeMask& operator=(const StrokeMask&) = delete;
    ~StrokeMask();

    // Makes the mask fit a bitmap of width x height, every row empty
    // (allocating only when it holds less than that needs).
    void resize(int32_t bitmapWidth, int32_t bitmapHeight);
    // Empties every row: only the marked blocks are cleared.
    void clearRows();
    uint8_t* rowBytes(int32_t row) { return buffer + int64_t(row) * stride; }
    // Marks columns [first, end) of an empty row as covered (their bytes are
    // then written by the caller): what a stamp does to the row's blocks.
    void coverRow(int32_t row, int32_t first, int32_t end);
    // The blocks that columns [first, end) touch.
    uint64_t blockBits(int32_t first, int32_t end) const
    {
        const int32_t lo = first >> blockShift, hi = (end - 1) >> blockShift;
        return (~uint64_t(0) >> (63 - hi)) & (~uint64_t(0) << lo);
    }

    // Empties every row and lays the brush along the polyline (offset by dx,
    // dy), keeping the larger coverage where stamps overlap.
    void stampPolyline(const CBrush& brush, const CurvePoint* points, int32_t count, int32_t dx, int32_t dy);
    // The two halves of stampPolyline: takes the brush and empties every
    // row; lays the brush along one polyline (several may follow).
    void beginStroke(const CBrush& brush);
    void stampPoints(const CBrush& brush, const CurvePoint* points, int32_t count, int32_t dx, int32_t dy);
    // count stamps from position (20-bit fixed point, mask pixels), moving by step.
    void stampBrushLine(int64_t posX, int64_t posY, int64_t stepX, int64_t stepY, int32_t count);
    // Blends the covered pixels of clip towards entry colorIndex of the table.
    void compositeInto(
        CLinearBitmap& bitmap, const IntRect& clip, const CColor* colors, uint32_t colorIndex, double opacity);
    // The same, emptying every row on the way (those outside the clip too):
    // a stroke's last step when nothing reads its coverage afterwards.
    void compositeAndEmpty(
        CLinearBitmap& bitmap, const IntRect& clip, const CColor* colors, uint32_t colorIndex, double opacity);
};

// Clips the segment (x0, y0)-(x1, y1) in place to the corners (xmin, ymin)
// and (xmax, ymax); true when nothing of it is left.
bool clipSegment(double xmin, double ymin, double xmax, double ymax, double& x0, double& y0, double& x1, double& y1);

class CLinearBitmap : public CDaxMemAllocator {
public:
    CLinearBitmap() = default;
    CLinearBitmap(const CLinearBitmap&) = delete;
    CLinearBitmap& operator=(const CLinearBitmap&) = delete;
    virtual ~CLinearBitmap();

    // Same size: nothing (not even a clear). A side of 0 or less gives an
    // empty bitmap; a buffer above kMaxBitmapBytes is refused with an error
    // and leaves the bitmap empty.
    virtual ErrorChain* setSize(int32_t newWidth, int32_t newHeight, bool clear);

    // Rectangles, lines and XOR.
    void fillRectIndexed(const IntRect& rect, const CColor& table, int32_t index, double opacity);
    void xorRect(const IntRect& rect, uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue);
    // Every byte of rect (cut to the bitmap) 0, as setSize's clear leaves it.
    void clearRect(const IntRect& rect);
    void drawHLine(int32_t x0, int32_t x1, int32_t y, uint8_t red, uint8_t green, uint8_t blue, int32_t op);
    void drawVLine(int32_t x, int32_t y0, int32_t y1, uint8_t red, uint8_t green, uint8_t blue, int32_t op);
    void lighten();
    // The first three bytes of every pixel of rect scaled by factor / 65536
    // and kept to 255 (a 16.16 factor; below 0 counts as 0, and from
    // 255 x 65536 on every byte but 0 reaches 255 anyway).
    void multiplyRect(const IntRect& rect, int64_t factor);
    // count pixels of row y from column x, each blended towards colour (the
    // first three bytes, truncating) by its own factor of 0 .. 32768
    // (32768: the colour itself); factors[i] belongs to column x + i.
    void blendRowFactors(int32_t x, int32_t y, int32_t count, const uint16_t* factors, uint32_t colour);

    // Copies and blends between bitmaps.
    void copyFrom(const CLinearBitmap& source);
    void copyRect(const CLinearBitmap& source, const IntRect& rect);
    void copyRectFrom(const CLinearBitmap& source, IntOffset offset, const IntRect& rect);
    void blendRect(const CLinearBitmap& source, const IntRect& rect, double opacity);
    // This bitmap holds, within rect, something drawn over under's pixels:
    // they become under's blended towards them at opacity, the same bytes
    // as blendRect into a copy of under, without the copy.
    void fadeOver(const CLinearBitmap& under, const IntRect& rect, double opacity);
    void blendAll(const CLinearBitmap& source, double opacity);

    // Image layers. drawLayerParts draws the record's layer at (x, y) once
    // per part, in order, the same bytes as drawLayer with a copy of the
    // record given each part's factor and clip; parts of one layer (a strip
    // of lamps, each lamp fading at its own rate) cost one set-up.
    void drawLayer(const LayerDrawOp& record, int32_t x, int32_t y, const IntRect& clip);
    void drawLayerParts(const LayerDrawOp& record, int32_t x, int32_t y, const LayerDrawPart* parts, int32_t count);

    // Curves and areas: the routines a SpanFillOp names.
    void drawNothing(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clip);
    void strokePolyline(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clip);
    void strokeGraphCurve(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clip);
    void drawHairlinePolyline(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clip);
    void drawGraphColumns(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clip);
    void fillGraphArea(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clip);

    // Column operations of the area fill over rows [firstRow, endRow) of one
    // column (rounded blend); table[i] belongs to row firstRow + i.
    void blendColumnAlphaRamp(const uint32_t* table, int32_t weight, int32_t step, uint8_t red, uint8_t green,
        uint8_t blue, int32_t column, int32_t firstRow, int32_t endRow);
    void blendColumnColorRamp(
        const uint32_t* table, int32_t weight, int32_t step, int32_t column, int32_t firstRow, int32_t endRow);
    void blendColumnLinear(int32_t weight0, int32_t weight1, uint8_t red, uint8_t green, uint8_t blue, int32_t column,
        int32_t firstRow, int32_t endRow);
    void fillColumnColors(const uint32_t* table, int32_t op, int32_t column, int32_t firstRow, int32_t endRow);

    // Grows the row table to at least minCount entries (never shrinks).
    void growRowTable(int32_t minCount);

    IntRect bounds() const { return IntRect {0, 0, width, height}; }
    uint8_t* pixelAt(int32_t column, int32_t row) const { return pixels + int64_t(row) * stride + int64_t(column) * 4; }

    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int32_t stride = 0;
    StrokeMask* strokeMask = nullptr;
    // The area fill's gradient, one entry per clip row; then, in alpha mode,
    // each clip column's first and end fill row.
    CInlineArray<uint32_t> rowTable;

private:
    void releasePixels();
};

} // namespace dax
