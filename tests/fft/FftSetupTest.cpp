// The size query, spec set-up and the tables it builds.
#include <algorithm>
#include <cmath>
#include <memory>

#include "FftTestSupport.h"

namespace dax::fftTest {
namespace {

// Rounds down to a multiple of 64 for x of zero or more. The formulas add 63 or more beforehand,
// which turns it into a round-up, at times with slack: floor64(1024 + 63) is 1024, but
// floor64(1024 + 79) is 1088.
int64_t floor64(int64_t x) {
    return x / 64 * 64;
}

// The sizes as the set-up record's own description computes them, with its
// own per-set constants (independent of the engine's traits).
struct SetConstants {
    // Also the index of the entry in setConstants, so the two must stay in step.
    int32_t setId;
    int32_t directMax, smallMax, midMax;  // real orders
    int32_t midComplexMax;                // the leaf limit of the levels
    int32_t flatLimit;                    // flat split tables up to this order
    int32_t blockedFromM, edgeBits;
    // L and B by complex order m of a level.
    void levelBits(int32_t m, int32_t& l, int32_t& b) const {
        // A level of order m peels off l bits and leaves a sub-transform of order m - l; b sets
        // its work need of 16 * 2^b bytes. For set 1, m = 23 gives l = 8 and sub-order 15, which
        // gives l = 4 and sub-order 11.
        switch (setId) {
        case 1:
            l = m == 15 || m <= 18 ? 4 : m <= 20 ? 6 : 8;
            b = m == 15 ? 8 : m <= 18 ? 10 : m <= 20 ? 13 : 14;
            break;
        case 2:
            l = m <= 19 ? 6 : m == 20 ? 7 : 8;
            b = m <= 19 ? 10 : m == 20 ? 11 : 13;
            break;
        case 3:
            l = m <= 18 ? 6 : 8;
            b = m <= 18 ? 10 : 13;
            break;
        default:
            l = m <= 21 ? 4 : 8;
            b = m <= 21 ? 9 : 13;
            break;
        }
    }
};

// Indexed by setId; entry 0 is an empty filler because the ids start at 1.
const SetConstants setConstants[5] = {
    {}, {1, 5, 6, 15, 14, 17, 19, 6}, {2, 5, 6, 17, 16, 16, 18, 5}, {3, 5, 6, 17, 16, 18, 18, 5},
    {4, 4, 7, 18, 17, 16, 18, 5},
};

// Recurses until the sub-order fits a leaf, then adds up on the way out. For set 1 and m = 15 the
// leaf of order 11 gives spec 32832 and work 32768; the level adds 16 * 2^14 = 262144 to spec,
// making 294976.
void largeLevel(const SetConstants& c, int32_t m, int64_t& spec, int64_t& work) {
    int32_t l, b;
    c.levelBits(m, l, b);
    const int32_t sub = m - l;
    if (sub <= c.midComplexMax) {
        spec = floor64(16 * (int64_t(1) << sub) + 79);
        work = floor64(16 * (int64_t(1) << sub) + 63);
    } else {
        largeLevel(c, sub, spec, work);
    }
    spec += 16 * (int64_t(1) << (m - 1));
    // Tables of the levels add up, but for work memory just the largest single need counts.
    work = std::max(work, 16 * (int64_t(1) << b));
}

// Checks by hand: set 1, order 7 has m = 6, so d = 1088 + 128 = 1216 and w = 1024. Each split
// table takes 512, so spec = 1216 + 1024 + 256 = 2496 and work = 1024 + 64 = 1088.
void expectedSizes(const SetConstants& c, int32_t order, int64_t& spec, int64_t& init, int64_t& work) {
    if (order <= c.directMax) {
        spec = 200, init = 0, work = 0;
        return;
    }
    const int32_t m = order - 1;
    const int64_t n = int64_t(1) << order;
    int64_t d = 0, w = 0;
    // Orders above directMax up to smallMax match neither branch: d and w stay 0, leaving the two
    // split tables and the fixed 256 bytes. Set 1, order 6 gives 2 * 256 + 256 = 768 and no work
    // memory.
    if (order > c.smallMax && order <= c.midMax) {
        d = floor64(16 * (int64_t(1) << m) + 79) + floor64((int64_t(1) << m) + 67);
        w = floor64(16 * (int64_t(1) << m) + 63);
    } else if (order > c.midMax) {
        largeLevel(c, m, d, w);
        if (m < c.blockedFromM) {
            d += floor64((int64_t(1) << m) + 67);
        } else {
            // The blocked bit-reversal table grows with 2^(m - 2 * edgeBits) instead of 2^m, but
            // it puts a lower bound on the work size, applied in the next line.
            d += 4 * (int64_t(1) << (m - 2 * c.edgeBits)) + (c.setId == 1 ? 4160 : 1088);
            w = std::max(w, int64_t(c.setId == 1 ? 131072 : 32768));
        }
    }
    // A flat table takes 4n bytes. Above flatLimit the two-part form takes n / 128 + 8192, so
    // order 18 needs 10240 bytes instead of 1048576.
    const int64_t split = order <= c.flatLimit ? floor64(16 * n / 4 + 63) : floor64(16 * (n / 2048 + 512) + 63);
    spec = d + 2 * split + 256;
    // Up to order 10 no init buffer is needed, because the stored sine table serves. Order 11
    // gives floor64(4096 + 71) + 64 = 4224.
    init = order <= 10 ? 0 : floor64(8 * n / 4 + 71) + 64;
    work = w > 0 ? w + 64 : 0;
}

// Every set's members can be asked for sizes and built without running any
// of its vector code on data, but the Avx unit may use AVX anywhere: only
// sets this machine runs are called.
TEST(FftSetup, SizesOfEveryOrderFollowTheFormulas) {
    for (const FftKernelSetTable* set : runnableSets()) {
        const SetConstants& c = setConstants[set->setId];
        for (int32_t order = 0; order <= 28; ++order) {
            int64_t spec, init, work;
            expectedSizes(c, order, spec, init, work);
            // Neither the scale flag nor the hint, which varies with it here, may change the
            // sizes.
            for (int32_t flag : {1, 2, 4, 8}) {
                // The -1 values make an output that the query forgets to write fail its
                // comparison.
                int32_t s = -1, i = -1, w = -1;
                ASSERT_EQ(set->realGetSizes(order, flag, flag * 3 - 7, &s, &i, &w), fftStatus::ok);
                EXPECT_EQ(s, spec) << set->name << " order " << order;
                EXPECT_EQ(i, init) << set->name << " order " << order;
                EXPECT_EQ(w, work) << set->name << " order " << order;
            }
        }
    }
}

// Fixed numbers instead of formulas, so a mistake shared by expectedSizes and the engine would
// still show.
TEST(FftSetup, SizesOfTheWorkedExamples) {
    struct Example {
        int32_t setId, order, spec, init, work;
    };
    const Example examples[] = {
        {1, 0, 200, 0, 0},         {4, 4, 200, 0, 0},          {1, 5, 200, 0, 0},
        {1, 6, 768, 0, 0},         {2, 6, 768, 0, 0},          {3, 6, 768, 0, 0},
        {4, 6, 768, 0, 0},         {4, 5, 512, 0, 0},          {4, 7, 1280, 0, 0},
        {1, 7, 2496, 0, 1088},     {2, 7, 2496, 0, 1088},      {3, 7, 2496, 0, 1088},
        {1, 8, 4608, 0, 2112},     {2, 8, 4608, 0, 2112},      {3, 8, 4608, 0, 2112},
        {4, 8, 4608, 0, 2112},     {1, 11, 34176, 4224, 16448},
        {2, 11, 34176, 4224, 16448}, {3, 11, 34176, 4224, 16448}, {4, 11, 34176, 4224, 16448},
        {1, 16, 852352, 131200, 32832},   {1, 17, 1704320, 262272, 65600},
        {1, 18, 1331584, 524416, 131136}, {1, 28, 1082413440, 536871040, 262208},
        {2, 17, 1132928, 262272, 1048640}, {3, 17, 2163072, 262272, 1048640},
        {4, 18, 2249088, 524416, 2097216}, {4, 19, 2386304, 1048704, 262208},
        {2, 18, 1233280, 524416, 32832},  {3, 20, 4263296, 2097280, 131136},
    };
    for (const FftKernelSetTable* set : runnableSets()) {
        for (const Example& e : examples) {
            if (e.setId != set->setId) continue;
            int32_t s, i, w;
            ASSERT_EQ(set->realGetSizes(e.order, scaleNone, 1, &s, &i, &w), fftStatus::ok);
            EXPECT_EQ(s, e.spec) << set->name << " order " << e.order;
            EXPECT_EQ(i, e.init) << set->name << " order " << e.order;
            EXPECT_EQ(w, e.work) << set->name << " order " << e.order;
        }
        if (set->setId == 4) {
            int32_t s, i, w;
            // Largest accepted order: levels and leaf take 1078460480 bytes, the blocked bit
            // reversal 525376, the split tables 2 * 2105344 and the fixed part 256. The sum still
            // fits in int32_t.
            ASSERT_EQ(set->realGetSizes(28, scaleNone, 1, &s, &i, &w), fftStatus::ok);
            EXPECT_EQ(s, 1083196800);
        }
    }
}

TEST(FftSetup, SizeQueryChecksInOrder) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        int32_t s = 11, i = 22, w = 33;
        // Order 31 or -1 is rejected before the null pointers are looked at.
        EXPECT_EQ(set->realGetSizes(31, 8, 1, nullptr, nullptr, nullptr), fftStatus::badOrder);
        EXPECT_EQ(set->realGetSizes(-1, 8, 1, nullptr, nullptr, nullptr), fftStatus::badOrder);
        // Order 29 passes that first test, so the null pointer, then the bad flag, is reported
        // ahead of it. With both in order, 29 and 30 fail as well, which leaves 28 as the largest
        // usable order.
        EXPECT_EQ(set->realGetSizes(29, 8, 1, &s, nullptr, &w), fftStatus::nullPointer);
        EXPECT_EQ(set->realGetSizes(29, 3, 1, &s, &i, &w), fftStatus::badScaleFlag);
        EXPECT_EQ(set->realGetSizes(30, 8, 1, &s, &i, &w), fftStatus::badOrder);
        EXPECT_EQ(set->realGetSizes(29, 8, 1, &s, &i, &w), fftStatus::badOrder);
        EXPECT_EQ(set->realGetSizes(5, 0, 1, &s, &i, &w), fftStatus::badScaleFlag);
        EXPECT_EQ(set->realGetSizes(5, 16, 1, &s, &i, &w), fftStatus::badScaleFlag);
        // No rejected query may have touched the outputs.
        EXPECT_EQ(s, 11);
        EXPECT_EQ(i, 22);
        EXPECT_EQ(w, 33);
    }
}

