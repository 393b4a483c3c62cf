/*
 * Provides the recording objects and the loaded tree that the view and window tests run on.
 * Recorders keep incoming events as a name with text arguments, while the test window also moves
 * the shared mouse snapshot and the opener really creates the requested popup and reports it back
 * to the parent view. WindowTree registers these classes before its base loads the XML, then
 * installs the input and focus backends, places the window and lays out the main view. Input goes
 * through the shared snapshot first and then to the view as an event, so handlers find both in
 * agreement.
 */
#include "ViewWindowSupport.h"

#include "UI/Theme/DynamicPalette.h"
#include "UI/Window/WindowSharedData.h"

using namespace dax;

namespace daxtest {

// The arguments are turned into text at once, so the record does not depend on the caller's map.
// Returning null reports success to the sender.
ErrorChain* CRecorder::record(const char* name, CAttrMap& args)
{
    events.push_back(RecordedEvent {name, argsAsText(args)});
    return nullptr;
}

std::vector<std::string> CRecorder::names() const
{
    std::vector<std::string> out;
    for (const RecordedEvent& e : events)
        out.push_back(e.name);
    return out;
}

// The event name has to be a literal: the lambda captures nothing, so that + can turn it into a
// plain function pointer, and a local variable could not be used inside it.
#define DAX_TEST_RECORD(eventName)                                                                     \
    classInfoSetEventWithArgs(info, eventName, +[](CObject* o, CAttrMap& a) -> ErrorChain* {             \
        return static_cast<CRecorder*>(o)->record(eventName, a);                                        \
    })

void CRecorder::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    DAX_TEST_RECORD("close-window");
    DAX_TEST_RECORD("confirm-close-window");
    DAX_TEST_RECORD("deny-close-window");
    DAX_TEST_RECORD("minimize-window");
    DAX_TEST_RECORD("popup-close");
    DAX_TEST_RECORD("popup-result");
    DAX_TEST_RECORD("tick");
    DAX_TEST_RECORD("update-window-origin");
    DAX_TEST_RECORD("wrap-around-mouse-cursor");
}

void CTestWindow::initClassInfo(CClassInfo& info)
{
    CRecorder::initClassInfo(info);
    // The window moves the cursor and tells the drags, as the renderer does.
    classInfoSetEventWithArgs(info, "move-mouse-cursor", +[](CObject* o, CAttrMap& a) -> ErrorChain* {
        auto* w = static_cast<CTestWindow*>(o);
        w->record("move-mouse-cursor", a);
        CWindowSharedData* shared = nullptr;
        // The event is recorded before this lookup, so a test still sees the move if the shared
        // data is missing and the call fails.
        if (ErrorChain* e = w->findObjectChecked(shared, "ui.window-shared-data"))
            return e;
        shared->hidSnapshot.cursorMovedByProgram(attrMapFindOrInsertCStr(a, "x").getDouble(),
                                                 attrMapFindOrInsertCStr(a, "y").getDouble());
        return nullptr;
    });
}

// With positionOnly the attributes keep their old values; otherwise both coordinates are written
// and errors from storing them are discarded.
ErrorChain* CTestWindow::updateActualPos(bool positionOnly)
{
    if (!positionOnly) {
        freeErrorChain(storeAttrDouble("actual-x", actualPos[0], true));
        freeErrorChain(storeAttrDouble("actual-y", actualPos[1], true));
    }
    return nullptr;
}

// A window without the attribute is its own top window. A path that leads nowhere, or to something
// that is no view window, gives null.
CViewWindow* CTestWindow::getTopWindow()
{
    const CString& top = getAttrString("top-window");
    if (top.isEmpty())
        return this;
    return dynamic_cast<CViewWindow*>(findObject(top));
}

// The position is set first because updateActualPos copies it into the attributes.
void CTestWindow::moveTo(double x, double y)
{
    actualPos[0] = x;
    actualPos[1] = y;
    freeErrorChain(updateActualPos(false));
}

// Frames happen when a test asks for one; this notification is what interval timers tick on.
void CTestWindow::renderFrame()
{
    freeErrorChain(notifyListeners(CString("render"), false));
}

