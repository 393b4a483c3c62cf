// A long session of two instances of the product in one process, as a Linux
// DAW plays it through the VST3 interfaces: each editor the VST3 view
// attached into a host window of the test's connection with its frame's run
// loop, closed and opened again while audio plays; between the blocks the
// host stops and starts processing and switches the instances off and on,
// saves and restores their state (a project save, an undo), automates
// Oversampling, Bypass and the program list through its parameters, sets a
// value through the controller, and hands the editor's edits (performEdit)
// back to the processor as points; the editor changes Oversampling, steps
// programs, switches A/B and undoes through its own bindings. Afterwards
// each instance holds on its audio side what a fresh instance given its
// saved state holds, with its editor open and with it closed (the
// visualisation sources and listeners, the parameter and registry listeners
// of the editor's client, the client queues, the processes and modules that
// run with the lengths of the lists its callback walks, the meters that
// measure, the spare idle); its editor opened again while playing has the
// callbacks rebuild what a fresh instance's does; and the host's run loops
// and the main-thread loop carry what they carried before the session, and
// nothing once both editors are closed.
//
// These tests load the product's shared tree, which the fixture tests of
// this program must not see: they run in a process of their own (CTest
// "AudioVSTEditorSession").
#include "../Product/ProductSessionSupport.h"
#include "../VST/BundleTestSupport.h"
#include "AttachedEditor.h"
#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"

#include "Audio/AudioInterfaceClient.h"
#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VSTRunLoop.h"
#include "Platform/MainLoop.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Presets/PluginControl.h"
#include "UI/Window/WindowRenderer.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32_t kSessionBlock = 512;

// One track of the host with the product's instance on it, its editor
// attached or not.
struct Track {
    explicit Track(x11test::TestClient& connection, int32_t left) : client(connection), place {left, 20, 1200, 900}
    {
        EXPECT_EQ(producttest::sharedTreeError(), "");
        FUnknown* unknown = dax::CAudioWrapperVST3::createInstance(nullptr);
        if (!unknown)
            return;
        unknown->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        unknown->release();
        vst = static_cast<dax::CAudioWrapperVST3*>(processor);
        if (vst->initialize(&app) != kResultOk) {
            vst = nullptr;
            return;
        }
        vst->setComponentHandler(&handler);
        live().push_back(this);
    }
    ~Track()
    {
        live().erase(std::remove(live().begin(), live().end(), this), live().end());
        closeEditor();
        if (vst) {
            stop();
            vst->setComponentHandler(nullptr);
            vst->terminate();
        }
        if (processor)
            processor->release();
    }
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    void start()
    {
        ProcessSetup setup {kRealtime, kSample32, kSessionBlock, 48000.0};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        EXPECT_EQ(vst->setActive(true), kResultOk);
        EXPECT_EQ(processor->setProcessing(true), kResultOk);
        playing = true;
    }
    void stop()
    {
        if (!playing)
            return;
        EXPECT_EQ(processor->setProcessing(false), kResultOk);
        EXPECT_EQ(vst->setActive(false), kResultOk);
        playing = false;
    }
    // The transport stopped and started again, as hosts do around edits.
    void restartProcessing()
    {
        EXPECT_EQ(processor->setProcessing(false), kResultOk);
        EXPECT_EQ(processor->setProcessing(true), kResultOk);
    }
    // Switched off and on, as hosts do when a project or editor reopens.
    void restartActive()
    {
        stop();
        EXPECT_EQ(vst->setActive(true), kResultOk);
        EXPECT_EQ(processor->setProcessing(true), kResultOk);
        playing = true;
    }

    bool openEditor()
    {
        auto* view = static_cast<dax::CAudioWrapperVST3Editor*>(vst->createView(ViewType::kEditor));
        editor = std::make_unique<editortest::AttachedEditor>(view, client, place);
        if (!view || editor->attach() != kResultTrue)
            return false;
        dax::CWindowRenderer* r = view->renderer();
        if (!r)
            return false;
        // Until it painted once: the loop that carries the process's editors
        // may be another editor's.
        for (int32_t pass = 0; pass < 2500 && r->paintCounter == 0; ++pass)
            for (Track* t : live())
                if (t->editor)
                    t->editor->frame.loop.runOnce(1);
        return r->paintCounter > 0;
    }
    void closeEditor() { editor.reset(); }
    dax::CObject* ui() const { return editor ? editor->editor->uiRootObject() : nullptr; }
    // One pass of every open editor's host run loop: the process's editors
    // share one main-thread loop, which rides on the first one's.
    static void pump()
    {
        for (Track* t : live())
            if (t->editor)
                t->editor->frame.loop.runOnce(0);
    }
    static std::vector<Track*>& live()
    {
        static std::vector<Track*> tracks;
        return tracks;
    }
    // The registrations every editor's host run loop holds now.
    static size_t registrations()
    {
        size_t n = 0;
        for (Track* t : live())
            n += t->editor ? t->editor->frame.registrations() : 0;
        return n;
    }

