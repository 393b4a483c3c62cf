// Brush strokes: the stroke mask (rows of coverage bytes that brush stamps
// raise to their maximum, composited into the bitmap at the end of a
// stroke) and the strokes of polylines and graph curves through it, a graph
// curve cut into the runs of its points that can reach the clip. The masks
// graph strokes borrow are lent from a few slots shared by all threads.
//
// Input is taken as it comes, as in LinearBitmapCurves.cpp: points that are
// not finite are dropped, coordinates are held to +-2^24 before any
// fixed-point conversion, and the clip is cut to the bitmap first.
//
// Ownership: a bitmap owns its stroke mask; a lent mask belongs to its slot
// or, while borrowed, to the stroke. Threads: a bitmap and its mask belong to
// the thread drawing it; the lent masks are taken and given back atomically.
#include "Other/LinearBitmapCurvesInternal.h"

#include "Other/Brush.h"
#include "Other/RasterKernels.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace dax {

// ---------------------------------------------------------------- stroke mask

StrokeMask::~StrokeMask()
{
    if (buffer)
        freePoolBlock(buffer);
    if (rowBlocks)
        freePoolBlock(rowBlocks);
    if (columnBlocks)
        freePoolBlock(columnBlocks);
}

void StrokeMask::resize(int32_t bitmapWidth, int32_t bitmapHeight)
{
    if (buffer && bitmapWidth == width && bitmapHeight == height)
        return;
    // Stamps reach columns 0 .. width + 31; a stamp's rows are merged 16
    // bytes at a time from its first column, so a row has 16 bytes more, and
    // whole multiples of 16 so that blocks of 16 columns are emptied with
    // whole stores.
    const int32_t newStride = (bitmapWidth + 48 + 15) & ~15;
    const int32_t newRows = bitmapHeight + 32;
    const int64_t bytes = int64_t(newStride) * newRows;
    if (buffer && bytes <= bufferCapacity && newRows <= rowCapacity) {
        // Emptied, every byte and word is 0 (bytes outside the marked
        // blocks always are), so the new rows need no clearing.
        clearRows();
    } else {
        if (buffer)
            freePoolBlock(buffer);
        if (rowBlocks)
            freePoolBlock(rowBlocks);
        buffer = static_cast<uint8_t*>(poolAlloc(size_t(bytes)));
        std::memset(buffer, 0, size_t(bytes));
        rowBlocks = static_cast<uint64_t*>(poolAlloc(sizeof(uint64_t) * size_t(newRows)));
        std::memset(rowBlocks, 0, sizeof(uint64_t) * size_t(newRows));
        bufferCapacity = bytes, rowCapacity = newRows;
    }
    width = bitmapWidth, height = bitmapHeight;
    stride = newStride, rows = newRows;
    blockShift = 4;
    while (((width + 31) >> blockShift) >= 64)
        ++blockShift;
    if (stride > columnCapacity) {
        if (columnBlocks)
            freePoolBlock(columnBlocks);
        columnBlocks = static_cast<uint64_t*>(poolAlloc(sizeof(uint64_t) * size_t(stride)));
        columnCapacity = stride;
    }
    for (int32_t c = 0; c < stride; ++c)
        columnBlocks[c] = uint64_t(1) << (c >> blockShift);
    usedTop = rows, usedBottom = 0;
}

void StrokeMask::coverRow(int32_t row, int32_t first, int32_t end)
{
    rowBlocks[row] = blockBits(first, end);
    usedTop = row < usedTop ? row : usedTop;
    usedBottom = row + 1 > usedBottom ? row + 1 : usedBottom;
}

void StrokeMask::clearRows()
{
    // The mask walk with nothing to draw only empties the marked blocks.
    RasterMaskRows walk {};
    walk.mask = buffer;
    walk.maskStride = stride;
    walk.blocks = rowBlocks;
    walk.firstRow = usedTop, walk.endRow = usedBottom;
    walk.blockShift = blockShift;
    walk.maskLength = stride;
    walk.margin = kMargin;
    walk.empty = true;
    rasterKernels().compositeMaskRows(walk);
    usedTop = rows, usedBottom = 0;
}

