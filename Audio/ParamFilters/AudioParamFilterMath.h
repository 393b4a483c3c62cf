#pragma once
// The arithmetic of the parameter filter kinds, apart from the parameters
// they read and write: bypass truth tables, the band layout of a multiband
// process with its bandwidth and make-up gain fits, envelope sampling, and
// division. Everything here is allocation-free except the band list, which
// grows in a pooled buffer, so it runs on the audio thread.
#include "Core/Memory/InlineArray.h"

#include <cstdint>

namespace dax {

// ---- bypass switches ----

// Mid/side pairs: pairs[i] is the pair channel i belongs to (0 none, 1 to 4
// pair 1 to 4). 1.0 (bypass) unless some pair is listed twice or more.
// Indices outside 1 to 4 belong to no pair.
double bypassMSValue(const double* pairs, int32_t count);

// Oversampling: m = the oversampling state (0 Auto, 1 1X, 2 2X ...), h =
// the host's oversampling mode. 1.0 when the processing runs at the base
// rate: 1X, or Auto while the host asks for no oversampling.
double bypassOSValue(double m, double h);

// ---- multiband layout ----

// The largest number of bands a multiband process takes.
constexpr int32_t kMBMaxBands = 64;
// Spacings of the iso band grid, in octaves.
constexpr int32_t kMBIsoSpacingCount = 8;
// The spacing of iso index k (held within the table).
double mbIsoSpacing(int32_t k);

struct MBFit {
    double bw = 1.0;
    double gain = 1.0;
};

// Bandwidth (octaves) and make-up gain (linear) of bands spaced by ratio r,
// for bandwidth mode 0 (wide, also any unknown mode), 1 (average), 2
// (narrow), 3 (minimal).
MBFit mbBandFit(int32_t mode, double r);

// Lays out the bands between lo and hi (either order; equal ones spread to
// 1.1 times). iso: the grid through 1000 Hz with the spacing of index
// countOrIndex; else countOrIndex bands geometrically from the lower
// frequency (2 or fewer: the lower frequency alone). At most kMBMaxBands.
// Returns false, leaving bands empty, when the lower frequency is not above
// 0 (no geometric grid reaches down to it).
bool mbBandLayout(double lo, double hi, bool iso, double countOrIndex, CInlineArray<double>& bands,
                  double& ratio);

// ---- envelope ----

// The polyline through the points (x[i], y[i]), i < count (x ascending,
// count >= 2) at t: bisection for the segment, linear within it, the end
// segments extended beyond the points.
double envSample(const double* x, const double* y, int32_t count, double t);

// ---- element-wise kinds ----

// a / b, false for a divisor of 0 (the destination keeps its value).
bool paramDivide(double a, double b, double& out);

} // namespace dax
