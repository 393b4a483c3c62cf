#pragma once
// CQuickPresetSelector ("ui:quick-preset-selector"): a button whose caption
// is the value of its title ui-param (".ui-param-title", a mode or scheme
// name) and which applies stored presets of one registry: picked from its
// pop-up list (the button is the list), stepped to with the wheel or the
// item-list steps, or loaded from a preset file. It also saves the
// registry's current state to a preset file. The stored presets are the
// first banks of the "alst" items "store-name" and "store-name-user"; the
// list shows the first, a separator, then the second, and names the preset
// in use (the one whose name is the title) as its current item.
//
// "forced-title" replaces a caption that matches "forced-title-filter" (a
// wildcard pattern: "*" any run, "?" one character). Preset files hold one
// "aprs" record and are replaced whole, never left half written.
//
// Ownership: the button owns its banks, names and pending save requests.
// Threads: the user-interface thread; the item listeners' onUpdate runs on
// the saving thread and only posts "shared-banks-update".
#include "Core/Objects/Target.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/Controls/Buttons/Button.h"
#include "UI/Lists/DynList.h"
#include "UI/Presets/PresetStore.h"

namespace dax {

class CAudioInterfaceClient;

class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener {
public:
    struct SaveRequest {
        CString path;
        bool isSave = false;
    };
    using RequestMap = CIntKeyMap<SaveRequest>;

    CQuickPresetSelector();
    ~CQuickPresetSelector() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void uninit() override;
    ErrorChain* onPopupResult(CAttrMap& args) override;
    ErrorChain* onUIParamUpdate(const UIParamUpdate& update) override;
    ErrorChain* stepSelectedItem(int32_t step, bool combine) override;

    ErrorChain* getResultAttributes(int32_t list, int32_t item, CStringMap& attributes) override;
    void getItems(int32_t list, CStringList& items) override;
    // The preset in use: the item whose name is the title, -1 for none.
    int32_t getSelectedItem(int32_t list) override;

    void onRegistryListening() override {}
    ErrorChain* onPresetData(uint32_t requestId, CAudioPreset& preset) override;

    virtual ErrorChain* onForcedTitleChanged(CAttrValue& value);
    virtual ErrorChain* onForcedTitleFilterChanged(CAttrValue& value);
    virtual ErrorChain* onLoadPreset();
    virtual ErrorChain* performLoadPreset(CAttrMap& args);
    virtual ErrorChain* performSavePreset(CAttrMap& args);
    virtual ErrorChain* onSavePreset();
    virtual ErrorChain* onSharedBanksUpdate();

    ErrorChain* updateTitle();
    ErrorChain* loadBanks(const CString& itemName, bool isUser, bool reload);
    // The title ui-param while the handler is active, else null.
    CUIParam* titleParam();

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    RequestMap pendingRequests;
    uint32_t registryListenerId = 0;
    CTarget<CAudioInterfaceClient> interfaceClient;
    bool isGlobalData = false;
    int32_t nextRequestId = 1;
    CStringList sharedNames;
    CStringList userNames;
    StoredBankLists stored;
    int32_t titleParamId = -1;
    int32_t stepPosition = -1;

private:
    CString titleText();
    ErrorChain* openPresetDialog(bool isSave);
};

} // namespace dax
