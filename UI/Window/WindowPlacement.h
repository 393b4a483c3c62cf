#pragma once
// Window placement: where an editor window sits on screen and how it keeps
// there. A popup opens beside the view that opened it (by its root view's
// "window-alignment") and flips above the opener when there is no room
// below; a window of its own is kept on its screen; a window may be centred
// on its opener or follow the pointer; windows that ask for it get their last
// position back from application data. The embedded main window takes only
// its size; the host owns its position.
//
// The rules are functions of plain geometry, so the window renderer gathers
// what they need (its layout size, scales, opener, screens) and applies what
// they answer: new "x"/"y" values, a frame for the platform window, a stored
// text. All positions are global points with a top-left origin; layout sizes
// are device pixels (points = pixels x inverse pixel ratio).
//
// Ownership: nothing is kept. Threads: main thread only.
#include "Core/Objects/AttrMap.h"
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"
#include "Platform/Window.h"

#include <cstdint>
#include <functional>

namespace dax {

class CAppData;

enum class WindowAlignment : int32_t {
    kBottom = 0,
    kBottomCenter = 1,
    kBottomLocalCenter = 2,
    kCenter = 3,
    kCenterOverlay = 4,
    kLeft = 5,
    kRight = 6,
    kCursor = 7,
};

// The alignment a root view's "window-alignment" names; any other text (the
// empty one too) fails with "Invalid window alignment '<text>'".
ErrorChain* parseWindowAlignment(const CString& text, WindowAlignment& out);

// A frame given to a platform window: integral points.
struct WindowFrame {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const WindowFrame&) const = default;
};

// One window's size and scales, and what the desktop puts around a window
// of its own (a window manager's title bar and borders, points): the rules
// place the whole window, the content inside it.
struct PlacementWindow {
    double layoutWidth = 0.0;  // device pixels
    double layoutHeight = 0.0;
    double inversePixelRatio = 1.0;
    double visualScale = 1.0;
    platform::Insets decoration;
    double pointWidth() const { return layoutWidth * inversePixelRatio; }
    double pointHeight() const { return layoutHeight * inversePixelRatio; }
};

// The view a popup was opened from, with its window.
struct PlacementOpener {
    platform::PointRect viewRect; // the opener view's layout rectangle, pixels of its window
    double windowWidth = 0.0;     // the opener window root's layout size, pixels
    double windowHeight = 0.0;
    double visualScale = 1.0;     // the opener window's visual scale
    // The opener window has a content view: its screen's visible frame and
    // its content rectangle, global points.
    bool hasContent = false;
    platform::PointRect screenVisibleFrame;
    platform::PointRect content;
};

// The desired position after a placement rule, and which of "x" and "y" the
// renderer sets (without running their handler).
struct PlacementResult {
    double x = 0.0;
    double y = 0.0;
    bool setX = false;
    bool setY = false;
};

// x = round(desired x), y = round(desired y) (0, 0 when embedded); the size
// is the layout size in points; every round half away from zero.
WindowFrame computeFrameRect(double desiredX, double desiredY, const PlacementWindow& own, bool embedded);

struct AlignmentRequest {
    WindowAlignment alignment = WindowAlignment::kBottom;
    double baseX = 0.0; // the root view's "window-x", "window-y"
    double baseY = 0.0;
    PlacementWindow own;
    const PlacementOpener* opener = nullptr; // null: "opener" names no view
    double pointerX = 0.0;                   // the shared data's mouse position
    double pointerY = 0.0;
    bool isPopup = false;
    bool isManualCoords = false;
    // A window of its own that its opener view toggles (not modal): centred
    // on the opener window, it still keeps below the opener view (the base
    // position's y), so that its title bar never covers the button that
    // closes or recalls it.
    bool keepsOpenerUncovered = false;
    // The main window not (yet) embedded: centred on the main screen's visible
    // frame.
    bool centerOnMainScreen = false;
    platform::PointRect mainScreenVisibleFrame;
};

// Places a window by its alignment: from the base position, at the pointer
// + (5, 3) for "cursor", beside or centred on the opener otherwise, then
// flipped above the opener when a popup has no room below, then (main
// window) centred on the main screen. These place the whole window: with a
// decoration, its frame's top-left corner goes there and the content (the
// position answered) inside it. The layout below 1 pixel places nothing.
PlacementResult alignWindow(const AlignmentRequest& request);

