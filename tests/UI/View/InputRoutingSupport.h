#pragma once
// Test support of the input routing tests: a view that fills itself with one
// colour and logs every input event it receives ("test:input-view"; "is-text"
// makes it answer as a text view), and an editor tree shown through real
// window renderers on the headless window back end, with input injected
// through the translator every back end shares.
#include "ViewRenderSupport.h"

#include "Platform/Headless/HeadlessInput.h"
#include "Platform/Headless/HeadlessWindow.h"
#include "Platform/WindowInput.h"
#include "UI/View/DragInfo.h"
#include "UI/Window/WindowRenderer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace daxtest {

// One event a view received: "view event" and its numeric and text arguments.
struct InputEntry {
    std::string what;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
};

std::vector<InputEntry>& inputLog();

class CInputView : public CFillView {
public:
    dax::ErrorChain* init() override;
    bool isTextView() const override { return isText; }

    dax::ErrorChain* onMousePress(dax::CAttrMap& args) override;
    dax::ErrorChain* onMousePressR(dax::CAttrMap& args) override;
    dax::ErrorChain* onMouseRelease(dax::CAttrMap& args) override { return note("mouse-release", &args); }
    dax::ErrorChain* onMouseReleaseR(dax::CAttrMap& args) override { return note("mouse-release-r", &args); }
    dax::ErrorChain* onMouseCancel() override { return note("mouse-cancel", nullptr); }
    dax::ErrorChain* onMouseCancelR() override { return note("mouse-cancel-r", nullptr); }
    dax::ErrorChain* onMouseMove(dax::CAttrMap& args) override { return note("mouse-move", &args); }
    dax::ErrorChain* onMouseWheel(dax::CAttrMap& args) override { return note("mouse-wheel", &args); }
    dax::ErrorChain* onMouseXButtonPress(dax::CAttrMap& args) override { return note("mouse-xbutton-press", &args); }
    dax::ErrorChain* onMouseXButtonRelease(dax::CAttrMap& args) override
    {
        return note("mouse-xbutton-release", &args);
    }
    dax::ErrorChain* onMouseEnter() override { return note("mouse-enter", nullptr); }
    dax::ErrorChain* onMouseExit() override { return note("mouse-exit", nullptr); }
    dax::ErrorChain* onMouseEnterTop() override { return note("mouse-enter-top", nullptr); }
    dax::ErrorChain* onMouseExitTop() override { return note("mouse-exit-top", nullptr); }
    dax::ErrorChain* onMouseTopExit() override { return note("mouse-top-exit", nullptr); }
    dax::ErrorChain* onKeyPress(dax::CAttrMap& args) override { return note("key-press", &args); }
    dax::ErrorChain* onKeyRelease(dax::CAttrMap& args) override { return note("key-release", &args); }
    dax::ErrorChain* onFocus(dax::CAttrMap& args) override { return note("focus", &args); }
    dax::ErrorChain* onBlur() override { return note("blur", nullptr); }
    dax::ErrorChain* onDropFiles(dax::CAttrMap& args) override { return note("drop-files", &args); }
    // Logged; a root view with "is-closable" then asks its window to close,
    // others stay as they are.
    dax::ErrorChain* onCloseWindow() override;
    // Logged; denied while denials are left, then confirmed.
    dax::ErrorChain* onPreCloseWindow(dax::CAttrMap& args) override;
    int denials = 0;

    dax::ErrorChain* note(const char* event, dax::CAttrMap* args);
    static void initClassInfo(dax::CClassInfo& info);

    bool isText = false;
    // Runs after the press is logged (once).
    std::function<dax::ErrorChain*()> onPressHook;
};

// Drags with the cursor hidden, asking the window to wrap the cursor at the
// screen edges on every move ("test:drag-input-view").
class CDragInputView : public CInputView {
public:
    dax::ErrorChain* onMousePress(dax::CAttrMap& args) override;
    dax::ErrorChain* onMouseMove(dax::CAttrMap& args) override;
    dax::ErrorChain* onMouseRelease(dax::CAttrMap& args) override;
    dax::CDragInfo drag;
};

// The back end goes in before the tree loads: windows open during the load.
struct HeadlessBackends {
    explicit HeadlessBackends(double scale);
    ~HeadlessBackends();
    dax::platform::HeadlessWindowBackend windows;
    dax::platform::HeadlessInput input;
    dax::platform::HeadlessKeyFocus keyFocus;
};

struct RoutingTree : HeadlessBackends, EditorTree {
    explicit RoutingTree(
        const char* fixture = "InputRouting.xml", double scale = 1.0, dax::CObject** instanceRoot = nullptr);

    CInputView* view(const char* path) { return dynamic_cast<CInputView*>(find(path)); }
    dax::CWindowRenderer* rendererOf(const char* rootPath);
    dax::platform::HeadlessWindow* windowOf(dax::CWindowRenderer* renderer);
    // A point of the screen at (dx, dy) points from the view's top-left corner.
    void pointIn(const char* path, double dx, double dy, double& x, double& y);

    // Input through the translator, on the window of the renderer (the main
    // window by default), at a view's point.
    void press(const char* path, double dx = 5, double dy = 30, int32_t button = dax::platform::kButtonLeft,
        int32_t clicks = 1, dax::platform::Modifiers modifiers = {});
    void release(const char* path, double dx = 5, double dy = 30, int32_t button = dax::platform::kButtonLeft,
        dax::platform::Modifiers modifiers = {});
    void move(const char* path, double dx = 5, double dy = 30, dax::platform::Modifiers modifiers = {});
    void wheel(const char* path, double delta, double dx = 5, double dy = 30, dax::platform::Modifiers modifiers = {});
    // A key press on the main window: whether a window of ours took it.
    bool key(int32_t code, bool ctrl, bool shift);
    void pointer(dax::platform::PointerInput input, dax::CWindowRenderer* on = nullptr);

    // The log, without hover, move and focus events (presses, releases,
    // cancels, closes).
    std::vector<std::string> clicks() const;
    std::vector<std::string> all() const;
    void clear() { inputLog().clear(); }
    // The last entry of "view event", or null.
    const InputEntry* last(const std::string& what) const;

    dax::CWindowRenderer* main = nullptr;
    dax::CWindowRenderer* menu = nullptr;
    bool buttonLeft = false, buttonRight = false;
};

} // namespace daxtest
