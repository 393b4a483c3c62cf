// Curves and areas: brush strokes through the stroke mask, hairlines, graph
// columns and the graph area fill with its gradient.
//
// Input from views is taken as it comes: points that are not finite numbers
// are dropped, coordinates are held to +-2^24 before any fixed-point or
// integer conversion, and every clip is cut to the bitmap first, so no curve
// writes outside the mask or the pixels.
#include "Other/Brush.h"
#include "Other/Color.h"
#include "Other/LinearBitmap.h"
#include "Other/RasterKernels.h"

#include <emmintrin.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace dax {

namespace {

#include "Other/RasterPixel.inl"

constexpr int32_t kOpaqueFactor = 32640;
constexpr double kCoordLimit = 16777216.0; // 2^24
constexpr double kFixedOne = 1048576.0; // 2^20

double clampCoord(double v)
{
    return v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v;
}

bool isFinitePoint(const CurvePoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// floor(v) as an integer for |v| < 2^62, without a library call (the
// baseline instruction set has no rounding instruction); the stroke walk
// takes several per segment.
int64_t floorInt64(double v)
{
    const int64_t t = int64_t(v);
    return t - int64_t(double(t) > v);
}

int64_t roundHalfAway64(double v)
{
    return v >= 0 ? floorInt64(v + 0.5) : -floorInt64(0.5 - v);
}

uint32_t recordColour(const SpanFillOp& record)
{
    return tableColour(record.colors ? record.colors->table : nullptr, int64_t(record.colorIndex));
}

int64_t max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}
int64_t min64(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

// The segments of a polyline that join consecutive finite points (points
// that are not finite are skipped), each held to +-2^24, moved by the
// offset and clipped to [xmin, xmax] x [ymin, ymax]. next() gives the
// segments that keep a part inside the reach (a rectangle within the clip:
// where a stamp can still show), in order, clipped to the clip alone, so a
// segment given is placed as it would be without the reach; once it returns
// false, lastAccepted() tells whether the polyline's last segment was one of
// them.
// A point's x and y are held, moved and compared as one pair (the
// baseline instruction set's two-double vectors): a stroke takes a segment
// per column.
static_assert(sizeof(CurvePoint) == 2 * sizeof(double), "a point's x and y are read as one pair");

// A finite point (x, y) held to +-2^24 and moved by the offset, into `out`;
// the edges of [min, max] it lies beyond, one bit each (x below, y below,
// x above, y above).
inline int32_t placePoint(__m128d p, __m128d offset, __m128d min, __m128d max, __m128d& out)
{
    const __m128d limit = _mm_set1_pd(kCoordLimit);
    const __m128d held = _mm_min_pd(_mm_max_pd(p, _mm_sub_pd(_mm_setzero_pd(), limit)), limit);
    out = _mm_add_pd(held, offset);
    return _mm_movemask_pd(_mm_cmplt_pd(out, min)) | _mm_movemask_pd(_mm_cmpgt_pd(out, max)) << 2;
}

// Passes over points k + 1, k + 2, ... two at a time while both are finite
// and their y, held and moved as placePoint does, lies beyond `edge` (above
// it when `above`, else below): a stretch of a curve that passes above or
// below a tile. Gives the last point passed over (k when none).
template <bool above>
inline int32_t passBesideRows(const CurvePoint* points, int32_t k, int32_t last, __m128d offsetY, __m128d edge)
{
    const __m128d limit = _mm_set1_pd(kCoordLimit), least = _mm_set1_pd(-kCoordLimit);
    while (k + 2 <= last) {
        const __m128d one = _mm_loadu_pd(&points[k + 1].x), two = _mm_loadu_pd(&points[k + 2].x);
        // 0 for a finite coordinate, not a number otherwise: added to the
        // point's y, it fails the comparison unless both are finite.
        const __m128d zeros1 = _mm_sub_pd(one, one), zeros2 = _mm_sub_pd(two, two);
        __m128d y = _mm_add_pd(_mm_min_pd(_mm_max_pd(_mm_unpackhi_pd(one, two), least), limit), offsetY);
        y = _mm_add_pd(_mm_add_pd(y, _mm_unpacklo_pd(zeros1, zeros2)), _mm_unpackhi_pd(zeros1, zeros2));
        const __m128d beyond = above ? _mm_cmpgt_pd(y, edge) : _mm_cmplt_pd(y, edge);
        if (_mm_movemask_pd(beyond) != 3)
            break;
        k += 2;
    }
    return k;
}

class FiniteSegmentWalk {
public:
    FiniteSegmentWalk(const CurvePoint* points, int32_t count, double offsetX, double offsetY, const double* clip,
        const double* reach)
        : m_points(points), m_offset(_mm_set_pd(offsetY, offsetX)), m_min(_mm_set_pd(reach[1], reach[0])),
          m_max(_mm_set_pd(reach[3], reach[2])), m_clip {clip[0], clip[1], clip[2], clip[3]}
    {
        while (m_k < count && !isFinitePoint(points[m_k]))
            ++m_k;
        m_lastFinite = count - 1;
        while (m_lastFinite > m_k && !isFinitePoint(points[m_lastFinite]))
            --m_lastFinite;
        if (m_k < m_lastFinite)
            m_code = place(points[m_k], m_point);
    }

    bool next(double& x0, double& y0, double& x1, double& y1)
    {
        // The walk's state in locals while it passes over segments (the
        // caller's byte stores may alias the members).
        const CurvePoint* const points = m_points;
        const __m128d offset = m_offset, min = m_min, max = m_max;
        const double xmin = m_clip[0], ymin = m_clip[1], xmax = m_clip[2], ymax = m_clip[3];
        const int32_t last = m_lastFinite;
        int32_t k = m_k, code = m_code;
        __m128d point = m_point;
        bool accepted = m_lastAccepted, found = false;
        while (k < last) {
            if (code) {
                // Beside the reach: pass over the points that stay beyond
                // one of the same edges in a loop of its own (a tile meets
                // whole stretches of a curve above or below it). A point
                // that is not finite ends it; the loop below skips it.
                const int32_t from = k;
                // Above or below it (most of the time), two points a step.
                if (code & 10) {
                    const __m128d offsetY = _mm_unpackhi_pd(offset, offset);
                    k = code & 2 ? passBesideRows<false>(points, k, last, offsetY, _mm_unpackhi_pd(min, min))
                                 : passBesideRows<true>(points, k, last, offsetY, _mm_unpackhi_pd(max, max));
                    if (k != from)
                        code = placePoint(_mm_loadu_pd(&points[k].x), offset, min, max, point);
                }
                while (k < last) {
                    const __m128d p = _mm_loadu_pd(&points[k + 1].x);
                    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), p);
                    if (_mm_movemask_pd(_mm_cmple_pd(magnitude, _mm_set1_pd(DBL_MAX))) != 3)
                        break;
                    __m128d moved;
                    const int32_t c = placePoint(p, offset, min, max, moved);
                    if (!(c & code))
                        break;
                    code = c, point = moved, ++k;
                }
                if (k != from)
                    accepted = false;
                if (k >= last)
                    break;
            }
            int32_t next = k + 1;
            while (!isFinitePoint(points[next]))
                ++next;
            // A segment starts where the one before ended (before its clip),
            // with that point's side of the clip.
            const __m128d start = point;
            const int32_t code0 = code;
            code = placePoint(_mm_loadu_pd(&points[next].x), offset, min, max, point);
            k = next;
            // Most segments of a curve that crosses a tile lie wholly beside
            // it (both ends beyond one edge of the reach), or wholly inside:
            // both are settled here. A segment partly outside the reach is
            // cut by the clip (which leaves one inside the clip as it is).
            if (code0 & code) {
                accepted = false;
                continue;
            }
            x0 = _mm_cvtsd_f64(start), y0 = _mm_cvtsd_f64(_mm_unpackhi_pd(start, start));
            x1 = _mm_cvtsd_f64(point), y1 = _mm_cvtsd_f64(_mm_unpackhi_pd(point, point));
            accepted = !(code0 | code) || !clipSegment(xmin, ymin, xmax, ymax, x0, y0, x1, y1);
            if (accepted) {
                found = true;
                break;
            }
        }
        m_k = k, m_code = code, m_point = point;
        m_lastAccepted = accepted;
        return found;
    }

