/*
 * Feeds one text run with font, title, colours and box, and keeps two texts apart: the whole
 * title, which sets the compact size, and the possibly shortened one the run holds. Attribute
 * handlers store a value and redraw; a new font or title first goes through updateCompactSize,
 * which measures the whole title and then lets fitShownText choose what is shown. An area update
 * refits the text when just the width changed, but on a new scale queues the caption for measuring
 * later. For drawing, prepareContent picks the ink and lays out before drawContent runs.
 */
#include "UI/Controls/Buttons/Caption.h"

#include "UI/View/PlacementGraph.h"
#include "UI/Resources/FontObject.h"
#include "UI/View/ViewArea.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dax {

ErrorChain* CCaption::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    textRun.ownerView = this;
    // The gap and the shortening switch are read here and nowhere else in this class, so a later
    // change of either attribute does not reach the run.
    textRun.rightGap = getAttrDouble("right-side-gap");
    isTextShortened = getAttrBool("is-text-shortened");
    // The first area report gives the text the scale it is measured at; a
    // compact caption at the window's top-left corner starts on the empty
    // rectangle, which no change would report.
    if (area && area->context) {
        area->forceNotify = true;
        area->context->queueReclip(area);
    }
    return nullptr;
}

ErrorChain* CCaption::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A fixed width or height is the compact size too, once.
    for (const auto& [size, compact] : {std::pair {"width", "compact-width"}, std::pair {"height", "compact-height"}}) {
        const CString text = getAttrString(size);
        // A "width" of "120" puts "120" into "compact-width"; "compact" is skipped, since
        // updateCompactSize writes the measured size there.
        if (!(text == "compact"))
            if (ErrorChain* e = setAttribute(CString(compact), text, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (!colorTable)
        return nullptr;
    colorTable->setSlotName(0, getAttrString("text-color"));
    // The run refers to the slot, not to a colour, so attrTextColor can rename slot 0 later
    // without touching the run.
    textRun.textColorIndex = 0;
    const CString& shadow = getAttrString("shadow-color");
    if (shadow.isEmpty())
        return nullptr;
    colorTable->setSlotName(1, shadow);
    textRun.shadowColorIndex = 1;
    return nullptr;
}

ErrorChain* CCaption::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Kept before the box is overwritten, to tell below whether the width really changed.
    const double formerWidth = textRun.boxWidth;
    textRun.boxX = areaRect.x;
    textRun.boxY = areaRect.y;
    textRun.boxWidth = areaRect.width;
    textRun.boxHeight = areaRect.height;
    textRun.rightInset = area ? area->cell(kCellInnerRight) : 0.0;
    // The text is measured again at the new scale once the pass has settled.
    const double scale = windowScale();
    // The run takes the new scale at once, but the old measurements stand until the queued
    // notification. No fitting is done here, because updateCompactSize ends up doing it.
    if (scale != textRun.scale) {
        textRun.scale = scale;
        if (area && area->context)
            area->context->queueHandlerNotify(area);
    } else if (isTextShortened && areaRect.width != formerWidth) {
        // At an unchanged scale the compact size cannot change with the box, so refitting the
        // shown text is enough.
        fitShownText();
    }
    return nullptr;
}

namespace {

// Where text may be cut: before each blank outside an inline tag, the
// blanks before it left out; the cut positions in decreasing order.
std::vector<int32_t> wordEnds(const CString& text)
{
    // For "Save  the file", with two blanks after "Save", the cuts are 4 and 9, returned as 9, 4:
    // the blank at 5 follows another blank and is skipped. A leading blank gives no cut, so a cut
    // never yields an empty text. The end of the title is not listed, because the caller tries the
    // whole title first.
    std::vector<int32_t> ends;
    bool inTag = false;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char32_t c = text.charAt(i);
        if (c == '[')
            inTag = true;
        else if (c == ']')
            inTag = false;
        else if (c == ' ' && !inTag && i > 0 && text.charAt(i - 1) != ' ')
            ends.push_back(i);
    }
    std::reverse(ends.begin(), ends.end());
    return ends;
}

} // namespace

void CCaption::fitShownText()
{
    // Without a scale there is nothing to measure against; the run keeps the text it has.
    if (!isTextShortened || textRun.scale <= 0.0)
        return;
    // Starting from the whole title again lets a widened box win back words cut earlier. On each
    // way out from here the run's text and its measured size belong together.
    textRun.text = title;
    textRun.measure(textRun.textWidth, textRun.textHeight, false);
    // Room in pixels: the box and inset already are, while the gap is in layout units. A box of
    // 200 with an inset of 4 and a gap of 6 at scale 1.5 leaves 200 - 4 - 9 = 187.
    const double room = textRun.boxWidth - textRun.rightInset - textRun.rightGap * textRun.scale;
    if (textRun.textWidth <= room)
        return;
    // The longest run of whole words that fits with the ellipsis; the
    // ellipsis alone when not even the first word does.
    const CString ellipsis("...");
    // The cuts come longest first, so the first that fits is the best one.
    for (const int32_t end : wordEnds(title)) {
        textRun.text = strConstructSubstring(title, 0, end) + ellipsis;
        textRun.measure(textRun.textWidth, textRun.textHeight, false);
        if (textRun.textWidth <= room)
            return;
    }
    textRun.text = ellipsis;
    textRun.measure(textRun.textWidth, textRun.textHeight, false);
}