    // Blocks of a 1 kHz sine; the editor's edits performed since the last
    // block reach the processor as points, as the host passes them on, and
    // the host's run loop runs every fourth block.
    void play(int32_t blocks, Track* other = nullptr)
    {
        for (int32_t i = 0; i < blocks; ++i) {
            playBlock();
            if (other)
                other->playBlock();
            if (i % 4 == 3)
                pump();
        }
    }
    void playBlock()
    {
        for (const auto& e : handler.edits)
            if (e.kind == 'p')
                changes.add(e.id, 0, e.value);
        handler.edits.clear();
        EXPECT_EQ(bundletest::Plugin::processBlock(processor, &changes, input, output, kSessionBlock), kResultOk);
        changes.clear();
    }

    // The editor's own bindings, as the user uses them; false without an
    // editor or binding.
    bool edit(const char* bridgeName, double value)
    {
        auto* bridge = ui() ? dynamic_cast<dax::CParamBridge*>(ui()->findObject(dax::CString(bridgeName))) : nullptr;
        if (!bridge)
            return false;
        bridge->beginChange(0, false, 0, nullptr, 0, false);
        bridge->setValues(0, 0, &value);
        bridge->submitChange();
        pump();
        return true;
    }
    dax::CAudioInterfaceClient* interfaceClient() const
    {
        auto* c = ui() ? dynamic_cast<dax::CPluginControl*>(ui()->findObject("ui.plugin-control")) : nullptr;
        return c ? dynamic_cast<dax::CAudioInterfaceClient*>(c->interfaceClient.resolve()) : nullptr;
    }
    bool stepProgram(int32_t program)
    {
        auto* c = ui() ? dynamic_cast<dax::CPluginControl*>(ui()->findObject("ui.plugin-control")) : nullptr;
        dax::CAudioInterfaceClient* cl = interfaceClient();
        if (!c || !cl)
            return false;
        cl->setCurrentProgram(c->registryListenerId, program);
        pump();
        return true;
    }
    // The editor's A/B switch.
    bool ab()
    {
        auto* c = ui() ? dynamic_cast<dax::CPluginControl*>(ui()->findObject("ui.plugin-control")) : nullptr;
        if (!c || !daxtest::takeText(c->runEvent(dax::CString("on-ab"))).empty())
            return false;
        pump();
        return true;
    }
    bool undo()
    {
        dax::CAudioInterfaceClient* cl = interfaceClient();
        if (!cl || cl->undoPosition == 0)
            return false;
        cl->setUndoHistoryPos(int32_t(cl->undoPosition) - 1);
        pump();
        return true;
    }

    // The host's automation point for one of its parameters (a plain value
    // of its steps for a stepped one) in the next block.
    void automate(ParamID id, double plain)
    {
        Parameter* p = vst->getParameterObject(id);
        const double steps = p && p->getInfo().stepCount > 0 ? double(p->getInfo().stepCount) : 1.0;
        changes.add(id, 0, plain / steps);
    }

    std::vector<uint8_t> state()
    {
        vsthost::HostStream s;
        EXPECT_EQ(vst->getState(&s), kResultOk);
        return s.bytes;
    }
    void restore(const std::vector<uint8_t>& bytes)
    {
        vsthost::HostStream s;
        s.bytes = bytes;
        EXPECT_EQ(vst->setState(&s), kResultOk);
    }

    x11test::TestClient& client;
    editortest::HostPlace place;
    vsthost::HostApplication app;
    vsthost::HostComponentHandler handler;
    vsthost::HostParameterChanges changes;
    IAudioProcessor* processor = nullptr;
    dax::CAudioWrapperVST3* vst = nullptr;
    std::unique_ptr<editortest::AttachedEditor> editor;
    bool playing = false;
    bundletest::Channels input = producttest::sine(2, 48000.0, 1000.0, 0.25, size_t(kSessionBlock));
    bundletest::Channels output {2, std::vector<float>(size_t(kSessionBlock))};
};

