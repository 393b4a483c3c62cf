#pragma once
// CPresetManager ("ui:preset-manager"): the window in which the user manages
// presets and banks. The bank list starts with the two banks of the
// followed parameter registry, "Session Bank" (this instance's programs)
// and "Factory ROM" (read only), followed by the shared banks, which the
// window keeps in one application-data item ("store-name", an "alst" list)
// so that every instance and every later session sees them. Commands for
// the registry's banks go through the interface client; shared banks are
// changed here and written back at once, each change made on the item as
// it is on disk now, so that another process's change is not lost.
//
// The registry's presets (for a shared bank, a file or the default preset)
// are fetched with "request-preset" / "request-bank"; each request records
// what it is for and where its answer goes (bank by index and name, target
// preset by index and stored name), and an answer whose bank has gone is
// dropped. Preset files ("cpf", one "aprs" record) and bank files ("cbf",
// one "abnk" record) are replaced whole or not at all; a damaged file, a
// preset of another registry or a file name that is not a plain name shows
// the window's error state.
//
// Without a bank list view the window works on the first shared bank.
//
// Ownership: the window owns its shared banks and its pending requests; the
// lists and buttons are its children. Threads: the user-interface thread;
// only the store listener's onUpdate runs on the saving thread, posting
// "shared-banks-update".
#include "Core/Memory/RBTree.h"
#include "Core/Objects/Target.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/Controls/Buttons/WinDrag.h"
#include "UI/Presets/PresetStore.h"

namespace dax {

class CAppData;
class CAudioInterfaceClient;
class CParamGroupSelector;
class CTextView;

// What the answer of one registry request is for.
struct PresetRequest {
    bool isSavePreset = false;
    bool isSaveBank = false;
    bool isStore = false;
    bool isInsert = false;
    bool isReplace = false;
    bool isDefault = false;
    CString path;
    // With isStore: the shared bank (index and name when asked) and the
    // target (insert position, or the replaced preset and its stored name).
    int32_t bank = -1;
    CString bankName;
    int32_t target = -1;
    CString targetName;
};

using CPresetManagerListListener = CAppDataEventListener;

class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
public:
    using RequestMap = CIntKeyMap<PresetRequest>;

    enum ButtonSlot : int32_t {
        kBankAdd,
        kBankDelete,
        kBankLoad,
        kBankSave,
        kPresetAdd,
        kPresetDelete,
        kPresetReplace,
        kPresetLoad,
        kPresetSave,
        kPresetActivate,
        kPresetSetDefault,
        kButtonCount
    };

    CPresetManager();
    ~CPresetManager() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void uninit() override;

    // ---- the registry ----
    void onRegistryListening() override {}
    void onRegistryUpdate(bool factoryList, const CString& registryId, const CStringList& names,
                          int32_t currentIndex) override;
    ErrorChain* onPresetData(uint32_t requestId, CAudioPreset& preset) override;
    ErrorChain* onBankData(uint32_t requestId, CAudioPresetBank& bank) override;

    // ---- banks ----
    virtual ErrorChain* onBankAdd(CAttrMap& args);
    virtual ErrorChain* onBankCanRename();
    virtual ErrorChain* onBankDelete();
    virtual ErrorChain* onBankRename();
    virtual ErrorChain* onBankSort();
    // ---- presets (PresetManagerRequests.cpp) ----
    virtual ErrorChain* onPresetActivate();
    virtual ErrorChain* onPresetAdd(CAttrMap& args);
    virtual ErrorChain* onPresetCanRename();
    virtual ErrorChain* onPresetDelete();
    virtual ErrorChain* onPresetRename(CAttrMap& args);
    virtual ErrorChain* onPresetReplace();
    virtual ErrorChain* onPresetSetDefault();
    // ---- files (PresetManagerFiles.cpp) ----
    virtual ErrorChain* onBankLoad();
    virtual ErrorChain* onBankSave();
    virtual ErrorChain* onPresetLoad();
    virtual ErrorChain* onPresetSave();
    virtual ErrorChain* performBankLoad(CAttrMap& args);
    virtual ErrorChain* performBankSave(CAttrMap& args);
    virtual ErrorChain* performPresetLoad(CAttrMap& args);
    virtual ErrorChain* performPresetSave(CAttrMap& args);
    // ---- lists ----
    virtual ErrorChain* onPresetUpdate();
    virtual ErrorChain* onSharedBanksUpdate();

    ErrorChain* loadSharedBanks(bool reload);
    void saveSharedBanks();
    ErrorChain* updateButtons();
    ErrorChain* restoreSelection();
    void saveSelection();
    void saveDefaultPreset(const ByteBuffer& preset);
    ErrorChain* writePresetFile(const CString& path, const ByteBuffer& preset);
    ErrorChain* writeBankFile(const CString& path, const ByteBuffer& bank);

    // The selections (-1 none); the shared-bank index: bank selection - 2,
    // 0 without a bank list.
    int32_t bankSelection() const;
    int32_t presetSelection() const;
    int32_t sharedIndex() const;
    // Paragraphs of a list (0 while it only shows its "no items" line).
    static int32_t listCount(const CTextView* list);
    // The text of a paragraph as listed, after a layout update.
    static CString paragraphText(CTextView* list, int32_t index);
    // Selects and shows a paragraph.
    static void selectParagraph(CTextView* list, int32_t index);

    CAppData& store() const;
    CString displayName(const CString& storedName) const { return presetDisplayName(storedName); }

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    RequestMap pendingRequests;
    CTextView* bankList = nullptr;
    CView* buttons[kButtonCount] = {};
    uint32_t registryListenerId = 0;
    int32_t currentProgram = -1;
    CStringList factoryNames;
    CTarget<CAudioInterfaceClient> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSideAvailable = false;
    bool isSidechainAvailable = false;
    int32_t requestCounter = -1;
    bool pendingBankRename = false;
    bool pendingPresetRename = false;
    int32_t pendingPresetSelection = -1;
    CParamGroupSelector* groupSelector = nullptr;
    CString registryId;
    CTextView* presetList = nullptr;
    PresetBankArray sharedBanks;
    CPresetManagerListListener storeListener;
    CStringList sessionNames;

protected:
    // The client while the registry is followed, else null.
    CParamInterfaceClient* followingClient();
    int32_t activeGroup();
    PresetRequest& newRequest(int32_t& id);
    // A request that stores the answer into the selected shared bank; null
    // when nothing can be stored there.
    PresetRequest* newStoreRequest(int32_t& id);
    // The preset display texts of shared bank k (with the "(n/a) " mark).
    void addBankPresetNames(int32_t k, CStringList& texts);
    // Re-reads the store item before a shared bank changes. False (and the
    // lists refreshed) when bank k, or its preset p (p >= 0), is no longer
    // what the user chose.
    bool reloadBeforeChange(int32_t k, int32_t p);
    // The request's bank as it stands now, null when it has gone.
    CAudioPresetBank* requestBank(const PresetRequest& request);
    // Stores an answered preset into the request's shared bank.
    ErrorChain* storeAnsweredPreset(const PresetRequest& request, const CAudioPreset& preset);
    // Runs the view commands of an error state.
    ErrorChain* showError(const char* state);
    // Renames a loaded preset accepted by "preset-id-compat"; false for a
    // preset of another registry.
    bool acceptPresetId(CAudioPreset& preset) const;
    // The full file name of a dialog result; false (name empty, or not a
    // plain name) with isBad set for the latter.
    static bool resultPath(const CAttrMap& args, CString& path, bool& isBad);
};

} // namespace dax
