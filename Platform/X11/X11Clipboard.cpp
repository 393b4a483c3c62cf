/*
 * Moves text between the in-process store and the X selection through a small state machine driven
 * by handleEvent. startFetch asks the owner for a conversion; onSelectionNotify takes the answer
 * and either ends the fetch or leaves it to onPropertyNotify, which gathers pieces until an empty
 * one. In the other direction, clipboardChangedHere claims the selection and onSelectionRequest
 * answers from the store. owned_ separates the two: while it is set, refresh starts no fetch and
 * finish throws away what arrives.
 */
#include "Platform/X11/X11Clipboard.h"

#include "Platform/PlatformLog.h"

#include <cstdlib>
#include <xcb/xfixes.h>

namespace dax::platform::x11 {

namespace {

// Latin-1 (STRING) to UTF-8.
std::vector<uint8_t> utf8FromLatin1(const std::vector<uint8_t>& latin1)
{
    std::vector<uint8_t> out;
    out.reserve(latin1.size());
    for (uint8_t b : latin1) {
        if (b < 0x80) {
            out.push_back(b);
        } else {
            // Two bytes hold the eight bits: 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out.push_back(uint8_t(0xC0 | (b >> 6)));
            out.push_back(uint8_t(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// UTF-8 to Latin-1: characters beyond it, and broken sequences, become "?".
std::vector<uint8_t> latin1FromUtf8(const std::vector<uint8_t>& utf8)
{
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = utf8[i];
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14,
        // so three; 0xF0 >> 3 is 30, so four. A stray continuation byte such as 0x82 gets 0 and
        // counts as broken.
        size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool whole = length > 0 && i + length <= utf8.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (utf8[i + k] & 0xC0) == 0x80;
        // Stepping one byte, not the supposed length, keeps the good characters that follow: 0xC3
        // before an A gives one question mark and then the A.
        if (!whole) {
            out.push_back('?');
            ++i;
            continue;
        }
        // The mask drops the length bits: for 0xC3 0xA9 it is 0x7F >> 2 = 0x1F, leaving 3, and 3
        // << 6 | 0x29 is 0xE9. The euro sign decodes to 0x20AC and becomes a single question mark.
        uint32_t code = length == 1 ? b : b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            code = code << 6 | (utf8[i + k] & 0x3F);
        out.push_back(code <= 0xFF ? uint8_t(code) : uint8_t('?'));
        i += length;
    }
    return out;
}

} // namespace

X11Clipboard::X11Clipboard(X11Connection& connection) : c_(connection)
{
    // Here, or when the window cannot be made, window_ stays none; refresh, handleEvent and
    // clipboardChangedHere test for that and do nothing.
    if (c_.isBroken())
        return;
    const xcb_window_t id = xcb_generate_id(c_.xcb());
    // Property changes announce the pieces of an incremental transfer; without this mask such a
    // fetch would never end.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // An unmapped window of our own: it owns the selection and receives the
    // owners' answers.
    if (!c_.check(xcb_create_window_checked(c_.xcb(), 0, id, c_.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask),
            "make the clipboard's window"))
        return;
    window_ = id;
    if (c_.hasXfixes())
        c_.check(xcb_xfixes_select_selection_input_checked(c_.xcb(), window_, c_.atom(Atom::Clipboard),
                     XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                         XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                         XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE),
            "follow the clipboard's owner");
    if (!addClipboardSystem(this))
        platformLog("X11: too many clipboards in one process; copies here stay in it");
    // Picks up text copied before this object existed, for which no owner change will be
    // announced.
    refresh();
}

X11Clipboard::~X11Clipboard()
{
    removeClipboardSystem(this);
    if (window_ != XCB_WINDOW_NONE && !c_.isBroken()) {
        xcb_destroy_window(c_.xcb(), window_);
        c_.flush();
    }
}

// ---------------------------------------------------------------- our copies

void X11Clipboard::clipboardChangedHere()
{
    if (window_ == XCB_WINDOW_NONE || c_.isBroken())
        return;
    xcb_set_selection_owner(c_.xcb(), window_, c_.atom(Atom::Clipboard), XCB_CURRENT_TIME);
    owned_ = true;
    // Whatever an earlier owner still sends is older than this copy.
    fetch_ = Fetch::idle;
    incoming_.clear();
    c_.flush();
}

void X11Clipboard::onSelectionRequest(const xcb_selection_request_event_t* e)
{
    xcb_selection_notify_event_t n {};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = e->time;
    n.requestor = e->requestor;
    n.selection = e->selection;
    n.target = e->target;
    // None tells the requestor it was refused. The branches that write the data replace it, so an
    // unknown target, a lost selection or a too long text ends in a refusal.
    n.property = XCB_ATOM_NONE;
    // Old clients name no property: the target is the property then.
    const xcb_atom_t property = e->property != XCB_ATOM_NONE ? e->property : e->target;
    const xcb_atom_t utf8 = c_.atom(Atom::Utf8String);
    if (e->selection == c_.atom(Atom::Clipboard) && owned_) {
        if (e->target == c_.atom(Atom::Targets)) {
            const xcb_atom_t targets[] = {c_.atom(Atom::Targets), utf8, XCB_ATOM_STRING};
            xcb_change_property(c_.xcb(), XCB_PROP_MODE_REPLACE, e->requestor, property, XCB_ATOM_ATOM, 32, 3, targets);
            n.property = property;
        } else if (e->target == utf8 || e->target == XCB_ATOM_STRING) {
            std::vector<uint8_t> text = clipboardUtf8Text();
            if (e->target == XCB_ATOM_STRING)
                text = latin1FromUtf8(text);
            // A text longer than one request is refused rather than cut.
            const size_t room = size_t(xcb_get_maximum_request_length(c_.xcb())) * 4 - 32;
            // The server counts its limit in units of four bytes, and 32 bytes are kept back for
            // the request's fixed part: 65535 units leave 65535 * 4 - 32 = 262108 bytes of text.
            if (text.size() <= room) {
                xcb_change_property(c_.xcb(), XCB_PROP_MODE_REPLACE, e->requestor, property, e->target, 8,
                    uint32_t(text.size()), text.data());
                n.property = property;
            } else {
                platformLog("X11: the copied text is too long to be served whole");
            }
        }
    }
    // Sent after the property is written: the server handles requests in order, so the data is in
    // place when the requestor hears of it. A refusal is sent too, or the requestor would go on
    // waiting.
    xcb_send_event(c_.xcb(), 0, e->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    c_.flush();
}

// ---------------------------------------------------------------- other owners

void X11Clipboard::refresh()
{
    if (window_ == XCB_WINDOW_NONE || c_.isBroken() || owned_)
        return;
    startFetch();
}

void X11Clipboard::onOwnerChange(xcb_window_t owner)
{
    owned_ = owner == window_;
    // Without an owner there is nothing to fetch: the store keeps its text.
    if (!owned_ && owner != XCB_WINDOW_NONE)
        startFetch();
}

void X11Clipboard::startFetch()
{
    // Only the server is asked here, never the owner.
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c_.xcb(), xcb_get_selection_owner(c_.xcb(), c_.atom(Atom::Clipboard)), nullptr);
    const xcb_window_t owner = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    c_.noteRoundTrip();
    if (owner == window_) {
        owned_ = true;
        return;
    }
    if (owner == XCB_WINDOW_NONE)
        return;
    // A new owner can appear in the middle of a transfer, so the pieces and the limit flag of the
    // abandoned fetch are dropped here.
    fetch_ = Fetch::converting;
    target_ = c_.atom(Atom::Utf8String);
    incoming_.clear();
    overLimit_ = false;
    xcb_delete_property(c_.xcb(), window_, c_.atom(Atom::DaxClipboard));
    xcb_convert_selection(
        c_.xcb(), window_, c_.atom(Atom::Clipboard), target_, c_.atom(Atom::DaxClipboard), XCB_CURRENT_TIME);
    c_.flush();
}

bool X11Clipboard::takeProperty(std::vector<uint8_t>& out, xcb_atom_t& type, uint32_t& incrSize, bool& tooLong)
{
    out.clear();
    tooLong = false;
    type = XCB_ATOM_NONE;
    incrSize = 0;
    const xcb_atom_t property = c_.atom(Atom::DaxClipboard);
    // One byte more than allowed shows a value that is too long.
    xcb_get_property_reply_t* p = xcb_get_property_reply(c_.xcb(),
        xcb_get_property(c_.xcb(), 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, uint32_t(kMaxBytes / 4 + 1)),
        nullptr);
    c_.noteRoundTrip();
    if (!p)
        return false;
    type = p->type;
    const int length = xcb_get_property_value_length(p);
    const auto* value = static_cast<const uint8_t*>(xcb_get_property_value(p));
    if (p->type == c_.atom(Atom::Incr) && length >= 4)
        incrSize = *reinterpret_cast<const uint32_t*>(value);
    else if (length > 0)
        out.assign(value, value + length);
    // The request above asks for 1048576 / 4 + 1 = 262145 units of four bytes, or 1048580 bytes. A
    // value of 1048577 bytes arrives whole and fails the size test; one beyond 1048580 leaves
    // bytes_after above zero.
    if (p->bytes_after != 0 || out.size() > kMaxBytes) {
        // Deleted only when read whole: what is left goes too.
        xcb_delete_property(c_.xcb(), window_, property);
        out.clear();
        tooLong = true;
    }
    std::free(p);
    return true;
}

void X11Clipboard::onSelectionNotify(const xcb_selection_notify_event_t* e)
{
    // Drops late answers: once a copy here has set fetch_ back to idle, the reply to the earlier
    // request ends at this test.
    if (fetch_ != Fetch::converting || e->selection != c_.atom(Atom::Clipboard))
        return;
    if (e->property == XCB_ATOM_NONE) {
        // No UTF-8 text: perhaps Latin-1; else the owner offers no text.
        if (target_ == c_.atom(Atom::Utf8String)) {
            // target_ also records which try this is, so a second refusal goes on to finish with
            // empty text.
            target_ = XCB_ATOM_STRING;
            xcb_convert_selection(
                c_.xcb(), window_, c_.atom(Atom::Clipboard), target_, c_.atom(Atom::DaxClipboard), XCB_CURRENT_TIME);
            c_.flush();
            return;
        }
        finish({}, XCB_ATOM_STRING);
        return;
    }
    std::vector<uint8_t> bytes;
    xcb_atom_t type = XCB_ATOM_NONE;
    uint32_t incrSize = 0;
    bool tooLong = false;
    if (!takeProperty(bytes, type, incrSize, tooLong)) {
        fetch_ = Fetch::idle;
        return;
    }
    // takeProperty has already deleted the INCR property, which is the owner's signal to send the
    // first piece.
    if (type == c_.atom(Atom::Incr)) {
        // The owner sends pieces as we delete them; they are taken (and
        // thrown away beyond the limit) until the empty one.
        fetch_ = Fetch::incremental;
        incoming_.clear();
        incomingType_ = target_;
        overLimit_ = incrSize > kMaxBytes;
        c_.flush();
        return;
    }
    if (tooLong) {
        refuse();
        return;
    }
    finish(bytes, type);
}

void X11Clipboard::onPropertyNotify(const xcb_property_notify_event_t* e)
{
    // Our own deletions raise events too, with another state. Values written while still
    // converting are left to onSelectionNotify.
    if (fetch_ != Fetch::incremental || e->atom != c_.atom(Atom::DaxClipboard) || e->state != XCB_PROPERTY_NEW_VALUE)
        return;
    std::vector<uint8_t> piece;
    xcb_atom_t type = XCB_ATOM_NONE;
    uint32_t incrSize = 0;
    bool tooLong = false;
    if (!takeProperty(piece, type, incrSize, tooLong)) {
        fetch_ = Fetch::idle;
        return;
    }
    c_.flush();
    // Tested before the empty check: takeProperty leaves piece empty for an oversized value, which
    // would otherwise pass for the end of the transfer.
    if (tooLong) {
        overLimit_ = true;
        incoming_.clear();
        return;
    }
    if (piece.empty()) {
        if (overLimit_)
            refuse();
        else
            finish(incoming_, incomingType_);
        return;
    }
    // The pieces' type decides the conversion in finish. The closing empty piece does not reach
    // this line, so its type cannot replace it.
    incomingType_ = type;
    if (overLimit_)
        return;
    // Exactly 1048576 bytes still pass. Beyond that the memory is given back, while later pieces
    // are still read and deleted so that the owner can finish.
    if (incoming_.size() + piece.size() > kMaxBytes) {
        overLimit_ = true;
        incoming_.clear();
        incoming_.shrink_to_fit();
        return;
    }
    incoming_.insert(incoming_.end(), piece.begin(), piece.end());
}

void X11Clipboard::finish(const std::vector<uint8_t>& bytes, xcb_atom_t type)
{
    fetch_ = Fetch::idle;
    if (owned_)
        return;
    const std::vector<uint8_t> utf8 = type == XCB_ATOM_STRING ? utf8FromLatin1(bytes) : bytes;
    clipboardAdoptSystemText(utf8.data(), utf8.size());
    // Cleared last, because bytes may be incoming_ itself.
    incoming_.clear();
}

void X11Clipboard::refuse()
{
    fetch_ = Fetch::idle;
    incoming_.clear();
    platformLog("X11: the clipboard's text is longer than 1 MiB and was not taken");
    // A paste gives nothing rather than an older text.
    if (!owned_)
        clipboardAdoptSystemText(nullptr, 0);
}

// ---------------------------------------------------------------- events

bool X11Clipboard::handleEvent(const xcb_generic_event_t* event)
{
    if (window_ == XCB_WINDOW_NONE)
        return false;
    // The top bit marks events sent by another client, as selection answers are; without the mask
    // they would match no case.
    const uint8_t type = event->response_type & 0x7f;
    // XFixes events are numbered from a base the server assigns at run time, so they cannot be a
    // case of the switch.
    if (c_.hasXfixes() && type == uint8_t(c_.xfixesEventBase() + XCB_XFIXES_SELECTION_NOTIFY)) {
        const auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (e->window != window_)
            return false;
        if (e->selection == c_.atom(Atom::Clipboard))
            onOwnerChange(e->owner);
        return true;
    }
    switch (type) {
    case XCB_SELECTION_REQUEST: {
        const auto* e = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        if (e->owner != window_)
            return false;
        onSelectionRequest(e);
        return true;
    }
    case XCB_SELECTION_CLEAR: {
        const auto* e = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        if (e->owner != window_)
            return false;
        if (e->selection == c_.atom(Atom::Clipboard)) {
            owned_ = false;
            // Without XFixes the new owner is only known from this.
            if (!c_.hasXfixes())
                startFetch();
        }
        return true;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (e->requestor != window_)
            return false;
        onSelectionNotify(e);
        return true;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (e->window != window_)
            return false;
        onPropertyNotify(e);
        return true;
    }
    default:
        return false;
    }
}

} // namespace dax::platform::x11
