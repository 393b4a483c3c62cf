#pragma once
// What the X11 tests share: a display check (without a display the tests are
// skipped, unless DAX_REQUIRE_X11=1 says a display must be there, as the test
// script does under Xvfb) and a window-manager check for the tests that need
// one, the test's own connection with a top-level window that plays the
// host's window, XTest input, pixel read-back, what a window manager tells
// of the windows it manages, and a window sink that records the events it
// receives.
#include "Platform/HostLoop.h"
#include "Platform/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace x11test {

// True when a display can be opened. Otherwise skips the test, or fails it
// when DAX_REQUIRE_X11=1.
bool haveDisplay();

#define X11_REQUIRE_DISPLAY()                                                                                          \
    do {                                                                                                               \
        if (!x11test::haveDisplay()) {                                                                                 \
            const char* req = std::getenv("DAX_REQUIRE_X11");                                                          \
            if (req && std::string(req) == "1")                                                                        \
                FAIL() << "DAX_REQUIRE_X11=1 but no X display can be opened";                                          \
            GTEST_SKIP() << "no X display";                                                                            \
        }                                                                                                              \
    } while (0)

// True when a window manager runs on the display (its check window named on
// the root, _NET_SUPPORTING_WM_CHECK). Where own-display started one beside
// the program (DAX_WINDOW_MANAGER set) it is waited for, up to a minute on a
// loaded machine. Otherwise skips the test, or fails it when
// DAX_REQUIRE_X11=1.
bool haveWindowManager();

#define X11_REQUIRE_WINDOW_MANAGER()                                                                                   \
    do {                                                                                                               \
        X11_REQUIRE_DISPLAY();                                                                                         \
        if (!x11test::haveWindowManager()) {                                                                           \
            const char* req = std::getenv("DAX_REQUIRE_X11");                                                          \
            if (req && std::string(req) == "1")                                                                        \
                FAIL() << "DAX_REQUIRE_X11=1 but no window manager runs on the display "                              \
                          "(own-display --window-manager starts openbox)";                                             \
            GTEST_SKIP() << "no window manager";                                                                       \
        }                                                                                                              \
    } while (0)

// A rectangle of root pixels.
struct RootRect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(const RootRect& r) const
    {
        return r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
    }
    bool intersects(const RootRect& r) const
    {
        return r.x < right() && x < r.right() && r.y < bottom() && y < r.bottom();
    }
    bool operator==(const RootRect&) const = default;
};

// The test's own connection: plays the host (its top-level window) and the
// user (XTest), and reads pixels back.
class TestClient {
public:
    TestClient();
    ~TestClient();
    xcb_connection_t* conn = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t root = 0;

    // A mapped top-level at root (x, y).
    xcb_window_t makeTopLevel(int x, int y, int w, int h);
    std::vector<xcb_window_t> children(xcb_window_t window);
    bool exists(xcb_window_t window);
    xcb_get_geometry_reply_t geometry(xcb_window_t window);
    // Root position of a window's top-left corner.
    void rootPosition(xcb_window_t window, int& x, int& y);
    // Where the pointer is on the root window.
    void pointer(int& rootX, int& rootY);
    // Pixels of a window as red | green << 8 | blue << 16, rows top first.
    std::vector<uint32_t> readPixels(xcb_window_t window, int x, int y, int w, int h);
    xcb_atom_t atom(const char* name);
    void sync();
    // A property's 32-bit items (at most 64), none when it is missing.
    std::vector<uint32_t> property32(xcb_window_t window, const char* name);
    // A property's bytes, empty when it is missing.
    std::string propertyText(xcb_window_t window, xcb_atom_t name);
    // Every window under window, depth first.
    std::vector<xcb_window_t> windowsUnder(xcb_window_t window);
    bool isViewable(xcb_window_t window);

    // ---- as a window manager has it ----
    // A top-level as a program asks a window manager for it: titled, its
    // content at (x, y) of the root (USPosition, static gravity), mapped.
    xcb_window_t makeClientTopLevel(int x, int y, int w, int h, const char* title);
    // The root's child that holds window: the window manager's frame of a
    // top-level it manages (the window itself without one).
    xcb_window_t frameOf(xcb_window_t window);
    // WM_STATE's state (1 normal, 3 iconic); 0 while the window manager
    // has not taken the window.
    uint32_t wmState(xcb_window_t window);
    // The window's content and its frame, root pixels.
    RootRect contentRect(xcb_window_t window);
    RootRect frameRect(xcb_window_t window);
    // The current desktop's work area (the screen without panels).
    RootRect workArea();
    // Sends the window manager a message about window (the root's
    // redirection, as EWMH asks).
    void sendToWindowManager(xcb_window_t window, const char* type, uint32_t d0, uint32_t d1 = 0, uint32_t d2 = 0,
        uint32_t d3 = 0);
    // Returns once the window manager has handled every message sent to it
    // before: it answers a frame-extents request for a window of our own, in
    // order, within timeoutMs.
    bool windowManagerCaughtUp(int timeoutMs = 20000);

    // ---- XTest ----
    void motion(int rootX, int rootY);
    // A move by (dx, dy) from wherever the pointer is, as a mouse moves it.
    void motionBy(int dx, int dy);
    void button(uint8_t button, bool down);
    void click(uint8_t b) { button(b, true), button(b, false); }
    void key(uint32_t keysym, bool down);
    void tap(uint32_t keysym) { key(keysym, true), key(keysym, false); }
    uint8_t keycodeOf(uint32_t keysym);
    // Maps a key code that has no keysym to keysym (the keyboard's map
    // changes for every client); returns it, 0 when none is free.
    uint8_t mapSpareKey(uint32_t keysym);

    // X errors and events the test's connection received (drained by pump()).
    int errors = 0;
    std::vector<xcb_generic_event_t*> events;
    void pump();
    void clearEvents();
};

// Records every event of the windows it owns.
class RecordingSink : public dax::platform::WindowSink {
public:
    void onWindowEvent(dax::platform::PlatformWindow& window, const dax::platform::WindowEvent& event) override;
    dax::platform::PlatformWindow* keyFocusWindow() override { return focus; }

    // The events named name, in order.
    std::vector<dax::platform::WindowEvent> named(const std::string& name) const;
    size_t count(const std::string& name) const { return named(name).size(); }

    std::vector<dax::platform::WindowEvent> events;
    dax::platform::PlatformWindow* focus = nullptr;
    // Called for each "paint" (a test's painter).
    void (*onPaint)(
        void* ctx, dax::platform::PlatformWindow& window, const dax::platform::WindowEvent& event) = nullptr;
    void* paintContext = nullptr;
};

int64_t intArg(const dax::platform::WindowEvent& event, const char* name, int64_t fallback = -999);
double realArg(const dax::platform::WindowEvent& event, const char* name, double fallback = -999.0);
std::string textArg(const dax::platform::WindowEvent& event, const char* name);

} // namespace x11test
