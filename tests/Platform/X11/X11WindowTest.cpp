// The X11 back end on a real display (Xvfb in the test script): windows,
// pixels, input, drops, popups, sizes, teardown and the host loop.
#include "X11TestSupport.h"

#include "Platform/DesktopServices.h"
#include "Platform/Headless/HeadlessSurface.h"
#include "Platform/HostLoop.h"
#include "Platform/HostLoopPump.h"
#include "Platform/MainLoop.h"
#include "Platform/PlatformLog.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

using namespace dax::platform;
using namespace dax::platform::x11;
using namespace x11test;

namespace {

constexpr int kHostX = 200, kHostY = 150;

// The test's host window, the back end in a poll loop, and one embedded
// editor window of 320 x 200 at the host's top-left corner.
class X11Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        X11_REQUIRE_DISPLAY();
        mainLoop().runUntilIdle();
        client = std::make_unique<TestClient>();
        host = client->makeTopLevel(kHostX, kHostY, 640, 480);
        std::string problem;
        backend = X11Backend::open(&loop, nullptr, problem);
        ASSERT_TRUE(backend) << problem;
    }

    void TearDown() override
    {
        windows.clear();
        if (backend) {
            EXPECT_EQ(backend->connection().errorCount(), 0) << "the back end saw X errors";
            backend.reset();
        }
        if (client) {
            client->sync();
            EXPECT_EQ(client->errors, 0);
            if (client->exists(host))
                xcb_destroy_window(client->conn, host);
            client->sync();
        }
        mainLoop().runUntilIdle();
    }

    X11Window* makeWindow(WindowKind kind, const PointRect& frame, bool embedded, bool dropFiles = false)
    {
        WindowSpec spec;
        spec.kind = kind;
        spec.frame = frame;
        spec.sink = &sink;
        spec.dropFiles = dropFiles;
        if (embedded)
            spec.parentWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(host));
        std::string problem;
        std::unique_ptr<PlatformWindow> w = backend->createWindow(spec, problem);
        EXPECT_TRUE(w) << problem;
        if (!w)
            return nullptr;
        windows.push_back(std::move(w));
        return static_cast<X11Window*>(windows.back().get());
    }

    X11Window* makeEditor(bool dropFiles = false)
    {
        return makeWindow(WindowKind::kMain, PointRect {0, 0, 320, 200}, true, dropFiles);
    }

    // Runs the poll loop (the only pump) until the sink has count events
    // named name.
    bool waitFor(const char* name, size_t count = 1, int ms = 3000)
    {
        return loop.runUntil([&] { return sink.count(name) >= count; }, ms);
    }

    void settle() { client->sync(), loop.runFor(30); }

    PollHostLoop loop;
    std::unique_ptr<TestClient> client;
    xcb_window_t host = 0;
    std::unique_ptr<X11Backend> backend;
    RecordingSink sink;
    std::vector<std::unique_ptr<PlatformWindow>> windows;
};

// A picture with something in every row and column: gradients and a frame.
void drawPattern(HeadlessSurface& s, uint8_t seed)
{
    const int w = s.pixelWidth(), h = s.pixelHeight();
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            p[0] = edge ? 255 : static_cast<uint8_t>(x + seed);
            p[1] = edge ? 0 : static_cast<uint8_t>(y * 2);
            p[2] = edge ? 0 : static_cast<uint8_t>((x ^ y) + seed);
            p[3] = 0;
        }
    s.blitRGBX(0, 0, w, h, px.data(), w * 4);
}

// Sends the headless framebuffer to a window surface in 64 x 64 tiles, as a
// renderer blits, then ends the paint.
void blitTiles(const HeadlessSurface& from, WindowSurface& to)
{
    for (int y = 0; y < from.pixelHeight(); y += 64)
        for (int x = 0; x < from.pixelWidth(); x += 64)
            to.blitRGBX(x, y, std::min(64, from.pixelWidth() - x), std::min(64, from.pixelHeight() - y),
                from.pixels() + y * from.stride() + x * 4, from.stride());
    to.flush();
}

