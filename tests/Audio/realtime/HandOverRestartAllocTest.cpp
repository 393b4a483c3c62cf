// The host stops processing and starts it again, as every host does with its
// transport, after a state regrouped the channels: the Oversampling changes
// that follow are handed over to the spare tree, and no process call takes
// anything from the system, through the built bundle. The start's priming
// block builds the new groups' bands at the largest counts in both trees,
// out of the blocks that set-up's peak left free for the hand-overs, and
// the start makes as many again. The schedule as found (96 kHz, 1X and
// "Stereo, channels apart" by a state, a stop and a start, then 2X), then
// the stop in each phase of a state's hand-over; and a table of rates,
// routing layouts and Oversampling targets.
#include "../VST/BundleTestSupport.h"
#include "AllocCounting.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace alloccount;
using namespace bundletest;

// A namespace of its own: the folder's program is built in unity batches.
namespace restartalloc {

#if H13_ALLOC_HOOK

constexpr int32_t kBlock = 512;

// A routing layout of a stereo instance as a state stores it: the values
// of the factory routing preset's grouping and mid/side pairs.
struct Layout {
    const char* name;
    std::vector<double> grouping, msPairs;
};
const Layout kStereo = {"Stereo", {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0}};
const Layout kApart = {"Stereo, channels apart", {0, 1, 2, 2, 3, 3, 4, 4}, {0, 0, 0, 0, 0, 0, 0, 0}};
const Layout kMidSide = {"Mid/Side", {0, 0, 1, 1, 2, 2, 3, 3}, {1, 1, 0, 0, 0, 0, 0, 0}};
const Layout kMidSideApart = {"Mid/Side, apart", {0, 1, 2, 2, 3, 3, 4, 4}, {1, 1, 0, 0, 0, 0, 0, 0}};

const char* const kModes[] = {"Auto", "1X", "2X", "4X", "8X"};

// A stereo instance processing noise at a rate in blocks of kBlock, each
// block's allocations counted; the host's calls between blocks are not.
struct CountedSession {
    explicit CountedSession(double rate) : rate(rate)
    {
        ready = p.ok() && p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) == kResultTrue;
        if (ready)
            p.start(rate, kBlock);
    }
    int32_t blocksOf(double seconds) const { return int32_t(rate * seconds) / kBlock + 1; }
    // Plays blocks; what allocated goes to where, under the label what.
    void play(int32_t blocks, const std::string& what)
    {
        for (int32_t b = 0; b < blocks; ++b) {
            for (auto& c : in)
                for (float& v : c)
                    v = float(int32_t(random() % 2001) - 1000) / 2000.0f;
            long n = 0;
            {
                Counting c;
                p.run(in, out, kBlock);
                n = c.count();
            }
            if (n > 0)
                where += what + " (block " + std::to_string(b) + "): " + std::to_string(n) + "; ";
        }
    }
    // The instance's own state with an Oversampling mode (1 = 1X .. 4 =
    // 8X) and a layout, loaded as a host loads a saved state.
    void loadLayout(const Layout& layout, int32_t mode)
    {
        std::vector<uint8_t> state = stateWithValues(saveState(p), "oversampling", {double(mode)});
        if (!state.empty())
            state = stateWithValues(state, "io-params.grouping", layout.grouping);
        if (!state.empty())
            state = stateWithValues(state, "io-params.ms-pairs", layout.msPairs);
        ASSERT_FALSE(state.empty()) << layout.name;
        ASSERT_EQ(loadState(p, state), kResultOk) << layout.name;
    }
    void restart()
    {
        ASSERT_EQ(p.processor->setProcessing(false), kResultOk);
        ASSERT_EQ(p.processor->setProcessing(true), kResultOk);
    }
    // The Oversampling automated at the next block's start.
    void automateMode(int32_t mode) { p.changes.add(kOversamplingId, 0, double(mode) / 4.0); }

    Plugin p;
    double rate;
    bool ready = false;
    std::mt19937 random {7};
    Channels in = channels(2, kBlock, 0.0f), out = channels(2, kBlock, 0.0f);
    std::string where;
};

// The blocks that a hand-over takes here, with room: the spare's fresh
// start (about a block), the latency and settle time it runs and the 15 ms
// crossfade (about 0.08 s together).
int32_t handOverBlocks(const CountedSession& s)
{
    return s.blocksOf(0.1) + 4;
}
#endif

TEST(HandOverRestartAlloc, TheSchedulesStopAndStartThenOversamplingChangeAllocateNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    ASSERT_NE(module().factory(), nullptr) << module().error;
    // At 96 kHz: 1X and "Stereo, channels apart" through a state, handed
    // over; the host stops and starts processing; then 2X. Every block is
    // counted, from the first.
    CountedSession s(96000.0);
    ASSERT_TRUE(s.ready);
    s.play(s.blocksOf(0.1), "before the state");
    s.loadLayout(kApart, 1);
    s.play(handOverBlocks(s), "the state");
    s.restart();
    s.play(s.blocksOf(0.05), "started again");
    s.automateMode(2);
    s.play(handOverBlocks(s), "2X");
    EXPECT_EQ(s.where, "");
    // Then the stop in each phase of a state's hand-over (in blocks of 512
    // at 96 kHz the spare starts afresh in the first block after the state,
    // catches up from the second to about the thirteenth, and is faded in
    // over the three after), to each layout in turn, and the changes up
    // and back after the start.
    struct Stop {
        const char* when;
        int32_t blocks;
    };
    const Stop stops[] = {{"right after the state", 0}, {"while the spare starts afresh", 1},
        {"while it catches up", 6}, {"while it is faded in", 15}};
    const Layout* const layouts[] = {&kMidSideApart, &kStereo, &kApart, &kMidSide};
    for (size_t k = 0; k < std::size(stops); ++k) {
        const std::string at = std::string(layouts[k]->name) + ", stopped " + stops[k].when + ": ";
        s.loadLayout(*layouts[k], 1);
        s.play(stops[k].blocks, at + "the state");
        s.restart();
        for (const int32_t mode : {4, 1}) {
            s.automateMode(mode);
            s.play(handOverBlocks(s), at + "to " + kModes[mode]);
        }
    }
    EXPECT_EQ(s.where, "");
#endif
}

TEST(HandOverRestartAlloc, EveryRateLayoutAndOversamplingTargetAfterAStopAndStartAllocatesNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    ASSERT_NE(module().factory(), nullptr) << module().error;
    // At each rate one instance, set up at "Stereo": each layout in turn
    // comes by a state at 1X and is handed over, the host stops and starts
    // processing, and the Oversampling goes up from 1X through 2X and 4X to
    // 8X and back, each change handed over before the next. Each restart
    // finds what the ones before it left.
    const Layout* const layouts[] = {&kStereo, &kApart, &kMidSide};
    std::string where;
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        CountedSession s(rate);
        ASSERT_TRUE(s.ready) << rate;
        for (const Layout* layout : layouts) {
            const std::string at = std::to_string(int(rate)) + " Hz, " + layout->name + ", ";
            s.loadLayout(*layout, 1);
            s.play(handOverBlocks(s), at + "the state");
            s.restart();
            for (const int32_t mode : {2, 3, 4, 1}) {
                s.automateMode(mode);
                s.play(handOverBlocks(s), at + "to " + kModes[mode]);
            }
        }
        where += s.where;
    }
    EXPECT_EQ(where, "");
#endif
}

} // namespace restartalloc
