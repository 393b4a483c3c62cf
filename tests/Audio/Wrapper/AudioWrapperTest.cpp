// The wrapper through the fixture product: set-up and its checks, block
// processing in sub-blocks with parameter events, the floating-point mode,
// inputs and outputs, host-state setters, the state record, window size,
// edits, programs and the automatic routing.
#include "WrapperTestSupport.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/Processes/AudioProcessBase.h"
#include "Core/App/AppData.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/Log.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/System/WorkerThreadPool.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "Platform/ThreadRules.h"
#include "support/ErrorText.h"
#include "support/ProcessCounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <vector>
#include <xmmintrin.h>
#include <zlib.h>

using namespace dax;
using wrappertest::Instance;
using wrappertest::ProjectAttr;

namespace {

// Records the sub-blocks and the update steps.
class SubBlockWrapper : public wrappertest::TestWrapper {
public:
    // Notes the arguments before forwarding, so the base class still does the real work and the
    // recording changes nothing in the block. A block without events gives one entry here even
    // when it is cut into several sub-blocks.
    void beginSubBlock(bool withViz, int32_t n) override
    {
        updateSteps.push_back({withViz, n});
        CAudioWrapper::beginSubBlock(withViz, n);
    }
    // Takes the length and the thread's MXCSR register before the base class runs, which shows the
    // floating-point mode already in force when a sub-block starts.
    void runSubBlock(void* const* in, void* const* out, int32_t offset, int32_t n) override
    {
        subBlocks.push_back(n);
        csr.push_back(_mm_getcsr());
        CAudioWrapper::runSubBlock(in, out, offset, n);
    }
    // The visualisation flag and the length of each update step, in call order.
    std::vector<std::pair<bool, int32_t>> updateSteps;
    std::vector<int32_t> subBlocks;
    // MXCSR values, one per sub-block. run() does not clear this list as it does the others, so a
    // test that calls run() more than once must read from the back.
    std::vector<uint32_t> csr;
};

// Owns one recording wrapper for the length of a test. A test has to check that error is empty
// before it calls run(), because postInit() is left out when init() fails.
struct Recorded {
    Recorded()
    {
        // An EXPECT and not an ASSERT: GoogleTest's fatal assertions return from the function,
        // which a constructor does not allow.
        EXPECT_EQ(wrappertest::sharedTreeError(), "");
        w = new SubBlockWrapper();
        error = daxtest::takeText(w->init());
        if (error.empty())
            w->postInit();
    }
    ~Recorded() { delete w; }
    // Sends one planar 32-bit block through the wrapper. The input is 0.5 throughout and the
    // output starts at 9, so a sample that was not written stands out. Events queued before the
    // call stay queued and take part in the block.
    void run(int32_t channels, int32_t length, std::vector<std::vector<float>>* outCopy = nullptr)
    {
        std::vector<std::vector<float>> in(size_t(channels), std::vector<float>(size_t(length), 0.5f));
        std::vector<std::vector<float>> out(size_t(channels), std::vector<float>(size_t(length), 9.0f));
        std::vector<void*> ip, op;
        for (auto& c : in)
            ip.push_back(c.data());
        for (auto& c : out)
            op.push_back(c.data());
        // The channel counts come first and the format change after them. The records are cleared
        // last, so they hold what this block did and nothing from the preparation.
        w->setHostChannelCounts(channels, 0, channels);
        w->applyFormatChange();
        w->updateSteps.clear();
        w->subBlocks.clear();
        w->applied.clear();
        w->processHostBlock(ip.data(), op.data(), length);
        // The output buffers are local to this call, so a caller that wants the samples must get a
        // copy here.
        if (outCopy)
            *outCopy = out;
    }
    SubBlockWrapper* w = nullptr;
    std::string error;
};

} // namespace

// ---------------------------------------------------------------------------
// Set-up

TEST(WrapperSetup, ReadsTheProductSettings)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    EXPECT_EQ(w.pluginCode, 0x61626364u);
    EXPECT_EQ(w.version[0], 1);
    EXPECT_EQ(w.version[1], 6);
    EXPECT_EQ(w.version[2], 2);
    EXPECT_TRUE(w.hasTail);
    EXPECT_DOUBLE_EQ(w.tail, 0.4);
    EXPECT_EQ(w.getInternalChannelCount(), 8u);
    EXPECT_EQ(w.getGroupCount(), 8u);
    EXPECT_EQ(w.getInputChannelCount(), 1u);
    EXPECT_EQ(w.getOutputChannelCount(), 1u);
    EXPECT_TRUE(w.initialised);
    EXPECT_NE(w.modOutput, nullptr);
    EXPECT_NE(w.mainInput, nullptr);
    EXPECT_EQ(daxtest::str(w.pluginName), "Fixture");
    EXPECT_EQ(daxtest::str(w.vendorName), "Tester");
}

TEST(WrapperSetup, ChecksTheProductSettings)
{
    struct Case {
        const char* attr;
        const char* value;
        const char* errorPart; // "" when init succeeds
    };
    // The pairs sit on both sides of each limit: 1 and 16 internal channels pass while 0 and 17
    // fail, and 1 and 8 groups pass while 0 and 9 fail. Codes of three and five characters are
    // refused. A version of one part or of four is refused too, as is a part that is negative or
    // not a number.
    const Case cases[] = {
        {"plugin-intchannel-count", "0", "plugin-intchannel-count"},
        {"plugin-intchannel-count", "17", "plugin-intchannel-count"},
        {"plugin-intchannel-count", "1", ""},
        {"plugin-intchannel-count", "16", ""},
        {"plugin-group-count", "0", "plugin-group-count"},
        {"plugin-group-count", "9", "plugin-group-count"},
        {"plugin-group-count", "1", ""},
        {"plugin-group-count", "8", ""},
        {"plugin-code", "abc", "'abc'"},
        {"plugin-code", "abcde", "'abcde'"},
        {"app-version", "1", "Invalid version"},
        {"app-version", "1.2.3.4", "Invalid version"},
        {"app-version", "1.x", "Invalid version"},
        {"app-version", "1.-2", "Invalid version"},
        {"app-name", "", "Plug-in name is empty"},
        {"app-vendor", "", "Vendor name is empty"},
    };
    for (const Case& c : cases) {
        // The attribute must be in place before the Instance is built, because init reads it then.
        // Both objects live for one round, so a setting does not reach the next case.
        ProjectAttr attr(c.attr, c.value);
        Instance in;
        // The empty case needs its own branch: searching for an empty string succeeds in any text,
        // so the find below would accept every error message.
        if (c.errorPart[0] == 0)
            EXPECT_EQ(in.error, "") << c.attr << "=" << c.value;
        else
            EXPECT_NE(in.error.find(c.errorPart), std::string::npos) << c.attr << "=" << c.value << ": " << in.error;
    }
}

