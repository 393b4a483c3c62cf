#include "Platform/Headless/HeadlessSurface.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dax::platform {

namespace {

// A frame's blit writes megabytes that are not read again soon: long rows go
// out with streaming stores, which do not first read each destination line
// into the cache. Each group of four stores fills one whole, aligned cache
// line: a line a streaming store writes only in part is flushed to memory in
// pieces, which on some processors costs more than the plain copy saves. The
// caller fences once after its rows.
void copyRowStreaming(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    if (bytes < 256) {
        std::memcpy(dst, src, bytes);
        return;
    }
    const size_t head = (64 - (reinterpret_cast<uintptr_t>(dst) & 63)) & 63;
    std::memcpy(dst, src, head);
    dst += head, src += head, bytes -= head;
    for (; bytes >= 64; bytes -= 64, src += 64, dst += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48), d);
    }
    std::memcpy(dst, src, bytes);
}

} // namespace

void HeadlessSurface::resize(int32_t width, int32_t height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    buffer_.assign(size_t(width_) * size_t(height_) * 4, 0);
}

void HeadlessSurface::blitRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels,
    int32_t stride)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    // Cut to the surface in 64 bits, so that no edge sum can wrap.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, width_);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, height_);
    if (right <= left || bottom <= top)
        return;
    ++blitCount_;
    blittedPixels_ += (right - left) * (bottom - top);
    const size_t rowBytes = size_t(right - left) * 4;
    for (int64_t row = top; row < bottom; ++row) {
        const uint8_t* src = pixels + (row - y) * int64_t(stride) + (left - x) * 4;
        copyRowStreaming(buffer_.data() + (row * width_ + left) * 4, src, rowBytes);
    }
    _mm_sfence();
}

uint32_t HeadlessSurface::rgbAt(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const uint8_t* p = buffer_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

uint64_t HeadlessSurface::hashRGB() const
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < buffer_.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k) {
            h ^= buffer_[i + k];
            h *= 1099511628211ull;
        }
    }
    return h;
}

} // namespace dax::platform
