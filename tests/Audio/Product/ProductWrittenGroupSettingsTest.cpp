// Settings of one channel group written while the host plays, in "Stereo,
// channels apart" (each input channel a group of its own, played on its own
// output): each output plays as an instance that was given the same values
// before it started, whichever group is written first, when two groups are
// written before one block, and after the host stops and starts processing.
// The output level ("gain", applied after the groups' paths are joined) and
// the groups' band and filter settings alike.
#include "Audio/Product/ProductTestSupport.h"

#include "Audio/AudioExtParam.h"
#include "support/LevelChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using producttest::lin;
using producttest::Product;

namespace {

constexpr double kApartRate = 48000.0;
constexpr int32_t kApartBlock = 512;

// Values written for one group of a parameter under plugin.modMain.
struct GroupValue {
    const char* key;
    int32_t group;
    std::vector<double> values;
};

// A stereo instance in "Stereo, channels apart" playing a 1 kHz sine at
// -12 dBFS on both inputs, its output kept; given values are set before it
// starts processing.
struct ApartPlayer {
    explicit ApartPlayer(const std::vector<GroupValue>& given = {})
    {
        if (!p.error.empty())
            return;
        p.arrangeStereo();
        p.setValues("io-params.grouping", {0, 1, 2, 2, 3, 3, 4, 4});
        write(given);
        p.start(kApartRate);
        const dax::CInlineArray<dax::CAudioExtParam*>& params = p.wrapper->extParamList->params;
        for (int32_t i = 0; i < params.count; ++i)
            if (params[i]->extName == dax::CString("Oversmp"))
                oversampling = i;
    }
    void write(const std::vector<GroupValue>& values)
    {
        for (const GroupValue& v : values)
            p.setValues(v.key, v.values, v.group);
    }
    void play(double seconds)
    {
        std::vector<std::vector<float>> in(2, std::vector<float>(size_t(kApartBlock))), o = in;
        const size_t end = out[0].size() + size_t(seconds * kApartRate);
        while (out[0].size() < end) {
            for (int32_t j = 0; j < kApartBlock; ++j) {
                const double t = double(out[0].size() + size_t(j)) / kApartRate;
                in[0][size_t(j)] = in[1][size_t(j)] = float(lin(-12) * std::sin(2.0 * M_PI * 1000.0 * t));
            }
            p.run(in, o, kApartBlock);
            for (size_t c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), o[c].begin(), o[c].end());
        }
    }
    void playBlocks(int32_t count) { play(double(count * kApartBlock) / kApartRate); }
    // The oversampling mode (0 Auto .. 4 8X) as host automation at the next
    // block's start.
    void automateOversampling(int32_t mode)
    {
        p.wrapper->addParamEvent({0, dax::ParamEvent::kParamChange, oversampling, mode / 4.0});
    }
    // The host's stop and start of processing.
    void restart()
    {
        p.wrapper->stopProcessing();
        p.wrapper->startProcessing();
    }

    Product p;
    int32_t oversampling = -1;
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2);
};

// What one output of an instance written while playing did against the
// instance given the values, over the last 50 ms played.
struct Compared {
    double played = 0.0; // its peak
    double given = 0.0; // the given instance's peak
    double difference = 0.0; // the largest difference of a sample over the given peak
};

Compared compare(const ApartPlayer& played, const ApartPlayer& given, size_t channel)
{
    const std::vector<float>& a = played.out[channel];
    const std::vector<float>& b = given.out[channel];
    const size_t end = std::min(a.size(), b.size());
    const size_t from = end - size_t(0.05 * kApartRate);
    Compared c;
    c.played = daxtest::peakOf(a, from, end);
    c.given = daxtest::peakOf(b, from, end);
    double d = 0.0;
    for (size_t i = from; i < end; ++i)
        d = std::max(d, std::fabs(double(a[i]) - double(b[i])));
    c.difference = d / std::max(c.given, 1e-9);
    return c;
}

std::string text(const Compared& c, size_t channel)
{
    char line[160];
    std::snprintf(line, sizeof line, "output %zu: played %.4f, given %.4f, difference %.2g", channel + 1, c.played,
        c.given, c.difference);
    return line;
}

std::vector<GroupValue> joined(const std::vector<std::vector<GroupValue>>& steps)
{
    std::vector<GroupValue> all;
    for (const auto& step : steps)
        all.insert(all.end(), step.begin(), step.end());
    return all;
}

// The peaks of the instances of expectHeardAsGiven.
struct Peaks {
    double before[2] = {}; // per output, of the instance before its first step
    double given[2] = {}; // per output, of the given instance at the end
    // Per output, how far the given instance's output lay from the other's
    // before the first step (over the given peak): what the values do.
    double heard[2] = {};
};

