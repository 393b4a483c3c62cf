// The whole channel in one process: an instance's base over its parameter
// collector and registries, an editor's client polled by the main-thread
// loop, and an audio thread that takes the parameter changes over block by
// block and posts meter records showing the gain it runs with. The client
// lists the presets, listens to parameters, changes the gain inside an undo
// entry, undoes and redoes it and selects a program; every message crosses
// the channel as its bytes, and each change comes back in the meters.
#include "VizTestSupport.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace dax;
using namespace ifacetest;
using namespace viztest;

namespace {

class MeterDisplay : public CAudioInterfaceVizProcessor {
public:
    void startViz() override { }
    void stopViz() override { }
    void clearViz() override { }
    ErrorChain* processVizData(CInputStream& reader) override
    {
        auto& r = static_cast<CMemoryReader&>(reader);
        const Body body = readBody(r.data() + r.position(), r.size() - r.position());
        if (!body.error.empty())
            return DAX_NEW_ERROR("Bad viz-data body: %1.", CString(body.error.c_str()));
        for (double level : levelsOf(body, "modMeterIn"))
            levels.push_back(level);
        return nullptr;
    }
    ErrorChain* processExportSlotNames(CInputStream&) override { return nullptr; }
    std::vector<double> levels;
};

// The audio side: blocks of 512 samples at 48 kHz, as fast as the test runs.
class AudioThread {
public:
    explicit AudioThread(Instance& inst) : inst(inst)
    {
        {
            platform::SpinLockGuard guard(inst.env->syncLock);
            inst.env->isProcessing = true;
        }
        gain = inst.param("gain");
        source = inst.viz->getVizSource("modMeterIn");
        thread = std::thread([this] { run(); });
    }
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        double time = 0.0;
        while (!stop.load()) {
            ParamUpdateQueue* queue = inst.collector->takeUpdateQueue();
            if (queue) {
                inst.collector->applyQueuedUpdates(queue);
                paramUpdateQueueFree(queue);
                delete queue;
            }
            inst.viz->runBlockHandover();
            const double* g = gain->audioStorage.getGroup(0);
            auto* record = meter(g && gain->audioStorage.getElementCount(0) ? g[0] : -1.0);
            record->time = time;
            inst.viz->postVizData(source, record);
            time += 512.0 / 48000.0;
            {
                platform::SpinLockGuard guard(inst.env->syncLock);
                inst.env->timePosition = time;
                inst.env->blockEndTime = time;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    Instance& inst;
    CAudioParam* gain = nullptr;
    VizSource* source = nullptr;
    std::atomic<bool> stop {false};
    std::thread thread;
};

} // namespace

TEST(InterfaceEndToEnd, AnEditorDrivesTheInstanceAndSeesItsMeters)
{
    Instance inst;
    ASSERT_EQ(inst.error, "");
    Editor editor(inst, 60);
    ASSERT_EQ(editor.error, "");
    CAudioInterfaceClient* client = editor.client;
    MeterDisplay display;
    client->setVizProcessor(&display);

    // Pumps the editor, asking for meters each frame, until done() holds.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int frame = 0; frame < 20000; ++frame) {
            if (done())
                return true;
            client->requestVizData(60);
            pump();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return done();
    };
    auto lastLevel = [&] { return display.levels.empty() ? -12345.0 : display.levels.back(); };

    AudioThread audio(inst);
    client->listenViz(-1, "modMeterIn");

    RecordingRegistryListener presets;
    uint32_t registryId = 0;
    client->listenRegistry("plugin.param-registry", &presets, registryId);
    RecordingParamListener gain, curve;
    const uint32_t gainId = client->listenParam("plugin.modMain.gain", &gain);
    client->listenParam("plugin.modMain.curve", &curve);
    ASSERT_TRUE(pumpUntil([&] { return !gain.updates.empty() && !curve.updates.empty() && lastLevel() == 0.0; }));
    ASSERT_GE(presets.lists.size(), 2u);
    EXPECT_EQ(presets.lists[0].substr(0, 15), "session r463 0 ");
    EXPECT_EQ(gain.events.front(), "info");
    EXPECT_EQ(curve.updates.back().values, (std::vector<double> {1, 2, 3}));
    EXPECT_EQ(client->undoTitles.count(), 1);

    // A change inside an undo entry reaches the audio side and the meters.
    const uint32_t undo = client->createUndoData("Gain change", false, 0);
    CAudioParamUpdate u;
    double six = 6.0;
    u.elementCount = 1;
    u.values = &six;
    client->changeParam(gainId, u, undo);
    client->submitUndoData(undo, "");
    ASSERT_TRUE(pumpUntil([&] { return lastLevel() == 6.0 && client->undoTitles.count() == 2; }));
    EXPECT_EQ(daxtest::str(client->undoTitles[1]), "Gain change");
    EXPECT_EQ(gain.updates.back().values, std::vector<double> {6.0});

    client->setUndoHistoryPos(0);
    ASSERT_TRUE(pumpUntil([&] { return lastLevel() == 0.0 && client->undoPosition == 0; }));
    EXPECT_EQ(gain.updates.back().values, std::vector<double> {0.0});
    client->setUndoHistoryPos(1);
    ASSERT_TRUE(pumpUntil([&] { return lastLevel() == 6.0 && client->undoPosition == 1; }));

    // Another program: its own (empty) history and its values.
    client->setCurrentProgram(registryId, 3);
    ASSERT_TRUE(
        pumpUntil([&] { return lastLevel() == 0.0 && presets.lists.back().substr(0, 15) == "session r463 3 "; }));
    EXPECT_EQ(client->undoTitles.count(), 1);

    // The audio side never ran with anything but the values set.
    for (double level : display.levels)
        EXPECT_TRUE(level == 0.0 || level == 6.0) << level;
}
