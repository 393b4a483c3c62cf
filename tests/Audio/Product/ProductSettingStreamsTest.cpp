// Settings that are handed from the tree heard to the spare, changed in
// every block or faster while a sine plays, as host automation of a stepped
// parameter changes them: Oversampling among 2X, 4X and 8X in turn every
// 480 samples (10 ms), 100 times, in blocks of 512 and of 64 samples, and
// the host's program list switched in every block for a second. However
// fast the changes come, the newest is heard within about two hand-overs'
// time: from each change to the first moment the output is, sample for
// sample, that of an instance at its setting or at one chosen after it,
// at most 300 ms. Across the stream the sound criteria of a single change
// hold (no kink beyond the settings' own by more than -40 dB of the level,
// at most +0.3 dB above it, no step, silence or low stretch), and once it
// rests the output is a fresh instance's given the final setting. A host
// call that comes while such a stream is handed over (a stop and a start,
// a state loaded, a program), in each phase of the hand-over, leaves the
// instance playing what its state holds.
#include "Audio/Product/ProductTestSupport.h"
#include "Audio/Product/SettingChangeSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using producttest::lin;
using producttest::Product;
using namespace settingchange;

namespace settingstreams {

constexpr double kRate = 48000.0;
constexpr size_t kEvery = 480; // 10 ms
constexpr int32_t kChanges = 100;
constexpr double kLongestWait = 0.3;

using HandOverPhase = dax::HandOverState::Phase;

// One setting the stream chooses, and an instance fed the same sine that
// was given it before it started.
struct Setting {
    std::string name;
    std::function<void(Product&)> make; // while playing
    std::unique_ptr<Player> reference;
};

// The stream's changes: when, and which setting.
struct Stream {
    std::vector<size_t> at;
    std::vector<size_t> chosen;
};

// The largest difference of out from reference in [from, to) on both
// channels.
double differenceIn(const Player& player, const Player& reference, size_t from, size_t to)
{
    double d = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = from; i < to && i < player.out[c].size() && i < reference.out[c].size(); ++i)
            d = std::max(d, double(std::fabs(player.out[c][i] - reference.out[c][i])));
    return d;
}

// What the output of a stream did: the longest time from a change to the
// first 5 ms at which the output is a setting chosen at it or after it,
// the same for the first change, and the figures of the sound across it.
struct StreamFigures {
    double longestWaitMs = 0.0;
    double firstWaitMs = 0.0;
    std::string longestWaitOf;
    double level = 0.0, kinkDb = 0.0, peakDb = 0.0;
    double finalDifference = 0.0;
    Figures sound;
};

StreamFigures measure(Player& player, std::vector<Setting>& settings, const Stream& stream, size_t rest)
{
    const size_t end = player.out[0].size();
    for (Setting& s : settings)
        s.reference->play(double(end - s.reference->out[0].size()) / kRate);
    const size_t window = size_t(0.005 * kRate);
    // The setting the output is in each window (none: -1), at most 1e-6
    // off its instance.
    std::vector<int32_t> heard;
    for (size_t i = 0; i + window <= end; i += window) {
        int32_t at = -1;
        for (size_t k = 0; k < settings.size() && at < 0; ++k)
            if (differenceIn(player, *settings[k].reference, i, i + window) < 1e-6)
                at = int32_t(k);
        heard.push_back(at);
    }
    StreamFigures f;
    const double ms = 1000.0 / kRate;
    for (size_t k = 0; k < stream.at.size(); ++k) {
        size_t w = (stream.at[k] + window - 1) / window;
        for (; w < heard.size(); ++w) {
            bool newer = false;
            for (size_t j = k; j < stream.at.size() && !newer; ++j)
                newer = heard[w] == int32_t(stream.chosen[j]);
            if (newer)
                break;
        }
        const double wait = (double(w * window) - double(stream.at[k])) * ms;
        if (k == 0)
            f.firstWaitMs = wait;
        if (wait > f.longestWaitMs) {
            f.longestWaitMs = wait;
            f.longestWaitOf = "change " + std::to_string(k + 1) + " (to " + settings[stream.chosen[k]].name + ")";
        }
    }
    // The kink against the range of every setting's own second difference,
    // the peak against the largest steady level of any.
    const size_t from = stream.at.front(), steady = size_t(0.05 * kRate);
    double kink = 0.0, peak = 0.0;
    for (size_t c = 0; c < 2; ++c) {
        std::vector<const std::vector<float>*> own;
        for (const Setting& s : settings) {
            own.push_back(&s.reference->out[c]);
            f.level = std::max(f.level, daxtest::peakOf(s.reference->out[c], end - steady, end));
        }
        kink = std::max(kink, largestKinkAmong(player.out[c], own, from, end));
        peak = std::max(peak, daxtest::peakOf(player.out[c], from, end));
    }
    f.kinkDb = producttest::dB(kink / f.level);
    f.peakDb = producttest::dB(peak / f.level);
    f.finalDifference = differenceIn(player, *settings[stream.chosen.back()].reference, end - rest / 2, end);
    f.sound = player.figures(0);
    return f;
}

