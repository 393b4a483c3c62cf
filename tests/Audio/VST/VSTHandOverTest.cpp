// A host that stops processing and starts it again, as the bundle plays:
// once started again the instance plays what its state holds, sample for
// sample what a fresh instance given that state plays, whatever was under
// way at the stop: a setting still gliding to one value when the next
// came (automation, a state loaded), a hand-over of the graph to the spare
// tree after an Oversampling change in any of its phases, or both. And
// schedules of host calls that the host-call fuzzer drives, found to leave
// a layout the parameters no longer held.
#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace bundletest;

namespace {

// The host's normalised value of an Oversampling mode (0 Auto .. 4 8X).
double oversampling(int32_t mode)
{
    return mode / 4.0;
}

// A stereo instance set up and processing at a rate, in blocks of a
// length, with the input it has been given and its outputs.
struct Session {
    Session(double rate, int32_t block, bool constant) : rate(rate), block(block), constant(constant)
    {
        if (!p.ok() || p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultTrue)
            return;
        p.start(rate, 1024);
        ready = true;
    }
    // The input's sample i: a 1 kHz sine at -12 dBFS, or the constant 0.25
    // the host-call fuzzer plays.
    float input(size_t i) const
    {
        return constant ? 0.25f : float(0.25 * std::sin(2.0 * M_PI * 1000.0 * double(i) / rate));
    }
    void play(int32_t n)
    {
        Channels in = channels(2, n, 0.0f), o = channels(2, n, 0.0f);
        for (int32_t j = 0; j < n; ++j)
            in[0][size_t(j)] = in[1][size_t(j)] = input(played + size_t(j));
        EXPECT_EQ(p.run(in, o, n), kResultOk);
        for (size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), o[c].begin(), o[c].end());
        played += size_t(n);
    }
    void playBlocks(int32_t count)
    {
        for (int32_t k = 0; k < count; ++k)
            play(block);
    }
    // The band count as a state the host loads (the instance's own with
    // the count changed).
    void loadBandCount(double count)
    {
        const std::vector<uint8_t> state = stateWithValue(saveState(p), "param-group-mb.band-count", count);
        ASSERT_FALSE(state.empty());
        ASSERT_EQ(loadState(p, state), kResultOk);
    }
    void restart()
    {
        ASSERT_EQ(p.processor->setProcessing(false), kResultOk);
        ASSERT_EQ(p.processor->setProcessing(true), kResultOk);
    }

    Plugin p;
    double rate;
    int32_t block;
    bool constant;
    bool ready = false;
    size_t played = 0;
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2);
};

// Plays a second on from the restart of s, and beside it a fresh instance
// given s's state, set up the same and fed the same input; the largest
// difference of their outputs in the second half.
double differenceFromAFreshInstance(Session& s)
{
    Session fresh(s.rate, s.block, s.constant);
    EXPECT_TRUE(fresh.ready);
    EXPECT_EQ(fresh.p.processor->setProcessing(false), kResultOk);
    EXPECT_EQ(loadState(fresh.p, saveState(s.p)), kResultOk);
    EXPECT_EQ(fresh.p.processor->setProcessing(true), kResultOk);
    fresh.played = s.played;
    const size_t from = s.out[0].size();
    const int32_t blocks = int32_t(s.rate) / s.block;
    for (int32_t k = 0; k < blocks; ++k) {
        s.playBlocks(1);
        fresh.playBlocks(1);
    }
    double d = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = size_t(blocks / 2 * s.block); i < fresh.out[c].size(); ++i)
            d = std::max(d, double(std::fabs(s.out[c][from + i] - fresh.out[c][i])));
    return d;
}

} // namespace

// In blocks of 64 at 48 kHz: with no hand-over, and stopped while the spare
// starts afresh (4 blocks after the Oversampling change), catches up (40)
// or is faded in (80), a setting is changed in the block before the stop
// and again just before it (the Gain by automation, the band count by
// states): the second change comes while the first still glides.
TEST(VSTHandOver, AStopPlaysWhatTheStateHolds)
{
    struct Change {
        const char* what;
        std::function<void(Session&)> first, second;
    };
    const Change changes[] = {
        {"Gain -6 dB, then -12 dB", [](Session& s) { s.p.changes.add(kGainId, 0, gainValue(-6.0)); },
            [](Session& s) {
                s.p.changes.add(kGainId, 0, gainValue(-12.0));
                flush(s.p);
            }},
        {"16 bands, then 64", [](Session& s) { s.loadBandCount(16.0); }, [](Session& s) { s.loadBandCount(64.0); }},
    };
    for (const Change& change : changes)
        for (const int32_t blocks : {-1, 4, 40, 80}) {
            SCOPED_TRACE(std::string(change.what) + ", " +
                (blocks < 0 ? std::string("no hand-over") : std::to_string(blocks) + " blocks into a hand-over"));
            Session s(48000.0, 64, false);
            ASSERT_TRUE(s.ready);
            s.playBlocks(375);
            if (blocks >= 0)
                s.p.changes.add(kOversamplingId, 0, oversampling(3));
            s.playBlocks(std::max(blocks, 40));
            change.first(s);
            s.playBlocks(1);
            change.second(s);
            s.restart();
            // (An instance at another setting differs by 1e-4 or more.)
            EXPECT_LT(differenceFromAFreshInstance(s), 1e-6);
        }
}

// At 8 kHz with the fuzzer's constant input. The schedule as the fuzzer
// found it: Oversampling Auto, then 1X (a hand-over starts), the instance's
// own state loaded, 28 ms of audio while the spare starts afresh, a state
// with 64 bands, a stop and a start. And one of the same kind where two
// states came in one callback's time: 16 bands, 32, a block of 289 samples
// (the bands glide to the 32 bands' frequencies), 16 bands, a stop and a
// start; the instance played the 32 bands' frequencies with 16 bands from
// then on, through further stops, states and events that change nothing.
TEST(VSTHandOver, FuzzedSchedulesPlayWhatTheStateHoldsOnceStartedAgain)
{
    struct Schedule {
        const char* what;
        std::function<void(Session&)> run;
    };
    const Schedule schedules[] = {
        {"Auto to 1X, own state, 28 ms, 64 bands",
            [](Session& s) {
                s.p.changes.add(kOversamplingId, 0, oversampling(0));
                s.playBlocks(16);
                s.p.changes.add(kOversamplingId, 0, oversampling(1));
                flush(s.p);
                ASSERT_EQ(loadState(s.p, saveState(s.p)), kResultOk);
                s.play(224);
                s.loadBandCount(64.0);
            }},
        {"16 bands, 32, 289 samples, 16 bands",
            [](Session& s) {
                s.loadBandCount(16.0);
                s.loadBandCount(32.0);
                s.play(289);
                s.loadBandCount(16.0);
            }},
    };
    for (const Schedule& schedule : schedules) {
        SCOPED_TRACE(schedule.what);
        Session s(8000.0, 256, true);
        ASSERT_TRUE(s.ready);
        s.playBlocks(2);
        schedule.run(s);
        s.restart();
        EXPECT_LT(differenceFromAFreshInstance(s), 1e-6);
        // Nor does it change with another stop and an event that changes
        // nothing.
        s.restart();
        s.p.changes.add(kOversamplingId, 0, s.p.controller->getParamNormalized(kOversamplingId));
        EXPECT_LT(differenceFromAFreshInstance(s), 1e-6);
    }
}
