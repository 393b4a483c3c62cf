// Settings that rebuild part of the graph, changed while a sine plays, as
// a host and a user change them at a block start: the oversampling mode by
// host automation (every change between Auto, 1X, 2X, 4X and 8X), the
// channel groups by a routing preset ("Stereo" to "Stereo, channels apart"
// and back) and a program that brings its own oversampling ("Odd
// Harmonics", then "Crunch", which stores 4X). Each change may be heard at
// most as a short, smooth dip: after it no sample rises more than 1 dB above
// the steady level of either side, no step between samples is more than
// twice the steady signal's largest, and the output is never silent for
// more than 50 ms. At 48 and 44.1 kHz, in blocks of 64 and of 512 samples.
// Bypassed, the instance gives its input delayed by the latency, sample for
// sample, across such changes too. A first rise of the band count since
// set-up, by the count or by a program, is heard at most at the steady
// level. Oversampling automation that never rests long enough for one
// hand-over to end before the next change is heard at most about two
// hand-overs behind.
#include "Audio/Product/ProductTestSupport.h"
#include "Audio/Product/SettingChangeSupport.h"

#include "Audio/AudioExtParam.h"
#include "Audio/AudioParamUndo.h"
#include "support/LevelChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using producttest::lin;
using producttest::Product;
using namespace settingchange;

namespace {

struct Case {
    double rate;
    int32_t block;
};

class ProductSettingChanges : public ::testing::TestWithParam<Case> { };

} // namespace

