// The preset manager window over an instance of the product: the lists of
// a fresh installation, the bank operations, the buttons' disabled states,
// the stored selection, presets stored from the registry's answers (each
// into the bank its request named, on the item as it is on disk then), the
// default preset, and preset and bank files.
#include "ManagerTestSupport.h"

#include "Core/App/AppData.h"
#include "Core/Streams/File.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/App/Startup.h"
#include "UI/Presets/PresetManager.h"
#include "UI/Presets/PresetStore.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Lists/ValueList.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dax;
using namespace daxtest;


TEST(PresetManager, AFreshInstallationListsTheRegistrysTwoBanks)
{
    ManagerTree t;
    ASSERT_EQ(t.open(), "");
    ASSERT_NE(t.pm, nullptr);
    EXPECT_EQ(t.banks(), std::vector<std::string>({"Session Bank", "Factory ROM"}));
    EXPECT_EQ(t.pm->bankSelection(), 0);
    EXPECT_EQ(str(t.pm->registryId), "r463");
    ASSERT_GT(t.pm->sessionNames.count(), 0);
    EXPECT_EQ(t.presets().size(), size_t(t.pm->sessionNames.count()));
    EXPECT_EQ(t.presets()[0], str(presetDisplayName(t.pm->sessionNames[0])));
    EXPECT_EQ(t.pm->presetList->wrapper->activeParagraph, t.pm->currentProgram);
    t.choose(t.pm->bankList, 1);
    ASSERT_GT(t.pm->factoryNames.count(), 0);
    EXPECT_EQ(t.presets().size(), size_t(t.pm->factoryNames.count()));
    EXPECT_EQ(t.pm->presetList->wrapper->activeParagraph, -1);
}

TEST(PresetManager, AddingABankAppendsOrInsertsFirstAndOpensItsName)
{
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"r463:a1"}}});
    ASSERT_EQ(t.open(), "");
    EXPECT_EQ(t.banks(), std::vector<std::string>({"Session Bank", "Factory ROM", "A"}));
    t.choose(t.pm->bankList, 1);
    ASSERT_EQ(t.run("bank-add"), "");
    EXPECT_EQ(t.stored(), std::vector<std::string>({"A: r463:a1", "Bank:"}));
    EXPECT_EQ(t.pm->bankSelection(), 3);
    // The new name is opened for editing.
    EXPECT_TRUE(t.pm->bankList->editBoxRequested || !t.pm->bankList->editBoxName.isEmpty());
    EXPECT_EQ(t.pm->bankList->editedParagraph, 3);
    t.choose(t.pm->bankList, 1);
    ASSERT_EQ(t.run("bank-add", {{"is-insert", "true"}}), "");
    EXPECT_EQ(t.stored(), std::vector<std::string>({"Bank:", "A: r463:a1", "Bank:"}));
    EXPECT_EQ(t.pm->bankSelection(), 2);
    // Renaming and deleting leave the registry's banks alone.
    t.choose(t.pm->bankList, 0);
    ASSERT_EQ(t.run("bank-delete"), "");
    ASSERT_EQ(t.run("bank-rename"), "");
    EXPECT_EQ(t.stored().size(), 3u);
    t.choose(t.pm->bankList, 3);
    ASSERT_EQ(t.run("bank-delete"), "");
    EXPECT_EQ(t.stored(), std::vector<std::string>({"Bank:", "Bank:"}));
}

