// What the host hears from the built bundle, and on which thread, in a
// session played as a Linux host plays it: an audio thread runs blocks that
// automate every host parameter, the program list's among them, while the
// editor is closed, open and closed again, and the main thread runs the
// host's run loop. Every call the instance makes on the host comes on the
// main thread, and the host's automation reaches its controller there. A
// curve edit in the editor marks the host's project dirty once, and an undo
// that leaves the saved state once more; the host's own changes do not. A
// project the host opens, as Qtractor does, is where the undo history
// starts.
#include "../VST/BundleTestSupport.h"
#include "BundleEditor.h"
#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "render/VstHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using editortest::bundleModule;

// A host context that offers the host's run loop (the frame's) to the
// instance, as some Linux hosts do, or does not.
class LoopHost : public vsthost::HostApplication {
public:
    LoopHost(editortest::TestFrame& frame, bool offersLoop) : frame(frame), offersLoop(offersLoop) { }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (offersLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
            return frame.queryInterface(iid, obj);
        return vsthost::HostApplication::queryInterface(iid, obj);
    }
    editortest::TestFrame& frame;
    bool offersLoop;
};

// A component handler that, once told of a component, answers the
// instance's call to reread its values as Qtractor does: it reads the state
// and loads it straight back (a call made meanwhile is not answered again).
class RereadingHandler : public vsthost::HostComponentHandler {
public:
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        vsthost::HostComponentHandler::restartComponent(flags);
        if (!component || !(flags & kParamValuesChanged) || inRoundTrip)
            return kResultOk;
        inRoundTrip = true;
        vsthost::HostStream state;
        if (component->getState(&state) == kResultOk) {
            state.position = 0;
            component->setState(&state);
        }
        inRoundTrip = false;
        return kResultOk;
    }
    IComponent* component = nullptr;
    bool inRoundTrip = false;
};

// Where the title frame shows "Presets", and the preset pop-up's rows: 15
// points high at scale 1; the factory bank and its program with saturation.
constexpr int kPresetsX = 230, kPresetsY = 15;
constexpr int kPresetRow = 15;
constexpr int kFactoryBank = 1, kTubeDrive = 3;

