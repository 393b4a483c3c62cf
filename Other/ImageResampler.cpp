/*
 * Resizes byte images of one to four interleaved channels with a windowed sinc (Lanczos) filter,
 * down the columns first and then along the rows, one block of output rows at a time. A call
 * checks its request, sets up a filter per axis step, looks up a weight vector for each output
 * position, sizes the float buffers and runs the passes. Filters, tap tables and buffers stay in
 * the workspace for the next call, so a workspace can serve one call at a time. Idle workspaces
 * wait in a list whose lock the callers of popFree and pushFree must hold.
 */
#include "Other/ImageResampler.h"

#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/StartupSteps.h"

#include <cmath>
#include <cstring>

namespace dax {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Four floats; the unaligned form reads samples at any float position.
typedef float Vec4 __attribute__((vector_size(16)));
typedef float Vec4u __attribute__((vector_size(16), aligned(4)));

// A zeroed block of at least floats floats, 16-byte aligned; raw is what is
// freed. Zeroed, so that the padding lanes of a dot product (weight 0) never
// meet a value that is not a number.
float* allocFloats(int64_t floats, float*& raw)
{
    // The 16 extra bytes leave room for rounding the start up by as much as 15.
    const size_t bytes = size_t(floats) * sizeof(float) + 16;
    raw = static_cast<float*>(poolAlloc(bytes));
    std::memset(raw, 0, bytes);
    const uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t(15);
    return reinterpret_cast<float*>(p);
}

void freeFloats(float*& raw)
{
    if (raw)
        freePoolBlock(raw);
    raw = nullptr;
}

// A bare cast would round toward zero: -0.25 must give -1, not 0, or the margin before the source
// would be a sample short.
int64_t floorToInt(double x)
{
    return int64_t(std::floor(x));
}

// Dot products of a weight vector (len floats, a multiple of 4) with the
// samples from s on, one result per channel. The sums run in one fixed
// order per channel count.
template <int CH>
inline void dotTaps(const float* __restrict w, const float* __restrict s, int32_t len, int32_t taps, float* __restrict out)
{
    // Groups of three don't line up with four lanes, so this case sums tap by tap and never
    // touches the padding.
    if constexpr (CH == 3) {
        for (int32_t c = 0; c < 3; ++c) {
            float acc = 0.0f;
            for (int32_t k = 0; k < taps; ++k)
                acc += w[k * 3 + c] * s[k * 3 + c];
            out[c] = acc;
        }
    } else {
        (void)taps;
        Vec4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int32_t i = 0; i < len; i += 4) {
            // Weight vectors start at multiples of four floats in an aligned chunk; samples start
            // at any pixel. With one channel and six taps len is 8, so two samples past the last
            // tap are read, which the 16 spare floats of the buffers allow for.
            const Vec4 wv = *reinterpret_cast<const Vec4*>(w + i);
            const Vec4 sv = *reinterpret_cast<const Vec4u*>(s + i);
            acc += wv * sv;
        }
        if constexpr (CH == 4) {
            out[0] = acc[0], out[1] = acc[1], out[2] = acc[2], out[3] = acc[3];
        } else if constexpr (CH == 2) {
            out[0] = acc[0] + acc[2];
            out[1] = acc[1] + acc[3];
        } else {
            out[0] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
        }
    }
}

// Floats to bytes, clamped to 0..255: four at a time rounding halves to even
// (adding 2^23 leaves no fraction bits), the last count mod 4 rounding halves
// up.
void floatsToBytes(const float* __restrict in, uint8_t* __restrict out, int32_t count)
{
    const int32_t whole = count & ~3;
    for (int32_t i = 0; i < whole; ++i) {
        float v = in[i];
        // The kernel has negative lobes, so sums near hard edges can leave the byte range.
        v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
        // 2.5 becomes 2 here but 3 in the loop below. Built with float reassociation allowed, the
        // two steps would cancel and the rounding would be lost.
        out[i] = uint8_t(int32_t((v + 8388608.0f) - 8388608.0f));
    }
    for (int32_t i = whole; i < count; ++i) {
        float v = in[i];
        v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
        out[i] = uint8_t(int32_t(v + 0.5f));
    }
}

// Everything one call needs, for the channel-specialised passes.
struct Pass {
    const uint8_t* source;
    int64_t sourceStride;
    int32_t sourceWidth, sourceHeight;
    uint8_t* destination;
    int64_t destinationStride;
    int32_t destinationWidth, destinationHeight;
    const ResampleTaps* ty;
    const ResampleTaps* tx;
    const ResampleFilter* fy;
    const ResampleFilter* fx;
    // Serves twice per block: as the source column of the vertical pass, then as the finished
    // float row of the horizontal one.
    float* column;
    float* block;
    int64_t rowFloats; // P
    int32_t rowsPerBlock;
};

