// Real transforms above the direct kernels: drivers, split steps, small
// complex kernels and the mid-order complex transform of every kernel set,
// against a long-double reference and against FFTW.
#include <fftw3.h>

#include <complex>
#include <string>

#include "FftTestSupport.h"

namespace dax::fftTest {
namespace {

using CxL = std::complex<long double>;

// Complex DFT in long double by iterative radix 2; sign -1 forward.
std::vector<CxL> referenceComplexFft(std::vector<CxL> a, int sign) {
    // Takes its argument by value and transforms that copy. The length must be a power of two, and
    // sign 1 gives the unnormalised inverse.
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        // j counts in bit-reversed order next to i: the carry clears set bits from the top down
        // and then sets the first clear one. For n = 8 it runs through 4, 2, 6, 1, 5, 3, 7.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Each pair comes up twice, once as (i, j) and once as (j, i). Swapping only when i < j
        // keeps the second visit from undoing the first.
        if (i < j) std::swap(a[i], a[j]);
    }
    const long double twoPi = 6.283185307179586476925286766559L;
    for (size_t len = 2; len <= n; len <<= 1) {
        // Each twiddle is computed from its own angle instead of by repeated multiplication, so
        // that rounding errors do not build up along the table.
        std::vector<CxL> w(len / 2);
        for (size_t k = 0; k < len / 2; ++k) {
            const long double angle = twoPi * (long double)k / (long double)len;
            w[k] = CxL(cosl(angle), sign * sinl(angle));
        }
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                // Both inputs are copied before either place is overwritten, which lets the stage
                // run in place.
                const CxL u = a[i + k], v = a[i + k + len / 2] * w[k];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    return a;
}

// Packed forward spectrum of a real signal, in long double.
std::vector<long double> referencePacked(const std::vector<double>& x) {
    // The signal goes through the full complex transform with zero imaginary parts. Only bins 0 to
    // n / 2 are kept, since the upper bins of a real signal are the conjugates of the lower ones.
    const size_t n = x.size();
    std::vector<CxL> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = x[i];
    const std::vector<CxL> f = referenceComplexFft(a, -1);
    std::vector<long double> out(n);
    out[0] = f[0].real();
    out[1] = f[n / 2].real();
    for (size_t k = 1; k < n / 2; ++k) out[2 * k] = f[k].real(), out[2 * k + 1] = f[k].imag();
    return out;
}

// Unnormalised inverse of a packed spectrum, in long double.
std::vector<long double> referenceUnpacked(const std::vector<double>& packed) {
    const size_t n = packed.size();
    std::vector<CxL> a(n);
    a[0] = packed[0];
    a[n / 2] = packed[1];
    for (size_t k = 1; k < n / 2; ++k) {
        a[k] = CxL(packed[2 * k], packed[2 * k + 1]);
        // The missing upper half is rebuilt by symmetry: for n = 8, bins 7, 6 and 5 are the
        // conjugates of bins 1, 2 and 3. This makes the result real, so its imaginary parts can be
        // dropped.
        a[n - k] = std::conj(a[k]);
    }
    const std::vector<CxL> f = referenceComplexFft(a, 1);
    std::vector<long double> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = f[i].real();
    return out;
}

// Returns an absolute error. The subtraction is done in long double, so the comparison itself adds
// no rounding to double; scale multiplies the reference, not the measured values.
double maxAbsError(const double* got, const std::vector<long double>& want, long double scale = 1) {
    long double err = 0;
    for (size_t i = 0; i < want.size(); ++i) err = std::max(err, fabsl(got[i] - want[i] * scale));
    return double(err);
}

// The largest error allowed for inputs of magnitude at most 1 (forward) or
// spectra of such inputs (inverse, measured against N): a margin over the
// errors a transform of n = N/2 complex points shows, about 5e-15 at n = 64,
// 2e-13 at 16384, 7e-13 at 65536 and 1e-12 at 131072.
double errorLimit(int32_t order) {
    const double n = std::ldexp(1.0, order - 1);
    // The limit stays at 1.5e-14 up to 64 complex points and then grows with n^0.6: at 16384
    // points the factor is 256^0.6, about 28, giving 4.2e-13, and at 131072 points the limit is
    // about 1.5e-12.
    return 1.5e-14 * std::pow(std::max(n, 64.0) / 64.0, 0.6);
}

// A spec of one order and flag, built by one set, with its work buffer.
struct Plan {
    // Each Plan owns its three buffers, so unlike a BigPlan several can be in use at once. The
    // spec is built in specMem and is usable only as long as its Plan lives.
    std::vector<uint8_t> specMem, initMem, work;
    FftSpec* spec = nullptr;
    Plan(const FftKernelSetTable& set, int32_t order, int32_t flag = scaleNone) {
        int32_t specSize = 0, initSize = 0, workSize = 0;
        // EXPECT is used because the fatal ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(set.realGetSizes(order, flag, 1, &specSize, &initSize, &workSize), 0);
        specMem.resize(size_t(specSize));
        // The extra byte keeps the vector from being empty when the set needs no memory, as data()
        // of an empty vector may be null.
        initMem.resize(size_t(initSize) + 1);
        work.resize(size_t(workSize) + 1);
        EXPECT_EQ(set.realInit(&spec, order, flag, 1, specMem.data(), initMem.data()), 0);
    }
    // The work buffer as the drivers pass it to the kernels: 64-aligned.
    uint8_t* alignedWork() {
        return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work.data()) + 63) & ~uintptr_t(63));
    }
};

// Up to directMaxOrder a real kernel does the whole transform. From this order on the signal is
// treated as half as many complex points, followed by the split step.
int32_t firstOrderAboveDirect(const FftKernelSetTable& set) {
    return set.directMaxOrder + 1;
}

// ---- drivers against the reference and FFTW --------------------------------

