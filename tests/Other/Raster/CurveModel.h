/*
 * Computes slowly and directly the pixels that the curve routines should produce, for strokes,
 * hairlines, graph columns and area fills. Each model takes a CurveInput, an offset (dx, dy) from
 * window to tile coordinates and a clip rectangle in the tile, and blends into the image. Plain
 * curves use the x of every finite point; graph curves place point k in the k-th column after an
 * origin, so graphOrigin and graphCut first choose the points that matter. Column spans are shared
 * by the graph columns and the area fill, so both agree on the rows a curve covers. The clip must
 * lie inside the image, as pixels are written without a further check.
 */
#pragma once
// The plain model of the curve routines: strokes laid into a dense coverage
// array with the maximum rule (no row bookkeeping), hairlines by Bresenham,
// graph columns and the area fill column by column. Points that are not
// finite are dropped and coordinates held to +-2^24, as the routines do.
#include "Other/Brush.h"
#include "Other/LinearBitmap.h"

#include "RasterModel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace daxmodel {

// The brush matters to the stroke models, which need it to be set. A lower curve counts only if
// hasLower is set and lower has points.
struct CurveInput {
    std::vector<dax::CurvePoint> points, lower;
    const uint8_t* entries = nullptr; // null: white
    double tableOpacity = 1.0;
    int64_t colorIndex = 255;
    double opacity = 1.0;
    // The gradient runs from edgeValue at gradientTop to kneeValue at the fraction kneePosition of
    // its height, then back to edgeValue at its end.
    double gradientHeight = 0, gradientTop = 0, edgeValue = 1, kneeValue = 1, kneePosition = 0;
    bool alphaMode = false, softEdge = false, hasLower = false;
    const dax::CBrush* brush = nullptr;
};

