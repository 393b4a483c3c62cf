// The large-order complex transform and its building blocks (permutations,
// gather and scatter, the column block transform, the twiddle passes), and
// the real transforms of the large orders against FFTW.
#include <fftw3.h>

#include <complex>
#include <memory>
#include <new>

#include "FftTestSupport.h"

namespace dax::fftTest {
namespace {

using Cx = std::complex<double>;

// Moves bit b of i to place bits - 1 - b, so with 3 bits 1 becomes 4 and 6 (110) becomes 3 (011).
// Bits of i at or above the given width are dropped.
uint32_t reverseBits(uint32_t i, int32_t bits) {
    uint32_t r = 0;
    for (int32_t b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    return r;
}

// Every value distinct and exactly representable: value i holds (i, -i - 1).
std::vector<double> indexedValues(size_t count) {
    std::vector<double> v(2 * count);
    // The extra -1 makes value 0 read (0, -1), so even the first value differs from zero-filled
    // memory.
    for (size_t i = 0; i < count; ++i) v[2 * i] = double(i), v[2 * i + 1] = -double(i) - 1;
    return v;
}

// Memory that grows and is kept for the next plan: pages of big buffers
// cost more to map than the transforms take, so the tests reuse them.
struct GrowingBuffer {
    std::unique_ptr<uint8_t[]> mem;
    size_t size = 0;
    // Returns at least n bytes, or null when the allocation fails. The bytes hold whatever the
    // last user left, and a call that has to grow the buffer ends the life of every pointer handed
    // out before.
    uint8_t* get(size_t n) {
        if (n > size) {
            // The old block is released before the new one is requested, so the two are not held
            // at the same time. Nothing is carried over from it.
            mem.reset();
            mem.reset(new (std::nothrow) uint8_t[n]);
            // After a failure the size goes back to 0, so the next request allocates again instead
            // of trusting a block that is gone.
            size = mem ? n : 0;
        }
        return mem.get();
    }
};

// Writes the same pattern as indexedValues into a vector of the caller. When the capacity is
// already reserved, the resize keeps the memory and no new pages are mapped.
void fillIndexed(std::vector<double>& v, size_t count) {
    v.resize(2 * count);
    for (size_t i = 0; i < count; ++i) v[2 * i] = double(i), v[2 * i + 1] = -double(i) - 1;
}

// Values of indexed data that are not at their bit-reversed place.
size_t bitReversalMismatches(const double* data, int32_t m) {
    size_t bad = 0;
    uint32_t r = 0;  // rev_m(i), stepped along with i
    const uint32_t top = uint32_t(1) << (m - 1);
    for (size_t i = 0; i < (size_t(1) << m); ++i) {
        bad += data[2 * i] != double(r) || data[2 * i + 1] != -double(r) - 1;
        uint32_t bit = top;
        // Adding 1 to i carries from the lowest bit upwards. In the reversed number the carry runs
        // from the top bit down: set bits are cleared until a clear one is found, which is then
        // set. For m = 3 r takes the values 0, 4, 2, 6, 1, 5, 3, 7. After the last index bit has
        // run down to 0, and r ends at 0.
        for (; r & bit; bit >>= 1) r ^= bit;
        r |= bit;
    }
    return bad;
}

// A spec of one order built by one set, in memory kept between plans.
// Allocation failures are reported (ok false), not thrown, so that big
// orders can be skipped.
struct BigPlan {
    FftSpec* spec = nullptr;
    uint8_t* work = nullptr;
    bool ok = false;
    // Asks the set for the three sizes, takes the memory and builds the spec in it. Every early
    // return leaves ok false and spec null, so callers must test ok before they use the plan.
    BigPlan(const FftKernelSetTable& set, int32_t order, int32_t flag = scaleNone) {
        // Being static, these buffers serve every BigPlan. Building another plan overwrites or
        // frees the memory of the one before, so only the latest plan may be used.
        static GrowingBuffer specMem, initMem, workMem;
        int32_t specSize = 0, initSize = 0, workSize = 0;
        if (set.realGetSizes(order, flag, 1, &specSize, &initSize, &workSize) != 0) return;
        uint8_t* specAt = specMem.get(size_t(specSize));
        // One byte is added because get(0) on an empty buffer returns null, which the check below
        // would take for a failed allocation.
        uint8_t* initAt = initMem.get(size_t(initSize) + 1);
        // The 64 spare bytes let the pointer be rounded up to a 64-byte boundary, a move of at
        // most 63 bytes, with workSize bytes still behind it.
        work = workMem.get(size_t(workSize) + 64);
        if (!specAt || !initAt || !work) return;
        ok = set.realInit(&spec, order, flag, 1, specAt, initAt) == 0;
    }
};

// FFTW's packed real spectrum (R0, R(N/2), R(k), I(k)) and its inverse.
struct FftwReal {
    size_t n;
    double* in;
    fftw_complex* spectrum;
    explicit FftwReal(size_t size) : n(size) {
        in = fftw_alloc_real(n);
        // A real signal of n points has n / 2 + 1 independent bins, 0 to n / 2. The same two
        // arrays serve both directions, each time with the roles of input and output exchanged.
        spectrum = fftw_alloc_complex(n / 2 + 1);
    }
    ~FftwReal() {
        fftw_free(in);
        fftw_free(spectrum);
    }
    std::vector<double> forward(const std::vector<double>& x) {
        // FFTW_ESTIMATE chooses a plan by heuristic instead of timing trials, which keeps the
        // planning cheap for a plan that is run once and destroyed.
        fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), in, spectrum, FFTW_ESTIMATE);
        std::copy(x.begin(), x.end(), in);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        std::vector<double> packed(n);
        // Bins 0 and n / 2 of a real signal have no imaginary part, so their two real parts share
        // the first pair and the result fits in n doubles.
        packed[0] = spectrum[0][0];
        packed[1] = spectrum[n / 2][0];
        for (size_t k = 1; k < n / 2; ++k) packed[2 * k] = spectrum[k][0], packed[2 * k + 1] = spectrum[k][1];
        return packed;
    }
    std::vector<double> inverse(const std::vector<double>& packed) {
        fftw_plan plan = fftw_plan_dft_c2r_1d(int(n), spectrum, in, FFTW_ESTIMATE);
        // The imaginary parts of bins 0 and n / 2 are not in the packed form. They are set to zero
        // here because the array may still hold values from an earlier call.
        spectrum[0][0] = packed[0], spectrum[0][1] = 0;
        spectrum[n / 2][0] = packed[1], spectrum[n / 2][1] = 0;
        for (size_t k = 1; k < n / 2; ++k) spectrum[k][0] = packed[2 * k], spectrum[k][1] = packed[2 * k + 1];
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        // FFTW leaves out the factor 1/n, so this is n times the signal, the same scale as the
        // unscaled inverse of the kernel sets.
        return std::vector<double>(in, in + n);
    }
};

// Measures the largest error against the largest wanted magnitude, not value by value, so that
// outputs near zero do not blow up the ratio. At least one wanted value must be nonzero, and got
// must hold as many values as want.
double relativeDeviation(const double* got, const std::vector<double>& want) {
    double peak = 0, err = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        peak = std::max(peak, std::fabs(want[i]));
        err = std::max(err, std::fabs(want[i] - got[i]));
    }
    return err / peak;
}

