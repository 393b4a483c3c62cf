// Building, looking up and destroying a tree of 100,000 objects: 100 groups
// named g, g#1, ... each holding 999 children named item, item#1, ...
#include "Core/Objects/Object.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Text/NumberText.h"
#include "registry/ClassTables.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace dax;

namespace {

constexpr int kGroups = 100;
constexpr int kItemsPerGroup = 999;
// The + 1 counts the group itself beside its items: 100 * (999 + 1) = 100,000. The root is left
// out here and in allPaths(), so both agree on the count.
constexpr int kObjects = kGroups * (kItemsPerGroup + 1);

CObject* buildTree();

// Registers the classes and runs one build first, so the pooled allocator's
// size classes have grown before anything is timed.
void registerOnce()
{
    // The initialiser of a function-local static runs on the first call and is skipped afterwards,
    // so each benchmark can call this before it builds a tree.
    static bool done = [] {
        registerBaseClassInfo();
        for (const ClassTable* t : classTables)
            if (ErrorChain* e = registerClassTable(t))
                freeErrorChain(e);
        buildTree()->destroy();
        return true;
    }();
    (void)done;
}

// The caller owns the returned root and ends the tree with destroy(). Siblings are added under one
// repeated name; allPaths() depends on the #n suffixes that tell them apart.
CObject* buildTree()
{
    CObject* root = new CObject();
    root->setupAsTreeRoot(new CNotifyServer());
    const CString tag("core:object"), group("g"), item("item");
    for (int g = 0; g < kGroups; ++g) {
        CObject* parent = nullptr;
        if (ErrorChain* e = root->addChild(parent, tag, group, false))
            freeErrorChain(e);
        for (int i = 0; i < kItemsPerGroup; ++i) {
            CObject* child = nullptr;
            if (ErrorChain* e = parent->addChild(child, tag, item, false))
                freeErrorChain(e);
        }
    }
    return root;
}

std::vector<CString> allPaths()
{
    std::vector<CString> paths;
    paths.reserve(kObjects);
    for (int g = 0; g < kGroups; ++g) {
        // The first sibling has no suffix and later ones carry their index: g = 0, i = 0 gives
        // "g.item", while g = 2, i = 5 gives "g#2.item#5".
        CString group = g == 0 ? CString("g") : CString("g#") + strConstructFromInt(g);
        paths.push_back(group);
        for (int i = 0; i < kItemsPerGroup; ++i)
            paths.push_back(i == 0 ? group + ".item" : group + ".item#" + strConstructFromInt(i));
    }
    return paths;
}

void reportPerObject(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    // kIsRate divides the object count by the time and kInvert flips the result into seconds per
    // object: 10 iterations in 0.5 s are 1,000,000 objects at 0.5 us each.
    state.counters["per_object"] =
        benchmark::Counter(double(state.iterations()) * kObjects, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ObjectTreeBuild(benchmark::State& state)
{
    registerOnce();
    for (auto _ : state) {
        CObject* root = buildTree();
        benchmark::DoNotOptimize(root);
        // Each tree goes before the next is built, with the clock stopped, so trees don't pile up
        // and teardown stays out of the build time.
        state.PauseTiming();
        root->destroy();
        state.ResumeTiming();
    }
    reportPerObject(state);
}

void BM_ObjectTreeLookup(benchmark::State& state)
{
    registerOnce();
    CObject* root = buildTree();
    std::vector<CString> paths = allPaths();
    // Each hit adds 1, so a single miss in any iteration makes the total fall short of the check
    // below. Summing also keeps the lookups' results in use.
    int64_t found = 0;
    for (auto _ : state)
        for (const CString& p : paths)
            found += root->findObject(p) != nullptr;
    if (found != int64_t(state.iterations()) * kObjects)
        state.SkipWithError("a path was not found");
    root->destroy();
    reportPerObject(state);
}

void BM_ObjectTreeDestroy(benchmark::State& state)
{
    registerOnce();
    for (auto _ : state) {
        state.PauseTiming();
        CObject* root = buildTree();
        state.ResumeTiming();
        root->destroy();
    }
    reportPerObject(state);
}

} // namespace

BENCHMARK(BM_ObjectTreeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectTreeLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectTreeDestroy)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
