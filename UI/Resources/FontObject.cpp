/*
 * Builds a table of fonts indexed by style from an object's children. initChilds first brings the
 * table to exactly kFontStyleCount slots, then maps each style child's short name to a slot and
 * loads its file into it. Slots without a child stay null or keep an earlier font.
 */
#include "UI/Resources/FontObject.h"

#include "Core/Text/StringUtils.h"

namespace dax {

namespace {

// Style names in CFontStyle order.
const char* const kStyleNames[kFontStyleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};

int32_t styleIndex(const CString& name)
{
    for (int32_t i = 0; i < kFontStyleCount; ++i) {
        if (strEqualsCStr(name, kStyleNames[i]))
            return i;
    }
    return -1;
}

} // namespace

CFontObject::~CFontObject()
{
    for (int32_t i = styles.count - 1; i >= 0; --i)
        delete styles[i];
    styles.count = 0;
}

ErrorChain* CFontObject::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (styles.count < kFontStyleCount) {
        if (styles.capacity < kFontStyleCount)
            styles.resize(kFontStyleCount);
        // New slots must be null before the count covers them, since replacing a font and the
        // destructor both delete whatever a slot holds.
        for (int32_t i = styles.count; i < kFontStyleCount; ++i)
            styles[i] = nullptr;
    } else {
        for (int32_t i = styles.count - 1; i >= kFontStyleCount; --i)
            delete styles[i];
    }
    styles.count = kFontStyleCount;

    for (int32_t c = 0; c < children.count; ++c) {
        CObject* child = children[c];
        if (!child->getAttrBool("is-font-style"))
            continue;
        const CString name = child->getShortName();
        const int32_t style = styleIndex(name);
        if (style < 0)
            return DAX_PASS_ERROR_OBJ(
                DAX_NEW_ERROR("@daxstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", name),
                getFullName());
        // The new font replaces the style's font only once it has loaded, so
        // a failed load loses nothing.
        CFont* font = new CFont;
        if (ErrorChain* e = font->loadResource(child->getAttrString("file"))) {
            // Until it is stored in a slot the font has no other owner. Styles loaded earlier in
            // this loop keep their new fonts.
            delete font;
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
        // If two children name the same style the later one wins. Pointers obtained from font()
        // for this style are invalid from here on.
        delete styles[style];
        styles[style] = font;
    }
    return nullptr;
}

} // namespace dax
