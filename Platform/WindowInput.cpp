/*
 * Turns what a back end saw into calls on the window's sink. Pointer actions, keys and paints go
 * to the sink as typed calls, and the WindowSink methods defined here build the named event and
 * pass it to onWindowEvent. The other notices skip the typed step and reach onWindowEvent
 * directly, with a bare name or, for a file drop, an argument map. No state is kept between calls,
 * so the sink is looked up anew on each delivery.
 */
#include "Platform/WindowInput.h"

#include <cmath>

namespace dax::platform {

namespace {

void addModifiers(WindowEvent& event, const Modifiers& modifiers)
{
    event.addInt("is-alt", modifiers.isAlt ? 1 : 0);
    event.addInt("is-ctrl", modifiers.isCtrl ? 1 : 0);
    event.addInt("is-shift", modifiers.isShift ? 1 : 0);
}

// A window without a sink drops the event silently.
void deliver(PlatformWindow& window, const WindowEvent& event)
{
    if (WindowSink* sink = window.sink())
        sink->onWindowEvent(window, event);
}

void deliverBare(PlatformWindow& window, const char* name)
{
    WindowEvent event;
    event.name = name;
    deliver(window, event);
}

} // namespace

// When raise comes back false the event has no name and an empty map, so callers must test raise
// before they deliver it.
WindowEvent makePointerEvent(const PointerInput& input, bool& raise)
{
    WindowEvent event;
    event.hasArgs = true;
    raise = true;
    const bool isWheel = input.action == PointerInput::Action::kWheel;
    const bool isMove = input.action == PointerInput::Action::kMove;
    if (isWheel) {
        // The size is compared, not the sign: -0.005 is dropped, while exactly 0.01 or -0.01 still
        // passes.
        if (std::fabs(input.wheelDelta) < 0.01) {
            raise = false;
            return event;
        }
        // Only the direction survives: 2.5 gives 1 and -0.3 gives -1.
        event.addInt("delta", input.wheelDelta > 0.0 ? 1 : -1);
    } else if (!isMove) {
        // An even click count is the second (fourth ...) click of a series.
        const int32_t clicks = input.clickCount;
        event.addInt("button", input.button);
        event.addInt("is-button-down", input.isDown ? 1 : 0);
        // Counts 2 and 4 give 1, counts 1 and 3 give 0. The test for > 0 keeps a count of 0, which
        // is even too, from passing as a double click.
        event.addInt("is-double-click", clicks > 0 && clicks % 2 == 0 ? 1 : 0);
    }
    event.addInt("is-button-l", input.isButtonLeft ? 1 : 0);
    event.addInt("is-button-r", input.isButtonRight ? 1 : 0);
    addModifiers(event, input.modifiers);
    event.addReal("x", input.x);
    event.addReal("y", input.y);
    // The action is tested as well because button means nothing for moves and wheels. An extra
    // button keeps the button arguments added above and gains one more.
    if (!isWheel && !isMove && (input.button == kButtonExtra1 || input.button == kButtonExtra2)) {
        // The numbering is crossed: code 4 gives 1 and code 3 gives 2.
        event.addInt("xbutton", input.button == kButtonExtra2 ? 1 : 2);
        event.name = "mouse-xbutton";
    } else if (isWheel) {
        event.name = "mouse-wheel";
    } else if (isMove) {
        event.name = "mouse-move";
    } else {
        event.name = "mouse-button";
    }
    return event;
}

WindowEvent makeKeyEvent(const KeyInput& input)
{
    WindowEvent event;
    event.name = "key-press";
    event.hasArgs = true;
    addModifiers(event, input.modifiers);
    event.addInt("keycode", input.keyCode);
    return event;
}

WindowEvent makePaintEvent(const PointRect& rect)
{
    WindowEvent event;
    event.name = "paint";
    event.hasArgs = true;
    event.addReal("x", rect.x);
    event.addReal("y", rect.y);
    event.addReal("width", rect.width);
    event.addReal("height", rect.height);
    return event;
}

WindowEvent makeFileDropEvent(const std::vector<std::string>& paths, double x, double y)
{
    WindowEvent event;
    event.name = "drop-files";
    event.hasArgs = true;
    // Two paths give the keys "0" and "1" with a count of 2; an empty list gives a count of 0 and
    // no path entries.
    for (size_t i = 0; i < paths.size(); ++i)
        event.addText(std::to_string(i).c_str(), paths[i]);
    event.addInt("count", int64_t(paths.size()));
    event.addReal("x", x);
    event.addReal("y", y);
    return event;
}

void WindowSink::onPointerInput(PlatformWindow& window, const PointerInput& input)
{
    bool raise = false;
    WindowEvent event = makePointerEvent(input, raise);
    if (raise)
        onWindowEvent(window, event);
}

void WindowSink::onKeyInput(PlatformWindow& window, const KeyInput& input)
{
    onWindowEvent(window, makeKeyEvent(input));
}

void WindowSink::onPaintRequest(PlatformWindow& window, const PointRect& rect)
{
    onWindowEvent(window, makePaintEvent(rect));
}

// The wheel threshold is tested here as well as in makePointerEvent, so that a sink routing
// pointer input itself is spared tiny deltas too. Keep both limits equal.
void deliverPointer(PlatformWindow& window, const PointerInput& input)
{
    // A wheel moved by less than a hundredth of a step raises nothing.
    if (input.action == PointerInput::Action::kWheel && std::fabs(input.wheelDelta) < 0.01)
        return;
    if (WindowSink* sink = window.sink())
        sink->onPointerInput(window, input);
}

void deliverPointerExit(PlatformWindow& window)
{
    deliverBare(window, "mouse-exit");
}

bool deliverKey(PlatformWindow& window, const KeyInput& input)
{
    // The sink of the window where the key arrived names the focused window, but the press goes to
    // that focused window's own sink, which may be another one. Without a sink here the key counts
    // as unhandled.
    WindowSink* sink = window.sink();
    PlatformWindow* focused = sink ? sink->keyFocusWindow() : nullptr;
    if (!focused)
        return false;
    // Releases are taken while a window of ours has the keyboard, but the
    // editor reads keys on their press only.
    if (input.isDown)
        if (WindowSink* focusedSink = focused->sink())
            focusedSink->onKeyInput(*focused, input);
    // The result tells who owns the keyboard, not whether a sink acted: it is also true for a
    // release.
    return true;
}

void deliverPaint(PlatformWindow& window, const PointRect& rect)
{
    if (WindowSink* sink = window.sink())
        sink->onPaintRequest(window, rect);
}

void deliverScaleChange(PlatformWindow& window)
{
    deliverBare(window, "update-pixel-size");
}

void deliverMove(PlatformWindow& window)
{
    deliverBare(window, "update-window-origin");
}

void deliverCloseRequest(PlatformWindow& window)
{
    deliverBare(window, "close-window");
}

void deliverDeactivation(PlatformWindow& window)
{
    deliverBare(window, "deactivate-window");
}

void deliverFileDrop(PlatformWindow& window, const std::vector<std::string>& paths, double x, double y)
{
    deliver(window, makeFileDropEvent(paths, x, y));
}

} // namespace dax::platform
