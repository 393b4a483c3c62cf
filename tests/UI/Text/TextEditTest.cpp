// The edit-box engine: caret moves, word jumps, deleting across paragraphs,
// the clipboard, accepted characters and the length limit, the special keys
// and undo, on fonts made in code.
#include "TextTestSupport.h"

#include "Core/App/Clipboard.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Platform/WindowInput.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace dax::platform;
using namespace daxtest;

namespace {

using Texts = std::vector<std::string>;

// An editor holding texts, the caret at index pos of paragraph para.
struct Editor : WrapperFixture {
    // An Editor({""}) still gets one paragraph, an empty one, so the default caret at paragraph 0,
    // index 0 has a place to stand.
    explicit Editor(std::initializer_list<const char*> paragraphs, int32_t para = 0, int32_t pos = 0)
    {
        for (const char* p : paragraphs)
            wrapper.addParagraph(CString(p));
        caretTo(para, pos);
    }
    // The third argument of setPosition names the position to move, here the caret. The collapse
    // has to follow, since an earlier selection could otherwise stay open and the next key would
    // act on it. A test that wants a selection moves selectionEnd afterwards.
    void caretTo(int32_t para, int32_t pos)
    {
        wrapper.setPosition(para, pos, wrapper.caret, false, true, false);
        wrapper.collapseSelection(false);
    }
    int32_t caretParagraph() { return wrapper.paragraphOf(wrapper.caret); }
};

// Returns UTF-8 so that results compare with plain literals. The clipboard outlives the editor
// that filled it, so a test that pastes sets the text itself first.
std::string clipboard()
{
    CString text;
    getClipboardText(text);
    return utf8(text);
}

} // namespace

TEST(TextEdit, WordJumpsStopAtSpaces)
{
    Editor e({"hello world"});
    // Going right stops at the end of a word: index 5, before the space, then 11, the end of the
    // text. Going left stops at a word's start, so from 11 it lands on 6, after the space.
    e.key(kKeyRight, /*command=*/true);
    EXPECT_EQ(e.wrapper.caret.pos, 5);
    e.key(kKeyRight, /*command=*/true);
    EXPECT_EQ(e.wrapper.caret.pos, 11);
    e.key(kKeyLeft, /*command=*/true);
    EXPECT_EQ(e.wrapper.caret.pos, 6);
    // Six characters of advance 10 stand left of the caret.
    EXPECT_DOUBLE_EQ(e.wrapper.caret.x, 60.0);
}

TEST(TextEdit, BackspaceAtAParagraphStartJoinsItToThePreviousOne)
{
    Editor e({"ab", "cd"}, 1, 0);
    e.key(kKeyBackspace);
    EXPECT_EQ(e.texts(), (Texts {"abcd"}));
    // The caret stays at the seam: index 2 is the old length of "ab", the first character of "cd"
    // now following it.
    EXPECT_EQ(e.wrapper.caret.pos, 2);
    EXPECT_EQ(e.caretParagraph(), 0);
    // Delete at the end of the last paragraph removes nothing.
    e.key(kKeyEnd);
    e.key(kKeyDelete);
    EXPECT_EQ(e.texts(), (Texts {"abcd"}));
}

TEST(TextEdit, CopyAcrossParagraphsMarksLineBreaksAndPastesBack)
{
    Editor e({"a\nb", "cd"});
    e.key(kKeySelectAll);
    e.key(kKeyCopy);
    // A line feed inside a paragraph is written as [BR] and the gap between paragraphs as CR LF,
    // so a paste can tell the two apart.
    EXPECT_EQ(clipboard(), "a[BR]b\r\ncd");
    // Within one paragraph the raw line feed is kept.
    e.caretTo(0, 0);
    // Moves only the selection's end and leaves the caret at 0, which selects the three characters
    // of "a\nb".
    e.wrapper.setPosition(0, 3, e.wrapper.selectionEnd, false, false, false);
    e.key(kKeyCopy);
    EXPECT_EQ(clipboard(), "a\nb");

    // The last copy left a raw line feed on the clipboard, which a paste would take as a paragraph
    // break. The marked form is set again to test the way back.
    setClipboardText(CString("a[BR]b\r\ncd"));
    Editor pasted({""});
    pasted.key(kKeyPaste);
    EXPECT_EQ(pasted.texts(), (Texts {"a\nb", "cd"}));
    EXPECT_EQ(pasted.caretParagraph(), 1);
    EXPECT_EQ(pasted.wrapper.caret.pos, 2);
}

