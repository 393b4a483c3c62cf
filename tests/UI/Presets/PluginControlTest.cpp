// The plug-in control over an instance of the product: the stored default
// preset handed to the registry right after it starts following it (and
// again whenever the item is saved anywhere in the process), A/B, copy and
// reset sent as registry commands, nothing sent without a registry.
#include "PresetsTestSupport.h"

#include "Audio/Product/ProductTestSupport.h"
#include "Core/App/AppData.h"
#include "UI/Presets/PluginControl.h"
#include "UI/Presets/PresetStore.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// The stores, with their folders in the program's own preferences folder,
// which the tree's fixture sets on its first load: the stores are written
// here before any tree is made, and a store resolves its folders once, at
// its first use.
CAppData& localStore()
{
    producttest::useTestPreferences();
    return appDataLocal();
}

CAppData& globalStore()
{
    producttest::useTestPreferences();
    return appDataGlobal();
}

void storeDefault(CAppData& store, const char* name)
{
    CAudioPreset* preset = makePreset(name);
    ByteBuffer bytes;
    presetToBuffer(*preset, bytes);
    delete preset;
    store.saveItem(CString("default-preset"), bytes, nullptr, kPresetRecordId);
}

void storeDamagedDefault()
{
    ByteBuffer bytes;
    byteBufAllocate(bytes, 3);
    bytes.data[0] = 0xFF, bytes.data[1] = 0xFF, bytes.data[2] = 0xFF;
    localStore().saveItem(CString("default-preset"), bytes, nullptr, kPresetRecordId);
}

struct ControlTree : PresetsTree {
    ControlTree()
    {
        EXPECT_EQ(loadError, "");
        EXPECT_EQ(joinError, "");
    }
    std::string addControl(const char* registry = "plugin.param-registry")
    {
        clearSent();
        std::string error = addView(find("ui"), "ui:plugin-control", "plugin-control",
            {{"interface-client", "ui.interface-client"}, {"param-registry", registry}}, &control);
        pump();
        return error;
    }
    CPluginControl* control = nullptr;
};

} // namespace

TEST(PluginControl, WithoutAStoredDefaultNothingIsSetYetResetStillResets)
{
    // An item that is no preset counts as none.
    storeDamagedDefault();
    ControlTree t;
    ASSERT_EQ(t.addControl(), "");
    EXPECT_EQ(t.countSent("listen-registry"), 1);
    EXPECT_EQ(t.countSent("set-default-preset"), 0);
    EXPECT_FALSE(t.control->hasDefaultPreset);
    const struct {
        const char* event;
        const char* command;
    } cases[] = {
        {"on-reset", "activate-default-preset"},
        {"on-ab", "exchange-shadow-preset"},
        {"on-copy", "update-shadow-preset"},
    };
    for (const auto& c : cases) {
        t.clearSent();
        EXPECT_EQ(takeText(t.control->runEvent(CString(c.event))), "");
        EXPECT_EQ(t.sent(), std::vector<std::string>({c.command})) << c.event;
    }
}

TEST(PluginControl, AStoredDefaultIsSetOnceRightAfterListening)
{
    storeDefault(localStore(), "r463:Mine");
    ControlTree t;
    ASSERT_EQ(t.addControl(), "");
    const std::vector<std::string> sent = t.sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "listen-registry");
    EXPECT_EQ(sent[1], "set-default-preset");
    EXPECT_EQ(t.countSent("set-default-preset"), 1);
    EXPECT_EQ(str(t.control->defaultPreset->name), "r463:Mine");
}

TEST(PluginControl, ASavedDefaultReachesTheRegistryAndAVendorWideOneDoesNot)
{
    storeDefault(localStore(), "r463:First");
    ControlTree t;
    ASSERT_EQ(t.addControl(), "");
    t.clearSent();
    storeDefault(localStore(), "r463:Second");
    t.pump();
    EXPECT_EQ(t.sent(), std::vector<std::string>({"set-default-preset"}));
    EXPECT_EQ(str(t.control->defaultPreset->name), "r463:Second");
    // The registry's defaults are now that preset's.
    auto* registry = t.registry();
    ASSERT_NE(registry, nullptr);
    EXPECT_TRUE(registry->hasDefaultPreset);
    t.clearSent();
    storeDefault(globalStore(), "r463:Elsewhere");
    t.pump();
    EXPECT_EQ(t.countSent("set-default-preset"), 0);
    // A damaged item keeps the preset read before.
    storeDamagedDefault();
    t.pump();
    EXPECT_EQ(str(t.control->defaultPreset->name), "r463:Second");
    EXPECT_TRUE(t.control->hasDefaultPreset);
}

TEST(PluginControl, WithoutARegistryNothingIsSentButTheItemIsRead)
{
    storeDefault(localStore(), "r463:Kept");
    ControlTree t;
    ASSERT_EQ(t.addControl(""), "");
    for (const char* event : {"on-ab", "on-copy", "on-reset", "default-preset-update"})
        EXPECT_EQ(takeText(t.control->runEvent(CString(event))), "");
    EXPECT_EQ(t.sent(), std::vector<std::string>());
    EXPECT_EQ(str(t.control->defaultPreset->name), "r463:Kept");
}
