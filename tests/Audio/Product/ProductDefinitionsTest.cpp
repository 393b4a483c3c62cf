// The product's own definitions (the embedded SharedData.xml and factory
// bank) loaded as the shared tree, and one instance made from them: the
// band layout, the curves turned into per-band values, the switches derived
// from routing and oversampling, and the factory programs.
#include "Audio/Product/ProductTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using producttest::dB;
using producttest::lin;
using producttest::Product;

TEST(ProductDefinitions, ThirtyTwoBandsFromTwentyHertzToTwentyKilohertz)
{
    Product p;
    ASSERT_EQ(p.error, "");
    const std::vector<double> f = p.values("param-group-mb.freqs");
    ASSERT_EQ(f.size(), 32u);
    for (size_t i = 0; i < f.size(); ++i)
        EXPECT_NEAR(f[i], 20.0 * std::pow(1000.0, double(i) / 31.0), 1e-9 * f[i]) << i;
    // "Average" bandwidth: the fit for the ratio 1000^(1/31).
    EXPECT_NEAR(p.values("param-group-mb.bw")[0], 0.43267, 1e-4);
    EXPECT_NEAR(p.values("param-group-mb.post-gain")[0], 0.49200, 1e-4);
    // Fewer bands follow at once.
    p.setValues("param-group-mb.band-count", {8});
    EXPECT_EQ(p.values("param-group-mb.freqs").size(), 8u);
    EXPECT_EQ(p.values("param-group-mb.harm2").size(), 8u);
}

TEST(ProductDefinitions, CurvesBecomePerBandLevels)
{
    Product p;
    ASSERT_EQ(p.error, "");
    // Defaults: flat curves at +6, 0 and -6 dB for the 2nd, 3rd and 4th
    // harmonic, the input, output and saturation curves at 0 dB.
    struct Flat {
        const char* band;
        double db;
    };
    for (Flat c : {Flat {"harm2", 6}, Flat {"harm3", 0}, Flat {"harm4", -6}, Flat {"ingaini", 0}, Flat {"ingain", 0},
             Flat {"outgain", 0}, Flat {"satgaini", 0}, Flat {"satgain", 0}, Flat {"outgainf", 0}}) {
        const std::vector<double> v = p.values(std::string("param-group-mb.") + c.band);
        ASSERT_EQ(v.size(), 32u) << c.band;
        for (double x : v)
            EXPECT_NEAR(dB(x), c.db, 1e-9) << c.band;
    }
    // A slope over log frequency: every inner band reads the curve at its
    // own frequency (its two neighbours' samples lie symmetric around it).
    p.setValues("param-group-mb.env-harm3", {20, lin(-12), 20000, lin(12)});
    const std::vector<double> f = p.values("param-group-mb.freqs");
    const std::vector<double> h3 = p.values("param-group-mb.harm3");
    ASSERT_EQ(h3.size(), 32u);
    for (size_t i = 1; i + 1 < h3.size(); ++i)
        EXPECT_NEAR(dB(h3[i]), -12.0 + 24.0 * std::log(f[i] / 20.0) / std::log(1000.0), 1e-6) << i;
    // The first band averages itself and its upper neighbour's sample.
    const double r = std::cbrt(f[1] / f[0]);
    EXPECT_NEAR(dB(h3[0]), -12.0 + 24.0 * (0.5 * std::log(r)) / std::log(1000.0), 1e-6);

    // Input and saturation levels are mirrored into the gains before the
    // harmonics; the output gain carries the saturation level back.
    p.setValues("param-group-mb.env-ingain", {20, lin(6), 20000, lin(6)});
    p.setValues("param-group-mb.env-sat", {20, lin(9), 20000, lin(9)});
    p.setValues("param-group-mb.env-outgain", {20, lin(-6), 20000, lin(-6)});
    for (double x : p.values("param-group-mb.ingain"))
        EXPECT_NEAR(dB(x), -6.0, 1e-9);
    for (double x : p.values("param-group-mb.satgain"))
        EXPECT_NEAR(dB(x), -9.0, 1e-9);
    for (double x : p.values("param-group-mb.outgainf"))
        EXPECT_NEAR(dB(x), 3.0, 1e-9);
}

