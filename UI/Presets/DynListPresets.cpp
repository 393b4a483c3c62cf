/*
 * Supplies the names for nested preset lists and turns a chosen item into a command for the audio
 * client. Names come from two sources: registry updates replace the session and factory names, and
 * the stored items are loaded as banks; both end in notifyListUpdated. A choice comes back as mere
 * numbers, so the numbering in getChildList, getItems and onActivatePreset must be changed
 * together.
 */
#include "UI/Presets/DynListPresets.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/App/AppData.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"

namespace dax {

CDynListPresets::CDynListPresets() = default;

CDynListPresets::~CDynListPresets() = default;

void CDynListPresets::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEventWithArgs(info, "activate-preset", DAX_EVENT_ARGS_THUNK(CDynListPresets, onActivatePreset));
    classInfoSetEvent(info, "shared-banks-update", DAX_EVENT_THUNK(CDynListPresets, onSharedBanksUpdate));
}

ErrorChain* CDynListPresets::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    interfaceClient.init(this, emptyString, emptyString, nullptr, CString("interface-client"));
    isCheckRoutingCompatibility = getAttrBool("is-check-routing-compatibility");
    isGlobalData = getAttrBool("is-global-data");
    isMidSideAvailable = getAttrBool("is-mid-side");
    isSidechainAvailable = getAttrBool("is-sidechain");
    isShowBanks = getAttrBool("is-show-banks");
    return nullptr;
}

ErrorChain* CDynListPresets::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CString& registry = getAttrString("param-registry");
    // With no registry name the listener id stays 0; getItems then leaves the session and factory
    // lists empty, and onActivatePreset ignores choices.
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->listenRegistry(registry, this, registryListenerId);
    // The bank mode lists the banks of one item only.
    stored.watch(this, presetStore(isGlobalData), getAttrString("store-name"),
                 isShowBanks ? CString() : getAttrString("store-name-user"));
    // The first load takes the same path as a later "shared-banks-update", so a bank item that
    // fails to load is logged and does not fail the setup.
    return onSharedBanksUpdate();
}

void CDynListPresets::uninit()
{
    // Stopped first, because the watchers may post to this object from the saving thread.
    stored.stopWatching();
    if (registryListenerId != 0)
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->unlistenRegistry(registryListenerId);
    registryListenerId = 0;
    CObject::uninit();
}

void CDynListPresets::onRegistryUpdate(bool factoryList, const CString&, const CStringList& names,
                                       int32_t currentIndex)
{
    if (factoryList) {
        strListCopy(factoryNames, names);
    } else {
        strListCopy(sessionNames, names);
        // The index counts within the session names, so a factory update leaves it alone.
        currentProgram = currentIndex;
    }
    // The callback returns nothing, so an error can only be logged here.
    logAndFree(notifyListUpdated());
}

int32_t CDynListPresets::getSelectedItem(int32_t list)
{
    // Before the first session update there is no current program (-1).
    return isShowBanks && list == 1 ? currentProgram : -1;
}

int32_t CDynListPresets::getChildList(int32_t list, int32_t item)
{
    if (list == -1)
        return 0;
    // The root (-1) opens list 0. In bank mode item 2 of list 0, the first shared bank, opens list
    // 3; in flat mode no item opens a list.
    return isShowBanks && list == 0 ? item + 1 : -1;
}

void CDynListPresets::addBankItems(const CAudioPresetBank& bank, int32_t list, CStringList& items)
{
    for (const CAudioPreset* preset : bank.presets) {
        CString text = presetDisplayName(preset->name);
        if (isCheckRoutingCompatibility && !preset->isApplicable(isMidSideAvailable, isSidechainAvailable)) {
            // items.count() is the index the name is about to take, so the state must be set
            // before the name is added.
            getItemState(getListStates(list), items.count()).isNotAvailable = true;
            text = CString("(n/a) ") + text;
        }
        strListAdd(items, text);
    }
}

