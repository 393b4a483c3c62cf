#pragma once
// CImageResampler: resamples 8-bit rasters of 1 to 4 interleaved channels
// with a separable, normalised Lanczos filter (support 3 for image layers),
// vertical pass first, in blocks of output rows. Channels are filtered
// independently, alpha like the others (no premultiplication). For a
// downscale by s the kernel is stretched by s.
//
// A resampler is a workspace: its buffers only grow, and its filters keep
// their weight vectors (one per 1/1000 of a sample position) and its tap
// lists between calls, so a run of layers scaled by one factor computes its
// weights once. Scaled layer copies (Other/ImageLayer.h) take workspaces from
// a process-wide free list and give them back; the list is emptied at exit.
//
// Arithmetic is plain IEEE float in a fixed order (built without contraction
// into fused operations), so every build gives the same bytes.
//
// Threads: one workspace serves one thread at a time. The free list and the
// scaled copies of every layer share one spin lock (imageCopyLock).
#include "Core/Memory/PoolAllocator.h"
#include "Platform/SpinLock.h"

#include <cstdint>

namespace dax {

struct ResampleParams {
    // Bytes from one row to the next; 0 or less: channels x width.
    int32_t srcStride = 0;
    int32_t dstStride = 0;
    // Source samples per output sample; 0: source length / destination
    // length; negative: its magnitude, with an origin that is already the
    // centre of output sample 0 (else the origin is a corner and is moved to
    // the centre by step / 2 - 1/2).
    double xStep = 0.0;
    double yStep = 0.0;
    // Source position of output sample 0, pixel centres at whole numbers.
    double xOrigin = 0.0;
    double yOrigin = 0.0;
    // Lanczos support in output samples (at least 2).
    double support = 3.0;
};

// The weight vectors of one kernel (support, step, channels): the 2n tap
// weights of a sample position, each repeated once per channel and padded
// to a multiple of four floats, 16-byte aligned.
struct ResampleFilter {
    static constexpr int32_t kResolution = 1000;
    static constexpr int32_t kChunkVectors = 256;
    static constexpr int32_t kChunkCount = 4;
    // Kernels with more taps than this are refused (a support or a
    // downscale that large has no use and would need huge buffers).
    static constexpr int32_t kMaxTaps = 4096;

    ResampleFilter() = default;
    ResampleFilter(const ResampleFilter&) = delete;
    ResampleFilter& operator=(const ResampleFilter&) = delete;
    ~ResampleFilter();

    // Prepares the kernel; false when it was already this one.
    bool setup(int32_t channelCount, double support, double step);
    // The vector of a position between two samples (0..1), made on first use.
    const float* getWeights(double fraction);
    // Writes the normalised 2n weights of position f (taps at distances
    // m - f, m = -n + 1 .. n) into vector, in tap order.
    void computeKernel(float* vector, double f) const;

    int32_t tapCount = 0;    // 2n
    double w = 0.0;          // d x pi
    double v = 0.0;          // d x pi / support
    double radius = 0.0;     // support / d, in source samples
    int32_t halfTaps = 0;    // n
    int32_t resolution = kResolution;
    int32_t vectorLength = 0; // 2n x channels rounded up to 4
    int32_t channels = 0;
    float* chunkRaw[kChunkCount] = {};
    int32_t chunkCapacity[kChunkCount] = {};
    float* chunks[kChunkCount] = {};
    int32_t chunkInUse = 0;
    int32_t vectorsUsed = 0;
    const float** slots = nullptr;
    int32_t slotCapacity = 0;
    double keySupport = -1.0;
    double keyStep = -1.0;
    int32_t keyChannels = 0;
    // Counts the set-ups, so tap lists know whether their vectors are still
    // this filter's.
    uint32_t generation = 0;

private:
    void prepareChunk(int32_t index);
};

// One output sample: its weight vector and its first tap, counted from the
// first sample of the margin before the source.
struct ResampleTapEntry {
    const float* weights;
    int64_t first;
};

// The taps of every output sample along one axis.
struct ResampleTaps {
    ResampleTaps() = default;
    ResampleTaps(const ResampleTaps&) = delete;
    ResampleTaps& operator=(const ResampleTaps&) = delete;
    ~ResampleTaps();

    // Builds the list unless it was built for the same lengths, origin and
    // filter set-up.
    void build(int32_t sourceLength, int32_t destinationLength, ResampleFilter& filter, double origin);
    void invalidate() { keySource = -1; }

    int32_t marginBefore = 0; // samples replicated ahead of sample 0
    int32_t marginAfter = 0;  // samples replicated past the last one
    ResampleTapEntry* entries = nullptr;
    int32_t capacity = 0;
    int32_t keySource = -1;
    int32_t keyDestination = -1;
    double keyOrigin = 0.0;
    const ResampleFilter* keyFilter = nullptr;
    uint32_t keyGeneration = 0;
};

class CImageResampler : public CDaxMemAllocator {
public:
    // Longest row or column, margins included, that a call may need.
    static constexpr int64_t kMaxExtent = int64_t(1) << 24;

    CImageResampler() = default;
    CImageResampler(const CImageResampler&) = delete;
    CImageResampler& operator=(const CImageResampler&) = delete;
    ~CImageResampler();

    // Resamples source (sourceWidth x sourceHeight) into destination
    // (destinationWidth x destinationHeight), channels bytes per pixel.
    // Returns the rows written; 0 when refused: a negative source side, a
    // destination side of 0 or less, a null or shared raster, channels
    // outside 1..4, a support below 2, a step or origin that is not a
    // finite number, a stride shorter than a row, or a kernel or margin
    // beyond the limits above. A source 0 wide or high clears the
    // destination rows. params may be null (defaults).
    int32_t resample(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
        int32_t destinationWidth, int32_t destinationHeight, int32_t channels, const ResampleParams* params);

    // The free list of workspaces; call with imageCopyLock() held.
    static CImageResampler* popFree();
    static void pushFree(CImageResampler* workspace);

    float* blockRaw = nullptr;
    int64_t blockCapacity = 0; // floats
    float* block = nullptr;
    float* columnRaw = nullptr;
    int32_t columnCapacity = 0; // floats
    float* column = nullptr;
    ResampleFilter filterY;
    ResampleFilter filterX;
    ResampleTaps tapsY;
    ResampleTaps tapsX;
    CImageResampler* nextFree = nullptr;
};

// The one lock of every layer's scaled copies and of the workspace list.
platform::SpinLock& imageCopyLock();

} // namespace dax
