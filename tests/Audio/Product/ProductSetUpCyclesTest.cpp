// The product's instance set up, started, run and stopped again and again
// as a host re-configures it (rates, channel counts and block sizes
// changing): the block pool holds no more blocks after many cycles than
// after the first round of formats, and the process's resident memory stays
// where that round left it.
#include "ProductTestSupport.h"

#include "Audio/Processes/AudioBufferPool.h"
#include "support/ProcessCounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Format {
    double rate;
    int32_t channels;
};

// The formats a host may switch between, each kept for a few cycles (a new
// rate or channel count primes the graph, which takes most of a cycle's
// time); the block sizes change at every cycle. The low rates keep each
// priming short.
const Format kFormats[] = {
    {8000.0, 2},
    {11025.0, 6},
    {16000.0, 1},
    {8000.0, 6},
    {22050.0, 2},
};
constexpr int kFormatCount = int(sizeof kFormats / sizeof kFormats[0]);
constexpr int kCyclesPerFormat = 8;
constexpr int kRound = kFormatCount * kCyclesPerFormat;

// One cycle: set up at the format, started, two blocks, stopped.
void cycle(producttest::Product& p, int k)
{
    const Format& f = kFormats[(k / kCyclesPerFormat) % kFormatCount];
    const int32_t block = 64 + (k * 397) % 2048;
    p.wrapper->stopProcessing();
    p.wrapper->setSampleRate(f.rate);
    p.wrapper->setHostChannelCounts(f.channels, 0, f.channels);
    p.start(f.rate, f.channels);
    std::vector<std::vector<float>> in(size_t(f.channels), std::vector<float>(size_t(block), 0.25f));
    std::vector<std::vector<float>> out(size_t(f.channels), std::vector<float>(size_t(block), 0.0f));
    p.run(in, out, block);
    p.run(in, out, block / 3 + 1);
    p.wrapper->stopProcessing();
}

} // namespace

TEST(ProductSetUpCycles, TwoHundredReconfigurationsKeepThePoolAndResidentMemoryFlat)
{
    producttest::Product p;
    ASSERT_EQ(p.error, "");
    // The first round makes what every format needs.
    for (int k = 0; k < kRound; ++k)
        cycle(p, k);
    const int64_t blocks = dax::bufferPoolBlockCount(*p.wrapper->pool);
    const int64_t resident = daxtest::residentBytes();
    ASSERT_GT(blocks, 0);
    for (int k = kRound; k < 200; ++k) {
        cycle(p, k);
        if (k % kRound == kRound - 1) {
            EXPECT_LE(dax::bufferPoolBlockCount(*p.wrapper->pool), blocks) << "after round " << k / kRound + 1;
        }
    }
    // The allocator keeps what it was given back for later requests, so the
    // resident memory may settle a little above the first round's; a block
    // lost per cycle would add megabytes. (The memory checkers keep freed
    // memory resident for a while: there the pool's count alone tells.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LE(daxtest::residentBytes() - resident, int64_t(4) << 20);
#else
    (void)resident;
#endif
}
