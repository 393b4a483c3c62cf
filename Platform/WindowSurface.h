#pragma once
// WindowSurface: what a window shows, as the renderer sees it. The renderer
// hands it rectangles of RGBX pixels (red, green, blue and an ignored fourth
// byte, rows top first) placed in window pixels; a back end puts them on
// screen (X11) or into memory (headless).
//
// Ownership: the window owns its surface. Threads: the main thread only;
// the renderer blits after every tile of a frame has been drawn.
#include <cstdint>

namespace dax::platform {

class WindowSurface {
public:
    virtual ~WindowSurface() = default;

    // Size of the surface in window pixels.
    virtual int32_t pixelWidth() const = 0;
    virtual int32_t pixelHeight() const = 0;
    // A new size; what the surface showed before may be lost.
    virtual void resize(int32_t width, int32_t height) = 0;
    // Shows width x height pixels at window pixel (x, y); row r of the
    // rectangle starts at pixels + r * stride. Parts outside the surface are
    // cut away.
    virtual void blitRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels,
        int32_t stride) = 0;
    // Ends the blits of one paint: a back end that batches them shows them now.
    virtual void flush() {}
};

} // namespace dax::platform
