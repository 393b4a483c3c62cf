// The FIR filter module in fixture graphs: latencies with and without the
// zero-latency split, the output against direct convolution of the designed
// kernel, primed histories, several kernels convolved into one, the
// partition exponent held to its range, a measured response against the
// kernel's, and the cases that pass the input through.
#include "Audio/Filters/AudioFilterFIRGen.h"
#include "Audio/Processes/ModFilterFIR.h"
#include "Core/ObjectTestSupport.h"
#include "FilterGraphSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using namespace dax;
using namespace graphtest;

namespace {

// Takes slot 0 of terminal "f" and returns its current module, or null when the node is no
// terminal, has no slots or holds another kind of module. The graph keeps the module, so the
// pointer must not outlive the harness.
CModFilterFIRModule* moduleOf(GraphHarness& h)
{
    auto* t = dynamic_cast<CAudioProcessTerminalBase*>(h.find({"f"}));
    return t && t->slots.count ? dynamic_cast<CModFilterFIRModule*>(t->slots[0]->current) : nullptr;
}

// The same seed gives the same samples on each call, so two graphs can be fed equal input from
// separate calls.
Samples noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    Samples v(n);
    for (double& x : v)
        x = d(gen);
    return v;
}

// y[n] = sum h[k] x[n - delay - k], the input taken as x[0] before the start.
double direct(const double* h, int32_t taps, const Samples& x, long n, long delay)
{
    long double sum = 0.0L;
    for (long k = 0; k < taps; ++k) {
        const long i = n - delay - k;
        // An index before the start reads x[0], which is how a history primed with the first
        // sample behaves. With delay 128, output 0 is x[0] times the sum of the taps.
        sum += (long double)h[k] * (long double)x[size_t(i < 0 ? 0 : i)];
    }
    return double(sum);
}

