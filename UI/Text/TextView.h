#pragma once
// CTextView (tag "ui:textview"): the framework's text view. One class is a
// label (one paragraph from "title"), a list (one paragraph per item of a
// dynamic list or a value list, with hover and selection bands, an active
// item prefix, an arrow on items that open a sub-list and a remove glyph),
// a block of formatted text from its content children, or an editor of its
// first paragraph ("is-read-only" false). Its CTextWrapper holds, lays out
// and edits the paragraphs. The view takes the key focus (TextViewFocus.cpp),
// answers keys, the mouse and the wheel (TextViewInput.cpp), and edits a
// list's paragraph in a temporary edit box or types from the on-screen
// keyboard (TextViewEditBox.cpp).
//
// The view sizes itself to its text (compact size, automatic height up to
// "max-text-height"), keeps its scroll ratios and offsets within the text,
// and draws in colour slots 0..5 (hover, selection, selected text, text,
// colour 1, colour 2): the pre-draw step turns the visible lines into
// prepared glyph layers (TextViewDrawing.cpp), and drawing a tile only reads
// them.
//
// Ownership: the view owns its wrapper and its draw records; fonts, images
// and lists belong to the trees. Threads: the user-interface thread, except
// drawContent, which render threads may run for several tiles at once; it
// reads what the pre-draw step prepared and writes nothing of the view.
#include "Core/Objects/Target.h"
#include "UI/Text/TextWrapper.h"
#include "UI/View/View.h"

namespace dax {

class CDynList;
class CGlobalSettings;
class CImage;
class CImageLayer;
class CValueList;

// One visible item of a line, ready to draw.
struct TextRunDrawRecord {
    static constexpr int32_t kMaxLayers = 8;
    double x0 = 0.0, x1 = 0.0; // window pixels
    int32_t px = 0, py = 0;
    PreparedLayer* layers[kMaxLayers] = {};
    int32_t layerCount = 0;
};

// One visible line, ready to draw.
struct TextLineDrawRecord : CDaxMemAllocator {
    double top = 0.0; // the line's slot key, view coordinates
    bool hasRule = false; // drawn whole
    CInlineArray<TextRunDrawRecord, 8> runs;
    bool showsArrow = false;
    int32_t arrowX = 0, arrowY = 0;
    PreparedLayer* arrowLayer = nullptr;
};

// A glyph layer prepared in one colour and opacity for one frame.
struct PreparedGlyph {
    const CImageLayer* layer = nullptr;
    const CColor* color = nullptr;
    double opacity = 0.0;
    PreparedLayer* prepared = nullptr;
    uint32_t frame = 0;
};

class CTextView : public CView, public CTextWrapperOwner {
public:
    // Colour slots of the view's table.
    enum ColorSlot : int32_t {
        kSlotHover = 0,
        kSlotSelect = 1,
        kSlotSelectText = 2,
        kSlotText = 3,
        kSlotText1 = 4,
        kSlotText2 = 5,
    };
    // Update region of the content.
    static constexpr int32_t kContentRegion = 1;

    CTextView() = default;
    ~CTextView() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void detachFromParent() override;
    ErrorChain* dumpViewTree(CObject* subject, int32_t level, const CStringList* extraLines) override;
    bool isTextView() const override { return true; }

    // ---- attributes ----
    virtual ErrorChain* attrFontName(CAttrValue& value);
    virtual ErrorChain* attrIsParagraphHoverable(CAttrValue& value);
    virtual ErrorChain* attrIsParagraphSelectable(CAttrValue& value);
    virtual ErrorChain* attrIsTextWrapped(CAttrValue& value);
    virtual ErrorChain* attrLineHeightModifier(CAttrValue& value);
    virtual ErrorChain* attrMaxTextHeight(CAttrValue& value);
    virtual ErrorChain* attrParagraphHoverColor(CAttrValue& value);
    virtual ErrorChain* attrParagraphSelectColor(CAttrValue& value);
    virtual ErrorChain* attrParagraphSelectTextColor(CAttrValue& value);
    virtual ErrorChain* attrParagraphSpacing(CAttrValue& value);
    virtual ErrorChain* attrTextAlignment(CAttrValue& value);
    virtual ErrorChain* attrTextAlignmentV(CAttrValue& value);
    virtual ErrorChain* attrTextColor(CAttrValue& value);
    virtual ErrorChain* attrTextColor1(CAttrValue& value);
    virtual ErrorChain* attrTextColor2(CAttrValue& value);
    virtual ErrorChain* attrTitle(CAttrValue& value);
    // ---- events ----
    virtual ErrorChain* onTextSourceUpdate();

