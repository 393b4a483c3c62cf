/*
 * Drives synthetic pointer and key input through a headless window and records what the test views
 * receive. RoutingTree installs the back ends, registers the test classes, loads the fixture and
 * then wipes the traces of loading. Its input methods turn a point in a view into a screen point
 * and hand it to a window; the views that get the event append to one shared log, which the query
 * methods read back. Back ends and log are global to the process, so only one tree can be in use
 * at a time.
 */
#include "InputRoutingSupport.h"

#include "Core/Objects/ClassInfo.h"
#include "Platform/InputState.h"
#include "Platform/KeyFocus.h"
#include "UI/Window/KeyFocusHolder.h"
#include "UI/View/ViewArea.h"
#include "support/TestClasses.h"

using namespace dax;

namespace daxtest {

std::vector<InputEntry>& inputLog()
{
    static std::vector<InputEntry> log;
    return log;
}

ErrorChain* CInputView::init()
{
    if (ErrorChain* e = CFillView::init())
        return DAX_PASS_ERROR(e);
    // Read once at init: changing the attribute later does not change what isTextView answers.
    isText = getAttrBool("is-text");
    return nullptr;
}

// Takes null for events without arguments. The result is null in every case, so handlers can
// return it directly as success.
ErrorChain* CInputView::note(const char* event, CAttrMap* args)
{
    InputEntry entry;
    entry.what = str(getShortName()) + " " + event;
    if (args)
        for (CAttrMapNode* n = args->first(); n; n = CAttrMap::next(n)) {
            // Text arguments go to texts and all other kinds are read as doubles, so a flag shows
            // up in numbers as 0.0 or 1.0.
            if (n->value.getKind() == kAttrText)
                entry.texts[str(n->key)] = str(n->value.getText());
            else
                entry.numbers[str(n->key)] = n->value.getDouble();
        }
    inputLog().push_back(entry);
    return nullptr;
}

ErrorChain* CInputView::onMousePress(CAttrMap& args)
{
    note("mouse-press", &args);
    if (!onPressHook)
        return nullptr;
    // The hook is taken out before it runs, so it may install a new one or cause another press
    // without running twice. The member is cleared explicitly because a moved-from std::function
    // has no specified content.
    auto hook = std::move(onPressHook);
    onPressHook = nullptr;
    return hook();
}

ErrorChain* CInputView::onMousePressR(CAttrMap& args)
{
    return note("mouse-press-r", &args);
}

ErrorChain* CInputView::onCloseWindow()
{
    note("close-window", nullptr);
    return getAttrBool("is-closable") ? CView::onCloseWindow() : nullptr;
}

ErrorChain* CInputView::onPreCloseWindow(CAttrMap& args)
{
    note("pre-close-window", nullptr);
    // With denials at 2, two requests are refused and the third goes to the base class.
    if (denials <= 0)
        return CView::onPreCloseWindow(args);
    --denials;
    return answerWindowCloser(args, false, false);
}

void CInputView::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    // Events of views this program has no class for.
    classInfoSetEventWithArgs(info, "auto-click", +[](CObject* o, CAttrMap& a) -> ErrorChain* {
        // The cast is unchecked. It holds because the classes registered with this function are
        // CInputView and one derived from it.
        return static_cast<CInputView*>(o)->note("auto-click", &a);
    });
    classInfoSetEvent(info, "take-screenshot", +[](CObject* o) -> ErrorChain* {
        return static_cast<CInputView*>(o)->note("take-screenshot", nullptr);
    });
}

ErrorChain* CDragInputView::onMousePress(CAttrMap& args)
{
    note("mouse-press", &args);
    // Does not go through CInputView's handler, so onPressHook has no effect on this view.
    return drag.startDrag(this, nullptr, false, true, false);
}

ErrorChain* CDragInputView::onMouseMove(CAttrMap& args)
{
    note("mouse-move", &args);
    // Measured before the wrap, which may move the cursor to another edge of the screen.
    drag.updateDelta(false, false);
    drag.wrapCursor();
    return nullptr;
}