// Callers test the point with finite() first, so no NaN gets here. The bound keeps later
// conversions to int64_t in range, even with 20 fraction bits added.
inline double held(double v)
{
    return std::clamp(v, -16777216.0, 16777216.0);
}
// An infinite coordinate makes the whole point drop out; it is not pulled to the limit by held().
inline bool finite(const dax::CurvePoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

inline void curveColour(const CurveInput& in, uint8_t* c)
{
    entryColour(in.entries, in.colorIndex, c);
}

// ------------------------------------------------------------------ strokes

inline void strokeModel(Image& img, const CurveInput& in, const std::vector<dax::CurvePoint>& pts, int64_t dx,
    int64_t dy, const dax::IntRect& clip)
{
    const dax::CBrush& brush = *in.brush;
    const int32_t L = brush.size, b = brush.subpixelBits, kstride = brush.kernelStride();
    // The mask has a border of 16 pixels on each side, the largest kernel size, so stamps that
    // hang over the tile edge still fit. Tile column x is mask column x + 16.
    const int64_t W = img.w + 32, H = img.h + 32;
    std::vector<uint8_t> mask(size_t(W * H), 0);
    std::vector<dax::CurvePoint> finitePts;
    for (const auto& p : pts) {
        if (finite(p))
            finitePts.push_back({held(p.x), held(p.y)});
    }
    // Turns a curve point into the top left corner of its kernel in the mask. With diameter 3 the
    // centre offset is 1, so x = 10 gives 25, and the kernel's centre pixel lands in mask column
    // 26, tile column 10.
    const double ox = double(dx) + 16.0 - brush.centerOffset, oy = double(dy) + 16.0 - brush.centerOffset;
    // The furthest corner at which the whole kernel still lies in the mask, less a small margin.
    const double xmax = img.w - L + 32 - 1e-5, ymax = img.h - L + 32 - 1e-5;
    auto stamp = [&](int64_t x, int64_t y) {
        const int64_t col = x >> 20, row = y >> 20;
        // The rounded step can drift a stamp past the clipped segment, so the corner is tested
        // again before the mask is indexed.
        if (col < 0 || row < 0 || col > W - L || row > H - L)
            return;
        // The top b bits of the 20-bit fraction pick the kernel: with b = 4, a fraction of 0.25
        // gives phase 4.
        const int64_t px = (x >> (20 - b)) & ((1 << b) - 1), py = (y >> (20 - b)) & ((1 << b) - 1);
        for (int32_t i = 0; i < L; ++i) {
            for (int32_t j = 0; j < L; ++j) {
                uint8_t& m = mask[size_t((row + i) * W + col + j)];
                // Keeping the maximum means that overlapping stamps of one stroke do not add up:
                // 200 over 100 stays 200.
                m = std::max(m, brush.kernelBytes()[(py * L + i) * kstride + px * L + j]);
            }
        }
    };
    bool accepted = false;
    double ex = 0, ey = 0;
    for (size_t k = 0; k + 1 < finitePts.size(); ++k) {
        double x0 = finitePts[k].x + ox, y0 = finitePts[k].y + oy;
        double x1 = finitePts[k + 1].x + ox, y1 = finitePts[k + 1].y + oy;
        // clipSegment returns true for a segment that lies outside. The flag outlives the loop, so
        // afterwards it tells about the last segment.
        accepted = !dax::clipSegment(1e-5, 1e-5, xmax, ymax, x0, y0, x1, y1);
        if (!accepted)
            continue;
        const double len = std::hypot(x1 - x0, y1 - y0);
        // 3.7 stamps per diameter, cut to a whole number and at least one: length 10 with diameter
        // 3 gives 12.33, so 12. The brush's diameter must not be 0.
        const int64_t steps = std::max<int64_t>(1, int64_t(std::floor(len * 3.7 / brush.diameter)));
        int64_t x = int64_t(std::floor(x0 * 1048576.0)), y = int64_t(std::floor(y0 * 1048576.0));
        const int64_t sx = roundHalfAway((x1 - x0) * 1048576.0 / double(steps));
        const int64_t sy = roundHalfAway((y1 - y0) * 1048576.0 / double(steps));
        // Stamps the start but not the end of the segment, since a following segment starts there.
        for (int64_t s = 0; s < steps; ++s, x += sx, y += sy)
            stamp(x, y);
        ex = x1, ey = y1;
    }
    // Closes the stroke, but only if the last segment was visible; an earlier one that leaves the
    // mask gets no closing stamp.
    if (accepted)
        stamp(int64_t(std::floor(ex * 1048576.0)), int64_t(std::floor(ey * 1048576.0)));

    // Opacity on a scale of 128, so that m * k is at most 255 x 128 = 32640.
    const int64_t k = std::clamp<int64_t>(roundHalfAway(in.opacity * 128.0 * in.tableOpacity), 0, 128);
    uint8_t c[4];
    curveColour(in, c);
    for (int64_t y = clip.y; y < clip.bottom(); ++y) {
        for (int64_t x = clip.x; x < clip.right(); ++x) {
            const uint8_t m = mask[size_t((y + 16) * W + x + 16)];
            // Coverage of 1 or 2 leaves the pixel untouched instead of blending by a tiny weight.
            if (m >= 3)
                rounded(img.at(x, y), c, m * k);
        }
    }
}

// First column (window) of a graph curve's point 0, if any point is finite.
inline std::optional<int64_t> graphOrigin(const std::vector<dax::CurvePoint>& pts)
{
    // Only the first finite point's x counts; the others follow one column apart. If point 2 is
    // the first finite one and has x = 10.7, the origin is 10 - 2 = 8.
    for (size_t i = 0; i < pts.size(); ++i) {
        if (finite(pts[i]))
            return int64_t(std::floor(held(pts[i].x))) - int64_t(i);
    }
    return std::nullopt;
}

// The points that can reach the columns [left, right): {first, end}.
inline std::optional<std::pair<int64_t, int64_t>> graphCut(
    const std::vector<dax::CurvePoint>& pts, int64_t left, int64_t right)
{
    const auto origin = graphOrigin(pts);
    if (pts.size() < 2 || !origin || *origin >= right)
        return std::nullopt;
    const int64_t n = int64_t(pts.size());
    // With origin 8 and columns [10, 20), points 2 to 11 are cut out as {2, 12}. The origin was
    // found to be left of right above, so the end is positive.
    const int64_t first = std::clamp<int64_t>(left - *origin, 0, n);
    const int64_t end = std::min<int64_t>(n, right - *origin);
    // A single point makes no segment, so the curve draws nothing.
    if (end - first < 2)
        return std::nullopt;
    return std::make_pair(first, end);
}

inline void strokeGraphModel(Image& img, const CurveInput& in, int64_t dx, int64_t dy, const dax::IntRect& clip)
{
    const int32_t L = in.brush->size;
    // Widened by the kernel size on both sides, because a stamp centred outside the clip can still
    // reach into it. Subtracting dx takes the tile's columns to the window's.
    const auto cut = graphCut(in.points, clip.x - dx - L, clip.right() - dx + L);
    if (!cut)
        return;
    const std::vector<dax::CurvePoint> part(in.points.begin() + cut->first, in.points.begin() + cut->second);
    strokeModel(img, in, part, dx, dy, clip);
}

// ------------------------------------------------------------------ hairlines

inline void hairlineModel(Image& img, const CurveInput& in, int64_t dx, int64_t dy, const dax::IntRect& clip)
{
    // Opacity on a scale of 32768: 0.5 gives 16384. Anything that rounds to 0 or less draws
    // nothing.
    const int64_t op = roundHalfAway(in.opacity * 32768.0);
    if (op <= 0)
        return;
    uint8_t c[4];
    curveColour(in, c);
    auto plot = [&](int64_t x, int64_t y) {
        // From 32640, an opacity of about 0.996, the pixel is overwritten, alpha byte included,
        // instead of blended.
        if (op >= 32640)
            std::memcpy(img.at(x, y), c, 4);
        else
            truncating(img.at(x, y), c, op);
    };
    std::vector<dax::CurvePoint> pts;
    for (const auto& p : in.points) {
        if (finite(p))
            pts.push_back({held(p.x) + double(dx), held(p.y) + double(dy)});
    }
    bool accepted = false;
    int64_t ex = 0, ey = 0;
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        double x0 = pts[k].x, y0 = pts[k].y, x1 = pts[k + 1].x, y1 = pts[k + 1].y;
        // The margin keeps the clipped ends off the far edge: clip.x + width - 1e-5 floors to the
        // last column, where the bare sum would give the column after it.
        accepted = !dax::clipSegment(
            clip.x + 1e-5, clip.y + 1e-5, clip.x + clip.width - 1e-5, clip.y + clip.height - 1e-5, x0, y0, x1, y1);
        if (!accepted)
            continue;
        const int64_t ax = int64_t(std::floor(x0)), ay = int64_t(std::floor(y0));
        const int64_t bx = int64_t(std::floor(x1)), by = int64_t(std::floor(y1));
        // Equal distances count as y-major, so an exact diagonal is walked by rows.
        const bool xMajor = std::llabs(bx - ax) > std::llabs(by - ay);
        // Walk along the major axis; the minor coordinate by the error term.
        const int64_t major = xMajor ? std::llabs(bx - ax) : std::llabs(by - ay);
        const int64_t minor = xMajor ? std::llabs(by - ay) : std::llabs(bx - ax);
        // From (0, 0) to (4, 2) the error starts at 2 x 2 - 4 = 0, so the minor step comes at
        // once: the loop plots (0, 0), (1, 1), (2, 1) and (3, 2).
        int64_t error = 2 * minor - major, mj = xMajor ? ax : ay, mn = xMajor ? ay : ax;
        const int64_t stepMajor = (xMajor ? bx - ax : by - ay) < 0 ? -1 : 1;
        const int64_t stepMinor = (xMajor ? by - ay : bx - ax) < 0 ? -1 : 1;
        // Stops one pixel before the end, so that a joint is not blended a second time when the
        // next segment starts on it.
        for (int64_t i = 0; i < major; ++i) {
            if (xMajor)
                plot(mj, mn);
            else
                plot(mn, mj);
            if (error >= 0)
                mn += stepMinor, error -= 2 * major;
            error += 2 * minor;
            mj += stepMajor;
        }
        // An end on the first or last image column, or row if walking by rows, is plotted right
        // away, whether or not another segment follows. The closing pixel after the loop is still
        // drawn for it.
        if (xMajor ? (bx == 0 || bx == img.w - 1) : (by == 0 || by == img.h - 1))
            plot(bx, by);
        ex = bx, ey = by;
    }
    if (accepted) {
        // The closing pixel copies three bytes and leaves the alpha byte as it was, unlike plot.
        if (op >= 32640)
            std::memcpy(img.at(ex, ey), c, 3);
        else
            truncating(img.at(ex, ey), c, op);
    }
}