// Adding 63 and clearing the low six bits gives the next multiple of 64: an address ending in 0x41
// moves to 0x80, one ending in 0x40 stays. The caller must have up to 63 bytes to spare.
uint8_t* alignUp(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
}

// A set takes orders up to midMaxOrder through its mid-order transform; the large-order path
// starts one above.
int32_t firstLargeOrder(const FftKernelSetTable& set) {
    return set.midMaxOrder + 1;
}

// Complex DFT by FFTW; sign -1 forward.
std::vector<Cx> fftwComplex(const std::vector<Cx>& x, int sign) {
    const int n = int(x.size());
    // One array is both input and output of the plan. For sign 1 the result is unnormalised, which
    // is how the kernels under test leave it too.
    fftw_complex* a = fftw_alloc_complex(size_t(n));
    fftw_plan plan = fftw_plan_dft_1d(n, a, a, sign, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i) a[i][0] = x[size_t(i)].real(), a[i][1] = x[size_t(i)].imag();
    fftw_execute(plan);
    std::vector<Cx> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[size_t(i)] = Cx(a[i][0], a[i][1]);
    fftw_destroy_plan(plan);
    fftw_free(a);
    return out;
}

std::vector<Cx> randomComplex(size_t n, uint32_t seed) {
    const std::vector<double> v = randomSignal(2 * n, seed);
    std::vector<Cx> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = Cx(v[2 * i], v[2 * i + 1]);
    return out;
}

// Value i of data in the split layout of G-value groups.
Cx splitValue(const double* data, size_t i, int g) {
    // Each group takes 2g doubles: g real parts, then g imaginary parts. With g = 4, value 6 is
    // the third of group 1, so its real part is at 8 + 2 = 10 and its imaginary part at 14.
    const size_t base = (i / size_t(g)) * 2 * size_t(g) + i % size_t(g);
    return Cx(data[base], data[base + size_t(g)]);
}

// Works like relativeDeviation, but on the modulus of complex values, so real and imaginary errors
// of one bin count together.
double complexDeviation(const std::vector<Cx>& got, const std::vector<Cx>& want) {
    double peak = 0, err = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        peak = std::max(peak, std::abs(want[i]));
        err = std::max(err, std::abs(want[i] - got[i]));
    }
    return err / peak;
}

