#include "Platform/X11/X11Blitter.h"

#include "Platform/Clock.h"
#include "Platform/PlatformLog.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

namespace dax::platform::x11 {

namespace {

const xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id, uint8_t& depth)
{
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == id) {
                depth = d.data->depth;
                return v.data;
            }
        }
    }
    return nullptr;
}

// RGBX to the server's BGRX: one 32-bit word per pixel, red and blue
// swapped; four pixels a step in the vector extensions g++ and clang++ share
// (SSE2 on x86-64), the rest one by one.
using U32x4 = uint32_t __attribute__((vector_size(16)));

void copyRowSwapped(uint8_t* dst, const uint8_t* src, int32_t n)
{
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        U32x4 p;
        std::memcpy(&p, src + 4 * i, 16);
        const U32x4 q = (p & 0x0000ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
        std::memcpy(dst + 4 * i, &q, 16);
    }
    for (; i < n; ++i) {
        uint32_t p;
        std::memcpy(&p, src + 4 * i, 4);
        p = (p & 0x0000ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
        std::memcpy(dst + 4 * i, &p, 4);
    }
}

// Every image of the process gets a number of its own.
std::atomic<uint64_t> lastGeneration {0};

} // namespace

X11Blitter::X11Blitter(X11Connection& connection, xcb_window_t window) : c_(connection), window_(window)
{
    const xcb_screen_t* screen = c_.screen();
    const xcb_visualtype_t* visual = findVisual(screen, screen->root_visual, depth_);
    // 24 or 32 bits of depth in 32-bit pixels, least significant byte first,
    // with eight bits a channel: what every local server of our time offers.
    const xcb_setup_t* setup = xcb_get_setup(c_.xcb());
    usable_ = visual && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && (depth_ == 24 || depth_ == 32) &&
        setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (usable_) {
        if (visual->red_mask == 0xff0000u && visual->blue_mask == 0xffu)
            swapRedBlue_ = true;
        else if (visual->red_mask == 0xffu && visual->blue_mask == 0xff0000u)
            swapRedBlue_ = false;
        else
            usable_ = false;
    }
    if (!usable_)
        platformLog("X11: the screen's visual is not 24-bit true colour; the editor cannot draw");
    gc_ = xcb_generate_id(c_.xcb());
    const uint32_t noExposures = 0;
    if (!c_.check(xcb_create_gc_checked(c_.xcb(), gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures),
            "create a graphics context"))
        gc_ = XCB_NONE;
}

X11Blitter::~X11Blitter()
{
    releaseImage();
    if (gc_ != XCB_NONE && !c_.isBroken())
        xcb_free_gc(c_.xcb(), gc_);
}

void X11Blitter::forcePlain()
{
    sharedRefused_ = true;
    const int32_t w = width_, h = height_;
    releaseImage();
    resize(w, h);
}

bool X11Blitter::attachShared(size_t bytes)
{
    if (!c_.hasShm() || c_.isBroken())
        return false;
    X11Connection::SharedSegment kept;
    if (c_.takeSegment(bytes, bytes * kMostWaste, kept)) {
        segment_ = kept.id;
        image_ = kept.memory;
        capacity_ = kept.capacity;
        inFlight_ = kept.inFlight;
        clearPending_ = true;
        return true;
    }
    // Room to grow: a window dragged larger keeps its segment a while.
    const size_t page = 4096;
    const size_t capacity = (bytes + bytes / 4 + page - 1) / page * page;
    const int shmId = ::shmget(IPC_PRIVATE, capacity, IPC_CREAT | 0600);
    if (shmId < 0)
        return false;
    void* mem = ::shmat(shmId, nullptr, 0);
    if (mem == reinterpret_cast<void*>(-1)) {
        ::shmctl(shmId, IPC_RMID, nullptr);
        return false;
    }
    const uint32_t segment = xcb_generate_id(c_.xcb());
    // A remote server cannot attach our segment: the error is expected there
    // and only selects the plain put.
    xcb_generic_error_t* error =
        xcb_request_check(c_.xcb(), xcb_shm_attach_checked(c_.xcb(), segment, static_cast<uint32_t>(shmId), 0));
    // Once the server holds it, the segment goes away with the last detach.
    ::shmctl(shmId, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        ::shmdt(mem);
        return false;
    }
    // A new segment comes cleared from the kernel. Clearing it again
    // touched every page of it here, on the host's thread: tens of
    // milliseconds for a large window at scale 2. Its pages are first
    // touched by the tiles written into it, on the paint threads.
    segment_ = segment;
    image_ = static_cast<uint8_t*>(mem);
    capacity_ = capacity;
    inFlight_ = false;
    clearPending_ = false;
    return true;
}

