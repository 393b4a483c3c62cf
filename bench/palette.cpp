// The colour theme on the product's palette (the palette of the embedded
// UserInterface.xml, loaded with only the palette's classes, every other
// node a plain object):
//   - computing every colour's ramps (155 colours, 256 L*a*b* entries per
//     ramp, each scaled and turned into sRGB), against lcms2 turning the
//     same L*a*b* (D65) entries into 8-bit sRGB (goal: at most 1.5 times
//     lcms2's time);
//   - opening the palette (loading its definitions and applying the default
//     palette data) with the embedded palette cache against without one
//     (goal: a quarter of the time or less);
//   - applying unchanged palette data again, against computing the palette
//     (goal: a twentieth or less).
// Counters: entries per second (lab_entries) for the two conversions.
#include "Audio/AudioParamSharedParam.h"
#include "Core/App/AppData.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Objects/Object.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "Other/Color.h"
#include "UI/Theme/DynamicColor.h"
#include "UI/Theme/DynamicColorData.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Lists/ValueList.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace dax;

namespace {

void setUp()
{
    static bool done = [] {
        char folder[] = "/tmp/daxbench-XXXXXX";
        if (mkdtemp(folder))
            setenv("XDG_CONFIG_HOME", folder, 1);
        static const ClassTable classes[] = {
            {"ui:dynamic-palette", &createObjectOfClass<CDynamicPalette>, &CDynamicPalette::initClassInfo},
            {"ui:dynamic-color", &createObjectOfClass<CDynamicColor>, &CDynamicColor::initClassInfo},
            {"ui:value-list-manual", &createObjectOfClass<CValueList>, &CValueList::initClassInfo},
            {"", nullptr, nullptr},
        };
        registerBaseClassInfo();
        freeErrorChain(registerClassTable(classes));
        auto* shared = new CObject();
        shared->setupAsTreeRoot(nullptr);
        setSharedTreeRoot(shared);
        registerResources(embeddedResourceTable);
        return true;
    }();
    (void)done;
}

ByteBuffer embedded(const char* name, uint32_t id)
{
    CResourceReader reader;
    ByteBuffer block;
    freeErrorChain(reader.open(CString(name)));
    freeErrorChain(reader.readCompressedData(block, id));
    return block;
}

// The product's palette at its defaults.
struct Palette {
    Palette()
    {
        setUp();
        root = new CObject();
        root->setupAsTreeRoot(new CNotifyServer());
        if (ErrorChain* e = root->loadXMLData(CString("UserInterface.xml"), false)) {
            std::fprintf(stderr, "%s\n", errorChainText(e).c_str());
            freeErrorChain(e);
        }
        palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
        if (palette)
            freeErrorChain(palette->applyPaletteBytes(defaults()));
    }
    ~Palette()
    {
        if (palette)
            palette->isCacheDirty = false; // nothing goes into the settings
        root->destroy();
    }
    static const ByteBuffer& defaults()
    {
        static const ByteBuffer data = embedded("AppDataLocal_uicolor-palette", CAudioParamSharedParam::kRawRecordId);
        return data;
    }
    // The colours that own a record.
    std::vector<CDynamicColor*> computed() const
    {
        std::vector<CDynamicColor*> out;
        for (auto* n = palette->colorsByName.first(); n; n = CStringKeyMap<CDynamicColor*>::next(n))
            if (n->value->colorData && strCompare(n->key, n->value->colorName) == 0)
                out.push_back(n->value);
        return out;
    }

    CObject* root = nullptr;
    CDynamicPalette* palette = nullptr;
};

// Every ramp entry of the palette as L*a*b*, as setFromColor makes it.
std::vector<cmsCIELab> labEntries(const Palette& p)
{
    std::vector<cmsCIELab> out;
    for (CDynamicColor* c : p.computed()) {
        const CDynamicColorData& d = *c->colorData;
        auto ramp = [&](int32_t tone, double brightness) {
            double L, A, B;
            colorRGBToLab((tone >> 16) & 255, (tone >> 8) & 255, tone & 255, L, A, B);
            L += brightness;
            const double k = (2.0 - 2.0 * d.contrast) * (2.0 - 2.0 * d.contrast);
            for (int32_t i = 0; i < CColor::kEntryCount; ++i)
                out.push_back({L * std::pow((i < 8 ? 8 : i) / 255.0, k), A, B});
        };
        for (int32_t i = 0; i < d.gradientSize(); ++i)
            ramp(d.tone, d.brightness);
        if (d.hoverColor)
            ramp(d.tone, d.brightness + d.hoverBrightness);
    }
    return out;
}

void BM_ComputePalette(benchmark::State& state)
{
    Palette p;
    const std::vector<CDynamicColor*> colours = p.computed();
    int64_t entries = 0;
    for (CDynamicColor* c : colours)
        entries += (c->colorData->gradientSize() + (c->colorData->hoverColor ? 1 : 0)) * CColor::kEntryCount;
    for (auto _ : state) {
        for (CDynamicColor* c : colours) {
            c->colorData->opacity = std::nan(""); // differs from anything: the ramps are filled
            c->fillRecord();
        }
        benchmark::ClobberMemory();
    }
    state.counters["colours"] = double(colours.size());
    state.counters["lab_entries"] = benchmark::Counter(double(entries), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ComputePalette)->Unit(benchmark::kMicrosecond);

void BM_Lcms2LabToSRGB(benchmark::State& state)
{
    Palette p;
    const std::vector<cmsCIELab> labs = labEntries(p);
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    cmsHPROFILE lab = cmsCreateLab4Profile(&d65);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<uint8_t> rgb(labs.size() * 3);
    for (auto _ : state) {
        cmsDoTransform(t, labs.data(), rgb.data(), cmsUInt32Number(labs.size()));
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["lab_entries"] =
        benchmark::Counter(double(labs.size()), benchmark::Counter::kIsIterationInvariantRate);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
}
BENCHMARK(BM_Lcms2LabToSRGB)->Unit(benchmark::kMicrosecond);

// Opening: the palette's definitions loaded and the default data applied,
// with the cache item the store serves (the embedded one, or none).
void openPalette(benchmark::State& state, bool withCache)
{
    setUp();
    const ByteBuffer cache =
        withCache ? embedded("AppDataLocal_ui-palette-cache", CDynamicPalette::kCacheRecordId) : ByteBuffer();
    appDataLocal().saveItem(CString("ui-palette-cache"), cache, nullptr, CDynamicPalette::kCacheRecordId);
    for (auto _ : state) {
        auto* p = new Palette();
        state.PauseTiming();
        delete p;
        state.ResumeTiming();
    }
}

void BM_OpenWithCache(benchmark::State& state)
{
    openPalette(state, true);
}
BENCHMARK(BM_OpenWithCache)->Unit(benchmark::kMillisecond);

void BM_OpenWithoutCache(benchmark::State& state)
{
    openPalette(state, false);
}
BENCHMARK(BM_OpenWithoutCache)->Unit(benchmark::kMillisecond);

void BM_ReapplyUnchanged(benchmark::State& state)
{
    Palette p;
    for (auto _ : state)
        freeErrorChain(p.palette->applyPaletteBytes(Palette::defaults()));
}
BENCHMARK(BM_ReapplyUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
