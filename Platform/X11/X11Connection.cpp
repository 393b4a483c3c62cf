/*
 * Opens a connection to an X server and prepares what the other X11 classes take from it. setUp
 * connects, picks the screen, interns the atoms, asks for the extensions and readies the keyboard;
 * a failed connection or missing screen ends it, while missing extensions or keyboard support do
 * not. Afterwards handleXkbEvent keeps keymap and modifiers in step with the server, and compose
 * combines key symbols. Shared memory segments pass through a small cache between keepSegment and
 * takeSegment.
 */
#include "Platform/X11/X11Connection.h"

#include "Platform/PlatformLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
// xcb's XKB header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include "Platform/X11/X11Input.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace dax::platform::x11 {

namespace {

// internAtoms stores the atom of name i in atoms_[i], so a name and its Atom enumerator must stand
// at the same position.
const char* const atomNames[] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_TRANSIENT_FOR",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_NAME",
    "_NET_WORKAREA",
    "UTF8_STRING",
    "XdndAware",
    "XdndEnter",
    "XdndPosition",
    "XdndStatus",
    "XdndLeave",
    "XdndDrop",
    "XdndFinished",
    "XdndSelection",
    "XdndActionCopy",
    "XdndTypeList",
    "text/uri-list",
    "DAX_DROP_DATA",
    "_XEMBED",
    "_XEMBED_INFO",
    "CLIPBOARD",
    "TARGETS",
    "INCR",
    "DAX_CLIPBOARD",
    "WM_STATE",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_FRAME_EXTENTS",
    "_NET_REQUEST_FRAME_EXTENTS",
};
// Compares the counts alone: a missing name stops the build, two swapped names do not.
static_assert(sizeof atomNames / sizeof atomNames[0] == static_cast<size_t>(Atom::Count));

} // namespace

std::unique_ptr<X11Connection> X11Connection::open(const char* display, std::string& problem)
{
    // On failure the half-built object is destroyed with its pointer; the destructor tests its
    // members one by one, so setUp may stop early.
    std::unique_ptr<X11Connection> c(new X11Connection);
    if (!c->setUp(display ? display : nullptr, problem))
        return nullptr;
    return c;
}

bool X11Connection::setUp(const char* display, std::string& problem)
{
    int screenNumber = 0;
    // A busy server's listen queue may refuse a connection for a moment
    // (EAGAIN): a few tries, a little further apart each time.
    for (int attempt = 0;; ++attempt) {
        conn_ = xcb_connect(display, &screenNumber);
        // Attempts 0 to 6 make seven tries, with pauses of 2, 4, 8, 16, 32 and 64 ms between them,
        // 126 ms together. xcb_connect returns an object even on failure, so a failed one is
        // disconnected before the next try; the last is left to the destructor.
        if (!xcb_connection_has_error(conn_) || attempt == 6)
            break;
        xcb_disconnect(conn_);
        conn_ = nullptr;
        ::usleep(2000u << attempt);
    }
    if (!conn_ || xcb_connection_has_error(conn_)) {
        const char* name = display ? display : std::getenv("DISPLAY");
        problem = std::string("cannot connect to the X display ") + (name ? name : "(none)");
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    // rem is 0 when the number lies past the last screen; it.data must not be used then.
    if (!it.rem) {
        problem = "the X display has no such screen";
        return false;
    }
    screen_ = it.data;
    internAtoms();
    queryExtensions();
    // The result is ignored on purpose of the flow: without XKB the connection still opens.
    setUpKeyboard();
    return true;
}

X11Connection::~X11Connection()
{
    // The server lets go of its attachments when the connection closes.
    for (const SharedSegment& segment : keptSegments_)
        ::shmdt(segment.memory);
    if (composeState_)
        xkb_compose_state_unref(composeState_);
    if (keyState_)
        xkb_state_unref(keyState_);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    if (keyContext_)
        xkb_context_unref(keyContext_);
    if (conn_)
        xcb_disconnect(conn_);
}

// Takes over a segment its user no longer needs, still attached, so that takeSegment can hand it
// out again. New ones go to the end, so the front is the oldest and is dropped first.
void X11Connection::keepSegment(const SharedSegment& segment)
{
    if (isBroken()) {
        dropSegment(segment);
        return;
    }
    keptSegments_.push_back(segment);
    if (keptSegments_.size() > kKeptSegments) {
        // Dropped before the erase, as the argument refers to the list's own element.
        dropSegment(keptSegments_.front());
        keptSegments_.erase(keptSegments_.begin());
    }
}

// Picks the smallest kept segment from bytes to most, both included: with 3, 6, 10 and 20 MB kept,
// a request for 4 to 16 MB gets the one of 6. It leaves the list, so the caller owns it from then
// on. Its memory keeps its old contents, and nothing here waits for earlier puts from it.
bool X11Connection::takeSegment(size_t bytes, size_t most, SharedSegment& out)
{
    auto best = keptSegments_.end();
    for (auto it = keptSegments_.begin(); it != keptSegments_.end(); ++it)
        if (it->capacity >= bytes && it->capacity <= most && (best == keptSegments_.end() || it->capacity < best->capacity))
            best = it;
    if (best == keptSegments_.end())
        return false;
    out = *best;
    keptSegments_.erase(best);
    return true;
}

// A dropped segment must not stay in keptSegments_, or the destructor would unmap it a second
// time.
void X11Connection::dropSegment(const SharedSegment& segment)
{
    // No wait for a put still reading it: the server handles our requests
    // in order and keeps its own attachment until it reaches the detach.
    if (!isBroken())
        xcb_shm_detach(conn_, segment.id);
    ::shmdt(segment.memory);
}

// Reads without deleting. An absent property, another type or a format other than 32 gives an
// empty list; a longer value is cut at maxItems.
std::vector<uint32_t> X11Connection::property32(
    xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t maxItems)
{
    std::vector<uint32_t> out;
    // internAtoms leaves NONE for an atom it could not get, so such a property reads as absent.
    if (property == XCB_ATOM_NONE || isBroken())
        return out;
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, window, property, type, 0, maxItems), nullptr);
    if (p && p->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
        out.assign(v, v + xcb_get_property_value_length(p) / 4);
    }
    std::free(p);
    noteRoundTrip();
    return out;
}