TEST(WrapperSetup, VersionAndTailForms)
{
    {
        // Two parts are enough for a version; the third then counts as 0.
        ProjectAttr attr("app-version", "1.6");
        Instance in;
        ASSERT_EQ(in.error, "");
        EXPECT_EQ(in.wrapper->version[2], 0);
    }
    // An empty setting means no tail and a length of 0. Text that is not a number still means
    // there is a tail, with 0.4 as its length, and a number is taken as it stands.
    const std::pair<const char*, double> tails[] = {{"", 0.0}, {"abc", 0.4}, {"2.5", 2.5}};
    for (const auto& t : tails) {
        ProjectAttr attr("plugin-tail", t.first);
        Instance in;
        ASSERT_EQ(in.error, "");
        EXPECT_EQ(in.wrapper->hasTail, t.first[0] != 0);
        EXPECT_DOUBLE_EQ(in.wrapper->tail, t.second) << t.first;
    }
}

TEST(WrapperSetup, InstancesGetTheirOwnNoiseSeeds)
{
    Instance a, b;
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    // The seeds count as different when at least one of the three state words differs, so the test
    // fails only when all three match.
    EXPECT_FALSE(a.wrapper->noiseState.s0 == b.wrapper->noiseState.s0 &&
        a.wrapper->noiseState.s1 == b.wrapper->noiseState.s1 && a.wrapper->noiseState.s2 == b.wrapper->noiseState.s2);
}

TEST(WrapperSetup, SecondInitAfterAFailureStartsAgain)
{
    // Built by hand and not through Instance, because the same object has to go through init()
    // twice.
    wrappertest::TestWrapper* w = new wrappertest::TestWrapper();
    {
        // The bad code holds only inside this scope. When it ends the fixture's own code applies
        // again, which the second init() depends on.
        ProjectAttr attr("plugin-code", "toolong");
        EXPECT_NE(daxtest::takeText(w->init()), "");
    }
    // The half-built instance is gone and the second attempt builds anew.
    EXPECT_EQ(daxtest::takeText(w->init()), "");
    w->postInit();
    EXPECT_NE(w->mainTree, nullptr);
    EXPECT_EQ(w->pluginCode, 0x61626364u);
    delete w;
}

namespace {

// A job of the worker pool, as an editor's render and preparation jobs are.
class IdleJob : public dax::CWorkerThread {
public:
    // Returns no error and does no work: the test is about the threads, not about what they run.
    dax::ErrorChain* run() override { return nullptr; }
};

} // namespace

TEST(WrapperSetup, TeardownReleasesTheParkedWorkerThreads)
{
    // Each instance's editor work parks worker threads for the next batch;
    // an instance that goes takes them with it, so 100 instances made and
    // destroyed leave the process's thread count where it began.
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    // Adds two jobs, starts both and gives their workers back, as one batch of editor work would.
    // An ASSERT in here leaves the lambda only, not the test.
    auto parkWorkers = [] {
        dax::CWorkerThreadPool pool;
        for (int k = 0; k < 2; ++k)
            ASSERT_EQ(daxtest::takeText(pool.addThread(new IdleJob())), "");
        for (int k = 0; k < pool.threadCount(); ++k)
            pool.threadAt(k)->startJob();
        pool.releaseWorkers();
    };
    // Threads that start with the first worker (a sanitizer's own) or with
    // the process's first instance (once, whichever test makes it) are
    // counted from the start; no worker is parked then.
    {
        // A throwaway instance, destroyed before the baseline is taken, so that threads made once
        // per process are already part of the count.
        Instance first;
        ASSERT_EQ(first.error, "");
    }
    parkWorkers();
    // The warm-up call has just parked workers. They must go before the count is read, or the
    // baseline would be too high and could hide a leak.
    dax::deleteParkedWorkerThreads();
    const int threads = daxtest::threadCount();
    for (int i = 0; i < 100; ++i) {
        Instance in;
        ASSERT_EQ(in.error, "");
        // The workers are parked while the instance is alive, since it is the instance's
        // destruction at the end of the round that has to release them.
        parkWorkers();
    }
    // Ending below the baseline is fine as well, hence less-or-equal; what must not happen is
    // growth over the 100 rounds.
    EXPECT_LE(daxtest::threadCountDownTo(threads), threads);
}

// ---------------------------------------------------------------------------
// Block processing

TEST(WrapperBlocks, LongBlockIsCutIntoSubBlocksOfAtMost512)
{
    Recorded r;
    ASSERT_EQ(r.error, "");
    r.run(2, 1300);
    // 1300 samples are 512 + 512 + 276. The cuts made for length alone bring no further update
    // step, so there is one step for the three sub-blocks, with the visualisation flag set.
    EXPECT_EQ(r.w->subBlocks, (std::vector<int32_t> {512, 512, 276}));
    ASSERT_EQ(r.w->updateSteps.size(), 1u);
    EXPECT_TRUE(r.w->updateSteps[0].first);
}

TEST(WrapperBlocks, EventsEndSubBlocksAndAreAppliedBeforeThem)
{
    Recorded r;
    ASSERT_EQ(r.error, "");
    // The events are queued out of order on purpose: the one at sample 0 comes after one at 100,
    // yet it must be applied first.
    r.w->addParamEvent({100, ParamEvent::kParamChange, 0, 0.5});
    r.w->addParamEvent({0, ParamEvent::kParamChange, 0, 0.25});
    r.w->addParamEvent({100, ParamEvent::kParamChange, 1, 0.0});
    r.w->addParamEvent({300, ParamEvent::kParamChange, 0, 1.0}); // beyond the block
    r.run(2, 256);
    // The event at 0 makes no empty sub-block, and the two at 100 share one cut, so 256 samples
    // become 100 + 156.
    EXPECT_EQ(r.w->subBlocks, (std::vector<int32_t> {100, 156}));
    ASSERT_EQ(r.w->updateSteps.size(), 2u);
    // The first update step of a host block carries the visualisation flag; the one that follows
    // the cut at sample 100 does not.
    EXPECT_TRUE(r.w->updateSteps[0].first);
    EXPECT_FALSE(r.w->updateSteps[1].first);
    // Pairs of sample offset and parameter. The event at 300 lies past the 256 samples and does
    // not appear.
    EXPECT_EQ(r.w->applied, (std::vector<std::pair<int32_t, int32_t>> {{0, 0}, {100, 0}, {100, 1}}));
    EXPECT_EQ(r.w->eventCount(), 0);
    // The event past the end is gone: the next block applies nothing.
    r.run(2, 64);
    EXPECT_TRUE(r.w->applied.empty());
}