void expectHeardInTime(const StreamFigures& f)
{
    char text[320];
    std::snprintf(text, sizeof text,
        "longest wait %.0f ms, of %s; first change heard after %.0f ms; level %.3f, kink %.1f dB, peak %+.2f dB, "
        "step %.1f times, silent %.1f ms, low %.1f ms; final difference %.2g",
        f.longestWaitMs, f.longestWaitOf.c_str(), f.firstWaitMs, f.level, f.kinkDb, f.peakDb, f.sound.stepRatio,
        f.sound.silentMs, f.sound.lowMs, f.finalDifference);
    EXPECT_LE(f.longestWaitMs, 1000.0 * kLongestWait) << text;
    EXPECT_LE(f.kinkDb, -40.0) << text;
    EXPECT_LE(f.peakDb, 0.3) << text;
    EXPECT_LE(f.sound.stepRatio, 2.0) << text;
    EXPECT_LE(f.sound.silentMs, 50.0) << text;
    EXPECT_LE(f.sound.lowMs, 10.0) << text;
    EXPECT_LT(f.finalDifference, 1e-6) << text;
}

// Oversampling 2X, 4X and 8X, each an instance of its own.
std::vector<Setting> oversamplingSettings(int32_t block)
{
    std::vector<Setting> settings;
    const char* const names[] = {"2X", "4X", "8X"};
    for (int32_t mode = 2; mode <= 4; ++mode) {
        Setting s {names[mode - 2], {}, std::make_unique<Player>(kRate, block)};
        s.reference->automateOversampling(mode);
        settings.push_back(std::move(s));
    }
    return settings;
}

// Plays the Oversampling stream from 1X after half a second of steady
// sine: a change every 480 samples, at its sample within the block that
// holds it, 2X, 4X and 8X in turn.
Stream playOversamplingStream(Player& player, int32_t changes, const std::function<bool()>& stopAfter = {})
{
    Stream stream;
    player.play(0.5);
    player.mark("the stream");
    const size_t start = player.out[0].size();
    for (int32_t k = 0; k < changes; ++k) {
        stream.at.push_back(start + size_t(k) * kEvery);
        stream.chosen.push_back(size_t(k % 3));
    }
    size_t next = 0;
    while (next < stream.at.size()) {
        const size_t blockStart = player.out[0].size(), blockEnd = blockStart + size_t(player.block);
        for (; next < stream.at.size() && stream.at[next] < blockEnd; ++next)
            player.automateOversampling(int32_t(stream.chosen[next]) + 2, int32_t(stream.at[next] - blockStart));
        player.playBlocks(1);
        if (stopAfter && stopAfter())
            break;
    }
    stream.at.resize(next);
    stream.chosen.resize(next);
    return stream;
}

// The programs the second stream switches among in turn (from Default):
// Gentle Warmth, Crunch (24 bands at 4X), Subtle Glue (16 bands).
const int32_t kPrograms[] = {1, 8, 9};

std::vector<Setting> programSettings(int32_t block)
{
    std::vector<Setting> settings;
    for (const int32_t program : kPrograms) {
        Product scratch;
        EXPECT_EQ(scratch.error, "");
        scratch.wrapper->paramRegistry->setCurrentProgram(program, nullptr);
        const std::vector<uint8_t> state = savedState(scratch);
        Setting s {std::string(scratch.wrapper->paramRegistry->getProgramName(program).c_str()),
            [program](Product& p) { p.wrapper->paramRegistry->setCurrentProgram(program, nullptr); },
            std::make_unique<Player>(kRate, block, [&](Product& p) { loadState(p, state); })};
        settings.push_back(std::move(s));
    }
    return settings;
}

Stream playProgramStream(Player& player, std::vector<Setting>& settings, int32_t changes)
{
    Stream stream;
    player.play(0.5);
    player.mark("the stream");
    for (int32_t k = 0; k < changes; ++k) {
        stream.at.push_back(player.out[0].size());
        stream.chosen.push_back(size_t(k) % settings.size());
        settings[stream.chosen.back()].make(player.p);
        player.playBlocks(1);
    }
    return stream;
}

class ProductSettingStreams : public ::testing::TestWithParam<int32_t> { };

