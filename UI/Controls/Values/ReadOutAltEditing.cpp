// Editing in place of the alternative readout: focus and blur, keys, the
// mouse, the caret and the selection, undo grouped by words, the clipboard,
// the on-screen keyboard, the tab group and the commit to the parameter.
// Every position read from the text is clamped to it first, so no key,
// whatever the caret, reads outside the line.
#include "Core/Objects/AttrMap.h"
#include "Core/App/Clipboard.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Core/Text/StringList.h"
#include "Platform/WindowInput.h"
#include "UI/Controls/Values/ReadOutAlt.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/View/PlacementGraph.h"
#include "UI/Text/TextEditServices.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewWindow.h"
#include "UI/Window/WindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Every value within viewValuesEqual (the views' change test).
bool sameViewRect(const ViewRect& a, const ViewRect& b)
{
    return viewValuesEqual(a.x, b.x) && viewValuesEqual(a.y, b.y) && viewValuesEqual(a.width, b.width) &&
        viewValuesEqual(a.height, b.height);
}

// editText from..to, both clamped to it.
CString slice(const CString& text, int32_t from, int32_t to)
{
    // The start is clamped first and the end against it, so a reversed range gives an empty piece:
    // 7 to 9 of a 5-character text becomes 5 to 5.
    from = std::clamp(from, 0, text.length());
    to = std::clamp(to, from, text.length());
    return strConstructSubstring(text, from, to - from);
}

} // namespace

// ---------------------------------------------------------------- focus and blur

CString CReadOutAlt::cursorTimerName()
{
    return rootViewOf ? rootViewOf->resolveObjectPath(CString(".window-renderer.cursor-timer")) : CString();
}

bool CReadOutAlt::virtualKeyboardShown()
{
    if (!virtualKeyboardAllowed)
        return false;
    CGlobalSettings* settings = globalSettings.resolve();
    return settings && settings->showVirtualKeyboard;
}

// Moves only the number; the caret rectangle and the scroll follow in updateCaret, which the
// callers run afterwards. -1 stands for no caret. A real move also shows the caret and drops the
// next blink, so it stays visible while it travels.
void CReadOutAlt::moveCaret(int32_t pos)
{
    pos = std::clamp(pos, -1, editText.length());
    if (pos != caretPos) {
        caretVisible = true;
        caretBlinkSkip = true;
    }
    caretPos = pos;
}

ErrorChain* CReadOutAlt::onFocus(CAttrMap& args)
{
    textAtFocus = editText;
    hasFocus = true;
    const bool isTab = attrArgBool(args, "is-tab");
    if (selectAllOnFocus || isTab) {
        moveCaret(editText.length());
        selAnchor = 0;
        selEnd = editText.length();
        updateCaret(false);
        updateSelectionRect();
        // When a click brought the focus, its press would put the caret at one place and drop this
        // selection; the flag makes onMousePress and onMouseMove leave it alone until the button
        // is released.
        if (!isTab)
            ignoreFocusClick = true;
    }
    // The history starts empty for each focus. Its first entry is left to onKeyPress, through
    // freshFocus, because the caret may not be placed yet at this point.
    undoList.clear();
    undoCurrent = -1;
    freshFocus = true;
    redraw();
    const CString timer = cursorTimerName();
    if (!timer.isEmpty())
        listenObject(timer, CString("tick"), CString("cursor-timer"));
    if (virtualKeyboardShown()) {
        virtualKeyboardRequested = true;
        if (CViewWindow* window = getWindowRenderer())
            window->holdOffFocusLost(CViewWindow::kKeyboardFocusHoldOff);
        if (area && area->context) {
            area->forceNotify = true;
            area->context->queueReclip(area);
        }
    }
    if (ErrorChain* e = runCommand(CString("focus"), &args))
        return fail(e);
    return nullptr;
}

