// Vector, memory and work-buffer primitives of every kernel set, including
// the non-temporal paths that a played processor's cache size selects.
#include <algorithm>
#include <cmath>
#include <limits>

#include "FftTestSupport.h"

namespace dax::fftTest {
namespace {

TEST(FftPrimitives, ScaleVector) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        double v[4] = {1, 2, 3, 4};
        EXPECT_EQ(set->scaleVector(nullptr, 0, 2.0), fftStatus::nullPointer);
        EXPECT_EQ(set->scaleVector(v, 0, 2.0), fftStatus::badLength);
        EXPECT_EQ(set->scaleVector(v, -1, 2.0), fftStatus::badLength);
        EXPECT_EQ(v[0], 1.0);

        // Factor 1 touches nothing, not even NaN data.
        const double nan = std::bit_cast<double>(uint64_t(0x7FF8000000001234ull));
        double data[3] = {nan, -0.0, 5.0};
        EXPECT_EQ(set->scaleVector(data, 3, 1.0), fftStatus::ok);
        EXPECT_EQ(bitsOf(data[0]), bitsOf(nan));
        EXPECT_EQ(bitsOf(data[1]), bitsOf(-0.0));
        // Factor 0 of either sign writes +0.0.
        for (double zero : {0.0, -0.0}) {
            double z[5] = {nan, -1.0, -0.0, 3.0, 1e300};
            EXPECT_EQ(set->scaleVector(z, 5, zero), fftStatus::ok);
            for (double x : z) EXPECT_EQ(bitsOf(x), 0u);
        }
        // A NaN factor multiplies.
        double n3[3] = {1.0, 0.0, -2.0};
        EXPECT_EQ(set->scaleVector(n3, 3, std::numeric_limits<double>::quiet_NaN()), fftStatus::ok);
        for (double x : n3) EXPECT_TRUE(std::isnan(x));
    }
}

TEST(FftPrimitives, ScaleVectorAtEveryLengthAndAlignment) {
    std::vector<int32_t> counts;
    for (int32_t n = 1; n <= 40; ++n) counts.push_back(n);
    counts.push_back(1000);
    counts.push_back(131200);  // the prefetching path of the Sse sets
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t n : counts) {
            const std::vector<double> x = randomSignal(size_t(n), uint32_t(n));
            // Byte offsets 1 and 3 leave the doubles off their 8-byte boundary.
            for (size_t offset : {0, 8, 16, 24, 1, 3}) {
                if (n > 1000 && offset % 8 == 0 && offset > 8) continue;
                SCOPED_TRACE(testing::Message() << set->name << " n " << n << " offset " << offset);
                GuardedBuffer buf(8 * size_t(n), offset);
                std::memcpy(buf.bytes(), x.data(), 8 * size_t(n));
                ASSERT_EQ(set->scaleVector(reinterpret_cast<double*>(buf.bytes()), n, -0.7), fftStatus::ok);
                std::vector<double> want(x);
                for (double& v : want) v *= -0.7;
                EXPECT_EQ(std::memcmp(buf.bytes(), want.data(), 8 * size_t(n)), 0);
                EXPECT_TRUE(buf.guardsIntact());
            }
        }
    }
}

std::vector<int32_t> memoryLengths() {
    return {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 63, 64, 65, 127, 128, 255, 256, 257, 1000, 4096};
}

