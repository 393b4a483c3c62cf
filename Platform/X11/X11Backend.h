#pragma once
// The X11 window layer: the editor's windows on an X server, driven by the
// host's run loop. The main window is a child of the host's window (the
// "ParentWindow" id), popups and helpers are override-redirect windows at
// root coordinates, other windows are named top-levels transient for the
// host's client top-level (modal ones marked modal), placed whole: a window
// manager tells beforehand the frame it will put around them. Through the
// host loop run the X
// connection, and the main-thread loop's eventfd and timerfd
// (Platform/HostLoopPump.h), so posts, timers and X events all arrive on the
// host's main thread.
//
// The back end also serves the input state (pointer position, buttons,
// modifiers; the pointer hidden through XFixes) and the key-focus requests:
// it takes the X input focus only while a window of ours holds the key focus,
// and gives it back to the host's window when a key arrives that no window of
// ours wants. Its clipboard (Platform/X11/X11Clipboard.h) keeps the
// in-process clipboard and the CLIPBOARD selection in step.
//
// A pop-up list (WindowSpec::closesOnDeactivation) goes when the user turns
// from its editor, as a desktop menu does: while lists are shown, the
// newest holds the pointer (an active grab whose events reach our windows
// as ever, and the list when the pointer is over none of ours), so that a
// press anywhere else is heard; and a window of ours losing the keyboard
// focus to another program's tells the same. Either raises
// "deactivate-window" on the editor's lists.
//
// Positions: X root pixels less the main screen's origin, divided by the
// backing scale (the host's content scale, 1 until given).
//
// Ownership: whoever embeds the editor owns the back end and installs it
// (setWindowBackend, setInputBackend, setKeyFocusBackend); it must outlive
// its windows. Threads: the main thread only.
#include "Platform/DesktopServices.h"
#include "Platform/HostLoop.h"
#include "Platform/InputState.h"
#include "Platform/KeyFocus.h"
#include "Platform/Window.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11Connection.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dax::platform::x11 {

class X11Window;

// A rectangle of root pixels.
struct PixelRect {
    int32_t x, y, w, h;
    bool isEmpty() const { return w <= 0 || h <= 0; }
    bool contains(const PixelRect& r) const { return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h; }
};

PixelRect intersect(const PixelRect& a, const PixelRect& b);

class X11Backend final : public WindowBackend,
                         public InputBackend,
                         public KeyFocusBackend,
                         public HostFdHandler,
                         public DesktopEventSource {
public:
    // Opens the connection (display null: $DISPLAY) and joins the host loop
    // (null: the caller pumps with pumpEvents() and the main-thread loop
    // stays as it was). Null with problem set on failure.
    static std::unique_ptr<X11Backend> open(HostLoop* loop, const char* display, std::string& problem);
    ~X11Backend() override;

    // ---- WindowBackend ----
    std::unique_ptr<PlatformWindow> createWindow(const WindowSpec& spec, std::string& problem) override;
    // For a top-level a window manager frames: the frame it says it would
    // give a window of this spec, asked of it (and waited for, two seconds
    // at most) with a window like it that is never shown; once it has let
    // that time pass unanswered, what it said last. None without a window
    // manager that tells frames, and for embedded windows, popups and
    // helpers.
    Insets decorationFor(const WindowSpec& spec) override;
    // RandR monitors (the primary is the main screen, else the first), their
    // visible frames cut by _NET_WORKAREA when the desktop sets it.
    std::vector<Screen> screens() override;
    void movePointer(double x, double y) override;
    void requestQuit() override { }

    // ---- InputBackend ----
    InputState readInputState() override;
    void setPointerVisible(bool visible) override;

    // ---- KeyFocusBackend ----
    void focusContentView(void* contentView) override;

    // ---- host loop ----
    void onFdReady(int fd) override;
    // Dispatches the X events waiting on the editor's own connection (never
    // the host's), then the paints they and invalidations asked for.
    // Returns the number of X events handled.
    int pumpEvents();
    // The connection is watched through a host's loop (not pumped by hand).
    bool drivenByHostLoop() const { return loop_ != nullptr; }

    // ---- DesktopEventSource ----
    // One X event of the editor's own connection for the event pump (with
    // wait: blocks until one comes); its dispatch handles it as pumpEvents()
    // would and raises the paints it asked for.
    bool takeEvent(bool wait, DesktopEvent& out) override;

    // The content scale of windows that belong to no host's window (a
    // stand-alone tree); a change raises "update-pixel-size" on each of them.
    void setContentScale(double scale);
    double contentScale() const { return scale_; }
    // The content scale one host gives its editor: the windows of the tree
    // living in hostWindow (WindowSpec::hostWindow) use it, and a change
    // raises "update-pixel-size" on those windows only. Editors in other
    // host windows keep theirs. Forgotten when the editor goes.
    void setContentScale(xcb_window_t hostWindow, double scale);
    void forgetContentScale(xcb_window_t hostWindow);
    // The scale of the windows of hostWindow's tree (the stand-alone scale
    // for none, or for a host window never given one).
    double contentScaleOf(xcb_window_t hostWindow) const;

    X11Connection& connection() { return *c_; }
    // Null when the clipboard's window could not be made.
    X11Clipboard* clipboard() { return clipboard_.get(); }
    // Points to root pixels and back, at a window's content scale.
    int32_t rootX(double x, double scale) const;
    int32_t rootY(double y, double scale) const;
    double pointX(int32_t rootX, double scale) const { return (rootX - originX_) / scale; }
    double pointY(int32_t rootY, double scale) const { return (rootY - originY_) / scale; }
    // The screens in points of the scale given.
    std::vector<Screen> screensAt(double scale);
    // A window took pointer input: the pointer's place (readInputState,
    // movePointer) is told and taken in that window's points from now on.
    void notePointerScale(double scale) { pointerScale_ = scale; }

    // ---- for the windows ----
    // A frame's extents around a window's content, root pixels.
    struct FrameExtents {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const FrameExtents&) const = default;
        // From a _NET_FRAME_EXTENTS value (left, right, top, bottom); none
        // unless it has the four.
        static FrameExtents fromProperty(const std::vector<uint32_t>& v)
        {
            return v.size() == 4 ? FrameExtents {int32_t(v[0]), int32_t(v[2]), int32_t(v[1]), int32_t(v[3])}
                                 : FrameExtents {};
        }
    };
    // The extents the window manager last told for a window of this spec
    // (decorationFor asks), none before it told any.
    FrameExtents knownFrameExtents(const WindowSpec& spec) const;
    // The client top-level window from's tree hangs from: the ancestor a
    // window manager put WM_STATE on, else (no window manager) the root's
    // child.
    xcb_window_t clientTopLevel(xcb_window_t from);
    // Whether a mapped pop-up or helper of ours other than except lies over
    // part of r (root pixels).
    bool popupOver(const PixelRect& r, const X11Window* except) const;
    // Whether a window shown above the root's child that holds window (its
    // window manager's frame, or window itself) lies over part of r (root
    // pixels), pop-ups and helpers of ours left aside: the stack asked of
    // the server.
    bool isOverlappedFromAbove(xcb_window_t window, const PixelRect& r);
    void addWindow(X11Window* window);
    void removeWindow(X11Window* window);
    // Runs pumpEvents() soon from the main-thread loop (never inside the
    // caller): for paints asked for and events left in xcb's queue.
    void schedulePump();
    void giveFocusToHost(xcb_window_t hostWindow);
    // A window of ours took the X input focus: the clipboard's owner may
    // have new text.
    void keyFocusTaken();
    // A pop-up list was shown, or goes: the newest list shown holds the
    // pointer, the one before it takes it back when it goes, and the last
    // one gone lets it go.
    void listShown(X11Window* list);
    void listGone(X11Window* list);
    // The user turned from the editor whose tree lives in treeHost (none: a
    // stand-alone tree): its lists hear "deactivate-window".
    void deactivateLists(xcb_window_t treeHost);