// A host block record: its offline flag and events are taken; without buses
// the events wait for the next block, without samples they are applied at
// once; the record's formats and channel counts become the wrapper's.
TEST(WrapperBlocks, AHostBlockRecordCarriesFormatCountsOfflineAndEvents)
{
    Recorded r;
    ASSERT_EQ(r.error, "");
    // Again out of order, the one at sample 40 before the one at 0, so the block that applies them
    // shows that the order is by offset.
    const ParamEvent events[] = {{40, ParamEvent::kParamChange, 0, 0.5}, {0, ParamEvent::kParamChange, 1, 0.0}};
    HostBlock none;
    none.length = 64;
    none.isOffline = true;
    none.events = events;
    none.eventCount = 2;
    r.w->processBlock(none);
    EXPECT_TRUE(r.w->offline);
    EXPECT_EQ(r.w->eventCount(), 2) << "no buses: the events wait";
    EXPECT_TRUE(r.w->subBlocks.empty());

    // 64-bit buffers, in contrast to the 32-bit ones of run(), so the formats must really come
    // from the record. The outputs start at 9.
    std::vector<double> in0(64, 0.25), in1(64, 0.25), side(64, 0.5), out0(64, 9.0), out1(64, 9.0);
    void* ip[2] = {in0.data(), in1.data()};
    void* sp[1] = {side.data()};
    void* op[2] = {out0.data(), out1.data()};
    HostBlock block;
    block.hasBuses = true;
    block.inputs = ip;
    block.sideChain = sp;
    block.outputs = op;
    block.length = 64;
    block.inputFormat.is64 = block.sideChainFormat.is64 = block.outputFormat.is64 = true;
    block.mainInputs = 2;
    block.sideChainInputs = 1;
    block.outputChannels = 2;
    // This record brings no events of its own. The two left waiting by the block without buses are
    // applied here, which cuts its 64 samples at 40 into 40 + 24.
    r.w->processBlock(block);
    EXPECT_FALSE(r.w->offline);
    // The input count includes the side chain: 2 main channels + 1 side-chain channel = 3.
    EXPECT_EQ(r.w->getInputChannelCount(), 3u);
    EXPECT_EQ(r.w->getSideChainChannelCount(), 1u);
    EXPECT_EQ(r.w->getOutputChannelCount(), 2u);
    EXPECT_TRUE(r.w->hostFormat.input.is64 && r.w->hostFormat.output.is64 && r.w->hostFormat.sideChain.is64);
    EXPECT_EQ(r.w->hostFormat.sideChainBuffers, sp);
    EXPECT_EQ(r.w->subBlocks, (std::vector<int32_t> {40, 24}));
    EXPECT_EQ(r.w->applied, (std::vector<std::pair<int32_t, int32_t>> {{0, 1}, {40, 0}}));

    // Without side-chain buffers the side-chain channels are left out; a
    // block without samples applies its events at once.
    HostBlock empty = block;
    empty.sideChain = nullptr;
    empty.length = 0;
    empty.events = events;
    // A count of 1 takes just the first array entry, the event at sample 40. It is applied
    // although the block has no samples and its offset therefore lies beyond the end.
    empty.eventCount = 1;
    // processBlock() is called directly here, so the clearing that run() does has to be done by
    // hand.
    r.w->applied.clear();
    r.w->processBlock(empty);
    EXPECT_EQ(r.w->getSideChainChannelCount(), 0u);
    EXPECT_EQ(r.w->hostFormat.sideChainBuffers, nullptr);
    EXPECT_EQ(r.w->applied.size(), 1u);
    EXPECT_EQ(r.w->eventCount(), 0);
}

TEST(WrapperBlocks, AutomatedGainChangesTheOutputAtItsSample)
{
    Recorded r;
    ASSERT_EQ(r.error, "");
    // Gain 0..4: 0.25 is 1.0 (the default), 0.5 is 2.0.
    r.w->addParamEvent({200, ParamEvent::kParamChange, 0, 0.5});
    std::vector<std::vector<float>> out;
    r.run(2, 512, &out);
    // The input is 0.5, so gain 1.0 leaves 0.5 up to sample 199, just before the event, and gain
    // 2.0 gives 1.0. The second value is read at the last sample and not at 200, which leaves open
    // how fast the gain moves there.
    EXPECT_FLOAT_EQ(out[0][0], 0.5f);
    EXPECT_FLOAT_EQ(out[0][199], 0.5f);
    EXPECT_FLOAT_EQ(out[1][511], 1.0f);
}

TEST(WrapperBlocks, FloatingPointModeIsSetWhileProcessingAndRestoredAfter)
{
    Recorded r;
    ASSERT_EQ(r.error, "");
    const uint32_t before = _mm_getcsr();
    // Clears flush-to-zero (0x8000) and denormals-are-zero (0x40) first. If they were already on,
    // the check inside the block would pass without the wrapper having set them.
    _mm_setcsr(before & ~0x8040u);
    const uint32_t plain = _mm_getcsr();
    r.run(1, 64);
    // The whole register is compared, not just the two bits, so the caller gets back exactly the
    // state it had.
    EXPECT_EQ(_mm_getcsr(), plain);
    ASSERT_FALSE(r.w->csr.empty());
    EXPECT_EQ(r.w->csr.back() & 0x8040u, 0x8040u);
    // The register belongs to the thread, and later tests run on the same one, so the value from
    // before the test is put back.
    _mm_setcsr(before);
}

TEST(WrapperBlocks, NullInputWithDenormalNoiseHoldsOnlyTinyNoise)
{
    ProjectAttr attr("use-denorm", "true");
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    w.setHostChannelCounts(1, 0, 1);
    w.hostFormat.output.is64 = true;
    std::vector<double> out(300, 9.0);
    // A null pointer stands for a channel the host gives no buffer for; the wrapper must fill in
    // for it and not read it.
    void* inputs[1] = {nullptr};
    void* outputs[1] = {out.data()};
    w.processHostBlock(inputs, outputs, 300);
    bool nonZero = false;
    for (double v : out) {
        // The bound is 2 to the power -42, about 2.3e-13. The output was filled with 9 beforehand,
        // so a sample left unwritten fails here.
        EXPECT_LE(std::fabs(v), std::ldexp(1.0, -42));
        nonZero = nonZero || v != 0.0;
    }
    // Exact silence would also meet the bound above. At least one non-zero sample is needed to
    // show that the noise was really added.
    EXPECT_TRUE(nonZero);
}

TEST(WrapperBlocks, SideChainLandsAfterTheMainChannelsAndUnroutedOutputsAreZero)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    // Routing entries count from 1 and 0 means not connected. With two main channels, entries 3
    // and 4 are the first and second side-chain channels.
    in.setValues("io-params.in-routing", {1, 2, 3, 4, 0, 0, 0, 0});
    in.setValues("io-params.out-routing", {1, 2, 3, 4, 0, 0, 0, 0});
    CAudioWrapper& w = *in.wrapper;
    std::vector<std::vector<float>> inputs = {std::vector<float>(64, 1.0f), std::vector<float>(64, 2.0f)};
    std::vector<std::vector<float>> side = {std::vector<float>(64, 3.0f), std::vector<float>(64, 4.0f)};
    // Six outputs for four routed channels. The last two must be written as zero, as the host's
    // buffers may hold anything, here 9.
    std::vector<std::vector<float>> out(6, std::vector<float>(64, 9.0f));
    void* ip[2] = {inputs[0].data(), inputs[1].data()};
    void* sp[2] = {side[0].data(), side[1].data()};
    std::vector<void*> op;
    for (auto& c : out)
        op.push_back(c.data());
    w.setHostChannelCounts(2, 2, 6);
    w.hostFormat.sideChainBuffers = sp;
    w.applyFormatChange();
    w.processHostBlock(ip, op.data(), 64);
    // The second call writes over the same buffers, so the checks below see the result of the
    // second block.
    w.processHostBlock(ip, op.data(), 64);
    EXPECT_FLOAT_EQ(out[0][10], 1.0f);
    EXPECT_FLOAT_EQ(out[1][10], 2.0f);
    EXPECT_FLOAT_EQ(out[2][10], 3.0f);
    EXPECT_FLOAT_EQ(out[3][63], 4.0f);
    for (int h = 4; h < 6; ++h)
        for (float v : out[size_t(h)])
            EXPECT_EQ(v, 0.0f);
}

