// The automatic routing as a computation on values, without an instance or
// a lock: the routing each host layout gives, and the user's changes and
// mid/side pairs that keep a routing as it stands.
#include "Audio/AudioWrapperRouting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;

namespace {

// The expected lists below are written out for eight channels, so another count means rewriting
// them and the group names in fresh().
constexpr int32_t kChannels = 8;

std::vector<CString> names(std::initializer_list<const char*> list)
{
    std::vector<CString> out;
    for (const char* n : list)
        out.emplace_back(n);
    return out;
}

std::vector<std::string> texts(const std::vector<CString>& list)
{
    std::vector<std::string> out;
    for (const CString& n : list)
        out.emplace_back(n.c_str());
    return out;
}

// Giving side names does not switch the side chain on: useSideChain is its own argument, so a case
// can ask for a side chain that has no names. The channel names count as known here, and a case
// that needs otherwise clears the flag on the result.
RoutingLayout layout(std::initializer_list<const char*> inputs, std::initializer_list<const char*> side = {},
    bool useSideChain = false, bool useMidSide = false)
{
    RoutingLayout l;
    l.internalChannels = kChannels;
    l.useSideChain = useSideChain;
    l.useMidSide = useMidSide;
    l.channelNamesKnown = true;
    l.inputNames = names(inputs);
    l.sideChainNames = names(side);
    return l;
}

// A fresh instance's routing: every channel routed in and out, one group,
// no mid/side pair, each channel its own side chain.
RoutingValues fresh()
{
    RoutingValues v;
    v.groupNames = names({"1", "2", "3", "4", "5", "6", "7", "8"});
    for (int32_t i = 0; i < kChannels; ++i) {
        // Routing entries count channels from 1, with 0 in the tables below for an unrouted
        // channel, while sideChain counts from 0. Channel 0 therefore gets 1 in both routings and
        // 0 in sideChain.
        v.inRouting.push_back(i + 1);
        v.outRouting.push_back(i + 1);
        v.grouping.push_back(0);
        v.msPairs.push_back(0);
        v.sideChain.push_back(i);
        v.sideChainMute.push_back(0);
    }
    return v;
}

using Ints = std::vector<int32_t>;

} // namespace

