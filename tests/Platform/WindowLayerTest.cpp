// The window layer on the headless back end: the shared translator's rules
// (buttons, wheel, double clicks, extra buttons, keys and their focus
// routing, paints, drops) and the back end's recorded calls, frames, scales,
// paints on pump and close requests.
#include "Platform/Headless/HeadlessWindow.h"
#include "Platform/WindowInput.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax::platform;

namespace {

// Records every event it gets; one window of the test may hold the key focus.
class RecordingSink : public WindowSink {
public:
    // Events and targets grow together, so events[i] went to targets[i]; paintRects grows only on
    // a paint and has its own index. The rectangles are copied here because the window reports
    // none once the paint is over.
    void onWindowEvent(PlatformWindow& window, const WindowEvent& event) override
    {
        events.push_back(event);
        targets.push_back(&window);
        if (event.name == "paint")
            paintRects.push_back(window.paintRects());
    }
    // Decides where deliverKey sends a key, whichever window the key arrived at. Null means that
    // no window holds the keyboard and the key is handed back.
    PlatformWindow* keyFocusWindow() override { return focus; }

    std::vector<WindowEvent> events;
    std::vector<PlatformWindow*> targets;
    // What paintRects() said while each "paint" was raised.
    std::vector<std::vector<PointRect>> paintRects;
    PlatformWindow* focus = nullptr;
};

// EXPECT records a failure but does not return, so a missing argument must not be dereferenced;
// -999 stands in for it and differs from the values the tests look for.
int64_t intArg(const WindowEvent& event, const char* name)
{
    const WindowEventArg* arg = event.find(name);
    EXPECT_TRUE(arg && arg->kind == WindowEventArg::Kind::kInt) << name;
    return arg ? arg->intValue : -999;
}

// NAN equals nothing, itself included, so a missing argument also fails the caller's EXPECT_EQ.
double realArg(const WindowEvent& event, const char* name)
{
    const WindowEventArg* arg = event.find(name);
    EXPECT_TRUE(arg && arg->kind == WindowEventArg::Kind::kReal) << name;
    return arg ? arg->realValue : NAN;
}

// Installs the back end for the free functions such as screens() and takes it out again before the
// member is destroyed. Windows made in a test body are locals there, so they are gone before
// TearDown runs and before the sink they point to.
struct WindowLayer : ::testing::Test {
    void SetUp() override { setWindowBackend(&backend); }
    void TearDown() override { setWindowBackend(nullptr); }

    // Makes a window that reports to the fixture's sink. A refusal comes back as null with the
    // reason in problem; the failed EXPECT shows that text but does not end the test, so the
    // caller still receives the null.
    std::unique_ptr<PlatformWindow> make(WindowKind kind, PointRect frame, int32_t level = kLevelNormal,
        PlatformWindow* owner = nullptr, void* parent = nullptr)
    {
        WindowSpec spec;
        spec.kind = kind;
        spec.level = level;
        spec.owner = owner;
        spec.parentWindow = parent;
        spec.frame = frame;
        spec.sink = &sink;
        std::string problem;
        auto window = backend.createWindow(spec, problem);
        EXPECT_TRUE(window) << problem;
        return window;
    }

    HeadlessWindowBackend backend;
    RecordingSink sink;
};

} // namespace