template <int CH>
void runPasses(const Pass& p)
{
    const int32_t ny = p.fy->tapCount, nx = p.fx->tapCount;
    const int32_t ly = p.fy->vectorLength, lx = p.fx->vectorLength;
    const int32_t mby = p.ty->marginBefore, mbx = p.tx->marginBefore;
    const int64_t P = p.rowFloats;
    uint8_t* dstRow = p.destination;
    for (int32_t j0 = 0; j0 < p.destinationHeight; j0 += p.rowsPerBlock) {
        const int32_t j1 = j0 + p.rowsPerBlock < p.destinationHeight ? j0 + p.rowsPerBlock : p.destinationHeight;
        // Source rows of the block, counted with the margin.
        const int64_t from = p.ty->entries[j0].first;
        // The step is above 0, so first never falls from one entry to the next and the end rows
        // bound the block.
        const int64_t to = p.ty->entries[j1 - 1].first + ny;
        // Vertical pass: one source column at a time into the column buffer
        // (edge rows replicated), then one filtered value per output row.
        for (int32_t x = 0; x < p.sourceWidth; ++x) {
            const uint8_t* src = p.source + int64_t(x) * CH;
            float* __restrict col = p.column;
            for (int64_t m = from; m < to; ++m) {
                // With a margin of 2, m = 0 stands for row -2 and reads row 0. The buffer is
                // indexed by m itself, so it must hold the whole extended column.
                int64_t row = m - mby;
                row = row < 0 ? 0 : row >= p.sourceHeight ? p.sourceHeight - 1 : row;
                const uint8_t* s = src + row * p.sourceStride;
                for (int32_t c = 0; c < CH; ++c)
                    col[m * CH + c] = float(s[c]);
            }
            float* out = p.block + int64_t(mbx + x) * CH;
            for (int32_t j = j0; j < j1; ++j) {
                const ResampleTapEntry& t = p.ty->entries[j];
                dotTaps<CH>(t.weights, col + t.first * CH, ly, ny, out + (j - j0) * P);
            }
        }
        // Horizontal pass: each filtered row, its edge pixels replicated into
        // the margins, into the float row and then into bytes.
        for (int32_t j = j0; j < j1; ++j) {
            float* row = p.block + (j - j0) * P;
            const float* firstPixel = row + int64_t(mbx) * CH;
            for (int32_t i = 0; i < mbx; ++i)
                std::memcpy(row + int64_t(i) * CH, firstPixel, CH * sizeof(float));
            const float* lastPixel = row + int64_t(mbx + p.sourceWidth - 1) * CH;
            for (int32_t i = 0; i < p.tx->marginAfter; ++i)
                std::memcpy(row + int64_t(mbx + p.sourceWidth + i) * CH, lastPixel, CH * sizeof(float));
            for (int32_t i = 0; i < p.destinationWidth; ++i) {
                const ResampleTapEntry& t = p.tx->entries[i];
                dotTaps<CH>(t.weights, row + t.first * CH, lx, nx, p.column + int64_t(i) * CH);
            }
            floatsToBytes(p.column, dstRow, p.destinationWidth * CH);
            dstRow += p.destinationStride;
        }
    }
}

// The free workspaces, emptied at exit.
struct FreeWorkspaces {
    platform::SpinLock lock;
    CImageResampler* head = nullptr;

    ~FreeWorkspaces()
    {
        // The list is detached under the lock and deleted outside it, so the spin lock isn't held
        // while memory is freed.
        lock.lock();
        CImageResampler* w = head;
        head = nullptr;
        lock.unlock();
        while (w) {
            CImageResampler* next = w->nextFree;
            delete w;
            w = next;
        }
    }
};

__attribute__((init_priority(kStepResamplerWorkspaces))) FreeWorkspaces freeWorkspaces;

} // namespace

// One lock guards both the free list and the scaled copies of layers, so getScaled can look up a
// copy and take a workspace in one locked stretch.
platform::SpinLock& imageCopyLock()
{
    return freeWorkspaces.lock;
}

// The caller holds imageCopyLock(). Gives null when the list is empty; otherwise the workspace
// returned last, still holding its filters, now belongs to the caller.
CImageResampler* CImageResampler::popFree()
{
    CImageResampler* w = freeWorkspaces.head;
    if (w) {
        freeWorkspaces.head = w->nextFree;
        w->nextFree = nullptr;
    }
    return w;
}

