#pragma once
// The editor's own connection to the X server. It never touches the Xlib
// process-wide error handler, which belongs to the host: every request that
// can fail is sent checked, and an X error is written to the platform log and
// fails only the operation that caused it. The connection knows which
// extensions the server offers (MIT-SHM, RandR, XFixes, XKB), interns the
// atoms the back end uses, and keeps the keyboard map through xkbcommon,
// with the compose state of the user's locale (dead keys, Multi_key).
//
// It also keeps the shared-memory segments that windows' images let go of
// (attached in the server, their pages already touched), so that the next
// image of a like size takes one instead of a new segment: touching the
// pages of a new segment costs a large window at scale 2 tens of
// milliseconds.
//
// Ownership: the window layer's X11 back end owns one connection per editor;
// the connection owns the segments it keeps. Threads: the main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_state;

namespace dax::platform::x11 {

enum class Atom : int {
    WmProtocols,
    WmDeleteWindow,
    WmTransientFor,
    NetWmState,
    NetWmStateModal,
    NetWmWindowType,
    NetWmWindowTypeDialog,
    NetWmWindowTypeNormal,
    NetWmName,
    NetWorkarea,
    Utf8String,
    XdndAware,
    XdndEnter,
    XdndPosition,
    XdndStatus,
    XdndLeave,
    XdndDrop,
    XdndFinished,
    XdndSelection,
    XdndActionCopy,
    XdndTypeList,
    TextUriList,
    DaxDropData,
    XEmbed,
    XEmbedInfo,
    Clipboard,
    Targets,
    Incr,
    DaxClipboard,
    WmState,
    NetSupported,
    NetSupportingWmCheck,
    NetFrameExtents,
    NetRequestFrameExtents,
    Count
};

class X11Connection {
public:
    // Opens the display (null: $DISPLAY). Null with problem set when there is
    // no server or no usable screen.
    static std::unique_ptr<X11Connection> open(const char* display, std::string& problem);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* xcb() const { return conn_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    int fd() const { return xcb_get_file_descriptor(conn_); }
    // The connection died (server gone, protocol error): every later request
    // is skipped.
    bool isBroken() const { return broken_ || xcb_connection_has_error(conn_) != 0; }

    bool hasShm() const { return hasShm_; }
    bool hasRandr15() const { return hasRandr15_; }
    bool hasXfixes() const { return hasXfixes_; }
    bool hasXkb() const { return keymap_ != nullptr; }
    uint8_t xkbEventBase() const { return xkbEventBase_; }
    uint8_t shmEventBase() const { return shmEventBase_; }
    uint8_t shmMajorOpcode() const { return shmMajorOpcode_; }
    uint8_t xfixesEventBase() const { return xfixesEventBase_; }

    xcb_atom_t atom(Atom which) const { return atoms_[static_cast<int>(which)]; }

    // Waits for a checked request; on an error logs "what" with the error and
    // returns false.
    bool check(xcb_void_cookie_t cookie, const char* what);
    // Logs an error that arrived in the event queue (an unchecked request).
    void reportError(const xcb_generic_error_t* error, const char* what);
    // X errors seen since the connection opened.
    int errorCount() const { return errorCount_; }

    // Replies read from the socket may bring events along into xcb's queue,
    // where the host loop's watch on the socket no longer sees them. The
    // hook (the back end's) schedules a pass over the queue after every
    // round trip made outside the event pump.
    void setRoundTripHook(void (*hook)(void*), void* context)
    {
        roundTripHook_ = hook;
        roundTripContext_ = context;
    }
    void noteRoundTrip()
    {
        if (roundTripHook_)
            roundTripHook_(roundTripContext_);
    }

    // A property of 32-bit items (at most maxItems) of the given type (any
    // type: XCB_GET_PROPERTY_TYPE_ANY); empty when the window has none. A
    // round trip.
    std::vector<uint32_t> property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t maxItems);

    // Sends what is queued.
    void flush() { xcb_flush(conn_); }
    // A round trip: every request sent before has been processed.
    bool sync();

    // ---- shared-memory segments kept for reuse ----
    // A segment attached in the server, mapped here.
    struct SharedSegment {
        uint32_t id = 0; // the server's name for it
        uint8_t* memory = nullptr;
        size_t capacity = 0; // bytes
        bool inFlight = false; // a put may still be reading it
    };
    // Keeps a segment an image no longer uses; the oldest goes when more
    // than kKeptSegments are kept.
    void keepSegment(const SharedSegment& segment);
    // Takes the smallest kept segment of at least `bytes` and at most
    // `most` bytes; false when none fits.
    bool takeSegment(size_t bytes, size_t most, SharedSegment& out);
    static constexpr size_t kKeptSegments = 1;

    // ---- keyboard ----
    // The state of the keyboard (null without XKB).
    xkb_state* keyState() const { return keyState_; }
    // Follows a keyboard-map change or a state change from an XKB event.
    void handleXkbEvent(const xcb_generic_event_t* event);
    // Feeds a pressed key's keysym to the compose state. False: the key is
    // part of a sequence still being typed or one that was cancelled, and
    // types nothing. True: sym is what the key types (the composed keysym
    // when a sequence ended). Without a compose table every key types its
    // own keysym.
    bool compose(uint32_t& sym);

private:
    X11Connection() = default;
    bool setUp(const char* display, std::string& problem);
    void internAtoms();
    void queryExtensions();
    bool setUpKeyboard();
    bool loadKeymap();
    void setUpCompose();
    void dropSegment(const SharedSegment& segment);

    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t atoms_[static_cast<int>(Atom::Count)] = {};
    bool broken_ = false;
    bool hasShm_ = false;
    bool hasRandr15_ = false;
    bool hasXfixes_ = false;
    uint8_t xkbEventBase_ = 0;
    uint8_t shmEventBase_ = 0;
    uint8_t shmMajorOpcode_ = 0;
    uint8_t xfixesEventBase_ = 0;
    int32_t keyboardId_ = -1;
    int errorCount_ = 0;
    void (*roundTripHook_)(void*) = nullptr;
    void* roundTripContext_ = nullptr;
    xkb_context* keyContext_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* keyState_ = nullptr;
    xkb_compose_state* composeState_ = nullptr;
    std::vector<SharedSegment> keptSegments_; // oldest first
};

} // namespace dax::platform::x11
