// The VST3 editor view inside the test program, over the wrapper fixture
// product: the view's answers (names, platform types, sizes, constraints,
// content scale) without a display, then, under X, the editor attached into
// a top-level window of the test's own connection with a run loop over a
// PollHostLoop: the tree and its child window, refused attachments that
// leave nothing behind, the run-loop registrations moving between editors,
// resizes both ways, and attach/remove and create/release cycles that give
// back every descriptor and thread.
#include "../Wrapper/WrapperTestSupport.h"
#include "AttachedEditor.h"
#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"
#include "support/TestClasses.h"

#include "Audio/AudioParam.h"
#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VSTRunLoop.h"
#include "Core/App/Application.h"
#include "Core/System/Log.h"
#include "Platform/Clock.h"
#include "Platform/Headless/HeadlessSurface.h"
#include "Platform/Headless/HeadlessWindow.h"
#include "Platform/MainLoop.h"
#include "Platform/Window.h"
#include "Platform/X11/X11Blitter.h"
#include "Platform/X11/X11Window.h"
#include "UI/Controls/Buttons/Button.h"
#include "UI/Params/ParamBridge.h"
#include "UI/View/View.h"
#include "UI/Window/WindowRenderer.h"
#include "render/VstHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using editortest::TestFrame;
using editortest::windowHandle;
using wrappertest::ProjectAttr;

namespace {

// With DAX_TEST_LOG=1 the framework's log lines go to stderr.
class StderrConsole : public dax::CConsole {
public:
    void clear() override { }
    void writeLine(const char* text) override { std::fprintf(stderr, "log: %s\n", text); }
};

void logToStderrWhenAsked()
{
    static StderrConsole console;
    const char* flag = std::getenv("DAX_TEST_LOG");
    if (flag && std::string(flag) == "1" && dax::consoleSink() != &console)
        dax::setConsoleSink(&console);
}

using editortest::editorTestClasses;
using editortest::fixture;

// One instance of the fixture product, as a host holds it.
struct Instance : editortest::HostedInstance {
    Instance()
    {
        logToStderrWhenAsked();
        EXPECT_EQ(wrappertest::sharedTreeError(), "");
        daxtest::registerTestClasses(editorTestClasses);
        EXPECT_TRUE(open());
    }
    dax::CAudioWrapperVST3Editor* createEditor(const char* definitions = "EditorFixture.xml")
    {
        IPlugView* view = vst->createView(ViewType::kEditor);
        auto* editor = static_cast<dax::CAudioWrapperVST3Editor*>(view);
        if (editor) {
            definitionsPath = fixture(definitions);
            editor->setDefinitionsName(definitionsPath.c_str());
        }
        return editor;
    }
    std::vector<double> windowSize()
    {
        dax::CAudioParam* p = vst->windowSize.param;
        if (!p)
            return {};
        dax::CAudioParamLock lock(p, nullptr);
        const double* v = p->storage.getGroup(0);
        return v ? std::vector<double> {v[0], v[1]} : std::vector<double> {};
    }
    std::string definitionsPath;
};

} // namespace

// ---------------------------------------------------------------- without a display

TEST(VSTEditorView, CreateViewOnlyForTheEditorName)
{
    Instance in;
    ASSERT_NE(in.vst, nullptr);
    IPlugView* editor = in.vst->createView("editor");
    ASSERT_NE(editor, nullptr);
    // Its size is the window size in pixels: the fixture's 600 x 400.
    ViewRect r;
    EXPECT_EQ(editor->getSize(&r), kResultTrue);
    EXPECT_EQ(r.getWidth(), 600);
    EXPECT_EQ(r.getHeight(), 400);
    IPlugViewContentScaleSupport* scale = nullptr;
    EXPECT_EQ(editor->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scale)), kResultOk);
    ASSERT_NE(scale, nullptr);
    scale->release();
    editor->release();
    for (const char* name : {"Editor", "", "editor2", "parameters"})
        EXPECT_EQ(in.vst->createView(name), nullptr) << name;
    EXPECT_EQ(in.vst->createView(nullptr), nullptr);
}