TEST_P(ProductSettingChanges, AreHeardAtMostAsAShortSmoothDip)
{
    const Case c = GetParam();
    Player player(c.rate, c.block);
    ASSERT_EQ(player.p.error, "");
    ASSERT_GE(player.oversampling, 0);
    constexpr double kSegment = 0.25; // the latency, any hand-over, and 50 ms steady
    player.play(0.5);
    // Every ordered pair of modes once, from 1X (the default).
    const char* const names[] = {"Auto", "1X", "2X", "4X", "8X"};
    const int32_t modes[] = {0, 1, 2, 0, 2, 1, 3, 0, 3, 1, 4, 0, 4, 2, 3, 2, 4, 3, 4, 1};
    int32_t from = 1;
    for (const int32_t mode : modes) {
        player.mark(std::string(names[from]) + " to " + names[mode]);
        player.automateOversampling(mode);
        player.play(kSegment);
        from = mode;
    }
    // The routing presets' channel groups.
    player.mark("Stereo to Stereo, channels apart");
    player.p.setValues("io-params.grouping", {0, 1, 2, 2, 3, 3, 4, 4});
    player.play(kSegment);
    player.mark("Stereo, channels apart to Stereo");
    player.p.setValues("io-params.grouping", {0, 0, 1, 1, 2, 2, 3, 3});
    player.play(kSegment);
    // The factory programs, as the host's program list chooses them.
    player.mark("Default to Odd Harmonics");
    player.p.wrapper->paramRegistry->setCurrentProgram(7, nullptr);
    player.play(kSegment);
    player.mark("Odd Harmonics to Crunch");
    player.p.wrapper->paramRegistry->setCurrentProgram(8, nullptr);
    player.play(kSegment);

    for (size_t k = 0; k < player.changes.size(); ++k) {
        const Figures f = player.figures(k);
        char text[200];
        std::snprintf(text, sizeof text, "%s: steady %.3f, peak %.3f (%+.1f dB), step %.1f times, silent %.1f ms",
            player.changes[k].what.c_str(), f.steady, f.peak, producttest::dB(f.peak / f.steady), f.stepRatio,
            f.silentMs);
        EXPECT_LE(f.peak, f.steady * lin(1.0)) << text;
        EXPECT_LE(f.stepRatio, 2.0) << text;
        EXPECT_LE(f.silentMs, 50.0) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, ProductSettingChanges,
    ::testing::Values(Case {48000.0, 512}, Case {48000.0, 64}, Case {44100.0, 512}, Case {44100.0, 64}),
    [](const ::testing::TestParamInfo<Case>& info) {
        return std::to_string(int(info.param.rate)) + "Hz_" + std::to_string(info.param.block);
    });

// A channel regrouped takes its new group's settings, the output level
// among them, through the hand-over: with the Gain away from its default,
// as a user leaves it, neither output steps at a regrouping either way.
TEST(ProductSettingChanges, ARegroupedChannelGlidesToItsGroupsLevel)
{
    Player player(48000.0, 512);
    ASSERT_EQ(player.p.error, "");
    player.p.wrapper->paramRegistry->setCurrentProgram(7, nullptr); // "Odd Harmonics"
    player.play(0.2);
    player.p.setValues("gain", {lin(-6.0)});
    player.play(0.3);
    player.mark("Stereo to Stereo, channels apart");
    player.p.setValues("io-params.grouping", {0, 1, 2, 2, 3, 3, 4, 4});
    player.play(0.25);
    player.mark("Stereo, channels apart to Stereo");
    player.p.setValues("io-params.grouping", {0, 0, 1, 1, 2, 2, 3, 3});
    player.play(0.25);
    for (size_t k = 0; k < player.changes.size(); ++k) {
        for (int32_t c = 0; c < 2; ++c) {
            const Figures f = player.figures(k, c);
            char text[200];
            std::snprintf(text, sizeof text, "%s, output %d: steady %.3f, peak %.3f, step %.1f times, kink %.1f times",
                player.changes[k].what.c_str(), c + 1, f.steady, f.peak, f.stepRatio, f.kinkRatio);
            EXPECT_LE(f.peak, f.steady * lin(1.0)) << text;
            EXPECT_LE(f.stepRatio, 2.0) << text;
            EXPECT_LE(f.kinkRatio, 2.0) << text;
        }
    }
}

// A change that arrives while the hand-over of the one before it is under
// way, at any point of it (every 128 samples from the first change's block
// to past its end: the spare's fresh start, its warm-up and the crossfade
// take about 120 ms in blocks of 512), is heard by the same rules: no
// burst, no step, no silence, and never a stretch at a level that is
// neither setting's.
struct Overlap {
    int32_t from, first, second; // modes 1 1X .. 4 8X
};

class ProductOverlappingChanges : public ::testing::TestWithParam<Overlap> { };

std::string overlapName(const ::testing::TestParamInfo<Overlap>& info)
{
    static const char* const names[] = {"Auto", "1X", "2X", "4X", "8X"};
    return std::string(names[info.param.from]) + "_" + names[info.param.first] + "_" + names[info.param.second];
}

TEST_P(ProductOverlappingChanges, AreHeardAsOneSmoothHandOver)
{
    const Overlap o = GetParam();
    Player player(48000.0, 512);
    ASSERT_EQ(player.p.error, "");
    const char* const names[] = {"Auto", "1X", "2X", "4X", "8X"};
    player.automateOversampling(o.from);
    player.play(0.5);
    for (size_t offset = 0; offset <= 7680; offset += 128) {
        player.mark(std::string(names[o.from]) + " to " + names[o.first] + ", " + std::to_string(offset) +
            " samples later to " + names[o.second]);
        player.automateOversampling(o.first);
        player.automateOversamplingIn(offset, o.second);
        player.play(0.2);
        player.mark("back to " + std::string(names[o.from]));
        player.automateOversampling(o.from);
        player.play(0.2);
    }
    for (size_t k = 0; k < player.changes.size(); ++k) {
        const Figures f = player.figures(k);
        char text[240];
        std::snprintf(text, sizeof text,
            "%s: steady %.3f, peak %.3f (%+.1f dB), step %.1f times, silent %.1f ms, low %.1f ms",
            player.changes[k].what.c_str(), f.steady, f.peak, producttest::dB(f.peak / f.steady), f.stepRatio,
            f.silentMs, f.lowMs);
        EXPECT_LE(f.peak, f.steady * lin(1.0)) << text;
        EXPECT_LE(f.stepRatio, 2.0) << text;
        EXPECT_LE(f.silentMs, 50.0) << text;
        EXPECT_LE(f.lowMs, 10.0) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ProductOverlappingChanges,
    ::testing::Values(Overlap {1, 4, 1}, Overlap {3, 1, 3}, Overlap {1, 3, 2}, Overlap {4, 2, 3}), overlapName);

// A host that stops processing while a hand-over is under way (in blocks
// of 64: while the spare starts afresh, in the first seven blocks or so;
// while it warms up; while it is faded in, from about the 60th) and
// starts again plays the setting in force: half a second after the restart
// the output is the one of an instance that made the change with no stop.
TEST(ProductSettingChanges, AHostThatStopsDuringAHandOverPlaysTheSettingInForceOnceRestarted)
{
    auto difference = [](const Player& a, const Player& b, size_t from) {
        double d = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = from; i < a.out[c].size() && i < b.out[c].size(); ++i)
                d = std::max(d, double(std::fabs(a.out[c][i] - b.out[c][i])));
        return d;
    };
    Player at4X(48000.0, 64), at1X(48000.0, 64);
    ASSERT_EQ(at4X.p.error, "");
    ASSERT_EQ(at1X.p.error, "");
    at4X.play(0.5);
    at4X.automateOversampling(3);
    at1X.play(0.5);
    for (const int32_t blocks : {1, 4, 40, 62, 68}) {
        SCOPED_TRACE("stopped " + std::to_string(blocks) + " blocks after the change");
        Player player(48000.0, 64);
        ASSERT_EQ(player.p.error, "");
        player.play(0.5);
        player.automateOversampling(3);
        player.play(blocks * 64 / 48000.0);
        player.p.wrapper->stopProcessing();
        player.p.wrapper->startProcessing();
        // The same input from here on: the reference plays on to the same
        // sample.
        const size_t at = player.out[0].size();
        for (Player* reference : {&at4X, &at1X})
            if (reference->out[0].size() < at)
                reference->play(double(at - reference->out[0].size()) / 48000.0);
        player.play(1.0);
        for (Player* reference : {&at4X, &at1X})
            reference->play(double(player.out[0].size() - reference->out[0].size()) / 48000.0);
        const size_t settled = at + size_t(0.5 * 48000.0);
        // (An instance at 1X differs by about 7e-4.)
        EXPECT_LT(difference(player, at4X, settled), 1e-6);
        EXPECT_GT(difference(player, at1X, settled), 1e-4);
    }
}

// Oversampling automation from 1X that moves among 4X, 8X and 2X every
// 60 ms (at the block start after), 30 times: a hand-over takes about
// 100 ms, so most changes come while one is under way. What is heard keeps
// up with the automation: from 250 ms (about two hand-overs) after the
// first change on, the output is at every moment, crossfades of at most
// 25 ms aside, the one of an instance at a setting the automation chose
// within the last 250 ms; from 250 ms after the last change on, the last
// setting's; and across the stream the sound criteria hold.
class ProductOversamplingStream : public ::testing::TestWithParam<int32_t> { };

TEST_P(ProductOversamplingStream, IsHeardAtMostAboutTwoHandOversBehind)
{
    const int32_t block = GetParam();
    constexpr double kRate = 48000.0;
    const char* const names[] = {"Auto", "1X", "2X", "4X", "8X"};
    const int32_t turns[] = {3, 4, 2};
    const size_t behind = size_t(0.25 * kRate), window = size_t(0.005 * kRate);
    Player player(kRate, block);
    ASSERT_EQ(player.p.error, "");
    // An instance at each of 1X .. 8X, fed the same sine.
    std::vector<std::unique_ptr<Player>> at;
    for (int32_t mode = 1; mode <= 4; ++mode) {
        at.push_back(std::make_unique<Player>(kRate, block));
        ASSERT_EQ(at.back()->p.error, "");
        at.back()->automateOversampling(mode);
    }
    player.play(0.5);
    player.mark("the stream");
    std::vector<size_t> changed;
    std::vector<int32_t> chosen;
    for (int32_t k = 0; k < 30; ++k) {
        changed.push_back(player.out[0].size());
        chosen.push_back(turns[k % 3]);
        player.automateOversampling(chosen.back());
        player.play(0.06);
    }
    player.play(0.5);
    const size_t end = player.out[0].size();
    for (const auto& reference : at)
        reference->play(double(end) / kRate);

    // The mode whose instance the output equals in [i, i + window), or 0.
    auto heardAt = [&](size_t i) {
        for (int32_t mode = 1; mode <= 4; ++mode) {
            double d = 0.0;
            for (size_t c = 0; c < 2; ++c)
                for (size_t j = i; j < i + window; ++j)
                    d = std::max(d, double(std::fabs(player.out[c][j] - at[size_t(mode - 1)]->out[c][j])));
            if (d < 1e-6)
                return mode;
        }
        return 0;
    };
    // Whether the automation held mode at some moment of [from, to).
    auto chosenWithin = [&](int32_t mode, size_t from, size_t to) {
        for (size_t k = 0; k < changed.size(); ++k) {
            const size_t until = k + 1 < changed.size() ? changed[k + 1] : end;
            if (chosen[k] == mode && changed[k] < to && until > from)
                return true;
        }
        return false;
    };
    const double ms = 1000.0 / kRate;
    size_t unheard = 0, longestUnheard = 0, stale = 0, notLast = 0;
    std::string firstStale, firstNotLast;
    for (size_t i = changed.front() + behind; i + window <= end; i += window) {
        const int32_t heard = heardAt(i);
        const std::string when = std::to_string(int((double(i) - double(changed.front())) * ms)) +
            " ms after the first change: " + (heard ? names[heard] : "no setting");
        unheard = heard ? 0 : unheard + window;
        longestUnheard = std::max(longestUnheard, unheard);
        if (heard && !chosenWithin(heard, i - behind, i + window) && stale++ == 0)
            firstStale = when;
        if (i >= changed.back() + behind && heard != chosen.back() && notLast++ == 0)
            firstNotLast = when;
    }
    EXPECT_EQ(stale, 0u) << "windows heard at a setting not chosen in the 250 ms before, the first " << firstStale;
    EXPECT_EQ(notLast, 0u) << "windows not at the last setting (" << names[chosen.back()]
                           << ") 250 ms after it, the first " << firstNotLast;
    EXPECT_LE(double(longestUnheard) * ms, 25.0);

    const Figures f = player.figures(0);
    char text[240];
    std::snprintf(text, sizeof text, "steady %.3f, peak %.3f (%+.1f dB), step %.1f times, silent %.1f ms, low %.1f ms",
        f.steady, f.peak, producttest::dB(f.peak / f.steady), f.stepRatio, f.silentMs, f.lowMs);
    EXPECT_LE(f.peak, f.steady * lin(1.0)) << text;
    EXPECT_LE(f.stepRatio, 2.0) << text;
    EXPECT_LE(f.silentMs, 50.0) << text;
    EXPECT_LE(f.lowMs, 10.0) << text;
}

INSTANTIATE_TEST_SUITE_P(Blocks, ProductOversamplingStream, ::testing::Values(512, 64),
    [](const ::testing::TestParamInfo<int32_t>& info) { return std::to_string(info.param); });

// A change that needs no hand-over (the Gain, a band's curve, a band
// switch) made while one
// runs, in each of its phases, is heard as soon as without one, within
// 25 ms: the tree heard takes it at once, and the spare takes it too, so
// that once the spare is heard it plays what an instance given both
// changes plays. Heard: the first sample 1e-4 (-80 dBFS) off the same
// instance's output without the change; measured against the same change
// made with no hand-over under way. Blocks of 512 and of 64 samples, 1X to
// 4X.
namespace {

using HandOverPhase = dax::HandOverState::Phase;

struct LiveChange {
    const char* what;
    std::function<void(Product&)> make;
};

const LiveChange kLiveChanges[] = {
    {"Gain to -12 dB", [](Product& p) { p.setValues("gain", {lin(-12.0)}); }},
    {"Out Gain curve to +12 dB",
        [](Product& p) {
            p.setValues("param-group-mb.env-outgain", {20, 12, 20000, 12});
        }},
    // The bands carry the dry signal too: a switch of the bands' bypass
    // states.
    {"dry signal through the bands", [](Product& p) { p.setValues("param-group-mb.drymute", {0}); }},
};

// change) that ran in phase; -1 when none did.
int32_t middleBlockOf(const std::vector<dax::HandOverState::Phase>& phases, dax::HandOverState::Phase phase)
{
    int32_t first = -1, count = 0;
    for (size_t k = 0; k < phases.size(); ++k)
        if (phases[k] == phase) {
            first = first < 0 ? int32_t(k) : first;
            ++count;
        }
    return first < 0 ? -1 : first + count / 2;
}

class ProductChangesDuringAHandOver : public ::testing::TestWithParam<int32_t> { };

} // namespace

TEST_P(ProductChangesDuringAHandOver, AreHeardAsWithoutOne)
{
    const int32_t block = GetParam();
    constexpr double kRate = 48000.0;
    const int32_t steadyBlocks = int32_t(0.5 * kRate) / block;
    const int32_t afterBlocks = int32_t(0.6 * kRate) / block;
    // The hand-over with no other change: the phase each block from the
    // Oversampling change on runs in (the first block starts it; the spare
    // may have started afresh within it).
    Player plain(kRate, block);
    ASSERT_EQ(plain.p.error, "");
    plain.playBlocks(steadyBlocks);
    plain.automateOversampling(3);
    std::vector<HandOverPhase> phases = {HandOverPhase::startingAfresh};
    for (int32_t k = 0; k < afterBlocks; ++k) {
        plain.playBlocks(1);
        phases.push_back(plain.p.wrapper->handOver.phase);
    }
    for (const LiveChange& change : kLiveChanges) {
        // Without a hand-over: the change half way through the steady part;
        // with the Oversampling change later, this instance is also the one
        // given both changes.
        Player both(kRate, block);
        ASSERT_EQ(both.p.error, "");
        both.playBlocks(steadyBlocks / 2);
        const size_t controlAt = both.out[0].size();
        change.make(both.p);
        both.playBlocks(steadyBlocks - steadyBlocks / 2);
        const size_t control = heardAfter(both, plain, controlAt);
        both.automateOversampling(3);
        both.playBlocks(afterBlocks);
        for (const HandOverPhase phase :
            {HandOverPhase::startingAfresh, HandOverPhase::warmingUp, HandOverPhase::crossfading}) {
            // The block in the middle of those that run in the phase.
            const int32_t at = middleBlockOf(phases, phase);
            ASSERT_GE(at, 0);
            SCOPED_TRACE(std::string(change.what) + " in block " + std::to_string(at) + " of the hand-over");
            Player player(kRate, block);
            ASSERT_EQ(player.p.error, "");
            player.playBlocks(steadyBlocks);
            player.automateOversampling(3);
            player.playBlocks(at);
            if (at > 0) {
                ASSERT_EQ(player.p.wrapper->handOver.phase, phase);
            }
            const size_t changeAt = player.out[0].size();
            change.make(player.p);
            player.playBlocks(afterBlocks - at);
            const size_t heard = heardAfter(player, plain, changeAt);
            EXPECT_LE(double(heard) / kRate, double(control) / kRate + 0.025)
                << "heard after " << 1000.0 * double(heard) / kRate << " ms, without a hand-over after "
                << 1000.0 * double(control) / kRate << " ms";
            // The hand-over is over a while before the end.
            EXPECT_EQ(player.p.wrapper->handOver.phase, HandOverPhase::idle);
            EXPECT_LT(largestDifference(player, both, player.out[0].size() - size_t(0.1 * kRate)), 1e-6);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ProductChangesDuringAHandOver, ::testing::Values(512, 64),
    [](const ::testing::TestParamInfo<int32_t>& info) { return std::to_string(info.param); });

// A Gain change made in the middle of an Oversampling stream as above is
// heard as soon as without one (the tree heard takes it, whatever hand-over
// runs): against the same stream without it, within the time the same
// change takes with no hand-over under way and 25 ms.
TEST_P(ProductOversamplingStream, AGainChangeInItIsHeardAsWithoutOne)
{
    const int32_t block = GetParam();
    constexpr double kRate = 48000.0;
    const int32_t turns[] = {3, 4, 2};
    // The stream, with the Gain change in the first block from change
    // gainAt on in which a hand-over is under way (none when gainAt is
    // negative); returns where the Gain changed.
    auto play = [&](Player& player, int32_t gainAt) {
        size_t at = 0;
        player.play(0.5);
        for (int32_t k = 0; k < 30; ++k) {
            player.automateOversampling(turns[k % 3]);
            const size_t until = player.out[0].size() + size_t(0.06 * kRate);
            while (player.out[0].size() < until) {
                if (gainAt >= 0 && k >= gainAt && at == 0 &&
                    player.p.wrapper->handOver.phase != HandOverPhase::idle) {
                    at = player.out[0].size();
                    player.p.setValues("gain", {lin(-12.0)});
                }
                player.playBlocks(1);
            }
        }
        return at;
    };
    Player plain(kRate, block), withGain(kRate, block), control(kRate, block), controlGain(kRate, block);
    for (const Player* p : {&plain, &withGain, &control, &controlGain})
        ASSERT_EQ(p->p.error, "");
    play(plain, -1);
    // Half way through the stream.
    const size_t changeAt = play(withGain, 15);
    ASSERT_GT(changeAt, 0u);
    control.play(double(plain.out[0].size()) / kRate);
    controlGain.play(double(changeAt) / kRate);
    const size_t controlAt = controlGain.out[0].size();
    controlGain.p.setValues("gain", {lin(-12.0)});
    controlGain.play(double(plain.out[0].size() - controlAt) / kRate);
    const size_t heard = heardAfter(withGain, plain, changeAt);
    const size_t heardControl = heardAfter(controlGain, control, controlAt);
    EXPECT_LE(double(heard) / kRate, double(heardControl) / kRate + 0.025)
        << "heard after " << 1000.0 * double(heard) / kRate << " ms, without a hand-over after "
        << 1000.0 * double(heardControl) / kRate << " ms";
}

// The rebuilt path is filled by running the recent input through the graph
// again: the delay that carries the bypassed signal ends as it was, so a
// bypassed instance still gives its input delayed by the latency, exactly.
TEST(ProductSettingChanges, BypassedTheInputComesOutDelayedByTheLatencyAcrossChanges)
{
    Player player(48000.0, 512);
    ASSERT_EQ(player.p.error, "");
    player.p.setValues("bypass-enable", {1});
    player.play(0.5);
    for (const int32_t mode : {4, 1, 3, 2}) {
        player.mark("");
        player.automateOversampling(mode);
        player.play(0.25);
    }
    const size_t latency = player.p.wrapper->env->latency;
    ASSERT_EQ(latency, 2791u);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = player.changes[0].at - 4800; i < player.out[c].size(); ++i)
            // (Denormal noise of about -253 dB, added to the input, shows
            // where the sine is near zero.)
            ASSERT_NEAR(player.out[c][i], player.input(i - latency), 1e-12f) << "channel " << c << ", sample " << i;
}

// The band count raised while the sine plays, for the first time since
// processing was set up: the bands above the old count were built and run
// by set-up's priming and have not played since. A rise is heard at most at
// the steady level: in the half second after it no sample rises more than
// 1 dB above the larger of the steady peaks before it and after it has
// settled. Raised by the band-count parameter, as the editor and a stored
// setting set it, and by a program switch: an instance started on a 16-band
// program ("Subtle Glue") switched to Default's 32 bands.
namespace {

struct Rise {
    int32_t from;
    int32_t to;
    bool byProgram; // the counts are the programs' own
};

void PrintTo(const Rise& r, std::ostream* os)
{
    *os << r.from << " to " << r.to << (r.byProgram ? " bands by program" : " bands");
}

constexpr int32_t kDefaultProgram = 0;
constexpr int32_t kSixteenBandProgram = 9;

class ProductBandCountRise : public ::testing::TestWithParam<Rise> { };

} // namespace

TEST_P(ProductBandCountRise, IsHeardAtMostAtTheSteadyLevel)
{
    const Rise r = GetParam();
    Player player(48000.0, 512, [&](Product& p) {
        if (r.byProgram)
            p.wrapper->paramRegistry->setCurrentProgram(kSixteenBandProgram, nullptr);
        else
            p.setValues("param-group-mb.band-count", {double(r.from)});
    });
    ASSERT_EQ(player.p.error, "");
    ASSERT_EQ(player.p.values("param-group-mb.band-count")[0], double(r.from));
    player.play(0.5);
    player.mark("rise");
    if (r.byProgram)
        player.p.wrapper->paramRegistry->setCurrentProgram(kDefaultProgram, nullptr);
    else
        player.p.setValues("param-group-mb.band-count", {double(r.to)});
    ASSERT_EQ(player.p.values("param-group-mb.band-count")[0], double(r.to));
    player.play(1.0);

    const size_t at = player.changes[0].at;
    const size_t window = size_t(0.05 * player.rate);
    const size_t settled = player.out[0].size() - window;
    double before = 0.0, after = 0.0, peak = 0.0;
    for (const auto& x : player.out) {
        before = std::max(before, daxtest::peakOf(x, at - window, at));
        after = std::max(after, daxtest::peakOf(x, settled, settled + window));
        peak = std::max(peak, daxtest::peakOf(x, at, at + size_t(0.5 * player.rate)));
    }
    const double steady = std::max(before, after);
    char text[160];
    std::snprintf(text, sizeof text, "steady %.3f before, %.3f after; peak %.3f (%+.1f dB)", before, after, peak,
        producttest::dB(peak / steady));
    EXPECT_LE(peak, steady * lin(1.0)) << text;
}

INSTANTIATE_TEST_SUITE_P(FirstRises, ProductBandCountRise,
    ::testing::Values(Rise {1, 32, false}, Rise {1, 48, false}, Rise {1, 64, false}, Rise {8, 32, false},
        Rise {8, 48, false}, Rise {8, 64, false}, Rise {16, 32, false}, Rise {16, 48, false}, Rise {16, 64, false},
        Rise {32, 48, false}, Rise {32, 64, false}, Rise {16, 32, true}),
    [](const ::testing::TestParamInfo<Rise>& info) {
        const Rise& r = info.param;
        return (r.byProgram ? "Program_" : "Bands_") + std::to_string(r.from) + "_to_" + std::to_string(r.to);
    });

// A program switch, a host's state and the band count set on its own (as
// the editor sets it) that change the bands (their count, their layout,
// every band's settings), made while the sine plays, are handed from the
// tree heard to the spare as an Oversampling change is:
// remade in place they cost the callback that carries them several
// callbacks' work and were heard with a one-sample kink (-25 to -32 dB) and
// up to +0.8 dB of overshoot. Heard at most as a smooth crossfade from the
// old setting's output to the new one's: no sample's second difference
// lies further outside those of the two settings' steady outputs (fresh
// instances given each state, fed the same sine) than -40 dB of the level,
// no sample rises more than 0.3 dB above the larger steady peak, and the
// sound criteria of the other changes hold; half a second after the switch
// the output is the fresh instance's given the final state. At 48 kHz in
// blocks of 512 and 64 samples.
namespace {

constexpr double kSwitchRate = 48000.0;

using SettingChange = std::function<void(Product&)>;

SettingChange program(int32_t index)
{
    return [index](Product& p) { p.wrapper->paramRegistry->setCurrentProgram(index, nullptr); };
}

// The instance's state with the band count changed (by an instance given
// its state), loaded as a host restores a state.
SettingChange bandsByState(double count)
{
    return [count](Product& p) {
        Product scratch;
        ASSERT_EQ(scratch.error, "");
        loadState(scratch, savedState(p));
        scratch.setValues("param-group-mb.band-count", {count});
        loadState(p, savedState(scratch));
        ASSERT_EQ(p.values("param-group-mb.band-count")[0], count);
    };
}

// The band count set on its own, as the editor's band-count control sets it.
SettingChange bandsAlone(double count)
{
    return [count](Product& p) { p.setValues("param-group-mb.band-count", {count}); };
}

struct BandSwitch {
    const char* what;
    SettingChange from, to;
};

// The band count set on its own to count, recorded in an undo entry as the
// editor records it, then undone.
BandSwitch bandsUndone(const char* what, double count)
{
    auto entry = std::make_shared<std::unique_ptr<dax::CAudioParamUndoData>>();
    return {what,
        [entry, count](Product& p) {
            *entry = std::make_unique<dax::CAudioParamUndoData>();
            dax::CAudioParamChangeContext ctx;
            ctx.undoData = entry->get();
            p.setValues("param-group-mb.band-count", {count}, 0, ctx);
        },
        [entry](Product& p) { (*entry)->applyBefore(p.wrapper->treeContext.paramCollector); }};
}

const BandSwitch kBandSwitches[] = {
    {"Subtle Glue to Default", program(9), program(0)},
    {"Default to Subtle Glue", program(0), program(9)},
    {"Default to Gentle Warmth", program(0), program(1)},
    {"Gentle Warmth to Default", program(1), program(0)},
    {"32 to 64 bands by a state", program(0), bandsByState(64.0)},
    {"64 to 32 bands by a state", bandsByState(64.0), bandsByState(32.0)},
    {"32 to 64 bands on their own", program(0), bandsAlone(64.0)},
    {"64 to 16 bands on their own", bandsAlone(64.0), bandsAlone(16.0)},
    bandsUndone("64 back to 32 bands by an undo", 64.0),
};

// A fresh instance given a state, playing the same sine as the others.
std::unique_ptr<Player> freshPlayer(int32_t block, const std::vector<uint8_t>& state)
{
    return std::make_unique<Player>(kSwitchRate, block, [&](Product& p) { loadState(p, state); });
}

class ProductBandSwitches : public ::testing::TestWithParam<int32_t> { };

} // namespace

TEST_P(ProductBandSwitches, AreHeardAsASmoothCrossfade)
{
    const int32_t block = GetParam();
    for (const BandSwitch& change : kBandSwitches) {
        SCOPED_TRACE(change.what);
        Player player(kSwitchRate, block, change.from);
        ASSERT_EQ(player.p.error, "");
        const std::vector<uint8_t> before = savedState(player.p);
        player.playBlocks(int32_t(0.5 * kSwitchRate) / block);
        player.mark(change.what);
        change.to(player.p);
        const std::vector<uint8_t> after = savedState(player.p);
        player.play(1.0);
        const size_t at = player.changes[0].at, end = player.out[0].size();
        const std::unique_ptr<Player> old = freshPlayer(block, before), fresh = freshPlayer(block, after);
        old->play(double(end) / kSwitchRate);
        fresh->play(double(end) / kSwitchRate);

        const size_t window = size_t(0.05 * kSwitchRate);
        double level = 0.0, peak = 0.0, kink = 0.0;
        for (size_t c = 0; c < 2; ++c) {
            level = std::max({level, daxtest::peakOf(old->out[c], at - window, at),
                daxtest::peakOf(fresh->out[c], end - window, end)});
            peak = std::max(peak, daxtest::peakOf(player.out[c], at, end));
            kink = std::max(kink, largestKinkBeside(player.out[c], old->out[c], fresh->out[c], at, end));
        }
        const Figures f = player.figures(0);
        char text[240];
        std::snprintf(text, sizeof text,
            "level %.3f, kink %.1f dB, peak %.3f (%+.2f dB), step %.1f times, silent %.1f ms, low %.1f ms", level,
            producttest::dB(kink / level), peak, producttest::dB(peak / level), f.stepRatio, f.silentMs, f.lowMs);
        EXPECT_LE(producttest::dB(kink / level), -40.0) << text;
        EXPECT_LE(producttest::dB(peak / level), 0.3) << text;
        EXPECT_LE(f.stepRatio, 2.0) << text;
        EXPECT_LE(f.silentMs, 50.0) << text;
        EXPECT_LE(f.lowMs, 10.0) << text;
        EXPECT_LT(largestDifference(player, *fresh, at + size_t(0.5 * kSwitchRate)), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ProductBandSwitches, ::testing::Values(512, 64),
    [](const ::testing::TestParamInfo<int32_t>& info) { return std::to_string(info.param); });

// While such a switch (a program, or the band count on its own) is handed
// over, a change the host makes after it is heard at once: the Gain to
// -12 dB in the block after the switch, heard within 25 ms of the time the
// same change takes with no switch; and a host that stops during the
// hand-over (while the spare starts afresh, warms up, or is faded in) and
// starts again plays the final state, as a fresh instance given it does.
// Blocks of 512 and of 64 samples.
namespace {

// The test below for one switch.
void leaveLaterChangesHeard(int32_t block, const BandSwitch& change)
{
    const SettingChange gain = [](Product& p) { p.setValues("gain", {lin(-12.0)}); };
    const int32_t steadyBlocks = int32_t(0.5 * kSwitchRate) / block;
    const int32_t afterBlocks = int32_t(0.6 * kSwitchRate) / block;
    // The Gain without a switch: how long it takes to be heard.
    Player plain(kSwitchRate, block, change.from), gained(kSwitchRate, block, change.from);
    ASSERT_EQ(plain.p.error, "");
    ASSERT_EQ(gained.p.error, "");
    plain.playBlocks(steadyBlocks + 1);
    gained.playBlocks(steadyBlocks + 1);
    gain(gained.p);
    const size_t controlAt = gained.out[0].size();
    plain.playBlocks(afterBlocks);
    gained.playBlocks(afterBlocks);
    const size_t control = heardAfter(gained, plain, controlAt);

    // The switch alone, and the phase each block after it runs in.
    Player switched(kSwitchRate, block, change.from);
    ASSERT_EQ(switched.p.error, "");
    switched.playBlocks(steadyBlocks);
    change.to(switched.p);
    std::vector<HandOverPhase> phases;
    for (int32_t k = 0; k < afterBlocks; ++k) {
        switched.playBlocks(1);
        phases.push_back(switched.p.wrapper->handOver.phase);
    }
    {
        Player player(kSwitchRate, block, change.from);
        ASSERT_EQ(player.p.error, "");
        player.playBlocks(steadyBlocks);
        change.to(player.p);
        player.playBlocks(1);
        const size_t at = player.out[0].size();
        gain(player.p);
        player.playBlocks(afterBlocks - 1);
        const size_t heard = heardAfter(player, switched, at);
        EXPECT_LE(double(heard) / kSwitchRate, double(control) / kSwitchRate + 0.025)
            << "heard after " << 1000.0 * double(heard) / kSwitchRate << " ms, without a switch after "
            << 1000.0 * double(control) / kSwitchRate << " ms";
    }
    const std::vector<uint8_t> finalState = savedState(switched.p);
    for (const HandOverPhase phase :
        {HandOverPhase::startingAfresh, HandOverPhase::warmingUp, HandOverPhase::crossfading}) {
        const int32_t blocks = middleBlockOf(phases, phase);
        // In blocks of 512 the spare may start afresh within the first.
        if (blocks < 0 && phase == HandOverPhase::startingAfresh)
            continue;
        ASSERT_GE(blocks, 0) << "no block ran in phase " << int(phase);
        SCOPED_TRACE("stopped " + std::to_string(blocks + 1) + " blocks after the switch");
        Player player(kSwitchRate, block, change.from);
        ASSERT_EQ(player.p.error, "");
        player.playBlocks(steadyBlocks);
        change.to(player.p);
        player.playBlocks(blocks + 1);
        ASSERT_EQ(player.p.wrapper->handOver.phase, phase);
        player.p.wrapper->stopProcessing();
        player.p.wrapper->startProcessing();
        player.play(1.0);
        const std::unique_ptr<Player> fresh = freshPlayer(block, finalState);
        fresh->play(double(player.out[0].size()) / kSwitchRate);
        EXPECT_LT(largestDifference(player, *fresh, player.out[0].size() - size_t(0.5 * kSwitchRate)), 1e-6);
    }
}

} // namespace

TEST_P(ProductBandSwitches, LeaveLaterChangesHeardAtOnceAndAStopPlayingTheFinalState)
{
    const BandSwitch switches[] = {
        {"Subtle Glue to Default", program(9), program(0)},
        {"32 to 64 bands on their own", program(0), bandsAlone(64.0)},
    };
    for (const BandSwitch& change : switches) {
        SCOPED_TRACE(change.what);
        leaveLaterChangesHeard(GetParam(), change);
    }
}
