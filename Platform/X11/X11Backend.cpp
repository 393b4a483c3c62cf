#include "Platform/X11/X11Backend.h"

#include "Platform/HostLoopPump.h"
#include "Platform/MainLoop.h"
#include "Platform/PlatformLog.h"
#include "Platform/WindowInput.h"
#include "Platform/X11/X11Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

namespace dax::platform::x11 {

namespace {

// Back ends alive, by serial: a paint pass posted to the main-thread loop
// finds its back end only while it lives.
std::mutex liveLock;
std::unordered_map<uint64_t, X11Backend*>& liveBackends()
{
    static std::unordered_map<uint64_t, X11Backend*> map;
    return map;
}
uint64_t nextSerial = 1;

// Reads a 32-bit CARDINAL list property of the root window.
std::vector<uint32_t> cardinals(X11Connection& c, xcb_atom_t property, uint32_t maxItems)
{
    return c.property32(c.root(), property, XCB_ATOM_CARDINAL, maxItems);
}

// The window's parent (none for the root); known is false when the server
// no longer knows the window.
xcb_window_t parentOf(X11Connection& c, xcb_window_t window, bool& known)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c.xcb(), xcb_query_tree(c.xcb(), window), nullptr);
    known = tree != nullptr;
    const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
    std::free(tree);
    return parent;
}

// How long a window manager may take to tell the frame it will give a
// window: it answers at once, but a loaded machine may keep it waiting.
constexpr double kFrameExtentsWait = 2.0;

// The monitors in root pixels, the main one first.
std::vector<PixelRect> monitors(X11Connection& c)
{
    std::vector<PixelRect> out;
    if (c.hasRandr15()) {
        xcb_randr_get_monitors_reply_t* r =
            xcb_randr_get_monitors_reply(c.xcb(), xcb_randr_get_monitors(c.xcb(), c.root(), 1), nullptr);
        if (r) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem; xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                const PixelRect rect {m->x, m->y, m->width, m->height};
                if (rect.w <= 0 || rect.h <= 0)
                    continue;
                if (m->primary)
                    out.insert(out.begin(), rect);
                else
                    out.push_back(rect);
            }
            std::free(r);
        }
    }
    if (out.empty())
        out.push_back(PixelRect {0, 0, c.screen()->width_in_pixels, c.screen()->height_in_pixels});
    return out;
}

} // namespace