void expectZeroed(GuardedBuffer& buf) {
    const uint8_t* p = buf.bytes();
    EXPECT_TRUE(std::all_of(p, p + buf.size(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(buf.guardsIntact());
}

TEST(FftPrimitives, ZeroBytesAndVectors) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        uint8_t b[4] = {1, 1, 1, 1};
        EXPECT_EQ(set->zeroBytes(b, 0), fftStatus::badLength);
        EXPECT_EQ(set->zeroBytes(nullptr, 0), fftStatus::nullPointer);
        EXPECT_EQ(set->zeroVector(nullptr, 0), fftStatus::nullPointer);
        EXPECT_EQ(set->zeroVector(reinterpret_cast<double*>(b), 0), fftStatus::badLength);
        EXPECT_EQ(b[0], 1);
        for (int32_t n : memoryLengths()) {
            for (size_t offset = 0; offset < 16; ++offset) {
                GuardedBuffer buf(size_t(n), offset);
                std::memset(buf.bytes(), 0x3C, size_t(n));
                ASSERT_EQ(set->zeroBytes(buf.bytes(), n), fftStatus::ok);
                expectZeroed(buf);
            }
            GuardedBuffer vec(8 * size_t(n), 8);
            std::memset(vec.bytes(), 0x3C, vec.size());
            ASSERT_EQ(set->zeroVector(vec.doubles(), n), fftStatus::ok);
            expectZeroed(vec);
        }
    }
}

void expectCopied(GuardedBuffer& dst, const std::vector<uint8_t>& want) {
    ASSERT_EQ(std::memcmp(dst.bytes(), want.data(), want.size()), 0);
    EXPECT_TRUE(dst.guardsIntact());
}

TEST(FftPrimitives, CopyBytesAtEveryAlignment) {
    for (const FftKernelSetTable* set : runnableSets()) {
        SCOPED_TRACE(set->name);
        uint8_t a[2] = {1, 2}, b[2] = {0, 0};
        EXPECT_EQ(set->copyBytes(nullptr, b, 0), fftStatus::nullPointer);
        EXPECT_EQ(set->copyBytes(a, nullptr, 2), fftStatus::nullPointer);
        EXPECT_EQ(set->copyBytes(a, b, 0), fftStatus::badLength);
        EXPECT_EQ(b[0], 0);
        std::vector<int32_t> lengths = memoryLengths();
        for (int32_t n : {16383, 16384, 16500, 32767, 32768, 40001}) lengths.push_back(n);
        for (int32_t n : lengths) {
            std::vector<uint8_t> src(static_cast<size_t>(n));
            for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
            // Every pair of offsets at the lengths where the copy kernels change path, a sample elsewhere.
            const bool edge = n == 1 || n == 7 || n == 8 || n == 15 || n == 16 || n == 63 || n == 64 || n == 65;
            const size_t step = edge ? 1 : 5;
            for (size_t so = 0; so < 16; so += step) {
                for (size_t d = 0; d < 16; d += step) {
                    SCOPED_TRACE(testing::Message() << "n " << n << " src " << so << " dst " << d);
                    GuardedBuffer from(size_t(n), so), to(size_t(n), d);
                    std::memcpy(from.bytes(), src.data(), src.size());
                    ASSERT_EQ(set->copyBytes(from.bytes(), to.bytes(), n), fftStatus::ok);
                    expectCopied(to, src);
                    EXPECT_TRUE(from.guardsIntact());
                }
            }
        }
    }
}

TEST(FftPrimitives, LargeCopiesAndClears) {
    // Around 512 KB, 1 MB and 2 MB: the thresholds of the kernels.
    const int32_t lengths[] = {524289, 1048575, 1048576, 2097153};
    const size_t offsets[] = {0, 15};
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t n : lengths) {
            std::vector<uint8_t> src(static_cast<size_t>(n));
            for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 13 + (i >> 12));
            for (size_t so : offsets) {
                SCOPED_TRACE(testing::Message() << set->name << " n " << n << " offset " << so);
                GuardedBuffer from(size_t(n), so), to(size_t(n), (so * 3) % 16);
                std::memcpy(from.bytes(), src.data(), src.size());
                ASSERT_EQ(set->copyBytes(from.bytes(), to.bytes(), n), fftStatus::ok);
                expectCopied(to, src);
                ASSERT_EQ(set->zeroBytes(to.bytes(), n), fftStatus::ok);
                expectZeroed(to);
            }
        }
    }
}