// Aligned scratch of doubles with an offset in bytes from a 64-byte boundary.
struct Scratch {
    std::vector<uint8_t> mem;
    double* p;
    // The 128 spare bytes cover up to 63 bytes of rounding plus the offset, which is at most 24 in
    // these tests. The vector starts zeroed, so every double reads 0.0 until the test fills it.
    Scratch(size_t doubles, size_t offset) : mem(8 * doubles + 128) {
        p = reinterpret_cast<double*>(((reinterpret_cast<uintptr_t>(mem.data()) + 63) & ~uintptr_t(63)) + offset);
    }
};

// The twiddle stream of the block transform of 2^b points, as the set builds it.
struct BlockTwiddles {
    Scratch sine, table;
    BlockTwiddles(const FftKernelSetTable& set, int32_t b)
        : sine((size_t(1) << b) / 2 + 64, 0), table(2 * (size_t(1) << b) + 64, 0) {
        // The sine table has to be built first, because initTwiddles reads it. Both calls are
        // given the same table order, b + 1.
        set.initSineTable(b + 1, reinterpret_cast<uint8_t*>(sine.p));
        set.initTwiddles(b, sine.p, b + 1, reinterpret_cast<uint8_t*>(table.p));
    }
};

// ---- permutations, gather and scatter ---------------------------------------------

TEST(FftLargeBlocks, DirectPermutationsAreExactBitReversals) {
    for (const FftKernelSetTable* set : runnableSets()) {
        // Even and odd bit counts are both needed: with an odd m, such as 9 or 17, the middle bit
        // of the index stays where it is.
        for (int32_t m : {4, 9, 16, 17, 18}) {
            SCOPED_TRACE(testing::Message() << set->name << " m " << m);
            const size_t count = size_t(1) << m;
            // count / 2 doubles are 4 * count bytes, room for one 32-bit entry per value, with 64
            // doubles to spare.
            Scratch table(count / 2 + 64, 0);
            set->initBitRevTable(m, reinterpret_cast<uint8_t*>(table.p));
            const int32_t* t = reinterpret_cast<const int32_t*>(table.p);
            const std::vector<double> values = indexedValues(count);
            // At offset 8 the complex values lie across the 16-byte boundaries, so the
            // permutations may not rely on aligned loads and stores.
            for (size_t offset : {size_t(0), size_t(8)}) {
                Scratch a(2 * count, offset), b(2 * count, offset);
                std::memcpy(a.p, values.data(), 16 * count);
                set->bitRevPermuteInPlace(a.p, int64_t(count), t);
                set->bitRevPermuteCopy(values.data(), b.p, int64_t(count), t);
                EXPECT_EQ(bitReversalMismatches(a.p, m), 0u);
                EXPECT_EQ(bitReversalMismatches(b.p, m), 0u);
            }
        }
    }
}

// A tile of side 2^e holds 2^(2e) values, 1024 or 4096 here, and the whole index of 10 or 12 bits
// is reversed in place from one swap list.
TEST(FftLargeBlocks, BlockPermutationReversesEveryIndexOfItsTile) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t e : {5, 6}) {
            SCOPED_TRACE(testing::Message() << set->name << " tile side 2^" << e);
            const size_t n = size_t(1) << (2 * e);
            Scratch list(n + 64, 0);
            set->initBitRevSwapTable(2 * e, reinterpret_cast<uint8_t*>(list.p));
            const std::vector<double> values = indexedValues(n);
            Scratch buf(2 * n, 0);
            std::memcpy(buf.p, values.data(), 16 * n);
            set->bitRevPermuteBlock(buf.p, int32_t(n), reinterpret_cast<const int32_t*>(list.p));
            for (size_t i = 0; i < n; ++i) {
                // Values are only moved and never computed with, so exact equality is the right
                // test.
                ASSERT_EQ(buf.p[2 * i], double(reverseBits(uint32_t(i), 2 * e))) << i;
                ASSERT_EQ(buf.p[2 * i + 1], -double(reverseBits(uint32_t(i), 2 * e)) - 1) << i;
            }
        }
    }
}

