/*
 * Gives the tests a second X client with its own connection, so they can check what the server and
 * the window manager really hold, apart from the back end's own view. Requests are queued by xcb;
 * sync() makes a round trip and then pump() sorts what arrived into an error count and an event
 * list that the client owns until clearEvents(). Queries return copies and fall back to empty,
 * zero or -1 values when the server gives no reply. Input is faked through the XTEST extension,
 * and a recording sink with small argument readers serves the tests of window events.
 */
#include "X11TestSupport.h"
#include <cstdlib>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <xcb/xtest.h>

namespace x11test {

namespace {

// A busy server may refuse a connection for a moment: retry a few times.
xcb_connection_t* connect(int* screenNumber)
{
    // xcb_connect() returns an object even on failure, and that too must be disconnected. The
    // waits double from 2 ms to 128 ms, 254 ms in all; the last try is returned as it is, so the
    // caller has to check it for an error.
    xcb_connection_t* c = nullptr;
    for (int attempt = 0; attempt < 7; ++attempt) {
        c = xcb_connect(nullptr, screenNumber);
        if (!xcb_connection_has_error(c))
            return c;
        xcb_disconnect(c);
        usleep(2000u << attempt);
    }
    return xcb_connect(nullptr, screenNumber);
}

} // namespace

bool haveDisplay()
{
    // Worked out once per process and then remembered. With DISPLAY unset the answer is no at
    // once, without the retries.
    static const bool have = [] {
        if (!std::getenv("DISPLAY"))
            return false;
        xcb_connection_t* c = connect(nullptr);
        const bool ok = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        return ok;
    }();
    return have;
}

bool haveWindowManager()
{
    // Also worked out once, so a window manager that starts after a negative answer goes
    // unnoticed. The display is checked first because TestClient expects a working connection.
    static const bool have = [] {
        if (!haveDisplay())
            return false;
        TestClient client;
        // Started beside the program, it may take a while on a loaded
        // machine; otherwise one look.
        const bool started = std::getenv("DAX_WINDOW_MANAGER") != nullptr;
        // Without the variable the deadline is already reached after the first look, so the loop
        // ends there.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(started ? 60 : 0);
        for (;;) {
            const std::vector<uint32_t> check = client.property32(client.root, "_NET_SUPPORTING_WM_CHECK");
            // The root property names a window that must carry the same property pointing to
            // itself. A value left behind by a window manager that has ended fails this, as its
            // window is gone.
            if (!check.empty() && client.property32(check[0], "_NET_SUPPORTING_WM_CHECK") == check)
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }();
    return have;
}

// Needs a reachable display, since a failed connection has no setup data to read. The loop steps
// to the screen that the display name selects, which need not be the first.
TestClient::TestClient()
{
    int screenNumber = 0;
    conn = connect(&screenNumber);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    screen = it.data;
    root = screen->root;
}

// Closing the connection also makes the server destroy the windows this client created, so tests
// need not do it.
TestClient::~TestClient()
{
    clearEvents();
    xcb_disconnect(conn);
}

xcb_window_t TestClient::makeTopLevel(int x, int y, int w, int h)
{
    const xcb_window_t id = xcb_generate_id(conn);
    // The values must follow the order of the mask bits, lowest first: the back pixel, then the
    // event mask.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, root, static_cast<int16_t>(x), static_cast<int16_t>(y),
        static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(conn, id);
    // The server has the map request when this returns. Under a window manager the request may be
    // redirected, so the window need not be viewable yet.
    sync();
    return id;
}

// The server lists children from the bottom of the stack to the top. The list lies inside the
// reply, so it is copied before the reply is freed.
std::vector<xcb_window_t> TestClient::children(xcb_window_t window)
{
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    if (t) {
        const xcb_window_t* c = xcb_query_tree_children(t);
        out.assign(c, c + xcb_query_tree_children_length(t));
        free(t);
    }
    return out;
}

// A geometry request also succeeds for an unmapped window, so this tells whether the window
// exists, not whether it can be seen. The error is collected here and does not reach the count in
// pump().
bool TestClient::exists(xcb_window_t window)
{
    xcb_generic_error_t* e = nullptr;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), &e);
    free(e);
    free(g);
    return g != nullptr;
}