PixelRect intersect(const PixelRect& a, const PixelRect& b)
{
    const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return PixelRect {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

std::unique_ptr<X11Backend> X11Backend::open(HostLoop* loop, const char* display, std::string& problem)
{
    std::unique_ptr<X11Backend> b(new X11Backend);
    b->c_ = X11Connection::open(display, problem);
    if (!b->c_)
        return nullptr;
    b->refreshOrigin();
    b->c_->setRoundTripHook([](void* self) { static_cast<X11Backend*>(self)->schedulePump(); }, b.get());
    if (loop) {
        if (!loop->addFdWatch(b->c_->fd(), b.get())) {
            problem = "the host refused to watch the X connection";
            return nullptr;
        }
        b->loop_ = loop;
        b->pumpAttached_ = attachMainLoopToHost(loop);
    }
    {
        std::lock_guard<std::mutex> guard(liveLock);
        b->serial_ = nextSerial++;
        liveBackends()[b->serial_] = b.get();
    }
    // Made once the back end can be found by its serial: the clipboard's
    // round trips schedule passes of the event pump.
    b->clipboard_ = std::make_unique<X11Clipboard>(*b->c_);
    if (!b->clipboard_->isValid())
        b->clipboard_.reset();
    return b;
}

X11Backend::~X11Backend()
{
    {
        std::lock_guard<std::mutex> guard(liveLock);
        liveBackends().erase(serial_);
    }
    if (pointerHidden_)
        setPointerVisible(true);
    if (loop_) {
        loop_->removeFdWatch(this);
        if (pumpAttached_)
            detachMainLoopFromHost(loop_);
    }
}

std::unique_ptr<PlatformWindow> X11Backend::createWindow(const WindowSpec& spec, std::string& problem)
{
    if (c_->isBroken()) {
        problem = "the X connection is broken";
        return nullptr;
    }
    if (spec.parentWindow && spec.kind != WindowKind::kMain) {
        problem = "only a main window lives in the host's window";
        return nullptr;
    }
    auto window = std::make_unique<X11Window>(*this, spec);
    if (!window->isValid()) {
        problem = "the X server refused the window";
        return nullptr;
    }
    return window;
}

Insets X11Backend::decorationFor(const WindowSpec& spec)
{
    if (!X11Window::isTopLevel(spec))
        return Insets {};
    const FrameExtents e = askFrameExtents(spec);
    const double scale = contentScaleOf(X11Window::treeHostOf(spec));
    return Insets {e.left / scale, e.top / scale, e.right / scale, e.bottom / scale};
}

bool X11Backend::windowManagerTellsFrames()
{
    // A window manager names a check window on the root that names itself
    // (a name left by one that died names no such window).
    const xcb_atom_t check = c_->atom(Atom::NetSupportingWmCheck);
    const std::vector<uint32_t> onRoot = c_->property32(c_->root(), check, XCB_ATOM_WINDOW, 1);
    if (onRoot.empty() || c_->property32(onRoot[0], check, XCB_ATOM_WINDOW, 1) != onRoot)
        return false;
    const std::vector<uint32_t> supported =
        c_->property32(c_->root(), c_->atom(Atom::NetSupported), XCB_ATOM_ATOM, 1024);
    return std::find(supported.begin(), supported.end(), c_->atom(Atom::NetRequestFrameExtents)) != supported.end();
}

X11Backend::FrameExtents X11Backend::askFrameExtents(const WindowSpec& spec)
{
    const bool modal = X11Window::isModal(spec);
    FrameExtents& known = modal ? modalExtents_ : normalExtents_;
    if (c_->isBroken() || !windowManagerTellsFrames())
        return known = FrameExtents {};
    // A window manager that once left the request unanswered is not waited
    // for again: each wait holds the host's thread.
    if (frameRequestUnanswered_)
        return known;
    // A window like the one to come, never shown: the window manager
    // writes the frame it would give it (EWMH's frame-extents request).
    xcb_connection_t* conn = c_->xcb();
    const xcb_window_t probe = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, probe, c_->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        c_->screen()->root_visual, 0, nullptr);
    X11Window::describeTopLevel(*c_, probe, spec, X11Window::transientFor(*this, spec), 1, 1);
    xcb_client_message_event_t m {};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = probe;
    m.type = c_->atom(Atom::NetRequestFrameExtents);
    xcb_send_event(conn, 0, c_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&m));
    c_->flush();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kFrameExtentsWait);
    std::vector<uint32_t> e;
    for (;;) {
        e = c_->property32(probe, c_->atom(Atom::NetFrameExtents), XCB_ATOM_CARDINAL, 4);
        if (e.size() == 4 || std::chrono::steady_clock::now() >= end || c_->isBroken())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    xcb_destroy_window(conn, probe);
    c_->flush();
    // No answer in time: what the window manager said last.
    if (e.size() == 4) {
        known = FrameExtents::fromProperty(e);
    } else {
        frameRequestUnanswered_ = true;
        platformLog("X11: the window manager did not tell the frame of a new window");
    }
    return known;
}

X11Backend::FrameExtents X11Backend::knownFrameExtents(const WindowSpec& spec) const
{
    if (!X11Window::isTopLevel(spec))
        return FrameExtents {};
    return X11Window::isModal(spec) ? modalExtents_ : normalExtents_;
}

xcb_window_t X11Backend::clientTopLevel(xcb_window_t from)
{
    // Up the tree to the window that carries WM_STATE: the one a window
    // manager manages (its frames carry none). Without a window manager,
    // the root's child.
    const xcb_atom_t wmState = c_->atom(Atom::WmState);
    xcb_window_t w = from;
    for (int depth = 0; depth < 64 && w != XCB_WINDOW_NONE; ++depth) {
        if (!c_->property32(w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 2).empty())
            return w;
        bool known = false;
        const xcb_window_t parent = parentOf(*c_, w, known);
        if (!known)
            return from;
        if (parent == c_->root() || parent == XCB_WINDOW_NONE)
            return w;
        w = parent;
    }
    return from;
}

