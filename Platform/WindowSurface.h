#pragma once
// WindowSurface: what a window shows, as the renderer sees it. The renderer
// hands it rectangles of RGBX pixels (red, green, blue and an ignored fourth
// byte, rows top first) placed in window pixels; a back end puts them on
// screen (X11) or into memory (headless).
//
// A surface whose pixels lie in memory of its own (X11's shared image) may
// also take tiles written straight from the threads that rendered them,
// while their pixels are still in that thread's cache; the blit at the end of
// the frame then only names the rectangles to show. A surface without such
// memory (headless) keeps the plain blit.
//
// Ownership: the window owns its surface. Threads: the main thread, except
// writeRGBX (below); the renderer blits after every tile of a frame has been
// drawn.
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
    // While held, a flush shows nothing, not even what the desktop asks to
    // have shown again: the renderer holds the surface while a picture is
    // drawn over several passes, and the flush after the release shows all.
    virtual void holdShown(bool held) { (void)held; }
    // Whether a large picture is drawn over several paints: a surface shown
    // through a host's loop, whose thread one long paint would hold. Others
    // (headless, a program of its own) take every picture in one paint.
    virtual bool paintsInPasses() const { return false; }

    // ---- direct writes ----
    // Not 0 when the surface takes direct writes: a number that changes
    // whenever the surface's pixels are lost (a new size, a new image), so a
    // writer knows which of its earlier writes the surface still holds. No
    // two surfaces of a process share a number.
    virtual uint64_t directGeneration() const { return 0; }
    // Waits until the screen no longer reads the surface's pixels; then
    // writeRGBX may run until the next flush.
    virtual void beginDirectWrites() {}
    // Any thread: writes pixels as blitRGBX does, without showing them.
    // Concurrent writers never write the same pixels.
    virtual void writeRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels,
        int32_t stride)
    {
        (void)x, (void)y, (void)width, (void)height, (void)pixels, (void)stride;
    }
    // The rectangle, written directly, joins what the next flush shows.
    virtual void showWritten(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        (void)x, (void)y, (void)width, (void)height;
    }
};

} // namespace dax::platform
