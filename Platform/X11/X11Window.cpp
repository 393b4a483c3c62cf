#include "Platform/X11/X11Window.h"

#include "Platform/Clock.h"
#include "Platform/MainLoop.h"
#include "Platform/PlatformLog.h"
#include "Platform/WindowInput.h"
#include "Platform/X11/X11Backend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <xkbcommon/xkbcommon.h>

namespace dax::platform::x11 {

namespace {

constexpr uint32_t kXdndVersion = 5;
// XEmbed: the protocol version we speak, the "mapped" flag of _XEMBED_INFO
// and the message that gives the embedded window the focus.
constexpr uint32_t kXEmbedVersion = 0;
constexpr uint32_t kXEmbedMapped = 1;
constexpr uint32_t kXEmbedFocusIn = 4;
// A file list larger than this is not read: no user drops megabytes of names.
constexpr uint32_t kMaxDropBytes = 4u << 20;
// How long the windows stacked above a partly hidden window, once asked,
// are taken as they were told (seconds).
constexpr double kStackLookInterval = 0.1;

constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
    XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE |
    XCB_EVENT_MASK_VISIBILITY_CHANGE;

// A top-level also hears of its properties: the window manager writes
// the frame it gave it (_NET_FRAME_EXTENTS).
constexpr uint32_t kTopLevelEventMask = kEventMask | XCB_EVENT_MASK_PROPERTY_CHANGE;

uint16_t clampSize(double pixels)
{
    return static_cast<uint16_t>(std::clamp<long>(std::lround(pixels), 1, 32767));
}

} // namespace

X11Window::X11Window(X11Backend& backend, const WindowSpec& spec)
    : backend_(backend), c_(backend.connection()), spec_(spec),
      treeHost_(treeHostOf(spec))
{
    if (!create()) {
        id_ = XCB_WINDOW_NONE;
        return;
    }
    blitter_ = std::make_unique<X11Blitter>(c_, id_);
    blitter_->resize(lastW_, lastH_);
    backend_.addWindow(this);
    if (isList())
        backend_.listShown(this);
}

X11Window::~X11Window()
{
    if (id_ == XCB_WINDOW_NONE)
        return;
    handFocusBack();
    if (isList())
        backend_.listGone(this);
    backend_.removeWindow(this);
    blitter_.reset();
    if (!gone_ && !c_.isBroken()) {
        // Checked: a window the host already destroyed with its parent is
        // logged, never fatal.
        c_.check(xcb_destroy_window_checked(c_.xcb(), id_), "destroy a window");
    }
}

double X11Window::pixelScale() const
{
    return backend_.contentScaleOf(treeHost_);
}

bool X11Window::create()
{
    xcb_connection_t* conn = c_.xcb();
    const double scale = pixelScale();
    lastW_ = clampSize(spec_.frame.width * scale);
    lastH_ = clampSize(spec_.frame.height * scale);
    xcb_window_t parent = c_.root();
    const bool embedded = spec_.parentWindow != nullptr;
    const bool overrideRedirect = !embedded && (spec_.kind == WindowKind::kPopup || spec_.kind == WindowKind::kHelper);
    if (embedded) {
        host_ = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(spec_.parentWindow));
        parent = host_;
        lastX_ = lastY_ = 0;
    } else {
        lastX_ = backend_.rootX(spec_.frame.x, scale);
        lastY_ = backend_.rootY(spec_.frame.y, scale);
    }
    id_ = xcb_generate_id(conn);
    const bool topLevel = isTopLevel(spec_);
    // No background: the server leaves the pixels to our paint, no flash.
    const uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE, 0, overrideRedirect ? 1u : 0u, topLevel ? kTopLevelEventMask : kEventMask};
    const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    if (!c_.check(xcb_create_window_checked(conn, XCB_COPY_FROM_PARENT, id_, parent, static_cast<int16_t>(lastX_),
                      static_cast<int16_t>(lastY_), static_cast<uint16_t>(lastW_), static_cast<uint16_t>(lastH_), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, c_.screen()->root_visual, mask, values),
            "create a window"))
        return false;
    if (topLevel) {
        setUpTopLevel(transientFor(backend_, spec_));
        frameExtents_ = backend_.knownFrameExtents(spec_);
    }
    if (embedded) {
        // The XEmbed protocol's version and "mapped": embedders read it.
        const uint32_t info[2] = {kXEmbedVersion, kXEmbedMapped};
        xcb_change_property(
            conn, XCB_PROP_MODE_REPLACE, id_, c_.atom(Atom::XEmbedInfo), c_.atom(Atom::XEmbedInfo), 32, 2, info);
    }
    if (spec_.dropFiles) {
        const uint32_t version = kXdndVersion;
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id_, c_.atom(Atom::XdndAware), XCB_ATOM_ATOM, 32, 1, &version);
    }
    // Mapped where it was made: a window manager takes the place it finds
    // then (USPosition), so whoever places the window gives its final place
    // in the spec.
    if (!c_.check(xcb_map_window_checked(conn, id_), "show a window")) {
        xcb_destroy_window(conn, id_);
        return false;
    }
    c_.flush();
    return true;
}

