#pragma once
// CViewWindow: what a view asks of the window that shows it. The window
// renderer implements it beside CObject; a view finds its window by the path
// in its root view's attribute "window" and accepts the object found when it
// implements this interface. Window commands that need no answer (closing,
// minimising, moving or wrapping the cursor, "render") are events of the
// window object, raised by name.
//
// Ownership: the window object owns itself; views never keep the pointer
// past the call that looked it up. Threads: main thread only.
#include "Core/System/ErrorChain.h"

namespace dax {

class CObject;
class CView;

class CViewWindow {
public:
    virtual ~CViewWindow() = default;

    // The window as an object of the tree (for its events and full name).
    virtual CObject* windowObject() = 0;
    // The platform window exists.
    virtual bool isWindowOpen() const = 0;
    // The window is shown on the desktop and not on its way out (closing).
    virtual bool isWindowShown() const { return isWindowOpen(); }
    // An open window of its own that the desktop shows nothing of (minimised,
    // covered by other windows) comes to the front: true when it did.
    virtual bool bringBackIntoSight() { return false; }
    virtual bool isMouseInWindow() const = 0;
    // Refreshes the actual screen position; without positionOnly a place
    // the desktop moved the window to also becomes its desired position,
    // and the attributes "actual-x", "actual-y", "x" and "y" are written.
    virtual ErrorChain* updateActualPos(bool positionOnly) = 0;
    // Top-left of the window on the screen, global points.
    virtual double actualX() const = 0;
    virtual double actualY() const = 0;
    // The top-level window of a popup chain (this window when it is one).
    virtual CViewWindow* getTopWindow() = 0;
    virtual CView* getWindowRootView() = 0;
    // The drag speed factor of the window.
    virtual double getDragScale() const = 0;
    // The platform's window and content view handles, null while closed.
    virtual void* getNativeWindow() = 0;
    virtual void** getNativeWindowRef() = 0;
    virtual void* getNativeContentView() = 0;
    // What the root view tells its window: its first layout is done (the
    // window can be shown), and its area changed since (the window follows
    // it). A window that shows nothing takes no notice.
    virtual ErrorChain* rootContentReady() { return nullptr; }
    virtual ErrorChain* rootAreaChanged() { return nullptr; }
    // The window ignores the desktop taking its focus away for the next
    // seconds of the interface's clock (0: from now on no longer): a text
    // view taking the focus holds it off while a virtual keyboard comes up.
    virtual void holdOffFocusLost(double seconds) { (void)seconds; }
    // How long a view asking for the on-screen keyboard holds the focus
    // loss off: one arriving this soon is the keyboard's window taking the
    // focus, not the user leaving.
    static constexpr double kKeyboardFocusHoldOff = 0.2;
};

} // namespace dax
