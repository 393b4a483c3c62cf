/*
 * Puts an instance's user interface into a host's X11 window and keeps the size the host sees, the
 * size the wrapper stores and the size of the tree in step. Attaching joins the host's run loop,
 * checks the parent window, registers the content scale and then builds the tree; detaching takes
 * the tree down before the run loop. The wrapper's windowSize is the shared record: onSize writes
 * the host's pixels into it as points, pixelRect turns it back into pixels, and applySizeToTree
 * hands it to the root view. Calls that find no tree, wrapper or frame return early, so the host
 * may set a scale or ask for a size before attaching.
 */
#include "Audio/VST/AudioWrapperVST3Editor.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Core/App/Application.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/Object.h"
#include "Platform/X11/X11Backend.h"
#include "UI/View/View.h"
#include "UI/Window/WindowRenderer.h"
#include "UI/Window/WindowSharedData.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dax {

using namespace Steinberg;

namespace {

constexpr const char* kX11Type = "X11EmbedWindowID";

// The detail fills the format's %s; callers with nothing to add pass "", so the placeholder
// vanishes from the message.
void reportText(const char* format, const char* detail)
{
    ErrorChain* e = DAX_NEW_ERROR(format, detail);
    reportErrorMessage(&e);
}

// Whether the window exists on the editor's X connection.
bool windowExists(platform::x11::X11Backend* backend, uintptr_t id)
{
    // X window ids are 32 bits wide: a larger value would be cut by the cast below and could name
    // a different window.
    if (!backend || id == 0 || id > UINT32_MAX)
        return false;
    xcb_connection_t* conn = backend->connection().xcb();
    xcb_generic_error_t* error = nullptr;
    // Waits for the server's answer. A window that does not exist comes back through error with a
    // null reply, and the caller owns both blocks; free accepts whichever one is null.
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, static_cast<xcb_drawable_t>(id)), &error);
    const bool exists = reply != nullptr && error == nullptr;
    std::free(reply);
    std::free(error);
    return exists;
}

} // namespace

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(
    CAudioWrapperVST3* instance, Steinberg::ViewRect* rect, CObject* instanceRoot)
    : EditorView(instance, rect), wrapper(instance), instanceRoot(instanceRoot)
{
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor()
{
    // A host that releases the view while it is attached: the tree and every
    // run-loop registration go before the SDK view does.
    if (uiRoot || runLoop) {
        destroyTree();
        leaveRunLoop();
    }
    // Another editor of the same instance may have taken the slot since, so only this editor's own
    // entry is cleared.
    if (wrapper && wrapper->openEditor == this)
        wrapper->openEditor = nullptr;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::queryInterface(const TUID iid, void** obj)
{
    // The class inherits from two interfaces, each with its own base pointer, so each cast must
    // name the interface asked for. The reference added belongs to the caller.
    if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
        addRef();
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IPlugView::iid)) {
        addRef();
        *obj = static_cast<IPlugView*>(this);
        return kResultOk;
    }
    return EditorView::queryInterface(iid, obj);
}