// Where the split tables end: the last byte that set-up lays out.
int64_t splitBytes(const FftKernelSetTable& set, int32_t order) {
    const int64_t n = int64_t(1) << order;
    // Bytes really written for one split table, before rounding up to 64; the two forms are those
    // of expectedSizes.
    return order < set.blockedSplitOrder ? 4 * n : n / 128 + 8192;
}

// Builds each spec in a buffer of exactly the queried size at an awkward address, then checks that
// guards, alignment and the order of the tables hold.
TEST(FftSetup, TablesStayInsideTheQueriedSizesAtAnyAlignment) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (size_t offset : {size_t(1), size_t(63)}) {
            // Order 20 lies beyond midMax in every entry of setConstants, so offset 1 also
            // exercises the level tables; offset 63 stops at the mid-size orders.
            const int32_t maxOrder = offset == 1 ? 20 : 14;
            for (int32_t order = 0; order <= maxOrder; ++order) {
                SCOPED_TRACE(testing::Message() << set->name << " order " << order << " offset " << offset);
                int32_t specSize, initSize, workSize;
                ASSERT_EQ(set->realGetSizes(order, scaleNone, 1, &specSize, &initSize, &workSize), 0);
                GuardedBuffer specMem(size_t(specSize), offset), initMem(size_t(initSize), 64 - offset);
                FftSpec* spec = nullptr;
                // A queried init size of 0 means that null has to be accepted for the init buffer.
                ASSERT_EQ(set->realInit(&spec, order, scaleNone, 1, specMem.bytes(),
                                        initSize ? initMem.bytes() : nullptr),
                          fftStatus::ok);
                EXPECT_TRUE(specMem.guardsIntact());
                EXPECT_TRUE(initMem.guardsIntact());
                const uint8_t* base = reinterpret_cast<const uint8_t*>(spec);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(spec) % 64, 0u);
                // The header moves up to the next 64-byte boundary inside the caller's memory, by
                // 63 bytes at most. The returned pointer can therefore differ from the memory
                // passed in, and the queried size has to cover the gap.
                EXPECT_LT(base - specMem.bytes(), 64);
                EXPECT_EQ(spec->tag, 9);
                EXPECT_EQ(spec->order, order);
                EXPECT_EQ(spec->hint, 1);
                EXPECT_EQ(spec->builtBy, set->setId);
                EXPECT_EQ(spec->joinTable, nullptr);
                EXPECT_EQ(spec->joinTableOuter, nullptr);
                EXPECT_EQ(spec->levelTwiddles[2], nullptr);
                // The header records the bare work need; the query reports 64 bytes more, except
                // that 0 stays 0.
                EXPECT_EQ(workSize, spec->workSize > 0 ? spec->workSize + 64 : 0);
                // Direct orders end here because they have no tables to place.
                if (order <= set->directMaxOrder) {
                    EXPECT_EQ(spec->splitTableForward, nullptr);
                    EXPECT_EQ(spec->bitRevTable, nullptr);
                    continue;
                }
                const uint8_t* fwd = reinterpret_cast<const uint8_t*>(spec->splitTableForward);
                const uint8_t* inv = reinterpret_cast<const uint8_t*>(spec->splitTableInverse);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(fwd) % 64, 0u);
                // The inverse table follows the forward one at the next 64-byte boundary, and the
                // check below makes sure that its last byte is still within the queried size.
                EXPECT_EQ(inv - fwd, (splitBytes(*set, order) + 63) / 64 * 64);
                EXPECT_LE(inv + splitBytes(*set, order), specMem.bytes() + specSize);
                if (order <= set->smallMaxOrder) {
                    // With neither bit-reversal nor twiddle table, the split table starts at 192,
                    // which is 136 rounded up to 64.
                    EXPECT_EQ(fwd - base, 192);
                    EXPECT_EQ(spec->workSize, 0);
                } else {
                    EXPECT_EQ(reinterpret_cast<const uint8_t*>(spec->bitRevTable) - base, 136);
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(spec->twiddleTable) % 64, 0u);
                }
            }
        }
    }
}