TEST(WrapperBlocks, InterleavedSixtyFourBitInputsAndOutputs)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    std::vector<double> input(2 * 600), output(2 * 600, 9.0);
    // Sample j of the two channels sits at 2j and 2j + 1. Opposite signs make swapped channels
    // show, and a ramp makes a shifted sample show.
    for (size_t j = 0; j < 600; ++j) {
        input[2 * j] = double(j);
        input[2 * j + 1] = -double(j);
    }
    // One pointer carries both channels in the interleaved form, so there is no second entry to
    // read.
    void* ip[1] = {input.data()};
    void* op[1] = {output.data()};
    w.setHostChannelCounts(2, 0, 2);
    w.hostFormat.input = w.hostFormat.output = SampleFormat {/*is64=*/true, /*isInterleaved=*/true};
    w.applyFormatChange();
    // 600 samples are more than one sub-block holds: they are cut into 512 + 88. The second part
    // must therefore start at element 1024 of the interleaved buffer, not at 512.
    w.processHostBlock(ip, op, 600);
    EXPECT_EQ(output, input);
}

namespace {

// Collects the log lines that contain a piece of text.
class LogLines : public CConsole {
public:
    // Takes the place of the current console sink for the object's lifetime and remembers the
    // earlier one. The search text is kept as a pointer, so it has to outlive the object, as a
    // string literal does.
    explicit LogLines(const char* part) : m_part(part) { m_previous = setConsoleSink(this); }
    // Puts back the earlier sink. Objects that overlap in time must therefore end in the reverse
    // order of their making.
    ~LogLines() override { setConsoleSink(m_previous); }
    void clear() override { }
    void writeLine(const char* text) override
    {
        // Log lines can come from more than one thread, and they all add to the same list.
        std::lock_guard<std::mutex> guard(m_mutex);
        if (std::strstr(text, m_part))
            lines.emplace_back(text);
    }
    std::vector<std::string> lines;

private:
    const char* m_part;
    CConsole* m_previous = nullptr;
    std::mutex m_mutex;
};

} // namespace

TEST(WrapperBlocks, InputThatIsNotFiniteBecomesSilenceAndIsLoggedOnceAtTheStop)
{
    // The fixture passes its input through at unity gain: a sample that is
    // not finite comes out as silence, its neighbours as they were, in the
    // planar and the interleaved forms. The audio thread only counts; the
    // stop writes one line for all of it.
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    // Declared after the instance and so destroyed before it: the earlier sink is back in place
    // when the wrapper is taken down.
    LogLines log("not finite");
    w.startProcessing();
    std::vector<std::vector<float>> planar(2, std::vector<float>(64, 0.5f)), out(2, std::vector<float>(64, 9.0f));
    // One NaN on the first channel and both infinities on the second make three bad samples; the
    // interleaved block below adds the fourth.
    planar[0][3] = NAN;
    planar[1][10] = INFINITY;
    planar[1][11] = -INFINITY;
    in.run(planar, out);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t j = 0; j < 64; ++j) {
            const bool silenced = (ch == 0 && j == 3) || (ch == 1 && (j == 10 || j == 11));
            EXPECT_EQ(out[ch][j], silenced ? 0.0f : 0.5f) << ch << " " << j;
        }
    std::vector<double> interleaved(2 * 32, 0.25), output(2 * 32, 9.0);
    // Sample 5 of the second channel, which is element 11 of the interleaved buffer.
    interleaved[2 * 5 + 1] = std::nan("");
    void* ip[1] = {interleaved.data()};
    void* op[1] = {output.data()};
    w.hostFormat.input = w.hostFormat.output = SampleFormat {/*is64=*/true, /*isInterleaved=*/true};
    w.processHostBlock(ip, op, 32);
    for (size_t j = 0; j < output.size(); ++j)
        EXPECT_EQ(output[j], j == 2 * 5 + 1 ? 0.0 : 0.25) << j;
    // Four samples have been silenced by now, but nothing may be written while processing runs;
    // the line comes with stopProcessing().
    EXPECT_TRUE(log.lines.empty());
    w.stopProcessing();
    ASSERT_EQ(log.lines.size(), 1u);
    // The count covers both blocks and both formats: 3 planar + 1 interleaved.
    EXPECT_NE(log.lines[0].find("4 input samples silenced"), std::string::npos) << log.lines[0];
    // Nothing more to tell at the next stop.
    w.startProcessing();
    w.stopProcessing();
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(WrapperBlocks, InputBeyondTheProjectsLimitIsHeldThereAndNotLogged)
{
    // Through the unity-gain fixture with the limit the product sets
    // ("input-limit" 4; the fixture sets none and passes any finite value):
    // finite samples beyond +-4 come out at +-4 with their sign, those within
    // it (4 itself included) as they came, in the 32-bit planar and the
    // 64-bit interleaved forms. A held sample is no fault to log.
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    // Without a limit in the project the field holds the largest double, so that no finite sample
    // is held.
    EXPECT_EQ(w.inputLimit, std::numeric_limits<double>::max());
    w.inputLimit = 4.0;
    LogLines log("not finite");
    w.startProcessing();
    struct Case {
        double in, out;
    };
    // The values include the nearest floats to the limit: -4.0000005 becomes the first float
    // beyond -4 and is held, while -3.9999998 becomes the first one inside and must pass
    // unchanged. 3e38 is close to the largest float.
    const Case floats[] = {{3e38, 4.0}, {-3e38, -4.0}, {1000.0, 4.0}, {-4.0000005, -4.0}, {4.0, 4.0},
        {-3.9999998, -3.9999998}, {0.5, 0.5}};
    std::vector<std::vector<float>> planar(2, std::vector<float>(std::size(floats), 0.0f));
    std::vector<std::vector<float>> out(2, std::vector<float>(std::size(floats), 9.0f));
    // The second channel carries the list backwards, so each value is tried at two places in the
    // block: the first of the seven at index 0 and at index 6.
    for (size_t j = 0; j < std::size(floats); ++j)
        planar[0][j] = planar[1][std::size(floats) - 1 - j] = float(floats[j].in);
    in.run(planar, out);
    for (size_t j = 0; j < std::size(floats); ++j) {
        EXPECT_EQ(out[0][j], float(floats[j].out)) << floats[j].in;
        EXPECT_EQ(out[1][std::size(floats) - 1 - j], float(floats[j].out)) << floats[j].in;
    }
    // The same edges in 64 bits: nextafter gives the smallest double above 4, which must come out
    // as exactly 4.
    const Case doubles[] = {{1e308, 4.0}, {-std::numeric_limits<double>::max(), -4.0}, {std::nextafter(4.0, 5.0), 4.0},
        {4.0, 4.0}, {-0.25, -0.25}};
    // The first channel stays at 0.25 and the cases go into the second, so holding a sample must
    // leave its interleaved neighbour alone.
    std::vector<double> interleaved(2 * std::size(doubles), 0.25), output(2 * std::size(doubles), 9.0);
    for (size_t j = 0; j < std::size(doubles); ++j)
        interleaved[2 * j + 1] = doubles[j].in;
    void* ip[1] = {interleaved.data()};
    void* op[1] = {output.data()};
    w.hostFormat.input = w.hostFormat.output = SampleFormat {/*is64=*/true, /*isInterleaved=*/true};
    w.processHostBlock(ip, op, int32_t(std::size(doubles)));
    for (size_t j = 0; j < std::size(doubles); ++j) {
        EXPECT_EQ(output[2 * j], 0.25) << j;
        EXPECT_EQ(output[2 * j + 1], doubles[j].out) << doubles[j].in;
    }
    w.stopProcessing();
    EXPECT_TRUE(log.lines.empty());
}

