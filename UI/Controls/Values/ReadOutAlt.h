#pragma once
// CReadOutAlt ("ui:readout-alt"): a one-line control that shows the value of
// a UI parameter as text and lets the user type a new one in place. It is a
// plain view, not a text view: it lays out and draws the glyphs of its line
// itself from the regular style of a bitmap font, and keeps its own caret,
// selection and undo history grouped by words (ReadOutAltEditing.cpp). The
// typed text goes to the parameter when the readout loses the focus with a
// text other than the one it had on focus (Return, Tab, a click elsewhere),
// or at once for a paste through the copy/paste pop-up; Escape puts back the
// text of the first key press. A line wider than the view is drawn right-
// aligned; without the focus its hidden start is replaced by three dots.
//
// Every change of the text goes through setEditText, which keeps only
// "accept-chars" and cuts at "max-paragraph-length". Readouts of one
// "tab-group" are listed in a value list under the root view, and Tab moves
// the focus along it. An update of the parameter while the readout has the
// focus keeps the typed text (the update shows once the focus is gone).
//
// Ownership: the readout owns its texts, glyph positions, undo history and
// the glyph layer list of the frame; the parameter child belongs to the
// tree, the font to the shared tree, the prepared layers to the window's
// pool. Threads: the user-interface thread, except drawContent, which render
// threads run for several tiles at once; it reads only the glyph layer list
// and the region rectangles that the user-interface thread wrote before.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/RBTree.h"
#include "Core/Objects/Target.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/View/View.h"

#include <vector>

namespace dax {

class CFontObject;
class CGlobalSettings;
class CUIParam;
struct PreparedLayer;

class CReadOutAlt : public CView, public CUIParamUpdateHandler {
public:
    struct UndoEntry {
        int32_t caret = -1;
        CString text;
    };
    struct GlyphLayer {
        int32_t x = 0;
        int32_t y = 0;
        PreparedLayer* layer = nullptr;
    };

    CReadOutAlt() = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void detachFromParent() override;
    ErrorChain* onBlur() override;
    ErrorChain* onFocus(CAttrMap& args) override;
    ErrorChain* onKeyPress(CAttrMap& args) override;
    ErrorChain* onMouseEnter() override;
    ErrorChain* onMouseExit() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    void drawContent(RenderTile& tile) override;
    bool prepareContent() override;
    ErrorChain* updateCompactSize() override;

    // Direct-mode hooks of the parameter child.
    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    ErrorChain* onUIParamChange(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;

    virtual ErrorChain* attrElement(CAttrValue& value);
    virtual ErrorChain* attrFontName(CAttrValue& value);
    virtual ErrorChain* attrTextAlignment(CAttrValue& value);
    virtual ErrorChain* attrTextAlignmentV(CAttrValue& value);
    virtual ErrorChain* attrTextColor(CAttrValue& value);
    virtual ErrorChain* attrTitle(CAttrValue& value);
    virtual ErrorChain* onCopy();
    virtual ErrorChain* onCursorTimer();
    virtual ErrorChain* onPaste();
    virtual ErrorChain* onVirtualKeyboardPress(CAttrMap& args);

    static void initClassInfo(CClassInfo& info);

    // ---- the shown text ----
    ErrorChain* handleUIParam();
    ErrorChain* setElement(int32_t value);
    ErrorChain* updateDisabled();
    // The one way editText changes: filtered, cut, laid out, repainted.
    ErrorChain* setEditText(const CString& text);
    CString filterText(const CString& text) const;
    void layoutText();
    ErrorChain* updateSize();
    // The parameter's text of the shown element (empty without one).
    CString parameterText();
    double pixelScale() const;

    // ---- editing (ReadOutAltEditing.cpp) ----
    void setCaret(int32_t pos, int32_t anchor, int32_t end, bool keepScroll);
    void updateCaret(bool forceRepaint);
    void updateSelectionRect();
    void pushUndo();
    void stepUndo(int32_t direction);
    void restoreUndoListAtFirstKey();
    int32_t findWordStart(int32_t pos, int32_t direction) const;
    ErrorChain* commitText();
    ErrorChain* releaseFocus();
    ErrorChain* focusNextInTabGroup(bool backwards);
    bool hasSelection() const { return selAnchor >= 0 && selEnd >= 0 && selAnchor != selEnd; }
    // x of a character position from the line start, before scrolling.
    double glyphXAt(int32_t pos) const;
    int32_t hitTest(double x) const;

    // Fields, in record order.
    CUIParam* uiParam = nullptr;
    int32_t element = -1;
    CTarget<CGlobalSettings> globalSettings;
    CFontObject* font = nullptr;
    int32_t caretRegion = 0;
    int32_t selectionRegion = 0;
    int32_t textRegion = 0;
    CString editText;
    CString textAtFocus;
    int32_t caretPos = -1;
    int32_t selAnchor = -1;
    int32_t selEnd = -1;
    bool caretVisible = true;
    bool caretBlinkSkip = false;
    ViewRect caretRect;
    ViewRect selectionRect;
    CInlineArray<double, 8> glyphX;
    double textWidth = 0.0;
    double lineHeight = 0.0;
    double textOriginX = 0.0;
    double textTop = 0.0;
    double baselineY = 0.0;
    double clipLeft = 0.0;
    double scrollX = 0.0;
    int8_t alignH = -1;
    int8_t alignV = -1;
    double lastPixelScale = 0.0;
    CIntSet acceptChars;
    CString wordBreakChars;
    int32_t maxParagraphLength = -1;
    bool selectAllOnFocus = false;
    bool virtualKeyboardAllowed = false;
    bool hasSharedAttribute = false;
    CString tabGroupList;
    std::vector<UndoEntry> undoList;
    int32_t undoCurrent = -1;
    std::vector<UndoEntry> undoListAtFirstKey;
    int32_t undoCurrentAtFirstKey = -1;
    bool hasFocus = false;
    bool isHovered = false;
    bool isMouseDown = false;
    bool ignoreFocusClick = false;
    bool undoBoundaryPending = false;
    bool freshFocus = false;
    bool virtualKeyboardRequested = false;
    CInlineArray<GlyphLayer, 4> glyphLayers;

private:
    ErrorChain* fail(ErrorChain* e);
    ErrorChain* joinTabGroup();
    bool virtualKeyboardShown();
    CString cursorTimerName();
    void moveCaret(int32_t pos);
    void insertText(const CString& text, bool startsWord, int32_t selMin, int32_t selMax, bool hadSelection);
    ErrorChain* editKey(int32_t code, bool ctrl, bool shift, int32_t selMin, int32_t selMax, bool hadSelection);
    void navigate(int32_t target, bool shift);
    void setColorSlot(const CString& name);
};

} // namespace dax