namespace {

using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The larger of each of 16 mask bytes and the kernel row's bytes that keep
// lets through (the row's own bytes; the bytes after it belong to the next
// phase or row). A fixed width, so the loop becomes one vector maximum.
inline void maxKernelRow16(uint8_t* bytes, const uint8_t* kernel, Bytes16 keep)
{
    Bytes16 d, k;
    std::memcpy(&d, bytes, 16);
    std::memcpy(&k, kernel, 16);
    k &= keep;
    d = d > k ? d : k;
    std::memcpy(bytes, &d, 16);
}

// The larger of each of 16 mask bytes and a kernel line's.
inline void maxLine16(uint8_t* bytes, const uint8_t* line)
{
    Bytes16 d, k;
    std::memcpy(&d, bytes, 16);
    std::memcpy(&k, line, 16);
    d = d > k ? d : k;
    std::memcpy(bytes, &d, 16);
}

// One stamp of a brush of size K from its kernel lines: the rows' blocks
// marked, each kernel row merged into its mask row.
template <int32_t K>
inline __attribute__((always_inline)) void stampLines(
    uint8_t* bytes, uint64_t* blocks, uint64_t bits, const uint8_t* line, int64_t stride)
{
#pragma GCC unroll 16
    for (int32_t i = 0; i < K; ++i, bytes += stride) {
        blocks[i] |= bits;
        maxLine16(bytes, line + 16 * i);
    }
}

// What stampInside needs of the mask and the brush.
struct StampTarget {
    uint8_t* buffer;
    uint64_t* blocks;
    const uint64_t* columnBlocks;
    const uint8_t* lines; // CBrush::kernelLines, 4 subpixel bits
    int64_t stride;
};

// A stamp of a brush of size K at (x, y) (20-bit fixed point, mask pixels),
// a position inside the mask.
template <int32_t K> inline __attribute__((always_inline)) void stampInside(const StampTarget& t, int32_t x, int32_t y)
{
    // Unsigned, so the indices need no widening.
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    const uint32_t c = ux >> 20, r = uy >> 20;
    const uint64_t bits = t.columnBlocks[c] | t.columnBlocks[c + K - 1];
    const uint32_t phases = (uy >> 12 & 0xF0) | (ux >> 16 & 0x0F);
    uint8_t* const bytes = t.buffer + size_t(r) * size_t(t.stride) + c;
    stampLines<K>(bytes, t.blocks + r, bits, t.lines + phases * (16 * K), t.stride);
}

// The stamping of one run of segments, with what it needs of the mask and
// the brush in locals: stores through byte pointers may alias anything, so
// fields read from the mask itself would be loaded again at every stamp.
// The mask's used rows are written back at the end.
class Stamper {
public:
    explicit Stamper(StrokeMask& m)
        : m_mask(m), m_buffer(m.buffer), m_blocks(m.rowBlocks), m_kernels(m.kernels), m_lines(m.kernelLines),
          m_stride(m.stride),
          m_kernelStride(m.kernelStride), m_size(m.size), m_shift(m.shift), m_phaseMask(m.phaseMask),
          m_phaseBits(m.subpixelBits),
          m_blockShift(m.blockShift), m_maxCol(int64_t(m.width) + 32 - m.size),
          m_maxRow(int64_t(m.height) + 32 - m.size), m_usedTop(m.usedTop), m_usedBottom(m.usedBottom)
    {
        std::memcpy(&m_keep, m.keep, 16);
        // Kernel rows are merged 16 bytes at a time where the kernel bitmap
        // has 16 bytes from the stamp's last row on: all but the last phases.
        const int64_t kernelBytes = int64_t(m_kernelStride) * m_kernelStride;
        m_wideLimit = m_size <= 16 ? kernelBytes - 16 - int64_t(m_size - 1) * m_kernelStride : -1;
    }
    Stamper(const Stamper&) = delete;
    Stamper& operator=(const Stamper&) = delete;
    ~Stamper() { m_mask.usedTop = m_usedTop, m_mask.usedBottom = m_usedBottom; }

    // count stamps from (x, y) (20-bit fixed point, mask pixels), moving by
    // the step. K is the brush's size where it is known when compiling
    // (the common small brushes, their kernel rows unrolled, taken from the
    // brush's kernel lines), else 0.
    template <int32_t K> void line(int64_t x, int64_t y, int64_t stepX, int64_t stepY, int32_t count)
    {
        for (int32_t s = 0; s < count; ++s, x += stepX, y += stepY)
            stamp<K>(x, y);
    }