TEST(FftLargeBlocks, GatherAndScatterAreInverses) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        const int g = set->groupWidth;
        const int32_t lines = 8, count = 16;
        const int64_t stride = 40;
        const size_t total = size_t(stride) * lines;
        const std::vector<double> values = indexedValues(total);
        for (size_t offset : {size_t(0), size_t(8)}) {
            Scratch data(2 * total, offset), buf(2 * size_t(lines * count), 0);
            std::memcpy(data.p, values.data(), 16 * total);
            set->gatherBlock(data.p + 2 * 4, buf.p, stride, lines, count);
            for (int32_t k = 0; k < lines; ++k) {
                ASSERT_EQ(0, std::memcmp(buf.p + 2 * k * count, values.data() + 2 * (k * stride + 4), 16 * count));
            }
            // Back unchanged: the data stay as they were.
            std::fill(data.p, data.p + 2 * total, 0.0);
            std::memcpy(data.p, values.data(), 16 * total);
            // Only the gathered columns are blanked. The comparison of the whole array then shows
            // both that the scatter restores them and that it writes nowhere else.
            for (int32_t k = 0; k < lines; ++k) std::fill(data.p + 2 * (k * stride + 4), data.p + 2 * (k * stride + 4 + count), 0.0);
            set->scatterBlock(data.p + 2 * 4, buf.p, stride, lines, count, 0);
            EXPECT_EQ(0, std::memcmp(data.p, values.data(), 16 * total));
            // With conversion, each group of g values leaves the split layout.
            set->scatterBlock(data.p + 2 * 4, buf.p, stride, lines, count, 1);
            for (int32_t k = 0; k < lines; ++k) {
                for (int32_t c = 0; c < count; ++c) {
                    // The buffer still holds interleaved pairs, but the converting scatter reads
                    // it as split groups. The numbers mean nothing as a signal; as each is
                    // distinct, they show exactly where every double went.
                    const Cx want = splitValue(buf.p + 2 * k * count, size_t(c), g);
                    const double* at = data.p + 2 * (k * stride + 4 + c);
                    ASSERT_EQ(at[0], want.real());
                    ASSERT_EQ(at[1], want.imag());
                }
            }
            // The last line is left out because its gap would run past the end: it starts at value
            // 7 * 40 + 20 = 300, and 24 more values reach 324 of only 320.
            for (int32_t k = 0; k + 1 < lines; ++k) {  // the gaps between lines stay untouched
                ASSERT_EQ(0, std::memcmp(data.p + 2 * (k * stride + 4 + count), values.data() + 2 * (k * stride + 4 + count),
                                         16 * size_t(stride - count)));
            }
        }
    }
}

// Runs the same permutation from one array to another and within one array. The first result is
// checked against the definition and the second against the first, bit for bit.
TEST(FftLargeBlocks, TheTransformsBitReversalIsExactOnEveryWay) {
    // Direct and tiled, in place and out of place, around each set's
    // thresholds (tiled from m 18 or 19, copy first from m 19, 22 or 23).
    // The buffers are kept across sets and orders: mapping fresh pages costs
    // more than the permutations.
    std::vector<double> apart, inPlace, values;
    // Room for the largest order, 2^23 complex values, is reserved at once, so later calls of
    // resize and assign never reallocate.
    for (std::vector<double>* v : {&apart, &inPlace, &values}) v->reserve(size_t(2) << 23);
    for (const FftKernelSetTable* set : runnableSets()) {
        std::vector<int32_t> orders;
        switch (set->setId) {
        case 1: orders = {15, 16, 17, 18, 19, 20}; break;
        case 2: orders = {17, 18, 21, 22}; break;
        default: orders = {18, 22, 23}; break;
        }
        for (int32_t m : orders) {
            // The plan below is for real order m + 1, which has to lie above midMaxOrder to take
            // the large-order path. That holds from m = midMaxOrder on.
            if (m < set->midMaxOrder) continue;
#if defined(__SANITIZE_ADDRESS__)
            if (m > 20) continue;
#endif
            SCOPED_TRACE(testing::Message() << set->name << " m " << m);
            // A real transform of 2^(m + 1) points runs on 2^m complex values, so the spec for bit
            // reversals of m bits is the one of order m + 1.
            BigPlan plan(*set, m + 1);
            ASSERT_TRUE(plan.ok);
            const size_t count = size_t(1) << m;
            fillIndexed(values, count);
            apart.resize(2 * count), inPlace.assign(values.begin(), values.end());
            // The permutation is called without its driver, so the test itself rounds the work
            // pointer up to 64 bytes.
            set->largeBitReverse(plan.spec, values.data(), apart.data(), m, alignUp(plan.work));
            set->largeBitReverse(plan.spec, inPlace.data(), inPlace.data(), m, alignUp(plan.work));
            EXPECT_EQ(bitReversalMismatches(apart.data(), m), 0u);
            EXPECT_EQ(0, std::memcmp(apart.data(), inPlace.data(), 16 * count));
        }
    }
}

// ---- twiddle passes -------------------------------------------------------------

// A pass table: for runs of g positions, entries 1 .. k as g real parts and
// g imaginary parts, entry j of position p being b_p^j.
std::vector<double> passTable(int32_t u, int32_t entries, int g, const std::vector<Cx>& b) {
    // With g = 2 the table begins Re b0, Re b1, Im b0, Im b1, followed by the squares in the same
    // pattern. It holds 2 * u * entries doubles. u must be a multiple of g, since each run reads g
    // factors from b.
    std::vector<double> table;
    for (int32_t p0 = 0; p0 < u; p0 += g) {
        for (int32_t j = 1; j <= entries; ++j) {
            for (int part = 0; part < 2; ++part) {
                for (int i = 0; i < g; ++i) {
                    const Cx v = std::pow(b[size_t(p0 + i)], j);
                    table.push_back(part == 0 ? v.real() : v.imag());
                }
            }
        }
    }
    return table;
}