    bool lastAccepted() const { return m_lastAccepted; }

    // Where the walk stands, for a caller that takes the segments next()
    // would give whole (both ends finite and inside, no skipped points
    // between them) itself, with the reach in locals (Stamper::
    // shortInsideRun: a segment within the reach needs no clipping); false
    // while the current point lies outside the reach. resume()
    // moves the walk past the points it took.
    struct Cursor {
        const CurvePoint* points;
        int32_t k, lastFinite;
        __m128d point, offset, min, max;
    };
    bool cursor(Cursor& c) const
    {
        c = {m_points, m_k, m_lastFinite, m_point, m_offset, m_min, m_max};
        return !m_code;
    }
    void resume(const Cursor& c)
    {
        if (c.k == m_k)
            return;
        m_k = c.k, m_point = c.point;
        m_lastAccepted = true;
    }
    // The current point (held and moved): the end of the last segment taken.
    double endX() const { return _mm_cvtsd_f64(m_point); }
    double endY() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(m_point, m_point)); }

private:
    // A finite point held and moved, into `out`: its edges (placePoint).
    int32_t place(const CurvePoint& p, __m128d& out) const
    {
        return placePoint(_mm_loadu_pd(&p.x), m_offset, m_min, m_max, out);
    }

    const CurvePoint* m_points;
    __m128d m_offset, m_min, m_max; // min and max: the reach
    double m_clip[4]; // xmin, ymin, xmax, ymax
    __m128d m_point = _mm_setzero_pd(); // point m_k, held and moved
    int32_t m_code = 0; // its edges
    int32_t m_k = 0;
    int32_t m_lastFinite = 0;
    bool m_lastAccepted = false;
};

} // namespace