bool X11Window::isTopLevel(const WindowSpec& spec)
{
    return isOwnDesktopWindow(spec);
}

xcb_window_t X11Window::treeHostOf(const WindowSpec& spec)
{
    return static_cast<xcb_window_t>(
        reinterpret_cast<uintptr_t>(spec.hostWindow ? spec.hostWindow : spec.parentWindow));
}

bool X11Window::isModal(const WindowSpec& spec)
{
    return spec.kind != WindowKind::kMain && spec.level == kLevelModal;
}

xcb_window_t X11Window::transientFor(X11Backend& backend, const WindowSpec& spec)
{
    // A window of an editor in a host stays above the host's window that
    // holds the editor, whatever window of ours opened it: a window manager
    // looks for the host's client window, not for its frame.
    if (PlatformWindow* owner = spec.owner) {
        auto* x = static_cast<X11Window*>(owner);
        return x->hostWindow() != XCB_WINDOW_NONE ? backend.clientTopLevel(x->hostWindow()) : x->id();
    }
    const xcb_window_t treeHost = treeHostOf(spec);
    return treeHost != XCB_WINDOW_NONE ? backend.clientTopLevel(treeHost) : xcb_window_t(XCB_WINDOW_NONE);
}

void X11Window::setUpTopLevel(xcb_window_t transientFor)
{
    xcb_connection_t* conn = c_.xcb();
    const xcb_atom_t deleteWindow = c_.atom(Atom::WmDeleteWindow);
    xcb_change_property(
        conn, XCB_PROP_MODE_REPLACE, id_, c_.atom(Atom::WmProtocols), XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    setNames();
    describeTopLevel(c_, id_, spec_, transientFor, static_cast<uint16_t>(lastW_), static_cast<uint16_t>(lastH_));
}

void X11Window::describeTopLevel(X11Connection& c, xcb_window_t id, const WindowSpec& spec, xcb_window_t transientFor,
    uint16_t width, uint16_t height)
{
    xcb_connection_t* conn = c.xcb();
    if (transientFor != XCB_WINDOW_NONE)
        xcb_change_property(
            conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &transientFor);
    const bool modal = isModal(spec);
    const xcb_atom_t type = c.atom(modal ? Atom::NetWmWindowTypeDialog : Atom::NetWmWindowTypeNormal);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, c.atom(Atom::NetWmWindowType), XCB_ATOM_ATOM, 32, 1, &type);
    if (modal) {
        const xcb_atom_t state = c.atom(Atom::NetWmStateModal);
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, c.atom(Atom::NetWmState), XCB_ATOM_ATOM, 32, 1, &state);
    }
    setSizeHints(c, id, width, height);
}

