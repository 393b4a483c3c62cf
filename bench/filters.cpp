// The filters: the partitioned convolver against a direct FIR and against an
// overlap-save convolution built on FFTW at the same latency (the kernel in
// uniform partitions of the first block size, a frequency-domain delay line,
// FFTW_MEASURE plans), for the Hilbert kernel (2401 taps, partition 128) and
// a 100,000-tap kernel (partition 64); and the IIR filter module in its
// fixture graph (a band-pass cascade of two biquads) and its QOPL kernels
// alone, in the steady state and while coefficients move; and the steady
// biquad stages of sixteen stereo bands side by side, as the multiband
// process hands over its bands' filters, at the block lengths of 1X and 8X.
//
// Times are per block of 512 samples; items are samples, so the rate shows
// samples per second. Use repetitions on a loaded machine:
//   bench_filters --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "Audio/Filters/AudioFilterFIRGen.h"
#include "Audio/Filters/FFTPartitionConvolver.h"
#include "Audio/Filters/QOPL.h"
#include "Audio/Processes/BlockArith.h"
#include "Audio/Processes/FilterGraphSupport.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <random>
#include <vector>

namespace {

using namespace dax;

constexpr int32_t kBlock = 512;

std::vector<double> randomSignal(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(gen);
    return v;
}

std::vector<double> kernelOf(int64_t taps)
{
    if (taps == 2401) {
        AudioFilterStage s;
        designFIRHilbert(&s, 48000.0, 0.050023);
        return std::vector<double>(s.numerator.begin(), s.numerator.end());
    }
    return randomSignal(size_t(taps), 3);
}

// Uniformly partitioned overlap-save with FFTW: latency of one partition P.
class FftwOverlapSave {
public:
    FftwOverlapSave(const std::vector<double>& h, int32_t P) : P(P), bins(P + 1)
    {
        time = fftw_alloc_real(size_t(2 * P));
        spec = fftw_alloc_complex(size_t(bins));
        forward = fftw_plan_dft_r2c_1d(2 * P, time, spec, FFTW_MEASURE);
        inverse = fftw_plan_dft_c2r_1d(2 * P, spec, time, FFTW_MEASURE);
        const int32_t K = int32_t((h.size() + size_t(P) - 1) / size_t(P));
        H.assign(size_t(K) * size_t(bins), 0.0);
        X.assign(size_t(K) * size_t(bins), 0.0);
        for (int32_t k = 0; k < K; ++k) {
            std::fill(time, time + 2 * P, 0.0);
            for (int32_t i = 0; i < P && size_t(k * P + i) < h.size(); ++i)
                time[i] = h[size_t(k * P + i)] / (2.0 * P);
            fftw_execute(forward);
            for (int32_t b = 0; b < bins; ++b)
                H[size_t(k * bins + b)] = {spec[b][0], spec[b][1]};
        }
        partitions = K;
        history.assign(size_t(2 * P), 0.0);
        output.assign(size_t(P), 0.0);
    }
    ~FftwOverlapSave()
    {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(time);
        fftw_free(spec);
    }
    void process(const double* in, double* out, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            history[size_t(P + fill)] = in[i];
            out[i] = output[size_t(fill)];
            if (++fill == P)
                block();
        }
    }

private:
    void block()
    {
        fill = 0;
        std::copy(history.begin(), history.end(), time);
        std::copy(history.begin() + P, history.end(), history.begin());
        fftw_execute(forward);
        head = (head + partitions - 1) % partitions;
        for (int32_t b = 0; b < bins; ++b)
            X[size_t(head * bins + b)] = {spec[b][0], spec[b][1]};
        std::vector<std::complex<double>>& acc = accumulator;
        acc.assign(size_t(bins), 0.0);
        for (int32_t k = 0; k < partitions; ++k) {
            const std::complex<double>* x = &X[size_t(((head + k) % partitions) * bins)];
            const std::complex<double>* hk = &H[size_t(k * bins)];
            for (int32_t b = 0; b < bins; ++b)
                acc[size_t(b)] += x[b] * hk[b];
        }
        for (int32_t b = 0; b < bins; ++b) {
            spec[b][0] = acc[size_t(b)].real();
            spec[b][1] = acc[size_t(b)].imag();
        }
        fftw_execute(inverse);
        std::copy(time + P, time + 2 * P, output.begin());
    }

    int32_t P, bins, partitions = 0, fill = 0, head = 0;
    double* time;
    fftw_complex* spec;
    fftw_plan forward, inverse;
    std::vector<std::complex<double>> H, X, accumulator;
    std::vector<double> history, output;
};

