#include "Audio/Filters/CurveInterp.h"

#include "Core/Memory/PoolAllocator.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

constexpr double kUnset = 1e30; // a cell counts as unset above 1e29

bool isUnset(double v)
{
    return v > 1e29;
}

int64_t nearest(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = v < 0.0 ? -std::floor(0.5 - v) : std::floor(v + 0.5);
    return int64_t(std::clamp(r, -4.0e18, 4.0e18));
}

struct Point {
    double x, y;
};

} // namespace

void curveInterpTableFree(CurveInterpTable& table)
{
    if (table.block)
        freePoolBlock(table.block);
    table.block = nullptr;
    table.weights = nullptr;
}

void curveInterpTableInit(CurveInterpTable& table, int32_t n, bool linear, double density)
{
    table.n = n;
    table.density = density;
    curveInterpTableFree(table);
    if (n < 1)
        return;
    table.block = poolAlloc(size_t(n) * 4 * sizeof(double));
    table.weights = static_cast<double*>(table.block);
    for (int32_t i = 1; i <= n; ++i) {
        const double t = double(i) / double(n);
        double* w = table.weights + 4 * (i - 1);
        if (linear) {
            w[0] = 0.0;
            w[1] = 1.0 - t;
            w[2] = t;
            w[3] = 0.0;
            continue;
        }
        const double t2 = t * t;
        w[0] = (-0.5 * t2 - 0.5) * t + t2;
        w[1] = -2.5 * t2 + 1.0 + 1.5 * t2 * t;
        w[2] = t * (-1.5 * t2 + 0.5) + 2.0 * t2;
        w[3] = t * (0.5 * t2) - 0.5 * t2;
    }
}

void curveInterpApply(const CurveInterpTable& table, const double* xs, const double* ys, int32_t m, double* dst,
    int32_t cells, double fill, int32_t average)
{
    const int32_t D = cells;
    if (D < 1)
        return;
    const int32_t K = D - 1;
    const int32_t A = std::max(average, 1);
    const int32_t C = K / A;
    if (m <= 1) {
        std::fill(dst, dst + C + 1, m == 1 ? ys[0] : 0.0);
        return;
    }
    std::fill(dst, dst + D, kUnset);
    const int32_t n = table.n;
    auto draw = [&](const Point& R, const Point& N) {
        const int64_t a = nearest(R.x * K), b = nearest(N.x * K);
        if (a == b) {
            if (a >= 0 && a < D && isUnset(dst[a]))
                dst[a] = N.y;
            return;
        }
        const int64_t lo = std::min(a, b), hi = std::max(a, b);
        if (!(lo < D && hi > 0))
            return;
        const Point& L = a < b ? R : N;
        const Point& H = a < b ? N : R;
        const double slope = (H.y - L.y) / (H.x * K - L.x * K);
        const int64_t end = std::min<int64_t>(hi, D);
        for (int64_t c = std::max<int64_t>(lo, 0); c < end; ++c)
            if (isUnset(dst[c]))
                dst[c] = L.y + (double(c) - L.x * K) * slope;
    };
    Point R {xs[0], ys[0]};
    for (int32_t i = 0; i + 1 < m; ++i) {
        const Point P[4] = {{xs[std::max(i - 1, 0)], ys[std::max(i - 1, 0)]}, {xs[i], ys[i]}, {xs[i + 1], ys[i + 1]},
            {xs[std::min(i + 2, m - 1)], ys[std::min(i + 2, m - 1)]}};
        auto step = [&](int64_t entry) {
            if (n < 1 || entry < 1 || entry > n)
                return;
            const double* w = table.weights + 4 * (entry - 1);
            const Point N {w[0] * P[0].x + w[1] * P[1].x + w[2] * P[2].x + w[3] * P[3].x,
                w[0] * P[0].y + w[1] * P[1].y + w[2] * P[2].y + w[3] * P[3].y};
            draw(R, N);
            R = N;
        };
        const int64_t s = nearest(table.density * D * std::hypot(P[2].x - P[1].x, P[2].y - P[1].y));
        if (s < 2) {
            step(n);
        } else if (s >= n) {
            for (int64_t e = 1; e <= n; ++e)
                step(e);
        } else {
            for (int64_t k = 1; k <= s; ++k)
                step(nearest(double(k) * double(n) / double(s)));
        }
    }
    const int64_t last = nearest(K * xs[m - 1]);
    if (last >= 0 && last < D && isUnset(dst[last]))
        dst[last] = ys[m - 1];
    for (int32_t c = 0; c < D; ++c)
        if (isUnset(dst[c]))
            dst[c] = fill;
    if (A < 2)
        return;
    // The first and last windows repeat the end values to fill up.
    const int32_t e = (A + 1) / 2, f = A - e;
    double lastValue = f * dst[K];
    for (int32_t k = 0; k < e && K - k >= 0; ++k)
        lastValue += dst[K - k];
    double first = f * dst[0];
    for (int32_t k = 0; k < e && k < D; ++k)
        first += dst[k];
    dst[0] = first / A;
    for (int32_t j = 1; j < C; ++j) {
        double sum = 0.0;
        for (int32_t k = 0; k < A; ++k)
            sum += dst[e + (j - 1) * A + k];
        dst[j] = sum / A;
    }
    if (C > 0)
        dst[C] = lastValue / A;
}

} // namespace dax