// The number of groups decides which table the pass reads. A single group gets the half table,
// entries 1 and 2 for the first u / 2 positions, 2u doubles; several groups get the full one of 6u
// doubles. For u = 8 that is 16 against 48. Both must lead to the same transform.
TEST(FftLargeBlocks, HalfTableRadix4PassEqualsTheFullTableOne) {
    for (const FftKernelSetTable* set : runnableSets()) {
        const int g = set->groupWidth;
        // The smallest u is 8 because half of it, 4 positions, still has to fill a whole run of a
        // set with groups of four.
        for (int32_t u : {8, 32, 256}) {
            SCOPED_TRACE(testing::Message() << set->name << " u " << u);
            // b_p = e^(-2 pi i p / 4u): the second half turns by e^(-i pi/4).
            std::vector<Cx> b(static_cast<size_t>(u));
            for (int32_t p = 0; p < u; ++p) b[size_t(p)] = std::polar(1.0, -6.283185307179586 * p / (4.0 * u));
            const std::vector<double> full = passTable(u, 3, g, b);
            std::vector<double> half = passTable(u / 2, 2, g, b);
            const std::vector<double> x = randomSignal(8 * size_t(u), 70 + uint32_t(u));
            for (bool inverse : {false, true}) {
                // One radix-4 group covers 4u complex values or 8u doubles, hence 16u for the two
                // groups.
                Scratch one(8 * size_t(u), 0), two(16 * size_t(u), 0), tw(full.size(), 0), hw(half.size(), 0);
                std::copy(full.begin(), full.end(), tw.p);
                std::copy(half.begin(), half.end(), hw.p);
                std::copy(x.begin(), x.end(), one.p);
                std::copy(x.begin(), x.end(), two.p);
                std::copy(x.begin(), x.end(), two.p + 8 * u);  // two groups alike
                auto pass = inverse ? set->radix4PassInv : set->radix4PassFwd;
                pass(one.p, one.p, u, 1, hw.p);
                pass(two.p, two.p, u, 2, tw.p);
                for (size_t i = 0; i < 8 * size_t(u); ++i) {
                    // The half table yields the remaining twiddles through extra arithmetic that
                    // rounds differently, so the two results agree closely but not bit for bit.
                    ASSERT_NEAR(one.p[i], two.p[i], 1e-15 * 8) << i;
                    ASSERT_EQ(two.p[i], two.p[i + 8 * size_t(u)]) << i;  // every group reads the same entries
                }
            }
        }
    }
}

// With all twiddles equal to 1 a pass is nothing but a small DFT across the legs at each position
// p. That isolates the butterfly and its order of legs from the twiddle multiplication.
TEST(FftLargeBlocks, PassesWithUnitTwiddlesAreDftsOfBitReversedLegs) {
    for (const FftKernelSetTable* set : runnableSets()) {
        const int g = set->groupWidth;
        // Two runs of g positions and three groups make the pass step both within a leg and from
        // one group to the next.
        const int32_t u = 2 * g, groups = 3;
        for (int radix : {4, 8}) {
            std::vector<double> ones = passTable(u, radix - 1, g, std::vector<Cx>(size_t(u), Cx(1, 0)));
            for (bool inverse : {false, true}) {
                SCOPED_TRACE(testing::Message() << set->name << " radix " << radix << (inverse ? " inverse" : ""));
                const size_t count = size_t(groups) * size_t(radix) * size_t(u);
                const std::vector<double> x = randomSignal(2 * count, 90 + uint32_t(radix));
                Scratch block(2 * count, 0), tw(ones.size(), 0);
                std::copy(x.begin(), x.end(), block.p);
                std::copy(ones.begin(), ones.end(), tw.p);
                auto pass = radix == 4 ? (inverse ? set->radix4PassInv : set->radix4PassFwd)
                                       : (inverse ? set->radix8PassInv : set->radix8PassFwd);
                pass(block.p, block.p, u, groups, tw.p);
                const int bits = radix == 4 ? 2 : 3;
                for (int32_t k = 0; k < groups; ++k) {
                    for (int32_t p = 0; p < u; ++p) {
                        std::vector<Cx> legs(static_cast<size_t>(radix));
                        for (int l = 0; l < radix; ++l) {
                            // Leg l enters as input rev(l): for radix 4 the legs 0, 1, 2, 3 are
                            // inputs 0, 2, 1, 3. With g = 2 and u = 4, position 3 of leg 2 in
                            // group 1 is value 16 + 8 + 3 = 27, whose parts are at doubles 53 and
                            // 55.
                            legs[reverseBits(uint32_t(l), bits)] = splitValue(x.data(), size_t(k * radix * u + l * u + p), g);
                        }
                        const std::vector<Cx> want = fftwComplex(legs, inverse ? 1 : -1);
                        for (int q = 0; q < radix; ++q) {
                            // Outputs come out in natural order, bin q on leg q, and remain in the
                            // split layout.
                            const Cx got = splitValue(block.p, size_t(k * radix * u + q * u + p), g);
                            ASSERT_LE(std::abs(got - want[size_t(q)]), 1e-14) << k << " " << p << " " << q;
                        }
                    }
                }
                // No groups: nothing moves.
                std::copy(x.begin(), x.end(), block.p);
                pass(block.p, block.p, u, 0, tw.p);
                EXPECT_EQ(0, std::memcmp(block.p, x.data(), 16 * count));
            }
        }
    }
}