xcb_window_t X11Backend::rootChildHolding(xcb_window_t window)
{
    xcb_window_t w = window;
    for (int depth = 0; depth < 64 && w != XCB_WINDOW_NONE; ++depth) {
        bool known = false;
        const xcb_window_t parent = parentOf(*c_, w, known);
        if (!known || parent == XCB_WINDOW_NONE)
            return XCB_WINDOW_NONE;
        if (parent == c_->root())
            return w;
        w = parent;
    }
    return XCB_WINDOW_NONE;
}

bool X11Backend::popupOver(const PixelRect& r, const X11Window* except) const
{
    for (const auto& entry : windows_)
        if (entry.second != except && entry.second->isPopupOrHelper() && entry.second->isMapped() &&
            !intersect(entry.second->pixelRect(), r).isEmpty())
            return true;
    return false;
}

bool X11Backend::isOverlappedFromAbove(xcb_window_t window, const PixelRect& r)
{
    if (c_->isBroken())
        return false;
    xcb_connection_t* conn = c_->xcb();
    const xcb_window_t holder = rootChildHolding(window);
    xcb_query_tree_reply_t* tree =
        holder != XCB_WINDOW_NONE ? xcb_query_tree_reply(conn, xcb_query_tree(conn, c_->root()), nullptr) : nullptr;
    if (!tree) {
        c_->noteRoundTrip();
        return false;
    }
    // The root's children bottom to top: the ones above the holder, each
    // asked at once and the answers read after.
    const xcb_window_t* end = xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree);
    const xcb_window_t* above = std::find(static_cast<const xcb_window_t*>(xcb_query_tree_children(tree)), end, holder);
    if (above != end)
        ++above;
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> asked;
    for (const xcb_window_t* w = above; w < end; ++w)
        asked.emplace_back(xcb_get_window_attributes(conn, *w), xcb_get_geometry(conn, *w));
    bool overlapped = false;
    for (size_t i = 0; i < asked.size(); ++i) {
        const xcb_window_t w = above[i];
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(conn, asked[i].first, nullptr);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, asked[i].second, nullptr);
        // Only what the server draws hides: an input-only window, one not
        // shown, or a pop-up of ours (it goes at the next click elsewhere)
        // does not.
        const X11Window* ours = find(w);
        if (!overlapped && a && g && a->map_state == XCB_MAP_STATE_VIEWABLE &&
            a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && !(ours && ours->isPopupOrHelper())) {
            const PixelRect box {g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
            overlapped = !intersect(box, r).isEmpty();
        }
        std::free(a);
        std::free(g);
    }
    std::free(tree);
    c_->noteRoundTrip();
    return overlapped;
}

void X11Backend::refreshOrigin()
{
    const std::vector<PixelRect> m = monitors(*c_);
    originX_ = m.front().x;
    originY_ = m.front().y;
}

std::vector<Screen> X11Backend::screens()
{
    return screensAt(pointerScale_);
}

std::vector<Screen> X11Backend::screensAt(double scale)
{
    std::vector<Screen> out;
    if (c_->isBroken())
        return out;
    const std::vector<PixelRect> m = monitors(*c_);
    originX_ = m.front().x;
    originY_ = m.front().y;
    // The work area of the current desktop, when the desktop publishes one.
    std::vector<uint32_t> area = cardinals(*c_, c_->atom(Atom::NetWorkarea), 4 * 64);
    size_t desktop = 0;
    {
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c_->xcb(), xcb_intern_atom(c_->xcb(), 1, 20, "_NET_CURRENT_DESKTOP"), nullptr);
        if (a && a->atom != XCB_ATOM_NONE) {
            const std::vector<uint32_t> current = cardinals(*c_, a->atom, 1);
            if (!current.empty())
                desktop = current[0];
        }
        std::free(a);
    }
    const bool hasArea = area.size() >= 4 * (desktop + 1);
    for (size_t i = 0; i < m.size(); ++i) {
        PixelRect visible = m[i];
        if (hasArea) {
            const PixelRect work {static_cast<int32_t>(area[4 * desktop]), static_cast<int32_t>(area[4 * desktop + 1]),
                static_cast<int32_t>(area[4 * desktop + 2]), static_cast<int32_t>(area[4 * desktop + 3])};
            const PixelRect cut = intersect(m[i], work);
            if (cut.w > 0 && cut.h > 0)
                visible = cut;
        }
        Screen s;
        s.frame = PointRect {pointX(m[i].x, scale), pointY(m[i].y, scale), m[i].w / scale, m[i].h / scale};
        s.visibleFrame =
            PointRect {pointX(visible.x, scale), pointY(visible.y, scale), visible.w / scale, visible.h / scale};
        s.isMain = i == 0;
        out.push_back(s);
    }
    c_->noteRoundTrip();
    return out;
}

