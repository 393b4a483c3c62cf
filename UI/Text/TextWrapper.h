#pragma once
// CTextWrapper: the paragraphs of one text view and everything done to them.
// It holds the paragraph texts with their inline mark-up ([B], [I], [C1],
// [C2], [SUP], [BR], [IMG=set#range:palette]), lays each paragraph out into
// lines of positioned glyphs and inline images for the view's fonts and
// display scale, stacks the lines, answers which line lies at a height, and
// keeps the active, selected and hovered paragraph. Its editing half keeps a
// caret and a text selection, turns key codes into edits, moves text to and
// from the clipboard and records undo snapshots (TextWrapperEditing.cpp).
//
// Work is deferred: a change only marks paragraphs (dirtyParagraphs) or the
// whole text (reparseAll, linesDirty); updateLayout does the marked work and
// returns at once when nothing is marked, so every reader calls it first.
// Repaints go through the owner (the view), in view coordinates.
//
// Ownership: the view owns one wrapper; the wrapper owns its paragraphs,
// their lines and its undo history; fonts and images belong to the shared
// tree. Threads: the user-interface thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "UI/View/ViewAreaUpdateHandler.h"

#include <cstdint>

namespace dax {

class CFont;
class CFontObject;
class CImage;
struct ErrorChain;

// One item of a line: a glyph of a font or an inline image.
struct CTextChar {
    int32_t colourIndex = 0; // 0 text colour, 1 colour C1, 2 colour C2
    CImage* image = nullptr;
    int32_t paletteIndex = -1; // into the paragraph's paletteNames
    double advance = 0.0;
    uint8_t isTintable = 1; // 0: an inline image in a palette colour of its own
    uint8_t isGlyph = 0;
    uint8_t isRule = 0; // the rule image, or after it on its line
    uint8_t isSpace = 0;
    int32_t textPos = 0; // in the laid-out text (an image: its "[")
    double shiftY = 0.0; // top of the item below the top of the line
};

struct CTextLine : CDaxMemAllocator {
    CInlineArray<CTextChar, 1> chars;
    double height = 0.0;
    double naturalHeight = 0.0; // before the line height modifier
    CTextLine* next = nullptr; // reading order, across paragraphs
    int32_t startPos = 0;
    int32_t paragraphIndex = 0;
    CTextLine* prev = nullptr;
    double x = 0.0;
    double startY = 0.0;
    double imageOffsetY = 0.0; // content moved down under a tall image
    double width = 0.0;
    double justifySpace = 0.0; // extra width after every space
};

struct CTextParagraph : CDaxMemAllocator {
    ~CTextParagraph();
    void freeLines();

    CStringList paletteNames; // colour names of the inline images
    double height = 0.0; // its lines together
    bool isUnavailable = false; // began with "[N/A]"
    CInlineArray<CTextLine*> lines;
    double startY = 0.0; // the paragraph spacing lies between this and the first line
    CString text; // shown and edited: prefix removed, cut to the limit
    CString sourceText; // as given
};

// A caret or selection end. Its paragraph is the line's at lineY.
struct CTextPosition {
    double lineY = -1.0; // -1000: no line
    int32_t pos = 0;
    double x = 0.0;
    double preferredX = 0.0; // kept while moving up and down
};

// A line of the map: key is the top of its slot.
struct CTextLineSlot {
    double key = 0.0;
    CTextLine* line = nullptr;
};

// A snapshot of the editor for undo.
struct CTextUndoSnapshot : CDaxMemAllocator {
    CTextPosition caret {-1.0, 0, 0.0, 0.0};
    int32_t lineIndex = -1; // lines before the caret's, -1 without one
    CStringList texts;
};

enum class TextAlignment : int32_t { centre = 0, left = 1, right = 2, justify = 3 };
enum class TextAlignmentV : int32_t { centre = 0, top = 1 };

// What the wrapper asks of the view that owns it.
class CTextWrapperOwner {
public:
    virtual ~CTextWrapperOwner() = default;
    // Display pixels per unit of the view's window.
    virtual double textLayoutScale() = 0;
    // A rectangle of the view (view coordinates) is to be drawn again; the
    // highlight regions are brought up to date first.
    virtual void repaintTextRect(const ViewRect& rect) = 0;
    // The whole view.
    virtual void repaintAllText() = 0;
    // The view's area is to be laid out again at the next update pass.
    virtual void queueTextRelayout() = 0;
};

class CTextWrapper : public CDaxMemAllocator {
public:
    // The texts of the two special items.
    static constexpr const char* kUnavailablePrefix = "[N/A]";
    static constexpr const char* kSeparatorText = "[IMG=is.button#HR:Action]";
    static constexpr int32_t kFaceCount = 5;
    static constexpr double kNoLine = -1000.0;

