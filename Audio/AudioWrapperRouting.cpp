/*
 * Recognises a channel routing that could have come straight from a host layout and, when it finds
 * one, builds the routing for the present layout. computeLayoutRouting first passes the current
 * values through isLayoutRouting, which checks names, side-chain run, routes, grouping and pairing
 * in turn and gives up at the first mismatch. The two functions mirror each other: what one
 * builds, the other must accept on the next call, otherwise the routing would stop following the
 * host. A changed rule therefore has to be changed in both.
 */
#include "Audio/AudioWrapperRouting.h"

#include "Core/Text/NumberText.h"

namespace dax {

namespace {

// Element i of values, or fallback beyond their end.
int32_t at(const std::vector<int32_t>& values, int32_t i, int32_t fallback)
{
    // The sign test comes first because a negative index cast to size_t would become a huge
    // number.
    return i >= 0 && size_t(i) < values.size() ? values[size_t(i)] : fallback;
}

CString nameAt(const std::vector<CString>& names, int32_t i)
{
    return i >= 0 && size_t(i) < names.size() ? names[size_t(i)] : CString();
}

// Group g's name as the routing writes it or an older form of it: "2",
// "G2" or "G-2".
bool isGroupNameDefault(const CString& name, int32_t g)
{
    const CString digits = strConstructFromInt(g);
    return name == digits || name == CString("G") + digits || name == CString("G-") + digits;
}

// Groups 2 to 8 must all carry a default name. A list with fewer than eight names fails, since
// nameAt gives an empty string for the missing ones. Names after the eighth are not looked at.
bool groupNamesAreDefault(const std::vector<CString>& names)
{
    const CString first = nameAt(names, 0);
    static const char* const firstNames[] = {"1", "G1", "G-1", "MONO", "STEREO", "ALL CH", "MULTI"};
    bool ok = false;
    for (const char* name : firstNames)
        ok = ok || first == name;
    if (!ok)
        return false;
    for (int32_t g = 2; g <= 8; ++g)
        if (!isGroupNameDefault(nameAt(names, g - 1), g))
            return false;
    return true;
}

// The side-chain run: the channels whose side-chain mute is set, which
// must follow each other. first < 0: no run. False when they do not.
bool findSideChainRun(const RoutingValues& v, int32_t n, int32_t& first, int32_t& last)
{
    // Both ends are inclusive: mute values 0,1,1,0 give first 1 and last 2, while 0,1,0,1 fails at
    // the second run.
    first = last = -1;
    bool ended = false;
    for (int32_t i = 0; i < n; ++i) {
        if (at(v.sideChainMute, i, kRoutingFallbackSideChainMute) != 0) {
            if (ended)
                return false;
            if (first < 0)
                first = i;
            last = i;
        } else if (first >= 0) {
            ended = true;
        }
    }
    return true;
}

// In- and out-routing count up from 1 to the first gap and are 0 after it;
// the out-routing may be 0 inside the side-chain run. k: the first gap (or N).
bool routesAreDefault(const RoutingValues& v, int32_t n, int32_t runFirst, int32_t runLast, int32_t& k)
{
    auto inRun = [&](int32_t i) { return runFirst >= 0 && i >= runFirst && i <= runLast; };
    // Once a zero is met, expected drops to 0 and stays there, so a later nonzero route is
    // refused: 1,2,0,0 passes with k = 2, but 1,2,0,4 fails.
    int32_t expected = 1;
    int32_t firstGap = -1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = at(v.inRouting, i, kRoutingFallbackInRouting);
        if (a == expected && expected != 0) {
        } else if (a == 0) {
            if (firstGap < 0)
                firstGap = i;
            expected = 0;
        } else {
            return false;
        }
        const int32_t b = at(v.outRouting, i, kRoutingFallbackOutRouting);
        if (b != a && !(b == 0 && inRun(i)))
            return false;
        if (expected != 0)
            ++expected;
    }
    k = firstGap >= 0 ? firstGap : n;
    return true;
}

// Each channel of the run takes its own side chain; the channels before it
// take the run's channels as the routing pairs them.
bool sideChainPairsAreDefault(const RoutingValues& v, int32_t runFirst, int32_t runLast, int32_t k)
{
    // The run must end right at the first gap. With two main and two side-chain channels, k is 4,
    // the run is 2 to 3, and the expected sources are 2,3,2,3. A run of one channel feeds all main
    // channels, and main channels without a partner in a longer run take themselves.
    const int32_t c = runLast - runFirst + 1;
    if (runFirst != k - c)
        return false;
    for (int32_t i = runFirst; i <= runLast; ++i)
        if (at(v.sideChain, i, kRoutingFallbackSideChain) != i)
            return false;
    for (int32_t i = 0; i < runFirst; ++i) {
        const int32_t want = c == 1 ? runFirst : (i < c ? runFirst + i : i);
        if (at(v.sideChain, i, kRoutingFallbackSideChain) != want)
            return false;
    }
    return true;
}

} // namespace