TEST(WrapperBlocks, ChannelCountsAreHeldToSixteen)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    in.wrapper->setHostChannelCounts(40, 30, 99);
    // Main and side-chain channels are held separately, to 16 each, and then added: 40 and 30 give
    // 16 + 16 = 32.
    EXPECT_EQ(in.wrapper->getInputChannelCount(), 32u);
    EXPECT_EQ(in.wrapper->getSideChainChannelCount(), 16u);
    EXPECT_EQ(in.wrapper->getOutputChannelCount(), 16u);
    // Negative counts are taken as 0.
    in.wrapper->setHostChannelCounts(-3, 0, -1);
    EXPECT_EQ(in.wrapper->getInputChannelCount(), 0u);
}

TEST(WrapperBlocks, EventListIsBounded)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    int accepted = 0;
    // Nothing processes the events in between, so the list can only fill up. The return value
    // tells whether an event was taken.
    for (int i = 0; i < 100000; ++i)
        accepted += in.wrapper->addParamEvent({i % 64, ParamEvent::kParamChange, 0, 0.5}) ? 1 : 0;
    EXPECT_LT(accepted, 100000);
    EXPECT_EQ(in.wrapper->eventCount(), accepted);
    // Each refused event is counted, so accepted and dropped together make up the 100000. The
    // limit itself is not fixed by this test.
    EXPECT_EQ(in.wrapper->droppedEventCount, 100000 - accepted);
}

TEST(WrapperHostState, SampleRateMustBeAPositiveNumber)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    in.wrapper->setSampleRate(48000.0);
    // Also rates outside what the graph serves (8 kHz to 384 kHz).
    for (double bad : {0.0, -44100.0, std::nan(""), double(INFINITY), 1.0, 7999.0, 384001.0, 1e13})
        in.wrapper->setSampleRate(bad);
    EXPECT_EQ(in.wrapper->getSampleRate(), 48000.0);
    for (double good : {8000.0, 384000.0}) {
        in.wrapper->setSampleRate(good);
        EXPECT_EQ(in.wrapper->getSampleRate(), good);
    }
}

TEST(WrapperHostState, StoredOversamplingLevelIsHeldToTheLevels)
{
    // The group item "oversampling-level" (the settings window's 1X to 8X
    // as -1 to 2): a stored number far out of range must not overflow the
    // mode arithmetic, and one below 1X is 1X.
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    struct Case {
        const char* stored;
        int32_t at48k, at192k;
    };
    // The table fits this sum: level + 1, less one for each doubling of the rate above 48 kHz,
    // held to 0 to 3. A stored 9 is held to level 3, giving 4, held to 3, at 48 kHz and 4 - 2 = 2
    // at 192 kHz. A stored 2 gives 3 and 1. Text that is not a number acts as level 1.
    const Case cases[] = {
        {"2147483647", 3, 2}, {"-2147483648", 0, 0}, {"9", 3, 2}, {"-1", 0, 0}, {"2", 3, 1}, {"x", 2, 0},
    };
    // With the forced form on, the modes would come out negative and not match the table.
    w.forceAutoOversampling = false;
    for (const Case& c : cases) {
        saveAppDataString(appDataGroup(), "oversampling-level", c.stored, nullptr);
        w.refreshOversamplingSettings();
        EXPECT_GE(w.offlineOversamplingLevel, -1) << c.stored;
        EXPECT_LE(w.offlineOversamplingLevel, 3) << c.stored;
        w.setSampleRate(48000.0);
        w.selectOversamplingMode(true);
        EXPECT_EQ(w.currentOversamplingMode, c.at48k) << c.stored;
        w.setSampleRate(192000.0);
        w.selectOversamplingMode(true);
        EXPECT_EQ(w.currentOversamplingMode, c.at192k) << c.stored;
    }
    // The item is stored outside the instance and would outlive the test, so it ends on "1", a
    // plain level.
    saveAppDataString(appDataGroup(), "oversampling-level", "1", nullptr);
    w.refreshOversamplingSettings();
}

TEST(WrapperHostState, OfflineOversamplingFollowsTheRate)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    w.offlineOversamplingLevel = 1;
    // Level 1 asks for mode 2 at 48 kHz and loses one step for each doubling of the rate, reaching
    // 0 at 192 kHz.
    const std::pair<double, int32_t> rows[] = {{48000.0, 2}, {96000.0, 1}, {192000.0, 0}};
    for (bool force : {false, true}) {
        w.forceAutoOversampling = force;
        for (const auto& row : rows) {
            w.setSampleRate(row.first);
            w.selectOversamplingMode(true);
            // The forced form gives the same mode with its sign turned; 0 stays 0.
            EXPECT_EQ(w.currentOversamplingMode, force ? -row.second : row.second) << row.first;
            // The parameter must follow the field on each change, as it is what the rest of the
            // product can read.
            EXPECT_EQ(in.values("host-oversampling-mode"), std::vector<double> {double(w.currentOversamplingMode)});
        }
    }
    w.selectOversamplingMode(false);
    EXPECT_EQ(w.currentOversamplingMode, 0); // auto-oversampling-rtmode 1, less one
}

TEST(WrapperHostState, LatencyFlagIsRaisedAndAcknowledged)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    in.wrapper->onLatencyChanged();
    EXPECT_EQ(in.values("host-latency-change"), std::vector<double> {1.0});
    in.wrapper->acknowledgeLatency();
    EXPECT_EQ(in.values("host-latency-change"), std::vector<double> {0.0});
}

// ---------------------------------------------------------------------------
// State