TEST(FftMidOrder, EveryOrderOfEverySetMatchesTheReference) {
    const std::vector<const FftKernelSetTable*> sets = runnableSets();
    int32_t highest = 0;
    for (const FftKernelSetTable* set : sets) highest = std::max(highest, set->midMaxOrder);
    // Order 5 is the lowest one above the direct kernels of a set, reached by the wide set, whose
    // direct kernels end at order 4.
    for (int32_t order = 5; order <= highest; ++order) {
        // One signal and one spectrum per order, with their references,
        // shared by the sets.
        const size_t n = size_t(1) << order;
        const std::vector<double> x = randomSignal(n, 100 + order);
        const std::vector<long double> want = referencePacked(x);
        // The spectrum is rounded to double first, and wantBack is then computed from the rounded
        // values. The rounding therefore does not count as an error of the inverse under test.
        const std::vector<double> spectrum(want.begin(), want.end());
        const std::vector<long double> wantBack = referenceUnpacked(spectrum);
        for (const FftKernelSetTable* set : sets) {
            // Skips orders that the direct kernels of this set handle and those beyond its mid
            // range.
            if (order <= set->directMaxOrder || order > set->midMaxOrder) continue;
            SCOPED_TRACE(testing::Message() << set->name << " order " << order);
            Plan plan(*set, order);
            // Out of place, then in place; both must give the same bits.
            std::vector<double> out(n), inPlace = x;
            ASSERT_EQ(set->realForward(x.data(), out.data(), plan.spec, plan.work.data()), 0);
            // The out-of-place call gets a work buffer and the in-place one a null pointer, so
            // that both ways of supplying work space must yield the same bits.
            ASSERT_EQ(set->realForward(inPlace.data(), inPlace.data(), plan.spec, nullptr), 0);
            EXPECT_LE(maxAbsError(out.data(), want), errorLimit(order));
            EXPECT_EQ(0, std::memcmp(out.data(), inPlace.data(), 8 * n));

            // Inverse of a spectrum: against its reference, in and out of place.
            std::vector<double> back(n), backInPlace = spectrum;
            ASSERT_EQ(set->realInverse(spectrum.data(), back.data(), plan.spec, plan.work.data()), 0);
            ASSERT_EQ(set->realInverse(backInPlace.data(), backInPlace.data(), plan.spec, nullptr), 0);
            // The inverse is unnormalised and its values are N times the signal, so the error is
            // divided by N before the limit applies.
            EXPECT_LE(maxAbsError(back.data(), wantBack) / double(n), errorLimit(order));
            EXPECT_EQ(0, std::memcmp(back.data(), backInPlace.data(), 8 * n));

            // Forward then inverse: N times the signal.
            ASSERT_EQ(set->realInverse(out.data(), out.data(), plan.spec, nullptr), 0);
            std::vector<long double> nx(x.begin(), x.end());
            // Twice the limit, because the errors of the forward and of the inverse transform both
            // enter.
            EXPECT_LE(maxAbsError(out.data(), nx, (long double)n) / double(n), 2 * errorLimit(order));
        }
    }
}

// Compares two quite different routes through the same 32 points, with an agreement in value and
// not in bits.
TEST(FftMidOrder, OrderFiveThroughEitherPathAgrees) {
    // The wide set sends order 5 through its 16-point complex kernel and the
    // split step, the others through the direct real kernel.
    if (!machineHasAvx()) GTEST_SKIP() << "no Avx here";
    const std::vector<double> x = randomSignal(32, 55);
    Plan direct(fftKernelSetSse2, 5), split(fftKernelSetAvx, 5);
    // Without this the Avx set could take its own direct kernel, and the test would no longer
    // cover the split path.
    ASSERT_EQ(fftKernelSetAvx.directMaxOrder, 4);
    std::vector<double> a(32), b(32);
    ASSERT_EQ(fftKernelSetSse2.realForward(x.data(), a.data(), direct.spec, nullptr), 0);
    ASSERT_EQ(fftKernelSetAvx.realForward(x.data(), b.data(), split.spec, nullptr), 0);
    for (size_t i = 0; i < 32; ++i) EXPECT_NEAR(a[i], b[i], 1e-14) << i;
    ASSERT_EQ(fftKernelSetSse2.realInverse(a.data(), a.data(), direct.spec, nullptr), 0);
    ASSERT_EQ(fftKernelSetAvx.realInverse(b.data(), b.data(), split.spec, nullptr), 0);
    // The inverse results are 32 times the signal, so the limit is ten times that of the forward
    // check.
    for (size_t i = 0; i < 32; ++i) EXPECT_NEAR(a[i], b[i], 1e-13) << i;
}

// Besides the long double reference this gives a second, independent check, with errors measured
// against the largest output instead of an absolute limit.
TEST(FftMidOrder, EveryOrderOfEverySetEqualsFftw) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t order = firstOrderAboveDirect(*set); order <= set->midMaxOrder; ++order) {
            SCOPED_TRACE(testing::Message() << set->name << " order " << order);
            const int n = 1 << order;
            Plan plan(*set, order);
            std::vector<double> x = randomSignal(static_cast<size_t>(n), 7 * order), ours(static_cast<size_t>(n));
            double* in = fftw_alloc_real(size_t(n));
            fftw_complex* spectrum = fftw_alloc_complex(size_t(n / 2 + 1));
            fftw_plan r2c = fftw_plan_dft_r2c_1d(n, in, spectrum, FFTW_ESTIMATE);
            // Both plans share the two arrays and are made before the signal is copied in. Running
            // c2r later reads the spectrum that r2c left behind.
            fftw_plan c2r = fftw_plan_dft_c2r_1d(n, spectrum, in, FFTW_ESTIMATE);
            std::copy(x.begin(), x.end(), in);
            fftw_execute(r2c);
            ASSERT_EQ(set->realForward(x.data(), ours.data(), plan.spec, plan.work.data()), 0);
            // The packed layout: R0, R(N/2), then R(k), I(k).
            std::vector<double> theirs(static_cast<size_t>(n));
            theirs[0] = spectrum[0][0];
            theirs[1] = spectrum[n / 2][0];
            for (int k = 1; k < n / 2; ++k) theirs[2 * k] = spectrum[k][0], theirs[2 * k + 1] = spectrum[k][1];
            double peak = 0, err = 0;
            for (int i = 0; i < n; ++i) {
                peak = std::max(peak, std::fabs(theirs[i]));
                err = std::max(err, std::fabs(theirs[i] - ours[i]));
            }
            EXPECT_LE(err / peak, 1e-12);

            // Inverse from the same spectrum (FFTW's c2r overwrites its input).
            std::vector<double> back(static_cast<size_t>(n));
            // Our inverse starts from our own spectrum and FFTW's from its own. The two were just
            // found to agree within 1e-12 of the peak, and both inverses return N times the
            // signal.
            ASSERT_EQ(set->realInverse(ours.data(), back.data(), plan.spec, plan.work.data()), 0);
            fftw_execute(c2r);
            peak = 0, err = 0;
            for (int i = 0; i < n; ++i) {
                peak = std::max(peak, std::fabs(in[i]));
                err = std::max(err, std::fabs(in[i] - back[i]));
            }
            EXPECT_LE(err / peak, 1e-12);
            fftw_destroy_plan(r2c);
            fftw_destroy_plan(c2r);
            fftw_free(in);
            fftw_free(spectrum);
        }
    }
}