// ------------------------------------------------------------------ graph spans

// Row of point k in the tile, or nothing for a dropped point.
inline std::optional<int64_t> graphRow(const std::vector<dax::CurvePoint>& pts, int64_t k, int64_t dy)
{
    // The range test lets columnSpan ask for the neighbours of the first and last point.
    if (k < 0 || k >= int64_t(pts.size()) || !finite(pts[size_t(k)]))
        return std::nullopt;
    // The cast drops the fraction after adding 0.5, which is not plain rounding below zero: 2.5
    // gives 3, but -1.2 gives 0. dy is added afterwards, so moving the tile does not change the
    // rounding.
    return int64_t(std::trunc(held(pts[size_t(k)].y) + 0.5)) + dy;
}

// The span [start, end) of column k: the smallest run of rows holding the
// column's share of the rows between it and each neighbour.
inline std::pair<int64_t, int64_t> columnSpan(const std::vector<dax::CurvePoint>& pts, int64_t k, int64_t dy)
{
    // The point itself must be finite, which callers check with graphRow first.
    const int64_t y = *graphRow(pts, k, dy);
    std::vector<std::pair<int64_t, int64_t>> parts;
    // Left share of the pair (a, b): column of a; right share: column of b.
    auto share = [](int64_t a, int64_t b, bool leftColumn) -> std::pair<int64_t, int64_t> {
        if (a == b)
            return {a, a + 1};
        // Going down from row 2 to row 6, h = 5 / 2 = 2: the left column gets [2, 4) and the right
        // one [4, 7), so the odd row goes to the right.
        if (b > a) {
            const int64_t h = (b - a + 1) / 2;
            return leftColumn ? std::make_pair(a, a + h) : std::make_pair(a + h, b + 1);
        }
        // The mirror case, from row 6 up to row 2: the left column gets [5, 7) and the right one
        // [2, 5).
        const int64_t h = (a - b + 1) / 2;
        return leftColumn ? std::make_pair(a + 1 - h, a + 1) : std::make_pair(b, a + 1 - h);
    };
    const auto prev = graphRow(pts, k - 1, dy), next = graphRow(pts, k + 1, dy);
    parts.push_back(prev ? share(*prev, y, false) : std::make_pair(y, y + 1));
    parts.push_back(next ? share(y, *next, true) : std::make_pair(y, y + 1));
    // Both parts contain row y, so joining them leaves no gap. With rows 2, 6, 6 for the three
    // points the parts are [4, 7) and [6, 7), together [4, 7).
    return {std::min(parts[0].first, parts[1].first), std::max(parts[0].second, parts[1].second)};
}