// Set 1, order 7 shows the chain: 17 bit-reversal entries from 136 end at 204, so the twiddles
// start at 256; their 1024 bytes lead to the forward split table at 1280, whose 512 bytes lead to
// the inverse one at 1792.
struct LayoutExample {
    int32_t setId, order;
    int64_t twiddle, level0, splitFwd, splitInv;  // offsets from the spec; -1 for null
    int32_t workSize;
};

TEST(FftSetup, LayoutOfTheWorkedExamples) {
    const LayoutExample examples[] = {
        {1, 6, -1, -1, 192, -1, 0},
        {4, 5, -1, -1, 192, -1, 0},
        {4, 7, -1, -1, 192, -1, 0},
        {1, 7, 256, -1, 1280, 1792, 1024},
        {2, 7, 256, -1, 1280, 1792, 1024},
        {3, 7, 256, -1, 1280, 1792, 1024},
        {4, 8, 320, -1, 2368, 3392, 2048},
        {1, 16, 32960, 65728, 327872, 590016, 32768},
        {4, 19, 2240, 264384, 2361536, 2373824, 262144},
        {2, 17, 65728, -1, 1114304, 1123520, 1048576},
    };
    for (const FftKernelSetTable* set : runnableSets()) {
        for (const LayoutExample& e : examples) {
            if (e.setId != set->setId) continue;
            SCOPED_TRACE(testing::Message() << set->name << " order " << e.order);
            int32_t specSize, initSize, workSize;
            ASSERT_EQ(set->realGetSizes(e.order, scaleNone, 1, &specSize, &initSize, &workSize), 0);
            std::vector<uint8_t> specMem(static_cast<size_t>(specSize)), initMem(static_cast<size_t>(initSize));
            FftSpec* spec = nullptr;
            ASSERT_EQ(set->realInit(&spec, e.order, scaleNone, 1, specMem.data(), initMem.data()), 0);
            const uint8_t* base = reinterpret_cast<const uint8_t*>(spec);
            auto offsetOf = [base](const void* p) {
                return p ? static_cast<const uint8_t*>(p) - base : int64_t(-1);
            };
            EXPECT_EQ(offsetOf(spec->twiddleTable), e.twiddle);
            EXPECT_EQ(offsetOf(spec->levelTwiddles[0]), e.level0);
            EXPECT_EQ(spec->levelTwiddles[1], nullptr);
            EXPECT_EQ(offsetOf(spec->splitTableForward), e.splitFwd);
            // A negative splitInv skips the comparison, so the small orders pin just the forward
            // table here.
            if (e.splitInv >= 0) {
                EXPECT_EQ(offsetOf(spec->splitTableInverse), e.splitInv);
            }
            EXPECT_EQ(spec->workSize, e.workSize);
            if (e.twiddle < 0) {
                EXPECT_EQ(spec->bitRevTable, nullptr);
            }
        }
    }
}