    explicit CTextWrapper(CTextWrapperOwner* textOwner);
    ~CTextWrapper();
    CTextWrapper(const CTextWrapper&) = delete;
    CTextWrapper& operator=(const CTextWrapper&) = delete;

    // ---- paragraphs ----
    int32_t addParagraph(const CString& text);
    // index is clamped to 0..count.
    void insertParagraph(int32_t index, const CString& text);
    // The texts from first on, at index.
    void insertParagraphs(int32_t index, const CStringList& texts, int32_t first);
    void setParagraphText(int32_t index, const CString& text);
    // False for an index out of range or a text equal to the shown one.
    bool updateParagraphText(int32_t index, const CString& text);
    // An index out of range is ignored.
    void removeParagraph(int32_t index);
    // count paragraphs from first (those in range).
    void removeParagraphs(int32_t first, int32_t count);
    void clear();
    int32_t paragraphCount() const { return paragraphs.count; }
    // The paragraph, or the empty nullParagraph for an index out of range.
    const CTextParagraph& paragraphAt(int32_t index) const;
    bool isSeparator(int32_t index) const;

    // ---- settings: each does nothing when the value is unchanged ----
    ErrorChain* setFontObject(const CFontObject* fontObject);
    void setTextWrapped(bool wrapped);
    void setTextAlignment(TextAlignment alignment);
    void setVerticalAlignment(TextAlignmentV alignment);
    void setViewWidth(double width);
    void setLineHeightModifier(double modifier);
    void setParagraphSpacing(double spacing);
    void setAvailableHeight(double height);
    void invalidate() { reparseAll = true; }

    // ---- layout and queries ----
    void updateLayout();
    void getTextSize(double& width, double& height);
    CTextLine* lineAt(bool anyParagraph, double y);
    bool isUnavailableAt(double y);
    // The lines, in reading order.
    CTextLine* firstLine();
    CTextLine* lastLine();
    // Description lines for the view's debug dump.
    void dump(CStringList& list);

    // ---- paragraph states ----
    void setActiveParagraph(int32_t index);
    bool setSelectedParagraph(int32_t index);
    void repaintParagraph(int32_t index);
    // The band of a paragraph: the whole width of the view, from its top to
    // the bottom of its last line.
    ViewRect paragraphBand(int32_t index) const;

    // ---- editing (TextWrapperEditing.cpp) ----
    void handleKey(int32_t code, bool command, bool shift, bool& finished);
    void beginEditing(bool selectAll, bool armSelectAllOnClick);
    void endEditing();
    void blinkCaret();
    void refreshCaret();
    void selectAll(bool moveCaret);
    void collapseSelection(bool repaintFirst);
    void extendSelection(const CTextPosition& position);
    void updateSelectionRects();
    void repaintSelection();
    bool isSelectionEmpty() const;
    void setAcceptChars(const CString& text);
    bool isCharAccepted(int32_t code) const;
    void insertChar(int32_t code, int32_t advance);
    void insertText(const CString& text, bool moveCaret);
    void splitParagraph();
    void deleteSelection(bool recordUndo);
    void deleteChars(const CTextPosition& position, int32_t count);
    void deleteRange(int32_t paraA, int32_t posA, int32_t paraB, int32_t posB, int32_t& para, int32_t& pos);
    void copy();
    void paste();
    void pushUndoState();
    void undo();
    void redo();
    void restoreUndoState(int32_t index);
    // Positions.
    void setPosition(
        int32_t paragraph, int32_t index, CTextPosition& position, bool repaint, bool updatePreferredX, bool stickBack);
    void moveCaretToX(CTextLine* line, CTextPosition& position, bool repaint, bool updatePreferredX, double x);
    CTextLine* lineOffset(CTextLine* line, int32_t count);
    int32_t wordJump(const CTextPosition& position, int32_t direction);
    void normalizePosition(int32_t& paragraph, int32_t& index) const;
    void orderPositions(int32_t& paraA, int32_t& posA, int32_t& paraB, int32_t& posB) const;
    // The paragraph of a position (-1 without a line).
    int32_t paragraphOf(const CTextPosition& position);
    // Pointer, in the coordinates of the laid-out text.
    void trackPointer(bool extend, double x, double y);
    void placeCaretAt(bool selectAllText, double x, double y);
    void selectParagraphAt(double x, double y);