void X11Window::setSizeHints(X11Connection& c, xcb_window_t id, uint16_t width, uint16_t height)
{
    // The place we give is the place the user asked for: window managers
    // keep it when the hints say so. It is the place of the content, not of
    // a frame the window manager adds around it (static gravity): a place
    // read back and given again does not move the window by its frame.
    // The size is the layout's, which the user cannot change: the smallest
    // and the largest size are that size, so that a window manager neither
    // offers to resize the window nor maximises it.
    uint32_t hints[18] = {};
    hints[0] = 1u | 2u | 16u | 32u | 512u; // USPosition | USSize | PMinSize | PMaxSize | PWinGravity
    hints[5] = hints[7] = width;
    hints[6] = hints[8] = height;
    hints[17] = 10u; // StaticGravity
    xcb_change_property(
        c.xcb(), XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

void X11Window::setNames()
{
    xcb_connection_t* conn = c_.xcb();
    const std::string& title = spec_.title;
    if (!title.empty()) {
        const auto length = static_cast<uint32_t>(title.size());
        // WM_NAME is Latin-1 by its type: a title beyond ASCII goes there
        // as UTF-8, typed so, which desktops read as well.
        const bool ascii = std::all_of(title.begin(), title.end(), [](char ch) { return (ch & 0x80) == 0; });
        const xcb_atom_t utf8 = c_.atom(Atom::Utf8String);
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, ascii ? xcb_atom_t(XCB_ATOM_STRING) : utf8, 8,
            length, title.data());
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id_, c_.atom(Atom::NetWmName), utf8, 8, length, title.data());
    }
    if (!spec_.programClass.empty()) {
        // WM_CLASS: the instance name (the class in lower case), then the
        // class, each ending in a zero byte.
        std::string instance = spec_.programClass;
        std::transform(instance.begin(), instance.end(), instance.begin(),
            [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; });
        std::string value = instance;
        value += '\0';
        value += spec_.programClass;
        value += '\0';
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            static_cast<uint32_t>(value.size()), value.data());
    }
}

void* X11Window::nativeHandle()
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id_));
}

PointRect X11Window::contentRect()
{
    // Asked of the server once the window is shown: while a window manager
    // takes a new window into its frame, the window passes through places
    // it will not be seen at (the frame's first place), and the place asked
    // for, or the one the manager said, is the one that counts.
    if (!gone_ && !c_.isBroken() && (isEmbedded() || shownByServer_)) {
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            c_.xcb(), xcb_translate_coordinates(c_.xcb(), id_, c_.root(), 0, 0), nullptr);
        if (t) {
            lastX_ = t->dst_x;
            lastY_ = t->dst_y;
            std::free(t);
        }
        c_.noteRoundTrip();
    }
    const double scale = pixelScale();
    return PointRect {backend_.pointX(lastX_, scale), backend_.pointY(lastY_, scale), lastW_ / scale, lastH_ / scale};
}

PointRect X11Window::frame()
{
    // The content with the frame a window manager put around it (or will,
    // as it told before the window was shown).
    const PointRect c = contentRect();
    const double scale = pixelScale();
    const X11Backend::FrameExtents& e = frameExtents_;
    return PointRect {c.x - e.left / scale, c.y - e.top / scale, c.width + (e.left + e.right) / scale,
        c.height + (e.top + e.bottom) / scale};
}