TEST(ProductDefinitions, SwitchesDerivedFromRoutingAndOversampling)
{
    Product p;
    ASSERT_EQ(p.error, "");
    struct Case {
        double oversampling, hostMode, bypass;
    };
    // Auto;1X;2X;4X;8X against the host's mode.
    for (Case c : {Case {1, 0, 1}, Case {0, 0, 1}, Case {0, 2, 0}, Case {2, 0, 0}, Case {4, 0, 0}, Case {1, -1, 0}}) {
        p.setValues("host-oversampling-mode", {c.hostMode});
        p.setValues("oversampling", {c.oversampling});
        EXPECT_EQ(p.values("oversampling-bypass")[0], c.bypass) << c.oversampling << " " << c.hostMode;
    }
    EXPECT_EQ(p.values("mid-side-bypass")[0], 1.0);
    p.setValues("io-params.ms-pairs", {1, 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(p.values("mid-side-bypass")[0], 0.0);
    EXPECT_EQ(p.values("group-solo-bypass")[0], 1.0);
    p.setValues("io-params.channel-group-solo", {1}, 3);
    EXPECT_EQ(p.values("group-solo-bypass")[0], 0.0);
}

TEST(ProductDefinitions, RoutingDefaultsAndGroupNames)
{
    Product p;
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.values("io-params.in-routing"), (std::vector<double> {1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.values("io-params.out-routing"), (std::vector<double> {1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.values("io-params.ms-pairs"), std::vector<double>(8, 0.0));
    dax::CAudioParam* names = p.param("io-params.group-names");
    dax::CAudioParamLock lock(names, nullptr);
    ASSERT_EQ(names->storage.getElementCount(0), 8);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(daxtest::str(names->getStringValue(0, i)), std::to_string(i + 1));
}

TEST(ProductDefinitions, TenFactoryProgramsSetDistinctSounds)
{
    Product p;
    ASSERT_EQ(p.error, "");
    dax::CAudioParamRegistry* r = p.wrapper->paramRegistry;
    ASSERT_EQ(r->getProgramCount(), 10);
    std::set<std::vector<double>> sounds;
    for (int32_t i = 0; i < 10; ++i) {
        r->setCurrentProgram(i, nullptr);
        ASSERT_EQ(r->getCurrentProgram(), i);
        std::vector<double> sound;
        for (const char* name : {"harm2", "harm3", "harm4", "satgain", "outgainf", "mute2", "mute3", "mute4",
                 "sat-enable", "band-count", "bandwidth"})
            for (double v : p.values(std::string("param-group-mb.") + name))
                sound.push_back(v);
        sound.push_back(p.values("oversampling")[0]);
        for (double v : sound)
            EXPECT_TRUE(std::isfinite(v)) << daxtest::str(r->getProgramName(i));
        sounds.insert(sound);
    }
    EXPECT_EQ(sounds.size(), 10u);
    // Every program's name carries the master registry's id.
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(daxtest::str(r->getProgramName(i)).rfind("r463:", 0), 0u) << i;
}

TEST(ProductDefinitions, DefaultRoutingPresetsApplyToTheRoutingRegistry)
{
    Product p;
    ASSERT_EQ(p.error, "");
    // The embedded default of the global item: one unnamed bank of the
    // routing registry's presets.
    dax::CAudioPresetBank bank;
    ASSERT_EQ(producttest::loadOnlyBank("routing-presets-sys", bank), "");
    EXPECT_EQ(daxtest::str(bank.name), "");
    ASSERT_EQ(bank.count(), 15);

    auto* io = dynamic_cast<dax::CAudioParamRegistry*>(
        p.wrapper->pluginObject->findChildByName("param-registry-io"));
    ASSERT_NE(io, nullptr);
    std::set<std::string> names;
    std::set<std::vector<double>> routings;
    for (int32_t k = 0; k < bank.count(); ++k) {
        const dax::CAudioPreset& preset = *bank.preset(k);
        const std::string name = daxtest::str(preset.name);
        EXPECT_EQ(name.rfind("DXIO:", 0), 0u) << name;
        EXPECT_TRUE(io->isCompatible(preset)) << name;
        names.insert(name);
        io->applyNamedPreset(preset, nullptr, false, 0);
        std::vector<double> routing;
        for (const char* key : {"io-params.in-routing", "io-params.grouping", "io-params.out-routing",
                 "io-params.ms-pairs"}) {
            const std::vector<double> v = p.values(key);
            ASSERT_EQ(v.size(), 8u) << name << " " << key;
            routing.insert(routing.end(), v.begin(), v.end());
        }
        routings.insert(routing);
        // Mid/side presets pair the first two channels; the others none.
        const std::vector<double> ms = p.values("io-params.ms-pairs");
        EXPECT_EQ(p.values("mid-side-bypass")[0], ms[0] == 1.0 && ms[1] == 1.0 ? 0.0 : 1.0) << name;
    }
    EXPECT_EQ(names.size(), 15u);
    EXPECT_EQ(routings.size(), 15u);
}

TEST(ProductDefinitions, StateNamesReadFromTheDefaultRoutingPresets)
{
    // A parameter's states may name a stored bank list ("@/" + global
    // item); the embedded default routing presets give one name each.
    ASSERT_EQ(producttest::sharedTreeError(), "");
    dax::CAudioParamInfo info;
    ASSERT_EQ(daxtest::takeText(info.parseStateNames(nullptr, "@/routing-presets-sys")), "");
    ASSERT_EQ(info.stateNames.count(), 15);
    EXPECT_EQ(daxtest::str(info.stateNames[0]), "Stereo");
    EXPECT_EQ(daxtest::str(info.stateNames[2]), "Mid/Side");
}

TEST(ProductDefinitions, AStateStoredBeforeTheBandsPreviousTypeExistedStillLoads)
{
    Product p;
    ASSERT_EQ(p.error, "");
    auto* master = dynamic_cast<dax::CAudioParamRegistry*>(p.wrapper->rootObject->findObject("plugin.param-registry"));
    ASSERT_NE(master, nullptr);
    p.setValues("param-group-mb.env-harm3", {20, lin(-6), 20000, lin(3)});
    p.setValues("eq-params.prev-type", {0});
    p.setValues("eq-params.band-sel", {3});
    dax::CAudioPreset current;
    {
        std::lock_guard<std::recursive_mutex> guard(master->mutex);
        master->storeCurrentValues(current, -1);
    }
    // The state as an older version stored it: every value but the
    // previous type. The focused band is view state, never stored.
    dax::CAudioPreset older;
    std::set<std::string> keys;
    for (auto* n = current.values.first(); n; n = dax::PresetValueMap::next(n)) {
        const std::string key = daxtest::str(n->key);
        keys.insert(key);
        if (key.find("prev-type") == std::string::npos)
            dax::byteBufAssign(dax::presetMapFindOrInsert(older.values, n->key)->value, n->value.data, n->value.size);
    }
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const std::string& k) {
        return k.find("prev-type") != std::string::npos;
    }), 1);
    for (const char* viewState : {"band-sel", "band-hover"})
        EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [&](const std::string& k) {
            return k.find(viewState) != std::string::npos;
        }), 0) << viewState;

    p.setValues("param-group-mb.env-harm3", {20, lin(0), 20000, lin(0)});
    {
        std::lock_guard<std::recursive_mutex> guard(master->mutex);
        EXPECT_EQ(daxtest::takeText(master->applyPresetValues(
                      older.values, false, false, dax::CAudioParamChangeContext(), -1, -1, false)),
            "");
    }
    const std::vector<double> h3 = p.values("param-group-mb.env-harm3");
    ASSERT_EQ(h3.size(), 4u);
    EXPECT_NEAR(dB(h3[1]), -6.0, 1e-9);
    EXPECT_NEAR(dB(h3[3]), 3.0, 1e-9);
    EXPECT_EQ(p.values("eq-params.prev-type"), std::vector<double>({1.0})) << "its definition's default";
}