TEST(RoutingComputation, EachLayoutGivesItsRouting)
{
    struct Case {
        const char* what;
        RoutingLayout layout;
        std::vector<std::string> channelNames;
        const char* firstGroup;
        // An empty list expects an empty result, not eight zeros: the rows without useSideChain
        // expect no side-chain values at all.
        Ints inRouting, outRouting, grouping, sideChain, sideChainMute;
    };
    // The used channels share group 0 and the others stay in pairs, index / 2. Stereo with a
    // stereo side chain uses four, so channels 4 and 5 get 2, and 6 and 7 get 3. In that row
    // channels 0 and 1 take 2 and 3 as their side chain, and those two are marked in sideChainMute
    // and get no output.
    const Case cases[] = {
        {"stereo", layout({"L", "R"}), {"L", "R"}, "STEREO", {1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0},
            {0, 0, 1, 1, 2, 2, 3, 3}, {}, {}},
        {"5.1", layout({"L", "R", "C", "Lfe", "Ls", "Rs"}), {"L", "R", "C", "Lfe", "Ls", "Rs"}, "MULTI",
            {1, 2, 3, 4, 5, 6, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0}, {0, 0, 0, 0, 0, 0, 3, 3}, {}, {}},
        {"stereo with a stereo side chain", layout({"L", "R"}, {"L", "R"}, true), {"L", "R", "L", "R"}, "STEREO",
            {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 2, 3, 3}, {2, 3, 2, 3, 0, 0, 0, 0},
            {0, 0, 1, 1, 0, 0, 0, 0}},
        {"mono with a mono side chain", layout({"M"}, {"M"}, true), {"M", "M"}, "MONO", {1, 2, 0, 0, 0, 0, 0, 0},
            {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}, {1, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"stereo, the side chain unused", layout({"L", "R"}, {}, true), {"L", "R"}, "STEREO", {1, 2, 0, 0, 0, 0, 0, 0},
            {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RoutingValues out;
        // A false here ends the whole test, not just the row, since the checks below need a
        // computed result.
        ASSERT_TRUE(computeLayoutRouting(fresh(), c.layout, out)) << c.what;
        EXPECT_EQ(texts(out.inChannelNames), c.channelNames) << c.what;
        EXPECT_EQ(texts(out.groupNames),
            (std::vector<std::string> {c.firstGroup, "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}))
            << c.what;
        EXPECT_EQ(out.inRouting, c.inRouting) << c.what;
        EXPECT_EQ(out.outRouting, c.outRouting) << c.what;
        EXPECT_EQ(out.grouping, c.grouping) << c.what;
        EXPECT_EQ(out.sideChain, c.sideChain) << c.what;
        EXPECT_EQ(out.sideChainMute, c.sideChainMute) << c.what;
        EXPECT_TRUE(out.msPairs.empty()) << c.what;
        // What a layout wrote is a layout's routing: the next layout
        // rewrites it.
        RoutingLayout surround = c.layout;
        surround.inputNames = names({"L", "R", "C", "Lfe", "Ls", "Rs"});
        // useSideChain stays as the row set it, so the side-chain rows are recomputed with the
        // side chain on but unnamed.
        surround.sideChainNames.clear();
        RoutingValues again;
        EXPECT_TRUE(computeLayoutRouting(out, surround, again)) << c.what;
    }
}

TEST(RoutingComputation, ChangesOfTheUserAndPairsKeepTheRouting)
{
    RoutingValues stereo;
    ASSERT_TRUE(computeLayoutRouting(fresh(), layout({"L", "R"}), stereo));
    // The computed routing has no pair entries, as the first test checks, so the list is sized
    // here before the changes below index into it.
    stereo.msPairs = Ints(kChannels, 0);
    struct Case {
        const char* what;
        void (*change)(RoutingValues&);
        RoutingLayout layout;
    };
    // The changes by hand leave values the stereo layout did not write: inRouting[1] goes from 2
    // to 5, outRouting[0] from 1 to 2 and grouping[3] from 1 to 0. One such difference is enough
    // for computeLayoutRouting to return false.
    const Case cases[] = {
        {"group 3 renamed", [](RoutingValues& v) { v.groupNames[2] = CString("Drums"); }, layout({"L", "R"})},
        {"an in-routing set by hand", [](RoutingValues& v) { v.inRouting[1] = 5; }, layout({"L", "R"})},
        {"an out-routing set by hand", [](RoutingValues& v) { v.outRouting[0] = 2; }, layout({"L", "R"})},
        {"grouping changed", [](RoutingValues& v) { v.grouping[3] = 0; }, layout({"L", "R"})},
        {"a mid/side pair", [](RoutingValues& v) { v.msPairs[0] = v.msPairs[1] = 1; },
            layout({"L", "R"}, {}, false, true)},
        {"a side chain without the host's names",
            [](RoutingValues& v) {
                // These are the values the first test expects for this layout with its names
                // known, so the case turns on channelNamesKnown being false.
                v.sideChainMute = Ints {0, 0, 1, 1, 0, 0, 0, 0};
                v.sideChain = Ints {2, 3, 2, 3, 0, 0, 0, 0};
                v.inRouting = Ints {1, 2, 3, 4, 0, 0, 0, 0};
                v.outRouting = Ints {1, 2, 0, 0, 0, 0, 0, 0};
                v.grouping = Ints {0, 0, 0, 0, 2, 2, 3, 3};
            },
            [] {
                RoutingLayout l = layout({"L", "R"}, {"L", "R"}, true);
                l.channelNamesKnown = false;
                return l;
            }()},
        {"no input named yet", [](RoutingValues&) {}, layout({})},
    };
    for (const Case& c : cases) {
        RoutingValues changed = stereo;
        c.change(changed);
        RoutingValues out;
        EXPECT_FALSE(computeLayoutRouting(changed, c.layout, out)) << c.what;
    }
    // A pair the product does not use is not looked at.
    RoutingValues paired = stereo;
    // The mid/side row above has useMidSide on and is refused; here it is off.
    paired.msPairs[0] = 1;
    RoutingValues out;
    EXPECT_TRUE(computeLayoutRouting(paired, layout({"L", "R"}), out));
}
