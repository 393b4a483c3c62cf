#pragma once
// The headless window surface: an RGBX framebuffer in memory, one per
// window, that tests read back (and write as PNG through Other/PngFile.h).
// It counts the blits and the pixels they carried, so a test can tell a full
// repaint from a partial one.
//
// Ownership: the window (or the test) owns it. Threads: the main thread.
#include "Platform/WindowSurface.h"

#include <vector>

namespace dax::platform {

class HeadlessSurface : public WindowSurface {
public:
    HeadlessSurface() = default;
    HeadlessSurface(int32_t width, int32_t height) { resize(width, height); }

    int32_t pixelWidth() const override { return width_; }
    int32_t pixelHeight() const override { return height_; }
    // A new size clears the framebuffer to black (fourth byte 0).
    void resize(int32_t width, int32_t height) override;
    void blitRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels,
        int32_t stride) override;

    const uint8_t* pixels() const { return buffer_.data(); }
    int32_t stride() const { return width_ * 4; }
    // The pixel at (x, y) as red | green << 8 | blue << 16 (fourth byte left out).
    uint32_t rgbAt(int32_t x, int32_t y) const;
    // FNV-1a over the red, green and blue bytes of every pixel, rows top first.
    uint64_t hashRGB() const;

    int32_t blitCount() const { return blitCount_; }
    int64_t blittedPixels() const { return blittedPixels_; }
    void resetCounters() { blitCount_ = 0; blittedPixels_ = 0; }

private:
    std::vector<uint8_t> buffer_;
    int32_t width_ = 0, height_ = 0;
    int32_t blitCount_ = 0;
    int64_t blittedPixels_ = 0;
};

} // namespace dax::platform
