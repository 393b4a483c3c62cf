#include "Other/LinearBitmap.h"

#include "Core/Text/NumberText.h"
#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "Other/RasterKernels.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace dax {

namespace {

#include "Other/RasterPixel.inl"

constexpr int32_t kOpaqueFactor = 32640;
constexpr int32_t kLeastFactor = 129;

uint32_t opaqueRGB(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | 0xFF000000u;
}

} // namespace

const uint8_t whiteColourEntries[1024] = {
#define W16 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255
#define W128 W16, W16, W16, W16, W16, W16, W16, W16
    W128, W128, W128, W128, W128, W128, W128, W128
#undef W128
#undef W16
};

int32_t rasterRound(double value)
{
    if (!(value == value))
        return 0;
    // Half away from zero; truncating the non-negative t is its floor, with
    // no call into the maths library (this runs for every edge of a frame).
    if (value >= 0) {
        const double t = value + 0.5;
        return t >= 2147483647.0 ? 2147483647 : int32_t(t);
    }
    const double t = 0.5 - value;
    return t >= 2147483648.0 ? int32_t(-2147483647 - 1) : int32_t(-int64_t(t));
}

uint32_t tableColour(const uint8_t* entries, int64_t index)
{
    if (!entries || index < 0 || index > 255)
        return 0xFFFFFFFFu;
    return pixLoad(entries + 4 * index) | 0xFF000000u;
}

CLinearBitmap::~CLinearBitmap()
{
    releasePixels();
    if (strokeMask) {
        strokeMask->~StrokeMask();
        freePoolBlock(strokeMask);
    }
}

void CLinearBitmap::releasePixels()
{
    if (pixels)
        freePoolBlock(pixels);
    pixels = nullptr;
    width = height = stride = 0;
}

ErrorChain* CLinearBitmap::setSize(int32_t newWidth, int32_t newHeight, bool clear)
{
    const int32_t w = newWidth, h = newHeight;
    if (w == width && h == height)
        return nullptr;
    releasePixels();
    if (w <= 0 || h <= 0)
        return nullptr;
    const int64_t bytes = int64_t(w) * h * 4;
    if (bytes > kMaxBitmapBytes) {
        return DAX_NEW_ERROR("@daxstr_CLinearBitmap_setSize_TooLarge Bitmap of %1 x %2 pixels is too large.",
            strConstructFromInt(w, 0, 10), strConstructFromInt(h, 0, 10));
    }
    pixels = static_cast<uint8_t*>(poolAlloc(size_t(bytes)));
    width = w, height = h, stride = w * 4;
    if (clear)
        std::memset(pixels, 0, size_t(bytes));
    return nullptr;
}

void CLinearBitmap::fillRectIndexed(const IntRect& rect, const CColor& table, int32_t index, double opacity)
{
    const int32_t op = rasterRound(opacity * 32768.0 * table.opacity);
    if (op < kLeastFactor)
        return;
    const IntRect r = intersectRect(rect, bounds());
    if (r.isEmpty())
        return;
    const uint32_t colour = tableColour(table.table, index);
    const RasterKernelSet& k = rasterKernels();
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        if (op >= kOpaqueFactor)
            k.fillRow(pixelAt(r.x, y), r.width, colour);
        else
            k.blendRowColour(pixelAt(r.x, y), r.width, colour, op);
    }
}

void CLinearBitmap::xorRect(const IntRect& rect, uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue)
{
    const IntRect r = intersectRect(rect, bounds());
    if (r.isEmpty())
        return;
    const uint32_t mask = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24;
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        uint8_t* __restrict p = pixelAt(r.x, y);
        for (int32_t i = 0; i < r.width; ++i)
            pixStore(p + 4 * i, pixLoad(p + 4 * i) ^ mask);
    }
}

void CLinearBitmap::drawHLine(int32_t x0, int32_t x1, int32_t y, uint8_t red, uint8_t green, uint8_t blue, int32_t op)
{
    if (x1 < x0 || y < 0 || y >= height || op <= 0)
        return;
    const int32_t first = x0 < 0 ? 0 : x0, last = x1 >= width ? width - 1 : x1;
    if (last < first)
        return;
    const uint32_t colour = opaqueRGB(red, green, blue);
    if (op >= kOpaqueFactor)
        rasterKernels().fillRow(pixelAt(first, y), last - first + 1, colour);
    else
        rasterKernels().blendRowColour(pixelAt(first, y), last - first + 1, colour, op);
}