    // ---- the key focus and the edit-box hand-off (TextViewFocus.cpp) ----
    ErrorChain* onFocus(CAttrMap& args) override;
    ErrorChain* onBlur() override;
    virtual ErrorChain* onAutoClick(CAttrMap& args);
    virtual ErrorChain* onCopy();
    virtual ErrorChain* onCursorTimer();
    virtual ErrorChain* onEditboxTextChanged(CAttrMap& args);
    virtual ErrorChain* onEditboxTimer();
    // Raises "text-changed" to the listeners.
    virtual ErrorChain* raiseTextChanged();
    // Keeps the selected paragraph on an existing, available paragraph (-1
    // when there is none); raiseEvent: "selected-paragraph-changed" first.
    ErrorChain* clampSelectedParagraph(bool raiseEvent);
    // Asks for an edit box over paragraph (-1: the selected one) at the next
    // view-area update; checkRename lets "editbox-can-rename-target" decide
    // first.
    ErrorChain* setEditedParagraph(int32_t paragraph, bool checkRename);
    // Asks the window to give the key focus to the view of that full name
    // (empty: to none).
    ErrorChain* changeKeyFocus(const CString& viewName, bool isTab);
    // Closes the open edit box, if any; "editbox-hidden" follows.
    void closeEditBox();
    // Closes an open pop-up and opens the sub-list of item of the bound
    // dynamic list, when it has one.
    ErrorChain* openSubListPopup(int32_t item, bool& opened);

    // ---- keys, mouse and wheel (TextViewInput.cpp) ----
    ErrorChain* onKeyPress(CAttrMap& args) override;
    ErrorChain* onMouseEnter() override;
    ErrorChain* onMouseExit() override;
    ErrorChain* onMouseTopExit() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseReleaseR(CAttrMap& args) override;
    ErrorChain* onMouseWheel(CAttrMap& args) override;
    virtual ErrorChain* onPaste();
    // Gives the key focus to the next (or previous) shown, enabled view of
    // the tab group, or opens its in-place edit.
    ErrorChain* moveFocusInTabGroup(bool backwards);

    // ---- the edit box and the on-screen keyboard (TextViewEditBox.cpp) ----
    // Opens the edit box over the paragraph asked for (the selected one for
    // -1); nothing opens without such a paragraph.
    ErrorChain* openEditBox();
    // Opens the keyboard pop-up, closing the one another view of the window
    // opened.
    ErrorChain* showVirtualKeyboard();
    // A key of the on-screen keyboard as a key press of the view.
    virtual ErrorChain* onVirtualKeyboardPress(CAttrMap& args);

    // Rebuilds the paragraphs from the bound dynamic list or value list,
    // touching only those that changed; raises "text-source-updated".
    ErrorChain* updateFromTextSource();

    // ---- sizing, scrolling, drawing (TextViewDrawing.cpp) ----
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    ErrorChain* updateCompactSize() override;
    ErrorChain* updateScrollRanges();
    ErrorChain* scrollToParagraph(bool onlyWhenBelowTop);
    void updateHighlightRegions();
    void placeRemoveGlyph(bool prepare);
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;
    CView* getScrollBar();