Samples runBlocks(GraphHarness& h, const Samples& x, size_t block)
{
    Samples out;
    // The graph keeps its state from one call to the next, so the joined output is one continuous
    // run. The last block may be shorter: 6000 samples in blocks of 512 make eleven full blocks
    // and one of 368.
    for (size_t at = 0; at < x.size(); at += block) {
        const Samples part = h.runMono(Samples(x.begin() + long(at), x.begin() + long(std::min(at + block, x.size()))));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace

TEST(FIRModule, PartitionedKernelDelaysByHalfItsLengthAndOnePartition)
{
    FilterGraph h("fir", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    const Samples x = noise(6000, 1);
    const Samples y = runBlocks(h, x, 512);
    CModFilterFIRModule* m = moduleOf(h);
    ASSERT_NE(m, nullptr);
    // 0.015 s at 44.1 kHz is 661.5 samples and gives 661 taps; at the graph's own 48 kHz it would
    // be 720.
    ASSERT_EQ(m->kernelLength, 661) << "designed at 44.1 kHz (fixsr)";
    EXPECT_EQ(m->partitionSize, 128);
    // The middle of 661 taps is tap 330, the kernel's own delay; the partitioned convolution adds
    // one partition of 128, so 458 in all.
    EXPECT_EQ(m->outputs[0].latency, 330 + 128);
    // A low-pass whose cutoff is a quarter of its design rate has the middle tap 2 * 11025 / 44100
    // = 0.5.
    EXPECT_EQ(m->kernel()[330], 0.5);
    double worst = 0.0;
    // Each check sums 661 products, so only every seventh sample is compared. As 7 shares no
    // factor with 128, the checks still fall on every position within a partition. The delay
    // passed is 128 alone, because the 330 samples are already part of the taps.
    for (long n = 0; n < long(x.size()); n += 7)
        worst = std::max(worst, std::fabs(y[size_t(n)] - direct(m->kernel(), 661, x, n, 128)));
    EXPECT_LT(worst, 1e-12);
}

TEST(FIRModule, PreparedAgainFromTheSameInputsTheKernelStands)
{
    // What prepares the module again without changing what its kernel is
    // made from keeps the kernel; the channels start from rest all the
    // same, to the bit as those of a module that had run on silence.
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*change)(GraphHarness&);
        // Expected number of designs over the whole run, the first included: 1 means the kernel
        // was kept, 2 that it was made once more.
        int32_t designs;
    };
    const Case cases[] = {
        {"the input's latency", [](GraphHarness& h) { h.setInputFormat(1, 48000.0, 5); }, 1},
        {"the input's rate, the kernel made at 44.1 kHz", [](GraphHarness& h) { h.setInputFormat(1, 96000.0); }, 1},
        {"a value set again as it stands", [](GraphHarness& h) { h.set("f.length", 0, {0.015}); }, 1},
        {"a value moved", [](GraphHarness& h) { h.set("f.beta", 0, {12.0}); }, 2},
        {"the kernel now made at the input's rate", [](GraphHarness& h) { h.set("f.fixsr", 0, {0.0}); }, 2},
    };
    for (const Case& c : cases) {
        FilterGraph used("fir", 1, 48000.0), rested("fir", 1, 48000.0);
        ASSERT_EQ(used.error, "");
        // Only this graph has signal behind it when the change comes. A remnant of these 1500
        // samples would show in the comparison below, which has no tolerance.
        runBlocks(used, noise(1500, 5), 500);
        c.change(used);
        c.change(rested);
        const Samples x = noise(3000, 6);
        EXPECT_EQ(runBlocks(used, x, 500), runBlocks(rested, x, 500)) << c.what;
        EXPECT_EQ(moduleOf(used)->outputs[0].latency, moduleOf(rested)->outputs[0].latency) << c.what;
        EXPECT_EQ(moduleOf(used)->designs, c.designs) << c.what;
    }
}

TEST(FIRModule, ZeroLatencySplitsTheKernel)
{
    FilterGraph h("firZero", 2, 48000.0);
    ASSERT_EQ(h.error, "");
    // Different noise on the two channels, so that a history shared or swapped between them would
    // show.
    const Samples a = noise(3000, 2), b = noise(3000, 3);
    Samples ya, yb;
    // 3000 is a multiple of 300, so no block needs cutting. 300 is no multiple of 64, so the
    // convolver's partitions end inside the blocks.
    for (size_t at = 0; at < a.size(); at += 300) {
        const Outputs o = h.run({Samples(a.begin() + long(at), a.begin() + long(at + 300)),
            Samples(b.begin() + long(at), b.begin() + long(at + 300))});
        ASSERT_EQ(o.size(), 2u);
        ya.insert(ya.end(), o[0].second.begin(), o[0].second.end());
        yb.insert(yb.end(), o[1].second.begin(), o[1].second.end());
    }
    CModFilterFIRModule* m = moduleOf(h);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->kernelLength, 101);
    // The first 64 of the 101 taps run directly and the convolver takes the other 37. Tap 64 needs
    // input that is already 64 samples old, which gives the convolver the time to collect a block
    // of 64 without delaying the output.
    EXPECT_EQ(m->direct[0].tapCount, 64);
    ASSERT_TRUE(m->hasConvolver[0]);
    ASSERT_EQ(m->convolvers[0]->stages.count, 1);
    EXPECT_EQ(m->convolvers[0]->stages[0]->blockSize, 64);
    // The middle of 101 taps is tap 50. No partition is added, and the direct sums below are
    // therefore taken with delay 0.
    EXPECT_EQ(m->outputs[0].latency, 50) << "the generator's own latency only";
    EXPECT_EQ(m->outputs[1].latency, 50);
    double worst = 0.0;
    for (long n = 0; n < long(a.size()); ++n) {
        worst = std::max(worst, std::fabs(ya[size_t(n)] - direct(m->kernel(), 101, a, n, 0)));
        worst = std::max(worst, std::fabs(yb[size_t(n)] - direct(m->kernel(), 101, b, n, 0)));
    }
    EXPECT_LT(worst, 1e-12);

    // A kernel of 41 taps runs directly, without a convolver.
    h.set("f.length", 0, {20.5 / 22050.0});
    // The new length, 20.5 / 22050 s * 44100 = 41 taps, is looked at only after a run, so a block
    // of silence goes through first.
    h.runMono(Samples(64, 0.0));
    m = moduleOf(h);
    EXPECT_EQ(m->kernelLength, 41);
    EXPECT_FALSE(m->hasConvolver[0]);
    EXPECT_EQ(m->direct[0].tapCount, 41);
}