void CLinearBitmap::drawVLine(int32_t x, int32_t y0, int32_t y1, uint8_t red, uint8_t green, uint8_t blue, int32_t op)
{
    if (y1 < y0 || x < 0 || x >= width || op <= 0)
        return;
    const int32_t first = y0 < 0 ? 0 : y0, last = y1 >= height ? height - 1 : y1;
    if (last < first)
        return;
    const uint32_t colour = opaqueRGB(red, green, blue);
    // A column steps a row at a time through the store. The step and the
    // count are read once: stores through a byte pointer may alias the
    // bitmap's own fields, so the loop would read them again per pixel.
    uint8_t* p = pixelAt(x, first);
    const ptrdiff_t step = stride;
    const int32_t n = last - first + 1;
    if (op >= kOpaqueFactor) {
        for (int32_t i = 0; i < n; ++i, p += step)
            pixStore(p, colour);
        return;
    }
    uint8_t c[4];
    pixStore(c, colour);
    for (int32_t i = 0; i < n; ++i, p += step)
        pixRounded(p, c, op);
}

void CLinearBitmap::multiplyRect(const IntRect& rect, int64_t factor)
{
    const IntRect r = intersectRect(rect, bounds());
    if (r.isEmpty())
        return;
    constexpr int64_t kSaturating = int64_t(255) << 16;
    const int32_t f = int32_t(factor < 0 ? 0 : factor > kSaturating ? kSaturating : factor);
    const RasterKernelSet& k = rasterKernels();
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        k.multiplyRow(pixelAt(r.x, y), r.width, f);
}

void CLinearBitmap::blendRowFactors(int32_t x, int32_t y, int32_t count, const uint16_t* factors, uint32_t colour)
{
    const IntRect r = intersectRect(IntRect {x, y, count, 1}, bounds());
    if (r.isEmpty() || !factors)
        return;
    rasterKernels().blendRowColourTruncFactors(pixelAt(r.x, y), factors + (r.x - x), r.width, colour);
}

void CLinearBitmap::lighten()
{
    const int64_t n = int64_t(height) * stride;
    uint8_t* __restrict p = pixels;
    for (int64_t i = 0; i < n; ++i) {
        if (p[i] < 240)
            p[i] = uint8_t(p[i] + 16);
    }
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source)
{
    if (&source == this)
        return;
    if (source.width != width || source.height != height) {
        if (ErrorChain* e = setSize(source.width, source.height, false)) {
            freeErrorChain(e);
            return;
        }
    }
    if (!pixels || !source.pixels)
        return;
    if (stride == source.stride) {
        std::memcpy(pixels, source.pixels, size_t(stride) * height);
        return;
    }
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(pixelAt(0, y), source.pixelAt(0, y), size_t(width) * 4);
}

void CLinearBitmap::clearRect(const IntRect& rect)
{
    if (!pixels)
        return;
    const IntRect r = intersectRect(rect, bounds());
    if (r.isEmpty())
        return;
    if (r.x == 0 && r.width == width) {
        std::memset(pixelAt(0, r.y), 0, size_t(stride) * r.height);
        return;
    }
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        std::memset(pixelAt(r.x, y), 0, size_t(r.width) * 4);
}

void CLinearBitmap::copyRect(const CLinearBitmap& source, const IntRect& rect)
{
    if (&source == this)
        return;
    if (source.width != width || source.height != height) {
        if (ErrorChain* e = setSize(source.width, source.height, false)) {
            freeErrorChain(e);
            return;
        }
    }
    if (!pixels || !source.pixels)
        return;
    const IntRect r = intersectRect(rect, bounds());
    if (r.isEmpty())
        return;
    if (stride == source.stride && r.x == 0 && r.y == 0 && r.width == width && r.height == height) {
        std::memcpy(pixels, source.pixels, size_t(stride) * height);
        return;
    }
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        std::memcpy(pixelAt(r.x, y), source.pixelAt(r.x, y), size_t(r.width) * 4);
}

void CLinearBitmap::copyRectFrom(const CLinearBitmap& source, IntOffset offset, const IntRect& rect)
{
    if (!pixels || !source.pixels)
        return;
    // The part of the rectangle the source has, then the part of its
    // destination this bitmap has.
    const IntRect src = intersectRect(rect, source.bounds());
    if (src.isEmpty())
        return;
    const int64_t x0 = int64_t(src.x) + offset.dx, y0 = int64_t(src.y) + offset.dy;
    const int64_t l = x0 > 0 ? x0 : 0, t = y0 > 0 ? y0 : 0;
    const int64_t r = x0 + src.width < width ? x0 + src.width : width;
    const int64_t b = y0 + src.height < height ? y0 + src.height : height;
    if (r <= l || b <= t)
        return;
    const int32_t rows = int32_t(b - t);
    const size_t bytes = size_t(r - l) * 4;
    const int32_t sx = int32_t(l - offset.dx), sy = int32_t(t - offset.dy);
    // Within one bitmap, rows moving down are copied from the bottom up.
    if (&source != this) {
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(pixelAt(int32_t(l), int32_t(t) + row), source.pixelAt(sx, sy + row), bytes);
        return;
    }
    const bool upward = offset.dy > 0;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t row = upward ? rows - 1 - i : i;
        std::memmove(pixelAt(int32_t(l), int32_t(t) + row), source.pixelAt(sx, sy + row), bytes);
    }
}