void expectSamePixels(TestClient& client, xcb_window_t window, const HeadlessSurface& expected)
{
    const std::vector<uint32_t> got = client.readPixels(window, 0, 0, expected.pixelWidth(), expected.pixelHeight());
    ASSERT_EQ(got.size(), static_cast<size_t>(expected.pixelWidth() * expected.pixelHeight()));
    int wrong = 0;
    for (int y = 0; y < expected.pixelHeight(); ++y)
        for (int x = 0; x < expected.pixelWidth(); ++x)
            if (got[static_cast<size_t>(y) * expected.pixelWidth() + x] != expected.rgbAt(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                              << got[static_cast<size_t>(y) * expected.pixelWidth() + x]
                              << " != " << expected.rgbAt(x, y);
    EXPECT_EQ(wrong, 0);
}

// Paints the headless picture whenever the window asks.
struct Painter {
    HeadlessSurface picture {320, 200};
    int paints = 0;
    std::vector<PointRect> rects; // paintRects() of the last paint
    static void paint(void* ctx, PlatformWindow& window, const WindowEvent&)
    {
        auto* self = static_cast<Painter*>(ctx);
        ++self->paints;
        self->rects = window.paintRects();
        blitTiles(self->picture, window.surface());
    }
};

} // namespace

TEST_F(X11Editor, TheEditorWindowIsAChildOfTheHostWindowAndShowsTheFramebuffer)
{
    Painter painter;
    drawPattern(painter.picture, 7);
    sink.onPaint = &Painter::paint;
    sink.paintContext = &painter;
    X11Window* w = makeEditor();
    ASSERT_TRUE(w);
    EXPECT_EQ(client->children(host), std::vector<xcb_window_t> {w->id()});
    EXPECT_EQ(w->nativeHandle(), reinterpret_cast<void*>(static_cast<uintptr_t>(w->id())));
    // The first paint comes from the server's expose, through the host loop.
    ASSERT_TRUE(waitFor("paint"));
    const WindowEvent paint = sink.named("paint").front();
    EXPECT_EQ(realArg(paint, "x"), 0.0);
    EXPECT_EQ(realArg(paint, "width"), 320.0);
    EXPECT_EQ(realArg(paint, "height"), 200.0);
    settle();
    expectSamePixels(*client, w->id(), painter.picture);
    // The editor sits at the host's top-left corner on the desktop.
    const PointRect r = w->contentRect();
    EXPECT_EQ(r, (PointRect {kHostX, kHostY, 320, 200}));
}

TEST_F(X11Editor, InvalidationsPaintLaterAndOnlyWhatChanged)
{
    Painter painter;
    drawPattern(painter.picture, 1);
    sink.onPaint = &Painter::paint;
    sink.paintContext = &painter;
    X11Window* w = makeEditor();
    ASSERT_TRUE(waitFor("paint"));
    settle();
    sink.events.clear();
    drawPattern(painter.picture, 99);
    w->invalidate(PointRect {10, 20, 30, 40});
    w->invalidate(PointRect {50, 20, 10, 10});
    EXPECT_EQ(sink.count("paint"), 0u) << "never inside the call";
    ASSERT_TRUE(waitFor("paint"));
    const WindowEvent paint = sink.named("paint").front();
    EXPECT_EQ(realArg(paint, "x"), 10.0);
    EXPECT_EQ(realArg(paint, "y"), 20.0);
    EXPECT_EQ(realArg(paint, "width"), 50.0);
    EXPECT_EQ(realArg(paint, "height"), 40.0);
    EXPECT_EQ(painter.rects, (std::vector<PointRect> {{10, 20, 30, 40}, {50, 20, 10, 10}}));
    EXPECT_TRUE(w->paintRects().empty());
    settle();
    expectSamePixels(*client, w->id(), painter.picture);
}

// Rectangles shown apart go out apart, one put each: the image holds a new
// picture everywhere, but the window shows it only in the two rectangles
// named, not in what lies between them (shared and plain puts alike).
TEST_F(X11Editor, RectanglesShownApartGoOutApart)
{
    for (const bool plain : {false, true}) {
        X11Window* w = makeEditor();
        ASSERT_TRUE(waitFor("paint"));
        if (plain)
            w->blitter()->forcePlain();
        WindowSurface& s = w->surface();
        HeadlessSurface before(320, 200), after(320, 200);
        drawPattern(before, 21);
        drawPattern(after, 170);
        blitTiles(before, s);
        settle();
        s.beginDirectWrites();
        s.writeRGBX(0, 0, 320, 200, after.pixels(), after.stride());
        s.showWritten(10, 10, 40, 30);
        s.showWritten(250, 150, 50, 40);
        s.showWritten(20, 15, 10, 10); // inside the first: no put of its own
        EXPECT_EQ(w->blitter()->pendingRects(), (std::vector<PointRect> {{10, 10, 40, 30}, {250, 150, 50, 40}}));
        const int64_t puts = w->blitter()->putCount();
        s.flush();
        EXPECT_EQ(w->blitter()->putCount() - puts, 2) << plain;
        settle();
        HeadlessSurface expected = before;
        expected.blitRGBX(10, 10, 40, 30, after.pixels() + 10 * after.stride() + 10 * 4, after.stride());
        expected.blitRGBX(250, 150, 50, 40, after.pixels() + 150 * after.stride() + 250 * 4, after.stride());
        expectSamePixels(*client, w->id(), expected);
        windows.clear();
        settle();
        sink.events.clear();
    }
}

TEST_F(X11Editor, ThePlainPutShowsTheSamePixels)
{
    X11Window* w = makeEditor();
    ASSERT_TRUE(w);
    w->blitter()->forcePlain();
    EXPECT_EQ(w->blitter()->mode(), X11Blitter::Mode::Plain);
    EXPECT_EQ(w->pixelWidth(), 320);
    HeadlessSurface picture(320, 200);
    drawPattern(picture, 42);
    blitTiles(picture, w->surface());
    settle();
    expectSamePixels(*client, w->id(), picture);
}

// Direct writes (the renderer's tiles, written by the threads that drew
// them) show nothing until their rectangles are named and flushed; a new
// image (size, plain put) gets a new generation, and writes still land.
TEST_F(X11Editor, DirectWritesShowOnlyWhatIsNamedAndEachImageHasItsOwnGeneration)
{
    X11Window* w = makeEditor();
    ASSERT_TRUE(waitFor("paint"));
    WindowSurface& s = w->surface();
    const uint64_t first = s.directGeneration();
    EXPECT_NE(first, 0u);
    HeadlessSurface before(320, 200), after(320, 200);
    drawPattern(before, 11);
    drawPattern(after, 150);
    blitTiles(before, s);
    settle();
    // Two threads write the two halves of the new picture.
    s.beginDirectWrites();
    std::thread top([&] { s.writeRGBX(0, 0, 320, 100, after.pixels(), after.stride()); });
    std::thread bottom([&] { s.writeRGBX(0, 100, 320, 100, after.pixels() + 100 * after.stride(), after.stride()); });
    top.join();
    bottom.join();
    s.flush();
    settle();
    expectSamePixels(*client, w->id(), before);
    s.showWritten(0, 0, 320, 100);
    s.flush();
    settle();
    HeadlessSurface half = before;
    half.blitRGBX(0, 0, 320, 100, after.pixels(), after.stride());
    expectSamePixels(*client, w->id(), half);
    s.showWritten(-50, 100, 1000, 1000); // cut to the image
    s.flush();
    settle();
    expectSamePixels(*client, w->id(), after);

    w->setFrame(PointRect {0, 0, 400, 260});
    const uint64_t resized = s.directGeneration();
    EXPECT_NE(resized, 0u);
    EXPECT_NE(resized, first);
    w->blitter()->forcePlain();
    const uint64_t plain = s.directGeneration();
    EXPECT_NE(plain, 0u);
    EXPECT_NE(plain, resized);
    HeadlessSurface big(400, 260);
    drawPattern(big, 200);
    s.beginDirectWrites();
    s.writeRGBX(0, 0, 400, 260, big.pixels(), big.stride());
    s.showWritten(0, 0, 400, 260);
    s.flush();
    settle();
    expectSamePixels(*client, w->id(), big);
    EXPECT_EQ(HeadlessSurface(10, 10).directGeneration(), 0u) << "memory of the test's: plain blits only";
}

TEST_F(X11Editor, PointerInputReachesTheSinkInGlobalPoints)
{
    X11Window* w = makeEditor();
    ASSERT_TRUE(waitFor("paint"));
    sink.events.clear();
    client->motion(kHostX + 30, kHostY + 40);
    ASSERT_TRUE(waitFor("mouse-move"));
    WindowEvent move = sink.named("mouse-move").back();
    EXPECT_EQ(realArg(move, "x"), kHostX + 30.0);
    EXPECT_EQ(realArg(move, "y"), kHostY + 40.0);
    EXPECT_EQ(intArg(move, "is-button-l"), 0);

    // A double click: two presses within the interval.
    client->click(1);
    client->click(1);
    ASSERT_TRUE(waitFor("mouse-button", 4));
    std::vector<WindowEvent> buttons = sink.named("mouse-button");
    EXPECT_EQ(intArg(buttons[0], "button"), 76);
    EXPECT_EQ(intArg(buttons[0], "is-button-down"), 1);
    EXPECT_EQ(intArg(buttons[0], "is-button-l"), 1);
    EXPECT_EQ(intArg(buttons[0], "is-double-click"), 0);
    EXPECT_EQ(intArg(buttons[1], "is-button-down"), 0);
    EXPECT_EQ(intArg(buttons[1], "is-button-l"), 0);
    EXPECT_EQ(intArg(buttons[2], "is-double-click"), 1);
    EXPECT_EQ(realArg(buttons[2], "x"), kHostX + 30.0);

    // Right, middle, the wheel both ways and the two extra buttons.
    sink.events.clear();
    client->click(3);
    client->click(2);
    client->click(4);
    client->click(5);
    client->click(8);
    client->click(9);
    ASSERT_TRUE(waitFor("mouse-xbutton", 4));
    buttons = sink.named("mouse-button");
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(intArg(buttons[0], "button"), 82);
    EXPECT_EQ(intArg(buttons[0], "is-button-r"), 1);
    EXPECT_EQ(intArg(buttons[2], "button"), 2);
    const std::vector<WindowEvent> wheels = sink.named("mouse-wheel");
    ASSERT_EQ(wheels.size(), 2u) << "the wheel's releases raise nothing";
    EXPECT_EQ(intArg(wheels[0], "delta"), 1);
    EXPECT_EQ(intArg(wheels[1], "delta"), -1);
    const std::vector<WindowEvent> extra = sink.named("mouse-xbutton");
    EXPECT_EQ(intArg(extra[0], "button"), 3);
    EXPECT_EQ(intArg(extra[0], "xbutton"), 2);
    EXPECT_EQ(intArg(extra[2], "button"), 4);
    EXPECT_EQ(intArg(extra[2], "xbutton"), 1);

    // A drag carries the held button; leaving the window is an exit.
    sink.events.clear();
    client->button(1, true);
    client->motion(kHostX + 35, kHostY + 45);
    client->button(1, false);
    ASSERT_TRUE(waitFor("mouse-button", 2));
    move = sink.named("mouse-move").back();
    EXPECT_EQ(intArg(move, "is-button-l"), 1);
    client->motion(kHostX + 500, kHostY + 400); // in the host, outside the editor
    EXPECT_TRUE(waitFor("mouse-exit"));
    (void)w;
}

TEST_F(X11Editor, KeysReachTheFocusedWindowWithTheirOwnCharacters)
{
    X11Window* w = makeEditor();
    ASSERT_TRUE(waitFor("paint"));
    sink.focus = w;
    client->motion(kHostX + 10, kHostY + 10);
    backend->focusContentView(w->nativeHandle());
    settle();
    xcb_get_input_focus_reply_t* f =
        xcb_get_input_focus_reply(client->conn, xcb_get_input_focus(client->conn), nullptr);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->focus, w->id());
    free(f);
    sink.events.clear();
    client->tap(XKB_KEY_a);
    client->tap(XKB_KEY_Return);
    client->key(XKB_KEY_Control_L, true);
    client->tap(XKB_KEY_z);
    client->key(XKB_KEY_Control_L, false);
    client->key(XKB_KEY_Shift_L, true);
    client->tap(XKB_KEY_Insert);
    client->key(XKB_KEY_Shift_L, false);
    ASSERT_TRUE(waitFor("key-press", 4));
    // Modifier keys carry no character and raise nothing.
    const std::vector<WindowEvent> keys = sink.named("key-press");
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(intArg(keys[0], "keycode"), 'a');
    EXPECT_EQ(intArg(keys[1], "keycode"), 0xE006);
    EXPECT_EQ(intArg(keys[2], "keycode"), 'z');
    EXPECT_EQ(intArg(keys[2], "is-ctrl"), 1);
    EXPECT_EQ(intArg(keys[2], "is-shift"), 0);
    EXPECT_EQ(intArg(keys[3], "keycode"), 0xE002);
    EXPECT_EQ(intArg(keys[3], "is-shift"), 1);
    EXPECT_EQ(intArg(keys[3], "is-ctrl"), 0);

    // No window of ours holds the key focus: the host gets the key and the
    // input focus back.
    sink.focus = nullptr;
    sink.events.clear();
    client->clearEvents();
    client->tap(XKB_KEY_b);
    settle();
    EXPECT_EQ(sink.count("key-press"), 0u);
    f = xcb_get_input_focus_reply(client->conn, xcb_get_input_focus(client->conn), nullptr);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->focus, host);
    free(f);
}

