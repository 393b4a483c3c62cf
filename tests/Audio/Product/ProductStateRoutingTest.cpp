// A project reopened keeps its routing: the host's state (what the host's
// getState and setState carry, CAudioWrapper::savePresetState and
// loadPresetState) and a master preset saved and loaded back through the
// master registry bring the routing the user set into a new instance of the
// product; a state stored without the routing and the factory programs
// leave the routing in use as it is.
#include "Audio/AudioExtParam.h"
#include "Audio/AudioPreset.h"
#include "Audio/Product/ProductTestSupport.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using producttest::Product;

// The routing parameters that take numbers, under the master registry.
const char* const kNumberKeys[] = {"io-params.in-routing", "io-params.grouping", "io-params.out-routing",
    "io-params.ms-pairs", "io-params.sidechain", "io-params.sidechain-mute"};

struct Routing {
    std::vector<std::vector<double>> numbers; // kNumberKeys in order
    std::vector<std::string> groupNames;
    bool operator==(const Routing& o) const { return numbers == o.numbers && groupNames == o.groupNames; }
};

std::vector<std::string> names(Product& p, const char* key)
{
    dax::CAudioParam* param = p.param(key);
    dax::CAudioParamLock lock(param, nullptr);
    std::vector<std::string> out;
    for (int32_t i = 0; i < param->storage.getElementCount(0); ++i)
        out.push_back(daxtest::str(param->getStringValue(0, i)));
    return out;
}

Routing routingOf(Product& p)
{
    Routing r;
    for (const char* key : kNumberKeys)
        r.numbers.push_back(p.values(key));
    r.groupNames = names(p, "io-params.group-names");
    return r;
}

std::string text(const Routing& r)
{
    std::string out;
    for (size_t k = 0; k < r.numbers.size(); ++k) {
        out += std::string(kNumberKeys[k]) + ":";
        for (double v : r.numbers[k])
            out += " " + std::to_string(int(v));
        out += "; ";
    }
    out += "groups:";
    for (const std::string& n : r.groupNames)
        out += " " + n;
    return out;
}

dax::CAudioParamRegistry* registry(Product& p, const char* name)
{
    return dynamic_cast<dax::CAudioParamRegistry*>(p.wrapper->pluginObject->findChildByName(name));
}

void nameGroup(Product& p, int32_t group, const char* name)
{
    dax::CAudioParam* param = p.param("io-params.group-names");
    dax::CAudioParamLock lock(param, nullptr);
    param->setStringValue(0, group, name, nullptr, &lock, dax::CAudioParamChangeContext {});
}

// The factory routing presets, as the routing preset lists offer them
// (read once the product's tree is loaded).
const dax::CAudioPresetBank& routingPresets()
{
    static dax::CAudioPresetBank bank;
    static const std::string error = [] {
        const std::string tree = producttest::sharedTreeError();
        return tree.empty() ? producttest::loadOnlyBank("routing-presets-sys", bank) : tree;
    }();
    EXPECT_EQ(error, "");
    return bank;
}

// Chooses a routing preset as the editor's routing list does.
std::string chooseRouting(Product& p, const dax::CAudioPreset& preset)
{
    dax::CWriteSeqBuffer stored;
    std::string error = daxtest::takeText(preset.save(stored));
    std::vector<uint8_t> bytes(size_t(stored.getSize()));
    stored.copyTo(bytes.data());
    dax::CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    if (error.empty())
        error = daxtest::takeText(registry(p, "param-registry-io")->activatePreset(reader, false, -1));
    return error;
}

std::vector<uint8_t> bytesOf(dax::CWriteSeqBuffer& buffer)
{
    std::vector<uint8_t> bytes(size_t(buffer.getSize()));
    buffer.copyTo(bytes.data());
    return bytes;
}

// The host's state of an instance, as its getState writes it.
std::vector<uint8_t> hostState(Product& p)
{
    dax::CWriteSeqBuffer saved;
    EXPECT_EQ(daxtest::takeText(p.wrapper->savePresetState(saved)), "");
    return bytesOf(saved);
}

