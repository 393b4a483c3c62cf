// The host's audio thread through the built bundle: once an instance is set
// up and warm, its process calls allocate nothing from the system, also
// with parameter changes at random offsets (gain automation and the bypass
// switching the graph's body in and out) and varying block sizes; and on
// an audio thread of its own, from that thread's first call on, while the
// programs change from the main thread, through the process call's queue
// and by state loads.
#include "../VST/BundleTestSupport.h"
#include "AllocCounting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace alloccount;
using namespace bundletest;

TEST(AudioThreadAlloc, PluginProcessAllocatesNothingOnceWarm)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    ASSERT_NE(module().factory(), nullptr) << module().error;
    long setUp = 0;
    Plugin* p = nullptr;
    {
        // The hook sees what the module allocates: making an instance does.
        Counting c;
        p = new Plugin();
        setUp = c.count();
    }
    EXPECT_GT(setUp, 0);
    ASSERT_TRUE(p->ok());
    ASSERT_EQ(p->arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    p->start(48000.0, 1024);
    std::mt19937 random(3);
    Channels in = ramps(2, 1024), out = channels(2, 1024, 0.0f);
    long total = 0;
    for (int round = 0; round < 60; ++round) {
        const int32_t n = 1 + int32_t(random() % 1024);
        // The queues are filled by the host before the call (not counted).
        for (int k = 0; k < 8; ++k)
            p->changes.add(0, int32_t(random() % uint32_t(n)), double(random() % 1000) / 999.0);
        p->changes.add(1, int32_t(random() % uint32_t(n)), round % 4 < 2 ? 1.0 : 0.0);
        long count;
        {
            Counting c;
            p->run(in, out, n);
            count = c.count();
        }
        if (round >= 20) // after warm-up: every kind of change has happened
            total += count;
    }
    EXPECT_EQ(total, 0);
    delete p;
#endif
}

#if H13_ALLOC_HOOK
namespace {

// The host parameter whose title is title (-1 when there is none), and its
// step count.
int32_t parameterId(IEditController* controller, const char* title, int32& steps)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info {};
        if (controller->getParameterInfo(i, info) == kResultOk && ascii(info.title) == title) {
            steps = info.stepCount;
            return int32_t(info.id);
        }
    }
    return -1;
}

// Fills every channel with noise in [-0.5, 0.5].
void fillNoise(Channels& in, std::mt19937& random)
{
    for (auto& c : in)
        for (float& v : c)
            v = float(int32_t(random() % 2001) - 1000) / 2000.0f;
}

// One process call of n samples; returns the system allocations it made.
long countedRun(Plugin& p, Channels& in, Channels& out, int32_t n)
{
    Counting c;
    p.run(in, out, n);
    return c.count();
}

} // namespace
#endif

TEST(AudioThreadAlloc, ProductAllocatesNothingAfterItsFirstSecond)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    // The whole product at 48 kHz in blocks of 512: a saturating program
    // (its curves, 32 bands, saturation on), the output gain automated in
    // every block and the oversampling mode set once. After the first
    // second nothing is taken from the system.
    ASSERT_NE(module().factory(), nullptr) << module().error;
    Plugin p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    p.start(48000.0, 512);
    // A program is chosen through the controller (the process call's queue
    // carries no program changes).
    int32 programSteps = 0;
    const int32_t program = parameterId(p.controller, "Program", programSteps);
    ASSERT_GE(program, 0);
    ASSERT_GE(programSteps, 3);
    p.controller->setParamNormalized(ParamID(program), 3.0 / double(programSteps)); // "Tube Drive"
    p.changes.add(2, 0, 0.5); // 2X
    std::mt19937 random(9);
    Channels in = channels(2, 512, 0.0f), out = channels(2, 512, 0.0f);
    long total = 0;
    const int blocksPerSecond = 48000 / 512;
    for (int block = 0; block < 4 * blocksPerSecond; ++block) {
        fillNoise(in, random);
        for (int k = 0; k < 4; ++k)
            p.changes.add(0, int32_t(random() % 512u), 0.5 + double(random() % 100) / 1000.0);
        const long count = countedRun(p, in, out, 512);
        if (block >= blocksPerSecond)
            total += count;
    }
    EXPECT_EQ(total, 0);
#endif
}