// A pop-up list takes the keyboard while it is open (Escape closes it); when
// it goes with the keyboard still its, the keyboard goes back to the host's
// window, not to the screen's root, where no window would have it.
TEST_F(X11Editor, APopUpThatTookTheKeyboardHandsItToTheHostWhenItGoes)
{
    WindowSpec spec;
    spec.kind = WindowKind::kPopup;
    spec.frame = PointRect {300, 200, 120, 90};
    spec.sink = &sink;
    spec.hostWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(host));
    std::string problem;
    windows.push_back(backend->createWindow(spec, problem));
    ASSERT_TRUE(windows.back()) << problem;
    auto* popup = static_cast<X11Window*>(windows.back().get());
    backend->focusContentView(popup->nativeHandle());
    settle();
    auto focused = [&] {
        xcb_get_input_focus_reply_t* f =
            xcb_get_input_focus_reply(client->conn, xcb_get_input_focus(client->conn), nullptr);
        const xcb_window_t id = f ? f->focus : xcb_window_t(XCB_WINDOW_NONE);
        free(f);
        return id;
    };
    EXPECT_EQ(focused(), popup->id());
    windows.clear();
    settle();
    EXPECT_EQ(focused(), host);
}

// A pop-up list holds the pointer while it is shown. A press anywhere but in
// a window of ours (the host's window beside the editor, another program's
// window) reaches it as "deactivate-window", not as a press; the wheel
// there turns nothing away; presses in the list and in the editor reach
// them as ever. The keyboard focus going to another program's window
// deactivates it too, moving between the editor's windows does not. The
// pointer is free once the list goes, and a pop-up that is no list never
// holds it.
TEST_F(X11Editor, APopUpListHearsTheUserTurnToAnotherWindowAsADeactivation)
{
    X11Window* editor = makeEditor();
    RecordingSink listSink;
    WindowSpec spec;
    spec.kind = WindowKind::kPopup;
    spec.frame = PointRect {300, 400, 120, 90};
    spec.sink = &listSink;
    spec.hostWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(host));
    spec.closesOnDeactivation = true;
    std::string problem;
    windows.push_back(backend->createWindow(spec, problem));
    ASSERT_TRUE(windows.back()) << problem;
    auto* list = static_cast<X11Window*>(windows.back().get());
    const xcb_window_t other = client->makeTopLevel(1000, 100, 200, 200);
    settle();
    const auto pointerFree = [&] {
        xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(client->conn,
            xcb_grab_pointer(client->conn, 0, client->root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool granted = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        free(r);
        if (granted)
            xcb_ungrab_pointer(client->conn, XCB_CURRENT_TIME);
        client->sync();
        return granted;
    };
    const auto presses = [](const RecordingSink& s) {
        size_t n = 0;
        for (const WindowEvent& e : s.named("mouse-button"))
            n += intArg(e, "is-button-down") == 1;
        return n;
    };
    EXPECT_FALSE(pointerFree()) << "the list holds the pointer";

    client->motion(330, 420);
    client->click(1);
    EXPECT_TRUE(loop.runUntil([&] { return presses(listSink) == 1; }, 3000)) << "a press in the list";
    client->motion(kHostX + 30, kHostY + 40);
    client->click(1);
    EXPECT_TRUE(loop.runUntil([&] { return presses(sink) == 1; }, 3000)) << "a press in the editor";
    backend->focusContentView(list->nativeHandle());
    settle();
    backend->focusContentView(editor->nativeHandle());
    settle();
    client->motion(kHostX + 500, kHostY + 400);
    client->click(4);
    settle();
    loop.runFor(100);
    EXPECT_EQ(listSink.count("deactivate-window"), 0u);
    EXPECT_EQ(listSink.count("mouse-wheel"), 0u) << "the wheel outside the editor";

    struct Spot {
        const char* what;
        int x, y;
    };
    for (const Spot& spot : {Spot {"the host's window beside the editor", kHostX + 500, kHostY + 400},
             Spot {"another program's window", 1100, 200}}) {
        SCOPED_TRACE(spot.what);
        listSink.events.clear();
        sink.events.clear();
        client->motion(spot.x, spot.y);
        client->click(1);
        EXPECT_TRUE(loop.runUntil([&] { return listSink.count("deactivate-window") == 1; }, 3000));
        EXPECT_EQ(presses(listSink), 0u);
        EXPECT_EQ(presses(sink), 0u);
    }

    listSink.events.clear();
    backend->focusContentView(list->nativeHandle());
    settle();
    xcb_set_input_focus(client->conn, XCB_INPUT_FOCUS_PARENT, other, XCB_CURRENT_TIME);
    client->sync();
    EXPECT_TRUE(loop.runUntil([&] { return listSink.count("deactivate-window") == 1; }, 3000))
        << "the focus given to another program's window";

    windows.pop_back();
    settle();
    EXPECT_TRUE(pointerFree()) << "the pointer held after the list went";
    spec.closesOnDeactivation = false;
    windows.push_back(backend->createWindow(spec, problem));
    ASSERT_TRUE(windows.back()) << problem;
    settle();
    EXPECT_TRUE(pointerFree()) << "a pop-up that is no list holds the pointer";
    xcb_destroy_window(client->conn, other);
}

TEST_F(X11Editor, AFileDropGivesDecodedPaths)
{
    X11Window* w = makeEditor(true);
    ASSERT_TRUE(waitFor("paint"));
    xcb_connection_t* c = client->conn;
    // The test plays the drag source with a window of its own.
    const xcb_window_t source = client->makeTopLevel(0, 0, 10, 10);
    const xcb_atom_t selection = client->atom("XdndSelection");
    const xcb_atom_t uriList = client->atom("text/uri-list");
    xcb_set_selection_owner(c, source, selection, XCB_CURRENT_TIME);
    auto send = [&](const char* type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4) {
        xcb_client_message_event_t m {};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w->id();
        m.type = client->atom(type);
        m.data.data32[0] = source;
        m.data.data32[1] = d1;
        m.data.data32[2] = d2;
        m.data.data32[3] = d3;
        m.data.data32[4] = d4;
        xcb_send_event(c, 0, w->id(), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        client->sync();
    };
    // XdndAware says which version the window speaks.
    xcb_get_property_reply_t* aware = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w->id(), client->atom("XdndAware"), XCB_ATOM_ATOM, 0, 1), nullptr);
    ASSERT_TRUE(aware);
    EXPECT_EQ(*static_cast<uint32_t*>(xcb_get_property_value(aware)), 5u);
    free(aware);

    send("XdndEnter", 5u << 24, uriList, 0, 0);
    send("XdndPosition", 0, uint32_t(kHostX + 40) << 16 | uint32_t(kHostY + 50), XCB_CURRENT_TIME,
        client->atom("XdndActionCopy"));
    const std::string data = "file:///tmp/My%20Song.wav\r\nhttp://example.invalid/x\r\nfile:///tmp/b%2Bc\r\n";
    bool sawStatus = false, accepted = false, finished = false;
    auto serveSource = [&] {
        client->pump();
        for (xcb_generic_event_t* e : client->events) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == client->atom("XdndStatus")) {
                    sawStatus = true;
                    accepted = (m->data.data32[1] & 1u) != 0;
                } else if (m->type == client->atom("XdndFinished")) {
                    finished = true;
                }
            } else if (type == XCB_SELECTION_REQUEST) {
                auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property, uriList, 8,
                    static_cast<uint32_t>(data.size()), data.data());
                xcb_selection_notify_event_t n {};
                n.response_type = XCB_SELECTION_NOTIFY;
                n.requestor = r->requestor;
                n.selection = r->selection;
                n.target = r->target;
                n.property = r->property;
                n.time = r->time;
                xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
                xcb_flush(c);
            }
        }
        client->clearEvents();
    };
    ASSERT_TRUE(loop.runUntil(
        [&] {
            serveSource();
            return sawStatus;
        },
        3000));
    EXPECT_TRUE(accepted);
    send("XdndDrop", 0, XCB_CURRENT_TIME, 0, 0);
    ASSERT_TRUE(loop.runUntil(
        [&] {
            serveSource();
            return finished && sink.count("drop-files") == 1;
        },
        3000));
    const WindowEvent drop = sink.named("drop-files").front();
    EXPECT_EQ(intArg(drop, "count"), 2);
    EXPECT_EQ(textArg(drop, "0"), "/tmp/My Song.wav");
    EXPECT_EQ(textArg(drop, "1"), "/tmp/b+c");
    EXPECT_EQ(realArg(drop, "x"), kHostX + 40.0);
    EXPECT_EQ(realArg(drop, "y"), kHostY + 50.0);

    // A drop message from a window that never entered is ignored.
    send("XdndDrop", 0, XCB_CURRENT_TIME, 0, 0);
    settle();
    EXPECT_EQ(sink.count("drop-files"), 1u);
    xcb_destroy_window(c, source);
}