inline void graphColumnsModel(Image& img, const CurveInput& in, int64_t dx, int64_t dy, const dax::IntRect& clip)
{
    // One extra column on each side keeps a narrow clip alive: graphCut refuses fewer than two
    // points, which is all that a one-column clip would yield. The extra columns are skipped
    // below.
    const auto cut = graphCut(in.points, clip.x - dx - 1, clip.right() - dx + 1);
    if (!cut)
        return;
    const int64_t op = roundHalfAway(in.opacity * 32768.0);
    if (op <= 0)
        return;
    uint8_t c[4];
    curveColour(in, c);
    const int64_t origin = *graphOrigin(in.points);
    for (int64_t k = cut->first; k < cut->second; ++k) {
        const int64_t x = origin + k + dx;
        // A dropped point leaves its column empty, and its neighbours treat it as missing.
        if (x < clip.x || x >= clip.right() || !graphRow(in.points, k, dy))
            continue;
        const auto [s, e] = columnSpan(in.points, k, dy);
        for (int64_t y = std::max<int64_t>(s, clip.y); y < std::min<int64_t>(e, clip.bottom()); ++y) {
            if (op >= 32640)
                std::memcpy(img.at(x, y), c, 4);
            else
                rounded(img.at(x, y), c, op);
        }
    }
}