ErrorChain* CReadOutAlt::onBlur()
{
    if (virtualKeyboardShown()) {
        CAttrMap none;
        if (ErrorChain* e = runEventWithArgs(CString("popup-toggle"), none))
            return fail(e);
    }
    hasFocus = false;
    redraw();
    const CString timer = cursorTimerName();
    if (!timer.isEmpty())
        unlistenObject(timer, CString("tick"));
    if (ErrorChain* e = runCommand(CString("blur"), nullptr))
        return fail(e);
    // Dropping the caret also makes updateCaret set the scroll back to 0, so an overlong line
    // returns to its resting place.
    moveCaret(-1);
    selAnchor = selEnd = -1;
    updateCaret(false);
    updateSelectionRect();
    if (ErrorChain* e = setAttribute(CString("title"), editText, false))
        return fail(e);
    if (editText == textAtFocus)
        // Nothing typed: show what the parameter holds now, which may have
        // changed while the readout had the focus.
        return uiParam ? handleUIParam() : nullptr;
    textAtFocus = editText;
    if (ErrorChain* e = commitText())
        return fail(e);
    CAttrMap result;
    attrMapFindOrInsertCStr(result, "text").setText(editText);
    attrMapFindOrInsertCStr(result, "paragraph-index").setInt(0);
    attrMapFindOrInsertCStr(result, "is-cancelled").setInt(0);
    if (ErrorChain* e = notifyListenersWithArgs(CString("editbox-text-changed"), result, false))
        return fail(e);
    return nullptr;
}

// Writes only if the text differs from what the parameter shows now, so an unchanged value opens
// no change. An empty line stands for the "default-value" attribute. With no element chosen (-1)
// the current text counts as empty and the write goes to element 0.
ErrorChain* CReadOutAlt::commitText()
{
    if (!uiParam)
        return nullptr;
    const CString current = element >= 0 ? uiParam->formatValue(element, 0, -1, 0) : CString();
    const CString edited = editText.isEmpty() ? getAttrString("default-value") : editText;
    if (edited == current)
        return nullptr;
    uiParam->beginChange(false, -1, nullptr, 0, false);
    uiParam->setValueText(std::max(element, 0), edited, 0);
    uiParam->endChange(false);
    return nullptr;
}

// Return and Escape end here. The hold-off that onFocus may have set for the on-screen keyboard is
// cleared before the focus is given up; the commit itself is left to onBlur.
ErrorChain* CReadOutAlt::releaseFocus()
{
    if (CViewWindow* window = getWindowRenderer())
        window->holdOffFocusLost(0.0);
    if (ErrorChain* e = sendFocusLost())
        return fail(e);
    return nullptr;
}

// ---------------------------------------------------------------- caret and selection

void CReadOutAlt::setCaret(int32_t pos, int32_t anchor, int32_t end, bool keepScroll)
{
    keepScroll = keepScroll && scrollX != 0.0;
    // Measured with the old caret position, so it has to come before moveCaret. The text and its
    // layout are already the new ones, as insertText calls setEditText first.
    const double before = textOriginX + glyphXAt(caretPos);
    moveCaret(pos);
    selAnchor = std::clamp(anchor, -1, editText.length());
    selEnd = std::clamp(end, -1, editText.length());
    // In a right-aligned line, typing an 8 pixel glyph moves the origin from -20 to -28; the caret
    // advances by 8, scrollX goes from 12 to 20, and the line start stays at -8.
    if (keepScroll) {
        // The text left of the caret stays where it was while typing into a
        // scrolled line.
        scrollX += textOriginX + glyphXAt(caretPos) - before;
        redraw();
    }
    updateCaret(false);
    updateSelectionRect();
}

// Settles the scroll and the caret rectangle together from the caret position, the text layout and
// clipLeft. It has to run after a change of any of these, and before updateSelectionRect, which
// reads the scroll.
void CReadOutAlt::updateCaret(bool forceRepaint)
{
    const double O = textOriginX, L = clipLeft, S = scrollX, U = pixelScale();
    double s = 0.0;
    ViewRect rect;
    if (caretPos >= 0) {
        const double c = O + glyphXAt(caretPos);
        // Starts from the current scroll, then pulls the caret to the left edge if it lies before
        // it. With an origin of -50, a clip edge of 10, glyph position 20 and no scroll, the caret
        // is at -30; the scroll becomes 40 and the caret stands at 10.
        s = L == 0.0 ? 0.0 : S;
        if (c + s < L)
            s = L - c;
        // The start of a clipped line may not move right of the clip edge, which would leave a gap
        // before the first glyph.
        if (L != 0.0 && O + s > L)
            s = L - O;
        // Upper bound, applied last: the position after the caret may be pushed at most two scaled
        // pixels past the unscrolled end of the line.
        const double limit = O + glyphXAt(editText.length()) + 2.0 * U - (O + glyphXAt(caretPos + 1));
        if (s > limit)
            s = limit;
        // A caret that would lie wholly left of the clip edge keeps the empty rectangle, and its
        // region is cleared below.
        if (!(L - 2.0 * U > c + s - 1.0))
            rect = ViewRect {c + s - 1.0, textTop, 2.0 * U, lineHeight};
    }
    if (!viewValuesEqual(s, scrollX)) {
        scrollX = s;
        redraw();
    }
    if (sameViewRect(rect, caretRect)) {
        if (forceRepaint)
            redrawRect(caretRect);
        return;
    }
    // The old place is repainted before the rectangle is overwritten and the new one after, so no
    // caret is left behind.
    redrawRect(caretRect);
    caretRect = rect;
    if (rect.width > 0.0)
        setRegionRect(caretRegion, rect.x, rect.y, rect.width, rect.height);
    else
        clearRegionRect(caretRegion);
    redrawRect(caretRect);
}