int32_t X11Backend::rootX(double x, double scale) const
{
    return static_cast<int32_t>(std::lround(x * scale)) + originX_;
}

int32_t X11Backend::rootY(double y, double scale) const
{
    return static_cast<int32_t>(std::lround(y * scale)) + originY_;
}

void X11Backend::movePointer(double x, double y)
{
    if (c_->isBroken())
        return;
    const xcb_void_cookie_t warp = xcb_warp_pointer_checked(c_->xcb(), XCB_WINDOW_NONE, c_->root(), 0, 0, 0, 0,
        static_cast<int16_t>(rootX(x, pointerScale_)), static_cast<int16_t>(rootY(y, pointerScale_)));
    // Moves the server reported before it warped carry an earlier sequence:
    // the dispatch drops them.
    if (c_->check(warp, "move the pointer")) {
        hasWarped_ = true;
        warpSequence_ = warp.sequence;
    }
}

bool X11Backend::isBeforeLastWarp(const xcb_generic_event_t& event) const
{
    return hasWarped_ && static_cast<int32_t>(event.full_sequence - warpSequence_) < 0;
}

InputState X11Backend::readInputState()
{
    InputState s;
    if (c_->isBroken())
        return s;
    xcb_query_pointer_reply_t* p =
        xcb_query_pointer_reply(c_->xcb(), xcb_query_pointer(c_->xcb(), c_->root()), nullptr);
    if (!p)
        return s;
    s.x = pointX(p->root_x, pointerScale_);
    s.y = pointY(p->root_y, pointerScale_);
    s.isButtonLeft = (p->mask & XCB_BUTTON_MASK_1) != 0;
    s.isButtonRight = (p->mask & XCB_BUTTON_MASK_3) != 0;
    s.isShift = (p->mask & XCB_MOD_MASK_SHIFT) != 0;
    s.isCtrl = (p->mask & XCB_MOD_MASK_CONTROL) != 0;
    s.isAlt = (p->mask & XCB_MOD_MASK_1) != 0;
    std::free(p);
    c_->noteRoundTrip();
    return s;
}

void X11Backend::setPointerVisible(bool visible)
{
    if (!c_->hasXfixes() || c_->isBroken() || visible == !pointerHidden_)
        return;
    const xcb_void_cookie_t cookie = visible ? xcb_xfixes_show_cursor_checked(c_->xcb(), c_->root())
                                             : xcb_xfixes_hide_cursor_checked(c_->xcb(), c_->root());
    if (c_->check(cookie, visible ? "show the pointer" : "hide the pointer"))
        pointerHidden_ = !visible;
}

void X11Backend::focusContentView(void* contentView)
{
    const auto id = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(contentView));
    if (X11Window* w = find(id))
        w->focus();
}

void X11Backend::giveFocusToHost(xcb_window_t hostWindow)
{
    if (c_->isBroken())
        return;
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c_->xcb(), xcb_get_input_focus(c_->xcb()), nullptr);
    const bool ours = f && find(f->focus) != nullptr;
    std::free(f);
    if (ours)
        c_->check(xcb_set_input_focus_checked(c_->xcb(), XCB_INPUT_FOCUS_PARENT, hostWindow, XCB_CURRENT_TIME),
            "give the focus back to the host");
}