TEST(WindowTranslator, PointerEventsByTable)
{
    using A = PointerInput::Action;
    struct Case {
        A action;
        int32_t button;
        bool isDown;
        int32_t clicks;
        double wheel;
        const char* name;      // null: nothing raised
        int64_t doubleClick;   // -1: no such argument
        int64_t xbutton;       // -1: no such argument
        int64_t delta;         // 0: no such argument
    };
    // Even click counts are double clicks (2 and 4 give 1, 1 and 3 give 0). The extra buttons map
    // crosswise, kButtonExtra1 to 2 and kButtonExtra2 to 1. A wheel delta smaller than 0.01 either
    // way raises nothing, and from there on only its sign is kept, so -7.5 becomes -1.
    const Case cases[] = {
        {A::kButton, kButtonLeft, true, 1, 0.0, "mouse-button", 0, -1, 0},
        {A::kButton, kButtonLeft, true, 2, 0.0, "mouse-button", 1, -1, 0},
        {A::kButton, kButtonLeft, true, 3, 0.0, "mouse-button", 0, -1, 0},
        {A::kButton, kButtonLeft, true, 4, 0.0, "mouse-button", 1, -1, 0},
        {A::kButton, kButtonRight, false, 1, 0.0, "mouse-button", 0, -1, 0},
        {A::kButton, kButtonMiddle, true, 1, 0.0, "mouse-button", 0, -1, 0},
        {A::kButton, kButtonExtra1, true, 1, 0.0, "mouse-xbutton", 0, 2, 0},
        {A::kButton, kButtonExtra2, false, 1, 0.0, "mouse-xbutton", 0, 1, 0},
        {A::kMove, kButtonNone, false, 0, 0.0, "mouse-move", -1, -1, 0},
        {A::kMove, kButtonLeft, true, 0, 0.0, "mouse-move", -1, -1, 0},
        {A::kWheel, kButtonNone, false, 0, 0.009, nullptr, -1, -1, 0},
        {A::kWheel, kButtonNone, false, 0, -0.0099, nullptr, -1, -1, 0},
        {A::kWheel, kButtonNone, false, 0, 0.01, "mouse-wheel", -1, -1, 1},
        {A::kWheel, kButtonNone, false, 0, -7.5, "mouse-wheel", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " clicks " << c.clicks << " wheel " << c.wheel);
        PointerInput in;
        in.action = c.action;
        in.button = c.button;
        in.isDown = c.isDown;
        in.clickCount = c.clicks;
        in.wheelDelta = c.wheel;
        in.x = 101.5;
        in.y = -3.25;
        // Held buttons and modifiers are set the same for every row. The rows that press the left
        // button must therefore still report is-button-l as 0: that argument comes from the held
        // state, not from the button that acted.
        in.isButtonRight = true;
        in.modifiers.isCtrl = true;
        bool raise = false;
        WindowEvent event = makePointerEvent(in, raise);
        // A row without a name checks only the raise flag, since the returned event is not meant
        // to be delivered.
        if (!c.name) {
            EXPECT_FALSE(raise);
            continue;
        }
        ASSERT_TRUE(raise);
        EXPECT_EQ(event.name, c.name);
        EXPECT_TRUE(event.hasArgs);
        const bool isButton = c.action == A::kButton;
        // A move with the left button down still carries no button arguments; the action decides,
        // not the button field.
        EXPECT_EQ(event.find("button") != nullptr, isButton);
        EXPECT_EQ(event.find("is-button-down") != nullptr, isButton);
        if (isButton) {
            // The button is reported as pressed: a right button stays 82, a
            // Ctrl-held left click stays a left click.
            EXPECT_EQ(intArg(event, "button"), c.button);
            EXPECT_EQ(intArg(event, "is-button-down"), c.isDown ? 1 : 0);
            EXPECT_EQ(intArg(event, "is-double-click"), c.doubleClick);
        }
        if (c.xbutton >= 0)
            EXPECT_EQ(intArg(event, "xbutton"), c.xbutton);
        else
            EXPECT_EQ(event.find("xbutton"), nullptr);
        if (c.delta)
            EXPECT_EQ(intArg(event, "delta"), c.delta);
        else
            EXPECT_EQ(event.find("delta"), nullptr);
        EXPECT_EQ(event.find("is-right-click-simulated"), nullptr);
        EXPECT_EQ(intArg(event, "is-ctrl"), 1);
        EXPECT_EQ(intArg(event, "is-alt"), 0);
        EXPECT_EQ(intArg(event, "is-shift"), 0);
        EXPECT_EQ(intArg(event, "is-button-l"), 0);
        EXPECT_EQ(intArg(event, "is-button-r"), 1);
        EXPECT_EQ(realArg(event, "x"), 101.5);
        EXPECT_EQ(realArg(event, "y"), -3.25);
    }
}