void CReadOutAlt::updateSelectionRect()
{
    ViewRect rect;
    if (hasSelection() && area) {
        const int32_t lo = std::min(selAnchor, selEnd), hi = std::max(selAnchor, selEnd);
        const double left = textOriginX + scrollX + glyphXAt(lo);
        const double right = textOriginX + scrollX + glyphXAt(hi);
        // The part scrolled out on the left is cut off. A selection wholly left of the edge gets a
        // negative width, skips the inner box below and ends with a cleared region.
        const double x = std::max(clipLeft, left);
        rect = ViewRect {x, textTop, right - x, lineHeight};
        if (rect.width >= 1e-5 && rect.height >= 1e-5) {
            const double bl = double(roundHalfAwayToInt64(area->cell(kCellInnerLeft)));
            const double br = double(roundHalfAwayToInt64(area->cell(kCellInnerRight)));
            const double bt = double(roundHalfAwayToInt64(area->cell(kCellInnerTop)));
            const double bb = double(roundHalfAwayToInt64(area->cell(kCellInnerBottom)));
            const double x1 = std::max(rect.x, bl);
            const double w1 = std::min(rect.x + rect.width, area->areaRect.width - br) - x1;
            if (w1 <= 0.0) {
                rect.width = rect.height = 0.0;
            } else {
                const double y1 = std::max(rect.y, bt);
                const double h1 = std::min(rect.y + rect.height, area->areaRect.height - bb) - y1;
                rect = h1 <= 0.0 ? ViewRect {rect.x, rect.y, 0.0, 0.0} : ViewRect {x1, y1, w1, h1};
            }
        }
    }
    if (sameViewRect(rect, selectionRect))
        return;
    redrawRect(selectionRect);
    selectionRect = rect;
    if (rect.width > 0.0 && rect.height > 0.0)
        setRegionRect(selectionRegion, rect.x, rect.y, rect.width, rect.height);
    else
        clearRegionRect(selectionRegion);
    redrawRect(selectionRect);
}

// A glyph counts as hit up to 60 percent of its width; beyond that the next position is taken. For
// a glyph from 10 to 20, x 15 gives its own index and x 17 the next one. Left of the line gives 0,
// right of it the length.
int32_t CReadOutAlt::hitTest(double x) const
{
    const double start = textOriginX + scrollX;
    if (x < start)
        return 0;
    for (int32_t i = 0; i < editText.length(); ++i) {
        const double left = glyphXAt(i);
        if (start + left + 0.6 * (glyphXAt(i + 1) - left) > x)
            return i;
    }
    return editText.length();
}

// ---------------------------------------------------------------- words and undo

int32_t CReadOutAlt::findWordStart(int32_t pos, int32_t direction) const
{
    auto isBreak = [&](char32_t c) {
        for (int32_t i = 0; i < wordBreakChars.length(); ++i)
            if (wordBreakChars.charAt(i) == c)
                return true;
        return false;
    };
    // Collects the index of each word's first character, a word being a run without break
    // characters. In "12 345 6" with a space as break these are 0, 3 and 7: from 5, backwards
    // gives 3 and forwards 7; from 3 backwards gives 0, and from 7 forwards the length 8.
    CInlineArray<int32_t, 16> starts;
    for (int32_t i = 0; i < editText.length(); ++i)
        if (!isBreak(editText.charAt(i)) && (i == 0 || isBreak(editText.charAt(i - 1))))
            starts.append(i);
    int32_t w = -1;
    for (int32_t k = 0; k < starts.count; ++k)
        if (starts[k] <= pos)
            w = k;
    if (w < 0)
        return 0;
    if (direction < 0)
        return starts[w] < pos ? starts[w] : (w > 0 ? starts[w - 1] : 0);
    return w + 1 < starts.count ? starts[w + 1] : editText.length();
}