TEST(VSTEditorView, OnlyTheX11EmbeddingIsSupported)
{
    Instance in;
    dax::CAudioWrapperVST3Editor* editor = in.createEditor();
    ASSERT_NE(editor, nullptr);
    const struct {
        const char* type;
        tresult expected;
    } cases[] = {
        {"X11EmbedWindowID", kResultTrue},
        {"HWND", kResultFalse},
        {"NSView", kResultFalse},
        {"UIView", kResultFalse},
        {"X11EmbedWindowID ", kResultFalse},
        {nullptr, kResultFalse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor->isPlatformTypeSupported(c.type), c.expected) << (c.type ? c.type : "null");
    // Attaching with a type other than X11's is refused before anything.
    TestFrame frame;
    editor->setFrame(&frame);
    EXPECT_EQ(editor->attached(windowHandle(1), "HWND"), kResultFalse);
    EXPECT_EQ(editor->uiRootObject(), nullptr);
    EXPECT_EQ(frame.registrations(), 0u);
    editor->setFrame(nullptr);
    editor->release();
}

TEST(VSTEditorView, CheckSizeConstraintWidensToTheMinimum)
{
    Instance in;
    dax::CAudioWrapperVST3Editor* editor = in.createEditor();
    ASSERT_NE(editor, nullptr);
    {
        ProjectAttr w("min-window-width", "600"), h("min-window-height", "400");
        ViewRect r(10, 20, 510, 320);
        EXPECT_EQ(editor->checkSizeConstraint(&r), kResultTrue);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.right, 610);
        EXPECT_EQ(r.bottom, 420);
        // Large enough already: left as it is.
        ViewRect big(0, 0, 900, 700);
        EXPECT_EQ(editor->checkSizeConstraint(&big), kResultTrue);
        EXPECT_EQ(big.right, 900);
        EXPECT_EQ(big.bottom, 700);
        // At content scale 2 the minimum is twice as many pixels.
        ASSERT_EQ(editor->setContentScaleFactor(2.0f), kResultTrue);
        ViewRect scaled(0, 0, 700, 500);
        EXPECT_EQ(editor->checkSizeConstraint(&scaled), kResultTrue);
        EXPECT_EQ(scaled.right, 1200);
        EXPECT_EQ(scaled.bottom, 800);
    }
    {
        ProjectAttr w("min-window-width", "0"), h("min-window-height", "0");
        ViewRect r(10, 20, 510, 320);
        EXPECT_EQ(editor->checkSizeConstraint(&r), kResultFalse);
        EXPECT_EQ(r.right, 510);
        EXPECT_EQ(r.bottom, 320);
    }
    EXPECT_EQ(editor->checkSizeConstraint(nullptr), kInvalidArgument);
    for (ViewRect bad :
        {ViewRect(0, 0, -1, 10), ViewRect(50, 0, 10, 10), ViewRect(0, 0, 16385, 10), ViewRect(0, 0, 10, 20000)}) {
        const ViewRect before = bad;
        EXPECT_EQ(editor->checkSizeConstraint(&bad), kResultFalse);
        EXPECT_EQ(bad.right, before.right);
        EXPECT_EQ(bad.bottom, before.bottom);
    }
    editor->release();
}

TEST(VSTEditorView, OnSizeWritesTheWindowSizeInPoints)
{
    Instance in;
    dax::CAudioWrapperVST3Editor* editor = in.createEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(in.vst->windowSize.param, nullptr);
    EXPECT_EQ(editor->canResize(), kResultTrue);
    in.vst->windowSize.uiScale = 1.5;
    ViewRect r(0, 0, 1215, 750);
    EXPECT_EQ(editor->onSize(&r), kResultTrue);
    EXPECT_EQ(in.windowSize(), (std::vector<double> {810, 500}));
    ViewRect now;
    EXPECT_EQ(editor->getSize(&now), kResultTrue);
    EXPECT_EQ(now.getWidth(), 1215);
    EXPECT_EQ(now.getHeight(), 750);
    // Null, negative and oversized rectangles never reach the parameter.
    EXPECT_EQ(editor->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(editor->getSize(nullptr), kInvalidArgument);
    for (ViewRect bad :
        {ViewRect(0, 0, -300, 200), ViewRect(0, 0, 300, -1), ViewRect(0, 0, 16385, 900), ViewRect(0, 0, 900, 100000)}) {
        EXPECT_EQ(editor->onSize(&bad), kResultFalse);
        EXPECT_EQ(in.windowSize(), (std::vector<double> {810, 500}));
    }
    editor->release();
}

TEST(VSTEditorView, ContentScaleIsFiniteFromOneToFour)
{
    Instance in;
    dax::CAudioWrapperVST3Editor* editor = in.createEditor();
    ASSERT_NE(editor, nullptr);
    const struct {
        float factor;
        tresult expected;
        int32 width; // getSize afterwards
    } cases[] = {
        {2.0f, kResultTrue, 1200},
        {0.5f, kResultFalse, 1200},
        {0.0f, kResultFalse, 1200},
        {-2.0f, kResultFalse, 1200},
        {4.5f, kResultFalse, 1200},
        {std::numeric_limits<float>::quiet_NaN(), kResultFalse, 1200},
        {std::numeric_limits<float>::infinity(), kResultFalse, 1200},
        {1.5f, kResultTrue, 900},
        {4.0f, kResultTrue, 2400},
        {1.0f, kResultTrue, 600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editor->setContentScaleFactor(c.factor), c.expected) << c.factor;
        ViewRect r;
        editor->getSize(&r);
        EXPECT_EQ(r.getWidth(), c.width) << c.factor;
        EXPECT_EQ(r.getHeight(), c.width * 2 / 3) << c.factor;
    }
    editor->release();
}

TEST(VSTEditorView, DetachedCallsAreHarmless)
{
    Instance in;
    dax::CAudioWrapperVST3Editor* editor = in.createEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->removed(), kResultFalse);
    for (float d :
        {1.0f, -1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(editor->onWheel(d), kResultTrue);
    // Keys and focus stay the SDK's.
    EXPECT_EQ(editor->onKeyDown('a', 0, 0), kResultFalse);
    EXPECT_EQ(editor->onFocus(true), kResultFalse);
    editor->release();
}

TEST(VSTEditorView, AttachedWithoutARunLoopIsRefused)
{
    Instance in;
    dax::CAudioWrapperVST3Editor* editor = in.createEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->attached(windowHandle(1), "X11EmbedWindowID"), kResultFalse) << "no frame at all";
    TestFrame frame;
    frame.withRunLoop = false;
    editor->setFrame(&frame);
    EXPECT_EQ(editor->attached(windowHandle(1), "X11EmbedWindowID"), kResultFalse);
    EXPECT_EQ(editor->uiRootObject(), nullptr);
    EXPECT_EQ(editor->removed(), kResultFalse);
    editor->setFrame(nullptr);
    editor->release();
}

// ---------------------------------------------------------------- under X

namespace {

using editortest::HostPlace;

// A fixture editor attached into a host window of its own, at (40, 40),
// 1000 x 700 unless given.
struct Attached : editortest::AttachedEditor {
    Attached(Instance& in, x11test::TestClient& client, const char* definitions = "EditorFixture.xml",
        HostPlace place = {40, 40, 1000, 700})
        : AttachedEditor(in.createEditor(definitions), client, place)
    {
    }
};

} // namespace

TEST(VSTEditorViewX11, AttachedBuildsTheTreeInAChildOfTheHostWindow)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    x11test::TestClient client;
    Attached a(in, client);
    ASSERT_EQ(a.attach(), kResultTrue);
    dax::CObject* tree = a.editor->uiRootObject();
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(a.editor->renderer(), nullptr);
    EXPECT_EQ(tree->getAttrInt("IsVST3"), 1);
    EXPECT_EQ(daxtest::str(tree->getAttrString("plugin-tech")), "VST3 PlugIn Technology by Steinberg");
    EXPECT_GT(a.frame.fdRegistrations(), 0u);
    // The editor's window is the host window's only child, of the view's size.
    client.sync();
    std::vector<xcb_window_t> kids = client.children(a.host);
    ASSERT_EQ(kids.size(), 1u);
    xcb_get_geometry_reply_t g = client.geometry(kids[0]);
    EXPECT_EQ(g.width, 600);
    EXPECT_EQ(g.height, 400);
    // A second attached is refused and keeps the first tree.
    EXPECT_EQ(a.attach(), kResultFalse);
    EXPECT_EQ(a.editor->uiRootObject(), tree);
    // The host's loop runs the renderer: a paint arrives.
    EXPECT_TRUE(a.frame.loop.runUntil([&] { return a.editor->renderer()->paintCounter > 0; }, 3000));
    client.pump();
    EXPECT_EQ(client.errors, 0);
    // removed: no child, no registration.
    EXPECT_EQ(a.editor->removed(), kResultOk);
    EXPECT_EQ(a.editor->uiRootObject(), nullptr);
    client.sync();
    EXPECT_TRUE(client.children(a.host).empty());
    EXPECT_EQ(a.frame.registrations(), 0u);
    EXPECT_EQ(a.editor->removed(), kResultFalse);
    // Attaching again builds a fresh tree.
    ASSERT_EQ(a.attach(), kResultTrue);
    client.sync();
    EXPECT_EQ(client.children(a.host).size(), 1u);
}

