// Oversampling: the stage count from the mode and the host's mode, the
// chains and their stage names, growing and shrinking at the high-rate end,
// the interpolator and decimator on their own, and the quality of an up-
// and downsampling round trip (pass-band ripple, image rejection).
#include "Audio/Processes/ModFilterFIR.h"
#include "Audio/Processes/ModResampler.h"
#include "GraphTestSupport.h"
#include "OversamplingSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using namespace graphtest;

namespace {

CModResampler* resampler(GraphHarness& h, const char* name)
{
    return dynamic_cast<CModResampler*>(h.find({name}));
}

std::vector<std::string> stageNames(const CModResampler* r)
{
    std::vector<std::string> names;
    for (int32_t k = 0; k < r->stages.count; ++k) {
        const std::string full = daxtest::str(r->stages[k]->name);
        names.push_back(full.substr(full.rfind('.') + 1));
    }
    return names;
}

std::vector<std::string> stageDefs(const CModResampler* r)
{
    std::vector<std::string> names;
    for (int32_t k = 0; k < r->stages.count; ++k)
        names.push_back(daxtest::str(r->stages[k]->process->definition->getShortName()));
    return names;
}

// Runs a block of silence so that parameter values reach the graph.
void settle(GraphHarness& h)
{
    h.runMono(Samples(64, 0.0));
}

using Names = std::vector<std::string>;

} // namespace

TEST(Resampler, StageCountFromModeAndHostMode)
{
    struct Case {
        int32_t mode, host, stages;
    };
    const Case cases[] = {
        {1, 0, 0}, {2, 0, 2}, {3, 0, 4}, {4, 0, 6}, // 1X .. 8X
        {0, 2, 4}, {0, 0, 0}, {0, -3, 6}, // Auto follows the host
        {4, -1, 2}, {2, -2, 4}, // a negative host mode overrides the choice
        {9, 0, 6}, {-2, 1, 2}, {1, 7, 0}, {0, -9, 6}, // held to 0..4 and -3..3
    };
    for (const Case& c : cases)
        EXPECT_EQ(CModResampler::stageCountFor(c.mode, c.host), c.stages) << c.mode << " " << c.host;
}

TEST(Resampler, ChainsGrowAndShrinkAtTheHighRateEnd)
{
    ASSERT_NE(oversamplingDefs(), nullptr) << oversamplingError();
    GraphHarness h("oversample", 1, 44100.0);
    ASSERT_EQ(h.error, "");
    h.set("mode", 0, {3}); // 4X
    settle(h);
    CModResampler* up = resampler(h, "up");
    CModResampler* down = resampler(h, "down");
    ASSERT_TRUE(up && down);
    EXPECT_EQ(stageNames(up), (Names {"modInterpInterp0", "modFilter1", "modInterpInterp2", "modFilter3"}));
    EXPECT_EQ(stageDefs(up), (Names {"modUpsamplerInterpolator", "modUpsamplerFilterSteep",
                                 "modUpsamplerInterpolator", "modResamplerFilterSoft"}));
    EXPECT_EQ(stageNames(down), (Names {"modFilter3", "modInterpDecim2", "modFilter1", "modInterpDecim0"}));
    EXPECT_EQ(stageDefs(down), (Names {"modResamplerFilterSoft", "modDownsamplerDecimator",
                                   "modDownsamplerFilterSteep", "modDownsamplerDecimator"}));
    EXPECT_DOUBLE_EQ(up->outputSampleRate, 44100.0);
    EXPECT_DOUBLE_EQ(up->stages[3]->process->outputSampleRate, 176400.0);
    EXPECT_DOUBLE_EQ(h.out->inputSampleRate, 44100.0);

    // 8X, then 2X: the upsampler loses its last four stages, the
    // downsampler its first four; the base-rate stages stay.
    CAudioProcessBase* upFirst = up->stages[0]->process;
    CAudioProcessBase* downLast = down->stages[3]->process;
    h.set("mode", 0, {4});
    settle(h);
    EXPECT_EQ(up->stages.count, 6);
    EXPECT_EQ(down->stages.count, 6);
    h.set("mode", 0, {2});
    settle(h);
    EXPECT_EQ(stageNames(up), (Names {"modInterpInterp0", "modFilter1"}));
    EXPECT_EQ(stageNames(down), (Names {"modFilter1", "modInterpDecim0"}));
    EXPECT_EQ(up->stages[0]->process, upFirst);
    EXPECT_EQ(down->stages[1]->process, downLast);

    // Mode resolution through the parameters, held to the ranges.
    struct Case {
        double mode, host;
        int32_t stages;
    };
    const Case cases[] = {{0, 2, 4}, {4, -1, 2}, {1, 0, 0}, {20, 0, 6}, {0, -7, 6}};
    for (const Case& c : cases) {
        h.set("mode", 0, {c.mode});
        h.set("hostMode", 0, {c.host});
        settle(h);
        EXPECT_EQ(up->stages.count, c.stages) << c.mode << " " << c.host;
        EXPECT_EQ(down->stages.count, c.stages) << c.mode << " " << c.host;
        EXPECT_DOUBLE_EQ(h.out->inputSampleRate, 44100.0);
    }
}