TEST_F(X11Editor, PopupsAreOverrideRedirectAtRootPositionsAndOthersAreTransientTopLevels)
{
    X11Window* editor = makeEditor();
    ASSERT_TRUE(editor);
    X11Window* popup = makeWindow(WindowKind::kPopup, PointRect {250, 300, 120, 80}, false);
    ASSERT_TRUE(popup);
    settle();
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(client->conn, xcb_get_window_attributes(client->conn, popup->id()), nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->override_redirect, 1);
    EXPECT_EQ(a->map_state, XCB_MAP_STATE_VIEWABLE);
    free(a);
    int x = 0, y = 0;
    client->rootPosition(popup->id(), x, y);
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 300);
    EXPECT_EQ(popup->contentRect(), (PointRect {250, 300, 120, 80}));

    // A modal window of its own: transient for the host's top-level, marked.
    WindowSpec spec;
    spec.kind = WindowKind::kOther;
    spec.level = kLevelModal;
    spec.owner = editor;
    spec.frame = PointRect {100, 100, 200, 150};
    spec.sink = &sink;
    std::string problem;
    windows.push_back(backend->createWindow(spec, problem));
    auto* modal = static_cast<X11Window*>(windows.back().get());
    ASSERT_TRUE(modal) << problem;
    settle();
    xcb_get_property_reply_t* t = xcb_get_property_reply(client->conn,
        xcb_get_property(client->conn, 0, modal->id(), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
    ASSERT_TRUE(t);
    ASSERT_EQ(xcb_get_property_value_length(t), 4);
    EXPECT_EQ(*static_cast<xcb_window_t*>(xcb_get_property_value(t)), host);
    free(t);
    xcb_get_property_reply_t* s = xcb_get_property_reply(client->conn,
        xcb_get_property(client->conn, 0, modal->id(), client->atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 4), nullptr);
    ASSERT_TRUE(s);
    ASSERT_EQ(xcb_get_property_value_length(s), 4);
    EXPECT_EQ(*static_cast<xcb_atom_t*>(xcb_get_property_value(s)), client->atom("_NET_WM_STATE_MODAL"));
    free(s);
    // Its size is the layout's, not the user's: a window manager reads its
    // smallest and largest size as that size, also after it changed.
    for (const PointRect& frame : {spec.frame, PointRect {100, 100, 260, 90}}) {
        modal->setFrame(frame);
        settle();
        const std::vector<uint32_t> hints = client->property32(modal->id(), "WM_NORMAL_HINTS");
        ASSERT_EQ(hints.size(), 18u);
        EXPECT_EQ(hints[0] & (16u | 32u), 16u | 32u) << "PMinSize | PMaxSize";
        EXPECT_EQ((std::vector<uint32_t> {hints[5], hints[6], hints[7], hints[8]}),
            (std::vector<uint32_t> {uint32_t(frame.width), uint32_t(frame.height), uint32_t(frame.width),
                uint32_t(frame.height)}));
    }

    // An embedded window must be a main window.
    spec.kind = WindowKind::kPopup;
    spec.parentWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(host));
    EXPECT_FALSE(backend->createWindow(spec, problem));
    EXPECT_FALSE(problem.empty());
}

