// The multiband process: the band count from the count and frequency list,
// bank and crossover wiring (the band filters are gains, so each band's path
// shows in the output as a product), incremental band changes that keep the
// lower bands, a band taken back starting at its current settings, the
// meters of a band whose frequency moves starting afresh, and the
// definitions it refuses.
#include "Audio/Processes/AudioProcessMB.h"
#include "Audio/AudioVizData.h"
#include "Audio/Processes/AudioProcess.h"
#include "Audio/Processes/ModMeter.h"
#include "GraphTestSupport.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using namespace graphtest;

namespace {

CAudioProcessMB* multiband(GraphHarness& h)
{
    return dynamic_cast<CAudioProcessMB*>(h.find({"b"}));
}

// The factor the graph applies to a constant input, read from the second
// block on (parameter values reach the graph during the first).
double factorOf(GraphHarness& h)
{
    h.runMono(Samples(64, 1.0));
    const Samples out = h.runMono(Samples(64, 1.0));
    return out.empty() ? std::nan("") : out.back();
}

// The meter module of band k's process (its child "m").
CModMeterModule* meterOfBand(CAudioProcessMB* mb, int32_t k)
{
    MBBand* band = mb ? mb->band(k) : nullptr;
    auto* process = band ? dynamic_cast<CAudioProcess*>(band->main) : nullptr;
    ProcessChild* child = process ? process->findChild("m") : nullptr;
    auto* t = child ? dynamic_cast<CAudioProcessTerminalBase*>(child->process) : nullptr;
    return t && t->slots.count == 1 ? static_cast<CModMeterModule*>(t->slots[0]->current) : nullptr;
}

// The level band k's meter would report now.
double levelOfBand(CAudioProcessMB* mb, int32_t k)
{
    CModMeterModule* m = meterOfBand(mb, k);
    if (!m)
        return std::nan("");
    CAudioVizDataMeter* record = m->makeVizRecord();
    const double level = record->level;
    record->release();
    return level;
}

} // namespace

TEST(MultibandProcess, BandCountFromCountFrequenciesAndRate)
{
    std::vector<double> ascending32;
    for (int32_t k = 0; k < 32; ++k)
        ascending32.push_back(50.0 + 100.0 * k);
    ascending32[31] = 1e9; // never examined
    struct Case {
        int32_t count;
        std::vector<double> freqs;
        double rate;
        int32_t expected;
    };
    const Case cases[] = {
        {8, {100, 1000, 30000, 40000}, 44100, 3}, // 30000 is not below 22050
        {8, {100, 50, 200}, 44100, 2}, // stops where the list descends
        {32, ascending32, 48000, 32},
        {1, {100, 1000}, 48000, 1},
        {8, {}, 48000, 1},
        {3, {100, 100, 100}, 48000, 3}, // equal frequencies still ascend
        {8, {24000}, 48000, 1}, // half the rate is too high
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAudioProcessMB::bandCountFor(c.count, c.freqs.data(), int32_t(c.freqs.size()), c.rate),
            c.expected)
            << c.count << " bands, " << c.freqs.size() << " frequencies";
}

