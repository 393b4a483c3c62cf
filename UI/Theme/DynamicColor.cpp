/*
 * Turns a colour node's attributes into inputs for a ramp record and hands out ramps by position.
 * init takes the record from the palette and registers the colour's names; the attribute callbacks
 * then reach updateColors, which refills the record through fillRecord and tells the palette only
 * when something changed. The callbacks do nothing until the palette has set isReady. Lookups go
 * through resolveAlias first, because an alias has no record of its own.
 */
#include "UI/Theme/DynamicColor.h"

#include "Core/Text/NumberText.h"
#include "UI/Theme/DynamicColorData.h"
#include "UI/Theme/DynamicPalette.h"

#include <initializer_list>

namespace dax {

int32_t parseTone(const CString& text)
{
    // Hexadecimal digits only, as the framework's "$" numbers read them.
    const int32_t n = text.length();
    if (n == 0)
        return -1;
    int64_t value = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char32_t c = text.charAt(i);
        int32_t digit = -1;
        if (c >= '0' && c <= '9')
            digit = int32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = int32_t(c - 'a') + 10;
        else if (c >= 'A' && c <= 'F')
            digit = int32_t(c - 'A') + 10;
        if (digit < 0)
            return -1;
        // The limit is on the value and is tested after each digit, so a long text cannot
        // overflow: "ff" gives 255, "00ff0000" gives 0xff0000 and "1000000" gives -1.
        value = value * 16 + digit;
        if (value > 0xffffff)
            return -1;
    }
    return int32_t(value);
}

namespace {

// The number of non-empty parts of a name split at '_'.
int32_t namePartCount(const CString& name)
{
    int32_t parts = 0;
    bool inPart = false;
    for (int32_t i = 0; i < name.length(); ++i) {
        const bool separator = name.charAt(i) == '_';
        // A part is counted at its first character, so doubled or outer separators add nothing:
        // "_A__B" has 2 parts.
        if (!separator && !inPart)
            ++parts;
        inPart = !separator;
    }
    return parts;
}

} // namespace

void CDynamicColor::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    for (const char* name : {"brightness", "contrast", "opacity", "tone", "tone2", "tone3"})
        classInfoSetAttr(info, name, DAX_ATTR_THUNK(CDynamicColor, onColorAttrChanged));
    // Kept apart from the other attributes so that a colour that is not hoverable can ignore the
    // change.
    classInfoSetAttr(info, "hover-brightness", DAX_ATTR_THUNK(CDynamicColor, onHoverBrightnessChanged));
}

ErrorChain* CDynamicColor::readEditableFeatures()
{
    isEditBrightness = isEditContrast = isBrightnessSwitch = isEditOpacity = isEditTone = false;
    isBrightnessOn = false;
    const CString& features = getAttrString("editable-features");
    // A sign stays in force until the next one, and a later letter overrides an earlier one:
    // "bt-b" leaves only the tone editable.
    bool mode = true;
    for (int32_t i = 0; i < features.length(); ++i) {
        switch (features.charAt(i)) {
        case '+':
            mode = true;
            break;
        case '-':
            mode = false;
            break;
        case 'b':
            isEditBrightness = mode;
            break;
        case 'c':
            isEditContrast = mode;
            break;
        case 'e':
            isBrightnessSwitch = mode;
            break;
        case 'o':
            isEditOpacity = mode;
            break;
        case 't':
            isEditTone = mode;
            break;
        default:
            return DAX_NEW_ERROR("@daxstr_CDynamicColor_init_BadEditableFeatures Invalid characters in "
                                 "editable-features attribute.");
        }
    }
    return nullptr;
}

