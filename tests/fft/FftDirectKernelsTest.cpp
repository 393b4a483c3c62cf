// The direct real kernels of orders 0 to 5 and the transform drivers that
// reach them: against a long-double DFT, worked examples, in place, at many
// misalignments, with guard bytes, and bit for bit across kernel sets.
#include <cmath>
#include <limits>

#include "FftTestSupport.h"

namespace dax::fftTest {
namespace {

// A spec built by one kernel set in its own memory.
struct BuiltSpec {
    // Holds the bytes the spec is built in, so this object has to outlive each use of spec, and a
    // copy of it would still point at the original's buffer.
    std::vector<uint8_t> memory;
    FftSpec* spec = nullptr;
    // The checks are EXPECT and not ASSERT because a constructor cannot use gtest's fatal form;
    // after a failure, construction goes on and spec may still be null.
    BuiltSpec(const FftKernelSetTable& set, int32_t order, int32_t flag) {
        // The init and work sizes are asked for but not used: the init below gets a null init
        // buffer, and the drivers in these tests get a null work buffer.
        int32_t specSize = 0, initSize = 0, workSize = 0;
        EXPECT_EQ(set.realGetSizes(order, flag, 1, &specSize, &initSize, &workSize), fftStatus::ok);
        // The fill is non-zero, so a field that init leaves unset reads as 0xEE bytes and not as a
        // convenient zero.
        memory.assign(size_t(specSize), 0xEE);
        EXPECT_EQ(set.realInit(&spec, order, flag, 1, memory.data(), nullptr), fftStatus::ok);
    }
};

// Gives the factor that the reference result must be multiplied by, since the reference DFT itself
// is unscaled. For order 3, n is 8: scaleForwardByN gives 0.125 forward and 1 inverse, while
// scaleBySqrtN gives about 0.35355 both ways, whose product is again 1/8.
double scaleOf(int32_t flag, int32_t order, bool forward) {
    const double n = double(1 << order);
    switch (flag) {
    case scaleForwardByN: return forward ? 1.0 / n : 1.0;
    case scaleInverseByN: return forward ? 1.0 : 1.0 / n;
    case scaleBySqrtN: return 1.0 / std::sqrt(n);
    default: return 1.0;
    }
}

TEST(FftDirectKernels, DriversMatchTheReferenceDft) {
    // Multiples of 8 keep each double on its natural boundary, while 8, 24, 40 and 56 all leave a
    // remainder of 8 modulo 16, so vector loads and stores meet positions that differ from offset
    // 0 by half a 16-byte register.
    const size_t offsets[] = {0, 8, 24, 40, 56};
    for (const FftKernelSetTable* set : runnableSets()) {
        // The limit is taken from the set, because the sets do not all use their direct kernels up
        // to the same order.
        for (int32_t order = 0; order <= set->directMaxOrder; ++order) {
            const size_t n = size_t(1) << order;
            // The same raw flag goes to the init and to scaleOf, which ties the expected factor to
            // the spec under test.
            for (int32_t flag : {1, 2, 4, 8}) {
                BuiltSpec built(*set, order, flag);
                for (bool forward : {true, false}) {
                    // The seed differs for each order, flag and direction, as flag * 7 + forward
                    // stays below 131. Order 3, flag 4, forward gives 393 + 28 + 1 = 422. It
                    // leaves out the set and the offset, so these all see the same signal.
                    const std::vector<double> input = randomSignal(n, uint32_t(order * 131 + flag * 7 + forward));
                    const std::vector<long double> want = forward ? referenceForward(input) : referenceInverse(input);
                    const long double scale = scaleOf(flag, order, forward);
                    for (size_t offset : offsets) {
                        for (bool inPlace : {false, true}) {
                            SCOPED_TRACE(testing::Message() << set->name << " order " << order << " flag " << flag
                                                            << (forward ? " forward" : " inverse") << " offset "
                                                            << offset << (inPlace ? " in place" : ""));
                            // The destination sits 16 bytes further round the 64-byte cycle than
                            // the source: 0 pairs with 16, 40 with 56, and 56 with 72 % 64 = 8.
                            // The two addresses thus never share an offset modulo 64 when they are
                            // apart.
                            GuardedBuffer src(8 * n, offset), dst(8 * n, (offset + 16) % 64);
                            // The input is copied again for each run because an in-place run
                            // overwrites src.
                            std::memcpy(src.bytes(), input.data(), 8 * n);
                            // In place, both arguments are the same pointer. dst is still there
                            // and its guards are still checked, so a stray write to it would show.
                            double* out = inPlace ? src.doubles() : dst.doubles();
                            const auto op = forward ? set->realForward : set->realInverse;
                            // This is fatal because after a refused call the output holds no
                            // transform to compare.
                            ASSERT_EQ(op(src.doubles(), out, built.spec, nullptr), fftStatus::ok);
                            EXPECT_LT(relativeError(out, want, scale), 1e-13);
                            EXPECT_TRUE(src.guardsIntact());
                            EXPECT_TRUE(dst.guardsIntact());
                            // In place the source is meant to change, so this holds just for
                            // separate buffers; there the input must survive byte for byte.
                            if (!inPlace) {
                                EXPECT_EQ(std::memcmp(src.bytes(), input.data(), 8 * n), 0) << "source changed";
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(FftDirectKernels, EveryKernelOfTheTablesMatchesTheReference) {
    // Entry 5 of the Avx tables is never chosen by its drivers but is kept
    // like the other sets'.
    for (const FftKernelSetTable* set : runnableSets()) {
        // Calls the tables directly with no spec, so the range is the fixed 0 to 5 and not the
        // set's directMaxOrder.
        for (int32_t order = 0; order <= 5; ++order) {
            SCOPED_TRACE(testing::Message() << set->name << " order " << order);
            const size_t n = size_t(1) << order;
            const std::vector<double> x = randomSignal(n, 99u + uint32_t(order));
            std::vector<double> out(n);
            set->realFwdKernels[order](x.data(), out.data());
            EXPECT_LT(relativeError(out.data(), referenceForward(x), 1.0L), 1e-13);
            // 0.375 and -2.5 are exact in binary, so the double given to the kernel and the long
            // double given to the reference are the same number. The negative factor also shows
            // that the sign is carried through.
            set->realFwdScaledKernels[order](x.data(), out.data(), 0.375);
            EXPECT_LT(relativeError(out.data(), referenceForward(x), 0.375L), 1e-13);
            // The packed spectrum has n independent real values, so random numbers are as valid an
            // input for the inverse as for the forward kernel.
            set->realInvKernels[order](x.data(), out.data());
            EXPECT_LT(relativeError(out.data(), referenceInverse(x), 1.0L), 1e-13);
            set->realInvScaledKernels[order](x.data(), out.data(), -2.5);
            EXPECT_LT(relativeError(out.data(), referenceInverse(x), -2.5L), 1e-13);
        }
        // One and two points are their own inverses: the same kernels.
        EXPECT_EQ(set->realFwdKernels[0], set->realInvKernels[0]);
        // For two points both directions compute the sum and the difference, so the tables can
        // share one function. The check compares function pointers, not results.
        EXPECT_EQ(set->realFwdKernels[1], set->realInvKernels[1]);
        EXPECT_EQ(set->realFwdScaledKernels[1], set->realInvScaledKernels[1]);
        // From four points on the directions differ: an interior bin stands for itself and its
        // mirror image, so the unscaled inverse counts it twice, which the forward kernel does
        // not.
        EXPECT_NE(set->realFwdKernels[2], set->realInvKernels[2]);
    }
}

// The first runnable set supplies the reference bits and each later one is compared with it. A
// change in the order of additions or multiplications in one set can break this even when its
// accuracy stays good.
TEST(FftDirectKernels, KernelSetsAgreeBitForBit) {
    const std::vector<const FftKernelSetTable*> sets = runnableSets();
    for (int32_t order = 0; order <= 5; ++order) {
        const size_t n = size_t(1) << order;
        for (uint32_t seed = 0; seed < 20; ++seed) {
            std::vector<double> x = randomSignal(n, seed * 17 + uint32_t(order));
            // Powers of two change the exponent and leave the significand alone. The signals run
            // from 2^-10 at seed 0 to 2^9 at seed 19.
            for (double& v : x) v *= std::ldexp(1.0, int(seed) - 10);
            std::vector<double> first[4], out(n);
            for (const FftKernelSetTable* set : sets) {
                // Collects the four outputs end to end, 4n doubles in all; for order 5 that is 128
                // doubles or 1024 bytes per comparison.
                std::vector<double> results;
                set->realFwdKernels[order](x.data(), out.data());
                results.insert(results.end(), out.begin(), out.end());
                // 0.1 has no exact binary form, so scaling rounds, and a set that applied the
                // factor at another stage of the computation could end with different last bits.
                set->realFwdScaledKernels[order](x.data(), out.data(), 0.1);
                results.insert(results.end(), out.begin(), out.end());
                set->realInvKernels[order](x.data(), out.data());
                results.insert(results.end(), out.begin(), out.end());
                set->realInvScaledKernels[order](x.data(), out.data(), 0.1);
                results.insert(results.end(), out.begin(), out.end());
                if (set == sets.front()) {
                    first[0] = results;
                } else {
                    // Comparing bytes is stricter than comparing values, as it also tells -0.0
                    // from 0.0.
                    ASSERT_EQ(std::memcmp(results.data(), first[0].data(), 8 * results.size()), 0)
                        << set->name << " order " << order;
                }
            }
        }
    }
}

// A kernel that stored an output before it had loaded all the inputs it still needs would pass
// with separate buffers and fail here.
TEST(FftDirectKernels, InPlaceGivesTheSameBits) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t order = 0; order <= 5; ++order) {
            const size_t n = size_t(1) << order;
            const std::vector<double> x = randomSignal(n, 5u + uint32_t(order));
            for (int kind = 0; kind < 4; ++kind) {
                // together starts as a new copy of x for each kind, because the in-place call
                // consumes it.
                std::vector<double> apart(n), together = x;
                switch (kind) {
                case 0:
                    set->realFwdKernels[order](x.data(), apart.data());
                    set->realFwdKernels[order](together.data(), together.data());
                    break;
                case 1:
                    set->realFwdScaledKernels[order](x.data(), apart.data(), 0.3);
                    set->realFwdScaledKernels[order](together.data(), together.data(), 0.3);
                    break;
                case 2:
                    set->realInvKernels[order](x.data(), apart.data());
                    set->realInvKernels[order](together.data(), together.data());
                    break;
                default:
                    set->realInvScaledKernels[order](x.data(), apart.data(), 0.3);
                    set->realInvScaledKernels[order](together.data(), together.data(), 0.3);
                    break;
                }
                EXPECT_EQ(std::memcmp(apart.data(), together.data(), 8 * n), 0)
                    << set->name << " order " << order << " kind " << kind;
            }
        }
    }
}

// The inputs are small integers, so their sums are exact and most checks can ask for equality and
// not for closeness.
TEST(FftDirectKernels, WorkedExamples) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        // Order 1 both ways.
        const double two[2] = {3.0, 5.0};
        double out2[2];
        // The sum 3 + 5 = 8 lands in slot 0 and the difference 3 - 5 = -2 in slot 1; the inverse
        // call below does the same arithmetic on the same input.
        set->realFwdKernels[1](two, out2);
        EXPECT_EQ(out2[0], 8.0);
        EXPECT_EQ(out2[1], -2.0);
        set->realInvKernels[1](two, out2);
        EXPECT_EQ(out2[0], 8.0);
        EXPECT_EQ(out2[1], -2.0);
        // Order 2: [x0 + x1 + x2 + x3, x0 - x1 + x2 - x3, x0 - x2, x3 - x1].
        const double four[4] = {1.0, 2.0, 4.0, 8.0};
        double out4[4];
        // For 1, 2, 4, 8 the slots are 15, then 1 - 2 + 4 - 8 = -5, then 1 - 4 = -3, then 8 - 2 =
        // 6. The last is the imaginary part of bin 1, whose sign fixes the forward exponent as
        // negative.
        set->realFwdKernels[2](four, out4);
        EXPECT_EQ(out4[0], 15.0);
        EXPECT_EQ(out4[1], -5.0);
        EXPECT_EQ(out4[2], -3.0);
        EXPECT_EQ(out4[3], 6.0);

        for (int32_t order = 1; order <= 5; ++order) {
            SCOPED_TRACE(order);
            const size_t n = size_t(1) << order;
            std::vector<double> x(n, 0.0), y(n);
            // The unit impulse: R_k = 1, every I_k = 0.
            x[0] = 1.0;
            set->realFwdKernels[order](x.data(), y.data());
            // This spells out the packed layout: slot 0 is R(0), slot 1 is R(N/2), and from slot 2
            // on come pairs of real and imaginary parts. For n = 8 the ones are at 0, 1, 2, 4 and
            // 6, and the zeros at 3, 5 and 7.
            for (size_t k = 0; k < n; ++k) EXPECT_EQ(y[k], (k < 2 || k % 2 == 0) ? 1.0 : 0.0) << k;
            // A constant: [N, 0, ...].
            std::fill(x.begin(), x.end(), 1.0);
            set->realFwdKernels[order](x.data(), y.data());
            EXPECT_EQ(y[0], double(n));
            // Equal inputs cancel exactly, so plain equality holds here; it accepts a zero of
            // either sign.
            for (size_t k = 1; k < n; ++k) EXPECT_EQ(y[k], 0.0) << k;
            // Alternating +1, -1: R(N/2) = N.
            for (size_t k = 0; k < n; ++k) x[k] = k % 2 ? -1.0 : 1.0;
            set->realFwdKernels[order](x.data(), y.data());
            // The highest frequency appears in slot 1 and not at the end of the array, which is
            // the easiest part of the layout to get wrong.
            EXPECT_EQ(y[1], double(n));
            EXPECT_EQ(y[0], 0.0);
            // Inverse of R0 = 1: N ones; of R(N/2) = 1: +1, -1, ...
            std::fill(x.begin(), x.end(), 0.0);
            x[0] = 1.0;
            set->realInvKernels[order](x.data(), y.data());
            // The inverse kernel does not divide by N, so a lone 1 in the DC slot comes back as 1
            // at each point.
            for (size_t k = 0; k < n; ++k) EXPECT_EQ(y[k], 1.0);
            x[0] = 0.0, x[1] = 1.0;
            set->realInvKernels[order](x.data(), y.data());
            for (size_t k = 0; k < n; ++k) EXPECT_EQ(y[k], k % 2 ? -1.0 : 1.0);
            if (order >= 2) {
                // Bin N/4: cos(pi n / 2) gives R(N/4) = N/2, sin gives I(N/4) = -N/2.
                for (size_t k = 0; k < n; ++k) x[k] = std::round(std::cos(M_PI * double(k) / 2));
                // Rounding turned the tiny cosine values at odd multiples of pi/2 into exact
                // zeros, so the input is the repeating pattern 1, 0, -1, 0.
                set->realFwdKernels[order](x.data(), y.data());
                const size_t bin = n / 4;
                for (size_t k = 0; k < n; ++k) {
                    // Bin N/4 has its real part in slot 2 * bin. For n = 8 that is slot 4 with the
                    // value 4; for n = 4 it is slot 2 with the value 2, which the second half of
                    // the condition covers.
                    const double want = (k == 2 * bin && bin > 0 && n > 4) || (n == 4 && k == 2) ? double(n) / 2 : 0.0;
                    EXPECT_NEAR(y[k], want, 1e-14) << k;
                }
                for (size_t k = 0; k < n; ++k) x[k] = std::round(std::sin(M_PI * double(k) / 2));
                set->realFwdKernels[order](x.data(), y.data());
                // The input is now 0, 1, 0, -1, repeated, and the energy moves to the imaginary
                // slot next door: for n = 8, slot 5 holds -4.
                EXPECT_NEAR(y[2 * bin + 1], -double(n) / 2, 1e-14);
            }
        }
    }
}

TEST(FftDirectKernels, ScalingRules) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        // Order 0 moves the bit pattern: -0 and a NaN payload pass unchanged.
        const double specials[2] = {-0.0, std::bit_cast<double>(uint64_t(0x7FF800000000BEEFull))};
        // The comparison goes through the bits because a NaN is not equal to itself and -0.0
        // equals 0.0, so a comparison of values could check neither.
        for (double v : specials) {
            // Starts from a value that neither special has, so a kernel that wrote nothing would
            // fail.
            double out = 1.0;
            set->realFwdKernels[0](&v, &out);
            EXPECT_EQ(bitsOf(out), bitsOf(v));
            set->realInvKernels[0](&v, &out);
            EXPECT_EQ(bitsOf(out), bitsOf(v));
        }
        double v = 3.0, out = 0.0;
        set->realFwdScaledKernels[0](&v, &out, 0.5);
        EXPECT_EQ(out, 1.5);
        // A scaled kernel with factor 1 gives its unscaled kernel's bits.
        for (int32_t order = 1; order <= 5; ++order) {
            const size_t n = size_t(1) << order;
            const std::vector<double> x = randomSignal(n, 3u + uint32_t(order));
            std::vector<double> plain(n), scaled(n);
            set->realFwdKernels[order](x.data(), plain.data());
            // Multiplying by 1.0 leaves a finite double unchanged, so the two kernels can differ
            // just where their other arithmetic differs.
            set->realFwdScaledKernels[order](x.data(), scaled.data(), 1.0);
            EXPECT_EQ(std::memcmp(plain.data(), scaled.data(), 8 * n), 0) << order;
            set->realInvKernels[order](x.data(), plain.data());
            set->realInvScaledKernels[order](x.data(), scaled.data(), 1.0);
            EXPECT_EQ(std::memcmp(plain.data(), scaled.data(), 8 * n), 0) << order;
        }
    }
}

TEST(FftDirectKernels, RoundTripsThroughTheEntryOperations) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t order = 0; order <= set->directMaxOrder; ++order) {
            SCOPED_TRACE(testing::Message() << set->name << " order " << order);
            const size_t n = size_t(1) << order;
            const std::vector<double> x = randomSignal(n, 11u + uint32_t(order));
            std::vector<double> y(n);
            // The scaling is fixed when a spec is built, so each rule needs its own spec.
            BuiltSpec none(*set, order, scaleNone), sqrtN(*set, order, scaleBySqrtN);
            ASSERT_EQ(set->realForward(x.data(), y.data(), none.spec, nullptr), 0);
            ASSERT_EQ(set->realInverse(y.data(), y.data(), none.spec, nullptr), 0);
            // Without scaling, a forward and an inverse pass multiply the signal by n, so the
            // tolerance grows with n too: for order 4 it is 1.6e-12.
            for (size_t k = 0; k < n; ++k) EXPECT_NEAR(y[k], double(n) * x[k], 1e-13 * double(n));
            ASSERT_EQ(set->realForward(x.data(), y.data(), sqrtN.spec, nullptr), 0);
            ASSERT_EQ(set->realInverse(y.data(), y.data(), sqrtN.spec, nullptr), 0);
            // Each direction applies 1/sqrt(n), and the two together cancel the factor n, so x
            // itself must come back.
            for (size_t k = 0; k < n; ++k) EXPECT_NEAR(y[k], x[k], 1e-14);
        }
    }
}