// Lines the platform layer logs while a test captures them.
std::vector<std::string>& capturedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// A window manager that says it tells the frames of new windows but leaves
// the request unanswered holds the host's thread once: the next window is
// made with what it said last (no frame) without asking it again.
TEST_F(X11Editor, AWindowManagerThatLeavesTheFrameRequestUnansweredIsWaitedForOnce)
{
    // Its signs on the root, as a window manager leaves them: a check
    // window naming itself, and the frame request among what it supports.
    xcb_connection_t* c = client->conn;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t check = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, check, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t checkAtom = client->atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supported = client->atom("_NET_SUPPORTED");
    const xcb_atom_t request = client->atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32, 1, &request);
    client->sync();
    capturedLines().clear();
    setPlatformLogSink([](const char* line) { capturedLines().emplace_back(line); });

    WindowSpec spec;
    spec.kind = WindowKind::kOther;
    spec.frame = PointRect {100, 100, 200, 150};
    spec.sink = &sink;
    EXPECT_EQ(backend->decorationFor(spec), Insets {});
    EXPECT_EQ(
        capturedLines(), std::vector<std::string> {"X11: the window manager did not tell the frame of a new window"});
    EXPECT_EQ(backend->decorationFor(spec), Insets {});
    EXPECT_EQ(capturedLines().size(), 1u) << "asked and waited for again";

    setPlatformLogSink(nullptr);
    xcb_delete_property(c, root, checkAtom);
    xcb_delete_property(c, root, supported);
    xcb_destroy_window(c, check);
    client->sync();
}

