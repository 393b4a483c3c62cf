/*
 * Joins a view tree to a plug-in instance in one process, so that preset tests can run against
 * real registries. Views talk to the instance through an interface client and a connector that
 * notes each command name before passing the block on. Construction must succeed before views are
 * added, and queued work moves only when the tree is pumped. Free functions build presets in their
 * stored byte form and write or read whole bank lists in app data, so tests can compare banks as
 * plain text.
 */
#include "PresetsTestSupport.h"

#include "Audio/AudioParamCollector.h"
#include "Core/App/AppData.h"
#include "Core/Streams/MemoryReader.h"
#include "UI/Presets/PresetStore.h"
#include "support/TestClasses.h"

#include <cstring>

using namespace dax;

namespace daxtest {

bool CRecordingConnector::sendToBase(ByteBuffer& block)
{
    // The reader works on the block's bytes on the side; the block itself is forwarded even when
    // no name can be read, so recording does not alter the traffic.
    CMemoryReader reader(block.data, int32_t(block.size));
    CString name;
    if (ErrorChain* e = reader.readString(name))
        freeErrorChain(e);
    else
        sent.push_back(str(name));
    return CParamInterfaceClientConnectorUni::sendToBase(block);
}

namespace {

// The entry with the empty name ends the table. Class info comes from the base connector because
// the subclass adds no attributes of its own.
const ClassTable presetsTestClasses[] = {
    {"test:recording-connector", &createObjectOfClass<CRecordingConnector>,
        &CParamInterfaceClientConnectorUni::initClassInfo},
    {"", nullptr, nullptr},
};

} // namespace

PresetsTree::PresetsTree(double scale) : ControlsTree(withTestClasses(presetsTestClasses, "Presets.xml"), scale)
{
    // A failed load or instance stops here, before the connector exists; the accessors below
    // therefore check for a null connector.
    joinError = instanceError;
    if (!loadError.empty() || !joinError.empty())
        return;
    joinError += takeText(TreeRoot::root->setAttrPointer(CString("BaseConnectorRootPtr"), &instanceRoot, true));
    CObject* ui = find("ui");
    // The connector goes in before the client, whose "client-connector" attribute refers to it by
    // name.
    joinError += addView(ui, "test:recording-connector", "interface-client-connector",
        {{"timer-tag", "core:timer"}, {"base-connector", "plugin.interface-base-connector"}, {"fps", "20"}},
        &connector);
    joinError += addView(ui, "audio:interface-client", "interface-client",
        {{"client-connector", "^interface-client-connector"},
            {"group-names-param", "plugin.modMain.io-params.group-names"}});
    pump();
}

void PresetsTree::pump(int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        // One tick is 0.05, the period of the connector's 20 frames per second, so every tick
        // gives its timer a chance to fire.
        clock.advance(0.05);
        platform::mainLoop().runPending();
    }
}

std::vector<std::string> PresetsTree::sent() const
{
    return connector ? connector->sent : std::vector<std::string>();
}

void PresetsTree::clearSent()
{
    if (connector)
        connector->sent.clear();
}

int PresetsTree::countSent(const char* name) const
{
    int n = 0;
    for (const std::string& s : sent())
        n += s == name;
    return n;
}

std::string PresetsTree::addManager(const char* name, const ViewAttrs& attrs, const char* tmpl)
{
    ViewAttrs all = {{"interface-client", "ui.interface-client"}};
    all.insert(all.end(), attrs.begin(), attrs.end());
    // The tree is pumped even when adding failed; only the error from adding is returned.
    std::string error = addView(find("ui.main"), tmpl, name, all);
    pump();
    return error;
}

std::string PresetsTree::bridge(const char* name, const char* param)
{
    const std::string path = std::string("plugin.modMain.") + param;
    std::string error =
        addView(find("ui"), "ui:param-bridge", name, {{"interface-client", "ui.interface-client"}, {"param", path}});
    pump();
    return error;
}

CAudioParamRegistry* PresetsTree::registry(const char* path)
{
    // Null without an instance, and also when the object at the path is of another type.
    return instanceRoot ? dynamic_cast<CAudioParamRegistry*>(instanceRoot->findObject(CString(path))) : nullptr;
}