// The position is relative to the parent, which under a window manager may be a frame; use
// rootPosition() for screen coordinates. A failed request leaves all fields zero.
xcb_get_geometry_reply_t TestClient::geometry(xcb_window_t window)
{
    xcb_get_geometry_reply_t out {};
    if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr)) {
        out = *g;
        free(g);
    }
    return out;
}

void TestClient::rootPosition(xcb_window_t window, int& x, int& y)
{
    // -1 stands for a failed request but is also a possible position, for a window that reaches
    // past the left or top edge.
    x = y = -1;
    if (auto* t = xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, window, root, 0, 0), nullptr)) {
        x = t->dst_x;
        y = t->dst_y;
        free(t);
    }
}

void TestClient::pointer(int& rootX, int& rootY)
{
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
    rootX = p ? p->root_x : -1;
    rootY = p ? p->root_y : -1;
    free(p);
}

// Empty when the server refuses, as it does for a window that is not viewable.
std::vector<uint32_t> TestClient::readPixels(xcb_window_t window, int x, int y, int w, int h)
{
    std::vector<uint32_t> out;
    xcb_get_image_reply_t* img = xcb_get_image_reply(conn,
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x), static_cast<int16_t>(y),
            static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
        nullptr);
    if (!img)
        return out;
    const uint8_t* data = xcb_get_image_data(img);
    // The test display is 24-bit true colour in 32-bit pixels, blue lowest.
    for (int i = 0; i < w * h; ++i) {
        // Red ends up in the lowest byte: the bytes 10 20 30 in hex, blue first, give 0x102030.
        // Pixels of 32 bits leave no padding between rows, so one running index covers the image.
        const uint8_t* p = data + 4 * i;
        out.push_back(uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16);
    }
    free(img);
    return out;
}

// The atom is created if it does not exist yet, so 0 means a failed request. Each call is a round
// trip.
xcb_atom_t TestClient::atom(const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

std::vector<uint32_t> TestClient::property32(xcb_window_t window, const char* name)
{
    std::vector<uint32_t> out;
    // Reads at most 64 values; a longer property is cut there without notice.
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (p && p->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
        // The value length is in bytes, hence the division by 4.
        out.assign(v, v + xcb_get_property_value_length(p) / 4);
    }
    free(p);
    return out;
}

// The limit of 1024 counts 4-byte units, so up to 4096 bytes are returned. A property that is not
// in 8-bit format gives an empty text.
std::string TestClient::propertyText(xcb_window_t window, xcb_atom_t name)
{
    std::string out;
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (p && p->format == 8)
        out.assign(static_cast<const char*>(xcb_get_property_value(p)), size_t(xcb_get_property_value_length(p)));
    free(p);
    return out;
}

// Depth first, with each window ahead of its own descendants; the starting window is left out. A
// window that vanishes during the walk simply adds no children.
std::vector<xcb_window_t> TestClient::windowsUnder(xcb_window_t window)
{
    std::vector<xcb_window_t> out;
    for (xcb_window_t w : children(window)) {
        out.push_back(w);
        const std::vector<xcb_window_t> below = windowsUnder(w);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

bool TestClient::isViewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped parent does not pass.
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return viewable;
}

// Title and size hints are set before mapping, because a window manager reads them when it first
// handles the window.
xcb_window_t TestClient::makeClientTopLevel(int x, int y, int w, int h, const char* title)
{
    const xcb_window_t id = xcb_generate_id(conn);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, root, static_cast<int16_t>(x), static_cast<int16_t>(y),
        static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        static_cast<uint32_t>(strlen(title)), title);
    // USPosition | USSize | PWinGravity, static gravity: the content where
    // asked.
    uint32_t hints[18] = {};
    // The flags add up to 515. The position and size fields of the hints stay zero: the values
    // given to the create request are the ones that count.
    hints[0] = 1u | 2u | 512u;
    hints[17] = 10u;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(conn, id);
    sync();
    return id;
}

// Climbs until the parent is the root. Without a frame that is the window itself, and a failed
// query or more than 64 levels also give the window back.
xcb_window_t TestClient::frameOf(xcb_window_t window)
{
    xcb_window_t w = window;
    for (int depth = 0; depth < 64; ++depth) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr);
        if (!t)
            return window;
        const xcb_window_t parent = t->parent;
        free(t);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return w;
        w = parent;
    }
    return window;
}

