#pragma once
// CBrush: the coverage of a round anti-aliased brush of one diameter,
// pre-rendered at every subpixel phase, so that stamping it along a curve at
// any subpixel position is a table look-up. CBrush::getShared hands out one
// brush per diameter from a process-wide cache and builds it on first use.
//
// Kernel layout: one bitmap of (2^b x n) by (2^b x n) bytes (b subpixel
// bits, n the kernel side); the kernel of horizontal phase px and vertical
// phase py occupies columns px n .. px n + n - 1 and rows py n .. py n + n - 1.
// A byte is the disc's coverage of that pixel, 0 to 255.
//
// Record form (little-endian): f64 centre offset, f64 diameter, i32 size,
// i32 subpixel bits, then the kernel bytes as a u32 count and the bytes.
//
// Threads: getShared may be called from any thread (it holds the cache lock
// for the look-up and for a build); a shared brush never changes and is read
// without locks. Other brushes belong to their owner's thread.
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/OutputStream.h"

#include <cstdint>

namespace dax {

class CBrush {
public:
    static constexpr int32_t kMaxSize = 16;
    static constexpr int32_t kMaxSubpixelBits = 4;
    // Diameters that the cache takes, after a diameter that is not finite
    // became 1.
    static constexpr double kMinDiameter = 0.1;
    static constexpr double kMaxDiameter = 64.0;

    CBrush() = default;
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    // The shared brush of a diameter (4 subpixel bits), valid for the life of
    // the process.
    static const CBrush* getShared(double diameter);

    // Fills every field and renders the kernels of every phase.
    void build(int32_t subpixelBits, double diameter);
    // The record form. A memory stream's kernel bytes are used in place; a
    // record that is short or out of range leaves the brush as it was.
    ErrorChain* read(CInputStream& stream);
    ErrorChain* write(COutputStream& stream) const;
    // Every field 0, no kernels.
    void clear();

    // One disc of the diameter centred at (cx, cy) (pixel-edge coordinates)
    // into an n x n raster of the given row stride.
    static void renderDisc(
        int32_t side, uint8_t* out, int32_t rowStride, double discDiameter, double centerX, double centerY);

    // Stamps a stroke lays along a segment of squared length t: floor of
    // sqrt(t) x 3.7 / diameter (a diameter of 0 or less counts as 1), at
    // least 1 (not applied here).
    static double stampsAlong(double lengthSquared, double diameter);
    // The least t for which stampsAlong(t) reaches k + 2, for k below
    // kStepLimits: a shorter segment's stamp count follows from comparisons
    // alone. Set by build and read; all 0 (no shortcut) otherwise.
    static constexpr int32_t kStepLimits = 6;
    double stepLimits[kStepLimits] = {};

    // The kernel bitmap in use (external bytes when set).
    const uint8_t* kernelBytes() const { return externalKernels ? externalKernels : kernels.data; }
    int32_t kernelStride() const { return size << subpixelBits; }

    // The same kernels as 16-byte lines, one per kernel row (its size bytes,
    // then zeros), phase by phase ([py][px][row]), after a line of zeros:
    // a stamp merges a line whole, without masking off the next phase, and
    // a line read up to 16 - size bytes early is its row moved that far
    // right. Made by build and read; null when the brush has none.
    const uint8_t* kernelLines() const { return kernelLineBytes.size ? kernelLineBytes.data + 16 : nullptr; }

    double centerOffset = 0.0;
    ByteBuffer kernels;
    ByteBuffer kernelLineBytes;
    const uint8_t* externalKernels = nullptr;
    double diameter = 0.0;
    int32_t size = 0;
    int32_t subpixelBits = 0;
};

} // namespace dax
