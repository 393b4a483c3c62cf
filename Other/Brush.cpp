#include "Other/Brush.h"

#include "Core/Text/NumberText.h"
#include "Core/Memory/RBTree.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace dax {

namespace {

// Coverage of pixel (j, i) by a disc of radius r centred at (cx, cy): 40
// horizontal lines through the pixel row, the length of each line's chord
// inside the pixel summed, 40 full lines giving 255.
uint8_t pixelCoverage(int32_t j, int32_t i, double r, double cx, double cy)
{
    const double r2 = r * r;
    double sum = 0;
    for (double t = 0.0125; t < 1.0; t += 0.025) {
        const double dy = i + t - cy;
        if (dy * dy >= r2)
            continue;
        const double h = std::sqrt(r2 - dy * dy);
        const double lo = cx - h > j ? cx - h : j, hi = cx + h < j + 1 ? cx + h : j + 1;
        if (hi > lo)
            sum += hi - lo;
    }
    return uint8_t(std::floor(sum * 6.375 + 0.5));
}

void renderKernel(int32_t n, uint8_t* out, int32_t rowStride, double r, double cx, double cy)
{
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j)
            out[int64_t(i) * rowStride + j] = pixelCoverage(j, i, r, cx, cy);
    }
}

struct BrushCache {
    std::recursive_mutex mutex;
    CRBTree<double, CBrush> brushes;
};

BrushCache& brushCache()
{
    static BrushCache cache;
    return cache;
}

} // namespace

const CBrush* CBrush::getShared(double d)
{
    // Every key is a finite number in range: a NaN key would never be found
    // again and would add a brush per call.
    if (!std::isfinite(d))
        d = 1.0;
    d = d < kMinDiameter ? kMinDiameter : d > kMaxDiameter ? kMaxDiameter : d;
    BrushCache& cache = brushCache();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    bool inserted = false;
    auto* node = cache.brushes.findOrInsert(d, &inserted);
    if (inserted)
        node->value.build(kMaxSubpixelBits, d);
    return &node->value;
}

double CBrush::stampsAlong(double lengthSquared, double d)
{
    return std::floor(std::sqrt(lengthSquared) * 3.7 / (d > 0 ? d : 1.0));
}

namespace {

// The least non-negative double t with CBrush::stampsAlong(t, d) >= m (m >= 1):
// the count never falls as t grows (each step rounds correctly), and
// non-negative doubles are ordered as their bit patterns, so a search over
// the patterns finds it exactly.
double leastLengthSquaredFor(double m, double d)
{
    double high = (m * (d > 0 ? d : 1.0) / 3.7 + 1.0);
    high *= high;
    while (CBrush::stampsAlong(high, d) < m)
        high *= 2;
    uint64_t lo = 0, hi = std::bit_cast<uint64_t>(high);
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (CBrush::stampsAlong(std::bit_cast<double>(mid), d) >= m)
            hi = mid;
        else
            lo = mid;
    }
    return std::bit_cast<double>(hi);
}

// The kernel lines of a brush (see CBrush::kernelLines) from its bitmap.
void makeKernelLines(ByteBuffer& lines, const uint8_t* kernels, int32_t n, int32_t bits)
{
    const int32_t phases = 1 << bits, stride = n << bits;
    byteBufAllocate(lines, uint32_t(16 + 16 * phases * phases * n));
    std::memset(lines.data, 0, lines.size);
    uint8_t* line = lines.data + 16;
    for (int32_t py = 0; py < phases; ++py) {
        for (int32_t px = 0; px < phases; ++px) {
            for (int32_t i = 0; i < n; ++i, line += 16)
                std::memcpy(line, kernels + int64_t(py * n + i) * stride + int64_t(px) * n, size_t(n));
        }
    }
}

void setStepLimits(double* limits, double d)
{
    for (int32_t k = 0; k < CBrush::kStepLimits; ++k)
        limits[k] = leastLengthSquaredFor(double(k + 2), d);
}

} // namespace