void X11Backend::keyFocusTaken()
{
    if (clipboard_)
        clipboard_->refresh();
}

void X11Backend::listShown(X11Window* list)
{
    lists_.push_back(list->id());
    holdPointerFor(list->id());
}

void X11Backend::listGone(X11Window* list)
{
    const auto it = std::find(lists_.begin(), lists_.end(), list->id());
    if (it == lists_.end())
        return;
    const bool heldIt = it + 1 == lists_.end();
    lists_.erase(it);
    if (!heldIt || c_->isBroken())
        return;
    if (!lists_.empty())
        holdPointerFor(lists_.back());
    else
        xcb_ungrab_pointer(c_->xcb(), XCB_CURRENT_TIME);
}

void X11Backend::holdPointerFor(xcb_window_t list)
{
    if (c_->isBroken())
        return;
    // Owner events: our windows hear the pointer as they always do. Over
    // any other window a press or a release reaches the list; motion there
    // is not asked for, as nothing of ours follows it.
    xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(c_->xcb(),
        xcb_grab_pointer(c_->xcb(), 1, list, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr);
    // Refused as no longer viewable, the list is going already: no loss.
    if (r && (r->status == XCB_GRAB_STATUS_ALREADY_GRABBED || r->status == XCB_GRAB_STATUS_FROZEN))
        platformLog("X11: another program holds the pointer; a pop-up list stays open at a click outside the editor");
    std::free(r);
    c_->noteRoundTrip();
}

void X11Backend::deactivateLists(xcb_window_t treeHost)
{
    // A handler may close windows: each is looked up anew.
    std::vector<xcb_window_t> ids;
    for (xcb_window_t id : lists_)
        if (const X11Window* w = find(id); w && w->treeHostWindow() == treeHost)
            ids.push_back(id);
    for (xcb_window_t id : ids)
        if (X11Window* w = find(id))
            deliverDeactivation(*w);
}

void X11Backend::onFocusOut(const xcb_focus_out_event_t& e)
{
    // A keyboard grab coming or going (a window manager's window switcher),
    // and the focus moving into a child or along with the pointer, leave
    // the focus with the window.
    if (e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_UNGRAB || e.detail == XCB_NOTIFY_DETAIL_INFERIOR ||
        e.detail == XCB_NOTIFY_DETAIL_POINTER)
        return;
    const X11Window* lost = find(e.event);
    if (!lost || c_->isBroken())
        return;
    const xcb_window_t tree = lost->treeHostWindow();
    const bool listsShown = std::any_of(lists_.begin(), lists_.end(), [&](xcb_window_t id) {
        const X11Window* w = find(id);
        return w && w->treeHostWindow() == tree;
    });
    if (!listsShown)
        return;
    // Where the focus is now, which may be past where this event saw it
    // go: at a window of the same editor it stayed with the editor.
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c_->xcb(), xcb_get_input_focus(c_->xcb()), nullptr);
    c_->noteRoundTrip();
    if (!f)
        return;
    const X11Window* now = find(f->focus);
    std::free(f);
    if (!now || now->treeHostWindow() != tree)
        deactivateLists(tree);
}

void X11Backend::setContentScale(double scale)
{
    if (!(scale > 0.0) || !std::isfinite(scale) || scale == scale_)
        return;
    if (pointerScale_ == scale_)
        pointerScale_ = scale;
    scale_ = scale;
    tellScaleChanged(XCB_WINDOW_NONE);
}

void X11Backend::setContentScale(xcb_window_t hostWindow, double scale)
{
    if (hostWindow == XCB_WINDOW_NONE) {
        setContentScale(scale);
        return;
    }
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    const double before = contentScaleOf(hostWindow);
    hostScales_[hostWindow] = scale;
    if (scale != before)
        tellScaleChanged(hostWindow);
}

void X11Backend::forgetContentScale(xcb_window_t hostWindow)
{
    hostScales_.erase(hostWindow);
}

