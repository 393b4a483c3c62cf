#pragma once
// The X11 clipboard: the CLIPBOARD selection kept in step with the
// in-process store (Platform/Clipboard.h). A copy made here claims the
// selection from a window of the editor's own connection, which then serves
// the store's text as TARGETS, UTF8_STRING and STRING. The selection of other
// programs is followed through XFixes: when its owner changes, or when a
// window of ours takes the key focus, the owner's text is asked for and,
// when it arrives (whole or in INCR pieces, at most kMaxBytes), put into the
// store. Nothing here waits for another client: the owner may be the host,
// whose events are handled on this very thread, so a paste reads whatever
// the store holds by then.
//
// Ownership: the X11 back end owns one, with its window. Threads: the main
// thread only (the store's notices come from the thread that copies, which
// is the editor's main thread).
#include "Platform/Clipboard.h"
#include "Platform/X11/X11Connection.h"

#include <cstdint>
#include <vector>

namespace dax::platform::x11 {

class X11Clipboard final : public ClipboardSystem {
public:
    // The most text taken from another program.
    static constexpr size_t kMaxBytes = size_t(1) << 20;

    explicit X11Clipboard(X11Connection& connection);
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Handles an event that concerns the clipboard (its window's selection
    // and property events, XFixes selection notices); false for any other.
    bool handleEvent(const xcb_generic_event_t* event);
    // Asks the selection's owner for its text again, unless it is us.
    void refresh();
    // ClipboardSystem: a copy here claims the selection.
    void clipboardChangedHere() override;

    bool isValid() const { return window_ != XCB_WINDOW_NONE; }
    xcb_window_t window() const { return window_; }
    bool ownsSelection() const { return owned_; }

private:
    enum class Fetch { idle, converting, incremental };

    void startFetch();
    void onSelectionRequest(const xcb_selection_request_event_t* e);
    void onSelectionNotify(const xcb_selection_notify_event_t* e);
    void onPropertyNotify(const xcb_property_notify_event_t* e);
    void onOwnerChange(xcb_window_t owner);
    // The property's value, deleted as it is read: its type, an INCR's size
    // hint, and tooLong (out left empty) beyond kMaxBytes. False when the
    // read failed.
    bool takeProperty(std::vector<uint8_t>& out, xcb_atom_t& type, uint32_t& incrSize, bool& tooLong);
    void finish(const std::vector<uint8_t>& bytes, xcb_atom_t type);
    void refuse();

    X11Connection& c_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    bool owned_ = false;
    Fetch fetch_ = Fetch::idle;
    xcb_atom_t target_ = XCB_ATOM_NONE;
    std::vector<uint8_t> incoming_;
    xcb_atom_t incomingType_ = XCB_ATOM_NONE;
    bool overLimit_ = false;
};

} // namespace dax::platform::x11