TEST(PresetManager, ButtonsFollowTheSelections)
{
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"r463:a1", "r463:a2"}}, {"E", {}}});
    ASSERT_EQ(t.open(), "");
    // Disabled flags in slot order: bank add, delete, load, save; preset
    // add, delete, replace, load, save, activate, set-default; then whether
    // the sort button is hidden.
    const struct {
        int32_t bank, preset;
        const char* disabled;
        bool sortHidden;
    } cases[] = {
        {0, -2, "0100 1110000", true},  // session bank, the current program
        {0, -3, "0100 1111000", true},  // session bank, another program
        {1, 0, "0100 1111000", true},   // Factory ROM
        {2, 1, "0000 0000000", false},  // a shared bank, a preset
        {3, -1, "0000 0110111", true},  // an empty shared bank
    };
    for (const auto& c : cases) {
        t.choose(t.pm->bankList, c.bank);
        int32_t p = c.preset;
        if (p == -2)
            p = t.pm->currentProgram;
        else if (p == -3)
            p = t.pm->currentProgram == 0 ? 1 : 0;
        if (p >= 0)
            t.choose(t.pm->presetList, p);
        std::string flags;
        for (int32_t i = 0; i < CPresetManager::kButtonCount; ++i) {
            if (i == 4)
                flags += ' ';
            ASSERT_NE(t.pm->buttons[i], nullptr);
            flags += t.pm->buttons[i]->isDisabled ? '1' : '0';
        }
        EXPECT_EQ(flags, c.disabled) << "bank " << c.bank << " preset " << c.preset;
        EXPECT_EQ(t.pm->getAttrBool("is-sort-button-hidden"), c.sortHidden) << "bank " << c.bank;
    }
}

TEST(PresetManager, AStoredSelectionIsRestoredOnlyWhenItFits)
{
    const struct {
        const char* stored;
        int32_t bank, preset;
    } cases[] = {
        {"5 3", 0, -1}, // four bank paragraphs: ignored
        {"2 1", 2, 1},
        {"3 7", 3, 0},  // the preset clamped, the pending one dropped
        {"2", 0, -1},
    };
    for (const auto& c : cases) {
        ManagerTree t;
        storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"r463:a1", "r463:a2"}}, {"B", {"r463:b1"}}});
        saveAppDataString(appDataLocal(), CString("preset-manager-selection"), CString(c.stored), nullptr);
        ASSERT_EQ(t.open(), "");
        EXPECT_EQ(t.pm->bankSelection(), c.bank) << c.stored;
        if (c.preset >= 0) {
            EXPECT_EQ(t.pm->presetSelection(), c.preset) << c.stored;
        }
        EXPECT_EQ(t.pm->pendingPresetSelection, -1) << c.stored;
    }
}

TEST(PresetManager, StoredPresetsComeFromTheRegistrysAnswers)
{
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"old1:Keep", "r463:b"}}});
    ASSERT_EQ(t.open(), "");
    t.choose(t.pm->bankList, 2);
    const std::string current = str(presetDisplayName(CString(currentName(t).c_str())));
    // Add appends, named after the current program.
    t.choose(t.pm->presetList, 0);
    ASSERT_EQ(t.run("preset-add"), "");
    EXPECT_EQ(t.stored(), std::vector<std::string>({"A: old1:Keep, r463:b, r463:" + current}));
    EXPECT_EQ(t.pm->presetSelection(), 2);
    // An insert goes in front of the selection.
    t.choose(t.pm->presetList, 1);
    ASSERT_EQ(t.run("preset-add", {{"is-insert", "1"}}), "");
    EXPECT_EQ(t.stored(),
        std::vector<std::string>({"A: old1:Keep, r463:" + current + ", r463:b, r463:" + current}));
    // A replace keeps the display name under the current registry id.
    t.choose(t.pm->presetList, 0);
    ASSERT_EQ(t.run("preset-replace"), "");
    EXPECT_EQ(t.stored()[0].substr(0, 14), "A: r463:Keep, ");
    // A current program without a name gives the window's default name.
    CParamInterfaceClient* client = t.get<CParamInterfaceClient>("ui.interface-client");
    client->renamePreset(t.pm->registryListenerId, t.pm->currentProgram, CString(""));
    t.pump();
    ASSERT_EQ(t.run("preset-add"), "");
    const std::vector<std::string> after = t.stored();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].substr(after[0].size() - 13), ", r463:Preset");
}