void X11Window::setFrame(const PointRect& content)
{
    const double scale = pixelScale();
    const int32_t w = clampSize(content.width * scale), h = clampSize(content.height * scale);
    const bool resized = w != lastW_ || h != lastH_;
    lastW_ = w;
    lastH_ = h;
    if (blitter_)
        blitter_->resize(w, h);
    if (gone_ || c_.isBroken())
        return;
    // The window manager learns the new size is the only one before it is
    // asked for it.
    if (resized && isTopLevel(spec_))
        setSizeHints(c_, id_, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
    if (isEmbedded()) {
        const uint32_t values[] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
        xcb_configure_window(c_.xcb(), id_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    } else {
        const int32_t x = backend_.rootX(content.x, scale), y = backend_.rootY(content.y, scale);
        const uint32_t values[] = {
            static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
        xcb_configure_window(c_.xcb(), id_,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        lastX_ = x;
        lastY_ = y;
    }
    c_.flush();
}

Insets X11Window::hostDecoration()
{
    if (!isEmbedded() || host_ == XCB_WINDOW_NONE || gone_ || c_.isBroken())
        return Insets {};
    const xcb_window_t top = backend_.clientTopLevel(host_);
    const X11Backend::FrameExtents e = X11Backend::FrameExtents::fromProperty(
        c_.property32(top, c_.atom(Atom::NetFrameExtents), XCB_ATOM_CARDINAL, 4));
    const double scale = pixelScale();
    return Insets {e.left / scale, e.top / scale, e.right / scale, e.bottom / scale};
}

double X11Window::backingScale()
{
    return pixelScale();
}

bool X11Window::screen(Screen& out)
{
    const PointRect r = contentRect();
    double best = 0.0;
    bool found = false;
    for (const Screen& s : backend_.screensAt(pixelScale())) {
        const double w = std::min(r.x + r.width, s.frame.x + s.frame.width) - std::max(r.x, s.frame.x);
        const double h = std::min(r.y + r.height, s.frame.y + s.frame.height) - std::max(r.y, s.frame.y);
        const double area = w > 0 && h > 0 ? w * h : 0.0;
        if (area > best) {
            best = area;
            out = s;
            found = true;
        }
    }
    return found;
}

void X11Window::addPaintPixels(int32_t x, int32_t y, int32_t w, int32_t h)
{
    paintPixels_.add(PointRect {double(x), double(y), double(w), double(h)});
}

void X11Window::invalidate(const PointRect& rect)
{
    if (gone_)
        return;
    const double scale = pixelScale();
    const int32_t x0 = static_cast<int32_t>(std::floor(rect.x * scale));
    const int32_t y0 = static_cast<int32_t>(std::floor(rect.y * scale));
    const int32_t x1 = static_cast<int32_t>(std::ceil((rect.x + rect.width) * scale));
    const int32_t y1 = static_cast<int32_t>(std::ceil((rect.y + rect.height) * scale));
    addPaintPixels(x0, y0, x1 - x0, y1 - y0);
    backend_.schedulePump();
}

void X11Window::raisePendingPaint()
{
    if (!hasPendingPaint())
        return;
    const double scale = pixelScale();
    painting_.clear();
    for (const PointRect& r : paintPixels_.rects())
        painting_.add(PointRect {r.x / scale, r.y / scale, r.width / scale, r.height / scale});
    paintPixels_.clear();
    if (!gone_)
        deliverPaint(*this, painting_.bounds());
    // The owner may have destroyed this window in the paint: nothing of it
    // is touched after the event.
}

void X11Window::endPaint()
{
    painting_.clear();
}

void X11Window::blitRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride)
{
    if (blitter_)
        blitter_->copyRGBX(x, y, width, height, pixels, stride);
}

void X11Window::beginDirectWrites()
{
    if (blitter_)
        blitter_->beginWrites();
}

void X11Window::writeRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride)
{
    if (blitter_)
        blitter_->writeRGBX(x, y, width, height, pixels, stride);
}

void X11Window::showWritten(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (blitter_)
        blitter_->markDirty(x, y, width, height);
}

void X11Window::resize(int32_t width, int32_t height)
{
    if (blitter_)
        blitter_->resize(width, height);
}

bool X11Window::paintsInPasses() const
{
    return backend_.drivenByHostLoop();
}

void X11Window::flush()
{
    if (blitter_ && !gone_ && !shownHeld_)
        blitter_->present();
}

void X11Window::orderFront()
{
    if (gone_ || isEmbedded() || c_.isBroken())
        return;
    // A window the desktop minimised is unmapped: mapping it again asks for
    // it back (ICCCM).
    if (!mapped_)
        xcb_map_window(c_.xcb(), id_);
    // Asked to the front, it counts as seen from now on.
    seenOutOfSight_ = false;
    broughtForward_ = true;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_.xcb(), id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    c_.flush();
}

void X11Window::orderOut()
{
    if (gone_ || isEmbedded() || c_.isBroken())
        return;
    xcb_unmap_window(c_.xcb(), id_);
    c_.flush();
}

void X11Window::minimize()
{
    if (gone_ || isEmbedded() || c_.isBroken() || spec_.kind != WindowKind::kMain)
        return;
    // The ICCCM request to iconify: WM_CHANGE_STATE with IconicState (3).
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c_.xcb(), xcb_intern_atom(c_.xcb(), 0, 15, "WM_CHANGE_STATE"), nullptr);
    if (!a)
        return;
    xcb_client_message_event_t m {};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = id_;
    m.type = a->atom;
    m.data.data32[0] = 3;
    std::free(a);
    c_.noteRoundTrip();
    xcb_send_event(c_.xcb(), 0, c_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&m));
    c_.flush();
}

