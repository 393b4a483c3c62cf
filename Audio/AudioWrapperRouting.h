#pragma once
// The automatic channel routing of a plug-in instance, as a computation on
// values: the routing parameters' values as they stand, the host's channel
// layout, and the routing that layout gives. The wrapper reads the values
// under the parameters' locks, asks computeLayoutRouting, and writes what
// it answers (CAudioWrapper::updateRouting); here nothing is locked, so the
// rules can be tested alone.
//
// The routing is rewritten only while it is one that some host layout gives
// (the default routing): any change by the user, or an active mid/side pair,
// keeps it as the user left it.
//
// Threads: pure functions on the caller's records, any thread.
#include "Core/Text/String.h"

#include <cstdint>
#include <vector>

namespace dax {

// The values of the routing parameters, one element per internal channel
// unless said. Integers are the parameter values rounded half away from
// zero; an element a parameter lacks reads as the fallback named below.
struct RoutingValues {
    std::vector<CString> inChannelNames; // input names, then side-chain names
    std::vector<CString> groupNames; // the eight groups
    std::vector<int32_t> inRouting; // per host input: the 1-based channel it feeds, 0 none (fallback 0)
    std::vector<int32_t> grouping; // group 0..7 (fallback -1)
    std::vector<int32_t> outRouting; // per host output: 1-based channel, 0 none (fallback 0)
    std::vector<int32_t> msPairs; // mid/side pair number, 0 none (fallback -1)
    std::vector<int32_t> sideChain; // the channel a channel's side chain comes from (fallback -1)
    std::vector<int32_t> sideChainMute; // 1 for the channels carrying side-chain input (fallback 0)
};

// What the routing follows: the product's settings and the host's layout.
struct RoutingLayout {
    int32_t internalChannels = 0; // N
    bool useMidSide = false;
    bool useSideChain = false;
    bool channelNamesKnown = false; // the host has told its bus layout
    std::vector<CString> inputNames;
    std::vector<CString> sideChainNames;
};

// The fallbacks of the integer parameters when an element is missing.
constexpr int32_t kRoutingFallbackInRouting = 0;
constexpr int32_t kRoutingFallbackGrouping = -1;
constexpr int32_t kRoutingFallbackOutRouting = 0;
constexpr int32_t kRoutingFallbackMsPairs = -1;
constexpr int32_t kRoutingFallbackSideChain = -1;
constexpr int32_t kRoutingFallbackSideChainMute = 0;

// Whether current is the routing some host layout gives (checking only the
// mid/side pairs and side-chain parameters the layout's product uses).
bool isLayoutRouting(const RoutingValues& current, const RoutingLayout& layout);

// The routing of layout: true with out filled (names M = inputs plus
// side-chain inputs long, eight group names, N elements of every integer
// parameter the product uses; msPairs stays empty: it is never written),
// false when current is not a layout's routing or the host has named no
// input yet, and nothing is to be written.
bool computeLayoutRouting(const RoutingValues& current, const RoutingLayout& layout, RoutingValues& out);

} // namespace dax