// ---------------------------------------------------------------- segments

bool clipSegment(double xmin, double ymin, double xmax, double ymax, double& x0, double& y0, double& x1, double& y1)
{
    auto outcode = [&](double x, double y) {
        return (x < xmin ? 8 : x > xmax ? 4 : 0) | (y < ymin ? 2 : y > ymax ? 1 : 0);
    };
    int c0 = outcode(x0, y0), c1 = outcode(x1, y1);
    for (;;) {
        if (!(c0 | c1))
            return false;
        if (c0 & c1)
            return true;
        const bool first = c0 != 0;
        const int c = first ? c0 : c1;
        double& x = first ? x0 : x1;
        double& y = first ? y0 : y1;
        if (c & 8 || c & 4) {
            const double edge = c & 8 ? xmin : xmax;
            y += (edge - x) * (y1 - y0) / (x1 - x0);
            x = edge;
        } else {
            const double edge = c & 2 ? ymin : ymax;
            x += (x1 - x0) * (edge - y) / (y1 - y0);
            y = edge;
        }
        if (first)
            c0 = outcode(x0, y0);
        else
            c1 = outcode(x1, y1);
    }
}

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

// The column of a graph curve's point 0: floor(x) of its first finite point,
// less that point's index. False when no point is finite.
bool graphOrigin(const CurvePoint* points, int32_t count, int64_t& origin)
{
    for (int32_t i = 0; i < count; ++i) {
        if (isFinitePoint(points[i])) {
            origin = floorInt64(clampCoord(points[i].x)) - i;
            return true;
        }
    }
    return false;
}

