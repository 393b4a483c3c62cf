#pragma once
// CDynListPresets ("ui:dynlist-presets"): the nested lists of a preset
// pop-up button. It follows one parameter registry and one or two
// application-data items of preset banks ("alst" lists).
//
// Bank mode ("is-show-banks"): list 0 names the banks ("Session Bank",
// "Factory ROM", then the shared banks of "store-name"); item i opens list
// i + 1 with that bank's presets. Flat mode: list 0 holds the presets of
// the first bank of "store-name", then a separator and those of the first
// bank of "store-name-user". With "is-check-routing-compatibility" a
// preset that needs mid/side pairs or side-chain inputs the plug-in lacks
// is shown as "(n/a) " + name and cannot be chosen. "activate-preset" (the
// pop-up result's "list-id" and "index") sends the matching registry
// command.
//
// Ownership: the list owns its banks and name copies. Threads: the
// user-interface thread; the item listeners' onUpdate runs on the saving
// thread and only posts "shared-banks-update".
#include "Core/Objects/Target.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/Lists/DynList.h"
#include "UI/Presets/PresetStore.h"

namespace dax {

class CAudioInterfaceClient;

class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
public:
    CDynListPresets();
    ~CDynListPresets() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void uninit() override;

    void onRegistryListening() override {}
    void onRegistryUpdate(bool factoryList, const CString& registryId, const CStringList& names,
                          int32_t currentIndex) override;

    int32_t getSelectedItem(int32_t list) override;
    int32_t getChildList(int32_t list, int32_t item) override;
    void getItems(int32_t list, CStringList& items) override;

    // "activate-preset": the registry command for the chosen item.
    virtual ErrorChain* onActivatePreset(CAttrMap& args);
    // "shared-banks-update": both items read again (errors logged).
    virtual ErrorChain* onSharedBanksUpdate();

    ErrorChain* loadBanks(const CString& itemName, bool isUser, bool reload);

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    uint32_t registryListenerId = 0;
    int32_t currentProgram = -1;
    CStringList factoryNames;
    CTarget<CAudioInterfaceClient> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSideAvailable = false;
    bool isSidechainAvailable = false;
    bool isShowBanks = false;
    CStringList sessionNames;
    StoredBankLists stored;

private:
    void addBankItems(const CAudioPresetBank& bank, int32_t list, CStringList& items);
};

} // namespace dax
