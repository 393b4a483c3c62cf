// A program change that a host sends in a block's parameter data (a point of
// the "Program" parameter) beside its automation of the Gain: the events
// take effect in their order. A Gain point after the program's point, in
// the same block or in a block after it, ends with the host's Gain; a Gain
// point before it ends with the program's. The program is switched on the
// main thread, at the host's next call there, while the Gain is taken on
// the audio thread at once: once the host saved its project, the sound, the
// controller and the saved state (loaded into a fresh instance) all give
// the same Gain, the one the order gives.
#include "BundleTestSupport.h"
#include "support/LevelChange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <utility>
#include <vector>

using namespace bundletest;

namespace programordertest {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
// Past the latency (2791 samples) and the Gain's crossfade, before the
// change and after it.
constexpr int32_t kSettleBlocks = 12;
constexpr int32_t kBlocksAfter = 40;
// The blocks the host's points fall into (the change blocks).
constexpr int32_t kChangeBlocks = 4;

// The Gain before the change, the host's Gain after it, and the Gain the
// factory programs bring (they leave it at its default, 0 dB).
constexpr double kGainBefore = gainValue(-6.0);
constexpr double kHostGain = gainValue(-12.0);
constexpr double kProgramGain = gainValue(0.0);
// "Gentle Warmth" and "Octave Shimmer": the oversampling of "Default", so
// no switch is handed over.
constexpr int32_t kWarmth = 1;
constexpr int32_t kShimmer = 2;

double programValue(int32_t program)
{
    return double(program) / 9.0;
}

// One host point: in change block `block` at `offset`.
struct Point {
    int32_t block;
    ParamID id;
    int32_t offset;
    double value;
};

// Blocks of a 1 kHz sine through the instance; points(b) adds block b's
// points. The left output is appended.
template <typename Points>
void playHere(Plugin& p, int32_t blocks, std::vector<float>& out, Points points)
{
    for (int32_t b = 0; b < blocks; ++b) {
        Channels in = channels(2, kBlock, 0.0f), o = channels(2, kBlock, 0.0f);
        const size_t t0 = out.size();
        for (int32_t i = 0; i < kBlock; ++i)
            in[0][size_t(i)] = in[1][size_t(i)] =
                float(0.25 * std::sin(2.0 * M_PI * 1000.0 * double(t0 + size_t(i)) / kRate));
        points(b);
        if (p.run(in, o, kBlock) != kResultOk)
            return;
        out.insert(out.end(), o[0].begin(), o[0].end());
    }
}

// The same on an audio thread of the host's own, while the main thread
// waits.
template <typename Points>
void play(Plugin& p, int32_t blocks, std::vector<float>& out, Points points)
{
    std::thread audio([&] { playHere(p, blocks, out, points); });
    audio.join();
}

void play(Plugin& p, int32_t blocks, std::vector<float>& out)
{
    play(p, blocks, out, [](int32_t) { });
}

// The steady output level in the last two blocks.
double lastLevel(const std::vector<float>& out)
{
    return daxtest::peakOf(out, out.size() - 2 * kBlock, out.size());
}

// The level of an instance that plays program and gain from the start, as
// long as a case plays.
double referenceLevel(int32_t program, double gain)
{
    static std::map<std::pair<int32_t, double>, double> levels;
    const auto key = std::make_pair(program, gain);
    if (auto it = levels.find(key); it != levels.end())
        return it->second;
    Plugin p;
    EXPECT_TRUE(p.ok());
    EXPECT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    EXPECT_EQ(p.controller->setParamNormalized(kProgramId, programValue(program)), kResultTrue);
    EXPECT_EQ(p.controller->setParamNormalized(kGainId, gain), kResultTrue);
    p.start(kRate, kBlock);
    std::vector<float> out;
    play(p, kSettleBlocks + kChangeBlocks + kBlocksAfter, out);
    return levels[key] = lastLevel(out);
}

TEST(VSTProgramOrder, HostGainAfterAProgramPointOutlastsTheProgram)
{
    const Point warmthAt0 {0, kProgramId, 0, programValue(kWarmth)};
    struct Case {
        const char* what;
        std::vector<Point> points;
        int32_t program; // the program in force at the end
        double gain; // the Gain the order gives
    } cases[] = {
        {"Gain at the program's offset", {warmthAt0, {0, kGainId, 0, kHostGain}}, kWarmth, kHostGain},
        {"Gain 100 samples after the program", {warmthAt0, {0, kGainId, 100, kHostGain}}, kWarmth, kHostGain},
        {"program mid-block, Gain at the block's end",
            {{0, kProgramId, 256, programValue(kWarmth)}, {0, kGainId, 511, kHostGain}}, kWarmth, kHostGain},
        {"Gain at the next block's start", {warmthAt0, {1, kGainId, 0, kHostGain}}, kWarmth, kHostGain},
        {"Gain in the next block, before the program's offset",
            {{0, kProgramId, 400, programValue(kWarmth)}, {1, kGainId, 10, kHostGain}}, kWarmth, kHostGain},
        {"Gain three blocks after the program", {warmthAt0, {3, kGainId, 300, kHostGain}}, kWarmth, kHostGain},
        {"a Gain ride across the program's blocks",
            {{0, kGainId, 0, gainValue(-3.0)}, warmthAt0, {0, kGainId, 200, gainValue(-9.0)},
                {1, kGainId, 0, gainValue(-10.0)}, {2, kGainId, 300, kHostGain}},
            kWarmth, kHostGain},
        // The program comes later: its Gain wins.
        {"Gain before the program", {{0, kGainId, 0, kHostGain}, {0, kProgramId, 100, programValue(kWarmth)}},
            kWarmth, kProgramGain},
        {"Gain just before the program, late in the block",
            {{0, kGainId, 300, kHostGain}, {0, kProgramId, 301, programValue(kWarmth)}}, kWarmth, kProgramGain},
        // A second program point replaces the first before it is switched
        // to: what came between the two is the second program's.
        {"Gain between two program points",
            {warmthAt0, {0, kGainId, 100, kHostGain}, {1, kProgramId, 0, programValue(kShimmer)}}, kShimmer,
            kProgramGain},
        {"Gain after the second of two program points",
            {warmthAt0, {0, kGainId, 100, gainValue(-3.0)}, {2, kProgramId, 50, programValue(kShimmer)},
                {2, kGainId, 60, kHostGain}},
            kShimmer, kHostGain},
        {"Gain in the second program's block, before its point",
            {warmthAt0, {1, kGainId, 0, kHostGain}, {1, kProgramId, 100, programValue(kShimmer)}}, kShimmer,
            kProgramGain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plugin p;
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        p.start(kRate, kBlock);
        std::vector<float> out;
        play(p, kSettleBlocks, out, [&](int32_t b) {
            if (b == 0)
                p.changes.add(kGainId, 0, kGainBefore);
        });
        // The change blocks follow one another with no main-thread call
        // between them.
        play(p, kChangeBlocks, out, [&](int32_t b) {
            for (const Point& pt : c.points)
                if (pt.block == b)
                    p.changes.add(pt.id, pt.offset, pt.value);
        });
        // The host saves its project: what waited for the main thread (the
        // program among it) is handed on first.
        const std::vector<uint8_t> saved = saveState(p);
        ASSERT_FALSE(saved.empty());
        EXPECT_NEAR(p.controller->getParamNormalized(kGainId), c.gain, 1e-6);
        EXPECT_NEAR(p.controller->getParamNormalized(kProgramId), programValue(c.program), 1e-9);
        // The sound settles at the same Gain.
        play(p, kBlocksAfter, out);
        const double level = lastLevel(out);
        const double expected = referenceLevel(c.program, c.gain);
        EXPECT_NEAR(20.0 * std::log10(level / expected), 0.0, 0.1) << level << " against " << expected;
        // And so does the project reopened.
        Plugin reopened;
        ASSERT_TRUE(reopened.ok());
        ASSERT_EQ(loadState(reopened, saved), kResultOk);
        EXPECT_NEAR(reopened.controller->getParamNormalized(kGainId), c.gain, 1e-6);
        EXPECT_NEAR(reopened.controller->getParamNormalized(kProgramId), programValue(c.program), 1e-9);
        EXPECT_EQ(saveState(p), saved);
    }
}

TEST(VSTProgramOrder, HostGainRideOutlastsProgramsSwitchedWhileAudioRuns)
{
    // Program points every few blocks and a Gain point after each block's
    // program point, while the main thread hands on what waits as often as
    // it can (the host's timer): however the switches fall among the
    // blocks, the Gain the host set last holds. Then one block more, with
    // a program that none before it chose ("Bass Weight"), handed on only
    // once the block is done.
    Plugin p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    p.start(kRate, kBlock);
    constexpr int32_t kBlocks = 120;
    constexpr int32_t kLastProgram = 4;
    const auto gainOf = [](int32_t b) { return gainValue(-20.0 + double(b % 23)); };
    const auto points = [&](int32_t b) {
        if (b == kBlocks)
            p.changes.add(kProgramId, 0, programValue(kLastProgram));
        else if (b % 3 == 0)
            p.changes.add(kProgramId, 64 * (b % 5), programValue(b % 6 == 0 ? kWarmth : kShimmer));
        p.changes.add(kGainId, 400, gainOf(b));
    };
    std::atomic<bool> done {false};
    std::vector<float> out;
    std::thread audio([&] {
        playHere(p, kBlocks, out, points);
        done = true;
    });
    bool saves = true;
    while (!done.load())
        saves = saves && !saveState(p).empty();
    audio.join();
    EXPECT_TRUE(saves);
    ASSERT_FALSE(saveState(p).empty());
    EXPECT_NEAR(p.controller->getParamNormalized(kGainId), gainOf(kBlocks - 1), 1e-6);

    play(p, 1, out, [&](int32_t) { points(kBlocks); });
    const std::vector<uint8_t> saved = saveState(p);
    EXPECT_NEAR(p.controller->getParamNormalized(kGainId), gainOf(kBlocks), 1e-6);
    EXPECT_NEAR(p.controller->getParamNormalized(kProgramId), programValue(kLastProgram), 1e-9);
    Plugin reopened;
    ASSERT_TRUE(reopened.ok());
    ASSERT_EQ(loadState(reopened, saved), kResultOk);
    EXPECT_NEAR(reopened.controller->getParamNormalized(kGainId), gainOf(kBlocks), 1e-6);
}

} // namespace programordertest
