// CTextView: keys, the mouse and the wheel. Typing and caret movement are
// the wrapper's; the view adds what labels, lists and pop-up lists need
// around them: Tab along the tab group, the remove glyph, the selection
// result sent to a target or to a pop-up's opener, the click that cancels a
// pop-up, the delayed in-place edit on a click, double clicks and the wheel.
#include "Core/App/Clipboard.h"
#include "Core/Text/StringUtils.h"
#include "Platform/WindowInput.h"
#include "UI/Lists/DynList.h"
#include "UI/Text/TextView.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewWindow.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// The remove glyph answers the pointer a little beyond its picture.
constexpr double kRemoveGlyphMargin = 4.0;

} // namespace

// Ends an edit along the same path as a real loss of focus. The hold-off that onFocus may have set
// for the keyboard is cleared first, or it could swallow this one.
ErrorChain* CTextView::endEditByFocusLoss()
{
    if (CViewWindow* window = getWindowRenderer())
        window->holdOffFocusLost(0.0);
    return sendFocusLost();
}

// The stored index can be out of date after paragraphs have gone: index 5 with four paragraphs
// left gives -1. A stored -1 passes through unchanged. Callers must make sure that the wrapper
// exists.
int32_t CTextView::validHoveredParagraph()
{
    wrapper->updateLayout();
    const int32_t hovered = wrapper->hoveredParagraph;
    return hovered < wrapper->paragraphCount() ? hovered : -1;
}

// ---------------------------------------------------------------- keys

