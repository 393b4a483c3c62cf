#pragma once
// Curve resampling: a curve given as points (x, y), x normalised to 0..1,
// drawn onto a uniform grid of cells through a Catmull-Rom spline or
// straight lines; cells the curve does not reach get a fill value, and the
// grid can be averaged down by an integer factor. The editor's control
// surface uses it when a curve is switched to a fixed number of points.
//
// Ownership: the caller owns the table (usually on its stack) and frees its
// weight block with curveInterpTableFree. Threads: any; nothing is shared.
#include <cstdint>

namespace dax {

struct CurveInterpTable {
    int32_t n = 0; // entries: the finest number of steps per segment
    double density = 0.0; // steps per grid cell and unit of curve length
    void* block = nullptr; // pooled block of the weights
    double* weights = nullptr; // entry i (1-based) at [4 (i - 1)]: weights of P-1, P0, P1, P2 for t = i / n
};

// Stores n and density and computes the weights (straight lines when linear,
// else Catmull-Rom), replacing an earlier weight block. n below 1 writes no
// entry.
void curveInterpTableInit(CurveInterpTable& table, int32_t n, bool linear, double density);
void curveInterpTableFree(CurveInterpTable& table);

// Draws the m points into cells dst[0 .. cells - 1] (cell k at x = k / (cells
// - 1)), fills unreached cells with fill and, for average >= 2, averages
// down in place to floor((cells - 1) / average) + 1 values.
void curveInterpApply(const CurveInterpTable& table, const double* xs, const double* ys, int32_t m, double* dst,
    int32_t cells, double fill, int32_t average);

} // namespace dax
