#pragma once
// What the curve sources of CLinearBitmap (LinearBitmapCurves.cpp,
// LinearBitmapStrokes.cpp) share: the coordinate limits and the small
// numeric helpers, the walk over a polyline's finite segments clipped to a
// rectangle, and the point range of a graph curve that can reach a column
// range. Private to those sources; they are built apart from the folder's
// other sources in unity builds.
//
// Ownership: nothing (a walk reads the caller's points). Threads: any; a
// walk belongs to the one drawing it.
#include "Other/Color.h"
#include "Other/LinearBitmap.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>

namespace dax {

namespace {

constexpr int32_t kOpaqueFactor = 32640;
constexpr double kCoordLimit = 16777216.0; // 2^24
constexpr double kFixedOne = 1048576.0; // 2^20

inline double clampCoord(double v)
{
    return v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v;
}

inline bool isFinitePoint(const CurvePoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// floor(v) as an integer for |v| < 2^62, without a library call (the
// baseline instruction set has no rounding instruction); the stroke walk
// takes several per segment.
inline int64_t floorInt64(double v)
{
    const int64_t t = int64_t(v);
    return t - int64_t(double(t) > v);
}

inline int64_t roundHalfAway64(double v)
{
    return v >= 0 ? floorInt64(v + 0.5) : -floorInt64(0.5 - v);
}

inline uint32_t recordColour(const SpanFillOp& record)
{
    return tableColour(record.colors ? record.colors->table : nullptr, int64_t(record.colorIndex));
}

inline int64_t max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}
inline int64_t min64(int64_t a, int64_t b)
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

// The column of a graph curve's point 0: floor(x) of its first finite point,
// less that point's index. False when no point is finite.
inline bool graphOrigin(const CurvePoint* points, int32_t count, int64_t& origin)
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
inline bool graphRange(const CurvePoint* points, int32_t count, int64_t leftCol, int64_t rightCol, int64_t& origin,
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

} // namespace dax