double X11Backend::contentScaleOf(xcb_window_t hostWindow) const
{
    auto it = hostWindow == XCB_WINDOW_NONE ? hostScales_.end() : hostScales_.find(hostWindow);
    return it != hostScales_.end() ? it->second : scale_;
}

void X11Backend::tellScaleChanged(xcb_window_t hostWindow)
{
    // A window may go away while its owner handles the change.
    std::vector<xcb_window_t> ids;
    for (const auto& entry : windows_)
        if (entry.second->treeHostWindow() == hostWindow ||
            (hostWindow == XCB_WINDOW_NONE && !hostScales_.count(entry.second->treeHostWindow())))
            ids.push_back(entry.first);
    for (xcb_window_t id : ids)
        if (X11Window* w = find(id))
            w->scaleChanged();
}

void X11Backend::addWindow(X11Window* window)
{
    windows_[window->id()] = window;
}

void X11Backend::removeWindow(X11Window* window)
{
    auto it = windows_.find(window->id());
    if (it != windows_.end() && it->second == window)
        windows_.erase(it);
}

X11Window* X11Backend::find(xcb_window_t id) const
{
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
}

void X11Backend::onFdReady(int)
{
    pumpEvents();
}

int X11Backend::pumpEvents()
{
    int handled = 0;
    if (c_->isBroken())
        return 0;
    // Round trips made by the handlers leave their events in the queue that
    // this loop drains: no extra pass is needed for them.
    const bool outer = !inPump_;
    inPump_ = true;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_->xcb())) {
        dispatch(event);
        std::free(event);
        ++handled;
    }
    if (outer) {
        runPaints();
        // Paint handlers may have made round trips of their own.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_->xcb())) {
            dispatch(event);
            std::free(event);
            ++handled;
        }
        inPump_ = false;
        pumpAgainForLeftPaints();
    }
    return handled;
}

bool X11Backend::takeEvent(bool wait, DesktopEvent& out)
{
    if (c_->isBroken())
        return false;
    xcb_generic_event_t* event = wait ? xcb_wait_for_event(c_->xcb()) : xcb_poll_for_event(c_->xcb());
    if (!event)
        return false;
    out.dispatch = &X11Backend::sendTaken;
    out.context = this;
    out.arg = reinterpret_cast<uintptr_t>(event);
    return true;
}

void X11Backend::sendTaken(void* context, uint64_t arg)
{
    auto* self = static_cast<X11Backend*>(context);
    auto* event = reinterpret_cast<xcb_generic_event_t*>(static_cast<uintptr_t>(arg));
    const bool outer = !self->inPump_;
    self->inPump_ = true;
    self->dispatch(event);
    std::free(event);
    if (outer) {
        self->runPaints();
        self->inPump_ = false;
        self->pumpAgainForLeftPaints();
    }
}

