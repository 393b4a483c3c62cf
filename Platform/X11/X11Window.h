#pragma once
// One editor window on X11: the window itself, its surface (the shared-memory
// blit of Platform/X11/X11Blitter.h), its click counter, its file-drop
// (XDND) state and the paint rectangles it waits to raise. A window embedded
// in the host's carries _XEMBED_INFO and takes the focus on XEMBED_FOCUS_IN; a
// top-level carries its title and program class, is transient for its owner
// or the host's client top-level window, tells a window manager that its
// size is fixed and its place the user's, and knows the frame the manager
// put around it. Events of its X
// window come from the back end's dispatch and leave through the shared
// input translator (Platform/WindowInput.h).
//
// A window whose X window was destroyed by someone else (the host destroyed
// its parent) turns inert: every call is harmless and sends nothing, until
// its owner destroys it.
//
// Ownership: the caller of createWindow owns it; it owns its X window.
// Threads: the main thread only.
#include "Platform/PaintRegion.h"
#include "Platform/Window.h"
#include "Platform/WindowInput.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Blitter.h"
#include "Platform/X11/X11Input.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dax::platform::x11 {

class X11Window final : public PlatformWindow, public WindowSurface {
public:
    // Makes and maps the X window; isValid() tells whether that worked.
    X11Window(X11Backend& backend, const WindowSpec& spec);
    ~X11Window() override;

    bool isValid() const { return id_ != XCB_WINDOW_NONE; }
    xcb_window_t id() const { return id_; }
    // The host's window an embedded window lives in (none otherwise).
    xcb_window_t hostWindow() const { return host_; }
    // The host's window the window's tree lives in (none for a stand-alone
    // tree): the window takes that editor's content scale.
    xcb_window_t treeHostWindow() const { return treeHost_; }
    // Device pixels per point of this window.
    double pixelScale() const;

    // ---- PlatformWindow ----
    WindowSink* sink() const override { return spec_.sink; }
    const WindowSpec& spec() const override { return spec_; }
    void* nativeHandle() override;
    PointRect frame() override;
    PointRect contentRect() override;
    void setFrame(const PointRect& content) override;
    // The _NET_FRAME_EXTENTS a window manager wrote on the host's client
    // top-level window (none without one).
    Insets hostDecoration() override;
    double backingScale() override;
    bool screen(Screen& out) override;
    void invalidate(const PointRect& rect) override;
    const std::vector<PointRect>& paintRects() const override { return painting_.rects(); }
    WindowSurface& surface() override { return *this; }
    void orderFront() override;
    void orderOut() override;
    void minimize() override;
    // Unmapped (minimised by the desktop, or by orderOut) or covered
    // whole, now or when the pointer last moved with no button held, or
    // covered anywhere by another window (isCovered) then. A click's press
    // may bring the window into sight (a window manager raises the editor's
    // windows with the window clicked in, a popup of ours over it closes)
    // before the click reaches us; what counts is what the user saw before
    // pressing.
    bool isOutOfSight() const override
    {
        return !isEmbedded() &&
            (!mapped_ || seenOutOfSight_ || (visibility_ == XCB_VISIBILITY_FULLY_OBSCURED && !broughtForward_));
    }
    void focus() override;

    // ---- WindowSurface ----
    int32_t pixelWidth() const override { return blitter_ ? blitter_->width() : 0; }
    int32_t pixelHeight() const override { return blitter_ ? blitter_->height() : 0; }
    void resize(int32_t width, int32_t height) override;
    void blitRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride) override;
    void flush() override;
    void holdShown(bool held) override { shownHeld_ = held; }
    bool paintsInPasses() const override;
    // Direct writes go into the shared image (none once the window is gone).
    uint64_t directGeneration() const override { return blitter_ && !gone_ ? blitter_->generation() : 0; }
    void beginDirectWrites() override;
    void writeRGBX(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride) override;
    void showWritten(int32_t x, int32_t y, int32_t width, int32_t height) override;
    X11Blitter* blitter() { return blitter_.get(); }

    // ---- from the back end's dispatch ----
    void handleEvent(const xcb_generic_event_t* event);
    // The X window is gone (the host destroyed it or its parent).
    void lost();
    // Raises the paint waiting since the last call; endPaint() after it
    // (when the window still lives) empties paintRects().
    void raisePendingPaint();
    void endPaint();
    bool hasPendingPaint() const { return !paintPixels_.isEmpty(); }
    // A paint waits while the server may still read the image the last one
    // put (the blitter's completion event not come yet).
    bool paintWaitsForServer() const { return blitter_ && !gone_ && blitter_->awaitsServer(); }
    void scaleChanged();
    // The pointer moved with no button held: what the user sees now is
    // what a click's press starts from.
    void rememberSight();
    bool isMapped() const { return mapped_; }
    // A popup or helper: an override-redirect window at root coordinates.
    bool isPopupOrHelper() const { return spec_.kind == WindowKind::kPopup || spec_.kind == WindowKind::kHelper; }
    // A pop-up list (WindowSpec::closesOnDeactivation), not embedded.
    bool isList() const { return spec_.closesOnDeactivation && spec_.kind == WindowKind::kPopup && !isEmbedded(); }
    // Where the window was last known to lie, root pixels (a popup's or
    // helper's own; a top-level's content as its window manager told it).
    PixelRect pixelRect() const { return PixelRect {lastX_, lastY_, lastW_, lastH_}; }

    // ---- shared with the back end ----
    // A window of this spec is neither embedded nor a popup or helper: a
    // top-level a window manager manages.
    static bool isTopLevel(const WindowSpec& spec);
    // A window of this spec is a modal one (a dialog to a window manager).
    static bool isModal(const WindowSpec& spec);
    // The host's window the tree of a window of this spec lives in (none for
    // a stand-alone tree).
    static xcb_window_t treeHostOf(const WindowSpec& spec);
    // The window a top-level of this spec is transient for: its owner, or
    // the host's client top-level holding the editor; none for a
    // stand-alone tree's window without an owner.
    static xcb_window_t transientFor(X11Backend& backend, const WindowSpec& spec);
    // What a window manager reads of a top-level of this spec: its owner,
    // its type (modal ones a dialog), its fixed size and that its place is
    // the user's.
    static void describeTopLevel(X11Connection& c, xcb_window_t id, const WindowSpec& spec, xcb_window_t transientFor,
        uint16_t width, uint16_t height);