// One instance from the bundle with its editor view, as BundleEditor makes
// it, initialised with a LoopHost; the host's window for the view, away from
// the screen's edges (a drag that comes within 70 pixels of one wraps the
// hidden pointer around the screen).
struct Session {
    explicit Session(bool offersLoop) : app(frame, offersLoop)
    {
        if (!editortest::makeInstance(bundleModule(), &app, component, controller))
            return;
        component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        if (!processor)
            return;
        controller->setComponentHandler(&handler);
        window = client.makeTopLevel(200, 150, 1000, 700);
        client.sync();
        ready = true;
    }
    ~Session()
    {
        closeEditor();
        if (processor) {
            processor->setProcessing(false);
            component->setActive(false);
            processor->release();
        }
        if (controller) {
            controller->setComponentHandler(nullptr);
            controller->release();
        }
        if (component) {
            component->terminate();
            component->release();
        }
    }
    bool openEditor()
    {
        view = controller->createView(ViewType::kEditor);
        if (!view)
            return false;
        view->setFrame(&frame);
        if (view->attached(reinterpret_cast<void*>(uintptr_t(window)), "X11EmbedWindowID") != kResultOk)
            return false;
        frame.loop.runFor(600);
        client.sync();
        std::vector<xcb_window_t> kids = client.children(window);
        if (kids.size() != 1)
            return false;
        client.rootPosition(kids[0], originX, originY);
        return true;
    }
    void closeEditor()
    {
        if (!view)
            return;
        view->removed();
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }
    // Audio runs on a thread of its own for ms, and for kMinBlocks blocks at
    // least, while the main thread runs the host's loop; each block
    // automates every host parameter. Returns the values of the last block's
    // points. Without the program, its point stays out.
    std::vector<double> automate(int ms, bool withProgram = true)
    {
        std::atomic<bool> stop {false};
        std::atomic<int> blocksRun {0};
        std::vector<double> last(4, 0.0);
        std::thread audio([&] {
            bundletest::Channels in = bundletest::channels(2, 256, 0.25f), out = bundletest::channels(2, 256, 0.0f);
            for (int block = 0; !stop.load(); ++block, ++blocksRun) {
                vsthost::HostParameterChanges& changes = blockChanges;
                changes.clear();
                const double t = double(block % 37) / 36.0;
                last = {t, double(block % 2), double(block % 5) / 4.0, double((block / 8) % 10) / 9.0};
                for (ParamID id : {ParamID(0), ParamID(1), ParamID(2)})
                    changes.add(id, 17 * int32(id), last[id]);
                if (withProgram)
                    changes.add(bundletest::kProgramId, 100, last[3]);
                run(in, out, 256);
            }
        });
        frame.loop.runFor(ms);
        // A slow machine (a checker's build beside other jobs) ran fewer
        // than nine blocks in ms, and so no program change at all.
        while (blocksRun.load() < kMinBlocks)
            frame.loop.runFor(20);
        stop = true;
        audio.join();
        return last;
    }
    // One block on an audio thread of its own that sets parameter 0.
    void blockSetting(double value)
    {
        std::thread audio([&] {
            bundletest::Channels in = bundletest::channels(2, 256, 0.25f), out = bundletest::channels(2, 256, 0.0f);
            blockChanges.clear();
            blockChanges.add(0, 0, value);
            run(in, out, 256);
        });
        audio.join();
    }
    // Blocks enough for the program point, which steps every eight
    // blocks, to change the program twice.
    static constexpr int kMinBlocks = 17;
    void run(bundletest::Channels& in, bundletest::Channels& out, int32 n)
    {
        bundletest::Plugin::processBlock(processor, &blockChanges, in, out, n);
    }
    void pointAt(int x, int y)
    {
        client.motion(originX + x, originY + y);
        client.sync();
        frame.loop.runFor(80);
    }
    void click(int x, int y)
    {
        pointAt(x, y);
        client.click(1);
        client.sync();
        frame.loop.runFor(400);
    }
    // A left-button drag in six steps.
    void drag(int x0, int y0, int x1, int y1)
    {
        pointAt(x0, y0);
        client.button(1, true);
        client.sync();
        frame.loop.runFor(50);
        for (int k = 1; k <= 6; ++k) {
            client.motion(originX + x0 + (x1 - x0) * k / 6, originY + y0 + (y1 - y0) * k / 6);
            client.sync();
            frame.loop.runFor(30);
        }
        client.button(1, false);
        client.sync();
        frame.loop.runFor(500);
    }
    std::vector<uint8_t> state()
    {
        vsthost::HostStream saved;
        EXPECT_EQ(component->getState(&saved), kResultOk);
        return saved.bytes;
    }
    // The top-level windows that are new since known, added to it.
    std::vector<xcb_window_t> newTopLevels(std::vector<xcb_window_t>& known)
    {
        std::vector<xcb_window_t> added;
        for (xcb_window_t w : client.children(client.root))
            if (std::find(known.begin(), known.end(), w) == known.end()) {
                added.push_back(w);
                known.push_back(w);
            }
        return added;
    }
    // Waits until the new windows since known are there and their places
    // and sizes have settled; returns them.
    std::vector<xcb_window_t> settledNewTopLevels(std::vector<xcb_window_t>& known)
    {
        std::vector<xcb_window_t> added;
        frame.loop.runUntil(
            [&] {
                const std::vector<xcb_window_t> more = newTopLevels(known);
                added.insert(added.end(), more.begin(), more.end());
                return !added.empty();
            },
            3000);
        auto places = [&] {
            std::vector<int> out;
            for (xcb_window_t w : added) {
                const xcb_get_geometry_reply_t g = client.geometry(w);
                int x = 0, y = 0;
                client.rootPosition(w, x, y);
                out.insert(out.end(), {x, y, g.width, g.height});
            }
            return out;
        };
        std::vector<int> last = places();
        for (int k = 0; k < 30; ++k) {
            frame.loop.runFor(100);
            const std::vector<xcb_window_t> more = newTopLevels(known);
            added.insert(added.end(), more.begin(), more.end());
            const std::vector<int> now = places();
            if (more.empty() && now == last)
                break;
            last = now;
        }
        return added;
    }
    // A click at (x, y) that opens one pop-up window, which is returned (0
    // when none or several opened).
    xcb_window_t clickOpens(int x, int y)
    {
        std::vector<xcb_window_t> known = client.children(client.root);
        click(x, y);
        const std::vector<xcb_window_t> added = settledNewTopLevels(known);
        return added.size() == 1 ? added[0] : 0;
    }
    // A click on a row of a pop-up list window.
    void clickRow(xcb_window_t list, int row)
    {
        int x = 0, y = 0;
        client.rootPosition(list, x, y);
        client.motion(x + 30, y + row * kPresetRow + kPresetRow / 2);
        client.sync();
        frame.loop.runFor(100);
        client.click(1);
        client.sync();
        frame.loop.runFor(400);
    }
    // "Presets", the bank of that row, then the preset of that row.
    void choosePreset(int bank, int preset)
    {
        const xcb_window_t banks = clickOpens(kPresetsX, kPresetsY);
        ASSERT_NE(banks, 0u) << "the banks' list";
        std::vector<xcb_window_t> known = client.children(client.root);
        clickRow(banks, bank);
        const std::vector<xcb_window_t> presets = settledNewTopLevels(known);
        ASSERT_EQ(presets.size(), 1u) << "the bank's list";
        clickRow(presets[0], preset);
    }
    // The height of the change log (one row per undo step, and the start)
    // as the history panel's pop-up shows it; it is closed again.
    int changeLogHeight()
    {
        const xcb_window_t log = clickOpens(kChangeLogX, kChangeLogY);
        if (!log)
            return 0;
        const int height = client.geometry(log).height;
        click(kChangeLogX, kChangeLogY);
        frame.loop.runUntil([&] { return !client.exists(log); }, 3000);
        return client.exists(log) ? 0 : height;
    }
    // The history panel's button that opens the change log.
    static constexpr int kChangeLogX = 388, kChangeLogY = 15;
    void start()
    {
        ProcessSetup setup {kRealtime, kSample32, 1024, 48000.0};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        EXPECT_EQ(component->setActive(true), kResultOk);
        EXPECT_EQ(processor->setProcessing(true), kResultOk);
    }

