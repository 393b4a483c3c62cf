// The shared-bank item of 64 banks x 128 presets reloaded into the preset
// manager (its banks read, both lists rebuilt) and into a preset pop-up's
// list model (its banks read, the bank list and one bank's list fetched),
// against the bare work underneath: CAppData::loadItem of the item and
// CAudioPresetBank::load of its banks. Both reload from the store's cached
// copy, as a "shared-banks-update" does. Goal: at most 1.5 x the bare load.
#include "ManagerTestSupport.h"

#include "Core/App/AppData.h"
#include "Core/Streams/MemoryReader.h"
#include "UI/Presets/DynListPresets.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace dax;
using namespace daxtest;

namespace {

constexpr int kBanks = 64;
constexpr int kPresets = 128;
const char* const kItem = "bench-shared-banks";

// Presets with the keys of a small registry: eight values each.
void storeItem()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    PresetBankArray banks;
    for (int b = 0; b < kBanks; ++b) {
        CAudioPresetBank* bank = bankArrayInsertNew(banks, banks.count);
        bank->name = CString(("Bank " + std::to_string(b)).c_str());
        for (int p = 0; p < kPresets; ++p)
            bank->presets.append(makePreset(("r463:Preset " + std::to_string(p)).c_str(),
                {"gain", "mix", "drive", "freq", "bw", "harm2", "harm3", "harm4"}));
    }
    saveBankListItem(appDataLocal(), CString(kItem), banks, nullptr);
    presetBankArrayDestroy(banks);
}

struct Fixture {
    Fixture()
    {
        storeItem();
        EXPECT_EQ(tree.open({{"store-name", kItem}}), "");
        tree.choose(tree.pm->bankList, 2);
        EXPECT_EQ(tree.addView(tree.find("ui"), "ui:dynlist-presets", "list",
                      {{"interface-client", "ui.interface-client"}, {"param-registry", "plugin.param-registry"},
                          {"store-name", kItem}, {"is-show-banks", "true"}},
                      &list),
            "");
        tree.pump();
    }
    ManagerTree tree;
    CDynListPresets* list = nullptr;
};

Fixture& fixture()
{
    static std::unique_ptr<Fixture> f(new Fixture());
    return *f;
}

void BM_BareLoad(benchmark::State& state)
{
    storeItem();
    for (auto _ : state) {
        ByteBuffer bytes;
        appDataLocal().loadItem(CString(kItem), bytes, kBankListRecordId, false);
        CMemoryReader reader(bytes.data, int32_t(bytes.size));
        uint32_t count = 0;
        freeErrorChain(reader.read(&count, 4));
        PresetBankArray banks;
        for (uint32_t i = 0; i < count; ++i)
            freeErrorChain(bankArrayInsertNew(banks, banks.count)->load(reader));
        benchmark::DoNotOptimize(banks.count);
        presetBankArrayDestroy(banks);
    }
}
BENCHMARK(BM_BareLoad)->Unit(benchmark::kMillisecond);

void BM_ManagerReload(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        freeErrorChain(f.tree.pm->loadSharedBanks(false));
        benchmark::DoNotOptimize(f.tree.pm->sharedBanks.count);
    }
    state.counters["presets"] = double(f.tree.presets().size());
}
BENCHMARK(BM_ManagerReload)->Unit(benchmark::kMillisecond);

void BM_PopUpReload(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        freeErrorChain(f.list->loadBanks(CString(kItem), false, false));
        CStringList banks, presets;
        f.list->fetchItems(0, false, banks);
        f.list->fetchItems(3, false, presets);
        benchmark::DoNotOptimize(presets.count());
    }
}
BENCHMARK(BM_PopUpReload)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
