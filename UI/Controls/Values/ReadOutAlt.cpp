/*
 * Shows one parameter element as a line of text that it measures and draws glyph by glyph. A
 * parameter change passes through handleUIParam into the "title" attribute and from there to
 * setEditText, which filters the text and has layoutText compute glyph positions; prepareContent
 * turns those into image layers and drawContent puts them on a tile. editText, glyphX and the
 * origin fields are shared along this path, so a change of text, font, alignment or area has to
 * run layoutText before the next prepareContent.
 */
#include "UI/Controls/Values/ReadOutAlt.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Core/Text/StringList.h"
#include "Other/Font.h"
#include "Other/ImageLayer.h"
#include "Other/LinearBitmap.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/View/PlacementGraph.h"
#include "UI/View/PreparedLayer.h"
#include "UI/Text/TextEditServices.h"
#include "UI/Resources/FontObject.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

constexpr char32_t kLastChar = 0xDFFF;

// Halves away from zero, after quantising to 1/128 pixel.
int32_t pixelOf(double x)
{
    // Quantising first keeps a tiny error from changing the pixel: 10.498 becomes 1344/128 = 10.5
    // and rounds to 11, as an exact 10.5 would, where rounding directly gives 10.
    return roundHalfAwayToInt32(double(roundHalfAwayToInt64(x * 128.0)) / 128.0);
}

// The first layer of a code's glyph, else of "?" (63); null when neither.
const CImageLayer* glyphOf(const CFont& font, char32_t code, bool& substituted)
{
    substituted = false;
    if (int64_t(code) < font.imageCount())
        if (const CImage* image = font.imageAt(int32_t(code)))
            if (const CImageLayer* layer = image->layer(0))
                return layer;
    substituted = true;
    const CImage* q = font.imageCount() >= 64 ? font.imageAt(63) : nullptr;
    return q ? q->layer(0) : nullptr;
}

double advanceOf(const CImageLayer& glyph, double scale)
{
    // The stored advance belongs to the glyph's own scale: 12 at glyph scale 2 is 6 pixels at
    // scale 1.
    return glyph.advance * scale / glyph.scale;
}

} // namespace

void CReadOutAlt::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetAttr(info, "element", DAX_ATTR_THUNK(CReadOutAlt, attrElement));
    classInfoSetAttr(info, "font-name", DAX_ATTR_THUNK(CReadOutAlt, attrFontName));
    classInfoSetAttr(info, "text-alignment", DAX_ATTR_THUNK(CReadOutAlt, attrTextAlignment));
    classInfoSetAttr(info, "text-alignment-v", DAX_ATTR_THUNK(CReadOutAlt, attrTextAlignmentV));
    classInfoSetAttr(info, "text-color", DAX_ATTR_THUNK(CReadOutAlt, attrTextColor));
    classInfoSetAttr(info, "title", DAX_ATTR_THUNK(CReadOutAlt, attrTitle));
    classInfoSetEvent(info, "copy", DAX_EVENT_THUNK(CReadOutAlt, onCopy));
    classInfoSetEvent(info, "cursor-timer", DAX_EVENT_THUNK(CReadOutAlt, onCursorTimer));
    classInfoSetEvent(info, "paste", DAX_EVENT_THUNK(CReadOutAlt, onPaste));
    classInfoSetEventWithArgs(info, "virtual-keyboard-press", DAX_EVENT_ARGS_THUNK(CReadOutAlt, onVirtualKeyboardPress));
}

ErrorChain* CReadOutAlt::fail(ErrorChain* e)
{
    return DAX_PASS_ERROR_OBJ(e, getFullName());
}

// ---------------------------------------------------------------- life cycle

