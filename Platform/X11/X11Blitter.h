#pragma once
// Puts rendered pixels into one X window. Tiles are copied into one image of
// the window's size (converted to the server's pixel layout on the way); the
// rectangles that changed then go out, one put each (kept apart in a
// PaintRegion, so that changes far apart do not send all between them): a
// shared-memory put where the server offers MIT-SHM and can attach our
// segment, a plain put (in bands no longer than the server's request limit)
// otherwise, as on a remote server.
//
// The last shared put of a present asks the server for its completion event;
// until it has come (or an error for a shared put, or a while without
// either), the server may still read the image, and the window's next paint
// waits for it rather than holding the thread in a round trip.
//
// Ownership: the window owns its blitter; the blitter owns its image, its
// shared segment and its graphics context. Threads: the main thread.
#include "Platform/PaintRegion.h"
#include "Platform/X11/X11Connection.h"

#include <cstdint>
#include <vector>

namespace dax::platform::x11 {

class X11Blitter {
public:
    enum class Mode { Shared, Plain };

    X11Blitter(X11Connection& connection, xcb_window_t window);
    ~X11Blitter();
    X11Blitter(const X11Blitter&) = delete;
    X11Blitter& operator=(const X11Blitter&) = delete;

    // The image takes the window's size; what it held is cleared. A shared
    // image keeps its segment when the new size fits it and is not much
    // smaller, or takes one the connection kept of a like size: the pages of
    // a new segment cost their first writes dearly.
    void resize(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Copies RGBX pixels into the image at (x, y); parts outside are cut
    // away. The rectangle joins what the next present() puts.
    void copyRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride);

    // Direct writes (WindowSurface): the image's generation (0 when it takes
    // none: no image, a visual we cannot fill); waiting until the server has
    // read the image; copying pixels in from any thread (memory only, never
    // the connection, never the changed rectangle).
    uint64_t generation() const { return image_ && usable_ ? generation_ : 0; }
    void beginWrites() { prepareImage(); }
    void writeRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride);
    // Marks a rectangle of the image to go out again (an expose).
    void markDirty(int32_t x, int32_t y, int32_t width, int32_t height);
    // Puts the changed rectangles to the window, one put each, and forgets
    // them.
    void present();
    // Whether the server may still be reading the image for a shared put
    // whose completion has not come yet, sent less than kServerPatience ago.
    bool awaitsServer() const;
    // The server's completion event for a put from a segment; an error for
    // a shared put (none of its puts will complete).
    void putCompleted(uint32_t segment);
    void putsFailed();
    // The rectangles the next present() puts (tests).
    const std::vector<PointRect>& pendingRects() const { return dirty_.rects(); }
    // Puts made by present() since the blitter was made (tests, benchmarks).
    int64_t putCount() const { return putCount_; }

    // Takes the plain put even where shared memory works (benchmarks, tests).
    void forcePlain();
    Mode mode() const { return shared_ ? Mode::Shared : Mode::Plain; }
    // The window no longer exists: every later call does nothing.
    void detach() { window_ = XCB_WINDOW_NONE; }

    // The image in the server's layout (tests, benchmarks).
    const uint8_t* imageData() const { return image_; }
    int32_t imageStride() const { return width_ * 4; }

private:
    bool attachShared(size_t bytes);
    void releaseImage();
    void waitForServer();
    // Waits for the server and clears a reused segment before it is written
    // or put.
    void prepareImage();
    void putPlain(int32_t x, int32_t y, int32_t w, int32_t h);
    void cut(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;

    // A segment serves an image down to a quarter of its bytes.
    static constexpr size_t kMostWaste = 4;
    // Past this many seconds without its completion, a put is waited for
    // with a round trip instead.
    static constexpr double kServerPatience = 0.25;

    X11Connection& c_;
    xcb_window_t window_;
    xcb_gcontext_t gc_ = XCB_NONE;
    uint8_t depth_ = 24;
    bool swapRedBlue_ = true; // the server wants blue in the lowest byte
    bool usable_ = true; // the visual is one we can fill
    bool shared_ = false;
    bool sharedRefused_ = false;
    bool inFlight_ = false; // a shared put may still be reading the image
    bool clearPending_ = false; // a reused segment still holds old pixels
    int32_t completionsDue_ = 0; // presents whose last put has not completed
    double lastPresent_ = 0.0; // monotonic seconds of the last shared present
    uint32_t segment_ = 0;
    size_t capacity_ = 0; // bytes of the shared segment
    uint8_t* image_ = nullptr;
    uint64_t generation_ = 0; // a new one with every new image
    std::vector<uint8_t> plainImage_;
    std::vector<uint8_t> band_;
    int32_t width_ = 0, height_ = 0;
    PaintRegion dirty_; // image pixels
    int64_t putCount_ = 0;
};

} // namespace dax::platform::x11