TEST_P(ProductSettingStreams, OversamplingInEveryBlockIsHeardWithinTwoHandOvers)
{
    const int32_t block = GetParam();
    Player player(kRate, block);
    ASSERT_EQ(player.p.error, "");
    std::vector<Setting> settings = oversamplingSettings(block);
    const Stream stream = playOversamplingStream(player, kChanges);
    const size_t rest = size_t(0.6 * kRate);
    player.play(double(rest) / kRate);
    expectHeardInTime(measure(player, settings, stream, rest));
}

TEST_P(ProductSettingStreams, AProgramInEveryBlockIsHeardWithinTwoHandOvers)
{
    const int32_t block = GetParam();
    Player player(kRate, block);
    ASSERT_EQ(player.p.error, "");
    std::vector<Setting> settings = programSettings(block);
    const Stream stream = playProgramStream(player, settings, int32_t(kRate) / block);
    const size_t rest = size_t(0.6 * kRate);
    player.play(double(rest) / kRate);
    expectHeardInTime(measure(player, settings, stream, rest));
}

// The Oversampling stream in blocks of 64, interrupted in the first block
// of the warm-up or the crossfade of its first hand-over (newer changes
// waiting for its end), or while a later one starts afresh with a newer
// change waiting for it (200 ms in or later), by a host call: the
// host stops processing and starts it again, loads a state (Subtle Glue's,
// at 1X), switches the program (Crunch, at 4X), or the editor regroups the
// channels ("Stereo, channels apart"); then the automation
// Half a second after the call and on, the instance plays what its state
// then holds, as a fresh instance given that state does, and after a stop
// or a regrouping its state holds the last automated mode.
TEST(ProductSettingStreams, AHostCallInAnyPhaseLeavesWhatTheStateHolds)
{
    constexpr int32_t kBlock = 64;
    Product scratch;
    ASSERT_EQ(scratch.error, "");
    scratch.wrapper->paramRegistry->setCurrentProgram(9, nullptr);
    const std::vector<uint8_t> subtleGlue = savedState(scratch);
    struct Call {
        const char* what;
        std::function<void(Product&)> make;
        bool keepsAutomation;
    };
    const Call calls[] = {
        {"a stop and a start",
            [](Product& p) {
                p.wrapper->stopProcessing();
                p.wrapper->startProcessing();
            },
            true},
        {"a state loaded", [&](Product& p) { loadState(p, subtleGlue); }, false},
        {"a program", [](Product& p) { p.wrapper->paramRegistry->setCurrentProgram(8, nullptr); }, false},
        // As the editor's routing presets regroup them.
        {"the channels regrouped", [](Product& p) { p.setValues("io-params.grouping", {0, 1, 2, 2, 3, 3, 4, 4}); },
            true},
    };
    for (const Call& call : calls)
        for (const HandOverPhase phase :
            {HandOverPhase::startingAfresh, HandOverPhase::warmingUp, HandOverPhase::crossfading}) {
            SCOPED_TRACE(std::string(call.what) + " in phase " + std::to_string(int(phase)));
            Player player(kRate, kBlock);
            ASSERT_EQ(player.p.error, "");
            size_t from = 0;
            HandOverPhase before = HandOverPhase::idle;
            const Stream stream = playOversamplingStream(player, kChanges, [&] {
                const HandOverPhase now = player.p.wrapper->handOver.phase;
                const bool entered = now == phase && before != phase;
                before = now;
                if (from == 0)
                    from = player.out[0].size();
                // (While the spare starts afresh: once a change waits.)
                return phase == HandOverPhase::startingAfresh
                    ? player.out[0].size() >= from + size_t(0.2 * kRate) && now == phase &&
                        player.p.wrapper->handOver.heldCount > 0
                    : entered;
            });
            ASSERT_LT(stream.at.size(), size_t(kChanges));
            ASSERT_EQ(player.p.wrapper->handOver.phase, phase);
            call.make(player.p);
            const size_t at = player.out[0].size();
            player.play(1.0);
            if (call.keepsAutomation) {
                EXPECT_EQ(player.p.values("oversampling")[0], double(stream.chosen.back() + 2));
            }
            const std::vector<uint8_t> state = savedState(player.p);
            Player fresh(kRate, kBlock, [&](Product& p) { loadState(p, state); });
            ASSERT_EQ(fresh.p.error, "");
            fresh.play(double(player.out[0].size()) / kRate);
            EXPECT_LT(differenceIn(player, fresh, at + size_t(0.5 * kRate), player.out[0].size()), 1e-6);
        }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ProductSettingStreams, ::testing::Values(512, 64),
    [](const ::testing::TestParamInfo<int32_t>& info) { return std::to_string(info.param); });

} // namespace settingstreams
