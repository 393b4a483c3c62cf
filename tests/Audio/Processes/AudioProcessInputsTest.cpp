// The per-block input work: mixing several links into one channel, delay
// compensation, the forwarding plan, missing blocks, the update step and its
// smooth-update timers, and a tree started afresh without a block.
#include "../ParamTestSupport.h"
#include "GraphTestSupport.h"
#include "OversamplingSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace dax;
using namespace graphtest;

namespace {

// A node fed by records made by hand, each standing for one link.
struct Rig {
    explicit Rig(const char* comboMode = nullptr, bool compInput = false)
    {
        bufferPoolInit(pool);
        row = bufferPoolGetRow(pool, 0);
        node = new CModNode();
        node->poolRow = row;
        if (comboMode || compInput) {
            daxtest::Attrs attrs;
            if (comboMode)
                attrs.push_back({"input-combo-mode", comboMode});
            if (compInput)
                attrs.push_back({"is-comp-input", "true"});
            CObject* obj = nullptr;
            daxtest::makeObject(scratch(), "audio:modNodeStatic", "mixing", attrs, &obj);
            node->definition = dynamic_cast<CAudioProcessDefBase*>(obj);
        }
    }
    ~Rig()
    {
        delete node;
        bufferPoolDestroy(pool);
    }

    // A link of one channel of kind 0 at 48 kHz.
    PortInput* link(int32_t latency = 0, int32_t kind = 0)
    {
        PortInput* r = createPortInput(node, getProcessPort(node, 0), 0);
        ChannelDesc d;
        d.code = kind;
        d.latency = latency;
        updateInputFormat(r, &d, 1, 48000.0);
        return r;
    }

    double* feed(PortInput* r, const Samples& values, int32_t code = 0)
    {
        double* b = allocSampleBlock(row, int32_t(values.size()));
        std::copy(values.begin(), values.end(), b);
        r->slotTable[code]->block = b;
        r->blockLength = int32_t(values.size());
        return b;
    }

    // The block of channel i of port 0 after gathering.
    Samples channel(int32_t i) const
    {
        ProcessPort* port = getProcessPort(node, 0);
        const double* b = port->channelPtrs[i]->block;
        return Samples(b, b + node->blockLength);
    }

    AudioBufferPool pool;
    AudioPoolRow* row;
    CModNode* node;
};

} // namespace

TEST(ProcessInputs, SeveralLinksIntoOneChannelAreMixedByTheMode)
{
    struct Case {
        const char* mode;
        Samples expected;
    };
    const Case cases[] = {
        {nullptr, {5.0, -1.0, 4.0}},
        {"avg", {2.5, -0.5, 2.0}},
        {"max", {4.0, 2.0, 2.0}},
    };
    for (const Case& c : cases) {
        Rig r(c.mode);
        PortInput* a = r.link();
        PortInput* b = r.link();
        double* ba = r.feed(a, {1.0, 2.0, 2.0});
        double* bb = r.feed(b, {4.0, -3.0, 2.0});
        ASSERT_TRUE(r.node->gatherProcessInputs());
        EXPECT_EQ(r.channel(0), c.expected) << (c.mode ? c.mode : "sum");
        const double* mixed = getProcessPort(r.node, 0)->channelPtrs[0]->block;
        EXPECT_NE(mixed, ba);
        EXPECT_NE(mixed, bb);
        r.node->releaseProcessInputs();
    }
}

TEST(ProcessInputs, OneLinkSharesTheSendersBlock)
{
    Rig r;
    PortInput* a = r.link();
    double* block = r.feed(a, {1.0, 2.0});
    ASSERT_TRUE(r.node->gatherProcessInputs());
    EXPECT_EQ(getProcessPort(r.node, 0)->channelPtrs[0]->block, block);
    EXPECT_EQ(audioBlockHeader(block)->refCount, 1);
    r.node->releaseProcessInputs();
    EXPECT_EQ(r.row->heads[0], block) << "released by its last holder";
    EXPECT_EQ(a->slots[0].block, nullptr);
}

TEST(ProcessInputs, FiveInputsFoldFourAtATime)
{
    Rig r;
    std::vector<PortInput*> links;
    for (int32_t k = 0; k < 5; ++k)
        links.push_back(r.link());
    for (int32_t k = 0; k < 5; ++k)
        r.feed(links[size_t(k)], {double(1 << k), 0.5});
    ASSERT_TRUE(r.node->gatherProcessInputs());
    EXPECT_EQ(r.channel(0), (Samples {31.0, 2.5}));
    // The partial sum of the first four went back to the pool already.
    ASSERT_NE(r.row->heads[0], nullptr);
    EXPECT_NE(r.row->heads[0], getProcessPort(r.node, 0)->channelPtrs[0]->block);
    r.node->releaseProcessInputs();
}