    editortest::TestFrame frame;
    LoopHost app;
    RereadingHandler handler;
    vsthost::HostParameterChanges blockChanges;
    x11test::TestClient client;
    xcb_window_t window = 0;
    int originX = 0, originY = 0;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IPlugView* view = nullptr;
    bool ready = false;
};

} // namespace

TEST(VSTEditorHostCalls, EveryHostCallOfAnAutomatedSessionComesOnTheMainThread)
{
    X11_REQUIRE_DISPLAY();
    const std::thread::id main = std::this_thread::get_id();
    // The host context offers its run loop, or only the editor's frame does
    // (then what the closed editor leaves waits for the host's next call).
    for (bool offersLoop : {true, false}) {
        SCOPED_TRACE(offersLoop ? "the context's run loop" : "the frame's run loop only");
        Session s(offersLoop);
        ASSERT_TRUE(s.ready);
        s.start();
        std::vector<double> last;
        for (int phase = 0; phase < 3; ++phase) {
            SCOPED_TRACE(phase);
            if (phase == 1) {
                ASSERT_TRUE(s.openEditor());
            }
            last = s.automate(700);
            if (phase == 1)
                s.closeEditor();
        }
        s.frame.loop.runFor(100);
        // The host saves its project (whatever still waits is handed on
        // first): the controller shows the program the last block chose and
        // the values the saved state holds, as a fresh instance reads them.
        vsthost::HostStream saved;
        ASSERT_EQ(s.component->getState(&saved), kResultOk);
        EXPECT_DOUBLE_EQ(s.controller->getParamNormalized(bundletest::kProgramId), last[3]);
        bundletest::Plugin fresh(bundleModule().factory());
        ASSERT_TRUE(fresh.ok());
        ASSERT_EQ(bundletest::loadState(fresh, saved.bytes), kResultOk);
        for (ParamID id : {ParamID(0), ParamID(1), ParamID(2), bundletest::kProgramId})
            EXPECT_DOUBLE_EQ(s.controller->getParamNormalized(id), fresh.controller->getParamNormalized(id))
                << "parameter " << id;
        const std::vector<std::thread::id> threads = s.handler.callThreads();
        // The program changes reached the host (it rereads the values).
        EXPECT_FALSE(s.handler.restarts.empty());
        size_t elsewhere = 0;
        for (const std::thread::id& t : threads)
            elsewhere += t == main ? 0 : 1;
        EXPECT_EQ(elsewhere, 0u) << "of " << threads.size() << " host calls";
        s.client.pump();
        EXPECT_EQ(s.client.errors, 0);
    }
}

