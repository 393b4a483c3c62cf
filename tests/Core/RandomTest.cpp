/*
 * Checks the seed mixing, the start counters and the draws, which count up by one from a state's
 * counter and must stay distinct across threads.
 */
#include "Core/Memory/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace dax;

TEST(Random, ProcessStateIsSeededAtLoad)
{
    EXPECT_NE(randomState.marker, nullptr);
    uint64_t a = drawRandomValue();
    uint64_t b = drawRandomValue();
    // Holds only while nothing else draws from the shared randomState in between.
    EXPECT_EQ(b, a + 1);
}

TEST(Random, SeedDependsOnEveryInput)
{
    const uint64_t base[5] = {1700000000, 123456, 0x55550010, 0x7fff0020, 0x7ffe1234};
    auto mix = [](const uint64_t* v) { return mixRandomSeed(v[0], v[1], v[2], v[3], v[4]); };
    const uint64_t reference = mix(base);
    for (int i = 0; i < 5; ++i) {
        // The 1 << 40 step would be lost if an input were cut to 32 bits.
        for (uint64_t delta : {1ull, 16ull, 1ull << 40}) {
            uint64_t v[5];
            std::copy(base, base + 5, v);
            v[i] += delta;
            EXPECT_NE(mix(v), reference) << "input " << i << " + " << delta;
        }
    }
}

TEST(Random, SeparateInitsStartFromDifferentCounters)
{
    // Each init sees another marker block or time, as two runs do.
    RandomState a, b;
    initRandomState(a);
    void* keep = a.marker; // held so that b's marker lies elsewhere
    initRandomState(b);
    EXPECT_NE(a.counter, b.counter);
    std::free(keep);
    std::free(b.marker);
}

TEST(Random, ConcurrentDrawsAreDistinct)
{
    RandomState state;
    state.counter = ~uint64_t(0) - 1000; // draws wrap past zero
    constexpr int kThreads = 4, kDraws = 2000;
    std::vector<std::vector<uint64_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    // Each thread appends only to its own vector, and the outer one already has its full size, so
    // no lock is needed.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kDraws; ++i)
                drawn[t].push_back(drawRandomValue(state));
        });
    for (auto& th : threads)
        th.join();
    std::vector<uint64_t> all;
    for (auto& d : drawn) {
        // Across the wrap, 2 - (2^64 - 1) is 3 modulo 2^64, so the signed difference stays
        // positive.
        for (size_t i = 1; i < d.size(); ++i) // each thread sees the counter rise, modulo 2^64
            EXPECT_GT(int64_t(d[i] - d[i - 1]), 0);
        all.insert(all.end(), d.begin(), d.end());
    }
    std::sort(all.begin(), all.end());
    // unique only drops equal neighbours, hence the sort before it.
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kDraws));
}