TEST(FftSetup, TwoLevelLargeOrdersSetBothLevelTables) {
    // Sse2 order 24: m 23 (L 8) has the sub-order 15, itself a level (L 4)
    // over the leaf 11. Tables from the innermost outwards.
    for (const FftKernelSetTable* set : runnableSets()) {
        if (set->setId != 1) continue;
        int32_t specSize, initSize, workSize;
        ASSERT_EQ(set->realGetSizes(24, scaleNone, 1, &specSize, &initSize, &workSize), 0);
        // Large and never read before written: left uninitialised.
        std::unique_ptr<uint8_t[]> specMem(new uint8_t[size_t(specSize)]), initMem(new uint8_t[size_t(initSize)]);
        FftSpec* spec = nullptr;
        ASSERT_EQ(set->realInit(&spec, 24, scaleNone, 1, specMem.get(), initMem.get()), 0);
        const uint8_t* twiddles = reinterpret_cast<const uint8_t*>(spec->twiddleTable);
        const uint8_t* level1 = reinterpret_cast<const uint8_t*>(spec->levelTwiddles[1]);
        const uint8_t* level0 = reinterpret_cast<const uint8_t*>(spec->levelTwiddles[0]);
        // Blocked bit reversal with 64 x 64 tiles: 2^11 rows and 1025 swaps.
        EXPECT_EQ(twiddles - reinterpret_cast<const uint8_t*>(spec), (136 + 4 * 2048 + 4 * 1025 + 63) / 64 * 64);
        // A leaf table occupies 16 bytes per complex point and a level table 8. The outer level
        // uses index 0 although its table comes last, just ahead of the split tables.
        EXPECT_EQ(level1 - twiddles, 16 << 11);
        EXPECT_EQ(level0 - level1, 8 << 15);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(spec->splitTableForward) - level0, 8 << 23);
        EXPECT_EQ(spec->workSize, 262144);  // 16 * 2^14 of the outer level
        EXPECT_EQ(workSize, 262144 + 64);
        EXPECT_EQ(spec->levelTwiddles[2], nullptr);
    }
}

TEST(FftSetup, ScaleFlagsAndHeader) {
    struct Case {
        int32_t order, flag, fwd, inv;
        double scale;
    };
    // The factors are 1/sqrt(32) for order 5 and 1/1024 for order 10. At order 0 the factor is 1
    // but the direction flags are still set, while scaleNone stores 0 with both flags off.
    const Case cases[] = {
        {5, scaleBySqrtN, 1, 1, 0.17677669529663687}, {10, scaleForwardByN, 1, 0, 0.0009765625},
        {10, scaleInverseByN, 0, 1, 0.0009765625},     {3, scaleNone, 0, 0, 0.0},
        {0, scaleBySqrtN, 1, 1, 1.0},                  {0, scaleForwardByN, 1, 0, 1.0},
    };
    for (const FftKernelSetTable* set : runnableSets()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << set->name << " order " << c.order << " flag " << c.flag);
            // The 0xEE fill exposes header fields that set-up leaves unwritten, and writes past
            // the header in the direct orders. The +5 below makes set-up align the address itself.
            std::vector<uint8_t> mem(70000, 0xEE);
            FftSpec* spec = nullptr;
            ASSERT_EQ(set->realInit(&spec, c.order, c.flag, -77, mem.data() + 5, nullptr), fftStatus::ok);
            EXPECT_EQ(spec->scaleForward, c.fwd);
            EXPECT_EQ(spec->scaleInverse, c.inv);
            EXPECT_EQ(spec->scaleFactor, c.scale);
            EXPECT_EQ(spec->hint, -77);
            EXPECT_EQ(spec->reserved, 0);
            for (uint8_t b : spec->zero) EXPECT_EQ(b, 0);
            if (c.order <= set->directMaxOrder) {
                // Only the header is written.
                const uint8_t* after = reinterpret_cast<const uint8_t*>(spec) + sizeof(FftSpec);
                EXPECT_EQ(after[0], 0xEE);
                EXPECT_EQ(spec->workSize, 0);
            }
        }
    }
}

