/*
 * Keeps a bank list, a preset list and their buttons in step with two registry banks and an array
 * of shared banks held in application data. Registry updates, store reloads and selection changes
 * all lead to onPresetUpdate, which rebuilds the lists, then the buttons, then opens a waiting
 * rename. Bank rows are 0 for the session, 1 for the factory and 2 upward for shared banks, so row
 * 2 is sharedBanks[0]. Changes to an existing shared bank go through reloadBeforeChange, edit the
 * array and call saveSharedBanks; the save's announcement then refreshes the lists.
 */
#include "UI/Presets/PresetManager.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/App/AppData.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Lists/ValueList.h"

namespace dax {

namespace {

// One key serves every window of this class, so the last one closed with both lists present
// decides what the next one restores.
const CString kSelectionItem("preset-manager-selection");

CView* findView(CObject* owner, const CString& path)
{
    return dynamic_cast<CView*>(owner->findObject(path));
}

} // namespace

// The listener has no owner or notifier yet; initChilds sets both, and only when "store-name" is
// given.
CPresetManager::CPresetManager() : storeListener(nullptr, "shared-banks-update") {}

CPresetManager::~CPresetManager()
{
    presetBankArrayDestroy(sharedBanks);
}

void CPresetManager::initClassInfo(CClassInfo& info)
{
    CWinDrag::initClassInfo(info);
    classInfoSetEventWithArgs(info, "bank-add", DAX_EVENT_ARGS_THUNK(CPresetManager, onBankAdd));
    classInfoSetEvent(info, "bank-can-rename", DAX_EVENT_THUNK(CPresetManager, onBankCanRename));
    classInfoSetEvent(info, "bank-delete", DAX_EVENT_THUNK(CPresetManager, onBankDelete));
    classInfoSetEvent(info, "bank-load", DAX_EVENT_THUNK(CPresetManager, onBankLoad));
    classInfoSetEvent(info, "bank-rename", DAX_EVENT_THUNK(CPresetManager, onBankRename));
    classInfoSetEvent(info, "bank-save", DAX_EVENT_THUNK(CPresetManager, onBankSave));
    classInfoSetEvent(info, "bank-sort", DAX_EVENT_THUNK(CPresetManager, onBankSort));
    classInfoSetEventWithArgs(info, "perform-bank-load", DAX_EVENT_ARGS_THUNK(CPresetManager, performBankLoad));
    classInfoSetEventWithArgs(info, "perform-bank-save", DAX_EVENT_ARGS_THUNK(CPresetManager, performBankSave));
    classInfoSetEventWithArgs(info, "perform-preset-load", DAX_EVENT_ARGS_THUNK(CPresetManager, performPresetLoad));
    classInfoSetEventWithArgs(info, "perform-preset-save", DAX_EVENT_ARGS_THUNK(CPresetManager, performPresetSave));
    classInfoSetEvent(info, "preset-activate", DAX_EVENT_THUNK(CPresetManager, onPresetActivate));
    classInfoSetEventWithArgs(info, "preset-add", DAX_EVENT_ARGS_THUNK(CPresetManager, onPresetAdd));
    classInfoSetEvent(info, "preset-can-rename", DAX_EVENT_THUNK(CPresetManager, onPresetCanRename));
    classInfoSetEvent(info, "preset-delete", DAX_EVENT_THUNK(CPresetManager, onPresetDelete));
    classInfoSetEvent(info, "preset-load", DAX_EVENT_THUNK(CPresetManager, onPresetLoad));
    classInfoSetEventWithArgs(info, "preset-rename", DAX_EVENT_ARGS_THUNK(CPresetManager, onPresetRename));
    classInfoSetEvent(info, "preset-replace", DAX_EVENT_THUNK(CPresetManager, onPresetReplace));
    classInfoSetEvent(info, "preset-save", DAX_EVENT_THUNK(CPresetManager, onPresetSave));
    classInfoSetEvent(info, "preset-set-default", DAX_EVENT_THUNK(CPresetManager, onPresetSetDefault));
    classInfoSetEvent(info, "preset-update", DAX_EVENT_THUNK(CPresetManager, onPresetUpdate));
    classInfoSetEvent(info, "shared-banks-update", DAX_EVENT_THUNK(CPresetManager, onSharedBanksUpdate));
}

// ---------------------------------------------------------------- life cycle

ErrorChain* CPresetManager::init()
{
    if (ErrorChain* e = CWinDrag::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isCheckRoutingCompatibility = getAttrBool("is-check-routing-compatibility");
    isMidSideAvailable = getAttrBool("is-mid-side");
    isSidechainAvailable = getAttrBool("is-sidechain");
    interfaceClient.init(this, emptyString, emptyString, nullptr, CString("interface-client"));
    interfaceClient.required = true;
    groupSelector = nullptr;
    if (ErrorChain* e = findObjectByAttr(groupSelector, CString("group-selector"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isGlobalData = getAttrBool("is-global-data");
    // The window listens to its own events: "on-bank-load" raised on this object runs
    // performBankLoad, and likewise for the other three.
    const CString& self = getFullName();
    listenObject(self, CString("on-bank-load"), CString("perform-bank-load"));
    listenObject(self, CString("on-bank-save"), CString("perform-bank-save"));
    listenObject(self, CString("on-preset-load"), CString("perform-preset-load"));
    listenObject(self, CString("on-preset-save"), CString("perform-preset-save"));
    return nullptr;
}

ErrorChain* CPresetManager::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    bankList = dynamic_cast<CTextView*>(findObject(CString(".") + getAttrString("bank-list-path")));
    presetList = dynamic_cast<CTextView*>(findObject(CString(".") + getAttrString("preset-list-path")));
    // Only the preset list is required. A missing bank list is a valid layout and switches the
    // window to the first shared bank.
    if (!presetList)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CPresetManager_initChilds_NoPresetList No preset list view found.");
    const CString presetName = presetList->getFullName();
    listenObject(presetName, CString("selected-paragraph-changed"), CString("preset-update"));
    if (bankList) {
        // Both lists send the same event, because choosing another bank must refill the presets
        // just as choosing another preset must refresh the buttons.
        listenObject(bankList->getFullName(), CString("selected-paragraph-changed"), CString("preset-update"));
        listenObject(bankList->getFullName(), CString("paragraph-text-changed"), CString("bank-rename"));
    }
    listenObject(presetName, CString("paragraph-dbl-clicked"), CString("preset-activate"));
    listenObject(presetName, CString("paragraph-text-changed"), CString("preset-rename"));
    const CString bankButtons = CString(".") + getAttrString("bank-buttons-path") + ".";
    const char* bankNames[4] = {"add", "delete", "load", "save"};
    // The names must stay in ButtonSlot order, since the slot is computed: i = 2 is "load" and
    // lands in kBankAdd + 2, which is kBankLoad. A button that is not found leaves a null slot,
    // which updateButtons skips.
    for (int32_t i = 0; i < 4; ++i)
        buttons[kBankAdd + i] = findView(this, bankButtons + bankNames[i]);
    const CString presetButtons = CString(".") + getAttrString("preset-buttons-path") + ".";
    const char* presetNames[7] = {"add", "delete", "replace", "load", "save", "activate", "set-default"};
    for (int32_t i = 0; i < 7; ++i)
        buttons[kPresetAdd + i] = findView(this, presetButtons + presetNames[i]);
    const CString& registry = getAttrString("param-registry");
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient.getChecked())
            client->listenRegistry(registry, this, registryListenerId);
    const CString& storeName = getAttrString("store-name");
    if (!storeName.isEmpty()) {
        storeListener.owner = this;
        storeListener.setNotifier(&store(), &storeName);
    }
    // A failed load is only logged, so the window still opens with the registry's banks. The
    // explicit update that follows fills the lists when nothing was loaded.
    logAndFree(loadSharedBanks(true));
    if (ErrorChain* e = onPresetUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // This has to follow the first update, because restoreSelection checks the saved bank row
    // against the number of rows listed.
    if (bankList)
        if (ErrorChain* e = restoreSelection())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CPresetManager::uninit()
{
    // The selection is saved before the base class shuts the view down. Without a bank list
    // nothing is written, matching initChilds, which restores only when there is one.
    if (bankList && presetList)
        saveSelection();
    storeListener.setNotifier(nullptr, nullptr);
    if (registryListenerId != 0)
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->unlistenRegistry(registryListenerId);
    registryListenerId = 0;
    CWinDrag::uninit();
}

CAppData& CPresetManager::store() const
{
    return presetStore(isGlobalData);
}

CParamInterfaceClient* CPresetManager::followingClient()
{
    return registryListenerId != 0 ? interfaceClient.getChecked() : nullptr;
}

// Gives -1 when the window has no group selector.
int32_t CPresetManager::activeGroup()
{
    return groupSelector ? groupSelector->getActiveGroup() : -1;
}

// ---------------------------------------------------------------- lists

int32_t CPresetManager::listCount(const CTextView* list)
{
    if (!list || !list->wrapper || list->showsNoItems)
        return 0;
    return list->wrapper->paragraphCount();
}

CString CPresetManager::paragraphText(CTextView* list, int32_t index)
{
    // An index outside the list, including the -1 of an empty selection, gives an empty string.
    if (!list || !list->wrapper || index < 0 || index >= listCount(list))
        return CString();
    list->wrapper->updateLayout();
    return list->wrapper->paragraphAt(index).text;
}

void CPresetManager::selectParagraph(CTextView* list, int32_t index)
{
    if (!list || !list->wrapper)
        return;
    list->wrapper->setSelectedParagraph(index);
    // Copied from the wrapper rather than from index, so the list remembers the row the wrapper
    // really holds.
    list->lastSelectedParagraph = list->wrapper->selectedParagraph;
    logAndFree(list->scrollToParagraph(false));
}

int32_t CPresetManager::bankSelection() const
{
    return bankList && bankList->wrapper ? bankList->wrapper->selectedParagraph : -1;
}

int32_t CPresetManager::presetSelection() const
{
    return presetList && presetList->wrapper ? presetList->wrapper->selectedParagraph : -1;
}

// Row 4 gives shared bank 2. The factory, session and empty selections give -1, -2 and -3, so
// callers must reject negative results.
int32_t CPresetManager::sharedIndex() const
{
    return bankList ? bankSelection() - 2 : 0;
}

void CPresetManager::onRegistryUpdate(bool factoryList, const CString& id, const CStringList& names,
                                      int32_t currentIndex)
{
    registryId = id;
    if (factoryList) {
        strListCopy(factoryNames, names);
    } else {
        strListCopy(sessionNames, names);
        // The current index is taken only with the session list; a factory update leaves
        // currentProgram as it was.
        currentProgram = currentIndex;
    }
    logAndFree(onPresetUpdate());
}

void CPresetManager::addBankPresetNames(int32_t k, CStringList& texts)
{
    // Without a bank list, onPresetUpdate asks for bank 0 even when no shared bank exists; the
    // list then simply stays empty.
    if (k < 0 || k >= sharedBanks.count)
        return;
    for (const CAudioPreset* preset : sharedBanks[k]->presets) {
        CString text = displayName(preset->name);
        // The mark goes on the listed text only; the stored preset name does not change.
        if (isCheckRoutingCompatibility && !preset->isApplicable(isMidSideAvailable, isSidechainAvailable))
            text = CString("(n/a) ") + text;
        strListAdd(texts, text);
    }
}

// Rebuilds everything shown from the current state. The steps depend on each other: the bank rows
// settle which bank is selected, the bank supplies the preset rows, and the preset selection
// decides the buttons. Without a value list behind the preset list it does nothing, and a waiting
// selection or rename stays pending.
ErrorChain* CPresetManager::onPresetUpdate()
{
    CValueList* presetValues = presetList ? presetList->valueListTarget.resolve() : nullptr;
    if (!presetValues)
        return nullptr;
    // The active mark belongs to the session bank alone. It is cleared before the rows change and
    // set again below only if session programs are listed.
    presetList->wrapper->setActiveParagraph(-1);
    CStringList texts;
    bool sessionMark = false;
    CValueList* bankValues = bankList ? bankList->valueListTarget.resolve() : nullptr;
    if (bankValues) {
        CStringList banks;
        strListAddCStr(banks, "Session Bank");
        strListAddCStr(banks, "Factory ROM");
        for (const CAudioPresetBank* bank : sharedBanks)
            strListAdd(banks, bank->name);
        if (ErrorChain* e = bankValues->setValues(banks))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // The paragraphs now, not when the list's own update runs.
        if (ErrorChain* e = bankList->updateFromTextSource())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // The selection must be corrected before it is read. If four rows (0 to 3) remain after a
        // deletion, an old selection of 4 no longer names a bank.
        if (ErrorChain* e = bankList->clampSelectedParagraph(false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        const int32_t s = bankSelection();
        // Shared banks come from the array even when no registry is followed; the registry's two
        // banks are listed only while one is. A bank selection of -1 is treated like the session
        // bank.
        if (s >= 2) {
            addBankPresetNames(s - 2, texts);
        } else if (registryListenerId != 0) {
            const CStringList& names = s == 1 ? factoryNames : sessionNames;
            for (int32_t i = 0; i < names.count(); ++i)
                strListAdd(texts, displayName(names[i]));
            sessionMark = s != 1;
        }
    } else {
        addBankPresetNames(0, texts);
    }
    if (ErrorChain* e = presetValues->setValues(texts))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = presetList->updateFromTextSource())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = presetList->clampSelectedParagraph(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (sessionMark)
        presetList->wrapper->setActiveParagraph(currentProgram);
    // The wanted row waits while the list is empty, since the registry may deliver its names
    // later. The first non-empty list settles it: row 5 of eight presets is selected, while row 5
    // of three is dropped.
    if (pendingPresetSelection >= 0 && texts.count() > 0) {
        if (pendingPresetSelection < texts.count())
            selectParagraph(presetList, pendingPresetSelection);
        pendingPresetSelection = -1;
    }
    if (ErrorChain* e = updateButtons())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Editing starts last, once rows and selection are in place. The flag is cleared beforehand,
    // so a request is used up even if opening the editor fails.
    if (pendingBankRename) {
        pendingBankRename = false;
        if (bankList)
            if (ErrorChain* e = bankList->setEditedParagraph(-1, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (pendingPresetRename) {
        pendingPresetRename = false;
        if (ErrorChain* e = presetList->setEditedParagraph(-1, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// Enables the buttons from the bank kind and the preset selection. Adding, deleting and replacing
// presets needs a shared bank, while saving, activating and setting the default need only a
// selected preset.
ErrorChain* CPresetManager::updateButtons()
{
    const int32_t s = bankList ? bankSelection() : 0;
    const bool shared = !bankList || s > 1;
    const bool factory = s == 1;
    const int32_t p = presetSelection();
    const bool selected = p != -1 && listCount(presetList) > 0;
    bool loadDisabled = !shared && (factory || !selected);
    // With the session bank chosen, loading is offered only while the selected program is also the
    // active one: active 3 and selected 3 enables it, selected 2 disables it.
    if (s == 0 && presetList && (presetList->wrapper->activeParagraph == -1 || presetList->wrapper->activeParagraph != p))
        loadDisabled = true;
    // The entries follow ButtonSlot order, four bank buttons and then seven preset buttons; a new
    // slot needs its entry at the same position.
    const bool disabled[kButtonCount] = {
        false, !shared, false, false, !shared, !(shared && selected), !(shared && selected), loadDisabled,
        !selected, !selected, !selected};
    for (int32_t i = 0; i < kButtonCount; ++i)
        if (buttons[i])
            logAndFree(buttons[i]->setDisabled(disabled[i]));
    // Registry banks cannot be sorted here, and a bank with fewer than two presets has nothing to
    // sort.
    const bool hideSort = (bankList && s < 2) || listCount(presetList) < 2;
    if (ErrorChain* e = setAttrInt(CString("is-sort-button-hidden"), hideSort ? 1 : 0, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Reads back what saveSelection wrote. The saved "2 5" selects bank row 2, the first shared bank,
// and leaves preset row 5 pending. Text without exactly two parts, or a bank row no longer listed,
// leaves the selection alone.
ErrorChain* CPresetManager::restoreSelection()
{
    CString text;
    loadAppDataString(text, appDataLocal(), kSelectionItem, CString());
    if (text.isEmpty())
        return nullptr;
    CStringList parts;
    strSplit(text, parts, U' ', true, true);
    if (parts.count() != 2)
        return nullptr;
    const int32_t a = strToInt(parts[0], 0);
    const int32_t b = strToInt(parts[1], 0);
    // A saved preset of -1 discards the whole entry, so the bank is not restored either.
    if (a < 0 || a >= listCount(bankList) || b < 0)
        return nullptr;
    selectParagraph(bankList, a);
    // The preset cannot be selected yet, because the list still shows the previous bank's rows;
    // onPresetUpdate refills it and then applies the pending row.
    pendingPresetSelection = b;
    if (ErrorChain* e = onPresetUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CPresetManager::saveSelection()
{
    // Bank row 2 with preset row 5 becomes "2 5"; the single space is the separator
    // restoreSelection splits at.
    const CString text = strConstructFromInt(bankSelection()) + " " + strConstructFromInt(presetSelection());
    saveAppDataString(appDataLocal(), kSelectionItem, text, this);
}

// ---------------------------------------------------------------- the store

ErrorChain* CPresetManager::loadSharedBanks(bool reload)
{
    bool loaded = false;
    if (ErrorChain* e = loadBankListItem(store(), getAttrString("store-name"), reload, sharedBanks, loaded))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The lists are rebuilt only when a load took place; otherwise they keep their rows.
    if (!loaded)
        return nullptr;
    if (ErrorChain* e = onPresetUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CPresetManager::saveSharedBanks()
{
    saveBankListItem(store(), getAttrString("store-name"), sharedBanks, this);
}

ErrorChain* CPresetManager::onSharedBanksUpdate()
{
    logAndFree(loadSharedBanks(false));
    return nullptr;
}

// Confirms by index and name that the user's choice still stands after the reload. If the user
// picked bank 1, "Leads", and another process has since removed bank 0, index 1 now has a
// different name or is gone: the result is false and the lists are refreshed. A p outside the bank
// limits the check to the bank itself.
bool CPresetManager::reloadBeforeChange(int32_t k, int32_t p)
{
    const CString& storeName = getAttrString("store-name");
    if (k < 0 || k >= sharedBanks.count)
        return false;
    // With no store item there is nothing to reload, so the banks in memory are the only ones and
    // the change may proceed.
    if (storeName.isEmpty())
        return true;
    // The names are copied, not referenced, because the reload can replace the banks that hold
    // them.
    const CString bankName = sharedBanks[k]->name;
    const int32_t presetCount = sharedBanks[k]->count();
    const CString presetName = p >= 0 && p < presetCount ? sharedBanks[k]->preset(p)->name : CString();
    bool loaded = false;
    ErrorChain* e = loadBankListItem(store(), storeName, true, sharedBanks, loaded);
    if (e) {
        // What is on disk cannot be read: the change goes to what is shown.
        logAndFree(e);
        return true;
    }
    if (!loaded)
        return true;
    const bool same = k < sharedBanks.count && sharedBanks[k]->name == bankName &&
        (p < 0 || p >= presetCount || (p < sharedBanks[k]->count() && sharedBanks[k]->preset(p)->name == presetName));
    if (!same)
        logAndFree(onPresetUpdate());
    return same;
}

// ---------------------------------------------------------------- banks

ErrorChain* CPresetManager::onBankAdd(CAttrMap& args)
{
    if (!bankList)
        return nullptr;
    // No existing bank is touched, so a plain reload is enough; it makes the new bank join the
    // list as stored now. The selection is read afterwards because the reload may have corrected
    // it.
    logAndFree(loadSharedBanks(true));
    const int32_t s = bankSelection();
    // Inserting puts the new bank before the selected shared one: row 4 gives index 2. The session
    // row, the factory row and no selection all give index 0. Without "is-insert" the bank goes to
    // the end.
    const int32_t at = attrArgBool(args, "is-insert") ? std::max(s, 2) - 2 : sharedBanks.count;
    CAudioPresetBank* bank = bankArrayInsertNew(sharedBanks, at);
    bank->name = getAttrString("defbankname");
    saveSharedBanks();
    if (ErrorChain* e = onPresetUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The update above had to create the new row before it could be selected; the one below then
    // lists the presets of the bank just selected.
    selectParagraph(bankList, std::min(at, sharedBanks.count - 1) + 2);
    if (ErrorChain* e = onPresetUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The store's announcement of the save brings the next list update,
    // which opens the new name for editing.
    pendingBankRename = true;
    return nullptr;
}

ErrorChain* CPresetManager::onBankCanRename()
{
    // The two registry rows have fixed names, so editing opens only from row 2 upward.
    if (bankList && bankSelection() > 1)
        if (ErrorChain* e = bankList->setEditedParagraph(-1, false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CPresetManager::onBankRename()
{
    const int32_t s = bankSelection();
    if (!bankList || s < 2 || s - 2 >= sharedBanks.count)
        return nullptr;
    // The typed text is taken before the reload, which may refresh the lists and overwrite it. If
    // the bank has changed in the meantime, the new name is dropped.
    const CString name = paragraphText(bankList, s);
    if (!reloadBeforeChange(s - 2, -1))
        return nullptr;
    sharedBanks[s - 2]->name = name;
    saveSharedBanks();
    return nullptr;
}

ErrorChain* CPresetManager::onBankDelete()
{
    const int32_t s = bankSelection();
    if (!bankList || s < 2 || s - 2 >= sharedBanks.count)
        return nullptr;
    // After a successful check, s - 2 still names the chosen bank in the reloaded array; on a
    // mismatch nothing is removed.
    if (!reloadBeforeChange(s - 2, -1))
        return nullptr;
    bankArrayRemove(sharedBanks, s - 2);
    saveSharedBanks();
    return nullptr;
}

ErrorChain* CPresetManager::onBankSort()
{
    // Using sharedIndex makes sorting work without a bank list too, where the index is 0.
    const int32_t k = sharedIndex();
    if (k < 0 || k >= sharedBanks.count)
        return nullptr;
    if (!reloadBeforeChange(k, -1))
        return nullptr;
    // The sorted copy is built separately, so the source stays intact while it is read; it is then
    // assigned into the same bank object, which keeps its place in the array.
    CAudioPresetBank sorted;
    sharedBanks[k]->copySortedTo(sorted);
    bankAssign(*sharedBanks[k], sorted);
    saveSharedBanks();
    return nullptr;
}

} // namespace dax