void convolver(benchmark::State& state)
{
    const std::vector<double> h = kernelOf(state.range(0));
    fftInitDispatch();
    AudioBufferPool pool;
    bufferPoolInit(pool);
    CFFTPartitionConvolver conv;
    conv.init(bufferPoolGetRow(pool, 0), int32_t(state.range(1)), h.data(), int32_t(h.size()));
    const std::vector<double> in = randomSignal(kBlock, 1);
    std::vector<double> out(kBlock);
    for (auto _ : state) {
        conv.process(in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    conv.clear();
    bufferPoolDestroy(pool);
}

void fftwOverlapSave(benchmark::State& state)
{
    const std::vector<double> h = kernelOf(state.range(0));
    FftwOverlapSave ols(h, int32_t(state.range(1)));
    const std::vector<double> in = randomSignal(kBlock, 1);
    std::vector<double> out(kBlock);
    for (auto _ : state) {
        ols.process(in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void directFIR(benchmark::State& state)
{
    const std::vector<double> h = kernelOf(state.range(0));
    const size_t T = h.size();
    std::vector<double> history(2 * T, 0.0);
    const std::vector<double> in = randomSignal(kBlock, 1);
    std::vector<double> out(kBlock);
    size_t pos = T - 1;
    for (auto _ : state) {
        for (int32_t i = 0; i < kBlock; ++i) {
            history[pos] = history[pos + T] = in[size_t(i)];
            const double* __restrict w = history.data() + pos;
            const double* __restrict k = h.data();
            double y = 0.0;
            for (size_t j = 0; j < T; ++j)
                y += k[j] * w[j];
            out[size_t(i)] = y;
            pos = pos == 0 ? T - 1 : pos - 1;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The IIR module in its graph: two band-passes per channel, one channel.
void iirModule(benchmark::State& state)
{
    graphtest::FilterGraph g("iir", 1);
    if (!g.error.empty()) {
        state.SkipWithError(g.error.c_str());
        return;
    }
    g.set("f.index", 0, {3.0});
    const std::vector<graphtest::Samples> in = {randomSignal(kBlock, 2)};
    std::vector<graphtest::Samples> out;
    g.runInto(in, out);
    for (auto _ : state) {
        g.runInto(in, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// One biquad kernel alone: steady (range 0) or always moving (range 1).
void qoplBiquad(benchmark::State& state)
{
    AudioBufferPool pool;
    bufferPoolInit(pool);
    AudioPoolRow* row = bufferPoolGetRow(pool, 0);
    double* s = allocSampleBlock(row, kQOPLBiquadStateSize / 8);
    double* c = allocSampleBlock(row, 5);
    const double coefs[2][5] = {{0.1, 0.0, -0.1, -1.7, 0.8}, {0.12, 0.0, -0.12, -1.68, 0.78}};
    std::copy(coefs[0], coefs[0] + 5, c);
    qoplInvoke(pool, &kQOPLRBJOps[0], 5, 48000.0, s, c);
    double* in = allocSampleBlock(row, kBlock);
    double* out = allocSampleBlock(row, kBlock);
    const std::vector<double> x = randomSignal(kBlock, 4);
    std::copy(x.begin(), x.end(), in);
    int32_t k = 0;
    for (auto _ : state) {
        if (state.range(0) && reinterpret_cast<QOPLBiquadState*>(s)->remaining == 0) {
            k ^= 1;
            std::copy(coefs[k], coefs[k] + 5, c);
            qoplInvoke(pool, &kQOPLRBJOps[1], 5, 0.0, s, c);
        }
        qoplInvoke(pool, &kQOPLRBJOps[2], kBlock, 0.0, out, s, in);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    for (double* b : {s, c, in, out})
        releaseRefBlock(b);
    bufferPoolDestroy(pool);
}

// Thirty-two channels of steady band-pass stages side by side: the left and
// the right input each feed every other channel, each channel has its own
// coefficients and output (range 0: samples per block). Items are
// channel-samples.
void biquadsSideBySide(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    AudioBufferPool pool;
    bufferPoolInit(pool);
    AudioPoolRow* row = bufferPoolGetRow(pool, 0);
    double* in[2] = {allocSampleBlock(row, n), allocSampleBlock(row, n)};
    for (int32_t c = 0; c < 2; ++c) {
        const std::vector<double> x = randomSignal(size_t(n), unsigned(5 + c));
        std::copy(x.begin(), x.end(), in[c]);
    }
    QOPLSideBySideRun run;
    run.channels = kQOPLSideBySideMax;
    run.samples = n;
    run.shape = QOPLShape::common;
    for (int32_t c = 0; c < run.channels; ++c) {
        run.in[c] = in[c % 2];
        run.out[c] = allocSampleBlock(row, n);
        const double b = 0.01 + 0.001 * c;
        const double coefs[5] = {b, 0.0, -b, 1.9 - 0.01 * c, -0.95};
        std::copy(coefs, coefs + 5, run.coefs[c]);
    }
    const BlockArithSet& set = blockArith();
    for (auto _ : state) {
        set.biquads(run);
        benchmark::DoNotOptimize(run.out[0]);
    }
    state.SetItemsProcessed(state.iterations() * n * run.channels);
    for (int32_t c = 0; c < run.channels; ++c)
        releaseRefBlock(run.out[c]);
    releaseRefBlock(in[0]);
    releaseRefBlock(in[1]);
    bufferPoolDestroy(pool);
}

} // namespace

BENCHMARK(convolver)->Args({2401, 128})->Args({100000, 64})->Unit(benchmark::kMicrosecond);
BENCHMARK(fftwOverlapSave)->Args({2401, 128})->Args({100000, 64})->Unit(benchmark::kMicrosecond);
BENCHMARK(directFIR)->Args({2401, 128})->Args({100000, 64})->Unit(benchmark::kMicrosecond);
BENCHMARK(iirModule)->Unit(benchmark::kMicrosecond);
BENCHMARK(qoplBiquad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(biquadsSideBySide)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
