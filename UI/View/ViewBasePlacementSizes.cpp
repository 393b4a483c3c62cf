// The size and border attributes of CViewBasePlacement: their text syntax
// and the area setters they reach. Lengths of the definitions are design
// pixels, multiplied here by the window scale; the area keeps them as
// programs over its scale cell, so they follow later scale changes.
#include "UI/View/ViewBasePlacement.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "Core/Text/TextUtils.h"

namespace dax {

namespace {

// Expands to getFullName() without an object, so it works only inside members that can call that
// method.
#define VIEW_ERROR(message, ...)                                                                                       \
    ::dax::createError(nullptr, __FILE__, __LINE__, getFullName(), (message)__VA_OPT__(, ) __VA_ARGS__)

// The number of a value: numbers stored as such are taken as they are, text
// by the framework's decimal parser; def when it is none.
double numberOf(CAttrValue& value, double def)
{
    if (value.getKind() == kAttrDouble || value.getKind() == kAttrInt || value.getKind() == kAttrBool)
        return value.getDouble();
    bool ok = false;
    const double n = strToDouble(value.getText(), &ok);
    return ok ? n : def;
}

// True for text that ends in "%", which includes "compact 50%", so applySize sorts out its
// keywords before it asks for a plain percentage.
bool isPercentText(const CString& text)
{
    return strMatchWildcard(text, "*%", 0);
}

// f of "N%": N x 0.01, 0 when N is no number.
double percentFraction(const CString& text)
{
    // The last character is dropped unseen, so callers check for the "%" first. "25%" becomes "25"
    // and then 0.25.
    bool ok = false;
    const double n = strToDouble(strConstructSubstring(text, 0, text.length() - 1), &ok);
    return ok ? n * 0.01 : 0.0;
}

// Maps a side letter of either case to the caller's variable for that side. side is written only
// on a match, and the pointer is good as long as the caller's four doubles live.
bool isBorderSide(char32_t c, double*& side, double& left, double& top, double& right, double& bottom)
{
    switch (c) {
    case 'l':
    case 'L':
        side = &left;
        return true;
    case 't':
    case 'T':
        side = &top;
        return true;
    case 'r':
    case 'R':
        side = &right;
        return true;
    case 'b':
    case 'B':
        side = &bottom;
        return true;
    default:
        return false;
    }
}

// The setters of one axis, so that width and height share their handlers.
struct SizeAxis {
    // Both tables below fill these fields by position, so a new or moved field needs the same
    // change in kWidthAxis and kHeightAxis.
    void (CViewArea::*setSize)(double);
    void (CViewArea::*setPercent)(double);
    void (CViewArea::*setFull)();
    void (CViewArea::*setCompact)();
    void (CViewArea::*setCompactPercent)(double);
    void (CViewArea::*setBalanced)();
    // Placement that an inline view is switched to before it gets a full or compact-percent size
    // on this axis: "top" for width, "left" for height.
    const char* dockedPlacement;
    const char* emptyMessage;
    const char* badCompactMessage;
};

const SizeAxis kWidthAxis = {
    &CViewArea::setWidth,
    &CViewArea::setWidthPercent,
    &CViewArea::setWidthFull,
    &CViewArea::setWidthCompact,
    &CViewArea::setWidthCompactPercent,
    &CViewArea::setWidthBalanced,
    "top",
    "@daxstr_CViewBasePlacement_attrWidth_EmptyWidth Width cannot be empty.",
    "@daxstr_CViewBasePlacement_attrWidth_BadCompactWidth Invalid compact width syntax '%1'.",
};

const SizeAxis kHeightAxis = {
    &CViewArea::setHeight,
    &CViewArea::setHeightPercent,
    &CViewArea::setHeightFull,
    &CViewArea::setHeightCompact,
    &CViewArea::setHeightCompactPercent,
    &CViewArea::setHeightBalanced,
    "left",
    "@daxstr_CViewBasePlacement_attrHeight_EmptyHeight Height cannot be empty.",
    "@daxstr_CViewBasePlacement_attrWidth_BadCompactHeight Invalid compact height syntax '%1'.",
};

const char kBadSizeMessage[] = "@daxstr_CViewBasePlacement_attrWidth_BadWidth Invalid width syntax '%1'.";

} // namespace

// A percentage is taken of reference without the scale; a plain number is multiplied by the scale.
// With reference 200 and scale 1.5, "50%" gives 100 and "10" gives 15. Text that is no number
// gives 0.
double viewLength(const CString& text, double reference, double scale)
{
    if (isPercentText(text))
        return percentFraction(text) * reference;
    bool ok = false;
    const double n = strToDouble(text, &ok);
    return ok ? n * scale : 0.0;
}

// Gives 0 for "center", 1 for endName and -1 for other text, empty or unknown words included.
int32_t viewAlignment(const CString& text, const char* endName)
{
    if (text == "center")
        return 0;
    return text == endName ? 1 : -1;
}

// ---------------------------------------------------------------- border syntax

void CViewBasePlacement::parseBorder(
    const CString& text, bool isRounded, bool isScaled, double& left, double& top, double& right, double& bottom) const
{
    // Clearing first means that sides the text does not mention end up 0 and that the outputs are
    // defined even on the early return below.
    left = top = right = bottom = 0.0;
    CStringList parts;
    strSplit(text, parts, ' ', /*skipEmpty=*/true, /*clearFirst=*/true);
    for (int32_t p = 0; p < parts.count(); ++p) {
        const CString& part = parts[p];
        bool add = false;
        double* selected[4] = {};
        int32_t selectedCount = 0;
        int32_t i = 0;
        // The prefix of a part may mix side letters and "*" in any order; the first other
        // character ends it.
        for (; i < part.length(); ++i) {
            const char32_t c = part.charAt(i);
            double* side = nullptr;
            if (c == '*') {
                add = true;
            } else if (isBorderSide(c, side, left, top, right, bottom)) {
                // A side is listed once even if its letter repeats. Without this check "*ll5"
                // would add 5 twice, and a run of more than four letters would write past
                // selected.
                bool known = false;
                for (int32_t k = 0; k < selectedCount; ++k)
                    known = known || selected[k] == side;
                if (!known)
                    selected[selectedCount++] = side;
            } else {
                break;
            }
        }
        if (i >= part.length())
            continue; // side letters without a number change nothing
        // "+" is stepped over because the character check below does not accept it.
        if (part.charAt(i) == '+')
            ++i;
        // Only digits, "-" and "." may follow, so "5px" or "1e3" stops the parse. Sides set by
        // earlier parts keep their values, later parts are not read, and the callers still apply
        // the result.
        for (int32_t k = i; k < part.length(); ++k) {
            const char32_t c = part.charAt(k);
            if ((c < '0' || c > '9') && c != '-' && c != '.') {
                const CString narrow = strConstructNarrowed(text);
                writeObjectLogLine(getFullName(), "Invalid border syntax: '%s' (2)", narrow.c_str());
                return;
            }
        }
        bool ok = false;
        double number = strToDouble(strConstructSubstring(part, i, part.length() - i), &ok);
        if (!ok)
            number = 0.0;
        // Scaling comes before rounding so that the scaled result is whole: 3 at scale 1.5 is 4.5,
        // which rounds away from zero to 5. The other order could leave a fraction.
        if (isScaled)
            number *= windowScale();
        if (isRounded)
            number = double(roundHalfAwayToInt64(number));
        // A number without side letters applies to the four sides, so "2" sets each of them and
        // "*3" adds 3 to each.
        if (selectedCount == 0) {
            selected[0] = &left;
            selected[1] = &top;
            selected[2] = &right;
            selected[3] = &bottom;
            selectedCount = 4;
        }
        // Parts take effect from left to right, and a later one replaces or adds to what stands.
        // Unscaled, "2 l5" gives left 5 and the rest 2, while "2 *l5" gives left 7.
        for (int32_t k = 0; k < selectedCount; ++k)
            *selected[k] = add ? *selected[k] + number : number;
    }
}

// The numbers reach the area as written, without window scale or rounding, unlike those of the
// outer border.
ErrorChain* CViewBasePlacement::attrInnerBorder(CAttrValue& value)
{
    if (!area)
        return nullptr;
    double left, top, right, bottom;
    parseBorder(value.getText(), /*isRounded=*/false, /*isScaled=*/false, left, top, right, bottom);
    area->setInnerBorderRight(right);
    area->setInnerBorderLeft(left);
    area->setInnerBorderBottom(bottom);
    area->setInnerBorderTop(top);
    return nullptr;
}

// Scaled and then rounded to whole numbers: "1" is set as 1 at scale 1.25 and as 2 at scale 1.5.
// The spread below is scaled too but keeps its fraction.
ErrorChain* CViewBasePlacement::attrOuterBorder(CAttrValue& value)
{
    if (!area)
        return nullptr;
    double left, top, right, bottom;
    parseBorder(value.getText(), /*isRounded=*/true, /*isScaled=*/true, left, top, right, bottom);
    area->setOuterBorderRight(right);
    area->setOuterBorderBottom(bottom);
    area->setOuterBorderLeft(left);
    area->setOuterBorderTop(top);
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrSpread(CAttrValue& value)
{
    if (!area)
        return nullptr;
    double left, top, right, bottom;
    parseBorder(value.getText(), /*isRounded=*/false, /*isScaled=*/true, left, top, right, bottom);
    area->setSpreadLeft(left);
    area->setSpreadRight(right);
    area->setSpreadTop(top);
    area->setSpreadBottom(bottom);
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrOpaqueBorder(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getText();
    // Empty text turns the opaque border off, which differs from "0": that leaves it on with four
    // zero widths.
    if (text.isEmpty()) {
        area->setOpaqueBorder(false, 0.0, 0.0, 0.0, 0.0);
        return nullptr;
    }
    double left, top, right, bottom;
    parseBorder(text, /*isRounded=*/false, /*isScaled=*/false, left, top, right, bottom);
    area->setOpaqueBorder(true, left, top, right, bottom);
    return nullptr;
}

// ---------------------------------------------------------------- width and height

ErrorChain* CViewBasePlacement::switchInlineToDocked(const char* placementWord)
{
    if (getAttrString("placement") == "inline")
        if (ErrorChain* e = setAttribute("placement", placementWord, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CViewBasePlacement::applySize(CAttrValue& value, bool horizontal)
{
    // A view without an area, or one whose placement is kPlacementMatch, ignores its width and
    // height and reports no error.
    if (!area || area->placement == kPlacementMatch)
        return nullptr;
    const SizeAxis& axis = horizontal ? kWidthAxis : kHeightAxis;
    if (value.getKind() == kAttrDouble || value.getKind() == kAttrInt) {
        // A number written by code (a morph) is a length.
        (area->*axis.setSize)(value.getDouble() * windowScale());
        return nullptr;
    }
    const CString text = value.getText();
    if (text.isEmpty())
        return VIEW_ERROR(axis.emptyMessage);
    // The first letter picks the keyword group. Text with "f", "c" or "b" that matches no keyword
    // leaves the switch and ends in the bad-size error, while other text is read as a percentage
    // or a length.
    switch (text.charAt(0)) {
    case 'f':
        if (text == "full-simple") {
            if (ErrorChain* e = switchInlineToDocked(axis.dockedPlacement))
                return DAX_PASS_ERROR(e);
            (area->*axis.setFull)();
            return nullptr;
        }
        break;
    case 'c':
        if (text == "compact") {
            (area->*axis.setCompact)();
            return nullptr;
        }
        if (strMatchWildcard(text, "compact *%", 0)) {
            if (ErrorChain* e = switchInlineToDocked(axis.dockedPlacement))
                return DAX_PASS_ERROR(e);
            CStringList parts;
            // Empty parts are kept, so exactly one blank is accepted. "compact 50%" gives two
            // parts and the fraction 0.5; with two blanks it gives three and is refused.
            strSplit(text, parts, ' ', /*skipEmpty=*/false, /*clearFirst=*/true);
            if (parts.count() != 2)
                return VIEW_ERROR(axis.badCompactMessage, text);
            (area->*axis.setCompactPercent)(percentFraction(parts[1]));
            return nullptr;
        }
        break;
    case 'b':
        if (text == "balanced") {
            (area->*axis.setBalanced)();
            return nullptr;
        }
        break;
    default:
        // "50%" sets the fraction 0.5, and "120" at scale 1.5 sets 180.
        if (isPercentText(text))
            (area->*axis.setPercent)(percentFraction(text));
        else
            (area->*axis.setSize)(numberOf(value, 0.0) * windowScale());
        return nullptr;
    }
    return VIEW_ERROR(kBadSizeMessage, text);
}

ErrorChain* CViewBasePlacement::attrWidth(CAttrValue& value)
{
    return applySize(value, /*horizontal=*/true);
}

ErrorChain* CViewBasePlacement::attrHeight(CAttrValue& value)
{
    return applySize(value, /*horizontal=*/false);
}

// ---------------------------------------------------------------- limits and compact sizes

ErrorChain* CViewBasePlacement::attrMinWidth(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getText();
    // The keywords are tested before the number, since numberOf would give its default of 0 for
    // them. Unlike applySize, this neither skips kPlacementMatch nor moves an inline view.
    if (text == "balanced")
        area->setMinWidthBalanced();
    else if (text == "compact")
        area->setMinWidthCompact();
    else if (isPercentText(text))
        area->setMinWidthPercent(percentFraction(text));
    else
        area->setMinWidth(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrMinHeight(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getText();
    if (text == "balanced")
        area->setMinHeightBalanced();
    else if (text == "compact")
        area->setMinHeightCompact();
    else if (isPercentText(text))
        area->setMinHeightPercent(percentFraction(text));
    else
        area->setMinHeight(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrMaxWidth(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getText();
    // A maximum is a percentage or a length: "80%" sets 0.8 and "400" at scale 2 sets 800.
    if (isPercentText(text))
        area->setMaxWidthPercent(percentFraction(text));
    else
        area->setMaxWidth(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrMaxHeight(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getText();
    if (isPercentText(text))
        area->setMaxHeightPercent(percentFraction(text));
    else
        area->setMaxHeight(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrCompactWidth(CAttrValue& value)
{
    // "auto" makes no call, so the area keeps the compact width it has at that moment.
    if (area && value.getText() != "auto")
        area->setCompactWidth(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrCompactHeight(CAttrValue& value)
{
    if (area && value.getText() != "auto")
        area->setCompactHeight(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

// ---------------------------------------------------------------- scrolling

ErrorChain* CViewBasePlacement::attrRatioX(CAttrValue& value)
{
    // The ratio is not multiplied by the window scale, and text that is no number gives 1 rather
    // than 0.
    if (area)
        area->setRatioX(numberOf(value, 1.0));
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrRatioY(CAttrValue& value)
{
    if (area)
        area->setRatioY(numberOf(value, 1.0));
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrMinRatioX(CAttrValue& value)
{
    // The fallback is a small positive number, so unreadable text does not set a lower bound of 0.
    if (area)
        area->setMinRatioX(numberOf(value, 0.0001));
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrMinRatioY(CAttrValue& value)
{
    if (area)
        area->setMinRatioY(numberOf(value, 0.0001));
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrOffsetX(CAttrValue& value)
{
    // The offset goes to the area without the window scale, unlike the scroller's width and height
    // below.
    if (area)
        area->setOffsetX(numberOf(value, 0.0));
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrOffsetY(CAttrValue& value)
{
    if (area)
        area->setOffsetY(numberOf(value, 0.0));
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrScrollerWidth(CAttrValue& value)
{
    if (area)
        area->setScrollerWidth(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrScrollerHeight(CAttrValue& value)
{
    if (area)
        area->setScrollerHeight(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

} // namespace dax

// The macro is this file's own: sources may share a unit in a unity build.
#undef VIEW_ERROR
