// Router, node and output processes: routing in and out, averaging, channel
// groups and their published counts, values held to their ranges, the
// node's fan-out and the latency the output reports.
#include "Audio/AudioParamStorage.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace graphtest;

namespace {

// Reads the first value of each of the eight groups of the "counts" parameter, so entry g is the
// channel count published for channel group g.
std::vector<double> counts(GraphHarness& h)
{
    h.drain();
    std::vector<double> c;
    CAudioParam* p = h.param("counts");
    for (int32_t g = 0; g < 8; ++g)
        c.push_back(p->storage.getGroup(g)[0]);
    return c;
}

std::vector<int32_t> codes(const Outputs& out)
{
    std::vector<int32_t> c;
    for (const auto& o : out)
        c.push_back(o.first);
    return c;
}

// Reads the groups from the output's own port, which is what arrived downstream with the format.
// Tests compare this with counts(), so the two ways of telling the grouping have to agree.
std::vector<int32_t> groups(const GraphHarness& h)
{
    std::vector<int32_t> g;
    ProcessPort* port = getProcessPort(h.out, 0);
    for (int32_t i = 0; i < port->channelCount; ++i)
        g.push_back(port->channels[i].group);
    return g;
}

} // namespace

TEST(Router, ProductDefaultsGiveTwoChannelsInGroupZero)
{
    GraphHarness h("router", 2);
    ASSERT_EQ(h.error, "");
    const Outputs out = h.run({ramp(3), ramp(3, 10.0)});
    EXPECT_EQ(codes(out), (std::vector<int32_t> {0, 1}));
    EXPECT_EQ(out[0].second, ramp(3));
    EXPECT_EQ(out[1].second, ramp(3, 10.0));
    EXPECT_EQ(groups(h), (std::vector<int32_t> {0, 0}));
    EXPECT_EQ(counts(h), (std::vector<double> {2, 0, 0, 0, 0, 0, 0, 0}));

    // Channel 1 into group 1: republished, and the format changes downstream.
    h.set("grouping", 0, {0, 1, 1, 1, 2, 2, 3, 3});
    // Only channels that exist are counted: the list names groups 2 and 3 too, but with two
    // channels just its first two entries take effect.
    h.run({ramp(3), ramp(3, 10.0)});
    EXPECT_EQ(groups(h), (std::vector<int32_t> {0, 1}));
    EXPECT_EQ(counts(h), (std::vector<double> {1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(Router, InputRoutingMapsAndAverages)
{
    struct Case {
        const char* what;
        std::vector<double> routing;
        std::vector<int32_t> codes; // as the output's port lists them: by kind
        std::vector<Samples> expected;
    };
    const Samples a = {2.0, 4.0}, b = {6.0, -4.0};
    // Entry k is the target of input k, counted from 1, while codes count from 0. With {1, 1} both
    // inputs land on code 0 and are averaged: (2 + 6) / 2 = 4 and (4 - 4) / 2 = 0. With {0.5,
    // -0.5} input a goes to target 1 and b, at -1, goes nowhere. With {40, 1} a is held to target
    // 16, which is code 15.
    const Case cases[] = {
        {"two into one", {1, 1}, {0}, {{4.0, 0.0}}},
        {"swapped", {2, 1}, {0, 1}, {b, a}},
        {"0.5 rounds to 1, -0.5 to -1", {0.5, -0.5}, {0}, {a}},
        // Held to 16 rather than wrapped by a bit mask onto another channel.
        {"beyond the last channel", {40, 1}, {0, 15}, {b, a}},
    };
    for (const Case& c : cases) {
        GraphHarness h("router", 2);
        ASSERT_EQ(h.error, "");
        std::vector<double> routing = c.routing;
        routing.resize(8, 0.0);
        h.set("routing", 0, routing);
        const Outputs out = h.run({a, b});
        EXPECT_EQ(codes(out), c.codes) << c.what;
        // Bounded by both sizes, so a wrong channel count shows as a failed expectation above and
        // not as a read past the end.
        for (size_t k = 0; k < out.size() && k < c.expected.size(); ++k)
            EXPECT_EQ(out[k].second, c.expected[k]) << c.what << " " << k;
    }
}

TEST(Router, GroupsAreHeldToTheirRange)
{
    GraphHarness h("router", 3);
    ASSERT_EQ(h.error, "");
    h.set("routing", 0, {1, 2, 3, 0, 0, 0, 0, 0});
    // 12 is held to 7, the last group, -3 to 0, and 2.5 rounds up to 3, which leaves one channel
    // in each of groups 7, 0 and 3.
    h.set("grouping", 0, {12, -3, 2.5, 0, 0, 0, 0, 0});
    h.run({ramp(2), ramp(2), ramp(2)});
    EXPECT_EQ(groups(h), (std::vector<int32_t> {7, 0, 3}));
    EXPECT_EQ(counts(h), (std::vector<double> {1, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(Router, OutputRoutingPicksInternalChannels)
{
    GraphHarness h("outRouter", 2);
    ASSERT_EQ(h.error, "");
    Outputs out = h.run({ramp(3), ramp(3, 5.0)});
    EXPECT_EQ(codes(out), (std::vector<int32_t> {0, 1}));
    EXPECT_EQ(out[0].second, ramp(3)) << "internal channel 0 to both outputs";
    EXPECT_EQ(out[1].second, ramp(3));
    // Here each entry belongs to an output and names its source, counted from 1: output 0 takes
    // the second channel, and output 1 asks for a third, which two inputs don't give.
    h.set("routing", 0, {2, 3});
    out = h.run({ramp(3), ramp(3, 5.0)});
    EXPECT_EQ(codes(out), (std::vector<int32_t> {0})) << "no internal channel 2: output 1 is left out";
    EXPECT_EQ(out[0].second, ramp(3, 5.0));
}

TEST(Router, WithoutRoutingOneSilentChannel)
{
    GraphHarness h("bareRouter", 2);
    ASSERT_EQ(h.error, "");
    // The inputs are dropped, yet one channel of the full block length remains and is counted in
    // group 0.
    const Outputs out = h.run({ramp(3), ramp(3)});
    EXPECT_EQ(codes(out), (std::vector<int32_t> {0}));
    EXPECT_EQ(out[0].second, Samples(3, 0.0));
    EXPECT_EQ(counts(h), (std::vector<double> {1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Node, SharesOneBlockWithEveryLink)
{
    AudioBufferPool pool;
    bufferPoolInit(pool);
    AudioPoolRow* row = bufferPoolGetRow(pool, 0);
    CModNode node, sinks[3];
    node.poolRow = row;
    for (CModNode& s : sinks) {
        s.poolRow = row;
        connectProcessOutput(&node, &s, 0, 0);
    }
    // Stands in for an upstream process: the port gets its format and block by hand.
    PortInput* in = createPortInput(&node, getProcessPort(&node, 0), 0);
    ChannelDesc d;
    d.code = 0;
    updateInputFormat(in, &d, 1, 48000.0);
    double* block = allocSampleBlock(row, 8);
    std::fill(block, block + 8, 1.5);
    in->slots[0].block = block;
    in->blockLength = 8;
    node.process();
    for (CModNode& s : sinks) {
        ASSERT_TRUE(s.gatherProcessInputs());
        EXPECT_EQ(getProcessPort(&s, 0)->channelPtrs[0]->block, block);
    }
    // One reference for each sink and none left with the node. This has to be checked before the
    // releases, as the last one returns the block to the row.
    EXPECT_EQ(audioBlockHeader(block)->refCount, 3);
    for (CModNode& s : sinks)
        s.releaseProcessInputs();
    EXPECT_EQ(row->heads[0], block) << "back in the pool once all released";
    bufferPoolDestroy(pool);
}

TEST(Output, ReportsTheLatencyOnlyWhenItsFormatChanged)
{
    GraphHarness h("chain");
    ASSERT_EQ(h.error, "");
    h.setInputFormat(1, 48000.0, 32);
    h.runMono(ramp(2));
    EXPECT_EQ(h.env->latency, 32u);
    // Cleared by hand so that a repeated report would show.
    h.env->latency = 0;
    h.runMono(ramp(2));
    EXPECT_EQ(h.env->latency, 0u) << "no format change, nothing reported";
    // Channel count and rate stay the same: a new latency alone counts as a format change.
    h.setInputFormat(1, 48000.0, 40);
    h.runMono(ramp(2));
    EXPECT_EQ(h.env->latency, 40u);
}