void X11Blitter::releaseImage()
{
    if (shared_) {
        // The connection keeps the segment for the next image; a put still
        // reading it is waited for when it is written again.
        c_.keepSegment(X11Connection::SharedSegment {segment_, image_, capacity_, inFlight_});
        inFlight_ = false;
        clearPending_ = false;
        completionsDue_ = 0;
        shared_ = false;
        segment_ = 0;
        capacity_ = 0;
    }
    image_ = nullptr;
    plainImage_.clear();
    plainImage_.shrink_to_fit();
    width_ = height_ = 0;
    dirty_.clear();
}

void X11Blitter::resize(int32_t width, int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_ && (image_ || width == 0 || height == 0))
        return;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (shared_ && bytes > 0 && bytes <= capacity_ && bytes * kMostWaste >= capacity_) {
        // The same segment in the new layout: its old pixels mean nothing.
        width_ = width;
        height_ = height;
        generation_ = lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
        dirty_.clear();
        clearPending_ = true;
        return;
    }
    releaseImage();
    width_ = width;
    height_ = height;
    if (bytes == 0)
        return;
    generation_ = lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!sharedRefused_ && attachShared(bytes)) {
        shared_ = true;
        return;
    }
    // Once refused (no MIT-SHM, a remote server), always the plain put.
    sharedRefused_ = true;
    plainImage_.assign(bytes, 0);
    image_ = plainImage_.data();
}

void X11Blitter::waitForServer()
{
    if (inFlight_) {
        c_.sync();
        inFlight_ = false;
        completionsDue_ = 0;
    }
}

bool X11Blitter::awaitsServer() const
{
    return inFlight_ && completionsDue_ > 0 && monotonicSeconds() - lastPresent_ < kServerPatience;
}

void X11Blitter::putCompleted(uint32_t segment)
{
    // A completion from a segment this image no longer uses is a put of the
    // last image: the connection keeps that segment with its own flag.
    if (!shared_ || segment != segment_ || completionsDue_ == 0)
        return;
    if (--completionsDue_ == 0)
        inFlight_ = false;
}

void X11Blitter::putsFailed()
{
    if (completionsDue_ == 0)
        return;
    completionsDue_ = 0;
    inFlight_ = false;
}