// The host saves right after its last block: the controller shows each
// value as the saved state gives it back, to the last bit, also where the
// host's value does not survive the trip through the stored plain value.
TEST(VSTEditorHostCalls, TheControllerShowsTheSavedValuesAfterTheLastBlock)
{
    X11_REQUIRE_DISPLAY();
    Session s(true);
    ASSERT_TRUE(s.ready);
    s.start();
    for (double value : {1.0 / 36.0, 16.0 / 36.0, 0.3, 0.8}) {
        SCOPED_TRACE(value);
        s.blockSetting(value);
        vsthost::HostStream saved;
        ASSERT_EQ(s.component->getState(&saved), kResultOk);
        bundletest::Plugin fresh(bundleModule().factory());
        ASSERT_TRUE(fresh.ok());
        ASSERT_EQ(bundletest::loadState(fresh, saved.bytes), kResultOk);
        EXPECT_EQ(s.controller->getParamNormalized(0), fresh.controller->getParamNormalized(0));
        EXPECT_NEAR(s.controller->getParamNormalized(0), value, 1e-12);
    }
}

namespace {

// Where the main window shows the curve selector's "2nd Harmonic", the
// first point of that curve at its default level, and the undo and redo
// buttons.
constexpr int kSecondHarmonicX = 122, kSecondHarmonicY = 89;
constexpr int kFirstPointX = 42, kFirstPointY = 185;
constexpr int kUndoX = 340, kUndoY = 15;
constexpr int kRedoX = 364, kRedoY = 15;

} // namespace