TEST(TextEdit, PastedLinesBecomeParagraphsAndEmptyLinesNone)
{
    struct Case {
        const char* clip;
        Texts result;
    };
    // Line ends only separate pieces that hold text, so a run of three counts as one break. The
    // lone "\n" adds nothing and leaves the editor's own empty paragraph.
    const Case cases[] = {
        {"x\r\ny", {"x", "y"}},
        {"x\n\n\ny", {"x", "y"}},
        {"one", {"one"}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        setClipboardText(CString(c.clip));
        Editor e({""});
        e.key(kKeyPaste);
        EXPECT_EQ(e.texts(), c.result) << c.clip;
    }
}

TEST(TextEdit, PasteDropsCodesNoKeyCouldType)
{
    // A code above 0xDFFF (here U+1F600) is dropped as typing drops it,
    // whatever the accepted characters.
    CString text("a");
    strAppendCodePoint(text, char32_t(0x1F600));
    text += "b";
    setClipboardText(text);
    Editor e({""});
    e.key(kKeyPaste);
    EXPECT_EQ(e.texts(), (Texts {"ab"}));
    // The same code sent as a key press must be refused too, so typing and pasting share one rule.
    e.key(0x1F600);
    EXPECT_EQ(e.texts(), (Texts {"ab"}));
}

TEST(TextEdit, AcceptedCharactersFilterTypingAndPasting)
{
    Editor e({""});
    e.wrapper.setAcceptChars(CString("0123456789"));
    e.type("1a2");
    EXPECT_EQ(e.texts(), (Texts {"12"}));
    // Of this text 3, 4 and 5 pass the filter and are appended to "12". The line feed is filtered
    // before it can split the paragraph.
    setClipboardText(CString("3b4\n5"));
    e.key(kKeyPaste);
    // The line feed is not accepted: one paragraph.
    EXPECT_EQ(e.texts(), (Texts {"12345"}));
}

TEST(TextEdit, LengthLimitStopsTypingAndCutsPastes)
{
    Editor full({"abcde"}, 0, 5);
    full.wrapper.maxParagraphLength = 5;
    full.type("f");
    EXPECT_EQ(full.texts(), (Texts {"abcde"}));
    // One place is left below the limit of 5, so the paste is cut to "x" instead of being refused
    // whole, and the caret stops after it at index 5.
    Editor room({"abcd"}, 0, 4);
    room.wrapper.maxParagraphLength = 5;
    setClipboardText(CString("xyz"));
    room.key(kKeyPaste);
    EXPECT_EQ(room.texts(), (Texts {"abcdx"}));
    EXPECT_EQ(room.wrapper.caret.pos, 5);
}

TEST(TextEdit, SpecialKeysEndOrChangeTheEdit)
{
    struct Case {
        const char* name;
        int32_t code;
        bool command;
        bool allowNewParagraph;
        bool allowLineBreak;
        Texts result;
        bool finished;
        bool cancelled;
    };
    // Enter asks allowNewParagraph and Ctrl+Enter asks allowLineBreak. Where the flag is set the
    // key inserts its break at the caret, index 2, and otherwise it ends the edit with the text
    // unchanged. Escape ends it as well but also marks it cancelled. The text is not restored
    // here: that is left to the view.
    const Case cases[] = {
        {"Enter splits", kKeyEnter, false, true, true, {"ab", "cd"}, false, false},
        {"Enter ends", kKeyEnter, false, false, true, {"abcd"}, true, false},
        {"Ctrl+Enter breaks the line", kKeyEnter, true, false, true, {"ab\ncd"}, false, false},
        {"Ctrl+Enter ends", kKeyEnter, true, true, false, {"abcd"}, true, false},
        {"Escape", kKeyEscape, false, true, true, {"abcd"}, true, true},
        {"Tab", kKeyTab, false, true, true, {"ab    cd"}, false, false},
    };
    for (const Case& c : cases) {
        Editor e({"abcd"}, 0, 2);
        e.wrapper.allowNewParagraph = c.allowNewParagraph;
        e.wrapper.allowLineBreak = c.allowLineBreak;
        e.key(c.code, c.command);
        EXPECT_EQ(e.texts(), c.result) << c.name;
        EXPECT_EQ(e.finished, c.finished) << c.name;
        EXPECT_EQ(e.wrapper.editCancelled, c.cancelled) << c.name;
    }
}

TEST(TextEdit, UpAndDownKeepTheColumnAcrossShortLines)
{
    Editor e({"abcdefgh", "ab", "abcdefgh"}, 0, 6);
    e.key(kKeyDown);
    EXPECT_EQ(e.caretParagraph(), 1);
    // "ab" has no column 6, so the caret is held at its end, index 2. The wanted column is
    // remembered apart from the caret, which is why the next Down returns to 6.
    EXPECT_EQ(e.wrapper.caret.pos, 2);
    e.key(kKeyDown);
    EXPECT_EQ(e.caretParagraph(), 2);
    EXPECT_EQ(e.wrapper.caret.pos, 6);
    // Down from the last line goes to its end, Up from the first to its start.
    e.key(kKeyDown);
    EXPECT_EQ(e.wrapper.caret.pos, 8);
    e.caretTo(0, 4);
    e.key(kKeyUp);
    EXPECT_EQ(e.wrapper.caret.pos, 0);
    EXPECT_EQ(e.caretParagraph(), 0);
}

TEST(TextEdit, LeftOnAWrappedLineStaysOnIt)
{
    Editor e({""});
    e.wrapper.setTextWrapped(true);
    e.wrapper.updateParagraphText(0, CString("aaaa bbbb cccc"));
    e.caretTo(0, 12);
    // The wrap puts "cccc", indices 10 to 13, on the second line. Index 12 is therefore at x 20 on
    // it, and index 11 at x 10.
    const double secondLine = e.wrapper.paragraphAt(0).lines[1]->startY;
    EXPECT_DOUBLE_EQ(e.wrapper.caret.lineY, secondLine);
    e.key(kKeyLeft);
    EXPECT_EQ(e.wrapper.caret.pos, 11);
    EXPECT_DOUBLE_EQ(e.wrapper.caret.lineY, secondLine);
    EXPECT_DOUBLE_EQ(e.wrapper.caret.x, 10.0);
    e.key(kKeyLeft);
    EXPECT_EQ(e.wrapper.caret.pos, 10);
    EXPECT_DOUBLE_EQ(e.wrapper.caret.lineY, secondLine);
    // Past the line's start the caret sticks to the last item of the line
    // above.
    e.key(kKeyLeft);
    // Index 9, the space at the wrap, is passed over: the caret goes from 10 straight to 8, before
    // the last "b".
    EXPECT_EQ(e.wrapper.caret.pos, 8);
    EXPECT_LT(e.wrapper.caret.lineY, secondLine);
}

TEST(TextEdit, RedoReturnsToTheTextBeforeTheUndo)
{
    Editor e({""});
    e.type("one two");
    // Undo takes back a word, not a single character: " two" goes in one step.
    e.key(kKeyUndo);
    EXPECT_EQ(e.texts(), (Texts {"one"}));
    e.key(kKeyRedo);
    EXPECT_EQ(e.texts(), (Texts {"one two"}));
    e.key(kKeyUndo);
    e.key(kKeyUndo);
    // Two undos end where one did, at "one" and not at the empty text, and two redos likewise end
    // at the full text.
    EXPECT_EQ(e.texts(), (Texts {"one"}));
    e.key(kKeyRedo);
    e.key(kKeyRedo);
    EXPECT_EQ(e.texts(), (Texts {"one two"}));
    EXPECT_GT(e.owner.fullRepaints, 0);
}

TEST(TextEdit, UndoStepsThroughDeletionsAndRestoresTheCaret)
{
    Editor e({"abc def"}, 0, 7);
    // With command held, Backspace removes back to the start of the word, from index 7 to 4, and
    // keeps the space.
    e.key(kKeyBackspace, /*command=*/true);
    EXPECT_EQ(e.texts(), (Texts {"abc "}));
    e.key(kKeyUndo);
    EXPECT_EQ(e.texts(), (Texts {"abc def"}));
    EXPECT_EQ(e.wrapper.caret.pos, 7);
    // A change after an undo drops what could be redone.
    e.type("x");
    // Typing "x" and deleting it brings the text back to "abc def". If the undone deletion could
    // still be redone, the next key would leave "abc ".
    e.key(kKeyBackspace);
    e.key(kKeyRedo);
    EXPECT_EQ(e.texts(), (Texts {"abc def"}));
}

TEST(TextEdit, CutRemovesTheSelectionAndReadOnlyTakesNoKey)
{
    Editor e({"hello"});
    e.key(kKeySelectAll);
    e.key(kKeyCut);
    EXPECT_EQ(clipboard(), "hello");
    EXPECT_EQ(e.texts(), (Texts {""}));

    Editor r({"hello"});
    r.wrapper.isReadOnly = true;
    r.type("x");
    r.key(kKeySelectAll);
    EXPECT_EQ(r.texts(), (Texts {"hello"}));
    // Select-all is refused along with typing, so no selection rectangle may have any width.
    for (const ViewRect& rect : r.wrapper.selectionRects)
        EXPECT_DOUBLE_EQ(rect.width, 0.0);
    // Selecting paragraphs by pointer still works.
    r.wrapper.isParagraphSelectable = true;
    r.wrapper.selectParagraphAt(0.0, 1.0);
    EXPECT_EQ(r.wrapper.selectedParagraph, 0);
}

TEST(TextEdit, ShiftMovesExtendTheSelectionAcrossLines)
{
    Editor e({"abc", "defg"}, 0, 1);
    e.key(kKeyDown, false, /*shift=*/true);
    e.key(kKeyRight, false, /*shift=*/true);
    const ViewRect* r = e.wrapper.selectionRects;
    // The selection runs from index 1 of "abc" to index 2 of "defg". Its first rectangle starts
    // after "a" at x 10 and reaches x 100, well past the text's end at 30. The last one covers two
    // characters, 20 wide, plus 1.
    EXPECT_DOUBLE_EQ(r[0].x, 10.0);
    EXPECT_DOUBLE_EQ(r[0].width, 90.0);
    EXPECT_DOUBLE_EQ(r[2].x, 0.0);
    EXPECT_DOUBLE_EQ(r[2].width, 21.0);
    e.key(kKeyCopy);
    EXPECT_EQ(clipboard(), "bc\r\nde");
    e.key(kKeyBackspace);
    // Deleting a selection that spans paragraphs joins what is left on either side, "a" and "fg".
    EXPECT_EQ(e.texts(), (Texts {"afg"}));
}

TEST(TextEdit, PointerHoversSelectsAndPlacesTheCaret)
{
    Editor e({"abc", "[N/A]def", "ghi"});
    e.wrapper.isParagraphHoverable = true;
    e.wrapper.isParagraphSelectable = true;
    const double second = e.wrapper.paragraphAt(1).lines[0]->startY + 1.0;
    const double third = e.wrapper.paragraphAt(2).lines[0]->startY + 1.0;
    e.wrapper.trackPointer(false, 5.0, third);
    EXPECT_EQ(e.wrapper.hoveredParagraph, 2);
    e.wrapper.trackPointer(false, 5.0, second);
    // A paragraph marked [N/A] cannot be hovered, and moving onto it also clears the hover left on
    // paragraph 2.
    EXPECT_EQ(e.wrapper.hoveredParagraph, -1);
    e.wrapper.trackPointer(false, 101.0, third);
    EXPECT_EQ(e.wrapper.hoveredParagraph, -1);
    // The caret goes to the nearer character edge: 16 is closer to 20 than to 10, hence index 2.
    e.wrapper.placeCaretAt(false, 16.0, third);
    EXPECT_EQ(e.caretParagraph(), 2);
    EXPECT_EQ(e.wrapper.caret.pos, 2);
    EXPECT_DOUBLE_EQ(e.wrapper.caret.x, 20.0);
    // With true as first argument the pointer drags: the selection runs from the caret at x 20
    // back to 0.
    e.wrapper.trackPointer(true, 1.0, third);
    EXPECT_DOUBLE_EQ(e.wrapper.selectionRects[0].x, 0.0);
    EXPECT_DOUBLE_EQ(e.wrapper.selectionRects[0].width, 21.0);
}

TEST(TextEdit, LongMultiLinePastesAndTheirDeletionAreOneChangeEach)
{
    // A paste of many lines, and deleting them again, each lay the text out
    // and repaint a few times, not once per line.
    std::string many;
    for (int32_t i = 0; i < 2000; ++i)
        many += "line " + std::to_string(i) + "\n";
    setClipboardText(CString(many.c_str()));
    Editor e({"head:tail"}, 0, 5);
    // Cleared so that the count below covers the paste alone.
    e.owner.repaints.clear();
    e.key(kKeyPaste);
    // The empty line at the end makes no paragraph: the tail follows the
    // last line.
    ASSERT_EQ(e.wrapper.paragraphCount(), 2000);
    EXPECT_EQ(e.texts().front(), "head:line 0");
    EXPECT_EQ(e.texts()[1], "line 1");
    EXPECT_EQ(e.texts().back(), "line 1999tail");
    EXPECT_EQ(e.caretParagraph(), 1999);
    EXPECT_EQ(e.wrapper.caret.pos, 9);
    // The bound is loose on purpose of scale: one repaint per line would give about 2000.
    EXPECT_LT(e.owner.repaints.size(), 40u);
    e.key(kKeySelectAll);
    e.owner.repaints.clear();
    e.key(kKeyDelete);
    EXPECT_EQ(e.texts(), (Texts {""}));
    EXPECT_LT(e.owner.repaints.size(), 40u);
}