std::string loadHostState(Product& p, const std::vector<uint8_t>& bytes)
{
    dax::CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    return daxtest::takeText(p.wrapper->loadPresetState(reader));
}

// The master preset of an instance's current values, as the preset
// manager's save asks for it.
void masterPreset(Product& p, dax::CAudioPreset& preset)
{
    dax::CWriteSeqBuffer saved;
    EXPECT_EQ(daxtest::takeText(registry(p, "param-registry")->acquirePreset(false, -1, -1, saved)), "");
    const std::vector<uint8_t> bytes = bytesOf(saved);
    dax::CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(daxtest::takeText(preset.load(reader)), "");
}

std::vector<uint8_t> presetBytes(const dax::CAudioPreset& preset)
{
    dax::CWriteSeqBuffer out;
    EXPECT_EQ(daxtest::takeText(preset.save(out)), "");
    return bytesOf(out);
}

// The master preset of an instance as one stored before the routing was
// part of it: every value but the routing's.
void olderMasterPreset(Product& p, dax::CAudioPreset& older)
{
    dax::CAudioPreset preset;
    masterPreset(p, preset);
    older.name = preset.name;
    for (auto* n = preset.values.first(); n; n = dax::PresetValueMap::next(n))
        if (daxtest::str(n->key).rfind("io-params.", 0) != 0)
            dax::byteBufAssign(dax::presetMapFindOrInsert(older.values, n->key)->value, n->value.data, n->value.size);
}

// The state record (the compressed "aprs" record) of a preset.
std::vector<uint8_t> stateRecord(const dax::CAudioPreset& preset)
{
    const std::vector<uint8_t> content = presetBytes(preset);
    dax::ByteBuffer block;
    dax::byteBufAssign(block, content.data(), int32_t(content.size()));
    dax::CWriteSeqBuffer out;
    EXPECT_EQ(daxtest::takeText(out.writeCompressedData(block, dax::kPresetRecordId)), "");
    return bytesOf(out);
}

// An instance with the user's routing: "Mid/Side" with the first group
// named "DRUMS" and a side-chain setting of its own.
void setUserRouting(Product& p)
{
    const dax::CAudioPresetBank& bank = routingPresets();
    ASSERT_GT(bank.count(), 2);
    ASSERT_EQ(daxtest::str(bank.preset(2)->name), "DXIO:Mid/Side");
    ASSERT_EQ(chooseRouting(p, *bank.preset(2)), "");
    nameGroup(p, 0, "DRUMS");
    p.setValues("io-params.sidechain", {1, 0, 2, 3, 4, 5, 6, 7});
    p.setValues("io-params.sidechain-mute", {0, 0, 0, 1, 0, 0, 0, 0});
}

// The user's routing as worked out by hand.
Routing userRouting()
{
    Routing r;
    r.numbers = {{1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}, {1, 2, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0},
        {1, 0, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 1, 0, 0, 0, 0}};
    r.groupNames = {"DRUMS", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"};
    return r;
}

// The routing preset of an instance's routing, as the Routing list's save
// asks the routing registry for it.
std::vector<uint8_t> savedRouting(Product& p)
{
    dax::CWriteSeqBuffer saved;
    EXPECT_EQ(daxtest::takeText(registry(p, "param-registry-io")->acquirePreset(false, -1, -1, saved)), "");
    return bytesOf(saved);
}

// A routing preset (stored form) with element e of key's group 0 holding
// value; empty when it holds no such element (a value: the definition's
// name, version, element size, data type, group count, then the group's
// element count and numbers).
std::vector<uint8_t> withRoutingValue(const std::vector<uint8_t>& stored, const char* key, int32_t e, double value)
{
    dax::CAudioPreset preset;
    dax::CMemoryReader reader(stored.data(), int32_t(stored.size()));
    if (!daxtest::takeText(preset.load(reader)).empty())
        return {};
    dax::PresetValueMap::Node* n = preset.values.find(key);
    if (!n || n->value.size < 4)
        return {};
    uint32_t nameLength = 0, count = 0;
    std::memcpy(&nameLength, n->value.data, 4);
    const size_t at = 4 + size_t(nameLength) + 16;
    if (n->value.size < at + 4)
        return {};
    std::memcpy(&count, n->value.data + at, 4);
    if (e < 0 || uint32_t(e) >= count || n->value.size < at + 4 + size_t(count) * 8)
        return {};
    std::memcpy(n->value.data + at + 4 + size_t(e) * 8, &value, 8);
    return presetBytes(preset);
}

std::string chooseRouting(Product& p, const std::vector<uint8_t>& stored)
{
    dax::CAudioPreset preset;
    dax::CMemoryReader reader(stored.data(), int32_t(stored.size()));
    std::string error = daxtest::takeText(preset.load(reader));
    return error.empty() ? chooseRouting(p, preset) : error;
}

} // namespace

