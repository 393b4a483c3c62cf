// Scaled copies of image layers: the geometry of a copy at another display
// scale, and the copies themselves, made once per scale and kept.
#include "Core/Memory/PoolAllocator.h"
#include "Other/ImageLayer.h"
#include "Other/ImageResampler.h"

#include <cmath>
#include <cstring>
#include <new>

namespace dax {

namespace {

// What a request for an unusable scale gets: coded, empty, shared.
struct EmptyCopy {
    CImageLayer layer;
    EmptyCopy() { layer.encodeAlphaRuns(nullptr, 8); }
};

CImageLayer* emptyScaledLayer()
{
    static EmptyCopy empty;
    return &empty.layer;
}

CImageLayer* findCopy(const CInlineArray<CImageLayer*>& copies, double scale)
{
    for (int32_t i = 0; i < copies.count; ++i) {
        if (copies[i]->scale == scale)
            return copies[i];
    }
    return nullptr;
}

void destroyLayer(CImageLayer* layer)
{
    layer->~CImageLayer();
    freePoolBlock(layer);
}

int32_t clampSide(double side)
{
    return !(side > 0.0) ? 0 : side > CImageLayer::kMaxScaledSide ? CImageLayer::kMaxScaledSide : int32_t(side);
}

// Offsets are held well inside the i32 range before they are converted.
int32_t clampOffset(double offset)
{
    constexpr double kLimit = 1073741824.0;
    return offset < -kLimit ? int32_t(-kLimit) : offset > kLimit ? int32_t(kLimit) : int32_t(offset);
}

// Origin shift of an anchored copy: its slack (the part of the last pixel
// the content does not fill) goes to the left (2) or is split (1).
double anchorShift(int32_t bits, double slack, double step)
{
    if (bits == 2)
        return slack * step;
    if (bits == 1)
        return slack * step / 2.0;
    return 0.0;
}

CImageLayer* makeCopy(const CImageLayer& layer, double displayScale, CImageResampler& workspace)
{
    CImageLayer* copy = new (poolAlloc(sizeof(CImageLayer))) CImageLayer();
    const int32_t bpp = layer.bytesPerPixel;
    const int64_t need = int64_t(layer.width) * layer.height * bpp;
    // A layer whose pixel bytes are missing or short is coded as empty rows
    // rather than read past its bytes.
    const uint8_t* raw = layer.pixelBytes();
    if (!raw || int64_t(layer.pixelByteCount()) < need)
        raw = nullptr;

    if (displayScale == layer.scale) {
        copy->setup(layer.colorSlot, layer.width, layer.height, layer.offsetX, layer.offsetY, displayScale, 0.0, 0, 0,
            layer.anchor, bpp, layer.tintIndex, raw, 8 * bpp);
        copy->encodeAlphaRuns(raw, 8 * bpp);
        return copy;
    }

    const ScaledGeometry g = layer.computeScaledGeometry(displayScale);
    const size_t bytes = size_t(g.width) * size_t(g.height) * size_t(bpp);
    uint8_t local[64];
    uint8_t* pixels = bytes <= sizeof local ? local : static_cast<uint8_t*>(poolAlloc(bytes));
    ResampleParams params;
    params.xStep = params.yStep = -g.step;
    params.xOrigin = g.originX;
    params.yOrigin = g.originY;
    params.support = 3.0;
    // A refused resample (no pixels at all) leaves a transparent copy, never
    // bytes nobody wrote.
    if (bytes > 0 && workspace.resample(raw, layer.width, layer.height, pixels, g.width, g.height, bpp, &params) == 0)
        std::memset(pixels, 0, bytes);
    copy->setup(layer.colorSlot, g.width, g.height, g.offsetX, g.offsetY, displayScale, 0.0, 0, 0, layer.anchor, bpp,
        layer.tintIndex, pixels, 8 * bpp);
    copy->encodeAlphaRuns(pixels, 8 * bpp);
    if (pixels != local)
        freePoolBlock(pixels);
    return copy;
}

} // namespace

ScaledGeometry CImageLayer::computeScaledGeometry(double displayScale) const
{
    ScaledGeometry g;
    if (displayScale == scale) {
        g.width = width, g.height = height;
        g.offsetX = offsetX, g.offsetY = offsetY;
        return g;
    }
    const double r = displayScale * invScale;
    const double step = 1.0 / r;
    const double fx = std::floor(offsetX * r), fy = std::floor(offsetY * r);
    double originX = step * fx - offsetX, originY = step * fy - offsetY;
    const double dw = width - originX, dh = height - originY;
    // Whole 1/128 pixels of content count; a smaller remainder is dropped.
    const double w = std::ceil(std::trunc(dw * 128.0 * r) / 128.0);
    const double h = std::ceil(std::trunc(dh * 128.0 * r) / 128.0);
    originX += step / 2.0 - 0.5;
    originY += step / 2.0 - 0.5;
    if (anchor != 0) {
        originX += anchorShift(anchor & 3, w - dw * r, step);
        originY += anchorShift((anchor >> 2) & 3, h - dh * r, step);
    }
    g.width = clampSide(w), g.height = clampSide(h);
    g.offsetX = clampOffset(fx), g.offsetY = clampOffset(fy);
    g.originX = originX, g.originY = originY;
    g.step = step;
    return g;
}

CImageLayer* CImageLayer::getScaled(double displayScale)
{
    if (isCoded)
        return this;
    if (!(std::isfinite(displayScale) && displayScale > 0.0) || !(std::isfinite(scale) && scale > 0.0))
        return emptyScaledLayer();

    platform::SpinLock& lock = imageCopyLock();
    lock.lock();
    if (CImageLayer* known = findCopy(copies, displayScale)) {
        lock.unlock();
        return known;
    }
    CImageResampler* workspace = CImageResampler::popFree();
    lock.unlock();
    if (!workspace)
        workspace = new CImageResampler;

    // Resampling and coding run outside the lock, each caller with its own
    // workspace and its own copy.
    CImageLayer* copy = makeCopy(*this, displayScale, *workspace);

    lock.lock();
    CImageResampler::pushFree(workspace);
    if (CImageLayer* known = findCopy(copies, displayScale)) {
        // Another caller finished this scale first: every caller of one
        // scale gets the same copy.
        lock.unlock();
        destroyLayer(copy);
        return known;
    }
    copies.append(copy);
    lock.unlock();
    return copy;
}

} // namespace dax
