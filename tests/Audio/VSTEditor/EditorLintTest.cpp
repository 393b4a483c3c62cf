// The product's own editor, opened in process as a Linux host opens it (the
// product's instance from its embedded definitions, the VST3 view attached
// into a window of the test's connection, a run loop over a PollHostLoop):
// building it logs nothing (every find, target, image range, font,
// template, brace reference and colour resolves, every tag is registered),
// every parameter bridge learns its parameter from the audio side, its
// polling timers follow the shared frame rate at run time, and open/close
// cycles give back descriptors, threads and run-loop registrations.
//
// These tests load the product's shared tree, which the fixture tests of
// this program must not see: they run in a process of their own (CTest
// "AudioVSTEditorLint").
#include "../Product/ProductTestSupport.h"
#include "AttachedEditor.h"
#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VSTRunLoop.h"
#include "Core/Objects/SharedAttribute.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Window/UpdateTimer.h"
#include "UI/Window/WindowRenderer.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using editortest::windowHandle;

namespace {

// Log lines that building the editor still writes today, from parts of the
// definitions that other work is completing. Each entry is a substring of
// one expected line; the list is meant to be empty.
const std::vector<std::string> kLinesOfUnfinishedAreas = {};

// The start-up timings the framework logs by design ("First render time:
// 0.0180 s @ 1.5240 s // ui.main-window.window-renderer"): no fault.
bool isTiming(const std::string& line)
{
    static const std::regex timing(R"(^[^:]* (time|on)( [0-9]+)?: [0-9]+\.[0-9]+ s( @ [0-9]+\.[0-9]+ s)?( // .*)?$)");
    return std::regex_match(line, timing);
}

bool isExpected(const std::string& line)
{
    return isTiming(line) ||
        std::any_of(kLinesOfUnfinishedAreas.begin(), kLinesOfUnfinishedAreas.end(),
            [&](const std::string& part) { return line.find(part) != std::string::npos; });
}

// One product instance as a host holds it.
struct ProductInstance : editortest::HostedInstance {
    ProductInstance()
    {
        EXPECT_EQ(producttest::sharedTreeError(), "");
        EXPECT_TRUE(open());
    }
};

// The product's editor attached into a host window of its own.
struct ProductView : editortest::AttachedEditor {
    ProductView(ProductInstance& in, x11test::TestClient& client)
        : AttachedEditor(static_cast<dax::CAudioWrapperVST3Editor*>(in.vst->createView(ViewType::kEditor)), client,
              {20, 20, 1200, 900})
    {
    }
};

// The product's editor open in a host window, and the shared frame rate
// its timers follow. open() is false when any of it is missing.
struct OpenProduct {
    bool open()
    {
        if (!in.vst)
            return false;
        view = std::make_unique<ProductView>(in, client);
        if (!view->editor || view->attach() != kResultTrue)
            return false;
        dax::CObject* tree = view->editor->uiRootObject();
        rate = dynamic_cast<dax::CSharedAttribute*>(tree->findObject("ui.global-data.frames-per-second"));
        return rate != nullptr;
    }
    ProductInstance in;
    x11test::TestClient client;
    std::unique_ptr<ProductView> view;
    dax::CSharedAttribute* rate = nullptr;
};

void collectBridges(dax::CObject* object, std::vector<dax::CParamBridge*>& out)
{
    if (!object)
        return;
    if (auto* bridge = dynamic_cast<dax::CParamBridge*>(object))
        out.push_back(bridge);
    for (int32_t k = 0; k < object->children.count; ++k)
        collectBridges(object->children[k], out);
}

std::string listOf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += "\n  " + l;
    return text;
}

} // namespace