// The FIR stages take their generator parameters from allocations of their
// own, without count or index: building and running every stage at 8X (on
// the audio thread, in a host) writes no log line.
TEST(Resampler, StagesBuildAndRunWithoutLogLines)
{
    ASSERT_NE(oversamplingDefs(), nullptr) << oversamplingError();
    GraphHarness h("oversample", 1, 44100.0);
    ASSERT_EQ(h.error, "");
    daxtest::LogCapture log;
    h.set("mode", 0, {4}); // 8X
    settle(h);
    settle(h);
    ASSERT_EQ(resampler(h, "up")->stages.count, 6);
    std::string text;
    for (const std::string& line : log.lines)
        text += line + "\n";
    EXPECT_EQ(text, "");
}

TEST(Resampler, NameCountersNeverRestart)
{
    ASSERT_NE(oversamplingDefs(), nullptr) << oversamplingError();
    GraphHarness h("oversample", 1, 44100.0);
    ASSERT_EQ(h.error, "");
    settle(h);
    CModResampler* up = resampler(h, "up");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->stages.count, 0) << "1X passes straight through";
    const Samples in = ramp(16);
    EXPECT_EQ(h.runMono(in), in);
    h.set("mode", 0, {2});
    settle(h);
    EXPECT_EQ(stageNames(up), (Names {"modInterpInterp0", "modFilter1"}));
    h.set("mode", 0, {1});
    settle(h);
    EXPECT_EQ(up->stages.count, 0);
    EXPECT_EQ(h.runMono(in), in);
    h.set("mode", 0, {2});
    settle(h);
    EXPECT_EQ(stageNames(up), (Names {"modInterpInterp2", "modFilter3"}));
}