tresult PLUGIN_API CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type)
{
    return type && std::strcmp(type, kX11Type) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::attached(void* parent, FIDString type)
{
    // A second attach would overwrite uiRoot and lose the tree already there.
    if (uiRoot)
        return kResultFalse;
    if (!parent || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    // No thread of ours stands in for the host's loop: without its run loop
    // the editor cannot run.
    Linux::IRunLoop* hostLoop = nullptr;
    if (!plugFrame ||
        plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&hostLoop)) != kResultOk ||
        !hostLoop) {
        reportText("@daxstr_CAudioWrapperVST3Editor_attached_NoRunLoop The host's frame gives no run loop%s.", "");
        return kResultFalse;
    }
    runLoop = std::make_unique<VSTRunLoop>(hostLoop);
    // Gives back the reference queryInterface returned; from here the editor reaches the loop
    // through its adapter.
    hostLoop->release();
    std::string problem;
    if (!EditorHostLoop::instance().join(runLoop.get(), problem)) {
        reportText("@daxstr_CAudioWrapperVST3Editor_attached_NoDisplay The editor cannot open its display: %s",
            problem.c_str());
        // The adapter never joined, so it is just dropped; leaveRunLoop is for the failures after
        // a successful join.
        runLoop.reset();
        return kResultFalse;
    }
    platform::x11::X11Backend* backend = EditorHostLoop::instance().backend();
    // A null backend fails this check too, which is why backend is used below without another
    // test.
    if (!windowExists(backend, reinterpret_cast<uintptr_t>(parent))) {
        reportText("@daxstr_CAudioWrapperVST3Editor_attached_NoParent The host's window does not exist%s.", "");
        leaveRunLoop();
        return kResultFalse;
    }
    const tresult base = EditorView::attached(parent, type);
    if (base != kResultOk) {
        leaveRunLoop();
        return base;
    }
    // The scale is this editor's own: another editor's host may give its
    // editor another one.
    hostWindow = reinterpret_cast<uintptr_t>(parent);
    // Comes before buildTree because the windows made there look their scale up by the host's
    // window. The factor may have been set before attaching, when setContentScaleFactor could only
    // store it.
    backend->setContentScale(static_cast<xcb_window_t>(hostWindow), scaleFactor);
    if (!buildTree(parent)) {
        // Undoes the steps above in reverse: the SDK view first, then the run loop, which also
        // forgets the content scale registered for this window.
        EditorView::removed();
        leaveRunLoop();
        return kResultFalse;
    }
    if (wrapper) {
        wrapper->openEditor = this;
        wrapper->editorLoopJoined(runLoop.get());
    }
    // requestHostResize compares against rect, so it must start as the size the host is given now;
    // otherwise the first request could be skipped or sent needlessly.
    rect = pixelRect();
    return kResultTrue;
}

bool CAudioWrapperVST3Editor::buildTree(void* parent)
{
    CObject* root = nullptr;
    if (ErrorChain* e = theApplication
            ? theApplication->initRootObject(root, CString())
            : DAX_NEW_ERROR("@daxstr_CAudioWrapperVST3Editor_NoApplication No application.")) {
        reportErrorMessage(&e);
        return false;
    }
    // The attributes go on the root before the definitions load, so they are already there for the
    // objects the load creates.
    logAndFree(root->setAttrInt(CString("IsVST3"), 1, true));
    // This passes the address of the editor's field, not the pointer in it, so the field must
    // outlive the tree. The destructor destroys the tree first for that reason too.
    logAndFree(root->setAttrPointer(CString("BaseConnectorRootPtr"), &instanceRoot, true));
    logAndFree(root->setAttrPointer(CString("ParentWindow"), parent, true));
    // No "VisualScale": the host's content scale reaches the windows as
    // their backing scale, and the UI scale is the stored one, which the
    // scale selector may change while the editor is open.
    logAndFree(root->setAttribute(CString("plugin-tech"), CString("VST3 PlugIn Technology by Steinberg"), true));
    // Stored before loading so that destroyTree can clean up on either failure below.
    uiRoot = root;
    if (ErrorChain* e = root->loadXMLData(CString(definitionsName), true)) {
        reportErrorMessage(&e);
        destroyTree();
        return false;
    }
    windowRenderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
    if (!windowRenderer || !windowRenderer->platformWindow()) {
        reportText("@daxstr_CAudioWrapperVST3Editor_attached_NoRenderer The editor's definitions make no main "
                   "window%s.",
            "");
        destroyTree();
        return false;
    }
    // Needs windowRenderer set: until then renderer() returns null and no size would be applied.
    applySizeToTree();
    return true;
}

CWindowRenderer* CAudioWrapperVST3Editor::renderer() const
{
    // The tree may have closed its window meanwhile (the host destroyed its
    // own): the renderer is looked up, never kept.
    if (!uiRoot || !windowRenderer)
        return nullptr;
    return dynamic_cast<CWindowRenderer*>(uiRoot->findObject(CString("ui.main-window.window-renderer")));
}

void CAudioWrapperVST3Editor::destroyTree()
{
    // Both fields are cleared before the tree is destroyed, so a call that comes back during the
    // teardown, such as requestHostResize, finds no tree and stops.
    windowRenderer = nullptr;
    if (uiRoot) {
        CObject* root = uiRoot;
        uiRoot = nullptr;
        root->destroy();
    }
}