// The first value is the state: 1 is normal and 3 iconic. A missing property gives 0, which is
// also the value for withdrawn.
uint32_t TestClient::wmState(xcb_window_t window)
{
    const std::vector<uint32_t> state = property32(window, "WM_STATE");
    return state.empty() ? 0 : state[0];
}

RootRect TestClient::contentRect(xcb_window_t window)
{
    RootRect r;
    // The geometry reply is relative to the frame, so the position comes from a translation to the
    // root and only the size from the geometry.
    rootPosition(window, r.x, r.y);
    const xcb_get_geometry_reply_t g = geometry(window);
    r.width = g.width;
    r.height = g.height;
    return r;
}

RootRect TestClient::frameRect(xcb_window_t window)
{
    const xcb_get_geometry_reply_t g = geometry(frameOf(window));
    // X leaves the border out of the width but places x and y at its outer corner. A frame 200
    // wide with a border of 1 therefore covers 202. Its parent is the root, so its position needs
    // no translation.
    return RootRect {g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width};
}

RootRect TestClient::workArea()
{
    // The property holds four numbers for each desktop, and the first four, those of the first
    // desktop, are used. Without them the whole screen counts as the work area.
    const std::vector<uint32_t> area = property32(root, "_NET_WORKAREA");
    if (area.size() < 4)
        return RootRect {0, 0, screen->width_in_pixels, screen->height_in_pixels};
    return RootRect {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
}

// Sent to the root with the substructure masks, since a window manager listens there. The sync
// shows that the server took the message, not that the window manager has acted on it;
// windowManagerCaughtUp() waits for that.
void TestClient::sendToWindowManager(
    xcb_window_t window, const char* type, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    xcb_client_message_event_t m {};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = atom(type);
    m.data.data32[0] = d0;
    m.data.data32[1] = d1;
    m.data.data32[2] = d2;
    m.data.data32[3] = d3;
    xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&m));
    sync();
}

// Asks for the frame extents of an unmapped probe window and waits for the property to appear. A
// window manager that handles its events in order has then dealt with everything sent before.
bool TestClient::windowManagerCaughtUp(int timeoutMs)
{
    const xcb_window_t probe = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, 0, nullptr);
    sendToWindowManager(probe, "_NET_REQUEST_FRAME_EXTENTS", 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool answered = false;
    // The property is read before the clock, so there is at least one look even with a timeout of
    // 0.
    while (!(answered = !property32(probe, "_NET_FRAME_EXTENTS").empty()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    xcb_destroy_window(conn, probe);
    sync();
    return answered;
}

void TestClient::sync()
{
    // The reply matters only as a barrier: the server answers in order, so errors and events
    // caused by earlier requests have arrived before it and pump() finds them.
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    pump();
}

void TestClient::pump()
{
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) {
        // A response type of 0 marks an error from a request that has no reply of its own. It is
        // counted and freed; events are kept in order of arrival and passed on to the list.
        if (e->response_type == 0) {
            ++errors;
            free(e);
        } else {
            events.push_back(e);
        }
    }
}

// Pointers taken from the list are invalid after this.
void TestClient::clearEvents()
{
    for (xcb_generic_event_t* e : events)
        free(e);
    events.clear();
}

void TestClient::motion(int rootX, int rootY)
{
    // Detail 0 makes the coordinates absolute on the given root.
    xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(rootX),
        static_cast<int16_t>(rootY), 0);
    sync();
}

void TestClient::motionBy(int dx, int dy)
{
    // Detail 1 makes the two values a distance from where the pointer is now.
    xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, static_cast<int16_t>(dx),
        static_cast<int16_t>(dy), 0);
    sync();
}