// Eight rounds of the two tracks played side by side: the first editor
// changes Oversampling through its modes (hand-overs), undoes one change,
// steps programs and switches A/B and back; the host automates the second's
// Oversampling and program list, Bypasses both and sets the first's Gain
// through the controller; it saves both states, restores one as an undo, stops and
// starts processing, switches both off and on, and closes and opens both
// editors again while they play. Both end at 1X. The edits and calls the
// instances refused, counted.
int32_t playSession(Track& a, Track& b)
{
    int32_t refused = 0;
    auto did = [&](bool done) { refused += done ? 0 : 1; };
    int32_t program = 0;
    for (int32_t round = 0; round < 8; ++round) {
        const std::vector<uint8_t> saved = b.state();
        for (int32_t k = 0; k < 8; ++k) {
            did(a.edit("ui.oversampling-bridge", double(1 + (k + round) % 4)));
            b.automate(bundletest::kOversamplingId, double((k + round + 1) % 4));
            a.play(3 + k % 5, &b);
            if (k == 5) {
                did(a.undo());
                a.play(3, &b);
            }
            if (k % 2 == 1) {
                program = (program + 1) % 8;
                did(a.stepProgram(program));
                b.automate(bundletest::kProgramId, double(program));
                a.play(4, &b);
            }
            if (k == 3) {
                a.restartProcessing();
                b.restartProcessing();
                a.play(3, &b);
            }
        }
        did(a.edit("ui.oversampling-bridge", 1.0));
        b.automate(bundletest::kOversamplingId, 0.0);
        did(a.vst->setParamNormalized(bundletest::kGainId, bundletest::gainValue(round % 2 ? -3.0 : 0.0)) == kResultOk);
        did(a.ab());
        a.play(6, &b);
        did(a.ab());
        a.play(6, &b);
        a.automate(bundletest::kBypassId, 1.0);
        b.automate(bundletest::kBypassId, 1.0);
        a.play(5, &b);
        a.automate(bundletest::kBypassId, 0.0);
        b.automate(bundletest::kBypassId, 0.0);
        a.play(5, &b);
        b.restore(saved);
        a.play(4, &b);
        a.restartActive();
        b.restartActive();
        a.play(4, &b);
        a.closeEditor();
        b.closeEditor();
        a.play(12, &b);
        did(a.openEditor());
        did(b.openEditor());
        a.play(12, &b);
    }
    b.automate(bundletest::kOversamplingId, 0.0);
    did(a.edit("ui.oversampling-bridge", 1.0));
    a.play(40, &b);
    return refused;
}

using producttest::Held;
using producttest::differences;

Held heldBy(Track& t)
{
    return producttest::heldBy(t.vst, [&](int32_t blocks) { t.play(blocks); });
}

// The container rebuilds the audio callbacks make while the editor opens
// and over the four blocks after it, with audio playing.
int64_t rebuildsOfAReopen(Track& t)
{
    const int64_t before = producttest::rebuildsOf(t.vst->mainTree).builds;
    EXPECT_TRUE(t.openEditor());
    t.play(4);
    return producttest::rebuildsOf(t.vst->mainTree).builds - before;
}

} // namespace

TEST(VSTEditorSession, TwoInstancesPlayedLongHoldWhatFreshInstancesInTheirStatesHold)
{
    X11_REQUIRE_DISPLAY();
    x11test::TestClient client;
    Track a(client, 20), b(client, 700);
    ASSERT_TRUE(a.vst && b.vst);
    a.start();
    b.start();
    const size_t timersIdle = dax::platform::mainLoop().timerCount();
    ASSERT_TRUE(a.openEditor());
    ASSERT_TRUE(b.openEditor());
    a.play(8, &b);
    const size_t registrationsBefore = Track::registrations();
    const size_t timersBefore = dax::platform::mainLoop().timerCount();
    EXPECT_EQ(playSession(a, b), 0) << "edits and calls the instances refused";

    for (Track* t : {&a, &b}) {
        SCOPED_TRACE(t == &a ? "the first instance" : "the second instance");
        const Held sessionOpen = heldBy(*t);
        t->closeEditor();
        const Held sessionClosed = heldBy(*t);

        Track fresh(client, 400);
        ASSERT_NE(fresh.vst, nullptr);
        fresh.restore(t->state());
        fresh.start();
        const Held freshClosed = heldBy(fresh);
        const int64_t freshReopen = rebuildsOfAReopen(fresh);
        const Held freshOpen = heldBy(fresh);

        EXPECT_EQ(differences(sessionOpen, freshOpen), "") << "the editor open";
        EXPECT_EQ(differences(sessionClosed, freshClosed), "") << "the editor closed";
        EXPECT_EQ(sessionOpen.heardMeasuring, 68);
        EXPECT_EQ(sessionClosed.heardMeasuring, 0);
        EXPECT_EQ(sessionOpen.counts.at("hand-over phase"), 0);
        fresh.closeEditor();
        // Opened again while playing, the editor has the callbacks rebuild
        // what they rebuild for the fresh instance's.
        EXPECT_EQ(rebuildsOfAReopen(*t), freshReopen);
    }
    // The host's run loops and the main-thread loop carry for the two
    // editors what they carried for them before the session.
    EXPECT_EQ(Track::registrations(), registrationsBefore);
    EXPECT_EQ(dax::platform::mainLoop().timerCount(), timersBefore);
    // With both closed, nothing of theirs is left on the loops.
    a.closeEditor();
    b.closeEditor();
    EXPECT_EQ(dax::platform::mainLoop().timerCount(), timersIdle);
    EXPECT_EQ(dax::EditorHostLoop::instance().userCount(), 0u);
}
