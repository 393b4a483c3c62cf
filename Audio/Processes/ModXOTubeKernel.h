#pragma once
// The saturator kernel's run description and its instruction-set bodies.
// The module's terminal fills one XOTubeRun per group of channels that can
// share a run (same kernel, same block) and hands it to the body the
// processor supports; the body reads the lanes' inputs, writes their outputs
// and carries their states. Plain data only: the bodies are compiled for
// their own instruction sets and must not instantiate any shared inline
// code (see ModXOTubeAvx2.cpp).
//
// Threads: the audio thread; a run allocates nothing.
#include <cstdint>

namespace dax {

// A body runs up to this many vectors of channels at once: more chains to
// interleave would not fit the registers.
constexpr int32_t kXOTubeVectors = 4;
// The most channels one kernel run takes (the widest body's).
constexpr int32_t kXOTubeLanes = 32;

// The signal state as the kernels carry it from sample to sample.
struct XOTubeState {
    double d1 = 0.0;
    double d2 = 0.0;
    double s = 0.0;
    double p = 0.0;
    double w1 = 0.0;
    double w2 = 0.0;
};

// What the kernel reads of one channel's settings.
// feed is the factor of a gain that handed the input on unscaled, applied
// as each sample is read; drain that of the gain the output goes to, applied
// as each sample is written (1 when there is none).
struct XOTubeLaneCoefs {
    double g, dg, b, db, t, dt, r, dr, c, dc;
    double dcCoef, passCoef, lp, xb0, xb1, xb2, xa1, xa2, crossGain, crossBias;
    double feed = 1.0;
    double drain = 1.0;
};

enum class XOTubeKernel : uint8_t { standard, feedback, monitor };

struct XOTubeRun {
    int32_t lanes = 0; // 1..the body's lanes
    int32_t samples = 0;
    XOTubeKernel kernel = XOTubeKernel::standard;
    bool feedback = false; // the DC blocker as a feedback loop (also under monitor)
    bool gains = false; // some lane's feed or drain factor is not 1
    // A missing input points to a vector's worth of zeros (as many as the
    // widest body's vector holds) with the index mask 0.
    const double* in[kXOTubeLanes] = {};
    int32_t inMask[kXOTubeLanes] = {};
    double* out[kXOTubeLanes] = {};
    XOTubeLaneCoefs coefs[kXOTubeLanes] = {};
    XOTubeState state[kXOTubeLanes] = {}; // read at the start, written at the end
};

// The bodies: two, four and eight channels per vector, so at most 8, 16 and
// 32 channels per run.
void xoTubeRunSse2(XOTubeRun& run);
void xoTubeRunAvx2(XOTubeRun& run);
void xoTubeRunAvx512(XOTubeRun& run);

} // namespace dax
