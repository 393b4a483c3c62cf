#pragma once
// Test support of the views' window services: a window that records the
// events views raise on it ("test:window"), a window opener that makes popups
// from their run-time templates and answers "popup-created" ("test:opener"),
// an object that records the events it gets ("test:recorder"), a view that
// counts popup results ("test:view"), and a control that drags
// ("test:drag-view"). The editor-window issue brings the real renderer and
// opener; these tests keep running on these stand-ins.
#include "../UITestSupport.h"

#include "Platform/Headless/HeadlessInput.h"
#include "UI/View/DragInfo.h"
#include "UI/Window/PopupOpener.h"
#include "UI/View/View.h"
#include "UI/View/ViewWindow.h"

#include <map>
#include <string>
#include <vector>

namespace daxtest {

// One recorded event: its name and its parameters as text.
struct RecordedEvent {
    std::string name;
    std::map<std::string, std::string> args;
};

class CRecorder : public dax::CObject {
public:
    dax::ErrorChain* record(const char* name, dax::CAttrMap& args);
    std::vector<std::string> names() const;
    static void initClassInfo(dax::CClassInfo& info);
    std::vector<RecordedEvent> events;
};

class CTestWindow : public CRecorder, public dax::CViewWindow {
public:
    dax::CObject* windowObject() override { return this; }
    bool isWindowOpen() const override { return open; }
    bool isMouseInWindow() const override { return mouseInside; }
    dax::ErrorChain* updateActualPos(bool positionOnly) override;
    double actualX() const override { return actualPos[0]; }
    double actualY() const override { return actualPos[1]; }
    dax::CViewWindow* getTopWindow() override;
    dax::CView* getWindowRootView() override { return dynamic_cast<dax::CView*>(parent); }
    double getDragScale() const override { return 1.0; }
    void* getNativeWindow() override { return open ? &nativeWindow : nullptr; }
    void** getNativeWindowRef() override { return &nativeWindowField; }
    void* getNativeContentView() override { return &nativeWindow; }
    // Moves the window: its screen position and its "actual-x", "actual-y".
    void moveTo(double x, double y);
    // One rendered frame: "render" to the listeners.
    void renderFrame();
    static void initClassInfo(dax::CClassInfo& info);

    bool open = true;
    bool mouseInside = true;
    double actualPos[2] = {0.0, 0.0};
    int nativeWindow = 0;
    void* nativeWindowField = nullptr;
};

class CTestOpener : public CRecorder, public dax::CPopupOpener {
public:
    dax::ErrorChain* requestOpen(const dax::CString& parentPath, const dax::CString& tag, const dax::CString& name,
                                 const dax::CAttrMap& attributes, const dax::CString& waitFor, bool showError) override;
    static void initClassInfo(dax::CClassInfo& info) { CRecorder::initClassInfo(info); }
};

class CCountingView : public dax::CView {
public:
    dax::ErrorChain* onPopupResult(dax::CAttrMap& args) override;
    int popupResults = 0;
};

// Drags on press, updates on moves (fine while shift is held), ends on release.
class CDragView : public dax::CView {
public:
    dax::ErrorChain* onMousePress(dax::CAttrMap& args) override;
    dax::ErrorChain* onMouseMove(dax::CAttrMap& args) override;
    dax::ErrorChain* onMouseRelease(dax::CAttrMap& args) override;
    dax::CDragInfo drag;
    std::vector<std::pair<double, double>> deltas;
};

void registerWindowTestClasses();

// The fixture ViewWindow.xml loaded, with headless input and key focus.
struct WindowTree : EditorTree {
    WindowTree();
    ~WindowTree();
    dax::CView* view(const char* path) { return dynamic_cast<dax::CView*>(find(path)); }
    // Delivers a mouse or key event as the window does: the snapshot first,
    // then the view's event with the screen position.
    std::string deliver(dax::CView* target, const char* event, double x, double y, bool shift);

    dax::platform::HeadlessInput input;
    dax::platform::HeadlessKeyFocus focus;
    dax::CView* main = nullptr;
    CTestWindow* window = nullptr;
    CTestOpener* opener = nullptr;
};

} // namespace daxtest