// Input channel names play no part in the test, so edited labels alone do not stop the routing
// from being rewritten.
bool isLayoutRouting(const RoutingValues& v, const RoutingLayout& layout)
{
    const int32_t n = layout.internalChannels;
    // A missing pair element reads as -1, not 0, so a list that is too short is refused as well.
    if (layout.useMidSide)
        for (int32_t i = 0; i < n; ++i)
            if (at(v.msPairs, i, kRoutingFallbackMsPairs) != 0)
                return false;
    if (!groupNamesAreDefault(v.groupNames))
        return false;
    int32_t runFirst = -1, runLast = -1;
    if (layout.useSideChain) {
        if (!findSideChainRun(v, n, runFirst, runLast))
            return false;
        if (runFirst >= 0) {
            if (!layout.channelNamesKnown)
                return false;
        } else {
            for (int32_t i = 0; i < n; ++i)
                if (at(v.sideChain, i, kRoutingFallbackSideChain) != i)
                    return false;
        }
    }
    int32_t k = n;
    if (!routesAreDefault(v, n, runFirst, runLast, k))
        return false;
    // Routed channels share group 0 and the rest go in twos by index: with n = 8 and k = 3 the
    // groups are 0,0,0,1,2,2,3,3.
    for (int32_t i = 0; i < n; ++i)
        if (at(v.grouping, i, kRoutingFallbackGrouping) != (i < k ? 0 : i / 2))
            return false;
    return runFirst < 0 || sideChainPairsAreDefault(v, runFirst, runLast, k);
}

bool computeLayoutRouting(const RoutingValues& current, const RoutingLayout& layout, RoutingValues& out)
{
    // Both early returns come before out is touched, so it keeps its old content when the answer
    // is false.
    if (!isLayoutRouting(current, layout))
        return false;
    const int32_t n = layout.internalChannels;
    const int32_t nIn = int32_t(layout.inputNames.size()), nSc = int32_t(layout.sideChainNames.size());
    if (nIn == 0)
        return false;
    const int32_t m = nIn + nSc;
    out = RoutingValues();
    // The names are not cut to n, even when the host has more channels than can be routed.
    out.inChannelNames = layout.inputNames;
    out.inChannelNames.insert(out.inChannelNames.end(), layout.sideChainNames.begin(), layout.sideChainNames.end());
    out.groupNames.push_back(nIn == 1 ? CString("MONO") : (nIn == 2 ? CString("STEREO") : CString("MULTI")));
    for (int32_t g = 2; g <= 8; ++g)
        out.groupNames.push_back(CString("G-") + strConstructFromInt(g));
    out.inRouting.assign(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i)
        out.inRouting[size_t(i)] = i < m ? i + 1 : 0;

    int32_t runFirst = -1, runLast = -1;
    if (layout.useSideChain) {
        out.sideChain.assign(size_t(n), 0);
        out.sideChainMute.assign(size_t(n), 0);
        // Without a free internal channel after the main inputs there is no run, and each channel
        // is its own side-chain source with mute 0.
        if (layout.channelNamesKnown && nSc > 0 && nIn < n) {
            // The side-chain channels follow the main ones; each main channel
            // takes the side-chain channel paired with it.
            const int32_t used = m < n ? m : n;
            // Capping at n keeps the run inside the arrays: two inputs, four side-chain channels
            // and n = 4 give used = 4 and a run of 2 to 3.
            for (int32_t i = 0; i < n; ++i) {
                if (i >= nIn && i < used) {
                    out.sideChain[size_t(i)] = i;
                    out.sideChainMute[size_t(i)] = 1;
                } else if (i < nIn) {
                    out.sideChain[size_t(i)] = used == nIn + 1 ? nIn : (i < used - nIn ? nIn + i : i);
                }
            }
            runFirst = nIn;
            runLast = used - 1;
        } else {
            for (int32_t i = 0; i < n; ++i)
                out.sideChain[size_t(i)] = i;
        }
    }
    out.outRouting.assign(size_t(n), 0);
    out.grouping.assign(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i) {
        const bool run = runFirst >= 0 && i >= runFirst && i <= runLast;
        // Side-chain channels are fed from the host but send nothing back, so their output route
        // is 0 while their input route still counts up.
        out.outRouting[size_t(i)] = i >= m || run ? 0 : i + 1;
        out.grouping[size_t(i)] = i < m ? 0 : i / 2;
    }
    return true;
}

} // namespace dax
