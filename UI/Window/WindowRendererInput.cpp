// The window renderer's input: its named input events, read once, and the
// typed input of its platform window, both handed to the interface's input
// router; the keyboard focus changes it is asked for; the program's cursor
// moves. Main thread only.
#include "UI/Window/WindowRenderer.h"

#include "Platform/ThreadRules.h"
#include "UI/View/View.h"
#include "UI/Window/WindowInputRouter.h"
#include "UI/Window/WindowSharedData.h"

namespace dax {

// Either flag is enough: the window's own is read first, and the root view is asked only when that
// one is false and a root view exists.
bool CWindowRenderer::isBlocked() const
{
    return getAttrBool("is-blocked") || (rootView && rootView->getAttrBool("is-blocked"));
}

// The meeting point of typed pointer input and the named mouse events: both arrive here as a
// MouseEvent, so the router gets one form whichever way the input came.
ErrorChain* CWindowRenderer::routeMouse(const MouseEvent& event)
{
    // Moves and wheel turns set the flag, even when the shared data can't be resolved below; a
    // button event leaves it as it was.
    if (event.kind != MouseEvent::Kind::kButton)
        mouseMoved = true;
    CWindowSharedData* shared = sharedData.resolve();
    // Without shared data there is no router to ask, so the event is dropped and the null result
    // reports success. The other handlers here do the same.
    if (!shared)
        return nullptr;
    if (event.kind == MouseEvent::Kind::kButton)
        return shared->inputRouter.mouseButton(*this, event);
    // Wheel events take this path too; the router can tell them from moves by event.kind.
    return shared->inputRouter.mouseMove(*this, event);
}

ErrorChain* CWindowRenderer::routeKey(const platform::KeyInput& key, const char* eventName)
{
    CWindowSharedData* shared = sharedData.resolve();
    return shared ? shared->inputRouter.key(*this, key, eventName) : nullptr;
}

// ---------------------------------------------------------------- typed input

void CWindowRenderer::onPointerInput(platform::PlatformWindow&, const platform::PointerInput& input)
{
    DAX_ASSERT_MAIN_THREAD();
    // The sink method returns void, so an error can't travel further up: it gets this object's
    // full name, is logged and is freed here. The named handlers below return theirs to the caller
    // instead.
    if (ErrorChain* e = routeMouse(MouseEvent::fromPointer(input)))
        logAndFree(DAX_PASS_ERROR_OBJ(e, getFullName()));
}

void CWindowRenderer::onKeyInput(platform::PlatformWindow&, const platform::KeyInput& input)
{
    DAX_ASSERT_MAIN_THREAD();
    if (ErrorChain* e = routeKey(input, "key-press"))
        logAndFree(DAX_PASS_ERROR_OBJ(e, getFullName()));
}

// ---------------------------------------------------------------- named input events

ErrorChain* CWindowRenderer::onMouseButton(CAttrMap& args)
{
    return routeMouse(MouseEvent::fromArgs(args, MouseEvent::Kind::kButton));
}

ErrorChain* CWindowRenderer::onMouseXButton(CAttrMap& args)
{
    // Extra buttons become kButton events as well, so they leave mouseMoved alone.
    return onMouseButton(args);
}

ErrorChain* CWindowRenderer::onMouseMove(CAttrMap& args)
{
    return routeMouse(MouseEvent::fromArgs(args, MouseEvent::Kind::kMove));
}

ErrorChain* CWindowRenderer::onMouseWheel(CAttrMap& args)
{
    return routeMouse(MouseEvent::fromArgs(args, MouseEvent::Kind::kWheel));
}

ErrorChain* CWindowRenderer::onMouseExit()
{
    CWindowSharedData* shared = sharedData.resolve();
    return shared ? shared->inputRouter.mouseExit(*this) : nullptr;
}

namespace {

// Builds the typed key from a named event's arguments. Whether the key is down comes from the
// calling handler, not from args; fields not set here keep KeyInput's defaults.
platform::KeyInput keyOf(const CAttrMap& args, bool isDown)
{
    platform::KeyInput key;
    key.isDown = isDown;
    key.keyCode = attrArgInt(args, "keycode");
    key.modifiers = modifiersOfArgs(args);
    return key;
}

} // namespace

ErrorChain* CWindowRenderer::onKeyPress(CAttrMap& args)
{
    return routeKey(keyOf(args, true), "key-press");
}

ErrorChain* CWindowRenderer::onKeyRelease(CAttrMap& args)
{
    return routeKey(keyOf(args, false), "key-release");
}

ErrorChain* CWindowRenderer::onDropFiles(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData.resolve();
    return shared ? shared->inputRouter.dropFiles(*this, args) : nullptr;
}

// ---------------------------------------------------------------- focus and auto-click

ErrorChain* CWindowRenderer::onChangeKeyFocus(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared)
        return nullptr;
    const CString path = attrArgText(args, "key-focus-view");
    // An empty path, or one that leads to an object that is not a CView, gives null, and
    // setKeyFocusView is still called with it.
    CView* view = path.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(path));
    if (ErrorChain* e = shared->setKeyFocusView(view, attrArgBool(args, "is-tab")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::onFocusLost()
{
    CWindowSharedData* shared = sharedData.resolve();
    return shared ? shared->inputRouter.focusLost(*this) : nullptr;
}

void CWindowRenderer::holdOffFocusLost(double seconds)
{
    // Zero or a negative time ends the hold at once, with no need of the clock. Otherwise the
    // guard is a point on the shared clock: 0.5 seconds asked for at clock 20 gives 20.5. A later
    // call replaces the earlier guard, even with a sooner one; without shared data it stays
    // unchanged.
    if (seconds <= 0.0)
        focusLostGuard = 0.0;
    else if (CWindowSharedData* shared = sharedData.resolve())
        focusLostGuard = shared->updateClock() + seconds;
}

ErrorChain* CWindowRenderer::onAutoClickTimer()
{
    CWindowSharedData* shared = sharedData.resolve();
    return shared ? shared->inputRouter.autoClickTick(*this) : nullptr;
}

ErrorChain* CWindowRenderer::onResetAutoClick()
{
    CWindowSharedData* shared = sharedData.resolve();
    if (!shared || !rootView)
        return nullptr;
    // Counts afresh from now: at clock 40 with a timeout of 3 the deadline becomes 43, whatever it
    // was before. The timeout is read from the root view on each reset, so a changed attribute
    // counts from the next one.
    autoClickDeadline = shared->updateClock() + rootView->getAttrDouble("auto-click-timeout");
    return nullptr;
}

// ---------------------------------------------------------------- cursor moves

ErrorChain* CWindowRenderer::onMoveMouseCursor(CAttrMap& args)
{
    if (CWindowSharedData* shared = sharedData.resolve())
        shared->inputRouter.moveCursor(attrArgDouble(args, "x"), attrArgDouble(args, "y"));
    return nullptr;
}

ErrorChain* CWindowRenderer::onWrapAroundMouseCursor()
{
    CWindowSharedData* shared = sharedData.resolve();
    return shared ? shared->inputRouter.wrapCursor(*this) : nullptr;
}

} // namespace dax
