// The product's level meters: the main input, output and I/O-difference
// meters, the channel group's output meter and the input and output meters
// of every band. A meter runs only while the editor watches its source (the
// collector's "-enable" parameter links it), the sources are the meters'
// full names, and the meters' timing follows the shared settings
// "meter-rmstime", "meter-releasetime" and "meter-peaktime", which every
// instance loads from and saves to the product's application data.
#include "Audio/AudioVizCollector.h"
#include "Audio/AudioVizData.h"
#include "Audio/Processes/AudioProcess.h"
#include "Audio/Processes/AudioProcessMB.h"
#include "Audio/Processes/AudioProcessStack.h"
#include "Audio/Processes/ModMeter.h"
#include "Audio/Product/ProductTestSupport.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using producttest::Product;

namespace {

const char* const kMainIn = "plugin.modMain.modMeterIn";
const char* const kMainOut = "plugin.modMain.modMeterOut";
const char* const kIODiff = "plugin.modMain.modMeterIODiff";
const char* const kGroupOut = "plugin.modMain.modVarnelle.modMeterOut";
const char* const kBandIn = "plugin.modMain.modVarnelle.modVarnBand.mod.modMeterIn";
const char* const kBandOut = "plugin.modMain.modVarnelle.modVarnBand.mod.modMeterOut";

// Every child entry of every container below root, with the band copies of
// multiband processes and the group copies of stacks.
void walk(dax::CAudioProcessBase* root, const std::function<void(dax::ProcessChild*)>& visit)
{
    if (auto* c = dynamic_cast<dax::CAudioProcess*>(root)) {
        for (dax::ProcessChild* child : c->children) {
            visit(child);
            if (child->process)
                walk(child->process, visit);
        }
    } else if (auto* s = dynamic_cast<dax::CAudioProcessStack*>(root)) {
        for (dax::StackGroup* g : s->groups)
            for (dax::StackLayer* layer : g->layers)
                for (dax::StackInstance* inst : layer->slots)
                    if (inst && inst->process)
                        walk(inst->process, visit);
    } else if (auto* mb = dynamic_cast<dax::CAudioProcessMB*>(root)) {
        for (int32_t k = 0; k < mb->bandCount(); ++k)
            if (mb->band(k) && mb->band(k)->main)
                walk(mb->band(k)->main, visit);
    }
}

// The meter entries of one source: how many the graph defines and the
// modules of those that run now.
struct MeterEntries {
    int32_t defined = 0;
    int32_t running = 0;
    std::vector<dax::CModMeterModule*> modules;
};

std::map<std::string, MeterEntries> meters(Product& p)
{
    std::map<std::string, MeterEntries> out;
    walk(p.wrapper->mainTree, [&](dax::ProcessChild* child) {
        if (!dynamic_cast<dax::CModMeterDef*>(child->definition))
            return;
        MeterEntries& e = out[daxtest::str(child->fullName)];
        ++e.defined;
        auto* t = dynamic_cast<dax::CModMeter*>(child->process);
        if (!t)
            return;
        ++e.running;
        for (dax::ModuleSlot* slot : t->slots)
            if (slot->current)
                e.modules.push_back(static_cast<dax::CModMeterModule*>(slot->current));
    });
    return out;
}

struct MeterRecord {
    uint32_t group = 0;
    uint32_t band = 0;
    uint32_t channel = 0;
    double level = 0.0;
};

// The records the editor would get now, by source.
std::map<std::string, std::vector<MeterRecord>> takeRecords(Product& p, std::string& error)
{
    std::map<std::string, std::vector<MeterRecord>> out;
    dax::CWriteSeqBuffer body;
    if (dax::ErrorChain* e = p.wrapper->treeContext.vizCollector->saveVizData(body, 30.0)) {
        error = daxtest::takeText(e);
        return out;
    }
    std::vector<uint8_t> bytes(size_t(body.getSize()));
    body.copyTo(bytes.data());
    dax::CMemoryReader r(bytes.data(), int32_t(bytes.size()));
    double time = 0.0;
    error = daxtest::takeText(r.read(&time, 8));
    while (error.empty()) {
        uint32_t n = 0;
        error = daxtest::takeText(r.read(&n, 4));
        if (!error.empty() || n == 0)
            break;
        dax::CString name;
        error = daxtest::takeText(r.readString(name));
        for (uint32_t i = 0; error.empty() && i < n; ++i) {
            dax::CAudioVizData* rec = nullptr;
            error = daxtest::takeText(dax::CAudioVizData::createFromStream(r, rec));
            if (rec && rec->kind == dax::CAudioVizData::kMeter)
                out[daxtest::str(name)].push_back(MeterRecord {
                    rec->group, rec->index, rec->channel, static_cast<dax::CAudioVizDataMeter*>(rec)->level});
            if (rec)
                rec->release();
        }
    }
    return out;
}

void listen(Product& p, const char* source, bool on)
{
    dax::CAudioVizCollector* viz = p.wrapper->treeContext.vizCollector;
    dax::VizSource* s = viz->getVizSource(source);
    if (on)
        viz->listenSource(s);
    else
        viz->unlistenSource(s);
}

// seconds of a 1 kHz sine at -12 dBFS on both channels, in host blocks of 512.
void play(Product& p, double seconds)
{
    p.render(producttest::sine(2, 48000.0, 1000.0, 0.25, size_t(seconds * 48000.0)));
}

double settingOf(Product& p, const char* name)
{
    const std::vector<double> v = p.values(name);
    return v.empty() ? -1.0 : v[0];
}

// Every process below root, those set aside (a container's parked children,
// a stack's parked layers, a multiband process's parked bands) included.
void walkProcesses(dax::CAudioProcessBase* root, const std::function<void(dax::CAudioProcessBase*)>& visit)
{
    if (!root)
        return;
    visit(root);
    auto walkLayer = [&](const dax::StackLayer* layer) {
        if (layer)
            for (const dax::StackInstance* inst : layer->slots)
                if (inst)
                    walkProcesses(inst->process, visit);
    };
    if (auto* c = dynamic_cast<dax::CAudioProcess*>(root)) {
        for (dax::ProcessChild* child : c->children) {
            walkProcesses(child->process, visit);
            walkProcesses(child->parked, visit);
        }
    } else if (auto* s = dynamic_cast<dax::CAudioProcessStack*>(root)) {
        for (dax::StackGroup* g : s->groups) {
            for (dax::StackLayer* layer : g->layers)
                walkLayer(layer);
            for (dax::StackLayer* layer : g->parked)
                walkLayer(layer);
        }
    } else if (auto* mb = dynamic_cast<dax::CAudioProcessMB*>(root)) {
        for (int32_t k = 0; k < mb->bandCount(); ++k)
            if (mb->band(k))
                walkProcesses(mb->band(k)->main, visit);
        for (dax::MBBand* b : mb->parked)
            if (b)
                walkProcesses(b->main, visit);
    }
}

// The audio time every meter module of the graph has measured, by meter
// (full name and band): a module that runs advances its clock by each block.
std::map<std::string, double> meterClocks(Product& p)
{
    std::map<std::string, double> out;
    walkProcesses(p.wrapper->mainTree, [&](dax::CAudioProcessBase* process) {
        auto* meter = dynamic_cast<dax::CModMeter*>(process);
        if (!meter)
            return;
        double& clock = out[daxtest::str(meter->getName()) + " band " + std::to_string(meter->elementIndex)];
        for (dax::ModuleSlot* slot : meter->slots)
            if (slot->current)
                clock += static_cast<dax::CModMeterModule*>(slot->current)->clock;
    });
    return out;
}

// The meters whose modules measured something between two readings.
std::vector<std::string> metersThatMeasured(
    const std::map<std::string, double>& before, const std::map<std::string, double>& after)
{
    std::vector<std::string> out;
    for (const auto& [name, clock] : after) {
        const auto it = before.find(name);
        if (it == before.end() ? clock != 0.0 : it->second != clock)
            out.push_back(name);
    }
    return out;
}

} // namespace