// The caller holds imageCopyLock() and must not use the workspace afterwards, as another thread
// may take it.
void CImageResampler::pushFree(CImageResampler* workspace)
{
    workspace->nextFree = freeWorkspaces.head;
    freeWorkspaces.head = workspace;
}

// ---------------------------------------------------------------- filter

ResampleFilter::~ResampleFilter()
{
    for (int32_t i = 0; i < kChunkCount; ++i)
        freeFloats(chunkRaw[i]);
    if (slots)
        freePoolBlock(slots);
}

// Chunks grow but don't shrink, and a reused one keeps old weights; getWeights therefore writes
// every float of a vector.
void ResampleFilter::prepareChunk(int32_t index)
{
    const int64_t need = int64_t(kChunkVectors) * vectorLength + 16;
    if (chunkCapacity[index] < need) {
        freeFloats(chunkRaw[index]);
        chunks[index] = allocFloats(need, chunkRaw[index]);
        chunkCapacity[index] = int32_t(need);
    }
}

// Returns true when the weights were dropped, which obliges the caller to invalidate tap tables
// pointing at them. Shrinking widens the kernel: support 3 and step 2 give d = 0.5, radius 6 and
// 12 taps, while enlarging keeps 6. One channel with 6 taps is padded to a vectorLength of 8.
bool ResampleFilter::setup(int32_t channelCount, double support, double step)
{
    if (support == keySupport && step == keyStep && channelCount == keyChannels)
        return false;
    const double d = step > 1.0 ? 1.0 / step : 1.0;
    w = d * kPi;
    v = w / support;
    radius = support / d;
    halfTaps = int32_t(std::ceil(radius));
    tapCount = 2 * halfTaps;
    channels = channelCount;
    vectorLength = (tapCount * channels + 3) & ~3;
    resolution = kResolution;
    if (slotCapacity < kResolution + 1) {
        if (slots)
            freePoolBlock(slots);
        slots = static_cast<const float**>(poolAlloc(sizeof(float*) * (kResolution + 1)));
        slotCapacity = kResolution + 1;
    }
    std::memset(slots, 0, sizeof(float*) * size_t(slotCapacity));
    prepareChunk(0);
    chunkInUse = 0;
    vectorsUsed = 0;
    keySupport = support;
    keyStep = step;
    keyChannels = channelCount;
    // Tap tables compare this number, so a table built on earlier weights isn't taken as current.
    ++generation;
    return true;
}

const float* ResampleFilter::getWeights(double fraction)
{
    // Fractions share the nearest of kResolution + 1 slots. One just below 1 can round up to the
    // last slot, which is computed for a fraction of exactly 1.
    int32_t k = int32_t(fraction * kResolution + 0.5);
    k = k < 0 ? 0 : k > kResolution ? kResolution : k;
    if (const float* known = slots[k])
        return known;
    float* vector = chunks[chunkInUse] + int64_t(vectorsUsed) * vectorLength;
    // A full chunk stays where it is and a new one is started, so vectors already handed out keep
    // their address.
    if (++vectorsUsed == kChunkVectors && chunkInUse + 1 < kChunkCount) {
        prepareChunk(chunkInUse + 1);
        ++chunkInUse;
        vectorsUsed = 0;
    }
    slots[k] = vector;
    computeKernel(vector, double(k) / kResolution);
    if (channels > 1) {
        // Spreads the weights in place, a b becoming a a a b b b for three channels. Going
        // backwards keeps a weight from being overwritten before it is read.
        for (int32_t i = tapCount - 1; i >= 0; --i) {
            for (int32_t c = channels - 1; c >= 0; --c)
                vector[i * channels + c] = vector[i];
        }
    }
    for (int32_t i = tapCount * channels; i < vectorLength; ++i)
        vector[i] = 0.0f;
    return vector;
}