    template <int32_t K> inline __attribute__((always_inline)) void stamp(int64_t x, int64_t y)
    {
        const int64_t col = x >> 20, row = y >> 20;
        // The clip keeps every stamp inside the mask; the bound holds it
        // there also when rounded steps add up over a very long segment (a
        // negative column or row is a large unsigned one).
        if (uint64_t(col) > uint64_t(m_maxCol) || uint64_t(row) > uint64_t(m_maxRow))
            return;
        const int32_t L = K ? K : m_size;
        const int32_t px = int32_t(x >> m_shift) & m_phaseMask, py = int32_t(y >> m_shift) & m_phaseMask;
        const int32_t c = int32_t(col), r = int32_t(row);
        const int32_t lo = c >> m_blockShift, hi = (c + L - 1) >> m_blockShift;
        // A small brush meets at most two blocks (of 16 columns or more).
        const uint64_t bits = K ? uint64_t(1) << lo | uint64_t(1) << hi
                                : (~uint64_t(0) >> (63 - hi)) & (~uint64_t(0) << lo);
        m_usedTop = r < m_usedTop ? r : m_usedTop;
        m_usedBottom = r + L > m_usedBottom ? r + L : m_usedBottom;
        uint8_t* bytes = m_buffer + row * m_stride + c;
        uint64_t* blocks = m_blocks + row;
        // Bytes where the kernel is 0 keep theirs, so the larger coverage
        // wins where stamps overlap.
        if (K) {
            stampLines<K>(bytes, blocks, bits, m_lines + ((int64_t(py) << m_phaseBits) + px) * (16 * K), m_stride);
            return;
        }
        const int64_t offset = int64_t(py) * L * m_kernelStride + int64_t(px) * L;
        const uint8_t* kernel = m_kernels + offset;
        if (offset <= m_wideLimit) {
            for (int32_t i = 0; i < L; ++i, kernel += m_kernelStride, bytes += m_stride) {
                blocks[i] |= bits;
                maxKernelRow16(bytes, kernel, m_keep);
            }
        } else {
            for (int32_t i = 0; i < L; ++i, kernel += m_kernelStride, bytes += m_stride) {
                blocks[i] |= bits;
                for (int32_t j = 0; j < L; ++j)
                    bytes[j] = bytes[j] > kernel[j] ? bytes[j] : kernel[j];
            }
        }
    }

    // Takes from the walk the segments it would give whole and that the
    // brush's step limits count (shorter than sqrt(limits[last])), with
    // their stamps as the segment loop lays them; the number taken. For a
    // brush of size K with 4 subpixel bits in a mask whose positions inside
    // fit 32-bit fixed point (positive and below 2^11). All in locals: the
    // byte stores may alias any memory, so fields would be loaded again at
    // every stamp.
    template <int32_t K> int32_t shortInsideRun(FiniteSegmentWalk& walk, const double* limits)
    {
        FiniteSegmentWalk::Cursor at;
        if (!walk.cursor(at))
            return 0;
        const CurvePoint* const points = at.points;
        const int32_t last = at.lastFinite, first = at.k;
        int32_t k = at.k;
        __m128d point = at.point;
        const __m128d fixedOne = _mm_set1_pd(kFixedOne);
        const double oneStamp = limits[0], counted = limits[CBrush::kStepLimits - 1];
        const StampTarget target = {m_buffer, m_blocks, m_mask.columnBlocks, m_lines, m_stride};
        // The segments' extent: every stamp lies between a segment's ends
        // (give or take the steps' rounding, far below a row).
        __m128d lowest = point, highest = point;
        while (k < last) {
            // With the offset below 2^23 (the caller's part), a point the
            // walk would hold to +-2^24 lies outside both ways, and one
            // inside is its own held value; a point that is not finite
            // fails both comparisons.
            const __m128d moved = _mm_add_pd(_mm_loadu_pd(&points[k + 1].x), at.offset);
            if (_mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(moved, at.min), _mm_cmple_pd(moved, at.max))) != 3)
                break;
            const __m128d d = _mm_sub_pd(moved, point);
            const __m128d squares = _mm_mul_pd(d, d);
            const double lengthSquared = _mm_cvtsd_f64(squares) + _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares));
            // One stamp (most segments) is told by one comparison.
            const bool single = lengthSquared < oneStamp;
            if (!single && !(lengthSquared < counted))
                break;
            // Inside, so positive: truncation is the floor.
            const uint64_t both = uint64_t(_mm_cvtsi128_si64(_mm_cvttpd_epi32(_mm_mul_pd(point, fixedOne))));
            int32_t x = int32_t(uint32_t(both)), y = int32_t(both >> 32);
            lowest = _mm_min_pd(lowest, moved), highest = _mm_max_pd(highest, moved);
            if (single) {
                stampInside<K>(target, x, y);
            } else {
                int32_t steps = 2;
                while (lengthSquared >= limits[steps - 1])
                    ++steps;
                const __m128d span = _mm_mul_pd(d, fixedOne);
                const int32_t stepX = int32_t(roundHalfAway64(_mm_cvtsd_f64(span) / steps));
                const int32_t stepY = int32_t(roundHalfAway64(_mm_cvtsd_f64(_mm_unpackhi_pd(span, span)) / steps));
                for (int32_t s = 0; s < steps; ++s, x += stepX, y += stepY)
                    stampInside<K>(target, x, y);
            }
            point = moved;
            ++k;
        }
        if (k != first) {
            // A row of margin each way for the steps' rounding, within the
            // mask's rows.
            const int32_t top = int32_t(_mm_cvtsd_f64(_mm_unpackhi_pd(lowest, lowest))) - 1;
            const int32_t bottom = int32_t(_mm_cvtsd_f64(_mm_unpackhi_pd(highest, highest))) + K + 1;
            m_usedTop = top < m_usedTop ? (top > 0 ? top : 0) : m_usedTop;
            m_usedBottom = bottom > m_usedBottom ? (bottom < m_mask.rows ? bottom : m_mask.rows) : m_usedBottom;
        }
        at.k = k, at.point = point;
        walk.resume(at);
        return k - first;
    }