TEST(FftMidOrder, ScaleFlagsApplyOnceOnEveryPath) {
    for (const FftKernelSetTable* set : runnableSets()) {
        // The four orders take different ways: the first that needs a split step, the last served
        // by a small complex kernel, the first of the mid-order transform, and one further inside
        // it. For the Avx set they are 5, 7, 8 and 12.
        for (int32_t order : {set->directMaxOrder + 1, set->smallMaxOrder, set->smallMaxOrder + 1, 12}) {
            SCOPED_TRACE(testing::Message() << set->name << " order " << order);
            const size_t n = size_t(1) << order;
            const std::vector<double> x = randomSignal(n, 31 + order);
            // Four specs are alive together, which works because each Plan has memory of its own.
            Plan plain(*set, order), sqrtN(*set, order, scaleBySqrtN), fwdN(*set, order, scaleForwardByN),
                invN(*set, order, scaleInverseByN);
            std::vector<double> a(n), b(n), c(n);
            ASSERT_EQ(set->realForward(x.data(), a.data(), plain.spec, nullptr), 0);
            ASSERT_EQ(set->realForward(x.data(), b.data(), fwdN.spec, nullptr), 0);
            ASSERT_EQ(set->realForward(x.data(), c.data(), invN.spec, nullptr), 0);
            EXPECT_EQ(0, std::memcmp(a.data(), c.data(), 8 * n));  // inverse flag leaves forward alone
            // A factor applied twice or not at all would be off by N, so this also shows that the
            // scaling happens exactly once.
            for (size_t i = 0; i < n; ++i) ASSERT_NEAR(b[i], a[i] / double(n), 1e-15);
            // Forward then inverse with 1/sqrt(N) both ways returns the input.
            ASSERT_EQ(set->realForward(x.data(), a.data(), sqrtN.spec, nullptr), 0);
            ASSERT_EQ(set->realInverse(a.data(), a.data(), sqrtN.spec, nullptr), 0);
            for (size_t i = 0; i < n; ++i) ASSERT_NEAR(a[i], x[i], 1e-13);
            ASSERT_EQ(set->realForward(x.data(), a.data(), plain.spec, nullptr), 0);
            // The forward transform of the plain spec is undone by the inverse of the 1/N spec:
            // both are built for the same order and differ only in their scaling.
            ASSERT_EQ(set->realInverse(a.data(), a.data(), invN.spec, nullptr), 0);
            for (size_t i = 0; i < n; ++i) ASSERT_NEAR(a[i], x[i], 1e-13);
        }
    }
}

TEST(FftMidOrder, WorkedBinsAndImpulses) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t order = firstOrderAboveDirect(*set); order <= std::min(set->midMaxOrder, 13); ++order) {
            SCOPED_TRACE(testing::Message() << set->name << " order " << order);
            const size_t n = size_t(1) << order;
            Plan plan(*set, order);
            // cos(pi j / 2): R(N/4) = N/2, every other output 0; the bin
            // that the split step pairs with itself.
            std::vector<double> x(n), y(n);
            // The cosine is written as its exact values 1, 0, -1, 0 instead of calling cos, so the
            // input carries no rounding error.
            for (size_t j = 0; j < n; ++j) x[j] = (j % 4 == 0) ? 1 : (j % 4 == 2) ? -1 : 0;
            ASSERT_EQ(set->realForward(x.data(), y.data(), plan.spec, nullptr), 0);
            // Bin N/4 has its real part at index 2 * N/4 = N/2. For N = 64 that is index 32, which
            // must hold 32.
            for (size_t i = 0; i < n; ++i) ASSERT_NEAR(y[i], i == n / 2 ? double(n / 2) : 0.0, 1e-12) << i;
            // sin(pi j / 2): I(N/4) = -N/2.
            for (size_t j = 0; j < n; ++j) x[j] = (j % 4 == 1) ? 1 : (j % 4 == 3) ? -1 : 0;
            ASSERT_EQ(set->realForward(x.data(), y.data(), plan.spec, nullptr), 0);
            // The imaginary part is one place further, at N/2 + 1. Its sign is negative because
            // the forward transform turns with e^(-i angle).
            for (size_t i = 0; i < n; ++i) ASSERT_NEAR(y[i], i == n / 2 + 1 ? -double(n / 2) : 0.0, 1e-12) << i;
            // An impulse at 0 gives a flat spectrum of ones, exactly.
            std::fill(x.begin(), x.end(), 0.0);
            x[0] = 1;
            ASSERT_EQ(set->realForward(x.data(), y.data(), plan.spec, nullptr), 0);
            // Indices 0 and 1 are R(0) and R(N/2), both 1. After them even indices are real parts,
            // all 1, and odd ones imaginary parts, all 0.
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(y[i], (i == 0 || i == 1 || i % 2 == 0) ? 1.0 : 0.0) << i;
        }
    }
}