TEST(VSTEditorViewX11, RefusedAttachmentsLeaveNothing)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    x11test::TestClient client;
    {
        // Definitions whose main window has no renderer.
        Attached a(in, client, "EditorNoRenderer.xml");
        EXPECT_EQ(a.attach(), kResultFalse);
        EXPECT_EQ(a.editor->uiRootObject(), nullptr);
        EXPECT_EQ(a.frame.registrations(), 0u);
        client.sync();
        EXPECT_TRUE(client.children(a.host).empty());
        EXPECT_EQ(a.editor->removed(), kResultFalse);
    }
    {
        // Definitions that cannot be read at all.
        Attached a(in, client, "NoSuchEditor.xml");
        EXPECT_EQ(a.attach(), kResultFalse);
        EXPECT_EQ(a.editor->uiRootObject(), nullptr);
        EXPECT_EQ(a.frame.registrations(), 0u);
    }
    {
        // A parent window id that does not exist.
        Attached a(in, client);
        const xcb_window_t destroyed = client.makeTopLevel(0, 0, 50, 50);
        xcb_destroy_window(client.conn, destroyed);
        client.sync();
        EXPECT_EQ(a.editor->attached(windowHandle(destroyed), "X11EmbedWindowID"), kResultFalse);
        EXPECT_EQ(a.editor->uiRootObject(), nullptr);
        EXPECT_EQ(a.frame.registrations(), 0u);
        EXPECT_EQ(dax::EditorHostLoop::instance().userCount(), 0u);
    }
    client.pump();
    EXPECT_EQ(client.errors, 0);
}

