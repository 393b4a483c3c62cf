#pragma once
// The window layer: what the editor's window renderer asks of the desktop to
// show a root view. A back end (headless for tests, X11 for hosts) makes
// windows from a spec, reports the screens, moves the pointer and takes a
// quit request. Each window shows pixels through its WindowSurface and hands
// what happens to it (paint requests, input, scale changes, close requests,
// file drops) to its owner, the WindowSink, as named events built by the one
// translator all back ends share (Platform/WindowInput.h).
//
// Geometry: every rectangle and position is in points, in global desktop
// coordinates with the origin at the top-left corner of the main screen and y
// growing downwards. A window's backing scale turns points into the device
// pixels of its surface.
//
// Ownership: the caller of createWindow owns the window; destroying it takes
// the window off screen without a close request (the owner closed it). The
// sink is not owned and must outlive its window. An installed back end is not
// owned and must outlive every window it made. Threads: main thread only.
#include "Platform/WindowSurface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dax::platform {

struct PointRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const PointRect&) const = default;
};

// What a desktop adds around a window's content (a window manager's title
// bar and borders), points.
struct Insets {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    bool operator==(const Insets&) const = default;
};

struct Screen {
    PointRect frame;        // the whole screen
    PointRect visibleFrame; // without panels and docks
    bool isMain = false;    // the screen whose top-left corner is the origin
};

// What a window is for; it decides its decoration: an own main window has a
// frame that can be minimised, every other window is borderless.
enum class WindowKind : int32_t { kMain = 0, kPopup = 1, kHelper = 2, kOther = 3 };

// Stacking levels of windows of their own (the main window keeps the
// desktop's normal level).
enum WindowLevel : int32_t { kLevelNormal = 3, kLevelModal = 8, kLevelPopup = 101 };

class PlatformWindow;

// One argument of a window event: an integer (flags are 0 or 1, codes and
// counts), a real (positions and sizes in points) or a text (file paths).
struct WindowEventArg {
    enum class Kind : int32_t { kInt = 0, kReal = 1, kText = 2 };
    std::string name;
    Kind kind = Kind::kInt;
    int64_t intValue = 0;
    double realValue = 0.0;
    std::string text;
};

// A named event for the window's owner, with its arguments in the order
// they were added. hasArgs tells an event raised with an (possibly empty)
// argument map from one raised without.
struct WindowEvent {
    std::string name;
    bool hasArgs = false;
    std::vector<WindowEventArg> args;

    void addInt(const char* argName, int64_t value);
    void addReal(const char* argName, double value);
    void addText(const char* argName, std::string value);
    // The argument of that name, or null.
    const WindowEventArg* find(const std::string& argName) const;
};

struct KeyInput;
struct PointerInput;

// The owner of a window: receives its events.
class WindowSink {
public:
    virtual ~WindowSink() = default;
    // One event of window. Errors stay with the owner (it logs them).
    virtual void onWindowEvent(PlatformWindow& window, const WindowEvent& event) = 0;
    // Pointer actions, keys and paints as the back end saw them
    // (Platform/WindowInput.h). By default each arrives as its named event
    // ("mouse-button", "key-press", "paint" ...); an owner that routes them
    // itself takes them typed.
    virtual void onPointerInput(PlatformWindow& window, const PointerInput& input);
    virtual void onKeyInput(PlatformWindow& window, const KeyInput& input);
    virtual void onPaintRequest(PlatformWindow& window, const PointRect& rect);
    // The window of this interface that holds the keyboard focus now, or null
    // when none does (key events then go back to the host unhandled).
    virtual PlatformWindow* keyFocusWindow() = 0;
};

struct WindowSpec {
    // The host's window handle (the root's "ParentWindow"); not null makes the
    // window an embedded child of it: only the size of frame counts, its
    // origin is the parent's top-left corner. Main windows only.
    void* parentWindow = nullptr;
    // The host's window of the tree the window belongs to (the root's
    // "ParentWindow"), for every window of an editor's tree: the windows of
    // one editor share the content scale its host gives. Null for a
    // stand-alone tree.
    void* hostWindow = nullptr;
    WindowKind kind = WindowKind::kOther;
    // Level of a window of its own other than the main window (WindowLevel).
    int32_t level = kLevelNormal;
    // The window this one stays above (attached as a child window); null for
    // none.
    PlatformWindow* owner = nullptr;
    // The window accepts files dropped on it ("drop-files" events).
    bool dropFiles = false;
    // A pop-up list, which goes when the user turns from its editor as from
    // any desktop menu: the back end raises "deactivate-window" on it at a
    // press outside every window of the editor and when the keyboard focus
    // leaves the editor's windows for another program's. Pop-ups only.
    bool closesOnDeactivation = false;
    // What the desktop calls a window of its own (its title, UTF-8) and the
    // program it belongs to (the class a desktop groups windows by); empty
    // for none.
    std::string title;
    std::string programClass;
    // The content rectangle, global points.
    PointRect frame;
    WindowSink* sink = nullptr;
};

