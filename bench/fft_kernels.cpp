// Speed of the FFT engine's kernels in every kernel set this machine runs:
// direct real transforms, spectral products and memory primitives.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fft/Fft.h"
#include "fft/FftKernelSet.h"

namespace {

using dax::FftKernelSetTable;

// Maps the first benchmark argument, which must be 0 to 3, to a kernel set, or to null when this
// CPU lacks the instructions. Callers test for null before touching the table, because running an
// unsupported set would stop the process with an illegal instruction.
const FftKernelSetTable* setFor(int64_t index) {
    static const FftKernelSetTable* sets[] = {&dax::fftKernelSetSse2, &dax::fftKernelSetSsse3,
                                              &dax::fftKernelSetSse41, &dax::fftKernelSetAvx};
    // Runs parallel to sets: entry i guards sets[i], so both lists and the {0, 1, 2, 3} arguments
    // below must change together.
    const bool supported[] = {true, __builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("sse4.1") != 0,
                              __builtin_cpu_supports("avx") != 0};
    return supported[index] ? sets[index] : nullptr;
}

void BM_DirectForward(benchmark::State& state) {
    const FftKernelSetTable* set = setFor(state.range(0));
    if (!set) return state.SkipWithError("kernel set not supported here");
    const int32_t order = int32_t(state.range(1));
    // The second argument is the base-2 logarithm of the length: order 5 gives 1 << 5 = 32
    // doubles. It also indexes the kernel table directly.
    std::vector<double> x(size_t(1) << order, 0.25), y(x.size());
    for (auto _ : state) {
        set->realFwdKernels[order](x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetLabel(set->name);
}
BENCHMARK(BM_DirectForward)->ArgsProduct({{0, 1, 2, 3}, {3, 4, 5}});

// The constant input serves as the packed spectrum. Only the time counts, so the output values are
// not checked.
void BM_DirectInverse(benchmark::State& state) {
    const FftKernelSetTable* set = setFor(state.range(0));
    if (!set) return state.SkipWithError("kernel set not supported here");
    const int32_t order = int32_t(state.range(1));
    std::vector<double> x(size_t(1) << order, 0.25), y(x.size());
    for (auto _ : state) {
        set->realInvKernels[order](x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetLabel(set->name);
}
BENCHMARK(BM_DirectInverse)->ArgsProduct({{0, 1, 2, 3}, {3, 4, 5}});

void BM_ComplexMulAdd(benchmark::State& state) {
    const FftKernelSetTable* set = setFor(state.range(0));
    if (!set) return state.SkipWithError("kernel set not supported here");
    const int32_t n = int32_t(state.range(1));
    // Here n counts complex values, hence 2 * n doubles per array. d is not cleared between
    // iterations.
    std::vector<double> a(2 * size_t(n), 0.5), b(2 * size_t(n), 0.25), d(2 * size_t(n), 0.0);
    for (auto _ : state) {
        set->complexMulAdd(a.data(), b.data(), d.data(), n);
        benchmark::DoNotOptimize(d.data());
    }
    // 48 bytes per element: one 16-byte complex value in each of a, b and d, so n = 64 counts 3072
    // bytes a call.
    state.SetBytesProcessed(int64_t(state.iterations()) * 48 * n);
    state.SetLabel(set->name);
}
BENCHMARK(BM_ComplexMulAdd)->ArgsProduct({{0, 1, 2, 3}, {64, 682, 4096}});

void BM_PackedMultiply(benchmark::State& state) {
    const FftKernelSetTable* set = setFor(state.range(0));
    if (!set) return state.SkipWithError("kernel set not supported here");
    const int32_t n = int32_t(state.range(1));
    // Unlike in BM_ComplexMulAdd, n counts single doubles, so the 24 bytes per element below are
    // three doubles of 8.
    std::vector<double> a(size_t(n), 0.5), b(size_t(n), 0.25), d(static_cast<size_t>(n));
    for (auto _ : state) {
        set->packedMultiply(a.data(), b.data(), d.data(), n);
        benchmark::DoNotOptimize(d.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 24 * n);
    state.SetLabel(set->name);
}
BENCHMARK(BM_PackedMultiply)->ArgsProduct({{0, 1, 2, 3}, {128, 8192}});

void BM_CopyBytes(benchmark::State& state) {
    const FftKernelSetTable* set = setFor(state.range(0));
    if (!set) return state.SkipWithError("kernel set not supported here");
    const int32_t n = int32_t(state.range(1));
    std::vector<uint8_t> src(size_t(n) + 64, 1), dst(size_t(n) + 64);
    for (auto _ : state) {
        // Source comes first, the reverse of memcpy. Offsets 3 and 16 give the two pointers
        // different alignments, and the 64 spare bytes keep both ranges inside their buffers.
        set->copyBytes(src.data() + 3, dst.data() + 16, n);
        benchmark::DoNotOptimize(dst.data());
    }
    // Each copied byte counts once, not once for the read and again for the write.
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
    state.SetLabel(set->name);
}
BENCHMARK(BM_CopyBytes)->ArgsProduct({{0, 1, 2, 3}, {200, 16384, 65536, 4 << 20}});

void BM_ZeroBytes(benchmark::State& state) {
    const FftKernelSetTable* set = setFor(state.range(0));
    if (!set) return state.SkipWithError("kernel set not supported here");
    const int32_t n = int32_t(state.range(1));
    std::vector<uint8_t> buf(size_t(n) + 64);
    for (auto _ : state) {
        // The odd offset makes the kernel start off a vector boundary; 5 + n stays within the n +
        // 64 bytes.
        set->zeroBytes(buf.data() + 5, n);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
    state.SetLabel(set->name);
}
BENCHMARK(BM_ZeroBytes)->ArgsProduct({{0, 1, 2, 3}, {200, 65536, 4 << 20}});

}  // namespace

// Expands to main(), so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