// ---- column block transform --------------------------------------------------------

TEST(FftLargeBlocks, BlockTransformOfEverySizeFromBitReversedInput) {
    for (const FftKernelSetTable* set : runnableSets()) {
        const int32_t lowest = set->groupWidth == 4 ? 11 : 4;
        for (int32_t b = lowest; b <= set->leafLimit; ++b) {
            if (set->setId == 1 && b == 6) continue;  // no plan for 64 points in this set
            SCOPED_TRACE(testing::Message() << set->name << " 2^" << b);
            const size_t n = size_t(1) << b;
            BlockTwiddles tw(*set, b);
            const std::vector<Cx> x = randomComplex(n, 40 + uint32_t(b));
            for (int dir : {-1, 1}) {
                const std::vector<Cx> want = fftwComplex(x, dir);
                std::vector<double> aligned;
                for (size_t offset : {size_t(0), size_t(8)}) {
                    Scratch data(2 * n, offset), work(2 * n, 0);
                    for (size_t i = 0; i < n; ++i) {
                        // The block expects its input in bit-reversed places and delivers natural
                        // order. For 16 points, place 1 receives x[8].
                        const Cx v = x[reverseBits(uint32_t(i), b)];
                        data.p[2 * i] = v.real(), data.p[2 * i + 1] = v.imag();
                    }
                    (dir < 0 ? set->complexBlockFwd : set->complexBlockInv)(data.p, int64_t(n), tw.table.p,
                                                                            reinterpret_cast<uint8_t*>(work.p));
                    std::vector<Cx> got(n);
                    // The input was written as interleaved pairs, but the result comes back in
                    // split groups, so it has to be read through splitValue.
                    for (size_t i = 0; i < n; ++i) got[i] = splitValue(data.p, i, set->groupWidth);
                    // The limit grows with b, that is with the logarithm of the size: 4e-14 at 16
                    // points, 1.1e-13 at 2048.
                    EXPECT_LE(complexDeviation(got, want), 1e-14 * b);
                    // Off the vector alignment the result is the same, bit for bit.
                    if (offset == 0) aligned.assign(data.p, data.p + 2 * n);
                    else EXPECT_EQ(0, std::memcmp(aligned.data(), data.p, 16 * n));
                }
            }
        }
    }
}

TEST(FftLargeBlocks, BlockTransformUsesTheWorkBufferOnlyOffTheVectorAlignment) {
    // At every offset the same bits. The work buffer serves (and is written
    // over its 16 n bytes) only when the block is off the set's vector
    // alignment; an aligned block runs with no work buffer at all.
    for (const FftKernelSetTable* set : runnableSets()) {
        const int32_t b = set->groupWidth == 4 ? 12 : 11;
        SCOPED_TRACE(set->name);
        const size_t n = size_t(1) << b;
        BlockTwiddles tw(*set, b);
        const std::vector<Cx> x = randomComplex(n, 77);
        for (int dir : {-1, 1}) {
            std::vector<double> first;
            for (size_t offset : {size_t(0), size_t(8), size_t(16), size_t(24)}) {
                SCOPED_TRACE(offset);
                // A vector has groupWidth doubles. With two of them (16 bytes) the offsets 8 and
                // 24 are off alignment; with four (32 bytes) 8, 16 and 24 are. In the other cases
                // the kernel gets a null work pointer and would crash if it wrote there.
                const bool offAlignment = offset % (8 * size_t(set->groupWidth)) != 0;
                Scratch data(2 * n, offset), work(2 * n + 8, 0);
                // -3.0 marks untouched doubles. The 8 doubles beyond the 2n usable ones catch a
                // write past the end.
                std::fill(work.p, work.p + 2 * n + 8, -3.0);
                // The input is not put in bit-reversed order, since this test compares only the
                // bits of one alignment with those of another.
                for (size_t i = 0; i < n; ++i) data.p[2 * i] = x[i].real(), data.p[2 * i + 1] = x[i].imag();
                (dir < 0 ? set->complexBlockFwd : set->complexBlockInv)(
                    data.p, int64_t(n), tw.table.p, offAlignment ? reinterpret_cast<uint8_t*>(work.p) : nullptr);
                if (offset == 0) {
                    first.assign(data.p, data.p + 2 * n);
                } else {
                    EXPECT_EQ(0, std::memcmp(first.data(), data.p, 16 * n));
                }
                if (offAlignment) {
                    // Nearly every mark must be gone: at n = 2048 fewer than 32 of the 4096
                    // doubles may still read -3.
                    EXPECT_LT(size_t(std::count(work.p, work.p + 2 * n, -3.0)), n / 64);
                }
                EXPECT_EQ(work.p[2 * n], -3.0);  // nothing beyond the 16 n bytes
            }
        }
    }
}

