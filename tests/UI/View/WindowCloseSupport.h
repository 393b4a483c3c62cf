#pragma once
// Test support of the window closer and opener tests: the fixture
// WindowClose.xml on the headless window back end, views that log their
// close and popup events ("test:close-view", answering "pre-close-window"
// as their "close-answer" says: empty at once, "later" when the test says,
// "deny" at once, "fail" with an error; "popup-closed" fails with
// "is-popup-closed-failing") and window renderers that log their
// close events and "focus-lost" ("test:close-renderer").
#include "../UITestSupport.h"

#include "Platform/Headless/HeadlessWindow.h"
#include "UI/View/View.h"
#include "UI/Window/WindowCloser.h"
#include "UI/Window/WindowOpener.h"
#include "UI/Window/WindowRenderer.h"

#include <string>
#include <vector>

namespace daxtest {

// "<short name of the view> <event>", in the order they happened.
std::vector<std::string>& closeLog();

class CCloseView : public dax::CView {
public:
    dax::ErrorChain* onPreCloseWindow(dax::CAttrMap& args) override;
    dax::ErrorChain* onPopupClosed() override;
    dax::ErrorChain* onPopupCreated(dax::CAttrMap& args) override;
    // Answers the last "pre-close-window" that was held back.
    std::string answer(bool confirm);
    dax::CAttrMap heldQuestion;
    dax::CAttrMap lastCreated;
};

class CCloseRenderer : public dax::CWindowRenderer {
public:
    dax::ErrorChain* onCloseWindow() override;
    dax::ErrorChain* onPerformCloseWindow() override;
    static void initClassInfo(dax::CClassInfo& info);
};

// The back end goes in before the tree loads: windows show while it loads.
struct CloseBackend {
    CloseBackend();
    ~CloseBackend();
    dax::platform::HeadlessWindowBackend windows;
};

struct CloseScene : CloseBackend, EditorTree {
    CloseScene();
    dax::CView* view(const char* path) { return dynamic_cast<dax::CView*>(find(path)); }
    CCloseView* closeView(const char* path) { return dynamic_cast<CCloseView*>(find(path)); }
    dax::CWindowRenderer* renderer(const char* rootPath);
    dax::platform::HeadlessWindow* windowOf(const char* rootPath);
    dax::CWindowCloser* closer = nullptr;
    dax::CWindowOpener* opener = nullptr;
};

} // namespace daxtest
