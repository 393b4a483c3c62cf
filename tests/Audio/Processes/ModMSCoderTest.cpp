// The mid/side coder: kernels, pairing and the round trip through a graph.
#include "Audio/Processes/ModMSCoder.h"
#include "Audio/AudioParamStorage.h"
#include "GraphTestSupport.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace graphtest;

TEST(MidSide, EncoderAndDecoderKernels)
{
    // Mid is half the sum and side half the difference: 1 and 3 give 2 and -1, and decoding gives
    // back 2 - 1 = 1 and 2 + 1 = 3. These values have exact binary forms, so plain equality holds.
    const double a[] = {1.0, 0.5, -2.0}, b[] = {3.0, 0.5, 2.0};
    double mid[3], side[3], l[3], rr[3];
    msEncode(a, b, mid, side, 3);
    EXPECT_EQ(std::vector<double>(mid, mid + 3), (std::vector<double> {2.0, 0.5, 0.0}));
    EXPECT_EQ(std::vector<double>(side, side + 3), (std::vector<double> {-1.0, 0.0, -2.0}));
    msDecode(mid, side, l, rr, 3);
    EXPECT_EQ(std::vector<double>(l, l + 3), std::vector<double>(a, a + 3));
    EXPECT_EQ(std::vector<double>(rr, rr + 3), std::vector<double>(b, b + 3));
}

TEST(MidSide, PairsFollowThePairsParameter)
{
    struct Case {
        std::vector<double> pairs;
        double bypass;
        std::vector<std::pair<int32_t, int32_t>> expectedPairs;
        std::vector<int32_t> passing;
    };
    // Two channels with the same non-zero value form a pair. In 1, 0, 1, 1 channels 0 and 2 pair
    // up, and the third 1 finds no partner and passes. A lone 3 passes too, 0 means unpaired, and
    // bypass undoes all pairs.
    const Case cases[] = {
        {{1, 1, 0, 0}, 0, {{0, 1}}, {2, 3}},
        {{1, 0, 1, 1}, 0, {{0, 2}}, {1, 3}},
        {{0, 3, 0, 0}, 0, {}, {0, 1, 2, 3}},
        {{1, 1, 2, 2}, 0, {{0, 1}, {2, 3}}, {}},
        {{1, 1, 0, 0}, 1, {}, {0, 1, 2, 3}},
        {{}, 0, {}, {0, 1, 2, 3}},
    };
    AudioBufferPool pool;
    bufferPoolInit(pool);
    for (const Case& c : cases) {
        CModMSCoder coder;
        coder.poolRow = bufferPoolGetRow(pool, 0);
        PortInput* in = createPortInput(&coder, getProcessPort(&coder, 0), 0);
        ChannelDesc d[4];
        for (int32_t k = 0; k < 4; ++k)
            d[k].code = k;
        updateInputFormat(in, d, 4, 48000.0);
        coder.prepareProcessInputs();
        // For a case without pairs this storage is only filler; the coder is then given the empty
        // one below, a parameter that has no values.
        Values pairs(c.pairs.empty() ? std::vector<double> {0} : c.pairs);
        CAudioParamStorage none;
        coder.pairsParam = c.pairs.empty() ? &none : &pairs.s;
        Values bypass({c.bypass});
        coder.bypassParam = &bypass.s;
        coder.rebuildPairs();
        std::vector<std::pair<int32_t, int32_t>> got;
        for (int32_t k = 0; k < coder.pairCount; ++k)
            got.push_back({coder.pairs[k].first, coder.pairs[k].second});
        EXPECT_EQ(got, c.expectedPairs);
        // The channels that pass are listed in rising order, as the comparison includes the order.
        EXPECT_EQ(std::vector<int32_t>(coder.passThrough, coder.passThrough + coder.passCount), c.passing);
    }
    bufferPoolDestroy(pool);
}

TEST(MidSide, EncodeThenDecodeRestoresTheChannels)
{
    GraphHarness h("midSide", 4);
    ASSERT_EQ(h.error, "");
    // The steps are halves, quarters and whole numbers, so halving and adding lose nothing and the
    // round trip can be compared exactly.
    const std::vector<Samples> in = {ramp(6, 1.0, 0.5), ramp(6, -3.0, 0.25), ramp(6, 7.0, -1.0), ramp(6, 2.0)};
    Outputs out = h.run(in);
    ASSERT_EQ(out.size(), 4u);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(out[size_t(k)].second, in[size_t(k)]) << k;
    auto* enc = dynamic_cast<CModMSCoder*>(h.find({"enc"}));
    ASSERT_NE(enc, nullptr);
    // One pair among four channels, so the other two pass through both coders.
    EXPECT_EQ(enc->pairCount, 1);
    // Encoder and decoder are the same class and differ here in the kernel they point to.
    EXPECT_EQ(enc->kernel, &msEncode);
    EXPECT_EQ(dynamic_cast<CModMSCoder*>(h.find({"dec"}))->kernel, &msDecode);
    // Bypassed, every channel passes through both coders.
    h.set("ms-bypass", 0, {1.0});
    out = h.run(in);
    EXPECT_EQ(enc->pairCount, 0);
    EXPECT_EQ(out[0].second, in[0]);
}
