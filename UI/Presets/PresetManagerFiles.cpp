// Preset and bank files of the preset manager window: the file dialogs,
// loading ("cpf": one "aprs" record; "cbf": one "abnk" record) into the
// shared banks or the plug-in, and saving, each file replaced whole.
#include "UI/Presets/PresetManager.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/Streams/File.h"
#include "Core/Text/StringUtils.h"
#include "UI/Window/FileDialog.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"

namespace dax {

namespace {

const char* const kBankFiles = "Compressed bank files";
const char* const kPresetFiles = "Compressed preset files";

// Shared by the four dialog commands below. It offers one file type and opens the dialog, and
// reads or writes no file itself: the perform methods further down do that, taking the chosen name
// from an argument map.
ErrorChain* openFileDialog(CPresetManager* window, platform::FileDialogMode mode, const CString& fileName,
                           const char* ext, const char* description, const char* event, const char* pathKey)
{
    FileDialogRequest request;
    request.mode = mode;
    request.fileName = fileName;
    strMapFindOrInsertCStr(request.fileTypes, ext)->value = CString(description);
    request.eventName = event;
    request.defaultPathKey = pathKey;
    if (ErrorChain* e = CFileDialog::openDialog(window, request))
        return DAX_PASS_ERROR_OBJ(e, window->getFullName());
    return nullptr;
}

} // namespace

// Runs the named state as a command on this window. The returned error concerns that command and
// not the failure being shown, so a refused file that was reported to the user counts as handled
// and gives nullptr. Callers log and free the original error first.
ErrorChain* CPresetManager::showError(const char* state)
{
    if (ErrorChain* e = runCommand(CString(state), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// False has two meanings, told apart by isBad. An empty "filename" leaves isBad false and the
// callers return quietly; a name such as "a/b.cpf" sets it and they show their error state. path
// is set only when the result is true.
bool CPresetManager::resultPath(const CAttrMap& args, CString& path, bool& isBad)
{
    isBad = false;
    const CString name = attrArgText(args, "filename");
    if (name.isEmpty())
        return false;
    // The name must stay inside the chosen folder.
    if (!isPlainFileName(name)) {
        isBad = true;
        return false;
    }
    // No separator is added here, so "path" has to end with its own: "/sounds/" and "a.cpf" give
    // "/sounds/a.cpf".
    path = attrArgText(args, "path") + name;
    return true;
}

// Compares the id before the colon with registryId. A preset under the compatible id is also
// renamed in place, which is why the argument is not const: with registryId "new" and
// "preset-id-compat" set to "old", "old:Pad" becomes "new:Pad".
bool CPresetManager::acceptPresetId(CAudioPreset& preset) const
{
    const CString id = presetIdPart(preset.name);
    const CString& compat = getAttrString("preset-id-compat");
    // The empty test matters because a name without a colon has an empty id, which would equal an
    // unset attribute and let any unprefixed preset be adopted.
    if (!compat.isEmpty() && id == compat) {
        preset.name = registryId + ":" + presetDisplayName(preset.name);
        return true;
    }
    return id == registryId;
}

// ---------------------------------------------------------------- dialogs

ErrorChain* CPresetManager::onBankLoad()
{
    return openFileDialog(this, platform::FileDialogMode::kOpen, CString(), "cbf", kBankFiles, "on-bank-load",
                          "defpath-bank");
}

ErrorChain* CPresetManager::onBankSave()
{
    const CString name = getAttrString("filename-prefix") + paragraphText(bankList, bankSelection());
    return openFileDialog(this, platform::FileDialogMode::kSave, name, "cbf", kBankFiles, "on-bank-save",
                          "defpath-bank");
}

ErrorChain* CPresetManager::onPresetLoad()
{
    return openFileDialog(this, platform::FileDialogMode::kOpen, CString(), "cpf", kPresetFiles, "on-preset-load",
                          "defpath-preset");
}

ErrorChain* CPresetManager::onPresetSave()
{
    const CString name = getAttrString("filename-prefix") + paragraphText(presetList, presetSelection());
    return openFileDialog(this, platform::FileDialogMode::kSave, name, "cpf", kPresetFiles, "on-preset-save",
                          "defpath-preset");
}

// ---------------------------------------------------------------- loading

ErrorChain* CPresetManager::performBankLoad(CAttrMap& args)
{
    CString path;
    bool isBad = false;
    if (!resultPath(args, path, isBad))
        return isBad ? showError("error-bank-load") : nullptr;
    CAudioPresetBank loaded;
    if (ErrorChain* e = loaded.loadFromResource(path)) {
        logAndFree(e);
        return showError("error-bank-load");
    }
    // A bank with a value that does not read is refused whole: none of its
    // presets would load as it was saved.
    for (CAudioPreset* preset : loaded.presets)
        if (ErrorChain* e = preset->checkValues()) {
            logAndFree(DAX_PASS_ERROR_OBJ(e, getFullName()));
            return showError("error-bank-load");
        }
    // A bank holding one preset of another registry is refused whole.
    for (CAudioPreset* preset : loaded.presets)
        if (!acceptPresetId(*preset))
            return showError("error-bank-load");
    logAndFree(loadSharedBanks(true));
    // The index is taken after the reload, which can change the number of banks. The new bank goes
    // behind the selected one: with three banks, a = 1 inserts at 2 and a = 5 is cut to p = 2 and
    // inserts at 3. A negative a, or an empty list, gives p = -1 and inserts at 0.
    const int32_t a = sharedIndex();
    const int32_t p = a < 0 ? -1 : std::min(a, sharedBanks.count - 1);
    CAudioPresetBank* bank = bankArrayInsertNew(sharedBanks, p + 1);
    bankAssign(*bank, loaded);
    saveSharedBanks();
    if (ErrorChain* e = onPresetUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (bankList) {
        // Two rows that are not shared banks, 0 and 1, come first in the list, so the bank at
        // index p + 1 stands in row p + 3: with p = 1, bank 2 is row 4. The update is run again
        // because the selection has moved.
        selectParagraph(bankList, p + 3);
        if (ErrorChain* e = onPresetUpdate())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// The selected bank decides where the preset goes: -2 hands it to the plug-in without storing it,
// a valid shared index inserts it into that bank, and anything else does nothing.
ErrorChain* CPresetManager::performPresetLoad(CAttrMap& args)
{
    CString path;
    bool isBad = false;
    if (!resultPath(args, path, isBad))
        return isBad ? showError("error-preset-load") : nullptr;
    CAudioPreset loaded;
    // Read and value errors share one handler, and the values are checked only after a successful
    // read.
    ErrorChain* e = loaded.loadFromResource(path);
    // A preset with a value that does not read would load only in part.
    if (!e)
        e = loaded.checkValues();
    if (e) {
        logAndFree(DAX_PASS_ERROR_OBJ(e, getFullName()));
        return showError("error-preset-load");
    }
    if (!acceptPresetId(loaded))
        return showError("error-preset-load");
    const int32_t k = sharedIndex();
    // With an empty preset list l is -1, so that the insertion at l + 1 below starts at 0.
    const int32_t l = listCount(presetList) > 0 ? presetSelection() : -1;
    if (k == -2) {
        // Without a client the load ends quietly. A client that refuses the preset leads to the
        // type error, which is distinct from that of an unreadable file.
        if (CParamInterfaceClient* client = followingClient())
            if (!client->activatePreset(registryListenerId, loaded, -1))
                return showError("error-preset-type");
        return nullptr;
    }
    if (k < 0 || k >= sharedBanks.count)
        return nullptr;
    if (!reloadBeforeChange(k, -1))
        return nullptr;
    // The bank is looked up by index after the reload, with no pointer kept across it, because a
    // successful loadBankListItem frees the old banks. The preset lands behind the selection: l =
    // 2 gives slot 3.
    CAudioPreset* preset = presetArrayInsertNew(sharedBanks[k]->presets, l + 1);
    preset->assign(loaded);
    saveSharedBanks();
    if (ErrorChain* e = onPresetUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    selectParagraph(presetList, l + 1);
    return nullptr;
}

// ---------------------------------------------------------------- saving

ErrorChain* CPresetManager::performBankSave(CAttrMap& args)
{
    CString path;
    bool isBad = false;
    if (!resultPath(args, path, isBad))
        return isBad ? showError("error-bank-save") : nullptr;
    const int32_t k = sharedIndex();
    if (k >= 0 && k < sharedBanks.count) {
        ByteBuffer bytes;
        bankToBuffer(*sharedBanks[k], bytes);
        if (ErrorChain* e = writeBankFile(path, bytes))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    if (k == -2 || k == -1) {
        CParamInterfaceClient* client = followingClient();
        if (!client)
            return nullptr;
        int32_t id = 0;
        // The request keeps the path because args is gone by the time of the answer. It is filled
        // in before the client is called, so that even an immediate answer finds it complete.
        PresetRequest& request = newRequest(id);
        request.isSaveBank = true;
        request.path = path;
        client->requestBank(registryListenerId, uint32_t(id), k == -1);
    }
    return nullptr;
}

// Works like performBankSave for a single preset: shared presets are written here, those of the
// plug-in by onPresetData after the answer. Without a selected preset nothing happens.
ErrorChain* CPresetManager::performPresetSave(CAttrMap& args)
{
    CString path;
    bool isBad = false;
    if (!resultPath(args, path, isBad))
        return isBad ? showError("error-preset-save") : nullptr;
    const int32_t p = presetSelection();
    if (p < 0)
        return nullptr;
    const int32_t k = sharedIndex();
    if (k < 0) {
        CParamInterfaceClient* client = followingClient();
        if (!client)
            return nullptr;
        int32_t id = 0;
        PresetRequest& request = newRequest(id);
        request.isSavePreset = true;
        request.path = path;
        client->requestPreset(registryListenerId, uint32_t(id), k == -1, p, -1);
        return nullptr;
    }
    // The selection comes from the list on screen, so both indexes are checked against the arrays
    // before use.
    if (k < sharedBanks.count && p < sharedBanks[k]->count()) {
        ByteBuffer bytes;
        presetToBuffer(*sharedBanks[k]->preset(p), bytes);
        if (ErrorChain* e = writePresetFile(path, bytes))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// Used by the direct save and by onPresetData. A write failure becomes an error state in the
// window, so callers get an error only when showing that state fails.
ErrorChain* CPresetManager::writePresetFile(const CString& path, const ByteBuffer& preset)
{
    // A failed write leaves no partial file: the old one, if any, stays.
    if (ErrorChain* e = replaceFileWithRecord(path, preset, kPresetRecordId)) {
        logAndFree(e);
        return showError("error-preset-save");
    }
    return nullptr;
}

ErrorChain* CPresetManager::writeBankFile(const CString& path, const ByteBuffer& bank)
{
    if (ErrorChain* e = replaceFileWithRecord(path, bank, kBankRecordId)) {
        logAndFree(e);
        return showError("error-bank-save");
    }
    return nullptr;
}

} // namespace dax
