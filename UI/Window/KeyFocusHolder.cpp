/*
 * Records which window has the keyboard, with every access made under one lock; setting a new
 * window clears the old one first, then asks the platform to focus the new content view.
 */
#include "UI/Window/KeyFocusHolder.h"

#include "Platform/KeyFocus.h"
#include "UI/View/ViewWindow.h"

namespace dax {

CViewWindow* CKeyFocusHolder::s_keyWindow = nullptr;

std::recursive_mutex& CKeyFocusHolder::mutex()
{
    static std::recursive_mutex m;
    return m;
}

void CKeyFocusHolder::setKeyWindow(CViewWindow* window)
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    if (s_keyWindow == window)
        return;
    // releaseKeyWindow locks the mutex again on this thread, which is why it must be recursive.
    if (s_keyWindow)
        releaseKeyWindow(s_keyWindow);
    s_keyWindow = window;
    if (window)
        platform::focusContentView(window->getNativeContentView());
}

void CKeyFocusHolder::releaseKeyWindow(CViewWindow* window)
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    if (s_keyWindow == window)
        s_keyWindow = nullptr;
}

CViewWindow* CKeyFocusHolder::keyWindow()
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    return s_keyWindow;
}

} // namespace dax