namespace {

// Returns the stream form of the state as plain bytes. The check is an EXPECT because a fatal
// assertion cannot be used in a function that returns a value.
std::vector<uint8_t> saveState(CAudioWrapper& w)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(daxtest::takeText(w.savePresetState(out)), "");
    ByteBuffer b;
    out.moveToBuffer(b);
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

// Returns the error text, empty on success. The reader works on the caller's bytes, which must
// stay in place during the call.
std::string loadState(CAudioWrapper& w, const std::vector<uint8_t>& bytes)
{
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    return daxtest::takeText(w.loadPresetState(reader));
}

// A record with the given id, stored size and content.
std::vector<uint8_t> makeRecord(const char* id, uint32_t storedSize, const std::vector<uint8_t>& content)
{
    // Takes exactly four characters from id. The size and the check follow, four bytes each, so
    // the packed data starts at byte 12.
    std::vector<uint8_t> out(id, id + 4);
    const uint8_t* sz = reinterpret_cast<const uint8_t*>(&storedSize);
    out.insert(out.end(), sz, sz + 4);
    // The check covers the four size bytes and not the content. The inner call with a null buffer
    // gives Adler-32's start value.
    const uint32_t check = uint32_t(adler32(adler32(0, nullptr, 0), sz, 4));
    const uint8_t* ck = reinterpret_cast<const uint8_t*>(&check);
    out.insert(out.end(), ck, ck + 4);
    // compressBound gives the largest size the packed data can have. compress then replaces
    // packedSize by the real one, and only that many bytes are added to the record.
    uLongf packedSize = compressBound(uLong(content.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, content.data(), uLong(content.size()));
    out.insert(out.end(), packed.begin(), packed.begin() + long(packedSize));
    return out;
}

} // namespace

TEST(WrapperState, RecordIsAprsWithSizeCheckAndZlib)
{
    Instance a, b;
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    a.setValues("gain", {2.5});
    const std::vector<uint8_t> bytes = saveState(*a.wrapper);
    ASSERT_GT(bytes.size(), 14u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "aprs");
    uint32_t size = 0, check = 0;
    // Copied out byte by byte, as the position in the vector carries no promise of alignment for a
    // 32-bit number.
    std::memcpy(&size, &bytes[4], 4);
    std::memcpy(&check, &bytes[8], 4);
    EXPECT_EQ(check, uint32_t(adler32(adler32(0, nullptr, 0), &bytes[4], 4)));
    std::vector<uint8_t> content(size);
    // Goes in as the room available and comes back as the number of bytes unpacked. Both being
    // equal shows that the stored size is exact.
    uLongf produced = size;
    EXPECT_EQ(uncompress(content.data(), &produced, &bytes[12], uLong(bytes.size() - 12)), Z_OK);
    EXPECT_EQ(produced, size);

    EXPECT_EQ(loadState(*b.wrapper, bytes), "");
    EXPECT_EQ(b.values("gain"), std::vector<double> {2.5});
}

TEST(WrapperState, BadRecordsFailAndKeepTheState)
{
    Instance a, b;
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    a.setValues("gain", {3.0});
    b.setValues("gain", {1.5});
    const std::vector<uint8_t> good = saveState(*a.wrapper);
    // The size here is provisional; the buffer is set to the record's stored size just below,
    // before anything is unpacked into it.
    std::vector<uint8_t> content(good.size() * 4);
    {
        uint32_t size = 0;
        std::memcpy(&size, &good[4], 4);
        content.resize(size);
        uLongf produced = size;
        uncompress(content.data(), &produced, &good[12], uLong(good.size() - 12));
    }
    // One byte more than the real content, used with the old size to make a record that unpacks to
    // more than it states.
    std::vector<uint8_t> longer = content;
    longer.push_back(0);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* errorPart;
    };
    // Each record made by makeRecord has a valid check and valid packed data, so it is refused for
    // the one thing changed in it. The size of 64 MiB + 1 comes with small content, so the stated
    // number alone must be enough to refuse it.
    const Case cases[] = {
        {"empty", {}, ""},
        {"truncated head", std::vector<uint8_t>(good.begin(), good.begin() + 6), ""},
        {"truncated data", std::vector<uint8_t>(good.begin(), good.end() - 5), ""},
        {"garbage", std::vector<uint8_t>(200, 0x5a), "Invalid ID"},
        {"bank record", makeRecord("abnk", uint32_t(content.size()), content), "Invalid ID"},
        {"stored size too large", makeRecord("aprs", (64u << 20) + 1, content), "larger than allowed"},
        {"stored size short of the data", makeRecord("aprs", uint32_t(content.size()), longer),
            "more than its stored size"},
        {"stored size beyond the data", makeRecord("aprs", uint32_t(content.size() + 1), content),
            "instead of its stored size"},
    };
    for (const Case& c : cases) {
        const std::string error = loadState(*b.wrapper, c.bytes);
        // Needed beside the search below: where errorPart is empty, the search finds it in an
        // empty message too.
        EXPECT_NE(error, "") << c.what;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.what << ": " << error;
        // The same instance takes all the cases, so a record that got partly applied would also
        // show in the cases after it.
        EXPECT_EQ(b.values("gain"), std::vector<double> {1.5}) << c.what;
    }
    // The same builder with the right id and size loads, which shows that the failures above come
    // from the changes and not from how the records are put together.
    EXPECT_EQ(loadState(*b.wrapper, makeRecord("aprs", uint32_t(content.size()), content)), "");
    EXPECT_EQ(b.values("gain"), std::vector<double> {3.0});
}

TEST(WrapperState, BankFormWithPrefix)
{
    Instance a, b;
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    a.setValues("gain", {0.75});
    ByteBuffer blob;
    ASSERT_EQ(daxtest::takeText(a.wrapper->saveBankState(blob, true, true)), "");
    ASSERT_GT(blob.size, 16u);
    // The prefix is 16 zero bytes, with the ordinary record straight after it.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(blob.data[i], 0);
    EXPECT_EQ(std::memcmp(blob.data + 16, "aprs", 4), 0);
    // Only the prefix is handed over here. That is accepted without an error and leaves the gain
    // at its default of 1.0; the full block after it brings 0.75.
    EXPECT_EQ(daxtest::takeText(b.wrapper->loadBankState(blob.data, 16, true, true)), "");
    EXPECT_EQ(b.values("gain"), std::vector<double> {1.0});
    EXPECT_EQ(daxtest::takeText(b.wrapper->loadBankState(blob.data, int32_t(blob.size), true, true)), "");
    EXPECT_EQ(b.values("gain"), std::vector<double> {0.75});
}

