// The editing half of CTextWrapper: caret and selection over the
// paragraphs, keys, the clipboard, undo snapshots and the pointer. Every
// operation brings the layout up to date first; repaints go through the
// owner.
#include "UI/Text/TextWrapper.h"

#include "Core/App/Clipboard.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Core/Text/StringUtils.h"
#include "Platform/WindowInput.h"
#include "UI/View/ViewBasePlacement.h"

#include <algorithm>

namespace dax {

namespace {

using namespace platform;

// Edits paragraph text through positions that hold a line's start height, an index into the
// paragraph and an x. An edit turns the caret's height into a paragraph number, builds the new
// text from a copy, hands it to updateParagraphText and has setPosition work out the caret again,
// because heights and x values go stale once the text changes. handleKey drives most of this: it
// removes the selection, inserts or moves, then collapses or extends the selection. Undo keeps
// whole copies of the texts, and these must be pushed before an edit, since the insert and delete
// helpers take none themselves.
constexpr int32_t kLastCharCode = 0xDFFF;
// Stands in when maxParagraphLength is zero or less, so the room left in a paragraph can be
// computed without a separate case.
constexpr int32_t kNoLimit = 999999999;

// handleKey types a code in this range as text, so a command key can reach its switch only with a
// code above the range.
bool isCharCode(int32_t code)
{
    return code >= 1 && code <= kLastCharCode;
}

// text[0, pos) + insert + text[pos, end).
CString spliced(const CString& text, int32_t pos, const CString& insert)
{
    CString out = strConstructSubstring(text, 0, pos);
    strAppend(out, insert);
    strAppendSubstring(out, text, pos, -1);
    return out;
}

} // namespace

// ---------------------------------------------------------------- positions

CTextLine* CTextWrapper::lineOf(const CTextPosition& position)
{
    return lineAt(false, position.lineY);
}

// Gives -1 when no line lies at the position's height. normalizePosition leaves that value alone,
// so callers may pass it on to setPosition.
int32_t CTextWrapper::paragraphOf(const CTextPosition& position)
{
    const CTextLine* l = lineOf(position);
    return l ? l->paragraphIndex : -1;
}

void CTextWrapper::repaintCaretRect(const CTextPosition& position)
{
    if (const CTextLine* l = lineOf(position))
        repaintRect(ViewRect {position.x, l->startY, 2.0, l->height});
}

// Treats the paragraphs as one run in which each end counts as one place. With lengths 3 and 5,
// index -1 in paragraph 1 becomes -1 + 3 + 1 = 3, the end of paragraph 0, and index 4 in paragraph
// 0 becomes 4 - 4 = 0, the start of paragraph 1. Indexes before the first paragraph or past the
// last are clamped to its edge.
void CTextWrapper::normalizePosition(int32_t& paragraph, int32_t& index) const
{
    // A paragraph out of range stays as it is: it reads as the empty one.
    if (paragraph < 0 || paragraph >= paragraphs.count)
        return;
    for (;;) {
        const int32_t length = paragraphs[paragraph]->text.length();
        if (index < 0) {
            if (paragraph == 0) {
                index = 0;
                return;
            }
            --paragraph;
            index += paragraphs[paragraph]->text.length() + 1;
        } else if (index <= length) {
            return;
        } else if (paragraph == paragraphs.count - 1) {
            index = length;
            return;
        } else {
            index -= length + 1;
            ++paragraph;
        }
    }
}

// Normalizes before comparing, since an index that overruns its paragraph may belong to another
// one and change the order.
void CTextWrapper::orderPositions(int32_t& paraA, int32_t& posA, int32_t& paraB, int32_t& posB) const
{
    normalizePosition(paraA, posA);
    normalizePosition(paraB, posB);
    if (paraB < paraA || (paraB == paraA && posB < posA)) {
        std::swap(paraA, paraB);
        std::swap(posA, posB);
    }
}

// Turns a paragraph and index into a height and x by walking the lines and adding up advances. The
// index may fall between two characters' textPos values: with characters at 0, 1 and 5, index 3
// moves on to 5, or back to 1 with stickBack. With no stop the index is kept and x is the end of
// the last line reached. A paragraph without lines gives kNoLine and x 0.
void CTextWrapper::setPosition(
    int32_t paragraph, int32_t index, CTextPosition& position, bool repaint, bool updatePreferredX, bool stickBack)
{
    updateLayout();
    // The old caret area has to be repainted before position is overwritten, the new one after.
    if (repaint)
        repaintCaretRect(position);
    normalizePosition(paragraph, index);
    const CTextParagraph& p = paragraphAt(paragraph);
    const CTextLine* reached = nullptr;
    double x = 0.0;
    bool stopped = false;
    for (int32_t li = 0; li < p.lines.count && !stopped; ++li) {
        const CTextLine& l = *p.lines[li];
        if (l.startPos > index)
            break;
        reached = &l;
        x = l.x;
        // Moving back, the caret sticks to the end of this line only when the
        // index does not lie on a later line of the paragraph.
        const bool indexOnLaterLine = li + 1 < p.lines.count && p.lines[li + 1]->startPos <= index;
        for (int32_t j = 0; j < l.chars.count; ++j) {
            const CTextChar& c = l.chars[j];
            const bool last = j + 1 == l.chars.count;
            const bool stop =
                stickBack ? (last ? !indexOnLaterLine : l.chars[j + 1].textPos > index) : c.textPos >= index;
            if (stop) {
                index = c.textPos;
                stopped = true;
                break;
            }
            // Justified lines widen their spaces, so the extra width must be added here as in
            // hitTest, or the caret would drift from the drawn text.
            x += c.advance;
            if (c.isSpace)
                x += l.justifySpace;
        }
    }
    position.lineY = reached ? reached->startY : kNoLine;
    position.pos = index;
    position.x = reached ? x : 0.0;
    if (updatePreferredX)
        position.preferredX = position.x;
    if (repaint)
        repaintCaretRect(position);
}

// The left half of a character gives the place before it, the right half the place after. With the
// pen at 0 and an advance of 10, x = 4 gives 5 > 4 and the character's own index; x = 7 fails that
// test, the pen moves to 10 and the next character's index is taken. Past the end of the line the
// result is one after the last character; a line without characters gives its startPos.
void CTextWrapper::hitTest(const CTextLine& line, double x, int32_t& index, double& reached) const
{
    double pen = line.x;
    index = line.startPos;
    for (int32_t j = 0; j < line.chars.count; ++j) {
        const CTextChar& c = line.chars[j];
        if (pen + c.advance * 0.5 > x) {
            index = c.textPos;
            reached = std::max(0.0, pen);
            return;
        }
        pen += c.advance;
        if (pen > x) {
            index = j + 1 < line.chars.count ? line.chars[j + 1].textPos : c.textPos + 1;
            reached = std::max(0.0, pen);
            return;
        }
        if (c.isSpace)
            pen += line.justifySpace;
        index = c.textPos + 1;
    }
    reached = std::max(0.0, pen);
}

// Places the caret on a given line at the index nearest x. A null line only sets the height to
// kNoLine; index and x keep their old values.
void CTextWrapper::moveCaretToX(CTextLine* line, CTextPosition& position, bool repaint, bool updatePreferredX, double x)
{
    if (repaint)
        repaintCaretRect(position);
    if (!line) {
        position.lineY = kNoLine;
    } else {
        hitTest(*line, x, position.pos, position.x);
        position.lineY = line->startY;
    }
    if (updatePreferredX)
        position.preferredX = position.x;
    if (repaint)
        repaintCaretRect(position);
}

// Stops at the first or last line when count reaches further, so a jump of 10 with three lines
// below lands on the last. Null comes back only for a null line.
CTextLine* CTextWrapper::lineOffset(CTextLine* line, int32_t count)
{
    for (; line && count > 0 && line->next; --count)
        line = line->next;
    for (; line && count < 0 && line->prev; ++count)
        line = line->prev;
    return line;
}

// Returns a signed distance from the position, not an index. In "one two", going forward from 0
// finds the space at 3 and returns 3; going back from 7 starts at 6, finds the space after three
// steps and returns -3, the start of "two" at 4. A step over a paragraph's end counts as one,
// which matches normalizePosition when the caller adds the distance to its index.
int32_t CTextWrapper::wordJump(const CTextPosition& position, int32_t direction)
{
    int32_t paragraph = paragraphOf(position);
    int32_t q = direction > 0 ? position.pos : position.pos - 1;
    int32_t count = 0;
    for (;;) {
        q += direction;
        normalizePosition(paragraph, q);
        count += direction;
        const CString& text = paragraphAt(paragraph).text;
        // At the edge of a text the loop has not yet counted the last place, so one more is added.
        // In "one two" from 4 backwards, q reaches 0 with count -3 and the result is -4. An
        // overshoot at the ends of the whole text is clamped later by normalizePosition.
        if (direction < 0 && q <= 0)
            return count - 1;
        if (direction > 0 && q >= text.length() - 1)
            return count + 1;
        if (q < text.length() && text.charAt(q) == ' ')
            return count;
    }
}

// ---------------------------------------------------------------- selection

bool CTextWrapper::isSelectionEmpty() const
{
    // The index alone is not enough, because it counts within a paragraph: index 0 of two
    // paragraphs differs only in height. preferredX is left out as it does not change the place.
    return viewValuesEqual(selectionAnchor.lineY, selectionEnd.lineY) &&
        viewValuesEqual(selectionAnchor.x, selectionEnd.x) && selectionAnchor.pos == selectionEnd.pos;
}

// Fills up to three rectangles: the first line from the selection's start, the full-width block
// between, and the last line up to the selection's end. The old rectangles are lost here, so a
// caller that must erase them has to call repaintSelection before this.
void CTextWrapper::updateSelectionRects()
{
    for (ViewRect& r : selectionRects)
        r = ViewRect {};
    if (isReadOnly)
        return;
    const CTextLine* a = lineOf(selectionAnchor);
    const CTextLine* e = lineOf(selectionEnd);
    if (!a || !e || isSelectionEmpty())
        return;
    // Anchor and end may lie either way round, since a selection can be extended backwards. Within
    // one paragraph the index decides, even across its wrapped lines.
    const bool anchorFirst = a->paragraphIndex < e->paragraphIndex ||
        (a->paragraphIndex == e->paragraphIndex && selectionAnchor.pos <= selectionEnd.pos);
    const CTextPosition& first = anchorFirst ? selectionAnchor : selectionEnd;
    const CTextPosition& last = anchorFirst ? selectionEnd : selectionAnchor;
    const CTextLine& fl = anchorFirst ? *a : *e;
    const CTextLine& ll = anchorFirst ? *e : *a;
    if (&fl == &ll) {
        selectionRects[0] = ViewRect {first.x, fl.startY, last.x - first.x + 1.0, fl.height};
        return;
    }
    selectionRects[0] = ViewRect {first.x, fl.startY, viewWidth - first.x, fl.height};
    selectionRects[2] = ViewRect {0.0, ll.startY, last.x + 1.0, ll.height};
    const double firstBottom = fl.startY + fl.height;
    // When the last line follows directly, the block between has height 0; when it would start
    // higher than the first line's bottom, the middle rectangle stays empty.
    if (ll.startY - firstBottom >= 0.0)
        selectionRects[1] = ViewRect {0.0, firstBottom, viewWidth, ll.startY - firstBottom};
}

void CTextWrapper::repaintSelection()
{
    for (const ViewRect& r : selectionRects)
        repaintRect(r);
}

// Moves both ends to the caret. repaintFirst covers the area of the old selection, which can no
// longer be found once the rectangles are rebuilt.
void CTextWrapper::collapseSelection(bool repaintFirst)
{
    if (repaintFirst)
        repaintSelection();
    selectionAnchor = caret;
    selectionEnd = caret;
    updateSelectionRects();
    repaintSelection();
}

// Moves only the end. The anchor stays, so repeated calls grow or shrink the selection around the
// same fixed point.
void CTextWrapper::extendSelection(const CTextPosition& position)
{
    repaintSelection();
    selectionEnd = position;
    updateSelectionRects();
    repaintSelection();
}

void CTextWrapper::selectAll(bool moveCaret)
{
    updateLayout();
    if (moveCaret) {
        // The end of the first line. (The line at height 0 is not always
        // it: a line starts a fraction below the top of its slot.)
        CTextPosition moved = caret;
        // A first line that belongs to a separator cannot hold the caret, so the caret then gets
        // no line at all.
        CTextLine* l = firstLine();
        if (l && isSeparator(l->paragraphIndex))
            l = nullptr;
        if (l) {
            hitTest(*l, 9999.0, moved.pos, moved.x);
            moved.lineY = l->startY;
        } else {
            moved.lineY = kNoLine;
            moved.pos = 0;
            moved.x = 0.0;
        }
        moved.preferredX = moved.x;
        // An unchanged caret skips the repaint and the collapse. preferredX is not compared, so a
        // difference in it alone is dropped.
        if (!viewValuesEqual(moved.lineY, caret.lineY) || moved.pos != caret.pos ||
            !viewValuesEqual(moved.x, caret.x)) {
            repaintCaretRect(caret);
            caret = moved;
            repaintCaretRect(caret);
            collapseSelection(true);
        }
    }
    repaintSelection();
    setPosition(0, 0, selectionAnchor, false, false, false);
    // An empty paragraph list gives 0 rather than -1, which paragraphAt then answers for.
    const int32_t last = std::max(paragraphs.count - 1, 0);
    setPosition(last, paragraphAt(last).text.length(), selectionEnd, false, false, false);
    updateSelectionRects();
    repaintSelection();
}

// ---------------------------------------------------------------- accepted characters

void CTextWrapper::setAcceptChars(const CString& text)
{
    acceptChars.clear();
    for (int32_t i = 0; i < text.length(); ++i)
        if (isCharCode(int32_t(text.charAt(i))))
            acceptChars.findOrInsert(int32_t(text.charAt(i)));
}

// An empty set accepts every code in the typed range, so setAcceptChars with an empty text lifts
// the restriction.
bool CTextWrapper::isCharAccepted(int32_t code) const
{
    if (!isCharCode(code))
        return false;
    return acceptChars.isEmpty() || acceptChars.find(code) != nullptr;
}

// ---------------------------------------------------------------- changing the text

void CTextWrapper::insertChar(int32_t code, int32_t advance)
{
    const CTextLine* l = lineOf(caret);
    if (!l)
        return;
    const int32_t para = l->paragraphIndex;
    const CString text = paragraphAt(para).text;
    if (maxParagraphLength > 0 && text.length() >= maxParagraphLength)
        return;
    const int32_t pos = std::clamp(caret.pos, 0, text.length());
    CString one;
    strAppendCodePoint(one, char32_t(code));
    repaintBand(para);
    updateParagraphText(para, spliced(text, pos, one));
    repaintBand(para);
    setPosition(para, pos + advance, caret, true, true, false);
}

// Unlike insertChar this cuts the text to what fits: with a limit of 10 and 8 characters present,
// four spaces go in as two. The caret then moves by the length actually inserted, or stays in
// front of it when moveCaret is false.
void CTextWrapper::insertText(const CString& insert, bool moveCaret)
{
    const CTextLine* l = lineOf(caret);
    if (!l)
        return;
    const int32_t para = l->paragraphIndex;
    const CString text = paragraphAt(para).text;
    const int32_t limit = maxParagraphLength > 0 ? maxParagraphLength : kNoLimit;
    const int32_t room = std::max(0, limit - text.length());
    const CString piece = strConstructSubstring(insert, 0, std::min(room, insert.length()));
    const int32_t pos = std::clamp(caret.pos, 0, text.length());
    repaintBand(para);
    updateParagraphText(para, spliced(text, pos, piece));
    repaintBand(para);
    setPosition(para, pos + (moveCaret ? piece.length() : 0), caret, true, true, false);
}

// Both paragraphs are rewritten from the copied text, so "abcd" split at 2 gives "ab" and "cd". No
// length check is needed, since neither half is longer than the original.
void CTextWrapper::splitParagraph()
{
    const CTextLine* l = lineOf(caret);
    if (!l)
        return;
    const int32_t para = l->paragraphIndex;
    const CString text = paragraphAt(para).text;
    const int32_t pos = std::clamp(caret.pos, 0, text.length());
    repaintBand(para);
    insertParagraph(para, CString());
    updateParagraphText(para, strConstructSubstring(text, 0, pos));
    updateParagraphText(para + 1, strConstructSubstring(text, pos, -1));
    repaintBand(para);
    repaintBand(para + 1);
    setPosition(para + 1, 0, caret, true, true, false);
}

// Joins what precedes the range in its first paragraph to what follows it in the last. For "abc",
// "x", "def" from index 1 of the first to 2 of the last, the result is "af" and two paragraphs are
// removed after the first. The caret is not moved: para and pos return where it belongs, and the
// caller must pass them to setPosition.
void CTextWrapper::deleteRange(int32_t paraA, int32_t posA, int32_t paraB, int32_t posB, int32_t& para, int32_t& pos)
{
    orderPositions(paraA, posA, paraB, posB);
    // Copies, because paragraph B may be removed and A is rewritten before the function ends.
    const CString textA = paragraphAt(paraA).text;
    const CString textB = paragraphAt(paraB).text;
    CString result = strConstructSubstring(textA, 0, std::clamp(posA, 0, textA.length()));
    strAppendSubstring(result, textB, std::clamp(posB, 0, textB.length()), -1);
    repaintCaretRect(caret);
    // The paragraphs A to B go as one block: one repaint and one removal,
    // however many there are.
    updateLayout();
    const ViewRect first = paragraphBand(paraA), last = paragraphBand(std::max(paraA, paraB));
    repaintRect(ViewRect {first.x, first.y, first.width, last.y + last.height - first.y});
    removeParagraphs(paraA + 1, paraB - paraA);
    updateParagraphText(paraA, result);
    repaintBand(paraA);
    para = paraA;
    pos = posA;
}

// A negative count deletes backwards, since deleteRange puts the ends in order. A count that
// passes a paragraph's end joins two paragraphs: at index 3 of "abc", deleting one reaches index
// 4, which is index 0 of the next. At the very end of the text both ends meet and nothing is lost.
void CTextWrapper::deleteChars(const CTextPosition& position, int32_t count)
{
    if (count == 0)
        return;
    const CTextLine* l = lineOf(position);
    if (!l)
        return;
    const int32_t from = l->paragraphIndex;
    int32_t para = 0, pos = 0;
    deleteRange(from, position.pos, from, position.pos + count, para, pos);
    setPosition(para, pos, caret, true, true, false);
    collapseSelection(true);
}

// With recordUndo the snapshot is taken even when nothing is selected. Tab, Enter, cut and paste
// rely on this to record the text before they change it.
void CTextWrapper::deleteSelection(bool recordUndo)
{
    if (recordUndo)
        pushUndoState();
    repaintSelection();
    const CTextLine* a = lineOf(selectionAnchor);
    const CTextLine* e = lineOf(selectionEnd);
    if (a && e && !isSelectionEmpty()) {
        int32_t para = 0, pos = 0;
        deleteRange(a->paragraphIndex, selectionAnchor.pos, e->paragraphIndex, selectionEnd.pos, para, pos);
        setPosition(para, pos, caret, true, true, false);
    }
    selectionAnchor = caret;
    selectionEnd = caret;
    updateSelectionRects();
    repaintSelection();
}

// ---------------------------------------------------------------- clipboard

void CTextWrapper::copy()
{
    const CTextLine* a = lineOf(selectionAnchor);
    const CTextLine* e = lineOf(selectionEnd);
    if (!a || !e || isSelectionEmpty())
        return;
    int32_t paraA = a->paragraphIndex, posA = selectionAnchor.pos;
    int32_t paraB = e->paragraphIndex, posB = selectionEnd.pos;
    orderPositions(paraA, posA, paraB, posB);
    CString out;
    if (paraA == paraB) {
        out = strConstructSubstring(paragraphAt(paraA).text, posA, std::max(posB - posA, 0));
    } else {
        // A paragraph's own line breaks travel as mark-up, so that the
        // paragraphs stay apart on the clipboard.
        const CString lineBreak("\n"), breakTag("[BR]");
        // The first paragraph is taken from posA, the last up to posB, and those between whole.
        // The "\r\n" between them is what paste splits on again.
        for (int32_t p = paraA; p <= paraB; ++p) {
            const CString& text = paragraphAt(p).text;
            const int32_t from = p == paraA ? posA : 0;
            const int32_t to = p == paraB ? posB : text.length();
            strAppend(out,
                strConstructReplaced(strConstructSubstring(text, from, std::max(to - from, 0)), lineBreak, breakTag));
            if (p < paraB)
                out += "\r\n";
        }
    }
    setClipboardText(out);
}

// Pasting "x" and "y" on two lines at index 2 of "abcd" gives "abx" and "ycd", with the caret at
// index 1 of the second. The selection is not removed and no snapshot is taken here; the key
// handler does both first.
void CTextWrapper::paste()
{
    CString clip;
    getClipboardText(clip);
    // Codes a key could not type are dropped whatever the accepted set.
    CString kept;
    // The accepted set applies to line ends too: if it lacks '\n', the whole clipboard arrives as
    // a single piece.
    for (int32_t i = 0; i < clip.length(); ++i)
        if (isCharAccepted(int32_t(clip.charAt(i))))
            strAppendCodePoint(kept, clip.charAt(i));
    CStringList pieces;
    // Only pieces of length zero are skipped. A blank line ended by "\r\n" still holds its '\r' at
    // this point, so it survives as an empty paragraph, while one ended by a bare '\n' disappears.
    // The '\r' must therefore be stripped after the split, not before.
    strSplit(kept, pieces, '\n', /*skipEmpty=*/true, /*clearFirst=*/true);
    const CTextLine* l = lineOf(caret);
    if (!l || pieces.count() == 0) {
        collapseSelection(true);
        return;
    }
    // Each piece goes in at the caret, cut to the room its paragraph has,
    // and every piece but the last ends its paragraph there. The texts are
    // made first and laid out once, so a long paste costs one layout.
    int32_t para = l->paragraphIndex;
    const CString& original = paragraphs[para]->text;
    int32_t pos = std::clamp(caret.pos, 0, original.length());
    const CString head = strConstructSubstring(original, 0, pos);
    const CString tail = strConstructSubstring(original, pos, -1);
    const int32_t limit = maxParagraphLength > 0 ? maxParagraphLength : kNoLimit;
    const CString carriageReturn("\r"), breakTag("[BR]"), lineBreak("\n"), none;
    CStringList texts;
    for (int32_t i = 0; i < pieces.count(); ++i) {
        const CString piece =
            strConstructReplaced(strConstructReplaced(pieces[i], carriageReturn, none), breakTag, lineBreak);
        const CString& before = i == 0 ? head : none;
        // The tail's length is held back so that the last text still fits the limit once the tail
        // is joined to it.
        const int32_t room = std::max(0, limit - before.length() - tail.length());
        CString text = before;
        strAppendSubstring(text, piece, 0, std::min(room, piece.length()));
        // Taken before the tail is added, so after the loop it marks the end of the pasted text,
        // where the caret goes.
        pos = text.length();
        strListAdd(texts, text);
    }
    strAppend(texts[texts.count() - 1], tail);
    repaintBand(para);
    updateParagraphText(para, texts[0]);
    insertParagraphs(para + 1, texts, 1);
    if (texts.count() > 1 && owner)
        owner->repaintAllText();
    repaintBand(para);
    setPosition(para + texts.count() - 1, pos, caret, true, true, false);
    collapseSelection(true);
}

// ---------------------------------------------------------------- undo

void CTextWrapper::clearUndoHistory(int32_t keep)
{
    for (int32_t i = undoHistory.count - 1; i >= keep; --i)
        delete undoHistory[i];
    undoHistory.count = std::min(undoHistory.count, std::max(keep, 0));
}

// Compares texts only. A snapshot that differs just in its caret counts as the same, which lets
// undo and redo skip steps that would show no change.
bool CTextWrapper::sameTexts(const CTextUndoSnapshot& snapshot) const
{
    if (snapshot.texts.count() != paragraphs.count)
        return false;
    for (int32_t i = 0; i < paragraphs.count; ++i)
        if (!(snapshot.texts[i] == paragraphs[i]->text))
            return false;
    return true;
}

void CTextWrapper::pushUndoState()
{
    auto* snapshot = new CTextUndoSnapshot;
    snapshot->caret = caret;
    if (const CTextLine* l = lineOf(caret)) {
        // The caret's line is stored as a count of the lines before it, because its height may
        // differ once the text is laid out again.
        snapshot->lineIndex = 0;
        for (const CTextLine* p = l->prev; p; p = p->prev)
            ++snapshot->lineIndex;
    }
    for (const CTextParagraph* p : paragraphs)
        strListAdd(snapshot->texts, p->text);
    // Drops everything after the current step before appending. With five snapshots and undoIndex
    // 2, the first three stay and the new one becomes index 3.
    ++undoIndex;
    clearUndoHistory(undoIndex);
    undoHistory.append(snapshot);
    undoIndex = undoHistory.count - 1;
}

// Rebuilds the paragraphs from the texts alone and leaves undoIndex to the caller. The snapshot is
// a reference into undoHistory, so clear() must not touch that list.
void CTextWrapper::restoreUndoState(int32_t index)
{
    if (index < 0 || index >= undoHistory.count)
        return;
    const CTextUndoSnapshot& snapshot = *undoHistory[index];
    clear();
    for (int32_t i = 0; i < snapshot.texts.count(); ++i)
        addParagraph(snapshot.texts[i]);
    updateLayout();
    caret = snapshot.caret;
    const CTextLine* l = snapshot.lineIndex >= 0 ? firstLine() : nullptr;
    for (int32_t k = 0; l && k < snapshot.lineIndex; ++k)
        l = l->next;
    // Index and x come from the snapshot, but the height has to be that of the line in the new
    // layout.
    caret.lineY = l ? l->startY : kNoLine;
    selectionAnchor = caret;
    selectionEnd = caret;
    updateSelectionRects();
    repaintSelection();
    if (owner)
        owner->repaintAllText();
}

// With one snapshot "ab" and the text now "ab cd", the current text is pushed as index 1, then
// index 0 differs from it and is restored. A later redo finds "ab cd" at index 1.
void CTextWrapper::undo()
{
    if (undoIndex < 0)
        return;
    // Undoing records the text as it stands first, so that a redo comes back
    // to it: from the newest snapshot, and after typing that took no
    // snapshot of its own since an undo (that typing drops what could be
    // redone, as any edit after an undo does).
    if (undoIndex == undoHistory.count - 1 || !sameTexts(*undoHistory[undoIndex]))
        pushUndoState();
    int32_t i = undoIndex - 1;
    // Snapshots equal to the present text are passed over, such as those taken by a cut with
    // nothing selected, so that each undo changes something.
    while (i >= 0 && sameTexts(*undoHistory[i]))
        --i;
    if (i < 0)
        return;
    restoreUndoState(i);
    undoIndex = i;
}

void CTextWrapper::redo()
{
    // Typing since the last undo replaced what could be redone.
    if (undoIndex >= 0 && undoIndex < undoHistory.count && !sameTexts(*undoHistory[undoIndex]))
        return;
    int32_t i = undoIndex + 1;
    while (i < undoHistory.count && sameTexts(*undoHistory[i]))
        ++i;
    if (i >= undoHistory.count)
        return;
    restoreUndoState(i);
    undoIndex = i;
}

// ---------------------------------------------------------------- keys

void CTextWrapper::handleKey(int32_t code, bool command, bool shift, bool& finished)
{
    // Set before the early returns, so even an ignored key keeps the caret shown through the next
    // blink.
    caretVisible = true;
    caretHold = true;
    finished = false;
    if (code < 1 || isReadOnly)
        return;
    if (isCharCode(code) && !isCharAccepted(code))
        return;
    if (!lineOf(caret))
        return;
    if (code == kKeyUndo) {
        undo();
        return;
    }
    if (code == kKeyRedo) {
        redo();
        return;
    }
    // The caret can move without its empty selection, as in refreshCaret. Bringing the anchor to
    // it here makes a following shift-move start from the right place.
    if (isSelectionEmpty())
        collapseSelection(true);
    if (isCharCode(code)) {
        // A snapshot before each space makes undo go back by words: after typing "ab cd", it
        // returns to "ab".
        if (code == ' ')
            pushUndoState();
        deleteSelection(false);
        insertChar(code, 1);
        collapseSelection(true);
        return;
    }
    bool moved = true;
    switch (code) {
    case kKeyEscape:
        editCancelled = true;
        finished = true;
        collapseSelection(true);
        return;
    case kKeyDelete:
    case kKeyBackspace: {
        pushUndoState();
        if (isSelectionEmpty()) {
            const int32_t direction = code == kKeyDelete ? 1 : -1;
            // wordJump already carries the sign of the direction, so its result serves directly as
            // the count.
            deleteChars(caret, command ? wordJump(caret, direction) : direction);
        } else {
            deleteSelection(false);
        }
        return;
    }
    case kKeyTab:
        deleteSelection(true);
        insertText(CString("    "), true);
        collapseSelection(true);
        return;
    case kKeyEnter:
        // With command held, Enter puts a line break inside the paragraph; without it, the
        // paragraph is split. Each has its own permission.
        if (command ? allowLineBreak : allowNewParagraph) {
            deleteSelection(true);
            if (command)
                insertChar('\n', 1);
            else
                splitParagraph();
        } else {
            finished = true;
        }
        collapseSelection(true);
        return;
    case kKeyHome:
    case kKeyEnd: {
        const bool home = code == kKeyHome;
        CTextLine* target = command ? (home ? firstLine() : lastLine()) : lineOf(caret);
        moveCaretToX(target, caret, true, true, home ? 0.0 : viewWidth);
        break;
    }
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyUp:
    case kKeyDown: {
        const int32_t n = code == kKeyPageUp ? -10 : code == kKeyPageDown ? 10 : code == kKeyUp ? -1 : 1;
        CTextLine* l = lineOf(caret);
        // On the first line, moving up goes to the line's start, and on the last, moving down goes
        // to its end; these set a new preferredX. Other vertical moves keep the old one, so the
        // caret returns to its column after crossing a short line.
        if (n < 0 && !l->prev)
            moveCaretToX(l, caret, true, true, 0.0);
        else if (n > 0 && !l->next)
            moveCaretToX(l, caret, true, true, viewWidth);
        else
            moveCaretToX(lineOffset(l, n), caret, true, false, caret.preferredX);
        break;
    }
    case kKeyLeft:
    case kKeyRight: {
        int32_t n = code == kKeyLeft ? -1 : 1;
        if (command)
            n = wordJump(caret, n);
        // An index outside the paragraph is fine here, as setPosition carries it into the
        // neighbouring one. Moving left uses stickBack so that an index between characters goes
        // back rather than returning to where it began.
        setPosition(paragraphOf(caret), caret.pos + n, caret, true, true, n < 0);
        caretVisible = true;
        break;
    }
    case kKeySelectAll:
        selectAll(true);
        // The shared end would collapse the selection just made.
        moved = false;
        break;
    case kKeyCut:
        // Must come before the deletion, which empties the selection that copy reads.
        copy();
        deleteSelection(true);
        moved = false;
        break;
    case kKeyCopy:
        copy();
        moved = false;
        break;
    case kKeyPaste:
        deleteSelection(true);
        paste();
        if (owner)
            owner->repaintAllText();
        moved = false;
        break;
    default:
        moved = false;
        break;
    }
    if (!moved)
        return;
    if (shift)
        extendSelection(caret);
    else
        collapseSelection(true);
}

// ---------------------------------------------------------------- caret and editing state

void CTextWrapper::beginEditing(bool selectAllText, bool armSelectAllOnClick)
{
    caretVisible = true;
    caretHold = true;
    editCancelled = false;
    repaintCaretRect(caret);
    if (selectAllText && !isReadOnly) {
        selectAllOnClick = armSelectAllOnClick;
        selectAll(true);
    }
}

void CTextWrapper::endEditing()
{
    // Hidden first, so that the repaint at the old place erases the caret before its position is
    // reset. editCancelled is left as it is until the next beginEditing, so it can still be read
    // afterwards.
    caretVisible = false;
    caretHold = false;
    repaintCaretRect(caret);
    caret = CTextPosition {-1.0, 0, 0.0, 0.0};
    collapseSelection(true);
}

void CTextWrapper::blinkCaret()
{
    // The first tick after a key or the start of editing only clears the hold, so the caret does
    // not vanish right after it moved.
    if (caretHold)
        caretHold = false;
    else
        caretVisible = !caretVisible;
    repaintCaretRect(caret);
}

// Works out the caret's height, x and preferredX again from its paragraph and index. The selection
// is left alone.
void CTextWrapper::refreshCaret()
{
    if (!lineOf(caret))
        return;
    repaintCaretRect(caret);
    setPosition(paragraphOf(caret), caret.pos, caret, false, true, false);
    repaintCaretRect(caret);
}

// ---------------------------------------------------------------- pointer

void CTextWrapper::trackPointer(bool extend, double x, double y)
{
    updateLayout();
    // Hovering needs the pointer within the view's width. Extending the selection below looks at
    // the height alone, so a drag past either side still reaches the line's start or end.
    const CTextLine* l = x < 0.0 || x > viewWidth ? nullptr : lineAt(false, y);
    if (isParagraphHoverable) {
        int32_t hovered = l ? l->paragraphIndex : -1;
        if (hovered >= 0 && paragraphAt(hovered).isUnavailable)
            hovered = -1;
        if (hovered != hoveredParagraph) {
            // Either index may be -1 for no paragraph, so repaintBand has to accept that value.
            repaintBand(hoveredParagraph);
            hoveredParagraph = hovered;
            repaintBand(hoveredParagraph);
        }
    }
    if (!extend || selectAllOnClick)
        return;
    if (const CTextLine* at = lineAt(false, y)) {
        // Starts from the old end to keep its preferredX. Only the selection's end follows the
        // pointer; the caret stays where it was.
        CTextPosition end = selectionEnd;
        hitTest(*at, x, end.pos, end.x);
        end.lineY = at->startY;
        extendSelection(end);
    }
}

// Does nothing off the lines or on an unavailable paragraph. While selectAllOnClick is set, the
// whole text is selected again after the caret is placed.
void CTextWrapper::placeCaretAt(bool selectAllText, double x, double y)
{
    const CTextLine* l = lineAt(false, y);
    if (!l || paragraphAt(l->paragraphIndex).isUnavailable)
        return;
    if (!isReadOnly) {
        if (selectAllText) {
            selectAll(true);
        } else {
            repaintCaretRect(caret);
            hitTest(*l, x, caret.pos, caret.x);
            caret.lineY = l->startY;
            caret.preferredX = caret.x;
            repaintCaretRect(caret);
            collapseSelection(true);
        }
    }
    if (selectAllOnClick)
        selectAll(true);
}

// Picks the paragraph at this height unless it is a separator. It also uses up selectAllOnClick:
// the text is selected once more, and from then on trackPointer can extend the selection.
void CTextWrapper::selectParagraphAt(double, double y)
{
    const CTextLine* l = lineAt(false, y);
    if (!l || paragraphAt(l->paragraphIndex).isUnavailable)
        return;
    const CTextLine* any = lineAt(true, y);
    if (any && !isSeparator(any->paragraphIndex))
        setSelectedParagraph(any->paragraphIndex);
    if (selectAllOnClick) {
        selectAllOnClick = false;
        selectAll(true);
    }
}

} // namespace dax
