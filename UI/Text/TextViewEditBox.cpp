// CTextView: the temporary edit box over one paragraph and the on-screen
// keyboard. Both are asked for elsewhere (the edit-box request, the focus)
// and opened by the next view-area update, so that the pop-up is placed
// against a settled layout.
#include "Core/Text/NumberText.h"
#include "Platform/WindowInput.h"
#include "UI/Text/TextEditServices.h"
#include "UI/Text/TextView.h"
#include "UI/View/ViewArea.h"

#include <cmath>

namespace dax {

namespace {

// The edit box and the keyboard lie above everything of the view's window.
constexpr int32_t kEditBoxZIndexLift = 10000;

// Rounds to the nearest ten-thousandth and hands the result on as an integer with four decimals:
// 12.34567 becomes 123457, which stands for 12.3457.
CString fixedFour(double value)
{
    return strFromFixedPoint(int64_t(std::round(value * 10000.0)), 4);
}

void putText(CAttrMap& map, const char* name, const CString& value)
{
    attrMapFindOrInsertCStr(map, name).setText(value);
}

} // namespace

// The edit box is opened before the keyboard. If it fails, the function returns at once and the
// keyboard request stays set for a later call.
ErrorChain* CTextView::openRequestedPopups()
{
    if (editBoxRequested) {
        // Cleared before the opening, so that a box that fails to open is not tried again at each
        // update, and a request made while it opens is kept.
        editBoxRequested = false;
        if (ErrorChain* e = openEditBox())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (virtualKeyboardRequested) {
        virtualKeyboardRequested = false;
        if (ErrorChain* e = showVirtualKeyboard())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// Fills in the attributes the box is created with. The index must name an existing paragraph,
// because its text and position are read here without a check; openEditBox makes that check first.
void CTextView::editBoxArguments(CAttrMap& args, int32_t index)
{
    const CString& keyboardTag = getAttrString("virtual-keyboard-tag");
    putText(args, "accept-chars", getAttrString("accept-chars"));
    putText(args, "virtual-keyboard-tag", keyboardTag.isEmpty() ? CString("ui:virtual-keyboard") : keyboardTag);
    attrMapFindOrInsertCStr(args, "max-paragraph-length").setInt(maxParagraphLength);
    attrMapFindOrInsertCStr(args, "paragraph-index").setInt(index);
    putText(args, "placement", getAttrString("editbox-placement"));
    putText(args, "placement-match", getFullName());
    putText(args, "readout-placement", getAttrString("editbox-readout-placement"));
    putText(args, "readout-placement-match", getFullName());
    putText(args, "tab-group", getAttrString("tab-group"));
    const CString& alignH = getAttrString("editbox-text-alignment");
    const CString& alignV = getAttrString("editbox-text-alignment-v");
    // Only the exact word "inherit" falls back on the view's own alignment. Any other value, an
    // empty one included, goes to the box as it is.
    putText(args, "text-alignment", alignH == "inherit" ? getAttrString("text-alignment") : alignH);
    putText(args, "text-alignment-v", alignV == "inherit" ? getAttrString("text-alignment-v") : alignV);
    // moveFocusInTabGroup looks for an attribute of this name, so that Tab pressed in the box
    // moves on from the place of this view in the tab group.
    putText(args, "temp-editbox-owner", getFullName());
    const CTextParagraph& paragraph = wrapper->paragraphAt(index);
    putText(args, "title", paragraph.text);
    attrMapFindOrInsertCStr(args, "z-index").setInt(getAttrInt("z-index") + kEditBoxZIndexLift);
    const bool full = getAttrBool("is-editbox-full");
    putText(args, "width", CString(full ? "100%" : "compact"));
    putText(args, "height", CString(full ? "100%" : "compact"));
    // Only a compact box needs an offset. The positions are divided by the window scale to get
    // unscaled units: a startY of 30 at scale 1.5 gives a top of 20. Without an area the left
    // offset is 0.
    if (!full) {
        const double left = area ? area->cell(kCellInnerLeft) / windowScale() : 0.0;
        putText(args, "outer-border", "L" + fixedFour(left) + " T" + fixedFour(paragraph.startY / windowScale()));
    }
}

// Closes any earlier box, picks the paragraph, scrolls, creates the box as a child and moves the
// key focus to its readout. The text comes back later, through onEditboxTextChanged.
ErrorChain* CTextView::openEditBox()
{
    if (!wrapper)
        return nullptr;
    // Must come before editedParagraph is set below, because closing resets it to -1. It also runs
    // when no paragraph is found, so such a request still closes the old box.
    closeEditBox();
    // A negative request, such as the -1 from onEditboxTimer, means the paragraph selected now,
    // not the one selected when the request was made.
    const int32_t index = editRequestParagraph < 0 ? wrapper->selectedParagraph : editRequestParagraph;
    // Without a paragraph there is nothing to edit: no box, no focus change.
    if (index < 0 || index >= wrapper->paragraphCount())
        return nullptr;
    lastSelectedParagraph = index;
    if (ErrorChain* e = scrollToParagraph(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    editedParagraph = index;
    CAttrMap args;
    editBoxArguments(args, index);
    CObject* box = nullptr;
    if (ErrorChain* e =
            createChild(box, getAttrString("editbox-popup-tag"), CString("temp-editbox"), false, &args, nullptr)) {
        // No box exists, so no paragraph may count as being edited.
        editedParagraph = -1;
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Only the name is kept. closeEditBox looks the box up again and copes with one that is
    // already gone.
    editBoxName = box->getFullName();
    const CString readout = editBoxName + ".readout";
    // Registered before the focus moves, so that no result can be missed. closeEditBox unregisters
    // under the same name and event.
    listenObject(readout, CString("editbox-text-changed"), CString("editbox-text-changed"));
    // The true arrives as "is-tab", which makes onFocus pass true to beginEditing even if
    // selectAllOnFocus is off.
    if (ErrorChain* e = changeKeyFocus(readout, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    wrapper->trackPointer(false, -1.0, -1.0);
    redraw();
    if (ErrorChain* e = notifyListeners(CString("editbox-shown"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The window object remembers the name of its last keyboard. Without a window the keyboard still
// opens, but no earlier one is closed and nothing is remembered.
ErrorChain* openVirtualKeyboard(CView& view)
{
    const CString& windowName = view.rootViewOf ? view.rootViewOf->getAttrString("window") : emptyString;
    CObject* window = windowName.isEmpty() ? nullptr : view.findObject(windowName);
    // One keyboard per window: the one another view opened closes first.
    const CString last = window ? window->getAttrString("last-virtual-keyboard") : CString();
    // A remembered name that no longer finds an object is passed over.
    if (CObject* previous = last.isEmpty() ? nullptr : view.findObject(last))
        if (ErrorChain* e = previous->runEvent(CString("close-window")))
            return DAX_PASS_ERROR_OBJ(e, view.getFullName());
    CAttrMap args;
    putText(args, "popup-tag", view.getAttrString("virtual-keyboard-tag"));
    attrMapFindOrInsertCStr(args, "is-popup-toggle-always-create").setInt(1);
    putText(args, "window-alignment", CString("bottom-local-center"));
    if (ErrorChain* e = view.runEventWithArgs(CString("popup-toggle"), args))
        return DAX_PASS_ERROR_OBJ(e, view.getFullName());
    // Stored only after the pop-up event has succeeded, so a failure leaves the older name in
    // place.
    if (window)
        if (ErrorChain* e = window->setAttribute(CString("last-virtual-keyboard"), view.localPopupWindow, true))
            return DAX_PASS_ERROR_OBJ(e, view.getFullName());
    return nullptr;
}

ErrorChain* CTextView::showVirtualKeyboard()
{
    return openVirtualKeyboard(*this);
}

// Translates a key label into a key code and runs "key-press" on the view. Ctrl and shift are
// always sent as 0; upper or lower case is settled here from the caps button, and a missing button
// counts as caps off.
ErrorChain* pressVirtualKeyboardKey(CObject& view, CAttrMap& args)
{
    const CString key = attrArgText(args, "key");
    if (key.isEmpty())
        return nullptr;
    const CString capsName = attrArgText(args, "caps-button");
    CObject* caps = capsName.isEmpty() ? nullptr : view.findObject(capsName);
    const bool capsOn = caps && caps->getAttrBool("is-active");
    int32_t code = -1;
    if (key == "OK") {
        code = platform::kKeyEnter;
    } else if (key == "Cancel") {
        code = platform::kKeyEscape;
    } else if (key == "Bkspace") {
        code = platform::kKeyBackspace;
    } else if (key == "Tab") {
        code = platform::kKeyTab;
    } else if (key == "CAPS") {
        if (caps) {
            // The caps key only flips the state of its button and returns, so the view gets no key
            // press for it.
            if (ErrorChain* e = caps->setAttrInt(CString("is-active"), capsOn ? 0 : 1, true))
                return DAX_PASS_ERROR_OBJ(e, view.getFullName());
            return nullptr;
        }
    } else {
        // Only the first character of a label counts. Letters are expected as capitals: with caps
        // off, 'A' (65) becomes 'a' (97), while digits and signs pass unchanged.
        code = key.charAt(0);
        if (!capsOn && code >= 'A' && code <= 'Z')
            code += 'a' - 'A';
    }
    CAttrMap press;
    attrMapFindOrInsertCStr(press, "is-ctrl").setInt(0);
    attrMapFindOrInsertCStr(press, "is-shift").setInt(0);
    attrMapFindOrInsertCStr(press, "keycode").setInt(code);
    if (ErrorChain* e = view.runEventWithArgs(CString("key-press"), press))
        return DAX_PASS_ERROR_OBJ(e, view.getFullName());
    return nullptr;
}

ErrorChain* CTextView::onVirtualKeyboardPress(CAttrMap& args)
{
    return pressVirtualKeyboardKey(*this, args);
}

} // namespace dax