TEST(ProcessInputs, LowerLatencyInputsAreDelayedToLineUp)
{
    Rig r;
    PortInput* early = r.link(0, 0);
    PortInput* late = r.link(64, 1);
    auto impulseRun = [&](int32_t blocks) {
        Samples out;
        for (int32_t b = 0; b < blocks; ++b) {
            Samples in(480, 0.0);
            if (b == 0)
                in[0] = 1.0;
            r.feed(early, in);
            r.feed(late, Samples(480, 0.0), 1);
            r.node->gatherProcessInputs();
            const Samples part = r.channel(0);
            out.insert(out.end(), part.begin(), part.end());
            r.node->releaseProcessInputs();
        }
        return out;
    };
    Samples out = impulseRun(1);
    EXPECT_EQ(r.node->maxInputLatency, 64);
    ASSERT_EQ(r.node->delayList.count, 1);
    EXPECT_EQ(out[64], 1.0);
    EXPECT_EQ(out[0], 0.0);
    DelayCompEntry* entry = r.node->delayList[0];
    EXPECT_EQ(entry->line.xfadeLength, 720) << "15 ms at 48 kHz";
    EXPECT_EQ(entry->line.blockSize, 1024);

    // The maximum rises by 10: the delay moves to 74 along a crossfade.
    ChannelDesc d;
    d.code = 1;
    d.latency = 74;
    updateInputFormat(late, &d, 1, 48000.0);
    impulseRun(1);
    EXPECT_EQ(entry, r.node->delayList[0]) << "the line is kept";
    EXPECT_TRUE(entry->line.mainTap.crossfading);
    EXPECT_EQ(entry->line.mainTap.oldDelay, 64);
    EXPECT_EQ(entry->line.mainTap.delay, 74);
    impulseRun(2);
    EXPECT_FALSE(entry->line.mainTap.crossfading);

    // Right after a reset the new delay applies at once.
    r.node->reset();
    d.latency = 90;
    updateInputFormat(late, &d, 1, 48000.0);
    out = impulseRun(1);
    EXPECT_FALSE(entry->line.mainTap.crossfading);
    EXPECT_EQ(entry->line.mainTap.delay, 90);
    EXPECT_EQ(out[90], 1.0);

    // A new rate (the first record's) makes new lines.
    ChannelDesc e;
    e.code = 0;
    updateInputFormat(early, &e, 1, 44100.0);
    updateInputFormat(late, &d, 1, 44100.0);
    impulseRun(1);
    ASSERT_EQ(r.node->delayList.count, 1);
    EXPECT_EQ(r.node->delayList[0]->line.xfadeLength, 662) << "made anew: 15 ms at 44.1 kHz";
}

TEST(ProcessInputs, CompensationCanFillFromTheFirstSample)
{
    Rig r(nullptr, true);
    PortInput* early = r.link(0, 0);
    PortInput* late = r.link(8, 1);
    r.feed(early, Samples(16, 0.75));
    r.feed(late, Samples(16, 0.0), 1);
    ASSERT_TRUE(r.node->gatherProcessInputs());
    EXPECT_EQ(r.channel(0), Samples(16, 0.75)) << "the delay's first samples repeat the first input";
    r.node->releaseProcessInputs();
}

TEST(ProcessInputs, SilentSenderCountsAsZeros)
{
    Rig r;
    PortInput* fed = r.link(0, 0);
    r.link(0, 1); // its sender delivers nothing
    r.feed(fed, {1.0, 2.0, 3.0});
    ASSERT_TRUE(r.node->gatherProcessInputs());
    EXPECT_EQ(r.channel(1), (Samples {0.0, 0.0, 0.0}));
    r.node->releaseProcessInputs();
}

TEST(ProcessInputs, ShorterBlocksOfAnotherRateEndInSilence)
{
    // Links of two rates meeting at one process (priming brings in every
    // optional link at once) deliver blocks of two lengths. The process
    // runs at its first record's length; a shorter block's samples are
    // kept and the rest reads as silence, in the delay lines as in the
    // mixer, never as what the pool block held before.
    struct Case {
        const char* what;
        int32_t shortKind; // the short link's channel: 1 its own, 0 mixed with the long one
        int32_t longLatency; // the short link is delayed by it
        Samples expected; // channel shortKind: (value, count) runs
    };
    auto runs = [](std::initializer_list<std::pair<double, int32_t>> parts) {
        Samples out;
        for (const auto& [v, n] : parts)
            out.insert(out.end(), size_t(n), v);
        return out;
    };
    const Case cases[] = {
        {"delayed", 1, 64, runs({{0.0, 64}, {0.5, 60}, {0.0, 356}})},
        {"mixed", 0, 0, runs({{1.5, 60}, {1.0, 420}})},
    };
    for (const Case& c : cases) {
        Rig r;
        PortInput* full = r.link(c.longLatency, 0);
        PortInput* shorter = r.link(0, c.shortKind);
        // A block the pool handed out before, holding other samples.
        double* old = allocSampleBlock(r.row, 480);
        std::fill(old, old + 480, 7.0);
        releaseRefBlock(old);
        r.feed(shorter, Samples(60, 0.5), c.shortKind);
        r.feed(full, Samples(480, 1.0));
        ASSERT_TRUE(r.node->gatherProcessInputs()) << c.what;
        ASSERT_EQ(r.node->blockLength, 480) << c.what;
        EXPECT_EQ(r.channel(c.shortKind == 1 ? 1 : 0), c.expected) << c.what;
        r.node->releaseProcessInputs();
    }
}