void CLinearBitmap::blendRect(const CLinearBitmap& source, const IntRect& rect, double opacity)
{
    if (rect.width < 1 || source.width != width || source.height != height || !pixels)
        return;
    const int32_t op = opacityToFixed(opacity);
    if (op < kLeastFactor)
        return;
    if (op >= kOpaqueFactor) {
        copyRect(source, rect);
        return;
    }
    const IntRect r = intersectRect(rect, bounds());
    if (r.isEmpty() || &source == this)
        return;
    const RasterKernelSet& k = rasterKernels();
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        k.blendRowSource(pixelAt(r.x, y), source.pixelAt(r.x, y), r.width, op);
}

void CLinearBitmap::fadeOver(const CLinearBitmap& under, const IntRect& rect, double opacity)
{
    if (rect.width < 1 || under.width != width || under.height != height || !pixels || !under.pixels ||
        &under == this)
        return;
    const int32_t op = opacityToFixed(opacity);
    // blendRect's ends: an opaque blend keeps the drawn pixels, a faint one
    // what lay below.
    if (op >= kOpaqueFactor)
        return;
    if (op < kLeastFactor) {
        copyRect(under, rect);
        return;
    }
    const IntRect r = intersectRect(rect, bounds());
    if (r.isEmpty())
        return;
    // u + ((d - u) f + 2^14) >> 15 == d + ((u - d)(2^15 - f) + 2^14) >> 15
    // exactly (the shift floors), so the blend runs the other way round.
    const int32_t back = 32768 - op;
    const RasterKernelSet& k = rasterKernels();
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        k.blendRowSource(pixelAt(r.x, y), under.pixelAt(r.x, y), r.width, back);
}

void CLinearBitmap::blendAll(const CLinearBitmap& source, double opacity)
{
    if (width <= 0 || source.width != width || source.height != height || !pixels)
        return;
    const int32_t op = opacityToFixed(opacity);
    if (op <= 128)
        return;
    if (op >= kOpaqueFactor) {
        copyFrom(source);
        return;
    }
    if (&source == this)
        return;
    const RasterKernelSet& k = rasterKernels();
    for (int32_t y = 0; y < height; ++y)
        k.blendRowSource(pixelAt(0, y), source.pixelAt(0, y), width, op);
}

void setupLayerDrawOp(
    LayerDrawOp& record, const CImageLayer& layer, const CColor& table, bool opacityIsFinal, double opacity)
{
    if (!opacityIsFinal)
        opacity *= table.opacity;
    if (!(opacity >= 0.005)) {
        record.opacity = 0;
        return;
    }
    record.width = layer.width, record.height = layer.height;
    record.offsetX = layer.offsetX, record.offsetY = layer.offsetY;
    // A layer still in raw pixels cannot be walked as runs.
    if (layer.width == 0 || layer.height == 0 || !layer.isCoded) {
        record.opacity = 0;
        return;
    }
    record.bytesPerPixel = layer.bytesPerPixel;
    record.entries = table.table ? table.table : whiteColourEntries;
    record.layer = &layer;
    record.opacity = opacityToFixed(opacity);
    record.translucent = record.opacity < kOpaqueFactor;
}

void setLayerDrawFactor(LayerDrawOp& record, int32_t factor)
{
    record.opacity = factor > 0 ? factor : 0;
    record.translucent = record.opacity < kOpaqueFactor;
}