TEST(VSTEditorViewX11, SizesFollowTheHostAndTheEditor)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    x11test::TestClient client;
    Attached a(in, client);
    ASSERT_EQ(a.attach(), kResultTrue);
    auto childSize = [&] {
        client.sync();
        std::vector<xcb_window_t> kids = client.children(a.host);
        if (kids.size() != 1)
            return std::pair<int, int> {-1, -1};
        xcb_get_geometry_reply_t g = client.geometry(kids[0]);
        return std::pair<int, int> {g.width, g.height};
    };
    // The host's size: constrained, then given.
    ViewRect r(0, 0, 900, 600);
    EXPECT_EQ(a.editor->checkSizeConstraint(&r), kResultTrue);
    EXPECT_EQ(a.editor->onSize(&r), kResultTrue);
    EXPECT_EQ(in.windowSize(), (std::vector<double> {900, 600}));
    a.frame.loop.runFor(50);
    EXPECT_EQ(childSize(), (std::pair<int, int> {900, 600}));
    EXPECT_TRUE(a.frame.resizes.empty()) << "the host's own size goes back to it";
    // A size the editor changes itself goes to the host, then follows its
    // onSize.
    in.vst->setWindowSize(700, 500);
    ASSERT_EQ(a.frame.resizes.size(), 1u);
    EXPECT_EQ(a.frame.resizes[0].getWidth(), 700);
    EXPECT_EQ(a.frame.resizes[0].getHeight(), 500);
    a.frame.loop.runFor(50);
    EXPECT_EQ(childSize(), (std::pair<int, int> {700, 500}));
    ViewRect now;
    a.editor->getSize(&now);
    EXPECT_EQ(now.getWidth(), 700);
    // Content scale 2 doubles the view's size and the window's pixels.
    EXPECT_EQ(a.editor->setContentScaleFactor(2.0f), kResultTrue);
    a.editor->getSize(&now);
    EXPECT_EQ(now.getWidth(), 1400);
    EXPECT_EQ(now.getHeight(), 1000);
    ASSERT_EQ(a.frame.resizes.size(), 2u);
    EXPECT_EQ(a.frame.resizes[1].getWidth(), 1400);
    a.frame.loop.runFor(50);
    EXPECT_EQ(childSize(), (std::pair<int, int> {1400, 1000}));
    EXPECT_EQ(in.windowSize(), (std::vector<double> {700, 500}));
    client.pump();
    EXPECT_EQ(client.errors, 0);
}

// A host that gives a size below the smallest without asking
// checkSizeConstraint first: the editor keeps its smallest size and answers
// with it through resizeView; a host that refuses that answer is refused.
TEST(VSTEditorViewX11, ASizeBelowTheSmallestIsAnsweredWithTheSmallest)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    x11test::TestClient client;
    ProjectAttr minW("min-window-width", "600"), minH("min-window-height", "400");
    Attached a(in, client);
    ASSERT_EQ(a.attach(), kResultTrue);
    ViewRect r(0, 0, 400, 300);
    EXPECT_EQ(a.editor->onSize(&r), kResultOk);
    ASSERT_EQ(a.frame.resizes.size(), 1u);
    EXPECT_EQ(a.frame.resizes[0].getWidth(), 600);
    EXPECT_EQ(a.frame.resizes[0].getHeight(), 400);
    EXPECT_EQ(in.windowSize(), (std::vector<double> {600, 400}));
    ViewRect now;
    a.editor->getSize(&now);
    EXPECT_EQ(now.getWidth(), 600);
    EXPECT_EQ(now.getHeight(), 400);
    a.frame.loop.runFor(50);
    client.sync();
    std::vector<xcb_window_t> kids = client.children(a.host);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(client.geometry(kids[0]).width, 600);
    EXPECT_EQ(client.geometry(kids[0]).height, 400);
    // A size at the smallest or above asks nothing of the host.
    ViewRect fits(0, 0, 640, 420);
    EXPECT_EQ(a.editor->onSize(&fits), kResultOk);
    EXPECT_EQ(a.frame.resizes.size(), 1u);
    a.frame.answerResize = false;
    ViewRect small(0, 0, 500, 450);
    EXPECT_EQ(a.editor->onSize(&small), kResultFalse);
    a.editor->getSize(&now);
    EXPECT_EQ(now.getWidth(), 600);
    EXPECT_EQ(now.getHeight(), 450);
    client.pump();
    EXPECT_EQ(client.errors, 0);
}

TEST(VSTEditorViewX11, RegistrationsMoveToAnEditorStillOpen)
{
    X11_REQUIRE_DISPLAY();
    x11test::TestClient client;
    for (bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first removed first" : "second removed first");
        Instance in1, in2;
        auto a = std::make_unique<Attached>(in1, client);
        auto b = std::make_unique<Attached>(in2, client);
        ASSERT_EQ(a->attach(), kResultTrue);
        ASSERT_EQ(b->attach(), kResultTrue);
        // One set of the pump's registrations per process: the first
        // editor's loop carries it. The instances' notices ride on the
        // main-thread loop's timers while their editors are open, waking
        // the host with the frames: no timer of their own at the host.
        const size_t held = a->frame.registrations();
        EXPECT_GT(held, 1u);
        EXPECT_EQ(b->frame.registrations(), 0u);
        Attached& gone = firstGoesFirst ? *a : *b;
        Attached& kept = firstGoesFirst ? *b : *a;
        EXPECT_EQ(gone.editor->removed(), kResultOk);
        EXPECT_EQ(gone.frame.registrations(), 0u);
        EXPECT_EQ(kept.frame.registrations(), held);
        // The editor left keeps painting from its own loop.
        const int32_t before = kept.editor->renderer()->paintCounter;
        kept.editor->renderer()->rootView->redraw();
        EXPECT_TRUE(kept.frame.loop.runUntil([&] { return kept.editor->renderer()->paintCounter > before; }, 3000));
        client.sync();
        EXPECT_EQ(client.children(kept.host).size(), 1u);
        EXPECT_TRUE(client.children(gone.host).empty());
        EXPECT_EQ(kept.editor->removed(), kResultOk);
        EXPECT_EQ(kept.frame.registrations(), 0u);
        a.reset();
        b.reset();
    }
}