// Each call breaks one more condition than the driver needs to refuse it, and the status tells
// which check came first: a null spec, then the tag, then the data pointers.
TEST(FftDirectKernels, DriverChecksInOrder) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        BuiltSpec built(*set, 3, scaleNone);
        double data[8] = {};
        EXPECT_EQ(set->realForward(data, data, nullptr, nullptr), fftStatus::nullPointer);
        EXPECT_EQ(set->realInverse(nullptr, nullptr, nullptr, nullptr), fftStatus::nullPointer);
        EXPECT_EQ(set->realForward(nullptr, data, built.spec, nullptr), fftStatus::nullPointer);
        EXPECT_EQ(set->realInverse(data, nullptr, built.spec, nullptr), fftStatus::nullPointer);
        // The tag is damaged in a copy, so the spec that was built keeps its own tag.
        FftSpec broken = *built.spec;
        broken.tag = 8;
        // The tag is tested before the data pointers.
        EXPECT_EQ(set->realForward(nullptr, nullptr, &broken, nullptr), fftStatus::badSpec);
        EXPECT_EQ(set->realInverse(data, data, &broken, nullptr), fftStatus::badSpec);
    }
}

TEST(FftDirectKernels, ASpecIsValidOnlyWithTheSetThatBuiltIt) {
    const std::vector<const FftKernelSetTable*> sets = runnableSets();
    for (const FftKernelSetTable* builder : sets) {
        BuiltSpec built(*builder, 4, scaleNone);
        for (const FftKernelSetTable* user : sets) {
            double src[16] = {1.0}, dst[16];
            // The input is a unit impulse, whose transform has 1.0 in slot 0. A 7.0 still there
            // after a refusal shows that the driver returned before storing a result in that slot.
            std::fill(std::begin(dst), std::end(dst), 7.0);
            const FftStatus status = user->realForward(src, dst, built.spec, nullptr);
            // Compares the set ids, which a spec must share with the driver that runs it; being
            // built for the same order and flag is not enough.
            if (user->setId == builder->setId) {
                EXPECT_EQ(status, fftStatus::ok);
            } else {
                EXPECT_EQ(status, fftStatus::badSpec) << builder->name << " spec used by " << user->name;
                EXPECT_EQ(dst[0], 7.0);
            }
        }
    }
    // Through the entry operations after the chosen set changes.
    FakeCpu cpu;
    cpu.setVendor("GenuineIntel", 7);
    cpu.setLeaf1(edxBaseline, ecxSse3 | ecxSsse3 | ecxSse41);
    ScopedFakeCpu scoped(cpu);
    ASSERT_EQ(fftSelectCpuType(32), fftStatus::ok);  // Sse2
    std::vector<uint8_t> memory(256);
    FftSpec* spec = nullptr;
    ASSERT_EQ(fftRealInit(&spec, 3, scaleNone, 1, memory.data(), nullptr), fftStatus::ok);
    double x[8] = {1, 2, 3, 4, 5, 6, 7, 8}, y[8];
    EXPECT_EQ(fftRealForward(x, y, spec, nullptr), fftStatus::ok);
    // The second choice is tried when at least three sets can run on this machine.
    if (runnableSets().size() >= 3) {
        ASSERT_EQ(fftSelectCpuType(35), fftStatus::ok);  // Sse41
        // The same spec was accepted a moment ago. The entry operations go to the set chosen now,
        // so a spec has to be rebuilt after the choice changes.
        EXPECT_EQ(fftRealForward(x, y, spec, nullptr), fftStatus::badSpec);
        EXPECT_EQ(fftRealInverse(x, y, spec, nullptr), fftStatus::badSpec);
    }
}