ErrorChain* CTestOpener::requestOpen(const CString& parentPath, const CString& tag, const CString& name,
                                     const CAttrMap& attributes, const CString& waitFor, bool showError)
{
    // The request entries go into a copy, so the popup is created from the caller's attributes
    // without them.
    CAttrMap request(attributes);
    attrMapFindOrInsertCStr(request, "request-parent").setFromText(parentPath);
    attrMapFindOrInsertCStr(request, "request-tag").setFromText(tag);
    attrMapFindOrInsertCStr(request, "request-name").setFromText(name);
    attrMapFindOrInsertCStr(request, "request-wait-for").setFromText(waitFor);
    attrMapFindOrInsertCStr(request, "request-show-error").setBool(showError);
    // Recorded before anything can fail, so rejected requests show up in the tests too.
    record("open", request);

    auto* parentView = dynamic_cast<CView*>(findObject(parentPath));
    if (!parentView)
        return DAX_NEW_ERROR("No parent view '%1'.", parentPath);
    CObject* popup = nullptr;
    if (ErrorChain* e = parentView->createChild(popup, tag, name, true, nullptr, &attributes)) {
        // With showError the parent view displays the failure and the caller sees success; without
        // it the error goes back to the caller.
        if (!showError)
            return DAX_PASS_ERROR(e);
        parentView->showError(e, CString("Popup"), true);
        return nullptr;
    }
    CAttrMap created;
    attrMapFindOrInsertCStr(created, "window").setFromText(popup->getFullName());
    attrMapFindOrInsertCStr(created, "window-tag").setFromText(tag);
    CAttrValue* local = attrMapFind(attributes, "is-local-popup");
    // A missing attribute counts as not local.
    attrMapFindOrInsertCStr(created, "is-local-popup").setBool(local && local->getBool());
    // Sent last, since the view needs the path of a popup that already exists.
    return parentView->runEventWithArgs(CString("popup-created"), created);
}

ErrorChain* CCountingView::onPopupResult(CAttrMap& args)
{
    ++popupResults;
    return CView::onPopupResult(args);
}

ErrorChain* CDragView::onMousePress(CAttrMap&)
{
    deltas.clear();
    return drag.startDrag(this, nullptr, false, true, true);
}

ErrorChain* CDragView::onMouseMove(CAttrMap& args)
{
    // The delta is updated before it is read, and the cursor is warped back after it has been
    // stored.
    drag.updateDelta(attrMapFindOrInsertCStr(args, "is-shift").getBool(), false);
    deltas.emplace_back(drag.axis(0)->deltaX, drag.axis(0)->deltaY);
    drag.warpCursorToStart();
    return nullptr;
}

ErrorChain* CDragView::onMouseRelease(CAttrMap&)
{
    drag.endDrag();
    return nullptr;
}

// The static's initialiser runs once per process, so trees created later do not register the
// classes again.
void registerWindowTestClasses()
{
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:window", &createObjectOfClass<CTestWindow>, &CTestWindow::initClassInfo},
            {"test:opener", &createObjectOfClass<CTestOpener>, &CTestOpener::initClassInfo},
            {"test:recorder", &createObjectOfClass<CRecorder>, &CRecorder::initClassInfo},
            {"test:view", &createObjectOfClass<CCountingView>, &CView::initClassInfo},
            {"test:drag-view", &createObjectOfClass<CDragView>, &CView::initClassInfo},
            {"test:window-palette", &createObjectOfClass<CDynamicPalette>, &CDynamicPalette::initClassInfo},
            {"", nullptr, nullptr},
        };
        ensureRegistry();
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

namespace {
// Called while the base class argument is evaluated, which puts the registration ahead of the
// loading of the file that uses these classes.
const char* registeredFixture()
{
    registerWindowTestClasses();
    return "ViewWindow.xml";
}
} // namespace

WindowTree::WindowTree() : EditorTree(registeredFixture())
{
    platform::setInputBackend(&input);
    platform::setKeyFocusBackend(&focus);
    main = view("ui.main");
    window = dynamic_cast<CTestWindow*>(find("ui.main.window"));
    opener = dynamic_cast<CTestOpener*>(find("ui.window-shared-data.window-opener"));
    // If loading failed these pointers are null; skipping the steps lets the test report loadError
    // instead of crashing.
    if (window)
        window->moveTo(300.0, 200.0);
    if (main)
        freeErrorChain(main->updateViewArea());
}

// Withdraws the addresses of input and focus that the constructor handed to the platform layer.
WindowTree::~WindowTree()
{
    platform::setInputBackend(nullptr);
    platform::setKeyFocusBackend(nullptr);
}

std::string WindowTree::deliver(CView* target, const char* event, double x, double y, bool shift)
{
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "x").setDouble(x);
    attrMapFindOrInsertCStr(args, "y").setDouble(y);
    // The left button counts as held for everything but the release, so a plain mouse move is
    // delivered as part of a drag.
    attrMapFindOrInsertCStr(args, "is-button-l").setBool(std::string(event) != "mouse-release");
    attrMapFindOrInsertCStr(args, "is-shift").setBool(shift);
    // The snapshot is updated from the same arguments before the event runs, because handlers may
    // read the mouse position from it.
    shared->hidSnapshot.readEventParams(args, false);
    return takeText(target->runEventWithArgs(CString(event), args));
}

} // namespace daxtest