TEST(VSTEditorViewX11, RefusedDescriptorHandlersArePolledFromATimer)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    x11test::TestClient client;
    Attached a(in, client);
    a.frame.refuseFds = true;
    ASSERT_EQ(a.attach(), kResultTrue);
    EXPECT_EQ(a.frame.fdRegistrations(), 0u);
    EXPECT_GE(a.frame.timerRegistrations(), 1u);
    EXPECT_NE(std::find(a.frame.timerPeriods.begin(), a.frame.timerPeriods.end(), dax::VSTRunLoop::kPollPeriodMs),
        a.frame.timerPeriods.end());
    ASSERT_NE(a.editor->hostRunLoop(), nullptr);
    EXPECT_TRUE(a.editor->hostRunLoop()->isPolling());
    // Paints still come, through the polled descriptors.
    EXPECT_TRUE(a.frame.loop.runUntil([&] { return a.editor->renderer()->paintCounter > 0; }, 3000));
    EXPECT_EQ(a.editor->removed(), kResultOk);
    EXPECT_EQ(a.frame.registrations(), 0u);
}

TEST(VSTEditorViewX11, ReleasedWhileAttachedOrAfterTheHostWindowWent)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    x11test::TestClient client;
    {
        Attached a(in, client);
        ASSERT_EQ(a.attach(), kResultTrue);
        // The host releases the view without removed: tree and
        // registrations go first.
        a.editor->release();
        a.editor = nullptr;
        EXPECT_EQ(a.frame.registrations(), 0u);
        client.sync();
        EXPECT_TRUE(client.children(a.host).empty());
        EXPECT_EQ(dax::EditorHostLoop::instance().userCount(), 0u);
    }
    {
        Attached a(in, client);
        ASSERT_EQ(a.attach(), kResultTrue);
        // The host destroys its window first: later calls are harmless.
        xcb_destroy_window(client.conn, a.host);
        client.sync();
        a.frame.loop.runFor(50);
        ViewRect r(0, 0, 800, 500);
        EXPECT_EQ(a.editor->onSize(&r), kResultTrue);
        EXPECT_EQ(a.editor->onWheel(1.0f), kResultTrue);
        EXPECT_EQ(a.editor->setContentScaleFactor(2.0f), kResultTrue);
        a.frame.loop.runFor(50);
        EXPECT_EQ(a.editor->removed(), kResultOk);
        EXPECT_EQ(a.frame.registrations(), 0u);
    }
    client.pump();
    EXPECT_EQ(client.errors, 0);
}

TEST(VSTEditorViewX11, CyclesGiveBackDescriptorsAndThreads)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    x11test::TestClient client;
    const xcb_window_t host = client.makeTopLevel(40, 40, 800, 600);
    client.sync();
    // One cycle first: lazily made process-wide things (the worker pool, the
    // main loop's descriptors) exist from then on.
    TestFrame frame;
    auto cycle = [&] {
        dax::CAudioWrapperVST3Editor* editor = in.createEditor();
        editor->setFrame(&frame);
        EXPECT_EQ(editor->attached(windowHandle(host), "X11EmbedWindowID"), kResultTrue);
        frame.loop.runOnce(0);
        EXPECT_EQ(editor->removed(), kResultOk);
        editor->setFrame(nullptr);
        editor->release();
    };
    cycle();
    const int fds = editortest::openDescriptors();
    const int threads = editortest::threadCount();
    for (int i = 0; i < 50; ++i)
        cycle();
    for (int i = 0; i < 50; ++i) {
        IPlugView* view = in.vst->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->release();
    }
    EXPECT_EQ(editortest::openDescriptors(), fds);
    EXPECT_LE(editortest::threadCountDownTo(threads), threads);
    EXPECT_EQ(frame.registrations(), 0u);
    client.sync();
    EXPECT_TRUE(client.children(host).empty());
}