void CAudioWrapperVST3Editor::leaveRunLoop()
{
    if (!runLoop)
        return;
    // The scale is forgotten while this editor is still joined, as the backend is asked of the
    // shared loop.
    if (hostWindow != 0)
        if (platform::x11::X11Backend* backend = EditorHostLoop::instance().backend())
            backend->forgetContentScale(static_cast<xcb_window_t>(hostWindow));
    hostWindow = 0;
    // The wrapper keeps plain pointers to its editors' loops, so it has to drop this one before
    // the adapter is freed.
    if (wrapper)
        wrapper->editorLoopLeft(runLoop.get());
    EditorHostLoop::instance().leave(runLoop.get());
    runLoop.reset();
}

tresult PLUGIN_API CAudioWrapperVST3Editor::removed()
{
    if (!uiRoot && !runLoop)
        return kResultFalse;
    destroyTree();
    leaveRunLoop();
    if (wrapper && wrapper->openEditor == this)
        wrapper->openEditor = nullptr;
    return EditorView::removed();
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onWheel(float distance)
{
    CWindowRenderer* live = renderer();
    // Only the direction counts: -0.2 and -3 both send one step with true. Zero and non-finite
    // distances send nothing.
    if (live && std::isfinite(distance) && distance != 0.0f)
        live->sendMouseWheel(distance < 0.0f);
    return kResultTrue;
}

Steinberg::ViewRect CAudioWrapperVST3Editor::pixelRect() const
{
    const int32_t w = wrapper ? wrapper->windowSize.width : rect.getWidth();
    const int32_t h = wrapper ? wrapper->windowSize.height : rect.getHeight();
    // Rounds to the nearest pixel: 800 by 600 points at a content scale of 1.5 become 1200 by 900,
    // and 333 points at 1.25 (416.25) become 416.
    return Steinberg::ViewRect(0, 0, int32(std::lround(w * scaleFactor)), int32(std::lround(h * scaleFactor)));
}

tresult PLUGIN_API CAudioWrapperVST3Editor::getSize(Steinberg::ViewRect* size)
{
    if (!size)
        return kInvalidArgument;
    *size = pixelRect();
    return kResultTrue;
}

bool CAudioWrapperVST3Editor::validRect(const Steinberg::ViewRect* r) const
{
    if (!r)
        return false;
    // The differences are taken in 64 bits because the host's coordinates may lie so far apart
    // that a 32-bit subtraction overflows. Empty rectangles pass; inverted ones do not.
    const int64_t w = int64_t(r->right) - r->left, h = int64_t(r->bottom) - r->top;
    return w >= 0 && h >= 0 && w <= kMaxPixels && h <= kMaxPixels;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onSize(Steinberg::ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    if (!validRect(newSize))
        return kResultFalse;
    bool belowMinimum = false;
    if (wrapper) {
        // The wrapper's sizes are points with the UI scale applied; the
        // host's are pixels.
        const int32_t w = int32_t(std::lround(newSize->getWidth() / scaleFactor));
        const int32_t h = int32_t(std::lround(newSize->getHeight() / scaleFactor));
        int32_t minW = 0, minH = 0;
        belowMinimum = wrapper->getMinWindowSize(minW, minH) && (w < minW || h < minH);
        // While this is set, a requestHostResize that the new size sets off returns at once, so
        // the host is not asked to resize from within its own resize.
        inHostSize = true;
        wrapper->setWindowSize(w, h);
        inHostSize = false;
    }
    applySizeToTree();
    // The SDK view records the host's rectangle in rect. It must do so before requestHostResize
    // below, which asks the host only if rect differs from the size wanted.
    const tresult result = EditorView::onSize(newSize);
    if (!belowMinimum)
        return result;
    // A host that skipped checkSizeConstraint: the editor keeps its smallest
    // size, and the host is told so, or its window would cut the editor.
    return requestHostResize() ? kResultOk : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::canResize()
{
    return wrapper && wrapper->windowSize.useResizing ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::checkSizeConstraint(Steinberg::ViewRect* r)
{
    if (!r)
        return kInvalidArgument;
    if (!validRect(r))
        return kResultFalse;
    int32_t minW = 0, minH = 0;
    if (!wrapper || !wrapper->getMinWindowSize(minW, minH))
        return kResultFalse;
    // The smallest size is in points and the host's rectangle in pixels. With a minimum of 400
    // points at scale 1.5 the limit is 600 pixels, so a rectangle from 10 to 510 is widened to end
    // at 610; left and top stay put.
    minW = int32_t(std::lround(minW * scaleFactor));
    minH = int32_t(std::lround(minH * scaleFactor));
    if (r->getWidth() < minW)
        r->right = r->left + minW;
    if (r->getHeight() < minH)
        r->bottom = r->top + minH;
    return kResultTrue;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::setContentScaleFactor(ScaleFactor factor)
{
    // The finite test comes first, since NaN would pass both range comparisons.
    if (!std::isfinite(factor) || factor < 1.0f || factor > 4.0f)
        return kResultFalse;
    if (factor == scaleFactor)
        return kResultTrue;
    scaleFactor = factor;
    if (uiRoot && hostWindow != 0)
        if (platform::x11::X11Backend* backend = EditorHostLoop::instance().backend())
            backend->setContentScale(static_cast<xcb_window_t>(hostWindow), scaleFactor);
    applySizeToTree();
    // The points may be unchanged, yet the host must still be asked: 800 points go from 800 to
    // 1600 pixels when the scale goes from 1 to 2. Before attaching, this asks nothing, as there
    // is no tree.
    resizeHostAtNewScale();
    return kResultTrue;
}

bool CAudioWrapperVST3Editor::roomOnScreen(int32_t& width, int32_t& height) const
{
    CWindowRenderer* live = renderer();
    platform::PlatformWindow* window = live ? live->platformWindow() : nullptr;
    platform::Screen screen;
    if (!window || !window->screen(screen))
        return false;
    // The window's points are the wrapper's units: its backing scale is the
    // host's content scale.
    const platform::Insets around = window->hostDecoration();
    // Rounded down so the result never exceeds the room: a 1040 high work area less 30 above and
    // 4.5 below gives 1005. Both outputs are written even when the answer is false, so callers use
    // them only on true.
    width = int32_t(std::floor(screen.visibleFrame.width - around.left - around.right));
    height = int32_t(std::floor(screen.visibleFrame.height - around.top - around.bottom));
    return width > 0 && height > 0;
}

bool CAudioWrapperVST3Editor::resizeHostAtNewScale()
{
    int32_t width = 0, height = 0;
    // With no screen to measure, the stored size is left as it is and still requested.
    if (wrapper && roomOnScreen(width, height))
        wrapper->fitWindowSize(width, height);
    return requestHostResize();
}

bool CAudioWrapperVST3Editor::requestHostResize()
{
    // The host's own onSize already knows the size.
    if (inHostSize)
        return true;
    // The tree takes the new size before the host is asked, so it follows the wrapper even if
    // there is no frame or the host refuses.
    applySizeToTree();
    Steinberg::ViewRect wanted = pixelRect();
    if (!plugFrame || !uiRoot)
        return false;
    if (wanted.getWidth() == rect.getWidth() && wanted.getHeight() == rect.getHeight())
        return true;
    return plugFrame->resizeView(this, &wanted) == kResultTrue;
}

void CAudioWrapperVST3Editor::applySizeToTree()
{
    CWindowRenderer* live = renderer();
    if (!live || !wrapper || !live->rootView)
        return;
    // A UI scale chosen in this editor or in another instance's: the
    // windows take it before the size in points is applied.
    if (CWindowSharedData* shared = live->sharedData.resolve())
        logAndFree(shared->tellWindowsScale(2));
    CView* view = live->rootView;
    // The stored size includes the UI scale, while the root view's attributes do not: 1200 at a UI
    // scale of 1.5 gives a width of 800. A scale of zero or less counts as 1, which also avoids
    // dividing by zero.
    const double uiScale = wrapper->windowSize.uiScale > 0.0 ? wrapper->windowSize.uiScale : 1.0;
    const double w = wrapper->windowSize.width / uiScale, h = wrapper->windowSize.height / uiScale;
    if (view->getAttrDouble("width") != w || view->getAttrDouble("height") != h) {
        logAndFree(view->setAttrDouble(CString("width"), w, true));
        logAndFree(view->setAttrDouble(CString("height"), h, true));
        logAndFree(view->updateViewArea());
    }
    // Applied even when the size in points stayed: after a content scale
    // change the same points are other pixels.
    logAndFree(live->applyWindowFrame());
}

} // namespace dax