TEST(ProductStateRouting, MidSideAndAGroupNameComeBackInANewInstance)
{
    Product a, b;
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    a.arrangeStereo();
    b.arrangeStereo();
    setUserRouting(a);
    ASSERT_EQ(text(routingOf(a)), text(userRouting()));
    const std::vector<uint8_t> fresh = hostState(b);
    const std::vector<uint8_t> state = hostState(a);
    EXPECT_NE(state, fresh) << "the state holds the routing";

    ASSERT_EQ(loadHostState(b, state), "");
    EXPECT_EQ(text(routingOf(b)), text(userRouting()));
    // The new instance plays it: its mid/side coders are in.
    EXPECT_EQ(b.values("mid-side-bypass"), std::vector<double>({0.0}));
    EXPECT_EQ(hostState(b), state);
}

TEST(ProductStateRouting, EveryFactoryRoutingPresetComesBackInANewInstance)
{
    const dax::CAudioPresetBank& bank = routingPresets();
    ASSERT_EQ(bank.count(), 15);
    Product a;
    ASSERT_EQ(a.error, "");
    a.arrangeStereo();
    for (int32_t k = 0; k < bank.count(); ++k) {
        const std::string name = daxtest::str(bank.preset(k)->name);
        // The stereo track's own group name, and one of the user's.
        for (const char* group : {"STEREO", "DRUMS"}) {
            ASSERT_EQ(chooseRouting(a, *bank.preset(k)), "") << name;
            nameGroup(a, 0, group);
            // As the host's next bus arrangement leaves it: a routing that
            // some host layout gives ("7.1, linked" with the default names)
            // follows the host's buses.
            a.arrangeStereo();
            const Routing chosen = routingOf(a);
            Product b;
            ASSERT_EQ(b.error, "");
            b.arrangeStereo();
            ASSERT_EQ(loadHostState(b, hostState(a)), "") << name;
            EXPECT_EQ(text(routingOf(b)), text(chosen)) << name << " " << group;
        }
    }
}

TEST(ProductStateRouting, AMasterPresetSavedAndLoadedBringsTheRoutingBack)
{
    Product a, b;
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    a.arrangeStereo();
    b.arrangeStereo();
    setUserRouting(a);
    dax::CAudioPreset preset;
    masterPreset(a, preset);
    const std::vector<uint8_t> saved = presetBytes(preset);

    // Into a new instance, and into the same one after the routing changed.
    ASSERT_EQ(chooseRouting(a, *routingPresets().preset(0)), "");
    ASSERT_NE(text(routingOf(a)), text(userRouting()));
    for (Product* p : {&b, &a}) {
        dax::CMemoryReader reader(saved.data(), int32_t(saved.size()));
        ASSERT_EQ(daxtest::takeText(registry(*p, "param-registry")->activatePreset(reader, false, -1)), "");
        EXPECT_EQ(text(routingOf(*p)), text(userRouting())) << (p == &a ? "same instance" : "new instance");
    }
}