// ------------------------------------------------------------------ area fill

inline void areaModel(Image& img, const CurveInput& in, int64_t dx, int64_t dy, const dax::IntRect& clip)
{
    const auto cut = graphCut(in.points, clip.x - dx - 1, clip.right() - dx + 1);
    if (!cut)
        return;
    uint8_t c[4];
    curveColour(in, c);
    // Capped at 32767, unlike in the graph columns, and still above the 32640 from which the plain
    // fill overwrites.
    const int64_t v = std::clamp<int64_t>(roundHalfAway(in.opacity * 32768.0), 0, 32767);
    const double H = in.gradientHeight, kp = in.kneePosition;
    // Change of the gradient per row on each side of the knee, or 0 where that side has no height
    // to divide by. With height 100, knee position 0.25, edge 0 and knee 1, above is 1 / 25 = 0.04
    // and below is -1 / 75.
    const double above = (kp <= 0 || H * kp == 0) ? 0 : (in.kneeValue - in.edgeValue) / (H * kp);
    const double below = (kp >= 1 || (1 - kp) * H == 0) ? 0 : (in.edgeValue - in.kneeValue) / ((1 - kp) * H);
    // Counted from the clip's first row and possibly outside the clip: the gradient above with top
    // 0, dy 0 and clip.y 10 has its knee in row 15.
    const int64_t kneeRow = roundHalfAway(in.gradientTop + H * kp + double(dy) - clip.y);
    const int64_t idx = std::clamp<int64_t>(kneeRow, 0, clip.height);
    // The gradient value of each clip row, then its entry.
    std::vector<uint32_t> entry(size_t(clip.height));
    // Steps back from the knee to the clip's first row: 1 - 0.04 x 15 = 0.4. A knee above the clip
    // has a negative row, so the slope below it applies instead.
    double g = in.kneeValue - (kneeRow < 0 ? below : above) * double(kneeRow);
    for (int64_t r = 0; r < clip.height; ++r) {
        // In alpha mode an entry is a blend weight that already includes the opacity; otherwise it
        // is a colour scaled by the gradient, with alpha 255.
        if (in.alphaMode) {
            entry[size_t(r)] = uint32_t(std::clamp<int64_t>(roundHalfAway(g * in.opacity * 32768.0), 0, 32767));
        } else {
            uint32_t e = 0xFF000000u;
            for (int i = 0; i < 3; ++i)
                e |= uint32_t(std::clamp<int64_t>(roundHalfAway(g * c[i]), 0, 255)) << (8 * i);
            entry[size_t(r)] = e;
        }
        g += r < idx ? above : below;
    }
    auto entryOf = [&](int64_t row) { return entry[size_t(row - clip.y)]; };
    // The opacity must not count twice: the alpha mode entries already hold it, so there the ramp
    // goes up to full strength.
    const int64_t strength = in.alphaMode ? 32767 : v;
    const bool lower = in.hasLower && !in.lower.empty();
    // The side of the knee goes by the knee's own row; R, the knee held in
    // the clip, only bounds the fill.
    const int64_t top = clip.y, bottom = clip.bottom(), R = clip.y + idx, knee = clip.y + kneeRow;
    const int64_t origin = *graphOrigin(in.points);

    auto blendTowards = [&](int64_t x, int64_t y, uint32_t colour, int64_t f) {
        uint8_t cc[4];
        std::memcpy(cc, &colour, 4);
        rounded(img.at(x, y), cc, f);
    };
    for (int64_t k = cut->first; k < cut->second; ++k) {
        const int64_t x = origin + k + dx;
        if (x < clip.x || x >= clip.right() || !graphRow(in.points, k, dy))
            continue;
        auto [P, PEnd] = columnSpan(in.points, k, dy);
        // P is the first row of the curve's span and Q its length; e and s are the same for the
        // lower curve. Without one, e is the bottom of the clip.
        int64_t Q = PEnd - P, e = bottom, s = 0;
        if (lower) {
            // A dropped lower point skips the column altogether, soft edge included, rather than
            // filling it to the bottom.
            if (!graphRow(in.lower, k, dy))
                continue;
            const auto [ls, le] = columnSpan(in.lower, k, dy);
            e = ls, s = le - ls;
        }
        const bool isAbove = *graphRow(in.points, k, dy) < knee;
        if (in.softEdge) {
            // A span of 3 rows at strength 32767 gives a step of 32767 / 4 = 8191. Above the knee
            // the ramp starts one row early, and its 4 rows get 0, 8191, 16382 and 24573. P and Q
            // stay changed, so the fill below works from the widened edge.
            const int64_t step = strength / (Q + 1);
            if (isAbove)
                --P;
            ++Q;
            const bool rising = P < knee;
            for (int64_t y = P; y < P + Q; ++y) {
                if (y < top || y >= bottom)
                    continue;
                const int64_t ramp = rising ? (y - P) * step : strength - (y - P) * step;
                // The row's gradient weight is scaled by the ramp as a 15-bit fraction, while the
                // other mode blends the row's colour by the ramp itself.
                if (in.alphaMode)
                    blendTowards(x, y, c[0] | c[1] << 8 | c[2] << 16 | 0xFF000000u, (entryOf(y) * ramp) >> 15);
                else
                    blendTowards(x, y, entryOf(y), ramp);
            }
        }
        const uint32_t colour = c[0] | c[1] << 8 | c[2] << 16 | 0xFF000000u;
        if (in.alphaMode && !lower) {
            // Fills between the curve and the knee: from under the span down to the knee, or from
            // the knee down to and including row P.
            const int64_t from = isAbove ? std::max(P + Q, top) : R, to = isAbove ? R : std::min(P + 1, bottom);
            for (int64_t y = from; y < to; ++y)
                blendTowards(x, y, colour, entryOf(y));
        } else if (in.alphaMode) {
            // The curve can lie above or below the lower one. The fill starts one row after the
            // upper span's first row and runs to the end of the other span.
            const bool curveUpper = P <= e;
            const int64_t s0 = (curveUpper ? P : e) + 1, s1 = curveUpper ? e + s : P + Q;
            if (s0 >= bottom)
                continue;
            const int64_t first = std::max(s0, top), last = std::min(s1, bottom);
            if (first >= last)
                continue;
            // The weight goes from kneeValue at the curve to edgeValue at the lower curve, so the
            // ends swap when the curve is underneath.
            const double a = curveUpper ? in.kneeValue : in.edgeValue, b = curveUpper ? in.edgeValue : in.kneeValue;
            const double n = s1 - s0 - 1 < 2 ? 1.0 : double(s1 - s0 - 1);
            auto weight = [&](int64_t r) {
                return std::clamp<int64_t>(roundHalfAway((a + double(r - s0) * (b - a) / n) * double(v)), 0, 32767);
            };
            // w1 is taken one row past the last filled one, while the step divides by the rows
            // between. For rows 10 to 20 from 1 to 0 at v = 32767, w1 is held at 0, the step is
            // -3276 and row 20 gets 7.
            const int64_t w0 = weight(first), w1 = weight(last);
            const int64_t step = (w1 - w0) / std::max<int64_t>(1, last - first - 1);
            for (int64_t y = first; y < last; ++y)
                blendTowards(x, y, colour, w0 + (y - first) * step);
        } else {
            int64_t from, to;
            // Without a lower curve the span itself stays free and the fill runs to the clip's
            // bottom; between two curves it starts one row after the upper span's first row.
            if (!lower)
                from = std::max(P + Q, top), to = bottom;
            else if (P <= e)
                from = std::max(P + 1, top), to = std::min(e + s, bottom);
            else
                from = std::max(e + 1, top), to = std::min(P + Q, bottom);
            for (int64_t y = from; y < to; ++y) {
                // Near full opacity the row's colour is copied, alpha byte included.
                if (v >= 32640)
                    std::memcpy(img.at(x, y), &entry[size_t(y - clip.y)], 4);
                else
                    blendTowards(x, y, entryOf(y), v);
            }
        }
    }
}

} // namespace daxmodel
