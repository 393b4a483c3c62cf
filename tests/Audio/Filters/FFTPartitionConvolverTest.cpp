// The partitioned convolver: the planner's layouts, the delay of one first
// block, priming for a constant input, independence from the call sizes, and
// the output against direct convolution in long double for kernels of 1 to
// 100,000 taps; the plan pool.
#include "Audio/Filters/FFTPartitionConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace dax;

namespace {

// Holds the pool, its row and the convolver for one run. fftInitDispatch() comes first, before a
// convolver is built, and a new Rig starts without history.
struct Rig {
    Rig()
    {
        fftInitDispatch();
        bufferPoolInit(pool);
        row = bufferPoolGetRow(pool, 0);
    }
    ~Rig()
    {
        // The destructor's body runs before the members are destroyed, so without this call the
        // convolver would outlive the pool whose row it was built on.
        conv.clear();
        bufferPoolDestroy(pool);
    }
    // The whole input in calls of the given sizes (cycled).
    std::vector<double> run(const std::vector<double>& in, const std::vector<int32_t>& sizes)
    {
        // The fill of -99 makes samples that process() does not write stand out.
        std::vector<double> out(in.size(), -99.0);
        size_t at = 0, k = 0;
        while (at < in.size()) {
            const size_t n = std::min(in.size() - at, size_t(sizes[k++ % sizes.size()]));
            conv.process(in.data() + at, out.data() + at, int32_t(n));
            at += n;
        }
        return out;
    }
    AudioBufferPool pool;
    AudioPoolRow* row;
    CFFTPartitionConvolver conv;
};

std::vector<double> noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(gen);
    return v;
}

std::vector<ConvStageLayout> plan(int32_t first, int32_t taps)
{
    // Eleven entries are enough for one stage per power of two from 16 to 16384, the range of
    // block sizes.
    ConvStageLayout l[11];
    const int32_t n = planConvolverStages(first, taps, l);
    return std::vector<ConvStageLayout>(l, l + n);
}

std::string text(const std::vector<ConvStageLayout>& l)
{
    std::string s;
    for (const ConvStageLayout& e : l)
        s += std::to_string(e.blockSize) + "x" + std::to_string(e.partitions) + " ";
    return s;
}

// y[n] = sum h[k] x[n - delay - k], the input taken as x[0] before the start.
long double direct(const std::vector<double>& h, const std::vector<double>& x, long n, long delay)
{
    long double sum = 0.0L;
    for (long k = 0; k < long(h.size()); ++k) {
        // Positions before the start read x[0] because the convolver primes itself with its first
        // input sample. With zeros there, the early outputs that still reach back before the start
        // would differ.
        const long i = n - delay - k;
        sum += (long double)h[size_t(k)] * (long double)x[size_t(i < 0 ? 0 : i)];
    }
    return sum;
}

} // namespace

TEST(ConvolverPlan, LayoutsOfTheWorkedExamples)
{
    // The text means three blocks of 64 taps, then two of 256: 192 + 512 = 704 covers 597. In
    // these layouts a larger stage starts at its block size minus the first block, here 256 - 64 =
    // 192, because it must first collect a whole block and the first block's delay is already
    // allowed for.
    EXPECT_EQ(text(plan(64, 597)), "64x3 256x2 ");
    EXPECT_EQ(text(plan(128, 2401)), "128x3 512x4 ");
    EXPECT_EQ(text(plan(128, 661)), "128x6 ");
    EXPECT_EQ(text(plan(64, 100000)), "64x3 256x3 1024x15 16384x6 ");
    EXPECT_EQ(text(plan(64, 1)), "64x1 ");
    EXPECT_EQ(text(plan(64, 0)), "");
    // 16384 is the largest block size, so there is a single stage with the taps rounded up to
    // whole blocks: 16385 taps take 2.
    for (int32_t taps : {1, 16384, 16385, 100000})
        EXPECT_EQ(text(plan(16384, taps)), "16384x" + std::to_string((taps + 16383) / 16384) + " ");
    // First block sizes outside the planner's range are brought into it.
    EXPECT_EQ(text(plan(1 << 20, 20000)), text(plan(16384, 20000)));
    EXPECT_EQ(text(plan(3, 100)), text(plan(16, 100)));
    EXPECT_EQ(text(plan(100, 661)), text(plan(128, 661)));
}

TEST(Convolver, OneTapDelaysByTheFirstBlock)
{
    Rig r;
    const double tap = 0.75;
    r.conv.init(r.row, 64, &tap, 1);
    ASSERT_EQ(r.conv.stages.count, 1);
    EXPECT_EQ(r.conv.stages[0]->partitionCount, 1);
    std::vector<double> in(300, 0.0);
    in[10] = 1.0;
    in[100] = -2.0;
    const std::vector<double> out = r.run(in, {300});
    for (size_t i = 0; i < out.size(); ++i) {
        // Each impulse moves by the first block of 64 and is scaled by 0.75: the 1 at 10 lands on
        // 74, and the -2 at 100 becomes -1.5 at 164.
        const double expected = i == 74 ? 0.75 : i == 164 ? -1.5 : 0.0;
        ASSERT_NEAR(out[i], expected, 1e-15) << i;
    }
}