TEST(MultibandProcess, BankModeBandsSumAndChangeAtTheTop)
{
    GraphHarness h("mbBank", 1, 44100.0);
    ASSERT_EQ(h.error, "");
    // One band: the input reaches the band process unfiltered.
    EXPECT_DOUBLE_EQ(factorOf(h), 1.0);
    CAudioProcessMB* mb = multiband(h);
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(mb->passThroughPorts.count, 1);
    EXPECT_EQ(mb->passThroughPorts[0], 1);
    EXPECT_EQ(mb->bandCount(), 1);
    EXPECT_EQ(mb->band(0)->lp[0], nullptr);

    // Count 8 with 100, 1000, 30000, 40000 at 44.1 kHz: three filtered bands
    // (lp gains 2, 3, 5).
    h.set("count", 0, {8});
    EXPECT_DOUBLE_EQ(factorOf(h), 10.0);
    EXPECT_EQ(mb->bandCount(), 3);

    h.set("freqs", 0, {100, 50, 200});
    EXPECT_DOUBLE_EQ(factorOf(h), 5.0);
    EXPECT_EQ(mb->bandCount(), 2);

    h.set("freqs", 0, {100, 200, 300});
    h.set("count", 0, {4});
    EXPECT_DOUBLE_EQ(factorOf(h), 17.0);
    ASSERT_EQ(mb->bandCount(), 4);
    MBBand* band0 = mb->band(0);
    MBBand* band1 = mb->band(1);
    CAudioProcessBase* main1 = band1->main;
    EXPECT_EQ(band1->main->elementIndex, 1);
    EXPECT_EQ(band1->lp[0]->elementIndex, 1);

    // 4 to 2: bands 3 and 2 go, 0 and 1 stay as they are.
    h.set("count", 0, {2});
    EXPECT_DOUBLE_EQ(factorOf(h), 5.0);
    ASSERT_EQ(mb->bandCount(), 2);
    EXPECT_EQ(mb->band(0), band0);
    EXPECT_EQ(mb->band(1), band1);
    EXPECT_EQ(mb->band(1)->main, main1);
    EXPECT_EQ(mb->runList.count, 4); // two band filters, two band processes

    // 2 to 1: one unfiltered band again.
    h.set("count", 0, {1});
    EXPECT_DOUBLE_EQ(factorOf(h), 1.0);
    EXPECT_EQ(mb->bandCount(), 1);
    EXPECT_EQ(mb->runList.count, 1);

    // And back up: the bands return with their own elements.
    h.set("count", 0, {4});
    EXPECT_DOUBLE_EQ(factorOf(h), 17.0);
    // The band process reads its own element of a per-band parameter.
    h.set("bandgain", 0, {1, 1, 1, 10});
    EXPECT_DOUBLE_EQ(factorOf(h), 2.0 + 3.0 + 5.0 + 70.0);
}

