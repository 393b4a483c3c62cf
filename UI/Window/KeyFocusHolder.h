#pragma once
// CKeyFocusHolder: the one process-wide record of the window that takes
// keyboard input. The window shared data's focus change releases the window
// of the view that loses the focus and sets the window of the view that
// gains it; a window that closes or detaches releases itself. The windows'
// content views read it to route key events to the key window.
//
// Ownership: the holder keeps a plain pointer to the key window, which
// releases itself before it dies. Threads: any; a recursive mutex guards the
// record. Callers copy the key window out and use it after the call.
#include <mutex>

namespace dax {

class CViewWindow;

class CKeyFocusHolder {
public:
    // Makes window the key window, clearing the one before; its content view
    // gets the platform's key focus. Nothing when it is the key window already.
    static void setKeyWindow(CViewWindow* window);
    // Clears the key window when it is this window.
    static void releaseKeyWindow(CViewWindow* window);
    static CViewWindow* keyWindow();

private:
    static std::recursive_mutex& mutex();
    static CViewWindow* s_keyWindow;
};

} // namespace dax