// A window of its own on the desktop, which a window manager frames:
// neither embedded in a host's window nor a popup or helper.
inline bool isOwnDesktopWindow(const WindowSpec& spec)
{
    return !spec.parentWindow && spec.kind != WindowKind::kPopup && spec.kind != WindowKind::kHelper;
}

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    virtual WindowSink* sink() const = 0;
    virtual const WindowSpec& spec() const = 0;
    bool isEmbedded() const { return spec().parentWindow != nullptr; }
    // The back end's handle of the content view (an X11 window id as a
    // pointer, the headless window itself); what key focus requests name.
    virtual void* nativeHandle() = 0;

    // The whole window with the decoration its desktop put around it, and
    // the content area, in global points. An embedded window reports its
    // place on the desktop.
    virtual PointRect frame() = 0;
    virtual PointRect contentRect() = 0;
    // Gives the content area a new place and size. A desktop may refuse a
    // size; frame() tells what it kept. An embedded window takes only the
    // size.
    virtual void setFrame(const PointRect& content) = 0;
    // An embedded window: what the desktop puts around the host's window
    // that holds it (a window manager's title bar and borders), points; none
    // for a window of its own, or where the desktop tells none.
    virtual Insets hostDecoration() { return Insets {}; }
    // Device pixels per point of the screen the window is on.
    virtual double backingScale() = 0;
    // The screen that holds most of the window; false when it is on none.
    virtual bool screen(Screen& out) = 0;

    // Asks for a "paint" of the rectangle (content points); the back end
    // raises it later, never inside this call. Rectangles asked for before
    // the paint are kept apart (a PaintRegion): the event carries their
    // union, paintRects() each of them.
    virtual void invalidate(const PointRect& rect) = 0;
    // While a "paint" is raised: the rectangles it paints (content points),
    // whose union the event carries; what lies between them needs no paint.
    // Empty outside a paint.
    virtual const std::vector<PointRect>& paintRects() const = 0;
    // Where paints put their pixels: window pixels = points x backing scale.
    virtual WindowSurface& surface() = 0;

    // Brings the window to the front (own windows; embedded ones ignore it).
    virtual void orderFront() = 0;
    // Takes the window off the screen at once, before it is destroyed (own
    // windows; embedded ones ignore it).
    virtual void orderOut() = 0;
    virtual void minimize() = 0;
    // The user cannot see all of an own window: it was minimised, taken off
    // the screen, or another window covers some of it. The screen's edge
    // does not count (bringing the window to the front shows no more of
    // it), nor does a popup of the same editor (the next click elsewhere
    // closes it). An embedded window answers false (its host shows it or
    // not).
    virtual bool isOutOfSight() const = 0;
    // Routes the keyboard to this window's content.
    virtual void focus() = 0;
};

class WindowBackend {
public:
    virtual ~WindowBackend() = default;

    // A new window, shown at once; null with problem set when the desktop
    // refused it.
    virtual std::unique_ptr<PlatformWindow> createWindow(const WindowSpec& spec, std::string& problem) = 0;
    // The decoration the desktop will put around a window of this spec, as
    // far as it tells before the window exists: whoever places a window of
    // its own places the whole of it. None by default.
    virtual Insets decorationFor(const WindowSpec& spec);
    // Every screen, the main screen among them.
    virtual std::vector<Screen> screens() = 0;
    // Moves the pointer to a global position (hiding it is
    // setPointerVisible() of Platform/InputState.h).
    virtual void movePointer(double x, double y) = 0;
    // Asks a program that owns its windows to end; a back end living inside
    // a host ignores it.
    virtual void requestQuit() = 0;
};

// Installs a back end (not owned); null leaves the process without windows.
void setWindowBackend(WindowBackend* backend);
WindowBackend* windowBackend();

// ---- screens of the installed back end (none without one) ----
std::vector<Screen> screens();
// The main screen; false when there is none.
bool mainScreen(Screen& out);
// The first screen whose frame contains the point; false when none does.
bool findScreen(double x, double y, Screen& out);

} // namespace dax::platform
