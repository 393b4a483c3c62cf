// The product's preset objects as its editor definition places them: the
// plug-in control following the master registry, the preset pop-up lists,
// the history panel, the instance preset selector and the colour scheme's
// quick selector, and the preset manager opened from its run-time template
// with its lists, buttons and error windows.
#include "ProductTestSupport.h"

#include "Audio/AudioInterfaceClient.h"
#include "UI/Controls/History.h"
#include "UI/Controls/InstancePresetSelector.h"
#include "UI/Controls/QuickPresetSelector.h"
#include "UI/DynListPresets.h"
#include "UI/LastCheckDate.h"
#include "UI/PluginControl.h"
#include "UI/PresetManager.h"
#include "UI/TextView.h"
#include "UI/TextWrapper.h"
#include "UI/URLOpener.h"
#include "UI/ValueList.h"

#include <gtest/gtest.h>

using namespace dax;
using producttest::Product;
using producttest::ProductEditor;

namespace {

template <class T>
T* findIn(ProductEditor& e, const char* path)
{
    return dynamic_cast<T*>(e.root->findObject(CString(path)));
}

} // namespace

TEST(ProductPresets, TheEditorsPresetObjectsFollowTheirRegistries)
{
    Product product;
    ASSERT_EQ(product.error, "");
    ProductEditor editor(product);
    ASSERT_EQ(editor.error, "");
    editor.pump();
    auto* control = findIn<CPluginControl>(editor, "ui.plugin-control");
    ASSERT_NE(control, nullptr);
    EXPECT_NE(control->registryListenerId, 0u);
    const char* panel = "ui.main-window.preset-panel.";
    auto* presets = findIn<CDynListPresets>(editor, (std::string(panel) + "presets.dynlist-presets").c_str());
    ASSERT_NE(presets, nullptr);
    EXPECT_TRUE(presets->isShowBanks);
    EXPECT_GT(presets->sessionNames.count(), 0);
    auto* routing = findIn<CDynListPresets>(editor, (std::string(panel) + "routing-presets.dynlist-presets").c_str());
    ASSERT_NE(routing, nullptr);
    EXPECT_FALSE(routing->isShowBanks);
    EXPECT_GT(routing->sharedBanks.count, 0) << "the routing presets the product installs";
    auto* history = findIn<CHistory>(editor, (std::string(panel) + "history").c_str());
    ASSERT_NE(history, nullptr);
    EXPECT_NE(history->selectButton, nullptr);
    auto* instance =
        findIn<CInstancePresetSelector>(editor, (std::string(panel) + "instance-preset-selector").c_str());
    ASSERT_NE(instance, nullptr);
    EXPECT_GE(instance->currentIndex, 0);
    auto* scheme = findIn<CQuickPresetSelector>(editor, (std::string(panel) + "color-scheme").c_str());
    ASSERT_NE(scheme, nullptr);
    EXPECT_NE(scheme->titleParam(), nullptr);
    EXPECT_FALSE(scheme->getAttrString("title").isEmpty());
    auto* opener = findIn<CURLOpener>(editor, (std::string(panel) + "last-check-date.url-opener").c_str());
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(daxtest::str(opener->getAttrString("url")),
        "https://www.daxmoor.example/productversioncheck/varnelle/?version=1.6&eref=Varnelle");
}

TEST(ProductPresets, ThePresetManagerOpensFromItsTemplate)
{
    Product product;
    ASSERT_EQ(product.error, "");
    ProductEditor editor(product);
    ASSERT_EQ(editor.error, "");
    editor.pump();
    for (const char* tmpl : {"ui:preset-manager-main", "ui:preset-manager-routing"}) {
        CObject* parent = editor.root->findObject(CString("ui"));
        ASSERT_NE(parent, nullptr);
        CPresetManager* manager = nullptr;
        ASSERT_EQ(daxtest::takeText(parent->createChild(manager, CString(tmpl), CString("manager"), true, nullptr,
                      nullptr)),
            "")
            << tmpl;
        editor.pump();
        ASSERT_NE(manager->presetList, nullptr) << tmpl;
        for (int32_t i = 0; i < CPresetManager::kButtonCount; ++i) {
            const bool bankButton = i < CPresetManager::kPresetAdd;
            const bool inRouting = i == CPresetManager::kPresetAdd || i == CPresetManager::kPresetDelete ||
                i == CPresetManager::kPresetReplace || i == CPresetManager::kPresetActivate;
            const bool expected = manager->bankList || (!bankButton && inRouting);
            EXPECT_EQ(manager->buttons[i] != nullptr, expected) << tmpl << " " << i;
        }
        if (manager->bankList) {
            EXPECT_EQ(manager->bankList->valueListTarget.resolve()->values.count(), 2 + manager->sharedBanks.count);
            EXPECT_EQ(daxtest::str(manager->getAttrString("filename-prefix")), "Varnelle_");
        } else {
            // The user's routing presets: the first shared bank, none yet.
            EXPECT_EQ(manager->sharedIndex(), 0);
            EXPECT_EQ(manager->sharedBanks.count, 0);
        }
        // A failure shows the error window.
        EXPECT_EQ(daxtest::takeText(manager->runCommand(CString("error-preset-load"), nullptr)), "");
        editor.pump();
        manager->destroy();
        editor.pump();
    }
}