// With the history primed by the first sample, a constant input meets no step at the start. From
// output 0 on, each sample is 0.25 times the sum of the taps, with no ramp over the kernel's
// length.
TEST(FIRModule, ConstantInputGivesConstantOutputAtOnce)
{
    for (const char* graph : {"fir", "firZero"}) {
        FilterGraph h(graph, 1, 48000.0);
        ASSERT_EQ(h.error, "");
        const Samples y = runBlocks(h, Samples(2000, 0.25), 200);
        CModFilterFIRModule* m = moduleOf(h);
        double sum = 0.0;
        // The sum is taken from the kernel itself, so the test does not depend on the taps adding
        // up to exactly 1.
        for (int32_t k = 0; k < m->kernelLength; ++k)
            sum += m->kernel()[k];
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i], 0.25 * sum, 1e-12) << graph << " " << i;
    }
}

TEST(FIRModule, SeveralKernelsAreConvolvedIntoOne)
{
    FilterGraph h("fir", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    h.set("f.count", 0, {2.0});
    h.set("f.length", 0, {0.0016, 0.0016});
    h.runMono(Samples(256, 0.0));
    CModFilterFIRModule* m = moduleOf(h);
    ASSERT_NE(m, nullptr);
    // Low-pass at 44.1 kHz (fixsr 1) and Hilbert at 48 kHz (fixsr 0).
    AudioFilterStage lp, hilb;
    const int32_t g = designFIRLowPass(&lp, 44100.0, 0.0016, 11025.0, 18.0);
    const int32_t l = designFIRHilbert(&hilb, 48000.0, 0.0016);
    // Full convolution of kernels with a and b taps has a + b - 1 taps.
    ASSERT_EQ(m->kernelLength, lp.numerator.count + hilb.numerator.count - 1);
    EXPECT_EQ(m->outputs[0].latency, g + l + 128) << "the delays add up";
    for (int32_t n = 0; n < m->kernelLength; ++n) {
        double expected = 0.0;
        // Tap n collects the products whose indexes add up to n; the condition below leaves out
        // those that reach past either end of the second kernel.
        for (int32_t k = 0; k < lp.numerator.count; ++k)
            if (n - k >= 0 && n - k < hilb.numerator.count)
                expected += lp.numerator[k] * hilb.numerator[n - k];
        ASSERT_NEAR(m->kernel()[n], expected, 1e-15) << n;
    }
    // count 0: nothing designed, the input passes through.
    h.set("f.count", 0, {0.0});
    const Samples x = noise(256, 4);
    // Compared exactly: a mere copy or the same block is accepted, a filter with rounding is not.
    EXPECT_EQ(h.runMono(x), x);
    EXPECT_EQ(moduleOf(h)->outputs[0].latency, 0);
}

TEST(FIRModule, PartitionExponentIsHeldToItsRange)
{
    FilterGraph h("fir", 1, 48000.0);
    ASSERT_EQ(h.error, "");
    struct Case {
        double u;
        int32_t partition;
    };
    // The value is rounded to a whole exponent of two and held to 4 to 14. 20 becomes 14, so
    // 16384; 1 and -3 become 4, so 16; 9.4 rounds to 9, so 512; 9.5 rounds to 10, so 1024.
    for (const Case& c : {Case {20.0, 16384}, Case {1.0, 16}, Case {-3.0, 16}, Case {9.4, 512}, Case {9.5, 1024}}) {
        h.set("f.latency", 0, {c.u});
        h.runMono(Samples(64, 0.0));
        CModFilterFIRModule* m = moduleOf(h);
        EXPECT_EQ(m->partitionSize, c.partition) << c.u;
        EXPECT_EQ(m->outputs[0].latency, 330 + c.partition) << c.u;
    }
}

TEST(FIRModule, MeasuredResponseMatchesTheKernel)
{
    FilterGraph h("fir", 1, 44100.0);
    ASSERT_EQ(h.error, "");
    h.runMono(Samples(64, 0.0));
    const CModFilterFIRModule* m = moduleOf(h);
    ASSERT_NE(m, nullptr);
    std::vector<double> taps(m->kernel(), m->kernel() + m->kernelLength);
    // Stepped sines over the pass band; the amplitude from a fit of sine and
    // cosine over whole periods after the filter has settled.
    double worst = 0.0;
    for (double f : {100.0, 1000.0, 3000.0, 5000.0, 7000.0, 8000.0, 9000.0}) {
        // A new graph for each frequency, so that no sine starts on the history of the one before.
        FilterGraph run("fir", 1, 44100.0);
        const double w = 2.0 * M_PI * f / 44100.0;
        Samples x(8192);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin(w * double(i));
        const Samples y = runBlocks(run, x, 512);
        // 4410 samples are 0.1 s, a whole number of periods for any multiple of 10 Hz: 10 at 100
        // Hz, 900 at 9 kHz. The start at 2000 lies well past the 661 taps and the partition of
        // 128, so the filter has settled.
        const size_t from = 2000, count = 4410 * 1;
        double sc = 0.0, cc = 0.0;
        for (size_t i = from; i < from + count; ++i) {
            sc += y[i] * std::sin(w * double(i));
            cc += y[i] * std::cos(w * double(i));
        }
        // Over whole periods the squared sine sums to count / 2, hence the factor 2 / count. The
        // filter's delay only moves weight between the two sums, and their hypotenuse does not
        // change.
        const double measured = 20.0 * std::log10(2.0 * std::hypot(sc, cc) / double(count));
        // The kernel's response at w, the sum of h[k] e^(-jwk), taken straight from the taps.
        std::complex<double> H = 0.0;
        for (size_t k = 0; k < taps.size(); ++k)
            H += taps[k] * std::polar(1.0, -w * double(k));
        worst = std::max(worst, std::fabs(measured - 20.0 * std::log10(std::abs(H))));
    }
    EXPECT_LT(worst, 0.05);
}

TEST(FIRModule, WithoutValuesOrArrayTheInputPassesThrough)
{
    // The capture has to stand before the graphs are made and run, or their lines would be missed.
    daxtest::LogCapture log;
    for (const char* graph : {"firNoValues", "firNoArray"}) {
        FilterGraph h(graph, 1, 48000.0);
        ASSERT_EQ(h.error, "");
        const Samples x = noise(128, 5);
        EXPECT_EQ(h.runMono(x), x) << graph;
        EXPECT_EQ(moduleOf(h)->outputs[0].latency, 0);
    }
    bool logged = false;
    for (const std::string& line : log.lines)
        logged = logged
            || line == "The 'gen-array' 'shared::fx.flt.nosuch' not found. // plugin.modMain.f";
    EXPECT_TRUE(logged);
}

TEST(FIRModule, DirectFIRWithoutTapsWritesZeros)
{
    DirectFIR fir;
    // The output starts with nines, so the zeros can only come from the call.
    Samples in = {1, 2, 3}, out = {9, 9, 9};
    runDirectFIR(fir, in.data(), out.data(), 3, false);
    EXPECT_EQ(out, (Samples {0, 0, 0}));
}
