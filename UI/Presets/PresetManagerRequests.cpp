// The preset operations of the preset manager window: activation, adding,
// replacing, deleting and renaming presets, the default preset, and the
// requests that fetch presets and banks from the registry.
#include "UI/Presets/PresetManager.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/App/AppData.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"

namespace dax {

// Files a blank request under the next id. The id travels with the client call and comes back in
// onPresetData or onBankData, which look the request up by it. The reference points into
// pendingRequests, so callers fill it in at once and do not keep it.
PresetRequest& CPresetManager::newRequest(int32_t& id)
{
    id = ++requestCounter;
    PresetRequest& request = pendingRequests.findOrInsert(id)->value;
    // findOrInsert may return an existing entry, so its old flags and path are cleared.
    request = PresetRequest();
    return request;
}

// Row 0 switches the current program and row 1 activates a factory preset, both by index on the
// plug-in's side. For shared banks, or a window without a bank list, the preset itself is sent
// along with the active group.
ErrorChain* CPresetManager::onPresetActivate()
{
    CParamInterfaceClient* client = followingClient();
    if (!client)
        return nullptr;
    const int32_t s = bankSelection();
    const int32_t p = presetSelection();
    if (bankList && s == 1) {
        client->activateFactoryPreset(registryListenerId, p);
    } else if (bankList && s == 0) {
        client->setCurrentProgram(registryListenerId, p);
    } else {
        const int32_t k = sharedIndex();
        if (k >= 0 && k < sharedBanks.count && p >= 0 && p < sharedBanks[k]->count())
            client->activatePreset(registryListenerId, *sharedBanks[k]->preset(p), activeGroup());
    }
    return nullptr;
}

// Common start of adding and replacing. It returns nullptr when there is no client, when row 0 or
// 1 is selected, or when registryId is empty, since storeAnsweredPreset builds the stored name
// from that id. A result other than nullptr thus also tells the caller that followingClient() was
// there.
PresetRequest* CPresetManager::newStoreRequest(int32_t& id)
{
    CParamInterfaceClient* client = followingClient();
    if (!client || (bankList && bankSelection() < 2) || registryId.isEmpty())
        return nullptr;
    // A window without a bank list may have no bank yet: its presets go
    // into a new one.
    if (sharedBanks.count == 0)
        bankArrayInsertNew(sharedBanks, 0);
    const int32_t k = sharedIndex();
    if (k < 0 || k >= sharedBanks.count)
        return nullptr;
    PresetRequest& request = newRequest(id);
    request.isStore = true;
    // Index and name are both kept because the list can change before the answer comes;
    // requestBank compares the two.
    request.bank = k;
    request.bankName = sharedBanks[k]->name;
    return &request;
}

ErrorChain* CPresetManager::onPresetAdd(CAttrMap& args)
{
    int32_t id = 0;
    PresetRequest* request = newStoreRequest(id);
    if (!request)
        return nullptr;
    // The position is fixed now, from the selection at the time of the command. A plain add needs
    // none: its -1 is not read, as storeAnsweredPreset appends.
    request->isInsert = attrArgBool(args, "is-insert");
    // An insert without a selection goes first.
    request->target = request->isInsert ? std::max(presetSelection(), 0) : -1;
    followingClient()->requestPreset(registryListenerId, uint32_t(id), false, -1, activeGroup());
    return nullptr;
}

ErrorChain* CPresetManager::onPresetReplace()
{
    int32_t id = 0;
    PresetRequest* request = newStoreRequest(id);
    if (!request)
        return nullptr;
    request->isReplace = true;
    const CAudioPresetBank* bank = sharedBanks[request->bank];
    const int32_t p = presetSelection();
    if (p >= 0 && p < bank->count()) {
        request->target = p;
        // The stored name guards the index. If another preset has taken that place when the answer
        // comes, storeAnsweredPreset appends the answer and overwrites nothing.
        request->targetName = bank->preset(p)->name;
    }
    followingClient()->requestPreset(registryListenerId, uint32_t(id), false, -1, activeGroup());
    return nullptr;
}

// Finds the bank a request was made for, or nullptr when its place is gone or holds another name.
// If "Pads" at index 2 was deleted and "Bass" moved up, the name test fails.
CAudioPresetBank* CPresetManager::requestBank(const PresetRequest& request)
{
    if (request.bank < 0 || request.bank >= sharedBanks.count)
        return nullptr;
    CAudioPresetBank* bank = sharedBanks[request.bank];
    return bank->name == request.bankName ? bank : nullptr;
}

// Second half of adding and replacing, run when the plug-in's preset arrives. It reloads the list,
// finds the bank again, picks the slot, names and saves the preset, then selects it.
ErrorChain* CPresetManager::storeAnsweredPreset(const PresetRequest& request, const CAudioPreset& preset)
{
    // The answer goes into the item as it is on disk now.
    bool loaded = false;
    // A failed load is logged and leaves sharedBanks as it was, so the store goes on with the list
    // in memory.
    logAndFree(loadBankListItem(store(), getAttrString("store-name"), true, sharedBanks, loaded));
    CAudioPresetBank* bank = requestBank(request);
    if (!bank) {
        // The bank was deleted or moved meanwhile: the answer has no home.
        if (loaded)
            logAndFree(onPresetUpdate());
        return nullptr;
    }
    const int32_t count = bank->count();
    bool isReplace = request.isReplace && request.target >= 0 && request.target < count &&
        bank->preset(request.target)->name == request.targetName;
    // t ends up as the preset's final index and is used again for the selection below.
    int32_t t = count;
    CAudioPreset* target = nullptr;
    if (isReplace) {
        t = request.target;
        target = bank->preset(t);
    } else if (request.isInsert) {
        // The bank may have shrunk since the request: target 5 in a bank of 3 becomes 3, the end.
        t = std::min(request.target, count);
        target = presetArrayInsertNew(bank->presets, t);
    } else {
        target = presetArrayInsertNew(bank->presets, t);
    }
    // A replaced preset keeps the name it has in the bank, so that name is read before assign
    // overwrites the target. A new one takes the name from the answer, or the default name when
    // that is empty.
    CString display = displayName(isReplace ? target->name : preset.name);
    if (!isReplace && display.isEmpty())
        display = getAttrString("defpresetname");
    target->assign(preset);
    // Set after assign, so that the stored name carries this registry's id whatever prefix the
    // answer had.
    target->name = registryId + ":" + display;
    saveSharedBanks();
    if (ErrorChain* e = onPresetUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The list shows the new preset only when it shows its bank.
    const int32_t shown = sharedIndex();
    // The user may have selected another bank while waiting. The bank is looked up afresh since
    // onPresetUpdate has run in between.
    if (shown >= 0 && shown < sharedBanks.count && sharedBanks[shown] == requestBank(request)) {
        selectParagraph(presetList, t);
        if (!isReplace)
            pendingPresetRename = true;
    }
    return nullptr;
}

// Receives the answer to requestPreset and acts by the flags set with the request: store, save to
// a file or make default. An id that is not pending is ignored.
ErrorChain* CPresetManager::onPresetData(uint32_t requestId, CAudioPreset& preset)
{
    RequestMap::Node* node = pendingRequests.find(int32_t(requestId));
    if (!node)
        return nullptr;
    // A copy, because the store path erases the node before it uses the request.
    const PresetRequest request = node->value;
    if (request.isStore) {
        pendingRequests.erase(int32_t(requestId));
        if (ErrorChain* e = storeAnsweredPreset(request, preset))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    ByteBuffer bytes;
    presetToBuffer(preset, bytes);
    if (request.isSavePreset) {
        if (ErrorChain* e = writePresetFile(request.path, bytes))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    } else if (request.isDefault) {
        saveDefaultPreset(bytes);
    }
    pendingRequests.erase(int32_t(requestId));
    return nullptr;
}

ErrorChain* CPresetManager::onBankData(uint32_t requestId, CAudioPresetBank& bank)
{
    RequestMap::Node* node = pendingRequests.find(int32_t(requestId));
    if (!node)
        return nullptr;
    // The path is read through the node, so the entry is erased only after the write.
    if (node->value.isSaveBank) {
        ByteBuffer bytes;
        bankToBuffer(bank, bytes);
        if (ErrorChain* e = writeBankFile(node->value.path, bytes))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    pendingRequests.erase(int32_t(requestId));
    return nullptr;
}

ErrorChain* CPresetManager::onPresetDelete()
{
    if (bankList && bankSelection() < 2)
        return nullptr;
    const int32_t k = sharedIndex();
    const int32_t p = presetSelection();
    if (k < 0 || k >= sharedBanks.count || p < 0 || p >= sharedBanks[k]->count())
        return nullptr;
    // The reload gets the preset's index as well as the bank's, and a false result abandons the
    // deletion. The bank is then indexed anew.
    if (!reloadBeforeChange(k, p))
        return nullptr;
    presetArrayRemove(sharedBanks[k]->presets, p);
    saveSharedBanks();
    if (ErrorChain* e = onPresetUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (bankList)
        if (ErrorChain* e = bankList->clampSelectedParagraph(true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CPresetManager::onPresetCanRename()
{
    // Factory presets cannot be renamed. Row 0 can, as onPresetRename passes its new name to the
    // plug-in.
    if (bankList && bankSelection() == 1)
        return nullptr;
    if (ErrorChain* e = presetList->setEditedParagraph(-1, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CPresetManager::onPresetRename(CAttrMap& args)
{
    const int32_t b = attrArgInt(args, "paragraph-index", -1);
    if (b < 0)
        return nullptr;
    // The list already holds the edited text, so the new name is read from it and no
    // onPresetUpdate is needed afterwards.
    const CString text = paragraphText(presetList, b);
    // Without a bank list the value 2 stands for a shared bank, the first row after the two
    // plug-in rows.
    const int32_t s = bankList ? bankSelection() : 2;
    if (s == 0) {
        if (CParamInterfaceClient* client = followingClient())
            client->renamePreset(registryListenerId, b, text);
        return nullptr;
    }
    const int32_t k = sharedIndex();
    if (s < 2 || k >= sharedBanks.count || b >= sharedBanks[k]->count())
        return nullptr;
    if (!reloadBeforeChange(k, b))
        return nullptr;
    CAudioPreset* preset = sharedBanks[k]->preset(b);
    // Only the part after the first colon changes: "reg:Old" becomes "reg:New". A colon typed by
    // the user does no harm, as "reg:A:B" still splits at the first one.
    preset->name = presetIdPart(preset->name) + ":" + text;
    saveSharedBanks();
    return nullptr;
}

// A shared preset is saved as the default at once. One from row 0 or 1 is requested from the
// plug-in, and onPresetData saves it when it arrives.
ErrorChain* CPresetManager::onPresetSetDefault()
{
    const int32_t p = presetSelection();
    if (p < 0)
        return nullptr;
    const int32_t s = bankSelection();
    if (bankList && s >= 0 && s < 2) {
        CParamInterfaceClient* client = followingClient();
        if (!client)
            return nullptr;
        int32_t id = 0;
        newRequest(id).isDefault = true;
        client->requestPreset(registryListenerId, uint32_t(id), s == 1, p, -1);
        return nullptr;
    }
    const int32_t k = sharedIndex();
    if (k < 0 || k >= sharedBanks.count || p >= sharedBanks[k]->count())
        return nullptr;
    ByteBuffer bytes;
    presetToBuffer(*sharedBanks[k]->preset(p), bytes);
    saveDefaultPreset(bytes);
    return nullptr;
}

void CPresetManager::saveDefaultPreset(const ByteBuffer& preset)
{
    // Stored under the same record id as a preset file, with this window as the sender.
    store().saveItem(kDefaultPresetItem, preset, this, kPresetRecordId);
}

} // namespace dax