TEST(Convolver, ConstantInputGivesConstantOutputFromTheFirstSample)
{
    Rig r;
    const std::vector<double> h = noise(2401, 7);
    double sum = 0.0;
    for (double v : h)
        sum += v;
    r.conv.init(r.row, 128, h.data(), int32_t(h.size()));
    // Calls of 333 samples do not line up with blocks of 128, so block edges fall inside the
    // calls.
    const std::vector<double> out = r.run(std::vector<double>(5000, 0.3), {333});
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 0.3 * sum, 1e-12) << i;
    // Primed again: the new constant from the next call's first sample on.
    r.conv.requestPriming();
    // Without the new priming, the old 0.3 would still be in the history and mix into the first
    // 128 + 2400 outputs.
    const std::vector<double> again = r.run(std::vector<double>(700, -1.0), {64});
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_NEAR(again[i], -sum, 1e-12) << i;
}

TEST(Convolver, CallSizesDoNotChangeTheOutput)
{
    const std::vector<double> h = noise(597, 8), x = noise(1000, 9);
    std::vector<double> whole;
    {
        Rig r;
        r.conv.init(r.row, 64, h.data(), int32_t(h.size()));
        whole = r.run(x, {1000});
    }
    Rig r;
    r.conv.init(r.row, 64, h.data(), int32_t(h.size()));
    // The comparison is exact, so blocks must be cut by their position in the stream and not by
    // call. The calls of 1 and 7 leave the first block partly filled.
    EXPECT_EQ(r.run(x, {1, 7, 992}), whole);
}

TEST(Convolver, MatchesDirectConvolution)
{
    struct Case {
        int32_t taps;
        int32_t first;
        size_t samples;
        size_t checked; // output samples compared (spread over the run)
    };
    // Each run is longer than its kernel plus the first block, such as 140000 samples against
    // 100000 + 64, so the later outputs use the whole kernel on real input.
    const Case cases[] = {{1, 16, 3000, 3000}, {37, 64, 3000, 3000}, {597, 64, 6000, 6000},
        {661, 128, 6000, 6000}, {2401, 128, 12000, 12000}, {5000, 1024, 20000, 4000}, {20000, 256, 60000, 1500},
        {100000, 64, 140000, 1200}};
    std::mt19937 sizes(11);
    for (const Case& c : cases) {
        const std::vector<double> h = noise(size_t(c.taps), unsigned(c.taps)), x = noise(c.samples, 12);
        Rig r;
        r.conv.init(r.row, c.first, h.data(), c.taps);
        std::vector<int32_t> calls;
        for (int k = 0; k < 64; ++k)
            calls.push_back(1 + int32_t(sizes() % 1500));
        const std::vector<double> out = r.run(x, calls);
        double worst = 0.0, peak = 0.0;
        // Direct convolution costs one product per tap for each output, so the long runs are only
        // sampled: 140000 / 1200 gives a step of 116.
        const size_t step = c.samples / c.checked;
        for (size_t n = 0; n < c.samples; n += step) {
            const long double y = direct(h, x, long(n), c.first);
            worst = std::max(worst, double(std::fabs((long double)out[n] - y)));
            peak = std::max(peak, double(std::fabs(y)));
        }
        EXPECT_LT(worst, 1e-12 * peak) << c.taps << " taps, first block " << c.first;
    }
}

TEST(Convolver, RebuildsKeepStagesOfTheSameSize)
{
    Rig r;
    const std::vector<double> a = noise(2401, 1), b = noise(2401, 2);
    r.conv.init(r.row, 128, a.data(), 2401);
    ConvolutionStage* first = r.conv.stages[0];
    FftPlan* plan = first->plan;
    r.conv.init(r.row, 128, b.data(), 2401);
    EXPECT_EQ(r.conv.stages[0], first);
    EXPECT_EQ(r.conv.stages[0]->plan, plan) << "the plan is kept";
    const std::vector<double> x = noise(4000, 3);
    const std::vector<double> out = r.run(x, {100});
    // The rebuilt convolver must equal a new one exactly, so nothing of the first kernel may
    // survive in the stages it keeps.
    Rig fresh;
    fresh.conv.init(fresh.row, 128, b.data(), 2401);
    EXPECT_EQ(fresh.run(x, {100}), out);
    r.conv.init(r.row, 128, nullptr, 0);
    EXPECT_EQ(r.conv.stages.count, 0);
}

TEST(FftPlans, AcquiredPlansAreNotSharedAndReturnToThePool)
{
    fftInitDispatch();
    FftPlan* a = fftPlanAcquire(9);
    FftPlan* b = fftPlanAcquire(9);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->length, 512);
    EXPECT_EQ(a->scale, 1.0 / 512);
    ASSERT_NE(a->spec, nullptr);
    EXPECT_EQ(a->spec->order, 9);
    fftPlanRelease(b);
    // a is still in use, so the pool must hand out the released b again. This acquires b a second
    // time, which the last release below balances.
    EXPECT_EQ(fftPlanAcquire(9), b);
    fftPlanRelease(a);
    fftPlanRelease(b);
    EXPECT_EQ(fftPlanAcquire(31), nullptr);
    EXPECT_EQ(fftPlanAcquire(-1), nullptr);
}
