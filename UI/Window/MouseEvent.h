#pragma once
// MouseEvent: one mouse action of an editor window as the input router and
// the input snapshot take it, typed: from the window's back end as it came,
// or read once from the arguments of a named window event.
//
// Threads: a value, any thread.
#include "Core/Objects/AttrMap.h"
#include "Platform/WindowInput.h"

namespace dax {

// One mouse action as the router takes it.
struct MouseEvent {
    enum class Kind : int32_t { kMove = 0, kButton = 1, kWheel = 2 };
    Kind kind = Kind::kMove;
    int32_t button = platform::kButtonNone; // buttons: the button's code
    bool isDown = false; // buttons: pressed
    bool isDoubleClick = false; // presses: the second click of a pair
    // A left click the system turned into a right one (its release comes as
    // a left release).
    bool isRightClickSimulated = false;
    int32_t extraButton = 0; // buttons: 1 or 2 for the extra buttons, else 0
    int32_t wheelStep = 0; // wheel steps: +1 away from the user, -1 towards
    double x = 0.0; // the pointer's global position (points)
    double y = 0.0;
    bool isButtonLeft = false; // buttons held after the action
    bool isButtonRight = false;
    platform::Modifiers modifiers;

    // As a window's back end saw it (Platform/WindowInput.h).
    static MouseEvent fromPointer(const platform::PointerInput& input);
    // Read once from the arguments of a named event ("mouse-button",
    // "mouse-xbutton", "mouse-move", "mouse-wheel"): "button",
    // "is-button-down", "is-double-click", "is-right-click-simulated",
    // "xbutton", "delta", "x", "y", "is-button-l", "is-button-r", "is-alt",
    // "is-ctrl", "is-shift"; what is missing reads as none.
    static MouseEvent fromArgs(const CAttrMap& args, Kind kind);
};

// "is-alt", "is-ctrl" and "is-shift" of a named event's arguments (a
// missing one reads as released).
platform::Modifiers modifiersOfArgs(const CAttrMap& args);

} // namespace dax
