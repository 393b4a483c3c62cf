// The product's audio thread takes nothing from the system at the first
// change of a setting that every band follows: such a change crossfades the
// affected terminal of all 32 bands at once (or brings the saturators in),
// which set-up has made once. Nor at a change that rebuilds part of the
// graph while audio plays (another oversampling mode, the channels
// regrouped), which runs the recent input through the rebuilt path at once
// while the output's delay hands over from its old line to a new one. Each
// change is counted from its first use, at 1X and at 8X. Nor do such
// changes made in every block, faster than a hand-over's fresh start, which
// wait for it to end. The product loads its own shared tree, so this runs
// in the CTest entry AudioRealtimeProduct.
#include "../Product/ProductTestSupport.h"
#include "AllocCounting.h"

#include "Audio/AudioExtParam.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace alloccount;

#if H13_ALLOC_HOOK
namespace {

struct Change {
    const char* param;
    std::vector<double> values;
};

// The changes made one after another, as the editor makes them, while
// noise plays in blocks of 512 at 48 kHz from an oversampling mode: after a
// first second that is not counted, the quarter of a second after each
// change is. Where the audio thread allocated, "" for nowhere.
std::string allocationsOf(double mode, const std::vector<Change>& changes)
{
    constexpr int32_t kBlock = 512;
    constexpr int32_t kPerSecond = 48000 / kBlock;
    producttest::Product p;
    EXPECT_EQ(p.error, "");
    p.setValues("oversampling", {mode});
    // The channel counts a host arranges before it sets processing up.
    p.wrapper->setHostChannelCounts(2, 0, 2);
    p.start(48000.0);
    std::mt19937 random(5);
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock));
    auto run = [&](int32_t blocks) {
        long n = 0;
        for (int32_t b = 0; b < blocks; ++b) {
            for (auto& c : in)
                for (float& v : c)
                    v = float(int32_t(random() % 2001) - 1000) / 2000.0f;
            Counting c;
            p.run(in, out, kBlock);
            n += c.count();
        }
        return n;
    };
    run(kPerSecond); // the first second: not counted
    std::string where;
    for (const Change& change : changes) {
        p.setValues(change.param, change.values); // the editor's thread, not counted
        if (const long n = run(kPerSecond / 4))
            where += std::string(change.param) + ": " + std::to_string(n) + "; ";
    }
    return where;
}

// A change made before every block (as the host's automation or the
// editor makes it) for a second while noise plays in blocks of 512 at
// 48 kHz, after a first second that is not counted; the allocations the
// audio thread made meanwhile.
long allocationsOfAStream(const std::function<void(producttest::Product&, int32_t)>& change)
{
    constexpr int32_t kBlock = 512;
    constexpr int32_t kPerSecond = 48000 / kBlock;
    producttest::Product p;
    EXPECT_EQ(p.error, "");
    p.wrapper->setHostChannelCounts(2, 0, 2);
    p.start(48000.0);
    std::mt19937 random(5);
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock));
    long n = 0;
    for (int32_t b = 0; b < 2 * kPerSecond; ++b) {
        for (auto& c : in)
            for (float& v : c)
                v = float(int32_t(random() % 2001) - 1000) / 2000.0f;
        if (b >= kPerSecond)
            change(p, b);
        Counting c;
        p.run(in, out, kBlock);
        if (b >= kPerSecond)
            n += c.count();
    }
    return n;
}

} // namespace
#endif

TEST(ProductChangesAlloc, ChangesInEveryBlockAllocateNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    // Oversampling among 2X, 4X and 8X by the host's automation, by the
    // editor, and programs that change the oversampling and the band count.
    auto oversamplingIndex = [](producttest::Product& p) {
        const dax::CInlineArray<dax::CAudioExtParam*>& params = p.wrapper->extParamList->params;
        for (int32_t i = 0; i < params.count; ++i)
            if (params[i]->extName == dax::CString("Oversmp"))
                return i;
        return -1;
    };
    EXPECT_EQ(allocationsOfAStream([&](producttest::Product& p, int32_t b) {
        p.wrapper->addParamEvent({b % 7 * 64, dax::ParamEvent::kParamChange, oversamplingIndex(p), (2 + b % 3) / 4.0});
    }), 0) << "host automation";
    EXPECT_EQ(allocationsOfAStream(
                  [](producttest::Product& p, int32_t b) { p.setValues("oversampling", {double(2 + b % 3)}); }),
        0)
        << "the editor";
    const int32_t programs[] = {1, 8, 9};
    EXPECT_EQ(allocationsOfAStream([&](producttest::Product& p, int32_t b) {
        p.wrapper->paramRegistry->setCurrentProgram(programs[b % 3], nullptr);
    }), 0) << "programs";
#endif
}

TEST(ProductChangesAlloc, FirstChangeOfEveryBandAllocatesNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    // Each row changes what every band reads; the saturator rows bring the
    // saturators in and take them away again.
    const std::vector<Change> changes = {
        {"param-group-mb.env-harm2", {20, producttest::lin(-6), 20000, producttest::lin(3)}},
        {"param-group-mb.mute3", {1}},
        {"param-group-mb.env-ingain", {20, producttest::lin(4), 20000, producttest::lin(4)}},
        {"param-group-mb.sat-enable", {1}},
        {"param-group-mb.env-sat", {20, producttest::lin(9), 20000, producttest::lin(6)}},
        {"param-group-mb.env-outgain", {20, producttest::lin(-6), 20000, producttest::lin(-6)}},
        {"param-group-mb.sat-enable", {0}},
        {"param-group-mb.bandwidth", {2}},
    };
    for (const double mode : {1.0, 4.0}) // 1X, 8X
        EXPECT_EQ(allocationsOf(mode, changes), "") << (mode == 1.0 ? "at 1X" : "at 8X");
#endif
}

TEST(ProductChangesAlloc, RebuildsWhileAudioPlaysAllocateNothing)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    // Every mode reached up and down, the channels of the "Stereo" routing
    // preset taken apart into two groups and back, at two modes.
    const std::vector<Change> changes = {
        {"oversampling", {2}},
        {"oversampling", {4}},
        {"io-params.grouping", {0, 1, 2, 2, 3, 3, 4, 4}},
        {"oversampling", {3}},
        {"io-params.grouping", {0, 0, 1, 1, 2, 2, 3, 3}},
        {"oversampling", {1}},
        {"io-params.grouping", {0, 1, 2, 2, 3, 3, 4, 4}},
        {"oversampling", {0}},
    };
    for (const double mode : {1.0, 4.0}) // 1X, 8X
        EXPECT_EQ(allocationsOf(mode, changes), "") << (mode == 1.0 ? "from 1X" : "from 8X");
#endif
}
