/*
 * Moves the window by dragging the frame, and adds two small frames with behaviour of their own. A
 * press records where the window and the pointer stood, moves place the window by the pointer's
 * distance from there, and a release, a cancel or a move without the left button goes through
 * endDrag. The mouse handlers also run the view's own commands, and an error from one stops the
 * step that follows it.
 */
#include "UI/Controls/Buttons/WinDrag.h"

#include "Core/App/Clipboard.h"
#include "UI/Window/HIDSnapshot.h"

namespace dax {

ErrorChain* CWinDrag::init()
{
    if (ErrorChain* e = CFrame::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CView* root = rootViewOf ? rootViewOf : this;
    windowTarget.init(root, CString(), CString(), nullptr, CString("window"));
    windowTarget.required = true;
    // Copied once; a later change of the root's setting does not reach this frame.
    isWindowDraggable = root->windowDraggable;
    return nullptr;
}

ErrorChain* CWinDrag::onMousePress(CAttrMap& args)
{
    if (ErrorChain* e = runCommand(CString("mouse-press"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A window that may not be dragged counts as none, so the press ends after its command.
    CObject* window = isWindowDraggable ? windowTarget.resolve() : nullptr;
    CHIDSnapshot* hid = getHIDSnapshot();
    if (!window || !hid)
        return nullptr;
    isDragging = true;
    // Both starting points are taken in the same press, since moves use only their difference.
    windowStartPos[0] = window->getAttrDouble("actual-x");
    windowStartPos[1] = window->getAttrDouble("actual-y");
    dragOrigin[0] = hid->position[0];
    dragOrigin[1] = hid->position[1];
    return nullptr;
}

ErrorChain* CWinDrag::onMouseMove(CAttrMap& args)
{
    // Outside a drag the "mouse-move" command is not run either.
    if (!isDragging || !isWindowDraggable)
        return nullptr;
    // The release went elsewhere (or was never seen): the drag is over.
    if (!attrArgBool(args, "is-button-l", true)) {
        if (ErrorChain* e = endDrag())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    if (ErrorChain* e = runCommand(CString("mouse-move"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CObject* window = windowTarget.resolve();
    CHIDSnapshot* hid = getHIDSnapshot();
    if (!window || !hid)
        return nullptr;
    // Measured from the press, not from the last move, so nothing adds up: window at 300, pressed
    // at 500, pointer now at 520 gives 320.
    const double x = windowStartPos[0] + hid->position[0] - dragOrigin[0];
    const double y = windowStartPos[1] + hid->position[1] - dragOrigin[1];
    // The window moves once, when "y" arrives: its handler reads both.
    if (ErrorChain* e = window->storeAttrDouble(CString("x"), x, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = window->setAttrDouble(CString("y"), y, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWinDrag::onMouseRelease(CAttrMap& args)
{
    if (ErrorChain* e = runCommand(CString("mouse-release"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!isWindowDraggable)
        return nullptr;
    // isDragging is not tested here, unlike in onMouseCancel, so a release on a draggable window
    // runs "constrain-window" even without a drag.
    if (ErrorChain* e = endDrag())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWinDrag::onMouseCancel()
{
    if (ErrorChain* e = runCommand(CString("mouse-cancel"), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!isDragging)
        return nullptr;
    if (ErrorChain* e = endDrag())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWinDrag::endDrag()
{
    // Cleared before the event runs, so the drag is over even if the event fails or the window
    // cannot be resolved.
    isDragging = false;
    if (CObject* window = windowTarget.resolve())
        if (ErrorChain* e = window->runEvent(CString("constrain-window")))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- error window

ErrorChain* CWinErrorMessage::copyToClipboard()
{
    setClipboardText(getAttrString("title-message"));
    return nullptr;
}

// ---------------------------------------------------------------- status line

ErrorChain* CStatusLineController::onMouseEnter()
{
    if (ErrorChain* e = CFrame::onMouseEnter())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const bool atBottom = getAttrString("placement") == "bottom";
    // Entering the line sends it to the opposite edge. Any placement other than "bottom", even an
    // empty one, becomes "bottom".
    if (ErrorChain* e = setAttribute(CString("placement"), CString(atBottom ? "top" : "bottom"), true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