TEST(WindowTranslator, PaintAndDropMaps)
{
    WindowEvent paint = makePaintEvent({0.0, 280.0, 300.0, 20.0});
    EXPECT_EQ(paint.name, "paint");
    EXPECT_EQ(realArg(paint, "y"), 280.0);
    EXPECT_EQ(realArg(paint, "width"), 300.0);
    EXPECT_EQ(realArg(paint, "height"), 20.0);

    WindowEvent drop = makeFileDropEvent({"/a b/1.wav", "/c/ü.csv", "/d"}, 4.0, 5.0);
    EXPECT_EQ(drop.name, "drop-files");
    // Three paths, keyed by their index as text, plus count, x and y make six. The paths come
    // first, so args[i] is path i.
    ASSERT_EQ(drop.args.size(), 6u);
    EXPECT_EQ(drop.args[0].name, "0");
    EXPECT_EQ(drop.args[1].name, "1");
    EXPECT_EQ(drop.args[2].name, "2");
    EXPECT_EQ(drop.args[1].kind, WindowEventArg::Kind::kText);
    EXPECT_EQ(drop.args[1].text, "/c/ü.csv");
    EXPECT_EQ(intArg(drop, "count"), 3);
    EXPECT_EQ(realArg(drop, "x"), 4.0);
}

TEST_F(WindowLayer, KeysFollowTheKeyFocus)
{
    auto first = make(WindowKind::kMain, {0, 0, 100, 100});
    auto second = make(WindowKind::kPopup, {0, 0, 50, 50}, kLevelPopup);
    // A KeyInput starts out as a press: isDown is left alone until the release further down.
    KeyInput key;
    key.keyCode = 'a';
    key.modifiers.isAlt = true;

    // No window of ours holds the keyboard: the key goes back unhandled.
    EXPECT_FALSE(deliverKey(*first, key));
    EXPECT_TRUE(sink.events.empty());

    // Another window holds it: that window gets the key.
    sink.focus = second.get();
    EXPECT_TRUE(deliverKey(*first, key));
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.targets[0], second.get());
    EXPECT_EQ(sink.events[0].name, "key-press");
    EXPECT_EQ(intArg(sink.events[0], "keycode"), 'a');
    EXPECT_EQ(intArg(sink.events[0], "is-alt"), 1);
    EXPECT_EQ(intArg(sink.events[0], "is-ctrl"), 0);

    // A release is taken while a window has the keyboard but raises nothing.
    key.isDown = false;
    EXPECT_TRUE(deliverKey(*first, key));
    EXPECT_EQ(sink.events.size(), 1u);
    // Without a focused window a release goes back unhandled just as a press does.
    sink.focus = nullptr;
    EXPECT_FALSE(deliverKey(*first, key));
}