void X11Window::focus()
{
    if (gone_ || c_.isBroken())
        return;
    // Only a viewable window can take the input focus.
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c_.xcb(), xcb_get_window_attributes(c_.xcb(), id_), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    if (!viewable)
        return;
    if (c_.check(
            xcb_set_input_focus_checked(c_.xcb(), XCB_INPUT_FOCUS_PARENT, id_, XCB_CURRENT_TIME), "take the focus")) {
        tookFocus_ = true;
        backend_.keyFocusTaken();
    }
}

void X11Window::handFocusBack()
{
    const bool overrideRedirect = spec_.kind == WindowKind::kPopup || spec_.kind == WindowKind::kHelper;
    if (!tookFocus_ || !overrideRedirect || isEmbedded() || treeHost_ == XCB_WINDOW_NONE || gone_ || c_.isBroken())
        return;
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c_.xcb(), xcb_get_input_focus(c_.xcb()), nullptr);
    const bool held = f && f->focus == id_;
    std::free(f);
    c_.noteRoundTrip();
    if (!held)
        return;
    // The host may have destroyed or hidden its window already: only a
    // viewable window can take the focus, and a missing one is no error.
    xcb_generic_error_t* missing = nullptr;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c_.xcb(), xcb_get_window_attributes(c_.xcb(), treeHost_), &missing);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    std::free(missing);
    if (viewable)
        c_.check(xcb_set_input_focus_checked(c_.xcb(), XCB_INPUT_FOCUS_PARENT, treeHost_, XCB_CURRENT_TIME),
            "give the focus back to the host");
}

void X11Window::onXEmbed(uint32_t message)
{
    // The embedder hands the keyboard to the editor: the window takes the X
    // focus, so keys arrive here (those no view wants go back to the host).
    // Activation and the embedding notice need nothing of us.
    if (message == kXEmbedFocusIn && isEmbedded())
        focus();
}

void X11Window::lost()
{
    if (gone_)
        return;
    gone_ = true;
    if (blitter_)
        blitter_->detach();
    paintPixels_.clear();
    // The view went away under the editor: its owner learns it once.
    if (!closeRaised_) {
        closeRaised_ = true;
        deliverCloseRequest(*this);
    }
}

void X11Window::scaleChanged()
{
    if (!gone_)
        deliverScaleChange(*this);
}

Modifiers X11Window::modifiersOf(uint16_t state) const
{
    Modifiers m;
    m.isShift = (state & XCB_MOD_MASK_SHIFT) != 0;
    m.isCtrl = (state & XCB_MOD_MASK_CONTROL) != 0;
    m.isAlt = (state & XCB_MOD_MASK_1) != 0;
    return m;
}

void X11Window::onButton(const xcb_button_press_event_t* e, bool isDown)
{
    const ButtonMapping mapping = mapButton(e->detail);
    if (mapping.kind == ButtonKind::Ignored)
        return;
    if (mapping.kind == ButtonKind::Wheel && !isDown)
        return; // the wheel's release carries nothing
    // Held by a list, the pointer reports here a press over no window of
    // ours: the user turned from the editor, and no view hears of it. The
    // wheel turns no one away.
    const bool outside = e->event_x < 0 || e->event_y < 0 || e->event_x >= lastW_ || e->event_y >= lastH_;
    if (isDown && isList() && outside) {
        if (mapping.kind == ButtonKind::Button)
            backend_.deactivateLists(treeHost_);
        return;
    }
    backend_.notePointerScale(pixelScale());
    PointerInput input;
    input.x = backend_.pointX(e->root_x, pixelScale());
    input.y = backend_.pointY(e->root_y, pixelScale());
    input.modifiers = modifiersOf(e->state);
    // The state is the one before the event: the button itself changes now.
    bool left = (e->state & XCB_BUTTON_MASK_1) != 0, right = (e->state & XCB_BUTTON_MASK_3) != 0;
    if (e->detail == 1)
        left = isDown;
    if (e->detail == 3)
        right = isDown;
    input.isButtonLeft = left;
    input.isButtonRight = right;
    if (mapping.kind == ButtonKind::Wheel) {
        input.action = PointerInput::Action::kWheel;
        input.wheelDelta = mapping.delta;
        deliverPointer(*this, input);
        return;
    }
    input.action = PointerInput::Action::kButton;
    input.button = mapping.button;
    input.isDown = isDown;
    if (isDown)
        input.clickCount = clicks_.press(mapping.button, e->root_x, e->root_y, e->time / 1000.0);
    else
        input.clickCount = 1;
    deliverPointer(*this, input);
}