ErrorChain* CReadOutAlt::init()
{
    if (ErrorChain* e = CView::init())
        return fail(e);
    element = -1;
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.required = true;
    caretRegion = addUpdateRegion();
    selectionRegion = addUpdateRegion();
    textRegion = addUpdateRegion();
    acceptChars.clear();
    const CString& accept = getAttrString("accept-chars");
    // An empty set means no restriction, see filterText. The attribute's own characters pass the
    // same range test, so a character that filterText drops for its code is not listed here.
    for (int32_t i = 0; i < accept.length(); ++i)
        if (accept.charAt(i) > 0 && accept.charAt(i) <= kLastChar)
            acceptChars.findOrInsert(int32_t(accept.charAt(i)));
    selectAllOnFocus = getAttrBool("is-select-all-on-focus");
    virtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
    maxParagraphLength = getAttrInt("max-paragraph-length");
    wordBreakChars = getAttrString("word-break-chars");

    const CString bridge = getAttrString("bridge");
    const CString groupSelector = getAttrString("group-selector");
    const CString shared = getAttrString("shared-attribute");
    hasSharedAttribute = !shared.isEmpty();
    if (!bridge.isEmpty() || !shared.isEmpty()) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "bridge").setText(bridge);
        attrMapFindOrInsertCStr(args, "group-selector").setText(groupSelector);
        attrMapFindOrInsertCStr(args, "shared-attribute").setText(shared);
        const CString& sharedName = getAttrString("shared-attribute-name");
        if (!sharedName.isEmpty())
            attrMapFindOrInsertCStr(args, "shared-attribute-value")
                .setText(CString("{*/") + shared + " " + sharedName + "}");
        CObject* child = nullptr;
        if (ErrorChain* e = createChild(child, getAttrString("ui-param-tag"), CString("ui-param"), true, &args, nullptr))
            return fail(e);
    }
    if (ErrorChain* e = joinTabGroup())
        return fail(e);
    return nullptr;
}

ErrorChain* CReadOutAlt::joinTabGroup()
{
    tabGroupList = getAttrString("tab-group");
    if (tabGroupList.isEmpty() || !rootViewOf)
        return nullptr;
    // The group's name becomes one path part: its dots and hashes go.
    CString name;
    for (int32_t i = 0; i < tabGroupList.length(); ++i) {
        const char32_t c = tabGroupList.charAt(i);
        if (c == '.' || c == '#')
            name += "--";
        else
            strAppendCodePoint(name, c);
    }
    tabGroupList = CString(".tab-group-value-list-") + name;
    auto* list = dynamic_cast<CValueList*>(rootViewOf->findObject(tabGroupList));
    if (!list) {
        CObject* made = nullptr;
        // The path's leading dot is not part of the child's name: ".tab-group-value-list-osc" is
        // created as "tab-group-value-list-osc". The first view of a group creates the list, later
        // ones find it.
        const CString listName = strConstructSubstring(tabGroupList, 1, tabGroupList.length() - 1);
        if (ErrorChain* e =
                rootViewOf->createChild(made, getAttrString("value-list-manual-tag"), listName, true, nullptr, nullptr))
            return e;
        list = dynamic_cast<CValueList*>(made);
        if (!list)
            return DAX_NEW_ERROR("@daxstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    }
    CStringList values = list->values;
    strListAdd(values, getFullName());
    return list->setValues(values);
}

ErrorChain* CReadOutAlt::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return fail(e);
    if (ErrorChain* e = setElement(getAttrInt("element")))
        return fail(e);
    // A plain size is copied into its compact attribute, so width "120" gives compact-width "120".
    // A size of "compact" is skipped because updateSize writes the measured value there.
    for (const auto& [size, compact] : {std::pair {"width", "compact-width"}, std::pair {"height", "compact-height"}}) {
        const CString text = getAttrString(size);
        if (!(text == "compact"))
            if (ErrorChain* e = setAttribute(CString(compact), text, true))
                return fail(e);
    }
    setColorSlot(getAttrString("text-color"));
    return nullptr;
}

void CReadOutAlt::setColorSlot(const CString& name)
{
    if (colorTable)
        colorTable->setSlotName(0, name);
}

void CReadOutAlt::detachFromParent()
{
    // Runs before the base detaches, while the root and the full name are still those used when
    // joining. One entry is removed per call, so a second equal name stays in the list.
    if (!tabGroupList.isEmpty() && rootViewOf)
        if (auto* list = dynamic_cast<CValueList*>(rootViewOf->findObject(tabGroupList))) {
            CStringList values;
            bool removed = false;
            const CString self = getFullName();
            for (int32_t i = 0; i < list->values.count(); ++i) {
                if (!removed && list->values[i] == self)
                    removed = true;
                else
                    strListAdd(values, list->values[i]);
            }
            if (ErrorChain* e = list->setValues(values))
                logAndFree(e);
        }
    CView::detachFromParent();
}

// ---------------------------------------------------------------- the parameter

void CReadOutAlt::onRegisterUIParam(CUIParam* param)
{
    uiParam = param;
}

void CReadOutAlt::onUIParamActivated(CUIParam* param)
{
    if (param == uiParam)
        if (ErrorChain* e = updateDisabled())
            logAndFree(e);
}

void CReadOutAlt::onUIParamDeactivated(CUIParam* param)
{
    // Both events share one path because updateDisabled asks the parameter for its current state
    // rather than relying on which event came.
    onUIParamActivated(param);
}

ErrorChain* CReadOutAlt::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    return handleUIParam();
}