TEST_F(X11Editor, ASizeChangeResizesTheChildAndRemovingTheWindowsLeavesTheHosts)
{
    X11Window* editor = makeEditor();
    makeWindow(WindowKind::kHelper, PointRect {10, 10, 50, 50}, false);
    ASSERT_TRUE(editor);
    editor->setFrame(PointRect {999, 999, 400, 260}); // the origin is the host's business
    settle();
    const xcb_get_geometry_reply_t g = client->geometry(editor->id());
    EXPECT_EQ(g.width, 400);
    EXPECT_EQ(g.height, 260);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(editor->pixelWidth(), 400);
    EXPECT_EQ(editor->pixelHeight(), 260);
    std::vector<xcb_window_t> ours;
    for (auto& w : windows)
        ours.push_back(static_cast<X11Window*>(w.get())->id());
    windows.clear();
    settle();
    for (xcb_window_t id : ours)
        EXPECT_FALSE(client->exists(id));
    EXPECT_TRUE(client->exists(host));
    EXPECT_TRUE(client->children(host).empty());
    EXPECT_EQ(sink.count("close-window"), 0u) << "the owner closed them";
}

TEST_F(X11Editor, AHostWindowDestroyedFirstLeavesTheEditorsCallsHarmless)
{
    X11Window* editor = makeEditor();
    ASSERT_TRUE(waitFor("paint"));
    xcb_destroy_window(client->conn, host);
    client->sync();
    ASSERT_TRUE(waitFor("close-window"));
    const size_t events = sink.events.size();
    HeadlessSurface picture(320, 200);
    drawPattern(picture, 3);
    editor->invalidate(PointRect {0, 0, 10, 10});
    editor->setFrame(PointRect {0, 0, 100, 100});
    blitTiles(picture, editor->surface());
    editor->focus();
    editor->orderFront();
    (void)editor->contentRect();
    backend->focusContentView(editor->nativeHandle());
    loop.runFor(50);
    EXPECT_EQ(sink.events.size(), events) << "nothing more is raised";
    EXPECT_EQ(sink.count("close-window"), 1u);
    EXPECT_EQ(editor->surface().directGeneration(), 0u) << "no direct writes into a lost window";
    windows.clear(); // the tree goes: no request for the lost window
    settle();
}

