#pragma once
// What the X11 tests share: a display check (without a display the tests are
// skipped, unless DAX_REQUIRE_X11=1 says a display must be there, as the test
// script does under Xvfb), the test's own connection with a top-level window
// that plays the host's window, XTest input, pixel read-back, and a window
// sink that records the events it receives.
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