namespace {

// Where a layer record drawn at (x, y) may set pixels of a bitmap of
// width x height: its rectangle cut to the bitmap, in 64 bits (a layer's
// offset added to a far position may leave the 32-bit range).
struct LayerArea {
    int64_t left, top;
    int64_t colStart, colEnd, rowStart, rowEnd;
    bool isEmpty() const { return colEnd <= colStart || rowEnd <= rowStart; }
};

LayerArea layerArea(const LayerDrawOp& record, int32_t x, int32_t y, int32_t width, int32_t height)
{
    LayerArea a;
    a.left = int64_t(x) + record.offsetX, a.top = int64_t(y) + record.offsetY;
    a.colStart = a.left > 0 ? a.left : 0;
    a.colEnd = a.left + record.width < width ? a.left + record.width : width;
    a.rowStart = a.top > 0 ? a.top : 0;
    a.rowEnd = a.top + record.height < height ? a.top + record.height : height;
    return a;
}

// The walk's fields every part of one draw of the record into bitmap
// shares, read once: dst is the bitmap's pixel (0, 0) and rowRoom its
// width, from which each part takes its own place. Rows known to be one
// run across the layer's width are walked so only when the record has the
// layer's size (its parts are cut to the record's).
RasterLayerRows sharedLayerRows(const CLinearBitmap& bitmap, const LayerDrawOp& record)
{
    const CImageLayer& layer = *record.layer;
    RasterLayerRows rows {};
    rows.coded = layer.codedBytes();
    rows.dst = bitmap.pixels;
    rows.stride = bitmap.stride;
    rows.rowRoom = bitmap.width;
    rows.entries = record.entries;
    rows.opaqueRowHeader =
        record.width == layer.width && record.height == layer.height ? layer.opaqueRowRunHeader() : 0;
    return rows;
}

// The walk of the record's rows (its layer placed at left, top) within the
// area colStart..colEnd x rowStart..rowEnd of the bitmap cut to clip, at
// op, from the shared fields; false if nothing of it is visible. The walk
// itself belongs to the kernel set: it calls the set's span routine for
// each visible run. Inlined, with the shared fields in a local: a meter's
// strip is drawn a lamp (a few rows) a part.
inline __attribute__((always_inline)) bool layerPartRows(
    RasterLayerRows& rows, const RasterLayerRows& shared, const LayerArea& area, const IntRect& clip, int32_t op)
{
    const int64_t colStart = clip.x > area.colStart ? clip.x : area.colStart;
    const int64_t colEnd = clip.right() < area.colEnd ? clip.right() : area.colEnd;
    const int64_t rowStart = clip.y > area.rowStart ? clip.y : area.rowStart;
    const int64_t rowEnd = clip.bottom() < area.rowEnd ? clip.bottom() : area.rowEnd;
    if (colEnd <= colStart || rowEnd <= rowStart)
        return false;
    rows = shared;
    rows.dst = shared.dst + rowStart * shared.stride + colStart * 4;
    rows.firstRow = int32_t(rowStart - area.top);
    rows.rows = int32_t(rowEnd - rowStart);
    rows.skip = int32_t(colStart - area.left);
    rows.width = int32_t(colEnd - colStart);
    rows.rowRoom = shared.rowRoom - int32_t(colStart);
    rows.op = op;
    return true;
}

} // namespace

void CLinearBitmap::drawLayer(const LayerDrawOp& record, int32_t x, int32_t y, const IntRect& clipRect)
{
    if (record.opacity < 1 || !record.layer || !pixels)
        return;
    const LayerArea area = layerArea(record, x, y, width, height);
    if (area.isEmpty())
        return;
    const int32_t bpp = record.bytesPerPixel;
    RasterLayerRows rows;
    if (layerPartRows(rows, sharedLayerRows(*this, record), area, clipRect, record.opacity))
        rasterKernels().walkLayer[bpp == 1 ? 0 : bpp == 2 ? 1 : 2][record.translucent ? 1 : 0](&rows, 1);
}

void CLinearBitmap::drawLayerParts(
    const LayerDrawOp& record, int32_t x, int32_t y, const LayerDrawPart* parts, int32_t count)
{
    if (!record.layer || !pixels || count <= 0)
        return;
    const LayerArea area = layerArea(record, x, y, width, height);
    if (area.isEmpty())
        return;
    const int32_t bpp = record.bytesPerPixel;
    const auto& walks = rasterKernels().walkLayer[bpp == 1 ? 0 : bpp == 2 ? 1 : 2];
    const RasterLayerRows shared = sharedLayerRows(*this, record);
    // Visible parts go to the walk a batch at a time, a batch being parts in
    // a row that take the same walk (opaque or translucent), so the order
    // stays that of the parts.
    constexpr int32_t kBatch = 8;
    RasterLayerRows batch[kBatch];
    int32_t batched = 0, batchWalk = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t factor = parts[i].factor;
        if (factor < 1)
            continue;
        const int32_t walk = factor < kOpaqueFactor ? 1 : 0;
        if (batched > 0 && (walk != batchWalk || batched == kBatch)) {
            walks[batchWalk](batch, batched);
            batched = 0;
        }
        if (layerPartRows(batch[batched], shared, area, parts[i].clip, factor)) {
            batchWalk = walk;
            ++batched;
        }
    }
    if (batched > 0)
        walks[batchWalk](batch, batched);
}

} // namespace dax