TEST(Resampler, StagesTakenOutComeBackAsNew)
{
    // 2X, 1X, then 2X again: the stages of the second 2X are those of the
    // first, kept, yet they sound as the stages a graph that goes to 2X for
    // the first time makes, to the bit.
    ASSERT_NE(oversamplingDefs(), nullptr) << oversamplingError();
    GraphHarness again("oversample", 1, 44100.0), first("oversample", 1, 44100.0);
    ASSERT_EQ(again.error, "");
    ASSERT_EQ(first.error, "");
    auto signal = [](int32_t block) {
        Samples s(200);
        for (size_t k = 0; k < s.size(); ++k)
            s[k] = std::sin(0.07 * double(size_t(block) * s.size() + k)) + 0.3 * std::sin(1.9 * double(k));
        return s;
    };
    int32_t block = 0;
    again.set("mode", 0, {2});
    first.set("mode", 0, {1});
    for (; block < 6; ++block) {
        again.runMono(signal(block));
        first.runMono(signal(block));
    }
    std::vector<CAudioProcessBase*> kept;
    for (SeqStage* stage : resampler(again, "down")->stages)
        kept.push_back(stage->process);
    ASSERT_EQ(kept.size(), 2u);
    again.set("mode", 0, {1});
    for (; block < 12; ++block) {
        again.runMono(signal(block));
        first.runMono(signal(block));
    }
    EXPECT_EQ(resampler(again, "down")->stages.count, 0);
    again.set("mode", 0, {2});
    first.set("mode", 0, {2});
    for (; block < 20; ++block)
        EXPECT_EQ(again.runMono(signal(block)), first.runMono(signal(block))) << "block " << block;
    const CModResampler* down = resampler(again, "down");
    ASSERT_EQ(down->stages.count, 2);
    for (int32_t k = 0; k < 2; ++k)
        EXPECT_EQ(down->stages[k]->process, kept[size_t(k)]) << "stage " << k << " kept, not made again";
    // The filter stage's kernel stands too: it is not designed again.
    auto* filter = dynamic_cast<CAudioProcessTerminalBase*>(down->stages[0]->process);
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(filter->slots.count, 1);
    auto* fir = dynamic_cast<CModFilterFIRModule*>(filter->slots[0]->current);
    ASSERT_NE(fir, nullptr);
    EXPECT_EQ(fir->designs, 1);
}

TEST(Resampler, InterpolatorInsertsZeros)
{
    GraphHarness h("interp", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    h.setInputFormat(1, 48000.0, 3);
    EXPECT_EQ(h.runMono({1.0, 2.0}), (Samples {2.0, 0.0, 4.0, 0.0}));
    EXPECT_DOUBLE_EQ(h.out->inputSampleRate, 96000.0);
    dax::ProcessPort* port = getProcessPort(h.out, 0);
    ASSERT_EQ(port->channelCount, 1);
    EXPECT_EQ(port->channels[0].latency, 6);
}

TEST(Resampler, DecimatorKeepsTheLatencyWhole)
{
    struct Case {
        int32_t latency;
        int32_t reported;
        Samples first;
        bool delayed;
    };
    const Case cases[] = {
        {0, 0, {1, 3}, false},
        {4, 2, {1, 3}, false},
        {1, 1, {0, 2}, true},
        {7, 4, {0, 2}, true},
    };
    for (const Case& c : cases) {
        GraphHarness h("decim", 1, 48000.0);
        ASSERT_EQ(h.error, "");
        h.setInputFormat(1, 48000.0, c.latency);
        EXPECT_EQ(h.runMono({1, 2, 3, 4}), c.first) << c.latency;
        EXPECT_EQ(h.runMono({5, 6, 7, 8, 9}), c.delayed ? (Samples {4, 6}) : (Samples {5, 7})) << c.latency;
        EXPECT_DOUBLE_EQ(h.out->inputSampleRate, 24000.0);
        EXPECT_EQ(getProcessPort(h.out, 0)->channels[0].latency, c.reported) << c.latency;
        auto* d = dynamic_cast<CModDecimator*>(h.find({"d"}));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->lines.count, c.delayed ? 1 : 0);
    }
}

TEST(Resampler, RoundTripRippleAndImageRejection)
{
    ASSERT_NE(oversamplingDefs(), nullptr) << oversamplingError();
    for (int32_t mode = 2; mode <= 4; ++mode) {
        const OversamplingQuality q = measureOversampling(mode, 44100.0);
        ASSERT_TRUE(q.ok) << mode;
        RecordProperty("ripple_db_" + std::to_string(1 << (mode - 1)) + "x", std::to_string(q.rippleDb));
        RecordProperty("image_rejection_db_" + std::to_string(1 << (mode - 1)) + "x", std::to_string(q.imageRejectionDb));
        std::printf("%dX: pass-band ripple %.2e dB up to %.0f Hz, image rejection %.1f dB\n", 1 << (mode - 1),
            q.rippleDb, q.passbandEdge, q.imageRejectionDb);
        EXPECT_LT(q.rippleDb, 1e-3) << mode; // Kaiser windows of beta 18: far below
        EXPECT_GT(q.imageRejectionDb, 150.0) << mode;
    }
}
