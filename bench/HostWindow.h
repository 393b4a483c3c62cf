// A top-level window of a benchmark's own X connection: the host's window
// that an editor view is attached into, as a host gives one.
//
// Ownership: owns its connection and window; both go with it.
// Threads: the thread that made it.
#pragma once

#include <cstdlib>
#include <xcb/xcb.h>

namespace benchhost {

struct HostWindow {
    HostWindow()
    {
        conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        id = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, 1900, 1060, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(conn, id);
        // A round trip: the window exists on the server before it is used.
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    }
    ~HostWindow()
    {
        if (id)
            xcb_destroy_window(conn, id);
        xcb_disconnect(conn);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    xcb_connection_t* conn = nullptr;
    xcb_window_t id = 0;
};

} // namespace benchhost