void X11Backend::dispatch(xcb_generic_event_t* event)
{
    const uint8_t type = event->response_type & 0x7f;
    if (type == 0) {
        const auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
        // A shared put that failed never completes: no paint waits for it.
        if (c_->hasShm() && error->major_code == c_->shmMajorOpcode())
            for (const auto& entry : windows_)
                if (X11Blitter* blitter = entry.second->blitter())
                    blitter->putsFailed();
        if (refusedForLostWindow(*error))
            return;
        c_->reportError(error, "a request");
        return;
    }
    if (c_->hasXkb() && type == c_->xkbEventBase()) {
        c_->handleXkbEvent(event);
        return;
    }
    if (clipboard_ && clipboard_->handleEvent(event))
        return;
    if (c_->hasShm() && type == c_->shmEventBase() + XCB_SHM_COMPLETION) {
        const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
        if (X11Window* w = find(done->drawable))
            if (X11Blitter* blitter = w->blitter())
                blitter->putCompleted(done->shmseg);
        return;
    }
    xcb_window_t target = XCB_WINDOW_NONE;
    switch (type) {
    case XCB_FOCUS_OUT:
        onFocusOut(*reinterpret_cast<const xcb_focus_out_event_t*>(event));
        return;
    case XCB_EXPOSE:
        target = reinterpret_cast<xcb_expose_event_t*>(event)->window;
        break;
    case XCB_CONFIGURE_NOTIFY:
        target = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
        break;
    case XCB_DESTROY_NOTIFY:
        target = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
        if (find(target))
            noteLost(target);
        break;
    case XCB_MAP_NOTIFY:
        target = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        break;
    case XCB_UNMAP_NOTIFY:
        target = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
        break;
    case XCB_VISIBILITY_NOTIFY:
        target = reinterpret_cast<xcb_visibility_notify_event_t*>(event)->window;
        break;
    case XCB_REPARENT_NOTIFY:
        target = reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
        break;
    case XCB_PROPERTY_NOTIFY:
        target = reinterpret_cast<xcb_property_notify_event_t*>(event)->window;
        break;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        target = reinterpret_cast<xcb_button_press_event_t*>(event)->event;
        break;
    case XCB_MOTION_NOTIFY: {
        if (isBeforeLastWarp(*event))
            return;
        const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        target = e->event;
        // The user looks, no button held: the windows' sight as a press
        // that follows finds it.
        constexpr uint16_t anyButton =
            XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
        if (find(target) && (e->state & anyButton) == 0)
            for (const auto& entry : windows_)
                entry.second->rememberSight();
        break;
    }
    case XCB_LEAVE_NOTIFY:
        target = reinterpret_cast<xcb_leave_notify_event_t*>(event)->event;
        break;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        target = reinterpret_cast<xcb_key_press_event_t*>(event)->event;
        break;
    case XCB_CLIENT_MESSAGE:
        target = reinterpret_cast<xcb_client_message_event_t*>(event)->window;
        break;
    case XCB_SELECTION_NOTIFY:
        target = reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor;
        break;
    default:
        return;
    }
    if (X11Window* w = find(target))
        w->handleEvent(event);
}

void X11Backend::noteLost(xcb_window_t id)
{
    lostWindows_[lostNext_] = id;
    lostNext_ = (lostNext_ + 1) % lostWindows_.size();
}

bool X11Backend::refusedForLostWindow(const xcb_generic_error_t& error) const
{
    // The server sends the destroy notice before it refuses what came after
    // it, so a window is known lost by the time its refusals arrive.
    if (error.error_code != XCB_WINDOW && error.error_code != XCB_DRAWABLE)
        return false;
    if (error.resource_id == XCB_WINDOW_NONE)
        return false;
    return std::find(lostWindows_.begin(), lostWindows_.end(), error.resource_id) != lostWindows_.end();
}

void X11Backend::schedulePump()
{
    if (pumpPosted_ || inPump_)
        return;
    pumpPosted_ = true;
    mainLoop().post(&X11Backend::pumpPosted, nullptr, serial_);
}

void X11Backend::pumpPosted(void*, uint64_t serial)
{
    X11Backend* backend;
    {
        std::lock_guard<std::mutex> guard(liveLock);
        auto it = liveBackends().find(serial);
        if (it == liveBackends().end())
            return;
        backend = it->second;
    }
    backend->pumpPosted_ = false;
    backend->pumpEvents();
}

void X11Backend::pumpAgainForLeftPaints()
{
    // A paint that asked for another (a picture drawn over several passes)
    // gets it in a pass of its own, after the host's loop has had its turn.
    // A paint waiting for the server comes with the server's event.
    for (const auto& entry : windows_)
        if (entry.second->hasPendingPaint() && !entry.second->paintWaitsForServer()) {
            schedulePump();
            return;
        }
}

void X11Backend::runPaints()
{
    // A paint may destroy windows (and so change the map): look each up anew.
    std::vector<xcb_window_t> ids;
    for (const auto& entry : windows_)
        if (entry.second->hasPendingPaint() && !entry.second->paintWaitsForServer())
            ids.push_back(entry.first);
    for (xcb_window_t id : ids)
        if (X11Window* w = find(id)) {
            w->raisePendingPaint();
            if (X11Window* still = find(id))
                still->endPaint();
        }
    // What the paints blitted and the expose repairs go out now.
    for (const auto& entry : windows_)
        entry.second->flush();
    c_->flush();
}

} // namespace dax::platform::x11