// The first result, made with a null work pointer, sets the bits that every combination of source
// and destination offsets must reproduce. Guards and a fill pattern show which bytes were touched.
TEST(FftMidOrder, WorkBufferRulesAndAlignment) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t order : {set->smallMaxOrder, set->smallMaxOrder + 1, 11, 14}) {
            SCOPED_TRACE(testing::Message() << set->name << " order " << order);
            const size_t n = size_t(1) << order;
            Plan plan(*set, order);
            const std::vector<double> x = randomSignal(n, 5);
            std::vector<double> want(n);
            ASSERT_EQ(set->realForward(x.data(), want.data(), plan.spec, nullptr), 0);
            for (size_t srcOff : {0, 8, 16}) {
                for (size_t dstOff : {0, 8, 16, 24}) {
                    GuardedBuffer src(8 * n, srcOff), dst(8 * n, dstOff);
                    std::memcpy(src.bytes(), x.data(), 8 * n);
                    // A caller work pointer 8 bytes past a boundary is rounded up.
                    std::vector<uint8_t> work(plan.work.size() + 128, 0x5A);
                    // The pointer is 8 bytes past a 64-byte boundary, so the next boundary, where
                    // the transform may begin, is given + 56. The two checks below are built on
                    // that number.
                    uint8_t* given = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work.data()) + 63) & ~uintptr_t(63)) + 8;
                    ASSERT_EQ(set->realForward(src.doubles(), dst.doubles(), plan.spec, given), 0);
                    EXPECT_EQ(0, std::memcmp(dst.bytes(), want.data(), 8 * n)) << srcOff << " " << dstOff;
                    EXPECT_EQ(0, std::memcmp(src.bytes(), x.data(), 8 * n));  // the source is only read
                    EXPECT_TRUE(src.guardsIntact());
                    EXPECT_TRUE(dst.guardsIntact());
                    // The transform uses workSize bytes from the rounded work
                    // pointer and nothing around them.
                    for (uint8_t* p = work.data(); p < given + 56; ++p) ASSERT_EQ(*p, 0x5A);
                    // Everything from the end of the workSize bytes to the end of the vector must
                    // still hold the pattern.
                    for (uint8_t* p = given + 56 + plan.spec->workSize; p < work.data() + work.size(); ++p) {
                        ASSERT_EQ(*p, 0x5A);
                    }
                    // A destination aligned to the lane width is the work
                    // area itself: the work buffer stays untouched.
                    const bool dstServes = (dstOff % (8 * size_t(set->groupWidth))) == 0;
                    // With groups of two a destination offset of 16 counts as aligned, with groups
                    // of four only 0 does. Orders up to smallMaxOrder are left out of this check.
                    if (dstServes && order > set->smallMaxOrder) {
                        for (uint8_t b : work) ASSERT_EQ(b, 0x5A);
                    }
                }
            }
        }
    }
}

// ---- small complex kernels --------------------------------------------------

std::vector<CxL> directDft(const std::vector<CxL>& x, int sign) {
    // Sums the definition directly in n * n steps. It shares no algorithm with the kernels, so a
    // common mistake in an FFT ordering cannot hide.
    const size_t n = x.size();
    std::vector<CxL> y(n);
    const long double twoPi = 6.283185307179586476925286766559L;
    for (size_t k = 0; k < n; ++k) {
        for (size_t j = 0; j < n; ++j) {
            // Reducing j * k modulo n keeps the angle within one turn, where the sine and cosine
            // lose no accuracy to a large argument.
            const long double angle = twoPi * (long double)((j * k) % n) / (long double)n;
            y[k] += x[j] * CxL(cosl(angle), sign * sinl(angle));
        }
    }
    return y;
}

int smallCount(const FftKernelSetTable& set) {
    // Entry k transforms 2^k points. Entry 6, the 64-point kernel, is null in a set that has none,
    // and the count is then 6.
    return set.complexFwdKernels[6] ? 7 : 6;
}

// Runs entry k of one of the four tables on x.
std::vector<double> runSmall(const FftKernelSetTable& set, int k, bool inverse, bool scaled, double scale,
                             const std::vector<double>& x, size_t srcOff = 0, size_t dstOff = 0,
                             bool inPlace = false) {
    // 2^k complex values are 2^(k + 1) doubles, 16 for k = 3.
    const size_t doubles = size_t(2) << k;
    GuardedBuffer src(8 * doubles, srcOff), dst(8 * doubles, dstOff);
    std::memcpy(src.bytes(), x.data(), 8 * doubles);
    // In place the result goes over the source and dst is left unused, though its guards are still
    // checked.
    double* out = inPlace ? src.doubles() : dst.doubles();
    // The plain kernels take no factor, so scale has no effect unless scaled is set.
    if (scaled) {
        (inverse ? set.complexInvScaledKernels : set.complexFwdScaledKernels)[k](src.doubles(), out, scale);
    } else {
        (inverse ? set.complexInvKernels : set.complexFwdKernels)[k](src.doubles(), out);
    }
    EXPECT_TRUE(src.guardsIntact() && dst.guardsIntact());
    return std::vector<double>(out, out + doubles);
}

TEST(FftSmallComplexKernels, EveryEntryIsTheDftOfItsSize) {
    for (const FftKernelSetTable* set : runnableSets()) {
        // A real order r needs a complex kernel of order r - 1, so a set whose small kernels serve
        // real orders up to smallMaxOrder must have that many entries.
        ASSERT_EQ(smallCount(*set), set->smallMaxOrder);  // complex orders 0 .. smallMaxOrder - 1
        for (int k = 0; k < smallCount(*set); ++k) {
            const size_t n = size_t(1) << k;
            const std::vector<double> x = randomSignal(2 * n, 40 + k);
            std::vector<CxL> xc(n);
            for (size_t i = 0; i < n; ++i) xc[i] = CxL(x[2 * i], x[2 * i + 1]);
            for (bool inverse : {false, true}) {
                // One unscaled reference serves both the plain and the scaled kernel; the factor
                // is multiplied in when the values are compared.
                const std::vector<CxL> want = directDft(xc, inverse ? 1 : -1);
                for (bool scaled : {false, true}) {
                    SCOPED_TRACE(testing::Message() << set->name << " k " << k << (inverse ? " inv" : " fwd")
                                                    << (scaled ? " scaled" : ""));
                    const double scale = scaled ? 0.37 : 1.0;
                    const std::vector<double> y = runSmall(*set, k, inverse, scaled, scale, x);
                    for (size_t i = 0; i < n; ++i) {
                        // The absolute limit grows with the size, from 4e-16 at one point to about
                        // 2.6e-14 at 64.
                        ASSERT_NEAR(y[2 * i], double(want[i].real() * scale), 4e-16 * double(n)) << i;
                        ASSERT_NEAR(y[2 * i + 1], double(want[i].imag() * scale), 4e-16 * double(n)) << i;
                    }
                    // In place and at every alignment: the same bits.
                    EXPECT_EQ(y, runSmall(*set, k, inverse, scaled, scale, x, 0, 0, true));
                    // The offsets 8 and 16 also set source and destination apart in alignment, so
                    // neither can be inferred from the other.
                    EXPECT_EQ(y, runSmall(*set, k, inverse, scaled, scale, x, 8, 16));
                    EXPECT_EQ(y, runSmall(*set, k, inverse, scaled, scale, x, 16, 8, true));
                }
            }
        }
    }
}

