// The X11 blit under a display (Xvfb in practice). Our paths: the blit of
// tiles the window's shared image already holds (the renderer writes each
// tile into it from the thread that drew it, while the tile is in that
// thread's cache: the blit only names the rectangles and puts them in one
// shared-memory put); those tile writes on their own; and the copying blit
// of tiles the image does not hold yet (the first frame after a new size:
// every tile copied in and converted to the server's layout, then the put).
// The references: a plain shared-memory put of a ready image of the same size,
// and a plain non-shared put. Every iteration ends with the server done with
// the image: our blits wait for the server before the image is written
// again, the references make one round trip after their put.
//
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_x11_blit
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>
#include <xcb/shm.h>

using namespace dax::platform;
using namespace dax::platform::x11;

namespace {

// The renderer's tiles are 240 x 144 pixels in a wide window.
constexpr int kWidth = 1000, kHeight = 600, kTileW = 240, kTileH = 144;

struct Rig {
    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<PlatformWindow> window;
    std::vector<uint8_t> frame; // RGBX, the renderer's tiles side by side
    std::string problem;

    Rig()
    {
        backend = X11Backend::open(nullptr, nullptr, problem);
        if (!backend)
            return;
        WindowSpec spec;
        spec.kind = WindowKind::kPopup; // no window manager in the way
        spec.frame = PointRect {0, 0, kWidth, kHeight};
        window = backend->createWindow(spec, problem);
        frame.resize(static_cast<size_t>(kWidth) * kHeight * 4);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(i * 7);
        backend->pumpEvents();
    }
    X11Window* x11() { return static_cast<X11Window*>(window.get()); }
};

Rig& rig()
{
    static Rig r;
    return r;
}

bool ready(benchmark::State& state)
{
    if (!rig().window) {
        state.SkipWithError(("no X display: " + rig().problem).c_str());
        return false;
    }
    return true;
}

void blitTiles(WindowSurface& s, const std::vector<uint8_t>& frame, int w, int h)
{
    for (int y = 0; y < h; y += kTileH)
        for (int x = 0; x < w; x += kTileW)
            s.blitRGBX(x, y, std::min(kTileW, w - x), std::min(kTileH, h - y), frame.data() + (y * kWidth + x) * 4,
                kWidth * 4);
    s.flush();
}

// Tiles the image does not hold: copied in, converted, put.
void BM_CopyingBlit(benchmark::State& state)
{
    if (!ready(state))
        return;
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    X11Window* win = rig().x11();
    if (state.range(2))
        win->blitter()->forcePlain();
    for (auto _ : state)
        blitTiles(win->surface(), rig().frame, w, h);
    rig().backend->connection().sync();
    state.SetItemsProcessed(state.iterations() * w * h);
    state.SetLabel(win->blitter()->mode() == X11Blitter::Mode::Shared ? "shm" : "plain");
}

// The renderer's blit of tiles written while they were drawn: wait until the
// server has read the image (as before the tiles of the next frame are
// written), name each tile's rectangle, one put.
void BM_OurBlit(benchmark::State& state)
{
    if (!ready(state))
        return;
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    WindowSurface& s = rig().x11()->surface();
    blitTiles(s, rig().frame, kWidth, kHeight);
    for (auto _ : state) {
        s.beginDirectWrites();
        for (int y = 0; y < h; y += kTileH)
            for (int x = 0; x < w; x += kTileW)
                s.showWritten(x, y, std::min(kTileW, w - x), std::min(kTileH, h - y));
        s.flush();
    }
    rig().backend->connection().sync();
    state.SetItemsProcessed(state.iterations() * w * h);
}

// What moved into tile rendering: each tile of the rectangle written into the
// image from a tile-sized bitmap just drawn (in the cache), on one thread.
void BM_TileWrites(benchmark::State& state)
{
    if (!ready(state))
        return;
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    WindowSurface& s = rig().x11()->surface();
    std::vector<uint8_t> tile(static_cast<size_t>(kTileW) * kTileH * 4);
    for (size_t i = 0; i < tile.size(); ++i)
        tile[i] = static_cast<uint8_t>(i * 5);
    s.beginDirectWrites();
    for (auto _ : state) {
        for (int y = 0; y < h; y += kTileH)
            for (int x = 0; x < w; x += kTileW) {
                // The tile was just drawn: its pixels are in the cache.
                for (size_t i = 0; i < tile.size(); i += 64)
                    tile[i] = static_cast<uint8_t>(tile[i] + 1);
                s.writeRGBX(x, y, std::min(kTileW, w - x), std::min(kTileH, h - y), tile.data(), kTileW * 4);
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

// A ready image in the server's layout, in a shared segment of the window's
// size.
void BM_PlainShmPut(benchmark::State& state)
{
    if (!ready(state))
        return;
    X11Connection& c = rig().backend->connection();
    if (!c.hasShm()) {
        state.SkipWithError("no MIT-SHM");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    auto* mem = static_cast<uint8_t*>(shmat(id, nullptr, 0));
    std::memcpy(mem, rig().frame.data(), bytes);
    const uint32_t seg = xcb_generate_id(c.xcb());
    c.check(xcb_shm_attach_checked(c.xcb(), seg, static_cast<uint32_t>(id), 0), "attach");
    shmctl(id, IPC_RMID, nullptr);
    const uint32_t gc = xcb_generate_id(c.xcb());
    xcb_create_gc(c.xcb(), gc, rig().x11()->id(), 0, nullptr);
    for (auto _ : state) {
        xcb_shm_put_image(c.xcb(), rig().x11()->id(), gc, kWidth, kHeight, 0, 0, static_cast<uint16_t>(w),
            static_cast<uint16_t>(h), 0, 0, 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, seg, 0);
        c.sync();
    }
    xcb_shm_detach(c.xcb(), seg);
    xcb_free_gc(c.xcb(), gc);
    c.sync();
    shmdt(mem);
    state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_PlainPut(benchmark::State& state)
{
    if (!ready(state))
        return;
    X11Connection& c = rig().backend->connection();
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<uint8_t> image(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(&image[static_cast<size_t>(y) * w * 4], &rig().frame[static_cast<size_t>(y) * kWidth * 4],
            static_cast<size_t>(w) * 4);
    const uint64_t limit = static_cast<uint64_t>(xcb_get_maximum_request_length(c.xcb())) * 4 - 64;
    const int rows = static_cast<int>(std::max<uint64_t>(1, limit / (static_cast<uint64_t>(w) * 4)));
    const uint32_t gc = xcb_generate_id(c.xcb());
    xcb_create_gc(c.xcb(), gc, rig().x11()->id(), 0, nullptr);
    for (auto _ : state) {
        for (int y = 0; y < h; y += rows) {
            const int n = std::min(rows, h - y);
            xcb_put_image(c.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, rig().x11()->id(), gc, static_cast<uint16_t>(w),
                static_cast<uint16_t>(n), 0, static_cast<int16_t>(y), 0, 24, static_cast<uint32_t>(n * w * 4),
                &image[static_cast<size_t>(y) * w * 4]);
        }
        c.sync();
    }
    xcb_free_gc(c.xcb(), gc);
    c.sync();
    state.SetItemsProcessed(state.iterations() * w * h);
}

} // namespace

// Arguments: width, height (and for the copying blit: 1 forces the plain put).
BENCHMARK(BM_OurBlit)->Args({kWidth, kHeight})->Args({200, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileWrites)->Args({kWidth, kHeight})->Args({200, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyingBlit)->Args({kWidth, kHeight, 0})->Args({200, 100, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainShmPut)->Args({kWidth, kHeight})->Args({200, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPut)->Args({kWidth, kHeight})->Args({200, 100})->Unit(benchmark::kMicrosecond);
// Last: it switches the window to the plain put for good.
BENCHMARK(BM_CopyingBlit)
    ->Name("BM_CopyingBlitWithoutShm")
    ->Args({kWidth, kHeight, 1})
    ->Args({200, 100, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
