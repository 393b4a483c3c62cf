// Two instances of the product in one process, as a host runs them: after
// each instance's first second, its audio thread takes nothing from the
// system at any oversampling mode switch, any factory program, any routing
// preset or any meter setting, each counted from its first use, in the
// first instance and then in the second (which finds the process-wide pools
// as the first one left them). The product loads its own shared tree and
// the two instances must be the process's first, so this runs as a CTest
// entry of its own (AudioRealtimeInstances). A user's changes come far
// apart next to the pooled allocator's refill thread: each starts with the
// reserves that the refill thread keeps back at their depth.
#include "../Product/ProductTestSupport.h"
#include "AllocCounting.h"
#include "Audio/AudioPreset.h"
#include "Audio/AudioVizCollector.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "support/PoolReserves.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace alloccount;

namespace {

constexpr int32_t kBlock = 512;

// The routing registry's presets as the product ships them.
std::vector<std::unique_ptr<dax::CAudioPresetBank>> routingPresets()
{
    std::vector<std::unique_ptr<dax::CAudioPresetBank>> banks;
    dax::ByteBuffer bytes;
    dax::appDataGlobal().loadItem("routing-presets-sys", bytes, dax::kBankListRecordId, false);
    dax::CMemoryReader reader(bytes.data, int32_t(bytes.size));
    uint32_t count = 0;
    if (reader.read(&count, 4) != nullptr)
        return banks;
    for (uint32_t k = 0; k < count; ++k) {
        auto bank = std::make_unique<dax::CAudioPresetBank>();
        if (dax::ErrorChain* e = bank->load(reader)) {
            dax::freeErrorChain(e);
            break;
        }
        banks.push_back(std::move(bank));
    }
    return banks;
}

// A host's audio thread: runs one task at a time for the caller, who waits.
class AudioThread {
public:
    AudioThread() : thread([this] { loop(); }) { }
    ~AudioThread()
    {
        call(nullptr);
        thread.join();
    }
    // Runs task on the audio thread (a null task ends the thread).
    void call(const std::function<void()>& task)
    {
        std::unique_lock<std::mutex> lock(mutex);
        pending = &task;
        stop = !task;
        ready.notify_all();
        done.wait(lock, [this] { return pending == nullptr; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ready.wait(lock, [this] { return pending != nullptr; });
            if (stop) {
                pending = nullptr;
                done.notify_all();
                return;
            }
            (*pending)();
            pending = nullptr;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable ready, done;
    const std::function<void()>* pending = nullptr;
    bool stop = false;
    std::thread thread;
};

// One instance driven block by block on the audio thread, its allocations
// counted per block there; set-up and changes are made between blocks on
// this thread, as the host's main thread and the editor make them (not
// counted).
struct Driven {
    explicit Driven(std::mt19937& random) : random(random)
    {
        if (!p.error.empty())
            return;
        p.wrapper->setHostChannelCounts(2, 0, 2);
        p.start(48000.0);
        viz = p.wrapper->treeContext.vizCollector;
    }

    // Runs blocks of noise; adds what they allocated to where.
    void run(int32_t blocks, const std::string& what, bool counted = true)
    {
        if (!daxtest::reservesRefilled())
            where += "the reserves were not refilled before " + what + "; ";
        for (int32_t b = 0; b < blocks; ++b) {
            for (auto& c : in)
                for (float& v : c)
                    v = float(int32_t(random() % 2001) - 1000) / 2000.0f;
            // The editor takes the meters' records between blocks.
            dax::CWriteSeqBuffer body;
            dax::freeErrorChain(viz->saveVizData(body, 30.0));
            long n = 0;
            audio.call([&] {
                Counting c;
                p.run(in, out, kBlock);
                n = c.count();
            });
            if (counted && n > 0)
                where += name + ", " + what + " (block " + std::to_string(b) + "): " + std::to_string(n) + "; ";
        }
    }

    producttest::Product p;
    AudioThread audio;
    std::mt19937& random;
    std::string name;
    std::string where;
    dax::CAudioVizCollector* viz = nullptr;
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(2, std::vector<float>(kBlock));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(kBlock));
};

// Every meter source of the product watched (true) or not.
void watchMeters(dax::CAudioVizCollector* viz, bool on)
{
    for (const char* source : {"plugin.modMain.modMeterIn", "plugin.modMain.modMeterOut",
             "plugin.modMain.modMeterIODiff", "plugin.modMain.modVarnelle.modMeterOut",
             "plugin.modMain.modVarnelle.modVarnBand.mod.modMeterIn",
             "plugin.modMain.modVarnelle.modVarnBand.mod.modMeterOut"}) {
        dax::VizSource* s = viz->getVizSource(source);
        if (on)
            viz->listenSource(s);
        else
            viz->unlistenSource(s);
    }
}

} // namespace

TEST(ProductInstancesAlloc, EveryProgramRoutingPresetModeAndMeterSettingInTwoInstances)
{
    // Under the sanitizers nothing is counted: the test runs only where the
    // pool keeps its own mode (DAX_POOL_MODE=pooled), for the thread
    // checker's sake and its reserves' checks.
    if (!kAllocHookActive && dax::poolPassesThrough())
        GTEST_SKIP() << "the allocation hook is left out under the sanitizers, and the pool passes through";
    ASSERT_EQ(producttest::sharedTreeError(), "");
    std::mt19937 random(17);
    Driven a(random), b(random);
    ASSERT_EQ(a.p.error, "");
    ASSERT_EQ(b.p.error, "");
    a.name = "first instance";
    b.name = "second instance";
    const auto routing = routingPresets();
    ASSERT_EQ(routing.size(), 1u);
    ASSERT_EQ(routing[0]->count(), 15);
    const int32_t perSecond = 48000 / kBlock;
    a.run(perSecond, "", false);
    b.run(perSecond, "", false);
    for (Driven* d : {&a, &b}) {
        dax::CAudioParamRegistry* programs = d->p.wrapper->paramRegistry;
        auto* io = dynamic_cast<dax::CAudioParamRegistry*>(d->p.wrapper->pluginObject->findChildByName("param-registry-io"));
        ASSERT_NE(io, nullptr);
        // Saturation first, on its own: it brings the saturators in.
        for (double on : {1.0, 0.0, 1.0, 0.0}) {
            d->p.setValues("param-group-mb.sat-enable", {on});
            d->run(10, on > 0.5 ? "saturation on" : "saturation off");
        }
        const char* const modes[] = {"Auto", "1X", "2X", "4X", "8X"};
        for (int m : {4, 1, 3, 0, 2, 4, 2, 1}) {
            d->p.setValues("oversampling", {double(m)});
            d->run(20, std::string("switch to ") + modes[m]);
        }
        for (int32_t k = programs->getProgramCount() - 1; k >= 0; --k) {
            programs->setCurrentProgram(k, nullptr);
            d->run(10, "program " + std::to_string(k));
            d->p.setValues("oversampling", {k % 2 ? 4.0 : 2.0});
            d->run(10, "program " + std::to_string(k) + " at " + (k % 2 ? "8X" : "2X"));
            d->p.setValues("oversampling", {1.0});
        }
        for (int32_t k = 0; k < routing[0]->count(); ++k) {
            io->applyNamedPreset(*routing[0]->preset(k), nullptr, false, 0);
            d->run(10, "routing preset " + std::to_string(k));
        }
        io->applyNamedPreset(*routing[0]->preset(0), nullptr, false, 0);
        watchMeters(d->viz, true);
        d->run(10, "meters watched");
        struct Timing {
            const char* param;
            double value;
        };
        for (const Timing& t : {Timing {"meter-rmstime", 3.0}, Timing {"meter-releasetime", 4.0},
                 Timing {"meter-peaktime", 9.0}, Timing {"meter-rmstime", 0.05}, Timing {"meter-rmstime", 5.0}}) {
            d->p.setValues(t.param, {t.value});
            d->run(10, std::string(t.param) + " " + std::to_string(t.value));
        }
        watchMeters(d->viz, false);
        d->run(5, "meters closed");
    }
    EXPECT_EQ(a.where, "");
    EXPECT_EQ(b.where, "");
}
