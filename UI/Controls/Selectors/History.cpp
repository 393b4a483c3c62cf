/*
 * Shows the audio client's undo history as a list and lets the user move through it. The client
 * holds the position: a click or a popup choice only asks it to move, and the list and buttons are
 * refreshed in onHistoryChange, which is bound to the client's undo-history-changed event. That
 * refresh also runs once at the end of initChilds if the client already resolves.
 */
#include "UI/Controls/Selectors/History.h"

#include "Audio/AudioInterfaceClient.h"
#include "UI/Lists/ValueList.h"

namespace dax {

void CHistory::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetEvent(info, "history-change", DAX_EVENT_THUNK(CHistory, onHistoryChange));
    classInfoSetEvent(info, "redo-clicked", DAX_EVENT_THUNK(CHistory, onRedoClicked));
    classInfoSetEvent(info, "undo-clicked", DAX_EVENT_THUNK(CHistory, onUndoClicked));
}

ErrorChain* CHistory::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectChecked(redoButton, CString(".button-redo")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectChecked(undoButton, CString(".button-undo")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectChecked(historyList, CString(".history-list")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Stays null unless is-log-enabled is set; onHistoryChange then skips the selected item.
    selectButton = nullptr;
    if (getAttrBool("is-log-enabled"))
        if (ErrorChain* e = findObjectChecked(selectButton, CString(".button-select")))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Comes after the child lookups because the refresh below already writes to the list and
    // buttons.
    interfaceClient.init(this, emptyString, CString("history-change"), this, CString("interface-client"));
    interfaceClient.required = true;
    interfaceClient.listen(CString("undo-history-changed"), CString("history-change"));
    // The client may have its history already: show it now.
    if (interfaceClient.resolve())
        if (ErrorChain* e = onHistoryChange())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CHistory::onHistoryChange()
{
    CAudioInterfaceClient* client = interfaceClient.getChecked();
    if (!client || !historyList)
        return nullptr;
    const int32_t position = int32_t(client->undoPosition);
    if (ErrorChain* e = historyList->setValues(client->undoTitles))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (selectButton)
        if (ErrorChain* e = selectButton->setAttrInt(CString("selected-item"), position, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Must follow setValues: updateButtons takes its count from the list's values.
    if (ErrorChain* e = updateButtons())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CHistory::updateButtons()
{
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!historyList || !undoButton || !redoButton)
        return nullptr;
    const int32_t count = historyList->values.count();
    // Without a client the position is -1, which disables both buttons, as an empty list does.
    const int32_t position = client ? int32_t(client->undoPosition) : -1;
    const bool usable = count > 0 && position != -1;
    // With 3 titles, position 2 disables redo, position 0 disables undo, and position 1 leaves
    // both enabled.
    const bool redoDisabled = !usable || position == count - 1;
    const bool undoDisabled = !usable || position == 0;
    if (ErrorChain* e = redoButton->setAttrInt(CString("is-disabled"), redoDisabled ? 1 : 0, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = undoButton->setAttrInt(CString("is-disabled"), undoDisabled ? 1 : 0, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Steps from the client's current position, not from the row selected in the view.
void CHistory::moveHistoryPos(int32_t step)
{
    if (CAudioInterfaceClient* client = interfaceClient.getChecked())
        client->setUndoHistoryPos(int32_t(client->undoPosition) + step);
}

ErrorChain* CHistory::onUndoClicked()
{
    moveHistoryPos(-1);
    return nullptr;
}

ErrorChain* CHistory::onRedoClicked()
{
    moveHistoryPos(1);
    return nullptr;
}

ErrorChain* CHistory::onPopupResult(CAttrMap& args)
{
    // The popup's index is passed on as an absolute position, unlike the relative steps of the
    // buttons.
    if (CAudioInterfaceClient* client = interfaceClient.getChecked())
        client->setUndoHistoryPos(attrArgInt(args, "index", 0));
    return nullptr;
}

} // namespace dax
