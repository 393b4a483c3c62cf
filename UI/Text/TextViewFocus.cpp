// CTextView: the key focus (caret, saved text, cancel and result), handing
// the focus on through the window, the edit-box hand-off on the opener's
// side, keeping the selection in range, auto-click sub-lists and "copy".
// An editable view is an edit box because of these handlers: it saves its
// text when the focus arrives and reports the result when it leaves.
#include "UI/Lists/DynList.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Text/TextEditServices.h"
#include "UI/Text/TextView.h"
#include "UI/View/ViewWindow.h"
#include "UI/Window/WindowSharedData.h"

namespace dax {

// onFocus listens under the timer's own full name and onBlur stops listening under the name built
// here. The two must agree, or the ticks would go on after the blur.
CString CTextView::cursorTimerName() const
{
    return rootViewOf ? rootViewOf->getFullName() + ".window-renderer.cursor-timer" : CString();
}

// Both the view and the global settings must agree. If the settings object cannot be resolved, no
// keyboard is shown.
bool CTextView::virtualKeyboardShown()
{
    if (!virtualKeyboardAllowed)
        return false;
    CGlobalSettings* settings = globalSettings.resolve();
    return settings && settings->showVirtualKeyboard;
}

ErrorChain* CTextView::raiseTextChanged()
{
    return notifyListeners(CString("text-changed"), false);
}

// ---------------------------------------------------------------- focus and blur

ErrorChain* CTextView::onFocus(CAttrMap& args)
{
    if (!wrapper)
        return nullptr;
    hasFocus = true;
    wrapper->updateLayout();
    // Only the first paragraph is saved, and onBlur reports only that one too: while being edited,
    // the view is treated as one paragraph. A cancelled edit puts this text back.
    textBeforeEdit = wrapper->paragraphAt(0).text;
    // The timer belongs to the window. If it is not found, the focus is still taken, only without
    // ticks for the caret.
    if (CObject* timer = rootViewOf ? rootViewOf->findObject(CString(".window-renderer.cursor-timer")) : nullptr)
        listenObject(timer->getFullName(), CString("tick"), CString("cursor-timer"));
    if (ErrorChain* e = updateViewArea())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Focus that arrives with "is-tab" set turns on the first argument only; the second depends on
    // the view's own setting alone.
    wrapper->beginEditing(selectAllOnFocus || attrArgBool(args, "is-tab"), selectAllOnFocus);
    if (virtualKeyboardShown()) {
        // This only records the wish. The updateViewArea call above has already run, so the
        // relayout queued below is what leads to openRequestedPopups.
        virtualKeyboardRequested = true;
        if (CViewWindow* window = getWindowRenderer())
            window->holdOffFocusLost(CViewWindow::kKeyboardFocusHoldOff);
        queueTextRelayout();
    }
    if (ErrorChain* e = runCommand(CString("focus"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Ends the edit, stops the caret timer, runs the "blur" command, then restores or announces the
// text, and last sends the result that an opener receives in onEditboxTextChanged. An error on the
// way skips the steps after it.
ErrorChain* CTextView::onBlur()
{
    if (!wrapper)
        return nullptr;
    if (virtualKeyboardShown()) {
        CAttrMap none;
        if (ErrorChain* e = runEventWithArgs(CString("popup-toggle"), none))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    hasFocus = false;
    wrapper->endEditing();
    unlistenObject(cursorTimerName(), CString("tick"));
    // Read once, before the "blur" command runs, so that the text handling and the reported flag
    // below agree even if the command touches the view.
    const bool cancelled = wrapper->editCancelled;
    if (ErrorChain* e = runCommand(CString("blur"), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A cancelled edit sets the title back to the saved text and raises no "text-changed" from
    // here.
    ErrorChain* changed = cancelled ? setAttribute(CString("title"), textBeforeEdit, true) : raiseTextChanged();
    if (changed)
        return DAX_PASS_ERROR_OBJ(changed, getFullName());
    CAttrMap result;
    attrMapFindOrInsertCStr(result, "text").setText(wrapper->paragraphAt(0).text);
    // This is the index that editBoxArguments gave the box. It tells the opener which of its
    // paragraphs the text belongs to.
    attrMapFindOrInsertCStr(result, "paragraph-index").setInt(getAttrInt("paragraph-index"));
    attrMapFindOrInsertCStr(result, "is-cancelled").setInt(cancelled ? 1 : 0);
    if (ErrorChain* e = notifyListenersWithArgs(CString("editbox-text-changed"), result, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CTextView::onCursorTimer()
{
    if (wrapper)
        wrapper->blinkCaret();
    return nullptr;
}

// Copies the whole text, not the current selection. Any selection the user had is lost, since it
// is replaced and then collapsed.
ErrorChain* CTextView::onCopy()
{
    if (!wrapper)
        return nullptr;
    wrapper->selectAll(false);
    wrapper->copy();
    wrapper->collapseSelection(true);
    return nullptr;
}

// The window hands out the key focus, so a view asks it by event. An empty view name gives the
// focus to no view, as Enter does in onKeyPress. Without a window nothing happens and no error is
// returned.
ErrorChain* changeWindowKeyFocus(CView& from, const CString& viewName, bool isTab)
{
    const CString& windowName = from.rootViewOf ? from.rootViewOf->getAttrString("window") : emptyString;
    CObject* window = windowName.isEmpty() ? nullptr : from.findObject(windowName);
    if (!window)
        return nullptr;
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "key-focus-view").setText(viewName);
    attrMapFindOrInsertCStr(args, "is-tab").setInt(isTab ? 1 : 0);
    if (ErrorChain* e = window->runEventWithArgs(CString("change-key-focus"), args))
        return DAX_PASS_ERROR_OBJ(e, from.getFullName());
    return nullptr;
}

ErrorChain* CTextView::changeKeyFocus(const CString& viewName, bool isTab)
{
    return changeWindowKeyFocus(*this, viewName, isTab);
}

// ---------------------------------------------------------------- the edit box, opener side

ErrorChain* CTextView::setEditedParagraph(int32_t paragraph, bool checkRename)
{
    const CString& renameEvent = getAttrString("editbox-can-rename-event");
    if (checkRename && !renameEvent.isEmpty()) {
        // The target decides and, when it allows the rename, asks again
        // without the check.
        const CString& targetName = getAttrString("editbox-can-rename-target");
        CObject* target = targetName.isEmpty() ? nullptr : findObject(targetName);
        // Without a target to allow the rename, the edit is dropped silently.
        if (!target)
            return nullptr;
        if (ErrorChain* e = target->runEvent(renameEvent))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    // A request replaces an earlier one that has not been served yet. The value -1 leaves the
    // choice to openEditBox.
    editRequestParagraph = paragraph;
    editBoxRequested = true;
    queueTextRelayout();
    return nullptr;
}

// The timer works once: at its first tick it is unhooked, released and forgotten, so
// restartClickEdit finds nothing left to remove. The edit is then requested for the selected
// paragraph, with the rename check.
ErrorChain* CTextView::onEditboxTimer()
{
    if (!editDelayTimer.isEmpty()) {
        unlistenObject(editDelayTimer, CString("tick"));
        if (CObject* timer = findObject(editDelayTimer))
            timer->releaseViaBridge();
        editDelayTimer = CString();
    }
    if (ErrorChain* e = setEditedParagraph(-1, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// May be called with no box open: the release is skipped, but the state is still cleared, the view
// redrawn and "editbox-hidden" raised. As nothing is returned, a listener's error is logged and
// freed here.
void CTextView::closeEditBox()
{
    if (CObject* box = editBoxName.isEmpty() ? nullptr : findObject(editBoxName)) {
        // Listening stops before the release, so that a result raised while the box goes away does
        // not come back to this view.
        unlistenObject(editBoxName + ".readout", CString("editbox-text-changed"));
        box->releaseViaBridge();
    }
    editBoxName = CString();
    editedParagraph = -1;
    redraw();
    if (ErrorChain* e = notifyListeners(CString("editbox-hidden"), false)) {
        logErrorChain(e);
        freeErrorChain(e);
    }
}

// Closes the box whatever the outcome, then writes the text into its paragraph and tells the
// listeners. Cancelled, outdated and unchanged results stop before any text is touched.
ErrorChain* CTextView::onEditboxTextChanged(CAttrMap& args)
{
    // restartClickEdit uses this flag up and starts no timer that time, so the click that ended
    // the edit does not open the box again.
    editResultReceived = true;
    closeEditBox();
    if (attrArgBool(args, "is-cancelled") || !wrapper)
        return nullptr;
    CString text = attrArgText(args, "text");
    if (text.isEmpty())
        text = getAttrString("editbox-empty-value");
    // A view that is edited by single or double click always asks for paragraph 0, so the index in
    // the result is not read for it.
    const int32_t index = editOnDoubleClick || editOnSingleClick ? 0 : attrArgInt(args, "paragraph-index");
    // The list may have changed while the box was open: a result for a
    // paragraph that is no longer there has nowhere to go.
    if (index < 0 || index >= wrapper->paragraphCount())
        return nullptr;
    // Unchanged text raises no change events.
    if (wrapper->paragraphAt(index).text == text)
        return nullptr;
    wrapper->updateParagraphText(index, text);
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = raiseTextChanged())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    redraw();
    if (ErrorChain* e = updateScroller())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAttrMap changed;
    attrMapFindOrInsertCStr(changed, "paragraph-index").setInt(index);
    if (ErrorChain* e = notifyListenersWithArgs(CString("paragraph-text-changed"), changed, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- the selection

ErrorChain* CTextView::clampSelectedParagraph(bool raiseEvent)
{
    if (!wrapper)
        return nullptr;
    wrapper->updateLayout();
    const int32_t selected = wrapper->selectedParagraph;
    const int32_t count = wrapper->paragraphCount();
    // With three paragraphs, a selection of 7 becomes 2 and -1 becomes 0. Without paragraphs the
    // result is -1.
    const int32_t clamped = count == 0 ? -1 : selected < 0 ? 0 : std::min(selected, count - 1);
    if (clamped == selected && !wrapper->paragraphAt(clamped).isUnavailable)
        return nullptr;
    if (raiseEvent)
        if (ErrorChain* e = notifyListeners(CString("selected-paragraph-changed"), false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    wrapper->setSelectedParagraph(clamped);
    return nullptr;
}

// Selects the paragraph at the given point and opens its sub-list, but sends no selection result
// as a mouse release does. If the selection stays the same, nothing is done, so a sub-list already
// open for that item is not toggled.
ErrorChain* CTextView::onAutoClick(CAttrMap& args)
{
    if (!wrapper)
        return nullptr;
    const int32_t before = wrapper->selectedParagraph;
    wrapper->selectParagraphAt(attrArgDouble(args, "x"), attrArgDouble(args, "y"));
    if (wrapper->selectedParagraph == before)
        return nullptr;
    bool opened = false;
    if (ErrorChain* e = openSubListPopup(wrapper->selectedParagraph, opened))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The opened flag tells sendSelectionResult whether the choice continues in a child list or is
// final. It stays false if there is no dynamic list or the item has no children.
ErrorChain* CTextView::openSubListPopup(int32_t item, bool& opened)
{
    opened = false;
    CDynList* list = dynListTarget.resolve();
    if (!list || !wrapper)
        return nullptr;
    CAttrMap none;
    // Run before the check for children, so that a sub-list left from another item also goes when
    // the new item has none.
    if (ErrorChain* e = runEventWithArgs(CString("popup-toggle"), none))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (list->getChildList(dynListId, wrapper->selectedParagraph) == -1)
        return nullptr;
    opened = true;
    CAttrMap args;
    auto put = [&args](const char* name) -> CAttrValue& { return attrMapFindOrInsertCStr(args, name); };
    put("popup-tag").setText(CString("ui:window-app-popup-list"));
    put("is-local-popup").setInt(1);
    // A pop-up like the list it hangs from: unframed, over it, never in the
    // desktop's task list; that list stays the open popup (hangsFromPopup).
    put("is-popup-window").setInt(1);
    put("is-same-width").setInt(0);
    put("original-opener").setText(CString("{original-opener}"));
    put("popup-dynamic-list-parent-id").setInt(dynListId);
    put("popup-dynamic-list-parent-item").setInt(item);
    put("popup-inner-border").setText(CString("LR6"));
    // Names the attribute that holds the receiver's name, so that a choice in a nested list
    // reaches the first opener and not the list in between.
    put("popup-result-target-redirect-attr").setText(CString("original-opener"));
    put("popup-text-alignment").setText(CString("left"));
    put("shift-x").setInt(-5);
    // Lines the pop-up up with its item. The band is in scaled pixels: a y of 60 at scale 1.5
    // gives a shift of 40.
    put("shift-y").setDouble(wrapper->paragraphBand(item).y / windowScale());
    put("window-alignment").setText(CString("right"));
    if (ErrorChain* e = runEventWithArgs(CString("popup-toggle"), args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
