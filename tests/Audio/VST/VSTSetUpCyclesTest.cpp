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
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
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

namespace {

// A host that arranges 5.1 with a side chain and starts processing before it
// sets processing up again (the instance primes with the new routing and
// the last set-up's stereo count), runs a mono block, switches off, goes
// back to stereo and sets up at 8 kHz; then stops, takes the first state back and sets up
// again. Bands are built, parked and taken back along the way.
void arrangementCycle(Plugin& p, const std::vector<uint8_t>& firstState)
{
    // A block the instance refuses (before it is active) is refused as a
    // whole; the others run.
    auto mono = [&](int32 n) {
        Channels in = ramps(1, n), out = channels(1, n, 0.0f);
        p.changes.add(kBypassId, 0, 0.4);
        p.run(in, out, n);
    };
    auto setUp = [&](int32 maxBlock) {
        ProcessSetup setup {kRealtime, kSample32, maxBlock, 8000.0};
        ASSERT_EQ(p.processor->setupProcessing(setup), kResultOk);
    };
    auto restore = [&] {
        p.processor->setProcessing(false);
        p.component->setActive(false);
        p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo);
        ASSERT_EQ(loadState(p, firstState), kResultOk);
        setUp(1024);
    };
    // Mono, set up while processing runs.
    p.processor->setProcessing(true);
    mono(512);
    p.processor->setProcessing(false);
    p.arrange(SpeakerArr::kMono, SpeakerArr::kMono);
    setUp(513);
    p.processor->setProcessing(true);
    mono(0);
    ASSERT_NO_FATAL_FAILURE(restore());
    // 5.1 with a side chain, processing started before the set-up.
    p.arrange(SpeakerArr::k51, SpeakerArr::k51, SpeakerArr::kStereo);
    p.processor->setProcessing(true);
    p.component->setActive(true);
    mono(512);
    // Switched off first, as a host does before it arranges the buses.
    p.processor->setProcessing(false);
    p.component->setActive(false);
    p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo);
    setUp(1893);
    ASSERT_NO_FATAL_FAILURE(restore());
}

} // namespace

TEST(VSTSetUpCycles, ArrangementsBetweenStartsKeepTheMemoryFlat)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    p.active = true;
    const std::vector<uint8_t> firstState = saveState(p);
    ASSERT_FALSE(firstState.empty());
    ProcessSetup setup {kRealtime, kSample32, 1024, 8000.0};
    ASSERT_EQ(p.processor->setupProcessing(setup), kResultOk);
    // The first cycle makes what the formats need.
    ASSERT_NO_FATAL_FAILURE(arrangementCycle(p, firstState));
    const int64_t resident = daxtest::residentBytes();
    const int64_t heap = heapInUse();
    for (int k = 0; k < 3; ++k)
        ASSERT_NO_FATAL_FAILURE(arrangementCycle(p, firstState)) << k;
    // The blocks a cycle lost were the 32 KB blocks of the highest
    // oversampling mode, hundreds of them: about 15 MB each time.
    if (kResidentMemoryTells) {
        EXPECT_LT(daxtest::residentBytes() - resident, int64_t(4) << 20);
    }
    EXPECT_LT(heapInUse() - heap, int64_t(2) << 20);
#ifdef __SANITIZE_ADDRESS__
    // Nothing the instance holds is out of every holder's reach.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}