// Acts at the pointer's present place, so move it first. A pressed button stays down on the server
// until it is released with a second call.
void TestClient::button(uint8_t b, bool down)
{
    xcb_test_fake_input(
        conn, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, b, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    sync();
}

// Searches the first column, the keysym of a key without modifiers, so a capital letter is
// normally not found. With codes 8 to 255 the count is 248. 0 can stand for "not found" because X
// keycodes start at 8.
uint8_t TestClient::keycodeOf(uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* m = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, first, static_cast<uint8_t>(count)), nullptr);
    uint8_t found = 0;
    if (m) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(m);
        for (int k = 0; k < count && !found; ++k)
            if (syms[k * m->keysyms_per_keycode] == keysym)
                found = static_cast<uint8_t>(first + k);
        free(m);
    }
    return found;
}

// Makes keysyms the layout lacks typeable through key(). A keysym already in the first column
// keeps its key; otherwise a free one is used. The change applies to the server's keyboard map, so
// other clients see it too. Returns 0 if the map cannot be read or no key is free.
uint8_t TestClient::mapSpareKey(uint32_t keysym)
{
    if (const uint8_t mapped = keycodeOf(keysym))
        return mapped;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* m = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, first, static_cast<uint8_t>(count)), nullptr);
    if (!m)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(m);
    const int per = m->keysyms_per_keycode;
    uint8_t spare = 0;
    // From the top: the low codes are the real keyboard's.
    for (int k = count - 1; k >= 0 && !spare; --k) {
        // A key is free only if its whole row is empty. With 4 columns, row 10 is entries 40 to
        // 43.
        bool empty = true;
        for (int i = 0; i < per; ++i)
            empty = empty && syms[k * per + i] == 0;
        if (empty)
            spare = static_cast<uint8_t>(first + k);
    }
    free(m);
    if (!spare)
        return 0;
    xcb_keysym_t sym = keysym;
    xcb_change_keyboard_mapping(conn, 1, spare, 1, &sym);
    // The new mapping is in place on the server before the caller fakes a press.
    sync();
    return spare;
}

void TestClient::key(uint32_t keysym, bool down)
{
    // Looked up on each call, so a key mapped by mapSpareKey() is found at once. The keysym has to
    // be in the first column; otherwise the expectation fails the test.
    const uint8_t code = keycodeOf(keysym);
    EXPECT_NE(code, 0) << "no key for keysym " << keysym;
    xcb_test_fake_input(conn, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    sync();
}

void RecordingSink::onWindowEvent(dax::platform::PlatformWindow& window, const dax::platform::WindowEvent& event)
{
    // Recorded before the paint callback runs, so the callback already finds its own event at the
    // end of the list.
    events.push_back(event);
    if (event.name == "paint" && onPaint)
        onPaint(paintContext, window, event);
}

// Returns copies in order of arrival, so the result stays valid while further events are recorded.
std::vector<dax::platform::WindowEvent> RecordingSink::named(const std::string& name) const
{
    std::vector<dax::platform::WindowEvent> out;
    for (const auto& e : events)
        if (e.name == name)
            out.push_back(e);
    return out;
}

// An argument of another kind counts as missing: a real number is not converted and gives the
// fallback.
int64_t intArg(const dax::platform::WindowEvent& event, const char* name, int64_t fallback)
{
    const auto* a = event.find(name);
    return a && a->kind == dax::platform::WindowEventArg::Kind::kInt ? a->intValue : fallback;
}

double realArg(const dax::platform::WindowEvent& event, const char* name, double fallback)
{
    const auto* a = event.find(name);
    return a && a->kind == dax::platform::WindowEventArg::Kind::kReal ? a->realValue : fallback;
}

// A missing argument and an empty text look the same to the caller.
std::string textArg(const dax::platform::WindowEvent& event, const char* name)
{
    const auto* a = event.find(name);
    return a && a->kind == dax::platform::WindowEventArg::Kind::kText ? a->text : std::string();
}

} // namespace x11test