void X11Window::onMotion(const xcb_motion_notify_event_t* e)
{
    PointerInput input;
    input.action = PointerInput::Action::kMove;
    backend_.notePointerScale(pixelScale());
    input.x = backend_.pointX(e->root_x, pixelScale());
    input.y = backend_.pointY(e->root_y, pixelScale());
    input.modifiers = modifiersOf(e->state);
    input.isButtonLeft = (e->state & XCB_BUTTON_MASK_1) != 0;
    input.isButtonRight = (e->state & XCB_BUTTON_MASK_3) != 0;
    input.isDown = (e->state & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
    deliverPointer(*this, input);
}

void X11Window::onKey(const xcb_key_press_event_t* e, bool isDown)
{
    KeyInput input;
    input.isDown = isDown;
    input.modifiers = modifiersOf(e->state);
    if (xkb_state* state = c_.keyState()) {
        uint32_t sym = xkb_state_key_get_one_sym(state, e->detail);
        if (isModifierKeysym(sym))
            return;
        // Dead keys and Multi_key sequences type their composed character;
        // a shortcut with Ctrl or Alt is never part of one.
        if (isDown && !input.modifiers.isCtrl && !input.modifiers.isAlt && !c_.compose(sym))
            return;
        input.keyCode = static_cast<int32_t>(frameworkKeyCode(sym));
    }
    if (deliverKey(*this, input))
        return;
    // No window of ours wants keys: the host gets this one and the focus.
    if (host_ != XCB_WINDOW_NONE && !c_.isBroken()) {
        xcb_key_press_event_t forwarded = *e;
        forwarded.event = host_;
        forwarded.child = XCB_WINDOW_NONE;
        forwarded.response_type = isDown ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        xcb_send_event(c_.xcb(), 1, host_, isDown ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
            reinterpret_cast<const char*>(&forwarded));
        backend_.giveFocusToHost(host_);
    }
}

void X11Window::onConfigure(const xcb_configure_notify_event_t* e)
{
    lastW_ = e->width;
    lastH_ = e->height;
    // The server's own notices of a window a window manager took into its
    // frame are in the frame's coordinates; the manager tells the place on
    // the root in notices of its own (sent events).
    const bool sent = (e->response_type & 0x80) != 0;
    if (isEmbedded() || (reparented_ && !sent))
        return;
    if (e->x != lastX_ || e->y != lastY_) {
        lastX_ = e->x;
        lastY_ = e->y;
        deliverMove(*this);
    }
}

void X11Window::onProperty(const xcb_property_notify_event_t* e)
{
    if (e->atom != c_.atom(Atom::NetFrameExtents))
        return;
    frameExtents_ = X11Backend::FrameExtents::fromProperty(c_.property32(id_, e->atom, XCB_ATOM_CARDINAL, 4));
}

void X11Window::rememberSight()
{
    if (!isEmbedded())
        seenOutOfSight_ = !mapped_ || isCovered();
}

bool X11Window::isCovered()
{
    if (broughtForward_ || visibility_ == XCB_VISIBILITY_UNOBSCURED || gone_ || c_.isBroken())
        return false;
    if (visibility_ == XCB_VISIBILITY_FULLY_OBSCURED)
        return true;
    // Partly hidden. The server counts what lies beyond the screen's edge
    // as hidden too, and a popup of ours over the window hides nothing
    // that stays (it closes at the next click elsewhere): with either in
    // play, the windows above it tell. They are asked at most every
    // kStackLookInterval: the pointer moves far more often than they do.
    const PixelRect content = pixelRect();
    const PixelRect screen {0, 0, c_.screen()->width_in_pixels, c_.screen()->height_in_pixels};
    if (screen.contains(content) && !backend_.popupOver(content, this))
        return true;
    const double now = monotonicSeconds();
    if (now - stackAskedAt_ >= kStackLookInterval) {
        stackAskedAt_ = now;
        overlappedFromAbove_ = backend_.isOverlappedFromAbove(id_, intersect(content, screen));
    }
    return overlappedFromAbove_;
}

void X11Window::sendDndStatus(bool accept)
{
    xcb_client_message_event_t m {};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = dndSource_;
    m.type = c_.atom(Atom::XdndStatus);
    m.data.data32[0] = id_;
    m.data.data32[1] = accept ? 1u : 0u;
    m.data.data32[4] = accept ? c_.atom(Atom::XdndActionCopy) : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    xcb_send_event(c_.xcb(), 0, dndSource_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    c_.flush();
}

void X11Window::sendDndFinished(bool accepted)
{
    xcb_client_message_event_t m {};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = dndSource_;
    m.type = c_.atom(Atom::XdndFinished);
    m.data.data32[0] = id_;
    m.data.data32[1] = accepted ? 1u : 0u;
    m.data.data32[2] = accepted ? c_.atom(Atom::XdndActionCopy) : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    xcb_send_event(c_.xcb(), 0, dndSource_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    c_.flush();
}

void X11Window::onClientMessage(const xcb_client_message_event_t* e)
{
    const xcb_atom_t type = e->type;
    if (type == c_.atom(Atom::WmProtocols) && e->data.data32[0] == c_.atom(Atom::WmDeleteWindow)) {
        if (!closeRaised_) {
            closeRaised_ = true;
            deliverCloseRequest(*this);
        }
        return;
    }
    if (type == c_.atom(Atom::XEmbed) && e->format == 32) {
        onXEmbed(e->data.data32[1]);
        return;
    }
    if (!spec_.dropFiles || e->format != 32)
        return;
    const xcb_window_t source = e->data.data32[0];
    if (type == c_.atom(Atom::XdndEnter)) {
        dndSource_ = source;
        dndVersion_ = e->data.data32[1] >> 24;
        dndDropping_ = false;
        dndOffersUris_ = false;
        const xcb_atom_t uris = c_.atom(Atom::TextUriList);
        if (e->data.data32[1] & 1u) {
            // More than three types: the list is on the source window.
            xcb_get_property_reply_t* p = xcb_get_property_reply(c_.xcb(),
                xcb_get_property(c_.xcb(), 0, source, c_.atom(Atom::XdndTypeList), XCB_ATOM_ATOM, 0, 256), nullptr);
            if (p && p->format == 32) {
                const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
                const int n = xcb_get_property_value_length(p) / 4;
                for (int i = 0; i < n; ++i)
                    dndOffersUris_ = dndOffersUris_ || atoms[i] == uris;
            }
            std::free(p);
        } else {
            for (int i = 2; i < 5; ++i)
                dndOffersUris_ = dndOffersUris_ || e->data.data32[i] == uris;
        }
        return;
    }
    // Every later message must come from the drag's own source.
    if (source != dndSource_ || dndSource_ == XCB_WINDOW_NONE)
        return;
    if (type == c_.atom(Atom::XdndPosition)) {
        dndRootX_ = static_cast<int16_t>(e->data.data32[2] >> 16);
        dndRootY_ = static_cast<int16_t>(e->data.data32[2] & 0xffff);
        sendDndStatus(dndOffersUris_);
    } else if (type == c_.atom(Atom::XdndLeave)) {
        dndSource_ = XCB_WINDOW_NONE;
        dndDropping_ = false;
    } else if (type == c_.atom(Atom::XdndDrop)) {
        if (!dndOffersUris_ || dndDropping_) {
            sendDndFinished(false);
            dndSource_ = XCB_WINDOW_NONE;
            return;
        }
        dndDropping_ = true;
        const xcb_timestamp_t time = dndVersion_ >= 1 ? e->data.data32[2] : XCB_CURRENT_TIME;
        xcb_convert_selection(
            c_.xcb(), id_, c_.atom(Atom::XdndSelection), c_.atom(Atom::TextUriList), c_.atom(Atom::DaxDropData), time);
        c_.flush();
    }
}

void X11Window::onSelection(const xcb_selection_notify_event_t* e)
{
    if (!dndDropping_ || e->selection != c_.atom(Atom::XdndSelection))
        return;
    dndDropping_ = false;
    std::vector<std::string> paths;
    if (e->property != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* p = xcb_get_property_reply(c_.xcb(),
            xcb_get_property(
                c_.xcb(), 1, id_, c_.atom(Atom::DaxDropData), XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxDropBytes / 4),
            nullptr);
        if (p && p->format == 8 && p->bytes_after == 0) {
            const char* data = static_cast<const char*>(xcb_get_property_value(p));
            const int n = xcb_get_property_value_length(p);
            paths = pathsFromUriList(std::string_view(data, static_cast<size_t>(std::max(n, 0))));
        } else if (p && p->bytes_after != 0) {
            platformLog("X11: a dropped file list was too large and was ignored");
        }
        std::free(p);
    }
    const bool accepted = !paths.empty();
    sendDndFinished(accepted);
    dndSource_ = XCB_WINDOW_NONE;
    if (accepted && !gone_)
        deliverFileDrop(
            *this, paths, backend_.pointX(dndRootX_, pixelScale()), backend_.pointY(dndRootY_, pixelScale()));
}

void X11Window::handleEvent(const xcb_generic_event_t* event)
{
    if (gone_)
        return;
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE: {
        const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
        // What the server lost is still in the image: put it again, and let
        // the owner paint what it wants over it.
        if (blitter_)
            blitter_->markDirty(e->x, e->y, e->width, e->height);
        addPaintPixels(e->x, e->y, e->width, e->height);
        backend_.schedulePump();
        break;
    }
    case XCB_CONFIGURE_NOTIFY:
        onConfigure(reinterpret_cast<const xcb_configure_notify_event_t*>(event));
        break;
    case XCB_BUTTON_PRESS:
        onButton(reinterpret_cast<const xcb_button_press_event_t*>(event), true);
        break;
    case XCB_BUTTON_RELEASE:
        onButton(reinterpret_cast<const xcb_button_press_event_t*>(event), false);
        break;
    case XCB_MOTION_NOTIFY:
        onMotion(reinterpret_cast<const xcb_motion_notify_event_t*>(event));
        break;
    case XCB_LEAVE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(event);
        // Into a child of ours (none) or a grab's bookkeeping: not an exit.
        if (e->detail != XCB_NOTIFY_DETAIL_INFERIOR && e->mode == XCB_NOTIFY_MODE_NORMAL)
            deliverPointerExit(*this);
        break;
    }
    case XCB_KEY_PRESS:
        onKey(reinterpret_cast<const xcb_key_press_event_t*>(event), true);
        break;
    case XCB_KEY_RELEASE:
        onKey(reinterpret_cast<const xcb_key_press_event_t*>(event), false);
        break;
    case XCB_CLIENT_MESSAGE:
        onClientMessage(reinterpret_cast<const xcb_client_message_event_t*>(event));
        break;
    case XCB_SELECTION_NOTIFY:
        onSelection(reinterpret_cast<const xcb_selection_notify_event_t*>(event));
        break;
    case XCB_DESTROY_NOTIFY:
        lost();
        break;
    case XCB_MAP_NOTIFY:
        mapped_ = true;
        break;
    case XCB_UNMAP_NOTIFY:
        mapped_ = false;
        shownByServer_ = false;
        broughtForward_ = false;
        break;
    case XCB_VISIBILITY_NOTIFY:
        // Sent only to a viewable window: it is shown where it is.
        shownByServer_ = true;
        visibility_ = reinterpret_cast<const xcb_visibility_notify_event_t*>(event)->state;
        broughtForward_ = false;
        break;
    case XCB_REPARENT_NOTIFY:
        reparented_ = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->parent != c_.root();
        break;
    case XCB_PROPERTY_NOTIFY:
        onProperty(reinterpret_cast<const xcb_property_notify_event_t*>(event));
        break;
    default:
        break;
    }
}

} // namespace dax::platform::x11