    // ---- what the wrapper asks of its view ----
    double textLayoutScale() override { return windowScale(); }
    void repaintTextRect(const ViewRect& rect) override;
    void repaintAllText() override { redraw(); }
    void queueTextRelayout() override;

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    int32_t contentRegion = kContentRegion;
    CTextWrapper* wrapper = nullptr;
    int32_t caretRegion = 0;
    double disabledParagraphOpacity = 0.0;
    bool doSendSameResult = false;
    bool doUpdateWhenFocused = false;
    CColor* hoverColor = nullptr;
    CColor* selectColor = nullptr;
    CColor* selectTextColor = nullptr;
    PreparedLayer* removeGlyphLayer = nullptr;
    int32_t removeGlyphRect[4] = {}; // x, y, width, height in window pixels
    CTarget<CDynList> dynListTarget;
    CImage* dynListArrow = nullptr;
    int32_t dynListId = 0;
    int32_t dynListParentId = -1;
    int32_t dynListParentItem = 0;
    double pendingHoverPoint[2] = {}; // window point; the pre-draw step tracks it
    CString fontName;
    CTarget<CGlobalSettings> globalSettings;
    bool editMarksShown = false;
    int32_t hoverRegion = 0;
    bool acceptEnter = false;
    bool editOnClick = false;
    bool editOnDoubleClick = false;
    bool editOnSingleClick = false;
    bool hasFocus = false;
    bool showsNoItems = false;
    bool selectAllOnFocus = false;
    bool textWrapped = false;
    bool virtualKeyboardAllowed = false;
    double measuredTextHeight = 0.0;
    int32_t maxParagraphLength = 0;
    double maxTextHeight = 0.0;
    CImage* removeGlyph = nullptr;
    int32_t lastSelectedParagraph = -1;
    double sourceReadyTime = 0.0;
    int32_t selectionRegion = 0;
    int32_t editMarkRegions[3] = {};
    CString separatorChar;
    CString tabGroupList;
    CTarget<CValueList> valueListTarget;
    CStringList sourceTexts;
    CString titleText;
    // The edit-box hand-off: the open box's full name, the paragraph asked
    // for and the one shown in it (-1: none), the delay timer's full name.
    CString textBeforeEdit;
    CString editBoxName;
    CString editDelayTimer;
    int32_t editRequestParagraph = -1;
    int32_t editedParagraph = -1;
    bool editBoxRequested = false;
    bool editResultReceived = false;
    bool virtualKeyboardRequested = false;
    // The pointer: the left button went down here, the remove glyph is
    // under it, the last press landed on the glyph.
    bool isMouseDown = false;
    bool removeGlyphHovered = false;
    bool removeGlyphPressed = false;
    // Draw records of the visible lines: the first drawItemCount are this
    // frame's; the others are kept for later frames.
    CInlineArray<TextLineDrawRecord*> drawItems;
    int32_t drawItemCount = 0;
    // A paragraph is selected (read by drawContent in place of the wrapper).
    bool hasSelectionBand = false;
    // Past the first kUncachedRuns runs of a frame, the glyphs' prepared
    // layers are shared: a page of text draws the same few glyphs thousands
    // of times (a table of kGlyphSlots, made when first needed).
    static constexpr int32_t kUncachedRuns = 64;
    static constexpr int32_t kGlyphSlots = 64;
    CInlineArray<PreparedGlyph, 1> preparedGlyphs;
    uint32_t preparedFrame = 0;
    int32_t preparedRuns = 0;

private:
    ErrorChain* joinTabGroup(const CString& group);
    bool virtualKeyboardShown();
    // The hovered paragraph, -1 when none or no longer there.
    int32_t validHoveredParagraph();
    // Raises "focus-lost" on the window at once, which ends an edit.
    ErrorChain* endEditByFocusLoss();
    void trackRemoveGlyph(double x, double y);
    ErrorChain* removeHoveredParagraph(double x, double y);
    ErrorChain* sendSelectionResult(int32_t selected);
    ErrorChain* restartClickEdit(bool clickOnSelected);
    // What the view-area update opens when asked: the edit box, then the
    // keyboard.
    ErrorChain* openRequestedPopups();
    void editBoxArguments(CAttrMap& args, int32_t index);
    CString cursorTimerName() const;
    ErrorChain* findRemoveGlyph();
    ErrorChain* gatherParagraphs();
    void setColorSlot(int32_t slot, const CString& name);
    ErrorChain* setSlotFromAttr(int32_t slot, CAttrValue& value);
    // The colour of a slot when the slot names a colour, else null.
    CColor* ownSlotColor(int32_t slot);
    void prepareLine(TextLineDrawRecord& record, const CTextLine& line, double visibleLeft, double visibleRight);
    CColor* itemColor(
        const CTextParagraph& paragraph, bool isSelected, const CTextChar& item, int32_t layerSlot, bool& isArrowColor);
    void prepareArrow(TextLineDrawRecord& record, const CTextLine& line, CColor* color);
    // The room the sub-list arrows take at the right, in window pixels: the
    // arrow as drawn at the window's scale and a gap before it, while any
    // item opens a sub-list; 0 otherwise.
    double arrowColumnWidth();
    PreparedLayer* prepareGlyphLayer(CImageLayer* layer, CColor* color, double opacity);
    TextLineDrawRecord& drawRecord(int32_t index);
    void freeDrawRecords();
};

} // namespace dax
