#pragma once
// The translator every window back end shares: it hands what a back end saw
// (a pointer action, a key, a paint request, a drop, a scale change, a close
// request, a deactivation) to the window's sink: pointer actions, keys and
// paints typed (the sink turns them into named events unless it routes them
// itself), the others as the named events and argument maps the window's
// owner handles. The rules live here once:
// Ctrl is "is-ctrl" and Alt "is-alt", a right button is a right button (no
// click is turned into another), flags are integers 0 or 1 and positions
// reals, and a key while no window of the interface holds the keyboard focus
// goes back to the back end unhandled (so the host gets it).
//
// Ownership: nothing is kept. Threads: main thread only.
#include "Platform/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dax::platform {

// Button codes of pointer events.
enum PointerButton : int32_t {
    kButtonLeft = 76,   // 'L'
    kButtonRight = 82,  // 'R'
    kButtonMiddle = 2,
    kButtonExtra1 = 3,  // "xbutton" 2
    kButtonExtra2 = 4,  // "xbutton" 1
    kButtonNone = 63,   // '?'
};

// Framework key codes of the special keys; other keys carry their character
// (a UTF-16 unit).
enum FrameworkKey : int32_t {
    kKeyEscape = 0xE001,
    kKeyInsert = 0xE002,
    kKeyDelete = 0xE003,
    kKeyBackspace = 0xE004,
    kKeyTab = 0xE005,
    kKeyEnter = 0xE006,
    kKeyHome = 0xE007,
    kKeyEnd = 0xE008,
    kKeyPageUp = 0xE009,
    kKeyPageDown = 0xE00A,
    kKeyLeft = 0xE00B,
    kKeyRight = 0xE00C,
    kKeyUp = 0xE00D,
    kKeyDown = 0xE00E,
    // The editing commands the window makes of Ctrl with a letter.
    kKeySelectAll = 0xE014,
    kKeyCut = 0xE015,
    kKeyCopy = 0xE016,
    kKeyPaste = 0xE017,
    kKeyUndo = 0xE018,
    kKeyRedo = 0xE019,
};

struct Modifiers {
    bool isAlt = false;
    bool isCtrl = false;
    bool isShift = false;
};

// A pointer action as a back end saw it. The position is the pointer's
// global position when the action happened (points).
struct PointerInput {
    enum class Action : int32_t { kMove = 0, kButton = 1, kWheel = 2 };
    Action action = Action::kMove;
    int32_t button = kButtonNone; // buttons only
    bool isDown = false;          // buttons: pressed; moves: dragged with a button down
    int32_t clickCount = 1;       // presses: 1, 2, 3 ... within the double-click time
    double wheelDelta = 0.0;      // wheels: > 0 away from the user (up)
    double x = 0.0;
    double y = 0.0;
    bool isButtonLeft = false;    // buttons held after the action
    bool isButtonRight = false;
    Modifiers modifiers;
};

// A key as a back end saw it: keyCode is a FrameworkKey or the key's
// character, 0 for a key that has neither (a dead key still composing).
struct KeyInput {
    bool isDown = true;
    int32_t keyCode = 0;
    Modifiers modifiers;
};

// The sink's pointer input ("mouse-button", "mouse-move", "mouse-wheel" or
// "mouse-xbutton" with its map, unless the sink takes it typed). A wheel
// whose delta is below 0.01 in size raises nothing.
void deliverPointer(PlatformWindow& window, const PointerInput& input);
// "mouse-exit": the pointer left the window.
void deliverPointerExit(PlatformWindow& window);
// A key: returns false when no window of the interface holds the keyboard
// focus (the back end passes the key on to the host). When another window
// holds it, that window gets the key. Presses reach the sink's key input
// ("key-press"); releases raise nothing but are still taken.
bool deliverKey(PlatformWindow& window, const KeyInput& input);
// The sink's paint request ("paint" with the rectangle in content points).
void deliverPaint(PlatformWindow& window, const PointRect& rect);
// "update-pixel-size": the window's backing scale changed.
void deliverScaleChange(PlatformWindow& window);
// "update-window-origin": the desktop moved the window.
void deliverMove(PlatformWindow& window);
// "close-window": the desktop or the host closed the window. The back end
// raises it at most once per window, and never for a window its owner
// destroyed.
void deliverCloseRequest(PlatformWindow& window);
// "deactivate-window": the user turned from the window's editor (a pop-up
// list that closes on it, WindowSpec::closesOnDeactivation).
void deliverDeactivation(PlatformWindow& window);
// "drop-files": entries "0" ... "n-1" with the paths, "count", "x", "y".
void deliverFileDrop(PlatformWindow& window, const std::vector<std::string>& paths, double x, double y);

// The events built by the functions above, for back ends and tests that
// look at them before delivery.
WindowEvent makePointerEvent(const PointerInput& input, bool& raise);
WindowEvent makeKeyEvent(const KeyInput& input);
WindowEvent makePaintEvent(const PointRect& rect);
WindowEvent makeFileDropEvent(const std::vector<std::string>& paths, double x, double y);

} // namespace dax::platform