namespace {

// The frame the fixture tree paints on the headless back end, embedded as
// the editor embeds it: pixels as red | green << 8 | blue << 16.
std::vector<uint32_t> headlessFrame(int32_t& width, int32_t& height, double scale = 1.0)
{
    dax::platform::HeadlessWindowBackend headless;
    headless.isInsideHost = true;
    headless.scale = scale;
    dax::platform::WindowBackend* previous = dax::platform::windowBackend();
    dax::platform::setWindowBackend(&headless);
    std::vector<uint32_t> out;
    dax::CObject* root = nullptr;
    if (!dax::theApplication->initRootObject(root, dax::CString())) {
        dax::freeErrorChain(root->setAttrInt("IsVST3", 1, true));
        dax::freeErrorChain(root->setAttrPointer("ParentWindow", &headless, true));
        dax::freeErrorChain(root->setAttrDouble("VisualScale", 1.0, true));
        const std::string path = fixture("EditorFixture.xml");
        EXPECT_EQ(daxtest::takeText(root->loadXMLData(path.c_str(), true)), "");
        auto* renderer = dynamic_cast<dax::CWindowRenderer*>(root->findObject("ui.main-window.window-renderer"));
        const double end = dax::platform::monotonicSeconds() + 3.0;
        while (renderer && renderer->paintCounter == 0 && dax::platform::monotonicSeconds() < end) {
            headless.pump();
            dax::platform::mainLoop().runPending();
        }
        EXPECT_TRUE(renderer && renderer->paintCounter > 0);
        if (!headless.windows().empty()) {
            dax::platform::HeadlessSurface& fb = headless.windows().front()->framebuffer();
            width = fb.pixelWidth();
            height = fb.pixelHeight();
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    out.push_back(fb.rgbAt(x, y));
        }
        root->destroy();
    }
    dax::platform::setWindowBackend(previous);
    return out;
}

// Pixels of the editor's window in the host's window that differ from
// expected (width x height, as headlessFrame gives them); -1 when the host's
// window holds no one child window or the read-back is of another size.
int64_t pixelsDiffering(x11test::TestClient& client, xcb_window_t host, const std::vector<uint32_t>& expected,
    int32_t width, int32_t height)
{
    client.sync();
    std::vector<xcb_window_t> kids = client.children(host);
    if (kids.size() != 1)
        return -1;
    const std::vector<uint32_t> shown = client.readPixels(kids[0], 0, 0, width, height);
    if (shown.size() != expected.size())
        return -1;
    int64_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differing += shown[i] != expected[i] ? 1 : 0;
    return differing;
}

} // namespace

TEST(VSTEditorViewX11, PixelsInTheHostWindowAreTheHeadlessFrame)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> expected = headlessFrame(width, height);
    ASSERT_EQ(width, 600);
    ASSERT_EQ(height, 400);
    // The frame shows something: the left view differs from the window's
    // own background.
    ASSERT_NE(expected[10 * width + 50], expected[10 * width + 300]);
    x11test::TestClient client;
    Attached a(in, client);
    ASSERT_EQ(a.attach(), kResultTrue);
    ASSERT_TRUE(a.frame.loop.runUntil([&] { return a.editor->renderer()->paintCounter > 0; }, 3000));
    a.frame.loop.runFor(100);
    client.sync();
    std::vector<xcb_window_t> kids = client.children(a.host);
    ASSERT_EQ(kids.size(), 1u);
    const std::vector<uint32_t> shown = client.readPixels(kids[0], 0, 0, width, height);
    ASSERT_EQ(shown.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differing += shown[i] != expected[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "first pixel shown " << std::hex << shown[0] << ", expected " << expected[0];
}

// Two editors of one process at different content scales, set in either
// order: each window keeps its own scale and shows the frame of its own
// scale, whatever the other's host asks for.
TEST(VSTEditorViewX11, TwoEditorsKeepTheirOwnContentScale)
{
    X11_REQUIRE_DISPLAY();
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    daxtest::registerTestClasses(editorTestClasses);
    int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint32_t> frame1 = headlessFrame(w1, h1, 1.0);
    const std::vector<uint32_t> frame2 = headlessFrame(w2, h2, 2.0);
    ASSERT_EQ(w1, 600);
    ASSERT_EQ(w2, 1200);
    ASSERT_EQ(h2, 800);
    x11test::TestClient client;
    for (bool doubledFirst : {true, false}) {
        SCOPED_TRACE(doubledFirst ? "scale 2 set before the other attaches" : "scale 2 set last");
        Instance in1, in2;
        // Side by side, each host window as large as its editor: every
        // pixel read back is on screen.
        Attached one(in1, client, "EditorFixture.xml", {0, 0, 600, 400});
        Attached two(in2, client, "EditorFixture.xml", {650, 0, 1200, 800});
        if (doubledFirst) {
            ASSERT_EQ(two.attach(), kResultTrue);
            ASSERT_EQ(two.editor->setContentScaleFactor(2.0f), kResultTrue);
            ASSERT_EQ(one.attach(), kResultTrue);
            ASSERT_EQ(one.editor->setContentScaleFactor(1.0f), kResultTrue);
        } else {
            ASSERT_EQ(one.attach(), kResultTrue);
            ASSERT_EQ(two.attach(), kResultTrue);
            ASSERT_EQ(one.editor->setContentScaleFactor(1.0f), kResultTrue);
            ASSERT_EQ(two.editor->setContentScaleFactor(2.0f), kResultTrue);
        }
        struct Shown {
            Attached& a;
            const std::vector<uint32_t>& expected;
            int32_t width, height;
            double scale;
        };
        // The first editor attached carries the process's registrations:
        // both hosts' loops run.
        auto runBoth = [&](const std::function<bool()>& done, int ms) {
            const double end = dax::platform::monotonicSeconds() + ms / 1000.0;
            while (!done() && dax::platform::monotonicSeconds() < end) {
                one.frame.loop.runOnce(5);
                two.frame.loop.runOnce(5);
            }
            return done();
        };
        const Shown cases[] = {{one, frame1, w1, h1, 1.0}, {two, frame2, w2, h2, 2.0}};
        for (const Shown& c : cases) {
            SCOPED_TRACE(c.scale);
            dax::CWindowRenderer* r = c.a.editor->renderer();
            ASSERT_NE(r, nullptr);
            r->rootView->redraw();
            const int32_t before = r->paintCounter;
            ASSERT_TRUE(runBoth([&] { return c.a.editor->renderer()->paintCounter > before; }, 3000));
        }
        runBoth([] { return false; }, 100);
        for (const Shown& c : cases) {
            SCOPED_TRACE(c.scale);
            dax::CWindowRenderer* r = c.a.editor->renderer();
            EXPECT_EQ(r->platformWindow()->backingScale(), c.scale);
            EXPECT_EQ(r->pixelRatio(), c.scale);
            ViewRect size;
            c.a.editor->getSize(&size);
            EXPECT_EQ(size.getWidth(), c.width);
            client.sync();
            std::vector<xcb_window_t> kids = client.children(c.a.host);
            ASSERT_EQ(kids.size(), 1u);
            xcb_get_geometry_reply_t g = client.geometry(kids[0]);
            EXPECT_EQ(g.width, c.width);
            EXPECT_EQ(g.height, c.height);
            const std::vector<uint32_t> shown = client.readPixels(kids[0], 0, 0, c.width, c.height);
            ASSERT_EQ(shown.size(), c.expected.size());
            size_t differing = 0;
            for (size_t i = 0; i < shown.size(); ++i)
                differing += shown[i] != c.expected[i] ? 1 : 0;
            EXPECT_EQ(differing, 0u);
        }
    }
    client.pump();
    EXPECT_EQ(client.errors, 0);
}

// A content scale change is a picture larger than the paint of one callback
// may draw (the renderer told it has one processor: a pass of one thread's
// work, less than the fixture's picture at scale 2): the host's callbacks draw it
// in turns, none shows anything until the picture is whole, and then the
// host's window shows the frame of scale 2.
TEST(VSTEditorViewX11, ALargePictureIsDrawnOverSeveralCallbacksAndShownWhole)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> expected = headlessFrame(width, height, 2.0);
    ASSERT_EQ(width, 1200);
    ASSERT_EQ(height, 800);
    x11test::TestClient client;
    Attached a(in, client, "EditorFixture.xml", {0, 0, 1200, 800});
    ASSERT_EQ(a.attach(), kResultTrue);
    ASSERT_TRUE(a.frame.loop.runUntil([&] { return a.editor->renderer()->paintCounter > 0; }, 3000));
    a.frame.loop.runFor(100);
    dax::CWindowRenderer* r = a.editor->renderer();
    auto* window = dynamic_cast<dax::platform::x11::X11Window*>(r->platformWindow());
    ASSERT_TRUE(window && window->blitter());
    r->processors = 1;
    // What each callback did: tiles drawn, pictures counted, puts sent.
    struct Call {
        int64_t tiles;
        int32_t pictures;
        int64_t puts;
    };
    std::vector<Call> calls;
    auto record = [&] {
        dax::CWindowRenderer* now = a.editor->renderer();
        calls.push_back({now->tilesRendered, now->paintCounter, window->blitter()->putCount()});
    };
    record();
    a.frame.afterCall = record;
    const int32_t painted = r->paintCounter;
    ASSERT_EQ(a.editor->setContentScaleFactor(2.0f), kResultTrue);
    ASSERT_TRUE(a.frame.loop.runUntil([&] { return a.editor->renderer()->paintCounter > painted; }, 3000));
    a.frame.afterCall = nullptr;
    int32_t drawing = 0;
    for (size_t i = 1; i < calls.size(); ++i) {
        const Call& before = calls[i - 1];
        const Call& after = calls[i];
        if (after.tiles == before.tiles || before.pictures > painted)
            continue;
        ++drawing;
        if (after.pictures == before.pictures) {
            EXPECT_EQ(after.puts, before.puts) << "callback " << i << " showed part of a picture";
        }
    }
    EXPECT_GE(drawing, 2) << "the picture was drawn in one callback";
    a.frame.loop.runFor(100);
    EXPECT_EQ(pixelsDiffering(client, a.host, expected, width, height), 0);
    client.pump();
    EXPECT_EQ(client.errors, 0);
}