void ResampleFilter::computeKernel(float* vector, double f) const
{
    const int32_t n = halfTaps;
    // Distance of the first tap from the sampling position: three taps a side and f = 0.25 give
    // -2.25 up to 2.75.
    const double t0 = double(-n + 1) - f;
    // Sines by the recurrence sin((t + 1) a) = 2 cos a sin(t a) - sin((t - 1) a),
    // the taps being one sample apart.
    const double cw = 2.0 * std::cos(w), cv = 2.0 * std::cos(v);
    double sw0 = std::sin(w * t0), sw1 = std::sin(w * (t0 + 1.0));
    double sv0 = std::sin(v * t0), sv1 = std::sin(v * (t0 + 1.0));
    double sum = 0.0;
    for (int32_t i = 0; i < tapCount; ++i) {
        const double t = t0 + i;
        double k;
        // At the centre the quotient would be 0 / 0; its limit is w * v.
        if (std::fabs(t) < 2.3e-13)
            k = w * v;
        else
            k = sw0 * sv0 / (t * t);
        // halfTaps is rounded up, so just the outermost taps can lie beyond the radius. Radius 4.5
        // gives 5 taps a side, and with f = 0 the last one, at 5, gets no weight.
        if ((i == 0 || i == tapCount - 1) && std::fabs(t) > radius)
            k = 0.0;
        vector[i] = float(k);
        sum += double(vector[i]);
        const double swn = cw * sw1 - sw0, svn = cv * sv1 - sv0;
        sw0 = sw1, sw1 = swn;
        sv0 = sv1, sv1 = svn;
    }
    // Scaled to a sum of 1, so that a flat area keeps its value. This also makes a constant factor
    // in the kernel unnecessary.
    const double inv = 1.0 / sum;
    for (int32_t i = 0; i < tapCount; ++i)
        vector[i] = float(double(vector[i]) * inv);
}

// ---------------------------------------------------------------- taps

ResampleTaps::~ResampleTaps()
{
    if (entries)
        freePoolBlock(entries);
}

void ResampleTaps::build(int32_t sourceLength, int32_t destinationLength, ResampleFilter& filter, double origin)
{
    // The filter's address is part of the key because the horizontal table may use either filter,
    // depending on the steps.
    if (sourceLength == keySource && destinationLength == keyDestination && origin == keyOrigin &&
        &filter == keyFilter && filter.generation == keyGeneration)
        return;
    const int32_t n = filter.halfTaps;
    const double step = filter.keyStep;
    // The first tap reads sample floor(origin) - n + 1. Halving 8 samples to 4 has n = 6 and
    // origin 0.5, so it starts at -5 and needs a margin of 5.
    const int64_t before = int64_t(n) - 1 - floorToInt(origin);
    const int64_t last = floorToInt(double(destinationLength - 1) * step + origin);
    // The last tap reads sample last + n. In the same example last is 6, so it reaches sample 12,
    // 5 beyond the final sample 7.
    const int64_t after = int64_t(n) - sourceLength + last + 1;
    marginBefore = int32_t(before > 0 ? before : 0);
    marginAfter = int32_t(after > 0 ? after : 0);
    if (capacity < destinationLength) {
        if (entries)
            freePoolBlock(entries);
        entries = static_cast<ResampleTapEntry*>(poolAlloc(sizeof(ResampleTapEntry) * size_t(destinationLength)));
        capacity = destinationLength;
    }
    for (int32_t i = 0; i < destinationLength; ++i) {
        const double t = step * i + origin;
        const double whole = std::floor(t);
        entries[i].weights = filter.getWeights(t - whole);
        // Counted from the start of the margin, so it is never negative.
        entries[i].first = int64_t(whole) + marginBefore - n + 1;
    }
    keySource = sourceLength;
    keyDestination = destinationLength;
    keyOrigin = origin;
    keyFilter = &filter;
    keyGeneration = filter.generation;
}

// ---------------------------------------------------------------- resampler

CImageResampler::~CImageResampler()
{
    freeFloats(blockRaw);
    freeFloats(columnRaw);
}

namespace {

// The step and origin of one axis as the passes use them; false when they
// cannot be used.
bool axisSampling(double step, double origin, int32_t sourceLength, int32_t destinationLength, double& outStep,
    double& outOrigin)
{
    if (!std::isfinite(step) || !std::isfinite(origin))
        return false;
    // A negative step gives its size by magnitude and says that origin is already the centre of
    // the first output pixel. makeCopy calls it this way, as computeScaledGeometry has added the
    // half-pixel shift.
    if (step < 0.0) {
        outStep = -step;
        outOrigin = origin;
    } else {
        // Step 0 fits the whole source: 8 samples to 4 give step 2 and, from origin 0, a first
        // centre at 0.5, midway between samples 0 and 1.
        outStep = step == 0.0 ? double(sourceLength) / destinationLength : step;
        outOrigin = origin + outStep / 2.0 - 0.5;
    }
    // Positions far outside the source would only ask for huge margins.
    const double extent = double(CImageResampler::kMaxExtent);
    return outStep > 0.0 && outStep < extent && std::fabs(outOrigin) < extent &&
        double(destinationLength) * outStep < extent;
}

// Uses the same radius as ResampleFilter::setup, so the tap count is bounded before a filter
// allocates for it. Support 3 at step 4 needs 24 taps.
bool kernelFits(double support, double step)
{
    const double d = step > 1.0 ? 1.0 / step : 1.0;
    return std::ceil(support / d) * 2.0 <= double(ResampleFilter::kMaxTaps);
}

} // namespace