// One point is the identity and two points need only a sum and a difference. Neither depends on
// the direction, so forward and inverse tables can hold the same function.
TEST(FftSmallComplexKernels, OneAndTwoPointsAreSharedAndExact) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(set->complexFwdKernels[k], set->complexInvKernels[k]);
            EXPECT_EQ(set->complexFwdScaledKernels[k], set->complexInvScaledKernels[k]);
        }
        // The plain one-point kernel moves bits: a NaN payload and -0.
        const uint64_t payload = 0x7ff8000000012345ull;
        double x[2], y[2];
        // The pattern is copied as bytes, and the result is compared as bits as well, because a
        // NaN is unequal even to itself.
        std::memcpy(&x[0], &payload, 8);
        x[1] = -0.0;
        set->complexFwdKernels[0](x, y);
        EXPECT_EQ(bitsOf(y[0]), payload);
        EXPECT_EQ(bitsOf(y[1]), bitsOf(-0.0));
    }
}

TEST(FftSmallComplexKernels, ImpulsesConstantsAndTheMirrorRule) {
    for (const FftKernelSetTable* set : runnableSets()) {
        // Sizes of one and two points have a test of their own, so this one starts at four.
        for (int k = 2; k < smallCount(*set); ++k) {
            SCOPED_TRACE(testing::Message() << set->name << " k " << k);
            const size_t n = size_t(1) << k;
            std::vector<double> x(2 * n, 0.0);
            x[0] = 1;
            for (bool inverse : {false, true}) {
                std::vector<double> y = runSmall(*set, k, inverse, false, 1, x);
                for (size_t i = 0; i < n; ++i) {
                    // Every sum here is 1 plus zeros and involves no rounding, so equality is
                    // exact.
                    ASSERT_EQ(y[2 * i], 1.0);
                    ASSERT_EQ(y[2 * i + 1], 0.0);
                }
                // 0.25 is a power of two, so the scaled result is exact too, whether the factor
                // meets the input or the output.
                y = runSmall(*set, k, inverse, true, 0.25, x);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(y[2 * i], 0.25);
                    ASSERT_EQ(y[2 * i + 1], 0.0);
                }
            }
            // A constant gives N z at 0 and exact zeros elsewhere.
            std::vector<double> c(2 * n);
            // Both parts are short binary fractions. Their sums up to 64 terms are exact in
            // double, so equal terms cancel to a true zero instead of a small remainder.
            for (size_t i = 0; i < n; ++i) c[2 * i] = 0.75, c[2 * i + 1] = -1.25;
            for (bool inverse : {false, true}) {
                const std::vector<double> y = runSmall(*set, k, inverse, false, 1, c);
                EXPECT_EQ(y[0], 0.75 * double(n));
                EXPECT_EQ(y[1], -1.25 * double(n));
                for (size_t i = 2; i < 2 * n; ++i) ASSERT_EQ(y[i], 0.0) << i;
            }
            // inverse(x) = conj(forward(conj x)), bit for bit but the sign of zeros.
            const std::vector<double> r = randomSignal(2 * n, 9 + k);
            std::vector<double> rc = r;
            for (size_t i = 0; i < n; ++i) rc[2 * i + 1] = -rc[2 * i + 1];
            for (bool scaled : {false, true}) {
                const std::vector<double> inv = runSmall(*set, k, true, scaled, 0.5, r);
                const std::vector<double> fwd = runSmall(*set, k, false, scaled, 0.5, rc);
                for (size_t i = 0; i < n; ++i) {
                    // Comparing with == treats +0 and -0 as equal, which is the one difference the
                    // mirror rule allows.
                    ASSERT_EQ(inv[2 * i], fwd[2 * i]);
                    ASSERT_EQ(inv[2 * i + 1], -fwd[2 * i + 1]);
                }
            }
        }
    }
}

TEST(FftSmallComplexKernels, ScalingPointsAndSetsThatShareBits) {
    const std::vector<const FftKernelSetTable*> sets = runnableSets();
    // The first runnable set serves as the Sse2 reference for all the others.
    const FftKernelSetTable& sse2 = *sets[0];
    // Only sizes up to 32 points, which every set has; the 64-point kernel is checked separately
    // at the end.
    for (int k = 0; k < 6; ++k) {
        const size_t n = size_t(1) << k;
        const std::vector<double> x = randomSignal(2 * n, 70 + k);
        // 1/3 is not a power of two, so multiplying before the transform rounds differently from
        // multiplying after it. That lets the bits reveal at which end a kernel scales.
        const double scale = 1.0 / 3.0;
        std::vector<double> xs = x;
        for (double& v : xs) v *= scale;
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << "k " << k << (inverse ? " inv" : " fwd"));
            const std::vector<double> plain = runSmall(sse2, k, inverse, false, 1, x);
            const std::vector<double> scaled = runSmall(sse2, k, inverse, true, scale, x);
            // The narrow sets scale every result just before it is stored.
            for (size_t i = 0; i < 2 * n; ++i) ASSERT_EQ(scaled[i], plain[i] * scale);
            for (const FftKernelSetTable* set : sets) {
                // All sets with groups of two must match Sse2 bit for bit, plain and scaled. The
                // rest of the loop is for the wide set.
                if (set->groupWidth == 2) {
                    EXPECT_EQ(plain, runSmall(*set, k, inverse, false, 1, x)) << set->name;
                    EXPECT_EQ(scaled, runSmall(*set, k, inverse, true, scale, x)) << set->name;
                    continue;
                }
                // Avx: the same bits for 1, 2 and 4 points and the plain
                // 32-point kernel; its larger scaled kernels scale the input.
                if (k <= 2 || k == 5) {
                    EXPECT_EQ(plain, runSmall(*set, k, inverse, false, 1, x));
                }
                if (k <= 2) {
                    EXPECT_EQ(scaled, runSmall(*set, k, inverse, true, scale, x));
                }
                if (k >= 3) {
                    // Equality with the plain kernel on an input multiplied beforehand shows that
                    // these scaled kernels apply the factor as they load.
                    EXPECT_EQ(runSmall(*set, k, inverse, false, 1, xs), runSmall(*set, k, inverse, true, scale, x));
                }
            }
        }
    }
    if (machineHasAvx()) {
        // The 64-point kernel also scales its input.
        const std::vector<double> x = randomSignal(128, 3);
        std::vector<double> xs = x;
        for (double& v : xs) v *= 0.125;
        EXPECT_EQ(runSmall(fftKernelSetAvx, 6, false, false, 1, xs), runSmall(fftKernelSetAvx, 6, false, true, 0.125, x));
    }
}