// The points of a graph curve whose columns can reach [leftCol, rightCol)
// (window columns; margin already added): [first, end) of the point indices.
bool graphRange(const CurvePoint* points, int32_t count, int64_t leftCol, int64_t rightCol, int64_t& origin,
    int32_t& first, int32_t& end)
{
    if (count < 2 || !points || !graphOrigin(points, count, origin))
        return false;
    if (origin >= rightCol)
        return false;
    const int64_t skip = leftCol - origin;
    first = skip > 0 ? int32_t(min64(skip, count)) : 0;
    end = int32_t(min64(count, rightCol - origin));
    return end - first >= 2;
}

} // namespace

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

// ---------------------------------------------------------------- hairlines

void CLinearBitmap::drawHairlinePolyline(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clipRect)
{
    if (record.count < 2 || !record.points || !pixels)
        return;
    const IntRect clip = intersectRect(clipRect, bounds());
    if (clip.isEmpty())
        return;
    const double edges[4] = {clip.x + 1e-5, clip.y + 1e-5, clip.x + clip.width - 1e-5, clip.y + clip.height - 1e-5};
    const int32_t op = rasterRound(record.opacity * 32768.0);
    if (op <= 0)
        return;
    const uint32_t colour = recordColour(record);
    uint8_t c[4];
    pixStore(c, colour);
    auto plot = [&](int32_t x, int32_t y) {
        if (op >= kOpaqueFactor)
            pixStore(pixelAt(x, y), colour);
        else
            pixTrunc(pixelAt(x, y), c, op);
    };

    FiniteSegmentWalk walk(record.points, record.count, dx, dy, edges, edges);
    double x0, y0, x1, y1;
    int32_t endX = 0, endY = 0;
    while (walk.next(x0, y0, x1, y1)) {
        const int32_t ax = int32_t(std::floor(x0)), ay = int32_t(std::floor(y0));
        const int32_t bx = int32_t(std::floor(x1)), by = int32_t(std::floor(y1));
        const int32_t ddx = bx - ax, ddy = by - ay;
        const bool xMajor = std::abs(ddx) > std::abs(ddy);
        const int32_t major = xMajor ? std::abs(ddx) : std::abs(ddy);
        const int32_t minor = xMajor ? std::abs(ddy) : std::abs(ddx);
        const int32_t sx = ddx < 0 ? -1 : 1, sy = ddy < 0 ? -1 : 1;
        int32_t x = ax, y = ay;
        int32_t error = 2 * minor - major;
        for (int32_t i = 0; i < major; ++i) {
            plot(x, y);
            if (error >= 0) {
                if (xMajor)
                    y += sy;
                else
                    x += sx;
                error -= 2 * major;
            }
            error += 2 * minor;
            if (xMajor)
                x += sx;
            else
                y += sy;
        }
        const bool atEdge = xMajor ? (bx == 0 || bx == width - 1) : (by == 0 || by == height - 1);
        if (atEdge)
            plot(bx, by);
        endX = bx, endY = by;
    }
    if (walk.lastAccepted()) {
        uint8_t* px = pixelAt(endX, endY);
        if (op >= kOpaqueFactor)
            std::memcpy(px, c, 3);
        else
            pixTrunc(px, c, op);
    }
}

// ---------------------------------------------------------------- graph columns

namespace {

// The rows of one graph curve's columns: row(k) = trunc(y + 0.5) + dy of
// point k, and the span of each column that keeps the curve one connected
// pixel wide. A point that is not finite leaves its column without a span;
// its neighbours end there as at the ends of the curve. The curve is walked
// left to right (moveTo), holding the rows of the column and its two
// neighbours, so each point's row is worked out once.
class GraphSpans {
public:
    GraphSpans(const CurvePoint* points, int32_t count, int32_t dy)
        : curve(points), pointCount(count), rowOffset(dy) { }

