#pragma once
// The headless window back end: windows that render into an RGBX framebuffer
// in memory (a HeadlessSurface per window, which tests hash or write as PNG
// through Other/PngFile.h), screens and a backing scale the test sets, paints
// raised only when the test pumps (one per window, with the rectangles
// invalidated since the last one kept apart), and every call the editor makes recorded
// in order (creation with kind, level, owner and frame; frames; ordering;
// minimising; focus; destruction; pointer moves; quit requests).
//
// A test may make the desktop adjust frames (frameFilter), move or close a
// window as a user or host would (moveBySystem, closeBySystem) and move
// every window to another backing scale (setBackingScale). Input is
// injected with the translator's deliver functions (Platform/WindowInput.h)
// on a window of windows().
//
// Ownership: the test owns the back end and installs it with
// setWindowBackend(); the editor owns the windows it made. Threads: main
// thread only.
#include "Platform/Headless/HeadlessInput.h"
#include "Platform/Headless/HeadlessSurface.h"
#include "Platform/PaintRegion.h"
#include "Platform/Window.h"

#include <functional>
#include <string>
#include <vector>

namespace dax::platform {

class HeadlessWindowBackend;

// One recorded call of the editor.
struct WindowCall {
    enum class Kind : int32_t {
        kCreate = 0,
        kSetFrame = 1,
        kOrderFront = 2,
        kMinimize = 3,
        kFocus = 4,
        kDestroy = 5,
        kMovePointer = 6,
        kQuit = 7,
        kOrderOut = 8,
    };
    Kind kind = Kind::kCreate;
    int32_t windowId = 0;     // 0 for calls of the back end
    WindowKind windowKind = WindowKind::kOther;
    int32_t level = 0;        // creation: the spec's level
    int32_t ownerId = 0;      // creation: the owner window's id, 0 for none
    bool isEmbedded = false;  // creation
    bool dropFiles = false;   // creation
    PointRect rect;           // creation and frames: the content rectangle asked for; pointer moves: x, y
};

class HeadlessWindow : public PlatformWindow {
public:
    HeadlessWindow(HeadlessWindowBackend& backend, const WindowSpec& spec, int32_t id);
    ~HeadlessWindow() override;

    WindowSink* sink() const override { return spec_.sink; }
    const WindowSpec& spec() const override { return spec_; }
    void* nativeHandle() override { return this; }
    // The content with the back end's decoration around a window of its own.
    PointRect frame() override;
    PointRect contentRect() override { return content_; }
    void setFrame(const PointRect& content) override;
    double backingScale() override;
    bool screen(Screen& out) override;
    void invalidate(const PointRect& rect) override;
    const std::vector<PointRect>& paintRects() const override { return painting_.rects(); }
    WindowSurface& surface() override { return surface_; }
    void orderFront() override;
    void orderOut() override;
    void minimize() override;
    // Headless windows are not stacked: none covers another, so only a
    // hidden or minimised one is out of sight.
    bool isOutOfSight() const override { return isHidden_ || isMinimized_; }
    void focus() override;

    int32_t id() const { return id_; }
    HeadlessSurface& framebuffer() { return surface_; }
    // The union of the rectangles invalidated since the last paint, and
    // those rectangles as the paint will raise them.
    PointRect pendingPaint() const { return pending_.bounds(); }
    const std::vector<PointRect>& pendingRects() const { return pending_.rects(); }
    bool hasPendingPaint() const { return !pending_.isEmpty(); }
    // The rectangles of the last paint raised (kept after it).
    const std::vector<PointRect>& lastPaintRects() const { return lastPaint_.rects(); }
    bool isMinimized() const { return isMinimized_; }
    bool isHidden() const { return isHidden_; }
    bool wasCloseRequested() const { return closeRequested_; }

private:
    friend class HeadlessWindowBackend;
    void sizeSurface();

    HeadlessWindowBackend& backend_;
    WindowSpec spec_;
    int32_t id_;
    PointRect content_;
    HeadlessSurface surface_;
    PaintRegion pending_;
    PaintRegion painting_;
    PaintRegion lastPaint_;
    bool isMinimized_ = false;
    bool isHidden_ = false;
    bool closeRequested_ = false;
    double paintedScale_ = 0.0;
};

class HeadlessWindowBackend : public WindowBackend {
public:
    // One main screen of 1920 x 1080 points, all of it visible; scale 1.
    HeadlessWindowBackend();
    ~HeadlessWindowBackend() override;

    std::unique_ptr<PlatformWindow> createWindow(const WindowSpec& spec, std::string& problem) override;
    // decoration for a window of its own (neither embedded, nor a popup or
    // helper), none for the others.
    Insets decorationFor(const WindowSpec& spec) override;
    std::vector<Screen> screens() override { return screenList; }
    void movePointer(double x, double y) override;
    void requestQuit() override;

    // Raises the pending events: a "update-pixel-size" for every window whose
    // scale changed, then one "paint" per window with an invalidated area
    // (the union of what was invalidated; paintRects() the rectangles apart
    // while it is raised). Returns the number of paints.
    int32_t pump();
    // Every window's backing scale; the windows hear of it at the next pump.
    void setBackingScale(double scale);
    // The user or the host closes a window: "close-window" at once, once.
    void closeBySystem(HeadlessWindow& window);
    // The desktop (a user's drag) moves a window of its own, which hears of
    // it at once ("update-window-origin"); for an embedded window the host
    // moved its own window, and nothing is said.
    void moveBySystem(HeadlessWindow& window, double x, double y);

    // The windows alive, in the order they were made.
    const std::vector<HeadlessWindow*>& windows() const { return live; }
    HeadlessWindow* windowById(int32_t id) const;

    std::vector<Screen> screenList;
    double scale = 1.0;
    // Where the host's view sits on the desktop: embedded windows report
    // their content there.
    double hostX = 0.0;
    double hostY = 0.0;
    // What the desktop puts around a window of its own, as a window manager
    // its title bar and borders; none by default.
    Insets decoration;
    // Adjusts every frame an own window is given, as a desktop may (a
    // minimum size, a width step); none keeps frames as asked.
    std::function<PointRect(const PointRect&)> frameFilter;
    // A back end inside a host ignores quit requests (still recorded).
    bool isInsideHost = false;
    // When set, pointer moves also move its pointer.
    HeadlessInput* input = nullptr;
    // Refuses to make windows while not empty (the problem reported).
    std::string refusal;

    std::vector<WindowCall> calls;
    int32_t quitRequests = 0;      // requests a program would act on
    int32_t windowsEverMade = 0;

private:
    friend class HeadlessWindow;
    void record(WindowCall call) { calls.push_back(call); }
    void forget(HeadlessWindow* window);

    std::vector<HeadlessWindow*> live;
    // The windows a pump walks, kept from pump to pump so that a frame does
    // not go to the system for it; a pump inside a pump takes its own.
    std::vector<HeadlessWindow*> pumpList;
    bool pumping = false;
};

} // namespace dax::platform