TEST(FftPrimitives, OverlappingCopiesMoveLikeMemmove) {
    for (const FftKernelSetTable* set : runnableSets()) {
        for (int32_t n : {5, 100, 70000}) {
            for (int32_t shift : {-9, -1, 1, 3, 64}) {
                SCOPED_TRACE(testing::Message() << set->name << " n " << n << " shift " << shift);
                std::vector<uint8_t> buf(size_t(n) + 200), want;
                for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 31 + 7);
                want = buf;
                uint8_t* src = buf.data() + 100;
                std::memmove(want.data() + 100 + shift, want.data() + 100, size_t(n));
                ASSERT_EQ(set->copyBytes(src, src + shift, n), fftStatus::ok);
                EXPECT_EQ(buf, want);
            }
        }
    }
}

TEST(FftPrimitives, WorkBuffers) {
    for (const FftKernelSetTable* set : runnableSets()) {
        EXPECT_EQ(set->workAlloc(0), nullptr);
        EXPECT_EQ(set->workAlloc(-64), nullptr);
        set->workFree(nullptr);
        uint8_t* p = set->workAlloc(1000);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        std::memset(p, 1, 1000);
        set->workFree(p);
    }
}

// ---- the cache-size decisions on a played processor ----------------------

// An Intel processor with leaf-2 descriptor `descriptor` (AL = 1), `cores`
// cores per package and an 8 MB cache in the deterministic leaf.
void playIntel(FakeCpu& cpu, uint8_t descriptor, uint32_t cores) {
    cpu.setVendor("GenuineIntel", 11);
    cpu.setLeaf1(edxBaseline, ecxSse3);
    cpu.setLeaf(2, 0, {0x00000001u | (uint32_t(descriptor) << 8), 0, 0, 0});
    // Sub-leaf 0: a unified 8 MB cache (16 ways, 64-byte lines, 8192 sets)
    // with the core count in EAX bits 26-31; sub-leaf 1 ends the list.
    cpu.setLeaf(4, 0, {3u | ((cores - 1) << 26), (15u << 22) | 63u, 8191u, 0});
}

TEST(FftPrimitives, SseKernelsLookUpTheCacheOnLargeRuns) {
    for (const FftKernelSetTable* set : runnableSets()) {
        if (set->setId == 4) continue;
        SCOPED_TRACE(set->name);
        for (bool intel : {true, false}) {
            FakeCpu cpu;
            playIntel(cpu, 0x43, 1);  // 512 KB: large runs stream
            if (!intel) cpu.setVendor("AuthenticAMD", 11);
            ScopedFakeCpu scoped(cpu);

            // Up to 512 KB the zero fill never asks.
            GuardedBuffer small(524288 + 15, 1);
            ASSERT_EQ(set->zeroBytes(small.bytes(), 524288 + 15), 0);
            expectZeroed(small);
            EXPECT_EQ(cpu.countQueries(2), 0u);

            // Beyond, it asks on every call, and on an Intel processor with a
            // 512 KB cache it streams; the bytes are the same either way.
            GuardedBuffer big(700000, 3);
            std::memset(big.bytes(), 0x77, big.size());
            ASSERT_EQ(set->zeroBytes(big.bytes(), 700000), 0);
            expectZeroed(big);
            EXPECT_EQ(cpu.countQueries(2), intel ? 1u : 0u);
            EXPECT_GE(cpu.countQueries(0), 1u);

            // Copies stream from 512 KB (Sse2) or 1 MB (the others) when the
            // length reaches half the cache (per core for Sse2).
            const int32_t n = 1100000;
            std::vector<uint8_t> src(static_cast<size_t>(n));
            for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i ^ (i >> 9));
            for (size_t so : {0, 5}) {
                GuardedBuffer from(size_t(n), so), to(size_t(n), 0);
                std::memcpy(from.bytes(), src.data(), src.size());
                cpu.clearQueries();
                ASSERT_EQ(set->copyBytes(from.bytes(), to.bytes(), n), 0);
                expectCopied(to, src);
                EXPECT_EQ(cpu.countQueries(2), intel ? 1u : 0u);
                // Only the Sse2 copy asks for the cores per package.
                EXPECT_EQ(cpu.countQueries(4), set->setId == 1 && intel ? 1u : 0u);
            }
        }
    }
}