// The failing calls come in a fixed order on one memory block: first those that must not touch it,
// then those that may clear the header but must leave it without the valid tag.
TEST(FftSetup, FailedSetUpNeverLeavesAValidHeader) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        std::vector<uint8_t> mem(40000, 0xEE);
        // A made-up address that is compared but not dereferenced; it shows whether a failed call
        // stored into the output pointer.
        FftSpec* const untouched = reinterpret_cast<FftSpec*>(0x1234);
        FftSpec* spec = untouched;
        // Everything is wrong in this call, and the missing output pointer is what must be
        // reported.
        EXPECT_EQ(set->realInit(nullptr, 99, 3, 1, nullptr, nullptr), fftStatus::nullPointer);
        EXPECT_EQ(set->realInit(&spec, 29, 8, 1, mem.data(), nullptr), fftStatus::badOrder);
        EXPECT_EQ(set->realInit(&spec, -1, 8, 1, mem.data(), nullptr), fftStatus::badOrder);
        EXPECT_EQ(set->realInit(&spec, 5, 8, 1, nullptr, nullptr), fftStatus::nullPointer);
        EXPECT_EQ(mem[0], 0xEE);
        EXPECT_EQ(spec, untouched);

        // A bad flag clears the header, keeps order and hint, and tag 0.
        EXPECT_EQ(set->realInit(&spec, 4, 3, 21, mem.data(), nullptr), fftStatus::badScaleFlag);
        // The failed call hands no pointer back, so the header's place is worked out with the same
        // rounding up to 64 that set-up uses.
        const FftSpec* header =
            reinterpret_cast<const FftSpec*>((reinterpret_cast<uintptr_t>(mem.data()) + 63) & ~uintptr_t(63));
        EXPECT_EQ(header->tag, 0);
        EXPECT_EQ(header->order, 4);
        EXPECT_EQ(header->hint, 21);
        EXPECT_EQ(spec, untouched);
        double x[16] = {}, y[16];
        EXPECT_EQ(set->realForward(x, y, header, nullptr), fftStatus::badSpec);

        // Order 10 builds from the stored sine table without an init buffer;
        // order 11 needs one and fails without it, leaving no valid header.
        EXPECT_EQ(set->realInit(&spec, 10, 8, 1, mem.data(), nullptr), fftStatus::ok);
        // The successful call stored a real pointer, so the marker goes back before the next
        // failure is tested.
        spec = untouched;
        EXPECT_EQ(set->realInit(&spec, 11, 8, 1, mem.data(), nullptr), fftStatus::nullPointer);
        EXPECT_EQ(spec, untouched);
        // The order 10 set-up had left a valid header in this same memory. The failure must clear
        // its tag, or the transform below would accept a spec with half-built tables.
        EXPECT_EQ(header->tag, 0);
        EXPECT_EQ(set->realForward(x, y, header, nullptr), fftStatus::badSpec);
    }
}

// ---- tables ------------------------------------------------------------------

TEST(FftSetup, StoredSineTable) {
    EXPECT_EQ(fftSineTable1024[0], 0.0);
    // This is the double just below the correctly rounded 0.7071067811865476, which the neighbour
    // rule below allows.
    EXPECT_EQ(fftSineTable1024[128], 0.7071067811865475);
    EXPECT_EQ(fftSineTable1024[256], 1.0);
    // Each value is the correctly rounded sine or one of its neighbours.
    for (int k = 0; k <= 256; ++k) {
        // Angle and sine are taken in long double and rounded to double once at the end.
        const double rounded = double(sinl(6.283185307179586476925286766559L * k / 1024));
        const double v = fftSineTable1024[k];
        EXPECT_TRUE(v == rounded || v == std::nextafter(rounded, 2.0) || v == std::nextafter(rounded, -2.0)) << k;
    }
}

TEST(FftSetup, ComputedSineTable) {
    for (const FftKernelSetTable* set : runnableSets()) {
        std::vector<double> table(513 + 64, -1.0);
        double* start = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(table.data()) + 63) & ~uintptr_t(63));
        uint8_t* end = set->initSineTable(11, reinterpret_cast<uint8_t*>(start));
        // 513 doubles are 4104 bytes, rounded up to 4160.
        EXPECT_EQ(end, reinterpret_cast<uint8_t*>(start) + 4160);
        const double x = 6.283185307179586 / 2048;
        EXPECT_EQ(start[0], 0.0);
        // A quarter wave of 513 values: up to the midpoint the sine is used, beyond it the cosine
        // of the mirrored index, 512 - 257 = 255. Equality is exact, so changing which function is
        // called can break it.
        EXPECT_EQ(start[256], std::sin(256 * x));
        EXPECT_EQ(start[257], std::cos(255 * x));
        EXPECT_EQ(start[512], 1.0);
        // The stored table is the same rule at order 10.
        std::vector<double> order10(257 + 16);
        double* t10 = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(order10.data()) + 63) & ~uintptr_t(63));
        set->initSineTable(10, reinterpret_cast<uint8_t*>(t10));
        // Byte equality lets the stored table replace a computed one without changing a result
        // bit.
        EXPECT_EQ(std::memcmp(t10, fftSineTable1024, sizeof fftSineTable1024), 0);
    }
}

