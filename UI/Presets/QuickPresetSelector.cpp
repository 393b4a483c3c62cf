/*
 * Turns a chosen preset into a call on the audio interface client, and the title parameter's value
 * into the button's caption. Pop-up picks and steps both supply a list and an index, from which
 * onPopupResult takes a preset of the first stored bank. File commands open a dialog, whose event
 * brings the chosen name back to performLoadPreset or performSavePreset. Saving has two halves:
 * performSavePreset records a numbered request, and onPresetData writes the file when data with
 * that number arrives. Activating and requesting presets need a non-zero registryListenerId, which
 * initChilds obtains and uninit gives up.
 */
#include "UI/Presets/QuickPresetSelector.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/App/AppData.h"
#include "Core/Streams/File.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "Core/Text/SystemText.h"
#include "Core/Text/TextUtils.h"
#include "UI/Window/FileDialog.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"

namespace dax {

CQuickPresetSelector::CQuickPresetSelector() = default;

CQuickPresetSelector::~CQuickPresetSelector() = default;

void CQuickPresetSelector::initClassInfo(CClassInfo& info)
{
    CButton::initClassInfo(info);
    classInfoSetAttr(info, "forced-title", DAX_ATTR_THUNK(CQuickPresetSelector, onForcedTitleChanged));
    classInfoSetAttr(info, "forced-title-filter", DAX_ATTR_THUNK(CQuickPresetSelector, onForcedTitleFilterChanged));
    classInfoSetEvent(info, "load-preset", DAX_EVENT_THUNK(CQuickPresetSelector, onLoadPreset));
    classInfoSetEvent(info, "save-preset", DAX_EVENT_THUNK(CQuickPresetSelector, onSavePreset));
    classInfoSetEvent(info, "shared-banks-update", DAX_EVENT_THUNK(CQuickPresetSelector, onSharedBanksUpdate));
    // These two read the dialog's "path" and "filename", so they are registered with arguments,
    // unlike the events that merely open the dialog.
    classInfoSetEventWithArgs(info, "perform-load-preset",
                              DAX_EVENT_ARGS_THUNK(CQuickPresetSelector, performLoadPreset));
    classInfoSetEventWithArgs(info, "perform-save-preset",
                              DAX_EVENT_ARGS_THUNK(CQuickPresetSelector, performSavePreset));
}

ErrorChain* CQuickPresetSelector::init()
{
    if (ErrorChain* e = CButton::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    interfaceClient.init(this, emptyString, emptyString, nullptr, CString("interface-client"));
    isAbsentAllowed = true;
    titleParamId = registerUIParam(CString(".ui-param-title"), true);
    isGlobalData = getAttrBool("is-global-data");
    const CString& self = getFullName();
    // The dialog is given an event name by openPresetDialog. The names listened for here must
    // match it, or a chosen file would never reach performLoadPreset or performSavePreset.
    listenObject(self, CString("on-load-preset"), CString("perform-load-preset"));
    listenObject(self, CString("on-save-preset"), CString("perform-save-preset"));
    return nullptr;
}

ErrorChain* CQuickPresetSelector::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CString& registry = getAttrString("param-registry");
    // Without a registry name or a client the id stays 0: the stored names are still listed, but
    // picks are ignored and no preset is activated or requested.
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->listenRegistry(registry, this, registryListenerId);
    stored.watch(this, presetStore(isGlobalData), getAttrString("store-name"), getAttrString("store-name-user"));
    // This is the first load of both lists; later changes come through onSharedBanksUpdate. Errors
    // are logged and freed here, so an unreadable item does not make the button's initialisation
    // fail.
    logAndFree(loadBanks(stored.sharedItem, false, true));
    logAndFree(loadBanks(stored.userItem, true, true));
    return nullptr;
}

void CQuickPresetSelector::uninit()
{
    stored.stopWatching();
    if (registryListenerId != 0)
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->unlistenRegistry(registryListenerId);
    // Zero means not listening. It keeps later events from using the released id, and a second
    // uninit from releasing it again.
    registryListenerId = 0;
    CButton::uninit();
}

CUIParam* CQuickPresetSelector::titleParam()
{
    // An inactive button has no title parameter even though init registered one, so callers must
    // handle null at any time.
    return isActive ? getRegisteredUIParam(titleParamId) : nullptr;
}

CString CQuickPresetSelector::titleText()
{
    CUIParam* param = titleParam();
    return param ? param->formatValue(0, 0, param->group, 0) : CString();
}

// ---------------------------------------------------------------- the list

void CQuickPresetSelector::getItems(int32_t list, CStringList& items)
{
    if (list != 0)
        return;
    for (int32_t i = 0; i < sharedNames.count(); ++i)
        strListAdd(items, sharedNames[i]);
    // The separator appears only when user names follow, and it takes up an index of its own. With
    // 3 shared and 2 user names it is item 3, and the user names are items 4 and 5;
    // getSelectedItem and getResultAttributes count on this layout.
    if (userNames.count() == 0)
        return;
    strListAddCStr(items, kDynListSeparator);
    for (int32_t i = 0; i < userNames.count(); ++i)
        strListAdd(items, userNames[i]);
}

int32_t CQuickPresetSelector::getSelectedItem(int32_t list)
{
    // The comparison uses the parameter's text and not the caption, so a forced title does not
    // lose the current item. If a name occurs twice the first match wins, shared names before user
    // names.
    const CString text = list == 0 && titleParam() ? titleText() : CString();
    if (text.isEmpty())
        return -1;
    for (int32_t i = 0; i < sharedNames.count(); ++i)
        if (sharedNames[i] == text)
            return i;
    for (int32_t i = 0; i < userNames.count(); ++i)
        if (userNames[i] == text)
            return sharedNames.count() + 1 + i;
    return -1;
}

ErrorChain* CQuickPresetSelector::getResultAttributes(int32_t list, int32_t item, CStringMap& attributes)
{
    attributes.clear();
    if (list != 0 || item < 0)
        return nullptr;
    const int32_t shared = sharedNames.count();
    const bool isShared = item < shared;
    strMapFindOrInsertCStr(attributes, "selected-list")->value = isShared ? "preset-list" : "preset-list-user";
    // With 3 shared names, item 5 becomes user index 5 - 3 - 1 = 1. The separator, item 3, becomes
    // -1, which onPopupResult ignores.
    strMapFindOrInsertCStr(attributes, "selected-index")->value =
        strConstructFromInt(isShared ? item : item - shared - 1);
    return nullptr;
}

ErrorChain* CQuickPresetSelector::onPopupResult(CAttrMap& args)
{
    if (ErrorChain* e = CButton::onPopupResult(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CUIParam* param = titleParam();
    if (!param)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
    const bool isUser = attrArgText(args, "selected-list") == "preset-list-user";
    PresetBankArray& banks = stored.banks(isUser);
    // Names can stay on show after their banks have gone (see loadBanks), so a pick from a list
    // without banks has to be dropped here.
    if (registryListenerId == 0 || banks.count == 0)
        return nullptr;
    const int32_t index = attrArgInt(args, "selected-index", -1);
    // Drops a missing index and the separator's -1, and also a position beyond the end of the
    // current bank, before the bank is indexed.
    if (index < 0 || index >= banks[0]->count())
        return nullptr;
    // When the active parameter's bridge reports a single group, -1 is passed instead of a group
    // number, as performLoadPreset does for files. Otherwise the preset goes to the title
    // parameter's own group.
    const bool allGroups = param->bridge && param->checkActive() && param->bridge->isSingleGroup();
    const int32_t group = allGroups ? -1 : param->group;
    if (CAudioInterfaceClient* client = interfaceClient.getChecked())
        client->activatePreset(registryListenerId, *banks[0]->preset(index), group);
    return nullptr;
}

ErrorChain* CQuickPresetSelector::stepSelectedItem(int32_t step, bool combine)
{
    if (!titleParam())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
    // The names are joined without the separator, so a step cannot land on it. User positions are
    // therefore one lower here than in getItems.
    CStringList names;
    strListCopy(names, sharedNames);
    for (int32_t i = 0; i < userNames.count(); ++i)
        strListAdd(names, userNames[i]);
    const int32_t c = names.count();
    if (c == 0)
        return nullptr;
    const CString title = titleText();
    // The remembered position is kept while its name still equals the title, which lets steps pass
    // duplicate names. In A, B, B, C a fresh search would find index 1 each time, and stepping
    // forward would never get beyond index 2. A title that is not in the list counts as position
    // 0, so a step of 1 then selects position 1.
    if (stepPosition < 0 || stepPosition >= c || !(names[stepPosition] == title)) {
        stepPosition = 0;
        for (int32_t i = 0; i < c; ++i)
            if (names[i] == title) {
                stepPosition = i;
                break;
            }
    }
    stepPosition += step;
    // Overshooting goes to the opposite end, however large the step: with 5 names, position 3 plus
    // 4 gives 0, not the remainder 2.
    if (stepPosition < 0)
        stepPosition = c - 1;
    else if (stepPosition >= c)
        stepPosition = 0;
    const int32_t shared = sharedNames.count();
    const bool isShared = stepPosition < shared;
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "index").setInt(stepPosition);
    attrMapFindOrInsertCStr(args, "combine-changes").setBool(combine);
    attrMapFindOrInsertCStr(args, "selected-list").setText(CString(isShared ? "preset-list" : "preset-list-user"));
    // With 3 shared names, position 4 is user index 4 - 3 = 1. There is no further 1 to subtract
    // as in getResultAttributes, because the joined list has no separator.
    attrMapFindOrInsertCStr(args, "selected-index").setInt(isShared ? stepPosition : stepPosition - shared);
    if (ErrorChain* e = runEventWithArgs(CString("popup-result"), args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- the title

ErrorChain* CQuickPresetSelector::onUIParamUpdate(const UIParamUpdate& update)
{
    if (ErrorChain* e = CButton::onUIParamUpdate(update))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (update.id == titleParamId)
        if (ErrorChain* e = updateTitle())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CQuickPresetSelector::onForcedTitleChanged(CAttrValue&)
{
    return updateTitle();
}

ErrorChain* CQuickPresetSelector::onForcedTitleFilterChanged(CAttrValue&)
{
    return updateTitle();
}

ErrorChain* CQuickPresetSelector::updateTitle()
{
    const CString& forced = getAttrString("forced-title");
    CString caption = forced;
    // With a parameter, the forced title needs a match: forced "Custom" with filter "User*" shows
    // "Custom" for "User 1" but "Rock" for "Rock". Without one, the forced title is used whatever
    // the filter says, and an empty one clears the caption.
    if (titleParam()) {
        const CString text = titleText();
        const std::string filter = strToPlatformText(getAttrString("forced-title-filter"));
        const bool isForced = !forced.isEmpty() && strMatchWildcard(text, filter.c_str(), 0);
        caption = isForced ? forced : text;
    }
    if (ErrorChain* e = setAttribute(CString("title"), caption, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- stored banks

ErrorChain* CQuickPresetSelector::onSharedBanksUpdate()
{
    // Each result is logged separately, so a failure in the shared list does not keep the user
    // list from being refreshed.
    logAndFree(loadBanks(getAttrString("store-name"), false, false));
    logAndFree(loadBanks(getAttrString("store-name-user"), true, false));
    return nullptr;
}

ErrorChain* CQuickPresetSelector::loadBanks(const CString& itemName, bool isUser, bool reload)
{
    PresetBankArray& banks = stored.banks(isUser);
    bool loaded = false;
    if (ErrorChain* e = loadBankListItem(presetStore(isGlobalData), itemName, reload, banks, loaded))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // An empty list keeps the names shown until the next one with banks.
    if (!loaded || banks.count == 0)
        return nullptr;
    CStringList& names = isUser ? userNames : sharedNames;
    strListClear(names);
    // Names are added in the order of the first bank's presets, one for each. onPopupResult relies
    // on this when it uses a list index as a preset index.
    for (const CAudioPreset* preset : banks[0]->presets)
        strListAdd(names, presetDisplayName(preset->name));
    if (ErrorChain* e = notifyListeners(CString("dynamic-list-updated"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- files

ErrorChain* CQuickPresetSelector::openPresetDialog(bool isSave)
{
    FileDialogRequest request;
    request.mode = isSave ? platform::FileDialogMode::kSave : platform::FileDialogMode::kOpen;
    strMapFindOrInsert(request.fileTypes, getAttrString("preset-file-ext"))->value =
        getAttrString("preset-file-descr");
    request.eventName = isSave ? "on-save-preset" : "on-load-preset";
    request.defaultPathKey = getAttrString("preset-file-defpath");
    // Only a save proposes a file name, the title of the preset in use.
    if (isSave && titleParam())
        request.fileName = titleText();
    if (ErrorChain* e = CFileDialog::openDialog(this, request))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CQuickPresetSelector::onLoadPreset()
{
    return openPresetDialog(false);
}

ErrorChain* CQuickPresetSelector::onSavePreset()
{
    return openPresetDialog(true);
}

namespace {

// The full name of a dialog's choice; false for none, and (with an error)
// for a name that is not one plain file name.
ErrorChain* dialogPath(const CAttrMap& args, CString& path, bool& has)
{
    has = false;
    const CString name = attrArgText(args, "filename");
    if (name.isEmpty())
        return nullptr;
    if (!isPlainFileName(name))
        return DAX_NEW_ERROR("@daxstr_CQuickPresetSelector_dialogPath_BadName '%1' is not a file name.", name);
    // The two parts are joined as they are, so "path" has to end with its own separator.
    path = attrArgText(args, "path") + name;
    has = true;
    return nullptr;
}

} // namespace

ErrorChain* CQuickPresetSelector::performLoadPreset(CAttrMap& args)
{
    CString path;
    bool has = false;
    if (ErrorChain* e = dialogPath(args, path, has))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!has)
        return nullptr;
    // The file is read into a local preset and checked before the client is called, so an error up
    // to that point changes nothing in the registry.
    CAudioPreset preset;
    ErrorChain* e = preset.loadFromResource(path);
    // A preset with a value that does not read would load only in part.
    if (!e)
        e = preset.checkValues();
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAudioInterfaceClient* client = registryListenerId != 0 ? interfaceClient.getChecked() : nullptr;
    // A missing listener, a missing client and a refused preset are treated alike: one log line,
    // and the event itself still succeeds.
    if (!client || !client->activatePreset(registryListenerId, preset, -1)) {
        const CString& name = getFullName();
        if (name.isEmpty())
            writeLogLine("Error loading preset", true);
        else
            writeLogLine(strToPlatformText(CString("Error loading preset // ") + name).c_str(), true);
    }
    return nullptr;
}

ErrorChain* CQuickPresetSelector::performSavePreset(CAttrMap& args)
{
    CString path;
    bool has = false;
    if (ErrorChain* e = dialogPath(args, path, has))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!has)
        return nullptr;
    const int32_t id = nextRequestId++;
    // The entry must be in place before the request is sent, because onPresetData drops a reply
    // whose id it cannot find.
    SaveRequest& request = pendingRequests.findOrInsert(id)->value;
    request.path = path;
    request.isSave = true;
    if (CAudioInterfaceClient* client = registryListenerId != 0 ? interfaceClient.getChecked() : nullptr)
        client->requestPreset(registryListenerId, uint32_t(id), false, -1, -1);
    return nullptr;
}

ErrorChain* CQuickPresetSelector::onPresetData(uint32_t requestId, CAudioPreset& preset)
{
    RequestMap::Node* node = pendingRequests.find(int32_t(requestId));
    if (!node)
        return nullptr;
    // The request is copied because erasing the node destroys the path it holds. Erasing before
    // the write means that a failed write leaves nothing pending and a repeated reply is ignored.
    const SaveRequest request = node->value;
    pendingRequests.erase(int32_t(requestId));
    if (!request.isSave)
        return nullptr;
    ByteBuffer bytes;
    presetToBuffer(preset, bytes);
    // Replaced whole: a failed write leaves the old file, never a part.
    if (ErrorChain* e = replaceFileWithRecord(request.path, bytes, kPresetRecordId))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