void CDynListPresets::getItems(int32_t list, CStringList& items)
{
    if (!isShowBanks) {
        // Flat mode has list 0 only, and without a shared bank it stays empty even if user presets
        // exist.
        if (list != 0 || stored.sharedBanks.count == 0)
            return;
        addBankItems(*stored.sharedBanks[0], list, items);
        if (!stored.userItem.isEmpty() && stored.userBanks.count > 0 && stored.userBanks[0]->count() > 0) {
            // The separator takes up an index of its own: after 5 shared presets it sits at 5 and
            // the first user preset at 6. onActivatePreset counts on this.
            strListAddCStr(items, kDynListSeparator);
            addBankItems(*stored.userBanks[0], list, items);
        }
        return;
    }
    if (list == 0) {
        strListAddCStr(items, "Session Bank");
        strListAddCStr(items, "Factory ROM");
        for (const CAudioPresetBank* bank : stored.sharedBanks)
            strListAdd(items, bank->name);
        return;
    }
    if (list == 1 || list == 2) {
        if (registryListenerId == 0)
            return;
        const CStringList& names = list == 1 ? sessionNames : factoryNames;
        for (int32_t i = 0; i < names.count(); ++i)
            strListAdd(items, presetDisplayName(names[i]));
        return;
    }
    // Lists 0 to 2 are taken, so list 3 is sharedBanks[0] and list 4 is sharedBanks[1].
    const int32_t k = list - 3;
    if (k >= 0 && k < stored.sharedBanks.count) {
        addBankItems(*stored.sharedBanks[k], list, items);
        return;
    }
    // A list number beyond the banks gets a single unavailable line that names the number.
    strListClear(items);
    strListAdd(items, CString("Invalid list identifier ") + strConstructFromInt(list));
    getItemState(getListStates(list), 0).isNotAvailable = true;
}

ErrorChain* CDynListPresets::onActivatePreset(CAttrMap& args)
{
    if (registryListenerId == 0)
        return nullptr;
    CAudioInterfaceClient* client = interfaceClient.getChecked();
    if (!client)
        return nullptr;
    // A missing list reads as the root's (-1), which names no bank.
    const int32_t code = isShowBanks ? attrArgInt(args, "list-id", 0) - 1 : -1;
    const int32_t index = attrArgInt(args, "index", 0);
    // In bank mode code is the list id less one: 0 is the session bank, 1 the factory presets, 2
    // and up the shared banks, so list 4 gives code 3 and sharedBanks[1]. In flat mode code is -1,
    // which passes by both registry commands.
    if (code == 0) {
        client->setCurrentProgram(registryListenerId, index);
        return nullptr;
    }
    if (code == 1) {
        client->activateFactoryPreset(registryListenerId, index);
        return nullptr;
    }
    if (stored.sharedBanks.count == 0 || index < 0)
        return nullptr;
    const CAudioPreset* preset = nullptr;
    if (isShowBanks) {
        const int32_t k = code - 2;
        if (k >= 0 && k < stored.sharedBanks.count && index < stored.sharedBanks[k]->count())
            preset = stored.sharedBanks[k]->preset(index);
    } else {
        // Undoes the flat numbering. With 5 shared presets, index 4 is the last of them, 5 is the
        // separator and gives -1, which selects nothing, and 6 gives user preset 0.
        const int32_t n = stored.sharedBanks[0]->count();
        if (index < n)
            preset = stored.sharedBanks[0]->preset(index);
        else if (stored.userBanks.count > 0 && index - n - 1 >= 0 && index - n - 1 < stored.userBanks[0]->count())
            preset = stored.userBanks[0]->preset(index - n - 1);
    }
    if (preset)
        client->activatePreset(registryListenerId, *preset, -1);
    return nullptr;
}

ErrorChain* CDynListPresets::onSharedBanksUpdate()
{
    // Each load logs its own error, so a failure of the shared item does not keep the user item
    // from being read.
    logAndFree(loadBanks(stored.sharedItem, false, false));
    logAndFree(loadBanks(stored.userItem, true, false));
    return nullptr;
}

ErrorChain* CDynListPresets::loadBanks(const CString& itemName, bool isUser, bool reload)
{
    bool loaded = false;
    if (ErrorChain* e = loadBankListItem(presetStore(isGlobalData), itemName, reload, stored.banks(isUser),
                                         loaded))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The list notice goes out only when a load is reported.
    if (!loaded)
        return nullptr;
    if (ErrorChain* e = notifyListUpdated())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