TEST(ProductStateRouting, AStateOrPresetStoredWithoutTheRoutingKeepsTheRoutingInUse)
{
    Product a, b;
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    a.arrangeStereo();
    b.arrangeStereo();
    a.setValues("gain", {0.5});
    dax::CAudioPreset older;
    olderMasterPreset(a, older);
    ASSERT_GT(older.values.count(), 0);
    ASSERT_EQ(older.values.find(dax::CString("io-params.grouping")), nullptr);

    setUserRouting(b);
    ASSERT_EQ(loadHostState(b, stateRecord(older)), "");
    EXPECT_EQ(b.values("gain"), std::vector<double>({0.5})) << "the older state applied";
    EXPECT_EQ(text(routingOf(b)), text(userRouting())) << "host state";

    b.setValues("gain", {1.0});
    const std::vector<uint8_t> preset = presetBytes(older);
    dax::CMemoryReader reader(preset.data(), int32_t(preset.size()));
    ASSERT_EQ(daxtest::takeText(registry(b, "param-registry")->activatePreset(reader, false, -1)), "");
    EXPECT_EQ(b.values("gain"), std::vector<double>({0.5})) << "the older preset applied";
    EXPECT_EQ(text(routingOf(b)), text(userRouting())) << "master preset";
}

TEST(ProductStateRouting, AProgramSwitchTheMasterResetAndTheABExchangeKeepTheRouting)
{
    Product p;
    ASSERT_EQ(p.error, "");
    p.arrangeStereo();
    dax::CAudioParamRegistry* master = registry(p, "param-registry");
    ASSERT_NE(master, nullptr);
    // The factory programs store no routing.
    for (const dax::CAudioPreset* program : master->factoryBank->presets)
        for (auto* n = program->values.first(); n; n = dax::PresetValueMap::next(n))
            EXPECT_NE(daxtest::str(n->key).rfind("io-params.", 0), 0u) << daxtest::str(program->name);
    setUserRouting(p);
    // Every factory program, and back to one the routing was set on and
    // left: the routing stays the one in use.
    for (int32_t program : {3, 9, 0, 1, 3}) {
        master->setCurrentProgram(program, nullptr);
        ASSERT_EQ(master->getCurrentProgram(), program);
        EXPECT_EQ(text(routingOf(p)), text(userRouting())) << "program " << program;
    }
    ASSERT_EQ(chooseRouting(p, *routingPresets().preset(0)), "");
    const Routing stereo = routingOf(p);
    master->setCurrentProgram(0, nullptr);
    EXPECT_EQ(text(routingOf(p)), text(stereo)) << "back on a program left with the user's routing";
    // The master reset keeps it too.
    setUserRouting(p);
    master->activateDefaultPreset();
    EXPECT_EQ(text(routingOf(p)), text(userRouting())) << "master reset";
    // A and B compare settings of the instance: B copied with the user's
    // routing, the routing changed in A, both exchanges keep the new one.
    p.setValues("gain", {0.5});
    master->updateShadowPreset();
    p.setValues("gain", {1.0});
    ASSERT_EQ(chooseRouting(p, *routingPresets().preset(0)), "");
    for (const char* side : {"B", "A"}) {
        master->exchangeShadowPreset();
        EXPECT_EQ(p.values("gain"), std::vector<double>({std::string(side) == "B" ? 0.5 : 1.0})) << side;
        EXPECT_EQ(text(routingOf(p)), text(stereo)) << side;
    }
}