namespace {

struct CountingNode : CModNode {
    void update() override
    {
        ++updates;
        CModNode::update();
    }
    int32_t updates = 0;
};

} // namespace

TEST(ProcessInputs, SmoothTimerKeepsTheUpdateStepRunningUntilItFires)
{
    AudioBufferPool pool;
    bufferPoolInit(pool);
    AudioPoolRow* row = bufferPoolGetRow(pool, 0);
    auto* node = new CountingNode();
    node->poolRow = row;
    PortInput* r = createPortInput(node, getProcessPort(node, 0), 0);
    ChannelDesc d;
    d.code = 0;
    updateInputFormat(r, &d, 1, 48000.0);
    auto block = [&] {
        double* b = allocSampleBlock(row, 480); // 10 ms
        std::fill(b, b + 480, 0.0);
        r->slots[0].block = b;
        r->blockLength = 480;
        node->gatherProcessInputs();
        node->releaseProcessInputs();
    };
    block();
    EXPECT_EQ(node->updates, 1) << "the first block prepares";
    bool fired = false;
    node->startSmoothTimer(0.025, &fired);
    const bool expectedFired[] = {false, false, false, true};
    for (int32_t k = 0; k < 4; ++k) {
        block();
        EXPECT_EQ(fired, expectedFired[k]) << "block " << k + 1;
        EXPECT_EQ(node->updates, 2 + k);
    }
    EXPECT_EQ(node->paramChanged, 0);
    block();
    EXPECT_EQ(node->updates, 5) << "no timer left and no change: no update";
    delete node;
    bufferPoolDestroy(pool);
}

// ---------------------------------------------------------------------------
// A tree started afresh a step at a time

namespace {

struct FreshStartCase {
    const char* graph;
    int32_t channels;
    // Settings changed after the tree played, or given to a new one.
    std::vector<std::pair<std::string, Samples>> changes;
};

// Each channel a sum of two sines, block b of 64 samples.
std::vector<Samples> freshStartInput(int32_t channels, int32_t b)
{
    std::vector<Samples> in(size_t(channels), Samples(64));
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < 64; ++i) {
            const double t = double(b * 64 + i) / 48000.0;
            in[size_t(c)][size_t(i)] = 0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * t + c) +
                0.2 * std::sin(2.0 * std::numbers::pi * 3100.0 * t);
        }
    return in;
}

} // namespace

// A tree that played with other settings, started afresh one process at a
// time (the budget of one step per call, as the wrapper spreads a fresh
// start over its callbacks), plays from then on as a tree built new with
// the new settings: sample for sample, with no change (what it played is
// let go) and where the changes unlinked inputs (a bypass state), took
// oversampling stages out and in, and moved a multiband process's band
// count.
TEST(FreshStart, ATreeStartedAStepAtATimePlaysAsABuiltOne)
{
    const FreshStartCase cases[] = {
        {"hand", 2, {{"bypass", {1}}}},
        {"uniformed", 1, {}},
        {"uniformed", 1, {{"mode", {3}}}},
        {"mb32", 2, {{"count", {20}}}},
        {"mb32", 2, {{"mode", {2}}, {"count", {20}}}},
        {"mbBankSmooth", 1, {{"count", {2}}, {"bandgain", {1, 1, 1, 10}}}},
    };
    ASSERT_NE(oversamplingDefs(), nullptr) << oversamplingError();
    for (const FreshStartCase& c : cases) {
        SCOPED_TRACE(std::string(c.graph) + ", " + std::to_string(c.changes.size()) + " changes");
        GraphHarness played(c.graph, c.channels);
        GraphHarness built(c.graph, c.channels);
        ASSERT_EQ(played.error, "");
        ASSERT_EQ(built.error, "");
        for (int32_t b = 0; b < 30; ++b)
            played.run(freshStartInput(c.channels, b));
        for (const auto& [name, values] : c.changes) {
            played.set(name, 0, values);
            built.set(name, 0, values);
        }
        played.drain();
        int32_t calls = 0;
        for (bool started = false; !started; ++calls) {
            ASSERT_LT(calls, 100000);
            int32_t budget = 1;
            started = played.main->startAfresh(1, budget) && played.out->startAfresh(1, budget);
        }
        EXPECT_GT(calls, 2) << "one step per call";
        for (int32_t b = 30; b < 70; ++b) {
            const std::vector<Samples> in = freshStartInput(c.channels, b);
            const Outputs a = played.run(in), e = built.run(in);
            ASSERT_FALSE(e.empty());
            ASSERT_TRUE(sameBits(a, e)) << "block " << b;
        }
    }
}
