/*
 * Gathers the writes of several ui-params under one undo entry of the audio interface client. init
 * opens the first entry, and addParam hands its id to each bridge. A commit submits the entry or
 * drops it if nothing changed, discard drops it in any case, and both then release the bridges and
 * open the next entry. The list is emptied each time, so ui-params must be added again, and they
 * must outlive their stay in it.
 */
#include "UI/Params/UIParamChangeSet.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/Text/NumberText.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"

namespace dax {

void CUIParamChangeSet::init(CAudioInterfaceClient* client)
{
    interfaceClient = client;
    openEntry(false);
}

void CUIParamChangeSet::openEntry(bool merge)
{
    undoId = -1;
    if (!interfaceClient)
        return;
    const uint32_t id = interfaceClient->createUndoData(emptyString, merge, -1);
    // An id of 0 means that no entry was made and is kept as -1; the 64-bit field holds every
    // 32-bit id beside that mark.
    undoId = id == 0 ? -1 : int64_t(id);
}

void CUIParamChangeSet::addParam(CUIParam* uiParam)
{
    // The set reads the parameter's shape from the bridge's information;
    // without it the ui-param is left out rather than guessed about.
    if (!uiParam || !uiParam->bridge || !uiParam->bridge->hasInfo())
        return;
    for (int32_t k = 0; k < uiParams.count; ++k)
        if (uiParams[k] == uiParam)
            return;
    uiParams.append(uiParam);
    if (!uiParam->bridge->isSingleGroup())
        isSingleGroupOnly = false;
    uiParam->bridge->setUndoId(undoId);
}

void CUIParamChangeSet::collectTitleGroups()
{
    titleGroups.clear();
    for (int32_t k = 0; k < uiParams.count; ++k) {
        CParamBridge* bridge = uiParams[k]->bridge;
        // The bridge is checked again because it may have gone since addParam. If all are skipped,
        // the map stays empty, which tells submitAndReopen that nothing changed.
        if (!bridge || !bridge->isChanged || !bridge->info)
            continue;
        const CString groupName = interfaceClient ? interfaceClient->getGroupName(uiParams[k]->group)
                                                  : strConstructFromInt(uiParams[k]->group + 1);
        CStringList& names = titleGroups.findOrInsert(groupName)->value;
        const CString& name = bridge->info->visualName;
        bool listed = false;
        for (int32_t i = 0; i < names.count() && !listed; ++i)
            listed = names[i] == name;
        if (!listed)
            strListAdd(names, name);
    }
}

// Only the first group decides the wording. If just "Gain" changed in group "Lead", the result is
// "Gain change (Lead)", even when a title is given. With "Gain" and "Pan" changed and the title
// "Move" it is "Move (Lead)". The group names are left out when every added bridge has a single
// group.
CString CUIParamChangeSet::buildTitle(const CString& title) const
{
    CString out;
    TitleGroupMap::Node* first = titleGroups.first();
    if (first && (first->value.count() == 1 || (first->value.count() > 1 && title.isEmpty()))) {
        out = first->value[0];
        out += " change";
    } else {
        out = title;
    }
    if (!isSingleGroupOnly) {
        for (TitleGroupMap::Node* n = first; n; n = TitleGroupMap::next(n)) {
            out += " (";
            out += n->key;
            out += ")";
        }
    }
    return out;
}

void CUIParamChangeSet::commit(const CString& title)
{
    submitAndReopen(title, false);
}

void CUIParamChangeSet::commitUntitled()
{
    submitAndReopen(emptyString, true);
}

// Submits the open entry (or drops it when nothing changed) and opens the
// next one, flagged to merge with this one when asked.
void CUIParamChangeSet::submitAndReopen(const CString& title, bool merge)
{
    titleGroups.clear();
    if (undoId != -1 && interfaceClient) {
        // Has to run before detachAndReopen, which empties the list it reads.
        collectTitleGroups();
        if (titleGroups.isEmpty())
            interfaceClient->removeUndoData(uint32_t(undoId));
        else
            interfaceClient->submitUndoData(uint32_t(undoId), buildTitle(title));
    }
    undoId = -1;
    detachAndReopen(merge);
}

void CUIParamChangeSet::discard()
{
    titleGroups.clear();
    if (undoId != -1 && interfaceClient)
        interfaceClient->removeUndoData(uint32_t(undoId));
    undoId = -1;
    detachAndReopen(false);
}

void CUIParamChangeSet::detachAndReopen(bool merge)
{
    // Ends the bridges' use of the closed id before the list that leads to them is emptied.
    for (int32_t k = 0; k < uiParams.count; ++k)
        if (uiParams[k]->bridge)
            uiParams[k]->bridge->setUndoId(-1);
    uiParams.count = 0;
    isSingleGroupOnly = true;
    openEntry(merge);
}

} // namespace dax