namespace {

xcb_window_t inputFocus(x11test::TestClient& client)
{
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(client.conn, xcb_get_input_focus(client.conn), nullptr);
    const xcb_window_t focus = r ? r->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    return focus;
}

void sendXEmbed(x11test::TestClient& client, xcb_window_t to, uint32_t message)
{
    xcb_client_message_event_t e {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = to;
    e.type = client.atom("_XEMBED");
    e.data.data32[0] = XCB_CURRENT_TIME;
    e.data.data32[1] = message;
    xcb_send_event(client.conn, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    client.sync();
}

} // namespace

TEST(VSTEditorViewX11, SpeaksXEmbedAndTakesTheFocusItIsGiven)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    x11test::TestClient client;
    Attached a(in, client);
    ASSERT_EQ(a.attach(), kResultTrue);
    client.sync();
    std::vector<xcb_window_t> kids = client.children(a.host);
    ASSERT_EQ(kids.size(), 1u);
    const xcb_window_t child = kids[0];
    // _XEMBED_INFO: version 0, mapped.
    const xcb_atom_t info = client.atom("_XEMBED_INFO");
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(client.conn, xcb_get_property(client.conn, 0, child, info, info, 0, 2), nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(xcb_get_property_value_length(p), 8);
    const uint32_t* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 1u);
    std::free(p);
    // The host's own window has the focus; activation alone changes nothing.
    xcb_set_input_focus(client.conn, XCB_INPUT_FOCUS_PARENT, a.host, XCB_CURRENT_TIME);
    client.sync();
    sendXEmbed(client, child, 1); // XEMBED_WINDOW_ACTIVATE
    a.frame.loop.runFor(50);
    EXPECT_EQ(inputFocus(client), a.host);
    // XEMBED_FOCUS_IN: the editor's window takes the keyboard.
    sendXEmbed(client, child, 4);
    EXPECT_TRUE(a.frame.loop.runUntil([&] { return inputFocus(client) == child; }, 2000));
    client.pump();
    EXPECT_EQ(client.errors, 0);
}

// A wheel step over a slider bound to a host parameter, from X (XTest) and
// from the host (onWheel), is one edit gesture of the host each.
TEST(VSTEditorViewX11, WheelStepsOverASliderAreOneHostGestureEach)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    vsthost::HostComponentHandler handler;
    ASSERT_EQ(in.vst->setComponentHandler(&handler), kResultTrue);
    x11test::TestClient client;
    Attached a(in, client, "EditorSlider.xml");
    ASSERT_EQ(a.attach(), kResultTrue);
    auto* bridge = dynamic_cast<dax::CParamBridge*>(a.editor->uiRootObject()->findObject("ui.gain-bridge"));
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(a.frame.loop.runUntil([&] { return bridge->hasInfo() && a.editor->renderer()->paintCounter > 0; },
        3000));
    int x = 0, y = 0;
    client.rootPosition(a.host, x, y);
    client.motion(x + 200, y + 40);
    client.sync();
    a.frame.loop.runFor(50);