    // ---- fields ----
    double margins[4] = {}; // left, right, top, bottom; the first two bound the text
    CInlineArray<CTextLineSlot> lineMap; // ascending keys
    int32_t maxParagraphLength = 0; // 0 or less: no limit
    CTextWrapperOwner* owner = nullptr;
    int32_t activeParagraph = -1;
    CString activeParagraphPrefix;
    double availableHeight = 0.0;
    CTextParagraph nullParagraph;
    const CFont* faces[kFaceCount] = {}; // bold, bold-italic, italic, regular, superscript
    bool linesDirty = false;
    bool allowNoParagraphs = false;
    bool isPassword = false;
    bool isTextWrapped = false;
    double layoutScale = 0.0;
    double lineHeightModifier = 0.0;
    double fontAscent = 0.0;
    double fontDescent = 0.0;
    double fontHeight = 0.0;
    bool reparseAll = false;
    double paragraphSpacing = 0.0;
    CInlineArray<CTextParagraph*> paragraphs;
    TextAlignment textAlignment = TextAlignment::centre;
    TextAlignmentV verticalAlignment = TextAlignmentV::top;
    double textHeight = 0.0;
    double textWidth = 0.0;
    CInlineArray<int32_t> dirtyParagraphs;
    double viewWidth = 0.0;
    // Editing.
    CTextPosition caret;
    bool caretVisible = false;
    bool caretHold = false;
    CInlineArray<CTextUndoSnapshot*> undoHistory;
    int32_t undoIndex = -1;
    int32_t hoveredParagraph = -1;
    bool editCancelled = false;
    CIntSet acceptChars; // empty: every code of 1..0xDFFF
    bool selectAllOnClick = false;
    bool allowLineBreak = true;
    bool allowNewParagraph = true;
    bool isParagraphHoverable = false;
    bool isParagraphSelectable = false;
    bool isReadOnly = false;
    ViewRect selectionRects[3]; // first line, the lines between, last line
    int32_t selectedParagraph = -1;
    CTextPosition selectionAnchor;
    CTextPosition selectionEnd;

private:
    void parseMarkup(int32_t index);
    void placeLines(double scale);
    void markDirty(int32_t index);
    void renumberLines(int32_t from);
    // count new empty paragraphs at index (clamped); returns where they are.
    int32_t openParagraphs(int32_t index, int32_t count);
    double ownerScale() const;
    // Editing helpers.
    void repaintRect(const ViewRect& rect);
    void repaintCaretRect(const CTextPosition& position);
    void repaintBand(int32_t index);
    CTextLine* lineOf(const CTextPosition& position);
    void hitTest(const CTextLine& line, double x, int32_t& index, double& reached) const;
    bool sameTexts(const CTextUndoSnapshot& snapshot) const;
    void clearUndoHistory(int32_t keep);
};

// The text without the style tags a text view reads ([B], [I], [C1], [C2],
// [SUP] and their closing tags): its words for a line that draws no styles,
// such as a caption. Any other bracket stays as it is.
CString textWithoutStyleTags(const CString& text);

} // namespace dax