// Stores the state before an edit, so it has to be called ahead of setEditText. The resize drops
// what could be redone: with four entries and the second current, the new one becomes the third,
// and the old third and fourth are gone.
void CReadOutAlt::pushUndo()
{
    undoCurrent += 1;
    undoList.resize(size_t(undoCurrent) + 1);
    undoList[size_t(undoCurrent)] = UndoEntry {caretPos, editText};
}

void CReadOutAlt::stepUndo(int32_t direction)
{
    // Typing since the last undo that took no entry of its own (a word
    // continued) is kept by the next undo and replaces what could be redone.
    const bool typedSince = undoCurrent >= 0 && undoCurrent < int32_t(undoList.size()) &&
        !(undoList[size_t(undoCurrent)].text == editText);
    if (direction > 0 && typedSince)
        return;
    // Undo from the newest state first saves that state, or redo could not come back to it. With
    // the entries "" and "12 " and the text "12 34", this adds "12 34" as a third, and the search
    // below lands on "12 ".
    if (direction < 0 && (undoCurrent == int32_t(undoList.size()) - 1 || typedSince))
        pushUndo();
    int32_t i = undoCurrent + direction;
    while (i >= 0 && i < int32_t(undoList.size()) && undoList[size_t(i)].text == editText)
        i += direction;
    if (i < 0 || i >= int32_t(undoList.size()))
        return;
    const UndoEntry entry = undoList[size_t(i)];
    freeErrorChain(setEditText(entry.text));
    moveCaret(entry.caret);
    selAnchor = selEnd = -1;
    updateCaret(false);
    updateSelectionRect();
    undoCurrent = i;
}

void CReadOutAlt::restoreUndoListAtFirstKey()
{
    // With the list of the first key back, the stepUndo that follows in editKey can only land on
    // the text of that key press, however many words were typed since.
    undoList = undoListAtFirstKey;
    undoCurrent = undoCurrentAtFirstKey;
}

// ---------------------------------------------------------------- keys

void CReadOutAlt::insertText(const CString& text, bool startsWord, int32_t selMin, int32_t selMax, bool hadSelection)
{
    // An entry is taken only as a new word begins, not for each key. Typing "12 34" with a space
    // as break: the space sets the pending flag, the 3 stores "12 ", and the 4 stores nothing.
    if (startsWord && undoBoundaryPending) {
        undoBoundaryPending = false;
        pushUndo();
    }
    if (hadSelection) {
        freeErrorChain(setEditText(slice(editText, 0, selMin) + text + slice(editText, selMax, editText.length())));
        moveCaret(selMin + text.length());
        selAnchor = selEnd = -1;
        updateCaret(false);
        updateSelectionRect();
        return;
    }
    const int32_t at = std::clamp(caretPos, 0, editText.length());
    freeErrorChain(setEditText(slice(editText, 0, at) + text + slice(editText, at, editText.length())));
    setCaret(at + text.length(), -1, -1, true);
}

void CReadOutAlt::navigate(int32_t target, bool shift)
{
    target = std::clamp(target, 0, editText.length());
    if (shift) {
        // An existing selection keeps its anchor; otherwise the old caret becomes the anchor,
        // which is why it is read before the move. Shift and Left twice from 4 gives anchor 4 and
        // end 3, then end 2.
        const int32_t anchor = hasSelection() ? selAnchor : caretPos;
        moveCaret(target);
        selAnchor = std::clamp(anchor, -1, editText.length());
        selEnd = target;
    } else {
        moveCaret(target);
        selAnchor = selEnd = -1;
    }
    updateCaret(false);
    updateSelectionRect();
}