// An owner that routes input itself takes pointer actions, keys and paints
// typed: no named event is made for them, and a wheel below a hundredth of a
// step still reaches nobody.
TEST_F(WindowLayer, ASinkThatRoutesInputTakesItTyped)
{
    // Overrides the three typed calls and keeps the inherited event log, which must stay empty: an
    // entry there would mean that a named event was made as well. Key focus still comes from
    // RecordingSink.
    struct TypedSink : RecordingSink {
        void onPointerInput(PlatformWindow&, const PointerInput& input) override { pointers.push_back(input); }
        void onKeyInput(PlatformWindow& window, const KeyInput& input) override
        {
            keys.push_back(input);
            keyTargets.push_back(&window);
        }
        void onPaintRequest(PlatformWindow&, const PointRect& rect) override { paints.push_back(rect); }
        std::vector<PointerInput> pointers;
        std::vector<KeyInput> keys;
        std::vector<PlatformWindow*> keyTargets;
        std::vector<PointRect> paints;
    };
    TypedSink typed;
    WindowSpec spec;
    spec.kind = WindowKind::kMain;
    spec.frame = {0, 0, 100, 100};
    spec.sink = &typed;
    std::string problem;
    auto window = backend.createWindow(spec, problem);
    ASSERT_TRUE(window) << problem;
    // Needed for the key below: with no focus window deliverKey returns false and onKeyInput is
    // not reached.
    typed.focus = window.get();

    PointerInput press;
    press.action = PointerInput::Action::kButton;
    press.button = kButtonRight;
    press.isDown = true;
    press.clickCount = 2;
    press.x = 12.5;
    deliverPointer(*window, press);
    PointerInput wheel;
    wheel.action = PointerInput::Action::kWheel;
    // Half of the 0.01 threshold. The filter applies ahead of the typed call too, so only the
    // press is counted below.
    wheel.wheelDelta = 0.005;
    deliverPointer(*window, wheel);
    KeyInput key;
    key.keyCode = 'q';
    EXPECT_TRUE(deliverKey(*window, key));
    deliverPaint(*window, PointRect {1, 2, 3, 4});

    EXPECT_TRUE(typed.events.empty());
    ASSERT_EQ(typed.pointers.size(), 1u);
    EXPECT_EQ(typed.pointers[0].button, kButtonRight);
    // The typed path keeps the raw click count, where the named event would reduce it to a
    // double-click flag.
    EXPECT_EQ(typed.pointers[0].clickCount, 2);
    EXPECT_EQ(typed.pointers[0].x, 12.5);
    ASSERT_EQ(typed.keys.size(), 1u);
    EXPECT_EQ(typed.keys[0].keyCode, 'q');
    EXPECT_EQ(typed.keyTargets[0], window.get());
    ASSERT_EQ(typed.paints.size(), 1u);
    EXPECT_EQ(typed.paints[0].width, 3.0);
}

TEST_F(WindowLayer, CreationIsRecordedWithLevelsAndOwners)
{
    // Only the address matters: a non-null parent window makes the main window an embedded one.
    int host = 0;
    auto main = make(WindowKind::kMain, {100, 200, 640, 480}, kLevelNormal, nullptr, &host);
    auto modal = make(WindowKind::kOther, {10, 10, 300, 200}, kLevelModal, main.get());
    auto popup = make(WindowKind::kPopup, {20, 30, 40, 50}, kLevelPopup, modal.get());
    auto other = make(WindowKind::kOther, {0, 0, 10, 10}, kLevelNormal);
    ASSERT_EQ(backend.calls.size(), 4u);
    const int32_t levels[] = {kLevelNormal, kLevelModal, kLevelPopup, kLevelNormal};
    // Ids count up from 1 in order of creation and 0 means no owner. The modal window (2) belongs
    // to the main one (1), and the popup (3) to the modal one (2).
    const int32_t owners[] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(backend.calls[i].kind, WindowCall::Kind::kCreate);
        EXPECT_EQ(backend.calls[i].windowId, i + 1);
        EXPECT_EQ(backend.calls[i].level, levels[i]);
        EXPECT_EQ(backend.calls[i].ownerId, owners[i]);
    }
    // The loop above compares the level constants with themselves, so a changed value would pass
    // there; these lines pin the numbers.
    EXPECT_EQ(int32_t(levels[1]), 8);
    EXPECT_EQ(int32_t(levels[2]), 101);
    EXPECT_EQ(int32_t(levels[3]), 3);
    EXPECT_TRUE(backend.calls[0].isEmbedded);
    EXPECT_TRUE(main->isEmbedded());

    // An embedded window sits where the host's view is and takes only sizes.
    EXPECT_EQ(main->contentRect(), (PointRect {0, 0, 640, 480}));
    // The position 500, 600 is dropped and only the 320 by 240 size is taken.
    main->setFrame({500, 600, 320, 240});
    EXPECT_EQ(main->contentRect(), (PointRect {0, 0, 320, 240}));
    EXPECT_EQ(backend.windows().size(), 4u);
    // The unique_ptr is the owner, so resetting it destroys the window, which leaves the back
    // end's list and records a destroy call with its id, 3.
    popup.reset();
    EXPECT_EQ(backend.windows().size(), 3u);
    EXPECT_EQ(backend.calls.back().kind, WindowCall::Kind::kDestroy);
    EXPECT_EQ(backend.calls.back().windowId, 3);

    // Only a main window can be embedded.
    WindowSpec spec;
    spec.kind = WindowKind::kPopup;
    spec.parentWindow = &host;
    std::string problem;
    // A popup with a parent is refused by a null result and a reason in problem, not by quietly
    // ignoring the parent.
    EXPECT_FALSE(backend.createWindow(spec, problem));
    EXPECT_FALSE(problem.empty());
}