// A full complex multiplication of (inf, 0) by (1, 0) would compute inf * 0, which is NaN, and
// spoil the imaginary part. Bin 0 is the plain sum of the inputs, so it must be exactly (inf, 0).
TEST(FftSmallComplexKernels, TrivialTwiddlesKeepInfinitiesFinitePartsFinite) {
    // x[1] = (+inf, 0): the kernels never multiply by the twiddles 1 and -i,
    // so the zero part stays zero in every set.
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int k = 3; k < smallCount(*set); ++k) {
            const size_t n = size_t(1) << k;
            std::vector<double> x(2 * n, 0.0);
            x[2] = HUGE_VAL;
            for (bool inverse : {false, true}) {
                const std::vector<double> y = runSmall(*set, k, inverse, false, 1, x);
                EXPECT_EQ(y[0], HUGE_VAL) << set->name << " k " << k;
                EXPECT_EQ(y[1], 0.0) << set->name << " k " << k;
            }
        }
    }
}

// ---- mid-order transform ------------------------------------------------------

std::string planText(const FftKernelSetTable& set, int32_t m) {
    // Writes a plan as its first radix followed by radix:span for each later pass. The Sse2 plan
    // of 64 points, three radix-4 steps, reads "4, 4:4, 4:16".
    int32_t bits[16];
    const int32_t count = set.midPlan(m, bits);
    std::string text = std::to_string(1 << bits[0]);
    // The span is the product of all radices so far, that is the length of the finished
    // sub-transforms the next pass combines.
    int64_t span = int64_t(1) << bits[0];
    const bool blocked = set.groupWidth == 4 && m > 10;
    for (int32_t i = 1; i < count; ++i) {
        const int64_t radix = int64_t(1) << bits[i];
        text += ", " + std::to_string(radix) + ":" + std::to_string(span);
        // A star marks a pass whose result still fits in a block of 1024 points. In the Avx plan
        // of 8192 the pass 8:32 reaches 256 and gets one; 8:256 reaches 2048 and does not.
        if (blocked && i < count - 1 && radix * span <= 1024) text += "*";
        span *= radix;
    }
    return text;
}

// Pins the sequence of passes as text. The twiddle tables are laid out in the order of the passes,
// so a changed plan also changes the table that goes with it.
TEST(FftComplexMid, PassPlansOfEverySet) {
    struct Row {
        // A null entry means that this size is not checked for the set.
        int32_t n;
        const char *sse2, *ssse3, *avx;
    };
    const Row rows[] = {
        {64, "4, 4:4, 4:16", "8, 8:8", nullptr},
        {128, "8, 4:8, 4:32", "4, 4:4, 8:16", "8, 4:8, 4:32"},
        {256, "8, 8:8, 4:64", "4, 8:4, 8:32", "8, 8:8, 4:64"},
        {512, "8, 8:8, 8:64", "8, 8:8, 8:64", "8, 8:8, 8:64"},
        {1024, "8, 8:8, 4:64, 4:256", "4, 8:4, 4:32, 8:128", "8, 8:8, 4:64, 4:256"},
        {2048, "8, 8:8, 8:64, 4:512", "8, 8:8, 4:64, 8:256", "4, 8:4*, 4:32*, 4:128*, 4:512"},
        {4096, "8, 8:8, 8:64, 8:512", "8, 8:8, 8:64, 8:512", "4, 4:4*, 4:16*, 4:64*, 4:256*, 4:1024"},
        {8192, "8, 8:8, 8:64, 4:512, 4:2048", "8, 8:8, 4:64, 4:256, 8:1024", "4, 8:4*, 8:32*, 8:256, 4:2048"},
        {16384, "8, 8:8, 8:64, 8:512, 4:4096", "8, 8:8, 8:64, 4:512, 8:2048",
         "4, 4:4*, 4:16*, 4:64*, 4:256*, 4:1024, 4:4096"},
        {32768, nullptr, "8, 8:8, 8:64, 8:512, 8:4096", "4, 8:4*, 8:32*, 4:256*, 8:1024, 4:8192"},
        {65536, nullptr, "8, 8:8, 8:64, 4:512, 4:2048, 8:8192",
         "4, 4:4*, 4:16*, 4:64*, 4:256*, 4:1024, 4:4096, 4:16384"},
        {131072, nullptr, nullptr, "4, 8:4*, 8:32*, 4:256*, 8:1024, 4:8192, 4:32768"},
    };
    for (const Row& row : rows) {
        // The sizes are powers of two, so the number of trailing zero bits is the order m.
        const int32_t m = __builtin_ctz(uint32_t(row.n));
        if (row.sse2) {
            EXPECT_EQ(planText(fftKernelSetSse2, m), row.sse2) << row.n;
        }
        if (row.ssse3) {
            EXPECT_EQ(planText(fftKernelSetSsse3, m), row.ssse3) << row.n;
            // Ssse3 and Sse41 have one column because they must produce the same plans.
            EXPECT_EQ(planText(fftKernelSetSse41, m), row.ssse3) << row.n;
        }
        if (row.avx) {
            EXPECT_EQ(planText(fftKernelSetAvx, m), row.avx) << row.n;
        }
    }
    // The twiddle table holds n - R1 twiddles, in the passes' order: 60 for
    // the Sse2 n = 64 plan, 56 for the Ssse3 one.
    for (const FftKernelSetTable* set : {&fftKernelSetSse2, &fftKernelSetSsse3}) {
        // Real order 7 runs on 64 complex points, the size whose plan is requested below with m =
        // 6.
        Plan plan(*set, 7);
        const double* t = plan.spec->twiddleTable;
        int32_t bits[16];
        const int32_t count = set->midPlan(6, bits);
        int64_t twiddles = 0, span = int64_t(1) << bits[0];
        // A pass of radix R over a given span needs R - 1 twiddles for each position. For 4, 4:4,
        // 4:16 this is 3 * 4 + 3 * 16 = 60, and for 8, 8:8 it is 7 * 8 = 56. The count must be
        // added before the span grows.
        for (int32_t i = 1; i < count; ++i) twiddles += ((int64_t(1) << bits[i]) - 1) * span, span <<= bits[i];
        EXPECT_EQ(twiddles, set == &fftKernelSetSse2 ? 60 : 56);
        EXPECT_EQ(t[0], 1.0);
    }
}

