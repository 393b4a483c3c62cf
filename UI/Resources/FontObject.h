#pragma once
// CFontObject (tag "font"): one bitmap font per style, loaded from its
// children when the tree is loaded. A style child is any object whose
// "is-font-style" is true; its short name is the style ("bold",
// "bold-italic", "italic", "regular", "superscript") and its "file" the
// resource of the font. The shared definitions group the font objects under
// "font" (font.base, font.title); text views name them in "font-name".
//
// Ownership: the object owns its fonts. Threads: loaded on the thread that
// loads the definitions, read-only afterwards; drawing threads use the fonts
// without locks.
#include "Core/Objects/Object.h"
#include "Other/Font.h"

namespace dax {

// Index of a style in CFontObject::styles.
enum CFontStyle : int32_t {
    kFontStyleBold = 0,
    kFontStyleBoldItalic = 1,
    kFontStyleItalic = 2,
    kFontStyleRegular = 3,
    kFontStyleSuperscript = 4,
    kFontStyleCount = 5,
};

class CFontObject : public CObject {
public:
    CFontObject() = default;
    ~CFontObject() override;

    // Loads the style children's fonts. An unknown style name or a font that
    // cannot be loaded fails the load, naming this object; a style whose font
    // failed keeps what it had.
    ErrorChain* initChilds() override;

    // The font of a style, or null when the definitions give none.
    CFont* font(int32_t style) const
    {
        return style >= 0 && style < styles.count ? styles[style] : nullptr;
    }

    CInlineArray<CFont*> styles;
};

} // namespace dax