TEST_F(WindowLayer, PaintsWaitForThePumpAndCoverTheInvalidatedUnion)
{
    auto window = make(WindowKind::kOther, {0, 0, 200, 100});
    // Invalidating only collects rectangles; the pump turns them into one paint. The event carries
    // their bounds: x runs from 10 to 60 and y from 5 to 30, giving {10, 5, 50, 25}.
    window->invalidate({10, 10, 20, 20});
    window->invalidate({50, 5, 10, 10});
    window->invalidate({0, 0, 0, 10}); // empty: ignored
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(backend.pump(), 1);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].name, "paint");
    EXPECT_EQ(realArg(sink.events[0], "x"), 10.0);
    EXPECT_EQ(realArg(sink.events[0], "y"), 5.0);
    EXPECT_EQ(realArg(sink.events[0], "width"), 50.0);
    EXPECT_EQ(realArg(sink.events[0], "height"), 25.0);
    // The first pump used up the pending region, so a second one finds nothing to paint.
    EXPECT_EQ(backend.pump(), 0);
}

// The rectangles of a paint stay apart: the paint raised for them names each
// (what lies between them needs no paint), only while it is raised.
TEST_F(WindowLayer, PaintsKeepTheirRectanglesApart)
{
    auto window = make(WindowKind::kOther, {0, 0, 200, 100});
    // The pending and last painted rectangles are read through HeadlessWindow; the cast holds
    // because the fixture's back end is the headless one.
    auto* headless = static_cast<HeadlessWindow*>(window.get());
    window->invalidate({10, 10, 20, 20});
    window->invalidate({50, 5, 10, 10});
    window->invalidate({12, 12, 5, 5}); // inside the first: nothing more
    // Rectangles that are merely pending do not show here: paintRects is filled for the length of
    // a paint only, and is empty again after the pump.
    EXPECT_TRUE(window->paintRects().empty());
    const std::vector<PointRect> both {{10, 10, 20, 20}, {50, 5, 10, 10}};
    EXPECT_EQ(headless->pendingRects(), both);
    EXPECT_EQ(headless->pendingPaint(), (PointRect {10, 5, 50, 25}));
    EXPECT_EQ(backend.pump(), 1);
    ASSERT_EQ(sink.paintRects.size(), 1u);
    EXPECT_EQ(sink.paintRects[0], both);
    EXPECT_TRUE(window->paintRects().empty());
    EXPECT_EQ(headless->lastPaintRects(), both);
    EXPECT_FALSE(headless->hasPendingPaint());
}

TEST_F(WindowLayer, BackingScaleSizesTheFramebufferAndIsAnnounced)
{
    auto window = make(WindowKind::kOther, {0, 0, 200, 100});
    EXPECT_EQ(window->surface().pixelWidth(), 200);
    // The surface is resized at once, 200 by 100 points becoming 400 by 200 pixels, while the
    // event waits for the pump. Code that reads the surface between the two already sees the new
    // size.
    backend.setBackingScale(2.0);
    EXPECT_EQ(window->backingScale(), 2.0);
    EXPECT_EQ(window->surface().pixelWidth(), 400);
    EXPECT_EQ(window->surface().pixelHeight(), 200);
    backend.pump();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].name, "update-pixel-size");
    EXPECT_FALSE(sink.events[0].hasArgs);
    backend.pump();
    // A change of scale is announced once; pumping again does not repeat it.
    EXPECT_EQ(sink.events.size(), 1u);
}