TEST(VSTEditorHostCalls, EditsOutsideTheHostParametersMarkTheProjectDirty)
{
    X11_REQUIRE_DISPLAY();
    const std::thread::id main = std::this_thread::get_id();
    Session s(true);
    ASSERT_TRUE(s.ready);
    s.start();
    // The host's own changes are its to know: a parameter it sets, a state
    // it loads, its automation, and the editor it opens mark nothing.
    ASSERT_EQ(s.controller->setParamNormalized(0, 0.3), kResultTrue);
    ASSERT_EQ(s.controller->setParamNormalized(bundletest::kProgramId, 1.0 / 9.0), kResultTrue);
    ASSERT_EQ(s.controller->setParamNormalized(bundletest::kProgramId, 0.0), kResultTrue);
    {
        vsthost::HostStream load;
        load.bytes = s.state();
        ASSERT_EQ(s.component->setState(&load), kResultOk);
    }
    s.automate(300, false);
    ASSERT_TRUE(s.openEditor());
    s.frame.loop.runFor(300);
    EXPECT_TRUE(s.handler.dirtyMarks.empty()) << s.handler.dirtyMarks.size() << " marks";

    // A curve point dragged changes the saved state: the project is marked
    // dirty once for the drag, never unmarked.
    s.click(kSecondHarmonicX, kSecondHarmonicY);
    const std::vector<uint8_t> before = s.state();
    s.handler.dirtyMarks.clear();
    s.drag(kFirstPointX, kFirstPointY, kFirstPointX, kFirstPointY - 40);
    const std::vector<uint8_t> dragged = s.state();
    ASSERT_NE(dragged, before);
    EXPECT_EQ(s.handler.dirtyMarks, std::vector<bool>(1, true));
    // The host saved it. The undo leaves the saved state: marked once more.
    // The redo comes back to it, and the project stays marked: the steps
    // after mark nothing until the host saves again.
    struct Step {
        const char* what;
        int x, y;
        size_t marks;
    };
    const Step steps[] = {
        {"undo", kUndoX, kUndoY, 1},
        {"redo", kRedoX, kRedoY, 0},
        {"undo again", kUndoX, kUndoY, 0},
        {"redo again", kRedoX, kRedoY, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        s.handler.dirtyMarks.clear();
        s.click(step.x, step.y);
        // A mark reaches the host on the notice timer.
        s.frame.loop.runUntil([&] { return s.handler.dirtyMarks.size() >= step.marks; }, 3000);
        s.frame.loop.runFor(100);
        EXPECT_EQ(s.handler.dirtyMarks, std::vector<bool>(step.marks, true));
    }
    EXPECT_EQ(s.state(), dragged);
    // Saved again after each: a second drag, and the undo that leaves the
    // state saved after it, are marked once each.
    const std::function<void()> changes[] = {
        [&] { s.drag(kFirstPointX, kFirstPointY - 40, kFirstPointX, kFirstPointY - 60); },
        [&] { s.click(kUndoX, kUndoY); },
    };
    for (const std::function<void()>& change : changes) {
        const std::vector<uint8_t> saved = s.state();
        s.handler.dirtyMarks.clear();
        change();
        s.frame.loop.runFor(100);
        EXPECT_NE(s.state(), saved);
        EXPECT_EQ(s.handler.dirtyMarks, std::vector<bool>(1, true));
    }

    for (const std::thread::id& t : s.handler.callThreads())
        EXPECT_EQ(t, main);
    s.closeEditor();
    s.client.pump();
    EXPECT_EQ(s.client.errors, 0);
}

// Qtractor opens a project: it loads the state, and answers the instance's
// call to reread its values by reading the state and loading it back. The
// project is where the undo history starts, as a fresh instance's defaults
// are: the change log shows no step, undo does not go back to the defaults,
// and the user's own preset load stays undoable, back to the project.
TEST(VSTEditorHostCalls, AProjectTheHostOpensIsWhereTheUndoHistoryStarts)
{
    X11_REQUIRE_DISPLAY();
    // The project: a curve point dragged and Gain set, in an instance of
    // its own; the change log of a fresh instance.
    std::vector<uint8_t> project;
    int freshLog = 0;
    {
        Session author(true);
        ASSERT_TRUE(author.ready);
        author.start();
        ASSERT_TRUE(author.openEditor());
        freshLog = author.changeLogHeight();
        ASSERT_GT(freshLog, 0);
        author.click(kSecondHarmonicX, kSecondHarmonicY);
        author.drag(kFirstPointX, kFirstPointY, kFirstPointX, kFirstPointY - 40);
        ASSERT_EQ(author.controller->setParamNormalized(bundletest::kGainId, 0.8), kResultTrue);
        project = author.state();
    }

    Session s(true);
    ASSERT_TRUE(s.ready);
    s.handler.component = s.component;
    s.start();
    ASSERT_NE(s.state(), project);
    {
        vsthost::HostStream load;
        load.bytes = project;
        ASSERT_EQ(s.component->setState(&load), kResultOk);
    }
    // The state read back and loaded again was the one the instance held:
    // there was nothing more to reread.
    EXPECT_EQ(s.handler.restarts, std::vector<int32> {kParamValuesChanged});
    EXPECT_EQ(s.state(), project);
    const double gain = s.controller->getParamNormalized(bundletest::kGainId);
    EXPECT_DOUBLE_EQ(gain, 0.8);

    ASSERT_TRUE(s.openEditor());
    EXPECT_EQ(s.changeLogHeight(), freshLog);
    for (int k = 0; k < 2; ++k)
        s.click(kUndoX, kUndoY);
    EXPECT_EQ(s.state(), project);
    EXPECT_DOUBLE_EQ(s.controller->getParamNormalized(bundletest::kGainId), gain);

    s.choosePreset(kFactoryBank, kTubeDrive);
    EXPECT_NE(s.state(), project);
    EXPECT_GT(s.changeLogHeight(), freshLog);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        s.click(kUndoX, kUndoY);
        EXPECT_EQ(s.state(), project);
        EXPECT_DOUBLE_EQ(s.controller->getParamNormalized(bundletest::kGainId), gain);
    }
    s.closeEditor();
    s.client.pump();
    EXPECT_EQ(s.client.errors, 0);
}