// Reverses the low `bits` bits of v: 1 in 8 bits becomes 128, and 3 in 4 bits becomes 12.
uint32_t reverseBits(uint32_t v, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}

TEST(FftSetup, BitReversalTables) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        std::vector<int32_t> t(4096 + 64, -1);
        uint8_t* out = reinterpret_cast<uint8_t*>(t.data());
        uint8_t* end = set->initBitRevTable(6, out);
        // Entry i is i reversed in 4 bits, times 2: 1 becomes 8 and is stored as 16, 3 becomes 12
        // and is stored as 24. A 0 closes the table.
        const int32_t m6[17] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0};
        EXPECT_TRUE(std::equal(m6, m6 + 17, t.begin()));
        EXPECT_EQ(end, reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(out) + 68 + 63) & ~uintptr_t(63)));

        std::fill(t.begin(), t.end(), -1);
        set->initBitRevSwapTable(4, out);
        // Rows are stored times 4. Rows 1 and 2 swap, giving 4, 8; a 0 ends the pairs; row 3 maps
        // to itself and gives 12; a 0 ends that list.
        const int32_t a4[5] = {4, 8, 0, 12, 0};
        EXPECT_TRUE(std::equal(a4, a4 + 5, t.begin()));

        std::fill(t.begin(), t.end(), -1);
        set->initBitRevSwapTable(10, out);
        // Of the 256 rows, 16 equal their own 8-bit reversal, so 240 form 120 pairs. Smaller row
        // first means that a pair is listed once; listed twice, it would be swapped back.
        for (int i = 0; i < 240; i += 2) {
            EXPECT_LT(t[i], t[i + 1]);
            EXPECT_EQ(uint32_t(t[i + 1] / 4), reverseBits(uint32_t(t[i] / 4), 8));
        }
        EXPECT_EQ(t[240], 0);
        // The 15 self-reversed rows other than 0. Row 0 cannot be listed, since 0 is the end mark.
        for (int i = 241; i < 256; ++i) EXPECT_EQ(uint32_t(t[i] / 4), reverseBits(uint32_t(t[i] / 4), 8));
        EXPECT_EQ(t[256], 0);
        // Copied because t is refilled below, where the same list must reappear behind the block
        // table.
        const std::vector<int32_t> swap10(t.begin(), t.begin() + 257);

        std::fill(t.begin(), t.end(), -1);
        set->initBlockBitRevTable(18, 5, out);
        // 18 - 2 * 5 = 8 bits are reversed and scaled by 2^5, so row 1 gives 128 * 32 = 4096. The
        // swap list for the remaining 10 bits follows at entry 256.
        for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(uint32_t(t[i]), reverseBits(i, 8) * 32) << i;
        EXPECT_EQ(t[1], 4096);
        EXPECT_EQ(t[2], 2048);
        EXPECT_TRUE(std::equal(swap10.begin(), swap10.end(), t.begin() + 256));
    }
}

TEST(FftSetup, SingleFloatBitReversalWithTheSwapList) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int a = 2; a <= 10; ++a) {
            std::vector<int32_t> list((size_t(1) << (a - 2)) + 1 + 64);
            set->initBitRevSwapTable(a, reinterpret_cast<uint8_t*>(list.data()));
            const size_t n = size_t(1) << a;
            std::vector<float> data(n);
            // Storing the index as the value makes the permutation readable afterwards: position i
            // must hold i with its bits reversed.
            for (size_t i = 0; i < n; ++i) data[i] = float(i);
            set->bitRevPermuteInPlaceF32(data.data(), int64_t(n), list.data());
            for (size_t i = 0; i < n; ++i) EXPECT_EQ(data[i], float(reverseBits(uint32_t(i), a))) << a << " " << i;
        }
        float three[3] = {1, 2, 3};
        const int32_t empty[2] = {0, 0};
        // With both lists empty, the middle element has to stay where it is.
        set->bitRevPermuteInPlaceF32(three, 3, empty);
        EXPECT_EQ(three[1], 2.0f);
    }
}

// The twiddles of the mid-size transform as its own description lays them
// out: for each twiddled pass (radix R, span b before it), the butterflies k
// in groups of G, and for each group the slots s = 1 .. R-1 with G cosines
// and G negated sines of 2 pi s k / (R b).
std::vector<long double> expectedTwiddles(const char* plan, int g) {
    std::vector<long double> out;
    // The first radix has no twiddles and just sets the starting span. The plan needs at least one
    // digit, as an empty string would give a meaningless span and a read past its end.
    int64_t span = plan[0] - '0';
    for (const char* p = plan + 1; *p; ++p) {
        const int64_t r = *p - '0';
        // A pass adds 2 * (r - 1) * span doubles when g divides the span. Plan 444 with g = 2
        // gives 24 for span 4 and 96 for span 16, 120 together.
        for (int64_t k = 0; k < span; k += g) {
            for (int64_t s = 1; s < r; ++s) {
                for (int j = 0; j < g; ++j) out.push_back(cosl(2 * M_PIl * s * (k + j) / (r * span)));
                for (int j = 0; j < g; ++j) out.push_back(-sinl(2 * M_PIl * s * (k + j) / (r * span)));
            }
        }
        span *= r;
    }
    return out;
}

// Counts the doubles written into a slot pre-filled with a marker.
constexpr uint64_t marker = 0x7FF4DEADBEEF0000ull;