TEST_F(WindowLayer, FramesScreensAndDesktopAdjustments)
{
    Screen second;
    second.frame = {1920, 0, 1280, 1024};
    second.visibleFrame = {1920, 30, 1280, 994};
    backend.screenList.push_back(second);
    // Stands for a desktop that changes the frames it is asked for, here by rounding the width
    // down to a multiple of 8: 301 becomes 37 * 8 = 296. The later width of 64 passes unchanged.
    backend.frameFilter = [](const PointRect& r) { return PointRect {r.x, r.y, std::floor(r.width / 8) * 8, r.height}; };

    auto window = make(WindowKind::kOther, {2000, 100, 301, 200});
    EXPECT_EQ(window->frame().width, 296.0); // the desktop's width step
    Screen found;
    ASSERT_TRUE(window->screen(found));
    EXPECT_EQ(found.visibleFrame, second.visibleFrame);
    window->setFrame({10, 20, 64, 64});
    ASSERT_TRUE(window->screen(found));
    EXPECT_TRUE(found.isMain);
    // Touches neither screen, so the lookup fails instead of falling back to the main one.
    window->setFrame({-5000, -5000, 64, 64});
    EXPECT_FALSE(window->screen(found));

    EXPECT_EQ(screens().size(), 2u);
    ASSERT_TRUE(mainScreen(found));
    EXPECT_EQ(found.frame, (PointRect {0, 0, 1920, 1080}));
    // The left edge belongs to a screen and the right edge does not: 1920 is already the second
    // screen, and 3200 = 1920 + 1280 is past it. At y = 5 the point lies above that screen's
    // visible frame, which starts at 30, so the whole frame is searched.
    ASSERT_TRUE(findScreen(1920, 5, found));
    EXPECT_FALSE(found.isMain);
    EXPECT_FALSE(findScreen(3200, 5, found));
    // With no back end installed the screen queries answer false or empty, although the back end
    // object still lives.
    setWindowBackend(nullptr);
    EXPECT_FALSE(mainScreen(found));
    EXPECT_TRUE(screens().empty());
}

TEST_F(WindowLayer, CloseRequestsPointerMovesAndQuit)
{
    auto window = make(WindowKind::kOther, {0, 0, 10, 10});
    auto& headless = *backend.windows()[0];
    backend.closeBySystem(headless);
    // A repeated request raises no second event. The window itself stays alive, as the request
    // only tells the sink; destroying it is left to the owner.
    backend.closeBySystem(headless);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].name, "close-window");
    EXPECT_TRUE(headless.wasCloseRequested());

    HeadlessInput input;
    // Links the two back ends, so that a pointer move is recorded as a window call and also shows
    // up in the input state.
    backend.input = &input;
    backend.movePointer(33, 44);
    EXPECT_EQ(input.state.x, 33.0);
    EXPECT_EQ(backend.calls.back().kind, WindowCall::Kind::kMovePointer);

    backend.requestQuit();
    EXPECT_EQ(backend.quitRequests, 1);
    // Inside a host a quit request no longer raises the count, which stays at 1.
    backend.isInsideHost = true;
    backend.requestQuit();
    EXPECT_EQ(backend.quitRequests, 1);
    EXPECT_EQ(backend.calls.back().kind, WindowCall::Kind::kQuit);

    // A refusal text makes the next creation fail and comes back unchanged in problem, which lets
    // a test play a desktop that cannot open windows.
    backend.refusal = "no display";
    WindowSpec spec;
    std::string problem;
    EXPECT_FALSE(backend.createWindow(spec, problem));
    EXPECT_EQ(problem, "no display");
}