TEST(MultibandProcess, ABandTakenBackPlaysItsCurrentSettingsFromItsFirstSample)
{
    // Band 3's gain, changed while the band is parked, is its setting from
    // the block that takes it back on: no crossfade from the gain it last
    // played (or, after priming, was built with). Band 3 returns at 7 x 10.
    GraphHarness h("mbBankSmooth", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    EXPECT_DOUBLE_EQ(factorOf(h), 2.0 + 3.0 + 5.0 + 7.0);
    h.set("count", 0, {2});
    EXPECT_DOUBLE_EQ(factorOf(h), 5.0);
    h.set("bandgain", 0, {1, 1, 1, 10});
    factorOf(h);
    h.set("count", 0, {4});
    const Samples out = h.runMono(Samples(64, 1.0));
    ASSERT_EQ(out.size(), 64u);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_DOUBLE_EQ(out[i], 2.0 + 3.0 + 5.0 + 70.0) << "sample " << i;
}

TEST(MultibandProcess, CountsOutsideTheRangeAreHeld)
{
    GraphHarness h("mbBank", 1, 44100.0);
    ASSERT_EQ(h.error, "");
    h.set("freqs", 0, {100, 200, 300, 400});
    for (double count : {-5.0, 0.0, 1000.0, 2.4, 2.5}) {
        h.set("count", 0, {count});
        const double f = factorOf(h);
        const int32_t bands = multiband(h)->bandCount();
        if (count < 1.0) {
            EXPECT_EQ(bands, 1) << count;
            EXPECT_DOUBLE_EQ(f, 1.0);
        } else if (count > 100.0) {
            EXPECT_EQ(bands, 5) << "limited by the list"; // 1 + 4 frequencies
        } else {
            EXPECT_EQ(bands, count < 2.5 ? 2 : 3) << count;
        }
    }
}

TEST(MultibandProcess, CrossoverChainsTheHighPasses)
{
    GraphHarness h("mbCross", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    // Band 0: pre0 lp0 = 10 x 2; band 1: pre1 lp1 hp0 = 100 x 3 x 5; band 2
    // (last): hp1 hp0 = 7 x 5.
    EXPECT_DOUBLE_EQ(factorOf(h), 20.0 + 1500.0 + 35.0);
    CAudioProcessMB* mb = multiband(h);
    ASSERT_EQ(mb->bandCount(), 3);
    EXPECT_TRUE(mb->isCrossover());
    EXPECT_EQ(mb->band(2)->lp[0], nullptr);
    MBBand* band1 = mb->band(1);

    // Four bands: band 2 gets its filters, band 3 is the last.
    // Band 2: pre2 lp2 hp1 hp0 = 1000 x 11 x 7 x 5; band 3: hp2 hp1 hp0.
    h.set("count", 0, {4});
    EXPECT_DOUBLE_EQ(factorOf(h), 20.0 + 1500.0 + 385000.0 + 13.0 * 7.0 * 5.0);
    ASSERT_EQ(mb->bandCount(), 4);
    EXPECT_EQ(mb->band(1), band1);
    EXPECT_NE(mb->band(2)->lp[0], nullptr);

    // Back to two: band 1 becomes the last band, unfiltered below hp0.
    h.set("count", 0, {2});
    EXPECT_DOUBLE_EQ(factorOf(h), 20.0 + 5.0);
    EXPECT_EQ(mb->bandCount(), 2);
}

TEST(MultibandProcess, CrossoverBandsReadTheHighPassOfTheSameBlock)
{
    // A step from 1.0 to 2.0 at sample 96 through the three crossover bands
    // (factor 20 + 1500 + 35 = 1555): band 1's filters read band 0's
    // high-pass output, which must be that of the same block, so the output
    // follows the step at once and is the same whatever the block size.
    for (const int32_t blockSize : {32, 64}) {
        GraphHarness h("mbCross", 1, 48000.0);
        ASSERT_EQ(h.error, "");
        h.runMono(Samples(size_t(blockSize), 1.0)); // parameter values reach the graph
        Samples out;
        for (int32_t start = 0; start < 192; start += blockSize) {
            Samples in(static_cast<size_t>(blockSize));
            for (int32_t i = 0; i < blockSize; ++i)
                in[size_t(i)] = start + i < 96 ? 1.0 : 2.0;
            const Samples block = h.runMono(in);
            ASSERT_EQ(block.size(), size_t(blockSize));
            out.insert(out.end(), block.begin(), block.end());
        }
        for (int32_t i = 0; i < 192; ++i)
            ASSERT_DOUBLE_EQ(out[size_t(i)], i < 96 ? 1555.0 : 3110.0)
                << "sample " << i << " in blocks of " << blockSize;
    }
}

TEST(MultibandProcess, APassThroughPortReachesEveryBandUnfiltered)
{
    GraphHarness h("mbPass", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    // Three bands: filtered 2 + 3 + 5 on port 0, 1 per band on port 1.
    EXPECT_DOUBLE_EQ(factorOf(h), 10.0 + 3.0);
    CAudioProcessMB* mb = multiband(h);
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(mb->band(1)->lp[1], nullptr) << "no band filter on the pass-through port";
    h.set("count", 0, {1});
    EXPECT_DOUBLE_EQ(factorOf(h), 2.0);
}

TEST(MultibandProcess, DefinitionsThatCannotBeBuilt)
{
    struct Case {
        const char* graph;
        const char* expected;
    };
    const Case cases[] = {
        {"mbNoLp", "multiband-lp"},
        {"mbMissingLp", "nosuch"},
        {"mbNoCount", "No 'multiband-count-param' attribute defined."},
        {"mbNoFreqs", "No 'multiband-freq-param' attribute defined."},
    };
    for (const Case& c : cases) {
        GraphHarness h(c.graph, 1, 48000.0);
        ASSERT_EQ(h.error, "") << c.graph; // the container logs its child's failure
        h.runMono(Samples(8, 1.0));
        EXPECT_EQ(h.find({"b"}), nullptr) << c.graph;
        // Built directly, the error names the fault.
        CAudioProcessBase* slot = nullptr;
        auto* def = fixtureDef<CAudioProcessDef>(c.graph)->childDefs[0];
        const CString name("x.b");
        const std::string text =
            daxtest::takeText(createProcessTree(def, slot, name, &h.context, 0, 0, h.context.poolRow, false, false));
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        delete slot;
    }
}
TEST(MultibandProcess, ABandThatReturnsKeepsItsInnerWiring)
{
    // Band 0 alone, then taken away and back as a filtered band: the band
    // process is a container, and it must come back with its inner links.
    GraphHarness h("mbBank", 1, 44100.0);
    ASSERT_EQ(h.error, "");
    h.set("bandgain", 0, {10, 1, 1, 10});
    EXPECT_DOUBLE_EQ(factorOf(h), 10.0);
    h.set("freqs", 0, {100, 200, 300});
    h.set("count", 0, {4});
    EXPECT_DOUBLE_EQ(factorOf(h), 20.0 + 3.0 + 5.0 + 70.0);
    h.set("count", 0, {2});
    EXPECT_DOUBLE_EQ(factorOf(h), 23.0);
    h.set("count", 0, {4});
    h.set("bandgain", 0, {1, 1, 1, 20});
    EXPECT_DOUBLE_EQ(factorOf(h), 2.0 + 3.0 + 5.0 + 140.0);
}

// A band whose frequency moves restarts its meters, which measured the
// frequencies it left: its level and held peak start from silence, and
// what the band brings in the next 50 ms, while its path settles, is not
// measured; then it measures again. Bands whose frequency stays keep their
// measurement, and nothing of the signal changes.
TEST(MultibandProcess, AMovedBandsMetersStartAfresh)
{
    GraphHarness h("mbMeter", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    const Samples block(480, 0.25);
    for (int32_t b = 0; b < 100; ++b)
        h.runMono(block);
    CAudioProcessMB* mb = multiband(h);
    ASSERT_NE(mb, nullptr);
    ASSERT_EQ(mb->bandCount(), 3);
    const double settled[] = {0.25, 0.5, 1.0};
    for (int32_t k = 0; k < 3; ++k)
        ASSERT_NEAR(levelOfBand(mb, k), settled[k], 1e-3) << "band " << k;

    // Band 1 moves from 1000 to 2000 Hz: one 10 ms block later its meter
    // has measured nothing; the others go on.
    h.set("freqs", 0, {100, 2000, 5000});
    const Samples out = h.runMono(block);
    ASSERT_FALSE(out.empty());
    EXPECT_DOUBLE_EQ(out.back(), 0.25 * (1.0 + 2.0 + 4.0));
    EXPECT_NEAR(levelOfBand(mb, 0), settled[0], 1e-3);
    EXPECT_EQ(levelOfBand(mb, 1), 0.0);
    EXPECT_EQ(meterOfBand(mb, 1)->stats.P, 0.0) << "the held peak";
    EXPECT_NEAR(levelOfBand(mb, 2), settled[2], 1e-3);
    // Still nothing 40 ms after the move; something 60 ms after it.
    for (int32_t b = 1; b < 4; ++b)
        h.runMono(block);
    EXPECT_EQ(levelOfBand(mb, 1), 0.0);
    h.runMono(block);
    h.runMono(block);
    EXPECT_GT(levelOfBand(mb, 1), 0.0);
    // And it settles at the band's level again.
    for (int32_t b = 0; b < 100; ++b)
        h.runMono(block);
    EXPECT_NEAR(levelOfBand(mb, 1), settled[1], 1e-3);

    // A frequency list written again unchanged restarts nothing.
    h.set("freqs", 0, {100, 2000, 5000});
    h.runMono(block);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_NEAR(levelOfBand(mb, k), settled[k], 1e-3) << "band " << k;
}