private:
    bool create();
    void setUpTopLevel(xcb_window_t transientFor);
    // WM_NAME, _NET_WM_NAME and WM_CLASS from the spec.
    void setNames();
    // A pop-up going while it holds the X input focus hands the focus to the
    // host's window of its tree: no window manager gives it on from an
    // override-redirect window, and the server would leave it on the root.
    void handFocusBack();
    static void setSizeHints(X11Connection& c, xcb_window_t id, uint16_t width, uint16_t height);
    // Another window hides some of it, as the server last told (a
    // VisibilityNotify) and, where that may be the screen's edge or a popup
    // of ours alone, as the windows stacked above it tell (asked of the
    // server); none once it was asked to the front, until the server tells
    // its sight again.
    bool isCovered();
    void addPaintPixels(int32_t x, int32_t y, int32_t w, int32_t h);
    Modifiers modifiersOf(uint16_t state) const;
    void onButton(const xcb_button_press_event_t* e, bool isDown);
    void onMotion(const xcb_motion_notify_event_t* e);
    void onKey(const xcb_key_press_event_t* e, bool isDown);
    void onClientMessage(const xcb_client_message_event_t* e);
    void onXEmbed(uint32_t message);
    void onSelection(const xcb_selection_notify_event_t* e);
    void onConfigure(const xcb_configure_notify_event_t* e);
    void onProperty(const xcb_property_notify_event_t* e);
    void sendDndStatus(bool accept);
    void sendDndFinished(bool accepted);

    X11Backend& backend_;
    X11Connection& c_;
    WindowSpec spec_;
    xcb_window_t id_ = XCB_WINDOW_NONE;
    xcb_window_t host_ = XCB_WINDOW_NONE;
    xcb_window_t treeHost_ = XCB_WINDOW_NONE;
    bool gone_ = false; // destroyed from outside
    bool tookFocus_ = false; // focus() gave it the X input focus once
    bool shownHeld_ = false; // the owner draws a picture over several paints
    bool closeRaised_ = false;
    // What the server last said: the window is mapped; how much of it is
    // hidden (XCB_VISIBILITY_UNOBSCURED, _PARTIALLY_OBSCURED or
    // _FULLY_OBSCURED: by other windows, and by the screen's edges).
    bool mapped_ = true;
    uint8_t visibility_ = XCB_VISIBILITY_UNOBSCURED;
    // Asked to the front since the server last told its sight: it counts as
    // in sight until it tells again (a window kept above every other, such
    // as a panel, may still cover part of it: the button did what it
    // could, and its next click closes the window).
    bool broughtForward_ = false;
    // Out of sight when the pointer last moved with no button held.
    bool seenOutOfSight_ = false;
    // The last answer of the windows stacked above it (isCovered), and
    // when it came (monotonic seconds).
    bool overlappedFromAbove_ = false;
    double stackAskedAt_ = -1.0e9;
    // The server showed the window where it is (a visibility notice came
    // since it was last mapped).
    bool shownByServer_ = false;
    // Taken by a window manager into its frame: the server's configure
    // notices no longer tell root coordinates.
    bool reparented_ = false;
    // What the window manager put around the window (root pixels), as it
    // wrote it or, before that, as it told for a window like it.
    X11Backend::FrameExtents frameExtents_;
    std::unique_ptr<X11Blitter> blitter_;
    ClickCounter clicks_;
    int32_t lastX_ = 0, lastY_ = 0, lastW_ = 0, lastH_ = 0; // last known geometry, pixels
    // What waits to be painted (window pixels), and the paint being raised
    // (points).
    PaintRegion paintPixels_;
    PaintRegion painting_;
    // XDND: the source of the drag in progress, its protocol version, whether
    // it offers a file list, and where the pointer is (root pixels).
    xcb_window_t dndSource_ = XCB_WINDOW_NONE;
    uint32_t dndVersion_ = 0;
    bool dndOffersUris_ = false;
    bool dndDropping_ = false;
    int32_t dndRootX_ = 0, dndRootY_ = 0;
};

} // namespace dax::platform::x11