TEST(ProductStateRouting, TheUsersDefaultPresetLeavesTheRoutingToTheHostsBuses)
{
    // A default preset saved while a routing of the user's was in use: new
    // instances start from its sound with the routing of the host's buses,
    // and the routing parameters' defaults stay the definitions'.
    Product a;
    ASSERT_EQ(a.error, "");
    a.arrangeStereo();
    const Routing automatic = routingOf(a);
    setUserRouting(a);
    a.setValues("gain", {0.5});
    dax::CAudioPreset preset;
    masterPreset(a, preset);
    ASSERT_NE(preset.values.find(dax::CString("io-params.grouping")), nullptr);
    dax::ByteBuffer bytes;
    const std::vector<uint8_t> content = presetBytes(preset);
    dax::byteBufAssign(bytes, content.data(), int32_t(content.size()));
    dax::appDataLocal().saveItem(dax::CString("default-preset"), bytes, nullptr, dax::kPresetRecordId);
    {
        Product b;
        ASSERT_EQ(b.error, "");
        b.arrangeStereo();
        EXPECT_EQ(b.values("gain"), std::vector<double>({0.5})) << "the default preset applied";
        EXPECT_EQ(text(routingOf(b)), text(automatic)) << "new instance";
    }
    dax::appDataLocal().saveItem(dax::CString("default-preset"), dax::ByteBuffer(), nullptr, dax::kPresetRecordId);

    // Handed to a running instance, as the editor's plug-in control does:
    // a routing parameter reset (the master reset skips them) goes back to
    // its definition's default, not to the preset's.
    dax::CAudioParamRegistry* master = registry(a, "param-registry");
    dax::CMemoryReader reader(content.data(), int32_t(content.size()));
    master->setDefaultPreset(reader);
    for (const char* key : {"io-params.sidechain", "io-params.ms-pairs"})
        a.param(key)->resetToDefault(-1, -1, nullptr, dax::CAudioParamChangeContext {}, false);
    EXPECT_EQ(a.values("io-params.sidechain"), std::vector<double>({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(a.values("io-params.ms-pairs"), std::vector<double>({0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ProductStateRouting, ChannelLabelsComeBackWithTheUsersRoutingAndFollowTheHostsBusesOtherwise)
{
    // The labels the user typed come back with a routing of the user's; a
    // routing that the host's layout gives takes the names of the host's
    // buses, as it does at every bus arrangement.
    const struct {
        const char* what;
        bool userRouting;
        std::vector<std::string> expected;
    } cases[] = {
        {"the user's routing", true, {"K", "S"}},
        {"the host layout's routing", false, {"Ls", "Rs"}},
    };
    for (const auto& c : cases) {
        Product a, b;
        ASSERT_EQ(a.error, "");
        ASSERT_EQ(b.error, "");
        a.arrangeStereo();
        if (c.userRouting)
            setUserRouting(a);
        {
            dax::CAudioParam* labels = a.param("io-params.in-channel-names");
            dax::CAudioParamLock lock(labels, nullptr);
            labels->setStringValue(0, 0, "K", nullptr, &lock, dax::CAudioParamChangeContext {});
            labels->setStringValue(0, 1, "S", nullptr, &lock, dax::CAudioParamChangeContext {});
        }
        const Routing saved = routingOf(a);
        {
            std::lock_guard<std::recursive_mutex> guard(b.wrapper->wrapperMutex);
            dax::strListClear(b.wrapper->inputChannelNames);
            for (const char* n : {"Ls", "Rs"})
                dax::strListAddCStr(b.wrapper->inputChannelNames, n);
            b.wrapper->channelNamesKnown = true;
        }
        b.wrapper->setHostChannelCounts(2, 0, 2);
        b.wrapper->updateRouting(true, nullptr, nullptr);
        ASSERT_EQ(loadHostState(b, hostState(a)), "") << c.what;
        EXPECT_EQ(names(b, "io-params.in-channel-names"), c.expected) << c.what;
        EXPECT_EQ(text(routingOf(b)), text(saved)) << c.what;
    }
}

namespace {

// Element 0 of a stored number parameter's group 0 in a preset set to value
// (a value's blob: the definition's name, then the storage's version,
// element size, data type and group count, then each group's element count
// and values); false when the preset does not hold the key with numbers.
bool setStoredValue(dax::CAudioPreset& preset, const char* key, double value)
{
    dax::PresetValueMap::Node* n = preset.values.find(dax::CString(key));
    if (!n)
        return false;
    dax::ByteBuffer& blob = n->value;
    auto word = [&](size_t at) {
        uint32_t w = 0;
        if (at + 4 <= blob.size)
            std::memcpy(&w, blob.data + at, 4);
        return w;
    };
    const size_t head = 4 + size_t(word(0));
    const size_t first = head + 20;
    if (word(head + 4) != 1 || word(head + 8) != 0 || word(head + 12) < 1 || word(head + 16) < 1 ||
        first + 8 > blob.size)
        return false;
    std::memcpy(blob.data + first, &value, 8);
    return true;
}

} // namespace

// A setting whose change hands the graph over to the spare tree, stored as
// a value that is not finite in a host's state (Oversampling) or in a
// routing preset chosen from the Routing list (each routing parameter): it
// loads as a defined value, which a project reopened holds too. The
// hand-over it starts is the only one (the spare starts afresh once, never
// again), also where NaN is written as it is, by no load; it ends within a
// second at 512 samples, and a later Oversampling change (4X, by host
// automation) is handed over in its turn.
TEST(ProductStateRouting, ASettingThatIsNotFiniteIsHandedOverOnceAndALaterChangeIsTaken)
{
    const double inf = std::numeric_limits<double>::infinity();
    enum By { state, routingPreset, write };
    const struct {
        const char* key;
        By by;
    } settings[] = {
        {"oversampling", state},
        {"io-params.in-routing", routingPreset},
        {"io-params.grouping", routingPreset},
        {"io-params.out-routing", routingPreset},
        {"io-params.ms-pairs", routingPreset},
        {"io-params.sidechain", routingPreset},
        {"io-params.sidechain-mute", routingPreset},
        // Written as it is, by no load: the hand-over still ends.
        {"oversampling", write},
        {"io-params.in-routing", write},
    };
    constexpr int32_t kBlock = 512;
    const int32_t second = 48000 / kBlock;
    for (const auto& s : settings)
        for (const double value : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
            SCOPED_TRACE(std::string(s.key) + " holding " + std::to_string(value));
            Product p;
            ASSERT_EQ(p.error, "");
            p.arrangeStereo();
            p.start(48000.0);
            const std::vector<std::vector<float>> sine = producttest::sine(2, 48000.0, 1000.0, 0.25, kBlock);
            auto playBlocks = [&](int32_t count) {
                for (int32_t k = 0; k < count; ++k)
                    p.render(sine, kBlock);
            };
            playBlocks(10);
            ASSERT_EQ(p.wrapper->handOver.phase, dax::HandOverState::Phase::idle);
            const uint32_t passBefore = p.wrapper->handOver.settingsPass;
            dax::CAudioPreset preset;
            if (s.by == write) {
                std::vector<double> values = p.values(s.key);
                values[0] = value;
                p.setValues(s.key, values);
            } else if (s.by == routingPreset) {
                // The routing in use as the routing preset manager saves it,
                // keyed within the io-params.
                dax::CWriteSeqBuffer saved;
                ASSERT_EQ(daxtest::takeText(registry(p, "param-registry-io")->acquirePreset(false, -1, -1, saved)),
                    "");
                const std::vector<uint8_t> bytes = bytesOf(saved);
                dax::CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
                ASSERT_EQ(daxtest::takeText(preset.load(reader)), "");
                ASSERT_TRUE(setStoredValue(preset, std::strchr(s.key, '.') + 1, value));
                ASSERT_EQ(chooseRouting(p, preset), "");
            } else {
                masterPreset(p, preset);
                ASSERT_TRUE(setStoredValue(preset, s.key, value));
                ASSERT_EQ(loadHostState(p, stateRecord(preset)), "");
            }
            for (double v : p.values(s.key))
                EXPECT_TRUE(s.by == write || std::isfinite(v)) << v;
            if (s.by == routingPreset) {
                // Reopened, the project plays the routing it played.
                Product reopened;
                ASSERT_EQ(reopened.error, "");
                reopened.arrangeStereo();
                ASSERT_EQ(loadHostState(reopened, hostState(p)), "");
                EXPECT_EQ(text(routingOf(reopened)), text(routingOf(p)));
            }
            playBlocks(second);
            EXPECT_EQ(p.wrapper->handOver.settingsPass - passBefore, 1u) << "fresh starts of the spare";
            EXPECT_EQ(p.wrapper->handOver.phase, dax::HandOverState::Phase::idle);

            const dax::CInlineArray<dax::CAudioExtParam*>& ext = p.wrapper->extParamList->params;
            int32_t oversampling = -1;
            for (int32_t i = 0; i < ext.count; ++i)
                if (ext[i]->extName == dax::CString("Oversmp"))
                    oversampling = i;
            ASSERT_GE(oversampling, 0);
            const uint32_t passLater = p.wrapper->handOver.settingsPass;
            p.wrapper->addParamEvent({0, dax::ParamEvent::kParamChange, oversampling, 0.75});
            playBlocks(second);
            EXPECT_EQ(p.values("oversampling"), std::vector<double>({3.0}));
            EXPECT_EQ(p.wrapper->handOver.settingsPass - passLater, 1u) << "fresh starts of the spare";
            EXPECT_EQ(p.wrapper->handOver.phase, dax::HandOverState::Phase::idle);
            // The tree heard was given 4X: the first hand-over parameter
            // leads the key, its value count, then its value.
            EXPECT_EQ(p.wrapper->handOver.heard.values[1], 3.0);
        }
}

// A routing preset of the Routing list holding another number where the
// routing keeps channel indices (written by hand, or by an older version)
// plays the index the router reads from it (rounded half away from zero)
// and is taken as that index, so that the routing saved then is the one
// holding the index, and saving, loading and saving again give the same
// preset.
TEST(ProductStateRouting, ARoutingPresetHoldingOtherNumbersIsTakenAsTheIndicesItPlays)
{
    const struct {
        const char* key;
        int32_t element;
        double stored, index;
    } cases[] = {
        {"in-routing", 0, 1.4, 1.0},
        {"in-routing", 0, 2.6, 3.0},
        {"in-routing", 1, -0.3, 0.0},
        {"in-routing", 1, 0.5, 1.0},
        {"in-routing", 1, 1.5, 2.0},
        {"out-routing", 0, 1.6, 2.0},
        {"out-routing", 1, 0.4, 0.0},
        {"grouping", 0, 2.5, 3.0},
    };
    Product fresh;
    ASSERT_EQ(fresh.error, "");
    fresh.arrangeStereo();
    const std::vector<uint8_t> routing = savedRouting(fresh);
    const std::vector<std::vector<float>> input = {
        producttest::sine(1, 48000.0, 440.0, 0.5, 4096)[0], producttest::sine(1, 48000.0, 1000.0, 0.25, 4096)[0]};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.element) + " holding " + std::to_string(c.stored));
        const std::vector<uint8_t> stored = withRoutingValue(routing, c.key, c.element, c.stored);
        const std::vector<uint8_t> index = withRoutingValue(routing, c.key, c.element, c.index);
        ASSERT_FALSE(stored.empty());
        ASSERT_FALSE(index.empty());
        // a: the preset as stored; b: the preset holding the index; again:
        // what a saved, loaded back.
        Product a, b, again;
        ASSERT_EQ(a.error, "");
        ASSERT_EQ(b.error, "");
        ASSERT_EQ(again.error, "");
        for (Product* p : {&a, &b, &again})
            p->arrangeStereo();
        ASSERT_EQ(chooseRouting(a, stored), "");
        ASSERT_EQ(chooseRouting(b, index), "");
        EXPECT_EQ(a.values(std::string("io-params.") + c.key).at(size_t(c.element)), c.index);
        const std::vector<uint8_t> saved = savedRouting(a);
        EXPECT_TRUE(saved == savedRouting(b)) << "the routing saved is not the one holding the index";
        ASSERT_EQ(chooseRouting(again, saved), "");
        EXPECT_TRUE(savedRouting(again) == saved) << "saved, loaded and saved again, the routing is another";
        // It plays as the index.
        a.start(48000.0);
        b.start(48000.0);
        const std::vector<std::vector<float>> outA = a.render(input), outB = b.render(input);
        double most = 0.0;
        for (size_t ch = 0; ch < outA.size(); ++ch)
            for (size_t i = 0; i < outA[ch].size(); ++i)
                most = std::max(most, std::fabs(double(outA[ch][i]) - double(outB[ch][i])));
        EXPECT_LT(most, 1e-9);
    }
}