void X11Connection::internAtoms()
{
    // All requests first, then all replies: one round trip.
    xcb_intern_atom_cookie_t cookies[static_cast<int>(Atom::Count)];
    for (int i = 0; i < static_cast<int>(Atom::Count); ++i)
        cookies[i] = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(atomNames[i])), atomNames[i]);
    for (int i = 0; i < static_cast<int>(Atom::Count); ++i) {
        xcb_generic_error_t* error = nullptr;
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn_, cookies[i], &error);
        if (error) {
            reportError(error, "intern an atom");
            std::free(error);
        }
        atoms_[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
    }
}

void X11Connection::queryExtensions()
{
    // xcb owns this data and it must not be freed, unlike the version replies.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(conn_, &xcb_shm_id);
    if (shm && shm->present) {
        xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(conn_, xcb_shm_query_version(conn_), nullptr);
        hasShm_ = v != nullptr;
        shmEventBase_ = shm->first_event;
        shmMajorOpcode_ = shm->major_opcode;
        std::free(v);
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(conn_, &xcb_randr_id);
    if (randr && randr->present) {
        xcb_randr_query_version_reply_t* v =
            xcb_randr_query_version_reply(conn_, xcb_randr_query_version(conn_, 1, 5), nullptr);
        hasRandr15_ = v && (v->major_version > 1 || v->minor_version >= 5);
        std::free(v);
    }
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(conn_, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // The version must be announced before any other XFixes request.
        xcb_xfixes_query_version_reply_t* v =
            xcb_xfixes_query_version_reply(conn_, xcb_xfixes_query_version(conn_, 4, 0), nullptr);
        // Below 4 this stays false, and X11Clipboard then learns of new owners from selection
        // clear events and its refreshes.
        hasXfixes_ = v && v->major_version >= 4;
        xfixesEventBase_ = xfixes->first_event;
        std::free(v);
    }
}

// The steps build on each other: extension, context, device, keymap, then compose and the events.
// A false return leaves what was made so far to the destructor.
bool X11Connection::setUpKeyboard()
{
    uint8_t eventBase = 0;
    if (!xkb_x11_setup_xkb_extension(conn_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventBase, nullptr))
        return false;
    xkbEventBase_ = eventBase;
    keyContext_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!keyContext_)
        return false;
    keyboardId_ = xkb_x11_get_core_keyboard_device_id(conn_);
    if (keyboardId_ < 0 || !loadKeymap())
        return false;
    setUpCompose();
    // Follow map and state changes of the core keyboard.
    const uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
        XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
        XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // Without these events the keymap and modifiers would stay as they were at the start. The mask
    // stands twice: for the kinds to change and for the kinds to switch on in full.
    check(xcb_xkb_select_events_checked(
              conn_, static_cast<xcb_xkb_device_spec_t>(keyboardId_), events, 0, events, mapParts, mapParts, nullptr),
        "select keyboard events");
    return true;
}

