// Shared helpers of the FFT engine tests: a processor that tests can play,
// the kernel sets this machine can run, guarded buffers and reference DFTs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "fft/Fft.h"
#include "fft/FftCpu.h"
#include "fft/FftKernelSet.h"

namespace dax::fftTest {

// A processor described leaf by leaf; unknown leaves read as zeros.
struct FakeCpu {
    std::map<std::pair<uint32_t, uint32_t>, std::array<uint32_t, 4>> leaves;
    uint64_t xcr0 = 6;
    std::mutex mutex;
    std::vector<uint32_t> queried;  // leaves in the order asked

    static FakeCpu*& current() {
        static FakeCpu* cpu = nullptr;
        return cpu;
    }
    static void cpuid(uint32_t leaf, uint32_t sub, uint32_t regs[4]) {
        FakeCpu* cpu = current();
        std::lock_guard<std::mutex> lock(cpu->mutex);
        cpu->queried.push_back(leaf);
        auto it = cpu->leaves.find({leaf, sub});
        if (it == cpu->leaves.end()) it = cpu->leaves.find({leaf, 0xffffffffu});  // any sub-leaf
        for (int i = 0; i < 4; ++i) regs[i] = it == cpu->leaves.end() ? 0 : it->second[i];
    }
    static uint64_t xgetbv(uint32_t) { return current()->xcr0; }

    void setVendor(const char* vendor12, uint32_t maxLeaf) {
        uint32_t w[3];
        std::memcpy(w, vendor12, 12);
        leaves[{0, 0}] = {maxLeaf, w[0], w[2], w[1]};  // EBX, EDX, ECX order of the string
    }
    // Leaf 1 with the given EDX and ECX (and EAX for the family field).
    void setLeaf1(uint32_t edx, uint32_t ecx, uint32_t eax = 0) { leaves[{1, 0}] = {eax, 0, ecx, edx}; }
    void setLeaf(uint32_t leaf, uint32_t sub, std::array<uint32_t, 4> regs) { leaves[{leaf, sub}] = regs; }
    size_t countQueries(uint32_t leaf) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (uint32_t l : queried) n += l == leaf;
        return n;
    }
    void clearQueries() {
        std::lock_guard<std::mutex> lock(mutex);
        queried.clear();
    }
};

// Leaf-1 bits of common processor classes.
inline constexpr uint32_t edxBaseline = (1u << 23) | (1u << 25) | (1u << 26);
inline constexpr uint32_t ecxSse3 = 1u << 0, ecxSsse3 = 1u << 9, ecxSse41 = 1u << 19, ecxOsxsave = 1u << 27,
                          ecxAvx = 1u << 28;

// Installs a fake processor for its lifetime; afterwards the real processor
// and the choice of set as it was (index and enabled features), whatever the
// test forced meanwhile.
class ScopedFakeCpu {
public:
    explicit ScopedFakeCpu(FakeCpu& cpu) : savedIndex_(fftKernelSetIndex()), savedEnabled_(fftEnabledFeatures()) {
        FakeCpu::current() = &cpu;
        static const FftCpuIdProvider provider = {FakeCpu::cpuid, FakeCpu::xgetbv};
        fftSetCpuIdProvider(&provider);
    }
    ~ScopedFakeCpu() {
        fftSetCpuIdProvider(nullptr);
        FakeCpu::current() = nullptr;
        fftForceKernelSetIndex(savedIndex_, savedEnabled_);
    }

private:
    int32_t savedIndex_;
    uint64_t savedEnabled_;
};

inline bool machineHasAvx() {
    return __builtin_cpu_supports("avx");
}

// The kernel sets this machine can run (Avx only with AVX).
inline std::vector<const FftKernelSetTable*> runnableSets() {
    std::vector<const FftKernelSetTable*> sets = {&fftKernelSetSse2, &fftKernelSetSsse3, &fftKernelSetSse41};
    if (__builtin_cpu_supports("ssse3") == 0) {
        sets.resize(1);
    } else if (__builtin_cpu_supports("sse4.1") == 0) {
        sets.resize(2);
    }
    if (machineHasAvx()) sets.push_back(&fftKernelSetAvx);
    return sets;
}

// A buffer of doubles placed `offset` bytes past a 64-byte boundary, with
// guard bytes before and after that must stay untouched.
class GuardedBuffer {
public:
    static constexpr size_t guard = 64;
    static constexpr uint8_t pattern = 0xA5;

    GuardedBuffer(size_t bytes, size_t offset) : bytes_(bytes) {
        storage_.assign(bytes + offset + 2 * guard + 64, pattern);
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data());
        start_ = reinterpret_cast<uint8_t*>(((base + guard + 63) & ~uintptr_t(63)) + offset);
    }
    uint8_t* bytes() { return start_; }
    double* doubles() { return reinterpret_cast<double*>(start_); }
    size_t size() const { return bytes_; }
    bool guardsIntact() const {
        const uint8_t* first = storage_.data();
        const uint8_t* last = storage_.data() + storage_.size();
        for (const uint8_t* p = first; p < start_; ++p) {
            if (*p != pattern) return false;
        }
        for (const uint8_t* p = start_ + bytes_; p < last; ++p) {
            if (*p != pattern) return false;
        }
        return true;
    }

private:
    size_t bytes_;
    std::vector<uint8_t> storage_;
    uint8_t* start_;
};

inline std::vector<double> randomSignal(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = dist(gen);
    return v;
}

// Packed spectrum of the forward DFT in long double.
inline std::vector<long double> referenceForward(const std::vector<double>& x) {
    const size_t n = x.size();
    std::vector<long double> out(n);
    if (n == 1) {
        out[0] = x[0];
        return out;
    }
    const long double twoPi = 6.283185307179586476925286766559L;
    for (size_t k = 0; k <= n / 2; ++k) {
        long double re = 0, im = 0;
        for (size_t j = 0; j < n; ++j) {
            const long double angle = twoPi * (long double)((j * k) % n) / (long double)n;
            re += x[j] * cosl(angle);
            im -= x[j] * sinl(angle);
        }
        if (k == 0) out[0] = re;
        else if (k == n / 2) out[1] = re;
        else out[2 * k] = re, out[2 * k + 1] = im;
    }
    return out;
}

// Unnormalised inverse DFT of a packed spectrum in long double.
inline std::vector<long double> referenceInverse(const std::vector<double>& packed) {
    const size_t n = packed.size();
    std::vector<long double> out(n);
    if (n == 1) {
        out[0] = packed[0];
        return out;
    }
    const long double twoPi = 6.283185307179586476925286766559L;
    for (size_t j = 0; j < n; ++j) {
        long double sum = packed[0] + ((j % 2) ? -1.0L : 1.0L) * packed[1];
        for (size_t k = 1; k < n / 2; ++k) {
            const long double angle = twoPi * (long double)((j * k) % n) / (long double)n;
            sum += 2.0L * (packed[2 * k] * cosl(angle) - packed[2 * k + 1] * sinl(angle));
        }
        out[j] = sum;
    }
    return out;
}

// Largest deviation relative to the largest reference magnitude.
inline double relativeError(const double* got, const std::vector<long double>& want, long double scale) {
    long double peak = 0, err = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const long double w = want[i] * scale;
        peak = std::max(peak, fabsl(w));
        err = std::max(err, fabsl(got[i] - w));
    }
    return double(peak > 0 ? err / peak : err);
}

inline uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

}  // namespace dax::fftTest
