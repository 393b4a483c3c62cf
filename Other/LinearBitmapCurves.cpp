// Curves and areas: hairlines, graph columns and the graph area fill with
// its gradient; the brush strokes through the stroke mask are in
// LinearBitmapStrokes.cpp.
//
// Input from views is taken as it comes: points that are not finite numbers
// are dropped, coordinates are held to +-2^24 before any fixed-point or
// integer conversion, and every clip is cut to the bitmap first, so no curve
// writes outside the mask or the pixels.
#include "Other/LinearBitmapCurvesInternal.h"

#include "Other/RasterKernels.h"

#include <cmath>
#include <cstring>

namespace dax {

namespace {

#include "Other/RasterPixel.inl"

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