// The host may destroy its window while a blit of ours is on its way: the
// server refuses the blit after the window went, and that refusal arrives
// behind the window's destroy notice. It is no fault of the editor's and is
// not counted as one (the fixture checks the back end saw no X errors).
TEST_F(X11Editor, ABlitOnItsWayWhenTheHostDestroysItsWindowIsNoError)
{
    X11Window* editor = makeEditor();
    ASSERT_TRUE(waitFor("paint"));
    HeadlessSurface picture(320, 200);
    drawPattern(picture, 5);
    xcb_destroy_window(client->conn, host);
    client->sync();
    // The editor has not learnt of it yet: its blit goes out to a window the
    // server no longer has.
    blitTiles(picture, editor->surface());
    backend->connection().sync();
    ASSERT_TRUE(waitFor("close-window"));
    loop.runFor(50);
    EXPECT_EQ(backend->connection().errorCount(), 0);
    windows.clear();
    settle();
}

TEST_F(X11Editor, TheContentScaleDividesPositionsAndRaisesUpdatePixelSize)
{
    X11Window* editor = makeEditor();
    ASSERT_TRUE(waitFor("paint"));
    EXPECT_EQ(editor->backingScale(), 1.0);
    backend->setContentScale(2.0);
    EXPECT_EQ(sink.count("update-pixel-size"), 1u);
    EXPECT_EQ(editor->backingScale(), 2.0);
    backend->setContentScale(2.0);
    EXPECT_EQ(sink.count("update-pixel-size"), 1u) << "no change, no event";
    sink.events.clear();
    client->motion(kHostX + 40, kHostY + 60);
    ASSERT_TRUE(waitFor("mouse-move"));
    const WindowEvent move = sink.named("mouse-move").back();
    EXPECT_EQ(realArg(move, "x"), (kHostX + 40) / 2.0);
    EXPECT_EQ(realArg(move, "y"), (kHostY + 60) / 2.0);
    // A size in points becomes twice as many pixels.
    editor->setFrame(PointRect {0, 0, 100, 50});
    settle();
    EXPECT_EQ(client->geometry(editor->id()).width, 200);
    EXPECT_EQ(editor->contentRect(), (PointRect {kHostX / 2.0, kHostY / 2.0, 100, 50}));
}