void CBrush::build(int32_t bits, double d)
{
    externalKernels = nullptr;
    diameter = d;
    subpixelBits = bits;
    const double sideWanted = std::ceil(1.0 + d);
    const bool capped = !(sideWanted <= kMaxSize);
    const int32_t n = capped ? kMaxSize : int32_t(sideWanted);
    const double r = capped ? 7.5 : d / 2.0, c = r;
    size = n;
    const int32_t phases = 1 << bits;
    const int32_t side = phases * n;
    byteBufAllocate(kernels, uint32_t(side) * uint32_t(side));
    for (int32_t py = 0; py < phases; ++py) {
        for (int32_t px = 0; px < phases; ++px) {
            uint8_t* out = kernels.data + int64_t(py) * n * side + int64_t(px) * n;
            renderKernel(n, out, side, r, c + double(px) / phases, c + double(py) / phases);
        }
    }
    centerOffset = c - 0.5;
    setStepLimits(stepLimits, d);
    makeKernelLines(kernelLineBytes, kernels.data, n, bits);
}

void CBrush::renderDisc(
    int32_t side, uint8_t* out, int32_t rowStride, double discDiameter, double centerX, double centerY)
{
    renderKernel(side, out, rowStride, discDiameter / 2.0, centerX, centerY);
}

void CBrush::clear()
{
    byteBufRelease(kernels);
    byteBufRelease(kernelLineBytes);
    externalKernels = nullptr;
    centerOffset = diameter = 0.0;
    size = subpixelBits = 0;
    for (double& limit : stepLimits)
        limit = 0.0;
}

ErrorChain* CBrush::read(CInputStream& stream)
{
    // Into locals first: a failed or refused read leaves the brush as it was.
    double offset, d;
    int32_t n, bits;
    uint32_t count;
    DAX_TRY(stream.read(&offset, 8));
    DAX_TRY(stream.read(&d, 8));
    DAX_TRY(stream.read(&n, 4));
    DAX_TRY(stream.read(&bits, 4));
    DAX_TRY(stream.read(&count, 4));
    if (bits < 0 || bits > kMaxSubpixelBits || n < 1 || n > kMaxSize || !std::isfinite(offset) || !std::isfinite(d)) {
        return DAX_NEW_ERROR("@daxstr_CBrush_read_BadShape Brush of size %1 with %2 subpixel bits cannot be used.",
            strConstructFromInt(n, 0, 10), strConstructFromInt(bits, 0, 10));
    }
    const int64_t side = int64_t(n) << bits;
    if (int64_t(count) != side * side) {
        return DAX_NEW_ERROR("@daxstr_CBrush_read_BadKernels Brush kernels of %1 bytes do not fit a brush of size %2.",
            strConstructFromInt64(count, 0, 10), strConstructFromInt(n, 0, 10));
    }
    const uint8_t* inPlace = stream.getMemoryPointer();
    ByteBuffer block;
    if (inPlace) {
        DAX_TRY(stream.skip(int32_t(count)));
    } else {
        byteBufAllocate(block, count);
        DAX_TRY(stream.read(block.data, int32_t(count)));
    }
    centerOffset = offset;
    diameter = d;
    setStepLimits(stepLimits, d);
    size = n;
    subpixelBits = bits;
    kernels = static_cast<ByteBuffer&&>(block);
    externalKernels = inPlace;
    makeKernelLines(kernelLineBytes, kernelBytes(), n, bits);
    return nullptr;
}

ErrorChain* CBrush::write(COutputStream& stream) const
{
    // The kernels in use, so that a brush read in place writes its bytes too.
    const uint32_t count = externalKernels ? uint32_t(kernelStride()) * uint32_t(kernelStride()) : kernels.size;
    DAX_TRY(stream.write(&centerOffset, 8));
    DAX_TRY(stream.write(&diameter, 8));
    DAX_TRY(stream.write(&size, 4));
    DAX_TRY(stream.write(&subpixelBits, 4));
    DAX_TRY(stream.write(&count, 4));
    if (count)
        DAX_TRY(stream.write(kernelBytes(), int32_t(count)));
    return nullptr;
}

} // namespace dax