TEST(PresetManager, AnAnswerGoesToTheBankOfItsRequestOrNowhere)
{
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"r463:a"}}, {"B", {"r463:b"}}});
    ASSERT_EQ(t.open(), "");
    t.choose(t.pm->bankList, 2);
    t.choose(t.pm->presetList, 0);
    // The request is sent at once; the answer comes with the next pump.
    CAttrMap none;
    ASSERT_EQ(takeText(t.pm->runEventWithArgs(CString("preset-add"), none)), "");
    t.choose(t.pm->bankList, 3);
    t.pump();
    EXPECT_EQ(t.stored()[0].substr(0, 13), "A: r463:a, r4") << "into A, where it was asked for";
    EXPECT_EQ(t.stored()[1], "B: r463:b");
    // The bank is deleted before the answer comes: the answer is dropped.
    t.choose(t.pm->bankList, 3);
    ASSERT_EQ(takeText(t.pm->runEventWithArgs(CString("preset-add"), none)), "");
    ASSERT_EQ(takeText(t.pm->runEvent(CString("bank-delete"))), "");
    t.pump();
    ASSERT_EQ(t.stored().size(), 1u);
    EXPECT_EQ(t.pm->pendingRequests.count(), 0);
}

TEST(PresetManager, AnotherProcesssChangeBetweenTwoChangesIsKept)
{
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"r463:a"}}});
    ASSERT_EQ(t.open(), "");
    t.choose(t.pm->bankList, 2);
    t.choose(t.pm->presetList, 0);
    ASSERT_EQ(t.run("preset-add"), "");
    // Another process writes the item: its store is not this one, so this
    // process hears nothing of it.
    {
        CAppDataLocal other(kVendorName, kCategoryName, kProductName);
        PresetBankArray banks;
        bool loaded = false;
        ASSERT_EQ(takeText(loadBankListItem(other, CString(t.store.c_str()), true, banks, loaded)), "");
        ASSERT_TRUE(loaded);
        banks[0]->presets.append(makePreset("r463:theirs"));
        bankArrayInsertNew(banks, 1)->name = "Theirs";
        saveBankListItem(other, CString(t.store.c_str()), banks, nullptr);
        presetBankArrayDestroy(banks);
    }
    t.choose(t.pm->presetList, 0);
    ASSERT_EQ(t.run("preset-add"), "");
    const std::vector<std::string> after = t.stored();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0].find("r463:theirs"), std::string::npos);
    EXPECT_EQ(std::count(after[0].begin(), after[0].end(), ','), 3);
    EXPECT_EQ(after[1], "Theirs:");
    // A delete whose preset moved meanwhile changes nothing.
    {
        CAppDataLocal other(kVendorName, kCategoryName, kProductName);
        storeBanks(other, t.store.c_str(), {{"A", {"r463:new", "r463:a"}}});
    }
    t.choose(t.pm->presetList, 0);
    ASSERT_EQ(t.run("preset-delete"), "");
    EXPECT_EQ(t.stored(), std::vector<std::string>({"A: r463:new, r463:a"}));
    EXPECT_EQ(t.presets(), std::vector<std::string>({"new", "a"}));
}

TEST(PresetManager, SetAsDefaultWritesTheItemThePlugInControlReads)
{
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"r463:mine"}}});
    ASSERT_EQ(t.open(), "");
    // From the Factory ROM: written once the registry answered.
    t.choose(t.pm->bankList, 1);
    t.choose(t.pm->presetList, 0);
    ASSERT_EQ(t.run("preset-set-default"), "");
    ByteBuffer bytes;
    appDataLocal().loadItem(CString("default-preset"), bytes, kPresetRecordId, false);
    CAudioPreset read;
    CMemoryReader reader(bytes.data, int32_t(bytes.size));
    ASSERT_EQ(takeText(read.load(reader)), "");
    EXPECT_EQ(str(read.name), str(t.pm->factoryNames[0]));
    t.choose(t.pm->bankList, 2);
    t.choose(t.pm->presetList, 0);
    ASSERT_EQ(t.run("preset-set-default"), "");
    appDataLocal().loadItem(CString("default-preset"), bytes, kPresetRecordId, false);
    CMemoryReader again(bytes.data, int32_t(bytes.size));
    ASSERT_EQ(takeText(read.load(again)), "");
    EXPECT_EQ(str(read.name), "r463:mine");
}