ErrorChain* CDragInputView::onMouseRelease(CAttrMap& args)
{
    drag.endDrag();
    return note("mouse-release", &args);
}

namespace {

// The drag view shares CInputView's class info, since it overrides handlers but adds no events.
// The row with null functions closes the table.
const ClassTable inputClasses[] = {
    {"test:input-view", &createObjectOfClass<CInputView>, &CInputView::initClassInfo},
    {"test:drag-input-view", &createObjectOfClass<CDragInputView>, &CInputView::initClassInfo},
    {"", nullptr, nullptr},
};

// The fixture's name, once the classes it names are registered.
const char* withInputClasses(const char* fixture)
{
    // Runs while the constructor's base arguments are evaluated, the last moment before EditorTree
    // loads the fixture.
    registerRenderTestClasses();
    return withTestClasses(inputClasses, fixture);
}

} // namespace

HeadlessBackends::HeadlessBackends(double scale)
{
    windows.scale = scale;
    windows.input = &input;
    // From here on the globals point into this object, so it must stay at its address until the
    // destructor clears them.
    platform::setWindowBackend(&windows);
    platform::setInputBackend(&input);
    platform::setKeyFocusBackend(&keyFocus);
    inputLog().clear();
}

HeadlessBackends::~HeadlessBackends()
{
    platform::setKeyFocusBackend(nullptr);
    platform::setInputBackend(nullptr);
    platform::setWindowBackend(nullptr);
    inputLog().clear();
}

// HeadlessBackends is the first base: it is built before the tree loads and destroyed after the
// tree is gone, so windows have a back end throughout.
RoutingTree::RoutingTree(const char* fixture, double scale, CObject** instanceRoot)
    : HeadlessBackends(scale), EditorTree(withInputClasses(fixture), nullptr, instanceRoot)
{
    main = rendererOf("ui.main");
    menu = rendererOf("ui.main.opener.menu");
    windows.pump();
    // Nothing is under the mouse, pressed or open when a test starts, and
    // no window has the keyboard (the menu open at load took it).
    if (shared)
        shared->setPopup(nullptr, nullptr);
    keyFocus.focusCalls.clear();
    inputLog().clear();
}

CWindowRenderer* RoutingTree::rendererOf(const char* rootPath)
{
    CObject* root = find(rootPath);
    return root ? dynamic_cast<CWindowRenderer*>(root->findObject(".window-renderer")) : nullptr;
}

platform::HeadlessWindow* RoutingTree::windowOf(CWindowRenderer* renderer)
{
    // The unchecked cast relies on the headless back end having made the window.
    return renderer ? static_cast<platform::HeadlessWindow*>(renderer->platformWindow()) : nullptr;
}

void RoutingTree::pointIn(const char* path, double dx, double dy, double& x, double& y)
{
    CView* v = dynamic_cast<CView*>(find(path));
    // Set first, so a path that cannot be resolved leaves a defined point far outside. press and
    // the others still send their input there.
    x = y = -1000;
    if (!v || !v->area || !v->rootViewOf)
        return;
    auto* renderer = dynamic_cast<CWindowRenderer*>(v->getWindowRenderer()->windowObject());
    platform::HeadlessWindow* window = windowOf(renderer);
    if (!window)
        return;
    // Areas are in pixels, screen points are not. At ratio 2 an area x of 80 is 40 points, so with
    // content at 300 and dx 5 the result is 345.
    const double e = renderer->pixelRatio();
    const platform::PointRect content = window->contentRect();
    x = content.x + v->area->areaRect.x / e + dx;
    y = content.y + v->area->areaRect.y / e + dy;
}

void RoutingTree::pointer(platform::PointerInput input, CWindowRenderer* on)
{
    // Without a renderer the main window gets the input, even when the point lies in the menu;
    // finding the view there is up to the routing.
    platform::HeadlessWindow* window = windowOf(on ? on : main);
    if (!window)
        return;
    // Updated before delivery, so code that polls the input back end during the event sees the
    // same position.
    this->input.state.x = input.x;
    this->input.state.y = input.y;
    platform::deliverPointer(*window, input);
}

