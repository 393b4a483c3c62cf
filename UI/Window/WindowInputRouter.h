#pragma once
// CWindowInputRouter: which view receives the input of the windows of one
// editor interface. It owns the mouse state they share (the button that
// holds the mouse, the captured and pressed views, the view that opened the
// open popup) and routes presses and releases with capture, click-through,
// popups and the drop-down gesture; moves and wheel steps with hover; keys
// through the shortcut table to the key-focus view; focus changes; the
// auto-click repeat of text views; dropped files; the program's cursor
// moves and wrapping at the screen edges.
//
// Input arrives typed: as the window's back end saw it, or read once from
// the arguments of a named window event. Views receive their named events
// with argument maps (the definitions' vocabulary), made here once per
// delivery, with positions in the view's own pixels. Views are kept by
// ObjectHandle: a handler may destroy any view, and one that is gone counts
// as none. Blocked windows and disabled views get nothing.
//
// Ownership: a member of the window shared data; it holds no view and no
// window. Threads: main thread only. Errors of views and of the shared data
// are passed up to the window, which logs them; what changed before the
// failing step stays.
#include "Core/Objects/AttrMap.h"
#include "Core/Objects/ObjectHandle.h"
#include "Platform/WindowInput.h"
#include "UI/Window/MouseEvent.h"

namespace dax {

class CView;
class CWindowRenderer;
class CWindowSharedData;

class CWindowInputRouter {
public:
    explicit CWindowInputRouter(CWindowSharedData& owner) : shared(owner) { }
    CWindowInputRouter(const CWindowInputRouter&) = delete;
    CWindowInputRouter& operator=(const CWindowInputRouter&) = delete;

    // A press or release on window. One button holds the mouse from its
    // press to its release; another button meanwhile does nothing.
    ErrorChain* mouseButton(CWindowRenderer& window, const MouseEvent& event);
    // A move or a wheel step on window.
    ErrorChain* mouseMove(CWindowRenderer& window, const MouseEvent& event);
    // The pointer left window.
    ErrorChain* mouseExit(CWindowRenderer& window);
    // A key on window: "key-press" or "key-release" to the key-focus view
    // with the shortcut table's code. Escape pressed while a pop-up list is
    // open closes it, and the lists it hangs from, instead.
    ErrorChain* key(CWindowRenderer& window, const platform::KeyInput& key, const char* eventName);
    // "focus-lost": the keyboard focus goes, unless the window's guard holds.
    ErrorChain* focusLost(CWindowRenderer& window);
    // One tick of window's auto-click timer.
    ErrorChain* autoClickTick(CWindowRenderer& window);
    // Files dropped on window: "drop-files" with args as they came to the
    // view under the mouse or its nearest ancestor that takes drops.
    ErrorChain* dropFiles(CWindowRenderer& window, CAttrMap& args);
    // The program moves the cursor to (x, y), global points.
    void moveCursor(double x, double y);
    // A drag near a screen edge: the cursor wraps to the other side.
    ErrorChain* wrapCursor(CWindowRenderer& window);

    // The framework key code a key event delivers (0: none), from the
    // incoming code with Ctrl and Shift: the shortcut table.
    static int32_t translateKeyCode(int32_t keyCode, bool isCtrl, bool isShift);

    // The mouse state, shared by every window of the interface.
    int32_t capturedButton = platform::kButtonNone;
    ObjectHandle capturedView;
    ObjectHandle pressedView;
    ObjectHandle popupOpener; // the object that opened the open popup
    bool isRightClickSimulated = false;

private:
    // The button's claim: false when the event ends here.
    bool claimButton(CWindowRenderer& window, int32_t& button, const MouseEvent& event, ErrorChain*& error);
    // The view a press or release goes to, or none (the event ends).
    ErrorChain* pressTarget(CWindowRenderer& window, const MouseEvent& event, CView*& target);
    ErrorChain* releaseTarget(CWindowRenderer& window, int32_t button, CView*& target);
    // The press on target: pressed view, focus, capture; the event's name.
    ErrorChain* takePress(CWindowRenderer& window, CView* target, int32_t button, const char*& name);
    ErrorChain* deliverToView(CWindowRenderer& window, CView* target, const char* name, CAttrMap& out);
    // Closes the open pop-up list and each pop-up list its opener lies in;
    // closed stays false when no list is open (a helper window, the
    // on-screen keyboard, is none).
    ErrorChain* closePopupLists(CWindowRenderer& window, bool& closed);
    // The receiver of a move (and the hover receiver beside it), or none.
    ErrorChain* moveTarget(CWindowRenderer& window, CView*& target, CView*& hover, CView*& hint, bool& exited);
    ErrorChain* deliverMove(CView* target, CView* hover, CWindowRenderer& targetWindow, const MouseEvent& event);
    CView* view(const ObjectHandle& handle) const;

    CWindowSharedData& shared;
};

} // namespace dax