    struct Step {
        const char* from;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"XTest", [&] {
             client.click(4);
             client.sync();
         }},
        {"onWheel", [&] { EXPECT_EQ(a.editor->onWheel(1.0f), kResultTrue); }},
    };
    double last = bridge->getNormValues(0, 0).values[0];
    for (const Step& s : steps) {
        handler.edits.clear();
        s.run();
        ASSERT_TRUE(a.frame.loop.runUntil([&] { return handler.edits.size() >= 3; }, 3000)) << s.from;
        a.frame.loop.runFor(50);
        ASSERT_EQ(handler.edits.size(), 3u) << s.from;
        EXPECT_EQ(handler.edits[0].kind, 'b') << s.from;
        EXPECT_EQ(handler.edits[1].kind, 'p') << s.from;
        EXPECT_EQ(handler.edits[2].kind, 'e') << s.from;
        EXPECT_EQ(handler.edits[1].id, handler.edits[0].id);
        EXPECT_EQ(handler.edits[2].id, handler.edits[0].id);
        const double now = bridge->getNormValues(0, 0).values[0];
        EXPECT_NEAR(now, last + 0.2, 1e-9) << s.from;
        EXPECT_NEAR(handler.edits[1].value, now, 1e-9) << s.from;
        last = now;
    }
    in.vst->setComponentHandler(nullptr);
    client.pump();
    EXPECT_EQ(client.errors, 0);
}

// A click the X server delivers, on a switch bound to the host's "Bypass",
// reaches the host as one gesture: one beginEdit, one performEdit (the new
// value), one endEdit, all for that parameter.
TEST(VSTEditorViewX11, AnXTestClickOnASwitchIsOneHostGesture)
{
    X11_REQUIRE_DISPLAY();
    Instance in;
    ASSERT_NE(in.vst, nullptr);
    vsthost::HostComponentHandler handler;
    ASSERT_EQ(in.vst->setComponentHandler(&handler), kResultTrue);
    {
        x11test::TestClient client;
        Attached a(in, client, "EditorSwitch.xml");
        ASSERT_EQ(a.attach(), kResultTrue);
        ASSERT_TRUE(a.frame.loop.runUntil([&] { return a.editor->renderer()->paintCounter > 0; }, 3000));
        auto* button = dynamic_cast<dax::CButton*>(a.editor->uiRootObject()->findObject("ui.main-window.switch"));
        ASSERT_NE(button, nullptr);
        // The bridge learns the parameter from the audio side first.
        ASSERT_TRUE(a.frame.loop.runUntil([&] { return button->activityParam() != nullptr; }, 3000));
        EXPECT_FALSE(button->active);
        client.sync();
        std::vector<xcb_window_t> kids = client.children(a.host);
        ASSERT_EQ(kids.size(), 1u);
        int x = 0, y = 0;
        client.rootPosition(kids[0], x, y);
        handler.edits.clear();
        client.motion(x + 30, y + 20);
        client.click(1);
        client.sync();
        ASSERT_TRUE(a.frame.loop.runUntil([&] { return handler.edits.size() >= 3; }, 3000));
        a.frame.loop.runFor(200);
        EXPECT_TRUE(button->active);
        std::string kinds;
        for (const auto& e : handler.edits)
            kinds += e.kind;
        EXPECT_EQ(kinds, "bpe");
        ASSERT_EQ(handler.edits.size(), 3u);
        for (const auto& e : handler.edits)
            EXPECT_EQ(e.id, handler.edits[0].id);
        EXPECT_DOUBLE_EQ(handler.edits[1].value, 1.0);
        client.pump();
        EXPECT_EQ(client.errors, 0);
    }
    in.vst->setComponentHandler(nullptr);
}