private:
    StrokeMask& m_mask;
    uint8_t* m_buffer;
    uint64_t* m_blocks;
    const uint8_t* m_kernels;
    const uint8_t* m_lines;
    int64_t m_stride;
    int64_t m_kernelStride;
    int32_t m_size, m_shift, m_phaseMask, m_phaseBits, m_blockShift;
    int64_t m_maxCol, m_maxRow;
    int64_t m_wideLimit = -1;
    int32_t m_usedTop, m_usedBottom;
    Bytes16 m_keep;
};

} // namespace

void StrokeMask::stampBrushLine(int64_t posX, int64_t posY, int64_t stepX, int64_t stepY, int32_t count)
{
    Stamper(*this).line<0>(posX, posY, stepX, stepY, count);
}

void StrokeMask::stampPolyline(const CBrush& brush, const CurvePoint* points, int32_t count, int32_t dx, int32_t dy)
{
    beginStroke(brush);
    stampPoints(brush, points, count, dx, dy);
}

void StrokeMask::beginStroke(const CBrush& brush)
{
    kernels = brush.kernelBytes();
    kernelLines = brush.kernelLines();
    size = brush.size;
    subpixelBits = brush.subpixelBits;
    kernelStride = brush.kernelStride();
    phaseMask = (1 << subpixelBits) - 1;
    shift = 20 - subpixelBits;
    for (int32_t j = 0; j < 16; ++j)
        keep[j] = j < size ? 0xFF : 0;
    clearRows();
}