// A state the host loads, in the stream form as in the memory form, is
// where the undo history starts; the state the instance holds, loaded back
// (a host reading it and loading it again), leaves the history as it is.
TEST(WrapperState, ALoadedStateIsWhereTheUndoHistoryStarts)
{
    // A way to save and the matching way to load, so that one test body covers both forms.
    struct Form {
        const char* name;
        std::function<std::vector<uint8_t>(CAudioWrapper&)> save;
        std::function<std::string(CAudioWrapper&, const std::vector<uint8_t>&)> load;
    };
    const Form forms[] = {
        {"stream", saveState, loadState},
        {"memory",
            [](CAudioWrapper& w) {
                ByteBuffer block;
                EXPECT_EQ(daxtest::takeText(w.saveBankState(block, true, true)), "");
                // Copies the bytes out, because the buffer ends with the lambda.
                return std::vector<uint8_t>(block.data, block.data + block.size);
            },
            [](CAudioWrapper& w, const std::vector<uint8_t>& bytes) {
                return daxtest::takeText(w.loadBankState(bytes.data(), int32_t(bytes.size()), true, true));
            }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Instance a, b;
        ASSERT_EQ(a.error, "");
        ASSERT_EQ(b.error, "");
        a.setValues("gain", {0.75});
        const std::vector<uint8_t> project = form.save(*a.wrapper);
        CAudioParamUndo* undo = b.wrapper->interfaceBase;
        // Looks the history up anew on each call. There may be none before the first step, which
        // counts as 0 steps.
        auto steps = [undo] { return undo->history ? undo->history->entries.count : 0; };
        // An undo step of the user's: the host's channel names imported.
        auto importLabels = [&b] {
            {
                // The mutex guards the name lists while they are refilled and is let go before the
                // import is called. The list is cleared first because adding appends: a second
                // call would otherwise give L, R, L, R.
                std::lock_guard<std::recursive_mutex> guard(b.wrapper->wrapperMutex);
                strListClear(b.wrapper->inputChannelNames);
                strListAddCStr(b.wrapper->inputChannelNames, "L");
                strListAddCStr(b.wrapper->inputChannelNames, "R");
            }
            b.wrapper->importChannelLabels();
        };
        importLabels();
        ASSERT_EQ(steps(), 1);
        EXPECT_EQ(form.load(*b.wrapper, project), "");
        EXPECT_EQ(b.values("gain"), std::vector<double> {0.75});
        // The step from before the load is gone, so undo cannot go back past the loaded state.
        EXPECT_EQ(steps(), 0);
        // The load replaced the imported names, so this import changes something again and makes a
        // new step; with equal names it would make none.
        importLabels();
        ASSERT_EQ(steps(), 1);
        // Saves and loads the instance's own state. As nothing differs, the step made just before
        // must survive.
        EXPECT_EQ(form.load(*b.wrapper, form.save(*b.wrapper)), "");
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(b.strings("io-params.in-channel-names"), (std::vector<std::string> {"L", "R"}));
    }
}

#if defined(DAX_THREAD_CHECKS)
// The state is never loaded on the audio thread (it may read files and
// takes the parameters' locks): a host that does so is stopped at the call.
TEST(WrapperStateDeathTest, AStateLoadOnTheAudioThreadStopsTheProgram)
{
    // In this style GoogleTest starts the test program anew for the death check instead of only
    // forking, which suits a process that already has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Instance a;
    ASSERT_EQ(a.error, "");
    ByteBuffer blob;
    ASSERT_EQ(daxtest::takeText(a.wrapper->saveBankState(blob, true, true)), "");
    // The statement runs in a child process. The parent goes on and compares the child's error
    // output with the text given.
    EXPECT_DEATH(
        {
            threadrules::AudioThreadScope audio;
            freeErrorChain(a.wrapper->loadBankState(blob.data, int32_t(blob.size), true, true));
        },
        "thread rule broken: never the audio thread in loadBankState");
}
#endif

// ---------------------------------------------------------------------------
// Window, edits, names, programs

TEST(WrapperWindow, SizeArithmetic)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    EXPECT_EQ(w.windowSize.width, 600);
    EXPECT_EQ(w.windowSize.height, 400);
    w.windowSize.uiScale = 1.5;
    w.setWindowSize(1215, 750);
    // The parameter holds the size without the scale: 1215 / 1.5 = 810 and 750 / 1.5 = 500. The
    // window fields keep the scaled numbers.
    EXPECT_EQ(in.values("main-window-size"), (std::vector<double> {810, 500}));
    EXPECT_EQ(w.windowSize.width, 1215);
    EXPECT_EQ(w.windowSize.height, 750);
    int32_t mw = 0, mh = 0;
    EXPECT_TRUE(w.getMinWindowSize(mw, mh));
    // The minimum is given in scaled pixels too: 450 x 300 at 1.5 is 300 x 200 without the scale.
    EXPECT_EQ(mw, 450);
    EXPECT_EQ(mh, 300);
    // Below the minimum the window keeps the minimum.
    w.setWindowSize(100, 100);
    EXPECT_EQ(w.windowSize.width, 450);
    EXPECT_EQ(w.windowSize.height, 300);
}

TEST(WrapperWindow, StoredScaleIsHeldToTheEditorsRange)
{
    // The window the host is asked for follows the stored "ui-scale" by the
    // editor's own rule (0.5 to 4, 1 when it is no number): a stored
    // 100000 must not ask for a window of 60,000,000 pixels.
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    struct Case {
        const char* stored;
        double scale;
        int32_t width, height;
    };
    // The unscaled window is 600 x 400, so the scale of 4 gives 2400 x 1600 and 0.5 gives 300 x
    // 200. -3 is a number and is held to the lower end, whereas "nan" and "abc" fall back to 1.
    const Case cases[] = {
        {"100000", 4.0, 2400, 1600}, {"1e300", 4.0, 2400, 1600}, {"2", 2.0, 1200, 800}, {"0.1", 0.5, 300, 200},
        {"-3", 0.5, 300, 200},       {"nan", 1.0, 600, 400},     {"abc", 1.0, 600, 400},
    };
    for (const Case& c : cases) {
        saveAppDataString(appDataLocal(), "ui-scale", c.stored, nullptr);
        w.computeWindowSize();
        EXPECT_EQ(w.windowSize.uiScale, c.scale) << c.stored;
        EXPECT_EQ(w.windowSize.width, c.width) << c.stored;
        EXPECT_EQ(w.windowSize.height, c.height) << c.stored;
    }
    // The scale is stored outside the instance, so it is set back to 1 for whatever reads it next.
    saveAppDataString(appDataLocal(), "ui-scale", "1.0", nullptr);
    w.computeWindowSize();
}

TEST(WrapperEdits, GesturesReachTheHostForMappedElementsOnly)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    CAudioWrapper& w = *in.wrapper;
    w.beginParamEdit(in.param("bypass-enable"), 0, 0);
    w.endParamEdit(in.param("bypass-enable"), 0, 0);
    w.beginParamEdit(in.param("gain"), 1, 0); // group 1 is not external
    w.beginParamEdit(in.param("preset-name"), 0, 0);
    // The two bypass calls account for the whole list; a gesture on either of the other two
    // parameters would have added an entry.
    EXPECT_EQ(in.wrapper->edits, (std::vector<std::string> {"begin 1", "end 1"}));
}