// Flips a popup aligned "bottom" or "bottom-local-center" above its opener
// when it would end within 50 points of its screen's bottom (or, when the
// opener view's centre is in the lower half of its window, always), provided
// 50 points stay free above. True with newY when the popup moves.
bool fitPopupVertically(const AlignmentRequest& request, double desiredY, double& newY);

// The position that centres own (its decoration included) on an opener
// window of the given actual position and size in points.
PlacementResult centerOnOpener(double openerX, double openerY, double openerPointWidth, double openerPointHeight,
    const PlacementWindow& own);

// Keeps an own window on its screen: screen is the visible frame, content the
// window's rectangle (its frame, when the desktop puts one around it). False
// when the window is left alone (larger than 80 % of the screen either way,
// empty, or enough of it on screen); else true with the position that moves
// that rectangle back.
bool constrainWindowRect(const platform::PointRect& screen, const platform::PointRect& content, double& x,
    double& y);

// The position nearest to (x, y) that puts own whole inside screen (a
// visible frame), its decoration included; a window larger than the screen
// keeps its top-left corner, its title bar, on it. Positions are the
// content's, as everywhere here.
void placeWholeOnScreen(const platform::PointRect& screen, const PlacementWindow& own, double& x, double& y);

// What a change of the wanted frame asks of a shown window.
enum class FrameChange : int32_t {
    kNone = 0,       // the frame is the applied one
    kApplyNow = 1,   // first paint not yet done, or the position alone changed
    kAtNextTick = 2, // the size changed: the next render tick applies it
};
FrameChange classifyFrameChange(const WindowFrame& wanted, const WindowFrame& applied, int32_t paintCount);

// Gives frame to the window (an embedded one takes only the size) and reads
// the width back: when the desktop did not keep it, sets the frame once more
// with the width less 1. Returns whether the window was given a frame.
bool applyFrameToWindow(platform::PlatformWindow& window, const WindowFrame& frame);

// ---- stored positions ----

// The opener window of a window opened from another one.
struct StoredPositionOpener {
    CString positionId;  // the opener window root's "window-position-id"
    double actualX = 0.0;
    double actualY = 0.0;
    double pixelRatio = 1.0;  // e: the opener window's pixel ratio
    double visualScale = 1.0; // f: the visual scale of its top-level root view
};

// "winpos-" + [opener id + "-"] + own id.
CString windowPositionKey(const StoredPositionOpener* opener, const CString& ownId);
// "x y": the position (relative to the opener, in its unscaled points, when
// there is one) as integers rounded half away from zero.
CString windowPositionValue(double actualX, double actualY, const StoredPositionOpener* opener);

struct StorePositionRequest {
    bool isPositionStored = false; // the root view's "is-window-position-stored"
    bool hasMouseMoved = false;    // the mouse moved in the window
    CString ownId;
    const StoredPositionOpener* opener = nullptr;
    double actualX = 0.0;
    double actualY = 0.0;
};
// Saves the position into store when the window stores it and the mouse has
// moved in it. Returns whether it saved.
bool storeWindowPosition(CAppData& store, const StorePositionRequest& request);

struct RestorePositionRequest {
    bool isPositionStored = false;
    bool isStoringEnabled = false; // "is-window-position-storing-enabled"
    CString ownId;
    const StoredPositionOpener* opener = nullptr;
    PlacementWindow own;
    CString ownerName; // the renderer's full name, for the log
    // The visible frame of the screen containing a point; false on none.
    std::function<bool(double, double, platform::PointRect&)> findScreen;
};
// Reads the stored position back and clamps it into the visible frame of its
// screen, the window's decoration included. restored is set with x, y when there is one to apply. An empty own
// id fails with "Window position ID is empty."; an opener without an id is
// logged and restores nothing; a value that is not two parts, or a position
// on no screen, restores nothing.
ErrorChain* restoreWindowPosition(CAppData& store, const RestorePositionRequest& request, bool& restored, double& x,
    double& y);

// The store a window's position lives in: every product's when it is stored
// globally, else this product's.
CAppData& windowPositionStore(bool storedGlobally);

// ---- "update-window-scale" ----

enum class WindowScaleMode : int32_t { kStorePosition = 1, kUpdateScale = 2 };
// The event's "mode": 1 or 2; anything else, or none that is an integer,
// fails with "Invalid mode.".
ErrorChain* parseWindowScaleMode(const CAttrMap& args, WindowScaleMode& out);

} // namespace dax