namespace {

// The stamps of stampPoints, for a brush of size K (0: any size), leaving
// out those that fall wholly outside `shown` (bitmap pixels; null: the
// whole bitmap) without moving any other.
template <int32_t K>
void stampSegments(StrokeMask& m, const CBrush& brush, const CurvePoint* points, int32_t count, int32_t dx, int32_t dy,
    const IntRect* shown)
{
    const double ox = dx + 16.0 - brush.centerOffset, oy = dy + 16.0 - brush.centerOffset;
    const double clip[4] = {1e-5, 1e-5, m.width - m.size + 32 - 1e-5, m.height - m.size + 32 - 1e-5};
    // A stamp at (x, y) (mask pixels) covers columns floor(x) .. floor(x) +
    // size - 1 and the rows alike, and pixel (c, r) is mask byte (c + 16,
    // r + 16). A segment wholly beyond an edge of the reach puts every stamp
    // a column or row further out than needed to miss `shown` (room for the
    // steps' rounding).
    double reach[4] = {clip[0], clip[1], clip[2], clip[3]};
    if (shown) {
        const double left = shown->x + 16.0 - m.size, top = shown->y + 16.0 - m.size;
        const double right = shown->right() + 17.0, bottom = shown->bottom() + 17.0;
        reach[0] = left > reach[0] ? left : reach[0], reach[1] = top > reach[1] ? top : reach[1];
        reach[2] = right < reach[2] ? right : reach[2], reach[3] = bottom < reach[3] ? bottom : reach[3];
    }
    const double* limits = brush.stepLimits;

    Stamper stamper(m);
    FiniteSegmentWalk walk(points, count, ox, oy, clip, reach);
    double x0, y0, x1, y1;
    double endX = 0, endY = 0;
    // Most of a graph curve is segments of about a column, wholly inside:
    // one stamp at each start, taken in a tight run where every position
    // inside fits 32-bit fixed point.
    const bool shortRuns = K && m.subpixelBits == 4 && clip[2] < 2048.0 && clip[3] < 2048.0 && std::fabs(ox) < 8388608.0 &&
        std::fabs(oy) < 8388608.0;
    for (;;) {
        if constexpr (K != 0) {
            if (shortRuns && stamper.shortInsideRun<K>(walk, limits))
                endX = walk.endX(), endY = walk.endY();
        }
        if (!walk.next(x0, y0, x1, y1))
            break;
        const double lengthSquared = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
        const int64_t sx = floorInt64(x0 * kFixedOne), sy = floorInt64(y0 * kFixedOne);
        endX = x1, endY = y1;
        // Short segments (most of a curve with a point per column) are
        // counted by the brush's limits, without the root and division; the
        // shortest take one stamp at their start.
        if (lengthSquared < limits[0]) {
            stamper.stamp<K>(sx, sy);
            continue;
        }
        int32_t steps = 1;
        if (lengthSquared < limits[CBrush::kStepLimits - 1]) {
            while (lengthSquared >= limits[steps - 1])
                ++steps;
        } else {
            double stepsWanted = CBrush::stampsAlong(lengthSquared, brush.diameter);
            if (!(stepsWanted >= 1))
                stepsWanted = 1;
            steps = stepsWanted > 1e8 ? 100000000 : int32_t(stepsWanted);
        }
        const double spanX = (x1 - x0) * kFixedOne, spanY = (y1 - y0) * kFixedOne;
        const int64_t stepX = roundHalfAway64(steps == 1 ? spanX : spanX / steps);
        const int64_t stepY = roundHalfAway64(steps == 1 ? spanY : spanY / steps);
        stamper.line<K>(sx, sy, stepX, stepY, steps);
    }
    if (walk.lastAccepted())
        stamper.stamp<K>(floorInt64(endX * kFixedOne), floorInt64(endY * kFixedOne));
}

// StrokeMask::stampPoints, leaving out the stamps that fall wholly outside
// `shown` (null: none left out).
void stampPointsShown(StrokeMask& m, const CBrush& brush, const CurvePoint* points, int32_t count, int32_t dx,
    int32_t dy, const IntRect* shown)
{
    if (count < 2 || !points || m.size < 1 || !m.kernels)
        return;
    // The sizes of the thin brushes curves are drawn with (diameters 1 to 5).
    switch (m.kernelLines ? m.size : 0) {
    case 2:
        return stampSegments<2>(m, brush, points, count, dx, dy, shown);
    case 3:
        return stampSegments<3>(m, brush, points, count, dx, dy, shown);
    case 4:
        return stampSegments<4>(m, brush, points, count, dx, dy, shown);
    case 5:
        return stampSegments<5>(m, brush, points, count, dx, dy, shown);
    case 6:
        return stampSegments<6>(m, brush, points, count, dx, dy, shown);
    default:
        return stampSegments<0>(m, brush, points, count, dx, dy, shown);
    }
}

} // namespace

void StrokeMask::stampPoints(const CBrush& brush, const CurvePoint* points, int32_t count, int32_t dx, int32_t dy)
{
    stampPointsShown(*this, brush, points, count, dx, dy, nullptr);
}

