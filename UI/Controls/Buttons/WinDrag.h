#pragma once
// CWinDrag ("ui:window-drag"): a frame that moves the window it lives in
// while the left mouse button drags it: the root view of tool windows and
// pop-ups, and an inner frame of pop-ups. Whether it may is the window's
// own choice: the root view's "is-window-draggable", read once at init (an
// inner frame's own attribute plays no part). A drag writes the window's
// "x" and "y" as its position at the press plus the pointer's whole offset
// since then, in screen units; it ends at the release, at a cancel and at a
// move without the left button, and then asks the window to
// "constrain-window" into the screen. The progress window, the error window
// and the preset manager derive from it.
//
// CWinErrorMessage ("ui:win-error-message"): the error window; its event
// "copy-to-clipboard" puts "title-message" on the clipboard.
//
// CStatusLineController ("ui:status-line-controller"): the hint line of the
// main window, which moves to the other edge of its parent ("placement"
// "bottom" to "top", anything else to "bottom") whenever the mouse enters
// it.
//
// Ownership: the window reference belongs to the frame, the window to the
// tree. Threads: the user-interface thread only (drawing as CFrame).
#include "Core/Objects/Target.h"
#include "UI/Controls/Buttons/Frame.h"

namespace dax {

class CWinDrag : public CFrame {
public:
    CWinDrag() = default;

    ErrorChain* init() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseCancel() override;

    bool isDraggingWindow() const { return isDragging; }

private:
    // Stops following the pointer and keeps the window on the screen.
    ErrorChain* endDrag();

    double dragOrigin[2] = {0.0, 0.0};
    bool isWindowDraggable = false;
    bool isDragging = false;
    CTarget<CObject> windowTarget;
    double windowStartPos[2] = {0.0, 0.0};
};

class CWinErrorMessage : public CWinDrag {
public:
    CWinErrorMessage() = default;

    virtual ErrorChain* copyToClipboard();

    static void initClassInfo(CClassInfo& info)
    {
        CFrame::initClassInfo(info);
        classInfoSetEvent(info, "copy-to-clipboard", DAX_EVENT_THUNK(CWinErrorMessage, copyToClipboard));
    }
};

class CStatusLineController : public CFrame {
public:
    CStatusLineController() = default;

    ErrorChain* onMouseEnter() override;
};

} // namespace dax