TEST(FftPrimitives, Sse2CopyDividesTheCacheByTheCores) {
    // 4 MB shared by 4 cores: 1 MB each, so copies from 512 KB stream; the
    // bytes are right on both paths.
    FakeCpu cpu;
    playIntel(cpu, 0x49, 4);
    ScopedFakeCpu scoped(cpu);
    EXPECT_EQ(fftKernelCacheSize(true), 1048576);
    for (int32_t n : {524288, 600000}) {
        std::vector<uint8_t> src(static_cast<size_t>(n));
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 5);
        GuardedBuffer from(size_t(n), 7), to(size_t(n), 0);
        std::memcpy(from.bytes(), src.data(), src.size());
        ASSERT_EQ(fftKernelSetSse2.copyBytes(from.bytes(), to.bytes(), n), 0);
        expectCopied(to, src);
    }
}

TEST(FftPrimitives, AvxClearsStreamOnlyBeyondTheLargestCache) {
    if (!machineHasAvx()) GTEST_SKIP() << "no AVX";
    FakeCpu cpu;
    playIntel(cpu, 0x43, 1);  // the deterministic leaf reports 8 MB
    ScopedFakeCpu scoped(cpu);
    const FftKernelSetTable& avx = fftKernelSetAvx;
    struct Case {
        int32_t n;
        bool asks;  // whether the largest cache is looked up
    };
    for (const Case& c : {Case{2097152, false}, Case{2097153, true}, Case{16777216 + 17, true}}) {
        SCOPED_TRACE(c.n);
        fftResetCpuCaches();
        cpu.clearQueries();
        GuardedBuffer buf(size_t(c.n), 9);
        std::memset(buf.bytes(), 0x55, buf.size());
        ASSERT_EQ(avx.zeroBytes(buf.bytes(), c.n), 0);
        expectZeroed(buf);
        EXPECT_EQ(cpu.countQueries(4) > 0, c.asks);
        EXPECT_EQ(cpu.countQueries(2), 0u);  // the Avx set never reads the descriptors
    }
    int32_t size = 0;
    EXPECT_EQ(fftMaxCacheSize(&size), 0);
    EXPECT_EQ(size, 8388608);
    // Copies never ask.
    cpu.clearQueries();
    std::vector<uint8_t> src(3000000, 0x21), dst(3000000);
    ASSERT_EQ(avx.copyBytes(src.data(), dst.data(), 3000000), 0);
    EXPECT_EQ(src, dst);
    EXPECT_EQ(cpu.queried.size(), 0u);
}

TEST(FftPrimitives, AvxLargeCopiesInEveryUnit) {
    if (!machineHasAvx()) GTEST_SKIP() << "no AVX";
    // Source and destination agreeing modulo 8, 4, 2 or only 1.
    const int32_t n = 40000;
    std::vector<uint8_t> src(static_cast<size_t>(n));
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 11 + 3);
    for (size_t so : {0, 3}) {
        for (size_t d : {0, 1, 2, 3, 4, 5, 6, 7}) {
            GuardedBuffer from(size_t(n), so), to(size_t(n), (so + d) % 64);
            std::memcpy(from.bytes(), src.data(), src.size());
            ASSERT_EQ(fftKernelSetAvx.copyBytes(from.bytes(), to.bytes(), n), 0);
            expectCopied(to, src);
        }
    }
}

}  // namespace
}  // namespace dax::fftTest