namespace {

// Blends the covered pixels of clip towards the colour; with `empty` every
// used row is emptied on the way, the rows outside the clip as well, so no
// second pass over the rows is needed before the next stroke.
template <bool empty>
void compositeMask(StrokeMask& m, CLinearBitmap& bitmap, const IntRect& clipRect, const CColor* colors,
    uint32_t colorIndex, double opacity)
{
    constexpr int32_t kMargin = StrokeMask::kMargin;
    const double tableOpacity = colors ? colors->opacity : 1.0;
    int32_t k = rasterRound(opacity * 128.0 * tableOpacity);
    k = k < 0 ? 0 : k > 128 ? 128 : k;
    const IntRect clip = intersectRect(clipRect, bitmap.bounds());
    const bool draws = k > 0 && !clip.isEmpty();
    if (!draws && !empty)
        return;
    RasterMaskRows rows {};
    rows.mask = m.buffer;
    rows.maskStride = m.stride;
    rows.blocks = m.rowBlocks;
    rows.firstRow = m.usedTop, rows.endRow = m.usedBottom;
    if (!empty) {
        rows.firstRow = clip.y + kMargin > rows.firstRow ? clip.y + kMargin : rows.firstRow;
        rows.endRow = clip.bottom() + kMargin < rows.endRow ? clip.bottom() + kMargin : rows.endRow;
    }
    rows.blockShift = m.blockShift;
    rows.maskLength = m.stride;
    rows.margin = kMargin;
    rows.pixels = bitmap.pixels;
    rows.stride = bitmap.stride;
    rows.clipX = clip.x, rows.clipRight = clip.right(), rows.clipY = clip.y, rows.clipBottom = clip.bottom();
    rows.colour = tableColour(colors ? colors->table : nullptr, int64_t(colorIndex));
    rows.scale = draws ? k : 0;
    rows.empty = empty;
    rasterKernels().compositeMaskRows(rows);
    if (empty)
        m.usedTop = m.rows, m.usedBottom = 0;
}

} // namespace

void StrokeMask::compositeInto(
    CLinearBitmap& bitmap, const IntRect& clip, const CColor* colors, uint32_t colorIndex, double opacity)
{
    compositeMask<false>(*this, bitmap, clip, colors, colorIndex, opacity);
}

void StrokeMask::compositeAndEmpty(
    CLinearBitmap& bitmap, const IntRect& clip, const CColor* colors, uint32_t colorIndex, double opacity)
{
    compositeMask<true>(*this, bitmap, clip, colors, colorIndex, opacity);
}

// ---------------------------------------------------------------- strokes

void CLinearBitmap::drawNothing(const SpanFillOp&, int32_t, int32_t, const IntRect&) { }

void CLinearBitmap::strokePolyline(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clip)
{
    if (!record.brush || record.count < 2 || !record.points || !pixels)
        return;
    if (!strokeMask)
        strokeMask = new (poolAlloc(sizeof(StrokeMask))) StrokeMask;
    strokeMask->resize(width, height);
    strokeMask->stampPolyline(*record.brush, record.points, record.count, dx, dy);
    strokeMask->compositeInto(*this, clip, record.colors, record.colorIndex, record.opacity);
}

