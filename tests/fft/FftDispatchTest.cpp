// Processor detection, kernel-set choice, the cache-size query and the
// engine's aligned memory.
#include <atomic>
#include <thread>

#include "FftTestSupport.h"

namespace dax::fftTest {
namespace {

// Taken while the test program loads, before anything chooses a set.
const int32_t indexAtLoad = fftKernelSetIndex();
// Has to be declared before the status below, whose initializer writes to it while the program
// loads. Its own start value is a constant, set before that code runs, so the size written is not
// wiped afterwards.
int32_t specSizeAtLoad = 0;
const FftStatus sizeStatusAtLoad = [] {
    int32_t init, work;
    return fftRealGetSizes(6, scaleNone, 1, &specSizeAtLoad, &init, &work);
}();

// Checks values saved at load time, so tests that ran earlier and changed the choice cannot
// disturb them. Index 0, the state before a choice, and index 1 lead to the same Sse2 table.
TEST(FftDispatch, EntryOperationsWorkWithSse2BeforeAnyChoice) {
    EXPECT_EQ(indexAtLoad, 0);
    EXPECT_EQ(sizeStatusAtLoad, fftStatus::ok);
    EXPECT_EQ(specSizeAtLoad, 768);
    EXPECT_EQ(&fftKernelSetByIndex(0), &fftKernelSetSse2);
    EXPECT_EQ(&fftKernelSetByIndex(1), &fftKernelSetSse2);
}

// One simulated processor and what must come of it: the vendor, the leaf 1 ECX bits and the XGETBV
// value go in; the set index, the mask and the status come out.
struct SelectionCase {
    const char* name;
    const char* vendor;
    uint32_t ecx;
    // Bit 1 stands for saved SSE state and bit 2 for saved AVX state, so 6 has both and 2 lacks
    // the AVX part.
    uint64_t xcr0;
    int32_t index;
    uint64_t enabledMask;  // applied to the detected mask
    FftStatus status;
};

TEST(FftDispatch, AutomaticChoiceFollowsTheFirstMatchingRule) {
    // The second and third rows each take one condition away from the first: xcr0 of 2 lacks the
    // AVX state, and then OSXSAVE is missing although xcr0 is 6. Both fall from index 4 to 3.
    // Another vendor gets the same index as its features would give, and its warning wins over the
    // one for a processor with Sse2 alone.
    const SelectionCase cases[] = {
        {"avx", "GenuineIntel", ecxSse3 | ecxSsse3 | ecxSse41 | ecxOsxsave | ecxAvx, 6, 4, 0x6FDF, 0},
        {"avx without OS state", "GenuineIntel", ecxSse3 | ecxSsse3 | ecxSse41 | ecxOsxsave | ecxAvx, 2, 3, 0xCDF, 0},
        {"avx without OSXSAVE", "GenuineIntel", ecxSse3 | ecxSsse3 | ecxSse41 | ecxAvx, 6, 3, 0xCDF, 0},
        {"sse41", "GenuineIntel", ecxSse3 | ecxSsse3 | ecxSse41, 6, 3, 0xCDF, 0},
        {"ssse3", "GenuineIntel", ecxSse3 | ecxSsse3, 6, 2, 0x1F, 0},
        {"sse3", "GenuineIntel", ecxSse3, 6, 1, 0xF, 0},
        {"sse2 only", "GenuineIntel", 0, 6, 0, 0x7, fftStatus::warnCpuNotSupported},
        {"other vendor, avx", "AuthenticAMD", ecxSse3 | ecxSsse3 | ecxSse41 | ecxOsxsave | ecxAvx, 6, 4, 0x6FDF,
         fftStatus::warnVendorNotVerified},
        {"other vendor, sse2 only", "AuthenticAMD", 0, 6, 0, 0x7, fftStatus::warnVendorNotVerified},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCpu cpu;
        cpu.setVendor(c.vendor, 7);
        cpu.setLeaf1(edxBaseline, c.ecx);
        cpu.xcr0 = c.xcr0;
        // Each row needs its own scope and must start with nothing cached, or the features found
        // for an earlier row would answer for this one.
        ScopedFakeCpu scoped(cpu);
        EXPECT_EQ(fftInitDispatch(), c.status);
        EXPECT_EQ(fftKernelSetIndex(), c.index);
        uint64_t detected = 0;
        ASSERT_EQ(fftQueryCpuFeatures(&detected, nullptr), fftStatus::ok);
        // The enabled mask is the detected one cut down by the rule that matched. In the sse41 row
        // 0x5F is detected, and 0x5F & 0xCDF leaves 0x5F.
        EXPECT_EQ(fftEnabledFeatures(), detected & c.enabledMask);
        // The feature cache keeps the full detected mask.
        EXPECT_EQ(detected & 7, 7u);
    }
}

TEST(FftDispatch, FeatureBitsComeFromTheirLeaves) {
    // A feature mask with the leaf 1 EDX and ECX values that must produce it alone.
    struct Bit {
        uint64_t feature;
        uint32_t edx, ecx;
    };
    using namespace fftCpuFeature;
    const Bit bits[] = {
        {mmx, 1u << 23, 0},   {sse, 1u << 25, 0},    {sse2, 1u << 26, 0},  {sse3, 0, 1u << 0},
        {ssse3, 0, 1u << 9},  {movbe, 0, 1u << 22},  {sse41, 0, 1u << 19}, {sse42, 0, 1u << 20},
        {avx, 0, 1u << 28},   {aes, 0, 1u << 25},    {pclmul, 0, 1u << 1}, {rdrand, 0, 1u << 30},
        {f16c, 0, 1u << 29},
    };
    for (const Bit& b : bits) {
        FakeCpu cpu;
        cpu.setVendor("GenuineIntel", 7);
        cpu.setLeaf1(b.edx, b.ecx);
        ScopedFakeCpu scoped(cpu);
        uint64_t mask = 0;
        ASSERT_EQ(fftQueryCpuFeatures(&mask, nullptr), fftStatus::ok);
        // Equality, not a bit test, shows that a single processor bit sets its own feature and
        // nothing else. So avx is reported here without avxOsSupport, and sse42 without sse41.
        EXPECT_EQ(mask, b.feature) << std::hex << b.feature;
    }
}

TEST(FftDispatch, CompoundFeatureBits) {
    using namespace fftCpuFeature;
    {
        // avx2 needs FMA in leaf 1 and AVX2, BMI1 and BMI2 in leaf 7.
        FakeCpu cpu;
        cpu.setVendor("GenuineIntel", 7);
        cpu.setLeaf1(0, 1u << 12);
        // The four words are EAX, EBX, ECX and EDX, so the three leaf 7 bits sit in EBX: 5 for
        // AVX2, 3 for BMI1 and 8 for BMI2.
        cpu.setLeaf(7, 0, {0, (1u << 5) | (1u << 3) | (1u << 8), 0, 0});
        ScopedFakeCpu scoped(cpu);
        uint64_t mask = 0;
        fftQueryCpuFeatures(&mask, nullptr);
        EXPECT_EQ(mask, avx2);
    }
    {
        FakeCpu cpu;
        cpu.setVendor("GenuineIntel", 7);
        cpu.setLeaf1(0, 1u << 12);
        cpu.setLeaf(7, 0, {0, (1u << 5) | (1u << 3), 0, 0});  // no BMI2
        ScopedFakeCpu scoped(cpu);
        uint64_t mask = 0;
        fftQueryCpuFeatures(&mask, nullptr);
        // With one of the four conditions gone the result is zero, so the parts that are present
        // are not reported under another bit.
        EXPECT_EQ(mask, 0u);
    }
    {
        FakeCpu cpu;
        cpu.setVendor("GenuineIntel", 7);
        // The third argument is EAX, where bits 8 to 11 hold the processor family, here 11.
        cpu.setLeaf1(0, 0, 11u << 8);
        cpu.setLeaf(0x20000001, 0, {0, 0, 0, 1u << 1});
        ScopedFakeCpu scoped(cpu);
        uint64_t mask = 0;
        fftQueryCpuFeatures(&mask, nullptr);
        EXPECT_EQ(mask, family11Ext);
    }
    {
        // Both OSXSAVE and AVX, and XGETBV with SSE and AVX state.
        FakeCpu cpu;
        cpu.setVendor("GenuineIntel", 7);
        cpu.setLeaf1(0, ecxOsxsave | ecxAvx);
        // 7 also has the x87 bit set, so detection has to test bits 1 and 2 and not compare the
        // whole value with 6.
        cpu.xcr0 = 7;
        ScopedFakeCpu scoped(cpu);
        uint64_t mask = 0;
        fftQueryCpuFeatures(&mask, nullptr);
        EXPECT_EQ(mask, avx | avxOsSupport);
    }
}

TEST(FftDispatch, ExplicitProcessorTypes) {
    // A negative index marks a code that must leave the choice alone; its enabled field is then
    // ignored.
    struct TypeCase {
        int32_t type;
        int32_t index;  // -1: unchanged
        uint64_t enabled;
        FftStatus status;
    };
    // Status 36 is the known but unsupported code, as type 5 shows in the next test; the rows with
    // 21 are the unknown codes.
    const TypeCase cases[] = {
        {0, 1, 0xF, 0},      {32, 1, 0xF, 0},     {66, 1, 0xF, 0},     {33, 2, 0x1F, 0},   {34, 2, 0x1F, 0},
        {36, 2, 0x1F, 0},    {67, 2, 0x1F, 0},    {35, 3, 0x5F, 0},    {68, 3, 0x5F, 0},   {37, 3, 0xDF, 0},
        {69, 3, 0xDF, 0},    {38, 3, 0xCDF, 0},   {71, 3, 0xCDF, 0},   {70, 4, 0xFDF, 0},  {73, 4, 0xFDF, 0},
        {74, 4, 0xFDF, 0},   {1, -1, 0, 36},      {5, -1, 0, 36},      {11, -1, 0, 36},    {64, -1, 0, 36},
        {65, -1, 0, 36},     {96, -1, 0, 36},     {12, -1, 0, 21},     {72, -1, 0, 21},    {-2, -1, 0, 21},
    };
    FakeCpu cpu;
    cpu.setVendor("GenuineIntel", 7);
    // Just 0x5F is detected, yet type 70 must give index 4 and 0xFDF: an explicit type is taken at
    // its word and not held against the processor.
    cpu.setLeaf1(edxBaseline, ecxSse3 | ecxSsse3 | ecxSse41);  // detected: 0x5F
    ScopedFakeCpu scoped(cpu);
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        // The order of these two calls matters. Choosing type 32 leaves 0xF in the feature cache,
        // and the reset then clears it. The other way round, an unknown code would report that 0xF
        // and not the detected 0x5F.
        fftSelectCpuType(32);  // a known state: Sse2, 0xF
        fftResetCpuCaches();
        EXPECT_EQ(fftSelectCpuType(c.type), c.status);
        const int32_t index = c.index < 0 ? 1 : c.index;
        const uint64_t enabled = c.index < 0 ? 0xF : c.enabled;
        EXPECT_EQ(fftKernelSetIndex(), index);
        EXPECT_EQ(fftEnabledFeatures(), enabled);
        uint64_t reported = 0;
        // Type 5, unsupported, leaves the enabled mask at 0xF and reports 0xF. Type 12, unknown,
        // does not touch the cache, so this query detects afresh and reports 0x5F.
        fftQueryCpuFeatures(&reported, nullptr);
        // Every code but the unknown ones and -1 overwrites the feature cache.
        EXPECT_EQ(reported, c.status == fftStatus::warnCpuTypeUnknown ? 0x5Fu : enabled);
    }
    // -1 is the automatic choice.
    fftResetCpuCaches();
    EXPECT_EQ(fftSelectCpuType(-1), fftStatus::ok);
    // Detected features of 0x5F go up to Sse41, which the automatic rules map to index 3.
    EXPECT_EQ(fftKernelSetIndex(), 3);
}

TEST(FftDispatch, AutomaticChoiceReadsTheProcessorAgainAfterAForcedSet) {
    FakeCpu cpu;
    cpu.setVendor("GenuineIntel", 7);
    cpu.setLeaf1(edxBaseline, ecxSse3 | ecxSsse3 | ecxSse41 | ecxOsxsave | ecxAvx);
    cpu.xcr0 = 6;
    ScopedFakeCpu scoped(cpu);
    // Keeps the full mask from before a forced choice, as the value the cache has to return to.
    uint64_t detected = 0;
    ASSERT_EQ(fftQueryCpuFeatures(&detected, nullptr), fftStatus::ok);
    // A forced call leaves the enabled mask in the feature cache (after the
    // Sse2 state, 0xF, whether the type is supported or not); the automatic
    // choice that follows, by either entry, still finds the processor's Avx.
    struct Case {
        const char* name;
        int32_t forcedType;
        FftStatus forcedStatus;
        bool throughTypeMinusOne;
    };
    const Case cases[] = {
        {"unsupported type, then init", 5, fftStatus::warnCpuNotSupported, false},
        {"Sse2, then init", 32, fftStatus::ok, false},
        {"unsupported type, then -1", 5, fftStatus::warnCpuNotSupported, true},
        {"Sse2, then -1", 32, fftStatus::ok, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts each case in the same state, index 1 with 0xF enabled, before its own forced call.
        ASSERT_EQ(fftSelectCpuType(32), fftStatus::ok);
        EXPECT_EQ(fftSelectCpuType(c.forcedType), c.forcedStatus);
        uint64_t reported = 0;
        fftQueryCpuFeatures(&reported, nullptr);
        // The cache now understates the processor. An automatic choice made from it would stop at
        // index 1 and never reach Avx.
        EXPECT_EQ(reported, 0xFu);
        EXPECT_EQ(c.throughTypeMinusOne ? fftSelectCpuType(-1) : fftInitDispatch(), fftStatus::ok);
        EXPECT_EQ(fftKernelSetIndex(), 4);
        EXPECT_EQ(fftEnabledFeatures(), detected & 0x6FDF);
        // The automatic choice must also have put the full mask back in the cache, not the one
        // reduced by 0x6FDF.
        fftQueryCpuFeatures(&reported, nullptr);
        EXPECT_EQ(reported, detected);
    }
}

// The inner block changes the choice and then ends the fake's scope; its destructor has to bring
// back both the index and the enabled mask, or later tests would depend on the order in which they
// run.
TEST(FftDispatch, AFakeProcessorLeavesTheChoiceAsItWas) {
    const int32_t index = fftKernelSetIndex();
    const uint64_t enabled = fftEnabledFeatures();
    {
        FakeCpu cpu;
        cpu.setVendor("GenuineIntel", 7);
        cpu.setLeaf1(edxBaseline, ecxSse3 | ecxSsse3 | ecxSse41 | ecxOsxsave | ecxAvx);
        cpu.xcr0 = 6;
        ScopedFakeCpu scoped(cpu);
        ASSERT_EQ(fftSelectCpuType(70), fftStatus::ok);
        // A refused type is included as well, since it too writes to the feature cache.
        ASSERT_EQ(fftSelectCpuType(5), fftStatus::warnCpuNotSupported);
    }
    EXPECT_EQ(fftKernelSetIndex(), index);
    EXPECT_EQ(fftEnabledFeatures(), enabled);
}

TEST(FftDispatch, QueryCpuFeatures) {
    FakeCpu cpu;
    cpu.setVendor("GenuineIntel", 7);
    cpu.setLeaf1(edxBaseline, ecxSse3, 0x000306A9);
    cpu.setLeaf(4, 3, {0x11, 0x22, 0x33, 0x44});
    ScopedFakeCpu scoped(cpu);
    // The mask pointer is required, while the info pointer may be null, as most calls in these
    // tests show.
    EXPECT_EQ(fftQueryCpuFeatures(nullptr, nullptr), fftStatus::nullPointer);

    // The caller's previous value is never taken for a request.
    uint64_t mask = fftCpuInfoRequestTag;
    // Words 0 and 2 are laid out as a request for leaf 4, sub-leaf 3. Without the tag argument
    // they are ignored and overwritten with leaf 1.
    FftCpuInfo info = {{4, 0, 3, 0}};
    ASSERT_EQ(fftQueryCpuFeatures(&mask, &info), fftStatus::ok);
    EXPECT_EQ(mask, 0xFu);
    EXPECT_EQ(info.words[0], 0x000306A9u);  // leaf 1
    EXPECT_EQ(info.words[3], edxBaseline);

    // The answer to the previous call replaced the request, so it has to be written again.
    info = {{4, 0, 3, 0}};
    ASSERT_EQ(fftQueryCpuFeatures(&mask, &info, fftCpuInfoRequestTag), fftStatus::ok);
    // Now the words pick the leaf, and its EAX and EDX come back. The mask does not depend on the
    // request and stays 0xF.
    EXPECT_EQ(info.words[0], 0x11u);
    EXPECT_EQ(info.words[3], 0x44u);
    EXPECT_EQ(mask, 0xFu);

    // The request tag is the bytes "getinfoa".
    uint64_t tag;
    // Copying the bytes fixes the tag's value as it lies in memory, with the letter g in the
    // lowest byte on this little-endian processor.
    std::memcpy(&tag, "getinfoa", 8);
    EXPECT_EQ(tag, fftCpuInfoRequestTag);
}

TEST(FftDispatch, FeaturesAreDetectedOnce) {
    FakeCpu cpu;
    cpu.setVendor("GenuineIntel", 7);
    cpu.setLeaf1(edxBaseline, ecxSse3);
    ScopedFakeCpu scoped(cpu);
    // The threads count mismatches here and the main thread does the checking after the joins.
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                uint64_t mask = 0;
                fftQueryCpuFeatures(&mask, nullptr);
                if (mask != 0xF) ++differing;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(differing.load(), 0);
    // Read after the joins, so no thread is still adding to the fake's list of queries.
    const size_t leaf1Queries = cpu.countQueries(1);
    EXPECT_GE(leaf1Queries, 1u);
    EXPECT_LE(leaf1Queries, 8u);  // at most one detection per racing thread
    uint64_t mask = 0;
    fftQueryCpuFeatures(&mask, nullptr);
    // Once a mask is cached, a further query must not reach the processor, so the count stays
    // where it was.
    EXPECT_EQ(cpu.countQueries(1), leaf1Queries);
}

// Leaf 4 sub-leaf record of one cache: type, and the size factors.
std::array<uint32_t, 4> cacheLeaf(uint32_t type, uint32_t ways, uint32_t partitions, uint32_t line, uint32_t sets) {
    // The hardware stores each factor less one, so the arguments must be at least 1; a zero would
    // wrap and spill into the other fields. The size is the product of the four: 12 ways, 1
    // partition, 64-byte lines and 8192 sets give 6291456 bytes.
    return {type, ((ways - 1) << 22) | ((partitions - 1) << 12) | (line - 1), sets - 1, 0};
}

TEST(FftDispatch, MaxCacheSizeFromDeterministicLeaf) {
    FakeCpu cpu;
    cpu.setVendor("GenuineIntel", 11);
    cpu.setLeaf(4, 0, cacheLeaf(1, 8, 1, 64, 64));      // 32 KB data
    cpu.setLeaf(4, 1, cacheLeaf(2, 8, 1, 64, 4096));    // 2 MB instruction: skipped
    cpu.setLeaf(4, 2, cacheLeaf(3, 16, 1, 64, 1024));   // 1 MB unified
    cpu.setLeaf(4, 3, cacheLeaf(3, 12, 1, 64, 8192));   // 6 MB unified
    // Sub-leaf 4 is not set, which ends the list. This record describes 64 MB and would win if the
    // search read on past the gap.
    cpu.setLeaf(4, 5, cacheLeaf(3, 16, 1, 64, 65536));  // after the end: not seen
    ScopedFakeCpu scoped(cpu);
    EXPECT_EQ(fftMaxCacheSize(nullptr), fftStatus::nullPointer);
    int32_t size = -1;
    EXPECT_EQ(fftMaxCacheSize(&size), fftStatus::ok);
    EXPECT_EQ(size, 6 * 1024 * 1024);
    // Forgets the queries of the first call, so the count below belongs to the second call alone.
    cpu.clearQueries();
    size = -1;
    EXPECT_EQ(fftMaxCacheSize(&size), fftStatus::ok);
    EXPECT_EQ(size, 6 * 1024 * 1024);
    EXPECT_EQ(cpu.queried.size(), 0u);  // answered from the cache
}

// A failed search is as costly as a good one, so its status and its size of 0 must be remembered
// too.
TEST(FftDispatch, MaxCacheSizeFailuresAreCachedToo) {
    struct Case {
        const char* name;
        const char* vendor;
        uint32_t maxLeaf;
        FftStatus status;
    };
    for (const Case& c : {Case{"other vendor", "AuthenticAMD", 11, fftStatus::warnCpuNotSupported},
                          Case{"no descriptor leaf", "GenuineIntel", 1, fftStatus::warnCpuNotSupported},
                          Case{"no caches listed", "GenuineIntel", 11, fftStatus::warnCacheSizeUnknown}}) {
        SCOPED_TRACE(c.name);
        FakeCpu cpu;
        cpu.setVendor(c.vendor, c.maxLeaf);
        ScopedFakeCpu scoped(cpu);
        for (int call = 0; call < 2; ++call) {
            int32_t size = -1;
            EXPECT_EQ(fftMaxCacheSize(&size), c.status);
            // The size is written on failure as well: the -1 from before the call becomes 0.
            EXPECT_EQ(size, 0);
            // Cleared after the first call, so what is left at the end comes from the second,
            // which must ask nothing.
            if (call == 0) cpu.clearQueries();
        }
        EXPECT_EQ(cpu.queried.size(), 0u);
    }
}

TEST(FftDispatch, MaxCacheSizeFromDescriptorLeaf) {
    struct Case {
        std::array<uint32_t, 4> leaf2;
        FftStatus status;
        int32_t size;
    };
    // Descriptors are single bytes of the four registers. In 0x49430001 the low byte 01 is the
    // count, 00 is empty, 0x43 is 512 KB and 0x49 is 4 MB, so the result is 4194304. In the third
    // row bit 31 discards the register with 0xEC, and 0x41 gives 131072.
    const Case cases[] = {
        // AL = 1; descriptors 0x43 (512 KB) and 0x49 (4 MB).
        {{0x49430001, 0, 0, 0}, 0, 4194304},
        // The largest wins whatever the order: 0x3A (192 KB), 0xEC (24 MB).
        {{0x00003A01, 0xEC, 0, 0}, 0, 25165824},
        // A register with bit 31 set carries nothing.
        {{0x00000001, 0x800000EC, 0x41, 0}, 0, 131072},
        // The low byte of EAX is the count, not a descriptor.
        {{0x000000EC, 0, 0, 0}, fftStatus::warnCacheSizeUnknown, 0},
        {{0x00000001, 0, 0, 0x2C}, fftStatus::warnCacheSizeUnknown, 0},
        {{0x00004902, 0, 0, 0}, fftStatus::warnCacheSizeUnknown, 0},  // AL not 1
    };
    for (const Case& c : cases) {
        FakeCpu cpu;
        // A highest leaf of 3 rules out leaf 4, so the search has to use the descriptors of leaf
        // 2.
        cpu.setVendor("GenuineIntel", 3);
        cpu.setLeaf(2, 0, c.leaf2);
        ScopedFakeCpu scoped(cpu);
        int32_t size = -1;
        EXPECT_EQ(fftMaxCacheSize(&size), c.status);
        EXPECT_EQ(size, c.size);
    }
}

TEST(FftDispatch, MaxCacheSizeIsComputedOnceAcrossThreads) {
    FakeCpu cpu;
    cpu.setVendor("GenuineIntel", 11);
    cpu.setLeaf(4, 0, cacheLeaf(3, 16, 1, 64, 8192));  // 8 MB
    ScopedFakeCpu scoped(cpu);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            int32_t size = 0;
            // 16 ways of 64-byte lines in 8192 sets make 8388608 bytes. A thread that saw a result
            // half stored would have a wrong status or size.
            if (fftMaxCacheSize(&size) != 0 || size != 8388608) ++wrong;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(FftDispatch, DescriptorTablesAgree) {
    int rows = 0;
    // A zero descriptor ends the table, so zero can never be a real entry.
    for (const FftCacheDescriptor* r = fftCacheDescriptorTable; r->descriptor; ++r) {
        ++rows;
        if (r != fftCacheDescriptorTable) {
            // Sizes never grow from one row to the next, which lets a search in table order stop
            // at its first match with the largest size. A new row has to keep this order.
            EXPECT_GE(r[-1].size, r->size);
        }
    }
    EXPECT_EQ(rows, 55);
    int codes = 0;
    for (const FftCacheDescriptorCode* c = fftCacheDescriptorCodes; c->descriptor; ++c, ++codes) {
        EXPECT_EQ(c->descriptor, fftCacheDescriptorTable[codes].descriptor);
        // The high part of a code is a multiplier and the low four bits a shift above 18: 0x14
        // means 1 << 22, or 4 MB. The sum is done in 64 bits because the shift can reach 33.
        EXPECT_EQ(int64_t(c->sizeCode >> 4) << ((c->sizeCode & 15) + 18), fftCacheDescriptorTable[codes].size);
    }
    EXPECT_EQ(codes, 43);
    // The codes cover rows 0 to 42 of the full table in the same order, and this last shared row
    // is 512 KB, the smallest size the kernels know.
    EXPECT_EQ(fftCacheDescriptorTable[42].size, 524288);
}

TEST(FftDispatch, KernelCacheSizeLookup) {
    FakeCpu cpu;
    cpu.setVendor("GenuineIntel", 11);
    cpu.setLeaf(2, 0, {0x00004901, 0, 0, 0});      // 4 MB
    // The top six bits of EAX hold the number of cores less one, so 3 means 4.
    cpu.setLeaf(4, 0, {(3u << 26) | 1, 0, 0, 0});  // 4 cores per package
    ScopedFakeCpu scoped(cpu);
    EXPECT_EQ(fftKernelCacheSize(false), 4194304);
    // With true the size is shared among the cores: 4194304 / 4 = 1048576.
    EXPECT_EQ(fftKernelCacheSize(true), 1048576);
    // The kernels look up on every call.
    cpu.clearQueries();
    fftKernelCacheSize(false);
    fftKernelCacheSize(false);
    // Two calls make two queries of leaf 2, unlike fftMaxCacheSize, which keeps its answer. That
    // is why the changed leaf below takes effect without a reset.
    EXPECT_EQ(cpu.countQueries(2), 2u);
    // 0x3A (192 KB) is not in the kernels' table of 512 KB and more.
    cpu.setLeaf(2, 0, {0x00003A01, 0, 0, 0});
    EXPECT_EQ(fftKernelCacheSize(false), -1);
}

TEST(FftDispatch, KernelCacheSizeNeedsAnIntelProcessor) {
    FakeCpu cpu;
    cpu.setVendor("AuthenticAMD", 11);
    cpu.setLeaf(2, 0, {0x00004901, 0, 0, 0});
    ScopedFakeCpu scoped(cpu);
    EXPECT_EQ(fftKernelCacheSize(false), -1);
    // The descriptor is one the lookup would know, so the vendor alone causes the -1, and it is
    // tested before leaf 2 is read.
    EXPECT_EQ(cpu.countQueries(2), 0u);
}

TEST(FftDispatch, AlignedAllocation) {
    EXPECT_EQ(fftAlignedAlloc(0), nullptr);
    EXPECT_EQ(fftAlignedAlloc(-5), nullptr);
    fftAlignedFree(nullptr);
    // The sizes lie on both sides of the 64-byte alignment, where a rounding slip would show
    // first.
    for (int32_t n : {1, 7, 63, 64, 65, 1000, 1 << 20}) {
        auto* p = static_cast<uint8_t*>(fftAlignedAlloc(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        uintptr_t raw;
        // The eight bytes before the block hold the address of the underlying allocation, which
        // the free needs to find it again.
        std::memcpy(&raw, p - 8, 8);
        EXPECT_GE(reinterpret_cast<uintptr_t>(p), raw + 8);
        // Together the two bounds place the block 8 to 72 bytes after raw. If raw is 16 past a
        // 64-byte boundary, room for the slot brings it to 24, and rounding up to 64 puts the
        // block at raw + 48.
        EXPECT_LE(reinterpret_cast<uintptr_t>(p) + n, raw + n + 72);
        // Writes the full requested length before the free; the saved address lies below p and is
        // not touched.
        std::memset(p, 0x5A, size_t(n));
        fftAlignedFree(p);
    }
}

}  // namespace
}  // namespace dax::fftTest
