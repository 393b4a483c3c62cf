/*
 * Sends the ramp 1 to 8 through one graph twice and expects 30, 60 up to 240 from both blocks.
 */
#include "GraphTestSupport.h"

using namespace graphtest;

TEST(FixtureSmoke, ChainRuns)
{
    GraphHarness h("chain");
    ASSERT_EQ(h.error, "");
    Samples out = h.runMono(ramp(8));
    EXPECT_EQ(out, ramp(8, 30.0, 30.0));
    out = h.runMono(ramp(8));
    EXPECT_EQ(out, ramp(8, 30.0, 30.0));
    EXPECT_EQ(GraphHarness::sequenceOf(h.main), (std::vector<std::string>{"a", "b", "c"}));
}