namespace {

// The masks graph strokes borrow. A stroke takes one for its length and
// gives it back empty, so the strokes of one thread keep meeting the same
// mask, warm in the cache, whatever tile they draw into (a tile's own mask
// is cold by the time the tile is drawn again, and a window of tiles would
// hold one each); threads that stroke at once take different ones. A mask
// that finds every slot taken when it comes back is freed.
constexpr int32_t kLentMaskSlots = 16;
std::atomic<StrokeMask*> lentMasks[kLentMaskSlots];

StrokeMask* borrowStrokeMask()
{
    for (std::atomic<StrokeMask*>& slot : lentMasks) {
        if (!slot.load(std::memory_order_relaxed))
            continue;
        if (StrokeMask* mask = slot.exchange(nullptr, std::memory_order_acquire))
            return mask;
    }
    return new (poolAlloc(sizeof(StrokeMask))) StrokeMask;
}

void returnStrokeMask(StrokeMask* mask)
{
    for (std::atomic<StrokeMask*>& slot : lentMasks) {
        StrokeMask* empty = nullptr;
        if (!slot.load(std::memory_order_relaxed) &&
            slot.compare_exchange_strong(empty, mask, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
    mask->~StrokeMask();
    freePoolBlock(mask);
}

} // namespace

void CLinearBitmap::strokeGraphCurve(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clipRect)
{
    if (!record.brush || !pixels)
        return;
    const int32_t L = record.brush->size;
    const IntRect clip = intersectRect(clipRect, bounds());
    int64_t origin;
    int32_t first, end;
    if (clip.isEmpty() ||
        !graphRange(record.points, record.count, int64_t(clip.x) - dx - L, clip.right() - dx + L, origin, first, end))
        return;
    // A curve that passes wholly above or below the clip (most of them, in
    // most tiles) leaves it alone: every stamp lies within L rows of a point.
    // The blocks' extents (a few bytes, where the points of all curves
    // would not stay in the cache from tile to tile) answer for whole
    // blocks; without them the points are scanned up to the first pair that
    // rules it out.
    const double aboveLimit = double(clip.y) - dy - L - 2, belowLimit = double(clip.bottom()) - dy + L + 2;
    bool someNotAbove = false, someNotBelow = false;
    if (const double* bounds = record.pointBounds) {
        for (int32_t b = first / kGraphBoundsBlock; b <= (end - 1) / kGraphBoundsBlock; ++b) {
            someNotAbove |= bounds[2 * b + 1] >= aboveLimit;
            someNotBelow |= bounds[2 * b] <= belowLimit;
        }
    } else {
        for (int32_t k = first; k < end && !(someNotAbove && someNotBelow); ++k) {
            const CurvePoint& p = record.points[k];
            const bool finite = isFinitePoint(p);
            someNotAbove |= finite && p.y >= aboveLimit;
            someNotBelow |= finite && p.y <= belowLimit;
        }
    }
    if (!someNotAbove || !someNotBelow)
        return;
    if (!record.pointBounds) {
        SpanFillOp part = record;
        part.points = record.points + first;
        part.count = end - first;
        strokePolyline(part, dx, dy, clip);
        return;
    }
    // A curve that crosses the tile (a steep flank) usually spends most of
    // its blocks far above or below it. The segments within such a block
    // draw nothing here, so the stroke is cut into the runs of points
    // between them: a block's first and last segment stay, as they may
    // reach out of it, and its end points must be finite so that no joint
    // across skipped points is lost. A run's extra final stamp lies beside
    // the tile like the block it ends in.
    StrokeMask* mask = borrowStrokeMask();
    mask->resize(width, height);
    mask->beginStroke(*record.brush);
    const double* bounds = record.pointBounds;
    int32_t runStart = first;
    for (int32_t b = first / kGraphBoundsBlock; b <= (end - 1) / kGraphBoundsBlock; ++b) {
        const int32_t s = b * kGraphBoundsBlock > first ? b * kGraphBoundsBlock : first;
        const int32_t e = int32_t(min64(end, int64_t(b + 1) * kGraphBoundsBlock));
        const bool beside = bounds[2 * b + 1] < aboveLimit || bounds[2 * b] > belowLimit;
        if (!beside || e - s < 3 || s < runStart || !isFinitePoint(record.points[s]) ||
            !isFinitePoint(record.points[e - 1]))
            continue;
        stampPointsShown(*mask, *record.brush, record.points + runStart, s - runStart + 1, dx, dy, &clip);
        runStart = e - 1;
    }
    stampPointsShown(*mask, *record.brush, record.points + runStart, end - runStart, dx, dy, &clip);
    mask->compositeAndEmpty(*this, clip, record.colors, record.colorIndex, record.opacity);
    returnStrokeMask(mask);
}

int32_t graphBoundsEntries(int32_t pointCount)
{
    return pointCount > 0 ? 2 * ((pointCount - 1) / kGraphBoundsBlock + 1) : 0;
}

void computeGraphBounds(const CurvePoint* points, int32_t count, double* bounds)
{
    for (int32_t b = 0; b * kGraphBoundsBlock < count; ++b) {
        double top = kCoordLimit, bottom = -kCoordLimit;
        const int32_t end = int32_t(min64(count, int64_t(b + 1) * kGraphBoundsBlock));
        for (int32_t k = b * kGraphBoundsBlock; k < end; ++k) {
            if (!isFinitePoint(points[k]))
                continue;
            top = points[k].y < top ? points[k].y : top;
            bottom = points[k].y > bottom ? points[k].y : bottom;
        }
        bounds[2 * b] = top, bounds[2 * b + 1] = bottom;
    }
}

} // namespace dax