// Two sets with equal plans and tables must also round alike in every step, so all comparisons
// here are of bits.
TEST(FftComplexMid, SetsThatShareAPlanGiveIdenticalBits) {
    const std::vector<const FftKernelSetTable*> sets = runnableSets();
    // Sse41 is the third runnable set, so a shorter list means this machine lacks it.
    if (sets.size() < 3) GTEST_SKIP() << "no Sse41 here";
    for (int32_t order = 7; order <= 17; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const size_t n = size_t(1) << order;
        Plan a(fftKernelSetSsse3, order), b(fftKernelSetSse41, order);
        // Their twiddle and bit-reversal tables are identical...
        const int64_t half = int64_t(1) << (order - 1);
        EXPECT_EQ(0, std::memcmp(a.spec->twiddleTable, b.spec->twiddleTable, size_t(16 * half) - 16 * 4));
        EXPECT_EQ(0, std::memcmp(a.spec->bitRevTable, b.spec->bitRevTable, size_t(half)));
        // ...and so are their transforms.
        const std::vector<double> x = randomSignal(n, 11);
        std::vector<double> ya(n), yb(n);
        // The mid-order transforms are called without the drivers, so the test passes the tables
        // from the spec and a 64-aligned work pointer itself.
        fftKernelSetSsse3.complexMidFwd(x.data(), ya.data(), half, a.spec->twiddleTable, a.spec->bitRevTable,
                                        a.alignedWork());
        fftKernelSetSse41.complexMidFwd(x.data(), yb.data(), half, b.spec->twiddleTable, b.spec->bitRevTable,
                                        b.alignedWork());
        EXPECT_EQ(0, std::memcmp(ya.data(), yb.data(), 8 * n));
        // The inverse runs in place on the forward results, which were just found identical, so
        // both sets start from the same bits.
        fftKernelSetSsse3.complexMidInv(ya.data(), ya.data(), half, a.spec->twiddleTable, a.spec->bitRevTable,
                                        a.alignedWork());
        fftKernelSetSse41.complexMidInv(yb.data(), yb.data(), half, b.spec->twiddleTable, b.spec->bitRevTable,
                                        b.alignedWork());
        EXPECT_EQ(0, std::memcmp(ya.data(), yb.data(), 8 * n));
        // Below the Ssse3 set's blocked split table the whole real transforms
        // agree too.
        if (order < fftKernelSetSsse3.blockedSplitOrder) {
            ASSERT_EQ(fftKernelSetSsse3.realForward(x.data(), ya.data(), a.spec, nullptr), 0);
            ASSERT_EQ(fftKernelSetSse41.realForward(x.data(), yb.data(), b.spec, nullptr), 0);
            EXPECT_EQ(0, std::memcmp(ya.data(), yb.data(), 8 * n));
            ASSERT_EQ(fftKernelSetSsse3.realInverse(ya.data(), ya.data(), a.spec, nullptr), 0);
            ASSERT_EQ(fftKernelSetSse41.realInverse(yb.data(), yb.data(), b.spec, nullptr), 0);
            EXPECT_EQ(0, std::memcmp(ya.data(), yb.data(), 8 * n));
        }
    }
}

TEST(FftComplexMid, ComplexImpulsesAndRoundTrip) {
    for (const FftKernelSetTable* set : runnableSets()) {
        // Steps of three orders sample the mid range of each set, beginning at its first mid
        // order.
        for (int32_t order = set->smallMaxOrder + 1; order <= set->midMaxOrder; order += 3) {
            SCOPED_TRACE(testing::Message() << set->name << " order " << order);
            const int64_t n = int64_t(1) << (order - 1);
            Plan plan(*set, order);
            std::vector<double> x(size_t(2 * n), 0.0), y(size_t(2 * n)), z(size_t(2 * n));
            x[2] = 1;  // an impulse at 1: e^(-+2 pi i k / n)
            for (int dir = 0; dir < 2; ++dir) {
                (dir ? set->complexMidInv : set->complexMidFwd)(x.data(), y.data(), n, plan.spec->twiddleTable,
                                                                  plan.spec->bitRevTable, plan.alignedWork());
                // Only the sign of the sine part separates the two directions; the cosine is the
                // same.
                const double sign = dir ? 1 : -1;
                for (int64_t k = 0; k < n; ++k) {
                    const long double angle = 6.283185307179586476925286766559L * k / n;
                    ASSERT_NEAR(y[size_t(2 * k)], double(cosl(angle)), 1e-15) << k;
                    ASSERT_NEAR(y[size_t(2 * k + 1)], double(sign * sinl(angle)), 1e-15) << k;
                }
            }
            const std::vector<double> r = randomSignal(size_t(2 * n), 12);
            set->complexMidFwd(r.data(), y.data(), n, plan.spec->twiddleTable, plan.spec->bitRevTable,
                               plan.alignedWork());
            set->complexMidInv(y.data(), z.data(), n, plan.spec->twiddleTable, plan.spec->bitRevTable,
                               plan.alignedWork());
            // Neither direction scales, so the round trip returns n times the input, and the limit
            // is multiplied by n in the same way.
            for (size_t i = 0; i < r.size(); ++i) ASSERT_NEAR(z[i], r[i] * double(n), 1e-12 * double(n));
        }
    }
}

