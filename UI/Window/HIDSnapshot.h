#pragma once
// CHIDSnapshot: the last known state of the mouse and the modifier keys of
// one user interface, kept by its window shared data. The windows fill it
// from their mouse and key events before passing them on; the host's wheel
// path fills it from the system. Views and drags read the position from it
// rather than asking the system. It also lists the drags in progress, which
// the window tells when it moved the cursor itself.
//
// CHIDInfoUpdateHandler is what such a drag implements.
//
// Ownership: a member of the window shared data; the drags listed are owned
// by their controls, which take them off the list when they end. Threads:
// main thread only.
#include "Core/Objects/AttrMap.h"
#include "Core/Memory/CheckedObject.h"
#include "Core/Memory/InlineArray.h"
#include "UI/Window/MouseEvent.h"

namespace dax {

class CHIDInfoUpdateHandler : public CCheckedObject {
public:
    virtual ~CHIDInfoUpdateHandler() = default;
    // The window has moved the cursor on the program's request.
    virtual void handleCursorMoved() = 0;
};

class CHIDSnapshot {
public:
    // position := the system's pointer location (withLocation); modifiers and
    // buttons from the system; tracked position := position when both flags
    // are set.
    void readSystemState(bool withLocation, bool copyToTracked);
    // position from "x", "y"; unless positionOnly, the buttons from
    // "is-button-l", "is-button-r" and the modifiers; then tracked := position.
    // A missing or unconvertible parameter reads as 0 or false.
    void readEventParams(CAttrMap& params, bool positionOnly);
    // The same from a typed mouse event.
    void readEventParams(const MouseEvent& event, bool positionOnly);
    // is-alt, is-ctrl and is-shift from the parameters of the same names.
    void readEventModifiers(CAttrMap& params);
    void readEventModifiers(const platform::Modifiers& modifiers);
    // The parameters of the host's wheel event: the modifiers and buttons
    // read from the system, the position of the last mouse event, and
    // "delta" -1 (downwards) or +1.
    void fillWheelParams(CAttrMap& params, bool downwards);

    // Active drags, in order of their start.
    void addActiveDrag(CHIDInfoUpdateHandler* drag);
    void removeActiveDrag(CHIDInfoUpdateHandler* drag);
    bool isActiveDrag(const CHIDInfoUpdateHandler* drag) const;
    // The window moved the cursor to (x, y) on the program's request: both
    // positions become the point and every active drag is told, in order.
    void cursorMovedByProgram(double x, double y);

    // Fields, in record order.
    bool isAlt = false;
    bool isCtrl = false;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isShift = false;
    double position[2] = {0.0, 0.0};
    double trackedPosition[2] = {0.0, 0.0};
    CInlineArray<CHIDInfoUpdateHandler*, 8> activeDrags;
};

} // namespace dax