ErrorChain* CReadOutAlt::setElement(int32_t value)
{
    if (!uiParam || value == element)
        return nullptr;
    element = value;
    if (ErrorChain* e = updateDisabled())
        return fail(e);
    return handleUIParam();
}

ErrorChain* CReadOutAlt::updateDisabled()
{
    const bool disabled = uiParam && !uiParam->checkActive();
    if (ErrorChain* e = setDisabled(disabled))
        return fail(e);
    return nullptr;
}

CString CReadOutAlt::parameterText()
{
    CString text;
    if (uiParam && element >= 0)
        text = uiParam->formatValue(element, 0, -1, 0);
    if (text.isEmpty())
        text = getAttrString("default-value");
    return text;
}

ErrorChain* CReadOutAlt::handleUIParam()
{
    // While the user types, the typed text stays; the parameter's text shows
    // again once the focus is gone (the blur reads it).
    if (hasFocus)
        return nullptr;
    if (ErrorChain* e = setAttribute(CString("title"), parameterText(), true))
        return fail(e);
    return nullptr;
}

ErrorChain* CReadOutAlt::attrElement(CAttrValue& value)
{
    return setElement(value.getInt());
}

ErrorChain* CReadOutAlt::attrTitle(CAttrValue& value)
{
    return setEditText(value.getText());
}

// ---------------------------------------------------------------- the text

CString CReadOutAlt::filterText(const CString& text) const
{
    // With the accept set "0123456789" the text "12 dB" becomes "12". Code 0 and codes above
    // kLastChar are dropped even when no set is given.
    CString out;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char32_t c = text.charAt(i);
        if (c < 1 || c > kLastChar)
            continue;
        if (!acceptChars.isEmpty() && !acceptChars.find(int32_t(c)))
            continue;
        strAppendCodePoint(out, c);
    }
    return out;
}

ErrorChain* CReadOutAlt::setEditText(const CString& text)
{
    CString filtered = filterText(text);
    // Filtering comes first so that dropped characters do not use up the limit: with digits
    // accepted and a limit of 3, "a1b234" becomes "1234" and then "123"; cutting first would leave
    // "1". A limit of 0 or less means none.
    if (maxParagraphLength > 0 && filtered.length() > maxParagraphLength)
        filtered = strConstructSubstring(filtered, 0, maxParagraphLength);
    // This exit also ends the round trip if the "title" write below comes back through attrTitle,
    // because editText already holds the filtered text by then.
    if (filtered == editText)
        return nullptr;
    editText = filtered;
    // Positions never point past the new text.
    caretPos = std::min(caretPos, editText.length());
    selAnchor = std::min(selAnchor, editText.length());
    selEnd = std::min(selEnd, editText.length());
    if (ErrorChain* e = setAttribute(CString("title"), editText, false))
        return fail(e);
    if (ErrorChain* e = updateSize())
        return fail(e);
    redraw();
    return nullptr;
}

double CReadOutAlt::pixelScale() const
{
    const CView* root = rootViewOf ? rootViewOf : this;
    return root->area ? root->area->scale() : 1.0;
}

double CReadOutAlt::glyphXAt(int32_t pos) const
{
    if (pos < 0)
        return 0.0;
    return pos < glyphX.count ? glyphX[pos] : textWidth;
}