ErrorChain* CReadOutAlt::onKeyPress(CAttrMap& args)
{
    const int32_t code = attrArgInt(args, "keycode");
    if (code < 1)
        return nullptr;
    // A key while no caret is set (focus without a click or Tab) first puts
    // the caret at the end, so every edit below has a place in the text.
    if (caretPos < 0)
        setCaret(editText.length(), selAnchor, selEnd, false);
    const bool hadSelection = hasSelection();
    const int32_t selMin = hadSelection ? std::min(selAnchor, selEnd) : caretPos;
    const int32_t selMax = hadSelection ? std::max(selAnchor, selEnd) : caretPos;
    // The first key after the focus stores the starting state, whatever key it is, so Escape finds
    // an entry even if it is pressed at once.
    if (freshFocus) {
        freshFocus = false;
        pushUndo();
        undoListAtFirstKey = undoList;
        undoCurrentAtFirstKey = undoCurrent;
    }
    if (code <= 0xDFFF) {
        // A full line refuses a character unless it replaces a selection; a limit of 0 or less
        // means no limit.
        if (maxParagraphLength > 0 && editText.length() >= maxParagraphLength && !hadSelection)
            return nullptr;
        if (!acceptChars.isEmpty() && !acceptChars.find(code))
            return nullptr;
        bool isBreak = false;
        for (int32_t i = 0; i < wordBreakChars.length(); ++i)
            isBreak = isBreak || wordBreakChars.charAt(i) == char32_t(code);
        if (isBreak)
            undoBoundaryPending = true;
        CString one;
        strAppendCodePoint(one, char32_t(code));
        insertText(one, !isBreak, selMin, selMax, hadSelection);
        return nullptr;
    }
    return editKey(code, attrArgBool(args, "is-ctrl"), attrArgBool(args, "is-shift"), selMin, selMax, hadSelection);
}

