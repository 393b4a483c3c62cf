// The pooled allocator against the system heap for small blocks: one block
// allocated and freed at a time, and batches of 64 held then freed, on one
// thread and on several at once.
#include "Core/Memory/PoolAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Runs the same two patterns, an immediate allocate and free pair and a held batch, once on the
// pool and once on malloc. The bodies differ only in the allocator calls, so a change to one needs
// the same change in its twin.
void poolPair(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        void* p = dax::poolAlloc(n);
        benchmark::DoNotOptimize(p);
        dax::freePoolBlock(p);
    }
}

void mallocPair(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(n);
        // Lets the pointer escape; otherwise the compiler may drop a malloc and free pair whose
        // memory is never used.
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

constexpr int kBatch = 64;

void poolBatch(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = dax::poolAlloc(n);
        benchmark::DoNotOptimize(blocks);
        // Frees in allocation order, oldest first, so the block handed out last is returned last.
        for (int i = 0; i < kBatch; ++i)
            dax::freePoolBlock(blocks[i]);
    }
    // The reported time covers 64 allocations and frees; the item rate is per block.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void mallocBatch(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = std::malloc(n);
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(poolPair)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(mallocPair)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(poolBatch)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(mallocBatch)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
// Each thread runs the body with its own locals, so only the allocator is shared. Wall time is the
// measure here.
BENCHMARK(poolPair)->Arg(64)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(mallocPair)->Arg(64)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(poolBatch)->Arg(64)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(mallocBatch)->Arg(64)->Threads(4)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