void CReadOutAlt::layoutText()
{
    const CFont* regular = font ? font->font(kFontStyleRegular) : nullptr;
    glyphX.count = 0;
    if (!regular || !area) {
        // One entry and zeroed measures keep later reads valid while font or area is missing, and
        // the cleared region leaves nothing for drawContent to clip to.
        glyphX.append(0.0);
        textWidth = lineHeight = textOriginX = textTop = baselineY = 0.0;
        clearRegionRect(textRegion);
        updateCaret(false);
        updateSelectionRect();
        return;
    }
    const double s = pixelScale();
    lineHeight = (regular->ascent + regular->descent) * s;
    textWidth = 0.0;
    glyphX.reserve(editText.length() + 1);
    // Advances are floored so that glyphs start on whole pixels, except the last, which is
    // rounded. Three advances of 7.6 give glyphX 0, 7, 14 and a width of 14 + 8 = 22. A character
    // without a glyph adds no width but keeps its entry, so indices match editText.
    for (int32_t i = 0; i < editText.length(); ++i) {
        glyphX.append(textWidth);
        bool substituted = false;
        if (const CImageLayer* glyph = glyphOf(*regular, editText.charAt(i), substituted)) {
            const double advance = advanceOf(*glyph, s);
            textWidth += i == editText.length() - 1 ? double(roundHalfAwayToInt64(advance)) : std::floor(advance);
        }
    }
    glyphX.append(textWidth);
    const double l = area->cell(kCellInnerLeft), r = area->cell(kCellInnerRight);
    const double t = area->cell(kCellInnerTop), b = area->cell(kCellInnerBottom);
    const double w = area->areaRect.width - l - r, h = area->areaRect.height - t - b;
    int32_t align = alignH;
    clipLeft = 0.0;
    // Text that does not fit is aligned right to show its end. Just the local align changes, so
    // alignH applies again once the text fits; a clipLeft other than 0 tells prepareContent that
    // the start is cut off.
    if (textWidth > w) {
        align = 1;
        clipLeft = l;
    }
    // With l = 4, w = 100, textWidth = 60 and s = 1 the origin is 42 for right (2 pixels are kept
    // free), 24 for center and 4 for left. A textWidth of 130 gives -28, so the text starts left
    // of the clip region.
    textOriginX = align == 1 ? l + w - textWidth - 2.0 * s : align == 0 ? (w - textWidth) * 0.5 + l : l;
    textTop = alignV == 1 ? t + h - lineHeight : alignV == 0 ? (h - lineHeight) * 0.5 + t : t;
    baselineY = textTop + regular->ascent * s;
    setRegionRect(textRegion, l, t, w, h);
    updateCaret(false);
    updateSelectionRect();
}

ErrorChain* CReadOutAlt::updateSize()
{
    layoutText();
    // layoutText works in device pixels, the attributes in unscaled units: at scale 2 a width of
    // 22 is written as 11, and a line height of 25.2 is raised to 26 and written as 13.
    const double s = pixelScale();
    if (getAttrString("width") == "compact")
        if (ErrorChain* e = setAttrDouble(CString("compact-width"), textWidth / s, true))
            return fail(e);
    if (getAttrString("height") == "compact")
        if (ErrorChain* e = setAttrDouble(CString("compact-height"), std::ceil(lineHeight) / s, true))
            return fail(e);
    return nullptr;
}

ErrorChain* CReadOutAlt::updateCompactSize()
{
    return updateSize();
}

ErrorChain* CReadOutAlt::attrFontName(CAttrValue& value)
{
    const CString name = value.getText();
    if (name.isEmpty())
        return DAX_NEW_ERROR("@daxstr_CReadOutAlt_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    auto* found = dynamic_cast<CFontObject*>(findObject(name));
    if (!found)
        return DAX_NEW_ERROR("@daxstr_CReadOutAlt_attrFontName_NoFont Font '%1' not found.", name);
    if (found == font)
        return nullptr;
    font = found;
    if (ErrorChain* e = updateSize())
        return fail(e);
    redraw();
    return nullptr;
}

ErrorChain* CReadOutAlt::attrTextAlignment(CAttrValue& value)
{
    const CString text = value.getText();
    // Other texts, the empty one included, mean left. Alignment does not change the measured size,
    // so layoutText is enough and updateSize is not needed.
    const int8_t a = text == "right" ? 1 : text == "center" ? 0 : -1;
    if (a == alignH)
        return nullptr;
    alignH = a;
    layoutText();
    redraw();
    return nullptr;
}

ErrorChain* CReadOutAlt::attrTextAlignmentV(CAttrValue& value)
{
    const CString text = value.getText();
    const int8_t a = text == "bottom" ? 1 : text == "center" ? 0 : -1;
    if (a == alignV)
        return nullptr;
    alignV = a;
    layoutText();
    redraw();
    return nullptr;
}

ErrorChain* CReadOutAlt::attrTextColor(CAttrValue& value)
{
    setColorSlot(value.getText());
    redraw();
    return nullptr;
}

// ---------------------------------------------------------------- area and drawing

ErrorChain* CReadOutAlt::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return fail(e);
    const double s = pixelScale();
    // Glyph advances depend on the scale, so a new one makes the compact sizes stale; the
    // notification is queued just for a real change, not on each area update.
    if (s != lastPixelScale) {
        lastPixelScale = s;
        if (area && area->context)
            area->context->queueHandlerNotify(area);
    }
    layoutText();
    // The positions are saved first because the reset to -1 overwrites them; the second call then
    // places the same positions against the new layout.
    const int32_t caret = caretPos, anchor = selAnchor, end = selEnd;
    setCaret(-1, -1, -1, false);
    setCaret(caret, anchor, end, false);
    if (virtualKeyboardRequested) {
        // The request is cleared before the call, so a failed attempt is not repeated on the next
        // area update.
        virtualKeyboardRequested = false;
        if (ErrorChain* e = openVirtualKeyboard(*this))
            return fail(e);
    }
    return nullptr;
}