TEST(AudioThreadAlloc, ProductModeSwitchesAndProgramChangesAllocateNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    // The oversampling mode switched by automation (the process call's
    // queue, at a random offset), and every factory program chosen as a host
    // chooses it, by a controller call between two blocks (the host's main
    // thread, not counted). After the first second at the defaults no
    // process call takes anything from the system, also not the first
    // switch to each mode nor the first use of each program (set-up brought
    // the pools to their peak, crossfaded every band once and brought in the
    // processes a program can add); leaving 1X builds the resamplers' stages
    // anew, with their FIR kernels, every time. Two passes: every switch and
    // program for the first time, then again.
    ASSERT_NE(module().factory(), nullptr) << module().error;
    Plugin p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    int32 modeSteps = 0, programSteps = 0;
    const int32_t mode = parameterId(p.controller, "Oversmp", modeSteps);
    const int32_t program = parameterId(p.controller, "Program", programSteps);
    ASSERT_GE(mode, 0);
    ASSERT_GE(program, 0);
    ASSERT_GE(programSteps, 9);
    p.start(48000.0, 512);
    std::mt19937 random(11);
    Channels in = channels(2, 512, 0.0f), out = channels(2, 512, 0.0f);
    std::string where;
    long total = 0;
    auto run = [&](int blocks, const std::string& what, bool counted) {
        for (int b = 0; b < blocks; ++b) {
            fillNoise(in, random);
            const long count = countedRun(p, in, out, 512);
            if (count > 0 && counted) {
                where += what + " (block " + std::to_string(b) + "): " + std::to_string(count) + "; ";
                total += count;
            }
        }
    };
    // Normalised values of Auto, 1X, 2X, 4X, 8X.
    const char* const names[] = {"Auto", "1X", "2X", "4X", "8X"};
    auto pass = [&]() {
        for (int m : {4, 1, 3, 0, 2, 4, 2, 1, 3, 1}) {
            p.changes.add(ParamID(mode), int32_t(random() % 512u), double(m) / 4.0);
            run(20, std::string("switch to ") + names[m], true);
        }
        for (int32 k = programSteps; k >= 0; --k) {
            p.controller->setParamNormalized(ParamID(program), double(k) / double(programSteps));
            run(10, "program " + std::to_string(k), true);
            p.changes.add(ParamID(mode), int32_t(random() % 512u), k % 2 ? 1.0 : 0.5);
            run(10, "program " + std::to_string(k) + ", then " + (k % 2 ? "8X" : "2X"), true);
            p.changes.add(ParamID(mode), int32_t(random() % 512u), 0.25);
            run(10, "program " + std::to_string(k) + ", then 1X", true);
        }
    };
    run(48000 / 512, "", false); // the first second at the defaults
    pass(); // every mode and program for the first time
    pass();
    EXPECT_EQ(total, 0) << where;
#endif
}

TEST(AudioThreadAlloc, ProgramChangesAndStateLoadsWhileAudioRunsAllocateNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    // Audio runs on a thread of its own, as a host's does, started once the
    // instance is set up, while the programs change in each of the ways a
    // host changes them: by controller calls from the main thread, through
    // the process call's parameter queue (filled by the audio thread between
    // its blocks, with the Gain automated after the program's point in every
    // block, which the instance keeps for after the switch), and by loading,
    // from the main thread, a state saved with each program. No process call of that thread takes anything from the
    // system, from its very first on: the first second at the defaults, then
    // every program for the first time and again.
    ASSERT_NE(module().factory(), nullptr) << module().error;
    enum class Way { kController, kQueue, kState };
    const std::pair<Way, const char*> ways[] = {
        {Way::kController, "controller"}, {Way::kQueue, "queue"}, {Way::kState, "state"}};
    for (const auto& [way, name] : ways) {
        Plugin p;
        ASSERT_TRUE(p.ok()) << name;
        ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue) << name;
        int32 programSteps = 0;
        const int32_t program = parameterId(p.controller, "Program", programSteps);
        ASSERT_GE(program, 0) << name;
        ASSERT_GE(programSteps, 9) << name;
        auto normalised = [&](int32 k) { return double(k) / double(programSteps); };
        // Each program's state, saved before processing starts.
        std::vector<std::vector<uint8_t>> states;
        if (way == Way::kState) {
            for (int32 k = 0; k <= programSteps; ++k) {
                p.controller->setParamNormalized(ParamID(program), normalised(k));
                flush(p);
                states.push_back(saveState(p));
            }
            p.controller->setParamNormalized(ParamID(program), 0.0);
            flush(p);
        }
        p.start(48000.0, 512);
        // The program the main thread asks the audio thread to queue (-1:
        // none), and the blocks the audio thread has run.
        std::atomic<int32_t> queued {-1};
        std::atomic<int> blocks {0};
        std::atomic<bool> stop {false};
        long total = 0;
        std::string where;
        std::thread audio([&] {
            std::mt19937 random(13);
            Channels in = channels(2, 512, 0.0f), out = channels(2, 512, 0.0f);
            for (int b = 0; !stop.load(); ++b) {
                fillNoise(in, random);
                const int32_t k = queued.exchange(-1);
                if (k >= 0)
                    p.changes.add(ParamID(program), int32_t(random() % 512u), normalised(k));
                if (way == Way::kQueue)
                    p.changes.add(kGainId, 511, double(random() % 1000) / 999.0);
                const long count = countedRun(p, in, out, 512);
                if (count > 0) {
                    total += count;
                    where += "block " + std::to_string(b) + ": " + std::to_string(count) + "; ";
                }
                blocks.fetch_add(1);
            }
        });
        auto waitBlocks = [&](int n) {
            const int until = blocks.load() + n;
            while (blocks.load() < until)
                std::this_thread::yield();
        };
        waitBlocks(48000 / 512);
        for (int pass = 0; pass < 2; ++pass)
            for (int32 k = programSteps; k >= 0; --k) {
                if (way == Way::kController)
                    p.controller->setParamNormalized(ParamID(program), normalised(k));
                else if (way == Way::kQueue)
                    queued.store(k);
                else
                    EXPECT_EQ(loadState(p, states[size_t(k)]), kResultOk) << name << " " << k;
                waitBlocks(10);
            }
        stop.store(true);
        audio.join();
        EXPECT_EQ(total, 0) << name << ": " << where;
    }
#endif
}