private:
    X11Backend() = default;
    void dispatch(xcb_generic_event_t* event);
    X11Window* find(xcb_window_t id) const;
    // The root's child that window lies in; none when it is gone.
    xcb_window_t rootChildHolding(xcb_window_t window);
    // Raises the windows' pending paints, but for those that wait for the
    // server to read their last image; then every window's blits go out.
    void runPaints();
    void pumpAgainForLeftPaints();
    void refreshOrigin();
    // A window manager runs and answers frame-extents requests.
    bool windowManagerTellsFrames();
    FrameExtents askFrameExtents(const WindowSpec& spec);
    // "update-pixel-size" to the windows of hostWindow's tree (none: to the
    // windows at the stand-alone scale).
    void tellScaleChanged(xcb_window_t hostWindow);
    // Our windows that were destroyed from outside (the host destroyed their
    // parent). Requests already on their way to one of them are refused by
    // the server; that is no fault of ours, so those refusals are dropped.
    void noteLost(xcb_window_t id);
    bool refusedForLostWindow(const xcb_generic_error_t& error) const;
    // A pointer move the server reported before it put the pointer where
    // movePointer asked: the pointer is no longer there, and a drag that
    // read it would jump back across the program's move.
    bool isBeforeLastWarp(const xcb_generic_event_t& event) const;
    void holdPointerFor(xcb_window_t list);
    // A window of ours lost the keyboard focus: where the focus went tells
    // whether it left the window's editor.
    void onFocusOut(const xcb_focus_out_event_t& event);
    static void pumpPosted(void* context, uint64_t serial);
    static void sendTaken(void* context, uint64_t event);

    std::unique_ptr<X11Connection> c_;
    std::unique_ptr<X11Clipboard> clipboard_;
    HostLoop* loop_ = nullptr;
    bool pumpAttached_ = false;
    std::map<xcb_window_t, X11Window*> windows_;
    double scale_ = 1.0;
    std::map<xcb_window_t, double> hostScales_;
    double pointerScale_ = 1.0;
    // The window manager's last word on the frames of windows of each kind.
    FrameExtents normalExtents_;
    FrameExtents modalExtents_;
    // It once did not answer in time: it is not asked again.
    bool frameRequestUnanswered_ = false;
    int32_t originX_ = 0, originY_ = 0; // the main screen's top-left, root pixels
    bool pumpPosted_ = false;
    bool inPump_ = false;
    bool pointerHidden_ = false;
    bool hasWarped_ = false;
    uint32_t warpSequence_ = 0; // the last pointer warp's request
    uint64_t serial_ = 0;
    std::array<xcb_window_t, 8> lostWindows_ {}; // the latest, oldest overwritten
    size_t lostNext_ = 0;
    std::vector<xcb_window_t> lists_; // the pop-up lists shown, oldest first
};

} // namespace dax::platform::x11
