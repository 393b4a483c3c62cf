// One instance of the bundle set up, activated, run and deactivated again
// and again as a host re-configures it: rates, channel counts and block
// sizes change, and the state goes out and comes back. What the process
// holds of the system (resident memory and the heap in use, where the
// instance's larger audio blocks live) stays where the first round of
// formats left it.
#include "BundleTestSupport.h"

#include "support/ProcessCounts.h"

#include <malloc.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The checkers' allocators count what they hold.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace bundletest;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The checker keeps freed memory resident for a while (its quarantine):
// only the heap in use, as its allocator counts it, says what is held.
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif

int64_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    return int64_t(mallinfo2().uordblks);
#endif
}

struct Format {
    double rate;
    SpeakerArrangement arrangement;
};

// The formats a host switches between, each kept for a few cycles (a new
// rate or channel count primes the graph, which takes most of a cycle's
// time); the block sizes change at every cycle.
const Format kFormats[] = {
    {8000.0, SpeakerArr::kStereo},
    {11025.0, SpeakerArr::kMono},
    {16000.0, SpeakerArr::kStereo},
    {8000.0, SpeakerArr::kMono},
};
constexpr int kFormatCount = int(sizeof kFormats / sizeof kFormats[0]);
constexpr int kCyclesPerFormat = 10;
constexpr int kCycles = 200;

void cycle(Plugin& p, int k)
{
    const Format& f = kFormats[(k / kCyclesPerFormat) % kFormatCount];
    const int32 maxBlock = 64 + (k * 397) % 2048;
    const int32 channelCount = f.arrangement == SpeakerArr::kMono ? 1 : 2;
    ASSERT_EQ(p.processor->setProcessing(false), kResultOk);
    ASSERT_EQ(p.component->setActive(false), kResultOk);
    if (k % kCyclesPerFormat == 0) {
        ASSERT_EQ(p.arrange(f.arrangement, f.arrangement), kResultTrue);
        vsthost::HostStream state;
        ASSERT_EQ(p.component->getState(&state), kResultOk);
        state.position = 0;
        ASSERT_EQ(p.component->setState(&state), kResultOk);
    }
    ProcessSetup setup {kRealtime, k % 3 == 0 ? kSample64 : kSample32, maxBlock, f.rate};
    ASSERT_EQ(p.processor->setupProcessing(setup), kResultOk) << k;
    ASSERT_EQ(p.component->setActive(true), kResultOk);
    ASSERT_EQ(p.processor->setProcessing(true), kResultOk);
    Channels in = ramps(channelCount, maxBlock), out = channels(channelCount, maxBlock, 0.0f);
    for (int32 n : {maxBlock, maxBlock / 3 + 1})
        ASSERT_EQ(p.run(in, out, n), kResultOk) << k;
}

} // namespace

TEST(VSTSetUpCycles, TwoHundredReconfigurationsKeepTheMemoryFlat)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    p.active = true;
    // The first round makes what every format needs.
    const int firstRound = kFormatCount * kCyclesPerFormat;
    for (int k = 0; k < firstRound; ++k)
        ASSERT_NO_FATAL_FAILURE(cycle(p, k));
    const int64_t resident = daxtest::residentBytes();
    const int64_t heap = heapInUse();
    ASSERT_GT(resident, 0);
    for (int k = firstRound; k < kCycles; ++k)
        ASSERT_NO_FATAL_FAILURE(cycle(p, k));
    // A block of the pool lost at each priming would add megabytes (the
    // blocks of the highest oversampling mode are 32 KB each, hundreds of
    // them per set-up); what the allocators keep for later requests adds
    // far less.
    if (kResidentMemoryTells) {
        EXPECT_LT(daxtest::residentBytes() - resident, int64_t(4) << 20);
    }
    EXPECT_LT(heapInUse() - heap, int64_t(2) << 20);
}
