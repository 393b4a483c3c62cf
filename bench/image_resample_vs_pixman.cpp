// Rescaling an image layer against pixman, one thread: a 512 x 512 layer of
// four bytes per pixel stored at scale 2, drawn at display scales 1.5 and 1
// (384 x 384 and 256 x 256). Ours is the layer resampler with the sampling
// of a scaled copy (CImageLayer::computeScaledGeometry); the peer is pixman's
// separable-convolution filter with a Lanczos-3 kernel widened by the
// downscale (impulse reconstruction, Lanczos-3 sampling, 4 subsample bits),
// edges padded, compositing SRC into a8r8g8b8. Both keep their set-up
// (weights, filter parameters) between iterations, as a run of layers at one
// scale does. After the runs a table gives ns per operation and the ratio
// ours / peer.
//
// Use repetitions on a loaded machine: the table takes the median.
//   bench_image_resample_vs_pixman --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Other/ImageLayer.h"
#include "Other/ImageResampler.h"

namespace {

using namespace dax;

constexpr int32_t kSide = 512;

std::vector<uint8_t> sourcePixels()
{
    std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t((i * 7) ^ (i >> 11) ^ (i >> 3));
    return p;
}

void ours(benchmark::State& state, double displayScale)
{
    const std::vector<uint8_t> src = sourcePixels();
    CImageLayer layer;
    layer.setup(0, kSide, kSide, 0, 0, 2.0, 0.0, 0, 0, 0, 4, 0, src.data(), 32);
    const ScaledGeometry g = layer.computeScaledGeometry(displayScale);
    std::vector<uint8_t> dst(size_t(g.width) * g.height * 4);
    ResampleParams params;
    params.xStep = params.yStep = -g.step;
    params.xOrigin = g.originX;
    params.yOrigin = g.originY;
    CImageResampler workspace;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            workspace.resample(src.data(), kSide, kSide, dst.data(), g.width, g.height, 4, &params));
        benchmark::ClobberMemory();
    }
}

void peer(benchmark::State& state, double displayScale)
{
    std::vector<uint8_t> src = sourcePixels();
    const int32_t out = int32_t(kSide * displayScale / 2.0);
    std::vector<uint32_t> dst(size_t(out) * out);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
        reinterpret_cast<uint32_t*>(src.data()), kSide * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, out, out, dst.data(), out * 4);
    const double step = 2.0 / displayScale;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(step), pixman_double_to_fixed(step));
    pixman_image_set_transform(s, &t);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(&n, pixman_double_to_fixed(step),
        pixman_double_to_fixed(step), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS3,
        PIXMAN_KERNEL_LANCZOS3, 4, 4);
    pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, out, out);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    free(params);
    pixman_image_unref(d);
    pixman_image_unref(s);
}

void scale_1_5_ours(benchmark::State& state) { ours(state, 1.5); }
void scale_1_5_peer(benchmark::State& state) { peer(state, 1.5); }
void scale_1_ours(benchmark::State& state) { ours(state, 1.0); }
void scale_1_peer(benchmark::State& state) { peer(state, 1.0); }

BENCHMARK(scale_1_5_ours);
BENCHMARK(scale_1_5_peer);
BENCHMARK(scale_1_ours);
BENCHMARK(scale_1_peer);

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            ns[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCPU ns per rescale (median over the repetitions); ratio ours / peer (below 1: ours faster)\n");
    std::printf("%-10s %12s %12s %10s\n", "scale", "ours", "peer", "ours/peer");
    for (const char* c : {"scale_1_5", "scale_1"}) {
        const std::string name = c;
        const double o = reporter.ns[name + "_ours"], p = reporter.ns[name + "_peer"];
        std::printf("%-10s %12.0f %12.0f %10.2f\n", c, o, p, p > 0 ? o / p : 0);
    }
    benchmark::Shutdown();
    return 0;
}