    // Makes column k the current one; k never goes back.
    inline __attribute__((always_inline)) void moveTo(int32_t k)
    {
        if (k == current + 1) {
            near[0] = near[1], near[1] = near[2];
            near[2] = at(k + 1);
        } else {
            near[0] = at(k - 1), near[1] = at(k), near[2] = at(k + 1);
        }
        current = k;
    }

    // Whether the current column has a point, and its row.
    bool has() const { return near[1].has; }
    int64_t row() const { return near[1].row; }

    // Span [start, end) of the current column (which has a point).
    void span(int64_t& start, int64_t& end) const
    {
        const int64_t y = near[1].row;
        int64_t a0, a1, b0, b1;
        // Part of the pair (k - 1, k) that falls to column k.
        if (near[0].has)
            pairPart(near[0].row, y, false, a0, a1);
        else
            a0 = y, a1 = y + 1;
        // Part of the pair (k, k + 1) that falls to column k.
        if (near[2].has)
            pairPart(y, near[2].row, true, b0, b1);
        else
            b0 = y, b1 = y + 1;
        start = min64(a0, b0);
        end = max64(a1, b1);
    }

private:
    // The rows between y0 (column k) and y1 (column k + 1), split between
    // the two columns: the left column's part, or the right one's.
    static void pairPart(int64_t y0, int64_t y1, bool left, int64_t& s, int64_t& e)
    {
        if (y1 == y0) {
            s = y0, e = y0 + 1;
        } else if (y1 > y0) {
            const int64_t a = (y1 - y0 + 1) >> 1;
            if (left)
                s = y0, e = y0 + a;
            else
                s = y0 + a, e = y1 + 1;
        } else {
            const int64_t a = (y0 - y1 + 1) >> 1;
            if (left)
                s = y0 + 1 - a, e = y0 + 1;
            else
                s = y1, e = y0 + 1 - a;
        }
    }

    struct Column {
        bool has;
        int64_t row;
    };

    inline __attribute__((always_inline)) Column at(int32_t k) const
    {
        if (k < 0 || k >= pointCount || !isFinitePoint(curve[k]))
            return {false, 0};
        return {true, int64_t(std::trunc(clampCoord(curve[k].y) + 0.5)) + rowOffset};
    }

    const CurvePoint* curve;
    int32_t pointCount;
    int32_t rowOffset;
    int32_t current = -2; // no column yet
    Column near[3] = {};
};

} // namespace

void CLinearBitmap::drawGraphColumns(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clipRect)
{
    if (!pixels)
        return;
    const IntRect clip = intersectRect(clipRect, bounds());
    int64_t origin;
    int32_t first, end;
    if (clip.isEmpty() ||
        !graphRange(record.points, record.count, int64_t(clip.x) - dx - 1, clip.right() - dx + 1, origin, first, end))
        return;
    const int32_t op = rasterRound(record.opacity * 32768.0);
    if (op <= 0)
        return;
    const uint32_t colour = recordColour(record);
    uint8_t c[4];
    pixStore(c, colour);
    GraphSpans spans(record.points, record.count, dy);
    for (int32_t k = first; k < end; ++k) {
        const int64_t column = origin + k + dx;
        if (column >= clip.right())
            break;
        if (column < clip.x)
            continue;
        spans.moveTo(k);
        if (!spans.has())
            continue;
        int64_t s, e;
        spans.span(s, e);
        s = max64(s, clip.y), e = min64(e, clip.bottom());
        for (int64_t y = s; y < e; ++y) {
            uint8_t* px = pixelAt(int32_t(column), int32_t(y));
            if (op >= kOpaqueFactor)
                pixStore(px, colour);
            else
                pixRounded(px, c, op);
        }
    }
}

// ---------------------------------------------------------------- area fill

void CLinearBitmap::growRowTable(int32_t minCount)
{
    if (rowTable.capacity >= minCount)
        return;
    int32_t capacity = rowTable.capacity;
    while (capacity < minCount)
        capacity = inlineArrayGrownCapacity(capacity);
    rowTable.resize(capacity);
}