ErrorChain* CDynamicColor::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectByAttr(palette, "palette", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    copyDefaultFrom = getAttrString("copy-default-from");
    isReady = false;
    isCopyParentColor = getAttrBool("is-copy-parent-color");
    CDynamicColor* parentColor = dynamic_cast<CDynamicColor*>(parent);
    if (isCopyParentColor && !parentColor)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CDynamicColor_init_NoParentColor Parent dynamic color not found.");
    // The defaults are taken before any palette data is applied, since restoreDefaults returns an
    // editable colour to them.
    defaultBrightness = getAttrDouble("brightness");
    defaultContrast = getAttrDouble("contrast");
    defaultOpacity = getAttrDouble("opacity");
    defaultTone = parseTone(getAttrString("tone"));
    defaultTone2 = parseTone(getAttrString("tone2"));
    defaultTone3 = parseTone(getAttrString("tone3"));
    if (ErrorChain* e = readEditableFeatures())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    editableBrightnessMin = getAttrDouble("editable-brightness-min");
    editableBrightnessMax = getAttrDouble("editable-brightness-max");

    colorName = getShortName();
    // "Grid" gives "Grid_Hover", while "Grid_Line", which has two parts already, gives
    // "Grid_LineHover".
    hoverName = colorName + (namePartCount(colorName) == 1 ? "_Hover" : "Hover");

    if (!isCopyParentColor) {
        const int32_t gradientSize = getAttrInt("gradient-size");
        if (gradientSize < 1)
            return createError(nullptr, __FILE__, __LINE__, getFullName(),
                "@daxstr_CDynamicColor_init_BadGradientSize Gradient size not defined.");
        colorData = palette->getColorData(colorName, gradientSize, isHoverable());
    }
    // An alias enters its parent under its own names, so a lookup by name lands directly on the
    // parent.
    palette->registerColor(isCopyParentColor ? parentColor : this, colorName, hoverName);
    return nullptr;
}

void CDynamicColor::uninit()
{
    // unregisterColor removes an entry only if it holds the colour passed, so this must be the
    // same one that init registered.
    if (palette)
        palette->unregisterColor(isCopyParentColor ? dynamic_cast<CDynamicColor*>(parent) : this, colorName, hoverName);
    palette = nullptr;
    CObject::uninit();
}

ErrorChain* CDynamicColor::onColorAttrChanged()
{
    if (!isReady)
        return nullptr;
    if (ErrorChain* e = updateColors())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CDynamicColor::onHoverBrightnessChanged()
{
    if (!isReady || !isHoverable())
        return nullptr;
    if (ErrorChain* e = updateColors())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

bool CDynamicColor::fillRecord()
{
    if (!colorData)
        return false;
    return colorData->update(parseTone(getAttrString("tone")), parseTone(getAttrString("tone2")),
        parseTone(getAttrString("tone3")), getAttrDouble("brightness"), getAttrDouble("contrast"),
        getAttrDouble("opacity"), getAttrDouble("hover-brightness"));
}

ErrorChain* CDynamicColor::updateColors()
{
    isBrightnessOn = getAttrDouble("brightness") > 0.0;
    // fillRecord runs before the palette test, so the ramps are refilled even when there is no
    // palette to tell.
    if (isCopyParentColor || !fillRecord() || !palette)
        return nullptr;
    if (ErrorChain* e = palette->onColorChanged())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

CDynamicColor* CDynamicColor::resolveAlias()
{
    CDynamicColor* c = this;
    // Aliases may be chained; the walk ends at the first colour that is not one, or at an alias
    // without a parent colour, whose colorData is null.
    while (c->isCopyParentColor) {
        CDynamicColor* up = dynamic_cast<CDynamicColor*>(c->parent);
        if (!up)
            break;
        c = up;
    }
    return c;
}

CColor* CDynamicColor::getGradientColor(double position)
{
    CDynamicColorData* record = resolveAlias()->colorData;
    const int32_t n = record ? record->gradientSize() : 0;
    if (n == 0)
        return palette ? &palette->defaultColor : nullptr;
    // With 5 steps, position 0.6 gives 2.4 and so entry 2, 1.1 still rounds to the last entry, 4,
    // and 1.5 gives 6, which falls back to entry 0.
    const int64_t index = roundHalfAwayToInt64((n - 1) * position);
    return record->gradientColors[index >= 0 && index < n ? int32_t(index) : 0];
}

CColor* CDynamicColor::getHoverColor(double position)
{
    CDynamicColorData* record = resolveAlias()->colorData;
    // There is a single hover ramp for the whole gradient, so position matters only in the
    // fallback.
    if (record && record->hoverColor)
        return record->hoverColor;
    return getGradientColor(position);
}

} // namespace dax
