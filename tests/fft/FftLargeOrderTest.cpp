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

uint32_t reverseBits(uint32_t i, int32_t bits) {
    uint32_t r = 0;
    for (int32_t b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    return r;
}

// Every value distinct and exactly representable: value i holds (i, -i - 1).
std::vector<double> indexedValues(size_t count) {
    std::vector<double> v(2 * count);
    for (size_t i = 0; i < count; ++i) v[2 * i] = double(i), v[2 * i + 1] = -double(i) - 1;
    return v;
}

// A spec of one order built by one set, with its memory. Allocation failures
// are reported (ok false), not thrown, so that big orders can be skipped.
struct BigPlan {
    std::unique_ptr<uint8_t[]> specMem, initMem, work;
    FftSpec* spec = nullptr;
    bool ok = false;
    BigPlan(const FftKernelSetTable& set, int32_t order, int32_t flag = scaleNone) {
        int32_t specSize = 0, initSize = 0, workSize = 0;
        if (set.realGetSizes(order, flag, 1, &specSize, &initSize, &workSize) != 0) return;
        specMem.reset(new (std::nothrow) uint8_t[size_t(specSize)]);
        initMem.reset(new (std::nothrow) uint8_t[size_t(initSize) + 1]);
        work.reset(new (std::nothrow) uint8_t[size_t(workSize) + 64]);
        if (!specMem || !initMem || !work) return;
        ok = set.realInit(&spec, order, flag, 1, specMem.get(), initMem.get()) == 0;
        initMem.reset();
    }
};

// FFTW's packed real spectrum (R0, R(N/2), R(k), I(k)) and its inverse.
struct FftwReal {
    size_t n;
    double* in;
    fftw_complex* spectrum;
    explicit FftwReal(size_t size) : n(size) {
        in = fftw_alloc_real(n);
        spectrum = fftw_alloc_complex(n / 2 + 1);
    }
    ~FftwReal() {
        fftw_free(in);
        fftw_free(spectrum);
    }
    std::vector<double> forward(const std::vector<double>& x) {
        fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), in, spectrum, FFTW_ESTIMATE);
        std::copy(x.begin(), x.end(), in);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        std::vector<double> packed(n);
        packed[0] = spectrum[0][0];
        packed[1] = spectrum[n / 2][0];
        for (size_t k = 1; k < n / 2; ++k) packed[2 * k] = spectrum[k][0], packed[2 * k + 1] = spectrum[k][1];
        return packed;
    }
    std::vector<double> inverse(const std::vector<double>& packed) {
        fftw_plan plan = fftw_plan_dft_c2r_1d(int(n), spectrum, in, FFTW_ESTIMATE);
        spectrum[0][0] = packed[0], spectrum[0][1] = 0;
        spectrum[n / 2][0] = packed[1], spectrum[n / 2][1] = 0;
        for (size_t k = 1; k < n / 2; ++k) spectrum[k][0] = packed[2 * k], spectrum[k][1] = packed[2 * k + 1];
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        return std::vector<double>(in, in + n);
    }
};

double relativeDeviation(const double* got, const std::vector<double>& want) {
    double peak = 0, err = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        peak = std::max(peak, std::fabs(want[i]));
        err = std::max(err, std::fabs(want[i] - got[i]));
    }
    return err / peak;
}

int32_t firstLargeOrder(const FftKernelSetTable& set) {
    return set.midMaxOrder + 1;
}

// Complex DFT by FFTW; sign -1 forward.
std::vector<Cx> fftwComplex(const std::vector<Cx>& x, int sign) {
    const int n = int(x.size());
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
    const size_t base = (i / size_t(g)) * 2 * size_t(g) + i % size_t(g);
    return Cx(data[base], data[base + size_t(g)]);
}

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
    Scratch(size_t doubles, size_t offset) : mem(8 * doubles + 128) {
        p = reinterpret_cast<double*>(((reinterpret_cast<uintptr_t>(mem.data()) + 63) & ~uintptr_t(63)) + offset);
    }
};

// The twiddle stream of the block transform of 2^b points, as the set builds it.
struct BlockTwiddles {
    Scratch sine, table;
    BlockTwiddles(const FftKernelSetTable& set, int32_t b)
        : sine((size_t(1) << b) / 2 + 64, 0), table(2 * (size_t(1) << b) + 64, 0) {
        set.initSineTable(b + 1, reinterpret_cast<uint8_t*>(sine.p));
        set.initTwiddles(b, sine.p, b + 1, reinterpret_cast<uint8_t*>(table.p));
    }
};

// ---- permutations, gather and scatter ---------------------------------------------

