// Packed-spectrum products and complex multiply-accumulate against scalar
// references, in place, misaligned and across kernel sets.
#include "FftTestSupport.h"

namespace dax::fftTest {
namespace {

// The reference products, one rounding per operation as the engine does.
void referencePacked(const double* a, const double* b, double* dst, int32_t n) {
    // The first value is real and multiplies alone. An even length has a second real value at
    // index 1, so its complex pairs start at 2; with an odd length they start at 1. For n = 4 that
    // leaves the pair (2, 3), for n = 5 the pairs (1, 2) and (3, 4).
    dst[0] = a[0] * b[0];
    int32_t first = 1;
    if (n % 2 == 0) dst[1] = a[1] * b[1], first = 2;
    for (int32_t i = first; i + 1 < n; i += 2) {
        const double re = a[i] * b[i] - a[i + 1] * b[i + 1];
        const double im = a[i + 1] * b[i] + a[i] * b[i + 1];
        // Both parts are computed before either is stored, so the result would hold even with dst
        // on top of an operand.
        dst[i] = re, dst[i + 1] = im;
    }
}

// dst is added to the first product before the second (Sse2, Ssse3, Sse41)
// or after the whole product (Avx).
void referenceMulAdd(const double* a, const double* b, double* dst, int32_t n, bool productFirst) {
    for (int32_t i = 0; i < n; ++i) {
        const double ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        if (productFirst) {
            // The grouping matters because results are compared bit for bit. With ar*br = ai*bi =
            // 1e16 and dst = 1, this branch gives 0 + 1 = 1, while the other rounds 1e16 + 1 to
            // 1e16 and ends at 0.
            dst[2 * i] = (ar * br - ai * bi) + dst[2 * i];
            dst[2 * i + 1] = (ai * br + ar * bi) + dst[2 * i + 1];
        } else {
            dst[2 * i] = (ar * br + dst[2 * i]) - ai * bi;
            dst[2 * i + 1] = (ai * br + dst[2 * i + 1]) + ar * bi;
        }
    }
}

// Lengths 1 to 24 bring both parities and the leftovers after short vector steps; the larger ones
// repeat that on longer runs.
std::vector<int32_t> lengths() {
    std::vector<int32_t> n;
    for (int32_t i = 1; i <= 24; ++i) n.push_back(i);
    for (int32_t i : {63, 64, 65, 1000, 1001, 1024}) n.push_back(i);
    return n;
}

// A call that overwrites an operand is followed by a restore before that operand is read again;
// keep the memcpy calls in step when adding a variant.
TEST(FftProducts, PackedMultiplyMatchesTheReference) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t n : lengths()) {
            const std::vector<double> a = randomSignal(size_t(n), uint32_t(n)), b = randomSignal(size_t(n), uint32_t(n) + 500);
            std::vector<double> want(static_cast<size_t>(n));
            referencePacked(a.data(), b.data(), want.data(), n);
            for (size_t offset : {0, 8, 16, 24}) {
                SCOPED_TRACE(testing::Message() << set->name << " n " << n << " offset " << offset);
                // The two operand offsets agree modulo 16 while the output sits 8 bytes off them:
                // offset 0 gives 0, 16 and 8, offset 8 gives 8, 8 and 16. They are multiples of 8,
                // so doubles() stays usable.
                GuardedBuffer ba(8 * size_t(n), offset), bb(8 * size_t(n), 8 - offset % 16 + 8), out(8 * size_t(n), offset + 8);
                std::memcpy(ba.bytes(), a.data(), 8 * size_t(n));
                std::memcpy(bb.bytes(), b.data(), 8 * size_t(n));
                ASSERT_EQ(set->packedMultiply(ba.doubles(), bb.doubles(), out.doubles(), n), fftStatus::ok);
                EXPECT_EQ(std::memcmp(out.bytes(), want.data(), 8 * size_t(n)), 0);
                // In place on either operand: the same bits.
                ASSERT_EQ(set->packedMultiply(ba.doubles(), bb.doubles(), ba.doubles(), n), fftStatus::ok);
                EXPECT_EQ(std::memcmp(ba.bytes(), want.data(), 8 * size_t(n)), 0);
                std::memcpy(ba.bytes(), a.data(), 8 * size_t(n));
                ASSERT_EQ(set->packedMultiply(ba.doubles(), bb.doubles(), bb.doubles(), n), fftStatus::ok);
                EXPECT_EQ(std::memcmp(bb.bytes(), want.data(), 8 * size_t(n)), 0);
                std::memcpy(bb.bytes(), b.data(), 8 * size_t(n));
                // The second argument is both operand and result, so ba holds the product
                // afterwards. Swapping a and b only swaps the order of commutative operations,
                // hence the same reference bits.
                ASSERT_EQ(set->mulPackedInPlace(bb.doubles(), ba.doubles(), n), fftStatus::ok);
                EXPECT_EQ(std::memcmp(ba.bytes(), want.data(), 8 * size_t(n)), 0);
                EXPECT_TRUE(ba.guardsIntact() && bb.guardsIntact() && out.guardsIntact());
            }
            // a = b = dst squares the spectrum.
            std::vector<double> square = a, wantSquare(static_cast<size_t>(n));
            referencePacked(a.data(), a.data(), wantSquare.data(), n);
            ASSERT_EQ(set->packedMultiply(square.data(), square.data(), square.data(), n), fftStatus::ok);
            // Vector equality compares values, so +0.0 and -0.0 count as equal here, unlike in the
            // memcmp checks.
            EXPECT_EQ(square, wantSquare);
        }
    }
}

