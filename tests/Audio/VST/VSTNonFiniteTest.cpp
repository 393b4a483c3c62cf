// The bundle with input that is not finite, and with finite input too large
// for the graph's arithmetic: what the host hears once the input is
// ordinary again, at every oversampling mode.
#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace bundletest;

namespace {

constexpr int32_t kBlock = 512;
// The product's longest filter: the Hilbert transformer, 50 ms.
constexpr double kLongestFilterSeconds = 0.050023;

// One 32-bit block of two planar channels through a plug-in.
void runBlock(Plugin& p, Channels& in, Channels& out)
{
    ASSERT_EQ(p.run(in, out, kBlock), kResultOk);
}

float signalAt(int32_t t)
{
    return float(0.3 * std::sin(0.05 * t) + 0.2 * std::sin(0.013 * t));
}

} // namespace

TEST(VSTNonFinite, ABurstInTheInputClearsAtEveryOversamplingMode)
{
    // A burst of NaN or infinity on one channel: once the input is finite
    // again, the output is finite within the latency plus the longest
    // filter's memory, and from then on it is what the input would have
    // given with silence in place of the burst.
    const double rate = 48000.0;
    const int32_t burstFrom = 10 * kBlock + 100, burstTo = 10 * kBlock + 300;
    for (float bad : {NAN, INFINITY}) {
        for (int mode = 0; mode <= 4; ++mode) {
            Plugin p, clean;
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(clean.ok());
            for (Plugin* q : {&p, &clean}) {
                ASSERT_EQ(q->arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
                ASSERT_EQ(q->controller->setParamNormalized(kOversamplingId, mode / 4.0), kResultTrue);
                q->start(rate, kBlock);
            }
            const int32_t latency = int32_t(p.processor->getLatencySamples());
            const int32_t clearFrom = burstTo + latency + int32_t(std::ceil(kLongestFilterSeconds * rate));
            const int32_t blocks = clearFrom / kBlock + 6;
            int32_t lastNonFinite = -1;
            for (int32_t block = 0; block < blocks; ++block) {
                Channels in = channels(2, kBlock, 0.0f), silenced, out = channels(2, kBlock, 0.0f),
                         ref = channels(2, kBlock, 0.0f);
                for (int32_t i = 0; i < kBlock; ++i)
                    in[0][size_t(i)] = in[1][size_t(i)] = signalAt(block * kBlock + i);
                silenced = in;
                for (int32_t i = 0; i < kBlock; ++i) {
                    const int32_t t = block * kBlock + i;
                    if (t >= burstFrom && t < burstTo) {
                        in[0][size_t(i)] = bad;
                        silenced[0][size_t(i)] = 0.0f;
                    }
                }
                runBlock(p, in, out);
                runBlock(clean, silenced, ref);
                for (int32_t i = 0; i < kBlock; ++i) {
                    const int32_t t = block * kBlock + i;
                    for (size_t ch = 0; ch < 2; ++ch) {
                        if (!std::isfinite(out[ch][size_t(i)])) {
                            lastNonFinite = t;
                        } else if (t >= clearFrom) {
                            ASSERT_NEAR(out[ch][size_t(i)], ref[ch][size_t(i)], 1e-5f)
                                << bad << " mode " << mode << " at " << t << " ch " << ch;
                        }
                    }
                }
            }
            EXPECT_LT(lastNonFinite, clearFrom) << bad << " mode " << mode;
        }
    }
}

TEST(VSTNonFinite, FiniteInputTheGraphCouldNotHoldIsHeldAndTheOutputStaysFinite)
{
    // Finite 64-bit input so large that the graph's arithmetic would leave
    // the double range (at 1e80 the fourth harmonic, at the largest doubles
    // the filters before the band filters): the instance holds its input
    // within its limit, so no sample of the output is ever non-finite, at
    // every oversampling mode.
    const int32_t total = 60 * kBlock;
    for (double huge : {1e80, 1.7e308}) {
        for (int mode = 0; mode <= 4; ++mode) {
            Plugin p;
            ASSERT_TRUE(p.ok());
            ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
            ASSERT_EQ(p.controller->setParamNormalized(kProgramId, double(kTubeDriveProgram) / 9.0), kResultTrue);
            ASSERT_EQ(p.controller->setParamNormalized(kOversamplingId, mode / 4.0), kResultTrue);
            p.start(48000.0, kBlock, kSample64);
            bool overflowed = false;
            int32_t lastNonFinite = -1;
            for (int32_t block = 0; block * kBlock < total; ++block) {
                std::vector<std::vector<double>> in(2, std::vector<double>(kBlock)),
                    out(2, std::vector<double>(kBlock));
                for (int32_t i = 0; i < kBlock; ++i) {
                    const int32_t t = block * kBlock + i;
                    in[0][size_t(i)] = in[1][size_t(i)] = t >= 5000 && t < 5040 ? huge : double(signalAt(t));
                }
                ASSERT_EQ(p.run64(in, out, kBlock), kResultOk);
                for (int32_t i = 0; i < kBlock; ++i)
                    if (!std::isfinite(out[0][size_t(i)]) || !std::isfinite(out[1][size_t(i)])) {
                        overflowed = true;
                        lastNonFinite = block * kBlock + i;
                    }
            }
            EXPECT_FALSE(overflowed) << huge << " mode " << mode << " at " << lastNonFinite;
        }
    }
}