// Compares bits because the marker is a NaN pattern, which is unequal even to itself as a double.
// The scan also proves that the tail after the table was left alone.
size_t writtenPrefix(const double* slot, size_t slotDoubles) {
    size_t n = 0;
    while (n < slotDoubles && bitsOf(slot[n]) != marker) ++n;
    for (size_t k = n; k < slotDoubles; ++k) {
        // The largest size_t cannot match an expected count, so a gap in the table fails the
        // caller's comparison.
        if (bitsOf(slot[k]) != marker) return size_t(-1);  // a hole
    }
    return n;
}

void checkTable(const double* got, const std::vector<long double>& want) {
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_NEAR((long double)got[i], want[i], 4e-16L) << i;
        // The tolerance above cannot tell the two zeros apart, and the expected list itself holds
        // -0.0 where the angle is 0, so the sign is checked on the bits.
        ASSERT_NE(bitsOf(got[i]), 0x8000000000000000ull) << "negative zero at " << i;
    }
}

TEST(FftSetup, MidTwiddleTablesFollowEachSetsPlan) {
    struct Plans {
        int setId;
        // The radices of plan m multiply to 2^m, as in 8 * 4 * 4 = 128 for m = 7. The empty
        // strings below m = 6 are placeholders that keep the index equal to m.
        const char* byM[18];  // radices in stage order, from m = 0
    };
    const Plans plans[] = {
        {1, {"", "", "", "", "", "", "444", "844", "884", "888", "8844", "8884", "8888", "88844", "88884"}},
        {2, {"", "", "", "", "", "", "88", "448", "488", "888", "4848", "8848", "8888", "88448", "88848", "88888",
             "888448"}},
        {3, {"", "", "", "", "", "", "88", "448", "488", "888", "4848", "8848", "8888", "88448", "88848", "88888",
             "888448"}},
        {4, {"", "", "", "", "", "", "88", "844", "884", "888", "8844", "48444", "444444", "48884", "4444444",
             "488484", "44444444", "4884844"}},
    };
    for (const FftKernelSetTable* set : runnableSets()) {
        const Plans& p = plans[set->setId - 1];
        // Raising leafLimit needs a new plan string for each added m: entries without an
        // initialiser are null, and byM ends at m = 17.
        const int32_t mMax = set->leafLimit;
        std::vector<double> sine((size_t(1) << (mMax + 1)) / 4 + 1 + 64);
        double* sineStart = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(sine.data()) + 63) & ~uintptr_t(63));
        set->initSineTable(mMax + 1, reinterpret_cast<uint8_t*>(sineStart));
        for (int32_t m = 6; m <= mMax; ++m) {
            SCOPED_TRACE(testing::Message() << set->name << " m " << m);
            // Counted in doubles, so 16 bytes per complex point. The table may be shorter, but the
            // returned end must still be that of the whole slot.
            const size_t slot = 2 * (size_t(1) << m);
            std::vector<double> table(slot + 8);
            double* out = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(table.data()) + 63) & ~uintptr_t(63));
            std::fill(out, out + slot, std::bit_cast<double>(marker));
            // The stored table for m up to 9 (orders up to 10), a built one above.
            const bool stored = m <= 9;
            // The third argument is the order of the sine table passed in, which may be finer than
            // m needs.
            uint8_t* end = set->initTwiddles(m, stored ? fftSineTable1024 : sineStart, stored ? 10 : mMax + 1,
                                             reinterpret_cast<uint8_t*>(out));
            EXPECT_EQ(end, reinterpret_cast<uint8_t*>(out + slot));
            const std::vector<long double> want = expectedTwiddles(p.byM[m], set->groupWidth);
            EXPECT_EQ(writtenPrefix(out, slot), want.size());
            checkTable(out, want);
        }
    }
}

TEST(FftSetup, MidTwiddleWorkedExamples) {
    for (const FftKernelSetTable* set : runnableSets()) {
        std::vector<double> table(2 * 4096 + 8);
        double* out = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(table.data()) + 63) & ~uintptr_t(63));
        std::fill(out, out + 2 * 4096, std::bit_cast<double>(marker));
        set->initTwiddles(6, fftSineTable1024, 10, reinterpret_cast<uint8_t*>(out));
        // Radix times span of the first twiddled pass: 4 * 4 for plan 444, 8 * 8 for plan 88. The
        // second cosine is thus cos(2 pi / 16) or cos(2 pi / 64).
        const double span = set->setId == 1 ? 16 : 64;
        // Plan 444 fills 24 + 96 = 120 doubles, plan 88 fills 2 * 7 * 8 = 112.
        EXPECT_EQ(writtenPrefix(out, 128), set->setId == 1 ? 120u : 112u);
        EXPECT_EQ(out[0], 1.0);
        EXPECT_NEAR(out[1], std::cos(2 * M_PI / span), 1e-16);
        EXPECT_EQ(bitsOf(out[set->groupWidth]), 0u);  // -sin 0 is +0.0
        EXPECT_NEAR(out[set->groupWidth + 1], -std::sin(2 * M_PI / span), 1e-16);
        if (set->setId == 4) {
            std::vector<double> sine(2048 + 1 + 64);
            double* s = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(sine.data()) + 63) & ~uintptr_t(63));
            set->initSineTable(13, reinterpret_cast<uint8_t*>(s));
            std::fill(out, out + 2 * 4096, std::bit_cast<double>(marker));
            set->initTwiddles(12, s, 13, reinterpret_cast<uint8_t*>(out));
            // Plan 444444 has twiddled passes at spans 4, 16, 64, 256 and 1024, with 6 doubles per
            // unit of span: 6 * 1364 = 8184 of the 8192 in the slot.
            EXPECT_EQ(writtenPrefix(out, 2 * 4096), 8184u);
        }
    }
}