// Plays an instance that writes each step of values before a block of its
// own beside one given them all before it started, the same host calls
// otherwise (hostCall, when given, made on both blocksAhead blocks before
// the first step): both outputs must come to the given instance's once
// settled, and stay there after a stop and start of processing.
Peaks expectHeardAsGiven(const std::vector<std::vector<GroupValue>>& steps,
    const std::function<void(ApartPlayer&)>& hostCall = {}, int32_t blocksAhead = 0)
{
    Peaks peaks;
    ApartPlayer played;
    ApartPlayer given(joined(steps));
    EXPECT_EQ(played.p.error, "");
    EXPECT_EQ(given.p.error, "");
    if (!played.p.error.empty() || !given.p.error.empty())
        return peaks;
    EXPECT_EQ(played.p.values("io-params.grouping"), std::vector<double>({0, 1, 2, 2, 3, 3, 4, 4}));
    for (ApartPlayer* a : {&played, &given})
        a->play(0.5);
    for (size_t c = 0; c < 2; ++c) {
        peaks.before[c] = compare(played, given, c).played;
        peaks.heard[c] = compare(played, given, c).difference;
    }
    if (hostCall)
        for (ApartPlayer* a : {&played, &given}) {
            hostCall(*a);
            a->playBlocks(blocksAhead);
        }
    for (const auto& step : steps) {
        played.write(step);
        for (ApartPlayer* a : {&played, &given})
            a->playBlocks(1);
    }
    for (const char* phase : {"written while playing", "after a stop and start"}) {
        if (std::string(phase) != "written while playing")
            for (ApartPlayer* a : {&played, &given})
                a->restart();
        for (ApartPlayer* a : {&played, &given})
            a->play(0.5);
        for (size_t c = 0; c < 2; ++c) {
            const Compared r = compare(played, given, c);
            EXPECT_LT(r.difference, 1e-5) << phase << ", " << text(r, c);
            peaks.given[c] = r.given;
        }
    }
    return peaks;
}

} // namespace

TEST(ProductGroupSettings, EachGroupsGainWrittenWhilePlayingIsHeardOnItsOwnOutput)
{
    // Output 1 at half its level, output 2 at twice (+6 dB): the level comes
    // last in the path, so each output's peak is its default's times its
    // group's gain.
    const GroupValue half {"gain", 0, {0.5}};
    const GroupValue twice {"gain", 1, {2.0}};
    const struct {
        const char* what;
        std::vector<std::vector<GroupValue>> steps;
    } cases[] = {
        {"group 1, then group 2 a block later", {{half}, {twice}}},
        {"group 2, then group 1 a block later", {{twice}, {half}}},
        {"both before one block, group 1 first", {{half, twice}}},
        {"both before one block, group 2 first", {{twice, half}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Peaks peaks = expectHeardAsGiven(c.steps);
        EXPECT_NEAR(peaks.given[0] / peaks.before[0], 0.5, 1e-3);
        EXPECT_NEAR(peaks.given[1] / peaks.before[1], 2.0, 1e-3);
    }
}

TEST(ProductGroupSettings, EachGroupsBandAndFilterSettingsWrittenWhilePlayingAreHeardOnItsOwnOutput)
{
    // Every per-group setting the editor writes that the sine's path reads,
    // written for the second group only: output 2 changes, output 1 stays.
    const std::vector<std::vector<GroupValue>> cases[] = {
        {{{"param-group-mb.drymute", 1, {0}}}},
        {{{"param-group-mb.sat-enable", 1, {1}}}},
        {{{"param-group-mb.mute2", 1, {1}}}},
        {{{"param-group-mb.band-count", 1, {8}}}},
        {{{"param-group-mb.bandwidth", 1, {3}}}},
        {{{"param-group-mb.env-ingain", 1, {20, lin(-12), 20000, lin(-12)}}}},
        {{{"param-group-mb.env-harm3", 1, {20, lin(12), 20000, lin(12)}}}},
        {{{"param-group-mb.env-outgain", 1, {20, lin(-6), 20000, lin(-6)}}}},
        {{{"eq-params.band-count", 1, {1}}, {"eq-params.freq", 1, {300}}}},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(steps[0][0].key);
        const Peaks peaks = expectHeardAsGiven(steps);
        // The setting is heard: given before the start, it moves output 2
        // away from the default's and leaves output 1 as it is.
        EXPECT_GT(peaks.heard[1], 1e-3);
        EXPECT_LT(peaks.heard[0], 1e-6);
    }
}

TEST(ProductGroupSettings, AGroupsGainWrittenDuringAnOversamplingHandOverIsHeard)
{
    // The host's change from 1X to 2X hands over to a tree made afresh; the
    // second group's Gain written in the block of the change, and one, three
    // and eight blocks (about 11, 32 and 85 ms) into its hand-over.
    for (const int32_t blocks : {0, 1, 3, 8}) {
        SCOPED_TRACE(std::to_string(blocks) + " blocks after the change");
        const Peaks peaks = expectHeardAsGiven(
            {{{"gain", 1, {2.0}}}}, [](ApartPlayer& a) { a.automateOversampling(2); }, blocks);
        EXPECT_NEAR(peaks.given[1] / peaks.before[1], 2.0, 1e-2);
    }
}
