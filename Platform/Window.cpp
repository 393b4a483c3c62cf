/*
 * Fills and searches window event arguments, and answers screen lookups by asking the installed
 * back end afresh each time, so no screen list is cached here.
 */
#include "Platform/Window.h"

namespace dax::platform {

namespace {
WindowBackend* g_windowBackend = nullptr;
} // namespace

// Leaves hasArgs as the caller set it, as do the other adders.
void WindowEvent::addInt(const char* argName, int64_t value)
{
    WindowEventArg& arg = args.emplace_back();
    arg.name = argName;
    arg.kind = WindowEventArg::Kind::kInt;
    arg.intValue = value;
}

void WindowEvent::addReal(const char* argName, double value)
{
    WindowEventArg& arg = args.emplace_back();
    arg.name = argName;
    arg.kind = WindowEventArg::Kind::kReal;
    arg.realValue = value;
}

void WindowEvent::addText(const char* argName, std::string value)
{
    WindowEventArg& arg = args.emplace_back();
    arg.name = argName;
    arg.kind = WindowEventArg::Kind::kText;
    arg.text = std::move(value);
}

// The first match wins when a name was added twice. The pointer may dangle once another argument
// is added, since args can reallocate.
const WindowEventArg* WindowEvent::find(const std::string& argName) const
{
    for (const WindowEventArg& arg : args)
        if (arg.name == argName)
            return &arg;
    return nullptr;
}

Insets WindowBackend::decorationFor(const WindowSpec&)
{
    return Insets {};
}

void setWindowBackend(WindowBackend* backend)
{
    g_windowBackend = backend;
}

WindowBackend* windowBackend()
{
    return g_windowBackend;
}

std::vector<Screen> screens()
{
    return g_windowBackend ? g_windowBackend->screens() : std::vector<Screen> {};
}

bool mainScreen(Screen& out)
{
    for (const Screen& screen : screens())
        if (screen.isMain) {
            out = screen;
            return true;
        }
    return false;
}

// Frames are half-open: with screens spanning x 0 to 1920 and 1920 to 3840, x = 1920 falls only on
// the second. On a miss out stays unchanged.
bool findScreen(double x, double y, Screen& out)
{
    for (const Screen& screen : screens())
        if (screen.frame.contains(x, y)) {
            out = screen;
            return true;
        }
    return false;
}

} // namespace dax::platform