// ---- real transforms of the large orders -------------------------------------

// The sanitizer build runs ten times slower: it keeps the orders around
// the thresholds and leaves the biggest to the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t kHighestFftwOrder = 19;
#else
constexpr int32_t kHighestFftwOrder = 22;
#endif

// Each set joins at its own first large order. Signal, spectrum and inverse from FFTW are computed
// once per order, and both kernel directions are checked out of place and in place.
TEST(FftLargeOrder, EveryOrderUpTo22EqualsFftwInAndOutOfPlace) {
    const std::vector<const FftKernelSetTable*> sets = runnableSets();
    // 28 lies above every order this test runs, so it only serves as a start for the minimum.
    int32_t lowest = 28;
    for (const FftKernelSetTable* set : sets) lowest = std::min(lowest, firstLargeOrder(*set));
    std::vector<double> out, inPlace, back, backInPlace;
    for (std::vector<double>* v : {&out, &inPlace, &back, &backInPlace}) v->reserve(size_t(1) << kHighestFftwOrder);
    for (int32_t order = lowest; order <= kHighestFftwOrder; ++order) {
        // One signal and its FFTW spectrum per order, shared by the sets.
        const size_t n = size_t(1) << order;
        const std::vector<double> x = randomSignal(n, 300 + uint32_t(order));
        FftwReal fftw(n);
        const std::vector<double> want = fftw.forward(x);
        const std::vector<double> wantBack = fftw.inverse(want);
        for (const FftKernelSetTable* set : sets) {
            if (order < firstLargeOrder(*set)) continue;
            SCOPED_TRACE(testing::Message() << set->name << " order " << order);
            // All plans share the same memory, so the plan of the previous set is dead once this
            // one is built.
            BigPlan plan(*set, order);
            ASSERT_TRUE(plan.ok);
            out.resize(n), inPlace.assign(x.begin(), x.end());
            // The work pointer goes in as it was allocated, without alignUp; the spare bytes that
            // BigPlan adds leave room for rounding inside the driver.
            ASSERT_EQ(set->realForward(x.data(), out.data(), plan.spec, plan.work), 0);
            ASSERT_EQ(set->realForward(inPlace.data(), inPlace.data(), plan.spec, plan.work), 0);
            EXPECT_LE(relativeDeviation(out.data(), want), 1e-11);
            EXPECT_EQ(0, std::memcmp(out.data(), inPlace.data(), 8 * n));

            // Inverse of FFTW's spectrum, so that both sides start alike.
            back.resize(n), backInPlace.assign(want.begin(), want.end());
            ASSERT_EQ(set->realInverse(want.data(), back.data(), plan.spec, plan.work), 0);
            ASSERT_EQ(set->realInverse(backInPlace.data(), backInPlace.data(), plan.spec, plan.work), 0);
            EXPECT_LE(relativeDeviation(back.data(), wantBack), 1e-11);
            EXPECT_EQ(0, std::memcmp(back.data(), backInPlace.data(), 8 * n));
        }
    }
}