void CLinearBitmap::blendColumnAlphaRamp(const uint32_t* table, int32_t weight, int32_t step, uint8_t red,
    uint8_t green, uint8_t blue, int32_t column, int32_t firstRow, int32_t endRow)
{
    uint8_t c[4] = {red, green, blue, 255};
    for (int32_t y = firstRow; y < endRow; ++y, weight += step)
        pixRounded(pixelAt(column, y), c, int32_t((int64_t(table[y - firstRow]) * weight) >> 15));
}

void CLinearBitmap::blendColumnColorRamp(
    const uint32_t* table, int32_t weight, int32_t step, int32_t column, int32_t firstRow, int32_t endRow)
{
    for (int32_t y = firstRow; y < endRow; ++y, weight += step) {
        uint8_t c[4];
        pixStore(c, table[y - firstRow]);
        pixRounded(pixelAt(column, y), c, weight);
    }
}

void CLinearBitmap::blendColumnLinear(int32_t weight0, int32_t weight1, uint8_t red, uint8_t green, uint8_t blue,
    int32_t column, int32_t firstRow, int32_t endRow)
{
    const int32_t rows = endRow - firstRow;
    if (rows <= 0)
        return;
    const int32_t step = (weight1 - weight0) / (rows - 1 > 0 ? rows - 1 : 1);
    uint8_t c[4] = {red, green, blue, 255};
    int32_t w = weight0;
    for (int32_t y = firstRow; y < endRow; ++y, w += step)
        pixRounded(pixelAt(column, y), c, w);
}

void CLinearBitmap::fillColumnColors(
    const uint32_t* table, int32_t op, int32_t column, int32_t firstRow, int32_t endRow)
{
    for (int32_t y = firstRow; y < endRow; ++y) {
        if (op >= kOpaqueFactor) {
            pixStore(pixelAt(column, y), table[y - firstRow]);
        } else {
            uint8_t c[4];
            pixStore(c, table[y - firstRow]);
            pixRounded(pixelAt(column, y), c, op);
        }
    }
}

namespace {

// Whether an area fill without a lower curve leaves the clip alone, told
// from the blocks' y extents of points [first, end) (which hold the
// neighbours of the clip's columns) without reading a point: a column
// touches rows from a row above its span (the soft edge) down to one below
// it, and from the curve to the knee row `kneeRow` (alpha) or to the bottom.
// A row is trunc(y + 0.5) + dy, within 2 of y + dy; the margin is wider.
bool fillMissesClip(const SpanFillOp& record, int32_t first, int32_t end, int32_t dy, int64_t kneeRow,
    const IntRect& clip)
{
    const double* bounds = record.pointBounds;
    if (!bounds || (record.hasLowerCurve && record.lowerPoints))
        return false;
    double top = kCoordLimit, bottom = -kCoordLimit;
    for (int32_t b = first / kGraphBoundsBlock; b <= (end - 1) / kGraphBoundsBlock; ++b) {
        top = bounds[2 * b] < top ? bounds[2 * b] : top;
        bottom = bounds[2 * b + 1] > bottom ? bounds[2 * b + 1] : bottom;
    }
    if (top > bottom)
        return true; // no finite point: no column is drawn
    constexpr double kMarginRows = 4.0;
    double from = clampCoord(top) + dy - kMarginRows, to = clampCoord(bottom) + dy + kMarginRows;
    if (record.alphaMode) {
        from = double(kneeRow) < from ? double(kneeRow) : from;
        to = double(kneeRow) > to ? double(kneeRow) : to;
    } else {
        to = double(clip.bottom());
    }
    return to < double(clip.y) || from >= double(clip.bottom());
}

} // namespace