// Only the start-up timings pass the lint; every other line fails it.
TEST(VSTEditorLint, OnlyStartupTimingsAreNoFault)
{
    const struct {
        const char* line;
        bool passes;
    } cases[] = {
        {"First render time: 0.0180 s @ 1.5240 s // ui.main-window.window-renderer", true},
        {"Dynamic palette init time 1: 0.0119 s @ 1.4395 s // ui.palette", true},
        {"Open window on: 1.4667 s // ui.main-window.window-renderer", true},
        {"loadXMLData \"UserInterface.xml\" init time: 0.0809 s @ 1.5056 s", true},
        {"Color not found: 'Back' // ui.main-window", false},
        {"Creating CObject for 'ui:no-such-tag'", false},
        {"Object not found: 'ui.no-such-bridge' // ui.main-window.gain", false},
        {"Open window on: 1.4667 s // x\nColor not found", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isExpected(c.line), c.passes) << c.line;
}

// Opening, running and closing the product's editor writes no log line,
// and every bridge in the tree hears from the audio side about its
// parameter: a bridge to a parameter the audio side lacks, or one made
// before the interface client it listens through, never does.
TEST(VSTEditorLint, TheProductEditorLogsNothingAndEveryBridgeIsAnswered)
{
    X11_REQUIRE_DISPLAY();
    ProductInstance in;
    ASSERT_NE(in.vst, nullptr);
    x11test::TestClient client;
    daxtest::LogCapture log;
    {
        ProductView v(in, client);
        ASSERT_NE(v.editor, nullptr);
        ASSERT_EQ(v.attach(), kResultTrue) << listOf(log.lines);
        dax::CObject* tree = v.editor->uiRootObject();
        ASSERT_NE(tree, nullptr);
        std::vector<dax::CParamBridge*> bridges;
        collectBridges(tree, bridges);
        EXPECT_FALSE(bridges.empty());
        auto answered = [&] {
            return std::all_of(bridges.begin(), bridges.end(), [](dax::CParamBridge* b) { return b->hasInfo(); });
        };
        v.frame.loop.runUntil([&] { return answered() && v.editor->renderer()->paintCounter > 0; }, 5000);
        EXPECT_GT(v.editor->renderer()->paintCounter, 0);
        for (dax::CParamBridge* b : bridges)
            EXPECT_TRUE(b->hasInfo()) << daxtest::str(b->getFullName()) << " -> "
                                      << daxtest::str(b->getAttrString("param"));
        v.frame.loop.runFor(200);
        EXPECT_EQ(v.editor->removed(), kResultOk);
    }
    std::vector<std::string> unexpected;
    for (const std::string& line : log.lines)
        if (!isExpected(line))
            unexpected.push_back(line);
    EXPECT_TRUE(unexpected.empty()) << listOf(unexpected);
}

// The editor's polling timers (the client connector's, which delivers the
// audio side's answers, the meter data's and the main window's frames) run
// at the shared frame rate
// and follow it when the user picks another one while the editor is open.
TEST(VSTEditorLint, PollingFollowsTheSharedFrameRate)
{
    X11_REQUIRE_DISPLAY();
    OpenProduct p;
    ASSERT_TRUE(p.open());
    ProductView& v = *p.view;
    dax::CSharedAttribute* rate = p.rate;
    dax::CObject* tree = v.editor->uiRootObject();
    auto periodOf = [&](const char* path) {
        auto* timer = dynamic_cast<dax::CUpdateTimer*>(tree->findObject(path));
        return timer ? timer->period : -1;
    };
    const char* const timers[] = {"ui.interface-client-connector.timer", "ui.viz-exchange.timer",
        "ui.main-window.window-renderer.render-timer", "ui.main-window.window-renderer.auto-click-timer"};
    const struct {
        const char* fps;
        int32_t period;
    } cases[] = {{"40", 25}, {"60", 17}, {"20", 50}, {"72", 14}, {"40", 25}};
    for (const auto& c : cases) {
        ASSERT_EQ(daxtest::takeText(rate->storeValue(dax::CString(c.fps))), "");
        v.frame.loop.runFor(60);
        for (const char* path : timers)
            EXPECT_EQ(periodOf(path), c.period) << path << " at " << c.fps;
    }
}

// An open editor with nothing to show wakes the host's loop about once a
// frame: its timers, the host notices and the paints share the frame's
// callback instead of each waking it on a clock of its own. Counted over
// two seconds of the host's loop at 40 and 20 frames a second; "a few"
// leaves room for the slower interval timers and a late X event.
TEST(VSTEditorLint, AnIdleEditorWakesTheHostAboutOnceAFrame)
{
    X11_REQUIRE_DISPLAY();
    OpenProduct p;
    ASSERT_TRUE(p.open());
    editortest::TestFrame& frame = p.view->frame;
    ASSERT_TRUE(frame.loop.runUntil([&] { return p.view->editor->renderer()->paintCounter > 0; }, 5000));
    constexpr double kFew = 6.0, kSeconds = 2.0;
    for (const int fps : {40, 20}) {
        ASSERT_EQ(daxtest::takeText(p.rate->storeValue(dax::CString(std::to_string(fps).c_str()))), "");
        frame.loop.runFor(500);
        frame.calls.reset();
        frame.loop.runFor(int(kSeconds * 1000));
        EXPECT_LE(double(frame.calls.count), (fps + kFew) * kSeconds) << "at " << fps << " frames a second";
    }
    ASSERT_EQ(daxtest::takeText(p.rate->storeValue(dax::CString("40"))), "");
}

// Fifty times opened, painted and closed by one host frame: descriptors,
// threads and the host's run-loop registrations come back to what they were
// after the first (which makes the process-wide worker pool and the main
// loop's descriptors); the sanitizer build's leak check runs at exit.
TEST(VSTEditorLint, FiftyOpenCloseCyclesGiveEverythingBack)
{
    X11_REQUIRE_DISPLAY();
    ProductInstance in;
    ASSERT_NE(in.vst, nullptr);
    x11test::TestClient client;
    const xcb_window_t host = client.makeTopLevel(20, 20, 1200, 900);
    client.sync();
    editortest::TestFrame frame;
    auto cycle = [&] {
        auto* editor = static_cast<dax::CAudioWrapperVST3Editor*>(in.vst->createView(ViewType::kEditor));
        ASSERT_NE(editor, nullptr);
        editor->setFrame(&frame);
        EXPECT_EQ(editor->attached(windowHandle(host), "X11EmbedWindowID"), kResultTrue);
        if (editor->renderer()) {
            EXPECT_TRUE(frame.loop.runUntil([&] { return editor->renderer()->paintCounter > 0; }, 5000));
        }
        EXPECT_GT(frame.registrations(), 0u);
        EXPECT_EQ(editor->removed(), kResultOk);
        editor->setFrame(nullptr);
        editor->release();
    };
    cycle();
    const int fds = editortest::openDescriptors();
    const int threads = editortest::threadCount();
    for (int i = 0; i < 50 && !HasFailure(); ++i)
        cycle();
    EXPECT_EQ(editortest::openDescriptors(), fds);
    EXPECT_LE(editortest::threadCountDownTo(threads), threads);
    EXPECT_EQ(frame.registrations(), 0u);
    EXPECT_EQ(dax::EditorHostLoop::instance().userCount(), 0u);
    client.sync();
    EXPECT_TRUE(client.children(host).empty());
}
