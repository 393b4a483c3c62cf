/*
 * Simulates a window system without a screen: windows are plain objects with a framebuffer, and
 * the back end plays the server. What the program asks for is logged as WindowCall records, while
 * tests act as the user or system through the back end. Invalidated areas only gather in a window
 * until pump() raises scale changes and then paints. The back end lists its windows without owning
 * them and each window refers back to it, so it must outlive them.
 */
#include "Platform/Headless/HeadlessWindow.h"

#include "Platform/WindowInput.h"

#include <algorithm>
#include <cmath>

namespace dax::platform {

namespace {

// Converts a length in points to whole pixels, held between 0 and 1048576 so that later size sums
// stay small. For example 101 points at scale 1.5 give 151.5, rounded to 152; 0.4 pixels or a
// negative length gives 0.
int32_t pixelsOf(double points, double scale)
{
    const double pixels = std::round(points * scale);
    return pixels < 1.0 ? 0 : pixels > 1 << 20 ? 1 << 20 : int32_t(pixels);
}

} // namespace

// ---- HeadlessWindow ----

HeadlessWindow::HeadlessWindow(HeadlessWindowBackend& backend, const WindowSpec& spec, int32_t id) :
    backend_(backend), spec_(spec), id_(id)
{
    content_ = spec.frame;
    // The host decides where an embedded window lies, so the position in the spec is ignored; the
    // frame filter acts only on windows that are not embedded.
    if (isEmbedded()) {
        content_.x = backend.hostX;
        content_.y = backend.hostY;
    } else if (backend.frameFilter) {
        content_ = backend.frameFilter(content_);
    }
    // Starting at the current scale keeps the first pump() from reporting a scale change that
    // never happened.
    paintedScale_ = backend.scale;
    sizeSurface();
}

HeadlessWindow::~HeadlessWindow()
{
    WindowCall call;
    call.kind = WindowCall::Kind::kDestroy;
    call.windowId = id_;
    backend_.record(call);
    // pump() tells living windows from dead ones by the back end's list, so a window must leave it
    // before its memory goes.
    backend_.forget(this);
}

void HeadlessWindow::sizeSurface()
{
    const double scale = backend_.scale;
    const int32_t width = pixelsOf(content_.width, scale), height = pixelsOf(content_.height, scale);
    // resize() clears the framebuffer even when the size is the same; the check lets a window that
    // only moves keep its painted pixels.
    if (width != surface_.pixelWidth() || height != surface_.pixelHeight())
        surface_.resize(width, height);
}

void HeadlessWindow::setFrame(const PointRect& content)
{
    WindowCall call;
    call.kind = WindowCall::Kind::kSetFrame;
    call.windowId = id_;
    // The log holds the rectangle as asked for, before the filter or the host's position changes
    // it.
    call.rect = content;
    backend_.record(call);
    if (isEmbedded()) {
        content_.width = content.width;
        content_.height = content.height;
    } else {
        content_ = backend_.frameFilter ? backend_.frameFilter(content) : content;
    }
    sizeSurface();
}

PointRect HeadlessWindow::frame()
{
    // Grows the content by the decoration on each side. With left, right and bottom 4 and top 24,
    // content at (100, 100) sized 300 x 200 gives a frame at (96, 76) sized 308 x 228.
    const Insets d = backend_.decorationFor(spec_);
    return PointRect {content_.x - d.left, content_.y - d.top, content_.width + d.left + d.right,
        content_.height + d.top + d.bottom};
}

double HeadlessWindow::backingScale()
{
    return backend_.scale;
}

bool HeadlessWindow::screen(Screen& out)
{
    // The screen holding the content's centre, else the first one it touches.
    const double cx = content_.x + content_.width / 2, cy = content_.y + content_.height / 2;
    for (const Screen& screen : backend_.screenList)
        if (screen.frame.contains(cx, cy)) {
            out = screen;
            return true;
        }
    for (const Screen& screen : backend_.screenList) {
        const PointRect& f = screen.frame;
        // Strict comparisons: sharing just an edge is not touching. Content starting at x = 1920
        // does not touch a screen that spans 0 to 1920.
        if (content_.x < f.x + f.width && content_.x + content_.width > f.x && content_.y < f.y + f.height &&
            content_.y + content_.height > f.y) {
            out = screen;
            return true;
        }
    }
    return false;
}

void HeadlessWindow::invalidate(const PointRect& rect)
{
    pending_.add(rect);
}

void HeadlessWindow::orderFront()
{
    WindowCall call;
    call.kind = WindowCall::Kind::kOrderFront;
    call.windowId = id_;
    backend_.record(call);
    isMinimized_ = false;
    isHidden_ = false;
}

void HeadlessWindow::orderOut()
{
    // An embedded window is shown and hidden by its host, so the request is neither carried out
    // nor logged.
    if (isEmbedded())
        return;
    isHidden_ = true;
    WindowCall call;
    call.kind = WindowCall::Kind::kOrderOut;
    call.windowId = id_;
    backend_.record(call);
}

void HeadlessWindow::minimize()
{
    WindowCall call;
    call.kind = WindowCall::Kind::kMinimize;
    call.windowId = id_;
    backend_.record(call);
    isMinimized_ = true;
}

void HeadlessWindow::focus()
{
    WindowCall call;
    call.kind = WindowCall::Kind::kFocus;
    call.windowId = id_;
    backend_.record(call);
}

// ---- HeadlessWindowBackend ----

HeadlessWindowBackend::HeadlessWindowBackend()
{
    Screen screen;
    screen.frame = {0.0, 0.0, 1920.0, 1080.0};
    screen.visibleFrame = screen.frame;
    screen.isMain = true;
    screenList.push_back(screen);
}

HeadlessWindowBackend::~HeadlessWindowBackend()
{
    // Another back end may have been installed since; only our own installation is withdrawn.
    if (windowBackend() == this)
        setWindowBackend(nullptr);
}

Insets HeadlessWindowBackend::decorationFor(const WindowSpec& spec)
{
    return isOwnDesktopWindow(spec) ? decoration : Insets {};
}

std::unique_ptr<PlatformWindow> HeadlessWindowBackend::createWindow(const WindowSpec& spec, std::string& problem)
{
    if (!refusal.empty()) {
        problem = refusal;
        return nullptr;
    }
    if (spec.parentWindow && spec.kind != WindowKind::kMain) {
        problem = "Only the main window can be embedded in a host window.";
        return nullptr;
    }
    // Ids count up from the last one made, and a refused request uses none.
    auto window = std::make_unique<HeadlessWindow>(*this, spec, ++windowsEverMade);
    WindowCall call;
    call.kind = WindowCall::Kind::kCreate;
    call.windowId = window->id();
    call.windowKind = spec.kind;
    call.level = spec.level;
    call.isEmbedded = spec.parentWindow != nullptr;
    call.dropFiles = spec.dropFiles;
    call.rect = spec.frame;
    // The owner is looked up by address among the living windows, so a pointer that is not in the
    // list is never followed and ownerId keeps its default.
    for (HeadlessWindow* other : live)
        if (other == spec.owner)
            call.ownerId = other->id();
    record(call);
    live.push_back(window.get());
    return window;
}

void HeadlessWindowBackend::forget(HeadlessWindow* window)
{
    live.erase(std::remove(live.begin(), live.end(), window), live.end());
}

HeadlessWindow* HeadlessWindowBackend::windowById(int32_t id) const
{
    for (HeadlessWindow* window : live)
        if (window->id() == id)
            return window;
    return nullptr;
}

void HeadlessWindowBackend::movePointer(double x, double y)
{
    WindowCall call;
    call.kind = WindowCall::Kind::kMovePointer;
    call.rect = {x, y, 0.0, 0.0};
    record(call);
    if (input) {
        input->state.x = x;
        input->state.y = y;
    }
}

void HeadlessWindowBackend::requestQuit()
{
    WindowCall call;
    call.kind = WindowCall::Kind::kQuit;
    record(call);
    // Inside a host the request is still logged, but not counted as a quit.
    if (!isInsideHost)
        ++quitRequests;
}

void HeadlessWindowBackend::setBackingScale(double newScale)
{
    // Surfaces take their new size at once, while the windows hear of the scale only in the next
    // pump(). A change from 1 to 2 and back to 1 between two pumps therefore raises no event.
    scale = newScale;
    for (HeadlessWindow* window : live)
        window->sizeSurface();
}

int32_t HeadlessWindowBackend::pump()
{
    // An event handler may destroy windows: walk a copy and skip the dead.
    std::vector<HeadlessWindow*> nested;
    // A handler may call pump() again while the outer call still walks pumpList, so a nested call
    // needs a list of its own. The outer one reuses the member's storage.
    std::vector<HeadlessWindow*>& snapshot = pumping ? nested : pumpList;
    snapshot.assign(live.begin(), live.end());
    const bool outer = !pumping;
    pumping = true;
    // Compares addresses only, so it can be asked about a window already destroyed.
    auto alive = [this](HeadlessWindow* w) { return std::find(live.begin(), live.end(), w) != live.end(); };
    for (HeadlessWindow* window : snapshot)
        if (alive(window) && window->paintedScale_ != scale) {
            // Set before the event goes out, so that a pump nested in the handler does not report
            // the same change twice.
            window->paintedScale_ = scale;
            deliverScaleChange(*window);
        }
    int32_t paints = 0;
    for (HeadlessWindow* window : snapshot) {
        if (!alive(window) || window->pending_.isEmpty())
            continue;
        // The paint's rectangles stay readable through paintRects() while
        // it is raised; invalidations during it wait for the next pump.
        window->painting_.swap(window->pending_);
        // The swap left the previous contents of painting_ here; without the clear they would be
        // painted again.
        window->pending_.clear();
        const PointRect rect = window->painting_.bounds();
        deliverPaint(*window, rect);
        // The paint handler may have destroyed the window, so its members are touched only after
        // asking again.
        if (alive(window)) {
            window->lastPaint_.swap(window->painting_);
            window->painting_.clear();
        }
        ++paints;
    }
    // A nested call must leave the flag set, or a further one would overwrite the list the outer
    // call is walking.
    if (outer)
        pumping = false;
    return paints;
}

void HeadlessWindowBackend::moveBySystem(HeadlessWindow& window, double x, double y)
{
    // Moves made by the system skip the frame filter and the call log, as the program did not ask
    // for them.
    window.content_.x = x;
    window.content_.y = y;
    if (!window.isEmbedded())
        deliverMove(window);
}

void HeadlessWindowBackend::closeBySystem(HeadlessWindow& window)
{
    if (window.closeRequested_)
        return;
    // Set before delivery, so a second close raised from within the handler is dropped. The window
    // itself stays until its owner destroys it.
    window.closeRequested_ = true;
    deliverCloseRequest(window);
}

} // namespace dax::platform