// The unscaled forward result from ordinary vectors is the reference for the other checks: shifted
// buffers must give its bits, and the scaled plan must give its values divided by N.
TEST(FftLargeOrder, ScalingAlignmentAndImpulsesOnTheFirstLargeOrder) {
    for (const FftKernelSetTable* set : runnableSets()) {
        const int32_t order = firstLargeOrder(*set);
        SCOPED_TRACE(testing::Message() << set->name << " order " << order);
        const size_t n = size_t(1) << order;
        const std::vector<double> x = randomSignal(n, 500 + uint32_t(order));
        std::vector<double> plain(n), scaled(n), back(n);
        {
            // Each plan sits in a block of its own, because building the next one reuses the
            // memory of the one before.
            BigPlan plan(*set, order);
            ASSERT_TRUE(plan.ok);
            ASSERT_EQ(set->realForward(x.data(), plain.data(), plan.spec, plan.work), 0);
            // Data 8 bytes off the vector alignment: every segment goes
            // through the work buffer, with the same bits.
            for (size_t offset : {size_t(8), size_t(16)}) {
                // 16 bytes is a vector boundary for a set with groups of two, but not for one with
                // groups of four, so the second offset tests different paths in different sets.
                Scratch src(n, offset), dst(n, offset);
                std::copy(x.begin(), x.end(), src.p);
                ASSERT_EQ(set->realForward(src.p, dst.p, plan.spec, plan.work), 0);
                EXPECT_EQ(0, std::memcmp(dst.p, plain.data(), 8 * n)) << offset;
                ASSERT_EQ(set->realForward(src.p, src.p, plan.spec, nullptr), 0);  // a work buffer of its own
                EXPECT_EQ(0, std::memcmp(src.p, plain.data(), 8 * n)) << offset;
            }
            // An impulse at 1: X(k) = e^(-2 pi i k / N), in natural order.
            std::vector<double> impulse(n, 0.0), y(n);
            impulse[1] = 1;
            ASSERT_EQ(set->realForward(impulse.data(), y.data(), plan.spec, plan.work), 0);
            EXPECT_NEAR(y[0], 1.0, 1e-15);
            // The second packed value is R(N/2), where the impulse at 1 gives e^(-i pi) = -1.
            EXPECT_NEAR(y[1], -1.0, 1e-15);
            double err = 0;
            for (size_t k = 1; k < n / 2; ++k) {
                const double angle = 6.283185307179586 * double(k) / double(n);
                // I(k) is -sin(angle), so adding the sine leaves only the error. k starts at 1
                // because the first pair holds two real bins.
                err = std::max(err, std::fabs(y[2 * k] - std::cos(angle)) + std::fabs(y[2 * k + 1] + std::sin(angle)));
            }
            EXPECT_LE(err, 1e-14);
        }
        {
            // Forward scaled by 1/N: the segments are scaled once each.
            BigPlan plan(*set, order, scaleForwardByN);
            ASSERT_TRUE(plan.ok);
            ASSERT_EQ(set->realForward(x.data(), scaled.data(), plan.spec, plan.work), 0);
            for (size_t i = 0; i < n; ++i) ASSERT_NEAR(scaled[i], plain[i] / double(n), 1e-16 * 64) << i;
        }
        {
            // 1/sqrt(N) both ways returns the input.
            BigPlan plan(*set, order, scaleBySqrtN);
            ASSERT_TRUE(plan.ok);
            ASSERT_EQ(set->realForward(x.data(), back.data(), plan.spec, plan.work), 0);
            // The inverse runs in place on the forward result, with the same plan.
            ASSERT_EQ(set->realInverse(back.data(), back.data(), plan.spec, plan.work), 0);
            for (size_t i = 0; i < n; ++i) ASSERT_NEAR(back[i], x[i], 1e-13) << i;
        }
    }
}

// A pure cosine puts all its energy into one bin, so the wanted spectrum is known without a
// reference transform of this size.
TEST(FftLargeOrder, OneCosineAtOrder24) {
    // 16 Mi points: the copy-first out-of-place bit reversal of the sets with
    // tiles read from the source up to m 21 or 22, and Sse2's nested level.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "order 24 takes half a minute under the sanitizer; the plain build runs it";
#endif
    constexpr int32_t order = 24;
    constexpr size_t n = size_t(1) << order, bin = 123457;
    std::vector<double> x, out, inPlace;
    try {
        x.resize(n), out.resize(n), inPlace.resize(n);
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "not enough memory for three buffers of 2^24 doubles";
    }
    // The phase is reduced modulo n in integers before the conversion. The product j * bin reaches
    // about 2e12, and reducing it exactly keeps the angle within one turn, so no accuracy is lost.
    for (size_t j = 0; j < n; ++j) x[j] = std::cos(6.283185307179586 * double((j * bin) % n) / double(n));
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        BigPlan plan(*set, order);
        // GTEST_SKIP returns from the whole test, so the sets after this one are not run either.
        if (!plan.ok) GTEST_SKIP() << "not enough memory for the spec of order 24";
        inPlace = x;
        ASSERT_EQ(set->realForward(x.data(), out.data(), plan.spec, plan.work), 0);
        ASSERT_EQ(set->realForward(inPlace.data(), inPlace.data(), plan.spec, plan.work), 0);
        EXPECT_EQ(0, std::memcmp(out.data(), inPlace.data(), 8 * n));
        // R(bin) = N/2, everything else 0.
        double err = 0;
        // The real part of a bin is at twice its number: R(123457) is at index 246914 and must be
        // 8388608.
        for (size_t i = 0; i < n; ++i) err = std::max(err, std::fabs(out[i] - (i == 2 * bin ? double(n / 2) : 0.0)));
        EXPECT_LE(err / double(n / 2), 1e-11);
        // Back: N times the cosine.
        ASSERT_EQ(set->realInverse(out.data(), out.data(), plan.spec, plan.work), 0);
        err = 0;
        for (size_t j = 0; j < n; ++j) err = std::max(err, std::fabs(out[j] - double(n) * x[j]));
        EXPECT_LE(err / double(n), 1e-11);
    }
}

}  // namespace
}  // namespace dax::fftTest