void RoutingTree::press(
    const char* path, double dx, double dy, int32_t button, int32_t clicks, platform::Modifiers modifiers)
{
    platform::PointerInput in;
    in.modifiers = modifiers;
    in.action = platform::PointerInput::Action::kButton;
    in.button = button;
    in.isDown = true;
    in.clickCount = clicks;
    pointIn(path, dx, dy, in.x, in.y);
    // Changed before the flags are copied, so a press reports its own button as down and a release
    // as up. Buttons other than left and right are not tracked.
    if (button == platform::kButtonLeft)
        buttonLeft = true;
    if (button == platform::kButtonRight)
        buttonRight = true;
    in.isButtonLeft = buttonLeft;
    in.isButtonRight = buttonRight;
    pointer(in);
}

void RoutingTree::release(const char* path, double dx, double dy, int32_t button, platform::Modifiers modifiers)
{
    platform::PointerInput in;
    in.modifiers = modifiers;
    in.action = platform::PointerInput::Action::kButton;
    in.button = button;
    in.isDown = false;
    pointIn(path, dx, dy, in.x, in.y);
    if (button == platform::kButtonLeft)
        buttonLeft = false;
    if (button == platform::kButtonRight)
        buttonRight = false;
    in.isButtonLeft = buttonLeft;
    in.isButtonRight = buttonRight;
    pointer(in);
}

void RoutingTree::move(const char* path, double dx, double dy, platform::Modifiers modifiers)
{
    platform::PointerInput in;
    in.modifiers = modifiers;
    in.action = platform::PointerInput::Action::kMove;
    pointIn(path, dx, dy, in.x, in.y);
    // Held buttons go along, so a move between press and release arrives as a drag.
    in.isButtonLeft = buttonLeft;
    in.isButtonRight = buttonRight;
    pointer(in);
}

void RoutingTree::wheel(const char* path, double delta, double dx, double dy, platform::Modifiers modifiers)
{
    platform::PointerInput in;
    in.action = platform::PointerInput::Action::kWheel;
    in.wheelDelta = delta;
    in.modifiers = modifiers;
    pointIn(path, dx, dy, in.x, in.y);
    pointer(in);
}

bool RoutingTree::key(int32_t code, bool ctrl, bool shift)
{
    platform::KeyInput in;
    in.keyCode = code;
    in.modifiers.isCtrl = ctrl;
    in.modifiers.isShift = shift;
    platform::HeadlessWindow* window = windowOf(main);
    // False both when there is no main window and when the key was not taken.
    return window && platform::deliverKey(*window, in);
}

std::vector<std::string> RoutingTree::all() const
{
    std::vector<std::string> out;
    for (const InputEntry& e : inputLog())
        out.push_back(e.what);
    return out;
}

std::vector<std::string> RoutingTree::clicks() const
{
    std::vector<std::string> out;
    for (const InputEntry& e : inputLog()) {
        // The event follows the first space. Without one, npos + 1 wraps to 0 and the whole text
        // is used.
        const std::string event = e.what.substr(e.what.find(' ') + 1);
        // rfind at position 0 is a prefix test, so "mouse-press" also covers "mouse-press-r".
        // "close-window" must match whole, which leaves out "pre-close-window".
        if (event.rfind("mouse-press", 0) == 0 || event.rfind("mouse-release", 0) == 0 ||
            event.rfind("mouse-cancel", 0) == 0 || event.rfind("mouse-xbutton", 0) == 0 || event == "close-window")
            out.push_back(e.what);
    }
    return out;
}

const InputEntry* RoutingTree::last(const std::string& what) const
{
    const std::vector<InputEntry>& log = inputLog();
    // Searches from the newest entry. The pointer returned leads into the log and is valid only
    // until the log grows or is cleared.
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->what == what)
            return &*it;
    return nullptr;
}

} // namespace daxtest
