// The stacked process: one instance per channel group reading its own group,
// layers in series reading their own elements, layer and group changes that
// keep the instances that stay, and channel-stack mode.
#include "Audio/Processes/AudioProcessStack.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace graphtest;

namespace {

CAudioProcessStack* stackOf(GraphHarness& h)
{
    return dynamic_cast<CAudioProcessStack*>(h.find({"s"}));
}

// The factor of each output channel for constant inputs of 1, from the
// second block on, by channel code.
std::vector<double> factorsOf(GraphHarness& h)
{
    const std::vector<Samples> ones(size_t(h.inputChannels), Samples(32, 1.0));
    h.run(ones);
    Outputs out = h.run(ones);
    std::vector<double> f(out.size(), 0.0);
    for (const auto& [code, samples] : out)
        if (code >= 0 && size_t(code) < f.size() && !samples.empty())
            f[size_t(code)] = samples.back();
    return f;
}

} // namespace

TEST(StackedProcess, OneInstancePerGroupWithLayersInSeries)
{
    GraphHarness h("stack", 4, 48000.0);
    ASSERT_EQ(h.error, "");
    // Group 0 (channels 0, 1) gains 2, group 1 (channels 2, 3) gains 7.
    EXPECT_EQ(factorsOf(h), (std::vector<double> {2, 2, 7, 7}));
    CAudioProcessStack* s = stackOf(h);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->groups.count, 2);
    StackGroup* g0 = s->findGroup(0);
    StackGroup* g1 = s->findGroup(1);
    ASSERT_TRUE(g0 && g1);
    EXPECT_EQ(g0->slotCount, 1);
    EXPECT_EQ(g1->layers[0]->slots[0]->process->groupIndex, 1);
    CAudioProcessBase* first0 = g0->layers[0]->slots[0]->process;

    // Three layers: 2 x 3 x 5 and 7 x 11 x 13, elements 0, 1, 2.
    h.set("layers", 1, {3});
    h.set("layers", 0, {3});
    EXPECT_EQ(factorsOf(h), (std::vector<double> {30, 30, 1001, 1001}));
    ASSERT_EQ(g0->layers.count, 3);
    for (int32_t l = 0; l < 3; ++l)
        EXPECT_EQ(g0->layers[l]->slots[0]->process->elementIndex, l);
    EXPECT_EQ(s->runList.count, 6);

    // Back to one: layer 0 is the output again, the same instance.
    h.set("layers", 1, {1});
    h.set("layers", 0, {1});
    EXPECT_EQ(factorsOf(h), (std::vector<double> {2, 2, 7, 7}));
    EXPECT_EQ(g0->layers.count, 1);
    EXPECT_EQ(g0->layers[0]->slots[0]->process, first0);

    // No layer: the stack passes its input through.
    h.set("layers", 1, {0});
    h.set("layers", 0, {0});
    EXPECT_EQ(factorsOf(h), (std::vector<double> {1, 1, 1, 1}));
    EXPECT_EQ(s->runList.count, 0);

    // And two layers again.
    h.set("layers", 1, {2});
    h.set("layers", 0, {2});
    EXPECT_EQ(factorsOf(h), (std::vector<double> {6, 6, 77, 77}));
}

TEST(StackedProcess, LayerCountsAreHeldToTheirRange)
{
    GraphHarness h("stack", 4, 48000.0);
    ASSERT_EQ(h.error, "");
    factorsOf(h);
    CAudioProcessStack* s = stackOf(h);
    ASSERT_NE(s, nullptr);
    const std::pair<double, int32_t> cases[] = {{-3.0, 0}, {0.4, 0}, {0.5, 1}, {2.5, 3}, {1000.0, kStackMaxLayers}};
    for (const auto& [value, expected] : cases) {
        h.set("layers", 0, {value});
        h.drain();
        EXPECT_EQ(s->layerCountFor(0), expected) << value;
    }
    // A group outside the range is held to the last group.
    h.set("grouping", 0, {0, 12});
    h.set("layers", 0, {1});
    const std::vector<double> f = factorsOf(h);
    EXPECT_EQ(f, (std::vector<double> {2, 2, 7, 7})) << "group 12 reads as group 7, whose gain is the first default";
    EXPECT_NE(s->findGroup(kStackGroupCount - 1), nullptr);
}

TEST(StackedProcess, RegroupingKeepsTheInstancesThatStay)
{
    GraphHarness h("stack", 4, 48000.0);
    ASSERT_EQ(h.error, "");
    factorsOf(h);
    CAudioProcessStack* s = stackOf(h);
    ASSERT_NE(s, nullptr);
    CAudioProcessBase* first0 = s->findGroup(0)->layers[0]->slots[0]->process;
    // Channel 1 moves to group 1: group 0 keeps channel 0 and its instance.
    h.set("grouping", 0, {0, 1, 1, 1});
    EXPECT_EQ(factorsOf(h), (std::vector<double> {2, 7, 7, 7}));
    EXPECT_EQ(s->findGroup(0)->layers[0]->slots[0]->process, first0);
    EXPECT_EQ(s->findGroup(0)->entries[0].channelCount, 1);
    // Everything in group 2: the records of groups 0 and 1 go.
    h.set("grouping", 0, {2, 2, 2, 2});
    EXPECT_EQ(factorsOf(h), (std::vector<double> {2, 2, 2, 2})) << "group 2 reads the first default";
    EXPECT_EQ(s->groups.count, 1);
    EXPECT_EQ(s->groups[0]->group, 2);
}

TEST(StackedProcess, ChannelStackMakesOneInstancePerChannel)
{
    GraphHarness h("channelStack", 2, 48000.0);
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(factorsOf(h), (std::vector<double> {3, 3}));
    CAudioProcessStack* s = stackOf(h);
    ASSERT_NE(s, nullptr);
    StackGroup* g = s->findGroup(0);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->slotCount, 2);
    EXPECT_EQ(g->layers[0]->slots.count, 2);
    for (int32_t slot = 0; slot < 2; ++slot) {
        dax::ProcessPort* port = getProcessPort(g->layers[0]->slots[slot]->process, 0);
        EXPECT_EQ(port->channelCount, 1) << slot;
    }
    // One channel leaves: its instance goes, the other stays.
    CAudioProcessBase* kept = g->layers[0]->slots[0]->process;
    h.setInputFormat(1, 48000.0);
    EXPECT_EQ(factorsOf(h), (std::vector<double> {3}));
    EXPECT_EQ(g->slotCount, 1);
    EXPECT_EQ(g->layers[0]->slots[0]->process, kept);
}