TEST(FftDirectKernels, OrdersBeyondTheMidRangeGoToTheLargeTransform) {
    // The first orders above the mid range are transformed, not refused: a
    // constant signal has only its DC bin.
    for (const FftKernelSetTable* set : runnableSets()) {
        const int32_t order = set->midMaxOrder + 1;
        SCOPED_TRACE(testing::Message() << set->name << " order " << order);
        int32_t specSize, initSize, workSize;
        ASSERT_EQ(set->realGetSizes(order, scaleNone, 1, &specSize, &initSize, &workSize), 0);
        // One byte more than asked keeps the vector from being empty when initSize is 0, since
        // data() of an empty vector may be null.
        std::vector<uint8_t> specMem(static_cast<size_t>(specSize)), initMem(static_cast<size_t>(initSize) + 1);
        FftSpec* spec = nullptr;
        ASSERT_EQ(set->realInit(&spec, order, scaleNone, 1, specMem.data(), initMem.data()), 0);
        const size_t n = size_t(1) << order;
        // The fill of 42 is neither n nor 0, so a slot the transform missed would be noticed.
        std::vector<double> src(n, 1.0), dst(n, 42.0);
        EXPECT_EQ(set->realForward(src.data(), dst.data(), spec, nullptr), fftStatus::ok);
        // Exact equality is possible because sums of ones are whole numbers and the differences
        // cancel. ASSERT stops at the first bad slot and so avoids a report for each of the n
        // values.
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(dst[i], i == 0 ? double(n) : 0.0) << i;
        EXPECT_EQ(set->realInverse(dst.data(), dst.data(), spec, nullptr), fftStatus::ok);
        // The lone DC value n spreads to each point, and with scaleNone nothing divides it again.
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(dst[i], double(n)) << i;
    }
}

}  // namespace
}  // namespace dax::fftTest