ErrorChain* CReadOutAlt::editKey(int32_t code, bool ctrl, bool shift, int32_t selMin, int32_t selMax, bool hadSelection)
{
    const int32_t length = editText.length();
    switch (code) {
    case platform::kKeyEscape:
        restoreUndoListAtFirstKey();
        stepUndo(-1);
        return releaseFocus();
    case platform::kKeyBackspace:
    case platform::kKeyDelete:
        if (hadSelection) {
            // Removing a selection or a whole word gets its own undo entry, and the flag starts
            // another one at the next typed word. A single Backspace or Delete takes none;
            // stepUndo notices the changed text later.
            pushUndo();
            undoBoundaryPending = true;
            freeErrorChain(setEditText(slice(editText, 0, selMin) + slice(editText, selMax, length)));
            setCaret(selMin, -1, -1, false);
        } else if (code == platform::kKeyBackspace) {
            if (caretPos < 1)
                return nullptr;
            int32_t p = caretPos - 1;
            if (ctrl) {
                pushUndo();
                undoBoundaryPending = true;
                p = findWordStart(p, -1);
            }
            freeErrorChain(setEditText(slice(editText, 0, p) + slice(editText, caretPos, length)));
            setCaret(p, -1, -1, false);
        } else {
            // Delete at the end has nothing to take.
            if (caretPos >= length)
                return nullptr;
            int32_t p = caretPos + 1;
            if (ctrl) {
                pushUndo();
                undoBoundaryPending = true;
                p = findWordStart(p, +1);
            }
            freeErrorChain(setEditText(slice(editText, 0, caretPos) + slice(editText, p, length)));
            updateCaret(false);
            updateSelectionRect();
        }
        return nullptr;
    case platform::kKeyTab:
        return focusNextInTabGroup(shift);
    case platform::kKeyEnter:
        return releaseFocus();
    case platform::kKeyHome:
    case platform::kKeyPageUp:
    case platform::kKeyUp:
        navigate(0, shift);
        return nullptr;
    case platform::kKeyEnd:
    case platform::kKeyPageDown:
    case platform::kKeyDown:
        navigate(length, shift);
        return nullptr;
    case platform::kKeyLeft:
    case platform::kKeyRight: {
        const int32_t d = code == platform::kKeyLeft ? -1 : 1;
        int32_t target = 0;
        // Without Shift an arrow only collapses the selection to its edge on that side: from 2 to
        // 5, Left goes to 2 and Right to 5.
        if (shift || !hadSelection)
            target = ctrl ? findWordStart(caretPos, d) : caretPos + d;
        else
            target = d < 0 ? selMin : selMax;
        navigate(target, shift);
        return nullptr;
    }
    case platform::kKeySelectAll:
        setCaret(length, 0, length, false);
        return nullptr;
    case platform::kKeyCopy:
    case platform::kKeyCut:
        if (!hadSelection)
            return nullptr;
        setClipboardText(slice(editText, selMin, selMax));
        if (code == platform::kKeyCut) {
            undoBoundaryPending = true;
            insertText(CString(), true, selMin, selMax, true);
        }
        return nullptr;
    case platform::kKeyPaste: {
        CString clip;
        getClipboardText(clip);
        // Filtered before anything is replaced: a clipboard without a single accepted character
        // leaves the selected text in place.
        const CString text = filterText(clip);
        if (text.isEmpty())
            return nullptr;
        undoBoundaryPending = true;
        insertText(text, true, selMin, selMax, hadSelection);
        return nullptr;
    }
    case platform::kKeyUndo:
        stepUndo(-1);
        return nullptr;
    case platform::kKeyRedo:
        stepUndo(+1);
        return nullptr;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- mouse, blink, clipboard events

ErrorChain* CReadOutAlt::onMouseEnter()
{
    isHovered = true;
    redraw();
    return nullptr;
}

ErrorChain* CReadOutAlt::onMouseExit()
{
    isHovered = false;
    redraw();
    return nullptr;
}

ErrorChain* CReadOutAlt::onMousePress(CAttrMap& args)
{
    isMouseDown = true;
    if (!ignoreFocusClick) {
        if (attrArgBool(args, "is-double-click")) {
            moveCaret(editText.length());
            selAnchor = 0;
            selEnd = editText.length();
        } else {
            const int32_t at = hitTest(attrArgDouble(args, "x"));
            moveCaret(at);
            selAnchor = selEnd = at;
        }
        updateCaret(false);
        updateSelectionRect();
    }
    undoBoundaryPending = true;
    return nullptr;
}

ErrorChain* CReadOutAlt::onMouseMove(CAttrMap& args)
{
    if (!hasFocus || !isMouseDown || ignoreFocusClick)
        return nullptr;
    const int32_t at = hitTest(attrArgDouble(args, "x"));
    moveCaret(at);
    selEnd = at;
    selAnchor = std::clamp(selAnchor, -1, editText.length());
    updateCaret(false);
    updateSelectionRect();
    return nullptr;
}

ErrorChain* CReadOutAlt::onMouseRelease(CAttrMap&)
{
    isMouseDown = false;
    ignoreFocusClick = false;
    return nullptr;
}

ErrorChain* CReadOutAlt::onCursorTimer()
{
    if (caretBlinkSkip) {
        caretBlinkSkip = false;
        return nullptr;
    }
    caretVisible = !caretVisible;
    updateCaret(true);
    return nullptr;
}

ErrorChain* CReadOutAlt::onCopy()
{
    setClipboardText(editText);
    return nullptr;
}

// Unlike the paste key, this replaces the whole line and commits at once, without waiting for the
// blur. The filtering happens in setEditText.
ErrorChain* CReadOutAlt::onPaste()
{
    CString clip;
    getClipboardText(clip);
    if (ErrorChain* e = setEditText(clip))
        return fail(e);
    moveCaret(-1);
    selAnchor = selEnd = -1;
    updateCaret(false);
    updateSelectionRect();
    if (ErrorChain* e = commitText())
        return fail(e);
    return nullptr;
}

ErrorChain* CReadOutAlt::onVirtualKeyboardPress(CAttrMap& args)
{
    return pressVirtualKeyboardKey(*this, args);
}

// ---------------------------------------------------------------- tab group

ErrorChain* CReadOutAlt::focusNextInTabGroup(bool backwards)
{
    auto* list = rootViewOf && !tabGroupList.isEmpty() ? dynamic_cast<CValueList*>(rootViewOf->findObject(tabGroupList))
                                                       : nullptr;
    if (!list)
        return nullptr;
    const CString self = getFullName();
    const int32_t n = list->values.count();
    int32_t at = -1;
    for (int32_t i = 0; i < n && at < 0; ++i)
        if (list->values[i] == self)
            at = i;
    if (at < 0)
        return nullptr;
    CView* candidate = nullptr;
    // Walks the ring from the readout's own place, wrapping at both ends: with three entries and
    // the last one current, forwards tries 0, 1 and then itself, which is skipped. The bound of
    // two rounds ends the search when no other view qualifies.
    for (int32_t step = 0, i = at; step < 2 * n && !candidate; ++step) {
        i = backwards ? (i - 1 < 0 ? n - 1 : i - 1) : (i + 1 >= n ? 0 : i + 1);
        auto* view = dynamic_cast<CView*>(findObject(list->values[i]));
        if (!view || view == this || !view->area || !view->area->effectivelyVisible)
            continue;
        bool hidden = false;
        for (CObject* o = view; o && !hidden; o = o->parent)
            if (auto* v = dynamic_cast<CView*>(o))
                hidden = v->getAttrBool("is-hidden");
        if (!hidden)
            candidate = view;
    }
    if (!candidate)
        return nullptr;
    return changeWindowKeyFocus(*this, candidate->getFullName(), true);
}

} // namespace dax