TEST(ProductMeters, AClosedMeterHasNoProcessAndAnOpenOneMetersItsBand)
{
    Product p;
    ASSERT_EQ(p.error, "");
    p.start(48000.0);
    play(p, 0.1);
    // Nothing watched: every meter is defined (one band meter of each kind
    // per band, 32 bands) and none runs.
    std::map<std::string, MeterEntries> m = meters(p);
    for (const char* source : {kMainIn, kMainOut, kIODiff, kGroupOut}) {
        EXPECT_EQ(m[source].defined, 1) << source;
        EXPECT_EQ(m[source].running, 0) << source;
    }
    for (const char* source : {kBandIn, kBandOut}) {
        EXPECT_EQ(m[source].defined, 32) << source;
        EXPECT_EQ(m[source].running, 0) << source;
    }

    // Watching the bands' input meters links them in every band, and only
    // them: the main input meter has a source of its own.
    listen(p, kBandIn, true);
    play(p, 0.5);
    m = meters(p);
    EXPECT_EQ(m[kBandIn].running, 32);
    EXPECT_EQ(m[kBandIn].modules.size(), 64u) << "one module per channel";
    for (const char* source : {kMainIn, kMainOut, kIODiff, kGroupOut, kBandOut})
        EXPECT_EQ(m[source].running, 0) << source;

    std::string error;
    const auto records = takeRecords(p, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(records.count(kMainIn), 0u);
    ASSERT_EQ(records.count(kBandIn), 1u);
    // The latest level of each band (group 0, left channel).
    std::map<uint32_t, double> level;
    for (const MeterRecord& r : records.at(kBandIn)) {
        EXPECT_EQ(r.group, 0u);
        if (r.channel == 0)
            level[r.band] = r.level;
    }
    ASSERT_EQ(level.size(), 32u);
    const std::vector<double> freqs = p.values("param-group-mb.freqs");
    ASSERT_EQ(freqs.size(), 32u);
    uint32_t nearest = 0;
    for (uint32_t k = 0; k < 32; ++k)
        if (std::fabs(std::log(freqs[k] / 1000.0)) < std::fabs(std::log(freqs[nearest] / 1000.0)))
            nearest = k;
    const auto loudest =
        std::max_element(level.begin(), level.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(loudest->first, nearest) << "the band around 1 kHz carries the tone";
    // The band-passed sine: its mean-square level is near the input's
    // (0.25 / sqrt 2).
    EXPECT_GT(loudest->second, 0.25 / std::sqrt(2.0) * 0.5);
    EXPECT_LT(loudest->second, 0.25 / std::sqrt(2.0) * 1.1);
    // Each band's level falls the farther the band lies from the tone (a
    // band-pass slope), down to more than 30 dB at the ends of the range.
    for (uint32_t k = 0; k + 1 <= loudest->first; ++k)
        EXPECT_LT(level[k], level[k + 1]) << k;
    for (uint32_t k = loudest->first + 1; k < 32; ++k)
        EXPECT_LT(level[k], level[k - 1]) << k;
    EXPECT_LT(producttest::dB(level[0] / loudest->second), -30.0);
    EXPECT_LT(producttest::dB(level[31] / loudest->second), -30.0);

    // Closed again: the links go and the meters stop.
    listen(p, kBandIn, false);
    play(p, 0.1);
    EXPECT_EQ(meters(p)[kBandIn].running, 0);
}

TEST(ProductMeters, SharedTimingReachesEveryMeterAndEveryInstance)
{
    Product a, b;
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    EXPECT_DOUBLE_EQ(settingOf(a, "meter-rmstime"), 0.1);
    EXPECT_DOUBLE_EQ(settingOf(a, "meter-releasetime"), 0.5);
    EXPECT_DOUBLE_EQ(settingOf(a, "meter-peaktime"), 1.0);

    a.start(48000.0);
    for (const char* source : {kMainIn, kMainOut, kIODiff, kGroupOut, kBandIn, kBandOut})
        listen(a, source, true);
    play(a, 0.2);

    // Integration and release time and the peak hold (in 25 ms sub-frames)
    // of every meter but the I/O difference, which keeps its own timing.
    struct Timing {
        double rms, release;
        int32_t ringLength;
    };
    auto check = [&](Timing shared, const char* when) {
        const std::map<std::string, MeterEntries> m = meters(a);
        for (const char* source : {kMainIn, kMainOut, kGroupOut, kBandIn, kBandOut}) {
            const MeterEntries& e = m.at(source);
            EXPECT_EQ(e.running, e.defined) << source << " " << when;
            ASSERT_FALSE(e.modules.empty()) << source << " " << when;
            for (const dax::CModMeterModule* mod : e.modules) {
                EXPECT_NEAR(mod->stats.integrationTime, shared.rms, 1e-12) << source << " " << when;
                EXPECT_NEAR(mod->stats.releaseTime, shared.release, 1e-12) << source << " " << when;
                EXPECT_EQ(mod->stats.ringLength, shared.ringLength) << source << " " << when;
            }
        }
        const MeterEntries& diff = m.at(kIODiff);
        ASSERT_EQ(diff.modules.size(), 2u) << when;
        for (const dax::CModMeterModule* mod : diff.modules) {
            EXPECT_NEAR(mod->stats.integrationTime, 0.1, 1e-12) << when;
            EXPECT_NEAR(mod->stats.biasTime, 2.0, 1e-12) << when;
            EXPECT_TRUE(mod->stats.useBias) << when;
            EXPECT_EQ(mod->stats.ringLength, 40) << when;
        }
    };
    check(Timing {0.1, 0.5, 40}, "defaults");

    // One instance changes the settings: its meters follow at once, the
    // other open instance through the shared item, a new instance loads it.
    a.setValues("meter-rmstime", {0.3});
    a.setValues("meter-releasetime", {0.2});
    a.setValues("meter-peaktime", {3.0});
    play(a, 0.05);
    check(Timing {0.3, 0.2, 120}, "changed");
    EXPECT_DOUBLE_EQ(settingOf(b, "meter-rmstime"), 0.3);
    EXPECT_DOUBLE_EQ(settingOf(b, "meter-releasetime"), 0.2);
    EXPECT_DOUBLE_EQ(settingOf(b, "meter-peaktime"), 3.0);
    {
        Product c;
        ASSERT_EQ(c.error, "");
        EXPECT_DOUBLE_EQ(settingOf(c, "meter-rmstime"), 0.3);
        EXPECT_DOUBLE_EQ(settingOf(c, "meter-peaktime"), 3.0);
        // A change made in the newest instance travels back.
        c.setValues("meter-rmstime", {0.0});
    }
    EXPECT_DOUBLE_EQ(settingOf(a, "meter-rmstime"), 0.0);
    play(a, 0.05);
    check(Timing {0.0, 0.2, 120}, "changed elsewhere");

    // The program's other tests start from the defaults.
    a.setValues("meter-rmstime", {0.1});
    a.setValues("meter-releasetime", {0.5});
    a.setValues("meter-peaktime", {1.0});
    EXPECT_DOUBLE_EQ(settingOf(b, "meter-peaktime"), 1.0);
}

TEST(ProductMeters, MeterSettingsAreNoPartOfTheProjectState)
{
    // The user's meter timing and colour scheme stay out of the master
    // registry's presets (the host project and the programs).
    Product p;
    ASSERT_EQ(p.error, "");
    auto* master = dynamic_cast<dax::CAudioParamRegistry*>(p.wrapper->pluginObject->findChildByName("param-registry"));
    ASSERT_NE(master, nullptr);
    dax::CAudioPreset preset;
    master->storeCurrentValues(preset, 0);
    ASSERT_GT(preset.values.count(), 0);
    for (auto* n = preset.values.first(); n; n = preset.values.next(n)) {
        const std::string key = daxtest::str(n->key);
        EXPECT_EQ(key.rfind("meter-", 0), std::string::npos) << key;
        EXPECT_EQ(key.rfind("uicolor-params.", 0), std::string::npos) << key;
        EXPECT_EQ(key.find("modMeter"), std::string::npos) << key;
    }
    // Program changes, a default preset and a restored state leave them
    // alone.
    dax::CAudioParam* scheme = p.param("uicolor-params.mode-name");
    p.setValues("meter-rmstime", {0.25});
    scheme->setStringValue(0, 0, dax::CString("Dusk"), nullptr, nullptr, dax::CAudioParamChangeContext {});
    for (int32_t program : {3, 0})
        master->setCurrentProgram(program, nullptr);
    master->activateDefaultPreset();
    master->applyNamedPreset(preset, nullptr, true, 0);
    EXPECT_DOUBLE_EQ(settingOf(p, "meter-rmstime"), 0.25);
    {
        dax::CAudioParamLock lock(scheme, nullptr);
        EXPECT_EQ(daxtest::str(scheme->getStringValue(0, 0)), "Dusk");
    }
    p.setValues("meter-rmstime", {0.1});
    scheme->setStringValue(0, 0, dax::CString("Gray"), nullptr, nullptr, dax::CAudioParamChangeContext {});
}

TEST(ProductMeters, UnwatchedMetersMeasureNothingAtEveryModeAndAfterAStateRestore)
{
    // The meters run with the rest of the graph only while the wrapper
    // primes it; once audio runs, nothing the editor does not watch
    // measures, whatever mode, program or restored state the instance
    // runs with.
    struct Case {
        const char* what;
        double oversampling; // 1 = 1X .. 4 = 8X
        int32_t program; // -1: none chosen
        bool restoreState;
    };
    const Case cases[] = {
        {"1X, defaults", 1.0, -1, false},
        {"8X, saturating program", 4.0, 3, false},
        {"8X, saturating program, state restored", 4.0, 3, true},
    };
    for (const Case& c : cases) {
        Product p;
        ASSERT_EQ(p.error, "") << c.what;
        auto* master =
            dynamic_cast<dax::CAudioParamRegistry*>(p.wrapper->pluginObject->findChildByName("param-registry"));
        ASSERT_NE(master, nullptr);
        p.start(48000.0);
        if (c.program >= 0)
            master->setCurrentProgram(c.program, nullptr);
        play(p, 0.02);
        if (c.restoreState) {
            dax::CWriteSeqBuffer saved;
            ASSERT_EQ(daxtest::takeText(p.wrapper->savePresetState(saved)), "") << c.what;
            std::vector<uint8_t> bytes(size_t(saved.getSize()));
            saved.copyTo(bytes.data());
            dax::CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
            ASSERT_EQ(daxtest::takeText(p.wrapper->loadPresetState(reader)), "") << c.what;
        }
        p.setValues("oversampling", {c.oversampling});
        play(p, 0.1);
        std::map<std::string, double> before = meterClocks(p);
        play(p, 0.2);
        std::map<std::string, double> after = meterClocks(p);
        EXPECT_EQ(metersThatMeasured(before, after), std::vector<std::string>()) << c.what;

        // Watched, the band input meters of all 32 bands measure, and they
        // alone.
        listen(p, kBandIn, true);
        play(p, 0.05);
        before = meterClocks(p);
        play(p, 0.1);
        after = meterClocks(p);
        std::vector<std::string> expected;
        for (int32_t band = 0; band < 32; ++band)
            expected.push_back(std::string(kBandIn) + " band " + std::to_string(band));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(metersThatMeasured(before, after), expected) << c.what;
    }
}
