// The hand-computed fixture graph "hand": an input router averaging two host
// channels into x, a container with explicit links and a bypass state, gain
// and complex-power terminals and a node. By hand: re = 0.5 x, im = 0.25 x,
// out = 2 (re^2 - im^2) = 0.375 x^2; with "bypass" at 1 the body passes x.
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

using namespace graphtest;

namespace {

const Samples kA = {1.0, 2.0, -3.0, 0.5, 6.0, -0.25};
const Samples kB = {3.0, -2.0, 1.0, 0.25, 2.0, 0.75};
// x = (a + b) / 2
const Samples kX = {2.0, 0.0, -1.0, 0.375, 4.0, 0.25};
// 0.375 x^2
const Samples kHarmonic = {1.5, 0.0, 0.375, 0.052734375, 6.0, 0.0234375};

} // namespace

TEST(FixtureGraph, ProcessesAsComputedByHand)
{
    GraphHarness h("hand", 2);
    ASSERT_EQ(h.error, "");
    for (int32_t block = 0; block < 3; ++block) {
        const Outputs out = h.run({kA, kB});
        ASSERT_EQ(out.size(), 1u) << block;
        EXPECT_EQ(out[0].first, 0);
        EXPECT_EQ(out[0].second, kHarmonic) << block;
    }
    EXPECT_EQ(GraphHarness::sequenceOf(h.main), (std::vector<std::string>{"inRouter", "body"}));
    const std::vector<std::string> body = GraphHarness::sequenceOf(h.find({"body"}));
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(body.back(), "sum");
    EXPECT_EQ(body[2], "harm") << "after both of its inputs";
}

TEST(FixtureGraph, BypassParameterSwitchesTheBranch)
{
    GraphHarness h("hand", 2);
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.run({kA, kB})[0].second, kHarmonic);
    h.set("bypass", 0, {1.0});
    EXPECT_EQ(h.run({kA, kB})[0].second, kX) << "the dry branch from the next block on";
    EXPECT_EQ(h.run({kA, kB})[0].second, kX);
    h.set("bypass", 0, {0.0});
    EXPECT_EQ(h.run({kA, kB})[0].second, kHarmonic);
    // 0.95 is within 0.1 of the state's value: still bypassed.
    h.set("bypass", 0, {0.95});
    EXPECT_EQ(h.run({kA, kB})[0].second, kX);
}
