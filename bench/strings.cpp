// Framework strings and their containers: appends must stay linear, short
// texts and small lists must not allocate, map lookups cost one comparison
// per tree level; wildcard matching grows with the product of the lengths.
#include "Core/Text/NumberText.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Core/Text/TextUtils.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace dax;

static void BM_StringAppendOneByOne(benchmark::State& state) {
    const CString piece("x");
    for (auto _ : state) {
        CString s;
        for (int64_t i = 0; i < state.range(0); ++i) strAppend(s, piece);
        benchmark::DoNotOptimize(s.m_data);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StringAppendOneByOne)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity(benchmark::oN);

static void BM_ShortStringCopy(benchmark::State& state) {
    const CString tag("ui:knob-label-caption");
    for (auto _ : state) {
        CString copy(tag);
        benchmark::DoNotOptimize(copy.m_data);
    }
}
BENCHMARK(BM_ShortStringCopy);

static void BM_EqualLengthCompare(benchmark::State& state) {
    const CString a("attribute-name-of-some-length");
    const CString b("attribute-name-of-some-lengtH");
    for (auto _ : state) benchmark::DoNotOptimize(strCompare(a, b));
}
BENCHMARK(BM_EqualLengthCompare);

static void BM_StringMapLookup(benchmark::State& state) {
    CStringMap map;
    for (int64_t i = 0; i < state.range(0); ++i)
        strStrMapFindOrInsert(map, strConstructWithSuffix(CString("key-"), strConstructFromInt(int32_t(i)).c_str()));
    const CString wanted = CString("key-") + strConstructFromInt(int32_t(state.range(0) / 2));
    for (auto _ : state) benchmark::DoNotOptimize(map.find(wanted));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StringMapLookup)->RangeMultiplier(8)->Range(8, 1 << 16)->Complexity(benchmark::oLogN);

static void BM_SmallStringListBuild(benchmark::State& state) {
    for (auto _ : state) {
        CStringList list;
        for (int i = 0; i < 7; ++i) strListAddCStr(list, "name");
        benchmark::DoNotOptimize(list.items.items);
    }
}
BENCHMARK(BM_SmallStringListBuild);

// A failing match with n stars against 2n characters: the work grows with
// the product of the lengths, not exponentially in the stars.
static void BM_WildcardManyStars(benchmark::State& state) {
    const int n = int(state.range(0));
    const dax::CString subject(std::string(size_t(2 * n), 'a').c_str());
    std::string pattern;
    for (int k = 0; k < n; ++k)
        pattern += "*a";
    pattern += "*b";
    for (auto _ : state)
        benchmark::DoNotOptimize(dax::strMatchWildcard(subject, pattern.c_str(), 0));
    state.SetComplexityN(n);
}
BENCHMARK(BM_WildcardManyStars)->RangeMultiplier(4)->Range(4, 1024)->Complexity(benchmark::oNSquared);

BENCHMARK_MAIN();