bool CReadOutAlt::prepareContent()
{
    if (colorTable)
        colorTable->selectColorState(hasFocus || isHovered ? CString("Hover") : CString());
    const CFont* regular = font ? font->font(kFontStyleRegular) : nullptr;
    // Emptied before the early return, so a lost font or area does not leave old glyphs to be
    // drawn.
    glyphLayers.count = 0;
    if (!regular || !area)
        return true;
    CColor* textColor = colorTable ? colorTable->getSlotColor(0) : nullptr;
    const double s = pixelScale();
    const double x0 = area->areaRect.x, y0 = area->areaRect.y;
    double dot = 0.0;
    double visibleStart = clipLeft;
    const CImageLayer* dotGlyph = nullptr;
    // Three dots stand for the cut-off start while there is no focus; with focus the text is drawn
    // up to the clip edge. With clipLeft 4 and a dot of 3 pixels, glyphs may start from 4 + 9 =
    // 13.
    if (!hasFocus && clipLeft != 0.0 && regular->imageCount() >= 47)
        if (const CImage* image = regular->imageAt(46))
            if ((dotGlyph = image->layer(0))) {
                dot = std::floor(advanceOf(*dotGlyph, s));
                visibleStart = clipLeft + 3.0 * dot;
            }
    const int32_t y = pixelOf(y0 + baselineY);
    double xFirst = 0.0;
    bool haveFirst = false;
    for (int32_t j = 0; j < editText.length(); ++j) {
        const double x = textOriginX + scrollX + glyphXAt(j);
        if (!hasFocus && x < visibleStart)
            continue;
        bool substituted = false;
        const CImageLayer* glyph = glyphOf(*regular, editText.charAt(j), substituted);
        if (!glyph)
            continue;
        GlyphLayer& entry = glyphLayers.append(GlyphLayer {});
        entry.x = pixelOf(x0 + x);
        entry.y = y;
        prepareImageLayer(entry.layer, const_cast<CImageLayer*>(glyph), textColor, true, false, substituted ? 0.5 : 1.0);
        // Spaces at the visible start do not count, so the dots sit against the first glyph that
        // can be seen.
        if (!haveFirst && editText.charAt(j) != ' ') {
            haveFirst = true;
            xFirst = x;
        }
    }
    if (dotGlyph)
        for (int32_t k = 1; k <= 3; ++k) {
            GlyphLayer& entry = glyphLayers.append(GlyphLayer {});
            // Dots run leftwards from the first glyph: with xFirst 17 and dot 3 they land at 14,
            // 11 and 8, right of clipLeft 4.
            entry.x = pixelOf(x0 + xFirst - k * dot);
            entry.y = y;
            prepareImageLayer(entry.layer, const_cast<CImageLayer*>(dotGlyph), textColor, true, false, 1.0);
        }
    return true;
}

void CReadOutAlt::drawContent(RenderTile& tile)
{
    if (!tile.target)
        return;
    // Glyph positions include the area's origin, so the tile's origin is subtracted when drawing.
    // Layers that are not ready are skipped in this pass.
    const IntRect clip = regionInTile(tile, textRegion);
    if (!clip.isEmpty())
        for (const GlyphLayer& g : glyphLayers)
            if (g.layer && g.layer->isReady)
                tile.target->drawLayer(g.layer->op, g.x - tile.origin.x, g.y - tile.origin.y, clip);
    if (!hasFocus)
        return;
    // A selection replaces the caret; the two are not drawn together.
    if (hasSelection())
        drawDebugRegion(tile, selectionRegion);
    else if (caretPos >= 0 && caretVisible)
        drawDebugRegion(tile, caretRegion);
}

} // namespace dax