TEST(FftLargeBlocks, DirectPermutationsAreExactBitReversals) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t m : {4, 9, 16, 17, 18}) {
            SCOPED_TRACE(testing::Message() << set->name << " m " << m);
            const size_t count = size_t(1) << m;
            Scratch table(count / 2 + 64, 0);
            set->initBitRevTable(m, reinterpret_cast<uint8_t*>(table.p));
            const int32_t* t = reinterpret_cast<const int32_t*>(table.p);
            const std::vector<double> values = indexedValues(count);
            for (size_t offset : {size_t(0), size_t(8)}) {
                Scratch a(2 * count, offset), b(2 * count, offset);
                std::memcpy(a.p, values.data(), 16 * count);
                set->bitRevPermuteInPlace(a.p, int64_t(count), t);
                set->bitRevPermuteCopy(values.data(), b.p, int64_t(count), t);
                for (size_t i = 0; i < count; ++i) {
                    const double want = double(reverseBits(uint32_t(i), m));
                    ASSERT_EQ(a.p[2 * i], want) << i;
                    ASSERT_EQ(a.p[2 * i + 1], -want - 1) << i;
                    ASSERT_EQ(b.p[2 * i], want) << i;
                    ASSERT_EQ(b.p[2 * i + 1], -want - 1) << i;
                }
            }
        }
    }
}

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
            for (int32_t k = 0; k < lines; ++k) std::fill(data.p + 2 * (k * stride + 4), data.p + 2 * (k * stride + 4 + count), 0.0);
            set->scatterBlock(data.p + 2 * 4, buf.p, stride, lines, count, 0);
            EXPECT_EQ(0, std::memcmp(data.p, values.data(), 16 * total));
            // With conversion, each group of g values leaves the split layout.
            set->scatterBlock(data.p + 2 * 4, buf.p, stride, lines, count, 1);
            for (int32_t k = 0; k < lines; ++k) {
                for (int32_t c = 0; c < count; ++c) {
                    const Cx want = splitValue(buf.p + 2 * k * count, size_t(c), g);
                    const double* at = data.p + 2 * (k * stride + 4 + c);
                    ASSERT_EQ(at[0], want.real());
                    ASSERT_EQ(at[1], want.imag());
                }
            }
            for (int32_t k = 0; k + 1 < lines; ++k) {  // the gaps between lines stay untouched
                ASSERT_EQ(0, std::memcmp(data.p + 2 * (k * stride + 4 + count), values.data() + 2 * (k * stride + 4 + count),
                                         16 * size_t(stride - count)));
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
                        const Cx v = x[reverseBits(uint32_t(i), b)];
                        data.p[2 * i] = v.real(), data.p[2 * i + 1] = v.imag();
                    }
                    (dir < 0 ? set->complexBlockFwd : set->complexBlockInv)(data.p, int64_t(n), tw.table.p,
                                                                            reinterpret_cast<uint8_t*>(work.p));
                    std::vector<Cx> got(n);
                    for (size_t i = 0; i < n; ++i) got[i] = splitValue(data.p, i, set->groupWidth);
                    EXPECT_LE(complexDeviation(got, want), 1e-14 * b);
                    // Off the vector alignment the result is the same, bit for bit.
                    if (offset == 0) aligned.assign(data.p, data.p + 2 * n);
                    else EXPECT_EQ(0, std::memcmp(aligned.data(), data.p, 16 * n));
                }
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

TEST(FftLargeOrder, EveryOrderUpTo22EqualsFftwInAndOutOfPlace) {
    const std::vector<const FftKernelSetTable*> sets = runnableSets();
    int32_t lowest = 28;
    for (const FftKernelSetTable* set : sets) lowest = std::min(lowest, firstLargeOrder(*set));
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
            BigPlan plan(*set, order);
            ASSERT_TRUE(plan.ok);
            std::vector<double> out(n), inPlace = x;
            ASSERT_EQ(set->realForward(x.data(), out.data(), plan.spec, plan.work.get()), 0);
            ASSERT_EQ(set->realForward(inPlace.data(), inPlace.data(), plan.spec, plan.work.get()), 0);
            EXPECT_LE(relativeDeviation(out.data(), want), 1e-11);
            EXPECT_EQ(0, std::memcmp(out.data(), inPlace.data(), 8 * n));

            // Inverse of FFTW's spectrum, so that both sides start alike.
            std::vector<double> back(n), backInPlace = want;
            ASSERT_EQ(set->realInverse(want.data(), back.data(), plan.spec, plan.work.get()), 0);
            ASSERT_EQ(set->realInverse(backInPlace.data(), backInPlace.data(), plan.spec, plan.work.get()), 0);
            EXPECT_LE(relativeDeviation(back.data(), wantBack), 1e-11);
            EXPECT_EQ(0, std::memcmp(back.data(), backInPlace.data(), 8 * n));
        }
    }
}

}  // namespace
}  // namespace dax::fftTest