int32_t CImageResampler::resample(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
    uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, int32_t channels,
    const ResampleParams* params)
{
    const ResampleParams defaults;
    const ResampleParams& prm = params ? *params : defaults;
    // The negated comparison also refuses a support that is not a number. Resampling in place is
    // refused because output rows are written while source rows are still to be read.
    if (sourceWidth < 0 || sourceHeight < 0 || destinationWidth <= 0 || destinationHeight <= 0 || !source ||
        !destination || source == destination || channels < 1 || channels > 4 || !(prm.support >= 2.0))
        return 0;
    const int64_t srcStride = prm.srcStride > 0 ? prm.srcStride : int64_t(channels) * sourceWidth;
    const int64_t dstStride = prm.dstStride > 0 ? prm.dstStride : int64_t(channels) * destinationWidth;
    if (srcStride < int64_t(channels) * sourceWidth || dstStride < int64_t(channels) * destinationWidth)
        return 0;

    // An empty source yields zeroed pixels and counts as success; stride bytes beyond the row
    // width are left alone.
    if (sourceWidth == 0 || sourceHeight == 0) {
        for (int32_t y = 0; y < destinationHeight; ++y)
            std::memset(destination + y * dstStride, 0, size_t(channels) * size_t(destinationWidth));
        return destinationHeight;
    }

    double stepX, stepY, originX, originY;
    if (!axisSampling(prm.xStep, prm.xOrigin, sourceWidth, destinationWidth, stepX, originX) ||
        !axisSampling(prm.yStep, prm.yOrigin, sourceHeight, destinationHeight, stepY, originY) ||
        !kernelFits(prm.support, stepX) || !kernelFits(prm.support, stepY))
        return 0;

    // Both tables go, since the horizontal one may point into this filter when the steps are
    // equal.
    if (filterY.setup(channels, prm.support, stepY)) {
        tapsY.invalidate();
        tapsX.invalidate();
    }
    ResampleFilter* fx = &filterY;
    if (stepX != stepY) {
        fx = &filterX;
        if (filterX.setup(channels, prm.support, stepX))
            tapsX.invalidate();
    }
    tapsY.build(sourceHeight, destinationHeight, filterY, originY);
    tapsX.build(sourceWidth, destinationWidth, *fx, originX);

    const int64_t extendedY = int64_t(tapsY.marginBefore) + sourceHeight + tapsY.marginAfter;
    const int64_t extendedX = int64_t(tapsX.marginBefore) + sourceWidth + tapsX.marginAfter;
    if (extendedY > kMaxExtent || extendedX > kMaxExtent)
        return 0;
    const int64_t rowFloats = extendedX * channels;
    // Rows per block, so that their share of the source bytes plus their float rows stays near
    // 5500000 bytes. A 4000 x 4000 source of 4 channels, halved with 10 margin pixels, gives 11e9
    // / 192.32e6, so 57 rows.
    const double budget =
        5500000.0 * destinationHeight / (double(srcStride) * sourceHeight + 1.0 + 4.0 * destinationHeight * double(rowFloats));
    int64_t rows = int64_t(budget);
    rows = rows < 8 ? 8 : rows;
    // Capped after the minimum of 8, so an output of 3 rows gets a block of 3.
    rows = rows > destinationHeight ? destinationHeight : rows;

    // Sized for the longer of its two uses, the extended source column and the output row.
    const int64_t columnNeed = (extendedY * channels > int64_t(channels) * destinationWidth
                                       ? extendedY * channels
                                       : int64_t(channels) * destinationWidth) + 16;
    if (columnCapacity < columnNeed) {
        freeFloats(columnRaw);
        column = allocFloats(columnNeed, columnRaw);
        columnCapacity = int32_t(columnNeed);
    }
    const int64_t blockNeed = rows * rowFloats + 16;
    if (blockCapacity < blockNeed) {
        freeFloats(blockRaw);
        block = allocFloats(blockNeed, blockRaw);
        blockCapacity = blockNeed;
    }

    // The values must follow the order of the fields in Pass.
    const Pass pass {source, srcStride, sourceWidth, sourceHeight, destination, dstStride, destinationWidth,
        destinationHeight, &tapsY, &tapsX, &filterY, fx, column, block, rowFloats, int32_t(rows)};
    switch (channels) {
    case 1:
        runPasses<1>(pass);
        break;
    case 2:
        runPasses<2>(pass);
        break;
    case 3:
        runPasses<3>(pass);
        break;
    default:
        runPasses<4>(pass);
        break;
    }
    return destinationHeight;
}

} // namespace dax