// ---- split steps and their tables --------------------------------------------

TEST(FftRealSplit, TablesOfOrderSix) {
    // The stored 1024-point sine table, e = 16: 0.5 cos and 0.5 - 0.5 sin of
    // 2 pi k / 64 forward, cos and -sin inverse, two bins per record.
    for (const FftKernelSetTable* set : runnableSets()) {
        Plan plan(*set, 6);
        const double* f = plan.spec->splitTableForward;
        const double* v = plan.spec->splitTableInverse;
        for (int k = 1; k <= 16; ++k) {
            // A record of four doubles holds two cosine terms and then two sine terms. Bin 5 is
            // lane 0 of record 2, at f[8] and f[10].
            const int r = (k - 1) / 2, lane = (k - 1) % 2;
            // One step of 2 pi / 64 is 16 entries of the 1024-point table, and a quarter turn is
            // 256 entries. The cosine is read as the sine of the complement: for k = 4 the sine is
            // at 64 and the cosine at 192.
            const double c = fftSineTable1024[(16 - k) * 16], s = fftSineTable1024[k * 16];
            EXPECT_EQ(f[4 * r + lane], 0.5 * c) << k;
            EXPECT_EQ(f[4 * r + 2 + lane], 0.5 - 0.5 * s) << k;
            EXPECT_EQ(v[4 * r + lane], c) << k;
            EXPECT_EQ(v[4 * r + 2 + lane], 0.0 - s) << k;
        }
        EXPECT_EQ(f[0], 0.5 * fftSineTable1024[240]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 64, 0u);
        // 16 bins of two doubles take 256 bytes. That is a multiple of 64, so the inverse table
        // follows directly and is aligned as well.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(f) + 256);
    }
}

TEST(FftRealSplit, BlockedTablesFromTheirThreshold) {
    for (const FftKernelSetTable* set : runnableSets()) {
        const int32_t order = set->blockedSplitOrder;
        // A set whose threshold lies above its mid range has no blocked table to look at here.
        if (order > set->midMaxOrder) continue;
        SCOPED_TRACE(set->name);
        Plan plan(*set, order);
        const int64_t n = int64_t(1) << order;
        const double* f = plan.spec->splitTableForward;
        const double* v = plan.spec->splitTableInverse;
        // Both directions hold the same unit twiddles; the inverse starts at
        // the forward table's 64-aligned end.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(f) + 8192 + n / 128);
        EXPECT_EQ(0, std::memcmp(f, v, size_t(8192 + n / 128)));
        // Covers both lanes of the first record and the last bin of the block: k = 512 is lane 1
        // of record 255, at f[1021] and f[1023].
        for (int k : {1, 2, 255, 512}) {
            const int r = (k - 1) / 2, lane = (k - 1) % 2;
            const long double angle = 6.283185307179586476925286766559L * k / n;
            EXPECT_NEAR(f[4 * r + lane], double(cosl(angle)), 3e-16);
            EXPECT_NEAR(f[4 * r + 2 + lane], -double(sinl(angle)), 3e-16);
        }
        for (int64_t j = 0; j < n / 2048; j += 7) {
            // Entry j of the second part turns by 512 * j bins, the distance to the start of block
            // j. It begins at double 1024, right behind the 512 bins.
            const long double angle = 6.283185307179586476925286766559L * 512 * j / n;
            EXPECT_NEAR(f[1024 + 2 * j], double(cosl(angle)), 3e-16);
            EXPECT_NEAR(f[1024 + 2 * j + 1], -double(sinl(angle)), 3e-16);
            if (j == 0) {
                EXPECT_EQ(bitsOf(f[1025]), 0u);  // 0 - 0 is +0
            }
        }
    }
}

// Calls the split steps alone on random data, without a complex transform before or after, so any
// difference in bits comes from the split itself.
TEST(FftRealSplit, EverySetGivesTheSameBitsOnTheFlatLayout) {
    const std::vector<const FftKernelSetTable*> sets = runnableSets();
    for (int32_t order : {6, 7, 12, 16}) {
        const int32_t m = 1 << (order - 1);
        const std::vector<double> z = randomSignal(size_t(2 * m), 17);
        std::vector<double> first, firstInv;
        for (const FftKernelSetTable* set : sets) {
            // Leaves out orders that a direct kernel handles in this set, which need no split, and
            // those from the blocked table on, whose arithmetic differs.
            if (order < set->directMaxOrder + 1 || order >= set->blockedSplitOrder) continue;
            Plan plan(*set, order);
            std::vector<double> y = z, w(z.size());
            // The forward split works in place on a copy, while the inverse reads z and writes w,
            // so z remains the common input for every set.
            set->realSplitFwd(y.data(), m, plan.spec->splitTableForward);
            set->realSplitInv(z.data(), w.data(), m, plan.spec->splitTableInverse);
            w[0] = w[1] = 0;  // bin 0 belongs to the drivers
            // The first set that takes this order supplies the reference; the sets after it are
            // compared with its bits.
            if (first.empty()) first = y, firstInv = w;
            EXPECT_EQ(first, y) << set->name << " " << order;
            EXPECT_EQ(firstInv, w) << set->name << " " << order;
            // Bin M/2 comes out as the exact conjugate of its input.
            EXPECT_EQ(y[size_t(m)], z[size_t(m)]);
            EXPECT_EQ(y[size_t(m) + 1], -z[size_t(m) + 1]);
            // In place and out of place inverse splits agree.
            std::vector<double> inPlace = z;
            set->realSplitInv(inPlace.data(), inPlace.data(), m, plan.spec->splitTableInverse);
            // The first pair is cleared here as it was in w, so that the comparison covers only
            // the bins the split step produces.
            inPlace[0] = inPlace[1] = 0;
            EXPECT_EQ(inPlace, w);
        }
    }
}

}  // namespace
}  // namespace dax::fftTest