void CLinearBitmap::fillGraphArea(const SpanFillOp& record, int32_t dx, int32_t dy, const IntRect& clipRect)
{
    if (!pixels)
        return;
    const IntRect clip = intersectRect(clipRect, bounds());
    int64_t origin;
    int32_t first, end;
    if (clip.isEmpty() ||
        !graphRange(record.points, record.count, int64_t(clip.x) - dx - 1, clip.right() - dx + 1, origin, first, end))
        return;

    // The gradient: the knee value at the knee, changing linearly to the
    // edge value at the gradient's top and bottom.
    const double H = record.gradientHeight, knee = record.kneePosition;
    const int32_t kneeRow = rasterRound(record.gradientTop + H * knee + dy - clip.y);
    if (fillMissesClip(record, first, end, dy, int64_t(clip.y) + kneeRow, clip))
        return;

    const uint32_t colour = recordColour(record);
    const uint8_t red = uint8_t(colour), green = uint8_t(colour >> 8), blue = uint8_t(colour >> 16);
    int32_t v = rasterRound(record.opacity * 32768.0);
    v = v < 0 ? 0 : v > 32767 ? 32767 : v;
    const double kneeValue = record.kneeValue, edgeValue = record.edgeValue;
    const double aboveDivisor = H * knee, belowDivisor = (1.0 - knee) * H;
    const double slopeAbove = knee <= 0 || aboveDivisor == 0 ? 0.0 : (kneeValue - edgeValue) / aboveDivisor;
    const double slopeBelow = knee >= 1 || belowDivisor == 0 ? 0.0 : (edgeValue - kneeValue) / belowDivisor;
    const int32_t idx = kneeRow < 0 ? 0 : kneeRow > clip.height ? clip.height : kneeRow;

    const bool alpha = record.alphaMode;
    growRowTable(clip.height + (alpha ? 2 * clip.width : 0));
    uint32_t* table = rowTable.items;
    // Alpha fills are gathered per column and blended row by row over the
    // clip's columns at the end; only a column's own soft edge touches its
    // pixels before that, so each pixel sees the same order of blends.
    int32_t* fillFrom = reinterpret_cast<int32_t*>(table + clip.height);
    int32_t* fillTo = fillFrom + clip.width;
    if (alpha) {
        for (int32_t j = 0; j < clip.width; ++j)
            fillFrom[j] = fillTo[j] = 0;
    }
    double g = kneeValue - (kneeRow < 0 ? slopeBelow : slopeAbove) * kneeRow;
    for (int32_t r = 0; r < clip.height; ++r) {
        if (alpha) {
            // rasterRound held to 0 .. 32767, without its call per row.
            const double e = g * record.opacity * 32768.0;
            table[r] = !(e > 0) ? 0u : e >= 32767.0 ? 32767u : uint32_t(int32_t(e + 0.5));
        } else {
            auto channel = [&](uint8_t c) {
                const int32_t e = rasterRound(g * c);
                return uint32_t(e < 0 ? 0 : e > 255 ? 255 : e);
            };
            table[r] = channel(red) | channel(green) << 8 | channel(blue) << 16 | 0xFF000000u;
        }
        g += r < idx ? slopeAbove : slopeBelow;
    }
    const int32_t edgeStrength = alpha ? 32767 : v;

    const bool lower = record.hasLowerCurve && record.lowerPoints;
    const int64_t top = clip.y, bottom = clip.bottom();
    const int64_t R = int64_t(clip.y) + idx;
    // Which side of the knee a column lies on, and so which way its soft
    // edge ramps, goes by the knee's own row: the clamped R only bounds
    // what this clip fills, or a column near a tile's edge would ramp one
    // way in one tile and the other way in the next.
    const int64_t kneeRow64 = int64_t(clip.y) + kneeRow;
    auto entryAt = [&](int64_t row) { return table + (row - clip.y); };

    // The points whose columns lie in the clip. The walk is made once for
    // the usual fill (alpha, down to the knee, no soft edge) with its modes
    // known when compiling, and once for any other.
    const int32_t kFrom = int32_t(min64(max64(first, int64_t(clip.x) - dx - origin), end));
    const int32_t kEnd = int32_t(max64(min64(end, int64_t(clip.right()) - dx - origin), kFrom));
    const bool softEdge = record.softEdge;
    auto columns = [&](auto alphaMode, auto lowerMode, auto softMode) {
        GraphSpans upperSpans(record.points, record.count, dy);
        GraphSpans lowerSpans(record.lowerPoints, record.count, dy);
        for (int32_t k = kFrom; k < kEnd; ++k) {
            const int32_t column = int32_t(origin + k + dx);
            upperSpans.moveTo(k);
            if (!upperSpans.has())
                continue;
            int64_t P, Pend;
            upperSpans.span(P, Pend);
            int64_t Q = Pend - P;
            int64_t e = bottom, s = 0;
            if (lowerMode) {
                lowerSpans.moveTo(k);
                if (!lowerSpans.has())
                    continue;
                int64_t eEnd;
                lowerSpans.span(e, eEnd);
                s = eEnd - e;
            }
            const bool above = upperSpans.row() < kneeRow64;

            if (softMode) {
                const int32_t step = int32_t(edgeStrength / (Q + 1));
                if (above)
                    --P;
                ++Q;
                const bool rising = P < kneeRow64;
                const int64_t from = max64(P, top), to = min64(P + Q, bottom);
                if (from < to) {
                    const int64_t skipped = from - P;
                    const int64_t w0 = rising ? skipped * step : edgeStrength - skipped * step;
                    const int32_t st = rising ? step : -step;
                    if (alphaMode) {
                        blendColumnAlphaRamp(
                            entryAt(from), int32_t(w0), st, red, green, blue, column, int32_t(from), int32_t(to));
                    } else {
                        blendColumnColorRamp(entryAt(from), int32_t(w0), st, column, int32_t(from), int32_t(to));
                    }
                }
            }

            if (alphaMode) {
                if (!lowerMode) {
                    const int64_t from = above ? max64(P + Q, top) : R;
                    const int64_t to = above ? R : min64(P + 1, bottom);
                    if (from < to) {
                        fillFrom[column - clip.x] = int32_t(from - top);
                        fillTo[column - clip.x] = int32_t(to - top);
                    }
                } else {
                    const bool curveUpper = P <= e;
                    const int64_t s0 = (curveUpper ? P : e) + 1;
                    const int64_t s1 = curveUpper ? e + s : P + Q;
                    if (s0 >= bottom)
                        continue;
                    const int64_t from = max64(s0, top), to = min64(s1, bottom);
                    if (from >= to)
                        continue;
                    const double a = curveUpper ? kneeValue : edgeValue, b = curveUpper ? edgeValue : kneeValue;
                    const int64_t n0 = s1 - s0 - 1;
                    const double n = n0 < 2 ? 1.0 : double(n0);
                    auto weight = [&](int64_t r) {
                        const int32_t w = rasterRound((a + double(r - s0) * (b - a) / n) * v);
                        return w < 0 ? 0 : w > 32767 ? 32767 : w;
                    };
                    blendColumnLinear(weight(from), weight(to), red, green, blue, column, int32_t(from), int32_t(to));
                }
            } else {
                int64_t from, to;
                if (!lowerMode)
                    from = max64(P + Q, top), to = bottom;
                else if (P <= e)
                    from = max64(P + 1, top), to = min64(e + s, bottom);
                else
                    from = max64(e + 1, top), to = min64(P + Q, bottom);
                if (from < to)
                    fillColumnColors(entryAt(from), v, column, int32_t(from), int32_t(to));
            }
        }
    };
    if (alpha && !lower && !softEdge)
        columns(std::true_type {}, std::false_type {}, std::false_type {});
    else
        columns(alpha, lower, softEdge);
    if (alpha) {
        const uint32_t fillColour = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | 0xFF000000u;
        rasterKernels().blendStripFactors(
            pixelAt(clip.x, clip.y), stride, table, fillFrom, fillTo, clip.width, fillColour);
    }
}

} // namespace dax