ErrorChain* CTextView::onKeyPress(CAttrMap& args)
{
    if (!wrapper)
        return nullptr;
    const bool ctrl = attrArgBool(args, "is-ctrl");
    const bool shift = attrArgBool(args, "is-shift");
    const int32_t code = attrArgInt(args, "keycode");
    // Enter gives the focus to no view, and the edit ends through the blur. The wrapper sees this
    // key only when acceptEnter is off.
    if (acceptEnter && code == platform::kKeyEnter) {
        if (ErrorChain* e = changeKeyFocus(CString(), false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    // Ctrl+Tab is not taken here and goes to the wrapper like any other key.
    if (code == platform::kKeyTab && !ctrl) {
        if (ErrorChain* e = moveFocusInTabGroup(shift))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    bool finished = false;
    wrapper->handleKey(code, ctrl, shift, finished);
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The wrapper sets this flag when a key ends the edit. The compact size is updated first,
    // while the view still has the focus.
    if (finished)
        if (ErrorChain* e = endEditByFocusLoss())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Finds the owner's place in the tab group and walks round the list to the next view that can take
// the focus. Without a list, with fewer than two names, or if the owner is not in the list, Tab
// does nothing and no error is returned.
ErrorChain* CTextView::moveFocusInTabGroup(bool backwards)
{
    // In a temporary edit box the view that opened it counts, since that is the one listed in the
    // tab group. If no such view is found, this view stands for itself.
    const CString& ownerName = getAttrString("temp-editbox-owner");
    auto* owner = ownerName.isEmpty() ? nullptr : dynamic_cast<CTextView*>(findObject(ownerName));
    if (!owner)
        owner = this;
    auto* list = owner->rootViewOf && !owner->tabGroupList.isEmpty()
        ? dynamic_cast<CValueList*>(owner->rootViewOf->findObject(owner->tabGroupList))
        : nullptr;
    if (!list || list->values.count() < 2)
        return nullptr;
    const CStringList& names = list->values;
    const int32_t count = names.count();
    int32_t index = -1;
    for (int32_t i = 0; i < count && index < 0; ++i)
        if (names[i] == owner->getFullName())
            index = i;
    if (index < 0)
        return nullptr;
    CView* found = nullptr;
    // The limit ends the walk when no view qualifies: three names allow six steps. The index wraps
    // at both ends, so forwards from 2 of three names leads to 0, and backwards from 0 leads to 2.
    for (int32_t tries = 0; tries < 2 * count && !found; ++tries) {
        index += backwards ? -1 : 1;
        if (index < 0)
            index = count - 1;
        else if (index >= count)
            index = 0;
        auto* view = dynamic_cast<CView*>(findObject(names[index]));
        // Names that find no view, and hidden or disabled views, are passed over. The owner and
        // the box itself are skipped too, or a full round could return the focus to where it
        // started.
        if (view && view != owner && view != this && view->isEffectivelyShown() && view->isEnabledWithAncestors())
            found = view;
    }
    if (!found)
        return nullptr;
    auto* text = dynamic_cast<CTextView*>(found);
    // A view that is edited in a pop-up box does not take the focus itself. Its box is requested
    // instead and takes the focus when it opens.
    if (text && (text->editOnDoubleClick || text->editOnSingleClick))
        return text->setEditedParagraph(0, true);
    return changeKeyFocus(found->getFullName(), true);
}

// ---------------------------------------------------------------- hover

ErrorChain* CTextView::onMouseEnter()
{
    // The state is set before the command runs, so the command finds the view already in its hover
    // state.
    if (ErrorChain* e = setStates(CString("hover"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = runCommand(CString("mouse-enter"), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CTextView::onMouseExit()
{
    if (ErrorChain* e = unsetStates(CString("hover"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = runCommand(CString("mouse-exit"), nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (wrapper)
        wrapper->trackPointer(false, -1.0, -1.0);
    return nullptr;
}

// Unlike onMouseExit, this leaves the hover state alone and runs no command; only the wrapper is
// told that the pointer is gone.
ErrorChain* CTextView::onMouseTopExit()
{
    if (wrapper)
        wrapper->trackPointer(false, -1.0, -1.0);
    return nullptr;
}

// Tests the pointer against the glyph's rectangle and repaints the hovered paragraph only when the
// answer changes. The coordinates are relative to the view area.
void CTextView::trackRemoveGlyph(double x, double y)
{
    if (!removeGlyph || !wrapper) {
        // The pressed flag is cleared too, so that a release cannot act on a glyph that is no
        // longer there.
        removeGlyphHovered = removeGlyphPressed = false;
        return;
    }
    placeRemoveGlyph(false);
    const double areaX = area ? area->areaRect.x : 0.0;
    const double areaY = area ? area->areaRect.y : 0.0;
    // The area's origin is added because the glyph's rectangle is kept in the same coordinates as
    // the area itself.
    const double px = std::round(areaX + x), py = std::round(areaY + y);
    const double m = std::round(kRemoveGlyphMargin * windowScale());
    const int32_t* r = removeGlyphRect;
    // The rectangle holds x, y, width and height, and the far edges are exclusive. At scale 1.5
    // the margin is 6 pixels, so a glyph at x 100 with width 16 answers from 94 to 121.
    const bool hovered = r[0] - m <= px && r[1] - m <= py && px < r[0] + m + r[2] && py < r[1] + m + r[3];
    if (hovered == removeGlyphHovered)
        return;
    removeGlyphHovered = hovered;
    wrapper->repaintParagraph(validHoveredParagraph());
}

ErrorChain* CTextView::onMouseMove(CAttrMap& args)
{
    // A real pointer position has arrived, so the point that removeHoveredParagraph left behind is
    // dropped.
    pendingHoverPoint[0] = pendingHoverPoint[1] = 0.0;
    if (!wrapper)
        return nullptr;
    const double x = attrArgDouble(args, "x"), y = attrArgDouble(args, "y");
    const int32_t before = validHoveredParagraph();
    // Counts as a drag only if the left button is down now and was also pressed on this view, so a
    // drag that began elsewhere does not act on this text.
    wrapper->trackPointer(isMouseDown && attrArgBool(args, "is-button-l"), x, y);
    const CString& windowName = rootViewOf ? rootViewOf->getAttrString("window") : emptyString;
    // Reaching another paragraph starts the auto-click wait again; moving within the same one does
    // not.
    if (wrapper->hoveredParagraph != before && !windowName.isEmpty())
        if (CObject* window = findObject(windowName))
            if (ErrorChain* e = window->runEvent(CString("reset-auto-click")))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    trackRemoveGlyph(x, y);
    if (ErrorChain* e = runCommand(CString("mouse-move"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- press and release

ErrorChain* CTextView::onMousePress(CAttrMap& args)
{
    if (!wrapper)
        return nullptr;
    bool doubleClick = attrArgBool(args, "is-double-click");
    const double x = attrArgDouble(args, "x"), y = attrArgDouble(args, "y");
    // The glyph is tested again at the point of the press, which may differ from that of the last
    // move.
    trackRemoveGlyph(x, y);
    // The glyph, an unavailable item and the space below the text take
    // clicks one at a time, and the commands see them so.
    if (doubleClick && (removeGlyphHovered || wrapper->isUnavailableAt(y))) {
        doubleClick = false;
        attrMapFindOrInsertCStr(args, "is-double-click").setInt(0);
    }
    isMouseDown = true;
    if (removeGlyphHovered) {
        // The press only marks the glyph; the paragraph is removed on release. Returning here also
        // means that no caret is placed and no "mouse-press" command runs.
        removeGlyphPressed = true;
        wrapper->repaintParagraph(validHoveredParagraph());
        return nullptr;
    }
    // Only read-only text opens an edit box by click. An editable view goes straight on to placing
    // the caret.
    if (wrapper->isReadOnly) {
        if (!doubleClick && editOnSingleClick) {
            if (ErrorChain* e = setEditedParagraph(0, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        } else if (doubleClick && editOnDoubleClick) {
            if (ErrorChain* e = setEditedParagraph(0, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        } else if (doubleClick) {
            // Makes the release that follows this double click skip the delayed edit, so that
            // opening an item does not also start renaming it.
            editResultReceived = true;
            if (wrapper->selectedParagraph >= 0)
                if (ErrorChain* e = notifyListeners(CString("paragraph-dbl-clicked"), false))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    }
    wrapper->placeCaretAt(doubleClick, x, y);
    if (ErrorChain* e = runCommand(CString("mouse-press"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Removes the hovered paragraph from the text and from the value list, moves the selection along
// and keeps the scroll position in pixels.
ErrorChain* CTextView::removeHoveredParagraph(double x, double y)
{
    removeGlyphPressed = false;
    const int32_t hovered = validHoveredParagraph();
    CValueList* list = valueListTarget.resolve();
    if (!list || hovered < 0)
        return nullptr;
    double width = 0.0, height = 0.0;
    wrapper->getTextSize(width, height);
    const bool keepsScroll = area && area->isScrollable;
    // The offset is a fraction of the text height, which is about to shrink, so it is kept as
    // pixels: 0.5 of 400 is 200.
    const double scrollPixels = (keepsScroll ? area->cell(kCellOffsetY) : 0.0) * height;
    CStringList values;
    // The change is made on a copy and handed over whole through setValues below, so the list
    // itself is never altered behind its own setter.
    strListCopy(values, list->values);
    // A paragraph that is no item of the list (the no-items title) stays.
    if (hovered >= values.count())
        return nullptr;
    strListRemoveAt(values, hovered);
    // Keeps the same item selected: with 2 selected, removing 0 gives 1, removing 3 leaves 2, and
    // removing 2 itself gives -1.
    const int32_t selected = wrapper->selectedParagraph;
    if (selected == hovered)
        wrapper->setSelectedParagraph(-1);
    else if (selected > hovered)
        wrapper->setSelectedParagraph(selected - 1);
    // The text is changed before the list, so the two already match when setValues announces the
    // new values.
    wrapper->removeParagraph(hovered);
    wrapper->hoveredParagraph = -1;
    if (ErrorChain* e = list->setValues(values))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    wrapper->getTextSize(width, height);
    // Without text left there is nothing to scroll.
    const double ratio = keepsScroll ? area->cell(kCellRatioY) : 1.0;
    // The 200 pixels in a text now 380 high give about 0.526. The upper limit is 1 minus the
    // ratio, so 0.75 for a ratio of 0.25; the inner maximum keeps that limit from falling below
    // the lower one, which std::clamp requires.
    const double offset = height > 0.0 ? std::clamp(scrollPixels / height, 0.0, std::max(1.0 - ratio, 0.0)) : 0.0;
    if (ErrorChain* e = setAttrDouble(CString("offset-y"), offset, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateScroller())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The pointer has not moved, but another paragraph may now lie under it. The point is kept
    // with the area's origin added, until the next real move clears it.
    pendingHoverPoint[0] = x + (area ? area->areaRect.x : 0.0);
    pendingHoverPoint[1] = y + (area ? area->areaRect.y : 0.0);
    return nullptr;
}

// Tells the listeners, closes any edit box and then tries the item's sub-list. Only a final choice
// goes on to the target and, through the redirect attribute, to the object that receives
// "popup-result".
ErrorChain* CTextView::sendSelectionResult(int32_t selected)
{
    if (ErrorChain* e = notifyListeners(CString("selected-paragraph-changed"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    closeEditBox();
    const CString& targetName = getAttrString("result-target");
    CObject* target = targetName.isEmpty() ? nullptr : findObject(targetName);
    bool opened = false;
    if (ErrorChain* e = openSubListPopup(selected, opened))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // An open sub-list puts the result off, because the choice is then made there.
    if (opened || !target)
        return nullptr;
    const CString& indexAttr = getAttrString("result-target-index-attr");
    // The index is written to the target even if no receiver is found below.
    if (!indexAttr.isEmpty())
        if (ErrorChain* e = target->setAttrInt(indexAttr, selected, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CString& redirectAttr = getAttrString("result-target-redirect-attr");
    // The redirect takes two steps: the attribute named here is read from the target, and its
    // value is the name of the receiver. If either is empty, the function ends without an error.
    const CString& receiverName = redirectAttr.isEmpty() ? emptyString : target->getAttrString(redirectAttr.c_str());
    CObject* receiver = receiverName.isEmpty() ? nullptr : findObject(receiverName);
    if (!receiver)
        return nullptr;
    CAttrMap result;
    CDynList* list = dynListTarget.resolve();
    if (list) {
        CStringMap attributes;
        if (ErrorChain* e = list->getResultAttributes(dynListId, selected, attributes))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        for (auto* n = attributes.first(); n; n = CStringMap::next(n))
            attrMapFindOrInsertStr(result, n->key).setFromText(n->value);
    }
    // The fixed entries are written after the list's own attributes, so they win if the list uses
    // the same keys.
    attrMapFindOrInsertCStr(result, "list-id").setInt(list ? dynListId : -1);
    attrMapFindOrInsertCStr(result, "index").setInt(selected);
    // The source text is preferred to the displayed one where the index has an entry.
    const bool inSource = selected >= 0 && selected < sourceTexts.count();
    attrMapFindOrInsertCStr(result, "text")
        .setText(inSource ? sourceTexts[selected] : wrapper->paragraphAt(selected).text);
    attrMapFindOrInsertCStr(result, "source-popup").setText(rootViewOf ? rootViewOf->getFullName() : getFullName());
    if (ErrorChain* e = receiver->runEventWithArgs(CString("popup-result"), result))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Removes a waiting timer before anything else, so at most one exists and a second click in time
// cancels the first one's edit. A new timer needs editOnClick and a click on the paragraph that
// was already selected.
ErrorChain* CTextView::restartClickEdit(bool clickOnSelected)
{
    if (!editDelayTimer.isEmpty()) {
        unlistenObject(editDelayTimer, CString("tick"));
        if (CObject* timer = findObject(editDelayTimer))
            timer->destroy();
        editDelayTimer = CString();
    }
    if (editResultReceived) {
        editResultReceived = false;
        return nullptr;
    }
    if (!clickOnSelected || !editOnClick)
        return nullptr;
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "interval").setDouble(getAttrDouble("paragraph-click-edit-delay"));
    CObject* timer = nullptr;
    // Over the template's defaults.
    if (ErrorChain* e =
            createChild(timer, getAttrString("interval-timer-tag"), CString("editbox-timer"), false, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    editDelayTimer = timer->getFullName();
    listenObject(editDelayTimer, CString("tick"), CString("editbox-timer"));
    return nullptr;
}

ErrorChain* CTextView::onMouseRelease(CAttrMap& args)
{
    // Cleared ahead of the early returns, so that later moves do not count as a drag.
    isMouseDown = false;
    if (!wrapper)
        return nullptr;
    const double x = attrArgDouble(args, "x"), y = attrArgDouble(args, "y");
    // A release here selects nothing, sends no result and runs no command.
    if (wrapper->isUnavailableAt(y))
        return nullptr;
    if (removeGlyphPressed) {
        if (ErrorChain* e = removeHoveredParagraph(x, y))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    const int32_t before = wrapper->selectedParagraph;
    wrapper->selectParagraphAt(x, y);
    const int32_t selected = wrapper->selectedParagraph;
    const int32_t hovered = validHoveredParagraph();
    // An unchanged selection is not enough: the pointer must also be over an available paragraph,
    // so a click on empty space does not count.
    const bool clickOnSelected =
        selected == before && selected >= 0 && hovered >= 0 && !wrapper->paragraphAt(hovered).isUnavailable;
    if (selected != before || doSendSameResult)
        if (ErrorChain* e = sendSelectionResult(selected))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Clicking the selected item again closes the pop-up, unless the item has a child list; -1
    // means that it has none.
    if (clickOnSelected && getAttrBool("is-selected-paragraph-click-cancels")) {
        CDynList* list = dynListTarget.resolve();
        if (!list || list->getChildList(dynListId, selected) == -1)
            if (ErrorChain* e = runEvent(CString("close-window")))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Also called after a click that changed the selection; it then only removes a waiting timer.
    if (ErrorChain* e = restartClickEdit(clickOnSelected))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = runCommand(CString("mouse-release"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// If the attribute is set, a right click first goes through the whole left-release handling,
// including its command, and then runs its own.
ErrorChain* CTextView::onMouseReleaseR(CAttrMap& args)
{
    if (getAttrBool("is-right-click-selects"))
        if (ErrorChain* e = onMouseRelease(args))
            return DAX_PASS_ERROR(e);
    if (ErrorChain* e = runCommand(CString("mouse-release-r"), &args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- wheel and paste

ErrorChain* CTextView::onMouseWheel(CAttrMap& args)
{
    // Scrolling ends an edit in progress, also where nothing scrolls.
    if (ErrorChain* e = endEditByFocusLoss())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!isScrollable || state < ObjectState::kChildrenInitialised)
        return nullptr;
    if (ErrorChain* e = forwardMouseWheel(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The area is brought up to date before the pointer is compared with it below.
    if (ErrorChain* e = updateViewArea())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    double pos[2] = {};
    // The text has moved under a resting pointer, so the hovered paragraph is worked out again,
    // but only if the pointer lies inside the area.
    if (wrapper && area && getMousePos(pos, false, true) && pos[0] >= 0.0 && pos[1] >= 0.0 &&
        pos[0] < area->areaRect.width && pos[1] < area->areaRect.height)
        wrapper->trackPointer(false, pos[0], pos[1]);
    return nullptr;
}

// Replaces the whole text and needs no key focus, since it begins and ends its own edit.
// "text-changed" is raised whatever the clipboard held.
ErrorChain* CTextView::onPaste()
{
    if (!wrapper)
        return nullptr;
    wrapper->beginEditing(true, true);
    wrapper->deleteSelection(true);
    wrapper->paste();
    wrapper->endEditing();
    if (ErrorChain* e = raiseTextChanged())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