void X11Blitter::prepareImage()
{
    waitForServer();
    if (clearPending_ && image_) {
        std::memset(image_, 0, static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
        clearPending_ = false;
    }
}

void X11Blitter::cut(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const
{
    // In 64 bits, so that no edge sum can wrap.
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, width_), y1 = std::min<int64_t>(int64_t(y) + h, height_);
    x = std::max(x, 0);
    y = std::max(y, 0);
    w = static_cast<int32_t>(std::max<int64_t>(x1 - x, 0));
    h = static_cast<int32_t>(std::max<int64_t>(y1 - y, 0));
}

void X11Blitter::markDirty(int32_t x, int32_t y, int32_t w, int32_t h)
{
    cut(x, y, w, h);
    if (w <= 0 || h <= 0)
        return;
    dirty_.add(PointRect {double(x), double(y), double(w), double(h)});
}

void X11Blitter::copyRGBX(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, int32_t stride)
{
    if (!image_ || !pixels || !usable_)
        return;
    prepareImage();
    writeRGBX(x, y, w, h, pixels, stride);
    markDirty(x, y, w, h);
}

void X11Blitter::writeRGBX(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, int32_t stride)
{
    if (!image_ || !pixels || !usable_)
        return;
    const int32_t x0 = x, y0 = y;
    cut(x, y, w, h);
    if (w <= 0 || h <= 0)
        return;
    pixels += static_cast<ptrdiff_t>(y - y0) * stride + static_cast<ptrdiff_t>(x - x0) * 4;
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* dst = image_ + (static_cast<size_t>(y + r) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
        const uint8_t* src = pixels + static_cast<ptrdiff_t>(r) * stride;
        if (swapRedBlue_)
            copyRowSwapped(dst, src, w);
        else
            std::memcpy(dst, src, static_cast<size_t>(w) * 4);
    }
}

void X11Blitter::present()
{
    if (dirty_.isEmpty())
        return;
    if (window_ == XCB_WINDOW_NONE || gc_ == XCB_NONE || c_.isBroken() || !image_) {
        dirty_.clear();
        return;
    }
    // An expose before anything was written shows a cleared image.
    if (clearPending_)
        prepareImage();
    // The region holds whole pixels inside the image (markDirty cut them).
    const std::vector<PointRect>& rects = dirty_.rects();
    for (size_t i = 0; i < rects.size(); ++i) {
        const PointRect& r = rects[i];
        const int32_t x = static_cast<int32_t>(r.x), y = static_cast<int32_t>(r.y);
        const int32_t w = static_cast<int32_t>(r.width), h = static_cast<int32_t>(r.height);
        if (shared_) {
            // The server handles requests in order: the last put's
            // completion tells that every one before it has been read.
            const uint8_t tellDone = i + 1 == rects.size() ? 1 : 0;
            xcb_shm_put_image(c_.xcb(), window_, gc_, static_cast<uint16_t>(width_), static_cast<uint16_t>(height_),
                static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                static_cast<uint16_t>(h), static_cast<int16_t>(x), static_cast<int16_t>(y), depth_,
                XCB_IMAGE_FORMAT_Z_PIXMAP, tellDone, segment_, 0);
            inFlight_ = true;
            if (tellDone) {
                ++completionsDue_;
                lastPresent_ = monotonicSeconds();
            }
        } else {
            putPlain(x, y, w, h);
        }
        ++putCount_;
    }
    dirty_.clear();
    c_.flush();
}

void X11Blitter::putPlain(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The request limit (in 4-byte units) less the request's own header.
    const uint64_t limitBytes = static_cast<uint64_t>(xcb_get_maximum_request_length(c_.xcb())) * 4 - 64;
    const uint64_t rowBytes = static_cast<uint64_t>(w) * 4;
    const int32_t rowsPerPut = static_cast<int32_t>(std::max<uint64_t>(1, limitBytes / rowBytes));
    const bool fullRows = x == 0 && w == width_;
    for (int32_t r = 0; r < h; r += rowsPerPut) {
        const int32_t n = std::min(rowsPerPut, h - r);
        const uint8_t* data;
        if (fullRows) {
            data = image_ + static_cast<size_t>(y + r) * rowBytes;
        } else {
            band_.resize(static_cast<size_t>(n) * rowBytes);
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(band_.data() + static_cast<size_t>(i) * rowBytes,
                    image_ +
                        (static_cast<size_t>(y + r + i) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4,
                    rowBytes);
            data = band_.data();
        }
        xcb_put_image(c_.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(w),
            static_cast<uint16_t>(n), static_cast<int16_t>(x), static_cast<int16_t>(y + r), 0, depth_,
            static_cast<uint32_t>(static_cast<uint64_t>(n) * rowBytes), data);
    }
}

} // namespace dax::platform::x11