// A level table as the set-up record's own description lays it out.
std::vector<long double> expectedLevel(int32_t m, int32_t l, int32_t b, int g) {
    // Columns are taken in blocks of t = 2^(b - l), and a block's twiddles for all passes of the
    // level are listed before the next block starts. That order has to match a reader that walks
    // the table once from front to back.
    std::vector<long double> out;
    const int32_t sub = m - l;
    const int64_t t = int64_t(1) << (b - l), columns = int64_t(1) << sub;
    for (int64_t c0 = 0; c0 < columns; c0 += t) {
        int32_t j = sub;
        int64_t k = 1;
        while (j < m) {
            const int32_t left = m - j;
            // The bits left choose the radix: 2, 4 or 6 take a radix-4 pass, other counts radix 8,
            // so the level ends on a radix-4 pass. l = 7 splits into 3 + 2 + 2, l = 8 into 3 + 3 +
            // 2.
            const bool radix4 = left == 2 || left == 4 || left == 6;
            const bool last = left == 2;
            j += radix4 ? 2 : 3;
            const long double c = (long double)(int64_t(1) << j);
            // The final pass stores less: half of the sub-blocks and two powers instead of three.
            const int64_t ks = last ? k / 2 : k;
            const int pMax = last ? 2 : radix4 ? 3 : 7;
            for (int64_t kk = 0; kk < ks; ++kk) {
                for (int64_t col = c0; col < c0 + t; col += g) {
                    for (int p = 1; p <= pMax; ++p) {
                        for (int q = 0; q < g; ++q) out.push_back(cosl(2 * M_PIl * p * (col + q + kk * columns) / c));
                        for (int q = 0; q < g; ++q) out.push_back(-sinl(2 * M_PIl * p * (col + q + kk * columns) / c));
                    }
                }
            }
            k *= radix4 ? 4 : 8;
        }
    }
    return out;
}

TEST(FftSetup, LevelTables) {
    struct Case {
        int setId;
        int32_t m, l, b, leafM;
    };
    // One level each: the inner sub-transform is a leaf.
    const Case cases[] = {{1, 15, 4, 8, 11}, {2, 17, 6, 10, 11}, {2, 20, 7, 11, 13}, {3, 19, 8, 13, 11},
                          {4, 18, 4, 9, 14}};
    for (const FftKernelSetTable* set : runnableSets()) {
        for (const Case& c : cases) {
            if (c.setId != set->setId) continue;
            SCOPED_TRACE(testing::Message() << set->name << " m " << c.m);
            EXPECT_EQ(set->levelRadixBits[c.m], c.l);
            EXPECT_EQ(set->levelWorkBits[c.m], c.b);
            std::vector<double> sine((size_t(1) << (c.m + 1)) / 4 + 1 + 64);
            double* s = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(sine.data()) + 63) & ~uintptr_t(63));
            set->initSineTable(c.m + 1, reinterpret_cast<uint8_t*>(s));
            // In doubles: two per leaf point, but one per point of the level. The leaf table lies
            // first in memory.
            const size_t leafSlot = 2 * (size_t(1) << c.leafM), levelSlot = size_t(1) << c.m;
            std::vector<double> memory(leafSlot + levelSlot + 16);
            double* dest = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(memory.data()) + 63) & ~uintptr_t(63));
            std::fill(dest, dest + leafSlot + levelSlot, std::bit_cast<double>(marker));
            FftSpec spec{};
            uint8_t* end = set->initLargeTwiddles(&spec, c.m, s, c.m + 1, 0, reinterpret_cast<uint8_t*>(dest));
            EXPECT_EQ(spec.twiddleTable, dest);
            EXPECT_EQ(spec.levelTwiddles[0], dest + leafSlot);
            EXPECT_EQ(end, reinterpret_cast<uint8_t*>(dest + leafSlot + levelSlot));
            // Either term can decide: set 2 with m = 20 takes its leaf's 16 * 2^13, set 3 with m =
            // 19 its level's 16 * 2^13 over a leaf of order 11.
            EXPECT_EQ(spec.workSize, std::max<int32_t>(16 << c.leafM, 16 << c.b));
            const std::vector<long double> want = expectedLevel(c.m, c.l, c.b, set->groupWidth);
            EXPECT_EQ(writtenPrefix(dest + leafSlot, levelSlot), want.size());
            checkTable(dest + leafSlot, want);
            if (c.setId == 1 && c.m == 15) {
                // 2048 columns in blocks of 16 make 128 blocks. The first pass stores 16 * 3 * 2 =
                // 96 doubles per block, the last 2 * 16 * 2 * 2 = 128, so 128 * 224 = 28672 of the
                // 32768 in the slot.
                EXPECT_EQ(want.size(), 28672u);
                EXPECT_EQ(dest[leafSlot], 1.0);
                EXPECT_NEAR(dest[leafSlot + 1], std::cos(2 * M_PI / 8192), 1e-16);
                EXPECT_EQ(bitsOf(dest[leafSlot + 2]), 0u);
            }
        }
    }
}

}  // namespace
}  // namespace dax::fftTest