TEST_F(X11Editor, ScreensPointerAndCursor)
{
    std::vector<Screen> all = backend->screens();
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(all.front().isMain);
    EXPECT_EQ(all.front().frame.x, 0.0);
    EXPECT_EQ(all.front().frame.y, 0.0);
    EXPECT_EQ(all.front().frame.width, client->screen->width_in_pixels);
    EXPECT_EQ(all.front().visibleFrame, all.front().frame) << "no work area published";
    // A desktop's work area cuts the visible frame.
    const xcb_atom_t workarea = client->atom("_NET_WORKAREA");
    const uint32_t area[4] = {0, 30, 800, 500};
    xcb_change_property(client->conn, XCB_PROP_MODE_REPLACE, client->root, workarea, XCB_ATOM_CARDINAL, 32, 4, area);
    client->sync();
    all = backend->screens();
    EXPECT_EQ(all.front().visibleFrame, (PointRect {0, 30, 800, 500}));
    xcb_delete_property(client->conn, client->root, workarea);
    client->sync();

    backend->movePointer(321, 123);
    client->sync();
    const InputState s = backend->readInputState();
    EXPECT_EQ(s.x, 321.0);
    EXPECT_EQ(s.y, 123.0);
    EXPECT_FALSE(s.isButtonLeft);
    backend->setPointerVisible(false);
    backend->setPointerVisible(false);
    backend->setPointerVisible(true);
}

// Timers and posts from a worker thread run through the test's poll loop
// alone, and a render-timer tick repaints what it changed.
TEST_F(X11Editor, TimerTicksAndWorkerPostsRunThroughTheHostLoop)
{
    Painter painter;
    drawPattern(painter.picture, 5);
    sink.onPaint = &Painter::paint;
    sink.paintContext = &painter;
    X11Window* editor = makeEditor();
    ASSERT_TRUE(waitFor("paint"));
    settle();
    sink.events.clear();
    struct Tick {
        X11Window* window;
        Painter* painter;
        int ticks = 0;
    } tick {editor, &painter};
    uint64_t timer = 0;
    ASSERT_EQ(mainLoop().installTimer(
                  0.01, 0.01,
                  [](void* ctx) {
                      auto* t = static_cast<Tick*>(ctx);
                      if (++t->ticks == 2) {
                          drawPattern(t->painter->picture, 77);
                          t->window->invalidate(PointRect {0, 0, 320, 200});
                      }
                  },
                  &tick, timer),
        0);
    std::atomic<int> posted {0};
    std::thread([&] {
        for (int i = 0; i < 10; ++i)
            mainLoop().post([](void* ctx, uint64_t) { ++*static_cast<std::atomic<int>*>(ctx); }, &posted, 0);
    }).join();
    ASSERT_TRUE(loop.runUntil([&] { return posted == 10 && tick.ticks >= 3 && sink.count("paint") >= 1; }, 5000));
    mainLoop().removeTimer(timer);
    settle();
    expectSamePixels(*client, editor->id(), painter.picture);
}

// The desktop runner's event pump takes the editor's own X events and
// dispatches them as the host loop would.
TEST_F(X11Editor, TheEventPumpTakesTheEditorsOwnEvents)
{
    X11Window* editor = makeEditor();
    ASSERT_TRUE(editor);
    client->sync();
    backend->connection().sync(); // the expose is now in the back end's queue
    setDesktopEventSource(backend.get());
    DesktopEvent event;
    int taken = 0;
    while (desktop().takeEvent(false, event)) {
        desktop().sendEvent(event);
        ++taken;
    }
    setDesktopEventSource(nullptr);
    EXPECT_GE(taken, 1);
    EXPECT_EQ(sink.count("paint"), 1u);
    EXPECT_FALSE(desktop().takeEvent(false, event)) << "no source, no events";
}
