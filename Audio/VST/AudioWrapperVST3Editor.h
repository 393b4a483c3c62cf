#pragma once
// CAudioWrapperVST3Editor: the IPlugView a Linux VST3 host gets from
// createView("editor"). It draws nothing itself: attached into the host's
// X11 window ("X11EmbedWindowID") it builds the editor's user-interface tree
// from the embedded "UserInterface.xml" definitions, whose window renderer
// makes the main window a child of the host's window. Every timer, post and
// X event of the editor runs from the host's run loop (IRunLoop, asked of
// the IPlugFrame), through the process-wide EditorHostLoop
// (Audio/VST/VSTRunLoop.h).
//
// Sizes the host sees (ViewRect) are pixels: the wrapper's window size
// (points, UI scale applied) times the host's content scale. A size the host
// gives goes into the instance's "main-window-size"; a size the editor
// changes itself goes to the host through IPlugFrame::resizeView. The
// content scale is the editor's own: the editors of one process share the X
// connection, never their scale (the windows of its tree take it, keyed by
// the host's window). The UI scale is the stored one: a new choice resizes
// the windows and asks the host for the new size (resizeView). At a new UI
// or content scale the size asked for fits the work area of the screen the
// editor is on, less the window manager's frame around the host's window,
// keeping its proportions (never below the smallest size).
//
// Ownership: reference counted (the SDK view); it holds a reference to its
// instance (the edit controller) and owns its user-interface tree and its
// run-loop adapter. Threads: the host's main thread only.
#include "Audio/VST/VSTRunLoop.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cstdint>
#include <memory>

namespace dax {

class CAudioWrapperVST3;
class CObject;
class CWindowRenderer;

class CAudioWrapperVST3Editor : public Steinberg::Vst::EditorView, public Steinberg::IPlugViewContentScaleSupport {
public:
    // Rectangles the host may give: at most this many pixels a side.
    static constexpr Steinberg::int32 kMaxPixels = 16384;

    CAudioWrapperVST3Editor(CAudioWrapperVST3* instance, Steinberg::ViewRect* rect, CObject* instanceRoot);
    ~CAudioWrapperVST3Editor() override;

    // ---- IPlugView ----
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;
    // ---- IPlugViewContentScaleSupport ----
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // The wrapper's window size changed on the editor's side: tells the host
    // (resizeView). False when no host frame took it.
    bool requestHostResize();
    // The same at a new UI or content scale: the size first made to fit the
    // room the screen leaves the editor (roomOnScreen).
    bool resizeHostAtNewScale();

    // The definitions the tree is built from (tests give fixtures).
    void setDefinitionsName(const char* name) { definitionsName = name; }
    CObject* uiRootObject() const { return uiRoot; }
    // The tree's window renderer while the tree has one, else null.
    CWindowRenderer* renderer() const;
    VSTRunLoop* hostRunLoop() const { return runLoop.get(); }
    double contentScale() const { return scaleFactor; }

    OBJ_METHODS(CAudioWrapperVST3Editor, EditorView)
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(EditorView)

private:
    // Builds the tree (steps after the run loop joined); false on failure,
    // with nothing of the tree left.
    bool buildTree(void* parent);
    void destroyTree();
    void leaveRunLoop();
    // The wrapper's window size in pixels.
    Steinberg::ViewRect pixelRect() const;
    // The tree's main window follows the wrapper's window size.
    void applySizeToTree();
    bool validRect(const Steinberg::ViewRect* rect) const;
    // The work area of the screen the editor's window is on, less what the
    // desktop puts around the host's window, in the wrapper's window-size
    // units (its pixels at content scale 1); false when it is on none.
    bool roomOnScreen(int32_t& width, int32_t& height) const;

    CAudioWrapperVST3* wrapper;
    CObject* instanceRoot;
    CObject* uiRoot = nullptr;
    // Set while a tree with a renderer is attached; only renderer() reads
    // the renderer itself.
    CWindowRenderer* windowRenderer = nullptr;
    double scaleFactor = 1.0;
    std::unique_ptr<VSTRunLoop> runLoop;
    // The host's window while attached (0 otherwise): the key of this
    // editor's content scale on the shared X connection.
    uintptr_t hostWindow = 0;
    const char* definitionsName = "UserInterface.xml";
    bool inHostSize = false;
};

} // namespace dax