// Hand-computed products of small integers, exact in double. d is carried from call to call, and a
// -1 left in it shows that the call wrote no further than its length.
TEST(FftProducts, SmallPackedLengths) {
    for (const FftKernelSetTable* set : runnableSets()) {
        const double a[3] = {2, 3, 5}, b[3] = {7, 11, 13};
        double d[3] = {-1, -1, -1};
        ASSERT_EQ(set->packedMultiply(a, b, d, 1), 0);
        EXPECT_EQ(d[0], 14);
        EXPECT_EQ(d[1], -1);
        ASSERT_EQ(set->packedMultiply(a, b, d, 2), 0);  // DC and Nyquist only
        EXPECT_EQ(d[1], 33);
        EXPECT_EQ(d[2], -1);
        // The pair gives 33 - 65 = -32 and 55 + 39 = 94.
        ASSERT_EQ(set->packedMultiply(a, b, d, 3), 0);  // DC, then the pair (3 + 5i)(11 + 13i)
        EXPECT_EQ(d[0], 14);
        EXPECT_EQ(d[1], 3 * 11 - 5 * 13);
        EXPECT_EQ(d[2], 5 * 11 + 3 * 13);
    }
}

TEST(FftProducts, ChecksInOrder) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        double a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4}, d[4] = {9, 9, 9, 9};
        EXPECT_EQ(set->packedMultiply(a, nullptr, d, 4), fftStatus::nullPointer);
        // Null and zero length together: the null status has to win, which fixes the order of the
        // two checks.
        EXPECT_EQ(set->packedMultiply(nullptr, b, d, 0), fftStatus::nullPointer);
        EXPECT_EQ(set->packedMultiply(a, b, d, 0), fftStatus::badLength);
        EXPECT_EQ(set->packedMultiply(a, b, d, -3), fftStatus::badLength);
        // The in-place form is recognised first and reports the null itself.
        EXPECT_EQ(set->packedMultiply(a, nullptr, a, 4), fftStatus::nullPointer);
        EXPECT_EQ(set->packedMultiply(nullptr, nullptr, nullptr, 4), fftStatus::nullPointer);
        EXPECT_EQ(set->mulPackedInPlace(nullptr, d, 4), fftStatus::nullPointer);
        EXPECT_EQ(set->mulPackedInPlace(a, d, 0), fftStatus::badLength);
        EXPECT_EQ(set->complexMulAdd(a, nullptr, d, 2), fftStatus::nullPointer);
        EXPECT_EQ(set->complexMulAdd(nullptr, b, d, 0), fftStatus::nullPointer);
        EXPECT_EQ(set->complexMulAdd(a, b, d, 0), fftStatus::badLength);
        // d was the destination of rejected calls, and none of them may have stored into it.
        for (double v : d) EXPECT_EQ(v, 9);
    }
}

// There is no scalar reference here: the first runnable set supplies the bits the others must
// reproduce. With a single runnable set, just the agreement of the two forms is tested.
TEST(FftProducts, ComplexMultiplyKernelsAgreeAcrossSets) {
    const std::vector<const FftKernelSetTable*> sets = runnableSets();
    for (uint32_t n : {1u, 2u, 3u, 7u, 100u, 513u}) {
        const std::vector<double> a = randomSignal(2 * n, n), b = randomSignal(2 * n, n + 1);
        std::vector<double> first(2 * n);
        for (const FftKernelSetTable* set : sets) {
            std::vector<double> d(2 * n), inPlace = b;
            set->mulComplex(a.data(), b.data(), d.data(), n);
            set->mulComplexInPlace(a.data(), inPlace.data(), n);
            EXPECT_EQ(d, inPlace) << set->name;
            if (set == sets.front()) {
                first = d;
            } else {
                EXPECT_EQ(std::memcmp(d.data(), first.data(), 16 * n), 0) << set->name;
            }
        }
    }
}