void X11Connection::setUpCompose()
{
    const std::string locale = composeLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    xkb_compose_table* table =
        xkb_compose_table_new_from_locale(keyContext_, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (!table) {
        // Dead keys then type nothing, as before; the rest of the keyboard works.
        platformLog(("X11: no compose table for locale " + locale).c_str());
        return;
    }
    // The state holds its own reference to the table, so ours is given back at once.
    composeState_ = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    xkb_compose_table_unref(table);
}

// False means the key is swallowed, true that sym, perhaps replaced, is to be used. For dead acute
// and then e, the first feed is COMPOSING and returns false; the second is COMPOSED and sym
// becomes e with acute. A key that breaks a sequence cancels it and types nothing either.
bool X11Connection::compose(uint32_t& sym)
{
    // The feed ignores modifier keys such as Shift, so they pass through without disturbing a
    // sequence under way.
    if (!composeState_ || xkb_compose_state_feed(composeState_, sym) == XKB_COMPOSE_FEED_IGNORED)
        return true;
    switch (xkb_compose_state_get_status(composeState_)) {
    case XKB_COMPOSE_COMPOSING:
        return false;
    case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(composeState_);
        return false;
    case XKB_COMPOSE_COMPOSED: {
        const xkb_keysym_t composed = xkb_compose_state_get_one_sym(composeState_);
        xkb_compose_state_reset(composeState_);
        // A result of several characters has no keysym: one key press
        // cannot carry it.
        if (composed == XKB_KEY_NoSymbol)
            return false;
        sym = composed;
        return true;
    }
    default:
        return true;
    }
}

// The new keymap and state are both made before the old ones go, so a failure leaves the old pair
// in use.
bool X11Connection::loadKeymap()
{
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(keyContext_, conn_, keyboardId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, conn_, keyboardId_);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    if (keyState_)
        xkb_state_unref(keyState_);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    keyState_ = state;
    return true;
}

void X11Connection::handleXkbEvent(const xcb_generic_event_t* event)
{
    // XKB sends its events under one event code and tells them apart by the second byte; this
    // mirrors the head they share. The caller has to match the code first, as it is not tested
    // here.
    struct XkbAny {
        uint8_t response_type;
        uint8_t xkbType;
        uint16_t sequence;
        xcb_timestamp_t time;
        uint8_t deviceID;
    };
    const auto* any = reinterpret_cast<const XkbAny*>(event);
    if (static_cast<int32_t>(any->deviceID) != keyboardId_)
        return;
    switch (any->xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        loadKeymap();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        const auto* s = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        // The event carries the full modifier and group state, not a change, so it replaces what
        // keyState_ held.
        if (keyState_)
            xkb_state_update_mask(keyState_, s->baseMods, s->latchedMods, s->lockedMods,
                static_cast<xkb_layout_index_t>(s->baseGroup), static_cast<xkb_layout_index_t>(s->latchedGroup),
                static_cast<xkb_layout_index_t>(s->lockedGroup));
        break;
    }
    default:
        break;
    }
}

// Waits for the server's verdict, so it costs a round trip. The cookie must come from a _checked
// request; otherwise the error would arrive among the events.
bool X11Connection::check(xcb_void_cookie_t cookie, const char* what)
{
    if (isBroken())
        return false;
    xcb_generic_error_t* error = xcb_request_check(conn_, cookie);
    noteRoundTrip();
    if (!error)
        return true;
    reportError(error, what);
    std::free(error);
    return false;
}

void X11Connection::reportError(const xcb_generic_error_t* error, const char* what)
{
    ++errorCount_;
    char line[200];
    std::snprintf(line, sizeof line, "X11: %s failed: error %u (request %u.%u, resource 0x%x)", what,
        static_cast<unsigned>(error->error_code), static_cast<unsigned>(error->major_code),
        static_cast<unsigned>(error->minor_code), static_cast<unsigned>(error->resource_id));
    platformLog(line);
}

bool X11Connection::sync()
{
    if (isBroken())
        return false;
    // The focus itself is of no interest: requests are handled in order, so once this one is
    // answered the server has dealt with those sent before it.
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
    std::free(reply);
    noteRoundTrip();
    return reply != nullptr;
}

} // namespace dax::platform::x11