std::vector<double> PresetsTree::values(const char* param, int32_t group)
{
    auto* collector = instanceRoot
        ? dynamic_cast<CAudioParamCollector*>(instanceRoot->findObject(CString("plugin.param-collector")))
        : nullptr;
    if (!collector)
        return {};
    return ifacetest::paramValues(collector->getParam((std::string("plugin.modMain.") + param).c_str()), group);
}

// The caller owns the result until a bank takes it. With key "k" the value is 21 bytes: 4 for the
// length, 1 for the name, 16 for the four numbers. Cutting it after 5 bytes leaves the name alone.
CAudioPreset* makePreset(const char* name, const std::vector<std::string>& keys)
{
    auto* preset = new CAudioPreset();
    preset->name = name;
    // Each value a stored value that reads whole: a definition name, then
    // an empty set of numbers (version, element size, numbers, no group).
    for (const std::string& key : keys) {
        std::string bytes;
        auto u32 = [&bytes](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
        u32(uint32_t(key.size()));
        bytes += key;
        for (uint32_t v : {1u, 1u, 0u, 0u})
            u32(v);
        PresetValueMap::Node* node = presetMapFindOrInsert(preset->values, CString(key.c_str()));
        byteBufAllocate(node->value, uint32_t(bytes.size()));
        std::memcpy(node->value.data, bytes.data(), bytes.size());
    }
    return preset;
}

CAudioPreset* makeMidSidePreset(const char* name)
{
    auto* preset = new CAudioPreset();
    preset->name = name;
    std::string bytes;
    auto u32 = [&bytes](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    // Unlike in makePreset, the stored definition is a full path while the map key is only its
    // last part.
    const std::string definition = "audio.modMain.io-params.ms-pairs";
    u32(uint32_t(definition.size()));
    bytes += definition;
    for (uint32_t v : {1u, 1u, 0u, 1u, 2u}) // version, element size, numbers, one group of two
        u32(v);
    for (double d : {1.0, 1.0})
        bytes.append(reinterpret_cast<const char*>(&d), 8);
    PresetValueMap::Node* node = presetMapFindOrInsert(preset->values, CString("ms-pairs"));
    byteBufAllocate(node->value, uint32_t(bytes.size()));
    std::memcpy(node->value.data, bytes.data(), bytes.size());
    return preset;
}

void storeBanks(CAppData& store, const char* item,
                const std::vector<std::pair<std::string, std::vector<std::string>>>& banks)
{
    PresetBankArray array;
    for (const auto& [bankName, presets] : banks) {
        CAudioPresetBank* bank = bankArrayInsertNew(array, array.count);
        bank->name = bankName.c_str();
        // "ms!" is a marker for this helper and is stripped: "ms!DXIO:Mid/Side" becomes a mid-side
        // preset named "DXIO:Mid/Side".
        for (const std::string& p : presets)
            bank->presets.append(p.rfind("ms!", 0) == 0 ? makeMidSidePreset(p.c_str() + 3) : makePreset(p.c_str()));
    }
    saveBankListItem(store, CString(item), array, nullptr);
    presetBankArrayDestroy(array);
}

std::vector<std::string> storedBanks(CAppData& store, const char* item)
{
    PresetBankArray array;
    bool loaded = false;
    // A load error is dropped, so a test sees only the banks that arrived.
    freeErrorChain(loadBankListItem(store, CString(item), false, array, loaded));
    std::vector<std::string> out;
    for (const CAudioPresetBank* bank : array) {
        std::string line = str(bank->name) + ":";
        // Gives "A: r463:one, r463:two", and just "E:" for a bank without presets.
        for (int32_t i = 0; i < bank->count(); ++i)
            line += (i ? ", " : " ") + str(bank->preset(i)->name);
        out.push_back(line);
    }
    presetBankArrayDestroy(array);
    return out;
}

std::string uniqueItem(const char* stem)
{
    // One counter serves all stems for the life of the process, so no two calls share a number and
    // trees do not meet in the same item by accident.
    static int counter = 0;
    return std::string(stem) + "-" + std::to_string(++counter);
}

} // namespace daxtest