TEST(FftProducts, MultiplyAccumulateMatchesItsSetsOrderOfOperations) {
    std::vector<int32_t> counts = lengths();
    counts.push_back(682);  // 48 n just below 32 KB: no prefetching in Avx
    // 48 * 682 = 32736 and 48 * 683 = 32784, on either side of 32768.
    counts.push_back(683);  // just above: prefetching
    for (const FftKernelSetTable* set : runnableSets()) {
        const bool productFirst = set->setId == 4;
        for (int32_t n : counts) {
            const size_t bytes = 16 * size_t(n);
            const std::vector<double> a = randomSignal(2 * size_t(n), uint32_t(n) * 3),
                                      b = randomSignal(2 * size_t(n), uint32_t(n) * 3 + 1),
                                      d0 = randomSignal(2 * size_t(n), uint32_t(n) * 3 + 2);
            std::vector<double> want = d0;
            referenceMulAdd(a.data(), b.data(), want.data(), n, productFirst);
            // Destinations 8, 16, 32 and 48 bytes past a 64-byte boundary
            // make the Avx loop take head steps first.
            for (size_t offset : {0, 8, 16, 32, 48}) {
                SCOPED_TRACE(testing::Message() << set->name << " n " << n << " offset " << offset);
                GuardedBuffer ba(bytes, (offset + 24) % 64), bb(bytes, 8), dst(bytes, offset);
                std::memcpy(ba.bytes(), a.data(), bytes);
                std::memcpy(bb.bytes(), b.data(), bytes);
                // dst is input as well as output, so it is refilled for each offset; otherwise the
                // products would pile up over the loop.
                std::memcpy(dst.bytes(), d0.data(), bytes);
                ASSERT_EQ(set->complexMulAdd(ba.doubles(), bb.doubles(), dst.doubles(), n), fftStatus::ok);
                EXPECT_EQ(std::memcmp(dst.bytes(), want.data(), bytes), 0);
                EXPECT_TRUE(dst.guardsIntact());
            }
        }
    }
}

TEST(FftProducts, SingleFloatAccumulation) {
    for (const FftKernelSetTable* set : runnableSets()) {
        if (!set->complexMulAddKernelF32) {
            // A null kernel is accepted for set 4 alone, so losing it in another set fails the
            // test.
            EXPECT_EQ(set->setId, 4);
            continue;
        }
        for (int64_t n : {1, 4, 5, 9, 100}) {
            std::vector<float> a(2 * size_t(n)), b(2 * size_t(n)), d(2 * size_t(n)), want;
            // These values are multiples of 0.25 and 0.5 below 200 in size, so every product and
            // sum is exact in float. The order of operations therefore cannot show up in this
            // comparison.
            for (size_t i = 0; i < a.size(); ++i) a[i] = float(i) * 0.25f, b[i] = 1.5f - float(i), d[i] = float(i % 7);
            want = d;
            for (int64_t i = 0; i < n; ++i) {
                want[2 * i] = (a[2 * i] * b[2 * i] + want[2 * i]) - a[2 * i + 1] * b[2 * i + 1];
                want[2 * i + 1] = (a[2 * i + 1] * b[2 * i] + want[2 * i + 1]) + a[2 * i] * b[2 * i + 1];
            }
            set->complexMulAddKernelF32(a.data(), b.data(), d.data(), n);
            EXPECT_EQ(d, want) << set->name << " " << n;
        }
    }
}

TEST(FftProducts, EntryOperationsReachTheChosenSet) {
    FakeCpu cpu;
    cpu.setVendor("GenuineIntel", 7);
    cpu.setLeaf1(edxBaseline, ecxSse3 | ecxSsse3 | ecxSse41 | ecxOsxsave | ecxAvx);
    ScopedFakeCpu scoped(cpu);
    const double a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    for (int32_t type : {32, 33, 35, 70}) {
        // The played processor reports AVX, but the selected kernels run on the real one, so type
        // 70 also needs the machine's own support.
        if (type == 70 && !machineHasAvx()) continue;
        ASSERT_EQ(fftSelectCpuType(type), fftStatus::ok);
        double d[4] = {1, 1, 1, 1};
        EXPECT_EQ(fftComplexMulAdd(a, b, d, 2), fftStatus::ok);
        // The product is added to the 1 already in d, giving -6; the packed multiply below
        // replaces d instead, so d[1] becomes 2 * 6 = 12.
        EXPECT_EQ(d[0], 1 * 5 - 2 * 6 + 1);
        EXPECT_EQ(fftPackedMultiply(a, b, d, 4), fftStatus::ok);
        EXPECT_EQ(d[1], 12);
        EXPECT_EQ(fftPackedMultiply(a, b, nullptr, 0), fftStatus::nullPointer);
    }
}

}  // namespace
}  // namespace dax::fftTest