TEST(WrapperEdits, ParameterChangesArePublishedToTheHost)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    // Drops whatever set-up published, so that an entry found below comes from this change.
    in.wrapper->published.clear();
    in.setValues("gain", {2.0});
    ASSERT_FALSE(in.wrapper->published.empty());
    EXPECT_EQ(in.wrapper->published.back().first, 0);
    // The host gets the value as a fraction of the range: 2.0 on a gain of 0 to 4 is 0.5. Just the
    // last entry is checked, as a change may be published more than once.
    EXPECT_DOUBLE_EQ(in.wrapper->published.back().second, 0.5);
}

TEST(WrapperNames, TrackNameIsWrittenWhenItChanges)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    in.wrapper->setTrackName("Drums");
    EXPECT_EQ(in.strings("host-track-name"), std::vector<std::string> {"Drums"});
}

TEST(WrapperNames, ChannelLabelImportIsOneUndoEntry)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    {
        // The lists are filled under the wrapper's mutex, which is released at the end of this
        // scope, before the import.
        std::lock_guard<std::recursive_mutex> guard(in.wrapper->wrapperMutex);
        strListAddCStr(in.wrapper->inputChannelNames, "L");
        strListAddCStr(in.wrapper->inputChannelNames, "R");
        strListAddCStr(in.wrapper->sideChainChannelNames, "M");
    }
    in.wrapper->importChannelLabels();
    // The side-chain names follow the input names in the one list, in the same order as the
    // channels themselves.
    EXPECT_EQ(in.strings("io-params.in-channel-names"), (std::vector<std::string> {"L", "R", "M"}));
    auto* base = in.wrapper->interfaceBase;
    ASSERT_NE(base->history, nullptr);
    ASSERT_EQ(base->history->entries.count, 1);
    EXPECT_EQ(daxtest::str(base->history->entries[0]->title), "Channel label import");
    in.wrapper->importChannelLabels(); // nothing differs: no second entry
    EXPECT_EQ(base->history->entries.count, 1);
}

TEST(WrapperPrograms, ChangesOfOthersReachTheHostForm)
{
    Instance in;
    ASSERT_EQ(in.error, "");
    // A change announced with no source counts as someone else's and is passed on to the host. One
    // announced by the wrapper itself is not, so the count stays at 1 below.
    in.wrapper->paramRegistry->announce(nullptr);
    EXPECT_EQ(in.wrapper->programChanges, 1);
    in.wrapper->paramRegistry->announce(static_cast<CAudioWrapper*>(in.wrapper));
    EXPECT_EQ(in.wrapper->programChanges, 1);
}

// ---------------------------------------------------------------------------
// Routing

TEST(WrapperRouting, FollowsTheHostLayout)
{
    using V = std::vector<double>;
    using S = std::vector<std::string>;
    Instance in;
    ASSERT_EQ(in.error, "");
    in.setLayout({"L", "R"});
    EXPECT_EQ(in.strings("io-params.in-channel-names"), (S {"L", "R"}));
    EXPECT_EQ(in.strings("io-params.group-names"), (S {"STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}));
    // Routing entries count from 1, with 0 for not connected, whereas the grouping below counts
    // groups from 0.
    EXPECT_EQ(in.values("io-params.in-routing"), (V {1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(in.values("io-params.out-routing"), (V {1, 2, 0, 0, 0, 0, 0, 0}));
    // Two channels to a group: the stereo pair fills group 0 and the unused channels stay in pairs
    // behind it.
    EXPECT_EQ(in.values("io-params.grouping"), (V {0, 0, 1, 1, 2, 2, 3, 3}));

    in.setLayout({"L", "R", "C", "Lfe", "Ls", "Rs"});
    EXPECT_EQ(in.values("io-params.in-routing"), (V {1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(in.strings("io-params.group-names")[0], "MULTI");
    // All six channels of the layout join group 0. The last two are unused and keep the group of
    // their pair, 3.
    EXPECT_EQ(in.values("io-params.grouping"), (V {0, 0, 0, 0, 0, 0, 3, 3}));

    in.setLayout({"L", "R"}, {"L", "R"});
    EXPECT_EQ(in.values("io-params.in-routing"), (V {1, 2, 3, 4, 0, 0, 0, 0}));
    // Entries here are internal channels counted from 0. Main channels 0 and 1 listen to 2 and 3,
    // where the side chain arrives, and those two point to themselves. They are also marked in the
    // mute list and have no output.
    EXPECT_EQ(in.values("io-params.sidechain"), (V {2, 3, 2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(in.values("io-params.sidechain-mute"), (V {0, 0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(in.values("io-params.out-routing"), (V {1, 2, 0, 0, 0, 0, 0, 0}));

    in.setLayout({"M"}, {"M"});
    const V sc = in.values("io-params.sidechain");
    // Mono with a mono side chain: the side chain arrives on channel 1, so channel 0 points to it
    // and channel 1 to itself.
    EXPECT_EQ(V(sc.begin(), sc.begin() + 3), (V {1, 1, 0}));
    // Taking the side chain away again must also take its channels out of the routing, leaving the
    // plain stereo form.
    in.setLayout({"L", "R"});
    EXPECT_EQ(in.values("io-params.in-routing"), (V {1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST(WrapperRouting, UserChangesBlockLaterRewrites)
{
    using V = std::vector<double>;
    {
        Instance in;
        ASSERT_EQ(in.error, "");
        in.setLayout({"L", "R"});
        // Swaps the two channels by hand. The wider layout that follows must leave this alone,
        // including the four channels that it adds.
        in.setValues("io-params.in-routing", {2, 1, 0, 0, 0, 0, 0, 0});
        in.setLayout({"L", "R", "C", "Lfe", "Ls", "Rs"});
        EXPECT_EQ(in.values("io-params.in-routing"), (V {2, 1, 0, 0, 0, 0, 0, 0}));
    }
    {
        Instance in;
        ASSERT_EQ(in.error, "");
        in.setLayout({"L", "R"});
        CAudioParam* p = in.param("io-params.group-names");
        {
            // The lock is held for the change alone and is gone before setLayout(), which writes
            // to the routing parameters itself.
            CAudioParamLock lock(p, nullptr);
            p->setStringValue(0, 2, "Drums", nullptr, &lock, CAudioParamChangeContext {});
        }
        in.setLayout({"L", "R", "C", "Lfe", "Ls", "Rs"});
        // A changed group name is enough to stop the rewrite: the input routing keeps its stereo
        // form although nobody touched it directly.
        EXPECT_EQ(in.values("io-params.in-routing"), (V {1, 2, 0, 0, 0, 0, 0, 0}));
    }
    {
        // Without a forced update (a layout) the routing is not armed.
        Instance in;
        ASSERT_EQ(in.error, "");
        in.wrapper->updateRoutingLocked(nullptr, nullptr);
        // The first group still has its initial name; a rewrite for a layout would have replaced
        // it, as with "STEREO" for two channels.
        EXPECT_EQ(in.strings("io-params.group-names")[0], "1");
    }
}