CColor* CCaption::readableInk()
{
    // A disabled caption draws in the disabled text colour whatever it holds.
    if (!(textContrast > 1.0) || effectivelyDisabled || !colorTable)
        return nullptr;
    CColor* text = getSlotColor(int32_t(textRun.textColorIndex));
    CColor* body = nullptr;
    int32_t bodyIndex = 0;
    // The search starts at the parent and climbs past views that report no body, such as a frame
    // with borders and no centre. If it runs off the root, body is null and the text keeps its
    // slot's colour.
    CView* under = parentViewOf;
    while (under && !under->getBodyColor(body, bodyIndex))
        under = under->parentViewOf;
    if (!body || !colorTable->palette)
        return nullptr;
    return colorTable->palette->readableTextColor(text, *body, bodyIndex, textContrast);
}

bool CCaption::prepareContent()
{
    // The ink is worked out on each call, so a changed body colour is picked up without a handler
    // for it.
    textRun.inkColor = readableInk();
    return textRun.layout();
}

void CCaption::drawContent(RenderTile& tile)
{
    textRun.draw(tile);
}

void CCaption::measureText(double& width, double& height, bool fine)
{
    // For a shortened caption this is the size of the text shown, not of the whole title.
    textRun.measure(width, height, fine);
}

ErrorChain* CCaption::updateCompactSize()
{
    // A compact size is the whole title's; what is shown may be shorter.
    textRun.text = title;
    textRun.measure(textRun.textWidth, textRun.textHeight, false);
    // Copied out because fitShownText overwrites the run's measurements with those of the shown
    // text.
    const double width = textRun.textWidth, height = textRun.textHeight;
    fitShownText();
    const double scale = windowScale();
    if (getAttrString("width") == "compact")
        if (ErrorChain* e = setAttrDouble(CString("compact-width"), width / scale, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Height is rounded up in pixels before the division: 20.4 at scale 1.5 becomes 21 / 1.5 = 14
    // units. An axis that is not "compact" is left alone, which preserves the fixed size
    // initChilds copied.
    if (getAttrString("height") == "compact")
        if (ErrorChain* e = setAttrDouble(CString("compact-height"), std::ceil(height) / scale, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CCaption::attrFontName(CAttrValue& value)
{
    const CString path = value.getText();
    if (path.isEmpty())
        return DAX_PASS_ERROR_OBJ(
            DAX_NEW_ERROR("@daxstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty"), getFullName());
    // A path to an object of another type fails like a missing one; either way the former font
    // stays in use.
    auto* font = dynamic_cast<CFontObject*>(findObject(path));
    if (!font)
        return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CCaption_attrFontName_NoFont Font '%1' not found.", path),
            getFullName());
    if (font == textRun.font)
        return nullptr;
    textRun.font = font;
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    redraw();
    return nullptr;
}

ErrorChain* CCaption::attrTextAlignment(CAttrValue& value)
{
    const int32_t alignment = viewAlignment(value.getText(), "right");
    if (alignment != textRun.alignH) {
        textRun.alignH = alignment;
        // Alignment moves the text without changing its size, so no measuring is needed.
        redraw();
    }
    return nullptr;
}

ErrorChain* CCaption::attrTextAlignmentV(CAttrValue& value)
{
    const int32_t alignment = viewAlignment(value.getText(), "bottom");
    if (alignment != textRun.alignV) {
        textRun.alignV = alignment;
        redraw();
    }
    return nullptr;
}

ErrorChain* CCaption::attrTextColor(CAttrValue& value)
{
    if (colorTable)
        colorTable->setSlotName(0, value.getText());
    redraw();
    return nullptr;
}

ErrorChain* CCaption::attrTextContrast(CAttrValue& value)
{
    const double ratio = value.getDouble();
    if (ratio != textContrast) {
        // Takes effect in readableInk at the next prepareContent.
        textContrast = ratio;
        redraw();
    }
    return nullptr;
}

ErrorChain* CCaption::attrTitle(CAttrValue& value)
{
    const CString text = value.getText();
    if (text == title)
        return nullptr;
    // Must be set before updateCompactSize, which measures and fits from title, not from the
    // attribute.
    title = text;
    textRun.text = text;
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    redraw();
    // Raised last, so a listener finds the new title and compact size in place; if the size update
    // fails, it is not raised.
    if (ErrorChain* e = notifyListeners(CString("title-changed"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
